// reports/LlistatsMotorAvaluadorRbwParser.h: the unit Llistats.Motor.Avaluador.RbwParser,
// the report engine's formula language: value types, tokens and literals, the
// expression tree, the built-in operators and functions, and the compilation of
// a token list into a tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"

// ---------------------------------------------------------------------------
// Value types and errors

// The numbers are stored and compared: keep them.
enum TRbwDataType : uint8_t { rdtDouble = 0, rdtInteger = 1, rdtBoolean = 2, rdtString = 3 };

// Every formula error.
class ERbwParserError : public Exception { public: using Exception::Exception; };
// A broken internal invariant of the formula code; no valid formula raises it.
class ERbwAssertion : public Exception { public: using Exception::Exception; };

// "a Real", "an Integer", "a Boolean", "a String".
std::string DataTypeName(TRbwDataType type);

// ---------------------------------------------------------------------------
// Text operations

// Trimmed; a result longer than one character loses a leading "+".
std::string NormalizeToken(const std::string& text);
bool IsQuotedText(const std::string& text);
// TRUE/CIERTO and FALSE/FALSO in any case.
bool ParseBooleanLiteral(const std::string& text, bool& value);
// Sign, then decimal digits or "0x" and hexadecimal digits; 32 bits.
bool ParseIntegerLiteral(const std::string& text, int32_t& value);
// Point notation with an optional exponent.
bool ParseRealLiteral(const std::string& text, double& value);
// "." as the decimal separator whatever the user's settings. FloatFromPointText
// raises EConvertError for a text that is no number.
double FloatFromPointText(const std::string& text);
std::string FloatToPointText(double value);
// Equal without regard to the case of a-z, except inside the quoted parts of text1.
bool SameFormulaText(const std::string& text1, const std::string& text2);

class TTokenStringList;
// Deepest nesting of parentheses and of the formula's tree: deeper formulas
// are refused when compiled. A chain of operators (A + B + C ...) builds its
// tree down the left operands; that side is walked in loops and does not count.
constexpr int kMaxFormulaDepth = 1000;

// Cuts a formula into tokens with the operator texts given and checks its
// parentheses. The caller owns the list.
std::unique_ptr<TTokenStringList> CutFormulaText(const std::string& text,
                                                 const std::vector<std::string>& wordOperatorTexts,
                                                 const std::vector<std::string>& symbolOperatorTexts);

// ---------------------------------------------------------------------------
// Functions

class TConstant;
class TExpression;
class TFunctionClass;
struct TImplementorList;

// What a function's code receives: its arguments in order (a left-out optional
// argument is null) and, when the prototype begins with "#P#", the rest of the
// prototype as a fixed parameter.
struct TRbwArgs {
    std::vector<TConstant*> Values;
    bool HasFixedParameter = false;
    std::string FixedParameter;
    int Count() const { return int(Values.size()); }
    TConstant* operator[](int i) const { return Values[size_t(i)]; }
};

using TRbwRealCode = std::function<double(const TRbwArgs&)>;
using TRbwIntegerCode = std::function<int32_t(const TRbwArgs&)>;
using TRbwBooleanCode = std::function<bool(const TRbwArgs&)>;
using TRbwStringCode = std::function<std::string(const TRbwArgs&)>;

struct TFunctionRecord {
    std::vector<TRbwDataType> ArgumentTypes;
    // 0 all required; n > 0 the last n may be left out; < 0 the last type repeats.
    int ExtraArgumentCount = 0;
    TRbwDataType ExtraArgumentType = rdtDouble;
    bool Foldable = true;
    std::string Name;
    std::string Signature;   // "Category|Prototype"
    TRbwDataType ReturnType = rdtDouble;
    TRbwRealCode RealCode;
    TRbwIntegerCode IntegerCode;
    TRbwBooleanCode BooleanCode;
    TRbwStringCode StringCode;
};

class TFunctionClass : public TObject {
public:
    TFunctionClass();
    ~TFunctionClass() override;

