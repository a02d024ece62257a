/*
 * Asks the person for a file, a name, a date and a location, as the chosen use needs, and carries
 * out the matching change in the store. One form serves adding a document or an image, naming an
 * image as a document, renaming and changing location. The functions at the end build the store
 * prefix from the table file and the record's key, create the form and show it modally. The
 * constructor shows only the fields of that use, and accepting checks them, asks before replacing,
 * does the work and leaves the outcome in Result and ResultCompanyOnly. A refused check or a
 * failed store operation keeps the dialog open, so the person can correct and try again.
 */
#include "maintenance/windows/ZQ7ANEX1.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QFileDialog>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/zq7dtpck.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/RecordAnnexes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/RecordImages.h"

namespace {

// Falls back to the built-in Spanish when no language is loaded or when its text for this number
// is blank.
std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

// Returns the button pressed, so the same box serves for plain warnings and for the Yes/No
// question before replacing.
int warn(const std::string& Message, uint16_t Buttons = dbOK) {
    return ShowMessageBox(Message, dkWarning, Buttons, 0, text(170, "Atenci\xF3n"));
}

void focusIfCan(TWinControl* C) {
    if (C && C->Visible() && C->Enabled() && C->CanFocus()) C->SetFocus();
}

// Only the first five characters count, in any case: "yricp01" matches. A shorter or empty name
// simply does not match, since substr cuts at the end.
bool alwaysShared(const std::string& TableFile) { return UpperCase(TableFile.substr(0, 5)) == "YRICP"; }

// What changes in the window with its use: the number of the title's text, the title used when
// that text is missing, and the help context.
struct UseFace {
    int title;
    const char* fallback;
    int help;
};

// Document and Colour matter only for a change of location, where one use covers three kinds of
// item.
UseFace faceOf(TAnnexUse Use, bool Document, bool Colour) {
    switch (Use) {
        case auAddDocument: return {1920, "Identificaci\xF3n del Documento Anexo", 23167};
        case auAddImage: return {1953, "Imagen de la Ficha", 23166};
        case auImageToList: return {1952, "Poner la Imagen en la Lista de Documentos", 23169};
        case auRename: return {1951, "Renombrar el Documento Anexo", 23168};
        case auChangeLocation:
            // Colour is tested before Document, so a fixed colour gets its own title whether or
            // not a name came with it.
            if (Colour) return {1958, "Localizaci\xF3n del Color Fijo", 23172};
            if (Document) return {1957, "Localizaci\xF3n del Documento Anexo", 23171};
            return {1956, "Localizaci\xF3n de la Imagen", 23170};
    }
    return {1920, "Identificaci\xF3n del Documento Anexo", 23167};
}

}  // namespace

