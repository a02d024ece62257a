// transfer/TRComuPassos.cpp: keyboard macros, access levels and
// correspondence groups of a data root.
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/win/WinFiles.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRComu.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLPatro.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Every file service asks for the data server; they stay local without one.
constexpr bool kOnServer = true;
// The limit counts the leading "F" or "B" that MacroNameOf adds: 31 characters pass, while a macro
// with 32 is left out with a warning.
constexpr size_t kMacroIdentLength = 31;

// Name comes without its extension. Folder and table name must be set before the open, and the
// caller owns the returned table.
std::unique_ptr<TZQ7Taula> OpenRootTable(const std::string& Name) {
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    table->SetSubdir(ZQ7GLOB->DataRoot);
    table->SetTableName(Name + ".DBF");
    table->OpenWithRetry();
    return table;
}

// The user codes of USUARIOS, upper-cased (they are compared without case).
std::set<std::string> ReadUserCodes(TSqlConnection& Connection) {
    // Codes are trimmed as well as upper-cased, so a caller must prepare its own value the same
    // way before looking it up. The query runs on the step's own connection, after the USUARIOS
    // step of TransferCommonData.
    std::set<std::string> codes;
    TSqlQuery q(Connection);
    q.SQL = "SELECT U_CODIGO FROM USUARIOS ORDER BY U_CODIGO";
    q.Open();
    for (; !q.Eof(); q.Next()) codes.insert(AnsiUpperCase(Trim(q.Field(0).AsString())));
    return codes;
}


// Cuts at the last dot only, so "A.B.MCR" gives "A.B". Pass a bare file name: a dot in a folder
// name would be taken for the extension.
std::string NameWithoutExtension(const std::string& FileName) {
    const size_t dot = FileName.rfind('.');
    return Trim(dot == std::string::npos ? FileName : FileName.substr(0, dot));
}

// The caller must make sure that At + 3 lies inside B. Each char goes through uint8_t first, or a
// byte from 0x80 up could be sign-extended and spoil the higher bits. Bytes 01 02 00 00 give 1 + 2
// * 256 = 513.
uint32_t LittleEndian32(const std::string& B, size_t At) {
    return uint32_t(uint8_t(B[At])) | uint32_t(uint8_t(B[At + 1])) << 8 | uint32_t(uint8_t(B[At + 2])) << 16 |
           uint32_t(uint8_t(B[At + 3])) << 24;
}

}  // namespace

// The names of the files matching Mask (a Windows path), in the order found.
std::vector<std::string> ListDataFiles(const std::string& Mask) {
    std::vector<std::string> names;
    TZQ1SearchRec search;
    if (ZQ1FindFirst(Mask, faAnyFile, search, kOnServer) == 0) {
        do {
            // faAnyFile also lets folders through, so they are dropped here. The names carry no
            // path; callers put the folder in front again.
            if (!(search.Attr & faDirectory)) names.push_back(search.Name);
        } while (ZQ1FindNext(search, kOnServer) == 0);
    }
    ZQ1FindClose(search, kOnServer);
    return names;
}

// The whole file; false when it cannot be read. On the data server it is read
// through a local copy.
bool ReadDataFile(const std::string& Name, std::string& Bytes) {
    std::string local = Name, temp;
    if (ClientServerMode) {
        temp = ZQ1GetTempFileName("", false);
        // A failed copy may leave a partial temporary file, so it is deleted before giving up.
        // Bytes is untouched in that case.
        if (temp.empty() || !ZQ1CopyFile(Name, kOnServer, temp, false)) {
            if (!temp.empty()) ZQ1DeleteFile(temp, false);
            return false;
        }
        local = temp;
    }
    std::ifstream f(MapPath(local), std::ios::binary);
    bool ok = bool(f);
    if (ok) Bytes.assign(std::istreambuf_iterator<char>(f), {});
    if (!temp.empty()) ZQ1DeleteFile(temp, false);
    return ok;
}

// ---- keyboard macros ------------------------------------------------------------------

TMacroName MacroNameOf(const std::string& FileName) {
    const std::string base = NameWithoutExtension(FileName);
    TMacroName m;
    // The length test comes first because compare(2, ...) throws on a name shorter than two
    // characters. Names without "MV" at the third position are read as the user format.
    m.UserFormat = !(base.size() >= 4 && base.compare(2, 2, "MV") == 0);
    if (!m.UserFormat) {
        // "WBMV12.MCR" gives Ident "F12" and an empty User.
        m.Ident = "F" + (base.size() > 4 ? base.substr(4) : std::string());
    } else {
        const std::string rest = base.size() > 5 ? base.substr(5) : std::string();
        // The last character of the name is the user and the rest after the fifth is the number:
        // "WBFMT12A.MCR" gives Ident "B12" and User "A".
        m.Ident = "B" + (rest.empty() ? std::string() : rest.substr(0, rest.size() - 1));
        m.User = base.empty() ? std::string() : base.substr(base.size() - 1);
    }
    return m;
}

