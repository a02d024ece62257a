/*
 * Shows one spooled message in a modal dialog and returns the person's answer as a number.
 * ReadContent reads the spool file into a plain structure, and the dialog's constructor builds its
 * widgets from that and from the request, so the file is not needed again while the dialog is
 * open. Buttons, keys and closing the window all end in done with 4 or 5, which exec hands back to
 * the caller. The spool code reaches this through SpoolPreviewHook.
 */
#include "correspondence/windows/OutboxSendPreview.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "core/zq7Idiom.h"
#include "correspondence/RtfHtml.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

// What the spool file holds, as the person should see it.
struct TPreviewContent {
  std::string Html, Text;
  std::vector<std::string> Attachments;
  std::string PdfName;
  int Pages = 0;
};

// Sections are taken in file order. A later plain text or PDF name replaces an earlier one, while
// an HTML page counts only if Html is still empty; RTF that converts overwrites Html in either
// case.
TPreviewContent ReadContent(const std::string& SpoolFile) {
  TPreviewContent c;
  TFileStream in(SpoolFile, fmOpenRead | fmShareDenyNone);
  for (const TSpoolSection& s : SpoolSections(in)) {
    const std::string data = ReadSpoolSection(in, s);
    switch (s.Header.Kind) {
      // Cuts at the first NUL. Without one, find gives npos and substr keeps the whole section.
      case SpoolPlainText: c.Text = data.substr(0, data.find('\0')); break;
      case SpoolHtmlPage: if (c.Html.empty()) c.Html = data; break;
      case SpoolRtfText:
        // When the conversion throws, Html keeps its earlier value and the raw RTF goes to Text,
        // which is shown only if Html stays empty.
        try {
          c.Html = RtfToHtml(data);
        } catch (const std::exception&) {
          c.Text = data;
        }
        break;
      // Print pages are only counted here; the count appears in the attachments line.
      case SpoolPrintPage:
      case SpoolPrintPageNotInPdf: ++c.Pages; break;
      case SpoolAttachment: c.Attachments.push_back(data.substr(0, data.find('\0'))); break;
      case SpoolPdfName: c.PdfName = data.substr(0, data.find('\0')); break;
      default: break;
    }
  }
  return c;
}

class TOutboxSendPreview : public QDialog {
 public:
  explicit TOutboxSendPreview(const TSpoolPreviewRequest& R) {
    setObjectName("OutboxSendPreview");
    setWindowTitle(Q(CaptionTextOr(1300, " Correo Electr\xF3nico / Fax")));
    const TPreviewContent c = ReadContent(R.SpoolFile);
    auto* top = new QVBoxLayout(this);
    auto* title = new QLabel(Q(R.Title), this);
    title->setStyleSheet("color: #0075EA; font-weight: bold;");
    top->addWidget(title);
    auto* grid = new QGridLayout;
    int row = 0;
    // A blank value takes no row. The row number advances only with the value label, so a caption
    // and its value share one row.
    auto line = [&](const char* Caption, const std::string& Value) {
      if (Trim(Value).empty()) return;
      grid->addWidget(new QLabel(Q(Caption), this), row, 0);
      auto* v = new QLabel(Q(Value), this);
      v->setTextInteractionFlags(Qt::TextSelectableByMouse);
      grid->addWidget(v, row++, 1);
    };
    line("De:", Trim(R.SenderName + " " + R.SenderCompany));
    line(R.Medio == 0 ? "Para:" : "Fax:", R.Address);
    line("Persona:", R.Person);
    line("Empresa:", R.Company);
    line("Asunto:", R.Subject);
    if (R.Count > 1) line("Env\xEDos:", IntToStr(R.Count));
    std::string with;
    // With 3 pages, no PDF name and one attachment a.txt, the line reads "Documento (3 pág.),
    // a.txt".
    if (c.Pages > 0) with = (c.PdfName.empty() ? std::string("Documento") : c.PdfName) + " (" + IntToStr(c.Pages) + " p\xE1g.)";
    for (const std::string& a : c.Attachments) with += (with.empty() ? "" : ", ") + a;
    line("Adjuntos:", with);
    top->addLayout(grid);
    Body = new QTextEdit(this);
    Body->setObjectName("Body");
    Body->setReadOnly(true);
    if (!c.Html.empty()) Body->setHtml(Q(c.Html));
    else Body->setPlainText(Q(c.Text));
    top->addWidget(Body, 1);
    auto* row2 = new QHBoxLayout;
    auto* exit = new QPushButton(Q("SAL"), this);
    exit->setObjectName("Sortir");
    exit->setToolTip(Q(CaptionTextOr(166, "Salir")));
    auto* send = new QPushButton(Q("FIN Enviar"), this);
    send->setObjectName("BotoFIN");
    send->setToolTip(Q(CaptionTextOr(246, "Enviar")));
    for (QPushButton* b : {exit, send}) {
      // With no auto-default button, Enter does not press one, so it cannot send the message by
      // accident.
      b->setAutoDefault(false);
      row2->addWidget(b);
    }
    row2->addStretch();
    top->addLayout(row2);
    connect(exit, &QPushButton::clicked, this, [this] { done(4); });
    connect(send, &QPushButton::clicked, this, [this] { done(5); });
    // The text box would take End as a cursor movement, so the dialog has to see its keys first.
    Body->installEventFilter(this);
    resize(640, 480);
  }
  QTextEdit* Body = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(Event))) return true;
    return QDialog::eventFilter(Watched, Event);
  }
  void keyPressEvent(QKeyEvent* Event) override {
    if (!HandleKey(Event)) QDialog::keyPressEvent(Event);
  }
  // Qt calls reject when the window is closed, and its own result 0 is neither of the two answers
  // callers expect.
  void reject() override { done(4); }

 private:
  bool HandleKey(QKeyEvent* K) {
    // Shift+End is let through, so text can still be selected to the end of the line.
    if (K->key() == Qt::Key_End && !(K->modifiers() & Qt::ShiftModifier)) {
      done(5);
      return true;
    }
    if (K->key() == Qt::Key_Escape) {
      done(4);
      return true;
    }
    return false;
  }
};

}  // namespace

int ShowOutboxSendPreview(const TSpoolPreviewRequest& Request) {
  TOutboxSendPreview w(Request);
  std::fprintf(stderr, "zqwin: outbox preview of %s to %s\n", AnsiToUtf8(Request.Subject).c_str(),
               AnsiToUtf8(Request.Address).c_str());
  std::fflush(stderr);
  const int answer = w.exec();
  std::fprintf(stderr, "zqwin: outbox preview answered %d\n", answer);
  std::fflush(stderr);
  return answer;
}

void InstallOutboxSendPreview() {
  if (!SpoolPreviewHook) SpoolPreviewHook = ShowOutboxSendPreview;
}
