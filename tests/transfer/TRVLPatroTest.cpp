// The payroll step pattern: keys, texts and versions as the steps compare
// them, and the record loop's batches, progress and cancel over a real
// company database (through the contracts step, which counts its records).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "platform/rtl/WinPath.h"
#include "transfer/TRVLPatro.h"
#include "xbase/ZQ7TAULA.h"
#include "transfer/TRVLTRAR.h"

namespace {

// Both answers false means that a is the later version, as with 18.F against 18.E.
struct VersionCase {
    std::string a, b;
    bool equal, less;
};
class VLVersionTest : public ::testing::TestWithParam<VersionCase> {};

// Both functions run on the same pair, so they cannot drift apart on blanks or case: a pair that
// counts as equal must not also count as less.
TEST_P(VLVersionTest, DataVersionsOrderWithTheLeadingDigitMapped) {
    const VersionCase& c = GetParam();
    EXPECT_EQ(VersionsEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(VersionLess(c.a, c.b), c.less) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VLVersionTest,
    ::testing::Values(VersionCase{"18.E", "18.E", true, false}, VersionCase{" 18.E ", "18.E", true, false},
                      VersionCase{"18.D", "18.E", false, true}, VersionCase{"18.F", "18.E", false, false},
                      // versions of the 2000s (leading 2) order below those of 0 and 1
                      VersionCase{"20.A", "18.E", false, true}, VersionCase{"09.Z", "18.E", false, true},
                      VersionCase{"", "18.E", false, true},
                      // case is ignored
                      VersionCase{"18.e", "18.E", true, false}, VersionCase{"18.d", "18.E", false, true},
                      VersionCase{"18.f", "18.E", false, false}));

struct SsnCase {
    std::string in, out;
};
class VLSocialSecurityTest : public ::testing::TestWithParam<SsnCase> {};

TEST_P(VLSocialSecurityTest, NumbersAreTrimmedThenPaddedWithZeros) {
    EXPECT_EQ(NormalizeSocialSecurityNumber(GetParam().in), GetParam().out);
}

// The padded length is twelve: eleven digits gain one zero and twelve stay as they are. Trimming
// has to come first, since " 28123456789 " is already 13 characters long and would get no zero. A
// blank number becomes empty, not twelve zeros.
INSTANTIATE_TEST_SUITE_P(Numbers, VLSocialSecurityTest,
                         ::testing::Values(SsnCase{"28123456789", "028123456789"},
                                           SsnCase{" 28123456789 ", "028123456789"},
                                           SsnCase{"281234567890", "281234567890"}, SsnCase{"", ""},
                                           SsnCase{"            ", ""}, SsnCase{"\t1 ", "000000000001"}));

TEST(VLPatroTest, WorkerKeysPadNumberAndVariant) {
    // Five digits of number and three of variant: 12 and 1 give 00012 and 001. The text form must
    // yield the same key in spite of blanks, and 99999 with 999 fills all eight places.
    EXPECT_EQ(WorkerKey(12, 1), "00012001");
    EXPECT_EQ(WorkerKey(" 12", "1 "), "00012001");
    EXPECT_EQ(WorkerKey(99999, 999), "99999999");
    EXPECT_EQ(OldPayrollTableName("VLEMP", "1"), "VLEMP01");
}

TEST(VLPatroTest, ColumnListNumbersParametersInOrder) {
    TVLColumnList list;
    // Add returns the column's index from 0, while the SQL parameters count from 1, so the column
    // at index 2 is bound as :V3.
    EXPECT_EQ(list.Add("A", 3), 0);
    EXPECT_EQ(list.Add("B", 5), 1);
    EXPECT_EQ(list.Add("C_LINEA"), 2);
    EXPECT_EQ(list.InsertSql("T"), "INSERT INTO T (A,B,C_LINEA) VALUES (:V1,:V2,:V3)");
    EXPECT_EQ(list.FieldOf(0), 3);
    // A column added without a source field reports -1, so a caller has to test for it before
    // using the value as a field index.
    EXPECT_EQ(list.FieldOf(2), -1);
}

TEST(VLPatroTest, KeyListsFindNumbersByTheirPlainText) {
    TVLKeyList keys;
    // Trailing blanks in CNAE01 must not hinder the lookup. The key 100 is there so that a search
    // for 10 shows that whole keys are compared, not their beginnings.
    for (const char* k : {"12", "5", "100", "CNAE01  "}) keys.Add(k);
    keys.Sort();
    EXPECT_TRUE(keys.Contains(5));
    EXPECT_TRUE(keys.Contains(100));
    EXPECT_FALSE(keys.Contains(10));
    EXPECT_TRUE(keys.Contains("CNAE01"));
    TVLEmployerAgreements employers;
    employers.Add(7, 3);
    employers.Add(2, 9);
    // Added as 7 then 2 and sorted before the first Find, as the key list above is before its
    // first Contains.
    employers.Sort();
    int64_t agreement = 0;
    ASSERT_TRUE(employers.Find(2, agreement));
    EXPECT_EQ(agreement, 9);
    EXPECT_FALSE(employers.Find(3, agreement));
}

// Result 2 is the cancel: it stops under CancelResult, while 1 stops only under AnyResult. Without
// a view there is nobody to cancel, so a null pointer never stops a step.
TEST(VLPatroTest, StopRulesTellCancelFromOtherResults) {
    trvl::TestView view;
    EXPECT_FALSE(MustStop(nullptr, TVLStopRule::AnyResult));
    view.Result = 1;
    EXPECT_FALSE(MustStop(&view, TVLStopRule::CancelResult));
    EXPECT_TRUE(MustStop(&view, TVLStopRule::AnyResult));
    view.Result = 2;
    EXPECT_TRUE(MustStop(&view, TVLStopRule::CancelResult));
}

// ---- the record loop over the server ---------------------------------------------

using trvl::Field;
using trvl::Record;

class VLBatchTest : public trvl::PayrollStepTest {
protected:
    // Codes are i % 7 + 1, so they repeat and the first record has code 2; code 1 first appears at
    // i = 7. File order and index order therefore differ, and the number in the description tells
    // which record a row came from.
    void MakeContracts(int n) {
        std::vector<Record> records;
        for (int i = 1; i <= n; ++i) records.push_back({std::to_string(i % 7 + 1), "CONTRATO " + std::to_string(i)});
        MakeOld("VLCTR", {{"C_CODCONT", 'N', 3}, {"C_DESCONT", 'C', 30}}, records);
    }
    // Returns void because a fatal ASSERT may only stand in such a function. A cancelled run is
    // expected to return 0 as well.
    void Run() { ASSERT_EQ(TransferVLCTR("VL", Folder(), Company(), &view_, Db()), 0); }
};

TEST_P(VLBatchTest, BatchesOfAThousandWithProgressAfterEach) {
    struct Case {
        int records, batches;
        std::vector<std::string> captions;
    };
    // With 1001 records the first batch ends at 1000 of 1001, or 99.9 percent, which is shown cut
    // off as 99 and not rounded to 100. An empty table pumps no messages and shows no caption.
    const Case cases[] = {
        {0, 0, {}},
        {1000, 1, {"Traspasando Contratos 100%"}},
        {1001, 2, {"Traspasando Contratos 99%", "Traspasando Contratos 100%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // Rows, pumps and captions would otherwise add up over the cases, so the database is
        // emptied and the view replaced before each one.
        db_->Empty();
        view_ = trvl::TestView();
        MakeContracts(c.records);
        Run();
        EXPECT_EQ(view_.Pumps, c.batches);
        EXPECT_EQ(view_.Captions, c.captions);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCTR"), c.records);
    }
    // line numbers run on over the whole table, in index order
    EXPECT_EQ(Scalar("SELECT MAX(C_LINEA) FROM VLCTR"), 1001);
    EXPECT_EQ(Rows("SELECT C_CODCONT FROM VLCTR WHERE C_LINEA IN (1, 1001) ORDER BY C_LINEA"),
              (std::vector<std::string>{"1", "7"}));
}

TEST_P(VLBatchTest, CancelEndsTheTableAfterTheBatchInProgress) {
    MakeContracts(2500);
    // The second pump comes after 2000 records, so both full batches stay in the table and the
    // last 500 are never transferred.
    view_.CancelAtPump = 2;
    Run();
    EXPECT_EQ(view_.Pumps, 2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCTR"), 2000);
}

TEST_P(VLBatchTest, AResultOtherThanCancelDoesNotStopACountingStep) {
    MakeContracts(1500);
    // The result is set before the step starts, so it is present at the pumps of both batches, and
    // still all 1500 records arrive.
    view_.Result = 1;
    Run();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCTR"), 1500);
}

TEST_P(VLBatchTest, KeyListsAreReadBackFromTheNewDatabase) {
    Db().ExecSQL("INSERT INTO VLCON (C_NUMERO) VALUES (12)");
    Db().ExecSQL("INSERT INTO VLCON (C_NUMERO) VALUES (5)");
    Db().ExecSQL("INSERT INTO VLEMP (E_NUMERO, E_NUMCON) VALUES (3, 12)");
    // The lists come back ready for lookups: nothing here sorts them, although 12 was inserted
    // before 5.
    TVLKeyList agreements = ReadAgreementKeys(Db());
    EXPECT_EQ(agreements.Count(), 2);
    EXPECT_TRUE(agreements.Contains(12));
    EXPECT_TRUE(agreements.Contains(5));
    EXPECT_FALSE(agreements.Contains(1));
    int64_t agreement = 0;
    ASSERT_TRUE(ReadEmployerAgreements(Db()).Find(3, agreement));
    EXPECT_EQ(agreement, 12);
    EXPECT_TRUE(ReadEmployerKeys(Db()).Contains(3));
}

TEST_P(VLBatchTest, ReadsAheadFinishOrRaiseAtTheWait) {
    Db().ExecSQL("INSERT INTO VLCON (C_NUMERO) VALUES (12)");
    Db().ExecSQL("INSERT INTO VLEMP (E_NUMERO, E_NUMCON) VALUES (3, 12)");
    {
        // Declared before the reader, and so destroyed after it, because the read fills this list
        // through a reference. Its contents may be looked at only after Wait.
        TVLKeyList employers;
        TVLReadAhead reads([&] { employers = ReadEmployerKeys(Db()); });
        MakeContracts(10);   // the older table is written meanwhile
        reads.Wait();
        EXPECT_TRUE(employers.Contains(3));
        EXPECT_EQ(employers.Count(), 1);
    }
    {
        // Starting the read must not throw, as only Wait stands inside the check; the failed query
        // surfaces there.
        TVLReadAhead reads([&] { ReadKeyList(Db(), "SELECT X FROM NO_SUCH_TABLE"); });
        EXPECT_ANY_THROW(reads.Wait());
    }
    // Left without a wait (the step raised first): the read ends before the
    // connection goes on, its error is dropped.
    EXPECT_NO_THROW({ TVLReadAhead reads([&] { ReadKeyList(Db(), "SELECT X FROM NO_SUCH_TABLE"); }); });
    // A full step after two failed reads shows that the connection can still be used; the ten
    // records are those written beside the first read.
    Run();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCTR"), 10);
}

// A source opened ahead is the one a step gets only when it asks for the same
// table, index and filter; one that cannot be opened leaves the error to the
// step and the engine sound for the step still running.
TEST_P(VLBatchTest, ASourceOpenedAheadGoesOnlyToTheStepAskingForIt) {
    MakeContracts(10);
    // The record number makes the order definite among equal codes. With ten records it gives
    // contracts 7, 1, 8, 2, 9, 3, 10, 4, 5, 6.
    const TVLSourceSpec all{"VLCTR", "STR(C_CODCONT,3)+STR(RECNO(),10)", ""};
    const TVLSourceSpec ones{"VLCTR", "STR(C_CODCONT,3)+STR(RECNO(),10)", "C_CODCONT=1"};
    auto records = [](TZQ7Taula& Table) {
        std::vector<std::string> out;
        for (Table.First(); !Table.Eof(); Table.Next()) out.push_back(OldFieldText(Table, "C_DESCONT"));
        return out;
    };
    // Opens a source as a step does and checks that the callback has run by the time the call
    // returns, whether or not the table was opened ahead.
    auto open = [&](const TVLSourceSpec& Spec) {
        bool read = false;
        TVLStepSource source = OpenStepSource(Db(), Folder(), Spec, Company(), [&] { read = true; });
        EXPECT_TRUE(read);
        EXPECT_TRUE(source.Columns && source.Columns->Has("C_DESCONT"));
        return source;
    };
    // Opened directly, as the yardstick for the ahead cases. The temporary source lives until the
    // end of the statement, long enough for all records to be read.
    const std::vector<std::string> everyOne = records(*open(all).Table);
    ASSERT_EQ(everyOne.size(), 10u);

    // taken: the files are gone from the folder, the table opened ahead still reads
    SetNextStepSource(Folder(), Company(), &all);
    OpenNextSourceAhead();
    const std::string file = MapPath(Folder() + "VLCTR07.DBF");
    const std::string kept = file + ".kept";
    // With the file renamed a fresh open must fail, so a source that still reads can only be the
    // one opened ahead. The second open(all) below fails for the same reason.
    std::filesystem::rename(file, kept);
    {
        TVLStepSource source = open(all);
        EXPECT_EQ(source.Count, 10);
        EXPECT_EQ(records(*source.Table), everyOne);
        EXPECT_ANY_THROW(open(all)) << "taken once";
    }
    // Renamed back only after the block has ended and its source has been released.
    std::filesystem::rename(kept, file);

    // a large table is opened ahead and gets its index when taken
    MakeContracts(6000);
    // Read in index order, this starts with contract 7. A table taken without its index would
    // start with contract 1 and fail the comparison below.
    const std::vector<std::string> many = records(*open(all).Table);
    ASSERT_EQ(many.size(), 6000u);
    SetNextStepSource(Folder(), Company(), &all);
    OpenNextSourceAhead();
    {
        TVLStepSource source = open(all);
        EXPECT_EQ(source.Count, 6000);
        EXPECT_EQ(records(*source.Table), many);
    }
    // Back to ten records, because only then is contract 7 the single one with code 1 that the
    // filter cases expect.
    MakeContracts(10);

    // another filter, folder or company: opened anew, the filter on
    struct Case {
        const TVLSourceSpec* ahead;
        std::string folder, company;
    };
    // Each case differs in one point from what open(ones) asks for: the filter, the folder or the
    // company. Handing over the unfiltered table would give ten records instead of one.
    for (const Case& c : {Case{&all, Folder(), Company()}, Case{&ones, "D:\\OTROS\\", Company()},
                          Case{&ones, Folder(), "8"}}) {
        SetNextStepSource(c.folder, c.company, c.ahead);
        OpenNextSourceAhead();
        EXPECT_EQ(records(*open(ones).Table), (std::vector<std::string>{"CONTRATO 7"}));
        // Drops what was opened ahead and not taken, so that it does not carry over into the next
        // case.
        CloseSourcesOpenedAhead();
    }

    // a table that cannot be opened: nothing raised ahead, the step meets it
    const TVLSourceSpec missing{"VLNOT", "STR(X,3)", ""};
    SetNextStepSource(Folder(), Company(), &missing);
    EXPECT_NO_THROW(OpenNextSourceAhead());
    // The contracts step has to run in full between the failed opening ahead and the step that
    // asks for the missing table, which is the one to get the error.
    Run();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCTR"), 10);
    EXPECT_ANY_THROW(open(missing));
    CloseSourcesOpenedAhead();
}

// Runs each batch test once for every engine in TRVL_ENGINES, with EngineName supplying the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Servers, VLBatchTest, TRVL_ENGINES, trvl::EngineName);

}  // namespace
