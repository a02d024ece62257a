// The MySQL side of the SQL layer, on libmariadb.
//
// Parameters of a connection: Server, Port, Database, User_Name, Password,
// LoginTimeOut (seconds), Compress (only to a server on another machine: on
// loopback zlib costs more client time than the bytes it saves), UseSSL with SSL_key / SSL_cert / SSL_ca
// (files in Windows form are mapped; with SSL_ca the server's certificate is
// verified), ArrayDML=Values (multi-row VALUES instead of
// array binding, as for servers without bulk support). "secure_auth=0" is not
// honoured: the client keeps refusing the old password scheme.
//
// The connection talks utf8; the program's texts are Windows-1252 and are
// converted here, nowhere else: statement texts (names and literals written
// into them), parameters, and what comes back. Statements go through the text protocol with
// parameters written as escaped literals by the client library (CREATE
// PROCEDURE and CREATE TRIGGER cannot be prepared), so results are read from
// their text form by the column types the server reports.
#include <mysql.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlEngine.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool IsTrue(const std::string& v) {
    std::string s = Lower(v);
    return s == "true" || s == "1" || s == "yes" || s == "on";
}

// ---- dates: day counts from 30 Dec 1899 <-> civil dates ----------------------

constexpr int64_t kUnixEpochDay = 25569;   // 1 Jan 1970 as a day count

void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = unsigned(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t yy = int64_t(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yy + (m <= 2));
}

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = unsigned(y - era * 400);
    unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

struct Civil {
    int Year = 0;
    unsigned Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

Civil ToCivil(double dt) {
    Civil c;
    double day = std::floor(dt);
    int64_t ms = std::llround((dt - day) * 86400000.0);
    if (ms >= 86400000) { day += 1; ms -= 86400000; }
    CivilFromDays(int64_t(day) - kUnixEpochDay, c.Year, c.Month, c.Day);
    int64_t s = (ms + 500) / 1000;
    if (s >= 86400) s = 86399;
    c.Hour = unsigned(s / 3600);
    c.Minute = unsigned(s / 60 % 60);
    c.Second = unsigned(s % 60);
    return c;
}

std::string DateText(double dt) {
    Civil c = ToCivil(dt);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u", c.Year, c.Month, c.Day);
    return b;
}

std::string DateTimeText(double dt) {
    Civil c = ToCivil(dt);
    char b[48];
    std::snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                  c.Second);
    return b;
}

std::string TimeText(double dt) {
    Civil c = ToCivil(dt - std::floor(dt));
    char b[32];
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", c.Hour, c.Minute, c.Second);
    return b;
}

// "2018-01-05", "2018-01-05 10:20:30[.fff]", "10:20:30"; false for the zero date.
bool ParseDateTime(const char* s, size_t n, bool hasDate, bool hasTime, double& out) {
    std::string t(s, n);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double sec = 0;
    double days = 0;
    if (hasDate) {
        if (std::sscanf(t.c_str(), "%d-%d-%d", &y, &mo, &d) != 3) return false;
        if (y == 0 && mo == 0 && d == 0) return false;
        if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
        days = double(DaysFromCivil(y, unsigned(mo), unsigned(d)) + kUnixEpochDay);
        size_t sp = t.find(' ');
        t = sp == std::string::npos ? std::string() : t.substr(sp + 1);
    }
    double frac = 0;
    if (hasTime && !t.empty()) {
        bool neg = t[0] == '-';
        int used = 0;
        if (std::sscanf(t.c_str() + (neg ? 1 : 0), "%d:%d%n", &h, &mi, &used) == 2) {
            // The seconds' fraction has a point whatever the desktop's locale.
            const char* rest = t.c_str() + (neg ? 1 : 0) + used;
            if (*rest == ':') ReadNumberPrefix(rest + 1, t.c_str() + t.size(), sec);
            frac = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
        }
        if (neg) frac = -frac;
    }
    out = days + frac;
    return true;
}

// "-123.4567" as money raw (x 10000); more decimals round half away from zero.
int64_t ParseMoney(const char* s, size_t n) {
    size_t i = 0;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int64_t whole = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') whole = whole * 10 + (s[i++] - '0');
    int64_t frac = 0;
    int digits = 0;
    bool roundUp = false;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            if (digits < 4) frac = frac * 10 + (s[i] - '0');
            else if (digits == 4) roundUp = s[i] >= '5';
            ++digits;
            ++i;
        }
    }
    for (int k = std::min(digits, 4); k < 4; ++k) frac *= 10;
    int64_t raw = whole * 10000 + frac + (roundUp ? 1 : 0);
    return neg ? -raw : raw;
}

// "-123.4500": every amount of an array insert passes here, so the digits
// are written by hand rather than through a format.
void AppendMoneyText(std::string& out, int64_t raw);

std::string MoneyText(int64_t raw) {
    std::string out;
    AppendMoneyText(out, raw);
    return out;
}

