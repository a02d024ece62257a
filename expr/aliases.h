// expr/aliases.h
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"

class TDataSet;   // platform/db
class TIdenCamp;  // expr/Tipaval.h
class TFitxerDLL; // core/Stdutils.h
class TLlistaAliases;

// One table alias: a name under which expressions reach a dataset's fields
// (alias, ".", field name).
class TLlistaAliasItem {
public:
    std::string Name;           // stored upper-cased
    TDataSet* DataSet = nullptr;  // not owned
    bool Visible = true;
    void SetAlias(const std::string& NewName);
    // Binds the table; the owning list forgets it when the table is destroyed.
    void SetTaula(TDataSet* Table);
    void Assign(const TLlistaAliasItem& Source);

private:
    friend class TLlistaAlias;
    TLlistaAliases* owner_ = nullptr;
};

// The ordered items of an alias list (the order is the search order).
class TLlistaAlias {
public:
    explicit TLlistaAlias(TLlistaAliases* Owner) : owner_(Owner) {}
    TLlistaAliasItem& AddItem();
    // Appends an alias (name upper-cased) and returns it.
    TLlistaAliasItem& AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible);
    // The item at Index (from 0); EListError outside the list.
    TLlistaAliasItem& GetItem(int Index);
    const TLlistaAliasItem& GetItem(int Index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear();
    // Copies the other list item by item.
    void Assign(const TLlistaAlias& Source);
    TLlistaAliases* Owner() const { return owner_; }

private:
    TLlistaAliases* owner_;
    std::vector<std::unique_ptr<TLlistaAliasItem>> items_;
};

// The table aliases of an evaluator or a report.
class TLlistaAliases : public TComponent {
public:
    explicit TLlistaAliases(TComponent* Owner = nullptr);
    ~TLlistaAliases() override;

    TLlistaAlias& Lista() { return lista_; }
    const TLlistaAlias& Lista() const { return lista_; }
    void SetLista(const TLlistaAlias& Source) { lista_.Assign(Source); }
    // Non-text fields read through this list give their edit text.
    bool UsaTextCamp = false;

    TLlistaAliasItem& AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible) {
        return lista_.AddAlias(Name, DataSet, Visible);
    }
    TLlistaAliasItem& GetItem(int Index) { return lista_.GetItem(Index); }
    int Count() const { return lista_.Count(); }

    // The dataset of the first alias with exactly that name; nullptr when absent.
    TDataSet* FindTable(const std::string& Name) const;
    // The shared field identifier pointed at the field, or nullptr. Without an
    // alias name every table is searched; the last table having the field wins
    // (Ambiguous set when a second one has it).
    TIdenCamp* FindField(const std::string& FieldName, const std::string& AliasName, bool& Ambiguous);
    // "ALIAS.FIELD" for every field of every visible alias with a table.
    void ListFieldNames(TStrings& List) const;

    // Called by an item when it binds a table.
    void WatchTable(TDataSet* Table);

protected:
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    TLlistaAlias lista_;
    TIdenCamp* camp_;   // owned as a component
    TDataSet* campTable_ = nullptr;   // the table whose field camp_ points at
};

// One table of an older listing.
class TAliasDef : public TComponent {
public:
    explicit TAliasDef(TComponent* Owner = nullptr);
    ~TAliasDef() override;

    std::string Alias;
    TDataSet* Taula() const { return taula_; }
    void SetTaula(TDataSet* Table);
    std::string IndexName;
    TStringList Filtre;
    TStringList Relacio;
    TStringList ValorIni2;
    TStringList ValorFi2;
    bool IgnoraRelacio = false;
    std::string OrdreTemporal;
    std::string DirectAlias;
    std::string DirectCamp;
    TFitxerDLL* FitxerIdioma = nullptr;
    bool PerAlias = false;
    bool Activa = false;

    // Views of ValorIni2 and ValorFi2 as one text.
    std::string GetValorInicial() const;
    void SetValorInicial(const std::string& Text);
    std::string GetValorFinal() const;
    void SetValorFinal(const std::string& Text);

protected:
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    TDataSet* taula_ = nullptr;
};
