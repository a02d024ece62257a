/*
 * Splits SQL scripts without a server, then runs the connection, query, table, script and array
 * insert classes against a real Firebird server. Each server test gets a database of its own,
 * created through the fixture's conn_ before the body runs, so fixed table names such as T or U do
 * not clash. Most bodies write through one class and read back with a separate TSqlQuery on conn_,
 * so the check rests on what the server stored. Tests about logins, lost connections or rollback
 * open further connections to the same path_.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "tests/platform/sql/FbTestServer.h"

// ---- script splitting ------------------------------------------------------------

struct SplitCase {
    const char* name;
    const char* script;
    // Expected pieces in script order, without their terminator; inner line breaks and comments
    // stay as written.
    std::vector<std::string> statements;
};
class SplitScriptTest : public ::testing::TestWithParam<SplitCase> {};

// The whole vectors are compared, so a missing, extra or reordered statement fails as much as a
// wrong text.
TEST_P(SplitScriptTest, SplitsOnTerminatorOnly) {
    EXPECT_EQ(SplitSqlScript(GetParam().script), GetParam().statements) << GetParam().name;
}

// A terminator counts only outside quotes and comments. In "set term", the first ; ends CREATE
// GENERATOR G, then SET TERM ^ turns the ; after GEN_ID(G, 1) into plain text until END^ closes
// the trigger. SET TERM and DELIMITER lines switch the terminator and are not returned as
// statements, and pieces holding only blanks are dropped.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitScriptTest,
    ::testing::Values(
        SplitCase{"plain", "CREATE TABLE A (X INTEGER);\r\nINSERT INTO A VALUES (1);",
                  {"CREATE TABLE A (X INTEGER)", "INSERT INTO A VALUES (1)"}},
        SplitCase{"no final terminator", "SELECT 1 FROM X", {"SELECT 1 FROM X"}},
        SplitCase{"quoted terminator", "INSERT INTO A VALUES ('a;b');INSERT INTO \"B;\" VALUES (2);",
                  {"INSERT INTO A VALUES ('a;b')", "INSERT INTO \"B;\" VALUES (2)"}},
        SplitCase{"doubled quote", "SELECT 'O''Neil;' FROM X;", {"SELECT 'O''Neil;' FROM X"}},
        SplitCase{"comments", "-- a; b\nSELECT 1 /* ; */ FROM X;", {"-- a; b\nSELECT 1 /* ; */ FROM X"}},
        SplitCase{"set term",
                  "CREATE GENERATOR G;\r\nSET TERM ^ ;\r\nCREATE TRIGGER T FOR A\r\nAS\r\nBEGIN\r\n"
                  "  NEW.X = GEN_ID(G, 1);\r\nEND^\r\n\r\nSET TERM ; ^\r\n",
                  {"CREATE GENERATOR G",
                   "CREATE TRIGGER T FOR A\r\nAS\r\nBEGIN\r\n  NEW.X = GEN_ID(G, 1);\r\nEND"}},
        SplitCase{"set term then more", "SET TERM ^ ;\nA;B^\nSET TERM ; ^\nC;",
                  {"A;B", "C"}},
        SplitCase{"delimiter lines", "DELIMITER |\nCREATE TRIGGER T BEGIN SET X=1; END|\nDELIMITER ;\nSELECT 1;",
                  {"CREATE TRIGGER T BEGIN SET X=1; END", "SELECT 1"}},
        SplitCase{"empty statements dropped", ";;  ;\n", {}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "set
        // term then more" becomes "set_term_then_more". Two case names must not become equal
        // through this replacement.
        std::string n = info.param.name;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// ---- against the server ------------------------------------------------------------

class FbLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FB_SERVER();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterized test's name contains a slash, as in
        // ValueComesBackWithItsTypeAndNullness/text, which would act as a directory separator in
        // the path. The cast is needed because isalnum is undefined for negative char values.
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        // Both locales run each test at once: the process keeps them apart.
        path_ = FbEnv("ZQ_FB_DIR") + "/layer_" + name + "_" + std::to_string(getpid()) + ".fdb";
        // Leaves conn_ open on the new database, which is why the tests use it without calling
        // Open. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(FbCreateTestDatabase(conn_, path_));
    }
    void TearDown() override {
        // Only a database still in use is removed here. A test that ends with conn_ closed has to
        // see to its file itself, as the DropDatabase and killed attachment tests do. Close comes
        // first so that the file is no longer held by this connection.
        if (conn_.Connected()) {
            conn_.Close();
            std::filesystem::remove(path_);
        }
    }
    std::string path_;
    TSqlConnection conn_;
};

