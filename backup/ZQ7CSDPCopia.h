// The backup and duplicate runs: the sets the backup page's choices give,
// the files of each set, the header phase that holds each set's main file
// from its header to its copy, the copy into the set's data stream and
// volumes, the space estimate and the maintenance-log entries. The window
// (or a test) gives the choices and answers through TZQ7CSDPFinestra.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPDades.h"
#include "backup/ZQ7CSDPSet.h"
#include "platform/rtl/DateTime.h"

class TStream;
class TZQ7Taula;

// What the backup page's controls say.
struct TZQ7OpcionsCopia {
  int Abast = 0;                  // RadioGrupCopia: 0 this program's open company .. 3 every program, all
  bool Dades = true;              // CheckDatos
  bool Ordre = false;             // Orden (the company sets carry their indexes)
  bool ImatgesEmpresa = false;    // CheckImagenesEMPRESASELECCIONADA
  bool ImatgesTotes = false;      // CheckImagenesTODASLASEMPRESAS
  bool DissenyDocuments = false;  // CheckDissDoc
  bool Terminals = false;         // CheckTerminales
  bool Incidencies = false;       // CheckIncidenciasLumera, visible and checked
  bool Compressio = true;         // Compresion / CompresionD
  bool OrdreDuplicat = true;      // OrdenD
  bool BorrarPrevi = false;       // CheckBoxBorrarDiskette, checked and enabled
};

// Where the sets go. The window resolves the chooser's entry into one of these.
enum class TTipusDesti { Disc, Nuvol, CD, Correu, Duplicat };
struct TZQ7Desti {
  TTipusDesti Tipus = TTipusDesti::Disc;
  // A drive root ("E:\"), the cloud folder, the CD staging folder, the
  // duplicate folder; for e-mail the temporary folder.
  std::string Carpeta;
  // A duplicate folder on the data server's own disk: the server writes the
  // set there and none of its data passes through this machine.
  bool EnServidor = false;
};

// The subfolder a cloud folder's sets go into.
extern const char* const CloudBackupSubfolder;

// One open main file per set, held from the header phase to its copy so that
// nobody changes a company while its set is written.
struct TZQ7ObertsGrup {
  std::vector<std::unique_ptr<TZQ7Taula>> Slots;
  TZQ7ObertsGrup();
  ~TZQ7ObertsGrup();
  TZQ7ObertsGrup(const TZQ7ObertsGrup&) = delete;
  TZQ7ObertsGrup& operator=(const TZQ7ObertsGrup&) = delete;
  void Clear();
};

// The run's state besides the operation record.
struct TZQ7ExecucioCopia {
  TZQ7OpcionsCopia Opcions;
  TZQ7Desti Desti;
  std::vector<std::string> TaulesGrup;  // the company set's tables, without extension
  TZQ7ObertsGrup ObertsGrup;
  // What each set's header lists: the copy writes exactly these files and sizes.
  std::vector<std::vector<TZQ7FitxerSet>> FitxersCapcalera;
  std::vector<std::string> LiniesRegistre;  // verification lines for the log
  TDateTime HoraInici = 0;
  // The mail of each set of an e-mail backup: the address of the previous
  // set of the run, offered again.
  std::string AdrecaCorreu;
  // What the run did, for the person, once it ended well.
  std::string Resum;
};

// The program codes of the maker's products in their order, with the table
// prefix and the program name of each.
struct TZQ7ProgramaKorvo {
  const char* Codi;
  const char* Prefix;
  const char* Nom;
};
const std::vector<TZQ7ProgramaKorvo>& KorvoPrograms();

// Fills D.Grups from the choices (a duplicate: the open company only),
// sorted by the set names they give.
void BuildBackupSetList(TZQ7DUPDades& D, TZQ7ExecucioCopia& R);
// Fills D.FitxersGrup (and R.TaulesGrup for a company set) for set entry
// D.Grups[SetIndex] and sets D.CarpetaOrigen.
void BuildSetFileList(TZQ7DUPDades& D, TZQ7ExecucioCopia& R, size_t SetIndex);
// The data root holds Name + ".DBF", ".FPT" and ".CDX".
bool LibraryFilesExist(const std::string& Name);
// Adds the three files of listing library Name when all exist.
void AddLibraryFiles(TZQ7DUPDades& D, const std::string& Name);
// A set of the old memo kind: its entry's table has a ".DBT" memo and no ".FPT".
bool SetOfOldMemoKind(const TZQ7DUPDades& D, const std::string& Entry);

// The header phase: every set's header written, its main file held.
void WriteSetHeaders(TZQ7DUPDades& D, TZQ7ExecucioCopia& R);
// Opens FileName exclusively (the engine's exclusive open, honoured by the
// other programs); while another program holds it, message 550 (549 while
// restoring) asks to retry, Cancel sets Cancelat. Returns the open table, or
// null when cancelled.
// Runs the data server's compression of Files (names each followed by the
// character 1, or "*" + a server file holding them) of Folder into Target on
// a worker thread while the window keeps processing messages; the server's
// result.
int RunServerCompress(TZQ7DUPDades& D, const std::string& Folder, const std::string& Files, const std::string& Target);
// Call on a worker thread while the window processes messages and shows the
// server's moving bar; Call's result, or Failed when it raised.
int WhileServerWorks(TZQ7DUPDades& D, const std::function<int()>& Call, int Failed);
// InUse: the message that asks to retry (0: 550 for a backup or duplicate,
// 549 for a restore).
std::unique_ptr<TZQ7Taula> OpenMainFileExclusive(TZQ7DUPDades& D, const std::string& FileName, uint16_t InUse = 0);

// The whole run of a backup (D.Operacio 0) or duplicate (1); true when every
// byte listed went out (BytesFets equals TotalBytes and nothing was
// cancelled), and then R.Resum says where the sets went and how much.
bool BotoIniciaCopia(TZQ7DUPDades& D, TZQ7ExecucioCopia& R);

// The compressed size of every set the choices give, as the page's disk
// count shows it; 2,048 or 3,072 bytes a set for its header and volumes.
int64_t EstimateBackupSize(TZQ7DUPDades& D, TZQ7ExecucioCopia& R);
// A size as the disk count and the progress show it: "1023  bytes", "1 KB",
// "1023 KB", "1 MB", "1,5 GB".
std::string FormatByteSize(int64_t Bytes);
// "N de 1,44Mb" disks for drives A and B, else the size in words.
std::string DiskCountText(const TZQ7Desti& Desti, int64_t TotalBytes);

// The subject and the source kind of the mail that carries set Name.
struct TZQ7CorreuGrup {
  std::string Assumpte;
  int TipusOrigen = 0;
  std::vector<std::string> Adjunts;  // full paths: the header, then the ".001"
};
TZQ7CorreuGrup SetMailContent(const TZQ7DUPDades& D, const std::string& CompanyName);

// The maintenance-log kind and lines of one backup set.
struct TZQ7EntradaRegistre {
  uint8_t Tipus = 0;
  std::vector<std::string> Linies;
};
TZQ7EntradaRegistre SetLogEntry(const TZQ7DUPDades& D, const TZQ7ExecucioCopia& R, const std::string& CompanyName);

// The duplicate of the open company is older, by whole days, than the newest
// of its data tables (the settings table apart); a missing duplicate is
// older than any data.
bool DuplicateOlderThanData();
