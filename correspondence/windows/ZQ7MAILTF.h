// The mail and fax composer: one message written and addressed, to one
// recipient or, in serial mode, to every record of a recipients table that
// passes a condition (a send group); and the picker of the user's groups.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QPoint;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTextEdit;
class TAvaluadorBasic;
class TZQ7EditAdjunts;
class TDataSet;
class TZQ7Taula;
class TSystemPrinter;
class QKeyEvent;

// The body as a rich-text document while it is written: what the editor
// does not show (pictures read from a document, fields, tables) travels
// unchanged. The program installs it with the document editor's reader and
// writer; without it the body is plain paragraphs and its pictures, tables
// and links say that they are not built.
class TComposerBodyDocument {
public:
  virtual ~TComposerBodyDocument() = default;
  // Pictures of a loaded body are left out (the composer on its own).
  bool NoImages = false;
  // Raises for a text that is not RTF.
  virtual void Load(const std::string& Rtf) = 0;
  virtual std::string Rtf() const = 0;
  // A picture file at the caret; false when it cannot be read.
  virtual bool InsertPicture(const std::string& FileName) = 0;
  // A new table at the caret, its size asked, then its borders.
  virtual void InsertTable() = 0;
  // The link at the caret changed, or the selection made into a link.
  virtual void Hyperlink(const std::string& Caption) = 0;
};

class TZQ7MAILTF : public QDialog {
public:
  // Hosted: a borderless page of the correspondence window, whose buttons
  // stand for the composer's own.
  explicit TZQ7MAILTF(QWidget* Parent = nullptr, bool Hosted = false);
  ~TZQ7MAILTF() override;
  bool IsHosted() const { return hosted_; }

  // What the host window does for a hosted composer.
  struct THost {
    std::function<void()> ButtonsChanged;
    // After a message was sent or queued: the outbox shown unless it was a letter.
    std::function<void(bool Series, bool ShowOutbox)> Sent;
    std::function<void()> Close;
    std::function<void()> LetterheadChanged;
    // Ctrl+PgUp / Ctrl+PgDn (and PgUp / PgDn) move the host to another page.
    std::function<void(int Delta)> SwitchPage;
    std::function<void()> Help;
    // The host's OK button, which stands for the composer's.
    QPushButton* Ok = nullptr;
  };
  THost Host;
  // The composer's copy of the user's printer settings (letters, letterhead).
  TZQ1ConfiguracioImpressora PrinterConfig;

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
  // Prefilled by another part of the program for one recipient; Kind 0..3
  // chooses the recipients table. Attachments are #3-separated items
  // ("display" #4 "files" or just the files); Subject may name an RTF
  // document that becomes the body or an attachment.
  void FillComposer(const std::string& Number, const std::string& Company, const std::string& Person,
                    const std::string& EMail, const std::string& FaxNumber, const std::string& Address,
                    const std::string& Locality, const std::string& Country, const std::string& Subject,
                    const std::string& Attachments, const std::string& Body, int Kind);
  // An RTF document taken as the message body (asked when it could be
  // either) or as an attachment; false when it was not taken.
  bool TakeRtfDocument(const std::string& FileName);
  // The recipient fields from the current record of Table (a recipients
  // table named TableName).
  void LoadRecipient(TDataSet& Table, const std::string& TableName);
  void ClearRecipient();
  void ClearAttachments();
  // The log check box's default for the program, company and mode.
  bool LogDefault() const;
  // A key of the host's page that the composer handles; true when taken.
  bool HostKey(QKeyEvent* Key);
  // The host's OK or exit button took the focus.
  void HostButtonFocused();
  // The body's spelling from the caret on.
  void SpellingCheck();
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
  // The composer's printer (name, quality, paper, orientation) in the printer panel.
  void ShowPrinterInfo();
  // Letters: the printer set-up on the user's printer, kept as the composer's.
  void BotoConfigurarClick();
  // The body's context menu at At (screen), its items enabled for the selection.
  void PopupMenuPopup(const QPoint& At);
  // The body's picture and table buttons, and its hyperlink item.
  void BotoGRAFICOClick();
  void BotoTABLAClick();
  void InsertHyperlink();
  // The body as the message carries it (RTF).
  std::string BodyRtf() const;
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
  QCheckBox *CheckConfirmarLectura = nullptr, *CheckGravar_a_CRM = nullptr;
  QPushButton *Sortir = nullptr, *Aceptar = nullptr, *BotoFIN = nullptr, *BotoINI = nullptr, *ZQ7BotoDEL = nullptr,
              *ZQ7BotoINS1 = nullptr, *BotoF3 = nullptr, *BotoF2 = nullptr, *BotoF1 = nullptr, *CorreuFax = nullptr,
              *EnviosSerie = nullptr, *BotoAdjunt = nullptr, *BotoConfigurar = nullptr, *BotoGRAFICO = nullptr,
              *BotoTABLA = nullptr;
  QFrame* MarcImpressores = nullptr;
  QLabel *LImp = nullptr, *LPaper = nullptr, *LblNomImpressora = nullptr, *LblQualitat = nullptr, *LblPaper = nullptr,
         *LblOrientacio = nullptr;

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

  void FocusOk();
  void AfterSent();
  void RecipientLookup(bool ByName);
  // The recipient whose number Numero holds, from the chosen recipients table.
  void LoadRecipientByNumber();
  void AddressPicker();
  bool OpenRecipientsOf(TZQ7Taula& Table, int Kind);

  std::unique_ptr<TZQ7Taula> groups_;
  std::unique_ptr<TComposerBodyDocument> body_;
  std::vector<std::pair<QWidget*, int>> steps_;
  bool shown_ = false;
  bool hosted_ = false;
};

// The recipient lookup over the company's recipients tables (Tables[i] open,
// or null): searching by number or, with ByName, by name from Start. Kind
// (1-based) comes in as the table shown first and goes out as the one the
// user chose, which then stands on the chosen record. True when one was
// chosen. Installed by the program; without it F3 says it is not built.
extern std::function<bool(std::vector<TZQ7Taula*>& Tables, int& Kind, bool ByName, const std::string& Start)>
    ComposerRecipientLookup;
// The rich-text body over the composer's editor, installed by the program.
extern std::function<std::unique_ptr<TComposerBodyDocument>(QTextEdit* Body)> ComposerBodyDocument;
// The spelling check of the body, installed by the program.
extern std::function<void(QTextEdit* Body)> ComposerSpellingCheck;
// The printer set-up dialog on Printer, editing the user's printer
// configuration; true when confirmed. Installed by the program.
extern std::function<bool(TSystemPrinter& Printer)> ComposerPrinterSetup;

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