// One column type, a value written through a parameter and what reads back.
struct RoundTripCase {
    const char* name;
    const char* column;
    TSqlValue in;
    // Differs from the input where the column decides the type: the integer 7 written to
    // NUMERIC(9,2) comes back as money 70000, since money is held in ten-thousandths (7 * 10000).
    TSqlValue expected;
};
// GoogleTest finds this by overload lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }
// FbLayerTest is a plain fixture, so the parameter comes in through WithParamInterface, while
// SetUp and TearDown are inherited and run for every case.
class FbRoundTripTest : public FbLayerTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(FbRoundTripTest, ValueComesBackWithItsTypeAndNullness) {
    const auto& c = GetParam();
    conn_.ExecSQL(std::string("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V ") + c.column + ")");
    // The returned count of affected rows must be 1; the value travels as a parameter and never as
    // SQL text.
    EXPECT_EQ(conn_.ExecSQL("INSERT INTO T (ID, V) VALUES (?, ?)", {TSqlValue::FromInteger(1), c.in}), 1);
    TSqlQuery q(conn_);
    q.SQL = "SELECT V FROM T WHERE ID = ?";
    q.Params = {TSqlValue::FromInteger(1)};
    q.Open();
    ASSERT_FALSE(q.Eof());
    const TSqlValue& v = q.Field(0);
    EXPECT_EQ(v.IsNull, c.expected.IsNull) << c.name;
    // The type is checked for nulls too: a null read from a DATE column must still say it is a
    // date.
    EXPECT_EQ(v.Type, c.expected.Type) << c.name;
    // The payload is compared only for values that are not null. All three members are checked
    // whatever the type, so those a type does not use must also match the expected value.
    if (!c.expected.IsNull) {
        EXPECT_EQ(v.Text, c.expected.Text) << c.name;
        EXPECT_EQ(v.Int, c.expected.Int) << c.name;
        EXPECT_NEAR(v.Float, c.expected.Float, 1e-8) << c.name;
    }
}