void AppendMoneyText(std::string& out, int64_t raw) {
    char b[32];
    char* e = b + sizeof b;
    char* p = e;
    unsigned long long a = raw < 0 ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
    unsigned long long frac = a % 10000, whole = a / 10000;
    for (int i = 0; i < 4; ++i, frac /= 10) *--p = char('0' + frac % 10);
    *--p = '.';
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    if (raw < 0) *--p = '-';
    out.append(p, size_t(e - p));
}

// "-123.45": the same amount without the zeros that end its decimals, for a
// decimal or float column only (a text column would store the text as written). The
// server reads the shorter text into the column's scale without rounding it,
// which the measured array inserts ran a quarter faster with.
void AppendAmountText(std::string& out, int64_t raw) {
    AppendMoneyText(out, raw);
    size_t end = out.size();
    while (out[end - 1] == '0') --end;
    if (out[end - 1] == '.') --end;
    out.resize(end);
}

// Most texts are plain ASCII, the same bytes in both character sets.
void AppendAnsiAsUtf8(std::string& out, const std::string& s) {
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            out += AnsiToUtf8(s);
            return;
        }
    out += s;
}

std::string FloatText(double v) {
    if (!std::isfinite(v)) return "NULL";
    return NumberToGeneral(v, 17);
}

TSqlErrorKind KindOf(unsigned code) {
    switch (code) {
    case 1045:   // access denied (user or password)
    case 1698:   // access denied without a password
    case 1251:   // client cannot use the server's authentication
        return TSqlErrorKind::BadLogin;
    case 2002: case 2003: case 2005: case 2006: case 2013: case 2026: case 2055:
        return TSqlErrorKind::ConnectionLost;
    default:
        return TSqlErrorKind::Other;
    }
}

[[noreturn]] void Raise(MYSQL* db) {
    unsigned code = mysql_errno(db);
    throw ESqlError(KindOf(code), Utf8ToAnsi(mysql_error(db)), code);
}

[[noreturn]] void RaiseStmt(MYSQL_STMT* st) {
    unsigned code = mysql_stmt_errno(st);
    throw ESqlError(KindOf(code), Utf8ToAnsi(mysql_stmt_error(st)), code);
}

TSqlDataType TypeOfField(const MYSQL_FIELD& f) {
    bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR: case MYSQL_TYPE_BIT:
        return TSqlDataType::Integer;
    case MYSQL_TYPE_LONGLONG:
        return TSqlDataType::Int64;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
        if (f.decimals == 0) return f.length <= 10 ? TSqlDataType::Integer : TSqlDataType::Int64;
        return f.decimals <= 4 ? TSqlDataType::Money : TSqlDataType::Float;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE:
        return TSqlDataType::Float;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE:
        return TSqlDataType::Date;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP:
        return TSqlDataType::DateTime;
    case MYSQL_TYPE_TIME:
        return TSqlDataType::Time;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
        return binary ? TSqlDataType::Blob : TSqlDataType::Memo;
    case MYSQL_TYPE_NULL:
        return TSqlDataType::Unknown;
    default:
        return binary ? TSqlDataType::Blob : TSqlDataType::Text;
    }
}

TSqlValue ValueOf(TSqlDataType type, const char* s, unsigned long n) {
    if (!s) return TSqlValue::Null(type);
    switch (type) {
    case TSqlDataType::Integer: case TSqlDataType::Int64: {
        std::string t(s, n);
        int64_t v = std::strtoll(t.c_str(), nullptr, 10);
        return type == TSqlDataType::Integer ? TSqlValue::FromInteger(v) : TSqlValue::FromInt64(v);
    }
    case TSqlDataType::Money: return TSqlValue::FromMoney(ParseMoney(s, n));
    case TSqlDataType::Float: return TSqlValue::FromFloat(LeadingNumber(std::string_view(s, n)));
    case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time: {
        double v = 0;
        bool date = type != TSqlDataType::Time, time = type != TSqlDataType::Date;
        if (!ParseDateTime(s, n, date, time, v)) return TSqlValue::Null(type);
        if (type == TSqlDataType::Date) return TSqlValue::FromDate(v);
        return type == TSqlDataType::Time ? TSqlValue::FromTime(v) : TSqlValue::FromDateTime(v);
    }
    case TSqlDataType::Blob: return TSqlValue::FromBlob(std::string(s, n));
    case TSqlDataType::Memo: return TSqlValue::FromMemo(Utf8ToAnsi(std::string(s, n)));
    default: {
        TSqlValue v = TSqlValue::FromText(Utf8ToAnsi(std::string(s, n)));
        return v;
    }
    }
}

class TMySqlSession;

