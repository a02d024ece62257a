// The generic table copier on both servers: batches of 1000 rows through one
// array INSERT, the value of each xBase field type, renamed and skipped
// fields, the payroll period and occupation rules, cancel and SQL errors
// between batches; plus the script runner and the condition words. The older
// tables are written by python3-dbf in a temporary folder mapped as drive D.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <unistd.h>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

bool PythonDbfAvailable() {
    static int ok = -1;
    if (ok < 0) ok = std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
    return ok == 1;
}

// One cell of an older record: a number, a text, a date "yyyymmdd" or an
// empty date.
struct Cell {
    enum Kind { Number, Text, Date, NoDate, Logical } kind;
    std::string text;
    static Cell N(long long v) { return {Number, std::to_string(v)}; }
    static Cell F(const std::string& v) { return {Number, v}; }
    static Cell T(const std::string& v) { return {Text, v}; }
    static Cell D(const std::string& yyyymmdd) { return {Date, yyyymmdd}; }
    static Cell Empty() { return {NoDate, ""}; }
    static Cell L(const std::string& letter) { return {Logical, letter}; }   // "T", "F" or "" (blank)
};
using Row = std::vector<Cell>;

std::string PyLiteral(const Cell& c) {
    switch (c.kind) {
    case Cell::Number: return c.text;
    case Cell::Date:
        return "datetime.date(" + c.text.substr(0, 4) + "," + std::to_string(std::stoi(c.text.substr(4, 2))) + "," +
               std::to_string(std::stoi(c.text.substr(6, 2))) + ")";
    case Cell::NoDate: return "None";
    case Cell::Logical: return c.text == "T" ? "True" : c.text == "F" ? "False" : "None";
    case Cell::Text: break;
    }
    std::string out = "'";
    for (char ch : c.text) {
        if (ch == '\r') out += "\\r";
        else if (ch == '\n') out += "\\n";
        else {
            if (ch == '\'' || ch == '\\') out += '\\';
            out += ch;
        }
    }
    return out + "'";
}

// Temporary drive D with older tables written by python3-dbf, and the data
// connections open so that TZQ7Taula reads them.
class CopierTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        char tmpl[] = "/tmp/zqcopierXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        OpenDataConnections();
        opened_ = true;
    }
    void TearDown() override {
        tables_.clear();
        ActiveTransferWindow = nullptr;
        if (opened_) FreeDataConnections();
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            std::filesystem::remove_all(root_);
        }
    }

    // Writes Name.DBF with python3-dbf (field list in its notation) and opens it.
    TZQ7Taula& MakeTable(const std::string& name, const std::string& fields, const std::vector<Row>& rows) {
        std::string script = root_ + "/" + name + ".py";
        {
            std::ofstream s(script);
            s << "import dbf, datetime\n"
              << "t = dbf.Table('" << root_ << "/" << name << ".DBF', '" << fields
              << "', dbf_type='db3', codepage='cp850')\n"
              << "t.open(dbf.READ_WRITE)\n"
              << "rows = [\n";
            for (const Row& r : rows) {
                s << "(";
                for (const Cell& c : r) s << PyLiteral(c) << ",";
                s << "),\n";
            }
            s << "]\nfor r in rows: t.append(r)\nt.close()\n";
        }
        int rc = std::system(("/usr/bin/python3 " + script).c_str());
        EXPECT_EQ(rc, 0) << "python3-dbf could not write " << name;
        tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
        TZQ7Taula& t = *tables_.back();
        t.SetSubdir("D:\\");
        t.SetTableName(name + ".DBF");
        t.OpenWithRetry();
        // python3-dbf drops leading blanks of texts: those go in through our engine.
        t.First();
        for (const Row& r : rows) {
            for (size_t i = 0; i < r.size(); ++i) {
                if (r[i].kind != Cell::Text || r[i].text.empty() || r[i].text[0] != ' ') continue;
                t.Edit();
                t.Fields()[int(i)]->SetAsString(r[i].text);
                t.Post();
            }
            t.Next();
        }
        t.First();
        return t;
    }

    // Rows 1..count of a numbered table: CODI N(6,0), NOM C(10).
    static std::vector<Row> Numbered(int count) {
        std::vector<Row> rows;
        for (int i = 1; i <= count; ++i) rows.push_back({Cell::N(i), Cell::T("N" + std::to_string(i))});
        return rows;
    }

    std::string root_;
    bool opened_ = false;
    std::vector<std::unique_ptr<TZQ7Taula>> tables_;
};

// Counts the looks at the window after each batch; cancels from the given look on.
class CountingView : public TTRTRARView {
public:
    explicit CountingView(int cancelAt = 0) : cancelAt_(cancelAt) {}
    std::string StepCaption() const override { return caption_; }
    void SetStepCaption(const std::string& c) override { caption_ = c; }
    void ProcessMessages() override {}
    int ModalResult() const override {
        ++looks;
        return cancelAt_ > 0 && looks >= cancelAt_ ? 2 : 0;
    }
    void SetWarningsRecorded(bool v) override { warnings_ = v; }
    bool WarningsRecorded() const override { return warnings_; }
    void ReportError(const std::string&) override {}
    mutable int looks = 0;

private:
    int cancelAt_;
    std::string caption_;
    bool warnings_ = false;
};

// ---- field values without a server -----------------------------------------------

using FieldValueTest = CopierTablesTest;

TEST_F(FieldValueTest, NumericFieldsTakeTheTypeOfTheirWidthAndDecimals) {
    TZQ7Taula& t = MakeTable("VLACU01",
                             "A_SMALL N(4,0); A_BIG N(12,0); A_F1 N(8,1); A_M2 N(10,2); A_M3 N(12,3); A_HUGE N(18,0)",
                             {{Cell::N(-123), Cell::N(3000000000LL), Cell::F("12.3"), Cell::F("1234.56"),
                               Cell::F("-7.125"), Cell::N(1234567890123456LL)}});
    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A,B,C,D,E,F) VALUES (:V1,:V2,:V3,:V4,:V5,:V6)", 10);
    for (int i = 0; i < 6; ++i) SetParamFromOldField(t, i, q, 3, i);
    EXPECT_EQ(q.Value(3, 0).Type, TSqlDataType::Integer);
    EXPECT_EQ(q.Value(3, 0).AsInt64(), -123);
    EXPECT_EQ(q.Value(3, 1).Type, TSqlDataType::Int64);
    EXPECT_EQ(q.Value(3, 1).AsInt64(), 3000000000LL);
    EXPECT_EQ(q.Value(3, 2).Type, TSqlDataType::Float);
    EXPECT_DOUBLE_EQ(q.Value(3, 2).AsFloat(), 12.3);
    EXPECT_EQ(q.Value(3, 3).Type, TSqlDataType::Money);
    EXPECT_EQ(q.Value(3, 3).AsMoneyRaw(), 12345600);
    EXPECT_EQ(q.Value(3, 4).Type, TSqlDataType::Money);
    EXPECT_EQ(q.Value(3, 4).AsMoneyRaw(), -71250);
    EXPECT_EQ(q.Value(3, 5).Type, TSqlDataType::Int64);
    EXPECT_EQ(q.Value(3, 5).AsInt64(), 1234567890123456LL) << "sixteen digits keep their value";
    EXPECT_TRUE(q.Value(0, 0).IsNull);   // other rows untouched
}

struct TextRuleCase {
    const char* table;
    const char* field;
    const char* stored;
    const char* sent;
};
class PayrollTextRule : public CopierTablesTest, public ::testing::WithParamInterface<TextRuleCase> {};

TEST_P(PayrollTextRule, TextArrivesAsTheTableKindSays) {
    const TextRuleCase& c = GetParam();
    TZQ7Taula& t = MakeTable(c.table, std::string(c.field) + " C(4); OTHER C(4)", {{Cell::T(c.stored), Cell::T(c.stored)}});
    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A,B) VALUES (:V1,:V2)", 1);
    SetParamFromOldField(t, 0, q, 0, 0);
    SetParamFromOldField(t, 1, q, 0, 1);
    EXPECT_EQ(q.Value(0, 0).Type, TSqlDataType::Text);
    EXPECT_FALSE(q.Value(0, 0).IsNull);
    EXPECT_EQ(q.Value(0, 0).Text, c.sent);
    EXPECT_EQ(q.Value(0, 1).Text, c.stored) << "another field of the table keeps its text";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, PayrollTextRule,
    ::testing::Values(TextRuleCase{"VLSAL01", "S_PERIODO", " A", "A"}, TextRuleCase{"VLSAL01", "S_PERIODO", " B", " B"},
                      TextRuleCase{"VLACU07", "A_PERIODO", " A", "A"}, TextRuleCase{"VLLBC01", "C_PER_LIQ", " A", "A"},
                      TextRuleCase{"VLLCS01", "L_PER_LIQ", " A", "A"}, TextRuleCase{"VLTRA01", "T_OCUPACIO", "AB", "A"},
                      TextRuleCase{"VLTRA01", "T_OCUPACIO", "", ""},
                      // the same field names in tables of another kind keep their text
                      TextRuleCase{"VLEMP01", "S_PERIODO", " A", " A"}, TextRuleCase{"BXTRA01", "T_OCUPACIO", "AB", "AB"}),
    [](const auto& info) { return std::string(info.param.table) + "_" + std::to_string(info.index); });

