/*
 * Defines, creates, upgrades and repairs the users table, makes the tables of access levels and
 * postal codes, and handles the session markers. DefineUsersFile fills entry 0 of the global file
 * list; creation, upgrade and index building all work from that entry, so it must run first. An
 * upgrade compares the stored table with the definition and rebuilds it through a temporary table.
 * A session marker is a small table kept open exclusively while its user works, and HeldByAnother
 * tests for that lock without taking it.
 */
#include "shell/ZQ7USUAR.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <tuple>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "shell/ZQ7CONVL.h"
#include "shell/ZQ7Macros.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"

// Set just before TerminateSelf when the users table cannot be opened exclusively for its upgrade.
bool ProgramEnding = false;

namespace {

// Edit types of the definitions: 0 text, 3 whole number, 14 date, 16 memo.
constexpr uint8_t etText = 0, etNumber = 3, etDate = 14, etMemo = 16;

struct TUserFieldDef {
    const char* Name;
    uint8_t EditType;
    uint16_t Width;
    uint8_t Decimals;
};

// The lists give the edit type before the width and decimals, while TCampoDefs::Add takes it last.
void AddFields(TCampoDefs& Defs, std::initializer_list<TUserFieldDef> Fields) {
    for (const TUserFieldDef& f : Fields) Defs.Add(f.Name, f.Width, f.Decimals, f.EditType);
}

// A format field with its two numeric companions ("U_FMT" + code, "U_F" +
// code + "_I" and "_B").
void AddFormat(TCampoDefs& Defs, const std::string& Code, bool Companions = true) {
    // Code "RECR" gives U_FMTRECR with 21 characters, U_FRECR_I with one digit and U_FRECR_B with
    // three.
    Defs.Add("U_FMT" + Code, 21, 0, etText);
    if (!Companions) return;
    Defs.Add("U_F" + Code + "_I", 1, 0, etNumber);
    Defs.Add("U_F" + Code + "_B", 3, 0, etNumber);
}

// An edit type other than text, date and memo counts as numeric.
char KindOf(const TCampoDef& Def) {
    switch (Def.EditType) {
        case etText: return 'C';
        case etDate: return 'D';
        case etMemo: return 'M';
        default: return 'N';
    }
}

// The dataset field type of a definition, by the kind mapping of the table.
uint8_t FieldTypeOf(const TCampoDef& Def) {
    switch (KindOf(Def)) {
        case 'C': return 1;
        case 'D': return 9;
        case 'M': return 16;
        default: return Def.Decimals > 0 ? 6 : 3;
    }
}

// Serves the fields a user added, which are known only by the engine's letter. An empty or unknown
// letter gives text; numbers split into 6 with decimals and 3 without, as in FieldTypeOf.
uint8_t FieldTypeOfLetter(const std::string& Letter, int Decimals) {
    const char c = Letter.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(Letter[0])));
    switch (c) {
        case 'D': return 9;
        case 'M': return 16;
        case 'N':
        case 'F': return Decimals > 0 ? 6 : 3;
        default: return 1;
    }
}

bool OneOf(const std::string& S, std::initializer_list<const char*> Names) {
    for (const char* n : Names)
        if (S == n) return true;
    return false;
}
bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// A missing field counts as blank too, so a caller that must tell the two apart asks FindField
// first.
bool IsBlank(TField* F) { return F == nullptr || Trim(F->AsString()).empty(); }

// A field the table lacks is passed over silently here and in the helpers below, so one set of
// defaults serves tables of different structure.
void SetText(TZQ7Taula& T, const char* Name, const std::string& Value) {
    if (TField* f = T.FindField(Name)) f->SetAsString(Value);
}
void SetNumber(TZQ7Taula& T, const std::string& Name, int Value) {
    if (TField* f = T.FindField(Name)) f->SetAsInteger(Value);
}
std::string Text(TZQ7Taula& T, const std::string& Name) {
    TField* f = T.FindField(Name);
    return f ? f->AsString() : std::string();
}
bool Empty(TZQ7Taula& T, const std::string& Name) { return IsBlank(T.FindField(Name)); }
void DefaultText(TZQ7Taula& T, const std::string& Name, const std::string& Value) {
    if (TField* f = T.FindField(Name); f && IsBlank(f)) f->SetAsString(Value);
}

std::string ColourText(uint32_t Colour) {
    // Eight hexadecimal digits and the closing zero; the colour fields are eight characters wide.
    // 0x00E1FFFF gives "00E1FFFF".
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", Colour);
    return buf;
}

// The default formats of a product: field code, format name.
struct TFormatDefault {
    const char* Code;
    const char* Name;
};

void FillFormat(TZQ7Taula& T, const std::string& Code, const std::string& Name, bool Companion = true) {
    TField* f = T.FindField("U_FMT" + Code);
    // A format the user has already chosen stays, and so does its companion number.
    if (!f || !IsBlank(f)) return;
    f->SetAsString(Name);
    if (Companion) SetNumber(T, "U_F" + Code + "_I", 1);
}

// The new receipt or cheque format from the old one: its first character,
// New, then the old name from its sixth character on.
std::string DerivedFormat(const std::string& Old, const std::string& New, const std::string& Fixed) {
    const std::string o = Trim(Old);
    if (o.empty()) return Fixed;
    // "MRECR01" with New "RERN" gives "M" + "RERN" + "01", that is "MRERN01". An old name of five
    // characters or fewer has no tail to carry over.
    return o.substr(0, 1) + New + (o.size() > 5 ? o.substr(5) : std::string());
}

