// controls/ZQ7TECV.cpp
#include "controls/windows/ZQ7TECV.h"

#include <algorithm>

#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/Graphics.h"

// Draws a touch keyboard and turns presses on it into characters for the typed field active in a
// target form, or into a search text of its own in mode 2. ShowOnScreenKeyboard creates the single
// form on first use, places it, picks the layout and sets Target. The key panel paints and
// hit-tests through the same KeyRect, and a hit goes through KeyClick to SendChar. The key lists
// hold names, stored geometry and captions, while mode_, page_ and shift_ decide where a key lies
// and what it gives.
TKeyboardDockRect KeyboardDockRect;

namespace {

// Has no owner, and mode 0 hides it without freeing it. The destructor resets this pointer, so a
// later show builds a new form.
TZQ7TECVF* keyboard = nullptr;

// Each entry is name, left, top, width, height, caption with shift_ set, caption with it clear;
// "1" therefore needs shift_ set and "!" comes without it. A caption meant to be typed must be one
// byte, because KeyClick sends only the first.
std::vector<TZQ7TECVF::TKey> BuildMainKeys() {
    std::vector<TZQ7TECVF::TKey> k;
    k.push_back({"SpeedButtonAOPETITES", 14, 11, 44, 44, "\xBA", "\xAA"});
    const char* digits = "1234567890";
    const char* shifted[] = {"!", "\"", "\xB7", "$", "%", "&", "/", "(", ")", "="};
    for (int i = 0; i < 10; ++i)
        k.push_back({std::string("SpeedButton") + digits[i], 58 + 44 * i, 11, 44, 44, std::string(1, digits[i]), shifted[i]});
    k.push_back({"SpeedButtonAPOSTROF", 498, 11, 44, 44, "'", "?"});
    k.push_back({"SpeedButtonADMIRACIOCT", 542, 11, 46, 44, "\xA1", "\xBF"});
    k.push_back({"SpeedButtonRETRO", 602, 11, 88, 44, "", ""});
    auto letters = [&](const char* row, int x0, int y) {
        for (int i = 0; row[i]; ++i) {
            // ASCII capitals lie 32 below the small letters: 'q' is 113, which gives 81, 'Q'. The
            // rows passed in must hold only a to z.
            const char lo = row[i], up = static_cast<char>(row[i] - 32);
            k.push_back({std::string("SpeedButton") + up, x0 + 44 * i, y, 44, 44, std::string(1, up), std::string(1, lo)});
        }
    };
    // The letter rows start at 33, 55 and 77. Mode 3 in KeyRect subtracts 22 per row to get whole
    // columns back, so a row shifted by another amount could land in the wrong column.
    letters("qwertyuiop", 33, 55);
    k.push_back({"SpeedButtonMES", 473, 55, 44, 44, "[", "+"});
    k.push_back({"SpeedButtonMULTIPLICA", 517, 55, 44, 44, "]", "*"});
    k.push_back({"SpeedButtonINTRO", 602, 55, 88, 88, "", ""});
    letters("asdfghjkl", 55, 99);
    k.push_back({"SpeedButtonENYE", 451, 99, 44, 44, "\xD1", "\xF1"});
    k.push_back({"SpeedButtonCTRENCADA", 495, 99, 44, 44, "\xC7", "\xE7"});
    letters("zxcvbnm", 77, 143);
    k.push_back({"SpeedButtonCOMA", 385, 143, 44, 44, ",", ";"});
    k.push_back({"SpeedButtonPUNT", 429, 143, 44, 44, ".", ":"});
    k.push_back({"SpeedButtonMENYS", 473, 143, 44, 44, "-", "_"});
    k.push_back({"SpeedButtonESC", 602, 143, 88, 44, "ESC", "ESC"});
    k.push_back({"SpeedButtonMAYUS1", 99, 187, 88, 44, "", ""});
    k.push_back({"SpeedButtonESPAI", 187, 187, 220, 44, " ", " "});
    k.push_back({"SpeedButtonMAYUS2", 407, 187, 88, 44, "", ""});
    return k;
}

// Positions and sizes are cells of a grid of 10 by 4, not pixels. The digits in a name are its row
// and first column, and KeyCaption reads them back, so renaming a key changes what it types.
std::vector<TZQ7TECVF::TKey> BuildPocketKeys() {
    std::vector<TZQ7TECVF::TKey> k;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c) k.push_back({"SB" + std::to_string(r) + std::to_string(c), c, r, 1, 1, "", ""});
    k.push_back({"SB30", 0, 3, 1, 1, "", ""});
    // Widths 1, 2, 5 and 2 fill the ten columns, and the names skip the columns a wide key covers.
    k.push_back({"SB31", 1, 3, 2, 1, "", ""});
    k.push_back({"SB33", 3, 3, 5, 1, "", ""});
    k.push_back({"SB38", 8, 3, 2, 1, "", ""});
    return k;
}

