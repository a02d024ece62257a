// controls/ZQ7Calc.cpp
#include "controls/windows/ZQ7Calc.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/Graphics.h"

namespace {

// A desk calculator window with a paper roll, which takes an amount and gives back the one worked
// out. Mouse clicks on the painted face and typed characters lead to the same handlers, which edit
// the text in display_, derive the formatted label_ from it and add lines to the roll. The running
// value acc_ is a whole number of ten-thousandths, so 12.5 is held as 125000. Control turns on
// state_: 0 while a number is being entered, 1 just after an operator, 2 once a total is shown.
// RunCalculator runs the window modally, and InstallCalculator hooks it into the edit controls.
const char* const kPositionHeader = "PARAMETROS CALCULADORA V1";
// Saved positions are fractions of this fixed size, not of the real screen. Reading and writing
// must use the same pair, or the window would drift between sessions.
const int kScreenWidth = 1024, kScreenHeight = 768;

// One row both paints a key and gives its click area. The tag is the character handed to
// TBotoClick, except 27, which closes the window. A row with visible off is neither painted nor
// clickable.
struct TKeyDef {
    const char* caption;
    char tag;
    int left, top, width;
    TColor color;
    bool visible;
};

// The keys as laid out on the window (34 x 34 unless wider).
const TKeyDef kKeys[] = {
    {"C", 'C', 149, 251, 34, clRed, true},   {"AC", 'A', 189, 251, 34, clBlue, true},
    {"Pt", 'E', 11, 251, 34, clNavy, false}, {"7", '7', 11, 291, 34, clNavy, true},
    {"8", '8', 51, 291, 34, clNavy, true},   {"9", '9', 91, 291, 34, clNavy, true},
    {"4", '4', 11, 331, 34, clNavy, true},   {"5", '5', 51, 331, 34, clNavy, true},
    {"6", '6', 91, 331, 34, clNavy, true},   {"1", '1', 11, 371, 34, clNavy, true},
    {"2", '2', 51, 371, 34, clNavy, true},   {"3", '3', 91, 371, 34, clNavy, true},
    {"0", '0', 11, 411, 74, clNavy, true},   {",", '.', 91, 411, 34, clNavy, true},
    {"/", '/', 149, 328, 34, clRed, true},   {"*", '*', 189, 328, 34, clRed, true},
    {"%", '%', 229, 328, 34, clRed, true},   {"-", '-', 149, 371, 34, clRed, true},
    {"+", '+', 189, 371, 74, clRed, true},   {"=", '=', 149, 411, 115, clNavy, true},
    {"x", 27, 229, 251, 34, clRed, true},
};
// The conversion keys (54 x 31).
const int kPtsToEuroLeft = 149, kEuroToPtsLeft = 209, kConvTop = 291;

// The range test has to come before the cast, because converting a value that int64_t cannot hold
// is undefined. The limit 9.2e18 lies just below the largest int64_t, about 9.223e18. On failure
// out is left untouched.
bool SafeRound(long double x, int64_t& out) {
    if (!std::isfinite(static_cast<double>(x)) || std::fabs(x) > 9.2e18L) return false;
    out = static_cast<int64_t>(std::nearbyintl(x));
    return true;
}

std::string ShortFloatText(long double v) { return FloatToStr(static_cast<double>(v)); }

}  // namespace

