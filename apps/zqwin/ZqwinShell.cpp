// The program a person runs: the main window over the user's session, its
// menu items opening the windows the units open.
#include "apps/zqwin/ZqwinStart.h"
#include "apps/zqwin/ZqwinListing.h"
#include "apps/zqwin/ZqwinUnits.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Calc.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7ICONS.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "listing/ListingJobs.h"
#include "listing/windows/FInforme.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/WinFiles.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/MdiHost.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7Macros.h"
#include "shell/windows/ZQ7CUSMFF.h"
#include "shell/windows/ZQ7MACFF.h"
#include "shell/windows/ZQ7MACROF.h"
#include "shell/windows/ZQ7HELP3F.h"
#include "shell/windows/ZQ7MAINF.h"
#include "shell/windows/ZQ7SERVF.h"
#include "xbase/windows/ZQ7CSAC0.h"

namespace {

// The unit's window as the menu opens it; the header follows what it changed.
void RunUnit(const TZqwinStart& Start, const std::string& Name, const std::vector<std::string>& Args = {}) {
    const TZqwinUnit* unit = FindZqwinUnit(Name);
    if (!unit) throw Exception("the window of " + Name + " is not built");
    TZqwinStart s = Start;
    s.Unit = Name;
    s.Args = Args;
    unit->Run(s);
}

void Letterhead(const std::string& Section, int Text, const char* Caption) {
    if (NoPrinterAvailable()) return;
    EditListingHeader(Section, " " + CaptionTextOr(Text, Caption));
}

// The toolbar entries the buttons F5 to F12 can show: the framework's own
// operations, each with its text and picture; entry 16 makes its key a
// keyboard macro key (Ctrl+Alt and the key record, the key plays); entry 45
// leaves a button empty. Entry n's glyph text is entry 1's text + n - 1, so
// the texts run on from 1181 (1130 and 1131 are the print-screen dialog's).
void SetUpToolbarTable() {
    static const struct {
        int Entry;
        int Operation;
        int Text;
    }
    // text numbers: 2
    entries[] = {{1, 9609, 1181},   {2, 9610, 1182},   {3, 10199, 1183}, {4, 9613, 1184},  {5, 9904, 1185},
                 {6, 9905, 1186},   {7, 9701, 1187},   {8, 10203, 1188}, {9, 10202, 1189}, {10, 10232, 1190},
                 {11, 10302, 1191}, {12, 9618, 1192},  {13, 10301, 1193}, {14, 9612, 1194}, {15, 10259, 1195},
                 {16, -1, 1122},    {45, -1, 1128}};
    auto& table = ZQ7GLOB->ToolbarTable;
    for (const auto& e : entries) {
        TZQ7ToolbarEntry& t = table[static_cast<size_t>(e.Entry)];
        t = TZQ7ToolbarEntry{};
        t.KeyOperation = e.Operation;
        t.TextNumber = e.Text;
    }
}

// The user's buttons F5 to F12 on the main window, as his record says now;
// what stops it is said.
void ReloadMainToolbar() {
    try {
        ReloadToolbarIcons();
    } catch (const std::exception& e) {
        ShowMessageBox(std::string("No se han podido cargar los botones de la barra:\r\n") + e.what(), dkError, dbOK, 0,
                       "");
    }
}

}  // namespace

// ---- the layout check -------------------------------------------------------

namespace {

QString Named(const QWidget* W) { return W->objectName().isEmpty() ? QString::fromLatin1(W->metaObject()->className()) : W->objectName(); }

// A widget of the window's own (not one of Qt's parts of a control).
bool Own(const QWidget* W) { return !W->objectName().isEmpty() && !W->objectName().startsWith("qt_"); }

class TLayoutAudit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() == QEvent::Show && Object->isWidgetType()) {
            auto* w = static_cast<QWidget*>(Object);
            // Windows and the child windows in the main window, once laid out.
            if (w->isWindow() || qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                QTimer::singleShot(0, w, [w] { AuditWindowLayout(w); });
        }
        return false;
    }
};

}  // namespace

