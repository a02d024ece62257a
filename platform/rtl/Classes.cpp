/*
 * Holds the runtime descriptions that let classes be looked up by name and streamed by property,
 * along with the base behaviour of components and collections. DescribeClass keeps one TClassInfo
 * per C++ type, and descriptions link to their parents, so inheritance tests and property lookups
 * walk that chain. RegisterClass separately puts a description into a name table, which GetClass
 * and FindClass read; a class that is only described cannot be found there. Components own their
 * children and report arrivals and departures through Notification. Collections own their items in
 * the same way and report changes through Update, which is held back while an update count is
 * above zero.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "platform/rtl/SysUtils.h"

namespace {


// Folds only ASCII a to z, independent of locale, so "TButton" and "tbutton" share the key
// "TBUTTON" while bytes above 127 stay as they are.
std::string UpperKey(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

// One description per C++ type, guarded by its lock. Entries are never erased and each lives in
// its own allocation, so pointers handed out by DescribeClass and ClassInfoOf stay valid while the
// map grows.
struct Descriptions {
    std::mutex lock;
    std::map<std::type_index, std::unique_ptr<TClassInfo>> byType;
};
// Built on first call, so code running during static initialisation in another unit can describe
// classes whatever the initialisation order.
Descriptions& TheDescriptions() {
    static Descriptions d;
    return d;
}

// Holds borrowed pointers: the descriptions belong to TheDescriptions, and erasing a name here
// destroys nothing.
struct Registry {
    std::mutex lock;
    std::map<std::string, const TClassInfo*> byName;   // upper-cased name
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}

// Plain colours keep red in the lowest byte, so 0x0000FF is clRed and 0xFF0000 is clBlue. Entries
// with 0xFF in the top byte do not fit a positive int; the cast makes them negative, for instance
// clBtnFace becomes -16777201, and callers must pass that same int to find the name.
const TIdentMapEntry kColors[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"}, {0x800080, "clPurple"}, {0x808000, "clTeal"}, {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"}, {0x00FF00, "clLime"}, {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"}, {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"}, {0xF0CAA6, "clSkyBlue"}, {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"}, {0x1FFFFFFF, "clNone"}, {0x20000000, "clDefault"},
    {static_cast<int>(0xFF000000), "clScrollBar"}, {static_cast<int>(0xFF000001), "clBackground"},
    {static_cast<int>(0xFF000002), "clActiveCaption"}, {static_cast<int>(0xFF000003), "clInactiveCaption"},
    {static_cast<int>(0xFF000004), "clMenu"}, {static_cast<int>(0xFF000005), "clWindow"},
    {static_cast<int>(0xFF000006), "clWindowFrame"}, {static_cast<int>(0xFF000007), "clMenuText"},
    {static_cast<int>(0xFF000008), "clWindowText"}, {static_cast<int>(0xFF000009), "clCaptionText"},
    {static_cast<int>(0xFF00000A), "clActiveBorder"}, {static_cast<int>(0xFF00000B), "clInactiveBorder"},
    {static_cast<int>(0xFF00000C), "clAppWorkSpace"}, {static_cast<int>(0xFF00000D), "clHighlight"},
    {static_cast<int>(0xFF00000E), "clHighlightText"}, {static_cast<int>(0xFF00000F), "clBtnFace"},
    {static_cast<int>(0xFF000010), "clBtnShadow"}, {static_cast<int>(0xFF000011), "clGrayText"},
    {static_cast<int>(0xFF000012), "clBtnText"}, {static_cast<int>(0xFF000013), "clInactiveCaptionText"},
    {static_cast<int>(0xFF000014), "clBtnHighlight"}, {static_cast<int>(0xFF000015), "cl3DDkShadow"},
    {static_cast<int>(0xFF000016), "cl3DLight"}, {static_cast<int>(0xFF000017), "clInfoText"},
    {static_cast<int>(0xFF000018), "clInfoBk"}, {static_cast<int>(0xFF00001A), "clHotLight"},
    {static_cast<int>(0xFF00001B), "clGradientActiveCaption"},
    {static_cast<int>(0xFF00001C), "clGradientInactiveCaption"},
    {static_cast<int>(0xFF00001D), "clMenuHighlight"}, {static_cast<int>(0xFF00001E), "clMenuBar"},
};

// "crSizeAll" comes before the older alias "crSize" so that -22 writes as crSizeAll.
const TIdentMapEntry kCursors[] = {
    {0, "crDefault"}, {-2, "crArrow"}, {-3, "crCross"}, {-4, "crIBeam"}, {-6, "crSizeNESW"},
    {-7, "crSizeNS"}, {-8, "crSizeNWSE"}, {-9, "crSizeWE"}, {-10, "crUpArrow"},
    {-11, "crHourGlass"}, {-12, "crDrag"}, {-13, "crNoDrop"}, {-14, "crHSplit"},
    {-15, "crVSplit"}, {-16, "crMultiDrag"}, {-17, "crSQLWait"}, {-18, "crNo"},
    {-19, "crAppStart"}, {-20, "crHelp"}, {-21, "crHandPoint"}, {-22, "crSizeAll"}, {-22, "crSize"},
};

// Each value occurs once, so unlike the cursor table the order of rows does not affect which name
// is written.
const TIdentMapEntry kCharsets[] = {
    {0, "ANSI_CHARSET"}, {1, "DEFAULT_CHARSET"}, {2, "SYMBOL_CHARSET"}, {77, "MAC_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"}, {130, "JOHAB_CHARSET"},
    {134, "GB2312_CHARSET"}, {136, "CHINESEBIG5_CHARSET"}, {161, "GREEK_CHARSET"},
    {162, "TURKISH_CHARSET"}, {177, "HEBREW_CHARSET"}, {178, "ARABIC_CHARSET"},
    {186, "BALTIC_CHARSET"}, {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},
    {238, "EASTEUROPE_CHARSET"}, {255, "OEM_CHARSET"},
};

}  // namespace

const TIntegerIdents ColorIdents{kColors, std::size(kColors)};
const TIntegerIdents CursorIdents{kCursors, std::size(kCursors)};
const TIntegerIdents CharsetIdents{kCharsets, std::size(kCharsets)};

// The first row with the value wins, which is what makes table order matter for aliases. On
// failure ident keeps its old content, so callers must test the result.
bool TIntegerIdents::ToIdent(int value, std::string& ident) const {
    for (std::size_t i = 0; i < Count; ++i)
        if (Entries[i].Value == value) {
            ident = Entries[i].Name;
            return true;
        }
    return false;
}

// Aliases all read back: "crSizeAll" and "crSize" both give -22. An unknown name leaves value
// untouched.
bool TIntegerIdents::FromIdent(const std::string& ident, int& value) const {
    for (std::size_t i = 0; i < Count; ++i)
        if (SameText(ident, Entries[i].Name)) {
            value = Entries[i].Value;
            return true;
        }
    return false;
}

bool ColorToIdent(int color, std::string& ident) { return ColorIdents.ToIdent(color, ident); }
bool IdentToColor(const std::string& ident, int& color) { return ColorIdents.FromIdent(ident, color); }
bool CursorToIdent(int cursor, std::string& ident) { return CursorIdents.ToIdent(cursor, ident); }
bool IdentToCursor(const std::string& ident, int& cursor) { return CursorIdents.FromIdent(ident, cursor); }
bool CharsetToIdent(int charset, std::string& ident) { return CharsetIdents.ToIdent(charset, ident); }
bool IdentToCharset(const std::string& ident, int& charset) { return CharsetIdents.FromIdent(ident, charset); }

// ---------------------------------------------------------------------------
// TClassInfo

bool TClassInfo::InheritsFrom(const TClassInfo* other) const {
    // The walk starts at the class itself, so a class inherits from itself. Comparing addresses is
    // enough because each type has a single description; a null argument matches nothing.
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == other) return true;
    return false;
}

bool TClassInfo::InheritsFrom(const std::string& className) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (SameText(c->Name, className)) return true;
    return false;
}

bool TClassInfo::IsComponentClass() const { return InheritsFrom(ComponentClassInfo()); }

// Searches from the class up to the root, so a property described again in a descendant hides its
// parent's entry of the same name.
const TPropInfo* TClassInfo::FindProp(const std::string& name) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TPropInfo& p : c->Props)
            if (SameText(p.Name, name)) return &p;
    return nullptr;
}

// Lists the root's properties first and the class's own last, by collecting the chain upwards and
// reading it backwards. A name described at two levels appears twice here, whereas FindProp
// returns just the descendant's entry.
std::vector<const TPropInfo*> TClassInfo::AllProps() const {
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = this; c; c = c->Parent) chain.push_back(c);
    std::vector<const TPropInfo*> result;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TPropInfo& p : (*it)->Props) result.push_back(&p);
    return result;
}

// Common start of the other Add functions. The returned reference points at the entry inside
// Props, so callers can chain further settings such as accessors and Stored onto it.
TPropInfo& TClassInfo::Add(const std::string& name, TTypeKind kind) {
    Props.emplace_back();
    TPropInfo& p = Props.back();
    p.Name = name;
    p.Kind = kind;
    return p;
}

TPropInfo& TClassInfo::AddInteger(const std::string& name, int64_t def, const TIntegerIdents* idents) {
    TPropInfo& p = Add(name, tkInteger);
    p.Default = def;
    p.HasDefault = true;
    p.Idents = idents;
    return p;
}

// Leaves Default and HasDefault as a new TPropInfo has them, where AddInteger would set both.
TPropInfo& TClassInfo::AddIntegerNoDefault(const std::string& name, const TIntegerIdents* idents) {
    TPropInfo& p = Add(name, tkInteger);
    p.Idents = idents;
    return p;
}

TPropInfo& TClassInfo::AddInt64(const std::string& name, int64_t def) {
    TPropInfo& p = Add(name, tkInt64);
    p.Default = def;
    p.HasDefault = true;
    return p;
}

TPropInfo& TClassInfo::AddChar(const std::string& name, char def) {
    TPropInfo& p = Add(name, tkChar);
    // Going through unsigned char keeps the default in 0 to 255: a byte 0xE9 is stored as 233, not
    // as -23 where char is signed.
    p.Default = static_cast<unsigned char>(def);
    p.HasDefault = true;
    return p;
}

// A boolean is described as an enumeration, so its Kind is tkEnumeration and its default is 0 for
// "False" or 1 for "True". Code that switches on Kind needs no boolean case.
TPropInfo& TClassInfo::AddBoolean(const std::string& name, bool def) {
    return AddEnum(name, {"False", "True"}, def ? 1 : 0);
}

TPropInfo& TClassInfo::AddEnum(const std::string& name, std::vector<std::string> members, int def) {
    TPropInfo& p = Add(name, tkEnumeration);
    p.Names = std::move(members);
    p.Default = def;
    p.HasDefault = true;
    return p;
}

// Here def stands for the whole set in one unsigned 32-bit value, not for a single ordinal as in
// AddEnum.
TPropInfo& TClassInfo::AddSet(const std::string& name, std::vector<std::string> elements, uint32_t def) {
    TPropInfo& p = Add(name, tkSet);
    p.Names = std::move(elements);
    p.Default = def;
    p.HasDefault = true;
    return p;
}

TPropInfo& TClassInfo::AddFloat(const std::string& name, TFloatKind kind) {
    TPropInfo& p = Add(name, tkFloat);
    p.FloatKind = kind;
    p.HasDefault = true;   // 0; NoDefault() writes the value always
    return p;
}

TPropInfo& TClassInfo::AddString(const std::string& name) { return Add(name, tkString); }
TPropInfo& TClassInfo::AddClass(const std::string& name) { return Add(name, tkClass); }
TPropInfo& TClassInfo::AddMethod(const std::string& name) { return Add(name, tkMethod); }
TPropInfo& TClassInfo::AddVariant(const std::string& name) { return Add(name, tkVariant); }

// The first call for a type fixes its name, parent and factory; later calls return the same
// description and ignore their arguments. The lock is not recursive, so a parent must be described
// before entry, as happens when PersistentClassInfo() is evaluated as an argument. Properties are
// added by the caller after the lock is released.
TClassInfo& DescribeClass(const std::type_info& type, const std::string& name, const TClassInfo* parent,
                          std::function<TPersistent*(TPersistent*)> create) {
    Descriptions& d = TheDescriptions();
    std::lock_guard<std::mutex> guard(d.lock);
    auto& slot = d.byType[std::type_index(type)];
    if (!slot) {
        slot = std::make_unique<TClassInfo>();
        slot->Name = name;
        slot->Parent = parent;
        slot->Type = &type;
        slot->Create = std::move(create);
    }
    return *slot;
}

// Matches the exact type and does not look at base classes; null means not described. The fallback
// to a base is in TPersistent::ClassInfo.
const TClassInfo* ClassInfoOf(const std::type_info& type) {
    Descriptions& d = TheDescriptions();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.byType.find(std::type_index(type));
    return it == d.byType.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Registry

void RegisterClass(const TClassInfo* cls) {
    // Registering the same description again does nothing. A different description whose name
    // differs at most in ASCII case is refused, because both would need the same key.
    if (!cls) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto key = UpperKey(cls->Name);
    auto it = r.byName.find(key);
    if (it != r.byName.end()) {
        if (it->second == cls) return;
        throw EFilerError(Format("A class named %s already exists", cls->Name.c_str()));
    }
    r.byName[key] = cls;
}

// Works in order and stops at the first exception, leaving the classes before it registered.
void RegisterClasses(std::initializer_list<const TClassInfo*> classes) {
    for (const TClassInfo* c : classes) RegisterClass(c);
}

void UnRegisterClass(const TClassInfo* cls) {
    if (!cls) return;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byName.find(UpperKey(cls->Name));
    // The pointer check keeps a class whose registration was refused from removing the other class
    // that holds the name.
    if (it != r.byName.end() && it->second == cls) r.byName.erase(it);
}

void UnRegisterClasses(std::initializer_list<const TClassInfo*> classes) {
    for (const TClassInfo* c : classes) UnRegisterClass(c);
}

const TClassInfo* GetClass(const std::string& className) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.byName.find(UpperKey(className));
    return it == r.byName.end() ? nullptr : it->second;
}

// The throwing counterpart of GetClass, for callers that cannot go on without the class; its
// result is never null.
const TClassInfo* FindClass(const std::string& className) {
    const TClassInfo* c = GetClass(className);
    if (!c) throw EClassNotFound(Format("Class %s not found", className.c_str()));
    return c;
}

// ---------------------------------------------------------------------------
// TPersistent

const TClassInfo* PersistentClassInfo() {
    static const TClassInfo* info = &DescribeClass<TPersistent>("TPersistent", nullptr);
    return info;
}

TPersistent::~TPersistent() = default;

// A class that was never described streams as its nearest described base of this unit.
const TClassInfo* TPersistent::ClassInfo() const {
    // typeid gives the dynamic type, so a described descendant is found directly. An undescribed
    // class derived from a described TComponent descendant skips that nearer class and reports
    // TComponent.
    if (const TClassInfo* info = ClassInfoOf(typeid(*this))) return info;
    if (dynamic_cast<const TComponent*>(this)) return ComponentClassInfo();
    if (dynamic_cast<const TCollectionItem*>(this)) return CollectionItemClassInfo();
    if (dynamic_cast<const TCollection*>(this)) return CollectionClassInfo();
    return PersistentClassInfo();
}

std::string TPersistent::ClassName() const {
    const TClassInfo* info = ClassInfo();
    // The description may belong to a base because of the fallback in ClassInfo, so its name is
    // used only when its type is exactly this object's type.
    return info && info->Type && *info->Type == typeid(*this) ? info->Name : TObject::ClassName();
}

bool TPersistent::InheritsFrom(const std::string& className) const {
    const TClassInfo* info = ClassInfo();
    // The test follows the description's chain, so it begins at the fallback base when the
    // object's own class is not described.
    return info ? info->InheritsFrom(className) : SameText(ClassName(), className);
}

bool TPersistent::InheritsFrom(const TClassInfo* cls) const {
    const TClassInfo* info = ClassInfo();
    return info && info->InheritsFrom(cls);
}

// Reverses the roles: the source is asked to write itself into this object, which lets a source
// support a destination that does not know it. An Assign that does not recognise its source can
// end here, as TCollection::Assign does. A null source throws, with "nil" in the message.
void TPersistent::Assign(const TPersistent* source) {
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(Format("Cannot assign a %s to a %s", "nil", ClassName().c_str()));
}

// End of the Assign chain, reached when neither side knows how to copy. Needs a non-null dest,
// since its class name goes into the message.
void TPersistent::AssignTo(TPersistent* dest) const {
    throw EConvertError(Format("Cannot assign a %s to a %s", ClassName().c_str(), dest->ClassName().c_str()));
}

void TPersistent::DefineProperties(TFiler&) {}

std::string TPersistent::GetNamePath() const { return ClassName(); }

// ---------------------------------------------------------------------------
// TComponent

const TClassInfo* ComponentClassInfo() {
    // The static initialiser runs once, even with several threads calling. The Props check covers
    // a TComponent description that was already filled elsewhere, so Name and Tag are not added
    // twice.
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TComponent>("TComponent", PersistentClassInfo(),
                                                  [](TPersistent* owner) -> TPersistent* {
                                                      // An owner that is null or not a component gives a
                                                      // component without an owner, which the caller then
                                                      // has to delete.
                                                      return new TComponent(dynamic_cast<TComponent*>(owner));
                                                  });
        if (c.Props.empty()) {
            // Name is written from the component record, never as a property; it is
            // still published so that text forms naming it read back.
            c.AddString("Name").Access(&TComponent::Name, &TComponent::SetName).Stored =
                [](const TPersistent&) { return false; };
            c.AddInteger("Tag", 0).Member(&TComponent::Tag);
        }
        return &c;
    }();
    return info;
}

// Accepts ASCII letters, digits and underscores, with no digit in first place: "Button1" passes,
// while "1Button" and the empty string fail.
bool IsValidIdent(const std::string& ident) {
    if (ident.empty()) return false;
    for (std::size_t i = 0; i < ident.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(ident[i]);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        bool digit = c >= '0' && c <= '9';
        if (!(letter || (i > 0 && digit))) return false;
    }
    return true;
}

// Insertion happens before any derived constructor body or member exists, so an owner's opInsert
// handler sees no more than the TComponent part and an empty name.
TComponent::TComponent(TComponent* owner) {
    ComponentClassInfo();
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    // Set before anything else because DestroyComponents reads this flag to decide which children
    // to announce.
    state_ |= csDestroying;
    // Tell those who asked; each may remove itself from our list meanwhile.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        // Links are kept on both sides, so the entry pointing back at this object goes first;
        // otherwise the other component's destructor would later notify freed memory.
        auto& back = other->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        // By now the derived parts of this object are destroyed, so handlers should compare the
        // pointer with those they hold, not use derived members or cast down.
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // Skipped when the owner deleted this component through DestroyComponents, which clears owner_
    // beforehand.
    if (owner_) owner_->RemoveComponent(this);
}

// Names are unique within one owner, ignoring case, while any number of siblings may be nameless.
// All checks come before the assignment, so an exception leaves the old name. Changing just the
// case, "button1" to "Button1", works because the match found is this component.
void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("'%s' is not a valid component name", name.c_str()));
    if (!name.empty() && owner_) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError(Format("A component named %s already exists", name.c_str()));
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError(Format("List index out of bounds (%d)", index));
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const {
    if (!owner_) return -1;
    auto& list = owner_->components_;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Out-of-range positions are clamped: with four siblings, 10 becomes 3 and -1 becomes 0. The index
// is the final position, since insertion follows removal: moving A to 2 in A B C D gives B C D,
// then B C A D. Without an owner nothing happens.
void TComponent::SetComponentIndex(int index) {
    if (!owner_) return;
    auto& list = owner_->components_;
    int current = ComponentIndex();
    if (current < 0) return;
    int count = static_cast<int>(list.size());
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    if (index == current) return;
    list.erase(list.begin() + current);
    list.insert(list.begin() + index, this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Nameless components have empty names too, so without this test an empty search would return
    // the first of them.
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component) return;
    // Checked before the old owner lets go, so a name clash throws with the component still where
    // it was.
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError(Format("A component named %s already exists", component->name_.c_str()));
    if (component->owner_) component->owner_->RemoveComponent(component);
    components_.push_back(component);
    component->owner_ = this;
    if (state_ & csDesigning) component->SetDesigning(true);
    // Sent after linking, so handlers already see the component in the list with its owner set.
    // The new component is itself among the children told.
    Notification(component, opInsert);
}

// Announces first and unlinks afterwards, so handlers still find the component in its place. It is
// not deleted: whoever calls this takes over the ownership. A component of another owner is
// ignored.
void TComponent::RemoveComponent(TComponent* component) {
    if (!component || component->owner_ != this) return;
    Notification(component, opRemove);
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
    // Deletes the last inserted first and looks at the list afresh each round, because a
    // destructor may delete siblings, which then remove themselves from it.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // While the owner itself goes, only components that asked for free
        // notification are announced: telling every sibling of every component
        // would cost the square of their number. Leaving the list before the
        // delete keeps a failing destructor from freeing it twice.
        if (!(state_ & csDestroying) || (c->state_ & csFreeNotification)) {
            RemoveComponent(c);
        } else {
            components_.pop_back();
            c->owner_ = nullptr;
        }
        delete c;
    }
}

void TComponent::SetDesigning(bool value, bool setChildren) {
    if (value) state_ |= csDesigning;
    else state_ &= ~static_cast<unsigned>(csDesigning);
    if (setChildren)
        for (TComponent* c : components_) c->SetDesigning(value, true);
}

// Asks that the given component be told when this one is destroyed. The link is recorded on both
// sides, so the news travels whichever of the two goes first. Registering twice adds one link, and
// a component cannot register with itself.
void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
        freeNotifies_.push_back(component);
        component->freeNotifies_.push_back(this);
    }
    // Makes an owner under destruction announce this component to its siblings.
    // RemoveFreeNotification does not clear the flag again.
    state_ |= csFreeNotification;
}

// Both lists must change together: a one-sided link would let a destructor call Notification on a
// component already gone.
void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component), freeNotifies_.end());
    auto& back = component->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    // opRemove also arrives when a component merely leaves its owner, so a free-notification link
    // to it ends then as well, not just on destruction.
    if (operation == opRemove && component) RemoveFreeNotification(component);
    // A copy: a component may leave the list while it is told.
    std::vector<TComponent*> children = components_;
    for (TComponent* c : children) c->Notification(component, operation);
}

// Clears csLoading, so the state counts as loading until this base version has run.
void TComponent::Loaded() { state_ &= ~static_cast<unsigned>(csLoading); }

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}

// ---------------------------------------------------------------------------
// Collections

const TClassInfo* CollectionClassInfo() {
    static const TClassInfo* info = &DescribeClass<TCollection>("TCollection", PersistentClassInfo());
    return info;
}

const TClassInfo* CollectionItemClassInfo() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TCollectionItem>("TCollectionItem", PersistentClassInfo(),
                                                       [](TPersistent* owner) -> TPersistent* {
                                                           // An owner that is null or no collection gives an
                                                           // unattached item, whose Index is -1.
                                                           return new TCollectionItem(dynamic_cast<TCollection*>(owner));
                                                       });
        return &c;
    }();
    return info;
}

TCollectionItem::TCollectionItem(TCollection* collection) { SetCollection(collection); }

TCollectionItem::~TCollectionItem() {
    // Leaving the list here is what lets TCollection::Clear reach its end, as that loop merely
    // deletes the last item.
    if (collection_) collection_->RemoveItem(this);
}

// Null just detaches the item. Moving to another collection puts it at the end there and gives it
// a new id.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == collection_) return;
    if (collection_) collection_->RemoveItem(this);
    if (collection) collection->InsertItem(this);
}

int TCollectionItem::Index() const {
    if (!collection_) return -1;
    auto& items = collection_->items_;
    auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

// Negative positions are ignored, unlike in SetComponentIndex, and too large ones mean the last
// place: in three items, 7 becomes 2. Changed runs only if the item really moves.
void TCollectionItem::SetIndex(int index) {
    int current = Index();
    if (current < 0 || index < 0 || index == current) return;
    auto& items = collection_->items_;
    if (index >= static_cast<int>(items.size())) index = static_cast<int>(items.size()) - 1;
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    collection_->Changed();
}

TPersistent* TCollectionItem::GetOwner() const { return collection_; }

// With an owner path "Grid" and PropName "Columns", the third item gives "Grid.Columns[2]". The
// index is looked up at each call, so the path changes when items move.
std::string TCollectionItem::GetNamePath() const {
    if (!collection_) return ClassName();
    return collection_->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

TCollection::TCollection(const TClassInfo* itemClass, TPersistent* owner)
    : itemClass_(itemClass), owner_(owner) {
    CollectionClassInfo();
}

TCollection::~TCollection() {
    // Keeps the count above zero throughout Clear, so Update is not called on a collection being
    // destroyed.
    updateCount_ = 1;
    Clear();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    return items_[static_cast<std::size_t>(index)];
}

// Creates the item through the item class's factory and returns it still owned by the collection.
// Throws if there is no factory or if it yields something other than a collection item.
TCollectionItem* TCollection::Add() {
    if (!itemClass_ || !itemClass_->Create)
        throw EComponentError(Format("Cannot create an item of %s", ClassName().c_str()));
    TPersistent* p = itemClass_->Create(this);
    auto* item = dynamic_cast<TCollectionItem*>(p);
    if (!item) {
        // The object is of no use here and nobody else holds it; deleting a null result does
        // nothing.
        delete p;
        throw EComponentError(Format("Cannot create an item of %s", ClassName().c_str()));
    }
    // A factory that passes the collection to the item's constructor has inserted it already, so
    // only an unattached item, or one placed elsewhere, is moved in.
    if (item->collection_ != this) item->SetCollection(this);
    Changed();
    return item;
}

// Appends first and then moves, so outside an update block Update can run twice. A negative index
// leaves the item at the end.
TCollectionItem* TCollection::Insert(int index) {
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

// Items throws on a bad index before anything is deleted; the item's destructor then takes it off
// the list.
void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
    if (items_.empty()) return;
    // Holds back the Changed call that each item's removal makes, leaving one Update at the end if
    // no outer block is open. An already empty collection reports nothing.
    BeginUpdate();
    while (!items_.empty()) delete items_.back();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* i : items_)
        if (i->id_ == id) return i;
    return nullptr;
}

void TCollection::EndUpdate() {
    // The test keeps an unmatched call from driving the count below zero. In nested blocks, going
    // from 2 to 1 stays quiet and going from 1 to 0 lets Changed call Update, even if nothing was
    // altered.
    if (updateCount_ > 0) --updateCount_;
    Changed();
}

void TCollection::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        // Handles null as well, since the cast yields null for it; the base version then throws.
        TPersistent::Assign(source);
        return;
    }
    // Without this, Clear would destroy the very items about to be copied.
    if (other == this) return;
    BeginUpdate();
    try {
        Clear();
        // New items come from this collection's own item class and get new ids; only their content
        // is taken from the source.
        for (TCollectionItem* i : other->items_) Add()->Assign(i);
    } catch (...) {
        // Balances BeginUpdate, or the collection would never report changes again. The items
        // copied before the exception remain, and the old ones are gone.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Falls back to the class name unless the owner's path and PropName are both known, since a
// partial path would lead nowhere.
std::string TCollection::GetNamePath() const {
    if (!owner_) return ClassName();
    std::string s = owner_->GetNamePath();
    if (s.empty() || PropName.empty()) return ClassName();
    return s + "." + PropName;
}

void TCollection::Update(TCollectionItem*) {}

// Ids count upwards and are not reused after removals, so an id identifies an item even when its
// index shifts. Changed is not called here; Add does that once the item is complete.
void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    item->id_ = nextId_++;
}

// Detaches the item before reporting, so Update sees a list without it. The item is not deleted.
void TCollection::RemoveItem(TCollectionItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    item->collection_ = nullptr;
    Changed();
}

void TCollection::Changed() {
    // Passes null because the change is not tied to one particular item.
    if (updateCount_ == 0) Update(nullptr);
}
