// The company session over companies written by python3-dbf: the checks of
// an opening (files, data version), the company held while open, a company
// created from the master company (and removed again when that fails), a
// renumbering with its images that a failed rename puts back whole, tables
// taken for use alone, the access and counter tables, and a company copied
// to another folder.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/rtl/ModalResult.h"

#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7EMPCO.h"
#include "shell/ZQ7EMPSE.h"
#include "tests/OtherProgramLock.h"
#include "tests/shell/ShellFixture.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7EMPLDIR.h"

namespace {

// The tests name files by their Windows paths under C:\KORVO, and Native gives the real path of
// the same file for the direct checks. The program folder holds the master company, numbered NN,
// and DATOS holds the numbered companies.
class CompanySession : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        auto& g = *ZQ7GLOB;
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataVersion = "18.E";
        // The definitions from 17 on are emptied and three are put back, so an opening asks for
        // just the tables that WriteCompany makes.
        for (int n = 17; n < ZQ7FitxersCount; ++n) g.Fitxers[n] = ZQ7DefFitx{};
        g.Fitxers[17].Name = "VLINI";
        g.Fitxers[18].Name = "VLEMP";
        g.Fitxers[19].Name = "VLTRA";
        // The one tag defined here is what makes a new company come with a VLEMP index, which the
        // creation test looks for.
        g.Fitxers[18].Tags = MakeTagList({"STR(CODIGO,3)"});
        EnsureAccessLevelTable();
        CompanySessionHooks = TCompanySessionHooks();
        ForceDirectories(Native("C/KORVO/DATOS/IMG"));
    }
    void TearDown() override {
        // RenumberingFailure puts a lambda here that refers to its own locals, so the real rename
        // must be back before another test renumbers a company.
        RenumberRenameFile = ZQ1RenameFile;
        SwitchCompanySession(1, false);
        CompanySessionHooks = TCompanySessionHooks();
        ShellFixture::TearDown();
    }
    std::string Data(const std::string& Name) const { return Native("C/KORVO/DATOS/" + Name); }
    // A company's tables as the older programs leave them.
    void WriteCompany(const std::string& Folder, const std::string& Number, const std::string& Version,
                      const std::string& Name = "Fusteria Prat") {
        int st = 0;
        const std::string out = Python(
            "import dbf\n"
            "f='" + Folder + "/'\n"
            "t=dbf.Table(f+'VLINI" + Number + ".DBF','I_EMPRESA C(30); I_VERDAT C(10); I_NUM_ANT N(3,0)',"
            "dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
            "t.append({'i_empresa':'" + Name + "','i_verdat':'" + Version + "','i_num_ant':-1}); t.close()\n"
            "for n in ('VLEMP','VLTRA'):\n"
            "  t=dbf.Table(f+n+'" + Number + ".DBF','CODIGO N(3,0); NOMBRE C(20)',dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
            "  t.append({'codigo':1,'nombre':'Uno'}); t.close()\n",
            &st);
        ASSERT_EQ(st, 0) << out;
    }
    static void Write(const std::string& File, const std::string& Text) { std::ofstream(File) << Text; }
    static std::string Read(const std::string& File) {
        std::ifstream in(File);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Read from the disk by python3-dbf, not through the session. The printed line keeps its line
    // break, so the callers compare with "\n" at the end.
    std::string Version(const std::string& Number) {
        return Python("import dbf\nt=dbf.Table('" + Data("VLINI" + Number + ".DBF") +
                      "'); t.open()\nprint(t[0].i_verdat.strip())\n");
    }
};

// The version in the company's data, whether the company opens with a program at 18.E, and the
// version found in the data afterwards.
struct VersionCase {
    const char* data;
    bool opens;
    const char* after;
};

class CompanyOpeningVersions : public CompanySession, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CompanyOpeningVersions, OpenOlderAndEqualDataAndRefuseNewer) {
    const VersionCase c = GetParam();
    WriteCompany(Data(""), "03", c.data);
    OpenCompanyByNumber("03", true);
    EXPECT_EQ(CompanyIsOpen(), c.opens);
    // Two blanks are the number of no company, and a refused opening must leave them there.
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, c.opens ? "03" : "  ");
    EXPECT_EQ(Version("03"), std::string(c.after) + "\n");
    // A refusal is told once; an opening says nothing, even when it rewrites the version.
    EXPECT_EQ(messages_.size(), c.opens ? 0u : 1u);
}

// Data brought up to date is stamped "58.E", and that stamp opens again unchanged, as does a plain
// "18.E". "18.F" is refused and its data keeps its version. "20.A" opens and is restamped like the
// older ones, so the comparison is not a plain one of the text.
INSTANTIATE_TEST_SUITE_P(Cases, CompanyOpeningVersions,
                         ::testing::Values(VersionCase{"18.D", true, "58.E"}, VersionCase{"18.E", true, "18.E"},
                                           VersionCase{"58.E", true, "58.E"}, VersionCase{"09.Z", true, "58.E"},
                                           VersionCase{"18.F", false, "18.F"}, VersionCase{"20.A", true, "58.E"}));

