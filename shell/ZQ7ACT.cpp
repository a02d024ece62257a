/*
 * Finds out which optional modules asked for by a feature are absent from this computer, words the
 * request to the user and starts the installation or download. EnsureModulesPresent drives it:
 * PrepareModulesRequest calls BuildModuleTable, which tests the rows one after another through
 * consider, and the resulting request goes to the window hook. The answer then decides between the
 * shared installers and the downloads. Lines, MinimumDates and UpdaterCodes run in parallel and
 * are indexed together, while RequestedCodes also holds modules that are present.
 * RemoteAssistanceMinimumDate has to be set before the table is built for module 12.
 */
#include "shell/ZQ7ACT.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "richtext/ZQ7SPEL.h"
#include "shell/ZQ7INSTL.h"
#include "shell/ZQ7TOOLS.h"
#include "shell/ZQ7UPDAT.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

std::string RemoteAssistanceMinimumDate;
TModulesWindowHooks ModulesWindowHooks;

// Numbers outside 0 to 47 are dropped silently; without the test, bitset's set would throw
// out_of_range for them.
TModuleSet ModuleSet(std::initializer_list<int> Numbers) {
    TModuleSet s;
    for (int n : Numbers)
        if (n >= 0 && n < 48) s.set(static_cast<size_t>(n));
    return s;
}

namespace {

// A file's last-write date against "yyyymmdd": present when it exists and is
// not older than that day.
bool fileAtLeast(const std::string& Name, const std::string& Threshold) {
    if (!ZQ1FileExists(Name, false)) return false;
    // An empty threshold means that existence alone is enough, as for the year programs.
    if (Threshold.empty()) return true;
    const int age = FileAge(Name);
    if (age == -1) return false;
    TDateTime limit = 0;
    try {
        limit = YYYYMMDDToDate(Threshold);
    } catch (...) {
        // A threshold that cannot be read as a date does not block the feature: the file exists,
        // so it counts as present.
        return true;
    }
    // The time of day is cut off before comparing, so a file written at 15:30 on the threshold day
    // itself still passes.
    return std::trunc(FileDateToDateTime(age)) >= limit;
}

// The system's TLS library, which the mail's encrypted connections load.
bool tlsLibraryPresent() {
    // One library that loads is enough. The handle is closed again because only its presence is
    // being asked.
    for (const char* name : {"libssl.so.3", "libssl.so.1.1"}) {
        if (void* h = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) {
            dlclose(h);
            return true;
        }
    }
    return false;
}

// The text pointers are borrowed. Rows built from local strings are valid only while those strings
// live, which is enough because consider copies what it keeps. Code and UpdaterCode may differ:
// the first goes to RequestedCodes, the second names the installer or download.
struct TRow {
    int Number;
    const char* Code;
    const char* Spanish;
    const char* Catalan;
    std::function<bool()> Present;
    std::string MinimumDate;
    const char* UpdaterCode;
};

// The requested code is recorded before the test, so it is there even for a module that is
// present. The three pushes after the test must stay together, since callers use one index for all
// three lists.
void consider(const TRow& Row, int Language, TModuleTable& Table) {
    Table.RequestedCodes.push_back(Row.Code);
    if (Row.Present()) return;
    Table.Lines.push_back(Language == 2 ? Row.Catalan : Row.Spanish);
    Table.MinimumDates.push_back(Row.MinimumDate);
    Table.UpdaterCodes.push_back(Row.UpdaterCode);
}

}  // namespace

// The lowest number wins: a set with 17 and 19 gives 2010, and 2012 is ignored. The range runs
// from 2009 for 16 to 2040 for 47, and numbers below 16 do not count.
int RequestedYear(const TModuleSet& Modules) {
    for (int n = 16; n < 48; ++n)
        if (Modules.test(static_cast<size_t>(n))) return n + 1993;
    return 0;
}

