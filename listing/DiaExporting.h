// listing/DiaExporting.h: the progress window of a listing export.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TInforme;

// Caption " " + text 45024; Texto shows the progress line; Cancelar asks
// the report to stop (as Escape does) and marks the window cancelled.
class TDiaExporting : public QDialog {
public:
    explicit TDiaExporting(TInforme& Report, QWidget* Parent = nullptr);
    void BCancelarClick();
    QLabel* Animation;
    QLabel* Texto;
    QPushButton *Si, *No, *Aceptar, *Cancelar;
    bool Cancelled = false;

private:
    TInforme& report_;
};

// Shows the window modally, runs Job on its first idle turn and closes it;
// a failure of Job passes on after the window is gone.
void RunInExportingWindow(TInforme& Report, const std::function<void()>& Job);
