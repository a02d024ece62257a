// The maintenance button bar at the foot of every data-entry window: fourteen
// buttons whose faces and enabled states follow the phase of work on the
// record, and the record controller behind them (code entry, new record,
// modification, acceptance, cancellation, query by example, navigation,
// deletion, creation by reference).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7MantBar.h"
#include "platform/db/DB.h"

class TZQ7Taula;
class TZQ7DBGrid;
class QLabel;
class TBuscar;
class TZQ7DEdit;
class TZQ7MantBotons;
class TZQ7Pagecontrol;
class TZQ7TabSheet;

// Follows the bar's data source.
class TZQ7BotonsMantenimentDataLink : public TDataLink {
public:
  explicit TZQ7BotonsMantenimentDataLink(TZQ7MantBotons* Bar) : bar_(Bar) {}
  ~TZQ7BotonsMantenimentDataLink() override { bar_ = nullptr; }

protected:
  void DataSetChanged() override;
  void ActiveChanged() override;

private:
  TZQ7MantBotons* bar_;
};

using TZQ7ValidaRegistreEvent = std::function<bool()>;
using TZQ7BorrarEvent = std::function<bool()>;
using TZQ7ActivaBotonsEvent = std::function<bool(TZQ7PosaBotons Posicio)>;
using TZQ1PosicionaImatge = std::function<void(int& ALeft, int& ATop, int& AWidth, int& AHeight)>;
using tZQHOnDibuixaImatge = std::function<bool()>;

class TZQ7MantBotons : public TZQ7MantBotonsBase {
public:
  explicit TZQ7MantBotons(TComponent* Owner);
  ~TZQ7MantBotons() override;

  // -- published
  TDataSource* DataSource() const override { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value);
  TZQ7ValidaRegistreEvent OnValidaRegistre;
  TZQ7BorrarEvent OnClickBorra;
  TZQ7BorrarEvent OnClickBorraDesdeAlta;
  std::function<bool()> OnCrearPerRef;
  TNotifyEvent OnPestanya;
  std::function<bool()> OnPulsaTab;  // kept for windows; never called
  std::function<bool()> OnPulsaBusca;
  TZQ7ActivaBotonsEvent OnActivaBotons;
  TZQ1PosicionaImatge OnPosicionaImatge;
  tZQHOnDibuixaImatge OnDibuixaImatge;
  TControl* TxtBuscando = nullptr;
  void SetLlistaCamps(const std::vector<std::string>& V) { LlistaCamps = V; }
  void SetLlistaTags(const std::vector<std::string>& V) { LlistaTags = V; }
  std::vector<std::string> LlistaCamps, LlistaTags, LlistaCampsDefecte, LlistaValorsDefecte;

  // -- public state beyond the shared one
  bool ConfiguringExtraFields = false;
  int ExtraFieldsParamNumber = 0;
  bool ExtraFieldsParamFlag = false;
  bool ExtraFieldsEnabled = false;
  bool ImagesAllowed = false;
  bool RecordCardMode = false;
  int F2Operation = 0, F4Operation = 0, FinOperation = 0;
  std::function<void(const std::string& Code)> DefaultValuesHook;
  std::string GlobalEditCondition, GridFilter, CurrentImageBase;
  int ImagesButtonLeft = 51;
  int OperationImageLeft = 0;
  int FooterTop = 415, MemoLabelLeft = 32, MemoLeft = 121;
  std::string LookupCaption;
  TZQ7Taula* SearchTable = nullptr;
  std::unique_ptr<TDataSource> SearchSource;
  std::vector<std::string> CriteriaFields, CriteriaValues;
  // The code lookup the search hands over to; ShowCodeLookup unless replaced.
  std::function<int(TBuscar& Lookup)> RunCodeLookup;
  // The modal result of the last code lookup (1 OK, 2 cancel, 0 none yet).
  int LastLookupResult = 0;

  // -- the buttons, left to right
  TZQ7SpeedBotoKv* ExtraFieldsButton = nullptr;
  TZQ7Boto2Lin* GlobalChangeButton = nullptr;
  TZQ7Boto2Lin* ImagesButton = nullptr;
  TZQ7BotoF1* BotoF1 = nullptr;
  TZQ7BotoF2* BotoF2 = nullptr;
  TZQ7BotoF3* BotoF3 = nullptr;
  TZQ7BotoF4* BotoF4 = nullptr;
  TZQ7BotoAnteriorReg* BtnAnterior = nullptr;
  TZQ7BotoSeguentReg* BtnSiguiente = nullptr;
  TZQ7BotoINS* BotoINS = nullptr;
  TZQ7BotoDEL* BtnBorra = nullptr;
  TZQ7BotoINI* BtnCancelar = nullptr;
  TZQ7BotoFIN* BtnUltimo = nullptr;
  TZQ7BotoAceptar* BtnAceptar = nullptr;
  TZQ7BotoSalir* BtnSalir = nullptr;

  TZQ7BotoBase* InsButton() const override { return BotoINS; }
  TZQ7BotoBase* IniButton() const override { return BtnCancelar; }
  TZQ7BotoBase* FinButton() const override { return BtnUltimo; }
  TZQ7BotoKv* OkButton() const override { return BtnAceptar; }
  TZQ7BotoKv* ExitButton() const override { return BtnSalir; }
  TZQ7BotoBase* F2Button() const override { return BotoF2; }

