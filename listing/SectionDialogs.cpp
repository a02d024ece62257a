// listing/SectionDialogs.cpp
#include "listing/SectionDialogs.h"

#include <algorithm>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "listing/CINFORME.h"
#include "listing/GroupTable.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/SysUtils.h"

// Moves a report's band switches and one section's properties between the report and plain form
// structs, without touching a window. ReadSectionSwitches derives the switches from the report;
// ApplySectionSwitches creates, sizes or empties bands to match the requested ones and reads the
// outcome back into Present for the next apply. FillSectionForm and ApplySectionForm do the same
// for a single section, whose sizes travel as millimetre text and are validated before anything is
// stored. Twips y grows upward, so section heights are stored negative, and a height of 0 stands
// for a band that is off.
std::function<bool(TPlanaDisseny&, bool)> ListingSectionPropertiesDialog;

namespace {

// 227 twips are 4 mm, which at the designer's 4 pixels per millimetre gives the 16; negative
// because a section extends downward.
constexpr int kNewDetailTwips = -227;   // 16 pixels

// Gives null for an index outside the report, so a caller can pass a band index without checking
// first that the band exists.
TPlanaDisseny* At(const TInforme& R, int Index) {
    return Index >= 0 && Index < R.SectionCount() ? R.Section(Index) : nullptr;
}
bool HasHeight(const TInforme& R, int Index) {
    TPlanaDisseny* s = At(R, Index);
    return s && s->THeight() != 0;
}

// One band of a header/footer pair: Index is read after Pair changed.
void ApplyPairBand(TInforme& R, bool On, bool WasPresent, bool OtherOn, bool (TInforme::*Pair)() const,
                   void (TInforme::*SetPair)(bool), int TInforme::*Index) {
    // Header and footer exist only as a pair: switching one on may create both, and switching it
    // off drops the pair only if OtherOn is false too. With the header on and the footer off, the
    // pair stays and the footer is merely emptied.
    if (On) {
        if (!(R.*Pair)()) {
            (R.*SetPair)(true);
            if (TPlanaDisseny* s = At(R, R.*Index)) GiveNewBandSize(R, *s);
        } else if (!WasPresent) {
            // The pair already stood for its other half. A band that was on at the last apply
            // keeps its height; only one newly switched on is sized.
            if (TPlanaDisseny* s = At(R, R.*Index)) GiveNewBandSize(R, *s);
        }
    } else if ((R.*Pair)()) {
        if (TPlanaDisseny* s = At(R, R.*Index)) EmptySection(*s);
        (R.*SetPair)(OtherOn);
    }
}

// Looks in the report's language file, then in the built-in Windows-1252 texts, then in
// ListingText. The two group texts end in a space because FillSectionForm appends the section's
// caption.
std::string SectionText(const TInforme& R, int Id) {
    static const std::pair<int, const char*> own[] = {
        {44002, " Cabecera de Informe"}, {44003, " Cabecera de P\xE1gina"}, {44004, " Cabecera de Grupo "},
        {44005, " L\xEDnia de Detalle"}, {44006, " Pie de Grupo "}, {44007, " Pie de Informe"},
        {44008, " Pi\xE9 de P\xE1gina"}, {40060, "Propiedades de la Secci\xF3n"}};
    const std::string t = DllText(R.FitxerIdioma(), static_cast<uint16_t>(Id));
    if (!t.empty()) return t;
    for (const auto& [n, text] : own)
        if (n == Id) return text;
    return ListingText(R.FitxerIdioma(), Id);
}

}  // namespace

// A band of a pair reads as on only if the pair exists and its own height is not 0, so a half that
// was emptied shows as off although its section is still there.
TSectionSwitches ReadSectionSwitches(const TInforme& R) {
    TSectionSwitches s;
    s.Letterhead = R.TeCapInformeGeneral;
    s.ReportHeader = R.CapiPeuInforme() && HasHeight(R, R.CapInforme);
    s.ReportFooter = R.CapiPeuInforme() && HasHeight(R, R.PeuInforme);
    s.PageHeader = R.CapiPeuPlana() && HasHeight(R, R.CapPlana);
    s.PageFooter = R.CapiPeuPlana() && HasHeight(R, R.PeuPlana);
    s.Detail = HasHeight(R, R.Detall);
    s.RecordsPerLine = IntToStr(R.RegHoritzontals);
    return s;
}

