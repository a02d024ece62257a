// Backup sets: their names, the header text file, the data stream (one zlib
// stream, sealed when the set is protected; the keyed scrambler of the
// earlier form is still read) and the streams that write it: TZQ7Stream cuts it into numbered volumes on the destination
// disks, TZQ7StreamNul measures it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPDades.h"
#include "backup/ZQ7CSDPXifra.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"

// ---- names ------------------------------------------------------------------

// Set code of a duplicate.
extern const char* const DuplicateSetCode;
// Set code of a backup started at Start: minute × 60 + second as three
// upper-case hexadecimal digits ("000" to "E0F"); the hour plays no part.
std::string BackupSetCode(TDateTime Start);
// The set name for a set entry of Grups, from the set code in characters 3 to
// 5 of D.NomGrup. Raises Exception for an entry of no known form, so that no
// set name can carry a path.
void SetNameOfEntry(const TZQ7DUPDades& D, const std::string& Entry, std::string& Name);
// The set entry marks: character 1 + "DOC" + character 1, and so on.
std::string SetEntryMark(const std::string& Word);
// Characters 6 and 7 of a set name: "LL", "TT", "II", "IE", "FF"; any other
// text is a company set.
std::string SetKindOfName(const std::string& Name);
// CarpetaDesti + NomGrup + "." + NumVolum in upper-case hexadecimal, at least
// three digits (".009", ".00A", ".FFF", ".1000").
std::string VolumeFileName(const TZQ7DUPDades& D, unsigned NumVolum);
std::string EndMarkerFileName(const TZQ7DUPDades& D);
std::string HeaderFileName(const TZQ7DUPDades& D);

// ---- header -------------------------------------------------------------------

// One line of a backup header from Position (counted from 1): the key up to a
// blank or carriage return, upper-cased and trimmed; after one blank the value
// up to a carriage return or ":", trimmed; the line end skipped. Position is
// left after the item; it never passes 65,535.
void NextBackupHeaderItem(const std::string& Text, uint16_t& Position, std::string& Key, std::string& Value);

// "HH-mm-ss".
std::string HeaderTimeText(TDateTime Time);

// One file of a set as its header lists it.
struct TZQ7FitxerSet {
  std::string Nom;  // as listed in FitxersGrup
  int64_t Mida = 0;
};
// The files of D.FitxersGrup that exist in D.CarpetaOrigen, with their sizes,
// in copy order; a missing file is left out. Raises Exception for a name that
// is not a plain file name (a path, a drive, "..").
std::vector<TZQ7FitxerSet> ListSetFiles(const TZQ7DUPDades& D);
// The folder a file of the set is read from: D.CarpetaOrigen, or for the
// KIRVOS product's own file the folder the product keeps it in.
std::string SourceFolderOf(const TZQ7DUPDades& D, const std::string& Name);
// The company name (What 0) or exercise (What 1) of the set D.NomGrup, from
// the company's settings table in the data folder; empty on any failure.
std::string CompanyTextOfSet(const TZQ7DUPDades& D, int What);
// The whole header text of set D.NomGrup at moment Now, listing Files; adds
// their sizes to TotalBytes and their count to NumFitxers, records a company
// set's name in EmpresesGrups and takes an "IE" set's from there.
std::string BuildHeaderText(TZQ7DUPDades& D, const std::vector<TZQ7FitxerSet>& Files, TDateTime Now);
// Appends Text to Stream through D.Buffer.
void WriteHeaderText(TZQ7DUPDades& D, TStream& Stream, const std::string& Text);
// Writes Header to FileName in blocks of 8,192 bytes (OnServer: through a
// local temporary file copied to the data server). True only when every
// block was written whole; Created tells whether the file could be created.
bool SaveHeaderFile(TZQ7DUPDades& D, const std::string& FileName, TMemoryStream& Header, bool& Created,
                    bool OnServer = false);
