// extrafields/windows/ExtraFieldProperties.cpp: the designer's property
// dialogs (a page's caption, a free label's text, a frame's caption, a
// field's label and value list) and what they change on the page.
#include <algorithm>
#include <memory>

#include <QWidget>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7TRAR.h"
#include "core/zq7Idiom.h"
#include "extrafields/windows/ExtraFieldDesigner.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"

namespace {

// Runs the property dialogs of the page designer and writes their results into definition_ and the
// live controls. ShowProperties picks the target from the selection, or the page when nothing is
// selected, and opens a TTextDialog for captions and free texts; a field goes on to
// EditFieldProperties and its TFieldDialog. The dialogs keep their input to themselves, and the
// caller reads it back after ShowModal gives mrOk, so a cancel leaves the page untouched.
// EditState drives the INI and FIN buttons. The field dialog checks its value list in AceptarClick
// before Values() holds a result.
std::string text(int Number, const char* Fallback) {
    const std::string t = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string();
    return t.empty() ? std::string(Fallback) : t;
}

constexpr int kTextWidth = 46;

// The dialogs open over the middle of the designer.
void placeOver(TForm& Dialog, const TZQ7MANTXF& Designer) {
    const TRect r = Designer.ScreenBounds();
    Dialog.SetBounds(r.Left + (r.Width() - Dialog.Width()) / 2, r.Top + (r.Height() - Dialog.Height()) / 2,
                     Dialog.Width(), Dialog.Height());
}

// A base dialog with the one text field Texto under its title.
class TTextDialog : public TTZQ7TRAR {
public:
    // Builds the controls but leaves out ArrangeButtons: TFieldDialog first gives Panell another
    // height and then calls it, while ShowProperties calls it itself for the plain dialogs.
    TTextDialog(int TitleText, const char* Title, int Help, const std::string& Value) : TTZQ7TRAR(nullptr) {
        Tag = 389;
        SetCaption(text(389, "Propiedades"));
        HelpContext = Help;
        Titol->SetCaption(text(TitleText, Title));
        LTexto = new TLabel(this);
        LTexto->SetParent(Panell);
        LTexto->SetCaption(text(498, "Texto"));
        LTexto->SetBounds(20, 62, 90, 17);
        Texto = new TZQ7Edit(this);
        Texto->SetName("Texto");
        Texto->SetParent(Panell);
        // The limit of 46 characters is the same one the grid's text column uses in TFieldDialog.
        Texto->SetMaxLength(kTextWidth);
        Texto->HelpContext = 24111;
        Texto->SetBounds(117, 60, 375, Texto->Height());
        Texto->SetText(Value);
        LTexto->FocusControl = Texto;
        ZQ7BotoINI = new TZQ7BotoINI(this);
        ZQ7BotoINI->SetName("ZQ7BotoINI");
        ZQ7BotoINI->SetParent(this);
        ZQ7BotoINI->Tag = 32121;
        // INI and FIN stay off until the first SetEditState, which Texto's OnEnter or the grid's
        // OnEnter brings.
        ZQ7BotoINI->SetEnabled(false);
        ZQ7BotoINI->OnClick = [this](TObject*) { INIClick(); };
        ZQ7BotoFIN = new TZQ7BotoFIN(this);
        ZQ7BotoFIN->SetName("ZQ7BotoFIN");
        ZQ7BotoFIN->SetParent(this);
        ZQ7BotoFIN->Tag = 32101;
        ZQ7BotoFIN->SetEnabled(false);
        ZQ7BotoFIN->OnClick = [this](TObject*) { FINClick(); };
        Texto->OnEnter = [this](TObject*) {
            // Taken anew at each entry, so INI goes back to the text of the latest entry and not
            // to the one the dialog opened with.
            entered_ = Texto->Text();
            SetEditState(1);
        };
        Texto->OnExit = [this](TObject*) { SetEditState(0); };
        FormCreate();
    }
    TLabel* LTexto;
    TZQ7Edit* Texto;
    TZQ7BotoINI* ZQ7BotoINI;
    TZQ7BotoFIN* ZQ7BotoFIN;
    // 0 nothing being edited, 1 Texto, 2 the value column, 3 the text column.
    int EditState = 0;

