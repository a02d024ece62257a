// The payroll product's fixed lists: operation-number pairs, the operation tree
// and the letter-template names, checked entry by entry where a slip in the
// transcription would move a user's rights or lose a template.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/TRVLOperacions.h"

namespace {

// Builds the whole list afresh for one lookup and returns the first match. The -1 for a missing
// number cannot be confused with a real result, as the new numbers expected below run from 1 to
// 30.
int NewOperationOf(int oldNumber) {
    TOperationPairs list;
    MapPayrollOperationNumbers("VL", list);
    for (const auto& p : list)
        if (p.OldNumber == oldNumber) return p.NewNumber;
    return -1;
}

// The first entry with that operation, as the access-rights step looks it up.
const TOperationTreeNode* FindOperation(const TOperationTree& tree, int operation) {
    // The result points into the caller's tree, so it holds only as long as that tree lives and is
    // not rebuilt. With a repeated operation the first entry would win;
    // NodesAndOperationsAreEachListedOnce rules such repeats out.
    for (const auto& e : tree)
        if (e.Operation == operation) return &e;
    return nullptr;
}

}  // namespace

// One lookup and its expected answer; -1 is the same value NewOperationOf gives when the loop
// finds nothing.
struct PairCase {
    int oldNumber;
    int newNumber;   // -1: no pair
};
class OperationPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(OperationPairTest, OldOperationMapsToItsNewNumber) {
    EXPECT_EQ(NewOperationOf(GetParam().oldNumber), GetParam().newNumber) << GetParam().oldNumber;
}

// Old and new numbers overlap: 40 becomes 1, while old 1 becomes 20. A number must therefore go
// through the list once only, since a second pass would turn 40 into 20. The cases with -1 are the
// gap at 7, the number 13 just after the run that ends at 12, 0 and 46 just outside the whole
// range, and 20, which exists only as a new number.
INSTANTIATE_TEST_SUITE_P(Payroll, OperationPairTest, ::testing::Values(
    PairCase{40, 1}, PairCase{42, 2}, PairCase{41, 3}, PairCase{45, 4}, PairCase{43, 5},
    PairCase{39, 6}, PairCase{44, 7}, PairCase{1, 20}, PairCase{2, 21}, PairCase{3, 22},
    PairCase{4, 23}, PairCase{10, 24}, PairCase{11, 25}, PairCase{5, 26}, PairCase{6, 27},
    PairCase{12, 28}, PairCase{8, 29}, PairCase{9, 30},
    PairCase{7, -1}, PairCase{13, -1}, PairCase{0, -1}, PairCase{46, -1}, PairCase{20, -1}));

TEST(OperationPairs, EighteenPairsInTheirOrderReplacingWhatTheListHeld) {
    // The list starts with a pair of its own, so a call that appended would give 19 entries and
    // leave 99 in front.
    TOperationPairs list{{99, 99}};
    MapPayrollOperationNumbers("QF", list);
    // A fatal check, because list[7] and back() below may be read only when the entries are there.
    // Index 7 is where the second block starts, after the seven old numbers 39 to 45.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(list.front().OldNumber, 40);
    EXPECT_EQ(list[7].OldNumber, 1);
    EXPECT_EQ(list.back().OldNumber, 9);
    EXPECT_EQ(list.back().NewNumber, 30);
}

// The three values of one tree entry: the operation is the search key, parent and node are what
// must be found with it.
struct TreeCase {
    int operation;
    int parent;
    int node;
};
class OperationTreeTest : public ::testing::TestWithParam<TreeCase> {};

TEST_P(OperationTreeTest, OperationIsFoundUnderItsNode) {
    TOperationTree tree;
    BuildPayrollOperationTree("VL", tree);
    const TOperationTreeNode* e = FindOperation(tree, GetParam().operation);
    // Ends the case when the operation is missing, before e is dereferenced.
    ASSERT_NE(e, nullptr) << GetParam().operation;
    EXPECT_EQ(e->Parent, GetParam().parent) << GetParam().operation;
    EXPECT_EQ(e->Node, GetParam().node) << GetParam().operation;
}

