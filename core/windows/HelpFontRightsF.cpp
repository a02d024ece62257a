// core/HelpFontRightsF.cpp
#include "core/windows/HelpFontRightsF.h"
#include "platform/ui/windows/HelpKey.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QUrl>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <map>
#include <unistd.h>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7CALE1.h"
#include "controls/windows/ZQ7Calc.h"
#include "controls/windows/ZQ7EDITC.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7TECV.h"
#include "controls/windows/zq7dtpck.h"
#include "core/HelpFontRights.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/windows/ZQ7ERRF.h"
#include "core/windows/ZQ7OENPRF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "expr/aliases.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/win/WinFiles.h"
#include "platform/ui/QtText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Font file to the id Qt gave it. HandPrivateFontsToQt fills the map and RemovePrivateFontsFromQt
// needs the ids to take the fonts out again.
std::map<std::string, int>& qtFonts() {
    static std::map<std::string, int> ids;
    return ids;
}
}  // namespace

// The answer holds the families of files added by this call. A second call with no newly
// registered file returns an empty list.
std::vector<std::string> HandPrivateFontsToQt() {
    Application->Initialize();
    std::vector<std::string> families;
    for (const std::string& file : RegisteredPrivateFonts()) {
        if (qtFonts().count(file)) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
        // A refused file is not recorded, so the next call tries it again.
        if (id < 0) continue;
        qtFonts()[file] = id;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) families.push_back(FromQString(f));
    }
    return families;
}

void RemovePrivateFontsFromQt() {
    for (const auto& [file, id] : qtFonts()) QFontDatabase::removeApplicationFont(id);
    // Emptying the map lets a later HandPrivateFontsToQt add the same files anew.
    qtFonts().clear();
}

std::function<void(const std::string& HelpFile, const std::string& Macro)> WinHelpMacroHook;
std::function<void(const std::string& Keyword)> HelpKeywordHook;
bool HelpBehindHiddenMainWindow = false;

void SendWinHelpMacro(const std::string& Macro) {
    if (!WinHelpMacroHook)
        throw Exception("The viewer of WinHelp (.HLP) files is not built: " + Application->HelpFile + " " + Macro);
    WinHelpMacroHook(Application->HelpFile, Macro);
}

