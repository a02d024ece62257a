// listing/TextPropertyDialogs.h: the property dialogs of text elements as
// the elements fill them and take them back (font, pitch, background,
// alignment; a formula's expression, mask and sums; a label's texts in each
// language). The windows that show them live in listing/windows.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "listing/NOUCONTR.h"

class TNouCustomEdit;

// Items of the general font choice.
enum TFontChoice { fcNormal, fcComprimida, fcMicroComprimida, fcOtra };

class TTextPropertyDialog : public TPositionDialog {
public:
    enum TKind { dkText, dkFormula, dkLabel };
    TKind Kind = dkText;
    // Set once a secondary position dialog was opened from this one: the
    // element then refills only the position part.
    bool PositionOnly = false;

    int Pas = 4;                 // the pitch combo's item (TPasFont)
    bool CheckRecortar = true;   // clip the text
    bool CheckFondo = false;     // opaque background
    TListingFont ChosenFont;
    int ChosenColour = 0xFFFFFF;
    int ChosenAlignment = 0;     // 0 left, 1 right, 2 centre, 3 justified
    int Fuente = fcNormal;
    // The point-of-sale font choices (a program may show them instead).
    bool TPVVisible = false;
    bool TPVRojo = false, TPVSubrayado = false;
    int TPVExpandido = 0;        // 0 Normal, 1 Expandida
    bool ExportVisible = false;  // export title and width
    std::string ExportTitle, ExportWidth;
};

// The formula dialog's items (ComboExpressio).
enum TFormulaKindItem { fiText, fiNumber, fiAmount, fiAmountPts, fiAmountEuro, fiDate, fiHour, fiMultiline };

class TFormulaPropertyDialog : public TTextPropertyDialog {
public:
    TFormulaPropertyDialog() { Kind = dkFormula; }
    std::string Expression;
    int ExpressionKind = fiText;
    bool Milers = false;
    std::string Longitud, Decimals;        // the combos' texts
    std::vector<std::string> SumItems;     // no sum, report, page, then a line per group
    int SumIndex = 0;
    bool SumEnabled = true;
    std::string Inicial, Identificador, HintPreview;
    bool Nuls = true, Repetits = true, PregUsu = false;
    // Kept from the element for the mask's rebuild.
    std::string Formato;
    bool Manual = false;
    int Moneda = 0;
    bool InHeaderEditor = false;   // no export width there
};

class TLabelPropertyDialog : public TTextPropertyDialog {
public:
    TLabelPropertyDialog() { Kind = dkLabel; }
    std::vector<std::string> Codes;   // one a language row
    std::array<std::string, 6> Texts;
    bool AnyTextEntered() const;
};

// Texts of the dialogs (the language library's, else our own).
std::string PropertyText(const TFitxerDLL* Library, int Number);
// The items of the formula dialog's combo boxes.
std::vector<std::string> FormulaKindItems(const TFitxerDLL* Library);
std::vector<std::string> FormulaLengthItems(const TFitxerDLL* Library);
std::vector<std::string> FormulaDecimalsItems(const TFitxerDLL* Library);

// What changing the kind item does to the other fields: which are enabled
// and what the disabled ones show.
void FormulaKindChanged(TFormulaPropertyDialog& Dialog, bool& LengthEnabled, bool& DecimalsEnabled,
                        const TFitxerDLL* Library);
// A field picked into the expression: a name followed by a type code,
// length and decimals. The name goes in at Caret; at the start of the
// expression a type sets the dialog up for that field. Answers the new
// caret.
int ApplyPickedField(TFormulaPropertyDialog& Dialog, const std::string& Answer, int Caret,
                     const TFitxerDLL* Library);
// The font choice's pitch (Normal 10, Comprimida 17, MicroComprimida 20 cpi;
// Otra keeps it).
void FontChoiceChanged(TTextPropertyDialog& Dialog);
// A rotation chosen in the dialog: a change between quarter and other turns
// swaps the height and width texts.
void RotationChanged(TPositionDialog& Dialog, TAnglesRotacionEtiqueta Rotation);
// The secondary position dialog's values taken back into the first one.
void CopyPositionBack(const TPositionDialog& From, TTextPropertyDialog& To);

// Shows the element's dialog modally: installed by the designer's windows.
// The window calls the element's PositionDialogClosed on OK and Apply.
extern std::function<void(TNouCustomEdit& Element, TTextPropertyDialog& Dialog)> ListingTextPropertyDialog;