std::string YearEditionTitle(int Year, int Language) {
    std::string t = (Language == 2 ? "Declaracions " : "Declaraciones ") + IntToStr(Year);
    if (Year < 2010) t += Language == 2 ? " (i anteriors)" : " (y anteriores)";
    return t;
}

// An edition without a year (0) counts as current. In 2024 the years 2022, 2023 and 2024 pass,
// while 2021 and also 2025 do not.
bool YearEditionCurrent() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.IsYearEdition()) return true;
    const int year = g.EditionYear(), now = YearOfDate(Date());
    return year == 0 || year == now || year == now - 1 || year == now - 2;
}

void JavaRuntimeVersion(std::string& Version, std::string& Folder) {
    // Both results are cleared first, so each early return below leaves them empty, which callers
    // read as no runtime found.
    Version.clear();
    Folder.clear();
    // The runtime that runs ".jar" files is the "java" found on the path; its
    // real place is two folders above the program (".../jre6/bin/java").
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t p = 0;
    std::string program;
    // The test is "<=" so that an empty last entry is still tried. An empty entry stands for the
    // current folder: "/a::/b" tries /a/java, ./java and /b/java, and the first executable one
    // ends the search.
    while (p <= list.size() && program.empty()) {
        size_t q = list.find(':', p);
        if (q == std::string::npos) q = list.size();
        const std::string candidate = (q > p ? list.substr(p, q - p) : std::string(".")) + "/java";
        if (access(candidate.c_str(), X_OK) == 0) program = candidate;
        p = q + 1;
    }
    if (program.empty()) return;
    char real[PATH_MAX];
    // Links have to be resolved first: "java" on the path is often a link, and the folders above
    // the link would not be those of the runtime.
    if (!realpath(program.c_str(), real)) return;
    std::string folder = real;
    for (int up = 0; up < 2; ++up) {
        const size_t slash = folder.find_last_of('/');
        // A program too close to the root has no runtime folder: "/bin/java" becomes "/bin" in the
        // first round and stops here in the second, with both results still empty.
        if (slash == std::string::npos || slash == 0) return;
        folder.resize(slash);
    }
    Folder = folder;
    // The version is what follows the prefix, in any letter case: "jre1.6.0_20" gives "1.6.0_20"
    // and "j2re1.4.2" gives "1.4.2". For other names "Z" sorts after every digit, so it passes the
    // minimum version test in BuildModuleTable.
    const std::string name = UpperCase(folder.substr(folder.find_last_of('/') + 1));
    if (name.rfind("J2RE", 0) == 0) Version = name.substr(4);
    else if (name.rfind("JRE", 0) == 0) Version = name.substr(3);
    else Version = "Z";
}

