// transfer/TRVLPatro.cpp: the common pattern of the payroll table steps.
#include "transfer/TRVLPatro.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/KeptThreads.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// OldFieldText and OldFieldInteger choose their path by this: a field of these types is read as a
// number and its null counts as zero, while the rest go through their text.
bool IsNumericField(TField* f) {
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftAutoInc:
        return true;
    default:
        return false;
    }
}

// Without a language object the text is empty, so a caption can still be built before one is set.
std::string LanguageText(int Number) {
    if (!ZQ7GLOB->Idioma) return std::string();
    return ZQ7GLOB->Idioma->Text(Number);
}

}  // namespace

// ---- the older table ---------------------------------------------------------------

std::string OldPayrollTableName(const std::string& Base, const std::string& Company) {
    return Base + NormalizeTwoDigitCode(Company);
}

// The caller owns the table it gets, open and with its cursor wherever opening left it. An error
// on the way raises, and the unique_ptr then frees the half-opened table.
std::unique_ptr<TZQ7Taula> OpenOldPayrollTable(const std::string& DataFolder, const std::string& Base,
                                               const std::string& Company, const std::string& Filter) {
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    table->SetSubdir(DataFolder);
    table->SetTableName(OldPayrollTableName(Base, Company) + ".DBF");
    table->DropTempIndexOnClose = true;
    table->OpenWithRetry();
    table->ReadInBlocks();   // each step reads its table through once
    CheckOldFieldNames(*table);
    if (!Filter.empty()) {
        table->SetFilterText(Filter);
        table->SetFiltered(true);
    }
    return table;
}

// Takes the last record's RecNo as the count, so it leaves the cursor at the end: go back with
// First (BuildTempIndex does) before reading records. The result is at least 1, for an empty table
// too, so it can be divided by.
int OldRecordCount(TZQ7Taula& Table) {
    Table.Last();
    int n = Table.Eof() && Table.Bof() ? 0 : Table.RecNo();
    return n <= 0 ? 1 : n;
}

void BuildTempIndex(TZQ7Taula& Table, const std::string& Expression) {
    Table.DropTempIndexOnClose = true;
    CreateTempIndex(&Table, Expression);
    Table.First();
}

// Compares without regard to case and gives the position in Fields(), the same index that
// TVLColumnList keeps for each parameter, or -1 when the table has no such field.
int OldFieldIndex(TZQ7Taula& Table, const std::string& Name) {
    const std::string n = UpperCase(Name);
    for (int i = 0; i < Table.FieldCount(); ++i)
        if (UpperCase(Table.Fields()[i]->FieldName) == n) return i;
    return -1;
}

std::string OldFieldText(TZQ7Taula& Table, const std::string& Name) { return OldFieldText(Table.FieldByName(Name)); }

int64_t OldFieldInteger(TZQ7Taula& Table, const std::string& Name) { return OldFieldInteger(Table.FieldByName(Name)); }

// Looks the field up on the first call and keeps the pointer, which saves a search by name on each
// record. The pointer belongs to table_, so this object must not be used after that table's fields
// are gone.
TField* TOldField::operator()() {
    if (!field_) field_ = table_.FieldByName(name_);
    return field_;
}

// A null field_ cannot tell "not looked for yet" from "not in the table"; looked_ does, so an
// absent field is searched for here only once.
TField* TOldField::Find() {
    if (!looked_) {
        field_ = table_.FindField(name_);
        looked_ = true;
    }
    return field_;
}

// Whole numbers come out without decimals: 3.0 gives "3", while 3.5 keeps the field's own text,
// trimmed on both sides. A null number gives "0". A text field loses only its trailing blanks, so
// leading ones still count when values are compared.
std::string OldFieldText(TField* f) {
    if (IsNumericField(f)) {
        if (f->IsNull()) return "0";
        if (f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD) {
            double v = f->AsFloat();
            if (v != std::floor(v)) return TrimRight(TrimLeft(f->AsString()));
            return IntToStr(int64_t(std::llround(v)));
        }
        return IntToStr(f->AsInteger());
    }
    return TrimRight(f->AsString());
}

