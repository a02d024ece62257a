// reports/VLInformesTransformaZQ7.cpp: the payroll rules of the layout
// conversion (listing names, queries and band adjustments; formula texts;
// preview hints) and the payroll report-conversion hook.
#include "reports/VLInformesTransformaZQ7.h"

#include <functional>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "richtext/ZQ7WP.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

// Upper-cased prefix used for the listing-name tests below. A name shorter than n comes back
// whole, and an empty one stays empty, so callers may ask for six characters without checking the
// length first. "vlcvnr01" with n = 6 gives "VLCVNR".
std::string Head(const std::string& s, std::size_t n) { return UpperCase(s.substr(0, std::min(n, s.size()))); }

// Whole-string, case-sensitive comparison. Callers pass text that is already upper case, so new
// list entries must be in upper case too or they will not match.
bool In(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* l : list)
        if (s == l) return true;
    return false;
}

// ---- walking the converted report ----

void ForBands(tLLInforme* r, const std::function<void(tLLBanda*)>& f) {
    // A component for which GetBanda gives null is skipped, so the callback can use its argument
    // without a check.
    for (int i = 0; i < r->Bandas->ComponentCount(); ++i)
        if (tLLBanda* b = r->Bandas->GetBanda(i)) f(b);
}

// Visits the items of type T, or of a type derived from it, that sit directly in a band. With
// detailOnly set, items in headers and footers are left out.
template <class T>
void ForItems(tLLInforme* r, bool detailOnly, const std::function<void(T*)>& f) {
    ForBands(r, [&](tLLBanda* b) {
        if (detailOnly && b->TipoBanda != tLLTB_Detalle) return;
        for (int i = 0; i < b->ComponentCount(); ++i)
            if (auto* t = dynamic_cast<T*>(b->Components(i))) f(t);
    });
}

// The group's own name is upper-cased before the comparison but the name argument is not, so it
// has to be passed in upper case. The walk goes by index, which lets a callback rename the group
// it is given, as ListingPart does.
void ForGroups(tLLInforme* r, const char* name, const std::function<void(tLLGrupo*)>& f) {
    for (int i = 0; i < r->Grupos->Count(); ++i)
        if (tLLGrupo* g = r->Grupos->Item(i); g && UpperCase(g->NombreGrupo) == name) f(g);
}

// Starts a new page after each company by marking the footer of the EMPRESA group. Unlike the
// search in ForGroups, this comparison is case-sensitive.
void CompanyBreak(tLLInforme* r) {
    ForBands(r, [](tLLBanda* b) {
        if (b->TipoBanda == tLLTB_PieGrupo && b->NombreGrupo == "EMPRESA") b->SaltarPagDespuesImprimir = true;
    });
}

// Rewrites the formulas whose change starts a new group. The company number comes before the
// department number, so department 2 of company 1 and department 2 of company 3 give different
// keys. The worker key extends the department key in the same way, which keeps the inner group
// inside the outer one.
void DepartmentGroups(tLLInforme* r, bool workers) {
    ForGroups(r, "DEPARTAMENTO", [](tLLGrupo* g) { g->FormulaCambio = "STR(T_NUMEMP,3)+STR(T_NUMDEP,3)"; });
    if (workers)
        ForGroups(r, "TRABAJADOR",
                  [](tLLGrupo* g) { g->FormulaCambio = "STR(T_NUMEMP,3)+STR(T_NUMDEP,3)+STR(T_NUMERO,5)"; });
}

void Labels(tLLInforme* r) {
    ForBands(r, [](tLLBanda* b) {
        if (b->TipoBanda != tLLTB_Detalle) return;
        // The detail band prints once by itself, so the reprint count is the quantity less one: 3
        // labels need 2 reprints.
        b->FormulaNumeroReimpresiones = "[Etiquetas_Cantidad] - 1";
        b->NumeroEtiquetasLinea = 2;
        b->EtiquetasOrdenImpresionVertical = false;
    });
}

// Drops print conditions that begin with ES_NULO, so those items no longer depend on a blank test.
// A condition with ES_NULO further inside, or in another case, is kept. Texts shorter than seven
// characters are handled by compare and simply do not match.
void BlankValueConditions(tLLInforme* r) {
    ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
        if (f->FormulaCondicionImpresion.compare(0, 7, "ES_NULO") == 0) f->FormulaCondicionImpresion.clear();
    });
}

// Moves the PARTELISTADO grouping to the name GrupoListado. The footer band and the group are
// renamed to the same text because a band refers to its group by name. The workers flag extends
// the new key to the TRABAJADOR group.
void ListingPart(tLLInforme* r, bool workers) {
    ForBands(r, [](tLLBanda* b) {
        if (b->TipoBanda == tLLTB_PieGrupo && UpperCase(b->NombreGrupo) == "PARTELISTADO") {
            b->NombreGrupo = "GrupoListado";
            b->SaltarPagDespuesImprimir = true;
        }
    });
    ForGroups(r, "PARTELISTADO", [](tLLGrupo* g) {
        g->NombreGrupo = "GrupoListado";
        g->FormulaCambio = "STR(T_NUMEMP,3)+PARTELISTADO";
    });
    // The listing part stands between company and department, so a change of the outer key also
    // changes this one.
    ForGroups(r, "DEPARTAMENTO", [](tLLGrupo* g) { g->FormulaCambio = "STR(T_NUMEMP,3)+PARTELISTADO+STR(T_NUMDEP,3)"; });
    if (workers)
        ForGroups(r, "TRABAJADOR", [](tLLGrupo* g) {
            g->FormulaCambio = "STR(T_NUMEMP,3)+PARTELISTADO+STR(T_NUMDEP,3)+STR(T_NUMERO,5)";
        });
}

void DateItem(tLLFormula* f) {
    f->TipoCampo = tLLtcpFecha;
    f->Decimales = -1;
    f->MostrarSeparadorMiles = false;
}

// Case-sensitive search. Callers that must accept other spellings lower the text first and pass a
// lower-case part.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void SumarPersonal(tLLInforme* r) {
    CompanyBreak(r);
    ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
        if (Contains(f->Formula, "SUMAR_PERSONAL_NO_ASALARIADO")) {
            f->AnchuraAlExportar = 0;
            f->HintAPreviewFormula.clear();
        }
    });
}