// Pocket pages: rows 0..2 as one text per key.
const std::vector<std::vector<std::string>> kPocketSymbols = {
    {"[", "]", "{", "}", "#", "%", "^", "*", "+", "="},
    {"_", "\\", "|", "\xAA", "<", ">", "$", "\xA3", "\xA5"},
    {".", ",", "\xBA", "\xBF", "?", "\xA1", "!", "'", "\""}};
// Shown on page 2, the symbols on page 1. The second and third rows have nine texts because their
// tenth cell is backspace (SB19) or Esc (SB29).
const std::vector<std::vector<std::string>> kPocketNumbers = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"-", "/", ":", ";", "(", ")", "\x80", "&", "@"},
    {".", ",", "\xBA", "\xBF", "?", "\xA1", "!", "'", "\""}};
// Capitals only; KeyCaption adds 32 for the small letters, which also suits the last two bytes:
// 0xD1 becomes 0xF1 and 0xC7 becomes 0xE7.
const char* const kPocketLetters[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM\xD1\xC7"};

// False for a null target too, since dynamic_cast of a null pointer gives null.
bool IsTypedFieldTarget(TWinControl* target) {
    auto* form = dynamic_cast<TCustomForm*>(target);
    return form && dynamic_cast<TZQ7Edit*>(form->ActiveControl()) != nullptr;
}

}  // namespace

// The keys, painted as large touch keys.
class TTecvKeys : public TCustomControl {
public:
    explicit TTecvKeys(TZQ7TECVF* Owner) : TCustomControl(Owner), kb_(Owner) {
        SetParent(Owner);
        TabStop = false;
    }

protected:
    void Paint() override {
        TCanvas& c = *Canvas();
        c.Brush.Color = kb_->mode_ == 5 ? clBlack : clBtnFace;
        c.FillRect(ClientRect());
        if (kb_->mode_ == 2) {
            c.Brush.Color = clWhite;
            c.FillRect(TRect{14, 16, 588, 48});
            c.Font = TFont{"DejaVu Sans", 14, clBlack, 0};
            c.TextOut(18, 20, kb_->search_);
        }
        if (kb_->mode_ == 3) return paintFlat(c);
        const bool pocket = kb_->mode_ == 5;
        for (const auto& k : pocket ? TZQ7TECVF::PocketKeys() : TZQ7TECVF::MainKeys()) {
            TRect r = kb_->KeyRect(k.Name);
            if (r.Right <= r.Left) continue;
            c.Brush.Color = clBtnFace;
            c.FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
            // The pen continues from its last point: left and top edges in white, then right and
            // bottom in gray, for a raised look.
            c.Pen.Color = clWhite;
            c.MoveTo(r.Left + 1, r.Bottom - 2);
            c.LineTo(r.Left + 1, r.Top + 1);
            c.LineTo(r.Right - 2, r.Top + 1);
            c.Pen.Color = clGray;
            c.LineTo(r.Right - 2, r.Bottom - 2);
            c.LineTo(r.Left + 1, r.Bottom - 2);
            std::string caption = kb_->KeyCaption(k.Name);
            // These labels are only drawn; KeyClick handles the keys by name. SB30 reads "May" on
            // the letters page alone, as the other pages give it a caption.
            if (k.Name == "SpeedButtonRETRO" || k.Name == "SB19") caption = "<-";
            else if (k.Name == "SpeedButtonINTRO" || k.Name == "SB38") caption = "Intro";
            else if (k.Name == "SpeedButtonMAYUS1" || k.Name == "SpeedButtonMAYUS2" ||
                     (k.Name == "SB30" && caption.empty()))
                caption = "May";
            else if (k.Name == "SB29") caption = "Esc";
            c.Font = TFont{"DejaVu Sans", pocket ? 12 : 16, clBlack, fsBold};
            c.TextOut((r.Left + r.Right - c.TextWidth(caption)) / 2, (r.Top + r.Bottom - c.TextHeight(caption)) / 2,
                      caption);
        }
    }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        TCustomControl::MouseDown(Button, Shift, X, Y);
        for (const auto& k : kb_->mode_ == 5 ? TZQ7TECVF::PocketKeys() : TZQ7TECVF::MainKeys()) {
            const TRect r = kb_->KeyRect(k.Name);
            // Right and bottom are exclusive. Where two rectangles overlap, the key earlier in the
            // list takes the press.
            if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
                // A flat key shows it is held, except Enter, while a typed field takes the keys.
                if (kb_->mode_ == 3 && k.Name != "SpeedButtonINTRO" && IsTypedFieldTarget(kb_->Target))
                    kb_->pressedKey_ = k.Name;
                // This can run OnEnterKey or OnEscKey, and the panel is used again afterwards, so
                // those handlers must not delete the keyboard.
                kb_->KeyClick(k.Name);
                Invalidate();
                return;
            }
        }
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        TCustomControl::MouseUp(Button, Shift, X, Y);
        // The held key is released wherever the pointer is by then, even off the key.
        if (kb_->pressedKey_.empty()) return;
        kb_->pressedKey_.clear();
        Invalidate();
    }