// The painted face of the window: paper roll, display and keys.
class TCalcKeys : public TCustomControl {
public:
    // The form is both owner and parent, so it frees this control. The bounds match the form's 274
    // x 456, and TabStop is off because typing is handled by the form itself.
    TCalcKeys(TTCalc* calc) : TCustomControl(calc), calc_(calc) {
        SetParent(calc);
        SetBounds(0, 0, 274, 456);
        TabStop = false;
    }

protected:
    void Paint() override {
        TCanvas& c = *Canvas();
        c.Brush.Color = clBtnShadow;
        c.FillRect(ClientRect());
        // Paper roll: the last lines that fit.
        c.Brush.Color = clWhite;
        c.FillRect(TRect{12, 12, 262, 196});
        c.Font = TFont{"DejaVu Sans Mono", 10, clBlack, fsBold};
        const auto& paper = calc_->paper_;
        const int lines = 184 / 16;
        size_t first = paper.size() > static_cast<size_t>(lines) ? paper.size() - lines : 0;
        for (size_t i = first; i < paper.size(); ++i)
            c.TextOut(14, 12 + static_cast<int>(i - first) * 16, paper[i]);
        // Display.
        c.Brush.Color = clGray;
        c.FrameRect(TRect{11, 204, 262, 240});
        c.Brush.Color = clSilver;
        c.FillRect(TRect{12, 205, 262, 239});
        c.Font = TFont{"DejaVu Sans", 18, clBlack, fsBold};
        const std::string& label = calc_->label_;
        c.TextOut(258 - c.TextWidth(label), 207, label);
        for (const TKeyDef& k : kKeys) {
            if (!k.visible) continue;
            Key(c, TRect{k.left, k.top, k.left + k.width, k.top + 34}, k.caption, k.color, 13);
        }
        // Byte 0x80 is the euro sign in Windows code page 1252. In the next caption the blank
        // after it also ends the hex escape, as a letter a directly behind it would be read as
        // another hex digit.
        Key(c, TRect{kPtsToEuroLeft, kConvTop, kPtsToEuroLeft + 54, kConvTop + 31}, "Pts a \x80", clNavy, 8);
        Key(c, TRect{kEuroToPtsLeft, kConvTop, kEuroToPtsLeft + 54, kConvTop + 31}, "\x80 a Pts", clNavy, 8);
    }
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        TCustomControl::MouseDown(button, shift, x, y);
        if (button != mbLeft) return;
        // The right and bottom edges are excluded, matching how the rectangles are filled, so a
        // pixel just past a key does not press it.
        auto inside = [&](int l, int t, int w, int h) { return x >= l && x < l + w && y >= t && y < t + h; };
        if (inside(kPtsToEuroLeft, kConvTop, 54, 31)) {
            calc_->SpeedButton1Click();
            Invalidate();
            return;
        }
        if (inside(kEuroToPtsLeft, kConvTop, 54, 31)) {
            calc_->SpeedButton2Click();
            Invalidate();
            return;
        }
        for (const TKeyDef& k : kKeys)
            if (k.visible && inside(k.left, k.top, k.width, 34)) {
                if (k.tag == 27) calc_->ModalResult = mrCancel;
                else calc_->TBotoClick(k.tag);
                Invalidate();
                return;
            }
    }

private:
    static void Key(TCanvas& c, const TRect& r, const std::string& caption, TColor color, int size) {
        c.Brush.Color = clBtnFace;
        c.FillRect(r);
        // White on the left and top and gray on the right and bottom make the key look raised. The
        // gray lines carry on from where the white ones stopped, so the order of the calls
        // matters.
        c.Pen.Color = clWhite;
        c.MoveTo(r.Left, r.Bottom - 1);
        c.LineTo(r.Left, r.Top);
        c.LineTo(r.Right - 1, r.Top);
        c.Pen.Color = clGray;
        c.LineTo(r.Right - 1, r.Bottom - 1);
        c.LineTo(r.Left, r.Bottom - 1);
        c.Font = TFont{"DejaVu Sans", size, color, fsBold};
        int w = c.TextWidth(caption), h = c.TextHeight(caption);
        c.TextOut(r.Left + (r.Right - r.Left - w) / 2, r.Top + (r.Bottom - r.Top - h) / 2, caption);
    }
    TTCalc* calc_;
};

// FormCreate runs last because it may move the window and then records where it started. Handlers
// that repaint test keys_ for null, which it is until the face has been built.
TTCalc::TTCalc(TComponent* Owner) : TForm(Owner), keys_(nullptr) {
    SetName("TCalc");
    Tag = 5010;
    SetBounds(Left(), Top(), 274, 456);
    SetColor(clBtnShadow);
    KeyPreview = true;
    keys_ = new TCalcKeys(this);
    OnClose = [this](TObject*) { FormClose(); };
    FormCreate();
}

