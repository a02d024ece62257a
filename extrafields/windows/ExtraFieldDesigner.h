// extrafields/windows/ExtraFieldDesigner.h: the designer a user lays out a
// data file's extra-field pages in: a frame over the maintenance window, whose
// pages show the design copies of the controls, which are picked, moved,
// resized, aligned and deleted with the mouse and the keys; OK stores the
// layout in the configuration table.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extrafields/ExtraFieldDesign.h"
#include "extrafields/ZQ7MANTX0.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"

class QObject;
class QRubberBand;
class TLabel;
class TZQ7Pagecontrol;
class TZQ7TabSheet;
class TZQ7Marc;
class TZQ7Descripcio;
class TZQ7BotoSalir;
class TZQ7BotoAceptar;
class TZQ7BotoINS;
class TZQ7BotoDEL;
class TZQ7BotoF1;
class TZQ7Boto2Lin;
class TZQ7MANTXF;
class TZQ7SGrid;

// The field list beside the designer: a free label, a frame and every extra
// field of the file, dragged onto a page (or a frame on it) with the mouse.
// Placed fields show in the second field colour.
class TZQ7MANTX1F : public TForm {
public:
    explicit TZQ7MANTX1F(TZQ7MANTXF* Designer);
    ~TZQ7MANTX1F() override;
    TZQ7SGrid* Reixeta = nullptr;
    // Row 0 a free label, 1 a frame, then the fields.
    void Fill(const std::vector<std::string>& Fields);
    // The rows a drag takes: the grid's selected rows.
    std::vector<std::pair<int, std::string>> DraggedRows() const;
    // Drops Rows where the mouse is: on a page's free area or on a frame of
    // the designer; anywhere else nothing happens. True when dropped.
    bool DropAt(const TPoint& Screen, const std::vector<std::pair<int, std::string>>& Rows);

private:
    void dragStep(bool Release);
    TZQ7MANTXF* designer_;
    std::unique_ptr<QObject> watcher_;
    bool pressed_ = false, dragging_ = false;
    std::vector<std::pair<int, std::string>> rows_;
};

// What OK does with the layout of the file FileName: stores it in the
// program's configuration table under "C_EXTRA_" + the file's name; raises
// when it cannot.
std::function<void(const TOldExtraDefinition&)> ExtraDefinitionSaver(const std::string& FileName);

// The message the designer posts to its host when it ends: WParam 1 after OK
// (stored), 0 after SAL (left without saving), 2 after the host's tables
// closed. The host frees the designer on it.
constexpr unsigned kDesignerEndedMessage = 1802;

// A selection handle: one square of a selected control.
class tNode : public TPanel {
public:
    tNode(TControl* Control, int Index, TZQ7MANTXF* Designer);
    TControl* Target() const { return target_; }
    int Index() const { return index_; }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TControl* target_;
    int index_;
    TZQ7MANTXF* designer_;
};

// The designer frame. Over a Host window it covers the window's client area
// with its own copy of the window's page control (the extra-field pages
// editable, the others disabled tabs) and takes over the window's resizing,
// keys and closing until it ends; without one it is a window of its own.
class TZQ7MANTXF : public TCustomControl {
public:
    // Designs Definition (three pages, owned by the caller) of the file; Save
    // stores it (OK), and raises when it cannot.
    TZQ7MANTXF(TComponent* Owner, TOldExtraDefinition& Definition,
               std::function<void(const TOldExtraDefinition&)> Save, TCustomForm* Host = nullptr);
    ~TZQ7MANTXF() override;
    TCustomForm* Host() const { return host_; }
    // -1 while open; then how it ended (1 OK, 0 SAL, 2 the host closed).
    int Result() const { return result_; }
    // Lays the frame over its host: the host's client area, its page control's place.
    void FrameResize();
    // The host's tables close (the host window is closing): message 384 asks
    // whether to keep the layout; then the host is told (2).
    void HostTablesClosing();
    // A window for the designer's dialogs to centre on: the host, or itself.
    TRect ScreenBounds() const;

    TZQ7Pagecontrol* PageControlMantX = nullptr;
    TZQ7TabSheet* Mant = nullptr;
    TZQ7TabSheet* HojaCamposAnadidos[3] = {};
    TZQ7Marc* MarcCampsAfegits[3] = {};
    TZQ7Descripcio* CodiDescripcio[3] = {};
    TScrollBox* ScrollBox[3] = {};
    TZQ7BotoSalir* ZQ7BotoSalir = nullptr;
    TZQ7BotoAceptar* ZQ7BotoAceptar = nullptr;
    TZQ7BotoINS* ZQ7BotoINS = nullptr;
    TZQ7BotoDEL* ZQ7BotoDEL = nullptr;
    TZQ7Boto2Lin* BotoPropietats = nullptr;
    TZQ7BotoF1* ZQ7BotoF1 = nullptr;

