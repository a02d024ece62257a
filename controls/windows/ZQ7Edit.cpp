// controls/ZQ7Edit.cpp
#include "controls/windows/ZQ7Edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"

// Implements an edit field whose EditTipus decides which keys it takes, how its text looks and
// what GetValue returns. Dates and times are edited in a TZQ7EditBuffer by free functions and
// written back with applyBuffer; numbers and subaccount codes are filtered key by key. SetValue
// turns a stored value into display text, TextToStored turns it back, and DoExit runs both around
// the OnValida check. OverwriteMode is shared by all the fields, and the callbacks in
// ZQ7EditServices are optional and tested before use.
bool OverwriteMode = false;
uint8_t OnScreenKeyboardMode = 0;
// No Windows here: every version flag stays off.
bool IsWindows95 = false, IsWindows98 = false, IsWindowsNT = false, IsWindowsVersion6 = false,
     IsWindows7 = false, IsWindows8 = false;
// Indexed by the button kind. Slot 0, the kind without a button, stays null, and drawGlyph draws
// nothing for it.
TBitmap* EditButtonImages[3] = {nullptr, nullptr, nullptr};
TZQ7EditServices ZQ7EditServices;

TColor AccentColor() { return VisualStylesActive ? 0xC56A31 : 0x800000; }

// These tests compare positions in the enumeration, so the numeric kinds must stay together and in
// order, with the grouped kinds at the end and the currency kinds last among them.
bool IsNumericKind(TZQ7TipusEdit k) { return k >= tNumeric && k <= tMonedaPositiu_o_Null; }
bool IsCurrencyKind(TZQ7TipusEdit k) { return k >= tMoneda && k <= tMonedaPositiu_o_Null; }
bool IsGroupedKind(TZQ7TipusEdit k) { return k >= tNumericFormatat && k <= tMonedaPositiu_o_Null; }
// Signed and positive kinds alternate in the enumeration, so a range test cannot tell them apart
// and each one is listed.
bool IsSignedKind(TZQ7TipusEdit k) {
    return k == tNumeric || k == tNumeric_o_Null || k == tNumericFormatat || k == tNumericFormatat_o_Null ||
           k == tMoneda || k == tMoneda_o_Null;
}

namespace {

char DecSep() { return FormatSettings.DecimalSeparator; }
char ThouSep() { return FormatSettings.ThousandSeparator; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Character at 0-based i, a blank past the end.
char At(const std::string& s, int i) { return i >= 0 && i < static_cast<int>(s.size()) ? s[i] : ' '; }
void PutAt(std::string& s, int i, char c) {
    // Writing past the end first fills the gap with blanks, so a template keeps its fixed
    // positions.
    if (static_cast<int>(s.size()) <= i) s.resize(i + 1, ' ');
    s[i] = c;
}
void PadTo(std::string& s, int n) {
    if (static_cast<int>(s.size()) < n) s.resize(n, ' ');
}
void CutTo(std::string& s, int n) {
    if (static_cast<int>(s.size()) > n) s.resize(n);
}
void TrimTrailing(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}
bool BlankFrom(const std::string& s, int i) {
    for (int j = i; j < static_cast<int>(s.size()); ++j)
        if (s[j] != ' ') return false;
    return true;
}
bool Blank(const std::string& s, int from, int count) {
    // Positions past the end count as blank through At: in "12/" the two month places from 3 are
    // blank.
    for (int j = from; j < from + count; ++j)
        if (At(s, j) != ' ') return false;
    return true;
}

std::string TodayShort() { return FormatDateTime("dd/mm/yy", Date()); }

// The century of a two-digit year a person types: the framework's pivot, as
// in every control (a year above it is of the 1900s).
std::string CenturyForTypedYear(int yy) { return yy > TwoDigitYearPivot() ? "19" : "20"; }

}  // namespace

// ---------------------------------------------------------------------------

std::string FormatNumericText(TZQ7TipusEdit Kind, const std::string& Text, int MaxLength, int Decimals, bool Group,
                              bool PadDecimals) {
    // Text of other kinds comes back untouched, so SetValue and SplitSearchCondition can pass any
    // kind through here.
    if (!IsNumericKind(Kind)) return Text;
    std::string s = Text;
    std::string sign;
    if (!s.empty() && s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    std::string intPart, decPart;
    bool afterSep = false;
    for (char c : s) {
        if (c == ThouSep()) continue;
        if (c == DecSep()) {
            afterSep = true;
            // A second decimal separator starts the decimals anew: with a comma as separator,
            // "1,2,3" is read as 1 and 3.
            decPart.clear();
            continue;
        }
        // Leading zeros of the whole part are dropped, so "007" becomes "7"; a part of zeros alone
        // ends up empty and gets one "0" back below.
        if (afterSep) decPart += c;
        else if (!(c == '0' && intPart.empty())) intPart += c;
    }
    // Kept as typed, before padding, for the last attempt to fit the length.
    const std::string typedDecimals = decPart;
    const std::string zeros18(18, '0');
    // Decimals are filled with zeros and cut, not rounded: with two places "5" becomes "50" and
    // "567" becomes "56".
    if (PadDecimals) decPart = (decPart + zeros18).substr(0, std::max(Decimals, 0));
    if (sign == "-" && intPart.empty()) {
        std::string d = (decPart + zeros18).substr(0, std::max(Decimals, 0));
        // The sign goes when nothing but zeros would be shown, so "-0,00" becomes "0,00" while
        // "-0,5" keeps it.
        if (d.find_first_not_of('0') == std::string::npos) sign.clear();
    }
    if (intPart.empty()) intPart = "0";
    const std::string plain = sign + intPart;
    std::string grouped = intPart;
    if (Group && IsGroupedKind(Kind)) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes in where the digits left are a multiple of three: in "1234567"
            // before the second and the fifth digit, giving 1.234.567.
            if (i > 0 && (n - i) % 3 == 0) g += ThouSep();
            g += intPart[i];
        }
        grouped = g;
    }
    std::string result = sign + grouped;
    // A text that starts with something else, such as the search condition "*12", is returned
    // without decimals.
    if (!result.empty() && !IsDigit(result[0]) && result[0] != ',' && result[0] != '-' && result[0] != '.')
        return result;
    auto longer = [&](const std::string& t) { return MaxLength <= 0 ? !t.empty() : static_cast<int>(t.size()) > MaxLength; };
    // A number too long for the field keeps its value (typing refuses the
    // digits that would not fit; a value never becomes the largest that fits).
    if (Decimals > 0 && !decPart.empty()) {
        // The grouped form is tried first, then the plain one, then the decimals as typed. For
        // "1234567,5" with two places and length 9 these are 12, 10 and 9 characters long, so the
        // last is returned.
        std::string r = result + DecSep() + decPart;
        if (longer(r)) {
            r = plain + DecSep() + decPart;
            if (longer(r)) r = typedDecimals.empty() ? plain : plain + DecSep() + typedDecimals;
        }
        return r;
    }
    if (MaxLength > 0 && static_cast<int>(result.size()) > MaxLength) return plain;
    return result;
}

std::string ExpandSubaccountCode(const std::string& Code) {
    const int width = ZQ7GLOB->ProgramName == "LUMERA" ? 6 : 8;
    const std::string zeros = "00000000";
    std::string s = TrimBoth(Code);
    size_t nz = s.find_first_not_of('0');
    s = TrimBoth(nz == std::string::npos ? std::string() : s.substr(nz));
    if (s.find('.') != std::string::npos) {
        size_t p;
        while ((p = s.find('.')) != std::string::npos) {
            // The dot stands for as many zeros as are missing: "430.5" with width 8 needs 8 - 5 +
            // 1 = 4, giving "43000005". The 1 is the dot itself, which disappears.
            int fill = width - static_cast<int>(s.size()) + 1;
            s = s.substr(0, p) + zeros.substr(0, std::clamp(fill, 0, 8)) + s.substr(p + 1, width);
        }
    } else {
        // Without a dot the zeros go in after the third digit: "43012" with width 8 becomes
        // "43000012".
        int fill = width - static_cast<int>(s.size());
        s = s.substr(0, 3) + zeros.substr(0, std::clamp(fill, 0, 8)) + (s.size() > 3 ? s.substr(3, width) : "");
    }
    // An empty code has been filled up to zeros above and is turned back into an empty one here.
    if (s == "00000000" || s == "000000") s.clear();
    return s;
}

// Brings Text in place to eight characters, dd/mm/yy. The steps run from left to right because
// each padding gives the next separator its fixed place: "5" grows to "5 /  /  " and ends as "05/
// /  ".
void NormaliseShortDate(std::string& Text) {
    std::string& t = Text;
    if (t.empty()) t = "  /  /  ";
    if (t.size() > 1 && t[1] == '/') t = " " + t;
    PadTo(t, 2);
    if (t.size() < 3) t += '/';
    PadTo(t, 5);
    if (t.size() < 6) t += '/';
    PadTo(t, 8);
    // A four-digit year loses its first two digits: "05/03/2024" becomes "05/03/24".
    if (t.size() == 10) t.erase(6, 2);
    auto fix = [&](int pos) {
        std::string part = TrimBoth(t.substr(pos, 2));
        // Only a part with a single digit gets a zero. A blank part stays blank, which lets
        // CompleteShortDate see what is missing.
        if (part.size() == 1) {
            t[pos] = '0';
            t[pos + 1] = part[0];
        }
    };
    fix(0);
    fix(3);
    fix(6);
}

