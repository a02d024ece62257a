/*
 * Runs the window for four operations: backup, duplicate, restore of a backup and restore of a
 * duplicate. The constructor builds the pages as panels; PrepareBackup or PrepareOperation then
 * sets dades_.Operacio and shows the first page. The page handlers turn the controls into options
 * and folders and hand dades_ to BotoIniciaCopia or Recupera while running_ is true. That work
 * reports back through the functions installHooks puts in dades_.Finestra. Page 6 shows progress,
 * and page 7 judges the run from Cancelat and the byte counters, so these must be final before it
 * is shown.
 */
#include "backup/windows/ZQ7CSDPF.h"

#include <QGuiApplication>
#include <QFontMetrics>
#include <QScreen>

#include <algorithm>
#include <map>

#include "backup/ZQ7CDRW.h"
#include "backup/ZQ7CSDPSet.h"
#include "backup/ZQ7CSDPUltima.h"
#include "controls/windows/ZQ7BOTO.h"
#include "correspondence/ZQ7SMTP.h"
#include "correspondence/windows/ZQ7MAILRF.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/MaintenanceLog.h"
#include "platform/rtl/StringList.h"
#include "xbase/windows/ZQ7CMDSK.h"
#include "xbase/windows/ZQ7EMPL.h"

namespace {

constexpr TColor kTitleColour = 0x00EA7500;
constexpr TColor kFrameHighlight = 0x00FFEAD5;
// Base width of the ordinary pages, in pixels. A page is kWidth + 16 = 556 wide, and its frames
// start at 12 and take kWidth - 20 = 520, so they end at 532.
constexpr int kWidth = 540;

// Creates a control of type T, names it, and puts it inside Parent. Owner is passed to the
// constructor separately because the two differ: a checkbox sits in a group box but is owned by
// the form. Left and Top are relative to Parent, so moving a frame moves what it contains.
template <class T>
T* Place(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height) {
  T* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// Works on a copy of the label's font, so the change takes effect with the SetFont at the end.
// With Bold false the style bits stay as they were rather than being cleared.
void TitleFont(TLabel* L, bool Bold = true) {
  TFont f = L->Font();
  f.Color = kTitleColour;
  f.Size = 11;
  if (Bold) f.Style |= fsBold;
  L->SetFont(f);
}

// The messages of the runs, in the program's Spanish when no texts library
// is loaded; "%d" takes the message's number argument.
const std::map<int, const char*>& DefaultTexts() {
  // Built once, on the first call, and shared afterwards. Some literals are split in two because a
  // hexadecimal escape swallows the hex digits that follow it: "\xF1" directly followed by "a"
  // would be read as one longer escape. Texts 714 and 715 hold "%s" places that their callers fill
  // with Format, in the order the arguments are given, so a changed text must keep them.
  static const std::map<int, const char*> texts = {
      {537, "No se ha encontrado ninguna copia de seguridad en la unidad seleccionada."},
      {549, "Hay ficheros de la empresa en uso por otro programa. Ci\xE9rrelos y pulse Reintentar."},
      {550, "Hay ficheros en uso por otro programa. Ci\xE9rrelos y pulse Reintentar."},
      {552, "Introduzca el disco %d y pulse Aceptar."},
      {553, "\xBF" "Desea borrar el duplicado de la empresa seleccionada?"},
      {554, "La cabecera de la copia de seguridad est\xE1 da\xF1" "ada."},
      {556, "No se ha podido escribir en la unidad de destino."},
      {558, "No se pueden copiar los dise\xF1os de documentos."},
      {565, "No se han podido sustituir los ficheros: "},
      {566, ". Los ficheros anteriores se han conservado."},
      {568, "La copia de seguridad no se puede leer: est\xE1 incompleta o da\xF1" "ada."},
      {570, "Proceso finalizado correctamente."},
      {571, "El proceso no ha finalizado correctamente."},
      {574, "No ha seleccionado nada para copiar."},
      {576, "Hay ficheros en uso por otro programa."},
      {588, "La contrase\xF1" "a no es correcta."},
      {594, "No se ha podido crear el fichero en la unidad de destino."},
      {614, "No hay espacio suficiente en la unidad de destino."},
      {714, "Se recuperar\xE1n las empresas marcadas de %s en %s. \xBF" "Desea continuar?"},
      {715, "\xBF" "Desea borrar las copias marcadas de %s?"},
      {716, "\xBF" "Desea borrar la copia de seguridad seleccionada?"},
  };
  return texts;
}

// The first removable drive is where a set goes or comes from unless the
// person's last choice says otherwise: the folders come before it in
// letter order.
void SelectFirstRemovable(TRmvDskComboDlg* Combo) {
  // Takes the first match and stops. When there is no removable drive the selection stays as it
  // was, which is why addCloudEntries makes sure beforehand that something is selected.
  const auto& entries = Combo->Entries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (TRmvDskComboDlg::EntryCode(entries[i]) == DRIVE_REMOVABLE) {
      Combo->SetItemIndex(static_cast<int>(i));
      return;
    }
}

// Removes one backslash at most. The tree views are given paths without the closing one, while the
// folders in ZQ7GLOB and dades_ carry it: "C:\DATA\DUP\" becomes "C:\DATA\DUP".
std::string WithoutTrailingBackslash(std::string S) {
  if (!S.empty() && S.back() == '\\') S.pop_back();
  return S;
}

}  // namespace

// ---- the restore's password prompt ------------------------------------------------------

TZQ7CSDPPF::TZQ7CSDPPF(TComponent* Owner) : TForm(Owner) {
  SetName("ZQ7CSDPPF");
  Tag = 520;
  BorderStyle = bsSingle;
  Position = poScreenCenter;
  SetBounds(0, 0, 400, 190);
  SetCaption(CaptionTextOr(520, "Copia de Seguridad"));
  auto* titol = Place<TLabel>(this, this, "TitProces", 12, 10, 370, 22);
  titol->SetCaption(CaptionTextOr(500, "Recuperaci\xF3n Copia de Seguridad"));
  TitleFont(titol);
  auto* texto = Place<TLabel>(this, this, "Texto", 12, 38, 370, 40);
  texto->SetCaption(CaptionTextOr(610, "La copia de seguridad est\xE1 protegida.") + " " +
                    CaptionTextOr(611, "Escriba su contrase\xF1" "a."));
  auto* l = Place<TLabel>(this, this, "LContrasenya", 12, 90, 110, 22);
  l->SetCaption(CaptionTextOr(589, "Contrase\xF1" "a"));
  Password = Place<TZQ7Edit>(this, this, "Password", 130, 87, 250, 22);
  Password->SetMaxLength(34);
  Password->SetPasswordChar('*');
  l->FocusControl = Password;
  auto* ok = Place<TZQ7BotoOkLlarg>(this, this, "BotoAceptar", 170, 140, 100, 34);
  ok->SetCaption(CaptionTextOr(241, "Aceptar"));
  auto* cancel = Place<TZQ7BotoCancelLlarg>(this, this, "BotoCancelar", 282, 140, 100, 34);
  cancel->SetCaption(CaptionTextOr(242, "Cancelar"));
  // The text is stored before ModalResult is set, because the caller reads ContrasenyaIntroduida
  // once the modal loop ends.
  ok->OnClick = [this](TObject*) {
    ContrasenyaIntroduida = TrimBoth(Password->Text());
    ModalResult = mrOk;
  };
  cancel->OnClick = [this](TObject*) { ModalResult = mrCancel; };
  // Without the preview the form would not see keys typed in the password field, and the handler
  // below depends on seeing them first.
  KeyPreview = true;
  OnKeyPress = [this](TObject*, char& Key) {
    // Enter accepts just from the password field. On a button it is left to that button, so Enter
    // on Cancel does not accept the prompt. Setting Key to 0 keeps the character from the control
    // that has the focus.
    if (Key == '\r' && ActiveControl() == Password) {
      ContrasenyaIntroduida = TrimBoth(Password->Text());
      ModalResult = mrOk;
      Key = 0;
    } else if (Key == 27) {
      ModalResult = mrCancel;
      Key = 0;
    }
  };
  SetActiveControl(Password);
}

// ---- the backup window ---------------------------------------------------------------------

TZQ7CSDPF::TZQ7CSDPF(TComponent* Owner) : TForm(Owner) {
  SetName("ZQ7CSDPF");
  Tag = 580;
  BorderStyle = bsSingle;
  Position = poScreenCenter;
  KeyPreview = true;
  SetBounds(0, 0, kWidth + 16, 560);
  SetCaption(" Utilidades");
  // The cloud folders must be known before the pages are built, because buildBackupPage and
  // buildRestorePages add an entry to their combos for each folder that was found. An empty string
  // means no entry.
  DetectCloudFolders(cloudDropBox_, cloudGoogleDrive_, cloudSkyDrive_);
  buildBackupPage();
  buildDuplicatePage();
  buildRestorePages();
  buildDuplicateRestorePage();
  buildProcessPage();
  installHooks();
  OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { formKeyDown(Key, Shift); };
  OnKeyPress = [this](TObject*, char& Key) { formKeyPress(Key); };
  // The choices are kept however the window was closed. If a set received by mail is still
  // pending, keepMailedSet then stores it, so leaving without restoring does not lose it.
  OnClose = [this](TObject*) {
    saveLastSettings();
    if (dades_.PerCorreu) keepMailedSet();
  };
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    // A run ends before the window does: Cancel asks it to stop first.
    if (running_) {
      // The running work is told to stop through the shared flag and the close is refused. Once
      // the run has ended, running_ is false and a new attempt to close goes through.
      dades_.Cancelat = true;
      CanClose = false;
    }
  };
}

// Defaulted here, where the includes have defined TCDBurner and TZQ7ExecucioCopia, the types that
// burner_ and execucio_ point to and must destroy.
TZQ7CSDPF::~TZQ7CSDPF() = default;

