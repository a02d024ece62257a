// reports/LlistatsMotorGrup.h: the unit Llistats.Motor.Grup: the groups of a
// report, whose breaks print group headers and footers.
#pragma once

#include <string>

#include "platform/rtl/Classes.h"

class tLLGrupo : public TComponent {
public:
    explicit tLLGrupo(TComponent* owner);
    std::string NombreGrupo;
    std::string FormulaCambio;
    // True: FormulaCambio gives a value whose change breaks the group;
    // False: it is a condition that holds when the group breaks.
    bool FormulaIndicaValor = true;
    int FormulaCompilada = -1;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

class tLLGrupos : public TComponent {
public:
    explicit tLLGrupos(TComponent* owner);
    tLLGrupo* NewGroup();
    tLLGrupo* Item(int index) const;
    int Count() const;
    // First group whose NombreGrupo equals name ignoring case; -1 when none.
    int IndexOfName(const std::string& name) const;

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