// Builds the controls, hides those the use does not need, fills in starting values and only then
// lays out. For the rename and the change of location, Prefix and Extension describe the item
// where it is now.
TZQ7ANEX1F::TZQ7ANEX1F(TComponent* Owner, TAnnexUse AUse, const std::string& TableFile, const std::string& Prefix,
                       const std::string& Extension, bool CompanyOnly, const std::string& OldName, bool IsColour)
    : TForm(Owner), Use(AUse), tableFile_(TableFile), prefix_(Prefix), extension_(Extension), oldName_(OldName),
      companyOnly_(CompanyOnly), isColour_(IsColour) {
    SetName("ZQ7ANEX1F");
    BorderStyle = bsSingle;
    KeyPreview = true;
    Position = poScreenCenter;
    // An old name is what tells a document from an image: the image and the fixed colour are
    // passed without one.
    const UseFace face = faceOf(Use, !OldName.empty(), IsColour);
    HelpContext = face.help;
    SetCaption(text(face.title, face.fallback));
    auto label = [this](const char* Name, const std::string& Caption) {
        auto* l = new TLabel(this);
        l->SetName(Name);
        l->SetParent(this);
        l->SetCaption(Caption);
        return l;
    };
    auto edit = [this](const char* Name) {
        auto* e = new TZQ7Edit(this);
        e->SetName(Name);
        e->SetParent(this);
        e->ManualIntroRetro = true;
        return e;
    };
    LNombre = label("LNombre", Use == auAddImage ? text(1954, "Imagen a Incorporar") : text(1921, "Documento a Incorporar"));
    NomDoc = edit("NomDoc");
    LNomC = label("LNomC", text(1922, "Nombre con el que constar\xE1"));
    NomConst = edit("NomConst");
    NomConst->SetMaxLength(70);
    LFecha = label("LFecha", text(1923, "Fecha"));
    DataF = new TZQ7DatePicker(this);
    DataF->SetName("DataF");
    DataF->SetParent(this);
    Localizacion = new TZQ7RadioGroup(this);
    Localizacion->SetName("Localizacion");
    Localizacion->SetParent(this);
    Localizacion->SetCaption(text(1968, "Localizaci\xF3n"));
    Localizacion->Items = {"Todas las Empresas", "S\xF3lo esta Empresa"};
    Localizacion->Columns = 2;
    const bool addUse = Use == auAddDocument || Use == auAddImage;
    // Index 1 is this company only, 0 all companies, and AceptarClick reads it that way. Additions
    // start as shared; the other uses start where the item is now.
    Localizacion->SetItemIndex(!addUse && CompanyOnly ? 1 : 0);
    // For these tables the choice is pinned to shared. Being disabled, the group also drops out of
    // walk(), so Return and Backspace pass over it.
    if (alwaysShared(TableFile)) {
        Localizacion->SetItemIndex(0);
        Localizacion->SetEnabled(false);
    }
    BotoF1 = new TZQ7BotoF1(this);
    BotoF1->SetName("BotoF1");
    BotoF1->SetParent(this);
    BotoF1->Tag = 157;
    BotoF3 = new TZQ7BotoF3(this);
    BotoF3->SetName("BotoF3");
    BotoF3->SetParent(this);
    BotoF3->OnClick = [this](TObject*) { BrowseClick(); };
    BotoAceptar = new TZQ7BotoAceptar(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->SetCaption("OK");
    BotoAceptar->OnClick = [this](TObject*) { AceptarClick(); };
    BotoSortir = new TZQ7BotoSalir(this);
    BotoSortir->SetName("BotoSortir");
    BotoSortir->SetParent(this);
    BotoSortir->SetCaption("SAL");
    BotoSortir->Cancel = true;
    BotoSortir->ModalResult = mrCancel;
    // What each use asks for.
    const bool file = addUse, name = Use != auAddImage && Use != auChangeLocation, date = name;
    for (TControl* c : std::initializer_list<TControl*>{LNombre, NomDoc}) c->SetVisible(file);
    for (TControl* c : std::initializer_list<TControl*>{LNomC, NomConst}) c->SetVisible(name);
    for (TControl* c : std::initializer_list<TControl*>{LFecha, DataF}) c->SetVisible(date);
    BotoF3->SetVisible(file);
    TDateTime when = ZQ7GLOB->ProgramDate > 0 ? ZQ7GLOB->ProgramDate : Date();
    if (Use == auRename) {
        NomConst->SetText(OldName);
        // The stored document's own date; now when it cannot be found.
        TZQ1SearchRec rec;
        const bool server = ClientServerMode;
        const bool found = ZQ1FindFirst(prefix_ + EscapeFileName(OldName) + extension_, faAnyFile, rec, server) == 0;
        // The search is closed whether or not it found the file.
        ZQ1FindClose(rec, server);
        when = found ? FileDateToDateTime(rec.Time) : Now();
    }
    DataF->SetDate(DateOf(when));
    // Starts with the last folder used, so that browsing opens there.
    if (Use == auAddDocument) NomDoc->SetText(ZQ7GLOB->LastDocumentFolder);
    // Pictures matters only when adding a document: it puts the picture filter first and keeps all
    // files as the second choice. The image use offers pictures alone. An empty result means the
    // person cancelled.
    AskFile = [this](bool Pictures, const std::string& Start) {
        const bool image = Use == auAddImage;
        const QString title = ToQString(image ? text(1940, "Imagen de la ficha")
                                              : Pictures ? text(1942, "Documento a incorporar")
                                                         : text(1944, "Documento a incorporar"));
        const QString filter = ToQString(image ? text(1941, "Im\xE1genes (*.jpg *.JPG *.bmp *.BMP)")
                                               : Pictures ? text(1943, "Im\xE1genes (*.jpg *.JPG *.bmp *.BMP);;Todos los archivos (*)")
                                                          : text(1945, "Todos los archivos (*)"));
        const QString chosen =
            QFileDialog::getOpenFileName(Handle(), title, QFile::decodeName(QByteArray::fromStdString(MapPath(Start))), filter);
        return chosen.isEmpty() ? std::string() : FromQString(chosen);
    };
    // Comes after the visibility is settled, because both layOut() and walk() skip hidden
    // controls.
    layOut();
    const std::vector<TWinControl*> order = walk();
    if (!order.empty()) SetActiveControl(order.front());
}

// Hidden rows take no space, so the height follows the use. With all three rows the location sits
// at 12 + 3 * 30 = 102, the buttons at 164 and the height is 208; with none they are 12, 74 and
// 118.
void TZQ7ANEX1F::layOut() {
    // The shown rows one under the other; the buttons under them.
    int y = 12;
    auto row = [&y](TLabel* L, TWinControl* C, int Width) {
        if (!C->Visible()) return;
        L->SetBounds(14, y + 3, 200, 18);
        C->SetBounds(214, y, Width, 22);
        y += 30;
    };
    row(LNombre, NomDoc, 330);
    row(LNomC, NomConst, 330);
    row(LFecha, DataF, 110);
    Localizacion->SetBounds(214, y, 330, 44);
    y += 54;
    const int buttons = y + 8;
    BotoF1->SetBounds(10, buttons, 34, 34);
    BotoF3->SetBounds(46, buttons, 34, 34);
    BotoAceptar->SetBounds(438, buttons, 52, 34);
    BotoSortir->SetBounds(492, buttons, 52, 34);
    SetBounds(Left(), Top(), 556, buttons + 44);
}

// The order in which Return and Backspace move through the fields. OK is never hidden or disabled
// here, so the list has at least one entry, which the clamp in step() depends on.
std::vector<TWinControl*> TZQ7ANEX1F::walk() const {
    std::vector<TWinControl*> order;
    for (TWinControl* c : std::initializer_list<TWinControl*>{NomDoc, NomConst, DataF, Localizacion, BotoAceptar})
        if (c->Visible() && c->Enabled()) order.push_back(c);
    return order;
}

// Moves the focus By places without wrapping round. With three controls and the focus on the last,
// step(1) clamps 3 to 2 and stays. When none of them holds the focus, nothing moves.
void TZQ7ANEX1F::step(int By) {
    const std::vector<TWinControl*> order = walk();
    int at = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        TWinControl* c = order[i];
        // The date picker's focus may be in its inner field, so both are asked.
        const bool here = c == DataF ? DataF->Field()->HoldsFocus() || DataF->HoldsFocus() : c->HoldsFocus();
        if (here) at = static_cast<int>(i);
    }
    const int to = std::clamp(at + By, 0, static_cast<int>(order.size()) - 1);
    if (at >= 0 && to != at) focusIfCan(order[static_cast<size_t>(to)]);
}

