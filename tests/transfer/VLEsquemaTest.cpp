// The payroll company database: its definitions as the table scripts read
// them, and the scripts run on a real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "transfer/TRTRAR.h"
#include "transfer/VLEsquema.h"

namespace fs = std::filesystem;

namespace {

// Builds the payroll table definitions and tests them in stages: in memory against the expected
// rows in kTables and kColumns, as Firebird script text, and by running the scripts on a Firebird
// and a MariaDB server. The definitions are built once, on first use, and shared read-only, so a
// test that rebuilds an array uses one of its own. Each server fixture makes one company database
// for its whole suite and gathers the script errors, which SetUp checks before each test. Both
// servers then go through the same row checks.
const tZQ8DefTaules& Schema() {
    static tZQ8DefTaules t = [] {
        tZQ8DefTaules r;
        BuildPayrollTableDefinitions(r, 0);
        return r;
    }();
    return t;
}

// Names are compared exactly, case included, and the first match wins. The pointer leads into the
// array passed in, so it holds only while that array is neither rebuilt nor destroyed; an unknown
// name gives nullptr.
const tZQ8DefTaula* Find(const tZQ8DefTaules& t, const std::string& name) {
    for (const auto& d : t)
        if (d.Name == name) return &d;
    return nullptr;
}

// Key columns in column order.
std::string PrimaryKey(const tZQ8DefTaula& t) {
    std::string k;
    for (int i = 0; i < t.Fields->Count(); ++i) {
        const auto& c = t.Fields->Items(i);
        // Kinds 2 and 3 both belong to the primary key, 3 being the auto number; kind 1 is left
        // out. VLTRA's T_NUMVAR has kind 2 and joins the key, its T_NUMEMP has kind 1 and does
        // not.
        if (c.KeyKind == 2 || c.KeyKind == 3) k += (k.empty() ? "" : ",") + c.Name;
    }
    return k;
}

// Empty pieces between or after separators are kept: "A;B;" split at ';' gives "A", "B" and an
// empty string.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    // Without this return an empty text would yield one empty piece, and a table with no foreign
    // keys would enter the reference checks with a blank entry.
    if (s.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character further on, not after the match, so overlapping matches
    // count too: "AA" occurs twice in "AAA".
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// ---- tables -----------------------------------------------------------------

struct TableCase {
    // Index in the definitions array. That order is also the creation order, so moving a table can
    // put it ahead of one it refers to.
    int Pos;
    const char* Name;
    // Mark1 and Mark2 are held against the definition's Flag1 and Flag2, and Colour below against
    // its Value2.
    int Number, Second, Mark1, Mark2;
    int32_t Colour;
    // True where the definition has a DefaultsProc. The table test checks only that it is there;
    // OptionsProcedureEmptiesTheOptions runs the one of VLTRA.
    bool ClearsOptions;
    int Columns;
    // Comma-separated in column order, the form PrimaryKey returns.
    const char* Key;
    // Entries are separated by commas, the columns within an entry by semicolons:
    // "*I_NUMTRA;I_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR)" is one two-column reference. A leading star
    // makes the script delete the rows along with the referenced one; without it the deletion is
    // refused.
    const char* ForeignKeys;
};

// The totals checked further down follow from these rows: the column counts add up to 940 and the
// foreign key entries to 19. A change to a table has to be carried into those tests as well.
const TableCase kTables[] = {
    {0, "VLINI", 10000, 0, 0, 0, 0, false, 47, "I_ID", ""},
    {1, "VLACU", 10060, 0, 0, 1, 0, false, 3, "A_CODIGO", ""},
    {2, "VLCNF", 10080, 0, 0, 1, 0, false, 3, "C_IDENT,C_USUARIO", ""},
    {3, "VLBAS", 10150, 0, 0, 0, 0, false, 7, "B_GRUPCOT", ""},
    {4, "VLCOT", 10100, 0, 0, 0, 0, false, 47, "C_ID", ""},
    {5, "VLCTR", 10250, 0, 1, 1, 0x0000EA, false, 9, "C_LINEA", ""},
    {6, "VLOCU", 10200, 0, 0, 1, 0, false, 3, "E_CODIGO", ""},
    {7, "VLTCO", 12400, 0, 0, 1, 0, false, 4, "T_CL_CNAE", ""},
    {8, "VLIRP", 11950, 0, 0, 1, 0, false, 57, "R_ID", ""},
    {9, "VLCON", 10300, 15003, 0, 0, 0x004080, true, 151, "C_NUMERO", ""},
    {10, "VLNIV", 10700, 0, 1, 0, 0x004080, false, 28, "N_NUMCON,N_NIVCAT", "*N_NUMCON|VLCON(C_NUMERO)"},
    {11, "VLEMP", 10800, 15004, 0, 0, 0x057A05, true, 49, "E_NUMERO", "*E_NUMCON|VLCON(C_NUMERO)"},
    {12, "VLPEI", 10500, 15003, 0, 0, 0x004080, true, 105, "C_ID",
     "*C_NUMEMP|VLEMP(E_NUMERO),*C_NUMCON|VLCON(C_NUMERO)"},
    {13, "VLTRA", 10900, 15005, 0, 0, 0x0000EA, true, 170, "T_NUMERO,T_NUMVAR",
     "*T_NUMEMP|VLEMP(E_NUMERO),*T_NUMCON|VLCON(C_NUMERO)"},
    {14, "VLVSL", 11900, 15010, 0, 0, 0x800080, false, 12, "V_ID", "*V_NUMEMP|VLEMP(E_NUMERO)"},
    {15, "VLAFI", 11850, 15009, 0, 0, 0x800080, false, 8, "F_LINEA",
     "*F_NUMTRA;F_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR),*F_NUMEMP|VLEMP(E_NUMERO)"},
    {16, "VLABV", 11800, 15012, 0, 0, 0x800080, false, 11, "A_LINEA",
     "*A_NUMTRA;A_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR),*A_NUMEMP|VLEMP(E_NUMERO)"},
    {17, "VLPER", 11550, 15015, 0, 0, 0x800080, true, 65, "P_NUMERO", "*P_NUMEMP|VLEMP(E_NUMERO)"},
    {18, "VLINT", 11500, 0, 0, 0, 0, false, 3, "I_NUMTRA,I_NUMVAR", "*I_NUMTRA;I_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR)"},
    {19, "VLSAL", 11200, 15011, 0, 0, 0x800080, false, 110, "S_NUMTRA,S_NUMVAR,S_PERIODO",
     "S_NUMEMP|VLEMP(E_NUMERO),*S_NUMTRA;S_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR)"},
    {20, "VLLBC", 11700, 0, 0, 0, 0, false, 20, "C_PERIODO,C_NUMEMP,C_CCC_SS,C_TIP_LIQ,C_ANO_COT,C_MES_COT,C_LINEA",
     "*C_NUMTRA;C_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR),*C_NUMEMP|VLEMP(E_NUMERO)"},
    {21, "VLLCS", 11750, 0, 0, 0, 0, false, 21, "L_ID",
     "*L_NUMTRA;L_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR),*L_NUMEMP|VLEMP(E_NUMERO)"},
    {22, "VLANX", 12450, 0, 0, 1, 0, false, 7, "X_TABLA,X_CODIGO,X_NOMBRE", ""},
};

// Each test of this suite runs once per row of kTables, so a failure names the table it concerns.
class PayrollTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(PayrollTable, StandsInItsPlaceWithItsAttributesKeyAndForeignKeys) {
    const TableCase& c = GetParam();
    // Asserted before the array is indexed, so that a shorter array ends the test here and Pos
    // never reaches past its end.
    ASSERT_EQ(Schema().size(), 23u);
    const tZQ8DefTaula& t = Schema()[c.Pos];
    EXPECT_EQ(t.Name, c.Name);
    EXPECT_FALSE(t.Skip);
    EXPECT_EQ(t.TableNumber, c.Number);
    EXPECT_EQ(t.SecondNumber, c.Second);
    EXPECT_EQ(t.Flag1, c.Mark1);
    EXPECT_EQ(t.Flag2, c.Mark2);
    EXPECT_EQ(t.Value2, c.Colour);
    EXPECT_EQ(bool(t.DefaultsProc), c.ClearsOptions);
    // The lines below dereference the column list, so a missing one must stop the test.
    ASSERT_TRUE(t.Fields);
    EXPECT_EQ(t.Fields->Count(), c.Columns);
    EXPECT_EQ(PrimaryKey(t), c.Key);
    EXPECT_EQ(t.ForeignKeys, c.ForeignKeys);
}

TEST_P(PayrollTable, ColumnNamesAreUniqueAndTheAutoNumberComesFirst) {
    const tZQ8DefTaula& t = Schema()[GetParam().Pos];
    std::set<std::string> seen;
    int autos = 0;
    for (int i = 0; i < t.Fields->Count(); ++i) {
        const auto& col = t.Fields->Items(i);
        // insert reports false in second when the name is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(seen.insert(col.Name).second) << col.Name;
        // Looking a column up by name must lead back to its own position; with a duplicate name
        // one of the two lookups would miss.
        EXPECT_EQ(t.Fields->IndexOf(col.Name), i) << col.Name;
        EXPECT_EQ(col.Int1, 0);
        EXPECT_EQ(col.Int2, 0);
        EXPECT_TRUE(col.TypeCode == 0 || col.TypeCode == 1 || col.TypeCode == 5 || col.TypeCode == 6 ||
                    col.TypeCode == 8)
            << col.Name;
        if (col.KeyKind == 3) {
            ++autos;
            // The generator test takes the auto-numbered column from Items(0), so it relies on
            // this position.
            EXPECT_EQ(i, 0) << col.Name;
        }
    }
    // an auto-numbered table has exactly its one key column
    if (autos) {
        EXPECT_EQ(autos, 1);
    }
}

TEST_P(PayrollTable, ForeignKeysReferToEarlierTablesAndExistingColumns) {
    const tZQ8DefTaula& t = Schema()[GetParam().Pos];
    // Taken by value because the star is cut off below. In "*E_NUMCON|VLCON(C_NUMERO)" the local
    // column is then what stands before the bar, the table what stands between bar and bracket,
    // and the referenced column what the brackets enclose.
    for (std::string entry : Split(t.ForeignKeys, ',')) {
        if (!entry.empty() && entry[0] == '*') entry.erase(0, 1);
        size_t bar = entry.find('|'), open = entry.find('('), close = entry.find(')');
        ASSERT_NE(bar, std::string::npos) << entry;
        ASSERT_NE(open, std::string::npos) << entry;
        // The closing bracket must be the last character; text after it, or a missing bracket,
        // fails here before the pieces are cut out.
        ASSERT_EQ(close, entry.size() - 1) << entry;
        std::vector<std::string> local = Split(entry.substr(0, bar), ';');
        std::string refName = entry.substr(bar + 1, open - bar - 1);
        std::vector<std::string> refCols = Split(entry.substr(open + 1, close - open - 1), ';');
        // The columns are paired by position below, so both lists need the same length.
        ASSERT_EQ(local.size(), refCols.size()) << entry;
        int refPos = -1;
        for (size_t i = 0; i < Schema().size(); ++i)
            if (Schema()[i].Name == refName) refPos = int(i);
        ASSERT_GE(refPos, 0) << refName;
        // Strictly smaller, so a table referring to itself would fail too. VLSAL at position 19
        // refers to VLEMP at 11 and VLTRA at 13.
        EXPECT_LT(refPos, GetParam().Pos) << "a referenced table is created first: " << refName;
        const tZQ8DefTaula& ref = Schema()[refPos];
        for (size_t i = 0; i < local.size(); ++i) {
            int li = t.Fields->IndexOf(local[i]);
            int ri = ref.Fields->IndexOf(refCols[i]);
            ASSERT_GE(li, 0) << local[i];
            ASSERT_GE(ri, 0) << refCols[i];
            // a reference must match the referenced key column's type
            EXPECT_EQ(t.Fields->Items(li).TypeCode, ref.Fields->Items(ri).TypeCode) << local[i];
            // Decimals must agree along with the type; a difference in Length is not looked at.
            EXPECT_EQ(t.Fields->Items(li).Decimals, ref.Fields->Items(ri).Decimals) << local[i];
        }
        // The reference must name the whole primary key in key order, not just some of its
        // columns. "T_NUMERO;T_NUMVAR" becomes "T_NUMERO,T_NUMVAR" here and can then be compared
        // with PrimaryKey's result.
        EXPECT_EQ(PrimaryKey(ref), StringReplace(entry.substr(open + 1, close - open - 1), ";", ",",
                                                 TReplaceFlags{rfReplaceAll}));
    }
}

// The table name becomes the suffix of the test name. GoogleTest wants these suffixes unique, so a
// table can stand in kTables only once.
INSTANTIATE_TEST_SUITE_P(All, PayrollTable, ::testing::ValuesIn(kTables),
                         [](const ::testing::TestParamInfo<TableCase>& i) { return std::string(i.param.Name); });

// ---- columns ----------------------------------------------------------------

enum DefaultKind { kNull, kZero, kOne };

struct ColumnCase {
    const char* Table;
    const char* Column;
    // Zero-based position in the table's column list.
    int Index;
    // Type is held against TypeCode, Key against KeyKind and View against Mark.
    int Type, Length, Decimals, Key, View;
    // kNull means the definition holds no default at all, which is not the same as a default of
    // zero.
    DefaultKind Default;
};

// Samples, not the full list. Since each index must match exactly, a late column also guards those
// before it: COMENTARIO at 169 is the last of VLTRA's 170, so a column added or dropped anywhere
// ahead of it shows up.
const ColumnCase kColumns[] = {
    {"VLINI", "I_ID", 0, 1, 16, 0, 3, 0, kZero},
    {"VLINI", "I_F_AUT", 12, 6, 8, 0, 1, 2, kNull},
    {"VLINI", "I_AGENDA", 14, 5, 10, 0, 0, 2, kOne},
    {"VLINI", "I_BLOQ_0", 18, 0, 1, 0, 0, 2, kNull},
    {"VLINI", "I_BLOQ_AA", 38, 0, 1, 0, 0, 2, kNull},
    {"VLINI", "I_FIESTAS", 39, 0, 372, 0, 0, 0, kNull},
    {"VLINI", "I_VERDAT", 40, 0, 7, 0, 0, 0, kNull},
    {"VLINI", "I_PIEEMAIL", 46, 5, 10, 0, 0, 0, kOne},
    {"VLACU", "A_CODIGO", 0, 0, 1, 0, 2, 2, kNull},
    {"VLCNF", "C_USUARIO", 1, 0, 10, 0, 2, 1, kNull},
    {"VLBAS", "B_ARTDIA", 6, 1, 10, 2, 0, 2, kZero},
    {"VLCOT", "C_E_COT_CC", 1, 1, 9, 4, 0, 2, kZero},
    {"VLCOT", "C_T_AGR_RAE", 46, 1, 9, 4, 0, 2, kZero},
    {"VLCTR", "C_LINEA", 0, 1, 5, 0, 2, 2, kZero},
    {"VLCTR", "C_BRD_COLE", 8, 1, 4, 0, 0, 2, kZero},
    {"VLOCU", "E_IMS", 2, 1, 5, 2, 0, 2, kZero},
    {"VLTCO", "T_DES_CNAE", 1, 0, 100, 0, 0, 2, kNull},
    {"VLIRP", "R_ER_2H3", 36, 1, 11, 2, 0, 2, kZero},
    {"VLIRP", "R_CR_TPC1", 40, 1, 5, 2, 0, 2, kZero},
    {"VLIRP", "R_CR_TPC5", 56, 1, 5, 2, 0, 2, kZero},
    {"VLCON", "C_ULT_ACT", 3, 6, 8, 0, 0, 2, kNull},
    {"VLCON", "C_UBICR1", 24, 1, 2, 0, 0, 2, kZero},
    {"VLCON", "C_STAATR18", 95, 0, 1, 0, 0, 2, kNull},
    {"VLCON", "C_CLARE18", 131, 0, 5, 0, 0, 2, kNull},
    {"VLCON", "C_CRA_18", 149, 1, 4, 0, 0, 2, kZero},
    {"VLCON", "COMENTARIO", 150, 5, 10, 0, 0, 0, kOne},
    {"VLNIV", "N_NIVCAT", 1, 0, 3, 0, 2, 2, kNull},
    {"VLNIV", "N_LINEA", 2, 1, 5, 0, 0, 0, kZero},
    {"VLNIV", "N_IMPPAG6", 27, 1, 12, 4, 0, 2, kZero},
    {"VLEMP", "E_NUMERO", 0, 1, 3, 0, 2, 1, kZero},
    {"VLEMP", "E_NISS4", 34, 0, 11, 0, 0, 1, kNull},
    {"VLEMP", "E_NUMCON", 35, 1, 3, 0, 1, 1, kNull},
    {"VLEMP", "E_FAUT_RED", 39, 6, 8, 0, 1, 2, kNull},
    {"VLEMP", "E_MESACUM", 47, 0, 21, 0, 0, 0, kNull},
    {"VLPEI", "C_ID", 0, 1, 10, 0, 3, 0, kZero},
    {"VLPEI", "C_NUMEMP", 3, 1, 3, 0, 1, 2, kZero},
    {"VLPEI", "C_PEFPA6", 21, 6, 8, 0, 1, 2, kNull},
    {"VLPEI", "C_VACG8CO", 56, 0, 9, 0, 0, 2, kNull},
    {"VLPEI", "C_PENHG8_6", 92, 1, 3, 0, 0, 2, kZero},
    {"VLPEI", "C_PACHG8_2", 104, 1, 3, 0, 0, 2, kZero},
    {"VLTRA", "T_NUMVAR", 2, 1, 3, 0, 2, 0, kZero},
    {"VLTRA", "T_NUMEMP", 20, 1, 3, 0, 1, 2, kNull},
    {"VLTRA", "T_NUMCON", 21, 1, 3, 0, 1, 2, kNull},
    {"VLTRA", "T_HOR_CONT", 28, 1, 6, 2, 0, 1, kZero},
    {"VLTRA", "T_NTRA_SUB", 61, 1, 5, 0, 1, 0, kNull},
    {"VLTRA", "T_CD_5_V", 99, 0, 9, 0, 0, 0, kNull},
    {"VLTRA", "T_ANYHIJ01", 106, 0, 4, 0, 0, 0, kNull},
    {"VLTRA", "T_MINHIJ15", 150, 1, 1, 0, 0, 0, kZero},
    {"VLTRA", "T_POR_REFI", 156, 1, 5, 2, 1, 0, kNull},
    {"VLTRA", "COMENTARIO", 169, 5, 10, 0, 0, 0, kOne},
    {"VLVSL", "V_VUNIT", 4, 1, 12, 4, 1, 2, kZero},
    {"VLVSL", "V_USUARIO", 11, 0, 10, 0, 0, 0, kNull},
    {"VLAFI", "F_LINEA", 0, 1, 5, 0, 2, 0, kZero},
    {"VLABV", "A_FECHA_B", 5, 6, 8, 0, 1, 2, kNull},
    {"VLABV", "A_CIAS", 10, 0, 11, 0, 0, 2, kNull},
    {"VLPER", "P_NUMEMP", 9, 1, 3, 0, 1, 2, kNull},
    {"VLPER", "P_BR_PDI1", 17, 1, 11, 2, 0, 2, kZero},
    {"VLPER", "P_RR_PES12", 64, 1, 10, 2, 0, 2, kZero},
    {"VLINT", "I_DIAS", 2, 0, 367, 0, 0, 0, kNull},
    {"VLSAL", "S_PERIODO", 2, 0, 2, 0, 2, 2, kNull},
    {"VLSAL", "S_VUNIT2", 5, 1, 12, 4, 0, 2, kZero},
    {"VLSAL", "S_CANT18", 39, 1, 7, 2, 0, 2, kZero},
    {"VLSAL", "S_FINVACFI", 41, 1, 11, 2, 1, 2, kZero},
    {"VLSAL", "S_DIASVAFI", 86, 1, 6, 2, 1, 2, kZero},
    {"VLSAL", "S_USUARIO", 109, 0, 10, 0, 0, 2, kNull},
    {"VLLBC", "C_FEC_CTL", 7, 6, 8, 0, 1, 2, kNull},
    {"VLLBC", "C_LINEA", 8, 1, 5, 0, 2, 2, kZero},
    {"VLLBC", "C_MARCA", 19, 0, 1, 0, 0, 1, kNull},
    {"VLLCS", "L_ID", 0, 1, 16, 0, 3, 0, kZero},
    {"VLLCS", "L_ESTADO", 20, 0, 1, 0, 0, 2, kNull},
    {"VLANX", "X_NOMBRE", 2, 0, 70, 0, 2, 2, kNull},
    {"VLANX", "X_FECHA", 5, 8, 8, 0, 0, 2, kNull},
    {"VLANX", "X_ANEXO", 6, 5, 10, 0, 0, 2, kOne},
};

class PayrollColumn : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(PayrollColumn, HasItsPlaceTypeSizeKeyViewAndDefault) {
    const ColumnCase& c = GetParam();
    const tZQ8DefTaula* t = Find(Schema(), c.Table);
    ASSERT_NE(t, nullptr);
    // Must hold before Items is called with the index; a column that is missing or has moved ends
    // the test here.
    ASSERT_EQ(t->Fields->IndexOf(c.Column), c.Index);
    const tZQ8DefinicioCamp& f = t->Fields->Items(c.Index);
    EXPECT_EQ(f.Name, c.Column);
    EXPECT_EQ(f.TypeCode, c.Type);
    EXPECT_EQ(f.Length, c.Length);
    EXPECT_EQ(f.Decimals, c.Decimals);
    EXPECT_EQ(f.KeyKind, c.Key);
    EXPECT_EQ(f.Mark, c.View);
    switch (c.Default) {
    case kNull: EXPECT_TRUE(f.Default.IsNull()); break;
    // The null check comes first so that a missing default cannot pass for a zero.
    case kZero: ASSERT_FALSE(f.Default.IsNull()); EXPECT_EQ(f.Default.AsInteger(), 0); break;
    case kOne: ASSERT_FALSE(f.Default.IsNull()); EXPECT_EQ(f.Default.AsInteger(), 1); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Spots, PayrollColumn, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ColumnCase>& i) {
                             // The column name alone would not be unique: COMENTARIO stands in
                             // both VLCON and VLTRA, C_LINEA in both VLCTR and VLLBC.
                             return std::string(i.param.Table) + "_" + i.param.Column;
                         });

// ---- the array as a whole ----------------------------------------------------

int ColumnsOf(const tZQ8DefTaules& t, std::initializer_list<const char*> names) {
    int n = 0;
    // Find's result is used unchecked, so each name given must exist in the array.
    for (const char* name : names) n += Find(t, name)->Fields->Count();
    return n;
}

TEST(PayrollSchema, ColumnCountsByGroupAndInAll) {
    const auto& t = Schema();
    EXPECT_EQ(ColumnsOf(t, {"VLINI", "VLACU", "VLCNF", "VLBAS", "VLCOT", "VLCTR", "VLOCU", "VLTCO", "VLIRP", "VLANX"}),
              187);
    EXPECT_EQ(ColumnsOf(t, {"VLCON", "VLNIV"}), 179);
    EXPECT_EQ(ColumnsOf(t, {"VLEMP", "VLPEI", "VLTRA"}), 324);
    EXPECT_EQ(ColumnsOf(t, {"VLVSL", "VLAFI", "VLABV", "VLPER", "VLINT", "VLSAL", "VLLBC", "VLLCS"}), 250);
    int all = 0;
    for (const auto& d : t) all += d.Fields->Count();
    // 187 + 179 + 324 + 250 = 940, so the four groups above together cover the 23 tables, each one
    // once.
    EXPECT_EQ(all, 940);
}

TEST(PayrollSchema, ListMarksAndPositions) {
    const auto& t = Schema();
    // Mark and position are independent: VLTRA has a position without the mark. For VLINI and
    // VLTRA the position equals the column count, 47 and 170, while VLEMP's 48 is one less than
    // its 49 columns.
    struct { const char* Name; bool Mark; int Position; } cases[] = {
        {"VLINI", true, 47}, {"VLCON", false, 0}, {"VLNIV", false, 0},
        {"VLEMP", true, 48}, {"VLPEI", false, 0}, {"VLTRA", false, 170},
        {"VLACU", false, 0}, {"VLSAL", false, 0},
    };
    for (const auto& c : cases) {
        const tZQ8DefTaula* d = Find(t, c.Name);
        EXPECT_EQ(d->Fields->Flag, c.Mark) << c.Name;
        EXPECT_EQ(d->Fields->ExtraFieldsStart, c.Position) << c.Name;
    }
}

TEST(PayrollSchema, RebuildingReplacesWhateverTheArrayHeld) {
    // Starts with three entries, one of them named, and is then built twice. A builder that
    // appended would end with 3 + 23 + 23 = 49 entries instead of 23. The second call passes 7 and
    // must still give the same names and column counts as 0.
    tZQ8DefTaules t(3);
    t[0].Name = "OLD";
    BuildPayrollTableDefinitions(t, 0);
    BuildPayrollTableDefinitions(t, 7);
    ASSERT_EQ(t.size(), 23u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].Name, Schema()[i].Name);
        EXPECT_EQ(t[i].Fields->Count(), Schema()[i].Fields->Count());
        // each definition owns a column list of its own
        EXPECT_NE(t[i].Fields.get(), Schema()[i].Fields.get());
    }
}