class TMySqlStatement : public TSqlStatement {
public:
    explicit TMySqlStatement(TMySqlSession& s) : s_(s) {}
    ~TMySqlStatement() override { CloseCursor(); }
    void Prepare(const std::string& sql) override { sql_ = sql; }
    bool Execute(const std::vector<TSqlValue>& params) override;
    bool Fetch(std::vector<TSqlValue>& row) override;
    void CloseCursor() override {
        if (res_) mysql_free_result(res_);
        res_ = nullptr;
    }
    int64_t RowsAffected() override { return affected_; }
    int ColumnCount() const override { return int(names_.size()); }
    std::string ColumnName(int index) const override { return names_.at(index); }
    TSqlDataType ColumnType(int index) const override { return types_.at(index); }

private:
    TMySqlSession& s_;
    std::string sql_;
    MYSQL_RES* res_ = nullptr;
    std::vector<std::string> names_;
    std::vector<TSqlDataType> types_;
    int64_t affected_ = 0;
};

class TMySqlSession : public TSqlSession {
public:
    ~TMySqlSession() override { Disconnect(); }

    void Connect(const TSqlParams& params) override {
        Disconnect();
        db_ = mysql_init(nullptr);
        if (!db_) throw ESqlError(TSqlErrorKind::Other, "Out of memory");
        std::string host = params.Values("Server");
        std::string portText = params.Values("Port");
        size_t slash = host.find('/');
        if (slash != std::string::npos) {
            if (portText.empty()) portText = host.substr(slash + 1);
            host.resize(slash);
        }
        // "localhost" would mean the Unix socket in libmariadb
        if (host.empty() || Lower(host) == "localhost") host = "127.0.0.1";
        unsigned port = portText.empty() ? 3306u : unsigned(std::strtoul(portText.c_str(), nullptr, 10));
        std::string timeout = params.Values("LoginTimeOut");
        if (!timeout.empty()) {
            unsigned t = unsigned(std::strtoul(timeout.c_str(), nullptr, 10));
            mysql_optionsv(db_, MYSQL_OPT_CONNECT_TIMEOUT, &t);
        }
        if (IsTrue(params.Values("Compress")) && !IsLoopbackHost(host)) mysql_optionsv(db_, MYSQL_OPT_COMPRESS, nullptr);
        unsigned proto = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(db_, MYSQL_OPT_PROTOCOL, &proto);
        mysql_optionsv(db_, MYSQL_SET_CHARSET_NAME, "utf8");
        if (IsTrue(params.Values("UseSSL"))) {
            std::string key = params.Values("SSL_key"), cert = params.Values("SSL_cert"),
                        ca = params.Values("SSL_ca");
            if (!key.empty()) key = MapPath(key);
            if (!cert.empty()) cert = MapPath(cert);
            if (!ca.empty()) ca = MapPath(ca);
            mysql_ssl_set(db_, key.empty() ? nullptr : key.c_str(), cert.empty() ? nullptr : cert.c_str(),
                          ca.empty() ? nullptr : ca.c_str(), nullptr, nullptr);
            my_bool enforce = 1;
            mysql_optionsv(db_, MYSQL_OPT_SSL_ENFORCE, &enforce);
            // With a CA the server's certificate and name are checked, not just encrypted to.
            my_bool verify = ca.empty() ? 0 : 1;
            mysql_optionsv(db_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        }
        valuesOnly_ = Lower(params.Values("ArrayDML")) == "values";
        std::string user = AnsiToUtf8(params.Values("User_Name"));
        std::string pass = AnsiToUtf8(params.Values("Password"));
        std::string database = AnsiToUtf8(params.Values("Database"));
        if (!mysql_real_connect(db_, host.c_str(), user.c_str(), pass.c_str(),
                                database.empty() ? nullptr : database.c_str(), port, nullptr,
                                CLIENT_MULTI_RESULTS)) {
            unsigned code = mysql_errno(db_);
            std::string msg = Utf8ToAnsi(mysql_error(db_));
            mysql_close(db_);
            db_ = nullptr;
            throw ESqlError(KindOf(code), msg, code);
        }
        // The session's own mode: the server's settings must not change how
        // texts are escaped (NO_BACKSLASH_ESCAPES) or quoted (ANSI_QUOTES).
        // Autocommit on whatever the server's default: a statement outside
        // START TRANSACTION is then kept when it ends, never left pending.
        if (mysql_query(db_, "SET SESSION sql_mode='STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,"
                             "NO_ENGINE_SUBSTITUTION', SESSION autocommit=1") != 0) {
            unsigned code = mysql_errno(db_);
            std::string msg = Utf8ToAnsi(mysql_error(db_));
            mysql_close(db_);
            db_ = nullptr;
            throw ESqlError(KindOf(code), msg, code);
        }
        database_ = params.Values("Database");
        inTx_ = false;
        packet_ = 0;
    }

    void Disconnect() override {
        DropBulkStatement();
        packBytes_.store(0);
        if (db_) mysql_close(db_);
        db_ = nullptr;
        inTx_ = false;
    }
    bool Connected() const override { return db_ != nullptr; }

    void StartTransaction() override {
        Query("START TRANSACTION");
        inTx_ = true;
    }
    void Commit() override {
        inTx_ = false;
        if (mysql_commit(Db())) Raise(db_);
    }
    void Rollback() override {
        inTx_ = false;
        if (mysql_rollback(Db())) Raise(db_);
    }
    bool InTransaction() const override { return db_ && inTx_; }
    // Autocommit is on and a statement's result is stored whole when it runs.
    bool SelectStandsAlone() const override { return true; }

    // A MySQL database is made through a server connection: connect with the
    // parameters (usually without Database) and run the statement there.
    void CreateDatabase(const TSqlParams& params, const std::string& sql) override {
        if (!db_) Connect(params);
        Query(sql);
    }

    void DropDatabase() override {
        if (database_.empty()) throw ESqlError(TSqlErrorKind::Other, "No database to drop");
        Query("DROP DATABASE " + QuoteName(database_));
        Disconnect();
    }

    std::unique_ptr<TSqlStatement> NewStatement() override {
        Db();
        return std::make_unique<TMySqlStatement>(*this);
    }

    int64_t InsertRows(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows) override;
    void PrepareInsertRows(const std::string& sql, size_t rows) override;
    void SetInsertColumnTypes(const std::vector<TSqlDataType>& types) override { insertTypes_ = types; }
    void ReserveInsertRows(const std::vector<std::vector<TSqlValue>>& rows, size_t batchRows) override;
    bool ReservesInsertRows() const override { return true; }
    // A batch of the widest tables (150 columns and more) at 1,000 rows makes
    // the client fill and hold tens of megabytes, most of it memory touched
    // for the first time, and leaves the last batch long on the way while
    // nothing else is read: at most 120,000 values a batch overlap better.
    size_t ArrayValuesPerBatch() const override { return 120000; }

    std::string QuoteName(const std::string& name) const override {
        std::string out = "`";
        for (char c : name) {
            if (c == '`') out += '`';
            out += c;
        }
        return out + "`";
    }
    std::string PrimaryKeySql() const override {
        return "SELECT COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE "
               "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ? AND CONSTRAINT_NAME = 'PRIMARY' "
               "ORDER BY ORDINAL_POSITION";
    }
    // One query for a company's tables (some 3 ms on its few dozen) spares
    // each payroll step a round trip before its first batch.
    std::string TableColumnsSql() const override {
        return "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()";
    }
    std::string InsertDefaultsSql(const std::string& quotedTable) const override {
        return "INSERT INTO " + quotedTable + " () VALUES ()";
    }

    MYSQL* Db() {
        if (!db_) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
        return db_;
    }

    void Query(const std::string& ansiSql) {
        MYSQL* db = Db();
        std::string sql = AnsiToUtf8(ansiSql);
        if (mysql_real_query(db, sql.data(), sql.size())) Raise(db);
        // a statement may leave results (CALL); they are read and dropped
        do {
            MYSQL_RES* r = mysql_store_result(db);
            if (r) mysql_free_result(r);
        } while (mysql_next_result(db) == 0);
    }

    // A parameter as a literal of the statement text.
    std::string Literal(const TSqlValue& v) {
        if (v.IsNull) return "NULL";
        switch (v.Type) {
        case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean:
            return std::to_string(v.Int);
        case TSqlDataType::Money: return MoneyText(v.Int);
        case TSqlDataType::Float: return FloatText(v.Float);
        case TSqlDataType::Date: return "'" + DateText(v.Float) + "'";
        case TSqlDataType::DateTime: return "'" + DateTimeText(v.Float) + "'";
        case TSqlDataType::Time: return "'" + TimeText(v.Float) + "'";
        case TSqlDataType::Blob: {
            if (v.Text.empty()) return "''";
            static const char hex[] = "0123456789ABCDEF";
            std::string out = "X'";
            for (unsigned char c : v.Text) {
                out += hex[c >> 4];
                out += hex[c & 15];
            }
            return out + "'";
        }
        default: {
            std::string u = AnsiToUtf8(v.Text);
            std::string out(u.size() * 2 + 3, '\0');
            out[0] = '\'';
            unsigned long n = mysql_real_escape_string(Db(), &out[1], u.data(), u.size());
            out.resize(n + 1);
            return out + "'";
        }
        }
    }

    // Writes the parameters into the "?" marks outside quotes and comments.
    std::string Bind(const std::string& sql, const std::vector<TSqlValue>& params) {
        if (params.empty()) return sql;
        std::string out;
        size_t p = 0, i = 0, n = sql.size();
        while (i < n) {
            char c = sql[i];
            if (c == '\'' || c == '"' || c == '`') {
                size_t j = i + 1;
                while (j < n && sql[j] != c) {
                    if (sql[j] == '\\' && c != '`') ++j;
                    ++j;
                }
                j = std::min(j + 1, n);
                out.append(sql, i, j - i);
                i = j;
            } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
                size_t e = sql.find('\n', i);
                e = e == std::string::npos ? n : e;
                out.append(sql, i, e - i);
                i = e;
            } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
                size_t e = sql.find("*/", i + 2);
                e = e == std::string::npos ? n : e + 2;
                out.append(sql, i, e - i);
                i = e;
            } else if (c == '?') {
                if (p >= params.size()) throw ESqlError(TSqlErrorKind::Other, "Too few parameters for the statement");
                out += Literal(params[p++]);
                ++i;
            } else {
                out += c;
                ++i;
            }
        }
        if (p != params.size()) throw ESqlError(TSqlErrorKind::Other, "Too many parameters for the statement");
        return out;
    }

    size_t PacketLimit() {
        if (packet_ == 0) {
            packet_ = 1 << 20;   // the server's smallest default
            if (mysql_query(Db(), "SELECT @@max_allowed_packet") == 0) {
                if (MYSQL_RES* r = mysql_store_result(db_)) {
                    if (MYSQL_ROW row = mysql_fetch_row(r))
                        if (row[0]) packet_ = size_t(std::strtoull(row[0], nullptr, 10));
                    mysql_free_result(r);
                }
            }
        }
        return packet_;
    }

    // Bytes one batch may carry: half the packet limit leaves room for the
    // statement and the protocol's own bytes.
    size_t BatchBytes() { return std::max<size_t>(PacketLimit() / 2, 64 * 1024); }

    bool BulkSupported() {
        if (valuesOnly_) return false;
        unsigned long caps = 0;
        if (mariadb_get_infov(Db(), MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &caps)) return false;
        return (caps & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
    }

private:
    int64_t InsertBound(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows, size_t from,
                        size_t to);
    // The end of the batch that starts at from: as many rows as fit in limit bytes.
    static size_t BatchEnd(const std::vector<std::vector<TSqlValue>>& rows, size_t from, size_t limit);
    int64_t InsertValues(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows, size_t from,
                         size_t to);
    // Whether column k of the rows goes to a numeric column and holds only
    // whole amounts (or NULLs).
    static bool IsNumericType(TSqlDataType t) {
        return t == TSqlDataType::Money || t == TSqlDataType::Integer || t == TSqlDataType::Int64 ||
               t == TSqlDataType::Float;
    }
    static bool WholeAmounts(const std::vector<std::vector<TSqlValue>>& rows, size_t from, size_t to, size_t k,
                             const std::vector<TSqlDataType>& types) {
        if (k >= types.size() || !IsNumericType(types[k])) return false;
        for (size_t r = from; r < to; ++r) {
            const TSqlValue& v = rows[r][k];
            if (!v.IsNull && (v.Type != TSqlDataType::Money || v.Int % 10000 != 0)) return false;
        }
        return true;
    }

    // One column of an array insert, kept for the next batch.
    struct BoundColumn {
        TSqlDataType type = TSqlDataType::Unknown;
        std::vector<char> ind;
        std::vector<long long> ints;
        std::vector<double> floats;
        std::string bytes;   // texts and amounts, one after the other
        std::vector<char*> ptrs;
        std::vector<unsigned long> lens;
        std::vector<MYSQL_TIME> times;
        std::vector<MYSQL_TIME*> timePtrs;
    };
    // One batch's columns and their bindings.
    struct BoundPart {
        std::vector<BoundColumn> cols;
        std::vector<MYSQL_BIND> binds;
        size_t count = 0;
    };
    // Rows packed ahead: a batch for each packet the rows need.
    struct Packed : TSqlPackedRows {
        std::vector<BoundPart> parts;
        size_t used = 0;
    };
    // Fills part with rows [from, to) for columns of the types given; uses
    // nothing of the connection, so it may run beside a batch being sent.
    static void PackPart(const std::vector<std::vector<TSqlValue>>& rows, size_t from, size_t to,
                         const std::vector<TSqlDataType>& types, BoundPart& part);
    int64_t SendPart(const std::string& sql, BoundPart& part);
    BoundPart bound_;
    std::vector<TSqlDataType> insertTypes_;   // of the columns the next insert fills
    // What packing ahead needs of the connection, learnt by the thread that
    // sends: 0 not yet, else the bytes one batch may carry (bulk only).
    std::atomic<size_t> packBytes_{0};
    MYSQL_STMT* BulkStatement(const std::string& sql);
    MYSQL_STMT* bulkStmt_ = nullptr;   // the last array INSERT, prepared
    std::string bulkSql_;
public:
    std::unique_ptr<TSqlPackedRows> PackInsertRows(const std::string& sql,
                                                   const std::vector<std::vector<TSqlValue>>& rows,
                                                   const std::vector<TSqlDataType>& types,
                                                   std::unique_ptr<TSqlPackedRows> reuse) override;
    int64_t InsertPacked(const std::string& sql, TSqlPackedRows& packed) override;

private:
    void LearnPacking() {
        if (packBytes_.load() == 0 && BulkSupported()) packBytes_.store(BatchBytes());
    }
    void DropBulkStatement() {
        if (bulkStmt_) mysql_stmt_close(bulkStmt_);
        bulkStmt_ = nullptr;
        bulkSql_.clear();
    }

    MYSQL* db_ = nullptr;
    bool inTx_ = false;
    bool valuesOnly_ = false;
    size_t packet_ = 0;
    std::string database_;
};

