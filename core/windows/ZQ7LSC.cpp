// core/ZQ7LSC.cpp
#include "core/windows/ZQ7LSC.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/StringList.h"

namespace {

std::string LanguageText(int Number) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string(); }
std::string LanguageCaption(int Number) {
    return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(Number) : std::string();
}

}  // namespace

TZQ7LSCF::TZQ7LSCF(TComponent* Owner) : TZQ7MantGF(Owner) {
    SetCaption(" Lista de Campos");
    KeyPreview = true;
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Llista = new TZQ7SGrid(this);
    Llista->SetName("Llista");
    Llista->SetParent(this);
    Llista->SetBounds(16, 16, 360, 200);
    Llista->FixedCols = 0;
    Llista->SetColCount(2);
    Llista->RowSelect = true;
    Llista->PermetInserir = false;
    Llista->PermetCreixer = false;
    Aceptar = new TZQ7BotoAceptar(this);
    Aceptar->SetName("Aceptar");
    Aceptar->SetParent(this);
    Sortir = new TZQ7BotoSalir(this);
    Sortir->SetName("Sortir");
    Sortir->SetParent(this);
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Sortir->OnClick = [this](TObject*) { SortirClick(); };
    Llista->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState) { LListaKeyDown(k); };
    Llista->OnDblClick = [this](TObject*) { LListaDblClick(); };
    Llista->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { LlistaMouseUp(); };
    Llista->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int y) { LlistaMouseDown(y); };
    OnShow = [this](TObject*) { FormShow(); };
    TranslateComponent(this);
    // The list has the focus from the start, so Enter and Esc reach LListaKeyDown without a click
    // first.
    SetActiveControl(Llista);
}

// The header picks one of three layouts: the number 314 for types, a \x01 character for free
// texts, anything else for a plain field list. Lines from 1 on fill the grid row of the same
// number.
void TZQ7LSCF::Fill(const TStrings& List, TColor FrameColour, TColor HighlightColour) {
    SetBounds(Left(), Top(), Width(), 336);
    WindowHeight = 336;
    Llista->DefaultRowHeight = 19;
    Llista->KeepRowHeight = true;
    Llista->SetColor(static_cast<TColor>(ZQ7GLOB->FieldBackColour));
    Llista->SetFrameColor(FrameColour);
    Llista->SetFrameHighlightColor(HighlightColour);
    // An empty list still gives a heading row and one blank row below it.
    Llista->SetRowCount(std::max(List.Count(), 2));

    const std::string header = List.Count() > 0 ? List[0] : std::string();
    const int base = ValInt(header);
    const bool types = base == 314;
    const bool freeTexts = !types && header.find('\x01') != std::string::npos;
    int listWidth;
    if (types) {
        // A height below 336 also makes TrackingSizes lock the height, so this layout cannot be
        // stretched.
        WindowHeight = 216;
        listWidth = 200;
        Llista->SetBounds(Llista->Left(), Llista->Top(), listWidth, 103);
        Llista->ColWidths = {33, 64};
        SetCaption(LanguageText(330));
        Llista->SetCells(0, 0, LanguageText(311));
        Llista->SetCells(1, 0, LanguageText(307));
    } else if (freeTexts) {
        listWidth = 225;
        Llista->SetBounds(Llista->Left(), Llista->Top(), listWidth, Llista->Height());
        Llista->ColWidths = {94, 64};
        SetCaption(LanguageText(305));
        Llista->SetCells(0, 0, LanguageText(306));
        Llista->SetCells(1, 0, LanguageText(311));
    } else {
        listWidth = 360;
        Llista->SetBounds(Llista->Left(), Llista->Top(), listWidth, Llista->Height());
        Llista->ColWidths = {88, 64};
        SetCaption(LanguageText(305));
        Llista->SetCells(0, 0, LanguageText(306));
        Llista->SetCells(1, 0, LanguageText(307));
    }
    Llista->FitLastColumn();

    for (int b = 1; b < List.Count(); ++b) {
        const std::string line = List[b];
        // A \x02 splits a line into the first cell and up to 100 characters for the second; a line
        // without it is wholly the first cell.
        const size_t mark = line.find('\x02');
        if (mark != std::string::npos) {
            Llista->SetCells(0, b, line.substr(0, mark));
            const std::string rest = line.substr(mark + 1, 100);
            if (freeTexts || ZQ7GLOB->ProgramName == "KIRVOS") {
                Llista->SetCells(1, b, rest);
            } else {
                // A number from 1 up stands for the language caption one higher, so "7" shows
                // caption 8; other text is shown as it is.
                const int n = ValInt(rest);
                Llista->SetCells(1, b, n >= 1 ? LanguageCaption(n + 1) : rest);
            }
        } else {
            Llista->SetCells(0, b, line);
            // Without a mark the caption follows from the row: with types, row 1 takes caption 314
            // and row 2 takes 315; with a header of 500, row 1 takes 501.
            Llista->SetCells(1, b, LanguageCaption(types ? 313 + b : base + b));
        }
    }
    // A list of 360 gives a window width of 413, or 415 without themes. Until this line runs on a
    // new window, resize events are ignored by FormResize.
    FixedWidth = listWidth + 53 + (ThemesEnabled() ? 0 : 2);
    SetBounds(ChildWindowLeft(FixedWidth, 2), 0, FixedWidth, WindowHeight);
    int minW, maxW, minH, maxH;
    TrackingSizes(minW, maxW, minH, maxH);
    if (QWidget* w = Handle()) {
        w->setMinimumSize(minW, minH);
        w->setMaximumSize(maxW, maxH);
    }
    // Lays the window out directly, since the resize events that came while FixedWidth was 0 had
    // no effect.
    FormResize();
}

