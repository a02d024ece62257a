/*
 * Lists the picture and the documents attached to one record in a grid, and lets the person open,
 * export, add, rename, move or delete them. LoadList is the hub: it reads the store into
 * imageFile_ and documents_ and writes the grid from them. An action finds its file through the
 * current grid row, changes the store, writes the record's image field where the picture is
 * concerned, loads the list again and refreshes the button bar. The hidden fourth column carries
 * state too: its "1" or "0" is read back to tell a company file from a shared one. updateButtons
 * has to run after a change of row or focus, because the keyboard shortcuts obey the same enabled
 * flags as the buttons.
 */
#include "maintenance/windows/ZQ7ANEX.h"

#include "core/ZQ7Funcions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QUrl>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/ZQ7ANEX1.h"
#include "maintenance/windows/ZQ7ANEX2.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/RecordImages.h"

namespace {

// A text that is missing or blank falls back too, so a message is not shown empty when no language
// is loaded or the library has a gap at that number.
std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

// A message of the texts' library, in the program's own words without one.
int message(int Number, const std::string& Fallback, uint8_t Kind, uint16_t Buttons) {
    // Returns the message box's own result; the callers compare it with 1 for OK.
    return ShowMessageBox(text(Number, Fallback), Kind, Buttons, 0, text(170, "Atenci\xF3n"));
}

// A null, hidden or unfocusable control is passed over, and the focus stays where it was.
void focusIfCan(TWinControl* C) {
    if (C && C->Visible() && C->CanFocus()) C->SetFocus();
}

// A zero date gives an empty text rather than a false day. This matters beyond display:
// updateButtons and ExportCurrent take an empty date cell as a sign that there is nothing to open
// or export.
std::string dateText(int DosDate) {
    return DosDate ? FormatDateTime("dd/mm/yyyy", FileDateToDateTime(DosDate)) : std::string();
}

// The path is in 8-bit form and decodeName turns it into Qt's text before the URL is made. False
// means the desktop could not open it, which OpenCurrent reports to the person.
bool desktopOpen(const std::string& NativePath) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(NativePath))));
}

// Column positions in the grid. kLocCol is never seen by the person but is still filled for each
// row, and the actions read it.
constexpr int kNameCol = 0, kDateCol = 1, kExtCol = 2, kLocCol = 3;

}  // namespace

// ---- the window ---------------------------------------------------------------------

