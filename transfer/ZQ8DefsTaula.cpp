// transfer/ZQ8DefsTaula.cpp
#include "transfer/ZQ8DefsTaula.h"

#include <utility>

tZQ8Taula::tZQ8Taula(TSqlConnection& Connection, std::string TableName)
    : TSqlTable(Connection, std::move(TableName)), connection_(Connection) {}

tZQ8Taula::~tZQ8Taula() = default;

void tZQ8Taula::Open() {
    TSqlTable::Open();
    // The state is tested after the open, so a transaction is rolled back whether it was running
    // before or began during the open.
    if (RollbackAfterOpen && connection_.InTransaction()) connection_.Rollback();
}

void tZQ8Taula::Post() { TSqlTable::Post(); }

std::string tZQ8Taula::GetText() const { return Text; }
