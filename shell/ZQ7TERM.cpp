/*
 * Fills a user's record with default terminal settings, restores those defaults page by page, and
 * copies the stored fonts and colours to the globals. The font and colour tables serve both the
 * new user's defaults and the restores, so a default changes in one place. The program name in
 * ZQ7GLOB selects the icons and the print formats. The writing functions set fields of the current
 * record and never post, so the caller must have the record in an editable state first and post it
 * afterwards.
 */
#include "shell/ZQ7TERM.h"

#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Gives null for a field the table lacks, which the code below uses as its test for optional
// fields.
TField* FieldOf(TZQ7Taula& T, const std::string& Name) { return T.FindField(Name); }

// A missing field is the dataset's error: the table's upgrade adds them all.
void Put(TZQ7Taula& T, const std::string& Name, const std::string& Value) { T.FieldByName(Name)->SetAsString(Value); }
void PutNumber(TZQ7Taula& T, const std::string& Name, int Value) { T.FieldByName(Name)->SetAsInteger(Value); }
// Fields only some programs' tables have.
void PutIfThere(TZQ7Taula& T, const std::string& Name, const std::string& Value) {
    if (TField* f = FieldOf(T, Name)) f->SetAsString(Value);
}
// A missing field reads as empty text, so callers treat it like a blank one: a colour falls back
// to its default and a user code matches nobody.
std::string Text(TZQ7Taula& T, const std::string& Name) {
    TField* f = FieldOf(T, Name);
    return f ? f->AsString() : std::string();
}

struct TFormat {
    const char* Suffix;
    const char* Name;
};
// Writes each name to U_FMT plus the suffix and, with Companion, the number 1 to U_F plus the
// suffix plus _I. {"COCP", "MCOCP01"} gives U_FMTCOCP = MCOCP01 and U_FCOCP_I = 1. Both writes
// need the field to exist, so list a format only for programs whose table has it.
void PutFormats(TZQ7Taula& T, std::initializer_list<TFormat> Formats, bool Companion = true) {
    for (const TFormat& f : Formats) {
        Put(T, std::string("U_FMT") + f.Suffix, f.Name);
        if (Companion) PutNumber(T, std::string("U_F") + f.Suffix + "_I", 1);
    }
}

// Prefix is completed with NOMB, ESTI and TAMA to reach the name, style and size fields. Button is
// the window control that must be editable before a restore resets the font.
struct TListingFont {
    const char* Prefix;
    const char* Name;
    int Size;
    const char* Button;
};
// The order of the rows matters: ApplyFontsAndColours pairs them by index with its own list of
// globals.
constexpr TListingFont kFonts[] = {{"U_FIN_", "Arial", 9, "BotoFontsImpN"},
                                   {"U_FIC_", "AbadiMT", 10, "BotoFontsImpC"},
                                   {"U_FIE_", "Arial Narrow", 7, "BotoFontsImpE"}};

// Button plays the same part as in TListingFont: it decides whether a restore may write the field.
struct TColourField {
    const char* Field;
    uint32_t Default;
    const char* Button;
};
constexpr TColourField kColours[] = {{"U_CACOL_TX", DefaultActiveText, "BotoCTCA"},
                                     {"U_CACOL_FO", DefaultActiveBack, "BotoCFCA"},
                                     {"U_CICOL_TX", DefaultInactiveText, "BotoCTCI"},
                                     {"U_CICOL_FO", DefaultInactiveBack, "BotoCFCI"}};

}  // namespace

std::string ColourCode(uint32_t Colour) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    // Works from the last digit backwards, taking the low four bits each time, so leading zeros
    // stay: 0x00E1FFFF gives "00E1FFFF".
    for (int i = 7; i >= 0; --i, Colour >>= 4) out[static_cast<size_t>(i)] = digits[Colour & 0xF];
    return out;
}

