/*
 * Lets the user choose a company: it lists those of DataFolder in a grid and leaves the chosen
 * number in label2_ with ModalResult set to mrOk. The folder comes from SetDataFolder, the combo
 * or the folder tree, and each of these ends in CarregaLLista. That method shows the list at once
 * and installs an idle handler, which opens one company table at a time through FillNextCompanyRow
 * to complete names and exercises. SetFocusZone records where the focus is, and AceptarClick reads
 * it to decide between choosing a company and going back to the number box. FormCreate has to run
 * before a list is loaded, which EnsureCreated sees to.
 */
#include "xbase/windows/ZQ7EMPL.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TRCDX.h"

// Height for the next window. The destructor stores the last one here, so a size set by the user
// lasts as long as the program runs.
int ZQ7FEMPLHeight = 587;
// When set, it receives the text and caption in place of the message box, and no window opens.
std::function<void(const std::string& Text, const std::string& Caption)> ZQ7EMPLMessageHook;

namespace {

std::string Txt(int Number) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    std::string t = idioma ? idioma->CaptionText(Number) : std::string();
    return t;
}

// A text of the library, or the given wording when the library has none.
std::string TxtOr(int Number, const std::string& Default) {
    std::string t = Txt(Number);
    return t.empty() ? Default : t;
}

// The form is both owner and parent, so the control is freed with the form and needs no delete.
template <class T>
T* Place(TForm* Form, int Left, int Top, int Width, int Height) {
    auto* c = new T(Form);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}


}  // namespace

// ---- label ---------------------------------------------------------------------

TZQ7EtiquetaText::TZQ7EtiquetaText(TComponent* Owner) : TCustomControl(Owner) { TabStop = false; }

void TZQ7EtiquetaText::SetCaption(const std::string& Text) {
    caption_ = Text;
    Invalidate();
}

void TZQ7EtiquetaText::Paint() {
    TCanvas* c = Canvas();
    if (!c) return;
    // Painting the parent's colour first makes the label look transparent and wipes the previous
    // text.
    c->Brush.Color = Parent() ? Parent()->Color() : clBtnFace;
    c->FillRect(ClientRect());
    c->Font = Font();
    c->Font.Color = Enabled() ? TextColor : clGrayText;
    std::string text;
    for (size_t i = 0; i < caption_.size(); ++i) {
        // The mark is dropped and the character after it kept: "&Carpeta" shows as "Carpeta" and
        // "&&" as "&". A mark at the very end has nothing after it and is shown.
        if (caption_[i] == '&' && i + 1 < caption_.size()) ++i;   // accelerator mark
        text += caption_[i];
    }
    int w = c->TextWidth(text);
    // For a centred text, a label 200 wide and a text of 80 start at 60. A text wider than the
    // label starts at a negative position and is clipped on both sides.
    int x = Alignment == taCenter ? (Width() - w) / 2 : Alignment == taRightJustify ? Width() - w : 0;
    c->TextRect(ClientRect(), x, 0, text);
}

// ---- message --------------------------------------------------------------------

void ShowZQ7Message(const std::string& Text, const std::string& Caption, uint8_t Kind) {
    if (ZQ7EMPLMessageHook) {
        ZQ7EMPLMessageHook(Text, Caption);
        return;
    }
    ShowMessageBox(Text, Kind, dbOK, 0, Caption);
}

// ---- the window -------------------------------------------------------------------

