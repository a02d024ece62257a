#include "richtext/windows/ZQ7RTFED.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextFrame>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ZQ7DLG.h"
#include "core/windows/HelpFontRightsF.h"
#include "expr/Avaluador.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/ui/windows/Forms.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7WP.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/ZQ7WPTaula.h"
#include "platform/rtl/Streams.h"
#include "xbase/ZQ7TAULA.h"
#include "core/ZQ7Funcions.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7RTFCL.h"
#include "richtext/windows/ZQ7RTFEDRulers.h"
#include "richtext/windows/ZQ7RTFHY.h"
#include "richtext/windows/ZQ7RTFPG.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7SPELV.h"
#include "richtext/windows/ZQ7WPOUT.h"

namespace {

QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

std::string BaseName(const std::string& path) {
    const size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The import's file types, in the system's language.
QStringList ImportFilters() {
    const bool catalan = ZQ7GLOB->LanguageNumber == 2;
    return {Q(catalan ? "Document RTF (*.rtf *.RTF)" : "Documento RTF (*.rtf *.RTF)"),
            Q(catalan ? "Document HTML (*.htm *.html *.HTM *.HTML)" : "Documento HTML (*.htm *.html *.HTM *.HTML)"),
            Q(catalan ? "Document de Text (*.txt *.TXT)" : "Documento de Texto (*.txt *.TXT)")};
}

// The format of the last file imported (0 RTF, 1 HTML, 2 text), from one editor to the next.
int LastImportFilter = 0;

// A numbered text's hint: the part after its first "|" (the whole text when
// it has none), or, for the formatting commands' texts, after its first "=".
// Empty without a text library.
std::string NumberedHint(int Number, bool AfterEquals) {
    const TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    if (!idioma || !idioma->HasLibrary()) return {};
    const std::string text = idioma->Text(Number);
    const size_t at = text.find(AfterEquals ? '=' : '|');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The application's help on Context; a help viewer that cannot be reached is said.
void AskHelp(int Context) {
    try {
        ApplicationHelpContext(Context);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, CaptionTextOr(1300, " Correspondencia"));
    }
}

struct TButtonHint {
    const char* Button;
    int Number;
    bool AfterEquals;
};

const TButtonHint kButtonHints[] = {
    {"BotoPAGINA", 4414, false},     {"BotoMEMBRETE", 4305, false},  {"BotoCAMPOS", 4415, false},
    {"BotoGRAFICO", 4416, false},    {"BotoTABLA", 4400, false},     {"BotoUNIR", 4372, true},
    {"BotoPARTIR", 4373, true},      {"BotoZOOMOUT", 40551, false},  {"BotoZOOMIN", 40552, false},
    {"BotoSENCER", 40553, false},    {"BotoLINIA", 40554, false},    {"BotoREAL", 40555, false},
    {"BotoAJUDA", 157, false},       {"BotoF2", 12520, false},       {"BotoBUSCAR", 4336, true},
    {"BotoSUBSTITUIR", 4337, true},  {"BotoCORTAR", 4331, true},     {"BotoCOPIAR", 4330, true},
    {"BotoPEGAR", 4332, true},       {"BotoDRETA", 4327, true},      {"BotoNUMEROS", 4362, true},
    {"BotoNOIDENTAR", 4364, true},   {"BotoUNDO", 4335, true},       {"BotoANTERIOR", 4347, true},
    {"BotoSEGUENT", 4346, true},     {"BotoDefectoPIE", 347, false}, {"BotoIMPORTAR", 4341, true},
    {"BotoEXPORTAR", 4342, true},    {"BotoPREVIEW", 105, false},    {"BotoACEPTAR", 98, false},
    {"BotoCANCELAR", 166, false},    {"BotoNEGRETA", 4317, true},    {"BotoCURSIVA", 4318, true},
    {"BotoSUBRATLLAT", 4319, true},  {"BotoSUPERINDEX", 4323, true}, {"BotoSUBINDEX", 4322, true},
    {"BotoTATXAT", 4321, true},      {"BotoLINK", 4320, true},       {"BotoESQUERRA", 4326, true},
    {"BotoCENTRE", 4329, true},      {"BotoJUSTIFICAR", 4328, true}, {"BotoPUNTS", 4361, true},
    {"BotoIDENTAR", 4363, true},
};

}  // namespace

// The document's text with the letterhead drawn above it, as the page's
// header: the picture is shown only, never part of the text.
class TDocumentEdit : public QTextEdit {
public:
    explicit TDocumentEdit(QWidget* parent) : QTextEdit(parent) {}

