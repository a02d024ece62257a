// transfer/TRVLPatro.h: the pieces every payroll table step is made of: the
// company's older table, its temporary index and record count, the column and
// value lists of the INSERT, the record loop's batches with progress and
// cancel, the key lists read back from the new database and the warnings.
//
// A step's record loop:
//
//     TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19123, count);
//     for (old.First(); !old.Eof();) {
//         if (<record fails a test>) { <warning>; old.Next(); continue; }
//         int r = loop.NextRow();
//         <fill row r>;
//         old.Next();
//         if (!loop.AfterRow(old.Eof())) break;
//     }
//     loop.Finish();
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"
#include "transfer/TRTRAR.h"

class TSqlConnection;
class TZQ7Taula;
class TField;

// The window's modal result once the user pressed Cancel.
constexpr int TransferCancelResult = 2;

// ---- the older table ---------------------------------------------------------

// Base + the two-digit company code: VLEMP and "1" give VLEMP01.
std::string OldPayrollTableName(const std::string& Base, const std::string& Company);
// Opens the company's older table Base + NN of DataFolder; raises when it
// cannot be opened. Filter, when given, is switched on.
std::unique_ptr<TZQ7Taula> OpenOldPayrollTable(const std::string& DataFolder, const std::string& Base,
                                               const std::string& Company, const std::string& Filter = "");
// The record number of the last record (taken before any temporary index is
// built); 0 counts as 1, so it can always divide.
int OldRecordCount(TZQ7Taula& Table);
// Builds the temporary index ("*" first: unique) and selects it; the index
// goes away when the table closes.
void BuildTempIndex(TZQ7Taula& Table, const std::string& Expression);
// Field position (0-based) of Name in the older table; -1 when missing.
int OldFieldIndex(TZQ7Taula& Table, const std::string& Name);
// Older field values. A numeric field reads as its whole number; texts come
// with trailing blanks removed.
std::string OldFieldText(TZQ7Taula& Table, const std::string& Name);
int64_t OldFieldInteger(TZQ7Taula& Table, const std::string& Name);
std::string OldFieldText(TField* Field);
int64_t OldFieldInteger(TField* Field);

// An older field named once and looked up at its first use (after the
// temporary index is built), then kept: per-record reads skip the search by
// name. A missing field raises at that first use, as a look-up by name does.
class TOldField {
public:
    TOldField(TZQ7Taula& Table, std::string Name) : table_(Table), name_(std::move(Name)) {}
    TField* operator()();
    // The field, or null when the table has none of that name.
    TField* Find();
    const std::string& Name() const { return name_; }
    std::string Text() { return OldFieldText((*this)()); }
    int64_t Integer() { return OldFieldInteger((*this)()); }

private:
    TZQ7Taula& table_;
    std::string name_;
    TField* field_ = nullptr;
    bool looked_ = false;
};

// ---- the new table -----------------------------------------------------------

// The column names of a table of the new database (compared without regard to case).
using TVLNewColumns = TNewTableColumns;

// Column list and value list of an INSERT: every added column takes the next
// parameter ":V1", ":V2" ... A column fed by an older field remembers the
// field's position; a fixed column (a line number, a renamed key) has -1.
class TVLColumnList {
public:
    // Adds Column with the next parameter; returns its parameter index (0-based).
    int Add(const std::string& Column, int FieldIndex = -1);
    // Walks the older fields in order. Rename gives the column name of a field
    // (empty leaves it out; none given: the field's own name); a field is kept
    // when the trimmed name is not empty, the new table has that column and
    // no earlier field took it. Columns are written quoted.
    void AddOldFields(TZQ7Taula& Table, const TVLNewColumns& Columns,
                      const std::function<std::string(const std::string&)>& Rename = {});
    int Count() const { return int(fields_.size()); }
    bool Empty() const { return fields_.empty(); }
    // Parameter index of Column (compared without regard to case); -1 when none.
    int ParamOfColumn(const std::string& Column) const;
    // Older field position of parameter ParamIndex (-1 for a fixed column).
    int FieldOf(int ParamIndex) const { return fields_.at(size_t(ParamIndex)); }
    const std::vector<int>& Fields() const { return fields_; }
    const std::string& ColumnText() const { return columns_; }   // "A,B,C"
    const std::string& ValueText() const { return values_; }     // ":V1,:V2,:V3"
    // "INSERT INTO T (A,B) VALUES (:V1,:V2)"
    std::string InsertSql(const std::string& TableName) const;
    // Row Row of every field-fed parameter through SetParamFromOldField.
    void FillFromOldFields(TZQ7Taula& Table, TTRArrayInsert& Insert, int Row) const;

private:
    std::string columns_, values_;
    std::vector<int> fields_;
    std::vector<std::string> named_;   // upper-cased column names, by parameter
};

