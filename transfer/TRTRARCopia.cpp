// transfer/TRTRARCopia.cpp: the generic table copier and its companions.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <mutex>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/KeptThreads.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlEngine.h"
#include "platform/rtl/Streams.h"
#include "platform/sql/SqlScript.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPTaula.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLDocuments.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The type of the column each parameter V1..Vn of an "INSERT INTO table
// (columns) VALUES (...)" goes to, as its table's columns were last read;
// Unknown where that is not known.
std::vector<TSqlDataType> ParamColumnTypesOf(TSqlConnection& Connection, const std::string& Sql, int Count);

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The statement with every ":Name" outside quoted text turned into "?", and
// the parameter index (V1 is 0) of each "?" in order.
std::string PositionalSql(const std::string& sql, std::vector<int>& order, int& paramCount) {
    std::string out;
    out.reserve(sql.size());
    paramCount = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            out += c;
            if (c == quote) quote = 0;   // a doubled quote reopens at once
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != ':' || i + 1 >= sql.size() || !IsNameChar(sql[i + 1])) {
            out += c;
            continue;
        }
        size_t e = i + 1;
        while (e < sql.size() && IsNameChar(sql[e])) ++e;
        std::string name = sql.substr(i + 1, e - i - 1);
        int n = 0;
        bool ok = name.size() >= 2 && (name[0] == 'V' || name[0] == 'v');
        for (size_t k = 1; ok && k < name.size(); ++k) {
            if (!std::isdigit(static_cast<unsigned char>(name[k])) || k > 6) ok = false;
            else n = n * 10 + (name[k] - '0');
        }
        if (!ok || n < 1) throw EDatabaseError("Parameter '" + name + "' is not named V1..Vn");
        order.push_back(n - 1);
        if (n > paramCount) paramCount = n;
        out += '?';
        i = e - 1;
    }
    return out;
}

bool IsNumericColumn(TSqlDataType Type) {
    return Type == TSqlDataType::Integer || Type == TSqlDataType::Int64 || Type == TSqlDataType::Money ||
           Type == TSqlDataType::Float;
}

// The value of an older character field for a numeric column: a blank is
// the column's empty value, 0, on every server (a server may refuse an empty
// text there or take it for 0); a number is that number; anything else is
// 0 and a warning naming table, record and field.
TSqlValue NumberForColumn(TZQ7Taula& OldTable, const std::string& FieldName, const std::string& Text,
                          TSqlDataType Target) {
    double d = 0;
    if (Trim(Text).empty()) {
        d = 0;
    } else if (!TryTextToNumber(Text, d) || !std::isfinite(d)) {
        AddTransferWarning(TransferText(20140,
                                        "Tabla %s, registro %s, campo %s: el valor \xAB%s\xBB no es un n\xFA" "mero; "
                                        "se traspasa 0",
                                        {OldTable.TableName(), IntToStr(int64_t(OldTable.RecNo())), FieldName,
                                         TrimRight(Text)}));
        d = 0;
    }
    switch (Target) {
    case TSqlDataType::Money: return TSqlValue::FromMoney(std::llround(d * 10000.0));
    case TSqlDataType::Float: return TSqlValue::FromFloat(d);
    default:
        // a fraction in a whole-number column is the server's to round
        if (d != std::floor(d) || std::fabs(d) >= 9.2e18) return TSqlValue::FromFloat(d);
        if (Target == TSqlDataType::Integer && std::fabs(d) <= 2147483647.0) return TSqlValue::FromInteger(int64_t(d));
        return TSqlValue::FromInt64(int64_t(d));
    }
}

// First five characters of the table's name, upper-cased: the older table's
// kind without its company code.
std::string TableKind(TZQ7Taula& Table) { return UpperCase(Table.TableName().substr(0, 5)); }

// Whether Name upper-cased is Upper (upper-case ASCII), without a copy:
// upper-casing never turns another character into an ASCII letter.
bool NamedAs(std::string_view Name, std::string_view Upper) {
    if (Name.size() != Upper.size()) return false;
    for (size_t i = 0; i < Name.size(); ++i) {
        const char c = Name[i];
        if (c != Upper[i] && !(c >= 'a' && c <= 'z' && char(c - 32) == Upper[i])) return false;
    }
    return true;
}

// TableKind(Table) == Kind (five upper-case letters), without a copy.
bool KindIs(const std::string& TableName, std::string_view Kind) {
    return TableName.size() >= 5 && NamedAs(std::string_view(TableName).substr(0, 5), Kind);
}

bool IsProductKT() { return UpperCase(ZQ7GLOB->ProgramCode) == "KT"; }

// The newer column an older field goes to (empty: never copied).
std::string NewColumnName(const std::string& OldName, const std::string& Kind, const std::string& NewTable) {
    std::string name = UpperCase(OldName);
    if (name == "I_VERDAT") return std::string();
    if (IsProductKT()) {
        std::string table = UpperCase(NewTable);
        if (name == "D_CCC") name = "D_IBAN";
        else if (name == "OBSERVAC") name = (table == "KTEMP" || table == "KTMOD") ? "OBSERVACIO" : "D_OBSERVAC";
        else if (table == "KTINI" && name == "I_CCC_BCO") name = "I_IBAN_BCO";
        else if (table == "KTEMP" && name.rfind("E_110", 0) == 0) name = "E_111" + name.substr(5);
        else if (table == "KTEMP" && name == "E_CCC_BCO") name = "E_IBAN_BCO";
    }
    struct Rename { const char* kind; const char* from; const char* to; };
    static const Rename renames[] = {
        {"BXINI", "I_CCC", "I_IBAN"},          {"KTINI", "I_DOM_PRES", "I_DOMICIL"},
        {"KTINI", "I_LOC_PRES", "I_LOCALID"},  {"VLEMP", "E_CLAVE110", "E_CLAVE111"},
        {"VLEMP", "E_CCC", "E_IBAN"},          {"VLTRA", "T_CCC", "T_IBAN"},
        {"VLSAL", "S_NUMERO", "S_NUMTRA"},     {"VLCON", "C_CODIGO", "C_CODCNV"},
    };
    for (const Rename& r : renames)
        if (Kind == r.kind && name == r.from) return r.to;
    return name;
}