    // Shown: the document has a letterhead; Picture null draws the mark.
    // The letterhead stands at the page's left and top margins, the text
    // below it between the left and right margins.
    void SetLetterhead(bool Shown, const QImage& Picture, int WidthTwips, int HeightTwips,
                       const TWPPageLayout& Page, double Zoom) {
        shown_ = Shown;
        picture_ = Picture;
        const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
        // The page at the zoom the text is shown at.
        auto px = [dpi, Zoom](int twips) { return int(std::max(0, twips) * dpi / 1440 * Zoom + 0.5); };
        size_ = Picture.isNull() ? QSize(0, fontMetrics().height() * 2) : QSize(px(WidthTwips), px(HeightTwips));
        left_ = px(Page.Left);
        top_ = px(Page.Top);
        QTextDocument* doc = document();
        const bool modified = doc->isModified();
        QTextFrameFormat f = doc->rootFrame()->frameFormat();
        const qreal top = doc->documentMargin() + top_ + (shown_ ? size_.height() + 8 : 0);
        if (f.topMargin() != top || f.leftMargin() != left_ || f.rightMargin() != px(Page.Right)) {
            f.setTopMargin(top);
            f.setLeftMargin(left_);
            f.setRightMargin(px(Page.Right));
            doc->rootFrame()->setFrameFormat(f);
        }
        doc->setModified(modified);
        viewport()->update();
    }
    // Where the letterhead is drawn in the text's area, in pixels.
    QRect LetterheadRect() const {
        if (!shown_) return {};
        const int margin = int(document()->documentMargin());
        const int width = picture_.isNull() ? std::max(1, viewport()->width() - 2 * margin - left_) : size_.width();
        return QRect(margin + left_, margin + top_, width, size_.height());
    }
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QTextEdit::paintEvent(e);
        if (!shown_) return;
        QPainter p(viewport());
        const int margin = int(document()->documentMargin());
        const int x = margin + left_ - horizontalScrollBar()->value(), y = margin + top_ - verticalScrollBar()->value();
        const int width = std::max(size_.width(), viewport()->width() - 2 * margin - left_);
        if (!picture_.isNull()) {
            p.drawImage(QRect(QPoint(x, y), size_), picture_);
        } else {
            p.setPen(Qt::darkGray);
            p.drawText(QRect(x, y, width, size_.height()), Qt::AlignCenter, QStringLiteral("MEMBRETE"));
        }
        p.setPen(QPen(Qt::lightGray, 1, Qt::DashLine));
        p.drawLine(x, y + size_.height() + 4, x + width, y + size_.height() + 4);
    }

private:
    bool shown_ = false;
    QImage picture_;
    QSize size_;
    int left_ = 0, top_ = 0;
};

std::pair<int, int> LinkRangeAt(const QTextEdit& Editor, const QPoint& Position) {
    const QString anchor = Editor.anchorAt(Position);
    if (anchor.isEmpty()) return {0, 0};
    const QTextCursor c = Editor.cursorForPosition(Position);
    const QTextBlock b = c.block();
    // The run of that target around the character under the mouse.
    int from = -1, to = -1;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const bool link = f.charFormat().isAnchor() && f.charFormat().anchorHref() == anchor;
        if (link && from < 0) from = f.position();
        if (link) to = f.position() + f.length();
        if (!link && from >= 0) {
            if (c.position() >= from && c.position() <= to) break;
            from = to = -1;
        }
    }
    if (from < 0 || c.position() < from || c.position() > to) return {0, 0};
    return {from, to};
}