TEST(PayrollSchema, OptionsProcedureEmptiesTheOptions) {
    tZQ8Opcions o;
    o.Items.push_back({"EMPRESA", 0, Variant(1)});
    o.Items.push_back({"EJERCICIO", 0, Variant(2026)});
    // Called with two entries present, so that emptying the list can be told from leaving it
    // alone.
    Find(Schema(), "VLTRA")->DefaultsProc(o);
    EXPECT_TRUE(o.Items.empty());
    EXPECT_FALSE(Exists(o, "EMPRESA"));
}

TEST(PayrollSchema, FitsTheTableDefinitionsHook) {
    TTableDefinitionsProc saved = ProcedureTableDefinitionsCallback;
    // The assignment itself is part of the test: it compiles only while the builder's signature
    // fits the hook's type.
    ProcedureTableDefinitionsCallback = BuildPayrollTableDefinitions;
    tZQ8DefTaules t;
    ProcedureTableDefinitionsCallback(t, 0);
    // The hook is global to the process, so the earlier value is put back for whatever runs next.
    ProcedureTableDefinitionsCallback = saved;
    EXPECT_EQ(t.size(), 23u);
}

// ---- what the Firebird table scripts make of it -------------------------------

std::string ScriptOf(const char* table, int phases) {
    // Phase 1 gives the column declarations with generator and trigger, phase 2 the foreign keys,
    // and 3 asks for both. The driver needs no connection for this, so the script tests run
    // without a server.
    tZQ8BD_DriverFireBird d;
    std::string s;
    d.BuildTableScript(*Find(Schema(), table), phases, s);
    return s;
}

