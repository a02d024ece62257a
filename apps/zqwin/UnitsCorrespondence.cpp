// The correspondence units: mail reception, an e-mail sent with its progress
// window, and the attachment list of a message.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "apps/zqwin/MessagePagesHooks.h"
#include "apps/zqwin/ComposerMergeHooks.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "correspondence/ZQ7SMTP.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "correspondence/windows/ZQ7ADJ.h"
#include "correspondence/windows/ZQ7MAILIF.h"
#include "correspondence/windows/ZQ7MAILRF.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "correspondence/windows/ZQ7SMTPF.h"
#include "listing/windows/PickField.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The user's mail account fields of the users table; passwords are stored scrambled.
struct TUserMail {
  std::string Address, SmtpServer, SmtpUser, SmtpPassword, Pop3Server, Pop3User, Pop3Password;
};

TUserMail UserMail() {
  TZQ7Taula users(nullptr);
  TZQ7Taula* t = &users;
  OpenTableByNumber(t, 0);
  if (!SeekUser(users, std::string(1, ZQ7GLOB->UserLetter)))
    throw Exception(std::string("the user ") + ZQ7GLOB->UserLetter + " is not in the users table");
  auto field = [&](const char* Name) {
    TField* f = users.FindField(Name);
    return f ? Trim(f->AsString()) : std::string();
  };
  TUserMail m{field("U_E_MAIL"),  field("U_S_SMTP"), field("U_U_SMTP"), Trim(UnscrambleText(field("U_CL_SMTP"))),
              field("U_S_POP3"), field("U_U_POP3"), Trim(UnscrambleText(field("U_CL_POP3")))};
  users.Close();
  return m;
}

// ZQ7MAILR [MODE]: the user's mailbox; after OK the saved files' paths, one a line.
void RunMailReceptionUnit(const TZqwinStart& Start) {
  const int mode = Start.Args.empty() ? 0 : StrToIntDef(Start.Args[0], -1);
  if (mode != 0 && mode != 1) throw Exception("MODE must be 0 (backup sets) or 1 (documents)");
  const TUserMail m = UserMail();
  const std::vector<std::string> files =
      RunMailReception(mode, m.Pop3Server, m.Pop3User, m.Pop3Password, [](const std::vector<RegMiss>& Rows) {
        // whoever started the program hears what the grid lists
        for (const RegMiss& r : Rows)
          std::fprintf(stderr, "zqwin: listed %s\n",
                       r.Unreadable ? ("(unreadable " + r.Number + ")").c_str() : r.Subject.c_str());
        std::fprintf(stderr, "zqwin: %d listed\n", static_cast<int>(Rows.size()));
      });
  for (const std::string& f : files) std::printf("%s\n", f.c_str());
  std::fflush(stdout);
}

// ZQ7SMTP TO SUBJECT TEXT [FILE...]: an e-mail from the user's account.
void RunSendMailUnit(const TZqwinStart& Start) {
  if (Start.Args.size() < 3) throw Exception("ZQ7SMTP needs TO, SUBJECT and TEXT");
  const TUserMail m = UserMail();
  InstallSmtpProgressWindow();
  std::vector<std::string> files, names;
  for (size_t i = 3; i < Start.Args.size(); ++i) {
    files.push_back(Start.Args[i]);
    names.push_back(ExtractFileName(Start.Args[i]));
  }
  const bool sent = SendMailMessage(m.SmtpServer, m.SmtpUser.empty() ? 0 : 1, m.SmtpUser, m.SmtpPassword, m.Address,
                                    Start.Args[0], Start.Args[1], files, names, PlainTextToHtml(Start.Args[2]));
  std::printf("%s\n", sent ? "sent" : "not sent");
  std::fflush(stdout);
}

// ZQ7ADJ NAME...: the attachment list of a message with those names; at the
// end the selected one is said.
void RunAttachmentListUnit(const TZqwinStart& Start) {
  QDialog window;
  window.setWindowTitle(QString::fromUtf8(AnsiToUtf8("Documentos Adjuntos")));
  window.resize(520, 160);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QString::fromUtf8(AnsiToUtf8("Documentos Adjuntos")), &window));
  auto* list = new TZQ7EditAdjunts(&window);
  for (const std::string& a : Start.Args) list->Items.push_back(a + "\4" + a + "\2" + a);
  list->ItemsChanged();
  int resized = 0;
  list->OnResize = [&] { ++resized; };
  list->OnSelectedChanged = [&] {
    for (size_t i = 0; i < list->Items.size(); ++i)
      if (list->IsSelected(static_cast<int>(i))) std::fprintf(stderr, "zqwin: selected %s\n", list->ItemText(i).c_str());
  };
  layout->addWidget(list);
  layout->addStretch();
  window.exec();
}

