// extrafields/ExtraFieldRestructure.cpp
#include "extrafields/ExtraFieldRestructure.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Edit kinds of the field definitions (the typed edit's kinds).
constexpr uint8_t kEditText = 0, kEditNumber = 1, kEditDate = 14, kEditMemo = 16;

// CopyValue picks its conversion by the pair of old and new kind. Other takes in every data type
// KindOf does not list, and a value of that kind is copied only into a field of the same kind.
enum class TKind { Text, Number, Date, Memo, Other };

// Blob fields are settled before the switch, so a blob counts as Memo whatever data type it
// reports. A field with a time counts as Date.
TKind KindOf(const TField* f) {
    if (f->IsBlob()) return TKind::Memo;
    switch (f->DataType()) {
        case ftString: return TKind::Text;
        case ftDate:
        case ftDateTime: return TKind::Date;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftAutoInc:
        case ftFloat:
        case ftCurrency:
        case ftBCD: return TKind::Number;
        default: return TKind::Other;
    }
}

// Turns a field of an open table into the entry a new table is created from: type 1 is text, 9
// date, 16 memo, 6 a number with decimals and 3 one without. Any engine letter other than C, D and
// M is taken as a number. ReadAddedFieldsOfTable maps the same codes back to the grid's letters,
// so both must change together.
ZQ7EstrucCamp FieldOf(TZQ7Taula& t, const std::string& name) {
    ZQ7EstrucCamp c;
    c.Name = name;
    const std::string letter = t.EngineFieldType(name);
    const int decimals = t.FieldDecimals(name);
    if (letter == "C") c.FieldType = 1;
    else if (letter == "D") c.FieldType = 9;
    else if (letter == "M") c.FieldType = 16;
    else c.FieldType = decimals != 0 ? 6 : 3;
    // A memo's text lies outside the record, so its entry has the fixed length 10 instead of the
    // field's width.
    c.Length = letter == "M" ? 10 : t.FieldWidth(name);
    c.Decimals = static_cast<uint8_t>(letter == "C" || letter == "D" || letter == "M" ? 0 : decimals);
    return c;
}

// A number as the file holds it, whatever the locale.
std::string NumberText(TZQ7Taula& Old, TField* f) { return NumberToFixed(f->AsFloat(), Old.FieldDecimals(f->FieldName)); }

