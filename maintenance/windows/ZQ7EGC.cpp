#include "maintenance/windows/ZQ7EGC.h"

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"

namespace {

std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

TZQ7SGrid* list(TForm* Owner, const char* Name, int Left, int Width) {
    auto* g = new TZQ7SGrid(Owner);
    g->SetName(Name);
    g->SetParent(Owner);
    g->SetColCount(2);
    g->FixedCols = 0;
    g->FixedRows = 1;
    g->RowSelect = true;
    g->Escritura = false;
    g->PermetInserir = false;
    g->SetBounds(Left, 40, Width, 320);
    return g;
}

}  // namespace

TZQ7EGCF::TZQ7EGCF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7EGCF");
    KeyPreview = true;
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 755, 480);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(this);
    Titol->Alignment = taCenter;
    Titol->SetBounds(10, 10, 735, 22);
    Disponibles = list(this, "Disponibles", 10, 380);
    Disponibles->ColWidths = {84, 380 - 84 - 20};
    Disponibles->SetCells(0, 0, text(306, "Campo"));
    Disponibles->SetCells(1, 0, text(307, "T\xEDtulo"));
    Presentados = list(this, "Presentados", 420, 305);
    Presentados->ColWidths = {260, 0};
    Presentados->ColumnesNoVisibles = 1;
    Presentados->SetCells(0, 0, text(307, "Campos Visibles"));
    LCondicions = new TLabel(this);
    LCondicions->SetName("LCondicions");
    LCondicions->SetParent(this);
    LCondicions->SetCaption(text(349, "Condici\xF3n"));
    LCondicions->SetBounds(10, 374, 80, 18);
    EditCondiciones = new TZQ7Edit(this);
    EditCondiciones->SetName("EditCondiciones");
    EditCondiciones->SetParent(this);
    EditCondiciones->ManualIntroRetro = true;
    EditCondiciones->SetBounds(96, 372, 649, 22);
    BotoCampsIni = new TZQ7Boto2Lin(this);
    BotoCampsIni->SetName("BotoCampsIni");
    BotoCampsIni->SetParent(this);
    BotoCampsIni->SetCaption2Lin(text(331, "Campos#Iniciales"));
    BotoCampsIni->SetBounds(8, 436, 100, 34);
    BotoCampsIni->OnClick = [this](TObject*) { InitialFields(); };
    BotoCampoFijo = new TZQ7Boto2Lin(this);
    BotoCampoFijo->SetName("BotoCampoFijo");
    BotoCampoFijo->SetParent(this);
    BotoCampoFijo->SetCaption2Lin(text(344, "Campo#Fijo"));
    BotoCampoFijo->SetBounds(110, 436, 100, 34);
    BotoCampoFijo->OnClick = [this](TObject*) { FixedField(); };
    BotoINS = new TZQ7BotoINS(this);
    BotoINS->SetName("BotoINS");
    BotoINS->SetParent(this);
    BotoINS->SetBounds(560, 436, 34, 34);
    BotoINS->OnClick = [this](TObject*) { AddSelected(); };
    BotoDEL = new TZQ7BotoDEL(this);
    BotoDEL->SetName("BotoDEL");
    BotoDEL->SetParent(this);
    BotoDEL->SetBounds(596, 436, 34, 34);
    BotoDEL->OnClick = [this](TObject*) { DeleteVisible(); };
    BotoAceptar = new TZQ7BotoAceptar(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->SetCaption("OK");
    BotoAceptar->SetBounds(642, 436, 52, 34);
    BotoAceptar->OnClick = [this](TObject*) { AceptarClick(); };
    BotoSortir = new TZQ7BotoSalir(this);
    BotoSortir->SetName("BotoSortir");
    BotoSortir->SetParent(this);
    BotoSortir->SetCaption("SAL");
    BotoSortir->Cancel = true;
    BotoSortir->ModalResult = mrCancel;
    BotoSortir->SetBounds(696, 436, 52, 34);
}

