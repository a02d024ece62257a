// The preview's record hint fields: the hint field list file (written here as
// the XML text it stands for) read back or refused, the save rule that lets
// the defaults apply again, and the rows one field of a record (a table
// written by python3-dbf) gives the hint.
#include "printing/ZQ7PRWHC.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Runs the hint field functions against real files: list files and a DBF table are created in the
// fixture's temporary folder, and the functions under test reach them by D:\DATOS names. The list
// tests go through Write or write the native path themselves, then load by the Windows name. The
// record test fills slot 30 of ZQ7GLOB->Fitxers and passes that number to AddHintField. The slot
// is global, so TearDown empties its table and definitions before the connections are freed.
class HintFields : public XbaseToolsFixture {
protected:
    // The base goes first because the other two steps build on it, and the connections open only
    // once the data drive is in use. TearDown runs the other way round.
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        UseDataDrive();
        OpenDataConnections();
    }
    void TearDown() override {
        auto& e = ZQ7GLOB->Fitxers[30];
        e.SharedTable.reset();
        e.FieldDefs.reset();
        FreeDataConnections();
        XbaseToolsFixture::TearDown();
    }
    // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of its
    // statement, so the file is complete before the returned name is opened. An earlier file of
    // the same name is replaced.
    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string native = root_ + "/D/DATOS/" + Name;
        std::ofstream(native, std::ios::binary) << Text;
        return "D:\\DATOS\\" + Name;
    }
};

TEST_F(HintFields, OnlyAValidListIsRead) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        const char* fields;
    } cases[] = {
        {"valid", head + "<HINT_A_PREVIEW><VERSION>000001</VERSION><CAMPOS>NOMBRE;NIF</CAMPOS></HINT_A_PREVIEW>", true,
         "NOMBRE;NIF"},
        {"empty list", head + "<HINT_A_PREVIEW><VERSION>000001</VERSION><CAMPOS/></HINT_A_PREVIEW>", true, ""},
        {"other version", head + "<HINT_A_PREVIEW><VERSION>000002</VERSION><CAMPOS>NOMBRE</CAMPOS></HINT_A_PREVIEW>",
         false, ""},
        {"other root", head + "<HINT><VERSION>000001</VERSION><CAMPOS>NOMBRE</CAMPOS></HINT>", false, ""},
        {"no CAMPOS", head + "<HINT_A_PREVIEW><VERSION>000001</VERSION></HINT_A_PREVIEW>", false, ""},
        {"not XML", "HINT_A_PREVIEW 000001 NOMBRE", false, ""},
    };
    for (const Case& k : cases) {
        // A starting text that no case expects: the valid empty list must really set the result to
        // "" to pass. After a refusal the variable is not checked.
        std::string fields = "untouched";
        EXPECT_EQ(LoadHintFieldList(Write("VLEMP1X.CNH", k.text), fields), k.valid) << k.name;
        if (k.valid) {
            EXPECT_EQ(fields, k.fields) << k.name;
        }
    }
    std::string fields;
    // A missing file answers false like a malformed one; it does not throw.
    EXPECT_FALSE(LoadHintFieldList("D:\\DATOS\\NOHAY.CNH", fields));
}

TEST_F(HintFields, SavingTheDefaultsOrNothingDeletesTheUsersFile) {
    const std::string file = "D:\\DATOS\\VLEMP2Q.CNH";
    const std::string native = root_ + "/D/DATOS/VLEMP2Q.CNH";
    struct Case {
        const char* list;
        bool written;
    } cases[] = {{"NIF;NOMBRE", true}, {"NOMBRE;NIF", false}, {"  ", false}, {"", false}, {"NIF", true}};
    for (const Case& k : cases) {
        // Each case starts with a file present, so a missing file afterwards was deleted by the
        // save. "old" is no valid list, so it could not pass the load below either.
        std::ofstream(native) << "old";
        // The last argument holds the defaults. NIF;NOMBRE has the same fields in another order
        // and is still written, so order counts; a list of blanks counts as no list.
        SaveHintFieldList(file, k.list, "NOMBRE;NIF");
        EXPECT_EQ(FileExists(native), k.written) << k.list;
        std::string fields;
        EXPECT_EQ(LoadHintFieldList(file, fields), k.written) << k.list;
        if (k.written) {
            EXPECT_EQ(fields, k.list);
        }
    }
}

