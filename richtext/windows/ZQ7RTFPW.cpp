/*
 * Shows a laid-out document page by page in a modal window, with zoom, search, thumbnails, links,
 * printing and export, alone or for a merge. Printing and PDF export take body_, a copy of the
 * document, while doc_, the paged layout, is what is painted, searched and hit-tested. Page, zoom
 * and search commands change current_, zoom_ or hit_ and redraw through Render. UseMerge, called
 * before the window runs, ties it to a tRTFMerge that print, export, send and define then work on.
 * RunMergePreview finally writes the page shown back into that merge.
 */
#include "richtext/windows/ZQ7RTFPW.h"

#include <QTimer>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/windows/HelpFontRightsF.h"
#include "core/zq7Idiom.h"
#include "correspondence/DocumentLibrary.h"
#include "correspondence/RecipientTables.h"
#include "listing/CINFORME.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/Forms.h"
#include "printing/ZQ7PRNDL.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7RTFHY.h"
#include "xbase/ZQ7TAULA.h"

// The chart mode's buttons and keys (ZQ7RTFPWChart.cpp).
void ChartPrint(TPreviewChartMode& Chart);
void ChartExport(TPreviewChartMode& Chart);
bool ChartKey(TPreviewChartMode& Chart, QKeyEvent* e);

// True from the end of the constructor until the destructor, so by the time either Run function
// below returns it is false again.
bool PreviewShowing = false;
// 0 until a preview has run, then 1 for a maximized window and 2 for any other state; the
// destructor leaves the last value behind.
int PreviewWindowState = 0;

namespace {
// The literals here hold single-byte accents such as "\xE1", which Qt would misread as UTF-8; a
// text with accents has to pass through here before it reaches a widget.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
using M = TPreviewZoomMode;
}  // namespace

// Climbs 66, 75, whole page, 100, page width, 200, 250, 400. The automatic modes are rungs of the
// ladder: 75 gives whole page, and the next step gives 100 whatever Percent was carried along. A
// value between rungs goes to the next one above, so 70 becomes 75; 400 stays 400.
TPreviewZoom ZoomIn(TPreviewZoom z) {
    if (z.Mode == M::WholePage) return {M::Percent, 100};
    if (z.Mode == M::PageWidth) return {M::Percent, 200};
    const int p = z.Percent;
    if (p < 66) return {M::Percent, 66};
    if (p < 75) return {M::Percent, 75};
    if (p < 100) return {M::WholePage, p};
    if (p == 100) return {M::PageWidth, p};
    if (p < 200) return {M::Percent, 200};
    if (p < 250) return {M::Percent, 250};
    return {M::Percent, 400};
}

// Not the exact reverse of ZoomIn: 200 goes straight down to 100 without stopping at page width,
// while 100 still passes through whole page on its way to 75. From 400 the steps are 250, 200,
// 100, whole page, 75, 66, and 66 stays 66.
TPreviewZoom ZoomOut(TPreviewZoom z) {
    if (z.Mode == M::PageWidth) return {M::Percent, 100};
    if (z.Mode == M::WholePage) return {M::Percent, 75};
    const int p = z.Percent;
    if (p > 250) return {M::Percent, 250};
    if (p > 200) return {M::Percent, 200};
    if (p > 100) return {M::Percent, 100};
    if (p == 100) return {M::WholePage, p};
    if (p > 75) return {M::Percent, 75};
    return {M::Percent, 66};
}

// Whole page and page width have a rung on both sides, so just the two ends of the percentages,
// 400 and 66, stop a button.
bool CanZoomIn(TPreviewZoom z) { return z.Mode != M::Percent || z.Percent < 400; }
bool CanZoomOut(TPreviewZoom z) { return z.Mode != M::Percent || z.Percent > 66; }

// The lower bound is applied last and so wins in a small window. At 1240 wide the limit is 619, so
// a wanted 700 becomes 619; at 200 wide the limit is 99, yet the result is 131.
int ClampThumbsWidth(int Wanted, int WindowWidth) {
    const int upper = WindowWidth / 2 - 1;
    return std::max(131, std::min(Wanted, upper));
}

// Captions need more than 333 pixels of room: 334 gives a panel of 333 with captions, 333 gives
// the same width without them. Negative room becomes 0, which FormResize takes as the sign to hide
// the panel.
TPrinterPanelShape PrinterPanelShape(int Room) {
    if (Room > 333) return {333, true};
    return {std::max(0, Room), false};
}