    TFunctionRecord Record;
    std::vector<std::string> OtherNames;
    // Copied into an empty Record.Signature when an expression is first made.
    std::string Prototype;

    int DeclaredArgumentCount() const { return int(Record.ArgumentTypes.size()); }
    void SetDeclaredArgumentCount(int n);
    // ERangeError "%d is out of range." outside 0 .. count - 1.
    TRbwDataType DeclaredArgumentType(int i) const;
    void SetDeclaredArgumentType(int i, TRbwDataType type);
    const std::string& Name() const { return Record.Name; }
    void SetName(const std::string& name) { Record.Name = name; }
    int ExtraArgumentCount() const { return Record.ExtraArgumentCount; }
    void SetExtraArgumentCount(int n) { Record.ExtraArgumentCount = n; }
    TRbwDataType ExtraArgumentType() const { return Record.ExtraArgumentType; }
    void SetExtraArgumentType(TRbwDataType t) { Record.ExtraArgumentType = t; }
    bool Foldable() const { return Record.Foldable; }
    void SetFoldable(bool value) { Record.Foldable = value; }
    TRbwDataType ReturnType() const { return Record.ReturnType; }
    bool HasCode() const;

    void SetRealCode(TRbwRealCode code);
    void SetIntegerCode(TRbwIntegerCode code);
    void SetBooleanCode(TRbwBooleanCode code);
    void SetStringCode(TRbwStringCode code);
};

// Made once at start-up, shared by every evaluator, never changed.
TFunctionClass& IntToDoubleFunction();
const std::vector<std::unique_ptr<TFunctionClass>>& OperatorFunctions();
const std::vector<std::unique_ptr<TFunctionClass>>& BuiltInFunctions();
// The operator implementation of that name and operand types, or null.
TFunctionClass* FindOperatorFunction(const std::string& name, const std::vector<TRbwDataType>& types);

// ---------------------------------------------------------------------------
// Expression tree

class TConstant : public TObject {
public:
    explicit TConstant(TRbwDataType type);
    static TConstant* NewReal(double v);
    static TConstant* NewInteger(int32_t v);
    static TConstant* NewBoolean(bool v);
    static TConstant* NewString(const std::string& v);
    // The token without its quotes ('abc' gives abc).
    static TConstant* NewFromQuotedToken(const std::string& token);
    ~TConstant() override;

    TRbwDataType ResultType() const { return type_; }
    double AsReal() const;
    int32_t AsInteger() const;
    bool AsBoolean() const;
    std::string AsString() const;
    // 2. for the real 2, 'x' for a text, True/False.
    std::string ValueText() const;

    void SetReal(double v) { real_ = v; }
    void SetInteger(int32_t v) { int_ = v; }
    void SetBoolean(bool v) { bool_ = v; }
    void SetString(const std::string& v) { str_ = v; }

    virtual void ListTree(TStrings& lines, int depth);
    virtual std::string NodeText();
    virtual std::string FullNodeText();

protected:
    void SetResultType(TRbwDataType t) { type_ = t; }

private:
    friend void CopyValue(const TConstant& from, TConstant& to);
    TRbwDataType type_;
    double real_ = 0;
    int32_t int_ = 0;
    bool bool_ = false;
    std::string str_;
};

// Copies a value between nodes of the same type.
void CopyValue(const TConstant& from, TConstant& to);

// A named value: a variable. Owned by whoever registers it, never by a tree.
class TCustomValue : public TConstant {
public:
    TCustomValue(const std::string& name, TRbwDataType type);
    const std::string& Name() const { return name_; }
    std::string NodeText() override;
    std::string FullNodeText() override;

protected:
    void SetNodeName(const std::string& name) { name_ = name; name2_ = name; }

private:
    std::string name_;
    std::string name2_;
};

// A component with no behaviour of its own that refers back to its expression.
class TNotifierComponent : public TComponent {
public:
    explicit TNotifierComponent(TExpression* expression);
    TExpression* Expression;
};

