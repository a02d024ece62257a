// Firebird side of the SQL layer, on the client library's C API (ibase.h).
#include <ibase.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

#include "platform/sql/SqlConnection.h"
#include "platform/sql/FbServerPath.h"
#include "platform/sql/SqlEngine.h"

namespace {

// ISC_DATE counts days from 17 Nov 1858; the program's dates from 30 Dec 1899.
constexpr int kDateOffset = 15018;
constexpr double kTimeUnits = 864000000.0;   // ISC_TIME: 1/10000 s per day

// The EXECUTE BLOCK text and its input message must each stay below 64 KB.
constexpr size_t kMaxBlockText = 60000;
constexpr size_t kMaxBlockMessage = 60000;
constexpr int kMaxBlockParams = 10000;
// every INSERT of a block is a context of its own; a request holds at most 256.
// Rows per block measured on the payroll tables: 16 and 32 rows ran the small
// tables faster than 57 (a block's prepare costs the server about as much as
// inserting its rows some ten times); blocks of 100 and 200 rows, prepared
// once a table had shown itself large, ran the server at half the rate (each
// run of a block costs it by the block's size). A narrow table of many rows
// pays a round trip and the server's reading of the message for every block:
// up to 64 rows ran VLLBC (54 rows a block) about 9 % faster than 32, the
// small tables as fast; 128 ran no faster than 64. Wide tables reach the
// statement text's limit first.
constexpr size_t kMaxBlockRows = 64;

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

std::string ErrorText(const ISC_STATUS* status) {
    std::string msg;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof buf, &p)) {
        if (!msg.empty()) msg += "\n";
        msg += buf;
    }
    return msg;
}

TSqlErrorKind KindOf(ISC_STATUS code) {
    switch (code) {
    case isc_login:
        return TSqlErrorKind::BadLogin;
    case isc_lost_db_connection: case isc_net_read_err: case isc_net_write_err:
    case isc_conn_lost: case isc_shutdown: case isc_att_shutdown:
        return TSqlErrorKind::ConnectionLost;
    default:
        return TSqlErrorKind::Other;
    }
}

void Check(const ISC_STATUS* status) {
    if (status[0] == 1 && status[1] != 0)
        throw ESqlError(KindOf(status[1]), ErrorText(status), status[1]);
}

std::string ServerRoot() {
    const char* r = std::getenv("ZQ_FB_DIR");
    return r ? r : "";
}

// "host/port:path" from the parameter list.
std::string DatabaseString(const TSqlParams& params, const std::string& path) {
    std::string server = params.Values("Server");
    std::string port = params.Values("Port");
    std::string db = FbServerPath(path, ServerRoot());
    if (server.empty()) return db;
    if (!port.empty() && server.find('/') == std::string::npos) server += "/" + port;
    return server + ":" + db;
}

void AddDpb(std::string& dpb, char item, const std::string& value) {
    dpb += item;
    dpb += char(value.size());
    dpb += value;
}

const char* CharsetName(int id) {
    switch (id) {
    case 0: return "NONE";
    case 1: return "OCTETS";
    case 2: return "ASCII";
    case 3: return "UNICODE_FSS";
    case 4: return "UTF8";
    case 10: return "DOS850";
    case 21: return "ISO8859_1";
    case 53: return "WIN1252";
    default: return nullptr;
    }
}

int BytesPerChar(int id) { return id == 4 ? 4 : id == 3 ? 3 : 1; }

class FbSession;

// One XSQLDA with its own buffers.
struct Sqlda {
    std::vector<char> mem;
    XSQLDA* da = nullptr;
    std::vector<std::vector<char>> bufs;
    std::vector<short> inds;

    void Alloc(int n) {
        if (n < 1) n = 1;
        mem.assign(XSQLDA_LENGTH(n), 0);
        da = reinterpret_cast<XSQLDA*>(mem.data());
        da->version = SQLDA_VERSION1;
        da->sqln = short(n);
    }
    XSQLVAR& Var(int i) { return da->sqlvar[i]; }
    int Count() const { return da ? da->sqld : 0; }
};

class FbStatement : public TSqlStatement {
public:
    explicit FbStatement(FbSession& s);
    ~FbStatement() override;
    void Prepare(const std::string& sql) override;
    bool Execute(const std::vector<TSqlValue>& params) override;
    bool Fetch(std::vector<TSqlValue>& row) override;
    void CloseCursor() override;
    int64_t RowsAffected() override;
    int ColumnCount() const override { return out_.Count(); }
    std::string ColumnName(int index) const override;
    TSqlDataType ColumnType(int index) const override;

