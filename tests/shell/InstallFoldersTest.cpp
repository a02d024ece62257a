// The installation folders kept in step between the workstation and the data
// server. The server's file services are served from another drive of this
// machine; the trees and their files' dates are read back by Python.
#include <sys/stat.h>
#include <utime.h>

#include <map>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "shell/ZQ7INSTL.h"
#include "tests/shell/ShellFixture.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"

namespace {

// The server's "C:\..." is this machine's drive S.
std::string onS(const std::string& ServerPath) { return "S" + ServerPath.substr(1); }

class InstallFolders : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ForceDirectories(Native("S/KORVO"));
        SetDriveFolder('S', Native("S"));
        ClientServerMode = true;
        ProgressHandlers.Run = [this](int, int, const std::string& Caption, const std::string& Message, bool,
                                      const TProgressOperation& Operation) {
            waits_.push_back(Caption + "|" + Message);
            TZQ7WaitState state;
            Operation(state);
            return true;
        };
        auto& s = ZQ1ServerFileServices;
        s.FileExists = [](const std::string& N) { return FileExists(onS(N)) || DirectoryExists(onS(N)); };
        s.CopyCS = [](const std::string& A, const std::string& B) { return CopyFile(A, onS(B), false); };
        s.CopySC = [](const std::string& A, const std::string& B) { return CopyFile(onS(A), B, false); };
        s.MkDir = [](const std::string& N) { return CreateDir(onS(N)); };
        s.RmDir = [](const std::string& N) { return RemoveDir(onS(N)); };
        s.DeleteFile = [](const std::string& N) { return DeleteFile(onS(N)); };
        s.FindFirst = [this](const std::string& P, TSearchRec& R) -> intptr_t {
            auto rec = std::make_shared<TSearchRec>();
            if (FindFirst(onS(P), faAnyFile, *rec) != 0) return -1;
            R = *rec;
            searches_[++handle_] = rec;
            return handle_;
        };
        s.FindNext = [this](intptr_t H, TSearchRec& R) {
            auto it = searches_.find(H);
            if (it == searches_.end() || FindNext(*it->second) != 0) return false;
            R = *it->second;
            return true;
        };
        s.FindClose = [this](intptr_t H) {
            auto it = searches_.find(H);
            if (it == searches_.end()) return;
            FindClose(*it->second);
            searches_.erase(it);
        };
        s.FileSetDate = [](const std::string& N, int, uint32_t High, uint32_t Low) {
            const uint64_t ft = (static_cast<uint64_t>(High) << 32) | Low;
            struct utimbuf t;
            t.actime = t.modtime = static_cast<time_t>(ft / 10000000ULL - 11644473600ULL);
            return utime(MapPath(onS(N)).c_str(), &t) == 0;
        };
    }
    void TearDown() override {
        ZQ1ServerFileServices = TZQ1ServerFileServices();
        ProgressHandlers = TZQ7ProgressHandlers();
        ClientServerMode = false;
        SetDriveFolder('S', "");
        ShellFixture::TearDown();
    }
    void Write(const std::string& Relative, const std::string& Date) {
        const std::string path = Native(Relative);
        ForceDirectories(path.substr(0, path.find_last_of('/')));
        int st = -1;
        RunCmd("printf '%s' '" + Relative + "' > '" + path + "' && touch -d '" + Date + "' '" + path + "'", &st);
        ASSERT_EQ(st, 0) << path;
    }
    // Every file under a folder with its modification time, as Python lists them.
    std::string Tree(const std::string& Relative) {
        return Python("import os\n"
                      "base = '" + Native(Relative) + "'\n"
                      "for d, subs, files in sorted(os.walk(base)):\n"
                      "    for f in sorted(files):\n"
                      "        p = os.path.join(d, f)\n"
                      "        print(os.path.relpath(p, base), int(os.stat(p).st_mtime))\n");
    }
    std::map<intptr_t, std::shared_ptr<TSearchRec>> searches_;
    intptr_t handle_ = 0;
    std::vector<std::string> waits_;
};