// Numbers exactly as a record may store them (any blanks, sign, point), in a
// dBase III file written byte by byte by python3: one field and one record
// per case.
struct StoredNumberCase {
    const char* name;
    int width, decimals;
    const char* stored;
    TSqlDataType type;
    int64_t whole;    // Integer, Int64 and Money (ten-thousandths)
    double fraction;  // Float
};

class StoredNumber : public CopierTablesTest, public ::testing::WithParamInterface<StoredNumberCase> {
protected:
    TZQ7Taula& RawTable(const StoredNumberCase& c) {
        const std::string path = root_ + "/VLNUM01.DBF", script = root_ + "/raw.py";
        {
            std::ofstream s(script);
            s << "import struct\n"
              << "w, d, text = " << c.width << ", " << c.decimals << ", b'" << c.stored << "'\n"
              << "assert len(text) <= w\n"
              << "head = struct.pack('<BBBBIHH20x', 3, 124, 1, 1, 1, 32 + 32 + 1, 1 + w)\n"
              << "field = struct.pack('<11sc4xBB14x', b'N_VALUE', b'N', w, d)\n"
              << "record = b' ' + text.rjust(w)\n"
              << "open('" << path << "', 'wb').write(head + field + b'\\r' + record + b'\\x1a')\n";
        }
        EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
        tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
        TZQ7Taula& t = *tables_.back();
        t.SetSubdir("D:\\");
        t.SetTableName("VLNUM01.DBF");
        t.OpenWithRetry();
        t.First();
        return t;
    }
};

TEST_P(StoredNumber, ArrivesWithItsExactValue) {
    const StoredNumberCase& c = GetParam();
    TZQ7Taula& t = RawTable(c);
    ASSERT_FALSE(t.Eof());
    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A) VALUES (:V1)", 1);
    SetParamFromOldField(t, 0, q, 0, 0);
    const TSqlValue& v = q.Value(0, 0);
    EXPECT_EQ(v.Type, c.type);
    EXPECT_FALSE(v.IsNull);
    switch (c.type) {
    case TSqlDataType::Money: EXPECT_EQ(v.AsMoneyRaw(), c.whole); break;
    case TSqlDataType::Float: EXPECT_EQ(v.AsFloat(), c.fraction); break;
    default: EXPECT_EQ(v.AsInt64(), c.whole); break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Copier, StoredNumber,
    ::testing::Values(
        StoredNumberCase{"SmallNegative", 4, 0, "-12", TSqlDataType::Integer, -12, 0},
        StoredNumberCase{"SmallBlank", 4, 0, "", TSqlDataType::Integer, 0, 0},
        StoredNumberCase{"SmallPlus", 6, 0, "+905", TSqlDataType::Integer, 905, 0},
        StoredNumberCase{"WideBeyond32Bits", 12, 0, "3000000000", TSqlDataType::Int64, 3000000000LL, 0},
        StoredNumberCase{"WidePastDoublePrecision", 18, 0, "9007199254740993", TSqlDataType::Int64,
                         9007199254740993LL, 0},
        StoredNumberCase{"WideEighteenNines", 19, 0, "-999999999999999999", TSqlDataType::Int64,
                         -999999999999999999LL, 0},
        StoredNumberCase{"WideBlank", 12, 0, "", TSqlDataType::Int64, 0, 0},
        StoredNumberCase{"OneDecimal", 8, 1, "-12.3", TSqlDataType::Float, 0, -12.3},
        StoredNumberCase{"OneDecimalTenth", 8, 1, "0.1", TSqlDataType::Float, 0, 0.1},
        StoredNumberCase{"OneDecimalWhole", 8, 1, "7", TSqlDataType::Float, 0, 7.0},
        StoredNumberCase{"Money", 10, 2, "1234.56", TSqlDataType::Money, 12345600, 0},
        StoredNumberCase{"MoneyNoLeadingZero", 10, 2, "-.50", TSqlDataType::Money, -5000, 0},
        StoredNumberCase{"MoneyThreeDecimals", 12, 3, "-7.125", TSqlDataType::Money, -71250, 0},
        StoredNumberCase{"MoneyFourDecimals", 16, 4, "99999999999.9999", TSqlDataType::Money, 999999999999999LL, 0},
        StoredNumberCase{"MoneyPastDoublePrecision", 19, 4, "12345678901234.5678", TSqlDataType::Money,
                         123456789012345678LL, 0},
        StoredNumberCase{"MoneyHalfGoesUp", 12, 6, "12.345650", TSqlDataType::Money, 123457, 0},
        StoredNumberCase{"MoneyNegativeHalfGoesDown", 12, 6, "-0.000050", TSqlDataType::Money, -1, 0},
        StoredNumberCase{"MoneyUnderHalf", 12, 6, "-0.000049", TSqlDataType::Money, 0, 0},
        StoredNumberCase{"MoneyBlank", 10, 2, "", TSqlDataType::Money, 0, 0},
        // forms other than plain digits keep the field's own reading
        StoredNumberCase{"MoneyDecimalComma", 10, 2, "1,5", TSqlDataType::Money, 15000, 0},
        StoredNumberCase{"MoneyOverflowStars", 10, 2, "**********", TSqlDataType::Money, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldValueTest, DatesAndMemos) {
    TZQ7Taula& t = MakeTable("VLPER01", "P_FECHA D; P_NOTES M",
                             {{Cell::D("20240229"), Cell::T("line 1\r\nline 2")}, {Cell::Empty(), Cell::T("")}});
    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A,B) VALUES (:V1,:V2)", 2);
    SetParamFromOldField(t, 0, q, 0, 0);
    SetParamFromOldField(t, 1, q, 0, 1);
    t.Next();
    SetParamFromOldField(t, 0, q, 1, 0);
    SetParamFromOldField(t, 1, q, 1, 1);
    EXPECT_FALSE(q.Value(0, 0).IsNull);
    EXPECT_DOUBLE_EQ(q.Value(0, 0).AsDateTime(), 45351.0);   // 29 Feb 2024
    EXPECT_TRUE(q.Value(1, 0).IsNull) << "a zero date is NULL";
    EXPECT_EQ(q.Value(1, 0).Type, TSqlDataType::Date);
    EXPECT_EQ(q.Value(0, 1).Text, "line 1\r\nline 2");
    EXPECT_FALSE(q.Value(1, 1).IsNull);
    EXPECT_EQ(q.Value(1, 1).Text, "");
}

// What a command prints on its standard output.
std::string Output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A rich-text document with the bytes 26 and 236, and its zlib streams made
// by Python: stored (so both bytes stand in it as they are) and compressed.
std::vector<std::string> PackedRichText(const std::string& folder) {
    std::string script = folder + "/packed.py";
    std::ofstream(script) << "import zlib\n"
                              "t = b'{\\\\rtf1\\\\ansi Hola \\x1a\\xec\\xec\\x01 ' + b'x' * 300 + b'}'\n"
                              "print(t.hex(), zlib.compress(t, 0).hex(), zlib.compress(t).hex())\n";
    std::string hex = Output("/usr/bin/python3 " + script);
    std::vector<std::string> parts;
    for (size_t p = 0; p < hex.size();) {
        size_t e = hex.find_first_of(" \n", p);
        if (e == std::string::npos) e = hex.size();
        if (e > p) parts.push_back(FromHex(hex.substr(p, e - p)));
        p = e + 1;
    }
    return parts;
}

// Writes Bytes into the memo of the current record through the escaping stream.
void StoreEscapedMemo(TZQ7Taula& t, const std::string& field, const std::string& bytes) {
    t.Edit();
    {
        TKvStream s(t.FieldByName(field), bmWrite);
        s.Write(bytes.data(), int64_t(bytes.size()));
    }
    t.Post();
}

// Rich text kept zlib-compressed in a memo, with the memo escapes undone
// before it is inflated.
TEST_F(FieldValueTest, RichTextMemoIsInflatedFromItsEscapedMemo) {
    std::vector<std::string> parts = PackedRichText(root_);
    ASSERT_EQ(parts.size(), 3u);
    const std::string& rtf = parts[0];
    ASSERT_EQ(rtf.rfind("{\\rtf1\\ansi Hola \x1a\xec", 0), 0u) << rtf;

    std::vector<Row> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({Cell::N(i), Cell::T("")});
    TZQ7Taula& t = MakeTable("BXRMI01", "F_CODI N(4,0); F_MEMORIA M", rows);
    auto store = [&](const std::string& bytes) { StoreEscapedMemo(t, "F_MEMORIA", bytes); };
    store(parts[1]);
    t.Next();
    store(parts[2]);
    t.Next();
    t.Next();
    store("{\\rtf1 not packed}");
    t.Next();
    store(parts[1].substr(0, parts[1].size() / 2));
    t.First();

    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A) VALUES (:V1)", 5);
    for (int r = 0; r < 2; ++r) {
        SetParamFromRTFMemo(t, 1, q, r, 0);
        EXPECT_EQ(q.Value(r, 0).Type, TSqlDataType::Memo);
        EXPECT_EQ(q.Value(r, 0).Text, rtf) << "row " << r;
        t.Next();
    }
    SetParamFromRTFMemo(t, 1, q, 2, 0);
    EXPECT_EQ(q.Value(2, 0).Type, TSqlDataType::Memo);
    EXPECT_TRUE(q.Value(2, 0).IsNull || q.Value(2, 0).Text.empty());
    t.Next();
    // Damaged memos go in as far as they can be read, re-saved whole, and
    // each becomes a warning: never an error that stops the table, never silent.
    const int warnings = TransferWarningCount;
    ASSERT_NO_THROW(SetParamFromRTFMemo(t, 1, q, 3, 0)) << "a memo that is no zlib stream";
    EXPECT_EQ(q.Value(3, 0).Text, "");
    EXPECT_EQ(TransferWarningCount, warnings + 1);
    t.Next();
    ASSERT_NO_THROW(SetParamFromRTFMemo(t, 1, q, 4, 0)) << "a memo cut in its compressed data";
    const std::string cut = q.Value(4, 0).Text;
    EXPECT_EQ(TransferWarningCount, warnings + 2);
    ASSERT_GT(cut.size(), 20u);
    EXPECT_EQ(cut.compare(0, 16, rtf.substr(0, 16)), 0) << cut;
    EXPECT_EQ(cut.back(), '}') << "the re-saved document closes its group";
    EXPECT_EQ(std::count(cut.begin(), cut.end(), '{'), std::count(cut.begin(), cut.end(), '}'));
}

