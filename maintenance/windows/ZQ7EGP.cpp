/*
 * Turns the global-edit grid into a printed listing. PrintGlobalEditGrid builds a request window,
 * gives it the grid and the condition and runs it modally. When the window's print bar asks for
 * the listing, BotonsIdentificaLListat has DescribeGlobalEditGrid write the grid's file, filter,
 * order, columns and titles into a vector of strings. The callbacks handed to PrintListing share
 * that vector: one prepares the data and the columns, the other steps through the records.
 */
#include "maintenance/windows/ZQ7EGP.h"

#include <QFontMetrics>
#include <QWidget>

#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "expr/aliases.h"
#include "listing/GlobalEditListing.h"
#include "listing/INFORME3.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "printing/windows/ZQ7BOTIM.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The title of a field: a base field's hint part of its text, else its
// caption part, else its name; an added field its name.
std::string fieldTitle(TZQ7Idioma* Language, const ZQ7DefFitx& File, int Number, const std::string& Name) {
    // Text numbers start one past CaptionBase: with CaptionBase 500, field 0 reads text 501.
    // Fields from BaseFieldCount on are the added ones and go by their name.
    if (!Language || Number >= File.BaseFieldCount) return Name;
    const int text = File.CaptionBase + Number + 1;
    std::string t = Trim(Language->HintText(text));
    if (t.empty()) t = Trim(Language->CaptionText(text));
    return t.empty() ? Name : t;
}

}  // namespace

std::vector<std::string> DescribeGlobalEditGrid(TZQ7DBGrid& Grid, const std::string& Condition, bool& Usable) {
    // The vector has all its egCount entries from the start, so the early return for an unknown
    // file gives empty strings in each slot. Callers tell that case by Usable alone.
    std::vector<std::string> v(egCount);
    Usable = false;
    const int file = Grid.FileNumber();
    TZQ7Taula* table = Grid.Table();
    if (file < 0 || !table) return v;
    const TZQ7GLOB& g = *ZQ7GLOB;
    const ZQ7DefFitx& def = g.Fitxers[static_cast<size_t>(file)];
    v[egGenerated] = "N";
    v[egFileNumber] = IntToStr(file);
    if (table->Filtered()) {
        v[egFilter] = table->Filter();
        v[egCondition] = Condition;
    }
    // LanguageNumber 2 means that the session's first language is the Catalan one, so the two
    // objects are swapped. The Spanish and Catalan slots then hold the same language whichever one
    // the user works in.
    TZQ7Idioma* spanish = g.LanguageNumber == 2 ? g.IdiomaSegon.get() : g.Idioma.get();
    TZQ7Idioma* catalan = g.LanguageNumber == 2 ? g.Idioma.get() : g.IdiomaSegon.get();
    const std::string titleText = Grid.NumTextTitol ? std::string() : def.Name;
    auto fileTitle = [&](TZQ7Idioma* L) {
        const std::string t = L && Grid.NumTextTitol ? Trim(L->CaptionText(Grid.NumTextTitol)) : std::string();
        return t.empty() ? def.Name : t;
    };
    v[egFileTitle] = fileTitle(spanish) + "\r" + fileTitle(catalan);
    const QFontMetrics metrics = Grid.Handle()->fontMetrics();
    // The width of a zero converts pixels into characters below, and the floor of 1 keeps it from
    // being a zero divisor.
    const int zero = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    std::vector<std::string> widths, es, ca, numbers, marks;
    const std::string tags[5] = {Grid.Tag1Camp, Grid.Tag2Camp, Grid.Tag3Camp, Grid.Tag4Camp, Grid.Tag5Camp};
    for (int c = 0; c < Grid.ColumnCount(); ++c) {
        const TZQ7DBColumn& column = Grid.Column(c);
        const TRect title = Grid.CellRect(c, -1);
        marks.push_back(title.Right <= title.Left || title.Bottom <= title.Top ? "F" : "T");
        // Each of the five lists gets one entry per column, even for a column without a field
        // number, so that line n of each list speaks of the same column.
        const int number = def.FieldDefs ? def.FieldDefs->IndexOf(column.FieldName) : -1;
        if (number < 0) {
            // Only its mark: the listing skips it.
            widths.push_back("");
            es.push_back("");
            ca.push_back("");
            numbers.push_back("");
            continue;
        }
        const TCampoDef& field = def.FieldDefs->GetItem(number);
        int chars = field.Size;
        // A column still at its default width counts the field's size in characters. A resized one
        // is converted from pixels: 84 pixels with a zero 8 wide give (84 - 4) / 8 = 10, and the
        // result is at least 1.
        if (column.Width != Grid.DefaultColumnWidth(c)) chars = std::max(1, (column.Width - 4) / zero);
        widths.push_back(IntToStr(chars));
        es.push_back(fieldTitle(spanish, def, number, field.Name));
        ca.push_back(fieldTitle(catalan, def, number, field.Name));
        numbers.push_back(IntToStr(number));
        if (Grid.IsSortedByColumn(c)) {
            std::string order;
            // The first tag naming the sorted field wins, so a match with Tag2Camp gives "TAG2".
            // Without a match the order is an expression on the field, in upper case when EditType
            // is 0.
            for (int t = 0; t < 5 && order.empty(); ++t)
                if (!tags[t].empty() && SameText(tags[t], field.Name)) order = "TAG" + IntToStr(t + 1);
            if (order.empty()) order = field.EditType == 0 ? "UPPER(" + field.Name + ")" : field.Name;
            v[egOrder] = order;
            v[egDescending] = table->Reverse ? "S" : "N";
        }
    }
    (void)titleText;
    v[egWidths] = JoinLines(widths);
    v[egTitlesES] = JoinLines(es);
    v[egTitlesCA] = JoinLines(ca);
    v[egDefinitions] = JoinLines(numbers);
    v[egMarks] = JoinLines(marks);
    // With no sorted column egOrder stays empty, but the direction still needs a value, so it
    // falls back to "N".
    if (v[egDescending].empty()) v[egDescending] = "N";
    v[egProgram] = g.ProgramName;
    v[egShortName] = def.Name;
    v[egControl] = "\002PREVIEWSINMODIF\002";
    Usable = true;
    return v;
}

