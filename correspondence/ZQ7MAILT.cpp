/*
 * Takes a composed message to its destination: a letter to the printer, a fax or ordinary e-mail
 * through the outbox table, and other e-mail straight to the SMTP server. SendCorrespondence makes
 * that choice, and SendSerialRun calls it for each recipient who passes a condition. Page files
 * under ComposerSpoolBaseName feed the spool file that WriteSpoolFile builds, and they are deleted
 * once the message or the whole run is done. The globals EnvioInteractivo and CierreAutomatico are
 * changed during a send and put back even on an exception. The rest reads mailto links, wraps
 * plain text as RTF and keeps each user's numbered send groups.
 */
#include "correspondence/ZQ7MAILT.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <unistd.h>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/OutboxEntry.h"
#include "correspondence/MailMime.h"
#include "correspondence/RecipientTables.h"
#include "correspondence/RtfHtml.h"
#include "correspondence/RecipientText.h"
#include "correspondence/ZQ7COCRM.h"
#include "correspondence/ZQ7MAILI.h"
#include "correspondence/ZQ7SMTP.h"
#include "correspondence/ZQ7SPOOL.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// A blank name or a field the table lacks reads as empty text, so callers can read older tables
// without testing first.
std::string FieldText(TDataSet& T, const std::string& Name) {
  if (Trim(Name).empty()) return {};
  TField* f = T.FindField(Name);
  return f ? Trim(f->AsString()) : std::string();
}

std::string CompanyField(const char* Name) {
  TDataSet* c = ZQ7GLOB->CompanySettings;
  if (!c || !c->Active()) return {};
  TField* f = c->FindField(Name);
  return f ? Trim(f->AsString()) : std::string();
}

// True leaves queued messages in the outbox for sending elsewhere; false makes WriteSpoolFile send
// them itself right after queueing.
bool SharedOutbox() { return ZQ7GLOB->OwnSpoolFolder; }

}  // namespace

// ---- the user's account -----------------------------------------------------

TUserSmtpAccount GetUserSmtpAccount() {
  // The account comes from the first row whose code is the current user's letter. Without such a
  // row the server stays empty and only the address is filled in below.
  TUserSmtpAccount a;
  TZQ7Taula users(nullptr);
  TZQ7Taula* t = &users;
  OpenTableByNumber(t, 0);
  const std::string letter(1, ZQ7GLOB->UserLetter);
  for (users.First(); !users.Eof(); users.Next()) {
    if (FieldText(users, "U_CODIGO") != letter) continue;
    a.Address = FieldText(users, "U_E_MAIL");
    a.Server = FieldText(users, "U_S_SMTP");
    // Both columns must exist before a login is considered, and a password that unscrambles to
    // blanks leaves LogIn unset.
    if (users.FindField("U_U_SMTP") && users.FindField("U_CL_SMTP")) {
      a.User = FieldText(users, "U_U_SMTP");
      a.Password = UnscrambleText(FieldText(users, "U_CL_SMTP"));
      a.LogIn = !Trim(a.Password).empty();
    }
    break;
  }
  users.Close();
  // A user without an address sends under the company's; the line after it makes sure the sender
  // is not blank even when that is missing too.
  if (Trim(a.Address).empty()) a.Address = CompanyField("I_E_MAIL");
  if (Trim(a.Address).empty()) a.Address = "\"Sin especificar\"";
  return a;
}

// ---- one message ------------------------------------------------------------

std::string ComposerSpoolBaseName() {
  // where the listings write the pages they send
  const std::string folder = ClientServerMode ? TempFolder() : ZQ7GLOB->DataFolder;
  // With the prefix "AB" and the user letter "C" the name ends in "ABEMLC", so users who share a
  // folder keep separate page files.
  return folder + ZQ7GLOB->TablePrefix + "EML" + Trim(std::string(1, ZQ7GLOB->UserLetter));
}

// Removes the composer's files of every extension. A serial run must not call this before its last
// recipient, since the pages may still be needed.
void DeleteComposerSpoolFiles() {
  const std::string base = ComposerSpoolBaseName();
  // The search results are joined to this folder again before deletion. If the base had no
  // separator, npos + 1 wraps to 0 and the folder is empty.
  const std::string folder = base.substr(0, base.find_last_of("\\/") + 1);
  TZQ1SearchRec search;
  for (int r = ZQ1FindFirst(base + ".*", 0, search, false); r == 0; r = ZQ1FindNext(search, false))
    ZQ1DeleteFile(folder + search.Name, false);
  ZQ1FindClose(search, false);
}