// Widgets are made first, then connected, and the first page is shown at the very end, because
// ShowPage and UpdateButtons touch the page box, the search box, the zoom buttons and the
// thumbnail list. hit_ starts as a null cursor, which Search reads as "no hit yet".
TZQ7RTFPWF::TZQ7RTFPWF(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
                       QWidget* parent)
    : QDialog(parent), body_(Body.clone()), doc_(LayOutDocument(Body, Page)), page_(Page),
      hit_(std::make_unique<QTextCursor>()), caption_(Caption) {
    setObjectName("ZQ7RTFPWF");
    setWindowTitle(Q(" Vista Preliminar " + Trim(Caption)));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
    resize(1240, 800);
    // At least one page even for an empty layout; ShowPage clamps between 0 and pages_ - 1, and
    // that range has to be valid.
    pages_ = std::max(1, doc_->pageCount());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The button bar is laid out by FormResize, in the order the window keeps.
    bar_ = new QWidget(this);
    bar_->setObjectName("BarraEines");
    bar_->setFixedHeight(44);
    v->addWidget(bar_);
    // No button made here takes the focus, so the arrow and zoom keys keep going to the page after
    // a click. With autoDefault off, Enter in the page box does not press one of them either. The
    // number picks the hint from the program's texts, with the Spanish text as the fallback.
    auto button = [this](const char* text, const char* name, int hint, const char* hintText) {
        auto* b = new QPushButton(Q(text), bar_);
        b->setObjectName(name);
        b->setToolTip(Q(CaptionTextOr(hint, hintText)));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    define_ = button("&Definir", "DefinirLlistat", 338, "Modificar el documento");
    config_ = button("Config.", "Config", 40550, "Configurar la impresora");
    thumbsButton_ = button("Miniaturas", "BotoThumbs", 128, "Miniaturas de las p\xE1ginas");
    thumbsButton_->setCheckable(true);
    zoomOut_ = button("-", "FerPetit", 40551, "Reducir");
    zoomIn_ = button("+", "FerGran", 40552, "Ampliar");
    whole_ = button("P\xE1gina", "Plana", 40553, "P\xE1gina entera");
    width_ = button("Ancho", "Amplada", 40554, "Ancho de la p\xE1gina");
    real_ = button("100%", "Real", 40555, "Tama\xF1o real");
    first_ = button("|<", "Primer", 40556, "Primera p\xE1gina");
    prior_ = button("<", "AntPlana", 40557, "P\xE1gina anterior");
    pageLabel_ = new QLabel(Q(CaptionTextOr(361, "P\xE1gina")), bar_);
    pageLabel_->setObjectName("LabelPag");
    pageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    pageBox_ = new QLineEdit(bar_);
    pageBox_->setObjectName("Edit1");
    next_ = button(">", "SegPlana", 40558, "P\xE1gina siguiente");
    last_ = button(">|", "Ultim", 40559, "\xDAltima p\xE1gina");
    f1_ = button("F1", "ZQ7BotoF1", 157, "Ayuda");
    f2_ = button("F2", "ZQ7BotoF2", 143, "Enviar por e-mail o fax");
    f3_ = button("F3", "ZQ7BotoF3", 141, "Buscar un texto");
    f4_ = button("F4", "ZQ7BotoF4", 140, "Exportar a un archivo");
    copy_ = button("Copiar", "Copiar", 4101, "Copiar");
    copy_->hide();
    print_ = button("Imprimir", "Imprimir", 138, "Imprimir");
    cancel_ = button("SAL", "Cancelar", 166, "Salir");
    // Merge mode and chart mode enable what they offer; alone the preview
    // has no merge to send or define again.
    f2_->setEnabled(false);
    // The slots of these two buttons use merge_ without testing it, so both stay disabled until
    // UseMerge has set it.
    define_->setEnabled(false);
    // The user's printer: name, paper, orientation and quality.
    printerPanel_ = new QFrame(bar_);
    printerPanel_->setObjectName("MarcImpressores");
    printerPanel_->setFrameShape(QFrame::StyledPanel);
    QFont pf("KorvanaPR9");
    pf.setPointSize(9);
    // Without the program's own font the captions must still fit before +62.
    if (!QFontInfo(pf).exactMatch()) pf.setPixelSize(10);
    auto label = [this, &pf](const char* name, const std::string& text) {
        auto* l = new QLabel(Q(text), printerPanel_);
        l->setObjectName(name);
        l->setFont(pf);
        return l;
    };
    lImp_ = label("LImp", "Impresora");
    lPaper_ = label("LPaper", "Papel");
    printerName_ = label("LblNomImpressora", "");
    paper_ = label("LblPaper", "");
    orientation_ = label("LblOrientacio", "");
    quality_ = label("LblQualitat", "");
    // The search panel stands where the page buttons are while it is open.
    searchPanel_ = new QWidget(bar_);
    searchPanel_->setObjectName("PanelBuscar");
    searchBack_ = new QPushButton(Q("\xAB"), searchPanel_);
    searchBack_->setObjectName("BotoBuscaAnt");
    searchBack_->setToolTip(Q(CaptionTextOr(355, "Buscar hacia atr\xE1s")));
    searchBack_->setFocusPolicy(Qt::NoFocus);
    searchLabel_ = new QLabel(Q(CaptionTextOr(357, "Buscar:")), searchPanel_);
    searchLabel_->setObjectName("LabelBusca");
    searchBox_ = new QLineEdit(searchPanel_);
    searchBox_->setObjectName("EditBusca");
    searchOn_ = new QPushButton(Q("\xBB"), searchPanel_);
    searchOn_->setObjectName("BotoBuscaSeg");
    searchOn_->setToolTip(Q(CaptionTextOr(356, "Buscar hacia adelante")));
    searchOn_->setFocusPolicy(Qt::NoFocus);
    searchPanel_->hide();

    // The page thumbnails beside the page, behind their splitter.
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("ThumbsSplitter");
    splitter_->setChildrenCollapsible(false);
    thumbsPanel_ = new QWidget(splitter_);
    thumbsPanel_->setObjectName("ThumbsPanel");
    auto* tv = new QVBoxLayout(thumbsPanel_);
    tv->setContentsMargins(2, 2, 2, 2);
    thumbsTitle_ = new QLabel(thumbsPanel_);
    thumbsTitle_->setObjectName("ThumbsTitol");
    thumbsTitle_->setText(Q(CaptionTextOr(353, "P\xE1ginas:")) + QString(" %1").arg(pages_));
    tv->addWidget(thumbsTitle_);
    thumbs_ = new QListWidget(thumbsPanel_);
    thumbs_->setObjectName("ThumbsWPPreview");
    thumbs_->setViewMode(QListView::ListMode);
    thumbs_->setFlow(QListView::TopToBottom);
    thumbs_->setSpacing(8);
    thumbs_->setCursor(Qt::PointingHandCursor);
    thumbs_->setFocusPolicy(Qt::NoFocus);
    tv->addWidget(thumbs_, 1);
    thumbsPanel_->hide();
    thumbsPanel_->setMinimumWidth(131);

    scroll_ = new QScrollArea(splitter_);
    scroll_->setObjectName("WPPreview");
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel(scroll_);
    view_->setObjectName("PreviewPage");
    scroll_->setWidget(view_);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    splitter_->addWidget(thumbsPanel_);
    splitter_->addWidget(scroll_);
    // Index 1 is the page: it takes the extra width when the window grows, and the thumbnails keep
    // theirs.
    splitter_->setStretchFactor(1, 1);
    v->addWidget(splitter_, 1);

    // The search panel hides this button, but Ctrl+PageUp still clicks it, since a hidden button
    // that is enabled can be clicked from code. With the search open it then looks for the text
    // again from the document's start.
    connect(first_, &QPushButton::clicked, this, [this] {
        if (pages_ < 2) return scroll_->verticalScrollBar()->setValue(0);
        if (SearchOpen()) Search(true, true);
        else ShowPage(0);
    });
    connect(prior_, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { Step(1); });
    connect(last_, &QPushButton::clicked, this, [this] {
        if (pages_ < 2) return scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
        ShowPage(pages_ - 1);
    });
    connect(zoomIn_, &QPushButton::clicked, this, [this] { SetZoom(ZoomIn(zoom_)); });
    connect(zoomOut_, &QPushButton::clicked, this, [this] { SetZoom(ZoomOut(zoom_)); });
    // The percentage travels along unused in the automatic modes, as Scale reads it just for
    // M::Percent.
    connect(whole_, &QPushButton::clicked, this, [this] { SetZoom({M::WholePage, zoom_.Percent}); });
    connect(width_, &QPushButton::clicked, this, [this] { SetZoom({M::PageWidth, zoom_.Percent}); });
    connect(real_, &QPushButton::clicked, this, [this] { SetZoom({M::Percent, 100}); });
    connect(thumbsButton_, &QPushButton::clicked, this, [this] { ToggleThumbs(); });
    connect(config_, &QPushButton::clicked, this, [this] { ConfigClick(); });
    connect(define_, &QPushButton::clicked, this, [this] { DefineAgain(); });
    connect(f1_, &QPushButton::clicked, this, [] { ApplicationHelpContext(0); });
    connect(f2_, &QPushButton::clicked, this, [this] { SendMerge(); });
    connect(f3_, &QPushButton::clicked, this, [this] { ToggleSearch(); });
    // Shift is read at the moment of the click, so it works the same for the mouse and for the F4
    // key, which clicks this button. It counts in merge mode, where it asks for the exported file
    // to be opened.
    connect(f4_, &QPushButton::clicked, this, [this] {
        const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
        if (merge_) ExportMerge(shift);
        else Export();
    });
    connect(print_, &QPushButton::clicked, this, [this] {
        if (merge_) PrintMerge();
        else Print();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        PreviewShowing = true;
        PreviewWindowState = isMaximized() ? 1 : 2;
        reject();
    });
    // These two go on from the last hit; Enter in the search box passes Restart and begins again
    // at the document's start.
    connect(searchOn_, &QPushButton::clicked, this, [this] { Search(true, false); });
    connect(searchBack_, &QPushButton::clicked, this, [this] { Search(false, false); });
    connect(searchBox_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] {
        Search(true, true);
        // The page box is hidden while the search is open: the page takes the keys.
        if (pageBox_->isVisible()) pageBox_->setFocus();
        else scroll_->setFocus();
    });
    // The box counts from 1 and ShowPage from 0: "7" shows index 6. A text that is no number
    // counts as 1, "0" is raised to index 0, and a number past the end is cut by ShowPage to the
    // last page.
    connect(pageBox_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int n = pageBox_->text().trimmed().toInt(&ok);
        ShowPage(std::max(0, (ok ? n : 1) - 1));
    });
    connect(thumbs_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { ShowPage(thumbs_->row(item)); });
    connect(splitter_, &QSplitter::splitterMoved, this, [this] {
        // Too narrow or too wide a panel goes back inside its bounds.
        const int wanted = thumbsPanel_->width();
        const int kept = ClampThumbsWidth(wanted, width());
        if (kept != wanted) splitter_->setSizes({kept, std::max(1, splitter_->width() - kept)});
        FormResize();
        // Moving the splitter changes the viewport's width, which the automatic zooms measure; a
        // fixed percentage keeps its picture.
        if (zoom_.Mode != M::Percent) Render();
    });
    pageBox_->installEventFilter(this);
    scroll_->installEventFilter(this);
    view_->installEventFilter(this);
    // Without tracking, moves arrive just while a button is held down, and the hand cursor over
    // links would not appear on hovering.
    view_->setMouseTracking(true);
    scroll_->setFocus();
    ShowPrinterConfig();
    ShowPage(0);
    FormResize();
    PreviewShowing = true;
}