// Warning 20017 for each explicit rename whose older field Table holds while
// the new table lacks the column it goes to: never a silent loss.
void WarnMissingRenamedColumns(TZQ7Taula& Table, const TVLNewColumns& Columns,
                               const std::vector<std::pair<std::string, std::string>>& Renames,
                               const std::string& Company, const std::string& NewTable);

// ---- the record loop ---------------------------------------------------------

// When a step leaves its loop after a batch: the counting steps on the cancel
// result only; the settings, agreements and copier loops on any result.
enum class TVLStopRule { CancelResult, AnyResult };

class TVLBatchLoop {
public:
    // CaptionText 0: no progress caption. ShowPercent false: the caption
    // without the percentage. RecordCount from OldRecordCount.
    TVLBatchLoop(TTRArrayInsert& Insert, TTRTRARView* Window, TVLStopRule Rule, int CaptionText = 0,
                 int RecordCount = 1, bool ShowPercent = true);
    // The parameter row of a record that passes: n mod the batch size.
    int NextRow();
    // Call after moving past a prepared record. Sends the batch when it is
    // full or the table ended, then shows progress, lets the window run and
    // answers false when the loop must stop.
    bool AfterRow(bool TableEnded);
    // Sends what is still prepared (records skipped at the end of the table)
    // and waits until every batch is in: a send error raises here at the
    // latest. With SendWhileReading nothing else may use the connection
    // between that call and Finish.
    void Finish();
    // Batches go on a thread of their own while the next records are read
    // (off by default: measured faster for the settlement lines, slower for
    // the wide salary rows), and the statement is prepared there while the
    // first batch is read; the rows of a batch go in parts whenever the
    // server has nothing to do (progress and the stop check stay with whole
    // batches).
    void SendWhileReading() {
        alongside_ = true;
        insert_.PrepareAsync(count_);
    }
    int Prepared() const { return prepared_; }   // records prepared so far (n)
    int Pending() const { return pending_; }
    bool Stopped() const { return stopped_; }

private:
    void send();
    TTRArrayInsert& insert_;
    TTRTRARView* window_;
    TVLStopRule rule_;
    int caption_, count_;
    bool percent_;
    int prepared_ = 0, pending_ = 0;
    bool stopped_ = false;
    bool alongside_ = false;
};

// Text 19039, a blank and text Number: a step's caption.
std::string PayrollStepCaption(int Number);
// Sets the caption (when a window shows), lets the window run; true when the
// loop must stop under Rule.
bool ShowStepProgress(TTRTRARView* Window, const std::string& Caption, TVLStopRule Rule);
bool MustStop(TTRTRARView* Window, TVLStopRule Rule);

// ---- key lists read back from the new database --------------------------------

// Reads from the new database on a thread of its own (a step's key lists
// and columns) while the caller opens the older table and builds its
// temporary index. The connection is the reader's until Wait, which raises
// the reader's error; the destructor waits too and drops that error (the
// caller's own is then under way).
class TVLReadAhead {
public:
    explicit TVLReadAhead(std::function<void()> Read);
    ~TVLReadAhead();
    TVLReadAhead(const TVLReadAhead&) = delete;
    TVLReadAhead& operator=(const TVLReadAhead&) = delete;
    void Wait();

private:
    std::future<void> done_;
};

