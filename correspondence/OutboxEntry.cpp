/*
 * Writes a new entry into the outbox table and settles what is left of it after an immediate
 * sending. Both methods work on the table the caller has open, the second on its current record.
 * The state letter in S_ESTADO is what the two have in common.
 */
#include "correspondence/OutboxEntry.h"

#include <cstdio>

#include "correspondence/RecipientText.h"
#include "correspondence/ZQ7SPOOL.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string Two(int N) { return (N < 10 ? "0" : "") + IntToStr(N); }

}  // namespace

void AppendOutboxEntry(TZQ7Taula& T, const TOutboxEntry& E, TDateTime Now) {
  const bool email = E.Medio == 0;
  std::string address = email ? E.EMail : E.Fax;
  std::string tipo = E.TipoEnvio;
  if (!address.empty() && address[0] == '*') {
    address.erase(0, 1);
    tipo = "A";
  }
  T.Append();
  T.FieldByName("S_ESTADO")->SetAsString(E.SharedOutbox ? "A" : "S");
  if (email) {
    // S_EMAILC may be absent from the table, so it is looked up with FindField; the other fields
    // are required.
    if (TField* c = T.FindField("S_EMAILC")) c->SetAsString(E.ConfirmarLectura ? "E" : "N");
  }
  T.FieldByName("S_DIAHORA")->SetAsString(SpoolDueTime(Now, E.SharedOutbox, !email, tipo));
  T.FieldByName("S_GRUPO")->SetAsString(E.EnvioSerie ? "1" : "0");
  T.FieldByName("S_REINT")->SetAsInteger(3);
  T.FieldByName("S_FICH")->SetAsString(E.FicheroMayusculas ? UpperCase(E.SpoolFile) : LowerCase(E.SpoolFile));
  T.FieldByName("S_USUENV")->SetAsString(std::string(1, E.UserLetter));
  T.FieldByName("S_EMPENV")->SetAsString(E.SendingCompany);
  T.FieldByName("S_USUENVL")->SetAsString(E.SendingUserName);
  T.FieldByName("S_USUREC")->SetAsString(E.Persona);
  T.FieldByName("S_EMPRESA")->SetAsString(E.Empresa);
  T.FieldByName("S_ASUNTO")->SetAsString(E.Asunto);
  T.FieldByName("S_ORIGEN")->SetAsString(E.Origen);
  int y, m, d, h, n, s, ms;
  // These two texts show the message's own date and time, not Now: 5 March 2024, 9:07 gives
  // "05/03/24" and "09:07".
  DecodeDate(E.FechaHora, y, m, d);
  DecodeTime(E.FechaHora, h, n, s, ms);
  T.FieldByName("S_FECHACS")->SetAsString(Two(d) + "/" + Two(m) + "/" + Two(y % 100));
  T.FieldByName("S_HORACS")->SetAsString(Two(h) + ":" + Two(n));
  T.FieldByName("S_TELFAX")->SetAsString(email ? address : KeepDigitsAndCommas(address));
  T.Post();
}

void WriteOutboxOutcome(TZQ7Taula& T, char Result, bool Interactive, const std::string& Folder) {
  // Any result other than "S" counts as a failure; the letter itself is not stored.
  if (Result == 'S') return;
  if (Interactive) {
    // The name has to be read before the record is deleted.
    const std::string file = Trim(T.FieldByName("S_FICH")->AsString());
    // only a name of the outbox's own pattern is deleted
    if (IsSpoolFileName(file)) std::remove(MapPath(IncludeTrailingPathDelimiter(Folder) + file).c_str());
    T.Delete();
    return;
  }
  T.Edit();
  T.FieldByName("S_ESTADO")->SetAsString("O");
  T.Post();
}
