// The company session over companies written by python3-dbf: the checks of
// an opening (files, data version), the company held while open, a company
// created from the master company (and removed again when that fails), and
// a renumbering with its images that a failed rename puts back whole.
#include <fstream>
#include <sstream>

#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7EMPCO.h"
#include "shell/ZQ7EMPSE.h"
#include "tests/shell/ShellFixture.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7EMPLDIR.h"

namespace {

class CompanySession : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        auto& g = *ZQ7GLOB;
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataVersion = "18.E";
        for (int n = 17; n < ZQ7FitxersCount; ++n) g.Fitxers[n] = ZQ7DefFitx{};
        g.Fitxers[17].Name = "VLINI";
        g.Fitxers[18].Name = "VLEMP";
        g.Fitxers[19].Name = "VLTRA";
        g.Fitxers[18].Tags = MakeTagList({"STR(CODIGO,3)"});
        EnsureAccessLevelTable();
        CompanySessionHooks = TCompanySessionHooks();
        ForceDirectories(Native("C/KORVO/DATOS/IMG"));
    }
    void TearDown() override {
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
    std::string Version(const std::string& Number) {
        return Python("import dbf\nt=dbf.Table('" + Data("VLINI" + Number + ".DBF") +
                      "'); t.open()\nprint(t[0].i_verdat.strip())\n");
    }
};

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
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, c.opens ? "03" : "  ");
    EXPECT_EQ(Version("03"), std::string(c.after) + "\n");
    EXPECT_EQ(messages_.size(), c.opens ? 0u : 1u);
}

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
    EXPECT_NE(messages_[0].find("VLTRA03"), std::string::npos) << messages_[0];
}

TEST_F(CompanySession, TheOpenCompanyIsHeldUntilItCloses) {
    WriteCompany(Data(""), "03", "18.E");
    OpenCompanyByNumber("03", true);
    ASSERT_TRUE(SwitchCompanySession(0, true));
    EXPECT_TRUE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
    // Closing leaves no company and nothing held.
    EXPECT_TRUE(CloseCompany());
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
    EXPECT_FALSE(HeldByAnother("C:\\KORVO\\DATOS\\VLINI03.DBF"));
}

TEST_F(CompanySession, ANewCompanyIsTheMasterCompanyWithTheProgramsDataVersion) {
    WriteCompany(Native("C/KORVO"), "NN", "");
    ASSERT_TRUE(CopyCompanyData("C:\\KORVO\\DATOS\\", "05", 0, ""));
    for (const char* f : {"VLINI05.DBF", "VLEMP05.DBF", "VLTRA05.DBF", "VLEMP05.CDX"})
        EXPECT_TRUE(FileExists(Data(f))) << f;
    EXPECT_EQ(Version("05"), "58.E\n");
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
}

TEST_F(CompanySession, AFailedCreationRemovesTheFilesItCopied) {
    WriteCompany(Native("C/KORVO"), "NN", "");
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
        for (const char* f : {"VLEMP$Z003$$0001.JPG", "VLTRA$Z003$$A.PNG", "VLEMP0001.JPG", "VLEMP$Z004$$1.JPG"})
            Write(Data(std::string("IMG/") + f), f);
    }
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
    EXPECT_NE(Read(Data("VLEMP12.DBF")), "stale");
    EXPECT_TRUE(FileExists(Data("IMG/VLEMP0001.JPG")));
    EXPECT_TRUE(FileExists(Data("IMG/VLEMP$Z004$$1.JPG")));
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
    RenumberRenameFile = [&](const std::string& Old, const std::string& New, bool OnServer) {
        return ++calls != failing && ZQ1RenameFile(Old, New, OnServer);
    };
    EXPECT_EQ(RenumberCompany("C:\\KORVO\\DATOS\\", "03", "12", "Fusteria Prat"), TRenumberResult::Failed);
    EXPECT_EQ(calls, failing);
    for (const std::string& f : oldNames) EXPECT_TRUE(FileExists(Data(f))) << f;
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
    for (const std::string& f : oldNames)
        if (f != "VLINI03.CDX") EXPECT_TRUE(FileExists(Data(f))) << f;
}

}  // namespace
