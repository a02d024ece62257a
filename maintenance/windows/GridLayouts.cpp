/*
 * Builds, saves and titles the columns of a data grid. Loading takes the stored layout of the
 * table and user when its file exists; otherwise the maintenance grid gets columns made from the
 * table's field definitions, and a grid with key columns of its own stays as it is. Titles are a
 * second step, because they need the columns in place and the title fitting needs the titles.
 * Definitions, program name and colours come from the shared ZQ7GLOB, and ColumnesModificades is
 * cleared after a load or a successful save.
 */
#include "maintenance/windows/GridLayouts.h"

#include <QFont>
#include <QFontMetrics>

#include <algorithm>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"
#include "xbase/GridLayoutFile.h"
#include "xbase/ZQ7TAULA.h"

// FormatColumn reads this pointer anew for each column, so it has to be set before the layouts
// load; columns formatted earlier keep their format.
void (*DisplayFormatHook)(TZQ7Taula* Table, int FileNumber, const std::string& FieldName) = nullptr;

namespace {

bool IsKirvos() { return UpperCase(ZQ7GLOB->ProgramName) == "KIRVOS"; }

// A number outside 0 to ZQ7FitxersCount - 1 gives null, and Defs and Def pass that on as "no
// definition", so callers need not test the number first.
const ZQ7DefFitx* Entry(int FileNumber) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return nullptr;
    return &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
}

TCampoDefs* Defs(int FileNumber) {
    const ZQ7DefFitx* e = Entry(FileNumber);
    return e ? e->FieldDefs.get() : nullptr;
}

TCampoDef* Def(int FileNumber, const std::string& FieldName) {
    TCampoDefs* d = Defs(FileNumber);
    if (!d) return nullptr;
    const int i = d->IndexOf(FieldName);
    return i < 0 ? nullptr : &d->GetItem(i);
}

// Unset Tag names are skipped; otherwise a column without a field name would count as a key
// column.
bool KeyColumn(const TZQ7DBGrid& g, const std::string& name) {
    for (const std::string* t : {&g.Tag1Camp, &g.Tag2Camp, &g.Tag3Camp, &g.Tag4Camp, &g.Tag5Camp})
        if (!t->empty() && SameText(*t, name)) return true;
    return false;
}

// The display format and the account-code alignment of a column.
void FormatColumn(TZQ7DBGrid& g, int c, TZQ7Taula* table, int fileNumber) {
    // An error here costs only this column its format or alignment; without the catch it would
    // stop the loading of the whole grid.
    try {
        const std::string name = g.Column(c).FieldName;
        if (DisplayFormatHook) DisplayFormatHook(table, fileNumber, name);
        else SetNumericDisplayFormat(table, fileNumber, name);
        // Edit type 13 gets no numeric format (those cover 1 to 12) and is aligned left instead.
        if (TCampoDef* d = Def(fileNumber, name); d && d->EditType == 13) {
            g.Column(c).AlignmentSet = true;
            g.Column(c).Alignment = taLeftJustify;
        }
    } catch (...) {
    }
}

void AddDefaultColumns(TZQ7DBGrid& g, int fileNumber, TZQ7Taula* table, bool computeWidths) {
    TCampoDefs* defs = Defs(fileNumber);
    if (!defs) return;
    // Cannot be null here: without an entry defs would have been null and the function would have
    // returned already.
    const ZQ7DefFitx* e = Entry(fileNumber);
    QFontMetrics fm(ToQFont(g.Font()));
    const int c = fm.horizontalAdvance('B');
    for (int i = 0; i < defs->Count(); ++i) {
        const TCampoDef& d = defs->GetItem(i);
        if (d.Detail != 1 && d.Detail != 2) continue;
        TZQ7DBColumn& col = g.AddColumn(UpperCase(d.Name));
        const int index = g.ColumnCount() - 1;
        // Without computeWidths, or with an edit type outside 1 to 13, the column keeps the width
        // AddColumn gave it.
        if (computeWidths && d.EditType >= 1 && d.EditType <= 13) {
            std::string title;
            TField* f = table ? table->FindField(d.Name) : nullptr;
            const int number = f ? table->Fields().IndexOf(f) : -1;
            // The text number is CaptionBase plus the field's position in the table counted from
            // 1: with a base of 500 the third field (number 2) takes text 503. When no text is
            // looked up or it is blank, the field name serves as title.
            if (number >= 0 && number < e->FieldCount && !IsKirvos() && ZQ7GLOB->Idioma)
                title = ZQ7GLOB->Idioma->CaptionText(e->CaptionBase + number + 1);
            if (Trim(title).empty()) title = d.Name;
            const int t = fm.horizontalAdvance(QString::fromStdString(title));
            // The wider of data and title wins, plus one character. With c = 8, size 10 and a
            // title of 90 pixels this gives 8 + max(80, 90) = 98, or 8 + max(80, 106) = 114 for a
            // key column.
            col.Width = c + std::max(d.Size * c, KeyColumn(g, d.Name) ? t + 16 : t);
        }
        FormatColumn(g, index, table, fileNumber);
    }
}