TEST_F(CompanySession, ACompanyMissingAFileDoesNotOpen) {
    WriteCompany(Data(""), "03", "18.E");
    DeleteFile("C:\\KORVO\\DATOS\\VLTRA03.DBF");
    OpenCompanyByNumber("03", true);
    EXPECT_FALSE(CompanyIsOpen());
    ASSERT_EQ(messages_.size(), 1u);
    // The message must name the missing table, so that the user knows which file to restore.
    EXPECT_NE(messages_[0].find("VLTRA03"), std::string::npos) << messages_[0];
}

TEST_F(CompanySession, TheOpenCompanyIsHeldUntilItCloses) {
    WriteCompany(Data(""), "03", "18.E");
    OpenCompanyByNumber("03", true);
    // Opening by number checks the company and sets it as the current one, but leaves its files
    // free. It is this switch that opens the session and takes hold of VLINI03.
    ASSERT_TRUE(SwitchCompanySession(0, true));
    EXPECT_TRUE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
    // Closing leaves no company and nothing held.
    EXPECT_TRUE(CloseCompany());
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
    EXPECT_FALSE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
}

TEST_F(CompanySession, ANewCompanyIsTheMasterCompanyWithTheProgramsDataVersion) {
    WriteCompany(Native("C/KORVO"), "NN", "");
    // The master is written with an empty version, so the "58.E" read below can only come from the
    // creation. The new company is not opened: the current number stays blank.
    ASSERT_TRUE(CopyCompanyData("C:\\KORVO\\DATOS\\", "05", 0, ""));
    for (const char* f : {"VLINI05.DBF", "VLEMP05.DBF", "VLTRA05.DBF", "VLEMP05.CDX"})
        EXPECT_TRUE(FileExists(Data(f))) << f;
    EXPECT_EQ(Version("05"), "58.E\n");
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
}

TEST_F(CompanySession, ANewCompanyTakesTheMastersCalendarAndEpigraphs) {
    WriteCompany(Native("C/KORVO"), "NN", "");
    // These tables have no entry in Fitxers, so the creation finds them through this list. VLINC
    // is listed without a master file, to show that a missing one is passed over and does not make
    // the creation fail.
    UndefinedCompanyTables = {"VLCAL", "VLEPI", "VLINC"};
    int st = 0;
    const std::string out = Python(
        "import dbf, datetime\n"
        "t=dbf.Table('" + Native("C/KORVO/VLCALNN.DBF") + "','C_FECHA D; C_NOMBRE C(30); C_NOTAS M',dbf_type='fp')\n"
        "t.open(dbf.READ_WRITE); t.append({'c_fecha':datetime.date(2026,1,6),'c_nombre':'Reis','c_notas':'festa'})\n"
        "t.close()\n"
        "t=dbf.Table('" + Native("C/KORVO/VLEPINN.DBF") + "','E_NUMERO N(3,0); E_ILT N(6,2)',dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE); t.append({'e_numero':7,'e_ilt':1.5}); t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << out;
    // Plain text in place of an index: it comes out the same at the other end only if the file is
    // copied and not rebuilt.
    Write(Native("C/KORVO/VLCALNN.CDX"), "calendar index");
    ASSERT_TRUE(CopyCompanyData("C:\\KORVO\\DATOS\\", "05", 0, ""));
    UndefinedCompanyTables.clear();
    // The note "festa" lives in the memo file, so reading it back shows that the memo was copied
    // along with its table.
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + Data("VLCAL05.DBF") + "'); t.open()\n"
                     "print(t[0].c_fecha, t[0].c_nombre.strip(), t[0].c_notas.strip())\n"
                     "t=dbf.Table('" + Data("VLEPI05.DBF") + "'); t.open()\nprint(len(t), t[0].e_numero, t[0].e_ilt)\n"),
              "2026-01-06 Reis festa\n1 7 1.5\n");
    EXPECT_EQ(Read(Data("VLCAL05.CDX")), "calendar index");
    // No master of the counter table: nothing made in its name.
    EXPECT_FALSE(FileExists(Data("VLINC05.DBF")));
}

TEST_F(CompanySession, AFailedCreationRemovesTheFilesItCopied) {
    WriteCompany(Native("C/KORVO"), "NN", "");
    // The last of the three defined tables is missing from the master, so the creation fails with
    // others already present there. None of the three may remain under number 05, or a half-made
    // company would be left behind.
    DeleteFile("C:\\KORVO\\VLTRANN.DBF");
    EXPECT_FALSE(CopyCompanyData("C:\\KORVO\\DATOS\\", "05", 0, ""));
    for (const char* f : {"VLINI05.DBF", "VLEMP05.DBF", "VLTRA05.DBF"}) EXPECT_FALSE(FileExists(Data(f))) << f;
    ASSERT_EQ(messages_.size(), 1u);
}

