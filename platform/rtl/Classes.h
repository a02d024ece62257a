#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

// Persistent objects, components, collections, the class registry and the
// property system that lets the component streams read and write published
// properties by name.
//
// A class describes its published properties once, in declaration order, and
// registers itself when streams may name it:
//
//   const TClassInfo* TBox::Class() {
//       static const TClassInfo* c = [] {
//           TClassInfo& ci = DescribeClass<TBox>("TBox", ComponentClassInfo(),
//               [](TPersistent* owner) -> TPersistent* { return new TBox(dynamic_cast<TComponent*>(owner)); });
//           ci.AddInteger("Height", 0).Member(&TBox::Height);
//           ci.AddEnum("Kind", {"bkPlain", "bkFramed"}, 0).Member(&TBox::Kind);
//           ci.AddClass("Font").Member(&TBox::Font);      // nested object: Font.Name ...
//           ci.AddClass("Lines").Member(&TBox::Lines);    // TStringList*: Lines.Strings
//           return &ci;
//       }();
//       return c;
//   }
//   RegisterClass(TBox::Class());
//
// Children to write come from GetChildren; extra stored data from DefineProperties.

class TFiler;
class TReader;
class TWriter;
class TPersistent;
class TComponent;
class TCollection;
class TCollectionItem;
class TStrings;
class TStringForms;

class EFilerError : public EStreamError { public: using EStreamError::EStreamError; };
class EClassNotFound : public EFilerError { public: using EFilerError::EFilerError; };
class EInvalidImage : public EFilerError { public: using EFilerError::EFilerError; };
class EComponentError : public Exception { public: using Exception::Exception; };
class EPropertyError : public Exception { public: using Exception::Exception; };

// ---------------------------------------------------------------------------
// Property descriptors

enum TTypeKind {
    tkUnknown, tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet,
    tkClass, tkMethod, tkVariant, tkInt64
};

// Which binary value a float property travels as.
enum TFloatKind { fkExtended, fkDouble, fkSingle, fkCurrency, fkDate };

struct TIdentMapEntry {
    int Value;
    const char* Name;
};

// Integer types whose values have names in the stream (colours, cursors,
// character sets): written as identifiers when the value has a name.
struct TIntegerIdents {
    const TIdentMapEntry* Entries;
    std::size_t Count;
    bool ToIdent(int value, std::string& ident) const;     // first name of the value
    bool FromIdent(const std::string& ident, int& value) const;   // case-insensitive
};
extern const TIntegerIdents ColorIdents;
extern const TIntegerIdents CursorIdents;
extern const TIntegerIdents CharsetIdents;
bool ColorToIdent(int color, std::string& ident);
bool IdentToColor(const std::string& ident, int& color);
bool CursorToIdent(int cursor, std::string& ident);
bool IdentToCursor(const std::string& ident, int& cursor);
bool CharsetToIdent(int charset, std::string& ident);
bool IdentToCharset(const std::string& ident, int& charset);

// One published property. Accessors by kind:
//   GetOrd/SetOrd   integer, char, enumeration (Boolean: False/True), set (bit i =
//                   element i), int64, and currency floats (raw amount x 10000);
//   GetFloat/SetFloat  the other floats;
//   GetStr/SetStr   strings, and methods (the method's name, empty for none);
//   GetObj/SetObj   class properties: a component reference, a collection, a
//                   string list or a nested persistent object;
//   GetVar/SetVar   variants.
class TPropInfo {
public:
    std::string Name;
    TTypeKind Kind = tkUnknown;
    TFloatKind FloatKind = fkExtended;
    std::vector<std::string> Names;        // enumeration members / set elements
    const TIntegerIdents* Idents = nullptr;
    int64_t Default = 0;
    // No default: ordinals and floats are always written. A float's default is 0.
    bool HasDefault = false;

