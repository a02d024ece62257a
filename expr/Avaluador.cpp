// expr/Avaluador.cpp
#include "expr/Avaluador.h"

#include <cstring>

#include "core/Stdutils.h"
#include "expr/Funcions.h"
#include "expr/aliases.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Longer tokens are cut without an error: a literal of 300 characters keeps its first 255.
const size_t kMaxToken = 255;

// The accented bytes that may stand in a name written without brackets. Any other byte above 127
// falls through to the last branch of Next and becomes a name of one character.
bool IsAccented(unsigned char c) {
    switch (c) {
        case 0xD1: case 0xE0: case 0xE1: case 0xE8: case 0xE9:
        case 0xED: case 0xF1: case 0xF2: case 0xF3: case 0xFA: return true;
        default: return false;
    }
}
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsAccented(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

std::string Cut(std::string s) {
    if (s.size() > kMaxToken) s.resize(kMaxToken);
    return s;
}

}  // namespace

// ---- tokenizer ----------------------------------------------------------------

std::string TAnalitzador::Text(int Number) const {
    // Without a language library the messages come from the expression module's own texts.
    return FitxerIdioma ? FitxerIdioma->Text(static_cast<uint16_t>(Number)) : ExprOwnText(Number);
}

// Only prepares the reading; Next must be called to get the first token. The formula is cut at its
// first character 0, so a 0 seen by Next can only mean the end.
void TAnalitzador::Start(const std::string& Formula) {
    text_ = Formula.substr(0, std::strlen(Formula.c_str()));
    pos_ = tokenStart_ = 0;
    line_ = 1;
    kind_ = tkEnd;
    token_.clear();
}

// The formula text is not part of a saved state, so a state is good only until the next Start.
void TAnalitzador::Restore(const TState& s) {
    pos_ = s.pos;
    tokenStart_ = s.tokenStart;
    line_ = s.line;
    kind_ = s.kind;
    token_ = s.token;
}

// The position reported is where the literal begins, not where the missing quote was noticed.
void TAnalitzador::Unterminated(const std::string& soFar) {
    throw TAvalException(Text(41005), 41005, static_cast<int32_t>(tokenStart_), line_, Cut(soFar));
}