// The listing rules on the new name; false when no rule matches.
bool ApplyListingRule(const std::string& newName, tLLInforme* r, bool& result) {
    // There are two answers here: the return value says whether a rule matched, while the result
    // argument says whether the listing can be converted at all. VLTRMFI matches and yet sets
    // result to false. Prefixes are tested in order, so a longer prefix has to stand before a
    // shorter one that would also match it.
    const std::string name = UpperCase(newName);
    const std::string n5 = Head(newName, 5), n6 = Head(newName, 6), n7 = Head(newName, 7);
    result = true;
    // Replaces the report's SQL outright. The key is the listing prefix, so a new rule needs an
    // entry under that key in PayrollListingQuery.
    auto query = [&](const char* key) { r->SQL = PayrollListingQuery(key); };
    if (n6 == "VLCVNR") {
        query("VLCVNR");
        // The group NIVEL becomes CONVENIO_Y_PAGINA and breaks on agreement plus page. The group
        // footers must follow with the same name; here they are all renamed, whatever group they
        // belonged to.
        ForGroups(r, "NIVEL", [](tLLGrupo* g) {
            g->NombreGrupo = "CONVENIO_Y_PAGINA";
            g->FormulaCambio = "STR(T_CONVENIO,3)+STR(T_PAGINA,3)";
        });
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda != tLLTB_PieGrupo) return;
            b->NombreGrupo = "CONVENIO_Y_PAGINA";
            b->SaltarPagDespuesImprimir = true;
        });
    } else if (In(n6, {"VLEMEM", "VLEMCV", "VLTRTR", "VLTRFT", "VLTRVE", "VLTREM", "VLCEEM", "VLLTVS", "VLRECC",
                       "VLCSMP", "VLBCLR"})) {
        query(n6.c_str());
    } else if (n6 == "VLEMET") {
        query("VLEMET");
        Labels(r);
    } else if (n7 == "VLTRMFI") {
        // The report is left untouched and the refusal travels through result back to
        // ConvertListingName.
        result = false;
    } else if (n6 == "VLTRET") {
        query("VLTRET");
        Labels(r);
    } else if (n6 == "VLAFLA") {
        query("VLAFLA");
        // The page break belongs to number 02 of this family; the other numbers get just the
        // query.
        if (name == "VLAFLA02") CompanyBreak(r);
    } else if (n6 == "VLRSMT") {
        query("VLRSMT");
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            // NOMBREPERIODO is the name that ConvertFormulaText writes for NOMBRE_PERIODO in this
            // listing, so the two rules have to change together.
            if (Contains(f->Formula, "NOMBREPERIODO")) f->WidthCm += 0.8;
        });
    } else if (n6 == "VLSAGC") {
        query("VLSAGC");
        CompanyBreak(r);
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            // Sets the export width to 0 when it exceeds a positive length limit: length 10 with
            // width 14 gives width 0, whereas length 0 or length 14 with width 14 stays as it is.
            if (f->Longitud > 0 && f->Longitud < f->AnchuraAlExportar) f->AnchuraAlExportar = 0;
        });
    } else if (n6 == "VLLCCT") {
        query("VLLCCT");
        // The condition is removed when its text is exactly this one. A detail band with any other
        // wording keeps its condition.
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda == tLLTB_Detalle &&
                b->FormulaCondicionImpresion == "F_OPERACIO <> 'V' or F_CAUS_VAR = 'MC'")
                b->FormulaCondicionImpresion.clear();
        });
        if (name == "VLLCCT02") CompanyBreak(r);
    } else if (n6 == "VLLVSE") {
        query("VLLVSE");
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda == tLLTB_Detalle && b->FormulaCondicionImpresion == "VLVSL.V_NUMTRA = 0")
                b->FormulaCondicionImpresion.clear();
        });
        BlankValueConditions(r);
    } else if (n6 == "VLLVST") {
        query("VLLVST");
        BlankValueConditions(r);
        ForGroups(r, "TRABAJADOR", [](tLLGrupo* g) { g->FormulaCambio = "STR(V_NUMEMP,3)+STR(V_NUMTRA,5)"; });
    } else if (n6 == "VLAPVS") {
        query("VLAPVS");
        BlankValueConditions(r);
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            // The test also catches DESC_PERIODO, the name that ConvertFormulaText gives to a
            // plain PERIODO in this listing.
            if (Contains(f->Formula, "PERIODO")) {
                f->Longitud = 25;
                f->AnchuraAlExportar = 0;
            }
        });
    } else if (n6 == "VLLREM") {
        query("VLLREM");
        BlankValueConditions(r);
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            if (f->Formula == "TOTAL_EMBARGO - EMBARGADO") f->Identificador = "PENDIENTE";
        });
        // Formulas shown with an end date and labels shown without one use opposite tests. Both
        // sides move to CON_FECHA_FINAL and its negation, so exactly one of the two kinds is still
        // printed; changing one side alone would show both or neither.
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            if (f->FormulaCondicionImpresion == "V_FECH_FIN <> 0") f->FormulaCondicionImpresion = "CON_FECHA_FINAL";
        });
        ForItems<tLLEtiqueta>(r, false, [](tLLEtiqueta* e) {
            if (e->FormulaCondicionImpresion == "V_FECH_FIN = 0") e->FormulaCondicionImpresion = "NOT CON_FECHA_FINAL";
        });
    } else if (n6 == "VLSADV") {
        query("VLSADV");
        ListingPart(r, false);
    } else if (n6 == "VLSASN") {
        query("VLSASN");
        CompanyBreak(r);
        DepartmentGroups(r, false);
    } else if (n6 == "VLSACS") {
        query("VLSACS");
        CompanyBreak(r);
        // Limited to detail bands: the same sum in a header or footer keeps the hint it had.
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (f->Formula == "COSTE_EMPRESA + PRESTSS") f->HintAPreviewFormula = "S_PERIODO";
        });
        DepartmentGroups(r, false);
    } else if (n6 == "VLRECR") {
        query("VLRECR");
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            // The test runs on a lower-cased copy, so the spelling in the old layout does not
            // matter, while the condition itself keeps its case elsewhere.
            if (Contains(LowerCase(f->FormulaCondicionImpresion), "quingrup"))
                f->FormulaCondicionImpresion = ReplaceName(f->FormulaCondicionImpresion, "quingrup", "Grupo");
            if (f->HintAPreviewFormula == "S_PERIODO") f->HintAPreviewFormula.clear();
            if (f->Identificador == "HE") f->Identificador.clear();
        });
    } else if (n6 == "VLRELR") {
        query("VLRELR");
        ForBands(r, [](tLLBanda* b) { b->WidthCm = 19.6; });
        CompanyBreak(r);
    } else if (n6 == "VLRELT") {
        query("VLRELT");
        CompanyBreak(r);
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda == tLLTB_PieGrupo && b->NombreGrupo == "BANCO") {
                b->SaltarPagDespuesImprimir = true;
                b->FormulaCondicionImpresion.clear();
            }
        });
    } else if (n6 == "VLCFLC") {
        query("VLCFLC");
        CompanyBreak(r);
        // Shapes filled with this grey get an outline of the same colour, so their border no
        // longer stands out. Shapes with another fill keep their line colour.
        ForItems<tLLFigura>(r, true, [](tLLFigura* f) {
            if (f->ColorFondo == 0xE9E9E9) f->ColorLinea = 0xE9E9E9;
        });
    } else if (n6 == "VLCILC") {
        query("VLCILC");
        if (name == "VLCILC02") CompanyBreak(r);
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (f->Formula == "A_FECHA") DateItem(f);
        });
    } else if (n6 == "VLCSRE") {
        query("VLCSRE");
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            if (f->Formula == "T_DOMICILI" || f->Formula == "SUBSTR(T_LOCALIDA,6,24)") f->Identificador.clear();
        });
    } else if (n6 == "VLCSIT" || n6 == "VLCEJU") {
        query(n6.c_str());
        // The identifier domsocial stays just on formulas that read E_DOMICILI and is removed from
        // the others that carried it.
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            if (f->Identificador == "domsocial" && !Contains(f->Formula, "E_DOMICILI")) f->Identificador.clear();
        });
    } else if (n6 == "VLLCCL") {
        query("VLLCCL");
        // Number 01 also gets its bands set to a fixed width; the page breaks that follow apply to
        // the whole family.
        if (name == "VLLCCL01") ForBands(r, [](tLLBanda* b) { b->WidthCm = 19.6; });
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda == tLLTB_PieGrupo &&
                (b->NombreGrupo == "LIQUIDACION" || b->NombreGrupo == "LIQUIDACION_TRABAJADOR"))
                b->SaltarPagDespuesImprimir = true;
        });
    } else if (n5 == "VL111") {
        query("VL111");
        CompanyBreak(r);
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (Trim(f->Identificador) == "PRWHVL_110") f->Identificador = "PRWHVL_111";
        });
        // An item that matches both passes, with identifier PRWHVL_110 and T_NIF in its formula,
        // ends with PRWHVL_111IRPF.
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (Contains(f->Formula, "T_NIF")) f->Identificador = "PRWHVL_111IRPF";
        });
        // The CLAVE key is the EMPRESA key plus L_CLVREND. When the outer key changes the inner
        // one changes too, so a new declarant starts a new CLAVE group even if L_CLVREND is the
        // same.
        ForGroups(r, "EMPRESA", [](tLLGrupo* g) { g->FormulaCambio = "L_CLV111+STR(L_ORDRE,3)+L_NIF"; });
        ForGroups(r, "CLAVE", [](tLLGrupo* g) { g->FormulaCambio = "L_CLV111+STR(L_ORDRE,3)+L_NIF+L_CLVREND"; });
    } else if (n5 == "VL190") {
        query("VL190");
        CompanyBreak(r);
        // The company header is restricted to page 1, although the company footer has just been
        // given a page break.
        ForBands(r, [](tLLBanda* b) {
            if (b->TipoBanda == tLLTB_CabeceraGrupo && b->NombreGrupo == "EMPRESA")
                b->FormulaCondicionImpresion = "PAGINA=1";
        });
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (f->Formula == "L_NIFTRA") f->Identificador = "PRWHVL_190IRPF";
        });
    } else if (n6 == "VLRAAA" || n6 == "VLRAAM" || n6 == "VLRACS") {
        query(n6.c_str());
        CompanyBreak(r);
        // These three families group by worker inside department, hence the second argument.
        DepartmentGroups(r, true);
    } else if (n6 == "VLRACV") {
        query("VLRACV");
        CompanyBreak(r);
    } else if (n6 == "VLRACA") {
        query("VLRACA");
        SumarPersonal(r);
    } else if (n6 == "VLRACP") {
        query("VLRACP");
        SumarPersonal(r);
        ForItems<tLLFormula>(r, false, [](tLLFormula* f) {
            if (f->Formula == "T_F_NACI") DateItem(f);
        });
    } else if (n6 == "VLRADA") {
        query("VLRADA");
        // Same regrouping as for VLSADV, but here the TRABAJADOR group gets its key as well.
        ListingPart(r, true);
    } else if (n6 == "VLCNAS") {
        query("VLCNAS");
        ForItems<tLLFormula>(r, true, [](tLLFormula* f) {
            if (f->Formula == "L_IMPORTE") {
                f->TipoCampo = tLLtcpMonedaPrograma;
                f->Decimales = 2;
            }
        });
        CompanyBreak(r);
        ForGroups(r, "GRUPO", [](tLLGrupo* g) { g->FormulaCambio = "STR(L_EMPRESA,3)+STR(L_GRUP,1)"; });
    } else {
        // No rule matched. The result argument is still true, so the caller goes on with the
        // listing, whose SQL this function has not touched.
        return false;
    }
    return true;
}