  // -- faces and states
  void ArrangeButtons();
  void SetBounds(int Left, int Top, int Width, int Height) override;
  void DataActiveChanged();
  void ActivaBotons(TZQ7PosaBotons State) override;
  void UpdateControls() override;
  void SetModified(bool Value) override;
  void ResetEntryState() override;
  void SetSearchActive(bool Value) override;
  void SetInsButtonMode(int Mode);
  void SetIniButtonMode(int Mode);
  void SetFinButtonMode(int Mode);
  void SetF3ButtonMode(int Mode);
  void SetF4ButtonMode(int Mode);
  bool IsMaintenancePageActive(bool ExtraFieldPages);
  bool ImagesEnabled();

  // -- the record controller
  void SearchClick() override;
  bool SearchMove(int Direction);  // 0 first, 1 next, 2 previous, 3 last
  void FirstRecord();
  void PriorRecord();
  void NextRecord();
  void LastRecord();
  void GoToFirstField();
  void UndoFieldClick();
  void CancelInsert() override;
  void EndClick();
  void PrintRecordClick();
  // Off the maintenance pages: the global-edit grid printed with its condition.
  void PrintGlobalEdit();
  // The extra-field configuration of the window's file, the table let go
  // meanwhile; after OK the window is asked (1801) to open its designer.
  void ConfigureExtraFields();
  void InsClick();
  void DeleteClick();
  void AcceptClick();
  void AcceptEnter();
  void ExitClick();
  void EnterFields() override;
  bool CreateFromReference(const std::string& NewCode);
  TZQ7Taula* OpenSearchTable();
  void CloseSearchTable();
  void SyncSearchFilter(bool On);
  void ClearDataControls();
  void GoToCodeField();
  void ExtraFieldsButtonClick();
  void GlobalChangeClick();
  // The global-edit configuration window over Grid; its OK applies the
  // condition and the saved layout.
  void ConfigureGlobalEdit(TZQ7DBGrid& Grid);
  void ImagesButtonClick();
  void SaveDefaultValues();
  void DeleteDefaultValues();
  // The record's image in the window's PanellImatge, the three dots of the
  // images button when the record has attachments, and the deletion of the
  // image on screen (asked with 231).
  void ShowRecordImage();
  void UpdateAttachmentMark();
  void DeleteRecordImage();
  // The store's name (folder, file and company part) of a record's Key: the
  // company-only one, or the one shared by every company.
  std::string RecordStoreBase(const std::string& Key, bool CompanyOnly) const;
  bool MaintenanceCanClose(TCustomForm* Window);

  bool ValidateKeyCode(TZQ7DEdit& Edit, bool AllowInsert) override;
  bool ValidateKeyCodeControl(TZQ7DEdit& Edit) override;
  void ChangeKeyCode(TZQ7DEdit& Edit, const std::string& NewCode) override;

  // The page control of the owner form and its active page (null without).
  TZQ7Pagecontrol* PageControl() const;
  TZQ7TabSheet* ActivePage() const;

private:
  void reopenAfterConfiguration(TDataSet* ds);
  void openLookup(bool OnCode, bool CodeTyped);
  void showStartRecordOrCode();
  bool writeRecord();
  void returnToCodeEntry();
  TControl* ownerControl(const std::string& Name) const;
  std::unique_ptr<TZQ7BotonsMantenimentDataLink> link_;
  std::string lookupInitialText_;
  bool deletionTakesImages(const std::string& Code);
  void deleteRecordFiles(const std::string& Code);
  void moveRecordFiles(const std::string& OldCode, const std::string& NewCode, const std::string& ImageBase);
  void copyRecordFiles(const std::string& OldKey, const std::string& NewKey, bool WithImage,
                       const std::string& ImageBase);
  QImage picture_;                  // the record's picture loaded last
  QLabel* pictureLabel_ = nullptr;  // draws it inside the window's Imatge
  int faceIns_ = -1, faceIni_ = -1, faceFin_ = -1, faceF3_ = -1, faceF4_ = -1;
};

// The first bar among Form's components, or null.
TZQ7MantBotons* FindMantBotonsOf(TComponent* Form);
// The form's bar and then its first data grid on the bar's data source; null
// when either is missing.
class TZQ7DBGrid;
TZQ7DBGrid* FindMantGrid(TComponent* Form);

// Whether Value (a field's value) meets the query-by-example Criterion for a
// field of type Type.
bool MatchesSearchCriterion(TFieldType Type, const std::string& Value, const std::string& Criterion);
// Moves DataSet (First, Next, Prior, Last by Direction) to the next record
// meeting every criterion; true when found, else it returns where it was.
bool MatchSearchCriteria(int Direction, const std::vector<std::string>& Fields,
                         const std::vector<std::string>& Values, TDataSet& DataSet);

// Lets the table-control component open and close the button bars' search
// tables and close the data grids' searches with a window's tables.
void InstallMaintenanceTableControl();
// Lets the code lookup delete a record's image and attachments with it, as
// the bar's deletion does (installed by InstallMaintenanceTableControl too).
void InstallLookupRecordDeletion();
