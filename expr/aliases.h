// expr/aliases.h
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"

class TDataSet;   // platform/db
class TIdenCamp;  // expr/Tipaval.h
class TFitxerDLL; // core/Stdutils.h
class TLlistaAliases;

// Makes the alias list, its items, the listings' alias definitions and the
// windows' evaluator known to component streams.
void RegisterExpressionClasses();

// One table alias: a name under which expressions reach a dataset's fields
// (alias, ".", field name). Streamed as an item of the alias list.
class TLlistaAliasItem : public TCollectionItem {
public:
    explicit TLlistaAliasItem(TCollection* Collection);

    std::string Name;           // stored upper-cased
    TDataSet* DataSet = nullptr;  // not owned
    bool Visible = true;
    const std::string& GetAlias() const { return Name; }
    // Stores the name upper-cased; a different name signals a change of the list.
    void SetAlias(const std::string& NewName);
    TDataSet* GetTaula() const { return DataSet; }
    // Binds the table; the owning list forgets it when the table is destroyed.
    // A different table signals a change of the list.
    void SetTaula(TDataSet* Table);
    void Assign(const TPersistent* Source) override;
    void Assign(const TLlistaAliasItem& Source) { Assign(static_cast<const TPersistent*>(&Source)); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    void changed();
};

// The ordered items of an alias list (the order is the search order).
class TLlistaAlias : public TCollection {
public:
    explicit TLlistaAlias(TLlistaAliases* Owner);
    TLlistaAliasItem& AddItem();
    // Appends an alias (name upper-cased) and returns it.
    TLlistaAliasItem& AddAlias(const std::string& Name, TDataSet* DataSet, bool Visible);
    // The item at Index (from 0); EListError outside the list.
    TLlistaAliasItem& GetItem(int Index);
    const TLlistaAliasItem& GetItem(int Index) const;
    // Copies the other list item by item.
    void Assign(const TPersistent* Source) override;
    void Assign(const TLlistaAlias& Source) { Assign(static_cast<const TPersistent*>(&Source)); }
    TLlistaAliases* Owner() const { return owner_; }
    // Called after every change of an item (null: of the whole list) while no
    // update is pending: the field lists that show the aliases refresh.
    std::function<void(TLlistaAliasItem* Item)> OnChange;
    // An item's name or table changed.
    void ItemChanged(TLlistaAliasItem* Item);

protected:
    void Update(TCollectionItem* Item) override;

private:
    TLlistaAliases* owner_;
};

// The table aliases of an evaluator or a report.
class TLlistaAliases : public TComponent {
public:
    explicit TLlistaAliases(TComponent* Owner = nullptr);
    ~TLlistaAliases() override;

    TLlistaAlias& Lista() { return lista_; }
    const TLlistaAlias& Lista() const { return lista_; }
    void SetLista(const TLlistaAlias& Source) { lista_.Assign(Source); }
    TLlistaAlias* GetLista() const { return const_cast<TLlistaAlias*>(&lista_); }
    void SetLista(TLlistaAlias* Source) {
        if (Source) lista_.Assign(*Source);
    }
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

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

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

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    TDataSet* taula_ = nullptr;
};
