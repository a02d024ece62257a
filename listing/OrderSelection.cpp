// listing/OrderSelection.cpp
#include "listing/OrderSelection.h"

#include <algorithm>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ7TAULA.h"

// Where a table of the definition is read while no company is open: its
// master in the program folder ("VLEMP01.DBF" reads "VLEMPNN.DBF"), read
// only; the table's own folder and name come back afterwards, so the listing
// keeps pointing at the company's file.
struct TStandIn {
    bool Use = false;
    std::string Folder, Name;
};

namespace {

// Equals the initial FileNumber of TOrderSelection. With this number a table is opened by its own
// name and not through the file definitions.
constexpr int kNoFile = 1001;

// The table of the definition opened for a while, closed again as it was.
class TOpenedForAWhile {
public:
    TOpenedForAWhile(TDataSet* Table, int FileNumber, const TStandIn& StandIn = TStandIn()) {
        auto* t = dynamic_cast<TZQ7Taula*>(Table);
        // A table that is already open, or is of another class, is left alone. Both pointers stay
        // null, so the destructor does nothing to it either.
        if (!t || t->Active()) return;
        if (StandIn.Use) {
            // The old settings are saved before the first change. moved_ is separate from table_
            // because the name has to come back even when opening fails.
            moved_ = t;
            folder_ = t->DataBaseName();
            name_ = t->TableName();
            mode_ = t->OpenMode;
            t->SetSubdir(StandIn.Folder);
            t->SetTableName(StandIn.Name);
            t->OpenMode = omReadOnly;
        }
        try {
            if (FileNumber != kNoFile) {
                OpenTableByNumber(t, static_cast<int16_t>(FileNumber));
            } else {
                t->Open();
            }
            // Set only after a successful open, so the destructor closes just what this object
            // opened.
            table_ = t;
        } catch (const std::exception&) {
            // Without its table the fields are unknown: the expression is refused.
        }
    }
    ~TOpenedForAWhile() {
        // The table is closed first and only then gets its own folder, name and mode back. A
        // failing close is swallowed, since an exception leaving a destructor would end the
        // program.
        if (table_) {
            try {
                table_->Close();
            } catch (const std::exception&) {
            }
        }
        if (moved_) {
            moved_->SetSubdir(folder_);
            moved_->SetTableName(name_);
            moved_->OpenMode = mode_;
        }
    }
    bool Opened() const { return table_ != nullptr; }

private:
    TZQ7Taula* table_ = nullptr;
    TZQ7Taula* moved_ = nullptr;
    std::string folder_, name_;
    TOpenMode mode_ = omDefault;
};

}  // namespace