class Renumbering : public CompanySession {
protected:
    void SetUp() override {
        CompanySession::SetUp();
        // The older calendar and epigraphs, which no file definition names.
        UndefinedCompanyTables = {"VLCAL", "VLEPI"};
    }
    void WriteCompanyAndImages() {
        WriteCompany(Data(""), "03", "18.E");
        int st = 0;
        const std::string out = Python(
            "import dbf, datetime\n"
            "t=dbf.Table('" + Data("VLCAL03.DBF") + "','C_FECHA D; C_NOMBRE C(30); C_NOTAS M',dbf_type='fp')\n"
            "t.open(dbf.READ_WRITE); t.append((datetime.date(2024,1,6),'REYES','fiesta')); t.close()\n"
            "t=dbf.Table('" + Data("VLEPI03.DBF") + "','E_NUMERO N(3,0); E_ILT N(5,2)',dbf_type='db3')\n"
            "t.open(dbf.READ_WRITE); t.append((1,1.5)); t.close()\n",
            &st);
        ASSERT_EQ(st, 0) << out;
        Write(Data("VLCAL03.CDX"), "calendar index");
        Write(Data("VLINI03.CDX"), "index");
        Write(Data("VLEMP03.FPT"), "memo");
        Write(Data("VLEMP12.DBF"), "stale");
        // Company 03 appears in an image name as $Z003$$, padded to three digits. The first two
        // belong to it and must be renamed; VLEMP0001.JPG has no company part and $Z004$$ is
        // another company's, so both must stay.
        for (const char* f : {"VLEMP$Z003$$0001.JPG", "VLTRA$Z003$$A.PNG", "VLEMP0001.JPG", "VLEMP$Z004$$1.JPG"})
            Write(Data(std::string("IMG/") + f), f);
    }
    // The two lists run in the same order, each old name with the new one it takes: nine company
    // files, then two images. VLEMP12.DBF is the one new name that already exists before the
    // renumbering.
    const std::vector<std::string> oldNames{"VLINI03.DBF", "VLINI03.CDX", "VLEMP03.DBF", "VLEMP03.FPT",
                                            "VLTRA03.DBF", "VLCAL03.DBF", "VLCAL03.FPT", "VLCAL03.CDX",
                                            "VLEPI03.DBF", "IMG/VLEMP$Z003$$0001.JPG", "IMG/VLTRA$Z003$$A.PNG"};
    const std::vector<std::string> newNames{"VLINI12.DBF", "VLINI12.CDX", "VLEMP12.DBF", "VLEMP12.FPT",
                                            "VLTRA12.DBF", "VLCAL12.DBF", "VLCAL12.FPT", "VLCAL12.CDX",
                                            "VLEPI12.DBF", "IMG/VLEMP$Z012$$0001.JPG", "IMG/VLTRA$Z012$$A.PNG"};
};

TEST_F(Renumbering, EveryFileAndImageTakesTheNewNumber) {
    WriteCompanyAndImages();
    EXPECT_EQ(RenumberCompany("C:\\KORVO\\DATOS\\", "03", "12", "Fusteria Prat"), TRenumberResult::Done);
    for (const std::string& f : oldNames) EXPECT_FALSE(FileExists(Data(f))) << f;
    for (const std::string& f : newNames) EXPECT_TRUE(FileExists(Data(f))) << f;
    // The stale table under the new number gave way; shared images and other companies' stay.
    EXPECT_EQ(Read(Data("VLEMP12.FPT")), "memo");
    // The old VLEMP12.DBF held just the word "stale", so any other content shows that the
    // company's own table has taken the name.
    EXPECT_NE(Read(Data("VLEMP12.DBF")), "stale");
    EXPECT_TRUE(FileExists(Data("IMG/VLEMP0001.JPG")));
    EXPECT_TRUE(FileExists(Data("IMG/VLEMP$Z004$$1.JPG")));
    // Nor may a set-aside copy of the stale table remain under this name once the renumbering has
    // succeeded.
    EXPECT_TRUE(FileExists(Data("VLEMP12.DB~")) == false);
    // The calendar under its new number is the table it was, memo included.
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + Data("VLCAL12.DBF") + "'); t.open()\n"
                     "print([(r.c_nombre.strip(), r.c_notas) for r in t])\n"),
              "[('REYES', 'fiesta')]\n");
    EXPECT_EQ(Read(Data("VLCAL12.CDX")), "calendar index");
}

// The third rename (a company file) and the first image's rename fail.
class RenumberingFailure : public Renumbering, public ::testing::WithParamInterface<int> {};

TEST_P(RenumberingFailure, PutsEveryFileAndImageBackUnderItsOldName) {
    WriteCompanyAndImages();
    int calls = 0;
    const int failing = GetParam();
    // The chosen call returns false without touching the disk, as a refused rename would; the
    // calls before it really rename their files, so there is something to put back.
    RenumberRenameFile = [&](const std::string& Old, const std::string& New, bool OnServer) {
        return ++calls != failing && ZQ1RenameFile(Old, New, OnServer);
    };
    EXPECT_EQ(RenumberCompany("C:\\KORVO\\DATOS\\", "03", "12", "Fusteria Prat"), TRenumberResult::Failed);
    // The count stops at the failing call: no further file is tried, and the putting back does not
    // pass through this hook. If it did, the count would be higher.
    EXPECT_EQ(calls, failing);
    for (const std::string& f : oldNames) EXPECT_TRUE(FileExists(Data(f))) << f;
    // VLEMP12.DBF was there before the attempt, so it has to exist; the next check asks for its
    // old content.
    for (const std::string& f : newNames)
        if (f != "VLEMP12.DBF") EXPECT_FALSE(FileExists(Data(f))) << f;
    EXPECT_EQ(Read(Data("VLEMP12.DBF")), "stale");
    EXPECT_EQ(Read(Data("VLEMP03.FPT")), "memo");
}