// The evaluator's implementation table: functions carried out by expression
// classes of the owner's choice, consulted before the built-in functions.
using TExpressionFactory = std::function<TExpression*(TFunctionClass*, TImplementorList*)>;
struct ImplementationEntry {
    TFunctionClass* Function = nullptr;
    TExpressionFactory ExpressionClass;
};
struct TImplementorList {
    std::vector<ImplementationEntry> Entries;
};

class TExpression : public TCustomValue {
public:
    // An expression of a function (its name, types and code come from it).
    TExpression(TFunctionClass* function, TImplementorList* implementors);
    // An expression without a function: a folded or constant formula.
    TExpression(const std::string& name, TRbwDataType type);
    ~TExpression() override;

    // Picks the class for the function: IntToDouble, and, or, Case/Iif,
    // implementors' classes, else TExpression.
    static TExpression* MakeNode(TFunctionClass* function, TImplementorList* implementors);

    void ListTree(TStrings& lines, int depth) override;
    std::string NodeText() override;
    std::string FullNodeText() override;
    virtual TStringList& UsedVariables();
    virtual void Evaluate();
    virtual bool DependsOn(TConstant* other);

    // The type rule: an integer at a real position is wrapped in IntToDouble.
    void SetArgument(int position, TConstant* value);
    // Only for a function whose optional count is negative.
    void SetArgumentCount(int count);
    void Prepare();
    // Constant folding: a new constant with the value, or null.
    TConstant* Fold();
    // A binary operator: its left operand continues a chain of terms.
    bool IsChainNode() const;
    // The left operand of a chain node when it is an expression, else null.
    TExpression* ChainLeft() const;

    int ArgumentCount() const { return int(args_.size()); }
    TConstant* Argument(int i) const { return args_[size_t(i)]; }
    TRbwDataType ArgumentType(int i) const { return argTypes_[size_t(i)]; }
    TFunctionClass* Function() const { return function_; }
    bool HasCode() const { return hasCode_; }
    bool Foldable() const { return foldable_; }
    int OptionalArgumentCount() const { return optionalCount_; }
    const std::string& PrototypeText() const { return prototype_; }
    bool TopLevel = true;

    // Turns this node into a constant holding the value of c: no function, name
    // the value's text.
    void BecomeConstant(const TConstant& c);
    // Forgets the arguments without freeing them (failed compilations).
    void DetachArguments();

protected:
    void CallFunction();
    // Evaluates the node once its first argument has been evaluated.
    virtual void EvaluateAfterLeft();
    // Folds the node; with leftDone its first argument was folded already
    // and left is that result (null: it did not fold).
    TConstant* FoldNode(bool leftDone, TConstant* left);
    std::string ArgumentsText(bool asOperator);
    std::vector<TConstant*> args_;
    std::vector<TRbwDataType> argTypes_;
    std::vector<char> owned_;   // per argument: freed with this node
    TFunctionClass* function_ = nullptr;
    TImplementorList* implementors_ = nullptr;

private:
    bool hasCode_ = false;
    bool foldable_ = false;
    int optionalCount_ = 0;
    int depth_ = 1;   // levels below and including this one, chains' left sides not counted
    std::string prototype_;
    TRbwArgs callArgs_;
    std::unique_ptr<TStringList> usedVariables_;
    std::unique_ptr<TNotifierComponent> notifier_;
};

// Shown infix: A + (B * C).
class TOperator : public TExpression {
public:
    using TExpression::TExpression;
    std::string NodeText() override;
    std::string FullNodeText() override;
};

class TPartialEvaluationOperator : public TOperator {
public:
    using TOperator::TOperator;
};

class TAndExpression : public TPartialEvaluationOperator {
public:
    using TPartialEvaluationOperator::TPartialEvaluationOperator;

protected:
    void EvaluateAfterLeft() override;
};