// Money is given in ten-thousandths: 123456700 is 12345.67 and fits two decimals, while -12345 is
// -1.2345 and needs four. Dates count days from 30 December 1899, so -10 is 20 December 1899, and
// the .75 in 43529.75 is 18:00. The blob strings pass an explicit length of 4, because a plain
// literal would end at its zero byte. CHAR(10) pads "abc" with blanks, which must be gone on
// reading.
INSTANTIATE_TEST_SUITE_P(
    Types, FbRoundTripTest,
    ::testing::Values(
        RoundTripCase{"text", "CHAR(10)", TSqlValue::FromText("abc"), TSqlValue::FromText("abc")},
        RoundTripCase{"empty_text_stays_empty", "VARCHAR(10)", TSqlValue::FromText(""), TSqlValue::FromText("")},
        RoundTripCase{"null_text", "VARCHAR(10)", TSqlValue::Null(TSqlDataType::Text), TSqlValue::Null(TSqlDataType::Text)},
        // 0x80-0x9F of Windows-1252 (euro, S caron, ellipsis) pass unchanged through ISO8859_1
        RoundTripCase{"cp1252_bytes", "VARCHAR(10) CHARACTER SET ISO8859_1", TSqlValue::FromText("\x80\x8A\x85\xF1\xE7"),
                      TSqlValue::FromText("\x80\x8A\x85\xF1\xE7")},
        RoundTripCase{"integer", "INTEGER", TSqlValue::FromInteger(-123456), TSqlValue::FromInteger(-123456)},
        RoundTripCase{"bigint", "BIGINT", TSqlValue::FromInt64(9000000000123LL), TSqlValue::FromInt64(9000000000123LL)},
        RoundTripCase{"null_integer", "INTEGER", TSqlValue::Null(TSqlDataType::Integer), TSqlValue::Null(TSqlDataType::Integer)},
        RoundTripCase{"money_2_decimals", "NUMERIC(12,2)", TSqlValue::FromMoney(123456700), TSqlValue::FromMoney(123456700)},
        RoundTripCase{"money_4_decimals", "NUMERIC(18,4)", TSqlValue::FromMoney(-12345), TSqlValue::FromMoney(-12345)},
        RoundTripCase{"integer_into_numeric", "NUMERIC(9,2)", TSqlValue::FromInteger(7), TSqlValue::FromMoney(70000)},
        RoundTripCase{"float", "DOUBLE PRECISION", TSqlValue::FromFloat(3.25), TSqlValue::FromFloat(3.25)},
        RoundTripCase{"date", "DATE", TSqlValue::FromDate(43529), TSqlValue::FromDate(43529)},
        RoundTripCase{"date_before_1900", "DATE", TSqlValue::FromDate(-10), TSqlValue::FromDate(-10)},
        RoundTripCase{"datetime", "TIMESTAMP", TSqlValue::FromDateTime(43529.75), TSqlValue::FromDateTime(43529.75)},
        RoundTripCase{"null_date", "DATE", TSqlValue::Null(TSqlDataType::Date), TSqlValue::Null(TSqlDataType::Date)},
        RoundTripCase{"memo", "BLOB SUB_TYPE TEXT", TSqlValue::FromMemo("line1\r\nline2"), TSqlValue::FromMemo("line1\r\nline2")},
        RoundTripCase{"empty_memo_not_null", "BLOB SUB_TYPE TEXT", TSqlValue::FromMemo(""), TSqlValue::FromMemo("")},
        RoundTripCase{"blob_with_zero_bytes", "BLOB SUB_TYPE BINARY", TSqlValue::FromBlob(std::string("a\0b\xff", 4)),
                      TSqlValue::FromBlob(std::string("a\0b\xff", 4))},
        RoundTripCase{"large_blob", "BLOB SUB_TYPE BINARY", TSqlValue::FromBlob(std::string(100000, 'x')),
                      TSqlValue::FromBlob(std::string(100000, 'x'))},
        RoundTripCase{"null_blob", "BLOB SUB_TYPE BINARY", TSqlValue::Null(TSqlDataType::Blob), TSqlValue::Null(TSqlDataType::Blob)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FbLayerTest, WrongPasswordIsBadLogin) {
    TSqlConnection c;
    FbTestParams(c, path_);
    // Set after FbTestParams, so that only the password differs from a working login to a database
    // that SetUp has already created.
    c.Params.SetValue("Password", "wrong");
    try {
        c.Open();
        FAIL() << "connected with a wrong password";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind, TSqlErrorKind::BadLogin) << e.Message;
    }
    EXPECT_FALSE(c.Connected());
}

TEST_F(FbLayerTest, UnreachableServerIsNetworkError) {
    TSqlConnection c;
    FbTestParams(c, path_);
    c.Params.SetValue("Server", "127.0.0.1/1");
    try {
        c.Open();
        FAIL() << "connected to a closed port";
    } catch (const ESqlError& e) {
        // A failure to reach the server must not look like a refused password, or a caller would
        // ask the user for another one.
        EXPECT_NE(e.Kind, TSqlErrorKind::BadLogin);
        std::string m = e.Message;
        // Lowercased so that the search does not depend on the capitals in the client library's
        // message.
        for (char& ch : m) ch = char(tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(m.find("unable to complete network request to host"), std::string::npos) << e.Message;
    }
}

TEST_F(FbLayerTest, ServerMessageReachesCaller) {
    try {
        conn_.ExecSQL("SELECT * FROM NO_SUCH_TABLE");
        FAIL();
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind, TSqlErrorKind::Other);
        // The table name can only come from the server's own text, so finding it shows that the
        // detail was passed on.
        EXPECT_NE(e.Message.find("NO_SUCH_TABLE"), std::string::npos) << e.Message;
    }
}

TEST_F(FbLayerTest, ScriptCountsErrorsWhenContinuing) {
    TSqlScript s(conn_);
    s.ContinueOnError = true;
    s.SetRoot("CREATE TABLE A (X INTEGER);\nINSERT INTO NOPE VALUES (1);\nINSERT INTO A VALUES (1);\n"
              "INSERT INTO A VALUES ('x');\nINSERT INTO A VALUES (2);");
    // The second and fourth statements fail, one for an unknown table and one for a text that is
    // no integer. ExecuteAll then returns false instead of throwing, and the inserts of 1 and 2
    // still take effect.
    EXPECT_FALSE(s.ExecuteAll());
    EXPECT_EQ(s.TotalErrors, 2);
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*) FROM A";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 2);
}

