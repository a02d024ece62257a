// The correspondence merge: a letter template merged with the records of a
// recipients table and sent to the printer, the preview, a file or the mail
// spool, its question fields asked in their viewer.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "apps/zqwin/ComposerMergeHooks.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "correspondence/RecipientTables.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "xbase/ZQ7TAULA.h"

void AddMergeUnits(TZqwinUnits& Units);

namespace {

// Fills the process-wide hooks that the merge code calls: the output kinds, the composer's hooks
// and the provider of recipient field names. It runs once at registration, from AddMergeUnits, so
// the hooks are in place whichever unit is started later.
void InstallMergeServices() {
    InstallRtfMergeOutputs();
    InstallComposerMergeHooks();
    // The caller gets plain strings without labels, so their order is the contract: number,
    // company, person, e-mail, fax, address, locality, country, language.
    MergeRecipientFieldNames = [](const std::string& Prefix) {
        const TRecipientFields f = RecipientFieldNames(Prefix);
        return std::vector<std::string>{f.Number,  f.Company,  f.Person,  f.EMail,   f.Fax,
                                        f.Address, f.Locality, f.Country, f.Language};
    };
}

// ZQ7MERGE MODE TEMPLATE [TABLE [FILE]]
void RunMergeUnit(const TZqwinStart& Start) {
    if (Start.Args.size() < 2 || Start.Args.size() > 4) throw Exception("ZQ7MERGE takes MODE TEMPLATE [TABLE [FILE]]");
    // Text that is not a number becomes -1, which the list below refuses with the same message as
    // an unsupported mode.
    const int mode = StrToIntDef(Start.Args[0], -1);
    if (mode != 0 && mode != 2 && mode != 4 && mode != 5 && mode != 6 && mode != 7)
        throw Exception("MODE must be 0 (print), 2 (preview), 4 (file), 5 (edit the template), 6 (correspondence) or 7 (PDF)");
    std::unique_ptr<TZQ7Taula> table;
    // An empty TABLE counts as not given, so FILE can be passed without a table; the merge then
    // gets a null table.
    if (Start.Args.size() >= 3 && !Start.Args[2].empty()) {
        table = std::make_unique<TZQ7Taula>(nullptr);
        table->SetSubdir(ExtractFilePath(Start.Args[2]));
        table->SetTableName(ExtractFileName(Start.Args[2]));
        table->OpenWithRetry();
    }
    // The merge only borrows the table and the library; the unique_ptrs of this function own them
    // and keep them open until RunRtfMerge has returned.
    tRTFMerge merge;
    merge.Datos = table.get();
    merge.Modo = static_cast<uint8_t>(mode);
    merge.NombreDocumento = Start.Args[1];
    // "LIBRARY.DBF\NAME": the template kept in the record NAME of a document library
    std::unique_ptr<TZQ7Taula> library;
    // The search runs on an upper-case copy, but the position is used on the original text. For
    // C:\T\CARTAS.DBF\OFERTA the match is at 11, so the path is the first 15 characters,
    // C:\T\CARTAS.DBF, and the name starts at 16, OFERTA.
    const size_t dbf = UpperCase(Start.Args[1]).find(".DBF\\");
    if (dbf != std::string::npos) {
        const std::string path = Start.Args[1].substr(0, dbf + 4);
        const std::string name = Start.Args[1].substr(dbf + 5);
        library = std::make_unique<TZQ7Taula>(nullptr);
        library->SetSubdir(ExtractFilePath(path));
        library->SetTableName(ExtractFileName(path));
        library->OpenWithRetry();
        library->First();
        // A record-by-record search that ignores case and outer blanks. The first match wins and
        // the library stays on that record when the merge starts; Eof means no match, also for an
        // empty library.
        while (!library->Eof() && UpperCase(Trim(library->FieldByName("NOMBRE")->AsString())) != UpperCase(Trim(name)))
            library->Next();
        if (library->Eof()) throw Exception("The library " + path + " holds no document " + name);
        merge.Biblioteca = library.get();
        merge.NombreDocumento = name;
    }
    merge.Correspondencia = mode == 6;
    if (Start.Args.size() == 4) merge.FicheroSalida = Start.Args[3];
    // The document name is read from merge, not from the arguments, because for a library it was
    // replaced by the bare record name.
    const bool ok = RunRtfMerge(static_cast<uint8_t>(mode), merge.NombreDocumento, 0, 0, &merge, table.get(), library.get());
    std::fprintf(stderr, "zqwin: merge %s, %d merged\n", ok ? "done" : "ended early", merge.Fusionados);
}

}  // namespace

void AddMergeUnits(TZqwinUnits& Units) {
    // The editor's preview runs through the merge too.
    InstallMergeServices();
    Units.push_back({"ZQ7MERGE", "MODE TEMPLATE [TABLE [FILE]] (TEMPLATE may be LIBRARY.DBF\\NAME)",
                     "a letter template merged with a recipients table: 0 print, 2 preview, 4 file, 5 edit the template, 6 mail spool, 7 PDF",
                     RunMergeUnit, false});
}