TZQ7EGPF::TZQ7EGPF(TComponent* Owner) : TTZQ7LISR(Owner) {
    SetName("ZQ7EGPF");
    HelpContext = 23335;
    // No conditions: the frame and its title sit out of sight.
    Panell->SetBounds(Panell->Left(), Panell->Top(), Panell->Width(), 71);
    Marc->SetBounds(Marc->Left(), -100, Marc->Width(), Marc->Height());
    TitolMarc->SetBounds(TitolMarc->Left(), -100, TitolMarc->Width(), TitolMarc->Height());
    FormCreate();
    Botons->OnIdentificaLListat = [this](TObject*) { BotonsIdentificaLListat(); };
}

void TZQ7EGPF::BotonsIdentificaLListat() {
    if (!Grid) return;
    bool usable = false;
    // Both callbacks below hold this pointer, so the description lives as long as either of them
    // is kept, whatever happens to the locals of this method.
    auto state = std::make_shared<std::vector<std::string>>(DescribeGlobalEditGrid(*Grid, Condition, usable));
    if (!usable) return;
    const int file = StrToIntDef((*state)[egFileNumber], -1);
    const int language = std::max(0, Botons->LanguageIndex());
    // Exports to text or spreadsheet formats take every column.
    const bool allColumns = Botons->Destination == ldExport;
    Botons->PrintListing(
        GlobalEditListingName(), 236, {file}, {""}, *state,
        [state, language, allColumns](TInforme3& Runner) {
            TInforme& report = Runner.GetReport();
            PrepareGlobalEditData(report, *Runner.LListaAliases(), *state, language);
            GenerateGlobalEditColumns(report, *state, report.Section(report.Detall)->TWidth(), allColumns,
                                      language);
            return false;
        },
        nullptr,
        [state](TInforme3& Runner, TOperacioNext Mode) {
            return GlobalEditNextRecord(Runner.GetReport(), *state, Mode);
        });
}

void PrintGlobalEditGrid(TZQ7DBGrid* Grid, const std::string& Condition) {
    if (!Grid || !Grid->DataSet() || !Grid->DataSet()->Active()) return;
    TZQ7EGPF window(Application);
    if (TCustomForm* active = ActiveForm()) window.SetCaption(active->Caption());
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    std::string title = idioma ? Trim(idioma->CaptionText(236)) : std::string();
    if (title.empty()) title = "Listado de";
    const ZQ7DefFitx* def = Grid->FileNumber() >= 0 ? &ZQ7GLOB->Fitxers[size_t(Grid->FileNumber())] : nullptr;
    std::string file = idioma && Grid->NumTextTitol ? Trim(idioma->CaptionText(Grid->NumTextTitol)) : "";
    if (file.empty() && def) file = def->Name;
    window.Titol->SetCaption(title + " " + file);
    TFont f = window.Titol->Font();
    f.Color = Grid->FrameColor();
    window.Titol->SetFont(f);
    // BotonsIdentificaLListat reads both members, so they must be set before the window runs. The
    // window does not own the grid, which has to stay alive until ShowModal returns.
    window.Grid = Grid;
    window.Condition = Condition;
    PlaceFormStandard(&window);
    window.ShowModal();
}