std::string LinkTargetAt(const QTextEdit& Editor, const TRtfEditState& State, const QPoint& Position) {
    // Only the link's own text: the nearest character of a click in the
    // margin or past a line's end may be a link's too.
    const QString anchor = Editor.anchorAt(Position);
    if (anchor.isEmpty()) return {};
    QTextCursor c = Editor.cursorForPosition(Position);
    // the character at the click: the one after the cursor's position
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const int island = c.charFormat().intProperty(RtfIslandProperty);
    // A link read from the file goes where its field points now (the dialog may have changed it).
    if (island <= 0 || island > static_cast<int>(State.Islands.size())) return Utf8ToAnsi(anchor.toStdString());
    const std::string& raw = State.Islands[static_cast<size_t>(island - 1)].Raw;
    const size_t h = raw.find("HYPERLINK");
    if (h == std::string::npos) return Utf8ToAnsi(anchor.toStdString());
    const size_t q = raw.find('"', h);
    if (q == std::string::npos) return {};
    const size_t e = raw.find('"', q + 1);
    return e == std::string::npos ? std::string() : raw.substr(q + 1, e - q - 1);
}

TZQ7RTFEDF::TZQ7RTFEDF(const std::string& FileName, QWidget* parent)
    : QDialog(parent), fileName_(FileName), native_(!FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName)) {
    setObjectName("ZQ7RTFEDF");
    setWindowTitle(Q(" Documento " + BaseName(FileName)));
    resize(800, 640);
    auto* layout = new QVBoxLayout(this);
    view_ = new TDocumentEdit(this);
    edit_ = view_;
    edit_->setObjectName("WPRichText");
    edit_->setAcceptRichText(false);
    layout->addWidget(edit_);
    auto* row = new QHBoxLayout;
    auto button = [this, row](const char* text, const char* name) {
        auto* b = new QPushButton(Q(text), this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    connect(button("P\xE1&gina", "BotoPAGINA"), &QPushButton::clicked, this, [this] { PageSetup(); });
    connect(button("&Membrete", "BotoMEMBRETE"), &QPushButton::clicked, this, [this] { ToggleLetterhead(); });
    connect(button("&Tabla", "BotoTABLA"), &QPushButton::clicked, this, [this] { InsertTable(); });
    connect(button("&Importar", "BotoIMPORTAR"), &QPushButton::clicked, this, [this] {
        // The filter of the last format imported is offered first.
        const QStringList filters = ImportFilters();
        QString chosen = filters.value(LastImportFilter);
        const QString file = QFileDialog::getOpenFileName(this, Q(" Importar"), QString::fromStdString(lastFolder_),
                                                          filters.join(";;"), &chosen,
                                                          QFileDialog::DontUseNativeDialog);
        if (!file.isEmpty()) ImportFile(file.toStdString());
    });
    AddDocumentButtons(row);
    row->addStretch();
    connect(button("Vista P&revia", "BotoPREVIEW"), &QPushButton::clicked, this, [this] { Preview(); });
    connect(button("Ace&ptar", "BotoACEPTAR"), &QPushButton::clicked, this, [this] {
        std::string error;
        if (Save(&error)) accept();
        else QMessageBox::critical(this, Q(" Documento"), Q(error));
    });
    // Leaving asks about unsaved changes, as closing does.
    connect(button("Cancelar", "BotoCANCELAR"), &QPushButton::clicked, this, [this] { reject(); });
    layout->addLayout(row);
    AddFormattingBar(layout);
    ShowDefaultFooterButton(false);
    SetButtonHints();

    std::ifstream f(native_, std::ios::binary);
    const std::string text = f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>())
                               : std::string();
    TRtfDocument doc;
    if (!text.empty() && !doc.Parse(text)) throw Exception("\"" + FileName + "\" is not an RTF document");
    if (!text.empty()) {
        // As every load: the merge fields get placeholders of their declared width.
        TZQ7WPRichText loaded;
        if (loaded.Document.Parse(text)) {
            loaded.NormalizeMergeFields();
            if (!doc.Parse(loaded.Document.Text()))
                throw Exception("\"" + FileName + "\" is not an RTF document");
        }
    }
    loading_ = true;
    RtfToTextDocument(doc, *edit_->document(), state_);
    loading_ = false;
    edit_->document()->setModified(false);
    edit_->moveCursor(QTextCursor::End);
    connect(edit_->document(), &QTextDocument::contentsChange, this,
            [this](int p, int r, int a) { ContentsChanged(p, r, a); });
    ShowLoadedDocument();
    spelling_ = std::make_unique<TEditorSpelling>(edit_);
    // Tab and Shift+Tab go from cell to cell in a table.
    InstallTableKeys(edit_);
    InstallRulers();
    // F2 checks the spelling from the word at the caret on.
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
    edit_->viewport()->setMouseTracking(true);
}

TZQ7RTFEDF::TZQ7RTFEDF(TZQ7Taula& SourceTable, const std::string& SourceField, QWidget* parent)
    : TZQ7RTFEDF(std::string(), parent) {
    sourceTable_ = &SourceTable;
    sourceField_ = SourceField;
    ShowDefaultFooterButton(IsCounterTable(SourceTable));
    setWindowTitle(Q(" Documento " + SourceTable.TableName()));
    TMemoryStream stored;
    LoadRtfBlobStream(stored, SourceTable, SourceField);
    const std::string text(static_cast<const char*>(stored.Memory()), static_cast<size_t>(stored.Size()));
    TRtfDocument doc;
    if (!doc.Parse(text)) doc.Parse(EmptyRtfText());
    state_ = TRtfEditState{};
    loading_ = true;
    RtfToTextDocument(doc, *edit_->document(), state_);
    loading_ = false;
    ShowLoadedDocument();
    edit_->document()->setModified(false);
    edit_->moveCursor(QTextCursor::End);
}

TZQ7RTFEDF::~TZQ7RTFEDF() = default;

void TZQ7RTFEDF::SetButtonHints() {
    for (const TButtonHint& h : kButtonHints)
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(h.Button))) {
            b->setToolTip(Q(NumberedHint(h.Number, h.AfterEquals)));
        }
}