// Numbers are rounded to the nearest whole, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t OldFieldInteger(TField* f) {
    if (IsNumericField(f)) return f->IsNull() ? 0 : int64_t(std::llround(f->AsFloat()));
    return ZQ8Funcions::ValInt(f->AsString());
}

// ---- the new table -------------------------------------------------------------------

int TVLColumnList::Add(const std::string& Column, int FieldIndex) {
    // named_ and fields_ grow together, so one position serves both and is the parameter's index.
    // The index returned starts at 0 but the placeholder at 1: the first Add returns 0 and writes
    // ":V1". A negative FieldIndex marks a parameter the step fills itself.
    named_.push_back(UpperCase(ZQ8Funcions::TrimBoth(Column)));
    fields_.push_back(FieldIndex);
    if (!columns_.empty()) {
        columns_ += ",";
        values_ += ",";
    }
    columns_ += Column;
    values_ += ":V" + std::to_string(fields_.size());
    return int(fields_.size()) - 1;
}

void TVLColumnList::AddOldFields(TZQ7Taula& Table, const TVLNewColumns& Columns,
                                 const std::function<std::string(const std::string&)>& Rename) {
    // A field is left out when Rename gives an empty name or the new table lacks the column.
    // Columns put in earlier with Add count as taken too, so a value the step sets itself is not
    // doubled by an older field.
    for (int i = 0; i < Table.FieldCount(); ++i) {
        const std::string own = Table.Fields()[i]->FieldName;
        std::string name = ZQ8Funcions::TrimBoth(Rename ? Rename(own) : own);
        if (name.empty() || !Columns.Has(name)) continue;
        // Two older fields that land on one column: the first one fills it.
        if (std::find(named_.begin(), named_.end(), UpperCase(name)) != named_.end()) continue;
        Add(Columns.Quoted(name), i);
        // Add has just noted the name as quoted for the SQL. The bare name replaces it, or the
        // duplicate check above and ParamOfColumn would miss the column wherever quoting changed
        // it.
        named_.back() = UpperCase(name);
    }
}

void WarnMissingRenamedColumns(TZQ7Taula& Table, const TVLNewColumns& Columns,
                               const std::vector<std::pair<std::string, std::string>>& Renames,
                               const std::string& Company, const std::string& NewTable) {
    // Warns only when the older table does have the field and the new one lacks its target; a
    // field missing from the older table has nothing to lose and passes in silence.
    for (const auto& [from, to] : Renames)
        if (OldFieldIndex(Table, from) >= 0 && !Columns.Has(to))
            AddPayrollWarning(20017, Company, {from, OldPayrollTableName(NewTable, Company), to});
}

// Gives the same zero-based index that Add returned, or -1 when the column is not in the list.
int TVLColumnList::ParamOfColumn(const std::string& Column) const {
    const auto at = std::find(named_.begin(), named_.end(), UpperCase(ZQ8Funcions::TrimBoth(Column)));
    return at == named_.end() ? -1 : int(at - named_.begin());
}

std::string TVLColumnList::InsertSql(const std::string& TableName) const {
    return "INSERT INTO " + TableName + " (" + columns_ + ") " + "VALUES " + "(" + values_ + ")";
}

// Copies from the table's current record, so call it before moving on. Parameters with a negative
// field index are skipped: the step must set those for every row.
void TVLColumnList::FillFromOldFields(TZQ7Taula& Table, TTRArrayInsert& Insert, int Row) const {
    for (size_t p = 0; p < fields_.size(); ++p)
        if (fields_[p] >= 0) SetParamFromOldField(Table, fields_[p], Insert, Row, int(p));
}

// ---- the record loop -------------------------------------------------------------------

std::string PayrollStepCaption(int Number) { return LanguageText(19039) + " " + LanguageText(Number); }

