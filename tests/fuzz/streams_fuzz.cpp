// Fuzz target over the component-stream reader: the binary form read into
// nested components (with and without an error handler, into a given root
// and into one it creates), and both text conversions. Whatever the bytes,
// each call either reads or raises the library's exception; a crash, a
// sanitizer report or a hang is a reader fault.
//
// Input layout: the first byte chooses the case, the rest is the stream.
//   bit 0  an error handler that skips what failed
//   bit 1  the root is created from its class (else a given root)
//   bit 2  the rest is read as text (ObjectTextToBinary, then read back)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"

namespace {

// A container owning what it holds (as report bands own their items), with a
// property of each kind the reader handles.
class TFuzzBox : public TComponent {
public:
    explicit TFuzzBox(TComponent* owner) : TComponent(owner), Lines(std::make_unique<TStringList>()) {}
    int Size = 0;
    double Ratio = 0;
    int64_t Big = 0;
    std::string Title;
    uint32_t Flags = 0;
    int Mode = 0;
    Variant Extra;
    TComponent* Link = nullptr;
    std::unique_ptr<TStringList> Lines;
    std::vector<uint8_t> Blob;
    TStringList* GetLines() const { return Lines.get(); }
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Blob", [this](TStream& s) { Blob.resize(static_cast<size_t>(s.Size())); s.ReadBuffer(Blob.data(), s.Size()); },
            [this](TStream& s) { s.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }, !Blob.empty());
    }
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
    }
    TComponent* GetChildOwner() override { return this; }
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove && c == Link) Link = nullptr;
    }
    void Loaded() override {
        TComponent::Loaded();
        if (Link) Size += static_cast<int>(Link->Name().size()) * 0;
    }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// A child owned by the root but held by its parent, as controls are.
class TFuzzPanel : public TComponent {
public:
    using TComponent::TComponent;
    ~TFuzzPanel() override {
        for (TFuzzPanel* k : kids_) k->parent_ = nullptr;
        if (parent_)
            for (size_t i = 0; i < parent_->kids_.size(); ++i)
                if (parent_->kids_[i] == this) {
                    parent_->kids_.erase(parent_->kids_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
    }
    int Width = 0;
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TFuzzPanel* k : kids_) proc(k);
    }
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override { return parent_; }
    void SetParentComponent(TComponent* parent) override {
        if (auto* p = dynamic_cast<TFuzzPanel*>(parent)) {
            parent_ = p;
            p->kids_.push_back(this);
        }
    }
    void Loaded() override {
        TComponent::Loaded();
        if (parent_) Width += parent_->Width * 0;
    }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    TFuzzPanel* parent_ = nullptr;
    std::vector<TFuzzPanel*> kids_;
};

const TClassInfo* TFuzzBox::Class() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TFuzzBox>("TFuzzBox", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TFuzzBox(dynamic_cast<TComponent*>(o));
        });
        if (ci.Props.empty()) {
            ci.AddIntegerNoDefault("Size").Member(&TFuzzBox::Size);
            ci.AddFloat("Ratio").Member(&TFuzzBox::Ratio);
            ci.AddInt64("Big", 0).Member(&TFuzzBox::Big);
            ci.AddString("Title").Member(&TFuzzBox::Title);
            ci.AddSet("Flags", {"fA", "fB", "fC"}, 0).Member(&TFuzzBox::Flags);
            ci.AddEnum("Mode", {"mNone", "mOne", "mTwo"}, 0).Member(&TFuzzBox::Mode);
            ci.AddVariant("Extra").Member(&TFuzzBox::Extra);
            ci.AddClass("Link").Member(&TFuzzBox::Link);
            ci.AddClass("Lines").Access(&TFuzzBox::GetLines, static_cast<void (TFuzzBox::*)(TStringList*)>(nullptr));
        }
        return &ci;
    }();
    return c;
}

const TClassInfo* TFuzzPanel::Class() {
    static const TClassInfo* c = [] {
        TClassInfo& ci = DescribeClass<TFuzzPanel>("TFuzzPanel", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TFuzzPanel(dynamic_cast<TComponent*>(o));
        });
        if (ci.Props.empty()) ci.AddIntegerNoDefault("Width").Member(&TFuzzPanel::Width);
        return &ci;
    }();
    return c;
}

void ReadBinary(const std::string& bytes, bool handler, bool created) {
    TStringStream s(bytes);
    s.SetPosition(0);
    TReader r(s);
    if (handler) r.OnError = [](TReader&, const std::string&, bool& handled) { handled = true; };
    std::unique_ptr<TComponent> given;
    if (!created) given = std::make_unique<TFuzzBox>(nullptr);
    try {
        TComponent* root = r.ReadRootComponent(given.get());
        if (created) delete root;
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterClasses({TFuzzBox::Class(), TFuzzPanel::Class()});
        return true;
    }();
    (void)registered;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode & 4) {
        try {
            bytes = ObjectTextToBinary(bytes);
        } catch (const Exception&) {
            return 0;
        }
    } else {
        try {
            (void)ObjectBinaryToText(bytes);
        } catch (const Exception&) {
        }
    }
    ReadBinary(bytes, (mode & 1) != 0, (mode & 2) != 0);
    return 0;
}