TTCalc::~TTCalc() = default;

// Each user letter has its own file: B gives zq7pcalB.TXT, while a blank letter is trimmed away
// and gives zq7pcal.TXT.
std::string TTCalc::PositionFileName() {
    return ZQ7GLOB->DataRoot + "zq7pcal" + Trim(std::string(1, ZQ7GLOB->UserLetter)) + ".TXT";
}

void TTCalc::FormCreate() {
    decimal_ = FormatSettings.DecimalSeparator;
    std::string caption = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(5010) : std::string();
    SetCaption(caption.empty() ? "Calculadora" : caption);
    pending_ = 0;
    acc_ = 0;
    paper_.clear();
    state_ = 0;
    // The window comes back where the user left it, as a fraction of the screen.
    std::ifstream in(MapPath(PositionFileName()), std::ios::binary);
    if (in) {
        char buf[99];
        in.read(buf, sizeof buf);
        std::string text(buf, static_cast<size_t>(in.gcount()));
        // Dropping the line feeds leaves a carriage return as the one separator. The three added
        // at the end guarantee at least three entries, so a short or empty file fails the header
        // test instead of being indexed out of range.
        text = ReplaceAll(text, "\n", "") + "\r\r\r";
        std::vector<std::string> lines;
        std::stringstream ss(text);
        ss.imbue(std::locale::classic());
        std::string line;
        while (std::getline(ss, line, '\r')) lines.push_back(line);
        if (lines.size() >= 3 && UpperCase(lines[0]) == kPositionHeader) {
            int x = ValInt(lines[1]), y = ValInt(lines[2]);
            // Positions are stored in hundred-thousandths of the screen: 50000 gives 50000 * 1024
            // / 100000 = 512. The 64-bit product keeps a large number in the file from
            // overflowing.
            int left = static_cast<int>(static_cast<int64_t>(x) * kScreenWidth / 100000);
            int top = static_cast<int>(static_cast<int64_t>(y) * kScreenHeight / 100000);
            if (40 - Width() < left && left < kScreenWidth + Width() - 40 && 40 - Height() < top &&
                top < kScreenHeight + Height() - 40)
                SetBounds(left, top, Width(), Height());
        }
    }
    // Taken after any restore, so FormClose can tell whether the user moved the window in this
    // session.
    startLeft_ = Left();
    startTop_ = Top();
}

// An unmoved window writes nothing, so opening and closing alone never creates or rewrites the
// file. The line order here is the one FormCreate reads back: header, left, top.
void TTCalc::FormClose() {
    if (Left() == startLeft_ && Top() == startTop_) return;
    std::ofstream out(MapPath(PositionFileName()), std::ios::binary | std::ios::trunc);
    out << kPositionHeader << "\r\n"
        << static_cast<int64_t>(Left()) * 100000 / kScreenWidth << "\r\n"
        << static_cast<int64_t>(Top()) * 100000 / kScreenHeight << "\r\n";
}

// Virtual key codes of letters equal their capitals, so 'V' matches whatever the shift state.
// Zeroing Key marks the keystroke as handled.
void TTCalc::KeyDown(uint16_t& Key, TShiftState Shift) {
    TForm::KeyDown(Key, Shift);
    if (Key == 'V' && (Shift & ssCtrl)) {
        PasteDisplay();
        Key = 0;
    }
}

// The character is consumed whether or not it meant anything to the calculator, so no child
// control gets it. A handler called by the base class may already have zeroed it, and then nothing
// is done.
void TTCalc::KeyPress(char& Key) {
    TForm::KeyPress(Key);
    if (Key) GestioCaracter(Key);
    Key = 0;
    if (keys_) keys_->Invalidate();
}