// Rows are added in the fixed order of the code, not by module number, and that order is the one
// the user sees. The first chain adds at most one row; the separate tests after it add one for
// each module asked, except 5, 6 and 7, which share a single row.
TModuleTable BuildModuleTable(const TModuleSet& Modules, int Language) {
    TModuleTable t;
    const auto has = [&Modules](int n) { return Modules.test(static_cast<size_t>(n)); };
    // Name and threshold are copied into the returned check, so it does not depend on the strings
    // it was made from.
    const auto file = [](std::string Name, std::string Threshold) {
        return [Name, Threshold] { return fileAtLeast(Name, Threshold); };
    };
    // Of the year program, 15, 12, 13 and 14 only the first asked counts.
    const int year = RequestedYear(Modules);
    if (year != 0) {
        // Module 18 gives year 2011: code DRAVONE2011, updater code QXV2011 and the file
        // DRAVONE2011.EXE, which needs only to exist. These strings are named locals because the
        // row keeps pointers into them.
        const std::string y = IntToStr(year);
        const std::string es = "DRAVONE" + y + " - " + YearEditionTitle(year, 1);
        const std::string ca = "DRAVONE" + y + " - " + YearEditionTitle(year, 2);
        const std::string code = "DRAVONE" + y, updater = "QXV" + y;
        consider({0, code.c_str(), es.c_str(), ca.c_str(), file("C:\\KORVO\\DRAVONE" + y + ".EXE", ""), "19000101",
                  updater.c_str()},
                 Language, t);
    } else if (has(15)) {
        // The two dates serve different tests: 20080613 is the oldest acceptable date of the file
        // on disk, 20080617 the minimum date for the installer in the shared installation. The
        // literals are split after an accented letter where the next one is a hex digit, since
        // "\xF3d" would be read as one longer escape.
        consider({15, "MD04", "201_2007 - M\xF3" "dulo Impresi\xF3n modelo 201 ejercicio 2007",
                  "201_2007 - M\xF2" "dul Impressi\xF3 model 201 exercici 2007",
                  file("C:\\KORVO\\AEAT_201\\20107PDF.JAR", "20080613"), "20080617", "MD04"},
                 Language, t);
    } else if (has(12)) {
        // Copied at this point, so the check and the row's minimum date use the same value.
        const std::string minimum = RemoteAssistanceMinimumDate;
        // The remote-support tool is the program its setting names.
        consider({12, "MR01", "HOLMIR - M\xF3" "dulo Asistencia Personalizada",
                  "HOLMIR - M\xF2" "dul Assist\xE8ncia Personalitzada",
                  [minimum] {
                      struct stat st {};
                      const std::string program = MakerToolProgram(TMakerTool::RemoteSupport);
                      // No program set, or a path that cannot be read, counts as missing; an empty
                      // or unreadable minimum date counts as satisfied.
                      if (program.empty() || ::stat(program.c_str(), &st) != 0) return false;
                      if (minimum.empty()) return true;
                      TDateTime limit = 0;
                      try {
                          limit = YYYYMMDDToDate(minimum);
                      } catch (...) {
                          return true;
                      }
                      struct tm local {};
                      const time_t when = st.st_mtime;
                      localtime_r(&when, &local);
                      // The last write is reduced to its local calendar day, so a program written
                      // at any hour of the minimum day is accepted. The struct counts years from
                      // 1900 and months from 0, hence the two additions.
                      return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) >= limit;
                  },
                  minimum, "MR01"},
                 Language, t);
    } else if (has(13)) {
        // The spelling corrector works on Hunspell's Spanish and Catalan dictionaries.
        consider({13, "MD07", "SORNIK - Diccionarios Verificaci\xF3n Ortogr\xE1" "fica",
                  "SORNIK - Diccionaris Verificaci\xF3 Ortogr\xE0" "fica", [] { return SpellingModulePresent(); },
                  "19000101", "MD07"},
                 Language, t);
    } else if (has(14)) {
        consider({14, "MD07", "BXVL - Actualizaci\xF3n percepciones desde BRISEL-ZQ8",
                  "BXVL - Actualitzaci\xF3 percepcions de BRISEL-ZQ8", file("C:\\ZQROW\\BXVLPRJ.EXE", ""), "19000101",
                  "BXVL"},
                 Language, t);
    }
    if (has(2))
        consider({2, "MD01", "390_2009 - M\xF3" "dulo Impresi\xF3n modelo 390 ejercicio 2009",
                  "390_2009 - M\xF2" "dul Impressi\xF3 model 390 exercici 2009", file("C:\\KORVO\\IVAMI09.JAR", "20091222"),
                  "20091222", "MD01"},
                 Language, t);
    if (has(3))
        consider({3, "MD04", "390_2010 - M\xF3" "dulo Impresi\xF3n modelo 390 ejercicio 2010",
                  "390_2010 - M\xF2" "dul Impressi\xF3 model 390 exercici 2010", file("C:\\KORVO\\IVAMI10.JAR", "20101227"),
                  "20110104", "MD04"},
                 Language, t);
    if (has(4))
        consider({4, "MD06", "390_2011 - M\xF3" "dulo Impresi\xF3n modelo 390 ejercicio 2011",
                  "390_2011 - M\xF2" "dul Impressi\xF3 model 390 exercici 2011", file("C:\\KORVO\\IVAMI11.JAR", "20111213"),
                  "20111222", "MD06"},
                 Language, t);
    if (has(8))
        consider({8, "MD08", "MIPF_2013 - M\xF3" "dulo Impr./Verif. MIPF Ejercicio 2013",
                  "MIPF_2013 - M\xF2" "dul Impr./Verif. MIPF Exercici 2013",
                  file("C:\\KORVO\\MIPF2013\\mipf13pdf.jar", "20130219"), "20130221", "MD08"},
                 Language, t);
    if (has(9))
        consider({9, "MD10", "MIPF_2014 - M\xF3" "dulo Impr./Verif. MIPF Ejercicio 2014",
                  "MIPF_2014 - M\xF2" "dul Impr./Verif. MIPF Exercici 2014",
                  file("C:\\KORVO\\MIPF2014\\mipf14pdf.jar", "20140122"), "20140124", "MD10"},
                 Language, t);
    if (has(1))
        consider({1, "MR00", "JAVA_1_6 - Int\xE9rprete de JAVA Versi\xF3n 6", "JAVA_1_6 - Interpret de JAVA Versi\xF3 6",
                  [] {
                      std::string version, folder;
                      JavaRuntimeVersion(version, folder);
                      // Versions are compared as text: "1.4.2" sorts before "1.6" and counts as
                      // missing, while "1.6.0_20", "6" and "Z" pass.
                      return !folder.empty() && !(version < "1.6");
                  },
                  "20071204", "MR00"},
                 Language, t);
    if (has(0))
        // The mail's encrypted connections use the system's TLS library.
        consider({0, "MD09", "SSL - Env\xEDo E-mail con SSL", "SSL - Tramesa E-mail amb SSL", tlsLibraryPresent,
                  "20120123", "MD09"},
                 Language, t);
    // The three years are tested on the same file and differ in the date it must have. The three
    // arrays are indexed by n - 5, so module 6 takes "10", threshold 20101220 and minimum
    // 20101221.
    for (int n : {5, 6, 7}) {
        if (!has(n)) continue;
        static const char* const yy[] = {"09", "10", "11"};
        static const char* const threshold[] = {"20091215", "20101220", "20111221"};
        static const char* const minimum[] = {"20091221", "20101221", "20111223"};
        const int i = n - 5;
        const std::string es = std::string("INF_20") + yy[i] + " - Declaraciones Informativas 20" + yy[i];
        const std::string ca = std::string("INF_20") + yy[i] + " - Declaracions Informatives 20" + yy[i];
        consider({n, "MD03", es.c_str(), ca.c_str(),
                  file("C:\\KORVO\\AEAT\\PlataformaModulosInformativas.jar", threshold[i]), minimum[i], "MD03"},
                 Language, t);
        // The lowest number asked is the only one considered: with 5 and 7 in the set, the file is
        // held to the 2009 date alone.
        break;
    }
    if (has(10))
        consider({10, "MD02", "PELTRAN - M\xF3" "dulo PDA Lectura Stock Almac\xE9n",
                  "PELTRAN - M\xF2" "dul PDA Lectura Stock Magatzem", file("C:\\KORVO\\ST_VER.TXT", "20110510"),
                  "20110510", "MD02"},
                 Language, t);
    if (has(11))
        consider({11, "MD05", "WBFac_e - M\xF3" "dulo de Firmado para Facturae",
                  "WBFac_e - M\xF2" "dul de Signatura per a Facturae",
                  file("C:\\KORVO\\AutoFirma_1.4_beta_6.JAR", "20150702"), "20150703", "MD05"},
                 Language, t);
    return t;
}