namespace {

// The old page files ".C01" on: each message prints its own.
void DeleteComposerSpoolCopies() {
  // The narrower pattern spares the ".HTM" page, which PrintMessageCover looks for right after
  // this call.
  const std::string base = ComposerSpoolBaseName();
  const std::string folder = base.substr(0, base.find_last_of("\\/") + 1);
  TZQ1SearchRec search;
  for (int r = ZQ1FindFirst(base + ".C??", 0, search, false); r == 0; r = ZQ1FindNext(search, false))
    ZQ1DeleteFile(folder + search.Name, false);
  ZQ1FindClose(search, false);
}

// The cover sheet of a fax or letter as the page files ".C01" on (an HTML
// page stands for it when there is one).
void PrintMessageCover(const tZQ7EnvDadesSpooler& M) {
  DeleteComposerSpoolCopies();
  if (ZQ1FileExists(ComposerSpoolBaseName() + ".HTM", false)) return;
  if (!MessagePrintHooks.PrintCoverSheet) throw Exception("The cover sheet of a fax or letter is not built into this program");
  MessagePrintHooks.PrintCoverSheet(M);
}

// The message as it will go, shown before it is queued; true when confirmed.
bool PreviewBeforeQueueing(const tZQ7EnvDadesSpooler& M, const std::string& SpoolPath) {
  if (!MessagePrintHooks.PrintSpoolDocument)
    throw Exception("The outbox preview of a message before it is queued is not built into this program");
  TSpoolPrintRequest q;
  q.SpoolFile = SpoolPath;
  // Medio 0 is e-mail here and anything else is labelled as a fax; letters do not come this far,
  // because WriteSpoolFile returns before its preview.
  q.Title = " " + CaptionTextOr(M.Medio == 0 ? 1312 : 1313, M.Medio == 0 ? "Correo electr\xF3nico" : "Fax");
  q.SenderName = ZQ7GLOB->UserName;
  q.Destination = 1;
  q.Medium = M.Medio;
  q.Count = M.NumEnvios;
  q.WithFinishButton = true;
  q.Address = Trim(M.Fax + " " + M.EMail);
  q.Person = M.Persona;
  q.Company = M.Empresa;
  q.SenderCompany = CompanyField("I_EMPRESA");
  q.Subject = M.Asunto;
  // 5 is the one answer that counts as confirmed, the same value that SpoolPreviewHook must
  // return.
  return MessagePrintHooks.PrintSpoolDocument(q) == 5;
}

}  // namespace
// When set, this replaces the outbox print preview in WriteSpoolFile. An answer other than 5 drops
// the message.
std::function<int(const TSpoolPreviewRequest& Request)> SpoolPreviewHook;

// FileName goes in and out. Empty asks for a new spool file and gets its name; a name already
// there is reused, which is how a serial run shares one file. False means the message was not
// confirmed, or its sending failed while EnvioInteractivo is on.
bool WriteSpoolFile(TZQ7Taula& Table, const tZQ7EnvDadesSpooler& Message, std::string& FileName) {
  const tZQ7EnvDadesSpooler m = Message;
  const bool letter = m.Medio == 2;
  if (m.Medio == 1 && !SharedOutbox())
    throw Exception("A fax needs the user's own spool folder, from which the fax service sends it");
  // A letter uses the temporary folder because PrintLetter passes a table that was never opened or
  // given a folder.
  const std::string folder = letter ? IncludeTrailingPathDelimiter(TempFolder()) : IncludeTrailingPathDelimiter(Table.Subdir());
  bool written = false;
  if (FileName.empty()) {
    const std::string full = ZQ1GetTempFileNameEx(folder, letter ? "KvTMP" : "FX_", false);
    if (full.empty()) throw Exception("No se puede crear el fichero del mensaje en " + folder);
    FileName = ExtractFileName(full);
    // The cover pages must exist before the sections are written, since the content refers to them
    // by BaseName.
    if (m.Medio != 0) PrintMessageCover(m);
    TSpoolContent content;
    content.Medio = m.Medio;
    content.Texto = m.Texto;
    content.NomPDF = m.NomPDF;
    content.Adjuntos = m.Adjuntos;
    content.BaseName = ComposerSpoolBaseName();
    try {
      WriteSpoolSections(folder + FileName, content);
    } catch (...) {
      ZQ1DeleteFile(folder + FileName, false);
      // The half-written file is gone, so its name is cleared too; otherwise the caller could
      // reuse or log a missing file.
      FileName.clear();
      throw;
    }
    written = true;
    // a letter's spool file is for the log: its full path, no outbox entry
    if (letter) {
      FileName = folder + FileName;
      return true;
    }
  }
  if (m.Previsualizar) {
    const auto drop = [&] {
      // Only a file made by this call is removed. A reused one belongs to the outbox entries of
      // earlier recipients as well.
      if (written) ZQ1DeleteFile(folder + FileName, false);
      FileName.clear();
    };
    TSpoolPreviewRequest r;
    r.SpoolFile = folder + FileName;
    r.Title = m.Medio == 0 ? "Correo Electr\xF3nico" : "Fax";
    r.SenderName = ZQ7GLOB->UserName;
    r.SenderCompany = CompanyField("I_EMPRESA");
    r.Medio = m.Medio;
    r.Count = m.NumEnvios;
    r.Address = Trim(m.Fax + " " + m.EMail);
    r.Person = m.Persona;
    r.Company = m.Empresa;
    r.Subject = m.Asunto;
    int answer = 0;
    try {
      // the program's own preview window, else the outbox print preview
      answer = SpoolPreviewHook ? SpoolPreviewHook(r) : (PreviewBeforeQueueing(m, r.SpoolFile) ? 5 : 0);
    } catch (...) {
      drop();
      throw;
    }
    if (answer != 5) {
      // looked at and not confirmed: nothing is queued
      drop();
      return false;
    }
  }

  TOutboxEntry e;
  e.Medio = m.Medio;
  e.EMail = m.EMail;
  e.Fax = m.Fax;
  e.TipoEnvio = m.TipoEnvio;
  e.Persona = m.Persona;
  e.Empresa = m.Empresa;
  e.Asunto = m.Asunto;
  e.Origen = m.Origen;
  e.EnvioSerie = m.EnvioSerie;
  e.FicheroMayusculas = m.FicheroMayusculas;
  e.ConfirmarLectura = m.ConfirmarLectura;
  e.FechaHora = m.FechaHora;
  // The entry holds the bare file name; the folder is added again when the file is sent.
  e.SpoolFile = FileName;
  e.SharedOutbox = SharedOutbox();
  e.UserLetter = ZQ7GLOB->UserLetter;
  e.SendingCompany = CompanyField("I_EMPRESA");
  e.SendingUserName = ZQ7GLOB->UserName;
  AppendOutboxEntry(Table, e, SpoolNow());

  bool result = true;
  if (!SharedOutbox()) {
    const TUserSmtpAccount a = GetUserSmtpAccount();
    // Saved because the sending needs it set to true; the old value returns on both the normal
    // path and the exception path.
    const bool keep = CierreAutomatico;
    CierreAutomatico = true;
    // The values to send are read back from the entry just appended, so Table must still stand on
    // that row here.
    const std::string to = Trim(Table.FieldByName("S_TELFAX")->AsString());
    const std::string path = folder + Trim(Table.FieldByName("S_FICH")->AsString());
    // Only 'S' counts as sent; any other answer goes to WriteOutboxOutcome below.
    char sent = 'O';
    try {
      sent = SendSpoolMessage(a.Server, a.LogIn ? 1 : 0, a.User, a.Password,
                              Trim(Table.FieldByName("S_ORIGEN")->AsString()), to,
                              Trim(Table.FieldByName("S_ASUNTO")->AsString()), MapPath(path));
    } catch (...) {
      CierreAutomatico = keep;
      throw;
    }
    CierreAutomatico = keep;
    if (sent != 'S') {
      // a serial run keeps the entry in error; one message is not queued
      if (EnvioInteractivo && !m.EnvioSerie && written) FileName.clear();
      WriteOutboxOutcome(Table, sent, EnvioInteractivo, folder);
      // While EnvioInteractivo is off, as SendSerialRun sets it, a refused message still gives
      // true and the run goes on to the next recipient.
      result = !EnvioInteractivo;
    }
  }
  // In a series the page files stay until SendSerialRun removes them at its end.
  if (result && !m.EnvioSerie) DeleteComposerSpoolFiles();
  return result;
}

