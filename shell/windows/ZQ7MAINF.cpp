/*
 * Builds and runs the program's main MDI window: menu, header with session panels, side bar of
 * function keys and the area that holds the child windows. Menu items, panels, buttons and keys
 * end in RunCommand, which looks up a numeric tag in Commands, runs the function found there and
 * refreshes the session texts. Changes that arrive in the middle of other work are posted as
 * messages and handled later in WndProc, which rebuilds menus, window list or layout. LayoutWindow
 * applies the geometry kept in layout_, which the painting functions read as well. Closing goes
 * through CloseQuery, which may refuse, and then FormClose, which stores the user's state and may
 * start a program named in RestartProgram. InstallShellWindows connects the session hooks and an
 * application-wide event filter for keys, wheel and tool-tips.
 */
#include "shell/windows/ZQ7HELP3F.h"
#include "shell/windows/ZQ7MAINF.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backup/ZQ7CSDPLlista.h"
#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/MdiHost.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/win/WinProcess.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7Macros.h"
#include "shell/ZQ7USUAR.h"
#include "shell/windows/ZQ7HELP3F.h"
#include "shell/windows/ZQ7MACROF.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/windows/ZQ7FIDXF.h"
#include "richtext/windows/ZQ7MERGEF.h"

// Functions that other units fill in. The code here tests each one before calling it, so a service
// that was not installed is either skipped or reported by its command.
TMainWindowHooks MainWindowHooks;
// Set by the constructor and cleared by the destructor. The hooks and the application event filter
// test it for null, since they can run before the window exists and after it has gone.
TZQ7MainF* ZQ7MainF = nullptr;

namespace {

// Messages the window posts to itself or receives through WndProc. TShellKeys posts the help
// scrolling and help search messages by their plain values 0x867 and 0x868, so a change of those
// two here must be made there too.
constexpr unsigned WM_TEXTSCHANGED = 0x4C8, WM_LASTLISTINGCHANGED = 0x4E4,
                   WM_RELAYOUT = 0x4E9, WM_CLICKFUNCTIONKEY = 0x84C, WM_WINDOWLISTCHANGED = 0x863,
                   WM_CHILDDEACTIVATED = 0x864, WM_FREEHELPHINT = 0x866, WM_SCROLLHELP = 0x867, WM_HELPSEARCH = 0x868;
constexpr int kSideBarWidth = 191;
const QColor kNavy(0, 0, 128);
const QColor kFrame(0x00, 0x75, 0xEA);   // $EA7500 as the class library writes BGR

// Turns the program's byte strings, whose accented letters are written as \x escapes, into Qt
// text. Text goes through here before it reaches a widget or a path.
QString Q(const std::string& S) { return ToQString(S); }

std::string WithoutAmpersand(std::string S) {
    // The usual erase and remove pair drops the ampersands that mark access keys: "Crear / Borrar
    // &Usuarios" becomes "Crear / Borrar Usuarios", fit for a message box title.
    S.erase(std::remove(S.begin(), S.end(), '&'), S.end());
    return Trim(S);
}

std::string TextOr(int Number, const std::string& Default) { return CaptionTextOr(Number, Default); }

// The key a menu item was given, as the menu shows it after its caption.
std::string ShortCutText(uint16_t ShortCut) {
    // The low byte is the key and the higher bits are the modifiers. For F5 the key is 0x74, and
    // 0x74 - 0x70 + 1 gives 5, so with scCtrl set the result is a tab and "Ctrl+F5". A key outside
    // F1 to F12 gives no text.
    const int key = ShortCut & 0xFF;
    if (key < VK_F1 || key > VK_F12) return "";
    return std::string("\t") + ((ShortCut & scCtrl) ? "Ctrl+" : "") + "F" + IntToStr(key - VK_F1 + 1);
}

// These two program codes hide the user selection item, disable the exercise switch and are passed
// on to the layout computation.
bool IsHQHJ() {
    const std::string& c = ZQ7GLOB->ProgramCode;
    return c == "HQ" || c == "HJ";
}

// RGB of the class library's BGR colour less Amount (green less Amount - 2).
QColor Darken(const QColor& C, int Amount) {
    // Clamping keeps dark colours valid, since a component below 0 would make the QColor invalid.
    // A grey of 240, 240, 240 darkened by 65 gives 175, 177, 175.
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    return QColor(clamp(C.red() - Amount), clamp(C.green() - (Amount - 2)), clamp(C.blue() - Amount));
}

// A widget that paints itself through a function.
class TPaintedWidget : public QWidget {
public:
    // Called inside the paint event with a painter already open on the widget, so the function
    // must not open a second one on it. It reads the window's state at each repaint, which is why
    // an update() is enough after a layout change.
    std::function<void(QWidget*, QPainter&)> Paint;
    std::function<void(QMouseEvent*)> Pressed;
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (Paint) Paint(this, p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (Pressed) Pressed(e);
    }
};

// One of the makers' exports; what stops it is said.
void RunMakerExport(bool Structure) {
    // Both callers run this from a button's signal. Exceptions must not travel through Qt's signal
    // delivery, so they end here in a message box.
    const char* caption = Structure ? "ZQ8 ExportaSTRUC" : "ZQ8 Genera Fitxer contingut DBF";
    try {
        if (Structure) ExportaStrucClick();
        else GeneraZQ8DBFClick();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkError, dbOK, 0, caption);
    }
}

// A header panel or side-bar caption that answers a click.
class TClickLabel : public QLabel {
public:
    // Runs on the press of the left button, not on its release. An empty function makes the label
    // ignore clicks.
    std::function<void()> Clicked;
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && Clicked) Clicked();
    }
};

}  // namespace

// The table behind the menu, built at the first call and returned by reference afterwards. Each
// row holds the component name, caption, command tag, help number and depth. The order matters:
// buildMenus hangs a row of level 1 or 2 under the latest row one level higher, so "Membrete de
// Fax" lands under "Membretes y Piés". Literals such as "\xED" "a" are split because the
// hexadecimal escape would otherwise swallow the letter that follows.
const std::vector<TMainMenuEntry>& MainMenuEntries() {
    static const std::vector<TMainMenuEntry> entries = {
        {"Inici", "&Configuraci\xF3n", 9600, 1000, 0},
        {"ActivacinClienteServidor1", "Activaci\xF3n Cliente/Servidor", 9614, 115, 1},
        {"CrearBorrarUsuario1", "Crear / Borrar &Usuarios", 9904, 420, 1},
        {"NivelesdeAcceso1", "&Niveles de Acceso", 9905, 285, 1},
        {"ConfiguracionUsuarioG", "&Terminal Usuario", 9613, 50, 1},
        {"SeleccionUsuarioG", "&Selecci\xF3n Usuario", 9625, 45, 1},
        {"NuevaEmpresaG", "Crear / Borrar &Empresa", 10305, 95, 1},
        {"AbrirEmpresaG", "Seleccionar E&mpresa", 9609, 100, 1},
        {"DatosEmpresaG", "&Datos Iniciales", 10110, 120, 1},
        {"ConfiguracionEmpresaG", "Definir &Operaciones", 10111, 170, 1},
        {"MembretesG", "Membretes y Pi\xE9s", 10205, 150, 1},
        {"PrimeraPaginaG", "Membrete Primera P\xE1gina", 3100, 155, 2},
        {"PaginasSiguientesG", "Membrete P\xE1ginas Siguientes", 3101, 160, 2},
        {"Cartas1", "Membrete de Cartas", 3103, 164, 2},
        {"PortadadeFax1", "Membrete de Fax", 3102, 168, 2},
        {"PideeMail1", "Pi\xE9 de E-Mail", 3104, 169, 2},
        {"AccesoOperacionesG", "&Acceso de los Usuarios", 9701, 290, 1},
        {"CambioFechaG", "Cambio de &Fecha", 9610, 215, 1},
        {"AgendaG", "A&genda", 10199, 220, 1},
        {"SalirG", "Sa&lir del Programa", 9607, 230, 1},
        {"Complementos", "Co&mplementos", 9616, 17000, 0},
        {"Utilidades", "&Utilidades", 9605, 1000, 0},
        {"DuplicacionDatosU", "&Duplicaci\xF3n de Datos", 10202, 16050, 1},
        {"RecuperacionDatosU", "&Recuperaci\xF3n del Duplicado", 10307, 16100, 1},
        {"IndexacionU", "&Indexaci\xF3n Ficheros Empresa", 10233, 16300, 1},
        {"ReconstruccionU", "Re&construcci\xF3n Ficheros Empresa", 10234, 16350, 1},
        {"ListadeEmpresasU", "&Lista de Empresas", 10301, 385, 1},
        {"CambiarNumeroU", "Cambiar &N\xFAmero de Empresa", 10204, 16250, 1},
        {"TransformarFicherosEmpresasU", "&Transformar Ficheros Empresas", 9901, 350, 1},
        {"Accesorios1", "&Accesorios", 9617, 1000, 0},
        {"MacrosG", "&Macros de Ventana", 10302, 85, 1},
        {"CopiaSeguridadU", "&Copia de Seguridad", 10203, 16150, 1},
        {"RecuperacionCopiaU", "R&ecuperaci\xF3n Copia de Seguridad", 10306, 16200, 1},
        {"CalculadoraA", "C&alculadora", 9618, 390, 1},
        {"CorrespondenciaU", "C&orrespondencia", 10232, 16400, 1},
        {"Ventanas", "&Ventanas", 9606, 18000, 0},
        {"MenuVolveraltimoListado", "Volver \xDAltima Lista", 10308, 18000, 1},
        {"CerrarTodasV", "&Cerrar Todas", 9652, 18000, 1},
        {"Ayudas", "A&yudas", 9611, 1000, 0},
        {"TemasA", "&Gu\xED" "a del Usuario", 9612, 19010, 1},
        {"UltimasRevisionesA", "\xDAltimas &Versiones", 9615, 19020, 1},
        {"ServiciosenLnea1", "&Servicios y Herramientas", 10259, 19030, 1},
        {"InformacionProgramaA", "&Informaci\xF3n del Programa", 9654, 19040, 1},
    };
    return entries;
}

