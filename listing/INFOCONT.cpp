// listing/INFOCONT.cpp
#include "listing/INFOCONT.h"

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {
// Typed null setters for the list properties: the stream description gets a getter and no setter,
// so the element's own list object is what a reader reaches and the pointer is never replaced.
constexpr void (TFormula::*kNoFormulaListSetter)(TStringList*) = nullptr;
constexpr void (TETiqueta::*kNoLabelListSetter)(TStringList*) = nullptr;

std::string UpperAnsi(const std::string& s) { return AnsiUpperCase(s); }
}  // namespace

// ---------------------------------------------------------------------------
// TFormula

TFormula::TFormula(TComponent* AOwner)
    : TNouCustomEdit(AOwner), vInicial_(std::make_unique<TStringList>()), lines_(std::make_unique<TStringList>()) {}

// The order matters: the evaluator's table may still hold variable_, so the entry is taken out
// before the object is deleted.
TFormula::~TFormula() {
    UnregisterVariable();
    delete variable_;
    delete boundField_;
}

// Erases the entry only when it points to this element's own variable. Another element or a plain
// variable may hold the same name, because RegisterVariable gives way to a name already taken, and
// that entry must survive. The key is "M." plus the upper-cased name, so "total" is looked up as
// "M.TOTAL".
void TFormula::UnregisterVariable() {
    if (!avaluador_ || identificador_.empty()) return;
    auto& ids = avaluador_->Identificadors();
    auto it = ids.find("M." + UpperAnsi(identificador_));
    if (it != ids.end() && it->second == variable_) ids.erase(it);
}

// Does nothing without an evaluator or a name, so the two can be set in either order; whichever
// comes second registers. A name the evaluator already resolves is left to its holder, and this
// formula then has no entry under it.
void TFormula::RegisterVariable() {
    if (!avaluador_ || identificador_.empty()) return;
    if (variable_) {
        auto& ids = avaluador_->Identificadors();
        auto it = ids.find("M." + UpperAnsi(identificador_));
        if (it != ids.end() && it->second == variable_) return;   // registered already
    }
    TIdentificador* found = nullptr;
    // A lookup that raises counts as "not found", so the name is still registered.
    try {
        found = avaluador_->FindIdentifier(identificador_);
    } catch (...) {
        found = nullptr;
    }
    if (found) return;
    // The variable object is made once and reused when the element is renamed. Its getter captures
    // this, so it must not outlive the element; the destructor sees to that.
    if (!variable_) {
        variable_ = new TIdenVarFormula(nullptr);
        variable_->Getter = [this] { return GetVariableValue(); };
    }
    avaluador_->AddMemVariable(identificador_, variable_);
}

void TFormula::SetAvaluador(TAvaluadorBasic* Evaluator) {
    // Must run before the base setter, since UnregisterVariable works on the evaluator still held
    // in avaluador_.
    if (avaluador_ && avaluador_ != Evaluator) UnregisterVariable();
    TNouCustomEdit::SetAvaluador(Evaluator);
    if (Evaluator) {
        RegisterVariable();
    } else {
        // With no evaluator left to refer to it, the variable is dropped; a later evaluator gets a
        // new one from RegisterVariable.
        delete variable_;
        variable_ = nullptr;
    }
}

void TFormula::SetIdentificador(const std::string& Name) {
    UnregisterVariable();   // never leave the old name reading this element
    identificador_ = Name;
    if (avaluador_) RegisterVariable();
}

void TFormula::SetFormato(const std::string& Mask) {
    formato_ = Mask;
    TPlanaDisseny* s = Section();
    // The flag is worked out here and not when printing, so it reflects the section and parent at
    // the time the mask is set. An "m" in either case counts: "%m" gives true inside a TInforme
    // and false in an element without a section.
    currency_ = UpperAnsi(Mask).find('M') != std::string::npos && s && dynamic_cast<TInforme*>(s->Parent());
}

void TFormula::SetCoordenadaExport(int Width) {
    CoordenadaExport = Width;
    if (Width != 0 && !IsLoading())
        if (TPlanaDisseny* s = Section()) s->SortElementsByPosition();
}

// The width depends on the characters per inch, so a new pitch refits the element. Passing false
// keeps the alignment, but FitToField still sets the mask again from the field.
void TFormula::SetPas(TPasFont Value) {
    if (Value == pas_) return;
    TNouCustomEdit::SetPas(Value);
    if (!IsLoading()) FitToField(false);
}

void TFormula::DeleteElement(TObject* Sender) {
    // The element's variable leaves the evaluator with the element (its
    // destructor); a cancelled deletion keeps both.
    TNouCustomEdit::DeleteElement(Sender);
}



