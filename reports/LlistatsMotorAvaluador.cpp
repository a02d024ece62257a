/*
 * Compiles report formulas into expression trees, keeps them in a list and hands out the list
 * index as the formula's number. Compila first rewrites alias.field references by way of the
 * query's SQL; Compile then looks the text up and, if it is new, builds a tree and stores it under
 * the text the tree prints. Avalua computes a tree by number and Resultat reads the value left in
 * it, so Avalua comes first for a formula with variables. Functions and variables must be
 * registered before the formulas that use them, because names are resolved during compilation.
 */
#include "reports/LlistatsMotorAvaluador.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "sqldb/ZQ8DefsFuncions.h"

tLLConsulta::~tLLConsulta() = default;

namespace {

TExpression* NewOperatorNode(TFunctionClass* f, TImplementorList* implementors) {
    return new TOperator(f, implementors);
}

// left and right are the operand types the parser matches exactly; types selects the function that
// does the work. They differ for mixed numbers: 3 * 1.5 matches Integer and Double, but runs the
// Double function after SetArgument has widened the 3.
OperatorForm Form(const std::string& name, TRbwDataType left, TRbwDataType right, std::vector<TRbwDataType> types) {
    OperatorForm form;
    form.LeftType = left;
    form.RightType = right;
    // Gives null when no operator function has exactly these types, so a combination added to
    // StandardOperators needs its counterpart in the parser's function sets.
    form.Function = FindOperatorFunction(name, types);
    std::string lower = LowerCase(name);
    // and/or need their short-circuit classes, which MakeNode chooses.
    form.NodeMaker = (lower == "and" || lower == "or" || lower == "xor") ? 1 : 0;
    form.ExpressionClass = NewOperatorNode;
    return form;
}

// With signOnly the parser passes over this entry when the token follows a value, so the minus in
// A - 5 is left for the binary entry at a later level.
OperatorEntry Unary(const std::string& name, int level, bool signOnly, std::vector<TRbwDataType> types) {
    OperatorEntry e;
    e.Name = UpperCase(name);
    e.Precedence = level;
    e.Arity = oaUnary;
    e.SignOnly = signOnly;
    for (TRbwDataType t : types) e.Forms.push_back(Form(name, t, t, {t}));
    return e;
}

// Same-typed forms first; mixed integer and real operands use the real
// implementation, whose declared types widen the integer side.
OperatorEntry Binary(const std::string& name, int level, std::vector<TRbwDataType> types, bool mixedNumbers) {
    OperatorEntry e;
    e.Name = UpperCase(name);
    e.Precedence = level;
    e.Arity = oaBinary;
    for (TRbwDataType t : types) e.Forms.push_back(Form(name, t, t, {t, t}));
    if (mixedNumbers) {
        e.Forms.push_back(Form(name, rdtInteger, rdtDouble, {rdtDouble, rdtDouble}));
        e.Forms.push_back(Form(name, rdtDouble, rdtInteger, {rdtDouble, rdtDouble}));
    }
    return e;
}

// Levels: signs, not, multiplying, adding, comparing, and, or/xor. Comparisons
// bind tighter than AND and OR because converted layouts write
// T_NUMEMP = 3 AND E_NOMBRE = 'X' without parentheses.
std::vector<OperatorEntry> StandardOperators() {
    const TRbwDataType R = rdtDouble, I = rdtInteger, B = rdtBoolean, S = rdtString;
    std::vector<OperatorEntry> t;
    t.push_back(Unary("+", 0, true, {I, R}));
    t.push_back(Unary("-", 0, true, {I, R}));
    t.push_back(Unary("not", 1, false, {B}));
    t.push_back(Binary("*", 2, {I, R}, true));
    // Integer operands are bound to a function with a real result: 7 / 2 gives 3.5, while 7 div 2
    // gives 3.
    t.push_back(Binary("/", 2, {R, I}, true));
    t.push_back(Binary("div", 2, {I}, false));
    t.push_back(Binary("mod", 2, {I}, false));
    t.push_back(Binary("+", 3, {I, R, S}, true));
    t.push_back(Binary("-", 3, {I, R}, true));
    // Mixing covers Integer with Double and nothing else: 1 = '1' finds no form and is refused
    // when the formula is compiled.
    for (const char* cmp : {"=", "<>", "<", ">", "<=", ">="}) t.push_back(Binary(cmp, 4, {I, R, S, B}, true));
    // AND has a level of its own before OR, so A OR B AND C is read as A OR (B AND C).
    t.push_back(Binary("and", 5, {B}, false));
    t.push_back(Binary("or", 6, {B}, false));
    t.push_back(Binary("xor", 6, {B}, false));
    return t;
}

// The bytes are Latin-1. The literal is split after \xBA because the E that follows is a
// hexadecimal digit and would be read as part of the escape.
const char* const kAvaluaError = "tLLAvaluador.Avalua N\xBA" "Expresi\xF3n incorrecta : ";
const char* const kResultatError = "tLLAvaluador.Resultat N\xBA" "Expresi\xF3n incorrecta : ";

// A value that names its own option would be substituted for ever.
const int kMaxOptionSubstitutions = 1000;

// Formula texts have no escape for a quote: one inside the value would end
// the text early and let the rest be read as formula. Each quote is joined in
// as chr(39), as the layout conversion writes it, and the whole stays one
// operand in parentheses.
std::string TextLiteral(const std::string& value) {
    if (value.find('\'') == std::string::npos) return "'" + value + "'";
    return "('" + ZQ8Funcions::ReplaceAll(value, "'", "'+chr(39)+'") + "')";
}

std::string OptionText(const Variant& v) {
    switch (v.VarType()) {
    case varDate: return "'" + ZQ8Funcions::DateToYYYYMMDD(v.AsDate()) + "'";
    case varString: return TextLiteral(v.AsString());
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varByte:
    // FloatToStr may write a decimal comma, and a comma separates arguments in a formula: 1,5
    // would be cut into three tokens.
    case varInt64: return ZQ8Funcions::ReplaceAll(FloatToStr(v.AsDouble()), ",", ".");
    default: return VarToStr(v);
    }
}

bool IsReferenceEnd(char c) {
    static const char* const kEnds = " ,()+-*/=?;:<>";
    // strchr also finds the terminating zero of kEnds, hence the extra test. The point is not an
    // end, so alias.field is read as one reference.
    return std::strchr(kEnds, c) != nullptr && c != '\0';
}

}  // namespace

