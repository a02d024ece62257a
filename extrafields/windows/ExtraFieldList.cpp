// extrafields/windows/ExtraFieldList.cpp: the designer's field list and the
// drag of its rows onto the pages.
#include <QApplication>
#include <QScreen>
#include <QCursor>
#include <QGuiApplication>
#include <QStyle>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "extrafields/windows/ExtraFieldDesigner.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "core/ZQ7Fitxers.h"

namespace {

// While a row is dragged, the moves and the release are watched wherever
// they go: the pointer leaves the list for the designer.
class DragWatcher : public QObject {
public:
    explicit DragWatcher(std::function<void(bool Release)> Step) : step_(std::move(Step)) {}
    bool eventFilter(QObject* Object, QEvent* Event) override {
        if (Event->type() == QEvent::MouseMove) step_(false);
        else if (Event->type() == QEvent::MouseButtonRelease) step_(true);
        return QObject::eventFilter(Object, Event);
    }

private:
    std::function<void(bool)> step_;
};

std::string text(int Number, const char* Fallback) {
    const std::string t = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string();
    return t.empty() ? std::string(Fallback) : t;
}

// The control of the designer whose own widget lies under a screen point.
TControl* controlAt(TWinControl* Root, QWidget* Widget) {
    for (int i = 0; i < Root->ControlCount(); ++i) {
        TControl* c = Root->Controls(i);
        if (c->Handle() == Widget) return c;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = controlAt(w, Widget)) return found;
    }
    return nullptr;
}

}  // namespace

TZQ7MANTX1F::TZQ7MANTX1F(TZQ7MANTXF* Designer) : TForm(Designer), designer_(Designer) {
    SetName("ZQ7MANTX1F");
    SetCaption(text(459, "Campos"));
    HelpContext = 23062;
    BorderStyle = bsSizeToolWin;
    FormStyle = fsStayOnTop;
    KeyPreview = true;
    // Beside the designer, which keeps the keyboard.
    if (Handle()) Handle()->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // A window of the designer's own, above it.
    if (Handle() && Designer->Handle()) Handle()->setParent(Designer->Handle(), Qt::Tool);
    Reixeta = new TZQ7SGrid(this);
    Reixeta->SetName("Reixeta");
    Reixeta->SetParent(this);
    Reixeta->SetColCount(1);
    Reixeta->FixedCols = 0;
    Reixeta->FixedRows = 0;
    Reixeta->AutoPos = apContinuaAlFinal;
    Reixeta->AutoRetro = apNo;
    Reixeta->Escritura = false;
    Reixeta->RowSelect = true;
    Reixeta->RangeSelect = true;
    Reixeta->DefaultRowHeight = 19;
    const int width = (qApp ? qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 17) + 88;
    Reixeta->ColWidths = {width - 4};
    // Beside the designer, or inside its right edge when the screen ends there.
    const TRect over = Designer->ScreenBounds();
    int left = over.Right + 8;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        if (left + width + 4 > screen->availableGeometry().right()) left = std::max(0, over.Right - width - 40);
    SetBounds(left, over.Top + 40, width + 4, 280);
    Reixeta->SetBounds(0, 0, width, 280);
    Reixeta->OnObteColor = [this](int, int Row) -> TColor {
        if (Row < 2) return ZQ7GLOB->FieldBackColour;
        const std::string name = "CAMP_AFEGIT_" + Reixeta->Cells(0, Row);
        for (TScrollBox* box : designer_->ScrollBox)
            for (int i = 0; i < box->ControlCount(); ++i)
                if (box->Controls(i)->Name() == name) return ZQ7GLOB->FocusedFieldColour;
        return ZQ7GLOB->FieldBackColour;
    };
    // A press and a move with the left button (Shift up) drag the selected rows.
    Reixeta->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, int, int) {
        pressed_ = Button == mbLeft;
        dragging_ = false;
        if (!pressed_ || watcher_) return;
        watcher_ = std::make_unique<DragWatcher>([this](bool Release) { dragStep(Release); });
        qApp->installEventFilter(watcher_.get());
    };
    OnResize = [this](TObject*) {
        const int row = Reixeta->DefaultRowHeight + Reixeta->GridLineWidth;
        Reixeta->SetBounds(0, 0, Reixeta->Width(), ClientHeight() / row * row + 4);
    };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) {
        if (Key == VK_UP || Key == VK_DOWN) return;
        designer_->HostKeyDown(Key, Shift);
    };
    OnShow = [this](TObject*) { designer_->UpdateButtons(designer_->SelectedControlCount(true, false) > 0); };
    OnClose = [this](TObject*) { designer_->UpdateButtons(designer_->SelectedControlCount(true, false) > 0); };
}