    std::function<bool(const TPersistent&)> Stored;
    std::function<int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const std::string&)> SetStr;
    std::function<TObject*(const TPersistent&)> GetObj;
    std::function<void(TPersistent&, TObject*)> SetObj;
    std::function<Variant(const TPersistent&)> GetVar;
    std::function<void(TPersistent&, const Variant&)> SetVar;

    // Strings only: where the instance keeps the forms its strings were read
    // in, so an unchanged text is saved in the form it came in (null: none).
    std::function<TStringForms*(const TPersistent&)> StringForms;

    bool IsStored(const TPersistent& instance) const { return !Stored || Stored(instance); }

    // Binds the accessors to a data member of C.
    template <class C, class T>
    TPropInfo& Member(T C::*member);
    // Binds the accessors to a getter and a setter of C (setter may be null: read only).
    template <class C, class G, class S>
    TPropInfo& Access(G (C::*getter)() const, void (C::*setter)(S));
    template <class C>
    TPropInfo& StoredBy(bool (C::*isStored)() const) {
        Stored = [isStored](const TPersistent& o) { return (static_cast<const C&>(o).*isStored)(); };
        return *this;
    }
    TPropInfo& NoDefault() { HasDefault = false; return *this; }
    template <class C>
    TPropInfo& KeepsStringForm(TStringForms C::*forms) {
        StringForms = [forms](const TPersistent& o) {
            return &(const_cast<C&>(static_cast<const C&>(o)).*forms);
        };
        return *this;
    }
};

// The description of one class: its stream name, its parent, how to create an
// instance (owner: the owning component for components, the collection for
// collection items) and its published properties in declaration order.
class TClassInfo {
public:
    std::string Name;
    const TClassInfo* Parent = nullptr;
    const std::type_info* Type = nullptr;
    std::function<TPersistent*(TPersistent* owner)> Create;   // empty: abstract class
    std::vector<TPropInfo> Props;

    bool InheritsFrom(const TClassInfo* other) const;
    bool InheritsFrom(const std::string& className) const;    // case-insensitive
    bool IsComponentClass() const;
    const TPropInfo* FindProp(const std::string& name) const; // own or inherited, case-insensitive
    std::vector<const TPropInfo*> AllProps() const;           // inherited ones first

    TPropInfo& AddInteger(const std::string& name, int64_t def, const TIntegerIdents* idents = nullptr);
    TPropInfo& AddIntegerNoDefault(const std::string& name, const TIntegerIdents* idents = nullptr);
    TPropInfo& AddInt64(const std::string& name, int64_t def);
    TPropInfo& AddChar(const std::string& name, char def);
    TPropInfo& AddBoolean(const std::string& name, bool def);
    TPropInfo& AddEnum(const std::string& name, std::vector<std::string> members, int def);
    TPropInfo& AddSet(const std::string& name, std::vector<std::string> elements, uint32_t def);
    TPropInfo& AddFloat(const std::string& name, TFloatKind kind = fkExtended);   // default 0
    TPropInfo& AddString(const std::string& name);
    TPropInfo& AddClass(const std::string& name);
    TPropInfo& AddMethod(const std::string& name);
    TPropInfo& AddVariant(const std::string& name);

private:
    TPropInfo& Add(const std::string& name, TTypeKind kind);
};

// Describes a class once (later calls with the same type return the first
// description). The description is what streaming and ClassName use.
TClassInfo& DescribeClass(const std::type_info& type, const std::string& name,
                          const TClassInfo* parent, std::function<TPersistent*(TPersistent*)> create);
template <class C>
TClassInfo& DescribeClass(const std::string& name, const TClassInfo* parent,
                          std::function<TPersistent*(TPersistent*)> create = nullptr) {
    return DescribeClass(typeid(C), name, parent, std::move(create));
}
// Description of a dynamic type; null when the type was never described.
const TClassInfo* ClassInfoOf(const std::type_info& type);
template <class C>
const TClassInfo* ClassInfoOf() { return ClassInfoOf(typeid(C)); }

// Descriptions of the classes of this unit.
const TClassInfo* PersistentClassInfo();
const TClassInfo* ComponentClassInfo();
const TClassInfo* CollectionClassInfo();
const TClassInfo* CollectionItemClassInfo();

// ---------------------------------------------------------------------------
// Class registry: classes a stream may name.

// Registering the same class twice is harmless; another class under a name
// already taken raises EFilerError "A class named %s already exists".
void RegisterClass(const TClassInfo* cls);
void RegisterClasses(std::initializer_list<const TClassInfo*> classes);
void UnRegisterClass(const TClassInfo* cls);
void UnRegisterClasses(std::initializer_list<const TClassInfo*> classes);
const TClassInfo* GetClass(const std::string& className);    // null when not registered
const TClassInfo* FindClass(const std::string& className);   // EClassNotFound "Class %s not found"

// ---------------------------------------------------------------------------

class TPersistent : public TObject {
public:
    ~TPersistent() override;
    // The described class name when there is one.
    std::string ClassName() const override;
    virtual const TClassInfo* ClassInfo() const;
    bool InheritsFrom(const std::string& className) const;
    bool InheritsFrom(const TClassInfo* cls) const;