// Reads the token at pos_ and leaves pos_ just behind it. At the end of the formula it gives tkEnd
// with an empty token, however often it is called. An empty literal also has an empty token, so
// the two are told apart by their kind.
void TAnalitzador::Next() {
    // Reading past the end gives 0, which lets the look-ahead below go without bounds checks.
    auto at = [&](size_t i) -> unsigned char { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; };
    while (at(pos_) >= 1 && at(pos_) <= 32) {
        if (at(pos_) == '\n') ++line_;
        ++pos_;
    }
    tokenStart_ = pos_;
    unsigned char c = at(pos_);
    token_.clear();
    if (c == 0) {
        kind_ = tkEnd;
        return;
    }
    // Quoted parts and character codes written next to each other form one text: 'a'#66"c" gives
    // aBc.
    if (c == '"' || c == '\'' || c == '#') {
        std::string value;
        for (;;) {
            unsigned char p = at(pos_);
            if (p == '"' || p == '\'') {
                ++pos_;
                for (;;) {
                    unsigned char q = at(pos_);
                    // A quoted part has to close on the line where it opened.
                    if (q == 0 || q == '\r' || q == '\n') Unterminated(value);
                    ++pos_;
                    if (q != p) {
                        value += static_cast<char>(q);
                        continue;
                    }
                    // Either quote character right after the closing one continues the same part
                    // and is itself added: 'it''s' gives it's, and 'a'"b' gives a"b.
                    unsigned char after = at(pos_);
                    if (after == '"' || after == '\'') {   // a doubled quote stands for itself
                        value += static_cast<char>(after);
                        ++pos_;
                        continue;
                    }
                    break;
                }
            } else if (p == '#') {
                ++pos_;
                // The remainder is taken at each digit, so a long code cannot overflow: #321 goes
                // 3, 32, 321 % 256 = 65, the letter A. A # without digits gives character 0, which
                // ends the text below.
                unsigned code = 0;
                while (IsDigit(at(pos_))) code = (code * 10 + (at(pos_++) - '0')) % 256;
                value += static_cast<char>(code);
            } else {
                break;
            }
        }
        // The token is a plain C text: it ends at a character 0.
        token_ = Cut(value.substr(0, std::strlen(value.c_str())));
        kind_ = tkText;
        return;
    }
    // The $ stays in the token, so that StrToInt in Primary sees the number as hexadecimal: $1F is
    // 31.
    if (c == '$') {
        size_t e = pos_ + 1;
        while (IsHex(at(e))) ++e;
        token_ = Cut(text_.substr(pos_, e - pos_));
        pos_ = e;
        kind_ = tkInteger;
        return;
    }
    if (IsDigit(c)) {
        size_t e = pos_;
        while (IsDigit(at(e))) ++e;
        kind_ = tkInteger;
        std::string tok = text_.substr(pos_, e - pos_);
        if (at(e) == '.') {
            kind_ = tkFloat;
            // Numbers are written with a point; the program's own decimal
            // separator reads them (never the process locale).
            tok += FormatSettings.DecimalSeparator;
            ++e;
            size_t s = e;
            while (IsDigit(at(e))) ++e;
            tok += text_.substr(s, e - s);
        }
        if (at(e) == 'E' || at(e) == 'e') {
            // The exponent is tried with a separate index and taken only if a digit follows: 2E+5
            // is one float, while 2E+A gives the integer 2 and then the name E.
            size_t x = e + 1;
            if (at(x) == '+' || at(x) == '-') ++x;
            if (IsDigit(at(x))) {
                while (IsDigit(at(x))) ++x;
                tok += text_.substr(e, x - e);
                e = x;
                kind_ = tkFloat;
            }
        }
        token_ = Cut(tok);
        pos_ = e;
        return;
    }
    if (std::strchr("()*+,-/:;<=>", c)) {
        unsigned char d = at(pos_ + 1);
        // The pairs are tried first, otherwise <= would come out as < followed by =.
        bool two = (c == ':' && d == '=') || (c == '<' && (d == '=' || d == '>')) ||
                   (c == '>' && (d == '=' || d == '<')) || (c == '=' && d == '=');
        token_ = text_.substr(pos_, two ? 2 : 1);
        pos_ += two ? 2 : 1;
        kind_ = tkOperator;
        return;
    }
    if (IsLetter(c)) {
        // Dots belong to the name, so a prefixed field arrives as one token and FindIdentifier
        // splits it.
        size_t e = pos_;
        while (IsLetter(at(e)) || IsDigit(at(e)) || at(e) == '.') ++e;
        token_ = Cut(text_.substr(pos_, e - pos_));
        pos_ = e;
        kind_ = tkName;
        std::string up = UpperCase(token_);
        // These words are operators in upper or lower case. A field called O can therefore be
        // reached only as [O] or with its prefix.
        for (const char* k : {"OR", "O", "NOT", "NO", "I", "Y", "AND", "IIF"})
            if (up == k) kind_ = tkOperator;
        return;
    }
    // Brackets take everything up to the next ] as a name, spaces and operator words included. A
    // dot inside still separates prefix and field in FindIdentifier.
    if (c == '[') {
        size_t close = text_.find(']', pos_);
        if (close == std::string::npos) throw Exception(Format(Text(41004), {TValor("]")}));
        token_ = Cut(text_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        kind_ = tkName;
        return;
    }
    // An unexpected character raises nothing here; the parser reports it when it finds no
    // identifier of that name or no place for it.
    token_ = std::string(1, static_cast<char>(c));
    ++pos_;
    kind_ = tkName;
}

// ---- evaluator ----------------------------------------------------------------

TAvaluadorBasic::TAvaluadorBasic(TComponent* Owner) : TAvaluadorBasic(Owner, TBare{}) {
    RegisterBuiltinFunctions(*this);
}

// Leaves out the built-in functions: the nested evaluator of EvaluateText borrows those of the
// running one, and registering them as well would be wasted or clash.
TAvaluadorBasic::TAvaluadorBasic(TComponent* Owner, TBare)
    : TComponent(Owner), idents_(std::make_shared<TIdentifierList>()) {}

TAvaluadorBasic::~TAvaluadorBasic() = default;

// The notification asked for here is what lets Notification clear the pointer when the list is
// destroyed first. The old list is released before the new one is taken, and null just detaches.
void TAvaluadorBasic::SetLlistaAliases(TLlistaAliases* Aliases) {
    if (LlistaAliases) LlistaAliases->RemoveFreeNotification(this);
    LlistaAliases = Aliases;
    if (Aliases) Aliases->FreeNotification(this);
}

void TAvaluadorBasic::SetFitxerIdioma(TFitxerDLL* Library) {
    if (FitxerIdioma) FitxerIdioma->RemoveFreeNotification(this);
    FitxerIdioma = Library;
    // The tokenizer keeps its own pointer to the library for its messages, so both are changed
    // together here and in Notification.
    Analitzador.FitxerIdioma = Library;
    if (Library) Library->FreeNotification(this);
}

void TAvaluadorBasic::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != opRemove) return;
    if (LlistaAliases && static_cast<TComponent*>(LlistaAliases) == Component) LlistaAliases = nullptr;
    if (FitxerIdioma && static_cast<TComponent*>(FitxerIdioma) == Component) {
        FitxerIdioma = nullptr;
        Analitzador.FitxerIdioma = nullptr;
    }
    // Identifiers registered by others and destroyed before the evaluator.
    for (auto it = idents_->begin(); it != idents_->end();) {
        if (static_cast<TComponent*>(it->second) == Component) it = idents_->erase(it);
        else ++it;
    }
}