bool IsRtfMemoField(const std::string& Kind, const std::string& FieldName) {
    if (Kind != "BXRMI") return false;
    std::string n = UpperCase(FieldName);
    return n == "F_MEMORIA" || n == "F_INF_GEST" || n == "F_ACCIONES" || n == "F_C_A_CA" || n == "F_INF_AUD";
}

// Integer value of a field's text for the key filter (0 when none).
int64_t LeadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    int64_t v = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) v = v * 10 + (s[i++] - '0');
    return neg ? -v : v;
}

// A number as a record stores it: blanks, an optional sign, digits with at
// most one point, blanks. All its digits as one integer and how many follow
// the point; false for any other form (left to the field's own reading) and
// for more than 18 digits.
struct TStoredNumber {
    int64_t Digits = 0;
    int Scale = 0;
    bool Negative = false;
    int Count = 0;   // digits read
};

bool ParseStoredNumber(const char* p, int n, TStoredNumber& out) {
    int i = 0;
    while (i < n && p[i] == ' ') ++i;
    while (n > i && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    out = TStoredNumber();
    if (i < n && (p[i] == '-' || p[i] == '+')) out.Negative = p[i++] == '-';
    bool point = false;
    for (; i < n; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            if (++out.Count > 18) return false;
            out.Digits = out.Digits * 10 + (c - '0');
            if (point) ++out.Scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return out.Count > 0 || (!out.Negative && !point);   // all blank is zero
}

constexpr int64_t kPow10[19] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000LL,
                                100000000000LL,
                                1000000000000LL,
                                10000000000000LL,
                                100000000000000LL,
                                1000000000000000LL,
                                10000000000000000LL,
                                100000000000000000LL,
                                1000000000000000000LL};

// The stored number in ten-thousandths, halves away from zero; false when it
// does not fit.
bool StoredMoney(const TStoredNumber& v, int64_t& money) {
    int64_t m;
    if (v.Scale <= 4) {
        const int64_t f = kPow10[4 - v.Scale];
        if (v.Digits > INT64_MAX / f) return false;
        m = v.Digits * f;
    } else {
        const int64_t f = kPow10[v.Scale - 4];
        m = v.Digits / f;
        if ((v.Digits % f) * 2 >= f) ++m;
    }
    money = v.Negative ? -m : m;
    return true;
}

// The rich text kept compressed in a memo of an older table: the memo's
// bytes with their escapes undone, inflated; empty for an empty memo.

}  // namespace

// ---- TTRArrayInsert ----------------------------------------------------------

struct TTRArrayInsert::Impl {
    using Rows = std::vector<std::vector<TSqlValue>>;
    // Work handed to the sender: a batch of rows, the statement prepared
    // ahead for PrepareRows rows (Count -1), or the commit of the batches.
    struct Job {
        Rows rows;
        int count = 0;
        int prepareRows = 0;
        bool beginTransaction = false;   // the batches' own, started before this job
        bool commit = false;             // the job commits the batches' own transaction
        int64_t sent = 0;
        std::exception_ptr error;
        bool done = false;
        std::unique_ptr<TSqlPackedRows> packed;   // the rows packed for the server on the caller's thread
    };

    Impl(TSqlConnection& c, std::string sql) : connection(c), dml(c, std::move(sql)) {}
    ~Impl() { StopSender(); }
    TSqlConnection& connection;
    TSqlArrayDML dml;
    // Batches sent alongside run in one transaction of their own, begun by
    // the first and committed by Wait: one commit (a synchronous write on
    // the server) instead of one per batch. A failed batch rolls it back.
    bool ownTransaction = false;
    // Whether the caller had one of its own is looked at once, while the
    // connection is the caller's, and again after the next wait.
    bool transactionKnown = false;
    bool firstRows = true;   // no rows sent alongside since the last wait
    bool committing = false;   // the commit is handed to the sender: the next rows wait for it
    // Ends that transaction, if any; the server's error reaches the caller.
    void EndOwnTransaction(bool Keep) {
        transactionKnown = false;
        firstRows = true;
        committing = false;
        if (!ownTransaction) return;
        ownTransaction = false;
        if (!connection.InTransaction()) return;
        if (Keep) connection.Commit();
        else connection.Rollback();
    }
    std::vector<TSqlDataType> columnTypes;   // of the column each parameter goes to
    std::vector<int> order;   // parameter index of each "?"
    std::vector<bool> usedOnce;   // by parameter: one "?" only
    int paramCount = 0;
    int arraySize = 1;
    int ahead = 0;   // the batch's first rows, handed to the sender already
    int aheadParts = 0;   // the jobs that took them
    Rows rows;   // [row][param]
    int64_t executions = 0, rowsSent = 0;

    // One sender thread for the whole insert, started by the first job:
    // a thread per batch costs its start, up to milliseconds on a loaded
    // machine, between every two batches. While the server takes one batch
    // the next waits here, so the sender goes on to it without waiting for
    // the caller. Rows are made, refilled and freed on the caller's thread
    // only: freeing them on the sender made both threads queue on the
    // allocator's lock, which slowed the reading several times over.
    std::mutex lock;
    std::condition_variable jobCame, jobEnded;
    std::deque<Job> jobs;   // oldest first; the first `started` are the sender's or done
    size_t started = 0;
    bool failed = false;    // a job failed: the sender starts none after it until collected
    bool stopping = false;
    std::future<void> sender;   // the sending loop, on a kept thread
    Rows spare;             // a sent batch's buffer, to be filled again