    void ArrangeButtons() { ArrangeDialog({Cancelar, Aceptar, ZQ7BotoFIN, ZQ7BotoINI, nullptr, ZQ7BotoF3, ZQ7BotoF1}); }
    // INI has two roles: in state 0 it shows the "rectify" glyph and leads back into editing,
    // otherwise the "cancel" glyph and undoes. FIN is on in states 1 and 2 and off in 0 and 3.
    void SetEditState(int State) {
        EditState = State;
        ZQ7BotoF1->SetEnabled(true);
        ZQ7BotoF3->SetEnabled(false);
        ZQ7BotoINI->SetEnabled(true);
        ZQ7BotoINI->SetGlyph(State != 0 ? tBoto_INI_Cancelar : tBoto_INI_Rectificar);
        SetTextTagAndHint(*ZQ7BotoINI, State != 0 ? 101 : 169);
        ZQ7BotoFIN->SetEnabled(State == 1 || State == 2);
        Aceptar->SetEnabled(true);
        Cancelar->SetEnabled(true);
    }
    // INI: the text as it was on entering it; outside the editing, back to it.
    virtual void INIClick() {
        // States 2 and 3 fall through both branches here; the override in TFieldDialog deals with
        // them.
        if (EditState == 1) Texto->SetText(entered_);
        else if (EditState == 0 && Texto->CanFocus()) Texto->SetFocus();
    }
    // FIN: the editing ends and OK takes the focus.
    virtual void FINClick() {
        if (EditState == 0) return;
        SetEditState(0);
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
    }

protected:
    std::string entered_;
};

// The field's dialog: its label text, its kind and length, and the values it
// takes with their texts.
class TFieldDialog : public TTextDialog {
public:
    // Length arrives as EditFieldProperties builds it: "10.2" for a number, "20" for a text, empty
    // for a memo. The dot alone marks the field as numeric, so a number without decimals must
    // still come as "5.0".
    TFieldDialog(const TOldExtraItem& Item, const std::string& Kind, const std::string& Length)
        : TTextDialog(491, "Propiedades Campo", 23060, Item.LabelText), kind_(Kind), length_(Length) {
        numeric_ = Length.find('.') != std::string::npos;
        auto* info = new TLabel(this);
        info->SetParent(Panell);
        info->SetCaption(Item.Field + "  " + Kind + "  " + Length);
        info->SetBounds(117, 40, 375, 17);
        Valors = new TZQ7SGrid(this);
        Valors->SetName("Valors");
        Valors->SetParent(Panell);
        Valors->SetColCount(2);
        Valors->FixedCols = 0;
        Valors->FixedRows = 1;
        Valors->Escritura = true;
        Valors->DefaultRowHeight = 19;
        Valors->SetCells(0, 0, text(499, "Valor"));
        Valors->SetCells(1, 0, text(498, "Texto"));
        // The digits before the dot: "10.2" gives 10, "20" gives 20, and an empty length falls
        // back to 1.
        const int n = std::max(1, StrToIntDef(Length.substr(0, Length.find('.')), 1));
        // The value column is at least five characters wide: length 10 gives 84 pixels, length 1
        // gives 44. The text column gets 184, half the width of its 46 characters.
        Valors->ColWidths = {8 * std::max<int>(n, 5) + 4, 8 * kTextWidth / 2};
        Valors->SetBounds(117, 92, 375, 150);
        const std::vector<TValueRow> rows = ValueListRows(Item.Values, numeric_);
        Valors->SetRowCount(static_cast<int>(rows.size()) + 1);
        for (size_t r = 0; r < rows.size(); ++r) {
            Valors->SetCells(0, static_cast<int>(r) + 1, rows[r].Value);
            Valors->SetCells(1, static_cast<int>(r) + 1, rows[r].Text);
        }
        // Called while the dialog runs, long after the constructor has returned, so n is captured
        // by value and the decimals are read from the member length_.
        Valors->OnGetEditType = [this, n](TObject*, int ACol, int, TZQ7TipusEdit& Kind, uint16_t& Len,
                                          uint16_t& Decimals, bool& Formatted) {
            Formatted = false;
            Decimals = 0;
            Kind = tCaracter;
            if (ACol == 1) {
                Len = kTextWidth;
                return;
            }
            Len = static_cast<uint16_t>(n);
            if (numeric_) {
                Kind = tNumeric;
                const size_t dot = length_.find('.');
                // For "10.2" the dot is at 2, the rest is "2", and the cell takes two decimals.
                Decimals = static_cast<uint16_t>(StrToIntDef(length_.substr(dot + 1, 10), 0));
            }
        };
        // Stops a repeated value as soon as it is typed. Row() - 1 turns the grid row into an
        // index of Rows(), since grid row 0 is the header. Texts pass here and are checked on OK.
        Valors->OnValida = [this](TObject*, std::string& Value) {
            if (Valors->Col() != 0) return true;
            if (!ValueRepeated(Rows(), Valors->Row() - 1, Value, numeric_)) return true;
            ShowMessageByNumber(396, 4, dbOK, 0, static_cast<uint16_t>(Tag));
            return false;
        };
        // The date and memo fields take no value list.
        const bool list = Item.Kind == TExtraItemKind::Edit && Kind != "F";
        // AceptarClick reads this flag too: with the grid disabled it skips the list checks and
        // leaves values_ empty.
        Valors->SetEnabled(list);
        Valors->SetVisible(list);
        // The grid ends at 92 + 150 = 242, hence 250 with it and 100 without. The height is set
        // before ArrangeButtons places the buttons.
        Panell->SetBounds(Panell->Left(), Panell->Top(), Panell->Width(), list ? 250 : 100);
        Valors->OnEnter = [this](TObject*) { SetEditState(Valors->Col() == 0 ? 2 : 3); };
        ArrangeButtons();
        Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    }
    // Blank rows between filled ones are kept, so index r stays grid row r + 1, which refuse()
    // relies on. At least one row remains, even a blank one.
    std::vector<TValueRow> Rows() const {
        std::vector<TValueRow> rows;
        for (int r = 1; r < Valors->RowCount(); ++r) rows.push_back({Valors->Cells(0, r), Valors->Cells(1, r)});
        // The grid's blank last rows are no rows.
        while (rows.size() > 1 && Trim(rows.back().Value).empty() && Trim(rows.back().Text).empty()) rows.pop_back();
        return rows;
    }
    // Closes the open cell first, so that what was just typed takes part in the checks. They run
    // in the order clash, missing text, repeated text, and the first hit ends the click. values_
    // is written after they have passed.
    void AceptarClick() {
        if (Valors->EditorVisible() && !Valors->CloseEditor()) {
            ModalResult = mrNone;
            return;
        }
        if (!Valors->Enabled()) return;
        const std::vector<TValueRow> rows = Rows();
        // This check and the two below give the index of the offending row, or a negative number
        // when there is none.
        int row = BlankValueClash(rows);
        if (row >= 0) {
            ShowMessageByNumber(396, 4, dbOK, 0, static_cast<uint16_t>(Tag));
            return refuse(0, row);
        }
        row = ValueWithoutText(rows);
        if (row >= 0) {
            // Without a translated text the message is the bare value: "%s" with value "3" reads
            // "3".
            std::string t = text(465, "%s");
            const size_t at = t.find("%s");
            if (at != std::string::npos) t.replace(at, 2, rows[static_cast<size_t>(row)].Value);
            ShowMessageBox(t, 4, dbOK, 0, text(static_cast<int>(Tag), ""));
            return refuse(1, row);
        }
        row = RepeatedText(rows);
        if (row >= 0) {
            ShowMessageByNumber(466, 4, dbOK, 0, static_cast<uint16_t>(Tag));
            return refuse(1, row);
        }
        values_ = ValueListOfRows(rows, numeric_);
    }
    const std::string& Values() const { return values_; }
    TZQ7SGrid* Valors;

