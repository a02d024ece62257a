// expr/Avaluador.h
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "expr/Tipaval.h"
#include "platform/rtl/Classes.h"

class TFitxerDLL;      // core/Stdutils.h
class TLlistaAliases;  // expr/aliases.h

// Reads a formula one token at a time.
class TAnalitzador {
public:
    enum TTokenKind { tkEnd = 0, tkName = 1, tkText = 2, tkInteger = 3, tkFloat = 4, tkOperator = 5 };

    TFitxerDLL* FitxerIdioma = nullptr;

    // Starts on a copy of Formula up to its first character 0, at line 1.
    void Start(const std::string& Formula);
    // Reads the next token; an unterminated text raises TAvalException 41005,
    // a "[" without "]" a plain error.
    void Next();

    int Kind() const { return kind_; }
    const std::string& Token() const { return token_; }
    int32_t TokenStart() const { return static_cast<int32_t>(tokenStart_); }
    int Line() const { return line_; }

    struct TState {
        size_t pos, tokenStart;
        int line, kind;
        std::string token;
    };
    TState Save() const { return {pos_, tokenStart_, line_, kind_, token_}; }
    void Restore(const TState& s);

    std::string Text(int Number) const;

private:
    [[noreturn]] void Unterminated(const std::string& soFar);
    std::string text_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    int line_ = 1;
    int kind_ = tkEnd;
    std::string token_;
};

using TIdentifierList = std::map<std::string, TIdentificador*>;   // keys upper-cased

class TAvaluadorBasic : public TComponent {
public:
    // Registers the built-in functions and constants.
    explicit TAvaluadorBasic(TComponent* Owner);
    // Registers nothing (a nested evaluator borrows its lists).
    struct TBare {};
    TAvaluadorBasic(TComponent* Owner, TBare);
    ~TAvaluadorBasic() override;

    int32_t NivellIIF = 0;
    TFitxerDLL* FitxerIdioma = nullptr;
    TLlistaAliases* LlistaAliases = nullptr;
    std::string UltimMissatge;
    uint16_t UltimCodi = 0;
    int32_t UltimaPosicio = 0;
    uint16_t UltimaLinia = 0;
    TAnalitzador Analitzador;
    std::string Formula;
    TValor Resultat;
    bool NoAvaluar = false;
    bool NoAcceptaPunt = false;
    bool Avaluant = false;

    void SetLlistaAliases(TLlistaAliases* Aliases);
    void SetFitxerIdioma(TFitxerDLL* Library);

    // Evaluates Formula into Resultat; raises TAvalException (or passes the
    // value model's own errors) and then keeps the previous Resultat.
    void Evaluate();
    // Registers an identifier under its name (case-insensitive; a duplicate
    // raises EListError).
    void AddIdentifier(const std::string& Name, TIdentificador* Ident);
    // Registers Ident under "M." + the name in upper case.
    void AddMemVariable(const std::string& Name, TIdentificador* Ident);
    TIdentificador* FindIdentifier(const std::string& Name);
    TIdentifierList& Identificadors() { return *idents_; }
    // Shares Other's identifier list (memory variables included).
    void BorrowIdentifiers(const TAvaluadorBasic& Other) { idents_ = Other.idents_; }

protected:
    void Notification(TComponent* Component, TOperation Operation) override;
    std::shared_ptr<TIdentifierList> idents_;

private:
    TValor Assignment();
    TValor OrLevel();
    TValor AndLevel();
    TValor Sequence();
    TValor Comparison();
    TValor Additive();
    TValor Multiplicative();
    TValor Unary();
    TValor Primary(bool AfterUnary);
    TValor Call(TIdentificador* Ident);
    TValor IifForm();
    bool IsOperator(const char* Text) const;
    bool IsKeyword(std::initializer_list<const char*> Words) const;
    [[noreturn]] void Fail(int Codi, const std::string& Message, const std::string& Token);
    void Record(int Codi, const std::string& Message, int32_t Posicio, int Linia);
};

// The evaluator placed on windows.
class TAval3 : public TAvaluadorBasic {
public:
    explicit TAval3(TComponent* Owner = nullptr) : TAvaluadorBasic(Owner) {}
    // Refused while an evaluation runs: "Se intento modificar una formula".
    void SetFormula(const std::string& Text);
    const std::string& GetFormula() const { return Formula; }
    TLlistaAliases* GetLlistaAliases() const { return LlistaAliases; }
    TFitxerDLL* GetFitxerIdioma() const { return FitxerIdioma; }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
    // Evaluates Text; from inside an evaluation through a nested evaluator
    // sharing the identifiers and the aliases.
    TValor EvaluateText(const std::string& Text);
};

// Creates a memory variable M.<Name>; "Variable ya definida<Name>" when the
// name is already known.
void DefineMemVariable(TAvaluadorBasic& Evaluator, const std::string& Name, const TValor& Value);
