// listing/ListingData.cpp: the data side of a listing run: aliases bound to
// datasets, filters, relations and the two remembered positions.
#include <algorithm>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include <cctype>

#include "listing/CINFORME.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/Noutable.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Binds a listing's aliases to datasets, walks them as one stream of rows and afterwards undoes
// its own settings on them. RefreshAliasList gathers the definitions, and MergeAliasLists hands
// the evaluator the list that names resolve against. OpenData comes before the walk: it binds the
// caller's tables, runs the variables and sets orders, indexes and links. MoveNext then asks Salt,
// or the hook in its place, for the next row; Salt needs a main dataset and tests filters,
// conditions and relations. CloseData works from what aliasRuns_ remembers about a definition.
bool IsTrue(const TValor& v) { return v.VarType() == varBoolean && v.AsBoolean(); }

// Blank lines do not count, so a list holding just empty lines is no relation and puts no demand
// on the kind of table.
bool HasRelation(const TAliasDef& d) {
    for (int i = 0; i < d.Relacio.Count(); ++i)
        if (!Trim(d.Relacio.Get(i)).empty()) return true;
    return false;
}

// An evaluation whose Boolean true answers; any failure is false.
bool HoldsOrFalse(TAval3& e, const std::string& text) {
    if (Trim(text).empty()) return true;
    try {
        return IsTrue(e.EvaluateText(text));
    } catch (...) {
        // A condition that cannot be evaluated drops the record and the run goes on; FilterHolds,
        // by contrast, stops the run with an error.
        return false;
    }
}

}  // namespace

// Finds the run state by the definition's address and creates it on first use. Own is captured
// just at that creation, so callers that need the current table assign Own themselves afterwards.
TInforme::TAliasRun& TInforme::RunOf(TAliasDef* Definition) {
    for (auto& [d, r] : aliasRuns_)
        if (d == Definition) return r;
    aliasRuns_.emplace_back(Definition, TAliasRun{});
    aliasRuns_.back().second.Own = Definition->Taula();
    return aliasRuns_.back().second;
}

// The definition goes into aliasDefs_ before the refresh, which therefore finds it there and does
// not add it a second time.
void TInforme::AddAliasDef(TAliasDef* Definition) {
    aliasDefs_.push_back(Definition);
    RunOf(Definition).Own = Definition->Taula();
    RefreshAliasList();
}

// May be called again at will: aliasDefs_ only grows by definitions it lacks, while the alias list
// and aliasTables_ are emptied and rebuilt from it.
void TInforme::RefreshAliasList() {
    // The definitions bound to their tables at load come first.
    for (auto& [name, def] : liveDefs_)
        if (std::find(aliasDefs_.begin(), aliasDefs_.end(), def) == aliasDefs_.end()) {
            aliasDefs_.push_back(def);
            RunOf(def).Own = def->Taula();
        }
    // Then definitions read with the listing: live ones, or the kept records
    // that no bound definition stands for.
    for (int i = 0; i < ComponentCount(); ++i) {
        TAliasDef* def = dynamic_cast<TAliasDef*>(Components(i));
        if (!def) {
            auto* rec = dynamic_cast<TListingStoredRecord*>(Components(i));
            if (!rec || !SameText(rec->StoredClass, "TAliasDef")) continue;
            // A record already turned into a definition by an earlier call is recognised by its
            // component name, one bound at load by its alias. Without both tests a second refresh
            // would list the alias twice.
            bool known = false;
            for (auto& o : ownedAliasDefs_)
                if (o->Name() == rec->Name()) known = true;
            for (auto& [name, live] : liveDefs_)
                if (name == rec->Record().Text("Alias")) known = true;
            if (known) continue;
            tStoredComponent c = rec->Record();
            // Built without an owner, because ownedAliasDefs_ holds it. Moving the unique_ptr
            // leaves the object where it is, so the plain pointer taken from it stays good in
            // aliasDefs_ and aliasRecords_.
            auto d = std::make_unique<TAliasDef>(nullptr);
            d->SetName(rec->Name());
            d->Alias = c.Text("Alias");
            d->IndexName = c.Text("IndexName");
            for (const std::string& l : c.Lines("Filtre")) d->Filtre.Add(l);
            for (const std::string& l : c.Lines("Relacio")) d->Relacio.Add(l);
            d->IgnoraRelacio = c.Bool("IgnoraRelacio", false);
            d->OrdreTemporal = c.Text("OrdreTemporal");
            d->DirectAlias = c.Text("DirectAlias");
            d->DirectCamp = c.Text("DirectCamp");
            // Read whole: a save writes back what differs from the record.
            for (const std::string& l : c.Lines("ValorIni2")) d->ValorIni2.Add(l);
            for (const std::string& l : c.Lines("ValorFi2")) d->ValorFi2.Add(l);
            // The single-value property counts only when the list property gave no line; with both
            // present the list wins.
            if (d->ValorIni2.Count() == 0 && c.Find("ValorInicial")) d->SetValorInicial(c.Text("ValorInicial"));
            if (d->ValorFi2.Count() == 0 && c.Find("ValorFinal")) d->SetValorFinal(c.Text("ValorFinal"));
            d->PerAlias = c.Bool("PerAlias", false);
            d->Activa = c.Bool("Activa", false);
            def = d.get();
            ownedAliasDefs_.push_back(std::move(d));
            // What the order dialog changes in it is saved as for a bound one.
            aliasRecords_.push_back({def, rec, nullptr, rec->Properties, std::string()});
        }
        if (std::find(aliasDefs_.begin(), aliasDefs_.end(), def) == aliasDefs_.end()) {
            aliasDefs_.push_back(def);
            RunOf(def).Own = def->Taula();
        }
    }
    // Filled from Own and not from the table bound at the moment, so a caller's dataset does not
    // slip into the listing's own list.
    aliases_->Lista().Clear();
    aliasTables_.clear();
    for (TAliasDef* d : aliasDefs_) {
        aliases_->AddAlias(d->Alias, RunOf(d).Own, true);
        aliasTables_.emplace_back(d->Alias, RunOf(d).Own);
    }
    MergeAliasLists();
}

