// The outbox entry of a written spool file, and what the immediate sending
// leaves of it.
#pragma once

#include <string>

#include "platform/rtl/DateTime.h"

class TZQ7Taula;

// What a new entry takes from the message and from the session.
struct TOutboxEntry {
  int Medio = 0;  // 0 e-mail, 1 fax
  std::string EMail, Fax, TipoEnvio, Persona, Empresa, Asunto, Origen;
  bool EnvioSerie = false, FicheroMayusculas = false, ConfirmarLectura = false;
  TDateTime FechaHora = 0;
  std::string SpoolFile;  // the bare name in the outbox folder
  bool SharedOutbox = false;
  char UserLetter = ' ';
  std::string SendingCompany, SendingUserName;
};

// Appends the entry to the open outbox: "A" in a shared outbox, else "S"; a
// leading "*" of the address makes it due at once; a fax number keeps its
// digits and commas.
void AppendOutboxEntry(TZQ7Taula& Outbox, const TOutboxEntry& Entry, TDateTime Now);

// The outcome of the immediate sending of the current entry: "S" keeps it;
// "O" in an interactive sending removes the entry and its spool file from
// Folder (the user saw the failure), in a serial run marks it "O".
void WriteOutboxOutcome(TZQ7Taula& Outbox, char Result, bool Interactive, const std::string& Folder);
