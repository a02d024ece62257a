// Restoring a backup set or a company's duplicate: the header read, the
// password asked, the volumes joined, every file inflated and checked into
// the staging folder of the destination (a company's under ".RC" names), the
// company verified, and only then the old files replaced through one
// journalled swap, all of them or none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPDades.h"

class TStream;

// Kinds of set as the set list gives them.
constexpr int TipusGrupEmpresa = 0;
constexpr int TipusGrupImatges = 1;         // "II"
constexpr int TipusGrupImatgesEmpresa = 2;  // "IE"
constexpr int TipusGrupDocuments = 3;       // "LL"
constexpr int TipusGrupTerminals = 4;       // "TT"
constexpr int TipusGrupIncidencies = 6;     // "FF"

// Result codes of the decompression.
constexpr int RecuperaCorrecte = 0;
constexpr int RecuperaIllegible = -1;
constexpr int RecuperaEnUs = -2;
constexpr int RecuperaErrorEscriptura = -3;
constexpr int RecuperaServidorAntic = -10;  // the data server is too old for the lists
constexpr int RecuperaRebutjada = -4;       // the set is damaged or incomplete: refused, said

// Why a set was refused before anything was replaced.
enum class TMotiuRebuig {
  Cap,
  Capcalera,   // the header is empty, garbled or lists impossible sizes
  VolumFalta,  // a volume is missing (FitxerFallit names it)
  Incompleta,  // the data ends before FitxerFallit is whole
  Malmesa,     // the data of FitxerFallit is damaged (its stream or check sum)
  Sobrant,     // more data than the header lists
  Alterada,    // a sealed set that does not open: changed, damaged or cut
};

struct TZQ7Recuperacio {
  // What the window gives.
  int TipusGrup = TipusGrupEmpresa;
  std::string NumeroEmpresa;    // the target company; empty: the set's own
  std::string CarpDesc;         // the target folder of company data; empty: the data folder
  std::string EmpresaDuplicat;  // a duplicate: the company of the chosen row
  bool UltimGrup = true;        // the last set of a batch
  // The set lies on the workstation's disks; false for a duplicate kept on
  // the data server's.
  bool OrigenClient = true;
  std::string FilaData;         // the set row's date and time, for the log
  std::string FilaDescripcio;   // the set row's description, for the log
  // KIRVOS: the user prefix of the set's files (from the list row).
  std::string PrefixUsuari;
  // What the restore leaves.
  std::string EmpresaAObrir = "  ";
  bool ClauIncorrecta = false;
  bool TeIndexos = false;
  int Codi = RecuperaCorrecte;
  std::string EmpresaOrigen;
  std::vector<int64_t> Mides;  // parallel to D.FitxersGrup
  std::vector<std::string> LiniesRegistre;
  std::string FitxerKirvos;  // KIRVOS: the header's "FICHERO", the file the set holds
  bool Segellada = false;    // a protected set of the sealed form (not the earlier scrambling)
  TMotiuRebuig Motiu = TMotiuRebuig::Cap;
  std::string FitxerFallit;
  // What was done, for the person, once the set is back; the company's name
  // for a company set.
  std::string Resum;
  std::string NomEmpresa;
};

// The final name of a file of the set.
std::string MapRestoredFileName(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name);
// The folder a restored file ends in: the destination folder, or for the
// KIRVOS product's own file (user prefix + the header's file name) the folder
// the product keeps that file in.
std::string FinalFolderOf(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name);
// The name a file is first written under: its name without extension + ".RC"
// + the last character of its name (".DBF" -> ".RCF").
std::string RestoringFileName(const std::string& Name);
// The name a file of the set has in the staging folder: RestoringFileName
// for a company set (and for every set a data server expands), the name
// itself for the others, whose names may share their restoring names.
std::string StagedFileName(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name);
// Refuses the set: Motiu and the file or volume it names (the set's name
// too) are said, the run is cancelled.
void RefuseSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, TMotiuRebuig Motiu, const std::string& Name = "");

// Reads the header text: protection and the file list with 64-bit sizes.
// False, and the set refused (Cancelat), for a header without files or of an
// unknown protection, a size that is no number, a name that is no plain
// file name or is listed twice, or sizes whose sum overflows; nothing has
// been written then.
bool ParseRestoreHeader(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Text);
// Reads and checks the earlier form's protection prefix at the stream's
// position; asks the password up to three times. False sets ClauIncorrecta.
// A sealed set's password is asked by the joining, once its preamble is read.
bool ReadPasswordPrefix(TZQ7DUPDades& D, TZQ7Recuperacio& R, TStream& Stream);
// Copies the set's volumes, unscrambled or opened with the password, into
// Joined, created only once the password was given; true when the end
// marker was reached with no further volume beside it and a sealed set
// opened whole. A volume missing from a disk that cannot change is said
// ("the set is incomplete"), never asked for.
bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Joined);
bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::function<std::string()>& Joined);
// Writes a protected set received by e-mail unscrambled or opened into
// WorkFile, after the password; the received file stays as it came.
bool UnscrambleMailedSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& FileName, const std::string& WorkFile);
// No existing destination table is open in another program.
bool CheckDestinationFilesFree(const TZQ7DUPDades& D, const TZQ7Recuperacio& R);
// False, and the set refused as incomplete, when the header lists more
// bytes than a stream of StreamBytes can hold.
bool SetHoldsItsSizes(TZQ7DUPDades& D, TZQ7Recuperacio& R, int64_t StreamBytes);
// Writes every file of the set from the compressed stream Source into Folder
// under its staged name, checking that the stream holds every listed byte,
// ends there with its check sum and has nothing after it; the result code
// (RecuperaRebutjada with the set refused and said).
int DecompressSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source, const std::string& Folder);
// Client/server mode: the data server expands the set Source (a file on the
// server) into ".RC" files of Folder (the destination folder when not
// given); the result code, the bytes restored in D.BytesFets.
int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source, const std::string& Folder);
int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source);
// Runs the data server's expansion on a worker thread while the window keeps
// processing messages; the server's result.
int RunServerDecompress(TZQ7DUPDades& D, const std::string& Source, const std::string& Folder,
                        const std::string& Names, const std::string& Suffix, const std::string& Sizes);
// Puts every restored file of Folder (the destination folder when not
// given) in its old one's place through one journalled swap (SwapFiles);
// on a failure every old file is back. False when nothing was replaced.
bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Folder);
bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R);
// A set without indexes: the staged tables of the company that no file
// definition names (UndefinedCompanyTables), and whose reindex therefore
// passes them by, get an index in Folder (".RCX") with the tags of the
// index they have now (for a company the set creates, the same table's of
// another company of the folder), which the swap puts in place with them.
void IndexUndefinedCompanyTables(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Folder);

// Moves a received set that will not be restored (its header and data) from the mail reception's private folder From into Folder,
// or "Folder 2", "Folder 3"... when a set of that name is already there, and
// removes the emptied private folder. Returns the folder the set went to;
// throws, leaving every received file where it was, when one cannot move.
std::string KeepReceivedSet(const std::string& From, const std::string& NomGrup, const std::string& HeaderExtension,
                            const std::string& Folder);

// The whole restore of set D.NomGrup (operation 2) from D.CarpetaOrigen, or of
// the duplicate of R.EmpresaDuplicat (operation 3).
void Recupera(TZQ7DUPDades& D, TZQ7Recuperacio& R);