private:
    // White panels with a thin black border; a held key black with white text.
    void paintFlat(TCanvas& c) {
        for (const auto& k : TZQ7TECVF::MainKeys()) {
            const TRect r = kb_->KeyRect(k.Name);
            const bool held = k.Name == kb_->pressedKey_;
            c.Brush.Color = held ? clBlack : clWhite;
            c.FillRect(r);
            c.Pen.Color = clBlack;
            c.MoveTo(r.Left, r.Top);
            c.LineTo(r.Right - 1, r.Top);
            c.LineTo(r.Right - 1, r.Bottom - 1);
            c.LineTo(r.Left, r.Bottom - 1);
            c.LineTo(r.Left, r.Top);
            const TColor ink = held ? clWhite : clBlack;
            c.Pen.Color = ink;
            const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
            if (k.Name == "SpeedButtonINTRO") {
                // The return arrow.
                c.MoveTo(cx + 8, cy - 8);
                c.LineTo(cx + 8, cy);
                c.LineTo(cx - 8, cy);
                c.MoveTo(cx - 4, cy - 4);
                c.LineTo(cx - 8, cy);
                c.LineTo(cx - 3, cy + 5);
                continue;
            }
            if (k.Name == "SpeedButtonRETRO") {
                // The backward arrow.
                c.MoveTo(cx + 8, cy);
                c.LineTo(cx - 8, cy);
                c.MoveTo(cx - 4, cy - 4);
                c.LineTo(cx - 8, cy);
                c.LineTo(cx - 3, cy + 5);
                continue;
            }
            std::string caption = kb_->KeyCaption(k.Name);
            if (k.Name == "SpeedButtonMAYUS1" || k.Name == "SpeedButtonMAYUS2") caption = "MAY";
            else if (k.Name == "SpeedButtonESC") caption = "ESC";
            c.Font = TFont{"Arial", 8, ink, 0};
            c.TextOut((r.Left + r.Right - c.TextWidth(caption)) / 2, (r.Top + r.Bottom - c.TextHeight(caption)) / 2,
                      caption);
        }
    }
    TZQ7TECVF* kb_;
};

const std::vector<TZQ7TECVF::TKey>& TZQ7TECVF::MainKeys() {
    static const std::vector<TKey> keys = BuildMainKeys();
    return keys;
}

const std::vector<TZQ7TECVF::TKey>& TZQ7TECVF::PocketKeys() {
    static const std::vector<TKey> keys = BuildPocketKeys();
    return keys;
}

TZQ7TECVF::TZQ7TECVF(TComponent* Owner) : TForm(Owner), keys_(new TTecvKeys(this)) {
    SetColor(clBtnFace);
    SetBounds(0, 0, 704, 309);
    keys_->SetBounds(0, 0, 704, 309);
}

TZQ7TECVF::~TZQ7TECVF() {
    if (keyboard == this) keyboard = nullptr;
}

// Acts as a lock: typing a letter does not clear it, so it holds until the shift key is pressed
// again.
void TZQ7TECVF::SetShiftState(bool First) {
    if (First == shift_) return;
    shift_ = First;
    keys_->Invalidate();
}