std::function<bool(TField*, int& Length, int& Decimals)> ListingFieldLength;

// Works only when the whole expression resolves to a TIdenCamp with a field attached. The field
// type gives a width in characters, a mask and perhaps right alignment; the characters are then
// turned into twips at the current pitch, and from twips into screen units.
void TFormula::FitToField(bool SetAlignment) {
    if (multilinea_ || IsLoading() || !avaluador_ || changingPrintFont_) return;
    auto* camp = dynamic_cast<TIdenCamp*>(avaluador_->FindIdentifier(text_));
    if (!camp || !camp->Camp) return;
    TField* field = camp->Camp;
    int count = 10;
    bool right = false;
    bool setMask = true;
    std::string mask;
    bool doubleHeight = false;
    switch (field->DataType()) {
        case ftString: count = field->Size; mask = "%s"; break;
        case ftSmallint: count = 4; right = true; mask = "%d"; break;
        case ftInteger: count = 12; right = true; mask = "%d"; break;
        case ftWord: count = 8; right = true; mask = "%d"; break;
        case ftFloat: {
            int l = 8, d = 0;
            // The hook may have written to l and d before answering false, so the defaults are set
            // again.
            if (!ListingFieldLength || !ListingFieldLength(field, l, d)) {
                l = 8;
                d = 0;
            }
            // Leaves room for one thousands separator per three digits, then for the decimals and
            // their point. Length 10 with 2 decimals: width 10 + 9/3 = 13, count 13 + 2 + 1 = 16,
            // mask "%13.2n". The defaults 8 and 0 give width 10 and "%10.0n".
            int width = l + (l - 1) / 3;
            count = d > 0 ? width + d + 1 : width + d;
            // A length of 0 or 1 would leave a column too narrow to use, so it becomes 12
            // characters; the mask keeps the computed width.
            if (count <= 1) count = 12;
            right = true;
            mask = "%" + std::to_string(width) + "." + std::to_string(d) + "n";
            break;
        }
        case ftCurrency: count = 11; right = true; mask = "%m"; break;
        case ftBCD: count = 10; mask = "%." + std::to_string(field->Size) + "n"; break;
        case ftDate: case ftTime: count = 10; mask = ""; break;
        case ftDateTime: count = 20; mask = ""; break;
        case ftMemo: count = 10; setMask = false; doubleHeight = true; break;
        default: count = 10; setMask = false; break;
    }
    count = std::min(count, 255);
    if (SetAlignment && right) alineacio_ = taRightJustify;
    if (setMask) SetFormato(mask);
    // 1440 twips make an inch: 10 characters at 10 per inch give 1440 twips, at 20 per inch 720.
    int twips = count * 1440 / PasCharsPerInch(pas_);
    int w = TwipsToScreen({twips, 0}).X;
    adjusting_ = true;
    SetBounds(Left(), Top(), w, Height());
    adjusting_ = false;
    if (doubleHeight) SetTwipsBounds(TLeft(), TTop(), TWidth(), THeight() * 2);
    // Comes last so that the width set above cannot exceed the section's.
    if (TPlanaDisseny* s = Section())
        if (s->TWidth() < TWidth()) SetTwipsBounds(TLeft(), TTop(), s->TWidth(), THeight());
}

void TFormula::Loaded() {
    TNouCustomEdit::Loaded();
    // Lines is only an input: it supplies the expression when Text is empty. GetText ends the last
    // line with a two-character line break, which is cut off. The list is then emptied, so text_
    // is the one place that holds the expression.
    if (text_.empty() && lines_->Count() > 0) text_ = lines_->GetText().substr(0, lines_->GetText().size() - 2);
    lines_->Clear();
}