TZQ7MANTX1F::~TZQ7MANTX1F() {
    if (watcher_) qApp->removeEventFilter(watcher_.get());
}

void TZQ7MANTX1F::dragStep(bool Release) {
    const QPoint p = QCursor::pos();
    if (!Release) {
        if (!pressed_ || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
        if (!dragging_) {
            if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) return;  // Shift extends the rows
            dragging_ = true;
            rows_ = DraggedRows();
            Reixeta->SetCursor(crDrag);
        }
        designer_->DragOverTabs({p.x(), p.y()});
        return;
    }
    const bool drop = dragging_;
    pressed_ = dragging_ = false;
    Reixeta->SetCursor(crDefault);
    // The watcher goes once this event is through.
    QObject* w = watcher_.release();
    qApp->removeEventFilter(w);
    w->deleteLater();
    if (drop) {
        DropAt({p.x(), p.y()}, rows_);
        Reixeta->Invalidate();
    }
}

void TZQ7MANTX1F::Fill(const std::vector<std::string>& Fields) {
    Reixeta->SetRowCount(2 + static_cast<int>(Fields.size()));
    Reixeta->SetCells(0, 0, text(373, "Etiqueta"));
    Reixeta->SetCells(0, 1, text(374, "Marco"));
    for (size_t i = 0; i < Fields.size(); ++i) Reixeta->SetCells(0, static_cast<int>(i) + 2, Fields[i]);
    Reixeta->FitLastColumn();
    Reixeta->ScrollTo(0);
    Reixeta->MoveTo(0, 0);
    // The width stays; the height goes from two rows to all of them.
    const int row = Reixeta->DefaultRowHeight + Reixeta->GridLineWidth;
    SetSizeLimits(Width(), 2 * row + 4, Width(), Reixeta->RowCount() * row + 4);
}

std::vector<std::pair<int, std::string>> TZQ7MANTX1F::DraggedRows() const {
    std::vector<std::pair<int, std::string>> rows;
    int top = Reixeta->SelectionTop(), bottom = Reixeta->SelectionBottom();
    if (top > bottom) std::swap(top, bottom);
    if (Reixeta->Row() < top || Reixeta->Row() > bottom) top = bottom = Reixeta->Row();
    for (int r = std::max(0, top); r <= bottom && r < Reixeta->RowCount(); ++r) rows.push_back({r, Reixeta->Cells(0, r)});
    return rows;
}

bool TZQ7MANTX1F::DropAt(const TPoint& Screen, const std::vector<std::pair<int, std::string>>& Rows) {
    QWidget* under = QApplication::widgetAt(Screen.X, Screen.Y);
    TControl* target = under ? controlAt(designer_, under) : nullptr;
    TScrollBox* box = dynamic_cast<TScrollBox*>(target);
    auto* frame = dynamic_cast<TZQ7Marc*>(target);
    if (frame) box = dynamic_cast<TScrollBox*>(frame->Parent());
    // Only the free area of a page and its frames take a drop.
    if (!box || designer_->PageOfBox(box) < 0 || Rows.empty()) return false;
    designer_->DropRows(box, Rows, box->ScreenToClient(Screen));
    if (frame && frame->Handle()) frame->Handle()->lower();
    return true;
}

void TZQ7MANTXF::OpenFieldList() {
    if (!fieldList_) fieldList_ = new TZQ7MANTX1F(this);
    std::vector<std::string> names;
    for (const TAddedField& f : AddedFieldsOfFile(FileNumberOfName(definition_.FileName))) names.push_back(f.Name);
    fieldList_->Fill(names);
    fieldList_->Show();
    UpdateButtons(selected_);
}

void TZQ7MANTXF::DragOverTabs(const TPoint& Screen) {
    const TPoint p = PageControlMantX->ScreenToClient(Screen);
    const int page = PageControlMantX->PageOfVisibleTab(PageControlMantX->TabAt(p.X, p.Y));
    // The page opens; its handlers are not run, as a hover is no change.
    if (page >= 0 && PageControlMantX->Pages(page)->Enabled()) PageControlMantX->SetActivePageIndex(page);
}