TZQ7FEMPL::TZQ7FEMPL(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7FEMPL");
    SetColor(clBtnFace);
    SetBounds(0, 0, 557, ZQ7FEMPLHeight);
    // The form sees the keys before the focused control does; FormKeyDown depends on it.
    KeyPreview = true;
    Requadre = Place<TZQ7Bevel>(this, 8, 8, 541, ZQ7FEMPLHeight - 67);
    Titol = Place<TZQ7EtiquetaText>(this, 25, 18, 507, 26);
    TFont big = Titol->Font();
    big.Size = 14;   // 19 pixels
    big.Style = fsBold;
    Titol->SetFont(big);
    Titol->Alignment = taCenter;
    Titol->TextColor = 0x00EA7500;
    LCarpeta = Place<TZQ7EtiquetaText>(this, 40, 60, 200, 16);
    ComboCarpeta = Place<TZQ7ComboBox>(this, 40, 76, 477, 22);
    ComboCarpeta->MostraCondicions = false;
    LSubtitol = Place<TZQ7EtiquetaText>(this, 40, 103, 477, 16);
    // Whole steps of 20 pixels between the title row and the number frame.
    GridEmp = Place<TZQ7SGrid>(this, 40, 120, 477, ((ZQ7FEMPLHeight - 135 - 120 - 17) / 20) * 20 + 3);
    GridEmp->SetColCount(4);
    GridEmp->FixedCols = 0;
    GridEmp->FixedRows = 1;
    // The last column, which holds the flag, is not shown, and RowComplete leaves it out of its
    // count.
    GridEmp->ColumnesNoVisibles = 1;
    GridEmp->SetRowCount(2);
    GridEmp->RowSelect = true;
    GridEmp->FixarRowSelect = true;
    GridEmp->Escritura = false;
    GridEmp->ShiftRangeSelect = false;
    GridEmp->ShiftRowSelect = false;
    GridEmp->DefaultRowHeight = 19;
    GridEmp->KeepRowHeight = true;
    TreeDir = Place<TZQ7TreeView>(this, 22, 106, 170, 300);
    // The tree stays hidden until SetTreeMode shows it.
    TreeDir->SetVisible(false);
    TreeDir->SetBorderHighlight(0x00EA7500);
    TreeDir->SetBorderColor(0x00FFEAD5);
    const int marcTop = ZQ7FEMPLHeight - 59 - 76;
    Marc = Place<TZQ7Marc>(this, 40, marcTop, 477, 60);
    TexteNumeroEmpresa = Place<TZQ7EtiquetaText>(this, 54, marcTop + 24, 140, 16);
    NumeroEmpresa = Place<TZQ7Edit>(this, 194, marcTop + 21, 40, 21);
    NumeroEmpresa->SetEditTipus(tNumericPositiu);
    // Three characters are enough for a company number, "NN" included.
    NumeroEmpresa->SetMaxLength(3);
    Marc->SetFocusControl(NumeroEmpresa);
    const int by = ZQ7FEMPLHeight - 46;
    Ajuda = Place<TZQ7BotoF1>(this, 24, by, 34, 34);
    ZQ7BotoF2 = Place<TZQ7BotoF2>(this, 60, by, 34, 34);
    Buscar = Place<TZQ7BotoF3>(this, 96, by, 34, 34);
    ZQ7BotoF4 = Place<TZQ7BotoF4>(this, 132, by, 34, 34);
    ZQ7BotoINS = Place<TZQ7BotoINS>(this, 168, by, 34, 34);
    Borrar = Place<TZQ7BotoDEL>(this, 204, by, 34, 34);
    CarpetaAnt = Place<TZQ7Boto2Lin>(this, 290, by, 102, 34);
    Aceptar = Place<TZQ7BotoAceptar>(this, 460, by, 34, 34);
    Cancelar = Place<TZQ7BotoSalir>(this, 496, by, 34, 34);
    // New companies come with the company maintenance window.
    ZQ7BotoF2->SetEnabled(false);
    ZQ7BotoINS->SetEnabled(false);
    // Stays off until CarregaLLista finds companies, and even then it is turned on just for the
    // window named "ZQ7FEMPC".
    Borrar->SetEnabled(false);
    Aceptar->WantArrows = true;
    Cancelar->WantArrows = true;

    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    ZQ7BotoF4->OnClick = [this](TObject*) { ZQ7BotoF4Click(); };
    Buscar->OnClick = [this](TObject*) { BuscarClick(); };
    Borrar->OnClick = [this](TObject*) { BorrarClick(); };
    // The lengths 3, 30 and 4 are those CarregaLLista cuts from each list entry.
    GridEmp->OnGetEditType = [this](TObject*, int ACol, int, TZQ7TipusEdit& Tipus, uint16_t& Longitud, uint16_t&,
                                    bool&) {
        if (ACol == NumberColumn) {
            Tipus = tNumeric;
            Longitud = 3;
        } else if (ACol == NameColumn) {
            Tipus = tCaracter;
            Longitud = 30;
        } else if (ACol == ExerciseColumn) {
            Tipus = tCaracter;
            Longitud = 4;
        }
    };
    GridEmp->OnTitolClick = [this](int Column) { GridEmpTitolClick(Column); };
    GridEmp->OnInformaSiColumnaOrdenada = [this](int Column) { return GridEmpInformaSiColumnaOrdenada(Column); };
    // While deletion is offered, Delete in this box means the company and not a character. The
    // text is cleared afterwards because BorrarClick reads the number from it.
    NumeroEmpresa->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key != VK_DELETE || !Borrar->Enabled()) return;
        BorrarClick();
        NumeroEmpresa->SetText("");
        Key = 0;
    };
    Aceptar->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_DELETE && !noDelete_ && Borrar->Enabled()) {
            BorrarClick();
            Key = 0;
        }
    };
    TreeDir->OnChange = [this](TObject*, TTreeNode*) { TreeDirChange(); };
    TreeDir->OnEnter = [this](TObject*) { SetFocusZone(4); };
    TreeDir->OnKeyPress = [](TObject*, char& Key) {
        if (Key == '\r') Key = 0;   // Enter is the form's
    };
    CarpetaAnt->OnClick = [this](TObject*) {
        ComboCarpeta->SetFocus();
        ComboCarpeta->DropDown();
    };
    // Qt emits activated for a choice made by the user. The flag also keeps out a choice handled
    // while the list is being refilled.
    QObject::connect(ComboCarpeta->Combo(), QOverload<int>::of(&QComboBox::activated), [this](int) {
        if (!fillingCombo_) ComboCarpetaChange();
    });
    // The zones are 0 for the number, 1 for the Accept and Cancel buttons, 2 for the grid, 3 for
    // the folder combo and 4 for the tree.
    ComboCarpeta->OnEnter = [this](TObject*) { SetFocusZone(3); };
    NumeroEmpresa->OnEnter = [this](TObject*) { SetFocusZone(0); };
    Aceptar->OnEnter = [this](TObject*) { SetFocusZone(1); };
    Cancelar->OnEnter = [this](TObject*) { SetFocusZone(1); };
    GridEmp->OnEnter = [this](TObject*) { SetFocusZone(2); };
    NumeroEmpresa->OnChange = [this](TObject*) { NumeroEmpresaChange(); };
    // Enter with a number typed moves to Accept, so a second Enter confirms; with the box empty it
    // accepts the selected row directly. Other keys are limited to digits, Backspace and, where
    // the master row is shown, the letter N for "NN".
    NumeroEmpresa->OnKeyPress = [this](TObject*, char& Key) {
        if (Key == '\r') {
            if (!TrimBoth(NumeroEmpresa->Text()).empty()) Aceptar->SetFocus();
            else if (Aceptar->Enabled()) AceptarClick();
            Key = 0;
            return;
        }
        if (Key == 8) return;
        const bool master = ShowMasterRow && (Key == 'N' || Key == 'n');
        if (!(Key >= '0' && Key <= '9') && !master) Key = 0;
    };
    GridEmp->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { GridEmpKeyDown(Key, Shift); };
    GridEmp->OnDblClick = [this](TObject*) {
        if (!Aceptar->Enabled() || GridEmp->Row() < 1) return;
        // Text 410 stands in the name column of a company that could not be read, and such a row
        // cannot be opened. Without that text in the library the test is skipped.
        if (TrimBoth(GridEmp->Cells(NameColumn, GridEmp->Row())) == Txt(410) && !Txt(410).empty()) return;
        label2_ = TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row()));
        if (label2_.empty()) return;
        ChooseRowAndClose(true);
    };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    UpdateSizeLimits();
    OnResize = [this](TObject*) { FormResize(); };
    // Called by hand once, so the first layout does not depend on a resize event arriving.
    FormResize();
    // FormCreate waits until here, or until SetDataFolder, because it asks for the window's name.
    // During this constructor the name is still "ZQ7FEMPL", even for a window that is renamed
    // later.
    OnShow = [this](TObject*) {
        EnsureCreated();
        FormActivate();
    };
}