// ---- the array INSERT without a server ------------------------------------------------

TEST(TRArrayInsertTest, ParametersAreNamedV1ToVnOutsideQuotedText) {
    TSqlConnection none;
    TTRArrayInsert q(none, "INSERT INTO X (A,B,C) VALUES (:V3, ':V9', \":V8\", :V1)", 5);
    EXPECT_EQ(q.ParamCount(), 3);
    EXPECT_EQ(q.ArraySize(), 5);
    EXPECT_THROW(q.SetValue(5, 0, TSqlValue::FromInteger(1)), Exception);
    EXPECT_THROW(q.SetValue(0, 3, TSqlValue::FromInteger(1)), Exception);
    EXPECT_THROW(TTRArrayInsert(none, "INSERT INTO X (A) VALUES (:NAME)"), Exception);
    q.Execute(0);
    EXPECT_EQ(q.Executions(), 0);
}

// ---- against the servers -----------------------------------------------------------------

enum class ServerKind { Firebird, MariaDB };

std::string ServerName(ServerKind k) { return k == ServerKind::Firebird ? "Firebird" : "MariaDB"; }

// A database of this process on the chosen server, dropped at the end.
class ServerDatabase {
public:
    explicit ServerDatabase(ServerKind kind) : kind_(kind) {}
    ~ServerDatabase() { Drop(); }
    bool Ready() const { return kind_ == ServerKind::Firebird ? FbTestServerReady() : MyTestServerReady(); }
    void Create() {
        std::string pid = std::to_string(getpid());
        if (kind_ == ServerKind::Firebird) {
            path_ = FbEnv("ZQ_FB_DIR") + "/copier_" + pid + ".fdb";
            ASSERT_TRUE(FbCreateTestDatabase(conn, path_));
        } else {
            name_ = "ZQ_COPIER" + pid;
            MyServerExec({"DROP DATABASE IF EXISTS " + name_,
                          "CREATE DATABASE " + name_ + " DEFAULT CHARACTER SET latin1"});
            MyTestParams(conn, name_);
            conn.Open();
        }
        created_ = true;
    }
    void Drop() {
        if (!created_) return;
        created_ = false;
        try {
            if (kind_ == ServerKind::Firebird) {
                if (conn.Connected()) conn.DropDatabase();
                std::filesystem::remove(path_);
            } else {
                conn.Close();
                MyServerExec({"DROP DATABASE IF EXISTS " + name_});
            }
        } catch (...) {
        }
    }
    // Column types that differ between the servers.
    std::string Type(const std::string& generic) const {
        if (kind_ == ServerKind::Firebird) {
            if (generic == "DOUBLE") return "DOUBLE PRECISION";
            if (generic == "MEMO") return "BLOB SUB_TYPE TEXT";
            return generic;
        }
        if (generic == "MEMO") return "TEXT";
        return generic;
    }
    TSqlConnection conn;

private:
    ServerKind kind_;
    std::string path_, name_;
    bool created_ = false;
};

class CopierServerTest : public CopierTablesTest {
protected:
    void StartServer(ServerKind kind) {
        db_ = std::make_unique<ServerDatabase>(kind);
        if (!db_->Ready()) SKIP_OR_FAIL_MISSING(std::string("no ") + ServerName(kind) + " test server");
        db_->Create();
    }
    void TearDown() override {
        db_.reset();
        CopierTablesTest::TearDown();
    }
    TSqlConnection& Conn() { return db_->conn; }
    void Exec(const std::string& sql) { Conn().ExecSQL(sql); }
    std::string Type(const std::string& g) { return db_->Type(g); }

    int64_t Count(const std::string& table) {
        TSqlQuery q(Conn());
        q.SQL = "SELECT COUNT(*) FROM " + table;
        q.Open();
        return q.Field(0).AsInt64();
    }
    // The column's values in key order, NULL as "<null>".
    std::vector<std::string> Column(const std::string& table, const std::string& column, const std::string& key) {
        TSqlQuery q(Conn());
        q.SQL = "SELECT " + column + " FROM " + table + " ORDER BY " + key;
        q.Open();
        std::vector<std::string> out;
        for (; !q.Eof(); q.Next()) out.push_back(q.Field(0).IsNull ? "<null>" : q.Field(0).AsString());
        return out;
    }
    void MakeNumberedTarget(const std::string& table) {
        Exec("CREATE TABLE " + table + " (CODI INTEGER NOT NULL PRIMARY KEY, NOM VARCHAR(10), EXTRA INTEGER DEFAULT 7)");
    }

    std::unique_ptr<ServerDatabase> db_;
};

class CopierServerParamTest : public CopierServerTest, public ::testing::WithParamInterface<ServerKind> {
protected:
    void SetUp() override {
        CopierServerTest::SetUp();
        if (IsSkipped()) return;
        StartServer(GetParam());
    }
};

std::string KindName(const ::testing::TestParamInfo<ServerKind>& info) { return ServerName(info.param); }

// Rows in the old table and the executions they cost.
using BatchCase = std::pair<int, int>;
class BatchTest : public CopierServerTest, public ::testing::WithParamInterface<std::tuple<ServerKind, BatchCase>> {
protected:
    void SetUp() override {
        CopierServerTest::SetUp();
        if (IsSkipped()) return;
        StartServer(std::get<0>(GetParam()));
    }
};

