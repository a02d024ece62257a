// extrafields/windows/ExtraFieldDesigner.cpp
#include "extrafields/windows/ExtraFieldDesigner.h"

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRubberBand>
#include <QStyle>
#include <QWidget>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Colors.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Shows an editable copy of three pages of extra fields, over a host window or in its own, where
// items are moved, sized, aligned, dropped and deleted. definition_ holds the layout and bound_
// the controls showing it; both run parallel by page and index, so an item enters or leaves both
// together. Mouse handlers move the controls and copy the bounds back at the release, adding the
// scroll position. selection_ holds handles, not controls: eight for a control, one for a label.
// ClickOK passes the definition to the given saver, and end reports the outcome to the host.
constexpr int kSettingsFile = 20;
// Both messages are posted by the designer to itself and picked up in WndProc, instead of the work
// being called straight from a mouse handler.
constexpr unsigned kPropertiesMessage = 1803;
constexpr unsigned kOpenFieldListMessage = 1904;
constexpr int kTextConfigure = 455;
// The diagonal sizing pointers, by the class library's numbers.
constexpr TCursor crSizeNESW = -6, crSizeNWSE = -8;

// Gives the text of Number in the loaded language, or Fallback when no language object exists or
// its text is empty.
std::string text(int Number, const char* Fallback) {
    const std::string t = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string();
    return t.empty() ? std::string(Fallback) : t;
}

// The style can be asked only through the application object; without one, 17 pixels are assumed.
int scrollBarWidth() { return qApp ? qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 17; }

// The bounds as shown now, inside the scrolled box. A stored Y is this top plus the scroll
// position, so callers that store must add it.
TDesignBounds boundsOf(const TControl* C) { return {C->Left(), C->Top(), C->Width(), C->Height()}; }

// Tells controls that carry a field from labels and frames. It decides whether a label is selected
// together with the control.
bool isFieldControl(const TControl* C) {
    return dynamic_cast<const TZQ7Edit*>(C) || dynamic_cast<const TZQ7ComboBox*>(C) ||
           dynamic_cast<const TZQ7Memo*>(C);
}

// The design copies take the mouse on their own widget: the inner editors of
// memos and combo boxes let the presses through.
void passMouseToControl(TControl* Control) {
    if (!Control->Handle()) return;
    // findChildren goes through the whole subtree, so nested viewports are covered as well. Child
    // widgets created after this call are not.
    for (QWidget* w : Control->Handle()->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void setFieldFont(TControl* Control) {
    if (ZQ7GLOB->FieldFontName.empty()) return;
    // Starts from the control's present font, so that attributes other than name and size are
    // kept.
    TFont f = Control->Font();
    f.Name = ZQ7GLOB->FieldFontName;
    f.Size = ZQ7GLOB->FieldFontSize;
    Control->SetFont(f);
}

TLabel* newLabel(TComponent* Owner, TScrollBox* Box, int X, int Y, const std::string& Text) {
    auto* l = new TLabel(Owner);
    l->SetParent(Box);
    l->SetCaption(Text);
    // The width is an estimate of 8 pixels a byte plus 4: a text of 6 bytes gets 52 pixels, and an
    // empty one gets the minimum of 8, so it can still be hit by the mouse.
    l->SetBounds(X, Y, std::max(8, static_cast<int>(Text.size()) * 8 + 4), 17);
    // Placed below its siblings, so a label that is wider than its text needs does not cover a
    // field beside it.
    if (l->Handle()) l->Handle()->lower();
    return l;
}

char typeOfKind(int Kind) {
    // Kinds other than the three named here all become 'N'.
    return Kind == ttMemo ? 'M' : Kind == tData ? 'F' : Kind == tCaracter ? 'A' : 'N';
}

}  // namespace

// ---- handles ---------------------------------------------------------------------

tNode::tNode(TControl* Control, int Index, TZQ7MANTXF* Designer)
    : TPanel(Control), target_(Control), index_(Index), designer_(Designer) {
    // The handle is a sibling of its target, so both use the same coordinates and the handle is
    // not clipped at the target's edge. The target is its owner and takes the handle along when it
    // is destroyed.
    SetParent(Control->Parent());
    const TDesignBounds b = DesignHandleBounds(Index, boundsOf(Control));
    SetBounds(b.Left, b.Top, b.Width, b.Height);
    SetColor(clBlack);
    TabStop = false;
    // Starts hidden; SetHandlesHidden(false) shows the selection once the handles are in place.
    SetVisible(false);
    static const TCursor cursors[] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
    // Handles four apart share a pointer: indexes 0 and 4 get crSizeNWSE, 3 and 7 get crSizeWE. A
    // negative index is tested before the remainder is used, as it would otherwise index outside
    // the array.
    SetCursor(Index < 0 ? crDefault : cursors[Index % 4]);
}

// The handle keeps no drag state and does not pass X and Y on. They are relative to the handle,
// which itself moves during the drag, so the designer reads the pointer's position on the screen
// instead.
void tNode::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TPanel::MouseDown(Button, Shift, X, Y);
    designer_->HandleMouseDown(this, Button, Shift);
}

void tNode::MouseMove(TShiftState Shift, int X, int Y) {
    TPanel::MouseMove(Shift, X, Y);
    designer_->HandleMouseMove(this);
}

void tNode::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TPanel::MouseUp(Button, Shift, X, Y);
    designer_->HandleMouseUp(this, Button, Shift);
}

// ---- the designer ------------------------------------------------------------------

