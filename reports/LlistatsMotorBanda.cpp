/*
 * Prints a report band by walking the components it owns and handing each printable item the
 * canvas and origin. Band printing first updates state that the bands share through the report,
 * namely the pending image height and the alternating stripe. It then goes through the items in
 * ownership order, or in reading order for the exporting output kinds. The background band
 * replaces all of this with a filtered pass, and the band list owns the bands and decides which of
 * them its child enumeration hands out.
 */
#include "reports/LlistatsMotorBanda.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorPintura.h"

tLLBanda::tLLBanda(TComponent* owner) : tLLfItem(owner) {}

const TClassInfo* tLLBanda::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLBanda>("tLLBanda", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLBanda(dynamic_cast<TComponent*>(o));
        });
        // Properties are added only while the description is still empty, so describing the class
        // again cannot register them twice.
        if (c.Props.empty()) {
            // The condition, height and width are fields inherited from tLLfItem; they are
            // registered at this level, next to the band's own fields.
            c.AddString("FormulaCondicionImpresion").Member(&tLLBanda::FormulaCondicionImpresion);
            c.AddString("FormulaNumeroReimpresiones").Member(&tLLBanda::FormulaNumeroReimpresiones);
            c.AddFloat("HeightCm").Member(&tLLBanda::HeightCm).NoDefault();
            c.AddFloat("WidthCm").Member(&tLLBanda::WidthCm).NoDefault();
            c.AddEnum("TipoBanda", TipoBandaNames(), tLLTB_Detalle).Member(&tLLBanda::TipoBanda);
            c.AddString("NombreGrupo").Member(&tLLBanda::NombreGrupo);
            c.AddBoolean("CabGrupoReImprimirAlCambiarPagina", false)
                .Member(&tLLBanda::CabGrupoReImprimirAlCambiarPagina);
            c.AddBoolean("SaltarPagDespuesImprimir", false).Member(&tLLBanda::SaltarPagDespuesImprimir);
            c.AddBoolean("SustituirPiePaginaPorPiegrupo", false).Member(&tLLBanda::SustituirPiePaginaPorPiegrupo);
            c.AddInteger("NumeroEtiquetasLinea", 0).Member(&tLLBanda::NumeroEtiquetasLinea);
            c.AddBoolean("EtiquetasOrdenImpresionVertical", false)
                .Member(&tLLBanda::EtiquetasOrdenImpresionVertical);
        }
        return &c;
    }();
    return info;
}

void tLLBanda::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
}

const std::vector<int>& tLLBanda::ReadingOrder() {
    // The cached order is returned as it was first built. Items added, moved or removed afterwards
    // do not change it, which is why Imprimir checks each index against the current count.
    if (readingOrderBuilt_) return readingOrder_;
    readingOrderBuilt_ = true;
    struct Key {
        int index;
        double key;
    };
    std::vector<Key> keys;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* item = dynamic_cast<tLLfItem*>(Components(i))) {
            // Rows of half a centimetre; halves go to the even neighbour.
            double row = std::nearbyint(item->TopCm * 2);
            // Row and left position are packed into one number. An item at top 1.3, left 4 gets
            // row 3 and key 30004; one at top 1.6, left 2 gets 30002 and so comes first. Rows stay
            // apart as long as left positions lie between 0 and 10000 cm.
            keys.push_back({i, row * 10000 + item->LeftCm});
        }
    // Selection by repeated minimum: each round moves the smallest key's index to the result. The
    // strict comparison and the order-preserving erase keep items with equal keys in ownership
    // order.
    while (!keys.empty()) {
        std::size_t best = keys.size();
        double bound = 9999999999.0;
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (keys[k].key < bound) {
                bound = keys[k].key;
                best = k;
            }
        // When no key lies below the bound, the first remaining one is taken, so every round
        // removes an entry and the loop ends.
        if (best == keys.size()) best = 0;
        readingOrder_.push_back(keys[best].index);
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(best));
    }
    return readingOrder_;
}

void tLLBanda::DrawLabelFrame(tLLInforme* report, TCanvas* canvas, int zoom, const tLLOrigen& origin) {
    // Only previews get the outline.
    if (!report || (report->OutputKind != 1 && report->OutputKind != 2)) return;
    LLPintaMarcoEtiqueta(canvas, *this, zoom, origin);
}

