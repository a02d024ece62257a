/*
 * Shows a modal list of toolbar entries and hands back the number of the one chosen. The
 * constructor fills a three-column grid (picture, hint, hidden entry number) from the main menu
 * and the global toolbar table, then sizes the window from the row count. Grid rows and glyphs_
 * run in parallel: row r is painted from glyphs_[r], and the size of glyphs_ tells real rows from
 * the blank row of an empty list. Accepting writes through ChosenOut before it sets ModalResult,
 * so the caller has the number after the window is gone.
 */
#include "shell/windows/ZQ7LISICF.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QBitmap>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7ICONS.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/windows/Menus.h"

namespace {

constexpr TColor kFrame = 0x00EA7500, kHighlight = 0x00FFEAD5;
// Shared by the grid's rows, the window's starting height and the whole-row count in FormResize;
// they must agree or the last row is cut.
constexpr int kRowHeight = 22;

}  // namespace

TZQ7LISICF::TZQ7LISICF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7LISICF");
    SetCaption(CaptionTextOr(11028, " Selecci\xF3n Operaciones"));
    Tag = 11028;
    HelpContext = 55;
    KeyPreview = true;
    BorderStyle = bsSizeable;
    Bevel = new TZQ7Bevel(this);
    Bevel->SetName("Bevel");
    Bevel->SetParent(this);
    MatriuIcons = new TZQ7SGrid(this);
    MatriuIcons->SetName("MatriuIcons");
    MatriuIcons->SetParent(this);
    MatriuIcons->SetBounds(16, 16, 270, 200);
    MatriuIcons->FixedRows = 0;
    MatriuIcons->FixedCols = 0;
    MatriuIcons->SetColCount(3);
    MatriuIcons->RowSelect = true;
    MatriuIcons->PermetInserir = false;
    MatriuIcons->PermetCreixer = false;
    MatriuIcons->DefaultRowHeight = kRowHeight;
    MatriuIcons->KeepRowHeight = true;
    // The third column keeps the entry number out of sight.
    MatriuIcons->ColWidths = {32, 220, 0};
    MatriuIcons->SetFrameColor(kFrame);
    MatriuIcons->SetFrameHighlightColor(kHighlight);
    MatriuIcons->OnDrawCell = [this](TObject*, int c, int r, const TRect& R, unsigned) { drawCell(c, r, R); };
    MatriuIcons->OnDblClick = [this](TObject*) { accept(); };
    MatriuIcons->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_RETURN) {
            Key = 0;
            accept();
        }
    };
    OK = new TZQ7BotoAceptar(this);
    OK->SetName("OK");
    OK->SetParent(this);
    OK->Tag = 100;
    OK->OnClick = [this](TObject*) { accept(); };
    SAL = new TZQ7BotoSalir(this);
    SAL->SetName("SAL");
    SAL->SetParent(this);
    SAL->Tag = 101;
    SAL->OnClick = [this](TObject*) { ModalResult = mrCancel; };
    BotoF3 = new TZQ7BotoF3(this);
    BotoF3->SetName("BotoF3");
    BotoF3->SetParent(this);
    BotoF3->SetEnabled(false);
    BotoF1 = new TZQ7BotoF1(this);
    BotoF1->SetName("BotoF1");
    BotoF1->SetParent(this);
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) {
        if (Key == VK_ESCAPE && Shift == 0) {
            Key = 0;
            ModalResult = mrCancel;
        }
    };
    TranslateComponent(this);
    // Set again so that this text stands whatever TranslateComponent left in the caption.
    SetCaption(CaptionTextOr(11028, " Selecci\xF3n Operaciones"));
    // The list has to be filled before the window is measured, since the height below comes from
    // RowCount().
    fill();
    // At most 22 rows on a screen up to 720 high, 24 up to 768.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 1024;
    visibleRows_ = MatriuIcons->RowCount();
    if (screenHeight <= 720) visibleRows_ = std::min(visibleRows_, 22);
    else if (screenHeight <= 768) visibleRows_ = std::min(visibleRows_, 24);
    const int width = ThemesEnabled() ? 334 : 326;
    // Ten rows give 10 * 22 + 84 = 304; nine would give 282, so the floor of 296 applies.
    SetBounds(0, 0, width, std::max(visibleRows_ * kRowHeight + 84, 296));
    if (QWidget* w = Handle()) {
        // Equal minimum and maximum widths leave only the height for the user to change.
        w->setMinimumSize(width, std::min(296, Height()));
        w->setMaximumWidth(width);
    }
    PlaceFormStandard(this);
    FormResize();
    SetActiveControl(MatriuIcons);
}

TZQ7LISICF::~TZQ7LISICF() {
    // The bitmaps are raw pointers owned by this vector; drawCell reads them, so they live as long
    // as the window.
    for (TBitmap* b : glyphs_) delete b;
}

// Writes into the last grid row, which is kept blank for this, and then adds a new blank one: the
// first entry goes to row 0 and leaves two rows. fill() drops the spare row at the end.
void TZQ7LISICF::addEntry(int Entry, const std::string& Hint) {
    const int row = MatriuIcons->RowCount() - 1;
    MatriuIcons->SetCells(1, row, Hint);
    MatriuIcons->SetCells(2, row, IntToStr(Entry));
    auto* glyph = new TBitmap();
    try {
        LoadResourceBitmap(*glyph, ButtonSetName(Entry));
    } catch (const std::exception&) {
        // A row without its picture still names its operation.
    }
    // Pushed even when loading failed, because a missing element would shift the pictures of the
    // rows after it.
    glyphs_.push_back(glyph);
    MatriuIcons->SetRowCount(row + 2);
}