// The older table a step reads (Base + the company code), the expression of
// its temporary index and the filter switched on before the count.
struct TVLSourceSpec {
    std::string Base, Expression, Filter;
};

// The older table of a step that fills the new table of the same name,
// opened (Filter on before the count), counted and given its temporary index
// while the new table's columns, and whatever Read reads (the step's key
// lists), are read on another thread; both done on return.
struct TVLStepSource {
    std::unique_ptr<TZQ7Taula> Table;
    int Count = 0;
    std::optional<TVLNewColumns> Columns;
};
TVLStepSource OpenStepSource(TSqlConnection& Connection, const std::string& DataFolder, const TVLSourceSpec& Spec,
                             const std::string& Company, std::function<void()> Read);

// The source of the first step after the running one that has one (null:
// none), set by the driver before each step. The running step's last batch
// is a wait on the server: meanwhile TVLBatchLoop::Finish opens, counts and
// indexes that table (OpenNextSourceAhead, once, on the driver's thread),
// and OpenStepSource takes it when asked for the same one. One that failed
// to open is left to the step, which then meets the error itself. One opened
// ahead and not taken closes when the next is opened ahead, or by
// CloseSourcesOpenedAhead.
void SetNextStepSource(const std::string& DataFolder, const std::string& Company, const TVLSourceSpec* Next);
void OpenNextSourceAhead();
void CloseSourcesOpenedAhead();

// A sorted list of key texts (trailing blanks removed); searched by halving.
class TVLKeyList {
public:
    void Add(std::string Key);
    void Sort();
    bool Contains(const std::string& Key) const;
    bool Contains(int64_t Number) const { return Contains(std::to_string(Number)); }
    int Count() const { return int(keys_.size()); }
    const std::vector<std::string>& Keys() const { return keys_; }

private:
    std::vector<std::string> keys_;
};

// The first column of every row of Sql (a forward-only read), as text.
TVLKeyList ReadKeyList(TSqlConnection& Connection, const std::string& Sql);
TVLKeyList ReadAgreementKeys(TSqlConnection& Connection);     // VLCON C_NUMERO
TVLKeyList ReadActivityCodeKeys(TSqlConnection& Connection);  // VLTCO T_CL_CNAE
TVLKeyList ReadEmployerKeys(TSqlConnection& Connection);      // VLEMP E_NUMERO
// A worker of the new VLTRA: its number and variant, and its key in WorkerKey form.
struct TVLWorker {
    int64_t Number = 0, Variant = 0;
    std::string Key;
};
// VLTRA, WorkerKey form; Workers, when given, receives every worker as well.
TVLKeyList ReadWorkerKeys(TSqlConnection& Connection, std::vector<TVLWorker>* Workers = nullptr);
// What a step whose records belong to an employer and a worker reads ahead
// (OpenStepSource's Read): those two key lists, into Employers and Workers.
std::function<void()> ReadOwnerKeys(TSqlConnection& Connection, TVLKeyList& Employers, TVLKeyList& Workers);

// While one lives, the employer and worker key lists above are read once
// from Connection and handed out again: the steps that follow the workers
// step write only tables of their own, so what VLEMP and VLTRA hold does not
// change under them, and each step would otherwise read them anew (the
// workers' list is one query of every worker per step). One at a time: a
// second one while the first lives keeps nothing.
class TVLWorkersLeft;
class TVLKeptKeys {
public:
    // Left, when it holds the workers the workers step left, gives the
    // workers' list instead of a read of its own.
    explicit TVLKeptKeys(TSqlConnection& Connection, TVLWorkersLeft* Left = nullptr);
    ~TVLKeptKeys();
    TVLKeptKeys(const TVLKeptKeys&) = delete;
    TVLKeptKeys& operator=(const TVLKeptKeys&) = delete;

private:
    bool owner_ = false;
};
TVLKeyList ReadWorkerNumberKeys(TSqlConnection& Connection);  // VLTRA distinct T_NUMERO

