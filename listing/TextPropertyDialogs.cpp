// listing/TextPropertyDialogs.cpp
#include "listing/TextPropertyDialogs.h"

#include <algorithm>
#include <map>

#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Carries the properties of text elements, formulas and labels into a dialog object and back.
// ShowProperties creates the dialog that suits the class, and ShowDialog fills it and hands it
// with the element to the installed window callback. Each FillPositionDialog and
// ApplyPositionDialog runs its base class first and then handles its own fields, which are skipped
// when the dialog is of another type. FormulaKindChanged, ApplyPickedField, FontChoiceChanged and
// RotationChanged keep dependent dialog fields consistent when one of them changes. Formula
// settings are packed into a format mask, where special numbers stand for choices such as "no
// length".
std::function<void(TNouCustomEdit&, TTextPropertyDialog&)> ListingTextPropertyDialog;

namespace {

constexpr int kWhite = 0xFFFFFF;
// Colours hold blue in the high byte and red in the low one, so 0x0000FF is red.
constexpr int kRed = 0x0000FF;
constexpr int kBlack = 0;

TTextPropertyDialog* AsTextDialog(TObject* Dialog) { return dynamic_cast<TTextPropertyDialog*>(Dialog); }

// Both results store the fields; mrApplyChanges additionally fits a formula or label to the size
// of its text.
bool IsOkOrApply(const TPositionDialog& d) {
    return d.ModalResult == TPositionDialog::mrOk || d.ModalResult == TPositionDialog::mrApplyChanges;
}

void ShowDialog(TNouCustomEdit& Element, TTextPropertyDialog& Dialog) {
    if (!ListingTextPropertyDialog) ListingNotBuilt("The text element's property dialog window");
    Element.FillPositionDialog(&Dialog);
    ListingTextPropertyDialog(Element, Dialog);
}

// The element lays itself out again as after a width change.
void Nudge(TNouElement& e) {
    // The width goes up by 15 twips, one pixel at 96 per inch, and back, so the element ends at
    // its old size after two real width changes.
    const int w = e.TWidth();
    e.SetTWidth(w + 15);
    e.SetTWidth(w);
}


}  // namespace

// The language file and the listing module's own texts take precedence over this table; a number
// found nowhere gives an empty string.
std::string PropertyText(const TFitxerDLL* Library, int Number) {
    const std::string text = ListingText(Library, Number);
    if (!text.empty()) return text;
    // Windows-1252, as the language files give them.
    static const std::map<int, std::string> own = {
        {40030, "Posici\xF3n"},           {40040, "Izquierda"},           {40041, "Derecha"},
        {40089, "Justificado"},           {40090, "Propiedades del Texto"}, {40095, "Centrado"},
        {40120, "Propiedades del Texto Fijo"}, {40121, "Idiomas"},     {40130, "Propiedades del Texto Variable"},
        {40133, "Texto"},                 {40134, "Num\xE9rico"},         {40135, "Importe"},
        {40136, "Importe Pesetas"},       {40137, "Importe Euros"},       {40138, "Fecha"},
        {40139, "Texto Multil\xEDnea"},   {40140, "Sin"},                 {40141, ".i"},
        {40142, ".q"},                    {40149, "Sin Suma"},            {40150, "Suma Informe"},
        {40151, "Suma P\xE1gina"},        {40152, "Suma Grupo"},          {40186, "Hora"},
    };
    auto it = own.find(Number);
    return it == own.end() ? std::string() : it->second;
}

std::vector<std::string> FormulaKindItems(const TFitxerDLL* Library) {
    std::vector<std::string> items;
    // Not in number order: the hour, 40186, stands between date and multiline, so a list position
    // cannot be derived from the text number.
    for (int n : {40133, 40134, 40135, 40136, 40137, 40138, 40186, 40139}) items.push_back(PropertyText(Library, n));
    return items;
}

// Text 40140 means "none". FormulaKindChanged writes the same text and
// TFormula::ApplyPositionDialog compares against it, so all of them must take it from the same
// library.
std::vector<std::string> FormulaLengthItems(const TFitxerDLL* Library) { return {"", PropertyText(Library, 40140)}; }

