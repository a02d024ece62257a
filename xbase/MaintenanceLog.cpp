/*
 * Appends dated entries to a text log in the data root, each with a header chosen by its kind, a
 * user line and optional detail lines. Without client/server mode the log is opened in place; with
 * it, a local work copy is fetched, extended and sent back. Both ways go through WriteEntry, so
 * the entries have one form.
 */
#include "xbase/MaintenanceLog.h"

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "platform/win/WinFiles.h"

std::function<TDateTime()> MaintenanceLogClock;

namespace {

// Indexed by kind, so the order is fixed and element 0 is the blank of "no header". A new kind
// must also raise the array size and the limit in MaintenanceLogHeader. Accented letters are
// single bytes in hex escapes, which would swallow a following letter from A to F.
const char* const kHeaders[23] = {
    "",
    "###DUPLICADO DATOS: ",
    "### RECUPERACI\xD3N DUPLICADO DATOS: ",
    "###COPIA SEGURIDAD FICHEROS DATOS: ",
    "###COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: ",
    "###COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: ",
    "###COPIA SEGURIDAD DISE\xD1O DOCUMENTOS: ",
    "###COPIA SEGURIDAD CONFIGURACI\xD3N TERMINALES: ",
    "###COPIA SEGURIDAD COMUNICACIONES: ",
    "###COPIA SEGURIDAD INCIDENCIAS LUMERA: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD FICHEROS DATOS: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD DISE\xD1O DOCUMENTOS: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD CONFIGURACI\xD3N TERMINALES: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD COMUNICACIONES: ",
    "###RECUPERACI\xD3N COPIA SEGURIDAD INCIDENCIAS LUMERA: ",
    "###INDEXACI\xD3N FICHEROS EMPRESA: ",
    "###RECONSTRUCCI\xD3N FICHEROS EMPRESA: ",
    "###CAMBIAR N\xDAMERO EMPRESA: ",
    "###BORRADO EMPRESA: ",
    "###GENERACI\xD3N VARIACIONES SIN BONIFICACION 2012 : ",
    "###ARREGLANDO DBF DE ERROR-200 : ",
};

void WriteLine(TStream& f, const std::string& line) {
  std::string text = line + "\r\n";
  f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void WriteEntry(const std::string& work, uint8_t kind, const TStrings* lines) {
  std::unique_ptr<TFileStream> f;
  // fmCreate would empty an existing log, so it is used only when there is none.
  if (FileExists(work)) f.reset(new TFileStream(work, fmOpenReadWrite | fmShareDenyNone));
  else f.reset(new TFileStream(work, fmCreate));
  f->Seek(0, soEnd);
  std::string header = MaintenanceLogHeader(kind);
  if (Trim(header).empty()) return;
  // One clock reading serves both date and time, so an entry made at midnight cannot mix two days.
  TDateTime now = MaintenanceLogClock ? MaintenanceLogClock() : Now();
  WriteLine(*f, "");
  WriteLine(*f, "");
  WriteLine(*f, header + DateToStr(now) + " - " + TimeToHHMM(now));
  WriteLine(*f, std::string("Usuario: ") + ZQ7GLOB->UserLetter + " - " + ZQ7GLOB->UserName);
  if (lines)
    for (int i = 0; i < lines->Count(); ++i) WriteLine(*f, lines->Get(i));
}

}  // namespace

std::string MaintenanceLogFileName() {
  // Copy counts from 1: an edition code starting with "12" gives "TEAN2012.TXT" after the prefix.
  if (ZQ7GLOB->IsYearEdition()) return ZQ7GLOB->TablePrefix + "TEAN20" + Copy(ZQ7GLOB->EditionCode(), 1, 2) + ".TXT";
  return ZQ7GLOB->TablePrefix + "TEAN.TXT";
}

std::string MaintenanceLogHeader(uint8_t Kind) { return Kind <= 22 ? kHeaders[Kind] : ""; }

void AppendMaintenanceLog(uint8_t Kind, const TStrings* Lines) {
  std::string logName = ZQ7GLOB->DataRoot + MaintenanceLogFileName();
  if (!ClientServerMode) {
    WriteEntry(logName, Kind, Lines);
    return;
  }
  // The log lives on the server: worked on in a local copy that goes back
  // whole (a missing log leaves the copy empty).
  std::string work = ZQ1GetTempFileName("", false);
  ZQ1CopyFile(logName, true, work, false);
  try {
    // WriteEntry closes its stream on return, so the work file is complete before it is copied.
    WriteEntry(work, Kind, Lines);
  } catch (...) {
    // A failed entry removes the work copy and leaves the server's log as it was, since nothing
    // has been sent back yet.
    DeleteFile(work);
    throw;
  }
  ZQ1CopyFile(work, false, logName, true);
  ZQ1CopyFile(work, false, "C:\\KORVO\\" + MaintenanceLogFileName(), false);
  DeleteFile(work);
}