// Formula rules up to the listing's own (steps before the " Y "/" O " words).
std::string PayrollFormulaText(const tLLTransformaIFRZQ7& generic, const std::string& oldName,
                               const std::string& text, tLLFormula* item) {
    std::string r;
    // The qualified name pins the call to the base class version. Dynamic dispatch could lead back
    // to tVLTransformaIFRZQ7::ConvertFormulaText, which calls this function, and the recursion
    // would not end.
    generic.tLLTransformaIFRZQ7::ConvertFormulaText(oldName, text, r, item);
    for (const char* prefix : {"ZQ7PA.", "VLCON."}) r = ReplaceName(r, prefix, "");
    // The first letter of the column goes with the table prefix: VLNIV.C turns into N, which gives
    // VLNIV columns the same N_ names that the steps below give to bare ones such as C_IMCR1.
    r = ReplaceName(r, "VLNIV.C", "N", true, true);
    for (const char* prefix : {"VLEMP.", "VLTRA.", "VLAFI.", "VLABV.", "VLVSL.", "VLSAL.", "VLTEM.", "VLVIR.", "REGIS."})
        r = ReplaceName(r, prefix, "");
    // Line breaks go before the whole-text comparisons further on, which expect the formula on one
    // line.
    r = ReplaceName(r, "\r\n", "");
    // Old column name, then new one. The pairs are applied one after another to the same text, so
    // a new pair whose old name equals an earlier pair's new name would rename that column twice.
    static const char* const names[][2] = {
        {"e_clave110", "E_CLAVE111"}, {"t_empresa", "T_NUMEMP"}, {"t_numcat", "T_NIVCAT"}, {"s_numero", "S_NUMTRA"},
        {"c_trab", "C_NUMTRA"},       {"c_per_liq", "C_PERIODO"}, {"l_per_liq", "L_PERIODO"}, {"c_emp", "C_NUMEMP"},
        {"l_trab", "L_NUMTRA"},       {"l_emp", "L_NUMEMP"},     {"v_empresa", "V_NUMEMP"},   {"C_NUMCON", "N_NUMCON"},
        {"C_NUMNIV", "N_NIVCAT"},     {"C_NOMNIV", "N_NOMNIV"}};
    for (auto& n : names) r = ReplaceName(r, n[0], n[1]);
    // The order of the numbers does no harm: even if the step for 1 hit the start of C_IMCR12, the
    // text would still come out as N_IMCR12.
    for (int n = 1; n <= 18; ++n) r = ReplaceName(r, "C_IMCR" + std::to_string(n), "N_IMCR" + std::to_string(n));
    for (int n = 1; n <= 6; ++n) r = ReplaceName(r, "C_IMPPAG" + std::to_string(n), "N_IMPPAG" + std::to_string(n));
    // Applies when the account column is the whole formula. Inside a longer expression the old
    // name stays here; the VLRLTN rule in ConvertFormulaText replaces T_CCC there too.
    if (LowerCase(r) == "e_ccc") r = "E_IBAN";
    else if (LowerCase(r) == "t_ccc") r = "T_IBAN";
    r = ReplaceName(r, "==", "=", false);
    // A bare FECHA sets the item up as a date of 8 characters. The item may be null, in which case
    // the text alone is converted.
    if (item && UpperCase(r) == "FECHA") {
        item->TipoCampo = tLLtcpFecha;
        item->Longitud = 8;
        item->AnchuraAlExportar = 0;
    }
    return r;
}

// Blanks removed outside quoted literals.
std::string RemoveBlanks(const std::string& text) {
    std::string out;
    // Holds the quote character that opened the current literal, or 0 outside one. A literal ends
    // at the same character, so a double quote inside single quotes is plain text. F( X, 'a b' )
    // becomes F(X,'a b'). After an unclosed quote the rest is copied unchanged; tabs are kept in
    // either state.
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c != ' ') {
            out += c;
        }
    }
    return out;
}

}  // namespace

