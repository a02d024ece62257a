/*
 * Holds a tree of nodes and shows it as a scrolling list of equal-height rows. The tree owns its
 * roots and each node owns its children, so node pointers given out last only until the node is
 * removed. VisibleNodes flattens the expanded part into a list, and painting, hit testing, keys
 * and scrolling all use positions in that list, offset by topRow_. Changes to nodes go through
 * Changed, which holds back repainting between BeginUpdate and EndUpdate. Opening and closing ask
 * CanExpand and CanCollapse first, and these pass the question to the event handlers.
 */
#include "platform/ui/windows/TreeView.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

// ---- nodes --------------------------------------------------------------------

int TTreeNode::Level() const {
    int l = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_) ++l;
    return l;
}

int TTreeNode::Index() const {
    // Roots have no parent, so their siblings are the tree's own list. The search is linear.
    const auto& level = parent_ ? parent_->children_ : tree_->roots_;
    for (size_t i = 0; i < level.size(); ++i)
        if (level[i].get() == this) return static_cast<int>(i);
    return -1;
}

void TTreeNode::Expand(bool Recurse) {
    // Asked before the flag is set, so a handler can still add the children or refuse; a node that
    // is already open is not asked again.
    if (!expanded_ && tree_->CanExpand(this)) {
        expanded_ = true;
        tree_->Changed();
    }
    // The node opens before its children are visited, and the size is read anew on each pass, so
    // children added by an expanding handler are opened too. The descent goes on even when this
    // node was refused.
    if (Recurse)
        for (size_t i = 0; i < children_.size(); ++i) children_[i]->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
    // Children close before their parent, so the collapsing handlers run from the deepest level
    // upwards.
    if (Recurse)
        for (auto& c : children_) c->Collapse(true);
    if (expanded_ && tree_->CanCollapse(this)) {
        expanded_ = false;
        tree_->Changed();
    }
}

bool TTreeNode::Selected() const { return tree_->Selected() == this; }

void TTreeNode::AlphaSort() {
    // A stable sort leaves captions that compare equal in their former order. Only the owning
    // pointers move, so pointers to the nodes stay valid.
    std::stable_sort(children_.begin(), children_.end(), [](const auto& a, const auto& b) {
        return AnsiCompareText(a->Text, b->Text) < 0;
    });
    tree_->Changed();
}

bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_) return false;
    return true;
}

void TTreeNode::DeleteChildren() {
    // Must come before the children are destroyed, or selected_ could point to a deleted node. The
    // selection is dropped without raising OnChange.
    for (auto& c : children_) tree_->forgetSelection(c.get());
    children_.clear();
    tree_->Changed();
}

// ---- the control ----------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    selected_ = nullptr;
    roots_.clear();
}

TTreeNode* TCustomTreeView::AddChild(TTreeNode* Parent, const std::string& Text, intptr_t Data) {
    auto n = std::make_unique<TTreeNode>();
    n->tree_ = this;
    n->parent_ = Parent;
    n->Text = Text;
    n->Data = Data;
    // Ownership moves into the list on the next line, so the plain pointer is taken first for the
    // caller.
    TTreeNode* raw = n.get();
    (Parent ? Parent->children_ : roots_).push_back(std::move(n));
    Changed();
    return raw;
}

void TCustomTreeView::forgetSelection(TTreeNode* Node) {
    // Climbs from the selected node to its root, so the selection is also dropped when it lies
    // deep inside the subtree of Node.
    for (TTreeNode* s = selected_; s; s = s->parent_)
        if (s == Node) {
            selected_ = nullptr;
            return;
        }
}

void TCustomTreeView::ClearNodes() {
    selected_ = nullptr;
    roots_.clear();
    topRow_ = 0;
    Changed();
}

void TCustomTreeView::EndUpdate() {
    // Calls nest: after two BeginUpdate calls the first EndUpdate leaves 1 and does not repaint,
    // the second reaches 0 and does. A surplus EndUpdate cannot push the counter below zero.
    if (updating_ > 0) --updating_;
    Changed();
}

void TCustomTreeView::Changed() {
    if (updating_ == 0) Invalidate();
}

void TCustomTreeView::collect(const std::vector<std::unique_ptr<TTreeNode>>& level, std::vector<TTreeNode*>& out,
                              bool onlyShown) const {
    for (const auto& n : level) {
        // A parent is listed directly before its descendants. With onlyShown, the children of a
        // closed node are skipped, even those marked expanded themselves.
        out.push_back(n.get());
        if (!onlyShown || n->expanded_) collect(n->children_, out, onlyShown);
    }
}

std::vector<TTreeNode*> TCustomTreeView::AllNodes() const {
    std::vector<TTreeNode*> out;
    collect(roots_, out, false);
    return out;
}

std::vector<TTreeNode*> TCustomTreeView::VisibleNodes() const {
    std::vector<TTreeNode*> out;
    collect(roots_, out, true);
    return out;
}

bool TCustomTreeView::CanExpand(TTreeNode* Node) {
    bool allow = true;
    if (OnExpanding) OnExpanding(this, Node, allow);
    return allow;
}