// The width has one allowed value. The height starts at WindowHeight and may grow freely only when
// that is 336 or more.
void TZQ7LSCF::TrackingSizes(int& MinWidth, int& MaxWidth, int& MinHeight, int& MaxHeight) const {
    MinWidth = MaxWidth = FixedWidth;
    MinHeight = WindowHeight;
    MaxHeight = WindowHeight < 336 ? WindowHeight : QWIDGETSIZE_MAX;
}

void TZQ7LSCF::FormResize() {
    // Setting bounds below may bring another resize event through HostEvent; the flag keeps such a
    // nested call from starting the layout again.
    if (FixedWidth == 0 || WindowHeight == 0 || resizing_) return;
    resizing_ = true;
    // The frame and the list fill the window above the button row (content
    // height 180, list margin 16), the list in whole rows.
    const bool styles = ThemesEnabled();
    const int contentHeight = std::max(ClientHeight(), 180);
    Requadre->SetBounds(4, 2, std::max(ClientWidth(), FixedWidth) - 6 - (styles ? 0 : 2), contentHeight - 2 - 37);
    const int h = Requadre->Height() + Requadre->Top() - 4 - (styles ? 0 : 2);
    const int gridWidth = Requadre->Width() + 2 * Requadre->Left() - 2 * Llista->Left() + (styles ? -1 : 1);
    const int pitch = Llista->DefaultRowHeight + 1;
    // Rounds down to whole rows plus 3 pixels of border. With themes and a content height of 300,
    // h is 259; a list top of 16 and a pitch of 20 leave 227, so 11 rows and a height of 223.
    const int gridHeight = pitch * ((h - Llista->Top() - 16) / pitch) + 3;
    Llista->SetBounds(Llista->Left(), Llista->Top(), gridWidth, gridHeight);
    Llista->FitLastColumn();
    // The row is filled from the right, so Sortir stands at the edge with Aceptar to its left.
    ArrangeButtonRow({Sortir, Aceptar});
    resizing_ = false;
}

bool TZQ7LSCF::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    // The base class handles the event first, so that FormResize works with the new client size.
    bool r = TZQ7MantGF::HostEvent(event, base);
    if (event->type() == QEvent::Resize) FormResize();
    return r;
}

// With the starting row remembered, a first click on it already counts as a click on the chosen
// line.
void TZQ7LSCF::FormShow() { RememberedRow = Llista->Row(); }

void TZQ7LSCF::AceptarClick() {
    ChosenRow = Llista->Row();
    ModalResult = mrOk;
}

void TZQ7LSCF::SortirClick() {
    ChosenRow = -1;
    ModalResult = mrCancel;
}

bool TZQ7LSCF::CloseQuery() {
    FormClose();
    return TZQ7MantGF::CloseQuery();
}

// An active button or a result of mrOk means that the choice has already been made. Otherwise the
// closing is turned into a cancel, so the caller gets -1.
void TZQ7LSCF::FormClose() {
    // Closed by the title bar or the system rather than by a button.
    TWinControl* active = ActiveControl();
    if (active != Aceptar && active != Sortir && ModalResult != mrOk) SortirClick();
}

void TZQ7LSCF::LListaKeyDown(uint16_t& Key) {
    if (Key == VK_RETURN) {
        if (Aceptar->CanFocus()) {
            // The focus moves to the button before the click, so that FormClose finds it active
            // and keeps the result. If the button cannot take the focus, Enter is swallowed
            // without accepting.
            Aceptar->SetFocus();
            Aceptar->PerformClick();
        }
        Key = 0;
    } else if (Key == VK_ESCAPE) {
        Sortir->PerformClick();
        Key = 0;
    }
}

void TZQ7LSCF::LListaDblClick() {
    if (!Aceptar->CanFocus()) return;
    Aceptar->SetFocus();
    AceptarClick();
}

void TZQ7LSCF::LlistaMouseUp() { RememberedRow = Llista->Row(); }

// RememberedRow changes on mouse release, so during a press it still holds the row from before. A
// press on another row fails the test whether or not the grid has already moved its selection.
// Only Y matters, hence the 0 for X.
void TZQ7LSCF::LlistaMouseDown(int Y) {
    int col, row;
    Llista->MouseToCell(0, Y, col, row);
    // A click on the line that was already chosen accepts it.
    if (Llista->Row() == RememberedRow && Llista->Row() == row) LListaDblClick();
}

int ChooseFromFieldList(const TStrings& List, TColor FrameColour, TColor HighlightColour) {
    auto* f = new TZQ7LSCF(Application);
    int result;
    try {
        f->Fill(List, FrameColour, HighlightColour);
        f->ShowModal();
        // The choice has to be read before the window is deleted. Both the normal path and the
        // exception path delete it here rather than leaving it to Application.
        result = f->ChosenRow;
    } catch (...) {
        delete f;
        throw;
    }
    delete f;
    return result;
}
