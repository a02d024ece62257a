// transfer/TRTRAR.h: the transfer machinery's unit. Everything product-specific
// reaches it through the transfer hooks below, which the main block fills with
// the payroll product's routines before anything else runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/SqlTypes.h"
#include "sqldb/ZQ8DefsTipus.h"

class TSqlConnection;   // platform/sql: the company database's connection
class TStream;
class TMemoryStream;
class TStringList;
class TZQ7Taula;      // xbase: an older-series table

// What the steps of a company's run see of the transfer window: the step
// label, the cancel state, the warnings-recorded flag and the error sink. The
// window implements it; tests drive the same steps through their own.
class TTRTRARView {
public:
    virtual ~TTRTRARView() = default;
    // The caption of LProcesActiu.
    virtual std::string StepCaption() const = 0;
    virtual void SetStepCaption(const std::string& Caption) = 0;
    // Lets pending window messages run: the only way Cancel takes effect.
    virtual void ProcessMessages() = 0;
    // The window's modal result: non-zero once the user cancelled.
    virtual int ModalResult() const = 0;
    // Set by the product's driver when it recorded warnings.
    virtual void SetWarningsRecorded(bool Value) = 0;
    virtual bool WarningsRecorded() const = 0;
    // Records an error of the current company.
    virtual void ReportError(const std::string& Text) = 0;
};

// One pair of the operation-number map: old operation number, new one.
struct TOperationPair {
    int32_t OldNumber = 0;
    int32_t NewNumber = 0;
};
using TOperationPairs = std::vector<TOperationPair>;

// One entry of the operation tree. A lookup by operation number takes the
// first entry that has it, so the order of the list matters.
struct TOperationTreeNode {
    int32_t Parent = 0;
    int32_t Node = 0;
    int32_t Operation = 0;
};
using TOperationTree = std::vector<TOperationTreeNode>;

void AddOperationPair(TOperationPairs& List, int32_t OldNumber, int32_t NewNumber);
void AddOperationTreeNode(TOperationTree& List, int32_t Parent, int32_t Node, int32_t Operation);

// ---- The transfer hooks --------------------------------------------------------
// Plain routine references, null at program start, set once by the main block.

// Fills Definitions (given empty) with every table of the product's company
// database. Every caller passes 0 as Variant.
using TTableDefinitionsProc = void (*)(tZQ8DefTaules& Definitions, int Variant);
// Adds the columns of the user's extra fields of the older tables to the
// matching definitions, before the tables are created.
using TAfegeixCampsExtraProc = void (*)(const std::string& DataFolder, const std::string& Company,
                                        tZQ8DefTaules& Definitions);
// Moves all the company's own data through Connection (open on the new
// database). Failure is an exception; a cancel is seen through the window.
using TTransferProc = void (*)(TTRTRARView& Window, TSqlConnection& Connection, const std::string& ProductCode,
                               const std::string& DataFolder, const std::string& Company);
// Clears List and appends the product's (old, new) operation pairs.
using TOperationNumberProc = void (*)(const std::string& ProductCode, TOperationPairs& List);
// Clears List and appends the product's operation tree.
using TOperationTreeProc = void (*)(const std::string& ProductCode, TOperationTree& List);
// Clears List, fills it with the product's letter-template names and sorts it.
using TReportListProc = void (*)(const std::string& ProductCode, TStringList& List);
// Converts one older layout or letter template from Source into a report
// document in Target; true when Target holds a document to keep. ReportName
// may be changed by the conversion.
using TReportTransformProc = bool (*)(const std::string& ProductCode, TStream& Source, TMemoryStream& Target,
                                      const std::string& BaseLayout, std::string& ReportName,
                                      const tZQ8DefTaules& Definitions, const std::string& Filter);