TZQ7FEMPL::~TZQ7FEMPL() {
    // The idle handler holds a pointer to this window, so it has to be taken out before the window
    // is gone.
    if (fillerInstalled_ && Application) Application->OnIdle = savedIdle_;
    ZQ7FEMPLHeight = Height();
}

void TZQ7FEMPL::EnsureCreated() {
    // Both OnShow and SetDataFolder come through here, in either order, and the set-up must run
    // once: a second run would empty the folder combo.
    if (created_) return;
    created_ = true;
    FormCreate();
}

void TZQ7FEMPL::FormCreate() {
    created_ = true;
    auto& g = *ZQ7GLOB;
    SetCaption(CompanyWindowCaption());
    HelpContext = 100;
    if (Name() != "ZQ7FEMPC") SetWindowIconForOperation(this, 9609);
    // A child program leaves help to the program that runs it.
    Ajuda->SetEnabled(g.HostProgramCode.empty());
    // F4 (and End) only where the program has the available companies window.
    ZQ7BotoF4->SetEnabled(static_cast<bool>(ShowAvailableCompaniesWindow));
    Titol->SetCaption(TxtOr(400, "Selecci\xF3n de Empresa"));
    LCarpeta->SetCaption(TxtOr(424, "&Carpeta"));
    LSubtitol->SetCaption(TxtOr(421, "Lista de empresas en la carpeta"));
    TexteNumeroEmpresa->SetCaption(TxtOr(412, "N\xFAmero de la empresa"));
    CarpetaAnt->SetCaption2Lin(TxtOr(427, "Carpeta#Anterior"));
    CarpetaAnt->SetCaptionLlGran("C");
    GridEmp->ColWidths = {70, 344, 40, 0};
    GridEmp->SetCells(NumberColumn, 0, TxtOr(403, "N\xFAm."));
    GridEmp->SetCells(NameColumn, 0, TxtOr(404, "Nombre"));
    GridEmp->SetCells(ExerciseColumn, 0, TxtOr(405, "Ejer."));
    GridEmp->FitLastColumn();
    GridEmp->SetColor(g.FocusedFieldColour);
    GridEmp->SetFrameColor(0x00EA7500);
    GridEmp->SetFrameHighlightColor(0x00FFEAD5);
    Marc->SetFrameColor(0x00EA7500);
    Marc->SetFrameHighlightColor(0x00FFEAD5);
    ZQ7BotoF4->SetGlyph(tBoto_F4_Fitxa);
    // Kept in a member because TreeDirChange refills the combo from it.
    folderList_ = LoadFolderListFile();
    // The flag tells the combo's handler that these changes are not the user's.
    fillingCombo_ = true;
    ComboCarpeta->Combo()->clear();
    for (const auto& f : folderList_) ComboCarpeta->AddItem(f);
    ComboCarpeta->SetItemIndex(-1);
    fillingCombo_ = false;
    // A prefix set beforehand is respected; otherwise the name of definition 17, the company
    // table, is used.
    if (CompanyTablePrefix.empty()) CompanyTablePrefix = g.Fitxers[17].Name;
}

void TZQ7FEMPL::FormActivate() {
    GridEmp->FitLastColumn();
    if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
    else if (Aceptar->CanFocus()) Aceptar->SetFocus();
}

void TZQ7FEMPL::SetDataFolder(const std::string& Folder) {
    // The prefix and the grid columns come from FormCreate, and CarregaLLista needs both.
    EnsureCreated();
    DataFolder = Folder;
    // "C:\\DATA" becomes "C:\\DATA\\", because file names are appended to DataFolder directly. An
    // empty folder stays empty.
    if (!DataFolder.empty() && DataFolder.back() != '\\') DataFolder += '\\';
    AfegeixCarpeta(DataFolder);
    CarregaLLista();
}

