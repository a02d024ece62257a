// correspondence/ZQ7MAILI.h: what the outbox writer and the composer share of
// a message's pages: the page height of a body under the fax or letter
// letterhead, the digits of a fax number and the sending time of a deferred
// message.
#pragma once

#include <string>

#include "platform/rtl/DateTime.h"

// Section heights of the message listing and the letterheads, in whole millimetres.
struct TSpoolReportHeights {
  int FirstHeader = 0, Header = 0, Footer = 0, Heading = 0;
  int FaxLetterhead = 0, LetterLetterhead = 0;
};
// Kind 0 plain text, 1 under the fax letterhead, 2 under the letter letterhead.
constexpr int PageKindText = 0, PageKindFax = 1, PageKindLetter = 2;
// The height in twips of a body page: 297 mm less the sections that page
// carries (the first page its heading or letterhead).
int MessagePageHeightTwips(int Kind, bool FirstPage, const TSpoolReportHeights& Heights);
// The characters "0" to "9" and "," of Text, in order.
std::string FaxDigits(const std::string& Text);
// "yyyymmddhhnn": an e-mail with Code "A" and a fax or letter with any Code
// but "B" go at once ("000000000000"); other e-mails at the next even hour of
// today (22 and 23 give "00"), a fax or letter with "B" at 20:15 today.
std::string DeferredSendTime(const std::string& Code, bool IsEMail, TDateTime Now);
