// expr/aliases.cpp
#include "expr/aliases.h"

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

void TLlistaAliasItem::SetAlias(const std::string& NewName) { Name = AnsiUpperCase(NewName); }

TLlistaAliasItem& TLlistaAliases::AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible) {
    auto item = std::make_unique<TLlistaAliasItem>();
    item->SetAlias(Name);
    item->DataSet = DataSet;
    item->Visible = Visible;
    items_.push_back(std::move(item));
    return *items_.back();
}

TLlistaAliasItem& TLlistaAliases::GetItem(int Index) {
    if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
    return *items_[Index];
}

TDataSet* TLlistaAliases::FindTable(const std::string& Name) const {
    for (const auto& item : items_)
        if (item->Name == Name) return item->DataSet;
    return nullptr;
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