// Builds the list of choices in a fixed order: natural order, declared indexes, further tags, free
// expression. It then finds the entry that matches what the definition holds. Apply and
// FreeExpressionSelected rely on these positions.
TOrderSelection::TOrderSelection(TAliasDef& Definition, TLlistaAliases* ReportAliases, int AliasIndex)
    : def_(Definition) {
    evaluator_ = std::make_unique<TAvaluadorBasic>(nullptr);
    aliases_ = std::make_unique<TLlistaAliases>(nullptr);
    evaluator_->SetLlistaAliases(aliases_.get());
    Condic = def_.Filtre.Count() > 0 ? def_.Filtre.Get(0) : std::string();
    Entries.push_back({CaptionTextOr(44049, "Orden natural"), ""});
    // Created here but added last on both paths, because the free expression is recognised by
    // being the last entry.
    const TOrderEntry freeEntry{CaptionTextOr(44050, "Expresi\xF3n libre"), ""};
    auto registerAlias = [&] {
        std::string name = def_.Alias;
        TDataSet* table = def_.Taula();
        // An index outside the report's list, or no list at all, falls back to the definition's
        // own alias and table.
        if (ReportAliases && AliasIndex >= 0 && AliasIndex < ReportAliases->Lista().Count()) {
            const TLlistaAliasItem& item = ReportAliases->Lista().GetItem(AliasIndex);
            name = item.Name;
            table = item.DataSet;
        }
        aliases_->Lista().AddAlias(name, table, true);
    };
    try {
        FileNumber = FileNumberOfName(UpperCase(def_.Alias));
    } catch (const std::exception&) {
        FileNumber = kNoFile;
    }
    TZQ7GLOB& g = *ZQ7GLOB;
    // A failed lookup, a number out of range and an entry without a name all end as kNoFile, so
    // the array is indexed only with a usable number.
    if (FileNumber < 0 || FileNumber > ZQ7FitxersLookupLast || g.Fitxers[static_cast<size_t>(FileNumber)].Name.empty())
        FileNumber = kNoFile;
    if (FileNumber == kNoFile) {
        Entries.push_back(freeEntry);
        if (!Trim(def_.OrdreTemporal).empty()) {
            // With only two entries here, position 1 is the free expression.
            Selected = 1;
            Expr = def_.OrdreTemporal;
        }
        registerAlias();
        return;
    }
    const ZQ7DefFitx& file = g.Fitxers[static_cast<size_t>(FileNumber)];
    const std::vector<ZQ7TagDef> tags = FileTags(file);
    const bool kx = g.ProgramCode == "KX";
    for (size_t i = 0; i < tags.size(); ++i) {
        // The fifth tag of this file gets no entry, so later entries sit one position below their
        // tag number: entry 5 stands for tag 6. SkipFifth tells the later steps to convert.
        if (file.Name == "WBART" && i == 4) {
            SkipFifth = true;
            continue;
        }
        std::string text = kx ? "TAG" + IntToStr(static_cast<int>(i) + 1)
                              : CaptionTextOr(file.TagCaptionBase + static_cast<int>(i), "");
        // Without a text of its own an index is offered by its expression.
        if (text.empty() || file.TagCaptionBase == 0) text = tags[i].Expression;
        Entries.push_back({text, tags[i].Expression});
    }
    // Counts the skipped tag too, so it is a number of tags and may be one more than the entries
    // made from them.
    DeclaredCount = static_cast<int>(tags.size());
    TagCount = DeclaredCount;
    auto* table = dynamic_cast<TZQ7Taula*>(def_.Taula());
    const bool company = !Trim(g.CompanyNumber).empty();
    std::vector<std::string> further;
    if (table && !company) {
        // Without a company the program folder's master of the file is read
        // for the declared indexes and the expressions' fields.
        std::string name = Trim(table->TableName());
        if (name.empty()) name = def_.Alias;
        standIn_ = std::make_unique<TStandIn>();
        standIn_->Use = true;
        standIn_->Folder = g.ProgramFolder;
        standIn_->Name = UpperCase(name.substr(0, 5)) + "NN.DBF";
        FileNumber = kNoFile;
    } else if (table && company) {
        // The table's own tags beyond the declared ones are offered too.
        const bool wasOpen = table->Active();
        try {
            if (!wasOpen) {
                table->OpenMode = omReadWrite;
                OpenTableByNumber(table, static_cast<int16_t>(FileNumber));
            }
            // A table the listing opened itself may not list its index file's
            // tags; the declared ones are there all the same.
            TagCount = std::max(DeclaredCount, table->IndexDefs().Count());
            for (int i = DeclaredCount; i < TagCount; ++i) {
                const TIndexDef& d = table->IndexDefs()[i];
                // Upper case, because these texts are compared below with upper-case field names
                // and with the upper-case temporary order.
                further.push_back(UpperCase(d.Expression.empty() ? d.Fields : d.Expression));
            }
        } catch (const std::exception&) {
            TagCount = DeclaredCount;
        }
        // Only a table opened here is closed; one that was open before stays open.
        if (!wasOpen && table->Active()) CloseTableVar(table);
    }
    for (const std::string& expression : further) {
        std::string text = expression;
        if (file.FieldDefs)
            for (int f = 0; f < file.FieldDefs->Count(); ++f) {
                // A tag on a single field is offered by the field's caption: for a field NAME both
                // "NAME" and "UPPER(NAME)" match. Other expressions are shown as they are.
                const std::string name = UpperCase(file.FieldDefs->GetItem(f).Name);
                if (name == expression || "UPPER(" + name + ")" == expression)
                    text = CaptionTextOr(file.CaptionBase + f + 1, file.FieldDefs->GetItem(f).Name);
            }
        Entries.push_back({text, expression});
    }
    Entries.push_back(freeEntry);
    Expr = def_.OrdreTemporal;
    registerAlias();
    const int last = static_cast<int>(Entries.size()) - 1;
    if (UpperCase(def_.IndexName).rfind("TAG", 0) == 0) {
        // Turns the stored tag number into an entry position: "TAG6" gives 6, or 5 when the fifth
        // tag was skipped. A number that meets no entry before the free expression selects the
        // natural order.
        int n = ValInt(def_.IndexName.substr(3, 1));
        if (SkipFifth && n >= 5) n -= 1;
        Selected = n >= 1 && n < last ? n : 0;
    } else if (!Trim(def_.OrdreTemporal).empty()) {
        const std::string wanted = UpperCase(Trim(def_.OrdreTemporal));
        // A temporary order counts as the free expression unless one of the further tags has the
        // same expression.
        Selected = last;
        // The position of the last declared entry. With 6 declared tags and the fifth skipped it
        // is 5, and the search starts at 6.
        const int from = SkipFifth ? DeclaredCount - 1 : DeclaredCount;
        for (int i = from + 1; i < last; ++i)
            if (Entries[static_cast<size_t>(i)].Expression == wanted) Selected = i;
    }
}