namespace {

// Builds the start of the subject by which a receiving program recognises a produced set: kind 4
// puts "@T@" before the subject. Kind 9 adds the table prefix and a blank, and a kind not named
// here gets no marker.
std::string SubjectMarker(int Kind) {
  switch (Kind) {
    case 2: return "@@@";
    case 3: return "@D@";
    case 4: return "@T@";
    case 5: return "@E@";
    case 6: return "@I@";
    case 8: return "@C@";
    case 9: return "@O@" + ZQ7GLOB->TablePrefix + " ";
    default: return {};
  }
}

// An e-mail that does not go through the outbox: its body as HTML in one
// column, its pictures inline. What the SMTP server answered the progress
// window says; the result is true once the message was handed over.
bool SendAtOnce(const TCorrespondence& C, const TUserSmtpAccount& Sender) {
  // The two lists run in parallel: names[i] is the name under which files[i] is sent.
  std::vector<std::string> files, names;
  for (const std::string& a : C.Attachments) {
    if (Trim(a).empty()) continue;
    // An attachment is a path, optionally followed by byte 2 and a name. Whatever follows a second
    // byte 2 is cut off two lines below, and without a name the path serves as one.
    const size_t two = a.find('\2');
    const std::string path = a.substr(0, two);
    std::string name = two == std::string::npos ? std::string() : a.substr(two + 1);
    name = name.substr(0, name.find('\2'));
    files.push_back(path);
    names.push_back(name.empty() ? path : name);
  }
  // nothing leaves without what it should carry
  if (files.size() > 10)
    throw Exception("Un correo enviado al momento lleva como m\xE1ximo 10 ficheros adjuntos; este lleva " +
                    IntToStr(static_cast<int>(files.size())) + ". No se ha enviado.");
  const std::string dir = MakeTempFolder("zq-mailt");
  if (dir.empty()) throw Exception("No se puede crear la carpeta temporal del mensaje");
  const std::string folder = dir;
  std::vector<std::string> pictures;
  try {
    // A blank body becomes an empty RTF document, so that the converter gets RTF either way.
    const std::string rtf = Trim(C.Body).empty() ? PlainTextToRtfDocument("") : C.Body;
    const size_t before = files.size();
    std::string html = RtfToHtml(rtf, folder, ZQ7GLOB->ProgramCode + "IMG" + std::string(1, ZQ7GLOB->UserLetter), 0,
                                 files, names);
    // RtfToHtml appends the pictures it wrote to files. With two attachments, before is 2 and
    // everything from index 2 on is a temporary picture to delete later.
    pictures.assign(files.begin() + static_cast<long>(before), files.end());
    const std::string w = IntToStr(CourierLineWidth());
    // The replacement looks for the literal tag "<body>", so it depends on RtfToHtml writing that
    // tag without attributes. The closing tags below must match the table opened here.
    html = StringReplace(html, "<body>",
                         "<body style=\"width: " + w +
                             "px;\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" style=\"width: " + w +
                             "px;\"><tr><td align=\"left\" valign=\"top\" style=\"width: " + w +
                             "px; display: inline-block;\">",
                         rfReplaceAll);
    html = StringReplace(html, "</body>", "</td></tr></table></body>", rfReplaceAll);
    SendMailMessage(Sender.Server, Sender.LogIn ? 1 : 0, Sender.User, Sender.Password, Sender.Address, C.EMail,
                    SubjectMarker(C.SourceKind) + C.Subject, files, names, html);
  } catch (...) {
    // The pictures go first because rmdir only removes an empty folder. The exception then
    // continues to the caller, with the attachments left in place.
    for (const std::string& p : pictures) std::remove(p.c_str());
    rmdir(dir.c_str());
    throw;
  }
  for (const std::string& p : pictures) std::remove(p.c_str());
  rmdir(dir.c_str());
  DeleteComposerSpoolFiles();
  // a produced set was made for this message only
  if (C.SourceKind >= 2 && C.SourceKind <= 10)
    for (const std::string& a : C.Attachments) {
      const std::string path = a.substr(0, a.find('\2'));
      if (!Trim(path).empty()) ZQ1DeleteFile(path, false);
    }
  return true;
}

}  // namespace

