// listing/DiaExporting.h: the progress window of a listing export.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class TInforme;
class TAnimate;

// Caption " " + text 45024; Texto shows the progress line; Cancelar asks
// the report to stop (as Escape does) and marks the window cancelled.
class TDiaExporting : public QDialog {
public:
    explicit TDiaExporting(TInforme& Report, QWidget* Parent = nullptr);
    ~TDiaExporting() override;
    void BCancelarClick();
    // The wait animation left of the text (freed with the window).
    std::unique_ptr<TAnimate> Animate;
    QLabel* Texto;
    QPushButton *Si, *No, *Aceptar, *Cancelar;
    bool Cancelled = false;

private:
    TInforme& report_;
};

// Shows the window modally, runs Job on its first idle turn and closes it;
// a failure of Job passes on after the window is gone.
void RunInExportingWindow(TInforme& Report, const std::function<void()>& Job);
