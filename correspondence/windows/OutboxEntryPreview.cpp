/*
 * Shows page 1 of a table's current record and makes its attachment lines clickable. ShowEntry
 * notes the table and posts one deferred WMShowEntry, which calls Draw until the drawn record is
 * the current one. Draw prints through RenderEntry into a page file, paints that file and fills
 * LinkTexts and LinkRects, two lists with a common index that the mouse handling uses and
 * SaveAttachmentAs follows. Records are either outbox rows, whose spool file lies on disk, or log
 * entries, whose spool file is first extracted to a temporary file for printing or for reading an
 * attachment.
 */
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
#include <fstream>

#include "core/ZQ7Funcions.h"
#include "core/zq7Idiom.h"
#include "correspondence/OutboxView.h"
#include "correspondence/ZQ7COCRM.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "correspondence/windows/ZQ7MAILIF.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Metafiles.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

// A column the table lacks reads as an empty string, the same as a blank field.
std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? TrimRight(f->AsString()) : std::string();
}

constexpr int kPageWidth = 780, kPageHeight = 1103;

}  // namespace

// Draw finds attachment lines by the part before the placeholder, and ParseAttachmentLine gets the
// name back with the same pattern, so both must use this one function.
std::string AttachmentLinePattern() { return CaptionTextOr(1368, "Fichero adjunto : %s"); }

TZQ4PreviewCorrespondencia::TZQ4PreviewCorrespondencia(QWidget* Parent) : QScrollArea(Parent) {
  setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  verticalScrollBar()->setSingleStep(21);
  Page = new QLabel;
  Page->setObjectName("PreviewPage");
  // Without tracking, move events come only while a button is held, and the hand cursor would not
  // appear over a link.
  Page->setMouseTracking(true);
  Page->setStyleSheet("background: white; border: 1px solid black;");
  Page->setFixedSize(kPageWidth, kPageHeight);
  Page->installEventFilter(this);
  setWidget(Page);
}

TZQ4PreviewCorrespondencia::~TZQ4PreviewCorrespondencia() {
  // The folder exists only once an attachment has been extracted; files opened from it go away
  // with the panel. The error_code form keeps a failed removal from throwing in the destructor.
  if (!private_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(private_, ec);
  }
}

void TZQ4PreviewCorrespondencia::ShowEntry(TZQ7Taula* Table) {
  if (!Table || !Table->Active()) return;
  table_ = Table;
  // The table is stored before this test, so several calls before the event loop runs end in one
  // drawing, of the last table given.
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    WMShowEntry();
  });
}

void TZQ4PreviewCorrespondencia::WMShowEntry() {
  // A call that arrives while Draw runs can leave at once: the running loop compares the record
  // number again afterwards.
  if (busy_) return;
  while (isVisible() && table_ && table_->Active()) {
    // Both ends at once mean an empty table. The links go too, so that no click finds an old one,
    // and drawn_ is reset so that a record with the former number is drawn again.
    if (table_->Bof() && table_->Eof()) {
      Page->setPixmap(QPixmap());
      LinkTexts.clear();
      LinkRects.clear();
      drawn_ = -1;
      return;
    }
    const long rec = table_->RecNo();
    if (rec == drawn_) return;
    // Set before drawing, so a record that fails is not tried again on the next pass.
    drawn_ = rec;
    busy_ = true;
    try {
      verticalScrollBar()->setValue(0);
      Draw();
    } catch (const std::exception&) {
      Page->setPixmap(QPixmap());
    }
    busy_ = false;
    // Pending events may move the table: if record 5 was drawn and the user is now on 7, the next
    // pass draws 7, and the one after finds 7 equal to 7 and returns.
    QApplication::processEvents();
  }
}