std::string NormaliseTimeText(const std::string& Text, TDateTime DefaultTime) {
    std::string t = TrimBoth(Text);
    std::string hh, mm;
    size_t colon = t.find(':');
    if (colon == std::string::npos) {
        // Without a colon one or two characters are hours alone, so "9" gives 09:00, and longer
        // texts are split after the second, so "0930" gives 09:30.
        if (t.size() < 3) {
            hh = t;
            mm = "0";
        } else {
            hh = t.substr(0, 2);
            mm = t.substr(2, 2);
        }
    } else {
        hh = TrimBoth(t.substr(0, colon));
        mm = TrimBoth(t.substr(colon + 1, 2));
    }
    bool valid = !t.empty() && ValInt(hh) <= 23 && ValInt(mm) < 60 && ValInt(hh) >= 0 && ValInt(mm) >= 0;
    if (!valid) {
        // With no default time an unusable text becomes empty. Time fields normally end here,
        // since SetEditTipus sets their DefaultDate to 0.
        if (DefaultTime == 0) return "";
        int h, n, s, ms;
        DecodeTime(DefaultTime, h, n, s, ms);
        hh = std::to_string(h);
        mm = std::to_string(n);
    }
    return PadLeft(hh, 2, "0") + ":" + PadLeft(mm, 2, "0");
}

TWinControl* FindNextTabControl(TWinControl* Parent, TControl* Control, bool Forward) {
    if (!Parent) return nullptr;
    std::vector<TWinControl*> list;
    Parent->GetTabOrderList(list);
    const int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == Control) start = i;
    // A control that is not in the list starts from the end opposite to the direction, so the
    // first one looked at is index 0 going forward and the last one going back.
    if (start < 0) start = Forward ? n - 1 : 0;
    // A radio group's own buttons have no name: leaving the group skips them.
    auto* fromWin = dynamic_cast<TWinControl*>(Control);
    bool fromRadioGroup = fromWin && (fromWin->InheritsFrom("TRadioGroup") || UpperCase(fromWin->ClassName()) == "TRADIOGROUP");
    int i = start;
    bool first = true;
    for (;;) {
        i = Forward ? (i + 1) % n : (i - 1 + n) % n;
        // A full round without a candidate ends the search, so the result can be null.
        if (i == start) return nullptr;
        TWinControl* c = list[i];
        bool skip = UpperCase(c->ClassName()) == "TZQ7SINPLACEEDIT" ||
                    (Forward && first && fromRadioGroup && c->Name().empty());
        first = false;
        if (!skip && c->CanFocus() && c->TabStop) return c;
    }
}

// ---- Template typing ---------------------------------------------------------

void BlankSelection(TZQ7EditBuffer& b, bool date) {
    std::string& t = b.Text;
    const int s = b.SelStart;
    for (int i = s; i < s + b.SelLength && i < static_cast<int>(t.size()); ++i) {
        bool sep = date ? (i == 2 || i == 5) : i == 2;
        if (!sep) t[i] = ' ';
    }
    if (date) {
        if (s < 6 && Blank(t, 6, 2)) CutTo(t, 5);
        if (s < 3 && BlankFrom(t, 3)) CutTo(t, 2);
        TrimTrailing(t);
        // Trimming may have removed a separator that lies before the caret; the caret needs it
        // there to keep its place in the template.
        if (s > 3) PutAt(t, 2, '/');
        if (s > 5) PutAt(t, 5, '/');
    } else {
        if (s < 3 && Blank(t, 3, 2)) CutTo(t, 2);
        TrimTrailing(t);
        if (s > 2) PutAt(t, 2, ':');
    }
    b.SelStart = s;
    b.SelLength = 0;
}

void DateKeyPress(TZQ7EditBuffer& b, char& key, int maxLength) {
    if (key == '+') {
        key = 0;
        return;
    }
    // Ctrl+C, Ctrl+V and Ctrl+X keep their key code and leave the buffer alone, which tells
    // KeyPress not to write it back.
    if (key == 3 || key == 22 || key == 24) return;
    // A selection is blanked before the key acts, so typing replaces it without moving the groups
    // behind it.
    if (b.SelLength > 0) BlankSelection(b, true);
    std::string& t = b.Text;
    int caret = b.SelStart;
    if (key == 8) {
        if (caret > 0) {
            int q = caret;
            // Behind a separator, Backspace steps over it to the digit before: "12/" with the
            // caret at 3 becomes "1" with the caret at 1.
            if (q == 3 || q == 6) --q;
            PutAt(t, q - 1, ' ');
            --q;
            if (q < 6 && Blank(t, 6, 2)) CutTo(t, 5);
            if (q < 3 && BlankFrom(t, 3)) CutTo(t, 2);
            TrimTrailing(t);
            if (q > 2) PutAt(t, 2, '/');
            if (q > 4) PutAt(t, 5, '/');
            caret = q;
        }
    } else if (key == '-' || key == '/' || key == '\\') {
        // A separator key moves to the next group and completes the one being left: "5" followed
        // by "/" becomes "5 /", which the tidying below turns into " 5/".
        if (caret >= 3 && caret <= 5) {
            if (static_cast<int>(t.size()) < 6 && maxLength != 5) {
                PadTo(t, 5);
                t += '/';
            }
            caret = 6;
        } else if (caret <= 2) {
            if (t.size() < 3) {
                PadTo(t, 2);
                t += '/';
            }
            caret = 3;
        }
    } else if (key == ' ' || IsDigit(key)) {
        int q = caret;
        // A digit typed on a separator goes into the place after it. After the second digit of a
        // group the caret skips the separator, so "1" and then "2" leave "12/" with the caret at
        // 3.
        if (q == 2 || q == 5) ++q;
        PutAt(t, q, key);
        caret = (q == 1 || q == 4) ? q + 2 : q + 1;
        if (caret > 2) PutAt(t, 2, '/');
        // A field of five characters holds only day and month, so neither the second separator nor
        // the caret may go beyond them.
        if (maxLength == 5) {
            CutTo(t, 5);
            caret = std::min(caret, 5);
        } else if (caret > 4) {
            PutAt(t, 5, '/');
        }
    }
    // The edit is complete in the buffer; a zero key makes KeyPress apply it and keeps the
    // character from being inserted again.
    key = 0;
    // Tidying: a single day digit moves right, a single month digit gets its "0".
    if (caret > 2 && t.size() >= 2 && t[1] == ' ') {
        t[1] = t[0];
        t[0] = ' ';
    }
    // The month is completed only once the caret has left it to either side: "12/3" followed by
    // "/" becomes "12/03/". A month still being typed is not disturbed.
    if ((caret > 5 || (caret <= 2 && t.size() > 3)) && t.size() >= 4 && !Blank(t, 3, 2)) {
        PadTo(t, 5);
        if (t[4] == ' ') {
            t[4] = t[3];
            t[3] = '0';
        }
        if (t[3] == ' ') t[3] = '0';
    }
    b.SelStart = std::min(caret, static_cast<int>(t.size()));
    b.SelLength = 0;
}

void TimeKeyPress(TZQ7EditBuffer& b, char& key) {
    if (key == 3 || key == 22 || key == 24) return;
    if (b.SelLength > 0) BlankSelection(b, false);
    std::string& t = b.Text;
    int caret = b.SelStart;
    if (key == 8) {
        if (caret > 0) {
            int q = caret;
            if (q == 3) --q;
            PutAt(t, q - 1, ' ');
            --q;
            if (q < 3 && Blank(t, 3, 2)) CutTo(t, 2);
            TrimTrailing(t);
            if (q > 2) PutAt(t, 2, ':');
            caret = q;
        }
    } else if (key == ':') {
        if (caret < 3) {
            if (t.size() < 3) {
                PadTo(t, 2);
                t += ':';
            }
            caret = 3;
        }
    } else if (key == ' ' || IsDigit(key)) {
        int q = caret;
        if (q == 2) ++q;
        PutAt(t, q, key);
        caret = q == 1 ? q + 2 : q + 1;
        if (caret > 2) PutAt(t, 2, ':');
    }
    key = 0;
    // A single hour digit moves right and gets a zero, unlike the day of a date: "9" followed by
    // ":" becomes "09:".
    if (caret > 2 && t.size() >= 2 && t[1] == ' ') {
        t[1] = t[0];
        t[0] = '0';
    }
    // Minutes are completed once the caret is back in the hours: "09:5" becomes "09:05".
    if (caret <= 2 && t.size() >= 4) {
        PadTo(t, 5);
        if (t[4] == ' ') {
            t[4] = t[3];
            t[3] = '0';
        }
        if (t[3] == ' ') t[3] = '0';
    }
    b.SelStart = std::min(caret, static_cast<int>(t.size()));
    b.SelLength = 0;
}

