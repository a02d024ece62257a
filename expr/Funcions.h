// expr/Funcions.h
#pragma once

#include "expr/Tipaval.h"

// Declares the functions and constants that formulas can call by name. A function is an identifier
// whose GetValue computes its result from the Params slots, so the caller has to fill those before
// asking for the value. The three constants at the top replace GetValue as well, so reading one
// runs its own code instead of the plain return of Valor in their base. Assigning to either sort
// is refused by the SetValue it inherits.
class TAvaluadorBasic;

// Creates the built-in functions and constants (owned by the evaluator) and
// registers them under their names.
void RegisterBuiltinFunctions(TAvaluadorBasic& Evaluator);

// A built-in function: name and argument counts, computed from Params.
class TIdenBuiltin : public TIdenFuncio {
public:
    // Max comes before Min. Both are int, so swapped arguments would compile without complaint.
    TIdenBuiltin(TComponent* Owner, const std::string& Name, int Max, int Min);

protected:
    [[noreturn]] void WrongKind() const;   // TMathException 41007
    TAvaluadorBasic* Evaluator() const;
    // Counts from 0 and must stay within the 50 slots of Params, since operator[] does no range
    // check. The reference shows whatever the slot holds now, so copy the value if the slot may be
    // refilled.
    const TValor& Arg(int i) const { return Params[static_cast<size_t>(i)]; }
    std::string TextArg(int i) const;
    TDateTime DateArg(int i) const;
    int WholeArg(int i) const;
    double NumericArg(int i) const;
};

class TIdenHoy : public TIdenConstant {
public:
    explicit TIdenHoy(TComponent* Owner);
    TValor GetValue() override;
};
class TIdenhora : public TIdenConstant {
public:
    explicit TIdenhora(TComponent* Owner);
    TValor GetValue() override;
};
class TIdenAhora : public TIdenConstant {
public:
    explicit TIdenAhora(TComponent* Owner);
    TValor GetValue() override;
};

// The generated constructor takes only the owner, so its definition has to pass the name and the
// argument counts to TIdenBuiltin.
#define ZQ_EXPR_FUNCTION(Class)                   \
    class Class : public TIdenBuiltin {           \
    public:                                       \
        explicit Class(TComponent* Owner);        \
        TValor GetValue() override;               \
    };
ZQ_EXPR_FUNCTION(TIdenSTRTRAN)
ZQ_EXPR_FUNCTION(TIdenDAYOFWEEK)
ZQ_EXPR_FUNCTION(TIdenTrim)
ZQ_EXPR_FUNCTION(TIdenLTrim)
ZQ_EXPR_FUNCTION(TIdenPad)
ZQ_EXPR_FUNCTION(TIdenPadL)
ZQ_EXPR_FUNCTION(TIdenDTOS)
ZQ_EXPR_FUNCTION(TIdenDTOC)
ZQ_EXPR_FUNCTION(TIdenCTOD)
ZQ_EXPR_FUNCTION(TIdenAllTrim)
ZQ_EXPR_FUNCTION(TIdenRound)
ZQ_EXPR_FUNCTION(TIdenInt)
ZQ_EXPR_FUNCTION(TIdenAbs)
ZQ_EXPR_FUNCTION(TIdenSQRT)
ZQ_EXPR_FUNCTION(TIdenSTR)
ZQ_EXPR_FUNCTION(TIdenCHR)
ZQ_EXPR_FUNCTION(TIdenVal)
ZQ_EXPR_FUNCTION(TIdenLEN)
ZQ_EXPR_FUNCTION(TIdenLEFT)
ZQ_EXPR_FUNCTION(TIdenModul)
ZQ_EXPR_FUNCTION(TIdenMes)
ZQ_EXPR_FUNCTION(TIdenMonth)
ZQ_EXPR_FUNCTION(TIdenYear)
ZQ_EXPR_FUNCTION(TIdenDia_Semana)
ZQ_EXPR_FUNCTION(TIdenDay)
ZQ_EXPR_FUNCTION(TIdenRight)
ZQ_EXPR_FUNCTION(TIdenSubstr)
ZQ_EXPR_FUNCTION(TIdenRAT)
ZQ_EXPR_FUNCTION(TIdenAT)
ZQ_EXPR_FUNCTION(TIdenRECNO)
ZQ_EXPR_FUNCTION(TIdenEOF)
ZQ_EXPR_FUNCTION(TIdenUPPER)
ZQ_EXPR_FUNCTION(TIdenLOWER)
ZQ_EXPR_FUNCTION(TIdenCANT_LETRAS)
ZQ_EXPR_FUNCTION(TIdenES_NULO)
// Registered by the listings with their memory variables, not by the evaluator.
ZQ_EXPR_FUNCTION(TIdenNOMBRE_USUARIO)
#undef ZQ_EXPR_FUNCTION