// Defaults of a rebuild of the first kind; true when the payroll receipt or
// cheque format was filled (the stored list formats must be converted).
bool FillNewUserDefaults(TZQ7Taula& T, const std::vector<std::string>& OldFields) {
    // Asks about the stored table's structure. The record in T already has the new structure, so
    // looking there would not show which fields have just been added.
    auto oldHas = [&](const std::string& Name) {
        for (const std::string& n : OldFields)
            if (SameText(n, Name)) return true;
        return false;
    };
    const std::string product = ZQ7GLOB->ProgramName;
    // The icon list is set only when the stored table had no such field; a list that was there but
    // blank stays blank.
    if ((product == "VASTILON" || product == "BRISEL") && !oldHas("U_ICONOS_M") && T.FindField("U_ICONOS_M"))
        DefaultText(T, "U_ICONOS_M", "030102040506080913");
    DefaultText(T, "U_CAM_FE", "S");
    DefaultText(T, "U_CACOL_TX", ColourText(0xFF000008));
    DefaultText(T, "U_CACOL_FO", ColourText(0xFF000005));
    DefaultText(T, "U_CICOL_TX", ColourText(0xFF000008));
    DefaultText(T, "U_CICOL_FO", ColourText(0x00E1FFFF));
    const std::string printer = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(11070) : std::string();
    DefaultText(T, "U_NOMIMP", printer);
    DefaultText(T, "U_IM_COL", "S");
    DefaultText(T, "U_MEMBR", "S");
    DefaultText(T, "U_PAUTA", "N");
    // A table without U_E_MAIL gets these two margins reset to 0 even when values were copied, and
    // its U_FIE_ font is replaced below as well.
    if (!oldHas("U_E_MAIL")) {
        SetNumber(T, "U_MARSU", 0);
        SetNumber(T, "U_MARIZ", 0);
    }
    // A blank second printer takes the first one's settings as a whole. This comes after the
    // defaults above so that it copies the filled values, such as "S" in U_IM_COL.
    if (Empty(T, "U_NOMIMP_2") && T.FindField("U_NOMIMP_2")) {
        SetText(T, "U_NOMIMP_2", printer);
        for (const char* f : {"U_MARSU", "U_MARIZ", "U_MARIN", "U_MARDE", "U_TXGR", "U_IM_COL", "U_IDLIS"})
            if (TField* to = T.FindField(std::string(f) + "_2"))
                if (TField* from = T.FindField(f)) to->SetAsString(from->AsString());
    }
    if (Empty(T, "U_MEMBR_2")) DefaultText(T, "U_MEMBR_2", Text(T, "U_MEMBR"));
    if (Empty(T, "U_PAUTA_2")) DefaultText(T, "U_PAUTA_2", Text(T, "U_PAUTA"));
    // Name, style and size are set together, and only when the name is blank or Force is given, so
    // that a chosen font is not mixed with a default size.
    auto font = [&](const char* Prefix, const char* Name, int Size, bool Force) {
        const std::string p = Prefix;
        if (!T.FindField(p + "NOMB")) return;
        if (!Force && !Empty(T, p + "NOMB")) return;
        SetText(T, (p + "NOMB").c_str(), Name);
        SetText(T, (p + "ESTI").c_str(), "00");
        SetNumber(T, p + "TAMA", Size);
    };
    font("U_FIN_", "Arial", 9, false);
    font("U_FIC_", "Abadi MT", 10, false);
    font("U_FIE_", "Arial Narrow", 7, !oldHas("U_E_MAIL"));
    for (int k = 2; k <= 8; ++k) {
        const std::string field = "U_TECPRO" + IntToStr(k);
        if (!T.FindField(field) || !Empty(T, field)) continue;
        // Keys 2 to 8 each look for a macro file of their own, such as the prefix followed by
        // "TPF2.MCR". A key that already has text keeps it.
        const std::string macro = ZQ7GLOB->DataRoot + ZQ7GLOB->TablePrefix + "TPF" + IntToStr(k) + ".MCR";
        if (ZQ1FileExists(macro, true)) SetText(T, field.c_str(), MacroFileToText(macro, true));
    }
    if (OneOf(product, {"MUNDAR", "FOLVIN", "PALOSKI"})) {
        static const TFormatDefault common[] = {
            {"OTFX", "MOTFX01"}, {"VECP", "MVECP01"}, {"VECC", "MVECC01"}, {"VECA", "MVECA01"},
            {"VECF", "MVECF01"}, {"CBRR", "MCBIR01"}, {"COCP", "MCOCP01"}, {"CORP", "MCORP01"},
            {"COEF", "MCOEF01"}, {"PARX", "MPACC01"}, {"PARP", "MPACC02"}};
        for (const TFormatDefault& f : common) {
            FillFormat(T, f.Code, f.Name);
            if (std::string(f.Code) == "VECF" && product != "MUNDAR") FillFormat(T, "VETK", "MVETK01");
        }
        if (product != "MUNDAR") {
            FillFormat(T, "VTCA", "MVECA01");
            FillFormat(T, "VTCF", "MVECF01");
            FillFormat(T, "TPMC", "MTPMC01");
            // Read after TPMC had its default, so a blank format counts as "MTPMC01" and leads to
            // the K names. A chosen format without "TPMC" in its name leads to the G names.
            const bool tpmc = Text(T, "U_FMTTPMC").find("TPMC") != std::string::npos;
            for (const auto& [code, k, g] : {std::tuple{"TPVX", "MTCXK01", "MTCXG01"},
                                              std::tuple{"TPVZ", "MTCZK01", "MTCZG01"}}) {
                const std::string c = code;
                if (!T.FindField("U_FMT" + c) || !Empty(T, "U_FMT" + c)) continue;
                SetText(T, ("U_FMT" + c).c_str(), tpmc ? k : g);
                // The two companions follow those of TPMC, not the fixed 1 that FillFormat would
                // set.
                SetText(T, ("U_F" + c + "_I").c_str(), Text(T, "U_FTPMC_I"));
                SetText(T, ("U_F" + c + "_B").c_str(), Text(T, "U_FTPMC_B"));
            }
        }
        if (product == "FOLVIN") {
            FillFormat(T, "IM1", "MVETC01", false);
            FillFormat(T, "IM2", "MVETB01", false);
            FillFormat(T, "IM3", "MVET301", false);
        }
    } else if (product == "LUMERA") {
        for (const TFormatDefault& f : {TFormatDefault{"PFPF", "MPFPF01"}, {"LQLC", "MLQLC01"}, {"REII", "MREII01"}})
            FillFormat(T, f.Code, f.Name);
    } else if (product == "VELMORA") {
        static const TFormatDefault payroll[] = {
            {"TRPA", "MTRPA01"}, {"PAAG", "MPAAG01"}, {"TRCJ", "MTRCJ01"}, {"RECR", "MRECR01"},
            {"CHEQ", "MRECC01"}, {"TC_2", "MTC_201"}, {"TC28", "MTC2801"}, {"TC219", "MTC2901"},
            {"TC_1", "MTC_101"}, {"TC18", "MTC1801"}, {"TC119", "MTC1901"}, {"TCAG", "MT18A01"},
            {"TC45", "MTC4501"}, {"CFLC", "MFLCO01"}};
        // The new formats come from the old ones as they stood in the record.
        const std::string oldReceipt = Text(T, "U_FMTRECR"), oldCheque = Text(T, "U_FMTCHEQ");
        for (const TFormatDefault& f : payroll) FillFormat(T, f.Code, f.Name);
        // Only a receipt or cheque format filled here makes the result true; the defaults of the
        // loop above do not count.
        bool filled = false;
        if (T.FindField("U_FMTRERN") && Empty(T, "U_FMTRERN")) {
            SetText(T, "U_FMTRERN", DerivedFormat(oldReceipt, "RERN", "MRERN01"));
            filled = true;
        }
        if (T.FindField("U_FMTCHQN") && Empty(T, "U_FMTCHQN")) {
            SetText(T, "U_FMTCHQN", DerivedFormat(oldCheque, "RECN", "MRECN01"));
            filled = true;
        }
        return filled;
    } else if (OneOf(product, {"QUENDI", "ROSTEL"})) {
        static const TFormatDefault shop[] = {
            {"PAEN", "MPAEN01"}, {"FIEN", "MESAS01"}, {"TICK", "MCATI01"}, {"CARG", "MCARG01"},
            {"CAMB", "MCAMB01"}, {"DEPO", "MCADE01"}, {"MOVC", "MMOVC01"}, {"FACL", "MFACL01"},
            {"FAAG", "MFAAG01"}, {"RECR", "MCBIR01"}};
        for (const TFormatDefault& f : shop) FillFormat(T, f.Code, f.Name);
    }
    return false;
}