    bool StatementOrder() const {
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k] != int(k)) return false;
        return int(order.size()) == paramCount;
    }

    // Row r in statement order, its values taken from the rows.
    std::vector<TSqlValue> TakeRow(int r) {
        std::vector<TSqlValue>& src = rows[size_t(r)];
        std::vector<TSqlValue> row;
        row.reserve(order.size());
        // The rows are emptied after the execution whatever its outcome,
        // so a parameter used once gives its value up instead of a copy.
        for (size_t k = 0; k < order.size(); ++k) {
            size_t p = size_t(order[k]);
            if (usedOnce[p]) row.push_back(std::move(src[p]));
            else row.push_back(src[p]);
        }
        return row;
    }

    void EmptyRows(size_t Count) {
        for (size_t r = 0; r < Count && r < rows.size(); ++r) rows[r].assign(size_t(paramCount), TSqlValue());
    }

    // Rows come into being as they are filled, not the whole array at once:
    // the array of a wide table is megabytes, which took milliseconds before
    // its first row was read, and again, beside the server at work, once
    // the first batch had taken the rows.
    void EnsureRows(size_t Count) {
        if (rows.size() >= Count) return;
        if (rows.capacity() < size_t(arraySize)) rows.reserve(size_t(arraySize));
        while (rows.size() < Count) rows.emplace_back(size_t(paramCount));
    }

    void CheckCell(int Row, int ParamIndex) const {
        if (Row < 0 || Row >= arraySize)
            throw EDatabaseError("Array row " + std::to_string(Row) + " out of range");
        if (ParamIndex < 0 || ParamIndex >= paramCount)
            throw EDatabaseError("Parameter V" + std::to_string(ParamIndex + 1) + " not found");
        if (Row < ahead) throw EDatabaseError("Array row " + std::to_string(Row) + " sent already");
    }

    // The first job sent alongside since the last wait looks, while nothing
    // else is under way, whether the caller has a transaction; if not, the
    // sender starts the batches' own before that job. A statement prepared
    // ahead is prepared in it: a transaction of its own would cost the
    // server a commit and a start more before the first batch.
    void DecideTransaction(Job& Job) {
        if (transactionKnown) return;
        ownTransaction = !connection.InTransaction();
        Job.beginTransaction = ownTransaction;
        transactionKnown = true;
    }

    // Before the first rows sent alongside since the last wait: true. Where
    // the session makes room for the sender (ReserveFor), once the statement
    // prepared ahead, if any, has ended: that room is the session's. Else the
    // rows go behind it at once, and the sender goes on to them without a
    // wait to be woken for; a prepare that failed raises by the next wait.
    bool BeginAlongside(Job& Job) {
        if (!firstRows) return false;
        if (dml.Reserves()) Collect(0);
        firstRows = false;
        DecideTransaction(Job);
        return true;
    }

    // The sender's buffers for the first batch come from this thread's
    // memory, already there; made on the sender, their new pages held the
    // first batch of a wide table up by milliseconds.
    void ReserveFor(const Rows& Batch) {
        try {
            dml.Reserve(Batch, size_t(arraySize));
        } catch (const std::exception&) {
            // only room made ahead: the sender makes its own
        }
    }

    // The client's packing of a batch for the server is done here, on the
    // caller's thread, while the sender's batch before it is on its way:
    // the server then goes on to it as soon as it has taken that one. Where
    // the connection's side packs nothing ahead, the sender does as before.
    std::vector<std::unique_ptr<TSqlPackedRows>> sparePacked;   // sent, to be filled again
    void PackAhead(Job& Job) {
        std::unique_ptr<TSqlPackedRows> reuse;
        if (!sparePacked.empty()) {
            reuse = std::move(sparePacked.back());
            sparePacked.pop_back();
        }
        try {
            Job.packed = dml.Pack(Job.rows, std::move(reuse));
        } catch (const std::exception&) {
            Job.packed.reset();   // the sender packs the rows and raises what is wrong with them
        }
    }

    void RunSender() {
        std::unique_lock<std::mutex> l(lock);
        for (;;) {
            jobCame.wait(l, [this] { return stopping || started < jobs.size(); });
            if (started == jobs.size()) return;
            Job& job = jobs[started];
            if (!failed) {
                l.unlock();
                try {
                    if (job.beginTransaction) connection.StartTransaction();
                    if (job.commit) {
                        connection.Commit();
                        job.sent = -1;
                    } else if (job.count < 0) {
                        dml.Prepare(job.prepareRows);
                        job.sent = -1;
                    } else {
                        job.sent = job.packed ? dml.InsertPacked(*job.packed) : dml.Insert(job.rows);
                        if (job.sent != job.count)
                            throw EDatabaseError("Array insert: " + std::to_string(job.sent) + " of " +
                                                 std::to_string(job.count) + " rows inserted");
                    }
                } catch (...) {
                    job.error = std::current_exception();
                }
                l.lock();
                if (job.error) failed = true;
            }
            job.done = true;   // after a failure, the ones behind it are dropped unsent
            ++started;
            jobEnded.notify_all();
        }
    }

    void Submit(Job job) {
        std::lock_guard<std::mutex> l(lock);
        if (!sender.valid()) sender = RunOnKeptThread([this] { RunSender(); });
        jobs.push_back(std::move(job));
        jobCame.notify_one();
    }

    // Waits for every job but the newest Left, collecting them: their
    // counts, their buffers for refilling. A failed one raises, once every
    // job behind it is dropped, its batches' transaction undone. The newest
    // Left are left as they are even when ended: their errors are for the
    // next wait, however fast the server was.
    void Collect(size_t Left) {
        std::unique_lock<std::mutex> l(lock);
        while (jobs.size() > Left) {
            jobEnded.wait(l, [this] { return jobs.front().done; });
            Job job = std::move(jobs.front());
            jobs.pop_front();
            --started;
            if (job.error) {
                jobEnded.wait(l, [this] { return started == jobs.size(); });
                jobs.clear();
                started = 0;
                failed = false;
                l.unlock();
                Undo();
                std::rethrow_exception(job.error);
            }
            if (job.commit) {
                ownTransaction = false;   // ended: Wait has nothing to commit
                continue;
            }
            if (job.count < 0) continue;   // the statement prepared ahead
            if (job.packed) sparePacked.push_back(std::move(job.packed));
            ++executions;
            rowsSent += job.sent;
            for (auto& row : job.rows) row.assign(size_t(paramCount), TSqlValue());   // freed on this thread
            // Every row comes back for refilling, a part's too: a new row
            // of a wide table is an allocation of kilobytes, which the
            // allocator serves slowly once many such rows were freed.
            if (spare.empty()) spare = std::move(job.rows);
            else
                for (auto& row : job.rows) spare.push_back(std::move(row));
        }
    }

    // The buffer of a sent batch, or a new one, becomes the rows to fill.
    void TakeSpareRows() {
        rows = std::move(spare);
        spare.clear();
        if (rows.size() > size_t(arraySize)) rows.resize(size_t(arraySize));
    }

    void Undo() {
        try {
            EndOwnTransaction(false);
        } catch (...) {
        }
    }

    void StopSender() {
        {
            std::lock_guard<std::mutex> l(lock);
            stopping = true;
        }
        jobCame.notify_one();
        if (sender.valid()) sender.wait();
    }
};

