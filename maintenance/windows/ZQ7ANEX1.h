// The dialog through which a record's documents and image come into the image
// store, get a new name or change location ("Identificación del Documento
// Anexo"). It asks for what its use needs and does the file work on OK.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/Forms.h"

class TZQ7Edit;
class TZQ7RadioGroup;
class TZQ7DatePicker;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TLabel;

enum TAnnexUse { auAddDocument, auAddImage, auImageToList, auRename, auChangeLocation };

class TZQ7ANEX1F : public TForm {
public:
    // Prefix: the store name of the item without its final name and
    // extension (see the entries below); CompanyOnly its location.
    TZQ7ANEX1F(TComponent* Owner, TAnnexUse Use, const std::string& TableFile, const std::string& Prefix,
               const std::string& Extension, bool CompanyOnly, const std::string& OldName = "",
               bool IsColour = false);

    TLabel* LNombre = nullptr;
    TZQ7Edit* NomDoc = nullptr;    // the local file taken in
    TLabel* LNomC = nullptr;
    TZQ7Edit* NomConst = nullptr;  // the name the document is stored under
    TLabel* LFecha = nullptr;
    TZQ7DatePicker* DataF = nullptr;
    TZQ7RadioGroup* Localizacion = nullptr;  // 0 every company, 1 this company only
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7BotoF3* BotoF3 = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;
    TZQ7BotoSalir* BotoSortir = nullptr;

    const TAnnexUse Use;
    // Whether the images window shows an image row (the document browser
    // then offers pictures first).
    bool ImageRow = true;
    // After OK: the trimmed name (document uses) or the stored path (image
    // and location uses), and the location chosen.
    std::string Result;
    bool ResultCompanyOnly = false;
    // The file chosen in the browser (empty: cancelled); tests replace it.
    std::function<std::string(bool Pictures, const std::string& Start)> AskFile;

    void BrowseClick();
    void AceptarClick();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    void layOut();
    // The controls Enter and Backspace walk, in order, the shown ones only.
    std::vector<TWinControl*> walk() const;
    void step(int By);
    std::string tableFile_, prefix_, extension_, oldName_;
    bool companyOnly_, isColour_;
};

// Each entry shows the dialog modally over Owner (the images window).
// A document copied into the store under a name; the name, "" when cancelled.
std::string AddDocumentDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key, bool ImageRow);
// A picture as the record's image; the stored file, "" when cancelled.
std::string AddImageDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key);
// The name and location for the record's image as a document (ImageValue the
// image field's value); the name, "" when cancelled; no file work here.
std::string ImageToListDialog(TComponent* Owner, const std::string& TableFile, const std::string& ImageValue,
                              const std::string& Extension, bool CompanyOnly, bool& ChosenCompanyOnly);
// A document's new name, date and location; the new name, the old one when cancelled.
std::string RenameDocumentDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key,
                                 const std::string& OldName, const std::string& Extension, bool CompanyOnly);
// A document (Name given) or the image (Name empty; IsColour for a fixed
// colour) to the other location; the stored file, "" when cancelled.
std::string ChangeLocationDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key,
                                 const std::string& Name, bool IsColour, bool CompanyOnly, const std::string& Extension);
