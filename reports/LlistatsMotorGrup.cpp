/*
 * Keeps a report's groups as components owned by one tLLGrupos, and describes both classes for
 * storage. NewGroup only constructs the group with the container as owner; Item, Count,
 * IndexOfName and GetChildren all walk that same component list, so there is no second list to
 * keep in step.
 */
#include "reports/LlistatsMotorGrup.h"

#include "platform/rtl/SysUtils.h"

tLLGrupo::tLLGrupo(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLGrupo::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLGrupo>("tLLGrupo", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLGrupo(dynamic_cast<TComponent*>(o));
        });
        // Properties are added only to an empty description, so none is entered twice.
        if (c.Props.empty()) {
            c.AddString("NombreGrupo").Member(&tLLGrupo::NombreGrupo);
            c.AddString("FormulaCambio").Member(&tLLGrupo::FormulaCambio);
            c.AddBoolean("FormulaIndicaValor", true).Member(&tLLGrupo::FormulaIndicaValor);
        }
        return &c;
    }();
    return info;
}

tLLGrupos::tLLGrupos(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLGrupos::Class() {
    static const TClassInfo* info = &DescribeClass<tLLGrupos>(
        "tLLGrupos", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* { return new tLLGrupos(dynamic_cast<TComponent*>(o)); });
    return info;
}

tLLGrupo* tLLGrupos::NewGroup() { return new tLLGrupo(this); }

// Null when the component at index is not a tLLGrupo.
tLLGrupo* tLLGrupos::Item(int index) const { return dynamic_cast<tLLGrupo*>(Components(index)); }

int tLLGrupos::Count() const { return ComponentCount(); }

// The result is a component index, so it can be passed straight to Item.
int tLLGrupos::IndexOfName(const std::string& name) const {
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* g = dynamic_cast<tLLGrupo*>(Components(i)); g && AnsiSameText(g->NombreGrupo, name)) return i;
    return -1;
}

void tLLGrupos::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
}
