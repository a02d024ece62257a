// listing/OrderSelection.h: the order and selection of a listing's main
// file: the order as an index of the file's definition (in words), a
// further tag of the table, the natural order or a free expression; the
// selection as the main file's filter condition.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TAliasDef;
class TAvaluadorBasic;
class TLlistaAliases;
struct TStandIn;

struct TOrderEntry {
    std::string Text, Expression;
};

class TOrderSelection {
public:
    // Loads the choices for Definition; ReportAliases/AliasIndex give the
    // main table as the report's evaluator knows it (the dialog's evaluator
    // gets that one alias).
    TOrderSelection(TAliasDef& Definition, TLlistaAliases* ReportAliases, int AliasIndex);
    ~TOrderSelection();

    std::vector<TOrderEntry> Entries;   // natural order first, free expression last
    int Selected = 0;
    std::string Expr;                   // the free expression shown
    std::string Condic;
    int FileNumber = 1001;              // 1001: no defined file
    int DeclaredCount = 0;              // entries of declared indexes
    int TagCount = 0;                   // tags the table really has
    bool SkipFifth = false;             // the fifth declared index has no entry

    bool FreeExpressionSelected() const { return Selected == static_cast<int>(Entries.size()) - 1; }
    TAvaluadorBasic& Evaluator() { return *evaluator_; }

    // What OK does: 0 stored; 1 the order expression is refused; 2 the
    // condition is refused (the definition keeps its order then).
    int Apply(const std::string& OrderExpression, const std::string& Condition);

private:
    bool IsValue(const std::string& Text, bool AllowAlias, bool& Boolean);
    TAliasDef& def_;
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TAvaluadorBasic> evaluator_;
    // Without a company: the master the table is read from.
    std::unique_ptr<TStandIn> standIn_;
};