class TOrExpression : public TPartialEvaluationOperator {
public:
    using TPartialEvaluationOperator::TPartialEvaluationOperator;

protected:
    void EvaluateAfterLeft() override;
};

// Case and Iif: only the chosen argument is evaluated.
class TSelectExpression : public TExpression {
public:
    using TExpression::TExpression;
    void Evaluate() override;
};

class TIntToDoubleExpression : public TExpression {
public:
    using TExpression::TExpression;
    void ListTree(TStrings& lines, int depth) override;
    std::string NodeText() override;
    std::string FullNodeText() override;
};

// The tree of a formula that is one variable.
class TVariableExpression : public TExpression {
public:
    explicit TVariableExpression(TCustomValue* variable);
    void ListTree(TStrings& lines, int depth) override;
    std::string NodeText() override;
    std::string FullNodeText() override;
    void Evaluate() override;

private:
    std::unique_ptr<TFunctionClass> ownFunction_;
};

// ---------------------------------------------------------------------------
// Compilation

enum TOperatorArity : uint8_t { oaUnary = 0, oaBinary = 1 };

struct OperatorForm {
    TRbwDataType LeftType = rdtDouble;
    TRbwDataType RightType = rdtDouble;
    TExpressionFactory ExpressionClass;   // NodeMaker 0
    int NodeMaker = 1;                    // 0 ExpressionClass, 1 TExpression::MakeNode
    TFunctionClass* Function = nullptr;
};

struct OperatorEntry {
    std::string Name;        // upper case
    int Precedence = 0;      // 0 .. 6, 0 applied first
    TOperatorArity Arity = oaBinary;
    bool SignOnly = false;
    std::vector<OperatorForm> Forms;
};

// Names compare without regard to case.
class TRegisteredFunctions {
public:
    void Add(const std::string& name, TFunctionClass* function);
    TFunctionClass* Find(const std::string& name) const;
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
private:
    std::vector<std::pair<std::string, TFunctionClass*>> items_;   // sorted
};

class TRegisteredVariables {
public:
    void Add(const std::string& name, TCustomValue* variable);
    TCustomValue* Find(const std::string& name) const;
    void Remove(const std::string& name);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
private:
    std::vector<std::pair<std::string, TCustomValue*>> items_;   // sorted
};

class TIntegerStack : public TObject {
public:
    void Push(int value) { items_.push_back(value); }
    // ERangeError "Error: The Stack is empty." when empty.
    int Pop();
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
private:
    std::vector<int> items_;
};

// Values of a group of several values while a formula compiles.
class TRbwValueList : public TObject {
public:
    std::vector<TObject*> Items;   // TConstant family, or a nested TRbwValueList
};

// One token per line, each with its value once understood.
class TTokenStringList : public TStringList {
public:
    TTokenStringList();
    ~TTokenStringList() override;

    // Normalised first; nothing stored (and -1 answered) for an empty result.
    int Add(const std::string& s) override;
    void Insert(int index, const std::string& s) override;

    const std::vector<OperatorEntry>* OperatorTable = nullptr;

    // The tree of the whole list; frees what it built when it fails.
    TExpression* BuildTree(const TRegisteredFunctions& functions, const TRegisteredVariables& variables,
                           TImplementorList* implementors);
    void ReduceGroup(TImplementorList* implementors, int first, int last);
    void BindImplementedCalls(TImplementorList* implementors, int first, int& last);
    void BindCalls(TImplementorList* implementors, int first, int& last);
    void BindOperators(TImplementorList* implementors, int first, int& last);
    // Puts tokens in place of first..last (at most as many as there were).
    void ReplaceRange(int first, int& last, std::vector<std::pair<std::string, TObject*>>& tokens);

private:
    void BindCallsFrom(const std::vector<TFunctionClass*>& pool, bool implemented,
                       TImplementorList* implementors, int first, int& last);
    TRbwValueList* NewList();
    std::vector<std::unique_ptr<TRbwValueList>> lists_;
    int rangeFirst_ = 0;
};