// Names are kept in capitals, which makes every lookup blind to case. A name already taken raises
// before anything is changed.
void TAvaluadorBasic::AddIdentifier(const std::string& Name, TIdentificador* Ident) {
    std::string key = AnsiUpperCase(Name);
    if (idents_->count(key)) throw EListError("Duplicates not allowed");
    (*idents_)[key] = Ident;
    // Only identifiers owned by someone else need the notification that removes them from the
    // table when they are destroyed.
    if (Ident && Ident->Owner() != this) Ident->FreeNotification(this);
}

void TAvaluadorBasic::AddMemVariable(const std::string& Name, TIdentificador* Ident) {
    AddIdentifier("M." + AnsiUpperCase(Name), Ident);
}

// A plain name is tried as a registered identifier, then as a memory variable, then as a field, so
// a function or variable hides a field of the same name. With a dot, the prefix M leads to the
// memory variables and any other prefix to the aliases. Only the first dot splits: A.B.C asks for
// field B.C under A. Null means not found, and the caller decides whether that is an error.
TIdentificador* TAvaluadorBasic::FindIdentifier(const std::string& Name) {
    auto find = [&](const std::string& n) -> TIdentificador* {
        auto it = idents_->find(AnsiUpperCase(n));
        return it == idents_->end() ? nullptr : it->second;
    };
    size_t dot = Name.find('.');
    bool ambiguous = false;
    if (dot == std::string::npos) {
        if (TIdentificador* i = find(Name)) return i;
        if (TIdentificador* i = find("M." + Name)) return i;
        if (LlistaAliases) return LlistaAliases->FindField(Name, "", ambiguous);
        return nullptr;
    }
    if (NoAcceptaPunt) throw Exception("En esta expresi\xF3n no se acepta el caracter \".\"");
    std::string prefix = Name.substr(0, dot);
    if (prefix == "M") return find(Name);
    if (!LlistaAliases) return nullptr;
    return LlistaAliases->FindField(Name.substr(dot + 1, 1000), prefix, ambiguous);
}