TZQ7MANTXF::TZQ7MANTXF(TComponent* Owner, TOldExtraDefinition& Definition,
                       std::function<void(const TOldExtraDefinition&)> Save, TCustomForm* Host)
    : TCustomControl(Owner), definition_(Definition), save_(std::move(Save)), host_(Host) {
    SetName("ZQ7MANTXF");
    SetColor(clBtnFace);
    if (host_) {
        SetParent(host_);
    } else if (Handle()) {
        // Without a window to cover it stands alone.
        Handle()->setWindowTitle(QString::fromStdString(
            AnsiToUtf8(text(kTextConfigure, "Configurar Campos Extra") + " - " + Definition.FileName)));
        SetBounds(40, 40, 800, 600);
    }
    while (definition_.Pages.size() < 3) definition_.Pages.push_back({});

    // The definition has at least three pages from here on, so the loops over the three tabs can
    // index Pages without a check.
    PageControlMantX = new TZQ7Pagecontrol(this);
    PageControlMantX->SetName("PageControlMantX");
    PageControlMantX->SetParent(this);
    Mant = PageControlMantX->AddPage(text(189, "Mantenimiento"));
    Mant->SetName("Mant");
    // Stands for the host's main page as a disabled tab. Because of it a page number is not a tab
    // index, which is why CurrentScrollBox and ShowPage compare tab pointers.
    Mant->SetEnabled(false);
    for (int p = 0; p < 3; ++p) {
        const std::string n = IntToStr(p + 1);
        static const char* const tabs[] = {"Campos Extra", "Campos Extra 2", "Campos Extra 3"};
        const std::string caption = definition_.Pages[p].Caption;
        HojaCamposAnadidos[p] = PageControlMantX->AddPage(caption.empty() ? tabs[p] : caption);
        HojaCamposAnadidos[p]->SetName("HojaCamposAnadidos" + n);
        HojaCamposAnadidos[p]->HelpContext = 23055;
        CodiDescripcio[p] = new TZQ7Descripcio(this);
        CodiDescripcio[p]->SetName("CodiDescripcio" + n);
        CodiDescripcio[p]->SetParent(HojaCamposAnadidos[p]);
        CodiDescripcio[p]->SetCaption(text(kTextConfigure, "Configurar Campos Extra"));
        MarcCampsAfegits[p] = new TZQ7Marc(this);
        MarcCampsAfegits[p]->SetName("MarcCampsAfegits" + n);
        MarcCampsAfegits[p]->SetParent(HojaCamposAnadidos[p]);
        ScrollBox[p] = new TScrollBox(this);
        ScrollBox[p]->SetName("ScrollBox" + n);
        ScrollBox[p]->SetParent(HojaCamposAnadidos[p]);
        ScrollBox[p]->VertIncrement = 1;
        // The handlers capture this copy by value: p changes with the loop and no longer exists
        // when they run.
        TScrollBox* box = ScrollBox[p];
        box->OnMouseDown = [this, box](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            BoxMouseDown(box, b, s, x, y);
        };
        box->OnMouseMove = [this](TObject*, TShiftState, int x, int y) { BoxMouseMove(x, y); };
        box->OnMouseUp = [this, box](TObject*, TMouseButton b, TShiftState, int x, int y) {
            BoxMouseUp(box, b);
            // A release over a child belongs to that child, whose own handler from hookControl
            // opens the menu. Without the childAt test the menu could come up twice.
            if (b == mbRight && box->Handle() && !box->Handle()->childAt(x, y)) ShowPopupMenu();
        };
    }
    // The new tab is already active at this point, so the call serves to clear the selection. On a
    // tab without a scroll box PageOfBox gives -1 and ShowPage returns at once.
    PageControlMantX->OnChange = [this](TObject*) { ShowPage(PageOfBox(CurrentScrollBox())); };
    // The host's later pages, as disabled tabs (the extra pages in use are the designer's own).
    if (host_) {
        auto* pages = dynamic_cast<TZQ7Pagecontrol*>(host_->FindComponent("PageControl"));
        if (pages) {
            int first = 0;
            for (int i = 0; i < pages->PageCount(); ++i)
                if (UpperCase(pages->Pages(i)->Name()).rfind("MANT", 0) != 0) {
                    first = i;
                    break;
                }
            int used = 0;
            for (const auto& page : definition_.Pages) used += page.Items.empty() ? 0 : 1;
            // Skips the host's tabs that the designer replaces. With a host showing one MANT tab,
            // two extra pages in use and a page of notes, first is 1 and used is 2, so the copying
            // starts at tab 3, the notes.
            for (int i = first + used; i < pages->PageCount(); ++i) {
                TZQ7TabSheet* theirs = pages->Pages(i);
                if (!theirs->TabVisible) continue;
                TZQ7TabSheet* mirror =
                    PageControlMantX->AddPage(theirs->Tag != 0 ? text(theirs->Tag, theirs->Caption.c_str()) : theirs->Caption);
                mirror->SetName(theirs->Name());
                mirror->Tag = theirs->Tag;
                mirror->SetEnabled(false);
            }
        }
    }

    ZQ7BotoSalir = new TZQ7BotoSalir(this);
    ZQ7BotoSalir->SetName("ZQ7BotoSalir");
    ZQ7BotoAceptar = new TZQ7BotoAceptar(this);
    ZQ7BotoAceptar->SetName("ZQ7BotoAceptar");
    ZQ7BotoINS = new TZQ7BotoINS(this);
    ZQ7BotoINS->SetName("ZQ7BotoINS");
    ZQ7BotoINS->HelpContext = 23062;
    ZQ7BotoDEL = new TZQ7BotoDEL(this);
    ZQ7BotoDEL->SetName("ZQ7BotoDEL");
    ZQ7BotoDEL->HelpContext = 23063;
    BotoPropietats = new TZQ7Boto2Lin(this);
    BotoPropietats->SetName("BotoPropietats");
    BotoPropietats->HelpContext = 23056;
    BotoPropietats->SetCaption2Lin("Propiedades#Objecto");
    ZQ7BotoF1 = new TZQ7BotoF1(this);
    ZQ7BotoF1->SetName("ZQ7BotoF1");
    for (TControl* b : std::initializer_list<TControl*>{ZQ7BotoSalir, ZQ7BotoAceptar, ZQ7BotoINS, ZQ7BotoDEL,
                                                        BotoPropietats, ZQ7BotoF1})
        b->SetParent(this);
    ZQ7BotoSalir->OnClick = [this](TObject*) { ClickSAL(); };
    ZQ7BotoAceptar->OnClick = [this](TObject*) { ClickOK(); };
    ZQ7BotoDEL->OnClick = [this](TObject*) { DeleteSelection(); };
    BotoPropietats->OnClick = [this](TObject*) { PostMessage(this, kPropertiesMessage); };
    ZQ7BotoINS->OnClick = [this](TObject*) { OpenFieldList(); };
    CExtraPopupMenu = new TPopupMenu(this);
    CExtraPopupMenu->SetName("CExtraPopupMenu");
    // Builds one entry and keeps its text number in Tag. These entries hold caption, state and
    // action; ShowPopupMenu makes the visible menu from them.
    const auto item = [this](const char* Name, const char* Caption, int Tag, std::function<void()> Run) {
        auto* i = new TMenuItem(this);
        i->SetName(Name);
        i->Caption = text(Tag, Caption);
        i->Tag = Tag;
        i->OnClick = [Run](TObject*) { Run(); };
        CExtraPopupMenu->Items()->Add(i);
        return i;
    };
    Propietats1 = item("Propietats1", "Propietats", 391, [this] { PostMessage(this, kPropertiesMessage); });
    Eliminar1 = item("Eliminar1", "Eliminar", 392, [this] { DeleteSelection(); });
    AlineamentHoritzontal1 =
        item("AlineamentHoritzontal1", "Alineament Horitzontal", 393, [this] { AlignSelection(true); });
    AlineamentVertical1 = item("AlineamentVertical1", "Alineament Vertical", 394, [this] { AlignSelection(false); });
    // The boxes get their size here, before the design copies are created inside them.
    FrameResize();

    const int file = FileNumberOfName(definition_.FileName);
    // The design copies: nothing bound to data, the hand-point cursor.
    for (int p = 0; p < 3; ++p) {
        const std::vector<TExtraItemControls> made =
            CreateExtraFieldDesignControls(ScrollBox[p], definition_.Pages[p], definition_);
        // Entry i stands for item i of the page. StoreControlBounds, StorePagePositions and
        // DeleteSelection use one index for both lists, so their order must stay the same.
        bound_[p].assign(made.size(), {});
        for (size_t i = 0; i < made.size(); ++i) {
            bound_[p][i].Control = made[i].Control;
            bound_[p][i].Label = dynamic_cast<TLabel*>(made[i].Label);
            if (bound_[p][i].Control) hookControl(bound_[p][i].Control);
            if (bound_[p][i].Label) hookControl(bound_[p][i].Label);
        }
    }
    (void)file;
    ShowPage(0);
    UpdateButtons(false);
    if (host_) {
        takeOverHost();
        SetVisible(true);
        if (Handle()) Handle()->raise();
        // The code field would take the keys: OK is the window's control now.
        if (host_->FindComponent("CODI") && ZQ7BotoAceptar->CanFocus()) ZQ7BotoAceptar->SetFocus();
    }
    // Reset at the end, so nothing done while building counts as a change for the question in
    // ClickSAL.
    modified_ = false;
    // The field list opens together with the designer.
    PostMessage(this, kOpenFieldListMessage);
}

