/*
 * Opens the DBF tables that hold report definitions, finds which one has a given name and moves
 * definitions between their zlib-packed INFORME memo and a report. To load, ResolveListingName
 * picks a table and key, SeekListing positions the record, ReadListingDefinition unpacks it, and
 * the session functions then add aliases, variables and margins. The open tables are shared
 * through pointers in ZQ7GLOB, while the unit's own list keeps ownership. Redefining a program
 * listing works on a copy in the company library, which is removed again if the definition step
 * fails or returns 3.
 */
#include "listing/LlibreriaInformes.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include <memory>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/Funcions.h"
#include "expr/aliases.h"
#include "xbase/DataConnections.h"
#include "listing/CINFORME.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The tables this unit made; the global data module only refers to them.
std::vector<std::unique_ptr<TZQ7Taula>>& ownedLibraries() {
    // Holding unique_ptrs keeps each table at a fixed address while the vector grows, so the raw
    // pointers in the global slots stay valid.
    static std::vector<std::unique_ptr<TZQ7Taula>> owned;
    return owned;
}

// The library's code: the table prefix for ROSTEL and NORBELA, else the program code.
std::string libraryCode() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.ProgramName == "ROSTEL" || g.ProgramName == "NORBELA" ? g.TablePrefix : g.ProgramCode;
}

// Makes a table only when Slot is null; otherwise it closes the existing one and points it at the
// new file. It does not test whether the file exists.
TZQ7Taula* openLibrary(TZQ7Taula*& Slot, const std::string& Folder, const std::string& File, bool ReadOnly = false,
                       bool Local = false) {
    if (!Slot) {
        ownedLibraries().push_back(std::make_unique<TZQ7Taula>(nullptr));
        Slot = ownedLibraries().back().get();
    }
    Slot->Close();
    Slot->SetSubdir(Folder);
    Slot->SetTableName(File);
    if (Local) Slot->SelectConnection(false);
    if (ReadOnly) Slot->SetReadOnly(true);
    OpenTableByNumber(Slot, 1002);
    return Slot;
}

// Works on a temporary table and closes it, so that openLibrary can then open the file through its
// slot.
void createUserLibrary(const std::string& Folder, const std::string& File) {
    TZQ7Taula t(nullptr);
    t.SetSubdir(Folder);
    t.SetTableName(File);
    // stale index files of an earlier table must not be taken for the new one
    ZQ1DeleteFile(Folder + StripExtension(File) + ".CDX", t.ServerSide);
    for (const TZQ7LibraryField& f : UserLibraryStructure)
        t.AddFieldDefinition(f.Name, std::string(1, f.Type), f.Length, f.Decimals);
    t.CreateTable();
    t.Close();
}

// Unpacks a whole zlib stream held in memory. Empty or truncated input ends the loop with a code
// other than Z_STREAM_END and so throws EReadError.
std::string inflateAll(const std::string& In) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Exception("zlib could not start");
    // The zlib input pointer is not const, hence the cast; inflate only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
    z.avail_in = static_cast<uInt>(In.size());
    std::string out;
    char buf[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // What is left of avail_out tells how much this round produced: 20000 bytes of output
        // arrive as 16384 and then 3616.
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    // Released before the result is checked, so a bad stream does not leak the zlib state.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EReadError("The stored listing definition is not a valid zlib stream");
    return out;
}

}  // namespace

// Does nothing when a host program code is set. Either library may be absent: its file is tested
// first, and users of the slot check Active themselves.
void OpenListingLibraries() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.HostProgramCode.empty()) return;
    // The format library has its own naming rule: NORBELA uses the fixed code WB and ROSTEL its
    // program code, whereas libraryCode gives the table prefix for both.
    const std::string lfd = (g.ProgramName == "NORBELA" ? std::string("WB") : g.ProgramCode) + "LFD.DBF";
    CloseTableVar(g.FormatLibrary);
    if (ZQ1FileExists(g.DataRoot + lfd, true)) {
        TraceLine("Abre LFD");
        openLibrary(g.FormatLibrary, g.DataRoot, lfd);
        TraceLine("Abre LFD OK");
    }
    const std::string lrd = libraryCode() + "LRD.DBF";
    CloseTableVar(g.ListingLibrary);
    if (ZQ1FileExists(g.DataRoot + lrd, true)) {
        TraceLine("Abre LRD");
        openLibrary(g.ListingLibrary, g.DataRoot, lrd);
        TraceLine("Abre LRD OK");
    }
}

