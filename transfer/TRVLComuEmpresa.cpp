// transfer/TRVLComuEmpresa.cpp: the company's user access and predefined
// values.
#include <algorithm>
#include <memory>
#include <set>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "transfer/TRComu.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLComuEmpresa.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Moves a company's user-access table and its predefined values from the older tables into the new
// SQL database. Access rows pass through a column list into a batched insert, and their group is
// checked against the group names of the product's common database. Predefined values are copied
// record by record as raw bytes, updated or inserted by identifier and user. In both paths a
// missing older table means there is nothing to do, while a common database that does not open or
// a record that cannot be copied becomes a warning naming the company.
constexpr bool kOnServer = true;

bool OldTableExists(const std::string& DataFolder, const std::string& Base, const std::string& Company) {
    return ZQ1FileExists(DataFolder + OldPayrollTableName(Base, Company) + ".DBF", kOnServer);
}

}  // namespace

std::vector<std::string> ValidAccessGroups(TSqlConnection& Common) {
    std::vector<std::string> groups;
    TSqlQuery q(Common);
    q.SQL = "SELECT A_NOMBRE FROM ACCESOS ORDER BY A_NOMBRE";
    q.Open();
    for (; !q.Eof(); q.Next()) groups.push_back(TrimRight(q.Field(0).AsString()));
    // A standard name is added only when the table lacks it, compared byte for byte, so a name
    // already listed is not doubled.
    for (const char* standard : {"Predeterminado", "Supervisor", "S\xF3lo Lectura", "Sin Acceso"})
        if (std::find(groups.begin(), groups.end(), standard) == groups.end()) groups.push_back(standard);
    // Sorted again although the query has an ORDER BY: the standard names were appended at the
    // end, and the binary_search in TransferCompanyUserAccess needs the byte order of std::string,
    // which a database collation need not follow.
    std::sort(groups.begin(), groups.end());
    return groups;
}

void TransferCompanyUserAccess(const std::string& ProductCode, const std::string& DataFolder,
                               const std::string& Company, TSqlConnection& Connection) {
    TSqlConnection common;
    std::string failure;
    // Without the common database the groups cannot be checked, so no access row of the company is
    // transferred at all.
    if (!OpenRunCommonDatabase(ProductCode, common, failure)) {
        AddTransferWarning("Empresa " + Company + ": no se ha podido abrir la base de datos común " + ProductCode +
                           " para los accesos de usuario: " + failure);
        return;
    }
    const std::vector<std::string> groups = ValidAccessGroups(common);
    if (!OldTableExists(DataFolder, ProductCode + "ACU", Company)) return;
    auto old = OpenOldPayrollTable(DataFolder, ProductCode + "ACU", Company);
    const int total = OldRecordCount(*old);
    TVLColumnList columns;
    columns.AddOldFields(*old, TNewTableColumns(Connection, ProductCode + "ACU"));
    if (columns.Empty()) return;
    // Position within the column list, not the field number of the old table. It stays -1 when
    // A_GRUPO is not among the carried columns, and the group check is then skipped.
    int group = -1;
    for (int i = 0; i < columns.Count(); ++i)
        if (UpperCase(Trim(old->Fields()[columns.FieldOf(i)]->FieldName)) == "A_GRUPO") group = i;
    TTRArrayInsert insert(Connection, "INSERT INTO " + ProductCode + "ACU " + "(" + columns.ColumnText() + ") " +
                                          "VALUES (" + columns.ValueText() + ")");
    TVLBatchLoop loop(insert, ActiveTransferWindow, TVLStopRule::CancelResult, 471, total);
    for (old->First(); !old->Eof();) {
        // Records with this code are passed over before NextRow, so they take up no row of the
        // batch.
        if (OldFieldText(*old, "A_CODIGO") == "\xC7") {
            old->Next();
            continue;
        }
        const int row = loop.NextRow();
        columns.FillFromOldFields(*old, insert, row);
        if (group >= 0) {
            // Overwrites the value FillFromOldFields has just set. A group "Ventas" that is not in
            // ACCESOS is stored as "Predeterminado"; a known one is stored without its trailing
            // blanks.
            const std::string g = TrimRight(old->Fields()[columns.FieldOf(group)]->AsString());
            const bool valid = std::binary_search(groups.begin(), groups.end(), g);
            insert.SetValue(row, group, TSqlValue::FromText(valid ? g : "Predeterminado"));
        }
        // The old table moves on first, so that AfterRow is told whether the row just filled was
        // the last one.
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    // Reached after a break too, and when the final records were skipped, in which case no
    // AfterRow call was told of the end.
    loop.Finish();
}

bool CopyConfigurationRecord(const std::string& ProductCode, const std::string& DataFolder,
                             const std::string& Company, const std::string& OldIdent, const std::string& NewIdent,
                             TSqlConnection& Connection, const std::string& User) {
    try {
        // A company without the older table, or without the record further down, counts as
        // success: there was nothing to copy.
        if (!OldTableExists(DataFolder, ProductCode + "CNF", Company)) return true;
        auto old = OpenOldPayrollTable(DataFolder, ProductCode + "CNF", Company);
        std::string bytes;
        bool found = false;
        for (old->First(); !old->Eof(); old->Next()) {
            // The first match wins. The stored identifier loses its trailing blanks before the
            // comparison, so OldIdent must be given without them.
            if (TrimRight(old->FieldByName("C_IDENT")->AsString()) == OldIdent) {
                bytes = old->FieldByName("C_DATOS")->AsString();
                found = true;
                break;
            }
        }
        if (!found) return true;
        const std::string table = ProductCode + "CNF";
        // The row is the user's: the same identifier of another user (a grid
        // layout of theirs) is never touched.
        TSqlQuery q(Connection);
        q.SQL = "SELECT COUNT(*) FROM " + table + " WHERE C_IDENT=? AND C_USUARIO=?";
        q.Params = {TSqlValue::FromText(NewIdent), TSqlValue::FromText(User)};
        q.Open();
        const bool exists = !q.Eof() && q.Field(0).AsInt64() > 0;
        q.Close();
        // Choosing between UPDATE and INSERT by the count keeps a repeated transfer from adding a
        // second row for the same identifier and user.
        if (exists)
            Connection.ExecSQL("UPDATE " + table + " SET C_DATOS=? WHERE C_IDENT=? AND C_USUARIO=?",
                               {TSqlValue::FromBlob(bytes), TSqlValue::FromText(NewIdent), TSqlValue::FromText(User)});
        else
            Connection.ExecSQL("INSERT INTO " + table + " (C_IDENT, C_USUARIO, C_DATOS) VALUES (?,?,?)",
                               {TSqlValue::FromText(NewIdent), TSqlValue::FromText(User), TSqlValue::FromBlob(bytes)});
        return true;
    } catch (const std::exception& e) {
        AddTransferWarning("Empresa " + Company + ": no se ha podido traspasar " + OldIdent + ": " + e.what());
        return false;
    }
}

void TransferPredefinedValues(const std::string& ProductCode, const std::string& DataFolder,
                              const std::string& Company, TSqlConnection& Connection,
                              const std::vector<std::string>& TableNames) {
    // Old and new identifier are the same, "VPREDEF_VLTRA" for the table VLTRA. The result can be
    // ignored because a failure has already left its warning, and the remaining tables are still
    // copied.
    for (const auto& t : TableNames)
        CopyConfigurationRecord(ProductCode, DataFolder, Company, "VPREDEF_" + t, "VPREDEF_" + t, Connection, "");
}