TTRArrayInsert::TTRArrayInsert(TSqlConnection& Connection, const std::string& Sql, int ArraySize) {
    std::vector<int> order;
    int count = 0;
    std::string positional = PositionalSql(Sql, order, count);
    impl_ = std::make_unique<Impl>(Connection, positional);
    impl_->order = std::move(order);
    impl_->paramCount = count;
    std::vector<int> uses(size_t(count), 0);
    for (int p : impl_->order) ++uses[size_t(p)];
    for (int u : uses) impl_->usedOnce.push_back(u == 1);
    impl_->arraySize = ArraySize > 0 ? ArraySize : 1;
    // The server's side may carry fewer rows of a wide table at once.
    if (const size_t values = Connection.Session().ArrayValuesPerBatch(); values > 0 && count > 0)
        impl_->arraySize = std::max(1, std::min(impl_->arraySize, int(values / size_t(count))));
    impl_->dml.BatchSize = impl_->arraySize;
    impl_->columnTypes = ParamColumnTypesOf(Connection, Sql, count);
    std::vector<TSqlDataType> inOrder;
    for (int p : impl_->order)
        inOrder.push_back(size_t(p) < impl_->columnTypes.size() ? impl_->columnTypes[size_t(p)] : TSqlDataType::Unknown);
    impl_->dml.SetColumnTypes(std::move(inOrder));
}

TSqlDataType TTRArrayInsert::ParamColumnType(int ParamIndex) const {
    if (ParamIndex < 0 || size_t(ParamIndex) >= impl_->columnTypes.size()) return TSqlDataType::Unknown;
    return impl_->columnTypes[size_t(ParamIndex)];
}

TTRArrayInsert::~TTRArrayInsert() {
    // The jobs still under way end before the statement goes; an error is
    // for Wait, which a caller that got this far without it did not want.
    // The batches' own transaction ends with it: kept when the last batch
    // went in, as each batch was kept before, undone when one failed.
    if (!impl_) return;
    bool failed = false;
    {
        std::unique_lock<std::mutex> l(impl_->lock);
        impl_->jobEnded.wait(l, [this] { return impl_->started == impl_->jobs.size(); });
        for (const auto& job : impl_->jobs)
            if (job.error) failed = true;
    }
    impl_->StopSender();
    try {
        impl_->EndOwnTransaction(!failed);
    } catch (...) {
    }
}

int TTRArrayInsert::ArraySize() const { return impl_->arraySize; }
int TTRArrayInsert::ParamCount() const { return impl_->paramCount; }

void TTRArrayInsert::SetValue(int Row, int ParamIndex, TSqlValue Value) {
    impl_->CheckCell(Row, ParamIndex);
    impl_->EnsureRows(size_t(Row) + 1);
    impl_->rows[size_t(Row)][size_t(ParamIndex)] = std::move(Value);
}

const TSqlValue& TTRArrayInsert::Value(int Row, int ParamIndex) const {
    impl_->CheckCell(Row, ParamIndex);
    static const TSqlValue kUnset;   // a row not filled yet
    if (size_t(Row) >= impl_->rows.size()) return kUnset;
    return impl_->rows[size_t(Row)][size_t(ParamIndex)];
}

void TTRArrayInsert::Execute(int Rows) {
    if (Rows <= 0) return;
    if (Rows > impl_->arraySize)
        throw EDatabaseError("Array execution of " + std::to_string(Rows) + " rows exceeds the array size " +
                             std::to_string(impl_->arraySize));
    if (impl_->ahead > 0) throw EDatabaseError("Array rows sent ahead: the rest of their batch goes alongside");
    Wait();
    impl_->EnsureRows(size_t(Rows));
    int64_t before = impl_->dml.RowsInserted();
    try {
        for (int r = 0; r < Rows; ++r)
            impl_->dml.AddRow(impl_->TakeRow(r));   // the last row of a full array sends the batch
        impl_->dml.Flush();
    } catch (...) {
        impl_->EmptyRows(impl_->rows.size());
        throw;
    }
    impl_->EmptyRows(size_t(Rows));
    int64_t sent = impl_->dml.RowsInserted() - before;
    if (sent != Rows)
        throw EDatabaseError("Array insert: " + std::to_string(sent) + " of " + std::to_string(Rows) +
                             " rows inserted");
    ++impl_->executions;
    impl_->rowsSent += sent;
}