TZQ7MANTXF::~TZQ7MANTXF() {
    for (TScrollBox* b : ScrollBox)
        if (b) b->SetEnabled(false);
    // Deleted while the targets still exist. A target takes its handles along, so after it these
    // pointers would be dangling.
    for (tNode* n : selection_) delete n;
    selection_.clear();
    delete band_;
    // When the host itself is closing, its handlers are left as they are.
    if (!closing_) giveBackHost();
}

// Keeps the host's four handlers for giveBackHost. Resizing and closing still call the saved ones,
// while the host's key handlers rest as long as the designer is there. It must run once per
// designer: a second call would save the designer's own handlers as the host's.
void TZQ7MANTXF::takeOverHost() {
    savedResize_ = host_->OnResize;
    savedKeyDown_ = host_->OnKeyDown;
    savedKeyPress_ = host_->OnKeyPress;
    savedClose_ = host_->OnClose;
    host_->OnResize = [this](TObject* Sender) {
        if (savedResize_) savedResize_(Sender);
        FrameResize();
    };
    host_->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { HostKeyDown(Key, Shift); };
    host_->OnKeyPress = nullptr;
    host_->OnClose = [this](TObject* Sender) {
        // Set before the saved handler is called, so that a designer destroyed from inside it
        // already knows not to touch the host.
        closing_ = true;
        if (savedClose_) savedClose_(Sender);
    };
}

void TZQ7MANTXF::giveBackHost() {
    // The host may be gone before the designer, so ControlAlive is asked before the pointer is
    // used.
    if (!host_ || !ControlAlive(host_)) return;
    host_->OnResize = savedResize_;
    host_->OnKeyDown = savedKeyDown_;
    host_->OnKeyPress = savedKeyPress_;
    host_->OnClose = savedClose_;
}

void TZQ7MANTXF::FrameResize() {
    // The host's parts where they are, or a layout of its own.
    TControl* pages = host_ ? dynamic_cast<TControl*>(host_->FindComponent("PageControl")) : nullptr;
    // Each of the three parts falls back on its own: a host without the frame still lends the
    // bounds of its page control and its description line.
    TControl* description = host_ ? dynamic_cast<TControl*>(host_->FindComponent("CodiDescripcio")) : nullptr;
    TControl* frame = host_ ? dynamic_cast<TControl*>(host_->FindComponent("MarcCampsAfegits")) : nullptr;
    if (host_) SetBounds(0, 0, host_->ClientWidth(), host_->ClientHeight());
    const int w = ClientWidth(), h = ClientHeight();
    if (pages) PageControlMantX->SetBounds(pages->Left(), pages->Top(), pages->Width(), pages->Height());
    else PageControlMantX->SetBounds(8, 8, w - 16, h - 8 - 50);
    for (int p = 0; p < 3; ++p) {
        const int sw = HojaCamposAnadidos[p]->Width(), sh = HojaCamposAnadidos[p]->Height();
        if (description) CodiDescripcio[p]->SetBounds(description->Left(), description->Top(), description->Width(),
                                                       description->Height());
        else CodiDescripcio[p]->SetBounds(4, 4, sw - 8, 21);
        TZQ7Marc* f = MarcCampsAfegits[p];
        if (frame) f->SetBounds(frame->Left(), frame->Top(), frame->Width(), frame->Height());
        else f->SetBounds(4, 30, sw - 8, sh - 34);
        // The box lies inside the frame's border and below its caption. A frame at 4, 30 of 300 by
        // 200 gives a box at 7, 43 of 294 by 184, which leaves 3 pixels free at the left, right
        // and bottom.
        ScrollBox[p]->SetBounds(f->Left() + 3, f->Top() + 13, f->Width() - 6, f->Height() - 16);
    }
    ArrangeButtonRow({ZQ7BotoSalir, ZQ7BotoAceptar, ZQ7BotoDEL, ZQ7BotoINS, ZQ7BotoF1, nullptr, BotoPropietats});
}

TRect TZQ7MANTXF::ScreenBounds() const {
    const TCustomForm* over = host_;
    const TControl* c = over ? static_cast<const TControl*>(over) : this;
    const TPoint origin = c->ClientToScreen(TPoint{0, 0});
    return TRect{origin.X, origin.Y, origin.X + c->Width(), origin.Y + c->Height()};
}

// Just the sign of Delta counts, so a value of 240 moves the page no further than 120 does. False
// on a tab without a scroll box.
bool TZQ7MANTXF::MouseWheelHandler(int Delta) {
    TScrollBox* box = CurrentScrollBox();
    if (!box) return false;
    box->ScrollLine(Delta < 0);
    return true;
}

// Null when the active tab is Mant or one copied from the host. Callers that need the scroll
// position then work with 0.
TScrollBox* TZQ7MANTXF::CurrentScrollBox() const {
    const int active = PageControlMantX->ActivePageIndex();
    for (int p = 0; p < 3; ++p)
        if (PageControlMantX->Pages(active) == HojaCamposAnadidos[p]) return ScrollBox[p];
    return nullptr;
}

int TZQ7MANTXF::PageOfBox(const TScrollBox* Box) const {
    for (int p = 0; p < 3; ++p)
        if (ScrollBox[p] == Box) return p;
    return -1;
}

void TZQ7MANTXF::ShowPage(int Page) {
    if (Page < 0 || Page > 2) return;
    for (int i = 0; i < PageControlMantX->PageCount(); ++i)
        if (PageControlMantX->Pages(i) == HojaCamposAnadidos[Page]) PageControlMantX->SetActivePageIndex(i);
    ClearSelection();
}

