// listing/INFOCONT.h: the formula element (an expression evaluated per
// record, with accumulators and an evaluator variable) and the label element
// (a fixed text per language).
#pragma once

class QPainter;

#include <functional>
#include <memory>
#include <string>

#include "expr/Tipaval.h"
#include "listing/NOUSTDCT.h"
#include "platform/ui/Graphics.h"

enum TTipusAcum { Acumno, AcumInforme, AcumPlana, AcumGrup };
enum TTipusMonedaAMostar { tmmDefProg, tmmPts, tmmEuro };
enum tTipusPreguntaUsuari { ttpu_Cap, ttpu_Registre };

class TFormula;
class TField;

// The engine's length and decimals of a numeric field, installed by the
// xBase layer; without it (or when it answers false) 8 and 0 apply.
extern std::function<bool(TField*, int& Length, int& Decimals)> ListingFieldLength;

// The evaluator variable of a formula: reading it evaluates the formula.
class TIdenVarFormula : public TIdenVariable {
public:
    explicit TIdenVarFormula(TComponent* AOwner) : TIdenVariable(AOwner) {}
    std::function<TValor()> Getter;
    TValor GetValue() override { return Getter ? Getter() : TIdenVariable::GetValue(); }
};

class TFormula : public TNouCustomEdit {
public:
    explicit TFormula(TComponent* AOwner);
    ~TFormula() override;

    int TipusAcum = Acumno;
    TStringList* VInicial() const { return vInicial_.get(); }
    std::string Grupo;
    const std::string& Identificador() const { return identificador_; }
    void SetIdentificador(const std::string& Name);
    const std::string& Formato() const { return formato_; }
    void SetFormato(const std::string& Mask);
    bool Manual = false;
    bool ImpREpetits = true;
    bool ImpNuls = true;
    TStringList* Lines() const { return lines_.get(); }
    int TabOrder = -1;
    int CoordenadaExport = 0;
    // A non-zero export width orders the section's elements by position.
    void SetCoordenadaExport(int Width);
    int GetCoordenadaExport() const { return CoordenadaExport; }
    int TipusMonedaAMostrar = tmmDefProg;
    int TipusPreguntaUsuari = ttpu_Cap;
    std::string HintAPreviewExpressio;

    // Run-time state.
    TValor CurrentValue;        // the expression's value for the current record
    TValor LastPrinted;
    bool FirstPrint = true;
    bool CurrencyMask() const { return currency_; }
    int PromptId = 0;
    int PromptUses = 0;
    std::string ExportTitle;
    bool RefitOnFontChange = true;
    int LinkId = -1;
    bool LinkFailed = false;
    TIdenVarFormula* Variable() const { return variable_; }

    void SetAvaluador(TAvaluadorBasic* Evaluator) override;
    void NotifyRunEvent(uint8_t Kind, const std::string& GroupName) override;
    // The expression's value for the current record: a plain alias.field
    // binds that field once; anything else is evaluated; an expression error
    // gives an empty text.
    void Evaluate() override;
    void SetPas(TPasFont Value) override;
    void DeleteElement(TObject* Sender) override;
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void AddTextModeLine(int X, std::string& Line, TPasFont Pitch) override;
    void Loaded() override;
    // The value as text through the mask (45016 on a formatting error).
    std::string FormatText();
    // The element's value; evaluates it when not evaluated yet; a read
    // during its own evaluation raises "Error referencia cruzada".
    TValor GetVariableValue();
    // Sizes the element and chooses its mask from the table field its
    // expression names (nothing for another expression).
    void FitToField(bool SetAlignment);

    const std::string& TextGet() const { return text_; }
    void SetTextValue(const std::string& v) { SetText(v); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    bool KeepsSize() const override { return !multilinea_; }

private:
    void RegisterVariable();
    void UnregisterVariable();
    void ResetTotal();
    // Offers the drawn formula to the preview's hint hook; an accepted one
    // becomes a hint area of the page.
    void registerPreviewHint(TCanvas& Canvas, int X, int Y, const std::string& Shown);

    std::unique_ptr<TStringList> vInicial_, lines_;
    std::string identificador_, formato_;
    bool currency_ = false;
    bool evaluating_ = false;
    bool changingPrintFont_ = false;
    bool bindingTried_ = false;
    bool aliasFailed_ = false;
    TIdentificador* boundField_ = nullptr;
    TIdenVarFormula* variable_ = nullptr;   // owned
};

// The parsed form of a format mask.
struct TFormatMaskInfo {
    uint8_t Kind = 6;        // 0 text, 2 number, 3 amount, 4 date, 5 hour, 6 empty, 7 scientific, 8 not a mask
    uint8_t Left = 0;        // "-" after "%" (the long form for dates); the alignment for BuildFormatMask
    uint8_t Thousands = 1;
    uint8_t Width = 255;     // 255 none
    uint8_t Decimals = 255;  // 255 none, 254 ".i", 253 ".q"
};
void ParseFormatMask(const std::string& Mask, TFormatMaskInfo& Info);
void BuildFormatMask(const TFormatMaskInfo& Info, std::string& Mask);
// A date mask of the long form ("x" followed by "l").
bool IsLongDateMask(const std::string& Mask);
// A formatted number for export files: no thousands separators, "." for decimals.
void ExportNumberText(const std::string& Text, const std::string& Mask, std::string& Out);
// Writes Text into a text-mode line at column X (twips) with the pitch.
void PutTextModeColumn(int X, std::string& Line, TPasFont Pitch, int Alignment, const std::string& Text, int Width);
// Turned text (Rotation 1, 2, 3: quarter turns anticlockwise). The point
// where a text TextWidth pixels long starts so that it lies in Rect at its
// alignment (justified as left): the bottom-left corner for 1, bottom-right
// for 2, top-right for 3, moved along the text's direction for right and
// centre.
TPoint RotatedTextOrigin(int Rotation, const TRect& Rect, int TextWidth, int Alignment);
// Turns the painter's text direction by the rotation about Origin, which
// becomes the point (0, 0): texts drawn after it lie turned (the escapement
// is Rotation x 900 tenths of a degree).
int SetFontEscapement(QPainter& Painter, int Rotation, const TPoint& Origin);
// The trimmed text turned in Rect (device pixels) in the painter's font:
// justified text through the justifying output, other text from the
// rotated origin in one line (with dtWordBreak, broken into the turned box).
void DrawRotatedText(int Rotation, QPainter& Painter, const TRect& Rect, unsigned Flags, int Alignment,
                     const std::string& Text);
void DrawRotatedText(int Rotation, TCanvas& Canvas, const TRect& Rect, unsigned Flags, int Alignment,
                     const std::string& Text);
// The marker the preview finds prompted entries by.
constexpr const char* kPromptMarker = "MUHHSHZOGTYOTPDRFVTYGHY";

class TETiqueta : public TNouCustomEdit {
public:
    explicit TETiqueta(TComponent* AOwner);

    int Idioma() const { return idioma_; }
    // Stores the text at the current language, then shows the one of Index
    // (0 for a negative one), filling missing entries with the current text.
    void SetIdioma(int Index);
    TStringList* Cadenes() const { return cadenes_.get(); }
    void SetIdiomaValue(int v) { idioma_ = v; }   // the stream's setter

    void Changed() override;
    void Loaded() override;
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void AddTextModeLine(int X, std::string& Line, TPasFont Pitch) override;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    bool KeepsSize() const override { return true; }

private:
    int idioma_ = 0;
    std::unique_ptr<TStringList> cadenes_;
};