// Without a window nothing can stop the step. Under CancelResult only TransferCancelResult stops
// it; under the other rule any result but zero does.
bool MustStop(TTRTRARView* Window, TVLStopRule Rule) {
    if (!Window) return false;
    int result = Window->ModalResult();
    return Rule == TVLStopRule::CancelResult ? result == TransferCancelResult : result != 0;
}

// Messages are processed before the result is read, so that a button pressed since the last call
// can count now and not a batch later. An empty Caption leaves the one on show.
bool ShowStepProgress(TTRTRARView* Window, const std::string& Caption, TVLStopRule Rule) {
    if (!Window) return false;
    if (!Caption.empty()) Window->SetStepCaption(Caption);
    Window->ProcessMessages();
    return MustStop(Window, Rule);
}

// A count of zero or less becomes 1, because AfterRow divides by it for the percentage.
TVLBatchLoop::TVLBatchLoop(TTRArrayInsert& Insert, TTRTRARView* Window, TVLStopRule Rule, int CaptionText,
                           int RecordCount, bool ShowPercent)
    : insert_(Insert), window_(Window), rule_(Rule), caption_(CaptionText),
      count_(RecordCount <= 0 ? 1 : RecordCount), percent_(ShowPercent) {}

// Gives the array row to fill; call AfterRow once it is filled, since that is what sends a full
// array and brings pending_ back to 0. prepared_ keeps growing over the batches and feeds the
// percentage.
int TVLBatchLoop::NextRow() {
    // the rows sent last may have been fewer than the array holds
    int r = pending_;
    ++prepared_;
    ++pending_;
    return r;
}

// pending_ is cleared before the rows go, so when the send raises they are no longer counted as
// waiting and a later call does not send them again.
void TVLBatchLoop::send() {
    if (pending_ == 0) return;
    int rows = pending_;
    pending_ = 0;
    if (alongside_) insert_.ExecuteAsync(rows);   // the next records are read while it goes
    else insert_.Execute(rows);
}

// TableEnded sends a last batch that is not full. Progress and cancel are looked at only after
// such a send, not on each row. End the loop at the first false: a later call that merely collects
// a row returns true again.
bool TVLBatchLoop::AfterRow(bool TableEnded) {
    if (pending_ < insert_.ArraySize() && !TableEnded) {
        // The rows read go whenever the server has nothing else to do: it
        // starts on the step's rows early, and where reading is no faster
        // than the server, it goes on with the batch being read instead of
        // waiting for all of it (the last one above all). Not row by row:
        // each part costs the server a round of its own.
        if (alongside_ && pending_ - insert_.RowsAhead() >= std::max(1, insert_.ArraySize() / 8) &&
            insert_.SenderIdle())
            insert_.SendRowsAhead(pending_);
        return true;
    }
    send();
    if (!window_) return true;
    std::string caption;
    // Caption number 0 leaves the window's caption alone. With 750 rows prepared of 3000 the
    // percentage is 25; the product is taken in 64 bits because a large table times 100 could
    // overflow an int.
    if (caption_ != 0) {
        caption = PayrollStepCaption(caption_);
        // rows that follow the older table's (the calendars' empty ones) keep it at 100
        if (percent_) caption += " " + std::to_string(std::min<int64_t>(100, int64_t(prepared_) * 100 / count_)) + "%";
    }
    if (ShowStepProgress(window_, caption, rule_)) stopped_ = true;
    return !stopped_;
}

// For a loop that ran to its end: it does not look at stopped_, and with alongside_ it starts the
// commit as well. Wait comes last, after the time has been used to open the next source;
// OpenNextSourceAhead keeps its errors to itself, so Wait is still reached.
void TVLBatchLoop::Finish() {
    send();
    if (alongside_) {
        // while the last batch and the commit go
        insert_.CommitAlongside();
        OpenNextSourceAhead();
    }
    insert_.Wait();
}