void TTRArrayInsert::ExecuteAsync(int Rows) {
    if (Rows <= 0) return;
    if (Rows > impl_->arraySize)
        throw EDatabaseError("Array execution of " + std::to_string(Rows) + " rows exceeds the array size " +
                             std::to_string(impl_->arraySize));
    if (impl_->committing) Wait();
    Impl* impl = impl_.get();
    if (Rows < impl->ahead)
        throw EDatabaseError("Array execution of " + std::to_string(Rows) + " rows after " +
                             std::to_string(impl->ahead) + " sent ahead");
    Impl::Job job;
    const bool first = impl->BeginAlongside(job);
    impl->EnsureRows(size_t(Rows));
    // rows handed over ahead are not sent again
    const int ahead = std::exchange(impl->ahead, 0);
    const int aheadParts = std::exchange(impl->aheadParts, 0);
    job.count = Rows - ahead;
    try {
        if (impl->StatementOrder()) {
            // Rows in statement order go as they are, without a copy of their
            // values; a buffer sent before comes back to be filled.
            job.rows.swap(impl->rows);
            job.rows.resize(size_t(Rows));
            job.rows.erase(job.rows.begin(), job.rows.begin() + ahead);
        } else {
            job.rows.reserve(size_t(Rows - ahead));
            for (int r = ahead; r < Rows; ++r) job.rows.push_back(impl->TakeRow(r));
            impl->EmptyRows(size_t(Rows));
        }
    } catch (...) {
        impl->EmptyRows(impl->rows.size());
        throw;
    }
    const bool handedOver = impl->rows.empty();
    if (job.count > 0) impl->PackAhead(job);
    if (first && !job.packed) impl->ReserveFor(job.rows);
    // every row went ahead: nothing is left to send, and the spare rows stay
    if (job.count > 0) impl->Submit(std::move(job));
    // The batch before it ends before the next rows are filled: its buffer
    // is the one they go into. Parts of this batch sent ahead may still be
    // under way: the server goes on with them and this batch's rest while
    // the next rows are read, into a buffer of their own when none is back.
    try {
        impl->Collect(1 + size_t(aheadParts));
    } catch (...) {
        if (handedOver) impl->TakeSpareRows();
        throw;
    }
    if (handedOver) impl->TakeSpareRows();
}

void TTRArrayInsert::SendRowsAhead(int Rows) {
    if (impl_->committing) Wait();
    Impl* impl = impl_.get();
    if (Rows <= impl->ahead) return;
    if (Rows >= impl->arraySize)
        throw EDatabaseError("Array execution of " + std::to_string(Rows) + " rows exceeds the array size " +
                             std::to_string(impl->arraySize));
    // the sender's room is made for the first rows since the last wait only:
    // later, a batch may be under way in it
    Impl::Job job;
    const bool first = impl->ahead == 0 && impl->BeginAlongside(job);
    impl->EnsureRows(size_t(Rows));
    job.count = Rows - impl->ahead;
    job.rows.reserve(size_t(job.count));
    // the rows go to the job whole; the next ExecuteAsync sends the others
    const bool asFilled = impl->StatementOrder();
    for (int r = impl->ahead; r < Rows; ++r)
        job.rows.push_back(asFilled ? std::move(impl->rows[size_t(r)]) : impl->TakeRow(r));
    impl->ahead = Rows;
    ++impl->aheadParts;
    impl->PackAhead(job);
    if (first && !job.packed) impl->ReserveFor(job.rows);
    impl->Submit(std::move(job));
}

int TTRArrayInsert::RowsAhead() const { return impl_->ahead; }

bool TTRArrayInsert::SenderIdle() const {
    std::lock_guard<std::mutex> l(impl_->lock);
    return impl_->started == impl_->jobs.size();
}

void TTRArrayInsert::PrepareAsync(int Rows) {
    Wait();
    Impl::Job job;
    job.count = -1;
    job.prepareRows = std::min(std::max(Rows, 1), impl_->arraySize);
    impl_->DecideTransaction(job);
    impl_->Submit(std::move(job));
}

void TTRArrayInsert::CommitAlongside() {
    // rows sent ahead without the rest of their batch are not all of it
    if (!impl_->ownTransaction || impl_->committing || impl_->ahead > 0) return;
    Impl::Job job;
    job.commit = true;
    impl_->committing = true;
    impl_->Submit(std::move(job));
}

void TTRArrayInsert::WaitForBatch() { impl_->Collect(0); }

void TTRArrayInsert::Wait() {
    WaitForBatch();
    // rows sent ahead without the rest of their batch: their places take values again
    if (impl_->ahead > 0) {
        impl_->EmptyRows(size_t(impl_->ahead));
        impl_->ahead = 0;
        impl_->aheadParts = 0;
    }
    impl_->EndOwnTransaction(true);
}

int64_t TTRArrayInsert::Executions() const { return impl_->executions; }
int64_t TTRArrayInsert::RowsSent() const { return impl_->rowsSent; }

// ---- field values --------------------------------------------------------------