namespace {

// A letter is printed (or previewed): its cover sheet with the text, then
// the page copies; a logged letter keeps its spool file in the log only.
bool PrintLetter(TCorrespondence& C) {
  tZQ7EnvDadesSpooler m;
  m.FechaHora = SpoolNow();
  m.Medio = 2;
  m.Empresa = C.Company;
  m.Persona = C.Person;
  m.Referencia = C.Subject;
  m.Domicilio = C.Address;
  m.Localidad = C.Locality;
  m.Pais = C.Country;
  m.Texto = C.Body;
  m.Asunto = C.Subject;
  m.IdiomaPortada = C.IdiomaPortada;
  m.NomPDF = C.NomPDF;
  // Both hooks are tested before their first use, so a program without printing raises before any
  // page is made.
  if (!MessagePrintHooks.PrintMailCopies) throw Exception("Printing a letter is not built into this program");
  if (!Trim(C.Body).empty()) {
    if (!MessagePrintHooks.PrintCoverSheet) throw Exception("The cover sheet of a letter is not built into this program");
    MessagePrintHooks.PrintCoverSheet(m);
  } else {
    // With no text there is no new cover sheet, and pages left by an earlier letter must not be
    // printed with this one.
    DeleteComposerSpoolCopies();
  }
  // The mark is cleared first so that PreviewPrinted, asked below, speaks of this letter alone.
  if (MessagePrintHooks.ClearPreviewPrinted) MessagePrintHooks.ClearPreviewPrinted();
  const bool result = MessagePrintHooks.PrintMailCopies(C.Preview ? 1 : 0, C.NumEnvios);
  // a previewed letter reached paper only when the preview printed it
  const bool printed = C.Preview ? MessagePrintHooks.PreviewPrinted && MessagePrintHooks.PreviewPrinted() : result;
  if (C.LogToCrm && printed) {
    TZQ7Taula none(nullptr);
    std::string file;
    // For a letter WriteSpoolFile returns before it touches the table, so an unopened one will do.
    // The file comes back as a full path and is deleted once it has been logged.
    WriteSpoolFile(none, m, file);
    LogCorrespondence(file, false, {C.TablePrefix, C.Number, C.Subject, C.Company, C.Person,
                                    Trim(C.Address + " " + C.Locality), C.Medio});
    ZQ1DeleteFile(file, false);
  }
  if (result && !C.EnvioSerie) DeleteComposerSpoolFiles();
  return result;
}

}  // namespace

// These kinds skip the outbox even when a spool folder is set. Kind 7 is neither direct nor
// ordinary.
bool IsDirectKind(int K) { return (K >= 2 && K <= 6) || (K >= 8 && K <= 10); }
bool IsOrdinaryKind(int K) { return K <= 1 || K >= 11; }

