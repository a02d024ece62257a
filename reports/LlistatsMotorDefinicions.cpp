/*
 * Supplies the enumeration names, unit conversions, paper settings and font that the report items
 * share. The name lists feed the property descriptions, where an enumeration value is tied to its
 * name by position. Paper and font are plain persistent objects that describe their own properties
 * and copy themselves through Assign. The font keeps its size only as a pixel height and works out
 * points on request.
 */
#include "reports/LlistatsMotorDefinicions.h"

#include <cmath>

// Each use defines one accessor with a function-local static list. The list is built on the first
// call, so class descriptions can ask for it at any time, and the returned reference stays valid.
#define LL_NAMES(fn, ...)                                              \
    const std::vector<std::string>& fn() {                             \
        static const std::vector<std::string> names{__VA_ARGS__};      \
        return names;                                                  \
    }

// The names must follow the enumerators one for one: tLLTP_DINA4 has ordinal 2 and is the third
// name. Inserting a value in only one of the two places shifts every later name.
LL_NAMES(PapelMedidaNames, "tLLTP_NoForzado", "tLLTP_DefUsuario", "tLLTP_DINA4", "tLLTP_DINA5")
LL_NAMES(PapelOrientacionNames, "tLLTO_NoForzado", "tLLTO_Vertical", "tLLTO_Apaisado")
LL_NAMES(TipoBandaNames, "tLLTB_MembretePagina", "tLLTB_InicioInforme", "tLLTB_CabeceraPagina",
         "tLLTB_CabeceraGrupo", "tLLTB_Detalle", "tLLTB_PieGrupo", "tLLTB_FinalInforme", "tLLTB_PiePagina")
LL_NAMES(RotacionNames, "tLLr0", "tLLr90", "tLLr180", "tLLr270")
LL_NAMES(AlineacionNames, "tLLaIzquierda", "tLLaDerecha", "tLLaCentrado", "tLLaJustificado")
LL_NAMES(FuenteModoTextoNames, "tLL5cpi", "tLL6cpi", "tLL10cpi", "tLL12cpi", "tLL15cpi", "tLL17cpi", "tLL20cpi")
LL_NAMES(RecortarTextoNames, "tLLRtSi", "tLLRtNo", "tLLRtAjustarFuente")
LL_NAMES(TipoCampoFormulaNames, "tLLtcpCaracter", "tLLtcpNumerico", "tLLtcpMonedaPrograma", "tLLtcpFecha",
         "tLLtcpHora", "tLLtcpMemorandum")
LL_NAMES(TipoSumaFormulaNames, "tLLTipoSumaFormulaNO", "tLLTipoSumaFormulaGENERAL", "tLLTipoSumaFormulaPAGINA",
         "tLLTipoSumaFormulaGRUPO")
LL_NAMES(OrientacionLineaNames, "tLLolHorizontal", "tLLolVertical", "tLLolDiagonal", "tLLolContraDiagonal")
LL_NAMES(EstiloLineaNames, "tLLelSolido", "tLLelTrazos", "tLLelPuntos", "tLLelTrazoPunto", "tLLelTrazoPuntoPunto")
LL_NAMES(FiguraFormaNames, "tLLfrcRectangulo", "tLLfrcRectanguloRedondeado", "tLLfrcCirculo")
LL_NAMES(FiguraRellenoNames, "tLLrrcTransparente", "tLLrrcRelleno", "tLLrrcLineasH", "tLLrrcLineasV",
         "tLLrrcLineasD1", "tLLrrcLineasD2", "tLLrrcRejilla", "tLLrrcRejillaD")
LL_NAMES(TipoCodigoBarrasNames, "tLLtcbEAN8", "tLLtcbEAN13", "tLLtcbEAN128", "tLLtcbCode39Std", "tLLtcbCode39Ext",
         "tLLtcbCode93Std", "tLLtcbCode93Ext", "tLLtcbCode128", "tLLtcbInterleaved25",
         "tLLtcbInterleaved25Industrial", "tLLtcbInterleaved25Matriz", "tLLtcbCodabarr", "tLLtcbUPCA",
         "tLLtcbUPCE0", "tLLtcbUPCE1", "tLLtcbCodePostNet", "tLLtcbPDF417", "tLLtcbQR")
LL_NAMES(TipusGraficoNames, "tLLtg_Histograma", "tLLtg_Histograma_H", "tLLtg_Tarta", "tLLtg_Lineas")
LL_NAMES(RTFRangoPaginasMembreteNames, "tLLRTFRPM_Todas", "tLLRTFRPM_1", "tLLRTFRPM_2_N")

#undef LL_NAMES

