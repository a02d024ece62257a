/*
 * Searches a grid's column for a value, or replaces the column's values in the records that meet a
 * condition. Both work on Taula, a second table object opened on the grid's file with the grid's
 * filter and order, so the grid's own record moves only when a search finds something. Prepare has
 * to come first: it opens Taula, fills the column list and sets ModeSubstitucio, which decides
 * what is shown and what OK does. In search mode OK only checks the value and closes the window,
 * and RunSearch does the walking, also for later repeats; in replace mode OK runs the whole
 * replacement through TGridReplace.
 */
#include "maintenance/windows/GridSearchWindow.h"

#include <QComboBox>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/db/DB.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Null, hidden and disabled controls are passed over, so callers need not know which editors the
// current mode shows.
void focusIfCan(TWinControl* C) {
    if (C && C->Visible() && C->CanFocus()) C->SetFocus();
}

// Owner frees the label, Parent shows it. The size is a default that a caller may change
// afterwards, as the constructor does for Titol.
TLabel* label(TForm* Owner, TWinControl* Parent, const char* Name, int Tag, const std::string& Caption, int Left,
              int Top) {
    auto* l = new TLabel(Owner);
    l->SetName(Name);
    l->SetParent(Parent);
    l->Tag = Tag;
    l->SetCaption(Caption);
    l->SetBounds(Left, Top, 160, 18);
    return l;
}

// Decides how RunSearch compares: these types by value, the others, dates included, by their text.
bool isNumberField(TFieldType t) {
    switch (t) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
            return true;
        default: return false;
    }
}

// A number typed by a person: a decimal comma as well as a point.
bool readTypedNumber(const std::string& Text, double& Value) {
    std::string t = Trim(Text);
    // A comma makes the points thousands marks: "1.234,5" becomes "1234.5". Without a comma the
    // text stays as typed, so "1.234" is read as a number with three decimals.
    if (t.find(',') != std::string::npos) {
        std::string plain;
        for (char c : t)
            if (c != '.') plain += c == ',' ? '.' : c;
        t = plain;
    }
    return TryTextToNumber(t, Value);
}

}  // namespace

