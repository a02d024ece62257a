// extrafields/ExtraFieldDesign.cpp
#include "extrafields/ExtraFieldDesign.h"

#include <algorithm>
#include <cctype>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Computes the geometry and text behind designing a page of extra fields, without touching a
// window. Vertical positions come in relative to the scrolled view, and the functions that store
// or create items add Scroll to get page positions. Deletion takes two steps: ApplyDeletion needs
// the plan PlanDeletion made for the same, unchanged page. Value lists are unpacked into rows and
// packed again, and separate checks look for clashing or incomplete rows.
constexpr char kValueMark = '\x01';
// A packed row is item mark, value, value mark, text. One more item mark closes the list, since a
// text ends at the mark after it.
constexpr char kItemMark = '\x02';
constexpr int kLabelGap = 88;
constexpr int kNoPlace = -999;

bool blank(const std::string& S) { return Trim(S).empty(); }

}  // namespace

// Indexes run clockwise from the top left corner, as in ResizeByHandle. For left 10, top 20, width
// 100, height 40, index 4 gives x 108 and y 58.
TDesignBounds DesignHandleBounds(int Index, const TDesignBounds& C) {
    const int l = C.Left, t = C.Top, w = C.Width, h = C.Height;
    int x = l - 2, y = t - 2;
    switch (Index) {
        case 1: x = l + w / 2 - 2; break;
        case 2: x = l + w - 2; break;
        case 3: x = l + w - 2; y = t + h / 2 - 2; break;
        case 4: x = l + w - 2; y = t + h - 2; break;
        case 5: x = l + w / 2 - 2; y = t + h - 2; break;
        case 6: y = t + h - 2; break;
        case 7: y = t + h / 2 - 2; break;
        default: break;  // -1 and 0: the top left corner
    }
    return {x, y, kDesignHandleSize, kDesignHandleSize};
}

// One control that would leave the area refuses the whole move. The bottom is not checked.
bool SelectionMoveFits(const std::vector<TDesignBounds>& Controls, int ParentWidth, int Dx, int Dy) {
    for (const TDesignBounds& c : Controls) {
        const int left = c.Left + Dx;
        if (left < 0 || left + c.Width > ParentWidth || c.Top + Dy < 0) return false;
    }
    return true;
}

bool ResizeByHandle(int Index, const TDesignBounds& B, int Dx, int Dy, int BoxWidth, TDesignBounds& Out) {
    int left = B.Left, top = B.Top, right = B.Right(), bottom = B.Bottom();
    switch (Index) {
        case 0: left += Dx; top += Dy; break;
        case 1: top += Dy; break;
        case 2: top += Dy; right += Dx; break;
        case 3: right += Dx; break;
        case 4: right += Dx; bottom += Dy; break;
        case 5: bottom += Dy; break;
        case 6: left += Dx; bottom += Dy; break;
        case 7: left += Dx; break;
        default: return false;
    }
    // Unmoved edges are tested too, so a control at left 0 is refused by any handle that keeps it
    // there. Sizes must exceed 40: left 10, right 110, handle 0 and Dx 60 give 70 + 40 = 110,
    // refused. Out then keeps its old value.
    if (!(top + 40 < bottom && left + 40 < right && top >= 0 && left > 0 && right < BoxWidth)) return false;
    Out = {left, top, right - left, bottom - top};
    return true;
}

// Rounds to whole lines plus 8, with one line as the minimum. For lines of 13, height 50 has 3
// lines and a rest of 3, giving 47; height 55 has a rest of 8, over half a line, giving 60.
int SnapMemoHeight(int Height, int LineHeight) {
    if (LineHeight <= 0) return Height;
    const int r = Height - 8;
    int n = r / LineHeight;
    if (n < 1) {
        n = 1;
    } else {
        const int rest = r % LineHeight;
        if (rest == 0) return Height;
        if (rest > LineHeight / 2) ++n;
    }
    return n * LineHeight + 8;
}

TDesignBounds NormalizeBand(int Left, int Top, int Width, int Height) {
    // A band dragged backwards has a negative size: left 50, width -20 becomes left 30, width 20.
    const int l = std::min(Left, Left + Width), r = std::max(Left, Left + Width);
    const int t = std::min(Top, Top + Height), b = std::max(Top, Top + Height);
    return {l, t, r - l, b - t};
}

bool BoundsMeet(const TDesignBounds& A, const TDesignBounds& B) {
    if (A.Width <= 0 || A.Height <= 0 || B.Width <= 0 || B.Height <= 0) return false;
    return std::max(A.Left, B.Left) < std::min(A.Right(), B.Right()) &&
           std::max(A.Top, B.Top) < std::min(A.Bottom(), B.Bottom());
}