uint32_t ReadColourCode(const std::string& Text, uint32_t Default) {
    const std::string t = Trim(Text);
    // Nine or more digits could overflow 32 bits, so they count as unreadable even when they are
    // valid hexadecimal.
    if (t.empty() || t.size() > 8) return Default;
    uint32_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return Default;
        // With at most eight digits no bits are lost. "1F" gives 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

std::string ProductIconString() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const std::string& p = g.ProgramName;
    if (p == "MUNDAR") {
        // Only the first letter counts. An empty edition becomes a blank, which matches none of
        // the three cases and takes the last string.
        const char e = g.EditionLetter.empty() ? ' ' : g.EditionLetter[0];
        if (e == 'A') return "050103040507121344";
        if (e == 'B') return "050102030508111444";
        if (e == 'C') return "040103050810121444";
        return "050103050708131444";
    }
    static const std::pair<const char*, const char*> table[] = {
        {"BRISEL", "020102030406070844"},  {"PALOSKI", "040502040607081009"}, {"FOLVIN", "060102040708091011"},
        {"VELMORA", "040102030410050612"}, {"DRAVONE", "010219030405060701"}, {"LUMERA", "040102030405060844"},
        {"QUENDI", "030304060708091011"},  {"ROSTEL", "030304060708150911"},  {"VASTILON", "020102030406070844"},
        {"KIRVOS", "000102030405060744"},  {"NORBELA", "030102030409051044"}};
    // The match is exact and case-sensitive; a name not in the table gives the empty text that
    // callers take as "no icons".
    for (const auto& [name, icons] : table)
        if (p == name) return icons;
    return "";
}

void SetNewUserDefaults(TZQ7Taula& Users) {
    TZQ7GLOB& g = *ZQ7GLOB;
    Put(Users, "U_EMPRESA", "  ");
    Users.FieldByName("U_FECHA")->SetAsDateTime(Date());
    Put(Users, "U_IDPROG", "01");
    Put(Users, "U_CAM_FE", "S");
    // Both printer slots have the same fields, the second with "_2" appended: U_MARIZ and
    // U_MARIZ_2.
    for (const char* slot : {"", "_2"}) {
        const std::string s = slot;
        Put(Users, "U_NOMIMP" + s, "");
        PutNumber(Users, "U_MARIZ" + s, 0);
        PutNumber(Users, "U_MARSU" + s, 0);
        PutNumber(Users, "U_MARIN" + s, 15);
        PutNumber(Users, "U_MARDE" + s, 7);
        Put(Users, "U_TXGR" + s, "G");
        Put(Users, "U_FONTXT" + s, "");
        Put(Users, "U_IM_COL" + s, "S");
        Put(Users, "U_IDLIS" + s, "01");
        Put(Users, "U_MEMBR" + s, "S");
        Put(Users, "U_PAUTA" + s, "N");
    }
    for (const TListingFont& f : kFonts) {
        Put(Users, std::string(f.Prefix) + "NOMB", f.Name);
        Put(Users, std::string(f.Prefix) + "ESTI", "00");
        PutNumber(Users, std::string(f.Prefix) + "TAMA", f.Size);
    }
    // A mail password already given is kept; blanks are no password.
    for (const char* mail : {"U_CL_SMTP", "U_CL_POP3"})
        if (TField* f = FieldOf(Users, mail); f && Trim(f->AsString()).empty()) f->SetAsString("");
    for (const TColourField& c : kColours) Put(Users, c.Field, ColourCode(c.Default));
    // The record is of the table's current structure: an upgrade leaves its icons alone.
    if (TField* v = FieldOf(Users, "U_VERSION")) v->SetAsInteger(1);
    const std::string& p = g.ProgramName;
    const std::string icons = ProductIconString();
    // A program without icons also ends here without print formats, so a program added to the
    // branches below needs an icon string too.
    if (icons.empty()) return;
    Put(Users, "U_ICONOS", icons);
    if (p == "BRISEL" || p == "VASTILON") Put(Users, "U_ICONOS_M", "030102040506080913");
    if (p == "KIRVOS") {
        PutIfThere(Users, "U_RUTA", "");
        PutIfThere(Users, "U_ULT_FICH", "");
    }
    // The lists build on each other: three programs share the first, two of them add the second,
    // and one adds a third whose formats get no companion number.
    if (p == "MUNDAR" || p == "PALOSKI" || p == "FOLVIN") {
        PutFormats(Users, {{"COCP", "MCOCP01"}, {"CORP", "MCORP01"}, {"COEF", "MCOEF01"}, {"PARX", "MPACC01"},
                           {"PARP", "MPACC02"}, {"OTFX", "MOTFX01"}, {"VECP", "MVECP01"}, {"VECC", "MVECC01"},
                           {"VECA", "MVECA01"}, {"VECF", "MVECF01"}, {"CBRR", "MCBIR01"}});
        if (p != "MUNDAR")
            PutFormats(Users, {{"VETK", "MVETK01"}, {"VTCA", "MVECA01"}, {"VTCF", "MVECF01"}, {"TPMC", "MTPMC01"},
                               {"TPVX", "MTCXK01"}, {"TPVZ", "MTCZK01"}});
        if (p == "FOLVIN") PutFormats(Users, {{"IM1", "MVETC01"}, {"IM2", "MVETB01"}, {"IM3", "MVET301"}}, false);
    } else if (p == "VELMORA") {
        PutFormats(Users, {{"TRPA", "MTRPA01"}, {"PAAG", "MPAAG01"}, {"TRCJ", "MTRCJ01"}, {"RECR", "MRECR01"},
                           {"CHEQ", "MRECC01"}, {"TC_2", "MTC_201"}, {"TC28", "MTC2801"}, {"TC219", "MTC2901"},
                           {"TC_1", "MTC_101"}, {"TC18", "MTC1801"}, {"TC119", "MTC1901"}, {"TCAG", "MT18A01"},
                           {"TC45", "MTC4501"}, {"CFLC", "MFLCO01"}});
    } else if (p == "LUMERA") {
        PutFormats(Users, {{"PFPF", "MPFPF01"}, {"LQLC", "MLQLC01"}, {"REII", "MREII01"}});
    } else if (p == "QUENDI" || p == "ROSTEL") {
        PutFormats(Users, {{"PAEN", "MPAEN01"}, {"FIEN", "MESAS01"}, {"TICK", "MCATI01"}, {"CARG", "MCARG01"},
                           {"CAMB", "MCAMB01"}, {"DEPO", "MCADE01"}, {"MOVC", "MMOVC01"}, {"FACL", "MFACL01"},
                           {"FAAG", "MFAAG01"}, {"RECR", "MCBIR01"}});
    }
}