TEST_F(FbLayerTest, ScriptStopsAtFirstErrorByDefault) {
    TSqlScript s(conn_);
    s.SetRoot("CREATE TABLE A (X INTEGER);\nINSERT INTO NOPE VALUES (1);\nINSERT INTO A VALUES (1);");
    EXPECT_THROW(s.ExecuteAll(), ESqlError);
    // The error is counted before the exception leaves ExecuteAll. The third statement is never
    // run, so A exists but is empty.
    EXPECT_EQ(s.TotalErrors, 1);
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*) FROM A";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 0);
}

TEST_F(FbLayerTest, TableAppendAndEditByPrimaryKey) {
    conn_.ExecSQL("CREATE TABLE U (K CHAR(5) NOT NULL PRIMARY KEY, N VARCHAR(20) DEFAULT 'dflt', Q INTEGER)");
    TSqlTable t(conn_, "U");
    t.Open();
    t.Append();
    t.SetField("K", TSqlValue::FromText("A"));
    t.SetField("Q", TSqlValue::FromInteger(1));
    t.Post();
    // The second row does the reverse of the first: N is set to an empty text, which must not fall
    // back to the default, and Q is left out, which must give null.
    t.Append();
    t.SetField("K", TSqlValue::FromText("B"));
    t.SetField("N", TSqlValue::FromText(""));
    t.Post();
    t.Close();
    // Reopening fetches the rows again, so the default that the server filled in for N becomes
    // visible. The checks below expect row A to come first.
    t.Open();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("K").AsString(), "A");
    EXPECT_EQ(t.FieldByName("N").AsString(), "dflt");   // not set: the column default applies
    // Edit works on the current row, A, and Post must find it by its key K: only A's Q may become
    // 42, while B's stays null.
    t.Edit();
    t.SetField("Q", TSqlValue::FromInteger(42));
    t.Post();
    TSqlQuery q(conn_);
    q.SQL = "SELECT K, N, Q FROM U ORDER BY K";
    q.Open();
    EXPECT_EQ(q.Field(2).AsInt64(), 42);
    q.Next();
    EXPECT_EQ(q.Field(0).AsString(), "B");
    EXPECT_FALSE(q.Field(1).IsNull);   // the empty text stays a text
    EXPECT_TRUE(q.Field(2).IsNull);
}

TEST_F(FbLayerTest, TableNameCannotInjectSql) {
    conn_.ExecSQL("CREATE TABLE U (K INTEGER)");
    TSqlTable t(conn_, "U; DROP TABLE U");
    EXPECT_THROW(t.Open(), ESqlError);
    TSqlQuery q(conn_);
    // Reads the system table instead of U itself, so a dropped U shows as a count of 0 and not as
    // another error.
    q.SQL = "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 1);
}

// Array DML: batches of mixed types, counts checked, values intact.
struct ArrayCase {
    const char* name;
    int rows;
    int batch;
};
void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }
class FbArrayDmlTest : public FbLayerTest, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(FbArrayDmlTest, InsertsEveryRowWithItsValues) {
    conn_.ExecSQL("CREATE TABLE W (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(60), M NUMERIC(12,2), "
                  "D DATE, F DOUBLE PRECISION, B BLOB SUB_TYPE TEXT, C CHAR(3) DEFAULT 'z')");
    // C is left out of the column list, so each row has to get its default 'z' from the server.
    TSqlArrayDML a(conn_, "INSERT INTO W (ID, T, M, D, F, B) VALUES (?, ?, ?, ?, ?, ?)");
    a.BatchSize = GetParam().batch;
    conn_.StartTransaction();
    for (int i = 0; i < GetParam().rows; ++i) {
        // The null test comes before the empty one: row 35 divides by both 7 and 5 and is null,
        // while row 5 is empty. Money grows by 100 ten-thousandths a row, which is 0.01, the
        // smallest step that M can hold.
        a.AddRow({TSqlValue::FromInteger(i),
                  i % 7 == 0 ? TSqlValue::Null(TSqlDataType::Text) : TSqlValue::FromText(i % 5 == 0 ? "" : "row " + std::to_string(i)),
                  TSqlValue::FromMoney(int64_t(i) * 100), TSqlValue::FromDate(40000 + i % 300),
                  TSqlValue::FromFloat(i / 4.0), i % 3 == 0 ? TSqlValue::Null(TSqlDataType::Memo) : TSqlValue::FromMemo("memo" + std::to_string(i))});
    }
    // Rows can still be waiting in the object, as with 37 rows and a batch size of 1000, so Flush
    // has to come before Commit.
    a.Flush();
    conn_.Commit();
    EXPECT_EQ(a.RowsInserted(), GetParam().rows);
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*), SUM(ID), SUM(M), COUNT(T), SUM(CASE WHEN T = '' THEN 1 ELSE 0 END), COUNT(B), "
            "SUM(D - CAST('1999-01-01' AS DATE)), MIN(C) FROM W";
    q.Open();
    int n = GetParam().rows;
    int64_t sumId = int64_t(n) * (n - 1) / 2;
    // Rounds n / 7 up, because row 0 is already null: 37 rows give 43 / 7 = 6, namely rows 0, 7,
    // 14, 21, 28 and 35.
    int nulls = (n + 6) / 7, empties = 0, blobs = 0;
    int64_t sumDays = 0;
    for (int i = 0; i < n; ++i) {
        if (i % 7 != 0 && i % 5 == 0) ++empties;
        if (i % 3 != 0) ++blobs;
        sumDays += 40000 + i % 300 - 36161;   // 36161 is 1 Jan 1999
    }
    EXPECT_EQ(q.Field(0).AsInt64(), n);
    EXPECT_EQ(q.Field(1).AsInt64(), sumId);
    EXPECT_EQ(q.Field(2).AsMoneyRaw(), sumId * 100);
    EXPECT_EQ(q.Field(3).AsInt64(), n - nulls);
    EXPECT_EQ(q.Field(4).AsInt64(), empties);
    EXPECT_EQ(q.Field(5).AsInt64(), blobs);
    EXPECT_EQ(q.Field(6).AsInt64(), sumDays);
    EXPECT_EQ(q.Field(7).AsString(), "z");
}