void DeleteKeyInTemplate(TZQ7EditBuffer& b, bool date) {
    if (b.SelLength > 0) {
        BlankSelection(b, date);
        return;
    }
    std::string& t = b.Text;
    const int c = b.SelStart;
    // On the last digit of a group Delete blanks it. On an earlier one the next digit moves up
    // within the group, so "12/03" with the caret at 0 becomes "2 /03" and the month stays in
    // place.
    const bool blankOnly = date ? (c == 1 || c == 4 || c == 7) : (c == 1 || c == 4);
    const bool nothing = date ? (c == 2 || c == 5) : c == 2;
    if (nothing || c >= static_cast<int>(t.size())) return;
    if (blankOnly) {
        t[c] = ' ';
    } else {
        t[c] = At(t, c + 1);
        if (c + 1 < static_cast<int>(t.size())) t[c + 1] = ' ';
    }
    TrimTrailing(t);
}

bool StepTime(TZQ7EditBuffer& b, bool up) {
    std::string& t = b.Text;
    // Stepping needs a complete time of five characters; with less the caller gets false and the
    // buffer is unchanged.
    if (t.size() != 5 || t.find(':') == std::string::npos) return false;
    int h = ValInt(t.substr(0, 2)), m = ValInt(t.substr(3, 2));
    const int caret = b.SelStart;
    // The caret chooses the part to step. With the whole time selected the minutes move, although
    // the caret is at 0.
    const bool hourPart = (caret == 0 || caret == 1) && b.SelLength != 5;
    if (hourPart) {
        if (up) {
            // Each part turns over alone: 23 hours go to 0 and 59 minutes go to 0 without touching
            // the other part.
            h = h >= 23 ? 0 : h + 1;
            if (m >= 60) m = 0;
        } else {
            h = (h <= 0 || h > 23) ? 23 : h - 1;
            if (m >= 60) m = 59;
        }
        b.SelStart = 0;
    } else {
        if (caret == 2) return false;
        if (up) {
            m = m >= 59 ? 0 : m + 1;
            if (h > 23) h = 0;
        } else {
            m = (m <= 0 || m >= 60) ? 59 : m - 1;
            if (h > 23) h = 23;
        }
        b.SelStart = 3;
    }
    t = PadLeft(std::to_string(h), 2, "0") + ":" + PadLeft(std::to_string(m), 2, "0");
    b.SelLength = 0;
    return true;
}

TZQ7SearchPaint SplitSearchCondition(TZQ7TipusEdit Kind, const std::string& T, const std::string& Condition,
                                     int MaxLength, int Decimals) {
    TZQ7SearchPaint r;
    std::string c = Condition;
    if (Kind == tData && c.size() == 10) c.erase(6, 2);
    // The condition is brought to the form the field shows, with grouping and decimals, so that it
    // can be compared with the text in T.
    c = FormatNumericText(Kind, c, MaxLength, Decimals, true, true);
    const std::string foldedT = FoldAccentsUpper(T);
    if (c.find('*') != std::string::npos) {
        std::string k = FoldAccentsUpper(c.substr(1));
        size_t p = k.empty() ? std::string::npos : foldedT.find(k);
        if (p != std::string::npos && p > 0) r.Prefix = T.substr(0, p);
        std::string raw = FoldAccentsUpper(Condition.size() > 1 ? Condition.substr(1) : "");
        size_t q = raw.empty() ? std::string::npos : foldedT.find(raw);
        // For T "MARTINEZ" and the condition "*TIN" the match is found at 3, so the parts are
        // "MAR", "TIN" and "EZ". The place is found in the folded text but used in T, so folding
        // must keep the length.
        if (q != std::string::npos) {
            r.Prefix = T.substr(0, q);
            r.Match = T.substr(q, Condition.size() - 1);
        }
    } else if (c.find('?') != std::string::npos) {
        r.Match = T.substr(0, c.size());
    } else {
        std::string head = T.substr(0, std::min(c.size(), T.size()));
        // Without a wildcard only the start of the text can match, over the length of the
        // formatted condition.
        if (FoldAccentsUpper(head).find(FoldAccentsUpper(Condition)) != std::string::npos) r.Match = head;
    }
    // The three parts put together give T again, so paintOwn can draw them one after the other
    // without losing text.
    r.Rest = T.substr(std::min(T.size(), r.Prefix.size() + r.Match.size()));
    return r;
}

// ---- Embedded button ---------------------------------------------------------

namespace {

constexpr int kButtonWidth = 17;   // a horizontal scroll-bar arrow

TBitmap* MakeButtonImage(int which) {
    auto* bmp = new TBitmap(12, 10);
    bmp->Image() = QImage(12, 10, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; it must be filled before anything is drawn on it.
    bmp->Image().fill(Qt::transparent);
    QPainter p(&bmp->Image());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 1.6));
    if (which == 1) {
        p.drawLine(QPointF(1.5, 5.0), QPointF(4.5, 8.5));
        p.drawLine(QPointF(4.5, 8.5), QPointF(10.5, 1.0));
    } else {
        p.setBrush(QColor(0, 0, 0));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(2, 3), QPointF(10, 3), QPointF(6, 7.5)}));
    }
    return bmp;
}

}  // namespace

void LoadEditButtonImages() {
    // The images are shared by the fields and made by the first one; slot 1 shows that both exist.
    if (EditButtonImages[1]) return;
    EditButtonImages[1] = MakeButtonImage(1);
    EditButtonImages[2] = MakeButtonImage(2);
}

// Slots are set to null so that LoadEditButtonImages can fill them again. Classic buttons hold a
// plain pointer to an image, so they must not paint after this.
void FreeEditButtonImages() {
    for (auto*& b : EditButtonImages) {
        delete b;
        b = nullptr;
    }
}

// The small button inside a field: never in the tab order; when it gets the
// focus it calls the field's lookup and gives the focus back. The modern-look
// class paints a themed thumb; the classic one a raised button face.
class TZQ7EditButtonBase : public TWinControl {
public:
    explicit TZQ7EditButtonBase(TZQ7Edit* field) : TWinControl(field), field_(field) {
        auto* w = new TQtBridge<QWidget>(this);
        // A click gives the button the focus and so runs DoEnter, which is how the lookup starts;
        // Tab does not stop here.
        w->setFocusPolicy(Qt::ClickFocus);
        SetWidget(w);
        TabStop = false;
    }

protected:
    void DoEnter() override {
        TWinControl::DoEnter();
        // The lookup runs to its end before the focus goes back, so the field's DoEnter sees the
        // text the lookup left.
        if (field_->OnPulsaBusca) field_->OnPulsaBusca(field_);
        if (field_->CanFocus()) field_->SetFocus();
    }
    void drawGlyph(QPainter& p, const TBitmap* img) {
        if (img) p.drawImage((Width() - img->Width()) / 2, (Height() - img->Height()) / 2, img->Image());
    }
    TZQ7Edit* field_;
};

class TZQ7SpeedButtonInternAEditXP : public TZQ7EditButtonBase {
public:
    using TZQ7EditButtonBase::TZQ7EditButtonBase;
    std::string ClassName() const override { return "TZQ7SpeedButtonInternAEditXP"; }

protected:
    void PaintRequested(const std::function<void()>&) override {
        QPainter p(Handle());
        QRect r(0, 0, Width(), Height());
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
        g.setColorAt(1, QColor(0xDC, 0xDC, 0xDC));
        p.fillRect(r, g);
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        p.drawLine(0, 0, 0, Height());
        // The image is looked up at each paint, so a change of button kind needs only a repaint.
        drawGlyph(p, EditButtonImages[field_->TipusBoto()]);
    }
};

class TZQ7SpeedButtonInternAEdit : public TZQ7EditButtonBase {
public:
    TZQ7SpeedButtonInternAEdit(TZQ7Edit* field, TBitmap* glyph) : TZQ7EditButtonBase(field), glyph_(glyph) {}
    std::string ClassName() const override { return "TZQ7SpeedButtonInternAEdit"; }

protected:
    // Keeps the glyph it was made with, as a bitmap button does.
    void PaintRequested(const std::function<void()>&) override {
        QPainter p(Handle());
        p.fillRect(0, 0, Width(), Height(), ToQColor(clBtnFace));
        p.setPen(ToQColor(clBtnHighlight));
        p.drawLine(0, 0, Width() - 1, 0);
        p.drawLine(0, 0, 0, Height() - 1);
        p.setPen(ToQColor(clBtnShadow));
        p.drawLine(0, Height() - 1, Width() - 1, Height() - 1);
        p.drawLine(Width() - 1, 0, Width() - 1, Height() - 1);
        drawGlyph(p, glyph_);
    }

private:
    // Points into EditButtonImages and is not owned; null draws a button without a glyph.
    TBitmap* glyph_;
};

// ---- The field -----------------------------------------------------------------

