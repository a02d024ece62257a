// The start of a working session: the user identified against the users
// table (the login window when the table asks for it), the one session of a
// user at a time, the user's settings copied into the globals and the user's
// company chosen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TZQ7Taula;

// The login window as the identification drives it; the window layer makes
// it (ZQ7IDUSF), tests give a scripted one.
class TZQ7LoginDialog {
public:
    virtual ~TZQ7LoginDialog() = default;
    // The window's users table ("FitxUsu"), opened by IdentifyUser.
    virtual TZQ7Taula& Users() = 0;
    virtual std::string Code() const = 0;
    virtual void SetCode(const std::string& Code) = 0;
    virtual void SetPassword(const std::string& Password) = 0;
    virtual bool HasPassword() const = 0;
    // Shown modally: true on OK, the users table then on the chosen user;
    // false on Cancel (also after three wrong passwords).
    virtual bool ShowModal() = 0;
    virtual void FocusCode() {}
};

// What the identification calls of the layers above: the login window, the
// main window, the company's reindexing after an abnormal end and the
// program's company opening. Empty members: no login window (raises that it
// is not built when one must be shown), no main window, no reindexing (the
// company is not opened then), no company opening (the caller opens it).
struct TZQ7SessionHooks {
    std::function<std::unique_ptr<TZQ7LoginDialog>()> CreateLoginDialog;
    std::function<bool()> MainWindowExists;
    std::function<void(bool Visible)> ShowMainWindow;
    std::function<bool(const std::string& Company)> ReindexAfterAbnormalEnd;
    std::function<void()> OpenCompany;
    // DRAVONE's "/TRANSFORMAR1": the main window's restart carries it on.
    std::function<void()> SetTransformAfterRestart;
    // The number of monitors, for the help window's placement (1 unknown).
    std::function<int()> MonitorCount;
};
extern TZQ7SessionHooks SessionHooks;

// Logs a user in: true when one is, false when the login was cancelled,
// refused or could not be done (ProgramEnding tells whether the program must
// end). A call while another runs answers false.
bool IdentifyUser(const std::string& UserLetter, bool CheckPassword);

// The password a parent program hands a child: the first argument
// "/QGG:FILE" names a file of the private temporary folder, the caller's own
// with mode 0600, whose first line holds the password scrambled. The file is
// removed once read. "" when there is none or the file is not safe.
std::string PasswordFromParent(const std::vector<std::string>& Arguments);
// Writes such a file for a child and answers the argument that names it.
std::string PasswordArgumentForChild(const std::string& Password);

// The user's record (Users positioned on it) into the globals.
void ApplyUserPreferences(TZQ7Taula& Users);
// The named field trimmed, as a whole number; 0 or less gives 1.
int ReadUserNumberField(TZQ7Taula& Users, const std::string& FieldName);
// The user's group and company; the company opened through SessionHooks,
// then the main window's start (StartSessionWindows).
void StartUserSession(TZQ7Taula& Users);

// What the session start asks of the main window once the company is open.
// A program without a main window leaves them empty and nothing is asked.
struct TZQ7SessionWindowHooks {
    // Every "StatusBar1" of the main window shows the user's name.
    std::function<void(const std::string& UserName)> ShowUserName;
    // The user's icon string onto the main window's buttons F5 to F12.
    std::function<void()> LoadToolbarIcons;
    // The main window in its compact layout; the help window already made.
    std::function<bool()> CompactLayout;
    std::function<bool()> HelpWindowExists;
    std::function<void(int Context)> ShowHelp;
    // Moves the main window off the screen (a child program, "/CONTAB:").
    std::function<void()> MoveOffScreen;
    // Shows the main window (the help file name kept out while it shows)
    // and lets pending messages run.
    std::function<void()> ShowMainWindow;
    // Clicks the first visible and enabled menu item of that Tag; false when none.
    std::function<bool(int Tag)> ClickMenuItem;
    std::function<bool()> MainWindowVisible;
    std::function<int()> ChildWindowCount;
    // The automatic start button: false when the globals name none.
    std::function<bool(int& Tag, bool& Enabled)> AutomaticButton;
    std::function<void()> ClickAutomaticButton;
    std::function<void(bool Editable)> ShowCompanyAgenda;
    std::function<void()> RefreshSessionInfo;
};
extern TZQ7SessionWindowHooks SessionWindowHooks;
// The session start's steps after the company, in their order: user name,
// toolbar icons, docked help, the main window shown; with a company the
// window asked by number (WindowNumber, 0 none) or else the automatic start
// button and the company agenda; without one the session information.
// A program whose company opens after the identification runs it itself.
void StartSessionWindows(int WindowNumber);
// The user's company from U_EMPRESA: "7" is "07", none is "  ".
std::string UserCompanyNumber(const std::string& Stored);
// Writes the company as the user's last one (U_EMPRESA of file 0).
void StoreUserCompany(char UserLetter, const std::string& Company);
// Closes and deletes the session marker of the logged-in user.
void EndUserSession();
// Writes the working date into the user's record (the globals' store of it).
void InstallUserSessionServices();

// The login window's layouts, the first that applies: a hand-held screen, a
// screen 480 wide, a scaled terminal in a remote session (table prefix QF or
// JX), a scaled 320-wide terminal, the ordinary dialog.
enum class TLoginLayout { HandHeld = 1, Wide480 = 2, RemoteScaled = 3, Scaled320 = 4, Ordinary = 5 };
TLoginLayout ChooseLoginLayout(const std::string& Prefix, int ScreenWidth, bool Pda, bool Scaled, bool ScaledLocal,
                               bool Remote);
// The terminal type of the point-of-sale programs (table prefix QF or JX):
// U_TIPTPV of the users table's first record; "N" for every other program
// and when the table cannot be read.
std::string LoginTerminalType();