bool TMySqlStatement::Execute(const std::vector<TSqlValue>& params) {
    CloseCursor();
    names_.clear();
    types_.clear();
    affected_ = 0;
    std::string text = s_.Bind(AnsiToUtf8(sql_), params);
    MYSQL* db = s_.Db();
    if (mysql_real_query(db, text.data(), text.size())) Raise(db);
    res_ = mysql_store_result(db);
    if (!res_ && mysql_field_count(db) != 0) Raise(db);
    if (!res_) affected_ = int64_t(mysql_affected_rows(db));
    // further results (of a CALL) are dropped; the first one is the answer
    while (mysql_more_results(db) && mysql_next_result(db) == 0) {
        MYSQL_RES* r = mysql_store_result(db);
        if (r) mysql_free_result(r);
    }
    if (!res_) return false;
    unsigned n = mysql_num_fields(res_);
    MYSQL_FIELD* f = mysql_fetch_fields(res_);
    for (unsigned i = 0; i < n; ++i) {
        names_.push_back(Utf8ToAnsi(std::string(f[i].name, f[i].name_length)));
        types_.push_back(TypeOfField(f[i]));
    }
    return true;
}

bool TMySqlStatement::Fetch(std::vector<TSqlValue>& row) {
    if (!res_) return false;
    MYSQL_ROW r = mysql_fetch_row(res_);
    if (!r) return false;
    unsigned long* len = mysql_fetch_lengths(res_);
    row.resize(types_.size());
    for (size_t i = 0; i < types_.size(); ++i) row[i] = ValueOf(types_[i], r[i], len[i]);
    return true;
}

