#pragma once
#include <string>
#include <vector>

#include "platform/sql/SqlConnection.h"

// Splits a script into statements on ";". A line "SET TERM x ;" (Firebird) or
// "DELIMITER x" (MySQL) changes the terminator; quoted texts, quoted names
// and comments never end a statement. Empty statements are dropped.
std::vector<std::string> SplitSqlScript(const std::string& text);

// A script runner on a connection: its items run in order, each split into
// statements. CREATE DATABASE runs without a connection and leaves the
// connection attached to the new database; COMMIT and ROLLBACK act on the
// connection's transaction; SET NAMES, SET SQL DIALECT and SET AUTODDL are
// the client's business and skipped.
struct TSqlScriptItem {
    std::string Name;
    std::string SQL;
};

class TSqlScript {
public:
    explicit TSqlScript(TSqlConnection& connection) : conn_(connection) {}

    std::vector<TSqlScriptItem> SQLScripts;
    // false: the first error is raised (after being counted);
    // true: errors are counted and the run goes on.
    bool ContinueOnError = false;

    // Runs every item; true when no statement failed.
    bool ExecuteAll();
    int TotalErrors = 0;
    std::vector<std::string> Errors;

    // Empties the items and makes one item "root" holding sql.
    void SetRoot(const std::string& sql);

private:
    void RunStatement(const std::string& statement);
    TSqlConnection& conn_;
};
