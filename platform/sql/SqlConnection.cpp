/*
 * Runs SQL through one session per connection and layers row reading, single-table editing and
 * bulk inserts on top. TSqlConnection creates the session on first use from the driver named in
 * its parameters, and the other classes reach the database through that connection. A TSqlTable
 * reads through a TSqlQuery and writes through TSqlConnection::ExecSQL. Writes join a transaction
 * that is already open; otherwise they run in one of their own, committed on success and rolled
 * back on error. The connection must be opened before a query, a table or an insert can run.
 */
#include "platform/sql/SqlConnection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlEngine.h"

namespace {

// Folds ASCII letters and leaves other bytes alone, so the result does not depend on the locale
// and multi-byte text stays intact.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Whether the statement's first word, past blanks, comments and opening
// brackets, is SELECT: a query that only reads.
bool ReadsOnly(const std::string& sql) {
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '(') {
            ++i;
        } else if (sql.compare(i, 2, "--") == 0) {
            // Stops on the newline itself, which the next pass skips as a blank. A comment that
            // never ends gives npos, which ends the loop and makes the answer false.
            i = sql.find('\n', i);
        } else if (sql.compare(i, 2, "/*") == 0) {
            i = sql.find("*/", i + 2);
            if (i != std::string::npos) i += 2;
        } else {
            break;
        }
    }
    // Seven characters are needed: the six of the word and one after it to show that the word ends
    // there. "(select 1)" and "SELECT*" pass, "selected" and "select_x" do not. A query that
    // starts with WITH gives false and so gets a transaction.
    if (i >= sql.size() || sql.size() - i < 7) return false;
    const std::string word = Lower(sql.substr(i, 7));
    return word.compare(0, 6, "select") == 0 && !std::isalnum(static_cast<unsigned char>(word[6])) && word[6] != '_';
}

// Matches without regard to case. An empty DriverID means Firebird, and "fb" and "firebird" match
// as prefixes, so "FB3" is accepted, while "ib", "mysql" and "mariadb" must match in full.
std::unique_ptr<TSqlSession> NewSession(const TSqlParams& params) {
    std::string id = Lower(params.Values("DriverID"));
    if (id.empty() || id.rfind("fb", 0) == 0 || id.rfind("firebird", 0) == 0 || id == "ib")
        return NewFirebirdSession();
    if (id == "mysql" || id == "mariadb") return NewMySqlSession();
    throw ESqlError(TSqlErrorKind::Other, "Driver not available: " + params.Values("DriverID"));
}

}  // namespace

// ---- TSqlSession dialect defaults -------------------------------------------

int64_t TSqlSession::InsertPacked(const std::string&, TSqlPackedRows&) {
    // Default for sessions without a packed format: it throws, so a caller cannot take the rows as
    // sent.
    throw ESqlError(TSqlErrorKind::Other, "Array insert: this connection sends no packed rows");
}

// Doubles each quote inside the name, so a"b becomes "a""b" and the name cannot end its own
// quoting early.
std::string TSqlSession::QuoteName(const std::string& name) const {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Takes the table name as its one parameter, spelled as the catalogue stores it. The order by
// position keeps a compound key in its declared order, and TRIM drops the blank padding of
// catalogue names.
std::string TSqlSession::PrimaryKeySql() const {
    return "SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
           "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
           "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
           "ORDER BY S.RDB$FIELD_POSITION";
}

// Returns pairs of table and column name. COALESCE counts a missing system flag as 0, so such
// relations are listed as user ones.
std::string TSqlSession::TableColumnsSql() const {
    return "SELECT TRIM(F.RDB$RELATION_NAME), TRIM(F.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS F "
           "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
           "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0";
}

// The name goes into the text as it is, so the caller must have quoted it. TSqlTable::Post uses
// this when no field was set.
std::string TSqlSession::InsertDefaultsSql(const std::string& quotedTable) const {
    return "INSERT INTO " + quotedTable + " DEFAULT VALUES";
}

// ---- TSqlParams ------------------------------------------------------------

int TSqlParams::IndexOfName(const std::string& name) const {
    // Compares the part before the first '=' without regard to case. A line without '=' counts as
    // a name in full, since substr then takes the whole line. With duplicate names the first line
    // wins.
    std::string n = Lower(name);
    for (size_t i = 0; i < lines_.size(); ++i) {
        size_t eq = lines_[i].find('=');
        if (Lower(lines_[i].substr(0, eq)) == n) return int(i);
    }
    return -1;
}

// An absent name, a line without '=' and an empty value all give "". Only the first '=' splits, so
// the line "a=b=c" gives "b=c" for a.
std::string TSqlParams::Values(const std::string& name) const {
    int i = IndexOfName(name);
    if (i < 0) return "";
    size_t eq = lines_[i].find('=');
    return eq == std::string::npos ? "" : lines_[i].substr(eq + 1);
}

// An empty value removes the entry instead of storing "name=". An existing entry is replaced in
// its place, with the name spelled as passed here. Only the first of several duplicates is
// touched.
void TSqlParams::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) lines_.erase(lines_.begin() + i);
        return;
    }
    if (i >= 0) lines_[i] = name + "=" + value;
    else lines_.push_back(name + "=" + value);
}