// ---- array DML -------------------------------------------------------------

size_t RowBytes(const std::vector<TSqlValue>& row) {
    size_t n = 8;
    for (const auto& v : row) n += 12 + (v.IsNull ? 0 : v.Text.size() * 2);
    return n;
}

int64_t TMySqlSession::InsertRows(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows) {
    if (rows.empty()) return 0;
    bool bulk = BulkSupported();
    size_t limit = BatchBytes();
    int64_t total = 0;
    size_t from = 0;
    if (bulk) LearnPacking();
    while (from < rows.size()) {
        const size_t to = BatchEnd(rows, from, limit);
        total += bulk ? InsertBound(sql, rows, from, to) : InsertValues(sql, rows, from, to);
        from = to;
    }
    return total;
}

size_t TMySqlSession::BatchEnd(const std::vector<std::vector<TSqlValue>>& rows, size_t from, size_t limit) {
    size_t to = from, bytes = 0;
    while (to < rows.size() && (to == from || bytes + RowBytes(rows[to]) <= limit)) bytes += RowBytes(rows[to++]);
    return to;
}

std::unique_ptr<TSqlPackedRows> TMySqlSession::PackInsertRows(const std::string& /*sql*/,
                                                              const std::vector<std::vector<TSqlValue>>& rows,
                                                              const std::vector<TSqlDataType>& types,
                                                              std::unique_ptr<TSqlPackedRows> reuse) {
    const size_t limit = packBytes_.load();
    if (limit == 0 || rows.empty()) return nullptr;
    std::unique_ptr<Packed> packed;
    if (auto* p = dynamic_cast<Packed*>(reuse.get())) {
        reuse.release();
        packed.reset(p);
    } else {
        packed = std::make_unique<Packed>();
    }
    packed->used = 0;
    packed->Rows = 0;
    for (size_t from = 0; from < rows.size();) {
        const size_t to = BatchEnd(rows, from, limit);
        if (packed->parts.size() <= packed->used) packed->parts.emplace_back();
        PackPart(rows, from, to, types, packed->parts[packed->used++]);
        from = to;
    }
    packed->Rows = rows.size();
    return packed;
}