// Reads the combo's items out, lets AddFolderToList place the folder among them, and fills the
// combo again with the first item selected. A blank folder just clears the selection.
void TZQ7FEMPL::AfegeixCarpeta(const std::string& Folder) {
    if (TrimBoth(Folder).empty()) {
        ComboCarpeta->SetItemIndex(-1);
        return;
    }
    std::vector<std::string> items;
    QComboBox* combo = ComboCarpeta->Combo();
    for (int i = 0; i < combo->count(); ++i) items.push_back(FromQString(combo->itemText(i)));
    AddFolderToList(items, Folder);
    fillingCombo_ = true;
    combo->clear();
    for (const auto& f : items) ComboCarpeta->AddItem(f);
    ComboCarpeta->SetItemIndex(0);
    fillingCombo_ = false;
}

void TZQ7FEMPL::SetFolderChoiceEnabled(bool Enabled) {
    ComboCarpeta->SetEnabled(Enabled);
    Buscar->SetEnabled(Enabled);
    CarpetaAnt->SetEnabled(Enabled);
}

// The state given to Accept here lasts until the next SetFocusZone call, which works it out again.
void TZQ7FEMPL::SetOpenCompanyMode(bool On) {
    Titol->SetCaption(Txt(On ? 411 : 401));
    Aceptar->SetEnabled(!On);
}

// Shows the folder's companies from ListCompaniesOfFolder and leaves what is still blank to the
// idle handler. It also resets the sort to ascending numbers, so a former order does not outlive a
// reload.
void TZQ7FEMPL::CarregaLLista() {
    sortedColumn_ = NumberColumn;
    sortDescending_ = false;
    GridEmp->SetRowCount(1);
    auto list = ListCompaniesOfFolder(DataFolder, CompanyTablePrefix, true);
    // Installed once at a time: a second installation would save our own handler as the previous
    // one, and restoring it would never give the idle event back. If a filler is already running
    // it simply finds the new rows.
    if (!fillerInstalled_ && Application) {
        savedIdle_ = Application->OnIdle;
        fillerInstalled_ = true;
        Application->OnIdle = [this](TObject*, bool& Done) {
            TZQ7FEMPL* self = this;   // the handler is replaced below
            if (!self->FillNextCompanyRow()) {
                self->fillerInstalled_ = false;
                Done = true;
                // The previous handler goes back in when no row is left to fill. From the
                // assignment on, the lambda and what it captured may be gone, so nothing after it
                // touches them.
                TIdleEvent previous = self->savedIdle_;
                Application->OnIdle = previous;
            } else {
                // Asks for another idle call soon, instead of waiting for the next message.
                Done = false;
            }
        };
    }
    const bool norbela = ZQ7GLOB->ProgramName == "NORBELA";
    // The grid keeps one data row: with no company it stays blank.
    GridEmp->SetRowCount(1 + std::max(1, list->Count()));
    // Row 1 is blanked by hand because with an empty list the loop below does not run.
    for (int c = 0; c < GridEmp->ColCount(); ++c) GridEmp->SetCells(c, 1, "");
    for (int i = 0; i < list->Count(); ++i) {
        const std::string e = (*list)[i];
        const int r = i + 1;
        // Columns from 4 on belong to descendants. Blank cells there make RowComplete report the
        // row as unfinished, so it is filled later.
        for (int c = 4; c < GridEmp->ColCount(); ++c) GridEmp->SetCells(c, r, "");
        // The entry has fixed positions. The three characters of the number are padded to eight,
        // "012" becoming five blanks and "012", so code that reads this cell trims it first.
        GridEmp->SetCells(NumberColumn, r, PadLeft(e.substr(kCompanyEntryNumber, 3), 8, " "));
        GridEmp->SetCells(NameColumn, r, e.substr(kCompanyEntryName, 30));
        GridEmp->SetCells(ExerciseColumn, r, e.substr(kCompanyEntryExercise, 4));
        GridEmp->SetCells(FlagColumn, r, norbela ? "N" : "");
    }
    // Only the maintenance window offers the deletion of its own accord.
    if (list->Count() == 0) Borrar->SetEnabled(false);
    else if (Name() == "ZQ7FEMPC") Borrar->SetEnabled(true);
    GridEmp->SetRow(1);
    GridEmp->FitLastColumn();
    // Repeats the current zone so that Accept is enabled or disabled according to the new row 1.
    SetFocusZone(focusZone_);
    GridEmp->Invalidate();
    ListLoaded();
}

// A blank exercise means the table has not been read yet. A "-" counts as complete, which keeps a
// company without an exercise from being opened again and again.
bool TZQ7FEMPL::RowComplete(int Row) const {
    if (TrimBoth(GridEmp->Cells(ExerciseColumn, Row)).empty()) return false;
    // Extra columns of a descendant count while they are shown.
    for (int c = 4; c < GridEmp->ColCount() - GridEmp->ColumnesNoVisibles; ++c)
        if (TrimBoth(GridEmp->Cells(c, Row)).empty()) return false;
    return true;
}