// ---- TSqlValue --------------------------------------------------------------

TSqlValue TSqlValue::Null(TSqlDataType type) { TSqlValue v; v.Type = type; return v; }
// The factories from here on clear IsNull themselves, while Null leaves it as a new value has it.
// Integers, booleans and money share Int, floats and the date and time kinds share Float, and
// text, memo and blob share Text, so Type decides which member is read.
TSqlValue TSqlValue::FromText(std::string s) { TSqlValue v; v.Type = TSqlDataType::Text; v.IsNull = false; v.Text = std::move(s); return v; }
TSqlValue TSqlValue::FromInteger(int64_t i) { TSqlValue v; v.Type = TSqlDataType::Integer; v.IsNull = false; v.Int = i; return v; }
TSqlValue TSqlValue::FromInt64(int64_t i) { TSqlValue v; v.Type = TSqlDataType::Int64; v.IsNull = false; v.Int = i; return v; }
// Takes money already scaled by 10000: raw 12500 is 1.25.
TSqlValue TSqlValue::FromMoney(int64_t raw) { TSqlValue v; v.Type = TSqlDataType::Money; v.IsNull = false; v.Int = raw; return v; }
TSqlValue TSqlValue::FromFloat(double d) { TSqlValue v; v.Type = TSqlDataType::Float; v.IsNull = false; v.Float = d; return v; }
TSqlValue TSqlValue::FromDate(double d) { TSqlValue v; v.Type = TSqlDataType::Date; v.IsNull = false; v.Float = d; return v; }
TSqlValue TSqlValue::FromDateTime(double d) { TSqlValue v; v.Type = TSqlDataType::DateTime; v.IsNull = false; v.Float = d; return v; }
TSqlValue TSqlValue::FromTime(double d) { TSqlValue v; v.Type = TSqlDataType::Time; v.IsNull = false; v.Float = d; return v; }
TSqlValue TSqlValue::FromMemo(std::string s) { TSqlValue v; v.Type = TSqlDataType::Memo; v.IsNull = false; v.Text = std::move(s); return v; }
TSqlValue TSqlValue::FromBlob(std::string s) { TSqlValue v; v.Type = TSqlDataType::Blob; v.IsNull = false; v.Text = std::move(s); return v; }
TSqlValue TSqlValue::FromBoolean(bool b) { TSqlValue v; v.Type = TSqlDataType::Boolean; v.IsNull = false; v.Int = b ? 1 : 0; return v; }

std::string TSqlValue::AsString() const {
    if (IsNull) return "";
    char buf[64];
    switch (Type) {
    case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean:
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(Int));
        return buf;
    case TSqlDataType::Money: {
        // The sign is printed apart from the digits, because raw -5000 divides to 0 and would lose
        // its minus. It comes out as "-0.5000" and then "-0.5".
        long long a = Int < 0 ? -static_cast<long long>(Int) : static_cast<long long>(Int);
        std::snprintf(buf, sizeof buf, "%s%lld.%04lld", Int < 0 ? "-" : "", a / 10000, a % 10000);
        std::string s = buf;
        while (s.back() == '0') s.pop_back();
        // Stripping zeros stops at the point, so whole amounts keep their own zeros: raw 1000000
        // goes from "100.0000" to "100." and then "100".
        if (s.back() == '.') s.pop_back();
        return s;
    }
    case TSqlDataType::Float: case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time:
        return NumberToGeneral(Float, 15);
    default:
        return Text;
    }
}