// Builds and saves the header of set D.NomGrup; on failure shows message 556
// (written in part) or 594 (not created) and sets Cancelat. Returns the files
// it lists, the data stream's content.
std::vector<TZQ7FitxerSet> MakeSetHeader(TZQ7DUPDades& D, TDateTime Now, bool OnServer = false);

// ---- data stream ----------------------------------------------------------------

// The longest password a set takes: the restore's prompt takes no more, so
// every password written can be typed back.
constexpr size_t MaxBackupPasswordLength = 34;
// A protected set: a backup whose password, trimmed, is not empty.
bool SetIsProtected(const TZQ7DUPDades& D);
// Sets Protegida; for a protected set derives the run's key from the
// password once (D.Clau keeps it for the run's other sets), writes the
// sealed stream's preamble and returns the sealer the set's data goes
// through, bound to the header's file list Bound; null for an unprotected
// set. Raises Exception for a password longer than MaxBackupPasswordLength.
std::unique_ptr<TZQ7Segellador> WriteProtectionPrefix(TZQ7DUPDades& D, TStream& Stream, const std::string& Bound);
// BoundFileList of the files a header lists.
std::string BoundFileList(const std::vector<TZQ7FitxerSet>& Files);
// The keyed, self-inverse scrambler of a protected set of the earlier form
// (key bytes BytesClau); nothing when the set is not protected. PosClau
// carries over between calls.
void ScrambleBackupBytes(TZQ7DUPDades& D, void* Buffer, int64_t Count);
// Writes the data stream of a local set to Stream: one zlib stream (level by
// NivellCompressio) of the listed files' contents, exactly the listed sizes,
// sealed when protected. A file that cannot be read
// whole shows message 556 and cancels the run. False when cancelled.
bool WriteSetDataStream(TZQ7DUPDades& D, TStream& Stream, const std::vector<TZQ7FitxerSet>& Files);

// ---- streams ----------------------------------------------------------------------

// The file stream a set is written through: scrambles once Scrambled is set
// (nothing sets it now: a protected set is sealed before it reaches the
// stream), and during a backup to a drive cuts a volume whenever the destination has
// less room than the stream holds.
class TZQ7Stream : public TFileStream {
public:
  TZQ7Stream(TZQ7DUPDades& D, const std::string& FileName, uint16_t Mode);

  bool Scrambled = false;

  // Always returns Count; a short write shows message 556 and cancels.
  int64_t Write(const void* Buffer, int64_t Count) override;
  // Writes the next volume from the stream's start (with Final also the end
  // marker, after cutting further volumes while the rest does not fit). True
  // unless the run was cancelled.
  bool WriteVolumes(bool Final);

private:
  bool CutVolume();
  void MoveRestToStart();
  TZQ7DUPDades& D_;
};

// A memory stream that measures how large a set becomes.
class TZQ7StreamNul : public TMemoryStream {
public:
  int64_t Write(const void* Buffer, int64_t Count) override;
};

// ---- disks -------------------------------------------------------------------------

// The folder's drive takes disks that are changed (removable, CD): only
// there is a missing volume a disk to ask for.
bool FolderOnChangeableDisk(const std::string& Folder);
// The drive number of a folder's first character (1 "A:", 3 "C:"); 0 when it
// names no drive letter.
int DriveOfFolder(const std::string& Folder);
// Free and total bytes of a drive's folder; -1 when it cannot be read.
int64_t DiskFreeBytes(int Drive);
int64_t DiskTotalBytes(int Drive);
// Asks for disk DiskNumber for FileName (see the source for when it asks);
// false when the user cancels, which sets Cancelat, or for a duplicate.
bool AskForBackupDisk(TZQ7DUPDades& D, int DiskNumber, const std::string& FileName);
// With BorrarPrevi, deletes every file of CarpetaDesti.
void ClearDestinationFolder(TZQ7DUPDades& D, bool OnServer = false);
