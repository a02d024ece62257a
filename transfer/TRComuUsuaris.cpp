// transfer/TRComuUsuaris.cpp: the users and terminal devices of a data root.
#include <cstdio>
#include <functional>
#include <memory>
#include <set>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRComu.h"
#include "transfer/TRNomsFormats.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLPatro.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Printed with %08X these read FF000008 and FF000005, the exact texts ConvertUserColour compares a
// stored colour with, so the leading FF has to stay.
constexpr uint32_t kWindowTextColour = 0xFF000008;
constexpr uint32_t kWindowColour = 0xFF000005;

// The comparison is exact and case-sensitive, so a prefix in lower case matches none of the
// product lists below.
bool OneOf(const std::string& S, std::initializer_list<const char*> List) {
    for (const char* x : List)
        if (S == x) return true;
    return false;
}

// Folder and name have to be set before OpenWithRetry. The caller owns the table through the
// returned pointer.
std::unique_ptr<TZQ7Taula> OpenRootTable(const std::string& Folder, const std::string& Name) {
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    table->SetSubdir(Folder);
    table->SetTableName(Name + ".DBF");
    table->OpenWithRetry();
    return table;
}

// A field the table lacks reads as an empty text, so callers need no test of their own. Only
// trailing blanks go; leading ones stay, which matters where a fixed position is examined, as with
// the fifth character of the label formats.
std::string FieldText(TZQ7Taula& Table, const std::string& Name) {
    TField* f = Table.FindField(Name);
    return f ? TrimRight(f->AsString()) : std::string();
}

// The exercise of a user's last company, 0 when its settings cannot be read.
int LastCompanyExercise(const std::string& Prefix, const std::string& Company, const std::string& StoredFolder) {
    // Whatever fails in here, from converting the folder to reading the date, ends as 0, so one
    // user's unreadable company does not stop the transfer of the others.
    try {
        const std::string folder = FromStoredFolder(StoredFolder);
        // Three prefixes read the settings of WB: company 12 opens WBINI12.DBF under QF, but
        // VLINI12.DBF under VL.
        const std::string table = OneOf(Prefix, {"PD", "QF", "JX"}) ? "WBINI" + NormalizeTwoDigitCode(Company)
                                                                     : Prefix + "INI" + NormalizeTwoDigitCode(Company);
        auto settings = OpenRootTable(folder, table);
        settings->First();
        if (settings->Eof()) return 0;
        // For these two prefixes the exercise is the year of the date in I_INI_EJER, so 1 July
        // 2019 gives 2019. A missing or null date gives 0.
        if (Prefix == "BX" || Prefix == "YR") {
            TField* f = settings->FindField("I_INI_EJER");
            if (!f || f->IsNull()) return 0;
            int y = 0, m = 0, d = 0;
            DecodeDate(f->AsDateTime(), y, m, d);
            return y;
        }
        return int(OldFieldInteger(*settings, "I_EJERCIC"));
    } catch (...) {
        return 0;
    }
}

// One parameter of the users' INSERT: how its value is made from the record.
using TUserValue = std::function<void(TZQ7Taula& Old, TTRArrayInsert& Insert, int Row, int Param)>;

// List and Values run in parallel: the n-th function fills the n-th parameter of the INSERT built
// from List. Columns must therefore go in through Add alone, and none may follow once the SQL has
// been built.
struct TUserColumns {
    TVLColumnList List;
    std::vector<TUserValue> Values;
    void Add(const std::string& Column, TUserValue Value) {
        List.Add(Column);
        Values.push_back(std::move(Value));
    }
};

}  // namespace

// Two characters decide, in either case, so "wb" and "WB01" find the same entry. An unknown code
// gives an empty text, which TransferUsers turns into an exception, because the name found here is
// also the file name of the old users table.
std::string ProductDisplayName(const std::string& Code) {
    static const char* const names[][2] = {
        {"WB", "MUNDAR"},  {"QF", "FOLVIN"},   {"JX", "PALOSKI"}, {"VL", "VELMORA"}, {"BX", "BRISEL"},
        {"RQ", "VASTILON"}, {"YR", "LUMERA"},  {"KT", "DRAVONE"}, {"UW", "QUENDI"},  {"NP", "ROSTEL"},
        {"HQ", "TASKORE"}, {"HJ", "TASKOREP"}, {"QZ", "MERIDAN"}, {"KX", "KIRVOS"},  {"TQ", "TROMBELA"},
        {"PD", "NORBELA"}, {"XJ", "MAVREL"},   {"ZW", "TOLVANEXIS"}};
    const std::string code = UpperCase(Code.substr(0, 2));
    std::string name;
    for (auto& n : names)
        if (code == n[0]) name = n[1];
    return name;
}

