// The export file dialog with its page strip, the correspondence page
// dialog and opening an export with the desktop, driven offscreen with real
// keys and mouse over the customers table written by python3-dbf; the PDF
// pages chosen are read back by pdfinfo and pdftotext.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/windows/DiaExporting.h"
#include "listing/windows/DiaPrinting.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "listing/windows/ZQ7EXPDL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/HelpKey.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "platform/win/TextLibrary.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

std::string Shell(const std::string& Cmd) {
    std::string out;
    if (FILE* p = popen(Cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string ReadAll(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A detached opener's shell creates its log before it writes the line: wait
// for a whole line, not for the file.
void WaitForLine(const std::string& Log) {
    for (int i = 0; i < 1000; ++i) {
        const std::string got = ReadAll(Log);
        if (!got.empty() && got.back() == '\n') return;
        QTest::qWait(10);
    }
}

// Runs Script once a modal window of class W is up; gives up (failing)
// when none comes.
template <class W>
void WhenModal(std::function<void(W&)> Script) {
    auto tries = std::make_shared<int>(0);
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [Script, tries, attempt] {
        if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w)) ADD_FAILURE() << "the window is not active";
            Script(*w);
            return;
        }
        if (++*tries > 1000) {
            ADD_FAILURE() << "the window did not come up";
            return;
        }
        QTimer::singleShot(10, *attempt);
    };
    QTimer::singleShot(0, *attempt);
}

// Alt with a letter: the button it names is clicked once its press shows.
void PressAccelerator(QWidget& W, Qt::Key Key, QAbstractButton* Button) {
    QTest::keyClick(W.windowHandle(), Key, Qt::AltModifier);
    for (int i = 0; i < 500 && !Button->isChecked(); ++i) QTest::qWait(10);
}

// Replaces an edit's text as a user does: click, select all, type.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    QTest::mouseClick(Edit, Qt::LeftButton);
    QTest::keyClick(Edit, Qt::Key_Home);
    QTest::keyClick(Edit, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(Edit, Qt::Key_Delete);
    QTest::keyClicks(Edit, Text);
}

QLineEdit* FileNameEdit(QFileDialog& D) { return D.findChild<QLineEdit*>("fileNameEdit"); }
QComboBox* TypeCombo(QFileDialog& D) { return D.findChild<QComboBox*>("fileTypeCombo"); }

class ExportWindows : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        Application->Initialize(0, nullptr);
        ZQ7TAULAFixture::SetUp();
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/D/DATOS/CLIENTES.DBF", false);
        table_ = NewTable();
        table_->SetSubdir("D:\\DATOS");
        table_->SetTableName("CLIENTES.DBF");
        table_->OpenWithRetry();
        def_ = std::make_unique<TAliasDef>(nullptr);
        def_->Alias = "CLI";
        def_->SetTaula(table_);
        ForceDirectories(Out("out"));
    }
    void TearDown() override {
        report_.reset();
        def_.reset();
        ListingExportDialog = nullptr;
        ListingExportingWindow = nullptr;
        ListingMergeRangeDialog = nullptr;
        ListingShellOpenDocument = nullptr;
        ListingLastExportFolder.clear();
        ListingOpenExportWhenDone = false;
        ZQ7TAULAFixture::TearDown();
    }
    // Customers' names and amounts on a paper short enough for three pages.
    TInforme& Customers() {
        report_ = std::make_unique<TInforme>(nullptr);
        TInforme& r = *report_;
        r.NewSingleBand();
        r.SetCapiPeuPlana(true);
        r.NomTaulaPrincipal = "CLI";
        r.AddAliasDef(def_.get());
        for (int i = 0; i < r.SectionCount(); ++i) r.Section(i)->SetTwipsBounds(0, 0, 9000, i == r.Detall ? -700 : -400);
        auto* f = new TFormula(report_.get());
        f->SetParent(r.Section(r.Detall));
        f->SetAvaluador(r.Evaluator());
        f->SetTwipsBounds(0, -50, 4000, -300);
        f->Font.Name = "DejaVu Sans";
        f->SetText("CLI.NOMBRE");
        f->SetCoordenadaExport(1);
        r.Papel = 0;
        r.AnchoPapel = 2100;
        r.AltoPapel = 508;
        return r;
    }
    std::string Out(const std::string& Name) const { return root_ + "/" + Name; }
    static void NeedPoppler() {
        if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
            SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    }

    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TAliasDef> def_;
    std::unique_ptr<TInforme> report_;
};