// 2503 rows make two full batches and one of 503; 250 rows in sevens make 35 full batches and one
// of 5.
INSTANTIATE_TEST_SUITE_P(Batches, FbArrayDmlTest,
                         ::testing::Values(ArrayCase{"one_row", 1, 1000}, ArrayCase{"partial_batch", 37, 1000},
                                           ArrayCase{"several_batches", 2503, 1000}, ArrayCase{"small_batches", 250, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// One prepared block carries batches of every size: the rows a batch leaves
// unused are never inserted (NOT NULL would refuse them), whether the block
// was prepared ahead for more rows or made for a smaller first batch.
TEST_F(FbLayerTest, ArrayDmlBatchesOfEverySizeInsertExactlyTheirRows) {
    conn_.ExecSQL("CREATE TABLE S (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(20) NOT NULL, N INTEGER)");
    // Shared by both blocks below, so the IDs run on from one statement to the next without a
    // repeat: 225 rows from the first and 37 from the second.
    int next = 0;
    std::vector<std::string> expected;
    auto batch = [&](int rows) {
        std::vector<std::vector<TSqlValue>> out;
        for (int r = 0; r < rows; ++r, ++next) {
            std::string t = "r" + std::to_string(next);
            // Mirrors the text built from the result set further down; "-" stands for the null N
            // of every fourth row.
            expected.push_back(std::to_string(next) + " " + t + " " + (next % 4 ? std::to_string(next) : "-"));
            out.push_back({TSqlValue::FromInteger(next), TSqlValue::FromText(t),
                           next % 4 ? TSqlValue::FromInteger(next) : TSqlValue::Null(TSqlDataType::Integer)});
        }
        return out;
    };
    {
        TSqlArrayDML ahead(conn_, "INSERT INTO S (ID, T, N) VALUES (?, ?, ?)");
        ahead.Prepare(50);
        // The sizes go below, up to and beyond the 50 rows prepared for, and shrink again after
        // the 120, so a small batch follows a larger one twice over.
        for (int rows : {3, 50, 1, 49, 120, 2}) EXPECT_EQ(ahead.Insert(batch(rows)), rows);
    }
    {
        TSqlArrayDML small(conn_, "INSERT INTO S (T, ID, N) VALUES (?, ?, ?)");
        for (int rows : {4, 30, 3}) {
            auto b = batch(rows);
            // This statement takes T before ID, so the first two values of each row change places
            // to match its markers.
            for (auto& row : b) std::swap(row[0], row[1]);
            EXPECT_EQ(small.Insert(b), rows);
        }
    }
    std::vector<std::string> got;
    TSqlQuery q(conn_);
    q.SQL = "SELECT ID, T, N FROM S ORDER BY ID";
    for (q.Open(); !q.Eof(); q.Next())
        got.push_back(q.Field(0).AsString() + " " + q.Field(1).AsString() + " " +
                      (q.Field(2).IsNull ? "-" : q.Field(2).AsString()));
    EXPECT_EQ(got, expected);
}

// An INSERT from a query may insert no row for a set of values: its batches
// are counted by the server and a shortfall is an error, never a success.
TEST_F(FbLayerTest, ArrayDmlInsertFromQueryReportsRowsNotInserted) {
    conn_.ExecSQL("CREATE TABLE Q (ID INTEGER NOT NULL PRIMARY KEY)");
    TSqlArrayDML a(conn_, "INSERT INTO Q (ID) SELECT ? FROM RDB$DATABASE WHERE ? = 1");
    std::vector<std::vector<TSqlValue>> all, some;
    for (int i = 0; i < 40; ++i) {
        all.push_back({TSqlValue::FromInteger(i), TSqlValue::FromInteger(1)});
        // The second value feeds WHERE ? = 1, so rows 0, 7, 14, 21, 28 and 35 select nothing and
        // only 34 of the 40 could be inserted. IDs start at 100 to avoid a key clash, which would
        // raise an error for another reason.
        some.push_back({TSqlValue::FromInteger(100 + i), TSqlValue::FromInteger(i % 7 ? 1 : 0)});
    }
    EXPECT_EQ(a.Insert(all), 40);
    EXPECT_THROW(a.Insert(some), ESqlError);
    // The row count of the DELETE shows that the first batch outlived the failure of the second.
    EXPECT_EQ(conn_.ExecSQL("DELETE FROM Q WHERE ID < 100"), 40);
}

TEST_F(FbLayerTest, ArrayDmlFailureInsertsNothingOfThatBatch) {
    conn_.ExecSQL("CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY)");
    TSqlArrayDML a(conn_, "INSERT INTO K (ID) VALUES (?)");
    // The last row repeats key 3, so the error comes only after nine good rows, and these must not
    // remain either.
    for (int i = 0; i < 10; ++i) a.AddRow({TSqlValue::FromInteger(i == 9 ? 3 : i)});
    EXPECT_THROW(a.Flush(), ESqlError);
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*) FROM K";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 0);
}

TEST_F(FbLayerTest, ArrayDmlWideRowsSplitWithinBlockLimits) {
    // 40 columns of 200 characters: far more than 64 KB for 1000 rows
    std::string cols, marks, ddl = "CREATE TABLE WIDE (ID INTEGER";
    // The column list, the markers and the DDL grow in the same loop so that their counts agree.
    // Each piece starts with a comma because ID comes first.
    for (int c = 0; c < 40; ++c) {
        ddl += ", C" + std::to_string(c) + " VARCHAR(200)";
        cols += ", C" + std::to_string(c);
        marks += ", ?";
    }
    conn_.ExecSQL(ddl + ")");
    TSqlArrayDML a(conn_, "INSERT INTO WIDE (ID" + cols + ") VALUES (?" + marks + ")");
    for (int i = 0; i < 1000; ++i) {
        std::vector<TSqlValue> row{TSqlValue::FromInteger(i)};
        // Every text fills its column, so a row carries 8000 characters besides the ID, and all
        // 1000 rows carry 8 million.
        for (int c = 0; c < 40; ++c) row.push_back(TSqlValue::FromText(std::string(200, char('a' + c % 26))));
        a.AddRow(std::move(row));
    }
    a.Flush();
    EXPECT_EQ(a.RowsInserted(), 1000);
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*), SUM(CHAR_LENGTH(C39)) FROM WIDE";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 1000);
    // The last column is the one checked: 1000 rows of 200 characters, so a text cut short or lost
    // at the end of a row lowers the sum.
    EXPECT_EQ(q.Field(1).AsInt64(), 200000);
}

TEST_F(FbLayerTest, DropDatabaseRemovesTheFile) {
    conn_.ExecSQL("CREATE TABLE HALF (X INTEGER)");
    conn_.DropDatabase();
    // With the connection closed by the drop, TearDown has nothing left to do.
    EXPECT_FALSE(conn_.Connected());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FbLayerTest, ArrayDmlNarrowRowsStayWithinRequestLimits) {
    conn_.ExecSQL("CREATE TABLE N1 (ID INTEGER)");
    TSqlArrayDML a(conn_, "INSERT INTO N1 (ID) VALUES (?)");
    for (int i = 0; i < 1000; ++i) a.AddRow({TSqlValue::FromInteger(i)});
    a.Flush();
    EXPECT_EQ(a.RowsInserted(), 1000);
    TSqlQuery q(conn_);
    // The table has no key to refuse repeats, so DISTINCT is what reveals a row sent twice in
    // place of another.
    q.SQL = "SELECT COUNT(DISTINCT ID) FROM N1";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 1000);
}