// Four renames of the tables without a definition, six company renames (the
// stale table's move aside among them), then the images: the third fails
// among the calendar's files, the sixth among the defined tables.
INSTANTIATE_TEST_SUITE_P(Cases, RenumberingFailure, ::testing::Values(3, 6, 11));

TEST_F(Renumbering, ACompanyInUseIsNotTouched) {
    WriteCompanyAndImages();
    // No index of its own this time: the company opens.
    DeleteFile("C:\\KORVO\\DATOS\\VLINI03.CDX");
    OpenCompanyByNumber("03", true);
    ASSERT_TRUE(CompanyIsOpen());
    ASSERT_TRUE(SwitchCompanySession(0, true));
    ASSERT_TRUE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
    // The session's own hold stands for another station's.
    EXPECT_EQ(RenumberCompany("C:\\KORVO\\DATOS\\", "03", "12", "Fusteria Prat"), TRenumberResult::InUse);
    // VLINI03.CDX was deleted above by the test itself, so its absence says nothing about the
    // renumbering.
    for (const std::string& f : oldNames)
        if (f != "VLINI03.CDX") EXPECT_TRUE(FileExists(Data(f))) << f;
}

}  // namespace

namespace {

// ---- tables taken for use alone --------------------------------------------

class ExclusiveTables : public CompanySession {
protected:
    void SetUp() override {
        CompanySession::SetUp();
        WriteCompany(Data(""), "03", "18.E");
        OpenCompanyByNumber("03", true);
        ASSERT_TRUE(CompanyIsOpen());
        ASSERT_TRUE(SwitchCompanySession(0, true));
        workers_.SetName("VLTRA");
    }
    void TearDown() override {
        // The table is closed before the base class switches the company session, in case a failed
        // test left it open.
        workers_.Close();
        CompanySession::TearDown();
    }
    // Held so that another program cannot even open it: a write lock where
    // the engine marks a table open.
    bool HeldAlone(const std::string& Name) {
        const int fd = ::open(Data(Name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        // The braces set the whole structure to zero, which the query needs: the system refuses an
        // F_OFD_GETLK whose l_pid is not 0.
        struct flock fl {};
        // The query asks whether a read lock could be had. Other stations' read locks do not stand
        // in its way, so an answer other than F_UNLCK means a write lock, that is, a table held
        // alone. An open-file-description query also sees locks taken through other descriptors of
        // this same process.
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0x7FFFFFFF;
        fl.l_len = 1;
        const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
        ::close(fd);
        return held;
    }
    bool Held(const std::string& Name) { return HeldByAnother("C:\\KORVO\\DATOS\\" + Name); }
    // After a refusal or a release: the company open again as before, its
    // table shared with other stations, the workers' table let go.
    void ExpectCompanySharedAgain() {
        EXPECT_TRUE(CompanyIsOpen());
        // Both checks are needed: the first shows that the company is still held, the second that
        // the hold is a shared one again.
        EXPECT_TRUE(Held("VLINI03.DBF"));
        EXPECT_FALSE(HeldAlone("VLINI03.DBF"));
        EXPECT_FALSE(workers_.Active());
        EXPECT_FALSE(workers_.Exclusive());
    }
    TZQ7Taula workers_{nullptr};
};

TEST_F(ExclusiveTables, TheCompanyAndItsTablesAreHeldAloneUntilGivenBack) {
    ASSERT_TRUE(OpenTablesExclusive({&workers_}));
    EXPECT_TRUE(workers_.Active());
    EXPECT_TRUE(HeldAlone("VLINI03.DBF"));
    EXPECT_TRUE(HeldAlone("VLTRA03.DBF"));
    EXPECT_TRUE(ReleaseTablesExclusive({&workers_}));
    ExpectCompanySharedAgain();
    // VLTRA was closed before the tables were taken, so giving them back must leave it free, not
    // merely shared.
    EXPECT_FALSE(Held("VLTRA03.DBF"));
    EXPECT_TRUE(messages_.empty());
}

// A table or the company table another program has open: nothing stays held.
class ExclusiveTablesInUse : public ExclusiveTables, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExclusiveTablesInUse, RefusedWithTheMessageAndNothingHeld) {
    const std::string busy = GetParam();
    // The other program only has the table open, and that is enough to refuse exclusive use. With
    // VLTRA03 the refusal is over the workers' table, with VLINI03 over the company itself, and in
    // both the company must come back shared.
    OtherProgramLock other = OtherProgramLock::Opened(Data(busy));
    ASSERT_TRUE(other.Held());
    EXPECT_FALSE(OpenTablesExclusive({&workers_}));
    ExpectCompanySharedAgain();
    ASSERT_EQ(messages_.size(), 1u);
    if (busy == "VLTRA03.DBF") {
        EXPECT_NE(messages_[0].find("(VLTRA)"), std::string::npos) << messages_[0];
    }
    other.Release();
    // Asked only after the other program lets go, since until then its own hold on VLTRA03 would
    // be seen here.
    EXPECT_FALSE(Held("VLTRA03.DBF"));
    // Free again, the company can be taken.
    ASSERT_TRUE(OpenTablesExclusive({&workers_}));
    EXPECT_TRUE(ReleaseTablesExclusive({&workers_}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusiveTablesInUse, ::testing::Values("VLTRA03.DBF", "VLINI03.DBF"));

// ---- the access and counter tables ------------------------------------------

struct IncCase {
    const char* name;
    bool templates;
    // The counter table an older program left: its memo fields; none: no table.
    const char* olderMemos;
    bool brokenTemplate;
    // Fields and letterheads read back, by python3-dbf.
    const char* fields;
    const char* letterheads;
};

class CompanyIncTables : public CompanySession, public ::testing::WithParamInterface<IncCase> {
protected:
    void Run(const std::string& Script) {
        int st = 0;
        const std::string out = Python("import dbf\n" + Script, &st);
        ASSERT_EQ(st, 0) << out;
    }
};

TEST_P(CompanyIncTables, MadeOrUpgradedKeepingTheLetterheads) {
    const IncCase c = GetParam();
    // The number alone is set, without opening the company, so the tables found below come from
    // the call under test and not from an opening.
    ZQ7GLOB->CompanyNumber = "03";
    const std::string korvo = Native("C/KORVO/"), data = Data("");
    if (c.templates) {
        // The templates carry A_MARCA and I_MARCA, which the built-in layouts lack, so the field
        // list tells which of the two a table was made from.
        Run("t=dbf.Table('" + korvo + "VLACUNN.DBF','A_CODIGO C(1); A_GRUPO C(30); A_MARCA C(3)',dbf_type='db3')\n"
            "t.open(dbf.READ_WRITE); t.close()\n"
            "t=dbf.Table('" + korvo + "VLINCNN.DBF','I_CINFORME M; I_CPAGINA M; I_CPFAX M; I_CPCARTA M; I_PPEMAIL M;"
            " I_MARCA C(3)',dbf_type='fp'); t.open(dbf.READ_WRITE); t.append({'i_marca':'NN'}); t.close()\n");
    }
    if (c.brokenTemplate) Write(korvo + "VLINCNN.DBF", "not a table at all");
    if (c.olderMemos) {
        std::string layout, values;
        // Builds the older table from the names in olderMemos. "I_CINFORME I_CPAGINA" gives the
        // layout "I_CINFORME M; I_CPAGINA M" and the texts "CINFORME de 03" and "CPAGINA de 03",
        // so a letterhead that lands in the wrong field is noticed.
        for (const std::string m : {"I_CINFORME", "I_CPAGINA", "I_CPFAX", "I_CPCARTA"}) {
            if (std::string(c.olderMemos).find(m) == std::string::npos) continue;
            layout += std::string(layout.empty() ? "" : "; ") + m + " M";
            values += "'" + LowerCase(m) + "':'" + m.substr(2) + " de 03',";
        }
        Run("t=dbf.Table('" + data + "VLINC03.DBF','" + layout + "',dbf_type='fp'); t.open(dbf.READ_WRITE)\n"
            "t.append({" + values + "}); t.close()\n");
    }
    try {
        EnsureCompanyIncTables();
    } catch (const std::exception& e) {
        // An exception is accepted in the case of the broken template and counts as a failure in
        // the others. The checks below run in both situations.
        EXPECT_TRUE(c.brokenTemplate) << e.what();
    }
    const std::string out = Python(
        "import dbf\n"
        "for n in ('VLACU03','VLINC03'):\n"
        "  t=dbf.Table('" + data + "'+n+'.DBF'); t.open()\n"
        "  print(n, ' '.join(t.field_names).upper(), len(t))\n"
        "  if n=='VLINC03':\n"
        "    r=t[0]\n"
        "    print('|'.join((r[f] or '').strip() for f in t.field_names if f.upper() in "
        "('I_CINFORME','I_CPAGINA','I_CPFAX','I_CPCARTA')))\n"
        "  t.close()\n");
    EXPECT_EQ(out, c.fields + std::string("\n") + c.letterheads + "\n");
    EXPECT_TRUE(FileExists(Data("VLACU03.CDX")));
    // Nothing may be left under the name with two underscores in place of the number, also when
    // the new table could not be made.
    EXPECT_FALSE(FileExists(Data("VLINC__.DBF")));
    EXPECT_FALSE(FileExists(Data("VLINC__.FPT")));
}

// An upgrade takes its fields from the template or the layout and its texts from the older table.
// In OlderWithoutFax the two missing memos come out empty, hence the two bars at the end. With the
// broken template the older table keeps its two fields, without I_PPEMAIL, while VLACU03 is still
// made from the layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyIncTables,
    ::testing::Values(
        IncCase{"FromLayouts", false, nullptr, false,
                "VLACU03 A_CODIGO A_GRUPO 0\nVLINC03 I_CINFORME I_CPAGINA I_CPFAX I_CPCARTA I_PPEMAIL 1", "|||"},
        IncCase{"FromTemplates", true, nullptr, false,
                "VLACU03 A_CODIGO A_GRUPO A_MARCA 0\nVLINC03 I_CINFORME I_CPAGINA I_CPFAX I_CPCARTA I_PPEMAIL I_MARCA 1",
                "|||"},
        IncCase{"OlderWithFax", true, "I_CINFORME I_CPAGINA I_CPFAX I_CPCARTA", false,
                "VLACU03 A_CODIGO A_GRUPO A_MARCA 0\nVLINC03 I_CINFORME I_CPAGINA I_CPFAX I_CPCARTA I_PPEMAIL I_MARCA 1",
                "CINFORME de 03|CPAGINA de 03|CPFAX de 03|CPCARTA de 03"},
        IncCase{"OlderWithoutFax", false, "I_CINFORME I_CPAGINA", false,
                "VLACU03 A_CODIGO A_GRUPO 0\nVLINC03 I_CINFORME I_CPAGINA I_CPFAX I_CPCARTA I_PPEMAIL 1",
                "CINFORME de 03|CPAGINA de 03||"},
        // The new table cannot be made: the older one stays whole.
        IncCase{"OlderWithABrokenTemplate", false, "I_CINFORME I_CPAGINA", true,
                "VLACU03 A_CODIGO A_GRUPO 0\nVLINC03 I_CINFORME I_CPAGINA 1", "CINFORME de 03|CPAGINA de 03"}),
    [](const ::testing::TestParamInfo<IncCase>& i) { return std::string(i.param.name); });

// ---- copying a company to another folder ------------------------------------

class CompanyCopy : public CompanySession {
protected:
    void SetUp() override {
        CompanySession::SetUp();
        int st = 0;
        const std::string out = Python(
            "import dbf\n"
            "f='" + Data("") + "'\n"
            "t=dbf.Table(f+'VLINI03.DBF','I_EMPRESA C(30); I_VERDAT C(10); I_IMAGENES C(1)',dbf_type='db3')\n"
            "t.open(dbf.READ_WRITE); t.append({'i_empresa':'Fusteria Prat','i_verdat':'18.E','i_imagenes':'S'})\n"
            "t.close()\n"
            "for n in ('VLEMP','VLTRA'):\n"
            "  t=dbf.Table(f+n+'03.DBF','CODIGO N(3,0); NOMBRE C(20)',dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
            "  t.append({'codigo':1,'nombre':'Uno'}); t.close()\n",
            &st);
        ASSERT_EQ(st, 0) << out;
        // These four are plain text and not real tables. They serve to compare contents after a
        // copy, and a test that opens the company has to delete the counter and access ones first.
        Write(Data("VLEMP03.FPT"), "memo of 03");
        Write(Data("VLINC03.DBF"), "counters of 03");
        Write(Data("VLINC03.FPT"), "letterheads of 03");
        Write(Data("VLACU03.DBF"), "access of 03");
        // VLEMP and VLTRA each have one record, with code 1. The images of record 1 go with the
        // company, whether they carry its $Z003$$ or no company part. VLEMP$Z004$$1.JPG is another
        // company's and VLEMP2.JPG has no record, so both stay behind.
        for (const char* f : {"VLEMP$Z003$$1.JPG", "VLEMP1.JPG", "VLTRA$Z003$$1.PNG", "VLEMP$Z004$$1.JPG", "VLEMP2.JPG"})
            Write(Data(std::string("IMG/") + f), f);
        ForceDirectories(Target(""));
        // Stands for the question to the user: it counts how often it is asked and gives the
        // answer the test has chosen, yes by default.
        calls_.AskImages = [this] {
            ++asked_;
            return answer_;
        };
    }
    void TearDown() override {
        // CompanyCopyOver replaces this with a lambda over its own locals, so the real copy is put
        // back before the next test.
        CompanyCopyFile = [](const std::string& From, const std::string& To) { return ZQ1CopyFile(From, true, To, true); };
        CompanySession::TearDown();
    }
    std::string Target(const std::string& Name) const { return Native("C/KORVO/OTRA/" + Name); }
    TCompanyCopyResult Copy() { return CopyCompanyToFolder("C:\\KORVO\\DATOS\\", "C:\\KORVO\\OTRA\\", "03", calls_); }
    // The target's files, with their contents.
    std::map<std::string, std::string> TargetFiles() const {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Target("")))
            if (e.is_regular_file())
                out[std::filesystem::relative(e.path(), Target("")).string()] = Read(e.path().string());
        return out;
    }
    // The seven files of company 03 as SetUp leaves them. Images are not among them, so the tests
    // that expect images add them.
    std::map<std::string, std::string> CompanyFiles() const {
        std::map<std::string, std::string> out;
        for (const char* f : {"VLINI03.DBF", "VLEMP03.DBF", "VLEMP03.FPT", "VLTRA03.DBF", "VLINC03.DBF", "VLINC03.FPT",
                              "VLACU03.DBF"})
            out[f] = Read(Data(f));
        return out;
    }
    TCompanyCopyCalls calls_;
    int answer_ = mrYes, asked_ = 0;
};

TEST_F(CompanyCopy, EveryFileWithTheImagesOfItsRecords) {
    EXPECT_EQ(Copy(), TCompanyCopyResult::Done);
    EXPECT_EQ(asked_, 1);
    // Seven company files and three images. Each image was written with its own name as content,
    // which is why the name serves as the expected text.
    auto expected = CompanyFiles();
    for (const char* f : {"VLEMP$Z003$$1.JPG", "VLEMP1.JPG", "VLTRA$Z003$$1.PNG"})
        expected[std::string("IMG/") + f] = f;
    EXPECT_EQ(TargetFiles(), expected);
}

TEST_F(CompanyCopy, WithoutImagesWhenTheUserSaysNoAndNothingWhenHeGivesUp) {
    answer_ = mrNo;
    EXPECT_EQ(Copy(), TCompanyCopyResult::Done);
    EXPECT_EQ(TargetFiles(), CompanyFiles());
    // The first copy has filled the target. It is emptied so that finding nothing afterwards shows
    // that giving up copied nothing.
    std::filesystem::remove_all(Target(""));
    ForceDirectories(Target(""));
    answer_ = mrCancel;
    EXPECT_EQ(Copy(), TCompanyCopyResult::GivenUp);
    EXPECT_TRUE(TargetFiles().empty());
}

TEST_F(CompanyCopy, ACompanyInUseIsNotCopied) {
    OtherProgramLock other = OtherProgramLock::Opened(Data("VLINI03.DBF"));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(Copy(), TCompanyCopyResult::InUse);
    // A company in use is refused before the user is asked about the images.
    EXPECT_EQ(asked_, 0);
    EXPECT_TRUE(TargetFiles().empty());
}

TEST_F(CompanyCopy, TheOpenCompanyIsCopiedAndOpenAgainAfterwards) {
    // The opening makes its own access and counter tables.
    for (const char* f : {"VLINC03.DBF", "VLINC03.FPT", "VLACU03.DBF"}) DeleteFile(Data(f));
    OpenCompanyByNumber("03", true);
    ASSERT_TRUE(CompanyIsOpen());
    ASSERT_TRUE(SwitchCompanySession(0, true));
    answer_ = mrNo;
    EXPECT_EQ(Copy(), TCompanyCopyResult::Done);
    std::map<std::string, std::string> source;
    // Picks the company's files by their name: in "VLINI03.DBF" the text "03." starts at position
    // 5, after the five letters of the table.
    for (const auto& e : std::filesystem::directory_iterator(Data("")))
        if (e.is_regular_file() && e.path().filename().string().find("03.") == 5)
            source[e.path().filename().string()] = Read(e.path().string());
    // Without a minimum, a source map left almost empty could match an equally empty target and
    // the test would pass.
    EXPECT_GE(source.size(), 8u);
    EXPECT_EQ(TargetFiles(), source);
    // The copy needs the company for itself, so the session has to be back as it was: the same
    // number, and its table held again.
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "03");
    EXPECT_TRUE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
}

