/*
 * Works out page heights for message bodies, fax digits and deferred sending times, and holds the
 * print hooks, which are empty until installed.
 */
#include "correspondence/ZQ7MAILI.h"

#include <cmath>

#include "correspondence/RecipientText.h"
#include "platform/rtl/NumberText.h"

TMessagePrintHooks MessagePrintHooks;

namespace {

std::string Digits(int N, int Width) { return ZeroPaddedDigits(N, Width); }

}  // namespace

// On a plain first page the heading takes the header's place. A header of 20 and a footer of 10
// leave 267 mm, or 26.7 cm, which gives 15137 twips.
int MessagePageHeightTwips(int Kind, bool FirstPage, const TSpoolReportHeights& H) {
  int used = H.Header + H.Footer;
  if (FirstPage) {
    if (Kind == PageKindFax) used = H.Header + H.FaxLetterhead + H.Footer;
    else if (Kind == PageKindLetter) used = H.Header + H.LetterLetterhead + H.Footer;
    else used = H.Heading + H.Footer;
  }
  // Centimetres to twips at 566.929 twips a centimetre.
  return static_cast<int>(std::lround((297 - used) / 10.0 * 566.929));
}

std::string FaxDigits(const std::string& Text) { return KeepDigitsAndCommas(Text); }

std::string DeferredSendTime(const std::string& Code, bool IsEMail, TDateTime Now) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(Now, y, m, d);
  DecodeTime(Now, h, n, s, ms);
  const std::string today = Digits(y, 4) + Digits(m, 2) + Digits(d, 2);
  // Integer division rounds down to an even hour before 2 is added: both 12 and 13 give "1400".
  if (IsEMail) return Code == "A" ? "000000000000" : today + Digits((h / 2 * 2 + 2) % 24, 2) + "00";
  return Code == "B" ? today + "2015" : "000000000000";
}