// One entry of every row of the tree, first and last entries included.
INSTANTIATE_TEST_SUITE_P(Payroll, OperationTreeTest, ::testing::Values(
    TreeCase{10305, 1000, 1017}, TreeCase{10110, 1000, 1013}, TreeCase{10111, 15000, 15000},
    TreeCase{10100, 15000, 15002}, TreeCase{10205, 1000, 1026}, TreeCase{10199, 1000, 1020},
    TreeCase{10103, 1001, 15005}, TreeCase{10210, 15005, 16566}, TreeCase{10105, 1002, 18000},
    TreeCase{10033, 18000, 18005}, TreeCase{10106, 1002, 18050}, TreeCase{10046, 18050, 18052},
    TreeCase{10047, 18050, 18057}, TreeCase{10107, 1002, 18100}, TreeCase{10059, 18100, 18102},
    TreeCase{10058, 18100, 18108}, TreeCase{10126, 1003, 15009}, TreeCase{10122, 1003, 15015},
    TreeCase{10201, 1003, 15017}, TreeCase{10136, 1004, 18150}, TreeCase{10005, 18150, 18155},
    TreeCase{10074, 18150, 18162}, TreeCase{10123, 1004, 18200}, TreeCase{10137, 18200, 18207},
    TreeCase{10130, 1004, 18250}, TreeCase{10007, 18250, 18259}, TreeCase{10011, 18250, 18262},
    TreeCase{10134, 1004, 18300}, TreeCase{10078, 18300, 18305}, TreeCase{10104, 18301, 18306},
    TreeCase{10079, 18301, 18309}, TreeCase{10139, 1004, 18350}, TreeCase{10087, 18350, 18356},
    TreeCase{10141, 1004, 18400}, TreeCase{10088, 18400, 18406}, TreeCase{10132, 1004, 18450},
    TreeCase{10083, 18450, 18455}, TreeCase{10133, 1004, 18500}, TreeCase{10097, 18500, 18502},
    TreeCase{10098, 18500, 18510}, TreeCase{10202, 1006, 1030}, TreeCase{10208, 1006, 15027},
    TreeCase{10302, 1007, 1040}, TreeCase{10232, 1007, 1044}, TreeCase{10308, 1008, 1051},
    TreeCase{10259, 1009, 1062}, TreeCase{10263, 1062, 1232}, TreeCase{10260, 1062, 1266}));

TEST(OperationTree, HoldsEntriesPerParentAsTheNewerSeriesDefinesThem) {
    TOperationTree tree{{1, 2, 3}};
    BuildPayrollOperationTree("VL", tree);
    // The 120 entries are the sum of the counts per parent below, so adding or removing an entry
    // means changing both figures.
    ASSERT_EQ(tree.size(), 120u);
    std::map<int, int> perParent;
    for (const auto& e : tree) ++perParent[e.Parent];
    const std::map<int, int> expected = {
        {1000, 4}, {15000, 3}, {1001, 3}, {15005, 1}, {1002, 3}, {18000, 4}, {18050, 6},
        {18100, 7}, {1003, 8}, {1004, 8}, {18150, 11}, {18200, 5}, {18250, 11}, {18300, 4},
        {18301, 4}, {18350, 5}, {18400, 5}, {18450, 4}, {18500, 9}, {1006, 6}, {1007, 4},
        {1008, 1}, {1009, 1}, {1062, 3}};
    // Comparing whole maps also catches a parent that is not expected at all. An entry moved from
    // 1003 to 1004 would keep the total at 120 but give 7 and 9 instead of 8 and 8.
    EXPECT_EQ(perParent, expected);
    EXPECT_EQ(tree.front().Node, 1017);
    EXPECT_EQ(tree.back().Node, 1266);
}