// Builds page 0, the backup options. Its controls are the one place where these choices are held:
// pageOptions reads them for a run or an estimate, and loadLastSettings and saveLastSettings carry
// them between sessions.
void TZQ7CSDPF::buildBackupPage() {
  PanellFerCopia = Place<TPanel>(this, this, "PanellFerCopia", 0, 0, kWidth + 16, 600);
  TitolCopiaSeguretat = Place<TLabel>(PanellFerCopia, this, "TitolCopiaSeguretat", 12, 8, kWidth - 20, 24);
  TitolCopiaSeguretat->SetCaption(CaptionTextOr(520, "Copia de Seguridad"));
  TitleFont(TitolCopiaSeguretat);

  MarcDesti = Place<TZQ7GroupBox>(PanellFerCopia, this, "MarcDesti", 12, 38, kWidth - 20, 92);
  MarcDesti->SetCaption(CaptionTextOr(521, "Destino"));
  MarcDesti->SetFrameColor(kTitleColour);
  MarcDesti->SetFrameHighlightColor(kFrameHighlight);
  DiscDesti = Place<TRmvDskComboDlg>(MarcDesti, this, "DiscDesti", 14, 24, 300, 24);
  DiscDesti->MostraCorreuElectronic = true;
  DiscDesti->MostraCDRW = true;
  // Here the drives are folders and mounted media: every one the user can
  // write to takes a set, not only those marked removable.
  DiscDesti->MostraElsQueShiPotEscriure = true;
  // The Mostra flags are set first because Refill builds the list from them. The cloud entries are
  // inserted into the finished list, and a removable drive is preselected last, when the positions
  // no longer move.
  DiscDesti->Refill();
  addCloudEntries(DiscDesti);
  SelectFirstRemovable(DiscDesti);
  // Connected after the combo has been filled and preselected, so that this setup does not run
  // DiscDestiChange before the labels and checkboxes it touches exist.
  DiscDesti->OnChange = [this](TObject*) { DiscDestiChange(); };
  CheckBoxBorrarDiskette = Place<TZQ7CheckBox>(MarcDesti, this, "CheckBoxBorrarDiskette", 330, 26, 170, 22);
  CheckBoxBorrarDiskette->SetCaption(CaptionTextOr(626, "Borrar Previamente"));
  CheckBoxBorrarDiskette->SetChecked(true);
  LDiscNecess = Place<TLabel>(MarcDesti, this, "LDiscNecess", 14, 58, 200, 22);
  LDiscNecess->SetCaption(CaptionTextOr(544, "Tama\xF1o estimado:"));
  LNdiscs = Place<TLabel>(MarcDesti, this, "LNdiscs", 220, 58, 280, 22);
  LNdiscs->SetCaption("Calculando...");

  RadioGrupCopia = Place<TZQ7RadioGroup>(PanellFerCopia, this, "RadioGrupCopia", 12, 138, kWidth - 20, 120);
  RadioGrupCopia->SetCaption(CaptionTextOr(524, "Programas"));
  RadioGrupCopia->SetFrameColor(kTitleColour);
  const std::string program = ZQ7GLOB->ProgramName;
  // Both lists keep the same positions: 0 is this program's current company or file, 1 all of this
  // program's, 2 the current one of all programs, 3 everything. The position is stored as Abast,
  // and updateScopeChoices addresses items by it, so the order must not change.
  if (program == "KIRVOS")
    RadioGrupCopia->Items = {program + CaptionTextOr(530, ": fichero actual"),
                             program + CaptionTextOr(531, ": todos los ficheros"),
                             CaptionTextOr(534, "Todos los programas: fichero actual"),
                             CaptionTextOr(533, "Todos los programas: todos los ficheros")};
  else
    RadioGrupCopia->Items = {program + CaptionTextOr(525, ": empresa actual"), program + CaptionTextOr(526, ": todas las empresas"),
                             CaptionTextOr(527, "Todos los programas: empresa actual"),
                             CaptionTextOr(528, "Todos los programas: todas las empresas")};
  RadioGrupCopia->SetItemIndex(0);
  // The data folder beside the program's scopes and beside all programs'.
  LRutaDadesPrg = Place<TLabel>(PanellFerCopia, this, "LRutaDadesPrg", 290, 166, kWidth - 302, 20);
  LRutaDadesTots = Place<TLabel>(PanellFerCopia, this, "LRutaDadesTots", 290, 216, kWidth - 302, 20);
  // Needs both path labels to exist, since it measures with the first one's font and width and
  // writes the result to both.
  ShortenDataPathLabel();

  MarcINCLUIR = Place<TZQ7GroupBox>(PanellFerCopia, this, "MarcINCLUIR", 12, 288, kWidth - 20, 150);
  MarcINCLUIR->SetCaption(CaptionTextOr(620, "Incluir"));
  MarcINCLUIR->SetFrameColor(kTitleColour);
  // Makes one checkbox of the "Incluir" frame. Text is the number in the texts library and Default
  // the caption used without it. The handler is attached after SetChecked, so the starting value
  // triggers no estimate.
  auto check = [&](const char* Name, int Left, int Top, int Text, const char* Default, bool Checked) {
    auto* c = Place<TZQ7CheckBox>(MarcINCLUIR, this, Name, Left, Top, 240, 22);
    c->SetCaption(CaptionTextOr(Text, Default));
    c->SetChecked(Checked);
    c->OnCheckedChanged = [this](TObject*) { updateDiskCount(); };
    return c;
  };
  CheckDatos = check("CheckDatos", 14, 24, 621, "Ficheros de Datos", true);
  Orden = check("Orden", 14, 50, 622, "\xCDndices", false);
  CheckImagenesEMPRESASELECCIONADA = check("CheckImagenesEMPRESASELECCIONADA", 14, 76, 623, "Im\xE1genes de la empresa", false);
  CheckImagenesTODASLASEMPRESAS = check("CheckImagenesTODASLASEMPRESAS", 14, 102, 639, "Im\xE1genes de todas las empresas", false);
  CheckDissDoc = check("CheckDissDoc", 270, 24, 624, "Dise\xF1os de Documentos", false);
  CheckTerminales = check("CheckTerminales", 270, 50, 625, "Configuraci\xF3n de Terminales", false);
  CheckIncidenciasLumera = check("CheckIncidenciasLumera", 270, 76, 629, "Incidencias LUMERA", false);
  // Visibility is also the test used elsewhere: pageOptions, loadLastSettings and saveLastSettings
  // ignore this box when it is hidden, so other programs do not pick up its value.
  CheckIncidenciasLumera->SetVisible(ZQ7GLOB->ProgramName == "LUMERA");
  // Replaces the handler that the lambda attached. Data files decide which scopes and indexes may
  // be chosen, so those are corrected before the size is estimated again.
  CheckDatos->OnCheckedChanged = [this](TObject*) {
    updateScopeChoices();
    updateDiskCount();
  };
  RadioGrupCopia->OnClick = [this](TObject*) { updateDiskCount(); };

  MarcSeguritat = Place<TZQ7GroupBox>(PanellFerCopia, this, "MarcSeguritat", 12, 446, kWidth - 20, 60);
  MarcSeguritat->SetCaption(CaptionTextOr(627, "Seguridad"));
  MarcSeguritat->SetFrameColor(kTitleColour);
  auto* lc = Place<TLabel>(MarcSeguritat, this, "LContrasenya", 14, 26, 120, 22);
  lc->SetCaption(CaptionTextOr(628, "Contrase\xF1" "a"));
  Contrasenya = Place<TZQ7Edit>(MarcSeguritat, this, "Contrasenya", 140, 23, 300, 22);
  Contrasenya->SetMaxLength(38);
  Contrasenya->SetPasswordChar('*');
  lc->FocusControl = Contrasenya;

  Button3 = Place<TZQ7BotoCancelLlarg>(PanellFerCopia, this, "Button3", 12, 516, 100, 34);
  Button3->SetCaption(CaptionTextOr(166, "Salir"));
  Button3->OnClick = [this](TObject*) { ModalResult = mrCancel; };
  BtIniciaCop = Place<TZQ7BotoOkLlarg>(PanellFerCopia, this, "BtIniciaCop", 124, 516, 100, 34);
  BtIniciaCop->SetCaption(CaptionTextOr(100, "Aceptar"));
  BtIniciaCop->OnClick = [this](TObject*) { BtIniciaCopClick(); };
  // The list gives the order in which Tab and Enter walk the page. Its first control gets 0, which
  // formKeyDown takes as the start of the page: from there Backspace does not go further back.
  int order = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{DiscDesti, CheckBoxBorrarDiskette, RadioGrupCopia, CheckDatos,
                                                          Orden, CheckImagenesEMPRESASELECCIONADA,
                                                          CheckImagenesTODASLASEMPRESAS, CheckDissDoc, CheckTerminales,
                                                          CheckIncidenciasLumera, Contrasenya, Button3, BtIniciaCop})
    c->SetTabOrder(order++);
}

// Builds page 1, where the destination folder of the duplicate is picked. The client and server
// trees occupy the same rectangle, and one of them is hidden; ClienteoServidorDClick swaps them.
void TZQ7CSDPF::buildDuplicatePage() {
  const TZQ7GLOB& g = *ZQ7GLOB;
  PanellFerDuplicat = Place<TPanel>(this, this, "PanellFerDuplicat", 0, 0, kWidth + 16, 600);
  TitolDuplicat = Place<TLabel>(PanellFerDuplicat, this, "TitolDuplicat", 12, 8, kWidth - 20, 24);
  TitolDuplicat->SetCaption(CaptionTextOr(510, "Duplicaci\xF3n de Datos"));
  TitleFont(TitolDuplicat);
  Numero = Place<TLabel>(PanellFerDuplicat, this, "Numero", 12, 40, kWidth - 20, 20);
  Numero->SetCaption(CaptionTextOr(11822, "Empresa") + "  " + g.CompanyNumber);
  Concepte = Place<TLabel>(PanellFerDuplicat, this, "Concepte", 12, 62, kWidth - 20, 20);
  {
    // The company's name from its settings table.
    TZQ7DUPDades probe;
    // CompanyTextOfSet takes a set, not a company number, so a temporary one is named the way a
    // duplicate is: program code, set code, company number. dades_ is left untouched.
    probe.NomGrup = g.ProgramCode + DuplicateSetCode + g.CompanyNumber;
    Concepte->SetCaption(CompanyTextOfSet(probe, 0));
  }
  LCarpDesti = Place<TLabel>(PanellFerDuplicat, this, "LCarpDesti", 12, 90, kWidth - 20, 20);
  LCarpDesti->SetCaption(CaptionTextOr(511, "Carpeta de destino del duplicado"));
  TitleFont(LCarpDesti, true);
  TreeViewDuplicat = Place<TZQ7TreeView>(PanellFerDuplicat, this, "TreeViewDuplicat", 12, 114, kWidth - 20, 200);
  TreeViewDuplicat->SetDiscClient_o_Servidor(tZQ1DiscClient);
  TreeViewDuplicatServidor = Place<TZQ7TreeView>(PanellFerDuplicat, this, "TreeViewDuplicatServidor", 12, 114, kWidth - 20, 200);
  TreeViewDuplicatServidor->SetDiscClient_o_Servidor(tZQ1DiscServidor);
  TreeViewDuplicatServidor->SetVisible(false);
  ClienteoServidorD = Place<TZQ7RadioGroup>(PanellFerDuplicat, this, "ClienteoServidorD", 236, 318, 300, 46);
  // The radio group moves to 114, where the trees were, and the trees start at 166. They end at
  // 366 instead of 314, so the buttons below move from 324 to 376, and ShowPage gives the page 422
  // instead of 370.
  if (ClientServerMode) {
    // With a data server the side is chosen first and the trees come below it.
    ClienteoServidorD->SetBounds(12, 114, kWidth - 20, 46);
    TreeViewDuplicat->SetBounds(12, 166, kWidth - 20, 200);
    TreeViewDuplicatServidor->SetBounds(12, 166, kWidth - 20, 200);
  }
  ClienteoServidorD->Items = {CaptionTextOr(0, "Disco Cliente"), CaptionTextOr(0, "Disco Servidor")};
  ClienteoServidorD->SetItemIndex(0);
  ClienteoServidorD->SetVisible(ClientServerMode);
  ClienteoServidorD->OnClick = [this](TObject*) { ClienteoServidorDClick(); };
  const int duplicateButtonsTop = ClientServerMode ? 376 : 324;
  Button5 = Place<TZQ7BotoCancelLlarg>(PanellFerDuplicat, this, "Button5", 12, duplicateButtonsTop, 100, 34);
  Button5->SetCaption(CaptionTextOr(166, "Salir"));
  Button5->OnClick = [this](TObject*) { ModalResult = mrCancel; };
  BtIniciaDup = Place<TZQ7BotoOkLlarg>(PanellFerDuplicat, this, "BtIniciaDup", 124, duplicateButtonsTop, 100, 34);
  BtIniciaDup->SetCaption(CaptionTextOr(100, "Aceptar"));
  // Shares its handler with the backup page. BtIniciaCopClick tells the two apart by
  // dades_.Operacio, not by the button that was pressed.
  BtIniciaDup->OnClick = [this](TObject*) { BtIniciaCopClick(); };
  int order = 0;
  for (TWinControl* c :
       std::initializer_list<TWinControl*>{TreeViewDuplicat, Button5, BtIniciaDup, TreeViewDuplicatServidor, ClienteoServidorD})
    c->SetTabOrder(order++);
}