const TClassInfo* ZQ7EditClassInfo() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TZQ7Edit>("TZQ7Edit", CustomEditClassInfo(), [](TPersistent* owner) -> TPersistent* {
            return new TZQ7Edit(dynamic_cast<TComponent*>(owner));
        });
        // The properties are added only to an empty description, so the class never lists them
        // twice.
        if (c.Props.empty()) {
            // The names stand for the enumerators by position, so this list and the next must
            // follow the order of their enumerations.
            c.AddEnum("TipusBoto", {"TbCapBoto", "TbVerificar", "TbDropDown"}, TbCapBoto)
                .Access(&TZQ7Edit::TipusBoto, &TZQ7Edit::SetTipusBoto);
            c.AddEnum("EditTipus",
                      {"tCaracter", "tNumeric", "tNumeric_o_Null", "tNumericPositiu", "tNumericPositiu_o_Null",
                       "tNumericFormatat", "tNumericFormatat_o_Null", "tNumericFormatatPositiu",
                       "tNumericFormatatPositiu_o_Null", "tMoneda", "tMoneda_o_Null", "tMonedaPositiu",
                       "tMonedaPositiu_o_Null", "tSubcompte", "tData", "tHora", "ttMemo"},
                      tCaracter)
                .Access(&TZQ7Edit::EditTipus, &TZQ7Edit::SetEditTipus);
            c.AddInteger("Decimals", 0).Access(&TZQ7Edit::GetDecimals, &TZQ7Edit::SetDecimals);
            c.AddBoolean("ManualIntroRetro", false).Member(&TZQ7Edit::ManualIntroRetro);
            c.AddBoolean("MostraCondicions", true).Member(&TZQ7Edit::MostraCondicions);
            c.AddBoolean("Bloquejat", false).Access(&TZQ7Edit::Bloquejat, &TZQ7Edit::SetBloquejat);
        }
        return &c;
    }();
    return info;
}

void RegisterZQ7EditClasses() { RegisterClass(ZQ7EditClassInfo()); }

TZQ7Edit::TZQ7Edit(TComponent* Owner) : TCustomEdit(Owner), DefaultDate(Now()) {
    ZQ7EditClassInfo();
    LoadEditButtonImages();
    if (!ZQ7GLOB->FieldFontName.empty()) {
        TFont f = Font();
        f.Name = ZQ7GLOB->FieldFontName;
        f.Size = ZQ7GLOB->FieldFontSize;
        f.Style = 0;
        SetFont(f);
    }
    Edit()->setFrame(true);
    applyFieldPalette();
}

TZQ7Edit::~TZQ7Edit() {
    if (ZQ7EditServices.ResumeMacro) ZQ7EditServices.ResumeMacro();
}

void TZQ7Edit::SetEditTipus(TZQ7TipusEdit Kind) {
    editTipus_ = Kind;
    // The constructor sets DefaultDate to the current moment. For a time field that would turn an
    // empty text into the time of creation, so it is cleared.
    if (Kind == tHora) DefaultDate = 0;
}

void TZQ7Edit::Recreate() {
    // A currency field left at 0 decimals gets two when MoneyDecimals is set. EditTipus and
    // Decimals must be final by then, which is why Loaded calls this at its end.
    if (IsCurrencyKind(editTipus_) && Decimals == 0 && ZQ7GLOB->MoneyDecimals) Decimals = 2;
    SetAlignment(RightAligned || IsNumericKind(editTipus_) ? taRightJustify : taLeftJustify);
}

void TZQ7Edit::Loaded() {
    TCustomEdit::Loaded();
    SetColor(ZQ7GLOB->FieldBackColour);
    TFont f = Font();
    f.Color = ZQ7GLOB->FieldFontColour;
    SetFont(f);
    ApplyTipusBoto(pendingBoto_);
    Recreate();
    UpdateCaret();
}

void TZQ7Edit::SetTipusBoto(TZQ7TipusBotoDinsEdit Value) {
    // While the form is loading the kind is only remembered; Loaded applies it when the other
    // properties are in place.
    if (HasState(csLoading)) pendingBoto_ = Value;
    else ApplyTipusBoto(Value);
}

void TZQ7Edit::ApplyTipusBoto(TZQ7TipusBotoDinsEdit Value) {
    TZQ7TipusBotoDinsEdit old = tipusBoto_;
    tipusBoto_ = Value;
    // A button is made only when there was none before. Between the two visible kinds the existing
    // one is kept and repainted in the last branch.
    if (old == TbCapBoto && Value != TbCapBoto && !button_) {
        const bool designing = HasState(csDesigning);
        if (designing || !VisualStylesActive)
            button_ = new TZQ7SpeedButtonInternAEdit(this, designing ? nullptr : EditButtonImages[Value]);
        else
            button_ = new TZQ7SpeedButtonInternAEditXP(this);
        button_->SetParent(this);
        button_->SetEnabled(Enabled() && !bloquejat_);
        layOutButton();
    } else if (Value == TbCapBoto && button_) {
        delete button_;
        button_ = nullptr;
        layOutButton();
    } else if (button_) {
        button_->Invalidate();
    }
}

void TZQ7Edit::layOutButton() {
    if (button_) {
        // Inside the two-pixel border, which stands for the window's non-client edge.
        button_->SetBounds(Width() - kButtonWidth - 2, 2, kButtonWidth, std::max(Height() - 4, 0));
        // The margin keeps the text and the caret from running under the button.
        Edit()->setTextMargins(0, 0, kButtonWidth, 0);
    } else {
        Edit()->setTextMargins(0, 0, 0, 0);
    }
}

void TZQ7Edit::SetBounds(int left, int top, int width, int height) {
    TCustomEdit::SetBounds(left, top, width, height);
    layOutButton();
}

void TZQ7Edit::FontChanged() { layOutButton(); }

void TZQ7Edit::VisibleChanged() {
    if (button_) button_->SetVisible(Visible());
}

void TZQ7Edit::SetEnabled(bool Value) {
    if (Value == Enabled()) return;
    if (button_) button_->SetEnabled(Value && !bloquejat_);
    TCustomEdit::SetEnabled(Value);
    // A locked field may be enabled and still take no input: Enabled() is true but the widget
    // stays disabled. The focus is taken away first, so the form does not keep an active control
    // that cannot work.
    if (bloquejat_ && Value) {
        if (TCustomForm* f = GetParentForm(this); f && f->ActiveControl() == this) f->SetActiveControl(nullptr);
        Handle()->setEnabled(false);
    }
    applyFieldPalette();
}

void TZQ7Edit::SetBloquejat(bool Value) {
    if (Value == bloquejat_) return;
    bloquejat_ = Value;
    if (button_) button_->SetEnabled(!Value && Enabled());
    // Locking disables only the widget, so Enabled() keeps its value and applyFieldPalette can
    // tell a locked field from a disabled one. A form being designed leaves the widget alone.
    if (Enabled() && !HasState(csDesigning)) {
        if (Value)
            if (TCustomForm* f = GetParentForm(this); f && f->ActiveControl() == this) f->SetActiveControl(nullptr);
        Handle()->setEnabled(!Value);
    }
    applyFieldPalette();
    Invalidate();
}

bool TZQ7Edit::CanFocus() const { return !bloquejat_ && TCustomEdit::CanFocus(); }

void TZQ7Edit::SetMaxLength(int Value) {
    TCustomEdit::SetMaxLength(Value);
    // With this font the width follows the length: 10 characters take 10 * 8 + 7 = 87 pixels, or
    // 104 with the button.
    if (Value > 0 && !HasState(csLoading) && Font().Name == "KorvanaFX8")
        SetWidth(Value * 8 + 7 + (button_ ? kButtonWidth : 0));
}

// A locked field keeps the enabled look although its window is disabled.
void TZQ7Edit::applyFieldPalette() {
    QPalette pal = Edit()->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        bool lockedLook = group == QPalette::Disabled && bloquejat_ && Enabled();
        // A truly disabled field takes the FocusedField colours from the globals, whatever
        // KeepColors says; the other states honour KeepColors.
        if (group == QPalette::Disabled && !lockedLook) {
            pal.setColor(group, QPalette::Base, ToQColor(ZQ7GLOB->FocusedFieldColour));
            pal.setColor(group, QPalette::Text, ToQColor(ZQ7GLOB->FocusedFieldFontColour));
            continue;
        }
        pal.setColor(group, QPalette::Base, ToQColor(KeepColors ? Color() : ZQ7GLOB->FieldBackColour));
        pal.setColor(group, QPalette::Text, ToQColor(KeepColors ? Font().Color : ZQ7GLOB->FieldFontColour));
    }
    Edit()->setPalette(pal);
}

// ---- Values ----------------------------------------------------------------------

std::string TZQ7Edit::TextToStored(const std::string& Text) const {
    const TZQ7TipusEdit k = editTipus_;
    if (k >= tNumeric && k <= tSubcompte) {
        if (Text.empty()) return "";
        // Grouping is taken out and no decimals are added, so "1.234,5" is stored as "1234,5".
        std::string v = FormatNumericText(k, Text, MaxLength(), Decimals, false, false);
        if (k == tSubcompte) {
            // A code with a star is a search pattern: filling it with zeros would change what it
            // matches, so only the dots are removed.
            if (v.find('*') != std::string::npos) v = ReplaceAll(v, ".", "");
            else v = ExpandSubaccountCode(v);
        }
        return v;
    }
    if (k == tData) {
        // Up to six characters there is no year, and the text is returned as it stands.
        if (Text.size() <= 6) return Text;
        std::string year = TrimBoth(Text.substr(6));
        std::string century;
        // A date still shown as SetValue wrote it keeps its stored century, so 05/03/1945 shown as
        // "05/03/45" comes back as 1945. An edited one gets its century from the pivot.
        if (!shownDate_.empty() && Text == shownDate_) century = shownCentury_;
        else century = CenturyForTypedYear(ValInt(year));
        // The last two characters of "00" and the year are taken, so "5" becomes "05".
        return Text.substr(0, 6) + century + ("00" + year).substr(("00" + year).size() - 2);
    }
    if (k == tHora) return NormaliseTimeText(Text, DefaultDate);
    return Text;
}

