/*
 * Finds the CD recorder, stages files for it and writes the staging folder to disc with xorriso. A
 * TCDBurner looks for the recorder when it is constructed, and StartBurn hands the work to a
 * thread that copies the listed files into BurnArea and runs the program over the whole folder.
 * The flags burning_ and success_ carry the state back to the thread that polls. The drive letter
 * and staging folder are cached behind detectionLock until a reset. BurnStagingFolder is the full
 * sequence for a backup run: start, poll, join, then empty the folder after a success.
 */
#include "backup/ZQ7CDRW.h"

#include <cstdlib>
#include <mutex>

#include "backup/ZQ7CSDPDades.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"

namespace {

// Guards the cached values below. Detection runs with it held, so a second caller waits for the
// first result instead of probing the drives again.
std::mutex detectionLock;
bool detected = false;
char recorderLetter = ' ';
std::string stagingFolder;

// An empty name stays empty, so an unnamed folder does not turn into the root "\".
std::string Slash(const std::string& Folder) {
  if (Folder.empty() || Folder.back() == '\\' || Folder.back() == '/') return Folder;
  return Folder + "\\";
}

std::string DefaultStagingFolder() { return UserDataFolder() + "/cdburn\\"; }

}  // namespace

TCDBurner::TCDBurner() {
  BurnArea = DefaultStagingFolder();
  const char* device = std::getenv("ZQ_CD_RECORDER");
  if (!device || !*device) {
    LastError = "No CD Burner was found";
    return;
  }
  char letter = 0;
  // Bit 0 is drive A: a mask of 0x20000 has only bit 17 set and stands for drive R.
  const uint32_t drives = GetLogicalDrives();
  for (int i = 0; i < 26 && !letter; ++i)
    if ((drives >> i & 1u) && GetDriveType(std::string(1, static_cast<char>('A' + i)) + ":\\") == DRIVE_CDROM)
      letter = static_cast<char>('A' + i);
  if (!letter) {
    LastError = "CD Recording not enabled on Burn drive.";
    return;
  }
  device_ = device;
  drive_ = std::string(1, letter) + ":\\";
  if (!DirectoryExists(BurnArea)) ForceDirectories(BurnArea);
  equipped_ = true;
}

TCDBurner::~TCDBurner() {
  // A std::thread destroyed while joinable ends the process, and Burn uses this object's members
  // until it returns.
  Wait();
  equipped_ = false;
}

void TCDBurner::Wait() {
  if (thread_.joinable()) thread_.join();
}

uint64_t TCDBurner::BurnSize() {
  const int64_t staged = DirectoryExists(BurnArea) ? FolderSize(BurnArea) : 0;
  return total_ + static_cast<uint64_t>(staged > 0 ? staged : 0);
}

bool TCDBurner::AddFile(const std::string& FileName) {
  TSearchRec r;
  const bool found = FindFirst(FileName, 0, r) == 0;
  FindClose(r);
  if (!found) return false;
  files_.push_back(FileName);
  total_ += static_cast<uint64_t>(r.Size);
  return true;
}

bool TCDBurner::AddFolder(const std::string& Folder) {
  if (!DirectoryExists(Folder)) return false;
  const std::string folder = Slash(Folder);
  bool all = true;
  std::vector<std::string> files, folders;
  TSearchRec r;
  for (int rc = FindFirst(folder + "*", faAnyFile, r); rc == 0; rc = FindNext(r))
    ((r.Attr & faDirectory) ? folders : files).push_back(r.Name);
  FindClose(r);
  for (const auto& f : files) all = AddFile(folder + f) && all;
  for (const auto& f : folders) AddFolder(folder + f);
  return all;
}

bool TCDBurner::ClearFiles() {
  if (burning_) {
    LastError = "Cannot delete staging files while burning!";
    return false;
  }
  files_.clear();
  total_ = 0;
  if (!DirectoryExists(BurnArea)) return true;
  const int left = EmptyFolder(BurnArea);
  if (left > 0) {
    LastError = "Could not delete " + std::to_string(left) + " files/folders in burn area";
    return false;
  }
  return true;
}

