#include "listing/windows/ZQ7FIMTH.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QWidget>

#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "core/zq7Idiom.h"
#include "listing/ListingJobs.h"
#include "platform/ui/windows/Controls.h"

// A variable, so another test can take the place of the system's; showTrayIcon asks it each time
// it is about to make an icon.
bool (*PrintJobsTrayAvailable)() = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

namespace {

template <class T>
T* place(TWinControl* Parent, TComponent* Owner, int Left, int Top, int Width, int Height) {
    auto* c = new T(Owner);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

std::unique_ptr<TZQ7FIMTH> window;
// At most one of trayIcon and trayStandIn exists at a time; showTrayIcon returns early when either
// is there.
std::unique_ptr<QSystemTrayIcon> trayIcon;

std::unique_ptr<QWidget> trayStandIn;

QIcon jobsIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(0x00, 0x75, 0xEA));
    return QIcon(pixmap);
}

std::string trayTip() { return (CaptionTextOr(5100, "Listados en curso de ") + ZQ7GLOB->ProgramName).substr(0, 127); }

// Where the desktop has no notification area (a bare X server) a small window
// at the screen's bottom right stands in for the icon: its menu's one entry
// opens the jobs window.
void showTrayStandIn() {
    if (trayStandIn) return;
    const QString tip = QString::fromLatin1(trayTip().c_str());
    trayStandIn = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    // The person's window keeps the keyboard.
    trayStandIn->setAttribute(Qt::WA_ShowWithoutActivating);
    trayStandIn->setObjectName("ZQ7FIMTHTray");
    trayStandIn->setWindowTitle(tip);
    auto* button = new QToolButton(trayStandIn.get());
    button->setObjectName("ZQ7FIMTHTrayButton");
    button->setIcon(jobsIcon());
    button->setText(tip);
    button->setToolTip(tip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    QAction* open = menu->addAction(jobsIcon(), tip);
    open->setObjectName("ZQ7FIMTHTrayEntry");
    // The window is asked for at the click, so no pointer to a freed window is kept.
    QObject::connect(open, &QAction::triggered, [] { PrintJobsWindow()->TrayIconMessage(); });
    button->setMenu(menu);
    auto* layout = new QHBoxLayout(trayStandIn.get());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(button);
    trayStandIn->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Needs the size from adjustSize. An area ending at x 1919 and a width of 200 give 1711, a
        // margin of 8 pixels.
        trayStandIn->move(area.right() - trayStandIn->width() - 8, area.bottom() - trayStandIn->height() - 8);
    }
    trayStandIn->show();
}

// The tray icon of background jobs; its click opens the jobs window.
void showTrayIcon(bool Show) {
    if (!Show) {
        trayIcon.reset();
        trayStandIn.reset();
        return;
    }
    if (trayIcon || trayStandIn) return;
    if (!PrintJobsTrayAvailable()) {
        showTrayStandIn();
        return;
    }
    trayIcon = std::make_unique<QSystemTrayIcon>(jobsIcon());
    trayIcon->setToolTip(QString::fromLatin1(trayTip().c_str()));
    QObject::connect(trayIcon.get(), &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger) PrintJobsWindow()->TrayIconMessage();
    });
    trayIcon->show();
}

}  // namespace

TZQ7FIMTH::TZQ7FIMTH(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7FIMTH");
    SetCaption(" Listados en Curso");
    BorderStyle = bsDialog;
    SetBounds(0, 0, 448, 272);
    Requadre = place<TZQ7Bevel>(this, this, 4, 2, 440, 232);
    Lista = place<TZQ7SGrid>(this, this, 12, 10, 424, 180);
    Lista->SetColCount(2);
    Lista->FixedCols = 0;
    Lista->FixedRows = 1;
    Lista->SetRowCount(2);
    // a list to look at, not to edit: its rows are never dropped as blank
    Lista->PermetEnBlanc = true;
    Lista->PermetUltimaEnBlanc = true;
    Lista->OnEntraLinea = [this](TObject*, int, int ARow) { ListaSelectCell(ARow); };
    KeyPreview = true;
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { FormKeyDown(Key); };
    OnShow = [this](TObject*) { FormActivate(); };
}

TZQ7FIMTH::~TZQ7FIMTH() = default;