void SetParamFromOldField(TZQ7Taula& OldTable, int FieldIndex, TTRArrayInsert& Query, int Row, int ParamIndex) {
    // Type, width and decimals come from the field itself: looking them up by
    // name walks every field of the table for every value of every record.
    TField* field = OldTable.Fields()[FieldIndex];
    const char letter = char(OldTable.FieldEngineType(field));
    TSqlValue value;
    if (letter == 'D') {
        double d = field->IsNull() ? 0.0 : double(field->AsDateTime());
        value = d == 0.0 ? TSqlValue::Null(TSqlDataType::Date) : TSqlValue::FromDateTime(d);
    } else if (letter == 'M') {
        value = MemoValue(field->AsString(), Query.ParamColumnType(ParamIndex));
    } else if (letter == 'L') {
        // The stored letter (T, F, Y, N, ?) fits the one-character column; blank stays empty.
        value = TSqlValue::FromText(OldTable.StoredFieldText(field));
    } else if (letter == 'N') {
        int decimals = OldTable.RecordFieldDecimals(field);
        // Straight from the record's digits: no text copies, no floats for
        // money or wide whole numbers. Other forms take the field's reading.
        int width = 0;
        const char* bytes = OldTable.RecordFieldBytes(field, width);
        TStoredNumber n;
        int64_t money = 0;
        if (bytes && ParseStoredNumber(bytes, width, n)) {
            if (decimals == 1) {
                if (n.Count <= 15) {
                    // both exact, so the quotient is the nearest double, as strtod gives it
                    const double d = double(n.Digits) / double(kPow10[n.Scale]);
                    Query.SetValue(Row, ParamIndex, TSqlValue::FromFloat(n.Negative ? -d : d));
                    return;
                }
            } else if (decimals >= 2) {
                if (StoredMoney(n, money)) {
                    Query.SetValue(Row, ParamIndex, TSqlValue::FromMoney(money));
                    return;
                }
            } else if (n.Scale == 0) {
                const int64_t v = n.Negative ? -n.Digits : n.Digits;
                if (OldTable.RecordFieldWidth(field) < 10) {
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        Query.SetValue(Row, ParamIndex, TSqlValue::FromInteger(int32_t(v)));
                        return;
                    }
                } else {
                    Query.SetValue(Row, ParamIndex, TSqlValue::FromInt64(v));
                    return;
                }
            }
        }
        if (decimals == 1) {
            value = TSqlValue::FromFloat(field->AsFloat());
        } else if (decimals >= 2) {
            value = TSqlValue::FromMoney(std::llround(field->AsFloat() * 10000.0));
        } else if (OldTable.RecordFieldWidth(field) < 10) {
            value = TSqlValue::FromInteger(int32_t(std::llround(field->AsFloat())));
        } else {
            // Wide whole numbers go past 32 bits: read from the text, not a float.
            // From 16 digits on the field's text comes in exponent form; the
            // float still holds such a whole number exactly up to 2^53.
            std::string text = Trim(field->AsString());
            int64_t v = StrToInt64Def(text, 0);
            if (v == 0 && !text.empty() && text.find_first_not_of("+-0") != std::string::npos) {
                double d = field->AsFloat();
                if (std::isfinite(d) && std::fabs(d) < 9.2e18) v = std::llround(d);
            }
            value = TSqlValue::FromInt64(v);
        }
    } else {
        std::string text = field->AsString();
        const std::string& table = OldTable.TableName();
        if (table.size() >= 2 && (table[0] == 'V' || table[0] == 'v') && (table[1] == 'L' || table[1] == 'l')) {
            // compared in place: every text field of every record passes here
            const std::string& n = field->FieldName;
            if (KindIs(table, "VLTRA") && NamedAs(n, "T_OCUPACIO")) {
                text = text.substr(0, 1);
            } else if ((KindIs(table, "VLACU") && NamedAs(n, "A_PERIODO")) ||
                       (KindIs(table, "VLSAL") && NamedAs(n, "S_PERIODO")) ||
                       (KindIs(table, "VLLBC") && NamedAs(n, "C_PER_LIQ")) ||
                       (KindIs(table, "VLLCS") && NamedAs(n, "L_PER_LIQ"))) {
                if (text == " A") text = "A";
            }
        }
        const TSqlDataType target = Query.ParamColumnType(ParamIndex);
        if (IsNumericColumn(target)) value = NumberForColumn(OldTable, field->FieldName, text, target);
        else value = TSqlValue::FromText(std::move(text));
    }
    Query.SetValue(Row, ParamIndex, std::move(value));
}

void SetParamFromRTFMemo(TZQ7Taula& OldTable, int FieldIndex, TTRArrayInsert& Query, int Row, int ParamIndex) {
    TField* field = OldTable.Fields()[FieldIndex];
    if (field->IsNull()) {
        Query.SetValue(Row, ParamIndex, TSqlValue::Null(TSqlDataType::Memo));
        return;
    }
    // The document is re-saved through the control, as the newer series reads it.
    TMemoryStream stored;
    bool whole = true;
    LoadRtfBlobStream(stored, OldTable, field->FieldName, &whole);
    TZQ7WPRichText control;
    control.LoadFromStream(stored, ".RTF", true);
    TStringStream saved;
    control.SaveToStream(saved);
    if (!whole)
        AddTransferWarning("Tabla " + OldTable.TableName() + ", registro " + std::to_string(OldTable.RecNo()) +
                           ": el texto de " + field->FieldName +
                           " est\xE1 da\xF1" "ado y se ha traspasado s\xF3lo lo que se ha podido leer");
    Query.SetValue(Row, ParamIndex, MemoValue(saved.DataString(), Query.ParamColumnType(ParamIndex)));
}

TSqlValue MemoValue(std::string Text, TSqlDataType ColumnType) {
    // A binary column, as the newer series' memo columns are on both servers,
    // takes the bytes as they are: they read back as written. A text column
    // (the server converts to its character set) takes a memo.
    if (ColumnType == TSqlDataType::Blob) return TSqlValue::FromBlob(std::move(Text));
    return TSqlValue::FromMemo(std::move(Text));
}

// ---- the copier ------------------------------------------------------------------