// One shared converter, built on the first call; C++ guarantees that concurrent first calls build
// it once. Callers get a const reference and must not free it.
const tVLTransformaIFRZQ7& tVLTransformaIFRZQ7::Payroll() {
    static const tVLTransformaIFRZQ7 payroll;
    return payroll;
}

bool tVLTransformaIFRZQ7::ConvertListingName(const std::string& oldName, std::string& newName,
                                             tLLInforme* report) const {
    // The base class goes first, since it may refuse the listing or set newName. The payroll rules
    // then overwrite newName where they have their own.
    if (!tLLTransformaIFRZQ7::ConvertListingName(oldName, newName, report)) return false;
    const std::string o6 = Head(oldName, 6), o8 = Head(oldName, 8);
    // These old listings are refused before the report's SQL is replaced or newName is changed by
    // the payroll rules. The last list holds full eight-character names, so other numbers of
    // VLFLCO and VLRERN still go on.
    if (In(o6, {"VLEMCL", "VLEMFT", "VL_110", "VLGRTC", "VLRECC", "VLRECR", "VLRELR", "VLRELT", "VLRETP",
                "VLRTPN", "VLSACA", "VLSACS", "VLSASN", "VLT18A", "VLTC_1", "VLTC_2", "VLTC18", "VLTC19",
                "VLTC21", "VLTC28", "VLTC29", "VLTC45", "VLTCAG", "VLTCLR", "VLTG_1", "VLTG18", "VLTG19",
                "VLTRCJ", "VLV14B", "VLTRPA", "VLPAAG", "VLSARN", "VLRARN", "VLIRTR", "VLIRPC", "VLICRE",
                "VLIFCL"}) ||
        In(o8, {"VLFLCO01", "VLRERN02", "VLRERN03", "VLRERN04", "VLRERN05"}))
        return false;
    // The part after the six-character prefix is carried to the new name; it is empty when the
    // name has six characters or fewer.
    const std::string rest = oldName.size() > 6 ? oldName.substr(6, 100) : "";
    // Each new prefix here is also one refused above as an old name. So an old VLRECR01 is not
    // converted, while VLRERN01 becomes VLRECR01.
    static const char* const renames[][2] = {{"VLSACN", "VLSACA"}, {"VLSSNN", "VLSASN"}, {"VLSCSN", "VLSACS"},
                                             {"VLRERN", "VLRECR"}, {"VLRLRN", "VLRELR"}, {"VLRECN", "VLRECC"},
                                             {"VLRLTN", "VLRELT"}};
    for (auto& r : renames)
        if (o6 == r[0]) {
            newName = std::string(r[1]) + rest;
            break;
        }
    // VLFLCO01 was refused above, which leaves number 01 free for VLFLCO02. Other numbers keep
    // theirs: VLFLCO03 becomes VLCFLC03.
    if (o8 == "VLFLCO02") newName = "VLCFLC01";
    else if (o6 == "VLFLCO") newName = "VLCFLC" + rest;
    // The underscore disappears, so VL_11101 becomes VL11101. That is why ApplyListingRule tests
    // these two families on five characters.
    if (o6 == "VL_111") newName = "VL111" + rest;
    else if (o6 == "VL_190") newName = "VL190" + rest;
    // These two take their query by the old prefix and skip the listing rules, keeping the name
    // that newName already has.
    if (o6 == "VLTGCR" || o6 == "VLCVFT") {
        report->SQL = PayrollListingQuery(o6);
        return true;
    }
    bool result = true;
    // Runs after the renames because its rules test the new name, whereas the formula and hint
    // rules test the old one. Its return value is not needed: an unmatched listing leaves result
    // true and is accepted.
    ApplyListingRule(newName, report, result);
    return result;
}