TOrderSelection::~TOrderSelection() {
    // Detaches the alias list while both objects still exist.
    evaluator_->SetLlistaAliases(nullptr);
}

bool TOrderSelection::IsValue(const std::string& Text, bool AllowAlias, bool& Boolean) {
    // Stays alive until the function returns, because the evaluation reads the table's fields.
    // After that the table is closed again if it was opened here.
    TOpenedForAWhile open(def_.Taula(), FileNumber, standIn_ ? *standIn_ : TStandIn());
    evaluator_->NoAcceptaPunt = !AllowAlias;
    evaluator_->Formula = Text;
    bool ok = true;
    try {
        evaluator_->Evaluate();
        Boolean = evaluator_->Resultat.VarType() == varBoolean;
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached after success and failure alike, so the evaluator always leaves with the flag set.
    evaluator_->NoAcceptaPunt = true;
    return ok;
}

int TOrderSelection::Apply(const std::string& OrderExpression, const std::string& Condition) {
    // Both are checked before the definition changes: a refused condition
    // leaves the order as it was.
    bool boolean = false;
    // An order expression is checked only when the free entry is selected, and a boolean result is
    // refused. The condition is the reverse: it must be boolean, and a blank one is accepted.
    if (FreeExpressionSelected() && (!IsValue(OrderExpression, false, boolean) || boolean)) return 1;
    if (!Trim(Condition).empty() && (!IsValue(Condition, true, boolean) || !boolean)) return 2;
    const int last = static_cast<int>(Entries.size()) - 1;
    if (Selected == last) {
        def_.IndexName.clear();
        def_.OrdreTemporal = OrderExpression;
    } else if (Selected > 0) {
        int number = Selected;
        // Undoes the shift of the skipped tag: entry 5 is stored as "TAG6".
        if (SkipFifth && number > 4) ++number;
        if (number <= TagCount) {
            def_.IndexName = "TAG" + IntToStr(number);
            def_.OrdreTemporal.clear();
        } else {
            def_.IndexName.clear();
            def_.OrdreTemporal = Entries[static_cast<size_t>(Selected)].Expression;
        }
    } else {
        // Each branch leaves at most one of IndexName and OrdreTemporal filled, and the natural
        // order is both empty.
        def_.IndexName.clear();
        def_.OrdreTemporal.clear();
    }
    def_.Filtre.Clear();
    // A blank condition leaves the filter list empty, not holding a blank line.
    if (!Trim(Condition).empty()) def_.Filtre.Add(Condition);
    Expr = OrderExpression;
    Condic = Condition;
    return 0;
}