// Builds pages 2, 3 and 4 of a restore: the source, the list of sets found there, and the target
// company. A set that needs no target goes from page 3 straight to the run, and a mailed one skips
// page 3.
void TZQ7CSDPF::buildRestorePages() {
  // Page 2: where the sets are read from.
  PanellRecuperaCopia = Place<TPanel>(this, this, "PanellRecuperaCopia", 0, 0, kWidth + 16, 600);
  TitolRecCopia = Place<TLabel>(PanellRecuperaCopia, this, "TitolRecCopia", 12, 8, kWidth - 20, 24);
  TitolRecCopia->SetCaption(CaptionTextOr(500, "Recuperaci\xF3n Copia de Seguridad"));
  TitleFont(TitolRecCopia);
  auto* marc = Place<TZQ7GroupBox>(PanellRecuperaCopia, this, "MarcRecCopia", 12, 40, kWidth - 20, 64);
  marc->SetCaption(CaptionTextOr(501, "Unidad de origen"));
  marc->SetFrameColor(kTitleColour);
  DiscOrg = Place<TRmvDskComboDlg>(marc, this, "DiscOrg", 14, 26, 300, 24);
  DiscOrg->MostraCorreuElectronic = true;
  DiscOrg->MostraCD = true;
  DiscOrg->MostraElsQueShiPotEscriure = true;
  DiscOrg->Refill();
  addCloudEntries(DiscOrg);
  SelectFirstRemovable(DiscOrg);
  ZQ7BotoSalir1 = Place<TZQ7BotoCancelLlarg>(PanellRecuperaCopia, this, "ZQ7BotoSalir1", 12, 114, 100, 34);
  ZQ7BotoSalir1->SetCaption(CaptionTextOr(166, "Salir"));
  ZQ7BotoSalir1->OnClick = [this](TObject*) { ModalResult = mrCancel; };
  BtInicRecCop = Place<TZQ7BotoOkLlarg>(PanellRecuperaCopia, this, "BtInicRecCop", 124, 114, 100, 34);
  BtInicRecCop->SetCaption(CaptionTextOr(100, "Aceptar"));
  BtInicRecCop->OnClick = [this](TObject*) { BtInicRecCopClick(); };
  int order = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{DiscOrg, ZQ7BotoSalir1, BtInicRecCop}) c->SetTabOrder(order++);

  // Page 3: the sets found there.
  PanellRecuperaCopia1 = Place<TPanel>(this, this, "PanellRecuperaCopia1", 0, 0, 760, 600);
  Label1 = Place<TLabel>(PanellRecuperaCopia1, this, "Label1", 12, 8, 700, 24);
  Label1->SetCaption(CaptionTextOr(500, "Recuperaci\xF3n Copia de Seguridad"));
  TitleFont(Label1);
  GridRecCopLis = Place<TZQ7SGrid>(PanellRecuperaCopia1, this, "GridRecCopLis", 12, 40, 690, 223);
  // The first six columns are titled and seen. Those of width -1 carry data that the handlers read
  // back: 6 the header's file name, 7 the set type, 8 the company, 9 the user prefix and 10
  // whether the set is marked as the latest. fillSetList writes them, so the two must agree on the
  // positions.
  GridRecCopLis->SetColCount(14);
  GridRecCopLis->FixedCols = 0;
  GridRecCopLis->ColWidths = {76, 356, 49, 68, 50, 68, -1, -1, -1, -1, -1, -1, -1, -1};
  GridRecCopLis->RowSelect = true;
  GridRecCopLis->PermetInserir = false;
  GridRecCopLis->PermetCreixer = false;
  GridRecCopLis->Escritura = false;
  GridRecCopLis->SetFrameColor(kTitleColour);
  GridRecCopLis->SetFrameHighlightColor(kFrameHighlight);
  const int titles[] = {581, 582, 583, 584, 593, 585};
  const char* defaults[] = {"Programa", "Descripci\xF3n", "Ejerc.", "Fecha", "Hora", "Tama\xF1o"};
  for (int c = 0; c < 6; ++c) GridRecCopLis->SetCells(c, 0, CaptionTextOr(titles[c], defaults[c]));
  // Marked rows in the highlight colours, the others in the field's.
  GridRecCopLis->OnObteColor = [this](int, int ARow) -> TColor {
    if (ARow > 0 && ARow - 1 < static_cast<int>(marked_.size()) && marked_[ARow - 1]) return clHighlight;
    return ZQ7GLOB->FieldBackColour;
  };
  GridRecCopLis->OnObteColorFont = [this](int, int ARow) -> TColor {
    const bool marked = ARow > 0 && ARow - 1 < static_cast<int>(marked_.size()) && marked_[ARow - 1];
    // The current row gets the light font just while the grid has the focus; a marked row keeps it
    // regardless.
    if (marked || (ARow == GridRecCopLis->Row() && GridRecCopLis->Focused())) return clWhite;
    return ZQ7GLOB->FieldFontColour;
  };
  GridRecCopLis->OnDblClick = [this](TObject*) {
    // A double click stands for restoring one set, so it does nothing while sets are marked. The
    // button's state is respected because it reflects whether the user may restore this row.
    if (!AnySetMarked() && BotoRecCop1->Enabled() && GridRecCopLis->Row() > 0) BotoRecCop1Click();
  };
  GridRecCopLis->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_DELETE && BotoDELRC->Enabled()) {
      BotoDELRCClick();
      Key = 0;
    } else if ((Key == VK_UP || Key == VK_DOWN) && AnySetMarked()) {
      Boto2LinRecTotesEmpreses1Click();
    }
  };
  // Entering the grid and clicking it both re-evaluate the buttons, since whether a set can be
  // restored or deleted depends on the chosen row.
  GridRecCopLis->OnEnter = [this](TObject*) { selectSetRow(GridRecCopLis->Row()); };
  GridRecCopLis->OnClick = [this](TObject*) { selectSetRow(GridRecCopLis->Row()); };
  BotoAtras1 = Place<TZQ7BotoKvLlarg>(PanellRecuperaCopia1, this, "BotoAtras1", 12, 272, 100, 34);
  BotoAtras1->SetCaption(CaptionTextOr(619, "Atr\xE1s"));
  BotoAtras1->OnClick = [this](TObject*) { ShowPage(2); };
  BotoRecCop1 = Place<TZQ7BotoOkLlarg>(PanellRecuperaCopia1, this, "BotoRecCop1", 124, 272, 100, 34);
  BotoRecCop1->SetCaption(CaptionTextOr(100, "Aceptar"));
  BotoRecCop1->OnClick = [this](TObject*) { BotoRecCop1Click(); };
  BotoDELRC = Place<TZQ7BotoKvLlarg>(PanellRecuperaCopia1, this, "BotoDELRC", 236, 272, 100, 34);
  BotoDELRC->SetCaption(CaptionTextOr(163, "Borrar"));
  BotoDELRC->OnClick = [this](TObject*) { BotoDELRCClick(); };
  Boto2LinRecTotesEmpreses1 = Place<TZQ7Boto2Lin>(PanellRecuperaCopia1, this, "Boto2LinRecTotesEmpreses1", 520, 272, 180, 34);
  Boto2LinRecTotesEmpreses1->SetCaptionLlGran("T");
  Boto2LinRecTotesEmpreses1->SetCaption2Lin(CaptionTextOr(615, "Todas las empresas"));
  // Restoring several companies at once is not offered for KIRVOS. formKeyPress checks this
  // visibility before it accepts the button's letter as a shortcut.
  Boto2LinRecTotesEmpreses1->SetVisible(ZQ7GLOB->ProgramName != "KIRVOS");
  Boto2LinRecTotesEmpreses1->OnClick = [this](TObject*) { Boto2LinRecTotesEmpreses1Click(); };
  order = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{GridRecCopLis, BotoAtras1, BotoRecCop1, BotoDELRC,
                                                          Boto2LinRecTotesEmpreses1})
    c->SetTabOrder(order++);

  // Page 4: where a company set goes.
  PanellRecuperaCopia2 = Place<TPanel>(this, this, "PanellRecuperaCopia2", 0, 0, kWidth + 16, 600);
  auto* titol4 = Place<TLabel>(PanellRecuperaCopia2, this, "TitolInfCopiaSeguridad", 12, 8, kWidth - 20, 24);
  titol4->SetCaption(CaptionTextOr(500, "Recuperaci\xF3n Copia de Seguridad"));
  TitleFont(titol4);
  LEDest = Place<TLabel>(PanellRecuperaCopia2, this, "LEDest", 12, 48, 200, 22);
  LEDest->SetCaption(CaptionTextOr(545, "Empresa de destino"));
  NumeroEmpresa = Place<TZQ7Edit>(PanellRecuperaCopia2, this, "NumeroEmpresa", 220, 45, 50, 22);
  NumeroEmpresa->SetEditTipus(tNumericPositiu);
  NumeroEmpresa->SetMaxLength(3);
  LEDest->FocusControl = NumeroEmpresa;
  // The company list behind F3 is enabled when the number field is first entered. Page 4 opens
  // with the focus on its OK button, so until then the button stays disabled.
  NumeroEmpresa->OnEnter = [this](TObject*) { BotoF3InfCopiaSeguridad->SetEnabled(true); };
  NumeroEmpresa->OnExit = [this](TObject*) {
    // An emptied field falls back to Tag, which holds the number of the company the set was made
    // from. It is put there when page 4 is prepared, so it must be set before this page is shown.
    if (TrimBoth(NumeroEmpresa->Text()).empty()) NumeroEmpresa->SetText(std::to_string(NumeroEmpresa->Tag));
    NumeroEmpresa->SetText(NormalizeTwoDigitCode(NumeroEmpresa->Text()));
  };
  CarpDesc = Place<TLabel>(PanellRecuperaCopia2, this, "CarpDesc", 12, 80, kWidth - 20, 22);
  BtnAtras = Place<TZQ7BotoKvLlarg>(PanellRecuperaCopia2, this, "BtnAtras", 12, 150, 100, 34);
  BtnAtras->SetCaption(CaptionTextOr(619, "Atr\xE1s"));
  // A set from a drive returns to the list on page 3. A mailed one has no list behind it, so it is
  // stored first and the user goes back to choosing a source.
  BtnAtras->OnClick = [this](TObject*) {
    if (!dades_.PerCorreu) {
      ShowPage(3);
      return;
    }
    keepMailedSet();
    ShowPage(2);
  };
  BtnRestauCp = Place<TZQ7BotoOkLlarg>(PanellRecuperaCopia2, this, "BtnRestauCp", 124, 150, 100, 34);
  BtnRestauCp->SetCaption(CaptionTextOr(100, "Aceptar"));
  BtnRestauCp->OnClick = [this](TObject*) { BtnRestauCpClick(); };
  BotoF3InfCopiaSeguridad = Place<TZQ7BotoF3>(PanellRecuperaCopia2, this, "BotoF3InfCopiaSeguridad", 300, 150, 60, 34);
  BotoF3InfCopiaSeguridad->SetEnabled(false);
  BotoF3InfCopiaSeguridad->OnClick = [this](TObject*) { BotoF3InfCopiaSeguridadClick(); };
  order = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{NumeroEmpresa, BtnAtras, BtnRestauCp}) c->SetTabOrder(order++);
}

// Builds page 5: a folder tree on the left and the duplicates found in that folder on the right.
// Choosing a folder refills the grid through TreeViewRecDuplicatChange, for either tree.
void TZQ7CSDPF::buildDuplicateRestorePage() {
  PanellRecuperaDuplicat = Place<TPanel>(this, this, "PanellRecuperaDuplicat", 0, 0, 900, 600);
  auto* titol = Place<TLabel>(PanellRecuperaDuplicat, this, "TitolRecDuplicat", 12, 8, 840, 24);
  titol->SetCaption(CaptionTextOr(560, "Recuperaci\xF3n del Duplicado"));
  TitleFont(titol);
  auto* l13 = Place<TLabel>(PanellRecuperaDuplicat, this, "Label13", 12, 36, 260, 20);
  l13->SetCaption(CaptionTextOr(567, "Carpeta del duplicado"));
  LabEmpresa = Place<TLabel>(PanellRecuperaDuplicat, this, "LabEmpresa", 300, 36, 300, 20);
  LabEmpresa->SetCaption(CaptionTextOr(562, "Empresas duplicadas"));
  TreeViewRecDuplicat = Place<TZQ7TreeView>(PanellRecuperaDuplicat, this, "TreeViewRecDuplicat", 12, 60, 270, 243);
  TreeViewRecDuplicat->SetDiscClient_o_Servidor(tZQ1DiscClient);
  TreeViewRecDuplicat->OnChange = [this](TObject*, TTreeNode*) { TreeViewRecDuplicatChange(); };
  TreeViewRecDuplicatServidor =
      Place<TZQ7TreeView>(PanellRecuperaDuplicat, this, "TreeViewRecDuplicatServidor", 12, 60, 270, 243);
  TreeViewRecDuplicatServidor->SetDiscClient_o_Servidor(tZQ1DiscServidor);
  TreeViewRecDuplicatServidor->SetVisible(false);
  TreeViewRecDuplicatServidor->OnChange = [this](TObject*, TTreeNode*) { TreeViewRecDuplicatChange(); };
  ClienteoServidorR = Place<TZQ7RadioGroup>(PanellRecuperaDuplicat, this, "ClienteoServidorR", 348, 306, 280, 46);
  ClienteoServidorR->Items = {CaptionTextOr(0, "Disco Cliente"), CaptionTextOr(0, "Disco Servidor")};
  ClienteoServidorR->SetItemIndex(0);
  ClienteoServidorR->SetVisible(ClientServerMode);
  ClienteoServidorR->OnClick = [this](TObject*) { ClienteoServidorRClick(); };
  LListaEmpreses = Place<TZQ7SGrid>(PanellRecuperaDuplicat, this, "LListaEmpreses", 290, 60, 580, 243);
  LListaEmpreses->SetColCount(7);
  LListaEmpreses->FixedCols = 0;
  // Six titled columns and a hidden seventh, column 6, with the user prefix. rowChosen and
  // RecuperaBtnClick read it from there.
  LListaEmpreses->ColWidths = {39, 300, 49, 68, 50, 68, -1};
  LListaEmpreses->RowSelect = true;
  LListaEmpreses->PermetInserir = false;
  LListaEmpreses->PermetCreixer = false;
  LListaEmpreses->Escritura = false;
  LListaEmpreses->SetFrameColor(kTitleColour);
  const int titles[] = {561, 562, 583, 563, 593, 564};
  const char* defaults[] = {"Emp.", "Nombre", "Ejerc.", "Fecha", "Hora", "Tama\xF1o"};
  for (int c = 0; c < 6; ++c) LListaEmpreses->SetCells(c, 0, CaptionTextOr(titles[c], defaults[c]));
  // The rule for both buttons: a real row, a company in it, and a prefix this user may restore.
  // The company test is needed because an empty folder still leaves one blank row under the
  // titles. TreeViewRecDuplicatChange applies the same rule after a refill, so a change here
  // belongs there too.
  auto rowChosen = [this] {
    const int row = LListaEmpreses->Row();
    const bool ok = row > 0 && !TrimBoth(LListaEmpreses->Cells(0, row)).empty() &&
                    UserMayRestoreDuplicate(LListaEmpreses->Cells(6, row));
    RecuperaBtn->SetEnabled(ok);
    BotoDELRD->SetEnabled(ok);
  };
  LListaEmpreses->OnClick = [rowChosen](TObject*) { rowChosen(); };
  LListaEmpreses->OnEnter = [rowChosen](TObject*) { rowChosen(); };
  LListaEmpreses->OnKeyPress = [this](TObject*, char& Key) {
    // The keys work through the buttons' enabled state, so the keyboard cannot start what the
    // mouse could not. Key is cleared before the handler runs, because that handler may show other
    // pages and message boxes.
    if ((Key == '\r' || Key == '$') && RecuperaBtn->Enabled()) {
      Key = 0;
      RecuperaBtnClick();
    } else if (Key == '.' && BotoDELRD->Enabled()) {
      Key = 0;
      BotoDELRDClick();
    }
  };
  LListaEmpreses->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_DELETE && BotoDELRD->Enabled()) {
      Key = 0;
      BotoDELRDClick();
    } else if (Key == VK_HOME && CancelRD->Enabled()) {
      Key = 0;
      ModalResult = mrCancel;
    }
  };
  CancelRD = Place<TZQ7BotoCancelLlarg>(PanellRecuperaDuplicat, this, "CancelRD", 12, 312, 100, 34);
  CancelRD->SetCaption(CaptionTextOr(166, "Salir"));
  CancelRD->OnClick = [this](TObject*) { ModalResult = mrCancel; };
  RecuperaBtn = Place<TZQ7BotoOkLlarg>(PanellRecuperaDuplicat, this, "RecuperaBtn", 124, 312, 100, 34);
  RecuperaBtn->SetCaption(CaptionTextOr(100, "Aceptar"));
  RecuperaBtn->OnClick = [this](TObject*) { RecuperaBtnClick(); };
  BotoDELRD = Place<TZQ7BotoKvLlarg>(PanellRecuperaDuplicat, this, "BotoDELRD", 236, 312, 100, 34);
  BotoDELRD->SetCaption(CaptionTextOr(163, "Borrar"));
  BotoDELRD->OnClick = [this](TObject*) { BotoDELRDClick(); };
  int order = 0;
  for (TWinControl* c : std::initializer_list<TWinControl*>{LListaEmpreses, TreeViewRecDuplicat, CancelRD, RecuperaBtn,
                                                          BotoDELRD, TreeViewRecDuplicatServidor, ClienteoServidorR})
    c->SetTabOrder(order++);
}