std::vector<std::string> FormulaDecimalsItems(const TFitxerDLL* Library) {
    return {"", PropertyText(Library, 40140), PropertyText(Library, 40141), PropertyText(Library, 40142)};
}

bool TLabelPropertyDialog::AnyTextEntered() const {
    return std::any_of(Texts.begin(), Texts.end(), [](const std::string& t) { return !Trim(t).empty(); });
}

// Brings the fields that depend on the expression kind into line. Lengths exist for the kinds
// before fiDate, decimals and thousands only from fiNumber to fiAmountEuro. A field that does not
// apply gets the "none" text, which is later stored as 255. The code relies on the numeric order
// of the kinds, so a new kind must be placed with these ranges in mind.
void FormulaKindChanged(TFormulaPropertyDialog& d, bool& LengthEnabled, bool& DecimalsEnabled,
                        const TFitxerDLL* Library) {
    const int k = d.ExpressionKind;
    const std::string none = PropertyText(Library, 40140);
    LengthEnabled = k < fiDate;
    if (!LengthEnabled) d.Longitud = none;
    DecimalsEnabled = k >= fiNumber && k <= fiAmountEuro;
    if (!DecimalsEnabled) d.Decimals = none;
    if (!DecimalsEnabled) d.Milers = false;
    d.SumEnabled = DecimalsEnabled;
    // Only a date that is exported gets the preset sizes; an export width that is blank or "0"
    // leaves both fields alone.
    if (k == fiDate && !Trim(d.ExportWidth).empty() && Trim(d.ExportWidth) != "0") {
        d.EWidth.Text = "14";
        d.ExportWidth = "8";
    }
}

