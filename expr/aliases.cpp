// expr/aliases.cpp
#include "expr/aliases.h"

#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Gives datasets upper-cased alias names and resolves field names through them for expressions. An
// item's setters store the new value, then signal the list, which calls OnChange unless an update
// is pending. Binding a table also registers the owning component for that table's destruction,
// and Notification then clears the references to it. FindField returns one shared identifier, so a
// result holds until the next successful search or the end of its table. The rest publishes
// properties to component streams and installs the alias list hooks.
TLlistaAliasItem::TLlistaAliasItem(TCollection* Collection) : TCollectionItem(Collection) {}

void TLlistaAliasItem::changed() {
    if (auto* list = dynamic_cast<TLlistaAlias*>(Collection())) list->ItemChanged(this);
}

void TLlistaAliasItem::SetAlias(const std::string& NewName) {
    // Compared as given: a name differing only in case still signals.
    const bool differs = NewName != Name;
    Name = AnsiUpperCase(NewName);
    if (differs) changed();
}

void TLlistaAliasItem::SetTaula(TDataSet* Table) {
    const bool differs = Table != DataSet;
    DataSet = Table;
    auto* list = dynamic_cast<TLlistaAlias*>(Collection());
    // This watch is what lets the owner clear DataSet when the table is destroyed. The watch on a
    // previous table stays in place, as other items of the list may still depend on it.
    if (list && list->Owner() && Table) list->Owner()->WatchTable(Table);
    if (differs) changed();
}

// Copies through the setters, so the table is watched for this item's own list and not just for
// the source's. Visible is a plain field and changes without a signal.
void TLlistaAliasItem::Assign(const TPersistent* Source) {
    if (auto* item = dynamic_cast<const TLlistaAliasItem*>(Source)) {
        SetAlias(item->Name);
        SetTaula(item->DataSet);
        Visible = item->Visible;
        return;
    }
    TCollectionItem::Assign(Source);
}

const TClassInfo* TLlistaAliasItem::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TLlistaAliasItem>(
            "TLlistaAliasItem", CollectionItemClassInfo(),
            [](TPersistent* o) -> TPersistent* { return new TLlistaAliasItem(dynamic_cast<TCollection*>(o)); });
        // A description that already has properties is left alone, so none is published twice.
        if (c.Props.empty()) {
            c.AddString("Alias").Access(&TLlistaAliasItem::GetAlias, &TLlistaAliasItem::SetAlias);
            c.AddClass("Taula").Access(&TLlistaAliasItem::GetTaula, &TLlistaAliasItem::SetTaula);
            c.AddBoolean("Visible", true).Member(&TLlistaAliasItem::Visible);
        }
        return &c;
    }();
    return info;
}

TLlistaAlias::TLlistaAlias(TLlistaAliases* Owner) : TCollection(TLlistaAliasItem::Class(), Owner), owner_(Owner) {
    PropName = "Lista";
}

TLlistaAliasItem& TLlistaAlias::AddItem() { return static_cast<TLlistaAliasItem&>(*Add()); }

TLlistaAliasItem& TLlistaAlias::AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible) {
    TLlistaAliasItem& item = AddItem();
    // Outside an update the name and the table can each signal, and a handler called for the name
    // sees an item with no table yet. Visible is set last, unsignalled.
    item.SetAlias(Name);
    item.SetTaula(DataSet);
    item.Visible = Visible;
    return item;
}

TLlistaAliasItem& TLlistaAlias::GetItem(int Index) { return static_cast<TLlistaAliasItem&>(*Items(Index)); }

const TLlistaAliasItem& TLlistaAlias::GetItem(int Index) const {
    return static_cast<const TLlistaAliasItem&>(*Items(Index));
}

void TLlistaAlias::Assign(const TPersistent* Source) {
    if (Source == this) return;
    TCollection::Assign(Source);
}

void TLlistaAlias::ItemChanged(TLlistaAliasItem* Item) {
    if (UpdateCount() == 0) Update(Item);
}

void TLlistaAlias::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    // A null item stays null through the cast and stands for the whole list. Calling an empty
    // std::function would throw, hence the test.
    if (OnChange) OnChange(dynamic_cast<TLlistaAliasItem*>(Item));
}

TLlistaAliases::TLlistaAliases(TComponent* Owner)
    : TComponent(Owner), lista_(this), camp_(new TIdenCamp(this)) {}

TLlistaAliases::~TLlistaAliases() = default;

