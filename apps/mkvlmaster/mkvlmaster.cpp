// mkvlmaster: writes the payroll master company into a folder: one empty
// older table per payroll table of the payroll schema, named with the
// company "NN" ("VLEMPNN.DBF"), the settings table with its one record.
//   mkvlmaster FOLDER
#include <cstdio>
#include <exception>
#include <string>

#include "apps/zqwin/PayrollFiles.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

const char* TypeLetter(const TCampoDef& d) {
    switch (d.EditType) {
        case 0: return "C";
        case 14: return "D";
        case 16: return "M";
        default: return "N";
    }
}

void WriteMaster(const std::string& Folder) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.SetProgramCode("VL");
    g.TablePrefix = "VL";
    g.ProgramName = "VELMORA";
    g.DataFolder = Folder;
    g.CompanyNumber = "NN";
    OpenDataConnections();
    InstallTableTools();
    // No table of company NN is there yet: every definition comes from the schema.
    DefinePayrollFiles();
    for (int n = 17; n < ZQ7FitxersCount && !g.Fitxers[n].Name.empty(); ++n) {
        const ZQ7DefFitx& def = g.Fitxers[n];
        TZQ7Taula t(nullptr);
        t.SelectConnection(false);
        t.SetSubdir(Folder);
        t.SetTableName(def.Name + "NN.DBF");
        t.ClearFieldDefinitions();
        for (int i = 0; i < def.FieldDefs->Count(); ++i) {
            const TCampoDef& d = def.FieldDefs->GetItem(i);
            const std::string type = TypeLetter(d);
            const int length = type == "D" ? 8 : type == "M" ? 10 : d.Size;
            t.AddFieldDefinition(d.Name, type, length, type == "N" ? d.Decimals : 0);
        }
        t.CreateTable();
        // The settings table holds the company's one record from the start.
        if (n == 17) {
            t.Open();
            t.Append();
            for (const char* f : {"I_NUM_ANT", "I_NUM_SIG", "I_EMP_SIG"})
                if (TField* field = t.FindField(f)) field->SetAsInteger(-1);
            t.Post();
        }
        t.Close();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mkvlmaster FOLDER\n", stderr);
        return 2;
    }
    try {
        InitZQ7GLOB();
        std::string folder = argv[1];
        if (folder.back() != '/') folder += '/';
        WriteMaster(folder);
        DoneZQ7GLOB();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkvlmaster: %s\n", e.what());
        return 1;
    }
    return 0;
}
