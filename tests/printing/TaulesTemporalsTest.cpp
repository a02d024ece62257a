// Temporary tables and indexes shared by the runs of a listing job: the files
// go with the last table object that uses them.
#include "printing/TaulesTemporals.h"

#include <gtest/gtest.h>

#include <thread>

#include "expr/aliases.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

const std::vector<ZQ7EstrucCamp> kFields = {{"CODIGO", 1, 6, 0}, {"NOMBRE", 1, 20, 0}};

class TemporaryTables : public XbaseToolsFixture {
protected:
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        UseDataDrive();
        // With this prefix an empty table name becomes VLTMP.
        ZQ7GLOB->TablePrefix = "VL";
        OpenDataConnections();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the connections go before the base fixture is torn down.
        FreeDataConnections();
        XbaseToolsFixture::TearDown();
    }
    static bool OnDisk(TZQ7Taula* t) { return FileExists(t->Subdir() + t->TableName()); }
    // The codes go in as 3, 1, 2, so that record order and index order differ and a test can tell
    // which one is in use.
    static void Fill(TZQ7Taula* t) {
        for (const char* c : {"3", "1", "2"}) {
            t->Append();
            t->FieldByName("CODIGO")->SetAsString(c);
            t->FieldByName("NOMBRE")->SetAsString(std::string("N") + c);
            t->Post();
        }
    }
};

TEST_F(TemporaryTables, EmptyNameIsThePrefixTableAndASecondCreateGivesTheSameTable) {
    TLlistaAliases aliases;
    TZQ7TaulaAmbTemporal* a = nullptr;
    TZQ7TaulaAmbTemporal* b = nullptr;
    ASSERT_TRUE(CreateExclusiveTemporaryTable(a, "", &aliases, kFields));
    EXPECT_TRUE(a->Exclusive());
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(aliases.FindTable("VLTMP"), a);
    // The table is entered in the alias list, but hidden.
    EXPECT_FALSE(aliases.GetItem(0).Visible);
    // The name is matched without regard to case. False means nothing was created; b still
    // receives the existing table.
    EXPECT_FALSE(CreateExclusiveTemporaryTable(b, "vltmp", &aliases, kFields));
    EXPECT_EQ(b, a);
    Fill(a);
    ReopenTableShared(a);
    EXPECT_FALSE(a->Exclusive());
    EXPECT_TRUE(a->Active());
    EXPECT_EQ(a->RecordCount(), 3);
    // The path is taken now because the release below ends the table's life, and a must not be
    // used after it.
    const std::string file = a->Subdir() + a->TableName();
    ReleaseJobTemporaryTables(aliases);   // the job's end: the only reference goes
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(aliases.FindTable("VLTMP"), nullptr);
}

// A window's table shared with a job: the job's release leaves the window's
// table and its files; the window's own release deletes them.
TEST_F(TemporaryTables, SharedFileOutlivesTheJobUntilTheLastRelease) {
    TZQ7TaulaAmbTemporal* window = nullptr;
    // Without an alias list no job release reaches this table, so the test frees it itself at the
    // end.
    ASSERT_TRUE(CreateTemporaryTable(window, "LISTA", nullptr, kFields));
    Fill(window);
    window->OpenTemporaryIndex("NOMBRE", 49001);
    EXPECT_EQ(window->SortTag, 49001);
    const std::string indexFile = window->Subdir() + FileBaseName(window->TempIndexFile) + ".CDX";
    EXPECT_TRUE(FileExists(indexFile));
    TLlistaAliases job;
    // A second table object on the same file. It shares the window's counters, which is why they
    // are read through window below, and it has to be opened separately.
    TZQ7TaulaAmbTemporal* run = ShareTemporaryTable(*window);
    job.AddAlias("*LISTA", run, true);
    run->OpenWithRetry();
    run->OpenTemporaryIndex("NOMBRE", 49001);   // joins the window's index
    EXPECT_EQ(window->IndexCounter->Count, 2);
    EXPECT_EQ(window->FileCounter->Count, 2);
    run->First();
    // In record order the first would be N3.
    EXPECT_EQ(run->FieldByName("NOMBRE")->AsString(), "N1");   // in the index's order

    ReleaseJobTemporaryTables(job);
    EXPECT_TRUE(OnDisk(window));
    EXPECT_TRUE(FileExists(indexFile));
    EXPECT_EQ(window->FileCounter->Count, 1);
    // The index has its own counter: its file goes at this last release, while the table's file
    // stays until the table is freed.
    ReleaseTemporaryIndex(window);
    EXPECT_FALSE(FileExists(indexFile));
    const std::string file = window->Subdir() + window->TableName();
    FreeTemporaryTable(window);
    EXPECT_FALSE(FileExists(file));
}

TEST_F(TemporaryTables, ReleasesFromTwoThreadsDeleteTheFilesExactlyOnce) {
    TZQ7TaulaAmbTemporal* first = nullptr;
    ASSERT_TRUE(CreateTemporaryTable(first, "HILOS", nullptr, kFields));
    first->Close();
    std::vector<TZQ7TaulaAmbTemporal*> copies;
    for (int i = 0; i < 300; ++i) copies.push_back(ShareTemporaryTable(*first));   // more than a byte counts
    // The first table's own reference plus 300 copies.
    EXPECT_EQ(first->FileCounter->Count, 301);
    const std::string file = first->Subdir() + first->TableName();
    // Kept apart so that the count can still be read after first has been freed.
    auto counter = first->FileCounter;
    std::thread other([&] {
        // The other thread frees the even positions and this one the odd, 150 each, so no copy is
        // freed twice while both threads lower the same counter from 301 to 1.
        for (size_t i = 0; i < copies.size(); i += 2) FreeTemporaryTable(copies[i]);
    });
    for (size_t i = 1; i < copies.size(); i += 2) FreeTemporaryTable(copies[i]);
    // The count is final only once the other thread has ended.
    other.join();
    EXPECT_EQ(counter->Count, 1);
    EXPECT_TRUE(FileExists(file));
    FreeTemporaryTable(first);
    EXPECT_EQ(counter->Count, 0);
    EXPECT_FALSE(FileExists(file));
}

TEST_F(TemporaryTables, ClosedTableOnlyTurnsSharedAndAJobWithoutTemporaryTablesKeepsItsOwn) {
    TZQ7TaulaAmbTemporal* t = nullptr;
    ASSERT_TRUE(CreateExclusiveTemporaryTable(t, "CERRADA", nullptr, kFields));
    t->Close();
    // Reopening applies only to an open table; a closed one loses its exclusive mode and stays
    // closed.
    ReopenTableShared(t);
    EXPECT_FALSE(t->Exclusive());
    EXPECT_FALSE(t->Active());
    // This table lives on the stack, so the release must neither free it nor drop its alias: only
    // temporary tables are the job's to remove.
    TZQ7Taula plain(nullptr);
    TLlistaAliases job;
    job.AddAlias("PLANA", &plain, true);
    ReleaseJobTemporaryTables(job);
    EXPECT_EQ(job.FindTable("PLANA"), &plain);
    FreeTemporaryTable(t);
}

}  // namespace