// Turns a control into a design copy: its mouse events go to the designer, it leaves the tab
// order, and edits and memos become read-only. DropRows has to call it for new controls too, or
// they could not be selected or dragged.
void TZQ7MANTXF::hookControl(TControl* Control) {
    Control->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int, int) {
        ControlMouseDown(static_cast<TControl*>(s), b, sh);
    };
    Control->OnMouseMove = [this](TObject* s, TShiftState, int, int) { ControlMouseMove(static_cast<TControl*>(s)); };
    Control->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int, int) {
        ControlMouseUp(static_cast<TControl*>(s), sh);
        // A right click selects; the menu follows.
        if (b == mbRight) ShowPopupMenu();
    };
    if (auto* e = dynamic_cast<TCustomEdit*>(Control)) e->SetReadOnly(true);
    if (auto* m = dynamic_cast<TZQ7Memo*>(Control)) m->Editor()->setReadOnly(true);
    if (auto* w = dynamic_cast<TWinControl*>(Control)) w->TabStop = false;
    passMouseToControl(Control);
}

// Finds the item behind a control, and whether the control is its main part or its label. The
// outputs are set only together with true, so a caller must not read them after false.
bool TZQ7MANTXF::findItem(const TControl* Control, int& Page, int& Item, TDesignPart& Part) const {
    for (int p = 0; p < 3; ++p)
        for (size_t i = 0; i < bound_[p].size(); ++i) {
            if (bound_[p][i].Control == Control || bound_[p][i].Label == Control) {
                Page = p;
                Item = static_cast<int>(i);
                Part = bound_[p][i].Control == Control ? TDesignPart::Control : TDesignPart::Label;
                return true;
            }
        }
    return false;
}

// Null for a control that is not known as well as for an item that has no label.
TLabel* TZQ7MANTXF::LabelOf(const TControl* FieldControl) const {
    for (const auto& page : bound_)
        for (const ItemControls& b : page)
            if (b.Control == FieldControl) return b.Label;
    return nullptr;
}

// ---- selection ----------------------------------------------------------------------

void TZQ7MANTXF::SelectControl(TControl* Control) {
    UpdateButtons(true);
    if (!Control) return;
    // Selecting adds to the selection, so callers clear it first when they want a single control.
    // A control already in it is not added again, which keeps its handles next to each other for
    // SelectedControlCount.
    for (tNode* n : selection_)
        if (n->Target() == Control) return;
    // A label gets one handle with kLabelHandle, and the designer treats the mouse on it as mouse
    // on the label itself. Other controls get the eight sizing handles, numbered 0 to 7.
    if (dynamic_cast<TLabel*>(Control)) {
        selection_.push_back(new tNode(Control, kLabelHandle, this));
    } else {
        for (int i = 0; i < 8; ++i) selection_.push_back(new tNode(Control, i, this));
    }
    repaintHandles();
}

// Has to follow each change of a selected control's bounds, since the handles are siblings and do
// not move with it. Raising them keeps them above controls that were created or raised later.
void TZQ7MANTXF::PlaceHandles(TControl* Control) {
    for (tNode* n : selection_)
        if (n->Target() == Control) {
            const TDesignBounds b = DesignHandleBounds(n->Index(), boundsOf(Control));
            n->SetBounds(b.Left, b.Top, b.Width, b.Height);
            if (n->Handle()) n->Handle()->raise();
        }
}

// Works on the whole selection. A drag hides the handles at its first real movement, and the
// release shows them again.
void TZQ7MANTXF::SetHandlesHidden(bool Hidden) {
    for (tNode* n : selection_) n->SetVisible(!Hidden);
}

void TZQ7MANTXF::ClearSelection() {
    for (tNode* n : selection_) delete n;
    selection_.clear();
    // Called after the list is emptied, because it counts the selection to set the properties
    // button.
    UpdateButtons(false);
    if (PageControlMantX->CanFocus()) {
        if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(PageControlMantX);
    }
}

// Counts changes of target along the handle list, not handles. An edit's eight handles followed by
// its label's one give 1 with FieldForLabel, since the label is replaced by its FocusControl, and
// 2 without it. This depends on the handles of one control, and of its label, standing side by
// side in selection_.
int TZQ7MANTXF::SelectedControlCount(bool FieldForLabel, bool FrameGivesZero) const {
    int count = 0;
    const TControl* previous = nullptr;
    for (const tNode* n : selection_) {
        const TControl* c = n->Target();
        if (FieldForLabel)
            if (auto* l = dynamic_cast<const TLabel*>(c); l && l->FocusControl) c = l->FocusControl;
        // One frame makes the whole count 0, which switches off the red mark and the alignment
        // entries for a selection that contains a frame.
        if (FrameGivesZero && (dynamic_cast<const TZQ7Marc*>(c) || dynamic_cast<const tCExtraMarc*>(c))) return 0;
        if (c != previous) ++count;
        previous = c;
    }
    return count;
}

// Gives each target once, in the order of selection. A label and its field are separate entries
// here, so both are moved and stored.
std::vector<TControl*> TZQ7MANTXF::SelectedControls() const {
    std::vector<TControl*> out;
    for (tNode* n : selection_)
        if (std::find(out.begin(), out.end(), n->Target()) == out.end()) out.push_back(n->Target());
    return out;
}

// With several controls selected, the reference control (the first) shows red.
void TZQ7MANTXF::repaintHandles() {
    const bool marked = !selection_.empty() && SelectedControlCount(true, true) > 1;
    const TControl* reference = selection_.empty() ? nullptr : selection_.front()->Target();
    for (tNode* n : selection_) {
        bool red = false;
        if (marked) {
            // With an edit as the reference, its handle 0 and the handle of its own label turn
            // red, while its other seven handles stay black.
            if (auto* l = dynamic_cast<const TLabel*>(n->Target()))
                red = l == reference || (l->FocusControl && l->FocusControl == reference);
            else
                red = n->Target() == reference && n->Index() == 0;
        }
        n->SetColor(red ? clRed : clBlack);
        n->Invalidate();
    }
}

// ---- moving ---------------------------------------------------------------------------

void TZQ7MANTXF::startMove(TControl* Control) {
    (void)Control;
    TScrollBox* box = CurrentScrollBox();
    moving_ = true;
    // The start is kept twice: lastPoint_ advances with each movement, pressPoint_ stays, so the
    // release can tell a click from a drag. The scroll position belongs to both, as the wheel can
    // turn the page while the button is down.
    lastPoint_ = MouseCursorPos();
    lastScroll_ = box ? box->VertPosition() : 0;
    pressPoint_ = lastPoint_;
    pressScroll_ = lastScroll_;
}