// True with a reason in PassedOver means this recipient was skipped, so a caller that counts
// messages must look at the reason before the result. False means not confirmed or not sent, and a
// serial run stops on it.
bool SendCorrespondence(TCorrespondence& C, std::string* PassedOver) {
  if (PassedOver) PassedOver->clear();
  auto passOver = [&](const std::string& Why) {
    if (PassedOver) *PassedOver = Why;
    return true;
  };
  tZQ7EnvDadesSpooler m;
  m.FechaHora = SpoolNow();
  const TUserSmtpAccount sender = GetUserSmtpAccount();
  if (C.Medio == 2) return PrintLetter(C);

  // Said before anything is queued or sent (a shared outbox is sent later, elsewhere).
  if (C.Medio == 0)
    if (const std::string bad = AddressWithControlCharacters(C.EMail); !bad.empty())
      return passOver(StringReplace(
          CaptionTextOr(19764, "la direcci\xF3n \xAB%s\xBB contiene caracteres de control"), "%s", bad, rfReplaceAll));
  // A fax goes through the outbox in any case. An e-mail does so only when a spool folder is set
  // and its kind is not a direct one.
  const bool queued = C.Medio == 1 || (!Trim(ZQ7GLOB->SpoolFolder).empty() && !IsDirectKind(C.SourceKind));
  if (!queued) return SendAtOnce(C, sender);

  const std::string email = Trim(C.EMail);
  if (C.Medio == 0 && email.empty()) return passOver("sin direcci\xF3n de correo electr\xF3nico");
  // The line above has already turned away an empty address, so the first character exists.
  if (C.Medio == 0 && email[0] == '-') return passOver("la direcci\xF3n " + email + " empieza por \"-\"");
  if (C.Medio == 1 && Trim(KeepDigitsAndCommas(C.Fax)).empty()) return passOver("sin n\xFAmero de fax");

  auto outbox = OpenSpoolTable(ZQ7GLOB->SpoolFolder, false, false);
  if (!outbox || !outbox->Active())
    return passOver("no se puede abrir la bandeja de salida de " + ZQ7GLOB->SpoolFolder);

  std::string body = C.Body;
  // The body may stay blank only for an e-mail that has a PDF and no attachments; in other cases a
  // blank one becomes an empty RTF document.
  if (Trim(body).empty() && (C.Medio == 1 || Trim(C.NomPDF).empty() || !C.Attachments.empty()))
    body = PlainTextToRtfDocument("");
  m.Empresa = C.Company;
  m.Persona = C.Person;
  m.Fax = KeepDigitsAndCommas(C.Fax);
  m.Referencia = C.Subject;
  m.TipoEnvio = C.TipoEnvio;
  m.EnvioSerie = C.EnvioSerie;
  m.CarpetaSpool = outbox->Subdir();
  m.EMail = C.EMail;
  m.FicheroMayusculas = C.FicheroMayusculas;
  m.Medio = C.Medio;
  m.Texto = body;
  m.Asunto = C.Subject;
  m.Origen = sender.Address;
  m.Previsualizar = C.Preview;
  m.NumEnvios = C.NumEnvios;
  m.NomPDF = C.NomPDF;
  std::string joined;
  // Attachments are joined by byte 3, while byte 2 still parts path and name inside each one.
  // Empty entries are dropped, so no two separators meet.
  for (const std::string& a : C.Attachments) {
    if (a.empty()) continue;
    if (!joined.empty()) joined += '\3';
    joined += a;
  }
  // The limit applies to the joined text, separators included.
  if (joined.size() > 10000) throw Exception("La lista de ficheros adjuntos pasa de 10.000 caracteres");
  m.Adjuntos = joined;
  m.ConfirmarLectura = C.ReadReceipt;
  m.IdiomaPortada = C.IdiomaPortada;
  // SpoolName carries the spool file's name both ways; SendSerialRun passes it on to the next
  // recipient when the text is the same for all.
  const bool result = WriteSpoolFile(*outbox, m, C.SpoolName);
  // Built after the call, which may have filled in SpoolName, and before the table is closed.
  const std::string spoolFile = IncludeTrailingPathDelimiter(outbox->Subdir()) + C.SpoolName;
  outbox->Close();
  // the message is out: a log entry that fails is said, not the sending undone
  if (result && C.LogToCrm && !C.SpoolName.empty())
    LogCorrespondence(spoolFile, true, {C.TablePrefix, C.Number, C.Subject, C.Company, C.Person,
                                        C.Medio == 1 ? m.Fax : C.EMail, C.Medio});
  return result;
}

// ---- serial sending ---------------------------------------------------------

namespace {

// Ties a condition to the recipients' table so it can be evaluated again on each row. The
// evaluator is given the address of Aliases, so an object of this type must stay where it was
// built, and Recipients must outlive it.
struct TConditionRun {
  TLlistaAliases Aliases;
  TAval3 Evaluator;
  std::string Formula;
  TConditionRun(TDataSet& Recipients, const std::string& TableName, const std::string& Condition) {
    // Fields are addressed by the first five letters of the table's name in capitals: "clients"
    // becomes "CLIEN".
    Aliases.AddAlias(UpperCase(Copy(TableName, 1, 5)), &Recipients, true);
    Evaluator.SetLlistaAliases(&Aliases);
    Formula = TranslateConditionWords(Trim(Condition));
  }
  // Raises TConditionError for an error or a value that is no Boolean.
  bool Holds() {
    // No condition means that every recipient passes.
    if (Trim(Formula).empty()) return true;
    TValor v;
    try {
      v = Evaluator.EvaluateText(Formula);
    } catch (const std::exception& e) {
      // Evaluation errors are turned into the one type that CheckCondition catches.
      throw TConditionError{e.what()};
    }
    if (v.VarType() != varBoolean) throw TConditionError{"la condici\xF3n no da un valor l\xF3gico"};
    return v.AsBoolean();
  }
};

}  // namespace

// Tries the condition on the current row. True means that it can be evaluated and gives a Boolean,
// not that the row fulfils it.
bool CheckCondition(TDataSet& Recipients, const std::string& TableName, const std::string& Condition,
                    std::string* Error) {
  try {
    TConditionRun run(Recipients, TableName, Condition);
    run.Holds();
    return true;
  } catch (const TConditionError& e) {
    if (Error) *Error = e.Message;
  }
  return false;
}

std::function<TBodyMerger(const std::string& Body, TDataSet& Recipients, const std::string& TableName)>
    ComposerBodyMerge;

// MERGEFIELD is the field instruction inside the RTF; the search minds letter case.
bool HasMergeFields(const std::string& Body) { return Body.find("MERGEFIELD") != std::string::npos; }