TEST_F(InstallFolders, UploadCopiesTwoLevelsWithTheirDatesAndOnlyWhenBehind) {
    Write("C/KORVO/INSTAL_VELMORA/SETUP.EXE", "2026-03-01 10:00");
    Write("C/KORVO/INSTAL_VELMORA/_SETUP.1", "2026-03-02 11:00");
    Write("C/KORVO/INSTAL_VELMORA/DISK1/DATA.CAB", "2026-03-03 12:00");
    Write("C/KORVO/INSTAL_VELMORA/DISK1/DEEP/NEVER.TXT", "2026-03-04 13:00");
    // The server's copy: an old installer, a stale file and a table it keeps.
    Write("S/KORVO/INSTAL_VELMORA/SETUP.EXE", "2025-01-01 10:00");
    Write("S/KORVO/INSTAL_VELMORA/OLD.TXT", "2025-01-01 10:00");
    Write("S/KORVO/INSTAL_VELMORA/KEEP.DBF", "2025-01-01 10:00");
    EXPECT_TRUE(CompareOrCopyInstallFolder("VELMORA", 0));
    UploadInstallFiles("VELMORA");
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0], "VELMORA|Copiando ficheros instalaci\xF3n...");
    // Everything of the workstation's but the third level, and the server's
    // table kept; its other files are gone.
    auto without = [](const std::string& Tree, const std::string& Part) {
        std::string out;
        for (size_t p = 0; p < Tree.size();) {
            const size_t q = std::min(Tree.find('\n', p), Tree.size() - 1);
            const std::string line = Tree.substr(p, q - p + 1);
            if (line.find(Part) == std::string::npos) out += line;
            p = q + 1;
        }
        return out;
    };
    const std::string local = Tree("C/KORVO/INSTAL_VELMORA"), server = Tree("S/KORVO/INSTAL_VELMORA");
    EXPECT_EQ(without(server, "KEEP.DBF"), without(local, "DEEP/")) << server;
    EXPECT_NE(server.find("KEEP.DBF"), std::string::npos) << server;
    EXPECT_EQ(server.find("OLD.TXT"), std::string::npos) << server;
    EXPECT_NE(local.find("DEEP/NEVER.TXT"), std::string::npos) << local;
    // In step now: nothing to do.
    EXPECT_FALSE(CompareOrCopyInstallFolder("VELMORA", 0));
    Write("C/KORVO/INSTAL_VELMORA/DISK1/DATA.CAB", "2026-04-01 09:00");
    EXPECT_TRUE(CompareOrCopyInstallFolder("VELMORA", 0));
    // The server's own table is not on the workstation: the workstation counts as behind.
    EXPECT_TRUE(CompareOrCopyInstallFolder("VELMORA", 1));
    std::remove(Native("S/KORVO/INSTAL_VELMORA/KEEP.DBF").c_str());
    EXPECT_FALSE(CompareOrCopyInstallFolder("VELMORA", 1));
}

TEST_F(InstallFolders, DownloadBringsTheServersCopyAndTheYearProgramsGoByTheirInstallName) {
    Write("S/KORVO/INSTAL_DRAVONEH2012/DISK1/SETUP.EXE", "2026-02-01 08:00");
    Write("S/KORVO/INSTAL_DRAVONEH2012/DISK1/_SETUP.1", "2026-02-01 08:00");
    Write("C/KORVO/INSTAL_DRAVONEH2012/STALE.TXT", "2020-01-01 08:00");
    DownloadInstallFiles("DRAVONE2012");
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0].substr(0, waits_[0].find('|')), "DRAVONEH2012");
    EXPECT_EQ(Tree("C/KORVO/INSTAL_DRAVONEH2012"), Tree("S/KORVO/INSTAL_DRAVONEH2012"));
    EXPECT_FALSE(FileExists(Native("C/KORVO/INSTAL_DRAVONEH2012/STALE.TXT")));
    // The server's installer is looked for under the data root and counts
    // as newer only by its "_SETUP.1".
    ZQ7GLOB->SetDataRoot("C:\\KORVO\\");
    EXPECT_TRUE(ServerInstallerNewerThan("DRAVONEH2012", EncodeDate(2026, 1, 31)));
    EXPECT_FALSE(ServerInstallerNewerThan("DRAVONEH2012", EncodeDate(2026, 2, 2)));
    std::remove(Native("S/KORVO/INSTAL_DRAVONEH2012/DISK1/_SETUP.1").c_str());
    EXPECT_FALSE(ServerInstallerNewerThan("DRAVONEH2012", EncodeDate(2000, 1, 1)));
    // Outside client/server mode nothing is copied.
    ClientServerMode = false;
    UploadInstallFiles("VELMORA");
    EXPECT_EQ(waits_.size(), 1u);
}

}  // namespace