// Cheap to call repeatedly, as it returns at once while the library is active. The host program's
// own file wins if it exists: prefix AB with host CD looks for ABCDLRM.DBF and falls back to
// ABLRM.DBF.
void OpenProgramListingLibrary() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.ProgramListingLibrary && g.ProgramListingLibrary->Active()) return;
    const std::string folder = g.ProgramYearFolder();
    std::string file = g.TablePrefix + "LRM.DBF";
    if (!g.HostProgramCode.empty() && ZQ1FileExists(folder + g.TablePrefix + g.HostProgramCode + "LRM.DBF", false))
        file = g.TablePrefix + g.HostProgramCode + "LRM.DBF";
    openLibrary(g.ProgramListingLibrary, folder, file, false, true);
}

// A null ProgramLibrary means the caller wants only the user library. That one is created when its
// file is missing and upgraded when its structure lacks a field; a failed upgrade throws.
void OpenUserListingLibraries(TZQ7Taula*& UserLibrary, TZQ7Taula** ProgramLibrary) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const bool userOpen = UserLibrary && UserLibrary->Active();
    if (userOpen && (!ProgramLibrary || (*ProgramLibrary && (*ProgramLibrary)->Active()))) return;
    if (!userOpen) {
        const std::string lru = libraryCode() + "LRU.DBF";
        if (!ZQ1FileExists(g.DataRoot + lru, true)) createUserLibrary(g.DataRoot, lru);
        openLibrary(UserLibrary, g.DataRoot, lru);
        // The absence of CONDICION marks a table that needs the current structure. It is closed
        // for the upgrade and opened again afterwards.
        if (!UserLibrary->FindField("CONDICION")) {
            UserLibrary->Close();
            std::vector<ZQ7EstrucCamp> fields;
            for (const TZQ7LibraryField& f : UserLibraryStructure)
                fields.push_back({f.Name, static_cast<uint8_t>(f.Type == 'M' ? 16 : 1), f.Length,
                                  static_cast<uint8_t>(f.Decimals)});
            if (!UpgradeTableStructure(g.TablePrefix + "LRU", -1, static_cast<int>(fields.size()), "NOMBRE", nullptr,
                                       fields))
                throw Exception("The user listing library " + lru + " could not be brought up to date");
            openLibrary(UserLibrary, g.DataRoot, lru);
        }
    }
    if (ProgramLibrary && !(*ProgramLibrary && (*ProgramLibrary)->Active()))
        openLibrary(*ProgramLibrary, g.ProgramFolder, g.TablePrefix + "LRUNN.DBF", true, true);
}

// Slots are cleared before the tables are destroyed, since they would dangle otherwise. Only slots
// pointing at tables owned here are reset; a variable of the caller's own given to
// OpenUserListingLibraries is not, and must not be used after this.
void CloseListingLibraries() {
    TZQ7GLOB& g = *ZQ7GLOB;
    for (TZQ7Taula** slot : {&g.ListingLibrary, &g.ProgramListingLibrary, &g.FormatLibrary, &g.UserListingLibrary,
                             &g.ProgramUserListingLibrary}) {
        for (auto& t : ownedLibraries())
            if (t.get() == *slot) *slot = nullptr;
    }
    for (auto& t : ownedLibraries()) t->Close();
    ownedLibraries().clear();
}

// Leaves Library on the record found, which reading and deleting rely on. The name is compared
// again after the key search, ignoring trailing blanks but not case, so a hit on another name is
// refused. A null or closed library counts as not found.
bool SeekListing(TZQ7Taula* Library, const std::string& Name) {
    if (!Library || !Library->Active()) return false;
    if (!FindRecordByKey(Library, "TAG1", {"NOMBRE"}, {Name})) return false;
    return TrimRight(Library->FieldByName("NOMBRE")->AsString()) == TrimRight(Name);
}