TEST(PayrollSchemaScript, SalariesRefuseDeletingTheirEmployerButFollowTheirWorker) {
    std::string s = ScriptOf("VLSAL", 2);
    // VLSAL's entry for S_NUMEMP is the only one in kTables without a star, hence one refusal and
    // one cascade in its script.
    EXPECT_EQ(Occurrences(s, "ON DELETE NO ACTION"), 1);
    EXPECT_EQ(Occurrences(s, "ON DELETE CASCADE"), 1);
    EXPECT_LT(s.find("FOREIGN KEY (S_NUMEMP)"), s.find("ON DELETE NO ACTION"));
    EXPECT_EQ(Occurrences(ScriptOf("VLCON", 3), "FOREIGN KEY"), 0);
    // Both VLLBC entries carry the star, so both references cascade.
    EXPECT_EQ(Occurrences(ScriptOf("VLLBC", 2), "ON DELETE CASCADE"), 2);
}

TEST(PayrollSchemaScript, BlobsNeverGetADefault) {
    for (const char* table : {"VLINI", "VLCNF", "VLCON", "VLEMP", "VLTRA", "VLANX"}) {
        std::string s = ScriptOf(table, 1);
        const auto& f = *Find(Schema(), table)->Fields;
        for (int i = 0; i < f.Count(); ++i) {
            // The sampled type 5 columns, such as VLINI's I_AGENDA, hold a default of 1 in the
            // definitions; it must not reach the declaration.
            if (f.Items(i).TypeCode != 5) continue;
            // The quotes and the blank after them keep a name from matching inside a longer one or
            // in a plain mention elsewhere in the script.
            size_t at = s.find("\"" + f.Items(i).Name + "\" ");
            ASSERT_NE(at, std::string::npos) << f.Items(i).Name;
            // A declaration runs to the next comma. If none follows, the rest of the script is
            // taken.
            size_t end = s.find(',', at);
            std::string decl = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
            EXPECT_EQ(decl.find("DEFAULT"), std::string::npos) << decl;
        }
    }
}

