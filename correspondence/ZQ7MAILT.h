// The composer's logic: the user's SMTP account, the spool writer that turns
// one message into an outbox entry (sent at once without a shared outbox),
// the dispatch of one message to one recipient, a serial run over the
// records of a recipients table that pass a condition, "mailto:" links, and
// the users' send groups.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TDataSet;
class TZQ7Taula;
struct ZQ7EstrucCamp;

// ---- the user's account -----------------------------------------------------

struct TUserSmtpAccount {
  std::string Server, User, Password, Address;
  bool LogIn = false;
};
// The current user's row of the users table; an address left empty is the
// company's, else "\"Sin especificar\"".
TUserSmtpAccount GetUserSmtpAccount();

// ---- one message ------------------------------------------------------------

// The message record handed to the spool writer.
struct tZQ7EnvDadesSpooler {
  std::string Empresa, Persona, Fax, Referencia, TipoEnvio;
  bool EnvioSerie = false;
  TDateTime FechaHora = 0;
  std::string CarpetaSpool, EMail;
  bool FicheroMayusculas = true;
  uint8_t Medio = 0;  // 0 e-mail, 1 fax, 2 letter
  std::string Texto, Asunto, Origen, Domicilio, Localidad, Pais;
  bool Previsualizar = false;
  int32_t NumEnvios = 0;
  std::string NomPDF, Adjuntos;
  bool ConfirmarLectura = false;
  int32_t IdiomaPortada = 0;
};

// The mail spool base name of the user (the part files of a message).
std::string ComposerSpoolBaseName();
void DeleteComposerSpoolFiles();

// Writes the spool file of Message into the outbox folder of Table (FileName
// empty: a new "FX_" file, its bare name returned; set: the entry names that
// file) and appends its entry. Without a shared outbox the entry is sent at
// once; an interactive sending that failed removes entry and file and gives
// false. A letter (Table unused) gets a temporary file, its full path returned.
bool WriteSpoolFile(TZQ7Taula& Table, const tZQ7EnvDadesSpooler& Message, std::string& FileName);

// The look at a message before it is queued (the message record's
// Previsualizar): its spool file and the lines of its outbox entry. The
// answer 5 sends it on; anything else drops it. Installed by the windows.
struct TSpoolPreviewRequest {
  std::string SpoolFile, Title, SenderName, SenderCompany;
  uint8_t Medio = 0;
  int32_t Count = 0;
  std::string Address, Person, Company, Subject;
};
extern std::function<int(const TSpoolPreviewRequest& Request)> SpoolPreviewHook;

// One message to one recipient.
struct TCorrespondence {
  uint8_t Medio = 0;
  uint8_t SourceKind = 0;
  bool FicheroMayusculas = true;
  std::string TablePrefix, Number;
  std::string Company, Person, Fax, EMail, Address, Locality, Country;
  std::string Subject, Body;
  bool LogToCrm = false, ReadReceipt = false;
  std::string TipoEnvio = "A";
  bool Preview = false;
  int32_t NumEnvios = 0;
  bool EnvioSerie = false;
  std::string NomPDF;
  std::vector<std::string> Attachments;  // path #2 display name
  int32_t IdiomaPortada = 0;
  std::string SpoolName;  // in and out: the run's shared spool file
};

// Whether the spool folder is in use for an e-mail of SourceKind (the direct
// kinds 2 to 6 and 8 to 10 are sent at once).
bool IsDirectKind(int SourceKind);
bool IsOrdinaryKind(int SourceKind);

// Queues (or sends at once) an e-mail or fax. True when it was dispatched or
// passed over; PassedOver then says why a recipient got nothing (no address,
// an address beginning with "-", an outbox that does not open), empty
// otherwise. False when the writer refused. With LogToCrm a queued message
// gets its entry in the correspondence log.
bool SendCorrespondence(TCorrespondence& C, std::string* PassedOver = nullptr);

// ---- serial sending ---------------------------------------------------------

struct TSerialRecipient {
  std::string Number, Company, Person, EMail, Fax;
};
struct TSerialOutcome {
  int Passing = 0;  // records that passed the condition
  int Sent = 0;     // messages queued or sent
  std::vector<std::string> PassedOver;  // "number company: reason"
  bool Stopped = false;  // the writer refused: the run ended there
};
// Raised for a condition that does not evaluate or is no Boolean.
struct TConditionError {
  std::string Message;
};
// Every record of Recipients (an open table named TableName, whose field map
// gives the recipient's fields; EMailField, when not empty, the field that
// holds the address) for which Condition holds (empty: every record) gets
// Message with its own recipient data; the recipients share one spool file.
// A body with merge fields is merged with each record (ComposerBodyMerge),
// and each recipient then gets a spool file of his own.
TSerialOutcome SendSerialRun(TDataSet& Recipients, const std::string& TableName, const std::string& Condition,
                             const std::string& EMailField, TCorrespondence Message,
                             const std::function<void(int Done)>& Progress = {});
// The merge of a body's fields over the records of Recipients, installed by
// the program: given the body, it returns the run's merger, which fills the
// fields from the current record ("??" questions asked once for the run, "?"
// ones for each record) and gives false when the user cancelled the questions.
using TBodyMerger = std::function<bool(std::string& Body)>;
extern std::function<TBodyMerger(const std::string& Body, TDataSet& Recipients, const std::string& TableName)>
    ComposerBodyMerge;
// Whether a body holds merge fields.
bool HasMergeFields(const std::string& Body);

// Whether Condition evaluates to a Boolean over the current record of
// Recipients (under TableName); the error text otherwise.
bool CheckCondition(TDataSet& Recipients, const std::string& TableName, const std::string& Condition,
                    std::string* Error = nullptr);

// The closing text of a serial run: the count and the recipients passed over.
std::string SerialOutcomeText(const TSerialOutcome& Outcome);

// ---- mailto links -----------------------------------------------------------

struct TMailtoLink {
  std::string Address, Subject, Body;  // Windows-1252
};
// "mailto:" addresses "?" name=value "&" ...: subject and body taken,
// percent escapes decoded (UTF-8 text turned into Windows-1252, other bytes
// as they are), "+" kept. The addresses of "to=" join the address list.
TMailtoLink ParseMailto(const std::string& Link);

// An RTF document holding Text (CR LF or LF ends a paragraph), Arial 11.
std::string PlainTextToRtfDocument(const std::string& Text);
// Whether an RTF document shows no text.
bool IsRtfBodyEmpty(const std::string& Rtf);

// ---- send groups --------------------------------------------------------------

extern const std::vector<ZQ7EstrucCamp> SendGroupsStructure;

struct TSendGroup {
  std::string Number;  // "1".."9"
  std::string Name, File, Condition, EMailField;
};
// The send groups table of the data root (program code + "GEF.DBF"):
// created when missing, an older one without G_CAMPO brought up to date
// (left as it is when it cannot be had exclusively), then opened.
void OpenSendGroupsTable(TZQ7Taula& Table);
// G_CAMPO added to an open or closed table at Table's location, rows kept.
void UpgradeSendGroupsTable(TZQ7Taula& Table);
// The user's group Number; false when there is none (0 is no group).
bool FindSendGroup(TZQ7Taula& Table, char User, const std::string& Number, TSendGroup& Group);
// Stores the group of the user (edited when there, else appended); nothing
// for group 0 or an empty number.
void StoreSendGroup(TZQ7Taula& Table, char User, const TSendGroup& Group);
// The user's groups in number order, those without name and condition left out.
std::vector<TSendGroup> ListSendGroups(TZQ7Taula& Table, char User);
