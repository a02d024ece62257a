// listing/ListingDesignF.h: the design page of a listing: rulers, section
// title bars, sections and their elements drawn in screen pixels, selection
// by click, the popup menus of elements and sections, and the title-bar drag
// that resizes a section. Also the designer's question, warning and list
// boxes and the group dialog the model asks for (ListingDesign.h).
#pragma once

#include <QWidget>

#include "listing/Modi.h"
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QMenu;
class QPainter;
class TInforme;
class TNouElement;
class TPlanaDisseny;
class TFormula;
class TBitmap;
class TNouCustomEdit;
class TListingControl;
class TCuadre;

class TListingDesigner : public QWidget {
public:
    // Shows Report (not owned) and installs the designer's hooks.
    explicit TListingDesigner(TInforme* Report, QWidget* Parent = nullptr);
    ~TListingDesigner() override;

    static constexpr int kRulerSize = 20;

    TInforme* Report() const { return report_; }
    // Lays the sections out again (after a change of the model) and repaints.
    void Relayout();
    // The embedded designer's sheet of paper (pixels) and its printable area
    // inside it: the sheet is drawn below the rulers with its margins, the
    // sections stand in the printable area, one page ruler runs down the
    // sheet and red followers track the mouse on both rulers. An empty
    // sheet: none (the sections below the rulers, each with its own ruler).
    void SetPageFrame(QSize Sheet, QRect Printable);
    QSize PageFrame() const { return printable_.size(); }
    QSize Sheet() const { return sheet_; }
    QRect Printable() const { return printable_; }
    bool ShowsSheet() const { return !sheet_.isEmpty(); }
    // Where the report's pixel (0, 0) lies in the page.
    QPoint Origin() const;
    // How far the view has scrolled the page: the rulers are drawn there.
    QPoint ScrollOffset() const;
    // While the paper's limits show, how much of the paper lies under the
    // rulers (its frame is laid out with that much taken off).
    QPoint PaperShift() const;
    // How far the top ruler's 0 lies left of a section's x 0: the grid's
    // points fall on the ruler's millimetres.
    int GridOrigin(int Section) const;
    // The cursor followers: the x of the red mark on the top ruler and the
    // y of the one on the page ruler, -1 while hidden.
    QPoint CursorFollowers() const { return followers_; }
    // Reads the mouse position and moves the followers (a timer calls it
    // while the sheet shows).
    void TrackCursor();
    // The page ruler's bands: each section's top (from the sheet's top) in
    // the colour of its kind.
    void SetRulerMarks(std::vector<std::pair<int, int>> Marks);
    const std::vector<std::pair<int, int>>& RulerMarks() const { return rulerMarks_; }
    // The designer showing Report, if any.
    static TListingDesigner* ShowingReport(const TInforme* Report);

    const std::vector<TNouElement*>& Selection() const { return selection_; }
    void Select(TNouElement* Element, bool Add);
    void ClearSelection();

    // Widget rectangles of a section, a title bar and an element.
    QRect SectionRect(int Index) const;
    QRect TitleBarRect(int Index) const;
    QRect ElementRect(const TNouElement* Element) const;
    // The element or section under a widget point (nullptr when none).
    TNouElement* ElementAt(QPoint Pos) const;
    int SectionAt(QPoint Pos) const;   // -1 when none
    int TitleBarAt(QPoint Pos) const;  // -1 when none
    int WidthGripAt(QPoint Pos) const; // the section whose right-edge grip is there, -1 when none

    // The edit window over the one selected text element (a label, or a
    // formula while the designer lets formulas be typed); null or hidden
    // otherwise. Typing in it changes the element's text.
    QLineEdit* Editor() const { return editor_; }
    TNouCustomEdit* EditedElement() const { return edited_; }

    // The popup menu shown last (null before the first).
    QMenu* PopupMenu() const { return menu_; }
    // Errors of menu commands and double clicks; a warning box without it.
    std::function<void(const std::string&)> OnError;
    // The folder of the listing file: section background pictures are read from it.
    std::string ListingFolder;

