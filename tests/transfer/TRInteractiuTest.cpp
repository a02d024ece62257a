// The interactive transfer on live windows, driven by Qt's mouse and key
// events: two payroll companies written by the older-side test data are
// chosen and moved into either server, the results window lists both; a
// refused company brings the choice back; Cancel during the second company
// drops only its database; Shift+Ctrl+Alt with OK opens the configuration
// window. With ZQ_SCREENSHOT_DIR set, each window is saved there as PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TRInteractiuScratch.h"
#include "tests/RunCommand.h"
#include "tests/sqldb/DriverTestServers.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Forms.h"
#include "transfer/windows/TREMPL.h"
#include "transfer/windows/TRFinestres.h"
#include "transfer/TRMAIN.h"

namespace {

using namespace drivertest;

void Screenshot(QWidget* w, const std::string& name) {
    const char* dir = std::getenv("ZQ_SCREENSHOT_DIR");
    if (!dir || !w) return;
    w->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

// The y of a grid row's middle, found through the grid's own hit test.
int RowY(TZQ7SGrid* grid, int row) {
    for (int y = 0; y < grid->Height(); ++y) {
        int c = -1, r = -1;
        grid->MouseToCell(20, y, c, r);
        if (r == row) return y + 8;
    }
    return -1;
}

void Click(TControl* c, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(c->Handle(), Qt::LeftButton, mods, QPoint(c->Width() / 2, c->Height() / 2));
}

class InteractiveTransfer : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<TInteractiveScratch>(GetParam().Code);
        if (!scratch_->Ready()) {
            if (std::getenv("CI") || std::getenv("ZQ_SERVER_DIR"))
                FAIL() << "python3-dbf or the " << GetParam().Name << " test server is missing";
            GTEST_SKIP() << "no " << GetParam().Name << " test server";
        }
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        scratch_->SetUp();
        set_ = true;
        TTRTRARForm::PrepareRun = [this](TTRTRARF& r) { scratch_->Prepare(r); };
        ZQ7EMPLMessageHook = [this](const std::string& Text, const std::string&) { messages_.push_back(Text); };
        TRMultipleResultat::ShownHook = [this](TRMultipleResultat& w) {
            results_.push_back(w.MemoEmpresesOk->Text());
            Screenshot(w.Handle(), "transfer-results");
            QTimer::singleShot(0, [&w] { Click(w.ZQ7BotoAceptar1); });
        };
        TTRFEMPLF::ShownHook = [this](TTRFEMPLF& w) { QTimer::singleShot(0, [this, &w] { Step(w); }); };
    }
    void TearDown() override {
        TTRTRARForm::PrepareRun = nullptr;
        TTRTRARForm::StepHook = nullptr;
        TRMultipleResultat::ShownHook = nullptr;
        TTRCFGF::ShownHook = nullptr;
        TTRFEMPLF::ShownHook = nullptr;
        ZQ7EMPLMessageHook = nullptr;
        if (set_) scratch_->TearDown();
    }
    bool Exists(const std::string& c, int64_t* workers = nullptr) { return scratch_->Exists(c, workers); }

    // Each showing of the company window takes the next action of choices_
    // once its rows are filled; with none left it leaves by Esc.
    void Step(TTRFEMPLF& choice) {
        while (choice.FillNextCompanyRow()) {
        }
        ++choiceShown_;
        if (choiceShown_ == 1) Screenshot(choice.Handle(), "company-choice");
        if (next_ < choices_.size()) choices_[next_++](choice);
        else QTest::keyClick(choice.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }
    // Both rows: click on the first, Shift+click on the second, then OK.
    static void ChooseBoth(TTRFEMPLF& w) {
        QTest::mouseClick(w.GridEmp->Handle(), Qt::LeftButton, {}, QPoint(30, RowY(w.GridEmp, 1)));
        QTest::mouseClick(w.GridEmp->Handle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, RowY(w.GridEmp, 2)));
        Click(w.Aceptar);
    }

    std::unique_ptr<TInteractiveScratch> scratch_;
    bool set_ = false;
    std::vector<std::function<void(TTRFEMPLF&)>> choices_;
    size_t next_ = 0;
    int choiceShown_ = 0;
    std::vector<std::string> messages_, results_;
};

TEST_P(InteractiveTransfer, BothCompaniesChosenMovedAndListed) {
    choices_ = {ChooseBoth};
    bool shot = false;
    TTRTRARForm::StepHook = [&shot](TTRTRARForm& w) {
        if (!shot && w.Handle()->isVisible() && w.LProcesActiu->Caption().rfind("Traspasando ", 0) == 0 &&
            !w.DescripcioOrigen->Caption().empty()) {
            shot = true;
            Screenshot(w.Handle(), "transfer");
        }
    };
    RunInteractiveTransfer();
    EXPECT_EQ(choiceShown_, 1);
    ASSERT_EQ(results_.size(), 1u) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(results_[0], "81, 82");
    for (const char* c : {"81", "82"}) {
        int64_t workers = -1;
        EXPECT_TRUE(Exists(c, &workers)) << c;
        EXPECT_GT(workers, 0) << c;
    }
    EXPECT_TRUE(messages_.empty()) << messages_[0];
}