// Builds the menu first, then the bars and the child area, and then registers the commands whose
// code is reached from here. Tags left without a function in Commands still have menu items, and
// RunCommand answers those with a message.
TZQ7MainF::TZQ7MainF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7MainF");
    HelpContext = 19000;
    FormStyle = fsMDIForm;
    WindowState = wsMaximized;
    KeyPreview = true;
    // Published before the window is complete, so code called during construction can already find
    // the window through the global pointer.
    ZQ7MainF = this;
    // Starts a program without waiting for it and tells whether it could be started. FormClose
    // uses it for the restart, and being a member it can be replaced.
    StartProgram = [](const std::string& Program, const std::vector<std::string>& Arguments) {
        QString path = Q(MapPath(Program));
        // A program written "NAME.EXE" runs as NAME here.
        if (!QFile::exists(path) && path.toUpper().endsWith(".EXE")) path.chop(4);
        QStringList args;
        for (const std::string& a : Arguments) args << Q(a);
        return QProcess::startDetached(path, args);
    };
    buildMenus();
    buildBars();
    // The commands whose windows are the main window's own, and those built
    // elsewhere that the hooks reach.
    Commands[9610] = [] { ShowWorkingDateDialog(); };
    Commands[10199] = [] { ShowCompanyAgenda(OperationAccess(10199) >= 3, false); };
    Commands[9607] = [this] { Close(); };
    Commands[9652] = [] { CloseAllChildWindows(); };
    Commands[9615] = [] { ShowLatestVersions(); };
    // The tag -1 has no menu item. It belongs to the year panel in the header, whose click runs
    // the exercise switch through RunCommand like the other commands.
    Commands[-1] = [this] { SwitchExercise(); };
    // The indexing runs with the company closed and opens it again.
    Commands[10233] = [] {
        // A false answer leaves the company as it is and skips the indexing. Once the session has
        // been closed, the final call with 0 has to follow, or the user would be left without the
        // company.
        if (!SwitchCompanySession(3, false)) return;
        SwitchCompanySession(1, false);
        ShowReindexWindow(true, false, false);
        SwitchCompanySession(0, false);
    };
    Commands[3104] = [] { EditEmailFooter(); };
    Commands[9613] = [] {
        if (!MainWindowHooks.TerminalSettings) throw Exception("La configuraci\xF3n del terminal no est\xE1 construida");
        MainWindowHooks.TerminalSettings();
    };
    Commands[10302] = [this] {
        if (!MainWindowHooks.WindowMacros) throw Exception("Las macros de ventana no est\xE1n construidas");
        // The child windows are closed before the macros window is opened, and only once the hook
        // is known to exist, so a missing service does not cost the user the open windows.
        CloseAllChildWindows();
        MainWindowHooks.WindowMacros();
    };
    OnResize = [this](TObject*) { LayoutWindow(); };
    OnClose = [this](TObject*) { FormClose(); };
    OnShow = [this](TObject*) { PostMessage(this, WM_WINDOWLISTCHANGED); };
    // Posted instead of called directly, so that the menu is rebuilt after the code that changed
    // the listing has returned.
    LastListingChanged = [this] { PostMessage(this, WM_LASTLISTINGCHANGED); };
    ShowSessionInfo();
}

TZQ7MainF::~TZQ7MainF() {
    // The child windows' own objects free their widgets: take them out of
    // the area first, so that the area does not free them too.
    if (mdi_)
        for (QMdiSubWindow* s : mdi_->subWindowList())
            if (QWidget* w = s->widget()) {
                // Taking the widget out of its frame leaves ownership with the child form. Qt
                // deletes the children of a destroyed parent, so a widget left inside would be
                // freed twice.
                w->setParent(nullptr, Qt::Window);
                w->hide();
            }
    // This function and the next one hold a pointer to this window and would be called on a
    // destroyed object if they stayed set.
    MDIChildHost = nullptr;
    LastListingChanged = nullptr;
    if (ZQ7MainF == this) ZQ7MainF = nullptr;
}

void TZQ7MainF::buildMenus() {
    Menu = new TMainMenu(this);
    Menu->SetName("Menu");
    // parents[n] is the item that receives rows of level n. Slot 0 is the root, and a row of level
    // 0 or 1 becomes the parent for the deeper rows after it. With "Configuración" in slot 1,
    // "Membretes y Piés" goes under it and then fills slot 2.
    TMenuItem* parents[3] = {Menu->Items(), nullptr, nullptr};
    for (const TMainMenuEntry& e : MainMenuEntries()) {
        auto* item = new TMenuItem(this);
        item->SetName(e.Name);
        item->Caption = e.Caption;
        item->Tag = e.Tag;
        item->HelpContext = e.Help;
        const int tag = e.Tag;
        // The tag is captured by value because the loop variable is gone by the time the item is
        // clicked.
        item->OnClick = [this, tag](TObject*) { RunCommand(tag); };
        parents[e.Level]->Add(item);
        if (e.Level < 2) parents[e.Level + 1] = item;
    }
    // Shown when the program can work on a data server; hidden here.
    Hidden = {9614, 10308};
    if (IsHQHJ()) Hidden.insert(9625);
    menuBar_ = new QMenuBar(Handle());
    // Keeps the bar inside the window on platforms with a global menu bar, since LayoutWindow
    // places it and counts its height.
    menuBar_->setNativeMenuBar(false);
    syncQtMenu();
}

// The Qt menu follows the menu items: captions, visibility, enabling, and
// the window list and modules filled when a menu opens.
void TZQ7MainF::syncQtMenu() {
    // The Qt menus are rebuilt from scratch, so pointers to the old actions in qtItems_ must go in
    // the same step.
    menuBar_->clear();
    qtItems_.clear();
    // Fills a menu depth first. An item with children becomes a submenu and has no click of its
    // own; a leaf becomes an action that clicks the TMenuItem, so both kinds of menu run the same
    // handler. A hidden item takes its whole subtree with it.
    std::function<void(QMenu*, TMenuItem*)> fill = [&](QMenu* menu, TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* item = parent->Items(i);
            if (Hidden.count(item->Tag)) continue;
            if (item->Count() > 0) {
                QMenu* sub = menu->addMenu(Q(item->Caption));
                fill(sub, item);
                qtItems_[item->Tag] = sub->menuAction();
                continue;
            }
            // Qt shows the part after the tab in the key column. It is display text and registers
            // no key with Qt: the keys themselves arrive through TShellKeys and RunShortCut.
            QAction* a = menu->addAction(Q(item->Caption + ShortCutText(item->ShortCut)));
            a->setEnabled(item->Enabled);
            a->setObjectName(Q(item->Name()));
            QObject::connect(a, &QAction::triggered, [item] { item->Click(); });
            qtItems_[item->Tag] = a;
        }
    };
    TMenuItem* root = Menu->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* top = root->Items(i);
        if (Hidden.count(top->Tag)) continue;
        QMenu* m = menuBar_->addMenu(Q(top->Caption));
        m->setObjectName(Q(top->Name()));
        fill(m, top);
        // The window list replaces what fill has just put into this menu once the main window is
        // visible. Until then the menu keeps the plain items.
        if (top->Tag == 9606) {
            windowsMenu_ = m;
            RebuildWindowList();
        }
        if (top->Tag == 9616) {
            // The modules are read from modules_ each time the menu opens, so
            // BuildExtraModulesMenu may change the list later without a rebuild. Each action holds
            // its own copy of the module, which stays valid if the list is replaced.
            QObject::connect(m, &QMenu::aboutToShow, [this, m] {
                m->clear();
                for (const TExtraModule& module : modules_) {
                    QAction* a = m->addAction(Q(module.Caption));
                    QObject::connect(a, &QAction::triggered, [this, module] { RunExtraModule(module); });
                }
                if (modules_.empty()) m->addAction(Q("(ning\xFAn complemento)"))->setEnabled(false);
            });
        }
    }
}

// "Ventanas": its own items ("Volver \xDAltima Lista" and its separator only
// while a listing is kept), then one item per child window, in child order,
// checked for the active one.
void TZQ7MainF::RebuildWindowList() {
    // During construction the window is not visible yet, and this return keeps the function away
    // from mdi_, which buildBars creates only after the menus. The OnShow handler posts the
    // message that brings it back here.
    if (!windowsMenu_ || !Handle()->isVisible()) return;
    windowsMenu_->clear();
    // Clearing the menu deletes its actions, so the kept pointers are dropped together with them.
    // CheckActiveWindow would otherwise touch deleted actions.
    windowItems_.clear();
    TMenuItem* top = ItemByTag(9606);
    for (int k = 0; top && k < top->Count(); ++k) {
        TMenuItem* item = top->Items(k);
        const bool shown = item->Tag == 10308 ? lastListingShown_ : !Hidden.count(item->Tag);
        if (!shown) continue;
        QAction* a = windowsMenu_->addAction(Q(item->Caption));
        a->setObjectName(Q(item->Name()));
        a->setEnabled(item->Enabled);
        QObject::connect(a, &QAction::triggered, [item] { item->Click(); });
        windowsMenu_->addSeparator();
    }
    const QMdiSubWindow* active = mdi_->activeSubWindow();
    for (QMdiSubWindow* s : mdi_->subWindowList()) {
        if (!s->isVisible()) continue;
        // Ampersands and outer blanks are removed because the caption serves as the key of the
        // window: the check mark and WindowItemClick compare it with titles cleaned in the same
        // way. The cleaning must stay the same in these places.
        const QString caption = s->windowTitle().remove('&').trimmed();
        QAction* a = windowsMenu_->addAction(caption);
        a->setCheckable(true);
        a->setChecked(active && active->windowTitle().remove('&').trimmed() == caption);
        QObject::connect(a, &QAction::triggered, [this, caption] { WindowItemClick(caption); });
        windowItems_.push_back(a);
    }
}