    int ParamCount() const { return in_.Count(); }
    const XSQLVAR& ParamVar(int i) const { return in_.da->sqlvar[i]; }
    int StatementType() const { return type_; }
    // Execute with the N parameters' values given by position: they stay
    // where they are while the statement runs.
    bool ExecuteBound(int n, const std::function<const TSqlValue&(int)>& Param);

private:
    void BindParam(int i, const TSqlValue& v);
    TSqlValue ReadColumn(int i);
    std::string ReadBlob(ISC_QUAD id);
    ISC_QUAD WriteBlob(const std::string& bytes);

    FbSession& s_;
    int gen_ = 0;
    isc_stmt_handle stmt_ = 0;
    Sqlda in_, out_;
    int type_ = 0;
    bool cursorOpen_ = false;
    bool singletonRow_ = false;
    // Each parameter's value while a statement runs: numbers, dates and blob
    // ids in an 8-byte word of its own, texts made here in a string of their
    // own (a value's own text is pointed at), NULLs at zeros as long as the
    // longest declared value. Kept from run to run: an array insert's block
    // binds thousands of values every round.
    std::vector<std::string> inText_;
    std::vector<int64_t> inWord_;
    std::vector<char> inZero_;
    std::vector<short> inInd_;
    // the parameters' described types, which a run may change per value
    std::vector<short> inType_, inLen_, inScale_, inSub_;
};

class FbSession : public TSqlSession {
public:
    ~FbSession() override { try { Disconnect(); } catch (...) {} }

    void Connect(const TSqlParams& params) override {
        Disconnect();
        std::string dpb(1, char(isc_dpb_version1));
        AddDpb(dpb, isc_dpb_user_name, params.Values("User_Name"));
        AddDpb(dpb, isc_dpb_password, params.Values("Password"));
        std::string cs = params.Values("CharacterSet");
        if (!cs.empty()) AddDpb(dpb, isc_dpb_lc_ctype, cs);
        std::string name = DatabaseString(params, params.Values("Database"));
        ISC_STATUS_ARRAY st;
        isc_attach_database(st, 0, name.c_str(), &db_, short(dpb.size()), dpb.data());
        if (st[0] == 1 && st[1]) { db_ = 0; Check(st); }
        ++gen_;
    }

    void Disconnect() override {
        ISC_STATUS_ARRAY st;
        if (tr_) { isc_rollback_transaction(st, &tr_); tr_ = 0; }
        if (db_) { isc_detach_database(st, &db_); db_ = 0; }
        ++gen_;
    }

    bool Connected() const override { return db_ != 0; }

    void StartTransaction() override {
        if (!db_) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
        if (tr_) throw ESqlError(TSqlErrorKind::Other, "A transaction is already active");
        static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                   isc_tpb_rec_version, isc_tpb_wait};
        ISC_STATUS_ARRAY st;
        isc_start_transaction(st, &tr_, 1, &db_, short(sizeof tpb), tpb);
        if (st[0] == 1 && st[1]) { tr_ = 0; Check(st); }
    }

    void Commit() override {
        if (!tr_) return;
        ISC_STATUS_ARRAY st;
        isc_commit_transaction(st, &tr_);
        if (st[0] == 1 && st[1]) {
            ISC_STATUS_ARRAY st2;
            isc_rollback_transaction(st2, &tr_);
            tr_ = 0;
            Check(st);
        }
        tr_ = 0;
    }

    void Rollback() override {
        if (!tr_) return;
        ISC_STATUS_ARRAY st;
        isc_rollback_transaction(st, &tr_);
        tr_ = 0;
        Check(st);
    }

    bool InTransaction() const override { return tr_ != 0; }

    void CreateDatabase(const TSqlParams& params, const std::string& sql) override {
        Disconnect();
        std::string text = CreateText(params, sql);
        ISC_STATUS_ARRAY st;
        isc_tr_handle tr = 0;
        isc_dsql_execute_immediate(st, &db_, &tr, 0, text.c_str(), 3, nullptr);
        if (st[0] == 1 && st[1]) { db_ = 0; Check(st); }
        if (tr) { ISC_STATUS_ARRAY s2; isc_commit_transaction(s2, &tr); }
        ++gen_;
    }

    void DropDatabase() override {
        ISC_STATUS_ARRAY st;
        if (tr_) { isc_rollback_transaction(st, &tr_); tr_ = 0; }
        isc_drop_database(st, &db_);
        Check(st);
        db_ = 0;
        ++gen_;
    }

    std::unique_ptr<TSqlStatement> NewStatement() override { return std::make_unique<FbStatement>(*this); }

    int64_t InsertRows(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows) override;
    void PrepareInsertRows(const std::string& sql, size_t rows) override;

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    int gen_ = 0;

