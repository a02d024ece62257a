/*
 * Shows the pages of a listing in a window where the user can page, zoom, search, answer prompts,
 * print, export or send. BeginPreview makes a run over the listing; ShowPage takes a page from it
 * into page_, rebuilds the prompt boxes, and applyZoom sizes the page widget, which paints page_.
 * While thumbnails are on, a worker produces pages ahead; it must be stopped before the run is
 * searched, driven to its end or destroyed. busy_ keeps page changes and output jobs from entering
 * each other, so it has to be cleared before ShowPage is called. Output jobs end the run and begin
 * a new one afterwards. The dialog's result code tells the caller of RunListingInPreview how the
 * user left.
 */
#include "listing/windows/PREVIEW.h"

#include "listing/ListingJobs.h"
#include "listing/PrintEntry.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "expr/Avaluador.h"
#include "core/ZQ7Funcions.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "listing/CINFORME.h"
#include "listing/ListingJobs.h"
#include "listing/INFORME3.h"
#include "listing/ListingDesign.h"
#include "listing/NOUCONTR.h"
#include "listing/PreviewHints.h"
#include "listing/LlibreriaInformes.h"
#include "listing/windows/ListingDesignF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "printing/ZQ7PRWHC.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "printing/windows/ZQ7PRWHCF.h"
#include "platform/rtl/StringList.h"
#include "xbase/FileServices.h"
#include "core/Stdutils.h"
#include "platform/win/WinProcess.h"
#include "xbase/ZQ7TAULA.h"

// ---------------------------------------------------------------------------
// The page and its prompt boxes

class TPreviewPageWidget : public QWidget {
public:
    // paintEvent covers the whole widget, so Qt need not erase the background first. Mouse
    // tracking is required: without it mouseMoveEvent would come only with a button held down, and
    // neither the record hints nor the hand cursor over attachments would follow the pointer.
    explicit TPreviewPageWidget(TFPreview& Form) : QWidget(nullptr), form_(Form) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The page is drawn into its bitmap, which the widget shows (the
        // picture's own clipping is the page's, not the window's).
        QImage bitmap(size(), QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        // Page 0 means that no page has been shown yet or that the run has ended; the widget then
        // stays white.
        if (form_.currentPage_ > 0) {
            QPainter b(&bitmap);
            b.setRenderHint(QPainter::TextAntialiasing);
            DrawPreviewPage(b, form_.page_, form_.zoom_, form_.Match());
            DrawAttachmentLabels(b, form_.page_, form_.zoom_, form_.AttachmentLabels);
        }
        // The labels' hit rectangles follow the zoom.
        form_.AttachmentHitRects.clear();
        // The rectangles are kept in the order of AttachmentLabels, so the index found by
        // mouseMoveEvent can be used directly in that vector. They are in widget pixels: at 150
        // percent a label whose left edge is 200 on the page gets 300 here.
        for (int index : form_.AttachmentLabels) {
            const QRectF r = PreviewTextBounds(form_.page_.Texts[static_cast<size_t>(index)]);
            const double z = form_.zoom_ / 100.0;
            form_.AttachmentHitRects.push_back(
                QRectF(r.left() * z, r.top() * z, r.width() * z, r.height() * z).toRect());
        }
        QPainter p(this);
        p.drawImage(0, 0, bitmap);
    }
    // Does two separate things: finds the attachment label under the pointer, which
    // mousePressEvent and SaveAttachment rely on later, and asks for the record hint. Hints are
    // held back while a page is being made or the worker runs.
    void mouseMoveEvent(QMouseEvent* Event) override {
        if (form_.IsOutboxListing()) {
            form_.AttachmentUnderMouse = -1;
            const QPoint at = Event->position().toPoint();
            for (size_t i = 0; i < form_.AttachmentHitRects.size(); ++i)
                if (form_.AttachmentHitRects[i].contains(at)) {
                    form_.AttachmentUnderMouse = static_cast<int>(i);
                    break;
                }
            setCursor(form_.AttachmentUnderMouse >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        if (PreviewHintMode && form_.BotoHint->isEnabled() && !form_.busy_ && form_.run_ && !form_.run_->AheadRunning())
            form_.ShowRecordHint(Event->position().toPoint(), Event->globalPosition().toPoint());
        QWidget::mouseMoveEvent(Event);
    }
    // Forgetting the hint also clears the file number and key, so the Space key cannot hand over a
    // record that the pointer has already left.
    void leaveEvent(QEvent* Event) override {
        form_.ForgetHint();
        QWidget::leaveEvent(Event);
    }
    // The order of the tests decides who gets the click. In hint mode the right button opens the
    // field chooser even on the outbox listing; after that the outbox listing takes every click
    // for its attachments; what remains is the left button, for handing over a record or toggling
    // the zoom.
    void mousePressEvent(QMouseEvent* Event) override {
        if (form_.busy_) return;
        if (PreviewHintMode && Event->button() == Qt::RightButton) {
            form_.OpenHintFieldChooser();
            return;
        }
        if (form_.IsOutboxListing()) {
            // Here a click opens or saves an attachment, and never zooms.
            const int label = form_.AttachmentUnderMouse;
            if (label < 0) return;
            if (Event->button() == Qt::LeftButton) form_.OpenAttachment(label);
            else if (Event->button() == Qt::RightButton && form_.PopUpMenuFitxerAdjunt)
                form_.PopUpMenuFitxerAdjunt->popup(Event->globalPosition().toPoint());
            return;
        }
        if (Event->button() != Qt::LeftButton) return;
        // In hint mode a click on a record hands the record to the caller; the run stays open.
        if (PreviewHintMode && form_.HintFileNumber != 0 && !form_.HintKey.empty()) {
            form_.done(8);
            return;
        }
        // The click toggles between the whole page and actual size, the
        // clicked point brought to the middle.
        if (form_.fitPage_) {
            // The relative position is taken before ActualSize, because that call resizes this
            // widget: a click at 300 of 600 pixels is kept as 0.5 and then applied to the new
            // scroll range. The lower bound of 1 avoids a division by zero.
            const double rx = Event->position().x() / std::max(1, width());
            const double ry = Event->position().y() / std::max(1, height());
            form_.ActualSize();
            QScrollArea* s = form_.Contenedor;
            s->horizontalScrollBar()->setValue(
                static_cast<int>(s->horizontalScrollBar()->maximum() * rx - s->viewport()->width() / 2.0));
            s->verticalScrollBar()->setValue(
                static_cast<int>(s->verticalScrollBar()->maximum() * ry - s->viewport()->height() / 2.0));
        } else {
            form_.WholePage();
        }
    }

private:
    TFPreview& form_;
};

// The box is a child of the page widget, so it scrolls with the page. It starts from the answer
// stored in the listing under its Index and writes back on textEdited, which fires for the user's
// typing but not for setText. The answers live in the listing and not in the box, so they survive
// the boxes being deleted at a page change.
TPreguntaFormula::TPreguntaFormula(TFPreview& Form, const TPreviewPrompt& Prompt)
    : QLineEdit(Form.ConteImatge), Index(Prompt.Index), Base(Prompt), form_(Form) {
    setFrame(false);
    setStyleSheet("QLineEdit { background: #EAECFB; color: black; }");
    TInforme* l = Form.Listing();
    if (l && Index < l->PromptAnswers.Count()) setText(ToQString(l->PromptAnswers.Get(Index)));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& Text) {
        TInforme* r = form_.Listing();
        if (r && Index >= 0 && Index < r->PromptAnswers.Count()) r->PromptAnswers.Put(Index, FromQString(Text));
    });
}

// Enter goes to the next prompt. Backspace goes to the previous one when there is nothing to
// delete before the cursor or the whole text is selected, and End with the whole text selected
// goes to the page box. Up and Down stop here so that they do not scroll or turn pages. promptNext
// may change the page, which deletes this box, so no member may be touched after calling it.
void TPreguntaFormula::keyPressEvent(QKeyEvent* Event) {
    const int k = Event->key();
    const bool all = !text().isEmpty() && selectedText().size() == text().size();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        form_.promptNext(this, true);
        return;
    }
    if (k == Qt::Key_Backspace && ((cursorPosition() == 0 && !hasSelectedText()) || all)) {
        form_.promptNext(this, false);
        return;
    }
    if (k == Qt::Key_End && all) {
        form_.FocusPageBox();
        return;
    }
    if (k == Qt::Key_Up || k == Qt::Key_Down) return;
    QLineEdit::keyPressEvent(Event);
}

