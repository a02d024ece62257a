// The SQL layer on a real MariaDB server: values both ways, parameters,
// array DML in both forms, scripts with DELIMITER, error kinds, tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/sql/MyTestServer.h"

namespace {

// Adds the process id to the base, so process 4711 gets ZQ_LAYER4711. Names built from it don't
// collide with those of another test process running beside this one.
std::string P() { return MyTestPrefix("ZQ_LAYER"); }

// Fixed once at static initialization and used by each test of this process, which is why SetUp
// has to rebuild the database between tests.
const std::string kDb = P() + "_TEST";

class MySqlLayer : public ::testing::Test {
protected:
    // Each test starts in an empty database with conn open on it, so the tests can all create
    // tables named T or A without dropping them first.
    void SetUp() override {
        REQUIRE_MY_SERVER();
        MyCreateTestDatabase(conn, kDb);
    }
    // googletest calls TearDown even after SetUp skipped the test, hence the second check for a
    // server. The drop runs on a connection of its own while conn still exists, so a test must not
    // leave a transaction open on conn: its metadata locks would keep the DROP waiting.
    void TearDown() override {
        if (MyTestServerReady()) MyServerExec({std::string("DROP DATABASE IF EXISTS ") + kDb});
    }
    TSqlConnection conn;
};

// One value and the column it travels through. column is pasted into the CREATE TABLE as the SQL
// type; readType is the type the layer must report when reading back, and it also selects how the
// two values are compared.
struct ValueCase {
    const char* name;
    const char* column;
    TSqlValue value;
    TSqlDataType readType;
};

class MySqlValueRoundTrip : public MySqlLayer, public ::testing::WithParamInterface<ValueCase> {};

// The value goes in as a parameter and comes back through a query that has a parameter too, so
// both binding directions are exercised. The reported field type and the NULL flag are checked
// apart from the content.
TEST_P(MySqlValueRoundTrip, ValueComesBackAsWritten) {
    const ValueCase& c = GetParam();
    conn.ExecSQL(std::string("CREATE TABLE T (ID INT PRIMARY KEY, V ") + c.column + ")");
    conn.ExecSQL("INSERT INTO T (ID, V) VALUES (1, ?)", {c.value});
    TSqlQuery q(conn);
    q.SQL = "SELECT V FROM T WHERE ID = ?";
    q.Params = {TSqlValue::FromInteger(1)};
    q.Open();
    ASSERT_FALSE(q.Eof());
    const TSqlValue& v = q.Field(0);
    EXPECT_EQ(q.FieldType(0), c.readType);
    EXPECT_EQ(v.IsNull, c.value.IsNull);
    // Amounts are compared in their raw integer form, so no floating-point error can hide a lost
    // decimal. Dates and times are fractions of a day: the tolerance of 1e-6 is about 0.09
    // seconds, well below the whole second these columns store.
    switch (c.readType) {
    case TSqlDataType::Money: EXPECT_EQ(v.AsMoneyRaw(), c.value.AsMoneyRaw()); break;
    case TSqlDataType::Integer: case TSqlDataType::Int64: EXPECT_EQ(v.AsInt64(), c.value.AsInt64()); break;
    case TSqlDataType::Float: case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time:
        EXPECT_NEAR(v.AsFloat(), c.value.AsFloat(), 1e-6);
        break;
    default: EXPECT_EQ(v.Text, c.value.Text); break;
    }
}

// Every byte value from 0 to 255 once. The string begins with a NUL and contains quotes and a
// backslash, so it survives only if its length is carried along and nothing is cut or unescaped on
// the way.
std::string AllBytes() {
    std::string s;
    for (int i = 0; i < 256; ++i) s += char(i);
    return s;
}

// Raw amounts count ten-thousandths: -1234500 is -123.45 and 98765432101 is 9876543.2101. Dates
// count days from 1899-12-30 and times are parts of a day, so 43105.5 is noon and 0.75 is 18:00. A
// literal such as "\xF1" "a" is split because a hex escape would otherwise take the following
// letter a as another digit. The names become test names, so they must be unique and without
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Types, MySqlValueRoundTrip,
    ::testing::Values(
        // the euro sign, curly quotes and accented letters are 1252 bytes
        ValueCase{"Text1252", "VARCHAR(40)", TSqlValue::FromText("Pe\xF1" "a \x80 \x93x\x94 \xC0\xE7"), TSqlDataType::Text},
        ValueCase{"EmptyTextStaysEmpty", "VARCHAR(10)", TSqlValue::FromText(""), TSqlDataType::Text},
        ValueCase{"QuotesAndBackslash", "VARCHAR(40)", TSqlValue::FromText("O'Neil \\x \"y\" ?"), TSqlDataType::Text},
        ValueCase{"NullText", "VARCHAR(10)", TSqlValue::Null(TSqlDataType::Text), TSqlDataType::Text},
        ValueCase{"Integer", "INT", TSqlValue::FromInteger(-2147483647), TSqlDataType::Integer},
        ValueCase{"BigInt", "BIGINT", TSqlValue::FromInt64(9000000000123LL), TSqlDataType::Int64},
        ValueCase{"Money", "DECIMAL(13,2)", TSqlValue::FromMoney(-1234500), TSqlDataType::Money},
        ValueCase{"MoneyFourDecimals", "DECIMAL(14,4)", TSqlValue::FromMoney(98765432101LL), TSqlDataType::Money},
        ValueCase{"Float", "DOUBLE", TSqlValue::FromFloat(3.25e-3), TSqlDataType::Float},
        ValueCase{"Date", "DATE", TSqlValue::FromDate(43105), TSqlDataType::Date},                 // 2018-01-05
        ValueCase{"OldDate", "DATE", TSqlValue::FromDate(2), TSqlDataType::Date},                  // 1900-01-01
        ValueCase{"DateTime", "DATETIME", TSqlValue::FromDateTime(43105.5), TSqlDataType::DateTime},
        ValueCase{"Time", "TIME", TSqlValue::FromTime(0.75), TSqlDataType::Time},
        ValueCase{"Memo", "LONGTEXT", TSqlValue::FromMemo("l\xEDnea 1\r\nl\xEDnea 2"), TSqlDataType::Memo},
        ValueCase{"BlobAllBytes", "LONGBLOB", TSqlValue::FromBlob(AllBytes()), TSqlDataType::Blob}),
    [](const auto& info) { return std::string(info.param.name); });