std::string TZQ7Edit::GetValue() const { return TextToStored(Text()); }

void TZQ7Edit::SetValue(const std::string& Value) {
    const TZQ7TipusEdit k = editTipus_;
    // An empty value must stay empty; FormatNumericText would turn it into a zero.
    if (k >= tNumeric && k <= tSubcompte && Value.empty()) {
        SetText("");
        return;
    }
    if (k == tData) {
        std::string shown;
        shownDate_.clear();
        if (MaxLength() == 5) shown = Value.substr(0, 5);
        else if (Value.size() == 10) {
            // "05/03/1945" is shown as "05/03/45", and the "19" is kept in shownCentury_ for
            // TextToStored.
            shown = Value.substr(0, 6) + Value.substr(8, 2);
            shownDate_ = shown;
            shownCentury_ = Value.substr(6, 2);
        } else shown = Value;
        // Change clears shownDate_ for edits by the user; the flag holds that off while the field
        // writes its own text.
        settingValue_ = true;
        SetText(shown);
        settingValue_ = false;
        return;
    }
    SetText(FormatNumericText(k, Value, MaxLength(), Decimals, true, true));
}

// Fills the missing parts of a typed date from Default, or from today when that is empty: "5" with
// the default "12/03/24" becomes "05/03/24".
std::string TZQ7Edit::CompleteShortDate(const std::string& Text, const std::string& Default) {
    std::string t = Text, d = Default.empty() ? TodayShort() : Default;
    NormaliseShortDate(t);
    NormaliseShortDate(d);
    if (ValInt(t.substr(0, 2)) == 0) t.replace(0, 2, d.substr(0, 2));
    if (ValInt(t.substr(3, 2)) == 0) t.replace(3, 2, d.substr(3, 2));
    // The year is tested for blanks and not for zero, since "00" is a year of its own.
    if (t.substr(6, 2) == "  ") t.replace(6, 2, d.substr(6, 2));
    return t;
}

// ---- Keyboard --------------------------------------------------------------------

TZQ7EditBuffer TZQ7Edit::buffer() const { return TZQ7EditBuffer{Text(), SelStart(), SelLength()}; }

void TZQ7Edit::applyBuffer(const TZQ7EditBuffer& b) {
    // The text goes in first, because the caret and the selection are positions in the new text.
    SetText(b.Text);
    SetSelStart(b.SelStart);
    if (b.SelLength > 0) SetSelLength(b.SelLength);
}

void TZQ7Edit::deleteCharUnderCaret(char key) {
    // In overwrite mode the character under the caret goes, so the key inserted afterwards takes
    // its place. The cast matters: accented letters are negative where char is signed and would
    // pass for control keys.
    if (!OverwriteMode || static_cast<unsigned char>(key) <= 13 || SelLength() > 0) return;
    std::string t = Text();
    int c = SelStart();
    if (c >= static_cast<int>(t.size())) return;
    t.erase(c, 1);
    SetText(t);
    SetSelStart(c);
}

void TZQ7Edit::calculatorKey() {
    if (!ZQ7EditServices.RunCalculator) return;
    double v = 0;
    if (!TryStrToFloat(GetValue(), v)) v = 0;
    Currency value = Currency::FromDouble(v);
    // A false result leaves the field's text as it was. Otherwise value holds the number to write.
    if (!ZQ7EditServices.RunCalculator(*this, Decimals, value, EurosToPesetas(Currency::FromDouble(1)))) return;
    std::string t = TrimBoth(NumberToFixed(value.ToDouble(), static_cast<int>(Decimals)));
    if (DecSep() != '.') t = ReplaceAll(t, ".", std::string(1, DecSep()));
    // A result longer than the field empties it instead of leaving a cut number.
    SetText(MaxLength() > 0 && static_cast<int>(t.size()) > MaxLength() ? "" : t);
    SetSelStart(static_cast<int>(Text().size()));
}

void TZQ7Edit::currencyConvertKey() {
    Currency rate = EurosToPesetas(Currency::FromDouble(1));
    // With no rate there is nothing to convert by, and the division below would be by zero.
    if (rate.Raw == 0) return;
    double amount = 0;
    if (!TryStrToFloat(ReplaceAll(Text(), std::string(1, ThouSep()), ""), amount)) return;
    double r = rate.ToDouble();
    // MoneyDecimals decides the direction: at a rate of 100, an amount of 250 gives 2.5 when it is
    // set and 25000 when it is not.
    Currency converted = ZQ7GLOB->MoneyDecimals ? Currency::FromDouble(amount / r) : Currency::FromDouble(amount * r);
    std::string t = CurrencyToText(RoundMoney(converted));
    SetText(MaxLength() > 0 && static_cast<int>(t.size()) > MaxLength() ? "" : t);
    SetSelStart(static_cast<int>(Text().size()));
}

void TZQ7Edit::refuseKey() {
    // During a paste a refusal is only noted, so that PasteFromClipboard beeps once and not for
    // each character.
    if (pasting_) pasteRefused_ = true;
    else if (FocusedControl() == this) MessageBeep(48);
}

// Sign and whole digits (thousands separators and leading zeros aside) that
// the stored form "sign digits , decimals" holds in the field's length.
static int WholePartLength(const std::string& t) {
    // Counts the places the whole part needs: "-1.234,50" gives 5, four digits and the sign.
    int n = 0;
    bool sign = false, digits = false;
    for (char c : t) {
        if (c == DecSep()) break;
        if (c == '-') sign = true;
        else if (IsDigit(c) && (digits || c != '0')) {
            digits = true;
            ++n;
        }
    }
    return n + (sign ? 1 : 0);
}

bool TZQ7Edit::wholePartTooLong(char key) const {
    if (Decimals <= 0 || MaxLength() <= 0) return false;
    // Places left once the decimals and their separator are set aside: length 10 with 2 decimals
    // leaves 7, the sign included.
    const int room = MaxLength() - Decimals - 1;
    std::string t = Text();
    const std::string before = t;
    const int caret = SelStart();
    // The key is tried on a copy just as typing would apply it: the selection goes first, or in
    // overwrite mode the character under the caret, and then the key is inserted.
    if (SelLength() > 0) t.erase(static_cast<size_t>(caret), static_cast<size_t>(SelLength()));
    else if (OverwriteMode && caret < static_cast<int>(t.size()) && key != '-') t.erase(static_cast<size_t>(caret), 1);
    t.insert(static_cast<size_t>(std::min(caret, static_cast<int>(t.size()))), 1, key);
    const int now = WholePartLength(t);
    // A value that was already too long can still be edited, as long as the key does not make its
    // whole part longer.
    return now > room && now > WholePartLength(before);
}

void TZQ7Edit::numericKeyPress(char& key) {
    const TZQ7TipusEdit k = editTipus_;
    if (key == '+') {
        key = 0;
        calculatorKey();
        return;
    }
    if (key == '/' && IsCurrencyKind(k)) {
        currencyConvertKey();
        key = 0;
        return;
    }
    std::string rest = Text();
    // Leaving out the selection lets a typed separator replace one that is selected.
    rest.erase(SelStart(), SelLength());
    const bool decimalsAllowed = Decimals > 0 || IsCurrencyKind(k);
    const unsigned char u = static_cast<unsigned char>(key);
    bool accept = false;
    if (key == DecSep() && decimalsAllowed && rest.find(DecSep()) == std::string::npos) accept = true;
    else if (key == '-' && SelStart() == 0 && IsSignedKind(k)) {
        if (wholePartTooLong(key)) {
            key = 0;
            refuseKey();
            return;
        }
        accept = true;
    }
    else if (key == ThouSep() && IsGroupedKind(k)) accept = true;
    else if (u == 3 || u == 8 || u == 13 || u == 22 || u == 24) accept = true;
    else if (IsDigit(key)) {
        accept = true;
        const std::string t = Text();
        if (wholePartTooLong(key)) {
            key = 0;
            refuseKey();
            return;
        }
        size_t sep = t.find(DecSep());
        if (sep != std::string::npos) {
            const int d = static_cast<int>(sep) + 1;
            // A currency field with 0 decimals still accepts two, matching the separator allowed
            // above.
            const int decimals = (IsCurrencyKind(k) && Decimals == 0) ? 2 : Decimals;
            const int caret = SelStart();
            if (caret >= d) {
                // With two decimals in "12,34", overwriting works up to the caret at 4 and is
                // refused at 5. Inserting is refused at both, because the two places are taken.
                if (OverwriteMode) accept = caret < d + decimals;
                else accept = static_cast<int>(TrimBoth(t.substr(sep + 1)).size()) < decimals;
            }
        }
    }
    if (!accept) {
        key = 0;
        return;
    }
    deleteCharUnderCaret(key);
}