int64_t TMySqlSession::InsertPacked(const std::string& sql, TSqlPackedRows& packed) {
    auto* p = dynamic_cast<Packed*>(&packed);
    if (!p) throw ESqlError(TSqlErrorKind::Other, "Array insert: rows packed for another connection");
    int64_t total = 0;
    for (size_t i = 0; i < p->used; ++i) total += SendPart(sql, p->parts[i]);
    return total;
}

// The statement stays prepared for the next batch of the same INSERT; any
// failure drops it, so the next batch prepares afresh.
MYSQL_STMT* TMySqlSession::BulkStatement(const std::string& sql) {
    if (bulkStmt_ && bulkSql_ == sql) return bulkStmt_;
    DropBulkStatement();
    MYSQL_STMT* st = mysql_stmt_init(Db());
    if (!st) Raise(db_);
    std::string text = AnsiToUtf8(sql);
    if (mysql_stmt_prepare(st, text.data(), text.size())) {
        struct Closer {
            MYSQL_STMT* s;
            ~Closer() { mysql_stmt_close(s); }
        } closer{st};
        RaiseStmt(st);
    }
    bulkStmt_ = st;
    bulkSql_ = sql;
    return st;
}

void TMySqlSession::PrepareInsertRows(const std::string& sql, size_t /*rows*/) {
    if (!BulkSupported()) return;
    BulkStatement(sql);
    LearnPacking();
}

