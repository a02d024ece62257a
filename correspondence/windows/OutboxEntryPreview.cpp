#include "correspondence/windows/OutboxEntryPreview.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

#include "core/zq7Idiom.h"
#include "correspondence/OutboxView.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "correspondence/windows/ZQ7MAILIF.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? TrimRight(f->AsString()) : std::string();
}

constexpr int kPageWidth = 780, kPageHeight = 1103;

}  // namespace

std::string AttachmentLinePattern() { return CaptionTextOr(1368, "Fichero adjunto : %s"); }

TZQ4PreviewCorrespondencia::TZQ4PreviewCorrespondencia(QWidget* Parent) : QScrollArea(Parent) {
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  verticalScrollBar()->setSingleStep(21);
  Page = new QLabel;
  Page->setObjectName("PreviewPage");
  Page->setMouseTracking(true);
  Page->setStyleSheet("background: white; border: 1px solid black;");
  Page->setFixedSize(kPageWidth, kPageHeight);
  Page->installEventFilter(this);
  setWidget(Page);
}

TZQ4PreviewCorrespondencia::~TZQ4PreviewCorrespondencia() {
  if (!private_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(private_, ec);
  }
}

void TZQ4PreviewCorrespondencia::ShowEntry(TZQ7Taula* Table) {
  if (!Table || !Table->Active()) return;
  table_ = Table;
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    WMShowEntry();
  });
}

void TZQ4PreviewCorrespondencia::WMShowEntry() {
  if (busy_) return;
  while (isVisible() && table_ && table_->Active()) {
    if (table_->Bof() && table_->Eof()) {
      Page->setPixmap(QPixmap());
      LinkTexts.clear();
      LinkRects.clear();
      drawn_ = -1;
      return;
    }
    const long rec = table_->RecNo();
    if (rec == drawn_) return;
    drawn_ = rec;
    busy_ = true;
    try {
      verticalScrollBar()->setValue(0);
      Draw();
    } catch (const std::exception&) {
      Page->setPixmap(QPixmap());
    }
    busy_ = false;
    QApplication::processEvents();
  }
}

void TZQ4PreviewCorrespondencia::Draw() {
  TZQ7Taula& t = *table_;
  const std::string address = FieldText(t, "S_TELFAX");
  const bool mail = address.find('@') != std::string::npos;
  const std::string pattern = AttachmentLinePattern();
  TMessagePage page;
  ReadMessagePage(t.Subdir() + FieldText(t, "S_FICH"), mail, pattern, page);
  QPixmap pix(kPageWidth, kPageHeight);
  pix.fill(Qt::white);
  QPainter p(&pix);
  LinkTexts.clear();
  LinkRects.clear();
  LinkIndex = -1;
  QFont label("DejaVu Sans", 9, QFont::Bold), value("DejaVu Sans", 9);
  int y = 40;
  const std::string when = FieldText(t, "S_ESTADO") == "S" ? OutboxTimeText(FieldText(t, "S_DIAHORA"), "") : "";
  const std::pair<std::string, std::string> head[] = {
      {CaptionTextOr(1354, "Empresa"), FieldText(t, "S_EMPRESA")},
      {CaptionTextOr(1377, "Persona"), FieldText(t, "S_USUREC")},
      {mail ? "e-mail" : "Fax", address},
      {CaptionTextOr(1378, "Asunto"), FieldText(t, "S_ASUNTO")},
      {CaptionTextOr(1353, "Remitente"), FieldText(t, "S_USUENVL") + "  " + FieldText(t, "S_EMPENV")},
      {CaptionTextOr(1352, "Enviado"), when}};
  for (const auto& h : head) {
    p.setFont(label);
    p.setPen(QColor(0x00, 0x75, 0xEA));
    p.drawText(50, y, Q(h.first));
    p.setFont(value);
    p.setPen(Qt::black);
    p.drawText(170, y, Q(h.second));
    y += 18;
  }
  p.drawLine(50, y - 8, kPageWidth - 50, y - 8);
  y += 14;
  QFont body("Courier New", 9);
  body.setStyleHint(QFont::Monospace);
  QFont link("Courier New", 9, QFont::Bold);
  link.setStyleHint(QFont::Monospace);
  link.setUnderline(true);
  if (page.PageImages > 0 && page.Lines.empty()) {
    p.setFont(value);
    p.drawText(50, y, Q(IntToStr(page.PageImages) + " p\xE1gina(s)"));
  }
  for (size_t i = 0; i < page.Lines.size() && y < kPageHeight - 40; ++i) {
    const bool isLink = !page.Attachments[i].empty();
    p.setFont(isLink ? link : body);
    p.setPen(isLink ? QColor(0, 0, 0xFF) : QColor(Qt::black));
    const QString text = Q(page.Lines[i]);
    p.drawText(50, y, text);
    if (isLink) {
      const QFontMetrics m(link);
      LinkTexts.push_back(page.Lines[i]);
      LinkRects.push_back(QRect(50, y - m.ascent(), m.horizontalAdvance(text), m.height()));
    }
    y += 16;
  }
  p.end();
  Page->setPixmap(pix);
  if (CorrespondenceHooks.Trace)
    CorrespondenceHooks.Trace("preview of " + FieldText(t, "S_FICH") + " with " + IntToStr(static_cast<int64_t>(LinkTexts.size())) +
                              " attachments");
}

