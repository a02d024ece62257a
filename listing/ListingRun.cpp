// listing/ListingRun.cpp: running a listing: page production, the data walk
// and the print entry points of the report root.
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "listing/LlibreriaInformes.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/DeviceUnits.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "platform/win/WinProcess.h"
#include "xbase/Noutable.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Section states of a run.
enum { ssCapInforme, ssDetall, ssPeuInforme };

// A value that isn't Boolean counts as false here, so a condition or group expression that yields
// a number or text does not hold.
bool IsTrue(const TValor& v) { return v.VarType() == varBoolean && v.AsBoolean(); }

// The separator goes between lines and not after the last one. A null list gives an empty string,
// so callers need no check of their own.
std::string JoinLines(const TStringList* l, const char* sep) {
    std::string out;
    if (!l) return out;
    for (int i = 0; i < l->Count(); ++i) {
        if (i) out += sep;
        out += l->Get(i);
    }
    return out;
}

// The text elements holding a row of records across that is not complete.
std::vector<TNouWinControl*> WaitingLines(TComponent& Owner);

// The path and extension are dropped and the rest upper-cased, so a program started as "abc.exe"
// gives "ABC". Comparisons against this result must use upper-case literals.
std::string ProgramName() { return UpperCase(ChangeFileExt(ExtractFileName(ParamStr(0)), "")); }

// Every formula of the report's sections (external sections own theirs).
template <class F>
void ForEachFormula(TInforme& r, F f) {
    // Null section slots are skipped and controls that aren't formulas are filtered by the cast.
    // The walk cannot be stopped early, so a callback that wants the first match has to remember
    // that it already has one.
    for (int i = 0; i < r.SectionCount(); ++i)
        if (TPlanaDisseny* s = r.Section(i))
            for (int c = 0; c < s->ControlCount(); ++c)
                if (auto* fo = dynamic_cast<TFormula*>(s->Controls(c))) f(*fo);
}

}  // namespace

// When set, embedded design works on the footer of the outermost group instead of the detail;
// DesignDetailIndex makes that choice.
bool TInforme::OuterFooterDesign = false;

// ---------------------------------------------------------------------------
// General headers and designer support

void TInforme::SetTeCapInformeGeneral(bool Value) {
    // While the listing loads, only the flag is stored. Inserting a section or shifting indexes at
    // this point would disturb positions that are still being read.
    if (IsLoading()) {
        TeCapInformeGeneral = Value;
        return;
    }
    if (Value == TeCapInformeGeneral) return;
    // The selection is an index, and the insertion or removal below shifts the sections, so it is
    // cleared first.
    SelectSection(-1);
    if (Value) {
        if (n_ >= kMaxSections) throw ERangeError("Range check error");
        TPlanaDisseny* s = NewSection();
        InsertSectionAt(0, s);
        // The new section sits at index 0, so every index kept for a section that already exists
        // moves up by one. With Detall at 2 and CapPlana at 1 they become 3 and 2. An index left
        // out here would point at the neighbouring section.
        ++Detall;
        if (TeCapPlanaGeneral) ++CapPlanaGeneral;
        if (capiPeuPlana_) {
            ++CapPlana;
            ++PeuPlana;
        }
        if (capiPeuInforme_) {
            ++CapInforme;
            ++PeuInforme;
        }
        CapInformeGeneral = 0;
        s->SetExterna(true);
        bool known = false;
        // The lookup only picks a default alias. An evaluator that throws is treated like an
        // unknown identifier, so switching the header on still succeeds.
        try {
            known = Evaluator()->FindIdentifier("ini.i_cinforme") != nullptr;
        } catch (...) {
            known = false;
        }
        s->AliasExterna = known ? "ini.i_cinforme" : "INW.I_CINFORME";
        TeCapInformeGeneral = true;
        // The external design is read right away only when general headers are shown. Otherwise
        // ProducePage reads it when the run first needs it.
        if (GeneralHeadersVisible) s->ReloadExternal(nullptr);
        s->Visible = GeneralHeadersVisible;
    } else {
        // Removal mirrors the insertion: the same indexes move down by one. The order matters,
        // since CapInformeGeneral must still hold the real position when the section is taken out.
        RemoveSectionAt(CapInformeGeneral);
        --Detall;
        if (TeCapPlanaGeneral) --CapPlanaGeneral;
        if (capiPeuPlana_) {
            --CapPlana;
            --PeuPlana;
        }
        if (capiPeuInforme_) {
            --CapInforme;
            --PeuInforme;
        }
        // The largest int serves as "no such section", so no comparison with a real index can
        // match it.
        CapInformeGeneral = 2147483647;
        TeCapInformeGeneral = false;
    }
}

// Works like SetTeCapInformeGeneral, but the section goes in after the report headers instead of
// at the front, so fewer indexes move.
void TInforme::SetTeCapPlanaGeneral(bool Value) {
    if (IsLoading()) {
        TeCapPlanaGeneral = Value;
        return;
    }
    if (Value == TeCapPlanaGeneral) return;
    SelectSection(-1);
    if (Value) {
        if (n_ >= kMaxSections) throw ERangeError("Range check error");
        // The position comes after the general report header and the report's own header, where
        // they exist: 0 with neither, 1 with one, 2 with both. CapInforme lies before it and so
        // stays as it is, while Detall, the page sections and the report footer shift.
        int i = (TeCapInformeGeneral ? 1 : 0) + (capiPeuInforme_ ? 1 : 0);
        TPlanaDisseny* s = NewSection();
        InsertSectionAt(i, s);
        ++Detall;
        if (capiPeuPlana_) {
            ++CapPlana;
            ++PeuPlana;
        }
        if (capiPeuInforme_) ++PeuInforme;
        CapPlanaGeneral = i;
        s->SetExterna(true);
        bool known = false;
        try {
            known = Evaluator()->FindIdentifier("ini.i_cpagina") != nullptr;
        } catch (...) {
            known = false;
        }
        if (known) {
            s->AliasExterna = "ini.i_cpagina";
        } else {
            s->AliasExterna = "INW.I_CPAGINA";
            // With the fallback alias the condition is replaced, so that this header is left out
            // on page 1 and printed from page 2 on.
            s->Condicion()->Clear();
            s->Condicion()->Add("NUMPAGINA>1");
        }
        TeCapPlanaGeneral = true;
        if (GeneralHeadersVisible) s->ReloadExternal(nullptr);
        s->Visible = GeneralHeadersVisible;
    } else {
        RemoveSectionAt(CapPlanaGeneral);
        --Detall;
        if (capiPeuPlana_) {
            --CapPlana;
            --PeuPlana;
        }
        if (capiPeuInforme_) --PeuInforme;
        CapPlanaGeneral = 2147483647;
        TeCapPlanaGeneral = false;
    }
}

// Sets the fields directly and inserts no section, unlike SetTeCapPlanaGeneral. The caller needs a
// listing whose section 0 already is the general page header.
void TInforme::UseGeneralPageHeaderOnly() {
    TeCapPlanaGeneral = true;
    CapPlanaGeneral = 0;
    GeneralHeadersVisible = true;
}

void TInforme::GetGroupNames(TStrings& List) const {
    List.Clear();
    // Group g has its header at Detall - g and its footer at Detall + g, with group 1 innermost.
    // The names are taken from the footers and listed from the innermost group outward.
    for (int g = 1; g <= NumeroGrups; ++g)
        if (TPlanaDisseny* s = Section(Detall + g)) List.Add(s->Caption);
}

// Section title bars are the designer's windows: only the index is kept here.
void TInforme::SelectSection(int Index) { selectedSection_ = Index; }

// Detall + NumeroGrups is the footer of the outermost group. Without groups both choices give the
// detail itself.
int TInforme::DesignDetailIndex() const { return OuterFooterDesign ? Detall + NumeroGrups : Detall; }

// Remembers the current height and switches the section to its design height, if it has one; -1
// means none is set. RestoreDesignDetailHeight puts the remembered height back, so the two belong
// in a pair, with DesignDetailIndex giving the same answer for both.
void TInforme::SaveDesignDetailHeight() {
    if (!IsEmbeddedDesign()) return;
    TPlanaDisseny* s = Section(DesignDetailIndex());
    if (!s) return;
    savedDesignHeight_ = s->THeight();
    if (s->DesignHeight != -1) s->SetTwipsBounds(s->TLeft(), s->TTop(), s->TWidth(), s->DesignHeight);
}

void TInforme::RestoreDesignDetailHeight() {
    if (!IsEmbeddedDesign()) return;
    if (TPlanaDisseny* s = Section(DesignDetailIndex()))
        s->SetTwipsBounds(s->TLeft(), s->TTop(), s->TWidth(), savedDesignHeight_);
    // The left edge of the sections is set back to 0 as well, not just that of the section whose
    // height was saved.
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) s->SetLeft(0);
}