// While one lives, the workers step hands it every worker as it leaves them:
// the query for the workers' missing levels, the step's last look at VLTRA,
// passes over every worker anyway, and the key lists kept for the steps after
// it (TVLKeptKeys) then need no read of every worker of their own. So with
// the employers, which the step reads at its start and no step writes
// between it and those. One at a time: a second one while the first lives
// receives nothing.
class TVLWorkersLeft {
public:
    explicit TVLWorkersLeft(TSqlConnection& Connection);
    ~TVLWorkersLeft();
    TVLWorkersLeft(const TVLWorkersLeft&) = delete;
    TVLWorkersLeft& operator=(const TVLWorkersLeft&) = delete;

    // The one waiting for Connection's workers, if any.
    static TVLWorkersLeft* For(TSqlConnection& Connection);
    // Every worker of VLTRA, read after the step's last write of it, in any order.
    void Hand(std::vector<TVLWorker> Workers);
    // Every employer of VLEMP, as ReadEmployerKeys gives them.
    void HandEmployers(TVLKeyList Employers);

private:
    friend class TVLKeptKeys;
    TSqlConnection& connection_;
    bool owner_ = false;
    std::optional<std::vector<TVLWorker>> workers_;
    std::optional<TVLKeyList> employers_;
};

// Employers with the agreement each one has (new VLEMP).
class TVLEmployerAgreements {
public:
    void Add(int64_t Employer, int64_t Agreement);
    void Sort();
    // True when Employer is in the list; Agreement receives its E_NUMCON.
    bool Find(int64_t Employer, int64_t& Agreement) const;
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::pair<int64_t, int64_t>> items_;
};
// Keys, when given, receives the employers' keys as ReadEmployerKeys reads them.
TVLEmployerAgreements ReadEmployerAgreements(TSqlConnection& Connection, TVLKeyList* Keys = nullptr);

// Worker 12 variant 1: "00012001".
std::string WorkerKey(int64_t Number, int64_t Variant);
std::string WorkerKey(const std::string& Number, const std::string& Variant);

// ---- values shared by several steps ---------------------------------------------

// A social-security number as every step stores it: trimmed, padded on the
// left with zeros to 12; a blank number becomes the empty text.
std::string NormalizeSocialSecurityNumber(const std::string& Number);

// ---- warnings ----------------------------------------------------------------

// Language text TextNumber with its placeholders filled by the company code
// and then Args, in order (integers for "%d"), handed to AddTransferWarning.
void AddPayrollWarning(int TextNumber, const std::string& Company, const std::vector<Variant>& Args = {});
// What a step's rules leave out or change without a warning (a row whose
// employer or worker was not moved, a concept outside its range, an amount
// the new table writes otherwise), counted by kind and said once per kind at
// the step's end in the results' notes: "Empresa 01, tabla VLSAL: 3 filas ...".
// Each kind is a text with the company, the table and the count.
class TVLStepNotes {
public:
    static constexpr int NoOwner = 20146;          // rows of an employer or worker not moved
    static constexpr int ConceptOutOfRange = 20147; // VLVSL concepts outside 2 to 30
    static constexpr int MinusOneToZero = 20148;    // amounts -1 written as 0
    static constexpr int ZeroToEmpty = 20149;       // amounts 0 written empty
    static constexpr int OtherOrigin = 20150;       // VLLCS rows of another origin than I and C
    static constexpr int Before2018 = 20151;        // VLLCS settlements an exercise 2018 does not take
    static constexpr int NoAgreement = 20152;       // rows of an agreement not moved
    TVLStepNotes(std::string Company, std::string Table) : company_(std::move(Company)), table_(std::move(Table)) {}
    void Count(int Kind, int64_t By = 1);
    int64_t Counted(int Kind) const;
    // Adds one note per kind counted (AddTransferNote).
    void Report() const;

private:
    std::string company_, table_;
    std::vector<std::pair<int, int64_t>> counts_;
};

// The text AddPayrollWarning would add.
std::string PayrollWarningText(int TextNumber, const std::string& Company, const std::vector<Variant>& Args = {});
