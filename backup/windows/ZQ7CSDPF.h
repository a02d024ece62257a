// The backup window: one window for the four data-safety operations
// (backup, duplicate of the data, restore of a backup, restore of the
// duplicate), its pages, the progress display and the restore password
// prompt. The runs themselves are the backup logic's; this window gives them
// their choices and answers their questions.
#pragma once

#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPDades.h"
#include "backup/ZQ7CSDPLlista.h"
#include "backup/ZQ7CSDPRecupera.h"
#include "platform/ui/windows/Forms.h"

class TLabel;
class TPanel;
class TTimer;
class TZQ7Boto2Lin;
class TZQ7BotoBase;
class TZQ7CheckBox;
class TZQ7Edit;
class TZQ7GroupBox;
class TZQ7RadioGroup;
class TZQ7SGrid;
class TZQ7TreeView;
class TRmvDskComboDlg;
class TCDBurner;

class TZQ7CSDPF : public TForm {
public:
  explicit TZQ7CSDPF(TComponent* Owner);
  ~TZQ7CSDPF() override;

  // Prepares a fresh window for a restore (2) or the restore of the
  // duplicate (3); false when the preparation cancelled it.
  bool PrepareOperation(uint8_t Operation, bool Lock);
  // Prepares it for a backup (0) or a duplicate (1).
  void PrepareBackup(uint8_t Operation);
  void ShowPage(int Page);
  int PaginaActual() const { return pagina_; }
  // The company to open when the window has closed; two blanks: none.
  std::string EmpresaAObrir = "  ";
  // Called once a page is shown (the program that runs the window tells
  // whoever started it).
  std::function<void(int Page)> OnPageShown;
  TZQ7DUPDades& Dades() { return dades_; }

  // Page 0.
  TPanel* PanellFerCopia;
  TLabel* TitolCopiaSeguretat;
  TZQ7GroupBox* MarcDesti;
  TRmvDskComboDlg* DiscDesti;
  TZQ7CheckBox* CheckBoxBorrarDiskette;
  TLabel* LDiscNecess;
  TLabel* LNdiscs;
  TZQ7RadioGroup* RadioGrupCopia;
  TLabel* LRutaDadesPrg;
  TLabel* LRutaDadesTots;
  TZQ7GroupBox* MarcINCLUIR;
  TZQ7CheckBox* CheckDatos;
  TZQ7CheckBox* Orden;
  TZQ7CheckBox* CheckImagenesEMPRESASELECCIONADA;
  TZQ7CheckBox* CheckImagenesTODASLASEMPRESAS;
  TZQ7CheckBox* CheckDissDoc;
  TZQ7CheckBox* CheckTerminales;
  TZQ7CheckBox* CheckIncidenciasLumera;
  TZQ7GroupBox* MarcSeguritat;
  TZQ7Edit* Contrasenya;
  TZQ7BotoBase* Button3;
  TZQ7BotoBase* BtIniciaCop;
  // Page 1.
  TPanel* PanellFerDuplicat;
  TLabel* TitolDuplicat;
  TLabel* Numero;
  TLabel* Concepte;
  TLabel* LCarpDesti;
  TZQ7TreeView* TreeViewDuplicat;
  // With a data server: its disks' folders, and the side the duplicate goes to.
  TZQ7TreeView* TreeViewDuplicatServidor;
  TZQ7RadioGroup* ClienteoServidorD;
  TZQ7BotoBase* Button5;
  TZQ7BotoBase* BtIniciaDup;
  // Page 2.
  TPanel* PanellRecuperaCopia;
  TLabel* TitolRecCopia;
  TRmvDskComboDlg* DiscOrg;
  TZQ7BotoBase* ZQ7BotoSalir1;
  TZQ7BotoBase* BtInicRecCop;
  // Page 3.
  TPanel* PanellRecuperaCopia1;
  TLabel* Label1;
  TZQ7SGrid* GridRecCopLis;
  TZQ7BotoBase* BotoAtras1;
  TZQ7BotoBase* BotoRecCop1;
  TZQ7BotoBase* BotoDELRC;
  TZQ7Boto2Lin* Boto2LinRecTotesEmpreses1;
  // Page 4.
  TPanel* PanellRecuperaCopia2;
  TLabel* LEDest;
  TZQ7Edit* NumeroEmpresa;
  TLabel* CarpDesc;
  TZQ7BotoBase* BtnAtras;
  TZQ7BotoBase* BtnRestauCp;
  TZQ7BotoBase* BotoF3InfCopiaSeguridad;
  // Page 5.
  TPanel* PanellRecuperaDuplicat;
  TLabel* LabEmpresa;
  TZQ7TreeView* TreeViewRecDuplicat;
  // With a data server: the duplicates of its disks, and the side chosen.
  TZQ7TreeView* TreeViewRecDuplicatServidor;
  TZQ7RadioGroup* ClienteoServidorR;
  TZQ7SGrid* LListaEmpreses;
  TZQ7BotoBase* CancelRD;
  TZQ7BotoBase* RecuperaBtn;
  TZQ7BotoBase* BotoDELRD;
  // Pages 6 and 7.
  TPanel* PanellProces;
  TLabel* TitProces;
  TLabel* Mensaje;
  TLabel* LabelNumArch;
  TLabel* LabelTiempo;
  TLabel* LKbCopiats;
  TLabel* LabelEmpresa;
  TPanel* ProgressBar1;
  TPanel* ProgressFill;
  // The moving bar shown instead of the counters while the data server works.
  TPanel* ProgressBarCS;
  TPanel* ProgressBlockCS;
  TTimer* TimerCS;
  TZQ7BotoBase* Cancelar;
  TZQ7BotoBase* Salir;