TEST_P(BatchTest, RowsGoInBatchesOfAThousand) {
    const int rows = std::get<1>(GetParam()).first;
    const int executions = std::get<1>(GetParam()).second;
    MakeNumberedTarget("CP_BATCH");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", Numbered(rows));
    CountingView view;
    ActiveTransferWindow = &view;
    CopyOldTable(old, Conn(), "CP_BATCH");
    EXPECT_EQ(view.looks, executions) << "the window is looked at after each execution";
    EXPECT_TRUE(old.Eof());
    EXPECT_EQ(Count("CP_BATCH"), rows);
    std::vector<std::string> names = Column("CP_BATCH", "NOM", "CODI DESC");
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "N" + std::to_string(rows));
    EXPECT_EQ(names.back(), "N1");
    EXPECT_EQ(Column("CP_BATCH", "EXTRA", "CODI").front(), "7") << "a column without an older field keeps its default";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BatchTest,
                         ::testing::Combine(::testing::Values(ServerKind::Firebird, ServerKind::MariaDB),
                                            ::testing::Values(BatchCase{999, 1}, BatchCase{1000, 1},
                                                              BatchCase{1001, 2}, BatchCase{2500, 3})),
                         [](const auto& info) {
                             return ServerName(std::get<0>(info.param)) + "_" +
                                    std::to_string(std::get<1>(info.param).first);
                         });

using CopierTest = CopierServerParamTest;

