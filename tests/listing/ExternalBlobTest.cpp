// External sections kept in table blobs: a table python3-dbf wrote holds the
// fpc-written section compressed by python's zlib; we read it through the
// listing's alias and through the table triple, save a change, and
// python3-dbf reads back what we stored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/TestDirs.h"
#include "core/ZQ7DLG.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/IFRRecords.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "platform/db/DB.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"

namespace {

namespace fs = std::filesystem;

std::string DataDir() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/listing/";
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs a python3 script with arguments; its standard output.
std::string Python(const std::string& script, const std::string& args, int& rc) {
    std::string cmd = "/usr/bin/python3 -c '" + script + "' " + args;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) {
        rc = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    rc = pclose(p);
    return out;
}

struct ExternalBlob : ::testing::Test {
    fs::path drive;
    std::string savedC;
    std::string boxText;
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf is needed to write and read the blob tables");
        RegisterListingClasses();
        MessageBoxHandler = [this](const std::string& text, uint8_t, uint16_t, int, const std::string&) {
            boxText = text;
            return 1;
        };
        drive = fs::temp_directory_path() / ("zq_listing_blob_" + std::to_string(::getpid()));
        fs::remove_all(drive);
        fs::create_directories(drive / "KORVO" / "DATOS");
        savedC = DriveFolder('C');
        SetDriveFolder('C', drive.string());
        OpenDataConnections();
    }
    // SECCIONS.DBF with the section stream Ifc compressed in the first
    // record's blob SECCIO.
    void WriteTable(const std::string& Ifc) {
        int rc = 0;
        Python("import dbf,zlib,sys\n"
               "t=dbf.Table(sys.argv[1],\"NOM C(10); SECCIO M binary\",dbf_type=\"vfp\")\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append((\"PIE\",zlib.compress(open(sys.argv[2],\"rb\").read())))\n"
               "t.append((\"ALTRE\",b\"\"))\n"
               "t.close()\n",
               (drive / "KORVO" / "DATOS" / "SECCIONS").string() + " " + DataDir() + Ifc, rc);
        ASSERT_EQ(rc, 0);
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        if (!drive.empty()) {
            FreeDataConnections();
            SetDriveFolder('C', savedC);
            fs::remove_all(drive);
        }
    }
    // The first record's blob as python3-dbf reads it, inflated by python's zlib.
    std::string StoredSection() {
        int rc = 0;
        std::string out = Python("import dbf,zlib,sys\n"
                                 "t=dbf.Table(sys.argv[1]); t.open()\n"
                                 "sys.stdout.buffer.write(zlib.decompress(t[0].seccio))\n",
                                 (drive / "KORVO" / "DATOS" / "SECCIONS.dbf").string(), rc);
        EXPECT_EQ(rc, 0);
        return out;
    }
    // S made an external section kept in the test table's triple: the
    // first record's SECCIO of C:\KORVO\DATOS\SECCIONS.DBF.
    static void OnTheTableTriple(TPlanaDisseny& S) {
        S.SetExterna(true);
        S.BaseDades = "C:\\KORVO\\DATOS";
        S.Taula = "SECCIONS.DBF";
        S.Camp = "SECCIO";
    }
    static std::string Written(TPlanaDisseny* s) {
        TStringStream out;
        WriteSectionStream(s, out);
        return out.DataString();
    }
};