private:
    // The file name of CREATE DATABASE becomes the server's connection string
    // and, unless the statement names one, the connection's character set
    // becomes the database's default, so that collations of that set apply.
    static std::string CreateText(const TSqlParams& params, const std::string& sql) {
        size_t q = sql.find_first_of("'\"");
        if (q == std::string::npos) return sql;
        char quote = sql[q];
        size_t e = sql.find(quote, q + 1);
        if (e == std::string::npos) return sql;
        std::string path = sql.substr(q + 1, e - q - 1);
        std::string target = DatabaseString(params, path);
        std::string quoted(1, quote);
        for (char c : target) {
            if (c == quote) quoted += quote;
            quoted += c;
        }
        quoted += quote;
        // the server's parser knows PAGE_SIZE only; scripts also write PAGESIZE
        std::string rest = sql.substr(e + 1), fixed;
        char inQuote = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (inQuote) { fixed += c; if (c == inQuote) inQuote = 0; continue; }
            if (c == '\'' || c == '"') { inQuote = c; fixed += c; continue; }
            if (Upper(rest.substr(i, 8)) == "PAGESIZE" && (i == 0 || !std::isalnum(static_cast<unsigned char>(rest[i - 1]))) &&
                (i + 8 >= rest.size() || !(std::isalnum(static_cast<unsigned char>(rest[i + 8])) || rest[i + 8] == '_'))) {
                fixed += "PAGE_SIZE";
                i += 7;
                continue;
            }
            fixed += c;
        }
        std::string out = sql.substr(0, q) + quoted + fixed;
        std::string cs = params.Values("CharacterSet");
        if (!cs.empty() && Upper(out).find("CHARACTER SET") == std::string::npos) {
            while (!out.empty() && (out.back() == ';' || static_cast<unsigned char>(out.back()) <= ' ')) out.pop_back();
            out += " DEFAULT CHARACTER SET " + cs;
        }
        return out;
    }

    // An INSERT prepared to learn its parameters' types, and the EXECUTE
    // BLOCK that sends up to Rows rows of it at once (none yet when Rows < 2);
    // Fit is the most a block of it may carry.
    struct Insert {
        std::unique_ptr<FbStatement> single, block;
        size_t Rows = 0, Fit = 0;
        // The block counts what its INSERTs inserted and returns it as a
        // row: a fetch, a round trip more. An INSERT of one VALUES row
        // inserts that row or fails, so its block only runs.
        bool Counted = true;
    };
    Insert& Prepared(const std::string& sql, size_t rows);
    std::map<std::string, Insert> inserts_;
    int cacheGen_ = -1;
};

// ---- FbStatement ----------------------------------------------------------------

FbStatement::FbStatement(FbSession& s) : s_(s), gen_(s.gen_) {}

FbStatement::~FbStatement() {
    if (stmt_ && s_.db_ && s_.gen_ == gen_) {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &stmt_, DSQL_drop);
    }
}

void FbStatement::Prepare(const std::string& sql) {
    if (!s_.db_) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    ISC_STATUS_ARRAY st;
    gen_ = s_.gen_;
    inType_.clear();
    isc_dsql_allocate_statement(st, &s_.db_, &stmt_);
    Check(st);
    out_.Alloc(20);
    // a statement ended by ";" as scripts write them
    std::string text = sql;
    while (!text.empty() && (text.back() == ';' || static_cast<unsigned char>(text.back()) <= ' ')) text.pop_back();
    isc_dsql_prepare(st, &s_.tr_, &stmt_, 0, text.c_str(), 3, out_.da);
    Check(st);
    if (out_.da->sqld > out_.da->sqln) {
        out_.Alloc(out_.da->sqld);
        isc_dsql_describe(st, &stmt_, 1, out_.da);
        Check(st);
    }
    int n = out_.Count();
    out_.bufs.assign(n, {});
    out_.inds.assign(n, 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = out_.Var(i);
        int t = v.sqltype & ~1;
        size_t len = v.sqllen + (t == SQL_VARYING ? 2 : 0);
        out_.bufs[i].assign(len + 8, 0);
        v.sqldata = out_.bufs[i].data();
        v.sqlind = &out_.inds[i];
        v.sqltype = short(t | 1);
    }
    in_.Alloc(10);
    isc_dsql_describe_bind(st, &stmt_, 1, in_.da);
    Check(st);
    if (in_.da->sqld > in_.da->sqln) {
        in_.Alloc(in_.da->sqld);
        isc_dsql_describe_bind(st, &stmt_, 1, in_.da);
        Check(st);
    }
    static const char item[] = {isc_info_sql_stmt_type};
    char buf[16];
    isc_dsql_sql_info(st, &stmt_, sizeof item, item, sizeof buf, buf);
    Check(st);
    if (buf[0] == isc_info_sql_stmt_type) {
        int len = isc_vax_integer(buf + 1, 2);
        type_ = isc_vax_integer(buf + 3, short(len));
    }
}