// Three stages: the payroll steps shared by the listings, the rules of the one listing chosen by
// its old prefix, and the logical words at the end. The item may be null, so each rule that
// changes its type or widths checks it first.
void tVLTransformaIFRZQ7::ConvertFormulaText(const std::string& oldName, const std::string& text,
                                             std::string& result, tLLFormula* item) const {
    std::string r = PayrollFormulaText(*this, oldName, text, item);
    const std::string o6 = Head(oldName, 6);
    // Taken once, before the listing rules run, so comparisons with it see the text as the shared
    // steps left it. The lambda below reads the current text instead and notices earlier
    // replacements.
    const std::string up = UpperCase(r);
    auto has = [&](const char* part) { return Contains(LowerCase(r), part); };
    if (o6 == "VLCVCV" || o6 == "VLCVFT") {
        if (up == "C_CODIGO" && item) {
            r = "C_CODCNV";
            item->Longitud = 14;
            item->AnchuraAlExportar = 14;
        }
    } else if (o6 == "VLCVNR") {
        // Blanks go first so that the fixed texts below match however the old formula was spaced.
        r = RemoveBlanks(r);
        // T_CONVENIO is the column that the CONVENIO_Y_PAGINA group key reads, so formula and
        // grouping use the same name.
        r = ReplaceName(r, "C_NUMERO", "T_CONVENIO");
        r = ReplaceName(r, "C_SECTOR", "T_SECTOR");
        // A negative level asks for a title: NIVEL(CONVENIO,-3) becomes TITULO(3). The positive
        // ones, wrapped in MON_CON_DEC, become amounts further down.
        for (int n = 1; n <= 8; ++n)
            r = ReplaceName(r, "NIVEL(CONVENIO,-" + std::to_string(n) + ")", "TITULO(" + std::to_string(n) + ")");
        r = ReplaceName(r, "CONCEPTO(CONVENIO)", "CONCEPTO");
        // Has to stand before the next loop: once MON_CON_DEC(NIVEL(CONVENIO,3),2) has become
        // IMPORTE(3), the text no longer tells that the item is an amount.
        if (Head(r, 11) == "MON_CON_DEC" && item) {
            item->TipoCampo = tLLtcpMonedaPrograma;
            item->Longitud = 11;
        }
        for (int n = 1; n <= 8; ++n)
            r = ReplaceName(r, "MON_CON_DEC(NIVEL(CONVENIO," + std::to_string(n) + "),2)",
                            "IMPORTE(" + std::to_string(n) + ")");
    } else if (o6 == "VLEMEM" || o6 == "VLEMCV") {
        if (up == "E_LOCALIDA" && item) item->AnchuraAlExportar = 30;
        if (up == "DESC_CONVENIO(E_NUMCON)") r = "C_SECTOR";
        else if (up == "CLAVE_ACTIVIDAD(E_CL_ACTIV)") r = "DESC_ACTIVIDAD(E_CL_ACTIV)";
    } else if (o6 == "VLTRFT") {
        if (up == "T_DTP_DIAS" && item) {
            item->TipoCampo = tLLtcpCaracter;
            item->Longitud = 7;
            item->Decimales = 0;
        }
    } else if (o6 == "VLTRVE") {
        // Shows the description when there is a cause number other than 0, and the stored text of
        // the cause otherwise.
        if (up == "L_CAUSA") r = "IIF(L_NUMERO_CAUSA<>0, DESC_CAUSA, L_CAUSA)";
    } else if (o6 == "VLRSMT") {
        // The emptied formula is one half of the rule; RemoveItemAfterConversion recognises the
        // same column from the old text and reports the item for removal.
        if (up == "I_EJERCIC") r.clear();
        else if (up == "NOMBRE_PERIODO") r = "NOMBREPERIODO";
    } else if (o6 == "VLTREM") {
        if (up == "P_NOMPAIS") r = "NOMBRE_PAIS";
        else if (up == "OFICINA") r = "[Oficina]";
        else if (up == "E_ACTIVIDA") r = "DESC_ACTIVIDAD(E_CL_ACTIV)";
    } else if (o6 == "VLCEEM") {
        // A mention of the word anywhere, in any case, replaces the whole formula and not just the
        // name.
        if (has("causa")) r = "Causa_Baja_Sepe";
    } else if (o6 == "VLAPVS") {
        if (up == "PERIODO") r = "DESC_PERIODO";
        else if (up == "E_NOMBRE") r = "V_NOMEMP";
    } else if (o6 == "VLSADV" || o6 == "VLRADA") {
        // The whole conditional gives way to the PARTELISTADO column, which is also what the group
        // keys set by ListingPart read.
        if (has("iif(partelistado")) r = "PARTELISTADO";
    } else if (o6 == "VLRERN") {
        // The first match replaces the complete formula. The partial renames in the last branch
        // run when none of the three texts is found.
        if (up == "COMENTARIO") r = "ComentarioRecibo";
        else if (has("t_pasapor")) r = "NIF_PAS";
        else if (has("busninscss")) r = "BusNInscSS";
        else {
            r = ReplaceName(r, "esagrari", "EsAgrarioJR");
            r = ReplaceName(r, "nombanc", "NombreBanco");
            r = ReplaceName(r, "diesaltanets", "DiasAltaNetos");
        }
    } else if (o6 == "VLRECN") {
        // Compares the text as it came in, not the converted one.
        if (UpperCase(text) == "NOMBRETRABAJADOR") r = "T_NOMBRE";
    } else if (o6 == "VLRLTN") {
        r = ReplaceName(r, "T_CCC", "T_IBAN");
        // Limited to items whose decimals are below -1. For a group sum the initial value is
        // cleared as well.
        if (UpperCase(text) == "S_LIQUIDO" && item && item->Decimales < -1) {
            item->Longitud = 25;
            item->Decimales = -1;
            if (item->TipoSuma == tLLTipoSumaFormulaGRUPO) item->ValorInicialSuma.clear();
        }
    } else if (o6 == "VLFLCO") {
        if (up == "MUTUA") r = "Desc_Mutua";
        // Three columns: the exact spelling to look for, the name handed to ReplaceName, and the
        // replacement. The case-sensitive first column is the guard, so a formula with
        // TotalTrabajador is changed and one with TOTALTRABAJADOR alone is not.
        static const char* const words[][3] = {{"NumeroCCC", "numeroccc", "E_NUM_CCC"},
                                               {"PeriodoL", "periodol", "[Periodo]"},
                                               {"PeriodoIni", "periodoini", "E_PER_INI"},
                                               {"PeriodoFin", "periodofin", "E_PER_FIN"},
                                               {"TotalTrabajador", "totaltrabajador", "E_TOT_TRA"},
                                               {"Base", "base", "E_BASE"}};
        for (auto& w : words)
            if (Contains(r, w[0])) r = ReplaceName(r, w[1], w[2]);
    } else if (o6 == "VLCSRE") {
        r = ReplaceName(r, "esagrari", "EsAgrarioJR");
        if (Contains(LowerCase(r), "busninscss")) r = "BusNInscSS";
    } else if (o6 == "VLCSIT") {
        // The next test reads the new text, so a formula that contains both words ends as
        // [Fecha_Inicio_IT].
        if (has("finiit")) r = "[Fecha_Inicio_IT]";
        if (Contains(LowerCase(r), "causa")) r = "Causa_Baja_Sepe";
    } else if (o6 == "VLLCCL") {
        if (item && UpperCase(text) == "NOMBREPERIODO") item->AnchuraAlExportar = 0;
        else if (item && UpperCase(text) == "DESCRIPCION") item->AnchuraAlExportar = 55;
        // A formula that takes the RIGHT part of T_NASS is replaced whole by the column; otherwise
        // just the STR conversion around it is removed.
        if (has("t_nass") && has("right")) r = "T_NASS";
        else r = ReplaceName(r, "str(t_nass,12)", "T_NASS");
    } else if (o6 == "VL_111") {
        // This prefix must go before the next two replacements, whose patterns are written with
        // bare P_NOMBRE and P_NIF.
        r = ReplaceName(r, "VLPER.", "", false);
        r = ReplaceName(r, "IIF(L_TRAPERC = '1', T_NOMBRE, P_NOMBRE)", "L_NOMTRA", false);
        r = ReplaceName(r, "IIF(L_TRAPERC = '1', T_NIF, P_NIF)", "L_NIFTRA", false);
    } else if (o6 == "VL_190") {
        // Keeps two digits for the year: for 2005, MOD gives the number 5, while the last two
        // characters of the four-character text are 05.
        r = ReplaceName(r, "MOD(L_ANODEVEN, 100)", "RIGHT(STR(L_ANODEVEN, 4), 2)", false);
    } else if (o6 == "VLRACA" || o6 == "VLRACP") {
        std::size_t p = r.find("STR(");
        if (p != std::string::npos) {
            r.replace(p, 4, "STR(INT(");
            // The search starts 8 characters on, just past the new "STR(INT(", and the extra
            // bracket goes after the first ")" found. STR(F(X),5) first becomes STR(INT(F(X),5)
            // and then STR(INT(F(X)),5). One occurrence of STR( is treated per formula.
            std::size_t close = r.find(')', p + 8);
            if (close != std::string::npos) r.insert(close + 1, ")");
        }
    } else if (o6 == "VLCNAS") {
        r = ReplaceName(r, "PERIOCONT", "NOMBREPERIODO");
        r = ReplaceName(r, "L_NUMEMPRESA", "L_EMPRESA");
    }
    // Done last, so text put in by the listing rules passes through it too. The blanks on both
    // sides keep names that contain these letters from being touched.
    r = ReplaceName(r, " Y ", " AND ", false);
    r = ReplaceName(r, " O ", " OR ", false);
    result = r;
}