// Sends Message to each recipient who passes Condition and reports the counts. The table is walked
// from its first row and is left where the loop ended.
TSerialOutcome SendSerialRun(TDataSet& Recipients, const std::string& TableName, const std::string& Condition,
                             const std::string& EMailField, TCorrespondence Message,
                             const std::function<void(int Done)>& Progress) {
  TBodyMerger merger;
  if (HasMergeFields(Message.Body)) {
    // Raised before the first recipient, so a message with unfilled fields goes to nobody.
    if (!ComposerBodyMerge) throw Exception("The merge of the message's fields for each recipient is not installed");
    merger = ComposerBodyMerge(Message.Body, Recipients, TableName);
  }
  TSerialOutcome out;
  const TRecipientFields map = RecipientFieldNames(Copy(TableName, 1, 5));
  // A field named by the caller wins over the table's usual e-mail field.
  const std::string emailField = Trim(EMailField).empty() ? map.EMail : Trim(EMailField);
  TConditionRun condition(Recipients, TableName, Condition);
  // Marks the copies as part of a series, which keeps WriteSpoolFile and PrintLetter from deleting
  // page files that the next recipient needs.
  Message.EnvioSerie = true;
  Message.SpoolName.clear();
  const bool keep = EnvioInteractivo;
  // Off during the run so that one refused message does not end it; the old value returns on both
  // ways out.
  EnvioInteractivo = false;
  try {
    for (Recipients.First(); !Recipients.Eof(); Recipients.Next()) {
      if (!condition.Holds()) continue;
      ++out.Passing;
      // Each recipient starts from the untouched Message, so no name or address carries over from
      // the row before.
      TCorrespondence c = Message;
      c.Number = FieldText(Recipients, map.Number);
      c.Company = FieldText(Recipients, map.Company);
      c.Person = FieldText(Recipients, map.Person);
      c.EMail = CleanEMailList(FieldText(Recipients, emailField));
      c.Fax = KeepDigitsAndCommas(FieldText(Recipients, map.Fax));
      c.Address = FieldText(Recipients, map.Address);
      c.Locality = FieldText(Recipients, map.Locality);
      c.Country = FieldText(Recipients, map.Country);
      c.IdiomaPortada = static_cast<int32_t>(StrToIntDef(FieldText(Recipients, map.Language), 0));
      // An e-mail needs an address and a fax needs a number; a letter, Medio 2, is not held back
      // here. Without an address the merge is skipped, and SendCorrespondence then gives the
      // reason.
      const bool noAddress = c.Medio == 0 ? Trim(c.EMail).empty() : c.Medio == 1 && Trim(c.Fax).empty();
      if (merger && !noAddress) {
        // each recipient's own text needs its own spool file; one that gets
        // nothing is asked no questions
        c.SpoolName.clear();
        // The merger writes this recipient's text into the copy's body; false from it ends the
        // run.
        if (!merger(c.Body)) {
          out.Stopped = true;
          break;
        }
      }
      std::string why;
      const bool ok = SendCorrespondence(c, &why);
      // The reason is looked at first because a recipient passed over also returns true and would
      // otherwise be counted as sent.
      if (!why.empty()) {
        out.PassedOver.push_back(Trim(c.Number + " " + c.Company) + ": " + why);
      } else if (ok) {
        ++out.Sent;
        if (!merger) Message.SpoolName = c.SpoolName;  // the next recipients share the file
      } else {
        out.Stopped = true;
        break;
      }
      // Reports the recipients who passed the condition so far, including those passed over.
      if (Progress) Progress(out.Passing);
    }
  } catch (...) {
    EnvioInteractivo = keep;
    throw;
  }
  EnvioInteractivo = keep;
  if (out.Sent > 0) DeleteComposerSpoolFiles();
  return out;
}

// Lines are parted by a carriage return alone. With 5 passing and 3 sent the first line says "3 de
// 5", and the recipients passed over follow with their reasons.
std::string SerialOutcomeText(const TSerialOutcome& O) {
  std::string t = "Mensajes enviados: " + IntToStr(O.Sent) + " de " + IntToStr(O.Passing) + ".";
  if (!O.PassedOver.empty()) {
    t += "\rSin enviar (" + IntToStr(static_cast<int>(O.PassedOver.size())) + "):";
    for (const std::string& p : O.PassedOver) t += "\r" + p;
  }
  if (O.Stopped) t += "\rEl env\xEDo se interrumpi\xF3.";
  return t;
}

// ---- mailto links -----------------------------------------------------------

namespace {

// -1 marks a character that is no hexadecimal digit, which PercentDecode then leaves as it is.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string& S) {
  std::string out;
  for (size_t i = 0; i < S.size(); ++i) {
    // Both digits must lie inside the text, so a "%" or "%4" at the end stays literal. "%41" gives
    // 4 * 16 + 1 = 65, the letter A.
    if (S[i] == '%' && i + 2 < S.size()) {
      const int h = HexValue(S[i + 1]), l = HexValue(S[i + 2]);
      if (h >= 0 && l >= 0) {
        out += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    out += S[i];
  }
  // links are written in UTF-8; anything else stays byte for byte
  bool utf8 = true, high = false;
  for (size_t i = 0; i < out.size() && utf8;) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // n is the number of continuation bytes the lead byte announces, or -1 for a byte that cannot
    // begin a character: 0xC3 announces one, 0xE2 two.
    int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (n < 0) utf8 = false;
    if (n > 0) high = true;
    // Each following byte must have the form 10xxxxxx and lie inside the text. "%F1" alone
    // announces three bytes that are missing, so it stays the single byte F1.
    for (int k = 1; utf8 && k <= n; ++k)
      if (i + k >= out.size() || (static_cast<unsigned char>(out[i + k]) & 0xC0) != 0x80) utf8 = false;
    i += static_cast<size_t>(n < 0 ? 1 : n + 1);
  }
  // Pure ASCII needs no conversion; "%C3%B1" passes the test and is converted from UTF-8.
  return utf8 && high ? Utf8ToAnsi(out) : out;
}

}  // namespace