ISC_QUAD FbStatement::WriteBlob(const std::string& bytes) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle blob = 0;
    ISC_QUAD id{};
    isc_create_blob2(st, &s_.db_, &s_.tr_, &blob, &id, 0, nullptr);
    Check(st);
    size_t pos = 0;
    while (pos < bytes.size()) {
        unsigned short n = static_cast<unsigned short>(std::min<size_t>(32768, bytes.size() - pos));
        isc_put_segment(st, &blob, n, bytes.data() + pos);
        if (st[0] == 1 && st[1]) {
            ISC_STATUS_ARRAY s2;
            isc_cancel_blob(s2, &blob);
            Check(st);
        }
        pos += n;
    }
    isc_close_blob(st, &blob);
    Check(st);
    return id;
}

std::string FbStatement::ReadBlob(ISC_QUAD id) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle blob = 0;
    isc_open_blob2(st, &s_.db_, &s_.tr_, &blob, &id, 0, nullptr);
    Check(st);
    std::string out;
    char buf[32768];
    for (;;) {
        unsigned short got = 0;
        ISC_STATUS r = isc_get_segment(st, &blob, &got, sizeof buf, buf);
        if (r == 0 || r == isc_segment) { out.append(buf, got); continue; }
        if (r == isc_segstr_eof) break;
        ISC_STATUS_ARRAY s2;
        isc_close_blob(s2, &blob);
        Check(st);
    }
    isc_close_blob(st, &blob);
    return out;
}

void FbStatement::BindParam(int i, const TSqlValue& v) {
    XSQLVAR& var = in_.Var(i);
    int t = var.sqltype & ~1;
    inInd_[i] = 0;
    var.sqlind = &inInd_[i];
    // the text stays where it is until the statement has run
    auto setTextAt = [&](const std::string& s) {
        // a message field holds at most 32767 bytes: longer texts are refused, never cut
        if (s.size() > 32767)
            throw ESqlError(TSqlErrorKind::Other, "Parameter " + std::to_string(i + 1) + ": text of " +
                            std::to_string(s.size()) + " bytes is too long");
        var.sqltype = SQL_TEXT | 1;
        var.sqllen = short(s.size());
        var.sqldata = const_cast<char*>(s.data());
        if (t != SQL_TEXT && t != SQL_VARYING) var.sqlsubtype = 0;
    };
    auto setText = [&](std::string s) {
        inText_[i] = std::move(s);
        setTextAt(inText_[i]);
    };
    auto put = [&](short type, short scale, const void* data, size_t len) {
        std::memcpy(&inWord_[i], data, len);
        var.sqltype = short(type | 1);
        var.sqlscale = scale;
        var.sqllen = short(len);
        var.sqldata = reinterpret_cast<char*>(&inWord_[i]);
    };
    if (v.IsNull) {
        var.sqltype = short(t | 1);
        var.sqldata = inZero_.data();
        inInd_[i] = -1;
        return;
    }
    const bool isText = v.Type == TSqlDataType::Text || v.Type == TSqlDataType::Memo ||
                        v.Type == TSqlDataType::Blob || v.Type == TSqlDataType::Unknown;
    switch (t) {
    case SQL_BLOB: {
        ISC_QUAD id = WriteBlob(isText ? v.Text : v.AsString());
        put(SQL_BLOB, 0, &id, sizeof id);
        var.sqlsubtype = in_.Var(i).sqlsubtype;
        return;
    }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        if (v.Type == TSqlDataType::Money) { int64_t r = v.Int; put(SQL_INT64, -4, &r, 8); return; }
        if (v.Type == TSqlDataType::Float) { double d = v.Float; put(SQL_DOUBLE, 0, &d, 8); return; }
        if (isText) { setTextAt(v.Text); return; }
        { int64_t r = v.AsInt64(); put(SQL_INT64, 0, &r, 8); }
        return;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
        if (isText) { setTextAt(v.Text); return; }
        { double d = v.AsFloat(); put(SQL_DOUBLE, 0, &d, 8); }
        return;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TIMESTAMP: {
        if (isText) { setTextAt(v.Text); return; }
        double d = v.AsFloat();
        double day = std::floor(d);
        ISC_TIME tm = static_cast<ISC_TIME>(std::llround((d - day) * kTimeUnits));
        if (tm >= static_cast<ISC_TIME>(kTimeUnits)) { tm = 0; day += 1; }
        ISC_DATE dt = static_cast<ISC_DATE>(day) + kDateOffset;
        if (t == SQL_TYPE_DATE) put(SQL_TYPE_DATE, 0, &dt, sizeof dt);
        else if (t == SQL_TYPE_TIME) put(SQL_TYPE_TIME, 0, &tm, sizeof tm);
        else { ISC_TIMESTAMP ts{dt, tm}; put(SQL_TIMESTAMP, 0, &ts, sizeof ts); }
        return;
    }
    case SQL_BOOLEAN:
        if (isText) { setTextAt(v.Text); return; }
        { char b = v.AsInt64() != 0 ? 1 : 0; put(SQL_BOOLEAN, 0, &b, 1); }
        return;
    default:
        if (v.Type == TSqlDataType::Date) {
            // a date as text in the form the server reads without ambiguity
            double day = std::floor(v.Float);
            ISC_DATE dt = static_cast<ISC_DATE>(day) + kDateOffset;
            struct tm tmv{};
            isc_decode_sql_date(&dt, &tmv);
            char b[32];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
            setText(b);
            return;
        }
        if (isText) setTextAt(v.Text);
        else setText(v.AsString());
        return;
    }
}

