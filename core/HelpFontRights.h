// core/HelpFontRights.h
#pragma once

#include <string>
#include <vector>

// Ties between the framework and the platform: the help system in use, the
// rights of created files, the test for a readable drive and the fonts the
// program brings along. The window layer adds the help requests of windows.

// Help mode from the command line: "/AYUDA:CHM" gives 1, "/AYUDA:HLP" 0, the
// last of them wins; 2 (the default) when neither is given. Read at each call.
enum : unsigned char { hmWinHelp = 0, hmCompiled = 1, hmDefault = 2 };
unsigned char HelpMode();

// Every file the program creates in a shared data folder must be usable by
// all users of that folder. Here that means the file's group gets read and
// write rights (and search rights on a folder); failures leave the rights as
// they were and are not reported.
void GrantStandardAccess(const std::string& Path);
// The groups that get those rights, by their system names.
extern const char* const StandardAccessGroups[2];  // "Todos", "Usuarios"
// Grants the owning group full rights on Path; Group names the system's group
// and is kept for the callers' sake (file groups are the owning group here).
void GrantAccessToGroup(const std::string& Group, const std::string& Path);

// True when the drive's root can be read. A one-character Drive gets ":\"
// appended ("G" tests "G:\"); other texts are tested as given.
bool DriveReady(const std::string& Drive);

// The fonts the program carries in its own folder, each with the face it
// provides, in the order they are registered (a file may appear twice).
struct TZQ7PrivateFont {
    std::string FileName;
    std::string Face;
    bool OnlyWhenPresent;  // registered only when "LTYPE.TTF" is in the folder
};
extern const std::vector<TZQ7PrivateFont> PrivateFontList;
// Registers each font file of the list that exists in the program's folder for
// this process; RemovePrivateFonts takes them away in the same order.
void AddPrivateFonts();
void RemovePrivateFonts();
// The same for the fonts of a given native folder.
void AddPrivateFontsFrom(const std::string& NativeFolder);
void RemovePrivateFontsFrom(const std::string& NativeFolder);
// The font files registered now (native paths, in order, repeats kept); the
// window layer hands them to its font database.
std::vector<std::string> RegisteredPrivateFonts();