// The grid is the window's owner and also the source of its table and columns through grid_, so
// the window must not outlive it.
TZQ7FinestraBusca::TZQ7FinestraBusca(TZQ7DBGrid* Grid) : TForm(Grid), grid_(Grid) {
    SetName("ZQ7FinestraBusca");
    BorderStyle = bsSingle;
    KeyPreview = true;
    HelpContext = 23300;
    SetCaption(" Buscar / Substituir");
    SetBounds(0, 0, 520, 230);
    Position = poScreenCenter;
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Requadre->SetBounds(5, 2, 508, 180);
    Panel = new TPanel(this);
    Panel->SetName("Panel");
    Panel->SetParent(this);
    Panel->SetBounds(8, 5, 502, 174);
    Titol = label(this, Panel, "Titol", 0, "Buscar", 8, 6);
    Titol->Alignment = taCenter;
    Titol->SetBounds(8, 6, 486, 20);
    LCamp = label(this, Panel, "LCamp", 185, "Campo", 8, 36);
    ComboDescCamps = new TZQ7ComboBox(this);
    ComboDescCamps->SetName("ComboDescCamps");
    ComboDescCamps->SetParent(Panel);
    ComboDescCamps->SetBounds(172, 34, 320, 22);
    ComboDescCamps->SetTabOrder(0);
    LValor = label(this, Panel, "LValor", 196, "Valor", 8, 64);
    EditorAlfaNumeric = new TZQ7Edit(this);
    EditorAlfaNumeric->SetName("EditorAlfaNumeric");
    EditorAlfaNumeric->SetParent(Panel);
    EditorAlfaNumeric->SetBounds(172, 62, 320, 22);
    EditorAlfaNumeric->SetTabOrder(1);
    // Lies exactly over LValor, and Substituir over EditorAlfaNumeric; ConfigureValueEditor shows
    // one pair at a time. CheckDesdeInicio shares its row with the condition editor in the same
    // way.
    LSubstituir = label(this, Panel, "LSubstituir", 228, "Substituir por", 8, 64);
    Substituir = new TZQ7Edit(this);
    Substituir->SetName("Substituir");
    Substituir->SetParent(Panel);
    Substituir->HelpContext = 23321;
    Substituir->SetBounds(172, 62, 320, 22);
    Substituir->SetTabOrder(2);
    CheckDesdeInicio = new TZQ7CheckBox(this);
    CheckDesdeInicio->SetName("CheckDesdeInicio");
    CheckDesdeInicio->SetParent(Panel);
    CheckDesdeInicio->Tag = 192;
    CheckDesdeInicio->SetCaption("Desde el Principio");
    CheckDesdeInicio->SetBounds(172, 92, 200, 22);
    CheckDesdeInicio->SetTabOrder(3);
    LCondicions = label(this, Panel, "LCondicions", 197, "Condiciones Substituci\xF3n", 8, 94);
    Condicions = new TZQ7Edit(this);
    Condicions->SetName("Condicions");
    Condicions->SetParent(Panel);
    Condicions->HelpContext = 23322;
    Condicions->SetBounds(172, 92, 320, 22);
    Condicions->SetTabOrder(4);
    BotoF1 = new TZQ7BotoF1(this);
    BotoF1->SetName("BotoF1");
    BotoF1->SetParent(this);
    BotoF1->Tag = 157;
    BotoF1->SetBounds(8, 188, 34, 34);
    BotoF3 = new TZQ7BotoF3(this);
    BotoF3->SetName("BotoF3");
    BotoF3->SetParent(this);
    BotoF3->Tag = 162;
    BotoF3->SetEnabled(false);
    BotoF3->SetBounds(44, 188, 34, 34);
    Aceptar = new TZQ7BotoAceptar(this);
    Aceptar->SetName("Aceptar");
    Aceptar->SetParent(this);
    Aceptar->Tag = 100;
    Aceptar->SetCaption("OK");
    Aceptar->SetBounds(406, 188, 52, 34);
    Aceptar->SetTabOrder(5);
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Cancelar = new TZQ7BotoSalir(this);
    Cancelar->SetName("Cancelar");
    Cancelar->SetParent(this);
    Cancelar->Tag = 166;
    Cancelar->SetCaption("SAL");
    Cancelar->Cancel = true;
    Cancelar->ModalResult = mrCancel;
    Cancelar->SetBounds(460, 188, 52, 34);
    Cancelar->SetTabOrder(6);
    // Enter moves on to OK; on OK it accepts.
    for (TZQ7Edit* e : {EditorAlfaNumeric, Substituir, Condicions}) e->ManualIntroRetro = true;
    for (TZQ7Edit* e : {EditorAlfaNumeric, Substituir})
        e->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
            if (Key != VK_RETURN) return;
            // The key is used up here, so Enter has no second effect after the focus has moved.
            Key = 0;
            if (ModeSubstitucio) focusIfCan(Condicions);
            else focusIfCan(Aceptar);
        };
    Condicions->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key != VK_RETURN) return;
        Key = 0;
        focusIfCan(Aceptar);
    };
    ComboDescCamps->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key != VK_RETURN) return;
        Key = 0;
        // The new column has to be taken over before the focus moves, because the editor's maximum
        // length depends on it.
        ColumnaBusca = SelectedFieldNumber();
        ConfigureValueEditor();
        FocusValueEditor();
    };
    Taula = new TZQ7Taula(this);
    Taula->DropTempIndexOnClose = true;
}

// CloseTable lets no exception out, which a destructor needs.
TZQ7FinestraBusca::~TZQ7FinestraBusca() { CloseTable(); }