    // In the grid INI puts the cell's stored text back in its editor (the
    // caret at the start), or takes the caret there; FIN closes the editor.
    void INIClick() override {
        if (EditState < 2) return TTextDialog::INIClick();
        TWinControl* editor = Valors->InplaceEditor();
        if (!Valors->EditorVisible() || !editor) return;
        auto* e = static_cast<TCustomEdit*>(editor);
        // With the caret at position 3 the first press moves it to 0; a press with it at 0 and
        // nothing selected restores the stored text.
        if (e->SelStart() == 0 && e->SelLength() == 0) e->SetText(Valors->Cells(Valors->Col(), Valors->Row()));
        else e->SetSelStart(0);
    }
    void FINClick() override {
        // The editor closes before the base method sets state 0 and moves the focus to OK.
        if (EditState >= 2 && Valors->EditorVisible()) Valors->CloseEditor();
        TTextDialog::FINClick();
    }

private:
    // Keeps the dialog open by clearing the ModalResult of the OK click, then shows the cell at
    // fault. Row counts from 0 in Rows(); the + 1 steps over the header.
    void refuse(int Column, int Row) {
        ModalResult = mrNone;
        Valors->MoveTo(Column, Row + 1);
        if (Valors->CanFocus()) Valors->SetFocus();
    }
    std::string kind_, length_, values_;
    bool numeric_ = false;
};

}  // namespace