// ---- key lists -----------------------------------------------------------------------------

TVLReadAhead::TVLReadAhead(std::function<void()> Read) : done_(RunOnKeptThread(std::move(Read))) {}

// Waits for the read even when the caller is leaving on an error, because the read may still be
// writing to the caller's variables. Its own error is dropped here, as a destructor must not
// raise; call Wait to get it.
TVLReadAhead::~TVLReadAhead() {
    if (!done_.valid()) return;
    try {
        done_.get();
    } catch (...) {
    }
}

void TVLReadAhead::Wait() {
    if (done_.valid()) done_.get();
}

// The function returned holds references only, so the connection and both lists must outlive its
// run, which may be on another thread.
std::function<void()> ReadOwnerKeys(TSqlConnection& Connection, TVLKeyList& Employers, TVLKeyList& Workers) {
    return [&Connection, &Employers, &Workers] {
        Employers = ReadEmployerKeys(Connection);
        Workers = ReadWorkerKeys(Connection);
    };
}

namespace {

// The next step's source: the one to open ahead, and the one opened ahead.
// Each driver's thread has its own.
struct TAheadSource {
    std::string DataFolder, Company;
    TVLSourceSpec Spec;
    std::unique_ptr<TZQ7Taula> Table;
    int Count = 0;
    // False when the table was over kIndexAheadRecords: whoever takes it must build the index.
    bool Indexed = false;
};
// Being per thread they need no lock, but the request, the opening and the taking over must all
// happen on the same thread.
thread_local std::optional<TAheadSource> gToOpen, gOpened;

// The temporary index is built ahead only for a table of up to this many
// records (some 3 ms): the wait for a step's last batch is a few
// milliseconds, and a larger index built then would hold that step up by
// what it saves the next one.
constexpr int kIndexAheadRecords = 5000;

}  // namespace

// Null means that no step follows and clears the request. gOpened is left alone, as the step about
// to start may still take it.
void SetNextStepSource(const std::string& DataFolder, const std::string& Company, const TVLSourceSpec* Next) {
    gToOpen.reset();
    if (Next) gToOpen = TAheadSource{DataFolder, Company, *Next, nullptr, 0};
}

void OpenNextSourceAhead() {
    if (!gToOpen) return;
    // The request is taken out before anything is tried, so each one is attempted once, whether or
    // not it succeeds.
    TAheadSource ahead = std::move(*gToOpen);
    gToOpen.reset();
    gOpened.reset();
    try {
        ahead.Table = OpenOldPayrollTable(ahead.DataFolder, ahead.Spec.Base, ahead.Company, ahead.Spec.Filter);
        ahead.Count = OldRecordCount(*ahead.Table);
        // A table of exactly 5000 is still indexed here; one of 5001 is handed on without an
        // index, its cursor at the end after the count. BuildTempIndex in OpenStepSource then
        // brings it back to the first record.
        if (ahead.Count <= kIndexAheadRecords) {
            BuildTempIndex(*ahead.Table, ahead.Spec.Expression);
            ahead.Indexed = true;
        }
        gOpened = std::move(ahead);
    } catch (...) {
        // the step opens it again and meets the error where it belongs;
        // the engine's error state is not left set for the running step
        if (ahead.Table) ahead.Table->ResetEngineError();
    }
}

// Frees a table opened for a step that then did not run. It reaches only the calling thread's own
// pair.
void CloseSourcesOpenedAhead() {
    gToOpen.reset();
    gOpened.reset();
}