TEST(PayrollSchemaScript, ConstraintNamesFitTheServersLimit) {
    for (const auto& t : Schema()) {
        std::string s;
        tZQ8BD_DriverFireBird d;
        d.BuildTableScript(t, 2, s);
        for (size_t p = s.find("ADD CONSTRAINT "); p != std::string::npos; p = s.find("ADD CONSTRAINT ", p + 1)) {
            // 15 is the length of "ADD CONSTRAINT " with its trailing blank, so start is the first
            // character of the name.
            size_t start = p + 15;
            size_t end = s.find_first_of("\r\n ", start);
            std::string name = s.substr(start, end - start);
            EXPECT_LE(name.size(), 31u) << name;
            // rfind from position 0 can match only at the very beginning, which makes this a test
            // for the prefix.
            EXPECT_EQ(name.rfind("FOREIGN_KEY_" + t.Name, 0), 0u) << name;
        }
    }
    std::string lbc = ScriptOf("VLLBC", 2);
    size_t p = lbc.find("ADD CONSTRAINT ") + 15;
    // The first VLLBC name is exactly 31 long, so the limit is really reached. "FOREIGN_KEY_VLLBC"
    // takes 17 of these characters and leaves 14 for the rest.
    EXPECT_EQ(lbc.find_first_of("\r\n ", p) - p, 31u);
}