void TZQ7MANTXF::ControlMouseDown(TControl* Control, TMouseButton Button, TShiftState Shift) {
    const auto selected = [this](const TControl* c) {
        return std::any_of(selection_.begin(), selection_.end(), [c](tNode* n) { return n->Target() == c; });
    };
    // A press outside a group of several controls ends the group, unless Shift is held to extend
    // it.
    if (!(Shift & ssShift) && SelectedControlCount(true, false) > 1 && !selected(Control)) ClearSelection();
    // The second press of a double click opens the properties for the selection the first press
    // made, and starts no drag.
    if (Shift & ssDouble) {
        PostMessage(this, kPropertiesMessage);
        return;
    }
    if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) {
        // A press outside the group has cleared it above, so a group that is left here stays
        // selected and its members are dragged together.
        if (SelectedControlCount(true, false) > 1) {
            // Any button: a plain right click on a group member leaves it alone
            // selected at the release, as the system does (Shift keeps the group).
            startMove(Control);
            return;
        }
        ClearSelection();
    }
    SelectControl(Control);
    PlaceHandles(Control);
    if (isFieldControl(Control))
        if (TLabel* l = LabelOf(Control)) {
            SelectControl(l);
            PlaceHandles(l);
        }
    SetHandlesHidden(false);
    // Other buttons select without starting a drag.
    if (Button != mbLeft) return;
    Control->SetCursor(crDrag);
    startMove(Control);
}

void TZQ7MANTXF::ControlMouseMove(TControl* Control) {
    if (!moving_) return;
    TScrollBox* box = CurrentScrollBox();
    const TPoint p = MouseCursorPos();
    const int s = box ? box->VertPosition() : 0;
    if (p.X == lastPoint_.X && p.Y + s == lastPoint_.Y + lastScroll_) return;
    SetHandlesHidden(true);
    // Movement is measured on the page, not on the screen. A pointer resting at 200 while the page
    // scrolls from 0 to 10 gives dy = (200 + 10) - (200 + 0) = 10, and the control stays under the
    // pointer.
    const int dx = p.X - lastPoint_.X, dy = (p.Y + s) - (lastPoint_.Y + lastScroll_);
    const std::vector<TControl*> controls = SelectedControls();
    std::vector<TDesignBounds> bounds;
    for (TControl* c : controls) bounds.push_back(boundsOf(c));
    // The step is judged for the whole selection and made for all of it or not at all, so the
    // members keep their distances. A refused step is lost, because lastPoint_ advances below in
    // both cases.
    if (Control->Parent() && SelectionMoveFits(bounds, Control->Parent()->Width(), dx, dy))
        for (TControl* c : controls) {
            c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
            PlaceHandles(c);
        }
    lastPoint_ = p;
    lastScroll_ = s;
}

void TZQ7MANTXF::ControlMouseUp(TControl* Control, TShiftState Shift) {
    if ((Shift & ssDouble) || !moving_) return;
    TScrollBox* box = CurrentScrollBox();
    const int s = box ? box->VertPosition() : 0;
    const TPoint p = MouseCursorPos();
    // A click means that the pointer and the scroll position are both where they were at the
    // press. With Shift alone held the group is kept.
    if ((Shift & (ssShift | ssAlt | ssCtrl)) != ssShift && SelectedControlCount(true, false) > 1 &&
        p.X == pressPoint_.X && p.Y == pressPoint_.Y && s == pressScroll_) {
        // A plain click on a member of a group leaves it alone selected.
        ClearSelection();
        moving_ = false;
        // Replays the press without the group, so the control is selected anew, with its label if
        // it is a field. startMove sets moving_ again on the way, and the end of this method
        // resets it.
        ControlMouseDown(Control, mbLeft, 0);
    }
    for (TControl* c : SelectedControls()) StoreControlBounds(c);
    if (box) box->Invalidate();
    SetHandlesHidden(false);
    Control->SetCursor(crDefault);
    moving_ = false;
}

void TZQ7MANTXF::StoreControlBounds(TControl* Control) {
    TScrollBox* box = CurrentScrollBox();
    const int page = box == ScrollBox[0] ? 0 : box == ScrollBox[1] ? 1 : 2;
    const int s = box ? box->VertPosition() : 0;
    modified_ = true;
    auto& items = definition_.Pages[page].Items;
    // Stops at the shorter of the two lists, so an index missing in one of them is not read.
    for (size_t i = 0; i < items.size() && i < bound_[page].size(); ++i) {
        const ItemControls& b = bound_[page][i];
        if (b.Control != Control && b.Label != Control) continue;
        const bool label = b.Label == Control;
        // The bounds of the item's main control go along even when the label was moved, and are
        // zero when the item has no such control.
        const TDesignBounds field = b.Control ? boundsOf(b.Control) : TDesignBounds{};
        std::string caption;
        // Frames occur in two classes, and both are asked for their caption. For other controls it
        // stays empty.
        if (auto* frame = dynamic_cast<TZQ7Marc*>(Control)) caption = frame->Caption();
        else if (auto* copy = dynamic_cast<tCExtraMarc*>(Control)) caption = copy->Caption();
        StoreItemBounds(items[i], label ? TDesignPart::Label : TDesignPart::Control, boundsOf(Control), s, field,
                        b.Label != nullptr, caption);
        return;
    }
}

void TZQ7MANTXF::StorePagePositions(TScrollBox* Box) {
    const int page = Box == ScrollBox[0] ? 0 : Box == ScrollBox[1] ? 1 : 2;
    definition_.Width = 0;
    definition_.Height = 0;
    const int s = Box ? Box->VertPosition() : 0;
    auto& items = definition_.Pages[page].Items;
    for (size_t i = 0; i < items.size() && i < bound_[page].size(); ++i) {
        const ItemControls& b = bound_[page][i];
        TOldExtraItem& item = items[i];
        // Frames keep their stored place; the popup menu offers no alignment while a frame is
        // selected. For the other kinds just the position is taken, since aligning changes no
        // size.
        if (item.Kind == TExtraItemKind::Frame || !b.Control) continue;
        if (item.Kind == TExtraItemKind::Label) {
            item.X = b.Control->Left();
            // Y is stored as on an unscrolled page: a label shown at 40 with the page scrolled by
            // 25 is stored as 65.
            item.Y = b.Control->Top() + s;
            continue;
        }
        if (b.Label) {
            item.LabelX = b.Label->Left();
            item.LabelY = b.Label->Top() + s;
        }
        item.X = b.Control->Left();
        item.Y = b.Control->Top() + s;
    }
}

void TZQ7MANTXF::SnapMemoHeight(TControl* Memo) {
    auto* m = dynamic_cast<TZQ7Memo*>(Memo);
    if (!m) return;
    const int line = QFontMetrics(m->Editor()->font()).height();
    // The leading :: calls the free function that computes the height from the line height.
    // Without it the name would find this method, which takes a control. The handles then have to
    // follow the new bottom edge.
    Memo->SetHeight(::SnapMemoHeight(Memo->Height(), line));
    PlaceHandles(Memo);
}