TVLStepSource OpenStepSource(TSqlConnection& Connection, const std::string& DataFolder, const TVLSourceSpec& Spec,
                             const std::string& Company, std::function<void()> Read) {
    // source is declared before reads on purpose: if opening the table raises, reads is destroyed
    // first and waits for its thread, which writes to source.Columns. Swapped, that thread could
    // write to a destroyed object. Whatever Read refers to must live until this function ends.
    TVLStepSource source;
    TVLReadAhead reads([&] {
        if (Read) Read();
        source.Columns.emplace(Connection, Spec.Base);
    });
    bool indexed = false;
    // All five must match, or the step would read another company's, folder's or filter's records.
    // On a mismatch the table is opened here as usual.
    if (gOpened && gOpened->Spec.Base == Spec.Base && gOpened->Spec.Expression == Spec.Expression &&
        gOpened->Spec.Filter == Spec.Filter && gOpened->DataFolder == DataFolder && gOpened->Company == Company) {
        source.Table = std::move(gOpened->Table);
        source.Count = gOpened->Count;
        indexed = gOpened->Indexed;
        gOpened.reset();
    } else {
        source.Table = OpenOldPayrollTable(DataFolder, Spec.Base, Company, Spec.Filter);
        source.Count = OldRecordCount(*source.Table);
    }
    if (!indexed) BuildTempIndex(*source.Table, Spec.Expression);
    // Columns, and whatever Read fills, can be used only from here on. An error of the other
    // thread is raised at this point.
    reads.Wait();
    return source;
}


// Trailing blanks are cut here and in Contains alike, so "00012  " finds "00012"; leading blanks
// still make a different key.
void TVLKeyList::Add(std::string Key) { keys_.push_back(TrimRight(Key)); }

void TVLKeyList::Sort() { std::sort(keys_.begin(), keys_.end()); }

// A binary search: call Sort after the last Add, or keys that are in the list may not be found.
bool TVLKeyList::Contains(const std::string& Key) const {
    return std::binary_search(keys_.begin(), keys_.end(), TrimRight(Key));
}

TVLKeyList ReadKeyList(TSqlConnection& Connection, const std::string& Sql) {
    TVLKeyList list;
    TSqlQuery q(Connection);
    q.SQL = Sql;
    q.Open();
    for (; !q.Eof(); q.Next()) list.Add(q.Field(0).AsString());
    q.Close();
    // Needed even when the SQL has an ORDER BY: the server sorts by its collation, while Contains
    // relies on the byte order of std::string.
    list.Sort();
    return list;
}

TVLKeyList ReadAgreementKeys(TSqlConnection& Connection) {
    return ReadKeyList(Connection, "SELECT C_NUMERO FROM VLCON ORDER BY C_NUMERO");
}

TVLKeyList ReadActivityCodeKeys(TSqlConnection& Connection) {
    return ReadKeyList(Connection, "SELECT T_CL_CNAE FROM VLTCO");
}

