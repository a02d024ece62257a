/*
 * Edits the users table in a data-entry window. The constructor ties label and edit pairs to the
 * fields of ZQ7US and gives the bar its handlers for creating, deleting and renaming a user.
 * ShowUsersWindow drives it in a fixed order: build, open the table, link it, show, announce the
 * tables, then handle messages until the window is hidden. Editing the mail and fax folder of the
 * user who is logged in also changes the spool folder kept in the shared globals.
 */
#include "shell/windows/ZQ7NUSMFF.h"

#include <memory>

#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "controls/windows/ZQ7MantBar.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/win/WinFiles.h"
#include "shell/ZQ7IUS.h"
#include "shell/ZQ7USUAR.h"
#include "platform/ui/windows/MdiHost.h"
#include "shell/windows/ZQ7IUSFF.h"

TZQ7NUSMFF::TZQ7NUSMFF(TComponent* Owner) : TTZQ7MANTR(Owner) {
    SetName("ZQ7NUSMFF");
    // ShowUsersWindow owns the window through a unique_ptr and still closes ZQ7US after the window
    // is closed, so closing must not free it.
    FreeOnClose = false;
    ZQ7US = new TZQ7Taula(this);
    ZQ7US->SetName("ZQ7US");
    CODI->SetDataField("U_CODIGO");
    DESCRIP->SetDataField("U_NOMBRE");
    LabelDescrip->SetCaption(CaptionTextOr(11003, "Nombre"));
    // Counts up with each call of field, so the order of the calls below is the tab order:
    // Contrasenya gets 2 and UltimEdit, the ninth, gets 10.
    int order = 2;
    // Makes one row of the page: a label named "L" plus the edit's name, and the edit bound to
    // Field through the window's DataSource. The edit shows nothing until ShowUsersWindow links
    // the table to that source. Secret hides what is typed behind asterisks.
    auto field = [&](const char* Name, const char* Field, const std::string& Caption, int Top, int Width,
                     bool Secret) {
        TLabel* l = new TLabel(this);
        l->SetName(std::string("L") + Name);
        l->SetParent(Mant);
        l->SetBounds(28, Top + 2, 150, 18);
        l->SetCaption(Caption);
        TZQ7DEdit* e = new TZQ7DEdit(this);
        e->SetName(Name);
        e->SetParent(Mant);
        e->SetBounds(184, Top, Width, 22);
        e->SetTabOrder(order++);
        e->SetDataSource(DataSource);
        e->SetDataField(Field);
        if (Secret) e->SetPasswordChar('*');
        l->FocusControl = e;
        return e;
    };
    Contrasenya = field("Contrasenya", "U_CLAVE", CaptionTextOr(11004, "Clave de Entrada"), 100, 120, true);
    DireccionEMail = field("DireccionEMail", "U_E_MAIL", CaptionTextOr(11045, "Direcci\xF3n e-mail"), 140, 300, false);
    ServidorSMTP = field("ServidorSMTP", "U_S_SMTP", CaptionTextOr(11046, "Servidor SMTP"), 166, 300, false);
    UsuarioSMTP = field("UsuarioSMTP", "U_U_SMTP", CaptionTextOr(11036, "Usuario SMTP"), 192, 300, false);
    // The literal is split after \xF1 because the "a" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    ContrasenyaSMTP = field("ContrasenyaSMTP", "U_CL_SMTP", CaptionTextOr(11037, "Contrase\xF1" "a SMTP"), 218, 200, true);
    ServidorPOP3 = field("ServidorPOP3", "U_S_POP3", CaptionTextOr(11096, "Servidor POP3"), 244, 300, false);
    UsuarioPOP3 = field("UsuarioPOP3", "U_U_POP3", CaptionTextOr(11097, "Usuario POP3"), 270, 300, false);
    ContrasenyaPOP3 = field("ContrasenyaPOP3", "U_CL_POP3", CaptionTextOr(11098, "Contrase\xF1" "a POP3"), 296, 200, true);
    UltimEdit = field("UltimEdit", "U_FAX_SUB", CaptionTextOr(11049, "Carpeta de correo y fax"), 336, 300, false);
    UltimEdit->OnChange = [this](TObject*) { UltimEditChange(); };
    ZQ7MantBotons->OnDonarAlta = [this] { return ZQ7MantBotonsDonarAlta(); };
    ZQ7MantBotons->OnClickBorra = [this] { return ZQ7MantBotonsClickBorra(); };
    ZQ7MantBotons->OnCanviarCodi = [this] { return ZQ7MantBotonsCanviarCodi(); };
    ZQ7MantBotons->OnCrearPerRef = [this] { return TrimBoth(CODI->GetValue()) != "."; };
    ZQ7MantBotons->OnActivaBotons = [this](TZQ7PosaBotons State) { return ZQ7MantBotonsActivaBotons(State); };
    BotoIMPORTAR = new TZQ7Boto2Lin(this);
    BotoIMPORTAR->SetName("BotoIMPORTAR");
    // It shares the bar's parent, so the bar's own coordinates can be used to place it 17 pixels
    // to the right.
    BotoIMPORTAR->SetParent(ZQ7MantBotons->Parent());
    BotoIMPORTAR->SetBounds(ZQ7MantBotons->Left() + ZQ7MantBotons->Width() + 17, ZQ7MantBotons->Top(), 102, 34);
    BotoIMPORTAR->SetCaption2Lin(CaptionTextOr(11088, "Importar#Usuarios"));
    BotoIMPORTAR->SetEnabled(false);
    BotoIMPORTAR->OnClick = [this](TObject*) { BotoIMPORTARClick(); };
    // Looked up once, so a users table that appears while the window is open counts from the next
    // opening.
    ImportablePrograms = !ListImportablePrograms().empty();
    SetCaption(CaptionTextOr(11048, "Usuarios"));
}