// The first letter selects the library: f for formats, u for user listings, m for the program's;
// other names try the company library and then the program's. The result is only a place to look,
// so callers still have to seek the record.
TListingLocation ResolveListingName(const std::string& Name) {
    TZQ7GLOB& g = *ZQ7GLOB;
    TListingLocation loc;
    std::string n = Name;
    bool chosen = false;
    if (!n.empty() && n[0] == 'f') {
        n = Copy(n, 2, 100);
        if (g.FormatLibrary && g.FormatLibrary->Active() && SeekListing(g.FormatLibrary, n)) {
            loc.Library = g.FormatLibrary;
            loc.Name = n;
            return loc;
        }
        const std::string code = g.ProgramName == "ROSTEL" ? g.TablePrefix : g.ProgramCode;
        // A format that is not in its library falls back to an ordinary listing: with code AB,
        // fLIST7 becomes ABLIST01 and goes through the company and program search below.
        n = code + Copy(n, 1, 4) + "01";
        chosen = false;
    } else if (!n.empty() && n[0] == 'u') {
        OpenUserListingLibraries(g.UserListingLibrary, &g.ProgramUserListingLibrary);
        // The second letter chooses between the two user libraries and the name starts at the
        // third: umLIST is LIST in the program's one, while another letter in place of m selects
        // the user's.
        loc.Library = Copy(n, 2, 1) == "m" ? g.ProgramUserListingLibrary : g.UserListingLibrary;
        loc.Name = Copy(n, 3, 100);
        return loc;
    } else if (!n.empty() && n[0] == 'm') {
        OpenProgramListingLibrary();
        loc.Library = g.ProgramListingLibrary;
        loc.Name = Copy(n, 2, 100);
        return loc;
    }
    if (!chosen && g.ListingLibrary && g.ListingLibrary->Active()) {
        // CopyProgramListing stores names in upper case, so the search key is raised too. A hit
        // here hides the program listing of the same name.
        const std::string upper = UpperCase(n);
        if (FindRecordByKey(g.ListingLibrary, "TAG1", {"NOMBRE"}, {upper}) &&
            UpperCase(TrimRight(g.ListingLibrary->FieldByName("NOMBRE")->AsString())) == UpperCase(TrimRight(n))) {
            loc.Library = g.ListingLibrary;
            loc.Name = n;
            return loc;
        }
    }
    OpenProgramListingLibrary();
    loc.Library = g.ProgramListingLibrary;
    loc.Name = n;
    return loc;
}

// Reads the record Library stands on, so a successful SeekListing must come first. An empty memo
// is not a valid stream and throws.
void ReadListingDefinition(TZQ7Taula* Library, TStream& Ifr) {
    TKvStream blob(Library->FieldByName("INFORME"), bmRead);
    std::string stored;
    char buf[16384];
    for (int64_t got; (got = blob.Read(buf, sizeof buf)) > 0;) stored.append(buf, static_cast<size_t>(got));
    const std::string ifr = inflateAll(stored);
    Ifr.Write(ifr.data(), static_cast<int64_t>(ifr.size()));
}

