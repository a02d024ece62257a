// The payroll settings record, the holiday calendar, the reference tables,
// the agreements, their category levels and the extra-payment settings,
// moved from small older tables into a company database on each server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"

namespace {

using trvl::Field;
using trvl::Record;
using Strings = std::vector<std::string>;

// The map has 12 blocks of 31 characters, 372 in all, so a date lands at (month - 1) * 31 + (day -
// 1). 20241231 gives 11 * 31 + 30 = 371, the last position. Short months leave blanks at the end
// of their block, and an empty list still gives the full width.
TEST(VLHolidayMapTest, DaysGoToTheirMonthBlockOfThirtyOne) {
    std::string map = BuildHolidayMap({"20240101", "20241231", "20240229", "20240301"});
    ASSERT_EQ(map.size(), 372u);
    EXPECT_EQ(map[0], 'S');
    EXPECT_EQ(map[371], 'S');
    EXPECT_EQ(map[31 + 28], 'S');   // 29 February: block 2, day 29
    EXPECT_EQ(map[2 * 31], 'S');    // 1 March: block 3, day 1
    EXPECT_EQ(map[31 + 29], ' ');   // 30 February does not exist
    EXPECT_EQ(std::count(map.begin(), map.end(), 'S'), 4);
    EXPECT_EQ(BuildHolidayMap({}), std::string(372, ' '));
}

// The result is a position in the vector, so 0 is a valid hit and -1 is the answer for a name that
// is not there. A caller has to test for a negative value, not for zero.
TEST(VLDefinitionIndexTest, FindsTablesWithoutRegardToCase) {
    tZQ8DefTaules defs(3);
    defs[0].Name = "VLINI";
    defs[1].Name = "VLACU";
    defs[2].Name = "VLEMP";
    EXPECT_EQ(IndexOfTableDefinition("vlemp", defs), 2);
    EXPECT_EQ(IndexOfTableDefinition("VLINI", defs), 0);
    EXPECT_EQ(IndexOfTableDefinition("VLTRA", defs), -1);
}

// Each case writes its older tables with MakeOld, runs one or more steps through Ini or Call, and
// reads the new tables back with Rows or Scalar. A step that depends on rows of another, such as
// levels on agreements, needs that other step run first in the same case.
class VLRefTest : public trvl::PayrollStepTest {
protected:
    // The older names differ from the new columns: I_BLOQ_A0 goes to I_BLOQ_A, I_BLOQ_A1 to
    // I_BLOQ_AA, and I_LOC_IMP to I_LOCALID where that column exists. I_NO_NUEVO is filled too,
    // and must neither stop the step nor add a note.
    const std::vector<Field> iniFields{{"I_EMPRESA", 'C', 15}, {"I_EJERCIC", 'N', 4}, {"I_FECHA", 'D', 8},
                                       {"I_BLOQ_A0", 'C', 1},  {"I_BLOQ_A1", 'C', 1}, {"I_LOC_IMP", 'C', 40},
                                       {"I_NO_NUEVO", 'C', 5}, {"I_IMAGENES", 'C', 1}, {"I_VERDAT", 'C', 7}};
    // Both records carry the same version, so a version check passes or fails alike on either. The
    // second has another company, exercise and place, which would show up in the results if the
    // step read past the first record.
    void MakeSettings(const std::string& version, int exercise = 2025) {
        MakeOld("VLINI", iniFields,
                {{"NOMINAS SL", std::to_string(exercise), "20250314", "S", "N", "REUS", "X", "N", version},
                 {"SEGUNDO", "1999", "", "", "", "OTRA", "", "", version}});
    }
    // The result is 0 for accepted settings, -1 for data treated as earlier and 1 for data treated
    // as later.
    int Ini() { return TransferVLINI("VL", Folder(), Company(), &view_, Db()); }
    // The reference steps share one signature, so a pointer to any of them can be run against the
    // same folder, company, window and connection.
    int Call(int (*step)(const std::string&, const std::string&, const std::string&, TTRTRARView*,
                         TSqlConnection&)) {
        return step("VL", Folder(), Company(), &view_, Db());
    }
    // C_CLAVE separates two kinds of record in one table: C is an agreement under its own number,
    // and E holds the extra payments of the employer whose number stands in C_NUMERO. The same
    // number may therefore appear once under each key without being a repeat.
    void MakeAgreements(const std::vector<Record>& records) {
        MakeOld("VLCON", {{"C_NUMERO", 'N', 3}, {"C_CLAVE", 'C', 1}, {"C_CODIGO", 'C', 14}, {"C_PENOM1", 'C', 20}},
                records);
    }
};

TEST_P(VLRefTest, SettingsOfTheAcceptedVersionAreCopiedRenamedAndUnmarked) {
    // I_LOCALID is not a standard column: it arrives with a definition that has it
    Db().ExecSQL("ALTER TABLE VLINI ADD I_LOCALID VARCHAR(40)");
    MakeSettings("18.E");
    int result = Ini();
    Strings rows = Rows("SELECT I_EMPRESA, I_EJERCIC, I_BLOQ_A, I_BLOQ_AA, I_LOCALID, I_VERDAT, I_FECHA FROM VLINI");
    // The column is dropped after the rows are read and before the first ASSERT, because a failed
    // ASSERT leaves the function at once and would skip the DROP.
    Db().ExecSQL("ALTER TABLE VLINI DROP I_LOCALID");
    ASSERT_EQ(result, 0);
    // only the first physical record; I_FECHA never reaches the new table
    EXPECT_EQ(rows, (Strings{"NOMINAS SL|2025|S|N|REUS||<null>"}));
}

// The new settings table has no place for I_LOC_IMP: its value is listed
// for the results window, without a warning that would drop the company.
TEST_P(VLRefTest, PrintingPlaceWithoutAColumnIsListedNotWarned) {
    MakeSettings("18.E");
    ASSERT_EQ(Ini(), 0);
    EXPECT_EQ(TransferWarningCount, 0);
    // Exactly one note is expected, and it must carry the lost value, the older field and the
    // column that is lacking, so that a user can enter the value by hand.
    ASSERT_EQ(TransferNotes->Count(), 1);
    const std::string note = (*TransferNotes)[0];
    EXPECT_NE(note.find("REUS"), std::string::npos) << note;
    EXPECT_NE(note.find("I_LOC_IMP"), std::string::npos) << note;
    EXPECT_NE(note.find("I_LOCALID"), std::string::npos) << note;
}

TEST_P(VLRefTest, SettingsOfAnotherVersionAreRefusedAndNothingIsWritten) {
    struct Case {
        std::string version;
        int result;
    };
    // 20.A gives -1 although it sorts after 18.E as text, so the result is not a plain comparison
    // of the two strings. A blank version also counts as earlier. In each of the four cases the
    // new table must stay empty.
    for (const Case& c : {Case{"18.D", -1}, Case{"18.F", 1}, Case{"20.A", -1}, Case{"", -1}}) {
        SCOPED_TRACE(c.version);
        MakeSettings(c.version);
        EXPECT_EQ(Ini(), c.result);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLINI"), 0);
    }
}

TEST_P(VLRefTest, AnEmptySettingsTableCountsAsAnEarlierVersion) {
    MakeOld("VLINI", iniFields, {});
    EXPECT_EQ(Ini(), -1);
}

// The holidays are written into the row that the settings step left, so Ini has to run first. The
// exercise is 2025: 20251231 sets position 371 and 20250101 position 0, while the 2024 date and
// the blank one are passed over. The repeated 1 January sets the same position again.
TEST_P(VLRefTest, HolidaysOfTheExerciseFillTheMapOnce) {
    MakeSettings("18.E");
    ASSERT_EQ(Ini(), 0);
    MakeOld("VLCAL", {{"C_FECHA", 'D', 8}, {"C_DESCRI", 'C', 20}},
            {{"20251231", "FIN"}, {"20250101", "ANO"}, {"20240229", "OTRO ANO"}, {"20250101", "REPETIDO"},
             {"", "SIN FECHA"}});
    ASSERT_EQ(Call(TransferVLCAL), 0);
    Strings map = Rows("SELECT I_FIESTAS FROM VLINI");
    ASSERT_EQ(map.size(), 1u);
    std::string expected(372, ' ');
    expected[0] = 'S';
    expected[371] = 'S';
    EXPECT_EQ(map[0], TrimRight(expected));
}

TEST_P(VLRefTest, WithoutHolidaysTheMapIsAllBlanks) {
    MakeSettings("18.E");
    ASSERT_EQ(Ini(), 0);
    MakeOld("VLCAL", {{"C_FECHA", 'D', 8}}, {{"20240101"}});
    ASSERT_EQ(Call(TransferVLCAL), 0);
    // A null never matches an equality in SQL, so a count of 1 also shows that the column holds a
    // value when no holiday falls in the exercise.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLINI WHERE I_FIESTAS = '" + std::string(372, ' ') + "'"), 1);
}

// The first two characters of C_TIPCOT are dropped and the rest names a pair of columns: 01COT_CC
// puts C_EMPR in C_E_COT_CC and C_TRAB in C_T_COT_CC. All types share one row. 02NADA has no such
// columns and is ignored.
TEST_P(VLRefTest, RatesGoToTheColumnsNamedAfterTheirType) {
    MakeOld("VLCOT", {{"C_TIPCOT", 'C', 10}, {"C_EMPR", 'N', 6, 2}, {"C_TRAB", 'N', 6, 2}},
            {{"01COT_CC", "23.6", "4.7"}, {"02NADA", "1", "1"}, {"99COT_FO", "0.6", "0.1"}});
    ASSERT_EQ(Call(TransferVLCOT), 0);
    EXPECT_EQ(Rows("SELECT C_E_COT_CC, C_T_COT_CC, C_E_COT_FO, C_T_COT_FO FROM VLCOT"),
              (Strings{"23.6|4.7|0.6|0.1"}));
}

// The row is written even when no record supplies a rate.
TEST_P(VLRefTest, RatesWithoutRecordsStillGiveTheirRow) {
    MakeOld("VLCOT", {{"C_TIPCOT", 'C', 10}, {"C_EMPR", 'N', 6, 2}, {"C_TRAB", 'N', 6, 2}}, {});
    ASSERT_EQ(Call(TransferVLCOT), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCOT"), 1);
}

// The seven codes are fixed and do not depend on the records. Number 167 fills b and 761 fills x,
// 999 matches no code and is dropped, and codes without a record get zeros, not nulls.
TEST_P(VLRefTest, OccupationsAlwaysGiveSevenRows) {
    MakeOld("VLEPI", {{"E_NUMERO", 'N', 3}, {"E_ILT", 'N', 5, 2}, {"E_IMS", 'N', 5, 2}},
            {{"167", "1.5", "2.25"}, {"761", "3", "4"}, {"999", "9", "9"}});
    ASSERT_EQ(Call(TransferVLEPI), 0);
    EXPECT_EQ(Rows("SELECT E_CODIGO, E_ILT, E_IMS FROM VLOCU ORDER BY E_CODIGO"),
              (Strings{"a|0|0", "b|1.5|2.25", "d|0|0", "f|0|0", "g|0|0", "h|0|0", "x|3|4"}));
}

// The first record in physical order wins: group 3 keeps 100 and the later 999 is lost without
// stopping the step.
TEST_P(VLRefTest, GroupsRepeatedWithTheSameMarkAreCopiedOnce) {
    MakeOld("VLBAS", {{"B_GRUPCOT", 'N', 2}, {"B_MAXIMA", 'N', 10, 2}},
            {{"3", "100"}, {"1", "50"}, {"3", "999"}});
    ASSERT_EQ(Call(TransferVLBAS), 0);
    EXPECT_EQ(Rows("SELECT B_GRUPCOT, B_MAXIMA FROM VLBAS ORDER BY B_GRUPCOT"), (Strings{"1|50", "3|100"}));
}

TEST_P(VLRefTest, RepeatedAgreementsAreLeftOutWithAWarning) {
    // the last records are repeats: the rows before them are still sent
    MakeAgreements({{"5", "C", "CNV5", "JULIO"},
                    {"2", "C", "CNV2", ""},
                    {"2", "E", "", "EMPRESA"},
                    {"5", "C", "OTRO5", ""},
                    {"5", "C", "OTRO5B", ""}});
    ASSERT_EQ(Call(TransferVLCON), 0);
    EXPECT_EQ(Rows("SELECT C_NUMERO, C_CODCNV FROM VLCON ORDER BY C_NUMERO"), (Strings{"2|CNV2", "5|CNV5"}));
    EXPECT_EQ(Warnings(), (Strings{"Empresa 7: el convenio 5 esta repetido"}));
    // Both repeats of agreement 5 are counted, though their identical text stands once in the
    // list. The E record with number 2 is neither moved nor counted as a repeat of agreement 2.
    EXPECT_EQ(TransferWarningCount, 2);
}

// Lines are numbered by agreement and then level code, not by physical order: 1-A, 1-B and 2-A
// become 1, 2 and 3. Levels of agreements 9 and 0, which VLCON lacks, are left out without a
// warning. Level 2-A comes three times, which makes two counted repeats but one listed text.
TEST_P(VLRefTest, LevelsNeedTheirAgreementAndAreNumberedAcrossAgreements) {
    MakeAgreements({{"1", "C", "", ""}, {"2", "C", "", ""}});
    ASSERT_EQ(Call(TransferVLCON), 0);
    MakeOld("VLNIV", {{"C_NUMCON", 'N', 3}, {"C_NUMNIV", 'C', 3}, {"C_NOMNIV", 'C', 11}, {"C_IMCR1", 'N', 12, 4}},
            {{"2", "A", "OFICIAL", "1200.5"},
             {"1", "B", "PEON", "900"},
             {"9", "A", "SIN CONVENIO", "1"},
             {"2", "A", "REPETIDO", "1"},
             {"0", "X", "CERO", "1"},
             {"1", "A", "AYUDANTE", "950"},
             {"2", "A", "OTRA VEZ", "1"}});
    ASSERT_EQ(Call(TransferVLNIV), 0);
    EXPECT_EQ(Rows("SELECT N_NUMCON, N_NIVCAT, N_LINEA, N_NOMNIV, N_IMCR1 FROM VLNIV ORDER BY N_LINEA"),
              (Strings{"1|A|1|AYUDANTE|950", "1|B|2|PEON|900", "2|A|3|OFICIAL|1200.5"}));
    EXPECT_EQ(Warnings(), (Strings{"Empresa 7: el nivel A del convenio 2 esta repetido"}));
    EXPECT_EQ(TransferWarningCount, 2);
}

TEST_P(VLRefTest, LevelsOfAgreementZeroNeedALevelCodeAndTheAgreement) {
    MakeAgreements({{"0", "C", "", ""}});
    ASSERT_EQ(Call(TransferVLCON), 0);
    // Agreement 0 must itself be moved, since its levels are looked up in the new VLCON. With it
    // there, the blank level code is the reason the first record is left out.
    ASSERT_EQ(Rows("SELECT C_NUMERO FROM VLCON"), (Strings{"0"}));
    MakeOld("VLNIV", {{"C_NUMCON", 'N', 3}, {"C_NUMNIV", 'C', 3}, {"C_NOMNIV", 'C', 11}},
            {{"0", "", "SIN CODIGO"}, {"0", "Z", "CON CODIGO"}});
    ASSERT_EQ(Call(TransferVLNIV), 0);
    EXPECT_EQ(Rows("SELECT N_NUMCON, N_NIVCAT, N_NOMNIV FROM VLNIV"), (Strings{"0|Z|CON CODIGO"}));
}

// An older level table that has an N_NIVCAT field of its own: the level code
// still comes from C_NUMNIV, and the column is named once.
TEST_P(VLRefTest, LevelTableWithItsOwnNivcatFieldNamesTheColumnOnce) {
    MakeAgreements({{"1", "C", "", ""}});
    ASSERT_EQ(Call(TransferVLCON), 0);
    MakeOld("VLNIV", {{"C_NUMCON", 'N', 3}, {"C_NUMNIV", 'C', 3}, {"N_NIVCAT", 'C', 3}, {"C_NOMNIV", 'C', 11}},
            {{"1", "A", "ZZ", "OFICIAL"}});
    ASSERT_EQ(Call(TransferVLNIV), 0);
    EXPECT_EQ(Rows("SELECT N_NUMCON, N_NIVCAT, N_NOMNIV FROM VLNIV"), (Strings{"1|A|OFICIAL"}));
}

TEST_P(VLRefTest, SettingsVersionIgnoresCase) {
    MakeSettings("18.e");
    EXPECT_EQ(Ini(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLINI"), 1);
}

// Each agreement gives a C row with a null employer, and each employer gives an E row. Employer 3
// uses its own record, 4 gets a copy of agreement 2, and the E record of 8 is dropped without a
// warning because no such employer was moved.
TEST_P(VLRefTest, ExtraPaymentsKeepOwnRowsAndCopyTheAgreementsForTheRest) {
    MakeAgreements({{"1", "C", "", "CONVENIO UNO"},
                    {"2", "C", "", "CONVENIO DOS"},
                    {"3", "E", "", "PROPIA TRES"},
                    {"3", "E", "", "REPETIDA"},
                    {"8", "E", "", "SIN EMPRESA"}});
    ASSERT_EQ(Call(TransferVLCON), 0);
    // employers 3 (own row), 4 (agreement 2) and 6 (agreement 9, missing)
    Db().ExecSQL("INSERT INTO VLEMP (E_NUMERO, E_NUMCON) VALUES (3, 1)");
    Db().ExecSQL("INSERT INTO VLEMP (E_NUMERO, E_NUMCON) VALUES (4, 2)");
    // Employer 6 goes in without an agreement. The 9 named in its warning can be found only in the
    // older VLEMP table written next.
    Db().ExecSQL("INSERT INTO VLEMP (E_NUMERO) VALUES (6)");
    MakeOld("VLEMP", {{"E_NUMERO", 'N', 5}, {"E_NUMCON", 'N', 3}}, {{"6", "9"}, {"4", "2"}, {"3", "1"}});
    ASSERT_EQ(Call(TransferVLPEI), 0);
    EXPECT_EQ(Rows("SELECT C_NUMEMP, C_NUMCON, C_CLAVE, C_PENOM1 FROM VLPEI ORDER BY C_ID"),
              (Strings{"<null>|1|C|CONVENIO UNO", "<null>|2|C|CONVENIO DOS", "3|<null>|E|PROPIA TRES",
                       "4|<null>|E|CONVENIO DOS"}));
    // employer 6's agreement is not in the older table: no settings of
    // another agreement are copied for it
    // the employers without a row come in the server's order
    Strings warnings = Warnings();
    ASSERT_EQ(warnings.size(), 4u);
    // The range is half open, so just the second and third warnings are sorted. The first and the
    // last keep the positions the step gave them and are checked there.
    std::sort(warnings.begin() + 1, warnings.begin() + 3);
    EXPECT_EQ(warnings, (Strings{"Empresa 7: las pagas del convenio 3 estan repetidas",
                                   "Empresa 7: la empresa 4 no tenia pagas propias",
                                   "Empresa 7: la empresa 6 no tenia pagas propias",
                                   "Empresa 7: la empresa 6 tiene el convenio 9, que no existe"}));
}

// A TEST_P body does not run without an instantiation. Each case here runs once for every value in
// TRVL_ENGINES, with a name made by EngineName.
INSTANTIATE_TEST_SUITE_P(Servers, VLRefTest, TRVL_ENGINES, trvl::EngineName);

}  // namespace