// Toolbar numbers above 23 moved up by 16 in the renumbering of version 1.
void RenumberIcons(TZQ7Taula& T) {
    TField* version = T.FindField("U_VERSION");
    if (!version) return;
    // A record already at version 1 is left alone, since a second pass would move the numbers
    // again: 24 to 40, then 40 to 56. Versions other than 0 and 1 are only marked as 1.
    if (version->AsInteger() != 1) {
        if (version->AsInteger() == 0) {
            if (TField* icons = T.FindField("U_ICONOS")) {
                std::string s = icons->AsString();
                // The list is nine slots of two digits. Padding to 18 lets the loop read every
                // slot, and blank slots are passed over.
                s.resize(18, ' ');
                for (size_t i = 0; i + 1 < 18; i += 2) {
                    const std::string two = s.substr(i, 2);
                    if (!IsDigit(two[0]) || !IsDigit(two[1])) continue;
                    int n = (two[0] - '0') * 10 + (two[1] - '0');
                    // "0324" becomes "0340": 3 stays and 24 moves to 40. A number from 84 on would
                    // need three digits and keeps its old value.
                    if (n > 23) n += 16;
                    if (n > 99) continue;
                    s[i] = static_cast<char>('0' + n / 10);
                    s[i + 1] = static_cast<char>('0' + n % 10);
                }
                icons->SetAsString(TrimRight(s));
            }
        }
    }
    version->SetAsInteger(1);
}

