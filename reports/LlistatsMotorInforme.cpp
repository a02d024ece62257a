/*
 * Builds a report's default parts and keeps its bands, groups and run-time notes consistent.
 * Fondo, Bandas and Grupos are components owned by the report, while Papel is held by a smart
 * pointer. Header and footer bands refer to their group by name, not by pointer, so renaming a
 * group has to go through MakeGroupNameUnique or its bands lose it. AddBand relies on AddGroup
 * when a group band needs a group and there is none yet.
 */
#include "reports/LlistatsMotorInforme.h"

#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorGrup.h"

// Grows the table as needed: with Columna 3 and a last row of one cell, the row becomes four cells
// and the ones between stay default values. A negative Columna is set to 0 and remains so for the
// caller.
void tLLTablaExport::SetCell(const Variant& value) {
    if (Rows.empty()) Rows.emplace_back();
    auto& row = Rows.back();
    if (Columna < 0) Columna = 0;
    if (static_cast<int>(row.size()) <= Columna) row.resize(static_cast<std::size_t>(Columna) + 1);
    row[static_cast<std::size_t>(Columna)] = value;
}

tLLInforme::tLLInforme(TComponent* owner) : TComponent(owner) {
    Fondo = new tLLFondo(this);
    Bandas = new tLLBandas(this);
    Bandas->NewBand()->HeightCm = 2.0;
    Grupos = new tLLGrupos(this);
    Papel = std::make_unique<tLLPapel>();
}

tLLFormulaErrorHandler LLFormulaErrorHandler;

void tLLInforme::AvisaErrorFormula(const std::string& formula, const std::string& message) {
    const std::string head = formula + ": ";
    // Only the "formula: " prefix is compared, so a second failure of the same formula is dropped
    // even when its message differs.
    for (const std::string& told : ErroresFormula)
        if (told.compare(0, head.size(), head) == 0) return;
    ErroresFormula.push_back(head + message);
    if (LLFormulaErrorHandler) LLFormulaErrorHandler(this, formula, message);
}

tLLInforme::~tLLInforme() {
    ReleaseRunState();
    Papel.reset();
    Preguntes.clear();
}

const TClassInfo* tLLInforme::Class() {
    static const TClassInfo* info = [] {
        tLLPapel::Class();
        TClassInfo& c = DescribeClass<tLLInforme>("tLLInforme", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLInforme(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddClass("Fondo").Member(&tLLInforme::Fondo);
            c.AddClass("Bandas").Member(&tLLInforme::Bandas);
            c.AddClass("Grupos").Member(&tLLInforme::Grupos);
            // Papel is reached through its getter with a null setter, as the unique_ptr member
            // cannot be bound directly.
            c.AddClass("Papel").Access(&tLLInforme::GetPapel, static_cast<void (tLLInforme::*)(tLLPapel*)>(nullptr));
            c.AddString("SQL").Member(&tLLInforme::SQL);
            c.AddString("FormulaCondicionImpresion").Member(&tLLInforme::FormulaCondicionImpresion);
            c.AddBoolean("ImprimirMembretes", true).Member(&tLLInforme::ImprimirMembretes);
            c.AddString("FormulaCondicionImpresionMembretes").Member(&tLLInforme::FormulaCondicionImpresionMembretes);
        }
        return &c;
    }();
    return info;
}

void tLLInforme::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
}

tLLBanda* tLLInforme::AddBand(tLLTipoBanda tipo) {
    auto* band = new tLLBanda(Bandas);
    band->HeightCm = 2.0;
    band->TipoBanda = tipo;
    int count = Bandas->ComponentCount();
    int n = -1;
    // The new band is last at this point, so the search starts one before it and looks for the
    // last band whose type is not greater. With types 1, 3, 3, 5 and a new 3, n is 2 and the band
    // moves to index 3, behind its equals. With no match n stays -1 and it goes to the front.
    for (int i = count - 2; i >= 0; --i) {
        tLLBanda* b = Bandas->GetBanda(i);
        if (b && b->TipoBanda <= tipo) {
            n = i;
            break;
        }
    }
    if (n + 1 < count - 1) band->SetComponentIndex(n + 1);
    if (tipo == tLLTB_CabeceraGrupo || tipo == tLLTB_PieGrupo) {
        // A group band joins the last group, or a newly made one when the report has none.
        if (Grupos->Count() == 0) band->NombreGrupo = AddGroup()->NombreGrupo;
        else band->NombreGrupo = Grupos->Item(Grupos->Count() - 1)->NombreGrupo;
    }
    return band;
}

tLLGrupo* tLLInforme::AddGroup() {
    tLLGrupo* g = Grupos->NewGroup();
    std::string name = "Grupo 1";
    // The new group is passed as none: renaming it would also rename every
    // group band whose group name is still empty.
    MakeGroupNameUnique(nullptr, name);
    g->NombreGrupo = name;
    return g;
}

std::string StripTrailingDigits(const std::string& text) {
    std::size_t n = text.size();
    while (n > 0 && text[n - 1] >= '0' && text[n - 1] <= '9') --n;
    return text.substr(0, n);
}

void tLLInforme::MakeGroupNameUnique(tLLGrupo* group, std::string& name) {
    const std::string proposed = name;
    std::string oldName;
    if (group) {
        oldName = group->NombreGrupo;
        group->NombreGrupo = std::string(1, '\x02');   // so that it does not match itself
    }
    int number = 0;
    while (Grupos->IndexOfName(name) >= 0) {
        // The base comes from the proposed name each time, so numbers do not pile up: with "Grupo
        // 1" taken, the loop tries "Grupo 1" again and then settles on "Grupo 2".
        std::string base = Trim(StripTrailingDigits(proposed));
        ++number;
        name = base + " " + IntToStr(number);
    }
    if (!group) return;
    // The old name goes back first, so a group whose name did not change leaves here untouched,
    // its placeholder gone.
    group->NombreGrupo = oldName;
    if (name != oldName) {
        group->NombreGrupo = name;
        for (int i = 0; i < Bandas->ComponentCount(); ++i) {
            tLLBanda* b = Bandas->GetBanda(i);
            if (b && (b->TipoBanda == tLLTB_CabeceraGrupo || b->TipoBanda == tLLTB_PieGrupo) &&
                AnsiSameText(b->NombreGrupo, oldName))
                b->NombreGrupo = name;
        }
    }
}

std::string tLLInforme::PrepareFormulaText(const std::string& text) const {
    return tLLAvaluador::SubstitueixOpcions(text, Opciones);
}