// What the rules leave out or change is counted per table in the results'
// notes, a frame apart from the errors and warnings and not in their red; the
// counts are those python3-dbf finds in the older tables.
TEST_P(InteractiveTransfer, RulesLeavingRowsOutAreCountedInNotesApartFromErrors) {
    const char* const counter =
        "import dbf, sys\n"
        "def rows(n):\n"
        "    t = dbf.Table(sys.argv[1] + '/' + n + '81.DBF', codepage='cp1252'); t.open(dbf.READ_ONLY)\n"
        "    out = [r for r in t if not dbf.is_deleted(r)]; return t, out\n"
        "_, emp = rows('VLEMP'); employers = {int(r.e_numero) for r in emp}\n"
        "_, tra = rows('VLTRA'); workers = {(int(r.t_numero), int(r.t_numvar)) for r in tra}\n"
        "numbers = {w for w, v in workers}\n"
        "_, vsl = rows('VLVSL')\n"
        "out_of_range = sum(1 for r in vsl if not 2 <= int(r.v_concepto or 0) <= 30)\n"
        "vsl_orphans = sum(1 for r in vsl if 2 <= int(r.v_concepto or 0) <= 30 and (int(r.v_numemp or 0) not in "
        "employers or (int(r.v_numtra or 0) != 0 and int(r.v_numtra or 0) not in numbers)))\n"
        "_, sal = rows('VLSAL')\n"
        "names = ['s_baseccfi','s_baseatfi','s_br_enfcc','s_br_enfat','s_br_acccc','s_br_accat','s_br_matcc',"
        "'s_br_matat','s_diasvafi','s_finvacfi','s_finpexfi','s_prorpefi','s_devengfi','s_liquidfi']\n"
        "moved = [r for r in sal if int(r.s_numemp or 0) in employers and (int(r.s_numero or 0), "
        "int(r.s_numvar or 0)) in workers]\n"
        "print(out_of_range, vsl_orphans, len(sal) - len(moved),\n"
        "      sum(1 for r in moved for n in names if r[n] is not None and r[n] == -1),\n"
        "      sum(1 for r in moved for n in names if r[n] is not None and r[n] == 0))\n";
    setenv("ZQ_PY", counter, 1);
    int st = 0;
    const std::string counted = RunCmd("/usr/bin/python3 -c \"$ZQ_PY\" '" + scratch_->DataFolder() + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << counted;
    long long outOfRange = 0, vslOrphans = 0, salOrphans = 0, minusOne = 0, zero = 0;
    ASSERT_EQ(std::sscanf(counted.c_str(), "%lld %lld %lld %lld %lld", &outOfRange, &vslOrphans, &salOrphans,
                          &minusOne, &zero),
              5)
        << counted;
    ASSERT_GT(outOfRange * vslOrphans * salOrphans * minusOne * zero, 0) << "the sample plants each case";

    std::string notes, errors;
    TColor notesFrame = 0, errorFrame = 0;
    TRMultipleResultat::ShownHook = [&](TRMultipleResultat& w) {
        results_.push_back(w.MemoEmpresesOk->Text());
        errors = w.MemoEmpresesError->Text();
        if (w.MarcNotes) {
            notes = w.MemoNotes->Text();
            notesFrame = w.MarcNotes->FrameColor();
        }
        errorFrame = w.MarcError->FrameColor();
        Screenshot(w.Handle(), "transfer-results-notes");
        QTimer::singleShot(0, [&w] { QTest::keyClick(w.Handle(), Qt::Key_Escape); });
    };
    choices_ = {[](TTRFEMPLF& w) {
        QTest::mouseClick(w.GridEmp->Handle(), Qt::LeftButton, {}, QPoint(30, RowY(w.GridEmp, 1)));
        QTest::keyClick(w.Aceptar->Handle(), Qt::Key_Return);
    }};
    RunInteractiveTransfer();
    ASSERT_EQ(results_.size(), 1u) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(results_[0], "81");
    EXPECT_TRUE(Exists("81"));
    const auto line = [](const char* table, long long n, const char* what) {
        return "Empresa 81, tabla " + std::string(table) + ": " + std::to_string(n) + " " + what + "\r\n";
    };
    for (const std::string& want :
         {line("VLVSL", outOfRange, "filas con un concepto fuera del 2 al 30 no se han traspasado"),
          line("VLVSL", vslOrphans, "filas de empresas o trabajadores que no existen no se han traspasado"),
          line("VLSAL", salOrphans, "filas de empresas o trabajadores que no existen no se han traspasado"),
          line("VLSAL", minusOne, "importes -1 se han traspasado como 0"),
          line("VLSAL", zero, "importes 0 se han traspasado vac\xEDos")}) {
        EXPECT_NE(notes.find(want), std::string::npos) << want << "in the notes:\n" << notes;
        EXPECT_EQ(errors.find(want), std::string::npos) << "among the errors: " << want;
    }
    // the sample's own I_LOC_IMP note is a note, not an error
    EXPECT_NE(notes.find("I_LOC_IMP"), std::string::npos) << notes;
    EXPECT_EQ(errors.find("I_LOC_IMP"), std::string::npos) << errors;
    EXPECT_NE(notesFrame, errorFrame);
    EXPECT_EQ(notesFrame, 0x00EA7500);
}

// With the keys: the first company's number typed, Shift+Down takes the
// next row too (both shown chosen), Enter: both are moved and listed.
TEST_P(InteractiveTransfer, ATypedNumberAndShiftDownMoveBothCompanies) {
    choices_ = {[](TTRFEMPLF& w) {
        // Each key to whatever has the focus, as the keyboard gives it: the
        // second digit moves on to OK and Backspace comes back to the number.
        auto key = [&w](Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
            QApplication::processEvents();
            // On an X server a new window may not be active yet: the keyboard
            // reaches nothing until it is.
            for (int i = 0; i < 100 && !QApplication::focusWidget(); ++i) {
                w.Handle()->activateWindow();
                QTest::qWait(50);
            }
            if (QWidget* f = QApplication::focusWidget()) QTest::keyClick(f, Key, Mods);
            QApplication::processEvents();
        };
        w.NumeroEmpresa->SetFocus();
        key(Qt::Key_8);
        key(Qt::Key_1);
        if (!w.NumeroEmpresa->Focused()) key(Qt::Key_Backspace);
        key(Qt::Key_Down, Qt::ShiftModifier);
        Screenshot(w.Handle(), "company-choice-keys");
        key(Qt::Key_Return);
        if (w.Aceptar->Focused()) key(Qt::Key_Return);  // Enter moved on to OK: OK
    }};
    RunInteractiveTransfer();
    EXPECT_EQ(choiceShown_, 1);
    ASSERT_EQ(results_.size(), 1u) << (messages_.empty() ? "" : messages_[0]);
    for (const char* c : {"81", "82"}) {
        int64_t workers = -1;
        EXPECT_TRUE(Exists(c, &workers)) << c;
        EXPECT_GT(workers, 0) << c;
    }
}

TEST_P(InteractiveTransfer, RefusedSingleCompanyBringsTheChoiceBack) {
    ASSERT_TRUE(scratch_->Create("81"));
    choices_ = {[](TTRFEMPLF& w) {
        QTest::mouseClick(w.GridEmp->Handle(), Qt::LeftButton, {}, QPoint(30, RowY(w.GridEmp, 1)));
        QTest::keyClick(w.Aceptar->Handle(), Qt::Key_Return);
    }};
    RunInteractiveTransfer();
    EXPECT_EQ(choiceShown_, 2);   // Retry showed the choice again, Esc left it
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("81"), std::string::npos) << messages_[0];
    EXPECT_TRUE(results_.empty());
    EXPECT_TRUE(Exists("81"));   // the database that was there stays
    EXPECT_FALSE(Exists("82"));
}