bool IsValidOldFieldName(const std::string& Name) {
    if (Name.empty() || Name.size() > 10) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(Name[0])) return false;
    for (char c : Name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

void CheckOldFieldNames(TZQ7Taula& OldTable) {
    // A name the server would read as more than one column never reaches a statement.
    for (int i = 0; i < OldTable.FieldCount(); ++i) {
        const std::string& name = OldTable.Fields()[i]->FieldName;
        if (!IsValidOldFieldName(name))
            throw EDatabaseError("Damaged table " + OldTable.TableName() + ": field " + std::to_string(i + 1) +
                                 " has the invalid name \"" + name + "\"");
    }
}

namespace {

using TColumnTypeList = std::vector<std::pair<std::string, TSqlDataType>>;   // upper-cased names, sorted

// What a TKeptTableColumns keeps; asked for from the steps' read-ahead
// threads as well, so taken under the lock.
struct TKeptColumns {
    std::mutex Lock;
    TSqlConnection* Connection = nullptr;
    bool Read = false;
    std::map<std::string, TColumnTypeList> Tables;   // by the server's name
};
TKeptColumns gKeptColumns;

// The type a server's catalogue names a column by, as far as the copy cares:
// the numeric kinds, everything else text.
TSqlDataType TypeOfCatalogueName(const std::string& Name) {
    const std::string t = LowerCase(Name);
    if (t == "int" || t == "integer" || t == "smallint" || t == "tinyint" || t == "mediumint") return TSqlDataType::Integer;
    if (t == "bigint") return TSqlDataType::Int64;
    if (t == "decimal" || t == "numeric") return TSqlDataType::Money;
    if (t == "float" || t == "double" || t == "real") return TSqlDataType::Float;
    if (t == "blob" || t == "tinyblob" || t == "mediumblob" || t == "longblob") return TSqlDataType::Blob;
    if (t == "text" || t == "tinytext" || t == "mediumtext" || t == "longtext") return TSqlDataType::Memo;
    return TSqlDataType::Text;
}

// The columns and types last read of a table, by connection and database:
// an INSERT built on them learns which of its parameters go to numeric
// columns without asking the server again.
struct TReadColumnTypes {
    std::mutex Lock;
    std::map<std::string, TColumnTypeList> Tables;
};
TReadColumnTypes gReadColumnTypes;

std::string ColumnTypesKey(TSqlConnection& Connection, const std::string& TableName) {
    return std::to_string(reinterpret_cast<uintptr_t>(&Connection)) + "|" + Connection.Params.Values("Database") + "|" +
           UpperCase(TableName);
}

void KeepReadColumnTypes(TSqlConnection& Connection, const std::string& TableName, const TColumnTypeList& Columns) {
    std::lock_guard<std::mutex> hold(gReadColumnTypes.Lock);
    gReadColumnTypes.Tables[ColumnTypesKey(Connection, TableName)] = Columns;
}

bool ReadColumnTypesOf(TSqlConnection& Connection, const std::string& TableName, TColumnTypeList& Columns) {
    std::lock_guard<std::mutex> hold(gReadColumnTypes.Lock);
    auto it = gReadColumnTypes.Tables.find(ColumnTypesKey(Connection, TableName));
    if (it == gReadColumnTypes.Tables.end()) return false;
    Columns = it->second;
    return true;
}

// The kept columns of TableName into Names; false when none are kept for it.
// A column name of a statement without its quotes, upper-cased.
std::string BareName(std::string Name) {
    Name = Trim(Name);
    if (Name.size() >= 2 && (Name[0] == '"' || Name[0] == '`') && Name.back() == Name[0])
        Name = Name.substr(1, Name.size() - 2);
    return UpperCase(Name);
}

// The items of a parenthesised list starting at Open, split at its commas.
std::vector<std::string> ListItems(const std::string& Sql, size_t Open, size_t& Close) {
    std::vector<std::string> items;
    std::string item;
    char quote = 0;
    int depth = 0;
    for (size_t i = Open + 1; i < Sql.size(); ++i) {
        char c = Sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && depth-- == 0) {
            items.push_back(item);
            Close = i;
            return items;
        } else if (c == ',' && depth == 0) {
            items.push_back(item);
            item.clear();
            continue;
        }
        item += c;
    }
    Close = std::string::npos;
    return {};
}

std::vector<TSqlDataType> ParamColumnTypesOf(TSqlConnection& Connection, const std::string& Sql, int Count) {
    std::vector<TSqlDataType> types(size_t(std::max(0, Count)), TSqlDataType::Unknown);
    const std::string upper = UpperCase(Sql);
    size_t p = upper.find("INSERT INTO ");
    if (p == std::string::npos) return types;
    p += 12;
    size_t open = Sql.find('(', p);
    if (open == std::string::npos) return types;
    const std::string table = Trim(Sql.substr(p, open - p));
    size_t close = 0;
    const std::vector<std::string> columns = ListItems(Sql, open, close);
    if (close == std::string::npos) return types;
    size_t values = upper.find("VALUES", close);
    if (values == std::string::npos) return types;
    size_t open2 = Sql.find('(', values);
    if (open2 == std::string::npos) return types;
    const std::vector<std::string> items = ListItems(Sql, open2, close);
    TColumnTypeList known;
    if (table.empty() || !ReadColumnTypesOf(Connection, table, known)) return types;
    for (size_t k = 0; k < items.size() && k < columns.size(); ++k) {
        std::string item = Trim(items[k]);
        if (item.size() < 3 || item[0] != ':' || (item[1] != 'V' && item[1] != 'v')) continue;
        int n = 0;
        for (size_t j = 2; j < item.size(); ++j) {
            if (!std::isdigit(static_cast<unsigned char>(item[j]))) {
                n = 0;
                break;
            }
            n = n * 10 + (item[j] - '0');
        }
        if (n < 1 || n > Count) continue;
        const std::string column = BareName(columns[k]);
        auto at = std::lower_bound(known.begin(), known.end(), std::make_pair(column, TSqlDataType::Unknown));
        if (at != known.end() && at->first == column) types[size_t(n - 1)] = at->second;
    }
    return types;
}

bool KeptColumnsOf(TSqlConnection& Connection, const std::string& TableName, TColumnTypeList& Names) {
    // the query lists names as stored: Firebird keeps an unquoted name in
    // capitals, so a name in other letters is asked for on its own
    if (TableName != UpperCase(TableName)) return false;
    std::lock_guard<std::mutex> hold(gKeptColumns.Lock);
    if (gKeptColumns.Connection != &Connection) return false;
    if (!gKeptColumns.Read) {
        gKeptColumns.Read = true;
        std::map<std::string, TColumnTypeList> tables;
        try {
            TSqlQuery q(Connection);
            q.SQL = Connection.Session().TableColumnsSql();
            q.Open();
            const bool typed = q.FieldCount() > 2;
            for (; !q.Eof(); q.Next())
                tables[q.Field(0).AsString()].emplace_back(
                    UpperCase(q.Field(1).AsString()),
                    typed ? TypeOfCatalogueName(q.Field(2).AsString()) : TSqlDataType::Unknown);
            q.Close();
        } catch (const std::exception&) {
            // each table is asked for on its own, and a real fault shows there
            return false;
        }
        for (auto& [name, columns] : tables) std::sort(columns.begin(), columns.end());
        gKeptColumns.Tables = std::move(tables);
    }
    auto it = gKeptColumns.Tables.find(TableName);
    if (it == gKeptColumns.Tables.end()) return false;
    Names = it->second;
    return true;
}

}  // namespace

