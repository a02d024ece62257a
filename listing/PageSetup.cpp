// listing/PageSetup.cpp
#include "listing/PageSetup.h"

#include <algorithm>

#include "core/ZQ7Funcions.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/LlibreriaInformes.h"
#include "listing/Runcanv.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"

// Moves a report's paper, margin, orientation, copy and print options into a page setup form and
// back. FillPageSetup builds the form from the report, the small helpers keep values and enabled
// flags in step as choices change, and ApplyPageSetup writes the form back and then lays out the
// sections again. Paper sizes are in tenths of a millimetre, the form's texts in millimetres, and
// margins in twips. This table, indexed by list position, serves both directions for positions 2
// to 7, all 2100 wide, so a changed height stops reports stored with the old one from matching
// their entry.
const int kPaperListHeights[8] = {0, 2100, 3048, 2794, 2286, 2032, 1016, 762};

namespace {

// Shown as typed: the regional decimal separator.
std::string Tenths(int Value) { return FloatToStr(Value / 10.0); }

// Turns a typed size in millimetres into tenths, held within 1 to 500 mm: "297" gives 2970 and
// "600" gives 5000. Fractions of a tenth are cut off, not rounded.
int SizeOf(const std::string& Text) {
    const long double mm = std::clamp<long double>(ValFloat(Text), 1, 500);
    return static_cast<int>(mm * 10);
}

}  // namespace

// Position 0 is the own size and the only one with editable sizes; any other position clears both
// texts. Texts filled in beforehand survive at position 0, and only blank or "0" ones become 297
// by 210.
void ChoosePaperPosition(TPageSetupForm& F, int Position) {
    // The extended designer lists every paper code.
    F.PaperPosition = std::clamp(Position, 0, DesignerKind == 0 ? 7 : 68);
    F.SizeEnabled = F.PaperPosition == 0;
    if (!F.SizeEnabled) {
        F.EAlto.clear();
        F.EAncho.clear();
        return;
    }
    if (Trim(F.EAlto).empty() || Trim(F.EAlto) == "0") F.EAlto = "297";
    if (Trim(F.EAncho).empty() || Trim(F.EAncho) == "0") F.EAncho = "210";
}

// Switching off selects position 1 and empties the sizes. Switching on only enables the list, so
// the caller still has to choose a position to bring the size edits into step.
void ForcePaper(TPageSetupForm& F, bool On) {
    F.ForzarPapel = On;
    F.ListEnabled = On;
    if (!On) {
        F.PaperPosition = 1;
        F.EAlto.clear();
        F.EAncho.clear();
        F.SizeEnabled = false;
    }
}

// When not forced, the radio shows the printer's own setting: orientation 1 becomes 0 (upright)
// and 2 becomes 1 (landscape), with other values clamped into that pair.
void ForceOrientation(TPageSetupForm& F, bool On, const TPrinterSetup& P) {
    F.ForzarOrientacion = On;
    F.RadioEnabled = On;
    if (!On) F.RadioOrientacion = std::clamp(P.Orientation - 1, 0, 1);
}

void ForceCopies(TPageSetupForm& F, bool On, const TPrinterSetup& P) {
    F.ForzarImpresora = On;
    F.CopiesEnabled = On;
    if (!On) F.ECopias = IntToStr(P.Copies);
}

TPageSetupForm FillPageSetup(const TInforme& R, const TPrinterSetup& P) {
    TPageSetupForm f;
    // A paper code of -1 means the report does not force a paper; ApplyPageSetup stores the same
    // code.
    if (R.Papel == -1) {
        ForcePaper(f, false);
    } else {
        f.ForzarPapel = true;
        int position = 0;
        if (DesignerKind != 0) {
            // The extended list holds every paper code at its own position;
            // an own size, continuous papers included, shows its sizes.
            if (R.Papel >= 1 && R.Papel <= 68) {
                position = R.Papel;
            } else {
                f.EAlto = Tenths(R.AltoPapel);
                f.EAncho = Tenths(R.AnchoPapel);
            }
        } else if (R.Papel == 9) {
            position = 1;
        } else if (R.Papel == 0) {
            // An own size that equals a list entry opens as that entry: 2100 wide and 2794 high
            // gives position 3. The heights are all different, so at most one matches.
            for (int i = 2; i < 8; ++i)
                if (R.AnchoPapel == 2100 && R.AltoPapel == kPaperListHeights[i]) position = i;
            if (position == 0) {
                f.EAlto = Tenths(R.AltoPapel);
                f.EAncho = Tenths(R.AnchoPapel);
            }
        } else {
            // Codes the list has no place for open at the report's own size.
            position = R.Papel >= 1 && R.Papel <= 8 ? R.Papel - 1 : 0;
        }
        f.ListEnabled = true;
        // Must follow the size texts set above, since it keeps them at position 0 and fills in
        // defaults only where they are blank.
        ChoosePaperPosition(f, position);
    }
    f.EMargenIz = TwipsToMillimetresText(R.MarIz);
    f.EMargenDe = TwipsToMillimetresText(R.MarDe);
    // Top and bottom margins are stored as negative twips, so the sign is turned for display and
    // turned back on applying.
    f.EMargenSup = TwipsToMillimetresText(-R.MarSu);
    f.EMargenInf = TwipsToMillimetresText(-R.MarIn);
    if (R.Orientacion == toNoForzarNinguna) ForceOrientation(f, false, P);
    else {
        f.ForzarOrientacion = f.RadioEnabled = true;
        f.RadioOrientacion = R.Orientacion == toForzarApaisada ? 1 : 0;
    }
    if (R.ForzarCopias) {
        f.ForzarImpresora = f.CopiesEnabled = true;
        f.ECopias = IntToStr(R.NumCopias);
    } else {
        ForceCopies(f, false, P);
    }
    f.CheckFuente = R.FuenteAlternativa;
    f.EIdioma = IntToStr(R.idioma);
    f.EReg = IntToStr(R.RegHoritzontals);
    f.TipusDesp1 = R.RegistresDreta;
    f.MuestraPreview = R.ComoMostrarPreview;
    f.EDecimals = IntToStr(R.decimals);
    f.Peus = R.PeuPlanaAbansdePeuInf;
    return f;
}

