// The progress window of a listing export over a table written by
// python3-dbf: it counts the sections written, its Cancel button stops the
// export, and a failure passes on after the window is gone.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/TestDirs.h"
#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/windows/DiaExporting.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

// Runs three exports of the same table with the progress window installed through
// ListingExportingWindow: one to the end, one cancelled and one that fails. In each case a hook on
// the exported formula looks at the modal window while the field is being written, and that is
// where Cancel is pressed or the exception thrown. The collected texts, the return value and the
// state of the report are compared afterwards. The platform is set during static initialization,
// before Application->Initialize, and an existing value of the variable stays.
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike. Binary mode leaves the \r\n pairs as they were written.
std::string ReadAll(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(DiaExporting, CountsSectionsCancelsAndPassesFailuresOn) {
    namespace fs = std::filesystem;
    Application->Initialize(0, nullptr);
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    ListingExportingWindow = RunInExportingWindow;
    const char* data = std::getenv("ZQ_TEST_DATA");
    const char* bin = std::getenv("ZQ_BIN_DIR");
    TFitxerDLL texts;
    texts.SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    const std::string count = DllText(&texts, 45027) + " ";
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("diaexporting_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(data ? data : ZQ_TEST_DATA_DEFAULT) / "frametable" / "VLNOM01.DBF", dir / "VLNOM01.DBF");
    {
        // The table, the database and the binding are destroyed in reverse order at the end of
        // this block, so the folder is removed after they have gone.
        TZQ1PtrCBDLL binding(false);
        TCB4Database db(nullptr);
        db.InitEngine(&binding);
        db.SetDatabaseName("DiaExporting");
        db.Open();
        TCB4Table table(nullptr);
        table.SetDatabaseName("DiaExporting");
        table.SetTableName((dir / "VLNOM01.DBF").string());
        table.Open();
        struct Case {
            const char* name;
            int cancelAt, failAt;
            // The count is of sections already written, so the first field sees an empty text and
            // the fifth sees 4.
            std::vector<std::string> lines;   // the window's text as each field is written
            bool answer, throws;
            std::string file;
        } cases[] = {
            {"whole run", 0, 0, {"", count + "1", count + "2", count + "3", count + "4"}, true, false,
             "\"R\"\r\n\"R\"\r\n\"R\"\r\n\"R\"\r\n\"R\"\r\n"},
            // Cancelled on the second record: the export stops and answers false.
            {"cancel", 2, 0, {"", count + "1"}, false, false, ""},
            {"failure", 0, 3, {"", count + "1", count + "2"}, false, true, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> lines;
            // Declared before the report that is given its address, so it outlives it.
            TAliasDef def(nullptr);
            def.Alias = "NOM";
            def.SetTaula(&table);
            TInforme r(nullptr);
            r.SetFitxerIdioma(&texts);
            r.NewSingleBand();
            r.NomTaulaPrincipal = "NOM";
            r.AddAliasDef(&def);
            TPlanaDisseny* detail = r.Section(r.Detall);
            detail->SetTwipsBounds(0, 0, 9000, -400);
            auto* f = new TFormula(&r);
            f->SetParent(detail);
            f->SetAvaluador(r.Evaluator());
            f->SetTwipsBounds(0, -50, 2000, -300);
            f->SetText("\"R\"");
            f->SetCoordenadaExport(1);
            int fields = 0, after = 0;
            std::string caption;
            r.AfterExport = [&] { ++after; };
            // A fatal assertion here leaves just this lambda; the export itself goes on.
            r.ExportFormulaHook = [&](TFormula&, std::string&) {
                ++fields;
                auto* w = dynamic_cast<TDiaExporting*>(QApplication::activeModalWidget());
                ASSERT_NE(w, nullptr);
                caption = FromQString(w->windowTitle());
                EXPECT_TRUE(w->Cancelar->isVisible());
                EXPECT_FALSE(w->Aceptar->isVisible());
                lines.push_back(FromQString(w->Texto->text()));
                // The counter is already at least 1 here, so a cancelAt or failAt of 0 never
                // matches.
                if (fields == c.cancelAt) {
                    w->Cancelar->click();
                    EXPECT_TRUE(w->Cancelled);
                }
                // The hook throws a plain Exception, and the caller of ExportToFile gets an
                // EListingRun.
                if (fields == c.failAt) throw Exception("field refused");
            };
            const std::string file = (dir / (std::string(c.name) + ".csv")).string();
            if (c.throws) {
                EXPECT_THROW(r.ExportToFile(true, 1, true, file), EListingRun);
            } else {
                EXPECT_EQ(r.ExportToFile(true, 1, true, file), c.answer);
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(caption, " " + Trim(DllText(&texts, 45024)));
            // AfterExport runs once whether the export ends, is cancelled or fails.
            EXPECT_EQ(after, 1);
            if (c.answer) EXPECT_EQ(ReadAll(file), c.file);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(r.ProgressLine);
            EXPECT_FALSE(r.Exporting());
        }
        table.Close();
    }
    // The hook is global to the process and would otherwise stay set for later tests.
    ListingExportingWindow = nullptr;
    fs::remove_all(dir);
}

}  // namespace