// Unlike FindField, this does not convert the name: "cli" does not find an alias stored as "CLI".
// The first match decides, so if it has no table the result is nullptr, whatever later aliases of
// that name hold.
TDataSet* TLlistaAliases::FindTable(const std::string& Name) const {
    for (int i = 0; i < lista_.Count(); ++i)
        if (lista_.GetItem(i).Name == Name) return lista_.GetItem(i).DataSet;
    return nullptr;
}

TIdenCamp* TLlistaAliases::FindField(const std::string& FieldName, const std::string& AliasName,
                                     bool& Ambiguous) {
    Ambiguous = false;
    if (!AliasName.empty()) {
        const std::string wanted = AnsiUpperCase(AliasName);
        for (int i = 0; i < lista_.Count(); ++i) {
            const TLlistaAliasItem& item = lista_.GetItem(i);
            if (item.Name != wanted || !item.DataSet) continue;
            TField* field = item.DataSet->FindField(FieldName);
            // The first alias of that name with a table decides. If the field is missing there,
            // the search ends and the shared identifier keeps its previous contents.
            if (!field) return nullptr;
            camp_->Camp = field;
            camp_->NomIden = FieldName;
            // Must change together with Camp: Notification compares this table to learn whether
            // the identifier has to be cleared.
            campTable_ = item.DataSet;
            return camp_;
        }
        return nullptr;
    }
    bool found = false;
    for (int i = 0; i < lista_.Count(); ++i) {
        const TLlistaAliasItem& item = lista_.GetItem(i);
        if (!item.DataSet) continue;
        TField* field = item.DataSet->FindField(FieldName);
        if (!field) continue;
        camp_->Camp = field;
        camp_->NomIden = FieldName;
        campTable_ = item.DataSet;
        // The identifier already points at the new match here. If tables A, B and C all have CODE,
        // A is taken, B replaces it and sets Ambiguous, and C is not looked at: the caller gets
        // B's field.
        if (found) {
            Ambiguous = true;
            break;
        }
        found = true;
    }
    return found ? camp_ : nullptr;
}

void TLlistaAliases::ListFieldNames(TStrings& List) const {
    List.Clear();
    for (int i = 0; i < lista_.Count(); ++i) {
        const TLlistaAliasItem& item = lista_.GetItem(i);
        // Visible is tested here but not in FindField, so a hidden alias still resolves in
        // expressions.
        if (!item.Visible || !item.DataSet) continue;
        const TFields& fields = item.DataSet->Fields();
        for (int f = 0; f < fields.Count(); ++f) List.Add(item.Name + "." + fields[f]->FieldName);
    }
}

void TLlistaAliases::WatchTable(TDataSet* Table) { Table->FreeNotification(this); }

const TClassInfo* TLlistaAliases::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TLlistaAliases>("TLlistaAliases", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TLlistaAliases(dynamic_cast<TComponent*>(o));
        });
        // The cast picks the pointer overload of SetLista, which copies the items into the
        // existing list and ignores a null source.
        if (c.Props.empty())
            c.AddClass("Lista").Access(&TLlistaAliases::GetLista,
                                       static_cast<void (TLlistaAliases::*)(TLlistaAlias*)>(&TLlistaAliases::SetLista));
        return &c;
    }();
    return info;
}

void TLlistaAliases::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != opRemove) return;
    try {
        for (int i = 0; i < lista_.Count(); ++i) {
            TLlistaAliasItem& item = lista_.GetItem(i);
            // Written directly instead of through SetTaula, so OnChange is not called during the
            // table's destruction. The alias keeps its name and place.
            if (item.DataSet && static_cast<TComponent*>(item.DataSet) == Component) item.DataSet = nullptr;
        }
        // The shared identifier may still point at a field of the table being
        // destroyed (its fields are gone already: only the table is compared).
        if (campTable_ && static_cast<TComponent*>(campTable_) == Component) {
            if (camp_) camp_->Camp = nullptr;
            campTable_ = nullptr;
        }
    } catch (...) {
        // clearing references never stops the table's destruction
    }
}

TAliasDef::TAliasDef(TComponent* Owner) : TComponent(Owner) {}

namespace {
// The definition's string lists are read in place.
template <TStringList TAliasDef::*List>
TStringList* ListOf(const TAliasDef& d) { return const_cast<TStringList*>(&(d.*List)); }
}  // namespace

