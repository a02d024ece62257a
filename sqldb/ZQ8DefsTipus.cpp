/*
 * Keeps ordered lists of table field definitions, looks up named options, and builds the field
 * list of the users table for a given program code. Fields enter a list through AddField, which
 * picks a default from the type code, and then AddFieldWithDefault, which refuses empty and
 * repeated names before storing anything. DefineUsersTableFields relies on that check while it
 * adds common fields, then groups that depend on the program, then two closing fields. List order
 * is the order of adding.
 */
#include "sqldb/ZQ8DefsTipus.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Folds only A to Z; other bytes, accented letters included, stay as they are. The parameter is a
// copy, so the caller's text is untouched.
std::string FoldLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The comparison is by content and case-sensitive: "qf" does not match "QF".
bool IsOneOf(const std::string& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

// The suffix lets one user row hold the same six columns several times: "" gives U_I_NOMBRE, "_2"
// gives U_I_NOMBRE_2.
void AddPrinterGroup(tZQ8DefinicioCamps& f, const std::string& s) {
    f.AddField("U_I_NOMBRE" + s, 0, 0, 132, 0);
    f.AddField("U_I_BANDEJA" + s, 1, 0, 3, 0);
    f.AddField("U_I_IDIOMA" + s, 1, 0, 2, 0);
    f.AddField("U_I_MEMBR" + s, 0, 0, 1, 0);
    f.AddField("U_I_PAUTA" + s, 0, 0, 1, 0);
    f.AddField("U_I_COLOR" + s, 0, 0, 1, 0);
}

// Each code yields three columns: "TICK" gives U_FMTTICK, U_FTICK_I and U_FTICK_B. A code listed
// twice for one program would raise the duplicate name exception.
void AddTriples(tZQ8DefinicioCamps& f, std::initializer_list<const char*> letters) {
    for (const char* l : letters) {
        f.AddField(std::string("U_FMT") + l, 0, 0, 26, 0);
        f.AddField(std::string("U_F") + l + "_I", 1, 0, 1, 0);
        f.AddField(std::string("U_F") + l + "_B", 1, 0, 3, 0);
    }
}

}  // namespace

tZQ8DefinicioCamps::~tZQ8DefinicioCamps() { Clear(); }

void tZQ8DefinicioCamps::AddField(const std::string& Name, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                                  uint8_t Decimals, uint8_t Mark, int32_t Int1, int32_t Int2) {
    // Type codes 1 to 4 default to 0, 5 to 1 and 9 to false; the rest keep Null. So U_IDIOMA (type
    // 1) starts at 0, while U_CODIGO (type 0) and U_U_FECHA (type 6) start at Null.
    Variant d = Variant::Null();
    if (TypeCode >= 1 && TypeCode <= 4) d = Variant(0);
    else if (TypeCode == 5) d = Variant(1);
    else if (TypeCode == 9) d = Variant(false);
    AddFieldWithDefault(Name, TypeCode, KeyKind, Length, Decimals, Mark, d, Int1, Int2);
}

void tZQ8DefinicioCamps::AddFieldWithDefault(const std::string& Name, uint8_t TypeCode, uint8_t KeyKind,
                                             uint16_t Length, uint8_t Decimals, uint8_t Mark,
                                             const Variant& Default, int32_t Int1, int32_t Int2) {
    if (Name.empty()) throw Exception("No se ha indicado el nombre del campo");
    // Both checks come before the new item is made, so a refused call leaves the list as it was.
    // Names that differ only in case count as duplicates.
    if (IndexOf(Name) >= 0) throw Exception("Nombre de campo " + Name + " duplicado");
    auto c = std::make_unique<tZQ8DefinicioCamp>();
    c->Name = Name;
    c->TypeCode = TypeCode;
    c->KeyKind = KeyKind;
    c->Length = Length;
    c->Decimals = Decimals;
    c->Mark = Mark;
    c->Default = Default;
    c->Int1 = Int1;
    c->Int2 = Int2;
    items_.push_back(std::move(c));
}

void tZQ8DefinicioCamps::Clear() {
    while (!items_.empty()) items_.pop_back();
}

// Can only shorten the list: a larger N changes nothing, and a negative one empties it. References
// to removed items become invalid.
void tZQ8DefinicioCamps::SetCount(int N) {
    if (N < 0) N = 0;
    while (int(items_.size()) > N) items_.pop_back();
}

// Hands out a modifiable reference even from a const list. Changing Name through it bypasses the
// duplicate check in AddFieldWithDefault.
tZQ8DefinicioCamp& tZQ8DefinicioCamps::Items(int I) const {
    if (I < 0 || I >= int(items_.size())) throw EListError(Format("List index out of bounds (%d)", I));
    return *items_[I];
}

int tZQ8DefinicioCamps::IndexOf(const std::string& Name) const {
    std::string n = FoldLower(Name);
    for (size_t i = 0; i < items_.size(); ++i)
        if (FoldLower(items_[i]->Name) == n) return int(i);
    return -1;
}

// An absent option gives an empty string, the same as one stored empty; use Exists to tell them
// apart. With repeated names the first entry wins.
Variant ValueOf(const tZQ8Opcions& Options, const std::string& Name) {
    for (const auto& o : Options.Items)
        if (SameText(o.Name, Name)) return o.Value;
    return Variant(std::string());
}

bool Exists(const tZQ8Opcions& Options, const std::string& Name) {
    for (const auto& o : Options.Items)
        if (SameText(o.Name, Name)) return true;
    return false;
}

