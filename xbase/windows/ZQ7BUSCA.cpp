/*
 * Shows a modal search window over a data source and leaves the caller's table on the record
 * chosen. ShowCodeLookup picks the source, has PrepareLookupKeys and PrepareGroupSearch fill in
 * the search terms, then builds a TCodeLookupWindow and runs it, going round again when the window
 * asks for another source or a new column layout. Inside the window, typing passes through
 * searchIn and orderBy to fillAround, which reads a slice of records into the grid and the row
 * vectors beside it. The image grid is a second view of those same rows, so the hidden list stays
 * the one that holds the current row.
 */
#include "xbase/windows/ZQ7BUSCA.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QApplication>
#include <QPointer>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7GlobalServices.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/GridLayoutFile.h"
#include "xbase/RecordImages.h"
#include "xbase/ZQ7TAULA.h"

// Takes charge of the deletion in deleteRecord. It gets the record already in edit, the lookup's
// own table and the call that does the deleting; returning false means nothing was deleted, and
// the list is then not read again.
std::function<bool(TZQ7Taula& Table, TZQ7Taula& Search, const std::function<bool()>& Delete)> LookupRecordDeletion;

void TBuscar::Clear() {
    for (auto& s : DataSources) s = nullptr;
    // Sources are numbered from 1, with DataSources[s - 1] holding source s, so 1 is the starting
    // value and 0 would name none.
    RequestedSource = CurrentSource = 1;
    InitialSearchText.clear();
    DescriptionField.clear();
    InitialColumn = 0;
    AllowSecondKey = false;
    GridDataSource = nullptr;
    FieldList.clear();
    TagList.clear();
    TagNumbers.clear();
    EffectiveFields.clear();
    EffectiveTags.clear();
    EffectiveTagNumbers.clear();
    GroupTable.clear();
    GroupField.clear();
    GroupExpression.clear();
    GroupCaption = 0;
    GroupValue.clear();
    GroupSearchOn = false;
}

// Tests the start of the expression and then the character after the name. "STR(A_NUM,6)" matches
// A_NUM because a comma follows; "A_NUMERO" does not, because "E" follows. In a joined key such as
// "A_NUM+A_SERIE" just the first field counts.
bool KeyExpressionMatchesField(const std::string& Expression, const std::string& FieldName) {
    const std::string e = AnsiUpperCase(Expression), f = AnsiUpperCase(FieldName);
    for (const char* prefix : {"", "UPPER(", "STR(", "LEFT(", "DTOS("}) {
        const std::string head = std::string(prefix) + f;
        if (e.compare(0, head.size(), head) != 0) continue;
        if (e.size() == head.size()) return true;
        const char next = e[head.size()];
        if (next == ' ' || next == ')' || next == '+' || next == ',') return true;
    }
    return false;
}

std::string LookupTitleFromFieldName(const std::string& FieldName) {
    std::string s = FieldName;
    auto digit = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    // The size test comes first because positions up to 9 are read. "A_PREC_T01" has "_" at
    // position 6 and digits at 8 and 9, so it is cut to "A_PREC_" and ends as "A prec".
    if (s.size() >= 10 && (s[6] == '_' || s[7] == '_') && digit(8) && digit(9)) s.resize(s[6] == '_' ? 7 : 8);
    for (char& c : s)
        if (c == '_') c = ' ';
    s = Trim(s);
    if (s.size() > 1) s = s.substr(0, 1) + AnsiLowerCase(s.substr(1));
    return s;
}

namespace {

// "TAG12" gives "12", and an empty tag stays empty, which keeps the number list as long as the tag
// list.
std::string TagNumberOf(const std::string& Tag) {
    std::string s = Tag;
    for (size_t p; (p = s.find("TAG")) != std::string::npos;) s.erase(p, 3);
    return s;
}

// Company settings are read only while their table is open; a closed table
// answers no rather than the empty answer's yes.
bool CompanySettingIsYes(const std::string& FieldName) {
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active()) return false;
    TField* f = settings->FindField(FieldName);
    return f && IsYesAnswer(f->AsString());
}

std::string TableBaseName(TZQ7Taula& Table) { return AnsiUpperCase(FileBaseName(Table.TableName())); }

// The table's file-definition number, -1 when it has none.
int DefinitionNumber(const std::string& Name) {
    // A name without a definition is an ordinary case for the callers, so the exception becomes
    // -1. Five characters are looked up: "WBART01" is searched as "WBART".
    try {
        return FileNumberOfName(Name.substr(0, 5));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

// Fills two sets of lists. FieldList and TagList hold the caller's choice or the defaults; the
// Effective lists are a copy of them plus the table's additional indexes. Entry i of the fields,
// tags and tag numbers belongs together, so a change to one list needs the same change in the
// others.
void PrepareLookupKeys(TBuscar& Lookup, TZQ7Taula& Table) {
    if (ZQ7GLOB->ProgramName == "KIRVOS") return;
    Table.UpdateIndexDefs();
    TFields& fields = Table.Fields();
    const std::string name = TableBaseName(Table);
    if (Lookup.FieldList.empty()) {
        if (name.compare(0, 5, "WBART") == 0) {
            const bool sizesAndColours = CompanySettingIsYes("I_TALL_COL");
            Lookup.FieldList.push_back("A_CODIGO");
            Lookup.TagList.push_back(sizesAndColours ? "TAG5" : "TAG1");
            Lookup.FieldList.push_back("A_REF_PROV");
            Lookup.TagList.push_back("TAG4");
        } else if (fields.Count() > 0) {
            Lookup.FieldList.push_back(fields[0]->FieldName);
            Lookup.TagList.push_back("TAG1");
        }
        // This also runs after the WBART case, which then offers three columns. An empty tag still
        // shows the column, but the window gives it no search edit.
        if (fields.Count() > 1) {
            Lookup.FieldList.push_back(fields[1]->FieldName);
            Lookup.TagList.push_back(Lookup.AllowSecondKey && Table.IndexDefs().Count() > 1 ? "TAG2" : "");
        }
    }
    Lookup.TagNumbers.clear();
    for (const auto& t : Lookup.TagList) Lookup.TagNumbers.push_back(TagNumberOf(t));
    Lookup.EffectiveFields = Lookup.FieldList;
    Lookup.EffectiveTags = Lookup.TagList;
    Lookup.EffectiveTagNumbers = Lookup.TagNumbers;

    const int number = DefinitionNumber(name);
    if (number < 0) return;
    const int defined = CountNulItems(ZQ7GLOB->Fitxers[static_cast<size_t>(number)].Tags);
    TIndexDefs& defs = Table.IndexDefs();
    // Indexes beyond those of the file definition are the additional ones. With 3 defined tags and
    // 5 indexes, p runs over 3 and 4 and adds TAG4 and TAG5. The limit of five matches the number
    // of edits the window can name.
    for (int p = defined; p < defs.Count() && Lookup.EffectiveFields.size() < 5; ++p) {
        const std::string key = AnsiUpperCase(defs[p].Expression.empty() ? defs[p].Fields : defs[p].Expression);
        for (int i = 0; i < fields.Count(); ++i) {
            if (!KeyExpressionMatchesField(key, fields[i]->FieldName)) continue;
            Lookup.EffectiveFields.push_back(key);
            Lookup.EffectiveTags.push_back("TAG" + IntToStr(p + 1));
            Lookup.EffectiveTagNumbers.push_back(IntToStr(p + 1));
            // One matching field is enough; going on could add the same index twice.
            break;
        }
    }
}

// Prepares what F4 needs: the table to choose a group from, the field and caption that name it,
// and a condition in which groupSearch puts the chosen value for "%s". Where no case applies the
// terms stay empty, and addButtons then hides F4.
void PrepareGroupSearch(TBuscar& Lookup) {
    Lookup.GroupTable.clear();
    Lookup.GroupField.clear();
    Lookup.GroupExpression.clear();
    Lookup.GroupCaption = 0;
    if (ZQ7GLOB->ProgramCode != "WB") return;
    TDataSource* main = Lookup.DataSources[0];
    auto* table = main ? dynamic_cast<TZQ7Taula*>(main->DataSet()) : nullptr;
    if (!table) return;
    const std::string name = TableBaseName(*table).substr(0, 5);
    if (name == "WBART") {
        Lookup.GroupTable = "WBSEC";
        Lookup.GroupField = "A_SECCION";
        Lookup.GroupCaption = 30011;
        // The expression yields '0' for a record of the group and '1' otherwise, and groupSearch
        // appends ='0' to it. Group 12 in the short form becomes IIF(A_SECCION=12,'0','1')='0';
        // the long form also accepts a match in one of the five further fields.
        Lookup.GroupExpression =
            CompanySettingIsYes("I_SEC_ADI")
                ? "IIF(A_SECCION=%s,'0',IIF(A_SECA1=%s,'0',IIF(A_SECA2=%s,'0',IIF(A_SECA3=%s,'0',"
                  "IIF(A_SECA4=%s,'0',IIF(A_SECA5=%s,'0','1'))))))"
                : "IIF(A_SECCION=%s,'0','1')";
    } else if (name == "WBCLI" || name == "WBPCL") {
        Lookup.GroupTable = "WBVEN";
        Lookup.GroupField = "C_NUM_VEN";
        Lookup.GroupCaption = 30322;
        Lookup.GroupExpression = "IIF(C_NUM_VEN=%s,'0','1')";
    }
}

// Shapes typed text like the keys of a numeric tag. With a key of "STR(A_NUM,6)" and "42" typed,
// the result is four spaces and "42"; without them the comparison would start at the wrong digit.
// Text that is not a whole number, does not fit the width or meets another kind of key is returned
// as typed.
std::string SearchKeyForTag(TZQ7Taula& Table, const std::string& Tag, const std::string& Typed) {
    std::string expression;
    TIndexDefs& defs = Table.IndexDefs();
    for (int i = 0; i < defs.Count(); ++i)
        if (SameText(defs[i].Name, Tag)) expression = defs[i].Expression.empty() ? defs[i].Fields : defs[i].Expression;
    expression = AnsiUpperCase(expression);
    const std::string number = Trim(Typed);
    if (expression.compare(0, 4, "STR(") != 0 || number.empty()) return Typed;
    // A minus sign is accepted in first place only, so a typed "12-3" is searched as text.
    for (size_t i = 0; i < number.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(number[i])) || (i == 0 && number[i] == '-'))) return Typed;
    // STR(FIELD,WIDTH...): the key holds the number right-aligned in WIDTH.
    const size_t comma = expression.find(',');
    if (comma == std::string::npos) return Typed;
    size_t end = comma + 1;
    while (end < expression.size() && std::isdigit(static_cast<unsigned char>(expression[end]))) ++end;
    // The width is read from the digits directly after the comma; with none there it is 0, and the
    // typed text is used unchanged.
    const int width = end > comma + 1 ? std::stoi(expression.substr(comma + 1, end - comma - 1)) : 0;
    if (width <= 0 || static_cast<int>(number.size()) > width) return Typed;
    return std::string(static_cast<size_t>(width) - number.size(), ' ') + number;
}