// ---------------------------------------------------------------------------
// Setters of print jobs

std::unique_ptr<TPrinter> TInforme::SetPrinter(std::unique_ptr<TPrinter> Value) {
    // The old printer is moved out first and handed to the caller, who then owns it. Passing null
    // doesn't leave the report without a printer: NewOwnPrinter makes one.
    std::unique_ptr<TPrinter> previous = std::move(printer_);
    if (Value) printer_ = std::move(Value);
    else NewOwnPrinter();
    return previous;
}

TPrinter* TInforme::JobPrinter() const { return printer_.get(); }

void TInforme::SetDecimals(int Value) {
    if (Value < 0 || Value > 200) throw Exception(DllText(fitxerIdioma_, 45017));
    decimals = Value;
}

namespace {
// The first margin ever set is also kept as the original. -1000000 marks an original not yet set,
// so a later change of the margin leaves the original alone.
void SetMargin(int& margin, int& first, int value) {
    margin = value;
    if (first == -1000000) first = value;
}
}  // namespace

void TInforme::SetMarIz(int Twips) { SetMargin(MarIz, OriginalMarIz, Twips); }
void TInforme::SetMarDe(int Twips) { SetMargin(MarDe, OriginalMarDe, Twips); }
void TInforme::SetMarSu(int Twips) { SetMargin(MarSu, OriginalMarSu, Twips); }
void TInforme::SetMarIn(int Twips) { SetMargin(MarIn, OriginalMarIn, Twips); }

TFormula* TInforme::FindFormulaById(const std::string& Id) const {
    TFormula* found = nullptr;
    ForEachFormula(const_cast<TInforme&>(*this), [&](TFormula& f) {
        // A formula with PromptId 0 has no identifier and can't be found, even by "0". With
        // duplicates the first in section order wins. The number is compared as text, so "07" does
        // not match 7.
        if (!found && f.PromptId != 0 && std::to_string(f.PromptId) == Id) found = &f;
    });
    return found;
}

// ---------------------------------------------------------------------------
// Pages

void TInforme::SetBuiltin(const char* Name, const TValor& Value) {
    // A name the evaluator doesn't know is passed over silently.
    if (TIdenVariable* v = BuiltinVariable(Name)) v->Valor = Value;
}

// The state steers the whole record walk: -g means the header of group g comes next, 0 means
// detail records, and g means the footer of group g comes next. Change it through this method, so
// that GrupoActual in the report's expressions stays in step with it.
void TInforme::SetGroupState(int State) {
    groupState_ = State;
    SetBuiltin("GrupoActual", TValor(State));
}

// True only while the printer has a job open and the page is drawn on that printer's own canvas.
// Any other canvas counts as a preview in ProducePage.
bool TInforme::PageHasPrinterCanvas() const {
    TPrinter* p = devicePrinter();
    return canvas_ && p && p->Printing() && canvas_ == p->Canvas();
}

// Vertical twips run downward as negative numbers, so heights and the remaining room are negative
// and "fits" means room <= height. With Top -1000 and Bottom -15000 the room is -14000: a section
// of -14000 fits, but fails the strict test, which wants space left over. A missing section counts
// as height 0.
bool TInforme::Fits(int Index, bool Strict) const {
    TPlanaDisseny* s = Section(Index);
    int h = s ? s->THeight() : 0;
    int room = cur_.Bottom - cur_.Top;
    return Strict ? room < h : room <= h;
}

// A missing section gives false. Callers often write "fits or condition fails", which lets a
// section that won't print go through PrintSection without needing room.
bool TInforme::ConditionHolds(int Index) {
    TPlanaDisseny* s = Section(Index);
    return s && IsTrue(s->EvaluateCondition());
}

// The formula is evaluated on the record that is current at the moment of the call. RecordLoop
// therefore has to be on the right record before it asks for a group's value.
TValor TInforme::GroupValue(int Index) {
    TPlanaDisseny* s = Section(Index);
    if (!s) throw ERangeError("Range check error");
    return Evaluator()->EvaluateText(JoinLines(s->Formula(), "\r\n"));
}

// Evaluates the section, prints it at the cursor and moves the cursor down by its height. It
// doesn't test for room; the caller does that with Fits. A section whose condition fails takes no
// space and triggers neither its page break nor the end-of-section work.
void TInforme::PrintSection(int Index) {
    TPlanaDisseny* s = Section(Index);
    if (!s) return;
    s->ClearEvaluated();
    if (!FastPrint) s->Evaluate();
    if (ConditionHolds(Index)) {
        bool general = (TeCapInformeGeneral && Index == CapInformeGeneral) ||
                       (TeCapPlanaGeneral && Index == CapPlanaGeneral);
        // A suppressed general header isn't drawn, but its height is still taken below, so the
        // rest of the page stays where it would be with the header.
        if (!(general && GeneralHeadersSuppressed)) {
            TRect area{pageCopy_.Left, pageCopy_.Top, pageCopy_.Right, pageCopy_.Bottom};
            // Without an active canvas the section still runs, with null as its target. That is
            // how RunToPage goes through pages without drawing them.
            TCanvas* canvas = canvas_ && canvas_->Active() ? canvas_ : nullptr;
            s->PrintOn(canvas, cur_.Left, cur_.Top, area);
            if (OnSectionPrinted) OnSectionPrinted(*this, Index, TextModeOutput() ? nullptr : canvas, cur_.Left, cur_.Top);
        }
        cur_.Top += s->THeight();
        // A section with SaltPlana ends the page after itself: full_ stops the loops once this
        // section is done.
        if (s->SaltPlana) full_ = true;
        if (ExportWriter) ExportWriter->EndOfSection(*this);
        EndOfSection();
    } else if (Index == Detall && RegHoritzontals > 1) {
        // With records across, RecordLoop moves the cursor back up by the detail's height to fill
        // the row. A detail that took no height would upset that arithmetic, so the run stops
        // instead.
        throw Exception("A records-across detail cannot have a false condition");
    }
}

// Prints at a fixed height in the full page frame, without the room reserved for the footer, and
// puts the cursor back afterwards, also when printing throws. Footers use it so that the body's
// position is unaffected.
void TInforme::PrintAt(int Index, int Top) {
    TFrame keep = cur_;
    cur_ = page_;
    cur_.Top = Top;
    try {
        PrintSection(Index);
    } catch (...) {
        cur_ = keep;
        throw;
    }
    cur_ = keep;
}

// A device page has no bottom: its footer follows the text printed so far
// instead of feeding paper down to the endless page's end.
int TInforme::FooterBottom(int Index) const {
    // Callers subtract the section's height from this result. On a device page with the cursor at
    // -4800 and a footer of -480 the bottom is -5280, and subtracting -480 gives -4800 again,
    // right after the text.
    if (!RawDeviceText) return page_.Bottom;
    const TPlanaDisseny* s = Section(Index);
    return cur_.Top + (s ? s->THeight() : 0);
}

// Prints either the page footer or, when SustituirPerPeu names a group, that group's footer in its
// place at the bottom of the page.
void TInforme::PrintPageFooter() {
    if (!SustituirPerPeu) {
        if (capiPeuPlana_)
            if (TPlanaDisseny* s = Section(PeuPlana)) PrintAt(PeuPlana, FooterBottom(PeuPlana) - s->THeight());
        return;
    }
    int g = SustituirPerPeu, foot = Detall + g;
    TPlanaDisseny* s = Section(foot);
    if (!s) return;
    int top = FooterBottom(foot) - s->THeight();
    // State -g means that group g has just closed and its header is due. A footer with SaltPlana
    // was then already printed in the body by RecordLoop, so printing it here would repeat it.
    if (s->SaltPlana && groupState_ == -g) return;
    PrintAt(foot, top);
    // RecordLoop left this footer pending and ended the page so that it could be printed here. Now
    // that it is out, the state moves on to the next group outward.
    if (groupState_ == g) {
        SetGroupState(g + 1);
        if (groupState_ > NumeroGrups) {
            // After the outermost footer the walk returns from the last record of the group to the
            // one read ahead. A true result means there is none and the report footer is next;
            // otherwise the headers start again from the outermost group.
            if (MoveNext(toLastAccessed)) {
                SetGroupState(0);
                sectionState_ = ssPeuInforme;
                full_ = true;
            } else {
                SetGroupState(-NumeroGrups);
            }
        }
    }
}