TZQ7ANEXF::TZQ7ANEXF(TDataSet* DataSet, TZQ7MantBotons* Bar, int KeyFieldIndex, int AMode)
    : TForm(nullptr), Mode(AMode), dataSet_(DataSet), bar_(Bar), keyField_(KeyFieldIndex) {
    // The controls and the callbacks are made first and LoadList comes last, because it writes to
    // the list and calls updateButtons, which touches nearly every button and menu item made here.
    SetName("ZQ7ANEXF");
    KeyPreview = true;
    HelpContext = 23165;
    BorderStyle = bsSingle;
    SetBounds(0, 0, 836, 491);
    Position = poScreenCenter;
    // Set before the caption, which shows it. Without a data set it stays empty, and Key() gives
    // an empty text as well.
    tableFile_ = dataSet_ ? RecordStoreFile(*dataSet_) : std::string();
    SetCaption(JoinWithArticle(ZQ7GLOB->LanguageNumber == 2, text(308, "Fichero de") + " ", tableFile_) + " " + Key());
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Requadre->SetBounds(5, 2, 826, 436);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(this);
    Titol->Alignment = taCenter;
    // Modes 0 and 2 handle a picture besides the documents; the other modes handle documents
    // alone. Mode 2 adds the fixed colour to what mode 0 offers.
    Titol->SetCaption((Mode == 0 || Mode == 2 ? text(1900, "Imagen y Documentos Anexos") : text(1901, "Documentos Anexos")) +
                      "   " + Key());
    Titol->SetBounds(12, 8, 812, 20);
    LListaArxius = new TZQ7SGrid(this);
    LListaArxius->SetName("LListaArxius");
    LListaArxius->SetParent(this);
    LListaArxius->SetBounds(12, 32, 812, 400);
    LListaArxius->SetColCount(4);
    LListaArxius->FixedCols = 0;
    LListaArxius->FixedRows = 1;
    LListaArxius->RowSelect = true;
    LListaArxius->Escritura = false;
    LListaArxius->PermetInserir = false;
    // The name column takes 812 - 78 - 60 - 22 = 652 pixels; with the date and extension that
    // makes 790, which leaves 22 of the list's 812 free. The location column has no width and is
    // declared not visible.
    LListaArxius->ColWidths = {812 - 78 - 60 - 22, 78, 60, 0};
    LListaArxius->ColumnesNoVisibles = 1;
    BotoF1 = new TZQ7BotoF1(this);
    BotoF1->SetName("BotoF1");
    BotoF1->SetParent(this);
    BotoF1->Tag = 157;
    BotoF1->SetBounds(422, 446, 34, 34);
    BotoINS = new TZQ7BotoINS(this);
    BotoINS->SetName("BotoINS");
    BotoINS->SetParent(this);
    BotoINS->Tag = 1967;
    BotoINS->SetBounds(578, 446, 34, 34);
    BotoINS->OnClick = [this](TObject*) { AddDocument(); };
    BotoDEL = new TZQ7BotoDEL(this);
    BotoDEL->SetName("BotoDEL");
    BotoDEL->SetParent(this);
    BotoDEL->SetBounds(614, 446, 34, 34);
    BotoDEL->OnClick = [this](TObject*) { DeleteCurrent(); };
    BotoAceptar = new TZQ7BotoAceptar(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->Tag = 105;
    BotoAceptar->SetCaption("OK");
    BotoAceptar->SetBounds(722, 446, 52, 34);
    BotoAceptar->OnClick = [this](TObject*) { OpenCurrent(); };
    BotoSortir = new TZQ7BotoSalir(this);
    BotoSortir->SetName("BotoSortir");
    BotoSortir->SetParent(this);
    BotoSortir->Tag = 166;
    BotoSortir->SetCaption("SAL");
    BotoSortir->Cancel = true;
    BotoSortir->ModalResult = mrCancel;
    BotoSortir->SetBounds(776, 446, 52, 34);
    BotoF4 = new TZQ7BotoF4(this);
    BotoF4->SetName("BotoF4");
    BotoF4->SetParent(this);
    BotoF4->SetBounds(530, 446, 34, 34);
    // Holding Shift, Ctrl and Alt together while pressing the button also opens the exported file
    // afterwards.
    BotoF4->OnClick = [this](TObject*) {
        const Qt::KeyboardModifiers m = QApplication::keyboardModifiers();
        ExportCurrent((m & Qt::ShiftModifier) && (m & Qt::ControlModifier) && (m & Qt::AltModifier));
    };
    BotoUsarImagenEnFicha = new TZQ7Boto2Lin(this);
    BotoUsarImagenEnFicha->SetName("BotoUsarImagenEnFicha");
    BotoUsarImagenEnFicha->SetParent(this);
    BotoUsarImagenEnFicha->SetCaption2Lin(text(1905, "Usar Imagen#en Ficha"));
    BotoUsarImagenEnFicha->SetCaptionLlGran("F");
    BotoUsarImagenEnFicha->SetBounds(8, 446, 102, 34);
    BotoUsarImagenEnFicha->SetVisible(Mode == 0 || Mode == 2);
    BotoUsarImagenEnFicha->OnClick = [this](TObject*) { UseAsImage(); };
    BotoColorFixeTPV = new TZQ7Boto2Lin(this);
    BotoColorFixeTPV->SetName("BotoColorFixeTPV");
    BotoColorFixeTPV->SetParent(this);
    BotoColorFixeTPV->SetCaption2Lin(text(1906, "Color Fijo#en Ficha"));
    BotoColorFixeTPV->SetCaptionLlGran("C");
    BotoColorFixeTPV->SetBounds(112, 446, 102, 34);
    BotoColorFixeTPV->SetVisible(Mode == 2);
    BotoColorFixeTPV->OnClick = [this](TObject*) { FixedColourClick(); };
    BotoImagenALista = new TZQ7Boto2Lin(this);
    BotoImagenALista->SetName("BotoImagenALista");
    BotoImagenALista->SetParent(this);
    BotoImagenALista->SetCaption2Lin(text(1907, "Poner Imagen#en Lista"));
    BotoImagenALista->SetCaptionLlGran("L");
    // The same place as BotoUsarImagenEnFicha. updateButtons shows at most one of the two, so a
    // change to one's bounds needs the same change to the other.
    BotoImagenALista->SetBounds(8, 446, 102, 34);
    BotoImagenALista->SetVisible(false);
    BotoImagenALista->OnClick = [this](TObject*) { ImageToList(); };
    // INI takes the focus back to the list; F2 and FIN have nothing to do here.
    BotoF2 = new TZQ7BotoF2(this);
    BotoF2->SetName("BotoF2");
    BotoF2->SetParent(this);
    BotoF2->SetBounds(458, 446, 34, 34);
    BotoF2->SetEnabled(false);
    BotoINI = new TZQ7BotoINI(this);
    BotoINI->SetName("BotoINI");
    BotoINI->SetParent(this);
    BotoINI->SetBounds(650, 446, 34, 34);
    BotoINI->OnClick = [this](TObject*) {
        focusIfCan(LListaArxius);
        updateButtons();
    };
    BotoFIN = new TZQ7BotoFIN(this);
    BotoFIN->SetName("BotoFIN");
    BotoFIN->SetParent(this);
    BotoFIN->SetBounds(686, 446, 34, 34);
    BotoFIN->SetEnabled(false);
    BotoF3 = new TZQ7BotoF3(this);
    BotoF3->SetName("BotoF3");
    BotoF3->SetParent(this);
    BotoF3->SetBounds(494, 446, 34, 34);
    BotoF3->SetVisible(Mode == 0 || Mode == 2);
    BotoF3->OnClick = [this](TObject*) { AddImage(); };
    PopupLlista = new TPopupMenu(this);
    PopupLlista->SetName("PopupLlista");
    // Action is captured by value in OnClick, because the click comes long after this helper has
    // returned. The item is handed back so that updateButtons can enable or disable it.
    auto item = [this](const char* Name, const std::string& Caption, std::function<void()> Action) {
        auto* m = new TMenuItem(this);
        m->SetName(Name);
        m->Caption = Caption;
        m->OnClick = [Action](TObject*) { Action(); };
        PopupLlista->Items()->Add(m);
        return m;
    };
    MenuSuprimir = item("Suprimir", "&Suprimir", [this] { DeleteCurrent(); });
    MenuRenombrar = item("Renombrar", "&Renombrar", [this] { RenameCurrent(); });
    MenuLocalizacion = item("CambiarLocalizacion", "Cambiar &Localizaci\xF3n", [this] { ChangeLocationCurrent(); });
    // The menu comes up where the right button is let go over the list (the
    // press has made the row under the mouse current).
    LListaArxius->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
        if (Button != mbRight) return;
        // The mouse position is relative to the list, while the menu is placed in screen
        // coordinates.
        const TPoint at = LListaArxius->ClientToScreen(TPoint{X, Y});
        PopupMenuAt(at.X, at.Y);
    };
    // The buttons follow whether the list or OK and SAL have the focus.
    for (TWinControl* c : std::initializer_list<TWinControl*>{LListaArxius, BotoAceptar, BotoSortir})
        c->OnEnter = [this](TObject*) { updateButtons(); };
    // The dialogs for images, export and colour, and the opening of files, are called through
    // function members set from here on. The actions know just their arguments and results, so one
    // can be replaced without touching the action that uses it.
    AskImage = [this] { return AddImageDialog(this, tableFile_, Key()); };
    AskImageToList = [this](const std::string& Value, const std::string& Ext, bool Company, bool& Chosen) {
        return ImageToListDialog(this, tableFile_, Value, Ext, Company, Chosen);
    };
    LListaArxius->OnTitolClick = [this](int Column) { SortBy(Column); };
    // Tells the list which mark to draw in a heading: a direction for the sorted column and none
    // for the others.
    LListaArxius->OnInformaSiColumnaOrdenada = [this](int Column) {
        return Column != SortColumn ? tosg_Cap : SortDescending ? tosg_Descendent : tosg_Ascendent;
    };
    // Proposes the name inside the folder last used. Cancelling gives an empty text, which
    // ExportCurrent takes as the end of the export. Whether the image row is current changes just
    // the dialog's title.
    AskExportName = [this](const std::string& Proposed) {
        const bool image = LListaArxius->Row() == 1 && FirstDocumentRow() == 2;
        const QString chosen = QFileDialog::getSaveFileName(
            Handle(), ToQString(image ? text(1946, "Exportar la imagen") : text(1947, "Exportar el documento")),
            QFile::decodeName(QByteArray::fromStdString(MapPath(IncludeTrailingPathDelimiter(ZQ7GLOB->LastDocumentFolder) + Proposed))),
            ToQString(text(1948, "Todos los archivos (*)")));
        return chosen.isEmpty() ? std::string() : FromQString(chosen);
    };
    ChooseFixedColour = FixedColourDialog;
    OpenFile = desktopOpen;
    // Makes sure the IMG folder exists under the data folder before the list is first loaded.
    ZQ1Force_Directories(IncludeTrailingPathDelimiter(ZQ7GLOB->DataFolder) + "IMG", ClientServerMode);
    SetActiveControl(LListaArxius);
    LoadList();
}