void StoreItemBounds(TOldExtraItem& Item, TDesignPart Part, const TDesignBounds& Bounds, int Scroll,
                     const TDesignBounds& FieldBounds, bool HasLabel, const std::string& FrameCaption) {
    switch (Item.Kind) {
        case TExtraItemKind::Label:
            Item.X = Bounds.Left;
            Item.Y = Bounds.Top + Scroll;
            return;
        case TExtraItemKind::Frame:
            Item.X = Bounds.Left;
            Item.Y = Bounds.Top + Scroll;
            Item.Width = Bounds.Width;
            Item.Height = Bounds.Height;
            Item.Text = FrameCaption;
            return;
        case TExtraItemKind::Edit:
        case TExtraItemKind::Memo:
            break;
    }
    if (Part == TDesignPart::Label) {
        Item.LabelX = Bounds.Left;
        Item.LabelY = Bounds.Top + Scroll;
        Item.X = FieldBounds.Left;
        Item.Y = FieldBounds.Top + Scroll;
        return;
    }
    // Taken before X and Y are overwritten, so the label can follow. Stored Y 50, bounds top 40
    // and scroll 30 give dy 20, moving a label from 52 to 72.
    const int dx = Bounds.Left - Item.X, dy = Bounds.Top + Scroll - Item.Y;
    Item.X = Bounds.Left;
    Item.Y = Bounds.Top + Scroll;
    if (HasLabel) {
        Item.LabelX += dx;
        Item.LabelY += dy;
    }
    // Also runs without a label, turning a deleted label's -999 pair into 0, 0; PlaceRestoredLabel
    // accepts either pair as unplaced.
    Item.LabelX = std::max(0, Item.LabelX);
    Item.LabelY = std::max(0, Item.LabelY);
    if (Item.Kind == TExtraItemKind::Memo) {
        Item.Width = Bounds.Width;
        Item.Height = Bounds.Height;
    }
}

std::string DroppedFieldLabelText(const std::string& FieldName) {
    if (FieldName.empty()) return {};
    std::string s = FieldName.substr(0, 1);
    // The unsigned cast is needed because tolower is undefined for negative char values.
    for (size_t i = 1; i < FieldName.size(); ++i)
        s += static_cast<char>(std::tolower(static_cast<unsigned char>(FieldName[i])));
    return s;
}

TOldExtraItem DroppedLabelItem(const std::string& Text, int X, int Y, int Scroll) {
    TOldExtraItem i;
    i.Kind = TExtraItemKind::Label;
    i.X = X;
    i.Y = Y + Scroll;
    i.Text = Text;
    return i;
}

TOldExtraItem DroppedFrameItem(const std::string& Caption, int X, int Y, int Scroll) {
    TOldExtraItem i;
    i.Kind = TExtraItemKind::Frame;
    i.X = X;
    i.Y = Y + Scroll;
    i.Width = 65;
    i.Height = 65;
    i.Text = Caption;
    return i;
}

TOldExtraItem DroppedFieldItem(const TAddedField& Field, const std::string& LabelText, int X, int Y, int Scroll,
                               const TDropBox& Box) {
    TOldExtraItem i;
    i.Field = Field.Name;
    i.LabelText = LabelText;
    i.LabelX = X;
    i.LabelY = Y + Scroll;
    if (Field.Type == 'M') {
        i.Kind = TExtraItemKind::Memo;
        i.X = X + kLabelGap;
        i.Y = Y + Scroll;
        i.Width = Box.Width - i.X - 17 - (i.Y > Box.Height ? Box.ScrollBarWidth : 0);
        i.Height = Box.Height - i.Y - 12;
        return i;
    }
    i.Kind = TExtraItemKind::Edit;
    i.X = X + kLabelGap;
    i.Y = Y + Scroll - 2;
    const int right = i.X + EditorWidthForLength(Field.Length);
    if (right > Box.ClientWidth) {
        // Label and editor shift together, so their gap stays 88. Client width 400, X 250 and an
        // editor 100 wide overrun by 38 and end at 212 and 300.
        const int overrun = right - Box.ClientWidth;
        i.X -= overrun;
        i.LabelX -= overrun;
    }
    return i;
}

bool IsItemOfField(const TOldExtraItem& Item, const std::string& Field) {
    return (Item.Kind == TExtraItemKind::Edit || Item.Kind == TExtraItemKind::Memo) && Item.Field == Field;
}

int PlacedFieldPage(const TOldExtraDefinition& Definition, const std::string& Field) {
    for (size_t p = 0; p < Definition.Pages.size(); ++p)
        for (const TOldExtraItem& i : Definition.Pages[p].Items)
            if (IsItemOfField(i, Field)) return static_cast<int>(p);
    return -1;
}

std::vector<TDesignDeletion> PlanDeletion(const TOldExtraPage& Page, const std::vector<TDesignHandleRef>& Handles) {
    std::vector<TDesignDeletion> plan(Page.Items.size(), TDesignDeletion::Keep);
    for (size_t item = 0; item < Page.Items.size(); ++item) {
        const auto first = std::find_if(Handles.begin(), Handles.end(),
                                         [&](const TDesignHandleRef& h) { return h.Item == static_cast<int>(item); });
        if (first == Handles.end()) continue;
        const TExtraItemKind kind = Page.Items[item].Kind;
        if (kind == TExtraItemKind::Label || kind == TExtraItemKind::Frame || first->Part == TDesignPart::Control) {
            plan[item] = TDesignDeletion::RemoveItem;
            continue;
        }
        // Here the item's first handle is its label. If its control is selected as well the whole
        // item goes, otherwise the field stays and loses just its label.
        const bool fieldToo = std::any_of(first + 1, Handles.end(), [&](const TDesignHandleRef& h) {
            return h.Item == static_cast<int>(item) && h.Part == TDesignPart::Control;
        });
        plan[item] = fieldToo ? TDesignDeletion::RemoveItem : TDesignDeletion::RemoveLabel;
    }
    return plan;
}

