// The sorted table: an expression an index already has selects that index;
// any other builds a temporary index that lives while the table is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZQ7TAULAFixture.h"
#include "platform/win/WinFiles.h"
#include "xbase/Noutable.h"

namespace {

class NoutableTest : public ZQ7TAULAFixture {
protected:
  // The table belongs to tables_; the returned pointer is good until its entry is removed.
  NouTTable* Sorted() {
    auto* t = new NouTTable(nullptr);
    tables_.emplace_back(t);
    t->SetSubdir("D:\\DATOS");
    t->SetTableName("VLNOM01.DBF");
    return t;
  }
  // Files of the data folder the temporary indexes leave.
  int TempFiles() {
    TSearchRec r;
    int n = 0;
    for (int rc = FindFirst(root_ + "/D/DATOS/KvTMP*", faAnyFile, r); rc == 0; rc = FindNext(r)) ++n;
    FindClose(r);
    return n;
  }
  // Walks the table in its current order, so the result shows which index is active; the cursor is
  // left at the end.
  static std::vector<std::string> Names(TZQ7Taula* t) {
    std::vector<std::string> out;
    for (t->First(); !t->Eof(); t->Next()) out.push_back(TrimRight(t->FieldByName("NOMBRE")->AsString()));
    return out;
  }
  const std::vector<std::string> byName{"GARBANZO", "GARCIA", "GARCIA LUIS", "LOPEZ", std::string("MU\xA5OZ")};
};

// An order served by an existing tag leaves ExpresioOrdre empty, since nothing has to be rebuilt
// on reopening.
TEST_F(NoutableTest, ExpressionOfAnExistingIndexInCapitalsSelectsIt) {
  NouTTable* t = Sorted();
  TZQ7Taula* base = t;
  OpenTableByNumber(base, 1001);
  t->SetExpresioOrdre("NOMBRE");
  EXPECT_EQ(t->IndexName(), "TAG2");
  EXPECT_EQ(t->ExpresioOrdre(), "");
  EXPECT_EQ(TempFiles(), 0);
  EXPECT_EQ(Names(t), byName);
}

// The match with existing index expressions is case-sensitive: "nombre" sorts the same rows the
// same way, but through an index of its own.
TEST_F(NoutableTest, LowerCaseExpressionBuildsATemporaryIndex) {
  NouTTable* t = Sorted();
  TZQ7Taula* base = t;
  OpenTableByNumber(base, 1001);
  t->SetExpresioOrdre("nombre");
  EXPECT_EQ(t->ExpresioOrdre(), "nombre");
  EXPECT_EQ(t->IndexName(), TempIndexTagName(t));
  EXPECT_GT(TempFiles(), 0);
  EXPECT_EQ(Names(t), byName);
}

// The order is dropped, not deferred: opening later builds no index.
TEST_F(NoutableTest, OrderAskedOnAClosedTableIsNotKept) {
  NouTTable* t = Sorted();
  t->SetExpresioOrdre("IMPORTE");
  EXPECT_EQ(t->ExpresioOrdre(), "");
  t->OpenWithRetry();
  EXPECT_TRUE(t->TempIndexFile.empty());
  EXPECT_EQ(TempFiles(), 0);
}

// Close removes the index files but keeps the expression, from which the next opening builds them
// again. Both sharing modes are run.
TEST_F(NoutableTest, ReopeningRebuildsTheTemporaryIndexAndDestroyDropsIt) {
  for (bool exclusive : {false, true}) {
    NouTTable* t = Sorted();
    t->SetExclusive(exclusive);
    t->OpenWithRetry();
    t->SetExpresioOrdre("IMPORTE");
    // This order differs from byName, so a table still sorted by name would fail.
    std::vector<std::string> byAmount{"GARCIA LUIS", "LOPEZ", "GARBANZO", "GARCIA", std::string("MU\xA5OZ")};
    EXPECT_EQ(Names(t), byAmount);
    t->Close();
    EXPECT_EQ(t->ExpresioOrdre(), "IMPORTE");
    EXPECT_EQ(TempFiles(), 0);
    t->OpenWithRetry();
    EXPECT_FALSE(t->TempIndexFile.empty());
    EXPECT_EQ(Names(t), byAmount);
    // Destroys the table while it is open, so the destructor has to remove the index files without
    // a Close before it.
    tables_.pop_back();
    EXPECT_EQ(TempFiles(), 0) << "exclusive " << exclusive;
  }
}

}  // namespace