    // Raises EConvertError "Cannot assign a %s to a %s" unless source->AssignTo handles it.
    virtual void Assign(const TPersistent* source);
    // Properties beyond the published ones (TFiler::DefineProperty / DefineBinaryProperty).
    virtual void DefineProperties(TFiler& filer);
    virtual TPersistent* GetOwner() const { return nullptr; }
    virtual std::string GetNamePath() const;

protected:
    virtual void AssignTo(TPersistent* dest) const;
};

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0, csReading = 1u << 1, csWriting = 1u << 2, csDestroying = 1u << 3,
    csDesigning = 1u << 4, csAncestor = 1u << 5, csUpdating = 1u << 6, csFixups = 1u << 7,
    csFreeNotification = 1u << 8, csInline = 1u << 9, csDesignInstance = 1u << 10
};
using TComponentState = unsigned;
enum TOperation { opInsert, opRemove };
using TGetChildProc = std::function<void(TComponent*)>;

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    // Tells those asking for free notification, frees the owned components (the
    // last one first) and leaves the owner.
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // An identifier or empty; unique among the owner's components
    // (EComponentError "A component named %s already exists").
    virtual void SetName(const std::string& name);
    int Tag = 0;

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    void SetComponentIndex(int index);
    TComponent* FindComponent(const std::string& name) const;   // case-insensitive
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();

    TComponentState ComponentState() const { return state_; }
    bool HasState(TComponentStateFlag flag) const { return (state_ & flag) != 0; }
    void SetDesigning(bool value, bool setChildren = true);

    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    // Default: forgets a component being removed and passes the news to the owned components.
    virtual void Notification(TComponent* component, TOperation operation);
    // After a stream was read (references fixed); clears csLoading.
    virtual void Loaded();

    // The components written as this one's children (none by default).
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    virtual TComponent* GetChildOwner() { return nullptr; }   // null: the reader's root
    virtual TComponent* GetChildParent() { return this; }
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* /*parent*/) {}
    virtual void SetChildOrder(TComponent* /*child*/, int /*order*/) {}
    virtual void ReadState(TReader& reader);
    virtual void WriteState(TWriter& writer);
    // The design position of a non-visual component (low word left, high word
    // top), stored as the defined properties "Left" and "Top" when not 0.
    int32_t DesignInfo = 0;
    void DefineProperties(TFiler& filer) override;

    TPersistent* GetOwner() const override { return owner_; }
    std::string GetNamePath() const override { return name_; }

    void IncludeState(TComponentState flags) { state_ |= flags; }
    void ExcludeState(TComponentState flags) { state_ &= ~flags; }

private:
    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_ = 0;
};

// True for a valid Pascal identifier (letters, digits, '_', not starting with a digit).
bool IsValidIdent(const std::string& ident);

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    void SetCollection(TCollection* collection);
    int Index() const;
    void SetIndex(int index);
    int ID() const { return id_; }
    virtual std::string GetDisplayName() const { return ClassName(); }
    TPersistent* GetOwner() const override;
    std::string GetNamePath() const override;

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

class TCollection : public TPersistent {
public:
    // itemClass creates the items (its Create receives the collection).
    TCollection(const TClassInfo* itemClass, TPersistent* owner = nullptr);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    const TClassInfo* ItemClass() const { return itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError "List index out of bounds (%d)".
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    TCollectionItem* FindItemID(int id) const;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }
    // Copies the items: Clear, then Add()->Assign(item) for each.
    void Assign(const TPersistent* source) override;
    TPersistent* GetOwner() const override { return owner_; }
    std::string GetNamePath() const override;
    std::string PropName;   // the owner's property name, for GetNamePath

protected:
    // Called after a change (item null: the whole collection) when not updating.
    virtual void Update(TCollectionItem* item);

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void Changed();

    const TClassInfo* itemClass_;
    TPersistent* owner_;
    std::vector<TCollectionItem*> items_;
    int nextId_ = 0;
    int updateCount_ = 0;
};

// ---------------------------------------------------------------------------
// Accessor binding templates

template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};