// Four-character names starting with "SB" are pocket keys; the main names start with "Sp" and go
// to the list lookup. With shift_ set on page 0, "SB07" is row 0, column 7: "I".
std::string TZQ7TECVF::KeyCaption(const std::string& Name) const {
    if (Name.rfind("SB", 0) == 0 && Name.size() == 4) {
        const int r = Name[2] - '0', c = Name[3] - '0';
        if (Name == "SB19" || Name == "SB29" || Name == "SB38") return std::string();
        if (r == 3) {
            if (Name == "SB33") return " ";
            if (Name == "SB31") return page_ == 0 ? "123" : "Abc";
            // Names the page a press leads to, so it must agree with the page switch in KeyClick.
            if (Name == "SB30") return page_ == 2 ? "#+=" : page_ == 1 ? "123" : std::string();
            return std::string();
        }
        if (page_ == 0) {
            const std::string row = kPocketLetters[r];
            if (c >= static_cast<int>(row.size())) return std::string();
            char ch = row[static_cast<size_t>(c)];
            if (!shift_) ch = static_cast<char>(static_cast<unsigned char>(ch) + 32);
            return std::string(1, ch);
        }
        const auto& page = page_ == 1 ? kPocketSymbols : kPocketNumbers;
        return c < static_cast<int>(page[static_cast<size_t>(r)].size()) ? page[static_cast<size_t>(r)][static_cast<size_t>(c)]
                                                                          : std::string();
    }
    for (const TKey& k : MainKeys())
        if (k.Name == Name) return shift_ ? k.First : k.Second;
    return std::string();
}

// Panel coordinates for the current mode; an unknown name gives an empty rectangle, which Paint
// skips and no press can hit.
TRect TZQ7TECVF::KeyRect(const std::string& Name) const {
    if (mode_ == 5) {
        const int w = keys_->Width(), h = keys_->Height();
        const int cw = w / 10, rh = h / 4;
        for (const TKey& k : PocketKeys())
            if (k.Name == Name) {
                int width = k.W * cw;
                // Keys ending at the last column take the pixels lost in the division: at width
                // 324 a cell is 32 wide and SB38 gets 64 + 4 = 68.
                if (k.X + k.W == 10) width += w % 10;
                return TRect{k.X * cw, k.Y * rh, k.X * cw + width, k.Y * rh + rh};
            }
        return TRect{};
    }
    const int top = mode_ == 2 ? 65 : 0;
    for (const TKey& k : MainKeys()) {
        if (k.Name != Name) continue;
        if (mode_ == 3) {
            // Flat keys on a grid of 15 columns and 5 rows; the stored layout
            // is staggered by 22 pixels a row.
            const int cw = Width() / 15, rh = Height() / 5;
            const int row = k.Y / 44;
            const int width = (k.W / 44) * cw, height = (k.H / 44) * rh;
            // Subtracting k.X / 44 makes neighbours overlap by a pixel and share a border line. At
            // width 600, cw is 40: "Q" spans 22 to 62 and "W" starts at 40 + 20 + 2 - 1 = 61.
            int left = ((k.X - row * 22) / 44) * cw + row * (cw / 2) + 2 - k.X / 44;
            if (Name == "SpeedButtonRETRO" || Name == "SpeedButtonINTRO" || Name == "SpeedButtonESC")
                left = Width() - width - 2;
            const int t = row * rh + 2 - row;
            return TRect{left, t, left + width, t + height};
        }
        if (mode_ == 4) {
            // Scaled from the stored layout; backspace, Enter and Esc against the right edge.
            const double sx = Width() / 710.0, sy = Height() / 242.0;
            int left = static_cast<int>(k.X * sx), width = static_cast<int>(k.W * sx);
            // At width 710 the scale is 1 and these keys start at 710 - 88 - 14 + 1 = 609 instead
            // of the stored 602.
            if (Name == "SpeedButtonRETRO" || Name == "SpeedButtonINTRO" || Name == "SpeedButtonESC")
                left = Width() - static_cast<int>(88 * sx) - static_cast<int>(14 * sx) + 1;
            // The bottom is scaled from Y + H, not from H alone, so it rounds to the same pixel as
            // the top of the next row.
            return TRect{left, static_cast<int>(k.Y * sy), left + width, static_cast<int>((k.Y + k.H) * sy)};
        }
        return TRect{k.X, top + k.Y, k.X + k.W, top + k.Y + k.H};
    }
    return TRect{};
}

// Asking for the current mode again returns before the panel is resized or the search text
// cleared.
void TZQ7TECVF::ApplyLayout(int Mode) {
    if (Mode == mode_) return;
    mode_ = Mode;
    if (Mode == 2) {
        // 65 pixels for the search line, the same offset KeyRect adds in mode 2, plus 241 for the
        // keys.
        SetBounds(Left(), Top(), Width(), 65 + 241);
        search_.clear();
    }
    SetColor(Mode == 5 ? clBlack : clBtnFace);
    keys_->SetBounds(0, 0, Width(), Height());
    keys_->Invalidate();
}