// A page, a free label or a frame is handled here; whatever else findItem recognises goes to
// EditFieldProperties. Does nothing when result_ is zero or more, or when there is no current
// page.
void TZQ7MANTXF::ShowProperties() {
    if (result_ >= 0) return;
    TScrollBox* box = CurrentScrollBox();
    if (!box) return;
    const int page = PageOfBox(box);
    TControl* target = selection_.empty() ? static_cast<TControl*>(box) : selection_.front()->Target();
    // A field's label points at its control through FocusControl, so choosing either opens the
    // field's dialog. A label without it is taken as a free one.
    if (auto* l = dynamic_cast<TLabel*>(target); l && l->FocusControl) target = l->FocusControl;
    if (target == box) {
        // The literal is split after \xF1 because the next letter, a, is itself a hex digit and
        // would be read as part of the escape.
        TTextDialog d(492, "Propiedades Pesta\xF1" "a", 23057, definition_.Pages[page].Caption);
        d.ArrangeButtons();
        placeOver(d, *this);
        if (d.ShowModal() != mrOk) return;
        // The caption lives in two places, the stored definition and the visible page, and both
        // must change together.
        definition_.Pages[page].Caption = d.Texto->Text();
        HojaCamposAnadidos[page]->Caption = d.Texto->Text();
        PageControlMantX->Invalidate();
        modified_ = true;
        return;
    }
    int p = -1, item = -1;
    TDesignPart part = TDesignPart::Control;
    if (!findItem(target, p, item, part)) return;
    // A reference into definition_, so the assignments below change the page's definition
    // directly.
    TOldExtraItem& it = definition_.Pages[p].Items[static_cast<size_t>(item)];
    if (it.Kind == TExtraItemKind::Label || it.Kind == TExtraItemKind::Frame) {
        const bool frame = it.Kind == TExtraItemKind::Frame;
        TTextDialog d(frame ? 493 : 490, frame ? "Propiedades Marco" : "Propiedades Etiqueta", frame ? 23059 : 23058,
                      it.Text);
        d.ArrangeButtons();
        placeOver(d, *this);
        if (d.ShowModal() != mrOk) return;
        it.Text = d.Texto->Text();
        // The target's class isn't known here; a cast that doesn't match gives null and is
        // skipped.
        if (auto* l = dynamic_cast<TLabel*>(target)) l->SetCaption(it.Text);
        if (auto* f = dynamic_cast<TZQ7Marc*>(target)) f->SetCaption(it.Text);
        if (auto* f = dynamic_cast<tCExtraMarc*>(target)) f->SetCaption(it.Text);
        modified_ = true;
        return;
    }
    EditFieldProperties(p, item);
}