void CopyValue(TZQ7Taula& Old, TZQ7Taula& New, TField* To) {
    TField* from = Old.FindField(To->FieldName);
    if (!from) return;
    // The new field's type picks the way of copying and the old one's type the reading, so a field
    // that changed type is converted. A field the old table lacks keeps what Append gave it.
    const std::string kind = New.EngineFieldType(To->FieldName);
    const std::string fromKind = Old.EngineFieldType(To->FieldName);
    if (kind == "M") {
        if (fromKind == "M") CopyMemoField(from, To);
        else To->SetAsString(TrimRight(from->AsString()));
    } else if (kind == "D") {
        // An empty date is cleared and not passed through a number, so that it stays empty.
        if (from->IsNull()) To->Clear();
        else To->SetAsDateTime(from->AsDateTime());
    } else if (kind == "N" || kind == "F") {
        TCB4Table::CopyFieldByName(&New, &Old, To->FieldName, To->FieldName);
    } else {
        // A number turned into text loses the blanks around it; text is copied as it stands.
        To->SetAsString(fromKind == "N" || fromKind == "F" ? Trim(from->AsString()) : from->AsString());
    }
}

// Creates Folder + Name from Fields (the table is left closed).
void CreateTableAt(const std::string& Folder, const std::string& Name, const std::vector<ZQ7EstrucCamp>& Fields) {
    TZQ7Taula t(nullptr);
    t.SelectConnection(true);
    t.SetSubdir(Folder);
    t.SetTableName(Name);
    t.ClearFieldDefinitions();
    // The structure holds field types as numbers, while the engine's definition takes letters.
    for (const ZQ7EstrucCamp& f : Fields) t.AddFieldDefinition(f.Name, FieldTypeLetter(f.FieldType), f.Length, f.Decimals);
    t.CreateTable();
    t.Close();
}

}  // namespace

void DefineUsersFile() {
    ZQ7DefFitx& e = ZQ7GLOB->Fitxers[0];
    // The definition is built once; later calls keep the entry as it is.
    if (e.FieldDefs && e.FieldDefs->Count() > 0) return;
    auto defs = std::make_shared<TCampoDefs>();
    AddFields(*defs, {{"U_CODIGO", etText, 1, 0},   {"U_NOMBRE", etText, 30, 0},   {"U_CLAVE", etText, 20, 0},
                      {"U_TIPTPV", etText, 2, 0},   {"U_EMPRESA", etText, 2, 0},   {"U_FECHA", etDate, 8, 0},
                      {"U_CAM_FE", etText, 1, 0},   {"U_IDPROG", etText, 2, 0},    {"U_SUBDAT", etText, 60, 0},
                      {"U_SUBDUP", etText, 60, 0},  {"U_FAX_SUB", etText, 60, 0},  {"U_HELPT", etText, 1, 0}});
    // The order of these calls is the order of the fields in the table.
    for (const char* h : {"U_HELPM", "U_HELPX", "U_HELPY", "U_HELPW", "U_HELPH", "U_HELPMG", "U_HELPXG", "U_HELPYG",
                          "U_HELPWG", "U_HELPHG"})
        defs->Add(h, 5, 0, etNumber);
    AddFields(*defs, {{"U_CACOL_TX", etText, 8, 0}, {"U_CACOL_FO", etText, 8, 0}, {"U_CICOL_TX", etText, 8, 0},
                      {"U_CICOL_FO", etText, 8, 0}});
    for (const char* f : {"U_FIN_", "U_FIC_", "U_FIE_"}) {
        defs->Add(std::string(f) + "NOMB", 40, 0, etText);
        defs->Add(std::string(f) + "ESTI", 2, 0, etText);
        defs->Add(std::string(f) + "TAMA", 3, 0, etNumber);
    }
    // The printer settings come twice, first under the plain names and then with "_2" for the
    // second printer.
    for (const char* suffix : {"", "_2"}) {
        const std::string s = suffix;
        defs->Add("U_NOMIMP" + s, 80, 0, etText);
        for (const char* m : {"U_MARIZ", "U_MARDE", "U_MARSU", "U_MARIN"}) defs->Add(m + s, 3, 0, etNumber);
        defs->Add("U_TXGR" + s, 1, 0, etText);
        defs->Add("U_FONTXT" + s, 40, 0, etText);
        defs->Add("U_IM_COL" + s, 1, 0, etText);
        defs->Add("U_PAUTA" + s, 1, 0, etText);
        defs->Add("U_IDLIS" + s, 2, 0, etText);
        defs->Add("U_MEMBR" + s, 1, 0, etText);
    }
    for (const char* d : {"U_IMT", "U_IM1", "U_IM2", "U_IM3", "U_CAJ", "U_VIS", "U_LCB", "U_BAS", "U_LTC"}) {
        defs->Add(std::string(d) + "_COD", 10, 0, etText);
        defs->Add(std::string(d) + "_CFG", 80, 0, etText);
        defs->Add(std::string(d) + "_POR", 20, 0, etText);
    }
    AddFields(*defs, {{"U_ICONOS", etText, 18, 0}, {"U_ICONOS_M", etText, 18, 0}});
    for (int k = 2; k <= 8; ++k) defs->Add("U_TECPRO" + IntToStr(k), 40, 0, etText);
    for (const char* m : {"U_E_MAIL", "U_S_SMTP", "U_U_SMTP", "U_CL_SMTP", "U_S_POP3", "U_U_POP3", "U_CL_POP3"})
        defs->Add(m, 60, 0, etText);
    for (const char* code : {"TRPA", "PAAG", "TRCJ", "RECR", "CHEQ", "TC_2", "TC28", "TC219", "TC_1", "TC18",
                             "TC119", "TCAG", "TC45", "CFLC"})
        AddFormat(*defs, code);
    AddFormat(*defs, "RERN", false);
    AddFormat(*defs, "CHQN", false);
    // Must stay the last definition: UpgradeUsersTable takes the stored fields after U_VERSION
    // that are not defined here for the user's own. A new field goes before it, and its absence
    // from a stored table then brings on the upgrade.
    defs->Add("U_VERSION", 1, 0, etNumber);
    e.Name = "ZQ7US";
    e.Tags = MakeTagList({"U_CODIGO"});
    e.FieldDefs = defs;
    e.BaseFieldCount = defs->Count();
    e.FieldCount = defs->Count();
}