TEST(PayrollSchemaScript, AutoNumberedTablesGetGeneratorAndTrigger) {
    for (const char* table : {"VLINI", "VLCOT", "VLIRP", "VLPEI", "VLVSL", "VLLCS"}) {
        std::string s = ScriptOf(table, 1);
        // The auto number is the first column. For VLINI the names looked for are VLINI_I_ID_GEN
        // and BI_VLINI_I_ID.
        const std::string col = Find(Schema(), table)->Fields->Items(0).Name;
        EXPECT_NE(s.find("CREATE GENERATOR " + std::string(table) + "_" + col + "_GEN"), std::string::npos) << table;
        EXPECT_NE(s.find("CREATE TRIGGER BI_" + std::string(table) + "_" + col), std::string::npos) << table;
    }
    // VLTRA's key consists of two kind 2 columns whose values come with the insert, so there is
    // nothing to generate.
    EXPECT_EQ(ScriptOf("VLTRA", 1).find("GENERATOR"), std::string::npos);
}

// ---- a company database on the test server ------------------------------------

std::string ConnectionText() {
    return FbDriverConnectionText();
}

// Drive of these tests' own databases, apart from the other suites'.
const char* const kDrive = "P";
const char* const kExercise = "2026";
// ctest runs each test in a process of its own, side by side: every process
// makes and drops its own company database.
const std::string kCompany = std::to_string(1000 + getpid() % 9000);