TEST_P(InteractiveTransfer, CancelDuringSecondCompanyDropsOnlyItsDatabase) {
    choices_ = {ChooseBoth};
    bool cancelled = false;
    TTRTRARForm::StepHook = [&cancelled](TTRTRARForm& w) {
        // Inside the payroll steps of company 82: its database exists by now.
        if (!cancelled && w.DescripcioNumEmp->Caption() == "82" &&
            w.LProcesActiu->Caption().rfind("Traspasando ", 0) == 0) {
            cancelled = true;
            Click(w.BotoCancelar);
        }
    };
    RunInteractiveTransfer();
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0], "81");
    EXPECT_TRUE(Exists("81"));
    EXPECT_FALSE(Exists("82"));
}

TEST_P(InteractiveTransfer, ShiftCtrlAltWithOkOpensTheConfiguration) {
    int shown = 0;
    TTRCFGF::ShownHook = [&shown](TTRCFGF& w) {
        ++shown;
        Screenshot(w.Handle(), "transfer-configuration");
        QTimer::singleShot(0, [&w] { Click(w.Cancelar); });
    };
    choices_ = {[](TTRFEMPLF& w) {
        // The configuration runs inside the click; the choice is still up after it.
        Click(w.Aceptar, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }};
    RunInteractiveTransfer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(choiceShown_, 1);   // the choice stayed open; Esc left it
    EXPECT_TRUE(results_.empty());
    EXPECT_FALSE(Exists("81"));
}

// F3 shows the folder tree and hides it again; the window stays on the
// screen both times (a child program's standard placement once put it
// 10,000 pixels below).
TEST_P(InteractiveTransfer, F3KeepsTheCompanyChoiceOnTheScreen) {
    std::vector<QRect> frames;
    QRect screen;
    choices_ = {[&](TTRFEMPLF& w) {
        QWidget* window = w.Handle();
        screen = window->screen()->geometry();
        frames.push_back(window->frameGeometry());
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_F3);
            Application->ProcessMessages();
            frames.push_back(window->frameGeometry());
        }
        EXPECT_FALSE(w.TreeMode());
        QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }};
    RunInteractiveTransfer();
    ASSERT_EQ(frames.size(), 3u);
    for (const QRect& f : frames) {
        EXPECT_GE(f.top(), screen.top()) << f.top();
        EXPECT_LE(f.bottom(), screen.bottom()) << f.bottom();
        EXPECT_GE(f.left(), screen.left()) << f.left();
        // the standard layout is made for screens of 1024 pixels and more
        if (screen.width() >= 1024) EXPECT_LE(f.right(), screen.right()) << f.right();
    }
}