// Computes the value at most once until ClearEvaluated. It tries a direct field binding first and
// falls back to the evaluator; the result goes to Value, or to CurrentValue for an accumulator.
void TFormula::Evaluate() {
    if (Evaluated()) return;
    if (evaluating_) throw Exception("Referencia Cruzada");
    evaluating_ = true;
    // Lowers the flag on every way out, exceptions included; otherwise one failure would make
    // later evaluations look like circular references.
    struct Clear {
        bool& f;
        ~Clear() { f = false; }
    } clear{evaluating_};

    TLlistaAliases* aliases = avaluador_ ? avaluador_->LlistaAliases : nullptr;
    // The search for a field is made once, whether or not it succeeds. "CLI.NOM" looks for field
    // NOM in alias CLI. "A.X+B.Y" asks alias A for a field "X+B.Y", finds none and goes to the
    // evaluator.
    if (!bindingTried_) {
        bindingTried_ = true;
        TField* field = nullptr;
        std::string::size_type dot = text_.find('.');
        if (dot != std::string::npos && dot + 1 < text_.size()) {
            std::string alias = UpperAnsi(text_.substr(0, dot));
            TDataSet* table = aliases ? aliases->FindTable(alias) : nullptr;
            if (table) field = table->FindField(text_.substr(dot + 1, 100));
        } else if (aliases && !(avaluador_ && avaluador_->FindIdentifier(text_))) {
            for (int i = 0; i < aliases->Count() && !field; ++i)
                if (TDataSet* t = aliases->GetItem(i).DataSet) field = t->FindField(text_);
        }
        if (field) {
            auto* camp = new TIdenCamp(nullptr, text_);
            camp->Camp = field;
            boundField_ = camp;
        }
    }

    TValor v;
    if (boundField_) {
        TDataSet* bx = aliases ? aliases->FindTable("BXASC") : nullptr;
        // Once the BXASC table has reached its end, a field bound through that alias reads as
        // empty text and not as whatever its last record held.
        if (text_.find("BXASC.") != std::string::npos && bx && bx->Eof()) v = TValor(std::string());
        else v = boundField_->GetValue();
    } else if (aliasFailed_) {
        v = TValor(std::string());
    } else {
        try {
            auto* aval = dynamic_cast<TAval3*>(avaluador_);
            if (!aval) throw Exception("No evaluator");
            v = aval->EvaluateText(text_);
        } catch (...) {
            // Errors in the expression do not stop the report; they print as empty text. This
            // includes the circular reference raised by GetVariableValue when it passes out of the
            // evaluator. For an expression on BXASC the failure is remembered, and later records
            // skip the evaluator.
            v = TValor(std::string());
            if (text_.find("BXASC.") != std::string::npos) aliasFailed_ = true;
        }
    }
    // An accumulator keeps its running total in Value, so the record's own result must not
    // overwrite it; NotifyRunEvent adds it in.
    if (TipusAcum != Acumno) CurrentValue = v;
    else Value = v;
    SetEvaluated(true);
}

// For an accumulator this returns the running total, not the current record's value.
TValor TFormula::GetVariableValue() {
    if (!Evaluated()) {
        if (evaluating_) throw Exception("Error referencia cruzada");
        Evaluate();
    }
    return Value;
}

// The starting value is itself an expression, run through the shared evaluator, whose Formula is
// replaced by it. Without one, or without an evaluator, the total starts at 0.
void TFormula::ResetTotal() {
    std::string start = Trim(vInicial_->GetText());
    if (!start.empty() && avaluador_) {
        avaluador_->Formula = start;
        avaluador_->Evaluate();
        Value = avaluador_->Resultat;
    } else {
        Value = TValor(0);
    }
}

// Kind 0 adds the current record to the total. Kind 1 restarts any accumulator, kind 2 only page
// ones, and kind 3 only group ones whose Grupo equals GroupName exactly. Plain formulas leave
// after the flags are reset. An accumulator without an expression is refused at kind 1.
void TFormula::NotifyRunEvent(uint8_t Kind, const std::string& GroupName) {
    if (Kind != 0) FirstPrint = true;
    if (Kind == 0 || Kind == 1) ClearEvaluated();
    if (TipusAcum == Acumno) return;
    switch (Kind) {
        case 1:
            if (Trim(text_).empty()) throw Exception(DllText(fitxerIdioma_, 45015));
            ResetTotal();
            break;
        case 2:
            if (TipusAcum == AcumPlana) ResetTotal();
            break;
        case 3:
            if (TipusAcum == AcumGrup && Grupo == GroupName) ResetTotal();
            break;
        case 0:
            ClearEvaluated();
            Evaluate();
            Value = AddValues(Value, CurrentValue);
            break;
        default:
            break;
    }
}