// The text is fed in one character at a time, so pasted numbers obey the same length and duplicate
// rules as typed ones. Point and comma both become the decimal separator, and other characters
// such as blanks or currency signs are skipped. If reading the clipboard throws, the display stays
// as it was.
void TTCalc::PasteDisplay() {
    std::string text;
    try {
        text = Clipboard().AsText();
    } catch (...) {
        return;
    }
    display_.clear();
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '-') AfegirCarDisplay(c);
        else if (c == '.' || c == ',') AfegirCarDisplay(decimal_);
    }
}

// The separator test comes first so that point and comma both work whatever the locale uses. Enter
// counts as '='.
void TTCalc::GestioCaracter(char C) {
    if (C == decimal_ || C == ',' || C == '.') return AfegirCarDisplay(decimal_);
    switch (C) {
        case 8: return TreureCarDisplay();
        case 13: case '=': return ResultatFinal('=');
        case 27: ModalResult = mrCancel; return;
        case '%': return ResultatFinal('%');
        case '*': case '+': case '-': case '/': case 'X': case 'x': case '\xF6': return TractarOperacio(C);
        case 'A': case 'a': return ClearAll();
        case 'C': case 'c': return ClearDisplay();
        case 'E': case 'e': return CanviarMoneda(true);
        case 'P': case 'p': return CanviarMoneda(false);
        default:
            if (C >= '0' && C <= '9') AfegirCarDisplay(C);
    }
}

void TTCalc::TBotoClick(char Tag) {
    if (Tag == ',' || Tag == '.') return AfegirCarDisplay(decimal_);
    if (Tag == 'A' || Tag == 'a') return ClearAll();
    if (Tag == 'C' || Tag == 'c') return ClearDisplay();
    GestioCaracter(Tag);
}

void TTCalc::AfegirCarDisplay(char C) {
    // After an operator or a total, the next character starts a new number instead of extending
    // the one shown.
    if (state_ != 0) display_ = "0";
    if ((C == decimal_ && display_.find(decimal_) != std::string::npos) ||
        (C == '-' && display_.find('-') != std::string::npos)) {
        MessageBeep(0);
        return;
    }
    size_t sep = display_.find(decimal_);
    // Without a separator 11 characters fit, sign included. With one, four decimals may follow it,
    // the precision of acc_: in "12,3456" the separator is at 2, the limit is 7, and a further
    // digit only beeps.
    size_t limit = sep == std::string::npos ? 11 : sep + 1 + 4;
    if (display_.size() < limit) {
        if (display_ == "0") display_.clear();
        display_ += C;
        FormatarDisplay();
        state_ = 0;
    } else {
        MessageBeep(0);
    }
}

// Works on a number being entered, not on a total. A separator left at the end goes too, so "1,5"
// becomes "1", and removing the last character leaves "0".
void TTCalc::TreureCarDisplay() {
    if (state_ != 0) return;
    if (display_.size() < 2) {
        display_ = "0";
    } else {
        display_.pop_back();
        if (!display_.empty() && display_.back() == decimal_) display_.pop_back();
    }
    FormatarDisplay();
}

// Leaves acc_ and pending_ alone, so a mistyped operand can be replaced: 5 + 3 C 4 = still gives
// 9.
void TTCalc::ClearDisplay() {
    display_ = "0";
    FormatarDisplay();
    state_ = 0;
}

void TTCalc::ClearAll() {
    ClearDisplay();
    paper_.clear();
    DispBoxInTop();
    pending_ = 0;
    acc_ = 0;
}

void TTCalc::DispBoxInTop() {
    // The roll is painted from its last line upward.
    if (keys_) keys_->Invalidate();
}