// Turns down the code "." and answers true otherwise. When writing the record fails, the exception
// stays here and the pending record is cancelled, so the table goes back to browsing.
bool TZQ7NUSMFF::ZQ7MantBotonsDonarAlta() {
    const std::string code = TrimBoth(CODI->GetValue());
    if (code == ".") return false;
    try {
        TZQ7GLOB& g = *ZQ7GLOB;
        // An edit still pending is dropped, not carried into the new user's record.
        ZQ7US->Cancel();
        ZQ7US->Append();
        ZQ7US->FieldByName("U_CODIGO")->SetAsString(code);
        ZQ7US->FieldByName("U_SUBDAT")->SetAsString(ToStoredFolder(g.DataFolder, true));
        // An empty duplicate folder is stored as empty text and does not go through
        // ToStoredFolder.
        ZQ7US->FieldByName("U_SUBDUP")->SetAsString(
            Trim(g.DuplicateFolder).empty() ? std::string() : ToStoredFolder(g.DuplicateFolder, false));
        // The defaults come after the code and folders and before Post, so the record is written
        // once, complete.
        SetNewUserDefaults(*ZQ7US);
        ZQ7US->Post();
    } catch (...) {
        // As the older window: the bar shows what the table holds.
        if (ZQ7US->State() != dsBrowse) ZQ7US->Cancel();
    }
    return true;
}

bool TZQ7NUSMFF::ZQ7MantBotonsClickBorra() {
    // The supervisor is known by the record number, not by the code, so renaming that user does
    // not lift the protection.
    const int at = ZQ7US->RecNo();
    if (at == 1) {
        ShowMessageBox(CaptionTextOr(11025, "El primer usuario (el supervisor) no se puede borrar."), dkWarning, dbOK, 0,
                       CaptionTextOr(11048, "Usuarios"));
        return false;
    }
    if (ShowMessageBox(CaptionTextOr(11026, "\xBF" "Borrar el usuario?"), dkWarning, dbOK | dbCancel, 0,
                       CaptionTextOr(11048, "Usuarios")) != 1)
        return false;
    // A delete that fails is told to the user and answered with false; the exception does not
    // reach the bar.
    try {
        ZQ7US->Delete();
        return true;
    } catch (...) {
        ShowMessageBox(CaptionTextOr(11029, "No se ha podido borrar el usuario."), dkError, dbOK, 0,
                       CaptionTextOr(11048, "Usuarios"));
        return false;
    }
}

// The new code is trimmed and put in capitals before it is compared or stored. An empty code or
// "." is refused.
bool TZQ7NUSMFF::ZQ7MantBotonsCanviarCodi() {
    const std::string code = UpperCase(TrimBoth(CODI->GetValue()));
    if (code == "." || code.empty()) return false;
    // The duplicate is sought in the bar's search table, which leaves ZQ7US on the record being
    // renamed.
    TZQ7Taula* search = ZQ7MantBotons->OpenSearchTable();
    if (search && SeekUser(*search, code)) {
        // The code is taken: the cursor goes back to it with the text selected, so typing replaces
        // it.
        if (CODI->CanFocus()) CODI->SetFocus();
        CODI->SelectAll();
        return false;
    }
    // Without the record lock nothing is written and the old code stays.
    if (!ZQ7US->LockAndEdit()) return false;
    ZQ7US->FieldByName("U_CODIGO")->SetAsString(code);
    ZQ7US->Post();
    return true;
}