template <class C, class T>
TPropInfo& TPropInfo::Member(T C::*member) {
    using V = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<V, Currency>) {
        GetOrd = [member](const TPersistent& o) { return (static_cast<const C&>(o).*member).Raw; };
        SetOrd = [member](TPersistent& o, int64_t v) { (static_cast<C&>(o).*member).Raw = v; };
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        GetOrd = [member](const TPersistent& o) { return static_cast<int64_t>(static_cast<const C&>(o).*member); };
        SetOrd = [member](TPersistent& o, int64_t v) { static_cast<C&>(o).*member = static_cast<V>(v); };
    } else if constexpr (std::is_floating_point_v<V>) {
        GetFloat = [member](const TPersistent& o) { return static_cast<double>(static_cast<const C&>(o).*member); };
        SetFloat = [member](TPersistent& o, double v) { static_cast<C&>(o).*member = static_cast<V>(v); };
    } else if constexpr (std::is_same_v<V, std::string>) {
        GetStr = [member](const TPersistent& o) { return static_cast<const C&>(o).*member; };
        SetStr = [member](TPersistent& o, const std::string& v) { static_cast<C&>(o).*member = v; };
    } else if constexpr (std::is_same_v<V, Variant>) {
        GetVar = [member](const TPersistent& o) { return static_cast<const C&>(o).*member; };
        SetVar = [member](TPersistent& o, const Variant& v) { static_cast<C&>(o).*member = v; };
    } else if constexpr (IsUniquePtr<V>::value) {
        // An owned sub-object: read through, never replaced.
        GetObj = [member](const TPersistent& o) -> TObject* { return (static_cast<const C&>(o).*member).get(); };
    } else if constexpr (std::is_pointer_v<V>) {
        using P = std::remove_pointer_t<V>;
        GetObj = [member](const TPersistent& o) -> TObject* { return static_cast<const C&>(o).*member; };
        SetObj = [member](TPersistent& o, TObject* v) { static_cast<C&>(o).*member = dynamic_cast<P*>(v); };
    } else if constexpr (std::is_base_of_v<TObject, V>) {
        // An embedded sub-object (a font, a string list): read through, never replaced.
        GetObj = [member](const TPersistent& o) -> TObject* {
            return const_cast<V*>(&(static_cast<const C&>(o).*member));
        };
    } else {
        static_assert(std::is_pointer_v<V>, "unsupported property member type");
    }
    return *this;
}

template <class C, class G, class S>
TPropInfo& TPropInfo::Access(G (C::*getter)() const, void (C::*setter)(S)) {
    using V = std::remove_cv_t<std::remove_reference_t<G>>;
    if constexpr (std::is_same_v<V, Currency>) {
        GetOrd = [getter](const TPersistent& o) { return (static_cast<const C&>(o).*getter)().Raw; };
        if (setter) SetOrd = [setter](TPersistent& o, int64_t v) { (static_cast<C&>(o).*setter)(Currency::FromRaw(v)); };
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        GetOrd = [getter](const TPersistent& o) { return static_cast<int64_t>((static_cast<const C&>(o).*getter)()); };
        if (setter) SetOrd = [setter](TPersistent& o, int64_t v) { (static_cast<C&>(o).*setter)(static_cast<V>(v)); };
    } else if constexpr (std::is_floating_point_v<V>) {
        GetFloat = [getter](const TPersistent& o) { return static_cast<double>((static_cast<const C&>(o).*getter)()); };
        if (setter) SetFloat = [setter](TPersistent& o, double v) { (static_cast<C&>(o).*setter)(static_cast<V>(v)); };
    } else if constexpr (std::is_same_v<V, std::string>) {
        GetStr = [getter](const TPersistent& o) { return std::string((static_cast<const C&>(o).*getter)()); };
        if (setter) SetStr = [setter](TPersistent& o, const std::string& v) { (static_cast<C&>(o).*setter)(v); };
    } else if constexpr (std::is_same_v<V, Variant>) {
        GetVar = [getter](const TPersistent& o) { return Variant((static_cast<const C&>(o).*getter)()); };
        if (setter) SetVar = [setter](TPersistent& o, const Variant& v) { (static_cast<C&>(o).*setter)(v); };
    } else if constexpr (std::is_pointer_v<V>) {
        using P = std::remove_pointer_t<V>;
        GetObj = [getter](const TPersistent& o) -> TObject* { return (static_cast<const C&>(o).*getter)(); };
        if (setter) SetObj = [setter](TPersistent& o, TObject* v) { (static_cast<C&>(o).*setter)(dynamic_cast<P*>(v)); };
    } else {
        static_assert(std::is_pointer_v<V>, "unsupported property accessor type");
    }
    return *this;
}
