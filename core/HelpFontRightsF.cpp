// core/HelpFontRightsF.cpp
#include "core/HelpFontRightsF.h"

#include <QFontDatabase>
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

namespace {
std::map<std::string, int>& qtFonts() {
    static std::map<std::string, int> ids;
    return ids;
}
}  // namespace

std::vector<std::string> HandPrivateFontsToQt() {
    Application->Initialize();
    std::vector<std::string> families;
    for (const std::string& file : RegisteredPrivateFonts()) {
        if (qtFonts().count(file)) continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
        if (id < 0) continue;
        qtFonts()[file] = id;
        for (const QString& f : QFontDatabase::applicationFontFamilies(id)) families.push_back(FromQString(f));
    }
    return families;
}

void RemovePrivateFontsFromQt() {
    for (const auto& [file, id] : qtFonts()) QFontDatabase::removeApplicationFont(id);
    qtFonts().clear();
}

bool ApplicationHelpContext(int Context) {
    if (Context == 0) Context = 1;
    if (HelpMode() == hmWinHelp) return false;   // WinHelp files have no viewer here
    if (!HelpContextHook) return false;
    HelpContextHook(Context);
    return true;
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
        if (!s) return false;
        Width = s->geometry().width();
        Height = s->geometry().height();
        return true;
    };
    AddPrivateFonts();
    HandPrivateFontsToQt();
}