tLLAvaluador::tLLAvaluador(TComponent* owner) : TComponent(owner) {
    // These must be in upper case: CutFormulaText raises the formula to upper case outside quotes
    // and then compares byte for byte.
    WordOperatorTexts = {"AND", "OR", "XOR", "NOT", "DIV", "MOD"};
    // Longer texts first: the first entry that matches wins.
    SymbolOperatorTexts = {"<>", "<=", ">=", "<", ">", "=", "+", "-", "*", "/"};
    OperatorTable = StandardOperators();
    // Converted layouts and option values write a quote inside a text as
    // 'O'+chr(39)+'Brien': every report's formulas need chr.
    auto chr = std::make_unique<TFunctionClass>();
    chr->SetName("chr");
    // The count comes before the type, because SetDeclaredArgumentType refuses a position that
    // does not exist yet.
    chr->SetDeclaredArgumentCount(1);
    chr->SetDeclaredArgumentType(0, rdtInteger);
    chr->SetStringCode([](const TRbwArgs& a) {
        const int code = a[0]->AsInteger();
        // The function stays foldable, so chr(39) is computed once at compilation and chr(300)
        // already fails there.
        if (code < 0 || code > 255) throw ERangeError(Format("chr: %d is out of range.", code));
        return std::string(1, static_cast<char>(code));
    });
    RegisterFunction(std::move(chr));
}

tLLAvaluador::~tLLAvaluador() {
    // The trees point to functions held in ownedFunctions_. That member is declared after
    // compiled_ and so is destroyed before it; clearing here frees the trees while their functions
    // still exist.
    compiled_.clear();
}

// Registering a name again redirects formulas compiled from then on. The former function stays in
// ownedFunctions_, so trees built with it remain valid.
void tLLAvaluador::RegisterFunction(std::unique_ptr<TFunctionClass> function) {
    // The name and the bare pointer are read before the move, which leaves function null.
    RegisteredFunctions.Add(function->Name(), function.get());
    ownedFunctions_.push_back(std::move(function));
}

// The function goes into ImplementationTable and not into RegisteredFunctions: the parser finds it
// by name and argument types while it reduces a group, and MakeNode then builds the node with
// expressionClass.
void tLLAvaluador::RegisterImplementation(std::unique_ptr<TFunctionClass> function, TExpressionFactory expressionClass) {
    ImplementationTable.Entries.push_back({function.get(), std::move(expressionClass)});
    ownedFunctions_.push_back(std::move(function));
}