// Follows DataRoot, so the answer changes as soon as the data root is set anew; EnsureUsersTable
// relies on this.
std::string UsersFileName() { return ZQ7GLOB->DataRoot + ProgramNameForFiles() + ".DBF"; }

// Table must be open. With false nothing was changed and it is still open; with true the files
// were replaced and Table is closed, no longer exclusive, so the caller opens it again.
bool UpgradeUsersTable(TZQ7Taula& Table, int DefinedCount) {
    const TCampoDefs& defs = *ZQ7GLOB->Fitxers[0].FieldDefs;
    const int count = std::min(DefinedCount, defs.Count());
    std::vector<ZQ7EstrucCamp> target;
    for (int i = 0; i < count; ++i) {
        const TCampoDef& d = defs.GetItem(i);
        // Dates always take 8 and only numbers carry decimals, whatever the definition says.
        target.push_back({d.Name, FieldTypeOf(d), static_cast<int32_t>(KindOf(d) == 'D' ? 8 : d.Size),
                          static_cast<uint8_t>(KindOf(d) == 'N' ? d.Decimals : 0)});
    }
    // There are two reasons to rebuild. The first kind, a missing or differing field, also fills
    // the new defaults; a difference in U_EMPRESA alone copies the values without them.
    bool firstKind = false, companyWidth = false;
    for (const ZQ7EstrucCamp& f : target) {
        TField* stored = Table.FindField(f.Name);
        // Memos and dates are checked for presence only, not for width.
        if (f.FieldType == 16 || f.FieldType == 9) {
            if (!stored) {
                firstKind = true;
                // One difference of the first kind settles the matter, as it brings the rebuild
                // and the defaults whatever else differs.
                break;
            }
            continue;
        }
        const bool isCompany = SameText(f.Name, "U_EMPRESA");
        if (!stored) {
            if (isCompany) companyWidth = true;
            else {
                firstKind = true;
                break;
            }
            continue;
        }
        const int width = Table.FieldWidth(f.Name);
        if (isCompany) {
            if (width != f.Length) companyWidth = true;
            continue;
        }
        if (width != f.Length || Table.FieldDecimals(f.Name) != f.Decimals) {
            firstKind = true;
            break;
        }
    }
    int versionAt = -1;
    for (int i = 0; i < Table.FieldCount(); ++i)
        if (SameText(Table.Fields()[i]->FieldName, "U_VERSION")) versionAt = i;
    // With 145 fields defined, U_VERSION has to be stored at place 145 or before. Further back, or
    // missing, the table is rebuilt even though each field matched.
    if (!firstKind && (versionAt < 0 || versionAt + 1 > count)) firstKind = true;
    // The fields a user added after U_VERSION go along with their values.
    if (versionAt >= 0)
        for (int i = versionAt + 1; i < Table.FieldCount(); ++i) {
            TField* f = Table.Fields()[i];
            bool defined = false;
            // A defined field stored after U_VERSION is already in the target and must not be
            // added twice.
            for (const ZQ7EstrucCamp& t : target) defined = defined || SameText(t.Name, f->FieldName);
            if (defined) continue;
            const std::string letter = Table.EngineFieldType(f->FieldName);
            const int dec = Table.FieldDecimals(f->FieldName);
            target.push_back({f->FieldName, FieldTypeOfLetter(letter, dec), Table.FieldWidth(f->FieldName),
                              static_cast<uint8_t>(dec)});
        }
    if (!firstKind && !companyWidth) return false;
    if (target.size() > 501) target.resize(501);

    // The names are kept because the defaults depend on which fields the stored table had.
    std::vector<std::string> oldFields;
    for (int i = 0; i < Table.FieldCount(); ++i) oldFields.push_back(Table.Fields()[i]->FieldName);
    const std::string name = Table.TableName();
    Table.Close();
    // Nobody else may write to the table while its records are copied, or their changes would be
    // lost with the old files.
    Table.SetExclusive(true);
    try {
        Table.SetTableName(name);
        Table.OpenWithRetry();
    } catch (...) {
        ShowMessageBox("No se ha podido modificar la estructura del fichero de usuarios.\r\nDebe realizarse como "
                       "operaci\xF3" "n exclusiva.",
                       dkError, dbOK, 0, " Programa " + ZQ7GLOB->ProgramName);
        ProgramEnding = true;
        TerminateSelf();
    }
    // Without an index the records come in the order of the table itself.
    Table.SetIndexName("");
    Table.First();
    TZQ7Taula fresh(nullptr);
    std::string tempName;
    bool convertFormats = false;
    try {
        fresh.CreateTableFromStructure(target, tempName, 1);
        for (; !Table.Eof(); Table.Next()) {
            fresh.Append();
            for (int i = 0; i < fresh.FieldCount(); ++i) {
                try {
                    CopyValue(Table, fresh, fresh.Fields()[i]);
                } catch (...) {
                    // A value the new structure cannot take is dropped for that field alone.
                }
            }
            // One-character language codes get a leading zero: "2" becomes "02".
            for (const char* lang : {"U_IDPROG", "U_IDLIS"})
                if (TField* f = fresh.FindField(lang); f && Trim(f->AsString()).size() == 1)
                    f->SetAsString("0" + Trim(f->AsString()));
            // Runs after the copy, so that the defaults see the user's values and fill mostly what
            // is blank.
            if (firstKind && FillNewUserDefaults(fresh, oldFields)) convertFormats = true;
            // Needs the copied U_VERSION, which tells whether the icon numbers are still the old
            // ones.
            RenumberIcons(fresh);
            fresh.Post();
        }
        fresh.Close();
    } catch (...) {
        // The stored files have not been touched yet: dropping the temporary table leaves the
        // users as they were, with Table closed.
        fresh.DeleteTableFiles();
        Table.Close();
        Table.SetExclusive(false);
        throw;
    }
    Table.Close();
    Table.SetExclusive(false);
    // The new files go in place of the old ones; the index is rebuilt at the next opening.
    const std::string base = StripExtension(UsersFileName());
    // Taken from the temporary table itself, which settled its folder and name when it was
    // created.
    const std::string newBase = StripExtension(fresh.Subdir() + fresh.TableName());
    if (!CopyFile(newBase + ".DBF", base + ".DBF", false))
        throw Exception("The users table " + base + ".DBF could not be replaced");
    // The memo file goes with its table. If the new table has none, the old one is removed, as its
    // blocks belong to the replaced records.
    if (FileExists(newBase + ".FPT")) CopyFile(newBase + ".FPT", base + ".FPT", false);
    else DeleteFile(base + ".FPT");
    // A copy keeps the rights of the file it overwrites, which an older
    // product or the umask left open to every user.
    KeepFromOthers(base + ".DBF");
    KeepFromOthers(base + ".FPT");
    // The temporary files are the source of both copies and can go only now.
    fresh.DeleteTableFiles();
    DeleteIndexFiles(base, true);
    // Waits until the new users table is in place.
    if (firstKind && convertFormats) ConvertPayrollListFormats();
    return true;
}

