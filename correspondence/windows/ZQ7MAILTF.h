// The mail and fax composer: one message written and addressed, to one
// recipient or, in serial mode, to every record of a recipients table that
// passes a condition (a send group); and the picker of the user's groups.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTextEdit;
class TAvaluadorBasic;
class TZQ7EditAdjunts;
class TZQ7Taula;

class TZQ7MAILTF : public QDialog {
public:
  explicit TZQ7MAILTF(QWidget* Parent = nullptr);
  ~TZQ7MAILTF() override;

  // composer state
  int Medio = 0;  // 0 e-mail, 1 fax, 2 letter
  int SourceKind = 0;
  bool EnvioSerie = false;
  int RecipientKind = 1;
  bool FicheroMayusculas = true;
  int IdiomaPortada = 0;
  int Step = 5, PreviousStep = 5;
  bool Composing = true;
  bool OutboxAvailable = false, ReadReceiptSupported = false;
  std::string SmtpServer;
  // The result of the last sending, for whoever opened the window.
  bool Sent = false;
  std::string LastOutcome;

  // Prefilled as a "mailto:" link fills it.
  void FillFromMailto(const std::string& Link);
  void SetEMailAddress(const std::string& Text);
  void SetSourceKind(int Kind);
  void SetMedium(int Medium);
  void SetSerialMode(bool On);
  void ActivateStep(int NewStep);
  void ResetComposer();
  void FocusNextEmpty();
  void FocusNextGroupField();
  int MediumForRecipient() const;
  void AddAttachment(const std::string& Display, const std::vector<std::string>& Files);
  std::string AttachmentPath(int Index) const;

  // actions
  bool ValidateMessage();
  bool SendMessage(bool Preview);
  bool SendSingle(bool Preview);
  void AceptarClick();
  void BotoFINClick();
  void BotoINIClick();
  void BotoF3Click();
  void SortirClick();
  void ZQ7BotoDELClick();
  void CorreuFaxClick();
  void EnviosSerieClick();
  void LoadSendGroup();
  void SaveSendGroup();
  void ComboFicheroChange();
  // The recipients table names offered in ComboFichero.
  std::vector<std::string> RecipientTables;
  // The field picker of the expression language (the designer's), which F3
  // opens in the sending condition; the program installs it.
  static std::function<std::string(TAvaluadorBasic& Evaluator, const std::string& Initial, QWidget* Parent)>
      PickConditionField;

  QLabel *Titol1 = nullptr, *Titol2 = nullptr;
  QLabel *LEmpresa = nullptr, *LPersona = nullptr, *LFax = nullptr, *LAdreca = nullptr, *LabelDom = nullptr,
         *LabelLocalidad = nullptr, *LPais = nullptr, *LAsunto = nullptr, *LAdjuntar = nullptr, *LTexte = nullptr,
         *LNumGrup = nullptr, *LNomGrup = nullptr, *LFichero = nullptr, *LComboCampoEMail = nullptr,
         *LCondicion = nullptr;
  QLineEdit *Numero = nullptr, *Empresa = nullptr, *Persona = nullptr, *Fax = nullptr, *AddrEMail = nullptr,
            *Domicilio = nullptr, *Localidad = nullptr, *NomPais = nullptr, *Asunto = nullptr, *NumGrup = nullptr,
            *NomGrup = nullptr, *EditCondicion = nullptr;
  QComboBox *ComboFichero = nullptr, *ComboCampoEmail = nullptr;
  TZQ7EditAdjunts* EditAdjunts = nullptr;
  QTextEdit* RTFEdit = nullptr;
  QGroupBox *RadioGEnvio = nullptr, *SeleccionCARTA = nullptr, *SeleccionFAX = nullptr;
  QButtonGroup *EnvioButtons = nullptr, *CartaButtons = nullptr, *FaxButtons = nullptr;
  QCheckBox* CheckConfirmarLectura = nullptr;
  QPushButton *Sortir = nullptr, *Aceptar = nullptr, *BotoFIN = nullptr, *BotoINI = nullptr, *ZQ7BotoDEL = nullptr,
              *ZQ7BotoINS1 = nullptr, *BotoF3 = nullptr, *BotoF2 = nullptr, *BotoF1 = nullptr, *CorreuFax = nullptr,
              *EnviosSerie = nullptr, *BotoAdjunt = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void reject() override;

private:
  void Build();
  void OpenTables();
  bool KeyDown(QWidget* Sender, int Key, Qt::KeyboardModifiers Mods);
  int StepOf(QObject* Widget) const;
  void FocusFirst(std::initializer_list<QWidget*> Widgets);
  bool CanFocus(QWidget* W) const;
  std::string BodyRtf() const;
  bool BodyEmpty() const;
  void SetBodyRtf(const std::string& Rtf);
  void Say(const std::string& Text, int Kind);
  void UpdateCaptions();
  std::string ChosenTable() const;
  // The chosen recipients table of the company, opened in Table.
  bool OpenRecipients(TZQ7Taula& Table);
  // The sending condition evaluates to a Boolean (an empty one too).
  bool ConditionValid();
  // F3 in the condition: a field of the recipients table picked and put in at the caret.
  void PickConditionFieldInto();

  std::unique_ptr<TZQ7Taula> groups_;
  std::vector<std::pair<QWidget*, int>> steps_;
  bool shown_ = false;
};

// The picker of the user's send groups over the open groups table; the
// chosen number, empty when the user left without choosing.
class TZQ7GEFF : public QDialog {
public:
  TZQ7GEFF(TZQ7Taula& Groups, char User, QWidget* Parent = nullptr);
  std::string Chosen;
  QTableWidget* Lista = nullptr;
  QPushButton *Aceptar = nullptr, *Sortir = nullptr;
  void AceptarClick();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
std::string PickSendGroup(TZQ7Taula& Groups, char User, QWidget* Parent = nullptr);

// One set of an e-mail backup in the composer: Subject and the set's files
// (header and data) as one attachment, sent at once with the marker of
// SourceKind (2 to 6). Address comes in as the previous set's and goes out
// as the one the user sent to; true when sent.
bool SendBackupSetByMail(const std::string& Subject, int SourceKind, const std::vector<std::string>& Files,
                         std::string& Address);

// A "mailto:" link clicked in a document opens the composer on its address.
void InstallComposerLinks();

// The pages a listing wrote beside the user's mail spool name (Base + ".001"
// on) in the composer as one attachment named Subject; true when sent.
bool ComposeListingPages(const std::string& Subject, const std::string& Base);
