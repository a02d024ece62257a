// A message's page heights, the digits of a fax number and the sending time
// of a deferred message, as tables.
#include <gtest/gtest.h>

#include "correspondence/ZQ7MAILI.h"
#include "platform/rtl/DateTime.h"

// Heights are in millimetres and the result in twips, 1440 to the inch, rounded to nearest: 252 mm
// is 252 * 1440 / 25.4 = 14286.6, so 14287. On the first page of a text the 30 mm heading takes
// the place of the 20 mm header, while fax and letter subtract their letterhead as well as the
// header.
TEST(MessagePages, HeightsByKindAndPage) {
  TSpoolReportHeights h;
  h.FirstHeader = h.Header = 20;
  h.Footer = 15;
  h.Heading = 30;
  h.FaxLetterhead = 40;
  h.LetterLetterhead = 55;
  struct Case {
    int Kind;
    bool First;
    int Twips;
  } cases[] = {
      {PageKindText, true, 14287},    // 297 - 30 - 15 = 252 mm
      {PageKindText, false, 14854},   // 297 - 20 - 15 = 262 mm
      {PageKindFax, true, 12586},     // 297 - 20 - 40 - 15 = 222 mm
      {PageKindFax, false, 14854},
      {PageKindLetter, true, 11735},  // 297 - 20 - 55 - 15 = 207 mm
      {PageKindLetter, false, 14854},
  };
  for (const Case& c : cases) EXPECT_EQ(MessagePageHeightTwips(c.Kind, c.First, h), c.Twips) << c.Kind << c.First;
  // Without the listing every height is 0: the whole sheet.
  EXPECT_EQ(MessagePageHeightTwips(PageKindLetter, true, TSpoolReportHeights{}), 16838);
}

// Letters, signs, dots and spaces drop out but a comma survives, so the extension stays apart from
// the number; text without digits or commas gives an empty string.
TEST(MessagePages, FaxDigitsKeepDigitsAndCommas) {
  EXPECT_EQ(FaxDigits("+34 972-20 30 40, ext. 12"), "34972203040,12");
  EXPECT_EQ(FaxDigits("sin fax"), "");
}

// For e-mail, code B means the next even hour after the clock, even when the clock is exactly on
// one: 12:00 gives 14:00. For a fax it means 20:15, and the other codes here give twelve zeros.
TEST(MessagePages, DeferredSendTimeTable) {
  struct Case {
    const char* Code;
    bool EMail;
    int Hour, Minute;
    const char* Want;
  } cases[] = {
      {"A", true, 13, 5, "000000000000"},     {"B", true, 13, 5, "202603141400"},
      {"B", true, 12, 0, "202603141400"},     {"B", true, 23, 40, "202603140000"},
      {"B", true, 22, 10, "202603140000"},    {"B", true, 0, 30, "202603140200"},
      {"B", false, 9, 0, "202603142015"},     {"A", false, 9, 0, "000000000000"},
      {"", false, 9, 0, "000000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeferredSendTime(c.Code, c.EMail, EncodeDate(2026, 3, 14) + EncodeTime(c.Hour, c.Minute, 0, 0)), c.Want)
        << c.Code << c.EMail << c.Hour;
}