TKeptTableColumns::TKeptTableColumns(TSqlConnection& Connection) {
    // a server without the query keeps asking each table on its own
    if (Connection.Session().TableColumnsSql().empty()) return;
    std::lock_guard<std::mutex> hold(gKeptColumns.Lock);
    if (gKeptColumns.Connection) return;
    gKeptColumns.Connection = &Connection;
    owner_ = true;
}

TKeptTableColumns::~TKeptTableColumns() {
    std::lock_guard<std::mutex> hold(gKeptColumns.Lock);
    if (!owner_) return;
    gKeptColumns.Connection = nullptr;
    gKeptColumns.Read = false;
    gKeptColumns.Tables.clear();
}

TNewTableColumns::TNewTableColumns(TSqlConnection& Connection, const std::string& TableName)
    : connection_(Connection) {
    TColumnTypeList columns;
    if (!KeptColumnsOf(Connection, TableName, columns)) {
        TSqlQuery q(Connection);
        q.SQL = "SELECT * FROM " + TableName + " WHERE 1 = 0";
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i) columns.emplace_back(UpperCase(q.FieldName(i)), q.FieldType(i));
        q.Close();
    }
    std::sort(columns.begin(), columns.end());
    for (auto& [name, type] : columns) {
        names_.push_back(name);
        types_.push_back(type);
    }
    KeepReadColumnTypes(Connection, TableName, columns);
}

TSqlDataType TNewTableColumns::TypeOf(const std::string& Column) const {
    auto at = std::lower_bound(names_.begin(), names_.end(), UpperCase(Column));
    if (at == names_.end() || *at != UpperCase(Column)) return TSqlDataType::Unknown;
    return types_[size_t(at - names_.begin())];
}

bool TNewTableColumns::Has(const std::string& Column) const {
    return std::binary_search(names_.begin(), names_.end(), UpperCase(Column));
}

std::string TNewTableColumns::Quoted(const std::string& Column) const {
    return connection_.QuoteName(UpperCase(Column));
}

void CopyOldTable(TZQ7Taula& OldTable, TSqlConnection& Connection, const std::string& NewTableName,
                  const TStringList* KeyFilter) {
    CheckOldFieldNames(OldTable);
    OldTable.ReadInBlocks();
    const TNewTableColumns columns(Connection, NewTableName);
    const std::string kind = TableKind(OldTable);
    std::string columnList, valueList;
    std::vector<int> fieldOf;   // older field index of each parameter
    for (int i = 0; i < OldTable.FieldCount(); ++i) {
        std::string name = NewColumnName(OldTable.Fields()[i]->FieldName, kind, NewTableName);
        if (name.empty()) continue;
        if (!columns.Has(name)) continue;
        fieldOf.push_back(i);
        columnList += columns.Quoted(name) + ",";
        valueList += ":V" + std::to_string(fieldOf.size()) + ",";
    }
    if (fieldOf.empty()) {
        // An INSERT without columns would store rows of defaults on some servers.
        if (!OldTable.Eof())
            throw EDatabaseError("Table " + NewTableName + " has no column of the older table " + OldTable.TableName());
        return;
    }
    columnList.pop_back();
    valueList.pop_back();

    TTRArrayInsert query(Connection,
                         "INSERT INTO " + NewTableName + " (" + columnList + ")  VALUES (" + valueList + ")", 1000);
    std::vector<bool> rtf;
    for (int f : fieldOf) rtf.push_back(IsRtfMemoField(kind, OldTable.Fields()[f]->FieldName));
    const bool filtered = KeyFilter && IsProductKT();

    int count = 0;
    while (!OldTable.Eof()) {
        if (filtered) {
            std::string key = std::to_string(LeadingInteger(OldTable.Fields()[0]->AsString()));
            if (KeyFilter->IndexOf(key) < 0) {
                OldTable.Next();
                continue;
            }
        }
        ++count;
        for (size_t p = 0; p < fieldOf.size(); ++p) {
            if (rtf[p]) SetParamFromRTFMemo(OldTable, fieldOf[p], query, count - 1, int(p));
            else SetParamFromOldField(OldTable, fieldOf[p], query, count - 1, int(p));
        }
        OldTable.Next();
        if (count == query.ArraySize() || (OldTable.Eof() && count > 0)) {
            query.Execute(count);
            count = 0;
            if (ActiveTransferWindow && ActiveTransferWindow->ModalResult() != 0) break;
        }
    }
}

// ---- statements and conditions -----------------------------------------------------

bool ExecuteSQLStatements(const std::vector<std::string>& Statements, TSqlConnection& Connection) {
    try {
        TSqlScript script(Connection);
        std::string text;
        for (size_t i = 0; i < Statements.size(); ++i) {
            if (i > 0) text += "\n;";
            text += Statements[i];
        }
        script.SetRoot(text);
        script.ContinueOnError = true;
        bool ok = script.ExecuteAll();
        return ok && script.TotalErrors == 0;
    } catch (...) {
        return false;
    }
}

std::string TranslateConditionOperators(const std::string& Condition) {
    // Quoted literals keep their case and their words: a name such as
    // 'PEREZ Y CIA' is data, not a condition.
    std::string out;
    std::string plain;
    auto flush = [&] {
        std::string u = UpperCase(plain);
        u = ReplaceAll(u, " Y ", " AND ");
        u = ReplaceAll(u, " O ", " OR ");
        out += u;
        plain.clear();
    };
    char quote = 0;
    for (char c : Condition) {
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            flush();
            quote = c;
            out += c;
            continue;
        }
        plain += c;
    }
    flush();
    return out;
}