// Runs once per run and only for a preview: without a canvas, on the printer's own canvas or while
// exporting, the check is just marked as done.
void TInforme::CheckLayoutFits() {
    if (layoutChecked_) return;
    if (!canvas_ || PageHasPrinterCanvas() || Exporting()) {
        layoutChecked_ = true;
        return;
    }
    if (capiPeuInforme_)
        if (TPlanaDisseny* s = Section(CapInforme))
            if (s->THeight() < page_.Bottom - page_.Top) throw Exception(DllText(fitxerIdioma_, 45031));
    // Ten twips of excess width are tolerated. The detail counts once for each record across, so a
    // detail of 4000 with three across needs 12000. Hidden sections and those without height are
    // skipped.
    int room = page_.Right - page_.Left + 10;
    for (int i = 0; i < n_ && !layoutChecked_; ++i) {
        TPlanaDisseny* s = sections_[static_cast<size_t>(i)];
        if (!s) continue;
        int width = i == Detall ? s->TWidth() * std::max(1, RegHoritzontals) : s->TWidth();
        if (width <= room || !s->Visible || -s->THeight() <= 0) continue;
        // Set before asking, so that the loop ends after the first section that is too wide and
        // the user sees one question per run at most.
        layoutChecked_ = true;
        const std::string caption = DllText(fitxerIdioma_, 40002), text = DllText(fitxerIdioma_, 45011);
        const bool go = LayoutQuestion ? LayoutQuestion(caption, text)
                                       : AskDesignerQuestion(caption, text, kAskOk | kAskCancel) == kMrOk;
        if (!go) Abort();
    }
    layoutChecked_ = true;
}

// Called between sections so that a run can be stopped halfway. It stops the run by throwing
// EAbort, after setting pagesProduced_ to 0 so that the next request begins from the first record.
void TInforme::CheckAbort() {
    if (BackgroundJob) {
        AbortRequest = CancelRequest;
        if (!CancelRequest) {
            // A background job serves one request per call, with the plain print request ahead of
            // the quick one. The flag is cleared before the handler is called, so a handler that
            // leads back here doesn't start the same request again.
            if (PrintRequest) {
                PrintRequest = false;
                if (!SyncPrintRequest) ListingNotBuilt("Handing a print request to the background job");
                SyncPrintRequest();
            } else if (QuickPrintRequest) {
                QuickPrintRequest = false;
                if (!SyncQuickPrintRequest) ListingNotBuilt("Handing a quick-print request to the background job");
                SyncQuickPrintRequest();
            }
            return;
        }
        CancelRequest = false;
        pagesProduced_ = 0;
        noData_ = false;
        // This text is a marker: PrintNextPage compares against it to tell a stopped job from
        // other aborts and keeps it in LastRunError.
        throw EAbort("KV_STOP_THREAD");
    }
    // Escape assigns the value of EscapeCancels, so the key has no effect as a stop when that
    // setting is false.
    if (EscapeKeyDown && EscapeKeyDown()) AbortRequest = EscapeCancels;
    if (CancelRequest) AbortRequest = true;
    if (!AbortRequest) return;
    CancelRequest = false;
    pagesProduced_ = 0;
    noData_ = false;
    SetTextModePrepared(false);
    throw EAbort("Operation aborted");
}

// Ends in a throw on every path, so nothing after a call to it runs. PrintNextPage must have
// restored the painter, recorded LastRunError and dropped the canvas before it gets here.
void TInforme::FailPage() {
    canvasTextMode_ = false;
    for (TNouWinControl* t : WaitingLines(*this)) {   // the rows still waiting go
        t->HasPendingLine = false;
        t->PendingLine.clear();
    }
    CloseData();
    pagesProduced_ = 0;   // the next request starts the run again
    throw EListingRun(42004, DllText(fitxerIdioma_, 42004));
}

namespace {

// The text elements of the report holding a row of records that is not
// complete yet, from the top of the page down.
std::vector<TNouWinControl*> WaitingLines(TComponent& Owner) {
    // The walk starts at the report and goes down into sections only. Elements owned by an
    // external section are found that way, while children of other components are not searched.
    std::vector<TNouWinControl*> waiting;
    std::function<void(TComponent&)> visit = [&](TComponent& c) {
        for (int i = 0; i < c.ComponentCount(); ++i) {
            TComponent* child = c.Components(i);
            if (auto* t = dynamic_cast<TNouWinControl*>(child); t && t->HasPendingLine) waiting.push_back(t);
            if (dynamic_cast<TPlanaDisseny*>(child)) visit(*child);   // external sections own their elements
        }
    };
    visit(Owner);
    // Positions grow more negative down the page, so descending order is top to bottom. Device
    // output can feed lines forward but not back, hence the sort. It is stable, so elements on the
    // same line keep the order in which they were found.
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const TNouWinControl* a, const TNouWinControl* b) { return a->PendingY > b->PendingY; });
    return waiting;
}

}  // namespace

// Sends out the rows still incomplete when the page ends. Each element is cleared before its line
// is written, and outside text mode the text is dropped, so nothing carries over to the next page.
void TInforme::DrawDeferredItems() {
    for (TNouWinControl* t : WaitingLines(*this)) {
        t->HasPendingLine = false;
        const std::string line = std::move(t->PendingLine);
        t->PendingLine.clear();
        if (!TextModeOutput()) continue;
        TPlanaDisseny* s = t->Section();
        EmitTextModeLine(t->PendingY, t->PendingPas, line, s ? &s->Font : nullptr);
    }
}