extern TTableDefinitionsProc ProcedureTableDefinitionsCallback;
extern TAfegeixCampsExtraProc ProcedureAfegeixCampsExtraCallback;
extern TTransferProc ProcedureTransferCallback;
extern TOperationNumberProc ProcedureOperationNumberCallback;
extern TOperationTreeProc ProcedureOperationTreeCallback;
extern TReportListProc ProcedureReportListCallback;
extern TReportTransformProc ProcedureReportTransformCallback;

// Table-definition variants per exercise of product KT (the run copies one into
// ProcedureTableDefinitionsCallback) and the second-pass switches of product
// BX. This program sets none of them.
extern TTableDefinitionsProc ProcedureTableDefinitions2016Callback;
extern TTableDefinitionsProc ProcedureTableDefinitions2017Callback;
extern TTableDefinitionsProc ProcedureTableDefinitions2018Callback;
extern TTableDefinitionsProc ProcedureTableDefinitionsOtherCallback;
extern bool SecondPassBX;
extern bool SecondPassBXRunning;

// The caller's side of the three list hooks: the hook's list, or an empty one
// when the hook is not set.
TOperationPairs OperationPairsOf(const std::string& ProductCode);
TOperationTree OperationTreeOf(const std::string& ProductCode);
void ReportTemplateNamesOf(const std::string& ProductCode, TStringList& List);

// The transfer window of the run in progress, null when none is showing. The
// copier and the product's steps look at its modal result after each batch.
extern TTRTRARView* ActiveTransferWindow;

// ---- The generic table copier ------------------------------------------------

// The heap a transfer program reserves before its first company
// (ReserveHeap): about what moving a company's rows takes at its peak.
constexpr std::size_t kTransferHeapReserve = std::size_t(24) << 20;

// The INSERT of a copy: its parameters are named V1..Vn (":V1" ... in the
// statement text) and each holds an array of ArraySize rows, sent together by
// Execute. Empty texts travel as empty texts, never as NULL.
class TTRArrayInsert {
public:
    // ArraySize() may come out smaller than asked: the server's side caps
    // the values (rows x parameters) of one batch.
    TTRArrayInsert(TSqlConnection& Connection, const std::string& Sql, int ArraySize = 1000);
    ~TTRArrayInsert();
    TTRArrayInsert(const TTRArrayInsert&) = delete;
    TTRArrayInsert& operator=(const TTRArrayInsert&) = delete;

