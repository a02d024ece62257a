// listing/windows/FInforme.h: the listing designer's main window: the design
// page in a scroll box, the element palette, saving into the listing's
// library record and the close question.
#pragma once

#include <QDialog>
#include <QMainWindow>

#include "listing/windows/PareDia.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class TInforme;
class TListingDesigner;
class TZQ7Taula;

// The button bar's height: the design page starts right below it.
constexpr int kDesignerBarHeight = 32;
// The palette's tool buttons: this wide, from the bar's left edge in the
// palette's order (pointer, label, formula, line, graphic, image, variable
// image, barcode).
constexpr int kPaletteButtonWidth = 34;

class TFInforme : public QMainWindow {
public:
    // Shows Report (owned from now on) under the listing name Name.
    TFInforme(std::unique_ptr<TInforme> Report, const std::string& Name, QWidget* Parent = nullptr);
    ~TFInforme() override;

    // The library record the save writes (the table is not owned).
    void SetLibraryTable(TZQ7Taula* Table, int RecNo);

    TListingDesigner* Designer() const { return designer_; }
    TInforme* Report() const { return report_.get(); }
    // 1 saved, 3 cancelled (Cancel, Esc), 0 closed through the close box
    // without saving; -1 while open.
    int Result() const { return result_; }

    // Writes the report into the library record and closes with result 1;
    // a failure cancels the edit, raises, and leaves the designer open.
    virtual void Save();
    // The write of Save, without closing.
    virtual void Store();
    // "Save as": the name asked (TFSalvaInf) over the library; the listing is
    // written into that record and the designer takes its name. False when
    // the dialog was left.
    bool SaveAs();
    // The preview of the design (BPantalla): a copy of the listing runs, so
    // that the design is left as it is; no page: warning 45019.
    void PreviewDesign();
    // Closes through the close question as Cancel does.
    void Cancel();
    // The clipboard of elements (the system clipboard, our own type), and
    // the Delete key's deletion of the selected elements.
    void CopySelection();
    void CutSelection();
    void Paste();
    void DeleteSelection();
    // Return to the default listing: after the Yes the library record goes
    // and the designer closes with result 1 (the program's listing is found
    // again); nothing without Yes.
    void ReturnToDefault();
    // The design as an IFR file; the designer stays open.
    void ExportTo(const std::string& Path);
    // Replaces the design by the IFR file's, read and checked first: a file
    // that cannot be read leaves the current design. It reaches the library
    // only when saved.
    void ImportFrom(const std::string& Path);

    // The palette's variable-image tool serves only listings whose data
    // hold an image field (VariableImageFieldAvailable over the aliases of
    // the report's evaluator).
    void UpdateImageFieldTool();
    // In embedded design mode (a request's redefinition) the page shows the
    // sheet of paper and its printable area, and with one record per line
    // every section takes the printable width; nothing otherwise.
    void UpdatePageFrame();

    // The alignment tool window (made on first use, hidden on close) and the
    // snap-grid dialog.
    QWidget* AlignmentWindow();
    void ShowGridDialog();

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void SetResult(int Result) { result_ = Result; }
    bool& ClosingFlag() { return closing_; }

private:
    std::unique_ptr<TInforme> report_;
    std::string name_;
    TListingDesigner* designer_ = nullptr;
    TZQ7Taula* table_ = nullptr;
    int recNo_ = 0;
    int result_ = -1;
    QWidget* alignment_ = nullptr;
    QDialog* preview_ = nullptr;   // DesignerPreviewWindow
    bool closing_ = false;   // 10 of the close protocol: closes without the question
    int answerNo_ = 0;       // the result a No gives (0 close box, 3 Cancel/Esc)
};

// Whether a library file has a default to return to: not the format (LFD)
// nor the user (LRU) library (characters 3 to 5 of its name).
bool LibraryHasDefaultListing(const std::string& FileName);

// Opens the designer on listing Name of the listing libraries and returns
// when it has closed (its result).
int RunListingDesigner(const std::string& Name);
// Called once the designer window of RunListingDesigner is up (zqwin opens
// a dialog of the designer through it).
extern std::function<void(TFInforme&)> ListingDesignerOpened;

class TInforme3;
// The designer on a request's listing: Kind 0 the company library (Name
// without prefix), 1 the format library ("f" + name), 2 the user library
// ("u" + letter + name). Answers 1 saved, 3 cancelled, 0 closed. With a
// Runner the designer opens in embedded design mode on the request's own
// tables (a copy of its alias list), its report's evaluator, built-in
// variables, record step and currency switches; its preview is off when the
// request steps through its records itself.
int DefineRequestListing(uint8_t Kind, const std::string& ListingName, TInforme3* Runner);
// The embedded designer's page for the listing model: the printable area's
// bottom that its lower sections stand on.
void InstallEmbeddedDesignerPage();
// What the preview's define button and a request's destination 3 call: a
// program listing is first copied into the company library, and that copy
// is removed again when the designer is cancelled.
int RedefineRequestListing(const std::string& ListingName, TInforme3* Runner);
// The designer outside a request (zqwin INFORME): the listing as the
// request's destination 3 would open it, each alias of the listing bound to
// the company's table of its name, but on the plain design page.
int DefineListingOnCompanyData(const std::string& ListingName);

class QCheckBox;
// The snap-grid dialog: grid on, shown, its colour (of the first section);
// Aceptar and Aplicar cambios write them into every section.
class TFModiReixa : public TFPareDia {
public:
    explicit TFModiReixa(TInforme* Report, QWidget* Parent = nullptr);
    QCheckBox* CBEnabled() const { return enabled_; }
    QCheckBox* CBVisible() const { return visible_; }
    int GridColor() const { return color_; }
    void SetGridColor(int Color);
    // Writes the choices into every section.
    void Apply() override;
    // INI: the focus to the grid's switch.
    void BotoINIClick() override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    TInforme* report_;
    QCheckBox* enabled_;
    QCheckBox* visible_;
    QWidget* square_;
    int color_ = 0;
};

// The header editor: the designer on one external section, a company's
// letterhead kept in a field of its settings table.
class TFInformeCap : public TFInforme {
public:
    TFInformeCap(std::unique_ptr<TInforme> Report, const std::string& Caption, QWidget* Parent = nullptr);
    // Stores the section into its source and closes; the close question is
    // dropped only once the store worked.
    void Save() override;
    void Store() override;
    bool AskOnClose() const { return askOnClose_; }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    bool askOnClose_ = true;
};

// Opens the header editor on the company's header in AliasField (alias,
// point, field: "INW.I_CINFORME") and returns when it has closed.
void EditListingHeader(const std::string& AliasField, const std::string& Caption);
// Caption text without its accelerator marks ("&&" loses both).
std::string StripAccelerators(const std::string& Text);