// Turns a Windows path into the place where the test server keeps the file: the drive letter
// becomes a folder under ZQ_FB_DIR. "P:\A\B" ends in "/P/A/B".
std::string ServerFile(const std::string& winPath) {
    std::string s = FbEnv("ZQ_FB_DIR") + "/" + winPath.substr(0, 1);
    // Starts at 2 to leave out the letter and the colon; the backslash after them supplies the
    // slash behind the drive folder.
    for (size_t i = 2; i < winPath.size(); ++i) s += winPath[i] == '\\' ? '/' : winPath[i];
    return s;
}

int64_t Scalar(TSqlConnection& c, const std::string& sql) {
    TSqlQuery q(c);
    q.SQL = sql;
    q.Open();
    // Only the first field of the first row counts. A query without rows gives -1, which no count
    // can return, so a missing row fails the comparisons below.
    return q.Eof() ? -1 : q.Field(0).AsInt64();
}

// Same rows on either server: the defaults, the auto number and the delete
// rules the definitions ask for.
void CheckDefaultsAndDeleteRules(TSqlConnection& c) {
    // key-kind-0 texts and numbers are filled in; the auto number comes from the generator
    c.ExecSQL("INSERT INTO VLINI (I_EMPRESA) VALUES ('ACME')");
    // The insert gave no I_ID, so a value of 1 or more must have come from the server's numbering.
    EXPECT_GE(Scalar(c, "SELECT I_ID FROM VLINI WHERE I_EMPRESA = 'ACME'"), 1);
    EXPECT_EQ(Scalar(c, "SELECT I_EJERCIC FROM VLINI WHERE I_EMPRESA = 'ACME'"), 0);
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLINI WHERE I_NOM_PRES = '' AND I_F_AUT IS NULL"), 1);

    // Parents go in first: the agreement, then its employer, then the worker, then the worker's
    // rows. Any other order would break a foreign key.
    c.ExecSQL("INSERT INTO VLCON (C_NUMERO) VALUES (5)");
    c.ExecSQL("INSERT INTO VLEMP (E_NUMERO, E_NUMCON) VALUES (1, 5)");
    c.ExecSQL("INSERT INTO VLEMP (E_NUMERO) VALUES (2)");   // no agreement: may stay empty
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLEMP WHERE E_NUMERO = 2 AND E_NUMCON IS NULL"), 1);
    // the worker belongs to employer 2, the salary row was paid by employer 1
    c.ExecSQL("INSERT INTO VLTRA (T_NUMERO, T_NUMVAR, T_NUMEMP) VALUES (10, 0, 2)");
    // Refers to the worker by number and variant together, the two columns of VLTRA's key.
    c.ExecSQL("INSERT INTO VLINT (I_NUMTRA, I_NUMVAR) VALUES (10, 0)");
    c.ExecSQL("INSERT INTO VLSAL (S_NUMTRA, S_NUMVAR, S_PERIODO, S_NUMEMP) VALUES (10, 0, '01', 1)");
    // There is no worker 99. Without this check a server that ignored the foreign keys would be
    // noticed only through the deletions.
    EXPECT_THROW(c.ExecSQL("INSERT INTO VLINT (I_NUMTRA, I_NUMVAR) VALUES (99, 0)"), ESqlError);

    // salary rows keep their employer...
    EXPECT_THROW(c.ExecSQL("DELETE FROM VLEMP WHERE E_NUMERO = 1"), ESqlError);
    // ...but go with their worker, as the worker's other rows do
    c.ExecSQL("DELETE FROM VLTRA WHERE T_NUMERO = 10");
    // Both counts must drop to zero. Employer 1 is still there at this point, so the salary row
    // can only have gone with its worker.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLSAL"), 0);
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLINT"), 0);
    // an agreement's deletion takes its employers along
    c.ExecSQL("DELETE FROM VLCON WHERE C_NUMERO = 5");
    // Employer 1 goes with agreement 5; employer 2, which has none, is the one left. This works
    // only after the worker's deletion, since a remaining salary row would hold employer 1 back.
    // Employer 2 and the VLINI row stay behind, so these checks need a fresh database each time.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM VLEMP"), 1);
}

