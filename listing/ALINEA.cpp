// listing/ALINEA.cpp
#include "listing/ALINEA.h"

#include <algorithm>

#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"

namespace {

// Aligns, sizes and spreads selected report elements, copies their text format, and applies snap
// grid settings to a report's sections. AlignElements copies the first element's geometry, runs
// the edge and size commands in one loop, and leaves spreading, format and baselines to helpers
// that need the whole selection at once. Measures are twips, and elements move through their
// setters.
int Right(const TNouElement* E) { return E->TLeft() + E->TWidth(); }

void SpreadHorizontally(const std::vector<TNouElement*>& Selection) {
    if (Selection.size() < 2) return;
    // By right edge; an equal key goes before the ones already there.
    std::vector<TNouElement*> list;
    for (TNouElement* e : Selection) {
        auto at = std::lower_bound(list.begin(), list.end(), Right(e),
                                   [](const TNouElement* x, int key) { return Right(x) < key; });
        list.insert(at, e);
    }
    // Three gaps adding up to 600 twips make 10 whole millimetres, so each is 3 with rest 1, and
    // step is 170 twips. If overlaps make the sum negative, rest is not above zero and no gap gets
    // the extra 56.
    int sum = 0;
    for (size_t i = 1; i < list.size(); ++i) sum += list[i]->TLeft() - Right(list[i - 1]);
    const int n = static_cast<int>(list.size());
    const int total = sum * 254 / 14400;   // whole millimetres
    const int each = total / (n - 1);
    int rest = total % (n - 1);
    const int step = each * 14400 / 254;
    // The outer two stay in place. Each left edge builds on the neighbour just moved, so the loop
    // must run from left to right, and the last gap takes up what rounding left over.
    for (size_t i = 1; i + 1 < list.size(); ++i) {
        int left = Right(list[i - 1]) + step;
        if (rest > 0) {
            left += 56;
            --rest;
        }
        list[i]->SetTLeft(left);
    }
}

void CopyFormat(const std::vector<TNouElement*>& Selection) {
    TNouCustomEdit* source = nullptr;
    // The first label or formula found is the source, even when the selection starts with another
    // kind of element.
    for (TNouElement* e : Selection) {
        if (!dynamic_cast<TETiqueta*>(e) && !dynamic_cast<TFormula*>(e)) continue;
        auto* t = static_cast<TNouCustomEdit*>(e);
        const int w = t->TWidth(), h = t->THeight();
        if (!source) source = t;
        else {
            t->Font = source->Font;
            t->TransParent = source->TransParent;
            t->Color = source->Color;
        }
        // The font change does not resize it.
        t->SetTWidth(w);
        t->SetTHeight(h);
    }
}

// The ascent of a text element's font in twips (the screen's pixels at
// its resolution); other elements have none: their top is their baseline.
int AscentTwips(const TNouElement* E) {
    const auto* text = dynamic_cast<const TNouWinControl*>(E);
    if (!text) return 0;
    if (!ListingFontAscent) ListingNotBuilt("Measuring text on the screen (no measurer installed)");
    const int pixels = std::max(0, ListingFontAscent(text->Font));
    return (pixels * kTwipsPerInch + ScreenPixelsPerInch() / 2) / ScreenPixelsPerInch();
}

// Every element's baseline on the first one's: the baseline lies the
// ascent below the top (y grows upward, so below is minus).
void AlignBaselines(const std::vector<TNouElement*>& Selection) {
    std::vector<int> ascents;
    for (const TNouElement* e : Selection) ascents.push_back(AscentTwips(e));
    // Ascents are measured before anything moves. With a first top of 1000 and ascent of 200 the
    // baseline is 800, so an element with ascent 300 gets its top at 1100.
    const int baseline = Selection.front()->TTop() - ascents.front();
    for (size_t i = 0; i < Selection.size(); ++i) Selection[i]->SetTTop(baseline + ascents[i]);
}

}  // namespace

void AlignElements(TAlignCommand Command, const std::vector<TNouElement*>& Selection) {
    if (Selection.empty()) return;
    const TNouElement* ref = Selection.front();
    const int l = ref->TLeft(), t = ref->TTop(), w = ref->TWidth(), h = ref->THeight();
    for (TNouElement* e : Selection) {
        switch (Command) {
        case acLeft: e->SetTLeft(l); break;
        case acRight: e->SetTLeft(l + w - e->TWidth()); break;
        case acSameWidth: e->SetTWidth(w); break;
        case acTop: e->SetTTop(t); break;
        case acBottom: e->SetTTop(t + h - e->THeight()); break;
        case acSameHeight: e->SetTHeight(h); break;
        default: break;
        }
    }
    if (Command == acSpreadHorizontally) SpreadHorizontally(Selection);
    else if (Command == acFormat) CopyFormat(Selection);
    else if (Command == acTextBaseline) AlignBaselines(Selection);
}

void ApplyGridSettings(TInforme& Report, bool Enabled, bool Visible, int Color) {
    for (int i = 0; i < Report.SectionCount(); ++i) {
        TPlanaDisseny* s = Report.Section(i);
        if (!s) continue;
        s->GEnabled = Enabled;
        s->GColor = Color;
        s->SetGVisible(Visible);
    }
    Report.ArrangeSections();
}