// Builds the page that serves as both 6 and 7: the same panel shows the progress and then the
// result. Two bars share one place, a measured one for counted bytes and a moving block for work
// on the server; showServerWorking swaps them.
void TZQ7CSDPF::buildProcessPage() {
  PanellProces = Place<TPanel>(this, this, "PanellProces", 0, 0, kWidth + 16, 600);
  TitProces = Place<TLabel>(PanellProces, this, "TitProces", 12, 8, kWidth - 20, 24);
  TitleFont(TitProces);
  Mensaje = Place<TLabel>(PanellProces, this, "Mensaje", 12, 40, kWidth - 20, 40);
  Mensaje->SetCaption(CaptionTextOr(540, "Procesando..."));
  LabelNumArch = Place<TLabel>(PanellProces, this, "LabelNumArch", 12, 90, 250, 20);
  LabelEmpresa = Place<TLabel>(PanellProces, this, "LabelEmpresa", 270, 90, 260, 20);
  LabelEmpresa->SetVisible(false);
  LabelTiempo = Place<TLabel>(PanellProces, this, "LabelTiempo", 12, 114, 250, 20);
  LKbCopiats = Place<TLabel>(PanellProces, this, "LKbCopiats", 12, 138, kWidth - 20, 20);
  ProgressBar1 = Place<TPanel>(PanellProces, this, "ProgressBar1", 12, 170, kWidth - 20, 22);
  ProgressBar1->SetColor(clWindow);
  // The fill is a panel inside the bar, one pixel in on each side. showProgress sets its width,
  // from 0 up to the bar's width minus 2, here 518.
  ProgressFill = Place<TPanel>(ProgressBar1, this, "ProgressFill", 1, 1, 0, 20);
  ProgressFill->SetColor(kTitleColour);
  ProgressBarCS = Place<TPanel>(PanellProces, this, "ProgressBarCS", 12, 170, kWidth - 20, 22);
  ProgressBarCS->SetColor(clWindow);
  ProgressBarCS->SetVisible(false);
  ProgressBlockCS = Place<TPanel>(ProgressBarCS, this, "ProgressBlockCS", 1, 1, 80, 20);
  ProgressBlockCS->SetColor(kTitleColour);
  TimerCS = new TTimer(this);
  TimerCS->SetInterval(100);
  TimerCS->SetEnabled(false);
  TimerCS->OnTimer = [this](TObject*) {
    // The block runs across and starts again: the server says nothing of how far it is.
    const int span = ProgressBarCS->Width() - 2;
    int left = ProgressBlockCS->Left() + 12;
    // The bar gives a span of 518. From 1 the block advances 12 per tick of 100 ms and reaches 517
    // after 43 ticks; the next would be 529, so it restarts at 1 - 80 = -79, out of sight on the
    // left, and slides in again.
    if (left >= span) left = 1 - ProgressBlockCS->Width();
    ProgressBlockCS->SetBounds(left, 1, ProgressBlockCS->Width(), 20);
  };
  Cancelar = Place<TZQ7BotoCancelLlarg>(PanellProces, this, "Cancelar", 12, 220, 100, 34);
  Cancelar->SetCaption(CaptionTextOr(166, "SAL"));
  // During a run this just raises the flag, and the window stays until the work has noticed it and
  // finished. With nothing running it closes the window.
  Cancelar->OnClick = [this](TObject*) {
    dades_.Cancelat = true;
    if (!running_) ModalResult = mrCancel;
  };
  Salir = Place<TZQ7BotoOkLlarg>(PanellProces, this, "Salir", 124, 220, 100, 34);
  // It closes the finished run: the OK button says so, not the exit key's "SAL".
  Salir->SetCaption(CaptionTextOr(366, "Aceptar"));
  Salir->OnClick = [this](TObject*) { ModalResult = mrOk; };
}

void TZQ7CSDPF::addCloudEntries(TRmvDskComboDlg* Combo) {
  // Before the e-mail entry, which stays last.
  size_t at = Combo->Entries().size();
  if (Combo->MostraCorreuElectronic && at > 0) --at;
  // The number before the semicolon is what EntryCode returns. 9994, 9995 and 9996 are tested in
  // resolveDestination, BtInicRecCopClick and the settings code, so they must stay the same in
  // those places.
  if (!cloudDropBox_.empty()) Combo->InsertEntry(at++, "9994;DropBox");
  if (!cloudGoogleDrive_.empty()) Combo->InsertEntry(at++, "9995;Google Drive");
  if (!cloudSkyDrive_.empty()) Combo->InsertEntry(at++, "9996;Microsoft SkyDrive");
  if (Combo->ItemIndex() < 0 && !Combo->Entries().empty()) Combo->SetItemIndex(0);
}

// The library's text comes first, then the built-in Spanish one, and for a number in neither a
// plain "Mensaje 999". That last string is a temporary which lives until the return expression
// ends, so its c_str() may be passed to the call but must not be kept in a variable.
std::string TZQ7CSDPF::messageText(uint16_t Number) const {
  const auto& texts = DefaultTexts();
  const auto it = texts.find(Number);
  return CaptionTextOr(Number, it != texts.end() ? it->second : ("Mensaje " + std::to_string(Number)).c_str());
}

// Fills in the functions through which the backup and restore code talks to the user, so that code
// needs no knowledge of this window. They capture this and read dades_ when called, not when
// installed.
void TZQ7CSDPF::installHooks() {
  TZQ7CSDPFinestra& f = dades_.Finestra;
  f.ShowMessage = [this](uint16_t Number, uint8_t Kind, uint16_t Buttons, uint16_t CaptionNumber, int Argument) {
    std::string text = messageText(Number);
    // The number is put in just when the text has a place for it. Of the built-in texts that is
    // 552, which asks for a given disk.
    if (text.find("%d") != std::string::npos) text = Format(text.c_str(), Argument);
    // CaptionNumber picks a title from the texts library; without one the window's current caption
    // is used, which ShowPage has set to the operation's name.
    return ShowMessageBox(text, Kind, Buttons, 0, CaptionTextOr(CaptionNumber, Caption()));
  };
  f.ShowText = [this](const std::string& Text, uint8_t Kind, uint16_t Buttons, uint16_t CaptionNumber) {
    return ShowMessageBox(Text, Kind, Buttons, 0, CaptionTextOr(CaptionNumber, Caption()));
  };
  f.ShowProgress = [this](bool WithBytes) { showProgress(WithBytes); };
  f.ServerWorking = [this](bool Working) { showServerWorking(Working); };
  // The work runs on the same thread as the window, so clicks on Cancel and repaints get through
  // when this is called.
  f.ProcessMessages = [] { Application->ProcessMessages(); };
  f.ShowStatus = [this](const std::string& Text) { LabelNumArch->SetCaption(Text); };
  f.ShowFileCount = [this](int32_t Count) {
    LabelNumArch->SetCaption(Format(CaptionTextOr(541, "Ficheros: %d de %d").c_str(), Count, dades_.NumFitxers));
  };
  f.AskPassword = [this](std::string& Password) {
    // The prompt lives just for this call. If it is not accepted, Password keeps the value it came
    // with and the false result tells the caller that none was given.
    TZQ7CSDPPF prompt(this);
    if (prompt.ShowModal() != mrOk) return false;
    Password = prompt.ContrasenyaIntroduida;
    return true;
  };
  f.BurnCD = [this] { return BurnStagingFolder(dades_); };
  f.SendSetByMail = [](const std::string& Subject, int SourceKind, const std::vector<std::string>& Files,
                       std::string& Address) { return SendBackupSetByMail(Subject, SourceKind, Files, Address); };
}

void TZQ7CSDPF::setProgressMax() { showProgress(false); }

// Switches between the measured bar and the moving one. While the server works there are no counts
// to show, so the labels for files and bytes are hidden too. The block returns to the left edge on
// each switch, and the timer runs just while it is visible.
void TZQ7CSDPF::showServerWorking(bool Working) {
  ProgressBar1->SetVisible(!Working);
  LKbCopiats->SetVisible(!Working);
  LabelNumArch->SetVisible(!Working);
  ProgressBarCS->SetVisible(Working);
  ProgressBlockCS->SetBounds(1, 1, ProgressBlockCS->Width(), 20);
  TimerCS->SetEnabled(Working);
}

void TZQ7CSDPF::showProgress(bool WithBytes) {
  // The bar works with a count limited to the total, so it cannot grow past its frame. A total of
  // 0 gives an empty bar instead of a division by zero. With a width of 518, half the bytes fill
  // 259 pixels.
  const int64_t total = dades_.TotalBytes, done = std::min(dades_.BytesFets, dades_.TotalBytes);
  const int width = ProgressBar1->Width() - 2;
  ProgressFill->SetBounds(1, 1, total > 0 ? static_cast<int>(static_cast<double>(done) / total * width) : 0, 20);
  // Times are in days, so the difference times 86400 gives seconds. 3725 seconds show as 01:02:05:
  // 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5. A start time of 0 means none was set, and the
  // clock stays at zero.
  const double seconds = (Now() - execucio_->HoraInici) * 86400.0;
  const int s = execucio_->HoraInici > 0 ? static_cast<int>(seconds) : 0;
  LabelTiempo->SetCaption(Format(CaptionTextOr(543, "Tiempo: %.2d:%.2d:%.2d").c_str(), s / 3600, s / 60 % 60, s % 60));
  if (WithBytes)
    LKbCopiats->SetCaption(Format(CaptionTextOr(542, "%s de %s").c_str(), FormatByteSize(dades_.BytesFets).c_str(),
                                  FormatByteSize(dades_.TotalBytes).c_str()));
  else
    LKbCopiats->SetCaption("");
  Application->ProcessMessages();
}

// Shows one page and fits the window to it. Page must be from 0 to 7: it indexes panels, heights
// and widths, so a new page needs an entry in each. 6 and 7 share a panel but differ in what the
// switch does: 6 prepares it for a run and 7 closes the run.
void TZQ7CSDPF::ShowPage(int Page) {
  const int tags[] = {520, 580, 520, 580};
  const int titleTags[] = {520, 510, 500, 560};
  const char* titles[] = {"Copia de Seguridad", "Duplicaci\xF3n de Datos", "Recuperaci\xF3n Copia de Seguridad",
                          "Recuperaci\xF3n del Duplicado"};
  // The operation, not the page, decides the titles, so dades_.Operacio must be set before the
  // first call. The limit of 3 keeps a larger value inside the four-entry tables.
  const int op = std::min<int>(dades_.Operacio, 3);
  Tag = tags[op];
  SetCaption(CaptionTextOr(titleTags[op], titles[op]));
  TitProces->SetCaption(CaptionTextOr(titleTags[op], titles[op]));
  TPanel* panels[] = {PanellFerCopia, PanellFerDuplicat, PanellRecuperaCopia, PanellRecuperaCopia1,
                      PanellRecuperaCopia2, PanellRecuperaDuplicat, PanellProces, PanellProces};
  // Pages are disabled as well as hidden, so controls of a page that is not shown cannot take the
  // focus. The process panel is in the list twice, which does no harm here.
  for (TPanel* p : panels) {
    p->SetVisible(false);
    p->SetEnabled(false);
  }
  TPanel* shown = panels[Page];
  shown->SetVisible(true);
  shown->SetEnabled(true);
  const int heights[] = {560, ClientServerMode ? 422 : 370, 160, 316, 196, 356, 266, 266};
  const int widths[] = {kWidth + 16, kWidth + 16, kWidth + 16, 716, kWidth + 16, 884, kWidth + 16, kWidth + 16};
  shown->SetBounds(0, 0, widths[Page], heights[Page]);
  // A single-border window keeps its size: the page's size is its new limit.
  SetSizeLimits(widths[Page], heights[Page], widths[Page], heights[Page]);
  SetBounds(Left(), Top(), widths[Page], heights[Page]);
  // Set before the focus moves and before finishOperation runs, because the key handlers and
  // updateDiskCount decide by pagina_.
  pagina_ = Page;
  // The page's first control takes the focus; a hidden page's keeps none.
  auto focus = [this](TWinControl* C) {
    SetActiveControl(C);
    // The active control is set even when the window is not on screen yet; the real focus can just
    // be given to a control able to take it.
    if (C->CanFocus()) C->SetFocus();
  };
  switch (Page) {
    case 0: focus(BtIniciaCop); break;
    case 1: focus(BtIniciaDup); break;
    case 2: focus(BtInicRecCop); break;
    case 3: focus(GridRecCopLis); break;
    case 4: focus(BtnRestauCp); break;
    case 5: focus(LListaEmpreses); break;
    case 6:
      // While a run lasts Cancel is the button in use and OK is disabled; finishOperation reverses
      // this. The message and its colour are reset because an earlier failed run leaves them red.
      Salir->SetEnabled(false);
      Cancelar->SetEnabled(true);
      Mensaje->SetCaption(CaptionTextOr(540, "Procesando..."));
      {
        TFont f = Mensaje->Font();
        f.Color = clWindowText;
        Mensaje->SetFont(f);
      }
      focus(Cancelar);
      break;
    case 7: finishOperation(); break;
  }
  // The window stays on the screen whatever page it shows.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Centres the page in the free area of the primary screen. In an area 1024 wide, a 556 page
    // starts at 234. If the page is larger than the area, max keeps its top left corner visible.
    SetBounds(area.left() + std::max(0, (area.width() - Width()) / 2),
              area.top() + std::max(0, (area.height() - Height()) / 2), Width(), Height());
  }
  if (OnPageShown) OnPageShown(Page);
}