// The count of typed decimals sets the format, so "1234,50" keeps its final zero. A separator with
// nothing behind it is appended by hand, as formatting would drop it. Text that is not a number
// yet, such as a lone minus, is thrown into the fallback and shown as it stands.
void TTCalc::FormatarDisplay() {
    size_t sep = display_.find(decimal_);
    int d = sep == std::string::npos ? 0 : static_cast<int>(display_.size() - sep - 1);
    try {
        if (display_ == "-" || display_ == "Error") throw EConvertError("not a number");
        label_ = FloatToStrF(static_cast<double>(ValFloat(display_)), ffNumber, 11, d);
        if (!display_.empty() && display_.back() == decimal_) label_ += decimal_;
    } catch (...) {
        label_ = display_;
    }
}

void TTCalc::ShowError() {
    display_ = "Error";
    label_ = "Error";
    acc_ = 0;
}

// Nonzero values reach acc_ through here, so rounding and the range check sit in one place. Value
// must already be in ten-thousandths. On failure the display shows Error and acc_ becomes 0.
bool TTCalc::Apply(long double Value) {
    int64_t r;
    if (!SafeRound(Value, r)) {
        ShowError();
        return false;
    }
    acc_ = r;
    return true;
}

// The display is in plain units and acc_ in ten-thousandths, so addition and subtraction scale the
// operand while multiplication and division must not. With acc_ at 125000, adding 3 gives 155000
// (15.5) and multiplying by 3 gives 375000 (37.5). An operator of 0 changes nothing.
void TTCalc::Calcular(char Op) {
    const long double b = ValFloat(display_);
    const long double a = static_cast<long double>(acc_);
    switch (Op) {
        case '%': Apply(b / 100 * a); break;
        case '*': case 'X': case 'x': Apply(b * a); break;
        case '+': Apply(b * 10000 + a); break;
        case '-': Apply(a - b * 10000); break;
        case '/':
            if (b == 0) ShowError();
            else Apply(a / b);
            break;
        default: break;
    }
}

void TTCalc::PaperLine(const std::string& Amount, char Mark) {
    paper_.push_back(PadLeft(Amount, 20, " ") + " " + std::string(1, Mark));
}

// Operators are worked out strictly left to right, without precedence: 2 + 3 * 4 = gives 20. The
// display keeps the last operand, and the intermediate result is held in acc_.
void TTCalc::TractarOperacio(char Op) {
    if (state_ == 1) {
        if (Op == '-') {
            // A minus right after an operator is the sign of the next number, as in 5 * -3. Going
            // back to state 0 lets the digits join the minus instead of replacing it.
            display_ = label_ = "-";
            state_ = 0;
        } else if (Op == '+') {
            // A plus right after an operator applies the pending operation again with the number
            // still shown: 5 + + brings acc_ from 50000 to 100000.
            FormatarDisplay();
            Calcular(pending_);
            pending_ = '+';
            PaperLine(label_, '+');
        }
    } else if (state_ == 2) {
        // The total cleared acc_, so the result is loaded back from the display as the first
        // operand of the next calculation.
        Apply(ValFloat(display_) * 10000);
        FormatarDisplay();
        state_ = 1;
        pending_ = Op;
        PaperLine(label_, Op);
    } else if (display_ == "0" && Op == '-') {
        display_ = label_ = "-";
    } else if (display_ != "-") {
        FormatarDisplay();
        if (acc_ != 0) Calcular(pending_);
        else Apply(ValFloat(display_) * 10000);
        state_ = 1;
        pending_ = Op;
        PaperLine(label_, Op);
    } else {
        MessageBeep(0);
    }
    DispBoxInTop();
}

// Rebuilds the display from acc_ and holds it to 11 characters besides the separator. Each decimal
// shown divides the limits by ten: with two decimals the upper one falls from 99999999999 to
// 999999999.99. The lower limit has one digit fewer to leave room for the sign.
void TTCalc::VerifOverflow() {
    if (display_ == "Error") return;
    display_ = ShortFloatText(static_cast<long double>(acc_) / 10000);
    long double upper = 999999999990000.0L, lower = -99999999990000.0L;
    size_t sep = display_.find(decimal_);
    if (sep != std::string::npos)
        for (size_t i = sep + 1; i < display_.size(); ++i) {
            upper = std::nearbyintl(upper / 10);
            lower = std::nearbyintl(lower / 10);
        }
    const long double a = static_cast<long double>(acc_);
    if (a >= lower && a <= upper) FormatarDisplay();
    else ShowError();
}