// Rewrites an icon list from the old operation numbers to the new ones. The first two characters
// are carried over, then each code is looked up: with a pair from 12 to 7, "AB1234" becomes
// "AB0734", as 34 has no entry and stays. Without pairs, or with fewer than two characters, the
// result is empty and not the old list.
std::string ConvertIconList(const std::string& Icons, const TOperationPairs& Pairs) {
    if (Pairs.empty() || Icons.size() < 2) return std::string();
    std::string result = Icons.substr(0, 2);
    // Two-character codes from the third character while one starts before the last.
    for (size_t i = 2; i + 1 < Icons.size(); i += 2) {
        std::string code = Icons.substr(i, 2);
        const int32_t value = ZQ8Funcions::ValInt(code);
        for (const auto& p : Pairs) {
            if (p.OldNumber == value) {
                code = std::to_string(p.NewNumber);
                // The list has no separators, so a one-digit code without its zero would shift all
                // the codes after it.
                if (code.size() < 2) code = "0" + code;
                break;
            }
        }
        result += code;
    }
    return result;
}

// A colour left at its default becomes empty; otherwise the first two digits are dropped. With the
// default 0xFF000005, "FF000005" gives an empty text and "00C0DCC0" gives "C0DCC0". The comparison
// expects upper-case hexadecimal digits.
std::string ConvertUserColour(const std::string& Stored, uint32_t Default) {
    const std::string s = Trim(Stored);
    if (s.empty()) return std::string();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", Default);
    if (s == buf) return std::string();
    // The length test is needed because substr(2, 6) throws on a text of one character.
    return s.size() > 2 ? s.substr(2, 6) : std::string();
}

// Drops four-character port names only: "LPT1" gives an empty text, while "COM10" or a printer's
// full name passes unchanged.
std::string ConvertPrinterPort(const std::string& Port) {
    if (Port.size() == 4 && (Port.compare(0, 3, "COM") == 0 || Port.compare(0, 3, "LPT") == 0))
        return std::string();
    return Port;
}

std::string ConvertUserPassword(const std::string& Stored) {
    return ZQ8Funcions::UnscrambleText(AnsiLowerCase(UnscrambleText(TrimRight(Stored))));
}