// The statement has three question marks but takes one value: those in the literal and in the
// comment must be passed over when placeholders are counted. The value itself holds a quote and a
// comment start, which must arrive as plain text.
TEST_F(MySqlLayer, QuestionMarksInLiteralsAndCommentsAreNotParameters) {
    conn.ExecSQL("CREATE TABLE T (A VARCHAR(20), B VARCHAR(20))");
    conn.ExecSQL("INSERT INTO T (A, B) VALUES ('why?', /* ? */ ?)", {TSqlValue::FromText("x')--")});
    EXPECT_EQ(MyClient("SELECT A, B FROM T;", kDb), "why?\tx')--\n");
}

TEST_F(MySqlLayer, LiteralsInTheStatementTextAre1252Too) {
    conn.ExecSQL("CREATE TABLE T (A VARCHAR(20) DEFAULT 'A\xF1" "o', B VARCHAR(20))");
    conn.ExecSQL("INSERT INTO T (B) VALUES ('Garc\xED" "a \x80')");
    // Read by the server's own client in UTF-8, because a wrong conversion made equally on writing
    // and reading would cancel out within the layer. Byte F1 must have become C3 B1, and 80, the
    // euro sign, E2 82 AC.
    EXPECT_EQ(MyClient("SELECT A, B FROM T;", kDb), "A\xC3\xB1" "o\tGarc\xC3\xAD" "a \xE2\x82\xAC\n");
    TSqlQuery q(conn);
    // The literal in the WHERE clause needs the same conversion; left as 1252 bytes it would not
    // match the stored text and no row would come back.
    q.SQL = "SELECT B FROM T WHERE B = 'Garc\xED" "a \x80'";
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).Text, "Garc\xED" "a \x80");
}

// One placeholder is given no value, then two. Both must raise an error, rather than a missing
// value passing as NULL or a surplus one being dropped.
TEST_F(MySqlLayer, WrongParameterCountIsRefused) {
    conn.ExecSQL("CREATE TABLE T (A INT)");
    EXPECT_THROW(conn.ExecSQL("INSERT INTO T (A) VALUES (?)", {}), ESqlError);
    EXPECT_THROW(conn.ExecSQL("INSERT INTO T (A) VALUES (?)", {TSqlValue::FromInteger(1), TSqlValue::FromInteger(2)}),
                 ESqlError);
}

