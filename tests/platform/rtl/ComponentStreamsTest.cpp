/*
 * Tests the component streaming system from single values up to whole object trees. TWidget, with
 * its font, items, child widgets and hand-written class descriptions, supplies a property of each
 * kind; the fixture's Write and Read carry it through memory streams, and the text conversions
 * make the bytes readable or build input no writer would produce. Classes must be registered
 * before a stream that names them is read. Later tests drive TWriter and TReader directly for
 * tags, number formats and the string forms kept between reading and saving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/rtl/CaseNames.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/StringList.h"

namespace {

// The order matters: the name list given to AddEnum is matched to these values by position, alNone
// being 0.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// FontClass describes these fields without defaults, so each of them appears in a stream even when
// it still has the value set here.
class TTestFont : public TPersistent {
public:
    int Charset = 1;
    int Color = 0;
    int Height = -11;
    std::string Name = "Arial";
    uint32_t Style = 0;
};

class TTestItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    std::string Alias;
    bool Visible = true;
    // A reference only: the item does not own the component. In the stream it is found again by
    // name, so the target must be part of the tree that is read.
    TComponent* Taula = nullptr;
};

// A component with a property of every kind, a nested font, a string list, a
// collection, two defined properties and child widgets.
class TWidget : public TComponent {
public:
    // The collection is given the class of its items, which is how Add and the reader can create
    // TTestItem objects without knowing the type.
    explicit TWidget(TComponent* owner)
        : TComponent(owner), Font(new TTestFont), Lines(new TStringList), Items(new TCollection(ItemClass(), this)) {}
    // Parent and child may be destroyed in either order, so both links are cut: this widget leaves
    // its parent's Kids, and its own children forget it. Otherwise a child that dies later would
    // reach into a destroyed list.
    ~TWidget() override {
        if (ParentWidget) {
            auto& k = ParentWidget->Kids;
            k.erase(std::remove(k.begin(), k.end(), this), k.end());
        }
        for (TWidget* k : Kids) k->ParentWidget = nullptr;
    }

    int Left = 0;
    int Color = 0xFFFFFF;
    int Cursor = 0;
    TAlign Align = alNone;
    bool Enabled = true;
    uint32_t Anchors = 3;   // akLeft, akTop
    double Ratio = 0;
    float Small = 0;
    Currency Amount;
    TDateTime When = 0;
    std::string Caption;
    char Accel = 'A';
    int64_t Big = 0;
    Variant Extra;
    // The method property is held as the name of its handler, so it can be compared as plain text.
    std::string OnClick;
    TComponent* Link = nullptr;
    std::unique_ptr<TTestFont> Font;
    std::unique_ptr<TStringList> Lines;
    std::unique_ptr<TCollection> Items;
    std::vector<uint8_t> Blob;
    std::string Note;
    // These two are probes for the tests: how often Loaded ran, and whether Link was already
    // resolved at that moment.
    int LoadedCalls = 0;
    bool LinkSetWhenLoaded = false;

    TWidget* ParentWidget = nullptr;
    std::vector<TWidget*> Kids;

    TTestFont* GetFont() const { return Font.get(); }
    TStringList* GetLines() const { return Lines.get(); }
    TCollection* GetItems() const { return Items.get(); }

    // One function serves both directions: the reader uses the first lambda of each pair, the
    // writer the second. The last argument says whether there is anything to write, so an empty
    // Blob or Note leaves no trace in the stream. The binary reader takes the size of the stream
    // it is handed as the size of the data.
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Blob", [this](TStream& s) { Blob.resize(static_cast<size_t>(s.Size())); s.ReadBuffer(Blob.data(), s.Size()); },
            [this](TStream& s) { s.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }, !Blob.empty());
        filer.DefineProperty(
            "Note", [this](TReader& r) { Note = r.ReadString(); }, [this](TWriter& w) { w.WriteString(Note); },
            !Note.empty());
    }
    // Lists children by parent and not by owner. This decides the nesting in the stream, where a
    // widget inside a panel is written within the panel's record.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TWidget* k : Kids) proc(k);
    }
    bool HasParent() const override { return ParentWidget != nullptr; }
    TComponent* GetParentComponent() const override { return ParentWidget; }
    // A parent that is null or not a TWidget is ignored. Call it for a widget that has no parent
    // yet, since it does not take the widget out of an earlier parent's Kids.
    void SetParentComponent(TComponent* parent) override {
        if (auto* p = dynamic_cast<TWidget*>(parent)) {
            ParentWidget = p;
            p->Kids.push_back(this);
        }
    }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
        LinkSetWhenLoaded = Link != nullptr;
    }

    static const TClassInfo* ItemClass();
    static const TClassInfo* Class();
};

const TClassInfo* FontClass() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TTestFont>("TTestFont", PersistentClassInfo());
        // Properties are added only to a description that has none, so they cannot be entered
        // twice should DescribeClass return one already filled.
        if (ci.Props.empty()) {
            ci.AddIntegerNoDefault("Charset", &CharsetIdents).Member(&TTestFont::Charset);
            ci.AddIntegerNoDefault("Color", &ColorIdents).Member(&TTestFont::Color);
            ci.AddIntegerNoDefault("Height").Member(&TTestFont::Height);
            ci.AddString("Name").Member(&TTestFont::Name);
            // NoDefault takes back the default of 0 just given, so that an empty style is still
            // written, as "Font.Style = []".
            ci.AddSet("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, 0).Member(&TTestFont::Style).NoDefault();
        }
        return &ci;
    }();
    return c;
}

const TClassInfo* TWidget::ItemClass() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TTestItem>("TTestItem", CollectionItemClassInfo(),
                                                  [](TPersistent* o) -> TPersistent* {
                                                      // The owner passed to the factory is the collection,
                                                      // which TCollectionItem's constructor expects; the
                                                      // cast turns any other owner into null.
                                                      return new TTestItem(dynamic_cast<TCollection*>(o));
                                                  });
        if (ci.Props.empty()) {
            ci.AddString("Alias").Member(&TTestItem::Alias);
            ci.AddClass("Taula").Member(&TTestItem::Taula);
            ci.AddBoolean("Visible", true).Member(&TTestItem::Visible);
        }
        return &ci;
    }();
    return c;
}

const TClassInfo* TWidget::Class() {
    static const TClassInfo* c = [] {
        // Describes the font class first. Nothing else calls FontClass, and without a description
        // the Font property would have no sub-properties to stream.
        FontClass();
        TClassInfo& ci = DescribeClass<TWidget>("TWidget", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TWidget(dynamic_cast<TComponent*>(o));
        });
        if (ci.Props.empty()) {
            // The order of these calls is the order in the stream, which the expected texts below
            // depend on. Having no default, Left is written even when it is 0.
            ci.AddIntegerNoDefault("Left").Member(&TWidget::Left);
            ci.AddInteger("Color", 0xFFFFFF, &ColorIdents).Member(&TWidget::Color);
            ci.AddInteger("Cursor", 0, &CursorIdents).Member(&TWidget::Cursor);
            ci.AddEnum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"}, alNone)
                .Member(&TWidget::Align);
            ci.AddBoolean("Enabled", true).Member(&TWidget::Enabled);
            // The default 3 is a bit mask by position in the list: bit 0 for akLeft and bit 1 for
            // akTop. It must agree with the member's initial value, or an omitted property would
            // read back differently.
            ci.AddSet("Anchors", {"akLeft", "akTop", "akRight", "akBottom"}, 3).Member(&TWidget::Anchors);
            ci.AddFloat("Ratio").Member(&TWidget::Ratio);
            ci.AddFloat("Small", fkSingle).Member(&TWidget::Small);
            ci.AddFloat("Amount", fkCurrency).Member(&TWidget::Amount);
            ci.AddFloat("When", fkDate).Member(&TWidget::When);
            ci.AddString("Caption").Member(&TWidget::Caption);
            ci.AddChar("Accel", 'A').Member(&TWidget::Accel);
            ci.AddInt64("Big", 0).Member(&TWidget::Big);
            ci.AddVariant("Extra").Member(&TWidget::Extra);
            ci.AddMethod("OnClick").Member(&TWidget::OnClick);
            ci.AddClass("Link").Member(&TWidget::Link);
            ci.AddClass("Font").Member(&TWidget::Font);
            // Lines and Items have a getter but a null setter: the reader fills the object that is
            // already there and never replaces it. The cast only gives the null a type from which
            // the template can deduce its arguments.
            ci.AddClass("Lines").Access(&TWidget::GetLines, static_cast<void (TWidget::*)(TStringList*)>(nullptr));
            ci.AddClass("Items").Access(&TWidget::GetItems, static_cast<void (TWidget::*)(TCollection*)>(nullptr));
        }
        return &ci;
    }();
    return c;
}

class ComponentStreamsTest : public ::testing::Test {
protected:
    // The reader creates child objects from the class name in the stream, so TWidget has to be
    // known by name before any Read.
    void SetUp() override { RegisterClass(TWidget::Class()); }

    static std::string Write(TComponent* root) {
        TMemoryStream s;
        WriteComponentToStream(s, root);
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
    // With a null root the reader creates the object itself, and the caller must delete it.
    // Without onError a problem is thrown as an exception; with it, the handler decides whether
    // reading goes on.
    static TComponent* Read(const std::string& bytes, TComponent* root, TReaderError onError = nullptr) {
        TStringStream s(bytes);
        s.SetPosition(0);
        TReader r(s);
        r.OnError = std::move(onError);
        return r.ReadRootComponent(root);
    }
};

// Shows both sides of the rule on an untouched widget. Color, Enabled and Anchors equal their
// defaults and are left out, while Left and the font's fields have no default and are written. The
// empty collection still appears as "<>", but the empty string list does not.
TEST_F(ComponentStreamsTest, WritesOnlyValuesThatDifferFromTheirDefaults) {
    TWidget w(nullptr);
    w.SetName("W1");
    EXPECT_EQ(ObjectBinaryToText(Write(&w)),
              "object W1: TWidget\n"
              "  Left = 0\n"
              "  Font.Charset = DEFAULT_CHARSET\n"
              "  Font.Color = clBlack\n"
              "  Font.Height = -11\n"
              "  Font.Name = 'Arial'\n"
              "  Font.Style = []\n"
              "  Items = <>\n"
              "end\n");
}

// Each value set here differs from the one a new widget starts with, so a property lost on the way
// cannot pass by luck.
TEST_F(ComponentStreamsTest, EveryKindOfValueReadsBackEqual) {
    TWidget src(nullptr);
    src.SetName("Root");
    auto* target = new TWidget(&src);
    target->SetName("Target");
    target->SetParentComponent(&src);
    src.Left = -5;
    src.Color = 0x123456;
    src.Cursor = -21;
    src.Align = alClient;
    src.Enabled = false;
    // Bits 1 and 3, that is akTop and akBottom.
    src.Anchors = 0b1010;
    src.Ratio = 0.1;
    src.Small = 1.25f;
    src.Amount = Currency::FromRaw(-123456789);
    src.When = 45000.75;
    src.Caption = "Caf\xE9 \x80 and more";
    src.Accel = 'Z';
    src.Big = -5000000000LL;
    src.Extra = Variant(std::string("v"));
    src.OnClick = "Salt";
    src.Link = target;
    src.Font->Color = 0xFF0000;
    src.Font->Style = 0b0101;
    src.Font->Name = "Courier New";
    src.Lines->Add("one");
    src.Lines->Add("d\xF3s");
    auto* item = static_cast<TTestItem*>(src.Items->Add());
    item->Alias = "EMP";
    item->Visible = false;
    item->Taula = target;
    // The second item keeps its defaults, so Visible is not in the stream and has to come back as
    // true from the constructor.
    src.Items->Add();
    src.Blob = {0, 1, 2, 255};
    src.Note = "note";

    std::string bytes = Write(&src);
    TWidget dst(nullptr);
    Read(bytes, &dst);

    EXPECT_EQ(dst.Name(), "Root");
    EXPECT_EQ(dst.Left, -5);
    EXPECT_EQ(dst.Color, 0x123456);
    EXPECT_EQ(dst.Cursor, -21);
    EXPECT_EQ(dst.Align, alClient);
    EXPECT_FALSE(dst.Enabled);
    EXPECT_EQ(dst.Anchors, 0b1010u);
    EXPECT_EQ(dst.Ratio, 0.1);
    EXPECT_EQ(dst.Small, 1.25f);
    // Compared as the raw integer, so no rounding in a conversion to floating point can hide a
    // difference.
    EXPECT_EQ(dst.Amount.Raw, -123456789);
    EXPECT_EQ(dst.When, 45000.75);
    EXPECT_EQ(dst.Caption, src.Caption);
    EXPECT_EQ(dst.Accel, 'Z');
    EXPECT_EQ(dst.Big, -5000000000LL);
    EXPECT_EQ(dst.Extra.AsString(), "v");
    EXPECT_EQ(dst.OnClick, "Salt");
    EXPECT_EQ(dst.Font->Color, 0xFF0000);
    EXPECT_EQ(dst.Font->Style, 0b0101u);
    EXPECT_EQ(dst.Font->Name, "Courier New");
    ASSERT_EQ(dst.Lines->Count(), 2);
    EXPECT_EQ(dst.Lines->Get(1), "d\xF3s");
    ASSERT_EQ(dst.Items->Count(), 2);
    auto* readItem = static_cast<TTestItem*>(dst.Items->Items(0));
    EXPECT_EQ(readItem->Alias, "EMP");
    EXPECT_FALSE(readItem->Visible);
    EXPECT_TRUE(static_cast<TTestItem*>(dst.Items->Items(1))->Visible);
    EXPECT_EQ(dst.Blob, (std::vector<uint8_t>{0, 1, 2, 255}));
    EXPECT_EQ(dst.Note, "note");
    // References, also those inside collection items, point at the copy read.
    TComponent* copy = dst.FindComponent("Target");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dst.Link, copy);
    EXPECT_EQ(readItem->Taula, copy);
    // Written again, the copy gives the same bytes.
    EXPECT_EQ(Write(&dst), bytes);
}

TEST_F(ComponentStreamsTest, TextFormRoundTripKeepsTheBytes) {
    TWidget src(nullptr);
    src.SetName("Root");
    auto* kid = new TWidget(&src);
    kid->SetName("Kid");
    kid->SetParentComponent(&src);
    src.Link = kid;
    src.Ratio = 0.1;
    src.Small = 0.3f;
    src.Amount = Currency::FromRaw(99990001);
    src.When = 45000.5;
    // Quotes, line breaks and a tab need escapes in the text form. Accented letters are left out
    // on purpose, since they would change the string's tag and the bytes could not be equal.
    src.Caption = "It's \"quoted\"\r\nand\ton two lines";
    src.Big = int64_t(1) << 40;
    src.Extra = Variant(12);
    src.OnClick = "Salt";
    // An empty set is not the default here (that is 3), so it must be written, and must survive
    // the text as "[]".
    src.Anchors = 0;
    src.Lines->Add("a");
    src.Lines->Add("");
    src.Items->Add();
    // A hundred bytes do not fit on one line of the text form, so the split into lines is covered
    // too.
    src.Blob.assign(100, 0xAB);
    src.Note = "n";
    std::string bytes = Write(&src);
    EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(bytes)), bytes);
}

TEST_F(ComponentStreamsTest, TextFormKeepsAccentedTextAsWideStrings) {
    // The text form has one spelling for UTF-8 and wide strings: read back from
    // text, a UTF-8 string becomes a wide one with the same characters.
    TWidget src(nullptr);
    src.Caption = "N\xEDvel \x80";
    src.Lines->Add("l\xEDnea");
    std::string bytes = Write(&src);
    std::string again = ObjectTextToBinary(ObjectBinaryToText(bytes));
    // Tag 0x12 for a wide string, then the count 7 in four bytes (five letters, the space and the
    // euro sign), then "N" as a 16-bit character.
    EXPECT_NE(again.find(std::string("\x12\x07\0\0\0N\0", 7)), std::string::npos);
    TWidget dst(nullptr);
    Read(again, &dst);
    EXPECT_EQ(dst.Caption, src.Caption);
    EXPECT_EQ(dst.Lines->Get(0), "l\xEDnea");
}

// Every cut of a valid stream fails with the system's error, never a crash or a
// read past the end (the whole stream reads).
TEST_F(ComponentStreamsTest, TruncatedStreamsFailCleanly) {
    TWidget src(nullptr);
    src.SetName("Root");
    src.Caption = "N\xEDvel";
    src.Lines->Add("one");
    src.Items->Add();
    src.Blob = {1, 2, 3};
    src.Ratio = 2.5;
    auto* kid = new TWidget(&src);
    kid->SetName("Kid");
    kid->SetParentComponent(&src);
    std::string bytes = Write(&src);
    // The cut runs from 0 to one byte short of the end, so even a stream that lacks only its last
    // end mark must be refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::string part = bytes.substr(0, cut);
        EXPECT_THROW(ObjectBinaryToText(part), Exception) << cut;
        // A fresh target for each cut, so that what one failed read left behind cannot influence
        // the next.
        TWidget dst(nullptr);
        EXPECT_THROW(Read(part, &dst), Exception) << cut;
    }
    TWidget whole(nullptr);
    Read(bytes, &whole);
    EXPECT_EQ(whole.ComponentCount(), 1);
}

TEST_F(ComponentStreamsTest, HugeLengthsAndDeepNestingAreRefused) {
    // A binary value claiming 2 GB in a stream of a few bytes.
    std::string huge = ObjectTextToBinary("object W: TWidget\n  Blob = {\n    00}\nend\n");
    // In the stream the four letters of the name are followed by one tag byte and then the length,
    // hence 5. FF FF FF 7F is 2147483647.
    size_t at = huge.find("Blob") + 5;
    huge.replace(at, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    TWidget dst(nullptr);
    try {
        Read(huge, &dst);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Stream read error");
    }
    EXPECT_THROW(ObjectBinaryToText(huge), EReadError);
    // Lists nested far deeper than any real stream, in the binary and in the text form.
    std::string deep = std::string("TPF0\x02TA\x01" "A\x01P", 11) + std::string(100000, '\x01');
    EXPECT_THROW(ObjectBinaryToText(deep), EReadError);
    TWidget skipper(nullptr);
    // P is unknown to TWidget and the handler accepts that, so this takes the path that skips a
    // value. The nesting limit must hold there too, and its error must get past the handler.
    EXPECT_THROW(Read(deep, &skipper, [](TReader&, const std::string&, bool& h) { h = true; }), EReadError);
    EXPECT_THROW(ObjectTextToBinary("object A: TA\n  P = " + std::string(100000, '(') + "\nend\n"), EReadError);
}

TEST_F(ComponentStreamsTest, ChildrenReadBackOwnedByTheRootAndParentedByTheirRecord) {
    TWidget src(nullptr);
    src.SetName("Form");
    // Both widgets are owned by the form, but the label has the panel as parent. Its record
    // therefore lies inside the panel's, and the reader must still make the root its owner.
    auto* panel = new TWidget(&src);
    panel->SetName("Panel");
    panel->SetParentComponent(&src);
    auto* label = new TWidget(&src);
    label->SetName("Label");
    label->SetParentComponent(panel);
    label->Link = panel;       // a reference written before its target is complete
    panel->Link = label;       // and one to a component that comes later

    std::string bytes = Write(&src);
    TWidget dst(nullptr);
    Read(bytes, &dst);
    ASSERT_EQ(dst.ComponentCount(), 2);
    auto* p = dynamic_cast<TWidget*>(dst.FindComponent("Panel"));
    auto* l = dynamic_cast<TWidget*>(dst.FindComponent("Label"));
    ASSERT_TRUE(p && l);
    EXPECT_EQ(l->Owner(), &dst);
    EXPECT_EQ(l->ParentWidget, p);
    EXPECT_EQ(p->ParentWidget, &dst);
    EXPECT_EQ(l->Link, p);
    EXPECT_EQ(p->Link, l);
    // Loaded runs once per component, after the references were fixed.
    EXPECT_EQ(p->LoadedCalls, 1);
    EXPECT_TRUE(p->LinkSetWhenLoaded);
    EXPECT_EQ(dst.LoadedCalls, 1);
    // The state flags set during a read must be gone when it ends, for the child as well as for
    // the root.
    EXPECT_FALSE(p->HasState(csLoading));
    EXPECT_FALSE(dst.HasState(csReading));
}

TEST_F(ComponentStreamsTest, ReadRootComponentCreatesTheRootFromItsClass) {
    TWidget src(nullptr);
    src.SetName("Made");
    src.Left = 7;
    // No root is passed, so the object is made by the factory given to DescribeClass and belongs
    // to the caller.
    std::unique_ptr<TComponent> made(Read(Write(&src), nullptr));
    auto* w = dynamic_cast<TWidget*>(made.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Name(), "Made");
    EXPECT_EQ(w->Left, 7);
}

// A stream naming a property or a class the reader does not know.
std::string StreamWithUnknowns() {
    // The unknown property holds a list, so skipping it means skipping a nested value. Y is of a
    // known class but lies inside the unknown X and must vanish with it, while Z comes after X and
    // must be read.
    return ObjectTextToBinary(
        "object W: TWidget\n  Left = 1\n  Bogus = (\n    1\n    'two')\n  Caption = 'after'\n"
        "  object X: TNoSuchClass\n    Left = 3\n    object Y: TWidget\n    end\n  end\n"
        "  object Z: TWidget\n    Left = 4\n  end\nend\n");
}

TEST_F(ComponentStreamsTest, HandledErrorsSkipTheUnknownAndReadOn) {
    std::vector<std::string> errors;
    TWidget dst(nullptr);
    Read(StreamWithUnknowns(), &dst, [&errors](TReader&, const std::string& msg, bool& handled) {
        errors.push_back(msg);
        handled = true;
    });
    // Exactly one message for each unknown thing: nothing is reported for X's own property or for
    // Y, since X is skipped as a whole.
    EXPECT_EQ(errors, (std::vector<std::string>{"Property Bogus does not exist", "Class TNoSuchClass not found"}));
    EXPECT_EQ(dst.Left, 1);
    EXPECT_EQ(dst.Caption, "after");
    ASSERT_EQ(dst.ComponentCount(), 1);
    EXPECT_EQ(dst.Components(0)->Name(), "Z");
    EXPECT_EQ(static_cast<TWidget*>(dst.Components(0))->Left, 4);
}

TEST_F(ComponentStreamsTest, UnhandledErrorsPropagate) {
    TWidget dst(nullptr);
    try {
        Read(StreamWithUnknowns(), &dst);
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Property Bogus does not exist");
    }
    // The loading flag must be cleared on the way out of an exception as well.
    EXPECT_FALSE(dst.HasState(csLoading));
}

struct BadValueCase {
    const char* what;
    const char* line;
};
void PrintTo(const BadValueCase& c, std::ostream* os) { PrintCaseName(os, c.what); }
// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in Test a second time.
class BadValueTest : public ComponentStreamsTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(BadValueTest, ValueOfTheWrongTypeIsAnInvalidPropertyValue) {
    TWidget dst(nullptr);
    // The text converter knows nothing of property types, so it accepts the wrong value and the
    // error arises only in the reader. Left follows as a marker: it reads as 9 only if skipping
    // stopped exactly at the end of the bad value.
    std::string bytes = ObjectTextToBinary(std::string("object W: TWidget\n  ") + GetParam().line + "\n  Left = 9\nend\n");
    try {
        Read(bytes, &dst);
        FAIL() << GetParam().what;
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Invalid property value") << GetParam().what;
    }
    // Handled, the bad value is skipped whole and reading goes on.
    TWidget again(nullptr);
    Read(bytes, &again, [](TReader&, const std::string&, bool& handled) { handled = true; });
    EXPECT_EQ(again.Left, 9) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(ComponentStreams, BadValueTest, ::testing::Values(
    BadValueCase{"unknown enumeration member", "Align = alSideways"},
    BadValueCase{"string for an integer", "Left = 'x'"},
    BadValueCase{"unknown colour name", "Color = clPlaid"},
    BadValueCase{"unknown set element", "Anchors = [akLeft, akNowhere]"},
    BadValueCase{"list for a string", "Caption = (\n    'a')"},
    BadValueCase{"integer for a Boolean", "Enabled = 1"}));

// How a text property is encoded, by its characters.
struct StringTagCase {
    // Each case names a text and the form TWriter::WriteString must choose for it.
    const char* what;
    std::string value;
    uint8_t tag;
    std::string payloadStart;   // first bytes after the tag (and length)
};
void PrintTo(const StringTagCase& c, std::ostream* os) { PrintCaseName(os, c.what); }
class StringTagTest : public ::testing::TestWithParam<StringTagCase> {};

TEST_P(StringTagTest, WriterChoosesTheStringKind) {
    TMemoryStream s;
    TWriter w(s);
    w.WriteString(GetParam().value);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    ASSERT_GT(s.Size(), 1);
    EXPECT_EQ(p[0], GetParam().tag) << GetParam().what;
    // A vaString has a tag and a one-byte length, 2 bytes in all. The other kinds used here have a
    // four-byte length after the tag, 5 in all.
    size_t header = (p[0] == vaString) ? 2 : 5;
    std::string payload(reinterpret_cast<const char*>(p) + header, static_cast<size_t>(s.Size()) - header);
    EXPECT_EQ(payload.substr(0, GetParam().payloadStart.size()), GetParam().payloadStart) << GetParam().what;
    s.SetPosition(0);
    TReader r(s);
    EXPECT_EQ(r.ReadString(), GetParam().value) << GetParam().what;
}

// The sizes explain the choices. 256 characters are one too many for a byte-sized length.
// "N\xEDvel" takes 6 bytes as UTF-8 against 10 as wide characters; the euro sign takes 3 against
// 2. Three accented letters take 6 either way, and there the wide form is chosen.
INSTANTIATE_TEST_SUITE_P(ComponentStreams, StringTagTest, ::testing::Values(
    StringTagCase{"7-bit caption", "Total", vaString, "Total"},
    StringTagCase{"7-bit, 256 characters", std::string(256, 'x'), vaLString, "xxxx"},
    StringTagCase{"letter i acute", "N\xEDvel", vaUTF8String, "N\xC3\xAD"},
    StringTagCase{"euro sign", "\x80", vaWString, std::string("\xAC\x20", 2)},
    StringTagCase{"all accented", "\xE9\xE9\xE9", vaWString, std::string("\xE9\0", 2)}));

// The same three letters become a wide string when written by WriteString; in a list they must be
// UTF-8.
TEST(StreamStringLists, LinesAreNeverWrittenAsWideStrings) {
    TMemoryStream s;
    TWriter w(s);
    w.WriteListString("\xE9\xE9\xE9");
    EXPECT_EQ(static_cast<const uint8_t*>(s.Memory())[0], vaUTF8String);
    s.SetPosition(0);
    TReader r(s);
    EXPECT_EQ(r.ReadString(), "\xE9\xE9\xE9");
}

struct ColourCase {
    int color;
    const char* text;   // "" = not written
};
// The cast to unsigned keeps a minus sign out of the test's name for colours with the top bit set.
void PrintTo(const ColourCase& c, std::ostream* os) { PrintCaseName(os, "colour_" + std::to_string(static_cast<unsigned>(c.color))); }
class ColourTest : public ComponentStreamsTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, ColoursWithANameAreWrittenAsIdentifiers) {
    TWidget w(nullptr);
    w.Color = GetParam().color;
    std::string text = ObjectBinaryToText(Write(&w));
    std::string line;
    // The two leading blanks keep "Font.Color" from matching. The pattern is 10 characters long,
    // hence the offset below; if it is not found, line stays empty, which is how a case says "not
    // written".
    size_t at = text.find("  Color = ");
    if (at != std::string::npos) line = text.substr(at + 10, text.find('\n', at) - at - 10);
    EXPECT_EQ(line, GetParam().text);
    TWidget back(nullptr);
    Read(Write(&w), &back);
    EXPECT_EQ(back.Color, GetParam().color);
}

// 0xFFFFFF is the property's default and so is omitted. 0x123456 has no name and is written as the
// decimal number 1193046.
INSTANTIATE_TEST_SUITE_P(ComponentStreams, ColourTest, ::testing::Values(
    ColourCase{0xFFFFFF, ""}, ColourCase{0xC0C0C0, "clSilver"}, ColourCase{0x123456, "1193046"},
    ColourCase{static_cast<int>(0xFF00000F), "clBtnFace"}, ColourCase{0x1FFFFFFF, "clNone"}));

TEST_F(ComponentStreamsTest, NonVisualComponentsKeepTheirDesignPosition) {
    // The second half reads an object of class TComponent, which the fixture's SetUp does not
    // register.
    RegisterClass(ComponentClassInfo());
    TWidget src(nullptr);
    auto* plain = new TComponent(&src);
    plain->SetName("Plain");
    // The position is packed into one integer, Top in the upper 16 bits and Left in the lower:
    // here Top 40 and Left 24, the 0x28 and 0x18 in the bytes below.
    plain->DesignInfo = (40 << 16) | 24;
    auto* unplaced = new TComponent(&src);
    unplaced->SetName("Unplaced");
    TMemoryStream s;
    TWriter w(s);
    // These records are written one by one and not through WriteComponentToStream, so the test
    // sets the writer's roots itself.
    w.Root = w.LookupRoot = &src;
    w.WriteComponent(plain);
    w.WriteComponent(unplaced);
    std::string bytes(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    // Each record ends in two zero bytes, for its properties and its children. The first takes 32
    // bytes and the second, which has no position and so no Left or Top, takes 22.
    EXPECT_EQ(bytes, std::string("\x0ATComponent\x05Plain\x04Left\x02\x18\x03Top\x02\x28\x00\x00"
                                 "\x0ATComponent\x08Unplaced\x00\x00", 54));
    // Read back under another root, the position returns.
    std::string stream = ObjectTextToBinary("object R: TWidget\n  object P: TComponent\n    Left = 24\n    Top = 40\n  end\nend\n");
    TWidget dst(nullptr);
    Read(stream, &dst);
    ASSERT_EQ(dst.ComponentCount(), 1);
    EXPECT_EQ(dst.Components(0)->DesignInfo, (40 << 16) | 24);
}

TEST_F(ComponentStreamsTest, EmbeddedSubObjectsStreamThroughTheirPath) {
    // Here the font and the lines are members held by value, not pointers, so the property has to
    // give out the address of the member for the reader to fill it.
    struct TPanelish : TComponent {
        using TComponent::TComponent;
        TTestFont Font;
        TStringList Lines;
        const TClassInfo* info = nullptr;
        const TClassInfo* ClassInfo() const override { return info; }
    };
    // A description made by hand and given out through ClassInfo, without registration; that is
    // enough because Read is handed an existing root. It is declared before the components so that
    // it outlives them.
    TClassInfo info;
    info.Name = "TPanelish";
    info.Parent = ComponentClassInfo();
    info.AddClass("Font").Member(&TPanelish::Font);
    info.AddClass("Lines").Member(&TPanelish::Lines);
    TPanelish src(nullptr), dst(nullptr);
    src.info = dst.info = &info;
    src.Font.Name = "Tahoma";
    src.Lines.Add("x");
    Read(Write(&src), &dst);
    EXPECT_EQ(dst.Font.Name, "Tahoma");
    ASSERT_EQ(dst.Lines.Count(), 1);
    EXPECT_EQ(dst.Lines.Get(0), "x");
}

TEST_F(ComponentStreamsTest, FloatsWithoutDefaultAreWrittenAlsoWhenZero) {
    TClassInfo info;
    info.Name = "TZeroes";
    info.Parent = ComponentClassInfo();
    // Properties can also be described by assigning the getter directly. Both return a constant
    // 0.0, so only NoDefault separates the one written from the one left out.
    info.AddFloat("Skipped").GetFloat = [](const TPersistent&) { return 0.0; };
    info.AddFloat("Always").NoDefault().GetFloat = [](const TPersistent&) { return 0.0; };
    struct TZeroes : TComponent {
        using TComponent::TComponent;
        const TClassInfo* info = nullptr;
        const TClassInfo* ClassInfo() const override { return info; }
    } z(nullptr);
    z.info = &info;
    z.SetName("Z");
    EXPECT_EQ(ObjectBinaryToText(Write(&z)), "object Z: TZeroes\n  Always =  0.00000000000000000000E+0000\nend\n");
}

TEST(StreamIntegers, SmallestTagThatHoldsTheValue) {
    struct Case { int64_t v; uint8_t tag; };
    // Values on both sides of each limit: 127 still takes one byte and 128 two; -32768 is the last
    // for two bytes, and 32768 already needs four.
    for (Case c : {Case{0, vaInt8}, Case{-128, vaInt8}, Case{127, vaInt8}, Case{128, vaInt16},
                   Case{-32768, vaInt16}, Case{32768, vaInt32}, Case{-2147483648LL, vaInt32},
                   Case{2147483648LL, vaInt64}}) {
        TMemoryStream s;
        TWriter w(s);
        w.WriteInteger(c.v);
        EXPECT_EQ(static_cast<const uint8_t*>(s.Memory())[0], c.tag) << c.v;
        s.SetPosition(0);
        TReader r(s);
        EXPECT_EQ(r.ReadInt64(), c.v);
    }
}

class ExtendedTest : public ::testing::TestWithParam<double> {};

TEST_P(ExtendedTest, DoublesSurviveTheTenByteFormExactly) {
    uint8_t b[10];
    DoubleToExtended(GetParam(), b);
    double back = ExtendedToDouble(b);
    // Compared byte by byte because == treats 0.0 and -0.0 as equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&back, &GetParam(), sizeof(double)), 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(ComponentStreams, ExtendedTest, ::testing::Values(
    0.0, -0.0, 0.5, 0.1, -3.5e-10, 1e300, 283.0, std::numeric_limits<double>::max(),
    std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::infinity()));

TEST(StreamExtended, KnownBytesAndRounding) {
    uint8_t b[10];
    DoubleToExtended(0.5, b);
    // Stored low byte first: a 64-bit mantissa whose top bit is the explicit leading 1, then the
    // exponent 0x3FFE. With the bias 16383 (0x3FFF) that is 1.0 times 2 to the power -1.
    const uint8_t half[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F};
    EXPECT_EQ(std::memcmp(b, half, 10), 0);
    // 0.1 as the nearest extended (mantissa ...CCCD) reads as the double 0.1.
    const uint8_t tenth[10] = {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F};
    EXPECT_EQ(ExtendedToDouble(tenth), 0.1);
}

TEST(WriterPosition, SteppingBackOneByteReopensTheChildList) {
    // How a grouped root is written: the root's record, one byte back over its
    // closing end byte, then records that read as its children.
    RegisterClass(TWidget::Class());
    TWidget root(nullptr);
    root.SetName("R");
    auto* child = new TWidget(&root);
    child->SetName("C");
    TMemoryStream s;
    TWriter w(s);
    w.Root = w.LookupRoot = &root;
    // The root's record must end with an empty child list, as the step back relies on its last
    // byte being the mark that ends that list.
    w.IgnoreChildren = true;
    w.WriteSignature();
    w.WriteComponent(&root);
    // The child's record overwrites the end mark, so the list stays open until the WriteListEnd
    // below closes it again.
    w.SetPosition(w.Position() - 1);
    w.WriteComponent(child);
    w.WriteListEnd();
    s.SetPosition(0);
    std::string text(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    EXPECT_EQ(ObjectBinaryToText(text),
              "object R: TWidget\n  Left = 0\n  Font.Charset = DEFAULT_CHARSET\n"
              "  Font.Color = clBlack\n  Font.Height = -11\n  Font.Name = 'Arial'\n  Font.Style = []\n"
              "  Items = <>\n  object C: TWidget\n    Left = 0\n"
              "    Font.Charset = DEFAULT_CHARSET\n    Font.Color = clBlack\n    Font.Height = -11\n"
              "    Font.Name = 'Arial'\n    Font.Style = []\n    Items = <>\n  end\nend\n");
}

}  // namespace

namespace {

// A component that keeps the forms its caption was read in.
class TFormsBox : public TComponent {
public:
    explicit TFormsBox(TComponent* owner) : TComponent(owner) {}
    std::string Caption;
    std::string Hint;
    // Belongs to the object and not to the class, since two boxes may have read the same property
    // in different forms.
    TStringForms Forms;
    const TClassInfo* ClassInfo() const override { return Class(); }
    static const TClassInfo* Class() {
        static const TClassInfo* c = [] {
            TClassInfo& ci = DescribeClass<TFormsBox>("TFormsBox", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
                return new TFormsBox(dynamic_cast<TComponent*>(o));
            });
            if (ci.Props.empty()) {
                // Only Caption is tied to Forms. Hint is the same kind of property without it and
                // serves as the counterexample in the last test.
                ci.AddString("Caption").Member(&TFormsBox::Caption).KeepsStringForm(&TFormsBox::Forms);
                ci.AddString("Hint").Member(&TFormsBox::Hint);
            }
            return &ci;
        }();
        return c;
    }
};

// A complete stream with one property, for an object named B. The first 16 bytes are the signature
// (4), the class name with its length (10) and the object name with its length (2). The value must
// bring its own tag.
std::string BoxStream(const std::string& prop, const std::string& value) {
    return std::string("TPF0\x09TFormsBox\x01" "B", 16) + char(prop.size()) + prop + value + std::string("\0\0", 2);
}

struct StringFormCase {
    const char* what;
    std::string value;    // tag and payload as another writer put them
    std::string text;     // what the reader makes of it
};
void PrintTo(const StringFormCase& c, std::ostream* os) { *os << c.what; }
class StringFormTest : public ::testing::TestWithParam<StringFormCase> {};

TEST_P(StringFormTest, AnUnchangedTextGoesBackInTheFormItWasReadIn) {
    // Most of these values have a tag the writer would not choose by itself, so equal bytes after
    // reading and saving show that the form was remembered.
    const std::string bytes = BoxStream("Caption", GetParam().value);
    TStringStream in(bytes);
    in.SetPosition(0);
    TFormsBox box(nullptr);
    TReader(in).ReadRootComponent(&box);
    EXPECT_EQ(box.Caption, GetParam().text) << GetParam().what;
    TMemoryStream out;
    WriteComponentToStream(out, &box);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), bytes)
        << GetParam().what;

    // Changed: the writer's own rule, whatever the form read.
    box.Caption += "!";
    TMemoryStream changed;
    TWriter w(changed);
    // The expected bytes come from a plain TWriter, which knows nothing of the form read. The test
    // thus follows the writer's rule without repeating it.
    w.WriteString(box.Caption);
    TMemoryStream saved;
    WriteComponentToStream(saved, &box);
    const std::string expect = BoxStream("Caption", std::string(static_cast<const char*>(changed.Memory()),
                                                                static_cast<size_t>(changed.Size())));
    EXPECT_EQ(std::string(static_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size())), expect)
        << GetParam().what;
}

// The second case fixes a subtle point: UTF-8 bytes under the short string tag are not decoded, so
// the text keeps five bytes. In the wide cases the count is in characters, so "ok" has the count 2
// and four bytes of data.
INSTANTIATE_TEST_SUITE_P(ComponentStreams, StringFormTest, ::testing::Values(
    StringFormCase{"short, Windows-1252 byte", std::string("\x06\x04" "Caf\xE9", 6), "Caf\xE9"},
    StringFormCase{"short, UTF-8 bytes kept as read", std::string("\x06\x05" "Caf\xC3\xA9", 7), "Caf\xC3\xA9"},
    StringFormCase{"long string tag for short text", std::string("\x0C\x03\0\0\0" "abc", 8), "abc"},
    StringFormCase{"UTF-8 where wide would be the rule", std::string("\x14\x04\0\0\0\xC3\xA9\xC3\xA9", 9), "\xE9\xE9"},
    StringFormCase{"wide where UTF-8 would be the rule", std::string("\x12\x04\0\0\0C\0a\0f\0\xE9\0", 13), "Caf\xE9"},
    StringFormCase{"wide, 7-bit", std::string("\x12\x02\0\0\0o\0k\0", 9), "ok"}));

// Read as a wide string, the plain text "ok" is saved as a short one, tag 0x06 with length 2.
TEST(StreamStringForms, PropertiesThatKeepNoFormFollowTheRule) {
    const std::string bytes = BoxStream("Hint", std::string("\x12\x02\0\0\0o\0k\0", 9));
    TStringStream in(bytes);
    in.SetPosition(0);
    TFormsBox box(nullptr);
    TReader(in).ReadRootComponent(&box);
    TMemoryStream out;
    WriteComponentToStream(out, &box);
    EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())),
              BoxStream("Hint", "\x06\x02ok"));
}

}  // namespace