void TZQ7Edit::subaccountKeyPress(char& key) {
    const std::string t = Text();
    // Decimals equal to 98 acts as a switch here and not as a count: one star may then end the
    // code, and after it just Backspace or a first dot is taken.
    const bool hasStar = t.find('*') != std::string::npos;
    const unsigned char u = static_cast<unsigned char>(key);
    if (key == '.' && t.find('.') == std::string::npos) {
        // accepted
    } else if (Decimals == 98 && key == '*' && !hasStar && SelStart() == static_cast<int>(TrimBoth(t).size())) {
        // accepted
    } else if (Decimals == 98 && (key == '*' || (hasStar && key != 8))) {
        key = 0;
        return;
    } else if (!(IsDigit(key) || u == 3 || u == 8 || u == 13 || u == 22 || u == 24)) {
        key = 0;
        return;
    }
    deleteCharUnderCaret(key);
}

void TZQ7Edit::KeyPress(char& Key) {
    if (Key == 9) Key = 0;
    const TZQ7TipusEdit k = editTipus_;
    if (IsNumericKind(k) && Key == '.' && DecSep() == ',') {
        bool macro = ZQ7EditServices.MacroPlaying && ZQ7EditServices.MacroPlaying();
        // The keypad's point serves as the decimal comma, also while a macro plays. A point from
        // the main keyboard stays a point, which may be the thousands separator.
        if (lastKeyDown_ == VK_DECIMAL || macro) Key = ',';
    }
    if (UpperCaseInput && Key) {
        // The two tables are paired by position and must keep the same length and order.
        static const std::string lower = "\xE1\xE9\xED\xF3\xFA\xE0\xE8\xEC\xF2\xF9\xE4\xEB\xEF\xF6\xFC\xE2\xEA\xEE\xF4\xFB\xF1\xE7";
        static const std::string upper = "AEIOUAEIOUAEIOUAEIOU\xD1\xC7";
        if (Key >= 'a' && Key <= 'z') Key = static_cast<char>(Key - 32);
        else if (size_t p = lower.find(Key); p != std::string::npos) Key = upper[p];
    }
    // An empty set allows everything, and control characters below 32 are not held against it.
    if (AllowedChars.any() && static_cast<unsigned char>(Key) >= 32 && !AllowedChars.test(static_cast<unsigned char>(Key))) {
        Key = 0;
        refuseKey();
    }
    if (Key) {
        if (IsNumericKind(k)) numericKeyPress(Key);
        else if (k == tSubcompte) subaccountKeyPress(Key);
        else if (k == tData || k == tHora) {
            TZQ7EditBuffer b = buffer();
            if (k == tData) DateKeyPress(b, Key, MaxLength());
            else TimeKeyPress(b, Key);
            // A key still set means the buffer was not edited, as with Ctrl+C, so nothing is
            // written back.
            if (!Key) applyBuffer(b);
        } else if (k == tCaracter) deleteCharUnderCaret(Key);
    }
    if (Key == 13) {
        // The handler gets a copy, so Enter is consumed whatever it does with the key.
        char enter = 13;
        if (OnKeyPress) OnKeyPress(this, enter);
        Key = 0;
    }
    TCustomEdit::KeyPress(Key);
}

bool TZQ7Edit::navigationAllowed() {
    if (editTipus_ == tData) {
        std::string def = DefaultDate != 0 ? FormatDateTime("dd/mm/yy", DefaultDate) : TodayShort();
        // Missing parts are filled from the default before the test, so an empty or half-typed
        // date does not hold the user in the field; an impossible one does.
        std::string full = CompleteShortDate(GetValue(), def);
        TDateTime d;
        return TryReadRegionalDate(full, TwoDigitYearPivot(), d);
    }
    if (editTipus_ == tHora && !TrimBoth(Text()).empty()) {
        try {
            HHMMToTime(NormaliseTimeText(Text(), DefaultDate));
        } catch (const Exception&) {
            return false;
        }
    }
    return true;
}

void TZQ7Edit::navigate(uint16_t key) {
    SetSelStart(0);
    TWinControl* next = FindNextTabControl(Parent(), this, key == VK_RETURN);
    if (!next) return;
    // Going back from the first field wraps round to the end of the list; the tab order shows this
    // and the focus stays.
    if (key == VK_BACK && TabOrder() < next->TabOrder()) return;
    TComponent* owner = next->Owner();
    if (owner && UpperCase(owner->ClassName()) == "TZQ7DATEPICKER") {
        if (auto* picker = dynamic_cast<TWinControl*>(owner)) {
            // The picker is focused first, and its inner field only if the picker really took the
            // focus.
            picker->SetFocus();
            if (picker->Focused()) next->SetFocus();
            return;
        }
    }
    next->SetFocus();
}

void TZQ7Edit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // KeyPress reads this later to tell the keypad's decimal key from the ordinary point.
    lastKeyDown_ = Key;
    lastShift_ = Shift;
    const bool wholeSelected = SelLength() > 0 && SelLength() == static_cast<int>(Text().size());
    // Backspace goes to the previous field when there is nothing before the caret to delete, or
    // when the whole text is selected.
    const bool navKey = Key == VK_RETURN || (Key == VK_BACK && (SelStart() == 0 && SelLength() == 0)) ||
                        (Key == VK_BACK && wholeSelected);
    if (navKey) {
        if ((editTipus_ == tData || editTipus_ == tHora) && !navigationAllowed()) {
            MessageBeep(48);
            Key = 0;
            TCustomEdit::KeyDown(Key, Shift);
            return;
        }
        // With ManualIntroRetro the form's own handlers move the focus, so the key is passed on
        // unchanged.
        if (ManualIntroRetro) {
            TCustomEdit::KeyDown(Key, Shift);
            return;
        }
        uint16_t k = Key;
        Key = 0;
        navigate(k);
        return;
    }
    TCustomEdit::KeyDown(Key, Shift);
    if (editTipus_ == tData && (Key == VK_ADD || Key == VK_OEM_PLUS || Key == VK_DOWN)) {
        Key = 0;
        // Set before the pop-up opens, so the field keeps its focus frame while the calendar has
        // the focus; the pop-up clears it when it closes.
        CalendarOpen = true;
        Invalidate();
        if (ZQ7EditServices.ShowDateCalendarPopup) ZQ7EditServices.ShowDateCalendarPopup(*this);
        return;
    }
    if ((editTipus_ == tData || editTipus_ == tHora) && Key == VK_DELETE) {
        TZQ7EditBuffer b = buffer();
        DeleteKeyInTemplate(b, editTipus_ == tData);
        SetText(b.Text);
        // Deleting may have shortened the text past the caret.
        SetSelStart(std::min(b.SelStart, static_cast<int>(b.Text.size())));
        Key = 0;
    }
}

TComponent* TZQ7Edit::barForm() const {
    TComponent* owner = Owner();
    if (owner) {
        std::string n = UpperCase(owner->ClassName());
        // A field inside a grid or date picker is owned by that control, so the form is one owner
        // further up.
        if (n == "TZQ7SGRID" || n == "TZQ7DBGRID" || n == "TZQ7DATEPICKER") return owner->Owner();
    }
    return owner;
}

void TZQ7Edit::EnableInsButtons(bool On) {
    if (ZQ7EditServices.ButtonBar) ZQ7EditServices.ButtonBar(barForm(), boEnableIns, On);
}
void TZQ7Edit::EnableIniButton(bool On) {
    if (ZQ7EditServices.ButtonBar) ZQ7EditServices.ButtonBar(barForm(), boEnableIni, On);
}
void TZQ7Edit::UpdateFinButton(bool AtEnd) {
    if (ZQ7EditServices.ButtonBar) ZQ7EditServices.ButtonBar(barForm(), boUpdateFin, AtEnd);
}

