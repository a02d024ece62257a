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

// The start of the framework program: the globals of the payroll product
// VL, the user identified (IdentifyUser: the users table made or upgraded in
// the data root, the login window when the table asks for it), the user's
// settings, then company -eNN, else the user's last one, opened. Throws with
// the reason when no user logs in or no company can open.
void StartZqwinProgram(const TZqwinStart& Start);
// The company opening of zqwin: company Company of the data folder becomes
// the open one and the product's setup for it runs. Throws when the data
// folder is not there.
void OpenZqwinCompany(const std::string& Company);
// The payroll master company (VL???NN), built beside the programs, copied
// into the program folder when it is not there yet.
void InstallMasterCompany();
// The user's session ends (its marker goes).
void EndZqwinProgram();