// Writes one line either to the canvas, as text in a printer font, or to the raw device buffer
// when rawOut_ is set. The raw path needs lines to come from top to bottom, since its position
// only moves forward.
void TInforme::EmitTextModeLine(int Y, TPasFont Pitch, const std::string& Text, const TListingFont* SectionFont) {
    if (!rawOut_) {
        if (!canvasTextMode_ || !canvas_ || !canvas_->Active())
            throw Exception("A text-mode line has neither a device nor a canvas to go to");
        TFont font;
        if (SectionFont) {
            font.Name = SectionFont->Name;
            font.Size = std::max(1, SectionFont->Size());
            font.Color = static_cast<TColor>(SectionFont->Color);
            font.Style = SectionFont->Style;
        }
        PickPrinterFont(font, PrinterFonts, Pitch, TextModeFont);
        std::string t = Text;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        QPainter* p = canvas_->Painter();
        const int dpiX = p->device()->logicalDpiX(), dpiY = p->device()->logicalDpiY();
        // Twips become device pixels at 1440 to the inch, and the sign of Y is turned because Qt
        // counts downward as positive. At 600 dpi, Y -720 is half an inch down and becomes 300.
        const double x = static_cast<double>(TextModeOriginX()) * dpiX / 1440;
        const double y = -static_cast<double>(Y) * dpiY / 1440;
        p->save();
        p->setFont(ToQFont(font));
        p->setPen(ToQColor(font.Color));
        p->drawText(QRectF(x, y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                    ToQString(t));
        p->restore();
        return;
    }
    std::string& out = *rawOut_;
    auto sequence = [&](int n) {
        if (!DeviceSequence) ListingNotBuilt("Device escape sequences (no device table installed)");
        out += DeviceSequence(n);
    };
    for (int line = rawNextY_ * -6 / 1440, target = Y * -6 / 1440; line < target; ++line) out += "\r\n";
    const bool wide = Pitch == cpi6 || Pitch == cpi5, underline = (rawStyle_ & 4) != 0, red = IsRedColour(rawColour_);
    // Each sequence sent before the text has a partner sent after it: 3 with 4, 5 with 6, 7 with
    // 8. Leaving out a partner would carry the setting over into the following lines.
    if (wide) sequence(3);
    if (underline) sequence(5);
    if (red) sequence(7);
    std::string t = Text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // The line's text pieces go through the device's conversion; the
    // sequences between them do not.
    size_t pieceStart = out.size();
    // Replaces the text written since pieceStart with its converted form, which may differ in
    // length. pieceStart itself isn't moved, so whoever goes on writing after a flush has to set
    // it anew.
    auto flushPiece = [&] {
        if (DeviceTextConversion && out.size() > pieceStart) {
            const std::string piece = out.substr(pieceStart);
            out.resize(pieceStart);
            out += DeviceTextConversion(piece);
        }
    };
    // The sign "¬" (code 172) is a blank; followed by 0..3 it also sends
    // sequence 9, 11, 12 or 13 there, and the digit becomes a blank too.
    static const int kMarkSequence[] = {9, 11, 12, 13};
    // The sign is recognised both as the UTF-8 pair C2 AC and as the single byte 172; the pair is
    // tested first so that both its bytes are consumed. "A¬2B" sends "A", then sequence 12, then
    // two blanks and "B", so sign and digit keep their two columns.
    for (size_t i = 0; i < t.size(); ++i) {
        size_t next = std::string::npos;
        if (static_cast<unsigned char>(t[i]) == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0xAC)
            next = i + 2;
        else if (static_cast<unsigned char>(t[i]) == 172)
            next = i + 1;
        if (next == std::string::npos) {
            out += t[i];
            continue;
        }
        // Sets i to the last byte of the sign, since the loop's own increment then moves past it.
        // With a digit after the sign, one more step skips the digit.
        i = next - 1;
        if (next < t.size() && t[next] >= '0' && t[next] <= '3') {
            flushPiece();
            sequence(kMarkSequence[t[next] - '0']);
            // Taken after the sequence and before the two blanks, so the blanks belong to the next
            // piece of text and the sequence stays out of the conversion.
            pieceStart = out.size();
            out += "  ";
            ++i;
        } else {
            out += ' ';
        }
    }
    flushPiece();
    if (wide) sequence(4);
    if (underline) sequence(6);
    if (red) sequence(8);
    out += "\r\n";
    // The line just written ended with a line feed, so the next free line starts 240 twips lower.
    rawNextY_ = Y - 240;
}

// Collects the whole run in memory and hands it to the printer in one piece at the end. A run that
// fails halfway therefore sends nothing.
void TInforme::PrintRawText(bool CloseDataAfter) {
    RecordsRead = 0;
    TPrinter* printer = JobPrinter();
    if (!dataOpen_) OpenData();
    std::string out;
    rawOut_ = &out;
    rawNextY_ = 0;
    // Clears rawOut_ on every way out, including a throw. The pointer refers to a local string, so
    // leaving it set would make later text-mode lines write to memory that is gone.
    struct RawEnd {
        std::string*& p;
        ~RawEnd() { p = nullptr; }
    } rawEnd{rawOut_};
    try {
        AbortRequest = false;
        // The device page has no end: the whole run is one page.
        for (int p = 1; PrintPage(nullptr, p); ++p) {
        }
        rawOut_ = nullptr;
        // An empty run leaves noData_ set and no page counted; the printer then gets no job.
        if (!(noData_ && pagesProduced_ == 0)) {
            printer->Title = JobTitle;
            printer->Copies = std::max(1, Copies);
            printer->WriteRaw(out);
        }
    } catch (...) {
        // After an error the data is closed whatever CloseDataAfter says. On success the caller
        // decides, so that several runs can share the open data.
        CloseData();
        throw;
    }
    if (CloseDataAfter) CloseData();
}

void TInforme::DrawLabelOutlines() {
    TPlanaDisseny* d = Section(Detall);
    if (!canvas_ || !canvas_->Active() || !d) return;
    QPainter* p = canvas_->Painter();
    p->save();
    // The painter is scaled to twips with the vertical axis turned, so the rectangles below can
    // use page coordinates as they are. The pen width of 0 keeps the lines one pixel wide under
    // this scaling.
    p->scale(p->device()->logicalDpiX() / 1440.0, -p->device()->logicalDpiY() / 1440.0);
    QPen pen(QColor(0xC0, 0xC0, 0xC0));
    pen.setStyle(Qt::DashLine);
    pen.setWidth(0);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    int w = d->TWidth(), h = d->THeight();
    // labelSkipTop_ is taken off again, so the outlines start at the top of the sheet and include
    // the label rows being skipped.
    int top = page_.Top - labelSkipTop_;
    // Heights must be negative for the loop to move down; the test h < 0 keeps a detail without
    // height from looping for ever. Only rows that fit completely above the bottom are drawn.
    for (int y = top; h < 0 && y + h >= page_.Bottom; y += h)
        for (int c = 0; c < RegHoritzontals; ++c) p->drawRect(QRect(page_.Left + c * w, y, w, h));
    p->restore();
}

// For places where the run can't go on without the section: it throws where Section would give
// null.
TPlanaDisseny* TInforme::RunSection(int Index) const {
    TPlanaDisseny* s = Section(Index);
    if (!s) throw ERangeError("Range check error");   // indexes of a damaged listing
    return s;
}

bool TInforme::IsFinished() const {
    return sectionState_ == ssPeuInforme && footerDone_ && pagesProduced_ > 0;
}

// Produces the next page and returns whether more follow. Data is opened on demand, and an
// inactive canvas is treated as none. Errors inside the page leave as one exception type through
// FailPage, with the cause in LastRunError.
bool TInforme::PrintNextPage(TCanvas* Canvas) {
    deferredText_ = false;
    canvasTextMode_ = false;
    SetTextModePrepared(false);
    if (!dataOpen_) OpenData();
    canvas_ = Canvas && Canvas->Active() ? Canvas : nullptr;
    bool more = true;
    QPainter* painter = canvas_ ? canvas_->Painter() : nullptr;
    // Saved because ProducePage may set a clip for the preview. The restore has to happen on the
    // error paths too, before canvas_ is cleared and FailPage throws.
    if (painter) painter->save();
    try {
        more = ProducePage(canvas_);
    } catch (const EAbort& e) {
        // Stopped by the person (a cancel, a refused question): text 42004
        // says so in the user's language; a stopped background job keeps its
        // marker for the job's owner.
        LastRunError = std::string(e.what()) == "KV_STOP_THREAD" ? e.what() : std::string();
        if (painter) painter->restore();
        ClearDeferredTexts();
        canvas_ = nullptr;
        FailPage();
    } catch (const std::exception& e) {
        LastRunError = e.what();
        if (painter) painter->restore();
        ClearDeferredTexts();
        canvas_ = nullptr;
        FailPage();
    } catch (...) {
        LastRunError.clear();
        if (painter) painter->restore();
        ClearDeferredTexts();
        canvas_ = nullptr;
        FailPage();
    }
    if (painter) painter->restore();
    // Must come before canvasTextMode_ is cleared below, as EmitTextModeLine refuses a canvas line
    // without it.
    DrawDeferredItems();
    if (deferredText_) {
        if (canvas_) DrawDeferredTexts(*canvas_);
        ClearDeferredTexts();
    }
    canvasTextMode_ = false;
    canvas_ = nullptr;
    return more;
}

// Builds the page in a fixed order: frame, start of the run on the first page, counters, report
// header, page header, repeated group headers, records, footers. full_ ends the page, while
// sectionState_ and groupState_ carry the position over to the next one.
bool TInforme::ProducePage(TCanvas* Canvas) {
    full_ = false;
    result_ = true;
    // Page frame.
    TPrinterDevice device = runDevice();
    TDeviceArea area = PrintableAreaTwips(device);
    TListingPoint size = PhysicalPageSizeTwips(device);
    // The margins are measured from the paper's edge and the printer draws from the corner of its
    // printable area, so that area's offset is subtracted. For a preview it is added back further
    // down.
    page_.Top = MarSu - area.Top;
    page_.Left = MarIz - area.Left;
    page_.Bottom = size.Y - MarIn - area.Top;
    page_.Right = size.X - MarDe - area.Left;
    // Continuous paper in text mode: sections take whole lines.
    if (ProgramName() != "VELMORA" && FuenteAlternativa && TextModeRounding) {
        // True for page lengths within 120 twips of whole inches. A length of 15840 leaves 0 and
        // qualifies, while 16838 leaves 998 and doesn't.
        int rest = std::abs(PageSizeFromMillimetres(device).Y) % 1440;
        if (rest < 120 || rest > 1320)
            for (int i = 0; i < n_; ++i)
                if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) {
                    int h = s->THeight();
                    // Rounds the height away from zero to whole lines of 240 twips: -500 gives
                    // -739 / 240 = -3, so -720. The test before it leaves exact multiples alone.
                    if (h % 240 != 0) s->SetTwipsBounds(s->TLeft(), s->TTop(), s->TWidth(), ((h - 239) / 240) * 240);
                }
    }
    frameHeight_ = page_.Bottom - page_.Top;
    // Each skipped row is as high as all sections together. Two rows of -1440 lower the top by
    // 2880 twips. The request is set back to 0, so only the first page is shifted.
    if (SkipLabelRows > 0) {
        int sum = 0;
        for (int i = 0; i < n_; ++i)
            if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) sum += s->THeight();
        labelSkipTop_ = SkipLabelRows * sum;
        page_.Top += labelSkipTop_;
        SkipLabelRows = 0;
    }
    bool preview = Canvas && !PageHasPrinterCanvas();
    // A pass without a canvas also counts as preview for the report's expressions, not just a page
    // drawn on screen.
    SetBuiltin("EnPreview", TValor(!Canvas || preview));
    SetBuiltin("TITULOLISTADO", TValor(ListingTitle));
    SetBuiltin("DECIMALESMONEDA", TValor(ShowInEuros ? 2 : 0));
    SetBuiltin("ModoGrafico", TValor(!FuenteAlternativa));
    if (preview) {
        page_.Left += area.Left;
        page_.Right += area.Left;
        page_.Top += area.Top;
        page_.Bottom += area.Top;
        // The printable part in paper coordinates, used below to clip the preview to what the
        // printer could reach.
        printable_ = {area.Left, area.Top, size.X - area.Right, size.Y - area.Bottom};
    }
    deferredText_ = RegHoritzontals >= 2 && !RegistresDreta && FuenteAlternativa;
    if (deferredText_) ClearDeferredTexts();
    // Printer fonts on the printer's own page: texts go out a line at a time.
    canvasTextMode_ = FuenteAlternativa && !RawDeviceText && PageHasPrinterCanvas() && !deferredText_ &&
                      devicePrinter()->Orientation() == poPortrait;
    noData_ = false;

    // Everything in this block happens once per run. pagesProduced_ at 0 is the mark of a new run,
    // which is why every cancel or failure sets it back to 0.
    if (pagesProduced_ == 0) {
        endOfData_ = false;
        ClearEvaluated();
        layoutChecked_ = false;
        mainDef_ = nullptr;
        for (TAliasDef* d : aliasDefs_)
            if (SameText(d->Alias, NomTaulaPrincipal)) {
                mainDef_ = d;
                break;
            }
        if (!mainDef_) throw Exception("Alias principal no trobat: " + NomTaulaPrincipal);
        main_ = mainDef_->Taula();
        if (!main_) throw Exception("Error Alias " + mainDef_->Alias + " no assignat");
        // MoveNext returns true when there is no record. An empty run returns here with noData_
        // set and no page counted, the combination that the print methods test for.
        if (MoveNext(toFirst)) {
            noData_ = true;
            return false;
        }
        DllLoadDateNames(fitxerIdioma_, idioma);
        AbortRequest = false;
        SetIdioma(idioma);
        // Amounts shown as money take the listing's decimals for this run.
        FormatSettings.CurrencyDecimals = decimals;
        NotifyRunEvent(1, "");
        sectionState_ = (capiPeuInforme_ || TeCapInformeGeneral) ? ssCapInforme : ssDetall;
        footerDone_ = false;
        CheckLayoutFits();
        // Starts with the header of the outermost group. Without groups this is 0, and the run
        // goes straight to the detail.
        SetGroupState(-NumeroGrups);
        SetBuiltin("Pagina", TValor(0));
        // A null value means that the group has no current value yet, so it can't be taken for
        // unchanged.
        for (auto& v : groupValues_) v = TValor::Null();
    }
    if (RawDeviceText) page_.Bottom = kRawDeviceBottom;
    if (OnPageStart) OnPageStart(*this, Canvas, pagesProduced_ + 1);
    cur_ = page_;
    if (!RegistresDreta) colOrigin_ = cur_;
    pageCopy_ = page_;
    // Asking for a page after the report has ended returns before the counters move, so no empty
    // page is counted.
    if (sectionState_ == ssPeuInforme && footerDone_) return false;
    CheckAbort();
    if (preview && ClipPreview) {
        QPainter* p = Canvas->Painter();
        double sx = p->device()->logicalDpiX() / 1440.0, sy = -p->device()->logicalDpiY() / 1440.0;
        p->setClipRect(QRectF(printable_.Left * sx, printable_.Top * sy, (printable_.Right - printable_.Left) * sx,
                              (printable_.Bottom - printable_.Top) * sy)
                           .normalized());
    }
    // Page counters.
    bool first = pagesProduced_ == 0;
    if (first) SetBuiltin("Pagina", TValor(0));
    ++pagesProduced_;
    SetBuiltin("NumPagina", TValor(pagesProduced_));
    if (LinedPaper) LinedPaperState = 0;
    {
        // Pagina goes up from its current value and can be set back to 1 by a group header with
        // IniNumPlana, whereas NumPagina counts the pages of the run without such resets.
        TIdenVariable* p = BuiltinVariable("Pagina");
        SetBuiltin("Pagina", TValor(p ? p->Valor.AsInteger() + 1 : 1));
    }
    if (OnNewPage) OnNewPage(*this);
    NotifyRunEvent(2, "");
    // The state on entering the page decides which group headers are repeated below, before
    // RecordLoop moves it on.
    int startState = groupState_;

    // Report header.
    if (sectionState_ == ssCapInforme) {
        if (first && TeCapInformeGeneral) {
            TPlanaDisseny* g = Section(CapInformeGeneral);
            if (g && !g->LoadedExternal) g->ReloadExternal(nullptr);
            if (!g || !g->LoadedExternal) throw Exception("The general report header could not be read");
            PrintSection(CapInformeGeneral);
        }
        if (capiPeuInforme_) {
            // The strict test keeps some room free below the header. If it doesn't fit, the
            // section state stays as it is, so the next page tries it again.
            if (Fits(CapInforme, true) || !ConditionHolds(CapInforme)) {
                PrintSection(CapInforme);
                sectionState_ = ssDetall;
            } else {
                // A header taller than the whole page would wait for ever.
                if (RunSection(CapInforme)->THeight() <= frameHeight_) throw Exception(DllText(fitxerIdioma_, 45031));
                full_ = true;
            }
        } else {
            sectionState_ = ssDetall;
        }
    }
    // Page header.
    if (!full_ && (sectionState_ == ssDetall || sectionState_ == ssPeuInforme) &&
        (capiPeuPlana_ || SustituirPerCap || TeCapPlanaGeneral || SustituirPerPeu)) {
        if (TeCapPlanaGeneral) {
            TPlanaDisseny* g = Section(CapPlanaGeneral);
            if (g && !g->LoadedExternal) {
                g->ReloadExternal(nullptr);
                for (int c = 0; g->LoadedExternal && c < g->ControlCount(); ++c)
                    if (auto* f = dynamic_cast<TFormula*>(g->Controls(c))) f->RefitOnFontChange = false;
            }
            if (!g || !g->LoadedExternal) throw Exception("The general page header could not be read");
            PrintSection(CapPlanaGeneral);
            colOrigin_ = cur_;
        }
        if (SustituirPerCap) {
            // In state -g the group's header is due anyway and RecordLoop prints it at the top of
            // the body; printing it here as page header would show it twice.
            if (groupState_ != -SustituirPerCap) {
                PrintSection(Detall - SustituirPerCap);
                colOrigin_ = cur_;
            }
        } else if (capiPeuPlana_) {
            PrintSection(CapPlana);
            colOrigin_ = cur_;
        }
        if (SustituirPerPeu) {
            // Reserves room for the footer that will stand at the bottom. With Bottom at -15000
            // and a footer of -600 the body ends at -14400. Heights are negative, so subtracting
            // raises the bottom.
            cur_.Bottom -= RunSection(Detall + SustituirPerPeu)->THeight();
            colOrigin_ = cur_;
        } else if (capiPeuPlana_) {
            cur_.Bottom -= RunSection(PeuPlana)->THeight();
            colOrigin_ = cur_;
        }
    }
    // Repeated group headers.
    // After the data nothing is left for a repeated header to head.
    if (!first && !full_ && sectionState_ != ssPeuInforme) RepeatGroupHeaders(startState);
    // Where the body begins. EndOfReportAndFooter compares the cursor with it to see whether
    // anything was printed below the headers.
    bodyTop_ = cur_.Top;
    // Records across.
    if (SkipLabelColumns > 0) {
        // The count is held to the last column, so at least one label is left in the row: with
        // three across and five to skip, the first record goes to column 3. The setting is used up
        // by this page.
        column_ = std::min(SkipLabelColumns, std::max(1, RegHoritzontals) - 1) + 1;
        SkipLabelColumns = 0;
    } else {
        column_ = 1;
    }
    // Only the report footer is left on such a page, so RecordLoop must not look for more records.
    if (sectionState_ == ssPeuInforme) endOfData_ = true;
    if (RegHoritzontals > 1 && !Exporting() && preview) DrawLabelOutlines();
    RecordLoop();
    EndOfReportAndFooter();
    return result_;
}