std::string MacroDataText(const std::string& Bytes) {
    std::string out;
    // Only whole records are read: 45 bytes hold two, and the last 5 bytes are ignored. Of each
    // record the first 16 bytes are written, as four numbers.
    for (size_t at = 0; at + 20 <= Bytes.size(); at += 20) {
        const uint32_t first = LittleEndian32(Bytes, at);
        // A zero first number marks an unused record. The comma depends on out, not on the
        // position, so skipped records leave no gap in the list.
        if (first == 0) continue;
        if (!out.empty()) out += ",";
        out += "[" + std::to_string(first) + "," + std::to_string(LittleEndian32(Bytes, at + 4)) + "," +
               std::to_string(LittleEndian32(Bytes, at + 8)) + "," + std::to_string(LittleEndian32(Bytes, at + 12)) +
               "]";
    }
    return out;
}

void TransferMacros(const std::string& TablePrefix, TSqlConnection& Connection) {
    const std::set<std::string> users = ReadUserCodes(Connection);
    std::vector<std::string> files;
    for (const auto& n : ListDataFiles(ZQ7GLOB->DataRoot + TablePrefix + "MV*.MCR")) files.push_back(ZQ7GLOB->DataRoot + n);
    for (const auto& n : ListDataFiles(ZQ7GLOB->ProgramFolder + TablePrefix + "FMT*.MCR")) {
        const std::string base = NameWithoutExtension(n);
        // The user is a single character here, so a file is taken only if USUARIOS holds that
        // one-character code. The "MV" files above belong to no user and are not filtered.
        if (!base.empty() && users.count(AnsiUpperCase(base.substr(base.size() - 1))))
            files.push_back(ZQ7GLOB->ProgramFolder + n);
    }
    if (files.empty()) return;

    TTRArrayInsert insert(Connection, "INSERT INTO MACROS (M_IDENT, M_USUARIO, M_DATOS) VALUES (:V1,:V2,:V3)");
    int rows = 0;
    // i counts files and rows counts accepted macros waiting in the batch; they drift apart as
    // soon as a file is left out with a warning.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        const size_t slash = file.find_last_of('\\');
        const TMacroName name = MacroNameOf(slash == std::string::npos ? file : file.substr(slash + 1));
        std::string bytes;
        if (name.Ident.size() > kMacroIdentLength) {
            AddTransferWarning("La macro " + file + " tiene un nombre demasiado largo y no se ha traspasado");
        } else if (!ReadDataFile(file, bytes)) {
            AddTransferWarning("No se ha podido leer la macro " + file);
        } else {
            insert.SetValue(rows, 0, TSqlValue::FromText(name.Ident));
            insert.SetValue(rows, 1, TSqlValue::FromText(name.User));
            insert.SetValue(rows, 2, TSqlValue::FromText(MacroDataText(bytes)));
            ++rows;
        }
        // This test stands outside the branches so that a last file that was skipped still sends
        // the rows waiting before it.
        if (rows == insert.ArraySize() || (i + 1 == files.size() && rows > 0)) {
            insert.Execute(rows);
            rows = 0;
            const std::string caption =
                PayrollStepCaption(472) + " " + std::to_string(int64_t(i + 1) * 100 / int64_t(files.size())) + "%";
            // Batches already sent are not undone here: RunCommonStep rolls back the transaction
            // when the window has a modal result.
            if (ShowStepProgress(ActiveTransferWindow, caption, TVLStopRule::CancelResult)) return;
        }
    }
}

// ---- access levels ----------------------------------------------------------------------

std::string AccessLevelLetter(char Digit) {
    // 4, 5 and 7 give the same letters as 1, 2 and 6; they differ only in the parent line that
    // ConvertAccessRights adds. 3 falls to "N" but gets that line too.
    switch (Digit) {
    case '1': case '4': return "L";
    case '2': case '5': return "T";
    case '6': case '7': return "S";
    default: return "N";
    }
}

