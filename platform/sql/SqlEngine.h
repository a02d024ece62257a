#pragma once
// The engine side of the SQL layer: one session per connection, statements
// made by it. Private to platform/sql.
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlTypes.h"

class TSqlParams;

class TSqlStatement {
public:
    virtual ~TSqlStatement() = default;
    virtual void Prepare(const std::string& sql) = 0;
    // Runs with the parameters; true when the statement yields rows to fetch.
    virtual bool Execute(const std::vector<TSqlValue>& params) = 0;
    virtual bool Fetch(std::vector<TSqlValue>& row) = 0;
    virtual void CloseCursor() = 0;
    virtual int64_t RowsAffected() = 0;
    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int index) const = 0;
    virtual TSqlDataType ColumnType(int index) const = 0;
};

class TSqlSession {
public:
    virtual ~TSqlSession() = default;
    virtual void Connect(const TSqlParams& params) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    // True where a SELECT alone is a transaction of its own and its rows come
    // whole when it runs: a reading query then needs no transaction begun and
    // ended around it (two round trips for each).
    virtual bool SelectStandsAlone() const { return false; }
    virtual void CreateDatabase(const TSqlParams& params, const std::string& sql) = 0;
    // Drops the attached database and leaves the session detached.
    virtual void DropDatabase() = 0;
    virtual std::unique_ptr<TSqlStatement> NewStatement() = 0;
    // Inserts rows through sql (one INSERT with positional parameters);
    // returns the rows the server reports inserted.
    virtual int64_t InsertRows(const std::string& sql,
                               const std::vector<std::vector<TSqlValue>>& rows) = 0;
    // Prepares what InsertRows(sql, ...) needs for batches of up to rows
    // rows before any is there, so that a caller can have it done while it
    // reads them.
    virtual void PrepareInsertRows(const std::string& /*sql*/, size_t /*rows*/) {}
    // The types of the columns the next InsertRows' values go to, by
    // position (Unknown where not known): a value may then travel in a form
    // that only such a column takes the same (a whole amount as an integer).
    virtual void SetInsertColumnTypes(const std::vector<TSqlDataType>& /*types*/) {}
    // Makes, on the calling thread, room for what InsertRows fills for
    // batches of batchRows rows like these: it may run on a thread whose
    // memory is all new, and each new page costs it a fault.
    virtual void ReserveInsertRows(const std::vector<std::vector<TSqlValue>>& /*rows*/, size_t /*batchRows*/) {}
    virtual bool ReservesInsertRows() const { return false; }   // whether the above does anything
    // Packs rows for InsertPacked(sql, ...) on the calling thread, into
    // Reuse's buffers when given, touching nothing of the connection: while
    // another thread sends the batch before on this session, the client's
    // packing of the next one goes on beside the server's insert. Null where
    // the session packs nothing ahead (or does not know how yet): the rows
    // then go through InsertRows.
    virtual std::unique_ptr<TSqlPackedRows> PackInsertRows(const std::string& /*sql*/,
                                                           const std::vector<std::vector<TSqlValue>>& /*rows*/,
                                                           const std::vector<TSqlDataType>& /*types*/,
                                                           std::unique_ptr<TSqlPackedRows> /*reuse*/) {
        return nullptr;
    }
    // Sends what PackInsertRows packed; the rows the server reports inserted.
    virtual int64_t InsertPacked(const std::string& sql, TSqlPackedRows& packed);
    // Values (rows x columns) an array insert best carries at once; 0: no
    // limit of its own, the caller's row count stands.
    virtual size_t ArrayValuesPerBatch() const { return 0; }

    // Dialect of the statements the layer builds itself (tables opened by
    // name); the defaults are Firebird's.
    virtual std::string QuoteName(const std::string& name) const;
    // One parameter: the table name; one column: the key's columns in order.
    virtual std::string PrimaryKeySql() const;
    virtual std::string InsertDefaultsSql(const std::string& quotedTable) const;
    // No parameter; two columns: the name of each table of the database (not
    // the server's own) and of each of its columns. Empty where asking each
    // table on its own is cheaper.
    virtual std::string TableColumnsSql() const;
};

std::unique_ptr<TSqlSession> NewFirebirdSession();
// MySQL and MariaDB servers through libmariadb (platform/sql/MySession.cpp).
std::unique_ptr<TSqlSession> NewMySqlSession();