// Finds the length, decimals and edit type for a search column. The file definition comes first,
// then a few fixed shapes, and last the field as the table itself describes it. The number in
// Column matters because several of the choices hold for one column position only.
TLookupEditShape LookupEditShape(TDataSet& Source, int Column, const std::string& FieldName) {
    auto* table = dynamic_cast<TZQ7Taula*>(&Source);
    const std::string name = table ? TableBaseName(*table) : std::string();
    // A file of the running program's own name is its file 0.
    const std::string program = AnsiUpperCase(ZQ7GLOB->ProgramName).substr(0, 5);
    const int number = !table ? -1 : !program.empty() && name.substr(0, 5) == program ? 0 : DefinitionNumber(name);
    const TCampoDefs* defs =
        number >= 0 ? ZQ7GLOB->Fitxers[static_cast<size_t>(number)].FieldDefs.get() : nullptr;
    TLookupEditShape shape;
    if (defs && defs->Count() > 0) {
        const int j = defs->IndexOf(FieldName);
        const TCampoDef* d = nullptr;
        // A field missing from the definition gets a plain 30-character edit in columns 1 and 2;
        // in other columns it borrows the shape of the first defined field.
        if (j >= 0) d = &defs->GetItem(j);
        else if (Column == 1 || Column == 2) return {30, 0, 0};
        else d = &defs->GetItem(0);
        shape = {d->Size, d->Decimals, d->EditType};
        if (Column == 0 && shape.Type == 13) shape.Type = 3;
        if (Column == 0 && j >= 0 && AnsiSameText(FieldName, "G_NUMERO") && name.substr(0, 5) == "BXGSC" &&
            table->Filtered() && table->Filter() == "G_NUMERO >= 100")
            shape.Decimals = 98;
        return shape;
    }
    if (Column == 0 && name.substr(0, 5) == "BXSBC") return {8, 98, 3};
    if (Column == 2) return {8, 0, 14};
    // The field's own width and type letter.
    TField* f = Source.FindField(FieldName);
    if (!f) return {30, 0, 0};
    const TFieldType t = f->DataType();
    const bool numeric = t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency ||
                        t == ftBCD || t == ftLargeint || t == ftAutoInc;
    const char letter = t == ftDate ? 'D' : numeric ? 'N' : 'C';
    // Fields that report no size of their own, outside a table, are taken as 10 characters wide.
    shape.Length = table ? table->FieldWidth(f->FieldName) : f->Size > 0 ? f->Size : 10;
    shape.Type = letter == 'N' ? 3 : letter == 'D' ? 14 : 0;
    return shape;
}

namespace {

// The default is used in three cases: no language is loaded, the number is not positive, or the
// text found is empty.
std::string LookupText(int Number, const std::string& Default) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    const std::string t = idioma && Number > 0 ? idioma->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

std::string LookupHint(int Number) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    return idioma ? idioma->HintText(Number) : std::string();
}

// The text of the menu operation of a file's maintenance, without its "&":
// the text of the toolbar button that carries the operation.
std::string OperationTextOfFile(const std::string& Name) {
    const int number = DefinitionNumber(Name);
    if (number < 0) return std::string();
    const int operation = ZQ7GLOB->Fitxers[static_cast<size_t>(number)].Operation;
    const auto& table = ZQ7GLOB->ToolbarTable;
    const int base = table[1].AltTextNumber != 0 ? table[1].AltTextNumber : table[1].TextNumber;
    std::string text;
    // Button texts are numbered in sequence from the first button's, so button 3 has text base +
    // 2. An operation of 0 skips the search and the result stays empty.
    for (int n = 1; n <= 45 && operation != 0; ++n)
        if (table[n].KeyOperation == operation) {
            text = LookupText(base + n - 1, "");
            break;
        }
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// The window's height the user last left, one per mode; -1: not yet.
int RememberedHeightList = -1;
// Being positive from the start, it gives even the first image window a set height, while the
// list's -1 leaves that window at the height its constructor worked out.
int RememberedHeightImages = 650;

// The table's number in the file definitions: 0 for the running program's
// own file, -1 for a table outside them.
int TableFileNumber(TZQ7Taula& Table) {
    const std::string name = TableBaseName(Table).substr(0, 5);
    const std::string program = AnsiUpperCase(ZQ7GLOB->ProgramName).substr(0, 5);
    if (!program.empty() && name == program) return 0;
    return DefinitionNumber(name);
}

int ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

// Records show their pictures when the company shows images and the table
// has an image field ("_IMAGEN" after its first letter).
bool TableHasImages(TDataSet& Table) {
    if (!CompanyShowsImages()) return false;
    for (int i = 0; i < Table.Fields().Count(); ++i)
        if (const std::string n = AnsiUpperCase(Table.Fields()[i]->FieldName); n.size() >= 8 && n.substr(1, 7) == "_IMAGEN")
            return true;
    return false;
}

// One name for each search edit. The constructor uses at most five effective fields, which keeps
// its index inside this array.
const char* const kEditNames[5] = {"CodiBusca", "ConcepteBusca", "TercerEdit", "QuartEdit", "CinqueEdit"};

std::string FieldNameOfEntry(const std::string& Entry) { return Entry.substr(0, Entry.find('\0')); }

// The list: a double click on a record chooses it; the title row's column
// borders are dragged to change the columns' widths.
class TLookupGrid : public TZQ7SGrid {
public:
    using TZQ7SGrid::TZQ7SGrid;
    TNotifyEvent OnChoose;
    TNotifyEvent OnColumnResized;
    bool ResizableColumns = false;

    // During a drag the width is the distance from the column's left edge: with the edge at 100
    // and the mouse at 180 it becomes 80. It stops at 8, so that a column can still be caught and
    // widened again.
    void MouseMove(TShiftState Shift, int X, int Y) override {
        if (resizing_ < 0) {
            TZQ7SGrid::MouseMove(Shift, X, Y);
            return;
        }
        // ColWidths may be shorter than the number of columns, so it grows before the entry is
        // written.
        if (static_cast<int>(ColWidths.size()) <= resizing_) ColWidths.resize(resizing_ + 1, DefaultColWidth);
        ColWidths[static_cast<size_t>(resizing_)] = std::max(8, X - resizeLeft_);
        Invalidate();
    }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        // The border is tried before the base class sees the press, so starting a drag does not
        // also count as a click on the title.
        if (Button == mbLeft && !(Shift & ssDouble) && ResizableColumns && startResize(X, Y)) return;
        TZQ7SGrid::MouseDown(Button, Shift, X, Y);
        int col = -1, row = -1;
        MouseToCell(X, Y, col, row);
        // The row test keeps a double click on the title row or outside the cells from choosing a
        // record.
        if (Button == mbLeft && (Shift & ssDouble) && row >= FixedRows && OnChoose) OnChoose(this);
    }
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        if (resizing_ < 0) {
            TZQ7SGrid::MouseUp(Button, Shift, X, Y);
            return;
        }
        resizing_ = -1;
        if (OnColumnResized) OnColumnResized(this);
    }

private:
    // A press within 3 pixels of a title's right border takes that border.
    bool startResize(int X, int Y) {
        int left = -1, right = -1, row = -1;
        MouseToCell(X, Y, left, row);
        if (row != 0) return false;
        // Looks up the columns 3 pixels to each side of the press. Two different columns mean a
        // border lies between them, and the left one is resized; the same column twice means there
        // is no border here.
        MouseToCell(X - 3, Y, left, row);
        MouseToCell(X + 3, Y, right, row);
        if (left < 0 || left == right) return false;
        int x = X - 3;
        // Walks left pixel by pixel until the column changes, which finds the left edge MouseMove
        // measures from. For a column from 100 to 179 pressed at 180, x goes from 177 down to 100.
        for (int c = left; x > 0; --x) {
            MouseToCell(x - 1, Y, c, row);
            if (c != left) break;
        }
        resizing_ = left;
        resizeLeft_ = x;
        return true;
    }
    // The column being dragged, -1 when there is none, and the x of its left edge.
    int resizing_ = -1, resizeLeft_ = 0;
};

// The lookup's further columns: the fields of the table's definitions that
// follow its search columns, chosen and ordered by the user, and whether the
// records show their images.
class TLookupColumnsDialog : public TForm {
public:
    // Offered: (field name, title) of every field that may follow the search
    // columns; Shown: those that follow them now, in their order.
    TLookupColumnsDialog(const std::vector<std::pair<std::string, std::string>>& Offered,
                         const std::vector<std::string>& Shown, bool ImagesOffered, bool ImagesShown, size_t KeyCount)
        : TForm(nullptr), offered_(Offered), keyCount_(KeyCount) {
        SetName("TZQ7BUSCACOL");
        SetCaption(" " + text(265, "Columnas de la b\xFAsqueda"));
        KeyPreview = true;
        auto label = [&](const char* Name, const std::string& Caption, int Left, int Top) {
            auto* l = new TLabel(this);
            l->SetName(Name);
            l->SetParent(this);
            l->SetCaption(Caption);
            l->SetBounds(Left, Top, 250, 16);
        };
        auto list = [&](const char* Name, int Left) {
            auto* g = new TLookupGrid(this);
            g->SetName(Name);
            g->SetParent(this);
            g->Escritura = false;
            g->PermetInserir = false;
            g->RowSelect = true;
            g->FixarRowSelect = true;
            g->FixedCols = 0;
            g->FixedRows = 1;
            g->SetColCount(2);
            g->ColWidths = {90, 160};
            g->SetBounds(Left, 30, 270, 300);
            g->FitLastColumn();
            return g;
        };
        label("LDisponibles", text(268, "Campos disponibles"), 10, 10);
        label("LPresentados", text(269, "Columnas presentadas"), 340, 10);
        Disponibles = list("Disponibles", 10);
        Presentados = list("Presentados", 340);
        Disponibles->OnChoose = [this](TObject*) { add(); };
        Presentados->OnChoose = [this](TObject*) { remove(); };
        for (const std::string& name : Shown) shown_.push_back(name);
        auto button = [&](auto* b, const char* Name, int Top) {
            b->SetName(Name);
            b->SetParent(this);
            b->SetBounds(290, Top, b->Width(), b->Height());
            return b;
        };
        Afegir = button(new TZQ7BotoINS(this), "Afegir", 100);
        Afegir->FollowFocus = false;
        Afegir->OnClick = [this](TObject*) { add(); };
        Treure = button(new TZQ7BotoDEL(this), "Treure", 140);
        Treure->OnClick = [this](TObject*) { remove(); };
        Pujar = button(new TZQ7Boto2Lin(this), "Pujar", 200);
        Pujar->SetCaption2Lin(text(270, "Subir"));
        Pujar->SetBounds(284, 200, 50, 34);
        Pujar->OnClick = [this](TObject*) { move(-1); };
        Baixar = button(new TZQ7Boto2Lin(this), "Baixar", 240);
        Baixar->SetCaption2Lin(text(271, "Bajar"));
        Baixar->SetBounds(284, 240, 50, 34);
        Baixar->OnClick = [this](TObject*) { move(1); };
        CheckImatges = new TZQ7CheckBox(this);
        CheckImatges->SetName("CheckImatges");
        CheckImatges->SetParent(this);
        CheckImatges->SetCaption(text(364, "Ver im\xE1genes"));
        CheckImatges->SetBounds(10, 340, 250, 20);
        CheckImatges->SetChecked(ImagesOffered && ImagesShown);
        CheckImatges->SetVisible(ImagesOffered);
        Aceptar = new TZQ7BotoAceptar(this);
        Aceptar->SetName("Aceptar");
        Aceptar->SetParent(this);
        Aceptar->OnClick = [this](TObject*) { accept(); };
        Sortir = new TZQ7BotoSalir(this);
        Sortir->SetName("Sortir");
        Sortir->SetParent(this);
        Sortir->OnClick = [this](TObject*) { ModalResult = mrCancel; };
        Sortir->SetBounds(610 - Sortir->Width(), 370, Sortir->Width(), Sortir->Height());
        Aceptar->SetBounds(Sortir->Left() - 4 - Aceptar->Width(), 370, Aceptar->Width(), Aceptar->Height());
        SetBounds(0, 0, 630, 380 + Sortir->Height());
        // Clearing Key keeps the focused control from acting on it as well; keys not handled here
        // leave early and reach that control untouched.
        OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
            if (Key == VK_ESCAPE) ModalResult = mrCancel;
            else if (Key == VK_INSERT) add();
            else if (Key == VK_DELETE) remove();
            else return;
            Key = 0;
        };
        // Needs both grids and shown_ in place, so it follows their creation.
        fill();
        PlaceFormStandard(this);
    }

    // The chosen columns, in their order, and the images choice.
    const std::vector<std::string>& Chosen() const { return shown_; }
    bool ImagesChosen() const { return CheckImatges->Visible() && CheckImatges->Checked(); }

    TLookupGrid* Disponibles = nullptr;
    TLookupGrid* Presentados = nullptr;
    TZQ7BotoINS* Afegir = nullptr;
    TZQ7BotoDEL* Treure = nullptr;
    TZQ7Boto2Lin* Pujar = nullptr;
    TZQ7Boto2Lin* Baixar = nullptr;
    TZQ7CheckBox* CheckImatges = nullptr;
    TZQ7BotoAceptar* Aceptar = nullptr;
    TZQ7BotoSalir* Sortir = nullptr;