// Rows of an array insert reach the table in the order given, across the
// blocks of a batch and across batches: a key the server generates for each
// row on insert follows that order.
TEST_F(FbLayerTest, ArrayDmlRowsArriveInTheirOrder) {
    conn_.ExecSQL("CREATE TABLE ORD (ID INTEGER NOT NULL PRIMARY KEY, SEQ INTEGER NOT NULL, T VARCHAR(8))");
    conn_.ExecSQL("CREATE GENERATOR ORD_GEN");
    conn_.ExecSQL("CREATE TRIGGER ORD_BI FOR ORD ACTIVE BEFORE INSERT POSITION 0 AS "
                  "BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(ORD_GEN, 1); END");
    // ID is not supplied, so the trigger sees null and draws the next generator value, which
    // records the order of arrival.
    TSqlArrayDML a(conn_, "INSERT INTO ORD (SEQ, T) VALUES (?, ?)");
    a.BatchSize = 300;
    conn_.StartTransaction();
    const int rows = 1001;   // batches of 300 and a last one of 101, none a whole number of blocks
    for (int i = 0; i < rows; ++i)
        a.AddRow({TSqlValue::FromInteger(i), i % 9 ? TSqlValue::FromText("t" + IntToStr(i))
                                                   : TSqlValue::Null(TSqlDataType::Text)});
    a.Flush();
    conn_.Commit();
    EXPECT_EQ(a.RowsInserted(), rows);
    TSqlQuery q(conn_);
    q.SQL = "SELECT SEQ, T FROM ORD ORDER BY ID";
    int expected = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++expected) {
        // Sorted by ID, SEQ must count 0, 1, 2 and so on. The first row out of place ends the
        // test, as those after it would only repeat the failure.
        ASSERT_EQ(q.Field(0).AsInt64(), expected);
        EXPECT_EQ(q.Field(1).IsNull, expected % 9 == 0) << expected;
        if (expected % 9) EXPECT_EQ(q.Field(1).AsString(), "t" + IntToStr(expected));
    }
    // Rows missing from the end would simply finish the loop early; only this count notices them.
    EXPECT_EQ(expected, rows);
}