// Moves the check marks without rebuilding the menu, which is enough when another child becomes
// active but the list itself is unchanged. With no active child the marks are all cleared.
void TZQ7MainF::CheckActiveWindow() {
    const QMdiSubWindow* active = mdi_->activeSubWindow();
    const QString caption = active ? active->windowTitle().remove('&').trimmed() : QString();
    for (QAction* a : windowItems_) a->setChecked(active && a->text() == caption);
}

// Looks the window up again by caption instead of keeping a pointer in the action, as the child
// may have been destroyed since the menu was built. If no visible window has the caption, nothing
// happens.
void TZQ7MainF::WindowItemClick(const QString& Caption) {
    for (QMdiSubWindow* s : mdi_->subWindowList())
        if (s->isVisible() && s->windowTitle().remove('&').trimmed() == Caption) {
            mdi_->setActiveSubWindow(s);
            // Activating the frame is followed by giving the focus to the child's own widget, so
            // that keys go to it.
            if (QWidget* w = s->widget()) w->setFocus();
            return;
        }
}

// Returns the texts of the window menu as it stands, the fixed commands included, with "*" before
// a checked entry. A checked window titled "Clientes" gives "*Clientes". The list is empty before
// the menu exists.
std::vector<std::string> TZQ7MainF::WindowListItems() const {
    std::vector<std::string> items;
    if (!windowsMenu_) return items;
    for (QAction* a : windowsMenu_->actions()) {
        if (a->isSeparator() || !a->isVisible()) continue;
        items.push_back((a->isChecked() ? "*" : "") + FromQString(a->text()));
    }
    return items;
}

void TZQ7MainF::LastListingChangedNow() {
    // Stored first, because RebuildWindowList reads it to decide whether the item that goes back
    // to the listing is shown.
    lastListingShown_ = LastListingJob != nullptr;
    RebuildWindowList();
    // An unassigned tool-bar button stands for "Volver \xDAltima Lista" while there is one.
    const TMenuItem* item = ItemByTag(10308);
    for (TZQ7BotoFn* b : SpeedButtons)
        if (b && b->Tag == 1128) {
            b->SetEnabled(lastListingShown_ && item && item->Enabled);
            break;
        }
    if (LastListingProcedure && LastListingJob)
        LastListingProcedure(LastListingJob->Job.ListingName, LastListingJob->Job.Title);
}

// Index 0 to 7 stands for F5 to F12; an index outside that range, a missing button or a disabled
// one does nothing. The button's tag decides: 1128 goes back to the listing, 1122 plays a macro,
// and another positive tag is looked up in the tool-bar table.
void TZQ7MainF::SpeedButtonClick(int Index) {
    TZQ7BotoFn* b = Index >= 0 && Index < 8 ? SpeedButtons[Index] : nullptr;
    if (!b || !b->Enabled()) return;
    // The unassigned button, enabled while a listing is kept, goes back to it.
    if (b->Tag == 1128) {
        RunCommand(10308);
        return;
    }
    // A keyboard macro key's button plays its macro, as the key does.
    if (b->Tag == 1122) {
        // The index becomes the key number, so index 0 plays the macro file of F5 and index 7 that
        // of F12.
        PlayMacroFile(FunctionKeyMacroFile(Index + 5), true);
        return;
    }
    if (b->Tag <= 0) return;
    const bool ctrl = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    const auto& table = ZQ7GLOB->ToolbarTable;
    // The search begins at entry 1, so entry 0 of the table is not used here. The first entry
    // whose text number equals the button's tag settles the matter, even if it has no operation to
    // run.
    for (size_t n = 1; n < table.size(); ++n) {
        const TZQ7ToolbarEntry& e = table[n];
        if (e.TextNumber != b->Tag) continue;
        const int second = e.CtrlOperation;
        // Ctrl chooses the second operation only if there is one and the user has access to it.
        // Otherwise Ctrl with the button runs the same operation as the button alone.
        const int operation = ctrl && second > 0 && OperationAccess(second) > 0 ? second : e.KeyOperation;
        if (operation > 0) RunCommand(operation);
        return;
    }
}

// Returns true if the key was taken, in which case the command has been queued and not yet run. On
// false the caller lets the key go on to the widget it was meant for.
bool TZQ7MainF::RunShortCut(uint16_t ShortCut) {
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* p) -> TMenuItem* {
        for (int i = 0; i < p->Count(); ++i) {
            TMenuItem* item = p->Items(i);
            // A hidden or disabled item is skipped with everything below it, so a key cannot reach
            // a command whose parent menu is out of use.
            if (Hidden.count(item->Tag) || !item->Enabled) continue;
            if (item->ShortCut == ShortCut && item->Count() == 0) return item;
            if (TMenuItem* f = find(item)) return f;
        }
        return nullptr;
    };
    // After the key's own event has gone, as a menu's command runs.
    if (TMenuItem* item = find(Menu->Items())) {
        const int tag = item->Tag;
        // The window's widget is the context of the timer: if it is destroyed before the queue is
        // served, Qt drops the call instead of running it on a dead window.
        QTimer::singleShot(0, Handle(), [this, tag] { RunCommand(tag); });
        return true;
    }
    // A menu item holds one key: when two buttons name the same operation the
    // later one has it, and the earlier key runs its own button.
    const int index = (ShortCut & 0xFF) - VK_F5;
    // The fallback takes plain F5 to F12 only. Modifier bits end it here, so Ctrl+F6 works through
    // a menu item's own shortcut or not at all, while plain F6 gives index 1.
    if ((ShortCut & ~0xFF) != 0 || index < 0 || index >= 8) return false;
    TZQ7BotoFn* b = SpeedButtons[index];
    // A button with the macro tag 1122 is refused, so its key is not consumed here and goes on.
    if (!b || !b->Enabled() || b->Tag <= 0 || b->Tag == 1122) return false;
    QTimer::singleShot(0, Handle(), [this, index] { SpeedButtonClick(index); });
    return true;
}

// Searches depth first and returns the first item with the tag, or null. Hidden and disabled items
// are found too, so callers that need an enabled item must test it themselves.
TMenuItem* TZQ7MainF::ItemByTag(int Tag) const {
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* p) -> TMenuItem* {
        for (int i = 0; i < p->Count(); ++i) {
            if (p->Items(i)->Tag == Tag) return p->Items(i);
            if (TMenuItem* f = find(p->Items(i))) return f;
        }
        return nullptr;
    };
    return find(Menu->Items());
}

// The cast gives null both for an unknown name and for a component that is not a menu item.
TMenuItem* TZQ7MainF::ItemByName(const std::string& Name) const {
    return dynamic_cast<TMenuItem*>(FindComponent(Name));
}

// The single way in for commands from menu, panels, buttons and keys. A tag without a function
// gives a message and no exception, and errors of the command itself are shown here, so callers
// need not guard the call.
void TZQ7MainF::RunCommand(int Tag) {
    TMenuItem* item = ItemByTag(Tag);
    // A tag without a menu item, such as -1, uses its number as the title of the messages.
    const std::string caption = item ? WithoutAmpersand(item->Caption) : IntToStr(Tag);
    auto it = Commands.find(Tag);
    if (it == Commands.end() || !it->second) {
        ShowMessageBox("\"" + caption + "\": esta parte del programa todav\xED" "a no est\xE1 construida.", dkInformation,
                       dbOK, 0, caption);
        return;
    }
    try {
        // An EAbort is the quiet way to cancel, so it has its own handler ahead of the general one
        // and shows nothing. Other standard exceptions are shown with the command's caption.
        it->second();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowMessageBox(caption + ":\r\n" + e.what(), dkError, dbOK, 0, caption);
    }
    // Runs after success, cancellation and errors alike, since a command may have changed the
    // company, user or date before it stopped.
    ShowSessionInfo();
}

// ---- bars -------------------------------------------------------------------