void TZQ7FIMTH::RefreshJobList() {
    SetCaption(" " + CaptionTextOr(5102, "Listados en Curso"));
    Lista->SetCells(0, 0, CaptionTextOr(5103, "Listado"));
    Lista->SetCells(1, 0, CaptionTextOr(5104, "Estado"));
    const int n = static_cast<int>(PrintJobQueue.size());
    // The headings take one row: three jobs make four rows, and an empty queue keeps one blank row
    // under them.
    Lista->SetRowCount(n == 0 ? 2 : n + 1);
    if (n == 0) {
        Lista->SetCells(0, 1, "");
        Lista->SetCells(1, 1, "");
    }
    for (int i = 0; i < n; ++i) {
        const ListingJob& job = PrintJobQueue[static_cast<size_t>(i)]->Job;
        Lista->SetCells(0, i + 1, job.Title.empty() ? job.ListingName : job.Title);
        Lista->SetCells(1, i + 1, i == 0 ? CaptionTextOr(5105, "Imprimiendo") : CaptionTextOr(5106, "En espera"));
    }
    // A shorter queue can leave the selection past the end: from row 3, with two jobs left, it
    // moves to row 2. DEL is judged after that; the null check covers calls made before
    // FormActivate creates it.
    if (Lista->Row() >= Lista->RowCount()) Lista->SetRow(Lista->RowCount() - 1);
    if (DEL) DEL->SetEnabled(Lista->Row() >= 2);
}

void TZQ7FIMTH::TrayIconMessage() {
    // The window may be open already, and a second ShowModal must not start.
    if (Visible()) return;
    RefreshJobList();
    ShowModal();
}

void TZQ7FIMTH::FormActivate() {
    RefreshJobList();
    // The rest is done once, at the first showing; later ones only refresh the list.
    if (activated_) return;
    Lista->DefaultRowHeight = 19;
    Lista->RowSelect = true;
    Lista->FixarRowSelect = true;
    Lista->SetFrameColor(0x00EA7500);
    Lista->SetFrameHighlightColor(0x00FFEAD5);
    Lista->ColWidths = {332};
    OK = place<TZQ7BotoAceptar>(this, this, 403, 232, 34, 34);
    OK->ModalResult = mrOk;
    OK->WantArrows = true;   // Up and Down move the list's selection
    DEL = place<TZQ7BotoDEL>(this, this, 403 - 34, 232, 34, 34);
    DEL->OnClick = [this](TObject*) { ZQ7BotoDELClick(); };
    SetActiveControl(OK);
    TranslateComponent(this);
    activated_ = true;
    ArrangeButtonRow({OK, DEL});
    const int inset = ThemesEnabled() ? 7 : 8;
    Requadre->SetBounds(ThemesEnabled() ? 5 : 4, 2, ClientWidth() - inset, ClientHeight() - 40);
    // Rows of 19 pixels and a line, and the border: the height leaves 3 over 20.
    int h = Requadre->Height() - 40;
    while (h > 0 && h % 20 != 3) --h;
    // A height of 152 comes down to 143, seven rows of 20 and the 3 left over; the loop stops at 0
    // when nothing fits.
    Lista->SetBounds(Requadre->Left() + 8, Requadre->Top() + 8, Requadre->Width() - 16, h);
    Lista->FitLastColumn();
    if (Lista->RowCount() > 1) Lista->SetRow(1);
    DEL->SetEnabled(Lista->Row() >= 2);
}

void TZQ7FIMTH::FormKeyDown(uint16_t& Key) {
    if (Key == VK_DOWN || Key == VK_UP) {
        // A focused list gets the key untouched; otherwise the row is moved here, between 1 and
        // the last, and Key 0 marks the key as used.
        if (Lista->HoldsFocus()) return;
        if (Key == VK_DOWN && Lista->Row() < Lista->RowCount() - 1) Lista->SetRow(Lista->Row() + 1);
        if (Key == VK_UP && Lista->Row() > 1) Lista->SetRow(Lista->Row() - 1);
        ListaSelectCell(Lista->Row());
        Key = 0;
    } else if (Key == VK_DELETE) {
        if (DEL && DEL->Enabled()) DEL->PerformClick();
        Key = 0;
    } else if (Key == VK_RETURN) {
        if (OK) OK->PerformClick();
        Key = 0;
    }
}

void TZQ7FIMTH::ListaSelectCell(int ARow) {
    if (DEL) DEL->SetEnabled(ARow >= 2);
}

void TZQ7FIMTH::ZQ7BotoDELClick() {
    const int row = Lista->Row();
    if (row < 2) return;
    // Row 2 is queue entry 1, the first waiting job; the refresh then fits the selection to what
    // is left.
    DiscardPrintJob(row - 1);
    RefreshJobList();
}

TZQ7FIMTH* PrintJobsWindow() {
    if (!window) window = std::make_unique<TZQ7FIMTH>(nullptr);
    return window.get();
}

void FreePrintJobsWindow() {
    // The icons go first: a click on one after the window was freed would make PrintJobsWindow
    // build a new one.
    trayIcon.reset();
    trayStandIn.reset();
    window.reset();
}

void InstallPrintJobsWindow() {
    ListingJobWindowHooks.TrayIcon = showTrayIcon;
    ListingJobWindowHooks.QueueChanged = [] {
        // Tests window itself, since PrintJobsWindow would create one; a hidden window is brought
        // up to date by TrayIconMessage when it opens.
        if (window && window->Visible()) window->RefreshJobList();
    };
}