TEST_F(FbLayerTest, KilledAttachmentIsConnectionLost) {
    TSqlQuery id(conn_);
    id.SQL = "SELECT CURRENT_CONNECTION FROM RDB$DATABASE";
    id.Open();
    int64_t mine = id.Field(0).AsInt64();
    id.Close();
    TSqlConnection other;
    FbTestParams(other, path_);
    other.Open();
    // In Firebird, deleting a row from MON$ATTACHMENTS ends that attachment. It is done from a
    // second connection, so conn_ learns of it only at its next statement.
    other.ExecSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {TSqlValue::FromInteger(mine)});
    other.Close();
    try {
        conn_.ExecSQL("SELECT 1 FROM RDB$DATABASE");
        FAIL() << "the killed attachment still answered";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind, TSqlErrorKind::ConnectionLost) << e.Message;
    }
    // Close has to cope with an attachment that is already gone. The file is removed here because
    // TearDown does so only while conn_ is connected.
    conn_.Close();
    std::filesystem::remove(path_);
}

TEST_F(FbLayerTest, CloseCommitsButDroppingRollsBack) {
    conn_.ExecSQL("CREATE TABLE TX (X INTEGER)");
    {
        // Goes out of scope with its transaction open and without Close, so its row must be rolled
        // back.
        TSqlConnection c;
        FbTestParams(c, path_);
        c.Open();
        c.StartTransaction();
        c.ExecSQL("INSERT INTO TX VALUES (1)");
    }   // dropped on the way out of an error: nothing kept
    {
        TSqlConnection c;
        FbTestParams(c, path_);
        c.Open();
        c.StartTransaction();
        c.ExecSQL("INSERT INTO TX VALUES (2)");
        c.Close();
    }
    TSqlQuery q(conn_);
    // LIST joins the values into one text, so a single comparison covers both connections: a kept
    // first row would show up beside the 2.
    q.SQL = "SELECT LIST(X) FROM TX";
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), "2");
}