// Refused while the data is open, since the bindings and start positions were taken from the list
// in force at opening. The pointer is kept and read again by OpenData, so the list has to outlive
// its use here; null returns to the listing's own aliases.
void TInforme::SetExternalAliases(TLlistaAliases* List) {
    if (dataOpen_) throw Exception("No se puede cambiar alias cuando se esta ejecutando");
    external_ = List;
    MergeAliasLists();
}

// Lays the caller's list over a copy of the listing's own. With own aliases A and B and external
// ones B and C, the result is A with its own table, B with the caller's table and visibility, and
// C appended.
void TInforme::MergeAliasLists() {
    if (!external_) {
        Evaluator()->SetLlistaAliases(aliases_.get());
        return;
    }
    if (!merged_) merged_ = std::make_unique<TLlistaAliases>(nullptr);
    merged_->Lista().Assign(aliases_->Lista());
    for (int i = 0; i < external_->Count(); ++i) {
        TLlistaAliasItem& ext = external_->GetItem(i);
        bool matched = false;
        // Bounded by the own list's count, so external names are compared with the copied entries
        // and not with those appended during this loop.
        for (int k = 0; k < aliases_->Count(); ++k) {
            TLlistaAliasItem& own = merged_->GetItem(k);
            if (own.Name == ext.Name) {
                own.SetTaula(ext.DataSet);
                own.Visible = ext.Visible;
                matched = true;
            }
        }
        if (!matched) merged_->AddAlias(ext.Name, ext.DataSet, ext.Visible);
    }
    Evaluator()->SetLlistaAliases(merged_.get());
}

// Puts back the table known from the load. OpenData starts with it so that a binding left from an
// earlier run does not carry over, and CloseData ends with it.
void TInforme::RestoreAliasDatasets() {
    for (TAliasDef* d : aliasDefs_) d->SetTaula(RunOf(d).Own);
}

namespace {

// A name starts with a letter, an underscore or a byte from 0x80 up, which lets accented letters
// through; digits and dots may follow. "M.TOTAL" passes, "3,4" fails on its first character.
bool IsVariableName(const std::string& Name) {
    const auto letter = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    if (Name.empty() || !letter(static_cast<unsigned char>(Name[0]))) return false;
    for (unsigned char c : Name)
        if (!letter(c) && !std::isdigit(c) && c != '.') return false;
    return true;
}

}  // namespace