// The strip: offered only for the PDF type, its edits follow "Páginas",
// take digits only and four at most; an interval past the last page or
// backwards keeps the dialog open; "Todo" answers every page.
TEST_F(ExportWindows, ExportDialogStripFollowsTheTypeAndRefusesWrongIntervals) {
    struct Case {
        const char* name;
        bool pages;                        // click "Páginas"
        std::vector<std::pair<const char*, const char*>> tries;   // intervals typed, the last one accepted
        int seleccio, from, to;
        int shown = 1;                     // the page the caller's window shows
    };
    const Case cases[] = {
        {"all pages", false, {{"", ""}}, 0, 1, 5},
        {"interval", true, {{"2", "7"}, {"3", "2"}, {"2", "4"}}, 1, 2, 4},
        // On the last page the boxes read 5 and 1: every page is still saved.
        {"all pages from the last page", false, {{"", ""}}, 0, 1, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZQ7ExportDialog d;
        d.SetFilter("Texto (*.txt)|*.txt|Excel con T\xEDtulos (*.xls)|*.xls|Documento PDF (*.pdf)|*.pdf");
        d.FilterIndex = 3;
        d.FilterIndexPDF = 3;
        d.MostrarSeleccio = true;
        d.MaxPag = 5;
        d.PagIni = d.PagFin = c.shown;
        d.FileName = "EXPORT";
        d.InitialDir = Out("out");
        d.Title = "Exportar Datos Como";
        std::vector<bool> stayed;
        WhenModal<TZQ7ExportDialog>([&](TZQ7ExportDialog& w) {
            EXPECT_EQ(w.windowTitle(), "Exportar Datos Como");
            EXPECT_EQ(FileNameEdit(w)->text(), "EXPORT");
            EXPECT_EQ(TypeCombo(w)->itemText(1), QString::fromUtf8("Excel con Títulos (*.xls)"));
            EXPECT_TRUE(w.Strip->isEnabled());
            EXPECT_TRUE(w.Todo->isChecked());
            EXPECT_FALSE(w.PagIniEdit->isEnabled());
            // Another type turns the strip off; PDF again turns it on.
            QTest::keyClick(TypeCombo(w), Qt::Key_Up);
            EXPECT_EQ(TypeCombo(w)->currentIndex(), 1);
            EXPECT_FALSE(w.Strip->isEnabled());
            QTest::keyClick(TypeCombo(w), Qt::Key_Down);
            EXPECT_TRUE(w.Strip->isEnabled());
            if (c.pages) {
                QTest::mouseClick(w.Paginas, Qt::LeftButton, {}, QPoint(6, w.Paginas->height() / 2));
                EXPECT_TRUE(w.Paginas->isChecked());
                EXPECT_TRUE(w.PagIniEdit->isEnabled());
                EXPECT_TRUE(w.PagFinEdit->isEnabled());
                // Letters are dropped, a fifth digit refused.
                TypeInto(w.PagIniEdit, "x12345");
                EXPECT_EQ(w.PagIniEdit->text(), "1234");
            }
            for (size_t i = 0; i < c.tries.size(); ++i) {
                if (*c.tries[i].first) {
                    TypeInto(w.PagIniEdit, c.tries[i].first);
                    TypeInto(w.PagFinEdit, c.tries[i].second);
                }
                TypeInto(FileNameEdit(w), "salida");
                QTest::keyClick(FileNameEdit(w), Qt::Key_Return);
                stayed.push_back(w.isVisible());
            }
            if (w.isVisible()) w.reject();
        });
        ASSERT_TRUE(d.Execute()) << FromQString(d.selectedFiles().join(","));
        std::vector<bool> expected(c.tries.size(), true);
        expected.back() = false;
        EXPECT_EQ(stayed, expected);
        EXPECT_EQ(d.SeleccioIndex, c.seleccio);
        EXPECT_EQ(d.PagIni, c.from);
        EXPECT_EQ(d.PagFin, c.to);
        EXPECT_EQ(d.FilterIndex, 3);
        EXPECT_EQ(d.FileName, Out("out/salida"));
    }
}

// The export through the real windows: an existing file is kept after
// Cancel to the replace question and the dialog comes back in the same
// folder; pages 2 to 3 of the PDF are written, the same text as those pages
// of the whole listing; the folder is remembered; with the open-when-done
// switch the file goes to the desktop's opener.
TEST_F(ExportWindows, ExportDataWritesTheChosenPagesCrosscheckedByPoppler) {
    NeedPoppler();
    // The whole listing first, to know its pages' text.
    ASSERT_TRUE(Customers().ExportToFile(true, 4, false, Out("whole.pdf")));
    const std::string pages23 = Shell("pdftotext -layout -f 2 -l 3 '" + Out("whole.pdf") + "' - 2>&1");
    ASSERT_NE(Shell("pdfinfo '" + Out("whole.pdf") + "'").find("Pages:           3"), std::string::npos)
        << Shell("pdfinfo '" + Out("whole.pdf") + "'");
    report_.reset();
    // A stand-in opener records what it is given.
    const std::string bin = Out("bin"), log = Out("opened.txt");
    ForceDirectories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log << "'; done\n";
    Shell("chmod +x '" + bin + "/xdg-open'");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    std::ofstream(Out("out/ya.pdf")) << "old";
    ListingExportDialog = RunListingExportDialog;
    ListingExportingWindow = RunInExportingWindow;
    ListingShellOpenDocument = [](const std::string& F) { ShellOpenDocument(ExtractFilePath(F), ExtractFileName(F), true); };
    ListingLastExportFolder = Out("out") + "/";
    ListingOpenExportWhenDone = true;
    std::vector<std::string> messages;
    auto saved = MessageBoxHandler;
    MessageBoxHandler = [&](const std::string& M, uint8_t, uint16_t, int, const std::string&) {
        messages.push_back(M);
        return mrCancel;
    };
    std::vector<std::string> folders;
    std::function<void(TZQ7ExportDialog&)> second = [&](TZQ7ExportDialog& w) {
        folders.push_back(FromQString(w.directory().absolutePath()));
        QTest::mouseClick(w.Paginas, Qt::LeftButton, {}, QPoint(6, w.Paginas->height() / 2));
        TypeInto(w.PagIniEdit, "2");
        TypeInto(w.PagFinEdit, "3");
        TypeInto(FileNameEdit(w), "nuevo");
        QTest::keyClick(FileNameEdit(w), Qt::Key_Return);
    };
    WhenModal<TZQ7ExportDialog>([&](TZQ7ExportDialog& w) {
        folders.push_back(FromQString(w.directory().absolutePath()));
        TypeInto(FileNameEdit(w), "ya.pdf");
        QTest::keyClick(FileNameEdit(w), Qt::Key_Return);
        // Cancel to the question brings the dialog back.
        WhenModal<TZQ7ExportDialog>(second);
    });
    Customers().ExportData(true, 1, 3);
    MessageBoxHandler = saved;
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(folders, (std::vector<std::string>{Out("out"), Out("out")}));
    EXPECT_EQ(ReadAll(Out("out/ya.pdf")), "old");
    const std::string file = Out("out/nuevo.PDF");
    EXPECT_NE(Shell("pdfinfo '" + file + "'").find("Pages:           2"), std::string::npos);
    EXPECT_EQ(Shell("pdftotext -layout '" + file + "' - 2>&1"), pages23);
    EXPECT_EQ(ListingLastExportFolder, Out("out") + "/");
    EXPECT_FALSE(ListingOpenExportWhenDone);
    WaitForLine(log);
    EXPECT_EQ(ReadAll(log), file + "\n");
    EXPECT_FALSE(report_->Exporting());
}

// The correspondence page dialog: "Todo" answers every page; "Páginas"
// (Alt+G) with an interval past the maximum or backwards stays, the wrong
// edit taking the focus; Escape cancels. Through the merge export its
// pages become the metafile pages.
TEST_F(ExportWindows, MergeRangeDialogRefusesWrongIntervals) {
    struct Case {
        const char* name;
        bool pages;
        std::vector<std::pair<const char*, const char*>> tries;
        std::vector<std::string> focus;   // the edit holding the focus after each refused try
        bool escape, ok;
    };
    const Case cases[] = {
        {"all", false, {}, {}, false, true},
        {"interval", true, {{"2", "7"}, {"9", "9"}, {"3", "2"}, {"2", "4"}},
         {"PaginaFinal", "PaginaInicial", "PaginaFinal"}, false, true},
        {"escape", true, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TListingMergeRange m;
        m.PageCount = 5;
        m.FromPage = m.ToPage = "1";
        std::vector<std::string> focus;
        WhenModal<TZQ7EXPDLF>([&](TZQ7EXPDLF& w) {
            EXPECT_EQ(w.windowTitle(), " Correspondencia");
            EXPECT_TRUE(w.Todo->isChecked());
            EXPECT_FALSE(w.PaginaInicial->isEnabled());
            if (c.pages) {
                PressAccelerator(w, Qt::Key_G, w.Paginas);
                EXPECT_TRUE(w.Paginas->isChecked());
                EXPECT_TRUE(w.PaginaInicial->isEnabled());
            }
            if (c.escape) {
                QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
                return;
            }
            for (const auto& [from, to] : c.tries) {
                TypeInto(w.PaginaInicial, from);
                TypeInto(w.PaginaFinal, to);
                QTest::mouseClick(w.Aceptar, Qt::LeftButton);
                if (w.isVisible()) focus.push_back(FromQString(QApplication::focusWidget()->objectName()));
            }
            if (c.tries.empty()) QTest::mouseClick(w.Aceptar, Qt::LeftButton);
        });
        EXPECT_EQ(RunListingMergeRangeDialog(m), c.ok);
        EXPECT_EQ(focus, c.focus);
        if (c.ok) {
            EXPECT_EQ(m.Pages, c.pages);
            if (c.pages) {
                EXPECT_EQ(m.FromPage, "2");
                EXPECT_EQ(m.ToPage, "4");
            }
        }
    }
    // The merge export takes pages 2 to 3 of its three.
    ListingMergeRangeDialog = RunListingMergeRangeDialog;
    WhenModal<TZQ7EXPDLF>([&](TZQ7EXPDLF& w) {
        EXPECT_EQ(w.HelpContext, 23122);
        PressAccelerator(w, Qt::Key_G, w.Paginas);
        TypeInto(w.PaginaInicial, "2");
        TypeInto(w.PaginaFinal, "3");
        QTest::keyClick(w.PaginaFinal, Qt::Key_Return);
    });
    TInforme& r = Customers();
    r.AskMergeRange = true;
    r.CorrespondenceMode = true;
    ASSERT_TRUE(r.ExportForMerge(true, -1, false, Out("out/CARTA"), 3));
    EXPECT_TRUE(FileExists(Out("out/CARTA.001")));
    EXPECT_TRUE(FileExists(Out("out/CARTA.002")));
    EXPECT_FALSE(FileExists(Out("out/CARTA.003")));
    EXPECT_FALSE(r.AskMergeRange);
}

// F1 in the correspondence page dialog asks the application's help for the
// dialog's context: 23122 in correspondence mode, 23120 otherwise; the
// dialog stays open.
TEST_F(ExportWindows, MergeRangeDialogF1AsksForItsHelp) {
    std::vector<int> asked;
    auto saved = DialogHelpHook;
    DialogHelpHook = [&](int Context) { asked.push_back(Context); };
    ListingMergeRangeDialog = RunListingMergeRangeDialog;
    for (bool correspondence : {true, false}) {
        SCOPED_TRACE(correspondence);
        asked.clear();
        bool stayed = false;
        WhenModal<TZQ7EXPDLF>([&](TZQ7EXPDLF& w) {
            QTest::keyClick(w.windowHandle(), Qt::Key_F1);
            QTest::keyClick(w.windowHandle(), Qt::Key_F1, Qt::ControlModifier);   // not a help request
            stayed = w.isVisible();
            QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
        });
        TInforme& r = Customers();
        r.AskMergeRange = true;
        r.CorrespondenceMode = correspondence;
        EXPECT_FALSE(r.ExportForMerge(true, -1, false, Out("out/AYUDA"), 3));
        EXPECT_TRUE(stayed);
        EXPECT_EQ(asked, std::vector<int>{correspondence ? 23122 : 23120});
        report_.reset();
    }
    DialogHelpHook = saved;
}

// Opening a document: the path reaches the opener whole as one argument
// (spaces, quotes, ";" and "$(...)" are only characters of the name); blank
// names, a missing or empty file open nothing; without an opener the user
// is told with message 597 naming the extension.
TEST_F(ExportWindows, ShellOpenDocumentPassesThePathAsOneArgument) {
    const std::string bin = Out("bin"), log = Out("opened.txt");
    ForceDirectories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$#:$1\" >> '" << log << "'\n";
    Shell("chmod +x '" + bin + "/xdg-open'");
    // Run by a shell, the name would create PWNED in the opener's folder.
    const std::string odd = "a b'c\";d $(touch PWNED) `touch PWNED`.pdf";
    std::ofstream(Out("out/" + odd)) << "%PDF-1.4";
    std::ofstream(Out("out/-n.pdf")) << "%PDF-1.4";
    std::ofstream(Out("out/empty.pdf"));
    struct Case {
        const char* name;
        std::string folder, file;
        bool started;
        std::string logged;
    };
    const std::string folder = Out("out") + "/";
    const Case cases[] = {
        {"odd name", folder, odd, true, "1:" + folder + odd + "\n"},
        {"name like an option", folder, "-n.pdf", true, "1:" + folder + "-n.pdf\n"},
        {"folder without its slash", Out("out"), "-n.pdf", true, "1:" + folder + "-n.pdf\n"},
        {"missing file", folder, "nada.pdf", false, ""},
        {"empty file", folder, "empty.pdf", false, ""},
        {"blank name", folder, "  ", false, ""},
        {"blank folder", " ", "-n.pdf", false, ""},
    };
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(log.c_str());
        EXPECT_EQ(ShellOpenDocument(c.folder, c.file, true), c.started);
        if (c.started) WaitForLine(log);
        EXPECT_EQ(ReadAll(log), c.logged);
    }
    EXPECT_FALSE(FileExists(Out("out/PWNED")));
    EXPECT_FALSE(FileExists(GetCurrentDir() + "/PWNED"));
    // No opener at all.
    setenv("PATH", Out("nothing").c_str(), 1);
    const std::string cwd = GetCurrentDir();
    SetCurrentDir(root_);
    std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary)
        << TTextLibrary::Build({{597, "No program opens %s files."}, {170, "Attention"}});
    ZQ7GLOB->HostProgramCode = "QA";
    ZQ7GLOB->Idioma = std::make_unique<TZQ7Idioma>();
    ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
    SetCurrentDir(cwd);
    std::vector<std::string> messages;
    auto saved = MessageBoxHandler;
    MessageBoxHandler = [&](const std::string& M, uint8_t Kind, uint16_t Buttons, int, const std::string& Caption) {
        messages.push_back(M + "|" + Caption + "|" + std::to_string(Kind) + "|" + std::to_string(Buttons));
        return mrOk;
    };
    EXPECT_FALSE(ShellOpenDocument(folder, "-n.pdf", false));
    EXPECT_FALSE(ShellOpenDocument(folder, "-n.pdf", true));
    MessageBoxHandler = saved;
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{"No program opens .pdf files.|Attention|" +
                                                  std::to_string(dkWarning) + "|" + std::to_string(dbOK)}));
    ZQ7GLOB->Idioma.reset();
}

// The progress windows carry the framework's wait animation, running,
// the export's left of its text.
TEST_F(ExportWindows, ProgressWindowsRunTheWaitAnimation) {
    TInforme& r = Customers();
    TDiaExporting e(r);
    TDiaPrinting p(r);
    for (TAnimate* a : {e.Animate.get(), p.Animate.get()}) {
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ResName(), kWaitAnimationName);
        EXPECT_TRUE(a->Active());
        EXPECT_EQ(a->Handle()->size(), QSize(32, 32));
    }
    EXPECT_EQ(e.Animate->Handle()->parentWidget(), e.Texto->parentWidget());
    EXPECT_LE(e.Animate->Handle()->geometry().right(), e.Texto->geometry().left());
}

}  // namespace