void TInforme::RepeatGroupHeaders(int StartState) {
    // Finds the innermost group that is still open. State -2 means headers 2 and 1 are yet to
    // come, so repeating starts at 3; state 0 repeats from 1; state 2 means group 1 is already
    // closed, so it repeats from 2. The loop runs from the outermost group down to this one.
    int lowest = StartState < 0 ? -StartState + 1 : StartState == 0 ? 1 : StartState;
    for (int g = NumeroGrups; g >= lowest && !full_; --g) {
        int hdr = Detall - g;
        TPlanaDisseny* s = Section(hdr);
        if (!s || !s->Repetir || Exporting()) continue;
        CheckAbort();
        if (Fits(hdr, false) || !ConditionHolds(hdr)) {
            PrintSection(hdr);
            colOrigin_ = cur_;
        } else {
            full_ = true;
        }
    }
}

// Walks the records as a state machine, one turn per state: footers while groupState_ is positive,
// headers while it is negative, details at 0. It stops when the page is full or the data has ended
// with no group left open, and the next page resumes from the same state.
void TInforme::RecordLoop() {
    TPlanaDisseny* detail = RunSection(Detall);
    const int detW = detail->TWidth(), detH = detail->THeight();
    const int across = std::max(1, RegHoritzontals);
    while (!full_) {
        if (endOfData_ && groupState_ == 0) break;
        CheckAbort();
        // Footers, on the last record of the ending group.
        while (groupState_ > 0 && !full_) {
            int g = groupState_;
            int foot = Detall + g;
            CheckAbort();
            // A footer that doesn't fit stays pending: the state isn't changed, so it comes first
            // in the body of the next page.
            if (!Fits(foot, false) && ConditionHolds(foot)) {
                full_ = true;
                break;
            }
            // This group's footer stands in for the page footer, so the page ends here and
            // PrintPageFooter prints it at the bottom and moves the state on.
            if (SustituirPerPeu == g && !RunSection(foot)->SaltPlana) {
                full_ = true;
                break;
            }
            PrintSection(foot);
            ++g;
            SetGroupState(g);
            if (g > NumeroGrups) {
                // All footers are printed, on the group's last record. toLastAccessed switches
                // between that record and the one read ahead; here it returns to the newer one, or
                // gives true if the data has ended.
                if (MoveNext(toLastAccessed)) {
                    SetGroupState(0);
                    full_ = true;
                } else {
                    SetGroupState(-NumeroGrups);
                    if (RunSection(Detall - NumeroGrups)->SaltPlanaAbans) full_ = true;
                }
                break;
            }
            // At the end of the data every group closes, so the next footer outward follows
            // without comparing values.
            if (endOfData_) continue;
            TPlanaDisseny* next = RunSection(Detall + g);
            TValor v = GroupValue(Detall + g);
            if (next->CambioBooleano) {
                if (!IsTrue(v)) {
                    SetGroupState(1 - g);
                    MoveNext(toLastAccessed);
                    if (RunSection(Detall + groupState_)->SaltPlanaAbans) full_ = true;
                } else if (next->SaltPlanaAbans) {
                    full_ = true;
                }
            } else if (groupValues_[static_cast<size_t>(g)].IsNull() ||
                       !ValuesEqualExact(v, groupValues_[static_cast<size_t>(g)])) {
                groupValues_[static_cast<size_t>(g)] = v;
            } else {
                MoveNext(toLastAccessed);
                // The outer group goes on, so the new headers start one level inside it. With g =
                // 3 unchanged the state becomes -2: headers 2 and 1 follow, then the details.
                SetGroupState(1 - g);
                if (RunSection(Detall + groupState_)->SaltPlanaAbans) full_ = true;
            }
        }
        // Headers, on the first record of the new group.
        while (groupState_ < 0 && !full_) {
            CheckAbort();
            int hdr = Detall + groupState_;
            TPlanaDisseny* s = RunSection(hdr);
            bool cond = true;
            std::string text = JoinLines(s->Condicion(), "");
            if (!Trim(text).empty()) {
                try {
                    TValor c = Evaluator()->EvaluateText(text);
                    // Unlike ConditionHolds, a result that isn't Boolean or an expression that
                    // fails counts as true here. This only decides whether room is needed;
                    // PrintSection evaluates the condition itself.
                    cond = c.VarType() != varBoolean || c.AsBoolean();
                } catch (...) {
                    cond = true;
                }
            }
            if (cond) {
                if (!Fits(hdr, false)) {
                    full_ = true;
                } else if (TPlanaDisseny* after = Section(hdr + 1)) {
                    // The header must fit together with the section after it, the next inner
                    // header or the detail, so that it isn't left alone at the foot of the page.
                    if (!(cur_.Bottom - cur_.Top <= s->THeight() + after->THeight())) full_ = true;
                }
            }
            if (full_) break;
            int g = -groupState_;
            // Stores the value for the new group even if the header's condition fails, because the
            // change of group is detected by comparing with it.
            groupValues_[static_cast<size_t>(g)] = GroupValue(hdr);
            NotifyRunEvent(3, s->Caption);
            if (s->IniNumPlana) SetBuiltin("Pagina", TValor(1));
            PrintSection(hdr);
            SetGroupState(groupState_ + 1);
            if (groupState_ == 0) {
                // The details are about to start. When columns fill downward, each one begins
                // right below this header; if a column further right is already in use, the group
                // has to start on a new page.
                if (!RegistresDreta) {
                    if (column_ > 1) full_ = true;
                    else colOrigin_ = cur_;
                }
            } else if (RunSection(Detall + groupState_)->SaltPlanaAbans) {
                full_ = true;
            }
        }
        if (full_ || groupState_ != 0) continue;
        // The detail.
        if (Fits(Detall, false) || !ConditionHolds(Detall)) {
            TFrame keep = cur_;
            // Columns count from 1. With a left edge of 400 and a width of 3000, column 3 starts
            // at 6400. The frame's own edges are put back after printing.
            cur_.Left = keep.Left + (column_ - 1) * detW;
            cur_.Right = cur_.Left + detW;
            NotifyRunEvent(0, "");
            PrintSection(Detall);
            cur_.Left = keep.Left;
            cur_.Right = keep.Right;
            if (across > 1 && RegistresDreta) {
                ++column_;
                // When records go across, the cursor moves back up after each one except the last
                // in the row. With three across, the first two return to the row's top and the
                // third leaves the cursor below it, with column_ back at 1.
                if (column_ > across) column_ = 1;
                else cur_.Top -= detH;
            }
            endOfData_ = MoveNext(toNext);
            if (endOfData_ && column_ != 1) {
                if (RegistresDreta) {
                    // The data ended in the middle of a row. The cursor was moved back up for a
                    // record that won't come, so it goes below the row before any footer prints.
                    cur_.Top += detH;
                    column_ = 1;
                } else if (column_ > 1) {
                    full_ = true;
                }
            }
            if (NumeroGrups > 0) {
                if (endOfData_) {
                    // The read-ahead has passed the end, so the walk steps back to the last
                    // record, which the footers need for their values.
                    MoveNext(toLastAccessed);
                    SetGroupState(1);
                } else {
                    // Looks from the outermost group inward and stops at the first that changed,
                    // because a change there also ends every group inside it. With three groups
                    // and a change in 2, values 2 and 1 are reset, footers 1 and 2 print, and
                    // group 3 is then found unchanged.
                    for (int g = NumeroGrups; g >= 1; --g) {
                        int hdr = Detall - g;
                        TValor v = GroupValue(hdr);
                        bool boolean = RunSection(hdr)->CambioBooleano;
                        bool ends;
                        if (boolean) {
                            ends = IsTrue(v);
                            if (ends)
                                for (int k = g; k >= 1; --k) groupValues_[static_cast<size_t>(k)] = TValor(1);
                        } else {
                            TValor& stored = groupValues_[static_cast<size_t>(g)];
                            ends = stored.IsNull() || !ValuesEqualExact(v, stored);
                            if (ends)
                                for (int k = g; k >= 1; --k) groupValues_[static_cast<size_t>(k)] = TValor::Null();
                        }
                        if (!ends) continue;
                        if (!boolean && column_ > 1) {
                            if (RegistresDreta) {
                                cur_.Top += detH;
                                column_ = 1;
                            } else {
                                full_ = true;
                            }
                        }
                        // The new record has already been read to compare the values. Stepping
                        // back lets the footers print on the last record of the old group,
                        // starting with the innermost.
                        MoveNext(toLastAccessed);
                        SetGroupState(1);
                        if (boolean && RunSection(Detall + 1)->SaltPlanaAbans) full_ = true;
                        break;
                    }
                }
            }
        } else if (RegistresDreta) {
            // The first branch is for records across: a row that doesn't fit ends the page.
            // Otherwise the next column is tried from colOrigin_, below the headers, and the page
            // ends when the last column is used up.
            full_ = true;
        } else {
            ++column_;
            if (column_ > across) full_ = true;
            else cur_ = colOrigin_;
        }
    }
}