// Runs while the user types, before the record is saved. With user letter A and record "A" shown,
// typing "D:\MAIL" sets the spool folder to "D:\MAIL\"; any other user's record leaves the globals
// alone.
void TZQ7NUSMFF::UltimEditChange() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!ZQ7US->Active() || Trim(ZQ7US->FieldByName("U_CODIGO")->AsString()) != std::string(1, g.UserLetter)) return;
    std::string folder = Trim(UltimEdit->Text());
    // Set before an empty folder is replaced by the default, because afterwards the two cases look
    // the same.
    g.OwnSpoolFolder = !folder.empty();
    if (folder.empty()) {
        folder = g.DataRoot + "SPOOLER\\";
        // The default SPOOLER folder is created here; a folder the user types is not.
        ForceDirectories(folder);
    } else if (folder.back() != '\\') {
        folder += "\\";
    }
    g.SpoolFolder = folder;
}

bool TZQ7NUSMFF::ZQ7MantBotonsActivaBotons(TZQ7PosaBotons State) {
    // The page index is checked before Pages is asked, as there may be no active page.
    const bool onMant = PageControl && PageControl->ActivePageIndex() >= 0 &&
                        PageControl->Pages(PageControl->ActivePageIndex()) == Mant;
    BotoIMPORTAR->SetVisible(onMant);
    // 9904 is the operation number ShowUsersWindow builds the window under; access below 3 leaves
    // the button disabled.
    BotoIMPORTAR->SetEnabled(State == bEsCodi && ImportablePrograms && OperationAccess(9904) >= 3);
    return true;
}

void TZQ7NUSMFF::BotoIMPORTARClick() {
    if (!BotoIMPORTAR->Enabled()) return;
    auto dialog = std::make_unique<TZQ7IUSFF>(nullptr);
    dialog->ShowModal();
    // Read before the dialog is freed on the next line; the count decides whether the table must
    // be refreshed.
    const int imported = dialog->Imported;
    dialog.reset();
    // The bar shows the table as the import left it.
    if (imported > 0) ZQ7US->Refresh();
    if (CODI->CanFocus()) CODI->SetFocus();
}

void TZQ7NUSMFF::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Page Up without Shift, Ctrl or Alt opens the import, but only while the code is empty and
    // the button could be clicked. Key is set to 0 to mark it as handled; in all other cases the
    // key goes on to the base window.
    if (Key == VK_PRIOR && Shift == 0 && TrimBoth(CODI->GetValue()).empty() && BotoIMPORTAR->Enabled() &&
        BotoIMPORTAR->Visible()) {
        Key = 0;
        BotoIMPORTARClick();
        return;
    }
    TTZQ7MANTR::KeyDown(Key, Shift);
}

void ShowUsersWindow() {
    // Opened again from the menu while open: the open one comes forward.
    static TForm* open = nullptr;
    if (open) {
        open->Show();
        return;
    }
    TZQ7GLOB& g = *ZQ7GLOB;
    // The window is built with 9904 as current operation, and the caller's number is put back
    // before the table is opened.
    const uint16_t saved = g.CurrentOperation;
    g.CurrentOperation = 9904;
    auto w = std::make_unique<TZQ7NUSMFF>(nullptr);
    open = w.get();
    // Forgets the window on every way out, an exception included. It is declared after w, so it
    // runs first and open never points to a freed window.
    struct Closed {
        ~Closed() { open = nullptr; }
    } closed;
    g.CurrentOperation = saved;
    TZQ7Taula* t = w->ZQ7US;
    OpenTableByNumber(t, 0);
    // Linked once open: the bar starts on an empty record waiting for a code.
    w->DataSource->SetDataSet(t);
    // A child window of the program, as the main window opens it: shown,
    // the bar takes the table over and asks for a code; it runs until closed.
    // Inside the main window when there is one.
    if (MDIChildHost) w->FormStyle = fsMDIChild;
    w->Show();
    if (w->CODI->CanFocus()) w->CODI->SetFocus();
    w->TablesOpened();
    while (w->Visible() && !Application->Terminated()) Application->HandleMessage();
    // Closing has only hidden the window, so its table is closed here, before w is destroyed.
    w->ZQ7US->Close();
}