void TCDBurner::StartBurn() {
  if (burning_ || !equipped_) {
    if (OnBurnDone) OnBurnDone(-1);
    return;
  }
  // An ended burn leaves its thread joinable, and assigning over a joinable std::thread ends the
  // process.
  Wait();
  // Raised before the thread exists, so a caller that polls at once does not take a burn not yet
  // begun for an ended one.
  burning_ = true;
  success_ = false;
  thread_ = std::thread([this] { Burn(); });
}

void TCDBurner::Burn() {
  // The listed files join what the backup staged; one of a name already there stays.
  for (const auto& f : files_) {
    const std::string target = BurnArea + ExtractFileName(f);
    CopyFile(f, target, true);
  }
  // An argument list, never a shell: the staging folder's name is the user's.
  const std::vector<std::string> args = {"-report_about", "SORRY", "-abort_on", "FAILURE", "-outdev", device_,
                                         "-blank", "as_needed",
                                         "-volid",    "KORVO",   "-map",    MapPath(BurnArea), "/", "-commit"};
  const int rc = RunProgramAndWait("xorriso", args);
  if (rc != 0) LastError = rc < 0 ? "xorriso could not be started" : "xorriso ended with code " + std::to_string(rc);
  // Stored before burning_ drops, so whoever sees the burn ended reads its real result.
  success_ = rc == 0;
  burning_ = false;
  if (OnBurnDone) OnBurnDone(0);
}

int64_t FolderSize(const std::string& Folder) {
  const std::string folder = Slash(Folder);
  int64_t size = 0;
  TSearchRec r;
  std::vector<std::string> folders;
  for (int rc = FindFirst(folder + "*", faAnyFile, r); rc == 0; rc = FindNext(r)) {
    if (r.Attr & faDirectory) folders.push_back(r.Name);
    else size += r.Size;
  }
  FindClose(r);
  for (const auto& f : folders) size += FolderSize(folder + f);
  return size;
}

int EmptyFolder(const std::string& Folder) {
  if (Folder.empty()) throw Exception("ASSERT FAILED:  Will not EmptyFolder without explicit path.");
  if (!DirectoryExists(Folder)) throw Exception("ASSERT FAILED:  Folder not Found");
  const std::string folder = Slash(Folder);
  int left = 0;
  std::vector<std::string> files, folders;
  TSearchRec r;
  for (int rc = FindFirst(folder + "*", faAnyFile, r); rc == 0; rc = FindNext(r))
    ((r.Attr & faDirectory) ? folders : files).push_back(r.Name);
  FindClose(r);
  // A file that vanished by itself after the listing is no failure; only one still there counts.
  for (const auto& f : files)
    if (!DeleteFile(folder + f) && FileExists(folder + f)) ++left;
  for (const auto& f : folders) {
    // RemoveDir takes only an empty folder, so the contents go first. One undeletable file in a\b
    // counts 3: the file, b and a.
    left += EmptyFolder(folder + f);
    if (!RemoveDir(folder + f)) ++left;
  }
  return left;
}

char CDRecorderDriveLetter() {
  std::lock_guard<std::mutex> lock(detectionLock);
  if (!detected) {
    // Set before the attempt, so a failed detection is also remembered until a reset.
    detected = true;
    recorderLetter = ' ';
    try {
      TCDBurner burner;
      if (burner.Equipped()) {
        recorderLetter = burner.BurnerDrive()[0];
        stagingFolder = burner.BurnArea;
      }
    } catch (const std::exception&) {
    }
  }
  return recorderLetter;
}

void CDStagingFolder(std::string& Folder) {
  // Called before the lock is taken: it locks the same non-recursive mutex itself.
  CDRecorderDriveLetter();
  std::lock_guard<std::mutex> lock(detectionLock);
  Folder = stagingFolder;
}

void ResetCDRecorderDetection() {
  std::lock_guard<std::mutex> lock(detectionLock);
  detected = false;
  recorderLetter = ' ';
  stagingFolder.clear();
}

bool BurnStagingFolder(TZQ7DUPDades& D) {
  TCDBurner burner;
  if (!burner.Equipped()) return false;
  burner.StartBurn();
  while (burner.IsBurning() && !D.Cancelat) {
    D.ProcessMessages();
    Sleep(20);
  }
  // A burn left running when the user stops waiting ends on its own; the
  // burner waits for it before it goes.
  burner.Wait();
  // What is on the disc needs no staged copy any more.
  if (burner.Succeeded()) burner.ClearFiles();
  return burner.Succeeded() && !D.Cancelat;
}
