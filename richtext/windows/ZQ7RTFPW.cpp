#include "richtext/windows/ZQ7RTFPW.h"

#include <QTimer>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

// The chart mode's buttons and keys (ZQ7RTFPWChart.cpp).
void ChartPrint(TPreviewChartMode& Chart);
void ChartExport(TPreviewChartMode& Chart);
bool ChartKey(TPreviewChartMode& Chart, QKeyEvent* e);

bool PreviewShowing = false;
int PreviewWindowState = 0;

namespace {
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
using M = TPreviewZoomMode;
}  // namespace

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

bool CanZoomIn(TPreviewZoom z) { return z.Mode != M::Percent || z.Percent < 400; }
bool CanZoomOut(TPreviewZoom z) { return z.Mode != M::Percent || z.Percent > 66; }

TZQ7RTFPWF::TZQ7RTFPWF(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
                       QWidget* parent)
    : QDialog(parent), body_(Body.clone()), doc_(LayOutDocument(Body, Page)), page_(Page),
      hit_(std::make_unique<QTextCursor>()) {
    setObjectName("ZQ7RTFPWF");
    setWindowTitle(Q(" Vista Preliminar " + Trim(Caption)));
    resize(900, 760);
    pages_ = std::max(1, doc_->pageCount());
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [this, bar](const char* text, const char* name, const char* hint) {
        auto* b = new QPushButton(Q(text), this);
        b->setObjectName(name);
        b->setToolTip(Q(hint));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        bar->addWidget(b);
        return b;
    };
    zoomOut_ = button("-", "FerPetit", "Reducir");
    zoomIn_ = button("+", "FerGran", "Ampliar");
    whole_ = button("P\xE1gina", "Plana", "P\xE1gina entera");
    width_ = button("Ancho", "Amplada", "Ancho de la p\xE1gina");
    real_ = button("100%", "Real", "Tama\xF1o real");
    bar->addSpacing(16);
    first_ = button("|<", "Primer", "Primera p\xE1gina");
    prior_ = button("<", "AntPlana", "P\xE1gina anterior");
    pageLabel_ = new QLabel(Q("P\xE1gina"), this);
    pageLabel_->setObjectName("LabelPag");
    bar->addWidget(pageLabel_);
    pageBox_ = new QLineEdit(this);
    pageBox_->setObjectName("Edit1");
    pageBox_->setFixedWidth(48);
    bar->addWidget(pageBox_);
    next_ = button(">", "SegPlana", "P\xE1gina siguiente");
    last_ = button(">|", "Ultim", "\xDAltima p\xE1gina");
    // The search panel stands where the page buttons are while it is open.
    searchPanel_ = new QWidget(this);
    searchPanel_->setObjectName("PanelBuscar");
    auto* sp = new QHBoxLayout(searchPanel_);
    sp->setContentsMargins(0, 0, 0, 0);
    searchBack_ = new QPushButton(Q("\xAB"), searchPanel_);
    searchBack_->setObjectName("BotoBuscaAnt");
    searchBack_->setToolTip(Q("Buscar hacia atr\xE1s"));
    searchBack_->setFocusPolicy(Qt::NoFocus);
    auto* sl = new QLabel(Q("Buscar:"), searchPanel_);
    sl->setObjectName("LabelBusca");
    searchBox_ = new QLineEdit(searchPanel_);
    searchBox_->setObjectName("EditBusca");
    searchOn_ = new QPushButton(Q("\xBB"), searchPanel_);
    searchOn_->setObjectName("BotoBuscaSeg");
    searchOn_->setToolTip(Q("Buscar hacia adelante"));
    searchOn_->setFocusPolicy(Qt::NoFocus);
    sp->addWidget(searchBack_);
    sp->addWidget(sl);
    sp->addWidget(searchBox_);
    sp->addWidget(searchOn_);
    searchPanel_->hide();
    bar->addWidget(searchPanel_);
    bar->addStretch();
    f3_ = button("F3 Buscar", "ZQ7BotoF3", "Buscar un texto");
    f4_ = button("F4 Exportar", "ZQ7BotoF4", "Exportar a un archivo PDF");
    bar->addSpacing(16);
    print_ = button("Imprimir", "Imprimir", "Imprimir");
    cancel_ = button("SAL", "Cancelar", "Salir");
    v->addLayout(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("WPPreview");
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new QLabel(scroll_);
    view_->setObjectName("PreviewPage");
    scroll_->setWidget(view_);
    scroll_->setFocusPolicy(Qt::StrongFocus);
    v->addWidget(scroll_, 1);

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
    connect(whole_, &QPushButton::clicked, this, [this] { SetZoom({M::WholePage, zoom_.Percent}); });
    connect(width_, &QPushButton::clicked, this, [this] { SetZoom({M::PageWidth, zoom_.Percent}); });
    connect(real_, &QPushButton::clicked, this, [this] { SetZoom({M::Percent, 100}); });
    connect(f3_, &QPushButton::clicked, this, [this] { ToggleSearch(); });
    connect(f4_, &QPushButton::clicked, this, [this] { Export(); });
    connect(print_, &QPushButton::clicked, this, [this] { Print(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(searchOn_, &QPushButton::clicked, this, [this] { Search(true, false); });
    connect(searchBack_, &QPushButton::clicked, this, [this] { Search(false, false); });
    connect(searchBox_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(searchBox_, &QLineEdit::returnPressed, this, [this] {
        Search(true, true);
        pageBox_->setFocus();
    });
    connect(pageBox_, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int n = pageBox_->text().trimmed().toInt(&ok);
        ShowPage(std::max(0, (ok ? n : 1) - 1));
    });
    pageBox_->installEventFilter(this);
    scroll_->installEventFilter(this);
    scroll_->setFocus();
    ShowPage(0);
    PreviewShowing = true;
}

TZQ7RTFPWF::~TZQ7RTFPWF() {
    PreviewShowing = false;
    PreviewWindowState = isMaximized() ? 1 : 2;
}

double TZQ7RTFPWF::Scale() const {
    const double pw = page_.PaperWidth / 20.0, ph = page_.PaperHeight / 20.0;
    const QSize vp = scroll_->viewport()->size();
    switch (zoom_.Mode) {
        case M::PageWidth: return std::max(0.05, (vp.width() - 24) / pw);
        case M::WholePage: return std::max(0.05, std::min((vp.width() - 24) / pw, (vp.height() - 24) / ph));
        default: return zoom_.Percent / 100.0 * 96.0 / 72.0;
    }
}

void TZQ7RTFPWF::Render() {
    const double s = Scale();
    const QSize size(int(page_.PaperWidth / 20.0 * s), int(page_.PaperHeight / 20.0 * s));
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(s, s);
    PaintDocumentPage(p, *doc_, page_, current_, hit_->hasSelection() ? hit_.get() : nullptr);
    p.end();
    view_->setPixmap(QPixmap::fromImage(img));
    view_->resize(size);
    const bool bars = zoom_.Mode != M::WholePage;
    scroll_->setHorizontalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(bars ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TZQ7RTFPWF::ShowPage(int Index) {
    current_ = std::clamp(Index, 0, pages_ - 1);
    pageBox_->setText(QString::number(current_ + 1));
    Render();
    UpdateButtons();
}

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
    pageLabel_->setText(Q("P\xE1gina") + QString(" (%1)").arg(pages_));
}

void TZQ7RTFPWF::SetZoom(TPreviewZoom Z) {
    zoom_ = Z;
    Render();
    UpdateButtons();
}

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

bool TZQ7RTFPWF::SearchOpen() const { return !searchPanel_->isHidden(); }

void TZQ7RTFPWF::ToggleSearch() {
    const bool open = !SearchOpen();
    searchPanel_->setVisible(open);
    for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(prior_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(last_), static_cast<QWidget*>(pageBox_), static_cast<QWidget*>(pageLabel_)})
        w->setVisible(!open);
    f3_->setText(Q(open ? "F3 Cerrar" : "F3 Buscar"));
    if (open) searchBox_->setFocus();
    else scroll_->setFocus();
    UpdateButtons();
}

QTextCursor TZQ7RTFPWF::Hit() const { return *hit_; }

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
    if (!text.isEmpty())
        found = doc_->find(text, from, Forward ? QTextDocument::FindFlags() : QTextDocument::FindBackward);
    searching_ = false;
    if (found.isNull()) {
        *hit_ = QTextCursor();
        Render();
        ShowMessageBox("No se ha encontrado el texto buscado.", dkInformation, dbOK, 0, " Buscar");
        return false;
    }
    *hit_ = found;
    const int page = DocumentPageOf(*doc_, page_, found.selectionStart());
    if (page != current_) ShowPage(page);
    else Render();
    scroll_->setFocus();
    return true;
}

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
    if (!name.endsWith(".pdf", Qt::CaseInsensitive)) name += ".pdf";
    std::string error;
    if (!WriteDocumentPdf(*body_, page_, name.toStdString(), &error))
        ShowMessageBox(error, dkWarning, dbOK, 0, " Exportar");
}

bool TZQ7RTFPWF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::KeyPress) {
        // The page view's own scrolling keys are the window's.
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
            case Qt::Key_PageDown:
            case Qt::Key_PageUp:
            case Qt::Key_Up:
            case Qt::Key_Down:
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
            keyPressEvent(const_cast<QKeyEvent*>(k));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TZQ7RTFPWF::keyPressEvent(QKeyEvent* e) {
    if (chart_ && ChartKey(*chart_, e)) return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
        case Qt::Key_PageDown: ctrl ? last_->click() : Step(1); return;
        case Qt::Key_PageUp: ctrl ? first_->click() : Step(-1); return;
        case Qt::Key_F3: f3_->click(); return;
        case Qt::Key_F4: f4_->click(); return;
        case Qt::Key_End:
            if (!searchBox_->hasFocus() && !pageBox_->hasFocus()) print_->click();
            return;
        case Qt::Key_Space: whole_->click(); return;
        case Qt::Key_Plus: if (zoomIn_->isEnabled()) zoomIn_->click(); return;
        case Qt::Key_Minus: if (zoomOut_->isEnabled()) zoomOut_->click(); return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (SearchOpen()) {
                Search(e->key() == Qt::Key_Down, false);
                return;
            }
            if (zoom_.Mode != M::WholePage) {
                auto* sb = scroll_->verticalScrollBar();
                const int step = ctrl ? sb->pageStep() : 18 * sb->singleStep();
                sb->setValue(sb->value() + (e->key() == Qt::Key_Down ? step : -step));
            } else {
                Step(e->key() == Qt::Key_Down ? 1 : -1);
            }
            return;
        case Qt::Key_Escape: cancel_->click(); return;
        default: QDialog::keyPressEvent(e);
    }
}

void TZQ7RTFPWF::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (zoom_.Mode != M::Percent) Render();
    // The layout sizes the page's viewport after this event: the automatic
    // zooms are drawn again once it has its new size.
    QTimer::singleShot(0, this, [this] {
        if (zoom_.Mode != M::Percent) Render();
    });
}

int RunDocumentPreview(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
                       QWidget* parent) {
    TZQ7RTFPWF w(Body, Page, Caption, parent);
    return w.exec();
}