TEST_F(MySqlLayer, RollbackUndoesRowsOfTheTransaction) {
    // InnoDB is named because an engine without transactions would keep the row in spite of the
    // rollback.
    conn.ExecSQL("CREATE TABLE T (A INT) ENGINE=INNODB");
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T (A) VALUES (1)");
    conn.Rollback();
    // A second transaction on the same connection shows that it stays usable after a rollback. The
    // client is another session, so it sees what was committed: the 2 and not the 1.
    conn.StartTransaction();
    conn.ExecSQL("INSERT INTO T (A) VALUES (2)");
    conn.Commit();
    EXPECT_EQ(MyClient("SELECT A FROM T;", kDb), "2\n");
}

// A query that only reads runs without a transaction around it (its rows
// come whole when it runs); any other statement still gets one of its own.
TEST_F(MySqlLayer, OnlyReadingQueriesRunWithoutATransactionOfTheirOwn) {
    conn.ExecSQL("CREATE TABLE T (SELECTION INT) ENGINE=INNODB");
    conn.ExecSQL("INSERT INTO T (SELECTION) VALUES (7)");
    // Leading blanks, lower case, comments, an opening parenthesis and a star right after the
    // keyword must not stop a SELECT from being recognized. The word inside a comment must not
    // make SHOW TABLES count as one.
    const struct {
        const char* sql;
        bool reads;
    } cases[] = {
        {"SELECT SELECTION FROM T", true},
        {"  select SELECTION from T", true},
        {"-- the rows\r\n/* all */ (SELECT SELECTION FROM T)", true},
        {"SELECT*FROM T", true},
        {"SHOW TABLES", false},
        {"/* SELECT */ SHOW TABLES", false},
        {"CALL NO_SUCH_PROCEDURE()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        TSqlQuery q(conn);
        q.SQL = c.sql;
        // The CALL fails in Open because the procedure doesn't exist. An error is accepted just
        // for the cases that don't read, and it must not leave the transaction begun for the
        // statement open.
        try {
            q.Open();
        } catch (const ESqlError&) {
            ASSERT_FALSE(c.reads);
            EXPECT_FALSE(conn.InTransaction());   // its own transaction undone
            continue;
        }
        // For a statement that isn't a plain read, the transaction stays open as long as the query
        // does; Close has to end it, as the check after it shows.
        EXPECT_EQ(conn.InTransaction(), !c.reads);
        if (c.reads) {
            EXPECT_EQ(q.Field(0).AsInt64(), 7);
        }
        q.Close();
        EXPECT_FALSE(conn.InTransaction());
    }
    // inside the caller's transaction a reading query sees its rows
    conn.StartTransaction();
    // This row is uncommitted when the query runs. The count of 2, the earlier 7 and this 8, shows
    // that the query runs inside the caller's transaction.
    conn.ExecSQL("INSERT INTO T (SELECTION) VALUES (8)");
    {
        TSqlQuery q(conn);
        q.SQL = "SELECT COUNT(*) FROM T";
        q.Open();
        EXPECT_EQ(q.Field(0).AsInt64(), 2);
    }
    // The query has gone out of scope by now. Its end must not finish a transaction it didn't
    // start, or the rollback below could no longer remove the 8.
    EXPECT_TRUE(conn.InTransaction());
    conn.Rollback();
    EXPECT_EQ(MyClient("SELECT COUNT(*) FROM T;", kDb), "1\n");
}

// ---- array DML -------------------------------------------------------------

struct ArrayCase {
    const char* name;
    const char* mode;   // "" array binding, "Values" multi-row VALUES
    int rows;
    int blobBytes;      // per row; large rows make batches split by bytes
    int batchSize;
};

// Shares the fixture's database and adds the parameter, so the plain tests of MySqlLayer run once
// and not once per case.
class MySqlArrayDml : public MySqlLayer, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(MySqlArrayDml, EveryRowArrivesWithItsValues) {
    const ArrayCase& c = GetParam();
    // SetUp opened conn without an ArrayDML setting, so it is closed and opened again.
    // MyTestParams clears the list, which is why the mode is added after that call.
    conn.Close();
    MyTestParams(conn, kDb);
    if (*c.mode) conn.Params.Add(std::string("ArrayDML=") + c.mode);
    conn.Open();
    conn.ExecSQL("CREATE TABLE T (ID INT PRIMARY KEY, S VARCHAR(30), M DECIMAL(12,2), D DATE, B LONGBLOB)");
    TSqlArrayDML dml(conn, "INSERT INTO T (ID, S, M, D, B) VALUES (?, ?, ?, ?, ?)");
    dml.BatchSize = c.batchSize;
    // NULLs fall on every 7th row for the text and every 5th for the date, so within 35 rows each
    // mix of NULL and value occurs. The amount grows by 1.2345 a row, more decimals than the
    // column M keeps, so the server has to round.
    for (int i = 0; i < c.rows; ++i) {
        std::string blob(size_t(c.blobBytes), char('a' + i % 26));
        dml.AddRow({TSqlValue::FromInteger(i),
                    i % 7 == 0 ? TSqlValue::Null(TSqlDataType::Text) : TSqlValue::FromText("fila \xF1 " + std::to_string(i)),
                    TSqlValue::FromMoney(int64_t(i) * 12345),
                    i % 5 == 0 ? TSqlValue::Null(TSqlDataType::Date) : TSqlValue::FromDate(43101 + i % 300),
                    TSqlValue::FromBlob(blob)});
    }
    // Sends the rows still waiting; the total is complete after this call.
    dml.Flush();
    EXPECT_EQ(dml.RowsInserted(), c.rows);
    int last = c.rows - 1;
    std::string expect = std::to_string(c.rows) + "\t" + std::to_string(c.blobBytes) + "\n";
    // The longest blob must have its full size, so a large row cut short in every batch would show
    // here.
    EXPECT_EQ(MyClient("SELECT COUNT(*), MAX(LENGTH(B)) FROM T;", kDb), expect);
    TSqlQuery q(conn);
    q.SQL = "SELECT S, M, D FROM T WHERE ID = ?";
    q.Params = {TSqlValue::FromInteger(last)};
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The last row is 2502 or 39. Neither is a multiple of 7 or 5, so in the present cases its
    // text and date are both compared; the conditions keep the test right for other row counts.
    EXPECT_EQ(q.Field(0).IsNull, last % 7 == 0);
    if (last % 7) {
        EXPECT_EQ(q.Field(0).Text, "fila \xF1 " + std::to_string(last));
    }
    // Rounds the raw amount to the column's two decimals: 2502 * 12345 is 30887190, or 3088.7190,
    // and becomes 30887200, or 3088.72. Adding 50 before dividing is right because the amounts
    // here are not negative.
    EXPECT_EQ(q.Field(1).AsMoneyRaw(), (int64_t(last) * 12345 + 50) / 100 * 100);
    EXPECT_EQ(q.Field(2).IsNull, last % 5 == 0);
    if (last % 5) {
        EXPECT_EQ(q.Field(2).AsFloat(), 43101 + last % 300);
    }
}

// Both forms run with small and with large rows. 2503 is not a multiple of the batch size of 1000,
// so the rows left for the last batch don't fill it.
INSTANTIATE_TEST_SUITE_P(
    Forms, MySqlArrayDml,
    ::testing::Values(ArrayCase{"BoundSmallRows", "", 2503, 10, 1000},
                      ArrayCase{"ValuesSmallRows", "Values", 2503, 10, 1000},
                      // 40 rows of 1 MB in one batch are more than the 16 MB packet
                      ArrayCase{"BoundRowsBeyondPacketLimit", "", 40, 1 << 20, 1000},
                      ArrayCase{"ValuesRowsBeyondPacketLimit", "Values", 40, 1 << 20, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Amounts whose batch holds only whole ones may travel as integers to the
// numeric columns, the others as their shortest text; rows may be packed
// ahead on another thread than the one that sends them: every column must
// hold what the amounts' full text puts there, whole or not, negative,
// NULL, with decimals beyond the column's, and into a text column untouched.
TEST_F(MySqlLayer, AmountsArriveAlikeWhateverFormTheyTravelIn) {
    // One amount goes into five column types, so rounding to two decimals, to a whole number, and
    // the untouched text can be told apart.
    const char* columns = "(ID INT PRIMARY KEY, D2 DECIMAL(12,2), D4 DECIMAL(14,4), I BIGINT, F DOUBLE, S VARCHAR(20))";
    // typed, untyped, typed and packed ahead
    for (const char* table : {"AT", "AN", "AP"}) conn.ExecSQL(std::string("CREATE TABLE ") + table + " " + columns);
    // batches: all whole, whole with NULLs, whole and not mixed, decimals ending in zeros
    const int64_t amounts[][3] = {{0, 50000, -1230000}, {0, 0, 20000}, {-70000, 12345, 990000}, {12300, -5000, 10}};
    // The element type is std::string, so comparing it with "AP" below compares the characters and
    // not two pointers.
    for (const std::string table : {"AT", "AN", "AP"}) {
        TSqlArrayDML dml(conn, "INSERT INTO " + table + " (ID, D2, D4, I, F, S) VALUES (?, ?, ?, ?, ?, ?)");
        if (table != "AN")
            dml.SetColumnTypes({TSqlDataType::Integer, TSqlDataType::Money, TSqlDataType::Money, TSqlDataType::Int64,
                                TSqlDataType::Float, TSqlDataType::Text});
        // the connection's side learns how to pack with its first batch sent
        if (table == "AP") dml.Prepare(3);
        // Counts on across the batches, 0 to 11, and serves as the key. Row 4, the middle one of
        // the second batch, is stored as NULL in place of its listed amount.
        int id = 0;
        // Holds the previous packing so that the next Pack can take it over. It is null for the
        // first batch.
        std::unique_ptr<TSqlPackedRows> spare;
        for (const auto& batch : amounts) {
            std::vector<std::vector<TSqlValue>> rows;
            for (int k = 0; k < 3; ++k, ++id) {
                const TSqlValue m = id == 4 ? TSqlValue::Null(TSqlDataType::Money) : TSqlValue::FromMoney(batch[k]);
                rows.push_back({TSqlValue::FromInteger(id), m, m, m, m, m});
            }
            if (table != "AP") {
                EXPECT_EQ(dml.Insert(rows), 3);
                continue;
            }
            std::unique_ptr<TSqlPackedRows> packed;
            // The join follows at once, so nothing runs at the same time; what is tested is
            // packing on a thread other than the connection's. It also keeps the captured rows and
            // spare valid while the thread uses them.
            std::thread([&] { packed = dml.Pack(rows, std::move(spare)); }).join();
            ASSERT_TRUE(packed);
            rows.clear();   // what is sent is the packing's own
            EXPECT_EQ(dml.InsertPacked(*packed), 3);
            // Handed back after the send, since InsertPacked still needs its content until then.
            spare = std::move(packed);
        }
        EXPECT_EQ(dml.RowsInserted(), 12);
    }
    // First the three ways must agree with one another, then one of them is checked against fixed
    // text, which catches an error they all share. Row 7, raw 12345, gives 1.23, 1.2345, 1, 1.2345
    // and the text 1.2345. Row 10, raw -5000, gives -1 as a whole number because the server rounds
    // halves away from zero.
    const std::string typed = MyClient("SELECT * FROM AT ORDER BY ID;", kDb);
    EXPECT_EQ(typed, MyClient("SELECT * FROM AN ORDER BY ID;", kDb));
    EXPECT_EQ(typed, MyClient("SELECT * FROM AP ORDER BY ID;", kDb));
    EXPECT_EQ(typed,
              "0\t0.00\t0.0000\t0\t0\t0.0000\n"
              "1\t5.00\t5.0000\t5\t5\t5.0000\n"
              "2\t-123.00\t-123.0000\t-123\t-123\t-123.0000\n"
              "3\t0.00\t0.0000\t0\t0\t0.0000\n"
              "4\tNULL\tNULL\tNULL\tNULL\tNULL\n"
              "5\t2.00\t2.0000\t2\t2\t2.0000\n"
              "6\t-7.00\t-7.0000\t-7\t-7\t-7.0000\n"
              "7\t1.23\t1.2345\t1\t1.2345\t1.2345\n"
              "8\t99.00\t99.0000\t99\t99\t99.0000\n"
              "9\t1.23\t1.2300\t1\t1.23\t1.2300\n"
              "10\t-0.50\t-0.5000\t-1\t-0.5\t-0.5000\n"
              "11\t0.00\t0.0010\t0\t0.001\t0.0010\n");
}

// The session keeps an INSERT prepared, and its value buffers, from batch to
// batch: batches of other sizes, other text lengths, other NULLs, another
// INSERT in between and a rejected batch must each still store exactly their
// own rows. Every row is read back by the server's own client.
TEST_F(MySqlLayer, BatchesOfOneInsertStoreTheirOwnRowsWhateverCameBefore) {
    conn.ExecSQL("CREATE TABLE T (ID INT PRIMARY KEY, S VARCHAR(40), M DECIMAL(12,2)) ENGINE=INNODB");
    conn.ExecSQL("CREATE TABLE U (K INT PRIMARY KEY, W VARCHAR(10)) ENGINE=INNODB");
    // Rows with keys from up to from + count - 1. The ranges must not overlap, since all the
    // batches go into the same table.
    struct Batch {
        int from, count;
        size_t textLength;   // of S; 0: NULL in every other row
    };
    // Long texts are followed by short ones, then by NULLs mixed with text, then by a single row,
    // so a length, a NULL mark or a row count left over from the batch before would show up in the
    // stored rows.
    const Batch batches[] = {{0, 1000, 35}, {1000, 7, 1}, {1007, 500, 0}, {1507, 1, 20}};
    std::string expect;
    // n equal letters, then a euro sign unless id is a multiple of 3, so neighbouring rows differ
    // in length. The longest has 36 characters and fits the column's 40.
    auto text = [](int id, size_t n) { return std::string(n, char('a' + id % 26)) + (id % 3 ? "\x80" : ""); };
    for (const Batch& b : batches) {
        TSqlArrayDML dml(conn, "INSERT INTO T (ID, S, M) VALUES (?, ?, ?)");
        // Larger than the biggest batch of 1000, so the rows of one round are sent together by
        // Flush.
        dml.BatchSize = 5000;
        for (int id = b.from; id < b.from + b.count; ++id) {
            const bool null = b.textLength == 0 && id % 2 == 0;
            const std::string s = null ? std::string() : text(id, b.textLength ? b.textLength : 3);
            // The raw amount is -700 per id, or -0.07: id 3 gives -2100, expected as -0.21 in the
            // text built below. Ids that are multiples of 4 get NULL, which also covers id 0, so
            // no expected text depends on how a negative zero is printed.
            dml.AddRow({TSqlValue::FromInteger(id), null ? TSqlValue::Null(TSqlDataType::Text) : TSqlValue::FromText(s),
                        id % 4 == 0 ? TSqlValue::Null(TSqlDataType::Money) : TSqlValue::FromMoney(int64_t(id) * -700)});
            const std::string m = TestFixed(id * -0.07, 2);
            std::string utf8 = s;
            // The client prints UTF-8, so the single byte of the euro sign at the end is replaced
            // by its three bytes in the expected line.
            if (!null && id % 3) utf8 = s.substr(0, s.size() - 1) + "\xE2\x82\xAC";
            expect += std::to_string(id) + "\t" + (null ? "NULL" : utf8) + "\t" + (id % 4 == 0 ? "NULL" : m) + "\n";
        }
        dml.Flush();
        EXPECT_EQ(dml.RowsInserted(), b.count);
        // another INSERT between two batches of the first
        TSqlArrayDML other(conn, "INSERT INTO U (K, W) VALUES (?, ?)");
        // Keys from and from + 1 don't repeat from one round to the next: 0 and 1, 1000 and 1001,
        // 1007 and 1008, 1507 and 1508.
        other.AddRow({TSqlValue::FromInteger(b.from), TSqlValue::FromText("x")});
        other.AddRow({TSqlValue::FromInteger(b.from + 1), TSqlValue::Null(TSqlDataType::Text)});
        other.Flush();
        // a rejected batch of the same INSERT (its first key is taken) stores nothing
        TSqlArrayDML refused(conn, "INSERT INTO T (ID, S, M) VALUES (?, ?, ?)");
        refused.AddRow({TSqlValue::FromInteger(b.from), TSqlValue::FromText("no"), TSqlValue::FromMoney(1)});
        // This key is free, 9000 in the first round, so the row would turn up in the final listing
        // if part of the refused batch were kept.
        refused.AddRow({TSqlValue::FromInteger(9000 + b.from), TSqlValue::FromText("no"), TSqlValue::FromMoney(1)});
        EXPECT_THROW(refused.Flush(), ESqlError);
    }
    EXPECT_EQ(MyClient("SELECT ID, S, M FROM T ORDER BY ID;", kDb), expect);
    // Four rounds of two rows make 8; COUNT(W) passes over NULLs and so gives 4.
    EXPECT_EQ(MyClient("SELECT COUNT(*), COUNT(W) FROM U;", kDb), "8\t4\n");
}

TEST_F(MySqlLayer, ArrayInsertFailureRaisesAndKeepsNoPartialBatch) {
    conn.ExecSQL("CREATE TABLE T (ID INT PRIMARY KEY) ENGINE=INNODB");
    TSqlArrayDML dml(conn, "INSERT INTO T (ID) VALUES (?)");
    // The second 2 breaks the primary key after two good rows. Those must be undone as well, which
    // needs the InnoDB table.
    for (int i : {1, 2, 2, 3}) dml.AddRow({TSqlValue::FromInteger(i)});
    EXPECT_THROW(dml.Flush(), ESqlError);
    EXPECT_EQ(MyClient("SELECT COUNT(*) FROM T;", kDb), "0\n");
}

// ---- scripts ----------------------------------------------------------------

TEST_F(MySqlLayer, ScriptWithDelimiterLinesCreatesProcedureAndTrigger) {
    // DELIMITER is a command of the client programs and not SQL the server knows, so the script
    // has to interpret it. While the delimiter is the bar, the semicolons inside the BEGIN blocks
    // must not end a statement.
    TSqlScript s(conn);
    s.SetRoot(
        "CREATE TABLE A (X INT);\r\n"
        "CREATE TABLE B (N INT);\r\n"
        "INSERT INTO B VALUES (0);\r\n"
        "DELIMITER |\r\n"
        "CREATE PROCEDURE BUMP(IN D INT)\r\n"
        "BEGIN\r\n"
        "  UPDATE B SET N = N + D;\r\n"
        "END|\r\n"
        "DELIMITER ;\r\n"
        "DELIMITER |\r\n"
        "CREATE TRIGGER A_INS BEFORE INSERT ON A FOR EACH ROW\r\n"
        "BEGIN\r\n"
        "  CALL BUMP(NEW.X);\r\n"
        "END|\r\n"
        "DELIMITER ;\r\n"
        "INSERT INTO A VALUES (5);\r\n"
        "INSERT INTO A VALUES (7);\r\n");
    EXPECT_TRUE(s.ExecuteAll());
    EXPECT_EQ(s.TotalErrors, 0);
    // Each insert into A fires the trigger, which calls the procedure with the new X: 0 + 5 + 7 is
    // 12.
    EXPECT_EQ(MyClient("SELECT N FROM B;", kDb), "12\n");
}

TEST_F(MySqlLayer, ScriptCountsFailedStatementsWhenGoingOn) {
    TSqlScript s(conn);
    s.ContinueOnError = true;
    // The second statement repeats a table and the third names a missing one, so two errors are
    // counted. The fourth still runs, yet ExecuteAll returns false because something failed.
    s.SetRoot("CREATE TABLE A (X INT);\nCREATE TABLE A (X INT);\nINSERT INTO NOPE VALUES (1);\nINSERT INTO A VALUES (1);");
    EXPECT_FALSE(s.ExecuteAll());
    EXPECT_EQ(s.TotalErrors, 2);
    EXPECT_EQ(MyClient("SELECT X FROM A;", kDb), "1\n");
}

TEST_F(MySqlLayer, CreateDatabaseStatementRunsOnAServerConnection) {
    // Clears a database that an earlier process with the same id may have left behind.
    MyClient("DROP DATABASE IF EXISTS " + P() + "_NEW;");
    TSqlConnection c;
    MyTestParams(c, "");
    TSqlScript s(c);
    // The connection hasn't been opened here, so running the script has to connect it. The
    // statement has no closing semicolon and must run all the same.
    s.SetRoot("CREATE DATABASE `" + P() + "_NEW` ");
    EXPECT_TRUE(s.ExecuteAll());
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "_NEW';"), "" + P() + "_NEW\n");
    c.Close();
    MyTestParams(c, "" + P() + "_NEW");
    c.Open();
    // Drops the database the connection is open on, so it is reopened on the new one first. The
    // connection must be closed afterwards.
    c.DropDatabase();
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "_NEW';"), "");
}

