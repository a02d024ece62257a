// The sets a restore can choose from: each header read into a list entry,
// the latest set of each group, who may restore what, the sort keys of the
// two lists, deleting a set, and the reminder to duplicate the data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPDades.h"

// One set as the lists show it.
struct TGrupDades {
  int Tipus = 0;  // 0 company, 1 all images, 2 one company's images, 3 designs, 4 terminals, 6 incidences
  std::string Programa;
  std::string Descripcio;
  std::string Empresa;  // three digits, empty for sets without company
  std::string NomEmpresa;
  std::string EmpresaKirvos;
  std::string Ejercicio;
  std::string Fecha;                // "dd/mm/yy"
  std::string Hora = "        ";    // "HH:mm:ss", blanks when absent
  std::string Mida;                 // the size text in 7 characters
  std::string PrefixUsuari;
  std::string Subcarpeta;
  int64_t Bytes = 0;  // the total the size text shows
};

// Reads header HeaderName of D.CarpetaOrigen into Entry; with OnServer in
// client/server mode from the data server's disk, through a local copy. A
// header that cannot be opened leaves Entry as it was and answers false.
bool ReadSetHeader(TZQ7DUPDades& D, const std::string& HeaderName, TGrupDades& Entry, bool OnServer = false);

// The description of a set by its kind.
std::string SetDescription(const TGrupDades& Entry, bool KirvosSet);

// For each entry, whether no other of its group (kind, program, company,
// exercise) is newer: a greater date text, or the same with a greater time
// text, compared as stored.
std::vector<bool> LatestOfGroups(const std::vector<TGrupDades>& Entries);

// The header names (files, not folders) matching Folder + Pattern, sorted.
// With OnServer, on the data server's disk in client/server mode.
std::vector<std::string> ListHeaderFiles(const std::string& Folder, const std::string& Pattern, bool OnServer = false);

// A duplicate's header name: program code + "DUP" + two or three digits +
// "." + extension.
bool IsDuplicateHeaderName(const std::string& Name);

// KIRVOS keeps each user to his own files.
bool UserMayRestoreDuplicate(const std::string& Prefix);

// The current user's mailbox account from the users table (U_S_POP3,
// U_U_POP3 and the scrambled U_CL_POP3); all empty when the user has none.
struct TUserPop3Account {
  std::string Server, User, Password;
};
TUserPop3Account UserPop3Account();

// Whether the set list's OK restores a set of this kind and header name.
bool SetRowRestorable(int Tipus, const std::string& HeaderName, const std::string& PrefixUsuari);

// Deletes every file Folder + NameWithoutExtension + ".*"; the names of the
// files that could not be deleted.
std::vector<std::string> DeleteSetFiles(const std::string& Folder, const std::string& NameWithoutExtension,
                                        bool OnServer = false);

// The sort text of a set list row (cells 0 to 5) for a sort column; the
// duplicate list's with Duplicates.
std::string SetListSortKey(const std::vector<std::string>& Cells, int Column, bool Duplicates);


// What the program asks before it ends or changes company.
struct TRecordaDuplicat {
  bool Exiting = false;
  int ScreenWidth = 1024;
  // The main window's duplicate command is there and enabled.
  std::function<bool()> DuplicateCommandEnabled;
  // Runs it.
  std::function<void()> RunDuplicate;
};
// True when the caller may go on, false when the user chose to go back.
bool RemindDuplicate(const TRecordaDuplicat& How);

// The cloud folders the user's settings file names: lines "DropBox=FOLDER",
// "GoogleDrive=FOLDER", "SkyDrive=FOLDER" (Windows paths) in
// UserDataFolder()/cloud-folders.txt. True when any is set.
bool DetectCloudFolders(std::string& DropBox, std::string& GoogleDrive, std::string& SkyDrive);