void TZQ7EGCF::Configure(TZQ7DBGrid* Grid, int FileNumber, int OrderCount, int Fixed, bool ConditionVisible,
                         const std::string& Condition, bool ImagesVisible, bool ImagesChecked) {
    if (OrderCount > 0) throw Exception("The global edit's additional index orders are not built");
    if (ImagesVisible || ImagesChecked) throw Exception("The global edit's images column is not built");
    if (!Grid || FileNumber < 0 || FileNumber >= ZQ7FitxersCount) throw Exception("The global edit has no file");
    grid_ = Grid;
    fileNumber_ = FileNumber;
    FixedCount = Fixed;
    const ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    Titol->SetCaption(text(301, "Campos de la Edici\xF3n Global"));
    SetCaption(" " + text(308, "Fichero de") + " " + entry.Name);
    HelpContext = ConditionVisible ? 23330 : 23040;
    LCondicions->SetVisible(ConditionVisible);
    EditCondiciones->SetVisible(ConditionVisible);
    EditCondiciones->SetText(Condition);
    // The fields the file offers to the global edit.
    std::vector<std::pair<std::string, std::string>> offered;  // name, title
    if (entry.FieldDefs)
        for (int i = 0; i < entry.FieldDefs->Count(); ++i) {
            const TCampoDef& d = entry.FieldDefs->GetItem(i);
            if (d.Detail != 1 && d.Detail != 2) continue;
            std::string title = Trim(FieldCaptionHook(FileNumber, i));
            if (i < entry.BaseFieldCount && title.empty()) continue;
            if (i >= entry.BaseFieldCount) title = d.Name;
            offered.emplace_back(d.Name, title);
        }
    Disponibles->SetRowCount(std::max<int>(2, static_cast<int>(offered.size()) + 1));
    for (size_t i = 0; i < offered.size(); ++i) {
        Disponibles->SetCells(0, static_cast<int>(i) + 1, offered[i].first);
        Disponibles->SetCells(1, static_cast<int>(i) + 1, offered[i].second);
    }
    Disponibles->SetRow(1);
    // The grid's columns, then the end row.
    std::vector<std::pair<std::string, std::string>> shown;  // title, name
    for (int c = 0; c < Grid->ColumnCount(); ++c) {
        const TZQ7DBColumn& col = Grid->Column(c);
        shown.emplace_back(col.Title.empty() ? col.FieldName : col.Title, col.FieldName);
    }
    fillVisible(shown);
}

void TZQ7EGCF::addVisible(int Row, const std::string& Title, const std::string& Name) {
    if (Row >= Presentados->RowCount()) Presentados->SetRowCount(Row + 1);
    else Presentados->InsertRowAt(Row);
    Presentados->SetCells(0, Row, Title);
    Presentados->SetCells(1, Row, Name);
}

std::vector<std::string> TZQ7EGCF::VisibleFields() const {
    std::vector<std::string> names;
    for (int r = 1; r < Presentados->RowCount(); ++r)
        if (!Trim(Presentados->Cells(1, r)).empty() && !Trim(Presentados->Cells(0, r)).empty())
            names.push_back(Presentados->Cells(1, r));
    return names;
}

void TZQ7EGCF::AddSelected() {
    const int from = Disponibles->Row();
    if (from < 1 || from >= Disponibles->RowCount()) return;
    int at = Presentados->Row();
    if (at < 1) at = 1;
    if (at <= FixedCount) at = FixedCount + 1;
    if (at >= Presentados->RowCount()) at = Presentados->RowCount() - 1;
    addVisible(at, Disponibles->Cells(1, from), Disponibles->Cells(0, from));
    Presentados->SetRow(at + 1);
}

void TZQ7EGCF::DeleteVisible() {
    const int row = Presentados->Row();
    // The end row stays.
    if (row < 1 || row >= Presentados->RowCount() - 1) {
        SoundBeep(0);
        return;
    }
    Presentados->DeleteRows(row, row);
    if (row <= FixedCount) --FixedCount;
}

void TZQ7EGCF::fillVisible(const std::vector<std::pair<std::string, std::string>>& Rows) {
    Presentados->SetRowCount(static_cast<int>(Rows.size()) + 2);
    for (size_t i = 0; i < Rows.size(); ++i) {
        Presentados->SetCells(0, static_cast<int>(i) + 1, Rows[i].first);
        Presentados->SetCells(1, static_cast<int>(i) + 1, Rows[i].second);
    }
    const int end = static_cast<int>(Rows.size()) + 1;
    Presentados->SetCells(0, end, text(304, "(Fin de la lista)"));
    Presentados->SetCells(1, end, "");
    Presentados->SetRow(1);
}

void TZQ7EGCF::InitialFields() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (int r = 1; r < Disponibles->RowCount(); ++r)
        if (!Disponibles->Cells(0, r).empty()) rows.emplace_back(Disponibles->Cells(1, r), Disponibles->Cells(0, r));
    fillVisible(rows);
    FixedCount = 2;
}

void TZQ7EGCF::FixedField() {
    const int row = Presentados->Row();
    if (row < 1 || row >= Presentados->RowCount() - 1) return;
    FixedCount = row <= FixedCount ? row - 1 : row;
}

void TZQ7EGCF::AceptarClick() {
    // The visible fields become the grid's layout, with the fixed columns.
    TZQ7DBGrid layout(this);
    layout.SetVisible(false);
    layout.SetDataSource(grid_->GetDataSource());
    for (const std::string& name : VisibleFields()) layout.AddColumn(name);
    layout.SetFixedCols(std::min<int>(FixedCount, layout.ColumnCount()));
    SaveGridLayout(layout, fileNumber_, std::string(1, ZQ7GLOB->UserLetter), false, EditCondiciones->Text(), 0, false);
    layout.SetDataSource(nullptr);
    ModalResult = mrOk;
}

void TZQ7EGCF::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_RETURN && Disponibles->Focused()) {
        Key = 0;
        AddSelected();
        return;
    }
    if (Key == VK_DELETE && Presentados->Focused()) {
        Key = 0;
        DeleteVisible();
        return;
    }
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    TForm::KeyDown(Key, Shift);
}