void TMySqlSession::ReserveInsertRows(const std::vector<std::vector<TSqlValue>>& rows, size_t batchRows) {
    if (rows.empty() || !BulkSupported()) return;
    const size_t count = std::max(rows.size(), batchRows), cols = rows.front().size();
    // row by row: the values of a row lie together
    std::vector<TSqlDataType> types(cols, TSqlDataType::Unknown);
    std::vector<size_t> texts(cols, 0);
    for (const auto& row : rows)
        for (size_t k = 0, n = std::min(cols, row.size()); k < n; ++k) {
            const TSqlValue& v = row[k];
            if (v.IsNull) continue;
            if (types[k] == TSqlDataType::Unknown) types[k] = v.Type;
            texts[k] += v.Text.size();
        }
    if (bound_.cols.size() < cols) bound_.cols.resize(cols);
    for (size_t k = 0; k < cols; ++k) {
        BoundColumn& col = bound_.cols[k];
        const TSqlDataType type = types[k];
        const size_t bytes = texts[k] * count / rows.size();
        col.ind.reserve(count);
        switch (type) {
        case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean:
            col.ints.reserve(count);
            break;
        case TSqlDataType::Float:
            col.floats.reserve(count);
            break;
        case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time:
            col.times.reserve(count);
            col.timePtrs.reserve(count);
            break;
        default:
            // a letter past ASCII takes two bytes in UTF-8; an amount, its digits
            col.bytes.reserve(2 * bytes + (type == TSqlDataType::Money ? 24 * count : 0));
            col.ptrs.reserve(count);
            col.lens.reserve(count);
            break;
        }
    }
}

// One prepared INSERT, executed for all rows at once (STMT_ATTR_ARRAY_SIZE),
// column-wise: strings and dates as arrays of pointers.
int64_t TMySqlSession::InsertBound(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows,
                                   size_t from, size_t to) {
    PackPart(rows, from, to, insertTypes_, bound_);
    return SendPart(sql, bound_);
}

void TMySqlSession::PackPart(const std::vector<std::vector<TSqlValue>>& rows, size_t from, size_t to,
                             const std::vector<TSqlDataType>& types, BoundPart& part) {
    size_t count = to - from;
    size_t cols = rows[from].size();
    for (size_t r = from; r < to; ++r)
        if (rows[r].size() != cols) throw ESqlError(TSqlErrorKind::Other, "Array insert: rows of different widths");
    // The buffers stay with their part from batch to batch: a batch of a wide
    // table would otherwise allocate, touch and free megabytes every time.
    if (part.cols.size() < cols) part.cols.resize(cols);
    std::vector<BoundColumn>& c = part.cols;
    part.count = 0;
    part.binds.resize(cols);
    std::vector<MYSQL_BIND>& binds = part.binds;
    if (cols) std::memset(binds.data(), 0, sizeof(MYSQL_BIND) * cols);
    for (size_t k = 0; k < cols; ++k) {
        BoundColumn& col = c[k];
        col.type = TSqlDataType::Unknown;
        for (size_t r = from; r < to; ++r)
            if (!rows[r][k].IsNull) { col.type = rows[r][k].Type; break; }
        col.ind.assign(count, STMT_INDICATOR_NONE);
        for (size_t r = from; r < to; ++r)
            if (rows[r][k].IsNull) col.ind[r - from] = STMT_INDICATOR_NULL;
        MYSQL_BIND& b = binds[k];
        b.u.indicator = col.ind.data();
        if (col.type == TSqlDataType::Money && WholeAmounts(rows, from, to, k, types)) {
            // A numeric column takes a whole amount as an integer the same
            // as its text, and the server does not parse it.
            col.ints.resize(count);
            for (size_t r = from; r < to; ++r) col.ints[r - from] = rows[r][k].IsNull ? 0 : rows[r][k].Int / 10000;
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = col.ints.data();
            continue;
        }
        switch (col.type) {
        case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean:
            col.ints.resize(count);
            for (size_t r = from; r < to; ++r) col.ints[r - from] = rows[r][k].AsInt64();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = col.ints.data();
            break;
        case TSqlDataType::Float:
            col.floats.resize(count);
            for (size_t r = from; r < to; ++r) col.floats[r - from] = rows[r][k].AsFloat();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = col.floats.data();
            break;
        case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time: {
            col.times.resize(count);
            col.timePtrs.resize(count);
            for (size_t r = from; r < to; ++r) {
                MYSQL_TIME& t = col.times[r - from];
                std::memset(&t, 0, sizeof t);
                col.timePtrs[r - from] = &t;
                if (rows[r][k].IsNull) continue;
                Civil cv = ToCivil(col.type == TSqlDataType::Time ? rows[r][k].AsFloat() - std::floor(rows[r][k].AsFloat())
                                                                  : rows[r][k].AsFloat());
                if (col.type != TSqlDataType::Time) {
                    t.year = unsigned(cv.Year);
                    t.month = cv.Month;
                    t.day = cv.Day;
                }
                if (col.type != TSqlDataType::Date) {
                    t.hour = cv.Hour;
                    t.minute = cv.Minute;
                    t.second = cv.Second;
                }
                t.time_type = col.type == TSqlDataType::Date ? MYSQL_TIMESTAMP_DATE
                            : col.type == TSqlDataType::Time ? MYSQL_TIMESTAMP_TIME : MYSQL_TIMESTAMP_DATETIME;
            }
            b.buffer_type = col.type == TSqlDataType::Date ? MYSQL_TYPE_DATE
                          : col.type == TSqlDataType::Time ? MYSQL_TYPE_TIME : MYSQL_TYPE_DATETIME;
            b.buffer = col.timePtrs.data();
            break;
        }
        default: {
            // Every value's bytes one after the other in one buffer; the
            // pointers are set once the buffer has stopped growing.
            bool blob = col.type == TSqlDataType::Blob;
            // a decimal or float column; a whole-number column's notes stay as they were
            const TSqlDataType target = k < types.size() ? types[k] : TSqlDataType::Unknown;
            const bool numericTarget = target == TSqlDataType::Money || target == TSqlDataType::Float;
            col.bytes.clear();
            col.ptrs.resize(count);
            col.lens.resize(count);
            for (size_t r = from; r < to; ++r) {
                const TSqlValue& v = rows[r][k];
                const size_t at = col.bytes.size();
                if (!v.IsNull) {
                    if (v.Type == TSqlDataType::Money) {
                        if (numericTarget) AppendAmountText(col.bytes, v.Int);
                        else AppendMoneyText(col.bytes, v.Int);
                    }
                    else if (blob) col.bytes += v.Text;
                    else if (v.Type == TSqlDataType::Unknown || v.Type == TSqlDataType::Text ||
                             v.Type == TSqlDataType::Memo)
                        AppendAnsiAsUtf8(col.bytes, v.Text);
                    else AppendAnsiAsUtf8(col.bytes, v.AsString());
                }
                col.lens[r - from] = (unsigned long)(col.bytes.size() - at);
            }
            char* base = col.bytes.data();
            for (size_t r = 0, at = 0; r < count; at += col.lens[r], ++r) col.ptrs[r] = base + at;
            b.buffer_type = blob ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = col.ptrs.data();
            b.length = col.lens.data();
            break;
        }
        }
    }
    part.count = count;
}