private:
    static std::string text(int Number, const std::string& Default) {
        TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
        const std::string t = idioma ? Trim(idioma->CaptionText(Number)) : std::string();
        return t.empty() ? Default : t;
    }
    std::string titleOf(const std::string& Name) const {
        for (const auto& o : offered_)
            if (o.first == Name) return o.second;
        return Name;
    }
    // Goes through the offered list in its own order, so a field taken off the shown columns
    // returns to its usual place.
    std::vector<std::string> available() const {
        std::vector<std::string> out;
        for (const auto& o : offered_)
            if (std::find(shown_.begin(), shown_.end(), o.first) == shown_.end()) out.push_back(o.first);
        return out;
    }
    // Redraws both grids from shown_. An empty list still gets one blank row under its title, so
    // add, remove and move check the row against the list before using it. The wanted rows are
    // clamped, which covers a cursor left beyond the last entry.
    void fill(int ShownRow = 1, int AvailableRow = 1) {
        const std::vector<std::string> free = available();
        Disponibles->SetRowCount(1);
        Disponibles->SetCells(0, 0, text(310, "Nombre"));
        Disponibles->SetCells(1, 0, text(307, "Descripci\xF3n"));
        Disponibles->SetRowCount(static_cast<int>(std::max<size_t>(1, free.size())) + 1);
        for (size_t i = 0; i < free.size(); ++i) {
            Disponibles->SetCells(0, static_cast<int>(i) + 1, free[i]);
            Disponibles->SetCells(1, static_cast<int>(i) + 1, titleOf(free[i]));
        }
        Presentados->SetRowCount(1);
        Presentados->SetCells(0, 0, text(310, "Nombre"));
        Presentados->SetCells(1, 0, text(307, "Descripci\xF3n"));
        Presentados->SetRowCount(static_cast<int>(std::max<size_t>(1, shown_.size())) + 1);
        for (size_t i = 0; i < shown_.size(); ++i) {
            Presentados->SetCells(0, static_cast<int>(i) + 1, shown_[i]);
            Presentados->SetCells(1, static_cast<int>(i) + 1, titleOf(shown_[i]));
        }
        Disponibles->SetRow(std::clamp(AvailableRow, 1, Disponibles->RowCount() - 1));
        Presentados->SetRow(std::clamp(ShownRow, 1, Presentados->RowCount() - 1));
        Disponibles->Invalidate();
        Presentados->Invalidate();
    }
    // The available field of the current row goes after the current shown one.
    void add() {
        const std::vector<std::string> free = available();
        const size_t a = static_cast<size_t>(Disponibles->Row() - 1);
        if (a >= free.size()) return;
        // Rows count from 1 and shown_ from 0, so the current row number is already the place
        // after it. With three columns and the cursor on row 2, the new one goes in at index 2 and
        // the cursor moves to row 3.
        const size_t at = shown_.empty() ? 0 : std::min(shown_.size(), static_cast<size_t>(Presentados->Row()));
        shown_.insert(shown_.begin() + static_cast<long>(at), free[a]);
        fill(static_cast<int>(at) + 1, Disponibles->Row());
    }
    void remove() {
        const size_t r = static_cast<size_t>(Presentados->Row() - 1);
        if (r >= shown_.size()) return;
        shown_.erase(shown_.begin() + static_cast<long>(r));
        // The same row number now shows the following column; after removing the last one, fill
        // brings the cursor back to the new end.
        fill(Presentados->Row(), Disponibles->Row());
    }
    void move(int By) {
        const int r = Presentados->Row() - 1, to = r + By;
        // Stops the first column from going up and the last from going down, and also covers the
        // blank row of an empty list.
        if (r < 0 || to < 0 || to >= static_cast<int>(shown_.size()) || r >= static_cast<int>(shown_.size())) return;
        std::swap(shown_[static_cast<size_t>(r)], shown_[static_cast<size_t>(to)]);
        fill(to + 1, Disponibles->Row());
    }
    // Each column of the image grid's records takes a line of its picture's
    // height: more than five would make the rows too tall.
    void accept() {
        // Two search columns and four chosen ones make six and are refused. ModalResult stays
        // unset, so the dialog remains open and the choice can be changed.
        if (ImagesChosen() && keyCount_ + shown_.size() > 5) {
            ShowMessageBox(text(369, "Con im\xE1genes no se pueden presentar m\xE1s de cinco columnas."), dkError, dbOK,
                           0, text(170, "Atenci\xF3n"));
            return;
        }
        ModalResult = mrOk;
    }
    std::vector<std::pair<std::string, std::string>> offered_;
    std::vector<std::string> shown_;
    size_t keyCount_;
};