void TZQ7MainF::buildBars() {
    QWidget* form = Handle();
    auto* header = new TPaintedWidget(form);
    header->setObjectName("BarraBotons");
    header->Paint = [this](QWidget* w, QPainter& p) {
        p.fillRect(w->rect(), w->palette().window());
        // The shaded lower edge, darker downwards.
        const int hb = w->height();
        // The shading starts further right while the side bar is shown, because the bar's coloured
        // part joins the header there. The value is read from layout_ at each repaint.
        const int from = layout_.SideBarVisible ? 172 : 0;
        const int amounts[4] = {65, 40, 25, 10};
        for (int i = 0; i < 4; ++i) {
            p.setPen(Darken(w->palette().window().color(), amounts[i]));
            p.drawLine(from, hb - 1 - i, w->width(), hb - 1 - i);
        }
    };
    header_ = header;
    struct P {
        const char* Name;
        const char* Label;
        int Text;
        int Command;
    };
    // The order of these rows must match the names array in LayoutWindow, which also finds the
    // captions by position. A command of -1 stands for the exercise switch.
    const P panels[] = {{"NumEmp", "N\xBA", 0, 9609},     {"NomEmp", "Empresa", 39502, 9609},
                        {"AnyEmpresa", "A\xF1o", 39503, -1}, {"Data", "Fecha", 39504, 9610},
                        {"LlUsu", "Tr.", 39505, 9625},       {"NomUsu", "Usuario", 39507, 9625}};
    for (const P& p : panels) {
        auto* navy = new QLabel(Q(p.Text ? TextOr(p.Text, p.Label) : p.Label), header);
        auto* white = new QLabel(navy->text(), header);
        QFont f("Tahoma", 9, QFont::Bold);
        for (QLabel* l : {white, navy}) l->setFont(f);
        navy->setStyleSheet("color: #000080");
        white->setStyleSheet("color: white");
        // The navy label was created first and would lie under the white one. Raising it leaves
        // the white copy, placed one pixel right and down, as a light edge behind the text.
        navy->raise();
        // Pushed in pairs, navy then white: LayoutWindow reads entry 2 * i as the navy label of
        // panel i and 2 * i + 1 as its white copy.
        headerLabels_.push_back(navy);
        headerLabels_.push_back(white);
        auto* panel = new TClickLabel(header);
        panel->setObjectName(p.Name);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAutoFillBackground(true);
        panel->setStyleSheet("background: white; color: black; padding-left: 3px");
        panel->setFont(QFont("Arial", 10, QFont::Bold));
        panel->setCursor(Qt::PointingHandCursor);
        const int command = p.Command;
        panel->Clicked = [this, command] {
            if (command > 0) RunCommand(command);
            else if (Commands.count(-1)) RunCommand(-1);   // the exercise switch
        };
        panels_[p.Name] = panel;
    }
    auto* side = new TPaintedWidget(form);
    side->setObjectName("PanelV1024");
    side->Paint = [this](QWidget* w, QPainter& p) { paintSideBar(w, p); };
    sideBar_ = side;
    // The first eight captions start empty because they come from the buttons' hints when the
    // texts-changed message arrives. The other four are fixed.
    const char* fallback[12] = {"", "", "", "", "", "", "", "", "Gu\xED" "a del Usuario", "\xDAltimas Versiones",
                                "Servicios", "Informaci\xF3n"};
    // k is the number of the function key, and k - 5 is the index into keys_, keyLabels_ and the
    // layout's Keys. F5 to F12 are the user's buttons; F13 to F16 are plain buttons with fixed
    // commands.
    for (int k = 5; k <= 16; ++k) {
        QWidget* key = nullptr;
        std::function<void()> click;
        if (k <= 12) {
            // The user's tool-bar buttons: disabled, with their key's picture,
            // until the user's icon string gives them an operation.
            auto* b = new TZQ7BotoFn(this);
            b->SetName("SpeedButton" + IntToStr(k));
            // Relies on the key pictures following one another in the enumeration from tTecla_F5
            // on: F7 takes the value two after it.
            b->SetImatge(static_cast<tImatgeaPosar>(tTecla_F5 + (k - 5)));
            b->SetEnabled(false);
            const int index = k - 5;
            b->OnClick = [this, index](TObject*) { SpeedButtonClick(index); };
            SpeedButtons[index] = b;
            key = b->Handle();
            key->setParent(form);
            // The caption uses the same click as its button. The test for an enabled button is
            // needed because the label itself is not disabled with it.
            click = [b] {
                if (b->Enabled()) b->PerformClick();
            };
        } else {
            auto* b = new QToolButton(form);
            b->setObjectName(Q("SpeedButton" + IntToStr(k)));
            b->setText(Q("F" + IntToStr(k)));
            // Commands of F13 to F16 in order: k = 13 takes 9612 and k = 16 takes 9654.
            static const int tags[4] = {9612, 9615, 10259, 9654};
            const int tag = tags[k - 13];
            QObject::connect(b, &QToolButton::clicked, [this, tag] { RunCommand(tag); });
            key = b;
            click = [b] {
                if (b->isEnabled()) b->click();
            };
        }
        keys_.push_back(key);
        auto* caption = new TClickLabel(Q(fallback[k - 5]), side);
        caption->setObjectName(Q("BarraBotoLabelF" + IntToStr(k)));
        caption->setStyleSheet("color: white; font-weight: bold");
        // A caption longer than the tile's room takes a second line.
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        caption->Clicked = click;
        keyLabels_.push_back(caption);
    }
    // The makers' exports, never shown in the delivered window.
    for (const bool structure : {true, false}) {
        auto* b = new QPushButton(Q(structure ? "ZQ8 ExportaSTRUC" : "ZQ8 Genera Fitxer contingut DBF"), header);
        b->setObjectName(structure ? "ExportaStruc" : "GeneraZQ8DBF");
        b->hide();
        QObject::connect(b, &QPushButton::clicked, [structure] { RunMakerExport(structure); });
    }
    mdi_ = new QMdiArea(form);
    mdi_->setObjectName("ClientArea");
    mdi_->setBackground(QColor(0xAB, 0xAB, 0xAB));
    // The framework's child windows live in the area while they are shown.
    MDIChildHost = [this](TCustomForm* Child, bool Shown) {
        QWidget* w = Child->Handle();
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        if (!sub && Shown) {
            const QRect g = w->geometry();
            sub = mdi_->addSubWindow(w);
            // Closing the frame must not delete it, because the child form still owns the widget
            // inside. The frame goes when that widget is destroyed, through the connection below.
            sub->setAttribute(Qt::WA_DeleteOnClose, false);
            sub->installEventFilter(Handle());
            QObject::connect(w, &QObject::destroyed, sub, &QObject::deleteLater);
            // The frame goes round the window, within the area.
            const QSize framed = g.size() + QSize(8, 30);
            sub->resize(std::min(framed.width(), mdi_->width()), std::min(framed.height(), mdi_->height()));
            sub->move(0, 0);
        }
        if (!sub) return;
        sub->setWindowTitle(w->windowTitle());
        if (Shown) {
            sub->show();
            mdi_->setActiveSubWindow(sub);
        } else {
            sub->hide();
        }
        PostMessage(this, WM_WINDOWLISTCHANGED);
    };
    // A child window that loses its place as the active one: the check mark moves.
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, [this](QMdiSubWindow*) {
        // Posted, so the check marks are set once the area has finished changing its active
        // window.
        PostMessage(this, WM_CHILDDEACTIVATED);
    });
}

void TZQ7MainF::paintSideBar(QWidget* w, QPainter& p) {
    // Taken from the header's palette so that bar and header look like one piece.
    const QColor bar = header_->palette().window().color();
    const QColor work(0xAB, 0xAB, 0xAB);
    // The drawing has a minimum height of 640. In a lower widget the slanted edge falls partly
    // outside and is cut off, while the shape keeps its proportions.
    const int H = std::max(w->height(), 640);
    p.fillRect(w->rect(), work);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The bar, its rounded upper-right corner and its slanted lower edge.
    QPainterPath shape;
    shape.moveTo(0, 0);
    shape.lineTo(157, 0);
    shape.lineTo(157, H - 130);
    shape.lineTo(145, H - 118);
    shape.lineTo(0, H - 72);
    shape.closeSubpath();
    p.fillPath(shape, bar);
    const int steps[5] = {65, 40, 25, 10, 0};
    // Draws from the outer edge inwards. n = 4 is the line at x = 156 with amount 65, and n = 0 is
    // the line at x = 152 with amount 0, the bar's own colour. The slanted edge is shaded in the
    // same pass.
    for (int n = 4; n >= 0; --n) {
        p.setPen(Darken(bar, steps[4 - n]));
        p.drawLine(152 + n, 19, 152 + n, H - 129);
        p.drawLine(145, H + n - 120, -1, H + n - 76);
    }
    // The tiles of the keys.
    for (int k = 5; k <= 16; ++k) {
        // Uses the same test as LayoutWindow, so the tiles of F13 to F16 are painted exactly when
        // their buttons have room.
        if (k >= 13 && !BottomKeysFit(layout_.CompactHeader, w->height(), 0)) break;
        const QRect tile(0, SideBarTileTop(k), 188, 40);
        QLinearGradient g(tile.topLeft(), tile.bottomLeft());
        g.setColorAt(0, QColor(0x5A, 0x8C, 0xD8));
        g.setColorAt(1, QColor(0x1E, 0x4E, 0x9A));
        // The fill stops 36 pixels before the tile's right end, which leaves it 152 wide, up to
        // where the shaded edge begins.
        p.fillRect(tile.adjusted(0, 0, -36, 0), g);
    }
}