namespace {

// The lists kept while a TVLKeptKeys lives; read ahead on another thread, so
// taken under the lock.
struct TKept {
    std::recursive_mutex Lock;   // a list may be made from another one kept
    // Null while no lists are kept. It is compared by address, so calls for another connection
    // always read from the server.
    TSqlConnection* Connection = nullptr;
    struct TWorkers {
        TVLKeyList Keys;
        std::vector<TVLWorker> List;
    };
    std::optional<TVLKeyList> Employers, WorkerNumbers;
    std::optional<TWorkers> Workers;
};
TKept gKept;

// The list kept for Connection, read by Read the first time.
template <typename T>
T Kept(TSqlConnection& Connection, std::optional<T> TKept::*Slot, const std::function<T()>& Read) {
    // Held during the read as well, so a second thread asking for the same list waits and gets the
    // first one's result without another query. If Read raises, the slot stays empty and the next
    // call tries again. The caller gets a copy.
    std::lock_guard<std::recursive_mutex> hold(gKept.Lock);
    if (gKept.Connection != &Connection) return Read();
    std::optional<T>& kept = gKept.*Slot;
    if (!kept) kept = Read();
    return *kept;
}

// Every worker of VLTRA as the server holds them.
std::vector<TVLWorker> ReadWorkersFromServer(TSqlConnection& Connection) {
    std::vector<TVLWorker> workers;
    TSqlQuery q(Connection);
    q.SQL = "SELECT T_NUMERO, T_NUMVAR FROM VLTRA ORDER BY T_NUMERO, T_NUMVAR";
    q.Open();
    for (; !q.Eof(); q.Next())
        workers.push_back(
            {q.Field(0).AsInt64(), q.Field(1).AsInt64(), WorkerKey(q.Field(0).AsString(), q.Field(1).AsString())});
    q.Close();
    return workers;
}

// Workers read or handed on, as the lists keep them: in the order of their
// number and variant, each once, with their keys sorted.
TKept::TWorkers KeptWorkersOf(std::vector<TVLWorker> Workers) {
    auto numberOrder = [](const TVLWorker& a, const TVLWorker& b) {
        return a.Number != b.Number ? a.Number < b.Number : a.Variant < b.Variant;
    };
    // Equal workers must be neighbours for unique to drop them; as the sort is stable, the first
    // one handed in is the one that stays.
    std::stable_sort(Workers.begin(), Workers.end(), numberOrder);
    Workers.erase(std::unique(Workers.begin(), Workers.end(),
                              [](const TVLWorker& a, const TVLWorker& b) {
                                  return a.Number == b.Number && a.Variant == b.Variant;
                              }),
                  Workers.end());
    TKept::TWorkers kept;
    for (TVLWorker& w : Workers) {
        w.Key = TrimRight(w.Key);   // as the key list holds it
        kept.Keys.Add(w.Key);
    }
    // Keys are sorted as text and List by number, so a position in one must not be used in the
    // other.
    kept.Keys.Sort();
    kept.List = std::move(Workers);
    return kept;
}

std::mutex gLeftLock;
TVLWorkersLeft* gLeft = nullptr;

}  // namespace

TVLKeptKeys::TVLKeptKeys(TSqlConnection& Connection, TVLWorkersLeft* Left) {
    std::lock_guard<std::recursive_mutex> hold(gKept.Lock);
    // another run keeping its own: this one reads as if none were kept
    if (gKept.Connection) return;
    gKept.Connection = &Connection;
    owner_ = true;
    if (!Left || &Left->connection_ != &Connection) return;
    if (Left->workers_) {
        gKept.Workers = KeptWorkersOf(std::move(*Left->workers_));
        Left->workers_.reset();
    }
    // Unlike the workers, the employers are taken over as they come, not sorted again: the list
    // given to HandEmployers must be sorted already, or Contains will fail on it.
    if (Left->employers_) {
        gKept.Employers = std::move(*Left->employers_);
        Left->employers_.reset();
    }
}

// Only the first one alive is registered. Another made meanwhile has owner_ false, is not found by
// For and leaves gLeft alone when it goes.
TVLWorkersLeft::TVLWorkersLeft(TSqlConnection& Connection) : connection_(Connection) {
    std::lock_guard<std::mutex> hold(gLeftLock);
    if (gLeft) return;
    gLeft = this;
    owner_ = true;
}

TVLWorkersLeft::~TVLWorkersLeft() {
    std::lock_guard<std::mutex> hold(gLeftLock);
    if (owner_) gLeft = nullptr;
}

// The lock ends with the call, so the object must stay alive for as long as the caller uses the
// pointer.
TVLWorkersLeft* TVLWorkersLeft::For(TSqlConnection& Connection) {
    std::lock_guard<std::mutex> hold(gLeftLock);
    return gLeft && &gLeft->connection_ == &Connection ? gLeft : nullptr;
}

// Replaces what was handed before. gLeftLock guards only the pointer gLeft, so handing on must not
// overlap with the TVLKeptKeys constructor that takes the lists.
void TVLWorkersLeft::Hand(std::vector<TVLWorker> Workers) { workers_ = std::move(Workers); }

void TVLWorkersLeft::HandEmployers(TVLKeyList Employers) { employers_ = std::move(Employers); }