// Fills one row per call so that the window stays responsive. It returns false when no row is
// pending, which makes the idle handler remove itself.
bool TZQ7FEMPL::FillNextCompanyRow() {
    int row = -1;
    // The first pass starts at the top visible row and the second at row 1. With row 40 at the
    // top, rows 40 onwards are filled first and rows 1 to 39 afterwards.
    for (int pass = 0; pass < 2 && row < 0; ++pass)
        for (int r = pass == 0 ? std::max(1, GridEmp->TopRow()) : 1; r < GridEmp->RowCount(); ++r) {
            const std::string number = TrimBoth(GridEmp->Cells(NumberColumn, r));
            if (number.empty() || RowComplete(r) || (ShowMasterRow && number == "NN")) continue;
            row = r;
            break;
        }
    if (row < 0) return false;
    try {
        if (TrimBoth(GridEmp->Cells(ExerciseColumn, row)).empty()) {
            const std::string number = TrimBoth(GridEmp->Cells(NumberColumn, row));
            // Written before the table is opened, so the row already counts as read whatever
            // happens next.
            GridEmp->SetCells(ExerciseColumn, row, "-");
            const std::string file = CompanyTablePrefix + number;
            try {
                TZQ7Taula t(nullptr);
                t.SetSubdir(DataFolder);
                t.SetTableName(file + ".DBF");
                // Read-only and without exclusive use, so listing does not keep others from
                // working in the company.
                t.SetReadOnly(true);
                t.NoRetry = true;
                t.Open();
                t.First();
                // The company's name is taken from the first field of the first record.
                GridEmp->SetCells(NameColumn, row, t.Fields()[0]->AsString());
                // The exercise is the year of this date field: 1 January 2024 gives "2024", and a
                // null date gives "-". Tables without the field use the first four characters of
                // I_EJERCIC instead.
                TField* f = t.FindField("I_INI_EJER");
                if (f) {
                    std::string y = f->IsNull() ? "" : IntToStr(YearOfDate(f->AsDateTime()));
                    GridEmp->SetCells(ExerciseColumn, row, TrimBoth(y).empty() ? "-" : y.substr(0, 4));
                } else if ((f = t.FindField("I_EJERCIC"))) {
                    std::string y = f->AsString().substr(0, 4);
                    GridEmp->SetCells(ExerciseColumn, row, TrimBoth(y).empty() ? "-" : y);
                }
                t.Close();
            } catch (...) {
                GridEmp->SetCells(ExerciseColumn, row, "-");
                GridEmp->SetCells(NameColumn, row, " ");
                const std::string stem = DataFolder + file;
                // A ".DBT" without a ".FPT" marks the older table format, which the engine cannot
                // open. The header is then read straight from the ".DBF".
                if (ZQ1FileExists(stem + ".DBT", true) && !ZQ1FileExists(stem + ".FPT", true)) {
                    std::string name, year;
                    try {
                        ReadNtxCompanyHeader(stem + ".DBF", name, year);
                        GridEmp->SetCells(NameColumn, row, name);
                        GridEmp->SetCells(ExerciseColumn, row, year.empty() ? "-" : year);
                    } catch (...) {
                        // A name was read but the rest failed, so text 410 takes its place.
                        // AceptarClick, the double click and the grid keys refuse a row with that
                        // text.
                        if (!TrimBoth(name).empty()) GridEmp->SetCells(NameColumn, row, Txt(410));
                    }
                }
            }
        }
        RowFilled(row);
        GridEmp->Invalidate();
    } catch (...) {
    }
    // True even after an exception, so one failing row does not end the filling.
    return true;
}

// In zones 0 to 2 Accept chooses a company, so it needs one. Looking at row 1 is enough, because
// its number is blank just when the list is empty. In zones 3 and 4 Accept returns to the number
// box and stays enabled.
void TZQ7FEMPL::SetFocusZone(int Zone) {
    focusZone_ = Zone;
    if (Zone <= 2) {
        GridEmp->RowSelect = true;
        GridEmp->FixarRowSelect = true;
        Aceptar->SetEnabled(!TrimBoth(GridEmp->Cells(NumberColumn, 1)).empty() || AllowOkWithoutCompany);
    } else {
        Aceptar->SetEnabled(true);
    }
}

// The caller puts the chosen number in label2_ first. With SaveFolders the current folder is added
// to the combo before its items are written, so the saved list includes it.
void TZQ7FEMPL::ChooseRowAndClose(bool SaveFolders) {
    if (SaveFolders) {
        AfegeixCarpeta(ComboCarpeta->Text());
        std::vector<std::string> items;
        QComboBox* combo = ComboCarpeta->Combo();
        for (int i = 0; i < combo->count(); ++i) items.push_back(FromQString(combo->itemText(i)));
        SaveFolderListFile(items);
    }
    ModalResult = mrOk;
}

bool TZQ7FEMPL::HoldsFocus(const TWinControl* Control) const {
    return Control->HoldsFocus();
}