// Applies the result of ComputeMainLayout to the widgets and decides little itself. It can be
// repeated at will: it runs on each resize, after changed texts and on the relayout message.
void TZQ7MainF::LayoutWindow() {
    // Nothing can be placed before the menu bar exists, and nothing needs to be while the program
    // is ending.
    if (ProgramEnding || !menuBar_) return;
    TMainLayoutInput in;
    in.ClientWidth = Width();
    in.MonitorHeight = ProgramMonitor().Height;
    in.Switch1024 = (ZQ7GLOB->SwitchFlags & sf1024) != 0;
    in.HelpDocked = ZQ7GLOB->HelpDocked == 1;
    in.HQHJ = IsHQHJ();
    layout_ = ComputeMainLayout(in);
    const int w = Width(), h = Height();
    const int menuH = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, w, menuH);
    const int th = layout_.ToolbarHeight;
    header_->setGeometry(0, menuH, w, th);
    // Menu and header take the top, the side bar the left, and the child area the rest. With a
    // menu 22 high, a header of 40 and a side bar, a window 1024 wide gives an area of 833
    // starting at 191, 62.
    const int top = menuH + th;
    const int sideW = layout_.SideBarVisible ? kSideBarWidth : 0;
    sideBar_->setVisible(layout_.SideBarVisible);
    if (layout_.SideBarVisible) sideBar_->setGeometry(0, top, sideW, h - top);
    mdi_->setGeometry(sideW, top, w - sideW, h - top);
    // The keys: F5-F12 in the header when compact, else F5-F16 in the side bar.
    const bool bottomFit = BottomKeysFit(layout_.CompactHeader, h - top, 0);
    for (int k = 0; k < 12; ++k) {
        QWidget* b = keys_[static_cast<size_t>(k)];
        const TKeyPlace& kp = layout_.Keys[static_cast<size_t>(k)];
        QLabel* caption = keyLabels_[static_cast<size_t>(k)];
        // The tool-bar buttons keep their own idea of their size.
        auto place = [&](QWidget* Parent) {
            // Qt hides a widget when its parent changes, so both branches below set its visibility
            // after calling this. Skipping the call when the parent is already right avoids
            // flicker.
            if (b->parentWidget() != Parent) b->setParent(Parent);
            if (k < 8) {
                SpeedButtons[k]->SetBounds(kp.Left, kp.Top, kp.Width, kp.Height);
                // In the header the hint says what the side bar's caption would.
                SpeedButtons[k]->ShowHint = layout_.KeysInHeader;
            } else {
                b->setGeometry(kp.Left, kp.Top, kp.Width, kp.Height);
            }
        };
        if (layout_.KeysInHeader) {
            caption->hide();
            if (k >= 8) {
                b->hide();
                continue;
            }
            place(header_);
            b->show();
        } else {
            // The first eight buttons follow the side bar alone; the last four also need enough
            // height. With the side bar hidden, captions and buttons disappear together.
            const bool shown = layout_.SideBarVisible && (k < 8 || bottomFit);
            place(sideBar_);
            b->setVisible(shown);
            caption->setGeometry(8, SideBarTileTop(k + 5) + 1, 140, 38);
            caption->setVisible(shown);
        }
    }
    // The header's panels: one row on wide screens, labels over the panels on compact ones.
    const int keysRight = layout_.KeysInHeader ? layout_.Keys[7].Left + layout_.Keys[7].Width : 0;
    // The 0 stands for the user panel, whose width is worked out from the space left before
    // logoLeft, with 60 as the least.
    const int widths[6] = {31, layout_.CompanyNameWidth, 39, 71, 21, 0};
    const char* names[6] = {"NumEmp", "NomEmp", "AnyEmpresa", "Data", "LlUsu", "NomUsu"};
    // The panels must end before this point. For a window 1024 wide with the side bar it is 1024 -
    // 114 - 19 = 891; windows narrower than 800 are reckoned as 800.
    const int logoLeft = std::max(w, 800) - 114 - (layout_.SideBarVisible ? 19 : 3);
    if (layout_.TwoRowHeader) {
        int left = keysRight + 8;
        for (int i = 0; i < 6; ++i) {
            QLabel* panel = panels_[names[i]];
            // On two rows the company panel is 327 wide instead of the layout's value, and the
            // last panel takes the rest of the row.
            const int width = i == 5 ? std::max(60, logoLeft - left - 9) : (i == 1 ? 327 : widths[i]);
            panel->setGeometry(left, 13, width, 21);
            QLabel* navy = headerLabels_[static_cast<size_t>(2 * i)];
            QLabel* white = headerLabels_[static_cast<size_t>(2 * i + 1)];
            QFont f = navy->font();
            f.setPointSize(7);
            navy->setFont(f);
            white->setFont(f);
            navy->setGeometry(left + 2, 0, width, 13);
            white->setGeometry(left + 3, 1, width, 13);
            navy->show();
            white->show();
            left += width + 3;
        }
    } else {
        // The height leaves 14 pixels of the header free but does not go below 21: a header of 40
        // gives 26, one of 30 gives 21. On monitors lower than 768 the row sits three pixels
        // higher.
        const int panelTop = (in.MonitorHeight < 768 ? 0 : 3) + 2, panelH = std::max(th - 14, 21);
        int left = layout_.CompactHeader ? keysRight + 8 : 6;
        for (int i = 0; i < 6; ++i) {
            QLabel* panel = panels_[names[i]];
            QLabel* navy = headerLabels_[static_cast<size_t>(2 * i)];
            QLabel* white = headerLabels_[static_cast<size_t>(2 * i + 1)];
            QFont f = navy->font();
            f.setPointSize(9);
            navy->setFont(f);
            white->setFont(f);
            const bool labelled = i != 0 && i != 4;   // "Nº" and "Tr." only on two rows
            navy->setVisible(labelled);
            white->setVisible(labelled);
            if (labelled) {
                // The caption is measured in the font just set, so a translated text of another
                // length still pushes its panel to the right place.
                const int lw = QFontMetrics(f).horizontalAdvance(navy->text()) + 2;
                const int lt = in.MonitorHeight < 768 ? 6 : 9;
                navy->setGeometry(left, lt + 4, lw, 16);
                white->setGeometry(left + 1, lt + 5, lw, 16);
                left += lw + 6;
            }
            const int width = i == 5 ? std::max(60, logoLeft - left - 10) : widths[i];
            panel->setGeometry(left, panelTop + 4, width, panelH);
            // The panels without a caption, the number and the user letter, are followed by a gap
            // of 3 that ties them to the next item. The others leave 17.
            left += width + (i == 0 || i == 4 ? 3 : 17);
        }
    }
    header_->update();
    sideBar_->update();
}

// Opens the e-mail footer, field I_PPEMAIL of the company's footer table, in the rich text editor.
// It needs an open company and throws otherwise, which RunCommand turns into a message.
void EditEmailFooter() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!CompanyIsOpen()) throw Exception("No hay ninguna empresa abierta");
    // The company's counter and settings table keeps the footer: the second
    // settings table when the program defines it, else the company's own
    // counter table by its name.
    std::unique_ptr<TZQ7Taula> ownFooter;
    TZQ7Taula* footer = nullptr;
    if (!g.Fitxers[18].Name.empty() && UpperCase(g.Fitxers[18].Name).find("INC") != std::string::npos) {
        footer = &SharedFileTable(18);
    } else {
        ownFooter = std::make_unique<TZQ7Taula>(nullptr);
        ownFooter->SetSubdir(g.DataFolder);
        // For program code "HQ" and company "07" the name is "HQINC07.DBF", in the company's data
        // folder.
        ownFooter->SetTableName(g.ProgramCode + "INC" + Trim(g.CompanyNumber) + ".DBF");
        TZQ7Taula* p = ownFooter.get();
        OpenTableByNumber(p, 1001);
        footer = p;
    }
    auto settingsOwner = std::make_unique<TZQ7Taula>(nullptr);
    auto usersOwner = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* settings = settingsOwner.get();
    TZQ7Taula* users = usersOwner.get();
    OpenTableByNumber(settings, 17);
    OpenTableByNumber(users, 0);
    // Keeps plain pointers to the tables, so these must stay open until RunRtfMerge returns.
    tRTFMerge merge;
    merge.Modo = 5;
    merge.Datos = users;
    merge.Biblioteca = footer;
    merge.NombreDocumento.clear();
    merge.CampoDocumento = "I_PPEMAIL";
    RunRtfMerge(5, "", 1, 0, &merge, users, footer);
    users->Close();
    settings->Close();
    if (ownFooter) ownFooter->Close();
}

void ExportaStrucClick() { WriteStructureExport("c:\\1\\struc.pas"); }

void GeneraZQ8DBFClick() {
    // The writer reports through the function passed to it, which shows each message as a warning.
    WriteContentExport("C:\\korvo\\", "RQFEF", "c:\\korvo\\export.csv",
                       [](const std::string& Message) { ShowMessageBox(Message, dkWarning, dbOK, 0, ""); });
}

// Offers the two export buttons in a small modal window of their own. The form lives on the stack
// and is gone when the function returns.
void ShowMakerExportsWindow() {
    TForm form(Application);
    form.SetName("ZQ7MainFExports");
    form.SetCaption("ZQ8");
    QWidget* w = form.Handle();
    int top = 16;
    std::vector<QPushButton*> buttons;
    for (bool structure : {true, false}) {
        auto* b = new QPushButton(Q(structure ? "ZQ8 ExportaSTRUC" : "ZQ8 Genera Fitxer contingut DBF"), w);
        b->setObjectName(structure ? "ExportaStruc" : "GeneraZQ8DBF");
        b->setGeometry(16, top, 300, 32);
        b->setAutoDefault(true);
        QObject::connect(b, &QPushButton::clicked, [structure] { RunMakerExport(structure); });
        buttons.push_back(b);
        // Each button is 32 high with a gap of 12. After two buttons top is 16 + 88 = 104, so the
        // form is 112 high.
        top += 44;
    }
    form.SetBounds(0, 0, 332, top + 8);
    PlaceFormStandard(&form);
    KeepFormOnScreen(&form);
    // The handlers refer to the local list of buttons. This holds because ShowModal returns only
    // when the window has closed, before the list goes out of scope.
    form.OnShow = [&buttons](TObject*) { buttons[0]->setFocus(); };
    // Lets the form see the keys before the focused button does. Setting Key to 0 in the handler
    // then keeps the button from acting on them as well.
    form.KeyPreview = true;
    // Tab and the arrows go from one button to the other; Esc leaves.
    form.OnKeyDown = [&form, &buttons](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_ESCAPE) {
            form.ModalResult = mrCancel;
            Key = 0;
        } else if (Key == VK_TAB || Key == VK_DOWN || Key == VK_UP) {
            (buttons[0]->hasFocus() ? buttons[1] : buttons[0])->setFocus();
            Key = 0;
        }
    };
    form.ShowModal();
}

