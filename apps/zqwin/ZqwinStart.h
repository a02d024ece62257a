#pragma once
// zqwin's command line and the company it opens the unit over.
#include <string>
#include <vector>

#include "apps/zqwin/ZqwinUnits.h"

// The switches -dDRIVE -eNN -uLETTER -icat, then the unit and its arguments.
// Throws Exception naming the switch that is wrong, or the missing unit.
TZqwinStart ParseZqwinArguments(const std::vector<std::string>& Arguments);

// The usage text, with every unit.
std::string ZqwinUsage();

// The globals of the payroll product VL over company Start.Company of
// Start.Drive:\KORVO\DATOS as user Start.UserLetter, in the asked language;
// the data connections opened. Throws when the data folder is not there.
void OpenZqwinCompany(const TZqwinStart& Start);
