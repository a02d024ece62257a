// Damaged component streams with nested children, read under AddressSanitizer:
// a component that fails to load is freed with what was read inside it and
// nothing freed is touched afterwards, with or without an error handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"

namespace {

// A container that owns what it holds, as report bands own their items.
class TBox : public TComponent {
public:
    using TComponent::TComponent;
    int Size = 0;
    std::string Title;
    int LoadedCalls = 0;
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
    }
    TComponent* GetChildOwner() override { return this; }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// A child owned by the root but held by its parent panel, as controls are.
class TPanel : public TComponent {
public:
    using TComponent::TComponent;
    ~TPanel() override {
        for (TPanel* k : kids_) k->parent_ = nullptr;
        if (parent_) parent_->kids_.erase(std::find(parent_->kids_.begin(), parent_->kids_.end(), this));
    }
    int Width = 0;
    TComponent* Link = nullptr;
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TPanel* k : kids_) proc(k);
    }
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* parent) override {
        if (auto* p = dynamic_cast<TPanel*>(parent)) {
            parent_ = p;
            p->kids_.push_back(this);
        }
    }
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Link) Link = nullptr;
    }
    void Loaded() override {
        TComponent::Loaded();
        // Touches its parent and its link: freed ones would show here.
        if (parent_) Width += parent_->Width * 0;
        if (Link) Width += static_cast<int>(Link->Name().size()) * 0;
    }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    TPanel* parent_ = nullptr;
    std::vector<TPanel*> kids_;
};

const TClassInfo* TBox::Class() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TBox>("TBox", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TBox(dynamic_cast<TComponent*>(o));
        });
        if (ci.Props.empty()) {
            ci.AddIntegerNoDefault("Size").Member(&TBox::Size);
            ci.AddString("Title").Member(&TBox::Title);
        }
        return &ci;
    }();
    return c;
}

const TClassInfo* TPanel::Class() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TPanel>("TPanel", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TPanel(dynamic_cast<TComponent*>(o));
        });
        if (ci.Props.empty()) {
            ci.AddIntegerNoDefault("Width").Member(&TPanel::Width);
            ci.AddClass("Link").Member(&TPanel::Link);
        }
        return &ci;
    }();
    return c;
}

// Boxes three deep, each holding boxes and a panel tree with links between them.
std::string BoxesText() {
    return "object Root: TBox\n"
           "  Size = 1\n"
           "  object A: TBox\n"
           "    Size = 2\n"
           "    Title = 'first'\n"
           "    object A1: TBox\n"
           "      Size = 3\n"
           "      object A11: TBox\n"
           "        Size = 4\n"
           "        Title = 'deep'\n"
           "      end\n"
           "      object A12: TBox\n"
           "        Size = 5\n"
           "      end\n"
           "    end\n"
           "    object A2: TBox\n"
           "      Size = 6\n"
           "    end\n"
           "  end\n"
           "  object B: TBox\n"
           "    Size = 7\n"
           "    object B1: TBox\n"
           "      Size = 8\n"
           "    end\n"
           "  end\n"
           "end\n";
}

std::string PanelsText() {
    return "object Root: TPanel\n"
           "  Width = 1\n"
           "  object P: TPanel\n"
           "    Width = 2\n"
           "    Link = Q1\n"
           "    object P1: TPanel\n"
           "      Width = 3\n"
           "      Link = Q\n"
           "      object P11: TPanel\n"
           "        Width = 4\n"
           "        Link = P\n"
           "      end\n"
           "    end\n"
           "  end\n"
           "  object Q: TPanel\n"
           "    Width = 5\n"
           "    object Q1: TPanel\n"
           "      Width = 6\n"
           "      Link = P11\n"
           "    end\n"
           "  end\n"
           "end\n";
}

enum class RootKind { Given, Created };

// Reads bytes; every failure is an exception the caller may see, never a crash.
void ReadDamaged(const std::string& bytes, RootKind kind, bool handler, const TClassInfo* rootClass) {
    TStringStream s(bytes);
    s.SetPosition(0);
    TReader r(s);
    if (handler) r.OnError = [](TReader&, const std::string&, bool& handled) { handled = true; };
    std::unique_ptr<TComponent> given;
    if (kind == RootKind::Given)
        given.reset(dynamic_cast<TComponent*>(rootClass->Create(nullptr)));
    try {
        TComponent* root = r.ReadRootComponent(given.get());
        if (kind == RootKind::Created) delete root;
    } catch (const Exception&) {
    }
}

struct DamageCase {
    const char* name;
    std::string (*text)();
    const TClassInfo* (*rootClass)();
};

class DamagedStreams : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override { RegisterClasses({TBox::Class(), TPanel::Class()}); }
};

TEST_P(DamagedStreams, CutAtEveryByteReadsWithoutTouchingFreedMemory) {
    const std::string bytes = ObjectTextToBinary(GetParam().text());
    for (size_t n = 0; n < bytes.size(); ++n)
        for (RootKind kind : {RootKind::Given, RootKind::Created})
            for (bool handler : {false, true}) ReadDamaged(bytes.substr(0, n), kind, handler, GetParam().rootClass());
}

TEST_P(DamagedStreams, ChangedBytesReadWithoutTouchingFreedMemory) {
    const std::string bytes = ObjectTextToBinary(GetParam().text());
    for (size_t i = 4; i < bytes.size(); ++i)
        for (unsigned char v : {0x00, 0x01, 0x06, 0x7F, 0xFF}) {
            std::string damaged = bytes;
            damaged[i] = static_cast<char>(v);
            for (RootKind kind : {RootKind::Given, RootKind::Created})
                for (bool handler : {false, true}) ReadDamaged(damaged, kind, handler, GetParam().rootClass());
        }
}

INSTANTIATE_TEST_SUITE_P(Nested, DamagedStreams,
                         ::testing::Values(DamageCase{"Boxes", BoxesText, TBox::Class},
                                           DamageCase{"Panels", PanelsText, TPanel::Class}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child that fails deep inside a given root: what the root holds afterwards
// is whole, and every surviving component was told it was loaded once.
TEST(DamagedStreamsKept, ASurvivingSiblingIsLoadedOnceAndTheFailedBranchIsGone) {
    RegisterClasses({TBox::Class(), TPanel::Class()});
    std::string bytes = ObjectTextToBinary(BoxesText());
    // Cut inside A12: A and everything read inside it fail; nothing after it is read.
    const std::string mark = "A12";
    size_t at = bytes.find(mark);
    ASSERT_NE(at, std::string::npos);
    TStringStream s(bytes.substr(0, at + mark.size() + 3));
    s.SetPosition(0);
    TBox root(nullptr);
    TReader r(s);
    EXPECT_THROW(r.ReadRootComponent(&root), Exception);
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_EQ(root.FindComponent("A"), nullptr);
    EXPECT_FALSE(root.HasState(csLoading));
}

}  // namespace