// The lookup window: one search edit per searchable field over the list of
// the table's records in the order of the tag being searched. The list reads
// a private read-only copy of the table, so a record the caller is entering
// or editing is left alone; only an accepted choice moves the caller's table.
// A source that is not a table is read itself, in its own order, and put
// back on its record when the lookup is cancelled.
class TCodeLookupWindow : public TForm {
public:
    TCodeLookupWindow(TBuscar& Lookup, TDataSet& Source)
        : TForm(nullptr), lookup_(Lookup), caller_(Source), callerTable_(dynamic_cast<TZQ7Taula*>(&Source)),
          table_(callerTable_ ? new TZQ7Taula(this) : nullptr), list_(table_ ? *table_ : Source) {
        // The copy takes over the folder, indexes, filter and range of the caller's table, so the
        // list offers the same records the caller would reach.
        if (table_) {
            TZQ7Taula& Table = *callerTable_;
            table_->SetName("TaulaCercaSeq");
            table_->SetSubdir(Table.Subdir());
            table_->SetTableName(Table.TableName());
            table_->SetReadOnly(true);
            table_->SetIndexFiles(Table.IndexFiles());
            table_->OpenWithRetry();
            table_->TCB4Table::SetFilterText(Table.Filter());
            table_->SetFiltered(Table.Filtered());
            CopyRangeFrom(table_, &Table);
            // Kept so that groupSearch can add its condition to the caller's filter and later go
            // back to it.
            baseFilter_ = Table.Filter();
            baseFiltered_ = Table.Filtered();
        }
        SetName("TBUSCAR");
        SetCaption(" Buscar");
        KeyPreview = true;
        Titol = new TLabel(this);
        Titol->SetName("Titol");
        Titol->SetParent(this);
        Titol->SetBounds(10, 12, 400, 18);
        const size_t n = std::min<size_t>(Lookup.EffectiveFields.size(), 5);
        // Fills fields_, tags_ and titles_ side by side, one entry for each search column. A field
        // the source lacks is kept as null and shows empty cells, so the positions still agree.
        for (size_t i = 0; i < n; ++i) {
            const std::string name = FieldNameOfEntry(Lookup.EffectiveFields[i]);
            TField* f = list_.FindField(name);
            fields_.push_back(f);
            tags_.push_back(i < Lookup.EffectiveTags.size() ? Trim(Lookup.EffectiveTags[i]) : std::string());
            titles_.push_back(LookupTitleFromFieldName(name));
        }
        Lista = new TLookupGrid(this);
        Lista->SetName("Lista");
        Lista->SetParent(this);
        Lista->Escritura = false;
        Lista->PermetInserir = false;
        Lista->RowSelect = true;
        Lista->FixarRowSelect = true;
        Lista->FixedCols = 0;
        Lista->FixedRows = 1;
        Lista->SetColCount(static_cast<int>(n));
        int left = 10;
        for (size_t i = 0; i < n; ++i) {
            const TLookupEditShape shape =
                LookupEditShape(list_, static_cast<int>(i), FieldNameOfEntry(Lookup.EffectiveFields[i]));
            // Eight pixels a character and 8 to spare: length 10 gives 88. Short fields are held
            // at 56 and long ones at 260, and a length of 0 takes 100.
            const int width = shape.Length > 0 ? std::clamp(shape.Length * 8 + 8, 56, 260) : 100;
            Lista->ColWidths.push_back(width + 1);
            if (!tags_[i].empty()) {
                auto* e = new TZQ7Edit(this);
                e->SetName(kEditNames[i]);
                e->SetParent(this);
                e->AutoSelect = false;
                if (shape.Type >= 0 && shape.Type <= static_cast<int>(tHora))
                    e->SetEditTipus(static_cast<TZQ7TipusEdit>(shape.Type));
                e->SetDecimals(shape.Decimals);
                if (shape.Length > 0) e->SetMaxLength(shape.Length);
                e->SetBounds(left, 40, width, 22);
                e->OnChange = [this, i](TObject*) { searchIn(i); };
                e->OnEnter = [this, i](TObject*) { orderBy(i); };
                edits_.push_back(e);
            } else {
                // The null entry keeps edits_ in step with the columns, so later code can ask by
                // column whether it is searchable.
                edits_.push_back(nullptr);
            }
            left += width + 3;
        }
        // Must be set before restoreLayout, where isKeyField uses it to keep a search column from
        // being added a second time.
        keyCount_ = n;
        fileNumber_ = callerTable_ ? TableFileNumber(*callerTable_) : -1;
        restoreLayout();
        for (size_t i = n; i < fields_.size(); ++i) left += Lista->ColWidths[i] + 1;
        // Beyond the screen the list scrolls sideways.
        const int gridWidth = std::clamp(left - 3, 300, std::max(300, ScreenWidth() - 80));
        Lista->SetBounds(10, 65, gridWidth, 320);
        Lista->FitLastColumn();
        Lista->ResizableColumns = callerTable_ && definitions();
        Lista->OnColumnResized = [this](TObject*) { layoutChanged_ = true; };
        // Numbers of the columns after the search ones, and their titles, to the right.
        Lista->OnGetAlineacio = [this](TObject*, int Col, int, TZQ7TipusAlineacio& Alignment) {
            if (Col >= 0 && static_cast<size_t>(Col) < rightAligned_.size() && rightAligned_[static_cast<size_t>(Col)])
                Alignment = taDreta;
        };
        // A click on a searchable column's title lists by its tag.
        Lista->OnTitolClick = [this](int Column) { titleClick(Column); };
        Lista->OnEntraLinea = [this](TObject*, int, int Row) { showDescription(Row); };
        int top = 395;
        if (const std::string d = Trim(Lookup.DescriptionField); !d.empty()) {
            // A generic "A_OBSERVAC" names the same field of the table at hand.
            const std::string first = list_.Fields().Count() > 0 ? list_.Fields()[0]->FieldName : std::string();
            // The first letter comes from the table's first field: "A_OBSERVAC" for a table that
            // begins with "C_CODIGO" becomes "C_OBSERVAC".
            descField_ = Trim((first.empty() ? d.substr(0, 1) : first.substr(0, 1)) + d.substr(1));
            LObs = new TLabel(this);
            LObs->SetName("LObs");
            LObs->SetParent(this);
            LObs->SetCaption("Observaciones");
            LObs->SetBounds(10, top, 120, 15);
            Observacions = new TZQ7Descripcio(this);
            Observacions->SetName("Observacions");
            Observacions->SetParent(this);
            Observacions->Alignment = TZQ7Descripcio::daLeft;
            Observacions->SetBounds(10, top + 15, gridWidth - 1, 22);
            top += 39;
        }
        // The record the search reached shows while the focus is in an edit.
        Lista->OnObteColor = [this](int, int Row) { return Row == Lista->Row() ? clHighlight : ZQ7GLOB->FieldBackColour; };
        Lista->OnChoose = [this](TObject*) { choose(); };
        Aceptar = new TZQ7BotoAceptar(this);
        Aceptar->SetName("Aceptar");
        Aceptar->SetParent(this);
        Aceptar->OnClick = [this](TObject*) { choose(); };
        Sortir = new TZQ7BotoSalir(this);
        Sortir->SetName("Sortir");
        Sortir->SetParent(this);
        Sortir->OnClick = [this](TObject*) { ModalResult = mrCancel; };
        addButtons();
        // Only a table of the definitions keeps a layout of its columns.
        BotoConfigurar->SetEnabled(callerTable_ && definitions());
        BotoConfigurar->OnClick = [this](TObject*) { configure(); };
        // The width of the button row is known only after addButtons has decided which buttons
        // show.
        gridWidth_ = std::max(gridWidth, buttonRowWidth());
        if (gridWidth_ > gridWidth) {  // a narrow list still holds the whole button row
            Lista->SetBounds(Lista->Left(), Lista->Top(), gridWidth_, Lista->Height());
            Lista->FitLastColumn();
            if (Observacions)
                Observacions->SetBounds(Observacions->Left(), Observacions->Top(), gridWidth_ - 1, Observacions->Height());
        }
        SetBounds(0, 0, gridWidth_ + 20, top + Sortir->Height() + 10);
        if (imageMode_) setUpImageMode();
        relayout();
        OnResize = [this](TObject*) { relayout(); };
        PlaceFormStandard(this);
        // A remembered height replaces the calculated one after the window has been placed, and
        // the controls are then laid out again for it.
        if (const int remembered = imageMode_ ? RememberedHeightImages : RememberedHeightList; remembered > 0) {
            SetBounds(Left(), Top(), Width(), remembered);
            relayout();
        }
        if (imageMode_) shrinkToImageRows();
        OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { keyDown(Key); };
        // Remembers where the caller stands. The first fill centres on this record, and a
        // cancelled lookup over a source without a copy returns to it. It stays empty during an
        // edit or on an empty source.
        if (Source.State() == dsBrowse && !(Source.Bof() && Source.Eof())) start_ = Source.GetBookmark();
    }

    // Returns 1 for a choice, 2 for a cancel, or kSwitchSource when ShowCodeLookup must open the
    // window again with NextSource.
    int Run() {
        size_t first = static_cast<size_t>(std::max(0, lookup_.InitialColumn));
        // A start column without an edit falls back to column 0, and from there to the first
        // column that has one. When none has, first ends past the last column and the focus goes
        // to the grid.
        if (first >= edits_.size() || !edits_[first]) first = 0;
        while (first < edits_.size() && !edits_[first]) ++first;
        orderBy(first < edits_.size() ? first : 0);
        if (first < edits_.size()) {
            SetActiveControl(edits_[first]);
            // The caller's typed text stays to be continued.
            if (!lookup_.InitialSearchText.empty()) {
                edits_[first]->SetText(lookup_.InitialSearchText);
                edits_[first]->SetSelStart(static_cast<int>(lookup_.InitialSearchText.size()));
            }
        } else {
            SetActiveControl(Lista);
        }
        const TModalResult shown = ShowModal();
        // Adds back the height that shrinkToImageRows took away; otherwise the window would get
        // smaller with each opening.
        if (imageMode_) RememberedHeightImages = Height() + shrunk_;
        else RememberedHeightList = Height();
        // Comes before the early return for a switch, so widths dragged in this window are kept
        // then too.
        storeLayout();
        if (shown == kSwitchSource) return kSwitchSource;
        const int result = shown == mrOk ? 1 : 2;
        if (result == 1 && callerTable_) {
            // The bookmark belongs to the private copy, so the copy goes to the record first and
            // the caller's table follows by record number.
            list_.GotoBookmark(chosen_);
            callerTable_->GoToRecord(list_.RecNo());
        } else if (result == 1) {
            caller_.GotoBookmark(chosen_);
        } else if (!table_ && !start_.empty()) {
            caller_.GotoBookmark(start_);  // browsing moved the caller's own data
        }
        return result;
    }