int64_t TSqlValue::AsInt64() const {
    if (IsNull) return 0;
    switch (Type) {
    case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean: return Int;
    // Rounds halves away from zero, as llround does for floats below: raw 15000 gives 2, 14999
    // gives 1 and -15000 gives -2. Plain division would cut towards zero.
    case TSqlDataType::Money: return (Int >= 0 ? Int + 5000 : Int - 5000) / 10000;
    case TSqlDataType::Float: case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time:
        return static_cast<int64_t>(std::llround(Float));
    // Reads leading digits and ignores the rest: "12abc" gives 12, and text without a leading
    // number gives 0.
    default: return std::strtoll(Text.c_str(), nullptr, 10);
    }
}

double TSqlValue::AsFloat() const {
    if (IsNull) return 0;
    switch (Type) {
    case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean: return double(Int);
    case TSqlDataType::Money: return double(Int) / 10000.0;
    case TSqlDataType::Float: case TSqlDataType::Date: case TSqlDataType::DateTime: case TSqlDataType::Time:
        return Float;
    default: return LeadingNumber(Text);
    }
}

// Integers are scaled without passing through a double, which would lose units in large values.
// The other kinds go through AsFloat and are rounded to the nearest raw unit, so 1.25 gives 12500.
int64_t TSqlValue::AsMoneyRaw() const {
    if (IsNull) return 0;
    switch (Type) {
    case TSqlDataType::Money: return Int;
    case TSqlDataType::Integer: case TSqlDataType::Int64: case TSqlDataType::Boolean: return Int * 10000;
    default: return static_cast<int64_t>(std::llround(AsFloat() * 10000.0));
    }
}

double TSqlValue::AsDateTime() const { return AsFloat(); }

// ---- TSqlConnection -----------------------------------------------------------

TSqlConnection::TSqlConnection() = default;
// A connection dropped without Close (as on an error) keeps nothing of an
// unfinished transaction.
TSqlConnection::~TSqlConnection() {
    try {
        // Disconnects without a commit, unlike Close. Errors are swallowed because an exception
        // leaving a destructor would end the program.
        if (session_) session_->Disconnect();
    } catch (...) {
    }
}

// The session is made once and kept across Close, so a later change of DriverID does not switch
// the driver. Throws if the driver is not known.
TSqlSession& TSqlConnection::Session() {
    if (!session_) session_ = NewSession(Params);
    return *session_;
}

void TSqlConnection::Open() {
    if (Connected()) return;
    Session().Connect(Params);
}

// Commits an open transaction before disconnecting. If the commit fails, the connection is still
// dropped and the error goes on to the caller, so Close can throw.
void TSqlConnection::Close() {
    if (!session_) return;
    if (session_->Connected() && session_->InTransaction()) {
        try {
            session_->Commit();
        } catch (...) {
            session_->Disconnect();
            throw;
        }
    }
    session_->Disconnect();
}

bool TSqlConnection::Connected() const { return session_ && session_->Connected(); }

void TSqlConnection::SetConnected(bool value) {
    if (value) Open(); else Close();
}

void TSqlConnection::StartTransaction() { Session().StartTransaction(); }
void TSqlConnection::Commit() { Session().Commit(); }
void TSqlConnection::Rollback() { Session().Rollback(); }
bool TSqlConnection::InTransaction() const { return session_ && session_->InTransaction(); }

// Runs Work in the open transaction if there is one, and then leaves commit and rollback to
// whoever started it. Otherwise it starts one, commits after Work and rolls back on error. A
// failed commit takes the same path, as it is inside the try.
void TSqlConnection::InOwnTransaction(const std::function<void()>& Work) {
    TSqlSession& s = Session();
    const bool own = !s.InTransaction();
    if (own) s.StartTransaction();
    try {
        Work();
        if (own) s.Commit();
    } catch (...) {
        // The error may itself have ended the connection or the transaction, hence both checks. A
        // failing rollback is ignored so that the caller sees the first error.
        if (own && s.Connected() && s.InTransaction()) { try { s.Rollback(); } catch (...) {} }
        throw;
    }
}

int64_t TSqlConnection::ExecSQL(const std::string& sql, const std::vector<TSqlValue>& params) {
    TSqlQuery q(*this);
    q.SQL = sql;
    q.Params = params;
    return q.ExecSQL();
}