TZQ7ANEXF::~TZQ7ANEXF() = default;

// The record's key as text, trimmed. A closed data set or a field index out of range gives an
// empty text instead of an error, so the window can still be built.
std::string TZQ7ANEXF::Key() const {
    if (!dataSet_ || !dataSet_->Active() || keyField_ < 0 || keyField_ >= dataSet_->FieldCount()) return "";
    return Trim(dataSet_->Fields()[keyField_]->AsString());
}

// Throws away what the window knew about the store and reads it again, so the rows show what is
// really there even after an action that failed halfway. It replaces documents_, which makes
// pointers from currentDocument() and remembered indexes stale.
void TZQ7ANEXF::LoadList() {
    // Taken before the grid is cut down to two rows, which could lose the current position.
    const int current = LListaArxius->Row();
    const bool server = ClientServerMode;
    const int first = FirstDocumentRow();
    // Back to the headings and one blank row, so nothing of the previous list is left in row 1
    // whichever kind of row it becomes.
    LListaArxius->SetRowCount(2);
    for (int c = 0; c < 4; ++c) LListaArxius->SetCells(c, 1, "");
    LListaArxius->SetCells(kNameCol, 0, text(1915, "Documento"));
    LListaArxius->SetCells(kDateCol, 0, text(1916, "Fecha"));
    LListaArxius->SetCells(kExtCol, 0, "Ext.");
    // The image row.
    imageFile_.clear();
    // Cleared on each load; it becomes true again just when the bitmap read below proves to be a
    // fixed colour.
    ImageIsColour = false;
    TField* image = dataSet_ && first == 2 ? RecordImageField(*dataSet_) : nullptr;
    if (image && !Trim(image->AsString()).empty()) imageFile_ = FindRecordImage(tableFile_, image->AsString(), server);
    if (first == 2 && imageFile_.empty()) {
        LListaArxius->SetCells(kNameCol, 1, text(1918, "(Sin imagen)"));
        // Without a picture the location counts as shared. FixedColourClick reads this cell to
        // decide where a new colour is stored.
        LListaArxius->SetCells(kLocCol, 1, "0");
    } else if (first == 2) {
        TZQ1SearchRec rec;
        const bool found = ZQ1FindFirst(imageFile_, faAnyFile, rec, server) == 0;
        ZQ1FindClose(rec, server);
        // The name as the store has it: a copy or a move keeps its extension's case.
        if (found && !rec.Name.empty()) imageFile_ = ExtractFilePath(imageFile_) + rec.Name;
        if (Mode == 2 && SameText(ExtractFileExt(imageFile_), ".BMP")) {
            // A 1 x 2 bitmap is a fixed colour, read through a local copy.
            std::string local = imageFile_;
            // A file on the data server cannot be opened with QFile, so it is first copied to the
            // temporary folder. If the copy cannot be opened, ImageIsColour stays false and the
            // row is shown as an ordinary picture.
            if (server) {
                local = IncludeTrailingPathDelimiter(TempFolder()) + ExtractFileName(imageFile_);
                ZQ1CopyFile(imageFile_, true, local, false);
            }
            QFile f(QFile::decodeName(QByteArray::fromStdString(MapPath(local))));
            if (f.open(QIODevice::ReadOnly)) {
                // At most 4096 bytes are read: a 1 x 2 bitmap fits easily, and a large photograph
                // is not loaded whole just to find out that it is not a colour.
                const QByteArray bytes = f.read(4096);
                // Besides the answer, this takes Background and TextColour, which FixedColourClick
                // later offers as the starting colours.
                ImageIsColour = ReadFixedColourBitmap(bytes.toStdString(), Background, TextColour);
            }
            if (server) ZQ1DeleteFile(local, false);
        }
        LListaArxius->SetCells(kNameCol, 1, ImageIsColour ? text(1919, "(Color fijo)") : text(1917, "(Imagen de la ficha)"));
        // A fixed colour gets no date on purpose of the rule in dateText: the empty cell turns off
        // OK and F4 for it.
        LListaArxius->SetCells(kDateCol, 1, found && !ImageIsColour ? dateText(rec.Time) : std::string());
        LListaArxius->SetCells(kExtCol, 1, UpperCase(ExtractFileExt(imageFile_)));
        // "$Z" in the path marks the company's own image, as opposed to one shared between
        // companies.
        LListaArxius->SetCells(kLocCol, 1, imageFile_.find("$Z") != std::string::npos ? "1" : "0");
    }
    documents_ = ListRecordAnnexes(tableFile_, Key(), server);
    fillDocumentRows();
    // Goes back to the row that was current if it still exists, otherwise to row 1. With five rows
    // in the grid, 1 to 4 are valid, since row 0 holds the headings.
    LListaArxius->SetRow(current >= 1 && current < LListaArxius->RowCount() ? current : 1);
    LListaArxius->Invalidate();
    updateButtons();
}