// The list holds pairs: name at 0, value at 1, name at 2 and so on. The value is an expression,
// not a literal: "M.X" followed by "2+3" evaluates "M.X:=2+3". The first pair that does not
// qualify ends the reading, so the lines after it are not looked at.
void TInforme::InitVariables() {
    TStringList* v = variables_.get();
    for (int i = 0; i + 1 <= v->Count(); i += 2) {
        std::string name = Trim(v->Get(i));
        if (name.empty()) break;
        // Some requests carry data for their own routines, read back by
        // position (the order of the companies listing, the grid of the
        // global edit): a line that names no variable ends the pairs.
        if (!IsVariableName(name)) break;
        // A lookup that throws and one that answers null both mean the name is unknown and has to
        // be declared before the assignment.
        TIdentificador* known = nullptr;
        try {
            known = Evaluator()->FindIdentifier(name);
        } catch (...) {
            known = nullptr;
        }
        if (!known) {
            auto* var = new TIdenVariable(Evaluator());
            // The variable is declared under the part after the first dot, while the assignment
            // below keeps the full name: "M.X" declares X.
            std::string::size_type dot = name.find('.');
            std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
            var->NomIden = bare;
            Evaluator()->AddMemVariable(bare, var);
        }
        // A last name without a value line has been declared by now, but is assigned nothing.
        if (i + 1 >= v->Count()) break;
        std::string value = v->Get(i + 1);
        if (Trim(value).empty()) break;
        // An entry of several lines is such data too (the global edit's
        // columns), never one value line.
        if (value.find_first_of("\r\n") != std::string::npos) break;
        try {
            Evaluator()->EvaluateText(name + ":=" + value);
        } catch (const Exception& e) {
            throw Exception(DllText(fitxerIdioma_, 45018) + e.Message);
        }
    }
}

// Does nothing when already open. The order of the steps matters: tables are bound before the
// variables are evaluated, and the links come last, when orders and indexes are set on the tables.
void TInforme::OpenData() {
    if (dataOpen_) return;
    if (aliasDefs_.empty()) RefreshAliasList();
    RestoreAliasDatasets();
    // From here every change is put back when the opening fails.
    dataOpen_ = true;
    try {
        if (external_) {
            for (TAliasDef* d : aliasDefs_) {
                TAliasRun& r = RunOf(d);
                r.Bound = false;
                r.HasStart = false;
                for (int i = 0; i < external_->Count(); ++i) {
                    TLlistaAliasItem& item = external_->GetItem(i);
                    // The definition's alias is put in upper case and the list's name is taken as
                    // it stands, so an entry binds only when its name is in upper case. An entry
                    // that matches but has no dataset is an error.
                    if (item.Name != AnsiUpperCase(d->Alias)) continue;
                    if (!item.DataSet) throw Exception("Error Alias " + d->Alias + " no assignat");
                    d->SetTaula(item.DataSet);
                    r.Bound = true;
                }
            }
        }
        // Rebuilt here because the caller's list may have changed since it was set, and the
        // variables' expressions may read its tables.
        MergeAliasLists();
        InitVariables();
        for (TAliasDef* d : aliasDefs_) {
            TAliasRun& r = RunOf(d);
            TDataSet* t = d->Taula();
            r.IndexSaved = false;
            // Positions remembered by an earlier run must not be swapped into this one.
            r.HasOther = false;
            // A definition whose table was not found at load has no effect;
            // the tables found were opened by the load.
            if (!t) continue;
            // During the run Tag marks a relation that was left out, so the value found is kept
            // for CloseData.
            r.SavedTag = t->Tag;
            t->Tag = 0;
            // In a bound table the caller's current record is where the listing starts and where
            // CloseData returns to; the listing's own tables start at their first record. An empty
            // table has no bookmark to take.
            if (r.Bound) {
                r.Start = t->IsEmpty() ? std::string() : t->GetBookmark();
                r.HasStart = !t->IsEmpty();
            } else {
                t->First();
            }
            if (!d->OrdreTemporal.empty()) {
                auto* n = dynamic_cast<NouTTable*>(t);
                if (!n) throw Exception("No aplica orden temporal si no es NouTTable");
                n->SetExpresioOrdre(d->OrdreTemporal);
                try {
                    t->First();
                } catch (...) {
                    // The order is taken off at once when the first move under it fails, before
                    // CloseData works on the table.
                    n->SetExpresioOrdre("");
                    throw;
                }
            }
            if (!d->IndexName.empty()) {
                auto* z = dynamic_cast<TZQ7Taula*>(t);
                if (!z) throw Exception("No se aplica indexname para TQuery");
                // Read before the change and flagged after it, so CloseData restores an index just
                // where one was replaced. First() below does not lose the caller's record, which
                // Start already holds.
                r.SavedIndex = z->IndexName();
                r.IndexSaved = true;
                z->SetIndexName(AnsiUpperCase(d->IndexName));
                t->First();
            }
        }
        // Direct links: the dataset engine keeps the detail on its master's key.
        TLlistaAliases* list = external_ ? merged_.get() : aliases_.get();
        for (TAliasDef* d : aliasDefs_) {
            if (d->DirectAlias.empty() || !d->Taula()) continue;
            auto* z = dynamic_cast<TZQ7Taula*>(d->Taula());
            if (!z) throw Exception("Solo se aplica DataLinks a TZQ7Taula");
            TDataSet* master = list->FindTable(d->DirectAlias);
            if (!master) master = list->FindTable(AnsiUpperCase(d->DirectAlias));
            if (!master) throw Exception("Alias no trobat");
            auto* source = new TDataSource(z);   // owned by the dataset
            // Noted before the setters run: if one of them throws, CloseData still finds the
            // source to detach and delete.
            RunOf(d).Link = source;
            source->SetDataSet(master);
            z->SetMasterFields(d->DirectCamp);
            z->SetMasterSource(source);
        }
    } catch (...) {
        CloseData();
        throw;
    }
}