void ApplySectionSwitches(TInforme& R, const TSectionSwitches& Now, TSectionSwitches& Present) {
    // Out-of-range numbers are pulled in: 150 is stored as 99, -3 as 0.
    R.RegHoritzontals = std::clamp(ValInt(Now.RecordsPerLine), 0, 99);
    R.SetTeCapInformeGeneral(Now.Letterhead);
    R.SetTeCapPlanaGeneral(R.TeCapInformeGeneral);
    // Must be read before the bands are touched: ApplyPairBand may create the pairs, and the
    // cleanup below has to know which ones are new.
    const bool headerPairWasOff = !R.CapiPeuInforme(), pagePairWasOff = !R.CapiPeuPlana();
    ApplyPairBand(R, Now.ReportHeader, Present.ReportHeader, Now.ReportFooter, &TInforme::CapiPeuInforme,
                  &TInforme::SetCapiPeuInforme, &TInforme::CapInforme);
    ApplyPairBand(R, Now.PageHeader, Present.PageHeader, Now.PageFooter, &TInforme::CapiPeuPlana,
                  &TInforme::SetCapiPeuPlana, &TInforme::CapPlana);
    if (TPlanaDisseny* d = At(R, R.Detall)) {
        // The detail section is not removed, only given height 0; one that was already on keeps
        // its height.
        if (!Now.Detail) d->SetTHeight(0);
        else if (!Present.Detail) d->SetTHeight(kNewDetailTwips);
    }
    ApplyPairBand(R, Now.PageFooter, Present.PageFooter, Now.PageHeader, &TInforme::CapiPeuPlana,
                  &TInforme::SetCapiPeuPlana, &TInforme::PeuPlana);
    ApplyPairBand(R, Now.ReportFooter, Present.ReportFooter, Now.ReportHeader, &TInforme::CapiPeuInforme,
                  &TInforme::SetCapiPeuInforme, &TInforme::PeuInforme);
    // A pair made for one of its bands: the other half stays empty while off.
    if (headerPairWasOff && R.CapiPeuInforme()) {
        // With only the report footer switched on, the header's call finds no pair and does
        // nothing, then the footer's call creates both halves. The header is therefore emptied
        // here.
        if (!Now.ReportHeader) EmptySection(*R.Section(R.CapInforme));
        if (!Now.ReportFooter) EmptySection(*R.Section(R.PeuInforme));
    }
    if (pagePairWasOff && R.CapiPeuPlana()) {
        if (!Now.PageHeader) EmptySection(*R.Section(R.CapPlana));
        if (!Now.PageFooter) EmptySection(*R.Section(R.PeuPlana));
    }
    R.ArrangeForDesign();
    R.FitHeightToSections();
    Present = ReadSectionSwitches(R);
    // Reading back gives the clamped number, 99 for a typed 150; keeping the typed text lets
    // Present compare equal to Now.
    Present.RecordsPerLine = Now.RecordsPerLine;
}

TSectionForm FillSectionForm(const TPlanaDisseny& Section, bool ProposeNewSize) {
    TSectionForm f;
    TInforme* r = Section.Report();
    if (!r) throw Exception("The section lies in no report");
    int index = -1;
    for (int i = 0; i < r->SectionCount(); ++i)
        if (r->Section(i) == &Section) index = i;
    const bool reportPair = r->CapiPeuInforme(), pagePair = r->CapiPeuPlana();
    const bool isRH = reportPair && index == r->CapInforme, isRF = reportPair && index == r->PeuInforme;
    const bool isPH = pagePair && index == r->CapPlana, isPF = pagePair && index == r->PeuPlana;
    const bool isDetail = index == r->Detall;
    const bool isGeneral = (r->TeCapInformeGeneral && index == r->CapInformeGeneral) ||
                           (r->TeCapPlanaGeneral && index == r->CapPlanaGeneral);
    if (isRH) f.Title = SectionText(*r, 44002);
    else if (isPH) f.Title = SectionText(*r, 44003);
    else if (isDetail) f.Title = SectionText(*r, 44005);
    else if (isPF) f.Title = SectionText(*r, 44008);
    else if (isRF) f.Title = SectionText(*r, 44007);
    else if (isGeneral) f.Title = SectionText(*r, 40060);
    else {
        // Whatever is none of the fixed bands belongs to a group: after the detail line it is a
        // footer, before it a header.
        f.GroupSection = true;
        f.Title = SectionText(*r, index > r->Detall ? 44006 : 44004) + Section.Caption;
    }
    int height = -Section.THeight(), width = Section.TWidth();
    if (ProposeNewSize) {
        height = -kNewBandTwips;
        TPlanaDisseny* d = At(*r, r->Detall);
        width = d ? d->TWidth() : 0;
    }
    f.Height = TwipsToMillimetresEditText(height, 4);
    f.Width = TwipsToMillimetresEditText(width, 4);
    f.IniNumPlana = Section.IniNumPlana;
    f.Salt = Section.SaltPlana;
    const TStringList* c = Section.Condicion();
    // A single condition line is shown unchanged; lines "A" and "B" become " A B", and
    // ApplySectionForm stores the edited text as one line.
    if (c->Count() == 1) f.Condicion = c->Get(0);
    else
        for (int i = 0; i < c->Count(); ++i) f.Condicion += " " + c->Get(i);
    f.Fondo = Section.Fondo();
    f.Fitxer = Section.Fitxer;
    f.BaseDades = Section.BaseDades;
    f.Taula = Section.Taula;
    f.Camp = Section.Camp;
    f.AliasExterna = Section.AliasExterna;
    if (isPH || isPF || isGeneral || isRF) f.SaltVisible = f.IniNumPlanaVisible = false;
    if (isDetail || isRH) f.IniNumPlanaVisible = false;
    f.ConditionEnabled = r->RegHoritzontals < 2;
    return f;
}

