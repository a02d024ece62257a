// listing/DiaPrinting.cpp: the progress window of a printed listing run.
#include "listing/windows/DiaPrinting.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"
#include "printing/windows/ZQ7PRNDLF.h"

// Puts a modal window with a progress line and a cancel button over a long listing job, and asks
// for the printer settings of a listing. RunInPrintingWindow points the report's ProgressLine and
// ProcessMessages at the window and hands the job to RunJobInModalWindow, which runs it from
// inside the window's own event loop. The job therefore works on the interface thread, and the
// button answers when the report calls ProcessMessages. RunListingPrintDialog stands apart: it
// copies a request into the print dialog and the user's answer back.
TDiaPrinting::TDiaPrinting(TInforme& Report, QWidget* Parent) : QDialog(Parent), report_(Report) {
    setObjectName("DiaPrinting");
    setWindowTitle(" Impressión en proceso...");
    const std::string caption = DllText(Report.FitxerIdioma(), 42005);
    if (!caption.empty()) setWindowTitle(ToQString(caption));
    setWindowIcon(QApplication::windowIcon());
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    Label1 = new QLabel("Operación en proceso", panel);
    Label1->setObjectName("Label1");
    Label1->setMinimumWidth(260);
    auto* pl = new QHBoxLayout(panel);
    auto* box = new QWidget(panel);
    box->setFixedSize(32, 32);
    Animate = NewWaitAnimation(box, 0, 0);
    Animate->Handle()->setObjectName("Animate");
    pl->addWidget(box);
    pl->addWidget(Label1);
    Cancelar = new QPushButton("Cancelar", this);
    Cancelar->setObjectName("Cancelar");
    auto* v = new QVBoxLayout(this);
    v->addWidget(panel);
    v->addWidget(Cancelar, 0, Qt::AlignHCenter);
    // The click passes on the report's EscapeCancels: when that is false, CancelRequest becomes
    // false and the run goes on.
    QObject::connect(Cancelar, &QPushButton::clicked, this, [this] { report_.CancelRequest = report_.EscapeCancels; });
}

TDiaPrinting::~TDiaPrinting() = default;

void RunInPrintingWindow(TInforme& Report, const std::function<void()>& Job) {
    TDiaPrinting w(Report, QApplication::activeWindow());
    w.Label1->clear();
    // The new handlers are for this window, and the first one refers to w, so the old ones must be
    // back before w goes, on the normal way out and after a failure.
    auto oldLine = Report.ProgressLine;
    auto oldMessages = Report.ProcessMessages;
    Report.ProgressLine = [&w](const std::string& Text) { w.Label1->setText(ToQString(Text)); };
    Report.ProcessMessages = [] { QApplication::processEvents(); };
    try {
        RunJobInModalWindow(w, Job);
    } catch (...) {
        Report.ProgressLine = oldLine;
        Report.ProcessMessages = oldMessages;
        throw;
    }
    Report.ProgressLine = oldLine;
    Report.ProcessMessages = oldMessages;
}

void RunJobInModalWindow(QDialog& Window, const std::function<void()>& Job) {
    // An exception must not travel through Qt's event loop, so Job's failure is held here and
    // thrown again once exec has returned.
    std::exception_ptr failure;
    bool ran = false;
    QTimer::singleShot(0, &Window, [&] {
        if (ran) return;
        ran = true;
        try {
            Job();
        } catch (...) {
            failure = std::current_exception();
        }
        Window.hide();
        Window.done(QDialog::Accepted);
    });
    Window.exec();
    if (failure) std::rethrow_exception(failure);
}

bool RunListingPrintDialog(TInforme& Report, TListingPrintRequest& Request,
                           const std::function<bool(TZQ7PrintDialog&, TZQ7PrintChoice&)>& Script) {
    // Anything but a system printer ends in an exception here, before a dialog is built.
    auto* printer = dynamic_cast<TSystemPrinter*>(Report.JobPrinter());
    if (!printer) {
        // Without any printer there is nothing to choose from.
        if (dynamic_cast<TNoPrinter*>(Report.JobPrinter())) throw EPrinter("There is no printer installed");
        throw Exception("The print dialog for the printer " + Report.JobPrinter()->Name() + " is not built");
    }
    TZQ7PrintDialog dialog(Application->MainForm);
    dialog.Printer = printer;
    dialog.Options = poPageNums | poWarning;
    dialog.MinPage = 1;
    dialog.MaxPage = 2147483647;
    dialog.PrintRange = prAllPages;
    dialog.FromPage = Request.FromPage;
    dialog.ToPage = Request.ToPage;
    dialog.SetCopies(Request.Copies);
    dialog.Collate = Request.Collate;
    if (Script) dialog.RunDialog = Script;
    if (!dialog.Execute()) return false;
    // The chosen printer is the program's selected printer from now on.
    TSystemPrinter& selected = Printer();
    if (printer != &selected)
        for (size_t i = 0; i < selected.Printers().size(); ++i)
            if (selected.Printers()[i] == printer->Name()) selected.SetPrinterIndex(static_cast<int>(i));
    // A cancelled dialog has returned before this and left Request as it was. PageRange is true
    // when the user chose a range of pages and false for any other choice.
    Request.PageRange = dialog.PrintRange == prPageNums;
    Request.FromPage = dialog.FromPage;
    Request.ToPage = dialog.ToPage;
    Request.Copies = dialog.Copies();
    Request.Collate = dialog.Collate;
    return true;
}