void TZQ7RTFEDF::Help() { AskHelp(HelpContext()); }

void TZQ7RTFEDF::ShowDefaultFooterButton(bool Shown) {
    if (auto* b = findChild<QPushButton*>(QStringLiteral("BotoDefectoPIE"))) b->setVisible(Shown);
}

int TZQ7RTFEDF::HelpContext() const {
    const auto* footer = findChild<QPushButton*>(QStringLiteral("BotoDefectoPIE"));
    return footer && footer->isVisibleTo(this) ? 169 : 0;
}

bool TZQ7RTFEDF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        !(static_cast<QKeyEvent*>(event)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        AskHelp(HelpContext());
        return true;
    }
    if (watched == edit_ && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        // As the spelling button does, when it can.
        auto* f2 = findChild<QPushButton*>(QStringLiteral("BotoF2"));
        if (!f2 || f2->isEnabled()) SendSpellingMessage(WM_ZQ_SPELLING, -3);
        return true;
    }
    if (watched == edit_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The letterhead is the page's header: not opened for editing.
        const QPoint at = static_cast<QMouseEvent*>(event)->pos() +
                          QPoint(edit_->horizontalScrollBar()->value(), edit_->verticalScrollBar()->value());
        if (view_->LetterheadRect().contains(at)) return true;
    }
    if (watched == edit_->viewport() && (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave))
        HoverLink(event->type() == QEvent::Leave ? QPoint(-1, -1) : static_cast<QMouseEvent*>(event)->pos());
    if (watched == edit_->viewport() && event->type() == QEvent::MouseButtonRelease &&
        !edit_->textCursor().hasSelection()) {
        const std::string target = LinkTargetAt(*edit_, state_, static_cast<QMouseEvent*>(event)->pos());
        if (!target.empty()) {
            OpenDocumentLink(target, this);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A link under the mouse turns red, text and underline, with the hand cursor.
void TZQ7RTFEDF::HoverLink(const QPoint& Position) {
    const std::pair<int, int> range = Position.x() < 0 ? std::pair<int, int>{0, 0} : LinkRangeAt(*edit_, Position);
    if (range == hover_) return;
    hover_ = range;
    QList<QTextEdit::ExtraSelection> marks;
    if (range.second > range.first) {
        QTextEdit::ExtraSelection red;
        red.cursor = QTextCursor(edit_->document());
        red.cursor.setPosition(range.first);
        red.cursor.setPosition(range.second, QTextCursor::KeepAnchor);
        red.format.setForeground(QColor(255, 0, 0));
        red.format.setFontUnderline(true);
        red.format.setUnderlineColor(QColor(255, 0, 0));
        marks.push_back(red);
    }
    edit_->setExtraSelections(marks);
    edit_->viewport()->setCursor(range.second > range.first ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

namespace {

// How many characters of Block around Position belong to island Id.
int IslandRunLength(const QTextBlock& Block, int Position, int Id) {
    int length = 0;
    bool holds = false;
    for (auto it = Block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.charFormat().property(RtfIslandProperty).toInt() != Id) {
            if (holds) break;
            length = 0;
            continue;
        }
        length += f.length();
        holds = holds || (Position >= f.position() && Position < f.position() + f.length());
    }
    return holds ? length : 0;
}

}  // namespace

// Typed text takes the format of the character before it; beside a merge
// field or a kept mark it must not become part of it.
void TZQ7RTFEDF::ContentsChanged(int position, int /*removed*/, int added) {
    if (loading_ || added <= 0) return;
    QTextDocument* doc = edit_->document();
    QTextCursor c(doc);
    int p = position;
    const int end = position + added;
    while (p < end) {
        c.setPosition(p);
        c.setPosition(p + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat cf = c.charFormat();
        const int id = cf.property(RtfIslandProperty).toInt();
        const bool ownChar = c.selectedText() == QString(QChar::ObjectReplacementCharacter);
        // A look given to a field's own characters (they are as many as it
        // shows) keeps them its own: only characters beyond them were typed.
        const int shown = cf.property(RtfIslandLengthProperty).toInt();
        if (id > 0 && shown > 0 && IslandRunLength(c.block(), p, id) == shown) {
            ++p;
            continue;
        }
        if (id > 0 && !ownChar && !(c.block().text().isEmpty())) {
            // Only what was typed now: the island's own characters were there before.
            QTextCharFormat plain = cf;
            plain.clearProperty(RtfIslandProperty);
            plain.clearBackground();
            loading_ = true;
            c.setCharFormat(plain);
            loading_ = false;
        }
        ++p;
    }
}

// The letterhead's pictures are never kept in the document: only its mark.
std::string TZQ7RTFEDF::DocumentText() const {
    TRtfEditState stored = state_;
    stored.Prolog = WithStoredLetterhead(state_.Prolog);
    return TextDocumentToRtf(*edit_->document(), stored);
}

void TZQ7RTFEDF::ShowLetterhead() {
    // The room made above the text is no typing: the document reports it as a change of all its text.
    struct TLoading {
        bool& flag;
        bool was;
        explicit TLoading(bool& f) : flag(f), was(f) { flag = true; }
        ~TLoading() { flag = was; }
    } loading(loading_);
    TWPPageLayout page;
    TRtfDocument d;
    // The document's own header stays where a layout is missing: an old
    // letter's logo is shown then, else the mark.
    const bool parsed = d.Parse(state_.Prolog + "}");
    if (parsed) page = DocumentPageLayout(d);
    const bool shown = HasHeader(state_.Prolog);
    // The button offers what it does next: put the letterhead in or take it out.
    if (auto* b = findChild<QPushButton*>(QStringLiteral("BotoMEMBRETE")))
        b->setToolTip(Q(NumberedHint(shown ? 4306 : 4305, false)));
    if (!shown) {
        view_->SetLetterhead(false, QImage(), 0, 0, page, zoomed_ ? zoomFactor_ : 1.0);
        if (hRuler_) hRuler_->update();
        if (vRuler_) vRuler_->update();
        return;
    }
    QImage picture;
    int width = 0, height = 0;
    if (parsed) {
        // Said when a layout is missing.
        AddLetterheadHeaders(d);
        page = DocumentPageLayout(d);
        const TWPHeader& first = page.HeaderOf(1);
        const double dpi = view_->logicalDpiX() > 0 ? view_->logicalDpiX() : 96;
        for (const TWPPicture& p : first.Pictures) {
            if (p.Width <= 0 || p.Height <= 0) continue;
            if (p.Format == "emf")
                picture = EmfImage(p.Bytes, int(std::lround(p.Width * dpi / 1440)), int(std::lround(p.Height * dpi / 1440)));
            else
                picture.loadFromData(reinterpret_cast<const uchar*>(p.Bytes.data()), int(p.Bytes.size()),
                                     p.Format == "png" ? "PNG" : "JPEG");
            if (!picture.isNull()) {
                width = p.Width;
                height = p.Height;
                break;
            }
        }
    }
    view_->SetLetterhead(true, picture, width, height, page, zoomed_ ? zoomFactor_ : 1.0);
    // The margins moved: the rulers show them.
    if (hRuler_) hRuler_->update();
    if (vRuler_) vRuler_->update();
}

QRect TZQ7RTFEDF::LetterheadRect() const { return view_->LetterheadRect(); }

const QImage& TZQ7RTFEDF::LetterheadPicture() const { return view_->Picture(); }

bool TZQ7RTFEDF::Save(std::string* Error) {
    const std::string text = DocumentText();
    if (sourceTable_) {
        try {
            SaveRtfToBlob(*sourceTable_, sourceField_, text);
        } catch (const std::exception& e) {
            if (Error) *Error = std::string("No se ha podido guardar el documento en la ficha: ") + e.what();
            return false;
        }
        edit_->document()->setModified(false);
        saved_ = true;
        return true;
    }
    // The date the file had before (a new file takes the program date).
    struct stat before{};
    const bool existed = KeepFileDate && ::stat(native_.c_str(), &before) == 0;
    const std::string aside = native_ + ".~nw";
    FILE* f = std::fopen(aside.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fflush(f) == 0 && ok;
        ok = fsync(fileno(f)) == 0 && ok;
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok && KeepFileDate) {
        if (existed) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
            ok = ::utimensat(AT_FDCWD, aside.c_str(), times, 0) == 0;
        } else {
            ok = FileSetDate(aside, DateTimeToFileDate(ZQ7GLOB->ProgramDate)) == 0;
        }
    }
    if (ok) ok = std::rename(aside.c_str(), native_.c_str()) == 0;
    if (!ok) {
        std::remove(aside.c_str());
        if (Error) *Error = "No se ha podido guardar el documento " + fileName_ + ": el archivo anterior se conserva.";
        return false;
    }
    edit_->document()->setModified(false);
    saved_ = true;
    return true;
}

void TZQ7RTFEDF::closeEvent(QCloseEvent* e) {
    if (!edit_->document()->isModified()) {
        HandOnLastFolder();
        e->accept();
        return;
    }
    QMessageBox box(QMessageBox::Question, Q(" Documento"),
                    Q("\xBFGuardar los cambios en " + BaseName(fileName_) + "?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    box.button(QMessageBox::Yes)->setText(Q("&S\xED"));
    box.button(QMessageBox::No)->setText(Q("&No"));
    box.button(QMessageBox::Cancel)->setText(Q("&Cancelar"));
    const auto answer = box.exec();
    if (answer == QMessageBox::Cancel) {
        e->ignore();
        return;
    }
    if (answer == QMessageBox::Yes) {
        std::string error;
        if (!Save(&error)) {
            QMessageBox::critical(this, Q(" Documento"), Q(error));
            e->ignore();
            return;
        }
    }
    HandOnLastFolder();
    e->accept();
}

void TZQ7RTFEDF::reject() {
    // Escape asks as closing does.
    if (closing_) return;
    closing_ = true;
    const bool closed = close();
    closing_ = false;
    if (closed) QDialog::reject();
}

void TZQ7RTFEDF::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_F1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        AskHelp(HelpContext());
        return;
    }
    if (e->key() == Qt::Key_S && (e->modifiers() & Qt::ControlModifier)) {
        std::string error;
        if (!Save(&error)) QMessageBox::critical(this, Q(" Documento"), Q(error));
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace {
TWPPageLayout PrologPage(const std::string& prolog) {
    TRtfDocument d;
    d.Parse(prolog + "}");
    return DocumentPageLayout(d);
}
}  // namespace

void TZQ7RTFEDF::PageSetup() {
    const TWPPageLayout old = PrologPage(state_.Prolog);
    const bool numbers = HasFooter(state_.Prolog);
    TZQ7RTFPGF dlg(this);
    dlg.SetValues(PageSetupValuesOf(old, numbers, std::max<int>(1, ZQ7GLOB->PrinterConfiguration.Copies)));
    const int r = dlg.exec();
    if (r != QDialog::Accepted && r != 4) return;
    const TPageSetupValues v = dlg.Values();
    std::string prolog = WithPageWords(state_.Prolog, PageOfSetupValues(v, old));
    if (v.PageNumbers != numbers) prolog = v.PageNumbers ? WithPageNumberFooter(prolog) : WithoutFooter(prolog);
    if (prolog != state_.Prolog) {
        state_.Prolog = prolog;
        edit_->document()->setModified(true);
    }
    // The letterhead stands at the margins: drawn again for the new page.
    const TWPPageLayout now = PrologPage(state_.Prolog);
    if (v.PageNumbers != numbers || now.Left != old.Left || now.Top != old.Top || now.Right != old.Right ||
        now.PaperWidth != old.PaperWidth || now.PaperHeight != old.PaperHeight)
        ShowLetterhead();
}

void TZQ7RTFEDF::ToggleLetterhead() {
    // The document keeps the letterhead's mark; the pictures are drawn on output.
    state_.Prolog = HasHeader(state_.Prolog) ? WithoutHeaders(state_.Prolog) : WithLetterheadMark(state_.Prolog);
    edit_->document()->setModified(true);
    ShowLetterhead();
}

void TZQ7RTFEDF::Hyperlink() {
    TZQ7RTFHYF dlg(this);
    dlg.Editor = edit_;
    dlg.State = &state_;
    if (dlg.Execute()) edit_->document()->setModified(true);
}

bool TZQ7RTFEDF::ImportFile(const std::string& FileName) {
    const std::string name = BaseName(FileName);
    // "A_CARTA.RTF" and "A!CARTA.RTF" are user A's own, in a normal session.
    if (name.size() >= 2 && (name[1] == '_' || name[1] == '!')) {
        const bool own = std::toupper(static_cast<unsigned char>(name[0])) ==
                             std::toupper(static_cast<unsigned char>(ZQ7GLOB->UserLetter)) &&
                         !IsSupervisorSession(*ZQ7GLOB);
        if (!own) {
            ShowMessageBox(Format(CaptionTextOr(1342, "El documento %s es privado de otro usuario."), {name}),
                           dkInformation, dbOK, 0, windowTitle().toStdString());
            return false;
        }
    }
    const std::string native = !FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName);
    lastFolder_ = ExtractFilePath(native);
    std::ifstream f(native, std::ios::binary);
    std::string text = f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : std::string();
    TRtfDocument doc;
    bool ok = static_cast<bool>(f);
    if (ok && text.rfind("{\\rtf", 0) != 0 && UpperCase(ExtractFileExt(name)) == ".TXT") {
        // A text file: one paragraph a line.
        std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n";
        size_t from = 0;
        while (from <= text.size()) {
            size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(from, end - from);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (end < text.size() || !line.empty()) rtf += "{\\pard " + RtfEscape(line) + "\\par}\r\n";
            from = end + 1;
        }
        text = rtf + "}";
    }
    const std::string ext = UpperCase(ExtractFileExt(name));
    if (ok && text.rfind("{\\rtf", 0) != 0 && (ext == ".HTM" || ext == ".HTML")) text = HtmlToRtf(text);
    ok = ok && doc.Parse(text);
    if (ok) {
        // As every load: the merge fields get their placeholders of their declared width.
        TZQ7WPRichText loaded;
        try {
            ok = loaded.Document.Parse(text);
            if (ok) loaded.NormalizeMergeFields();
        } catch (const std::exception&) {
            ok = false;
        }
        // VASTILON's imported documents show a blank in every field.
        if (ok && ZQ7GLOB->ProgramName == "VASTILON")
            for (TRtfMergeField& field : RtfMergeFields(loaded.Document.Root())) field.SetPlaceholder(" ");
        ok = ok && doc.Parse(loaded.Document.Text());
    }
    if (!ok) {
        ShowMessageBox(Format(CaptionTextOr(1443, "No se ha podido importar el documento %s."), {FileName}), dkWarning,
                       dbOK, 0, CaptionTextOr(1300, " Correspondencia"));
        return false;
    }
    LastImportFilter = ext == ".HTM" || ext == ".HTML" ? 1 : ext == ".TXT" ? 2 : 0;
    loading_ = true;
    RtfToTextDocument(doc, *edit_->document(), state_);
    loading_ = false;
    ShowLoadedDocument();
    edit_->document()->setModified(true);
    ShowLetterhead();
    edit_->moveCursor(QTextCursor::Start);
    return true;
}

void TZQ7RTFEDF::InsertTable() {
    if (edit_->isReadOnly()) return;
    int rows = 2, columns = 2;
    if (!AskTableSize(this, rows, columns)) return;
    const TWPPageLayout page = PrologPage(state_.Prolog);
    const int width = std::max(1440, page.PaperWidth - page.Left - page.Right);
    QTextCursor c = edit_->textCursor();
    c.clearSelection();
    // The table's own text is not typing beside it.
    loading_ = true;
    InsertRtfTable(c, state_, NewRtfTable(rows, columns, width));
    loading_ = false;
    edit_->setTextCursor(c);
    edit_->document()->setModified(true);
    TZQ7WPParagraphBorderDlg borders;
    borders.EditBox = edit_;
    borders.State = &state_;
    borders.Execute();
    edit_->setFocus();
}

int TZQ7RTFEDF::Preview() {
    // The document goes through the merge: its question fields are asked,
    // its letterhead drawn, and the preview shows what prints.
    const std::string text = DocumentText();
    TRtfDocument rtf;
    if (!rtf.Parse(text)) return 0;
    try {
        CopyRtfPageToPrinterConfig(DocumentPageLayout(rtf), ZQ7GLOB->PrinterConfiguration);
    } catch (const std::exception&) {
        // A page the configuration cannot hold keeps the configuration's paper.
    }
    std::string folder = TempFolder();
    if (folder.empty() || folder[0] != '/') folder = MapPath(folder);
    if (folder.back() != '/') folder += '/';
    // The opener's document name names the copy; it is a name, never a path.
    std::string name = BaseName(Trim(DocumentName));
    if (name == "." || name == "..") name.clear();
    if (!name.empty()) name = ChangeFileExt(name, ".RTF");
    else name = fileName_.empty() ? std::string("DOCUMENTO.RTF") : BaseName(fileName_);
    const std::string temp = folder + name;
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        f << text;
        if (!f.flush()) {
            QMessageBox::critical(this, Q(" Documento"), Q("No se ha podido preparar la vista previa en " + temp));
            return 0;
        }
    }
    tRTFMerge merge;
    merge.Modo = 2;
    merge.NombreDocumento = temp;
    merge.Datos = MergeData;
    merge.OnRegistro = OnMergeStart;
    merge.OnPlantillaRegistro = OnMergeCompose;
    // A letter template of the user's documents ("T" names) prints as a letter.
    if (sourceTable_ && sourceTable_->Active()) {
        const std::string alias = UpperCase(ExtractFileName(sourceTable_->TableName()));
        if (alias.size() >= 5 && alias.substr(2, 3) == "LRU") {
            try {
                if (TField* nombre = sourceTable_->FindField("NOMBRE"))
                    merge.PlantillaCarta = UpperCase(nombre->AsString()).rfind('T', 0) == 0;
            } catch (const std::exception&) {
            }
        }
    }
    try {
        RunRtfMerge(2, temp, 0, 0, &merge, nullptr, nullptr);
    } catch (const std::exception& e) {
        std::remove(temp.c_str());
        QMessageBox::critical(this, Q(" Documento"), Q(e.what()));
        return 0;
    }
    std::remove(temp.c_str());
    // Printed or sent from the preview: the document is saved and the window
    // closes; after an export the user goes on writing.
    if (merge.Modo == 0 || merge.Modo == 3 || merge.Modo == 6) {
        std::string error;
        if (Save(&error)) accept();
        else QMessageBox::critical(this, Q(" Documento"), Q(error));
    }
    return merge.Modo;
}

void SetEditorWindowState(QWidget& Editor) {
    bool maximized = PreviewWindowState == 1;
    if (PreviewWindowState == 0)
        maximized = Application && Application->MainForm && Application->MainForm->WindowState == wsMaximized;
    Editor.setWindowState(maximized ? (Editor.windowState() | Qt::WindowMaximized)
                                    : (Editor.windowState() & ~Qt::WindowMaximized));
}

void RunDocumentEditor(const std::string& FileName) {
    TZQ7RTFEDF w(FileName);
    SetEditorWindowState(w);
    w.Variables = CorrespondenceFieldVariables();
    w.ShowLetterhead();
    w.exec();
}

bool RunRecordDocumentEditor(TZQ7Taula& Table, const std::string& Field) {
    TZQ7RTFEDF w(Table, Field);
    SetEditorWindowState(w);
    w.Variables = CorrespondenceFieldVariables();
    w.ShowLetterhead();
    w.exec();
    return w.Saved();
}
