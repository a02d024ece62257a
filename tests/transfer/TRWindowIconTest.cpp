// The migration's windows show the hidden main window's icon.
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/Menus.h"
#include "transfer/windows/TRFinestres.h"

namespace {

// Gives a hidden main form an icon of one plain colour, opens the results window through
// ShowTransferResultsWindow, and compares the colour in the middle of the icon that window shows.
// The ShownHook does the reading, and the colour is checked after the call has returned.
TEST(MigrationWindows, ResultsWindowShowsTheMainWindowsIcon) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    InitZQ7GLOB();
    TForm main(Application);
    Application->MainForm = &main;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(10, 120, 200));
    TIcon icon;
    icon.Assign(picture);
    SetFormIcon(main, icon);
    QRgb shown = 0;
    // Tells a window that never opened apart from one with the wrong icon.
    bool seen = false;
    const auto saved = TRMultipleResultat::ShownHook;
    TRMultipleResultat::ShownHook = [&](TRMultipleResultat& w) {
        seen = true;
        const QImage i = FormIcon(w).Image().convertToFormat(QImage::Format_ARGB32);
        if (!i.isNull()) shown = i.pixel(i.width() / 2, i.height() / 2);
        // Set from inside the hook, so no user is needed to close the window.
        w.ModalResult = mrOk;
    };
    TStringList moved, errors, warnings;
    moved.Add("01");
    ShowTransferResultsWindow("VL", moved, errors, warnings);
    TRMultipleResultat::ShownHook = saved;
    Application->MainForm = nullptr;
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown, qRgb(10, 120, 200));
}

}  // namespace
