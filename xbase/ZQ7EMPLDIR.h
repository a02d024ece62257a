// xbase/ZQ7EMPLDIR.h: the companies of a data folder. A company exists in a
// folder when its company table (prefix + number + ".DBF") is there; nothing
// else lists them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

// One entry per company, 45 characters read by position:
//   1-3   number, right-aligned          34-41 table date "dd/mm/yy"
//   4-33  name, blank-padded to 30       42-45 exercise ("2024" or "-"), padded to 4
// Without details (NoDetails) no company table is read and name and exercise
// are blank. Only numbers of exactly two or three digits count. The list is
// sorted. Companies whose access table (ProgramCode + "ACU" + number) puts the
// user in the group "SIN ACCESO" are left out (not for HQ/HJ nor for a child
// program). Nothing raises: an unreadable folder gives an empty list, an
// unreadable company table the name of text 410 and "-".
std::unique_ptr<TStringList> ListCompaniesOfFolder(const std::string& Folder, const std::string& Prefix,
                                                   bool NoDetails);

// Company tables of the older product that no file definition names
// ("VLCAL"): a company's deletion and renumbering take them (memo and index
// files too) with its defined files. The program fills it with its
// definitions.
extern std::vector<std::string> UndefinedCompanyTables;

// The company window's caption: text 419 ("Empresas de %s") with the
// program's name in place of its "%s"; "Empresas" without the text.
std::string CompanyWindowCaption();

// Entry positions (from 0) and widths, for the readers of the list.
constexpr int kCompanyEntryNumber = 0, kCompanyEntryName = 3, kCompanyEntryDate = 33,
              kCompanyEntryExercise = 41, kCompanyEntryLength = 45;

// The folder list file of the user: DataRoot + "ZQ7_CAR" + letter + ".TXT",
// 52-byte records (folder stored, blank-padded to 50, CR LF), newest first.
std::string FolderListFileName();
// The folders of the file that still exist (the older name ZQ7CARP is copied
// over first when the file is missing).
std::vector<std::string> LoadFolderListFile();
// Nothing is written for an empty list; errors are ignored.
void SaveFolderListFile(const std::vector<std::string>& Folders);
// Most-recently-used insertion: the folder (upper-cased) goes on top, found
// without regard to case, at most 10 folders.
void AddFolderToList(std::vector<std::string>& Folders, const std::string& Folder);

// "NN" in any case gives "NN", blank gives "", else the number with at least
// two digits (5 and 005 give 05, a non-number 00).
std::string DonaEmpresaCorrecta(const std::string& Text);