// Puts documents_ in the chosen order and writes one grid row for each. Grid row and vector index
// are tied by FirstDocumentRow(), so documents_ must not be reordered without filling the rows
// again.
void TZQ7ANEXF::fillDocumentRows() {
    // By the sort column; the list comes sorted by name.
    if (SortColumn != kNameCol || SortDescending)
        std::stable_sort(documents_.begin(), documents_.end(), [this](const TRecordAnnex& A, const TRecordAnnex& B) {
            // Each column becomes a text that sorts properly: dates as year, month, day, so
            // 31/01/2024 is "20240131" and comes after "20231231", and a document without date as
            // eight spaces, ahead of the dated ones. Names and extensions are compared without
            // accents or case.
            auto key = [this](const TRecordAnnex& D) {
                if (SortColumn == kDateCol)
                    return D.FileDate ? FormatDateTime("yyyymmdd", FileDateToDateTime(D.FileDate)) : std::string(8, ' ');
                if (SortColumn == kExtCol) return FoldAccentsUpper(D.Extension);
                return FoldAccentsUpper(D.Name);
            };
            // Descending swaps the two sides instead of negating the result; equal keys then still
            // compare as not less, which stable_sort requires, and keep their order.
            return SortDescending ? key(B) < key(A) : key(A) < key(B);
        });
    const int first = FirstDocumentRow();
    // With the image row, first is 2 and three documents need 5 rows, at 2 to 4. Without it and
    // without documents the sum is 1, so the minimum of 2 keeps a blank row under the headings.
    LListaArxius->SetRowCount(std::max(2, first + static_cast<int>(documents_.size())));
    if (first == 1 && documents_.empty())
        for (int c = 0; c < 4; ++c) LListaArxius->SetCells(c, 1, "");
    for (size_t i = 0; i < documents_.size(); ++i) {
        const TRecordAnnex& d = documents_[i];
        const int row = first + static_cast<int>(i);
        // The cell shows at most 86 characters; the whole name stays in documents_, where opening,
        // exporting and renaming take it from.
        LListaArxius->SetCells(kNameCol, row, d.Name.substr(0, 86));
        LListaArxius->SetCells(kDateCol, row, dateText(d.FileDate));
        LListaArxius->SetCells(kExtCol, row, UpperCase(d.Extension));
        LListaArxius->SetCells(kLocCol, row, d.CompanyOnly ? "1" : "0");
    }
}

// Answers a click on a heading without reading the store again. Columns outside name, date and
// extension are ignored.
void TZQ7ANEXF::SortBy(int Column) {
    if (Column < kNameCol || Column > kExtCol) return;
    // Remembered by path, because the row number means another document after sorting. On the
    // image row no document matches, and the row is left as it is.
    const std::string kept = CurrentFile();
    // A second click on the same heading turns the order round; another heading starts ascending.
    SortDescending = Column == SortColumn ? !SortDescending : false;
    SortColumn = Column;
    // fillDocumentRows does not sort for ascending names, since it expects a list that already
    // comes that way. After another order that is no longer true, so the names are sorted here.
    if (!SortDescending && Column == kNameCol)
        std::stable_sort(documents_.begin(), documents_.end(), [](const TRecordAnnex& A, const TRecordAnnex& B) {
            return FoldAccentsUpper(A.Name) < FoldAccentsUpper(B.Name);
        });
    fillDocumentRows();
    // The row that was current stays current.
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].Path == kept) LListaArxius->SetRow(FirstDocumentRow() + static_cast<int>(i));
    LListaArxius->Invalidate();
    updateButtons();
}