void ApplyDeletion(TOldExtraPage& Page, const std::vector<TDesignDeletion>& Plan) {
    // Goes backwards because erasing shifts later items down: forwards, removing item 1 would make
    // plan entry 3 hit the item that was 4.
    for (size_t k = std::min(Plan.size(), Page.Items.size()); k-- > 0;) {
        if (Plan[k] == TDesignDeletion::RemoveItem) {
            Page.Items.erase(Page.Items.begin() + static_cast<long>(k));
        } else if (Plan[k] == TDesignDeletion::RemoveLabel) {
            Page.Items[k].LabelX = kNoPlace;
            Page.Items[k].LabelY = kNoPlace;
            Page.Items[k].LabelText.clear();
        }
    }
}

void PlaceRestoredLabel(TOldExtraItem& Item) {
    const bool none = (Item.LabelX == 0 && Item.LabelY == 0) || (Item.LabelX == kNoPlace && Item.LabelY == kNoPlace);
    if (!none) return;
    // X 200 puts the label at 111, beside the control. X 0 leaves no room there, so it goes 16
    // above.
    Item.LabelX = std::max(0, Item.X - 89);
    Item.LabelY = std::max(0, Item.LabelX == Item.X ? Item.Y - 16 : Item.Y + 2);
    // At Y 0 there is no room above either, so an edit's label goes below it.
    if (Item.Kind == TExtraItemKind::Edit && Item.LabelX == Item.X && Item.LabelY == Item.Y) Item.LabelY = Item.Y + 25;
}

std::vector<TValueRow> ValueListRows(const std::string& List, bool Numeric) {
    // One row is always open, and a non-empty text followed by an item mark closes it. The leading
    // mark thus adds no row, and an empty list gives one blank row.
    std::vector<TValueRow> rows(1);
    std::string gathered;
    for (char c : List) {
        if (c == kValueMark) {
            if (!gathered.empty()) rows.back().Value = Numeric && blank(gathered) ? std::string("0") : gathered;
            gathered.clear();
        } else if (c == kItemMark) {
            if (!gathered.empty()) {
                rows.back().Text = gathered;
                rows.emplace_back();
            }
            gathered.clear();
        } else {
            gathered += c;
        }
    }
    if (rows.size() > 1 && blank(rows.back().Value) && blank(rows.back().Text)) rows.pop_back();
    return rows;
}

std::string ValueListOfRows(const std::vector<TValueRow>& Rows, bool Numeric) {
    std::string list;
    for (const TValueRow& r : Rows) {
        std::string v = r.Value;
        if (Numeric && Trim(v) == "0") v.clear();
        // A space stands for a blank value, because ValueListRows skips a value of no characters.
        // A numeric 0 takes this form as well and is read back as 0.
        if (blank(v)) v = " ";
        list += kItemMark + v + kValueMark + r.Text;
    }
    if (!list.empty() && list.back() != kItemMark) list += kItemMark;
    if (list == std::string{kItemMark, kValueMark, kItemMark} ||
        list == std::string{kItemMark, ' ', kValueMark, kItemMark})
        return {};
    return list;
}

// One blank value with a text is accepted; from two on, the last such row is returned.
int BlankValueClash(const std::vector<TValueRow>& Rows) {
    int count = 0, last = -1;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (blank(Rows[i].Value) && !blank(Rows[i].Text)) {
            ++count;
            last = static_cast<int>(i);
        }
    return count > 1 ? last : -1;
}

int ValueWithoutText(const std::vector<TValueRow>& Rows) {
    for (size_t i = 0; i < Rows.size(); ++i)
        if (!blank(Rows[i].Value) && blank(Rows[i].Text)) return static_cast<int>(i);
    return -1;
}

// Two empty texts count as equal too; the later row of the first equal pair is returned.
int RepeatedText(const std::vector<TValueRow>& Rows) {
    for (size_t i = 0; i < Rows.size(); ++i)
        for (size_t j = i + 1; j < Rows.size(); ++j)
            if (Rows[i].Text == Rows[j].Text) return static_cast<int>(j);
    return -1;
}

// Row itself is left out, so a value does not clash with its own row. Numeric values are also
// compared through ValFloat, so different spellings of one number can clash.
bool ValueRepeated(const std::vector<TValueRow>& Rows, int Row, const std::string& Value, bool Numeric) {
    if (blank(Value)) return false;
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (static_cast<int>(i) == Row) continue;
        if (Rows[i].Value == Value) return true;
        if (Numeric && ValFloat(Rows[i].Value) == ValFloat(Value)) return true;
    }
    return false;
}