void TZQ7FEMPL::AceptarClick() {
    // Messages can run while a choice is being handled, for example under the message box; a
    // second click then does nothing. The guard clears the flag on every return and on exceptions.
    if (inAccept_) return;
    inAccept_ = true;
    struct Guard {
        bool& f;
        ~Guard() { f = false; }
    } guard{inAccept_};
    // From the folder combo or the tree, Accept means that the folder is settled: the focus goes
    // to the number and the window stays open.
    if (focusZone_ == 3 || focusZone_ == 4 || (treeMode_ && HoldsFocus(TreeDir))) {
        NumeroEmpresa->SetFocus();
        // An inactive window gets no entry event until it is active again.
        SetFocusZone(0);
        return;
    }
    if (!GridEmp->Visible()) return;
    const std::string typed = TrimBoth(NumeroEmpresa->Text());
    if (!typed.empty()) {
        const std::string number = DonaEmpresaCorrecta(typed);
        std::string table;
        bool exists;
        if (number == "NN") {
            // The master company is looked up in the program's folder, so the window changes to
            // that folder and reloads its list.
            SetDataFolder(ZQ7GLOB->ProgramFolder);
            // The name joins the general table prefix, three characters of the company prefix and
            // "NN". With "XY" and "ABCDE" it is "XYCDENN.DBF".
            table = DataFolder + ZQ7GLOB->TablePrefix + CompanyTablePrefix.substr(2, 3) + "NN.DBF";
            exists = ZQ1FileExists(table, false);
        } else {
            table = DataFolder + CompanyTablePrefix + number + ".DBF";
            exists = ZQ1FileExists(table, true);
        }
        if (!exists) {
            MessageBeep(0x30);
            ShowZQ7Message(TxtOr(413, "La empresa no existe"), Caption());
            if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
            else if (Aceptar->CanFocus()) Aceptar->SetFocus();
            return;
        }
        label2_ = number;
    } else {
        // An empty box means the selected row. On the blank row of an empty list this gives an
        // empty number, which the test further down turns away.
        label2_ = TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row()));
    }
    const std::string t410 = Txt(410);
    if (!t410.empty() && TrimBoth(GridEmp->Cells(NameColumn, GridEmp->Row())) == t410) return;
    if (label2_.empty()) return;
    ChooseRowAndClose(true);
}

void TZQ7FEMPL::ComboCarpetaChange() {
    DataFolder = ComboCarpeta->Text();
    if (!DataFolder.empty() && DataFolder.back() != '\\') DataFolder += '\\';
    Application->ProcessMessages();
    CarregaLLista();
    if (TreeDir->Visible()) {
        std::string selected;
        TreeDir->GetSelectedPath(selected);
        // The tree is moved just when it shows another folder; the comparison ignores case.
        if (UpperCase(selected) != UpperCase(DataFolder)) TreeDir->SelectPath("DESKTOP\\DRIVES\\" + DataFolder);
    }
}

void TZQ7FEMPL::TreeDirChange() {
    std::string folder;
    TreeDir->GetSelectedPath(folder);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    DataFolder = folder;
    LCarpeta->SetVisible(true);
    Application->ProcessMessages();
    fillingCombo_ = true;
    // Starts again from the saved folders so that the ones passed while browsing do not pile up.
    // SetDataFolder below then adds the folder now selected.
    ComboCarpeta->Combo()->clear();
    for (const auto& f : folderList_) ComboCarpeta->AddItem(f);
    fillingCombo_ = false;
    // The number chosen or typed belonged to the previous folder.
    label2_.clear();
    NumeroEmpresa->SetText("");
    SetDataFolder(DataFolder);
}

void TZQ7FEMPL::BuscarClick() { SetTreeMode(!treeMode_); }

void TZQ7FEMPL::SetTreeMode(bool On) {
    treeMode_ = On;
    if (On) {
        // The window takes no input while the tree opens its way to the folder. Both this and the
        // cursor are restored on the exception path too, or the window would stay blocked.
        SetEnabled(false);
        SetCursor(crHourGlass);
        try {
            TreeDir->SelectPath("DESKTOP\\DRIVES\\" + DataFolder);
        } catch (...) {
            SetCursor(crDefault);
            SetEnabled(true);
            throw;
        }
        SetCursor(crDefault);
        SetEnabled(true);
    }
    const bool shown = Visible();
    // Hidden while it changes size and place, so the user does not see the steps in between. A
    // window not shown yet stays that way.
    if (shown) Hide();
    TreeDir->SetVisible(On);
    ArrangeForTreeMode();
    PlaceFormStandard(this);
    // The tree makes the window taller than the room under the main window's
    // bars: it stays on the screen, its top at the work area's top.
    const TZQ7Monitor monitor = ProgramMonitor();
    if (Top() < monitor.WorkTop) SetBounds(Left(), monitor.WorkTop, Width(), Height());
    if (shown) {
        Show();
        // The window is active again only once its messages have run.
        Application->ProcessMessages();
    }
    // Has to follow Show, since OnShow runs FormActivate, which puts the focus on the number box.
    if (On) {
        if (TreeDir->CanFocus()) TreeDir->SetFocus();
    } else if (NumeroEmpresa->CanFocus()) {
        NumeroEmpresa->SetFocus();
    }
}

void TZQ7FEMPL::ArrangeForTreeMode() {
    const int gridWidth = GridEmp->Width();
    const int gridTop = treeMode_ ? 80 : 120;
    if (treeMode_) TreeDir->SetBounds(22, 106, TreeDir->Width(), TreeDir->Height());
    GridEmp->SetTop(gridTop);
    LSubtitol->SetTop(gridTop - 17);
    LCarpeta->SetTop(treeMode_ ? 64 : 60);
    ComboCarpeta->SetTop(treeMode_ ? 80 : 76);
    // The limits come before the new width: outside tree mode the maximum equals the minimum, and
    // a wider window would be held back.
    UpdateSizeLimits();
    // The resize arranges the rest; an unchanged width arranges it here.
    const int width = treeMode_ ? gridWidth + 355 : 557;
    if (width != Width()) SetBounds(Left(), Top(), width, Height());
    FormResize();
}