// The tolerance is absolute up to 1 and relative to a above it: 1e-9 for 0.5, but 0.001 for
// 1,000,000. An exact comparison would refuse values that differ only by binary rounding.
bool SameNumber(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

// One value into the new record; false when the new field cannot hold it
// (the field then stays empty).
bool CopyValue(TZQ7Taula& Old, TField* f, TZQ7Taula& New, TField* t, int Width, int Decimals) {
    // An empty value is never a loss, whatever the new type. Nothing is written, so a blank number
    // stays blank and does not turn into 0.
    if (TCB4Table::FieldIsEmptyByName(&Old, f->FieldName)) return true;
    const TKind from = KindOf(f), to = KindOf(t);
    switch (to) {
        case TKind::Memo:
            if (from == TKind::Memo) {
                CopyMemoField(f, t);
                return true;
            }
            if (from == TKind::Text) {
                t->SetAsString(TrimRight(f->AsString()));
                return true;
            }
            if (from == TKind::Number) {
                t->SetAsString(NumberText(Old, f));
                return true;
            }
            return false;
        case TKind::Date:
            // Only a date goes into a date field; a text that reads like a date is refused and
            // reported as a loss.
            if (from != TKind::Date) return false;
            t->SetAsDateTime(f->AsDateTime());
            return true;
        case TKind::Number: {
            double v = 0;
            if (from == TKind::Number) v = f->AsFloat();
            else if (from != TKind::Text || !TryTextToNumber(Trim(f->AsString()), v)) return false;
            // It must keep its value in the new width and decimals.
            const std::string text = NumberToFixed(v, Decimals);
            // The value is formatted as the new field would hold it, then read back. With width 6
            // and 2 decimals, 123.45 gives "123.45" and passes; 1234.5 gives "1234.50", 7
            // characters, and is refused; 1.234 gives "1.23", which is no longer the same number,
            // and is refused too.
            double back = 0;
            if (static_cast<int>(text.size()) > Width || !TryTextToNumber(text, back) || !SameNumber(back, v))
                return false;
            // The field is copied first, and the number is then set explicitly when the source was
            // text or when what arrived in the new field differs from v.
            TCB4Table::CopyFieldByName(&New, &Old, f->FieldName, t->FieldName);
            if (from == TKind::Text || !SameNumber(t->AsFloat(), v)) t->SetAsFloat(back);
            return true;
        }
        case TKind::Text: {
            std::string text;
            if (from == TKind::Text || from == TKind::Memo) text = TrimRight(f->AsString());
            else if (from == TKind::Number) text = NumberText(Old, f);
            else return false;
            // A text that is too long is refused, not cut. Trailing blanks were trimmed before, so
            // "ABC" from a field of 10 characters still fits a new one of 3.
            if (static_cast<int>(text.size()) > Width) return false;
            t->SetAsString(text);
            return true;
        }
        case TKind::Other:
            if (from != TKind::Other) return false;
            t->SetAsString(f->AsString());
            return true;
    }
    return false;
}

// The value as the loss list shows it. Anything over 60 characters becomes its first 57 and three
// dots, 60 in all, so a long memo cannot swamp the message.
std::string Shown(TZQ7Taula& Old, TField* f) {
    std::string v = KindOf(f) == TKind::Number ? NumberText(Old, f) : TrimRight(f->AsString());
    if (v.size() > 60) v = v.substr(0, 57) + "...";
    return v;
}

// A fresh "KvTMP" stem in Folder; its ".TMP" marker keeps the name taken.
std::string TempStem(const std::string& Folder, std::string& Marker) {
    // The marker file is left on disk on purpose; the caller has to delete it once the names made
    // from the stem are no longer needed.
    Marker = ZQ1GetTempFileName(Folder, true);
    if (Marker.empty()) throw Exception("no temporary file can be made in " + Folder);
    return StripExtension(Marker);
}

}  // namespace

std::string RemoveFileExtension(const std::string& Name) {
    const size_t dot = Name.rfind('.');
    if (dot == std::string::npos) return Name;
    return Name.substr(0, dot);
}

std::string RestructuredFileBase(const std::string& FileName, const std::string& Folder) {
    const auto& g = *ZQ7GLOB;
    // An empty Folder stays empty, so the result is then a bare name without a leading delimiter.
    const std::string folder = Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder);
    // The order of the tests matters: the users file takes the program's name even in KIRVOS, and
    // only the last case appends the company number.
    if (FileName == "ZQ7US") return folder + g.ProgramName;
    if (FileName == "YRICP" && g.ProgramName == "LUMERA") return IncludeTrailingPathDelimiter(g.DataRoot) + "YRICP";
    if (g.ProgramName == "KIRVOS") return folder + FileName;
    return folder + FileName + g.CompanyNumber;
}

