// expr/aliases.cpp
#include "expr/aliases.h"

#include "core/ZQ7VGLOB.h"
#include "expr/Tipaval.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

void TLlistaAliasItem::SetAlias(const std::string& NewName) { Name = AnsiUpperCase(NewName); }

void TLlistaAliasItem::SetTaula(TDataSet* Table) {
    DataSet = Table;
    if (owner_ && Table) owner_->WatchTable(Table);
}

void TLlistaAliasItem::Assign(const TLlistaAliasItem& Source) {
    Name = Source.Name;
    SetTaula(Source.DataSet);
    Visible = Source.Visible;
}

TLlistaAliasItem& TLlistaAlias::AddItem() {
    auto item = std::make_unique<TLlistaAliasItem>();
    item->owner_ = owner_;
    items_.push_back(std::move(item));
    return *items_.back();
}

TLlistaAliasItem& TLlistaAlias::AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible) {
    TLlistaAliasItem& item = AddItem();
    item.SetAlias(Name);
    item.SetTaula(DataSet);
    item.Visible = Visible;
    return item;
}

TLlistaAliasItem& TLlistaAlias::GetItem(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return *items_[Index];
}

const TLlistaAliasItem& TLlistaAlias::GetItem(int Index) const {
    return const_cast<TLlistaAlias*>(this)->GetItem(Index);
}

void TLlistaAlias::Clear() { items_.clear(); }

void TLlistaAlias::Assign(const TLlistaAlias& Source) {
    if (&Source == this) return;
    items_.clear();
    for (const auto& item : Source.items_) AddItem().Assign(*item);
}

TLlistaAliases::TLlistaAliases(TComponent* Owner)
    : TComponent(Owner), lista_(this), camp_(new TIdenCamp(this)) {}

TLlistaAliases::~TLlistaAliases() = default;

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
            if (!field) return nullptr;
            camp_->Camp = field;
            camp_->NomIden = FieldName;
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
        if (!item.Visible || !item.DataSet) continue;
        const TFields& fields = item.DataSet->Fields();
        for (int f = 0; f < fields.Count(); ++f) List.Add(item.Name + "." + fields[f]->FieldName);
    }
}

void TLlistaAliases::WatchTable(TDataSet* Table) { Table->FreeNotification(this); }

void TLlistaAliases::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != opRemove) return;
    try {
        for (int i = 0; i < lista_.Count(); ++i) {
            TLlistaAliasItem& item = lista_.GetItem(i);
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

TAliasDef::~TAliasDef() = default;

void TAliasDef::SetTaula(TDataSet* Table) {
    if (taula_) RemoveFreeNotification(taula_);
    taula_ = Table;
    if (Table) Table->FreeNotification(this);
}

namespace {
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
            first.SetAlias(code + first.Name);
        }
    };
    return true;
}();

}  // namespace
