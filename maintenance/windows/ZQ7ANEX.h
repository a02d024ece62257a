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
class TLabel;

class TZQ7ANEXF : public TForm {
public:
    TZQ7ANEXF(TDataSet* DataSet, TZQ7MantBotons* Bar, int KeyFieldIndex);
    ~TZQ7ANEXF() override;

    TZQ7Bevel* Requadre = nullptr;
    TLabel* Titol = nullptr;
    TZQ7SGrid* LListaArxius = nullptr;
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7BotoINS* BotoINS = nullptr;
    TZQ7BotoDEL* BotoDEL = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;  // opens the current row's file
    TZQ7BotoSalir* BotoSortir = nullptr;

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
    void AddDocument();
    void DeleteCurrent();
    // Opening files: by default the desktop's program (xdg-open); tests replace it.
    std::function<bool(const std::string& NativePath)> OpenFile;

    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    void updateButtons();
    void refreshBar(bool Image);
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

// The dialog that takes a document into the store ("Identificación del
// Documento Anexo"): the file, the name it is stored under, its location.
class TZQ7ANEX1F : public TForm {
public:
    TZQ7ANEX1F(TComponent* Owner, const std::string& TableFile, const std::string& Key);
    TZQ7Edit* NomDoc = nullptr;
    TZQ7Edit* NomConst = nullptr;
    TZQ7RadioGroup* Localizacion = nullptr;  // 0 every company, 1 this company only
    TZQ7BotoF3* BotoF3 = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;
    TZQ7BotoSalir* BotoSortir = nullptr;
    // The stored name after OK.
    std::string Result;
    void BrowseClick();
    void AceptarClick();

private:
    std::string tableFile_, key_;
};

// Asks for a document and copies it into the store; the name it was stored
// under, empty when cancelled.
std::string AddDocumentDialog(TComponent* Owner, const std::string& TableFile, const std::string& Key);