TVLKeptKeys::~TVLKeptKeys() {
    std::lock_guard<std::recursive_mutex> hold(gKept.Lock);
    if (!owner_) return;
    // Clearing the connection lets the next TVLKeptKeys keep its own lists; resetting them stops
    // it from getting this run's keys.
    gKept.Connection = nullptr;
    gKept.Employers.reset();
    gKept.Workers.reset();
    gKept.WorkerNumbers.reset();
}

// While lists are kept for Connection the query runs at most once, so employers added to VLEMP
// afterwards are not in the list. The same holds for the workers of VLTRA.
TVLKeyList ReadEmployerKeys(TSqlConnection& Connection) {
    return Kept<TVLKeyList>(Connection, &TKept::Employers, [&] {
        return ReadKeyList(Connection, "SELECT E_NUMERO FROM VLEMP ORDER BY E_NUMERO");
    });
}

namespace {

TKept::TWorkers ReadKeptWorkers(TSqlConnection& Connection) {
    return Kept<TKept::TWorkers>(Connection, &TKept::Workers,
                                 [&] { return KeptWorkersOf(ReadWorkersFromServer(Connection)); });
}

}  // namespace

TVLKeyList ReadWorkerKeys(TSqlConnection& Connection, std::vector<TVLWorker>* Workers) {
    // This is a copy of the kept lists, so its parts can be moved out without emptying them.
    TKept::TWorkers all = ReadKeptWorkers(Connection);
    if (Workers) *Workers = std::move(all.List);
    return std::move(all.Keys);
}

TVLKeyList ReadWorkerNumberKeys(TSqlConnection& Connection) {
    bool kept = false;
    {
        std::lock_guard<std::recursive_mutex> hold(gKept.Lock);
        kept = gKept.Connection == &Connection;
    }
    // With nothing kept, a query for the numbers alone spares reading every worker and variant.
    if (!kept) return ReadKeyList(Connection, "SELECT DISTINCT T_NUMERO FROM VLTRA ORDER BY T_NUMERO");
    // the numbers of the workers kept (a number's text as the server gives a whole number)
    return Kept<TVLKeyList>(Connection, &TKept::WorkerNumbers, [&] {
        std::vector<int64_t> numbers;
        // Kept already holds the lock here and ReadKeptWorkers takes it again, which only a
        // recursive mutex allows.
        for (const TVLWorker& w : ReadKeptWorkers(Connection).List) numbers.push_back(w.Number);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        TVLKeyList list;
        for (int64_t n : numbers) list.Add(std::to_string(n));
        // Number order is not text order: 9 and 10 must end up as "10", "9" for Contains to find
        // them.
        list.Sort();
        return list;
    });
}

void TVLEmployerAgreements::Add(int64_t Employer, int64_t Agreement) { items_.emplace_back(Employer, Agreement); }

// Must run before Find, which searches by halves. Being stable, it leaves an employer's entries in
// the order they were added, and Find takes the first: (5,1) and then (5,2) gives 1. When Find
// returns false, Agreement is left untouched.
void TVLEmployerAgreements::Sort() {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

bool TVLEmployerAgreements::Find(int64_t Employer, int64_t& Agreement) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), Employer,
                               [](const auto& a, int64_t e) { return a.first < e; });
    if (it == items_.end() || it->first != Employer) return false;
    Agreement = it->second;
    return true;
}

// One query fills both lists. Keys is added to, not cleared first, and comes back sorted, ready
// for Contains.
TVLEmployerAgreements ReadEmployerAgreements(TSqlConnection& Connection, TVLKeyList* Keys) {
    TVLEmployerAgreements list;
    TSqlQuery q(Connection);
    q.SQL = "SELECT E_NUMERO,E_NUMCON FROM VLEMP ORDER BY E_NUMERO";
    q.Open();
    for (; !q.Eof(); q.Next()) {
        list.Add(q.Field(0).AsInt64(), q.Field(1).AsInt64());
        if (Keys) Keys->Add(q.Field(0).AsString());
    }
    q.Close();
    list.Sort();
    if (Keys) Keys->Sort();
    return list;
}