// Ends a run. Success needs both no cancellation and as many bytes done as were expected, so a run
// that stopped halfway without raising the flag is still reported as not finished. With nothing to
// count, 0 equals 0 and the flag alone decides.
void TZQ7CSDPF::finishOperation() {
  SoundBeep(48);
  Cancelar->SetEnabled(false);
  if (!dades_.Cancelat && dades_.BytesFets == dades_.TotalBytes) {
    Mensaje->SetCaption(messageText(570));
    // Written before the summary box, which waits for the user, so the log entry does not depend
    // on that answer.
    writeEndLog();
    Salir->SetEnabled(true);
    SetActiveControl(Salir);
    // What was done, said before the window goes.
    std::string summary;
    // A backup or duplicate leaves one summary in execucio_. A restore may have covered several
    // companies, and runRestore has collected a line for each one that gave a summary, joined here
    // with line breaks.
    if (dades_.Operacio <= OperacioDuplicat) {
      summary = execucio_->Resum;
    } else {
      for (const auto& r : resums_) summary += (summary.empty() ? "" : "\n") + r;
    }
    resums_.clear();
    if (!summary.empty()) ShowMessageBox(summary, dkInformation, dbOK, 0, Caption());
    // After a success the window closes by itself once the summary is answered. After a failure it
    // stays open with the message in red until the user presses OK.
    ModalResult = mrOk;
    return;
  }
  resums_.clear();
  Salir->SetEnabled(true);
  SetActiveControl(Salir);
  Mensaje->SetCaption(messageText(571));
  TFont f = Mensaje->Font();
  f.Color = clRed;
  Mensaje->SetFont(f);
}

void TZQ7CSDPF::writeEndLog() {
  // A backup logs each set and a restore its company as they end; the
  // duplicate's entry is this window's.
  if (dades_.Operacio != OperacioDuplicat) return;
  const TZQ7GLOB& g = *ZQ7GLOB;
  TStringList lines;
  // The number is padded to three characters for the log: "7" becomes "007". An empty number stays
  // empty.
  std::string company = TrimBoth(g.CompanyNumber);
  while (!company.empty() && company.size() < 3) company = "0" + company;
  lines.Add("Empresa: " + company + " - " + TrimBoth(Concepte->Caption()));
  lines.Add("Carpeta: " + g.DataFolder);
  lines.Add("Carpeta Destino: " + dades_.CarpetaDesti);
  for (const auto& l : execucio_->LiniesRegistre) lines.Add(l);
  AppendMaintenanceLog(1, &lines);
}

// ---- preparation and the last choices ------------------------------------------------------

bool TZQ7CSDPF::PrepareOperation(uint8_t Operation, bool Lock) {
  TZQ7GLOB& g = *ZQ7GLOB;
  // Set before loadLastSettings and ShowPage, since both choose what to do by it.
  dades_.Operacio = Operation;
  loadLastSettings();
  HelpContext = Operation == OperacioRecuperaCopia ? 16200 : 16100;
  carpetaDupAnterior_ = g.DuplicateFolder;
  // A restore starts from the DUP folder under the data folder, whatever duplicate folder was in
  // use. It is created if missing, so the tree has something to select.
  g.DuplicateFolder = g.DataFolder + "DUP\\";
  ForceDirectories(g.DuplicateFolder);
  bloquejarPrimer_ = Lock;
  dades_.CarpetaOrigen = dades_.CarpetaDesti = g.DataFolder;
  if (Operation == OperacioRecuperaDuplicat) {
    ShowPage(5);
    TreeViewRecDuplicat->SelectPath("DESKTOP\\DRIVES\\" + WithoutTrailingBackslash(g.DuplicateFolder));
    if (ClientServerMode)
      TreeViewRecDuplicatServidor->SelectPath("DESKTOP\\DRIVES\\" + WithoutTrailingBackslash(g.DuplicateFolder));
    // Fills the list explicitly, so the page is right even if selecting the path raised no change
    // event.
    TreeViewRecDuplicatChange();
  } else {
    ShowPage(2);
  }
  return !dades_.Cancelat;
}

// Entry point for backup and duplicate. For a duplicate, a folder already in DuplicateFolder is
// kept, which is how the one BtIniciaCopClick stored last is offered again; an empty one becomes
// DUP under the data folder.
void TZQ7CSDPF::PrepareBackup(uint8_t Operation) {
  TZQ7GLOB& g = *ZQ7GLOB;
  dades_.Operacio = Operation;
  loadLastSettings();
  if (Operation == OperacioDuplicat) {
    if (g.DuplicateFolder.empty()) g.DuplicateFolder = g.DataFolder + "DUP\\";
    ForceDirectories(g.DuplicateFolder);
    ShowPage(1);
    TreeViewDuplicat->SelectPath("DESKTOP\\DRIVES\\" + WithoutTrailingBackslash(g.DuplicateFolder));
    if (ClientServerMode) {
      // The server's disk is offered first: the data need not travel.
      TreeViewDuplicatServidor->SelectPath("DESKTOP\\DRIVES\\" + WithoutTrailingBackslash(g.DuplicateFolder));
      ClienteoServidorD->SetItemIndex(1);
      // Called directly so that the visible tree matches the radio group, without relying on
      // SetItemIndex to raise the click.
      ClienteoServidorDClick();
    }
  } else {
    updateScopeChoices();
    ShowPage(0);
    // Has to follow ShowPage(0), because updateDiskCount returns at once on other pages.
    updateDiskCount();
  }
}

void TZQ7CSDPF::updateScopeChoices() {
  // Indexes and the one-company scopes only make sense with the data files.
  const bool data = CheckDatos->Checked();
  Orden->SetEnabled(data);
  if (!data && Orden->Checked()) Orden->SetChecked(false);
  if (ZQ7GLOB->ProgramName != "KIRVOS") {
    // Items 0 and 2 are the scopes of the current company. For KIRVOS the code below leaves just
    // item 0 available and greys the folder labels.
    RadioGrupCopia->SetItemEnabled(0, data);
    RadioGrupCopia->SetItemEnabled(2, data);
    return;
  }
  RadioGrupCopia->SetItemIndex(0);
  for (int i = 1; i < 4; ++i) RadioGrupCopia->SetItemEnabled(i, false);
  LRutaDadesPrg->SetEnabled(false);
  LRutaDadesTots->SetEnabled(false);
}

// Puts the user's last choices back into the controls. Settings are kept per user letter. When
// there are none, the defaults set while building the pages remain. The two duplicate operations
// have no settings here.
void TZQ7CSDPF::loadLastSettings() {
  const char letter = ZQ7GLOB->UserLetter;
  if (dades_.Operacio == OperacioCopia) {
    TZQ7UltimaCopia s;
    if (!LoadBackupSettings(letter, s)) return;
    RadioGrupCopia->SetItemIndex(s.Abast);
    CheckDatos->SetChecked(s.Dades);
    Orden->SetChecked(s.Ordre);
    CheckImagenesTODASLASEMPRESAS->SetChecked(s.ImatgesTotes);
    CheckImagenesEMPRESASELECCIONADA->SetChecked(s.ImatgesEmpresa);
    CheckDissDoc->SetChecked(s.DissenyDocuments);
    CheckTerminales->SetChecked(s.Terminals);
    CheckBoxBorrarDiskette->SetChecked(s.BorrarPrevi);
    if (CheckIncidenciasLumera->Visible()) CheckIncidenciasLumera->SetChecked(s.Incidencies);
    Contrasenya->SetText(s.Contrasenya);
    const auto& entries = DiscDesti->Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const int code = TRmvDskComboDlg::EntryCode(entries[i]);
      // The destination is stored as one character: '@' for e-mail, '0', '1' and '2' for the cloud
      // folders, otherwise the drive letter, which is character 7 of an entry. Codes from 9990 up
      // are not drives, so their text is not searched for a letter. '1', for example, selects the
      // entry with code 9995.
      const bool match = (s.Desti == '@' && code == 9999) || (s.Desti == '0' && code == 9994) ||
                         (s.Desti == '1' && code == 9995) || (s.Desti == '2' && code == 9996) ||
                         (code < 9990 && entries[i].size() > 7 && std::toupper(static_cast<unsigned char>(entries[i][7])) ==
                                                                      std::toupper(static_cast<unsigned char>(s.Desti)));
      if (match) {
        // If the stored drive is not in the list today, the loop ends without a match and the
        // first removable drive stays selected.
        DiscDesti->SetItemIndex(static_cast<int>(i));
        break;
      }
    }
  } else if (dades_.Operacio == OperacioRecuperaCopia) {
    char source = ' ';
    if (!LoadRestoreSource(letter, source)) return;
    const auto& entries = DiscOrg->Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const int code = TRmvDskComboDlg::EntryCode(entries[i]);
      if ((source == '@' && code == 9999) || (code < 9990 && entries[i].size() > 7 && entries[i][7] == source))
        DiscOrg->SetItemIndex(static_cast<int>(i));
    }
  }
}

void TZQ7CSDPF::saveLastSettings() {
  const char letter = ZQ7GLOB->UserLetter;
  try {
    // A page number below 0 means that no page has been shown, so the controls hold nothing the
    // user chose and the stored settings are left alone.
    if (dades_.Operacio == OperacioCopia && pagina_ >= 0) {
      TZQ7UltimaCopia s;
      s.Abast = RadioGrupCopia->ItemIndex();
      s.Dades = CheckDatos->Checked();
      s.Ordre = Orden->Checked();
      s.ImatgesTotes = CheckImagenesTODASLASEMPRESAS->Checked();
      s.ImatgesEmpresa = CheckImagenesEMPRESASELECCIONADA->Checked();
      s.DissenyDocuments = CheckDissDoc->Checked();
      s.Terminals = CheckTerminales->Checked();
      s.BorrarPrevi = CheckBoxBorrarDiskette->Checked();
      s.Incidencies = CheckIncidenciasLumera->Visible() && CheckIncidenciasLumera->Checked();
      s.Contrasenya = Contrasenya->Text();
      const std::string entry = DiscDesti->SelectedEntry();
      const int code = TRmvDskComboDlg::EntryCode(entry);
      // The reverse of the match in loadLastSettings; a new kind of destination needs its
      // character in both. A blank stands for no usable entry.
      s.Desti = code == 9999 ? '@' : code == 9994 ? '0' : code == 9995 ? '1' : code == 9996 ? '2'
                : entry.size() > 7 ? entry[7] : ' ';
      SaveBackupSettings(letter, s);
    } else if (dades_.Operacio == OperacioRecuperaCopia && pagina_ >= 0) {
      const std::string entry = DiscOrg->SelectedEntry();
      const int code = TRmvDskComboDlg::EntryCode(entry);
      SaveRestoreSource(letter, code == 9999 ? '@' : entry.size() > 7 ? entry[7] : ' ');
    }
  } catch (const Exception& e) {
    // The choices are a convenience: not keeping them is said, not fatal.
    ShowMessageBox(e.Message, dkWarning, dbOK, 0, Caption());
  }
}

// ---- backup and duplicate ---------------------------------------------------------------

TZQ7OpcionsCopia TZQ7CSDPF::pageOptions() const {
  TZQ7OpcionsCopia o;
  // A radio group with nothing chosen gives -1, which is taken as scope 0.
  o.Abast = std::max(0, RadioGrupCopia->ItemIndex());
  o.Dades = CheckDatos->Checked();
  o.Ordre = Orden->Checked();
  o.ImatgesEmpresa = CheckImagenesEMPRESASELECCIONADA->Checked();
  o.ImatgesTotes = CheckImagenesTODASLASEMPRESAS->Checked();
  o.DissenyDocuments = CheckDissDoc->Checked();
  o.Terminals = CheckTerminales->Checked();
  o.Incidencies = CheckIncidenciasLumera->Visible() && CheckIncidenciasLumera->Checked();
  // The box may stay ticked while disabled, because DiscDestiChange disables it for a destination
  // that is not removable. It counts just when both hold.
  o.BorrarPrevi = CheckBoxBorrarDiskette->Checked() && CheckBoxBorrarDiskette->Enabled();
  return o;
}