// isMaximized is read here because the caller can no longer ask the window itself once it is gone.
TZQ7RTFPWF::~TZQ7RTFPWF() {
    PreviewShowing = false;
    PreviewWindowState = isMaximized() ? 1 : 2;
}

// Gives pixels per point. Paper sizes are in twentieths of a point: a width of 12000 is 600
// points, and in a viewport 924 pixels wide page width gives (924 - 24) / 600 = 1.5. At 100
// percent it is 96 / 72, about 1.33. The floor of 0.05 keeps a viewport narrower than the 24 pixel
// border from giving a zero or negative scale.
double TZQ7RTFPWF::Scale() const {
    const double pw = page_.PaperWidth / 20.0, ph = page_.PaperHeight / 20.0;
    const QSize vp = scroll_->viewport()->size();
    switch (zoom_.Mode) {
        case M::PageWidth: return std::max(0.05, (vp.width() - 24) / pw);
        case M::WholePage: return std::max(0.05, std::min((vp.width() - 24) / pw, (vp.height() - 24) / ph));
        default: return zoom_.Percent / 100.0 * 96.0 / 72.0;
    }
}

// Draws the current page anew from the members, so a caller changes current_, zoom_ or hit_ first
// and then calls this. The painter is scaled by Scale, which lets the page be painted in points;
// PageAreaAt divides by the same factor to find its way back.
void TZQ7RTFPWF::Render() {
    const double s = Scale();
    const QSize size(int(page_.PaperWidth / 20.0 * s), int(page_.PaperHeight / 20.0 * s));
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(s, s);
    PaintDocumentPage(p, *doc_, page_, current_, hit_->hasSelection() ? hit_.get() : nullptr, fieldMarks_);
    // The painter has to let go of the image before the image is turned into a pixmap; it would
    // otherwise still be open on it.
    p.end();
    view_->setPixmap(QPixmap::fromImage(img));
    // The scroll area does not resize its widget by itself here, so the label is given the
    // picture's size; the scroll ranges follow from it.
    view_->resize(size);
    // Whole page fits by definition. A scroll bar appearing there would shrink the viewport that
    // the scale was computed from.
    const bool bars = zoom_.Mode != M::WholePage;
    scroll_->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

// The page changes through here, and the index is clamped, so callers can pass current_ + Delta
// unchecked: with 5 pages, stepping on from index 4 asks for 5 and stays at 4. The page box is
// rewritten too, which puts right whatever was typed in it.
void TZQ7RTFPWF::ShowPage(int Index) {
    current_ = std::clamp(Index, 0, pages_ - 1);
    pageBox_->setText(QString::number(current_ + 1));
    Render();
    UpdateButtons();
    FollowThumbs();
}

// With a single page the four page buttons stay enabled, because they scroll that page instead of
// turning it. The state also governs the keys, as clicking a disabled button from code does
// nothing.
void TZQ7RTFPWF::UpdateButtons() {
    first_->setEnabled(current_ > 0 || pages_ < 2);
    prior_->setEnabled(current_ > 0 || pages_ < 2);
    next_->setEnabled(current_ < pages_ - 1 || pages_ < 2);
    last_->setEnabled(current_ < pages_ - 1 || pages_ < 2);
    zoomIn_->setEnabled(CanZoomIn(zoom_));
    zoomOut_->setEnabled(CanZoomOut(zoom_));
    const bool text = !searchBox_->text().isEmpty();
    searchOn_->setEnabled(text);
    searchBack_->setEnabled(text);
    pageBox_->setToolTip(QString("%1 / %2").arg(current_ + 1).arg(pages_));
}

void TZQ7RTFPWF::SetZoom(TPreviewZoom Z) {
    zoom_ = Z;
    Render();
    UpdateButtons();
}

// Delta is +1 or -1 and means one of three things: a screenful of scrolling when there is one
// page, the next or previous hit when the search is open with a text, and otherwise a page turn.
// An open search with an empty box still turns pages.
void TZQ7RTFPWF::Step(int Delta) {
    if (pages_ < 2) {
        // One page: the page buttons scroll it.
        auto* sb = scroll_->verticalScrollBar();
        sb->setValue(sb->value() + Delta * sb->pageStep());
        return;
    }
    if (SearchOpen() && !searchBox_->text().isEmpty()) {
        Search(Delta > 0, false);
        return;
    }
    ShowPage(current_ + Delta);
}

// Asks for the hidden flag and not for visibility: a child of a window not yet on screen is not
// visible even when it was never hidden.
bool TZQ7RTFPWF::SearchOpen() const { return !searchPanel_->isHidden(); }

// Swaps the search panel with the page buttons, which share one place in the bar. Closing the
// panel leaves hit_ as it is, so the hit stays marked on the page and a later search without
// Restart goes on from it.
void TZQ7RTFPWF::ToggleSearch() {
    const bool open = !SearchOpen();
    searchPanel_->setVisible(open);
    for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(prior_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(last_), static_cast<QWidget*>(pageBox_), static_cast<QWidget*>(pageLabel_)})
        w->setVisible(!open);
    // The thumbnails button goes with the page buttons (in merge mode it is there).
    if (thumbsAllowed_) thumbsButton_->setVisible(!open);
    f3_->setToolTip(Q(open ? CaptionTextOr(142, "Cerrar la b\xFAsqueda") : CaptionTextOr(141, "Buscar un texto")));
    searchPanel_->raise();
    if (open) searchBox_->setFocus();
    else scroll_->setFocus();
    UpdateButtons();
}