void TTCalc::ResultatFinal(char Ch) {
    auto total = [this] {
        VerifOverflow();
        PaperLine(label_, 'T');
        paper_.push_back(" ");
        if (display_ != "Error") display_ = ShortFloatText(static_cast<long double>(acc_) / 10000);
        // Cleared only after the display has taken the result, since from here on display_ alone
        // carries the total.
        acc_ = 0;
        state_ = 2;
    };
    if (state_ == 1) {
        // With no second operand typed, it counts as 0, so 5 + = totals 5.
        display_ = "0";
        FormatarDisplay();
        paper_.push_back(std::string(20, ' ') + " =");
        Calcular(pending_);
        total();
    } else if (state_ == 2) {
        // A second '=' accepts the total and closes the window. A total of "0" closes it as a
        // cancel, so RunCalculator hands back the amount it was given.
        if (Ch == '=') ModalResult = display_ != "0" ? mrOk : mrCancel;
    } else if (pending_ != 0) {
        FormatarDisplay();
        if (Ch == '%') {
            PaperLine(label_, '%');
            const long double b = ValFloat(display_), a = static_cast<long double>(acc_);
            // For plus and minus the percentage is taken of acc_: 200 + 10 % gives 220. For the
            // others it is a plain fraction: 200 * 10 % gives 20 and 200 / 10 % gives 2000.
            switch (pending_) {
                case '*': case 'X': case 'x': Apply(b / 100 * a); break;
                case '+': Apply(b * a / 100 + a); break;
                case '-': Apply(a - b * a / 100); break;
                case '/':
                    if (b == 0) ShowError();
                    else Apply(a / (b / 100));
                    break;
                default: break;
            }
        } else {
            PaperLine(label_, '=');
            Calcular(pending_);
        }
        total();
    } else {
        // With no operation pending the number is its own total, so '=' pressed twice on a typed
        // amount accepts it.
        FormatarDisplay();
        PaperLine(label_, '=');
        PaperLine(label_, 'T');
        paper_.push_back(" ");
        Apply(ValFloat(display_) * 10000);
        state_ = 2;
    }
    DispBoxInTop();
}

void TTCalc::CanviarMoneda(bool ToPesetas) {
    if (display_ == "0" || display_ == "-" || display_ == "Error") return;
    const long double b = ValFloat(display_);
    const long double rate = static_cast<long double>(Rate.Raw);
    // Rate.Raw is itself in ten-thousandths, so the product is already in the scale of acc_.
    // Division needs 10000 twice, once for the rate and once for the result. At a rate of 2, with
    // Raw at 20000, 10 converts to 200000 (20) one way and 50000 (5) the other.
    if (ToPesetas) Apply(b * rate);
    else if (rate == 0) ShowError();
    else Apply(b / rate * 100000000.0L);
    VerifOverflow();
}

// FormatarDisplay must follow SetDisplayText so that the label matches the amount when the window
// opens. Any close other than mrOk returns Amount unchanged.
Currency RunCalculator(int Decimals, Currency Amount, Currency Rate) {
    TTCalc calc(nullptr);
    calc.Decimals = Decimals;
    calc.Rate = Rate;
    calc.SetDisplayText(CurrToStr(Amount));  // exact digits, never through a double
    calc.FormatarDisplay();
    if (calc.ShowModal() == mrOk) return ValCurrency(calc.DisplayText());
    return Amount;
}

// Call this before an edit control needs the calculator. The hook returns true after a cancel as
// well, with Value keeping its old amount.
void InstallCalculator() {
    ZQ7EditServices.RunCalculator = [](TZQ7Edit&, int Decimals, Currency& Value, Currency Rate) {
        Value = RunCalculator(Decimals, Value, Rate);
        return true;
    };
}