// Keeps the last failure for whoever reads it after the exception. Evaluate does not clear it, so
// it still stands after a later success.
void TAvaluadorBasic::Record(int Codi, const std::string& Message, int32_t Posicio, int Linia) {
    UltimCodi = static_cast<uint16_t>(Codi);
    UltimMissatge = Message;
    UltimaPosicio = Posicio;
    UltimaLinia = static_cast<uint16_t>(Linia);
}

// Does not return: Primary ends with it and gives no value after it. The position is that of the
// current token, so call it before moving on with Next.
void TAvaluadorBasic::Fail(int Codi, const std::string& Message, const std::string& Token) {
    throw TAvalException(Message, Codi, Analitzador.TokenStart(), Analitzador.Line(), Token);
}

// The kind is tested too, so that a literal holding "(" is not taken for a parenthesis.
bool TAvaluadorBasic::IsOperator(const char* Text) const {
    return Analitzador.Kind() == TAnalitzador::tkOperator && Analitzador.Token() == Text;
}

bool TAvaluadorBasic::IsKeyword(std::initializer_list<const char*> Words) const {
    if (Analitzador.Kind() != TAnalitzador::tkOperator) return false;
    std::string up = UpperCase(Analitzador.Token());
    for (const char* w : Words)
        if (up == w) return true;
    return false;
}

// Parses and computes in a single pass, each level calling the one that binds tighter: Assignment,
// OrLevel, AndLevel, Sequence, Comparison, Additive, Multiplicative, Unary, Primary. Each level
// starts on the first token of its part and leaves the first token it cannot use to its caller.
// Resultat changes only on success; after a failure it still holds the earlier result.
void TAvaluadorBasic::Evaluate() {
    Analitzador.Start(Formula);
    Analitzador.Next();
    NoAvaluar = false;
    // IifForm lowers this only when it succeeds, so a failed formula can leave it raised.
    NivellIIF = 0;
    // A blank formula counts as true, which makes an empty condition hold. An empty literal is no
    // blank formula and goes on to give an empty text.
    if (Analitzador.Token().empty() && Analitzador.Kind() != TAnalitzador::tkText) {
        Resultat = TValor(true);
        return;
    }
    TValor value;
    // Every way out below has to clear this again, otherwise SetFormula would refuse any further
    // formula.
    Avaluant = true;
    try {
        value = Assignment();
        // The whole formula must be used up: 1 2 parses as 1 and fails here on the 2.
        if (Analitzador.Kind() != TAnalitzador::tkEnd)
            Fail(41005, Analitzador.Text(41005) + Analitzador.Token(), Analitzador.Token());
    } catch (const TAvalException& e) {
        Avaluant = false;
        Record(e.Codi, e.Message, e.Posicio, e.Linia);
        throw;
    } catch (const TMathException& e) {
        Avaluant = false;
        std::string message = Analitzador.Text(e.Codi) + " '" + e.NomIden + "'";
        Record(e.Codi, message, Analitzador.TokenStart(), Analitzador.Line());
        throw TAvalException(message, e.Codi, Analitzador.TokenStart(), Analitzador.Line(), Analitzador.Token());
    } catch (const EZeroDivide&) {
        Avaluant = false;
        std::string message = Analitzador.Text(41006);
        Record(41006, message, Analitzador.TokenStart(), Analitzador.Line());
        throw TAvalException(message, 41006, Analitzador.TokenStart(), Analitzador.Line(), Analitzador.Token());
    } catch (...) {
        Avaluant = false;
        Record(41005, Analitzador.Text(41005), Analitzador.TokenStart(), Analitzador.Line());
        throw;
    }
    Avaluant = false;
    Resultat = value;
}

// Looks one token ahead for := after a variable. Assignments nest to the right and have a value: A
// := B := 3 sets B, then A, and yields 3.
TValor TAvaluadorBasic::Assignment() {
    if (Analitzador.Kind() == TAnalitzador::tkName) {
        TAnalitzador::TState before = Analitzador.Save();
        TIdentificador* ident = FindIdentifier(Analitzador.Token());
        if (ident && ident->Tipus == 1) {
            Analitzador.Next();
            if (IsOperator(":=")) {
                Analitzador.Next();
                TValor value = Assignment();
                // In the branch of an IIF that is not chosen the assignment is read but not
                // carried out.
                if (!NoAvaluar) ident->SetValue(value);
                return value;
            }
        }
        // Without := the name is an operand after all, so the tokenizer goes back and OrLevel
        // reads it again.
        Analitzador.Restore(before);
    }
    return OrLevel();
}