    // Differs from both results Run gives its caller. A new column layout uses it as well, with
    // NextSource left at the current source.
    static constexpr TModalResult kSwitchSource = 100;
    int NextSource = 0;
    TLookupGrid* Lista = nullptr;
    TZQ7BotoAceptar* Aceptar = nullptr;
    TZQ7BotoSalir* Sortir = nullptr;
    TLabel* LObs = nullptr;
    TLabel* Titol = nullptr;
    TZQ7Descripcio* Observacions = nullptr;
    TZQ7BotoF1* ZQ7BotoF1 = nullptr;
    TZQ7BotoF2* ZQ7BotoF2 = nullptr;
    TZQ7BotoF3* ZQ7BotoF3 = nullptr;
    TZQ7BotoF4* ZQ7BotoF4 = nullptr;
    TZQ7BotoConfig* BotoConfigurar = nullptr;
    TZQ7SpeedBotoKv* BotoBorrarRegistro = nullptr;
    TLookupGrid* DBGridAmbImatges = nullptr;
    TLabel* LBusca[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

private:
    template <class B>
    B* button(const char* Name, const char* Missing) {
        auto* b = new B(this);
        b->SetName(Name);
        b->SetParent(this);
        if (Missing) b->OnClick = [Missing](TObject*) { throw std::runtime_error(Missing); };
        return b;
    }

    void addButtons() {
        ZQ7BotoF1 = button<TZQ7BotoF1>("ZQ7BotoF1", nullptr);  // help, as everywhere
        ZQ7BotoF2 = button<TZQ7BotoF2>("ZQ7BotoF2", nullptr);
        ZQ7BotoF2->OnClick = [this](TObject*) { openMaintenance(); };
        ZQ7BotoF3 = button<TZQ7BotoF3>("ZQ7BotoF3", nullptr);
        ZQ7BotoF3->OnClick = [this](TObject*) { switchSource(); };
        ZQ7BotoF4 = button<TZQ7BotoF4>("ZQ7BotoF4", nullptr);
        ZQ7BotoF4->OnClick = [this](TObject*) { groupSearch(); };
        BotoConfigurar = button<TZQ7BotoConfig>("BotoConfigurar", nullptr);
        BotoBorrarRegistro = button<TZQ7BotoDEL>("BotoBorrarRegistro", nullptr);
        BotoBorrarRegistro->OnClick = [this](TObject*) { deleteRecord(); };
        // The table's maintenance and the deletion are offered only to whoever
        // may use the table's operation fully; the maintenance only when the
        // host program's menu has it.
        const int operation = tableOperation();
        const bool fullAccess = operation != 0 && OperationAccess(operation) == 3;
        SetButtonGlyphForOperation(*ZQ7BotoF2, ZQ7BotoF2->OwnGlyph, operation);
        ZQ7BotoF2->SetEnabled(fullAccess && MainMenuItemForOperation(static_cast<uint16_t>(operation)));
        BotoBorrarRegistro->SetEnabled(fullAccess && table_);
        ZQ7BotoF3->SetEnabled(lookup_.DataSources[1] != nullptr);
        // F4 needs a complete set of group terms and a group table in the file definitions, since
        // groupSearch opens it by number. A source reached through F3 does not get the button.
        const bool group = !Trim(lookup_.GroupExpression).empty() && !lookup_.GroupTable.empty() &&
                           DefinitionNumber(lookup_.GroupTable) >= 0 &&
                           lookup_.CurrentSource == lookup_.RequestedSource;
        ZQ7BotoF4->SetEnabled(group);
        ZQ7BotoF4->SetVisible(group);
        // Comes last because the title and the hint depend on whether F4 is visible.
        updateGroupTitle();
    }

    // ---- the saved column layout --------------------------------------------

    const TCampoDefs* definitions() const {
        return fileNumber_ >= 0 ? ZQ7GLOB->Fitxers[static_cast<size_t>(fileNumber_)].FieldDefs.get() : nullptr;
    }

    // Subfolder and filter are handed over along with the table and user. It uses callerTable_
    // without a test, so callers must have checked it.
    std::string layoutFileName(bool ForWriting) const {
        return GridLayoutFileName(fileNumber_, std::string(1, ZQ7GLOB->UserLetter), true, ForWriting,
                                  callerTable_->Subdir(), callerTable_->Filter(), Name());
    }

    bool isKeyField(const std::string& Name) const {
        for (size_t i = 0; i < keyCount_; ++i)
            if (fields_[i] && AnsiSameText(fields_[i]->FieldName, Name)) return true;
        return false;
    }

    // The columns the user keeps after the search columns, from the layout
    // file of the table and user; a file that cannot be read gives the
    // fields the definitions offer to the grids.
    void restoreLayout() {
        const TCampoDefs* defs = definitions();
        // Set before the early return because configure passes it on to the dialog. Without a
        // layout file no columns are added and the pictures stay off.
        hasImages_ = callerTable_ && TableHasImages(list_);
        if (!callerTable_ || !defs) return;
        const std::string name = layoutFileName(false);
        if (ZQ1FileExists(name, true)) {
            TGridLayout layout;
            try {
                // The search columns are always there: a layout may keep
                // nothing after them but the images choice.
                layout = ReadGridLayoutFile(
                    name, [defs](const std::string& n) { return defs->IndexOf(n) >= 0; }, true);
            } catch (const std::exception&) {
                layout = TGridLayout();
                for (int i = 0; i < defs->Count(); ++i)
                    if (defs->GetItem(i).Detail == 1 || defs->GetItem(i).Detail == 2)
                        layout.Columns.push_back({AnsiUpperCase(defs->GetItem(i).Name), 0, false});
            }
            // The window does not use the condition itself; it is held so that storeLayout writes
            // it back unchanged.
            condition_ = layout.Condition;
            imagesShown_ = layout.Flag;
            for (const TGridLayoutColumn& c : layout.Columns) addColumn(c.FieldName, c.Width);
        }
        imageMode_ = imagesShown_ && hasImages_ && AnsiUpperCase(Name()) != "TBUSCARTPT";
        if (imageMode_) imageField_ = RecordImageField(list_);
    }

    // Appends one column to fields_, titles_, rightAligned_ and the grid's widths together.
    // Unknown fields and search columns are passed over, so an outdated layout does no more than
    // show fewer columns.
    void addColumn(const std::string& Name, int Width) {
        TField* f = list_.FindField(Name);
        if (!f || isKeyField(Name)) return;
        const std::string title = GridLayoutColumnTitle(fileNumber_, list_.Fields().IndexOf(f) + 1, f->FieldName);
        const TCampoDefs* defs = definitions();
        const int j = defs ? defs->IndexOf(Name) : -1;
        if (Width <= 0) Width = j >= 0 ? std::clamp(defs->GetItem(j).Size * 8 + 8, 56, 260) : 100;
        // The title fits.
        Width = std::max(Width, QFontMetrics(ToQFont(Lista->Font())).horizontalAdvance(QString::fromStdString(title)) + 24);
        fields_.push_back(f);
        titles_.push_back(title);
        const int type = j >= 0 ? defs->GetItem(j).EditType : 0;
        // Fills up with false for the search columns before adding. With two of them, the first
        // extra column makes fields_ 3 long, the resize gives 2 entries and the push lands at
        // index 2. ColWidths is handled the same way.
        rightAligned_.resize(fields_.size() - 1);
        rightAligned_.push_back(type >= 1 && type <= 12);
        Lista->ColWidths.resize(fields_.size() - 1);
        Lista->ColWidths.push_back(Width);
        Lista->SetColCount(static_cast<int>(fields_.size()));
    }

    // The columns after the search ones as the user left them; nothing when
    // the user changed nothing. A layout that cannot be written is no reason
    // to lose the choice made: it is left as it was.
    void storeLayout() {
        if (!layoutChanged_ || !callerTable_ || !definitions()) return;
        TGridLayout layout;
        for (size_t c = keyCount_; c < fields_.size(); ++c)
            layout.Columns.push_back({AnsiUpperCase(fields_[c]->FieldName), Lista->ColWidths[c], false});
        layout.Condition = condition_;
        layout.Flag = imagesShown_;
        try {
            WriteGridLayoutFile(layoutFileName(true), layout);
        } catch (const std::exception&) {
        }
        layoutChanged_ = false;
    }

    // BotoConfigurar: the user chooses the columns after the search ones and
    // whether the records show their pictures; the layout is stored and the
    // window shown again with it.
    void configure() {
        const TCampoDefs* defs = definitions();
        if (!defs || !callerTable_) return;
        std::vector<std::pair<std::string, std::string>> offered;
        for (int i = 0; i < defs->Count(); ++i) {
            TField* f = list_.FindField(defs->GetItem(i).Name);
            if (!f || isKeyField(f->FieldName)) continue;
            offered.emplace_back(AnsiUpperCase(f->FieldName),
                                 Trim(GridLayoutColumnTitle(fileNumber_, list_.Fields().IndexOf(f) + 1, f->FieldName)));
        }
        std::vector<std::string> shown;
        for (size_t c = keyCount_; c < fields_.size(); ++c) shown.push_back(AnsiUpperCase(fields_[c]->FieldName));
        TLookupColumnsDialog dialog(offered, shown, hasImages_, imagesShown_, keyCount_);
        if (dialog.ShowModal() != mrOk) return;
        // Columns kept keep their widths.
        std::map<std::string, int> widths;
        for (size_t c = keyCount_; c < fields_.size(); ++c)
            widths[AnsiUpperCase(fields_[c]->FieldName)] = Lista->ColWidths[c];
        // Cuts the lists back to the search columns and adds the chosen ones afresh in the
        // dialog's order. A column that was not there before gets width 0 and so a calculated one.
        fields_.resize(keyCount_);
        titles_.resize(keyCount_);
        rightAligned_.resize(std::min(rightAligned_.size(), keyCount_));
        for (const std::string& name : dialog.Chosen()) addColumn(name, widths.count(name) ? widths[name] : 0);
        imagesShown_ = dialog.ImagesChosen();
        layoutChanged_ = true;
        // The layout has to be on disk before the window closes, because the next window is built
        // from the file and not from this one's lists.
        storeLayout();
        NextSource = lookup_.CurrentSource;
        ModalResult = kSwitchSource;
    }

    // ---- the image mode -------------------------------------------------------

    // The image grid takes the list's place: the picture of each record in
    // its first column, the list's columns one under the other in the second;
    // the search edits stand one under the other with their captions.
    void setUpImageMode() {
        DBGridAmbImatges = new TLookupGrid(this);
        TLookupGrid* g = DBGridAmbImatges;
        g->SetName("DBGridAmbImatges");
        g->SetParent(this);
        g->Escritura = false;
        g->PermetInserir = false;
        g->RowSelect = true;
        g->FixarRowSelect = true;
        g->KeepRowHeight = true;
        g->FixedCols = 0;
        g->FixedRows = 0;
        g->SetColCount(2);
        g->SetFrameColor(Lista->FrameColor());
        g->SetFrameHighlightColor(Lista->FrameHighlightColor());
        g->OnDrawCell = [this](TObject*, int c, int r, const TRect& R, unsigned State) { drawImageCell(c, r, R, State); };
        g->OnEntraLinea = [this](TObject*, int, int Row) {
            // This grid has no title row, so its row 0 is row 1 of the list. The syncing_ test
            // ignores row changes that syncImageRow makes itself, which would otherwise come back
            // here.
            if (!syncing_ && Row + 1 != Lista->Row() && Row + 1 < Lista->RowCount()) {
                Lista->SetRow(Row + 1);
                showDescription(Lista->Row());
            }
        };
        g->OnChoose = [this](TObject*) { choose(); };
        Lista->SetVisible(false);
        // A record's text takes 19 pixels a column, so three columns need 57. The same number is
        // the side of the picture, and a longer edit caption widens it further down.
        int first = 19 * Lista->ColCount(), widest = 0;
        for (int c = 0; c < Lista->ColCount(); ++c)
            widest = std::max(widest, c < static_cast<int>(Lista->ColWidths.size()) ? Lista->ColWidths[static_cast<size_t>(c)]
                                                                                     : Lista->DefaultColWidth);
        QFontMetrics fm(ToQFont(Font()));
        int top = edits_.empty() || !edits_[0] ? 40 : edits_[0]->Top(), last = top;
        int editsWidth = 0;
        for (size_t k = 0; k < std::min<size_t>(5, edits_.size()); ++k) {
            if (!edits_[k] || !edits_[k]->Visible()) continue;
            auto* l = new TLabel(this);
            l->SetName("LBusca" + IntToStr(static_cast<int>(k) + 1));
            l->SetParent(this);
            l->SetCaption(k < titles_.size() ? titles_[k] : std::string());
            LBusca[k] = l;
            first = std::max(first, fm.horizontalAdvance(QString::fromStdString(l->Caption())) + 6);
            editsWidth = std::max(editsWidth, edits_[k]->Width());
        }
        for (size_t k = 0; k < 5; ++k) {
            if (!LBusca[k]) continue;
            // The edits leave their row above the columns and stand 25 pixels apart, each to the
            // right of its caption.
            edits_[k]->SetBounds(10 + first + 3, top, edits_[k]->Width(), edits_[k]->Height());
            LBusca[k]->SetBounds(10, top + 2, first, 18);
            last = top;
            top += 25;
        }
        g->ColWidths = {first, std::max(widest, editsWidth)};
        // Row height and first column share one value, which makes the picture cell about square.
        g->DefaultRowHeight = first;
        const int width = std::max({gridWidth_, first + widest + 24, first + 3 + editsWidth});
        gridWidth_ = width;
        g->SetBounds(10, last + 25, width, 300);
        g->FitLastColumn();
        if (Observacions) Observacions->SetBounds(Observacions->Left(), Observacions->Top(), width - 1, Observacions->Height());
        SetBounds(Left(), Top(), gridWidth_ + 20, Height());
    }

    // Whole rows fill the grid; the room left under them goes.
    void shrinkToImageRows() {
        relayout();
        const int buttonsTop = Height() - Sortir->Height() - 10;
        const int below = Observacions ? LObs->Top() : buttonsTop - 10;
        // The free space between the last whole row and what follows. A gap of 40 shortens the
        // window by 30 and leaves the usual 10; shrunk_ records the 30 for Run.
        const int gap = below - (DBGridAmbImatges->Top() + DBGridAmbImatges->Height());
        shrunk_ = 0;
        if (gap > 10 && Top() > DBGridAmbImatges->DefaultRowHeight) {
            shrunk_ = gap - 10;
            SetBounds(Left(), Top(), Width(), Height() - shrunk_);
            relayout();
        }
    }

    void syncImageRow() {
        if (!DBGridAmbImatges || syncing_) return;
        syncing_ = true;
        // An empty result still has one row here, and drawImageCell leaves that row blank.
        DBGridAmbImatges->SetRowCount(std::max<int>(1, static_cast<int>(rows_.size())));
        // The rows hold the codes, so that none counts as blank; the cells
        // are drawn from the list.
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r) DBGridAmbImatges->SetCells(1, r, Lista->Cells(0, r + 1));
        if (Lista->Row() >= 1) DBGridAmbImatges->SetRow(Lista->Row() - 1);
        DBGridAmbImatges->Invalidate();
        syncing_ = false;
    }

