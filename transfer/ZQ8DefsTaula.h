// transfer/ZQ8DefsTaula.h: the newer series' unit ZQ8.Defs.Taula.
#pragma once

#include <string>

#include "platform/sql/SqlConnection.h"

// The newer series' table: a table opened by name with two additions, a flag
// that rolls the connection's transaction back once the table is open and a
// text. Both are off and empty unless set; with the flag off the table opens,
// reads and posts exactly like the plain table.
class tZQ8Taula : public TSqlTable {
public:
    tZQ8Taula(TSqlConnection& Connection, std::string TableName);
    virtual ~tZQ8Taula();

    bool RollbackAfterOpen = false;
    std::string Text;

    // Opens as the plain table does; then, with RollbackAfterOpen and the
    // connection inside a transaction, rolls that transaction back.
    virtual void Open();
    // Posts as the plain table does; every exception goes through unchanged.
    virtual void Post();
    virtual std::string GetText() const;

private:
    TSqlConnection& connection_;
};