int CmToTwips(double cm) { return static_cast<int>(std::lround(cm * 1440.0 / 2.54)); }
// An inch is 1440 twips or 2.54 cm. Because the forward conversion rounds, a round trip can be off
// by up to half a twip: 1 cm gives 566.93, stored as 567, which comes back as 1.000125 cm.
double TwipsToCm(int twips) { return twips * 2.54 / 1440.0; }

const TClassInfo* tLLPapel::Class() {
    static const TClassInfo* info = [] {
        // No factory function is passed, unlike for the components; the paper object is created by
        // its owner.
        TClassInfo& c = DescribeClass<tLLPapel>("tLLPapel", PersistentClassInfo());
        if (c.Props.empty()) {
            c.AddEnum("Tipo", PapelMedidaNames(), tLLTP_NoForzado).Member(&tLLPapel::Tipo);
            c.AddFloat("AltoDefUsuarioCm").Member(&tLLPapel::AltoDefUsuarioCm).NoDefault();
            c.AddFloat("AnchoDefUsuarioCm").Member(&tLLPapel::AnchoDefUsuarioCm).NoDefault();
            c.AddEnum("OrientacionInforme", PapelOrientacionNames(), tLLTO_NoForzado)
                .Member(&tLLPapel::OrientacionInforme);
            c.AddFloat("MargenIzquierdoCm").Member(&tLLPapel::MargenIzquierdoCm).NoDefault();
            c.AddFloat("MargenSuperiorCm").Member(&tLLPapel::MargenSuperiorCm).NoDefault();
            c.AddFloat("MargenDerechoCm").Member(&tLLPapel::MargenDerechoCm).NoDefault();
            c.AddFloat("MargenInferiorCm").Member(&tLLPapel::MargenInferiorCm).NoDefault();
        }
        return &c;
    }();
    return info;
}

// Copies field by field, so a field added to the class must be added here too or copies will
// silently lose it.
void tLLPapel::Assign(const TPersistent* source) {
    if (auto* p = dynamic_cast<const tLLPapel*>(source)) {
        Tipo = p->Tipo;
        AltoDefUsuarioCm = p->AltoDefUsuarioCm;
        AnchoDefUsuarioCm = p->AnchoDefUsuarioCm;
        OrientacionInforme = p->OrientacionInforme;
        MargenIzquierdoCm = p->MargenIzquierdoCm;
        MargenSuperiorCm = p->MargenSuperiorCm;
        MargenDerechoCm = p->MargenDerechoCm;
        MargenInferiorCm = p->MargenInferiorCm;
        return;
    }
    // A source of another type, or a null one, fails the cast and is left to the base class.
    TPersistent::Assign(source);
}

namespace {
// MulDiv of the platform: rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
    // The product is formed in 64 bits, so it cannot overflow before the division.
    long long n = static_cast<long long>(a) * b;
    // Half the divisor is added away from zero, then the division truncates. This relies on a
    // positive divisor; the callers pass 72 or 96.
    long long q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
    return static_cast<int>(q);
}
}  // namespace

// The default height of -11 gives (-792 - 48) / 96, truncated to -8, so 8 points. A positive
// height would come out as a negative size.
int tLLFuente::Size() const { return -MulDiv(Height, 72, PixelsPerInch); }
// Stores a negative height, which means character height: 8 points give (768 + 36) / 72 = 11, so
// -11, and 10 points give -13. Size returns 8 and 10 for these.
void tLLFuente::SetSize(int points) { Height = -MulDiv(points, PixelsPerInch, 72); }

const TClassInfo* tLLFuente::Class() {
    static const TClassInfo* info = [] {
        // Registered under the name TFont, not the C++ class name.
        TClassInfo& c = DescribeClass<tLLFuente>("TFont", PersistentClassInfo());
        if (c.Props.empty()) {
            c.AddIntegerNoDefault("Charset", &CharsetIdents).Member(&tLLFuente::Charset);
            c.AddIntegerNoDefault("Color", &ColorIdents).Member(&tLLFuente::Color);
            c.AddIntegerNoDefault("Height").Member(&tLLFuente::Height);
            c.AddString("Name").Member(&tLLFuente::Name);
            // The names are in the bit order of tLLFontStyle, so a style of 5 is bold plus
            // underline.
            c.AddSet("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, 0)
                .Member(&tLLFuente::Style)
                .NoDefault();
        }
        return &c;
    }();
    return info;
}

// The size needs no copying of its own, since it is derived from Height.
void tLLFuente::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const tLLFuente*>(source)) {
        Charset = f->Charset;
        Color = f->Color;
        Height = f->Height;
        Name = f->Name;
        Style = f->Style;
        return;
    }
    TPersistent::Assign(source);
}
