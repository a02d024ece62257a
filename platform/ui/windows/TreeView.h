// platform/ui/TreeView.h: the class library's tree view. Nodes with a caption,
// a data value, an image and a "has children" button; a node opens through
// CanExpand and closes through CanCollapse, so a descendant can fill its
// children on demand or refuse. The control paints itself: rows of one
// height, indented by level, with the button at the left of each caption.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windows/Controls.h"

class TCustomTreeView;

class TTreeNode {
public:
    std::string Text;
    intptr_t Data = 0;
    int ImageIndex = -1;
    int SelectedIndex = -1;
    bool HasChildren = false;

    TTreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int Index) const { return children_[Index].get(); }
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_[0].get(); }
    int Level() const;
    int Index() const;
    bool Expanded() const { return expanded_; }
    // Through the tree's CanExpand / CanCollapse.
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    void SetExpanded(bool Value) { Value ? Expand(false) : Collapse(false); }
    bool Selected() const;
    // Sorts the children by caption (without regard to case), not recursively.
    void AlphaSort();
    // Ancestors all expanded.
    bool IsVisible() const;
    void DeleteChildren();
    TCustomTreeView* TreeView() const { return tree_; }

private:
    friend class TCustomTreeView;
    TCustomTreeView* tree_ = nullptr;
    TTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    bool expanded_ = false;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
enum TCustomDrawStage { cdPrePaint, cdPostPaint };
// Called for each painted node; the canvas is the tree's, Row its row rectangle.
using TTVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomTreeView* Sender, TTreeNode* Node, const TRect& Row, TCustomDrawStage Stage)>;

class TCustomTreeView : public TCustomControl {
public:
    explicit TCustomTreeView(TComponent* Owner);
    ~TCustomTreeView() override;

    // The nodes.
    int RootCount() const { return static_cast<int>(roots_.size()); }
    TTreeNode* Root(int Index) const { return roots_[Index].get(); }
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_[0].get(); }
    // Adds a last child (a root when Parent is null).
    TTreeNode* AddChild(TTreeNode* Parent, const std::string& Text, intptr_t Data = 0);
    void ClearNodes();
    void BeginUpdate() { ++updating_; }
    void EndUpdate();
    // Every node, in display order, expanded or not.
    std::vector<TTreeNode*> AllNodes() const;
    // The nodes shown (ancestors expanded), in display order.
    std::vector<TTreeNode*> VisibleNodes() const;

    TTreeNode* Selected() const { return selected_; }
    // Selecting a node opens its ancestors (as the class library's MakeVisible
    // does) and raises OnChange.
    void SetSelected(TTreeNode* Node);
    // The node shown at the client point (null outside rows).
    TTreeNode* GetNodeAt(int X, int Y) const;
    // The row rectangle of a visible node (empty when not shown).
    TRect NodeRect(TTreeNode* Node) const;
    // The button's rectangle of a node's row.
    TRect ButtonRect(TTreeNode* Node) const;
    int RowHeight() const { return rowHeight_; }
    int Indent() const { return indent_; }
    int TopRow() const { return topRow_; }
    int HorizontalScroll() const { return 0; }

    bool ReadOnly = true;
    bool HideSelection = false;
    bool ShowRoot = true;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVCollapsingEvent OnCollapsing;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    // Caption of an image index (a descendant's icons); null draws none.
    std::function<void(TCanvas& Canvas, int Image, int X, int Y)> DrawImage;

    // The inherited checks: raise OnExpanding / OnCollapsing.
    virtual bool CanExpand(TTreeNode* Node);
    virtual bool CanCollapse(TTreeNode* Node);

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MakeVisible(TTreeNode* Node);

private:
    friend class TTreeNode;
    void Changed();
    void ScrollBy(int Rows);
    int VisibleRows() const;
    void collect(const std::vector<std::unique_ptr<TTreeNode>>& level, std::vector<TTreeNode*>& out,
                 bool onlyShown) const;
    void forgetSelection(TTreeNode* Node);
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    TTreeNode* selected_ = nullptr;
    int updating_ = 0;
    int rowHeight_ = 18, indent_ = 19, topRow_ = 0;
};
