// listing/ZQ7EXPDL.h: the export file dialog with its page-interval strip,
// the correspondence page-interval dialog, and opening a document with the
// desktop's program.
#pragma once

#include <QDialog>
#include <QFileDialog>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
struct TListingExportChoice;
struct TListingMergeRange;

// A save dialog with a strip choosing all pages or an interval; the strip is
// offered when MostrarSeleccio is set and works only for the file type
// FilterIndexPDF.
class TZQ7ExportDialog : public QFileDialog {
public:
    explicit TZQ7ExportDialog(QWidget* Owner = nullptr);
    // "description|pattern|description|pattern..."
    void SetFilter(const std::string& Filter);
    int FilterIndex = 1;   // from 1, in and out
    std::string FileName, InitialDir, Title;
    bool MostrarSeleccio = false;
    int FilterIndexPDF = 0;
    int SeleccioIndex = 0;   // 0 all pages, 1 interval
    int PagIni = 1, PagFin = 1, MaxPag = 1;
    // Shows the dialog; false when cancelled.
    bool Execute();

    QWidget* Strip;
    QLabel *LIntervalo, *LDe, *LA;
    QRadioButton *Todo, *Paginas;
    QLineEdit *PagIniEdit, *PagFinEdit;

    void DoShow();
    void DoTypeChange();
    bool DoCanClose() const;
    void DoClose();
    void accept() override;
    // The file the name box names, in the dialog's folder ("" when blank).
    QString TypedFile() const;

private:
    std::vector<std::string> patterns_;
    QString chosen_;
};

// The " Correspondencia" dialog: all pages or the interval PaginaInicial to
// PaginaFinal, at most the maximum page.
class TZQ7EXPDLF : public QDialog {
public:
    explicit TZQ7EXPDLF(QWidget* Owner = nullptr);
    QLabel* Titol;
    QRadioButton *Todo, *Paginas;   // the items of Intervalo
    QWidget* PanellPagines;
    QLabel *LPaginaInicial, *LPaginaFinal;
    QLineEdit *PaginaInicial, *PaginaFinal;
    QPushButton *Aceptar, *Cancelar;
    int MaxPage = 1;
    bool PlaceOverActive = false;
    int HelpContext = 0;

    int ItemIndex() const;
    void SetItemIndex(int Index);
    void IntervaloClick();
    void AceptarClick();
    void CancelarClick();

protected:
    void showEvent(QShowEvent* Event) override;
    // F1 asks the application's help for HelpContext.
    void keyPressEvent(QKeyEvent* Event) override;
};

// Opens Folder + FileName with the desktop's program for its type (xdg-open,
// the path given as one argument, never through a shell). Nothing happens
// for blank names, a missing or empty file; with Report, a file nobody can
// open is told with message 597. True when the program was started.
bool ShellOpenDocument(const std::string& Folder, const std::string& FileName, bool Report);

// The listing run's hooks over these windows.
bool RunListingExportDialog(TListingExportChoice& Choice);
bool RunListingMergeRangeDialog(TListingMergeRange& Range);