TMailtoLink ParseMailto(const std::string& Link) {
  TMailtoLink l;
  std::string s = Trim(Link);
  // The scheme is optional and its letter case does not matter, so a bare address is accepted too.
  if (LowerCase(Copy(s, 1, 7)) == "mailto:") s.erase(0, 7);
  const size_t q = s.find('?');
  std::vector<std::string> addresses;
  // The link is split while still encoded and each piece is decoded afterwards, so an encoded "&"
  // or "?" inside a value does not cut it.
  if (!Trim(s.substr(0, q)).empty()) addresses.push_back(PercentDecode(s.substr(0, q)));
  if (q != std::string::npos) {
    std::string rest = s.substr(q + 1);
    while (!rest.empty()) {
      const size_t amp = rest.find('&');
      const std::string pair = rest.substr(0, amp);
      rest = amp == std::string::npos ? std::string() : rest.substr(amp + 1);
      const size_t eq = pair.find('=');
      const std::string name = LowerCase(pair.substr(0, eq));
      const std::string value = eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
      // A repeated subject or body replaces the one before, while each "to" adds an address. Other
      // names, such as cc, are ignored.
      if (name == "subject") l.Subject = value;
      else if (name == "body") l.Body = value;
      else if (name == "to" && !Trim(value).empty()) addresses.push_back(value);
    }
  }
  for (const std::string& a : addresses) l.Address += (l.Address.empty() ? "" : ";") + a;
  // Commas become semicolons first, so CleanEMailList gets a single kind of separator: "x,y" with
  // "to=z" arrives as "x;y;z".
  l.Address = CleanEMailList(StringReplace(l.Address, ",", ";", rfReplaceAll));
  return l;
}