// Undoes the opening one step at a time, each in its own try, so a table that fails one step still
// gets the others. dataOpen_ falls first, which makes a second call return at once.
void TInforme::CloseData() {
    if (!dataOpen_) return;
    dataOpen_ = false;
    for (TAliasDef* d : aliasDefs_) {
        TAliasRun& r = RunOf(d);
        TDataSet* t = d->Taula();
        if (!t) continue;
        try {
            t->Tag = r.SavedTag;
        } catch (...) {
        }
        try {
            if (auto* z = dynamic_cast<TZQ7Taula*>(t)) CancelRange(z);
        } catch (...) {
        }
        // Only the link this run made goes; a caller's own master link stays.
        if (r.Link) {
            try {
                // The table lets go of the source before it is deleted, so it is not left pointing
                // at a freed object.
                if (auto* z = dynamic_cast<TZQ7Taula*>(t); z && z->MasterSource() == r.Link) {
                    z->SetMasterSource(nullptr);
                    z->SetMasterFields("");
                }
            } catch (...) {
            }
            // Deleted here although the dataset owns it; otherwise each run would leave one more
            // source on the dataset.
            delete r.Link;
            r.Link = nullptr;
        }
        try {
            if (auto* n = dynamic_cast<NouTTable*>(t); n && !d->OrdreTemporal.empty()) n->SetExpresioOrdre("");
        } catch (...) {
        }
        // The index first, so that the caller's record is the current one.
        try {
            if (r.IndexSaved)
                if (auto* z = dynamic_cast<TZQ7Taula*>(t)) z->SetIndexName(r.SavedIndex);
        } catch (...) {
        }
        try {
            if (r.Bound && r.HasStart) t->GotoBookmark(r.Start);
        } catch (...) {
        }
        r.IndexSaved = false;
    }
    try {
        // Comes after the loop, which needs the tables of the run still bound to reach them.
        RestoreAliasDatasets();
    } catch (...) {
    }
}

// A new main table starts without a remembered position, so toLastAccessed raises an error until a
// toNext has been made.
void TInforme::SetMainDataset(TDataSet* Dataset) {
    hasMainOther_ = false;
    pagesProduced_ = 0;
    noData_ = false;
    SetTextModePrepared(false);
    main_ = Dataset;
}

// The filter's lines are joined with nothing between them, so "A.X>" and "5" read as "A.X>5". An
// empty filter lets the record through; a result that is not Boolean refuses it.
bool TInforme::FilterHolds(TAliasDef& Alias) {
    std::string text;
    for (int i = 0; i < Alias.Filtre.Count(); ++i) text += Alias.Filtre.Get(i);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }),
               text.end());
    if (Trim(text).empty()) return true;
    try {
        return IsTrue(Evaluator()->EvaluateText(text));
    } catch (const TAvalException& e) {
        throw Exception("Error en el filtro de la tabla: " + Alias.Alias + " " + e.Message);
    }
}