TValor TAvaluadorBasic::OrLevel() {
    TValor v = AndLevel();
    while (IsKeyword({"OR", "O"})) {
        Analitzador.Next();
        // The right side is computed even when the left already settles the result; only IIF
        // leaves a part out.
        TValor r = AndLevel();
        if (!NoAvaluar) v = OrValues(v, r);
    }
    return v;
}

TValor TAvaluadorBasic::AndLevel() {
    TValor v = Sequence();
    while (IsKeyword({"AND", "Y", "I"})) {
        Analitzador.Next();
        TValor r = Sequence();
        if (!NoAvaluar) v = AndValues(v, r);
    }
    return v;
}

// Each part is computed and the last one gives the value. The semicolon binds tighter than AND, OR
// and :=, so X := 1; 2 puts 2 into X, and an assignment after a semicolon needs parentheses.
TValor TAvaluadorBasic::Sequence() {
    TValor v = Comparison();
    while (Analitzador.Kind() == TAnalitzador::tkOperator && !Analitzador.Token().empty() &&
           Analitzador.Token()[0] == ';') {
        Analitzador.Next();
        v = Comparison();
    }
    return v;
}

TValor TAvaluadorBasic::Comparison() {
    TValor v = Additive();
    for (;;) {
        if (Analitzador.Kind() != TAnalitzador::tkOperator) return v;
        // A copy, because Next replaces the token before the operator is applied.
        const std::string op = Analitzador.Token();
        if (op != "=" && op != "==" && op != "<>" && op != "><" && op != "<" && op != "<=" && op != ">" &&
            op != ">=")
            return v;
        Analitzador.Next();
        TValor r = Additive();
        // The operand has been read all the same: skipping a part still has to move through its
        // tokens.
        if (NoAvaluar) continue;
        bool b;
        // A single = and == go to different comparisons, so one cannot stand for the other.
        if (op == "=") b = ValuesEqualPrefix(v, r);
        else if (op == "==") b = CompareEqual(v, r);
        else if (op == "<>" || op == "><") b = CompareNotEqual(v, r);
        else if (op == "<") b = CompareLess(v, r);
        else if (op == "<=") b = CompareLessOrEqual(v, r);
        else if (op == ">") b = CompareGreater(v, r);
        else b = CompareGreaterOrEqual(v, r);
        // The Boolean becomes the left side of a following comparison: A < B = C compares the
        // outcome of A < B with C.
        v = TValor(b);
    }
}

// Works from left to right: 10 - 4 - 3 is 6 - 3 = 3.
TValor TAvaluadorBasic::Additive() {
    TValor v = Multiplicative();
    while (IsOperator("+") || IsOperator("-")) {
        bool plus = Analitzador.Token() == "+";
        Analitzador.Next();
        TValor r = Multiplicative();
        if (!NoAvaluar) v = plus ? AddValues(v, r) : SubtractValues(v, r);
    }
    return v;
}

TValor TAvaluadorBasic::Multiplicative() {
    TValor v = Unary();
    while (IsOperator("*") || IsOperator("/")) {
        bool times = Analitzador.Token() == "*";
        Analitzador.Next();
        TValor r = Unary();
        if (!NoAvaluar) v = times ? MultiplyValues(v, r) : DivideValues(v, r);
    }
    return v;
}

// A sign or NOT takes just the next operand, so NOT A = B means (NOT A) = B. Only one may stand
// there: - -3 fails in Primary, and so does NOT before an IIF without parentheses.
TValor TAvaluadorBasic::Unary() {
    if (IsOperator("+") || IsOperator("-") || IsKeyword({"NOT", "NO"})) {
        std::string op = UpperCase(Analitzador.Token());
        Analitzador.Next();
        TValor v = Primary(true);
        if (NoAvaluar) return v;
        if (op == "-") return NegateValue(v);
        if (op == "+") return v;
        return NotValue(v);
    }
    if (IsKeyword({"IIF"})) return IifForm();
    return Primary(false);
}

