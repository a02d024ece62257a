// Rebuilding a data file for its extra fields: ROWS records (default
// 100000) with a memo each, written by the engine in a child process, then
// one restructuring that adds a field (copy, index, swap). Prints rows per
// second and the peak memory of the restructuring process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/BenchUsage.h"
#include "core/ZQ7VGLOB.h"
#include "extrafields/ExtraFieldRestructure.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace fs = std::filesystem;

namespace {

// RUSAGE_SELF leaves out child processes, so the memory used to write the table does not count
// here. The value is a high-water mark in KB and never goes down.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Child and parent each call this after the fork, so each process has its own globals and
// connections.
void Setup(const std::string& Root) {
    InitZQ7GLOB();
    SetDriveFolder('D', Root + "/D");
    auto& g = *ZQ7GLOB;
    g.DataRoot = "D:\\";
    g.DataFolder = "D:\\DATOS\\";
    g.CompanyNumber = "01";
    g.TablePrefix = "VL";
    g.ProgramName = "VL";
    // Slot 18 describes the table by its two base fields and two tags. The same 18 and the base
    // count of 2 are passed to RestructureTable in main.
    auto& e = g.Fitxers[18];
    e.Name = "VLEMP";
    e.Tags = MakeTagList({"*CODIGO", "NOMBRE"});
    e.FieldDefs = std::make_shared<TCampoDefs>();
    e.FieldDefs->Add("CODIGO", 6, 0, 0, 2);
    e.FieldDefs->Add("NOMBRE", 30, 0, 0, 2);
    e.BaseFieldCount = 2;
    OpenDataConnections();
}

void Write(long Rows) {
    TZQ7Taula t(nullptr);
    t.SetSubdir("D:\\DATOS");
    t.SetTableName("VLEMP01.DBF");
    t.SetExclusive(true);
    // IMPORTE, ALTA and NOTAS appear again in the list that main gives to RestructureTable, with
    // the same widths; a change here has to be made there as well.
    t.CreateTableFromFields({{"CODIGO", 1, 6, 0}, {"NOMBRE", 1, 30, 0}, {"IMPORTE", 6, 10, 2}, {"ALTA", 9, 8, 0},
                             {"NOTAS", 16, 10, 0}});
    char code[16];
    for (long r = 0; r < Rows; ++r) {
        // 7919 shares no factor with 1000000, so codes do not repeat within the first million
        // rows, yet they come out of order: rows 0, 1 and 2 give 000000, 007919 and 015838, and
        // row 127 wraps round to 005713. The index therefore has real sorting to do.
        std::snprintf(code, sizeof code, "%06ld", (r * 7919) % 1000000);
        t.Append();
        t.FieldByName("CODIGO")->SetAsString(code);
        t.FieldByName("NOMBRE")->SetAsString(std::string("EMPLEADO ") + code);
        // Amounts run from 0.00 to 999.99 and then start again, which fits the field's two
        // decimals.
        t.FieldByName("IMPORTE")->SetAsFloat(static_cast<double>(r % 100000) / 100.0);
        t.FieldByName("ALTA")->SetAsDateTime(40000.0 + static_cast<double>(r % 3000));
        t.FieldByName("NOTAS")->SetAsString(std::string("Nota del empleado ") + code +
                                            "\r\nsegunda l\xEDnea con algo m\xE1s de texto para el memo");
        t.Post();
    }
    // The tags are defined once the rows are in, so the index is built in one go and not updated
    // at each Post.
    t.AddTagDefinition("TAG1", "CODIGO", "", false, false);
    t.AddTagDefinition("TAG2", "NOMBRE", "", false, false);
    CreateIndexFile(&t, "VLEMP01.TEM");
    t.Close();
    // The index is built under a temporary name and takes its .CDX name once the table is closed.
    // std::filesystem knows nothing of drive letters, hence MapPath.
    fs::rename(MapPath("D:\\DATOS\\VLEMP01.TEM"), MapPath("D:\\DATOS\\VLEMP01.CDX"));
}

}  // namespace

int main(int argc, char** argv) {
    // A result of zero or more is an exit status and ends the program; a negative one means carry
    // on.
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_extrafield_restructure [ROWS] [--keep]\n"
                                     "Writes a data file of ROWS records (default 100000) with a memo each, then\n"
                                     "rebuilds it with one more extra field; prints rows per second and the peak\n"
                                     "memory of the rebuilding process. --keep leaves the folder.\n",
                                     {{"--keep", 0}}, 1);
        rc >= 0)
        return rc;
    long rows = 100000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep") keep = true;
        else rows = std::max(1L, std::atol(argv[i]));
    }
    char tmpl[] = "/tmp/zqxfbenchXXXXXX";
    const std::string root = mkdtemp(tmpl);
    fs::create_directories(root + "/D/DATOS");
    // The file is written by a child, so the peak measured is the rebuild's.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        try {
            Setup(root);
            Write(rows);
        } catch (const std::exception& e) {
            std::printf("writing failed: %s\n", e.what());
            _exit(1);
        }
        // _exit leaves without running the exit handlers and static destructors that the child
        // copied from its parent.
        _exit(0);
    }
    int status = 0;
    // The fork is tested first, because waitpid with -1 would wait for any child. WIFEXITED comes
    // before WEXITSTATUS, as a child killed by a signal has no exit status to read.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("the data file could not be written\n");
        return 1;
    }
    Setup(root);
    const long before = PeakKb();
    const auto t0 = std::chrono::steady_clock::now();
    long copied = 0;
    try {
        // The list holds the three extra fields already in the file plus CARGO, the one this run
        // adds.
        copied = RestructureTable("VLEMP", "D:\\DATOS\\", "VL", 2,
                                  {{"IMPORTE", 'N', 10, 2}, {"ALTA", 'D', 8, 0}, {"NOTAS", 'M', 10, 0},
                                   {"CARGO", 'A', 20, 0}},
                                  false, 18, {});
    } catch (const std::exception& e) {
        std::printf("restructuring failed: %s\n", e.what());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("restructured %ld rows with memos (copy, two tags, swap) in %.2f s = %.0f rows/s\n", copied, s,
                copied / s);
    std::printf("peak memory: %.1f MB (%.1f MB before the rebuild)\n", PeakKb() / 1024.0, before / 1024.0);
    // These are the sizes of the rebuilt files, read before the folder is removed. They use MB of
    // 1,000,000 bytes, while the memory figures above divide KB by 1024.
    std::printf("data %.1f MB, memo %.1f MB, index %.1f MB\n",
                fs::file_size(root + "/D/DATOS/VLEMP01.DBF") / 1e6, fs::file_size(root + "/D/DATOS/VLEMP01.FPT") / 1e6,
                fs::file_size(root + "/D/DATOS/VLEMP01.CDX") / 1e6);
    FreeDataConnections();
    if (keep) std::printf("kept: %s\n", root.c_str());
    else fs::remove_all(root);
    return 0;
}