// Fallback serves both when no language is loaded and when its text is blank, so a caption is not
// left empty by a gap in the translations.
std::string TZQ7FinestraBusca::text(int Number, const std::string& Fallback) const {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

void TZQ7FinestraBusca::CloseTable() {
    if (Taula && Taula->Active()) {
        try {
            Taula->Close();
        } catch (...) {
        }
    }
}

// Called before each search and replacement as well as by Prepare, so that Taula follows a grid
// whose table, filter or order has changed meanwhile. False means that the grid has no table or no
// file number.
bool TZQ7FinestraBusca::openTable() {
    TZQ7Taula* source = grid_->Table();
    const int n = grid_->FileNumber();
    if (!source || n < 0) return false;
    // Another folder or table name means another file: the old one is closed first, and the block
    // below then opens the new one.
    if (Taula->Active() && (Taula->Subdir() != source->Subdir() || Taula->TableName() != source->TableName()))
        CloseTable();
    if (!Taula->Active()) {
        Taula->SetName(source->Name() + "_Busca");
        Taula->SetSubdir(source->Subdir());
        Taula->SetTableName(source->TableName());
        Taula->OpenWithRetry();
        SetupIndexes(Taula);
    }
    // The grid's filter and order.
    Taula->SetFiltered(false);
    // The text is changed while filtering is off, so the old and new filter settings do not mix;
    // filtering then goes on only if the grid has it on.
    Taula->SetFilterText(source->Filter());
    Taula->SetFiltered(source->Filtered());
    // When Taula cannot take the grid's index the search still runs, but may meet the records in
    // another order than the grid shows.
    try {
        Taula->SetIndexName(source->IndexName());
    } catch (...) {
    }
    return true;
}

bool TZQ7FinestraBusca::Prepare(int Column, bool Replace) {
    if (!openTable()) return false;
    ModeSubstitucio = Replace;
    ComboDescCamps->Combo()->clear();
    columns_.clear();
    int chosen = -1;
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        const TZQ7DBColumn& c = grid_->Column(i);
        ComboDescCamps->AddItem(c.Title.empty() ? c.FieldName : c.Title);
        columns_.push_back(i);
        // Ends on Column itself, or on the last column when Column is too high: with 5 columns, 9
        // selects entry 4. A negative Column selects nothing.
        if (i <= Column) chosen = static_cast<int>(columns_.size()) - 1;
    }
    ComboDescCamps->SetItemIndex(chosen);
    ColumnaBusca = SelectedFieldNumber();
    HelpContext = Replace ? 23320 : 23310;
    Titol->SetCaption(Replace ? text(228, "Substituir") : text(227, "Buscar"));
    const std::string fileTitle = grid_->Table() ? grid_->Table()->TableName() : std::string();
    SetCaption(" " + (Replace ? text(228, "Substituir") : text(227, "Buscar")) + " - " + fileTitle);
    EditorAlfaNumeric->SetText("");
    Substituir->SetText("");
    Condicions->SetText("");
    CheckDesdeInicio->SetChecked(true);
    // The visibility must be settled before the focus, since focusIfCan passes over a hidden
    // editor.
    ConfigureValueEditor();
    FocusValueEditor();
    return true;
}

// The answer is an index into the grid's columns, not a field number of the table; -1 when nothing
// is selected.
int TZQ7FinestraBusca::SelectedFieldNumber() const {
    const int i = ComboDescCamps->ItemIndex();
    return i >= 0 && i < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(i)] : -1;
}

void TZQ7FinestraBusca::ConfigureValueEditor() {
    LCondicions->SetVisible(ModeSubstitucio);
    Condicions->SetVisible(ModeSubstitucio);
    Substituir->SetVisible(ModeSubstitucio);
    LSubstituir->SetVisible(ModeSubstitucio);
    // A replacement keeps to the column given to Prepare; only a search lets the user pick
    // another.
    ComboDescCamps->SetEnabled(!ModeSubstitucio);
    EditorAlfaNumeric->SetVisible(!ModeSubstitucio);
    LValor->SetVisible(!ModeSubstitucio);
    CheckDesdeInicio->SetVisible(!ModeSubstitucio);
    if (ModeSubstitucio) return;
    const int column = SelectedFieldNumber();
    if (column < 0) return;
    // The field definition's size goes before the table field's own. A field without a size gives
    // 0, which sets no limit.
    if (TCampoDef* def = grid_->FieldDefinition(grid_->Column(column).FieldName)) {
        EditorAlfaNumeric->SetMaxLength(def->Size);
    } else if (TField* f = grid_->ColumnField(column)) {
        EditorAlfaNumeric->SetMaxLength(f->Size > 0 ? f->Size : 0);
    }
}

