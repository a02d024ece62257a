// listing/ColumnWizard.cpp
#include "listing/ColumnWizard.h"

#include <algorithm>
#include <cstdlib>

#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A text's width in twips with the font (the screen's measure when installed).
int TextTwips(const TListingFont& Font, const std::string& Text) {
    if (ListingTextWidth) return ScreenToTwips({ListingTextWidth(Font, Text), 0}).X;
    // Fallback estimate of 12 twips per character per point of font size: 5 characters at size 10
    // give 600.
    return static_cast<int>(Text.size()) * 12 * std::max(Font.Size(), 1);
}

// Returns a snapshot of the matching controls, so elements can be created or deleted in the band
// without disturbing the indexed walk.
template <class T> std::vector<T*> InBand(TPlanaDisseny& Band) {
    std::vector<T*> out;
    for (int i = 0; i < Band.ControlCount(); ++i)
        if (auto* e = dynamic_cast<T*>(Band.Controls(i))) out.push_back(e);
    return out;
}

}  // namespace

// Appends a column to the right of the existing formulas; a null TitleBand skips the title, its
// line and their effect on the width.
TFormula* AddWizardColumn(TPlanaDisseny& Target, TPlanaDisseny* TitleBand, const TWizardColumn& C, int Gap,
                          const TListingFont& Font) {
    int x = 0;
    for (TFormula* f : InBand<TFormula>(Target)) {
        x = std::max(x, f->TLeft() + f->TWidth() + Gap);
        // A title shape whose left edge is within 10 twips of a formula's counts as the same
        // column, so a wide title also pushes x right.
        if (TitleBand)
            for (TNouShape* s : InBand<TNouShape>(*TitleBand))
                if (std::abs(s->TLeft() - f->TLeft()) <= 10) x = std::max(x, s->TLeft() + s->TWidth() + Gap);
    }
    TFormatMaskInfo mask;
    const bool number = C.Kind >= 1 && C.Kind <= 13;
    // Test order matters: kinds 9 to 12 also satisfy number, so they must be caught before the
    // general numeric case.
    mask.Kind = C.Kind == 14 ? 4 : C.Kind == 15 ? 5 : (C.Kind >= 9 && C.Kind <= 12) ? 3 : number ? 2 : 0;
    mask.Left = number ? 0 : 1;
    mask.Thousands = number ? 1 : 0;
    mask.Width = static_cast<uint8_t>(std::clamp(C.Width, 0, 254));
    // 255 lies outside the clamped 0 to 250 range, so it marks a column without decimals.
    mask.Decimals = number ? static_cast<uint8_t>(std::clamp(C.Decimals, 0, 250)) : 255;
    std::string formato;
    BuildFormatMask(mask, formato);
    // Measures a run of nines, at least one, so a zero or negative Width still gives a usable
    // size.
    const int value = C.Kind == 16 ? 1000 : TextTwips(Font, std::string(static_cast<size_t>(std::max(C.Width, 1)), '9'));
    TListingFont bold = Font;
    bold.Style = 1;
    const std::string t1 = C.Title1.empty() ? C.Field : C.Title1, t2 = C.Title2.empty() ? t1 : C.Title2;
    auto titleWidth = [&](const std::string& t) {
        // Pixels at 96 per inch become whole millimetres rounded up, then twips: 100 px gives 27
        // mm, then 1531 twips.
        const int mm = (TwipsToScreen({TextTwips(bold, t), 0}).X * 254 + 959) / 960;
        return (mm * 14400 + 127) / 254;
    };
    const int width = std::max({value, TitleBand ? titleWidth(t1) : 0, TitleBand ? titleWidth(t2) : 0});
    // Checked before anything is created, so a throw leaves both bands unchanged.
    if (Target.TWidth() < x + width)
        throw Exception("La columna " + C.Field + " no cabe en la banda");
    auto* f = static_cast<TFormula*>(CreateListingElement(&Target, "TFormula", {0, 0, 100, 1}));
    f->SetText(C.Field);
    f->Font = Font;
    f->Font.Style = 0;
    f->SetFormato(formato);
    f->SetCoordenadaExport(mask.Width);
    f->SetAlineacio(number ? taRightJustify : taLeftJustify);
    // A number is pushed to the column's right edge: x 500, width 800 and value 600 place it at
    // 700.
    f->SetTwipsBounds(number ? x + width - value : x, f->TTop(), value, f->THeight());
    if (TitleBand) {
        int top = TitleBand->THeight();
        // Read before the new label exists, so it aligns with the last existing one; the band
        // height stands for "no label yet".
        for (TETiqueta* l : InBand<TETiqueta>(*TitleBand)) top = l->TTop();
        auto* l = static_cast<TETiqueta*>(CreateListingElement(TitleBand, "TETiqueta", {0, 0, 100, 1}));
        l->Cadenes()->Clear();
        l->Cadenes()->Add(t1);
        l->Cadenes()->Add(t2);
        // Idioma indexes the two titles just added, in that order; other values show the first.
        l->SetText(l->Idioma() >= 0 && l->Idioma() < 2 ? l->Cadenes()->Get(l->Idioma()) : t1);
        l->Font = bold;
        l->SetAlineacio(f->Alineacio());
        if (top == TitleBand->THeight()) top = TitleBand->THeight() - l->THeight() + 165;
        l->SetTwipsBounds(x, top, width, l->THeight());
        const int bottom = l->TTop() + l->THeight();
        if (bottom > TitleBand->THeight()) {
            auto* u = static_cast<TNouShape*>(CreateListingElement(TitleBand, "TNouShape", {0, 0, 100, 1}));
            u->SetShape(mstHorzLine);
            u->SetTwipsBounds(x, bottom, width, u->THeight());
        }
    }
    return f;
}

// Removes the rightmost formula with an empty Identificador, plus at most one title line and one
// label; returns false if there is no such formula.
bool RemoveWizardColumn(TPlanaDisseny& Target, TPlanaDisseny* TitleBand) {
    TFormula* last = nullptr;
    for (TFormula* f : InBand<TFormula>(Target))
        if (f->Identificador().empty() && (!last || f->TLeft() > last->TLeft())) last = f;
    if (!last) return false;
    // Copied out because the title matching below still needs them after the delete.
    const int l = last->TLeft(), w = last->TWidth(), align = last->Alineacio();
    delete last;
    if (TitleBand) {
        auto matches = [&](TNouElement* e) {
            // Right-aligned columns share their right edge with a wider title: a value at 700
            // width 600 and a title at 500 width 800 both end at 1300.
            if (align == taRightJustify) return std::abs(e->TLeft() + e->TWidth() - (l + w)) <= 100;
            return std::abs(e->TLeft() - l) <= 100;
        };
        for (TNouShape* s : InBand<TNouShape>(*TitleBand))
            if (s->Shape() == mstHorzLine && matches(s)) {
                delete s;
                break;
            }
        for (TETiqueta* t : InBand<TETiqueta>(*TitleBand))
            if (matches(t)) {
                delete t;
                break;
            }
    }
    return true;
}
