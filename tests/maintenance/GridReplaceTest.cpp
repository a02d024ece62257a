// The grid's search patterns, the date literals of its formulas and the
// replacement over a table python3-dbf wrote and reads back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "maintenance/GridReplace.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/OtherProgramLock.h"

namespace {

// Checks the grid's search and replace on two levels. The first tests run the text functions over
// tables of strings and need no data file. The rest run TGridReplace over a four-record DBF made
// afresh for each test: Prepare judges the condition and the substitution, and Run, called only
// after Prepare said Ready, writes the records and returns those it skipped. The outcome is
// compared as a separate Python process prints it, so a value held only in the table object would
// not pass.
TEST(MatchesSearchPattern, Cases) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // The texts are single-byte: \xf3 is an accented o and \xc1 an accented A, whose literal is
    // split because B, C and D would be read on as hex digits. "*pez" misses "Perez" because p, e
    // and z do not stand together in it, not because of the case.
    const Case cases[] = {
        {"*PEZ", "L\xf3pez", true},         // anywhere, accents folded
        {"*PEZ", "PEREZ LOPEZ", true},
        {"*pez", "Perez", false},
        {"L?P", "LOPEZ", true},             // one character each
        {"L?P", "LAP", true},
        {"L?P", "LOX", false},
        {"AB??", "AB", true},               // "?" beyond the end of the text
        {"_", "   ", true},                 // a blank text only
        {"_", "", true},
        {"_", "A", false},
        {"ABC ", "ABC", true},              // ends there
        {"ABC ", "ABC D", true},            // or goes on with a blank
        {"ABC ", "ABCD", false},
        {"ABC", "ABCD", true},              // a prefix
        {"abc", "\xc1" "BCD", true},        // accents and case folded
        {"ABD", "ABCD", false},
        {"*", "*estrella", true},           // "*" alone: a text beginning with "*"
        {"*", "estrella", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesSearchPattern(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(WrapDateLiterals, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The quotes stay inside the CTOD call, single or double. '99/99/2009' has the shape of a date
    // but no such day or month exists, and 'AB/CD/EF' has only the slashes, so both stay text.
    const Case cases[] = {
        {"FECHA>'01/02/2009'", "FECHA>CTOD('01/02/2009')"},
        {"FECHA>'01/02/09'", "FECHA>CTOD('01/02/09')"},
        {"F=\"01/02/2009\" AND G<'31/12/2010'", "F=CTOD(\"01/02/2009\") AND G<CTOD('31/12/2010')"},
        {"CTOD('01/02/09')", "CTOD('01/02/09')"},              // already wrapped
        {"ctod('01/02/2009')=F", "ctod('01/02/2009')=F"},
        {"F='99/99/2009'", "F='99/99/2009'"},                  // no date
        {"F='01/02/2009\"", "F='01/02/2009\""},                // quotes of two kinds
        {"NOMBRE='AB/CD/EF'", "NOMBRE='AB/CD/EF'"},
        {"", ""},
        {"1/2", "1/2"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapDateLiterals(c.in), c.out) << c.in;
}

// The percentage's formula reads the same under a decimal-comma locale.
TEST(PercentSubstitution, Cases) {
    struct Case {
        const char* percent;
        const char* formula;
    };
    // A dot groups thousands and a comma marks the decimals, so "+1.000,5%" is 1000.5, written
    // with four decimals as 1000.5000. The blanks of "- 3 %" are dropped.
    const Case cases[] = {
        {"+10%", "(PRECIO* (1+(10.0000)/100))"},
        {"-2,5%", "(PRECIO* (1+(-2.5000)/100))"},
        {"- 3 %", "(PRECIO* (1+(-3.0000)/100))"},
        {"+1.000,5%", "(PRECIO* (1+(1000.5000)/100))"},
    };
    for (const char* locale : {"C", "es_ES.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases) EXPECT_EQ(PercentSubstitution("PRECIO", c.percent), c.formula) << c.percent;
    }
    // The locale belongs to the whole process, so the environment's is set again before other
    // tests format or read numbers.
    std::setlocale(LC_ALL, "");
}

const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1], 'CODIGO C(3); NOMBRE C(20); PRECIO N(10,2); ALTA D', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "import datetime\n"
    "for r in [('101', 'Abaco', 10.00, datetime.date(2009,1,5)), ('102', 'Banco', 20.50, datetime.date(2009,3,1)),\n"
    "          ('103', 'Caja', 3.33, datetime.date(2010,6,1)), ('104', 'Dado', 99.99, datetime.date(2008,1,1))]:\n"
    "    tb.append(r)\n"
    "tb.close()\n";

const char* const kReader =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1]); tb.open()\n"
    "for r in tb: print('%s|%s|%.2f' % (r.codigo.strip(), r.nombre.strip(), r.precio))\n"
    "tb.close()\n";

class GridReplaceOverTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = articles::MissingTools(); !missing.empty()) SKIP_OR_FAIL_MISSING(missing);
        root_ = articles::MakeDrive("zqrepl");
        ASSERT_FALSE(root_.empty());
        file_ = root_ + "/D/DATOS/VLART01.DBF";
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete on disk before Python starts.
        std::ofstream(root_ + "/w.py") << kWriter;
        std::ofstream(root_ + "/r.py") << kReader;
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + file_ + " 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        articles::SetGlobals();
        OpenDataConnections();
        table_ = new TZQ7Taula(nullptr);
        table_->SetName("VLART");
        OpenTableByNumber(table_, 1);
        // Each test hands TGridReplace the definition of the field it replaces from this list, not
        // from the DBF header.
        defs_.Add("CODIGO", 3, 0, 0, 2);
        defs_.Add("NOMBRE", 20, 0, 0, 2);
        defs_.Add("PRECIO", 11, 2, 9, 2);  // money
        defs_.Add("ALTA", 8, 0, 14, 2);
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed, and table_ may still be null then.
        if (table_) table_->Close();
        delete table_;
        articles::DropDrive(root_);
    }
    // The table is still open in this process while Python reads the file, so a change has to have
    // reached the file to be seen.
    std::string Stored() {
        int st = -1;
        std::string out = RunCmd("/usr/bin/python3 " + root_ + "/r.py " + file_ + " 2>&1", &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }
    std::string root_, file_;
    TZQ7Taula* table_ = nullptr;
    TCampoDefs defs_;
};

TEST_F(GridReplaceOverTable, CrosscheckFormulaOverAConditionAndPercentOfMoney) {
    {
        TGridReplace r(*table_, "VLART", "NOMBRE", &defs_.FieldByName("NOMBRE"));
        // Read day first, the date is 1 February: 101, of 5 January, stays out, and 104 fails both
        // parts, which leaves 102 and 103.
        ASSERT_EQ(r.Prepare("ALTA>='01/02/2009' AND PRECIO<50", "TRIM(NOMBRE)+' SL'"), TReplaceCheck::Ready) << r.LastError();
        EXPECT_EQ(r.ConditionFormula(), "ALTA>=CTOD('01/02/2009') AND PRECIO<50");
        EXPECT_TRUE(r.Run().empty());
    }
    {
        TGridReplace r(*table_, "VLART", "PRECIO", &defs_.FieldByName("PRECIO"));
        ASSERT_EQ(r.Prepare("", "+10%"), TReplaceCheck::Ready);
        EXPECT_TRUE(r.Run().empty());
    }
    // The raise is rounded to the field's two decimals: 3.33 * 1.1 = 3.663 becomes 3.66 and 99.99
    // * 1.1 = 109.989 becomes 109.99.
    EXPECT_EQ(Stored(), "101|Abaco|11.00\n102|Banco SL|22.55\n103|Caja SL|3.66\n104|Dado|109.99\n");
}

TEST_F(GridReplaceOverTable, CrosscheckALockedRecordIsNamedAndLeftAsItWas) {
    OtherProgramLock held(file_, 2);
    ASSERT_TRUE(held.Held());
    TGridReplace r(*table_, "VLART", "NOMBRE", &defs_.FieldByName("NOMBRE"));
    ASSERT_EQ(r.Prepare("PRECIO>5", "NUEVO"), TReplaceCheck::Ready);  // taken as text
    // The condition takes in 101, 102 and 104, as 103 costs 3.33. Record 104 comes after the
    // locked one and is still changed, so a lock skips its own record and does not end the run.
    const std::vector<TReplaceSkip> skips = r.Run();
    ASSERT_EQ(skips.size(), 1u);
    EXPECT_EQ(skips[0].RecNo, 2);
    EXPECT_EQ(skips[0].Key, "CODIGO 102");
    const std::string message = ReplaceSkipsMessage(skips);
    EXPECT_NE(message.find("Registro 2 (CODIGO 102): bloqueado"), std::string::npos) << message;
    EXPECT_EQ(Stored(), "101|NUEVO|10.00\n102|Banco|20.50\n103|Caja|3.33\n104|NUEVO|99.99\n");
}

TEST_F(GridReplaceOverTable, FormulasThatCannotRunAreRefusedBeforeAnyRecord) {
    struct Case {
        const char* field;
        const char* condition;
        const char* substitution;
        TReplaceCheck check;
    };
    // "PRECIO + 1" can be evaluated but gives a number, so it is told apart from a condition that
    // fails outright. A date field refuses 5 and accepts a quoted date.
    const Case cases[] = {
        {"PRECIO", "PRECIO >", "1", TReplaceCheck::ConditionFails},
        {"PRECIO", "PRECIO + 1", "1", TReplaceCheck::ConditionNotBoolean},
        {"PRECIO", "", "PRECIO *", TReplaceCheck::SubstitutionFails},
        {"PRECIO", "", "'texto'", TReplaceCheck::WrongType},
        {"ALTA", "", "5", TReplaceCheck::WrongType},
        {"ALTA", "", "'01/01/2011'", TReplaceCheck::Ready},
    };
    for (const Case& c : cases) {
        TGridReplace r(*table_, "VLART", c.field, &defs_.FieldByName(c.field));
        EXPECT_EQ(r.Prepare(c.condition, c.substitution), c.check) << c.condition << " / " << c.substitution;
    }
    // Run is not called, not even for the Ready case, so this shows that Prepare itself writes
    // nothing.
    EXPECT_EQ(Stored(), "101|Abaco|10.00\n102|Banco|20.50\n103|Caja|3.33\n104|Dado|99.99\n");
}

}  // namespace