    bool Modified() const { return modified_; }
    // The scroll box of the active tab; null on any other tab.
    TScrollBox* CurrentScrollBox() const;
    // The definition page shown in Box (0 to 2), -1 for no designer box.
    int PageOfBox(const TScrollBox* Box) const;
    // Shows extra page Page (0 to 2) as a tab change does.
    void ShowPage(int Page);

    // ---- selection, moving and resizing
    void SelectControl(TControl* Control);
    void PlaceHandles(TControl* Control);
    void SetHandlesHidden(bool Hidden);
    void ClearSelection();
    int SelectedControlCount(bool FieldForLabel, bool FrameGivesZero) const;
    // The selected controls, each once, in selection order.
    std::vector<TControl*> SelectedControls() const;
    void StoreControlBounds(TControl* Control);
    void StorePagePositions(TScrollBox* Box);
    void SnapMemoHeight(TControl* Memo);
    void ControlMouseDown(TControl* Control, TMouseButton Button, TShiftState Shift);
    void ControlMouseMove(TControl* Control);
    void ControlMouseUp(TControl* Control, TShiftState Shift);
    void BoxMouseDown(TScrollBox* Box, TMouseButton Button, TShiftState Shift, int X, int Y);
    void BoxMouseMove(int X, int Y);
    void BoxMouseUp(TScrollBox* Box, TMouseButton Button);
    void HandleMouseDown(tNode* Node, TMouseButton Button, TShiftState Shift);
    void HandleMouseMove(tNode* Node);
    void HandleMouseUp(tNode* Node, TMouseButton Button, TShiftState Shift);
    // Left or top edges lined up on the first selected label and control.
    void AlignSelection(bool Horizontal);
    void DeleteSelection();
    // The label control of a field control (null when it has none).
    TLabel* LabelOf(const TControl* FieldControl) const;

    // ---- dropping from the field list: Rows are the list's rows (0 a free
    // label, 1 a frame, 2 and on the file's extra fields by name), all
    // dropped at P (Box's client coordinates).
    void DropRows(TScrollBox* Box, const std::vector<std::pair<int, std::string>>& Rows, TPoint P);

    // The field list, made on first use and kept (closing only hides it).
    TZQ7MANTX1F* FieldList() const { return fieldList_; }
    void OpenFieldList();
    // A drag over the page control's tabs opens the tab's page.
    void DragOverTabs(const TPoint& Screen);

    // The pop-up menu of the pages and their controls: properties, delete,
    // and lining up on the left or top edge.
    TPopupMenu* CExtraPopupMenu = nullptr;
    TMenuItem *Propietats1 = nullptr, *Eliminar1 = nullptr, *AlineamentHoritzontal1 = nullptr,
              *AlineamentVertical1 = nullptr;
    // Enables the items for the selection and shows the menu at the mouse.
    void ShowPopupMenu();

    // ---- buttons and keys
    void UpdateButtons(bool Selected);
    void ClickOK();
    void ClickSAL();
    void HostKeyDown(uint16_t& Key, TShiftState Shift);
    // The properties command of the selection or the page.
    void ShowProperties();
    // The field dialog of item Item of page Page and its changes on the page.
    void EditFieldProperties(int Page, int Item);

    void WndProc(TMessage& Message) override;
    // The wheel on an extra page scrolls it by a line; false on other tabs.
    bool MouseWheelHandler(int Delta);

private:
    struct ItemControls {
        TControl* Control = nullptr;
        TLabel* Label = nullptr;
    };
    void end(int How);
    void takeOverHost();
    void giveBackHost();
    void hookControl(TControl* Control);
    bool findItem(const TControl* Control, int& Page, int& Item, TDesignPart& Part) const;
    void repaintHandles();
    void startMove(TControl* Control);
    void removeItemControls(int Page, int Item);
    void freeControl(TControl* Control);

    TOldExtraDefinition& definition_;
    std::function<void(const TOldExtraDefinition&)> save_;
    std::vector<ItemControls> bound_[3];
    std::vector<tNode*> selection_;
    bool moving_ = false, resizing_ = false, banding_ = false;
    TPoint pressPoint_{}, lastPoint_{};
    int pressScroll_ = 0, lastScroll_ = 0;
    TPoint bandOrigin_{};
    QRubberBand* band_ = nullptr;
    TScrollBox* bandBox_ = nullptr;
    bool modified_ = false;
    bool selected_ = false;
    int result_ = -1;
    TZQ7MANTX1F* fieldList_ = nullptr;
    TCustomForm* host_ = nullptr;
    bool closing_ = false;
    TNotifyEvent savedResize_, savedClose_;
    TKeyEvent savedKeyDown_;
    TKeyPressEvent savedKeyPress_;
};