namespace {

void clampToWorkArea(QWidget* W) {
    const TZQ7Monitor m = ProgramMonitor();
    // A window's position is that of its frame, as is its frame geometry.
    const QRect frame = W->frameGeometry();
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow. In a work area from 0 to 1920 a frame 800 wide may start between 0 and 1120, so
    // 1500 becomes 1120. A frame wider than the area starts at its left edge.
    const int left = std::clamp(frame.x(), m.WorkLeft, std::max(m.WorkLeft, m.WorkLeft + m.WorkWidth - frame.width()));
    const int top = std::clamp(frame.y(), m.WorkTop, std::max(m.WorkTop, m.WorkTop + m.WorkHeight - frame.height()));
    if (left != frame.x() || top != frame.y()) W->move(left, top);
}

// Puts the window back on the screen once it shows with its frame.
class TOnScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (E->type() == QEvent::Show && Watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(Watched);
            // Waits for the event queue because the frame's size is not known yet while the show
            // event is being delivered. With the widget as context the call is dropped if the
            // window has gone.
            QTimer::singleShot(0, w, [w] { clampToWorkArea(w); });
        }
        return false;
    }
};

}  // namespace

// Corrects the position now and again at each showing. The keeper is a child of the window and is
// freed with it; a null form is ignored.
void KeepFormOnScreen(TCustomForm* Form) {
    QWidget* w = Form ? Form->Handle() : nullptr;
    if (!w) return;
    clampToWorkArea(w);
    w->installEventFilter(new TOnScreenKeeper(w));
}

// Gives the open settings table of the company, or null if neither source has one. The pointer is
// borrowed: callers use it at once and must not close or delete it.
TDataSet* CompanySettingsTable() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.CompanySettings && g.CompanySettings->Active()) return g.CompanySettings;
    // The company session holds the company's table open while the company is.
    const std::shared_ptr<TZQ7Taula>& t = g.Fitxers[17].SharedTable;
    return t && t->Active() ? t.get() : nullptr;
}

// Rebuilds the window title and the header panels from the global state. It keeps nothing itself,
// so it can be called after any change, as RunCommand does.
void TZQ7MainF::ShowSessionInfo() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string name = g.ProgramName == "TASKOREP" ? "TASKORE" : g.ProgramName;
    // The right trim removes the blank left over when there is no edition letter.
    std::string caption = TrimRight(" " + TextOr(g.MainWindowTextNumber, "Programa") + " " + name + " " + g.EditionLetter);
    if (!g.VersionText1.empty())
        caption += "   \xB7   Ver. " + g.VersionText1 + (g.VersionText2.empty() ? "" : " - " + g.VersionText2);
    SetCaption(caption);
    // Sets the text and also the tool-tip, so a value too long for its panel can still be read. An
    // unknown panel name is ignored.
    auto set = [this](const char* Name, const std::string& Text) {
        if (auto it = panels_.find(Name); it != panels_.end()) {
            it->second->setText(Q(Text));
            it->second->setToolTip(Q(Text));
        }
    };
    // A company number made of blanks means that no company is open; number, name and year are
    // then shown empty.
    const bool open = !Trim(g.CompanyNumber).empty();
    std::string year;
    name.clear();
    if (TDataSet* settings = open ? CompanySettingsTable() : nullptr) {
        if (TField* f = settings->FindField("I_EMPRESA")) name = Trim(f->AsString());
        if (TField* f = settings->FindField("I_EJERCIC")) year = Trim(f->AsString());
    }
    set("NumEmp", open ? g.CompanyNumber : "");
    set("NomEmp", name);
    set("AnyEmpresa", year);
    // A text of ten characters loses the century: "12/05/2024" gives "12/05/" and "24", shown as
    // 12/05/24. Shorter texts are shown as they are, and a date of 0 as nothing.
    const std::string date = g.ProgramDate != 0 ? DateToText(g.ProgramDate) : std::string();
    set("Data", date.size() >= 10 ? date.substr(0, 6) + date.substr(8, 2) : date);
    set("LlUsu", std::string(1, g.UserLetter));
    set("NomUsu", Trim(g.UserName));
}

std::string TZQ7MainF::PanelText(const std::string& Name) const {
    auto it = panels_.find(Name);
    return it == panels_.end() ? std::string() : FromQString(it->second->text());
}

// ---- exercise switch --------------------------------------------------------

void TZQ7MainF::SwitchExercise() {
    // Looks for the neighbouring company in a fixed order and takes the first one that exists:
    // I_NUM_SIG and then I_EMP_SIG in the next folder, and last I_NUM_ANT in the previous folder.
    // If none is found, nothing changes.
    TZQ7GLOB& g = *ZQ7GLOB;
    TDataSet* settings = CompanySettingsTable();
    if (IsHQHJ() || !settings) return;
    // Reads a company number into Value and tells whether it can be used. A missing field, an
    // empty text and "-1" all count as no company.
    auto number = [settings](const char* Name, std::string& Value) {
        TField* f = settings->FindField(Name);
        if (!f) return false;
        Value = Trim(f->AsString());
        return !Value.empty() && Value != "-1";
    };
    std::string n;
    const std::string next = Trim(g.NextExerciseFolder), previous = Trim(g.PreviousExerciseFolder);
    if (number("I_NUM_SIG", n) && !next.empty() && CompanyExistsInFolder(next, n)) SwitchToCompanyFolder(next, n);
    else if (number("I_EMP_SIG", n) && !next.empty() && CompanyExistsInFolder(next, n)) SwitchToCompanyFolder(next, n);
    else if (number("I_NUM_ANT", n) && !previous.empty() && CompanyExistsInFolder(previous, n))
        SwitchToCompanyFolder(previous, n);
}

// Closes the open company, changes the data folder and opens the other company there. A refusal to
// close returns before the folder is changed, so the current session stays whole.
void TZQ7MainF::SwitchToCompanyFolder(const std::string& Folder, const std::string& Number) {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (CompanyIsOpen()) {
        if (!SwitchCompanySession(3, false)) return;
        SwitchCompanySession(1, true);
    }
    Application->ProcessMessages();
    g.DataFolder = Folder;
    OpenCompanyWithPrevious(NormalizeTwoDigitCode(Number));
    // Opening a company can end the program, after which neither session nor window may be
    // touched.
    if (ProgramEnding) return;
    // If the company did not open, or its session could not be started, it is closed again so that
    // no half-open company remains. The panels then show the result either way.
    if (!CompanyIsOpen() || !SwitchCompanySession(0, true)) CloseCompany();
    ShowSessionInfo();
}

// ---- extra modules ----------------------------------------------------------

void TZQ7MainF::BuildExtraModulesMenu() {
    // Only reads the list; the menu takes it from modules_ the next time it opens.
    modules_ = ReadExtraModules(ZQ7GLOB->ProgramFolder, ZQ7GLOB->TablePrefix, ZQ7GLOB->LanguageNumber);
}