// Enter on OK with Shift+Ctrl+Alt held opens the configuration window as the
// click does, and never starts a transfer.
TEST_P(InteractiveTransfer, ShiftCtrlAltWithEnterOnOkOpensTheConfiguration) {
    int shown = 0;
    TTRCFGF::ShownHook = [&shown](TTRCFGF& w) {
        ++shown;
        QTimer::singleShot(0, [&w] { Click(w.Cancelar); });
    };
    choices_ = {[](TTRFEMPLF& w) {
        w.Aceptar->SetFocus();
        Application->ProcessMessages();
        QTest::keyClick(w.Aceptar->Handle(), Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }};
    RunInteractiveTransfer();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(choiceShown_, 1);
    EXPECT_TRUE(results_.empty());
    EXPECT_FALSE(Exists("81"));
}

// The company grid: its current row shows from the opening, and selecting
// several rows shows no column of their hidden selected state.
TEST_P(InteractiveTransfer, CompanyGridShowsItsRowAndNoSelectionColumn) {
    QColor first, second, highlight;
    int selectionWidth = -1, fill = -1, width = 0;
    choices_ = {[&](TTRFEMPLF& w) {
        TZQ7SGrid* g = w.GridEmp;
        const QImage shot = g->Handle()->grab().toImage();
        first = shot.pixelColor(150, RowY(g, 1));
        second = shot.pixelColor(150, RowY(g, 2));
        highlight = g->Handle()->palette().color(QPalette::Active, QPalette::Highlight);
        QTest::mouseClick(g->Handle(), Qt::LeftButton, {}, QPoint(30, RowY(g, 1)));
        QTest::mouseClick(g->Handle(), Qt::LeftButton, Qt::ShiftModifier, QPoint(30, RowY(g, 2)));
        Application->ProcessMessages();
        selectionWidth = g->ColWidths.at(size_t(g->SelectionColumn));
        fill = 0;
        for (int c = 0; c < g->ColCount(); ++c) fill += g->ColWidths[size_t(c)] > 0 ? g->ColWidths[size_t(c)] + 1 : 0;
        width = g->Width();
        QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }};
    RunInteractiveTransfer();
    EXPECT_NE(first, second) << "the current row is not shown at the opening";
    EXPECT_EQ(selectionWidth, 0);
    EXPECT_GT(fill, width - 40) << "the visible columns fill the grid";
}

// A folder without companies says which folder was looked in, also as the
// folder of this machine.
TEST_P(InteractiveTransfer, EmptyFolderSaysWhereCompaniesAreLookedFor) {
    std::string subtitle;
    std::string drive = MapPath("D:\\");
    if (!drive.empty() && drive.back() != '/') drive += '/';
    std::filesystem::create_directories(drive + "VACIO");
    const std::string native = MapPath("D:\\VACIO\\");
    choices_ = {[&](TTRFEMPLF& w) {
        w.SetDataFolder("D:\\VACIO\\");
        Application->ProcessMessages();
        subtitle = w.LSubtitol->Caption();
        QTest::keyClick(w.NumeroEmpresa->Handle(), Qt::Key_Escape);
    }};
    RunInteractiveTransfer();
    EXPECT_NE(subtitle.find("D:\\VACIO\\"), std::string::npos) << subtitle;
    EXPECT_NE(subtitle.find(native), std::string::npos) << subtitle;
}

INSTANTIATE_TEST_SUITE_P(Engines, InteractiveTransfer,
                         ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}), EngineName);

}  // namespace