namespace {
// The desktop's own viewer opens the help file (no shell in between); it is
// told neither context nor keyword.
bool openHelpFileOnDesktop() {
    // An empty name or a missing file answers false. The path is made absolute because a file URL
    // has no current directory to start from.
    const QString file = ToQString(Application->HelpFile);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// For a help file A.HLP, window petita and context 5 this gives JC(`A.HLP>petita',5). The folder
// is left out of the macro.
std::string winHelpJump(const std::string& window, int context) {
    return "JC(`" + ExtractFileName(Application->HelpFile) + ">" + window + "'," + std::to_string(context) + ")";
}
}  // namespace

bool ApplicationHelpContext(int Context) {
    if (Context == 0) Context = 1;
    if (HelpMode() == hmWinHelp) {
        // That help file finds its pictures from the product's folder.
        const bool trombela = UpperCase(ExtractFileName(Application->HelpFile)) == "TROMBELA.HLP";
        // The current directory belongs to the whole process, so it is saved here and put back
        // both after the macro and when sending it throws.
        const std::string saved = trombela ? GetCurrentDir() : std::string();
        if (trombela) SetCurrentDir("C:\\KORVO");
        try {
            SendWinHelpMacro(winHelpJump("petita", Context));
        } catch (...) {
            if (trombela) ::chdir(saved.c_str());
            throw;
        }
        if (trombela) ::chdir(saved.c_str());
        return true;
    }
    if (HelpContextHook) {
        HelpContextHook(Context);
        return true;
    }
    return openHelpFileOnDesktop();
}

bool ApplicationHelpKeyword(const std::string& Keyword) {
    if (HelpKeywordHook) {
        HelpKeywordHook(Keyword);
        return true;
    }
    return openHelpFileOnDesktop();
}

namespace {
// Without a main form the answer is false, even with HelpBehindHiddenMainWindow set.
bool mainWindowShown() {
    TCustomForm* main = Application->MainForm;
    return main && (main->Visible() || HelpBehindHiddenMainWindow);
}

// Shared gate of the form and menu requests. It accepts a null form and answers false for it.
bool helpWanted(TCustomForm* Form) {
    return Form && !Application->HelpFile.empty() && mainWindowShown() && !Form->HasState(csDesigning);
}

// Step 4 of a request: the hint may name the context after "+h=".
bool contextRequest(TCustomForm* Form, int Context) {
    const std::string hint = Trim(Application->Hint);
    const size_t at = hint.find("+h=");
    if (!hint.empty() && at != std::string::npos) {
        const std::string text = hint.substr(at + 3);
        // A hint overrides the caller's context. With a form context of 100, "Copy+h=+3" gives 103
        // and "Copy+h=250" gives 250.
        Context = !text.empty() && text[0] == '+' ? Form->HelpContext + StrToInt(text.substr(1)) : StrToInt(text);
    }
    return ApplicationHelpContext(Context);
}
}  // namespace

bool FormHelpRequest(TCustomForm* Form, TControl* Control) {
    if (!helpWanted(Form)) return false;
    TCustomForm* main = Application->MainForm;
    TControl* c = Control;
    while (c && c->HelpContext == 0 && c->HelpKeyword.empty()) c = c->Parent();
    if (!c) {
        // Reached when nothing from Control upwards has help, or when Control is null. Forms other
        // than the main one answer false; in WinHelp mode the main form opens the window "gran" at
        // context 1.
        if (Form != main) return false;
        if (HelpMode() == hmWinHelp) {
            SendWinHelpMacro(winHelpJump("gran", 1));
            return true;
        }
        if (HelpMode() == hmDefault) return ApplicationHelpContext(main->HelpContext);
        return false;
    }
    // A control's help type is its keyword when it has one and no context.
    if (c->HelpContext == 0) return ApplicationHelpKeyword(c->HelpKeyword);
    return contextRequest(Form, c->HelpContext);
}

bool FormMenuHelpRequest(TCustomForm* Form, unsigned Command) {
    if (!helpWanted(Form)) return false;
    // The main menu wins over the pop-up menu when both know the command. An unknown command
    // passes context 0, which the hint may still replace and ApplicationHelpContext otherwise
    // turns into 1.
    TMenuItem* item = nullptr;
    if (TMainMenu* m = FormMainMenu(Form)) item = m->FindItem(Command);
    if (!item)
        if (TPopupMenu* m = FormPopupMenu(Form)) item = m->FindItem(Command);
    return contextRequest(Form, item ? item->HelpContext : 0);
}

// Initialize comes first, since the icon and font calls below need Qt's application object to
// exist.
void InstallCoreWindows() {
    Application->Initialize();
    // The program's own icon stands on every window that has none of its
    // own, the child windows' frames in the main window too.
    if (ProgramHoldsBitmap("MAINICON")) {
        // The pixmap is made from the bitmap's image and keeps its own data, so the local bitmap
        // may end with this block.
        TBitmap icon;
        LoadResourceBitmap(icon, "MAINICON");
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon.Image())));
    }
    InstallMessageDialog();
    InstallProgressWindow();
    InstallTranslationHook();
    InstallErrorReport();
    // Windows read from streams name these classes.
    RegisterUiClasses();
    RegisterZQ7EditClasses();
    RegisterDatePickerClasses();
    RegisterCalendarClasses();
    RegisterExpressionClasses();
    // The typed edit field's calendar, calculator and keyboard keys.
    InstallDateCalendarPopup();
    InstallCalculator();
    InstallOnScreenKeyboard();
    // Without a primary screen the hook answers false and leaves Width and Height as they were.
    ScreenSizeHook = [](int& Width, int& Height) {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!s) return false;
        Width = s->geometry().width();
        Height = s->geometry().height();
        return true;
    };
    // HandPrivateFontsToQt walks the registered files, so registration has to come before it.
    AddPrivateFonts();
    HandPrivateFontsToQt();
    // F1 that no control used is the form's help request.
    HelpKeyHook = [](TWinControl* Control) {
        FormHelpRequest(GetParentForm(Control), Control);
    };
    // A dialog's F1 is the application's help on its context, wanted as a form's is.
    DialogHelpHook = [](int Context) {
        // ApplicationHelpContext does not test for a help file or a shown main window itself, so
        // the hook does it here.
        if (!Application->HelpFile.empty() && mainWindowShown()) ApplicationHelpContext(Context);
    };
}
