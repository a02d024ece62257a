// controls/ZQ7Edit.h
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/StdCtrls.h"

// The framework's typed single-line field: the kind (EditTipus) decides what
// can be typed, how the text is shown (display form) and what programs store
// (stored form).

enum TZQ7TipusEdit {
    tCaracter, tNumeric, tNumeric_o_Null, tNumericPositiu, tNumericPositiu_o_Null,
    tNumericFormatat, tNumericFormatat_o_Null, tNumericFormatatPositiu,
    tNumericFormatatPositiu_o_Null, tMoneda, tMoneda_o_Null, tMonedaPositiu,
    tMonedaPositiu_o_Null, tSubcompte, tData, tHora, ttMemo
};
enum TZQ7TipusBotoDinsEdit { TbCapBoto, TbVerificar, TbDropDown };

class TZQ7Edit;
using TZQ7ValidaEvent = std::function<bool(const std::string& Sender, std::string& StringAValidar)>;
using TZQ3ObteColors = std::function<void(TObject* Sender, TColor& FontColor, TColor& BrushColor)>;

// Kinds 1 to 12 are numeric; 9 to 12 money; 1, 2, 5, 6, 9, 10 take a sign.
bool IsNumericKind(TZQ7TipusEdit kind);
bool IsCurrencyKind(TZQ7TipusEdit kind);
bool IsSignedKind(TZQ7TipusEdit kind);
bool IsGroupedKind(TZQ7TipusEdit kind);

// ---- Unit routines ---------------------------------------------------------

std::string FormatNumericText(TZQ7TipusEdit Kind, const std::string& Text, int MaxLength, int Decimals,
                              bool Group, bool PadDecimals);
// Account code widened at its "." to 8 digits (6 in "LUMERA").
std::string ExpandSubaccountCode(const std::string& Code);
// "dd/mm/yy" with blanks where parts are missing.
void NormaliseShortDate(std::string& Text);
// "hh:mm", completed from DefaultTime when empty or invalid (empty when that is 0).
std::string NormaliseTimeText(const std::string& Text, TDateTime DefaultTime);
// The next control in the parent's tab order that can take the focus (wrapping), or null.
TWinControl* FindNextTabControl(TWinControl* Parent, TControl* Control, bool Forward);

// The typing of date and time fields works on the text itself: these are the
// rules, on a text with its caret and selection (positions from 0).
struct TZQ7EditBuffer {
    std::string Text;
    int SelStart = 0;
    int SelLength = 0;
};
void DateKeyPress(TZQ7EditBuffer& Buffer, char& Key, int MaxLength);
void TimeKeyPress(TZQ7EditBuffer& Buffer, char& Key);
void BlankSelection(TZQ7EditBuffer& Buffer, bool Date);
void DeleteKeyInTemplate(TZQ7EditBuffer& Buffer, bool Date);
// Up and Down in a five-character "hh:mm": true when the text changed.
bool StepTime(TZQ7EditBuffer& Buffer, bool Up);

// What the search-condition painting shows: a prefix and a rest in the normal
// colour around the matching part in red.
struct TZQ7SearchPaint {
    std::string Prefix, Match, Rest;
};
TZQ7SearchPaint SplitSearchCondition(TZQ7TipusEdit Kind, const std::string& Text, const std::string& Condition,
                                     int MaxLength, int Decimals);

// ---- Process-wide state --------------------------------------------------

extern bool OverwriteMode;
extern uint8_t OnScreenKeyboardMode;
extern bool IsWindows95, IsWindows98, IsWindowsNT, IsWindowsVersion6, IsWindows7, IsWindows8;
// Visual styles are active (the modern look of the embedded button, the accent colour).
extern bool VisualStylesActive;
TColor AccentColor();
// Index 1 verify mark, 2 drop-down arrow (0 unused).
extern TBitmap* EditButtonImages[3];
void LoadEditButtonImages();
void FreeEditButtonImages();

// Services of other units the field calls; each unit installs its own.
enum TZQ7BarOperation { boEnableIns, boEnableIni, boUpdateFin, boTextChanged, boDisableInsFin };
struct TZQ7EditServices {
    // The window's function-key buttons (may set Key to 0 when it used it).
    std::function<void(TWinControl* Sender, uint16_t& Key, TShiftState Shift)> DispatchButtonKey;
    // The calculator: true with the result in Value.
    std::function<bool(TZQ7Edit& Field, int Decimals, Currency& Value, Currency Rate)> RunCalculator;
    std::function<void(TZQ7Edit& Field)> ShowDateCalendarPopup;
    // The on-screen keyboard: 0 hides it, 1-5 show it in that mode.
    std::function<void(uint8_t Mode)> ShowOnScreenKeyboard;
    std::function<void()> ResumeMacro;
    std::function<bool()> MacroPlaying;
    // The data-entry button bars and INS buttons of a form.
    std::function<void(TComponent* Form, TZQ7BarOperation Operation, bool Value)> ButtonBar;
};
extern TZQ7EditServices ZQ7EditServices;