std::string ConvertAccessRights(const std::string& Old, const TOperationTree& Tree) {
    std::string s = Old;
    // Blanks stand for zeros, so "  14" is read as "0014".
    for (char& c : s)
        if (c == ' ') c = '0';
    std::string out;
    // Each group is three digits of operation and one of permission. "0014" means operation 10001
    // with permission 4; if its node is 7 under parent 3, the output is "7=L" and "3=,7". An
    // operation missing from the tree writes nothing.
    for (size_t i = 0; i < s.size(); i += 4) {
        const std::string group = s.substr(i, 4);
        const std::string operation = "10" + group.substr(0, 3);
        // The caller trims the text on the right, so the last group can lack its permission digit;
        // it then counts as 0, as a blank would.
        const char permission = group.size() >= 4 ? group[3] : '0';
        for (const auto& node : Tree) {
            if (std::to_string(node.Operation) != operation) continue;
            out += std::to_string(node.Node) + "=" + AccessLevelLetter(permission) + "\r\n";
            if (permission == '3' || permission == '4' || permission == '5' || permission == '7')
                out += std::to_string(node.Parent) + "=," + std::to_string(node.Node) + "\r\n";
            break;
        }
    }
    return out;
}

void TransferAccessLevels(const std::string& TablePrefix, TSqlConnection& Connection, const TOperationTree& Tree) {
    const std::string name = TablePrefix + "ACC";
    if (!ZQ1FileExists(ZQ7GLOB->DataRoot + name + ".DBF", kOnServer)) {
        // The warning also keeps RunCommonStep from writing the marker, so the table is tried
        // again with the next company.
        AddTransferWarning("No se encuentra la tabla de niveles de acceso " + ZQ7GLOB->DataRoot + name);
        return;
    }
    auto old = OpenRootTable(name);
    const int total = OldRecordCount(*old);
    TVLColumnList columns;
    columns.AddOldFields(*old, TNewTableColumns(Connection, "ACCESOS"));
    if (columns.Empty()) return;
    // rights is a position in the column list, not in the old table's fields. It stays -1 without
    // A_ACCESO, and the rows then move without conversion. FieldOf can be negative, so it is
    // tested before it is used as an index.
    int rights = -1;
    for (int i = 0; i < columns.Count(); ++i)
        if (columns.FieldOf(i) >= 0 && UpperCase(Trim(old->Fields()[columns.FieldOf(i)]->FieldName)) == "A_ACCESO")
            rights = i;
    TTRArrayInsert insert(Connection, "INSERT INTO ACCESOS (" + columns.ColumnText() + ") " + "VALUES (" +
                                          columns.ValueText() + ")");
    TVLBatchLoop loop(insert, ActiveTransferWindow, TVLStopRule::CancelResult, 470, total);
    for (old->First(); !old->Eof();) {
        const int row = loop.NextRow();
        columns.FillFromOldFields(*old, insert, row);
        // Must follow FillFromOldFields, since it replaces the value set for this column with the
        // converted text.
        if (rights >= 0) {
            TField* f = old->Fields()[columns.FieldOf(rights)];
            insert.SetValue(row, rights, TSqlValue::FromText(ConvertAccessRights(TrimRight(f->AsString()), Tree)));
        }
        // Moving on first lets Eof tell AfterRow whether the row just filled was the last one.
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
}

void TransferAccessLevelsStep(const std::string& TablePrefix, TSqlConnection& Connection) {
    const TOperationTree tree = OperationTreeOf(TablePrefix);
    // With an empty tree every rights text would convert to an empty string, so nothing is moved.
    if (!tree.empty()) TransferAccessLevels(TablePrefix, Connection, tree);
}

// ---- correspondence groups --------------------------------------------------------------

void TransferCorrespondenceGroups(const std::string& ProgramCode, TSqlConnection& Connection) {
    const std::string name = ProgramCode + "GEF";
    // Unlike the access levels, a missing table gives no warning, so the step counts as finished
    // and its marker is written.
    if (!ZQ1FileExists(ZQ7GLOB->DataRoot + name + ".DBF", kOnServer)) return;
    const std::set<std::string> users = ReadUserCodes(Connection);
    auto old = OpenRootTable(name);
    const int total = OldRecordCount(*old);
    TVLColumnList columns;
    columns.AddOldFields(*old, TNewTableColumns(Connection, "CORRESPGES"));
    if (columns.Empty()) return;
    TTRArrayInsert insert(Connection, columns.InsertSql("CORRESPGES"));
    TVLBatchLoop loop(insert, ActiveTransferWindow, TVLStopRule::CancelResult, 475, total);
    for (old->First(); !old->Eof();) {
        TField* user = old->FindField("G_USUARIO");
        // Without a G_USUARIO field no row can be matched to a user, and all are skipped. The skip
        // happens before NextRow, so no batch row is taken, and it must call Next itself or the
        // loop would never end.
        if (!user || !users.count(AnsiUpperCase(Trim(user->AsString())))) {
            old->Next();
            continue;
        }
        const int row = loop.NextRow();
        columns.FillFromOldFields(*old, insert, row);
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
}