// ZQ7MAILT [mailto:LINK]: the stand-alone composer, prefilled as the link
// fills it; after a sending what came of it.
void RunComposerUnit(const TZqwinStart& Start) {
  InstallSmtpProgressWindow();
  TZQ7MAILTF composer;
  if (!Start.Args.empty()) composer.FillFromMailto(Start.Args[0]);
  // Where the printer set-up button is, for a pointer reaching for it.
  QTimer::singleShot(300, &composer, [&composer] {
    const QPoint c = composer.BotoConfigurar->mapTo(&composer, composer.BotoConfigurar->rect().center());
    std::fprintf(stderr, "zqwin: printer set-up at %d %d\n", c.x(), c.y());
    std::fprintf(stderr, "zqwin: title at %d of %d\n", composer.Titol1->mapTo(&composer, QPoint(0, 0)).x(),
                 composer.width());
  });
  composer.exec();
  std::printf("%s\n", composer.Sent ? "sent" : "not sent");
  // why the last message did not leave, for whoever started the program
  if (!composer.Sent && !composer.LastOutcome.empty())
    std::fprintf(stderr, "zqwin: last outcome %s\n", composer.LastOutcome.c_str());
  const TZQ1InfoPrinter printer = GetPrinterConfigInfo(composer.PrinterConfig);
  std::fprintf(stderr, "zqwin: composer printer %s|%s\n", printer.PrinterName.c_str(), printer.Orientation.c_str());
  std::fflush(stdout);
}

// ZQ7MAILI FILE [MEDIUM [DESTINATION]]: one outbox spool file as pages, on
// the screen (1) or the printer (0); the run's result on standard output.
void RunSpoolDocumentUnit(const TZqwinStart& Start) {
  if (Start.Args.empty() || Start.Args.size() > 3) throw Exception("ZQ7MAILI takes FILE [MEDIUM [DESTINATION]]");
  TSpoolPrintRequest q;
  q.SpoolFile = Start.Args[0];
  q.Title = " Mensaje " + ExtractFileName(Start.Args[0]);
  q.SenderName = ZQ7GLOB->UserName;
  q.Medium = Start.Args.size() > 1 ? StrToIntDef(Start.Args[1], 0) : 0;
  q.Destination = static_cast<uint8_t>(Start.Args.size() > 2 ? StrToIntDef(Start.Args[2], 1) : 1);
  const uint16_t result = PrintSpoolDocument(q);
  std::printf("%u\n", static_cast<unsigned>(result));
  std::fflush(stdout);
}

}  // namespace

void AddCorrespondenceWindowUnits(TZqwinUnits& Units);

void AddCorrespondenceUnits(TZqwinUnits& Units) {
  // the documents' "mailto:" links open the composer in every unit
  InstallComposerLinks();
  // faxes and letters print their cover sheet; outbox messages print as pages
  InstallMessagePagesHooks();
  // F3 in the composer's sending condition picks a field of the recipients table.
  TZQ7MAILTF::PickConditionField = [](TAvaluadorBasic& Evaluator, const std::string& Initial, QWidget* Parent) {
    return PickExpressionField(Evaluator, Initial, false, Parent);
  };
  InstallComposerWindowHooks();
  ComposerPrinterSetup = [](TSystemPrinter& Printer) {
    TZQ7PrinterSetupDialog dialog(nullptr);
    dialog.Printer = &Printer;
    return dialog.Execute();
  };
  Units.push_back({"ZQ7MAILR", "[MODE]",
                   "mail reception: the user's POP3 or IMAP mailbox, backup sets (MODE 0) or documents (1); after OK the "
                   "saved files on standard output",
                   RunMailReceptionUnit});
  Units.push_back({"ZQ7SMTP", "TO SUBJECT TEXT [FILE...]",
                   "an e-mail from the user's SMTP account with the sending's progress window", RunSendMailUnit});
  Units.push_back({"ZQ7MAILT", "[mailto:LINK]",
                   "the mail and fax composer, prefilled as a mailto: link fills it (address, subject, body)",
                   RunComposerUnit});
  Units.push_back({"ZQ7MAILI", "FILE [MEDIUM [DESTINATION]]",
                   "one outbox spool file as pages: its text, body, page images and attachments, previewed (1) or "
                   "printed (0); MEDIUM 0 e-mail, 1 fax, 2 letter",
                   RunSpoolDocumentUnit});
  Units.push_back({"ZQ7ADJ", "NAME...", "the attachment list of a message with those names", RunAttachmentListUnit});
  AddCorrespondenceWindowUnits(Units);
}
