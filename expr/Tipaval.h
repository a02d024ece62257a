// expr/Tipaval.h
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variant.h"

class TField;          // platform/db
class TLlistaAliases;  // expr/aliases.h

// A value of the formula language: the platform's Variant.
using TValor = Variant;

// The program's own texts of the formula language (error texts 41004..41016,
// function and constant names 40078, 43000..43114); empty for an unknown number.
std::string ExprOwnText(int Number);

// ---- errors ------------------------------------------------------------------

// Raised by an identifier (wrong argument kind, assignment refused).
class TMathException : public Exception {
public:
    TMathException(const std::string& Message, int Codi, const std::string& NomIden);
    uint16_t Codi;
    std::string NomIden;
};

// Raised by the evaluator; the message is the text shown to the user.
class TAvalException : public Exception {
public:
    TAvalException(const std::string& Message, int Codi, int32_t Posicio, int Linia,
                   const std::string& Token);
    uint16_t Codi;
    std::string Token;
    uint16_t Linia;    // line in the formula, from 1
    int32_t Posicio;   // 0-based offset of the token in the formula
};

// ---- operations on values -------------------------------------------------------

TValor AddValues(const TValor& L, const TValor& R);
TValor SubtractValues(const TValor& L, const TValor& R);
TValor MultiplyValues(const TValor& L, const TValor& R);
// Non-zero by zero raises EZeroDivide, 0 / 0 EInvalidOp.
TValor DivideValues(const TValor& L, const TValor& R);
TValor NegateValue(const TValor& V);
TValor AndValues(const TValor& L, const TValor& R);
TValor OrValues(const TValor& L, const TValor& R);
TValor NotValue(const TValor& V);

// A date meets the other operand as a date; conversion errors pass.
bool CompareEqual(const TValor& L, const TValor& R);
bool CompareNotEqual(const TValor& L, const TValor& R);
bool CompareLess(const TValor& L, const TValor& R);
bool CompareLessOrEqual(const TValor& L, const TValor& R);
bool CompareGreater(const TValor& L, const TValor& R);
bool CompareGreaterOrEqual(const TValor& L, const TValor& R);
// The language's "=": a text equals any text it begins with (the empty text
// only the empty text); other kinds compare for equality; failures give false.
bool ValuesEqualPrefix(const TValor& L, const TValor& R);
// Group-change equality: texts must be identical.
bool ValuesEqualExact(const TValor& L, const TValor& R);

bool IsTextValue(const TValor& V);
// 0, 0.0, false, "", the date 0 and null are empty; an unassigned value is not.
bool IsEmptyValue(const TValor& V);
// Dates as dd/mm/yy; other values as text; "" when not convertible.
std::string ValueToDisplayText(const TValor& V);
// Percent picture (%10n, %8.2f, %d, %s, %xl...) or, with UseFloatFormats, a
// float or date-time picture.
std::string FormatValue(const std::string& Picture, const TValor& V, bool UseFloatFormats);
std::string FormatValueSafe(const std::string& Picture, const TValor& V, bool UseFloatFormats);

// Decimals FormatValue puts into a number picture without precision.
extern const int DefaultFormatDecimals;

// ---- identifiers ----------------------------------------------------------------

class TIdentificador : public TComponent {
public:
    explicit TIdentificador(TComponent* Owner);
    int32_t MaxParams = 0;
    int32_t MinParams = -1;
    int32_t NumParams = 0;
    int32_t Tipus = 0;   // 0 function or field, 1 variable, 2 constant
    std::string NomIden;
    std::array<TValor, 50> Params;

    virtual void SetValue(const TValor& Value) = 0;
    virtual TValor GetValue() = 0;
};

class TIdenFuncio : public TIdentificador {
public:
    explicit TIdenFuncio(TComponent* Owner);
    void SetValue(const TValor& Value) override;   // 41014
};

class TIdenVariable : public TIdentificador {
public:
    explicit TIdenVariable(TComponent* Owner);
    void SetValue(const TValor& Value) override { Valor = Value; }
    TValor GetValue() override { return Valor; }
    TValor Valor;
};

class TIdenConstant : public TIdentificador {
public:
    explicit TIdenConstant(TComponent* Owner);
    void SetValue(const TValor& Value) override;   // 41015
    TValor GetValue() override { return Valor; }
    TValor Valor;
};

// Reads a table field (not owned).
class TIdenCamp : public TIdentificador {
public:
    explicit TIdenCamp(TComponent* Owner);
    TIdenCamp(TComponent* Owner, const std::string& Name);
    void SetValue(const TValor& Value) override;   // 41016
    TValor GetValue() override;
    TField* Camp = nullptr;
};

class TIdenVerdader : public TIdenConstant {
public:
    explicit TIdenVerdader(TComponent* Owner);
};

class TIdenFals : public TIdenConstant {
public:
    explicit TIdenFals(TComponent* Owner);
};
