// The file definitions zqwin gives the older payroll tables of a company that
// mkvldata's generator wrote; the tables' own structure is read by python3-dbf.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/zqwin/PayrollFiles.h"
#include "apps/zqwin/ZqwinStart.h"
#include "core/ZQ7VGLOB.h"
#include "maintenance/GlobalEditFields.h"
#include "platform/rtl/WinPath.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"

namespace {

// Runs each test inside a program started on company 01 of a generated data folder, and compares
// the table definitions held in ZQ7GLOB with the tables on disk. SetUp writes the company and
// starts the program, which fills those definitions; the tests look an entry up by its
// PayrollFileNumber and read it through Fitxers. FieldNames supplies the independent view of a
// table. The definitions are global, so TearDown has to undo the start before the next test makes
// its own.
class PayrollFiles : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        char tmpl[] = "/tmp/zqpayXXXXXX";
        root_ = mkdtemp(tmpl);
        TVLDataOptions o;
        o.Folder = root_ + "/C/KORVO/DATOS";
        // A complete company: the opening refuses one that lacks a table.
        o.AllTables = true;
        WriteVLDataFolder(o);
        // Drive C has to point into the temporary folder before the start below, which opens the
        // company through it.
        SetDriveFolder('C', root_ + "/C");
        InitZQ7GLOB();
        TZqwinStart start;
        start.Company = "01";
        start.CompanyGiven = true;
        start.Unit = "ZQ7MANTR";
        StartZqwinProgram(start);
    }
    void TearDown() override {
        EndZqwinProgram();
        FreeDataConnections();
        DoneZQ7GLOB();
        SetDriveFolder('C', "");
        // googletest calls TearDown even when SetUp skipped, and root_ is then still empty.
        if (!root_.empty()) (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // The field names of a table, as python3-dbf reads them.
    std::vector<std::string> FieldNames(const std::string& Table) {
        int st = -1;
        // chr(10) gives the line break without a backslash that would have to survive both the C++
        // string and the shell quotes. Python's error text comes back in the same output, so a
        // failed read shows its cause.
        const std::string out = RunCmd("/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); "
                                       "print(chr(10).join(f.upper() for f in t.field_names))\" " +
                                           root_ + "/C/KORVO/DATOS/" + Table + "01.DBF 2>&1",
                                       &st);
        EXPECT_EQ(st, 0) << out;
        std::vector<std::string> names;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) names.push_back(l);
        return names;
    }
    std::string root_;
};

TEST_F(PayrollFiles, OwnFieldsEndAtTheAnchorAndCaptionsAreTheNames) {
    struct Case {
        const char* table;
        const char* anchor;  // the last own field
    };
    for (const Case& c : {Case{"VLEMP", "E_MESACUM"}, Case{"VLINI", "I_VERDAT"}, Case{"VLTRA", nullptr}}) {
        SCOPED_TRACE(c.table);
        const int n = PayrollFileNumber(c.table);
        // A table that is not found gives -1, which the cast below would turn into a huge index,
        // so the test has to stop here.
        ASSERT_GE(n, 17);
        const ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(n)];
        EXPECT_EQ(e.Name, c.table);
        const std::vector<std::string> names = FieldNames(c.table);
        // Counts the table's own fields: the anchor's index plus one, so an anchor at index 7
        // gives 8. Without an anchor all fields are the table's own.
        size_t own = names.size();
        if (c.anchor)
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == c.anchor) own = i + 1;
        // With an anchor, own must stay below the field count. This fails both when nothing
        // follows the anchor and when the anchor is not found, since own then keeps the full
        // count. Without an anchor the limit is one higher and the check passes.
        ASSERT_LT(own, c.anchor ? names.size() : names.size() + 1) << "the table has fields after its anchor";
        ASSERT_EQ(e.BaseFieldCount, static_cast<int>(own));
        ASSERT_EQ(e.FieldDefs->Count(), static_cast<int>(names.size()));
        for (size_t i = 0; i < own; ++i) {
            const TCampoDef& d = e.FieldDefs->GetItem(static_cast<int>(i));
            EXPECT_EQ(d.Name, names[i]);
            // Kind 16, the memos, carries mark 0; the other kinds carry 2.
            EXPECT_EQ(d.Detail, d.EditType == 16 ? 0 : 2) << d.Name;
            EXPECT_EQ(FieldCaptionHook(n, static_cast<int>(i)), names[i]);
        }
    }
    EXPECT_EQ(PayrollFileNumber("VLINI"), 17);
    // Indexes start at 0, so BaseFieldCount is also the index of the first added field.
    EXPECT_EQ(ZQ7GLOB->Fitxers[17].FieldDefs->GetItem(ZQ7GLOB->Fitxers[17].BaseFieldCount).Name, "I_XNOTA");
    EXPECT_EQ(PayrollFileNumber("vlemp"), PayrollFileNumber("VLEMP"));
    EXPECT_EQ(PayrollFileNumber("VLXXX"), -1);
}

// The fields after the anchor are the added ones, rebuilt at each opening
// from the table: memos not offered, the rest editable, kinds by type.
TEST_F(PayrollFiles, AddedFieldsFollowTheBaseOnesAfterEachOpening) {
    const int n = PayrollFileNumber("VLEMP");
    ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(n)];
    struct Added {
        const char* name;
        int kind, mark, size, decimals;
    };
    const Added added[] = {{"COMENTARIO", 16, 0, 10, 0}, {"E_XCODIGO", 1, 2, 5, 0}, {"E_XFECHA", 14, 2, 8, 0}};
    // The first round checks what the start defined, the second what the refresh rebuilt. A
    // refresh that appended without dropping the earlier added fields would leave six after the
    // base ones instead of three.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(e.FieldDefs->Count(), e.BaseFieldCount + 3);
        for (int i = 0; i < 3; ++i) {
            const TCampoDef& d = e.FieldDefs->GetItem(e.BaseFieldCount + i);
            EXPECT_EQ(d.Name, added[i].name);
            EXPECT_EQ(d.EditType, added[i].kind) << d.Name;
            EXPECT_EQ(d.Detail, added[i].mark) << d.Name;
            EXPECT_EQ(d.Size, added[i].size) << d.Name;
            EXPECT_EQ(d.Decimals, added[i].decimals) << d.Name;
        }
        RefreshAddedFieldDefinitions();
    }
}

// A schema table the company does not have is defined from the schema; the
// money columns (two decimals) get the money edit kind.
TEST_F(PayrollFiles, TableMissingFromTheCompanyIsDefinedFromTheSchema) {
    for (const char* ext : {".DBF", ".CDX"}) std::remove((root_ + "/C/KORVO/DATOS/VLPEI01" + ext).c_str());
    // The start defined VLPEI while its files still existed, so the definitions are made again now
    // that they are gone.
    DefinePayrollFiles();
    const int n = PayrollFileNumber("VLPEI");
    ASSERT_GE(n, 18);
    const ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(n)];
    ASSERT_GT(e.FieldDefs->Count(), 0);
    // With no table on disk there is nothing to add, so every field counts as a base one.
    EXPECT_EQ(e.BaseFieldCount, e.FieldDefs->Count());
    // VLBAS is another table, whose files this test leaves in place; it supplies the money column.
    const TCampoDef& base = ZQ7GLOB->Fitxers[static_cast<size_t>(PayrollFileNumber("VLBAS"))].FieldDefs->FieldByName("B_MAXIMA");
    EXPECT_EQ(base.EditType, 9);
    EXPECT_EQ(base.Decimals, 2);
    EXPECT_EQ(base.Size, 11);
}

}  // namespace
