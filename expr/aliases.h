// expr/aliases.h
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDataSet;  // platform/db

// One table alias: a name under which expressions reach a dataset's fields
// (alias, ".", field name).
class TLlistaAliasItem {
public:
    std::string Name;           // stored upper-cased
    TDataSet* DataSet = nullptr;
    bool Visible = true;
    void SetAlias(const std::string& NewName);
};

// The table aliases of an evaluator or a report, in the order they were added.
class TLlistaAliases {
public:
    // Appends an alias (name upper-cased) and returns it.
    TLlistaAliasItem& AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible);
    // The item at Index (from 0); EListError outside the list.
    TLlistaAliasItem& GetItem(int Index);
    int Count() const { return static_cast<int>(items_.size()); }
    // The dataset of the alias with exactly that name; nullptr when absent.
    TDataSet* FindTable(const std::string& Name) const;

private:
    std::vector<std::unique_ptr<TLlistaAliasItem>> items_;
};
using TLlistaAlias = TLlistaAliases;