bool TCustomTreeView::CanCollapse(TTreeNode* Node) {
    bool allow = true;
    if (OnCollapsing) OnCollapsing(this, Node, allow);
    return allow;
}

void TCustomTreeView::MakeVisible(TTreeNode* Node) {
    std::vector<TTreeNode*> up;
    for (TTreeNode* p = Node ? Node->parent_ : nullptr; p; p = p->parent_) up.push_back(p);
    // Ancestors open from the root downwards, the reverse of the order in which they were
    // collected.
    for (auto it = up.rbegin(); it != up.rend(); ++it) (*it)->Expand(false);
    if (!Node) return;
    const auto shown = VisibleNodes();
    const auto at = std::find(shown.begin(), shown.end(), Node);
    // An ancestor that refused to open keeps the node out of the list, and the scroll position
    // stays as it was.
    if (at == shown.end()) return;
    const int row = static_cast<int>(at - shown.begin());
    // Scrolls no further than needed. With 5 visible rows and topRow_ 0, row 7 sets topRow_ to 7 -
    // 5 + 1 = 3, which shows rows 3 to 7.
    if (row < topRow_) topRow_ = row;
    else if (row >= topRow_ + VisibleRows()) topRow_ = row - VisibleRows() + 1;
}

void TCustomTreeView::SetSelected(TTreeNode* Node) {
    // Runs even when the node is already selected, so selecting it again still opens its ancestors
    // and scrolls to it, but raises no OnChange.
    MakeVisible(Node);
    if (selected_ == Node) return;
    // Stored before OnChange, so the handler already sees the new selection. A null Node clears it
    // and is reported as well.
    selected_ = Node;
    Changed();
    if (OnChange) OnChange(this, Node);
}

// The 4 is a margin of 2 pixels at top and bottom: the initial height of 97 gives 93 / 18 = 5
// rows. At least 1 is answered, however low the control is.
int TCustomTreeView::VisibleRows() const { return std::max(1, (Height() - 4) / rowHeight_); }

TTreeNode* TCustomTreeView::GetNodeAt(int X, int Y) const {
    if (X < 0 || X >= Width() || Y < 2) return nullptr;
    const auto shown = VisibleNodes();
    // With topRow_ 3 and Y 40 this is 3 + 38 / 18 = 5, the sixth node in the visible list.
    const int row = topRow_ + (Y - 2) / rowHeight_;
    return row >= 0 && row < static_cast<int>(shown.size()) ? shown[row] : nullptr;
}

TRect TCustomTreeView::NodeRect(TTreeNode* Node) const {
    const auto shown = VisibleNodes();
    const auto at = std::find(shown.begin(), shown.end(), Node);
    if (at == shown.end()) return TRect{};
    // Nodes scrolled out of view still get a rectangle: one above the top row has a negative
    // offset, one below the last row lies past the bottom edge.
    const int y = 2 + (static_cast<int>(at - shown.begin()) - topRow_) * rowHeight_;
    return TRect{2, y, Width() - 2, y + rowHeight_};
}

TRect TCustomTreeView::ButtonRect(TTreeNode* Node) const {
    const TRect r = NodeRect(Node);
    // With ShowRoot the roots are indented one step as well. A root's button then starts at 2 + 19
    // - 12 = 9 and is 9 pixels wide, and its child's starts at 28.
    const int level = Node->Level() + (ShowRoot ? 1 : 0);
    const int x = r.Left + level * indent_ - 12;
    return TRect{x, r.Top + 4, x + 9, r.Top + 13};
}

void TCustomTreeView::ScrollBy(int Rows) {
    const int count = static_cast<int>(VisibleNodes().size());
    // The last page stays filled: 20 nodes with 5 visible rows allow a top row of at most 15, and
    // a list that fits stays at 0.
    topRow_ = std::clamp(topRow_ + Rows, 0, std::max(0, count - VisibleRows()));
    Invalidate();
}

bool TCustomTreeView::WantsKey(uint16_t Key, TShiftState) const {
    return Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT || Key == VK_HOME || Key == VK_END ||
           Key == VK_PRIOR || Key == VK_NEXT;
}