    // The palette's tool: -1 the pointer; another draws a new element of
    // that tool with the next drag on a section (PaletteTools).
    int Tool() const { return tool_; }
    void SetTool(int Tool);
    std::function<void(int Tool)> OnToolChanged;
    // The handle drag under way (mhNone when none) and its outline, in the
    // pixels of the section it lies on.
    TModiHandle DragHandle() const { return handleDrag_ ? dragHandle_ : mhNone; }
    QRect DragOutline() const;
    // The selected element's handle at a widget point (mhNone when none).
    TModiHandle HandleAt(QPoint Pos, TNouElement** Element = nullptr) const;
    QRect HandleRect(const TNouElement* Element, TModiHandle Handle) const;

    // The designer showing Element's report, if any.
    static TListingDesigner* Showing(const TNouElement* Element);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    void PaintSection(QPainter& P, int Index, const QRect& Clip);
    void PaintSheet(QPainter& P);
    void PaintCursorFollowers(QPainter& P);
    void PaintRulers(QPainter& P);
    void PaintTitleBar(QPainter& P, int Index);
    void ShowElementMenu(TNouElement* Element, QPoint GlobalPos);
    void ShowSectionMenu(TPlanaDisseny* Section, QPoint GlobalPos);
    void Run(const std::function<void()>& Command);
    void PruneSelection();
    void EndDrag();
    void PlaceEditor();
    void PlaceOutline();
    void StartHandleDrag(TNouElement* Element, TModiHandle Handle, QPoint Pos);
    void MoveHandleDrag(QPoint Pos, bool Shift);
    void EndHandleDrag(QPoint Pos, bool Shift);
    void EndBand(QPoint Pos, bool Shift);

    TInforme* report_;
    std::vector<TNouElement*> selection_;
    QMenu* menu_ = nullptr;
    QLineEdit* editor_ = nullptr;
    TNouCustomEdit* edited_ = nullptr;
    int dragBar_ = -1;
    int dragStartY_ = 0, dragTop_ = 0, dragMin_ = 0, dragMax_ = 0;
    // Background pictures by section, with the name they were read for.
    std::map<const TPlanaDisseny*, std::pair<std::string, std::shared_ptr<TBitmap>>> fondos_;
    int tool_ = -1;
    // Handle drag: the element whose handle was pressed, the press point,
    // the start bounds (the element's, or the selection's) and the outline
    // on its target section.
    bool handleDrag_ = false, handleMoved_ = false;
    TModiHandle dragHandle_ = mhNone;
    TNouElement* dragElement_ = nullptr;
    QPoint pressPos_;
    TPixelBounds startBounds_, outlineBounds_;
    int dragSection_ = -1, targetSection_ = -1;
    // A press on the only selected element: the drag starts past 3 pixels.
    bool dragPending_ = false;
    // The rubber band or the new element's drag on a section.
    int bandSection_ = -1;
    QPoint bandStart_, bandPointer_;
    int gripSection_ = -1;   // the section whose width grip is dragged
    int gripWidth_ = 0;
    QSize sheet_;
    QRect printable_;
    QPoint followers_{-1, -1};
    class QTimer* followerTimer_ = nullptr;
    std::vector<std::pair<int, int>> rulerMarks_;
    // The title-bar drag's outline, on a host of the designer's own (freed first).
    std::unique_ptr<TListingControl> outlineHost_;
    std::unique_ptr<TCuadre> outline_;
};

// Painting of one element in its own pixel rectangle (0, 0, Width, Height).
void PaintListingElement(QPainter& P, TNouElement* Element);
// The vertical ruler of a section (4 pixels a millimetre) and the
// horizontal ruler along the top (96 pixels an inch), each Length pixels
// long, as the canvas's ruler control (TRegla) draws them.
void PaintVerticalRuler(QPainter& P, int Length);
void PaintHorizontalRuler(QPainter& P, int Length);
// The text a formula shows in the designer for its mask.
std::string FormulaDesignSample(const TFormula& Formula);

// Installs the screen measurer of text elements and the designer's boxes
// (question, warning, list choice, click selection); TListingDesigner does
// it on construction.
void InstallListingWindows();

// The group dialog for group g of Report (true when confirmed).
bool ShowGroupDialog(TInforme& Report, int Group);