// Setting Key to 0 marks the key as used. Whatever is not handled here goes on to TForm with its
// key intact.
void TZQ7ANEX1F::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    if (Key == VK_F3 && (Shift & (ssShift | ssAlt | ssCtrl)) == 0 && NomDoc->Visible()) {
        Key = 0;
        BrowseClick();
        return;
    }
    // Return accepts only from the OK button; anywhere else it moves to the next field, so the
    // dialog cannot be accepted halfway by accident.
    if (Key == VK_RETURN && (Shift & (ssShift | ssAlt | ssCtrl)) == 0) {
        if (BotoAceptar->HoldsFocus()) {
            Key = 0;
            AceptarClick();
            return;
        }
        Key = 0;
        step(1);
        return;
    }
    if (Key == VK_BACK && (Shift & (ssShift | ssAlt | ssCtrl)) == 0) {
        // Back a control from OK, the location, or an edit whose whole text
        // is selected or whose caret is at its start.
        bool back = BotoAceptar->HoldsFocus() || Localizacion->HoldsFocus();
        for (TZQ7Edit* e : {NomDoc, NomConst})
            if (e->HoldsFocus()) {
                const int length = static_cast<int>(e->Text().size());
                // An empty edit meets the first test, 0 == 0, so Backspace leaves it too.
                // Otherwise the key is passed on and edits the text as usual.
                back = (e->SelLength() == length) || (e->SelStart() == 0 && e->SelLength() == 0);
            }
        if (back) {
            Key = 0;
            step(-1);
            return;
        }
    }
    TForm::KeyDown(Key, Shift);
}

// An image starts from the last folder used, a document from whatever is typed in the field.
// Cancelling leaves the field and the remembered folder as they were.
void TZQ7ANEX1F::BrowseClick() {
    if (!NomDoc->Visible()) return;
    const std::string start = Use == auAddImage ? IncludeTrailingPathDelimiter(ZQ7GLOB->LastDocumentFolder) : Trim(NomDoc->Text());
    const std::string chosen = AskFile(Use == auAddImage || ImageRow, start);
    if (chosen.empty()) return;
    ZQ7GLOB->LastDocumentFolder = ExtractFilePath(chosen);
    NomDoc->SetText(chosen);
    focusIfCan(NomConst->Visible() ? static_cast<TWinControl*>(NomConst) : Localizacion);
}

