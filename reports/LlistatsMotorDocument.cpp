/*
 * Implements the root component of a report document: it registers the stored properties and hands
 * out the components it owns.
 */
#include "reports/LlistatsMotorDocument.h"

// Both decimal settings start as Null, which keeps "not set" distinct from zero decimals.
tLLDocument::tLLDocument(TComponent* owner) : TComponent(owner), Decimales1(Variant::Null()), Decimales2(Variant::Null()) {
    Creacion = Now();
}

tLLDocument::~tLLDocument() = default;

const TClassInfo* tLLDocument::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLDocument>("tLLDocument", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLDocument(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddString("CondicionFiltroUsuario").Member(&tLLDocument::CondicionFiltroUsuario);
            c.AddInteger("Copias", 0).Member(&tLLDocument::Copias);
        }
        return &c;
    }();
    return info;
}

void tLLDocument::GetChildren(const TGetChildProc& proc, TComponent*) {
    // Every owned component is handed out, in ownership order and without filtering.
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
}
