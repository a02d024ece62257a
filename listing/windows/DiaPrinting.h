// listing/DiaPrinting.h: the progress window of a printed listing run.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TInforme;
class TAnimate;
class TZQ7PrintDialog;
struct TZQ7PrintChoice;
struct TListingPrintRequest;

// Caption text 42005; Label1 shows the progress line; Cancelar asks the
// report to stop before its next page.
class TDiaPrinting : public QDialog {
public:
    explicit TDiaPrinting(TInforme& Report, QWidget* Parent = nullptr);
    ~TDiaPrinting() override;
    QLabel* Label1;
    QPushButton* Cancelar;
    // The wait animation beside the text (freed with the window).
    std::unique_ptr<TAnimate> Animate;

private:
    TInforme& report_;
};

// Shows the window modally, runs Job on its first idle turn and closes it;
// a failure of Job passes on after the window is gone.
void RunInPrintingWindow(TInforme& Report, const std::function<void()>& Job);
// Runs Job once from Window's event loop while Window is shown modally; the
// window closes when Job ends and Job's failure passes on. The printing and
// exporting progress windows both run their job this way.
void RunJobInModalWindow(QDialog& Window, const std::function<void()>& Job);

// The print dialog of a listing: the framework's print dialog on the
// report's printer (a system printer), page numbers allowed, the missing
// printer warned about, pages 1 to the last, the request's page, copies and
// collation; the user's choice comes back in Request. Script stands in for
// the dialog's window (tests).
bool RunListingPrintDialog(TInforme& Report, TListingPrintRequest& Request,
                           const std::function<bool(TZQ7PrintDialog&, TZQ7PrintChoice&)>& Script = {});