// The read columns; the fixed marks count while the columns' running width
// stays within the grid.
void AddColumns(TZQ7DBGrid& g, const TGridLayout& layout, int fileNumber, TZQ7Taula* table) {
    int sum = 0;
    // With a client width of 330 the room is 300: three fixed columns of 100, 150 and 80 pixels
    // add up to 100, 250 and 330, so only the first two stay fixed.
    const int room = g.ClientWidth() - 30;
    for (const TGridLayoutColumn& c : layout.Columns) {
        TZQ7DBColumn& col = g.AddColumn(c.FieldName);
        col.Width = c.Width;
        sum += c.Width;
        // The grid keeps just a number of fixed columns, so the marks have to sit on the leading
        // ones, as SaveGridLayout writes them.
        if (c.Fixed && sum < room) g.SetFixedCols(g.FixedCols() + 1);
        FormatColumn(g, g.ColumnCount() - 1, table, fileNumber);
    }
}

}  // namespace

std::string GridLayoutFileName(const TZQ7DBGrid& Grid, int FileNumber, const std::string& UserLetter,
                               bool AfterKeyColumns, bool ForWriting) {
    // A missing table, data set or owner form goes on as an empty string to the seven-argument
    // function, which makes the name.
    TZQ7Taula* t = Grid.Table();
    TDataSet* ds = Grid.DataSet();
    TComponent* form = Grid.Owner();
    return ::GridLayoutFileName(FileNumber, UserLetter, AfterKeyColumns, ForWriting, t ? t->Subdir() : std::string(),
                                ds ? ds->Filter() : std::string(), form ? form->Name() : std::string());
}

void SaveGridLayout(TZQ7DBGrid& Grid, int FileNumber, const std::string& UserLetter, bool Flag,
                    const std::string& Condition, int FirstColumn, bool AfterKeyColumns) {
    const std::string name = GridLayoutFileName(Grid, FileNumber, UserLetter, AfterKeyColumns, true);
    TGridLayout layout;
    for (int c = std::max(0, FirstColumn); c < Grid.ColumnCount(); ++c)
        layout.Columns.push_back({Grid.Column(c).FieldName, Grid.Column(c).Width, c < Grid.FixedCols()});
    layout.Condition = Condition;
    layout.Flag = Flag;
    WriteGridLayoutFile(name, layout);
    // Reached only when the write did not throw, so a failed save leaves the grid marked as
    // modified.
    Grid.ColumnesModificades = false;
}

void LoadGridLayout(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, bool& Flag, std::string& Condition,
                    int KeepColumns, bool AfterKeyColumns) {
    Condition.clear();
    Flag = false;
    TDataSet* ds = Table ? static_cast<TDataSet*>(Table) : Grid.DataSet();
    // Each way out, the throwing one included, has to enable the controls again, or the grid would
    // stay cut off from its data.
    if (ds) ds->DisableControls();
    try {
        // A negative number asks for formats only: -7 leaves the columns in place and formats them
        // with the definitions of file 7, and no layout file is looked for.
        if (FileNumber < 0) {
            for (int c = 0; c < Grid.ColumnCount(); ++c) FormatColumn(Grid, c, Table, -FileNumber);
        } else {
            const std::string name =
                GridLayoutFileName(Grid, FileNumber, std::string(1, ZQ7GLOB->UserLetter), AfterKeyColumns, false);
            if (ZQ1FileExists(name, true)) {
                const TCursor old = Grid.Cursor();
                Grid.SetCursor(crHourGlass);
                if (KeepColumns <= 0) Grid.ClearColumns();
                else
                    while (Grid.ColumnCount() > KeepColumns) Grid.RemoveColumn(Grid.ColumnCount() - 1);
                // AddColumns counts the fixed columns up from the current number, so it must start
                // at zero.
                Grid.SetFixedCols(0);
                try {
                    // The callback tells the reader whether a stored column name still has a
                    // definition in this file.
                    const TGridLayout layout =
                        ReadGridLayoutFile(name, [&](const std::string& n) { return Def(FileNumber, n) != nullptr; });
                    AddColumns(Grid, layout, FileNumber, Table);
                    Condition = layout.Condition;
                    Flag = layout.Flag;
                } catch (const std::exception& e) {
                    // A damaged or stale layout: the default columns, and the user is told.
                    while (Grid.ColumnCount() > std::max(0, KeepColumns)) Grid.RemoveColumn(Grid.ColumnCount() - 1);
                    Grid.SetFixedCols(0);
                    AddDefaultColumns(Grid, FileNumber, Table, false);
                    Condition.clear();
                    Flag = false;
                    // The cursor is put back before the message, which waits for the user.
                    Grid.SetCursor(old);
                    ShowMessageBox("No se puede leer la disposici\xF3n de columnas " + name + " (" + e.what() +
                                       "): se muestran las columnas por defecto.",
                                   dkWarning, dbOK, 0, std::string());
                }
                Grid.SetCursor(old);
            } else if (!AfterKeyColumns) {
                const TCursor old = Grid.Cursor();
                Grid.SetCursor(crHourGlass);
                Grid.ClearColumns();
                AddDefaultColumns(Grid, FileNumber, Table, true);
                if (!IsKirvos()) Grid.SetFixedCols(2);
                Grid.SetCursor(old);
            }
        }
    } catch (...) {
        if (ds) ds->EnableControls();
        throw;
    }
    if (ds) ds->EnableControls();
    Grid.ColumnesModificades = false;
}