// Only builds the request; nothing is shown or installed here. The texts are composed even when no
// module is missing, and the caller looks at Table.Lines to decide whether to ask.
TModulesRequest PrepareModulesRequest(const TModuleSet& Modules, int Language) {
    TModulesRequest r;
    r.Table = BuildModuleTable(Modules, Language);
    // Year programs are installed under another code than the table gives: "QXV2011" becomes
    // "DRAVONEH2011". This must come before the search for shared installers below, and the
    // caller's installs and downloads use the changed code too.
    for (std::string& code : r.Table.UpdaterCodes)
        if (code.rfind("QXV20", 0) == 0) code = "DRAVONEH" + code.substr(3, 4);
    r.Year = RequestedYear(Modules);
    const bool ca = Language == 2;
    r.Caption = ca ? " Processos" : " Procesos";
    r.Title = ca ? "Actualitzaci\xF3 M\xF2" "duls" : "Actualizaci\xF3n M\xF3" "dulos";
    const auto has = [&Modules](int n) { return Modules.test(static_cast<size_t>(n)); };
    // The number of missing modules, not of those asked, chooses between singular and plural
    // wording.
    const size_t missing = r.Table.Lines.size();
    std::string intro;
    // One introduction is chosen even when the set mixes several kinds of module, so the order of
    // the tests is the order of precedence. Sets that match none of the special cases get the tax
    // agency wording in the last two branches.
    if (r.Year > 0) {
        const std::string older = r.Year <= 2009 ? (ca ? " (i anteriors)" : " (y anteriores)") : "";
        intro = ca ? "Per poder accedir a l'{b}Exercici " + IntToStr(r.Year) + older +
                         "{n} \xE9s necessari disposar a l'ordinador del programa detallat a continuaci\xF3 : "
                   : "Para poder acceder al {b}Ejercicio " + IntToStr(r.Year) + older +
                         "{n} es necesario disponer en su ordenador del programa detallado a continuaci\xF3n : ";
    } else if (has(10)) {
        // If the file is there but its module is listed as missing, its date is too old, so the
        // text asks for an update instead of speaking of a first installation.
        intro = ZQ1FileExists("C:\\KORVO\\ST_VER.TXT", false)
                    ? (ca ? "Per la instal\xB7laci\xF3 del programa al PDA \xE9s necessari actualitzar a l'ordinador la "
                            "versi\xF3 del programa detallada a continuaci\xF3 : "
                          : "Para la instalaci\xF3n del programa en el PDA es necesario actualizar en su ordenador la "
                            "versi\xF3n del programa detallada a continuaci\xF3n : ")
                    : (ca ? "Per la instal\xB7laci\xF3 del programa al PDA \xE9s necessari disposar a l'ordinador del "
                            "programa detallat a continuaci\xF3 : "
                          : "Para la instalaci\xF3n del programa en el PDA es necesario disponer en su ordenador del "
                            "programa detallado a continuaci\xF3n : ");
    } else if (has(11)) {
        // This file is not the one that proves module 11 present; it only tells whether the
        // wording should speak of a version or of the program itself.
        intro = ZQ1FileExists("C:\\KORVO\\WBFac_e.jar", false)
                    ? (ca ? "Per a la Signatura de Facturae cal disposar a l'ordinador de la versi\xF3 del programa "
                            "detallada a continuaci\xF3 : "
                          : "Para el Firmado de Facturae es necesario disponer en su ordenador la versi\xF3n del "
                            "programa detallada a continuaci\xF3n : ")
                    : (ca ? "Per a la Signatura de Facturae cal disposar a l'ordinador del programa detallat a "
                            "continuaci\xF3 : "
                          : "Para el Firmado de Facturae es necesario disponer en su ordenador del programa detallado "
                            "a continuaci\xF3n : ");
    } else if (has(12)) {
        intro = ca ? "Per l'execuci\xF3 de l'{b}Assist\xE8ncia Personalitzada{n} \xE9s necessari tenir instal\xB7lat a "
                     "l'ordinador el m\xF2" "dul detallat a continuaci\xF3 : "
                   : "Para poder acceder a la {b}Asistencia Personalizada{n} es necesario tener instalado en su "
                     "ordenador el m\xF3" "dulo detallado a continuaci\xF3n : ";
    } else if (has(0)) {
        intro = ca ? "Per poder realitzar la {b}Tramesa de E-mails amb SSL{n} \xE9s necessari tenir instal\xB7lat a "
                     "l'ordinador el m\xF2" "dul detallat a continuaci\xF3 : "
                   : "Para poder realizar el {b}Env\xEDo de E-mails con SSL{n} es necesario tener instalado en su "
                     "ordenador el m\xF3" "dulo detallado a continuaci\xF3n : ";
    } else if (has(13)) {
        intro = ca ? "Per l'execuci\xF3 de la {b}Verificaci\xF3 Ortogr\xE0" "fica{n} \xE9s necessari tenir instal\xB7lat "
                     "a l'ordinador el m\xF2" "dul detallat a continuaci\xF3 : "
                   : "Para poder realizar la {b}Verificaci\xF3n Ortogr\xE1" "fica{n} es necesario tener instalado en su "
                     "ordenador el m\xF3" "dulo detallado a continuaci\xF3n : ";
    } else if (has(14)) {
        intro = ca ? "Per l'execuci\xF3 de l'{b}Actualitzaci\xF3{n} cal tenir instal\xB7lat a l'ordinador el m\xF2" "dul "
                     "detallat a continuaci\xF3 : "
                   : "Para poder realizar la {b}Actualizaci\xF3n{n} es necesario tener instalado en su ordenador el "
                     "m\xF3" "dulo detallado a continuaci\xF3n : ";
    } else if (missing == 1) {
        intro = ca ? "Per l'execuci\xF3 dels m\xF2" "duls de l'{b}Ag\xE8ncia Tribut\xE0ria{n} \xE9s necessari tenir "
                     "instal\xB7lat a l'ordinador el programa detallat a continuaci\xF3 : "
                   : "Para la ejecuci\xF3n de los m\xF3" "dulos de la {b}Agencia Tributaria{n} es necesario tener "
                     "instalado en su ordenador el programa detallado a continuaci\xF3n : ";
    } else {
        intro = ca ? "Per l'execuci\xF3 dels m\xF2" "duls de l'{b}Ag\xE8ncia Tribut\xE0ria{n} \xE9s necessari tenir "
                     "instal\xB7lats a l'ordinador els programes detallats a continuaci\xF3 : "
                   : "Para la ejecuci\xF3n de los m\xF3" "dulos de la {b}Agencia Tributaria{n} es necesario tener "
                     "instalados en su ordenador los programas detallados a continuaci\xF3n : ";
    }
    std::string text = intro + "\r\n\r\n";
    for (const std::string& line : r.Table.Lines) text += "    - {b}" + line + "{n}\r\n";
    text += "\r\n\r\n";
    // The search stops at the first missing module that the shared installation can serve, and
    // that one is enough to switch the whole request to the shared installers.
    for (size_t i = 0; i < r.Table.UpdaterCodes.size() && !r.SharedInstallServes; ++i) {
        // Stays 0, the earliest reference date, when the module's minimum date cannot be
        // converted, as may happen with a remote-support date left empty.
        TDateTime minimum = 0;
        try {
            minimum = YYYYMMDDToDate(r.Table.MinimumDates[i]);
        } catch (...) {
        }
        r.SharedInstallServes = ServerInstallerNewerThan(r.Table.UpdaterCodes[i], minimum);
    }
    // The closing text and the button caption must agree with the route EnsureModulesPresent will
    // take from the same flag: install at once, or connect for a download.
    if (r.SharedInstallServes) {
        text += ca ? "Polsi el bot\xF3 {b}[Acceptar]{n} per realitzar l'actualizaci\xF3."
                   : "Pulse el bot\xF3n {b}[Aceptar]{n} para realizar la actualizaci\xF3n.";
        r.OkCaption = ca ? "Acceptar" : "Aceptar";
    } else {
        if (missing == 1)
            text += ca ? "El m\xF2" "dul pot obtenir-se de la web d'{b}Korvana{n} a la qual es podr\xE0 accedir "
                         "autom\xE0ticament polsant el bot\xF3 {b}[Connectar]{n}."
                       : "Dicho m\xF3" "dulo puede obtenerse de la web de {b}Korvana{n} a la cual se podr\xE1 acceder "
                         "autom\xE1ticamente pulsando el bot\xF3n {b}[Conectar]{n}.";
        else
            text += ca ? "Els m\xF2" "duls poden obtenir-se de la web d'{b}Korvana{n} a la qual es podr\xE0 accedir "
                         "autom\xE0ticament polsant el bot\xF3 {b}[Connectar]{n}."
                       : "Dichos m\xF3" "dulos pueden obtenerse de la web de {b}Korvana{n} a la cual se podr\xE1 acceder "
                         "autom\xE1ticamente pulsando el bot\xF3n {b}[Conectar]{n}. ";
        r.OkCaption = ca ? "Connectar" : "Conectar";
    }
    r.Text = text;
    return r;
}