// Runs after the body of each page. It moves the section state on when the data has ended, prints
// the page footer and places the report footer. result_ becomes false when no further page is
// needed.
void TInforme::EndOfReportAndFooter() {
    // footerDone_ is set here to say that the data ended on this very page, which the branch for
    // PeuPlanaAbansdePeuInf relies on. Further down it is set back until the report footer is
    // really printed.
    if (endOfData_ && groupState_ == 0 && sectionState_ == ssDetall) {
        sectionState_ = ssPeuInforme;
        footerDone_ = true;
        if (!capiPeuInforme_) result_ = false;
    }
    if (SustituirPerPeu || capiPeuPlana_) {
        if (sectionState_ == ssDetall) {
            PrintPageFooter();
        } else if (sectionState_ == ssPeuInforme && !capiPeuInforme_) {
            PrintPageFooter();
            footerDone_ = true;
            result_ = false;
            return;
        } else if (sectionState_ == ssPeuInforme && footerDone_ && PeuPlanaAbansdePeuInf) {
            // The report footer goes to the very bottom of the page, where the page footer would
            // stand.
            PrintAt(PeuInforme, FooterBottom(PeuInforme) - RunSection(PeuInforme)->THeight());
            result_ = false;
            return;
        }
    }
    if (sectionState_ != ssPeuInforme) return;
    if (!capiPeuInforme_) {
        footerDone_ = true;
        result_ = false;
        return;
    }
    footerDone_ = false;
    // If the footer doesn't fit, result_ stays true and sectionState_ stays at the report footer,
    // so the next page prints it after its headers.
    if (Fits(PeuInforme, true) || !ConditionHolds(PeuInforme)) {
        PrintSection(PeuInforme);
        footerDone_ = true;
        result_ = false;
    } else if (cur_.Top == bodyTop_) {
        // Nothing but the headers on this page: it would wait for ever.
        throw Exception("The report footer is taller than the page");
    }
}

