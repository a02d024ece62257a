// listing/DiaPrinting.h: the progress window of a printed listing run.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TInforme;
class TAnimate;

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