// Runs a module as a separate program and waits for it with the main window disabled. An exclusive
// module gets the company closed first and opened again afterwards.
void TZQ7MainF::RunExtraModule(const TExtraModule& Module) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // The password goes through a private file, never on the command line.
    std::string stored;
    try {
        // Read before anything is closed or disabled, so a failure can return without having to
        // restore anything.
        stored = StoredUserPassword(g.UserLetter);
    } catch (const std::exception& e) {
        ShowMessageBox(std::string("No se ha podido leer el usuario:\r\n") + e.what(), dkError, dbOK, 0, Module.Caption);
        return;
    }
    // Copied before the session may be closed, so the module is told the company the user was
    // working with.
    const std::string company = g.CompanyNumber;
    if (Module.Exclusive) {
        // A refusal here stops the module before a file has been written.
        if (!SwitchCompanySession(3, true)) return;
        SwitchCompanySession(1, true);
    }
    const std::string program = ExtraModuleProgram(g.ProgramFolder, Module.ModuleFile);
    std::string folder = g.ProgramFolder;
    // The user letter is part of the file name. A blank letter is trimmed away and leaves the name
    // without one.
    const std::string handOver = folder + g.TablePrefix + "CMP" + Trim(std::string(1, g.UserLetter)) + ".TMP";
    {
        // A hand-over file that cannot be written is skipped: the module runs all the same.
        FILE* f = std::fopen(MapPath(handOver).c_str(), "wb");
        if (f) {
            const std::string text = ExtraModuleHandOver(static_cast<uint64_t>(Handle()->winId()));
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    TModuleStart s;
    s.UserLetter = g.UserLetter;
    s.Company = company;
    const std::string plain = Trim(UnscrambleText(stored));
    s.PasswordArgument = plain.empty() ? std::string() : PasswordArgumentForChild(plain);
    s.Left = Left();
    s.Top = Top();
    s.ClientWidth = ChildAreaWidth();
    s.ClientHeight = Height();
    s.HelpDocked = g.HelpDocked == 1;
    s.Restored = !Handle()->isMaximized() && !Handle()->isMinimized();
    // The callback given to RunProgramAndWait keeps messages flowing so the window repaints.
    // Disabling it keeps the user from starting commands meanwhile.
    SetEnabled(false);
    const std::vector<std::string> args = ExtraModuleArguments(s);
    const int code = RunProgramAndWait(program, args, [] { Application->ProcessMessages(); });
    std::remove(MapPath(handOver).c_str());
    // The argument begins with a five-character switch and the rest is the path of the file, which
    // is removed now that the module has ended.
    if (!s.PasswordArgument.empty()) std::remove(s.PasswordArgument.substr(5).c_str());
    SetEnabled(true);
    if (Module.Exclusive) SwitchCompanySession(0, true);
    Handle()->activateWindow();
    // -1 means the program could not be started. Other exit codes are the module's own and are not
    // looked at.
    if (code == -1)
        ShowMessageBox("El complemento \"" + Module.Caption + "\" no se ha podido iniciar:\r\n" + program, dkError, dbOK,
                       0, Module.Caption);
}

// ---- messages, closing and restart ------------------------------------------

void TZQ7MainF::WndProc(TMessage& M) {
    switch (M.Msg) {
        case WM_TEXTSCHANGED:
            // The side bar's captions say what the user's buttons do; the
            // menu shows the keys they were given.
            for (size_t k = 0; k < 8; ++k)
                if (SpeedButtons[k]) keyLabels_[k]->setText(Q(SpeedButtons[k]->Hint));
            // Rebuilding deletes the Qt menus, which must not happen while one of them is open. In
            // that case the captions and the layout are still brought up to date.
            if (!QApplication::activePopupWidget()) syncQtMenu();
            LayoutWindow();
            return;
        case WM_RELAYOUT:
            LayoutWindow();
            return;
        case WM_CLICKFUNCTIONKEY:
            // The parameter is the number of the key: 5 clicks the first button and 12 the eighth.
            // Other values are dropped before they can index past the array.
            if (M.WParam >= 5 && M.WParam <= 12) SpeedButtons[M.WParam - 5]->PerformClick();
            return;
        case WM_WINDOWLISTCHANGED:
            RebuildWindowList();
            if (OnWindowListChanged) OnWindowListChanged();
            return;
        case WM_CHILDDEACTIVATED:
            // The base class goes first, so the check marks are set from the state it leaves
            // behind.
            TForm::WndProc(M);
            CheckActiveWindow();
            if (OnWindowListChanged) OnWindowListChanged();
            return;
        case WM_LASTLISTINGCHANGED:
            LastListingChangedNow();
            return;
        case WM_FREEHELPHINT:
            FreeHelpHint();
            return;
        case WM_SCROLLHELP:
        case WM_HELPSEARCH: {
            // The undocked help window comes before the main one. Without a visible help window
            // the message has no effect.
            TZQ7HELP3F* help = NeverDockedHelpWindow() ? NeverDockedHelpWindow() : MainHelpWindow();
            if (!help || !help->Visible()) return;
            if (M.Msg == WM_HELPSEARCH) {
                if (help->BtnBuscar->Visible() && help->BtnBuscar->Enabled()) help->BtnBuscarClick();
                return;
            }
            QTextBrowser* b = help->Visor->Browser();
            QScrollBar* h = b->horizontalScrollBar();
            QScrollBar* v = b->verticalScrollBar();
            // Each unit moves 50 pixels, and a positive one goes towards the start: an LParam of 1
            // takes a bar from 200 to 150. The cast to int recovers negative values, and the clamp
            // keeps the result in range.
            h->setValue(std::clamp(h->value() - 50 * static_cast<int>(M.WParam), h->minimum(), h->maximum()));
            v->setValue(std::clamp(v->value() - 50 * static_cast<int>(M.LParam), v->minimum(), v->maximum()));
            return;
        }
        case WM_SWITCHYEARPROGRAM: {
            TZQ7GLOB& g = *ZQ7GLOB;
            // Years before 2009 are taken as 2009. With program name "TASKORE" and year 2012 the
            // file looked for is "TASKORE2012.EXE", with or without its extension.
            const int year = std::max<int>(static_cast<int>(M.WParam), 2009);
            const std::string yearProgram = g.ProgramFolder + g.ProgramName + IntToStr(year) + ".EXE";
            const std::string plain = MapPath(yearProgram);
            if (ZQ1FileExists(yearProgram, false) ||
                ZQ1FileExists(yearProgram.substr(0, yearProgram.size() - 4), false)) {
                // Must be set before Close: CloseQuery skips the duplicate reminder when a restart
                // is waiting, and FormClose starts the program named here.
                RestartProgram = yearProgram;
                Close();
            } else if (g.IsYearEdition()) {
                RestartProgram = g.ProgramFolder + g.ProgramName + ".EXE";
                Close();
            } else if (year <= 2040 && EnsureModulesPresent(ModuleSet({year - 1993}))) {
                // The year's program is on its way: the program closes for it.
                RestartProgram = yearProgram;
                if (ProgramEnding)
                    for (auto& marker : g.SessionMarkerTables) DeleteSessionMarker(marker);
                Close();
            } else {
                // The year's program could not be had, so the window stays open. The company
                // number becomes two blanks, which means no company, and the exercise waiting to
                // be created is dropped.
                g.CompanyNumber = "  ";
                ExerciseToCreate = 0;
            }
            (void)plain;
            return;
        }
        default:
            TForm::WndProc(M);
    }
}

// Returns the reminder's answer, where false makes CloseQuery refuse to close.
bool TZQ7MainF::RemindDuplicateFirst(bool Exiting) {
    TRecordaDuplicat how;
    how.Exiting = Exiting;
    how.ScreenWidth = ProgramMonitor().Width;
    how.DuplicateCommandEnabled = [this] {
        TMenuItem* item = ItemByTag(10202);
        // All three are needed: the item may be missing or disabled for this user, or its command
        // may not be registered, and the reminder should not offer what cannot run.
        return item && item->Enabled && Commands.count(10202) != 0;
    };
    how.RunDuplicate = [this] { RunCommand(10202); };
    return RemindDuplicate(how);
}

bool TZQ7MainF::CloseQuery() {
    // The questions below run their own event loop, so a second close request can come in while
    // the first is waiting. It is refused and also cancels a planned restart. The counter is
    // lowered by hand because the guard object does not exist yet.
    if (++closeNesting_ >= 2) {
        RestartProgram.clear();
        ExerciseToCreate = 0;
        --closeNesting_;
        return false;
    }
    // Lowers the counter on each way out from here on, exceptions included. A count left raised
    // would make later close requests fail.
    struct Lower {
        int& n;
        ~Lower() { --n; }
    } lower{closeNesting_};
    TZQ7GLOB& g = *ZQ7GLOB;
    // The reminder is left out for a restart and for programs with the sfContab flag. It comes
    // before the other questions, as it may still run the duplicate command.
    if (RestartProgram.empty() && !(g.SwitchFlags & sfContab) && !RemindDuplicateFirst(true)) return false;
    if (!TForm::CloseQuery()) return false;
    if (!ConfirmStopPrintJobs()) {
        RestartProgram.clear();
        ExerciseToCreate = 0;
        return false;
    }
    try {
        if (g.UserLetter != ' ') StoreUserCompany(g.UserLetter, g.CompanyNumber);
    } catch (...) {
        // The user's company is only a convenience for the next start.
    }
    return true;
}

void TZQ7MainF::FormClose() {
    // The work below must happen once, even if closing is signalled again while one of the message
    // boxes is open.
    if (closing_) return;
    closing_ = true;
    // Macro and keyboard hook stop first, so that no recorded key reaches a window that is being
    // taken down.
    if (MainWindowHooks.StopMacro) MainWindowHooks.StopMacro();
    if (MainWindowHooks.KeyboardHook) MainWindowHooks.KeyboardHook(false);
    TZQ7GLOB& g = *ZQ7GLOB;
    // Cuts off the time of day. A program date of 0 is replaced by today's date.
    const TDateTime date = g.ProgramDate != 0 ? std::trunc(g.ProgramDate) : std::trunc(Now());
    std::string stored;
    try {
        g.SetProgramDate(date);
        TUserCloseState state;
        state.WorkingDate = date;
        state.HelpDocked = g.HelpDocked == 1;
        // The help window's place as it is now goes with the user's record.
        if (MainHelpWindow()) MainHelpWindow()->SaveHelpWindowPlacement();
        for (size_t i = 0; i < 5; ++i) {
            // The ten stored numbers are two sets of five: 0 to 4 for the small help window and 5
            // to 9 for the large one.
            state.SmallHelp[i] = g.HelpWindowPlacement[i];
            state.LargeHelp[i] = g.HelpWindowPlacement[i + 5];
        }
        // Returns the user's stored password, needed further down for the restart. If saving fails
        // it stays empty, and the new program is started without a password argument.
        stored = StoreUserAtClose(g.UserLetter, state);
    } catch (const std::exception& e) {
        ShowMessageBox("No se ha podido guardar la fecha de trabajo del usuario:\r\n" + std::string(e.what()), dkError,
                       dbOK, 0, "");
    }
    // Set before the resolution is put back, because with "/RESAUTOI" SwitchScreenResolution does
    // nothing until the program is ending.
    ProgramEnding = true;
    SwitchScreenResolution(false);
    if (RestartProgram.empty()) return;
    TRestartRequest r;
    r.UserLetter = g.UserLetter;
    const std::string plain = Trim(UnscrambleText(stored));
    try {
        if (!plain.empty()) r.PasswordArgument = PasswordArgumentForChild(plain);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkError, dbOK, 0, "");
    }
    for (int i = 1; i <= ParamCount(); ++i) r.StartArguments.push_back(ParamStr(i));
    r.ExerciseToCreate = ExerciseToCreate;
    r.Transform = TransformAfterRestart;
    // The tag of the active child goes along as the operation that was open at the restart.
    if (TCustomForm* child = ActiveMDIChild()) r.ActiveOperation = child->Tag;
    const std::string program = RestartProgram;
    // Taken into a local and cleared first, so the request cannot be carried out twice.
    RestartProgram.clear();
    ExerciseToCreate = 0;
    if (!StartProgram || !StartProgram(program, RestartArguments(r))) {
        // Nobody will read the password file if the start failed, so it is removed here. The path
        // follows the five-character switch. After a successful start the file is left for the new
        // program.
        if (!r.PasswordArgument.empty()) std::remove(r.PasswordArgument.substr(5).c_str());
        ShowMessageBox("No se ha podido volver a iniciar el programa:\r\n" + program, dkError, dbOK, 0, "");
    }
}