bool FbStatement::Execute(const std::vector<TSqlValue>& params) {
    if (int(params.size()) != in_.Count())
        throw ESqlError(TSqlErrorKind::Other, "Statement expects " + std::to_string(in_.Count()) +
                        " parameters, " + std::to_string(params.size()) + " given");
    return ExecuteBound(in_.Count(), [&params](int i) -> const TSqlValue& { return params[size_t(i)]; });
}

bool FbStatement::ExecuteBound(int n, const std::function<const TSqlValue&(int)>& Param) {
    if (n != in_.Count())
        throw ESqlError(TSqlErrorKind::Other, "Statement expects " + std::to_string(in_.Count()) +
                        " parameters, " + std::to_string(n) + " given");
    if (!s_.tr_) throw ESqlError(TSqlErrorKind::Other, "No transaction is active");
    if (inType_.size() != size_t(n)) {
        // described types are kept: BindParam may change a variable's type per value
        inType_.resize(size_t(n)); inLen_.resize(size_t(n)); inScale_.resize(size_t(n)); inSub_.resize(size_t(n));
        size_t longest = 8;
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = in_.Var(i);
            inType_[i] = v.sqltype; inLen_[i] = v.sqllen; inScale_[i] = v.sqlscale; inSub_[i] = v.sqlsubtype;
            longest = std::max(longest, size_t(std::max<short>(v.sqllen, 0)) + 2);
        }
        inText_.resize(size_t(n));
        inWord_.resize(size_t(n));
        inInd_.resize(size_t(n));
        inZero_.assign(longest + 8, 0);
    }
    auto restore = [&] {
        for (int i = 0; i < n; ++i) {
            XSQLVAR& v = in_.Var(i);
            v.sqltype = inType_[i]; v.sqllen = inLen_[i]; v.sqlscale = inScale_[i]; v.sqlsubtype = inSub_[i];
        }
    };
    ISC_STATUS_ARRAY st;
    try {
        for (int i = 0; i < n; ++i) BindParam(i, Param(i));
        XSQLDA* inda = n ? in_.da : nullptr;
        singletonRow_ = false;
        if (type_ == isc_info_sql_stmt_exec_procedure && out_.Count() > 0) {
            isc_dsql_execute2(st, &s_.tr_, &stmt_, 3, inda, out_.da);
            Check(st);
            singletonRow_ = true;
        } else {
            isc_dsql_execute(st, &s_.tr_, &stmt_, 3, inda);
            Check(st);
            cursorOpen_ = type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return cursorOpen_ || singletonRow_;
}

bool FbStatement::Fetch(std::vector<TSqlValue>& row) {
    if (singletonRow_) {
        singletonRow_ = false;
    } else {
        if (!cursorOpen_) return false;
        ISC_STATUS_ARRAY st;
        ISC_STATUS r = isc_dsql_fetch(st, &stmt_, 3, out_.da);
        if (r == 100) { CloseCursor(); return false; }
        Check(st);
    }
    int n = out_.Count();
    row.resize(n);
    for (int i = 0; i < n; ++i) row[i] = ReadColumn(i);
    return true;
}

void FbStatement::CloseCursor() {
    singletonRow_ = false;
    if (!cursorOpen_) return;
    cursorOpen_ = false;
    if (stmt_ && s_.db_ && s_.gen_ == gen_) {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &stmt_, DSQL_close);
    }
}