// Starts from the hint the base class proposes, then replaces or clears it by listing. The tests
// use the old formula, so table prefixes such as VLEMP. are still present in the names compared.
void tVLTransformaIFRZQ7::ConvertHintFormula(const std::string& oldName, const std::string& text,
                                             std::string& result, const std::string& oldFormula) const {
    tLLTransformaIFRZQ7::ConvertHintFormula(oldName, text, result, oldFormula);
    const std::string o6 = Head(oldName, 6);
    // Two forms of the formula: the branches that use the first need an exact text, those that use
    // the second ignore blanks at either end.
    const std::string f = UpperCase(oldFormula), tf = UpperCase(Trim(oldFormula));
    // Captured from the base result before any rule changes it, so the tests below refer to the
    // proposed hint.
    const std::string hint = UpperCase(result), thint = UpperCase(Trim(result));
    auto is = [](const std::string& v, std::initializer_list<const char*> list) { return In(v, list); };
    if (o6 == "VLEMEM" || o6 == "VLEMCV") {
        if (is(f, {"DESC_CONVENIO(VLEMP.E_NUMCON)", "CLAVE_ACTIVIDAD(VLEMP.E_CL_ACTIV)"})) result = "E_NUMERO";
    } else if (o6 == "VLTRTR") {
        if (f == "VLTRA.T_NUMEMP") result = "E_NUMERO";
        if (f == "VLTRA.T_NUMCON") result = "C_NUMERO";
    } else if (o6 == "VLTRFT") {
        if (is(f, {"T_NUMCON", "T_NIVCAT", "C_NOMNIV"})) result = "C_NUMERO";
        if (f == "T_NUMEMP") result = "E_NUMERO";
    } else if (o6 == "VLTRVE") {
        if (is(f, {"VLVIR.L_FECHA", "VLVIR.L_CAUSA"})) result = "PRWHTRVE";
    } else if (o6 == "VLAFLA" || o6 == "VLLCCT") {
        if (f == "VLAFI.F_NUMEMP") result = "E_NUMERO";
        else if (f == "VLAFI.F_NUMTRA") result = "T_NUMERO";
        else if (is(f, {"OPERACION", "CAUSA"})) result = "F_LINEA";
    } else if (o6 == "VLRSMT") {
        if (f.compare(0, 5, "TRAB_") == 0 && hint == "E_NUMERO") result.clear();
    } else if (o6 == "VLLVSE") {
        // The proposed company hint is kept on the company number and name; on the formulas that
        // fall through to the last branch it is cleared. The following worker listings do the same
        // with T_NUMERO.
        if (is(tf, {"VLVSL.V_NUMEMP", "VLEMP.E_NOMBRE"})) result = "E_NUMERO";
        else if (tf == "DESC_CONCEPTO") result = "V_CONCEPTO";
        else if (hint == "E_NUMERO") result.clear();
    } else if (o6 == "VLLVST") {
        if (is(tf, {"VLVSL.V_NUMEMP", "VLEMP.E_NOMBRE"})) result = "E_NUMERO";
        else if (is(tf, {"VLVSL.V_NUMTRA", "NOMBRE_TRAB"})) result = "T_NUMERO";
        else if (tf == "DESC_CONCEPTO") result = "V_CONCEPTO";
        else if (hint == "T_NUMERO") result.clear();
    } else if (o6 == "VLAPVS") {
        if (is(tf, {"VLVSL.V_NUMEMP", "VLEMP.E_NOMBRE"})) result = "V_NUMEMP";
        else if (is(tf, {"VLVSL.V_NUMTRA", "NOMBRE_TRAB"})) result = "V_NUMTRA";
    } else if (o6 == "VLLTVS") {
        if (is(tf, {"VLVIR.V_NUMEMP", "VLEMP.E_NOMBRE"})) result = "E_NUMERO";
        else if (is(tf, {"VLVIR.V_NUMTRA", "NOMBRE_TRAB"})) result = "T_NUMERO";
        else if (hint == "T_NUMERO") result.clear();
    } else if (o6 == "VLLREM") {
        if (is(tf, {"VLVSL.V_NUMEMP", "VLEMP.E_NOMBRE"})) result = "E_NUMERO";
        else if (is(tf, {"VLVSL.V_NUMTRA", "VLTRA.T_NOMBRE"})) result = "T_NUMERO";
        else if (is(tf, {"IMP_EMBARGADO", "TOTAL_EMBARGO - EMBARGADO"})) result = "V_CONCEPTO";
        else if (hint == "T_NUMERO") result.clear();
    } else if (o6 == "VLSADV") {
        // Here the proposed worker hint becomes the period. The department gets a constant false
        // expression in place of a field name.
        if (thint == "T_NUMERO") result = "S_PERIODO";
        else if (tf == "T_NUMDEP") result = "(1=2)";
    } else if (o6 == "VLSASN") {
        if (is(tf, {"S_IMP_ODED+S_IMP_EMB", "S_BREN_PES+BASE_ESPECIE_EXENTA"})) result = "S_PERIODO";
        else if (tf == "T_NUMDEP") result = "(1=2)";
    } else if (o6 == "VLSACS") {
        if (tf == "T_NUMDEP") result = "(1=2)";
    } else if (o6 == "VLCILC") {
        if (is(f, {"OPERACION", "CONTINGENCIA", "CAUSA_ALTA"})) result = "A_LINEA";
    } else if (o6 == "VL_111") {
        result = ReplaceNumber(result, "110", "111");
    }
}

bool tVLTransformaIFRZQ7::RemoveItemAfterConversion(const std::string& oldName, const std::string& oldText) const {
    if (Head(oldName, 6) != "VLRSMT") return false;
    // A throwaway item receives the type and width changes that PayrollFormulaText may make, so
    // the question can be asked without altering a real one. The old text is converted again
    // because ConvertFormulaText has emptied the new one.
    tLLFormula scratch(nullptr);
    return UpperCase(PayrollFormulaText(*this, oldName, oldText, &scratch)) == "I_EJERCIC";
}

// Recognises letter templates by name, case-sensitively. A name that fits none of the forms leaves
// Language as constructed, which the caller compares with 0 to tell a letter from a listing.
tPayrollTemplateName PayrollTemplateName(const std::string& name) {
    tPayrollTemplateName t;
    if (name == "VLEP_CDI" || name == "VLCP_CDI") {
        t.Language = name == "VLEP_CDI" ? 1 : 2;
        t.BaseName = t.ReturnedName = "VLTRIR01";
    } else if (name == "VLET_PAT") {
        t.Language = 1;
        t.BaseName = t.ReturnedName = "VLCPAT01";
    } else if (name.compare(0, 4, "VLE_") == 0 || name.compare(0, 4, "VLC_") == 0) {
        // The third letter gives the language. VLE_AB and VLC_AB both have the base name VLTRCRAB
        // and the returned name AB, so the two languages meet in one document.
        t.Language = name[2] == 'E' ? 1 : 2;
        t.BaseName = ZQ8Funcions::ReplaceAll(ZQ8Funcions::ReplaceAll(name, "VLE_", "VLTRCR"), "VLC_", "VLTRCR");
        t.ReturnedName = ZQ8Funcions::ReplaceAll(name, t.Language == 1 ? "VLE_" : "VLC_", "");
    }
    return t;
}

