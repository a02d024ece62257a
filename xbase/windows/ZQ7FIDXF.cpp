/*
 * Runs the reindexing of the open company's files in a modal window. ShowReindexWindow builds the
 * window, sets its three flags and returns whether it ended with mrOk. The work starts from the
 * accept button or, with AutoStart, by itself once the window is shown; both go through
 * AceptarClick, which locks the buttons and calls run. While the files are rebuilt, messages are
 * still processed so that the progress text is painted, and running_ keeps a second start and the
 * keyboard out during that time.
 */
#include "xbase/windows/ZQ7FIDXF.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

TLabel* NewLabel(TZQ7FIDX* Form, TWinControl* Parent, const char* Name, const std::string& Caption, int Left, int Top,
                 int Width) {
    auto* l = new TLabel(Form);
    l->SetName(Name);
    l->SetParent(Parent);
    l->SetCaption(Caption);
    l->SetBounds(Left, Top, Width, 18);
    return l;
}

// The company's name: the first field of its first file; "" when it cannot be read.
std::string CompanyName() {
    try {
        auto owned = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* t = owned.get();
        OpenTableByNumber(t, 17);
        const std::string name = t->FieldCount() > 0 ? TrimBoth(t->Fields()[0]->AsString()) : std::string();
        t->Close();
        return name;
    } catch (...) {
        // An unreadable file only leaves the name label empty; the window still opens.
        return std::string();
    }
}

}  // namespace

TZQ7FIDX::TZQ7FIDX(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7FIDX");
    Titol->SetCaption("Indexaci\xF3n de Ficheros");
    Txt1 = NewLabel(this, Panell, "Txt1", "El programa va a indexar la empresa activa", 40, 92, 400);
    Txt2 = NewLabel(this, Panell, "Txt2", "AVISO : el proceso puede durar bastante tiempo", 40, 124, 400);
    // Takes the same place as Txt1 and stays hidden until run swaps the two.
    Txt4 = NewLabel(this, Panell, "Txt4", "Operaci\xF3n en proceso", 40, 92, 400);
    Txt4->SetVisible(false);
    Titol2 = new TZQ7Descripcio(this);
    Titol2->SetName("Titol2");
    Titol2->SetParent(Panell);
    Titol2->SetBounds(40, 44, 400, 26);
    Titol2->SetFrameColor(0x00EA7500);
    Numero = NewLabel(this, Titol2, "Numero", CaptionTextOr(11822, "Empresa") + "  " + ZQ7GLOB->CompanyNumber, 8, 4, 120);
    Concepte = NewLabel(this, Titol2, "Concepte", CompanyName(), 132, 4, 260);
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    ZQ7BotoF3->SetEnabled(false);
    // The click must not close the window: run sets the form's own ModalResult when the work ends.
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    FormCreate();
    SetCaption(" Utilidades");
    Panell->SetBounds(Panell->Left(), Panell->Top(), 480, 170);
    ArrangeDialog();
    OnShow = [this](TObject*) {
        // The flag is read at showing time because ShowReindexWindow sets it after the
        // constructor. The zero timer lets the showing finish before the long work begins.
        if (AutoStart) QTimer::singleShot(0, Handle(), [this] { AceptarClick(); });
    };
}

void TZQ7FIDX::AceptarClick() {
    // run processes messages, so another click or the timer could enter here again.
    if (running_) return;
    running_ = true;
    Aceptar->SetEnabled(false);
    Cancelar->SetEnabled(false);
    ZQ7BotoF1->SetEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the cursor back even when run is left by an exception.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    run();
}

void TZQ7FIDX::run() {
    Txt1->SetVisible(false);
    Txt4->SetVisible(true);
    Application->ProcessMessages();
    const std::string& program = ZQ7GLOB->ProgramName;
    // Packing is limited to these three programs, and never follows a restore.
    const bool pack = !AfterRestore && (program == "VELMORA" || program == "DRAVONE" || program == "NORBELA");
    bool done = false;
    try {
        done = ReindexCompanyFiles(
            ZQ7GLOB->Fitxers, 71,
            [this](const std::string& Text) {
                Txt2->SetCaption(Text);
                Application->ProcessMessages();
            },
            VerifyFirst, pack);
    } catch (const std::exception& e) {
        // The reindexing reports its own failures; anything else is said here.
        ShowMessageBox(e.what(), dkError, dbOK, 0, "Indexaci\xF3n de Ficheros");
    }
    // Cleared before the result is set. After an exception done is still false, so the window ends
    // with mrCancel; the buttons stay disabled because either result closes it.
    running_ = false;
    ModalResult = done ? mrOk : mrCancel;
}

void TZQ7FIDX::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Nothing leaves the window while the files are being rebuilt.
    if (running_) {
        Key = 0;
        return;
    }
    TTZQ7TRAR::KeyDown(Key, Shift);
}

bool ShowReindexWindow(bool VerifyFirst, bool AfterRestore, bool AutoStart) {
    return ShowModalWindow(
               [=]() -> TCustomForm* {
                   auto* w = new TZQ7FIDX(Application);
                   w->VerifyFirst = VerifyFirst;
                   w->AfterRestore = AfterRestore;
                   w->AutoStart = AutoStart;
                   return w;
               },
               10233) == mrOk;
}