// Brings the run to the point where N pages are produced, drawing nothing. The run only goes
// forward, so if it is already at N or beyond it is started again. N = 0 therefore just resets it.
void TInforme::RunToPage(int N) {
    if (pagesProduced_ >= N) {
        pagesProduced_ = 0;
        noData_ = false;
        AbortRequest = false;
        SetTextModePrepared(false);
    }
    // A printer without fonts of its own can't print in text mode, so the listing switches to
    // graphic output.
    if (devicePrinter() && !devicePrinter()->HasDeviceFonts()) FuenteAlternativa = false;
    bool more = true;
    while (pagesProduced_ < N && more) more = PrintNextPage(nullptr);
}

bool TInforme::PrintPage(TCanvas* Canvas, int N) {
    // Prompt counts start again on the first page of the range, which also covers each further
    // copy of a collated job.
    ForEachFormula(*this, [&](TFormula& f) {
        if (N == FirstPage) f.PromptUses = 0;
    });
    // A shape taller than its section prints once a page.
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)])
            for (int c = 0; c < s->ControlCount(); ++c)
                if (auto* sh = dynamic_cast<TNouShape*>(s->Controls(c)); sh && sh->Shape() != mstHorzLine)
                    sh->PrintMark = -sh->THeight() > -s->THeight() ? 1 : 2;
    if (LabelSheetMode) return PrintLabelSheet(Canvas, N);
    return PrintRunPage(Canvas, N);
}

// Page N comes straight from the run if it is the next one. Otherwise the run is brought there
// first: asking for page 3 after page 7 starts again, goes through pages 1 and 2 without drawing,
// and then prints 3.
bool TInforme::PrintRunPage(TCanvas* Canvas, int N) {
    if (pagesProduced_ == 0 || N != pagesProduced_ + 1) {
        RunToPage(N - 1);
        if (pagesProduced_ < N - 1 || (pagesProduced_ > 0 && IsFinished())) return false;
    }
    return PrintNextPage(Canvas);
}