void TCustomTreeView::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    // The inherited handling may set the key to 0 to mark it as used up, and then the tree must
    // not act on it.
    if (Key == 0) return;
    const auto shown = VisibleNodes();
    if (shown.empty()) return;
    auto at = std::find(shown.begin(), shown.end(), selected_);
    // A row of -1 means that nothing is selected or that the selected node is hidden under a
    // closed one; Down then goes to the first row.
    const int row = at == shown.end() ? -1 : static_cast<int>(at - shown.begin());
    const int last = static_cast<int>(shown.size()) - 1;
    // Clamping makes moves past either end stop at the first or last row.
    auto go = [&](int r) { SetSelected(shown[std::clamp(r, 0, last)]); };
    switch (Key) {
    case VK_UP: go(row < 0 ? 0 : row - 1); break;
    case VK_DOWN: go(row + 1); break;
    case VK_HOME: go(0); break;
    case VK_END: go(last); break;
    case VK_PRIOR: go(row - VisibleRows()); break;
    case VK_NEXT: go(row + VisibleRows()); break;
    case VK_ADD:
    case VK_RIGHT:
        if (!selected_) break;
        // A closed node is opened first, and a second press of Right moves to its first child.
        // HasChildren lets a node open before any children have been added.
        if (!selected_->expanded_ && (selected_->HasChildren || selected_->Count() > 0)) selected_->Expand(false);
        else if (Key == VK_RIGHT && selected_->expanded_ && selected_->Count() > 0) SetSelected(selected_->Item(0));
        break;
    case VK_SUBTRACT:
    case VK_LEFT:
        if (!selected_) break;
        // The mirror of Right: an open node closes, while a closed one or a leaf hands the
        // selection to its parent.
        if (selected_->expanded_) selected_->Collapse(false);
        else if (Key == VK_LEFT && selected_->parent_) SetSelected(selected_->parent_);
        break;
    default: return;
    }
    // Tells the caller that the key was used; keys that left through the default case keep their
    // value.
    Key = 0;
}

void TCustomTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (CanFocus() && !Focused()) SetFocus();
    // Looked up after the inherited handling and the focus change, since handlers run there may
    // alter the nodes.
    TTreeNode* n = GetNodeAt(X, Y);
    if (!n || Button != mbLeft) return;
    const TRect b = ButtonRect(n);
    // The button accepts 3 extra pixels on each side: a root's button from 9 to 18 reacts from X 6
    // to 20.
    const bool onButton = X >= b.Left - 3 && X < b.Right + 3;
    if (onButton && (n->HasChildren || n->Count() > 0)) {
        n->expanded_ ? n->Collapse(false) : n->Expand(false);
        return;
    }
    // A single click selects only from the right of the button zone onwards; a double click
    // selects anywhere in the row and then opens or closes the node.
    if (X >= b.Right + 3 || (Shift & ssDouble)) SetSelected(n);
    if ((Shift & ssDouble) && (n->HasChildren || n->Count() > 0)) n->expanded_ ? n->Collapse(false) : n->Expand(false);
}

bool TCustomTreeView::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // A positive delta means the wheel was turned away from the user, which moves the view up
        // by three rows.
        if (dy != 0) ScrollBy(dy > 0 ? -3 : 3);
        // The event counts as handled even at the end of the list, so the inherited handling does
        // not see it.
        return true;
    }
    return TCustomControl::HostEvent(event, base);
}

void TCustomTreeView::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    const auto shown = VisibleNodes();
    const int rows = VisibleRows();
    p->setFont(ToQFont(Font()));
    // One row more than fits is painted, so a partly visible row at the bottom is not left blank.
    for (int i = topRow_; i < static_cast<int>(shown.size()) && i < topRow_ + rows + 1; ++i) {
        TTreeNode* n = shown[i];
        const TRect row = NodeRect(n);
        // Comes before the row's own drawing, so whatever the handler paints lies beneath it; the
        // second call below paints over the finished row.
        if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, n, row, cdPrePaint);
        const TRect b = ButtonRect(n);
        int x = b.Right + 5;
        // Dotted lines to the parent.
        p->setPen(QPen(QColor(0xA0A0A0), 1, Qt::DotLine));
        p->drawLine(b.Left + 4, row.Top + rowHeight_ / 2, x - 2, row.Top + rowHeight_ / 2);
        if (n->HasChildren || n->Count() > 0) {
            p->setPen(QColor(0x808080));
            p->setBrush(Qt::white);
            p->drawRect(b.Left, b.Top, 8, 8);
            p->setPen(Qt::black);
            p->drawLine(b.Left + 2, b.Top + 4, b.Left + 6, b.Top + 4);
            // The horizontal stroke alone is the minus of an open node; this stroke turns it into
            // the plus of a closed one.
            if (!n->expanded_) p->drawLine(b.Left + 4, b.Top + 2, b.Left + 4, b.Top + 6);
        }
        // A selected node without a picture of its own for that state falls back to its normal
        // one.
        const int image = n == selected_ && n->SelectedIndex >= 0 ? n->SelectedIndex : n->ImageIndex;
        if (DrawImage && image >= 0) {
            DrawImage(c, image, x, row.Top + 1);
            x += 20;
        }
        const QString text = ToQString(n->Text);
        QFontMetrics fm(p->font());
        QRect tr(x, row.Top + 1, fm.horizontalAdvance(text) + 4, rowHeight_ - 2);
        // Without the focus the selection is shown in grey, or not at all when HideSelection is
        // set. Both branches set the pen, because drawing the button changed it.
        if (n == selected_ && (!HideSelection || Focused())) {
            p->fillRect(tr, Focused() ? ToQColor(clHighlight) : QColor(0xD8D8D8));
            p->setPen(Focused() ? ToQColor(clHighlightText) : ToQColor(Font().Color));
        } else {
            p->setPen(ToQColor(Font().Color));
        }
        p->drawText(tr, Qt::AlignVCenter | Qt::AlignHCenter, text);
        if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, n, row, cdPostPaint);
    }
}
