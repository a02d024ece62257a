// The newer series' table on a real Firebird server: with its flag off it is
// the plain table; with the flag on it rolls back the connection's open
// transaction once open, and only then.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sql/SqlScript.h"
#include "tests/platform/sql/FbTestServer.h"
#include "transfer/ZQ8DefsTaula.h"

namespace {

// Gives each test its own database file with two documents in it, VLE_F001 under ID 1 and VLC_F001
// under ID 2. The expected names and counts below rest on these two rows.
class TaulaTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FB_SERVER();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        // Both locales run each test at once: the process keeps them apart.
        path_ = FbEnv("ZQ_FB_DIR") + "/transfer_taula_" + name + "_" + std::to_string(getpid()) + ".fdb";
        ASSERT_TRUE(FbCreateTestDatabase(conn_, path_));
        conn_.ExecSQL("CREATE TABLE DOCUMENTOS (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40))");
        conn_.ExecSQL("INSERT INTO DOCUMENTOS VALUES (1, 'VLE_F001')");
        conn_.ExecSQL("INSERT INTO DOCUMENTOS VALUES (2, 'VLC_F001')");
    }
    void TearDown() override {
        // TearDown also runs when SetUp gave up early, so there may be no connection to close. The
        // file is removed only after closing, when the server no longer needs it.
        if (conn_.Connected()) {
            conn_.Close();
            std::filesystem::remove(path_);
        }
    }
    // The condition is spliced into the SQL as it stands, so callers pass literal text only.
    int64_t Count(const std::string& where) {
        TSqlQuery q(conn_);
        q.SQL = "SELECT COUNT(*) FROM DOCUMENTOS WHERE " + where;
        q.Open();
        int64_t n = q.Field(0).AsInt64();
        q.Close();
        return n;
    }
    std::string path_;
    TSqlConnection conn_;
};

}  // namespace

TEST_F(TaulaTest, WithTheFlagOffReadsAndPostsLikeThePlainTable) {
    {
        tZQ8Taula t(conn_, "DOCUMENTOS");
        t.Open();
        ASSERT_TRUE(t.Active());
        std::vector<std::string> names;
        for (; !t.Eof(); t.Next()) names.push_back(t.FieldByName("NOMBRE").AsString());
        EXPECT_EQ(names, (std::vector<std::string>{"VLE_F001", "VLC_F001"}));
        t.Append();
        t.SetField("ID", TSqlValue::FromInteger(3));
        t.SetField("NOMBRE", TSqlValue::FromText("VLTRCR"));
        t.Post();
        t.Close();
    }
    EXPECT_EQ(Count("ID = 3 AND NOMBRE = 'VLTRCR'"), 1);
    {
        tZQ8Taula t(conn_, "DOCUMENTOS");
        t.Open();
        // Edit comes straight after Open, so it changes the first record read, the one with ID 1.
        t.Edit();
        t.SetField("NOMBRE", TSqlValue::FromText("F001"));
        t.Post();
        t.Close();
    }
    EXPECT_EQ(Count("ID = 1 AND NOMBRE = 'F001'"), 1);
}

TEST_F(TaulaTest, WithTheFlagOffAnOpenTransactionIsKept) {
    conn_.StartTransaction();
    conn_.ExecSQL("INSERT INTO DOCUMENTOS VALUES (10, 'PENDIENTE')");
    tZQ8Taula t(conn_, "DOCUMENTOS");
    t.Open();
    // The insert of row 10 is still pending here. Had opening the table rolled it back, the count
    // after Commit would be 0 and not 1.
    EXPECT_TRUE(conn_.InTransaction());
    t.Close();
    conn_.Commit();
    EXPECT_EQ(Count("ID = 10"), 1);
}

TEST_F(TaulaTest, WithTheFlagOnTheOpenTransactionIsRolledBack) {
    conn_.StartTransaction();
    conn_.ExecSQL("INSERT INTO DOCUMENTOS VALUES (10, 'PENDIENTE')");
    tZQ8Taula t(conn_, "DOCUMENTOS");
    t.RollbackAfterOpen = true;
    t.Open();
    EXPECT_TRUE(t.Active());
    EXPECT_FALSE(conn_.InTransaction());
    t.Close();
    // Row 10 went with the transaction, while the two rows from SetUp were written before it began
    // and must still be there.
    EXPECT_EQ(Count("ID = 10"), 0);
    EXPECT_EQ(Count("1 = 1"), 2);
}

TEST_F(TaulaTest, WithTheFlagOnAndNoTransactionItOpensPlainly) {
    tZQ8Taula t(conn_, "DOCUMENTOS");
    t.RollbackAfterOpen = true;
    t.Open();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("ID").AsInt64(), 1);
    t.Close();
}

TEST_F(TaulaTest, PostLetsTheServersErrorThroughUnchanged) {
    tZQ8Taula t(conn_, "DOCUMENTOS");
    t.Open();
    t.Append();
    t.SetField("ID", TSqlValue::FromInteger(1));
    t.SetField("NOMBRE", TSqlValue::FromText("DUPLICADO"));
    try {
        t.Post();
        // FAIL returns from the test at once, so the checks after the catch run only when Post
        // threw.
        FAIL() << "a duplicate key was posted";
    } catch (const ESqlError& e) {
        EXPECT_NE(e.ErrorCode, 0);
        EXPECT_FALSE(e.Message.empty());
    }
    t.Close();
    // Counted by name because ID 1 exists anyway: only the name tells the refused row from the
    // original.
    EXPECT_EQ(Count("NOMBRE = 'DUPLICADO'"), 0);
}

TEST_F(TaulaTest, AddedTextIsEmptyUntilSet) {
    tZQ8Taula t(conn_, "DOCUMENTOS");
    // The table is never opened in this test, so these are the values a newly built object starts
    // with.
    EXPECT_EQ(t.GetText(), "");
    EXPECT_FALSE(t.RollbackAfterOpen);
    t.Text = "VL";
    EXPECT_EQ(t.GetText(), "VL");
}