// insert().second is false for a value already in the set, so a repeat is reported with its
// number. FindOperation depends on this, as it stops at the first entry with the operation.
TEST(OperationTree, NodesAndOperationsAreEachListedOnce) {
    TOperationTree tree;
    BuildPayrollOperationTree("VL", tree);
    std::set<int> nodes, operations;
    for (const auto& e : tree) {
        EXPECT_TRUE(nodes.insert(e.Node).second) << e.Node;
        EXPECT_TRUE(operations.insert(e.Operation).second) << e.Operation;
        EXPECT_GE(e.Operation, 10000);
        EXPECT_LE(e.Operation, 10310);
    }
}

// Checks the link both ways: node 1017 carries no other operation, and 10305 appears under no
// other node.
TEST(OperationTree, Node1017OnlyForOperation10305) {
    TOperationTree tree;
    BuildPayrollOperationTree("VL", tree);
    for (const auto& e : tree)
        if (e.Node == 1017) EXPECT_EQ(e.Operation, 10305);
        else EXPECT_NE(e.Operation, 10305);
}

// Entries name 18301 as their parent although no entry has it as its own node. Four children
// within 18306 to 18309, with nodes listed once, means that each of those four numbers is used.
TEST(OperationTree, Parent18301IsNoNodeOfTheList) {
    TOperationTree tree;
    BuildPayrollOperationTree("VL", tree);
    int children = 0;
    for (const auto& e : tree) {
        EXPECT_NE(e.Node, 18301);
        if (e.Parent == 18301) {
            ++children;
            EXPECT_GE(e.Node, 18306);
            EXPECT_LE(e.Node, 18309);
        }
    }
    EXPECT_EQ(children, 4);
}

TEST(TemplateNames, HundredAndThreeNamesSortedWithTwoTwice) {
    TStringList list;
    list.Add("OLD");
    ListPayrollTemplateNames("XX", list);
    ASSERT_EQ(list.Count(), 103);
    EXPECT_EQ(list.IndexOf("OLD"), -1);
    // Neighbours may compare equal, which the two repeated names need; a strict comparison would
    // fail on them.
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(AnsiCompareText(list[i - 1], list[i]), 0) << list[i - 1] << " " << list[i];
    std::map<std::string, int> counts;
    for (int i = 0; i < list.Count(); ++i) ++counts[list[i]];
    // 103 entries less the two repeats give 101 different names. The size is read before the
    // lookups below, because operator[] would add an entry for a name that is not there.
    EXPECT_EQ(counts.size(), 101u);
    EXPECT_EQ(counts["VLE_191"], 2);
    EXPECT_EQ(counts["VLC_191"], 2);
}

struct NameCase {
    const char* name;
    bool listed;
};
class TemplateNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemplateNameTest, NameIsListedOrNot) {
    TStringList list;
    ListPayrollTemplateNames("VL", list);
    // IndexOf gives -1 for a name not in the list, so any index from 0 up counts as listed.
    EXPECT_EQ(list.IndexOf(GetParam().name) >= 0, GetParam().listed) << GetParam().name;
}

// Several cases sit on both sides of a series' end: F005 is listed and F006 is not, and likewise
// I018 and I019, P007 and P008, T014 and T015. F1 and F000 show that numbers have three digits and
// start at 001. VLET_PAT has no VLCT_PAT beside it, so the E and C names cannot be derived from
// each other.
INSTANTIATE_TEST_SUITE_P(Payroll, TemplateNameTest, ::testing::Values(
    NameCase{"VLE_F001", true}, NameCase{"VLC_F005", true}, NameCase{"VLE_F006", false},
    NameCase{"VLE_I001", true}, NameCase{"VLC_I018", true}, NameCase{"VLE_I019", false},
    NameCase{"VLE_P007", true}, NameCase{"VLC_P008", false}, NameCase{"VLC_T014", true},
    NameCase{"VLE_T015", false}, NameCase{"VLE_200", true}, NameCase{"VLC_239", true},
    NameCase{"VLE_FIN", true}, NameCase{"VLC_LIQ", true}, NameCase{"VLEP_CDI", true},
    NameCase{"VLCP_CDI", true}, NameCase{"VLET_PAT", true}, NameCase{"VLCT_PAT", false},
    NameCase{"VLE_F1", false}, NameCase{"VLE_F000", false}));
