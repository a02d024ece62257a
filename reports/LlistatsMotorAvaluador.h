// reports/LlistatsMotorAvaluador.h: the unit Llistats.Motor.Avaluador, the
// formula evaluator of a report: compiles each formula once into a numbered
// tree, evaluates it by number and hands out its value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "reports/LlistatsMotorAvaluadorRbwParser.h"
#include "sqldb/ZQ8DefsTipus.h"

// What the evaluator and the report's items read of the report's query: its
// SQL text and the columns the data layer described for its result set
// (prepared or open), with each column's base table.
class tLLConsulta {
public:
    virtual ~tLLConsulta();
    virtual std::string SQLText() const = 0;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;          // 0-based, as the data layer gives it
    virtual std::string FieldOriginTabName(int index) const = 0; // empty when the data layer gives none
    virtual bool FieldIsNull(int index) const = 0;               // in the current row
};

class tLLAvaluador : public TComponent {
public:
    explicit tLLAvaluador(TComponent* owner = nullptr);
    ~tLLAvaluador() override;

    // ---- compile state (filled with the standard operators at creation) ----
    std::vector<std::string> WordOperatorTexts;
    std::vector<std::string> SymbolOperatorTexts;
    std::vector<OperatorEntry> OperatorTable;
    TImplementorList ImplementationTable;
    TRegisteredFunctions RegisteredFunctions;
    TRegisteredVariables RegisteredVariables;
    TExpression* LastTree = nullptr;
    int LastNumber = -1;

    // The report's query, or null; read by formulas compiled afterwards.
    tLLConsulta* Consulta = nullptr;

    // A function called by name; the evaluator keeps it. Functions whose value
    // changes between evaluations must be made with SetFoldable(false).
    void RegisterFunction(std::unique_ptr<TFunctionClass> function);
    // A function carried out by an expression class of the caller's.
    void RegisterImplementation(std::unique_ptr<TFunctionClass> function, TExpressionFactory expressionClass);
    // A variable of the caller's (not owned; it must outlive the compiled formulas).
    void RegisterVariable(TCustomValue* variable);

    // ReescriuCampsSQL, then Compile; the caller's text is left as it is.
    int Compila(const std::string& text);
    // Compiles (or finds) the formula; text becomes its normalised form.
    int Compile(std::string& text);
    // Exception "tLLAvaluador.Avalua NºExpresión incorrecta : n" for a wrong number.
    void Avalua(int number);
    // The value the formula holds now, without evaluating it.
    Variant Resultat(int number) const;
    TExpression* Expressions(int number) const;
    int ExpressionCount() const { return int(compiled_.size()); }
    // The normalised text a formula is stored under.
    std::string ExpressionText(int number) const;

    // [name] references replaced by option values.
    static std::string SubstitueixOpcions(const std::string& text, const tZQ8Opcions& options);
    // alias.field references written against the query's tables turned into
    // the query's column names.
    std::string ReescriuCampsSQL(const std::string& text) const;

private:
    int FindCompiled(const std::string& text) const;
    struct Compiled {
        std::string Text;
        std::unique_ptr<TExpression> Tree;
    };
    std::vector<Compiled> compiled_;
    std::vector<std::unique_ptr<TFunctionClass>> ownedFunctions_;
};