const TClassInfo* TFormula::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TFormula>("TFormula", TNouCustomEdit::Class(), [](TPersistent* o) -> TPersistent* {
            return new TFormula(dynamic_cast<TComponent*>(o));
        });
        // The description may already have been filled, and adding the properties again would
        // duplicate them.
        if (c.Props.empty()) {
            c.AddEnum("TipusAcum", {"Acumno", "AcumInforme", "AcumPlana", "AcumGrup"}, 0).Member(&TFormula::TipusAcum);
            c.AddClass("VInicial").Access(&TFormula::VInicial, kNoFormulaListSetter);
            c.AddString("Grupo").Member(&TFormula::Grupo);
            c.AddString("Identificador").Access(&TFormula::Identificador, &TFormula::SetIdentificador);
            c.AddString("Formato").Access(&TFormula::Formato, &TFormula::SetFormato);
            c.AddBoolean("Manual", false).Member(&TFormula::Manual);
            c.AddBoolean("ImpREpetits", true).Member(&TFormula::ImpREpetits);
            c.AddBoolean("ImpNuls", true).Member(&TFormula::ImpNuls);
            c.AddClass("Font").Member(&TListingControl::Font);
            c.AddClass("Lines").Access(&TFormula::Lines, kNoFormulaListSetter);
            c.AddInteger("TabOrder", -1).Member(&TFormula::TabOrder);
            c.AddInteger("Color", kListingClWindow, &ColorIdents)
                .Access(&TNouCustomEdit::ColorGet, &TNouCustomEdit::SetColorValue)
                .StoredBy(&TNouCustomEdit::IsColorStored);
            c.AddString("Text").Access(&TFormula::TextGet, &TFormula::SetTextValue).KeepsStringForm(&TListingControl::ReadStringForms);
            c.AddInteger("CoordenadaExport", 0).Access(&TFormula::GetCoordenadaExport, &TFormula::SetCoordenadaExport);
            c.AddEnum("TipusMonedaAMostrar", {"tmmDefProg", "tmmPts", "tmmEuro"}, 0)
                .Member(&TFormula::TipusMonedaAMostrar);
            c.AddEnum("TipusPreguntaUsuari", {"ttpu_Cap", "ttpu_Registre"}, 0).Member(&TFormula::TipusPreguntaUsuari);
            c.AddString("HintAPreviewExpressio").Member(&TFormula::HintAPreviewExpressio);
        }
        return &c;
    }();
    return info;
}

// ---------------------------------------------------------------------------
// TETiqueta

TETiqueta::TETiqueta(TComponent* AOwner) : TNouCustomEdit(AOwner), cadenes_(std::make_unique<TStringList>()) {
    // Entry 0 exists from the start, so a label at the default language passes the range check in
    // Loaded.
    cadenes_->Add("");
    Value = TValor(std::string());
}

// The old language's text is saved before idioma_ moves, or the edit would be lost. From language
// 0 with only "Total", Index 2 adds entries 1 and 2 as "Total" and shows that text.
void TETiqueta::SetIdioma(int Index) {
    if (IsLoading()) return;
    while (cadenes_->Count() <= idioma_) cadenes_->Add(text_);
    cadenes_->Put(idioma_, text_);
    idioma_ = Index < 0 ? 0 : Index;
    while (cadenes_->Count() <= idioma_) cadenes_->Add(text_);
    SetText(cadenes_->Get(idioma_));
    Value = TValor(text_);
}

// Keeps the current language's entry equal to the edited text. Gaps are filled with empty entries
// here, whereas SetIdioma fills them with the current text.
void TETiqueta::Changed() {
    if (IsLoading() || cadenes_->Count() == 0) return;
    while (cadenes_->Count() <= idioma_) cadenes_->Add("");
    cadenes_->Put(idioma_, text_);
    Value = TValor(text_);
}

void TETiqueta::Loaded() {
    TNouCustomEdit::Loaded();
    // The stream's setter stores any number, so the index is checked here, when Idioma and Cadenes
    // have both been read and their order no longer matters.
    if (idioma_ < 0 || idioma_ >= cadenes_->Count())
        throw EStringListError(Format("List index out of bounds (%d)", idioma_));
    text_ = cadenes_->Get(idioma_);
    Value = TValor(text_);
}



const TClassInfo* TETiqueta::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TETiqueta>("TETiqueta", TNouCustomEdit::Class(), [](TPersistent* o) -> TPersistent* {
            return new TETiqueta(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            // Streams through SetIdiomaValue, because SetIdioma ignores calls during loading and
            // would also write text_ into the list.
            c.AddInteger("Idioma", 0).Access(&TETiqueta::Idioma, &TETiqueta::SetIdiomaValue);
            c.AddClass("Cadenes").Access(&TETiqueta::Cadenes, kNoLabelListSetter);
            c.AddClass("Font").Member(&TListingControl::Font);
            c.AddInteger("Color", kListingClWindow, &ColorIdents)
                .Access(&TNouCustomEdit::ColorGet, &TNouCustomEdit::SetColorValue)
                .StoredBy(&TNouCustomEdit::IsColorStored);
        }
        return &c;
    }();
    return info;
}
