/*
 * Lets the user choose a program and imports its users. The constructor adds a list of the
 * importable programs to the base dialog and points its accept button at AceptarClick, which hides
 * the dialog, runs the import under a progress display, reports an error if there was one and
 * closes.
 */
#include "shell/windows/ZQ7IUSFF.h"

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/Forms.h"
#include "shell/ZQ7IUS.h"

TZQ7IUSFF::TZQ7IUSFF(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7IUSFF");
    SetCaption(CaptionTextOr(11810, "Importar usuarios"));
    Titol->SetCaption(CaptionTextOr(11811, "Importar Usuarios"));
    LPrograma = new TLabel(this);
    LPrograma->SetName("LPrograma");
    LPrograma->SetParent(Panell);
    LPrograma->SetCaption(CaptionTextOr(11812, "Programa"));
    LPrograma->SetBounds(40, 64, 150, 16);
    Programa = new TZQ7ComboBox(this);
    Programa->SetName("Programa");
    Programa->SetParent(Panell);
    Programa->SetBounds(194, 61, 200, 22);
    LPrograma->FocusControl = Programa;
    for (const std::string& p : ListImportablePrograms()) Programa->AddItem(p);
    // With no programs to offer nothing is selected, and AceptarClick then returns with the dialog
    // still open.
    if (!Programa->Items().empty()) Programa->SetItemIndex(0);
    // Cleared so that the click does not close the dialog by itself; AceptarClick sets the result
    // once the import has ended.
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    ZQ7BotoF3->SetEnabled(false);
    FormCreate();
    // The dialog's translation gives the base dialog's caption; this one is its own.
    SetCaption(CaptionTextOr(11810, "Importar usuarios"));
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    ArrangeDialog();
    SetActiveControl(Programa);
}

void TZQ7IUSFF::AceptarClick() {
    const int at = Programa->ItemIndex();
    const std::vector<std::string> items = Programa->Items();
    if (at < 0 || at >= static_cast<int>(items.size())) return;
    const std::string program = items[static_cast<size_t>(at)];
    Hide();
    Application->ProcessMessages();
    std::string failure;
    RunWithProgress(11811, 109, true, [&](TZQ7WaitState&) {
        try {
            Imported = ImportUsers(program);
        } catch (const std::exception& e) {
            // The error is kept as text and shown after RunWithProgress returns, so the exception
            // does not pass through it. Imported keeps its earlier value in that case.
            failure = e.what();
        }
    });
    if (!failure.empty())
        ShowMessageBox("No se han podido importar los usuarios de " + program + ":\r\n" + failure, dkError, dbOK, 0,
                       CaptionTextOr(11810, "Importar usuarios"));
    ModalResult = mrOk;
}
