// ZQ7Main: the framework's main window. A header bar with the open company,
// exercise, working date and user; a side bar with the keys F5 to F16 (in
// the header on small screens); the main menu; the child windows in an MDI
// area. It stores the user's working date when it closes and can start the
// program again.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "shell/ZQ7MAIN.h"

// Sent with a year when a company belongs to another year's program.
constexpr unsigned WM_SWITCHYEARPROGRAM = 0x4E5;

class QMdiArea;
class QObject;
class QMenuBar;
class QWidget;
class QLabel;
class QPainter;
class QToolButton;
class QAction;
class QMenu;
class QString;
class TZQ7BotoFn;

// What the main window calls of parts built elsewhere; empty: the item says
// that it is not built.
struct TMainWindowHooks {
    std::function<void()> TerminalSettings;          // "Terminal Usuario"
    std::function<void()> WindowMacros;              // "Macros de Ventana"
    // The framework keyboard hook on the program's activation (true) and deactivation.
    std::function<void(bool Active)> KeyboardHook;
    std::function<void()> StopMacro;
};
extern TMainWindowHooks MainWindowHooks;

// One item of the main menu: its name, caption, tag (text and operation) and help.
struct TMainMenuEntry {
    const char* Name;
    const char* Caption;
    int Tag;
    int Help;
    int Level;   // 0 top menu, 1 its item, 2 item of a submenu
};
const std::vector<TMainMenuEntry>& MainMenuEntries();

class TZQ7MainF : public TForm {
public:
    explicit TZQ7MainF(TComponent* Owner);
    ~TZQ7MainF() override;

    TMainMenu* Menu;
    // The command each menu item runs by its tag; the program fills it.
    std::map<int, std::function<void()>> Commands;
    // What the restart writes: the program (empty: none), exercise and transformation.
    std::string RestartProgram;
    int ExerciseToCreate = 0;
    bool TransformAfterRestart = false;
    // The starter of the restarted program (tests replace it); answers false when it could not start.
    std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments)> StartProgram;

    // Items not shown (the data-server connection, the last listing until there is one).
    std::set<int> Hidden;
    TMenuItem* ItemByTag(int Tag) const;
    TMenuItem* ItemByName(const std::string& Name) const;
    // Runs the item's command (the window of a command not built says so).
    void RunCommand(int Tag);
    // The duplicate reminder before the program ends (Exiting) or the open
    // company changes, offering the main window's duplicate command: false
    // when the person chose to go back.
    bool RemindDuplicateFirst(bool Exiting);
    // Header: company, exercise, date, user from the globals.
    void ShowSessionInfo();
    void LayoutWindow();
    const TMainLayout& Layout() const { return layout_; }
    QMdiArea* MdiArea() const { return mdi_; }
    // The header's exercise: the company's next exercise, else its previous one.
    void SwitchExercise();
    void SwitchToCompanyFolder(const std::string& Folder, const std::string& Number);
    // The extra modules of "Complementos" read again.
    void BuildExtraModulesMenu();
    const std::vector<TExtraModule>& ExtraModules() const { return modules_; }
    void RunExtraModule(const TExtraModule& Module);
    // The working date change dialog and the close of the program's session.
    bool CloseQuery() override;
    void FormClose();
    void WndProc(TMessage& Message) override;
    // The text the header panels show (for the tests' screenshots and checks).
    std::string PanelText(const std::string& Name) const;
    // "Ventanas" made again: its own items, then the child windows.
    void RebuildWindowList();
    // The check mark on the active child window's item.
    void CheckActiveWindow();
    // The first child window with that caption comes forward.
    void WindowItemClick(const QString& Caption);
    // The items of "Ventanas" as shown, "*" before the checked one.
    std::vector<std::string> WindowListItems() const;
    // "Volver \xDAltima Lista" by whether a listing is kept; the program's
    // own procedure for it.
    void LastListingChangedNow();
    // Told after the window list or its check mark changed.
    std::function<void()> OnWindowListChanged;
    // The tool-bar buttons of F5 to F12 ([0] is F5), as the user's icon string sets them.
    TZQ7BotoFn* SpeedButtons[8] = {};
    // A click on the button of F(Index + 5): the operation of the entry it shows.
    void SpeedButtonClick(int Index);
    // F5..F12, alone or with Ctrl, on the main window: the menu item with that
    // key runs, else (without Ctrl) the enabled button of that key; false when
    // neither is there.
    bool RunShortCut(uint16_t ShortCut);

private:
    void buildMenus();
    void buildBars();
    void syncQtMenu();
    void paintSideBar(QWidget* w, QPainter& p);
    bool hostEvent(QEvent* e);
    TMainLayout layout_;
    QMenuBar* menuBar_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* sideBar_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    std::map<std::string, QLabel*> panels_;
    std::vector<QLabel*> headerLabels_;
    std::vector<QWidget*> keys_;            // F5 .. F16
    std::vector<QLabel*> keyLabels_;        // side-bar captions F5 .. F16
    std::vector<TExtraModule> modules_;
    int closeNesting_ = 0;
    bool closing_ = false;
    std::map<int, QObject*> qtItems_;
    QMenu* windowsMenu_ = nullptr;
    std::vector<QAction*> windowItems_;
    bool lastListingShown_ = false;
};

extern TZQ7MainF* ZQ7MainF;

// The main window's part of the session (shown and hidden by the login) and
// the program-wide keys (Print Screen; Esc on the main window ends).
void InstallShellWindows();

// With "/RESAUTO" the display goes to 1024 x 768 while the program is active
// and back when it is not ("/RESAUTOI": back only at its end); a switch that
// fails is said.
void SwitchScreenResolution(bool ToProgramResolution);

// The company's settings table while a company is open, else null.
class TDataSet;
TDataSet* CompanySettingsTable();

// The print-screen dialog: the screen captured as it was, printed on the
// default printer as wide as the page, in a 4:3 picture. Not twice at once.
void ShowPrintScreenDialog();
// The makers' exports of the main window's two hidden buttons: every company
// table's structure to c:\1\struc.pas, the table RQFEF of c:\korvo\ to
// c:\korvo\export.csv.
void ExportaStrucClick();
void GeneraZQ8DBFClick();
// A window that shows those two buttons (modal).
void ShowMakerExportsWindow();

// Moves a window placed partly off the program's screen back onto its work
// area (with the window system's frame, once it is shown).
void KeepFormOnScreen(TCustomForm* Form);

// The e-mail footer of the company in the document editor (a merge over the
// users table).
void EditEmailFooter();
// The working date change (modal); true on OK (the program date changed).
bool ShowWorkingDateDialog();
// The company agenda: I_AGENDA of the company settings.
void ShowCompanyAgenda(bool AllowEdit, bool OnlyWhenNotEmpty);
// The release notes window (program year folder + table prefix + "REV.RTF").
void ShowLatestVersions();