int64_t FbStatement::RowsAffected() {
    static const char item[] = {isc_info_sql_records};
    char buf[64];
    ISC_STATUS_ARRAY st;
    isc_dsql_sql_info(st, &stmt_, sizeof item, item, sizeof buf, buf);
    Check(st);
    if (buf[0] != isc_info_sql_records) return 0;
    int64_t total = 0;
    const char* p = buf + 3;
    while (p < buf + sizeof buf && *p != isc_info_end) {
        char code = *p++;
        int len = isc_vax_integer(p, 2);
        p += 2;
        int64_t v = isc_vax_integer(p, short(len));
        p += len;
        if (code == isc_info_req_insert_count || code == isc_info_req_update_count ||
            code == isc_info_req_delete_count)
            total += v;
    }
    return total;
}

std::string FbStatement::ColumnName(int index) const {
    const XSQLVAR& v = out_.da->sqlvar[index];
    if (v.aliasname_length) return std::string(v.aliasname, v.aliasname_length);
    return std::string(v.sqlname, v.sqlname_length);
}

TSqlDataType FbStatement::ColumnType(int index) const {
    const XSQLVAR& v = out_.da->sqlvar[index];
    switch (v.sqltype & ~1) {
    case SQL_TEXT: case SQL_VARYING: return TSqlDataType::Text;
    case SQL_SHORT: case SQL_LONG:
        return v.sqlscale == 0 ? TSqlDataType::Integer : v.sqlscale >= -4 ? TSqlDataType::Money : TSqlDataType::Float;
    case SQL_INT64:
        return v.sqlscale == 0 ? TSqlDataType::Int64 : v.sqlscale >= -4 ? TSqlDataType::Money : TSqlDataType::Float;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return TSqlDataType::Float;
    case SQL_TYPE_DATE: return TSqlDataType::Date;
    case SQL_TYPE_TIME: return TSqlDataType::Time;
    case SQL_TIMESTAMP: return TSqlDataType::DateTime;
    case SQL_BLOB: return v.sqlsubtype == 1 ? TSqlDataType::Memo : TSqlDataType::Blob;
    case SQL_BOOLEAN: return TSqlDataType::Boolean;
    default: return TSqlDataType::Unknown;
    }
}

TSqlValue FbStatement::ReadColumn(int i) {
    XSQLVAR& v = out_.Var(i);
    TSqlDataType type = ColumnType(i);
    if (*v.sqlind < 0) return TSqlValue::Null(type);
    const char* d = v.sqldata;
    int t = v.sqltype & ~1;
    switch (t) {
    case SQL_TEXT: {
        std::string s(d, v.sqllen);
        // CHAR columns come padded with blanks
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return TSqlValue::FromText(std::move(s));
    }
    case SQL_VARYING: {
        short len;
        std::memcpy(&len, d, 2);
        return TSqlValue::FromText(std::string(d + 2, len));
    }
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: {
        int64_t x = 0;
        if (t == SQL_SHORT) { short s; std::memcpy(&s, d, 2); x = s; }
        else if (t == SQL_LONG) { int32_t l; std::memcpy(&l, d, 4); x = l; }
        else std::memcpy(&x, d, 8);
        if (v.sqlscale == 0) return t == SQL_INT64 ? TSqlValue::FromInt64(x) : TSqlValue::FromInteger(x);
        if (v.sqlscale >= -4) {
            int64_t raw = x;
            for (int k = 0; k < 4 + v.sqlscale; ++k) raw *= 10;
            return TSqlValue::FromMoney(raw);
        }
        return TSqlValue::FromFloat(double(x) / std::pow(10.0, -v.sqlscale));
    }
    case SQL_FLOAT: { float f; std::memcpy(&f, d, 4); return TSqlValue::FromFloat(f); }
    case SQL_DOUBLE: case SQL_D_FLOAT: { double f; std::memcpy(&f, d, 8); return TSqlValue::FromFloat(f); }
    case SQL_TYPE_DATE: { ISC_DATE dt; std::memcpy(&dt, d, 4); return TSqlValue::FromDate(double(dt - kDateOffset)); }
    case SQL_TYPE_TIME: { ISC_TIME tm; std::memcpy(&tm, d, 4); return TSqlValue::FromTime(tm / kTimeUnits); }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts; std::memcpy(&ts, d, sizeof ts);
        return TSqlValue::FromDateTime(double(ts.timestamp_date - kDateOffset) + ts.timestamp_time / kTimeUnits);
    }
    case SQL_BLOB: {
        ISC_QUAD id; std::memcpy(&id, d, sizeof id);
        std::string bytes = ReadBlob(id);
        return type == TSqlDataType::Memo ? TSqlValue::FromMemo(std::move(bytes)) : TSqlValue::FromBlob(std::move(bytes));
    }
    case SQL_BOOLEAN: return TSqlValue::FromBoolean(*d != 0);
    default: return TSqlValue::Null(TSqlDataType::Unknown);
    }
}