// Applies the dialog's result in place: label first, then the control, then the selection. Items
// and bound_ run in parallel, so the same index must mean the same field in both.
void TZQ7MANTXF::EditFieldProperties(int Page, int Item) {
    TOldExtraItem& it = definition_.Pages[Page].Items[static_cast<size_t>(Item)];
    const int file = FileNumberOfName(definition_.FileName);
    int kind = 0, size = 0, decimals = 0;
    std::string kindText, lengthText;
    // If the field isn't found both texts stay empty, and the dialog treats it as a text of length
    // 1.
    if (FindAddedField(file, it.Field, kind, size, decimals)) {
        kindText = kind == tCaracter ? "A" : kind == tData ? "F" : kind == ttMemo ? "M" : "N";
        // Size 10 with 2 decimals gives "10.2", and size 5 with none gives "5.0"; TFieldDialog
        // recognises a number by that dot.
        lengthText = kind == ttMemo ? "" : kind == tCaracter || kind == tData ? IntToStr(size)
                                                                             : IntToStr(size) + "." + IntToStr(decimals);
    }
    TFieldDialog d(it, kindText, lengthText);
    placeOver(d, *this);
    if (d.ShowModal() != mrOk) return;
    modified_ = true;
    // Comes before the label or control is freed below, since the selection's entries lead to
    // those controls.
    ClearSelection();
    TScrollBox* box = ScrollBox[Page];
    // Item positions are kept for the unscrolled page, the controls' for the visible part: LabelY
    // 300 with the box scrolled by 120 is placed at 180.
    const int s = box->VertPosition();
    ItemControls& b = bound_[Page][static_cast<size_t>(Item)];
    const std::string label = d.Texto->Text();
    it.LabelText = label;
    if (b.Label) {
        if (!Trim(label).empty()) {
            b.Label->SetCaption(label);
        } else {
            // The pointer in bound_ is cleared with the label, because the code below tests
            // b.Label before using it.
            freeControl(b.Label);
            b.Label = nullptr;
        }
    } else if (!Trim(label).empty()) {
        // Must run before LabelX and LabelY are read for the new label.
        PlaceRestoredLabel(it);
        auto* l = new TLabel(this);
        l->SetParent(box);
        l->SetCaption(label);
        l->SetBounds(it.LabelX, it.LabelY - s, std::max(8, static_cast<int>(label.size()) * 8 + 4), 17);
        // Puts the label behind its sibling widgets, so it doesn't cover a control it overlaps.
        if (l->Handle()) l->Handle()->lower();
        l->FocusControl = dynamic_cast<TWinControl*>(b.Control);
        hookControl(l);
        b.Label = l;
    }
    if (it.Kind == TExtraItemKind::Edit && b.Control) {
        it.Values = d.Values();
        TControl* old = b.Control;
        TWinControl* made = nullptr;
        // Three cases: no list on a drop-down makes a plain edit, a list makes a new drop-down
        // even over an old one, and no list on another control leaves made null and the control as
        // it was.
        if (Trim(it.Values).empty() && dynamic_cast<TZQ7ComboBox*>(old)) {
            auto* e = new TZQ7Edit(this);
            e->SetParent(box);
            e->SetEditTipus(static_cast<TZQ7TipusEdit>(kind));
            e->SetMaxLength(size);
            e->SetBounds(old->Left(), old->Top(), EditorWidthForLength(size), e->Handle()->sizeHint().height() - 2);
            made = e;
        } else if (!Trim(it.Values).empty()) {
            // A list: a drop-down, made again with the list's values and texts.
            auto* c = new TZQ7ComboBox(this);
            c->SetParent(box);
            c->SetBounds(old->Left(), old->Top(), old->Width(), c->Height());
            FillComboFromValueList(c, it.Values);
            made = c;
        }
        if (made) {
            made->SetName("");
            // The old control goes before the new one takes the field's name, so that two controls
            // don't carry it at once.
            freeControl(old);
            made->SetName("CAMP_AFEGIT_" + it.Field);
            // Without this the label would still point at the freed control, and ShowProperties
            // follows that pointer.
            if (b.Label) b.Label->FocusControl = made;
            hookControl(made);
            b.Control = made;
        }
    }
    // ClearSelection dropped the marks, so the field is selected again, control and label
    // together.
    if (b.Control) {
        SelectControl(b.Control);
        PlaceHandles(b.Control);
    }
    if (b.Label) {
        SelectControl(b.Label);
        PlaceHandles(b.Label);
    }
    SetHandlesHidden(false);
}