bool TInforme::MainConditionHolds() { return HoldsOrFalse(*Evaluator(), MainCondition); }
bool TInforme::DetailConditionHolds() { return HoldsOrFalse(*Evaluator(), DetailCondition); }

// Relation lines go in pairs, a field of this table and then an expression. With Seek the table is
// first moved to the nearest key; without it the record it stands on is just tested. In both cases
// each pair must agree for a true answer.
bool TInforme::MatchRelation(TAliasDef& Alias, bool Seek) {
    if (!HasRelation(Alias)) return true;
    auto* z = dynamic_cast<TZQ7Taula*>(Alias.Taula());
    if (!z) throw Exception("No se pueden establecer relaciones con TQuery");
    try {
        const TStringList& rel = Alias.Relacio;
        if (Seek) {
            std::vector<std::string> names, values;
            for (int i = 0; i < rel.Count(); i += 2) {
                if (i + 1 >= rel.Count()) throw Exception("Relacion con principal incorrecta " + Alias.Alias);
                TValor v = Evaluator()->EvaluateText(rel.Get(i + 1));
                // The key takes at most ten fields. With twelve pairs the last two stay out of the
                // seek but are still compared in the loop below.
                if (names.size() < 10) {
                    names.push_back(Trim(rel.Get(i)));
                    values.push_back(VarToStr(v));
                }
            }
            // A nearest search may stop on a record with another key or at the end, so its landing
            // place proves nothing until the comparison below.
            FindNearestByKey(z, z->IndexName(), names, values);
        }
        for (int i = 0; i + 1 < rel.Count(); i += 2) {
            TValor v = Evaluator()->EvaluateText(rel.Get(i + 1));
            TField* f = z->FieldByName(Trim(rel.Get(i)));
            if (z->Eof() || z->IsEmpty()) return false;
            if (!f->IsNull()) {
                if (f->DataType() == ftDate || f->DataType() == ftDateTime) {
                    // A date also matches text in YYYYMMDD form; when that fails, the ordinary
                    // comparison still gets its chance.
                    if (DateToYYYYMMDD(f->AsDateTime()) == VarToStr(v)) continue;
                }
                if (!CompareEqual(f->AsVariant(), v)) return false;
            } else if (f->DataType() == ftString) {
                // An empty string and a null string field count as equal.
                if (VarToStr(v) != "") return false;
            } else if (!CompareEqual(f->AsVariant(), v)) {
                return false;
            }
        }
        return true;
    } catch (const Exception& e) {
        throw Exception(e.Message + "--Relación " + Alias.Alias);
    }
}

// Brings the related tables to their first record for the current main record. False tells Salt to
// skip that main record.
bool TInforme::PositionRelatedAliases() {
    for (TAliasDef* d : aliasDefs_) {
        if (d == mainDef_ || !d->Taula() || !HasRelation(*d)) continue;
        TDataSet* t = d->Taula();
        t->Tag = 0;
        if (!MatchRelation(*d, true)) {
            if (!d->IgnoraRelacio) return false;
            t->Tag = 1;  // not a text number: the relation was left out
        }
        // Walks on within the relation until the filter holds. This applies to a left-out relation
        // as well, so IgnoraRelacio does not excuse a failing filter.
        while (!FilterHolds(*d)) {
            t->Next();
            if (t->Eof() || !MatchRelation(*d, false)) return false;
        }
        if (t->Eof() && !t->IsEmpty() && !d->IgnoraRelacio) return false;
    }
    return true;
}

// Moves the related tables on side by side, one accepted record each, and not through their
// combinations; the first to run out ends the rows of this main record. With no related table the
// answer is false, so Salt moves the main table.
bool TInforme::NextRelatedRecord() {
    bool any = false;
    for (TAliasDef* d : aliasDefs_) {
        if (d == mainDef_ || !d->Taula() || !HasRelation(*d)) continue;
        any = true;
        TDataSet* t = d->Taula();
        for (;;) {
            t->Next();
            if (t->Eof() || !MatchRelation(*d, false)) return false;
            if (FilterHolds(*d)) break;
        }
    }
    return any;
}

