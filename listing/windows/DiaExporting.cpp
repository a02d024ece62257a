// listing/DiaExporting.cpp: the progress window of a listing export.
#include "listing/windows/DiaExporting.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/windows/DiaPrinting.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/QtText.h"

// Shows a small modal window while a listing export runs. The report's three callbacks are pointed
// at the window for the length of the job, so progress text reaches its label and title, and
// pending events are handled during the run. That is how a click on the cancel button gets through
// and leaves a request on the report. The callbacks are put back before the window is destroyed.
TDiaExporting::TDiaExporting(TInforme& Report, QWidget* Parent) : QDialog(Parent), report_(Report) {
    setObjectName("DiaExporting");
    setWindowTitle(ToQString(" " + Trim(DllText(Report.FitxerIdioma(), 45024))));
    setWindowIcon(QApplication::windowIcon());
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    // One line of 16 pixels plus one, 4 pixels higher than the bare text.
    const int textHeight = 16 + 1 + 4;
    Texto = new QLabel(panel);
    Texto->setObjectName("Texto");
    Texto->setGeometry(58, 20, 314, textHeight);
    Texto->clear();
    // The wait animation left of the text; without one the window still works.
    Animate = NewWaitAnimation(panel, 58 - 32 - 10, 20 + (textHeight - 32) / 2);
    Animate->Handle()->setObjectName("Animate");
    const int panelHeight = textHeight + 40;
    panel->setGeometry(8, 8, 58 + 314 + 16, panelHeight);
    auto button = [this](const char* Name, const char* Caption) {
        auto* b = new QPushButton(Caption, this);
        b->setObjectName(Name);
        // Each button starts hidden, and just Cancelar is shown again below.
        b->hide();
        return b;
    };
    Si = button("Si", "Sí");
    No = button("No", "No");
    Aceptar = button("Aceptar", "Aceptar");
    Cancelar = button("Cancelar", "Cancelar");
    // The panel is 58 + 314 + 16 = 388 wide and the window 404, so the button starts at (404 - 90)
    // / 2 = 157.
    Cancelar->setGeometry((panel->width() + 16 - 90) / 2, textHeight + 48, 90, 25);
    Cancelar->show();
    setFixedSize(panel->width() + 16, panelHeight + 91);
    QObject::connect(Cancelar, &QPushButton::clicked, this, [this] { BCancelarClick(); });
}

// Defined here because the header only declares TAnimate, and the unique_ptr needs the full type
// to delete it.
TDiaExporting::~TDiaExporting() = default;

void TDiaExporting::BCancelarClick() {
    // What Escape does on the report: a cancel request the run honours before its next step.
    report_.CancelRequest = report_.EscapeCancels;
    Cancelled = true;
}

void RunInExportingWindow(TInforme& Report, const std::function<void()>& Job) {
    TDiaExporting w(Report, QApplication::activeWindow());
    // The callbacks set below hold a reference to the local window, so they must not outlive this
    // function. The old ones are saved here and restored on both ways out.
    auto oldLine = Report.ProgressLine;
    auto oldCaption = Report.ProgressCaption;
    auto oldMessages = Report.ProcessMessages;
    auto restore = [&] {
        Report.ProgressLine = oldLine;
        Report.ProgressCaption = oldCaption;
        Report.ProcessMessages = oldMessages;
    };
    Report.ProgressLine = [&w](const std::string& Text) { w.Texto->setText(ToQString(Text)); };
    Report.ProgressCaption = [&w](const std::string& Text) { w.setWindowTitle(ToQString(Text)); };
    Report.ProcessMessages = [] { QApplication::processEvents(); };
    try {
        RunJobInModalWindow(w, Job);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