    // The record's picture, read once per key: the company's own first,
    // then the one every company shares.
    const QImage& imageOf(const std::string& Key) {
        auto found = images_.find(Key);
        if (found != images_.end()) return found->second;
        QImage picture;
        if (!Key.empty()) {
            const std::string file = FindRecordImage(RecordStoreFile(*callerTable_), Key, ClientServerMode);
            if (!file.empty()) picture = LoadRecordImage(file, ClientServerMode);
            // Kept at the size it is drawn.
            const int side = DBGridAmbImatges->ColWidths[0] - 2;
            if (!picture.isNull() && (picture.width() > side || picture.height() > side))
                picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return images_[Key] = picture;
    }

    void drawImageCell(int Col, int Row, const TRect& R, unsigned State) {
        TCanvas* cv = DBGridAmbImatges->Canvas();
        QPainter* p = cv ? cv->Painter() : nullptr;
        if (!p) return;
        // Set once there is a painter, so that the grid does not draw its own text over the cell;
        // the cell texts are codes put there by syncImageRow.
        DBGridAmbImatges->DrawCellHandled = true;
        const QRect cell(R.Left, R.Top, R.Width(), R.Height());
        const bool current = (State & gdSelected) != 0;
        p->fillRect(cell, ToQColor(current && Col == 1 ? clHighlight : static_cast<TColor>(ZQ7GLOB->FieldBackColour)));
        const size_t r = static_cast<size_t>(Row);
        if (Row < 0 || r >= rows_.size()) return;
        if (Col == 0) {
            const QImage& picture = imageOf(imageKeys_[r]);
            if (picture.isNull()) return;
            const QSize fitted = FitRecordImage(picture.size(), cell.width() - 2, cell.height() - 2);
            // Half of the space left over goes on each side: a picture 60 wide in a cell of 100
            // starts 20 from the left.
            const QRect place(cell.left() + (cell.width() - fitted.width()) / 2,
                              cell.top() + (cell.height() - fitted.height()) / 2, fitted.width(), fitted.height());
            p->drawImage(place, picture);
            return;
        }
        p->setFont(ToQFont(Lista->Font()));
        p->setPen(ToQColor(current ? clHighlightText : clWindowText));
        for (int c = 0; c < Lista->ColCount(); ++c)
            p->drawText(QRect(cell.left() + 3, cell.top() + 19 * c, cell.width() - 6, 19), Qt::AlignLeft | Qt::AlignVCenter,
                        QString::fromStdString(Lista->Cells(c, Row + 1)));
    }

    int buttonRowWidth() const {
        // Adds up the widths and gaps that placeButtons uses, so a change in one needs the same
        // change in the other.
        int w = Sortir->Width() + 4 + Aceptar->Width() + 12 + 8 + BotoConfigurar->Width() + 2 + BotoBorrarRegistro->Width();
        for (TZQ7BotoBase* b : {static_cast<TZQ7BotoBase*>(ZQ7BotoF4), static_cast<TZQ7BotoBase*>(ZQ7BotoF3),
                                static_cast<TZQ7BotoBase*>(ZQ7BotoF2), static_cast<TZQ7BotoBase*>(ZQ7BotoF1)})
            if (b->Visible()) w += b->Width() + 2;
        return w;
    }

    // From the right: Sortir, Aceptar, a gap, F4 (when offered), F3, F2, F1;
    // configuration and deletion at the left edge.
    void placeButtons(int Top, int GridWidth) {
        int x = 10 + GridWidth - Sortir->Width();
        Sortir->SetBounds(x, Top, Sortir->Width(), Sortir->Height());
        x -= Aceptar->Width() + 4;
        Aceptar->SetBounds(x, Top, Aceptar->Width(), Aceptar->Height());
        x -= 12;
        for (TZQ7BotoBase* b : {static_cast<TZQ7BotoBase*>(ZQ7BotoF4), static_cast<TZQ7BotoBase*>(ZQ7BotoF3),
                                static_cast<TZQ7BotoBase*>(ZQ7BotoF2), static_cast<TZQ7BotoBase*>(ZQ7BotoF1)}) {
            // A hidden button takes no room, so the ones to its left move up.
            if (!b->Visible()) continue;
            x -= b->Width() + 2;
            b->SetBounds(x, Top, b->Width(), b->Height());
        }
        BotoConfigurar->SetBounds(10, Top, BotoConfigurar->Width(), BotoConfigurar->Height());
        BotoBorrarRegistro->SetBounds(12 + BotoConfigurar->Width(), Top, BotoBorrarRegistro->Width(),
                                      BotoBorrarRegistro->Height());
    }

    // F3: the window is shown again on the next data source the caller gave.
    void switchSource() {
        const int from = lookup_.CurrentSource;
        for (int step = 1; step < 4; ++step) {
            // Goes round the four sources starting after the current one: from 3 it tries 4, 1 and
            // 2. Missing or closed sources are passed over, and with no other open one nothing
            // happens.
            const int s = (from - 1 + step) % 4 + 1;
            TDataSource* d = lookup_.DataSources[s - 1];
            if (!d || !d->DataSet() || !d->DataSet()->Active()) continue;
            NextSource = s;
            ModalResult = kSwitchSource;
            return;
        }
    }

    // The buttons keep to the bottom, the description box above them, and
    // the list takes the height left.
    void relayout() {
        const int buttonsTop = Height() - Sortir->Height() - 10;
        placeButtons(buttonsTop, gridWidth_);
        int listBottom = buttonsTop - 10;
        if (Observacions) {
            LObs->SetBounds(LObs->Left(), buttonsTop - 39, LObs->Width(), LObs->Height());
            Observacions->SetBounds(Observacions->Left(), buttonsTop - 24, Observacions->Width(), Observacions->Height());
            listBottom = buttonsTop - 39 - 2;
        }
        if (imageMode_) {
            // Whole rows of pictures.
            const int row = DBGridAmbImatges->DefaultRowHeight + DBGridAmbImatges->GridLineWidth;
            const int room = listBottom - DBGridAmbImatges->Top() - 3;
            DBGridAmbImatges->SetBounds(DBGridAmbImatges->Left(), DBGridAmbImatges->Top(), gridWidth_,
                                        std::max(1, room / row) * row + 3);
            return;
        }
        Lista->SetBounds(Lista->Left(), Lista->Top(), Lista->Width(), std::max(60, listBottom - Lista->Top()));
    }

    // The title names the group searched; F4 offers to search by one or to
    // stop doing so.
    void updateGroupTitle() {
        std::string title = LookupText(252, "Buscar");
        if (ZQ7BotoF4->Visible() && lookup_.GroupSearchOn) {
            title += " " + OperationTextOfFile(callerTable_ ? TableBaseName(*callerTable_).substr(0, 5) : "") + " " +
                     LookupText(lookup_.GroupCaption, "") + " " + lookup_.GroupValue;
            ZQ7BotoF4->SetGlyph(tBOTO_F4_CancelaGrupoBusca);
            ZQ7BotoF4->Hint = LookupHint(379);
        } else if (ZQ7BotoF4->Visible()) {
            ZQ7BotoF4->SetGlyph(tBOTO_F4_GrupoBusca);
            std::string hint = LookupHint(lookup_.GroupField == "C_NUM_VEN" ? 377 : 378);
            // The first "%s" of the hint takes the text of the group table's operation, the second
            // the group's caption. A hint with fewer places leaves the rest out.
            for (const std::string& part :
                 {OperationTextOfFile(lookup_.GroupTable), LookupText(lookup_.GroupCaption, "")})
                if (const size_t at = hint.find("%s"); at != std::string::npos) hint.replace(at, 2, part);
            ZQ7BotoF4->Hint = hint;
        }
        Titol->SetCaption(Trim(title));
    }

    // F4: chooses a record of the group table in a lookup of its own and
    // lists only the records of that group; pressed again, all of them.
    void groupSearch() {
        if (lookup_.GroupSearchOn) {
            lookup_.GroupSearchOn = false;
            lookup_.GroupValue.clear();
            applyFilter(baseFilter_, baseFiltered_);
        } else {
            // The group table lives for this call only. The data source is declared after it and
            // so goes first, before the table it points to.
            auto group = std::make_unique<TZQ7Taula>(nullptr);
            TZQ7Taula* g = group.get();
            OpenTableByNumber(g, static_cast<int16_t>(FileNumberOfName(lookup_.GroupTable)));
            TDataSource source(nullptr);
            source.SetDataSet(g);
            TBuscar choice;
            choice.DataSources[0] = &source;
            // The nested lookup leaves g on the chosen record, so its first field can be read as
            // the group's value. A cancel or an empty value leaves the current filter alone.
            if (ShowCodeLookup(choice) != 1 || g->Fields().Count() == 0) return;
            const std::string value = Trim(g->Fields()[0]->AsString());
            if (value.empty()) return;
            std::string condition = lookup_.GroupExpression;
            for (size_t at; (at = condition.find("%s")) != std::string::npos;) condition.replace(at, 2, value);
            condition += "='0'";
            lookup_.GroupSearchOn = true;
            lookup_.GroupValue = value;
            // The caller's filter joins in only if it was switched on. With C_TIPO=1 in force and
            // group 7 the result is (C_TIPO=1) .AND. IIF(C_NUM_VEN=7,'0','1')='0'.
            applyFilter(Trim(baseFilter_).empty() || !baseFiltered_ ? condition
                                                                  : "(" + baseFilter_ + ") .AND. " + condition,
                        true);
        }
        updateGroupTitle();
    }

    void applyFilter(const std::string& Filter, bool Filtered) {
        if (!table_) return;
        table_->TCB4Table::SetFilterText(Filter);
        table_->SetFiltered(Filtered);
        // The record shown before may not pass the new filter, so the list starts again at the
        // first one that does.
        table_->First();
        fillAround(table_->Eof() ? TBookmark() : table_->GetBookmark());
    }

    void titleClick(int Column) {
        if (Column < 0 || static_cast<size_t>(Column) >= edits_.size() || !edits_[static_cast<size_t>(Column)]) return;
        orderBy(static_cast<size_t>(Column));
        SetActiveControl(edits_[static_cast<size_t>(Column)]);
    }

    // Runs after the current row changes, which makes it the place where the image grid is brought
    // in line as well. Row 1 shows descs_[0]; row 0, used for an empty list, clears the box.
    void showDescription(int Row) {
        syncImageRow();
        if (!Observacions) return;
        const size_t r = static_cast<size_t>(std::max(0, Row - 1));
        Observacions->SetCaption(Row >= 1 && r < descs_.size() ? descs_[r] : std::string());
    }

    // Lists the records in the order of the tag of column Column.
    void orderBy(size_t Column) {
        const std::string tag = Column < tags_.size() ? tags_[Column] : std::string();
        if (table_ && !tag.empty() && tag[0] != '\x01' && table_->IndexName() != tag) table_->SetIndexName(tag);
        // filled_ tells the first call apart from a repeated one, as orderColumn_ already starts
        // at 0. Without this test each keystroke would read the slice again.
        if (filled_ && Column == orderColumn_) return;
        orderColumn_ = Column;
        filled_ = true;
        // The current record stays current in the new order; on the first call there are no rows
        // yet, and the caller's own record is used.
        const TBookmark current = rows_.empty() ? start_ : rows_[static_cast<size_t>(std::max(0, Lista->Row() - 1))];
        fillAround(current);
    }

    // The list holds a slice of the table in the tag's order: at most
    // kSlice records on each side of the one it is centred on, read again
    // whenever the current row reaches an edge with more records beyond it,
    // so a large table is never read whole.
    static constexpr size_t kSlice = 100;
    struct Line {
        TBookmark Id;
        std::string Description;
        std::vector<std::string> Cells;
        std::string Image;  // the record's image key
    };
    // Reads the record list_ stands on, so callers move first. The cells follow fields_, with an
    // empty one for a missing field.
    Line readLine(TField* Desc) {
        Line l;
        l.Id = list_.GetBookmark();
        // A field the table lacks leaves the box empty.
        if (Desc) l.Description = TrimRight(Desc->AsString());
        for (TField* f : fields_) l.Cells.push_back(f ? TrimRight(f->AsString()) : std::string());
        if (imageField_) l.Image = Trim(imageField_->AsString());
        return l;
    }
    // Rebuilds the slice with Id in the middle, or with the first record when Id is empty. It
    // moves list_ about and leaves it away from the current row, so later code returns to a record
    // by its bookmark in rows_.
    void fillAround(const TBookmark& Id) {
        TField* desc = descField_.empty() ? nullptr : list_.FindField(descField_);
        std::vector<Line> before, after;
        if (!Id.empty()) list_.GotoBookmark(Id);
        else list_.First();
        // Both ends at once mean there are no records. The rows and flags are cleared so that
        // moving, searching and choosing find nothing to work on.
        if (list_.Eof() && list_.Bof()) {
            rows_.clear();
            descs_.clear();
            imageKeys_.clear();
            moreBefore_ = moreAfter_ = false;
            Lista->SetRowCount(1);
            showDescription(0);
            return;
        }
        const Line centre = readLine(desc);
        moreBefore_ = moreAfter_ = false;
        for (;;) {
            list_.Prior();
            // At the first record Prior sets Bof and stays there, so this test has to come before
            // reading or that record would appear twice.
            if (list_.Bof()) break;
            // The record after the hundredth is not kept; finding it merely shows that there is
            // more to read when the cursor gets to this edge.
            if (before.size() == kSlice) {
                moreBefore_ = true;
                break;
            }
            before.push_back(readLine(desc));
        }
        list_.GotoBookmark(centre.Id);
        for (;;) {
            list_.Next();
            if (list_.Eof()) break;
            if (after.size() == kSlice) {
                moreAfter_ = true;
                break;
            }
            after.push_back(readLine(desc));
        }
        // The earlier records were gathered from the centre outwards, so they are reversed to
        // stand in the table's order.
        std::vector<Line> lines(before.rbegin(), before.rend());
        lines.push_back(centre);
        lines.insert(lines.end(), after.begin(), after.end());
        rows_.clear();
        descs_.clear();
        imageKeys_.clear();
        Lista->SetRowCount(1);
        for (size_t c = 0; c < titles_.size(); ++c) Lista->SetCells(static_cast<int>(c), 0, titles_[c]);
        Lista->SetRowCount(static_cast<int>(lines.size()) + 1);
        for (size_t r = 0; r < lines.size(); ++r) {
            rows_.push_back(lines[r].Id);
            descs_.push_back(lines[r].Description);
            imageKeys_.push_back(lines[r].Image);
            for (size_t c = 0; c < lines[r].Cells.size(); ++c)
                Lista->SetCells(static_cast<int>(c), static_cast<int>(r) + 1, lines[r].Cells[c]);
        }
        // Row 0 is the title: with 3 records before the centre, the centre is on row 4.
        Lista->SetRow(static_cast<int>(before.size()) + 1);
        showDescription(Lista->Row());
    }

    void showRecord(const TBookmark& Id) {
        // A record already in the slice needs no reading, which keeps most typed searches to a
        // cursor move. Otherwise the slice is built anew around it.
        for (size_t r = 0; r < rows_.size(); ++r)
            if (rows_[r] == Id) {
                Lista->SetRow(static_cast<int>(r) + 1);
                showDescription(Lista->Row());
                return;
            }
        fillAround(Id);
    }

    // Moves the current row by Distance rows, reading the slice again when
    // it reaches an edge that has more records beyond it.
    void moveBy(int Distance) {
        if (rows_.empty()) return;
        const int last = static_cast<int>(rows_.size());
        const int target = std::clamp(Lista->Row() + Distance, 1, last);
        // From row 195 of 201 a page of 10 is held at 201. If more records follow, the slice is
        // read again around that record, which then stands on row 101 with 100 before it.
        if ((target == 1 && moreBefore_) || (target == last && moreAfter_)) {
            fillAround(rows_[static_cast<size_t>(target - 1)]);
            return;
        }
        Lista->SetRow(target);
        showDescription(Lista->Row());
    }

    // The list moves to the first record whose key begins at or after the
    // typed text in the tag of the column.
    void searchIn(size_t Column) {
        orderBy(Column);
        const std::string text = edits_[Column] ? edits_[Column]->Text() : std::string();
        // Emptying the edit leaves the list where it is, and an empty list has nothing to search.
        if (text.empty() || tags_[Column].empty() || rows_.empty()) return;
        if (!table_) {
            // Without an index: the first record whose text begins with what
            // was typed, read in the source's own order.
            TField* f = fields_[Column];
            const std::string typed = AnsiUpperCase(Trim(text));
            if (!f || typed.empty()) return;
            for (list_.First(); !list_.Eof(); list_.Next())
                if (AnsiUpperCase(Trim(f->AsString())).compare(0, typed.size(), typed) == 0) {
                    const TBookmark found = list_.GetBookmark();
                    fillAround(found);
                    return;
                }
            // Nothing begins with the typed text, so the list keeps its current row.
            showRecord(rows_[static_cast<size_t>(std::max(0, Lista->Row() - 1))]);
            return;
        }
        if (!table_->FindNearestText(SearchKeyForTag(*table_, tags_[Column], text)) && table_->Eof())
            table_->Last();  // beyond the last key
        showRecord(table_->GetBookmark());
    }

    void choose() {
        if (rows_.empty() || Lista->Row() < 1) return;
        // Keeps the bookmark and not the position of list_, which filling the slice has moved
        // elsewhere. Run goes to it once the window has closed.
        chosen_ = rows_[static_cast<size_t>(Lista->Row() - 1)];
        ModalResult = mrOk;
    }

    // The operation of the table's file definition; 0 without one.
    int tableOperation() const {
        const int number = callerTable_ ? DefinitionNumber(TableBaseName(*callerTable_)) : -1;
        return number >= 0 ? ZQ7GLOB->Fitxers[static_cast<size_t>(number)].Operation : 0;
    }

    TBookmark currentRow() const {
        return rows_.empty() || Lista->Row() < 1 ? TBookmark() : rows_[static_cast<size_t>(Lista->Row() - 1)];
    }

    // The window that owns the caller's table: the one the lookup came from.
    TCustomForm* callerForm() const {
        // Follows the owners upward from the table to the first form; null when no form owns it.
        for (TComponent* c = callerTable_; c; c = c->Owner())
            if (auto* f = dynamic_cast<TCustomForm*>(c)) return f;
        return nullptr;
    }

    // The caller's record, 0 while it has none to show.
    long callerRecord() const {
        if (!callerTable_ || callerTable_->State() != dsBrowse || callerTable_->IsEmpty()) return 0;
        return callerTable_->RecNo();
    }

    // The list read again from the table: on Keep while it is still there,
    // else on Near, else from the start.
    void readAgain(const TBookmark& Keep, const TBookmark& Near) {
        // A failed refresh is not reported; the list is then filled from what the table still
        // gives.
        try {
            if (table_) table_->Refresh();
        } catch (const std::exception&) {
        }
        for (const TBookmark& b : {Keep, Near})
            if (!b.empty() && list_.BookmarkValid(b)) {
                fillAround(b);
                return;
            }
        list_.First();
        fillAround(list_.Eof() ? TBookmark() : list_.GetBookmark());
    }

    // While the window runs the lookup is no longer modal, only disabled, so
    // a window opened now is usable; Back makes it modal again.
    void stepAside() {
        modality_ = Handle()->windowModality();
        SetEnabled(false);
        Handle()->hide();  // the window system takes a modality change only from a hidden window
        Handle()->setWindowModality(Qt::NonModal);
        Handle()->show();
    }
    void stepBack() {
        Handle()->hide();
        Handle()->setWindowModality(modality_);
        SetEnabled(true);
        Handle()->show();
        Handle()->activateWindow();
    }

    // F2: the table's maintenance, the host program's menu item of the
    // operation. The window it opens, or the one already open it brings
    // forward (also a child window of the main window), runs over the lookup,
    // which waits for it to close (a maintenance the item runs modally has
    // closed already); then the list is read again on the record the table
    // was left on, or on the one it showed. The window the lookup was opened
    // from is never waited on: it is in the middle of that lookup.
    void openMaintenance() {
        TMenuItem* item = MainMenuItemForOperation(static_cast<uint16_t>(tableOperation()));
        if (!item || !ZQ7BotoF2->Enabled()) return;
        // The caller's record number and the list's row are taken before the menu item runs, so
        // that afterwards a move made by the maintenance can be told from no move.
        const long before = callerRecord();
        const TBookmark keep = currentRow();
        std::vector<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown.push_back(w);
        TCustomForm* const caller = callerForm();
        stepAside();
        // Its destructor makes the lookup modal again on each way out, also when the menu item
        // raises an exception.
        struct Back {
            TCodeLookupWindow* w;
            ~Back() { w->stepBack(); }
        } back{this};
        const uint64_t shows = FormShowCount();
        item->Click();
        TCustomForm* opened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && std::find(shown.begin(), shown.end(), w) == shown.end() && w != Handle())
                if (auto* f = dynamic_cast<TCustomForm*>(ControlOfWidget(w))) opened = f;
        // A window that was already visible is not new among the top-level windows. The show
        // counter still changes when it is brought forward, and the last form shown is then taken,
        // unless it is the lookup or its caller.
        if (!opened && FormShowCount() != shows) {
            TCustomForm* f = LastShownForm();
            if (f && f != this && f != caller && f->Visible()) opened = f;
        }
        // The lookup disabled the windows open when it came; the one waited
        // on (and the main window that holds it) is usable meanwhile.
        std::vector<TCustomForm*> enabled;
        if (opened)
            for (TCustomForm* w : {opened, opened->FormStyle == fsMDIChild ? Application->MainForm : nullptr})
                if (w && w != this && !w->Enabled()) {
                    w->SetEnabled(true);
                    enabled.push_back(w);
                }
        // The pointer turns null when the window is destroyed, so the loop ends whether the window
        // was hidden or freed. Each pass sleeps until there are events to handle.
        QPointer<QWidget> waited = opened ? opened->Handle() : nullptr;
        if (opened && opened->FormStyle != fsMDIChild) opened->Handle()->activateWindow();
        while (waited && waited->isVisible() && !Application->Terminated())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        for (TCustomForm* w : enabled)
            if (ControlAlive(w)) w->SetEnabled(false);
        const long after = callerRecord();
        TBookmark there;
        // When the caller's table has moved, the list goes to its new record; otherwise it returns
        // to the row it showed before.
        if (table_ && after != 0 && after != before) {
            table_->GoToRecord(after);
            there = table_->GetBookmark();
        }
        readAgain(there.empty() ? keep : there, keep);
    }