void tLLAvaluador::RegisterVariable(TCustomValue* variable) { RegisteredVariables.Add(variable->Name(), variable); }

int tLLAvaluador::FindCompiled(const std::string& text) const {
    for (size_t i = 0; i < compiled_.size(); ++i)
        if (CompareText(compiled_[i].Text, text) == 0) return SameFormulaText(compiled_[i].Text, text) ? int(i) : -1;
    return -1;
}

// Looks in three places, cheapest first: the last formula, the stored texts, and, once the tree is
// built, the stored texts again under the printed form. Thus a+b and A + B end up with the same
// number.
int tLLAvaluador::Compile(std::string& text) {
    std::string t = Trim(text);
    if (t.empty()) throw ERbwParserError("empty formula");
    if (LastNumber >= 0 && LastNumber < ExpressionCount() && SameFormulaText(compiled_[size_t(LastNumber)].Text, t)) {
        LastTree = compiled_[size_t(LastNumber)].Tree.get();
        text = compiled_[size_t(LastNumber)].Text;
        return LastNumber;
    }
    int found = FindCompiled(t);
    if (found >= 0) {
        LastNumber = found;
        LastTree = compiled_[size_t(found)].Tree.get();
        text = compiled_[size_t(found)].Text;
        return found;
    }
    // If cutting or building throws, LastTree stays null and does not point to another formula;
    // LastNumber keeps its former value.
    LastTree = nullptr;
    std::unique_ptr<TTokenStringList> tokens = CutFormulaText(t, WordOperatorTexts, SymbolOperatorTexts);
    // Without the table BindOperators does nothing and operators are reported as unknown names.
    tokens->OperatorTable = &OperatorTable;
    std::unique_ptr<TExpression> tree(tokens->BuildTree(RegisteredFunctions, RegisteredVariables, &ImplementationTable));
    // A tree folded to a constant prints its value, so 2*3 is stored as 6 and shares its number
    // with the formula 6.
    std::string display = tree->NodeText();
    found = FindCompiled(display);
    // When the printed form is already stored, the new tree is dropped on return and the older one
    // serves.
    if (found < 0) {
        compiled_.push_back({display, std::move(tree)});
        found = ExpressionCount() - 1;
    }
    LastNumber = found;
    LastTree = compiled_[size_t(found)].Tree.get();
    text = compiled_[size_t(found)].Text;
    return found;
}

int tLLAvaluador::Compila(const std::string& text) {
    std::string t = ReescriuCampsSQL(text);
    return Compile(t);
}

// The tree still belongs to the evaluator and lives as long as it does.
TExpression* tLLAvaluador::Expressions(int number) const {
    if (number < 0 || number >= ExpressionCount()) throw ERangeError(Format("List index out of bounds (%d)", number));
    return compiled_[size_t(number)].Tree.get();
}

std::string tLLAvaluador::ExpressionText(int number) const {
    if (number < 0 || number >= ExpressionCount()) throw ERangeError(Format("List index out of bounds (%d)", number));
    return compiled_[size_t(number)].Text;
}

void tLLAvaluador::Avalua(int number) {
    if (number < 0 || number >= ExpressionCount()) throw Exception(kAvaluaError + IntToStr(number));
    compiled_[size_t(number)].Tree->Evaluate();
}

// A formula that was folded to a constant has its value from compilation on; others hold what the
// last Avalua left.
Variant tLLAvaluador::Resultat(int number) const {
    if (number < 0 || number >= ExpressionCount()) throw Exception(kResultatError + IntToStr(number));
    const TExpression& e = *compiled_[size_t(number)].Tree;
    switch (e.ResultType()) {
    case rdtDouble: return Variant(e.AsReal());
    case rdtInteger: return Variant(int(e.AsInteger()));
    case rdtBoolean: return Variant(e.AsBoolean());
    case rdtString: return Variant(e.AsString());
    }
    throw ERbwAssertion("Assertion failed: unknown data type");
}

// Each pass takes out the first opening bracket and searches again from the start, so a value that
// contains [other] is expanded too. A name the options lack disappears with its brackets. With A =
// 5, T = [A] becomes T = 5.
std::string tLLAvaluador::SubstitueixOpcions(const std::string& text, const tZQ8Opcions& options) {
    std::string t = text;
    int substitutions = 0;
    size_t open;
    while ((open = t.find('[')) != std::string::npos) {
        std::string before = t.substr(0, open);
        std::string rest = t.substr(open + 1, 10000);
        size_t close = rest.find(']');
        if (close != std::string::npos) {
            std::string name = rest.substr(0, close);
            rest = rest.substr(close + 1, 10000);
            // Past the limit a reference is removed like an unknown one. Each pass then shortens
            // the text, which makes the loop end.
            if (substitutions < kMaxOptionSubstitutions && Exists(options, name)) {
                rest = OptionText(ValueOf(options, name)) + rest;
                ++substitutions;
            }
        }
        t = before + rest;
    }
    return t;
}

