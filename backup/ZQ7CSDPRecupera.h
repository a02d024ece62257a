// Restoring a backup set or a company's duplicate: the header read, the
// password asked, the volumes joined, the files written beside their final
// place under ".RC" names, the company verified, and only then the old files
// replaced, all of them or none.
#pragma once

#include <cstdint>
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
  std::string ClauGuardada;  // the set's password, once read; never shown
  std::string FitxerKirvos;  // KIRVOS: the header's "FICHERO", the file the set holds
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

// Reads the header text: protection and the file list with 64-bit sizes.
// False (message 554, Cancelat) for a size that is no number or a name that
// is no plain file name; nothing has been written then.
bool ParseRestoreHeader(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Text);
// Reads and checks the protection prefix at the stream's position; asks the
// password up to three times. False sets ClauIncorrecta.
bool ReadPasswordPrefix(TZQ7DUPDades& D, TZQ7Recuperacio& R, TStream& Stream);
// Copies the set's volumes, unscrambled, into Joined; true when the end
// marker was reached.
bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Joined);
// Writes a protected set received by e-mail unscrambled into WorkFile,
// after the password; the received file stays as it came.
bool UnscrambleMailedSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& FileName, const std::string& WorkFile);
// No existing destination table is open in another program.
bool CheckDestinationFilesFree(const TZQ7DUPDades& D, const TZQ7Recuperacio& R);
// Writes every file of the set from the compressed stream Source under its
// ".RC" name; the result code.
int DecompressSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source);
// Client/server mode: the data server expands the set Source (a file on the
// server) into ".RC" files of the destination folder; the result code, the
// bytes restored in D.BytesFets.
int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source);
// Runs the data server's expansion on a worker thread while the window keeps
// processing messages; the server's result.
int RunServerDecompress(TZQ7DUPDades& D, const std::string& Source, const std::string& Folder,
                        const std::string& Names, const std::string& Suffix, const std::string& Sizes);
// Puts every restored file in its old one's place; on a failure every file
// already replaced gets its old one back. False when nothing was replaced.
bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R);

// Moves a received set that will not be restored (its header and data) from the mail reception's private folder From into Folder,
// or "Folder 2", "Folder 3"... when a set of that name is already there, and
// removes the emptied private folder. Returns the folder the set went to;
// throws, leaving every received file where it was, when one cannot move.
std::string KeepReceivedSet(const std::string& From, const std::string& NomGrup, const std::string& HeaderExtension,
                            const std::string& Folder);

// The whole restore of set D.NomGrup (operation 2) from D.CarpetaOrigen, or of
// the duplicate of R.EmpresaDuplicat (operation 3).
void Recupera(TZQ7DUPDades& D, TZQ7Recuperacio& R);