// Letters and listings take separate paths. For a letter, output may already hold a document on
// entry, and the text for one language is put into it. For a listing, output is written on success
// alone. The name argument goes in as the old name and comes out as the new one.
bool TransformPayrollReport(const std::string& product, TStream& input, TMemoryStream& output,
                            const std::string& baseLayout, std::string& name, const tZQ8DefTaules& tables,
                            const std::string& filter) {
    const std::string oldName = name;
    const tPayrollTemplateName tpl = PayrollTemplateName(oldName);
    if (tpl.Language != 0) {
        std::string source;
        // A document already in output is taken as the base, so converting the second language
        // adds to the result of the first. With an empty output the default layout is read from
        // the archive, and failure to find it ends the conversion with name unchanged.
        if (output.Size() > 0) {
            source.assign(static_cast<const char*>(output.Memory()), std::size_t(output.Size()));
        } else if (!ReadZipEntry(DefaultLayoutsArchive("VL"), LowerCase(tpl.BaseName + ".docifr"), source)) {
            return false;
        }
        RegisterReportClasses();
        tLLDocument doc(nullptr);
        TStringStream text(source);
        text.SetPosition(0);
        LoadDocumentFromText(&doc, text, nullptr, true, nullptr);
        // Set before the conversion, so the caller sees the new name even when the function
        // returns false afterwards.
        name = tpl.ReturnedName;
        input.Seek(0, soBeginning);
        TStringStream converted;
        // The position of the stream chooses the part: first argument for language 1, second for
        // language 2. The other stays null, so that language's text is not touched.
        bool ok = tpl.Language == 1 ? TransformaRTFZQ7aZQ8(oldName, &input, nullptr, converted, &doc)
                                    : TransformaRTFZQ7aZQ8(oldName, nullptr, &input, converted, &doc);
        // The conversion can succeed without writing anything, when the document has no part for
        // this language. Output then keeps what it had.
        if (ok && converted.Size() > 0) {
            output.Clear();
            converted.SetPosition(0);
            output.CopyFrom(converted, 0);
        }
        return ok;
    }
    const std::string o6 = Head(oldName, 6);
    if (o6 == "VLRERN" || o6 == "VLFLCO") {
        // Listings on paper of the user's own size are not converted.
        tLLDocument trial(nullptr);
        // Owned by the trial document, which frees it at the end of the block; it must not be
        // deleted here. This reading serves just to learn the paper type.
        auto* report = new tLLInforme(&trial);
        if (tLLTransformaIFRZQ7::Generic().LLlegirIfrZQ7(report, input, tables, oldName) &&
            report->Papel->Tipo == tLLTP_DefUsuario)
            return false;
        // The trial reading has moved the position, and the real conversion below has to start
        // from the beginning.
        input.Seek(0, soBeginning);
    }
    // Emptied so that the conversion can fill it in. If it fails without giving a name, the old
    // one is put back below.
    name.clear();
    TStringStream converted;
    if (!tVLTransformaIFRZQ7::Payroll().TransformaIFRZQ7aZQ8(product, input, converted, baseLayout, oldName, name,
                                                             tables, filter)) {
        if (name.empty()) name = oldName;
        return false;
    }
    output.Clear();
    converted.SetPosition(0);
    output.CopyFrom(converted, 0);
    return true;
}

// ---- letter templates ----

namespace {

// Old and new merge-field names. Both start with four digits that give the field's width, which
// TemplateFieldDisplayText reads. The pointers refer to string literals, so copying a pair is
// cheap and nothing has to be freed.
struct tFieldPair {
    const char* Old;
    const char* New;
};

const tFieldPair kCdiMap[] = {{"0015T_APELLID1", "0015APELLIDO1"}, {"0015T_APELLID2", "0015APELLIDO2"},
                              {"0015T_NOMBRE", "0015NOMBRE"},       {"0024E_LOCALIDA", "0024LOCALIDAD"},
                              {"0030T_NOMBREC", "0030T_NOMBRE"}};
const tFieldPair kGeneralMap[] = {{"0011E_CCC", "0011BUSNINSCSS"},          {"0012T_NIF", "0012NIF_PAS"},
                                  {"0015T_NIVEL", "0015T_NOM_NIV"},         {"0024E_LOCALIDA", "0024E_LOCALIDAD"},
                                  {"0024T_LOCALIDA", "0024T_LOCALIDAD"},    {"0030E_LOCALIDA", "0030E_LOCALIDAD"},
                                  {"0040T_CB_INEM", "0040T_CBJ_INEM"}};
// Some new names are also old names of other pairs: 0030E_DOM_FIS becomes 0030E_DOMICILI, which in
// turn has its own entry. ApplyFieldMap stops at the first match, so a field moves one step. The
// hexadecimal escape ends at the letter O; a following letter from A to F would be read as part of
// it.
const tFieldPair kPatMap[] = {
    {"0002E_CL_ACT", "0002E_CL_ACTIV"},   {"0003E_CL_MUTUA", "0003E_CL_ENTID"}, {"0003E_CL_LOC", "0003E_COD_LOC"},
    {"0003T_CONTRATO", "0003T_CLV_CONT"}, {"0004T_A\xD1O_ALTA", "0004T_ANO_ALTA"}, {"0004T_A\xD1O_NAC", "0004T_ANO_NAC"},
    {"0005E_CPOSTAL", "0005E_CPOSTAL"},   {"0005T_CPOSTAL", "0005T_CP_TRAB"},   {"001175%_BREGUL", "0011P75_BREGUL"},
    {"0013E_NISS", "0013BUSNINSCSS"},     {"0015T_APELLID1", "0015APELLIDO1"},  {"0015T_APELLID2", "0015APELLIDO2"},
    {"0015T_NOMBRE", "0015NOMBRE"},       {"0020E_MUTUA", "0020DESC_MUTUA"},    {"0020T_CATEGOR", "0020T_CATPRO"},
    {"0020T_CONVENIO", "0020C_SECTOR"},   {"0024E_LOCALIDA", "0024E_LOC_CLAB"}, {"0024T_LOCALIDA", "0024T_LOC_TRAB"},
    {"0030E_DOM_FIS", "0030E_DOMICILI"},  {"0030E_DOMICILI", "0030E_DOM_LAB"},  {"0030T_NACIONAL", "0030T_NOM_NACI"}};

// The computed columns supply names used in kPatMap, such as T_ANO_ALTA and T_CP_TRAB, so an alias
// and its map entry must change together. Town texts hold the postal code in characters 1 to 5 and
// the town from 6: 08001BARCELONA splits into 08001 and BARCELONA. Choices are turned into pairs
// of boxes where one gets an X and the other stays empty.
const char* const kPatSql =
    "SELECT VLTRA.*, VLEMP.*, C_SECTOR,\r\n{fn IIF(T_SEXO='M','','X')} AS T_SEXO_H,\r\n{fn IIF(T_SEXO='M','X','')} AS "
    "T_SEXO_M,\r\n{fn SUBSTRING(E_LOCALIDA,1,2)} AS E_C_PRV_F,\r\n{fn SUBSTRING(E_LOCALIDA,1,5)} AS "
    "E_CP_FIS,\r\n{fn SUBSTRING(E_LOCALIDA,6,24)} AS E_LOC_FIS,\r\n{fn SUBSTRING(E_LOC_LAB,1,2)} AS "
    "E_CL_PRV,\r\n{fn SUBSTRING(E_LOC_LAB,1,5)} AS E_CPOSTAL,\r\n{fn SUBSTRING(E_LOC_LAB,6,24)} AS "
    "E_LOC_CLAB,\r\n{fn EXTRACT(DAY,T_F_ALTA)} AS T_DIA_ALTA,\r\n{fn EXTRACT(MONTH,T_F_ALTA)} AS "
    "T_MES_ALTA,\r\n{fn EXTRACT(YEAR,T_F_ALTA)} AS T_ANO_ALTA,\r\n{fn EXTRACT(DAY,T_F_NACI)} AS "
    "T_DIA_NAC,\r\n{fn EXTRACT(MONTH,T_F_NACI)} AS T_MES_NAC,\r\n{fn EXTRACT(YEAR,T_F_NACI)} AS "
    "T_ANO_NAC,\r\n{fn IIF((T_CO_COTIZ='A') OR (T_CO_COTIZ='B'),'2',{fn IIF(T_CO_COTIZ='G','1','')})} AS "
    "T_REGIMEN,\r\n{fn SUBSTRING(T_LOCALIDA,1,5)} AS T_CP_TRAB,\r\n{fn SUBSTRING(T_LOCALIDA,6,24)} AS "
    "T_LOC_TRAB,\r\n{fn IIF(T_NACIONA IN (0,724),'','X')} AS T_NAC_OTRA,\r\n{fn IIF(T_NACIONA IN "
    "(0,724),'X','')} AS T_NAC_ESP,\r\n{fn IIF(T_NACIONA IN (0,724),'',{fn CONVERT(T_NACIONA,CHAR(3))})} AS "
    "T_CL_NACIO\r\nFROM VLTRA\r\nLEFT JOIN VLEMP ON (E_NUMERO=T_NUMEMP)\r\nLEFT JOIN VLCON ON "
    "(T_NUMCON=C_NUMERO)\r\nWHERE (T_NUMERO=[Numero_Trabajador]) AND (T_NUMVAR=999)\r\nORDER BY T_NUMERO";

// The map is chosen by a fragment of the template name, P_CDI first, then T_PAT, with the general
// map for the rest. TransformaRTFZQ7aZQ8 picks its query by the same fragments.
void ApplyFieldMap(const std::string& templateName, TRtfDocument& doc) {
    std::vector<tFieldPair> map;
    if (templateName.find("P_CDI") != std::string::npos) map.assign(std::begin(kCdiMap), std::end(kCdiMap));
    else if (templateName.find("T_PAT") == std::string::npos)
        map.assign(std::begin(kGeneralMap), std::end(kGeneralMap));
    else map.assign(std::begin(kPatMap), std::end(kPatMap));
    for (TRtfMergeField& f : RtfMergeFields(doc.Root())) {
        const std::string name = f.Name();
        for (const tFieldPair& p : map) {
            // A field name may carry a trailing question mark. It is matched without the mark and
            // gets it back in both the new name and the visible text.
            const bool plain = name == p.Old, marked = name == std::string(p.Old) + "?";
            if (!plain && !marked) continue;
            const std::string mark = marked ? "?" : "";
            f.SetName(p.New + mark);
            f.SetPlaceholder(TemplateFieldDisplayText(p.New) + mark);
            // Without this stop the loop would be free to go on after the rename; the name
            // compared is the one read at the start, and one field gets one pair.
            break;
        }
    }
}

// The text into a part: loaded as the rich-text control loads it, fields renamed.
void LoadPart(const std::string& templateName, TStream& text, tLLRTF& part) {
    // Rewinds first, so the caller's position in the stream does not matter. Text that cannot be
    // loaded raises EConvertError, which the functions here let through to their caller instead of
    // returning false.
    text.Seek(0, soBeginning);
    TZQ7WPRichText editor;
    if (!editor.LoadFromStream(text, "", true)) throw EConvertError("The letter template is not rich text");
    ApplyFieldMap(templateName, editor.Document);
    part.Editor.Text = editor.Text();
}

// The document is first saved to a temporary stream, and then output is emptied and refilled. A
// second call therefore replaces the earlier text instead of adding to it.
void WriteDocument(tLLDocument& doc, TStream& output) {
    TStringStream out;
    SaveDocumentToText(&doc, out);
    output.SetSize(0);
    output.SetPosition(0);
    out.SetPosition(0);
    output.CopyFrom(out, 0);
}

}  // namespace