// ---- the rubber band ------------------------------------------------------------------

void TZQ7MANTXF::BoxMouseDown(TScrollBox* Box, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A press a control left to its page (labels and frames do) is the control's.
    if (Box->Handle() && Box->Handle()->childAt(X, Y)) return;
    // A press on the free page clears the selection; a band then replaces it.
    ClearSelection();
    if (Shift & ssDouble) {
        PostMessage(this, kPropertiesMessage);
        return;
    }
    if (Button != mbLeft) return;
    banding_ = true;
    bandBox_ = Box;
    Box->SetCursor(crSizeAll);
    // Band points are those of the box as shown, without the scroll position, like the control
    // bounds they are compared with in BoxMouseUp.
    bandOrigin_ = {X, Y};
    // Removes a band left over from a press whose release did not arrive; deleting null does
    // nothing.
    delete band_;
    band_ = new QRubberBand(QRubberBand::Rectangle, Box->Handle());
    band_->setGeometry(X, Y, 0, 0);
    band_->show();
    lastPoint_ = {X, Y};
}

void TZQ7MANTXF::BoxMouseMove(int X, int Y) {
    if (!banding_ || !band_) return;
    lastPoint_ = {X, Y};
    // The extent is signed: dragging from 100, 80 to 60, 50 gives -40 and -30, which has to become
    // a rectangle with positive sides before it can be drawn or compared.
    const TDesignBounds b = NormalizeBand(bandOrigin_.X, bandOrigin_.Y, X - bandOrigin_.X, Y - bandOrigin_.Y);
    band_->setGeometry(b.Left, b.Top, b.Width, b.Height);
}

void TZQ7MANTXF::BoxMouseUp(TScrollBox* Box, TMouseButton Button) {
    if (Button != mbLeft || !banding_) return;
    banding_ = false;
    Box->SetCursor(crDefault);
    const TDesignBounds band = NormalizeBand(bandOrigin_.X, bandOrigin_.Y, lastPoint_.X - bandOrigin_.X,
                                             lastPoint_.Y - bandOrigin_.Y);
    delete band_;
    band_ = nullptr;
    std::vector<TControl*> hit;
    for (int i = 0; i < Box->ControlCount(); ++i) {
        TControl* c = Box->Controls(i);
        // Handles are children of the box as well, being siblings of their targets, and must not
        // be selected themselves.
        if (dynamic_cast<tNode*>(c) || !c->Visible()) continue;
        if (BoundsMeet(band, boundsOf(c))) hit.push_back(c);
    }
    if (hit.empty()) return;
    TControl* first = hit.front();
    // The leftmost control hit leads the selection and so becomes the reference for the red mark;
    // of two with the same left the earlier one wins. If it is a label whose field the band also
    // meets, the field is put in front of it.
    for (TControl* c : hit)
        if (c->Left() < first->Left()) first = c;
    if (auto* l = dynamic_cast<TLabel*>(first); l && l->FocusControl && BoundsMeet(band, boundsOf(l->FocusControl)))
        SelectControl(l->FocusControl);
    SelectControl(first);
    // Includes the leading control again, which SelectControl ignores because it is already
    // selected.
    for (TControl* c : hit) SelectControl(c);
    for (TControl* c : SelectedControls()) PlaceHandles(c);
    SetHandlesHidden(false);
}

// ---- resizing ---------------------------------------------------------------------------

void TZQ7MANTXF::HandleMouseDown(tNode* Node, TMouseButton Button, TShiftState Shift) {
    if (Node->Index() == kLabelHandle) {
        ControlMouseDown(Node->Target(), Button, Shift);
        return;
    }
    resizing_ = true;
    TScrollBox* box = CurrentScrollBox();
    lastPoint_ = MouseCursorPos();
    lastScroll_ = box ? box->VertPosition() : 0;
}

void TZQ7MANTXF::HandleMouseMove(tNode* Node) {
    if (Node->Index() == kLabelHandle) {
        ControlMouseMove(Node->Target());
        return;
    }
    if (!resizing_) return;
    TScrollBox* box = CurrentScrollBox();
    const TPoint p = MouseCursorPos();
    const int s = box ? box->VertPosition() : 0;
    if (p.X == lastPoint_.X && p.Y + s == lastPoint_.Y + lastScroll_) return;
    TControl* c = Node->Target();
    // An edit's width follows its field; a drop-down's and a memo's do not.
    if (dynamic_cast<TZQ7Edit*>(c)) return;
    const int dx = p.X - lastPoint_.X, dy = (p.Y + s) - (lastPoint_.Y + lastScroll_);
    TDesignBounds out;
    // A size that ResizeByHandle refuses leaves the control as it is. The pointer's position is
    // still taken over below, so the next step starts from there.
    if (box && ResizeByHandle(Node->Index(), boundsOf(c), dx, dy, box->Width(), out))
        c->SetBounds(out.Left, out.Top, out.Width, out.Height);
    lastPoint_ = p;
    lastScroll_ = s;
    PlaceHandles(c);
}

void TZQ7MANTXF::HandleMouseUp(tNode* Node, TMouseButton Button, TShiftState Shift) {
    (void)Button;
    if (Node->Index() == kLabelHandle) {
        ControlMouseUp(Node->Target(), Shift);
        return;
    }
    if (!resizing_) return;
    TControl* c = Node->Target();
    // Done before storing, so the definition receives the adjusted height and not the one the
    // mouse left.
    if (dynamic_cast<TZQ7Memo*>(c)) SnapMemoHeight(c);
    StoreControlBounds(c);
    resizing_ = false;
}

// ---- alignment and deletion -------------------------------------------------------------

void TZQ7MANTXF::AlignSelection(bool Horizontal) {
    SetHandlesHidden(true);
    bool labelSet = false, otherSet = false;
    int labelRef = 0, otherRef = 0;
    // Labels and other controls line up separately, each kind with its first one in the selection.
    // Edits at left 100 and 130 with labels at 20 and 40, selected in that order, end at 100 and
    // 20. The loop runs over handles, so a control comes up repeatedly; the later passes set the
    // same value again.
    for (tNode* n : selection_) {
        TControl* c = n->Target();
        const bool label = dynamic_cast<TLabel*>(c) != nullptr;
        bool& set = label ? labelSet : otherSet;
        int& ref = label ? labelRef : otherRef;
        if (!set) {
            set = true;
            ref = Horizontal ? c->Left() : c->Top();
            continue;
        }
        if (Horizontal) {
            // A control moves sideways only if it still fits: with ref 250 and a width of 80 the
            // parent needs at least 330 pixels. Otherwise it stays where it is.
            if (c->Parent() && c->Parent()->ClientWidth() >= ref + c->Width()) {
                c->SetLeft(ref);
                PlaceHandles(c);
            }
        } else {
            c->SetTop(ref);
            PlaceHandles(c);
        }
    }
    if (labelSet || otherSet) StorePagePositions(CurrentScrollBox());
    SetHandlesHidden(false);
}

