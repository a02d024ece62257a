#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/SqlTypes.h"

class TSqlSession;
class TSqlStatement;

// Rows of an array insert packed into what the server's client library
// sends, ready to be sent; each connection's side has its own kind.
class TSqlPackedRows {
public:
    virtual ~TSqlPackedRows() = default;
    size_t Rows = 0;
};

// The parameter list of a connection: "Name=Value" lines in order; names
// compare without regard to case.
class TSqlParams {
public:
    void Clear() { lines_.clear(); }
    int Add(const std::string& line) { lines_.push_back(line); return int(lines_.size()) - 1; }
    int Count() const { return int(lines_.size()); }
    const std::string& operator[](int index) const { return lines_.at(index); }
    std::string Values(const std::string& name) const;
    // Replaces the line of that name or adds one; an empty value removes it.
    void SetValue(const std::string& name, const std::string& value);
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    int IndexOfName(const std::string& name) const;
    std::vector<std::string> lines_;
};

// A connection made from a parameter list of "Name=Value" lines:
//   DriverID    FB, FIREBIRD or FIREBIRDKV (Firebird); MySQL is the other side
//   Server      host, or host/port
//   Port        port, when not given in Server
//   Database    database file as the server sees it ("C:\ZQROW\X.GDB" is placed
//               under the server's drives folder, see FbServerPath.h)
//   User_Name, Password, CharacterSet
// Without an explicit transaction every statement runs in its own, committed
// when it ends (a query's when it is closed).
// Texts travel as bytes. Firebird connections use ISO8859_1: the letters of
// Windows-1252 are the same there, and its 0x80-0x9F signs (euro, dashes,
// curly quotes, S/Z caron) are stored as the ISO8859_1 codes of those bytes,
// so they come back unchanged instead of turning into "?".
class TSqlConnection {
public:
    TSqlConnection();
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection&) = delete;
    TSqlConnection& operator=(const TSqlConnection&) = delete;

    TSqlParams Params;

    void Open();
    // Commits an open transaction first; the destructor rolls it back instead.
    void Close();
    bool Connected() const;
    // Connected := true opens, false closes (an open failure raises ESqlError).
    void SetConnected(bool value);

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // Runs Work in a transaction of its own when none is open: committed
    // after it, undone when it raises. An open one is left to its owner.
    void InOwnTransaction(const std::function<void()>& Work);

    // Runs one statement that returns no rows; the number of rows it touched.
    int64_t ExecSQL(const std::string& sql, const std::vector<TSqlValue>& params = {});

    // CREATE DATABASE needs no connection: the statement creates the file and
    // leaves this connection attached to it (closing any earlier attachment).
    void CreateDatabase(const std::string& createStatement);

    // Removes the database this connection is attached to.
    void DropDatabase();

    TSqlSession& Session();   // the engine side; opens nothing
    // A table or column name as a quoted identifier of this connection's server.
    std::string QuoteName(const std::string& name);

private:
    std::unique_ptr<TSqlSession> session_;
    friend class TSqlQuery;
};

// A forward-only query with positional parameters ("?").
class TSqlQuery {
public:
    explicit TSqlQuery(TSqlConnection& connection);
    ~TSqlQuery();

    std::string SQL;
    std::vector<TSqlValue> Params;   // by position

    void Open();                 // runs SQL and reads the first row
    void Close();
    bool Active() const;
    bool Eof() const;
    void Next();
    int64_t ExecSQL();           // for statements that return no rows
    int64_t RowsAffected() const;

    int FieldCount() const;
    std::string FieldName(int index) const;    // 0-based
    int FieldIndex(const std::string& name) const;   // -1 when missing (case-insensitive)
    TSqlDataType FieldType(int index) const;
    const TSqlValue& Field(int index) const;
    const TSqlValue& FieldByName(const std::string& name) const;   // EDatabaseError when missing

private:
    TSqlConnection& conn_;
    std::unique_ptr<TSqlStatement> stmt_;
    std::vector<TSqlValue> row_;
    bool eof_ = true;
    bool ownTransaction_ = false;
    int64_t rows_ = 0;
};

// A table opened by name: Append or Edit, set fields, Post.
// Edit works on the row last read and finds it again by its primary key.
class TSqlTable {
public:
    TSqlTable(TSqlConnection& connection, std::string tableName);
    ~TSqlTable();

    void Open();       // reads the columns and the primary key, positions on the first row
    void Close();
    bool Active() const { return active_; }
    bool Eof() const;
    void Next();

    void Append();
    void Edit();
    void Post();
    void Cancel();

    int FieldCount() const { return int(columns_.size()); }
    std::string FieldName(int index) const { return columns_.at(index); }
    const TSqlValue& FieldByName(const std::string& name) const;
    void SetField(const std::string& name, TSqlValue value);

private:
    enum class State { Browse, Insert, Edit } state_ = State::Browse;
    int ColumnIndex(const std::string& name) const;

    TSqlConnection& conn_;
    std::string table_;
    bool active_ = false;
    std::vector<std::string> columns_;
    std::vector<int> keyColumns_;
    std::vector<TSqlValue> current_, edited_;
    std::vector<bool> changed_;
    std::unique_ptr<TSqlQuery> reader_;
};

// Array DML: one INSERT with positional parameters, sent for many rows at
// once. Rows are queued by AddRow and sent in batches of up to BatchSize rows;
// each batch's inserted count is checked against the rows sent.
class TSqlArrayDML {
public:
    TSqlArrayDML(TSqlConnection& connection, std::string insertSql);
    ~TSqlArrayDML();

    int BatchSize = 1000;
    void AddRow(std::vector<TSqlValue> row);
    void Flush();                // sends what is queued
    // Sends Rows at once (nothing queued may wait) and leaves them to the
    // caller, who frees or refills them: a caller sending from another thread
    // keeps the allocations with the thread that made them.
    int64_t Insert(const std::vector<std::vector<TSqlValue>>& Rows);
    int64_t RowsInserted() const { return inserted_; }
    // The types of the columns the statement's parameters go to, in the
    // statement's order (Unknown where not known).
    void SetColumnTypes(std::vector<TSqlDataType> Types) { types_ = std::move(Types); }
    // Has the server prepare the statement for batches of up to Rows rows
    // ahead of the first rows (nothing is sent): the rows may be read
    // meanwhile on another thread.
    void Prepare(int Rows);
    // Makes room on this thread for sending batches of BatchRows rows like
    // Rows, which another thread then sends: there, each new page of memory
    // costs a fault.
    void Reserve(const std::vector<std::vector<TSqlValue>>& Rows, size_t BatchRows);
    bool Reserves() const;   // whether Reserve makes any room on this connection
    // Packs Rows (as Insert would send them) on the calling thread while
    // another thread may be sending on the connection; Reuse is a packing
    // sent before, whose buffers are filled again. Null where the
    // connection's side packs nothing ahead: Insert sends the rows then.
    std::unique_ptr<TSqlPackedRows> Pack(const std::vector<std::vector<TSqlValue>>& Rows,
                                         std::unique_ptr<TSqlPackedRows> Reuse = nullptr);
    // Sends a packing as Insert sends rows.
    int64_t InsertPacked(TSqlPackedRows& Packed);

private:
    TSqlConnection& conn_;
    std::string sql_;
    std::vector<std::vector<TSqlValue>> rows_;
    std::vector<TSqlDataType> types_;
    int64_t inserted_ = 0;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True when host names this machine (loopback): the MySQL connection does not
// compress there.
bool IsLoopbackHost(const std::string& host);