// Builds the column list first, with one value function for each column, then walks the old
// records once and runs all the functions for every record it moves. A column enters the INSERT
// only when USUARIOS has it, which lets the same code serve products with different fields. An
// unknown product raises before any table is opened.
void TransferUsers(const std::string& TablePrefix, TSqlConnection& Connection) {
    const std::string& p = TablePrefix;
    const std::string usersTable = ProductDisplayName(p);
    if (usersTable.empty()) throw Exception("No older users table is known for the product " + p);
    auto old = OpenRootTable(ZQ7GLOB->DataRoot, usersTable);
    TNewTableColumns columns(Connection, "USUARIOS");

    const TOperationPairs pairs = OperationPairsOf(p);
    // For BX, U_ICONOS_M is converted with the operation pairs of RQ and not with its own, so a
    // second set is needed.
    const TOperationPairs pairsRQ = p == "BX" ? OperationPairsOf("RQ") : TOperationPairs();
    const bool group2 = OneOf(p, {"WB", "JX", "QF", "PD", "VL", "UW"});
    const bool labels = p == "JX" || p == "QF";

    TUserColumns cols;
    std::set<std::string> taken;   // column and source names the generic copy leaves alone
    auto has = [&](const std::string& f) { return OldFieldIndex(*old, f) >= 0; };
    // A converted column, kept when its source field is there and USUARIOS has it.
    auto conv = [&](bool Condition, const std::string& Column, const std::string& Source, auto Convert) {
        taken.insert(Column);
        taken.insert(Source);
        // A conversion that does not apply adds neither a name nor a function, so both lists stay
        // in step and the column is left out of the INSERT.
        if (!Condition || !has(Source) || !columns.Has(Column)) return;
        // Source and Convert are captured by value, because the function runs long after conv has
        // returned.
        cols.Add(Column, [Source, Convert](TZQ7Taula& t, TTRArrayInsert& q, int r, int i) { Convert(t, Source, q, r, i); });
    };
    auto copied = [](TZQ7Taula& t, const std::string& f, TTRArrayInsert& q, int r, int i) {
        SetParamFromOldField(t, OldFieldIndex(t, f), q, r, i);
    };
    // Turns a plain conversion from field to text into the form conv expects, so that those
    // functions need know nothing of rows and parameters. The result is bound as text even when it
    // is empty.
    auto asText = [](std::function<std::string(TZQ7Taula&, const std::string&)> F) {
        return [F](TZQ7Taula& t, const std::string& f, TTRArrayInsert& q, int r, int i) {
            q.SetValue(r, i, TSqlValue::FromText(F(t, f)));
        };
    };
    taken.insert("U_FMTRECR");

    // The generic fields first, so that the user code is the first parameter.
    std::vector<std::pair<std::string, int>> generic;
    // Old and new names both stand here, because the generic loop runs before the conv calls and
    // must already skip them. A conversion added below needs its names in this list, or a field
    // whose name USUARIOS shares would put the same column into the INSERT twice.
    const char* converted[] = {"U_CLAVE", "U_FECHA", "U_CAM_FE", "U_ICONOS", "U_ICONOS_M", "U_CACOL_TX",
                               "U_CACOL_FO", "U_CICOL_TX", "U_CICOL_FO", "U_S_SMTP", "U_U_SMTP", "U_CL_SMTP",
                               "U_S_POP3", "U_U_POP3", "U_CL_POP3", "U_NOMIMP", "U_IM_COL", "U_IDLIS", "U_MEMBR",
                               "U_PAUTA", "U_NOMIMP_2", "U_IM_COL_2", "U_IDLIS_2", "U_MEMBR_2", "U_PAUTA_2",
                               "U_FMTPARX", "U_FMTPARP", "U_FMTVETK", "U_FVETK_I", "U_FMTVTCA", "U_FVTCA_I",
                               "U_FMTVTCF", "U_FVTCF_I", "U_FMTTPMC", "U_FTPMC_I", "U_FMTTPVX", "U_FTPVX_I",
                               "U_FMTTPVZ", "U_FTPVZ_I", "U_IMT_POR", "U_IM1_POR", "U_IM2_POR", "U_IM3_POR",
                               "U_FMTIM1", "U_FMTIM2", "U_FMTIM3", "U_FMTRERN", "U_FMTCHQN", "U_FCHEQ_I",
                               "U_FCHEQ_B", "U_FMTCFLC", "U_FMTRECR", "U_U_FECHA", "U_CAM_FECHA",
                               "U_SMTP_S", "U_SMTP_U", "U_SMTP_C", "U_POP3_S", "U_POP3_U", "U_POP3_C",
                               "U_I_NOMBRE", "U_I_COLOR", "U_I_IDIOMA", "U_I_MEMBR", "U_I_PAUTA",
                               "U_I_NOMBRE_2", "U_I_COLOR_2", "U_I_IDIOMA_2", "U_I_MEMBR_2", "U_I_PAUTA_2",
                               "U_I_NOMBRE_3", "U_I_ELA1", "U_I_ELA2", "U_I_ELA3", "U_FMTELA1", "U_FMTELA2",
                               "U_FMTELA3", "U_FMTRECC", "U_FRECC_I", "U_FRECC_B", "U_SUPER", "U_IDIOMA",
                               "U_DISCEMP", "U_DISCDUP", "U_U_EMPRESA", "U_U_EJERCICIO", "U_I_BANDEJA",
                               "U_I_BANDEJA_2"};
    for (const char* c : converted) taken.insert(c);
    // Fields whose name USUARIOS shares are copied as they are, in the order of the old table.
    // That order is what puts the user code, field 0, at parameter 0, where the record loop
    // overwrites it with the upper-cased code.
    for (int i = 0; i < old->FieldCount(); ++i) {
        const std::string name = UpperCase(Trim(old->Fields()[i]->FieldName));
        if (name.empty() || taken.count(name) || !columns.Has(name)) continue;
        cols.Add(name, [i](TZQ7Taula& t, TTRArrayInsert& q, int r, int k) { SetParamFromOldField(t, i, q, r, k); });
    }

    conv(true, "U_CLAVE", "U_CLAVE", asText([](TZQ7Taula& t, const std::string& f) {
             TField* x = t.FindField(f);
             return ConvertUserPassword(x ? x->AsString() : std::string());
         }));
    conv(true, "U_U_FECHA", "U_FECHA", copied);
    conv(true, "U_CAM_FECHA", "U_CAM_FE", copied);
    conv(true, "U_ICONOS", "U_ICONOS",
         asText([pairs](TZQ7Taula& t, const std::string& f) { return ConvertIconList(FieldText(t, f), pairs); }));
    conv(p == "BX", "U_ICONOS_M", "U_ICONOS_M",
         asText([pairsRQ](TZQ7Taula& t, const std::string& f) { return ConvertIconList(FieldText(t, f), pairsRQ); }));
    auto colour = [&](const std::string& c, uint32_t d) {
        conv(true, c, c, asText([d](TZQ7Taula& t, const std::string& f) { return ConvertUserColour(FieldText(t, f), d); }));
    };
    colour("U_CACOL_TX", kWindowTextColour);
    colour("U_CACOL_FO", kWindowColour);
    colour("U_CICOL_TX", kWindowTextColour);
    // Each field is compared with its own default. With another field's default here, an untouched
    // colour would be stored as if the user had chosen it.
    colour("U_CICOL_FO", DefaultEditBackColour());
    // Each pair holds the new name and then the old one, the order in which conv takes them. The
    // values move unconverted.
    const char* mail[][2] = {{"U_SMTP_S", "U_S_SMTP"}, {"U_SMTP_U", "U_U_SMTP"}, {"U_SMTP_C", "U_CL_SMTP"},
                             {"U_POP3_S", "U_S_POP3"}, {"U_POP3_U", "U_U_POP3"}, {"U_POP3_C", "U_CL_POP3"},
                             {"U_I_NOMBRE", "U_NOMIMP"}, {"U_I_COLOR", "U_IM_COL"}, {"U_I_IDIOMA", "U_IDLIS"},
                             {"U_I_MEMBR", "U_MEMBR"},   {"U_I_PAUTA", "U_PAUTA"}};
    for (auto& m : mail) conv(true, m[0], m[1], copied);
    const char* printer2[][2] = {{"U_I_NOMBRE_2", "U_NOMIMP_2"}, {"U_I_COLOR_2", "U_IM_COL_2"},
                                 {"U_I_IDIOMA_2", "U_IDLIS_2"},  {"U_I_MEMBR_2", "U_MEMBR_2"},
                                 {"U_I_PAUTA_2", "U_PAUTA_2"}};
    // For prefixes outside group2 these columns stay out of the INSERT even when the old table has
    // the fields.
    for (auto& m : printer2) conv(group2, m[0], m[1], copied);
    conv(p == "WB", "U_FMTPARX", "U_FMTPARX",
         asText([](TZQ7Taula& t, const std::string& f) { return MapPartsFormatX(FieldText(t, f)); }));
    conv(p == "WB", "U_FMTPARP", "U_FMTPARP",
         asText([](TZQ7Taula& t, const std::string& f) { return MapPartsFormatP(FieldText(t, f)); }));
    const char* labelPairs[][2] = {{"U_FMTVETK", "U_FVETK_I"}, {"U_FMTVTCA", "U_FVTCA_I"},
                                   {"U_FMTVTCF", "U_FVTCF_I"}, {"U_FMTTPMC", "U_FTPMC_I"},
                                   {"U_FMTTPVX", "U_FTPVX_I"}, {"U_FMTTPVZ", "U_FTPVZ_I"}};
    for (auto& l : labelPairs) {
        const std::string format = l[0];
        conv(labels, format, format,
             asText([](TZQ7Taula& t, const std::string& f) { return MapLabelFormat(FieldText(t, f)); }));
        // The number depends on the neighbouring format as it was before its conversion, hence the
        // captured field name. A G as fifth character keeps the stored number, anything else gives
        // 3: with 8 stored, "ABCDG" gives 8 and "ABCDE" gives 3.
        conv(labels, l[1], l[1], [format](TZQ7Taula& t, const std::string& f, TTRArrayInsert& q, int r, int i) {
            const std::string before = FieldText(t, format);
            // The length is tested first, so a short or missing format is not indexed and gives 3.
            const int64_t v = before.size() >= 5 && before[4] == 'G' ? OldFieldInteger(t, f) : 3;
            q.SetValue(r, i, TSqlValue::FromInteger(v));
        });
    }
    conv(labels, "U_I_NOMBRE_3", "U_IMT_POR",
         asText([](TZQ7Taula& t, const std::string& f) { return ConvertPrinterPort(FieldText(t, f)); }));
    for (int n = 1; n <= 3; ++n) {
        const std::string code = "U_IM" + std::to_string(n) + "_COD";
        conv(p == "QF", "U_I_ELA" + std::to_string(n), "U_IM" + std::to_string(n) + "_POR",
             asText([code](TZQ7Taula& t, const std::string& f) {
                 // With U_IMn_COD blank or missing the port moves as an empty text, whatever
                 // U_IMn_POR holds.
                 return Trim(FieldText(t, code)).empty() ? std::string() : ConvertPrinterPort(FieldText(t, f));
             }));
    }
    for (int n = 1; n <= 3; ++n)
        conv(p == "QF", "U_FMTELA" + std::to_string(n), "U_FMTIM" + std::to_string(n),
             asText([](TZQ7Taula& t, const std::string& f) { return MapLabelPrinterFormat(FieldText(t, f)); }));
    auto receipt = asText([](TZQ7Taula& t, const std::string& f) { return MapReceiptFormat(FieldText(t, f)); });
    // An old field already called U_FMTRECR is not copied: its name is taken, and the column is
    // filled from U_FMTRERN instead.
    conv(p == "VL", "U_FMTRECR", "U_FMTRERN", receipt);
    conv(p == "VL", "U_FMTRECC", "U_FMTCHQN", receipt);
    conv(p == "VL", "U_FRECC_I", "U_FCHEQ_I", copied);
    conv(p == "VL", "U_FRECC_B", "U_FCHEQ_B", copied);
    conv(p == "VL", "U_FMTCFLC", "U_FMTCFLC", receipt);

    // The fixed columns; the last company's values are set per record below.
    int64_t lastCompany = 0, lastExercise = 0;
    // Unlike conv, this asks for no source field, only for the column in USUARIOS.
    auto fixed = [&](const std::string& c, TUserValue v) {
        if (columns.Has(c)) cols.Add(c, std::move(v));
    };
    // The user whose code is X, in either case, gets "S"; the others get a null and not an empty
    // text.
    fixed("U_SUPER", [](TZQ7Taula& t, TTRArrayInsert& q, int r, int i) {
        const std::string code = AnsiUpperCase(Trim(t.Fields()[0]->AsString()));
        q.SetValue(r, i, code == "X" ? TSqlValue::FromText("S") : TSqlValue::Null(TSqlDataType::Text));
    });
    fixed("U_IDIOMA", [](TZQ7Taula& t, TTRArrayInsert& q, int r, int i) {
        q.SetValue(r, i, TSqlValue::FromInteger(OldFieldIndex(t, "U_IDPROG") >= 0 ? OldFieldInteger(t, "U_IDPROG") : 0));
    });
    fixed("U_DISCEMP", [](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromText("C")); });
    fixed("U_DISCDUP", [](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromText("C")); });
    // lastCompany and lastExercise are captured by reference, since the record loop sets them
    // before it runs the functions. A capture by value would store 0 for every user.
    fixed("U_U_EMPRESA",
          [&](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromInteger(lastCompany)); });
    fixed("U_U_EJERCICIO",
          [&](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromInteger(lastExercise)); });
    fixed("U_I_BANDEJA", [](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromInteger(0)); });
    if (group2)
        fixed("U_I_BANDEJA_2",
              [](TZQ7Taula&, TTRArrayInsert& q, int r, int i) { q.SetValue(r, i, TSqlValue::FromInteger(0)); });

    // Without a single column there is no INSERT to build, so nothing moves.
    if (cols.List.Empty()) return;
    const int total = OldRecordCount(*old);
    TTRArrayInsert insert(Connection, cols.List.InsertSql("USUARIOS"));
    TVLBatchLoop loop(insert, ActiveTransferWindow, TVLStopRule::CancelResult, 469, total);
    std::set<std::string> codes;
    // The loop has no step of its own, because Next has to come before AfterRow: only then does
    // Eof tell whether the row just filled came from the last record.
    for (old->First(); !old->Eof();) {
        const std::string code = AnsiUpperCase(Trim(old->Fields()[0]->AsString()));
        // Codes are compared trimmed and upper-cased, so "ab" and "AB " are one user and the first
        // record wins. The insertion into the set both tests the code and remembers it.
        if (code == "\xC7" || !codes.insert(code).second) {
            old->Next();
            continue;
        }
        const std::string company = FieldText(*old, "U_EMPRESA");
        // Both are reset for each record, or a user without a company would inherit the values of
        // the one before.
        lastCompany = 0;
        lastExercise = 0;
        if (!Trim(company).empty()) {
            lastExercise = LastCompanyExercise(p, Trim(company), FieldText(*old, "U_SUBDAT"));
            // The company is stored only together with its exercise; when the settings give none,
            // both stay 0.
            if (lastExercise != 0) lastCompany = ZQ8Funcions::ValInt(company);
        }
        // The row is taken after the skips above, so a skipped record leaves no unfilled row in
        // the batch.
        const int row = loop.NextRow();
        for (int i = 0; i < int(cols.Values.size()); ++i) cols.Values[size_t(i)](*old, insert, row, i);
        // The first parameter is the user code, upper-cased.
        insert.SetValue(row, 0, TSqlValue::FromText(code));
        old->Next();
        // A false result ends the walk early, and Finish is still called as after a full one.
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
}