  // The page's handlers, as the keys and buttons reach them.
  void BtIniciaCopClick();
  void BtInicRecCopClick();
  void BotoRecCop1Click();
  void BotoDELRCClick();
  void Boto2LinRecTotesEmpreses1Click();
  void BtnRestauCpClick();
  void BotoF3InfCopiaSeguridadClick();
  void RecuperaBtnClick();
  void BotoDELRDClick();
  void TreeViewRecDuplicatChange();
  void ClienteoServidorRClick();
  void ClienteoServidorDClick();
  void ShortenDataPathLabel();
  // False only with a data server whose disk ("Disco Servidor") the duplicate
  // or the restore of the duplicate works on.
  bool SourceOnClientDisk() const;
  void DiscDestiChange();
  bool AnySetMarked() const;
  // Asks whether the set goes into company Company (as the files will
  // carry it) of Folder; Yes is true.
  bool ConfirmTargetCompany(const std::string& Company, const std::string& Folder);

private:
  void buildBackupPage();
  void buildDuplicatePage();
  void buildRestorePages();
  void buildDuplicateRestorePage();
  void buildProcessPage();
  void installHooks();
  void showProgress(bool WithBytes);
  void showServerWorking(bool Working);
  void setProgressMax();
  void fillSetList();
  void selectSetRow(int Row);
  // The source page's e-mail entry: a set received through the mail reception.
  void restoreFromMail();
  // Moves a received set that was not restored to the data folder's
  // "RECIBIDAS" and says where; the message is gone from the server.
  void keepMailedSet();
  void restoreSet(const std::string& HeaderName, int Tipus, const std::string& Company, const std::string& Folder,
                  bool Last);
  // Runs the restore the record describes behind the progress page.
  void runRestore();
  void finishOperation();
  void writeEndLog();
  void loadLastSettings();
  void saveLastSettings();
  void updateDiskCount();
  // KIRVOS backs up only its open file: the other scopes are greyed out;
  // without the data files the one-company scopes and the indexes are too.
  void updateScopeChoices();
  TZQ7OpcionsCopia pageOptions() const;
  bool resolveDestination(const std::string& Entry, TZQ7Desti& Desti);
  void addCloudEntries(TRmvDskComboDlg* Combo);
  void formKeyDown(uint16_t& Key, TShiftState Shift);
  void formKeyPress(char& Key);
  std::string messageText(uint16_t Number) const;

  TZQ7DUPDades dades_;
  std::unique_ptr<TZQ7ExecucioCopia> execucio_ = std::make_unique<TZQ7ExecucioCopia>();
  TZQ7Recuperacio recuperacio_;
  int pagina_ = -1;
  int tipusGrup_ = 0;
  bool bloquejarPrimer_ = false;
  std::string carpetaDupAnterior_;
  std::vector<TGrupDades> sets_;
  std::vector<bool> marked_;
  std::string cloudDropBox_, cloudGoogleDrive_, cloudSkyDrive_;
  std::unique_ptr<TCDBurner> burner_;
  bool running_ = false;
  bool swallowBackspace_ = false;
  int keyDownPage_ = -1;
  int duplicateRow_ = -1;
  // The set received by e-mail, as its header lists it.
  TGrupDades mailSet_;
  bool restoredCompany_ = false;
  // What each restored set of the run did, said at the end.
  std::vector<std::string> resums_;
};

// "(de FOLDER )" for a label MaxWidth wide: while the text is wider, the
// leftmost folder name after the drive not yet replaced becomes "..."
// (C:\A\B\C\ gives C:\...\B\C\, then C:\...\...\C\), until none is left.
std::string ShortenDataPath(const std::string& Folder, int MaxWidth,
                            const std::function<int(const std::string&)>& TextWidth);

// The restore's password prompt.
class TZQ7CSDPPF : public TForm {
public:
  explicit TZQ7CSDPPF(TComponent* Owner);
  TZQ7Edit* Password;
  std::string ContrasenyaIntroduida;
};