// The caller gets a cursor of its own; moving it does not move the hit.
QTextCursor TZQ7RTFPWF::Hit() const { return *hit_; }

// Finds the next hit, selects it in hit_ and brings its page up; true when there was one. Without
// Restart it goes on from the last hit, otherwise from the document's start, or from its end when
// going backward. After a failure hit_ is null, so the following search begins at that end again,
// which makes it wrap around.
bool TZQ7RTFPWF::Search(bool Forward, bool Restart) {
    if (searching_) return false;
    searching_ = true;
    const QString text = searchBox_->text();
    QTextCursor from(doc_.get());
    if (!Restart && !hit_->isNull()) {
        from = *hit_;
        // Backward from the start of the last hit, forward from its end.
        if (!Forward) from.setPosition(hit_->selectionStart());
    } else if (!Forward) {
        from.movePosition(QTextCursor::End);
    }
    QTextCursor found;
    // An empty text skips the search and leaves found null, so it is reported like a text that
    // does not occur.
    if (!text.isEmpty())
        found = doc_->find(text, from, Forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward);
    searching_ = false;
    if (found.isNull()) {
        *hit_ = QTextCursor();
        // Drawn before the message comes up, so the old hit is no longer marked behind it.
        Render();
        ShowMessageBox("No se ha encontrado el texto buscado.", dkInformation, dbOK, 0, " Buscar");
        return false;
    }
    *hit_ = found;
    // A hit that runs over a page break counts for the page where it starts. ShowPage draws by
    // itself, so a plain redraw is needed just when the page stays.
    const int page = DocumentPageOf(*doc_, page_, found.selectionStart());
    if (page != current_) ShowPage(page);
    else Render();
    scroll_->setFocus();
    return true;
}

// Pages are counted from 1 in the print call, hence current_ + 1. A failure ends in a message
// here, since an exception must not travel out through Qt's signal handling.
void TZQ7RTFPWF::Print() {
    if (chart_) return ChartPrint(*chart_);
    try {
        PrintRtfWithDialog(*body_, page_, current_ + 1, pages_, true);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, " Imprimir");
    }
}

void TZQ7RTFPWF::Export() {
    if (chart_) return ChartExport(*chart_);
    const QString file = QFileDialog::getSaveFileName(this, Q(" Exportar"), QString(), Q("Documento PDF (*.pdf)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    QString name = file;
    // "letter" becomes "letter.pdf"; "letter.PDF" is kept, as the case of the ending does not
    // matter.
    if (!name.endsWith(".pdf", Qt::CaseInsensitive)) name += ".pdf";
    std::string error;
    if (!WriteDocumentPdf(*body_, page_, name.toStdString(), &error))
        ShowMessageBox(error, dkWarning, dbOK, 0, " Exportar");
}

// The area of the page under a point of the page shown: 1 header (the top
// margin), 2 footer (the bottom margin), 0 the body; Position gets the place
// in the text under it (-1: none).
int TZQ7RTFPWF::PageAreaAt(const QPoint& Pixel, int* Position) const {
    if (Position) *Position = -1;
    // Render draws the page from the label's top left corner at this scale, so dividing a pixel by
    // it gives points on the paper.
    const double s = Scale();
    const QPointF pt(Pixel.x() / s, Pixel.y() / s);
    if (pt.y() < page_.Top / 20.0) return 1;
    if (pt.y() > (page_.PaperHeight - page_.Bottom) / 20.0) return 2;
    const double bodyHeight = (page_.PaperHeight - page_.Top - page_.Bottom) / 20.0;
    // The layout is one long text whose pages follow each other without margins. With a body 700
    // points high, a point 50 below the top margin of the second page (current_ 1) lies at 50 +
    // 700 = 750 in the layout.
    const QPointF at(pt.x() - page_.Left / 20.0, pt.y() - page_.Top / 20.0 + current_ * bodyHeight);
    // Left of the text the place stays -1, and the exact hit test also gives -1 where no character
    // lies under the point.
    if (Position && at.x() >= 0) *Position = doc_->documentLayout()->hitTest(at, Qt::ExactHit);
    return 0;
}

// The link target under a point of the page shown, empty where there is none.
std::string TZQ7RTFPWF::LinkAt(const QPoint& Pixel) const {
    int position = -1;
    // The order of the tests matters: PageAreaAt fills position, which is tested right after it.
    if (chart_ || PageAreaAt(Pixel, &position) != 0 || position < 0) return {};
    // The character hit: the one after the place, or the one before it at a line's end.
    for (const int from : {position, position - 1}) {
        if (from < 0) continue;
        QTextCursor c(doc_.get());
        // Selecting one character forward makes charFormat, which reads the character before the
        // cursor, describe the one at from: with from 12 the cursor ends at 13 and character 12 is
        // read. At the document's end the move fails and the place is passed over.
        c.setPosition(from);
        if (!c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor)) continue;
        const QTextCharFormat f = c.charFormat();
        if (f.isAnchor() && !f.anchorHref().isEmpty()) return Utf8ToAnsi(f.anchorHref().toStdString());
    }
    return {};
}

// True means the event is used up and the widget does not see it. The mouse on the page serves the
// links, and the keys taken from the scroll area and the page box are handed to keyPressEvent.
bool TZQ7RTFPWF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Header and footer are not opened for editing here.
            const int area = PageAreaAt(static_cast<QMouseEvent*>(event)->pos());
            // A double click in the body is not held back and goes on to the label.
            if (area == 1 || area == 2) return true;
        } else if (event->type() == QEvent::MouseMove) {
            view_->setCursor(LinkAt(static_cast<QMouseEvent*>(event)->pos()).empty() ? Qt::ArrowCursor
                                                                                     : Qt::PointingHandCursor);
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A click on a link opens it; in a chart's page text is no link.
            const std::string target = LinkAt(static_cast<QMouseEvent*>(event)->pos());
            if (!target.empty()) {
                OpenDocumentLink(target, this);
                return true;
            }
        }
    }
    if (watched == scroll_ && event->type() == QEvent::KeyPress) {
        // The page view's own scrolling keys are the window's.
        auto* k = static_cast<QKeyEvent*>(event);
        // Keys missing from this list, F3 for one, are left alone by the scroll area and rise
        // through its parents to keyPressEvent anyway.
        switch (k->key()) {
            case Qt::Key_PageDown:
            case Qt::Key_PageUp:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Space:
            case Qt::Key_Plus:
            case Qt::Key_Minus:
                keyPressEvent(k);
                return true;
            default: break;
        }
    }
    if (watched == pageBox_ && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        // Space, "+" and "-" belong to the zoom, not to the page number.
        if (k->key() == Qt::Key_Space || k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus) {
            // The const comes from the declaration of k just above, not from the event, so casting
            // it away is allowed.
            keyPressEvent(const_cast<QKeyEvent*>(k));
            return true;
        }
        // Backspace at its start (or over all of it) goes back to the search text.
        if (k->key() == Qt::Key_Backspace && SearchOpen() &&
            (pageBox_->cursorPosition() == 0 || pageBox_->selectedText() == pageBox_->text())) {
            searchBox_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Most commands click their button instead of calling its method, so a key does what the button
// would do, and nothing when it is disabled. A chart gets the key first and may use it up.
void TZQ7RTFPWF::keyPressEvent(QKeyEvent* e) {
    if (chart_ && ChartKey(*chart_, e)) return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
        case Qt::Key_PageDown: ctrl ? last_->click() : Step(1); return;
        case Qt::Key_PageUp: ctrl ? first_->click() : Step(-1); return;
        case Qt::Key_F1: f1_->click(); return;
        // Visibility is tested besides the enabled state because a hidden button can still be
        // clicked from code.
        case Qt::Key_F2: if (f2_->isEnabled() && f2_->isVisible()) f2_->click(); return;
        case Qt::Key_F3: if (f3_->isEnabled()) f3_->click(); return;
        case Qt::Key_F4: if (f4_->isEnabled()) f4_->click(); return;
        case Qt::Key_F5: if (thumbsButton_->isVisible()) thumbsButton_->click(); return;
        case Qt::Key_Insert: if (copy_->isVisible()) copy_->click(); return;
        case Qt::Key_Left:
        case Qt::Key_Right: Scroll(Qt::Horizontal, e->key() == Qt::Key_Right ? 72 : -72, ctrl); return;
        case Qt::Key_End:
            // In the search and page boxes End belongs to the text cursor, so it does not print
            // while one of them has the focus.
            if (!searchBox_->hasFocus() && !pageBox_->hasFocus() && print_->isEnabled()) print_->click();
            return;
        case Qt::Key_Space: whole_->click(); return;
        case Qt::Key_Plus: if (zoomIn_->isEnabled()) zoomIn_->click(); return;
        case Qt::Key_Minus: if (zoomOut_->isEnabled()) zoomOut_->click(); return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The open search comes first. After it the zoom decides: whole page has nothing to
            // scroll, so the arrows turn pages there, and in the other zooms they move the page by
            // 18 scroll steps, or by a screenful with Ctrl.
            if (SearchOpen()) {
                Search(e->key() == Qt::Key_Down, false);
                return;
            }
            if (zoom_.Mode != M::WholePage) {
                Scroll(Qt::Vertical, e->key() == Qt::Key_Down ? 18 : -18, ctrl);
            } else {
                Step(e->key() == Qt::Key_Down ? 1 : -1);
            }
            return;
        // Takes the same way out as the button, so the window state is noted before the dialog is
        // rejected.
        case Qt::Key_Escape: cancel_->click(); return;
        default: QDialog::keyPressEvent(e);
    }
}

bool TZQ7RTFPWF::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        // The merge's wait window, put aside while the preview came up, is back;
        // the page is drawn again.
        ShowProgressWindow();
        Render();
    }
    return QDialog::event(e);
}