// The database is costly to make, so the tests of the suite share one. Setting up and removing it
// happen in the static suite functions, which is why the state below is static too.
class PayrollDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaves conn_ null; SetUp then deals with the absent server before each test.
        if (!FbTestServerReady()) return;
        // The folders have to exist before the server is asked to create the database file in
        // them.
        fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kDrive + "/ZQROW/DATOS/DUP");
        tZQ8BD_DriverFireBird d;
        auto* c = new TSqlConnection;
        if (!d.CreateCompanyDatabase(ConnectionText(), "VL", kExercise, kCompany, kDrive, *c)) {
            delete c;
            return;
        }
        // the table scripts in creation order, as a company's run gives them
        tZQ8DefTaules t;
        BuildPayrollTableDefinitions(t, 0);
        // The scripts of the 23 tables run between this call and the Commit after the loop.
        c->StartTransaction();
        for (const auto& def : t) {
            std::string s;
            // Columns and foreign keys are asked for in one go. That works because a referenced
            // table stands earlier in the array and already exists.
            d.BuildTableScript(def, 3, s);
            TSqlScript script(*c);
            script.SetRoot(s);
            // A failed statement does not stop the run, so one pass collects the errors of all
            // tables, each message headed by its table's name.
            script.ContinueOnError = true;
            script.ExecuteAll();
            errors_ += script.TotalErrors;
            for (const auto& e : script.Errors) messages_ += def.Name + ": " + e + "\n";
        }
        c->Commit();
        // Set last: a conn_ that is not null means that the scripts have run, while errors_ tells
        // whether they succeeded. From here on TearDownTestSuite owns the connection.
        conn_ = c;
    }
    static void TearDownTestSuite() {
        if (!conn_) return;
        // The connection is closed before the drop, because Firebird does not drop a database that
        // others are still attached to.
        conn_->Close();
        delete conn_;
        conn_ = nullptr;
        tZQ8BD_DriverFireBird d;
        d.DropCompanyDatabase(ConnectionText(), "VL", kExercise, kCompany, kDrive);
    }
    void SetUp() override {
        // Comes first because conn_ is null without a server as well; the next line would then
        // report a failed creation.
        REQUIRE_FB_SERVER();
        ASSERT_NE(conn_, nullptr) << "company database not created";
        ASSERT_EQ(errors_, 0) << messages_;
    }
    static std::string File() {
        return ServerFile(tZQ8BD_DriverFireBird::CompanyDatabaseFile("VL", kExercise, kCompany, kDrive));
    }
    static TSqlConnection* conn_;
    static int errors_;
    static std::string messages_;
};
TSqlConnection* PayrollDatabase::conn_ = nullptr;
int PayrollDatabase::errors_ = 0;
std::string PayrollDatabase::messages_;

TEST_F(PayrollDatabase, EveryTableIsCreatedWithAllItsColumnsKeysAndGenerators) {
    TSqlConnection& c = *conn_;
    // User tables may have a null system flag in Firebird's catalogue, so COALESCE counts null as
    // 0.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), 23);
    for (const auto& t : Schema()) {
        EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = '" + t.Name + "'"),
                  t.Fields->Count())
            << t.Name;
    }
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                        "AND RDB$RELATION_NAME STARTING WITH 'VL'"),
              23);
    // Seven tables have two references each (VLPEI, VLTRA, VLAFI, VLABV, VLSAL, VLLBC, VLLCS) and
    // five have one (VLNIV, VLEMP, VLVSL, VLPER, VLINT): 14 + 5 = 19.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"), 19);
    // One generator for each table with a kind 3 column, the six listed in the generator test.
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), 6);
}

// Leaves rows in the shared database. The other tests of the suite read only table structure, so
// their order does not matter.
TEST_F(PayrollDatabase, DefaultsAutoNumbersAndDeleteRulesHoldOnTheServer) { CheckDefaultsAndDeleteRules(*conn_); }

