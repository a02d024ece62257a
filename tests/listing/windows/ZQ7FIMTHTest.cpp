// The print jobs window over a queue of jobs that never start (so nothing
// moves under the test): its rows and statuses, DEL only on a waiting job,
// Down/Up bounds and Delete taking the job out of the queue, keys sent to the
// window's focused control.
#include "listing/windows/ZQ7FIMTH.h"

#include <QApplication>
#include <QAction>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "listing/ListingJobs.h"
#include "platform/ui/windows/Forms.h"

namespace {

class PrintJobsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        for (const char* t : {"Nominas", "Recibos", "Seguros"}) {
            auto j = std::make_unique<TZQ7ImpThread>();
            j->Job.Title = t;
            PrintJobQueue.push_back(std::move(j));
        }
    }
    void TearDown() override {
        PrintJobQueue.clear();
        FreePrintJobsWindow();
    }
    // A key as the person presses it, into whatever has the focus.
    static void Press(Qt::Key Key) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, Key);
        QApplication::processEvents();
    }
    static std::vector<std::string> Rows(TZQ7FIMTH& W) {
        std::vector<std::string> r;
        for (int i = 0; i < W.Lista->RowCount(); ++i) r.push_back(W.Lista->Cells(0, i) + "|" + W.Lista->Cells(1, i));
        return r;
    }
};

TEST_F(PrintJobsWindowTest, RowsShowTheRunningJobAndTheWaitingOnesAndDeleteTakesAWaitingOne) {
    InstallPrintJobsWindow();
    TZQ7FIMTH* w = PrintJobsWindow();
    w->RefreshJobList();
    w->Show();
    w->Handle()->activateWindow();
    QApplication::processEvents();
    // the OK button has the focus, as when the window opens
    w->OK->SetFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), w->OK->Handle());
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Listado|Estado", "Nominas|Imprimiendo", "Recibos|En espera",
                                                  "Seguros|En espera"}));
    EXPECT_EQ(w->Lista->Row(), 1);
    // the running job cannot be removed
    EXPECT_FALSE(w->DEL->Enabled());
    Press(Qt::Key_Delete);
    EXPECT_EQ(PrintJobQueue.size(), 3u);
    // Up on the first job row stays there; Down on the last stays there
    Press(Qt::Key_Up);
    EXPECT_EQ(w->Lista->Row(), 1);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    EXPECT_EQ(w->Lista->Row(), 3);
    EXPECT_TRUE(w->DEL->Enabled());
    Press(Qt::Key_Delete);
    ASSERT_EQ(PrintJobQueue.size(), 2u);
    EXPECT_EQ(PrintJobQueue[1]->Job.Title, "Recibos");
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Listado|Estado", "Nominas|Imprimiendo", "Recibos|En espera"}));
    // the queue emptied while the window is open: one empty row, DEL off
    PrintJobQueue.clear();
    ListingJobWindowHooks.QueueChanged();
    EXPECT_EQ(Rows(*w), (std::vector<std::string>{"Listado|Estado", "|"}));
    EXPECT_FALSE(w->DEL->Enabled());
    // Enter closes it
    w->ModalResult = mrNone;
    Press(Qt::Key_Return);
    EXPECT_EQ(w->ModalResult, mrOk);
}

// Without a notification area (here, and on a bare X server) the icon's
// stand-in window shows while jobs are queued; its menu entry opens the jobs
// window, and the stand-in goes with the last job.
TEST_F(PrintJobsWindowTest, WithoutATrayAMenuEntryOpensTheJobsWindow) {
    InstallPrintJobsWindow();
    auto standIn = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ZQ7FIMTHTray" && w->isVisible()) return w;
        return static_cast<QWidget*>(nullptr);
    };
    // A desktop without a notification area, whatever this one has.
    bool (*const trayAvailable)() = PrintJobsTrayAvailable;
    PrintJobsTrayAvailable = [] { return false; };
    SetPrintJobsTrayIcon(true);
    QWidget* tray = standIn();
    ASSERT_NE(tray, nullptr);
    auto* entry = tray->findChild<QAction*>("ZQ7FIMTHTrayEntry");
    ASSERT_NE(entry, nullptr);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        TZQ7FIMTH* w = PrintJobsWindow();
        shown = w->Visible() && w->Lista->Cells(0, 1) == "Nominas";
        w->ModalResult = mrOk;
    });
    entry->trigger();
    EXPECT_TRUE(shown);
    SetPrintJobsTrayIcon(false);
    EXPECT_EQ(standIn(), nullptr);
    PrintJobsTrayAvailable = trayAvailable;
}

}  // namespace