// Answer holds a field name, optionally followed by type, length and decimals, separated by
// spaces. The name is inserted at the caret and the position just behind it is returned. The other
// words preset kind, sizes and alignment, but only if the name was put at the very start of the
// expression; further in, the settings belong to what was already typed.
int ApplyPickedField(TFormulaPropertyDialog& d, const std::string& Answer, int Caret, const TFitxerDLL* Library) {
    // A blank answer changes nothing; past this check there is at least one word, so parts[0]
    // exists.
    if (Trim(Answer).empty()) return Caret;
    std::vector<std::string> parts;
    {
        std::string word;
        for (char c : Answer) {
            if (c == ' ') {
                if (!word.empty()) parts.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) parts.push_back(word);
    }
    const std::string& name = parts[0];
    // insert throws beyond the end of the string, so the caret is brought into range first; a
    // negative one then counts as the start.
    Caret = std::clamp(Caret, 0, static_cast<int>(d.Expression.size()));
    const bool atStart = Caret == 0;
    d.Expression.insert(static_cast<size_t>(Caret), name);
    const int caret = Caret + static_cast<int>(name.size());
    int type = -1, length = 0, decimals = 0;
    if (!atStart || parts.size() < 2 || !TryStrToInt(parts[1], type)) return caret;
    if (parts.size() > 2) length = StrToIntDef(parts[2], 0);
    if (parts.size() > 3) decimals = StrToIntDef(parts[3], 0);
    const std::string len = IntToStr(length);
    // Adds room for thousands separators: length 10 with 2 decimals leaves (10 - 2 - 1) / 3 = 2
    // separators, so the export width is 12.
    const std::string numericExport = IntToStr((length - decimals - 1) / 3 + length);
    if (type == 0) {
        d.ExpressionKind = fiText, d.Milers = false, d.Longitud = len, d.ExportWidth = len, d.ChosenAlignment = 0;
    } else if (type >= 1 && type <= 8) {
        d.ExpressionKind = fiNumber, d.Milers = true, d.Longitud = len, d.Decimals = IntToStr(decimals);
        d.ExportWidth = numericExport, d.ChosenAlignment = 1;
    } else if (type >= 9 && type <= 12) {
        d.ExpressionKind = fiAmount, d.Milers = true, d.Longitud = len, d.Decimals = PropertyText(Library, 40140);
        d.ExportWidth = numericExport, d.ChosenAlignment = 1;
    } else if (type == 13) {
        d.ExpressionKind = fiNumber, d.Milers = false, d.Longitud = len, d.Decimals = "0";
        d.ExportWidth = len, d.ChosenAlignment = 1;
    } else if (type == 14) {
        d.ExpressionKind = fiDate, d.Milers = false, d.ExportWidth = "8", d.ChosenAlignment = 0;
    } else if (type == 15) {
        d.ExpressionKind = fiHour, d.Milers = false, d.ExportWidth = "5", d.ChosenAlignment = 0;
    } else if (type == 16) {
        d.ExpressionKind = fiMultiline, d.Milers = false, d.ExportWidth = "30", d.ChosenAlignment = 0;
    } else {
        // A type number outside 0 to 16 leaves the kind and its dependent fields as they were; the
        // name stays inserted.
        return caret;
    }
    bool l = false, dec = false;
    // Clears what the new kind does not use, such as the decimals of a text or the length of a
    // date. The two enabled flags are not needed here.
    FormulaKindChanged(d, l, dec, Library);
    return caret;
}

void FontChoiceChanged(TTextPropertyDialog& d) {
    // The expanded setting brings its own pitch, cpi6, when applied, so the font choice must not
    // replace it.
    if (d.TPVVisible && d.TPVExpandido == 1) return;
    if (d.Fuente == fcNormal) d.Pas = cpi10;
    else if (d.Fuente == fcComprimida) d.Pas = cpi17;
    else if (d.Fuente == fcMicroComprimida) d.Pas = cpi20;
}

// Width and height texts are exchanged only when the turn crosses between upright and
// quarter-turned: 0 to 90 swaps them, 90 to 270 does not. The old rotation is needed for that
// test, so d.Rotacion is assigned last.
void RotationChanged(TPositionDialog& d, TAnglesRotacionEtiqueta Rotation) {
    auto quarter = [](TAnglesRotacionEtiqueta r) { return r == re90 || r == re270; };
    if (quarter(d.Rotacion) != quarter(Rotation)) std::swap(d.EHeight.Text, d.EWidth.Text);
    // If just one of the two sizes can be edited, that is the width of an upright element and the
    // height of a turned one. If both are enabled or both disabled, nothing changes.
    if (d.EHeight.Enabled != d.EWidth.Enabled) {
        d.EWidth.Enabled = !quarter(Rotation);
        d.EHeight.Enabled = quarter(Rotation);
    }
    d.Rotacion = Rotation;
}

void CopyPositionBack(const TPositionDialog& From, TTextPropertyDialog& To) {
    To.EVertical.Text = From.EVertical.Text;
    To.EHorizontal.Text = From.EHorizontal.Text;
    To.EHeight.Text = From.EHeight.Text;
    // A hidden width edit holds no entry of the user's, so the text dialog keeps its own width.
    if (From.EWidth.Visible) To.EWidth.Text = From.EWidth.Text;
    To.Anclatge = From.Anclatge;
    To.Rotacion = From.Rotacion;
    To.ECondicion = From.ECondicion;
}

// ---------------------------------------------------------------------------
// Text elements

void TNouCustomEdit::FillPositionDialog(TObject* Dialog) {
    TNouElement::FillPositionDialog(Dialog);
    TTextPropertyDialog* d = AsTextDialog(Dialog);
    // A dialog opened for the position alone gets just the base class's fields.
    if (!d || d->PositionOnly) return;
    d->CheckRecortar = ClipTExt;
    d->ChosenFont.Assign(&Font);
    // The font choice is not stored but recognised by name and size together: Arial at 9 is the
    // normal one, Arial at 10 falls under fcOtra. The same pairs are written in
    // ApplyPositionDialog and must be changed in both places.
    const int size = Font.Size();
    if (Font.Name == "Arial" && size == 9) d->Fuente = fcNormal;
    else if (Font.Name == "AbadiMT" && size == 10) d->Fuente = fcComprimida;
    else if (Font.Name == "Arial Narrow" && size == 7) d->Fuente = fcMicroComprimida;
    else d->Fuente = fcOtra;
    if (d->TPVVisible) {
        d->TPVRojo = IsRedColour(Font.Color);
        d->TPVSubrayado = (Font.Style & 4) != 0;
        d->TPVExpandido = Pas() == cpi6 || Pas() == cpi5 ? 1 : 0;
    }
    d->ChosenColour = Color;
    d->CheckFondo = TransParent;
    d->ChosenAlignment = alineacio_;
    d->Pas = Pas();
}

void TNouCustomEdit::ApplyPositionDialog(TObject* Dialog) {
    auto& pd = *static_cast<TPositionDialog*>(Dialog);
    // The dialog swapped its size texts with the turn (RotationChanged).
    if (pd.ModalResult != TPositionDialog::mrCancel && pd.Rotacion != RotacionEtiqueta())
        SetRotacionEtiqueta(pd.Rotacion);
    // The former value is restored on both paths, rather than false, so that a call made while
    // adjusting_ is already set leaves it set.
    const bool was = adjusting_;
    adjusting_ = true;
    try {
        TNouElement::ApplyPositionDialog(Dialog);
    } catch (...) {
        adjusting_ = was;
        throw;
    }
    adjusting_ = was;
    TTextPropertyDialog* d = AsTextDialog(Dialog);
    if (!d || !IsOkOrApply(*d)) return;
    SetPas(static_cast<TPasFont>(d->Pas));
    alineacio_ = d->ChosenAlignment;
    // The font is put together in a copy and handed over once by SetFont. With fcOtra outside the
    // TPV case the chosen font goes through unchanged.
    TListingFont font;
    font.Assign(&d->ChosenFont);
    if (d->TPVVisible) {
        font.Color = d->TPVRojo ? kRed : kBlack;
        font.Style = d->TPVSubrayado ? (font.Style | 4u) : (font.Style & ~4u);
        if (d->TPVExpandido == 1) {
            // Replaces the pitch set above: in the TPV case the pitch follows from the expanded
            // setting, not from d->Pas.
            SetPas(cpi6);
            font.Name = "Arial";
            font.SetSize(14);
        } else {
            SetPas(cpi15);
            font.Name = "KorvanaTW6";
            font.SetSize(7);
        }
    } else if (d->Fuente == fcNormal) {
        font.Name = "Arial", font.SetSize(9);
    } else if (d->Fuente == fcComprimida) {
        font.Name = "AbadiMT", font.SetSize(10);
    } else if (d->Fuente == fcMicroComprimida) {
        font.Name = "Arial Narrow", font.SetSize(7);
    }
    SetFont(font);
    Color = d->ChosenColour;
    TransParent = d->CheckFondo;
    // The chosen colour survives only with CheckFondo set; otherwise the element becomes white.
    if (!d->CheckFondo) Color = kWhite;
    ClipTExt = d->CheckRecortar;
    // Comes last so that the new layout sees the final font, pitch and clipping.
    Nudge(*this);
}

void TNouCustomEdit::ShowProperties(TObject*) {
    TTextPropertyDialog d;
    ShowDialog(*this, d);
}

// ---------------------------------------------------------------------------
// Formula

void TFormula::FillPositionDialog(TObject* Dialog) {
    TNouCustomEdit::FillPositionDialog(Dialog);
    auto* d = dynamic_cast<TFormulaPropertyDialog*>(Dialog);
    if (!d || d->PositionOnly) return;
    const TFitxerDLL* lib = fitxerIdioma_;
    d->SumEnabled = true;
    if (DesignerKind == 0) {
        bool number = false;
        try {
            ClearEvaluated();
            Evaluate();
            number = VarIsNumeric(Value);
        } catch (const std::exception&) {
            number = false;
        }
        d->SumEnabled = number;
    }
    d->ExportVisible = true;
    d->ExportTitle = ExportTitle;
    d->ExportWidth = IntToStr(CoordenadaExport);
    d->Identificador = Identificador();
    d->Repetits = ImpREpetits;
    d->PregUsu = TipusPreguntaUsuari == ttpu_Registre;
    d->HintPreview = Trim(HintAPreviewExpressio);
    d->Nuls = ImpNuls;
    // The first three positions equal the TipusAcum values 0 to 2, and the report's groups follow
    // from position 3. ApplyPositionDialog relies on this when it turns the index back.
    d->SumItems = {PropertyText(lib, 40149), PropertyText(lib, 40150), PropertyText(lib, 40151)};
    const std::string group = PropertyText(lib, 40152) + " ";
    if (TInforme* r = Report(); r && Section()) {
        TStringList names;
        r->GetGroupNames(names);
        for (int i = 0; i < names.Count(); ++i) d->SumItems.push_back(group + names.Get(i));
    }
    d->SumIndex = 0;
    if (TipusAcum == AcumGrup) {
        int found = -1;
        // The group is found by its whole line, prefix included. If it no longer exists in the
        // report, the first group is selected, or no sum if there are no groups.
        for (size_t i = 3; i < d->SumItems.size(); ++i)
            if (d->SumItems[i] == group + Grupo) found = static_cast<int>(i);
        d->SumIndex = found >= 0 ? found : (d->SumItems.size() > 3 ? 3 : 0);
    } else if (TipusAcum >= 0 && TipusAcum < 3) {
        d->SumIndex = TipusAcum;
    }
    d->Expression = Text();
    // One line is shown unchanged; several are joined, each with a space before it, and are stored
    // as a single line on applying.
    if (VInicial()->Count() == 1) {
        d->Inicial = VInicial()->Get(0);
    } else {
        d->Inicial.clear();
        for (int i = 0; i < VInicial()->Count(); ++i) d->Inicial += " " + VInicial()->Get(i);
    }
    d->Formato = Formato();
    d->Manual = Manual;
    d->Moneda = TipusMonedaAMostrar;
    TFormatMaskInfo info;
    ParseFormatMask(Formato(), info);
    switch (info.Kind) {
    // Mask kinds 2 and 7 both show as a number; ApplyPositionDialog writes a number back as 2.
    case 2: case 7: d->ExpressionKind = fiNumber; break;
    // The three amount kinds follow each other, so the currency number 0 to 2 is added to the
    // first; a value outside that range is moved to the nearest.
    case 3: d->ExpressionKind = fiAmount + std::clamp(TipusMonedaAMostrar, 0, 2); break;
    case 4: d->ExpressionKind = fiDate; break;
    case 5: d->ExpressionKind = fiHour; break;
    default: d->ExpressionKind = Multilinea() ? fiMultiline : fiText; break;
    }
    d->Milers = info.Thousands != 0;
    // 255 in the mask means no length. For decimals 255, 254 and 253 stand for the three texts, so
    // they are not shown as numbers.
    d->Longitud = info.Width == 255 ? PropertyText(lib, 40140) : IntToStr(info.Width);
    d->Decimals = info.Decimals == 255   ? PropertyText(lib, 40140)
                  : info.Decimals == 254 ? PropertyText(lib, 40141)
                  : info.Decimals == 253 ? PropertyText(lib, 40142)
                                         : IntToStr(info.Decimals);
    d->ChosenAlignment = Alineacio();
    d->Rotacion = RotacionEtiqueta();
    bool l = false, dec = false;
    const std::string keepLen = d->Longitud, keepDec = d->Decimals;
    // Loaded values obey the same rules as a kind picked by hand: a text mask, for instance, shows
    // "none" for its decimals and no thousands.
    FormulaKindChanged(*d, l, dec, lib);
    if (l) d->Longitud = keepLen;
    if (dec) d->Decimals = keepDec;
}

void TFormula::ApplyPositionDialog(TObject* Dialog) {
    auto* d = dynamic_cast<TFormulaPropertyDialog*>(Dialog);
    if (!d) return TNouCustomEdit::ApplyPositionDialog(Dialog);
    TNouCustomEdit::ApplyPositionDialog(Dialog);
    SetAlineacio(d->ChosenAlignment);
    if (!IsOkOrApply(*d)) return;
    const TFitxerDLL* lib = fitxerIdioma_;
    ExportTitle = d->ExportTitle;
    const bool header = d->InHeaderEditor;
    // In the header editor the export width is always 0; elsewhere a blank or unreadable entry
    // also gives 0.
    SetCoordenadaExport(header ? 0 : StrToIntDef(Trim(d->ExportWidth), 0));
    SetText(d->Expression);

    TFormatMaskInfo info;
    // Starts from the element's present mask, so parts of it that the dialog does not offer are
    // carried over.
    ParseFormatMask(Formato(), info);
    const int k = d->ExpressionKind;
    info.Kind = k == fiText || k == fiMultiline ? 0 : k == fiNumber ? 2 : k <= fiAmountEuro ? 3 : k == fiDate ? 4 : 5;
    SetMultilinea(k == fiMultiline);
    TipusMonedaAMostrar = k >= fiAmount && k <= fiAmountEuro ? k - fiAmount : tmmDefProg;
    info.Thousands = d->Milers ? 1 : 0;
    const std::string none = PropertyText(lib, 40140);
    // "None", blank and unreadable entries become 255. Larger numbers are clamped to 255 too, so a
    // typed 300 also means no length.
    info.Width = Trim(d->Longitud) == none || Trim(d->Longitud).empty()
                     ? 255
                     : static_cast<uint8_t>(std::clamp(StrToIntDef(Trim(d->Longitud), 255), 0, 255));
    const std::string dec = Trim(d->Decimals);
    info.Decimals = dec == none || dec.empty()               ? 255
                    : dec == PropertyText(lib, 40141)        ? 254
                    : dec == PropertyText(lib, 40142)        ? 253
                    : static_cast<uint8_t>(std::clamp(StrToIntDef(dec, 255), 0, 255));
    info.Left = static_cast<uint8_t>(d->ChosenAlignment);
    std::string mask;
    BuildFormatMask(info, mask);
    // The mask has no place for a date's long form: a date stays long.
    if (k == fiDate && IsLongDateMask(Formato())) mask += "l";

    if (d->SumIndex < 3) {
        // Positions 0 to 2 are the accumulation type itself, and a group name left from an earlier
        // choice is dropped.
        TipusAcum = d->SumIndex;
        Grupo.clear();
    } else if (d->SumIndex < static_cast<int>(d->SumItems.size())) {
        TipusAcum = AcumGrup;
        const std::string group = PropertyText(lib, 40152) + " ";
        const std::string& line = d->SumItems[static_cast<size_t>(d->SumIndex)];
        // Strips the prefix added when filling, so "Suma Grupo X" gives "X"; a line without it is
        // taken whole.
        Grupo = line.compare(0, group.size(), group) == 0 ? line.substr(group.size()) : line;
    }
    VInicial()->Clear();
    if (!Trim(d->Inicial).empty()) VInicial()->Add(d->Inicial);
    // For an exported number or amount with a fixed length, that length replaces the export width
    // typed in the dialog. A width of 0 stays 0, so a formula that is not exported does not become
    // so here.
    if (k >= fiNumber && k <= fiAmountEuro && info.Width != 255 && CoordenadaExport != 0)
        SetCoordenadaExport(info.Width);
    if (mask != Formato() || d->ModalResult == TPositionDialog::mrApplyChanges) {
        // The mask's width in the element's font: its widest digits.
        int pixels = 0;
        if (info.Width != 255 && ListingTextWidth) pixels = ListingTextWidth(Font, std::string(info.Width, '9'));
        // Six pixels are added as a margin: ten digits of 7 pixels make 76 pixels, or 1140 twips
        // at 96 per inch. Without a fixed length pixels stays 0 and the size is left alone.
        const int twips = ScreenToTwips({pixels + 6, 0}).X;
        if (d->ModalResult == TPositionDialog::mrApplyChanges && pixels != 0) {
            // The text of a quarter-turned element runs along its height, which is negative in
            // twips.
            if (QuarterTurned()) SetTHeight(-twips);
            else SetTWidth(twips);
        }
        SetFormato(mask);
    }
    Manual = d->Manual;
    ImpNuls = d->Nuls;
    ImpREpetits = d->Repetits;
    TipusPreguntaUsuari = d->PregUsu ? ttpu_Registre : ttpu_Cap;
    HintAPreviewExpressio = Trim(d->HintPreview);
    // A formula asked from the user has no identifier of its own, so one typed in the dialog is
    // discarded.
    SetIdentificador(Trim(d->PregUsu ? std::string() : d->Identificador));
    if (!Trim(d->Expression).empty()) Nudge(*this);
}

void TFormula::ShowProperties(TObject*) {
    TFormulaPropertyDialog d;
    ShowDialog(*this, d);
}

// ---------------------------------------------------------------------------
// Label

void TETiqueta::FillPositionDialog(TObject* Dialog) {
    TNouCustomEdit::FillPositionDialog(Dialog);
    auto* d = dynamic_cast<TLabelPropertyDialog*>(Dialog);
    if (!d || d->PositionOnly) return;
    const TZQ7GLOB* g = &*ZQ7GLOB;
    // At least two language rows are offered and at most six, the number of texts the dialog
    // holds; without the global settings there are two.
    const int rows = std::clamp(g ? g->LanguageCount : 2, 2, 6);
    d->Codes.clear();
    for (int i = 0; i < rows; ++i) {
        std::string code = g ? AnsiUpperCase(g->LanguageCodes[static_cast<size_t>(i)].substr(0, 2)) : std::string();
        // Only the first two rows have a fallback code; a later row without one stays blank.
        if (Trim(code).empty() && i < 2) code = i == 0 ? "ES" : "CA";
        d->Codes.push_back(code);
    }
    // The strings padded to six in the dialog only.
    for (size_t i = 0; i < 6; ++i)
        d->Texts[i] = static_cast<int>(i) < cadenes_->Count() ? cadenes_->Get(static_cast<int>(i)) : std::string();
    d->Rotacion = RotacionEtiqueta();
    d->ChosenAlignment = Alineacio();
}

void TETiqueta::ApplyPositionDialog(TObject* Dialog) {
    auto* d = dynamic_cast<TLabelPropertyDialog*>(Dialog);
    if (!d) return TNouCustomEdit::ApplyPositionDialog(Dialog);
    TNouCustomEdit::ApplyPositionDialog(Dialog);
    SetAlineacio(d->ChosenAlignment);
    if (!IsOkOrApply(*d)) return;
    int n = 0;
    // n reaches to the last text that is not blank, so gaps before it keep their place: "A", "",
    // "C" gives 3 and the third language still finds its own text.
    for (int i = 0; i < 6; ++i)
        if (!Trim(d->Texts[static_cast<size_t>(i)]).empty()) n = i + 1;
    std::vector<std::string> texts(d->Texts.begin(), d->Texts.begin() + n);
    // The current language's text is used if the list reaches that far, otherwise the first one;
    // with all texts blank the label is empty.
    const std::string text = idioma_ < n ? texts[static_cast<size_t>(idioma_)] : n > 0 ? texts[0] : std::string();
    SetText(text);
    // A stored label needs a text at its language to load again: missing
    // ones take the text shown, as a language change fills them.
    while (static_cast<int>(texts.size()) <= idioma_) texts.push_back(text);
    cadenes_->Clear();
    for (const std::string& t : texts) cadenes_->Add(t);
    Value = TValor(text_);
    if (d->ModalResult == TPositionDialog::mrApplyChanges && ListingTextWidth) {
        int widest = 0;
        // The widest of the languages decides, so the label still fits after a language change.
        // The font measured is the new one, already set by the base class.
        for (int i = 0; i < n; ++i) widest = std::max(widest, ListingTextWidth(Font, cadenes_->Get(i)));
        if (widest > 0) {
            // Whole tenths of a millimetre, rounded up.
            const int twips = ScreenToTwips({widest, 0}).X;
            // 1440 twips are 254 tenths of a millimetre, and both divisions round up. A text 50
            // pixels wide at 96 per inch is 750 twips, giving 133 tenths and then 755 twips, so
            // the size is not smaller than the text.
            const int tenths = (twips * 254 + 1439) / 1440;
            const int rounded = (tenths * 1440 + 253) / 254;
            if (QuarterTurned()) SetTHeight(-rounded);
            else SetTWidth(rounded);
        }
    }
    // A label without any text is not laid out again.
    if (n > 0) Nudge(*this);
}

void TETiqueta::ShowProperties(TObject*) {
    TLabelPropertyDialog d;
    ShowDialog(*this, d);
}