void RestoreIdentificationDefaults(TZQ7Taula& Users, const TControlEditable& Editable) {
    const std::string& p = ZQ7GLOB->ProgramName;
    // The restore keeps a mail password that is given: blanks become empty.
    if (Editable("Contrasenya"))
        if (TField* f = FieldOf(Users, "U_CL_SMTP"); f && Trim(f->AsString()).empty()) f->SetAsString("");
    // The icons are one string for the whole toolbar, so they are restored only when all the
    // buttons 5 to 12 are editable; a single locked button keeps the stored string.
    bool buttons = true;
    for (int n = 5; n <= 12; ++n) buttons = buttons && Editable("SpeedButton" + IntToStr(n));
    const std::string icons = ProductIconString();
    if (buttons && !icons.empty()) {
        if (p == "VASTILON") Put(Users, "U_ICONOS_M", "030102040506080913");
        else Put(Users, "U_ICONOS", icons);
    }
    if (Editable("Idioma")) Put(Users, "U_IDPROG", "01");
    if (Editable("CanviData")) Put(Users, "U_CAM_FE", "S");
    for (const TColourField& c : kColours)
        if (Editable(c.Button)) Put(Users, c.Field, ColourCode(c.Default));
    // Position k - 2 belongs to field U_TECPRO plus k: TeclaF2 clears U_TECPRO2, and UltimEdit,
    // the last, clears U_TECPRO8.
    static const char* const edits[] = {"TeclaF2", "TeclaF3", "TeclaF4", "TeclaF5", "TeclaF6", "TeclaF7", "UltimEdit"};
    for (int k = 2; k <= 8; ++k)
        if (Editable(edits[k - 2])) Put(Users, "U_TECPRO" + IntToStr(k), "");
}