// The store path behind the current row, or an empty text for a missing picture or the blank row.
// With the image row present, grid row 3 is 3 - 2 = index 1 of documents_.
std::string TZQ7ANEXF::CurrentFile() const {
    const int row = LListaArxius->Row();
    if (row == 1 && FirstDocumentRow() == 2) return imageFile_;
    const int i = row - FirstDocumentRow();
    return i >= 0 && i < static_cast<int>(documents_.size()) ? documents_[static_cast<size_t>(i)].Path : std::string();
}

// Works out every state afresh from the current row, the focus and the mode, and keeps nothing
// from the call before, so an extra call does no harm.
void TZQ7ANEXF::updateButtons() {
    const bool has = !CurrentFile().empty();
    const int row = LListaArxius->Row();
    // Opening and exporting need a date as well as a file, which leaves out fixed colours;
    // deleting needs just the file.
    const bool dated = has && !Trim(LListaArxius->Cells(kDateCol, row)).empty();
    // Focus anywhere but on OK or SAL counts as being in the list.
    const bool listFocused = !(BotoAceptar->HoldsFocus() || BotoSortir->HoldsFocus());
    BotoAceptar->SetEnabled(dated);
    BotoDEL->SetEnabled(has);
    BotoF4->SetEnabled(dated);
    BotoINS->SetEnabled(listFocused);
    BotoINI->SetEnabled(!listFocused);
    const std::string ext = UpperCase(LListaArxius->Cells(kExtCol, row));
    const bool picture = ext == ".BMP" || ext == ".JPG";
    const bool images = Mode == 0 || Mode == 2;
    // On the image row holding a picture the image can go to the list; elsewhere a picture document can become it.
    const bool toList = images && imageRow() && has && !ImageIsColour && picture;
    // The two image buttons share one place, so showing this one has to hide the other, and
    // outside the image modes both are hidden.
    BotoImagenALista->SetVisible(toList);
    BotoImagenALista->SetEnabled(toList);
    BotoUsarImagenEnFicha->SetVisible(images && !toList);
    // The image row itself is excluded, since its picture is already the record's. Documents of
    // other types than .BMP and .JPG cannot become the image.
    BotoUsarImagenEnFicha->SetEnabled(row >= FirstDocumentRow() && has && picture);
    BotoColorFixeTPV->SetEnabled(Mode == 2);
    BotoF3->SetEnabled(images && listFocused && imageRow());
    MenuSuprimir->Enabled = has;
    MenuRenombrar->Enabled = currentDocument() && !currentDocument()->Name.empty();
    // Tables whose name begins with YRICP do not let a file change location. ChangeLocationCurrent
    // makes the same test, so the two must be kept equal.
    MenuLocalizacion->Enabled = has && UpperCase(tableFile_.substr(0, 5)) != "YRICP";
}

bool TZQ7ANEXF::imageRow() const { return FirstDocumentRow() == 2 && LListaArxius->Row() == 1; }

// Null on the image row and on the blank row. The result points into documents_, so it must not be
// read after the list has been loaded or sorted again.
const TRecordAnnex* TZQ7ANEXF::currentDocument() const {
    const int i = LListaArxius->Row() - FirstDocumentRow();
    return i >= 0 && i < static_cast<int>(documents_.size()) ? &documents_[static_cast<size_t>(i)] : nullptr;
}

// Opens the file in the program the desktop associates with it, and warns if that fails.
void TZQ7ANEXF::OpenCurrent() {
    const std::string file = CurrentFile();
    if (file.empty()) return;
    std::string local = file;
    if (ClientServerMode) {
        // A file on the data server opens from a local copy.
        const int row = LListaArxius->Row();
        // The copy gets a readable name: the record's key for the picture, the document's name
        // otherwise. The index is within range here because CurrentFile() was not empty.
        const std::string name = row < FirstDocumentRow() ? Key() : documents_[static_cast<size_t>(row - FirstDocumentRow())].Name;
        // The copy is not deleted after opening, as the other program may still be reading it.
        local = IncludeTrailingPathDelimiter(GetTempPath()) + name + ExtractFileExt(file);
        ZQ1CopyFile(file, true, local, false);
    }
    if (!OpenFile(MapPath(local)))
        ShowMessageBox(text(597, "No hay ning\xFAn programa asociado a la extensi\xF3n " + UpperCase(ExtractFileExt(file))),
                       dkWarning, dbOK, 0, text(170, "Atenci\xF3n"));
}

// The bar is optional. Its attachment mark is updated after any change, its picture just when the
// image may have changed, and then with CurrentImageBase emptied before the picture is shown.
void TZQ7ANEXF::refreshBar(bool Image) {
    if (!bar_) return;
    if (Image) {
        bar_->CurrentImageBase.clear();
        bar_->ShowRecordImage();
    }
    bar_->UpdateAttachmentMark();
}

// Source and target are told apart by the flags: the source may be on the data server, the target
// is local.
bool TZQ7ANEXF::ExportCurrentTo(const std::string& Target) {
    const std::string file = CurrentFile();
    if (file.empty()) return false;
    return ZQ1CopyFile(file, ClientServerMode, Target, false);
}

