#pragma once
#include <string>

// Windows paths of the system ("C:\KORVO\DATOS\CLIENTES.DBF") and where they
// live on this machine.
//
// Every drive letter is a folder: by default one subfolder per letter of the
// drives folder ($ZQ_DRIVES, else $XDG_DATA_HOME/korvo/drives, else
// ~/.local/share/korvo/drives), e.g. $ZQ_DRIVES/C and $ZQ_DRIVES/G; a letter can
// be pointed elsewhere with SetDriveFolder. A drive exists when its folder does.
//
// Path texts of the system are Windows-1252; native names are UTF-8. In a native
// path (one that starts with '/') each component that is already valid UTF-8 is
// left as it is, so a native folder can carry the system's names appended.

// The native form of a path:
//   "C:\KORVO\X.DBF"  -> <folder of C>/KORVO/X.DBF
//   "\KORVO\X.DBF"    -> on the drive of the current folder (C when the current
//                        folder is on no drive)
//   "DATOS\X.DBF"     -> relative to the current folder, kept relative
//   "/tmp/a/X.DBF"    -> native, kept
// '\' and '/' both separate; each existing component takes the spelling found
// on disk, compared without regard to case as Windows does; from the first
// missing component on the given spelling stays. "." is dropped and ".." goes up
// but never above the drive's root, so a drive path stays inside its drive.
// A trailing separator is kept. UNC paths ("\\server\share") have no mapping and
// give "" (nothing can be opened under it).
std::string MapPath(const std::string& path);

// The drives folder (without trailing '/').
std::string DrivesRoot();
// The program's folder among the user's own data ($XDG_DATA_HOME/korvo, else
// ~/.local/share/korvo), native, without a trailing slash.
std::string UserDataFolder();
// The folder of a drive letter (either case), without trailing '/'; "" for a
// character that is no letter.
std::string DriveFolder(char letter);
// Points a drive letter at a native folder; an empty folder restores the default.
void SetDriveFolder(char letter, std::string nativeFolder);
// True when the drive's folder exists.
bool DriveExists(char letter);

// The drive letter ('A'..'Z') whose folder holds the native path, or 0.
char DriveOfNativePath(const std::string& nativePath);

// Names between the system (Windows-1252) and the file system (UTF-8).
std::string NativeNameToWin(const std::string& utf8Name);
std::string WinNameToNative(const std::string& winName);

// Name comparison as Windows does it: without regard to case, Windows-1252
// letters (accented ones too) included.
bool SameFileName(const std::string& a, const std::string& b);