TValor TAvaluadorBasic::Primary(bool AfterUnary) {
    const int kind = Analitzador.Kind();
    const std::string token = Analitzador.Token();
    switch (kind) {
        case TAnalitzador::tkName: {
            TIdentificador* ident = FindIdentifier(token);
            if (!ident) Fail(41010, Analitzador.Text(41010) + token, token);
            // Variables and anything without parameters are read by name alone. The value is
            // fetched before Next, so an error in it is reported at the name.
            if (ident->Tipus == 1 || ident->Tipus == 2 || ident->MaxParams == 0) {
                TValor v = NoAvaluar ? TValor() : ident->GetValue();
                Analitzador.Next();
                return v;
            }
            // A function with parameters needs parentheres of its own after a sign or NOT: -F(X)
            // fails, -(F(X)) is accepted.
            if (AfterUnary) Fail(41005, Analitzador.Text(41005) + token, token);
            return Call(ident);
        }
        case TAnalitzador::tkText: {
            TValor v(token);
            Analitzador.Next();
            return v;
        }
        case TAnalitzador::tkInteger: {
            TValor v(StrToInt(token));
            Analitzador.Next();
            return v;
        }
        case TAnalitzador::tkFloat: {
            TValor v(StrToFloat(token));
            Analitzador.Next();
            return v;
        }
        default:
            break;
    }
    if (IsOperator("(")) {
        Analitzador.Next();
        // Parentheses hold a full expression, assignment included: (X := 5) * 2 sets X and gives
        // 10.
        TValor v = Assignment();
        if (!IsOperator(")")) Fail(41012, Analitzador.Text(41012), "");
        Analitzador.Next();
        return v;
    }
    Fail(41005, Analitzador.Text(41005) + token, token);
}

// Enters on the function's name and leaves on the token after the closing parenthesis.
TValor TAvaluadorBasic::Call(TIdentificador* Ident) {
    Analitzador.Next();
    if (Analitzador.Kind() != TAnalitzador::tkOperator)
        Fail(41012, Analitzador.Text(41012) + " (" + Analitzador.Token(), " ( " + Analitzador.Token());
    if (!IsOperator("("))
        Fail(41012, Analitzador.Text(41012) + Analitzador.Token(), "(" + Analitzador.Token());
    // Arguments are gathered here and handed over just before the call: an
    // argument may call the same function again.
    std::vector<TValor> args;
    // Each round first steps over the opening parenthesis or the comma. An empty list passes only
    // with MinParams 0; a negative MinParams accepts any count from one up to MaxParams. With
    // limits 1 and 3, F(A, B) goes on at the comma and stops at the parenthesis, since 2 >= 1.
    // After the last permitted argument the loop ends unchecked, and a further comma fails at the
    // parenthesis test below.
    for (int i = 0; i < Ident->MaxParams; ++i) {
        Analitzador.Next();
        if (i == 0 && Ident->MinParams == 0 && IsOperator(")")) break;
        args.push_back(Assignment());
        if (i == Ident->MaxParams - 1) break;
        if (Analitzador.Kind() == TAnalitzador::tkOperator && !Analitzador.Token().empty() &&
            Analitzador.Token()[0] == ',')
            continue;
        int given = static_cast<int>(args.size());
        if ((Ident->MinParams < 0 || given >= Ident->MinParams) && IsOperator(")")) break;
        Fail(41005, Analitzador.Text(41005) + Analitzador.Token(), Analitzador.Token());
    }
    if (!IsOperator(")"))
        Fail(41012, Analitzador.Text(41012) + " )" + Analitzador.Token(), " ) " + Analitzador.Token());
    Analitzador.Next();
    // In a skipped part the arguments are only checked for form; the function is not called and
    // its parameters stay as they were.
    if (NoAvaluar) return TValor();
    // Entries of Params beyond this count are not cleared here and may date from an earlier call.
    Ident->NumParams = static_cast<int32_t>(args.size());
    for (size_t i = 0; i < args.size(); ++i) Ident->Params[i] = args[i];
    return Ident->GetValue();
}