std::string TZQ4PreviewCorrespondencia::ExtractEntryAttachment(const std::string& Name) {
  if (!table_ || !table_->Active()) return "";
  if (private_.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zq-outbox-XXXXXX").string();
    if (!mkdtemp(&tmpl[0])) return "";
    private_ = tmpl;
  }
  // a name from the spool file never leads out of the private folder
  std::string base = ExtractFileName(Name);
  for (char& c : base)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
  if (base.empty() || base == "." || base == "..") base = "adjunto";
  std::string out = private_ + "/" + WinNameToNative(base);
  const std::string spool = table_->Subdir() + FieldText(*table_, "S_FICH");
  return ExtractSpoolAttachment(spool, Name, out) ? out : std::string();
}

void TZQ4PreviewCorrespondencia::OpenAttachment(const std::string& Name) {
  const std::string file = ExtractEntryAttachment(Name);
  if (file.empty()) return;
  if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace("opening attachment " + file);
  // an argument list: the name goes to the opener as it is, never to a shell
  QProcess::startDetached("xdg-open", {QString::fromStdString(file)});
}

void TZQ4PreviewCorrespondencia::RenderCurrentEntry(TZQ7Taula* Table, int Destination) {
  TZQ7Taula* t = Table ? Table : table_;
  if (!t || !t->Active() || t->Eof()) return;
  TSpoolPrintRequest q;
  q.SpoolFile = IncludeTrailingPathDelimiter(t->Subdir()) + FieldText(*t, "S_FICH");
  q.SenderName = FieldText(*t, "S_USUENVL");
  q.Destination = static_cast<uint8_t>(Destination);
  q.Address = FieldText(*t, "S_TELFAX");
  q.Medium = q.Address.find('@') == std::string::npos ? 1 : 0;
  if (FieldText(*t, "S_ESTADO") == "S") q.SentAt = FieldText(*t, "S_DIAHORA");
  q.Person = FieldText(*t, "S_USUREC");
  q.Company = FieldText(*t, "S_EMPRESA");
  q.SenderCompany = FieldText(*t, "S_EMPENV");
  q.Subject = FieldText(*t, "S_ASUNTO");
  if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace("printing outbox message " + q.SpoolFile);
  PrintSpoolDocument(q);
}

void TZQ4PreviewCorrespondencia::SaveAttachmentAs() {
  if (LinkTexts.empty()) return;
  const int index = LinkIndex >= 0 ? LinkIndex : 0;
  const std::string name = ParseAttachmentLine(LinkTexts[static_cast<size_t>(index)], AttachmentLinePattern());
  if (name.empty()) return;
  const std::string ext = ExtractFileExt(name);
  const QString target = QFileDialog::getSaveFileName(this, Q(CaptionTextOr(398, "Guardar como")),
                                                      Q("*" + LowerCase(ext)), Q(CaptionTextOr(399, "Archivos")) +
                                                      QString(" (*%1)").arg(Q(LowerCase(ext))));
  if (target.isEmpty()) return;
  std::string out = target.toStdString();
  const std::string spool = table_->Subdir() + FieldText(*table_, "S_FICH");
  ExtractSpoolAttachment(spool, name, out);
}

bool TZQ4PreviewCorrespondencia::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Page && Event->type() == QEvent::MouseMove) {
    const QPoint at = static_cast<QMouseEvent*>(Event)->position().toPoint();
    bool over = false;
    for (size_t i = 0; i < LinkRects.size(); ++i)
      if (LinkRects[i].contains(at)) {
        over = true;
        LinkIndex = static_cast<int>(i);
      }
    Page->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  if (Watched == Page && Event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(Event);
    const QPoint at = m->position().toPoint();
    if (m->button() == Qt::LeftButton)
      for (size_t i = 0; i < LinkRects.size(); ++i)
        if (LinkRects[i].contains(at)) {
          LinkIndex = static_cast<int>(i);
          OpenAttachment(ParseAttachmentLine(LinkTexts[i], AttachmentLinePattern()));
          return true;
        }
    try {
      RenderCurrentEntry(table_, 1);
    } catch (const std::exception& e) {
      if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace(e.what());
    }
    return true;
  }
  return QScrollArea::eventFilter(Watched, Event);
}