// Page 1 of the message as the outbox listing prints it, exported as a page
// file and drawn at the panel's size; its attachment lines become links.
void TZQ4PreviewCorrespondencia::Draw() {
  TZQ7Taula& t = *table_;
  LinkTexts.clear();
  LinkRects.clear();
  LinkIndex = -1;
  const std::string pageFile = MailSpoolBaseName() + ".PW";
  // A page file left from before would be shown as this entry's page if the print wrote none.
  if (ZQ1FileExists(pageFile, false)) ZQ1DeleteFile(pageFile, false);
  std::vector<TSpoolPrintRequest::TPrintedLine> lines;
  QPixmap pix(kPageWidth, kPageHeight);
  pix.fill(Qt::white);
  try {
    // the hidden print needs a printer's page: without one the engine says so
    // at the first entry only, and the other entries show no page
    if (PrinterPresent()) noPrinterSaid_ = false;
    else if (noPrinterSaid_) throw Exception("no printer");
    else noPrinterSaid_ = true;
    RenderEntry(&t, ldExportFile, &lines);
    std::ifstream in(MapPath(pageFile), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!bytes.empty()) {
      QPainter p(&pix);
      DrawMetafile(p, QRectF(0, 0, kPageWidth - 1, kPageHeight - 1), bytes);
    }
  } catch (const std::exception& e) {
    // the panel says nothing of its own: an unreadable message shows no page
    pix.fill(Qt::white);
    lines.clear();
    if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace(std::string("no page: ") + e.what());
  }
  if (ZQ1FileExists(pageFile, false)) ZQ1DeleteFile(pageFile, false);
  const std::string pattern = AttachmentLinePattern();
  // "Fichero adjunto : %s" gives "Fichero adjunto : "; a pattern without a percent sign is taken
  // whole.
  const std::string label = pattern.substr(0, pattern.find('%'));
  QPainter p(&pix);
  QFont link("Courier New");
  link.setStyleHint(QFont::Monospace);
  link.setPixelSize(15);
  link.setBold(true);
  link.setUnderline(true);
  for (const auto& l : lines) {
    // Only page 1 is on the pixmap. A pattern that starts with its placeholder leaves an empty
    // label, which would match any line.
    if (l.Page != 1 || Trim(label).empty() || l.Text.find(label) == std::string::npos) continue;
    // Positions are fractions of the page: Left 0.25 and Right 0.75 give x 195 and width 390, and
    // Top 0.5 gives 551.
    const QRect box(static_cast<int>(l.Left * kPageWidth), static_cast<int>(l.Top * kPageHeight),
                    static_cast<int>((l.Right - l.Left) * kPageWidth), static_cast<int>((l.Bottom - l.Top) * kPageHeight));
    // the line again, in the links' look
    p.fillRect(box, Qt::white);
    p.setFont(link);
    p.setPen(QColor(0, 0, 0xFF));
    const QString text = Q(TrimRight(l.Text));
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    const QFontMetrics m(link);
    LinkTexts.push_back(l.Text);
    // The clickable width ends with the text, or with the box when the text is wider.
    LinkRects.push_back(QRect(box.left(), box.top(), std::min(m.horizontalAdvance(text), box.width()), box.height()));
  }
  p.end();
  Page->setPixmap(pix);
  if (CorrespondenceHooks.Trace)
    CorrespondenceHooks.Trace("preview of " + (IsCorrespondenceLog() ? "log entry " + FieldText(t, "X_NUMERO") : FieldText(t, "S_FICH")) + " with " + IntToStr(static_cast<int64_t>(LinkTexts.size())) +
                              " attachments");
}

bool TZQ4PreviewCorrespondencia::IsCorrespondenceLog() const {
  // The file name alone decides, in any letter case; without a table the answer is false.
  return table_ && UpperCase(ExtractFileName(table_->TableName())).rfind("WBCRM", 0) == 0;
}

// Attachment Name of the shown entry written to Out: from the outbox's spool
// file, or from the spool file a log entry holds.
bool TZQ4PreviewCorrespondencia::WriteAttachment(const std::string& Name, std::string& Out) {
  if (!table_ || !table_->Active() || table_->Eof()) return false;
  if (!IsCorrespondenceLog()) return ExtractSpoolAttachment(table_->Subdir() + FieldText(*table_, "S_FICH"), Name, Out);
  const std::string spool = ZQ1GetTempFileName(TempFolder(), false);
  if (spool.empty()) return false;
  bool done = false;
  // A failed extraction is caught here so that the temporary spool file is deleted in either case.
  try {
    ExtractLogDetail(*table_, spool);
    done = ExtractSpoolAttachment(spool, Name, Out);
  } catch (const std::exception&) {
    done = false;
  }
  ZQ1DeleteFile(spool, false);
  return done;
}

std::string TZQ4PreviewCorrespondencia::ExtractEntryAttachment(const std::string& Name) {
  if (!table_ || !table_->Active()) return "";
  if (private_.empty()) {
    private_ = MakeTempFolder("zq-outbox");
    if (private_.empty()) return "";
  }
  // a name from the spool file never leads out of the private folder
  std::string base = ExtractFileName(Name);
  // The cast matters where char is signed: accented letters have negative values there and would
  // be replaced like control characters. A tab in a name becomes "_".
  for (char& c : base)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
  // "." and ".." would name the folder itself or its parent instead of a file.
  if (base.empty() || base == "." || base == "..") base = "adjunto";
  std::string out = private_ + "/" + WinNameToNative(base);
  // The lookup uses the name as stored; the cleaned one only names the file written.
  return WriteAttachment(Name, out) ? out : std::string();
}