// Works out the paths, checks the input, asks about replacing, and only then touches the store.
// ModalResult is set at the very end, so each earlier return leaves the dialog open.
void TZQ7ANEX1F::AceptarClick() {
    // The trimmed text goes back into the fields, so what is checked, stored and returned is also
    // what the person sees.
    NomDoc->SetText(Trim(NomDoc->Text()));
    NomConst->SetText(Trim(NomConst->Text()));
    const std::string file = NomDoc->Text(), name = NomConst->Text();
    const bool server = ClientServerMode;
    const bool company = Localizacion->ItemIndex() == 1;
    // The prefix in the chosen location; the item's final name.
    const std::string prefix = LocatedStorePrefix(prefix_, company);
    const std::string ext = Use == auAddDocument || Use == auAddImage ? ExtractFileExt(file) : extension_;
    const bool named = Use == auAddDocument || Use == auImageToList || Use == auRename;
    // For a change of location the prefix already holds the document's name, so only the extension
    // is added. An added image is stored by prefix, and its target is not used for storing.
    const std::string target = prefix + (named ? EscapeFileName(name) : std::string()) + ext;
    // Checks, each with the focus on its field.
    if (Use == auAddDocument && (file.empty() || !FileExists(file))) {
        warn(Format(text(1926, "No existe el documento %s"), {file}));
        focusIfCan(NomDoc);
        return;
    }
    if (Use == auAddImage && (file.empty() || !FileExists(file))) {
        warn(Format(text(1973, "No existe la imagen %s"), {file}));
        focusIfCan(NomDoc);
        return;
    }
    if (Use == auAddImage && UpperCase(ext) != ".JPG" && UpperCase(ext) != ".BMP") {
        // The store keeps images only as .JPG or .BMP; any other would never be shown.
        warn("La imagen ha de ser un fichero .JPG o .BMP");
        focusIfCan(NomDoc);
        return;
    }
    // A name of blanks alone has been trimmed to nothing by now and is refused here.
    if (named && name.empty()) {
        warn(text(1924, "Falta el nombre con el que constar\xE1 el documento"));
        focusIfCan(NomConst);
        return;
    }
    const std::string old = prefix_ + (Use == auRename ? EscapeFileName(oldName_) : std::string()) + extension_;
    // SameText ignores case, so paths that differ only in letter case count as the same file.
    const bool moved = !SameText(target, old);
    // Replacing an item that is there already, asked first.
    const int askNumber = Use == auChangeLocation ? (isColour_ ? 1975 : oldName_.empty() ? 1972 : 1925)
                          : Use == auAddImage     ? 1972
                                                  : 1925;
    const int failNumber = Use == auChangeLocation ? (isColour_ ? 1976 : oldName_.empty() ? 1974 : 1927) : 1927;
    // An image is looked for by its prefix rather than by full name, since the one being replaced
    // may have the other extension: adding a .JPG must also ask about a .BMP.
    const bool exists = Use == auAddImage ? AnyStoreFileOf(prefix, server) : ZQ1FileExists(target, server);
    // A rename that keeps name and location, or a change of location that keeps the place, finds
    // the item itself. That is no conflict, so no question is asked.
    if (exists && (Use != auRename || moved) && (Use != auChangeLocation || prefix != prefix_)) {
        const std::string ask = askNumber == 1925   ? text(1925, "Ya existe un documento con ese nombre. \xBF" "Reemplazarlo?")
                                : askNumber == 1972 ? text(1972, "Ya existe una imagen con ese nombre. \xBF" "Reemplazarla?")
                                                    : text(1975, "Ya existe un color fijo o una imagen con ese nombre. \xBF" "Sustituirlo?");
        // Only 6, the Yes answer, goes on. Any other puts the focus on the field to change.
        if (warn(ask, dbYes | dbNo) != 6) {
            focusIfCan(Use == auChangeLocation ? static_cast<TWinControl*>(Localizacion)
                       : NomConst->Visible()   ? static_cast<TWinControl*>(NomConst)
                                               : NomDoc);
            return;
        }
    }
    const std::string failText = failNumber == 1974 ? text(1974, "No se ha podido cambiar la localizaci\xF3n de la imagen")
                                 : failNumber == 1976 ? text(1976, "No se ha podido cambiar la localizaci\xF3n del color fijo")
                                                      : text(1927, "No se ha podido guardar el documento");
    // Read from the original prefix, not from the radio group, which by now may hold the new
    // choice.
    const bool wasShared = prefix_.find(CompanyStorePart()) == std::string::npos;
    try {
        switch (Use) {
            case auAddDocument:
                ZQ7GLOB->LastDocumentFolder = ExtractFilePath(file);
                StoreAnnexDocument(file, target, server);
                Result = name;
                break;
            case auAddImage:
                ZQ7GLOB->LastDocumentFolder = ExtractFilePath(file);
                Result = StoreRecordImage(file, prefix, server);
                break;
            // Nothing is stored for this use: the caller receives the name and the chosen location
            // and has the image still to place.
            case auImageToList:
                Result = name;
                break;
            case auRename:
                // From shared to this company only the shared one stays for the others.
                if (moved && !RelocateStoreFile(old, target, wasShared && company, server))
                    throw Exception("No se ha podido llevar " + old + " a " + target);
                Result = name;
                break;
            case auChangeLocation:
                // The prefixes differ here, so an item that was shared can only be going to this
                // company; wasShared alone therefore decides that the shared one stays.
                if (prefix != prefix_ && !RelocateStoreFile(old, target, wasShared, server))
                    throw Exception("No se ha podido llevar " + old + " a " + target);
                // The path is returned even when the location was kept, so an empty result still
                // means cancelled.
                Result = target;
                break;
        }
    } catch (const std::exception& e) {
        warn(failText + "\n" + e.what());
        return;
    }
    // Done once the file is under its final name. A rename sets the date even if nothing moved, so
    // the date can be changed by itself. The time is fixed at noon: 45000.7 becomes 45000.5.
    if (Use == auAddDocument || Use == auRename)
        ZQ1FileSetDate(target, 0, server, std::floor(DataF->GetDate()) + 0.5);
    ResultCompanyOnly = company;
    ModalResult = mrOk;
}