    int ArraySize() const;
    int ParamCount() const;
    // The type of the new column parameter ParamIndex goes to, as read by the
    // last TNewTableColumns of the statement's table; Unknown when not known.
    TSqlDataType ParamColumnType(int ParamIndex) const;
    // ParamIndex counts from 0 (V1 is 0); Row from 0 to ArraySize - 1.
    void SetValue(int Row, int ParamIndex, TSqlValue Value);
    const TSqlValue& Value(int Row, int ParamIndex) const;
    // Array execution of rows 0 .. Rows - 1; the rows are emptied afterwards.
    void Execute(int Rows);
    // The same, sent while the caller goes on filling the rows: the batch is
    // handed to the insert's sending thread and the rows are emptied at once.
    // It waits while the batch handed over before it is under way (the
    // server then goes on to this one at once) and raises that batch's error;
    // after a failed batch the one behind it is dropped unsent. Between
    // ExecuteAsync and Wait the connection is the sender's: the caller uses
    // it for nothing else.
    void ExecuteAsync(int Rows);
    // Before a batch sent alongside: hands its rows up to Rows - 1 not
    // handed over yet to the sender at once, so that the server starts on
    // them while the caller fills the others; called again, it hands over the
    // rows filled since. The next ExecuteAsync sends the batch's other rows.
    // Rows sent ahead take no values any more.
    void SendRowsAhead(int Rows);
    int RowsAhead() const;    // rows of the batch being filled handed over already
    bool SenderIdle() const;  // nothing handed over is still under way
    // Has the statement prepared on that thread, for batches of up to Rows
    // rows, while the caller fills the first ones, in the transaction the
    // batches then go in; the connection is the sender's until the next
    // Wait, which raises its error.
    void PrepareAsync(int Rows);
    // After the last batch sent alongside: the batches' own transaction, if
    // any, is committed on the sending thread right after them, while the
    // caller goes on with other work; the next Wait waits for it and raises
    // its error. Rows sent after it wait for it first.
    void CommitAlongside();
    // Waits for the batch under way, if any; raises its error. The batches
    // sent alongside since the last Wait go in one transaction (when the
    // caller has none open), committed here or by CommitAlongside; a failed
    // batch undoes them.
    void Wait();
    int64_t Executions() const;   // Execute calls that sent rows
    int64_t RowsSent() const;

private:
    void WaitForBatch();   // Wait without the commit
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The columns of a table of the new database as the server has them;
// Has compares without regard to case.
class TNewTableColumns {
public:
    TNewTableColumns(TSqlConnection& Connection, const std::string& TableName);
    bool Has(const std::string& Column) const;
    // Integer, Int64, Money or Float for a numeric column, else as the server
    // describes it; Unknown for a column the table lacks.
    TSqlDataType TypeOf(const std::string& Column) const;
    const std::vector<std::string>& Names() const { return names_; }
    // Column as a quoted identifier of this table's server, upper-cased.
    std::string Quoted(const std::string& Column) const;

private:
    std::vector<std::string> names_;   // upper-cased, sorted
    std::vector<TSqlDataType> types_;  // parallel to names_
    TSqlConnection& connection_;
};

// While one lives, the column lists above for Connection come from one query
// of every table's columns, made the first time one is asked for, instead of
// a query per table, where the server's side has such a query (Firebird: its
// per-table query costs as much as a small table's rows). For the time the rows move: the tables are made
// before and no step changes them. A table the query did not list is asked
// for on its own, as without one. One at a time: a second one while the
// first lives keeps nothing.
class TKeptTableColumns {
public:
    explicit TKeptTableColumns(TSqlConnection& Connection);
    ~TKeptTableColumns();
    TKeptTableColumns(const TKeptTableColumns&) = delete;
    TKeptTableColumns& operator=(const TKeptTableColumns&) = delete;

private:
    bool owner_ = false;
};

// True for a field name an xBase header may hold: a letter, then letters,
// digits and "_", at most 10 characters.
bool IsValidOldFieldName(const std::string& Name);
// Raises "damaged table" naming the table and the field when a field name of
// the older table's header fails IsValidOldFieldName.
void CheckOldFieldNames(TZQ7Taula& OldTable);

// Copies every record from the table's current position to its end into
// NewTableName, column by column under the same names. SQL errors raise.
void CopyOldTable(TZQ7Taula& OldTable, TSqlConnection& Connection, const std::string& NewTableName,
                  const TStringList* KeyFilter = nullptr);
// Row Row of parameter ParamIndex from older field FieldIndex (0-based) of the
// current record, converted by the field's xBase type.
void SetParamFromOldField(TZQ7Taula& OldTable, int FieldIndex, TTRArrayInsert& Query, int Row, int ParamIndex);
void SetParamFromRTFMemo(TZQ7Taula& OldTable, int FieldIndex, TTRArrayInsert& Query, int Row, int ParamIndex);
// A memo's Windows-1252 text for a column of the new tables: unconverted
// bytes for a binary column (the memo columns of both servers: the newer
// series reads them as they are; the default), a memo for a text column or
// one whose type is not known.
TSqlValue MemoValue(std::string Text, TSqlDataType ColumnType = TSqlDataType::Blob);
// Runs the statements as one script, going on after errors; true when none
// failed. Never raises.
bool ExecuteSQLStatements(const std::vector<std::string>& Statements, TSqlConnection& Connection);
std::string TranslateConditionOperators(const std::string& Condition);