// ---- The field -----------------------------------------------------------

const TClassInfo* ZQ7EditClassInfo();
// Makes TZQ7Edit known to component streams.
void RegisterZQ7EditClasses();

class TZQ7Edit : public TCustomEdit {
public:
    explicit TZQ7Edit(TComponent* Owner);
    ~TZQ7Edit() override;

    TZQ7TipusEdit EditTipus() const { return editTipus_; }
    void SetEditTipus(TZQ7TipusEdit Kind);
    // Applies the kind's alignment and money decimals, as a new window would.
    void Recreate();
    uint8_t Decimals = 0;
    TZQ7TipusBotoDinsEdit TipusBoto() const { return tipusBoto_; }
    void SetTipusBoto(TZQ7TipusBotoDinsEdit Value);
    void ApplyTipusBoto(TZQ7TipusBotoDinsEdit Value);
    TWinControl* EmbeddedButton() const { return button_; }
    TNotifyEvent OnPulsaTab;
    TNotifyEvent OnPulsaBusca;
    // Called with the date pop-up before it shows: range, valid and excluded dates.
    TNotifyEvent OnPreparaCalendari;
    TZQ3ObteColors OnObteColors;
    TZQ7ValidaEvent OnValida;
    bool ManualIntroRetro = false;
    bool MostraCondicions = true;
    bool Bloquejat() const { return bloquejat_; }
    void SetBloquejat(bool Value);
    int GetDecimals() const { return Decimals; }
    void SetDecimals(int Value) { Decimals = static_cast<uint8_t>(Value); }

    std::bitset<256> AllowedChars;
    bool UpperCaseInput = false;
    bool RightAligned = false;
    bool UseOwnColor = false;
    TColor OwnColor = clWhite;
    bool KeepColors = false;
    bool NoCaret = false;
    std::string SearchCondition;
    TDateTime DefaultDate;
    bool CalendarOpen = false;
    const std::string& EntryText() const { return entryText_; }

    void SetUpperCase(bool On) { UpperCaseInput = On; }
    std::string GetValue() const;
    std::string TextToStored(const std::string& Text) const;
    void SetValue(const std::string& Value);
    static std::string CompleteShortDate(const std::string& Text, const std::string& Default);

    void SetEnabled(bool Value) override;
    void SetMaxLength(int Value) override;
    bool CanFocus() const override;
    void Loaded() override;
    void SetBounds(int left, int top, int width, int height) override;

    virtual void UpdateCaret();
    // The caret's width in pixels: 0 none, 2 the line, more a block.
    int CaretWidth() const;
    // Colours of the field's own painting (disabled or own colour): brush, font.
    std::pair<TColor, TColor> PaintColours() const;
    bool ShowsFocusFrame() const;

    void EnableInsButtons(bool On);
    void EnableIniButton(bool On);
    void UpdateFinButton(bool AtEnd);

    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    void SysKeyUp(uint16_t& Key, TShiftState Shift) override;
    void PasteFromClipboard() override;
    void WndProc(TMessage& Message) override;

protected:
    void FocusReceived() override;
    void DoEnter() override;
    void DoExit() override;
    void Change() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void PaintRequested(const std::function<void()>& defaultPaint) override;
    // The field's own unfocused look in Area of Canvas: a one-pixel frame, the
    // background and Text, right-aligned for numbers.
    void PaintUnfocusedText(TCanvas& Canvas, const TRect& Area, const std::string& Text, TColor Brush,
                            TColor FontColour) const;
    void FontChanged() override;
    void VisibleChanged() override;

private:
    TZQ7EditBuffer buffer() const;
    void applyBuffer(const TZQ7EditBuffer& b);
    void deleteCharUnderCaret(char key);
    void numericKeyPress(char& key);
    // The field's beep for a refused key; a paste beeps once at its end.
    void refuseKey();
    // True when typing key would make the number's whole part too long for the field.
    bool wholePartTooLong(char key) const;
    void subaccountKeyPress(char& key);
    void calculatorKey();
    void currencyConvertKey();
    bool navigationAllowed();
    void navigate(uint16_t key);
    void layOutButton();
    void paintOwn(bool searchCondition);
    TComponent* barForm() const;
    void applyFieldPalette();

    TZQ7TipusEdit editTipus_ = tCaracter;
    TZQ7TipusBotoDinsEdit tipusBoto_ = TbCapBoto;
    TZQ7TipusBotoDinsEdit pendingBoto_ = TbCapBoto;
    TWinControl* button_ = nullptr;
    bool bloquejat_ = false;
    std::string entryText_;
    uint16_t lastKeyDown_ = 0;
    TShiftState lastShift_ = 0;
    // The date last shown by SetValue and its century: reading that same text
    // back keeps the century instead of guessing it again.
    std::string shownDate_;
    std::string shownCentury_;
    bool settingValue_ = false;
    bool pasting_ = false;
    bool pasteRefused_ = false;
};