// Turns a combo entry into a kind of destination and a folder. On an entry it cannot use it beeps,
// returns false and leaves Desti as it was, so callers must check the result.
bool TZQ7CSDPF::resolveDestination(const std::string& Entry, TZQ7Desti& Desti) {
  const int code = TRmvDskComboDlg::EntryCode(Entry);
  if (code == 9999) {
    Desti = {TTipusDesti::Correu, ""};
  } else if (code == 9994 || code == 9995 || code == 9996) {
    Desti = {TTipusDesti::Nuvol, code == 9994 ? cloudDropBox_ : code == 9995 ? cloudGoogleDrive_ : cloudSkyDrive_};
  } else if (Entry.size() >= 10 && code < 9990) {
    // A drive's entry has its root in characters 7 to 9, such as "E:\"; the size check above makes
    // sure they are there.
    const char letter = Entry[7];
    if (letter == CDRecorderDriveLetter() && letter != ' ') {
      // The burner object is created at the first use of the recorder and kept for later calls. A
      // CD is not written directly: the set goes to the burner's folder, and the BurnCD hook
      // handles the disc.
      if (!burner_) burner_ = std::make_unique<TCDBurner>();
      Desti = {TTipusDesti::CD, burner_->BurnArea};
    } else {
      Desti = {TTipusDesti::Disc, Entry.substr(7, 3)};
    }
  } else {
    SoundBeep(48);
    return false;
  }
  return true;
}

// Recalculates the size or number of disks for the current choices. It runs after each change on
// page 0 and is skipped on other pages and during a run.
void TZQ7CSDPF::updateDiskCount() {
  if (pagina_ != 0 || running_) return;
  TZQ7Desti desti;
  if (!resolveDestination(DiscDesti->SelectedEntry(), desti)) {
    LNdiscs->SetCaption("");
    return;
  }
  // The estimate has its own data object, so changing a checkbox does not disturb dades_. It gets
  // a set name built from the program code and the current time, like a real backup.
  TZQ7DUPDades estimate;
  estimate.Operacio = OperacioCopia;
  estimate.NomGrup = ZQ7GLOB->ProgramCode + BackupSetCode(Now());
  TZQ7ExecucioCopia r;
  r.Opcions = pageOptions();
  r.Desti = desti;
  try {
    const int64_t size = EstimateBackupSize(estimate, r);
    LNdiscs->SetCaption(DiskCountText(desti, size));
  } catch (const Exception&) {
    // The figure is a help for the user, so a failed estimate leaves the label empty and does not
    // interrupt the choice with a message.
    LNdiscs->SetCaption("");
  }
}

void TZQ7CSDPF::DiscDestiChange() {
  const int code = TRmvDskComboDlg::EntryCode(DiscDesti->SelectedEntry());
  // Only a removable disk is emptied first.
  const std::string entry = DiscDesti->SelectedEntry();
  // Drive type is asked from Windows with the root path. Cloud and e-mail entries have codes above
  // 9990 and fail the first test, so their text is not taken for a path.
  const bool removable = code < 9990 && entry.size() >= 10 && GetDriveType(entry.substr(7, 3)) == DRIVE_REMOVABLE;
  CheckBoxBorrarDiskette->SetEnabled(removable);
  updateDiskCount();
}

// Starts a backup or a duplicate from its page, runs it to the end and shows the result. The call
// lasts as long as the work does; the running_ check stops a second click that arrives while
// messages are processed.
void TZQ7CSDPF::BtIniciaCopClick() {
  if (running_) return;
  TZQ7GLOB& g = *ZQ7GLOB;
  // Each run gets a new object, so the summary, log lines and start time of an earlier one cannot
  // appear in this one.
  execucio_ = std::make_unique<TZQ7ExecucioCopia>();
  if (dades_.Operacio == OperacioDuplicat) {
    std::string folder;
    (SourceOnClientDisk() ? TreeViewDuplicat : TreeViewDuplicatServidor)->GetSelectedPath(folder);
    if (folder.empty()) folder = g.DuplicateFolder;
    // The last value says whether the folder is on the server's disk. A duplicate covers the
    // current company, hence scope 0 below.
    execucio_->Desti = {TTipusDesti::Duplicat, IncludeTrailingBackslash(folder), !SourceOnClientDisk()};
    execucio_->Opcions.Abast = 0;
    g.DuplicateFolder = IncludeTrailingBackslash(folder);
  } else {
    execucio_->Opcions = pageOptions();
    // Returns before running_ is set and before the page changes, so the user stays on page 0 and
    // can pick another destination.
    if (!resolveDestination(DiscDesti->SelectedEntry(), execucio_->Desti)) return;
  }
  // A duplicate has no password, and clearing the field keeps one from an earlier backup out of
  // it.
  dades_.Finestra.Contrasenya = dades_.Operacio == OperacioCopia ? Contrasenya->Text() : std::string();
  running_ = true;
  ShowPage(6);
  bool done = false;
  try {
    done = BotoIniciaCopia(dades_, *execucio_);
  } catch (const Exception& e) {
    dades_.Cancelat = true;
    ShowMessageBox(e.Message, dkError, dbOK, 0, Caption());
  }
  // Cleared before page 7 is shown, because finishOperation may set ModalResult and OnCloseQuery
  // refuses to close while it is true.
  running_ = false;
  // A run that returned false is marked as cancelled, so that finishOperation reports a failure
  // even if the byte counters happen to match.
  if (!done) dades_.Cancelat = true;
  ShowPage(7);
}

// ---- restore of a backup -----------------------------------------------------------------

void TZQ7CSDPF::BtInicRecCopClick() {
  const std::string entry = DiscOrg->SelectedEntry();
  const int code = TRmvDskComboDlg::EntryCode(entry);
  if (code == 9999) {
    restoreFromMail();
    return;
  }
  if (code == 9994 || code == 9995 || code == 9996) {
    const std::string& folder = code == 9994 ? cloudDropBox_ : code == 9995 ? cloudGoogleDrive_ : cloudSkyDrive_;
    dades_.CarpetaOrigen = IncludeTrailingBackslash(folder) + CloudBackupSubfolder + "\\";
  } else if (entry.size() >= 10) {
    dades_.CarpetaOrigen = entry.substr(7, 3);
  } else {
    SoundBeep(48);
    return;
  }
  // Tells restoreSet and the Back button that these sets come from a folder and belong to the
  // list.
  dades_.PerCorreu = false;
  dades_.Grups = ListHeaderFiles(dades_.CarpetaOrigen, "*." + dades_.ExtensioCapcalera);
  if (dades_.Grups.empty()) {
    dades_.Finestra.ShowMessage(537, dkError, dbOK, Tag, 0);
    return;
  }
  fillSetList();
  ShowPage(3);
  // Needs the list filled and the page shown; it sets the buttons for the first set.
  selectSetRow(1);
}

namespace {

// Unlike WithoutTrailingBackslash it accepts both separators and removes several of them, but
// leaves a single character, so "/" remains "/".
std::string WithoutFolderSeparator(std::string Folder) {
  while (Folder.size() > 1 && (Folder.back() == '/' || Folder.back() == '\\')) Folder.pop_back();
  return Folder;
}

}  // namespace

// Receives a set by e-mail and prepares it for restoring. The first file must be the set's header
// with its ".001" volume beside it. A set that belongs to a company continues on page 4; other
// types start at once.
void TZQ7CSDPF::restoreFromMail() {
  TZQ7GLOB& g = *ZQ7GLOB;
  const TUserPop3Account account = UserPop3Account();
  if (SecureMailModuleNeeded(account.Server) && SecureMailModuleCheck && !SecureMailModuleCheck()) return;
  std::vector<std::string> files;
  try {
    files = RunMailReception(0, account.Server, account.User, account.Password);
  } catch (const std::exception& e) {
    Application->ProcessMessages();
    ShowMessageBox(e.what(), dkError, dbOK, 0, Caption());
    return;
  }
  Application->ProcessMessages();
  if (files.empty()) return;
  const std::string header = files.front();
  const size_t slash = header.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : header.substr(0, slash + 1);
  const std::string name = header.substr(slash == std::string::npos ? 0 : slash + 1);
  dades_.CarpetaOrigen = folder;
  // Drops the last four characters, the dot and a three-letter extension. A name too short for
  // that gives an empty set name, which the check below rejects. That check's length test comes
  // first, so taking the last four characters cannot fail.
  dades_.NomGrup = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
  // A message whose first attachment is no set header (program code, set
  // code, company) restores nothing: its files go, nothing is written.
  if (dades_.NomGrup.size() < 7 || UpperCase(name.substr(name.size() - 4)) != "." + dades_.ExtensioCapcalera ||
      !FileExists(folder + dades_.NomGrup + ".001")) {
    for (const std::string& f : files) DeleteFile(f);
    RemoveDir(WithoutFolderSeparator(folder));
    ShowMessageBox(CaptionTextOr(0, "El mensaje no contiene una copia de seguridad."), dkError, dbOK, 0, Caption());
    return;
  }
  for (size_t i = 1; i < files.size(); ++i) {
    // Only the set's header and volume are kept for the restore.
    const std::string other = UpperCase(files[i].substr(files[i].find_last_of("/\\") + 1));
    if (other != UpperCase(dades_.NomGrup + ".001")) DeleteFile(files[i]);
  }
  // A seven-character name ends in a two-digit company, taken from position 5; a longer one ends
  // in three digits. With "P" for program code and "S" for set code, "PPSSS07" gives "07" and
  // "PPSSS015" gives "015".
  NumeroEmpresa->SetText(dades_.NomGrup.size() == 7 ? dades_.NomGrup.substr(5, 2)
                                                      : dades_.NomGrup.substr(dades_.NomGrup.size() - 3));
  // Reset first, so nothing from an earlier message remains. restoreSet takes the date,
  // description and user prefix from it, as a mailed set has no row in sets_.
  mailSet_ = TGrupDades();
  ReadSetHeader(dades_, name, mailSet_);
  tipusGrup_ = mailSet_.Tipus;
  dades_.PerCorreu = true;
  // Types 0 and 2 are restored into a company, so the user chooses which. For the others
  // BtnRestauCpClick skips its question and goes straight to the restore.
  if (tipusGrup_ != 0 && tipusGrup_ != 2) {
    BtnRestauCpClick();
    return;
  }
  // The set's own company, used again if the user empties the field on page 4.
  NumeroEmpresa->Tag = ValInt(NumeroEmpresa->Text());
  CarpDesc->SetCaption(g.DataFolder);
  ShowPage(4);
}

// Stores a received set in the RECIBIDAS folder under the data folder and tells the user where. It
// does nothing unless a mailed set is pending, so the Back button, the end of a restore and the
// closing of the window may each call it.
void TZQ7CSDPF::keepMailedSet() {
  if (!dades_.PerCorreu || dades_.NomGrup.empty()) return;
  try {
    const std::string kept =
        KeepReceivedSet(dades_.CarpetaOrigen, dades_.NomGrup, dades_.ExtensioCapcalera, ZQ7GLOB->DataFolder + "RECIBIDAS\\");
    if (!kept.empty())
      ShowMessageBox("La copia recibida por correo " + dades_.NomGrup + " se ha guardado en " + kept, dkInformation, dbOK, 0,
                     Caption());
  } catch (const Exception& e) {
    ShowMessageBox(e.Message + "\nLa copia recibida sigue en " + dades_.CarpetaOrigen, dkError, dbOK, 0, Caption());
    // On failure PerCorreu and NomGrup are kept, so the set still counts as pending and closing
    // the window tries again. After success both are cleared, and later calls do nothing.
    return;
  }
  dades_.PerCorreu = false;
  dades_.NomGrup.clear();
}

// Reads the header of each name in dades_.Grups and fills the grid. Grups, sets_ and marked_ run
// in parallel: index i is grid row i + 1. Code that removes an entry must remove it from the
// three.
void TZQ7CSDPF::fillSetList() {
  sets_.assign(dades_.Grups.size(), TGrupDades());
  for (size_t i = 0; i < dades_.Grups.size(); ++i) {
    // An entry starts as a copy of the one before it, so a field that ReadSetHeader leaves alone
    // keeps the previous set's value instead of being blank.
    if (i > 0) sets_[i] = sets_[i - 1];
    ReadSetHeader(dades_, dades_.Grups[i], sets_[i]);
  }
  const std::vector<bool> latest = LatestOfGroups(sets_);
  // Refilling drops the marks, since the rows may have moved; the button's letter and text return
  // to "mark all" below for the same reason.
  marked_.assign(sets_.size(), false);
  GridRecCopLis->SetRowCount(static_cast<int>(sets_.size()) + 1);
  for (size_t i = 0; i < sets_.size(); ++i) {
    const TGrupDades& s = sets_[i];
    const int row = static_cast<int>(i) + 1;
    // The order is that of the grid's columns: six to be seen, then the hidden ones the handlers
    // read. Cutting the time to five characters drops the seconds.
    const std::string cells[] = {s.Programa, TrimBoth(s.Descripcio), s.Ejercicio, s.Fecha, s.Hora.substr(0, 5), s.Mida,
                                 dades_.Grups[i], std::to_string(s.Tipus), s.Empresa, s.PrefixUsuari,
                                 latest[i] ? "1" : "0", "", "", ""};
    for (int c = 0; c < 14; ++c) GridRecCopLis->SetCells(c, row, cells[c]);
  }
  Boto2LinRecTotesEmpreses1->SetCaptionLlGran("T");
  Boto2LinRecTotesEmpreses1->SetCaption2Lin(CaptionTextOr(615, "Todas las empresas"));
}