void TZQ7FinestraBusca::FocusValueEditor() {
    TWinControl* editor = ModeSubstitucio ? static_cast<TWinControl*>(Substituir) : EditorAlfaNumeric;
    // Before the window shows, the control it opens on.
    if (!Visible()) SetActiveControl(editor);
    else focusIfCan(editor);
}

void TZQ7FinestraBusca::AceptarClick() {
    if (ModeSubstitucio) {
        // RunReplace sets ModalResult itself once it has run, so a wrong formula or a cancelled
        // question leaves the window open.
        RunReplace();
        return;
    }
    ColumnaBusca = SelectedFieldNumber();
    if (TField* f = grid_->ColumnField(ColumnaBusca); f && grid_->OnValida) {
        std::string v = EditorAlfaNumeric->Text();
        // A refused value keeps the window open. The handler may also rewrite the value, and the
        // new text goes back into the editor because RunSearch reads it from there.
        if (!grid_->OnValida(f, v)) return;
        EditorAlfaNumeric->SetText(v);
    }
    ModalResult = mrOk;
}

bool TZQ7FinestraBusca::RunSearch(int Direction, bool FromStart) {
    if (ColumnaBusca < 0 || !openTable()) return false;
    TDataSet* gridTable = grid_->DataSet();
    TZQ7Taula* source = grid_->Table();
    if (!gridTable || !source) return false;
    TField* gridField = grid_->ColumnField(ColumnaBusca);
    if (!gridField) return false;
    TField* f = Taula->FindField(gridField->FieldName);
    if (!f) return false;
    const std::string value = EditorAlfaNumeric->Text();
    const bool number = isNumberField(f->DataType());
    double wanted = 0;
    // Text that is no number cannot match a numeric column, so the search ends here without
    // walking the table and without a message.
    if (number && !readTypedNumber(value, wanted)) {
        grid_->EndSearch();
        return false;
    }
    // Directions 2 and 3 walk backwards, other values forwards. Further down, 0 and 3 count as a
    // first search and the rest as a continued one; where the walk begins depends on FromStart
    // alone.
    const bool backwards = Direction == 2 || Direction == 3;
    const long remembered = Taula->RecordBufferRecNo();
    if (FromStart) {
        if (backwards) Taula->Last();
        else Taula->First();
    } else {
        // Continues from the record the grid stands on now, which the user may have changed since
        // the last hit, and steps once so that the same record is not found again.
        Taula->GoToRecord(source->RecordBufferRecNo());
        if (backwards) Taula->Prior();
        else Taula->Next();
    }
    auto matches = [&] {
        // An empty number is no match even when 0 is wanted; the null test comes first because
        // AsFloat would give 0 for it.
        if (number) return !f->IsNull() && f->AsFloat() == wanted;
        return MatchesSearchPattern(value, f->AsString());
    };
    bool found = false;
    // Each direction has its own end test, and with no records in the filter the loop is not
    // entered.
    while (backwards ? !Taula->Bof() : !Taula->Eof()) {
        if (matches()) {
            found = true;
            break;
        }
        if (backwards) Taula->Prior();
        else Taula->Next();
    }
    if (found) {
        const std::string trimmed = Trim(value);
        // Highlighting is for patterns that start with "*", contain "?" or are just "_": "*abc" is
        // highlighted, while "abc" and "abc*" are not.
        if (!number && (trimmed.rfind('*', 0) == 0 || trimmed.find('?') != std::string::npos || trimmed == "_")) {
            grid_->TextRessaltat = FoldAccentsUpper(value);
            grid_->ColumnaRessaltada = ColumnaBusca;
        }
        // The first move of the grid's own table: until here only Taula has walked.
        source->GoToRecord(Taula->RecordBufferRecNo());
        grid_->RefreshRows();
        grid_->Invalidate();
        return true;
    }
    // Taula goes back to where it stood before the search; a number of 0 or less is no record to
    // return to.
    if (remembered > 0) Taula->GoToRecord(remembered);
    const bool first = Direction == 0 || Direction == 3;
    // Only a first search without a hit ends the search; a continued one that runs out leaves it
    // in place, so the other direction can still be tried.
    if (first) grid_->EndSearch();
    ShowMessageBox(first ? text(233, "No se ha encontrado ning\xFAn registro") : text(232, "No hay m\xE1s registros"),
                   dkInformation, dbOK, 0, Caption());
    return false;
}