void TZQ7RTFPWF::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
    if (ThumbsShown()) {
        // The bound follows the window: a panel of 619 allowed at 1240 wide goes back to 499 when
        // the window shrinks to 1000.
        const int kept = ClampThumbsWidth(thumbsPanel_->width(), width());
        if (kept != thumbsPanel_->width()) splitter_->setSizes({kept, std::max(1, splitter_->width() - kept)});
    }
    if (zoom_.Mode != M::Percent) Render();
    // The layout sizes the page's viewport after this event: the automatic
    // zooms are drawn again once it has its new size.
    QTimer::singleShot(0, this, [this] {
        // The zoom is tested again because it may have changed before the timer fires. With the
        // window as its context, the timer is dropped if the window is destroyed first.
        if (zoom_.Mode != M::Percent) Render();
    });
}

// Blocks until the window closes and returns the dialog's result. Without UseMerge the send and
// define buttons stay disabled, and print and export work on the document itself.
int RunDocumentPreview(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
                       QWidget* parent) {
    TZQ7RTFPWF w(Body, Page, Caption, parent);
    return w.exec();
}

// The sign of Units gives the direction. Its size counts in single steps, so 18 with a step of 20
// pixels moves 360; with ByPage the size is ignored and a screenful is moved. The scroll bar stops
// at its own ends.
void TZQ7RTFPWF::Scroll(Qt::Orientation Which, int Units, bool ByPage) {
    QScrollBar* sb = Which == Qt::Vertical ? scroll_->verticalScrollBar() : scroll_->horizontalScrollBar();
    const int step = ByPage ? sb->pageStep() : std::abs(Units) * sb->singleStep();
    sb->setValue(sb->value() + (Units < 0 ? -step : step));
}

// ---- thumbnails -------------------------------------------------------------

bool TZQ7RTFPWF::ThumbsShown() const { return !thumbsPanel_->isHidden(); }

// The pictures are made on first opening, before the panel shows. A click has already flipped the
// checkable button, and setChecked brings it into line with the panel whichever way this was
// called.
void TZQ7RTFPWF::ToggleThumbs() {
    const bool show = !ThumbsShown();
    if (show) FillThumbs();
    thumbsPanel_->setVisible(show);
    thumbsButton_->setChecked(show);
    if (show) {
        // Opens at 160, or less in a small window: at 300 wide the limit is 149.
        const int w = ClampThumbsWidth(160, width());
        splitter_->setSizes({w, std::max(1, splitter_->width() - w)});
        FollowThumbs();
    }
    FormResize();
    // The splitter gives the page its new width after this returns, so the drawing waits for the
    // next turn of the event loop.
    if (zoom_.Mode != M::Percent) QTimer::singleShot(0, this, [this] { Render(); });
    scroll_->setFocus();
}