// Works in stages: open the old table, put the new structure together, create a temporary table,
// copy record by record, settle the losses, then index and swap. The old files are only read until
// the swap, which is why a failure at an earlier stage needs no restoring, only the removal of
// temporaries.
long RestructureTable(const std::string& FileName, const std::string& Folder, const std::string& TablePrefix,
                      int OwnFieldCount, const std::vector<TExtraFieldRow>& Rows, bool ByPosition,
                      int FileNumber, const TRestructureCalls& Calls) {
    auto& g = *ZQ7GLOB;
    const std::string base = RestructuredFileBase(FileName, Folder);
    const std::string folder = ExtractFilePath(base);
    // A file number outside the table of entries gives no entry; the data is then still rebuilt,
    // but no index is made for it.
    const ZQ7DefFitx* entry = FileNumber >= 0 && FileNumber < ZQ7FitxersCount
                                  ? &g.Fitxers[static_cast<size_t>(FileNumber)]
                                  : nullptr;

    auto source = std::make_unique<TZQ7Taula>(nullptr);
    source->SelectConnection(true);
    // Opened exclusively so that nobody else can change records while they are being copied.
    source->SetExclusive(true);
    source->SetSubdir(folder);
    source->SetTableName(ExtractFileName(base) + ".DBF");
    source->OpenWithRetry();
    const long count = source->RecordCount();

    // The own fields, then the grid's.
    std::vector<ZQ7EstrucCamp> s;
    if (FileName == "ZQ7US") {
        const ZQ7DefFitx& users = g.Fitxers[0];
        for (int i = 0; users.FieldDefs && i < OwnFieldCount && i < users.FieldDefs->Count(); ++i) {
            const TCampoDef& d = users.FieldDefs->GetItem(i);
            ZQ7EstrucCamp c;
            c.Name = d.Name;
            c.FieldType = d.EditType == kEditText ? 1 : d.EditType == kEditDate ? 9 : d.Decimals ? 6 : 3;
            c.Length = d.Size;
            c.Decimals = d.Decimals;
            s.push_back(c);
        }
    } else if (OwnFieldCount > 0) {
        // Copy counts from 1, so "YRICP" gives "ICP" and the model is TablePrefix + "ICPNN.DBF".
        const std::string model = TablePrefix + Copy(FileName, 3, 3) + "NN.DBF";
        const std::string programFolder = g.ProgramYearFolder();
        if (g.ProgramName != "KIRVOS" && FileExists(MapPath(programFolder + model))) {
            TZQ7Taula m(nullptr);
            m.SelectConnection(false);
            m.SetSubdir(programFolder);
            m.SetTableName(model);
            m.OpenWithRetry();
            for (int i = 0; i < OwnFieldCount && i < m.Fields().Count(); ++i)
                s.push_back(FieldOf(m, m.Fields()[i]->FieldName));
            m.Close();
        } else {
            // No model beside the program: the file's own fields as they are.
            for (int i = 0; i < OwnFieldCount && i < source->Fields().Count(); ++i)
                s.push_back(FieldOf(*source, source->Fields()[i]->FieldName));
        }
    }
    // The number of own fields really found, which can be below OwnFieldCount when the model or
    // the file has fewer. The copy loop uses it to tell own fields from extra ones by their
    // position in the old file.
    const size_t own = s.size();
    for (const TExtraFieldRow& r : Rows) {
        if (Trim(r.Name).empty()) continue;
        ZQ7EstrucCamp c;
        c.Name = r.Name;
        // An unknown kind letter becomes text. Memos and dates get fixed lengths, 10 and 8,
        // whatever the row says, and only numbers keep their decimals.
        c.FieldType = r.Kind == 'D' ? 9 : r.Kind == 'M' ? 16 : r.Kind == 'N' ? (r.Decimals != 0 ? 6 : 3) : 1;
        c.Length = r.Kind == 'M' ? 10 : r.Kind == 'D' ? 8 : r.Length;
        c.Decimals = static_cast<uint8_t>(r.Kind == 'N' ? r.Decimals : 0);
        // Tested before adding, so the 600th field is still accepted and the 601st raises.
        if (s.size() >= 600) throw Exception("a data file holds at most 600 fields");
        s.push_back(c);
    }
    // Names are compared without regard to case, own fields included. This runs before any
    // temporary file exists, so raising here leaves nothing to remove.
    for (size_t i = 0; i < s.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (AnsiSameText(s[i].Name, s[j].Name)) throw Exception("the field " + s[i].Name + " is named twice");

    std::unique_ptr<TZQ7Taula> fresh(new TZQ7Taula(nullptr));
    std::string tempName, marker, stem;
    long copied = 0;
    // Runs after success as well as after failure. An empty name means there is nothing of that
    // sort to delete, and errors from deleting the table are swallowed so that they cannot hide
    // the real reason.
    auto dropTemporaries = [&] {
        try {
            if (fresh && !tempName.empty()) fresh->DeleteTableFiles();
        } catch (const std::exception&) {
        }
        if (!stem.empty())
            for (const char* ext : {".DBF", ".FPT", ".CDX"}) ZQ1DeleteFile(stem + ext, true);
        if (!marker.empty()) ZQ1DeleteFile(marker, true);
    };
    try {
        fresh->SetExclusive(true);
        fresh->CreateTableFromStructure(s, tempName, 1);

        // Where each old field goes.
        const int fields = source->Fields().Count();
        // The target of each old field, worked out once for all records. By position, old field 7
        // goes to new field 7 even if it was renamed; by name, a field may change its place but a
        // renamed one finds no target. A null target means the field has no successor.
        std::vector<TField*> target(static_cast<size_t>(fields), nullptr);
        std::vector<int> width(static_cast<size_t>(fields)), decimals(static_cast<size_t>(fields));
        for (int i = 0; i < fields; ++i) {
            TField* f = source->Fields()[i];
            TField* t = nullptr;
            if (ByPosition) {
                if (i < fresh->Fields().Count()) t = fresh->Fields()[i];
            } else {
                t = fresh->FindField(f->FieldName);
            }
            target[static_cast<size_t>(i)] = t;
            if (!t) continue;
            width[static_cast<size_t>(i)] = fresh->FieldWidth(t->FieldName);
            decimals[static_cast<size_t>(i)] = fresh->FieldDecimals(t->FieldName);
        }

        std::vector<TRestructureLoss> losses;
        const bool showProgress = count > 100;
        long k = 0;
        for (source->First(); !source->Eof(); source->Next()) {
            ++k;
            // With 250 records, record 125 reports 125 * 100 / 250 = 50. The division is reached
            // only when count is above 100, so it cannot be by zero.
            if (showProgress && Calls.Progress) Calls.Progress(static_cast<int>(k * 100 / count));
            if (k % 100 == 0 && Calls.ProcessMessages) Calls.ProcessMessages();
            fresh->Append();
            for (int i = 0; i < fields; ++i) {
                TField* f = source->Fields()[i];
                TField* t = target[static_cast<size_t>(i)];
                bool kept;
                if (t) {
                    kept = CopyValue(*source, f, *fresh, t, width[static_cast<size_t>(i)],
                                     decimals[static_cast<size_t>(i)]);
                } else {
                    // Extra fields the user removed go with their values; an
                    // own field without a place is a loss.
                    kept = static_cast<size_t>(i) >= own || TCB4Table::FieldIsEmptyByName(source.get(), f->FieldName);
                }
                // A refused value does not stop the copy: the record is still posted with that
                // field empty, so the user can be shown all losses together.
                if (!kept) losses.push_back({source->RecNo(), f->FieldName, Shown(*source, f)});
            }
            fresh->Post();
        }
        if (showProgress && Calls.Progress) Calls.Progress(100);
        copied = k;
        // Both tables are closed before their files are copied and renamed, so that the new data
        // is complete on disk and the old files are no longer held open.
        source->Close();
        fresh->Close();
        // Without an AcceptLosses callback, or when it returns false, the restructuring ends here.
        // The message names the first loss as an example.
        if (!losses.empty() && !(Calls.AcceptLosses && Calls.AcceptLosses(losses))) {
            std::string what = std::to_string(losses.size()) + " values do not fit the new fields (record " +
                               std::to_string(losses.front().Record) + ", " + losses.front().Field + ": \"" +
                               losses.front().Value + "\")";
            throw Exception("The file " + FileName + " was not changed: " + what);
        }

        // The new files beside the old ones, the index built over them; then
        // one swap puts all of them in place.
        const std::string newBase = StripExtension(fresh->Subdir() + fresh->TableName());
        const bool memo = FileExists(MapPath(newBase + MemoFileExtension()));
        // The new files get their stem in the data file's own folder, so the swap only has to
        // rename within one folder.
        stem = folder + ExtractFileName(TempStem(folder, marker));
        if (!ZQ1CopyFile(newBase + ".DBF", false, stem + ".DBF", true))
            throw Exception("the new data file could not be copied into " + folder);
        if (memo && !ZQ1CopyFile(newBase + MemoFileExtension(), false, stem + MemoFileExtension(), true))
            throw Exception("the new memo file could not be copied into " + folder);
        bool indexed = false;
        if (entry) {
            const std::string oldIndex = base + ".CDX";
            indexed = BuildIndexBeside(folder, ExtractFileName(stem), true, *entry,
                                       ZQ1FileExists(oldIndex, true) ? oldIndex : std::string());
        }
        // An empty name is passed for a memo or index file the new table does not have.
        if (!SwapTableFiles(base,
                            {{".DBF", stem + ".DBF"},
                             {".FPT", memo ? stem + ".FPT" : std::string()},
                             {".CDX", indexed ? stem + ".CDX" : std::string()}},
                            true, TableToolsRenameFile))
            throw Exception("the new files could not take the place of the old ones");
        // After the swap the new files bear the real names. Clearing the stem leaves
        // dropTemporaries only the temporary table and the marker to remove.
        stem.clear();
    } catch (const std::exception& e) {
        try {
            source->Close();
        } catch (const std::exception&) {
        }
        dropTemporaries();
        const std::string why = e.what();
        // A message that already starts with "The file " is raised again as it stands, which keeps
        // the "was not changed" text from being put in front twice.
        if (why.rfind("The file ", 0) == 0) throw;
        throw Exception("The file " + FileName + " was not changed: " + why);
    }
    dropTemporaries();
    return copied;
}

// Takes the fields from position BaseFieldCount on as the added ones, so it relies on the own
// fields coming first in the table. Rows is emptied at the start and ends up empty whenever false
// is returned.
bool ReadAddedFieldsOfTable(int FileNumber, std::vector<TExtraFieldRow>& Rows) {
    Rows.clear();
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return false;
    const ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    if (e.BaseFieldCount < 0) return false;
    std::unique_ptr<TZQ7Taula> owner(new TZQ7Taula(nullptr));
    TZQ7Taula* t = owner.get();
    t->SetName(e.Name);
    t->OpenMode = omReadOnly;
    try {
        OpenTableByNumber(t, static_cast<int16_t>(FileNumber));
        for (int i = e.BaseFieldCount; i < t->Fields().Count(); ++i) {
            const ZQ7EstrucCamp c = FieldOf(*t, t->Fields()[i]->FieldName);
            TExtraFieldRow r;
            r.Name = c.Name;
            r.Kind = c.FieldType == 1 ? 'A' : c.FieldType == 9 ? 'D' : c.FieldType == 16 ? 'M' : 'N';
            r.Length = c.Length;
            r.Decimals = c.Decimals;
            Rows.push_back(r);
        }
        t->Close();
    } catch (const std::exception&) {
        // Rows read before the failure are dropped, so the caller never sees part of the list.
        Rows.clear();
        return false;
    }
    return true;
}

// Changes only the definitions held in memory; the data file is not touched. An entry without
// definitions, or with a negative BaseFieldCount, is left as it is.
void ReplaceAddedFieldDefinitions(int FileNumber, const std::vector<TExtraFieldRow>& Rows) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return;
    ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    if (!e.FieldDefs || e.BaseFieldCount < 0) return;
    TCampoDefs* defs = e.FieldDefs.get();
    // Cuts off the old added definitions before the new ones follow: with 20 own fields and 25
    // definitions, 20 stay, and 3 rows then make 23. The minimum keeps a shorter list from being
    // lengthened.
    defs->SetCount(std::min(e.BaseFieldCount, defs->Count()));
    for (const TExtraFieldRow& r : Rows) {
        if (Trim(r.Name).empty()) continue;
        const bool memo = r.Kind == 'M';
        const uint8_t kind = memo ? kEditMemo : r.Kind == 'D' ? kEditDate : r.Kind == 'N' ? kEditNumber : kEditText;
        defs->Add(r.Name, static_cast<uint16_t>(memo ? 10 : r.Kind == 'D' ? 8 : r.Length),
                  static_cast<uint8_t>(r.Kind == 'N' ? r.Decimals : 0), kind, memo ? 0 : 2);
    }
    // The entry's count has to follow the list, because both describe the same fields.
    e.FieldCount = defs->Count();
}