void TZQ7MANTXF::freeControl(TControl* Control) {
    if (!Control) return;
    // The handles leave the list first; deleting the control destroys them, and selection_ would
    // keep dangling pointers.
    for (auto it = selection_.begin(); it != selection_.end();)
        if ((*it)->Target() == Control) it = selection_.erase(it);
        else ++it;
    delete Control;  // its handles go with it
}

void TZQ7MANTXF::removeItemControls(int Page, int Item) {
    ItemControls& b = bound_[Page][static_cast<size_t>(Item)];
    // The label goes before the control its FocusControl points to. The emptied entry stays in
    // bound_, so the caller has to erase it to keep the lists parallel.
    freeControl(b.Label);
    freeControl(b.Control);
    b = {};
}

void TZQ7MANTXF::DeleteSelection() {
    for (int p = 0; p < 3; ++p) {
        // Holds one reference per handle, so a selected edit appears eight times as Control and
        // its label once as Label. PlanDeletion turns them into one decision per item.
        std::vector<TDesignHandleRef> refs;
        for (tNode* n : selection_) {
            int page = -1, item = -1;
            TDesignPart part = TDesignPart::Control;
            if (findItem(n->Target(), page, item, part) && page == p) refs.push_back({item, part});
        }
        if (refs.empty()) continue;
        const std::vector<TDesignDeletion> plan = PlanDeletion(definition_.Pages[p], refs);
        // Goes backwards, so that erasing entry k does not shift the lower entries still to be
        // handled.
        for (size_t k = plan.size(); k-- > 0;) {
            if (plan[k] == TDesignDeletion::RemoveItem) {
                removeItemControls(p, static_cast<int>(k));
                bound_[p].erase(bound_[p].begin() + static_cast<long>(k));
            } else if (plan[k] == TDesignDeletion::RemoveLabel) {
                freeControl(bound_[p][k].Label);
                bound_[p][k].Label = nullptr;
            }
        }
        // Applies the same plan to the items after the controls are gone, which makes both lists
        // match again.
        ApplyDeletion(definition_.Pages[p], plan);
    }
    // What is left are handles of controls that were not deleted.
    for (tNode* n : selection_) delete n;
    selection_.clear();
    UpdateButtons(false);
    if (PageControlMantX->CanFocus()) {
        if (TCustomForm* form = GetParentForm(this)) form->SetActiveControl(PageControlMantX);
    }
}

// ---- dropping ---------------------------------------------------------------------------

void TZQ7MANTXF::DropRows(TScrollBox* Box, const std::vector<std::pair<int, std::string>>& Rows, TPoint P) {
    const int page = PageOfBox(Box);
    if (page < 0) return;
    ClearSelection();
    const int s = Box->VertPosition();
    const int file = FileNumberOfName(definition_.FileName);
    TControl* last = nullptr;
    // Row 0 is a free label, row 1 a frame, and a higher row the field named by its text. The rows
    // of one drop are all given the same point P.
    for (const auto& [row, t] : Rows) {
        ItemControls made;
        TOldExtraItem item;
        if (row == 0) {
            item = DroppedLabelItem(t, P.X, P.Y, s);
            made.Control = newLabel(this, Box, P.X, P.Y, t);
        } else if (row == 1) {
            item = DroppedFrameItem(t, P.X, P.Y, s);
            auto* frame = new TZQ7Marc(this);
            frame->SetParent(Box);
            frame->SetBounds(P.X, P.Y, item.Width, item.Height);
            frame->SetCaption(t);
            if (frame->Handle()) frame->Handle()->lower();
            made.Control = frame;
        } else {
            int kind = tCaracter, size = 0, decimals = 0;
            FindAddedField(file, t, kind, size, decimals);
            // A field dropped again moves: its old place goes.
            const int placed = PlacedFieldPage(definition_, t);
            if (placed >= 0) {
                auto& items = definition_.Pages[placed].Items;
                // Goes from the end, so that erasing does not shift items still to be looked at.
                // The item and its controls go together to keep the two lists parallel.
                for (size_t k = items.size(); k-- > 0;)
                    if (IsItemOfField(items[k], t)) {
                        if (k < bound_[placed].size()) {
                            removeItemControls(placed, static_cast<int>(k));
                            bound_[placed].erase(bound_[placed].begin() + static_cast<long>(k));
                        }
                        items.erase(items.begin() + static_cast<long>(k));
                    }
            }
            const TAddedField field{t, typeOfKind(kind), size, decimals};
            const TDropBox drop{Box->Width(), Box->Height(), Box->ClientWidth(), scrollBarWidth()};
            item = DroppedFieldItem(field, DroppedFieldLabelText(t), P.X, P.Y, s, drop);
            TWinControl* control = nullptr;
            if (field.Type == 'M') {
                auto* memo = new TZQ7Memo(this);
                memo->SetName("CAMP_AFEGIT_" + t);
                memo->SetParent(Box);
                setFieldFont(memo);
                memo->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
                // item.Y includes the scroll position, so it is taken off for the control: 65 on a
                // page scrolled by 25 is shown at 40.
                memo->SetBounds(item.X, item.Y - s, item.Width, item.Height);
                control = memo;
            } else {
                auto* edit = new TZQ7Edit(this);
                edit->SetName("CAMP_AFEGIT_" + t);
                edit->SetParent(Box);
                setFieldFont(edit);
                edit->SetEditTipus(static_cast<TZQ7TipusEdit>(kind));
                edit->SetMaxLength(size);
                edit->SetDecimals(decimals);
                // An edit takes its width from the field's length and its height from the widget's
                // size hint, in place of the item's own size.
                edit->SetBounds(item.X, item.Y - s, EditorWidthForLength(size), edit->Handle()->sizeHint().height() - 2);
                control = edit;
            }
            made.Control = control;
            made.Label = newLabel(this, Box, item.LabelX, item.LabelY - s, item.LabelText);
            // This link makes field and label count as one in SelectedControlCount, and lets the
            // rubber band find the field from its label.
            made.Label->FocusControl = control;
        }
        definition_.Pages[page].Items.push_back(item);
        bound_[page].push_back(made);
        if (made.Control) hookControl(made.Control);
        if (made.Label) hookControl(made.Label);
        last = made.Control;
    }
    // Without rows nothing was added, so the definition does not count as changed. Otherwise the
    // last row's control ends up selected, with its label if it is a field.
    if (!last) return;
    modified_ = true;
    if (isFieldControl(last)) {
        if (last->Handle()) last->Handle()->raise();
        if (TLabel* l = LabelOf(last)) {
            SelectControl(l);
            PlaceHandles(l);
        }
    }
    SelectControl(last);
    PlaceHandles(last);
    SetHandlesHidden(false);
}