void TZQ7RTFPWF::FillThumbs() {
    if (thumbsFilled_) return;
    // The pictures are not drawn again later, so field marks and colours have to be set before the
    // first opening, as UseMerge does by running ahead of the window.
    thumbsFilled_ = true;
    // Small pictures of every page, drawn once.
    const double pw = page_.PaperWidth / 20.0, ph = page_.PaperHeight / 20.0;
    // Scales the page to a width of about 100 pixels: 600 by 840 points give 100 by 140. The
    // minimum of 1 guards the division against a page without width.
    const double s = 100.0 / std::max(1.0, pw);
    const QSize size(int(pw * s), int(ph * s));
    thumbs_->setIconSize(size);
    for (int i = 0; i < pages_; ++i) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.scale(s, s);
            PaintDocumentPage(p, *doc_, page_, i, nullptr, fieldMarks_);
            // Back to pixels for the frame: under the page's scale the line would be thinned and
            // its place miscounted. The size less 1 keeps the right and bottom edges inside the
            // picture.
            p.resetTransform();
            p.setPen(Qt::gray);
            p.drawRect(0, 0, size.width() - 1, size.height() - 1);
        }
        // Made with the list as parent, the item is appended to it and owned by it, so the row
        // number equals the page index, which the click handler and FollowThumbs count on.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(img)), QString::number(i + 1), thumbs_);
        item->setTextAlignment(Qt::AlignHCenter);
    }
}

void TZQ7RTFPWF::FollowThumbs() {
    // Does nothing until the thumbnails have been made; ToggleThumbs calls it again after filling
    // them.
    if (!thumbsFilled_ || current_ >= thumbs_->count()) return;
    // The current row is moved without the list sending signals about it.
    const QSignalBlocker quiet(thumbs_);
    thumbs_->setCurrentRow(current_);
    thumbs_->scrollToItem(thumbs_->item(current_));
}

// ---- layout -----------------------------------------------------------------

void TZQ7RTFPWF::FormResize() {
    // Places the whole bar by hand. Button widths come from their captions, so this has to run
    // again after a caption changes or buttons are shown, as well as when the window is resized.
    const int top = 6, h = 32;
    auto widthOf = [](QPushButton* b) {
        return std::max(28, b->fontMetrics().horizontalAdvance(b->text()) + 14);
    };
    const bool chart = !thumbsAllowed_;
    // From the right.
    int x = bar_->width() - 4;
    // x is the left edge of what has been placed so far, and each call moves it left by one
    // button. The order of the calls is therefore the order on screen read from right to left.
    auto right = [&](QPushButton* b) {
        const int w = widthOf(b);
        x -= w;
        b->setGeometry(x, top, w, h);
    };
    right(cancel_);
    right(print_);
    if (chart) right(copy_);
    x -= 16;
    right(f4_);
    right(f3_);
    right(f2_);
    right(f1_);
    const int f1Left = x;
    x -= 16;
    const int pagesRight = x;
    right(last_);
    right(next_);
    // The page box with its label above, 8 pixels from the buttons either side.
    x -= 8 + 48;
    pageLabel_->setGeometry(x - 8, 0, 64, 16);
    pageBox_->setGeometry(x, 17, 48, 22);
    x -= 8;
    right(prior_);
    right(first_);
    const int pagesLeft = x;
    // A chart has no page buttons in use, so its zoom buttons move up to F1 and take that room.
    x = (chart ? f1Left : pagesLeft) - 16;
    right(real_);
    right(width_);
    right(whole_);
    right(zoomIn_);
    right(zoomOut_);
    if (!chart) right(thumbsButton_);
    const int zoomLeft = x;
    // From the left: define, config and the printer panel up to the zoom buttons.
    int l = 4;
    for (QPushButton* b : {define_, config_}) {
        const int w = widthOf(b);
        b->setGeometry(l, top, w, h);
        l += w;
    }
    l += 17;
    // Never so narrow that the buttons would overlap.
    const int needed = bar_->width() - zoomLeft + l + 8;
    // Setting a minimum can itself resize the window and come back here; the comparison ends that
    // after one round.
    if (minimumWidth() != needed) setMinimumWidth(needed);
    // In the same example the room is 500 - 8 - 150 = 342, enough for the full panel of 333 with
    // captions.
    const TPrinterPanelShape shape = PrinterPanelShape(zoomLeft - 8 - l);
    printerPanel_->setGeometry(l, 5, shape.Width, 34);
    printerPanel_->setVisible(shape.Width > 0);
    lImp_->setVisible(shape.Captions);
    lPaper_->setVisible(shape.Captions);
    if (shape.Captions) {
        lImp_->setGeometry(6, 1, 56, 15);
        lPaper_->setGeometry(6, 16, 56, 15);
        // Three columns: captions from 6, name and paper from 62 up to 4 short of 251, orientation
        // and quality from 251 to the panel's edge.
        printerName_->setGeometry(62, 1, 251 - 62 - 4, 15);
        paper_->setGeometry(62, 16, 251 - 62 - 4, 15);
        orientation_->setGeometry(251, 1, shape.Width - 251 - 2, 15);
        quality_->setGeometry(251, 16, shape.Width - 251 - 2, 15);
    } else {
        // Values only: the orientation and quality at the right while there is room.
        const bool both = shape.Width >= 180;
        // A panel of 200 splits at 116: the names get 106 pixels and the right column fills 116 to
        // 198. Under 180 the right column is dropped and the names run nearly to the edge, 88
        // pixels in a panel of 100.
        const int split = both ? shape.Width - 84 : shape.Width - 2;
        printerName_->setGeometry(6, 1, std::max(0, split - 10), 15);
        paper_->setGeometry(6, 16, std::max(0, split - 10), 15);
        orientation_->setVisible(both);
        quality_->setVisible(both);
        orientation_->setGeometry(split, 1, 82, 15);
        quality_->setGeometry(split, 16, 82, 15);
    }
    if (shape.Captions) {
        // The narrow layout may have hidden these two, and they have to come back when the panel
        // grows again.
        orientation_->show();
        quality_->show();
    }
    // The search panel takes the place of the page buttons it hides.
    const int sw = pagesRight - pagesLeft;
    // Spans from the first page button to the last. The box lies between the two 26 pixel arrows,
    // with a gap of 4 on either side.
    searchPanel_->setGeometry(pagesLeft, 0, sw, 44);
    searchLabel_->setGeometry(30, 1, sw - 60, 15);
    searchBack_->setGeometry(0, 14, 26, 26);
    searchBox_->setGeometry(30, 16, sw - 60, 22);
    searchOn_->setGeometry(sw - 26, 14, 26, 26);
    searchPanel_->raise();
}

// ---- the user's printer -----------------------------------------------------

void TZQ7RTFPWF::ShowPrinterConfig() {
    TZQ1InfoPrinter info;
    try {
        info = GetPrinterConfigInfo(ZQ7GLOB->PrinterConfiguration);
    } catch (const std::exception& e) {
        // The reason takes the place of the printer's name, so a missing or broken printer does
        // not keep the preview from opening.
        info.PrinterName = e.what();
    }
    printerName_->setText(Q(info.PrinterName));
    paper_->setText(Q(info.Paper));
    orientation_->setText(Q(info.Orientation));
    quality_->setText(Q(info.Quality));
    printerName_->setToolTip(Q(info.PrinterName));
}