TEST_F(FbLayerTest, OverlongTextIsRefusedNotCut) {
    conn_.ExecSQL("CREATE TABLE LT (V VARCHAR(10), B BLOB SUB_TYPE TEXT)");
    EXPECT_THROW(conn_.ExecSQL("INSERT INTO LT (V) VALUES (?)", {TSqlValue::FromText(std::string(11, 'x'))}), ESqlError);
    // Longer than any Firebird VARCHAR can be, so this has to be refused as well as the text that
    // is one character too long. The same length is accepted below for the blob column.
    EXPECT_THROW(conn_.ExecSQL("INSERT INTO LT (V) VALUES (?)", {TSqlValue::FromText(std::string(40000, 'x'))}), ESqlError);
    conn_.ExecSQL("INSERT INTO LT (B) VALUES (?)", {TSqlValue::FromMemo(std::string(40000, 'x'))});
    TSqlQuery q(conn_);
    q.SQL = "SELECT COUNT(*), MAX(CHAR_LENGTH(B)) FROM LT";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 1);
    EXPECT_EQ(q.Field(1).AsInt64(), 40000);
}

// Texts of an array insert keep their bytes and their length in VARCHAR and
// CHAR columns, whatever their length up to the column's; one longer than its
// column is refused with its batch, never cut, alone or among shorter ones.
TEST_F(FbLayerTest, ArrayDmlTextsKeepTheirBytesUpToTheColumnsLength) {
    conn_.ExecSQL("CREATE TABLE TT (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10) CHARACTER SET ISO8859_1, "
                  "C CHAR(4), N INTEGER)");
    const std::vector<std::string> texts = {"", " ", "ab  ", "exactly10!", "\x80\x8A\x85\xF1\xE7\xFF", "x",
                                            "  lead", std::string("a\tb\r\n", 5)};
    TSqlArrayDML a(conn_, "INSERT INTO TT (ID, V, C, N) VALUES (?, ?, ?, ?)");
    // N is an INTEGER column fed with text, so "7" for row 1 must arrive as the number 7. C gets
    // only the first four bytes, its full width.
    for (size_t i = 0; i < texts.size(); ++i)
        a.AddRow({TSqlValue::FromInteger(int(i)), TSqlValue::FromText(texts[i]),
                  TSqlValue::FromText(texts[i].substr(0, 4)), TSqlValue::FromText(std::to_string(i * 7))});
    a.Flush();
    TSqlQuery q(conn_);
    q.SQL = "SELECT ID, V, OCTET_LENGTH(V), C, N FROM TT ORDER BY ID";
    q.Open();
    for (size_t i = 0; i < texts.size(); ++i, q.Next()) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Field(1).AsString(), texts[i]);
        // The length is measured by the server, so trailing blanks lost from "ab  " or added to a
        // shorter text show up here.
        EXPECT_EQ(q.Field(2).AsInt64(), int64_t(texts[i].size()));
        // CHAR columns are padded with blanks and read back without them, so trailing blanks of
        // the original cannot survive: "ab  " is expected as "ab" and " " as an empty text.
        std::string c = texts[i].substr(0, 4);
        while (!c.empty() && c.back() == ' ') c.pop_back();
        EXPECT_EQ(q.Field(3).AsString(), c);
        EXPECT_EQ(q.Field(4).AsInt64(), int64_t(i * 7));
    }
    EXPECT_TRUE(q.Eof());
    // Closed so that the same query object can take another statement in the loop below.
    q.Close();
    for (const std::string& longer : {std::string("eleven char"), std::string(300, 'y')}) {
        SCOPED_TRACE(longer.size());
        TSqlArrayDML b(conn_, "INSERT INTO TT (ID, V) VALUES (?, ?)");
        b.AddRow({TSqlValue::FromInteger(100), TSqlValue::FromText("short")});
        // The overlong text sits between two that fit, one of 11 characters and then one of 300.
        // The count of IDs from 100 up must be 0, so neither neighbour may stay.
        b.AddRow({TSqlValue::FromInteger(101), TSqlValue::FromText(longer)});
        b.AddRow({TSqlValue::FromInteger(102), TSqlValue::FromText("after")});
        EXPECT_THROW(b.Flush(), ESqlError);
        q.SQL = "SELECT COUNT(*) FROM TT WHERE ID >= 100";
        q.Open();
        EXPECT_EQ(q.Field(0).AsInt64(), 0);
        q.Close();
    }
}