// Asks for a target again and again until the export succeeds or the person cancels; each continue
// below leads back to the dialog.
void TZQ7ANEXF::ExportCurrent(bool OpenAfter) {
    const std::string file = CurrentFile();
    if (file.empty() || Trim(LListaArxius->Cells(kDateCol, LListaArxius->Row())).empty()) return;
    const int row = LListaArxius->Row();
    const std::string ext = ExtractFileExt(file);
    // For the picture, the key plus its extension: key 1234 with a .JPG proposes 1234.JPG.
    const std::string proposed = (row < FirstDocumentRow() ? Key() : documents_[static_cast<size_t>(row - FirstDocumentRow())].Name) + ext;
    for (;;) {
        std::string target = AskExportName(proposed);
        if (target.empty()) return;
        // The extension is added just when the name has no dot at all: "plan" becomes "plan.pdf"
        // for a PDF, but "plan.v2" is kept as typed.
        if (ExtractFileName(target).find('.') == std::string::npos) target += ext;
        try {
            if (FileExists(target)) {
                if (message(45029, "El fichero ya existe. \xBFSustituirlo?", dkInformation, dbOK | dbCancel) != 1) continue;
                // The old file is removed before copying. If it is still there afterwards, for
                // instance because another program holds it, the person chooses again.
                DeleteFile(target);
                if (FileExists(target)) continue;
            }
            // Remembered before the copy, so the dialog opens in the same folder if another
            // attempt is needed.
            ZQ7GLOB->LastDocumentFolder = ExtractFilePath(target);
            if (!ExportCurrentTo(target)) continue;
        } catch (const std::exception&) {
            message(45028, "No se ha podido exportar el documento", dkWarning, dbOK);
            continue;
        }
        if (OpenAfter) OpenFile(MapPath(target));
        return;
    }
}

// Writes the image field in an edit of its own and posts it at once. A table without that field
// counts as done, since there is nothing to write.
bool TZQ7ANEXF::writeImageField(const std::string& Value) {
    TField* field = dataSet_ ? RecordImageField(*dataSet_) : nullptr;
    if (!field) return true;
    try {
        dataSet_->Edit();
        field->SetAsString(Value);
        dataSet_->Post();
        return true;
    } catch (const std::exception& e) {
        // A failed post would leave the record in edit state, so the change is cancelled. An error
        // from the cancel itself is dropped, so that the person is told the first cause.
        try {
            dataSet_->Cancel();
        } catch (...) {
        }
        ShowMessageBox(std::string("No se ha podido escribir la ficha: ") + e.what(), dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
        return false;
    }
}

// Makes the current picture document the record's image. The row, and then the extension, are
// checked before anything in the store is touched.
void TZQ7ANEXF::UseAsImage() {
    const int row = LListaArxius->Row();
    if (row < FirstDocumentRow() || row - FirstDocumentRow() >= static_cast<int>(documents_.size())) return;
    const TRecordAnnex d = documents_[static_cast<size_t>(row - FirstDocumentRow())];
    const std::string ext = UpperCase(d.Extension);
    if (ext != ".BMP" && ext != ".JPG") return;
    const bool server = ClientServerMode;
    // The image goes to the same location as the document, company or shared.
    const std::string base = RecordStoreBase(tableFile_, Key(), d.CompanyOnly);
    // Both extensions, because the new image may have the other one: a .BMP left beside a new .JPG
    // would give the record two images.
    for (const char* old : {".JPG", ".BMP"}) ZQ1DeleteFile(base + old, server);
    // A shared document stays for the other companies; a company one becomes the image.
    const bool done = d.CompanyOnly ? ZQ1RenameFile(d.Path, base + d.Extension, server)
                                    : ZQ1CopyFile(d.Path, server, base + d.Extension, server);
    if (!done) {
        ShowMessageBox("No se ha podido poner " + d.Name + d.Extension + " como imagen de la ficha", dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
        return;
    }
    // The field takes the key field's value as it is, while Key() gives it trimmed for the file
    // names.
    writeImageField(dataSet_->Fields()[keyField_]->AsString());
    LoadList();
    // The picture just set is on the image row, so that row becomes current. The buttons follow,
    // as moving the row from code comes after LoadList updated them.
    LListaArxius->SetRow(1);
    updateButtons();
    refreshBar(true);
}

void TZQ7ANEXF::FixedColourClick() {
    if (Mode != 2) return;
    std::string path = RecordStoreBase(tableFile_, Key(), LListaArxius->Cells(kLocCol, 1) == "1");
    // The chooser works on copies, so cancelling leaves the window's colours as they were.
    uint32_t back = Background, fore = TextColour;
    if (!ChooseFixedColour(path, back, fore)) return;
    Background = back;
    TextColour = fore;
    writeImageField(dataSet_->Fields()[keyField_]->AsString());
    LoadList();
    refreshBar(true);
}

// The dialog gives back the name of the new document, or an empty text when none was added. The
// name is then used to find the row, since the position depends on the sort order.
void TZQ7ANEXF::AddDocument() {
    const std::string name = AddDocumentDialog(this, tableFile_, Key(), FirstDocumentRow() == 2);
    if (name.empty()) return;
    LoadList();
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].Name == name) LListaArxius->SetRow(FirstDocumentRow() + static_cast<int>(i));
    updateButtons();
    refreshBar(false);
}