// ---- connection failures ------------------------------------------------------

struct FailCase {
    // One way for Open to fail. An empty port and a null password mean that the working setting
    // stays as MyTestParams put it.
    const char* name;
    const char* port;       // "" the test server's
    const char* password;   // nullptr the right one
    std::string database;
    TSqlErrorKind kind;
};

// Not based on MySqlLayer, because no case here needs a database of its own.
class MySqlConnectFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(MySqlConnectFailure, ErrorCarriesItsKind) {
    REQUIRE_MY_SERVER();
    const FailCase& f = GetParam();
    TSqlConnection c;
    MyTestParams(c, f.database);
    if (*f.port) c.Params.SetValue("Port", f.port);
    if (f.password) c.Params.SetValue("Password", f.password);
    c.Params.Add("LoginTimeOut=5");
    // FAIL ends the test if the connection succeeds. The kind is compared as an int so that a
    // mismatch prints readable numbers, with the server's message beside them.
    try {
        c.Open();
        FAIL() << "connected";
    } catch (const ESqlError& e) {
        EXPECT_EQ(int(e.Kind), int(f.kind)) << e.Message;
        EXPECT_FALSE(e.Message.empty());
    }
    EXPECT_FALSE(c.Connected());
}

// A refused port counts as ConnectionLost although there was no session yet. An unknown database
// with a correct login must not be reported as BadLogin.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MySqlConnectFailure,
    ::testing::Values(FailCase{"WrongPassword", "", "not-the-password", "", TSqlErrorKind::BadLogin},
                      FailCase{"NoServerOnPort", "1", nullptr, "", TSqlErrorKind::ConnectionLost},
                      FailCase{"UnknownDatabase", "", nullptr, "ZQ_NO_SUCH_DB", TSqlErrorKind::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tables opened by name ------------------------------------------------------

TEST_F(MySqlLayer, TableAppendAndEditByPrimaryKey) {
    conn.ExecSQL("CREATE TABLE USUARIOS (U_CODIGO VARCHAR(10), U_NOMBRE VARCHAR(30) DEFAULT '', "
                 "U_NIVEL INT NOT NULL DEFAULT 3, PRIMARY KEY (U_CODIGO))");
    TSqlTable t(conn, "USUARIOS");
    t.Open();
    // U_NIVEL is left unset between Append and Post. The column is NOT NULL, and the 3 expected at
    // the end is its default, so Post must not send a NULL for a field that wasn't set.
    t.Append();
    t.SetField("U_CODIGO", TSqlValue::FromText("X"));
    t.SetField("U_NOMBRE", TSqlValue::FromText("Supervisor"));
    t.Post();
    t.Close();
    // Opened again so that the row being edited is one read from the server. Changing U_NOMBRE
    // must leave the other two columns as they were.
    t.Open();
    ASSERT_FALSE(t.Eof());
    t.Edit();
    t.SetField("U_NOMBRE", TSqlValue::FromText("Jos\xE9"));
    t.Post();
    t.Close();   // the reader's transaction holds the change until then
    EXPECT_EQ(MyClient("SELECT U_CODIGO, U_NOMBRE, U_NIVEL FROM USUARIOS;", kDb), "X\tJos\xC3\xA9\t3\n");
}

}  // namespace

namespace {

// Compression is asked for with "Compress=True" but only used where the
// server is on another machine.
TEST(MySqlCompression, LoopbackHostsAreTheseOnly) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},   {"127.4.5.6", true},     {"localhost", true},  {"LocalHost", true},
                 {"::1", true},         {"", true},              {"10.0.0.5", false},  {"192.168.1.20", false},
                 {"128.0.0.1", false},  {"2001:db8::1", false},  {"0.0.0.0", false},   {"::ffff:10.0.0.1", false}};
    for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(MySqlCompression, ALoopbackSessionIsNotCompressed) {
    REQUIRE_MY_SERVER();
    for (const char* host : {"127.0.0.1", "localhost"}) {
        TSqlConnection c;
        MyTestParams(c, "");
        // Replaces the host MyTestParams set, and must come before Open, which reads the
        // parameters.
        c.Params.SetValue("Server", host);
        c.Params.Add("Compress=True");
        c.Open();
        TSqlQuery q(c);
        q.SQL = "SHOW SESSION STATUS LIKE 'Compression'";
        q.Open();
        ASSERT_FALSE(q.Eof()) << host;
        // The status row holds the variable's name in field 0 and its value in field 1. OFF shows
        // that the request for compression was set aside for this host.
        EXPECT_EQ(q.Field(1).AsString(), "OFF") << host;
    }
}

}  // namespace