void TZQ7RTFPWF::ConfigClick() {
    if (!RtfPrintDialog) {
        ShowMessageBox("The printer dialog is not installed", dkWarning, dbOK, 0, " Imprimir");
        return;
    }
    // The dialog serves here to set up the printer, not to print: the request names a single page
    // and page choice is off. On cancel the number of copies stays as it was and the panel is not
    // read again.
    TRtfPrintRequest q;
    q.FromPage = q.ToPage = q.PageCount = 1;
    q.AllowPages = false;
    q.Collate = true;
    q.Copies = std::max(1, Printer().Copies);
    if (!RtfPrintDialog(q)) return;
    Printer().Copies = std::max(1, q.Copies);
    ShowPrinterConfig();
}

// ---- merge mode -------------------------------------------------------------

namespace {

// Letter has to be given in upper case, as just the name's first character is converted. A closed
// table, a missing field, an empty name or a field that cannot be read all count as no match.
bool StartsWithLetter(TZQ7Taula* Library, char Letter) {
    if (!Library || !Library->Active()) return false;
    TField* f = Library->FindField("NOMBRE");
    if (!f) return false;
    try {
        const std::string name = f->AsString();
        return !name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == Letter;
    } catch (const std::exception&) {
        return false;
    }
}

bool UserDocumentLibrary(TZQ7Taula* Library) {
    if (!Library) return false;
    // The mark stands in the third to fifth characters, whatever the first two are: "ABLRU7"
    // matches. The length is tested first because substr throws when it starts past the end.
    const std::string alias = UpperCase(ExtractFileName(Library->TableName()));
    return alias.size() >= 5 && alias.substr(2, 3) == "LRU";
}

// The merge's template is a letter template of the user's documents.
bool LetterTemplate(const tRTFMerge& M) {
    return M.PlantillaCarta || (UserDocumentLibrary(M.Biblioteca) && StartsWithLetter(M.Biblioteca, 'T'));
}

// LUMERA's own documents, previewed record by record without questions.
bool LumeraDocument(const tRTFMerge& M) {
    return ZQ7GLOB->ProgramName == "LUMERA" && UserDocumentLibrary(M.Biblioteca) && StartsWithLetter(M.Biblioteca, 'D') &&
           M.Modo == 2 && M.OnRegistro && !M.PreguntarCampos;
}

// False also without a library; export and sending then run the merge itself and not a second one.
bool HasInformeField(const tRTFMerge& M) { return M.Biblioteca && M.Biblioteca->FindField("INFORME"); }

bool OtherDocumentField(const tRTFMerge& M) {
    // An empty field name stands for "INFORME", so it does not count as another field.
    const std::string field = M.CampoDocumento.empty() ? std::string("INFORME") : UpperCase(M.CampoDocumento);
    return ZQ7GLOB->ProgramName == "VASTILON" && field != "INFORME";
}

// Gives the first five characters in upper case, or fewer for a shorter name. Data of another
// class, or none, gives an empty text, since the cast yields null for both.
std::string TablePrefix(TDataSet* Data) {
    if (auto* t = dynamic_cast<TZQ7Taula*>(Data)) return UpperCase(ExtractFileName(t->TableName())).substr(0, 5);
    return {};
}

// A table of its own on the merge's data (same file, same filter), or the
// company's settings table without data.
std::unique_ptr<TZQ7Taula> FreshTable(const tRTFMerge& M) {
    // The caller owns the result and must keep it for as long as a merge uses it. Null comes back
    // when the data is not a TZQ7Taula and no company number is set, so callers have to allow for
    // it.
    auto fresh = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* t = fresh.get();
    if (auto* data = dynamic_cast<TZQ7Taula*>(M.Datos)) {
        t->SetSubdir(data->Subdir());
        t->SetTableName(data->TableName());
        OpenTableByNumber(t, 1001);
        // The filter goes on after the table is open, text first and then the switch, so that it
        // is not turned on with an old or empty text.
        t->SetFilterText(data->Filter());
        t->SetFiltered(data->Filtered());
        return fresh;
    }
    if (!Trim(ZQ7GLOB->CompanyNumber).empty()) {
        OpenTableByNumber(t, 17);
        return fresh;
    }
    return nullptr;
}

}  // namespace

void TZQ7RTFPWF::UseMerge(tRTFMerge& Merge) {
    // Just the address is kept, so the merge has to outlive the window. RunMergePreview calls this
    // after the constructor, whose first drawing and button states are corrected below.
    merge_ = &Merge;
    tRTFMerge& m = Merge;
    // A temporary document ("Kv...") goes by the merge's title.
    const std::string file = Trim(ExtractFileName(caption_));
    // Matches names that begin with "KV" in any case: "Kv12.rtf" is shown under Asunto, or under
    // its own name when Asunto is blank.
    const bool temporary = UpperCase(file).rfind("KV", 0) == 0;
    const std::string title = temporary && !Trim(m.Asunto).empty() ? Trim(m.Asunto) : file;
    setWindowTitle(Q(" " + CaptionTextOr(337, "Vista Preliminar") + " " + title));
    copy_->hide();
    config_->setEnabled(false);
    thumbsButton_->show();
    const bool lumera = LumeraDocument(m);
    if (lumera) {
        // LUMERA's documents show the fields' contents on a pale yellow and
        // their start and end marks white on a pale blue.
        fieldMarks_ = true;
        QTextCharFormat contents;
        contents.setBackground(QColor(255, 255, 225));
        for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Merging touches the background alone; font, size and links of the field's text
                // stay as they were.
                if (!f.charFormat().property(RtfFieldProperty).toBool()) continue;
                QTextCursor c(doc_.get());
                c.setPosition(f.position());
                c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
                c.mergeCharFormat(contents);
            }
        // The constructor has already drawn the first page without the colours and marks.
        Render();
    }
    f2_->setEnabled(OperationAccess(10232) != 0 && !lumera && !m.PlantillaCarta);
    f4_->setEnabled(!lumera);
    f4_->setToolTip(Q(CaptionTextOr(140, "Exportar a un archivo")));
    // Needs a supervisor, a merge that allows editing, and a document whose name is not text 3094.
    // Where that text does not exist the fallback "\x01" is compared instead, which an empty or
    // ordinary name does not equal.
    define_->setEnabled(IsSupervisorSession(*ZQ7GLOB) && m.PermitirEditar &&
                        Trim(m.NombreDocumento) != CaptionTextOr(3094, "\x01"));
    define_->setToolTip(Q(CaptionTextOr(338, "Modificar el documento")));
    if (LetterTemplate(m)) {
        print_->setText(Q(CaptionTextOr(248, "Imprimir carta")));
        if (m.Datos && RecipientFileHasAddress(TablePrefix(m.Datos))) f2_->setText(Q(CaptionTextOr(249, "F2 E-Mail")));
    }
    // The captions set above may be wider than before, and widths are worked out from them.
    FormResize();
}