// Each value is tied to its own control, so a locked control leaves its field as stored. Controls
// end in the slot number 1 or 2, while the fields of slot 1 have no suffix.
void RestorePrintingDefaults(TZQ7Taula& Users, const TControlEditable& Editable) {
    for (int slot = 1; slot <= 2; ++slot) {
        const std::string s = slot == 1 ? "" : "_2";
        const std::string n = IntToStr(slot);
        if (Editable("NomImp" + n)) Put(Users, "U_NOMIMP" + s, "");
        if (Editable("MEsqImp" + n)) PutNumber(Users, "U_MARIZ" + s, 0);
        if (Editable("MSupImp" + n)) PutNumber(Users, "U_MARSU" + s, 0);
        if (Editable("ModoImp" + n)) Put(Users, "U_TXGR" + s, "G");
        // Reads the mode back after the possible write above, so the text font is cleared both
        // when the mode has just been reset to G and when it was already G behind a locked
        // control. Moving this before the write would miss the first case.
        if (UpperCase(Trim(Text(Users, "U_TXGR" + s))) == "G") Put(Users, "U_FONTXT" + s, "");
        if (Editable("IdiomaLlistesImp" + n)) Put(Users, "U_IDLIS" + s, "01");
        if (Editable("CheckMembret" + n)) Put(Users, "U_MEMBR" + s, "S");
        if (Editable("CheckPautado" + n)) Put(Users, "U_PAUTA" + s, "N");
        if (Editable("CheckColorImp" + n)) Put(Users, "U_IM_COL" + s, "S");
    }
    for (const TListingFont& f : kFonts) {
        // One button stands for the whole font: name, style and size are reset together or not at
        // all.
        if (!Editable(f.Button)) continue;
        Put(Users, std::string(f.Prefix) + "NOMB", f.Name);
        Put(Users, std::string(f.Prefix) + "ESTI", "00");
        PutNumber(Users, std::string(f.Prefix) + "TAMA", f.Size);
    }
}

bool IsCurrentUserRecord(TZQ7Taula& Users) {
    // The dataset state is tested first, so no field is read from a closed table or past its end.
    // The trimmed code must equal the single user letter; a longer code that merely begins with it
    // does not match.
    return Users.Active() && !Users.Eof() && Trim(Text(Users, "U_CODIGO")) == std::string(1, ZQ7GLOB->UserLetter);
}

void ApplyFontsAndColours(TZQ7Taula& Users) {
    if (!IsCurrentUserRecord(Users)) return;
    TZQ7GLOB& g = *ZQ7GLOB;
    // Same order as kFonts; a font added to one list must be added to the other at the same place,
    // and to the loop's count.
    TZQ7FontSpec* specs[] = {&g.UserFontFIN, &g.UserFontFIC, &g.UserFontFIE};
    for (size_t i = 0; i < 3; ++i) {
        const std::string p = kFonts[i].Prefix;
        // A field that cannot be read ends this font where it stood; the next font still applies.
        try {
            specs[i]->Name = Trim(Users.FieldByName(p + "NOMB")->AsString());
            // Decoding and encoding again stores the style in the form EncodeFontStyle produces,
            // not the raw field text. If this read fails, the name set just before stays and the
            // size keeps its old value.
            specs[i]->Style = EncodeFontStyle(DecodeFontStyle(Users.FieldByName(p + "ESTI")->AsString()));
            specs[i]->Size = Users.FieldByName(p + "TAMA")->AsInteger();
        } catch (const std::exception&) {
        }
    }
    // Unlike the fonts, a missing or unreadable colour does not keep the previous global: it takes
    // the default.
    g.FieldFontColour = ReadColourCode(Text(Users, "U_CACOL_TX"), DefaultActiveText);
    g.FieldBackColour = ReadColourCode(Text(Users, "U_CACOL_FO"), DefaultActiveBack);
    g.FocusedFieldFontColour = ReadColourCode(Text(Users, "U_CICOL_TX"), DefaultInactiveText);
    g.FocusedFieldColour = ReadColourCode(Text(Users, "U_CICOL_FO"), DefaultInactiveBack);
}