void ApplySectionForm(TPlanaDisseny& Section, TSectionForm& F) {
    TInforme* r = Section.Report();
    if (!r) throw Exception("The section lies in no report");
    TFitxerDLL* lib = r->FitxerIdioma();
    auto read = [&](const std::string& Text, int Current, bool Enabled, int Field, int& Twips) {
        // Text equal to the formatted current size counts as unchanged, so rounding to 4 decimals
        // cannot shift a size that was not edited.
        if (!Enabled || Text == TwipsToMillimetresEditText(Current, 4)) return false;
        double mm = 0;
        bool ok = TryStrToFloat(Trim(Text), mm) && mm >= 0;
        if (ok) {
            try {
                // Above 520 mm the conversion throws; it is caught so that the refusal carries
                // text 40533 and the focus field like the others.
                Twips = MillimetresToTwips(mm);
            } catch (const Exception&) {
                ok = false;
            }
        }
        if (!ok || Twips > kMaxDesignTwips) {
            F.FocusField = Field;
            throw Exception(ListingText(lib, 40533));
        }
        return true;
    };
    F.FocusField = 0;
    int height = -Section.THeight(), width = Section.TWidth();
    bool changed = read(F.Height, height, F.HeightEnabled, 1, height);
    // The call to read stands left of the || so that the width is parsed and checked even when the
    // height has already changed.
    changed = read(F.Width, width, F.WidthEnabled, 2, width) || changed;
    auto ask = [&](int Id) {
        if (AskDesignerQuestion(ListingText(lib, 40002), ListingText(lib, Id), kAskOk | kAskCancel) != kMrOk)
            throw EAbort("Operation aborted");
    };
    const TListingPoint area = ScreenToTwips(r->DesignSize());
    // area.Y is negative, so a section taller than the design area gives -height < area.Y. The
    // question comes even if neither size was edited.
    if (width > area.X || -height < area.Y) ask(40534);
    if (changed) {
        int right = 0, bottom = 0;
        ContentExtent(Section, right, bottom);
        // The extent is compared in pixels: a height of 737 twips is 13 mm or 52 pixels, so an
        // element reaching down to 60 brings up the question.
        const TListingPoint px = TwipsToScreen({width, -height});
        if (px.X < right || px.Y < bottom) ask(40535);
        Section.SetTwipsBounds(Section.TLeft(), Section.TTop(), width, -height);
        r->ArrangeForDesign();
    }
    Section.SaltPlana = F.Salt;
    Section.IniNumPlana = F.IniNumPlana;
    Section.Fitxer = F.Fitxer;
    Section.BaseDades = F.BaseDades;
    Section.Taula = F.Taula;
    Section.Camp = F.Camp;
    Section.AliasExterna = F.AliasExterna;
    Section.Condicion()->Clear();
    if (!Trim(F.Condicion).empty()) Section.Condicion()->Add(F.Condicion);
    Section.SetFondo(F.Fondo);
}