TEST_P(CopierTest, ArrayInsertSendsItsRowsInOneExecutionAndEmptiesThem) {
    Exec("CREATE TABLE CP_ARRAY (A INTEGER, B VARCHAR(10), C VARCHAR(10))");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_ARRAY (C, A, B)  VALUES (:V3, :V1, :V2)", 4);
    ASSERT_EQ(q.ParamCount(), 3);
    for (int r = 0; r < 3; ++r) {
        q.SetValue(r, 0, TSqlValue::FromInteger(r + 1));
        q.SetValue(r, 1, TSqlValue::FromText(r == 1 ? "" : "b" + std::to_string(r)));
        q.SetValue(r, 2, TSqlValue::FromText("c" + std::to_string(r)));
    }
    q.SetValue(3, 0, TSqlValue::FromInteger(99));   // beyond the rows sent
    q.Execute(3);
    EXPECT_EQ(q.Executions(), 1);
    EXPECT_EQ(q.RowsSent(), 3);
    EXPECT_TRUE(q.Value(0, 0).IsNull) << "sent rows are emptied";
    EXPECT_EQ(Column("CP_ARRAY", "A", "A"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Column("CP_ARRAY", "B", "A"), (std::vector<std::string>{"b0", "", "b2"})) << "empty text is no NULL";
    EXPECT_EQ(Column("CP_ARRAY", "C", "A"), (std::vector<std::string>{"c0", "c1", "c2"}));
    q.Execute(0);
    EXPECT_EQ(q.Executions(), 1);
    EXPECT_THROW(q.Execute(5), Exception);
}

// A row sent without a value set in it goes as NULLs, sent at once or
// alongside, before or after a row filled beyond it.
TEST_P(CopierTest, RowsLeftUnfilledGoAsNulls) {
    Exec("CREATE TABLE CP_UNSET (A INTEGER, B VARCHAR(10))");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_UNSET (A, B) VALUES (:V1, :V2)", 4);
    EXPECT_TRUE(q.Value(3, 1).IsNull) << "a row not filled yet reads empty";
    q.SetValue(0, 0, TSqlValue::FromInteger(1));
    q.SetValue(0, 1, TSqlValue::FromText("x"));
    q.Execute(2);
    q.SetValue(1, 0, TSqlValue::FromInteger(2));
    q.SetValue(1, 1, TSqlValue::FromText("y"));
    q.ExecuteAsync(3);
    q.Wait();
    EXPECT_EQ(q.RowsSent(), 5);
    EXPECT_EQ(Column("CP_UNSET", "B", "A"), (std::vector<std::string>{"<null>", "<null>", "<null>", "x", "y"}));
}

// Batches sent while the next rows are filled arrive whole and in order,
// and a batch the server refuses raises from the next call that waits: its
// failure never passes for success.
TEST_P(CopierTest, ArrayInsertSentAlongsideRaisesItsErrorOnTheNextWait) {
    Exec("CREATE TABLE CP_ASYNC (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10))");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_ASYNC (A, B) VALUES (:V1, :V2)", 3);
    auto fill = [&](std::vector<int> keys) {
        for (size_t r = 0; r < keys.size(); ++r) {
            q.SetValue(int(r), 0, TSqlValue::FromInteger(keys[r]));
            q.SetValue(int(r), 1, TSqlValue::FromText("b" + std::to_string(keys[r])));
        }
        return int(keys.size());
    };
    q.ExecuteAsync(fill({1, 2, 3}));
    EXPECT_TRUE(q.Value(0, 0).IsNull) << "rows handed over are emptied at once";
    q.ExecuteAsync(fill({4, 5}));
    q.Wait();
    EXPECT_EQ(q.Executions(), 2);
    EXPECT_EQ(q.RowsSent(), 5);
    EXPECT_EQ(Column("CP_ASYNC", "B", "A"), (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5"}));
    q.ExecuteAsync(fill({6, 2, 7}));   // 2 is there already
    EXPECT_THROW(
        {
            q.ExecuteAsync(fill({8}));
            q.Wait();
        },
        std::exception);
    q.Wait();   // nothing under way any more
    // the failed batch undone, the one handed over behind it never sent
    EXPECT_EQ(Column("CP_ASYNC", "A", "A"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_THROW(q.ExecuteAsync(4), Exception);
}

// A batch the server refused before the call that handed it over returned
// raises from the next wait, never from that call: here a part sent ahead
// has ended in its error before the rest of its batch is handed over.
TEST_P(CopierTest, ARefusedBatchRaisesFromTheNextWaitHoweverQuickTheServer) {
    Exec("CREATE TABLE CP_QUICK (A INTEGER NOT NULL PRIMARY KEY)");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_QUICK (A) VALUES (:V1)", 4);
    q.SetValue(0, 0, TSqlValue::FromInteger(1));
    q.SetValue(1, 0, TSqlValue::FromInteger(1));   // the same key twice
    q.SendRowsAhead(2);
    for (int i = 0; i < 10000 && !q.SenderIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(q.SenderIdle());
    q.SetValue(2, 0, TSqlValue::FromInteger(3));
    EXPECT_NO_THROW(q.ExecuteAsync(3));
    EXPECT_THROW(q.Wait(), std::exception);
    q.Wait();   // nothing under way any more
    EXPECT_EQ(Count("CP_QUICK"), 0) << "the rest of the batch never went";
}

// A first batch sent alongside arrives whole whatever its rows spread over
// the batch suggest of the others: texts longer and with letters past
// ASCII, and columns NULL in those rows but filled in the rest.
TEST_P(CopierTest, FirstBatchSentAlongsideArrivesWholeWhateverItsSampledRowsShow) {
    Exec("CREATE TABLE CP_ROOM (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(200), C VARCHAR(20), D INTEGER)");
    const int rows = 100;
    TTRArrayInsert q(Conn(), "INSERT INTO CP_ROOM (A, B, C, D) VALUES (:V1, :V2, :V3, :V4)", rows);
    std::vector<std::string> b, c, d;
    for (int r = 0; r < rows; ++r) {
        const bool plain = r % 3 == 0;
        b.push_back(plain ? "x" : std::string(150, '\xF1') + std::to_string(r));
        c.push_back(plain ? "<null>" : "c" + std::to_string(r));
        d.push_back(plain ? "<null>" : std::to_string(r * 1000));
        q.SetValue(r, 0, TSqlValue::FromInteger(r));
        q.SetValue(r, 1, TSqlValue::FromText(b.back()));
        q.SetValue(r, 2, plain ? TSqlValue() : TSqlValue::FromText(c.back()));
        q.SetValue(r, 3, plain ? TSqlValue() : TSqlValue::FromInteger(r * 1000));
    }
    q.ExecuteAsync(rows);
    q.Wait();
    EXPECT_EQ(Column("CP_ROOM", "B", "A"), b);
    EXPECT_EQ(Column("CP_ROOM", "C", "A"), c);
    EXPECT_EQ(Column("CP_ROOM", "D", "A"), d);
}

// The first rows of a batch handed over ahead, in one part or several, go
// once, before the rest of their batch, whether the rows go as filled or
// reordered for the statement; a row sent ahead takes no value, the next
// batch is filled while parts may still be under way, and a refused part
// raises by the next wait with the rest of its batch unsent.
TEST_P(CopierTest, RowsSentAheadGoOnceBeforeTheRestOfTheirBatch) {
    Exec("CREATE TABLE CP_PART (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10))");
    for (const char* sql : {"INSERT INTO CP_PART (A, B) VALUES (:V1, :V2)",
                            "INSERT INTO CP_PART (B, A) VALUES (:V2, :V1)"}) {
        SCOPED_TRACE(sql);
        Exec("DELETE FROM CP_PART");
        TTRArrayInsert q(Conn(), sql, 8);
        auto fill = [&](int from, int to, int key) {
            for (int r = from; r < to; ++r, ++key) {
                q.SetValue(r, 0, TSqlValue::FromInteger(key));
                q.SetValue(r, 1, TSqlValue::FromText("b" + std::to_string(key)));
            }
        };
        fill(0, 2, 0);
        q.SendRowsAhead(2);
        EXPECT_THROW(q.SetValue(1, 0, TSqlValue::FromInteger(9)), Exception);
        fill(2, 5, 2);
        q.SendRowsAhead(5);   // the rows filled since
        q.SendRowsAhead(4);   // gone already: nothing
        EXPECT_EQ(q.RowsAhead(), 5);
        EXPECT_THROW(q.SetValue(4, 1, TSqlValue::FromText("x")), Exception);
        fill(5, 8, 5);
        q.ExecuteAsync(8);
        EXPECT_EQ(q.RowsAhead(), 0);
        fill(0, 3, 8);
        q.SendRowsAhead(2);   // a later batch goes in parts too
        EXPECT_EQ(q.RowsAhead(), 2);
        q.ExecuteAsync(3);
        q.Wait();
        EXPECT_EQ(q.RowsSent(), 11);
        EXPECT_EQ(Column("CP_PART", "B", "A"), (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6",
                                                                         "b7", "b8", "b9", "b10"}));
        // a part the server refuses: the rest of its batch never goes
        fill(0, 2, 0);
        q.SendRowsAhead(2);
        fill(2, 4, 20);
        EXPECT_THROW(
            {
                q.ExecuteAsync(4);
                q.Wait();
            },
            std::exception);
        q.Wait();
        EXPECT_EQ(Count("CP_PART"), 11);
        fill(0, 2, 30);
        q.SendRowsAhead(2);
        EXPECT_THROW(q.ExecuteAsync(1), Exception) << "fewer rows than went ahead";
        q.Wait();
    }
}

// A statement prepared ahead on the sending thread counts as no execution,
// its batches arrive whole, and a statement the server cannot take raises by
// the next wait at the latest.
TEST_P(CopierTest, ArrayInsertPreparedAheadSendsEveryBatchAndRaisesItsError) {
    Exec("CREATE TABLE CP_AHEAD (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10) NOT NULL)");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_AHEAD (A, B) VALUES (:V1, :V2)", 4);
    q.PrepareAsync(4);
    q.Wait();
    EXPECT_EQ(q.Executions(), 0);
    q.PrepareAsync(4);
    int key = 0;
    for (int rows : {4, 1, 3}) {
        for (int r = 0; r < rows; ++r, ++key) {
            q.SetValue(r, 0, TSqlValue::FromInteger(key));
            q.SetValue(r, 1, TSqlValue::FromText("b" + std::to_string(key)));
        }
        q.ExecuteAsync(rows);
    }
    q.Wait();
    EXPECT_EQ(q.Executions(), 3);
    EXPECT_EQ(q.RowsSent(), 8);
    EXPECT_EQ(Column("CP_AHEAD", "B", "A"),
              (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7"}));

    TTRArrayInsert missing(Conn(), "INSERT INTO CP_NO_SUCH_TABLE (A) VALUES (:V1)", 4);
    EXPECT_THROW(
        {
            missing.PrepareAsync(4);
            missing.SetValue(0, 0, TSqlValue::FromInteger(1));
            missing.ExecuteAsync(1);
            missing.Wait();
        },
        std::exception);
    missing.Wait();   // nothing under way any more
}

// One batch of the keys into a table of one integer column, sent alongside.
void SendKeysAlongside(TTRArrayInsert& Insert, const std::vector<int>& Keys) {
    for (size_t r = 0; r < Keys.size(); ++r) Insert.SetValue(int(r), 0, TSqlValue::FromInteger(Keys[r]));
    Insert.ExecuteAsync(int(Keys.size()));
}

// Batches sent alongside go in one transaction, committed by Wait; a batch
// the server refuses undoes the batches sent with it since the last Wait.
TEST_P(CopierTest, BatchesSentAlongsideGoInOneTransactionEndedByWait) {
    Exec("CREATE TABLE CP_TX (A INTEGER NOT NULL PRIMARY KEY)");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_TX (A) VALUES (:V1)", 2);
    auto send = [&](std::vector<int> keys) { SendKeysAlongside(q, keys); };
    send({1, 2});
    send({3});
    q.Wait();
    EXPECT_FALSE(Conn().InTransaction()) << "Wait commits";
    EXPECT_EQ(Count("CP_TX"), 3);
    send({4, 5});
    // 1 is there already: the error comes by the next wait, never from
    // handing the batch over, however quick the server
    EXPECT_THROW(
        {
            send({6, 1});
            q.Wait();
        },
        std::exception);
    q.Wait();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Column("CP_TX", "A", "A"), (std::vector<std::string>{"1", "2", "3"}));
    // a transaction of the caller's own is left to the caller
    Conn().StartTransaction();
    send({7, 8});
    send({9});
    q.Wait();
    EXPECT_TRUE(Conn().InTransaction());
    Conn().Rollback();
    EXPECT_EQ(Count("CP_TX"), 3);
}

// The commit handed to the sender after the last batch ends the batches'
// transaction by the next Wait; a batch refused before it undoes them all,
// rows sent after it go in a transaction of their own, and a transaction of
// the caller's own is left to the caller.
TEST_P(CopierTest, CommitHandedToTheSenderEndsTheBatchesTransaction) {
    Exec("CREATE TABLE CP_TXC (A INTEGER NOT NULL PRIMARY KEY)");
    TTRArrayInsert q(Conn(), "INSERT INTO CP_TXC (A) VALUES (:V1)", 2);
    auto send = [&](std::vector<int> keys) { SendKeysAlongside(q, keys); };
    q.PrepareAsync(2);
    send({1, 2});
    send({3});
    q.CommitAlongside();
    q.Wait();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Count("CP_TXC"), 3);

    send({4});
    q.CommitAlongside();
    send({5, 6});   // after the commit: a transaction of its own
    q.CommitAlongside();
    q.Wait();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Count("CP_TXC"), 6);

    EXPECT_THROW(
        {
            send({7, 8});
            send({9, 1});   // 1 is there already
            q.CommitAlongside();
            q.Wait();
        },
        std::exception);
    q.Wait();
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Count("CP_TXC"), 6) << "the refused batch undoes the ones before the commit";

    Conn().StartTransaction();
    send({10});
    q.CommitAlongside();
    q.Wait();
    EXPECT_TRUE(Conn().InTransaction()) << "the caller's own transaction stays open";
    Conn().Rollback();
    EXPECT_EQ(Count("CP_TXC"), 6);
}

// A wide table's batches may carry fewer rows than a thousand (the server's
// side caps the values of one batch): the copy follows the batch it is
// given and every row arrives with its values.
TEST_P(CopierTest, WideTableIsCopiedWholeInTheBatchesTheServerTakes) {
    const int fields = 110, rows = 1000;
    std::string dbfFields = "CODI N(6,0)", columns = "CODI INTEGER NOT NULL PRIMARY KEY", marks = ":V1";
    for (int f = 1; f <= fields; ++f) {
        const std::string name = "F" + std::to_string(1000 + f).substr(1);
        dbfFields += "; " + name + " N(4,0)";
        columns += ", " + name + " INTEGER";
        marks += ",:V" + std::to_string(f + 1);
    }
    std::vector<Row> data;
    for (int i = 1; i <= rows; ++i) {
        Row r{Cell::N(i)};
        for (int f = 1; f <= fields; ++f) r.push_back(Cell::N((i + f) % 1000));
        data.push_back(r);
    }
    Exec("CREATE TABLE CP_WIDE (" + columns + ")");
    TZQ7Taula& old = MakeTable("VLWID01", dbfFields, data);
    CountingView view;
    ActiveTransferWindow = &view;
    CopyOldTable(old, Conn(), "CP_WIDE");
    const int batch = TTRArrayInsert(Conn(), "INSERT INTO CP_WIDE VALUES (" + marks + ")", 1000).ArraySize();
    EXPECT_EQ(view.looks, (rows + batch - 1) / batch) << "one look after each execution";
    EXPECT_EQ(Count("CP_WIDE"), rows);
    TSqlQuery q(Conn());
    q.SQL = "SELECT SUM(F001), SUM(F110), MAX(F055) FROM CP_WIDE WHERE CODI > 900";
    q.Open();
    EXPECT_EQ(q.Field(0).AsInt64(), 93150);   // (i + 1) % 1000 over 901..1000
    EXPECT_EQ(q.Field(1).AsInt64(), 6050);    // (i + 110) % 1000, passing 0
    EXPECT_EQ(q.Field(2).AsInt64(), 999);
}

TEST_P(CopierTest, CopyStartsAtTheCurrentRecord) {
    MakeNumberedTarget("CP_MID");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", Numbered(25));
    old.MoveBy(10);
    CopyOldTable(old, Conn(), "CP_MID");
    std::vector<std::string> codes = Column("CP_MID", "CODI", "CODI");
    ASSERT_EQ(codes.size(), 15u);
    EXPECT_EQ(codes.front(), "11");
    EXPECT_EQ(codes.back(), "25");
}

TEST_P(CopierTest, EmptyTableExecutesNothing) {
    MakeNumberedTarget("CP_EMPTY");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", {});
    CountingView view;
    ActiveTransferWindow = &view;
    CopyOldTable(old, Conn(), "CP_EMPTY");
    EXPECT_EQ(view.looks, 0);
    EXPECT_EQ(Count("CP_EMPTY"), 0);
}

TEST_P(CopierTest, ValuesArriveByFieldTypeUnderTheirNewNames) {
    Exec("CREATE TABLE CP_SAL (S_NUMTRA INTEGER NOT NULL PRIMARY KEY, S_PERIODO VARCHAR(2), S_FECHA DATE, "
         "S_BIG BIGINT, S_F1 " + Type("DOUBLE") + ", S_M2 NUMERIC(12,2), S_NOTES " + Type("MEMO") +
         ", S_NOM VARCHAR(10), I_VERDAT VARCHAR(7), S_DEF INTEGER DEFAULT 5)");
    TZQ7Taula& old = MakeTable(
        "VLSAL01",
        "S_NUMERO N(6,0); S_PERIODO C(2); S_FECHA D; S_BIG N(12,0); S_F1 N(8,1); S_M2 N(10,2); S_NOTES M; "
        "S_SKIP C(5); S_NOM C(10); I_VERDAT C(7)",
        {{Cell::N(1), Cell::T(" A"), Cell::D("20240131"), Cell::N(3000000000LL), Cell::F("12.3"), Cell::F("1234.56"),
          Cell::T("memo text"), Cell::T("skip"), Cell::T(""), Cell::T("18.E000")},
         {Cell::N(2), Cell::T(" B"), Cell::Empty(), Cell::N(-5), Cell::F("-0.5"), Cell::F("0.01"), Cell::T(""),
          Cell::T("skip"), Cell::T("Ana"), Cell::T("18.E000")}});
    CopyOldTable(old, Conn(), "CP_SAL");
    EXPECT_EQ(Column("CP_SAL", "S_PERIODO", "S_NUMTRA"), (std::vector<std::string>{"A", " B"}));
    TSqlQuery q(Conn());
    q.SQL = "SELECT S_FECHA, S_BIG, S_F1, S_M2, S_NOTES, S_NOM, I_VERDAT, S_DEF FROM CP_SAL ORDER BY S_NUMTRA";
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_DOUBLE_EQ(q.Field(0).AsDateTime(), 45322.0);   // 31 Jan 2024
    EXPECT_EQ(q.Field(1).AsInt64(), 3000000000LL);
    EXPECT_DOUBLE_EQ(q.Field(2).AsFloat(), 12.3);
    EXPECT_EQ(q.Field(3).AsMoneyRaw(), 12345600);
    EXPECT_EQ(q.Field(4).AsString(), "memo text");
    EXPECT_FALSE(q.Field(5).IsNull) << "empty text stays empty text";
    EXPECT_EQ(q.Field(5).AsString(), "");
    EXPECT_TRUE(q.Field(6).IsNull) << "the data-version mark is never copied";
    EXPECT_EQ(q.Field(7).AsInt64(), 5);
    q.Next();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.Field(0).IsNull) << "a zero date is NULL";
    EXPECT_EQ(q.Field(1).AsInt64(), -5);
    EXPECT_DOUBLE_EQ(q.Field(2).AsFloat(), -0.5);
    EXPECT_EQ(q.Field(3).AsMoneyRaw(), 100);
    EXPECT_EQ(q.Field(5).AsString(), "Ana");
}

// An older character field copied into a numeric column: a blank is the
// column's empty value, 0, on both servers (neither takes an empty text
// there); a number is that number; anything else is 0 and a warning that
// names table, record and field.
TEST_P(CopierTest, CharacterFieldIntoANumericColumnTakesItsNumberOrZero) {
    Exec("CREATE TABLE CP_CNUM (CODI INTEGER NOT NULL PRIMARY KEY, IDIOMA INTEGER NOT NULL, IMPORTE NUMERIC(12,2), "
         "GRANDE BIGINT, NOM VARCHAR(5))");
    TZQ7Taula& old = MakeTable("VLCNU01", "CODI N(3,0); IDIOMA C(2); IMPORTE C(10); GRANDE C(12); NOM C(5)",
                               {{Cell::N(1), Cell::T(""), Cell::T(""), Cell::T(""), Cell::T("")},
                                {Cell::N(2), Cell::T("3"), Cell::T("12.5"), Cell::T("3000000000"), Cell::T("07")},
                                {Cell::N(3), Cell::T("x"), Cell::T("1,5"), Cell::T(" 9"), Cell::T("x")}});
    TransferWarnings = std::make_unique<TStringList>();
    TransferWarningCount = 0;
    CopyOldTable(old, Conn(), "CP_CNUM");
    const std::string warnings = TransferWarnings->GetText();
    const int count = TransferWarningCount;
    TransferWarnings.reset();
    TransferWarningCount = 0;
    EXPECT_EQ(Column("CP_CNUM", "IDIOMA", "CODI"), (std::vector<std::string>{"0", "3", "0"}));
    EXPECT_EQ(Column("CP_CNUM", "GRANDE", "CODI"), (std::vector<std::string>{"0", "3000000000", "9"}));
    TSqlQuery q(Conn());
    q.SQL = "SELECT IMPORTE FROM CP_CNUM ORDER BY CODI";
    std::vector<int64_t> amounts;
    for (q.Open(); !q.Eof(); q.Next()) amounts.push_back(q.Field(0).AsMoneyRaw());
    EXPECT_EQ(amounts, (std::vector<int64_t>{0, 125000, 0}));
    // a text column keeps its text
    EXPECT_EQ(Column("CP_CNUM", "NOM", "CODI"), (std::vector<std::string>{"", "07", "x"}));
    EXPECT_EQ(count, 2) << warnings;
    for (const char* piece : {"VLCNU01", "registro 3", "IDIOMA", "IMPORTE", "1,5"})
        EXPECT_NE(warnings.find(piece), std::string::npos) << piece << " in " << warnings;
}

// Memos travel as the newer series reads them, alike on both servers: its
// memo columns are binary and take the Windows-1252 bytes unconverted, and
// they read back as written; a text column takes the memo in its own
// character set.
TEST_P(CopierTest, AccentedMemosArriveAsTheirBytesAndReadBackAsWritten) {
    const bool firebird = GetParam() == ServerKind::Firebird;
    // TEXTO as the newer series' one text memo (P_NOMBRES) is on MariaDB: utf8.
    Exec("CREATE TABLE CP_MEMO (CODI INTEGER NOT NULL PRIMARY KEY, NOTAS " +
         std::string(firebird ? "BLOB SUB_TYPE BINARY" : "LONGBLOB") + ", TEXTO " +
         std::string(firebird ? Type("MEMO") : "LONGTEXT CHARACTER SET utf8") + ")");
    // the framework's own kind of table: FPT memos in Windows-1252
    const std::string script = root_ + "/memo.py";
    std::ofstream(script) << "import dbf\n"
                          << "t = dbf.Table('" << root_ << "/VLMEM01.DBF', 'CODI N(3,0); NOTAS M; TEXTO M', "
                          << "dbf_type='vfp', codepage='cp1252')\n"
                          << "t.open(dbf.READ_WRITE)\n"
                          << "t.append((1, 'Pe\\u00f1a y Mu\\u00f1oz \\u20ac', 'Pe\\u00f1a'))\n"
                          << "t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    TZQ7Taula old(nullptr);
    old.SetSubdir("D:\\");
    old.SetTableName("VLMEM01.DBF");
    old.OpenWithRetry();
    old.First();
    CopyOldTable(old, Conn(), "CP_MEMO");
    old.Close();
    EXPECT_EQ(Column("CP_MEMO", "NOTAS", "CODI"), (std::vector<std::string>{"Pe\xF1" "a y Mu\xF1oz \x80"}));
    EXPECT_EQ(Column("CP_MEMO", "TEXTO", "CODI"), (std::vector<std::string>{"Pe\xF1" "a"}));
    if (!firebird) {
        // the server's own view of the stored bytes
        EXPECT_EQ(Column("CP_MEMO", "HEX(NOTAS)", "CODI"), (std::vector<std::string>{"5065F1612079204D75F16F7A2080"}));
        EXPECT_EQ(Column("CP_MEMO", "HEX(TEXTO)", "CODI"), (std::vector<std::string>{"5065C3B161"}));
    }
}

// A logical field goes as its stored letter into a one-character column.
TEST_P(CopierTest, LogicalFieldsArriveAsTheirStoredLetter) {
    Exec("CREATE TABLE CP_LOG (CODI INTEGER NOT NULL PRIMARY KEY, ACTIVO VARCHAR(1), NOM VARCHAR(5))");
    TZQ7Taula& old = MakeTable("VLLOG01", "CODI N(3,0); ACTIVO L; NOM C(5)",
                               {{Cell::N(1), Cell::L("T"), Cell::T("a")},
                                {Cell::N(2), Cell::L("F"), Cell::T("b")}});
    CopyOldTable(old, Conn(), "CP_LOG");
    EXPECT_EQ(Column("CP_LOG", "ACTIVO", "CODI"), (std::vector<std::string>{"T", "F"}));
}

// Every letter a logical field may hold reaches the server as it is stored:
// "?" and "N" are not "F", "Y" is not "T", and a blank field is empty text
// (never NULL). The table is written byte by byte, since python3-dbf stores
// "?" for every unknown value and cannot write a blank one.
TEST_P(CopierTest, LogicalFieldsKeepEveryStoredLetterAndBlankIsEmptyText) {
    Exec("CREATE TABLE CP_LOG2 (CODI INTEGER NOT NULL PRIMARY KEY, ACTIVO VARCHAR(1) NOT NULL, NOM VARCHAR(5))");
    std::string script = root_ + "/logical.py";
    {
        std::ofstream f(script);
        f << "import struct\n"
          << "fields = [(b'CODI', b'N', 3), (b'ACTIVO', b'L', 1), (b'NOM', b'C', 5)]\n"
          << "letters = [b'T', b'F', b'Y', b'N', b'?', b' ', b't']\n"
          << "recs = b''.join(b' ' + b'%3d' % (i + 1) + l + b'x    ' for i, l in enumerate(letters))\n"
          << "hdr = struct.pack('<B3BIHH20x', 3, 124, 1, 1, len(letters), 32 + 32 * len(fields) + 1, 10)\n"
          << "desc = b''.join(struct.pack('<11sc4xBB14x', n, t, w, 0) for n, t, w in fields)\n"
          << "open('" << root_ << "/VLLOG201.DBF', 'wb').write(hdr + desc + b'\\r' + recs + b'\\x1a')\n";
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    TZQ7Taula old(nullptr);
    old.SetSubdir("D:\\");
    old.SetTableName("VLLOG201.DBF");
    old.OpenWithRetry();
    old.First();
    CopyOldTable(old, Conn(), "CP_LOG2");
    old.Close();
    EXPECT_EQ(Column("CP_LOG2", "ACTIVO", "CODI"), (std::vector<std::string>{"T", "F", "Y", "N", "?", "", "t"}));
}

// Names are quoted: a field named as a reserved word reaches its column.
TEST_P(CopierTest, FieldNamedAsAReservedWordReachesItsColumn) {
    Exec("CREATE TABLE CP_RES (CODI INTEGER NOT NULL PRIMARY KEY, " + Conn().QuoteName("ORDER") + " VARCHAR(5))");
    TZQ7Taula& old = MakeTable("VLRES01", "CODI N(3,0); ORDER C(5)", {{Cell::N(1), Cell::T("uno")}});
    CopyOldTable(old, Conn(), "CP_RES");
    EXPECT_EQ(Column("CP_RES", Conn().QuoteName("ORDER"), "CODI"), (std::vector<std::string>{"uno"}));
}

// A header whose field name is no xBase name is a damaged table: nothing of
// it reaches a statement, and nothing is inserted.
TEST_P(CopierTest, HeaderFieldNameThatIsNoXbaseNameIsADamagedTable) {
    Exec("CREATE TABLE CP_BAD (CODI INTEGER NOT NULL PRIMARY KEY, E_X INTEGER, Z VARCHAR(5))");
    // dBase III layout written byte by byte: header, two field descriptors, one record.
    std::string script = root_ + "/bad.py";
    {
        std::ofstream f(script);
        f << "import struct\n"
          << "fields = [(b'CODI', b'N', 3), (b'E_X INT,Z', b'C', 5)]\n"
          << "rec = b' ' + b'  1' + b'abcde'\n"
          << "hdr = struct.pack('<B3BIHH20x', 3, 124, 1, 1, 1, 32 + 32 * len(fields) + 1, len(rec))\n"
          << "desc = b''.join(struct.pack('<11sc4xBB14x', n, t, w, 0) for n, t, w in fields)\n"
          << "open('" << root_ << "/VLBAD01.DBF', 'wb').write(hdr + desc + b'\\r' + rec + b'\\x1a')\n";
    }
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    TZQ7Taula old(nullptr);
    old.SetSubdir("D:\\");
    old.SetTableName("VLBAD01.DBF");
    old.OpenWithRetry();
    old.First();
    try {
        CopyOldTable(old, Conn(), "CP_BAD");
        ADD_FAILURE() << "a damaged header was copied";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Damaged table"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("E_X INT,Z"), std::string::npos) << e.what();
    }
    old.Close();
    EXPECT_EQ(Count("CP_BAD"), 0);
}

TEST(OldFieldNameTest, XbaseNamesAreALetterThenLettersDigitsAndUnderscoresUpToTen) {
    struct {
        const char* name;
        bool valid;
    } cases[] = {{"E_NUMERO", true}, {"A", true}, {"ABCDEFGHIJ", true}, {"a_b9", true},
                 {"", false},        {"ABCDEFGHIJK", false}, {"9ABC", false}, {"_ABC", false},
                 {"E_X INT,Z", false}, {"A\"B", false}, {"A`B", false}, {"A-B", false}, {"\xC1REA", false}};
    for (const auto& c : cases) EXPECT_EQ(IsValidOldFieldName(c.name), c.valid) << c.name;
}

TEST_P(CopierTest, WorkerOccupationKeepsItsFirstCharacterAndTheAccountBecomesIban) {
    Exec("CREATE TABLE CP_TRA (T_CODIGO INTEGER, T_OCUPACIO VARCHAR(2), T_IBAN VARCHAR(24))");
    TZQ7Taula& old = MakeTable("VLTRA01", "T_CODIGO N(6,0); T_OCUPACIO C(2); T_CCC C(20)",
                               {{Cell::N(1), Cell::T("AB"), Cell::T("21000418450200051332")}});
    CopyOldTable(old, Conn(), "CP_TRA");
    EXPECT_EQ(Column("CP_TRA", "T_OCUPACIO", "T_CODIGO"), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Column("CP_TRA", "T_IBAN", "T_CODIGO"), (std::vector<std::string>{"21000418450200051332"}));
}

TEST_P(CopierTest, CancelAfterABatchKeepsThatBatchAndStops) {
    MakeNumberedTarget("CP_CANCEL");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", Numbered(2500));
    CountingView view(1);
    ActiveTransferWindow = &view;
    CopyOldTable(old, Conn(), "CP_CANCEL");
    EXPECT_EQ(view.looks, 1);
    EXPECT_EQ(Count("CP_CANCEL"), 1000);
    EXPECT_FALSE(old.Eof());
    EXPECT_EQ(old.FieldByName("CODI")->AsInteger(), 1001) << "the table stays on the first record not sent";
}

TEST_P(CopierTest, SqlErrorRaisesAndEarlierBatchesStay) {
    MakeNumberedTarget("CP_ERROR");
    std::vector<Row> rows = Numbered(2500);
    rows[1500][0] = Cell::N(3);   // a key already sent in the first batch
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", rows);
    CountingView view;
    ActiveTransferWindow = &view;
    EXPECT_THROW(CopyOldTable(old, Conn(), "CP_ERROR"), Exception);
    EXPECT_EQ(view.looks, 1);
    EXPECT_EQ(Count("CP_ERROR"), 1000);
}

TEST_P(CopierTest, TableWithoutAnyMatchingColumnRefusesItsRecords) {
    Exec("CREATE TABLE CP_NONE (OTHER INTEGER DEFAULT 1)");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", Numbered(3));
    EXPECT_THROW(CopyOldTable(old, Conn(), "CP_NONE"), Exception);
    EXPECT_EQ(Count("CP_NONE"), 0);
}

TEST_P(CopierTest, StatementsRunOnAfterAnErrorAndReportIt) {
    EXPECT_TRUE(ExecuteSQLStatements({"CREATE TABLE CP_SQL (A INTEGER)", "INSERT INTO CP_SQL (A) VALUES (1)"}, Conn()));
    EXPECT_FALSE(ExecuteSQLStatements(
        {"INSERT INTO CP_SQL (A) VALUES (2)", "INSERT INTO CP_MISSING (A) VALUES (3)", "INSERT INTO CP_SQL (A) VALUES (4)"},
        Conn()));
    EXPECT_EQ(Column("CP_SQL", "A", "A"), (std::vector<std::string>{"1", "2", "4"}));
    TSqlConnection closed;
    EXPECT_FALSE(ExecuteSQLStatements({"SELECT 1"}, closed));
}

TEST_P(CopierTest, ProductKTRenamesItsFieldsAndKeepsOnlyFilteredKeys) {
    ZQ7GLOB->ProgramCode = "KT";
    Exec("CREATE TABLE KTEMP (E_CODIGO INTEGER, D_IBAN VARCHAR(24), OBSERVACIO VARCHAR(20), E_111ABC VARCHAR(4), "
         "E_IBAN_BCO VARCHAR(24))");
    TZQ7Taula& old = MakeTable("KTEMP01", "E_CODIGO N(6,0); D_CCC C(20); OBSERVAC C(20); E_110ABC C(4); E_CCC_BCO C(20)",
                               {{Cell::N(1), Cell::T("D1"), Cell::T("obs 1"), Cell::T("a1"), Cell::T("B1")},
                                {Cell::N(2), Cell::T("D2"), Cell::T("obs 2"), Cell::T("a2"), Cell::T("B2")},
                                {Cell::N(3), Cell::T("D3"), Cell::T("obs 3"), Cell::T("a3"), Cell::T("B3")}});
    TStringList keys;
    keys.Add("1");
    keys.Add("3");
    CopyOldTable(old, Conn(), "KTEMP", &keys);
    EXPECT_EQ(Column("KTEMP", "E_CODIGO", "E_CODIGO"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(Column("KTEMP", "D_IBAN", "E_CODIGO"), (std::vector<std::string>{"D1", "D3"}));
    EXPECT_EQ(Column("KTEMP", "OBSERVACIO", "E_CODIGO"), (std::vector<std::string>{"obs 1", "obs 3"}));
    EXPECT_EQ(Column("KTEMP", "E_111ABC", "E_CODIGO"), (std::vector<std::string>{"a1", "a3"}));
    EXPECT_EQ(Column("KTEMP", "E_IBAN_BCO", "E_CODIGO"), (std::vector<std::string>{"B1", "B3"}));
}

TEST_P(CopierTest, KeyFilterIsLeftAsideOutsideProductKT) {
    MakeNumberedTarget("CP_KEYS");
    TZQ7Taula& old = MakeTable("VLNUM01", "CODI N(6,0); NOM C(10)", Numbered(4));
    TStringList keys;
    keys.Add("2");
    CopyOldTable(old, Conn(), "CP_KEYS", &keys);
    EXPECT_EQ(Count("CP_KEYS"), 4);
}

TEST_P(CopierTest, AnnualReportMemosArriveAsTheirRichTextOthersAsStored) {
    std::vector<std::string> parts = PackedRichText(root_);
    ASSERT_EQ(parts.size(), 3u);
    Exec("CREATE TABLE CP_RMI (F_CODI INTEGER, F_MEMORIA " + Type("MEMO") + ", F_NOTAS " + Type("MEMO") + ")");
    TZQ7Taula& old = MakeTable("BXRMI01", "F_CODI N(4,0); F_MEMORIA M; F_NOTAS M",
                               {{Cell::N(1), Cell::T(""), Cell::T("{\\rtf1 plain}")}});
    StoreEscapedMemo(old, "F_MEMORIA", parts[2]);
    old.First();
    CopyOldTable(old, Conn(), "CP_RMI");
    std::string rtf = parts[0];
    EXPECT_EQ(Column("CP_RMI", "F_MEMORIA", "F_CODI"), (std::vector<std::string>{rtf}));
    EXPECT_EQ(Column("CP_RMI", "F_NOTAS", "F_CODI"), (std::vector<std::string>{"{\\rtf1 plain}"}));
}

// python3-dbf reads back the table it wrote; the server must hold the same.
TEST_P(CopierTest, CrosscheckServerRowsMatchWhatPythonDbfReads) {
    Exec("CREATE TABLE CP_XC (CODI INTEGER, NOM VARCHAR(12), FECHA DATE, IMPORT NUMERIC(12,2))");
    std::vector<Row> rows;
    for (int i = 1; i <= 40; ++i)
        rows.push_back({Cell::N(i * 7), Cell::T("Nom " + std::to_string(i)),
                        i % 5 ? Cell::D("2023" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15")
                              : Cell::Empty(),
                        Cell::F(std::to_string(i * 3) + ".25")});
    TZQ7Taula& old = MakeTable("VLXCK01", "CODI N(6,0); NOM C(12); FECHA D; IMPORT N(10,2)", rows);
    CopyOldTable(old, Conn(), "CP_XC");

    std::string out;
    {
        std::string cmd = "/usr/bin/python3 -c \"import dbf,sys\nt=dbf.Table(sys.argv[1]); t.open()\n"
                          "for r in t: print('%d|%s|%s|%d' % (r.codi, r.nom.rstrip(), "
                          "r.fecha.strftime('%Y%m%d') if r.fecha else '-', round(r['import']*100)))\" " +
                          root_ + "/VLXCK01.DBF";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    std::string ours;
    TSqlQuery q(Conn());
    q.SQL = "SELECT CODI, NOM, FECHA, IMPORT FROM CP_XC ORDER BY CODI";
    q.Open();
    for (; !q.Eof(); q.Next()) {
        std::string date = "-";
        if (!q.Field(2).IsNull) {
            int y, m, d;
            double days = q.Field(2).AsDateTime();
            // civil date of a day count from 30 Dec 1899
            long z = long(days) - 25569 + 719468;   // days since 0000-03-01
            long era = (z >= 0 ? z : z - 146096) / 146097;
            long doe = z - era * 146097;
            long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
            long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            long mp = (5 * doy + 2) / 153;
            d = int(doy - (153 * mp + 2) / 5 + 1);
            m = int(mp < 10 ? mp + 3 : mp - 9);
            y = int(yoe + era * 400 + (m <= 2));
            char b[16];
            std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
            date = b;
        }
        ours += q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" + date + "|" +
                std::to_string(q.Field(3).AsMoneyRaw() / 100) + "\n";
    }
    EXPECT_EQ(ours, out);
}

INSTANTIATE_TEST_SUITE_P(Servers, CopierTest, ::testing::Values(ServerKind::Firebird, ServerKind::MariaDB), KindName);

// ---- condition words ------------------------------------------------------------------

struct ConditionCase {
    const char* in;
    const char* out;
};
class ConditionWordsTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionWordsTest, SpanishWordsBecomeSqlOutsideQuotedLiterals) {
    EXPECT_EQ(TranslateConditionOperators(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, ConditionWordsTest,
    ::testing::Values(ConditionCase{"a = 1 y b = 2", "A = 1 AND B = 2"}, ConditionCase{"a = 1 o b = 2", "A = 1 OR B = 2"},
                      ConditionCase{"A=1 Y B=2 O C=3 Y D=4", "A=1 AND B=2 OR C=3 AND D=4"},
                      ConditionCase{"YO = 1 OY 2", "YO = 1 OY 2"},
                      ConditionCase{"nom = 'Perez y Cia' y x = 1", "NOM = 'Perez y Cia' AND X = 1"},
                      ConditionCase{"nom = \"A O B\" o x = 1", "NOM = \"A O B\" OR X = 1"},
                      ConditionCase{"nom = 'it''s y' y x = 'o'", "NOM = 'it''s y' AND X = 'o'"},
                      ConditionCase{"", ""}));

}  // namespace
