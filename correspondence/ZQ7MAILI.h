// correspondence/ZQ7MAILI.h: what the outbox writer and the composer share of
// a message's pages: the page height of a body under the fax or letter
// letterhead, the digits of a fax number and the sending time of a deferred
// message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// ---- printing a message: installed by the window layer --------------------

struct tZQ7EnvDadesSpooler;

// One spool file to print, preview or export as pages.
struct TSpoolPrintRequest {
  std::string SpoolFile;  // "*" first: a local file already
  std::string Title, SenderName;
  uint8_t Destination = 1;  // 0 printer, 1 screen, 10 page file
  int Medium = 0;           // 0 e-mail, 1 fax, 2 letter
  int Count = 0;            // messages of a serial run, 0 for one
  bool WithFinishButton = false;
  std::string SentAt;       // "yyyymmddhhnn" or empty
  std::string Address, Person, Company, SenderCompany, Subject;
  // When set, receives where each text line printed: its page and its box as
  // fractions of the page (0 to 1, from the top left).
  struct TPrintedLine {
    int Page = 0;
    std::string Text;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  std::vector<TPrintedLine>* PrintedLines = nullptr;
};

struct TMessagePrintHooks {
  // The cover sheet of a fax or letter as the mail spool's page files ".C01" on.
  std::function<void(const tZQ7EnvDadesSpooler& Message)> PrintCoverSheet;
  // The listing run's result (5: the preview's finish button).
  std::function<uint16_t(const TSpoolPrintRequest& Request)> PrintSpoolDocument;
  // The mail spool's page copies printed or previewed; true when printed, or
  // confirmed with the preview's finish button.
  std::function<bool(uint8_t Destination, int Count)> PrintMailCopies;
  // The listing preview's printed flag: cleared before a letter's preview,
  // read after it (the person may print from the preview and leave it).
  std::function<void()> ClearPreviewPrinted;
  std::function<bool()> PreviewPrinted;
};
extern TMessagePrintHooks MessagePrintHooks;