// Enables or disables OK and Delete. With marks present they act on the marked sets, so the
// current row does not matter. Otherwise the row must exist and SetRowRestorable must accept its
// type, name and user prefix.
void TZQ7CSDPF::selectSetRow(int Row) {
  if (AnySetMarked()) {
    BotoRecCop1->SetEnabled(true);
    BotoDELRC->SetEnabled(true);
    return;
  }
  const bool ok = Row > 0 && Row < GridRecCopLis->RowCount() &&
                  SetRowRestorable(ValInt(GridRecCopLis->Cells(7, Row)), GridRecCopLis->Cells(6, Row),
                                   GridRecCopLis->Cells(9, Row));
  BotoRecCop1->SetEnabled(ok);
  BotoDELRC->SetEnabled(ok);
}

bool TZQ7CSDPF::AnySetMarked() const { return std::find(marked_.begin(), marked_.end(), true) != marked_.end(); }

// Marks the eligible sets, or clears them if they were marked. Eligible means type 0, a name that
// starts with this program's code, a prefix this user may restore, and the latest flag, so a
// company is not restored from an older set as well.
void TZQ7CSDPF::Boto2LinRecTotesEmpreses1Click() {
  const std::string code = UpperCase(ZQ7GLOB->ProgramCode);
  int first = -1;
  for (size_t i = 0; i < marked_.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    const std::string name = UpperCase(GridRecCopLis->Cells(6, row));
    const bool eligible = GridRecCopLis->Cells(7, row) == "0" && name.rfind(code, 0) == 0 &&
                          UserMayRestoreDuplicate(GridRecCopLis->Cells(9, row)) && GridRecCopLis->Cells(10, row) == "1";
    // An eligible row flips and the others end up unmarked. A second click therefore clears what
    // the first one marked.
    marked_[i] = eligible && !marked_[i];
    if (marked_[i] && first < 0) first = row;
  }
  GridRecCopLis->Invalidate();
  // No row was marked, either because this click cleared them or because none is eligible. The
  // button returns to "T" and the current row decides about the others again.
  if (first < 0) {
    Boto2LinRecTotesEmpreses1->SetCaptionLlGran("T");
    Boto2LinRecTotesEmpreses1->SetCaption2Lin(CaptionTextOr(615, "Todas las empresas"));
    if (GridRecCopLis->CanFocus()) SetActiveControl(GridRecCopLis);
    selectSetRow(GridRecCopLis->Row());
  } else {
    // The letter changes along with the text, and formKeyPress compares the typed key with it, so
    // T marks and D unmarks.
    Boto2LinRecTotesEmpreses1->SetCaptionLlGran("D");
    Boto2LinRecTotesEmpreses1->SetCaption2Lin(CaptionTextOr(616, "Desmarcar todas"));
    GridRecCopLis->SetRow(first);
    BotoRecCop1->SetEnabled(true);
    SetActiveControl(BotoRecCop1);
  }
}

// Restores the current set, or the marked ones after a single question. For one set that goes into
// a company it just prepares page 4, and BtnRestauCpClick does the rest.
void TZQ7CSDPF::BotoRecCop1Click() {
  TZQ7GLOB& g = *ZQ7GLOB;
  if (!AnySetMarked()) {
    const int row = GridRecCopLis->Row();
    if (row < 1 || !BotoRecCop1->Enabled()) return;
    tipusGrup_ = ValInt(GridRecCopLis->Cells(7, row));
    const std::string header = GridRecCopLis->Cells(6, row);
    // The set's name is the header's name without its extension; restoreSet expects it in
    // dades_.NomGrup.
    dades_.NomGrup = header.substr(0, header.rfind('.'));
    if (g.ProgramName != "KIRVOS" && (tipusGrup_ == 0 || tipusGrup_ == 2)) {
      const std::string company = GridRecCopLis->Cells(8, row);
      // The set's own company is offered as the target and also kept in Tag, as the value to
      // return to if the field is emptied.
      NumeroEmpresa->Tag = ValInt(company);
      NumeroEmpresa->SetText(NormalizeTwoDigitCode(company));
      CarpDesc->SetCaption(g.DataFolder);
      duplicateRow_ = row;
      ShowPage(4);
      return;
    }
    restoreSet(header, tipusGrup_, "", "", true);
    ShowPage(7);
    return;
  }
  const std::string question = Format(messageText(714).c_str(), g.ProgramName.c_str(),
                                      WithoutTrailingBackslash(g.DataFolder).c_str());
  if (ShowMessageBox(question, dkWarning, dbYes | dbNo, 0, Caption()) != mrYes) return;
  LabelEmpresa->SetCaption("");
  LabelEmpresa->SetVisible(true);
  // The last marked row is found beforehand, because restoreSet must be told which set closes the
  // series.
  int last = 0;
  for (size_t i = 0; i < marked_.size(); ++i)
    if (marked_[i]) last = static_cast<int>(i) + 1;
  bool anyFailed = false;
  ShowPage(6);
  for (size_t i = 0; i < marked_.size(); ++i) {
    if (!marked_[i]) continue;
    const int row = static_cast<int>(i) + 1;
    LabelEmpresa->SetCaption(Format(CaptionTextOr(546, "Empresa: %s").c_str(), GridRecCopLis->Cells(1, row).c_str()));
    const std::string header = GridRecCopLis->Cells(6, row);
    dades_.NomGrup = header.substr(0, header.rfind('.'));
    // Type 0 can be written here because the toggle marks no other type. With company and folder
    // empty, no other target is given.
    restoreSet(header, 0, "", "", row == last);
    // A wrong password or a damaged set stops only that set.
    if (dades_.Cancelat && !recuperacio_.ClauIncorrecta && dades_.BytesFets != dades_.TotalBytes) anyFailed = true;
    if (dades_.Cancelat && !running_ && !anyFailed) break;
    dades_.Cancelat = false;
  }
  // The flag is cleared between sets, so a failure is put back at the end. Otherwise page 7 would
  // judge the series by the last set alone.
  if (anyFailed) dades_.Cancelat = true;
  ShowPage(7);
}

// Fills recuperacio_ for one set and runs it. HeaderName just serves to find the set's row;
// dades_.NomGrup must already hold its name. Last marks the set that closes a series and is true
// for a single one.
void TZQ7CSDPF::restoreSet(const std::string& HeaderName, int Tipus, const std::string& Company,
                           const std::string& Folder, bool Last) {
  // Started afresh, so that a wrong-password flag or a summary from the previous set does not
  // carry over.
  recuperacio_ = TZQ7Recuperacio();
  recuperacio_.TipusGrup = Tipus;
  recuperacio_.NumeroEmpresa = Company;
  recuperacio_.CarpDesc = Folder;
  recuperacio_.UltimGrup = Last;
  // A mailed set has its header in mailSet_, and then the search below does not run. If no row is
  // found, the date, description and prefix keep their empty start values.
  const TGrupDades* row = dades_.PerCorreu ? &mailSet_ : nullptr;
  for (size_t i = 0; i < dades_.Grups.size() && !row; ++i)
    if (dades_.Grups[i] == HeaderName && i < sets_.size()) row = &sets_[i];
  if (row) {
    recuperacio_.FilaData = row->Fecha + " - " + row->Hora;
    recuperacio_.FilaDescripcio = TrimBoth(row->Descripcio);
    recuperacio_.PrefixUsuari = TrimBoth(row->PrefixUsuari);
  }
  runRestore();
  // A restored set is gone; one that did not come back is kept.
  if (dades_.PerCorreu) keepMailedSet();
}

// Runs Recupera for what is in recuperacio_, for sets and duplicates alike. It does not show page
// 7: the callers do so, once, after the last set.
void TZQ7CSDPF::runRestore() {
  // The counters start at zero for each set, because success is judged by comparing them.
  // FitxersGrup is emptied so that files of the previous set are not taken up again.
  dades_.NumFitxers = 0;
  dades_.TotalBytes = 0;
  dades_.BytesFets = 0;
  dades_.FitxersGrup.clear();
  dades_.Cancelat = false;
  execucio_->HoraInici = Now();
  // In a series the page is already open, and showing it again would centre the window and move
  // the focus for each set.
  if (pagina_ != 6) ShowPage(6);
  running_ = true;
  try {
    Recupera(dades_, recuperacio_);
  } catch (const Exception& e) {
    // An exception is turned into a cancelled run, so finishOperation reports it as a failure and
    // not as a success with matching counters.
    dades_.Cancelat = true;
    ShowMessageBox(e.Message, dkError, dbOK, 0, Caption());
  }
  running_ = false;
  // Kept when a set names a company to open; in a series a later one replaces an earlier one. The
  // summaries are gathered instead, for finishOperation to show together.
  if (!TrimBoth(recuperacio_.EmpresaAObrir).empty()) EmpresaAObrir = recuperacio_.EmpresaAObrir;
  if (!recuperacio_.Resum.empty()) resums_.push_back(recuperacio_.Resum);
}

// Deletes the marked sets, or the current one, after asking. File names that could not be deleted
// are collected and shown in one message at the end.
void TZQ7CSDPF::BotoDELRCClick() {
  TZQ7GLOB& g = *ZQ7GLOB;
  std::vector<int> rows;
  if (AnySetMarked()) {
    if (ShowMessageBox(Format(messageText(715).c_str(), g.ProgramName.c_str()), dkWarning, dbYes | dbNo, 0,
                       Caption()) != mrYes)
      return;
    for (size_t i = 0; i < marked_.size(); ++i)
      if (marked_[i]) rows.push_back(static_cast<int>(i) + 1);
  } else {
    if (GridRecCopLis->Row() < 1) return;
    if (ShowMessageBox(messageText(716), dkWarning, dbYes | dbNo, 0, Caption()) != mrYes) return;
    rows.push_back(GridRecCopLis->Row());
  }
  std::vector<std::string> failed;
  // From the last row to the first, so that erasing does not shift the ones still to come: for
  // rows 2 and 5, index 4 goes first and index 1 is still the right one. The grid is not refilled
  // until later, so its rows still give the header names.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::string header = GridRecCopLis->Cells(6, *it);
    for (const auto& f : DeleteSetFiles(dades_.CarpetaOrigen, header.substr(0, header.rfind('.')))) failed.push_back(f);
    Application->ProcessMessages();
    const size_t index = static_cast<size_t>(*it - 1);
    dades_.Grups.erase(dades_.Grups.begin() + static_cast<std::ptrdiff_t>(index));
    sets_.erase(sets_.begin() + static_cast<std::ptrdiff_t>(index));
    marked_.erase(marked_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  if (!failed.empty()) {
    std::string list;
    for (const auto& f : failed) list += "\n" + f;
    ShowMessageBox(CaptionTextOr(0, "No se han podido borrar estos ficheros:") + list, dkWarning, dbOK, 0, Caption());
  }
  if (dades_.Grups.empty()) {
    ShowPage(2);
    return;
  }
  fillSetList();
  // rows is in ascending order, so front is the topmost deleted row. After deleting rows 2 and 5
  // of 5, the grid has 4 rows with the titles and row 2 is selected; the limit matters when the
  // end of the list was deleted.
  GridRecCopLis->SetRow(std::min(rows.front(), GridRecCopLis->RowCount() - 1));
  selectSetRow(GridRecCopLis->Row());
}

// Lets the user pick the target company from the list, starting in the folder shown on page 4. The
// folder is taken over from the dialog whatever the answer, while the number changes just when it
// was accepted.
void TZQ7CSDPF::BotoF3InfCopiaSeguridadClick() {
  TZQ7FEMPL w(this);
  w.SetNoDelete(true);
  w.SetOpenCompanyMode(true);
  w.SetDataFolder(CarpDesc->Caption());
  const bool ok = w.ShowModal() == mrOk;
  CarpDesc->SetCaption(w.DataFolder);
  if (ok) {
    std::string number;
    w.DonaResultat(number);
    NumeroEmpresa->SetText(NormalizeTwoDigitCode(number));
  }
}

bool TZQ7CSDPF::ConfirmTargetCompany(const std::string& Company, const std::string& Folder) {
  // "015" is company 15: the person sees the number the files will carry
  // before anything is written.
  const std::string folder = IncludeTrailingBackslash(Folder.empty() ? ZQ7GLOB->DataFolder : Folder);
  // A company counts as existing when its INI table is in the folder. The answer chooses between
  // the two questions: its files will be replaced, or it will be created.
  const bool exists = FileExists(folder + ZQ7GLOB->TablePrefix + "INI" + Company + ".DBF");
  const std::string text =
      exists ? Format(CaptionTextOr(16910, "Se recuperar\xE1 la copia de seguridad en la empresa %s de la carpeta %s, "
                                           "cuyos ficheros se sustituir\xE1n. \xBF" "Desea continuar?")
                          .c_str(),
                      Company.c_str(), folder.c_str())
             : Format(CaptionTextOr(16911, "Se recuperar\xE1 la copia de seguridad en la empresa %s de la carpeta %s, "
                                           "que no existe y se crear\xE1. \xBF" "Desea continuar?")
                          .c_str(),
                      Company.c_str(), folder.c_str());
  return ShowMessageBox(text, dkWarning, dbYes | dbNo, 0, Caption()) == mrYes;
}

// Starts the restore from page 4, or directly for a mailed set that needs no company. The number
// is completed and normalised here too, because a key can start this without the field's OnExit
// having run.
void TZQ7CSDPF::BtnRestauCpClick() {
  const std::string header = dades_.NomGrup + "." + dades_.ExtensioCapcalera;
  if (TrimBoth(NumeroEmpresa->Text()).empty()) NumeroEmpresa->SetText(std::to_string(NumeroEmpresa->Tag));
  const std::string company = NormalizeTwoDigitCode(NumeroEmpresa->Text());
  NumeroEmpresa->SetText(company);
  // The Enter that answers the question is the question's, not the page's.
  keyDownPage_ = -1;
  // Just types 0 and 2 write into a chosen company, so the others are not asked about one.
  if ((tipusGrup_ == 0 || tipusGrup_ == 2) && !ConfirmTargetCompany(company, CarpDesc->Caption())) {
    // The number, selected, to be typed again.
    SetActiveControl(NumeroEmpresa);
    if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
    NumeroEmpresa->SelectAll();
    return;
  }
  restoreSet(header, tipusGrup_, company, CarpDesc->Caption(), true);
  ShowPage(7);
}

// ---- restore of the duplicate ------------------------------------------------------------

void TZQ7CSDPF::TreeViewRecDuplicatChange() {
  // The trees also report changes while other operations are in use; without this test they would
  // overwrite CarpetaOrigen.
  if (dades_.Operacio != OperacioRecuperaDuplicat) return;
  const TZQ7GLOB& g = *ZQ7GLOB;
  const bool server = !SourceOnClientDisk();
  std::string folder;
  (server ? TreeViewRecDuplicatServidor : TreeViewRecDuplicat)->GetSelectedPath(folder);
  if (folder.empty()) folder = g.DuplicateFolder;
  dades_.CarpetaOrigen = IncludeTrailingBackslash(folder);
  std::vector<std::vector<std::string>> lines;
  TGrupDades entry;
  for (const std::string& name :
       ListHeaderFiles(dades_.CarpetaOrigen, g.ProgramCode + "DUP*." + dades_.ExtensioCapcalera, server)) {
    // The file pattern is broad, so each name is checked again, and a header that cannot be read
    // or has no company is left out of the list.
    if (!IsDuplicateHeaderName(name)) continue;
    if (!ReadSetHeader(dades_, name, entry, server) || TrimBoth(entry.Empresa).empty()) continue;
    // Brought to three characters with leading spaces, so that sorting as text follows the
    // numbers: "015" becomes " 15" and "7" becomes "  7". A space sorts before a digit, so " 15"
    // comes before "120".
    std::string company = TrimBoth(entry.Empresa);
    while (company.size() > 2 && company[0] == '0') company.erase(0, 1);
    while (company.size() < 3) company = " " + company;
    lines.push_back({company, entry.NomEmpresa, entry.Ejercicio, entry.Fecha, entry.Hora.substr(0, 5), entry.Mida,
                     entry.PrefixUsuari});
  }
  std::sort(lines.begin(), lines.end());
  // At least two rows, the titles and one more. In an empty folder that second row stays blank,
  // which is why row 1 is cleared here and why the handlers test column 0 before using a row.
  LListaEmpreses->SetRowCount(std::max<int>(2, static_cast<int>(lines.size()) + 1));
  for (int c = 0; c < 7; ++c) LListaEmpreses->SetCells(c, 1, "");
  int remembered = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (int c = 0; c < 7; ++c) LListaEmpreses->SetCells(c, static_cast<int>(i) + 1, lines[i][c]);
    // The company in use is selected if it has a duplicate here. The comparison is by value, so "
    // 15" matches "015".
    if (!TrimBoth(g.CompanyNumber).empty() && ValInt(lines[i][0]) == ValInt(g.CompanyNumber))
      remembered = static_cast<int>(i) + 1;
  }
  if (remembered > 0) LListaEmpreses->SetRow(remembered);
  const int row = remembered > 0 ? remembered : 1;
  const bool ok = !TrimBoth(LListaEmpreses->Cells(0, row)).empty() && UserMayRestoreDuplicate(LListaEmpreses->Cells(6, row));
  RecuperaBtn->SetEnabled(ok);
  BotoDELRD->SetEnabled(ok);
}