// The target already holds the company: replaced whole, or, when a copy
// fails (the third file), left exactly as it was.
class CompanyCopyOver : public CompanyCopy, public ::testing::WithParamInterface<bool> {};

TEST_P(CompanyCopyOver, ReplacesTheOldCompanyOrLeavesItAsItWas) {
    const bool fails = GetParam();
    // VLEMP03.CDX has no counterpart in the company copied, so a successful copy must remove it:
    // an old index beside a new table would not match it. VLINI04.DBF belongs to another company
    // and must survive either way.
    std::map<std::string, std::string> old{{"VLINI03.DBF", "old company"},
                                           {"VLEMP03.DBF", "old workers"},
                                           {"VLEMP03.CDX", "old index"},
                                           {"VLINC03.DBF", "old counters"},
                                           {"VLINI04.DBF", "another company"}};
    for (const auto& [f, text] : old) Write(Target(f), text);
    int copies = 0;
    CompanyCopyFile = [&](const std::string& From, const std::string& To) {
        // The third copy reports failure without writing anything. Two files have been copied by
        // then, so the old company can be whole again only if what those two replaced is put back.
        return !(fails && ++copies == 3) && ZQ1CopyFile(From, true, To, true);
    };
    answer_ = mrNo;
    EXPECT_EQ(Copy(), fails ? TCompanyCopyResult::Failed : TCompanyCopyResult::Done);
    if (fails) {
        EXPECT_EQ(TargetFiles(), old);
    } else {
        auto expected = CompanyFiles();
        expected["VLINI04.DBF"] = "another company";
        EXPECT_EQ(TargetFiles(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyCopyOver, ::testing::Bool());

// ---- master companies and data versions --------------------------------------

TEST_F(CompanySession, DravoneTakesTheMasterCompanyOfTheExercisesYear) {
    auto& g = *ZQ7GLOB;
    // For a program other than DRAVONE the exercise does not matter: the master company is in the
    // program folder itself.
    EXPECT_EQ(MasterCompanyFolder(2012), "C:\\KORVO\\");
    g.ProgramName = "DRAVONE";
    g.VersionText1 = "10.3";
    // With edition 10.3 the years up to 2009 take NN2009, and 2010 and 2012 take NN2010. An
    // exercise of 0, a company without a year, takes NN2009.
    const std::pair<int, const char*> cases[] = {
        {2005, "C:\\KORVO\\NN2009\\"}, {2009, "C:\\KORVO\\NN2009\\"}, {2010, "C:\\KORVO\\NN2010\\"},
        {2012, "C:\\KORVO\\NN2010\\"}, {0, "C:\\KORVO\\NN2009\\"}};
    for (const auto& [exercise, folder] : cases) EXPECT_EQ(MasterCompanyFolder(exercise), folder) << exercise;
    // Definition 17 is VLINI, set by the fixture, and NN stands where a company has its number.
    EXPECT_EQ(MasterCompanyTable(17, 2010), "C:\\KORVO\\NN2010\\VLININN.DBF");
}

// DRAVONE's programs each take one exercise: a company of another year is
// handed to the main window's switch to that year's program, which restarts
// the program or leaves the company closed.
struct ExerciseCase {
    const char* program;
    const char* edition;
    int exercise;
    bool opens;
};

class CompanyExercises : public CompanySession, public ::testing::WithParamInterface<ExerciseCase> {};

TEST_P(CompanyExercises, ACompanyOfAnotherYearGoesToThatYearsProgram) {
    const ExerciseCase c = GetParam();
    auto& g = *ZQ7GLOB;
    g.ProgramName = c.program;
    g.VersionText1 = c.edition;
    int st = 0;
    const std::string out = Python(
        "import dbf\n"
        "t=dbf.Table('" + Data("VLINI03.DBF") + "','I_EMPRESA C(30); I_VERDAT C(10); I_EJERCIC N(4,0)',"
        "dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
        "t.append({'i_empresa':'Assessoria Roig','i_verdat':'18.E','i_ejercic':" + std::to_string(c.exercise) +
            "}); t.close()\n"
        "for n in ('VLEMP','VLTRA'):\n"
        "  t=dbf.Table('" + Data("") + "/'+n+'03.DBF','CODIGO N(3,0)',dbf_type='db3'); t.open(dbf.READ_WRITE)\n"
        "  t.append({'codigo':1}); t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << out;
    std::vector<int> switched;
    // The switch is only recorded, so the test sees both that it was called once and that it was
    // given the year of the company, not that of the program.
    CompanySessionHooks.SwitchYearProgram = [&](int Year) { switched.push_back(Year); };
    OpenCompanyByNumber("03", true);
    EXPECT_EQ(switched, c.opens ? std::vector<int>{} : std::vector<int>{c.exercise});
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // The main window's switch decides what becomes of the number; nothing is held meanwhile.
    EXPECT_TRUE(CompanyIsOpen());
    EXPECT_FALSE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
    // Without a main window to switch, the company stays closed and says why.
    if (!c.opens) {
        CompanySessionHooks.SwitchYearProgram = nullptr;
        // The first opening left no message, so the single one counted below comes from this
        // second try.
        OpenCompanyByNumber("03", true);
        EXPECT_FALSE(CompanyIsOpen());
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find(std::to_string(c.exercise)), std::string::npos) << messages_[0];
    }
}

// The edition's first two digits give the year: "19.A" and "19Z" take 2019 and hand over 2018,
// 2020 and 2021. "09.A" also takes the earlier 2005, which "10.A" does not. A company with
// exercise 0 opens, and VELMORA does not look at the year at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyExercises,
    ::testing::Values(ExerciseCase{"VELMORA", "18.E", 2012, true}, ExerciseCase{"DRAVONE", "19.A", 2019, true},
                      ExerciseCase{"DRAVONE", "19.A", 2018, false}, ExerciseCase{"DRAVONE", "19.A", 2020, false},
                      ExerciseCase{"DRAVONE", "19Z", 2019, true}, ExerciseCase{"DRAVONE", "19Z", 2021, false},
                      ExerciseCase{"DRAVONE", "09.A", 2005, true}, ExerciseCase{"DRAVONE", "10.A", 2005, false},
                      ExerciseCase{"DRAVONE", "19.A", 0, true}));

// Data of a newer program: the three products that have an updater offer it
// (which this program does not have); the others refuse the company.
struct NewerDataCase {
    const char* program;
    int answer;
    size_t messages;
    const char* last;
};

class NewerData : public CompanySession, public ::testing::WithParamInterface<NewerDataCase> {};

TEST_P(NewerData, TheCompanyDoesNotOpen) {
    const NewerDataCase c = GetParam();
    ZQ7GLOB->ProgramName = c.program;
    WriteCompany(Data(""), "03", "18.F");
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t Buttons, int, const std::string&) {
        messages_.push_back(Text);
        // A box without a Yes button is a plain notice and gets 1; a question gets the answer of
        // the case.
        return (Buttons & dbYes) ? c.answer : 1;
    };
    OpenCompanyByNumber("03", true);
    EXPECT_FALSE(CompanyIsOpen());
    ASSERT_EQ(messages_.size(), c.messages);
    EXPECT_NE(messages_.back().find(c.last), std::string::npos) << messages_.back();
    // The refused data must keep its newer version. Stamping it with this program's would let an
    // older program open it later.
    EXPECT_EQ(Version("03"), "18.F\n");
}

// VELMORA refuses with one message and asks nothing, so its answer goes unused. MUNDAR is asked,
// says no and is then told that the data is newer. PALOSKI and FOLVIN say yes and end with the
// message about the updater.
INSTANTIATE_TEST_SUITE_P(Cases, NewerData,
                         ::testing::Values(NewerDataCase{"VELMORA", mrYes, 1, "posterior"},
                                           NewerDataCase{"MUNDAR", mrNo, 2, "posterior"},
                                           NewerDataCase{"PALOSKI", mrYes, 2, "actualizador"},
                                           NewerDataCase{"FOLVIN", mrYes, 2, "actualizador"}));

}  // namespace
