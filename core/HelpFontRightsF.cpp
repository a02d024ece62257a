// core/HelpFontRightsF.cpp
#include "core/HelpFontRightsF.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QUrl>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <map>

#include "controls/ZQ7BOTO.h"
#include "controls/ZQ7CALE1.h"
#include "controls/ZQ7Calc.h"
#include "controls/ZQ7EDITC.h"
#include "controls/ZQ7Edit.h"
#include "controls/ZQ7TECV.h"
#include "controls/zq7dtpck.h"
#include "core/HelpFontRights.h"
#include "core/ZQ7DLGF.h"
#include "core/ZQ7ERRF.h"
#include "core/ZQ7OENPRF.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7IdiomF.h"
#include "expr/aliases.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Connects the core to the window library: it hands private fonts to Qt, sends help requests to a
// viewer and installs the dialogs, hooks and stream classes at start-up. The map from font file to
// Qt id is shared by the hand-over and the removal, so a file is registered once and can be taken
// out by its id. A form's help request is reduced to a context number and passed to
// ApplicationHelpContext, which prefers the installed hook to the help file.
std::map<std::string, int>& qtFonts() {
    static std::map<std::string, int> ids;
    return ids;
}
}  // namespace

std::vector<std::string> HandPrivateFontsToQt() {
    Application->Initialize();
    std::vector<std::string> families;
    for (const std::string& file : RegisteredPrivateFonts()) {
        // Files handed over earlier are skipped, so a repeated call returns the families of the
        // newly added files only.
        if (qtFonts().count(file)) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
        // A failed file is not recorded, so the next call tries it again.
        if (id < 0) continue;
        qtFonts()[file] = id;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) families.push_back(FromQString(f));
    }
    return families;
}

void RemovePrivateFontsFromQt() {
    for (const auto& [file, id] : qtFonts()) QFontDatabase::removeApplicationFont(id);
    // Emptying the map lets a later hand-over register the same files anew.
    qtFonts().clear();
}

bool ApplicationHelpContext(int Context) {
    if (Context == 0) Context = 1;
    if (HelpMode() == hmWinHelp) return false;   // WinHelp files have no viewer here
    if (HelpContextHook) {
        HelpContextHook(Context);
        return true;
    }
    // The desktop's own viewer opens the help file (no shell in between); it
    // is not told the context.
    const QString file = ToQString(Application->HelpFile);
    if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

bool FormHelpRequest(TCustomForm* Form, TControl* Control) {
    TCustomForm* main = Application->MainForm;
    if (!Form || Application->HelpFile.empty() || !main || !main->Visible()) return false;
    TControl* c = Control;
    while (c && c->HelpContext == 0 && c->HelpKeyword.empty()) c = c->Parent();
    // Neither the control nor its parents carry help. Only the main form then falls back to its
    // own context, where 0 ends up as 1.
    if (!c) {
        if (Form != main) return false;
        if (HelpMode() == hmWinHelp) throw Exception("Help of WinHelp files is not built");
        if (HelpMode() == hmDefault) return ApplicationHelpContext(main->HelpContext);
        return false;
    }
    // The climb stopped at a keyword without a context number.
    if (c->HelpContext == 0) throw Exception("Keyword help is not built");
    int context = c->HelpContext;
    const std::string hint = Trim(Application->Hint);
    const size_t at = hint.find("+h=");
    if (!hint.empty() && at != std::string::npos) {
        const std::string text = hint.substr(at + 3);
        // The application's hint overrides the control's context. With a form context of 200,
        // "+h=+5" gives 205 and "+h=5" gives 5.
        context = !text.empty() && text[0] == '+' ? Form->HelpContext + StrToInt(text.substr(1)) : StrToInt(text);
    }
    return ApplicationHelpContext(context);
}

void InstallCoreWindows() {
    Application->Initialize();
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
    ScreenSizeHook = [](int& Width, int& Height) {
        QScreen* s = QGuiApplication::primaryScreen();
        // Without a primary screen the caller's width and height stay untouched.
        if (!s) return false;
        Width = s->geometry().width();
        Height = s->geometry().height();
        return true;
    };
    AddPrivateFonts();
    // The hand-over reads the list of registered fonts, so it comes after the step that adds them.
    HandPrivateFontsToQt();
}