void TSqlConnection::CreateDatabase(const std::string& createStatement) {
    // Commits and leaves the database that is open now; the same session object then creates the
    // new one.
    Close();
    Session().CreateDatabase(Params, createStatement);
}

void TSqlConnection::DropDatabase() {
    if (!Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    Session().DropDatabase();
}

// ---- TSqlQuery ------------------------------------------------------------------

TSqlQuery::TSqlQuery(TSqlConnection& connection) : conn_(connection) {}
TSqlQuery::~TSqlQuery() {
    // Close may commit through the connection, so the connection must still exist when a query is
    // destroyed.
    try { Close(); } catch (...) {}
}

void TSqlQuery::Open() {
    Close();
    if (!conn_.Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    TSqlSession& s = conn_.Session();
    // A plain SELECT goes without a transaction if the session allows that. Anything else outside
    // a transaction gets one that lasts until Close, because rows are still fetched after this
    // method returns. Other writes on the connection join it meanwhile and are committed when this
    // query closes.
    if (!s.InTransaction() && !(s.SelectStandsAlone() && ReadsOnly(SQL))) {
        s.StartTransaction();
        ownTransaction_ = true;
    }
    try {
        stmt_ = s.NewStatement();
        stmt_->Prepare(SQL);
        bool rows = stmt_->Execute(Params);
        // The first row is fetched here, so fields can be read right after Open and a loop tests
        // Eof before it calls Next. A statement without rows starts at Eof but still counts as
        // active.
        eof_ = !rows || !stmt_->Fetch(row_);
        rows_ = 0;
    } catch (...) {
        // The statement is released before its transaction is rolled back.
        stmt_.reset();
        if (ownTransaction_) { ownTransaction_ = false; try { s.Rollback(); } catch (...) {} }
        throw;
    }
}

// Releases the statement first and then commits the transaction that Open started. An error from
// the cursor is ignored, one from the commit is thrown. May be called again without harm.
void TSqlQuery::Close() {
    if (stmt_) {
        try { stmt_->CloseCursor(); } catch (...) {}
        stmt_.reset();
    }
    row_.clear();
    eof_ = true;
    if (ownTransaction_) {
        // Cleared before the commit so that a failed commit is not tried again by the next Close
        // or the destructor. The check below covers a transaction that the caller has already
        // ended.
        ownTransaction_ = false;
        if (conn_.Connected() && conn_.InTransaction()) conn_.Session().Commit();
    }
}

bool TSqlQuery::Active() const { return stmt_ != nullptr; }
bool TSqlQuery::Eof() const { return eof_; }

// Fetches into the same row_, so a reference obtained from Field does not keep the old row's
// value. Does nothing at the end or on a closed query.
void TSqlQuery::Next() {
    if (eof_ || !stmt_) return;
    if (!stmt_->Fetch(row_)) eof_ = true;
}

int64_t TSqlQuery::ExecSQL() {
    // Ends a result still open from before, together with its own transaction, so that this
    // statement does not join it.
    Close();
    if (!conn_.Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    conn_.InOwnTransaction([this] {
        auto st = conn_.Session().NewStatement();
        st->Prepare(SQL);
        st->Execute(Params);
        // The count is taken while the statement still exists; the method returns it after the
        // transaction has ended.
        rows_ = st->RowsAffected();
        st->CloseCursor();
    });
    return rows_;
}

int64_t TSqlQuery::RowsAffected() const { return rows_; }

int TSqlQuery::FieldCount() const { return stmt_ ? stmt_->ColumnCount() : 0; }
std::string TSqlQuery::FieldName(int index) const { return stmt_ ? stmt_->ColumnName(index) : std::string(); }
TSqlDataType TSqlQuery::FieldType(int index) const { return stmt_ ? stmt_->ColumnType(index) : TSqlDataType::Unknown; }

// Ignores the case of ASCII letters and gives the first match, so of two joined columns with the
// same name the second is reached by index only. Gives -1 if there is none.
int TSqlQuery::FieldIndex(const std::string& name) const {
    std::string n = Lower(name);
    for (int i = 0; i < FieldCount(); ++i)
        if (Lower(FieldName(i)) == n) return i;
    return -1;
}

const TSqlValue& TSqlQuery::Field(int index) const {
    // At Eof there is no row to read, so FieldByName throws on an empty result even for a column
    // that exists. Names and types stay available until Close.
    if (eof_ || index < 0 || index >= int(row_.size()))
        throw ESqlError(TSqlErrorKind::Other, "No current row or field index out of range");
    return row_[index];
}

const TSqlValue& TSqlQuery::FieldByName(const std::string& name) const {
    int i = FieldIndex(name);
    if (i < 0) throw ESqlError(TSqlErrorKind::Other, "Field '" + name + "' not found");
    return Field(i);
}

std::string TSqlConnection::QuoteName(const std::string& name) { return Session().QuoteName(name); }

// ---- TSqlTable --------------------------------------------------------------------

namespace {

// Table and column names come from the caller; quoted so that no name can
// change the statement.
std::string QuoteName(TSqlConnection& conn, const std::string& name) {
    return conn.Session().QuoteName(name);
}

// An unquoted Firebird name is stored upper-case; quoting keeps the case,
// so the name is written the way the catalogue holds it.
std::string CatalogName(const std::string& name) {
    // So orders becomes ORDERS, while "Orders" in quotes loses the quotes and keeps its case.
    std::string s = name;
    bool quoted = s.size() >= 2 && s.front() == '"' && s.back() == '"';
    if (quoted) return s.substr(1, s.size() - 2);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

}  // namespace

// table_ holds the bare catalogue spelling: it is compared as a parameter in the key query and
// quoted anew whenever it goes into a statement.
TSqlTable::TSqlTable(TSqlConnection& connection, std::string tableName)
    : conn_(connection), table_(CatalogName(tableName)) {}
TSqlTable::~TSqlTable() = default;

// Reads the key names first, then opens the reader and turns the keys into column indexes. A table
// without a primary key still opens and can be read and appended to, but Edit refuses it.
void TSqlTable::Open() {
    Close();
    {
        TSqlQuery q(conn_);
        q.SQL = conn_.Session().PrimaryKeySql();
        q.Params = {TSqlValue::FromText(table_)};
        q.Open();
        std::vector<std::string> keys;
        for (; !q.Eof(); q.Next()) keys.push_back(q.Field(0).AsString());
        reader_ = std::make_unique<TSqlQuery>(conn_);
        reader_->SQL = "SELECT * FROM " + QuoteName(conn_, table_);
        // Must come before the reader opens. If q had started a transaction, the reader would join
        // it, and q's commit at the end of this block would end it under the open cursor.
        q.Close();
        reader_->Open();
        for (int i = 0; i < reader_->FieldCount(); ++i) columns_.push_back(reader_->FieldName(i));
        // A key column that is not in the result is stored as -1, which Edit tests for.
        for (const auto& k : keys) keyColumns_.push_back(ColumnIndex(k));
    }
    active_ = true;
    // Gives each column a value even when the table is empty, so FieldByName has something to
    // return.
    current_.assign(columns_.size(), TSqlValue());
    if (!reader_->Eof())
        for (size_t i = 0; i < columns_.size(); ++i) current_[i] = reader_->Field(int(i));
}

// Drops the reader, which commits the transaction it may have started, and discards an edit that
// was not posted.
void TSqlTable::Close() {
    reader_.reset();
    columns_.clear();
    keyColumns_.clear();
    current_.clear();
    edited_.clear();
    changed_.clear();
    active_ = false;
    state_ = State::Browse;
}

bool TSqlTable::Eof() const { return !reader_ || reader_->Eof(); }

void TSqlTable::Next() {
    if (!reader_) return;
    reader_->Next();
    // Past the last row current_ keeps that row's values; Eof tells that they are no longer
    // current.
    if (!reader_->Eof())
        for (size_t i = 0; i < columns_.size(); ++i) current_[i] = reader_->Field(int(i));
}

int TSqlTable::ColumnIndex(const std::string& name) const {
    std::string n = Lower(name);
    for (size_t i = 0; i < columns_.size(); ++i)
        if (Lower(columns_[i]) == n) return int(i);
    return -1;
}

// Needs an open table but no current row, so it works on an empty table. All fields start unset.
void TSqlTable::Append() {
    if (!active_) throw ESqlError(TSqlErrorKind::Other, "Table " + table_ + " is not open");
    state_ = State::Insert;
    edited_.assign(columns_.size(), TSqlValue());
    changed_.assign(columns_.size(), false);
}

void TSqlTable::Edit() {
    if (!active_ || Eof()) throw ESqlError(TSqlErrorKind::Other, "Table " + table_ + ": no current row");
    // Post finds the row by its key, so an edit without a complete key is refused here and not
    // after the fields are filled in.
    if (keyColumns_.empty() || std::find(keyColumns_.begin(), keyColumns_.end(), -1) != keyColumns_.end())
        throw ESqlError(TSqlErrorKind::Other, "Table " + table_ + " has no primary key to edit by");
    state_ = State::Edit;
    // edited_ takes the new values while current_ keeps those read, which Post needs for the key.
    // Post or Cancel before calling Next, as Next replaces current_.
    edited_ = current_;
    changed_.assign(columns_.size(), false);
}

const TSqlValue& TSqlTable::FieldByName(const std::string& name) const {
    int i = ColumnIndex(name);
    if (i < 0) throw ESqlError(TSqlErrorKind::Other, "Field '" + name + "' not found");
    // During an edit or insert this shows the pending values, those set so far included.
    return state_ == State::Browse ? current_[i] : edited_[i];
}

void TSqlTable::SetField(const std::string& name, TSqlValue value) {
    if (state_ == State::Browse) throw ESqlError(TSqlErrorKind::Other, "Table " + table_ + " is not in edit or insert mode");
    int i = ColumnIndex(name);
    if (i < 0) throw ESqlError(TSqlErrorKind::Other, "Field '" + name + "' not found");
    edited_[i] = std::move(value);
    // Marks the field even if the value is the same as before. On an insert, a field set to null
    // is therefore written as null and does not take the column default.
    changed_[i] = true;
}

// Builds an INSERT or UPDATE from the fields marked by SetField, with values passed as parameters
// in the order of their question marks. With columns A, B and C, setting A and C gives ("A","C")
// VALUES (?,?) where double quotes are used.
void TSqlTable::Post() {
    if (state_ == State::Browse) return;
    std::string sql;
    std::vector<TSqlValue> params;
    if (state_ == State::Insert) {
        // only the fields set: the others take the column defaults
        std::string cols, marks;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (!changed_[i]) continue;
            if (!cols.empty()) { cols += ","; marks += ","; }
            cols += QuoteName(conn_, columns_[i]);
            marks += "?";
            params.push_back(edited_[i]);
        }
        // With no field set there is no column list to write, so the session supplies the
        // statement in its own dialect.
        sql = cols.empty() ? conn_.Session().InsertDefaultsSql(QuoteName(conn_, table_))
                           : "INSERT INTO " + QuoteName(conn_, table_) + " (" + cols + ") VALUES (" + marks + ")";
    } else {
        std::string sets, where;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (!changed_[i]) continue;
            if (!sets.empty()) sets += ",";
            sets += QuoteName(conn_, columns_[i]) + "=?";
            params.push_back(edited_[i]);
        }
        // Nothing was set, so no statement is sent and the edit simply ends.
        if (sets.empty()) { state_ = State::Browse; return; }
        for (int k : keyColumns_) {
            if (!where.empty()) where += " AND ";
            where += QuoteName(conn_, columns_[k]) + "=?";
            // Uses the key as it was read, not as edited, so a changed key still finds its row:
            // changing ID from 5 to 6 gives SET ID=6 WHERE ID=5. These values follow the SET
            // values, as their marks do.
            params.push_back(current_[k]);
        }
        sql = "UPDATE " + QuoteName(conn_, table_) + " SET " + sets + " WHERE " + where;
    }
    int64_t n = conn_.ExecSQL(sql, params);
    // Exactly one row must be affected; an update finds none if the row has since been deleted.
    // The mode and the pending values stay on error, so the caller can Post again or Cancel.
    if (n != 1)
        throw ESqlError(TSqlErrorKind::Other, "Table " + table_ + ": the row was not " +
                        (state_ == State::Insert ? "inserted" : "updated"));
    // An appended row is not the reader's current one, so after an insert current_ stays as it
    // was.
    if (state_ == State::Edit) current_ = edited_;
    state_ = State::Browse;
}

// The pending values are left in place but no longer read; the next Append or Edit overwrites
// them.
void TSqlTable::Cancel() { state_ = State::Browse; }

// ---- TSqlArrayDML ------------------------------------------------------------------

struct TSqlArrayDML::Impl {};

TSqlArrayDML::TSqlArrayDML(TSqlConnection& connection, std::string insertSql)
    : conn_(connection), sql_(std::move(insertSql)) {}
// Sends nothing: rows still queued are dropped, so call Flush after the last AddRow.
TSqlArrayDML::~TSqlArrayDML() = default;

void TSqlArrayDML::AddRow(std::vector<TSqlValue> row) {
    rows_.push_back(std::move(row));
    // Sends the batch as soon as it is full: with BatchSize 3 the third row triggers it. Zero or
    // less counts as 1, so each row goes at once.
    if (int(rows_.size()) >= (BatchSize > 0 ? BatchSize : 1)) Flush();
}

void TSqlArrayDML::Flush() {
    if (rows_.empty()) return;
    std::vector<std::vector<TSqlValue>> batch;
    // Emptied first because Insert refuses to run while rows are queued. If Insert throws, these
    // rows are not put back in the queue.
    batch.swap(rows_);
    Insert(batch);
}

void TSqlArrayDML::Prepare(int Rows) {
    TSqlSession& s = conn_.Session();
    if (!s.Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    s.PrepareInsertRows(sql_, size_t(std::max(Rows, 0)));
}

void TSqlArrayDML::Reserve(const std::vector<std::vector<TSqlValue>>& Rows, size_t BatchRows) {
    TSqlSession& s = conn_.Session();
    // Without a connection the request is dropped silently, whereas Prepare throws.
    if (s.Connected()) s.ReserveInsertRows(Rows, BatchRows);
}

bool TSqlArrayDML::Reserves() const { return conn_.Session().ReservesInsertRows(); }

// Builds the rows for a later InsertPacked and sends nothing itself. Takes ownership of Reuse;
// with no rows the result is null and Reuse is freed.
std::unique_ptr<TSqlPackedRows> TSqlArrayDML::Pack(const std::vector<std::vector<TSqlValue>>& Rows,
                                                   std::unique_ptr<TSqlPackedRows> Reuse) {
    if (Rows.empty()) return nullptr;
    return conn_.Session().PackInsertRows(sql_, Rows, types_, std::move(Reuse));
}

int64_t TSqlArrayDML::InsertPacked(TSqlPackedRows& Packed) {
    if (Packed.Rows == 0) return 0;
    // Rows queued by AddRow came earlier and would otherwise be overtaken by these.
    if (!rows_.empty()) throw ESqlError(TSqlErrorKind::Other, "Array insert: rows are still queued");
    TSqlSession& s = conn_.Session();
    if (!s.Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    int64_t n = 0;
    conn_.InOwnTransaction([&] {
        n = s.InsertPacked(sql_, Packed);
        // Tested inside the transaction so that a short count rolls the batch back. If the caller
        // opened the transaction, the rows that went in stay until the caller rolls back.
        if (n != int64_t(Packed.Rows))
            throw ESqlError(TSqlErrorKind::Other, "Array insert: " + IntToStr(n) + " of " +
                            IntToStr(int64_t(Packed.Rows)) + " rows inserted");
    });
    // Reached only when the insert, and the commit if it was ours, succeeded, so failed batches
    // are not counted.
    inserted_ += n;
    return n;
}

int64_t TSqlArrayDML::Insert(const std::vector<std::vector<TSqlValue>>& batch) {
    if (batch.empty()) return 0;
    if (!rows_.empty()) throw ESqlError(TSqlErrorKind::Other, "Array insert: rows are still queued");
    TSqlSession& s = conn_.Session();
    if (!s.Connected()) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    int64_t n = 0;
    // The column types are handed to the session before the rows that use them; Pack passes the
    // same types directly.
    s.SetInsertColumnTypes(types_);
    conn_.InOwnTransaction([&] {
        n = s.InsertRows(sql_, batch);
        // All or nothing, as in InsertPacked: 499 of 500 rows is an error and undoes the batch if
        // the transaction is our own.
        if (n != int64_t(batch.size()))
            throw ESqlError(TSqlErrorKind::Other, "Array insert: " + IntToStr(n) + " of " +
                            IntToStr(int64_t(batch.size())) + " rows inserted");
    });
    inserted_ += n;
    return n;
}
