/*
 * Checks the component and collection classes by what they report: names, owners, indexes,
 * exception texts and the order of notices. TProbe writes its notices and its own end into a log
 * that the test owns, so the log has to outlive the probes. Class descriptions come from functions
 * that build them once and return the same pointer each time, which the registry tests compare.
 * The registry is shared by the tests in this program, so those that register a class also take it
 * out again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/rtl/CaseNames.h"
#include "platform/rtl/Classes.h"

namespace {

// A component that records what it is told.
class TProbe : public TComponent {
public:
    explicit TProbe(TComponent* owner, std::vector<std::string>* log = nullptr) : TComponent(owner), log_(log) {}
    // This body runs before the base destructor, so the name can still be read. An owner thus logs
    // itself before the components that its base destructor frees.
    ~TProbe() override {
        if (log_) log_->push_back("free " + Name());
    }
    // A probe's notice about itself is not logged. The base must still be called, or its own
    // handling of the leaving component would be skipped.
    void Notification(TComponent* c, TOperation op) override {
        if (log_ && op == opRemove && c != this) log_->push_back(Name() + " told " + c->Name() + " leaves");
        TComponent::Notification(c, op);
    }

private:
    std::vector<std::string>* log_;
};

// The factory lambda takes any TPersistent as owner; one that is not a TComponent becomes null in
// the cast and gives a probe without owner.
const TClassInfo* ProbeClass() {
    static const TClassInfo* c = &DescribeClass<TProbe>("TProbe", ComponentClassInfo(),
                                                        [](TPersistent* o) -> TPersistent* {
                                                            return new TProbe(dynamic_cast<TComponent*>(o));
                                                        });
    return c;
}

class TUndescribed : public TComponent {
public:
    using TComponent::TComponent;
};

TEST(Components, OwnerFreesItsComponentsLastFirst) {
    std::vector<std::string> log;
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName("Owner1");
    auto* a = new TProbe(owner, &log);
    a->SetName("A");
    auto* b = new TProbe(owner, &log);
    b->SetName("B");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(a->Owner(), owner);
    delete owner;
    std::vector<std::string> frees;
    // Notices of leaving components stand in the same log, so only the "free" lines are compared.
    // B was added last and goes first.
    for (auto& l : log)
        if (l.rfind("free", 0) == 0) frees.push_back(l);
    EXPECT_EQ(frees, (std::vector<std::string>{"free Owner1", "free B", "free A"}));
}

// The two probes have no owner in common, so the notice can only come from the FreeNotification
// request.
TEST(Components, FreeNotificationTellsTheOtherComponent) {
    std::vector<std::string> log;
    TProbe watcher(nullptr, &log);
    watcher.SetName("Watcher");
    auto* watched = new TProbe(nullptr, &log);
    watched->SetName("Watched");
    watched->FreeNotification(&watcher);
    delete watched;
    EXPECT_NE(std::find(log.begin(), log.end(), "Watcher told Watched leaves"), log.end());
    // The watcher forgot it: freeing the watcher later must not touch the dead component.
}

// Here the watched component is not deleted directly but goes down with its owner, and the
// outsider must be told all the same.
TEST(Components, FreeingAnOwnerTellsThoseThatAskedOfEachComponent) {
    std::vector<std::string> log;
    auto* owner = new TProbe(nullptr, &log);
    owner->SetName("Owner1");
    TProbe outsider(nullptr, &log);
    outsider.SetName("Outsider");
    auto* a = new TProbe(owner, &log);
    a->SetName("A");
    a->FreeNotification(&outsider);
    delete owner;
    EXPECT_NE(std::find(log.begin(), log.end(), "Outsider told A leaves"), log.end());
}

TEST(Components, OwnerHearsOfEachComponentLeaving) {
    std::vector<std::string> log;
    TProbe owner(nullptr, &log);
    owner.SetName("Owner1");
    auto* child = new TProbe(&owner, &log);
    child->SetName("Child");
    delete child;
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "Owner1 told Child leaves"), log.end());
}

TEST(Components, FindsComponentsByNameWithoutRegardToCase) {
    TComponent owner(nullptr);
    auto* c = new TComponent(&owner);
    c->SetName("Label1");
    EXPECT_EQ(owner.FindComponent("LABEL1"), c);
    EXPECT_EQ(owner.FindComponent("Label2"), nullptr);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
}

struct BadNameCase {
    const char* name;
    const char* message;
};
// Gives the case a printable name: "a b" becomes "a_20b", while "a.b" stays as it is.
void PrintTo(const BadNameCase& c, std::ostream* os) { PrintCaseName(os, c.name); }
class ComponentNameTest : public ::testing::TestWithParam<BadNameCase> {};

// The first component holds "Taken" so that "taken" clashes by letter case alone. A refused name
// must leave the component unnamed, not half renamed.
TEST_P(ComponentNameTest, RefusesNamesThatCannotBeStreamed) {
    TComponent owner(nullptr);
    auto* first = new TComponent(&owner);
    first->SetName("Taken");
    auto* c = new TComponent(&owner);
    try {
        c->SetName(GetParam().name);
        FAIL() << "accepted " << GetParam().name;
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, GetParam().message);
    }
    EXPECT_EQ(c->Name(), "");
}

INSTANTIATE_TEST_SUITE_P(Components, ComponentNameTest, ::testing::Values(
    BadNameCase{"taken", "A component named taken already exists"},
    BadNameCase{"1abc", "'1abc' is not a valid component name"},
    BadNameCase{"a b", "'a b' is not a valid component name"},
    BadNameCase{"a.b", "'a.b' is not a valid component name"}));

TEST(Components, ComponentIndexMovesWithinTheOwner) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    auto* c = new TComponent(&owner);
    // The others keep their order and shift up: a, b, c becomes c, a, b, so b goes from index 1 to
    // 2. Index 3 is then one past the end.
    c->SetComponentIndex(0);
    EXPECT_EQ(owner.Components(0), c);
    EXPECT_EQ(owner.Components(1), a);
    EXPECT_EQ(owner.Components(2), b);
    EXPECT_EQ(b->ComponentIndex(), 2);
    EXPECT_THROW(owner.Components(3), EListError);
}

// The state must reach a component that was there before the call and also one added later.
TEST(Components, DesigningStateReachesOwnedComponents) {
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    owner.SetDesigning(true);
    EXPECT_TRUE(a->HasState(csDesigning));
    auto* b = new TComponent(&owner);
    EXPECT_TRUE(b->HasState(csDesigning));
}

TEST(ClassNames, DescribedAndUndescribedClasses) {
    // Describes the class before its name is asked for, so the test does not depend on another one
    // having run first.
    ProbeClass();
    TProbe p(nullptr);
    EXPECT_EQ(p.ClassName(), "TProbe");
    EXPECT_TRUE(p.InheritsFrom("TComponent"));
    EXPECT_TRUE(p.InheritsFrom("tpersistent"));
    EXPECT_FALSE(p.InheritsFrom("TCollection"));
    TUndescribed u(nullptr);
    EXPECT_EQ(u.ClassName(), "TUndescribed");
    // Streams it with the properties of its nearest described base.
    EXPECT_NE(u.ClassInfo()->FindProp("Tag"), nullptr);
}

// Registrations are not counted: after two of them, a single UnRegisterClass removes the class.
// GetClass answers null for an unknown name where FindClass throws.
TEST(ClassRegistry, RegistersFindsAndUnregisters) {
    const TClassInfo* probe = ProbeClass();
    RegisterClass(probe);
    RegisterClass(probe);   // twice is harmless
    EXPECT_EQ(GetClass("tprobe"), probe);
    EXPECT_EQ(FindClass("TProbe"), probe);
    UnRegisterClass(probe);
    EXPECT_EQ(GetClass("TProbe"), nullptr);
    try {
        FindClass("TProbe");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message, "Class TProbe not found");
    }
}

// What decides is the description's address, not its name: the same pointer may be registered
// again, but another one with an equal name is refused. Unregistering compares in the same way, so
// the impostor cannot remove the real entry.
TEST(ClassRegistry, RefusesAnotherClassUnderATakenName) {
    RegisterClass(ProbeClass());
    TClassInfo impostor;
    impostor.Name = "TProbe";
    try {
        RegisterClass(&impostor);
        FAIL();
    } catch (const EFilerError& e) {
        EXPECT_EQ(e.Message, "A class named TProbe already exists");
    }
    EXPECT_EQ(GetClass("TProbe"), ProbeClass());
    UnRegisterClass(&impostor);   // not the registered one: no effect
    EXPECT_EQ(GetClass("TProbe"), ProbeClass());
    UnRegisterClass(ProbeClass());
}

TEST(IntegerIdents, ColoursCursorsAndCharsets) {
    std::string ident;
    int v = 0;
    EXPECT_TRUE(ColorToIdent(0xC0C0C0, ident));
    EXPECT_EQ(ident, "clSilver");
    EXPECT_FALSE(ColorToIdent(0x123456, ident));
    EXPECT_TRUE(IdentToColor("clbtnface", v));
    // The constant is unsigned and too large for int, so it is cast to the negative number that v
    // holds.
    EXPECT_EQ(v, static_cast<int>(0xFF00000F));
    EXPECT_TRUE(CursorToIdent(-22, ident));
    EXPECT_EQ(ident, "crSizeAll");
    // Two names share -22: crSize is accepted when reading, but the way back gives crSizeAll.
    EXPECT_TRUE(IdentToCursor("crSize", v));
    EXPECT_EQ(v, -22);
    EXPECT_TRUE(CharsetToIdent(255, ident));
    EXPECT_EQ(ident, "OEM_CHARSET");
    EXPECT_FALSE(IdentToCharset("KOI8_CHARSET", v));
}

class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string Text;
    // A source of another class, or null, fails the cast and is left to the base.
    void Assign(const TPersistent* source) override {
        if (auto* o = dynamic_cast<const TNamedItem*>(source)) Text = o->Text;
        else TCollectionItem::Assign(source);
    }
};

const TClassInfo* NamedItemClass() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TNamedItem>("TNamedItem", CollectionItemClassInfo(),
                                                   [](TPersistent* o) -> TPersistent* {
                                                       return new TNamedItem(dynamic_cast<TCollection*>(o));
                                                   });
        // Adds the property only to an empty list, so a description that already has it does not
        // get it twice.
        if (ci.Props.empty()) ci.AddString("Text").Member(&TNamedItem::Text);
        return &ci;
    }();
    return c;
}

// Ids are 0, 1, 2 for a, b, c and stay with the items. Moving c to the front gives c, a, b, so
// Delete(1) removes a, and b is still found by id 1.
TEST(Collections, ItemsKeepIdsAcrossMovesAndDeletes) {
    TCollection col(NamedItemClass());
    auto* a = static_cast<TNamedItem*>(col.Add());
    auto* b = static_cast<TNamedItem*>(col.Add());
    auto* c = static_cast<TNamedItem*>(col.Add());
    EXPECT_EQ(a->ID(), 0);
    EXPECT_EQ(c->ID(), 2);
    c->SetIndex(0);
    EXPECT_EQ(col.Items(0), c);
    EXPECT_EQ(a->Index(), 1);
    col.Delete(1);
    EXPECT_EQ(col.Count(), 2);
    EXPECT_EQ(col.FindItemID(1), b);
    EXPECT_EQ(col.FindItemID(0), nullptr);
    auto* d = col.Add();
    EXPECT_EQ(d->ID(), 3);   // ids are never reused
    delete b;                // an item freed on its own leaves its collection
    EXPECT_EQ(col.Count(), 2);
    EXPECT_THROW(col.Items(5), EListError);
}

TEST(Collections, AssignCopiesTheItems) {
    TCollection src(NamedItemClass()), dst(NamedItemClass());
    static_cast<TNamedItem*>(src.Add())->Text = "one";
    static_cast<TNamedItem*>(src.Add())->Text = "two";
    dst.Add();
    dst.Assign(&src);
    // The item dst had before is replaced, not kept: the count is 2, not 3. The items are new
    // objects, so each collection owns its own.
    ASSERT_EQ(dst.Count(), 2);
    EXPECT_EQ(static_cast<TNamedItem*>(dst.Items(1))->Text, "two");
    EXPECT_NE(dst.Items(0), src.Items(0));
}

TEST(Persistent, AssignBetweenUnrelatedClassesFails) {
    TCollection col(NamedItemClass());
    TComponent comp(nullptr);
    try {
        comp.Assign(&col);
        FAIL();
    } catch (const EConvertError& e) {
        // The source is named first and the target second, each by its own class.
        EXPECT_EQ(e.Message, "Cannot assign a TCollection to a TComponent");
    }
}

}  // namespace