// ---- array insert -------------------------------------------------------------------

// The declared type of an EXECUTE BLOCK parameter that takes what var takes.
std::string DeclaredType(const XSQLVAR& v) {
    int t = v.sqltype & ~1;
    switch (t) {
    case SQL_TEXT: case SQL_VARYING: {
        int cs = v.sqlsubtype & 0xFF;
        const char* name = CharsetName(cs);
        int chars = std::max(1, v.sqllen / BytesPerChar(cs));
        std::string s = "VARCHAR(" + std::to_string(chars) + ")";
        if (name) s += std::string(" CHARACTER SET ") + name;
        return s;
    }
    case SQL_SHORT: return v.sqlscale ? "NUMERIC(4," + std::to_string(-v.sqlscale) + ")" : "SMALLINT";
    case SQL_LONG: return v.sqlscale ? "NUMERIC(9," + std::to_string(-v.sqlscale) + ")" : "INTEGER";
    case SQL_INT64: return v.sqlscale ? "NUMERIC(18," + std::to_string(-v.sqlscale) + ")" : "BIGINT";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE: case SQL_D_FLOAT: return "DOUBLE PRECISION";
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TYPE_TIME: return "TIME";
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_BLOB: return "BLOB SUB_TYPE " + std::to_string(v.sqlsubtype);
    case SQL_BOOLEAN: return "BOOLEAN";
    default: return "VARCHAR(255)";
    }
}

// The INSERT text with each "?" (outside quotes) replaced by the names given.
std::string WithNames(const std::string& sql, const std::vector<std::string>& names) {
    std::string out;
    size_t k = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) { out += c; if (c == quote) quote = 0; continue; }
        if (c == '\'' || c == '"') { quote = c; out += c; continue; }
        if (c == '?' && k < names.size()) { out += ":" + names[k++]; continue; }
        out += c;
    }
    return out;
}

// "INSERT INTO t [(columns)] VALUES (...)": one row, no query, nothing
// returned.
bool SingleRowInsert(const std::string& sql) {
    std::string text;
    char quote = 0;
    for (char c : sql) {
        if (quote) { if (c == quote) quote = 0; continue; }
        if (c == '\'' || c == '"') { quote = c; text += ' '; continue; }
        text += char(std::toupper(static_cast<unsigned char>(c)));
    }
    auto word = [&](const char* w) {
        const size_t n = std::strlen(w);
        for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
            const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
            const bool after = at + n >= text.size() ||
                               !(std::isalnum(static_cast<unsigned char>(text[at + n])) || text[at + n] == '_');
            if (before && after) return true;
        }
        return false;
    };
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || text.compare(first, 6, "INSERT") != 0) return false;
    return word("VALUES") && !word("SELECT") && !word("RETURNING") && !word("MATCHING");
}

// The most rows one EXECUTE BLOCK of sql can carry (0 when it takes no block).
size_t BlockRows(const std::string& sql, FbStatement& single) {
    const int cols = single.ParamCount();
    if (single.StatementType() != isc_info_sql_stmt_insert || cols == 0) return 0;
    // Sizes of one row in the block's text and in its input message.
    size_t rowMessage = 0, rowDecl = 0;
    for (int c = 0; c < cols; ++c) {
        rowMessage += size_t(single.ParamVar(c).sqllen) + 2 + 2 + 8;
        rowDecl += DeclaredType(single.ParamVar(c)).size() + 10;
    }
    const size_t perRow = rowDecl + sql.size() + size_t(cols) * 8 + 40;
    size_t fit = std::min({(kMaxBlockText - 200) / perRow, kMaxBlockMessage / rowMessage,
                           size_t((kMaxBlockParams - 1) / cols), kMaxBlockRows});
    return fit;
}