// Tells which side the current operation reads from or writes to. Without a data server it is the
// client's disk; otherwise item 1 of that operation's radio group means the server, and an empty
// choice counts as the client.
bool TZQ7CSDPF::SourceOnClientDisk() const {
  if (!ClientServerMode) return true;
  if (dades_.Operacio == OperacioDuplicat) return ClienteoServidorD->ItemIndex() != 1;
  return ClienteoServidorR->ItemIndex() != 1;
}

void TZQ7CSDPF::ClienteoServidorDClick() {
  TZQ7TreeView* shown = SourceOnClientDisk() ? TreeViewDuplicat : TreeViewDuplicatServidor;
  TZQ7TreeView* hidden = shown == TreeViewDuplicat ? TreeViewDuplicatServidor : TreeViewDuplicat;
  hidden->SetVisible(false);
  shown->SetVisible(true);
}

void TZQ7CSDPF::ClienteoServidorRClick() {
  // The chosen side's tree takes the other's place.
  TZQ7TreeView* shown = SourceOnClientDisk() ? TreeViewRecDuplicat : TreeViewRecDuplicatServidor;
  TZQ7TreeView* hidden = shown == TreeViewRecDuplicat ? TreeViewRecDuplicatServidor : TreeViewRecDuplicat;
  // Takes the bounds of the tree being hidden, so the two may be swapped back and forth without
  // the page changing. The list is then read again, because the folder is now on another disk.
  shown->SetBounds(hidden->Left(), hidden->Top(), hidden->Width(), hidden->Height());
  hidden->SetVisible(false);
  shown->SetVisible(true);
  TreeViewRecDuplicatChange();
}

// Restores the chosen duplicate. The blank row of an empty folder is refused here as well, so the
// method does not depend on the button being disabled.
void TZQ7CSDPF::RecuperaBtnClick() {
  const int row = LListaEmpreses->Row();
  if (row < 1 || TrimBoth(LListaEmpreses->Cells(0, row)).empty()) return;
  recuperacio_ = TZQ7Recuperacio();
  recuperacio_.EmpresaDuplicat = TrimBoth(LListaEmpreses->Cells(0, row));
  recuperacio_.FilaData = LListaEmpreses->Cells(3, row) + " - " + LListaEmpreses->Cells(4, row);
  recuperacio_.FilaDescripcio = TrimBoth(LListaEmpreses->Cells(1, row));
  // Tells the restore which disk the folder is on; CarpetaOrigen was set by
  // TreeViewRecDuplicatChange when the folder was chosen.
  recuperacio_.OrigenClient = SourceOnClientDisk();
  recuperacio_.PrefixUsuari = TrimBoth(LListaEmpreses->Cells(6, row));
  runRestore();
  ShowPage(7);
}

void TZQ7CSDPF::BotoDELRDClick() {
  const int row = LListaEmpreses->Row();
  if (row < 1 || TrimBoth(LListaEmpreses->Cells(0, row)).empty()) return;
  if (dades_.Finestra.ShowMessage(553, dkInformation, dbYes | dbNo, Tag, 0) != mrYes) return;
  // The grid shows the number padded with spaces, so it is normalised again to rebuild the name of
  // the set's files: program code, "DUP" and company.
  const std::string company = NormalizeTwoDigitCode(TrimBoth(LListaEmpreses->Cells(0, row)));
  const std::vector<std::string> failed =
      DeleteSetFiles(dades_.CarpetaOrigen, ZQ7GLOB->ProgramCode + "DUP" + company, !SourceOnClientDisk());
  if (!failed.empty()) {
    std::string list;
    for (const auto& f : failed) list += "\n" + f;
    ShowMessageBox(CaptionTextOr(0, "No se han podido borrar estos ficheros:") + list, dkWarning, dbOK, 0, Caption());
  }
  TreeViewRecDuplicatChange();
  // The refill selects the company in use if it finds it; this returns to where the deletion took
  // place. If the last of four duplicates was deleted, row 4 becomes row 3.
  LListaEmpreses->SetRow(std::min(row, LListaEmpreses->RowCount() - 1));
}

// ---- keys ------------------------------------------------------------------------------------

void TZQ7CSDPF::formKeyDown(uint16_t& Key, TShiftState Shift) {
  (void)Shift;
  swallowBackspace_ = false;
  // Remembers on which page the key went down. formKeyPress compares it with the page shown when
  // the character arrives, which may already be another one.
  keyDownPage_ = pagina_;
  // Enter on the duplicates restores the chosen one before the grid moves on.
  if (Key == VK_RETURN && pagina_ == 5 && ActiveControl() == LListaEmpreses && RecuperaBtn->Enabled()) {
    // Handled on key down, so the grid does not see it. By the time the character arrives page 7
    // is shown, and formKeyPress drops it because the page has changed.
    Key = 0;
    RecuperaBtnClick();
    return;
  }
  if (Key != VK_BACK) return;
  TWinControl* active = ActiveControl();
  if (!active) return;
  auto* edit = dynamic_cast<TZQ7Edit*>(active);
  if (edit) {
    // Backspace leaves a field when its whole text is selected or the cursor is at the start with
    // no selection. An empty field meets the first test, 0 being equal to 0. In other positions it
    // deletes as usual.
    const bool allSelected = edit->SelLength() == static_cast<int>(edit->Text().size());
    const bool atStart = edit->SelStart() == 0 && edit->SelLength() == 0;
    if (!allSelected && !atStart) return;
    // Clearing Key here does not stop the character that follows, so formKeyPress is told to drop
    // it; otherwise it would delete the selected text.
    swallowBackspace_ = true;
  }
  if (active->TabOrder() != 0) {
    SelectNext(active, false, true);
    Key = 0;
  }
}

// Handles characters after formKeyDown has seen the key. The order of the tests matters: the Enter
// left over from another page is dropped first, and the general rule that Enter moves to the next
// control comes last.
void TZQ7CSDPF::formKeyPress(char& Key) {
  // The Enter that pressed a button on one page is not the next page's.
  if (Key == '\r' && keyDownPage_ != pagina_) {
    Key = 0;
    return;
  }
  TWinControl* active = ActiveControl();
  const bool onList = active == GridRecCopLis || active == BotoRecCop1;
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(Key)));
  // The big letter of the button works as a shortcut while the list or its OK button has the
  // focus. It is compared in upper case, so "t" works like "T".
  if (onList && Boto2LinRecTotesEmpreses1->Visible() && Boto2LinRecTotesEmpreses1->Enabled() && pagina_ == 3 &&
      std::string(1, up) == Boto2LinRecTotesEmpreses1->CaptionLlGran()) {
    Key = 0;
    Boto2LinRecTotesEmpreses1Click();
    return;
  }
  if (Key == '\r' && pagina_ == 3 && active == GridRecCopLis && BotoRecCop1->Enabled()) {
    Key = 0;
    BotoRecCop1Click();
    return;
  }
  if (Key == 27) {
    Key = 0;
    // Escape acts like the Cancel button of the process page: a run is asked to stop, and the
    // window closes just when nothing is running.
    dades_.Cancelat = true;
    if (!running_) ModalResult = mrCancel;
    return;
  }
  if (Key == 8 && swallowBackspace_) {
    Key = 0;
    swallowBackspace_ = false;
    return;
  }
  swallowBackspace_ = false;
  // In fields and lists Enter moves on as Tab does. Buttons are excluded because Enter presses
  // them, and the list of duplicates because it has its own use for the key.
  if (Key == '\r' && active && !dynamic_cast<TZQ7BotoBase*>(active) && active != LListaEmpreses) {
    Key = 0;
    SelectNext(active, true, true);
  }
}

// Returns the folder as "(de ... )", replacing names from the left with "..." until the text fits
// MaxWidth. Widths come from TextWidth, in whatever unit it shares with MaxWidth.
std::string ShortenDataPath(const std::string& Folder, int MaxWidth,
                            const std::function<int(const std::string&)>& TextWidth) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the end, so that the last name is stored as well. "C:\DATA\APP\" gives
  // "C:", "DATA", "APP" and an empty piece, and joining them again brings back the closing
  // backslash.
  for (size_t i = 0; i <= Folder.size(); ++i)
    if (i == Folder.size() || Folder[i] == '\\') {
      parts.push_back(Folder.substr(start, i - start));
      start = i + 1;
    }
  auto text = [&] {
    std::string t;
    for (size_t i = 0; i < parts.size(); ++i) t += (i ? "\\" : "") + parts[i];
    return "(de " + t + " )";
  };
  // the drive (or the first name) stays; the last piece after a closing "\\" is empty
  for (size_t next = 1; TextWidth(text()) > MaxWidth;) {
    while (next < parts.size() && (parts[next].empty() || parts[next] == "...")) ++next;
    if (next >= parts.size()) break;
    // For "C:\DATA\APP\" the first step gives "C:\...\APP\" and the second "C:\...\...\". After
    // that nothing is left to replace, and the text is returned even if it is still too wide.
    parts[next++] = "...";
  }
  return text();
}

void TZQ7CSDPF::ShortenDataPathLabel() {
  // Measured with the font the label is drawn in. Both labels are created with the same width, so
  // one measurement serves for the two.
  const QFontMetrics metrics(ToQFont(LRutaDadesPrg->Font()));
  const std::string text = ShortenDataPath(ZQ7GLOB->DataFolder, LRutaDadesPrg->Width(), [&](const std::string& T) {
    return metrics.horizontalAdvance(ToQString(T));
  });
  LRutaDadesPrg->SetCaption(text);
  LRutaDadesTots->SetCaption(text);
}