TEST_F(ExternalBlob, ThroughTheListingsAliasCrosscheck) {
    WriteTable("PIEALIAS.IFC");
    auto r = std::make_unique<TInforme>(nullptr);
    TStringStream in(ReadFile(DataDir() + "EXTBLOB.IFR"));
    in.SetPosition(0);
    r->LoadForRun(in);
    // The alias is registered with the evaluator and its table, kept open by
    // the alias, is the main table.
    ASSERT_EQ(r->LiveAliasDefs().size(), 1u);
    ASSERT_NE(r->MainTable(), nullptr);
    EXPECT_TRUE(r->MainTable()->Active());
    ASSERT_EQ(r->Aliases()->Count(), 1);
    EXPECT_EQ(r->Aliases()->GetItem(0).GetTaula(), r->MainTable());
    auto* nom = dynamic_cast<TIdenCamp*>(r->Evaluator()->FindIdentifier("SECCIONS.NOM"));
    ASSERT_NE(nom, nullptr);
    EXPECT_EQ(nom->Camp->AsString(), "PIE");

    TPlanaDisseny* s = r->Section(0);
    s->ReloadExternal(nullptr);
    EXPECT_TRUE(s->LoadedExternal);
    EXPECT_EQ(s->AliasExterna, "SECCIONS.SECCIO");   // the report's link wins
    ASSERT_EQ(s->ControlCount(), 1);
    auto* f = dynamic_cast<TFormula*>(s->Controls(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text(), "CLIENTES.SALDO");
    EXPECT_FALSE(s->ExternalChanged());
    EXPECT_EQ(Written(s), ReadFile(DataDir() + "PIEALIAS.IFC"));

    f->SetText("CLIENTES.SALDO * 3");
    EXPECT_TRUE(s->ExternalChanged());
    s->StoreExternal();
    EXPECT_FALSE(s->ExternalChanged());
    r.reset();   // closes the alias's table
    std::string stored = StoredSection();
    EXPECT_NE(stored.find("CLIENTES.SALDO * 3"), std::string::npos);
    EXPECT_EQ(stored.substr(0, 4), "TPF0");
}

// Saving records in each alias whether its table is open; a table kept open
// by its alias is written closed and opens again after the write.
TEST_F(ExternalBlob, AliasesRecordTheirTablesWhenSaved) {
    WriteTable("PIEALIAS.IFC");
    struct Case {
        const char* name;
        bool perAlias;      // the alias keeps its table open
        bool closeFirst;    // the table is closed before the save
        bool activa;        // Activa as written
        bool storedActive;  // the table record's Active as written
        bool openAfter;
    } cases[] = {
        {"kept open by its alias", true, false, true, false, true},
        {"closed before the save", true, true, false, false, false},
        {"open on its own", false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_unique<TInforme>(nullptr);
        TStringStream in(ReadFile(DataDir() + "EXTBLOB.IFR"));
        in.SetPosition(0);
        r->LoadForRun(in);
        TAliasDef* def = r->AliasDef("SECCIONS");
        ASSERT_NE(def, nullptr);
        def->PerAlias = c.perAlias;
        TDataSet* table = def->Taula();
        ASSERT_TRUE(table->Active());
        if (c.closeFirst) table->Close();

        TStringStream out;
        r->SaveToStream(out);
        EXPECT_EQ(table->Active(), c.openAfter);
        EXPECT_EQ(def->Activa, c.activa);

        std::string bytes = out.DataString();
        ASSERT_EQ(bytes.substr(0, 4), "TPF0");
        TStringStream back(bytes);
        back.SetPosition(4);
        TReader reader(back);
        tStoredComponent root;
        ReadStoredComponent(reader, root, 0, 10);
        const tStoredComponent* aliasRecord = nullptr;
        const tStoredComponent* tableRecord = nullptr;
        for (auto& child : root.Children) {
            if (child->Name == "AliasDef1") aliasRecord = child.get();
            if (child->Name == "Taula1") tableRecord = child.get();
        }
        ASSERT_NE(aliasRecord, nullptr);
        ASSERT_NE(tableRecord, nullptr);
        ASSERT_NE(aliasRecord->Find("Activa"), nullptr);   // replaced where it stood
        EXPECT_EQ(aliasRecord->Bool("Activa", !c.activa), c.activa);
        EXPECT_EQ(tableRecord->Bool("Active", false), c.storedActive);
        EXPECT_EQ(tableRecord->Text("TableName"), "SECCIONS.DBF");
        EXPECT_EQ(aliasRecord->Text("Taula"), "Taula1");

        // Read again, the table opens as recorded.
        auto again = std::make_unique<TInforme>(nullptr);
        back.SetPosition(0);
        again->LoadForRun(back);
        ASSERT_NE(again->MainTable(), nullptr);
        EXPECT_EQ(again->MainTable()->Active(), c.activa);
    }
}

TEST_F(ExternalBlob, ThroughTheTableTripleCrosscheck) {
    WriteTable("PIETAULA.IFC");
    TPlanaDisseny s(nullptr);
    OnTheTableTriple(s);
    std::string error;
    ASSERT_TRUE(s.LoadExternal(error)) << error;
    s.LoadedExternal = true;
    EXPECT_EQ(Written(&s), ReadFile(DataDir() + "PIETAULA.IFC"));
    EXPECT_EQ(s.Taula, "SECCIONS.DBF");
    EXPECT_TRUE(s.Fitxer.empty());
    EXPECT_FALSE(s.ExternalChanged());
    auto* f = dynamic_cast<TFormula*>(s.Controls(0));
    ASSERT_NE(f, nullptr);
    f->SetText("CLIENTES.SALDO / 2");
    EXPECT_TRUE(s.ExternalChanged());
    s.StoreExternal();
    EXPECT_FALSE(s.ExternalChanged());
    EXPECT_EQ(StoredSection(), Written(&s));
}

// A field nothing was stored in yet (a fresh company's letterhead) is an
// empty section to draw on, not an error; what is stored then python reads.
TEST_F(ExternalBlob, AnEmptyFieldIsAnEmptySectionCrosscheck) {
    WriteTable("PIETAULA.IFC");
    int rc = 0;
    Python("import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
           "r=t[0]\nwith r: r.seccio=b\"\"\nt.close()\n",
           (drive / "KORVO" / "DATOS" / "SECCIONS.dbf").string(), rc);
    ASSERT_EQ(rc, 0);
    TPlanaDisseny s(nullptr);
    OnTheTableTriple(s);
    std::string error;
    ASSERT_TRUE(s.LoadExternal(error)) << error;
    EXPECT_EQ(s.ControlCount(), 0);
    s.LoadedExternal = true;
    s.StoreExternal();
    EXPECT_EQ(StoredSection().rfind("TPF0\rTPlanaDisseny", 0), 0u);
    TPlanaDisseny again(nullptr);
    OnTheTableTriple(again);
    EXPECT_TRUE(again.LoadExternal(error)) << error;
}

TEST_F(ExternalBlob, UnsuitableSourcesFailWithTheirText) {
    WriteTable("PIEALIAS.IFC");
    struct Case {
        const char* alias;   // AliasExterna, or "" for the table triple
        const char* camp;
        const char* mustName;
    } cases[] = {
        {"NOHIES.SECCIO", "", "NOHIES.SECCIO"},     // no such alias
        {"SECCIONS.NOM", "", "SECCIONS.NOM"},       // a field that is no blob
        {"", "NOM", "NOM"},                         // the triple's field is no blob
        {"", "FALTA", "FALTA"},                     // the triple's field is missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + c.camp);
        auto r = std::make_unique<TInforme>(nullptr);
        TStringStream in(ReadFile(DataDir() + "EXTBLOB.IFR"));
        in.SetPosition(0);
        r->LoadForRun(in);
        TPlanaDisseny* s = r->Section(0);
        s->AliasExterna = c.alias;
        if (!*c.alias) {
            s->BaseDades = "C:\\KORVO\\DATOS";
            s->Taula = "SECCIONS.DBF";
            s->Camp = c.camp;
        }
        std::string error;
        EXPECT_FALSE(s->LoadExternal(error));
        EXPECT_NE(error.find(c.mustName), std::string::npos) << error;
        EXPECT_THROW(s->SaveExternal(), Exception);
    }
    // A damaged blob fails the load and leaves the section empty.
    TPlanaDisseny s(nullptr);
    s.BaseDades = "C:\\KORVO\\DATOS";
    s.Taula = "SECCIONS.DBF";
    s.Camp = "SECCIO";
    int rc = 0;
    Python("import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
           "r=t[0]\nwith r: r.seccio=b\"x\\x9c damaged\"\nt.close()\n",
           (drive / "KORVO" / "DATOS" / "SECCIONS.dbf").string(), rc);
    ASSERT_EQ(rc, 0);
    std::string error;
    EXPECT_FALSE(s.LoadExternal(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(s.ControlCount(), 0);
}

}  // namespace
