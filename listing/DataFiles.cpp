// listing/DataFiles.cpp
#include "listing/DataFiles.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/Runcanv.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/Noutable.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Copies the lines out, so a snapshot or a TDataFileFields keeps its own text while the
// definition's list is edited.
std::vector<std::string> Lines(const TStringList& L) {
    std::vector<std::string> v;
    for (int i = 0; i < L.Count(); ++i) v.push_back(L.Get(i));
    return v;
}

void SetLines(TStringList& L, const std::vector<std::string>& V) {
    L.Clear();
    for (const std::string& s : V) L.Add(s);
}


// A table read for a moment: opened when it is closed and its file exists,
// closed again afterwards.
template <class F> void WithTable(TDataSet* Table, F Use) {
    // A closed table that is no TZQ7Taula is skipped without calling Use, since only that type is
    // opened here. Exceptions from opening and from Use end here, so a caller collecting names
    // gets what was gathered up to that point.
    if (!Table) return;
    const bool wasOpen = Table->Active();
    try {
        if (!wasOpen) {
            auto* t = dynamic_cast<TZQ7Taula*>(Table);
            if (!t) return;
            TZQ7Taula* p = t;
            OpenTableByNumber(p, 1001);
        }
        Use(*Table);
    } catch (const std::exception&) {
        // Unreadable: nothing is listed.
    }
    // Stands after the catch, so a table opened here is closed even when Use failed; one that was
    // already open stays open. An error in closing is dropped because the caller already has its
    // result.
    if (!wasOpen && Table->Active()) {
        try {
            Table->Close();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

// Takes the definitions in the report's order and snapshots each before SetMain reorders the list;
// Cancel relies on both the saved values and that first order. The definitions stay the report's
// own objects, so Store and Rename change them at once and not only on Ok.
TDataFiles::TDataFiles(TInforme& Report) : report_(Report) {
    for (const auto& [name, def] : Report.LiveAliasDefs()) defs_.push_back(def);
    if (defs_.empty()) throw Exception(ListingText(Report.FitxerIdioma(), 40288).empty()
                                           ? std::string("El informe no tiene archivos de datos")
                                           : ListingText(Report.FitxerIdioma(), 40288));
    mainName_ = Report.NomTaulaPrincipal;
    for (TAliasDef* d : defs_) {
        // Positional initialisation: the values must follow the field order of TSnapshot. The last
        // five are defaults that stand when the alias has no TZQ7Taula.
        TSnapshot s{d, d->Alias, d->Taula(), Lines(d->Filtre), Lines(d->Relacio), d->IndexName,
                    d->GetValorInicial(), d->GetValorFinal(), d->OrdreTemporal, d->DirectAlias, d->DirectCamp,
                    d->PerAlias, false, "", "", false};
        if (auto* t = dynamic_cast<TZQ7Taula*>(d->Taula())) {
            s.HasTable = true;
            s.Folder = t->DataBaseName();
            s.File = t->TableName();
            s.Open = t->Active();
        }
        snapshots_.push_back(s);
    }
    // A main name that matches no alias leaves the first definition as main, and SetMain then
    // writes that alias into mainName_.
    main_ = 0;
    for (int i = 0; i < Count(); ++i)
        if (defs_[static_cast<size_t>(i)]->Alias == mainName_) main_ = i;
    SetMain(main_);
    current_ = 0;
}

TDataFiles::~TDataFiles() {
    // A link the dialog made stays with its table after OK; the dialog's
    // record of it goes.
    links_.clear();
}

std::vector<std::string> TDataFiles::Names() const {
    std::vector<std::string> v;
    for (TAliasDef* d : defs_) v.push_back(d->Alias);
    return v;
}

// An Index out of range throws from at(). The result is a copy: edits reach the definition only
// through Store, which writes to the current alias and not to the one read here.
TDataFileFields TDataFiles::Fields(int Index) const {
    const TAliasDef& d = *defs_.at(static_cast<size_t>(Index));
    TDataFileFields f;
    f.PerAlias = d.PerAlias;
    auto* t = dynamic_cast<TZQ7Taula*>(d.Taula());
    f.FileFields = t != nullptr;
    if (t) {
        f.Folder = t->DataBaseName();
        f.File = t->TableName();
    }
    f.Index = Trim(d.IndexName);
    // An index name hides the temporary order, so the two are not shown together; Store applies
    // the same precedence when writing back.
    f.Expression = f.Index.empty() ? d.OrdreTemporal : "";
    // Several filter lines show as one, each after a blank.
    if (d.Filtre.Count() == 1) f.Filter = d.Filtre.Get(0);
    else
        for (int i = 0; i < d.Filtre.Count(); ++i) f.Filter += " " + d.Filtre.Get(i);
    f.Start = d.GetValorInicial();
    f.End = d.GetValorFinal();
    f.IgnoraRelacio = d.IgnoraRelacio;
    // For the main file these three stay empty, since it is the file the others relate to.
    if (!IsMain(Index)) {
        f.Relation = Lines(d.Relacio);
        f.Master = d.DirectAlias;
        f.MasterField = d.DirectCamp;
    }
    return f;
}

// The counterpart of Fields for the current alias. A filter of several lines, shown joined as " A
// B", comes back as the single line "A B".
void TDataFiles::Store(const TDataFileFields& F) {
    TAliasDef& d = *defs_.at(static_cast<size_t>(current_));
    d.PerAlias = F.PerAlias;
    d.IndexName = Trim(F.Index);
    d.Filtre.Clear();
    d.Filtre.Add(Trim(F.Filter));
    if (Trim(F.Filter).empty()) d.Filtre.Clear();
    // Only trailing blanks are cut from the range limits; leading ones are kept as part of the
    // key.
    d.SetValorInicial(TrimRight(F.Start));
    d.SetValorFinal(TrimRight(F.End));
    // The main file gets its relation and master link emptied here whatever F carries, so a file
    // made main loses them at its next Store.
    SetLines(d.Relacio, IsMain(current_) ? std::vector<std::string>{} : F.Relation);
    d.OrdreTemporal = d.IndexName.empty() ? Trim(F.Expression) : "";
    d.DirectAlias = IsMain(current_) ? "" : Trim(F.Master);
    d.DirectCamp = IsMain(current_) ? "" : Trim(F.MasterField);
    d.IgnoraRelacio = F.IgnoraRelacio;
    auto* t = dynamic_cast<TZQ7Taula*>(d.Taula());
    // Folder and name are changed only while the table is closed; for an open one the typed values
    // are passed over without a message.
    if (t && F.FileFields && !t->Active()) {
        t->SetSubdir(CompletedFolder(Trim(F.Folder)));
        t->SetTableName(CompletedFile(Trim(F.File)));
    }
    // Drops the order held by the table itself; Apply sets it again from the definition before
    // opening.
    if (auto* n = dynamic_cast<NouTTable*>(d.Taula()); n && !n->Active()) n->SetExpresioOrdre("");
}

// Raises on a bad index, where SetMain ignores it. Store, Rename, Apply and the opening methods
// work on the alias chosen here.
void TDataFiles::Select(int Index) {
    if (Index < 0 || Index >= Count()) throw Exception("Error");
    current_ = Index;
}

// Swaps the chosen definition with the first one, so the main file sits at position 0. With A, B,
// C and C chosen the list becomes C, B, A; B keeps its place. Indexes a caller held for the two
// swapped entries are stale afterwards.
void TDataFiles::SetMain(int Index) {
    if (Index < 0 || Index >= Count()) return;
    TAliasDef* main = defs_[static_cast<size_t>(Index)];
    // Remembered by pointer before the swap, so the selection can be found again at its new
    // position: with A selected in the example above, current_ goes from 0 to 2.
    TAliasDef* cur = defs_[static_cast<size_t>(current_)];
    std::swap(defs_[0], defs_[static_cast<size_t>(Index)]);
    main_ = 0;
    mainName_ = main->Alias;
    current_ = static_cast<int>(std::find(defs_.begin(), defs_.end(), cur) - defs_.begin());
}

// The checks run in order: empty, taken, first letter. A name another alias has therefore gives
// false even if it starts with a digit. Names compare without regard to case, and the current
// alias is left out, so changing only the case of its own name works.
bool TDataFiles::Rename(const std::string& Name) {
    const std::string name = Trim(Name);
    if (name.empty()) return false;
    for (int i = 0; i < Count(); ++i)
        if (i != current_ && SameText(defs_[static_cast<size_t>(i)]->Alias, name)) return false;
    // The cast matters: a negative char passed to isalpha is undefined behaviour.
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) {
        const std::string t = ListingText(report_.FitxerIdioma(), 40292);
        throw Exception(t.empty() ? "El nombre del alias debe empezar por una letra" : t);
    }
    TAliasDef* d = defs_[static_cast<size_t>(current_)];
    // Keeps mainName_ in step, because Ok hands that name to the report as its main table.
    if (current_ == main_) mainName_ = name;
    report_.RenameAliasDef(d, name);
    return true;
}

// The list starts with an empty entry, standing for no index, which remains even when the table
// cannot be opened.
std::vector<std::string> TDataFiles::IndexNames(int Index) const {
    std::vector<std::string> names{""};
    WithTable(defs_.at(static_cast<size_t>(Index))->Taula(), [&](TDataSet& T) {
        if (auto* t = dynamic_cast<TZQ7Taula*>(&T))
            for (int i = 0; i < t->IndexDefs().Count(); ++i) names.push_back(t->IndexDefs()[i].Name);
    });
    return names;
}

std::vector<std::string> TDataFiles::FieldNames(const std::string& Alias) const {
    std::vector<std::string> names;
    for (TAliasDef* d : defs_)
        if (SameText(d->Alias, Alias))
            WithTable(d->Taula(), [&](TDataSet& T) {
                for (int i = 0; i < T.Fields().Count(); ++i) names.push_back(T.Fields()[i]->FieldName);
            });
    return names;
}

bool TDataFiles::TableFileExists(const std::string& Folder, const std::string& File) {
    if (Trim(File).empty()) return false;
    // The probe table is never opened; it only builds the full path from folder and name. The
    // error_code overload makes a file system error count as no file instead of throwing.
    NouTTable probe(nullptr);
    probe.SetSubdir(Folder);
    probe.SetTableName(File);
    std::error_code ec;
    return std::filesystem::is_regular_file(probe.GetFileName(), ec);
}

// Does nothing when the table is already in the state asked for. Closing goes through CloseTable,
// so the master link is dropped as well.
void TDataFiles::SetOpen(bool Open) {
    auto* t = dynamic_cast<TZQ7Taula*>(defs_.at(static_cast<size_t>(current_))->Taula());
    if (!t || t->Active() == Open) return;
    if (!Open) {
        CloseTable();
        return;
    }
    try {
        TZQ7Taula* p = t;
        OpenTableByNumber(p, 1001);
    } catch (...) {
        if (t->Active()) t->Close();
        throw;
    }
}

bool TDataFiles::IsOpen() const {
    const TDataSet* t = defs_.at(static_cast<size_t>(current_))->Taula();
    return t && t->Active();
}

// Does nothing for a table without a recorded link. The table's master source is reset only if it
// is still the one made here; a source set by other code since then stays.
void TDataFiles::DropLink(TDataSet* Table) {
    auto* t = dynamic_cast<TZQ7Taula*>(Table);
    auto it = links_.find(Table);
    if (!t || it == links_.end()) return;
    if (t->MasterSource() == it->second) {
        // Detached before the delete below, or the table would keep a pointer to a destroyed
        // source.
        t->SetMasterSource(nullptr);
        t->SetMasterFields("");
    }
    delete it->second;
    links_.erase(it);
}

// True for a master source of any origin, not just one recorded in links_.
bool TDataFiles::Linked() const {
    auto* t = dynamic_cast<TZQ7Taula*>(defs_.at(static_cast<size_t>(current_))->Taula());
    return t && t->MasterSource() != nullptr;
}

// Works in a fixed order: temporary order, opening, index, then master link. An alias without a
// TZQ7Taula has nothing to apply and counts as done.
bool TDataFiles::Apply() {
    TAliasDef& d = *defs_.at(static_cast<size_t>(current_));
    auto* t = dynamic_cast<TZQ7Taula*>(d.Taula());
    if (!t) return true;
    if (auto* n = dynamic_cast<NouTTable*>(t)) n->SetExpresioOrdre(d.IndexName.empty() ? d.OrdreTemporal : "");
    if (!t->Active()) {
        TZQ7Taula* p = t;
        OpenTableByNumber(p, 1001);
    }
    // A table opened elsewhere may have come without its index file.
    if (t->IndexFiles().Count() == 0) SetupIndexes(t);
    try {
        t->SetIndexName(UpperCase(Trim(d.IndexName)));
    } catch (const std::exception&) {
        d.IndexName.clear();
        try {
            t->SetIndexName("");
        } catch (const std::exception&) {
            // The natural order it falls back to needs no index.
        }
        // Leaves before DropLink, so a link made by an earlier Apply remains in place.
        return false;
    }
    // The former link goes first, also when the definition no longer names a master, so repeated
    // calls do not pile up sources.
    DropLink(t);
    if (IsMain(current_) || Trim(d.DirectAlias).empty()) return true;
    TDataSet* master = nullptr;
    // The alias itself is skipped, so a table cannot become its own master. An alias that is found
    // but has no table ends in the same error as a missing one.
    for (TAliasDef* other : defs_)
        if (other != &d && SameText(other->Alias, Trim(d.DirectAlias))) master = other->Taula();
    if (!master) {
        const std::string text = ListingText(report_.FitxerIdioma(), 40288);
        throw TMasterLinkError(text.empty() ? "No existe el alias " + Trim(d.DirectAlias) : text, false);
    }
    auto* source = new TDataSource(t);
    // Recorded before it is connected, so that DropLink in the catch can find and delete it if a
    // step fails.
    links_[t] = source;
    try {
        source->SetDataSet(master);
        t->SetMasterFields(Trim(d.DirectCamp));
        // Set last: the table starts following only once the source has its data set and the
        // master field is known.
        t->SetMasterSource(source);
    } catch (const std::exception& e) {
        DropLink(t);
        throw TMasterLinkError(e.what(), true);
    }
    return true;
}

void TDataFiles::CloseTable() {
    TAliasDef& d = *defs_.at(static_cast<size_t>(current_));
    auto* t = dynamic_cast<TZQ7Taula*>(d.Taula());
    if (!t) return;
    // The link goes while the table is still open; closing comes after.
    DropLink(t);
    t->Close();
    if (auto* n = dynamic_cast<NouTTable*>(t)) n->SetExpresioOrdre("");
}

// Binds each field of the open table to an identifier of the same name and evaluates once. The
// value is ignored: only an exception makes the expression invalid.
bool TDataFiles::TemporaryOrderValid(const std::string& Expression, std::string* Error) const {
    auto* n = dynamic_cast<NouTTable*>(defs_.at(static_cast<size_t>(current_))->Taula());
    if (!n || !n->Active() || Trim(Expression).empty()) return true;
    TAvaluadorBasic evaluator(nullptr);
    for (int i = 0; i < n->Fields().Count(); ++i) {
        TField* f = n->Fields()[i];
        auto* ident = new TIdenCamp(&evaluator, f->FieldName);
        ident->Camp = f;
        evaluator.AddIdentifier(f->FieldName, ident);
    }
    evaluator.Formula = Expression;
    try {
        evaluator.Evaluate();
    } catch (const std::exception& e) {
        if (Error) *Error = e.what();
        return false;
    }
    return true;
}

// Until this call the main name and the new order live only in this object; the field edits are
// already in the definitions.
void TDataFiles::Ok() {
    report_.NomTaulaPrincipal = mainName_;
    report_.SetLiveAliasOrder(defs_);
    report_.RefreshAliasList();
}

void TDataFiles::Cancel() {
    // The live links the dialog made go: the tables follow their masters as before.
    while (!links_.empty()) DropLink(links_.begin()->first);
    for (const TSnapshot& s : snapshots_) {
        TAliasDef& d = *s.Def;
        report_.RenameAliasDef(&d, s.Alias);
        SetLines(d.Filtre, s.Filtre);
        SetLines(d.Relacio, s.Relacio);
        d.IndexName = s.IndexName;
        d.SetValorInicial(s.ValorInicial);
        d.SetValorFinal(s.ValorFinal);
        d.OrdreTemporal = s.OrdreTemporal;
        d.DirectAlias = s.DirectAlias;
        d.DirectCamp = s.DirectCamp;
        d.PerAlias = s.PerAlias;
        auto* t = dynamic_cast<TZQ7Taula*>(d.Taula());
        // The definition is restored by now; what follows concerns only the table's file and open
        // state.
        if (!s.HasTable || !t) continue;
        try {
            // A table still on its old file is not closed for this. Otherwise it must be closed
            // before the folder and name are set.
            if (t->DataBaseName() != s.Folder || t->TableName() != s.File) {
                if (t->Active()) t->Close();
                t->SetSubdir(s.Folder);
                t->SetTableName(s.File);
            }
            // Brings the table back to the open state of the snapshot, in either direction.
            if (t->Active() && !s.Open) t->Close();
            if (!t->Active() && s.Open) {
                TZQ7Taula* p = t;
                OpenTableByNumber(p, 1001);
            }
        } catch (const std::exception&) {
            // The state it had cannot be had again: the rest is restored all the same.
        }
    }
    std::vector<TAliasDef*> order;
    for (const TSnapshot& s : snapshots_) order.push_back(s.Def);
    report_.SetLiveAliasOrder(order);
    report_.RefreshAliasList();
}

void TDataFiles::IndexChosen(TDataFileFields& F) {
    if (!Trim(F.Index).empty()) F.Expression.clear();
}

void TDataFiles::ExpressionTyped(TDataFileFields& F) {
    if (!Trim(F.Expression).empty()) F.Index.clear();
}

// Lines of blanks alone do not count as a relation, so they leave the master link standing.
void TDataFiles::RelationTyped(TDataFileFields& F) {
    bool any = false;
    for (const std::string& l : F.Relation) any = any || !Trim(l).empty();
    if (any && !Trim(F.Master).empty()) {
        F.Master.clear();
        F.MasterField.clear();
    }
}

void TDataFiles::MasterChosen(TDataFileFields& F) {
    // Cleared even when the master is emptied, since the field belonged to the previous master.
    F.MasterField.clear();
    if (Trim(F.Master).empty()) return;
    F.Start.clear();
    F.End.clear();
    F.Relation.clear();
}

// "C:\DATA" becomes "C:\DATA\". An empty folder stays empty, because a lone "\" would mean the
// root and not the current folder.
std::string TDataFiles::CompletedFolder(const std::string& Folder) {
    if (Folder.empty() || Folder.back() == '\\') return Folder;
    return Folder + "\\";
}

// The ending is compared without regard to case: "clients.dbf" stays as typed, "clients" becomes
// "clients.DBF" and "a.txt" becomes "a.txt.DBF".
std::string TDataFiles::CompletedFile(const std::string& File) {
    if (File.empty()) return File;
    const std::string upper = UpperCase(File);
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".DBF") == 0) return File;
    return File + ".DBF";
}

bool TDataFiles::FolderExists(const std::string& Folder) {
    return Trim(Folder).empty() || DirectoryExists(Folder);
}

// Cuts at the last slash, then replaces the drive's own folder with its letter. If drive C lies at
// /srv/c, "/srv/c/data/x.dbf" gives the folder "C:\data\" and the file "x.dbf". Without a slash
// the folder part is empty.
void TDataFiles::SplitPickedFile(const std::string& Native, std::string& Folder, std::string& File) {
    const size_t slash = Native.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : Native.substr(0, slash + 1);
    File = NativeNameToWin(Native.substr(slash == std::string::npos ? 0 : slash + 1));
    const char letter = DriveOfNativePath(folder);
    if (!letter) {
        Folder = NativeNameToWin(folder);
        return;
    }
    // The min keeps substr from throwing when the path is shorter than the drive's folder.
    std::string rest = folder.substr(std::min(folder.size(), DriveFolder(letter).size()));
    for (char& c : rest)
        if (c == '/') c = '\\';
    // Gives the same result whether or not the drive's folder ends in a slash.
    if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
    Folder = std::string(1, letter) + ":" + CompletedFolder(NativeNameToWin(rest));
}