void SetGridColumnTitles(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, int FirstColumn) {
    // A grid with its own title handler does the whole job: the alignment, colours and fitting
    // below are skipped.
    if (Grid.OnPosaTitolsColumnes) {
        Grid.OnPosaTitolsColumnes();
        return;
    }
    for (int c = std::max(0, FirstColumn); c < Grid.ColumnCount(); ++c) {
        TZQ7DBColumn& col = Grid.Column(c);
        TField* f = Table ? Table->FindField(col.FieldName) : nullptr;
        // Positions count from 1 here; 0 stands for a column whose field the table does not have.
        const std::string title =
            GridLayoutColumnTitle(FileNumber, f ? Table->Fields().IndexOf(f) + 1 : 0, col.FieldName);
        col.Title = title;
        TCampoDef* d = Def(FileNumber, col.FieldName);
        if (d && d->EditType >= 1 && d->EditType <= 12) col.TitleAlignment = taRightJustify;
        if (d && d->Detail != 2) {
            col.Color = static_cast<TColor>(ZQ7GLOB->FieldBackColour);
            col.FontColor = static_cast<TColor>(ZQ7GLOB->FieldFontColour);
        }
    }
    AutoFitColumnTitles(Grid, FirstColumn);
    for (int c = 0; c < Grid.ColumnCount(); ++c) Grid.Column(c).TitleFontColor = clBlack;
    Grid.Invalidate();
}

void RestoreGridLayout(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, bool& Flag, std::string& Condition,
                       int KeepColumns, bool AfterKeyColumns) {
    LoadGridLayout(Grid, FileNumber, Table, Flag, Condition, KeepColumns, AfterKeyColumns);
    SetGridColumnTitles(Grid, FileNumber, Table, std::max(0, KeepColumns));
    // Repeated because a grid with its own title handler leaves SetGridColumnTitles before the
    // titles are made black.
    for (int c = 0; c < Grid.ColumnCount(); ++c) Grid.Column(c).TitleFontColor = clBlack;
    Grid.ColumnesModificades = false;
}

void AutoFitColumnTitles(TZQ7DBGrid& Grid, int FirstColumn) {
    for (int c = std::max(0, FirstColumn); c < Grid.ColumnCount(); ++c) {
        TZQ7DBColumn& col = Grid.Column(c);
        TFont f = Grid.Font();
        if (KeyColumn(Grid, col.FieldName)) f.Style |= fsBold;
        QFontMetrics fm(ToQFont(f));
        // Columns only grow: a title of 90 pixels needs 114, so a width of 100 becomes 114 and one
        // of 150 stays.
        const int need = fm.horizontalAdvance(QString::fromStdString(col.Title.empty() ? col.FieldName : col.Title)) + 24;
        if (col.Width < need) col.Width = need;
    }
}

// Edit type 3 with 2 decimals gives "#############0.##;;#"; type 6 without decimals gives
// "###,###,###,###". Types outside 1 to 12 give an empty format, and more than 8 decimals count as
// 8.
std::string NumericDisplayFormat(int EditType, int Decimals, bool MoneyDecimals) {
    std::string f;
    if (EditType >= 1 && EditType <= 4) f = "#############";
    else if (EditType >= 5 && EditType <= 12) f = "###,###,###,###";
    if (Decimals > 0 && EditType >= 1 && EditType <= 8)
        f += "0." + std::string("########").substr(0, static_cast<size_t>(std::min(Decimals, 8))) + ";;#";
    // Types 9 to 12 ignore Decimals when MoneyDecimals is set; otherwise they show two fewer than
    // defined, so 4 decimals add "0.##" and 2 add nothing.
    if (EditType >= 9 && EditType <= 12) {
        if (MoneyDecimals) f += "0.00;;#";
        else if (Decimals > 2) f += "0." + std::string(static_cast<size_t>(Decimals - 2), '#');
    }
    return f;
}

void SetNumericDisplayFormat(TZQ7Taula* Table, int FileNumber, const std::string& FieldName) {
    if (!Table) return;
    // The cast gives null both for a missing field and for one that is no float field; either is
    // left alone.
    auto* f = dynamic_cast<TFloatField*>(Table->FindField(FieldName));
    if (!f) return;
    TCampoDef* d = Def(FileNumber, FieldName);
    if (!d) return;
    f->DisplayFormat = NumericDisplayFormat(d->EditType, d->Decimals, ZQ7GLOB->MoneyDecimals);
}

int FieldTitlePosition(int FileNumber, const std::string& FieldName) {
    TCampoDefs* d = Defs(FileNumber);
    const int i = d ? d->IndexOf(FieldName) : -1;
    return i < 0 ? 999999 : i + 1;
}