bool TZQ7Edit::CommandKey(uint16_t& Key, TShiftState Shift) {
    lastKeyDown_ = Key;
    if ((Shift & ssCtrl) && (Key == 'P' || Key == 'O')) {
        if (Application->MainForm) PostMessage(Application->MainForm, 1894, Key == 'P' ? -1 : -3, 0);
        return true;
    }
    if (Key == 0) return true;
    // Shift+Insert pastes as Ctrl+V does, through the typing filter.
    if (Key == VK_INSERT && (Shift & ssShift) && !(Shift & (ssCtrl | ssAlt))) {
        PasteFromClipboard();
        Key = 0;
        return true;
    }
    if (Key == VK_F10 && (Shift & ssShift)) {
        // The context-menu key acts as a new focus, never opening a menu in a field.
        FocusReceived();
        return true;
    }
    if (editTipus_ == tHora && (Key == VK_UP || Key == VK_DOWN)) {
        TZQ7EditBuffer b = buffer();
        if (b.Text.size() == 5 && b.Text.find(':') != std::string::npos) {
            if (StepTime(b, Key == VK_UP)) applyBuffer(b);
            // The key counts as used even when StepTime refuses, as with the caret on the colon.
            return true;
        }
    }
    EnableInsButtons(false);
    if (Key != VK_END) UpdateFinButton(false);
    if (Key == VK_TAB && OnPulsaTab) {
        OnPulsaTab(this);
        return true;
    }
    if (Key == VK_F3 && !(Shift & ssShift) && OnPulsaBusca) {
        OnPulsaBusca(this);
        return true;
    }
    const std::string text = Text();
    const int len = static_cast<int>(text.size());
    const int caret = SelStart(), sel = SelLength();
    // Home pressed at the very start brings back the text the field had when it was entered.
    if (Key == VK_HOME && caret == 0 && sel == 0 && !entryText_.empty()) {
        SetText(entryText_);
        SetSelStart(0);
        EnableIniButton(false);
    }
    bool dispatch = true;
    if (Key == VK_END) {
        const bool template_ = editTipus_ == tData || editTipus_ == tHora;
        // End reaches the button bar only when the caret is already at the end or the whole text
        // is selected; otherwise it just moves the caret.
        dispatch = (caret == len || (caret == len - 1 && sel == 0) || (sel > 0 && sel == len) ||
                    (template_ && caret == len - 1));
        const std::string trimmed = TrimBoth(text);
        // An unfinished time or date, shorter than its template or with blanks in it, keeps End
        // inside the field.
        if (editTipus_ == tHora && !trimmed.empty() && (len != 5 || text.find(' ') != std::string::npos)) dispatch = false;
        if (editTipus_ == tData && !trimmed.empty() && (len != 8 || text.find(' ') != std::string::npos)) dispatch = false;
    } else if (Key == VK_HOME) {
        dispatch = SelStart() == 0 && SelLength() == 0;
    }
    if (dispatch && ZQ7EditServices.DispatchButtonKey) {
        ZQ7EditServices.DispatchButtonKey(this, Key, Shift);
        // The action behind the key may have destroyed this field, so nothing of it may be touched
        // before this test.
        if (Key == 0 || !ControlAlive(this)) return true;
    }
    if (TCustomEdit::CommandKey(Key, Shift)) {
        if (Key == VK_TAB && UpperCase(Name()) == "CODI") {
            uint16_t tab = VK_TAB;
            KeyDown(tab, Shift);
        }
        return true;
    }
    const int nowLen = static_cast<int>(Text().size());
    // With everything selected, Insert only drops the selection and goes to the start; the return
    // keeps it from switching OverwriteMode as well.
    if ((Key == VK_INSERT || Key == VK_HOME) && nowLen > 0 && SelLength() == nowLen) {
        SetSelStart(0);
        UpdateCaret();
        EnableInsButtons(false);
        UpdateFinButton(false);
        if (ZQ7EditServices.ButtonBar) ZQ7EditServices.ButtonBar(barForm(), boDisableInsFin, false);
        if (Key == VK_INSERT) return true;
    } else if (Key == VK_INSERT) {
        OverwriteMode = !OverwriteMode;
        UpdateCaret();
    } else if (!(Key >= VK_F5 && Key <= VK_F12) && OverwriteMode && editTipus_ < tData) {
        // Posted and not called, so the caret is renewed after the key has done its work.
        PostMessage(this, 2024);
    }
    return false;
}

void TZQ7Edit::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_F10) {
        Key = 0;
        return;
    }
    TCustomEdit::KeyUp(Key, Shift);
    const int len = static_cast<int>(Text().size());
    if ((Key == VK_END || Key == VK_RIGHT) && SelStart() == len && SelLength() == 0) {
        UpdateFinButton(true);
        Key = 0;
    }
    // In overwrite mode a caret behind the last place has nothing to replace. In a full field of 8
    // it moves from 8 to 7, onto the last character.
    if (OverwriteMode && MaxLength() != 0 && SelStart() == MaxLength() && SelLength() == 0) {
        SetSelStart(MaxLength() - 1);
        UpdateCaret();
    }
}

void TZQ7Edit::SysKeyUp(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_F10) Key = 0;
}

void TZQ7Edit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomEdit::MouseDown(Button, Shift, X, Y);
    const int len = static_cast<int>(Text().size());
    const bool whole = len > 0 && SelLength() == len;
    if (!whole) EnableInsButtons(false);
    UpdateFinButton((SelStart() == len && SelLength() == 0) || whole);
    // WndProc answers this message with UpdateCaret once the click has been handled.
    PostMessage(this, 2024);
}

void TZQ7Edit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomEdit::MouseUp(Button, Shift, X, Y);
    const int len = static_cast<int>(Text().size());
    const bool whole = len > 0 && SelLength() == len;
    if (!whole) EnableInsButtons(false);
    UpdateFinButton((SelStart() == len && SelLength() == 0) || whole);
    if (OverwriteMode && MaxLength() != 0 && SelStart() == MaxLength() && SelLength() == 0) {
        SetSelStart(MaxLength() - 1);
        UpdateCaret();
    }
}

void TZQ7Edit::WndProc(TMessage& Message) {
    // 2024 and 2025 are the field's own messages, posted so that the work waits for the current
    // event to end.
    if (Message.Msg == 2024) UpdateCaret();
    else if (Message.Msg == 2025) SelectAll();
    else TCustomEdit::WndProc(Message);
}

void TZQ7Edit::Change() {
    // A date the user edits is a typed date: its century is chosen anew.
    if (!settingValue_) shownDate_.clear();
    if (ZQ7EditServices.ButtonBar) ZQ7EditServices.ButtonBar(barForm(), boTextChanged, true);
    TCustomEdit::Change();
    Invalidate();
}

// ---- Focus -----------------------------------------------------------------------

void TZQ7Edit::FocusReceived() {
    // Each field starts in overwrite mode when it gets the focus, whatever Insert had set in the
    // one before.
    OverwriteMode = true;
    PostMessage(this, 2024);
}

void TZQ7Edit::DoEnter() {
    if (ZQ7EditServices.ShowOnScreenKeyboard && editTipus_ == tCaracter) {
        if (OnScreenKeyboardMode == 1 && !RightAligned) ZQ7EditServices.ShowOnScreenKeyboard(1);
        else if (OnScreenKeyboardMode >= 3 && OnScreenKeyboardMode <= 5)
            ZQ7EditServices.ShowOnScreenKeyboard(OnScreenKeyboardMode);
    }
    TComponent* form = Owner() ? Owner()->Owner() : nullptr;
    if (OnPulsaBusca && form && UpperCase(form->Name()) == "ZQ7LLISTF")
        if (auto* b = dynamic_cast<TControl*>(form->FindComponent("ZQ7BOTOF3"))) b->SetEnabled(true);
    // Kept for Home, which can restore it, so it must be taken before the user can type.
    entryText_ = Text();
    if (AutoSelect) SelectAll();
    const int len = static_cast<int>(Text().size());
    const bool whole = len > 0 && SelStart() == 0 && SelLength() == len;
    EnableInsButtons(whole);
    UpdateFinButton((SelStart() == len && SelLength() == 0) || whole);
    TCustomEdit::DoEnter();
    Invalidate();
}

void TZQ7Edit::DoExit() {
    if (Application->MainForm && !Application->MainForm->Enabled() && !Enabled()) return;
    TComponent* form = Owner() ? Owner()->Owner() : nullptr;
    if (OnPulsaBusca && form && UpperCase(form->Name()) == "ZQ7LLISTF")
        if (auto* b = dynamic_cast<TControl*>(form->FindComponent("ZQ7BOTOF3"))) b->SetEnabled(false);
    // The focus has already moved on, so the new holder decides about the keyboard and the insert
    // buttons.
    TControl* now = ControlOfWidget(QApplication::focusWidget());
    if (OnScreenKeyboardMode != 0 && ZQ7EditServices.ShowOnScreenKeyboard) {
        // The keyboard stays only for text fields and data grids.
        auto* edit = dynamic_cast<TZQ7Edit*>(now);
        const bool grid = now && now->ClassName() == "TZQ7DBGrid";
        if ((!grid && !edit) || (edit && edit->EditTipus() != tCaracter)) ZQ7EditServices.ShowOnScreenKeyboard(0);
    }
    if (!now || now->ClassName() != "TZQ7DBGrid") EnableInsButtons(false);
    std::string value = GetValue();
    if (ZQ7EditServices.ResumeMacro) ZQ7EditServices.ResumeMacro();
    // Without a handler the value counts as valid. When the handler refuses it, the base DoExit is
    // not run and the focus is taken back below.
    if (!OnValida || OnValida(Name(), value)) {
        // The stored form keeps its century: remember it for the display text.
        if (editTipus_ == tData && value.size() == 10) {
            SetText(value);
            // SetText makes Change forget the remembered date; SetValue then stores the date and
            // its century again and shows the short form.
            SetValue(value);
        } else {
            SetText(value);
            // The text is read back so that SetValue formats what the field accepted.
            SetValue(Text());
        }
        TCustomEdit::DoExit();
        Invalidate();
        return;
    }
    try {
        if (Enabled() && Visible()) SetFocus();
        else if (CanFocus()) SetFocus();
    } catch (...) {
        // A field that cannot take the focus back stays as it is.
    }
}

// ---- Paste -----------------------------------------------------------------------