    // Deletes the record under the list's cursor once the user agrees. One
    // another user holds is waited for and then refused; the record's image
    // and attachments go with it as in the maintenance windows. The list
    // stays on the next record (the one before at the end).
    void deleteRecord() {
        const TBookmark victim = currentRow();
        if (!table_ || !callerTable_ || victim.empty() || !BotoBorrarRegistro->Enabled()) return;
        // Stops before asking or deleting: with images in use and no hook to remove them, the
        // record's files would be left behind.
        if (!LookupRecordDeletion && CompanySettingIsYes("I_IMAGENES"))
            throw std::runtime_error("Deleting a record's images and attachments from the lookup is not built");
        if (ShowMessageByNumber(42003, dkInformationOrWarning, dbOK | dbCancel, 0, 170) != 1) return;
        const size_t r = static_cast<size_t>(Lista->Row() - 1);
        // Chosen before the deletion, while the row still has neighbours: the next one, else the
        // one before, else none when it was alone.
        const TBookmark near = r + 1 < rows_.size() ? rows_[r + 1] : r > 0 ? rows_[r - 1] : TBookmark();
        list_.GotoBookmark(victim);
        const long number = list_.RecNo();
        // The caller's own edit of the record is a lock this process holds.
        if (callerTable_->State() == dsEdit && callerTable_->RecNo() == number) {
            ShowMessageByNumber(224, dkInformationOrWarning, dbOK, 0, 170);
            return;
        }
        // The list's copy is read-only, so the deletion is made through a table opened for it
        // alone, brought to the same record by number.
        TZQ7Taula target(nullptr);
        target.SetName(callerTable_->Name());
        target.SetSubdir(callerTable_->Subdir());
        target.SetTableName(callerTable_->TableName());
        target.SetIndexFiles(callerTable_->IndexFiles());
        target.OpenWithRetry();
        target.GoToRecord(number);
        if (!EditRecordWithWait(target, 1)) return;
        const std::function<bool()> remove = [&target] {
            target.Delete();
            return true;
        };
        try {
            if (!(LookupRecordDeletion ? LookupRecordDeletion(target, *table_, remove) : remove())) return;
        } catch (const std::exception& e) {
            // Leaves the edit that EditRecordWithWait began, so that the record is not held after
            // a failure.
            if (target.State() == dsEdit) target.Cancel();
            ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
            return;
        }
        target.Close();
        // A caller in the middle of an entry or edit is not refreshed, so what has been typed is
        // kept.
        if (callerTable_->State() == dsBrowse) {
            try {
                callerTable_->Refresh();
            } catch (const std::exception&) {
            }
        }
        readAgain(near, TBookmark());
    }