int64_t TMySqlSession::SendPart(const std::string& sql, BoundPart& part) {
    const size_t cols = part.binds.size();
    MYSQL_STMT* st = BulkStatement(sql);
    try {
        if (mysql_stmt_param_count(st) != cols)
            throw ESqlError(TSqlErrorKind::Other, "Array insert: the statement does not take the row's columns");
        unsigned int size = unsigned(part.count);
        mysql_stmt_attr_set(st, STMT_ATTR_ARRAY_SIZE, &size);
        if (cols && mysql_stmt_bind_param(st, part.binds.data())) RaiseStmt(st);
        if (mysql_stmt_execute(st)) RaiseStmt(st);
        return int64_t(mysql_stmt_affected_rows(st));
    } catch (...) {
        DropBulkStatement();
        throw;
    }
}

// Servers without bulk support: "INSERT ... VALUES (...),(...)" with the rows
// written as literals.
int64_t TMySqlSession::InsertValues(const std::string& ansiSql, const std::vector<std::vector<TSqlValue>>& rows,
                                    size_t from, size_t to) {
    std::string sql = AnsiToUtf8(ansiSql);
    std::string upper = sql;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    size_t at = upper.rfind("VALUES");
    size_t open = at == std::string::npos ? at : sql.find('(', at);
    size_t close = open == std::string::npos ? open : sql.rfind(')');
    if (close == std::string::npos || close < open)
        throw ESqlError(TSqlErrorKind::Other, "Array insert: no VALUES list in the statement");
    std::string head = sql.substr(0, open), group = sql.substr(open, close - open + 1), tail = sql.substr(close + 1);
    std::string text = head;
    for (size_t r = from; r < to; ++r) {
        if (r > from) text += ',';
        text += Bind(group, rows[r]);
    }
    text += tail;
    MYSQL* db = Db();
    if (mysql_real_query(db, text.data(), text.size())) Raise(db);
    return int64_t(mysql_affected_rows(db));
}

}  // namespace

std::unique_ptr<TSqlSession> NewMySqlSession() { return std::make_unique<TMySqlSession>(); }

// The host names this machine itself: "localhost", an address of 127.0.0.0/8
// or ::1, or a name every address of which is one of those.
bool IsLoopbackHost(const std::string& host) {
    std::string h = Lower(host);
    if (h.empty() || h == "localhost") return true;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(h.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    bool all = true;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            if ((ntohl(v4->sin_addr.s_addr) >> 24) != 127) all = false;
        } else if (a->ai_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            if (!IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) all = false;
        } else {
            all = false;
        }
    }
    freeaddrinfo(list);
    return all;
}