void TZQ7TECVF::SendChar(char C) {
    // The handlers come before the mode test, so when set they take Enter and Esc in mode 2 as
    // well and nothing reaches the field.
    if (C == 13 && OnEnterKey) return OnEnterKey(this);
    if (C == 27 && OnEscKey) return OnEscKey(this);
    if (mode_ == 2) {
        if (C == 8) {
            if (!search_.empty()) search_.pop_back();
        } else {
            search_ += C;
        }
        keys_->Invalidate();
        return;
    }
    // Looked up on each press, so the character goes to whichever field is active at that moment.
    auto* form = dynamic_cast<TCustomForm*>(Target);
    auto* field = form ? dynamic_cast<TZQ7Edit*>(form->ActiveControl()) : nullptr;
    if (!field) return;
    // Only backspace, Enter and Esc carry a key code; other characters go with code 0 and the
    // character itself.
    const uint16_t key = C == 8 ? VK_BACK : C == 13 ? VK_RETURN : C == 27 ? VK_ESCAPE : 0;
    field->ProcessKey(key, 0, C, [] {});
}

void TZQ7TECVF::KeyClick(const std::string& Name) {
    // Outside mode 2, without a typed field even shift, page changes and the Enter and Esc
    // handlers do nothing.
    if (mode_ != 2 && !IsTypedFieldTarget(Target)) return;
    // Action keys must be caught before the caption is used: "ESC" would otherwise type 'E', and
    // an empty caption a space.
    if (Name == "SpeedButtonRETRO" || Name == "SB19") return SendChar(8);
    if (Name == "SpeedButtonINTRO" || Name == "SB38") return SendChar(13);
    if (Name == "SpeedButtonESC" || Name == "SB29") return SendChar(27);
    if (Name == "SpeedButtonMAYUS1" || Name == "SpeedButtonMAYUS2") return SetShiftState(!shift_);
    if (Name == "SB30") {
        if (page_ == 2) page_ = 1;
        else if (page_ == 1) page_ = 2;
        else SetShiftState(!shift_);
        keys_->Invalidate();
        return;
    }
    if (Name == "SB31") {
        page_ = page_ == 2 ? 0 : 2;
        keys_->Invalidate();
        return;
    }
    const std::string caption = KeyCaption(Name);
    SendChar(caption.empty() ? ' ' : caption[0]);
}

TZQ7TECVF* OnScreenKeyboard() { return keyboard; }

void ShowOnScreenKeyboard(uint8_t Mode) {
    // Desktop terminals get the scaled keys instead of the flat ones.
    if (Mode == 3 && ZQ7GLOB->TerminalType.empty()) Mode = 4;
    if (Mode == 0) {
        if (keyboard) {
            // Dropped on hiding, so the next user of the form does not trigger the previous one's
            // handlers.
            keyboard->OnEnterKey = nullptr;
            keyboard->OnEscKey = nullptr;
            keyboard->Hide();
            keyboard->Target = nullptr;
        }
        return;
    }
    TCustomForm* active = ActiveForm();
    // When the keyboard itself is the active form, the earlier target is kept; otherwise it would
    // become its own target.
    if (keyboard && active == keyboard) active = dynamic_cast<TCustomForm*>(keyboard->Target);
    // Position is worked out only on creation; later shows leave the form where it is.
    if (!keyboard) {
        keyboard = new TZQ7TECVF(nullptr);
        const TPoint origin = active ? active->ClientToScreen(TPoint{0, 0}) : TPoint{0, 0};
        const TKeyboardDockRect& d = KeyboardDockRect;
        if (Mode == 3 || Mode == 4) {
            // The dock rectangle is relative to the active form's client area, and its right and
            // bottom count as inside: 0 to 319 gives a width of 320.
            keyboard->SetBounds(origin.X + d.Left, origin.Y + d.Top, d.Right - d.Left + 1, d.Bottom - d.Top + 1);
        } else if (Mode == 5) {
            keyboard->SetBounds(origin.X + d.Left, origin.Y + d.Top, d.Right - d.Left, d.Bottom - d.Top + 1);
        } else {
            const int height = 270;
            const int aw = active ? active->Width() : 704, ah = active ? active->Height() : height;
            // Centred across the active form with its bottom at the form's height: at height 600
            // it starts 330 below the client origin.
            keyboard->SetBounds(origin.X + (aw - keyboard->Width()) / 2, origin.Y + ah - height, keyboard->Width(), height);
        }
    }
    // Must come after SetBounds, because it copies the form's size to the key panel.
    keyboard->ApplyLayout(Mode);
    keyboard->Target = active;
    keyboard->SetSearchText("");
    keyboard->Show();
}

// Run once at start-up, before a field asks for the keyboard through this hook.
void InstallOnScreenKeyboard() {
    ZQ7EditServices.ShowOnScreenKeyboard = [](uint8_t Mode) { ShowOnScreenKeyboard(Mode); };
}