// The design flag and zoom of the caller are ignored: items are printed with false and 100.
void tLLBanda::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    // Each detail band uses up part of the pending image height, stopping at zero: with 5 cm
    // pending, bands of 2 cm leave 3, 1 and then 0.
    if (TipoBanda == tLLTB_Detalle && report->AlturaImagenPendienteCm > 0) {
        report->AlturaImagenPendienteCm -= HeightCm;
        if (report->AlturaImagenPendienteCm < 0) report->AlturaImagenPendienteCm = 0;
    }
    if (TipoBanda == tLLTB_MembretePagina && report->SuprimirMembretes) return;
    // Bands with several labels per line get an outline instead of a stripe, and do not flip the
    // stripe state.
    if (report->Cebra && !report->CebraSegundo && NumeroEtiquetasLinea > 1) {
        DrawLabelFrame(report, report->CanvasAlternativo ? report->CanvasAlternativo : canvas, 100, origin);
    } else if (report->Cebra && !report->CebraSegundo &&
               (TipoBanda == tLLTB_CabeceraGrupo || TipoBanda == tLLTB_Detalle || TipoBanda == tLLTB_PieGrupo)) {
        if (report->CebraAlterna) {
            if (NumeroEtiquetasLinea < 2) {
                // The stripe is the band's own background, painted by the base class before the
                // items so that they land on top of it. The width and colour set here stay on the
                // band afterwards.
                WidthCm = report->CebraAnchoCm;
                ColorFondo = 0xF0F0F0;
                tLLfItem::Imprimir(report, report->CanvasAlternativo ? report->CanvasAlternativo : canvas, false,
                                   100, origin);
            }
        }
        // Flipped for each group header, detail and group footer that gets here, painted or not,
        // so every second one is striped.
        report->CebraAlterna = !report->CebraAlterna;
    }
    // Output kind 10 is not counted as exporting here; its items are visited in ownership order
    // like those drawn on a canvas.
    bool exporting = report->OutputKind >= 4 && report->OutputKind <= 9;
    if (!exporting) {
        for (int i = 0; i < ComponentCount(); ++i) {
            auto* item = dynamic_cast<tLLfItem*>(Components(i));
            if (item && ShouldPrint(item, report)) item->Imprimir(report, canvas, false, 100, origin);
        }
        return;
    }
    std::vector<int> order = ReadingOrder();
    for (int index : order) {
        if (index >= ComponentCount()) continue;
        auto* item = dynamic_cast<tLLfItem*>(Components(index));
        if (!item) continue;
        if (ShouldPrint(item, report)) {
            // An item that fails its condition is still looked at for kinds 4 to 7, because a
            // skipped formula with an export width must use up its column. Kinds 8 and 9 just pass
            // over it.
            item->Imprimir(report, canvas, false, 100, origin);
        } else if (report->OutputKind <= 7) {
            // Keeps the columns of the exported row aligned.
            auto* f = dynamic_cast<tLLFormula*>(item);
            if (f && f->AnchuraAlExportar != 0) ++report->TablaExport.Columna;
        }
    }
}

tLLFondo::tLLFondo(TComponent* owner) : tLLBanda(owner) {}

const TClassInfo* tLLFondo::Class() {
    static const TClassInfo* info = &DescribeClass<tLLFondo>(
        "tLLFondo", tLLBanda::Class(), [](TPersistent* o) -> TPersistent* { return new tLLFondo(dynamic_cast<TComponent*>(o)); });
    return info;
}

void tLLFondo::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool, int, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* item = dynamic_cast<tLLfItem*>(Components(i));
        if (!item) continue;
        // A condition made only of blanks counts as none. Each item therefore belongs to exactly
        // one of the two passes, and printing both kinds takes one call with the flag on and one
        // with it off.
        bool sinCondicion = Trim(item->FormulaCondicionImpresion).empty();
        if (sinCondicion != PasadaSinCondicion) continue;
        if (ShouldPrint(item, report)) item->Imprimir(report, canvas, false, 100, origin);
    }
}

tLLBandas::tLLBandas(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLBandas::Class() {
    static const TClassInfo* info = &DescribeClass<tLLBandas>(
        "tLLBandas", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* { return new tLLBandas(dynamic_cast<TComponent*>(o)); });
    return info;
}

tLLBanda* tLLBandas::NewBand() { return new tLLBanda(this); }

// Gives null when the component at that position is not a band.
tLLBanda* tLLBandas::GetBanda(int index) const { return dynamic_cast<tLLBanda*>(Components(index)); }

void tLLBandas::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* b = dynamic_cast<tLLBanda*>(Components(i));
        // Components that are not bands give a null b and are passed on. Since letterheads are
        // left out, positions in this enumeration can differ from the indexes GetBanda takes.
        if (b && b->TipoBanda == tLLTB_MembretePagina) continue;
        proc(Components(i));
    }
}

// A null list counts as empty, so a loop over it needs no check of its own.
int ComponentCountOf(const tLLBandas* list) { return list ? list->ComponentCount() : 0; }