void TZQ4PreviewCorrespondencia::OpenAttachment(const std::string& Name) {
  const std::string file = ExtractEntryAttachment(Name);
  if (file.empty()) return;
  if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace("opening attachment " + file);
  // an argument list: the name goes to the opener as it is, never to a shell
  QProcess::startDetached("xdg-open", {QString::fromStdString(file)});
}

void TZQ4PreviewCorrespondencia::RenderCurrentEntry(TZQ7Taula* Table, int Destination) {
  RenderEntry(Table ? Table : table_, Destination, nullptr);
}

void TZQ4PreviewCorrespondencia::RenderEntry(TZQ7Taula* T, int Destination,
                                             std::vector<TSpoolPrintRequest::TPrintedLine>* Lines) {
  if (!T || !T->Active() || T->Eof()) return;
  // IsCorrespondenceLog tests table_, so its answer holds for T only when both are the same table;
  // any other table is printed as an outbox.
  if (T == table_ && IsCorrespondenceLog()) {
    // the entry's spool file goes to a temporary file for the print's length
    const std::string spool = ZQ1GetTempFileName(TempFolder(), false);
    if (spool.empty()) throw Exception("No se puede crear un fichero temporal en " + TempFolder());
    // Deletes the file on leaving the block, also when the print throws; the print must be done
    // with it when PrintSpoolDocument returns.
    struct TDrop {
      std::string f;
      ~TDrop() { ZQ1DeleteFile(f, false); }
    } drop{spool};
    TSpoolPrintRequest q = LogEntryPrintRequest(*T, spool, static_cast<uint8_t>(Destination));
    q.PrintedLines = Lines;
    if (CorrespondenceHooks.Trace && Destination != ldExportFile)
      CorrespondenceHooks.Trace("printing log entry " + FieldText(*T, "X_NUMERO"));
    PrintSpoolDocument(q);
    return;
  }
  TSpoolPrintRequest q;
  q.SpoolFile = IncludeTrailingPathDelimiter(T->Subdir()) + FieldText(*T, "S_FICH");
  q.SenderName = FieldText(*T, "S_USUENVL");
  q.Destination = static_cast<uint8_t>(Destination);
  q.Address = FieldText(*T, "S_TELFAX");
  // An address with "@" gives 0, e-mail; a telephone number or an empty field gives 1, fax.
  q.Medium = q.Address.find('@') == std::string::npos ? 1 : 0;
  if (FieldText(*T, "S_ESTADO") == "S") q.SentAt = FieldText(*T, "S_DIAHORA");
  q.Person = FieldText(*T, "S_USUREC");
  q.Company = FieldText(*T, "S_EMPRESA");
  q.SenderCompany = FieldText(*T, "S_EMPENV");
  q.Subject = FieldText(*T, "S_ASUNTO");
  q.PrintedLines = Lines;
  // The preview's own hidden print uses ldExportFile and is left out of the trace.
  if (CorrespondenceHooks.Trace && Destination != ldExportFile)
    CorrespondenceHooks.Trace("printing outbox message " + q.SpoolFile);
  PrintSpoolDocument(q);
}

void TZQ4PreviewCorrespondencia::SaveAttachmentAs() {
  if (LinkTexts.empty()) return;
  // The link last under the pointer, which stays chosen after the pointer has left it; before
  // that, the first one.
  const int index = LinkIndex >= 0 ? LinkIndex : 0;
  const std::string name = ParseAttachmentLine(LinkTexts[static_cast<size_t>(index)], AttachmentLinePattern());
  if (name.empty()) return;
  // For "report.PDF" the default texts give the filter "Archivos report.PDF (*.pdf)" and the
  // suggested name "*.pdf".
  const std::string ext = ExtractFileExt(name);
  // the filter's text names the file, as the language text has it
  const QString filter = Q(StringReplace(CaptionTextOr(399, "Archivos %s"), "%s", name, rfReplaceAll)) +
                         QString(" (*%1)").arg(Q(LowerCase(ext)));
  const QString target =
      QFileDialog::getSaveFileName(this, Q(CaptionTextOr(398, "Guardar como")), Q("*" + LowerCase(ext)), filter);
  if (target.isEmpty()) return;
  std::string out = target.toStdString();
  WriteAttachment(name, out);
}

bool TZQ4PreviewCorrespondencia::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Page && Event->type() == QEvent::MouseMove) {
    // Relative to Page, as LinkRects are, so no scroll offset is added.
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
    // Reached by a left press outside the links or by another button anywhere on the page. An
    // exception must not pass through Qt's event dispatch, so a failed print ends here and is only
    // traced.
    try {
      RenderCurrentEntry(table_, 1);
    } catch (const std::exception& e) {
      if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace(e.what());
    }
    return true;
  }
  return QScrollArea::eventFilter(Watched, Event);
}