namespace {

std::string RtfText(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // These three characters are RTF syntax and would otherwise open a group or a control word.
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (u >= 128) {
      static const char* hex = "0123456789abcdef";
      // Bytes from 128 up are written as a code in the page the document's header declares, 1252:
      // byte F1 becomes \'f1.
      out += "\\'";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string PlainTextToRtfDocument(const std::string& Text) {
  std::string body;
  std::string line;
  auto flush = [&](bool Par) {
    body += RtfText(line);
    if (Par) body += "\\par\r\n";
    line.clear();
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r') {
      // A carriage return and line feed pair is one break, so "a\r\nb" gives two paragraphs and
      // not three.
      if (i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      flush(true);
    } else if (c == '\n') {
      flush(true);
    } else {
      line += c;
    }
  }
  // The last line gets no mark of its own because the closing text on the next line adds it.
  flush(false);
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\plain\\f0\\fs22 " + body + "\\par}";
}

bool IsRtfBodyEmpty(const std::string& Rtf) {
  if (Trim(Rtf).empty()) return true;
  // A picture or embedded object is content even without any text, so it is looked for before the
  // text is extracted.
  if (Rtf.find("\\pict") != std::string::npos || Rtf.find("\\object") != std::string::npos) return false;
  try {
    return Trim(HtmlToPlainText(RtfToHtml(Rtf))).empty();
  } catch (const std::exception&) {
    return false;  // no RTF: its text is the body
  }
}

// ---- send groups --------------------------------------------------------------

const std::vector<ZQ7EstrucCamp> SendGroupsStructure = {
    {"G_USUARIO", 1, 1, 0}, {"G_GRUPO", 1, 1, 0},   {"G_NOMBRE", 1, 30, 0},
    {"G_FICHERO", 1, 3, 0}, {"G_CONDIC", 1, 100, 0}, {"G_CAMPO", 1, 10, 0}};

namespace {

std::string SendGroupsFolder() { return ZQ7GLOB->DataRoot; }
std::string SendGroupsName() { return ZQ7GLOB->ProgramCode + "GEF.DBF"; }

// Closes the table before moving it to the groups file, since folder and name are set for the next
// opening. It leaves the table closed.
void PlaceSendGroupsTable(TZQ7Taula& Table) {
  if (Table.Active()) Table.Close();
  Table.ServerSide = false;
  Table.SetSubdir(SendGroupsFolder());
  Table.SetTableName(SendGroupsName());
}

}  // namespace

// Gives a table without G_CAMPO the present layout by copying its rows into a new one that then
// takes its place. The table is closed on every return.
void UpgradeSendGroupsTable(TZQ7Taula& Table) {
  PlaceSendGroupsTable(Table);
  Table.OpenWithRetry();
  if (Table.FindField("G_CAMPO")) {
    Table.Close();
    return;
  }
  Table.Close();
  // Exclusive use is set while the table is closed and applies from the opening below; nobody else
  // may write while the rows are copied.
  Table.SetExclusive(true);
  try {
    Table.OpenWithRetry();
  } catch (const std::exception&) {
    // open elsewhere: the next opening tries again
    Table.ResetEngineError();
    Table.SetExclusive(false);
    return;
  }
  auto fresh = std::make_unique<TZQ7Taula>(nullptr);
  std::string tempName;
  try {
    fresh->SetExclusive(true);
    fresh->CreateTableFromStructure(SendGroupsStructure, tempName, 1);
    // Fields are copied by position, not by name, so a field added to the structure must go at its
    // end. A table with five fields fills the first five and leaves G_CAMPO blank.
    const int count = std::min(Table.FieldCount(), fresh->FieldCount());
    for (Table.First(); !Table.Eof(); Table.Next()) {
      fresh->Append();
      for (int i = 0; i < count; ++i) fresh->Fields()[i]->SetAsString(Table.Fields()[i]->AsString());
      fresh->Post();
    }
    // Taken before the table is closed. Both tables are closed before the files are exchanged.
    const std::string target = Table.Subdir() + Table.TableName();
    const bool server = Table.ServerSide;
    Table.Close();
    Table.SetExclusive(false);
    fresh->Close();
    if (!PutTableInPlace(fresh->Subdir() + fresh->TableName(), StripExtension(target), server))
      throw Exception("the send groups table " + target + " could not take its new layout; it is kept as it was");
  } catch (const std::exception&) {
    Table.Close();
    Table.SetExclusive(false);
    try {
      // A failure here is swallowed so that the throw below passes on the error that stopped the
      // upgrade.
      fresh->DeleteTableFiles();
    } catch (const std::exception&) {
    }
    throw;
  }
  try {
    // The new layout is already in place, so a leftover temporary file is no reason to fail.
    fresh->DeleteTableFiles();
  } catch (const std::exception&) {
  }
}

void OpenSendGroupsTable(TZQ7Taula& Table) {
  PlaceSendGroupsTable(Table);
  const std::string path = SendGroupsFolder() + SendGroupsName();
  // An existing table is brought up to date and a missing one is created; both ways join below,
  // where the table is placed again and opened for normal use.
  if (ZQ1FileExists(path, false)) {
    UpgradeSendGroupsTable(Table);
  } else {
    Table.ClearFieldDefinitions();
    for (const auto& f : SendGroupsStructure) Table.AddFieldDefinition(f.Name, "C", f.Length, 0);
    Table.CreateTable();
  }
  PlaceSendGroupsTable(Table);
  Table.OpenWithRetry();
}

namespace {

// Leaves the table standing on the row it found, which FindSendGroup then reads and StoreSendGroup
// edits.
bool SeekGroup(TZQ7Taula& T, char User, const std::string& Number) {
  for (T.First(); !T.Eof(); T.Next())
    if (FieldText(T, "G_USUARIO") == std::string(1, User) && FieldText(T, "G_GRUPO") == Number) return true;
  return false;
}

std::string GroupNumber(const std::string& Text) {
  const int n = StrToIntDef(Trim(Text), 0);
  // Only 1 to 9 are group numbers: " 7 " gives "7", while "0", "12" and "x" give an empty text,
  // which callers treat as no group.
  return n >= 1 && n <= 9 ? IntToStr(n) : std::string();
}

}  // namespace

// G is left untouched when the number is not valid or the user has no such group.
bool FindSendGroup(TZQ7Taula& T, char User, const std::string& Number, TSendGroup& G) {
  const std::string n = GroupNumber(Number);
  if (n.empty() || !SeekGroup(T, User, n)) return false;
  G.Number = n;
  G.Name = FieldText(T, "G_NOMBRE");
  G.File = FieldText(T, "G_FICHERO");
  G.Condition = FieldText(T, "G_CONDIC");
  G.EMailField = FieldText(T, "G_CAMPO");
  return true;
}

void StoreSendGroup(TZQ7Taula& T, char User, const TSendGroup& G) {
  const std::string n = GroupNumber(G.Number);
  // A group without a valid number is not stored, and nothing is raised.
  if (n.empty()) return;
  if (SeekGroup(T, User, n)) {
    T.Edit();
  } else {
    T.Append();
    // The user and number identify the row, so they are written only when it is new.
    T.FieldByName("G_USUARIO")->SetAsString(std::string(1, User));
    T.FieldByName("G_GRUPO")->SetAsString(n);
  }
  T.FieldByName("G_NOMBRE")->SetAsString(G.Name);
  T.FieldByName("G_FICHERO")->SetAsString(G.File);
  if (TField* f = T.FindField("G_CAMPO")) f->SetAsString(G.EMailField);
  T.FieldByName("G_CONDIC")->SetAsString(G.Condition);
  T.Post();
}

std::vector<TSendGroup> ListSendGroups(TZQ7Taula& T, char User) {
  std::vector<TSendGroup> out;
  for (T.First(); !T.Eof(); T.Next()) {
    if (FieldText(T, "G_USUARIO") != std::string(1, User)) continue;
    TSendGroup g;
    g.Number = FieldText(T, "G_GRUPO");
    g.Name = FieldText(T, "G_NOMBRE");
    g.File = FieldText(T, "G_FICHERO");
    g.Condition = FieldText(T, "G_CONDIC");
    g.EMailField = FieldText(T, "G_CAMPO");
    // A group with neither name nor condition is left out of the list, although FindSendGroup
    // still finds it by number.
    if (g.Name.empty() && g.Condition.empty()) continue;
    out.push_back(g);
  }
  // The numbers are compared as text, which agrees with their numeric order because StoreSendGroup
  // writes a single digit.
  std::sort(out.begin(), out.end(), [](const TSendGroup& a, const TSendGroup& b) { return a.Number < b.Number; });
  return out;
}