namespace {

// In client/server mode the version check works on a copy of the server's
// log: a new data folder gets the stamp on the server and beside the
// program, and the program's installation goes up to the server.
TEST_F(InstallFolders, TheFirstStartStampsTheServersLogAndUploadsTheInstallation) {
    auto& g = *ZQ7GLOB;
    g.VersionDate = "17/12/26";
    g.HostProgramCode.clear();
    g.SetDataRoot("C:\\KORVO\\DATOS\\");
    ForceDirectories(Native("S/KORVO/DATOS"));
    Write("C/KORVO/INSTAL_VELMORA/SETUP.EXE", "2026-12-17 09:00");
    EXPECT_FALSE(WorkstationVersionCheck());
    const std::string log = MaintenanceLogFileName();
    const std::string read = "print(open('%s','rb').read()[:10], end='')\n";
    char script[600];
    std::snprintf(script, sizeof script, read.c_str(), Native("S/KORVO/DATOS/" + log).c_str());
    EXPECT_EQ(Python(script), "b'20261217\\r\\n'");
    std::snprintf(script, sizeof script, read.c_str(), Native("C/KORVO/" + log).c_str());
    EXPECT_EQ(Python(script), "b'20261217\\r\\n'");
    EXPECT_FALSE(FileExists(Native("C/KORVO/DATOS/" + log)));
    EXPECT_EQ(Tree("S/KORVO/INSTAL_VELMORA"), Tree("C/KORVO/INSTAL_VELMORA"));
    // The same version again changes nothing and uploads nothing.
    waits_.clear();
    EXPECT_FALSE(WorkstationVersionCheck());
    EXPECT_TRUE(waits_.empty());
}

// The start-up trace gets the check's two lines only where a trace file was
// put in place; a child program skips the check and writes only the second.
TEST_F(InstallFolders, TheCheckWritesItsTraceLinesIntoAnExistingTraceFile) {
    auto& g = *ZQ7GLOB;
    ClientServerMode = false;
    g.VersionDate = "17/12/26";
    g.SetDataRoot("C:\\KORVO\\DATOS\\");
    ForceDirectories(Native("C/KORVO/DATOS"));
    const std::string trace = Native("C/KORVO/HISTRACE.TXT");
    const std::string log = Native("C/KORVO/DATOS/" + MaintenanceLogFileName());
    struct Case {
        const char* host;
        bool traceFile;
        const char* traced;  // as Python reads the trace file back
        bool stamped;
    } cases[] = {
        {"", true, "b'previo\\r\\nCONF EQUIPO\\r\\nCONF EQUIPO OK\\r\\n'", true},
        {"W0", true, "b'previo\\r\\nCONF EQUIPO OK\\r\\n'", false},
        {"", false, "missing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.traceFile ? " with a trace file" : " without one"));
        DeleteFile(trace);
        DeleteFile(log);
        int st = -1;
        if (c.traceFile) RunCmd("printf 'previo\\r\\n' > '" + trace + "'", &st);
        ResetTraceLine();
        g.HostProgramCode = c.host;
        EXPECT_FALSE(WorkstationVersionCheck());
        EXPECT_EQ(Python("import os\np = '" + trace + "'\n"
                         "print(open(p, 'rb').read() if os.path.exists(p) else 'missing', end='')\n"),
                  c.traced);
        EXPECT_EQ(FileExists(log), c.stamped);
    }
    g.HostProgramCode.clear();
    ResetTraceLine();
}

}  // namespace