void TZQ7RTFPWF::PrintMerge() {
    TZQ7DevMode mode;
    std::string device;
    // Asked before anything in the merge is changed, so without a printer its mode and pages stay
    // as they were.
    if (!GetPrinterDevMode(Printer(), mode, device)) {
        ShowMessageBox("No hay ninguna impresora disponible.", dkWarning, dbOK, 0, " Imprimir");
        return;
    }
    tRTFMerge& m = *merge_;
    // Raised just around Execute and lowered after the catch, so a merge that fails does not leave
    // the question switched on for later printing.
    AskPrintDialog = true;
    m.Modo = 0;
    m.PaginaActual = current_ + 1;
    m.NumPaginas = pages_;
    try {
        m.Execute();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, " Imprimir");
    }
    AskPrintDialog = false;
}

// A new merge of the same document over a fresh table, from the page shown.
void TZQ7RTFPWF::PrepareFollowingMerge(tRTFMerge& Other, const tRTFMerge& M, int Mode, TZQ7Taula* Fresh) const {
    // Fills a second merge with what it needs from the first, leaving the first untouched. Library
    // and table are borrowed by pointer, so both must stay alive until Other has run; pages count
    // from 1.
    Other.Modo = Mode;
    Other.NombreDocumento = M.NombreDocumento;
    Other.Valor = M.Valor;
    Other.Biblioteca = M.Biblioteca;
    Other.CampoDocumento = M.CampoDocumento;
    Other.Datos = Fresh;
    Other.PaginaActual = current_ + 1;
    Other.NumPaginas = pages_;
}

void TZQ7RTFPWF::ExportMerge(bool OpenWhenDone) {
    tRTFMerge& m = *merge_;
    if (OpenWhenDone) ListingOpenExportWhenDone = true;
    try {
        // Without an INFORME field, or with another document field, the merge in hand is run again
        // with its own mode changed. Otherwise a second merge runs over its own table, and the one
        // behind the preview keeps its mode.
        if (OtherDocumentField(m) || !HasInformeField(m)) {
            m.Modo = 4;
            m.PaginaActual = current_ + 1;
            m.NumPaginas = pages_;
            m.Execute();
            return;
        }
        std::unique_ptr<TZQ7Taula> fresh = FreshTable(m);
        // Declared after fresh and so destroyed before it: the table it points to still exists at
        // that moment.
        tRTFMerge other;
        PrepareFollowingMerge(other, m, 4, fresh.get());
        other.ValoresFijos = m.ValoresFijos;
        RunRtfMerge(4, m.NombreDocumento, m.Valor, 0, &other, fresh.get(), m.Biblioteca);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, " Exportar");
    }
}

void TZQ7RTFPWF::SendMerge() {
    tRTFMerge& m = *merge_;
    // A document of several pages asks which pages go.
    MergePageIntervalRequest = true;
    // Becomes true just after a run that was not cancelled; an exception leaves it false, and the
    // preview then stays open.
    bool sent = false;
    try {
        // One filled field among number, names, e-mail, fax and address is enough to say who the
        // document goes to.
        const bool addressed = !(m.Numero.empty() && m.Empresa.empty() && m.Persona.empty() && m.EMail.empty() &&
                                 m.Fax.empty() && m.Domicilio.empty() && m.Localidad.empty() && m.Pais.empty());
        // First way: the merge itself is sent, for a document outside the INFORME field or for a
        // single known recipient. A series skips the recipient test and goes on to the choices
        // below.
        if (!HasInformeField(m) || OtherDocumentField(m) || (!m.EnvioSerie && addressed)) {
            m.Modo = 6;
            m.PaginaActual = current_ + 1;
            m.NumPaginas = pages_;
            m.Execute();
            sent = !m.Cancelado;
        } else if (LetterTemplate(m)) {
            // Second way, for letters: the fresh table is opened to learn whether its kind of file
            // holds addresses. If so the merge becomes a series in mode 0, otherwise it goes out
            // as one document in mode 6.
            std::unique_ptr<TZQ7Taula> fresh = FreshTable(m);
            const bool address = fresh && RecipientFileHasAddress(TablePrefix(fresh.get()));
            m.Correspondencia = address;
            m.EnvioSerie = address;
            m.Modo = address ? 0 : 6;
            m.Execute();
            sent = !m.Cancelado;
        } else {
            // Third way: a second merge over its own table does the sending. It must both report
            // success and not be marked as cancelled.
            std::unique_ptr<TZQ7Taula> fresh = FreshTable(m);
            tRTFMerge other;
            PrepareFollowingMerge(other, m, 6, fresh.get());
            other.Correspondencia = true;
            sent = RunRtfMerge(6, m.NombreDocumento, m.Valor, 0, &other, fresh.get(), m.Biblioteca) && !other.Cancelado;
        }
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, " Enviar");
    }
    MergePageIntervalRequest = false;
    // A sent document closes the preview by the same path as the exit button.
    if (sent) cancel_->click();
}

void TZQ7RTFPWF::DefineAgain() {
    tRTFMerge& m = *merge_;
    const std::string file = Trim(m.NombreDocumento);
    const std::string name = ExtractFileName(file);
    // Cuts the extension with its dot: "Letter.rtf" has 10 characters, less 4 leaves "Letter".
    const std::string base = name.substr(0, name.size() - ExtractFileExt(name).size());
    if (WorkCopyInUse(base, ExtractFilePath(file))) {
        ShowMessageBox(CaptionTextOr(1440, "No se puede acceder al documento") + " " + name, dkWarning, dbOK, 0,
                       CaptionTextOr(337, "Vista Preliminar"));
        return;
    }
    // Mode and result go together: done closes the window with PreviewDefineAgain, which
    // RunMergePreview hands to its caller. When the working copy is in use, neither is set and the
    // preview stays open.
    m.Modo = 5;
    done(PreviewDefineAgain);
}

bool MergePreviewMaximized() {
    // The question viewer, else the document editor, that is open; else the main window.
    for (const char* name : {"ZQ7RTFPRF", "ZQ7RTFEDF"})
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return w->isMaximized();
    // Reached when neither window is on screen. An open one decides by itself, even if it is not
    // maximized while the main window is, and the viewer is looked for before the editor.
    return Application && Application->MainForm && Application->MainForm->WindowState == wsMaximized;
}

// UseMerge has to come before exec, as it sets title, buttons and field colours. The state is
// noted before the window runs, so it already holds while the preview is open.
int RunMergePreview(tRTFMerge& Merge, const QTextDocument& Body, const TWPPageLayout& Page) {
    TZQ7RTFPWF w(Body, Page, Merge.NombreDocumento);
    w.UseMerge(Merge);
    if (MergePreviewMaximized()) w.setWindowState(w.windowState() | Qt::WindowMaximized);
    PreviewWindowState = w.isMaximized() ? 1 : 2;
    const int result = w.exec();
    // Read while the window still exists and counted from 1. This happens however the preview was
    // closed, so the merge knows the page last shown even after a cancel.
    Merge.PaginaActual = w.CurrentPage() + 1;
    Merge.NumPaginas = w.PageCount();
    return result;
}