// Leaves the data root set to the folder used: G: when the local drive is G and the table is there
// or can be made, the maker's folder otherwise. A new table gets its first user, and a missing
// index is built in either case.
void EnsureUsersTable() {
    TZQ7GLOB& g = *ZQ7GLOB;
    DefineUsersFile();
    const TCampoDefs& defs = *g.Fitxers[0].FieldDefs;
    std::vector<ZQ7EstrucCamp> structure;
    for (int i = 0; i < defs.Count() && i < 201; ++i) {
        const TCampoDef& d = defs.GetItem(i);
        const char k = KindOf(d);
        structure.push_back({d.Name, static_cast<uint8_t>(k == 'C' ? 1 : k == 'D' ? 9 : k == 'M' ? 16 : 3),
                             static_cast<int32_t>(k == 'D' ? 8 : d.Size), 0});
    }
    auto create = [&](const std::string& Root, const char* Trace) {
        // Set before the question, because UsersFileName is built from the data root. False means
        // that a table was already there and nothing was created.
        g.SetDataRoot(Root);
        if (FileExists(UsersFileName())) return false;
        // An index left from an earlier table would not match the new, empty one.
        DeleteIndexFiles(StripExtension(UsersFileName()), true);
        TraceLine(Trace + Root);
        CreateTableAt(Root, ProgramNameForFiles() + ".DBF", structure);
        return true;
    };
    bool created = false;
    bool done = false;
    TraceLine("Disco");
    if (LocalDataRootDrive() == 'G') {
        TraceLine("MKD N");
        ForceDirectories("G:\\KORVO\\");
        try {
            created = create("G:\\KORVO\\", "Crea Usuarios 1:");
            // Also set when the table already existed, so that the maker's folder is not tried as
            // well.
            done = true;
        } catch (...) {
            // G: would not take the table: the maker's folder takes it.
        }
    }
    if (!done) created = create(MakerFolder(), "Crea Usuarios 2:");
    // A table just created has no records, so the user X is added with DATOS under the data root
    // as its folder.
    if (created) {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        t.Append();
        SetText(t, "U_CODIGO", "X");
        SetText(t, "U_NOMBRE", "Supervisor");
        SetText(t, "U_CLAVE", StoredPassword(""));
        // The folder is stored in the form ToStoredFolder gives, while the directory itself is
        // made below from the plain path.
        SetText(t, "U_SUBDAT", ToStoredFolder(g.DataRoot + "DATOS\\", true));
        SetText(t, "U_SUBDUP", "");
        SetNewUserDefaults(t);
        t.Post();
        t.Close();
        // It holds every user's password in a scramble anyone can reverse.
        KeepFromOthers(UsersFileName());
        ForceDirectories(g.DataRoot + "DATOS");
    }
    const std::string base = StripExtension(UsersFileName());
    // An index of the .NT1 kind is converted first; the .CDX test below then builds one only if
    // there still is none.
    if (FileExists(base + ".NT1") && ZQ7TaulaServices.ConvertTableToCdx) ZQ7TaulaServices.ConvertTableToCdx(base + ".DBF");
    TraceLine("Usuarios Idx");
    if (!FileExists(base + ".CDX") && ReindexDefinedFile(g.Fitxers[0], false)) KeepFromOthers(base + ".CDX");
    TraceLine("Usuarios Idx OK");
}