void TZQ7FEMPL::UpdateSizeLimits() {
    // Tree mode adds 200 to the minimum, making it 757, or 765 with the Vista style active.
    const int minWidth = (VistaStyleActive() ? 565 : 557) + (treeMode_ ? 200 : 0);
    // Outside tree mode the width cannot change.
    SetSizeLimits(minWidth, 367, treeMode_ ? 0 : minWidth, 0);
}

void TZQ7FEMPL::FormResize() {
    if (!Requadre || !Marc) return;
    Requadre->SetHeight(ClientHeight() - 41);
    ArrangeWindowContents(0, 0, 0, this, Requadre, nullptr,
                          {Cancelar, Aceptar, Borrar, ZQ7BotoINS, ZQ7BotoF4, Buscar, ZQ7BotoF2, Ajuda, CarpetaAnt});
    Titol->SetWidth(Width() - 50);
    // The grid keeps its width and stays 40 from the right edge. A window of 557 puts it at 557 -
    // 477 - 40 = 40, and one of 832 at 315.
    const int gridLeft = Width() - GridEmp->Width() - 40;
    GridEmp->SetLeft(gridLeft);
    LSubtitol->SetLeft(gridLeft);
    if (treeMode_) {
        // The tree fills the space left of the grid less a gap of 16: 315 - 16 - 22 = 277 in a
        // window 832 wide.
        const int left = TreeDir->Left(), width = gridLeft - 16 - left;
        LCarpeta->SetLeft(left);
        ComboCarpeta->SetBounds(left, ComboCarpeta->Top(), width, ComboCarpeta->Height());
        TreeDir->SetWidth(width);
    } else {
        LCarpeta->SetLeft(gridLeft);
        ComboCarpeta->SetBounds(gridLeft, ComboCarpeta->Top(), GridEmp->Width(), ComboCarpeta->Height());
    }
    const int frameBottom = Requadre->Top() + Requadre->Height();
    // The number frame is placed before the controls below because their positions, and the
    // heights of the tree and grid, are derived from it.
    Marc->SetBounds(gridLeft, frameBottom - 76, Marc->Width(), Marc->Height());
    NumeroEmpresa->SetBounds(Marc->Left() + 154, Marc->Top() + 21, NumeroEmpresa->Width(), NumeroEmpresa->Height());
    TexteNumeroEmpresa->SetBounds(Marc->Left() + 14, NumeroEmpresa->Top() + 3, TexteNumeroEmpresa->Width(),
                                  TexteNumeroEmpresa->Height());
    if (treeMode_) TreeDir->SetHeight(Marc->Top() + Marc->Height() - TreeDir->Top());
    // Whole steps of 20 pixels between the title row and the number frame.
    GridEmp->SetHeight((Marc->Top() - GridEmp->Top() - 17) / 20 * 20 + 3);
}

// Selects the row while the user types. Numbers are compared by value, so "1" finds "001", and
// typing "12" goes through company 1 on its way to 12. Without a match the row stays where it was.
void TZQ7FEMPL::NumeroEmpresaChange() {
    const std::string t = TrimBoth(NumeroEmpresa->Text());
    if (t.empty()) return;
    const int v = ValInt(t);
    for (int r = 1; r < GridEmp->RowCount(); ++r) {
        const std::string n = TrimBoth(GridEmp->Cells(NumberColumn, r));
        if (!n.empty() && ValInt(n) == v) {
            GridEmp->SetRow(r);
            break;
        }
    }
}

// Empty until the program supplies its window; FormCreate enables F4 according to that.
std::function<void(int Order)> ShowAvailableCompaniesWindow;
// Set by the End key before it opens the listing, and cleared again when the listing ends.
bool PrintDialogRequested = false;

void TZQ7FEMPL::ZQ7BotoF4Click() {
    if (!ShowAvailableCompaniesWindow) throw Exception("The available companies window is not built");
    // The listing reads the current data folder: the listed one for its run.
    auto& g = *ZQ7GLOB;
    // The global folder is put back on the normal path and on the exception path, since the rest
    // of the program goes on using it.
    const std::string saved = g.DataFolder;
    g.DataFolder = DataFolder;
    try {
        ShowAvailableCompaniesWindow(sortedColumn_);
    } catch (...) {
        g.DataFolder = saved;
        PrintDialogRequested = false;
        throw;
    }
    g.DataFolder = saved;
    PrintDialogRequested = false;
    FocusAfterGridClick();
}