// Sheet N holds run pages (N - 1) x L + 1 to N x L, one label each, side by side.
bool TInforme::PrintLabelSheet(TCanvas* Canvas, int N) {
    // The sheet has its own margins, and the left one moves by one label width for each label. The
    // fields are set directly, so the originals kept by the setters don't change, and restore puts
    // the values back on both ways out.
    const int iz = MarIz, de = MarDe, su = MarSu, in = MarIn;
    auto restore = [&] {
        MarIz = iz;
        MarDe = de;
        MarSu = su;
        MarIn = in;
    };
    MarIz = 396;
    MarDe = 396;
    MarSu = -566;
    MarIn = -850;
    const int labelWidth = std::max(1, PaperWidthTwips());
    bool result = false;
    try {
        const int perSheet = labelsPerSheet_;
        for (int k = 0; k < perSheet; ++k) {
            result = PrintRunPage(Canvas, (N - 1) * perSheet + 1 + k);
            if (!labelsKnown_) {
                // The page frame is known only after a page has been produced, so the number of
                // labels is worked out after the first one. A frame of 11000 with labels of 3500
                // holds 3, and sheet 2 then takes run pages 4 to 6.
                labelsPerSheet_ = std::max(1, (page_.Right - page_.Left) / labelWidth);
                labelsKnown_ = true;
                if (N == 1) {
                    MarIz += labelWidth;
                    // The rest of the first sheet, now that its size is known.
                    for (int j = 1; result && j < labelsPerSheet_; ++j) {
                        result = PrintRunPage(Canvas, 1 + j);
                        MarIz += labelWidth;
                    }
                    break;
                }
            }
            MarIz += labelWidth;
            if (!result) break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return result;
}

// ---------------------------------------------------------------------------
// Print jobs

bool TInforme::PreparePrintJob(int Page) {
    TZQ1ConfiguracioImpressora& settings = ZQ7GLOB->PrinterConfiguration;
    FirstPage = 1;
    LastPage = 2147483647;
    Collate = settings.Collate != 0;
    // A copy count of 0 in the settings or on the printer counts as one: the
    // job never loses its copy.
    if (ForzarCopias || NumCopias > 1) Copies += NumCopias - 1;
    else if (ThemesEnabled()) Copies += std::max(1, static_cast<int>(settings.Copies)) - 1;
    else Copies += std::max(1, JobPrinter()->Copies) - 1;
    if (!ShowPrintDialog || !ListingPrintDialogSwitch) return true;
    if (!ListingPrintDialog) ListingNotBuilt("The print dialog (no window installed)");
    TListingPrintRequest request;
    request.FromPage = request.ToPage = Page == -1 ? 1 : Page;
    request.Copies = Copies;
    request.Collate = Collate;
    // While the dialog is up the user's settings follow the report's
    // orientation and bin.
    const uint8_t orientation = settings.Orientation;
    auto restore = [&] {
        if (Orientacion != toNoForzarNinguna) settings.Orientation = orientation;
    };
    if (Orientacion == toForzarVertical) settings.Orientation = 1;
    else if (Orientacion == toForzarApaisada) settings.Orientation = 2;
    if (ForcedBin) settings.PaperSource = static_cast<uint16_t>(BinNumber);
    bool ok = false;
    try {
        ok = ListingPrintDialog(*this, request);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (!ok) return false;
    // Done after the dialog is accepted and before its answers are taken over, so the user's page
    // range and copies have the last word.
    ApplyReportDefaults(*this);
    if (request.PageRange) {
        FirstPage = request.FromPage;
        LastPage = request.ToPage;
    }
    Copies = std::max(1, request.Copies);
    Collate = request.Collate;
    return true;
}

void TInforme::SaveLayout(TNouCustomEdit* Element) {
    // The first save wins. AdaptLayoutToPage can come to the same element twice, once for the font
    // and once for the right anchor, and the second time its bounds are no longer the original
    // ones.
    for (auto& [e, l] : savedLayouts_)
        if (e == Element) return;
    TSavedLayout l;
    l.Left = Element->TLeft();
    l.Width = Element->TWidth();
    l.Font.Assign(&Element->Font);
    l.Pas = Element->PasOrd();
    savedLayouts_.emplace_back(Element, l);
}

// Puts back the left edge, width, font and pitch and empties both lists, so a second call does
// nothing. The lists hold plain pointers, so the elements must still exist.
void TInforme::RestoreLayout() {
    for (auto& [e, l] : savedLayouts_) {
        e->SetTwipsBounds(l.Left, e->TTop(), l.Width, e->THeight());
        e->Font.Assign(&l.Font);
        e->SetPasOrd(l.Pas);
    }
    savedLayouts_.clear();
    for (const TSavedShape& v : savedShapes_)
        v.Shape->SetTwipsBounds(v.Left, v.Shape->TTop(), v.Width, v.Shape->THeight());
    savedShapes_.clear();
}

// On wide paper, gives two particular small fonts a larger one and stretches the texts to match.
// It first undoes an earlier adaptation; otherwise each print would widen the layout once more.
void TInforme::AdaptLayoutToPage() {
    RestoreLayout();
    ForEachFormula(*this, [](TFormula& f) { f.RefitOnFontChange = false; });
    if (Orientacion != toNoForzarNinguna) return;
    TPrinterDevice device = runDevice();
    int pageWidth = PageSizeFromMillimetres(device).X;
    // Integer division makes the limit 15640 twips: 15640 + 200 is 15840, and that gives 11.
    // Anything narrower keeps its design.
    if ((pageWidth + 200) / 1440 <= 10) return;
    for (int i = 0; i < n_; ++i) {
        TPlanaDisseny* s = sections_[static_cast<size_t>(i)];
        if (!s) continue;
        bool widened = false;
        int topmost = 0, num = 1, den = 1;   // the highest widened text, the last one's factor
        for (int c = 0; c < s->ControlCount(); ++c) {
            auto* e = dynamic_cast<TNouCustomEdit*>(s->Controls(c));
            if (!e) continue;
            int size = e->Font.Size();
            bool narrow = e->Font.Name == "Arial Narrow" && size == 7;
            bool abadi = e->Font.Name == "AbadiMT" && size == 10;
            if (narrow || abadi) {
                SaveLayout(e);
                num = narrow ? 20 : 17;
                den = narrow ? 17 : 12;
                // Tops are negative, so the larger value is the higher position on the page.
                topmost = widened ? std::max(topmost, e->TTop()) : e->TTop();
                e->Font.Name = narrow ? "AbadiMT" : "Arial";
                e->Font.SetSize(narrow ? 10 : 9);
                e->SetPasOrd(narrow ? 1 : 3);
                // Multiplied before dividing, so the integer arithmetic loses less: 1700 at 20/17
                // gives 2000, and 1200 at 17/12 gives 1700. Only the horizontal measures change.
                e->SetTwipsBounds(e->TLeft() * num / den, e->TTop(), e->TWidth() * num / den, e->THeight());
                widened = true;
                LayoutAdapted = true;
            }
            if (e->Anclatge == taRight) {
                SaveLayout(e);
                // Moves the element by the difference between the usable page width and the
                // section's width, so it keeps its distance from the right edge.
                e->SetTwipsBounds(e->TLeft() + (pageWidth - MarDe - s->TWidth()), e->TTop(), e->TWidth(), e->THeight());
            }
        }
        if (!widened) continue;
        // Lines and boxes under the widened texts keep up with them.
        for (int c = 0; c < s->ControlCount(); ++c) {
            auto* shape = dynamic_cast<TNouShape*>(s->Controls(c));
            // In sections up to the detail, shapes above the highest widened text stay as they
            // are. In the sections after it every shape is stretched.
            if (!shape || (i <= Detall && shape->TTop() > topmost)) continue;
            savedShapes_.push_back({shape, shape->TLeft(), shape->TWidth()});
            shape->SetTwipsBounds(shape->TLeft() * num / den, shape->TTop(), shape->TWidth() * num / den,
                                  shape->THeight());
        }
    }
}

// Prints the page range as one printer job. Paper, orientation and bin are changed for the job and
// put back on success and on failure; the data is closed after an error and otherwise only on
// request.
void TInforme::Print(bool CloseDataAfter) {
    if (RawDeviceText) return PrintRawText(CloseDataAfter);
    RecordsRead = 0;
    TPrinter* printer = JobPrinter();
    jobPrinter_ = printer;
    // Clears jobPrinter_ on every way out, so no later call works with the printer of a job that
    // has ended.
    struct JobEnd {
        TPrinter*& p;
        ~JobEnd() { p = nullptr; }
    } jobEnd{jobPrinter_};
    if (!dataOpen_) OpenData();
    try {
        AdaptLayoutToPage();
    } catch (...) {
        CloseData();
        throw;
    }
    // The report's paper and orientation hold for this job only.
    TPrinterOrientation oldOrientation = printer->Orientation();
    int oldCode = printer->PaperCode(), oldWidth = printer->PaperWidth(), oldLength = printer->PaperLength();
    const int oldBin = printer->Bin;
    auto restorePrinter = [&] {
        printer->SetOrientation(oldOrientation);
        printer->SetPaper(oldCode, oldWidth, oldLength);
        printer->Bin = oldBin;
    };
    if (ForcedBin) printer->Bin = BinNumber;
    if (Orientacion == toForzarVertical) printer->SetOrientation(poPortrait);
    else if (Orientacion == toForzarApaisada) printer->SetOrientation(poLandscape);
    // Read after the forced orientation is set, because the paper below is chosen for the way the
    // page now lies.
    const int turned = printer->Orientation() == poLandscape ? 1 : 0;
    try {
        if (Papel > 0) SetPrinterPaper(*printer, {Papel, 0, 0}, turned);
        else if (Papel == 0 && AnchoPapel > 0 && AltoPapel > 0)
            SetPrinterPaper(*printer, {0, AnchoPapel, AltoPapel}, turned);
    } catch (...) {
        restorePrinter();
        CloseData();
        throw;
    }
    const int first = std::max(1, FirstPage), last = LastPage, copies = std::max(1, Copies);
    NumCopias = copies;
    // The printer makes the copies itself only when page order isn't affected: collated copies of
    // several pages have to be produced by running the report again, while a single page gives the
    // same result either way.
    bool driverCopies = printer->CanCopy() && !OwnCopies && (!Collate || first == last);
    const bool window = ShowProgressWindow && !BackgroundJob;
    if (window && !ListingPrintingWindow) {
        restorePrinter();
        CloseData();
        ListingNotBuilt("The printing progress window (no window installed)");
    }
    int produced = 0;
    auto progress = [&](int page) {
        if (window && ProgressLine) ProgressLine(DllText(fitxerIdioma_, 42006) + " " + std::to_string(page));
    };
    // With a progress window an empty run ends in a message to the user. Without one it goes on to
    // the quiet Abort below.
    auto noPage = [&] {
        if (window && pagesProduced_ == 0 && noData_) throw Exception("\n" + DllText(fitxerIdioma_, 45019));
    };
    auto job = [&] {
    try {
        AbortRequest = false;
        const std::string program = ProgramName();
        if (program == "FOLVIN" || program == "PALOSKI" || program == "QUENDI" || program == "ROSTEL") {
            if (!SendDefaultDeviceSequence) ListingNotBuilt("Resetting the default device (no device installed)");
            SendDefaultDeviceSequence(0);
            SendDefaultDeviceSequence(2);
        }
        printer->Title = JobTitle;
        printer->Copies = driverCopies ? copies : 1;
        printer->BeginDoc();
        bool pageOpen = true;
        // BeginDoc has already opened the first page, so a new one is opened only when another
        // page follows. Doing it without that test would add a blank sheet at the end.
        auto pageDone = [&](bool more) {
            if (more) {
                printer->NewPage();
                pageOpen = true;
            } else {
                pageOpen = false;
            }
        };
        // Collated copies run the range once per copy. NUMCOPIA is set first so that the report's
        // expressions can show which copy is printing.
        if (Collate && first != last) {
            for (int c = 1; c <= copies; ++c) {
                SetBuiltin("NUMCOPIA", TValor(c));
                bool more = true;
                for (int p = first; more && p <= last; ++p) {
                    if (!pageOpen) pageDone(true);
                    progress(p);
                    more = PrintPage(printer->Canvas(), p);
                    ++produced;
                    noPage();
                    if (window && ProcessMessages) ProcessMessages();
                    pageDone((more && p < last) || c < copies);
                }
            }
        } else {
            bool more = true;
            for (int p = first; more && p <= last; ++p) {
                int passes = driverCopies ? 1 : copies;
                // Further copies of a page without the printer's help are costly: page p is no
                // longer the next one, so PrintPage takes the run back to the start and through
                // the pages before p again.
                for (int c = 1; c <= passes; ++c) {
                    SetBuiltin("NUMCOPIA", TValor(c));
                    if (!pageOpen) pageDone(true);
                    progress(p);
                    more = PrintPage(printer->Canvas(), p);
                    ++produced;
                    noPage();
                    if (window && ProcessMessages) ProcessMessages();
                    pageDone((more && p < last) || c < passes);
                }
            }
        }
        if (noData_ && pagesProduced_ == 0) {
            printer->Abort();
        } else {
            printer->EndDoc();
        }
    } catch (...) {
        // The error may have come before BeginDoc, when there is no job to abort.
        if (printer->Printing()) printer->Abort();
        throw;
    }
    };
    try {
        // The window gets the job as a function and has to call it itself; printing happens while
        // the window is up.
        if (window) ListingPrintingWindow(*this, job);
        else job();
    } catch (...) {
        restorePrinter();
        CloseData();
        throw;
    }
    (void)produced;
    restorePrinter();
    if (CloseDataAfter) CloseData();
}

// Hooks that the program's windows fill in. Print and PreparePrintJob report an error if they need
// one that is still empty, except that setting ListingPrintDialogSwitch to false skips the dialog
// altogether.
std::function<void(TInforme&, const std::function<void()>&)> ListingPrintingWindow;
std::function<bool(TInforme&, TListingPrintRequest&)> ListingPrintDialog;
bool ListingPrintDialogSwitch = true;