std::string FreeDamagedCopyName(const std::string& UsersFile) {
    const std::string base = StripExtension(UsersFile);
    if (!FileExists(base + ".BAD")) return base + ".BAD";
    // With .BAD and .B01 taken the answer is .B02, and the last name tried is .B99. When all are
    // taken the empty answer makes RepairUsersTable refuse.
    for (int n = 1; n <= 99; ++n) {
        const std::string name = base + (n < 10 ? ".B0" : ".B") + IntToStr(n);
        if (!FileExists(name)) return name;
    }
    return "";
}

namespace {

uint32_t Le(const uint8_t* P, int Bytes) {
    uint32_t v = 0;
    // The lowest byte comes first in the file, so the loop starts from the last: 2C 01 gives
    // 0x012C, 300.
    for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | P[i];
    return v;
}

}  // namespace

// True only when the table was shortened to its whole records and its index rebuilt. False covers
// the rest: no name for the copy, a file that cannot be opened, a header that does not fit, no cut
// found or a failed write.
bool RepairUsersTable(const std::string& UsersFile, const std::string& CopyName) {
    if (CopyName.empty()) return false;
    const std::string native = MapPath(UsersFile);
    const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // The header length is a 16-bit number, so a header of any length fits in this buffer.
    std::vector<uint8_t> head(65536);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    struct stat st {};
    bool cut = false;
    if (got >= 32 && ::fstat(fd, &st) == 0 && DbfHeaderLengthFits(head.data(), static_cast<size_t>(got))) {
        // A DBF header holds the record count at byte 4, its own length at 8 and the record width
        // at 10; the record width includes the deletion mark.
        const int64_t start = Le(head.data() + 8, 2), width = Le(head.data() + 10, 2), count = Le(head.data() + 4, 4);
        // Header 97, width 40 and a file of 392 bytes leave 295 bytes, that is 7 whole records and
        // a remnant of 15. Width 0 or a file shorter than its header gives -1.
        const int64_t whole = width > 0 && st.st_size >= start ? (st.st_size - start) / width : -1;
        // Only a table cut short after its first record is mended here; every
        // record it keeps is whole.
        if (whole >= 1 && whole < count && CopyFile(UsersFile, CopyName, true)) {
            KeepFromOthers(CopyName);
            // The count goes back with its lowest byte first, as it was read.
            uint8_t put[4] = {static_cast<uint8_t>(whole), static_cast<uint8_t>(whole >> 8),
                              static_cast<uint8_t>(whole >> 16), static_cast<uint8_t>(whole >> 24)};
            const uint8_t end = 0x1A;
            // For 7 whole records the file is cut at 97 + 280 = 377, the count becomes 7 and the
            // end mark 0x1A goes at 377. The steps run in this order and the first failure stops
            // the rest.
            cut = ::ftruncate(fd, start + whole * width) == 0 && ::pwrite(fd, put, 4, 4) == 4 &&
                  ::pwrite(fd, &end, 1, start + whole * width) == 1 && ::fsync(fd) == 0;
        }
    }
    ::close(fd);
    if (!cut) return false;
    // The index spoke of records that are gone: it is made again from the table.
    const std::string base = StripExtension(UsersFile);
    // The old index goes first and is made anew from the users definition, which must already be
    // in entry 0.
    DeleteIndexFiles(base, true);
    ReindexDefinedFile(ZQ7GLOB->Fitxers[0], false);
    KeepFromOthers(base + ".CDX");
    return true;
}

void EnsureAccessLevelTable() {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string name = g.DataRoot + g.TablePrefix + "ACC.DBF";
    if (!FileExists(name)) {
        // A_ACCESO is a memo, so the table is made of a .DBF and a .FPT file.
        CreateTableAt(g.DataRoot, g.TablePrefix + "ACC.DBF", {{"A_NOMBRE", 1, 30, 0}, {"A_ACCESO", 16, 10, 0}});
        TZQ7Taula t(nullptr);
        t.SetSubdir(g.DataRoot);
        t.SetTableName(g.TablePrefix + "ACC.DBF");
        t.OpenWithRetry();
        // A new table starts with one level, "Predeterminado", whose access memo is left empty.
        t.Append();
        t.FieldByName("A_NOMBRE")->SetAsString("Predeterminado");
        t.Post();
        t.Close();
    }
    // A table standing without its memo file is handed to the conversion, when that service is
    // set.
    if (!FileExists(StripExtension(name) + ".FPT") && ZQ7TaulaServices.ConvertTableToCdx)
        ZQ7TaulaServices.ConvertTableToCdx(name);
}