bool EnsureModulesPresent(const TModuleSet& Modules) {
    const int language = ZQ7GLOB->LanguageNumber;
    const TModulesRequest r = PrepareModulesRequest(Modules, language);
    bool result = true;
    if (!r.Table.Lines.empty()) {
        // With anything missing the caller is stopped, even if the user accepts, because the
        // installation has merely been started; the feature has to be asked for again later.
        result = false;
        // An unset hook gives false, so a run without a window behaves as if the user had refused.
        const bool ok = ModulesWindowHooks.Ask && ModulesWindowHooks.Ask(r);
        if (!ok) SetModuleTestMarker(false);
        // A year program is the exception: accepting lets the caller go on.
        if (r.Year > 0) result = ok;
        if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
        if (ok) {
            bool started = false;
            if (r.SharedInstallServes) {
                // Every missing module is run, including those whose own installer was not looked
                // up, as the search ended at the first one found.
                for (const std::string& code : r.Table.UpdaterCodes) RunInstaller(code, false);
            } else {
                for (size_t i = 0; i < r.Table.Lines.size(); ++i) {
                    const std::string& line = r.Table.Lines[i];
                    // A line splits at its first hyphen: "390_2009 - Módulo Impresión..." gives
                    // the name "390_2009" and the rest as description. The part before the
                    // separator must therefore contain no hyphen; later ones, as in "BRISEL-ZQ8",
                    // stay in the description.
                    const size_t dash = line.find('-');
                    const std::string name = Trim(line.substr(0, dash));
                    const std::string description = dash == std::string::npos ? std::string() : Trim(line.substr(dash + 1));
                    // The call stands to the left of "||" so that it runs for each module; with
                    // the operands swapped, the first download that started would suppress the
                    // others.
                    started = LaunchModuleDownload(name, description, "INST" + r.Table.UpdaterCodes[i]) || started;
                }
                // Before the main window the program gives way to the updater;
                // when no download started there is nothing to give way to.
                if (started && !(ModulesWindowHooks.MainFormVisible && ModulesWindowHooks.MainFormVisible()))
                    TerminateSelf();
            }
        }
    }
    // Runs whatever was missing or answered, and over the requested codes, so modules already
    // present here are passed on as well. It is not reached when the program has ended itself
    // above.
    if (ClientServerMode)
        for (const std::string& code : r.Table.RequestedCodes) UploadInstallFiles(code);
    return result;
}