FbSession::Insert& FbSession::Prepared(const std::string& sql, size_t rows) {
    if (cacheGen_ != gen_) { inserts_.clear(); cacheGen_ = gen_; }
    Insert& in = inserts_[sql];
    if (!in.single) {
        auto single = std::make_unique<FbStatement>(*this);
        single->Prepare(sql);
        in.Fit = BlockRows(sql, *single);
        in.Counted = !SingleRowInsert(sql);
        in.single = std::move(single);
    }
    // The block is made for the rows of the first batch, at most what fits,
    // and made again only for a later batch that it would carry in pieces.
    if (rows <= in.Rows || in.Rows >= in.Fit) return in;
    const size_t n = std::min(in.Fit, rows);
    if (n < 2) return in;
    // It takes the number of rows it carries first: one prepared block sends
    // every batch, the last rows of a batch included (its unused rows go as
    // NULL). A prepare costs the server about what inserting some hundred
    // rows does, so no other size gets a block of its own.
    const int cols = in.single->ParamCount();
    std::vector<std::string> types(static_cast<size_t>(cols)), names(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) types[c] = DeclaredType(in.single->ParamVar(c));
    std::string decl = "R INTEGER=?", body;
    for (size_t r = 0; r < n; ++r) {
        for (int c = 0; c < cols; ++c) {
            names[c] = "P" + std::to_string(r * size_t(cols) + size_t(c));
            decl += "," + names[c] + " " + types[c] + "=?";
        }
        std::string insert = WithNames(sql, names) + (in.Counted ? ";N=N+ROW_COUNT;" : ";");
        body += r == 0 ? insert : "IF(R>" + std::to_string(r) + ")THEN BEGIN " + insert + "END ";
    }
    auto block = std::make_unique<FbStatement>(*this);
    if (in.Counted)
        block->Prepare("EXECUTE BLOCK(" + decl + ")RETURNS(N INTEGER)AS BEGIN N=0;" + body + "SUSPEND;END");
    else
        block->Prepare("EXECUTE BLOCK(" + decl + ")AS BEGIN " + body + "END");
    in.block = std::move(block);
    in.Rows = n;
    return in;
}

void FbSession::PrepareInsertRows(const std::string& sql, size_t rows) {
    if (!db_) throw ESqlError(TSqlErrorKind::Other, "Connection is not open");
    const bool own = !tr_;
    if (own) StartTransaction();
    try {
        Prepared(sql, rows);
    } catch (...) {
        if (own && tr_) { try { Rollback(); } catch (...) {} }
        throw;
    }
    if (own) Commit();
}

int64_t FbSession::InsertRows(const std::string& sql, const std::vector<std::vector<TSqlValue>>& rows) {
    if (rows.empty()) return 0;
    Insert& in = Prepared(sql, rows.size());
    FbStatement& single = *in.single;
    if (!in.block || rows.size() == 1) {
        int64_t n = 0;
        for (const auto& r : rows) { single.Execute(r); n += single.RowsAffected(); }
        return n;
    }
    const size_t cols = size_t(single.ParamCount());
    for (const auto& row : rows)
        if (row.size() != cols)
            throw ESqlError(TSqlErrorKind::Other, "Array insert: a row has " + std::to_string(row.size()) +
                            " values for " + std::to_string(cols) + " parameters");
    int64_t total = 0;
    size_t pos = 0;
    static const TSqlValue kNull = TSqlValue::Null();
    while (pos < rows.size()) {
        const size_t k = std::min(in.Rows, rows.size() - pos);
        // The block's values are the rows' own, bound where they lie; the
        // block's unused rows are NULLs.
        const TSqlValue count = TSqlValue::FromInteger(int(k));
        const bool rowsBack = in.block->ExecuteBound(int(in.Rows * cols + 1), [&](int i) -> const TSqlValue& {
            if (i == 0) return count;
            const size_t r = size_t(i - 1) / cols;
            return r < k ? rows[pos + r][size_t(i - 1) % cols] : kNull;
        });
        if (!in.Counted) {
            total += int64_t(k);
        } else if (rowsBack) {
            std::vector<TSqlValue> out;
            bool got = in.block->Fetch(out);
            in.block->CloseCursor();
            if (got && !out.empty()) total += out[0].AsInt64();
        }
        pos += k;
    }
    return total;
}

}  // namespace

std::unique_ptr<TSqlSession> NewFirebirdSession() { return std::make_unique<FbSession>(); }