// Exchanges the current and the remembered position, so a second call returns to the start.
// Directly linked tables are left out because they follow their master.
void TInforme::SwapAliasPositions() {
    for (TAliasDef* d : aliasDefs_) {
        if (d == mainDef_ || !d->DirectAlias.empty()) continue;
        TAliasRun& r = RunOf(d);
        TDataSet* t = d->Taula();
        if (!t || !r.HasOther || t->IsEmpty()) continue;
        std::string bm = t->GetBookmark();
        bool eof = t->Eof();
        int mark = t->Tag;
        // A remembered end is reached again through Last(), since a bookmark names a record and
        // not the place after it.
        if (r.OtherEof) {
            t->Last();
        } else {
            t->GotoBookmark(r.Other);
        }
        t->Tag = r.OtherMark;
        r.Other = bm;
        r.OtherEof = eof;
        r.OtherMark = mark;
    }
}

// With external aliases the bound tables go back to the caller's starting record, not to their
// first one. True means there is no row to begin with.
bool TInforme::GotoFirstRecord() {
    if (external_) {
        for (TAliasDef* d : aliasDefs_) {
            TAliasRun& r = RunOf(d);
            if (r.Bound && r.HasStart) d->Taula()->GotoBookmark(r.Start);
        }
    } else {
        if (main_) main_->First();
        for (int i = 0; i < aliases_->Count(); ++i)
            if (TDataSet* t = aliases_->GetItem(i).DataSet) t->First();
    }
    return !main_ || main_->Eof();
}

// Makes one of three moves and answers true at the end: the next accepted row, a swap with the
// position before the last toNext, or the first accepted row.
bool TInforme::Salt(TOperacioNext Operation) {
    if (!main_) throw Exception("Error Alias " + NomTaulaPrincipal + " no assignat");
    // The related tables are moved last, once the main record has passed its own filter and
    // condition. The detail condition is tested after this, as it may read the records just
    // positioned.
    auto valid = [this] {
        return (!mainDef_ || FilterHolds(*mainDef_)) && MainConditionHolds() && PositionRelatedAliases();
    };
    switch (Operation) {
    case toNext: {
        mainOther_ = main_->GetBookmark();
        mainOtherEof_ = main_->Eof();
        hasMainOther_ = true;
        for (TAliasDef* d : aliasDefs_) {
            if (d == mainDef_ || !d->Taula() || d->Taula()->IsEmpty()) continue;
            TAliasRun& r = RunOf(d);
            r.Other = d->Taula()->GetBookmark();
            r.OtherEof = d->Taula()->Eof();
            r.OtherMark = d->Taula()->Tag;
            r.HasOther = true;
        }
        // While the related tables give a further row the main table stays put: a main record with
        // three accepted details yields three rows before it moves.
        if (NextRelatedRecord() && DetailConditionHolds()) return main_->Eof();
        do {
            main_->Next();
        } while (!main_->Eof() && !(valid() && DetailConditionHolds()));
        return main_->Eof();
    }
    case toLastAccessed: {
        if (!hasMainOther_) throw Exception("Error 50");
        std::string bm = main_->GetBookmark();
        bool eof = main_->Eof();
        // Kept aside because mainOtherEof_ is overwritten below, and the result must still report
        // that the place returned to was the end.
        bool thereEof = mainOtherEof_;
        if (mainOtherEof_) {
            main_->Last();
        } else {
            main_->GotoBookmark(mainOther_);
        }
        mainOther_ = bm;
        mainOtherEof_ = eof;
        SwapAliasPositions();
        return main_->Eof() || thereEof;
    }
    case toFirst:
    default: {
        GotoFirstRecord();
        if (!main_->IsEmpty())
            while (!main_->Eof() && !(valid() && DetailConditionHolds())) main_->Next();
        for (TAliasDef* d : aliasDefs_)
            if (d != mainDef_ && d->Taula()) RunOf(d).OtherMark = d->Taula()->Tag;
        return main_->Eof();
    }
    }
}

bool TInforme::MoveNext(TOperacioNext Operation) {
    bool end = OnNextHook ? OnNextHook(*this, Operation) : Salt(Operation);
    if (Operation == toNext && !IsFinished()) ++RecordsRead;
    if (OnNextHook && !end)
        for (TAliasDef* d : aliasDefs_) {
            if (d == mainDef_ || !HasRelation(*d)) continue;
            // The hook may have moved the main table by itself, so a relation that no longer fits
            // is sought again.
            if (!MatchRelation(*d, false)) MatchRelation(*d, true);
        }
    return end;
}