namespace {

// Result is read only after OK; otherwise the caller's own value for a cancelled dialog is
// returned.
std::string run(TZQ7ANEX1F& Dialog, const std::string& Cancelled = "") {
    if (Dialog.ShowModal() != mrOk) return Cancelled;
    return Dialog.Result;
}

}  // namespace

// The "$$" separates the record's part of the file name from the document's name. The prefix is
// built as shared, and AceptarClick moves it to the chosen location.
std::string AddDocumentDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key, bool ImageRow) {
    TZQ7ANEX1F d(Owner, auAddDocument, TableFile, RecordStoreBase(TableFile, Key, false) + "$$", "", false);
    // Set after construction in good time, as it is read only when browsing.
    d.ImageRow = ImageRow;
    return run(d);
}

// Without "$$" the prefix names the record's image rather than one of its documents.
std::string AddImageDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key) {
    TZQ7ANEX1F d(Owner, auAddImage, TableFile, RecordStoreBase(TableFile, Key, false), "", false);
    return run(d);
}

// The prefix comes from the image's value instead of the record's key. ChosenCompanyOnly is
// written even on cancelling, so it means something only when the returned name is not empty.
std::string ImageToListDialog(TComponent* Owner, const std::string& TableFile, const std::string& ImageValue,
                              const std::string& Extension, bool CompanyOnly, bool& ChosenCompanyOnly) {
    TZQ7ANEX1F d(Owner, auImageToList, TableFile, RecordStoreBase(TableFile, ImageValue, CompanyOnly) + "$$", Extension,
                 CompanyOnly);
    const std::string name = run(d);
    ChosenCompanyOnly = d.ResultCompanyOnly;
    return name;
}

// Cancelling returns OldName, just as accepting with the name unchanged does, so the caller can go
// on using the result as the document's name.
std::string RenameDocumentDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key,
                                 const std::string& OldName, const std::string& Extension, bool CompanyOnly) {
    TZQ7ANEX1F d(Owner, auRename, TableFile, RecordStoreBase(TableFile, Key, CompanyOnly) + "$$", Extension, CompanyOnly,
                 OldName);
    return run(d, OldName);
}

// An empty Name stands for the image or the fixed colour. With a name, the prefix ends in "$$" and
// the escaped name, and AceptarClick adds just the extension. Returns the item's store path, or
// empty when cancelled.
std::string ChangeLocationDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key,
                                 const std::string& Name, bool IsColour, bool CompanyOnly, const std::string& Extension) {
    const std::string prefix =
        RecordStoreBase(TableFile, Key, CompanyOnly) + (Name.empty() ? std::string() : "$$" + EscapeFileName(Name));
    TZQ7ANEX1F d(Owner, auChangeLocation, TableFile, prefix, Extension, CompanyOnly, Name, IsColour);
    return run(d);
}