// isql-fb, the server's own client, lists the tables the scripts made.
TEST_F(PayrollDatabase, CrosscheckIsqlListsTheTwentyThreeTables) {
    std::string out = FbIsql(File(), "SHOW TABLES;");
    std::vector<std::string> listed;
    std::string w;
    // The added blank ends the last word, which would otherwise never be pushed.
    for (char ch : out + " ") {
        // The cast keeps bytes above 127 from turning negative and being taken for separators.
        if (static_cast<unsigned char>(ch) <= ' ') {
            if (!w.empty()) listed.push_back(w), w.clear();
        } else {
            w += ch;
        }
    }
    std::vector<std::string> expected;
    for (const auto& t : Schema()) expected.push_back(t.Name);
    // The definitions stand in creation order and are sorted here; the client's list is compared
    // in the order it was printed.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << out;
    std::string vlsal = FbIsql(File(), "SHOW TABLE VLSAL;");
    EXPECT_NE(vlsal.find("S_PERIODO"), std::string::npos) << vlsal;
    // S_PERIODO is defined with type code 0 and length 2.
    EXPECT_NE(vlsal.find("CHAR(2)"), std::string::npos) << vlsal;
}

// ---- the same company database on the MariaDB test server ----------------------

// Own name prefix: other suites drop their test databases by theirs.
std::string MyConnectionText() {
    return MyDriverConnectionText("ZQS");
}

// Follows the Firebird fixture, but works through a driver object that is kept for the whole
// suite, since the teardown needs it to drop the database.
class PayrollMariaDbDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!MyTestServerReady()) return;
        // release hands the driver over to the raw static pointer; TearDownTestSuite deletes it.
        driver_ = CreateZQ8Driver(1).release();
        if (!driver_) return;
        // Removes a database that an earlier run with the same company number may have left, so
        // that the creation starts clean.
        driver_->DropCompanyDatabase(MyConnectionText(), "VL", kExercise, kCompany, "C");
        auto* c = new TSqlConnection;
        if (!driver_->CreateCompanyDatabase(MyConnectionText(), "VL", kExercise, kCompany, "C", *c)) {
            delete c;
            return;
        }
        tZQ8DefTaules t;
        BuildPayrollTableDefinitions(t, 0);
        // No transaction is opened around this loop: MariaDB commits implicitly with each table
        // definition statement.
        for (const auto& def : t) {
            std::string s;
            driver_->BuildTableScript(def, 3, s);
            TSqlScript script(*c);
            script.SetRoot(s);
            script.ContinueOnError = true;
            script.ExecuteAll();
            errors_ += script.TotalErrors;
            for (const auto& e : script.Errors) messages_ += def.Name + ": " + e + "\n";
        }
        conn_ = c;
    }
    static void TearDownTestSuite() {
        if (conn_) {
            conn_->Close();
            delete conn_;
            conn_ = nullptr;
        }
        // Separate from the connection's block, so the drop and the delete also take place when
        // the creation failed and conn_ stayed null.
        if (driver_) {
            driver_->DropCompanyDatabase(MyConnectionText(), "VL", kExercise, kCompany, "C");
            delete driver_;
            driver_ = nullptr;
        }
    }
    void SetUp() override {
        REQUIRE_MY_SERVER();
        ASSERT_NE(driver_, nullptr) << "no MySQL driver";
        ASSERT_NE(conn_, nullptr) << "company database not created";
        ASSERT_EQ(errors_, 0) << messages_;
    }
    static std::string Database() {
        return tZQ8BD_DriverMySQL::CompanyDatabaseName(MyConnectionText(), "VL", kExercise, kCompany);
    }
    // The text passed in must already contain a WHERE, because the schema condition is appended
    // with AND. Without that condition the catalogue would count the other databases on the server
    // as well.
    static int64_t Count(const std::string& from) {
        return Scalar(*conn_, "SELECT COUNT(*) FROM " + from + " AND TABLE_SCHEMA = '" + Database() + "'");
    }
    static tZQ8BD_Driver* driver_;
    static TSqlConnection* conn_;
    static int errors_;
    static std::string messages_;
};
tZQ8BD_Driver* PayrollMariaDbDatabase::driver_ = nullptr;
TSqlConnection* PayrollMariaDbDatabase::conn_ = nullptr;
int PayrollMariaDbDatabase::errors_ = 0;
std::string PayrollMariaDbDatabase::messages_;

TEST_F(PayrollMariaDbDatabase, EveryTableIsCreatedWithAllItsColumnsAndKeys) {
    EXPECT_EQ(Count("information_schema.TABLES WHERE TABLE_TYPE = 'BASE TABLE'"), 23);
    for (const auto& t : Schema())
        EXPECT_EQ(Count("information_schema.COLUMNS WHERE TABLE_NAME = '" + t.Name + "'"), t.Fields->Count())
            << t.Name;
    EXPECT_EQ(Count("information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'PRIMARY KEY'"), 23);
    EXPECT_EQ(Count("information_schema.TABLE_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'FOREIGN KEY'"), 19);
    // The six auto numbers appear here as a column attribute, where Firebird has generators and
    // triggers.
    EXPECT_EQ(Count("information_schema.COLUMNS WHERE EXTRA LIKE '%auto_increment%'"), 6);
}

TEST_F(PayrollMariaDbDatabase, DefaultsAutoNumbersAndDeleteRulesHoldOnTheServer) {
    CheckDefaultsAndDeleteRules(*conn_);
}

// The mariadb client lists the tables the scripts made.
TEST_F(PayrollMariaDbDatabase, CrosscheckClientListsTheTwentyThreeTables) {
    std::string out = MyClient("SHOW TABLES;", Database());
    // Output that ends in a line break leaves an empty last piece, which the loop below removes.
    std::vector<std::string> listed = Split(out, '\n');
    while (!listed.empty() && listed.back().empty()) listed.pop_back();
    // Depending on its settings, the server may store table names in lower case. They are raised
    // before sorting so that both lists are in the same form and order.
    for (auto& n : listed) n = UpperCase(n);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const auto& t : Schema()) expected.push_back(t.Name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected) << out;
}

}  // namespace
