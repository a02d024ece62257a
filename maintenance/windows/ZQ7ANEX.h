// A record's image and attached documents ("Imagen y Documentos Anexos"): the
// list of what the image store holds for the record, opened with the
// desktop's program, added from a file, deleted.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "maintenance/RecordAnnexes.h"
#include "platform/ui/windows/Forms.h"

class TDataSet;
class TZQ7MantBotons;
class TZQ7SGrid;
class TZQ7Bevel;
class TZQ7Edit;
class TZQ7RadioGroup;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoINS;
class TZQ7BotoDEL;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7BotoF2;
class TZQ7BotoINI;
class TZQ7BotoFIN;
class TZQ7BotoF4;
class TZQ7Boto2Lin;
class TLabel;
class TPopupMenu;
class TMenuItem;
class QMenu;

class TZQ7ANEXF : public TForm {
public:
    // Mode 0 the maintenance windows'; 2 also a fixed colour as the image;
    // any other mode has no image row.
    TZQ7ANEXF(TDataSet* DataSet, TZQ7MantBotons* Bar, int KeyFieldIndex, int Mode = 0);
    ~TZQ7ANEXF() override;

    TZQ7Bevel* Requadre = nullptr;
    TLabel* Titol = nullptr;
    TZQ7SGrid* LListaArxius = nullptr;
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7BotoINS* BotoINS = nullptr;
    TZQ7BotoDEL* BotoDEL = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;  // opens the current row's file
    TZQ7BotoSalir* BotoSortir = nullptr;
    TZQ7BotoF4* BotoF4 = nullptr;                      // exports a copy
    TZQ7Boto2Lin* BotoUsarImagenEnFicha = nullptr;     // a picture document becomes the image
    TZQ7Boto2Lin* BotoColorFixeTPV = nullptr;          // mode 2: a fixed colour as the image
    TZQ7Boto2Lin* BotoImagenALista = nullptr;          // the image becomes a document
    TZQ7BotoF3* BotoF3 = nullptr;                      // a picture file becomes the image
    TZQ7BotoF2* BotoF2 = nullptr;
    TZQ7BotoINI* BotoINI = nullptr;                    // back to the list
    TZQ7BotoFIN* BotoFIN = nullptr;
    TPopupMenu* PopupLlista = nullptr;
    TMenuItem* MenuSuprimir = nullptr;
    TMenuItem* MenuRenombrar = nullptr;
    TMenuItem* MenuLocalizacion = nullptr;

    const int Mode;
    // The fixed colour read from the image row (mode 2), 0x00BBGGRR.
    uint32_t Background = 0xFFFFFF, TextColour = 0;
    bool ImageIsColour = false;
    // The first document row: 2 under the image row, 1 without it.
    int FirstDocumentRow() const { return Mode == 0 || Mode == 2 ? 2 : 1; }

    // The record's key as the store names it (the key field, trimmed).
    std::string Key() const;
    // The file the store names belong to.
    std::string TableFile() const { return tableFile_; }
    // Row 1 the image, the documents from row 2 on, sorted by name.
    void LoadList();
    const std::vector<TRecordAnnex>& Documents() const { return documents_; }
    // The store file of the current row; empty when the row has none.
    std::string CurrentFile() const;
    void OpenCurrent();
    // A copy of the current row's file at the local Target; false when it was not made.
    bool ExportCurrentTo(const std::string& Target);
    // F4: the save dialog, replacing asked (45029); OpenAfter opens the copy.
    void ExportCurrent(bool OpenAfter);
    // The export's file chosen by the person (empty: cancelled); tests replace it.
    std::function<std::string(const std::string& Proposed)> AskExportName;
    // The current picture document (.BMP/.JPG) becomes the record's image: a
    // company one moves, a shared one is copied.
    void UseAsImage();
    // Mode 2: the fixed-colour dialog for the image.
    void FixedColourClick();
    std::function<bool(std::string& Path, uint32_t& Background, uint32_t& Text)> ChooseFixedColour;
    // Sorting by a column title: the same column again reverses it; the image row stays first.
    void SortBy(int Column);
    int SortColumn = 0;
    bool SortDescending = false;
    void AddDocument();
    void DeleteCurrent();
    // F3: a picture file through the dialog becomes the record's image.
    void AddImage();
    // The image becomes a document of the list under a name asked for.
    void ImageToList();
    // The current document's name, date and location.
    void RenameCurrent();
    // The current document or the image to the other location.
    void ChangeLocationCurrent();
    // The list's menu at a screen point (right button, Shift+F10).
    void PopupMenuAt(int X, int Y);
    // The dialog's uses, by default the dialog itself; tests replace them.
    std::function<std::string()> AskImage;
    std::function<std::string(const std::string& ImageValue, const std::string& Extension, bool CompanyOnly,
                              bool& ChosenCompanyOnly)>
        AskImageToList;
    // Opening files: by default the desktop's program (xdg-open); tests replace it.
    std::function<bool(const std::string& NativePath)> OpenFile;

    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    void updateButtons();
    void refreshBar(bool Image);
    void fillDocumentRows();
    // The record's image field takes Value and the record is written; a failure is said.
    // The record's image field takes Value and the record is written; false
    // (and said) when it could not be.
    bool writeImageField(const std::string& Value);
    bool imageRow() const;
    // The current document, null on the image row or none.
    const TRecordAnnex* currentDocument() const;
    QMenu* menu_ = nullptr;
    TDataSet* dataSet_;
    TZQ7MantBotons* bar_;
    int keyField_;
    std::string tableFile_;
    std::string imageFile_;  // the record's image in the store, empty when none
    std::vector<TRecordAnnex> documents_;
};

// Shows the record's window modally (the bar's "Imagen y#Anexos"). Bar may be
// null; when given, its data set is the record's.
void OpenRecordAnnexes(TDataSet* DataSet, TZQ7MantBotons* Bar, int Mode, int KeyFieldIndex);