// Parses both branches but computes only the chosen one. With B at 0, IIF(B = 0, 0, A / B) takes 0
// and reads A / B under NoAvaluar, so no division takes place.
TValor TAvaluadorBasic::IifForm() {
    ++NivellIIF;
    Analitzador.Next();
    if (!IsOperator("(")) Fail(41012, Analitzador.Text(41012), "(");
    Analitzador.Next();
    TValor condition = Assignment();
    // The type is checked for the outermost IIF only. One nested in a skipped branch has an empty
    // condition, which this test would reject.
    if (NivellIIF == 1) {
        if (condition.VarType() != varBoolean) Fail(41007, Analitzador.Text(41007), "IIF");
        if (Analitzador.Kind() != TAnalitzador::tkOperator) Fail(41005, Analitzador.Text(41005), "IIF");
    }
    auto separator = [&] {
        if (!IsOperator(",")) Fail(41005, Analitzador.Text(41005), "IIF");
        Analitzador.Next();
    };
    separator();
    // An IIF inside a skipped branch must leave NoAvaluar set, so the old value is put back rather
    // than false.
    const bool saved = NoAvaluar;
    TValor result;
    // While skipping, the condition has no value to test; this side is taken and both branches are
    // read without effect.
    if (NoAvaluar || condition.AsBoolean()) {
        result = Assignment();
        if (Analitzador.Kind() != TAnalitzador::tkOperator) Fail(41005, Analitzador.Text(41005), "IIF");
        separator();
        NoAvaluar = true;
        try {
            Assignment();
        } catch (...) {
            NoAvaluar = saved;
            throw;
        }
        NoAvaluar = saved;
    } else {
        NoAvaluar = true;
        try {
            Assignment();
            if (Analitzador.Kind() != TAnalitzador::tkOperator) Fail(41005, Analitzador.Text(41005), "IIF");
            separator();
        } catch (...) {
            NoAvaluar = saved;
            throw;
        }
        NoAvaluar = saved;
        result = Assignment();
    }
    if (!IsOperator(")")) Fail(41012, Analitzador.Text(41012), ")");
    Analitzador.Next();
    --NivellIIF;
    return result;
}

// ---- the evaluator for windows ------------------------------------------------

void TAval3::SetFormula(const std::string& Text) {
    if (Avaluant) throw Exception("Se intento modificar una formula");
    Formula = Text;
}

// A function called by the running formula may ask for another text. The tokenizer is then in the
// middle of its work, so a second evaluator with its own tokenizer does it on the same
// identifiers. When nothing is running, the text replaces Formula and its value also stays in
// Resultat.
TValor TAval3::EvaluateText(const std::string& Text) {
    if (!Avaluant) {
        SetFormula(Text);
        Evaluate();
        return Resultat;
    }
    TAvaluadorBasic nested(nullptr, TBare{});
    nested.BorrowIdentifiers(*this);
    // Set directly, without a free notification, as the nested evaluator lasts only for this call.
    nested.LlistaAliases = LlistaAliases;
    nested.Formula = Text;
    nested.Evaluate();
    return nested.Resultat;
}

// Refuses a name that already resolves to anything, a function or field as well as a variable. The
// test comes before the allocation, so a refusal leaves nothing behind; the new variable is owned
// by Evaluator.
void DefineMemVariable(TAvaluadorBasic& Evaluator, const std::string& Name, const TValor& Value) {
    if (Evaluator.FindIdentifier(Name)) throw Exception("Variable ya definida" + Name);
    auto* variable = new TIdenVariable(&Evaluator);
    variable->NomIden = Name;
    variable->SetValue(Value);
    Evaluator.AddMemVariable(Name, variable);
}
