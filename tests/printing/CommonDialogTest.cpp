// The framework's common dialogs run over Qt's dialogs offscreen: placed in
// the corner, F1 going to the application's help with the dialog's context,
// OnShow and OnClose raised, and the focus back where it was afterwards.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/HelpKey.h"
#include "printing/windows/ZQ7PRNDLF.h"

namespace {

// Stands in for a real common dialog: Execute builds a small Qt dialog and hands it to
// RunModalDialog, and Script acts as the user while it is open. Script has to be set before
// Execute, since calling an empty std::function throws.
class TProbeDialog : public TZQ7CommonDialog {
public:
    using TZQ7CommonDialog::TZQ7CommonDialog;
    std::function<void(QDialog&, QLineEdit&)> Script;
    bool Execute() override {
        QDialog d;
        d.resize(220, 120);
        auto* edit = new QLineEdit(&d);
        auto* ok = new QPushButton("OK", &d);
        // Return in the edit field presses the default button, which accepts the dialog.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
        auto* layout = new QVBoxLayout(&d);
        layout->addWidget(edit);
        layout->addWidget(ok);
        // RunModalDialog blocks, so the script is queued first and runs once the dialog's event
        // loop turns.
        QTimer::singleShot(0, &d, [&] {
            edit->setFocus();
            Script(d, *edit);
        });
        return RunModalDialog(d);
    }
};

TEST(CommonDialog, RunsPlacedWithHelpAndGivesTheFocusBack) {
    // Qt reads this variable when its application object is created, so it is set before
    // Initialize; the 0 keeps a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    InitZQ7GLOB();
    TForm main(nullptr);
    main.Handle()->setGeometry(40, 30, 600, 400);
    main.Show();
    Application->MainForm = &main;
    QWidget owner;
    auto* ownerEdit = new QLineEdit(&owner);
    owner.resize(300, 200);
    owner.show();
    owner.activateWindow();
    ownerEdit->setFocus();
    // The later check that the focus returns means nothing unless owner really was the active
    // window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    std::vector<int> asked;
    auto saved = DialogHelpHook;
    DialogHelpHook = [&](int Context) { asked.push_back(Context); };
    struct Case {
        const char* name;
        int context;
        Qt::KeyboardModifiers modifiers;
        bool mode1024, accept;
        std::vector<int> asked;
    };
    // Shift+F1 in the last case still asks for help, while Ctrl+F1 does not.
    const Case cases[] = {
        {"F1 asks for the dialog's context", 21, Qt::NoModifier, false, true, {21}},
        {"Ctrl+F1 is no help request", 21, Qt::ControlModifier, false, false, {}},
        {"without a context F1 asks nothing", 0, Qt::NoModifier, false, true, {}},
        {"/1024: inside the main window", 7, Qt::ShiftModifier, true, false, {7}},
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        ZQ7GLOB->SwitchFlags = c.mode1024 ? sf1024 : 0;
        TProbeDialog dialog(nullptr);
        dialog.HelpContext = c.context;
        std::vector<std::string> events;
        dialog.OnShow = [&](TObject*) { events.push_back("show"); };
        dialog.OnClose = [&](TObject*) { events.push_back("close"); };
        QRect placed;
        QSize size;
        bool stayed = false;
        dialog.Script = [&](QDialog& d, QLineEdit& edit) {
            placed = d.frameGeometry();
            size = d.size();
            QTest::keyClick(&edit, Qt::Key_F1, c.modifiers);
            // F1 must not close the dialog, so its visibility is noted before the key that ends
            // it.
            stayed = d.isVisible();
            QTest::keyClick(&edit, c.accept ? Qt::Key_Return : Qt::Key_Escape);
        };
        EXPECT_EQ(dialog.Execute(), c.accept);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
        const QRect inside = c.mode1024 ? main.Handle()->frameGeometry() : area;
        // The dialog's frame ends 2 pixels short of the right and bottom edges, of the main window
        // under sf1024 and of the available screen otherwise.
        EXPECT_EQ(placed.right(), inside.right() - 2);
        EXPECT_EQ(placed.bottom(), inside.bottom() - 2);
        EXPECT_EQ(size, QSize(220, 120));   // moved, not resized
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        EXPECT_EQ(QApplication::focusWidget(), ownerEdit);
    }
    // The hook refers to the local asked, so it is put back before that goes out of scope;
    // MainForm is cleared for the same reason, main being a local too.
    DialogHelpHook = saved;
    Application->MainForm = nullptr;
    InitZQ7GLOB();
}

}  // namespace