// Five digits of number and three of variant: "12" and "1" give "00012001". Keys built elsewhere
// must have this same form to match the lists.
std::string WorkerKey(const std::string& Number, const std::string& Variant) {
    return ZQ8Funcions::PadLeft(ZQ8Funcions::TrimBoth(Number), 5, "0") +
           ZQ8Funcions::PadLeft(ZQ8Funcions::TrimBoth(Variant), 3, "0");
}

std::string WorkerKey(int64_t Number, int64_t Variant) {
    return WorkerKey(std::to_string(Number), std::to_string(Variant));
}

// ---- shared values ----------------------------------------------------------------------------

std::string NormalizeSocialSecurityNumber(const std::string& Number) {
    // One rule for every step: a number read with its blanks would otherwise
    // be padded (or judged blank) differently from table to table.
    std::string n = ZQ8Funcions::TrimBoth(Number);
    // A blank number stays empty and does not become twelve zeros; "12345" becomes "000000012345".
    if (n.empty()) return std::string();
    return ZQ8Funcions::PadLeft(n, 12, "0");
}

// ---- warnings ---------------------------------------------------------------------------------

std::string PayrollWarningText(int TextNumber, const std::string& Company, const std::vector<Variant>& Args) {
    std::vector<Variant> all;
    all.reserve(Args.size() + 1);
    // The company goes first, so it fills the text's first placeholder and Args the ones after it.
    all.emplace_back(Company);
    all.insert(all.end(), Args.begin(), Args.end());
    return TransferWarningText(TextNumber, all);
}

// Kinds are kept in the order they were first counted, which is also the order in which Report
// writes its notes.
void TVLStepNotes::Count(int Kind, int64_t By) {
    for (auto& c : counts_)
        if (c.first == Kind) {
            c.second += By;
            return;
        }
    counts_.emplace_back(Kind, By);
}

int64_t TVLStepNotes::Counted(int Kind) const {
    for (const auto& c : counts_)
        if (c.first == Kind) return c.second;
    return 0;
}

void TVLStepNotes::Report() const {
    // An escape such as \xED takes in every hex digit after it. It ends correctly before the "o",
    // but a letter from a to f there would need the string split in two.
    static const std::pair<int, const char*> defaults[] = {
        {NoOwner, "Empresa %s, tabla %s: %d filas de empresas o trabajadores que no existen no se han traspasado"},
        {ConceptOutOfRange, "Empresa %s, tabla %s: %d filas con un concepto fuera del 2 al 30 no se han traspasado"},
        {MinusOneToZero, "Empresa %s, tabla %s: %d importes -1 se han traspasado como 0"},
        {ZeroToEmpty, "Empresa %s, tabla %s: %d importes 0 se han traspasado vac\xEDos"},
        {OtherOrigin, "Empresa %s, tabla %s: %d filas de un origen distinto de I y C no se han traspasado"},
        {Before2018,
         "Empresa %s, tabla %s: %d liquidaciones de periodos que el ejercicio 2018 no recoge no se han traspasado"},
        {NoAgreement, "Empresa %s, tabla %s: %d filas de convenios que no existen no se han traspasado"},
    };
    for (const auto& [kind, count] : counts_) {
        // A kind whose total is zero or less gives no note. One without an entry in defaults falls
        // back to the bare text with company, table and count.
        if (count <= 0) continue;
        const char* fallback = "Empresa %s, tabla %s: %d";
        for (const auto& d : defaults)
            if (d.first == kind) fallback = d.second;
        AddTransferNote(TransferText(kind, fallback, {Variant(company_), Variant(table_), Variant(count)}));
    }
}

// Leave the company out of Args: PayrollWarningText already puts it in front.
void AddPayrollWarning(int TextNumber, const std::string& Company, const std::vector<Variant>& Args) {
    AddTransferWarning(PayrollWarningText(TextNumber, Company, Args));
}