const TClassInfo* TAliasDef::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TAliasDef>("TAliasDef", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TAliasDef(dynamic_cast<TComponent*>(o));
        });
        if (!c.Props.empty()) return &c;
        // Publishes a getter that returns the definition's own list object. It is captured by
        // value because GetObj outlives this call.
        auto list = [&c](const char* name, TStringList* (*get)(const TAliasDef&)) {
            TPropInfo& p = c.AddClass(name);
            p.GetObj = [get](const TPersistent& o) -> TObject* { return get(static_cast<const TAliasDef&>(o)); };
        };
        c.AddString("Alias").Member(&TAliasDef::Alias);
        c.AddClass("Taula").Access(&TAliasDef::Taula, &TAliasDef::SetTaula);
        c.AddString("IndexName").Member(&TAliasDef::IndexName);
        list("Filtre", &ListOf<&TAliasDef::Filtre>);
        // ValorInicial and ValorIni2 share one storage, as do ValorFinal and ValorFi2, so setting
        // either form changes the other.
        c.AddString("ValorInicial").Access(&TAliasDef::GetValorInicial, &TAliasDef::SetValorInicial);
        c.AddString("ValorFinal").Access(&TAliasDef::GetValorFinal, &TAliasDef::SetValorFinal);
        list("Relacio", &ListOf<&TAliasDef::Relacio>);
        list("ValorIni2", &ListOf<&TAliasDef::ValorIni2>);
        list("ValorFi2", &ListOf<&TAliasDef::ValorFi2>);
        c.AddBoolean("IgnoraRelacio", false).Member(&TAliasDef::IgnoraRelacio);
        c.AddString("OrdreTemporal").Member(&TAliasDef::OrdreTemporal);
        c.AddString("DirectAlias").Member(&TAliasDef::DirectAlias);
        c.AddString("DirectCamp").Member(&TAliasDef::DirectCamp);
        c.AddClass("FitxerIdioma").Member(&TAliasDef::FitxerIdioma);
        c.AddBoolean("PerAlias", false).Member(&TAliasDef::PerAlias);
        c.AddBoolean("Activa", false).Member(&TAliasDef::Activa);
        return &c;
    }();
    return info;
}

TAliasDef::~TAliasDef() = default;

void TAliasDef::SetTaula(TDataSet* Table) {
    // Withdrawn before the new request, so that setting the same table again leaves it watched.
    if (taula_) RemoveFreeNotification(taula_);
    taula_ = Table;
    if (Table) Table->FreeNotification(this);
}

namespace {
// Puts CR LF between lines but not after the last one. An empty list and a list with one empty
// line both give empty text.
std::string JoinedText(const TStringList& list) {
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) text += "\r\n";
        text += list.Get(i);
    }
    return text;
}
}  // namespace

std::string TAliasDef::GetValorInicial() const { return JoinedText(ValorIni2); }
void TAliasDef::SetValorInicial(const std::string& Text) { ValorIni2.SetText(Text); }
std::string TAliasDef::GetValorFinal() const { return JoinedText(ValorFi2); }
void TAliasDef::SetValorFinal(const std::string& Text) { ValorFi2.SetText(Text); }

void TAliasDef::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation == opRemove && taula_ && static_cast<TComponent*>(taula_) == Component) taula_ = nullptr;
}

namespace {

// The global data module holds the program's alias list; this unit supplies
// it whenever the expression language is part of the program.
const bool aliasHooksInstalled = [] {
    AliasListHooks.Create = [] { return std::make_shared<TLlistaAliases>(); };
    AliasListHooks.PrefixFirstAlias = [](TLlistaAliases& aliases, const std::string& code) {
        if (aliases.Count() > 0) {
            TLlistaAliasItem& first = aliases.GetItem(0);
            // SetAlias upper-cases the result and signals the change: code "a1" before "CLI" gives
            // "A1CLI". A second call adds the code again.
            first.SetAlias(code + first.Name);
        }
    };
    return true;
}();

}  // namespace

const TClassInfo* TAval3::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TAval3>("TAval3", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TAval3(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddClass("LlistaAliases")
                .Access(&TAval3::GetLlistaAliases, static_cast<void (TAval3::*)(TLlistaAliases*)>(&TAval3::SetLlistaAliases));
            c.AddClass("FitxerIdioma")
                .Access(&TAval3::GetFitxerIdioma, static_cast<void (TAval3::*)(TFitxerDLL*)>(&TAval3::SetFitxerIdioma));
            c.AddString("Formula").Access(&TAval3::GetFormula, &TAval3::SetFormula);
        }
        return &c;
    }();
    return info;
}

// The item class is not listed here; TLlistaAlias hands it to its collection on construction.
void RegisterExpressionClasses() {
    RegisterClasses({TLlistaAliases::Class(), TAliasDef::Class(), TAval3::Class()});
}