// Packs what lies between the stream's current position and its end, so the caller must rewind a
// stream it has just written. Posting is done here, for the whole current record.
void WriteListingDefinition(TZQ7Taula* Library, TStream& Ifr) {
    std::string ifr(static_cast<size_t>(Ifr.Size() - Ifr.Position()), '\0');
    if (!ifr.empty()) Ifr.Read(ifr.data(), static_cast<int64_t>(ifr.size()));
    // compressBound gives the worst-case size; compress2 then replaces it with the real length, to
    // which the buffer is cut. An empty definition still yields a valid stream that reads back as
    // empty.
    uLongf size = compressBound(static_cast<uLong>(ifr.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(ifr.data()),
                  static_cast<uLong>(ifr.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("zlib could not compress the listing definition");
    packed.resize(size);
    {
        // The inner block destroys the blob stream before Post, so anything it does on closing is
        // done before the record is saved.
        TKvStream blob(Library->FieldByName("INFORME"), bmWrite);
        blob.Write(packed.data(), static_cast<int64_t>(packed.size()));
    }
    Library->Post();
}

void LoadListingDefinition(TInforme& Report, const std::string& Name) {
    const TListingLocation loc = ResolveListingName(Name);
    // The literal in the message is split after \xED because the following letter a would
    // otherwise be read as another hex digit.
    if (!SeekListing(loc.Library, loc.Name))
        throw Exception("Informe " + loc.Name + " no encontrado en librer\xED" "a");
    TMemoryStream ifr;
    ReadListingDefinition(loc.Library, ifr);
    // Reading the definition leaves the stream at its end, so it is rewound before the report
    // loads from it.
    ifr.SetPosition(0);
    Report.LoadForRun(ifr);
}

void LoadListingByName(TInforme& Report, const std::string& Name) {
    LoadListingDefinition(Report, Name);
    // Starts after the definition has been read, so only the session step, which locates or opens
    // the alias tables, runs under the background connection mode.
    TListingConnectionScope connections;
    ApplyReportSession(Report);
}

// Changes the global mode only during a background run. The destructor restores the saved value in
// either case, also when an exception leaves the scope, so scopes can be nested.
TListingConnectionScope::TListingConnectionScope() : saved_(ConnectionMode) {
    if (BackgroundListingRun) ConnectionMode = 2;
}

TListingConnectionScope::~TListingConnectionScope() { ConnectionMode = saved_; }

namespace {

bool isHqOrHj() {
    const std::string& code = ZQ7GLOB->ProgramCode;
    return code == "HQ" || code == "HJ";
}

bool companyOpen() { return !Trim(ZQ7GLOB->CompanyNumber).empty(); }

// A table of Aliases: opened, or only located while the background print
// thread is to open it on its own connection.
TZQ7Taula* aliasTable(TLlistaAliases& Aliases, int FileNumber) {
    auto* t = new TZQ7Taula(&Aliases);
    if (BackgroundListingRun) AssignTableLocation(t, FileNumber);
    else OpenTableByNumber(t, static_cast<int16_t>(FileNumber));
    return t;
}

// The report variable Name (a new one when the evaluator lacks it).
void setReportVariable(TInforme& Report, const std::string& Name, const TValor& Value) {
    TAval3* ev = Report.Evaluator();
    // The cast gives null both for an unknown name and for an identifier that is not a plain
    // variable; in both cases a new variable is added.
    if (auto* v = dynamic_cast<TIdenVariable*>(ev->FindIdentifier(Name))) {
        v->Valor = Value;
        return;
    }
    auto* v = new TIdenVariable(ev);
    v->NomIden = Name;
    v->Valor = Value;
    ev->AddIdentifier(Name, v);
}

// There are 1440 twips to the inch of 2.54 cm, so 1 cm gives 566.93 and rounds to 567. Rounding to
// nearest also suits the negative margins used vertically.
int cmToTwips(double Cm) { return static_cast<int>(std::lround(Cm * 1440.0 / 2.54)); }
double twipsToCm(int Twips) { return Twips * 2.54 / 1440.0; }

// Equals 50 cm after conversion, far beyond a usable margin, so it can serve as a marker.
constexpr int kNoMargin = 28346;   // twips: the designed margin that marks fixed margins

}  // namespace

// INW is registered with or without an open company, from the program folder in the second case;
// the INI alias needs a company.
void ApplyCompanyAliases(TLlistaAliases& Aliases) {
    if (isHqOrHj()) return;
    const TZQ7GLOB& g = *ZQ7GLOB;
    try {
        if (companyOpen()) {
            // Both tables are prepared before either alias is added, so a failure on the second
            // leaves neither alias registered.
            TZQ7Taula* ini = aliasTable(Aliases, 17);
            TZQ7Taula* inw = aliasTable(Aliases, 18);
            Aliases.AddAlias(g.ProgramCode + "INI", ini, true);
            Aliases.AddAlias("INW", inw, false);
        } else {
            auto* t = new TZQ7Taula(&Aliases);
            t->SetSubdir(g.ProgramFolder);
            t->SetTableName(g.TablePrefix + "INCNN.DBF");
            if (!BackgroundListingRun) t->Open();
            Aliases.AddAlias("INW", t, false);
        }
    } catch (...) {
        // the settings aliases are a convenience: a listing runs without them
    }
}

void ApplyReportDefaults(TInforme& Report, bool CentralRunner) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const TZQ7DefImpre& c = g.PrinterConfiguration.Settings;
    // CONDICIONES doubles as the sign that the variables were already set up. It is looked up
    // before being set below, and when present the existing values are kept; V1 to V9 go back to
    // zero on every call.
    const bool defined = Report.Evaluator()->FindIdentifier("CONDICIONES") != nullptr;
    Report.SinMembrete = !c.Letterhead;
    if (!defined) {
        setReportVariable(Report, "CONDICIONES", TValor(g.ConditionText));
        if (companyOpen() && !isHqOrHj()) {
            try {
                // Without a settings table, or if the field cannot be read, NOMEMPRESA is simply
                // not set here and the listing goes on.
                if (g.CompanySettings)
                    setReportVariable(Report, "NOMEMPRESA",
                                      TValor(g.CompanySettings->FieldByName("I_EMPRESA")->AsString()));
            } catch (...) {
            }
        }
        setReportVariable(Report, "FECHPROG", TValor::Date(g.ProgramDate));
        setReportVariable(Report, "LETRA_USUARIO", TValor(std::string(1, g.UserLetter)));
        if (!Report.Evaluator()->FindIdentifier("NOMBRE_USUARIO"))
            Report.Evaluator()->AddIdentifier("NOMBRE_USUARIO", new TIdenNOMBRE_USUARIO(Report.Evaluator()));
    }
    for (int i = 1; i <= 9; ++i) setReportVariable(Report, "V" + std::to_string(i), TValor(0));

    // The configured language counts from 1 and the report's from 0.
    Report.SetIdioma(c.ListingLanguage - 1);
    Report.SetFuenteAlternativa(CentralRunner ? false : c.TextMode);
    Report.ImprimirColor = c.Colour;
    if (c.RuledPaper && Report.PermitePauta) Report.SetLinedPaper(true);

    Report.SetMarIz(Report.MarIz);
    Report.SetMarDe(Report.MarDe);
    Report.SetMarSu(Report.MarSu);
    Report.SetMarIn(Report.MarIn);

    const TZQ1ConfiguracioImpressora& cfg = g.PrinterConfiguration;
    // A report that forces no orientation follows the printer, but only when a DevMode is stored.
    const bool landscape = Report.Orientacion == toForzarApaisada ||
                           (Report.Orientacion == toNoForzarNinguna && !cfg.DevMode.empty() && cfg.Orientation != 1);
    // The printer offsets are in millimetres and swap axes on a turned page. With MarIz 5 and
    // MarSu 3, portrait gives h 5, v 3, w 3; landscape gives h 3, v 5 and w 2, the integer half of
    // 5.
    const int h = landscape ? c.MarSu : c.MarIz;
    const int v = landscape ? c.MarIz : c.MarSu;
    const int w = landscape ? c.MarIz / 2 : v;
    Report.OffsetH = h;
    Report.OffsetV = v;
    const int left = Report.FirstMarIz(), right = Report.FirstMarDe(), top = Report.FirstMarSu(),
              bottom = Report.FirstMarIn();
    // One marked side is enough to fix all the margins. The marker is negative for top and bottom.
    if (left == kNoMargin || right == kNoMargin || top == -kNoMargin || bottom == -kNoMargin) {
        Report.MargenesFijos = true;
        Report.MarIz = cmToTwips(h / 10.0);
        Report.MarDe = 0;
        // The top starts from 480 twips less the vertical offset: with v at 3 mm, 310 twips
        // remain.
        Report.MarSu = cmToTwips(twipsToCm(480) - v / 10.0);
        Report.MarIn = 0;
        Report.ImprimirColor = false;
        Report.SetLinedPaper(false);
    } else {
        // offsets in millimetres on margins in centimetres
        Report.MarIz = cmToTwips(twipsToCm(left) + h / 10.0);
        // The right margin loses what the left one gains, keeping the printed width apart from
        // rounding: with h at 5, two margins of 1134 twips become 1417 and 851.
        Report.MarDe = cmToTwips(twipsToCm(right) - h / 10.0);
        Report.MarSu = cmToTwips(twipsToCm(top) - v / 10.0);
        Report.MarIn = cmToTwips(twipsToCm(bottom) + w / 10.0);
    }

    Report.SetDataInEuros(g.MoneyDecimals);
    Report.SetShowInEuros(g.ShowMoneyDecimals);
    Report.TextModeFont = c.TextFont;
}

void ApplyReportSession(TInforme& Report, bool CentralRunner) {
    if (Report.Aliases()) ApplyCompanyAliases(*Report.Aliases());
    ApplyReportDefaults(Report, CentralRunner);
}

// ---------------------------------------------------------------------------
// Redefinition of a request's listing

void EnsureListingLibrary() {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string name = libraryCode() + "LRD";
    // An existing file is left as it is and not opened here; CopyProgramListing checks that the
    // library is open.
    if (ZQ1FileExists(g.DataRoot + name + ".DBF", true)) return;
    // Index files left without their table must not be taken for the new one.
    DeleteIndexFiles(g.DataRoot + name, true);
    {
        TZQ7Taula t(nullptr);
        t.SetSubdir(g.DataRoot);
        t.SetTableName(name + ".DBF");
        t.SelectConnection(true);
        t.CreateTableFromFields({{"NOMBRE", 1, 10, 0}, {"INFORME", 16, 10, 0}});
        t.Close();
    }
    openLibrary(g.ListingLibrary, g.DataRoot, name + ".DBF");
}

bool CopyProgramListing(const std::string& Name) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // Returning false tells RedefineListing that the company record was there before, so it must
    // not be removed on failure.
    if (SeekListing(g.ListingLibrary, UpperCase(Name))) return false;
    OpenProgramListingLibrary();
    if (!SeekListing(g.ProgramListingLibrary, Name))
        throw Exception("Informe " + Name + " no encontrado en librer\xED" "a");
    TZQ7Taula* lrd = g.ListingLibrary;
    // SeekListing also answers false for a null or closed library, so that case is told apart here
    // before appending.
    if (!lrd || !lrd->Active()) throw Exception("The company listing library is not open");
    lrd->Append();
    try {
        lrd->FieldByName("NOMBRE")->SetAsString(UpperCase(Name));
        // The memo is copied as stored, still packed, without a round trip through zlib.
        CopyMemoField(g.ProgramListingLibrary->FieldByName("INFORME"), lrd->FieldByName("INFORME"));
        lrd->Post();
    } catch (...) {
        // Drops the half-filled new record before the error goes on to the caller.
        lrd->Cancel();
        throw;
    }
    return true;
}

void DeleteCompanyListing(const std::string& Name) {
    TZQ7Taula* lrd = ZQ7GLOB->ListingLibrary;
    if (SeekListing(lrd, UpperCase(Name))) lrd->Delete();
}

// Format and user listings go to Define directly, with their prefix letter kept. Anything else is
// defined on the company copy, without a leading m: mLIST is passed as kind 0 and LIST.
int RedefineListing(const std::string& Name, const std::function<int(uint8_t Kind, const std::string& Name)>& Define) {
    const uint8_t kind = !Name.empty() && Name[0] == 'f' ? 1 : !Name.empty() && Name[0] == 'u' ? 2 : 0;
    if (kind != 0) return Define(kind, Name);
    const std::string name = !Name.empty() && Name[0] == 'm' ? Name.substr(1) : Name;
    EnsureListingLibrary();
    const bool copied = CopyProgramListing(name);
    int result = 0;
    try {
        result = Define(kind, name);
    } catch (...) {
        // Nothing was saved: the copy would hide the program's later versions.
        if (copied) DeleteCompanyListing(name);
        throw;
    }
    // Result 3 is treated like an exception: a copy made by this call is removed, while one that
    // existed earlier stays.
    if (copied && result == 3) DeleteCompanyListing(name);
    return result;
}