void AuditWindowLayout(QWidget* Window) {
    if (!Window || !Window->isVisible()) return;
    const std::string title = Window->windowTitle().trimmed().toStdString();
    for (QWidget* w : Window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !Own(w) || w->isWindow()) continue;
        QWidget* parent = w->parentWidget();
        if (parent && Own(parent) && !parent->rect().contains(w->geometry()))
            std::fprintf(stderr, "zqwin: layout %s: %s runs past %s\n", title.c_str(), Named(w).toStdString().c_str(),
                         Named(parent).toStdString().c_str());
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->text().isEmpty() || Qt::mightBeRichText(label->text())) continue;
        QString text = label->text();
        text.remove('&');
        // A caption cut: wider than its label, or when it wraps, higher.
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                           : label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width();
        if (cut)
            std::fprintf(stderr, "zqwin: layout %s: %s cuts \"%s\"\n", title.c_str(), Named(w).toStdString().c_str(),
                         text.toStdString().c_str());
    }
}

void InstallLayoutAudit() {
    static QPointer<TLayoutAudit> audit;
    if (!audit && qApp) {
        audit = new TLayoutAudit(qApp);
        qApp->installEventFilter(audit);
    }
}

void RunZqwinShell(const TZqwinStart& Start) {
    auto* main = dynamic_cast<TZQ7MainF*>(Application->MainForm);
    if (!main) throw Exception("the main window is not there");
    auto& c = main->Commands;
    // The agenda and the other framework listings print from the program listing library.
    InstallShippedListings();
    SetUpToolbarTable();
    auto unit = [&Start](const char* Name, std::vector<std::string> Args = {}) {
        return [&Start, Name, Args] { RunUnit(Start, Name, Args); };
    };
    c[9904] = unit("ZQ7NUSMF");
    c[9905] = unit("ZQ7ACCES");
    c[9625] = unit("ZQ7USLIS");
    c[10305] = unit("ZQ7EMPC");
    c[9609] = unit("ZQ7EMPL");
    c[9701] = unit("ZQ7ACCUS");
    c[3100] = [] { Letterhead("INW.I_CINFORME", 3100, "Membrete Primera P\xE1gina"); };
    c[3101] = [] { Letterhead("INW.I_CPAGINA", 3101, "Membrete P\xE1ginas Siguientes"); };
    c[3102] = [] { Letterhead("INW.I_CPFAX", 3102, "Membrete de Fax"); };
    c[3103] = [] { Letterhead("INW.I_CPCARTA", 3103, "Membrete de Cartas"); };
    // The backup window's four operations.
    c[10203] = unit("ZQ7CSDP", {"0"});
    c[10202] = unit("ZQ7CSDP", {"1"});
    c[10306] = unit("ZQ7CSDP", {"2"});
    c[10307] = unit("ZQ7CSDP", {"3"});
    c[10301] = unit("ZQ7EMPL2");
    c[10204] = unit("ZQ7UTCN");
    c[9901] = unit("ZQ7TREM");
    c[10308] = [] { ShowLastListing(); };
    c[10232] = unit("ZQ7MAILE");
    // The user guide: the help file's contents (or which file is missing and where).
    c[9612] = [] { ShowHelpContext(15, 0); };
    c[10259] = [] { ShowServicesWindow(); };
    c[9654] = [] { ShowAboutWindow(); };
    // No data server can be reached here: the window says so and changes nothing.
    c[9614] = [] { ShowDataServerConnectionWindow(); };
    // Terminal settings, window macros and the keyboard hook, which follows
    // the program's activation. Print Screen stays with the main window's own
    // key filter, so the hook leaves it alone.
    MainWindowHooks.TerminalSettings = [] { ShowTerminalSettingsWindow(); };
    MainWindowHooks.WindowMacros = [] { ShowWindowMacros(); };
    MainWindowHooks.KeyboardHook = [](bool Active) {
        if (Active) InstallKeyboardHook();
        else RemoveKeyboardHook();
    };
    MainWindowHooks.StopMacro = [] { StopMacro(); };
    c[9618] = [] { RunCalculator(2, Currency::FromRaw(0), EurosToPesetas(Currency::FromRaw(10000))); };
    // A company opened or closed changes the user's rights, and with them the buttons.
    CompanySessionHooks.ShowSessionInfo = [main] {
        main->ShowSessionInfo();
        ReloadMainToolbar();
    };
    CompanySessionHooks.SwitchYearProgram = [main](int Year) { main->Perform(WM_SWITCHYEARPROGRAM, Year); };
    // Before the open company changes the person may duplicate it, or go back.
    CompanySessionHooks.RemindDuplicate = [main] { return main->RemindDuplicateFirst(false); };
    // Whoever started the program hears which child windows show in the main window.
    MDIChildHost = [inner = MDIChildHost](TCustomForm* Child, bool Shown) {
        if (inner) inner(Child, Shown);
        std::fprintf(stderr, "zqwin: child window %s %s\n", Child->Caption().c_str(), Shown ? "shown" : "hidden");
    };
    // ... and what "Ventanas" lists, "*" on the active child window.
    main->OnWindowListChanged = [main] {
        std::string items;
        for (const std::string& item : main->WindowListItems()) items += (items.empty() ? "" : " | ") + item;
        std::fprintf(stderr, "zqwin: window list %s\n", items.c_str());
    };
    try {
        main->BuildExtraModulesMenu();
    } catch (const std::exception& e) {
        ShowMessageBox(std::string("Los complementos no se han podido leer:\r\n") + e.what(), dkError, dbOK, 0, "");
    }
    main->ShowSessionInfo();
    // Maximised: the whole of the screen's work area, with or without a window manager.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    main->SetBounds(area.x(), area.y(), area.width(), area.height());
    // The session start's steps on the main window, once the company of the
    // command line (or the user's last one) is open.
    TZQ7SessionWindowHooks& w = SessionWindowHooks;
    w.LoadToolbarIcons = [] { ReloadMainToolbar(); };
    w.CompactLayout = [] { return IsCompactLayout(); };
    w.HelpWindowExists = [] { return MainHelpWindow() != nullptr; };
    w.ShowHelp = [](int Context) { ShowHelpContext(15, Context); };
    w.MoveOffScreen = [main] { main->SetBounds(main->Left(), -10000, main->Width(), main->Height()); };
    w.ShowMainWindow = [main] {
        // No help request reaches a help file while the window comes up.
        const std::string help = Application->HelpFile;
        Application->HelpFile.clear();
        main->Show();
        main->LayoutWindow();
        Application->ProcessMessages();
        Application->HelpFile = help;
    };
    w.ClickMenuItem = [main](int Tag) {
        const TMenuItem* item = main->ItemByTag(Tag);
        if (!item || !item->Enabled || main->Hidden.count(Tag)) return false;
        main->RunCommand(Tag);
        return true;
    };
    w.MainWindowVisible = [main] { return main->Visible(); };
    w.ChildWindowCount = [main] { return main->MDIChildCount(); };
    w.AutomaticButton = [](int& Tag, bool& Enabled) {
        if (!PressedToolbarButton) return false;
        Tag = PressedToolbarButton->Tag;
        Enabled = PressedToolbarButton->Enabled();
        return true;
    };
    w.ClickAutomaticButton = [] {
        if (PressedToolbarButton) PressedToolbarButton->PerformClick();
    };
    // An agenda with text opens by itself once the company is open.
    w.ShowCompanyAgenda = [](bool Editable) {
        try {
            ShowCompanyAgenda(Editable, true);
        } catch (const std::exception& e) {
            ShowMessageBox(e.what(), dkError, dbOK, 0, "");
        }
    };
    w.RefreshSessionInfo = [main] { main->ShowSessionInfo(); };
    StartSessionWindows(Start.Window);
    if (!main->Visible()) w.ShowMainWindow();
    const TMainLayout& layout = main->Layout();
    std::fprintf(stderr, "zqwin: main window %dx%d, side bar %s, keys in the %s\n", main->Width(), main->Height(),
                 layout.SideBarVisible ? "shown" : "hidden", layout.KeysInHeader ? "header" : "side bar");
    // The side bar's captions are the user's buttons' now.
    AuditWindowLayout(main->Handle());
    if (!CompanyIsOpen()) {
        // A supervisor whose data folder has no company yet creates one; others choose one.
        const TZQ7GLOB& g = *ZQ7GLOB;
        TSearchRec rec;
        const bool none = FindFirst(g.DataFolder + g.Fitxers[17].Name + "*.DBF", faAnyFile, rec) != 0;
        if (!none) FindClose(rec);
        main->RunCommand(none && IsSupervisorSession(g) ? 10305 : 9609);
    }
    while (main->Visible() && !Application->Terminated()) Application->HandleMessage();
    // The main window that offers the duplicate goes with the shell.
    CompanySessionHooks.RemindDuplicate = nullptr;
}