void Clear(tZQ8Opcions& Options) { Options.Items.clear(); }

// Adds to f without clearing it, so a second call on the same list raises on U_CODIGO. Codes are
// matched exactly, and an unlisted one gets just the common fields.
void DefineUsersTableFields(const std::string& ProgramCode, tZQ8DefinicioCamps& f) {
    const std::string& p = ProgramCode;
    f.Flag = true;
    // The numbers are type code, key kind, length, decimals and mark: here type 0, key kind 2,
    // length 10, no decimals, mark 1.
    f.AddField("U_CODIGO", 0, 2, 10, 0, 1);
    f.AddField("U_NOMBRE", 0, 0, 30, 0, 2);
    f.AddField("U_CLAVE", 0, 0, 30, 0);
    f.AddField("U_SUPER", 0, 0, 1, 0);
    f.AddField("U_IDIOMA", 1, 0, 2, 0);
    f.AddField("U_DISCEMP", 0, 0, 1, 0);
    f.AddField("U_DISCDUP", 0, 0, 1, 0);
    f.AddField("U_U_EMPRESA", 1, 0, 6, 0, 1);
    f.AddField("U_U_EJERCICIO", 1, 0, 4, 0);
    f.AddField("U_U_FECHA", 6, 0, 16, 0);
    f.AddField("U_CAM_FECHA", 0, 0, 1, 0);
    f.AddField("U_ICONOS", 0, 0, 18, 0);
    if (IsOneOf(p, {"BX", "RQ"})) f.AddField("U_ICONOS_M", 0, 0, 18, 0);
    for (int i = 2; i <= 8; ++i) f.AddField("U_TECPRO" + std::to_string(i), 0, 0, 40, 0);
    for (const char* c : {"U_CACOL_TX", "U_CACOL_FO", "U_CICOL_TX", "U_CICOL_FO"}) f.AddField(c, 0, 0, 8, 0);
    f.AddField("U_E_MAIL", 0, 0, 60, 0, 2);
    for (const char* c : {"U_SMTP_S", "U_SMTP_U", "U_SMTP_C", "U_POP3_S", "U_POP3_U", "U_POP3_C"})
        f.AddField(c, 0, 0, 60, 0);
    AddPrinterGroup(f, "");

    if (IsOneOf(p, {"WB", "JX", "QF", "VL", "UW", "YR"})) {
        AddPrinterGroup(f, "_2");
        // WB, JX and QF share one set of triples; VL, UW and YR each have their own.
        if (IsOneOf(p, {"WB", "JX", "QF"}))
            AddTriples(f, {"OTFX", "VECP", "VECC", "VECA", "VECF", "CBRR", "COCP", "CORP", "COEF", "PARX", "PARP"});
        else if (p == "VL")
            AddTriples(f, {"RECR", "RECC", "CFLC"});
        else if (p == "UW")
            AddTriples(f, {"FIEN", "PAEN", "TICK", "CARG", "DEPO", "MOVC", "FAAG", "FACL", "RECR"});
        else if (p == "YR")
            AddTriples(f, {"PFPF", "LQLC", "REII"});
    }
    // JX, QF and UW have already passed through the block above, so they end with three printer
    // groups: unsuffixed, "_2" and "_3". WB, VL and YR stop at two.
    if (IsOneOf(p, {"QF", "JX", "UW"})) {
        if (p != "UW") AddTriples(f, {"VETK", "VTCA", "VTCF", "TPMC", "TPVX", "TPVZ"});
        AddPrinterGroup(f, "_3");
        if (p == "QF") {
            for (int i = 1; i <= 3; ++i) {
                f.AddField("U_I_ELA" + std::to_string(i), 0, 0, 50, 0);
                f.AddField("U_FMTELA" + std::to_string(i), 0, 0, 26, 0);
            }
        }
        for (const char* g : {"CAJ", "VIS", "LCB", "BAS"}) {
            f.AddField(std::string("U_") + g + "_COD", 0, 0, 41, 0);
            f.AddField(std::string("U_") + g + "_POR", 0, 0, 50, 0);
            f.AddField(std::string("U_") + g + "_CFG", 0, 0, 20, 0);
        }
        // Kept out of the loop above because its CFG column is 60 long instead of 20.
        f.AddField("U_LTC_COD", 0, 0, 41, 0);
        f.AddField("U_LTC_POR", 0, 0, 50, 0);
        f.AddField("U_LTC_CFG", 0, 0, 60, 0);
        // UW gets the U_DNI pair in place of the U_LTF pair, so no program has both.
        if (p != "UW") {
            f.AddField("U_LTF_COD", 0, 0, 41, 0);
            f.AddField("U_LTF_CFG", 0, 0, 100, 0);
        } else {
            f.AddField("U_DNI_COD", 0, 0, 41, 0);
            f.AddField("U_DNI_CFG", 0, 0, 60, 0);
        }
        f.AddField("U_TIPTPV", 0, 0, 1, 0);
        f.AddField("U_TPTTAC", 5, 0, 10, 0);
        if (p == "QF") {
            f.AddField("U_TPTDMH", 5, 0, 10, 0);
            f.AddField("U_TPTDMV", 5, 0, 10, 0);
        }
    }
    // Added for every program. Their index varies with the code because the groups above come
    // first, so find them with IndexOf and not by a fixed position.
    f.AddField("U_IMAGEN", 5, 0, 10, 0);
    f.AddField("U_A_ACTIVO", 0, 0, 20, 0);
}