void TZQ7Edit::PasteFromClipboard() {
    if (ReadOnly()) return;
    const std::string previous = Clipboard().AsText();
    const TZQ7TipusEdit k = editTipus_;
    std::string s;
    // Control characters such as line breaks and tabs are dropped, since the field holds a single
    // line.
    for (char c : previous)
        if (static_cast<unsigned char>(c) >= 32) s += c;
    if (k == tData || k == tHora) {
        // Dates and times are read whole and written back in the field's own
        // form (a four-digit year would be cut to its century by the length).
        bool filtered = false;
        try {
            if (k == tData) {
                std::string def = DefaultDate != 0 ? FormatDateTime("dd/mm/yy", DefaultDate) : TodayShort();
                TDateTime d;
                s = TryReadRegionalDate(CompleteShortDate(s, def), TwoDigitYearPivot(), d) ? FormatDateTime("dd/mm/yy", d)
                                                                                           : "";
            } else {
                s = NormaliseTimeText(s, DefaultDate);
            }
            // The base class pastes from the clipboard, so the converted text is put there for a
            // moment and the earlier text is restored afterwards.
            Clipboard().SetAsText(s);
            filtered = true;
        } catch (const Exception&) {
            filtered = false;
        }
        if (filtered) {
            TCustomEdit::PasteFromClipboard();
            Clipboard().SetAsText(previous);
        } else {
            refuseKey();
        }
        return;
    }
    if (IsNumericKind(k)) {
        s = ReplaceAll(s, std::string(1, ThouSep()), "");
        // Decimals the field cannot take are dropped whole: typed one by one
        // they would become whole digits.
        size_t sep = s.find(DecSep());
        if (sep != std::string::npos) {
            const std::string t = Text();
            // A separator in the field blocks a second one, unless the whole text is about to be
            // replaced.
            bool wholeSelected = SelLength() == static_cast<int>(t.size());
            if (Decimals == 0 || Decimals >= 91 || (t.find(DecSep()) != std::string::npos && !wholeSelected))
                s = s.substr(0, sep);
        }
        s = TrimBoth(s);
    }
    // Every character goes through the filter typing goes through.
    pasting_ = true;
    pasteRefused_ = false;
    try {
        for (char c : s) {
            char key = c;
            // The calculator and conversion keys are commands, not text.
            if (IsNumericKind(k) && (key == '+' || key == '/')) continue;
            KeyPress(key);
            // KeyPress clears a key it refused or handled itself; only one that is left over is
            // inserted here.
            if (key) DefaultChar(key);
        }
    } catch (...) {
        // The flag must not outlive a handler's exception, or later refused keys would no longer
        // beep.
        pasting_ = false;
        throw;
    }
    pasting_ = false;
    if (pasteRefused_ && FocusedControl() == this) MessageBeep(48);
    pasteRefused_ = false;
}

// ---- Caret and painting ------------------------------------------------------

int TZQ7Edit::CaretWidth() const {
    // 0 means no caret and 2 the ordinary bar; a larger width is a block that PaintRequested draws
    // itself.
    if (NoCaret) return 0;
    const bool block = editTipus_ == tData || editTipus_ == tHora || (editTipus_ < tData && OverwriteMode);
    if (!block || SelLength() > 0) return 2;
    const std::string t = Text();
    const int caret = SelStart();
    QFontMetrics fm(ToQFont(Font()));
    auto width = [&](const std::string& s) { return fm.horizontalAdvance(ToQString(s)); };
    if (editTipus_ == tCaracter) {
        // At the full length there is no place left to type in, so the bar is shown. Before that,
        // the end of the text gets a block as wide as an M.
        if (caret == MaxLength()) return 2;
        if (caret < static_cast<int>(t.size())) return width(t.substr(caret, 1));
        return width("M");
    }
    if (caret < static_cast<int>(t.size())) return width(t.substr(caret, 1));
    return 2;
}

void TZQ7Edit::UpdateCaret() {
    Edit()->setCursorMoveStyle(Qt::LogicalMoveStyle);
    Invalidate();
}

std::pair<TColor, TColor> TZQ7Edit::PaintColours() const {
    TColor brush = ZQ7GLOB->FocusedFieldColour, font = ZQ7GLOB->FocusedFieldFontColour;
    // A field's own colour wins over the handler, and the handler over the globals. The handler
    // takes the font colour first and the background second.
    if (UseOwnColor) {
        brush = OwnColor;
    } else if (OnObteColors) {
        OnObteColors(const_cast<TZQ7Edit*>(this), font, brush);
    }
    return {brush, font};
}

bool TZQ7Edit::ShowsFocusFrame() const {
    // The frame stays while the calendar holds the focus, so the user sees which field it belongs
    // to.
    return Application->Active() && (Focused() || CalendarOpen);
}

void TZQ7Edit::PaintUnfocusedText(TCanvas& Canvas, const TRect& Area, const std::string& Text, TColor Brush,
                                  TColor FontColour) const {
    TCanvas& c = Canvas;
    c.Font = Font();
    // The widget is the whole window: the border the system would draw
    // around the client area is drawn here.
    c.Brush.Color = clBtnShadow;
    c.FrameRect(Area);
    const TRect r = InflateRect(Area, -1, -1);
    c.Brush.Color = Brush;
    c.FillRect(r);
    c.Font.Color = FontColour;
    const bool right = IsNumericKind(editTipus_) || RightAligned;
    const int margin = 3;
    // Centring on the height of an M and not of the text keeps the line at the same height for any
    // content.
    const int top = Area.Top + (Area.Height() - c.TextHeight("M")) / 2;
    const int x = right ? Area.Right - c.TextWidth(Text) - margin - 1 : Area.Left + margin;
    c.TextRect(r, x, top, Text);
}

void TZQ7Edit::paintOwn(bool searchCondition) {
    TCanvas c(Handle());
    c.Font = Font();
    TRect r = ClientRect();
    std::string t = Text();
    // One mask character for each character of the text, so only its length can be seen.
    if (PasswordChar()) t = std::string(t.size(), PasswordChar());
    if (!searchCondition) {
        auto [brush, font] = PaintColours();
        PaintUnfocusedText(c, r, t, brush, font);
        return;
    }
    const bool right = IsNumericKind(editTipus_) || RightAligned;
    const int margin = 3;
    const int top = (Height() - c.TextHeight("M")) / 2;
    c.Brush.Color = clBtnShadow;
    c.FrameRect(r);
    r = InflateRect(r, -1, -1);
    TColor brush, font;
    if (Enabled() && !bloquejat_) {
        brush = ZQ7GLOB->FieldBackColour;
        font = ZQ7GLOB->FieldFontColour;
    } else if (OnObteColors) {
        brush = Color();
        font = Font().Color;
        OnObteColors(this, font, brush);
    } else if (Enabled()) {
        brush = 0xD0D0FF;
        font = ZQ7GLOB->FieldFontColour;
    } else {
        brush = ZQ7GLOB->FocusedFieldColour;
        font = ZQ7GLOB->FieldFontColour;
    }
    c.Brush.Color = brush;
    c.FillRect(r);
    TColor normal = font;
    if (IsSignedKind(editTipus_) && !TrimBoth(t).empty() && TrimBoth(t)[0] == '-') normal = clRed;
    // A disabled field takes its own text colour even for a negative number, so this must follow
    // the red above.
    if (!Enabled()) normal = ZQ7GLOB->FocusedFieldFontColour;
    TZQ7SearchPaint parts = SplitSearchCondition(editTipus_, t, SearchCondition, MaxLength(), Decimals);
    // Numbers end at the right edge, so the start is worked out from the whole text before the
    // parts are drawn from left to right.
    int x = right ? Width() - c.TextWidth(t) - margin - 1 : margin;
    c.Font.Color = normal;
    c.TextOut(x, top, parts.Prefix);
    x += c.TextWidth(parts.Prefix);
    c.Font.Color = clRed;
    c.TextOut(x, top, parts.Match);
    x += c.TextWidth(parts.Match);
    c.Font.Color = normal;
    c.TextOut(x, top, parts.Rest);
}

void TZQ7Edit::PaintRequested(const std::function<void()>& defaultPaint) {
    // A search condition comes first, then the widget's own drawing for an enabled field without
    // its own colour; the remaining cases are drawn by paintOwn.
    const bool search = !TrimBoth(SearchCondition).empty();
    if (search) paintOwn(true);
    else if (Enabled() && !UseOwnColor) {
        // The globals' colours may have changed since the field was made.
        if (!KeepColors && Edit()->palette().color(QPalette::Active, QPalette::Base) != ToQColor(ZQ7GLOB->FieldBackColour))
            applyFieldPalette();
        defaultPaint();
    }
    else paintOwn(false);
    QPainter p(Handle());
    const int w = CaretWidth();
    if (Focused() && w > 2 && !search && Enabled() && !UseOwnColor) {
        QRect cr = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QRect block(cr.center().x() - 1, (Height() - 15) / 2, w, 15);
        // Combining with white by exclusive or inverts the pixels, so the character under the
        // block stays readable.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(block, Qt::white);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (ShowsFocusFrame()) {
        // The two-pixel accent border of the focused field.
        QColor accent = ToQColor(AccentColor());
        p.setPen(accent);
        p.drawRect(0, 0, Width() - 1, Height() - 1);
        // An outline covers one pixel more than the size given to drawRect, so - 1 reaches the
        // edge and - 3 lies one pixel further in on each side.
        p.drawRect(1, 1, Width() - 3, Height() - 3);
    }
}