void TZQ7FinestraBusca::RunReplace() {
    const int column = SelectedFieldNumber();
    TField* gridField = grid_->ColumnField(column);
    if (!gridField || !openTable()) return;
    const std::string fieldName = gridField->FieldName;
    TCampoDef* def = grid_->FieldDefinition(fieldName);
    // Copy counts from 1, so the replacement gets the first five characters of the table's name.
    TGridReplace replace(*Taula, Copy(grid_->Table()->Name(), 1, 5), fieldName, def);
    const TReplaceCheck check = replace.Prepare(Condicions->Text(), Substituir->Text());
    const std::string formulaError = text(40445, "La expresi\xF3n no es correcta.") +
                                     (replace.LastError().empty() ? "" : "\n" + replace.LastError());
    // Run is reached only with Ready. In the other cases the focus goes to the editor at fault and
    // the window stays open for a correction.
    switch (check) {
        case TReplaceCheck::Ready: break;
        case TReplaceCheck::ConditionFails:
        case TReplaceCheck::ConditionNotBoolean:
            ShowMessageBox(formulaError, dkInformation, dbOK, 0, Caption());
            SoundBeep(0);
            focusIfCan(Condicions);
            return;
        case TReplaceCheck::SubstitutionFails:
            ShowMessageBox(formulaError, dkInformation, dbOK, 0, Caption());
            focusIfCan(Substituir);
            return;
        case TReplaceCheck::WrongType:
            SoundBeep(0);
            focusIfCan(Substituir);
            return;
    }
    // The literal is split after \xBF and \xFA because a hex escape takes in all hex digits that
    // follow, and "C" and "a" are such digits. Only the answer 1, the OK button, goes on.
    if (ShowMessageBox(text(198, "Se sustituir\xE1 el campo " + fieldName +
                                     " en todos los registros que cumplan la condici\xF3n. \xBF" "Contin\xFA" "a?"),
                       dkInformation, dbOK | dbCancel, 0, Caption()) != 1)
        return;
    // Lets the grid's own value check apply to each replacement too; without a handler on the
    // grid, replace.OnValida stays unset.
    if (grid_->OnValida)
        replace.OnValida = [this](TField& Field, std::string& Text) { return grid_->OnValida(&Field, Text); };
    // Lets the program go on drawing and answering during a long run.
    replace.ProcessMessages = [] { Application->ProcessMessages(); };
    try {
        LastSkips = replace.Run();
    } catch (...) {
        // Records may have been changed before the error, so the grid is read again and the window
        // closes before the exception goes on to the caller.
        if (TDataSet* ds = grid_->DataSet()) ds->Refresh();
        grid_->Invalidate();
        ModalResult = mrOk;
        throw;
    }
    // The changes went in through Taula, so the grid's own data set must be read again to show
    // them.
    if (TDataSet* ds = grid_->DataSet()) ds->Refresh();
    grid_->RefreshRows();
    grid_->Invalidate();
    // The records left as they were are named, never skipped in silence.
    if (!LastSkips.empty())
        ShowMessageBox(ReplaceSkipsMessage(LastSkips), dkWarning, dbOK, 0, Caption() + " - registros no modificados");
    ModalResult = mrOk;
}

void TZQ7FinestraBusca::KeyPress(char& Key) {
    // Escape closes the window from whichever control has the focus, because KeyPreview gives the
    // form the key first.
    if (Key == 27) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    TForm::KeyPress(Key);
}