// ---- the application around the main window --------------------------------

namespace {

// Keys for the whole program: Print Screen anywhere, Esc on the main window
// with no child window open.
class TShellKeys : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the event, false lets it go on. Without a main window, or once the
    // program is ending, events pass untouched.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        if (!ZQ7MainF || ProgramEnding) return false;
        // An event goes through here once for each widget it is offered to
        // (events made one after another may share an address, not a time).
        const bool input = E->type() == QEvent::KeyPress || E->type() == QEvent::Wheel;
        const quint64 stamp = input ? static_cast<QInputEvent*>(E)->timestamp() : 0;
        // True for the first widget that is offered an event and false while the same event climbs
        // to parent widgets, so one key press or wheel notch acts once. The stored pointer is only
        // compared and not followed.
        const bool first = E != last_ || stamp != lastStamp_;
        if (input) {
            last_ = E;
            lastStamp_ = stamp;
        }
        switch (E->type()) {
            case QEvent::ToolTip:
                return toolTip(Watched);
            case QEvent::Wheel: {
                auto* w = static_cast<QWheelEvent*>(E);
                if (!(w->modifiers() & Qt::AltModifier)) return false;
                // Alt+wheel scrolls the help page, one step a notch; Qt turns the
                // wheel sideways while Alt is held.
                const QPoint d = w->angleDelta();
                // Qt counts 120 for one notch: 240 gives 2 and -120 gives -1. The sideways value
                // is used only when the upright one is zero.
                const int notches = (d.y() != 0 ? d.y() : d.x()) / 120;
                if (first && notches != 0) {
                    // Remembers that Alt was used for scrolling until Alt is released. Meanwhile
                    // its repeated presses and its release are kept from the menu bar.
                    wheel_ = true;
                    PostMessage(ZQ7MainF, 0x867, 0, notches);
                    // The menu bar, waiting for the Alt release to open, lets it go.
                    QObject nobody;
                    QEvent change(QEvent::ActivationChange);
                    QCoreApplication::sendEvent(&nobody, &change);
                }
                return true;
            }
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(E);
                // The Alt released after the wheel does not open the menu bar.
                if (k->key() == Qt::Key_Alt && wheel_) {
                    // Auto-repeat sends releases while the key is still held, so only the real one
                    // ends the state.
                    if (!k->isAutoRepeat()) wheel_ = false;
                    return true;
                }
                return false;
            }
            case QEvent::KeyPress:
                break;
            default:
                return false;
        }
        auto* k = static_cast<QKeyEvent*>(E);
        if (k->key() == Qt::Key_Alt && wheel_) return true;
        if (k->key() == Qt::Key_Print) {
            ShowPrintScreenDialog();
            return true;
        }
        // Alt must be the only modifier. Keys are posted to the main window as column and line
        // steps, where 1 means left or up and -1 right or down.
        if (k->modifiers() == Qt::AltModifier && first && helpShown()) {
            // Alt with F3 or an arrow: the help window's search and scrolling;
            // the key still goes where it was going.
            int columns = 0, lines = 0;
            switch (k->key()) {
                case Qt::Key_F3: PostMessage(ZQ7MainF, 0x868); break;
                case Qt::Key_Left: columns = 1; break;
                case Qt::Key_Up: lines = 1; break;
                case Qt::Key_Right: columns = -1; break;
                case Qt::Key_Down: lines = -1; break;
                default: break;
            }
            if (columns || lines) PostMessage(ZQ7MainF, 0x867, columns, lines);
        }
        if (first && k->key() >= Qt::Key_F5 && k->key() <= Qt::Key_F12 && !k->isAutoRepeat()) {
            // The user's tool-bar keys: the menu items the icon string gave them,
            // with or without Ctrl, while the main window (or a window in it) is active.
            const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
            if ((mods == Qt::NoModifier || mods == Qt::ControlModifier) &&
                QApplication::activeWindow() == ZQ7MainF->Handle() && !QApplication::activePopupWidget()) {
                // Translates Qt's key into the menu's form: F6 becomes VK_F5 + 1, and Ctrl adds
                // the scCtrl bit, the same form that ShortCutText takes apart.
                const uint16_t key = static_cast<uint16_t>(VK_F5 + (k->key() - Qt::Key_F5));
                if (ZQ7MainF->RunShortCut(static_cast<uint16_t>(key | (mods ? scCtrl : 0)))) return true;
            }
        }
        // An open help hint takes Esc first. Closing the program needs a second press.
        if (k->key() == Qt::Key_Escape && first && HelpHintShowing()) {
            FreeHelpHint();
            return true;
        }
        // Esc acts as the exit command only on the bare main window: no child window, no open
        // menu, and no other window active.
        if (k->key() == Qt::Key_Escape && QApplication::activeWindow() == ZQ7MainF->Handle() &&
            ZQ7MainF->MDIChildCount() == 0 && QApplication::activePopupWidget() == nullptr && Watched->isWidgetType()) {
            ZQ7MainF->RunCommand(9607);
            return true;
        }
        return false;
    }

private:
    static bool helpShown() {
        TZQ7HELP3F* help = NeverDockedHelpWindow() ? NeverDockedHelpWindow() : MainHelpWindow();
        return help && help->Visible();
    }
    // The help hint stays over an F1 button, no tool-tip covering it; any
    // other tool-tip takes its place.
    static bool toolTip(QObject* Watched) {
        if (!HelpHintShowing() || !Watched->isWidgetType()) return false;
        // Swallowing the tool-tip event over an F1 button leaves the hint standing alone.
        // Elsewhere the hint is freed and the tool-tip appears.
        if (dynamic_cast<TZQ7BotoF1*>(ControlOfWidget(static_cast<QWidget*>(Watched)))) return true;
        FreeHelpHint();
        return false;
    }
    QEvent* last_ = nullptr;
    quint64 lastStamp_ = 0;
    bool wheel_ = false;
};

}  // namespace

// Gives the session code its way to the main window without depending on it. The functions test
// the pointer when they run, so this may be called before the window is created.
void InstallShellWindows() {
    SessionHooks.MainWindowExists = [] { return ZQ7MainF != nullptr; };
    SessionHooks.SetTransformAfterRestart = [] {
        if (ZQ7MainF) ZQ7MainF->TransformAfterRestart = true;
    };
    // A company file without its index: the indexing window starts by itself.
    CompanySessionHooks.ReindexCompany = [] { return ShowReindexWindow(true, false, true); };
    SessionHooks.ShowMainWindow = [](bool Visible) {
        if (!ZQ7MainF) return;
        if (Visible) ZQ7MainF->Show();
        else ZQ7MainF->Hide();
    };
    static TShellKeys* keys = nullptr;
    // A second call sets the hooks again but does not add a second filter or connection, which
    // would handle each key twice.
    if (!keys) {
        keys = new TShellKeys(qApp);
        qApp->installEventFilter(keys);
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState State) {
            if (ProgramEnding || !ZQ7MainF) return;
            const bool active = State == Qt::ApplicationActive;
            // Hook and resolution follow the activation: both are switched on when the program
            // comes to the front and given back when the user leaves it.
            if (MainWindowHooks.KeyboardHook) MainWindowHooks.KeyboardHook(active);
            SwitchScreenResolution(active);
        });
    }
}

// Switches between 1024 by 768 and the size found at first, if the program was started with an
// argument that begins with "/RESAUTO" in upper or lower case. Without it nothing is done.
void SwitchScreenResolution(bool ToProgramResolution) {
    std::string which;
    for (int i = 1; i <= ParamCount() && which.empty(); ++i)
        if (UpperCase(ParamStr(i)).rfind("/RESAUTO", 0) == 0) which = UpperCase(ParamStr(i));
    if (which.empty()) return;
    // "/RESAUTOI" keeps the program's resolution until the program ends.
    if (which == "/RESAUTOI" && !ProgramEnding && !ToProgramResolution) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    static QSize remembered;
    // Taken at the first call that gets this far, before a switch has been made here, so it is the
    // size to go back to.
    if (!remembered.isValid()) remembered = screen->size();
    const QSize wanted = ToProgramResolution ? QSize(1024, 768) : remembered;
    // The width alone decides whether a switch is needed.
    if (screen->size().width() == wanted.width()) return;
    // Display modes are switched on X11 only; a switch that failed once is
    // not tried again at each activation.
    static bool failed = false;
    if (failed || QGuiApplication::platformName() != "xcb") return;
    QProcess xrandr;
    xrandr.start("xrandr", {"-s", QString("%1x%2").arg(wanted.width()).arg(wanted.height())});
    // Waits up to ten seconds. Success needs all three: finished in time, a normal exit and exit
    // code 0.
    const bool done = xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit && xrandr.exitCode() == 0;
    failed = !done;
    if (!done)
        ShowMessageBox("No se ha podido cambiar la resoluci\xF3n de la pantalla a " + IntToStr(wanted.width()) + " x " +
                           IntToStr(wanted.height()) + ":\r\n" +
                           FromQString(QString::fromLocal8Bit(xrandr.readAllStandardError()).trimmed()) +
                           (xrandr.error() == QProcess::FailedToStart ? "xrandr no est\xE1 instalado" : ""),
                       dkWarning, dbOK, 0, "");
}