void InitialPageValues(TPageSetupForm& F, const TPrinterSetup& P) {
    // ForcePaper clears the size texts and disables them, so all three values are saved first and
    // put back afterwards.
    const bool sizeEnabled = F.SizeEnabled;
    const std::string alto = F.EAlto, ancho = F.EAncho;
    ForcePaper(F, false);
    // The size edits keep their state.
    F.SizeEnabled = sizeEnabled;
    F.EAlto = alto;
    F.EAncho = ancho;
    F.EMargenIz = "7";
    F.EMargenDe = "7";
    F.EMargenSup = "10";
    F.EMargenInf = "15";
    ForceOrientation(F, false, P);
    ForceCopies(F, false, P);
}

void ApplyPageSetup(TInforme& R, const TPageSetupForm& F) {
    if (!F.ForzarPapel) {
        R.Papel = -1;
        R.AltoPapel = 2970;
        R.AnchoPapel = 2100;
    } else if (F.PaperPosition == 0) {
        R.Papel = 0;
        R.AltoPapel = SizeOf(F.EAlto);
        R.AnchoPapel = SizeOf(F.EAncho);
    } else if (DesignerKind != 0) {
        // The extended list: position i is paper code i.
        R.Papel = F.PaperPosition;
        // With a paper code the size is stored as zero; FillPageSetup then goes by the code alone.
        R.AltoPapel = 0;
        R.AnchoPapel = 0;
    } else if (F.PaperPosition == 1) {
        R.Papel = 9;
        R.AltoPapel = 2100;
        R.AnchoPapel = 2970;
    } else if (F.PaperPosition >= 2 && F.PaperPosition <= 7) {
        R.Papel = 0;
        R.AltoPapel = kPaperListHeights[F.PaperPosition];
        R.AnchoPapel = 2100;
    } else {
        R.Papel = 0;
        R.AltoPapel = 2970;
        R.AnchoPapel = 2100;
    }
    // A margin whose text still equals the display of the current value is left alone, so a stored
    // value is not replaced by its rounded text. A changed one is clamped to 0 to 500 mm, given
    // its sign, and stored both through the setter and in the matching Original field.
    auto margin = [](const std::string& Text, int Current, int Sign, void (TInforme::*Set)(int), int& Kept,
                     TInforme& Report) {
        if (Text == TwipsToMillimetresText(Sign * Current)) return;
        const long double mm = std::clamp<long double>(ValFloat(Text), 0, 500);
        const int twips = Sign * MillimetresToTwips(static_cast<double>(mm));
        (Report.*Set)(twips);
        Kept = twips;
    };
    margin(F.EMargenIz, R.MarIz, 1, &TInforme::SetMarIz, R.OriginalMarIz, R);
    margin(F.EMargenDe, R.MarDe, 1, &TInforme::SetMarDe, R.OriginalMarDe, R);
    margin(F.EMargenSup, R.MarSu, -1, &TInforme::SetMarSu, R.OriginalMarSu, R);
    margin(F.EMargenInf, R.MarIn, -1, &TInforme::SetMarIn, R.OriginalMarIn, R);
    R.SetOrientacion(F.ForzarOrientacion ? (F.RadioOrientacion == 1 ? toForzarApaisada : toForzarVertical)
                                         : toNoForzarNinguna);
    R.ForzarCopias = F.ForzarImpresora;
    // Without forcing, the count goes back to 1; the printer's number shown in the form is not
    // stored.
    R.NumCopias = F.ForzarImpresora ? ValInt(F.ECopias) : 1;
    R.SetFuenteAlternativa(F.CheckFuente);
    R.SetIdioma(ValInt(F.EIdioma));
    R.RegHoritzontals = ValInt(F.EReg);
    R.RegistresDreta = F.TipusDesp1;
    R.ComoMostrarPreview = F.MuestraPreview;
    R.SetDecimals(ValInt(F.EDecimals));
    R.PeuPlanaAbansdePeuInf = F.Peus;
    // Sets the four margins from the report's First values. It runs before the defaults and the
    // arrangement so that they start from these margins, and again at the end so that no margin
    // change made by those steps remains.
    auto kept = [&R] {
        R.SetMarSu(R.FirstMarSu());
        R.SetMarIn(R.FirstMarIn());
        R.SetMarDe(R.FirstMarDe());
        R.SetMarIz(R.FirstMarIz());
    };
    kept();
    ApplyReportDefaults(R);
    if (IsEmbeddedDesign() && ListingEmbeddedPageBottom) {
        // The sheet of the embedded designer follows the paper and margins.
        FitSectionsToPrintableWidth(R, EmbeddedPageFrame(R, 0, 0));
        R.ArrangeSections();
    } else {
        R.ArrangeForDesign();
    }
    kept();
}
