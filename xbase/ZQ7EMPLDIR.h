// xbase/ZQ7EMPLDIR.h: the companies of a data folder. A company exists in a
// folder when its company table (prefix + number + ".DBF") is there; nothing
// else lists them.
#pragma once

#include <memory>
#include <string>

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

// Entry positions (from 0) and widths, for the readers of the list.
constexpr int kCompanyEntryNumber = 0, kCompanyEntryName = 3, kCompanyEntryDate = 33,
              kCompanyEntryExercise = 41, kCompanyEntryLength = 45;