// Reads tables and aliases from each FROM and JOIN of the SQL and replaces alias.field in the
// formula by the matching result column. With "from clients as c", c.nom becomes NOM if the query
// has a column of that name from clients.
std::string tLLAvaluador::ReescriuCampsSQL(const std::string& text) const {
    if (!Consulta) return text;
    std::string sql = LowerCase(Consulta->SQLText());
    // Line breaks become blanks so that a from or join at the edge of a line is still found by the
    // searches for " from " and " join ".
    std::replace(sql.begin(), sql.end(), '\r', ' ');
    std::replace(sql.begin(), sql.end(), '\n', ' ');
    std::vector<std::string> tables, aliases;
    std::vector<int> occurrences;
    std::string formula = text;

    auto readName = [](std::string& rest, char& ender) {
        // ender tells the caller why the name stopped: a comma means another table follows, a
        // blank may introduce an alias, and zero is the end of the text.
        size_t p = rest.find_first_of(", ");
        std::string name = rest.substr(0, p);
        ender = p == std::string::npos ? '\0' : rest[p];
        rest = p == std::string::npos ? std::string() : Trim(rest.substr(p + 1));
        return name;
    };

    bool found = true;
    while (!sql.empty() && found) {
        found = false;
        size_t from = sql.find(" from "), join = sql.find(" join ");
        if (from != std::string::npos && (join == std::string::npos || from < join)) {
            sql = Trim(sql.substr(from + 6, 100000));
            found = true;
        } else if (join != std::string::npos) {
            sql = Trim(sql.substr(join + 6, 100000));
            found = true;
        } else {
            break;
        }
        // For a subquery the next pass finds the from inside the parentheses and reads its tables.
        if (!sql.empty() && sql[0] == '(') continue;

        // The table list is read from a copy: the next pass looks for the next
        // " from " or " join " right after this one.
        std::string rest = sql;
        char ender = ',';
        while (ender == ',' && !rest.empty()) {
            std::string table = readName(rest, ender);
            std::string alias = table;
            if (rest.compare(0, 3, "as ") == 0) {
                rest = Trim(rest.substr(3));
                alias = readName(rest, ender);
            }
            tables.push_back(table);
            aliases.push_back(alias);
            // Numbers the uses of one table. In "from t as x, t as y" the second use gets 2, so
            // y.field takes the second matching column of the result.
            occurrences.push_back(int(std::count(tables.begin(), tables.end(), table)));
        }

        for (size_t k = 0; k < aliases.size(); ++k) {
            const std::string key = aliases[k] + ".";
            size_t pos = LowerCase(formula).find(key);
            bool changed = true;
            int guard = 0;
            while (pos != std::string::npos && changed && ++guard < 10000) {
                // If no column matches, the next search would find the same reference again;
                // changed stays false and ends the loop with the reference left as written.
                changed = false;
                size_t end = pos;
                while (end < formula.size() && !IsReferenceEnd(formula[end])) ++end;
                std::string ref = formula.substr(pos, end - pos);
                size_t dot = ref.find('.');
                std::string field = ref.substr(dot + 1, 1000);
                int counter = occurrences[k];
                for (int c = 0; c < Consulta->FieldCount(); ++c) {
                    // A prefix up to the first point is cut below: dbo.clients is compared as
                    // clients. When no origin is given, the alias written in the formula is used,
                    // so the column matches only if the alias is the table's own name.
                    std::string base = LowerCase(Consulta->FieldOriginTabName(c));
                    if (base.empty()) base = LowerCase(ref.substr(0, dot));
                    else if (size_t d = base.find('.'); d != std::string::npos) base = base.substr(d + 1);
                    if (base != tables[k] || CompareText(Consulta->FieldName(c), field) != 0) continue;
                    if (--counter == 0) {
                        formula = formula.substr(0, pos) + Consulta->FieldName(c) + formula.substr(end).substr(0, 100000);
                        changed = true;
                        break;
                    }
                }
                // The replacement changes the length of the formula, so the search starts over
                // instead of using old positions.
                pos = LowerCase(formula).find(key);
            }
        }
    }
    return formula;
}