void TZQ7FEMPL::FocusAfterGridClick() {
    if (NumeroEmpresa->Enabled() && NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
    else if (Aceptar->CanFocus()) Aceptar->SetFocus();
}

void TZQ7FEMPL::GridEmpTitolClick(int Column) {
    // Titles beyond the exercise column do not sort here.
    if (Column < 0 || Column > ExerciseColumn) return;
    // A second click on the same title reverses the order; another title starts ascending.
    if (Column == sortedColumn_) {
        sortDescending_ = !sortDescending_;
    } else {
        sortedColumn_ = Column;
        sortDescending_ = false;
    }
    GridEmp->SortByColumn(Column, sortDescending_);
    GridEmp->Invalidate();
    FocusAfterGridClick();
}

TZQBTipusOrdreSGrid TZQ7FEMPL::GridEmpInformaSiColumnaOrdenada(int Column) const {
    if (Column != sortedColumn_) return tosg_Cap;
    return sortDescending_ ? tosg_Descendent : tosg_Ascendent;
}

void TZQ7FEMPL::GridEmpKeyDown(uint16_t& Key, TShiftState Shift) {
    const std::string t410 = Txt(410);
    // A row named with text 410 could not be read, so Delete, Enter and Space do not act on it.
    const bool readable = t410.empty() || TrimBoth(GridEmp->Cells(NameColumn, GridEmp->Row())) != t410;
    if (Key == VK_DELETE && !noDelete_ && Borrar->Enabled() && Aceptar->Enabled() && readable) {
        BorrarClick();
        Key = 0;
        return;
    }
    if (Aceptar->Enabled() && readable) {
        if (Key == VK_RETURN || Key == VK_SPACE) {
            label2_ = TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row()));
            // Closes directly, without the saving of the folder list that AceptarClick does
            // through ChooseRowAndClose.
            if (!label2_.empty()) ModalResult = mrOk;
            Key = 0;
            return;
        }
    }
    if (Key == VK_ESCAPE || Key == VK_HOME) {
        ModalResult = mrCancel;
        Key = 0;
    }
}

// Each key that is handled is set to 0, so the focused control does not act on it again. The tests
// run in order, and the narrower ones have to stay ahead of the general ones.
void TZQ7FEMPL::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    // Left goes to the tree when the caret is at the start with nothing selected; otherwise it
    // moves within the number as usual.
    if (Key == VK_LEFT && treeMode_ && HoldsFocus(NumeroEmpresa) && NumeroEmpresa->SelStart() == 0 &&
        NumeroEmpresa->SelLength() == 0) {
        if (TreeDir->CanFocus()) {
            TreeDir->SetFocus();
            SetFocusZone(4);
        }
        Key = 0;
        return;
    }
    if (Key == VK_F3) {
        if (Buscar->Enabled()) BuscarClick();
        Key = 0;
        return;
    }
    // AceptarClick moves the focus to the number box in this case and does not close the window.
    if (Key == VK_RETURN && treeMode_ && HoldsFocus(TreeDir)) {
        AceptarClick();
        Key = 0;
        return;
    }
    if (Key == VK_F4) {
        if (ZQ7BotoF4->Enabled()) ZQ7BotoF4Click();
        Key = 0;
        return;
    }
    if (Key == VK_RETURN && ComboCarpeta->Focused()) {
        label2_.clear();
        NumeroEmpresa->SetText("");
        if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
        Key = 0;
        return;
    }
    // Stands before the plain arrow keys because the next test does not look at Shift and would
    // take these keys too.
    if ((Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT) && NumeroEmpresa->Focused() &&
        (Shift & ssShift) && GridEmp->RangeSelect) {
        // Shift with the arrows from the number takes the rows as the grid's
        // own Shift does, from the row the number shows.
        const int row = GridEmp->Row();
        // The marked range no longer contains the current row, because typing or plain arrows have
        // moved it. Setting the row with range selection off starts a new range there.
        if (GridEmp->SelectionTop() > row || GridEmp->SelectionBottom() < row) {
            GridEmp->RangeSelect = false;
            GridEmp->SetRow(row);
            GridEmp->RangeSelect = true;
        }
        GridEmp->KeyDown(Key, Shift);
        GridEmp->Invalidate();
        Key = 0;
        return;
    }
    if ((Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT) && NumeroEmpresa->Focused()) {
        int r = GridEmp->Row();
        const int page = 10;
        if (Key == VK_UP) r -= 1;
        else if (Key == VK_DOWN) r += 1;
        else if (Key == VK_PRIOR) r -= page;
        else r += page;
        // Keeps the row between the first company and the last: PageUp from row 3 gives -7 and
        // ends at 1.
        r = std::max(1, std::min(r, GridEmp->RowCount() - 1));
        GridEmp->SetRow(r);
        GridEmp->Invalidate();
        Key = 0;
        return;
    }
    if (Key == VK_BACK && (Aceptar->Focused() || Cancelar->Focused())) {
        if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
        Key = 0;
        return;
    }
    if (Key == VK_END) {
        // True for Ctrl alone: with Ctrl and Shift both held the masked value differs from ssCtrl,
        // so the flag is false.
        PrintDialogRequested = (Shift & (ssShift | ssAlt | ssCtrl)) == ssCtrl;
        if (ZQ7BotoF4->Enabled()) ZQ7BotoF4Click();
        Key = 0;
        return;
    }
    if (Key == VK_DELETE && ComboCarpeta->Focused() && !noDelete_) {
        if (Borrar->Enabled()) BorrarClick();
        Key = 0;
        return;
    }
    // The letter opens the folder list like the CarpetaAnt button does, except in the number box,
    // where letters belong to the typed text.
    if (Key == 'C' && !NumeroEmpresa->Focused() && CarpetaAnt->Enabled()) {
        ComboCarpeta->SetFocus();
        ComboCarpeta->DropDown();
        Key = 0;
    }
}

// Stops the filling as soon as closing is requested, so no further table is opened. The destructor
// does the same for a window destroyed without passing through here.
bool TZQ7FEMPL::CloseQuery() {
    if (fillerInstalled_ && Application) {
        Application->OnIdle = savedIdle_;
        fillerInstalled_ = false;
    }
    return TForm::CloseQuery();
}