void TransferTerminalDevices(const std::string&, TSqlConnection& Connection) {
    // The table is emptied first, so repeating the transfer does not double the devices.
    Connection.ExecSQL("DELETE FROM CFGDSP");
    auto old = OpenRootTable(ZQ7GLOB->DataRoot, "WBDSP");
    static const char* const names[] = {"D_CODIGO",   "D_DESCRIP", "D_ACCESO",   "D_INICIO",  "D_FINAL",  "D_EXPA_ON",
                                        "D_EXPA_OFF", "D_SUBR_ON", "D_SUBR_OFF", "D_COLR_ON", "D_COLR_OFF",
                                        "D_CORTE",    "D_ZUMBADOR", "D_ADIC_1",  "D_ADIC_2",  "D_ADIC_3"};
    std::string columns, values;
    // Names and question marks grow in one loop, so their number and order match the values pushed
    // for each record from the same array.
    for (size_t i = 0; i < std::size(names); ++i) {
        columns += std::string(i ? "," : "") + names[i];
        values += std::string(i ? "," : "") + "?";
    }
    const std::string sql = "INSERT INTO CFGDSP (" + columns + ") VALUES (" + values + ")";
    for (old->First(); !old->Eof(); old->Next()) {
        if (FieldText(*old, "D_CODIGO") == "I") continue;
        std::vector<TSqlValue> row;
        for (const char* n : names) row.push_back(TSqlValue::FromText(FieldText(*old, n)));
        // The try surrounds a single insert. A failure of the DELETE or of opening WBDSP is not
        // turned into a warning and goes up to the caller.
        try {
            Connection.ExecSQL(sql, row);
        } catch (const std::exception& e) {
            // The device is left out; the others still move.
            AddTransferWarning("No se ha podido traspasar el terminal " + FieldText(*old, "D_CODIGO") + " de " +
                               ZQ7GLOB->DataRoot + ": " + e.what());
        }
    }
}