// The selection is queued because the mouse press that gave the focus is still to be handled and
// would set the cursor, undoing it. The box may be deleted before the queued call runs, hence the
// QPointer. A fully selected text is also what keyPressEvent tests for Backspace and End.
void TPreguntaFormula::focusInEvent(QFocusEvent* Event) {
    QLineEdit::focusInEvent(Event);
    QPointer<TPreguntaFormula> self(this);
    QMetaObject::invokeMethod(this, [self] { if (self) self->selectAll(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------

namespace {

// The buttons take no focus, so a click leaves it where it was. PrintClick and FocusPageBox depend
// on this to tell whether the user is still in a prompt box.
QToolButton* Button(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setText(Text);
    b->setToolTip(Hint);
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(34, 34);
    return b;
}

constexpr int kThumbWidth = 110;

// Scales the page to the fixed thumbnail width and lets the height follow: a page of 800 by 1100
// gives a zoom of 13.75 and an image of 110 by 151. It paints on a QImage rather than a QPixmap
// because it is also called on the worker thread. PageWidth and image height are held at 1 or
// more.
QImage Thumbnail(const TPreviewPage& Page, int PageWidth, int PageHeight) {
    const double z = 100.0 * kThumbWidth / std::max(1, PageWidth);
    QImage image(kThumbWidth, std::max(1, static_cast<int>(PageHeight * z / 100)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPreviewPage(p, Page, z);
    // Prompts show their values as text.
    for (const TPreviewPrompt& pr : Page.Prompts) {
        p.save();
        p.scale(z / 100, z / 100);
        // drawText places the baseline, so the text starts at 80 percent of the prompt's height
        // and not at its top.
        p.drawText(QPointF(pr.Left, pr.Top + pr.Height * 0.8), ToQString(pr.Value));
        p.restore();
    }
    p.setPen(Qt::gray);
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

}  // namespace

TFPreview::TFPreview(QWidget* Parent) : QDialog(Parent) {
    setObjectName("FPreview");
    setWindowTitle("Presentación preliminar");
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    resize(1000, 720);
}

// The worker must be stopped while the members and widgets it reports to still exist.
TFPreview::~TFPreview() { EndPreview(); }

// Builds the toolbar, the hidden search and thumbnail panels and the scrolled page, then connects
// them. A button that leaves the preview does so through done with its own code, which becomes the
// result of exec: 4 for leaving and 6 for defining the listing; other paths use 2, 5 and 8. A new
// way out needs a code its caller knows.
void TFPreview::buildControls() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QWidget(this);
    bar->setObjectName("BarraEines");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    DefinirLlistat = Button(bar, "DefinirLlistat", "Def.", "Definir listado");
    Config = Button(bar, "Config", "Conf.", "Configurar impresora");
    LblNomImpressora = new QLabel(bar);
    LblNomImpressora->setObjectName("LblNomImpressora");
    LblPaper = new QLabel(bar);
    LblPaper->setObjectName("LblPaper");
    BotoThumbs = Button(bar, "BotoThumbs", "Min.", "Miniaturas (F5)");
    BotoPautat = Button(bar, "BotoPautat", "Pauta", "Papel pautado (F6)");
    BotoHint = Button(bar, "BotoHint", "Info", "Información de registros (F7)");
    FerPetit = Button(bar, "FerPetit", "-", "Zoom disminuye");
    FerGran = Button(bar, "FerGran", "+", "Zoom aumenta");
    Plana = Button(bar, "Plana", "Pág.", "Página completa");
    Amplada = Button(bar, "Amplada", "Ancho", "Línea completa");
    Real = Button(bar, "Real", "1:1", "Tamaño real");
    Primer = Button(bar, "Primer", "|<", "Primera página");
    AntPlana = Button(bar, "AntPlana", "<", "Página anterior");
    SegPlana = Button(bar, "SegPlana", ">", "Página siguiente");
    Ultim = Button(bar, "Ultim", ">|", "Última página");
    ZQ7BotoF1 = Button(bar, "ZQ7BotoF1", "F1", "Ayuda");
    ZQ7BotoF2 = Button(bar, "ZQ7BotoF2", "F2", "Fax / e-mail");
    ZQ7BotoF3 = Button(bar, "ZQ7BotoF3", "F3", "Buscar");
    ZQ7BotoF4 = Button(bar, "ZQ7BotoF4", "F4", "Exportar");
    Imprimir = Button(bar, "Imprimir", "Imprimir", "Imprimir");
    Sortir = Button(bar, "Sortir", "Salir", "Salir");
    LabelPag = new QLabel("Página", bar);
    Edit1 = new QLineEdit(bar);
    Edit1->setObjectName("Edit1");
    Edit1->setMaximumWidth(60);
    PanelBuscar = new QWidget(bar);
    PanelBuscar->setObjectName("PanelBuscar");
    auto* search = new QHBoxLayout(PanelBuscar);
    search->setContentsMargins(0, 0, 0, 0);
    LabelBusca = new QLabel("Buscar", PanelBuscar);
    EditBusca = new QLineEdit(PanelBuscar);
    EditBusca->setObjectName("EditBusca");
    BotoBuscaAnt = Button(PanelBuscar, "BotoBuscaAnt", "^", "Buscar hacia atrás");
    BotoBuscaSeg = Button(PanelBuscar, "BotoBuscaSeg", "v", "Buscar hacia delante");
    search->addWidget(BotoBuscaAnt);
    search->addWidget(LabelBusca);
    search->addWidget(EditBusca);
    search->addWidget(BotoBuscaSeg);
    for (QWidget* w : std::initializer_list<QWidget*>{DefinirLlistat, Config, LblNomImpressora, LblPaper})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(PanelBuscar);
    for (QWidget* w : std::initializer_list<QWidget*>{BotoThumbs, BotoPautat, BotoHint, FerPetit, FerGran, Plana,
                                                       Amplada, Real, Primer, AntPlana, LabelPag, Edit1, SegPlana,
                                                       Ultim, ZQ7BotoF1, ZQ7BotoF2, ZQ7BotoF3, ZQ7BotoF4, Imprimir,
                                                       Sortir})
        row->addWidget(w);
    top->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    ThumbsPanel = new QWidget(split);
    ThumbsPanel->setObjectName("ThumbsPanel");
    auto* tl = new QVBoxLayout(ThumbsPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    ThumbsTitol = new QLabel("  Total Páginas", ThumbsPanel);
    ThumbsList = new QListWidget(ThumbsPanel);
    ThumbsList->setObjectName("ThumbsList");
    ThumbsList->setViewMode(QListView::IconMode);
    ThumbsList->setFlow(QListView::TopToBottom);
    ThumbsList->setWrapping(false);
    ThumbsList->setMovement(QListView::Static);
    ThumbsList->setIconSize(QSize(kThumbWidth, kThumbWidth * 3 / 2));
    ThumbsList->setFocusPolicy(Qt::NoFocus);
    tl->addWidget(ThumbsTitol);
    tl->addWidget(ThumbsList);
    ThumbsPanel->setMinimumWidth(140);
    ThumbsPanel->hide();
    Contenedor = new QScrollArea(split);
    Contenedor->setObjectName("Contenedor");
    Contenedor->setAlignment(Qt::AlignCenter);
    Contenedor->setFocusPolicy(Qt::NoFocus);
    Contenedor->setBackgroundRole(QPalette::Dark);
    ConteImatge = new TPreviewPageWidget(*this);
    ConteImatge->setObjectName("ConteImatge");
    Contenedor->setWidget(ConteImatge);
    // applyZoom decides the size of the page widget, so the scroll area must not stretch it to its
    // own.
    Contenedor->setWidgetResizable(false);
    split->setStretchFactor(1, 1);
    top->addWidget(split, 1);

    connect(Primer, &QToolButton::clicked, this, [this] { GoFirst(); });
    connect(AntPlana, &QToolButton::clicked, this, [this] { GoPrevious(); });
    connect(SegPlana, &QToolButton::clicked, this, [this] { GoNext(); });
    connect(Ultim, &QToolButton::clicked, this, [this] { GoLast(); });
    connect(FerGran, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(FerPetit, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(Real, &QToolButton::clicked, this, [this] { ActualSize(); });
    connect(Plana, &QToolButton::clicked, this, [this] { WholePage(); });
    connect(Amplada, &QToolButton::clicked, this, [this] { WholeWidth(); });
    connect(ZQ7BotoF3, &QToolButton::clicked, this, [this] { ToggleSearch(); });
    connect(BotoThumbs, &QToolButton::clicked, this, [this] { ShowThumbnails(!ThumbsPanel->isVisible()); });
    connect(Sortir, &QToolButton::clicked, this, [this] { done(4); });
    connect(DefinirLlistat, &QToolButton::clicked, this, [this] { done(6); });
    connect(Imprimir, &QToolButton::clicked, this, [this] { PrintClick(); });
    connect(ZQ7BotoF4, &QToolButton::clicked, this, [this] { ExportClick(); });
    connect(Config, &QToolButton::clicked, this, [this] { ConfigClick(); });
    connect(ZQ7BotoF2, &QToolButton::clicked, this, [this] { SendClick(); });
    connect(BotoPautat, &QToolButton::clicked, this, [this] { LinedPaperClick(); });
    connect(ZQ7BotoF1, &QToolButton::clicked, this, [] {});
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { GoToTypedPage(); });
    connect(EditBusca, &QLineEdit::textChanged, this, [this](const QString& T) {
        const bool any = !T.trimmed().isEmpty();
        BotoBuscaAnt->setEnabled(any);
        BotoBuscaSeg->setEnabled(any);
    });
    connect(EditBusca, &QLineEdit::returnPressed, this, [this] {
        Search(0);
        FocusPageBox();
    });
    connect(BotoBuscaAnt, &QToolButton::clicked, this, [this] { Search(1); });
    connect(BotoBuscaSeg, &QToolButton::clicked, this, [this] { Search(2); });
    // The page number is read from the item's data, where thumbnailReady put it, and not from the
    // row, since a row says nothing about which page it holds.
    connect(ThumbsList, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
        ShowPage(Item->data(Qt::UserRole).toInt());
    });
    // The filter sees the page box's keys before the box does; eventFilter turns some of them into
    // zoom and focus commands.
    Edit1->installEventFilter(this);
    BotoPautat->setCheckable(true);
    BotoPautat->setEnabled(false);
    BotoHint->setCheckable(true);
    BotoHint->setChecked(PreviewHintMode);
    BotoHint->setEnabled(ZQ7GLOB->HostProgramCode.empty() && ZQ7GLOB->ProgramName != "VASTILON");
    connect(BotoHint, &QToolButton::clicked, this, [this] { HintClick(); });
    PopUpMenuFitxerAdjunt = new QMenu(this);
    PopUpMenuFitxerAdjunt->setObjectName("PopUpMenuFitxerAdjunt");
    QAction* save = PopUpMenuFitxerAdjunt->addAction(QStringLiteral("Guardar fichero adjunto ..."));
    save->setObjectName("GuardarDatosAdjuntos");
    connect(save, &QAction::triggered, this, [this] { SaveAttachment(); });
    PanelBuscar->hide();
}

// ---------------------------------------------------------------------------
// A run

void TFPreview::BeginPreview(TInforme& Listing) {
    // An earlier run is ended first, so its worker is stopped before listing_ changes. The listing
    // is kept by pointer and by the run, so it must outlive the preview. The run is set up with
    // its callbacks before ShowPage(1), because that call can already produce pages and start the
    // worker.
    EndPreview();
    listing_ = &Listing;
    CloseSearch();
    zoom_ = 100;
    run_ = std::make_unique<TPreviewRun>(Listing);
    run_->OnCacheOff = [this] {
        BotoThumbs->setEnabled(false);
        message("La memoria temporal de p\xE1ginas se ha desactivado: falta espacio en el disco temporal; "
                "las p\xE1ginas se volver\xE1n a generar y no se puede buscar.");
    };
    // The callback runs on the worker, so it may touch the run but no widget; the image is posted
    // to the application's thread. The form may be gone when the posted call runs, which the
    // QPointer reveals. The plain run pointer holds because EndPreview stops the worker before it
    // destroys the run.
    QPointer<TFPreview> self(this);
    TPreviewRun* run = run_.get();
    run_->OnAhead = [self, run](int N) {
        // On the worker: the page's thumbnail is painted here and handed over.
        std::string bytes;
        TPreviewPage page;
        if (!run->PageCache().Read(N, bytes) || !page.Load(bytes)) return;
        const QImage image = Thumbnail(page, run->PageWidth(), run->PageHeight());
        QMetaObject::invokeMethod(qApp, [self, N, image] {
            if (!self) return;
            self->thumbnailReady(N, image);
            // The mouse's moves are not followed while the worker runs: the
            // hint under it is taken again after each page.
            if (PreviewHintMode) self->SyncRecordHint();
        }, Qt::QueuedConnection);
    };
    thumbs_.clear();
    ThumbsList->clear();
    std::string title = Trim(Listing.ListingTitle);
    // Drops everything up to the first dash: "012 - Sales" gives "Sales", and "A - B-C" gives
    // "B-C". A title without a dash is used whole, and an empty one adds nothing to the caption.
    if (const size_t dash = title.find('-'); dash != std::string::npos) title = Trim(title.substr(dash + 1));
    setWindowTitle(ToQString("Presentaci\xF3n preliminar" + (title.empty() ? std::string() : " " + title)));
    LblNomImpressora->setText(ToQString(ZQ7GLOB->PrinterConfiguration.Settings.PrinterName));
    fitPage_ = false;
    // A page wider than it is high starts fitted to the window's width; other pages start at 100
    // percent.
    fitWidth_ = run_->PageHeight() < run_->PageWidth();
    BotoThumbs->setEnabled(true);
    // The shading is the listing's own: offered where the listing allows it.
    BotoPautat->setEnabled(Listing.PermitePauta);
    BotoPautat->setChecked(Listing.LinedPaper);
    currentPage_ = 0;
    ShowPage(1);
    // ShowPage applies the zoom only when it got a page. This call sizes the page widget for a
    // listing that has none.
    applyZoom();
    // thumbnailsOn_ outlives the run, so a panel that was open is filled again from the new one.
    if (thumbnailsOn_) ShowThumbnails(true);
}

// Ends the run in a fixed order: the page reached and the count are saved for whoever asks later,
// the prompt boxes go, the worker stops, and then the run is destroyed. The worker uses the run
// through a plain pointer, so StopAhead has to come before reset. Calling it again without a run
// does no harm and keeps the saved numbers. listing_ stays set.
void TFPreview::EndPreview() {
    if (run_) {
        LastPageShown = currentPage_;
        LastPagesProduced = run_->PagesProduced();
    }
    freePromptBoxes();
    if (run_) run_->StopAhead();
    run_.reset();
    currentPage_ = 0;
}

// ---------------------------------------------------------------------------
// Pages

void TFPreview::ShowPage(int N) {
    // A call without a run or during other work is ignored. The page is fetched into a local and
    // replaces page_ only when GetPage succeeds, so asking for a page past the end leaves the
    // present one on screen. Callers that need to know compare currentPage_ with the page they
    // wanted.
    if (!run_ || busy_) return;
    busy_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool shown = false;
    try {
        TPreviewPage page;
        if (run_->GetPage(N, page)) {
            page_ = std::move(page);
            AttachmentLabels.clear();
            AttachmentHitRects.clear();
            AttachmentUnderMouse = -1;
            if (IsOutboxListing()) AttachmentLabels = FindAttachmentLabels(page_, attachmentHeads());
            // The highlight survives only on the page the search points at. With a match on page
            // 7, moving to page 8 clears it, and coming back to 7 does not restore it. Search
            // therefore sets searchPage_ and matchShown_ before it calls here.
            if (N != currentPage_) matchShown_ = matchShown_ && searchPage_ == N;
            currentPage_ = N;
            shown = true;
        }
    } catch (const std::exception& e) {
        // Cursor and busy_ are restored before the message, since a message box runs its own event
        // loop. Each setOverrideCursor needs its own restore, because Qt stacks them.
        QApplication::restoreOverrideCursor();
        busy_ = false;
        // The page is never kept half drawn: the previous one stays.
        std::string why = Trim(e.what());
        // The listing's own error is added on a new line unless the exception's text already
        // contains it, so the same reason is not shown twice.
        if (listing_ && !listing_->LastRunError.empty() && why.find(listing_->LastRunError) == std::string::npos)
            why += (why.empty() ? "" : "\n") + listing_->LastRunError;
        message("No se ha podido generar la p\xE1gina " + std::to_string(N) + ":\n" + why);
        Edit1->setText(QString::number(currentPage_));
        Edit1->selectAll();
        return;
    }
    QApplication::restoreOverrideCursor();
    busy_ = false;
    if (shown) {
        // The boxes must exist before applyZoom, which places them at the current scale.
        rebuildPromptBoxes();
        applyZoom();
        ConteImatge->update();
        Contenedor->horizontalScrollBar()->setValue(0);
        Contenedor->verticalScrollBar()->setValue(0);
    }
    updateNavigationButtons();
    Edit1->setText(QString::number(currentPage_));
    Edit1->selectAll();
    resumeThumbnails();
}

// While the run is unfinished the answer is no, even on the newest page: on page 5 of 5 produced
// so far, a sixth may still come. Without a run the answer is also no.
bool TFPreview::isLastPage() const {
    return run_ && run_->Finished() && currentPage_ >= run_->PagesProduced();
}

void TFPreview::updateNavigationButtons() {
    Primer->setEnabled(currentPage_ > 1);
    AntPlana->setEnabled(currentPage_ > 1);
    SegPlana->setEnabled(!isLastPage());
    Ultim->setEnabled(!isLastPage());
    if (run_) ThumbsTitol->setText(ToQString("  Total P\xE1ginas " + std::to_string(run_->PagesProduced())));
}

// Moves the focus to the page number unless the user is in a prompt box, so that zooming or paging
// does not pull them out of an answer.
void TFPreview::FocusPageBox() {
    QWidget* f = focusWidget();
    if (!dynamic_cast<TPreguntaFormula*>(f)) Edit1->setFocus();
}

void TFPreview::GoFirst() {
    if (busy_) return;
    FocusPageBox();
    ShowPage(1);
}

void TFPreview::GoPrevious() {
    if (busy_) return;
    FocusPageBox();
    if (currentPage_ > 1) ShowPage(currentPage_ - 1);
}

void TFPreview::GoNext() {
    if (busy_) return;
    FocusPageBox();
    if (!isLastPage()) ShowPage(currentPage_ + 1);
}

void TFPreview::GoLast() {
    if (busy_ || !run_) return;
    FocusPageBox();
    // The flag is set because processEvents in the callback below lets timers and queued calls
    // run, and one of those must not start another page. User input is excluded there, so key
    // presses and clicks wait until the end is reached.
    busy_ = true;
    bool cancelled = false;
    try {
        // The worker stops first, so that it and this loop do not both drive the run.
        run_->StopAhead();
        run_->GoToLast([&](int N) {
            Edit1->setText(QString::number(N));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return !cancelled;
        });
    } catch (const std::exception& e) {
        busy_ = false;
        message(std::string("No se ha podido llegar a la \xFAltima p\xE1gina:\n") + e.what());
        ShowPage(std::max(1, currentPage_));
        return;
    }
    // ShowPage returns at once while busy_ is set, so the flag is cleared before asking for the
    // last page.
    busy_ = false;
    ShowPage(std::max(1, run_->PagesProduced()));
}

// Text that is not a positive number puts the current page number back. With the end known the
// number is cut to it: 99 in a finished run of 12 pages goes to 12. With the end unknown, 99 is
// asked for as it stands.
void TFPreview::GoToTypedPage() {
    bool ok = false;
    const int n = Edit1->text().trimmed().toInt(&ok);
    if (!ok || n <= 0) {
        Edit1->setText(QString::number(currentPage_));
        Edit1->selectAll();
        return;
    }
    if (n == currentPage_) return;
    int target = n;
    if (run_ && run_->Finished()) target = std::min(target, run_->PagesProduced());
    ShowPage(target);
    // The request failed, but looking for that page may have brought the run to its end. If so,
    // the total is now known and its last page is shown; otherwise the present page stays.
    if (currentPage_ != target) {
        // Beyond the end: the last page there is.
        if (run_ && run_->Finished()) ShowPage(run_->PagesProduced());
    }
}

// ---------------------------------------------------------------------------
// Zoom

void TFPreview::applyZoom() {
    // Turns the zoom, a percentage, into the size of the page widget and moves the prompt boxes to
    // match. In the fitting modes the zoom is first worked out again: with 800 by 700 pixels free,
    // a page of 1600 by 1000 gives 50 and 70, so the whole page uses 50. It must run after each
    // change of window, panel, page or mode.
    if (!run_) return;
    const int pw = run_->PageWidth(), ph = run_->PageHeight();
    if (fitPage_ || fitWidth_) {
        // The room for a vertical scroll bar is taken off in advance, so that the fitted width
        // still holds when the bar appears.
        const int aw = Contenedor->width() - 4 - Contenedor->verticalScrollBar()->sizeHint().width();
        const int ah = Contenedor->height() - 4;
        const double z1 = aw * 100.0 / std::max(1, pw), z2 = ah * 100.0 / std::max(1, ph);
        zoom_ = fitPage_ ? std::min(z1, z2) : z1;
        zoom_ = std::max(5.0, zoom_);
    }
    ConteImatge->setFixedSize(std::max(1, static_cast<int>(pw * zoom_ / 100)),
                              std::max(1, static_cast<int>(ph * zoom_ / 100)));
    placePromptBoxes();
    updateZoomButtons();
    ConteImatge->update();
}

void TFPreview::updateZoomButtons() {
    FerPetit->setEnabled(zoom_ > 10);
    FerGran->setEnabled(zoom_ < 200);
}

// The fitting modes are switched off first, because applyZoom would otherwise overwrite the new
// value. The step starts from the fitted zoom, so 63 percent becomes 73. The upper limit is 200.
void TFPreview::ZoomIn() {
    FocusPageBox();
    fitPage_ = fitWidth_ = false;
    zoom_ = std::min(200.0, zoom_ + 10);
    // Limits the size of the bitmap painted for each view: a page 2600 wide going from 190 to 200
    // percent would be 5200 pixels, so the zoom falls back to 100 instead.
    if (run_ && (run_->PageWidth() * zoom_ / 100 > 5000 || run_->PageHeight() * zoom_ / 100 > 5000)) zoom_ = 100;
    applyZoom();
}

void TFPreview::ZoomOut() {
    FocusPageBox();
    fitPage_ = fitWidth_ = false;
    zoom_ = std::max(10.0, zoom_ - 10);
    applyZoom();
}

void TFPreview::ActualSize() {
    FocusPageBox();
    fitPage_ = false;
    fitWidth_ = false;
    zoom_ = 100;
    applyZoom();
}

void TFPreview::WholePage() {
    fitPage_ = true;
    fitWidth_ = false;
    applyZoom();
}

void TFPreview::WholeWidth() {
    fitPage_ = false;
    fitWidth_ = true;
    applyZoom();
}

void TFPreview::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // The record hint is offered unless the listing forbids it.
    BotoHint->setEnabled(!(listing_ && listing_->NoRecordHint));
    // The fitting modes depend on the window's size. Before a run exists applyZoom simply returns.
    applyZoom();
}

// ---------------------------------------------------------------------------
// Record hints

void TFPreview::HintClick() {
    // PreviewHintMode is not a member, so the choice outlasts this form and a new one starts with
    // it. A click has already toggled the checkable button, but F7 has not, so the button is set
    // explicitly for both.
    if (!BotoHint->isEnabled()) return;
    PreviewHintMode = !PreviewHintMode;
    BotoHint->setChecked(PreviewHintMode);
    if (!PreviewHintMode) ForgetHint();
}

// File number 0 and an empty key mean "no record" to the click, the Space key and the field
// chooser. Index -1 makes the next hint show again even over the same area.
void TFPreview::ForgetHint() {
    HintIndex = -1;
    HintFileNumber = 0;
    HintKey.clear();
    HintText.clear();
    HintColour = 0xE1FFFF;
    QToolTip::hideText();
}

std::string TFPreview::HintFieldListFile(int FileNumber, int Kind) {
    // The name is built from the table, the hint's kind and the user's letter: table "ABC", kind 2
    // and letter "X" give "ABC2X.CNH" in the data folder, so each combination has its own list.
    // Number 0 and numbers outside the table give an empty name, which callers take as no list.
    if (FileNumber <= 0 || FileNumber >= static_cast<int>(ZQ7GLOB->Fitxers.size())) return std::string();
    return ZQ7GLOB->DataFolder + ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)].Name + std::to_string(Kind) +
           std::string(1, ZQ7GLOB->UserLetter) + ".CNH";
}

// Finds the record under the pointer through HintDisplayHook, arranges its fields as rows and
// shows them as a tooltip. Pos is in the page widget's pixels and Global in screen pixels. It
// leaves the record's file number and key behind, which the click, Space and the field chooser
// then use.
void TFPreview::ShowRecordHint(const QPoint& Pos, const QPoint& Global) {
    if (!HintDisplayHook) return;
    try {
        // Goes back from pixels to page units: at 50 percent, pixel (200, 100) becomes (400, 204),
        // the 4 being a fixed shift downwards.
        const int x = static_cast<int>(Pos.x() * 100 / zoom_), y = static_cast<int>(Pos.y() * 100 / zoom_) + 4;
        const std::vector<TPreviewHintItem>& areas = page_.Hints;
        THintRecord record;
        size_t area = 0;
        for (; area < areas.size(); ++area) {
            const TPreviewHintItem& a = areas[area];
            if (x < a.Left || x > a.Right || y < a.Top || y > a.Bottom) continue;
            // Areas may overlap and the hook may refuse one, so each candidate gets a fresh
            // record; otherwise what a refused area filled in would leak into the next. The first
            // area accepted wins.
            record = THintRecord();
            record.Colour = HintColour;
            if (HintDisplayHook(a.Id, a.Text, record)) break;
        }
        if (area == areas.size()) {
            ForgetHint();
            return;
        }
        HintFields.clear();
        for (const std::string& f : record.Fields)
            if (!f.empty()) HintFields += (HintFields.empty() ? "" : ";") + f;
        SplitHintTitle(record.Title, record.Kind);
        HintKind = record.Kind;
        // The user's order of the fields, when there is one.
        std::string list;
        const std::string file = HintFieldListFile(record.FileNumber, HintKind);
        if (!file.empty()) {
            // A list read once is kept, since this runs at each mouse move. Missing or blank lists
            // are not kept, so a file created later is still found. OpenHintFieldChooser empties
            // this store.
            if (auto it = hintLists_.find(file); it != hintLists_.end()) {
                list = it->second;
            } else if (ZQ1FileExists(file, false) && LoadHintFieldList(file, list) && !Trim(list).empty()) {
                hintLists_[file] = list;
            }
        }
        const int fileNumber = record.FileNumber;
        // Labels and values are filled in step: a label without a value gets an empty one, so both
        // vectors keep the same length for the table built below.
        ArrangeHintRows(list, record, [fileNumber](const std::string& Field, std::vector<std::string>& Labels,
                                                   std::vector<std::string>& Values) {
            TStringList l, v;
            if (!AddHintField(Field, fileNumber, l, &v)) return false;
            for (int i = 0; i < l.Count(); ++i) {
                Labels.push_back(l.Get(i));
                Values.push_back(i < v.Count() ? v.Get(i) : std::string());
            }
            return true;
        });
        // Stored before the test for empty rows, so a record without anything to display can still
        // be handed over to the caller.
        HintFileNumber = record.FileNumber;
        HintKey = record.Key;
        HintColour = record.Colour;
        if (record.Labels.empty()) return;
        QFont bold("Tahoma"), plain("Tahoma");
        bold.setPointSize(8);
        bold.setBold(true);
        plain.setPointSize(8);
        int labelWidth = 0, valueWidth = 0;
        // The column widths are measured with the fonts named here, bold for labels and plain for
        // values, and then passed to HintHtml with some room added.
        for (const std::string& l : record.Labels)
            labelWidth = std::max(labelWidth, QFontMetrics(bold).horizontalAdvance(ToQString(HtmlEscapeHintText(l))));
        for (const std::string& v : record.Values)
            valueWidth = std::max(valueWidth, QFontMetrics(plain).horizontalAdvance(ToQString(HtmlEscapeHintText(v))));
        const std::string html = HintHtml(record.Labels, record.Values, record.Title, HintKind, labelWidth + 15,
                                          valueWidth + 10);
        if (!isVisible()) return;
        // The tooltip is shown again only when the area or the text changes or the pointer has
        // moved more than 32 pixels sideways, which avoids flicker: from 100 to 130 nothing
        // happens, at 133 it is redrawn at the new place.
        if (static_cast<int>(area) != HintIndex || std::abs(Global.x() - hintX_) > 32 || html != HintText) {
            HintIndex = static_cast<int>(area);
            hintX_ = Global.x();
            HintText = html;
            QPalette colours = QToolTip::palette();
            colours.setColor(QPalette::ToolTipBase, ToQColor(static_cast<TColor>(HintColour)));
            QToolTip::setPalette(colours);
            QToolTip::showText(Global, ToQString(html), ConteImatge);
        }
    } catch (...) {
        // a hint that cannot be built is not shown
    }
}

// ---------------------------------------------------------------------------
// Attachments of the outbox listing

bool TFPreview::IsOutboxListing() const {
    // Compares with the "library - name" form that RunListingInPreview puts in
    // ListingIdentification. The match is exact, so a change to either format turns the attachment
    // handling off.
    return ListingIdentification == ZQ7GLOB->TablePrefix + "LRM.DBF - ZQ7MAILI";
}

// Attachments are recognised by the text printed on the page, so each wording the label may have
// been printed with is offered: the current language's, the second language's when its library is
// loaded, and a fixed one for one program.
std::vector<std::string> TFPreview::attachmentHeads() const {
    std::vector<std::string> heads{AttachmentLabelHead(CaptionTextOr(1368, "Fichero adjunto : %s"))};
    if (const TZQ7Idioma* second = ZQ7GLOB->IdiomaSegon.get(); second && second->HasLibrary())
        heads.push_back(AttachmentLabelHead(second->CaptionText(1368)));
    if (ZQ7GLOB->ProgramName == "NORBELA") heads.push_back("Fichero adjunto : ");
    return heads;
}

// The listing itself holds the name of the spool file in one of its expression variables. Without
// an evaluator or that variable the answer is an empty string.
std::string TFPreview::AttachmentSpoolFile() const {
    TAval3* evaluator = listing_ ? listing_->Evaluator() : nullptr;
    TIdentificador* spool = evaluator ? evaluator->FindIdentifier("FITXER_TMP_SPOOLER") : nullptr;
    return spool ? Trim(spool->GetValue().AsString()) : std::string();
}

namespace {

// The copy of an attachment goes with the private folder it was written in.
void DeleteAttachmentCopy(const std::string& File) {
    std::error_code ignored;
    std::filesystem::remove(File, ignored);
    std::filesystem::remove(std::filesystem::path(File).parent_path(), ignored);   // only when empty
}

}  // namespace

// Label is a position in AttachmentLabels, whose entry is in turn a position in page_.Texts; the
// file name is parsed from that text. The attachment is then copied out of the spool file, opened
// with the program associated with its extension, and the copy removed. Returns false when any
// step fails.
bool TFPreview::OpenAttachment(int Label) {
    if (Label < 0 || static_cast<size_t>(Label) >= AttachmentLabels.size()) return false;
    const std::string name =
        ParseAttachmentLabel(page_.Texts[static_cast<size_t>(AttachmentLabels[static_cast<size_t>(Label)])].Text,
                             attachmentHeads());
    if (name.empty()) return false;
    std::string file;   // blank: a private folder of the temporary drive
    if (!ExtractSpoolAttachment(AttachmentSpoolFile(), name, file) || Trim(file).empty()) return false;
    std::string extension = ExtractFileExt(file);
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    const std::string program = FindAssociatedProgram(extension, false);
    bool opened = false;
    if (!Trim(program).empty()) {
        // The file goes to the program as one argument, never through a shell.
        std::vector<std::string> args = SplitCommandLine(program);
        // The first word of the associated command is the program; the others stay as arguments in
        // front of the file.
        if (!args.empty()) {
            const std::string exe = args.front();
            args.erase(args.begin());
            args.push_back(file);
            std::function<void()> idle;
            if (RunAndWaitIdleHook) idle = [] { RunAndWaitIdleHook(); };
            opened = RunProgramAndWait(exe, args, idle) >= 0;
        }
    }
    // A click that opens nothing says why.
    if (!opened)
        message(Trim(program).empty() ? "No hay ning\xFAn programa para abrir los ficheros ." + LowerCase(extension) +
                                            " (" + name + ")."
                                      : "No se ha podido abrir el fichero adjunto " + name + " con " + program + ".");
    // The copy is removed after RunProgramAndWait has returned, and also when nothing could be
    // opened. Removing it earlier would take the file from under the program.
    DeleteAttachmentCopy(file);
    return opened;
}

// Works on the label last found under the pointer, since the menu does not say which one it was
// opened for. The bounds are checked again because a page change empties the labels.
void TFPreview::SaveAttachment() {
    if (AttachmentLabels.empty() || AttachmentUnderMouse < 0 ||
        static_cast<size_t>(AttachmentUnderMouse) >= AttachmentLabels.size())
        return;
    const std::string name = ParseAttachmentLabel(
        page_.Texts[static_cast<size_t>(AttachmentLabels[static_cast<size_t>(AttachmentUnderMouse)])].Text,
        attachmentHeads());
    if (name.empty()) return;
    const std::string extension = LowerCase(ExtractFileExt(name));
    std::string target;
    // A set SaveAttachmentAnswer supplies the target in place of the file dialog. An empty target
    // from either means cancelled.
    if (SaveAttachmentAnswer) {
        target = SaveAttachmentAnswer(name);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const QString pattern = QStringLiteral("*") + ToQString(extension);
        const QString filter =
            ToQString(StringReplace(CaptionTextOr(399, "Archivos %s"), "%s", name, rfReplaceAll)) + QStringLiteral(" (") + pattern + ")";
        QFileDialog dialog(this, ToQString(CaptionTextOr(398, "Guardar como")), QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        // The extension comes with its dot, which the suffix does not need: ".pdf" is passed as
        // "pdf". Thus a name typed without an extension still gets the attachment's.
        if (!extension.empty()) dialog.setDefaultSuffix(ToQString(extension.substr(1)));
        dialog.selectFile(pattern);
        QApplication::restoreOverrideCursor();
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            target = FromQString(dialog.selectedFiles().front());
    }
    if (Trim(target).empty()) return;
    // The name is kept as chosen: on this system a file's name is case-sensitive.
    if (!ExtractSpoolAttachment(AttachmentSpoolFile(), name, target))
        message("No se ha podido guardar el fichero adjunto " + name + " en " + target + ".");
}

// Takes the hint from the cursor's present position instead of a mouse event, for the moments when
// the page under a resting pointer could not be asked about. Outside the page widget it leaves
// things as they are.
void TFPreview::SyncRecordHint() {
    if (!BotoHint->isEnabled() || busy_ || currentPage_ <= 0 || !isVisible()) return;
    const QPoint global = QCursor::pos();
    const QPoint at = ConteImatge->mapFromGlobal(global);
    if (!ConteImatge->rect().contains(at)) return;
    ShowRecordHint(at, global);
}

void TFPreview::OpenHintFieldChooser() {
    // The remembered field lists are dropped because the chooser works on the same files; the next
    // hint reads the user's order from disk again.
    hintLists_.clear();
    if (HintFileNumber == 0 || HintKey.empty()) return;
    const std::string file = HintFieldListFile(HintFileNumber, HintKind);
    if (HintChooserAnswer) {
        HintChooserAnswer(HintFileNumber, file, HintFields);
        return;
    }
    TZQ7PRWHCF chooser(nullptr);
    chooser.FileNumber = HintFileNumber;
    chooser.ListFileName = file;
    chooser.DefaultList = HintFields;
    chooser.HintColour = static_cast<TColor>(HintColour);
    chooser.Prepare();
    chooser.ShowModal();
}

// ---------------------------------------------------------------------------
// Prompt boxes

void TFPreview::freePromptBoxes() {
    for (TPreguntaFormula* b : prompts_) delete b;
    prompts_.clear();
}

void TFPreview::rebuildPromptBoxes() {
    // The focus is looked up before the old boxes are deleted, as it is lost with them. It then
    // goes to the page box; promptNext moves it on to a new prompt box when that is where the user
    // was heading.
    const bool hadFocus = dynamic_cast<TPreguntaFormula*>(focusWidget()) != nullptr;
    freePromptBoxes();
    for (const TPreviewPrompt& p : page_.Prompts) {
        auto* b = new TPreguntaFormula(*this, p);
        prompts_.push_back(b);
        b->show();
    }
    // promptNext steps through the vector by position, so it is sorted by prompt number and not
    // left in the order in which the page holds them.
    std::sort(prompts_.begin(), prompts_.end(),
              [](const TPreguntaFormula* a, const TPreguntaFormula* b) { return a->Index < b->Index; });
    if (hadFocus) Edit1->setFocus();
}

// Scales each box from its unscaled Base, so repeated zooming adds up no rounding. At 50 percent a
// prompt at 100, 40 of size 60 by 20 becomes a box at 50, 19 of size 50 by 10 with a font of 7
// pixels. The minimum sizes keep it usable at small zooms.
void TFPreview::placePromptBoxes() {
    const double z = zoom_ / 100;
    for (TPreguntaFormula* b : prompts_) {
        QFont f = b->font();
        f.setPixelSize(std::max(1, static_cast<int>(b->Base.Height * 0.75 * z)));
        b->setFont(f);
        b->setGeometry(static_cast<int>(std::lround(b->Base.Left * z)), static_cast<int>(std::lround(b->Base.Top * z)) - 1,
                       std::max(20, static_cast<int>(std::lround((b->Base.Width + 40) * z))),
                       std::max(4, static_cast<int>(std::lround(b->Base.Height * z))));
    }
}

// Moves within the page's boxes first and then searches the following or preceding pages for one
// with prompts, entering at its first or last box. From belongs to the page left behind: once
// ShowPage has rebuilt the boxes it no longer exists and must not be used.
void TFPreview::promptNext(TPreguntaFormula* From, bool Forward) {
    auto it = std::find(prompts_.begin(), prompts_.end(), From);
    if (it == prompts_.end()) return;
    if (Forward) {
        if (it + 1 != prompts_.end()) {
            (*(it + 1))->setFocus();
            return;
        }
        while (!isLastPage()) {
            const int before = currentPage_;
            ShowPage(currentPage_ + 1);
            // The page did not change, so the end was reached or it could not be made. Without
            // this test the loop would ask for the same page without end.
            if (currentPage_ == before) break;
            if (!prompts_.empty()) {
                prompts_.front()->setFocus();
                return;
            }
        }
        Edit1->setFocus();
        return;
    }
    if (it != prompts_.begin()) {
        (*(it - 1))->setFocus();
        return;
    }
    // Prompt 0 is the first of the listing, so there is no point in looking through earlier pages.
    if (From->Index == 0) return;
    while (currentPage_ > 1) {
        ShowPage(currentPage_ - 1);
        if (!prompts_.empty()) {
            prompts_.back()->setFocus();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Search

void TFPreview::ToggleSearch() {
    if (PanelBuscar->isVisible()) {
        CloseSearch();
        return;
    }
    PanelBuscar->show();
    EditBusca->setFocus();
}

// Clearing the edit box also disables both arrows through its textChanged handler. Ordinal 0 means
// that there is no match to continue from, and the repaint removes the highlight.
void TFPreview::CloseSearch() {
    PanelBuscar->hide();
    EditBusca->clear();
    LabelBusca->setText("Buscar");
    searchText_.clear();
    searchOrdinal_ = 0;
    matchShown_ = false;
    Edit1->setFocus();
    ConteImatge->update();
}

void TFPreview::Search(int Direction) {
    // Direction 0 searches from the start, 1 backwards and 2 forwards. The search reads the stored
    // pages, so it is refused when the cache is off, and searching_ stops a second search from
    // starting inside the first.
    if (!run_ || searching_) return;
    if (!run_->CacheOn()) {
        message("No se puede buscar: la memoria temporal de p\xE1ginas est\xE1 desactivada por falta de espacio.");
        return;
    }
    const std::string text = FromQString(EditBusca->text());
    // A changed text discards the old position. Going forwards then becomes a search from page 1,
    // while going backwards stays backwards and begins at the page on screen.
    if (Direction == 0 || text != searchText_) {
        searchText_ = text;
        searchOrdinal_ = 0;
        searchPage_ = 1;
        Direction = Direction == 1 ? 1 : 0;
    }
    // With no match to go on from, the arrows start at the page being shown: after a failed
    // search, pressing forward on page 4 looks from page 4.
    if (Direction != 0 && searchOrdinal_ == 0) {
        searchPage_ = currentPage_;
    }
    searching_ = true;
    PanelBuscar->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The run works on copies, so a search that finds nothing leaves the last match's position as
    // it was.
    int page = searchPage_, ordinal = searchOrdinal_;
    TPreviewMatch m;
    bool found = false;
    try {
        run_->StopAhead();
        found = run_->Search(text, Direction, page, ordinal, m, [this](int P) {
            LabelBusca->setText(ToQString("P\xE1g. " + std::to_string(P)));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            // Returning false stops the search. A result other than 0 means that done has been
            // called and the window is closing.
            return PanelBuscar->isVisible() && result() == 0;
        });
    } catch (const std::exception& e) {
        found = false;
        LastMessage = e.what();
    }
    QApplication::restoreOverrideCursor();
    LabelBusca->setText("Buscar");
    PanelBuscar->setEnabled(true);
    searching_ = false;
    if (found) {
        // The position and the match are stored before ShowPage, which would otherwise drop the
        // highlight on changing the page.
        searchPage_ = page;
        searchOrdinal_ = ordinal;
        match_ = m;
        matchShown_ = true;
        if (page != currentPage_) ShowPage(page);
        else ConteImatge->update();
        // The match comes into sight.
        const int y = static_cast<int>(m.Top * zoom_ / 100), margin = static_cast<int>(30 * zoom_ / 100);
        QScrollBar* v = Contenedor->verticalScrollBar();
        if (y - margin < v->value()) v->setValue(y - margin);
        else if (y + margin > v->value() + Contenedor->viewport()->height())
            v->setValue(margin + y - Contenedor->viewport()->height());
        // The first match from the start of the listing has none before it, so the backward arrow
        // is switched off; finding one with either arrow enables both.
        if (Direction == 0) BotoBuscaAnt->setEnabled(false);
        BotoBuscaSeg->setEnabled(true);
        if (Direction != 0) BotoBuscaAnt->setEnabled(true);
    } else {
        // Nothing is reported when the search stopped because the window is closing. The arrow of
        // the direction that ran out is disabled until a match is found or the text is edited.
        if (result() == 0 && !Trim(text).empty())
            message("No se ha encontrado \"" + text + "\"");
        if (Direction == 1) BotoBuscaAnt->setEnabled(false);
        else BotoBuscaSeg->setEnabled(false);
        resumeThumbnails();
    }
}

// ---------------------------------------------------------------------------
// Thumbnails

void TFPreview::ShowThumbnails(bool On) {
    // The thumbnails are painted from stored pages, so without the cache the panel stays closed.
    // Switching it off also stops the worker, whose one task here is to fill it. Both ways end in
    // applyZoom, because the panel takes width from the page.
    if (On && run_ && !run_->CacheOn()) On = false;
    thumbnailsOn_ = On;
    ThumbsPanel->setVisible(On);
    if (!On) {
        if (run_) run_->StopAhead();
        applyZoom();
        return;
    }
    if (!run_) return;
    // The pages stored so far, painted here; the rest arrive from the worker.
    for (int n = 1; n <= run_->PageCache().Count(); ++n) {
        if (thumbs_.count(n)) continue;
        TPreviewPage p;
        std::string b;
        if (run_->PageCache().Read(n, b) && p.Load(b)) thumbnailReady(n, Thumbnail(p, run_->PageWidth(), run_->PageHeight()));
    }
    resumeThumbnails();
    applyZoom();
}

void TFPreview::resumeThumbnails() {
    // The one place that starts the worker. It is called after work that may have stopped it, and
    // does nothing when the panel is closed, the cache is off or the run has no more pages to
    // make.
    if (thumbnailsOn_ && run_ && run_->CacheOn() && !run_->Finished()) run_->StartAhead();
}

void TFPreview::thumbnailReady(int Page, const QImage& Image) {
    // A page can arrive twice, once painted by ShowThumbnails and once from the worker, and the
    // second is dropped. An image that arrives after the panel was closed is dropped too;
    // ShowThumbnails paints it from the cache when the panel opens again.
    if (!thumbnailsOn_ || thumbs_.count(Page)) return;
    thumbs_[Page] = Image;
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(Image)), QString::number(Page));
    item->setData(Qt::UserRole, Page);
    ThumbsList->addItem(item);
    ThumbsList->sortItems();
    if (run_) ThumbsTitol->setText(ToQString("  Total P\xE1ginas " + std::to_string(run_->PagesProduced())));
    updateNavigationButtons();
}

// ---------------------------------------------------------------------------
// Output

void TFPreview::message(const std::string& Text) {
    LastMessage = Text;
    try {
        ShowMessageBox(Text, dkInformation, dbOK, 0, FromQString(windowTitle()));
    } catch (...) {
        // no message window installed: LastMessage keeps it
    }
}

// Runs a print or export job on the listing itself. The preview's run is ended first so the job
// has the listing alone, and a new run is begun afterwards at the same page. Callers must read
// what they need from run_ before calling, since it is gone when the job runs. An exception from
// the job becomes a message.
void TFPreview::outputJob(const std::function<void(TInforme&)>& Job) {
    if (!listing_ || busy_) return;
    TInforme& listing = *listing_;
    const int page = std::max(1, currentPage_);
    const bool prompts = listing.PromptIds.Count() > 0;
    busy_ = true;
    EndPreview();
    listing_ = &listing;
    std::string error;
    try {
        Job(listing);
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Must be cleared before BeginPreview below, because ShowPage refuses to work while it is set.
    busy_ = false;
    // A cancelled dialog leaves the stop request behind: the preview runs on.
    listing.CancelRequest = false;
    listing.AbortRequest = false;
    if (!error.empty()) message(Trim(error));
    // A listing with prompts printed its answers: the preview ends there.
    if (prompts && error.empty()) {
        done(4);
        return;
    }
    try {
        // If the preview cannot be begun again there is nothing left to show, so the window closes
        // with the code for leaving.
        run_ = nullptr;
        BeginPreview(listing);
        if (page > 1) ShowPage(page);
    } catch (const std::exception& e) {
        message(e.what());
        done(4);
    }
}

void TFPreview::PrintClick() {
    if (dynamic_cast<TPreguntaFormula*>(focusWidget())) {
        Edit1->setFocus();   // the first press only leaves the box
        return;
    }
    // For the other kinds of final button this window prints nothing: code 5 tells the caller that
    // the user accepted.
    if (PrintIsAccept) {
        done(5);
        return;
    }
    // Read here because outputJob ends the run before the job starts.
    const int pages = run_ ? run_->PagesProduced() : 1;
    outputJob([pages](TInforme& Listing) {
        Listing.ShowPrintDialog = true;
        // A print dialog that is cancelled leaves through here, and outputJob brings the preview
        // back. The exception below is shown as a message by outputJob, and in that case
        // PreviewPrinted is not set.
        if (!Listing.PreparePrintJob(pages)) return;
        Listing.Print(true);
        if (Listing.NoData() && Listing.PagesProduced() == 0) throw Exception("No hay nada que imprimir");
        PreviewPrinted = true;
    });
}

void TFPreview::ExportClick() {
    const int page = currentPage_, pages = run_ ? run_->PagesProduced() : 1;
    outputJob([page, pages](TInforme& Listing) { Listing.ExportData(true, page, pages); });
}

// Lets the user change the printer and rebuilds the pages for it. The dialog runs while the old
// run is still alive, so cancelling or failing leaves the preview as it was. Only after it is
// accepted does the run end, as new paper or margins make its pages out of date.
void TFPreview::ConfigClick() {
    if (!listing_ || busy_ || !Config->isEnabled()) return;
    FocusPageBox();
    TInforme& listing = *listing_;
    TZQ1ConfiguracioImpressora& config = ZQ7GLOB->PrinterConfiguration;
    const int32_t language = config.Settings.ListingLanguage;
    TZQ7PrinterSetupDialog dialog(nullptr);
    dialog.Printer = &Printer();
    if (SetupDialogAnswer) dialog.RunDialog = SetupDialogAnswer;
    try {
        if (!dialog.Execute()) return;
    } catch (const std::exception& e) {
        message(e.what());
        return;
    }
    // A listing that forces its orientation keeps it.
    if (listing.Orientacion == toForzarVertical && config.Orientation != 1) config.Orientation = 1;
    if (listing.Orientacion == toForzarApaisada && config.Orientation == 1) config.Orientation = 2;
    const int page = std::max(1, currentPage_);
    EndPreview();
    // The listing's own printer is made again on the user's, as configured now.
    listing.SetPrinter(nullptr);
    ApplyReportDefaults(listing);
    config.Settings.ListingLanguage = language;
    // The language is saved before the dialog and put back after the defaults are applied, so
    // choosing a printer does not change it. The setting counts from 1 and SetIdioma from 0.
    listing.SetIdioma(language - 1);
    // The margins return to the listing's first values, as RunListingInPreview sets them before
    // its run.
    listing.SetMarIz(listing.FirstMarIz());
    listing.SetMarDe(listing.FirstMarDe());
    listing.SetMarSu(listing.FirstMarSu());
    listing.SetMarIn(listing.FirstMarIn());
    BeginPreview(listing);
    if (page > 1) ShowPage(page);
}

// Exports the pages to mail spool files through outputJob and passes them on as a message. Spool
// files from an earlier message are deleted before the new base name is taken. The job runs before
// outputJob returns, so it can set the local flag by reference; a job that fails or is cancelled
// leaves it false and nothing is composed.
void TFPreview::SendClick() {
    if (!listing_ || busy_ || !ZQ7BotoF2->isEnabled()) return;
    FocusPageBox();
    const int page = std::max(1, currentPage_), pages = run_ ? run_->PagesProduced() : 1;
    DeleteMailSpoolFiles();
    const std::string base = MailSpoolBaseName();
    bool exported = false;
    outputJob([&](TInforme& Listing) {
        Listing.AskMergeRange = true;
        exported = Listing.ExportForMerge(true, page, true, base, pages);
    });
    HideProgressWindow();
    if (!exported) return;
    // the pages go as one PDF named after the listing
    const std::string subject = Trim(listing_ ? listing_->ListingTitle : std::string());
    ComposeListingPages(subject, base);
    done(2);
}

void TFPreview::LinedPaperClick() {
    if (!listing_ || busy_ || !BotoPautat->isEnabled()) return;
    TInforme& listing = *listing_;
    const int page = std::max(1, currentPage_);
    // The shading is drawn into the pages, not laid over them: they are made again.
    EndPreview();
    listing.SetLinedPaper(!listing.LinedPaper);
    BeginPreview(listing);
    if (page > 1) ShowPage(page);
}

// ---------------------------------------------------------------------------
// Keys

bool TFPreview::eventFilter(QObject* Watched, QEvent* Event) {
    // ShowPage selects the whole page number, so Backspace right after a page change leaves the
    // box: to the search text when that is open, else to the last prompt. Plus and minus zoom,
    // digits and editing keys go through, and other printable characters are swallowed.
    if (Watched == Edit1 && Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        const QString t = k->text();
        if (k->key() == Qt::Key_Backspace && (Edit1->cursorPosition() == 0 || Edit1->selectedText() == Edit1->text())) {
            if (PanelBuscar->isVisible()) EditBusca->setFocus();
            else if (!prompts_.empty()) prompts_.back()->setFocus();
            return true;
        }
        if (t == "+") {
            ZoomIn();
            return true;
        }
        if (t == "-") {
            ZoomOut();
            return true;
        }
        if (t.size() == 1 && t[0].isPrint() && !t[0].isDigit()) return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// Gets the keys that the focused widget did not use. Escape is tested before busy_, so it works
// during a job; the other keys are dropped then.
void TFPreview::keyPressEvent(QKeyEvent* Event) {
    const int key = Event->key();
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    const bool inPrompt = dynamic_cast<TPreguntaFormula*>(focusWidget()) != nullptr;
    if (key == Qt::Key_Escape) {
        done(4);
        return;
    }
    if (busy_) return;
    // Which listing this is (library and name, or its file), and the
    // designer's kind: keys for whoever supports the person.
    if ((Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == (Qt::ControlModifier | Qt::AltModifier)) {
        if (key == Qt::Key_Z) {
            setWindowTitle(ToQString(ListingIdentification));
            return;
        }
        if (key == Qt::Key_D) {
            if (DesignerSwitchKeyAllowed) DesignerKind = DesignerKind == 1 ? 0 : 1;
            return;
        }
    }
    switch (key) {
        case Qt::Key_PageDown:
            if (ctrl) GoLast();
            else GoNext();
            return;
        case Qt::Key_PageUp:
            if (ctrl) GoFirst();
            else GoPrevious();
            return;
        case Qt::Key_F3:
            ToggleSearch();
            return;
        case Qt::Key_F5:
            if (BotoThumbs->isEnabled()) ShowThumbnails(!ThumbsPanel->isVisible());
            return;
        case Qt::Key_F6:
            LinedPaperClick();
            return;
        case Qt::Key_F7:
            HintClick();
            return;
        case Qt::Key_Space:
            // Space on a record in hint mode hands it over, as a click does.
            if (PreviewHintMode && HintFileNumber != 0 && !HintKey.empty() && !inPrompt) {
                done(8);
                return;
            }
            break;
        case Qt::Key_Home:
            if (!prompts_.empty()) prompts_.front()->setFocus();
            return;
        // The arrows depend on the state: they do nothing in a prompt box, step through matches
        // while the search panel is open, turn pages when the whole page is in view, and otherwise
        // scroll by ten steps.
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (inPrompt) return;
            if (PanelBuscar->isVisible()) {
                if (key == Qt::Key_Up && BotoBuscaAnt->isEnabled()) Search(1);
                if (key == Qt::Key_Down && BotoBuscaSeg->isEnabled()) Search(2);
                return;
            }
            if (fitPage_) {
                if (key == Qt::Key_Up) GoPrevious();
                else GoNext();
            } else {
                QScrollBar* v = Contenedor->verticalScrollBar();
                v->setValue(v->value() + (key == Qt::Key_Up ? -1 : 1) * v->singleStep() * 10);
            }
            return;
        case Qt::Key_Plus:
            // In the search text and in the prompt boxes plus and minus belong to what is being
            // typed, so they do not zoom.
            if (focusWidget() != EditBusca && !inPrompt) ZoomIn();
            return;
        case Qt::Key_Minus:
            if (focusWidget() != EditBusca && !inPrompt) ZoomOut();
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(Event);
}

// Closing the window arrives here through QDialog and gives 2; Escape is handled in keyPressEvent
// and gives 4.
void TFPreview::reject() { done(2); }

// ---------------------------------------------------------------------------
// The program's preview and the runner's entry

namespace {
TFPreview* previewForm = nullptr;
}

// One form serves all listings and is made on first use, so settings such as the open thumbnail
// panel pass from one listing to the next. References obtained here end with FreePreviewForm; a
// later call makes a new form.
TFPreview& PreviewForm() {
    if (!previewForm) previewForm = new TFPreview(nullptr);
    return *previewForm;
}

void FreePreviewForm() {
    delete previewForm;
    previewForm = nullptr;
}

// The number is a text looked up for the button's tooltip, and the caption stands in when that
// text is empty. Kinds above 5 or below 0 share the last entry.
TPreviewFinalButton PreviewFinalButton(int Kind) {
    switch (Kind) {
        case 0: return {"tBoto_FIN_Impres", 266, "Imprimir"};
        case 1: return {"tBOTO_FIN_Carta", 269, "Cartas"};
        case 2: return {"tBoto_FIN_eMail", 246, "E-mail"};
        case 3: return {"tBoto_FIN_SerieEMail", 267, "E-mails"};
        case 4: return {"tBoto_FIN_Fax", 246, "Fax"};
        case 5: return {"tBoto_FIN_SerieFax", 268, "Faxes"};
        default: return {"tBoto_FIN_SerieFax", 246, "Faxes"};
    }
}

// Prepares the listing and the shared form for one runner, begins the preview, and returns the
// code the dialog was closed with. The buttons, the identification and the paper are set before
// BeginPreview, because that call already makes and shows the first page.
int RunListingInPreview(TInforme3& Runner) {
    TInforme& report = Runner.GetReport();
    report.SetMarSu(report.FirstMarSu());
    report.SetMarIn(report.FirstMarIn());
    report.SetMarDe(report.FirstMarDe());
    report.SetMarIz(report.FirstMarIz());
    Runner.EnsureLoaded();
    // Empty runner variables leave the report's own in place.
    if (!Runner.Variables()->Text().empty()) report.Variables()->Assign(*Runner.Variables());
    TFPreview& f = PreviewForm();
    const bool host = !Trim(ZQ7GLOB->HostProgramCode).empty();
    f.Config->setEnabled(Runner.ConfigButtonEnabled || Runner.PreviewKind == 1);
    f.DefinirLlistat->setEnabled(Runner.DefineButtonEnabled && !host);
    f.ZQ7BotoF2->setEnabled(Runner.SendButtonEnabled && !host);
    f.ZQ7BotoF4->setEnabled(Runner.ExportButtonEnabled);
    const TPreviewFinalButton final = PreviewFinalButton(Runner.PreviewKind);
    std::string hint = DllHintText(Runner.FitxerIdioma(), static_cast<uint16_t>(final.HintText));
    f.Imprimir->setText(ToQString(final.Caption));
    f.Imprimir->setToolTip(ToQString(hint.empty() ? final.Caption : hint));
    f.PrintIsAccept = Runner.PreviewKind != 0;
    // The export button names the kinds it offers.
    const std::string kinds = PreviewExportKindsList(report.ElectronicInvoice);
    const std::string exportHint = DllHintText(Runner.FitxerIdioma(), 471);
    // The list of kinds replaces the "%s" of the text: "Export (%s)" with "A, B" gives "Export (A,
    // B)". A text without the mark gives way to the list alone.
    const size_t slot = exportHint.find("%s");
    f.ZQ7BotoF4->setToolTip(ToQString(slot == std::string::npos ? kinds
                                                                : exportHint.substr(0, slot) + kinds + exportHint.substr(slot + 2)));
    try {
        // ShowPage looks for attachments by this name, so it has to be set before the first page
        // is shown.
        f.ListingIdentification =
            Runner.Llibreria ? ExtractFileName(Runner.Llibreria->GetFileName()) + " - " + Runner.Nom() : Runner.FitxerInforme();
    } catch (...) {
    }
    // A listing with its own paper shows it in the user's printer settings too.
    if (report.Papel >= 0 && (report.Papel > 0 || (report.AnchoPapel > 0 && report.AltoPapel > 0))) {
        // A negative Papel leaves the settings alone. A positive one is a standard size, so length
        // and width are cleared; 0 counts only with both measures given, which are then copied.
        TZQ1ConfiguracioImpressora& c = ZQ7GLOB->PrinterConfiguration;
        c.Orientation = report.Orientacion == toForzarApaisada ? 2 : 1;
        if (report.Papel != 0) {
            c.PaperSize = static_cast<uint16_t>(report.Papel);
            c.PaperLength = c.PaperWidth = 0;
        } else {
            c.PaperSize = 256;
            c.PaperLength = static_cast<uint16_t>(report.AltoPapel);
            c.PaperWidth = static_cast<uint16_t>(report.AnchoPapel);
        }
    }
    int result = 0;
    f.SetLanguageFile(report.FitxerIdioma());
    f.BeginPreview(report);
    // Ends the run and hides the window on every way out, an exception included. Code 8 is the
    // exception: a record was handed over, and the run stays open so that the caller can come back
    // to it. The struct reads result by reference, so the code must be stored there before
    // returning.
    struct TClose {
        TFPreview& f;
        int& result;
        ~TClose() {
            if (result != 8) {
                f.EndPreview();
                f.hide();
            }
        }
    } close{f, result};
    // Done after BeginPreview, which sets a caption of its own from the listing's title.
    if (!Runner.PreviewCaption.empty()) f.setWindowTitle(ToQString(Runner.PreviewCaption));
    // The first page has already been tried, so a count of 0 means that the listing is empty. The
    // user is told, and the window is not opened.
    if (f.Run()->PagesProduced() == 0) {
        ShowDesignerWarning(DllText(Runner.FitxerIdioma(), 40002), DllText(Runner.FitxerIdioma(), 45019));
        result = 4;
        return result;
    }
    f.setResult(0);
    result = f.exec();
    return result;
}

// Connects this window to hooks that other code calls, so that code need not know the form. Until
// it has run, those hooks do not lead here.
void InstallPreviewWindow() {
    ListingPreviewWindow = [](TInforme3& Runner) { return RunListingInPreview(Runner); };
    ListingJobWindowHooks.Preview = [](TInforme3& Runner, ListingJob&) { return RunListingInPreview(Runner); };
    // a listing by fax or e-mail: its pages travel as one PDF to the request's addressee
    ListingJobWindowHooks.ComposePages = [](const TListingRequestSettings& S, const std::string& Subject,
                                            const std::string& Base) {
        // The search kind arrives as text and is held between 0 and 3: "7" becomes 3.
        OpenCorrespondenceWith(S.EmailCode, S.EmailCompany, S.EmailPerson, S.EmailAddress, S.EmailFax, S.EmailStreet,
                               S.EmailLocality, S.EmailCountry, Subject, Base, "", S.PdfCorrection,
                               std::clamp(ValInt(S.EmailSearch), 0, 3));
    };
}