// ---- buttons, keys, saving ------------------------------------------------------------------

void TZQ7MANTXF::ShowPopupMenu() {
    const int count = SelectedControlCount(true, false);
    Propietats1->Enabled = count < 2;
    Eliminar1->Enabled = count >= 1;
    // Aligning needs at least two controls and no frame among them. A field and its label count as
    // one, so such a pair alone offers no alignment but keeps its properties entry.
    const bool lineUp = count > 1 && SelectedControlCount(true, true) > 0;
    AlineamentHoritzontal1->Enabled = lineUp;
    AlineamentVertical1->Enabled = lineUp;
    QMenu menu;
    // The null entry marks the separator. It is cast because the elements of the braced list must
    // have one type.
    for (TMenuItem* i : {Propietats1, Eliminar1, static_cast<TMenuItem*>(nullptr), AlineamentHoritzontal1,
                         AlineamentVertical1}) {
        if (!i) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromLatin1(i->Caption.c_str()));
        a->setEnabled(i->Enabled);
        QObject::connect(a, &QAction::triggered, [i] { i->Click(); });
    }
    // exec returns after the menu is closed, so the local menu and its connections live long
    // enough.
    menu.exec(QCursor::pos());
}

void TZQ7MANTXF::UpdateButtons(bool Selected) {
    selected_ = Selected;
    ZQ7BotoF1->SetEnabled(true);
    // Off while the field list is visible. The Insert key and the message that opens the list both
    // check this button, so the rule holds for them too.
    ZQ7BotoINS->SetEnabled(!fieldList_ || !fieldList_->Visible());
    ZQ7BotoDEL->SetEnabled(Selected);
    // Available for one control and also for none; a field with its label counts as one.
    BotoPropietats->SetEnabled(SelectedControlCount(true, false) < 2);
}

// How is 1 after saving, 0 on leaving without it, and 2 when the host's tables close. The designer
// does not destroy itself here: a host is told by message, and without a host the window is just
// hidden.
void TZQ7MANTXF::end(int How) {
    result_ = How;
    if (host_) PostMessage(host_, kDesignerEndedMessage, How);
    else if (Handle()) Handle()->hide();
}

void TZQ7MANTXF::ClickOK() {
    // A failed save raises: the designer stays open with the definition as edited.
    if (save_) save_(definition_);
    modified_ = false;
    end(1);
}

void TZQ7MANTXF::ClickSAL() {
    if (modified_) {
        // Yes saves and ends through ClickOK with 1; another answer drops the changes and ends
        // with 0.
        const int answer = ShowMessageByNumber(386, 2, dbYes | dbNo, 0, static_cast<uint16_t>(host_ ? host_->Tag : 0));
        if (answer == mrYes) {
            ClickOK();
            return;
        }
    }
    end(0);
}

void TZQ7MANTXF::HostTablesClosing() {
    // Asked even when nothing changed; No leaves without a second question.
    modified_ = false;
    const int answer = ShowMessageByNumber(384, 2, dbYes | dbNo, 0, static_cast<uint16_t>(host_ ? host_->Tag : 0));
    if (answer == mrYes) {
        try {
            ClickOK();
        } catch (const std::exception& e) {
            // The window closes all the same: the layout as it was stored stays.
            ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
            end(0);
        }
    } else {
        ClickSAL();
    }
    // Comes after end(1) or end(0) has already run in the branches above, so result_ is left at 2.
    end(2);
}

void TZQ7MANTXF::HostKeyDown(uint16_t& Key, TShiftState Shift) {
    const uint16_t key = Key;
    Key = 0;  // every key stops here while the designer is shown
    switch (key) {
        case VK_DELETE:
            // Delete, Insert and Return follow the state of their buttons, so a key does nothing
            // that its button would refuse.
            if (ZQ7BotoDEL->Enabled()) DeleteSelection();
            break;
        case VK_INSERT:
            if (ZQ7BotoINS->Enabled() && ZQ7BotoINS->OnClick) ZQ7BotoINS->OnClick(ZQ7BotoINS);
            break;
        case VK_RETURN:
            if (ZQ7BotoAceptar->Enabled()) ClickOK();
            break;
        case VK_PRIOR:
        case VK_NEXT: {
            if ((Shift & (ssCtrl | ssShift | ssAlt)) != ssCtrl) break;
            const int count = PageControlMantX->PageCount();
            int page = PageControlMantX->ActivePageIndex();
            // Passes over hidden and disabled tabs, such as Mant and those copied from the host.
            // The limit of tries ends the search when no tab qualifies.
            for (int tries = 0; tries < 11; ++tries) {
                // Adding count - 1 steps back without a negative remainder: with 5 tabs, Page Up
                // on tab 0 gives (0 + 4) % 5 = 4, the last one.
                page = (page + (key == VK_NEXT ? 1 : count - 1)) % count;
                if (PageControlMantX->Pages(page)->TabVisible && PageControlMantX->Pages(page)->Enabled()) break;
            }
            PageControlMantX->SetActivePageIndex(page);
            // Called by hand after the index is set in code, so that the selection is cleared as
            // on a change by mouse.
            if (PageControlMantX->OnChange) PageControlMantX->OnChange(PageControlMantX);
            break;
        }
        case VK_UP:
        case VK_DOWN:
            // The arrows scroll the page by one and leave the selected controls at their place on
            // it.
            if (TScrollBox* box = CurrentScrollBox()) box->SetVertPosition(box->VertPosition() + (key == VK_UP ? -1 : 1));
            break;
        default:
            break;
    }
}

void TZQ7MANTXF::WndProc(TMessage& Message) {
    if (Message.Msg == kPropertiesMessage) {
        ShowProperties();
        return;
    }
    if (Message.Msg == kOpenFieldListMessage) {
        // The button is disabled while the list is visible, so a late message does not open it a
        // second time.
        if (ZQ7BotoINS->Enabled()) OpenFieldList();
        return;
    }
    TCustomControl::WndProc(Message);
}

// ---- saving ------------------------------------------------------------------------------

std::function<void(const TOldExtraDefinition&)> ExtraDefinitionSaver(const std::string& FileName) {
    // The returned function keeps its own copy of the key and opens the table anew for each save,
    // so the table is not held open while the user designs.
    const std::string key = "C_EXTRA_" + FileName;
    return [key](const TOldExtraDefinition& d) {
        std::unique_ptr<TZQ7Taula> owner(new TZQ7Taula(nullptr));
        TZQ7Taula* config = owner.get();
        OpenTableByNumber(config, kSettingsFile);
        try {
            // The false leaves the window's size out of the document. A definition without items
            // deletes the record here.
            SaveExtraFieldDefinition(*config, key, d, false);
        } catch (...) {
            // The table is closed before the error goes on to ClickOK, so a failed save does not
            // leave it open and can be tried again.
            CloseTableVar(config);
            throw;
        }
        CloseTableVar(config);
    };
}