void TZQ7ANEXF::DeleteCurrent() {
    const std::string file = CurrentFile();
    if (file.empty()) return;
    const bool image = LListaArxius->Row() == 1;
    const bool colour = image && Mode == 2;
    const std::string ask = colour ? text(1977, "\xBF" "Suprimir el color fijo de la ficha?")
                            : image ? text(1930, "\xBF" "Desvincular la imagen de la ficha?")
                                  : Format(text(1931, "\xBF" "Suprimir el documento %s?"),
                                           {LListaArxius->Cells(kNameCol, LListaArxius->Row())});
    if (ShowMessageBox(ask, dkInformationOrWarning, dbOK | dbCancel, 0, Caption()) != 1) return;
    const bool server = ClientServerMode;
    if (!image) {
        // A document is a file and nothing more, so the record is not edited on this path.
        if (!ZQ1DeleteFile(file, server)) {
            ShowMessageBox(Format(text(1932, "No se ha podido suprimir %s"), {file}), dkWarning, dbOK, 0, text(170, "Atenci\xF3n"));
            return;
        }
        LoadList();
        refreshBar(false);
        return;
    }
    // A company image goes; a shared one stays for the other companies.
    TField* field = RecordImageField(*dataSet_);
    const std::string companyBase = RecordStoreBase(tableFile_, field ? field->AsString() : Key(), true);
    // A file that does not exist is no failure. One that cannot be deleted stops here, before the
    // record is changed, so the record goes on naming an image that is still there.
    for (const char* ext : {".JPG", ".BMP"})
        if (ZQ1FileExists(companyBase + ext, server) && !ZQ1DeleteFile(companyBase + ext, server)) {
            ShowMessageBox(colour ? text(1978, "No se ha podido suprimir el color fijo")
                                  : text(1933, "No se ha podido suprimir la imagen"), dkWarning, dbOK, 0, text(170, "Atenci\xF3n"));
            return;
        }
    try {
        // Emptying the field is what unlinks a shared image, whose file is left in the store.
        if (field) {
            dataSet_->Edit();
            field->SetAsString("");
            dataSet_->Post();
        }
    } catch (const std::exception& e) {
        // The file is gone; the record still names it: say so rather than keep quiet.
        try {
            dataSet_->Cancel();
        } catch (...) {
        }
        ShowMessageBox(std::string("No se ha podido escribir la ficha: ") + e.what(), dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
    }
    // Loaded even after a failed write, so the list shows the state the store and the record ended
    // in.
    LoadList();
    refreshBar(true);
}

// Works from the image row alone, and checks this itself besides the state of its button.
void TZQ7ANEXF::AddImage() {
    if (!(Mode == 0 || Mode == 2) || !imageRow()) return;
    if (!RecordImageField(*dataSet_)) {
        // A picture stored for a record that cannot name it would never be shown.
        ShowMessageBox("El fichero " + tableFile_ + " no tiene campo de imagen", dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
        return;
    }
    const std::string stored = AskImage();
    if (stored.empty()) return;
    // The field is written after the file has been stored; a cancelled dialog therefore leaves the
    // record untouched.
    writeImageField(dataSet_->Fields()[keyField_]->AsString());
    LoadList();
    LListaArxius->SetRow(1);
    updateButtons();
    refreshBar(true);
}

// Turns the record's image into a document of its list: the file moves to a document's name and
// the image field is emptied.
void TZQ7ANEXF::ImageToList() {
    // The visible and enabled state of the button, set by updateButtons, carries the whole
    // condition: image row, a .BMP or .JPG, and not a fixed colour.
    if (!BotoImagenALista->Visible() || !BotoImagenALista->Enabled() || imageFile_.empty()) return;
    TField* field = RecordImageField(*dataSet_);
    if (!field) return;
    // Taken from the image field rather than from Key(), because this value is what the image was
    // looked up by.
    const std::string value = field->AsString();
    const bool company = LListaArxius->Cells(kLocCol, 1) == "1";
    bool chosenCompany = company;
    const std::string name = AskImageToList(value, UpperCase(ExtractFileExt(imageFile_)), company, chosenCompany);
    if (Trim(name).empty()) return;
    const bool server = ClientServerMode;
    // A document's file name is the record's base, then "$$", then its own name: "Front" gives the
    // base followed by "$$Front". Escaping keeps characters that a file name cannot hold from
    // breaking the path.
    const std::string target = RecordStoreBase(tableFile_, value, chosenCompany) + "$$" + EscapeFileName(Trim(name));
    try {
        MoveImageToDocument(imageFile_, !company, target, server);
    } catch (const std::exception& e) {
        // The image stays the record's: nothing was moved, or the move failed.
        ShowMessageBox(std::string("No se ha podido poner la imagen en la lista: ") + e.what(), dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
        LoadList();
        return;
    }
    // Emptied once the move has succeeded. Done earlier, a failed move would leave a picture that
    // no record names.
    writeImageField("");
    LoadList();
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].Name == Trim(name)) LListaArxius->SetRow(FirstDocumentRow() + static_cast<int>(i));
    updateButtons();
    refreshBar(true);
}

void TZQ7ANEXF::RenameCurrent() {
    const TRecordAnnex* d = currentDocument();
    if (!d || d->Name.empty()) return;
    const TRecordAnnex was = *d;
    // No file is renamed in this method; the returned name serves to find the row again, which may
    // have moved under the new name.
    const std::string name = RenameDocumentDialog(this, tableFile_, Key(), was.Name, was.Extension, was.CompanyOnly);
    LoadList();
    for (size_t i = 0; i < documents_.size(); ++i)
        if (documents_[i].Name == name) LListaArxius->SetRow(FirstDocumentRow() + static_cast<int>(i));
    updateButtons();
    refreshBar(false);
}

void TZQ7ANEXF::ChangeLocationCurrent() {
    if (CurrentFile().empty() || UpperCase(tableFile_.substr(0, 5)) == "YRICP") return;
    const int row = LListaArxius->Row();
    const bool company = LListaArxius->Cells(kLocCol, row) == "1";
    // Null means the image row, which passed the first test because it has a file. The dialog then
    // gets an empty document name and the extension of the image.
    const TRecordAnnex* d = currentDocument();
    const std::string name = d ? d->Name : std::string();
    const std::string ext = d ? d->Extension : ExtractFileExt(imageFile_);
    const std::string stored = ChangeLocationDialog(this, tableFile_, Key(), name, !d && ImageIsColour, company, ext);
    if (stored.empty()) return;
    LoadList();
    // The row number is kept rather than the document, limited to the last row in case the list
    // has become shorter.
    LListaArxius->SetRow(std::min(row, LListaArxius->RowCount() - 1));
    updateButtons();
    refreshBar(!d);
}

// Builds the native menu from PopupLlista each time it is shown, so the enabled flags that
// updateButtons has just set are the ones seen. The QMenu is made once, and clearing it also
// removes the actions and connections of the time before.
void TZQ7ANEXF::PopupMenuAt(int X, int Y) {
    updateButtons();
    if (!menu_) menu_ = new QMenu(Handle());
    menu_->clear();
    for (int i = 0; i < PopupLlista->Items()->Count(); ++i) {
        TMenuItem* item = PopupLlista->Items()->Items(i);
        QAction* action = menu_->addAction(ToQString(item->Caption));
        action->setEnabled(item->Enabled);
        // popup() below does not wait, so the click arrives after this method has returned. The
        // item is captured as a pointer and belongs to the window, which outlives the menu.
        QObject::connect(action, &QAction::triggered, menu_, [item] { item->Click(); });
    }
    menu_->popup(QPoint(X, Y));
}

// Handles the window's shortcuts before the focused control gets the key. Setting Key to 0 marks
// it as used; what is not used goes on to TForm::KeyDown.
void TZQ7ANEXF::KeyDown(uint16_t& Key, TShiftState Shift) {
    const bool plain = (Shift & (ssShift | ssAlt | ssCtrl)) == 0;  // the keypad mark aside
    const bool onButtons = BotoAceptar->HoldsFocus() || BotoSortir->HoldsFocus();
    // The key is used up even when its button is hidden or disabled, so a shortcut that does not
    // apply now is not typed into the list instead.
    auto press = [&](TControl* Button, const std::function<void()>& Action) {
        Key = 0;
        if (Button->Visible() && Button->Enabled()) Action();
    };
    if (Key == VK_F10 && (Shift & (ssShift | ssAlt | ssCtrl)) == ssShift) {
        Key = 0;
        // Over the current row, as the right button would.
        const int r = LListaArxius->Row() - LListaArxius->TopRow() + 1;
        // The heading counts as one row and rows lie one pixel apart. With a row height of 20, row
        // 3 and top row 1, r is 3 and the menu comes up at 3 * 21 + 10 = 73, the middle of that
        // row. A row scrolled off above is held at 0.
        const TPoint at = LListaArxius->ClientToScreen(
            TPoint{40, std::max(0, r) * (LListaArxius->DefaultRowHeight + 1) + LListaArxius->DefaultRowHeight / 2});
        PopupMenuAt(at.X, at.Y);
        return;
    }
    if (Key == VK_RETURN && plain) return press(BotoAceptar, [this] { OpenCurrent(); });
    if (Key == VK_INSERT && plain) {
        // The list sets INS after its own rows; here INS adds a document while the list has the focus.
        Key = 0;
        if (!onButtons) AddDocument();
        return;
    }
    if (Key == VK_DELETE && plain) return press(BotoDEL, [this] { DeleteCurrent(); });
    if (Key == VK_F3 && plain) return press(BotoF3, [this] { AddImage(); });
    // Letter keys arrive as virtual key codes, which equal the capital letter, so an unshifted f
    // matches 'F'.
    if (Key == 'F' && plain) return press(BotoUsarImagenEnFicha, [this] { UseAsImage(); });
    if (Key == 'L' && plain) return press(BotoImagenALista, [this] { ImageToList(); });
    if (Key == 'C' && plain) return press(BotoColorFixeTPV, [this] { FixedColourClick(); });
    // Closes the window whatever modifiers are held, unlike the shortcuts above.
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    if (onButtons) {
        // On OK or SAL the moving keys go to the list, Backspace back to it.
        const bool moving = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME ||
                            Key == VK_END;
        if (moving || Key == VK_BACK || (Key != VK_TAB && !BotoAceptar->Enabled())) {
            // While OK is disabled, any key but Tab also goes back to the list. The moving keys
            // are passed on, so the row changes with the same stroke; the others just move the
            // focus.
            focusIfCan(LListaArxius);
            if (moving) LListaArxius->KeyDown(Key, Shift);
            Key = 0;
            updateButtons();
            return;
        }
    }
    TForm::KeyDown(Key, Shift);
    updateButtons();
}

// The bar's data set takes precedence over the one passed in, so the window shows the record the
// bar is working on. Nothing opens on a missing or closed data set. ShowModal returns when the
// window closes, and the window is destroyed on leaving the function.
void OpenRecordAnnexes(TDataSet* DataSet, TZQ7MantBotons* Bar, int Mode, int KeyFieldIndex) {
    if (Bar && Bar->DataSet()) DataSet = Bar->DataSet();
    if (!DataSet || !DataSet->Active()) return;
    TZQ7ANEXF window(DataSet, Bar, KeyFieldIndex, Mode);
    window.ShowModal();
}