// Makes two passes over the table, menu operations first. Without a main form or menu root the
// first pass is skipped and the second can still add rows.
void TZQ7LISICF::fill() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    MatriuIcons->SetRowCount(1);
    TMainMenu* menu = Application->MainForm ? FormMainMenu(Application->MainForm) : nullptr;
    TMenuItem* root = menu ? menu->Items() : nullptr;
    // Menu order; an operation is listed once for each entry that names it.
    for (int i = 0; root && i < root->Count(); ++i) {
        TMenuItem* top = root->Items(i);
        for (int j = 0; j < top->Count(); ++j) {
            const TMenuItem* item = top->Items(j);
            for (int n = 1; n <= 45; ++n) {
                const TZQ7ToolbarEntry& e = g.ToolbarTable[static_cast<size_t>(n)];
                // Tag 0 is refused by itself, or such an item would match table entries whose
                // KeyOperation is 0.
                if (!item->Enabled || item->Tag == 0 || item->Tag != e.KeyOperation || e.Hidden) continue;
                const std::string hint = InterfaceHintText(e.TextNumber);
                if (Trim(hint).empty()) continue;
                addEntry(n, hint);
            }
        }
    }
    // The entries tied to no operation (a keyboard macro key, the empty
    // button), in their order.
    for (int n = 1; n <= 45; ++n) {
        const TZQ7ToolbarEntry& e = g.ToolbarTable[static_cast<size_t>(n)];
        if (e.KeyOperation == -1 && !e.Hidden && e.TextNumber != 0) addEntry(n, InterfaceHintText(e.TextNumber));
    }
    // Drops the spare row: three entries stand at four rows here and end at three. An empty list
    // keeps its one blank row, which ChosenEntry() and drawCell recognise by glyphs_ being empty.
    if (MatriuIcons->RowCount() > 1) MatriuIcons->SetRowCount(MatriuIcons->RowCount() - 1);
    MatriuIcons->SetRow(0);
}

// On an empty list this still closes with mrOk but writes 0, which the caller reads as no choice.
void TZQ7LISICF::accept() {
    if (ChosenOut) *ChosenOut = ChosenEntry();
    ModalResult = mrOk;
}

int TZQ7LISICF::ChosenEntry() const {
    const int row = MatriuIcons->Row();
    // Tested against glyphs_ and not RowCount(), which is 1 even when nothing was added.
    if (row < 0 || row >= static_cast<int>(glyphs_.size())) return 0;
    return ValInt(MatriuIcons->Cells(2, row));
}

void TZQ7LISICF::drawCell(int Col, int Row, const TRect& Rect) {
    if (Col != 0) return;
    TCanvas* canvas = MatriuIcons->Canvas();
    QPainter* p = canvas ? canvas->Painter() : nullptr;
    if (!p) return;
    const QRect cell(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    p->fillRect(cell, ToQColor(MatriuIcons->Color()));
    // Marked before the row and image tests, so a row without a picture keeps the plain background
    // painted above.
    MatriuIcons->DrawCellHandled = true;
    if (Row < 0 || Row >= static_cast<int>(glyphs_.size())) return;
    const QImage& image = glyphs_[static_cast<size_t>(Row)]->Image();
    if (image.isNull()) return;
    // The glyph holds the normal and the disabled picture side by side; the
    // top-left pixel's colour is the see-through one.
    const int w = image.width() >= 2 * image.height() ? image.width() / 2 : image.width();
    // A 42 by 21 glyph gives w = 21, its left half; a 20 by 20 one is copied whole. The default
    // scaling mode of Qt does not blend pixels, so the background keeps the exact colour the mask
    // is made from.
    QPixmap picture = QPixmap::fromImage(image.copy(0, 0, w, image.height()).scaled(21, 21));
    picture.setMask(picture.createMaskFromColor(image.pixelColor(0, 0)));
    p->drawPixmap(cell.left() + 4, cell.top() - 2 + (cell.height() - 21) / 2 + 2, picture);
}

// The flag makes a resize event that arrives during the layout return at once instead of starting
// the layout again.
void TZQ7LISICF::FormResize() {
    if (resizing_) return;
    resizing_ = true;
    ArrangeButtonRow({SAL, OK, nullptr, BotoF3, BotoF1});
    Bevel->SetBounds(4, 2, ClientWidth() - 8, std::max(ClientHeight() - 41, 60));
    // Whole rows only; the frame goes round them.
    const int rows = std::max(1, (Bevel->Height() - Bevel->Top() - 40) / kRowHeight);
    // With a client height of 296 the bevel is 255 high, so (255 - 2 - 40) / 22 gives 9 rows and a
    // grid 9 * 22 + 3 = 201 high.
    MatriuIcons->SetBounds(MatriuIcons->Left(), MatriuIcons->Top(), Bevel->Width() - 2 * (MatriuIcons->Left() - 4),
                           rows * kRowHeight + 3);
    MatriuIcons->ColWidths = {32, std::max(MatriuIcons->Width() - 32 - 22, 60), 0};
    resizing_ = false;
}

bool TZQ7LISICF::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    // The base handles the event first and its result is passed on, so the layout works after the
    // form's own handling.
    const bool r = TForm::HostEvent(event, base);
    if (event->type() == QEvent::Resize) FormResize();
    return r;
}

// The picker writes into a local of this function through a pointer, which holds because the modal
// call returns only after the window has closed. Cancelling and accepting an empty list both give
// 0.
int ChooseToolbarOperation() {
    int chosen = 0;
    const TModalResult r = ShowModalWindow(
        [&chosen]() -> TCustomForm* {
            auto* picker = new TZQ7LISICF(Application);
            picker->ChosenOut = &chosen;
            return picker;
        },
        0);
    return r == mrOk ? chosen : 0;
}