void EnsurePostalCodeTable() {
    TZQ7GLOB& g = *ZQ7GLOB;
    int entry = -1;
    for (int i = 0; i <= ZQ7FitxersLookupLast; ++i)
        if (g.Fitxers[static_cast<size_t>(i)].Name == "ZQ7CP") entry = i;
    // A program whose file list has no ZQ7CP does not use postal codes and gets no table.
    if (entry < 0) return;
    const std::vector<ZQ7EstrucCamp> fields{{"C_CODPOSTA", 1, 5, 0}, {"C_POBLACIO", 1, 34, 0}};
    const std::string name = g.DataRoot + "ZQ7CP.DBF";
    if (!FileExists(name)) {
        CreateTableAt(g.DataRoot, "ZQ7CP.DBF", fields);
    } else {
        if (FileExists(StripExtension(name) + ".NT1") && ZQ7TaulaServices.ConvertTableToCdx)
            ZQ7TaulaServices.ConvertTableToCdx(name);
        bool narrow = false;
        {
            TZQ7Taula t(nullptr);
            t.SetSubdir(g.DataRoot);
            t.SetTableName("ZQ7CP.DBF");
            t.OpenWithRetry();
            // Only a table of exactly these two fields, with the town 24 wide, is widened to 34;
            // one of any other form is left as it is.
            narrow = t.FieldCount() == 2 && t.FindField("C_CODPOSTA") && t.FindField("C_POBLACIO") &&
                     t.FieldWidth("C_CODPOSTA") == 5 && t.FieldWidth("C_POBLACIO") == 24;
            // Closed before the upgrade, which works on the same file.
            t.Close();
        }
        if (narrow)
            UpgradeTableStructure("ZQ7CP.DBF", entry, 2, MakeTagList({"C_CODPOSTA", "UPPER(C_POBLACIO)"}), nullptr,
                                  fields);
    }
    // Comes last, so that it serves a new table as well as one that lost its index on the way.
    if (!FileExists(StripExtension(name) + ".CDX")) ReindexDefinedFile(g.Fitxers[static_cast<size_t>(entry)], false);
}

// Works on any file. One that is missing or cannot be opened counts as free, so false does not
// mean that the file exists.
bool HeldByAnother(const std::string& File) {
    const int fd = ::open(MapPath(File).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Zeros in the rest of the structure mean from the start to the end of the file, and
    // F_OFD_GETLK requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Asks whether a write lock on the whole file could be had, and takes none. F_UNLCK in the
    // answer means yes. The lock would belong to this open and not to the process, so one held by
    // this program through another open counts as well.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// The letter follows "VIR": user A has a marker ending in "VIRA.DBF".
std::string SessionMarkerFileName(char Letter) {
    return ZQ7GLOB->DataRoot + ZQ7GLOB->TablePrefix + "VIR" + std::string(1, Letter) + ".DBF";
}

// The open table returned is itself the sign that the user is working, so the caller must keep it
// for the whole session. A null pointer means that the marker could not be had.
std::shared_ptr<TZQ7Taula> CreateSessionMarker(char Letter) {
    const std::string file = SessionMarkerFileName(Letter);
    auto marker = std::make_shared<TZQ7Taula>(nullptr);
    marker->SetSubdir(ZQ7GLOB->DataRoot);
    marker->SetTableName(ZQ7GLOB->TablePrefix + "VIR" + std::string(1, Letter) + ".DBF");
    // Asked first: the engine's open would wait its lock attempts out.
    if (HeldByAnother(file)) return nullptr;
    try {
        if (!FileExists(file)) CreateTableAt(ZQ7GLOB->DataRoot, marker->TableName(), {{"V_USUARIO", 1, 1, 0}});
        // One attempt is enough: if another copy took the marker since the question above, the
        // open fails at once and the answer is null.
        marker->NoRetry = true;
        marker->SetExclusive(true);
        marker->Open();
        return marker;
    } catch (...) {
        // Held by another copy of the program.
        return nullptr;
    }
}

void DeleteSessionMarker(std::shared_ptr<TZQ7Taula>& Marker) {
    if (!Marker) return;
    // The name is read while the table object still exists. The table is closed before its file is
    // deleted, and the caller's pointer ends up empty.
    const std::string file = Marker->Subdir() + Marker->TableName();
    Marker->Close();
    Marker.reset();
    DeleteFile(file);
}

// Trimmed and upper-cased before scrambling, so the case in which a password was typed is not
// kept.
std::string StoredPassword(const std::string& Plain) { return ScrambleText(UpperCase(Trim(Plain))); }

// Compares with the record Users stands on, so SeekUser has to come first. Both sides are
// upper-cased, and case makes no difference.
bool PasswordMatches(TZQ7Taula& Users, const std::string& Typed) {
    TField* f = Users.FindField("U_CLAVE");
    const std::string stored = f ? UpperCase(Trim(UnscrambleText(f->AsString()))) : std::string();
    return stored == UpperCase(Typed);
}

// Moves Users: on success it stands on the user's record. An empty letter is refused before any
// move.
bool SeekUser(TZQ7Taula& Users, const std::string& Letter) {
    const std::string code = UpperCase(Trim(Letter));
    if (code.empty()) return false;
    TZQ7Taula* t = &Users;
    // With an index open the key is looked up in TAG1; without one the records are read from the
    // first on, which leaves the table at its end when the user is not there.
    if (Users.IndexFiles().Count() > 0) return FindRecordByKey(t, "TAG1", {"U_CODIGO"}, {code});
    for (Users.First(); !Users.Eof(); Users.Next())
        if (Trim(Users.FieldByName("U_CODIGO")->AsString()) == code) return true;
    return false;
}