// Builds sample text exactly as wide as the field. 0015APELLIDO1 has width 15: the name plus a
// blank takes 10 characters and five X fill the rest, "APELLIDO1 XXXXX". A longer name is cut, so
// 0005E_CPOSTAL gives "E_CPO". Without a positive number in front the result is empty.
std::string TemplateFieldDisplayText(const std::string& fieldName) {
    const int32_t n = ZQ8Funcions::ValInt(fieldName.substr(0, std::min<std::size_t>(4, fieldName.size())));
    if (n <= 0) return "";
    std::string rest = fieldName.size() > 4 ? fieldName.substr(4, 100) : std::string();
    return ZQ8Funcions::PadRight(ZQ8Funcions::LeftStr(ZQ8Funcions::TrimBoth(rest) + " ", n), n, "X");
}

// Without a document a new one is built around the first text, with an optional second language.
// With a document, the texts replace the parts already in it, and the query it carries is kept.
bool TransformaRTFZQ7aZQ8(const std::string& name, TStream* first, TStream* second, TStream& output,
                          tLLDocument* document) {
    if (!document) {
        if (!first) return false;
        RegisterReportClasses();
        tLLDocument doc(nullptr);
        auto* merge = new tLLFusionRTF(&doc);
        merge->SQL = name.find("T_PAT") != std::string::npos ? kPatSql
                     : name.find("P_CDI") == std::string::npos
                         ? "SELECT VLTRA.*, VLEMP.* FROM VLTRA LEFT JOIN VLEMP ON (E_NUMERO=T_NUMEMP) WHERE "
                           "[Expresion_Condiciones] ORDER BY T_NUMERO"
                         : "SELECT VLTRA.*, VLEMP.*, {fn YEAR(T_F_NACI)} AS T_A_NACIM FROM VLTRA LEFT JOIN VLEMP ON "
                           "(E_NUMERO=T_NUMEMP) WHERE [Expresion_Condiciones] ORDER BY [Expresion_Orden]";
        // With a single language this part keeps no title and no condition set here, so it is not
        // tied to a language. The lookup further down accepts such an untitled part.
        auto* one = new tLLRTF(merge);
        LoadPart(name, *first, *one);
        // With two languages the conditions complement each other: IDIOMA 2 prints the second part
        // and other values print the first.
        if (second) {
            one->Titulo = "Idioma 1";
            one->FormulaCondicionImpresion = "(IDIOMA<>2)";
            auto* two = new tLLRTF(merge);
            two->Titulo = "Idioma 2";
            two->FormulaCondicionImpresion = "(IDIOMA=2)";
            LoadPart(name, *second, *two);
        }
        WriteDocument(doc, output);
        return true;
    }
    if (!first && !second) return false;
    tLLFusionRTF* merge = nullptr;
    for (int i = 0; i < document->ComponentCount() && !merge; ++i)
        merge = dynamic_cast<tLLFusionRTF*>(document->Components(i));
    if (!merge) return false;
    // Finds the first part with the given title. With emptyToo set, an untitled part also counts,
    // and whichever comes first among the components is taken.
    auto part = [&](const char* title, bool emptyToo) -> tLLRTF* {
        for (int i = 0; i < merge->ComponentCount(); ++i)
            if (auto* r = dynamic_cast<tLLRTF*>(merge->Components(i));
                r && (r->Titulo == title || (emptyToo && r->Titulo.empty())))
                return r;
        return nullptr;
    };
    // An untitled part may stand for the first language when no second text is given. With both
    // texts the title has to match.
    if (first)
        if (tLLRTF* p = part("Idioma 1", !second)) {
            LoadPart(name, *first, *p);
            WriteDocument(*document, output);
        }
    // When both languages are given, this second writing replaces the first one in output and
    // contains both changes.
    if (second)
        if (tLLRTF* p = part("Idioma 2", false)) {
            LoadPart(name, *second, *p);
            WriteDocument(*document, output);
        }
    // Also reached when no part had the right title. Output is then left as it was, which the
    // caller detects by its size.
    return true;
}
