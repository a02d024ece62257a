// Writing a backup onto a CD: the sets are staged in the user's CD staging
// folder and written by xorriso to the recorder that the setting
// ZQ_CD_RECORDER names (a device, or "stdio:FILE" for an image). Without the
// setting there is no recorder, and no destination is offered for a CD.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class TZQ7DUPDades;

class TCDBurner {
public:
  TCDBurner();
  ~TCDBurner();
  TCDBurner(const TCDBurner&) = delete;
  TCDBurner& operator=(const TCDBurner&) = delete;

  bool IsBurning() const { return burning_; }
  bool Equipped() const { return equipped_; }
  // The last burn wrote the disc.
  bool Succeeded() const { return success_; }
  std::string LastError;
  // The recorder's drive ("R:\"), empty when not equipped.
  std::string BurnerDrive() const { return equipped_ ? drive_ : std::string(); }
  // The staging folder, ending with a backslash.
  std::string BurnArea;
  // Called when a burn ends (0) or cannot start (-1); from the burn's own
  // thread for a burn that ran, so a window must hand it to its own.
  std::function<void(int Result)> OnBurnDone;
  // The listed files and everything already staged.
  uint64_t BurnSize();

  bool AddFile(const std::string& FileName);
  bool AddFolder(const std::string& Folder);
  bool ClearFiles();
  void StartBurn();
  // Waits for a running burn to end.
  void Wait();

private:
  void Burn();

  bool equipped_ = false;
  std::string drive_;
  std::string device_;
  std::vector<std::string> files_;
  uint64_t total_ = 0;
  std::atomic<bool> burning_{false};
  std::atomic<bool> success_{false};
  std::thread thread_;
};

// Bytes of every file of Folder and its subfolders.
int64_t FolderSize(const std::string& Folder);
// Deletes everything in Folder; the number of entries left behind. Raises for
// an empty name or a folder that does not exist.
int EmptyFolder(const std::string& Folder);
// The recorder's drive letter (the first drive marked "cdrom"), a blank when
// there is no recorder; detected once per process.
char CDRecorderDriveLetter();
void CDStagingFolder(std::string& Folder);
// Forgets what was detected (a test changes the setting).
void ResetCDRecorderDetection();

// Burns the staging folder for a backup run: waits while it burns, processing
// the window's messages, and stops waiting when the run is cancelled. True
// when the disc was written.
bool BurnStagingFolder(TZQ7DUPDades& D);