    void keyDown(uint16_t& Key) {
        switch (Key) {
        case VK_RETURN:
            choose();
            Key = 0;
            break;
        case VK_ESCAPE:
            ModalResult = mrCancel;
            Key = 0;
            break;
        case VK_F2:
            Key = 0;
            if (ZQ7BotoF2->Enabled()) ZQ7BotoF2->PerformClick();
            break;
        case VK_F3:
        case VK_F4: {
            // The key goes through the button, so F3 and F4 do nothing where their buttons are
            // disabled or hidden.
            TZQ7BotoBase* b = Key == VK_F3 ? static_cast<TZQ7BotoBase*>(ZQ7BotoF3) : ZQ7BotoF4;
            Key = 0;
            if (b->Enabled() && b->Visible()) b->PerformClick();
            break;
        }
        case VK_DOWN:
        case VK_UP:
        case VK_NEXT:
        case VK_PRIOR: {
            TLookupGrid* shown = imageMode_ ? DBGridAmbImatges : Lista;
            // With 320 pixels and rows of 20 a page is 16 - 2 = 14 rows, so some stay in sight
            // from one page to the next. The image grid moves by all its whole rows, and a page is
            // at least 1 row.
            const int page = std::max(1, shown->ClientHeight() / std::max(1, shown->DefaultRowHeight) - (imageMode_ ? 0 : 2));
            moveBy(Key == VK_DOWN ? 1 : Key == VK_UP ? -1 : Key == VK_NEXT ? page : -page);
            Key = 0;
            break;
        }
        default:
            break;
        }
    }

    // The first five members are initialized in this order, whatever the constructor lists: table_
    // needs callerTable_, and list_ needs table_.
    TBuscar& lookup_;
    TDataSet& caller_;
    TZQ7Taula* callerTable_;  // the caller's data set when it is a table
    TZQ7Taula* table_;        // the private copy of that table
    TDataSet& list_;          // what the list reads: the copy, or the caller's own data
    // Columns 0 to keyCount_ - 1 are the search columns and have entries in tags_ and edits_;
    // later columns exist in fields_ and titles_ only.
    std::vector<TField*> fields_;
    std::vector<std::string> tags_, titles_;
    std::vector<TZQ7Edit*> edits_;
    // rows_[i], descs_[i] and imageKeys_[i] describe row i + 1 of the list and are filled and
    // cleared together.
    std::vector<TBookmark> rows_;
    std::vector<std::string> descs_;
    std::string descField_;
    int gridWidth_ = 0;
    size_t orderColumn_ = 0;
    bool filled_ = false;
    std::string baseFilter_;
    bool baseFiltered_ = false;
    bool moreBefore_ = false, moreAfter_ = false;
    TBookmark start_, chosen_;
    size_t keyCount_ = 0;
    int fileNumber_ = -1;
    // imagesShown_ is the user's saved wish; imageMode_ is what this window does, which also needs
    // a table with images.
    bool hasImages_ = false, imagesShown_ = false, imageMode_ = false, layoutChanged_ = false, syncing_ = false;
    std::string condition_;
    int shrunk_ = 0;
    TField* imageField_ = nullptr;
    std::vector<std::string> imageKeys_;
    std::map<std::string, QImage> images_;
    std::vector<bool> rightAligned_;
    Qt::WindowModality modality_ = Qt::ApplicationModal;
};

}  // namespace

// Returns 1 when a record was chosen, with CurrentSource naming the source it came from, and 2
// when the lookup was cancelled or could not open. Six or more effective fields are refused.
int ShowCodeLookup(TBuscar& Lookup) {
    if (Lookup.EffectiveFields.size() >= 6) return 2;
    // The caller's search fields belong to the requested source; another
    // source is searched by its own table's defaults.
    const std::vector<std::string> fields = Lookup.FieldList, tags = Lookup.TagList;
    const std::vector<std::string> effective = Lookup.EffectiveFields, effectiveTags = Lookup.EffectiveTags,
                                   effectiveNumbers = Lookup.EffectiveTagNumbers;
    int s = Lookup.RequestedSource;
    for (;;) {
        TDataSource* source = s >= 1 && s <= 4 ? Lookup.DataSources[s - 1] : nullptr;
        if (!source || !source->DataSet() || !source->DataSet()->Active()) return 2;
        auto* table = dynamic_cast<TZQ7Taula*>(source->DataSet());
        Lookup.CurrentSource = static_cast<uint8_t>(s);
        // Coming back to the requested source needs its lists again, as the pass for another
        // source has cleared or replaced them.
        if (s == Lookup.RequestedSource) {
            Lookup.FieldList = fields;
            Lookup.TagList = tags;
            Lookup.EffectiveFields = effective;
            Lookup.EffectiveTags = effectiveTags;
            Lookup.EffectiveTagNumbers = effectiveNumbers;
        } else {
            Lookup.FieldList.clear();
            Lookup.TagList.clear();
            Lookup.EffectiveFields.clear();
            Lookup.EffectiveTags.clear();
            Lookup.EffectiveTagNumbers.clear();
        }
        // Effective fields the caller has already prepared are used as they stand, without adding
        // further indexes.
        if (Lookup.EffectiveFields.empty() && table) {
            PrepareLookupKeys(Lookup, *table);
        } else if (!table) {
            // A source without indexes: its first two fields (or the
            // caller's), each searched through the records in their order.
            if (Lookup.FieldList.empty()) {
                TFields& f = source->DataSet()->Fields();
                for (int i = 0; i < std::min(2, f.Count()); ++i) Lookup.FieldList.push_back(f[i]->FieldName);
            }
            Lookup.EffectiveFields = Lookup.FieldList;
            Lookup.EffectiveTags.clear();
            Lookup.EffectiveTagNumbers.clear();
            for (size_t i = 0; i < Lookup.EffectiveFields.size(); ++i) {
                // These tags select no index. They mark the columns as searchable, since the
                // window gives an edit only to a column whose tag is not empty.
                Lookup.EffectiveTags.push_back("TAG" + IntToStr(static_cast<int>(i) + 1));
                Lookup.EffectiveTagNumbers.push_back(IntToStr(static_cast<int>(i) + 1));
            }
        }
        PrepareGroupSearch(Lookup);
        // A new window is built on each pass, so its private copy, columns and edits suit the
        // source in hand.
        TCodeLookupWindow window(Lookup, *source->DataSet());
        const int result = window.Run();
        if (result == TCodeLookupWindow::kSwitchSource) {
            s = window.NextSource;
            continue;
        }
        if (s != Lookup.RequestedSource) {  // the caller finds its own lists again
            Lookup.FieldList = fields;
            Lookup.TagList = tags;
            Lookup.EffectiveFields = effective;
            Lookup.EffectiveTags = effectiveTags;
            Lookup.EffectiveTagNumbers = effectiveNumbers;
        }
        // After a cancel the caller sees its own source number again; after a choice the number of
        // the source used is kept.
        if (result == 2) Lookup.CurrentSource = Lookup.RequestedSource;
        return result;
    }
}
