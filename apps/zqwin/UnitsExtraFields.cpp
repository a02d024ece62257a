/*
 * Registers the extra-field configuration of one table, turning the table name into a checked file
 * number before the configuration window gets it.
 */
#include "apps/zqwin/ZqwinUnits.h"

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "extrafields/windows/ZQ7MANTC.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

void AddExtraFieldsUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7MANTC", "TABLE", "extra-field configuration of TABLE: OK rebuilds its data file",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.size() != 1) throw Exception("ZQ7MANTC takes TABLE");
                         const std::string table = UpperCase(Start.Args[0]);
                         int file = -1;
                         // A lookup that throws leaves file at -1, so it ends in the same message
                         // as a number that fails the test below.
                         try {
                             file = FileNumberOfName(table);
                         } catch (const std::exception&) {
                         }
                         // The bounds are tested before the number is used as an index. The name
                         // comparison then refuses a number whose entry belongs to a different
                         // table.
                         if (file < 0 || file >= ZQ7FitxersCount || ZQ7GLOB->Fitxers[static_cast<size_t>(file)].Name != table)
                             throw Exception("no file " + table + " in the company's file list");
                         RunExtraFieldConfiguration(file);
                     }});
}