TEST_F(HintFields, MemosComeInPiecesOfEighty) {
    struct Case {
        std::string text;
        // The last case cuts after 80 characters, 79 x and one blank, leaving " y"; both pieces
        // are then trimmed. Lines that are empty after trimming give no piece.
        std::vector<std::string> pieces;
    } cases[] = {
        {std::string(80, 'a') + std::string(80, 'b') + "cccccccccc",
         {std::string(80, 'a'), std::string(80, 'b'), "cccccccccc"}},
        {"uno\r\n\r\n  dos  \r\n", {"uno", "dos"}},
        {"", {}},
        {std::string(79, 'x') + "  y", {std::string(79, 'x'), "y"}},
    };
    for (const Case& k : cases) {
        TStringList p;
        SplitHintMemo(k.text, p);
        // Asserted, not expected, because the loop below indexes k.pieces by p.Count().
        ASSERT_EQ(p.Count(), static_cast<int>(k.pieces.size())) << k.text;
        for (int i = 0; i < p.Count(); ++i) EXPECT_EQ(p.Get(i), k.pieces[static_cast<size_t>(i)]);
    }
}

TEST_F(HintFields, AFieldOfTheCurrentRecordGivesItsRows) {
    int st = -1;
    // One record is appended, its memo 170 characters long. Standard error is joined to the output
    // so that the skip message can show Python's own words.
    const std::string out = RunCmd(
        "/usr/bin/python3 -c \"import dbf; t = dbf.Table('" + root_ +
            "/D/DATOS/VLHNT01.DBF', 'CODIGO C(6); NOMBRE C(20); U_CLAVE C(10); L_SNUM_FAC C(8); NOTAS M', "
            "dbf_type='db3'); t.open(dbf.READ_WRITE); t.append(('000001', 'ANA', 'secreto', 'L0001', 'x' * 170)); "
            "t.close()\" 2>&1",
        &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf is not installed: " + out);
    auto& e = ZQ7GLOB->Fitxers[30];
    e.Name = "VLHNT";
    e.FieldDefs = std::make_shared<TCampoDefs>();
    e.FieldDefs->Add("CODIGO", 6, 0, 0);
    e.FieldDefs->Add("NOMBRE", 20, 0, 0);
    e.FieldDefs->Add("U_CLAVE", 10, 0, 0);
    e.FieldDefs->Add("L_SNUM_FAC", 8, 0, 0);
    e.FieldDefs->Add("NOTAS", 10, 0, 16);
    e.FieldDefs->Add("NOESTA", 10, 0, 0);
    e.BaseFieldCount = 0;   // every field an added one: labelled by its name
    e.SharedTable = std::make_shared<TZQ7Taula>(nullptr);
    e.SharedTable->SetSubdir("D:\\DATOS");
    e.SharedTable->SetTableName("VLHNT01.DBF");
    e.SharedTable->OpenWithRetry();
    // AddHintField reads the current record, so the table has to stand on its single row first.
    e.SharedTable->First();
    // The label repeats the name as it was asked for, here in lower case. U_CLAVE shows dots for
    // its stored text and L_SNUM_FAC an empty value although the record holds L0001. The memo
    // gives rows of 80, 80 and 10 characters, labelled on the first row only.
    struct Case {
        const char* field;
        bool found;
        std::vector<std::string> labels, values;
    } cases[] = {
        {"nombre", true, {"nombre"}, {"ANA"}},
        {"U_CLAVE", true, {"U_CLAVE"}, {"..."}},
        {"L_SNUM_FAC", true, {"L_SNUM_FAC"}, {""}},
        {"NOTAS", true, {"NOTAS", "", ""}, {std::string(80, 'x'), std::string(80, 'x'), std::string(10, 'x')}},
        {"NOESTA", false, {}, {}},   // defined, not in the table
        {"NIF", false, {}, {}},      // not defined
    };
    for (const Case& k : cases) {
        TStringList labels, values;
        EXPECT_EQ(AddHintField(k.field, 30, labels, &values), k.found) << k.field;
        ASSERT_EQ(labels.Count(), static_cast<int>(k.labels.size())) << k.field;
        ASSERT_EQ(values.Count(), static_cast<int>(k.values.size())) << k.field;
        for (int i = 0; i < labels.Count(); ++i) {
            EXPECT_EQ(labels.Get(i), k.labels[static_cast<size_t>(i)]) << k.field;
            // Character fields are padded to their width, so ANA in a field of 20 is compared
            // without trailing blanks.
            EXPECT_EQ(TrimRight(values.Get(i)), k.values[static_cast<size_t>(i)]) << k.field;
        }
    }
    // Without values only the label.
    TStringList labels;
    // With no list for the values the memo is not cut into rows: one label instead of the three
    // above.
    EXPECT_TRUE(AddHintField("NOTAS", 30, labels, nullptr));
    EXPECT_EQ(labels.Count(), 1);
}

}  // namespace
