// Key and filter expressions over a raw record.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cb/CbCodes.h"
#include "platform/cb/KeyExpr.h"

namespace {

std::vector<CbField> Fields() {
    std::vector<CbField> f(6);
    f[0] = CbField{"CODI", 'C', 10, 0, 1};
    f[1] = CbField{"NOM", 'C', 12, 0, 11};
    f[2] = CbField{"IMPORT", 'N', 10, 2, 23};
    f[3] = CbField{"DATA", 'D', 8, 0, 33};
    f[4] = CbField{"ACTIU", 'L', 1, 0, 41};
    f[5] = CbField{"BUIDA", 'D', 8, 0, 42};
    return f;
}

// Deletion flag, CODI, NOM, IMPORT, DATA, ACTIU, BUIDA (a blank date).
const char kRecord[] = "*A12       Garc\xE1" "a Pi   " "  -1234.50" "20240607" "T" "        ";

KeyExprRecord Rec() { return {reinterpret_cast<const uint8_t*>(kRecord), 7}; }

struct TextCase {
    const char* expr;
    char type;
    size_t length;
    const char* text;  // EvalText
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expr; }

class KeyExprTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(KeyExprTextTest, EvaluatesToTheFixedLengthText) {
    const auto& c = GetParam();
    int err = 1;
    auto e = KeyExpr::Parse(c.expr, Fields(), &err);
    ASSERT_TRUE(e) << c.expr;
    EXPECT_EQ(err, 0);
    EXPECT_EQ(e->Type(), c.type);
    EXPECT_EQ(e->Length(), c.length);
    EXPECT_EQ(e->EvalText(Rec()), std::string(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Functions, KeyExprTextTest,
    ::testing::Values(
        TextCase{"CODI", 'C', 10, "A12       "},
        TextCase{"codi", 'C', 10, "A12       "},
        TextCase{"T->CODI", 'C', 10, "A12       "},
        TextCase{"UPPER(NOM)", 'C', 12, "GARC\xE1" "A PI   "},  // only a..z change
        TextCase{"LOWER(CODI)", 'C', 10, "a12       "},
        TextCase{"UPPER(NOM)+DTOS(DATA)", 'C', 20, "GARC\xE1" "A PI   20240607"},
        TextCase{"DTOS(BUIDA)", 'C', 8, "        "},
        TextCase{"DTOC(DATA)", 'C', 8, "06/07/24"},
        TextCase{"DTOS(DATA+30)", 'C', 8, "20240707"},
        TextCase{"DTOS(CTOD('02/29/2024'))", 'C', 8, "20240229"},
        TextCase{"DTOS(CTOD('02/30/2024'))", 'C', 8, "        "},
        TextCase{"STR(IMPORT,10,2)", 'C', 10, "  -1234.50"},
        TextCase{"STR(IMPORT)", 'C', 10, "     -1235"},  // halves away from zero
        TextCase{"STR(IMPORT,4)", 'C', 4, "****"},
        TextCase{"STR(VAL('  12.5')*2,6,1)", 'C', 6, "  25.0"},
        TextCase{"LEFT(NOM,4)", 'C', 4, "Garc"},
        TextCase{"RIGHT(CODI,3)", 'C', 3, "   "},
        TextCase{"SUBSTR(NOM,2,3)", 'C', 3, "arc"},
        TextCase{"SUBSTR(CODI,9)", 'C', 2, "  "},
        TextCase{"TRIM(CODI)+'X'", 'C', 11, "A12X       "},
        TextCase{"RTRIM(CODI)+LTRIM('  Y')", 'C', 13, "A12Y         "},
        TextCase{"ALLTRIM(' a ')+'|'", 'C', 4, "a|  "},
        TextCase{"CODI-'Z'", 'C', 11, "A12Z       "},  // blanks move to the end
        TextCase{"IIF(ACTIU,'Si','No')", 'C', 2, "Si"},
        TextCase{"IIF(IMPORT>0,CODI,NOM)", 'C', 12, "Garc\xE1" "a Pi   "},
        TextCase{"IIF(.NOT. ACTIU,\"a\",[b])", 'C', 1, "b"},
        TextCase{"STR(RECNO(),3)", 'C', 3, "  7"},
        TextCase{"DATA", 'D', 8, "20240607"},
        TextCase{"IMPORT", 'N', 10, "  -1234.50"},  // a numeric field reads as stored
        // The FoxPro functions found in the keys of real tables.
        TextCase{"PADL(TRIM(CODI),6,'0')", 'C', 6, "000A12"},
        TextCase{"PADR(ALLTRIM(CODI),5,'.')", 'C', 5, "A12.."},
        TextCase{"PADC('ab',6,'*')", 'C', 6, "**ab**"},
        TextCase{"PADL(NOM,3)", 'C', 3, "Gar"},
        TextCase{"STR(INT(IMPORT),8)", 'C', 8, "   -1234"},
        TextCase{"STR(ROUND(IMPORT,0),8)", 'C', 8, "   -1235"},  // halves away from zero
        TextCase{"STR(ROUND(2.345,2),6,3)", 'C', 6, " 2.350"},
        TextCase{"STR(ABS(IMPORT),8,1)", 'C', 8, "  1234.5"},
        TextCase{"STR(MOD(-7,3),2)", 'C', 2, " 2"},
        TextCase{"CHR(65)+CHR(ASC('z'))", 'C', 2, "Az"},
        TextCase{"STR(AT('12',CODI),2)+STR(AT('X',CODI),2)", 'C', 4, " 2 0"},
        TextCase{"STR(LEN(NOM),3)", 'C', 3, " 12"},
        TextCase{"REPLICATE('ab',3)", 'C', 6, "ababab"},
        TextCase{"NVL(CODI,NOM)", 'C', 12, "A12         "},
        TextCase{"DTOS(MAX(DATA,BUIDA))+STR(MIN(IMPORT,0),9,2)", 'C', 17, "20240607 -1234.50"},
        TextCase{"STR(VAL('0042')+1,3)", 'C', 3, " 43"},
        TextCase{"STR(DAY(DATA),2)+STR(MONTH(DATA),2)", 'C', 4, " 7 6"},
        // numbers as keys write them: right-aligned, halves away from zero,
        // no minus on a zero, stars when the number does not fit
        TextCase{"STR(0.05,5,2)", 'C', 5, " 0.05"},
        TextCase{"STR(-0.3,3)", 'C', 3, "  0"},
        TextCase{"STR(-0.001,6,2)", 'C', 6, "  0.00"},
        TextCase{"STR(-5.5,4)", 'C', 4, "  -6"},
        TextCase{"STR(-12.345,7,2)", 'C', 7, " -12.35"},
        TextCase{"STR(7,3,1)", 'C', 3, "7.0"},
        TextCase{"STR(-7,3,1)", 'C', 3, "***"},
        TextCase{"STR(-7,4,1)", 'C', 4, "-7.0"},
        TextCase{"STR(123456789012345,15)", 'C', 15, "123456789012345"},
        TextCase{"STR(10000000000000000,17)", 'C', 17, "10000000000000000"},
        TextCase{"STR(IMPORT*100,9)", 'C', 9, "  -123450"},
        TextCase{"STR(IMPORT,12,4)", 'C', 12, "  -1234.5000"}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

struct BoolCase {
    const char* expr;
    bool value;
};

class KeyExprBoolTest : public ::testing::TestWithParam<BoolCase> {};

TEST_P(KeyExprBoolTest, FiltersEvaluate) {
    auto e = KeyExpr::Parse(GetParam().expr, Fields());
    ASSERT_TRUE(e) << GetParam().expr;
    EXPECT_EQ(e->Type(), 'L');
    EXPECT_EQ(e->EvalBool(Rec()), GetParam().value) << GetParam().expr;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, KeyExprBoolTest,
    ::testing::Values(BoolCase{"ACTIU", true}, BoolCase{".NOT. ACTIU", false}, BoolCase{"!ACTIU", false},
                      BoolCase{"DELETED()", true}, BoolCase{"IMPORT < 0 .AND. ACTIU", true},
                      BoolCase{"IMPORT > 0 .OR. .F.", false}, BoolCase{"IMPORT = -1234.5", true},
                      BoolCase{"IMPORT <> -1234.5", false}, BoolCase{"IMPORT >= -1234.5", true},
                      BoolCase{"IMPORT <= -1234.51", false},
                      BoolCase{"CODI = 'A1'", true},      // starts with
                      BoolCase{"CODI == 'A1'", false},    // exact
                      BoolCase{"CODI == 'A12'", true},    // trailing blanks do not count
                      BoolCase{"CODI # 'A1'", false}, BoolCase{"CODI != 'B'", true},
                      BoolCase{"'12' $ CODI", true}, BoolCase{"'21' $ CODI", false},
                      BoolCase{"CODI < 'B'", true}, BoolCase{"CODI > 'A12'", false},
                      BoolCase{"DATA = CTOD('06/07/2024')", true}, BoolCase{"DATA > BUIDA", true},
                      BoolCase{"DTOS(BUIDA) = ' '", true}, BoolCase{"YEAR(DATA) = 2024", true},
                      BoolCase{"RECNO() = 7 .AND. (IMPORT < 0 .OR. .F.)", true},
                      BoolCase{".T. .AND. .NOT. (.F. .OR. .F.)", true},
                      BoolCase{"EMPTY(BUIDA)", true}, BoolCase{"EMPTY(DATA)", false},
                      BoolCase{"EMPTY(SPACE(3)) .AND. !EMPTY(CODI)", true},
                      BoolCase{"EMPTY(IMPORT*0) .AND. !EMPTY(.T.)", true},
                      BoolCase{"INLIST(CODI,'B','A12')", true}, BoolCase{"INLIST(CODI,'A1','B')", false},
                      BoolCase{"INLIST(YEAR(DATA),2023,2024)", true},
                      BoolCase{"BETWEEN(IMPORT,-2000,0)", true}, BoolCase{"BETWEEN(DATA,BUIDA,DATE())", true},
                      BoolCase{"BETWEEN(CODI,'B','C')", false}, BoolCase{"ISBLANK(BUIDA)", true}));

// Visual FoxPro keeps nulls in the hidden _NullFlags field at the end of the
// record: one bit per nullable field, in field order, counting only nullable
// fields. Here NOM (bit 0) and DATA (bit 1) are nullable, CODI is not, and the
// flags byte sits at offset 31.
struct NullCase {
    uint8_t flags;
    const char* expr;
    const char* text;
};
void PrintTo(const NullCase& c, std::ostream* os) { *os << int(c.flags) << " " << c.expr; }

class KeyExprNullTest : public ::testing::TestWithParam<NullCase> {};

TEST_P(KeyExprNullTest, NvlGivesTheAlternativeForANullField) {
    std::vector<CbField> f(3);
    f[0] = CbField{"CODI", 'C', 10, 0, 1};
    f[1] = CbField{"NOM", 'C', 12, 0, 11, CbFieldNullable, 0};
    f[2] = CbField{"DATA", 'D', 8, 0, 23, CbFieldNullable, 1};
    f[1].nullByte = f[2].nullByte = 31;
    std::string rec = std::string(" A12       Garcia Pi   20240607") + char(GetParam().flags);
    auto e = KeyExpr::Parse(GetParam().expr, f);
    ASSERT_TRUE(e) << GetParam().expr;
    EXPECT_EQ(e->EvalText({reinterpret_cast<const uint8_t*>(rec.data()), 1}), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    NullFlags, KeyExprNullTest,
    ::testing::Values(NullCase{0x00, "NVL(NOM,'(cap)')", "Garcia Pi   "},
                      NullCase{0x01, "NVL(NOM,'(cap)')", "(cap)       "},
                      NullCase{0x02, "NVL(NOM,'(cap)')", "Garcia Pi   "},
                      NullCase{0x01, "NVL(NOM,CODI)+'|'", "A12         |"},
                      NullCase{0x03, "NVL(CODI,NOM)", "A12         "},  // CODI has no flag
                      NullCase{0x00, "DTOS(NVL(DATA,CTOD('01/02/2000')))", "20240607"},
                      NullCase{0x02, "DTOS(NVL(DATA,CTOD('01/02/2000')))", "20000102"},
                      NullCase{0x01, "DTOS(NVL(DATA,CTOD('01/02/2000')))", "20240607"},
                      NullCase{0x03, "UPPER(NVL(NOM,'x'))+DTOS(NVL(DATA,CTOD('02/30/2024')))",
                               "X                   "},
                      NullCase{0xFC, "NVL(NOM,'-')+DTOS(NVL(DATA,DATE()))", "Garcia Pi   20240607"}));

class KeyExprBadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyExprBadTest, BadTextDoesNotParse) {
    int err = 0;
    size_t pos = 0;
    EXPECT_EQ(KeyExpr::Parse(GetParam(), Fields(), &err, &pos), nullptr) << GetParam();
    EXPECT_EQ(err, cbErrExpr);
}

INSTANTIATE_TEST_SUITE_P(Errors, KeyExprBadTest,
                         ::testing::Values("", "CODI+", "NOSUCH", "UPPER(IMPORT)", "STR(CODI)",
                                           "'abc", "LEFT(NOM)", "(CODI", "CODI NOM", "CODI+IMPORT",
                                           "ACTIU .AND. CODI", "IIF(CODI,'a','b')", "NOSUCHFN(CODI)",
                                           "STR(IMPORT,0)", "DTOS(CODI)", "LEFT(NOM,-1)",
                                           "CODI = 5", "RECNO(1)", "INLIST(CODI)",
                                           "INLIST(CODI,1)", "BETWEEN(IMPORT,1)", "PADL(CODI,NOM)",
                                           "REPLICATE(CODI,100)", "ROUND(CODI,1)", "NVL(CODI,IMPORT)"));

TEST(KeyExprLimits, DeepNestingIsRefusedNotOverflowed) {
    std::string deep(100000, '(');
    EXPECT_EQ(KeyExpr::Parse(deep + "CODI" + std::string(100000, ')'), Fields()), nullptr);
    std::string nots;
    for (int i = 0; i < 50000; ++i) nots += ".NOT. ";
    EXPECT_EQ(KeyExpr::Parse(nots + "ACTIU", Fields()), nullptr);
    EXPECT_EQ(KeyExpr::Parse(std::string(100000, '-') + "IMPORT", Fields()), nullptr);
    EXPECT_NE(KeyExpr::Parse("((((CODI))))", Fields()), nullptr);
}

struct KeyCase {
    const char* expr;
    CbCollation collation;
    size_t keyLength;
    std::vector<uint8_t> key;
};

class KeyExprKeyTest : public ::testing::TestWithParam<KeyCase> {};

// Numbers and dates become sortable doubles whatever the collation;
// character keys follow it.
TEST_P(KeyExprKeyTest, BuildsTheTagKey) {
    const auto& c = GetParam();
    auto e = KeyExpr::Parse(c.expr, Fields());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->KeyLength(c.collation), c.keyLength);
    std::vector<uint8_t> key(c.keyLength);
    e->EvalKey(Rec(), c.collation, key.data());
    EXPECT_EQ(key, c.key) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyExprKeyTest,
    ::testing::Values(
        // -1234.5 = C0 93 4A 00 00 00 00 00, negative: all bits inverted.
        KeyCase{"IMPORT", CbCollation::General, 8, {0x3F, 0x6C, 0xB5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        // 2024-06-07 = Julian day 2460469 = 41 42 C5 9A 80 00 00 00, sign bit set.
        KeyCase{"DATA", CbCollation::General, 8, {0xC1, 0x42, 0xC5, 0x9A, 0x80, 0, 0, 0}},
        KeyCase{"BUIDA", CbCollation::Machine, 8, {0x80, 0, 0, 0, 0, 0, 0, 0}},
        KeyCase{"CODI", CbCollation::Machine, 10, {'A', '1', '2', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        // "Garc\xE1": G, r have no accented forms and get no diacritic byte.
        KeyCase{"LEFT(NOM,5)", CbCollation::General, 10,
                {0x68, 0x60, 0x75, 0x62, 0x60, 0x00, 0x00, 0x01, 0, 0}},
        KeyCase{"ACTIU", CbCollation::Machine, 1, {'T'}}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

TEST(KeyExprDates, JulianDaysRoundTrip) {
    EXPECT_EQ(CbJulianDay("20000101"), 2451545);
    EXPECT_EQ(CbJulianDay("19000101"), 2415021);
    EXPECT_EQ(CbJulianDay("        "), 0);
    EXPECT_EQ(CbJulianDay("2024130 "), 0);
    EXPECT_EQ(CbDateText(2451545), "20000101");
    EXPECT_EQ(CbDateText(0), "        ");
    uint8_t k[8];
    for (double v : {0.0, -0.0, 0.01, -0.01, 123.45, -1e12, 1e12, 999999999.99}) {
        CbDoubleKey(v, k);
        EXPECT_EQ(CbDoubleFromKey(k), v == 0 ? 0.0 : v);
    }
}

// STR() of a whole-number field at its own width takes a stored value in its
// plain form as it stands; every other stored form, and other widths, must
// come out as reading the number and writing it again does (F+0 takes that
// way), the damaged and odd ones included.
TEST(KeyExprStr, StoredWholeNumbersGiveWhatWritingTheNumberGives) {
    const char* const stored[] = {"   7", "  -7", "1234", "-123", "   0", "  -0", "0007", "  07", " -07", "    ",
                                  "1 2 ", "12  ", " 12 ", "+12 ", "  1.", " 1e2", "-   ", "12-3", "9999", " -99"};
    std::vector<CbField> f(2);
    f[0] = CbField{"N", 'N', 4, 0, 1};
    f[1] = CbField{"W", 'N', 17, 0, 5};
    for (const char* value : stored) {
        SCOPED_TRACE(std::string("[") + value + "]");
        const std::string record = std::string(" ") + value + "                 ";
        const KeyExprRecord rec{reinterpret_cast<const uint8_t*>(record.data()), 3};
        for (const char* width : {"4", "3", "6"}) {
            auto plain = KeyExpr::Parse(std::string("STR(N,") + width + ")", f);
            auto written = KeyExpr::Parse(std::string("STR(N+0,") + width + ")", f);
            ASSERT_TRUE(plain && written);
            EXPECT_EQ(plain->EvalText(rec), written->EvalText(rec)) << width;
        }
    }
    // 15 digits are exact in a double, 16 may not be: the wide ones are written again
    for (const char* value : {"  123456789012345", " 1234567890123456", "-123456789012345 ", "12345678901234567"}) {
        SCOPED_TRACE(value);
        const std::string record = std::string("     ") + value;
        const KeyExprRecord rec{reinterpret_cast<const uint8_t*>(record.data()), 1};
        auto plain = KeyExpr::Parse("STR(W,17)", f);
        auto written = KeyExpr::Parse("STR(W+0,17)", f);
        EXPECT_EQ(plain->EvalText(rec), written->EvalText(rec));
    }
}

// A long chain of joined texts (more joins than are gathered at once) gives
// every part in order.
TEST(KeyExprJoin, LongChainsKeepEveryPartInOrder) {
    std::vector<CbField> f(1);
    f[0] = CbField{"C", 'C', 2, 0, 1};
    std::string expr = "C", want = "ab";
    for (int i = 0; i < 40; ++i) {
        expr += "+'" + std::to_string(i % 10) + "'+STR(RECNO(),2)";
        want += std::to_string(i % 10) + " 9";
    }
    const char record[] = " ab";
    auto e = KeyExpr::Parse(expr, f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->EvalText({reinterpret_cast<const uint8_t*>(record), 9}), want);
    auto mixed = KeyExpr::Parse("C+(C+'x')+'y'-'z '+C", f);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->EvalText({reinterpret_cast<const uint8_t*>(record), 9}), "ababxyz ab");
}

}  // namespace

// DESCEND() turns its part of a key backwards, under either collation, and
// leaves the parts around it as they sort.
namespace {

std::string DescendRecord(const std::string& Codi, const std::string& Nom) {
    std::string r = " " + Codi;
    r.resize(11, ' ');
    r += Nom;
    r.resize(23, ' ');
    r += "      0.00" "20240607" "F" "        ";
    return r;
}

class DescendKeyTest : public ::testing::TestWithParam<CbCollation> {};

TEST_P(DescendKeyTest, SortsItsPartBackwards) {
    const CbCollation collation = GetParam();
    auto e = KeyExpr::Parse("LEFT(CODI,1)+IIF(LEFT(CODI,1)=\"S\",DESCEND(NOM),NOM)", Fields());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Length(), 13u);
    EXPECT_EQ(e->KeyLength(collation), CollateKeyLength(collation, 13));
    // In key order: "A" rows by name upwards, then "S" rows by name downwards
    // (a shorter name after the longer one it begins).
    const std::vector<std::pair<const char*, const char*>> ordered = {
        {"A", "000000000000"}, {"A", "202612010900"}, {"A", "\xC9mile"}, {"S", "Zoe"},
        {"S", "Abel Roca"},    {"S", "Abel"},         {"S", "202612020800"}, {"S", "202612010800"}};
    std::vector<std::string> keys;
    for (const auto& [codi, nom] : ordered) {
        const std::string r = DescendRecord(codi, nom);
        std::string key(e->KeyLength(collation), '\0');
        e->EvalKey({reinterpret_cast<const uint8_t*>(r.data()), 1}, collation, reinterpret_cast<uint8_t*>(key.data()));
        keys.push_back(key);
    }
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]) << ordered[i - 1].second << " before " << ordered[i].second;
}

INSTANTIATE_TEST_SUITE_P(Collations, DescendKeyTest,
                         ::testing::Values(CbCollation::Machine, CbCollation::General),
                         [](const auto& info) {
                             return std::string(info.param == CbCollation::General ? "General" : "Machine");
                         });

TEST(DescendText, InvertsEveryByteAndTakesTextOnly) {
    auto e = KeyExpr::Parse("DESCEND(CODI)", Fields());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Type(), 'C');
    EXPECT_EQ(e->Length(), 10u);
    std::string expected = "A12       ";
    for (char& c : expected) c = static_cast<char>(~static_cast<unsigned char>(c));
    EXPECT_EQ(e->EvalText(Rec()), expected);
    int err = 0;
    EXPECT_FALSE(KeyExpr::Parse("DESCEND(IMPORT)", Fields(), &err));
    EXPECT_EQ(err, cbErrExpr);
    EXPECT_FALSE(KeyExpr::Parse("DESCEND()", Fields()));
}

}  // namespace
