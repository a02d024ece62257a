// transfer/TRVLRef.cpp: the payroll settings record, holiday calendar,
// extra-fields hook, reference tables, agreements, category levels and
// extra-payment settings.
#include <algorithm>
#include <cmath>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRCampsExtra.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The data version the transfer accepts: the first four characters of "18.E000".
const char* const kAcceptedVersion = "18.E";

// Leading digits 2, 0 and 1 order after 9: the versions of later decades sort
// above those of the 1990s.
std::string MappedVersion(const std::string& V) {
    std::string s = UpperCase(ZQ8Funcions::TrimBoth(V));
    if (s.empty()) return s;
    char c = s[0];
    // The first digit is swapped before texts are compared, so the order among these three runs 2,
    // 0, 1: "05.A" becomes "45.A" and "18.E" becomes "58.E", which puts 05 below 18.
    char m = c == '2' ? '3' : c == '0' ? '4' : c == '1' ? '5' : 0;
    if (!m) return s;
    return std::string(1, m) + s.substr(1, 10);
}

// Money is passed on as a whole number of ten-thousandths: 12.345 becomes 123450. Rounding, not
// truncating, keeps a product that lands a hair under a whole number from losing a unit.
TSqlValue MoneyOf(TZQ7Taula& Table, const std::string& Name) {
    return TSqlValue::FromMoney(std::llround(Table.FieldByName(Name)->AsFloat() * 10000.0));
}

// Sends the rows of a loop that ended on a cancel or at the end of the table.
void RunCopy(TZQ7Taula& Old, TSqlConnection& Connection, const std::string& NewTable) {
    // The copy starts at the first record of whichever order the caller selected: the temporary
    // index for VLBAS and VLTCO, the table's own order for VLIRP.
    Old.First();
    CopyOldTable(Old, Connection, NewTable);
}

}  // namespace

// ---- data versions --------------------------------------------------------------

bool VersionsEqual(const std::string& A, const std::string& B) { return MappedVersion(A) == MappedVersion(B); }

// Plain text order of the mapped forms, so "18.D" comes before "18.E".
bool VersionLess(const std::string& A, const std::string& B) { return MappedVersion(A) < MappedVersion(B); }

// ---- settings record -------------------------------------------------------------

int TransferVLINI(const std::string&, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // Only the first physical record is the settings record.
    auto old = OpenOldPayrollTable(DataFolder, "VLINI", Company, "RECNO()=1");
    old->First();
    // An empty settings table gives an empty version, which sorts below the accepted one, so the
    // step answers -1.
    std::string version = old->Eof() ? std::string() : old->FieldByName("I_VERDAT")->AsString();
    // The answer is -1 for an older version, 1 for a newer one and 0 once the record has moved.
    // The test comes before any write, so a refused company leaves VLINI untouched.
    if (!VersionsEqual(version, kAcceptedVersion)) return VersionLess(version, kAcceptedVersion) ? -1 : 1;

    TVLNewColumns columns(Connection, "VLINI");
    TVLColumnList list;
    list.AddOldFields(*old, columns, [](const std::string& Name) -> std::string {
        std::string n = UpperCase(Name);
        // Neither field is carried over; I_VERDAT is set to a blank by the UPDATE at the end of
        // the step.
        if (n == "I_VERDAT" || n == "I_FECHA") return std::string();
        if (n == "I_BLOQ_A0") return "I_BLOQ_A";
        if (n == "I_BLOQ_A1") return "I_BLOQ_AA";
        if (n == "I_LOC_IMP") return "I_LOCALID";
        return Name;
    });
    // I_LOC_IMP is left out: the new settings table has no I_LOCALID, and a
    // warning would keep every company from moving. Its value is listed in
    // the results all the same: it does not arrive.
    WarnMissingRenamedColumns(*old, columns, {{"I_BLOQ_A0", "I_BLOQ_A"}, {"I_BLOQ_A1", "I_BLOQ_AA"}}, Company,
                              "VLINI");
    // The note is for a value that really gets lost: the older table has the field and the new one
    // has no column to take it.
    if (OldFieldIndex(*old, "I_LOC_IMP") >= 0 && !columns.Has("I_LOCALID")) {
        const std::string value = TrimRight(old->FieldByName("I_LOC_IMP")->AsString());
        // A blank value loses nothing, so it gets no note.
        if (!Trim(value).empty())
            AddTransferNote(TransferText(20145,
                                         "Empresa %s: el valor \xAB%s\xBB del campo %s de la tabla %s no se traspasa: "
                                         "la tabla nueva %s no tiene la columna %s",
                                         {Company, value, std::string("I_LOC_IMP"), old->TableName(),
                                          std::string("VLINI"), std::string("I_LOCALID")}));
    }
    // With no column in common there would be nothing to put in the INSERT, so the copy is passed
    // over.
    if (!list.Empty()) {
        TTRArrayInsert insert(Connection, list.InsertSql("VLINI"), 1000);
        TVLBatchLoop loop(insert, Window, TVLStopRule::AnyResult);
        for (old->First(); !old->Eof();) {
            int r = loop.NextRow();
            // The row is filled before Next, because the values come from the record the table
            // stands on; AfterRow comes after Next, because it has to know whether that was the
            // last one.
            list.FillFromOldFields(*old, insert, r);
            old->Next();
            if (!loop.AfterRow(old->Eof())) break;
        }
        loop.Finish();
    }
    // This has to follow Finish, which waits for the last batch: run earlier, it could miss the
    // row it blanks.
    ExecuteSQLStatements({"UPDATE VLINI SET I_VERDAT=' ' "}, Connection);
    return 0;
}

// ---- holiday calendar -------------------------------------------------------------

std::string BuildHolidayMap(const std::vector<std::string>& Dates) {
    // The map has 12 months of 31 places each, 372 in all, whatever the real length of the month.
    std::string map = Replicate(" ", 372);
    for (const std::string& d : Dates) {
        TDateTime date = ZQ8Funcions::YYYYMMDDToDate(d);
        // 1 January is place 1, 1 February is place 32 and 25 December is 11 * 31 + 25 = 366. The
        // year plays no part, so the caller must pass dates of a single year.
        int pos = (ZQ8Funcions::MonthOfDate(date) - 1) * 31 + ZQ8Funcions::DayOfDate(date);
        // A date whose place falls outside the map is dropped instead of being written past its
        // end.
        if (pos >= 1 && pos <= 372) map[size_t(pos - 1)] = 'S';
    }
    return map;
}

// Replaces the whole holiday map of the settings record. It edits the record the table opens on
// and adds none, so the VLINI row has to be there first, as TransferVLINI inserts it.
void StoreHolidayCalendar(const std::vector<std::string>& Dates, TSqlConnection& Connection) {
    std::string map = BuildHolidayMap(Dates);
    TSqlTable t(Connection, "VLINI");
    t.Open();
    t.Edit();
    t.SetField("I_FIESTAS", TSqlValue::FromText(map));
    t.Post();
    t.Close();
}

// Keeps the holidays of the company's own exercise, each date once, and stores them as the map in
// the new VLINI. An empty result is stored too, as a map of blanks.
int TransferVLCAL(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    // Without a settings record this stays 0, which no real calendar year equals.
    int64_t exercise = 0;
    {
        auto ini = OpenOldPayrollTable(DataFolder, "VLINI", Company);
        ini->First();
        if (!ini->Eof()) exercise = OldFieldInteger(*ini, "I_EJERCIC");
    }
    std::vector<std::string> dates;
    {
        auto cal = OpenOldPayrollTable(DataFolder, "VLCAL", Company);
        for (cal->First(); !cal->Eof(); cal->Next()) {
            std::string d = ZQ8Funcions::DateToYYYYMMDD(cal->FieldByName("C_FECHA")->AsDateTime());
            // A date entered twice is kept once.
            if (std::find(dates.begin(), dates.end(), d) != dates.end()) continue;
            if (ZQ8Funcions::ValInt(d.substr(0, 4)) == exercise) dates.push_back(d);
        }
    }
    StoreHolidayCalendar(dates, Connection);
    return 0;
}

// ---- extra-fields hook --------------------------------------------------------------

int IndexOfTableDefinition(const std::string& Name, const tZQ8DefTaules& Definitions) {
    // The name is compared without regard to case; the first match wins, and -1 means the table
    // has no definition.
    const std::string n = UpperCase(Name);
    for (size_t i = 0; i < Definitions.size(); ++i)
        if (UpperCase(Definitions[i].Name) == n) return int(i);
    return -1;
}

void AddPayrollExtraFields(const std::string& DataFolder, const std::string& Company, tZQ8DefTaules& Definitions) {
    struct Entry { const char* table; const char* anchor; };
    // Each table goes with the field name handed to AddOldExtraFields as its anchor.
    for (const Entry& e : {Entry{"VLINI", "I_VERDAT"}, Entry{"VLEMP", "E_MESACUM"}}) {
        int i = IndexOfTableDefinition(e.table, Definitions);
        // A set of definitions without this table is accepted: the entry is passed over and the
        // next one still gets its turn.
        if (i < 0) continue;
        AddOldExtraFields(DataFolder, Company, e.table, e.anchor, Definitions[size_t(i)]);
    }
}

// ---- reference tables -------------------------------------------------------------------

int TransferVLBAS(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLBAS", Company);
    // The index is unique, so a repeated group is copied once. The deleted mark at the end gives a
    // live record of group 5 the key " 50" and a deleted one " 51"; without it, a deleted record
    // could take the only place of a live one.
    BuildTempIndex(*old, "*STR(B_GRUPCOT,2)+IIF(DELETED(),'1','0')");
    RunCopy(*old, Connection, "VLBAS");
    return 0;
}

int TransferVLTCO(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLTCO", Company);
    // Unique by activity code, with the same deleted mark as in TransferVLBAS.
    BuildTempIndex(*old, "*T_CL_CNAE+IIF(DELETED(),'1','0')");
    RunCopy(*old, Connection, "VLTCO");
    return 0;
}

int TransferVLIRP(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLIRP", Company);
    // No index is built here, so repeated records are not weeded out before the copy.
    RunCopy(*old, Connection, "VLIRP");
    return 0;
}

// Turns records into columns: the new VLCOT gets one single row, and each older record fills up to
// two of its columns, C_E_ and C_T_ followed by the end of its type code.
int TransferVLCOT(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLCOT", Company);
    BuildTempIndex(*old, "*C_TIPCOT+IIF(DELETED(),'1','0')");
    TSqlTable rates(Connection, "VLCOT");
    rates.Open();
    std::vector<std::string> names;
    // Upper-cased because the names looked up below are built in upper case.
    for (int i = 0; i < rates.FieldCount(); ++i) names.push_back(UpperCase(rates.FieldName(i)));
    auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    rates.Append();
    for (old->First(); !old->Eof(); old->Next()) {
        std::string type = old->FieldByName("C_TIPCOT")->AsString();
        // The first two characters of the type are dropped: a type "01CC" gives "CC", hence C_E_CC
        // and C_T_CC. A type of two characters or fewer gives an empty part and is skipped.
        std::string part = UpperCase(TrimRight(type.size() > 2 ? type.substr(2, 100) : std::string()));
        if (part.empty()) continue;
        // A rate without a column in the new table is left out. Should two types share the same
        // ending, the later one in index order overwrites the earlier.
        if (has("C_E_" + part)) rates.SetField("C_E_" + part, MoneyOf(*old, "C_EMPR"));
        if (has("C_T_" + part)) rates.SetField("C_T_" + part, MoneyOf(*old, "C_TRAB"));
    }
    rates.Post();
    rates.Close();
    return 0;
}

int TransferVLCTR(const std::string&, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLCTR", Company);
    int count = OldRecordCount(*old);
    // The record number makes every key different, so contracts with the same code all stay, in
    // their original order, although the index is unique.
    BuildTempIndex(*old, "*STR(C_CODCONT,3)+STR(RECNO(),10)+IIF(DELETED(),'1','0')");
    TVLNewColumns columns(Connection, "VLCTR");
    TVLColumnList list;
    list.AddOldFields(*old, columns, [](const std::string& Name) {
        // the line number is ours, whatever the older table holds
        return UpperCase(Name) == "C_LINEA" ? std::string() : Name;
    });
    // Added after the older fields, none of which can feed C_LINEA, so the column appears once in
    // the INSERT.
    int line = list.Add("C_LINEA");
    TTRArrayInsert insert(Connection, list.InsertSql("VLCTR"), 1000);
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19123, count);
    for (old->First(); !old->Eof();) {
        int r = loop.NextRow();
        list.FillFromOldFields(*old, insert, r);
        // The line number comes from the loop's running count and not from r, which starts over
        // with every batch of 1000.
        insert.SetValue(r, line, TSqlValue::FromInteger(loop.Prepared()));
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
    return 0;
}

namespace {

// One VLOCU row: the rates of the first record (index order) with that number.
void AddOccupationRow(int Number, const char* Letter, TZQ7Taula& Old, TTRArrayInsert& Insert, int Row) {
    // A number the older table lacks still gets its row, with both rates at zero.
    TSqlValue ilt = TSqlValue::FromMoney(0), ims = TSqlValue::FromMoney(0);
    // Each call searches again from the top, so the order in which the numbers are asked for does
    // not matter.
    for (Old.First(); !Old.Eof(); Old.Next()) {
        if (OldFieldInteger(Old, "E_NUMERO") != Number) continue;
        ilt = MoneyOf(Old, "E_ILT");
        ims = MoneyOf(Old, "E_IMS");
        break;
    }
    // Positions 0, 1 and 2 are E_CODIGO, E_ILT and E_IMS, in the order of the INSERT in
    // TransferVLEPI.
    Insert.SetValue(Row, 0, TSqlValue::FromText(Letter));
    Insert.SetValue(Row, 1, ilt);
    Insert.SetValue(Row, 2, ims);
}

}  // namespace

// Writes a fixed set of seven VLOCU rows, whatever else the older VLEPI holds: only the listed
// numbers are looked up, and each is stored under its letter.
int TransferVLEPI(const std::string&, const std::string& DataFolder, const std::string& Company, TTRTRARView*,
                  TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLEPI", Company);
    BuildTempIndex(*old, "*STR(E_NUMERO,3)+IIF(DELETED(),'1','0')");
    TTRArrayInsert insert(Connection, "INSERT INTO VLOCU (E_CODIGO, E_ILT, E_IMS)VALUES (:V1, :V2, :V3)", 30);
    struct Occupation { int number; const char* letter; };
    static const Occupation rows[] = {{140, "a"}, {167, "b"}, {221, "d"}, {275, "f"},
                                      {302, "g"}, {329, "h"}, {761, "x"}};
    int r = 0;
    for (const Occupation& o : rows) AddOccupationRow(o.number, o.letter, *old, insert, r++);
    // The seven rows fit in the array of 30, so a single send is enough and no batch loop is
    // needed.
    insert.Execute(r);
    return 0;
}

// ---- agreements ---------------------------------------------------------------------------

int TransferVLCON(const std::string&, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    auto old = OpenOldPayrollTable(DataFolder, "VLCON", Company, "(C_CLAVE='C')");
    // Not a unique index, on purpose of the loop below: repeated agreements must come through,
    // next to each other, to be warned about.
    BuildTempIndex(*old, "STR(C_NUMERO,3)+C_CLAVE");
    TVLNewColumns columns(Connection, "VLCON");
    TVLColumnList list;
    list.AddOldFields(*old, columns,
                      [](const std::string& Name) { return UpperCase(Name) == "C_CODIGO" ? "C_CODCNV" : Name; });
    TTRArrayInsert insert(Connection,
                          "INSERT INTO VLCON (" + list.ColumnText() + ") " + " VALUES (" + list.ValueText() + ")",
                          1000);
    TVLBatchLoop loop(insert, Window, TVLStopRule::AnyResult);
    // A start value no agreement number of three digits can equal, so the first record is never
    // taken for a repeat.
    int64_t previous = -999999999;
    for (old->First(); !old->Eof();) {
        int64_t number = OldFieldInteger(*old, "C_NUMERO");
        // Looking at the previous number is enough because the index sorts by it: of 5, 5, 7 the
        // first 5 and the 7 are copied, and the second 5 gets warning 20007.
        if (number == previous) {
            AddPayrollWarning(20007, Company, {OldFieldText(*old, "C_NUMERO")});
            old->Next();
            continue;
        }
        int r = loop.NextRow();
        list.FillFromOldFields(*old, insert, r);
        previous = number;
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
    return 0;
}

// ---- category levels ------------------------------------------------------------------------

int TransferVLNIV(const std::string&, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // Read from the new VLCON, so the agreements must have been moved before this step; a level
    // whose agreement is not there is left out.
    TVLKeyList agreements = ReadAgreementKeys(Connection);
    auto old = OpenOldPayrollTable(DataFolder, "VLNIV", Company);
    // Levels of one agreement with the same code come out together, in record order, which is what
    // the repeat test in the loop relies on.
    BuildTempIndex(*old, "STR(C_NUMCON,3)+C_NUMNIV+STR(RECNO(),10)+IIF(DELETED(),'1','0')");
    // Levels of agreement 0 count only with a level code. The older table
    // names that code C_NUMNIV (a filter on a field it lacks fails the whole
    // company), and xBase text comparison takes any text as equal to '', so
    // TRIM(code)<>'' would never hold: a marker character makes the blank
    // test exact.
    const std::string code = OldFieldIndex(*old, "N_NIVCAT") >= 0 ? "N_NIVCAT" : "C_NUMNIV";
    // With the marker, a code "A1" is tested as "A1#" against "#" and passes, while a blank one
    // becomes "#" and is left out.
    old->SetFilterText("(C_NUMCON>0) OR ((C_NUMCON=0) AND (TRIM(" + code + ")+'#'<>'#')) ");
    old->SetFiltered(true);

    TVLNewColumns columns(Connection, "VLNIV");
    TVLColumnList list;
    list.AddOldFields(*old, columns, [](const std::string& Name) -> std::string {
        std::string n = UpperCase(Name);
        if (n == "C_NUMNIV") return "N_NIVCAT";
        // the level code is C_NUMNIV's: a field already named N_NIVCAT would repeat the column
        if (n == "N_NIVCAT") return std::string();
        // The other fields change their two-character prefix: C_NUMCON becomes N_NUMCON. A name
        // with nothing after the prefix is left out.
        if (n.size() <= 2) return std::string();
        std::string to = "N_" + n.substr(2);
        return to == "N_LINEA" ? std::string() : to;   // the line number is ours
    });
    int line = list.Add("N_LINEA");
    TTRArrayInsert insert(Connection, list.InsertSql("VLNIV"), 1000);
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19116, 1, false);
    // Real keys begin with the digits of the agreement, so this start value matches none of them.
    std::string previous = "CCCNNN";
    TVLStepNotes notes(Company, "VLNIV");
    for (old->First(); !old->Eof();) {
        int64_t agreement = OldFieldInteger(*old, "C_NUMCON");
        if (!agreements.Contains(agreement)) {
            notes.Count(TVLStepNotes::NoAgreement);
            old->Next();
            continue;
        }
        std::string level = old->FieldByName("C_NUMNIV")->AsString();
        // Agreement 7 with level "A" gives "007A  ", the form in which neighbouring records are
        // compared.
        std::string key = ZQ8Funcions::PadLeft(std::to_string(agreement), 3, "0") +
                          ZQ8Funcions::PadRight(level, 3, " ");
        // The first record of a repeated level is kept; the others get a warning and no row, so
        // they use up no line number.
        if (key == previous) {
            AddPayrollWarning(20013, Company, {TrimRight(level), std::to_string(agreement)});
            old->Next();
            continue;
        }
        int r = loop.NextRow();
        list.FillFromOldFields(*old, insert, r);
        insert.SetValue(r, line, TSqlValue::FromInteger(loop.Prepared()));
        previous = key;
        old->Next();
        if (!loop.AfterRow(old->Eof())) break;
    }
    loop.Finish();
    // After a stop the counts would cover only part of the table, so they are not reported.
    if (!loop.Stopped()) notes.Report();
    return 0;
}

// ---- extra-payment settings -------------------------------------------------------------------

int TransferVLPEI(const std::string&, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // Both lists come from the new database, so agreements and employers must have been moved
    // before this step.
    TVLKeyList agreements = ReadAgreementKeys(Connection);
    TVLKeyList employers = ReadEmployerKeys(Connection);
    auto con = OpenOldPayrollTable(DataFolder, "VLCON", Company, "(C_CLAVE='C') OR (C_CLAVE='E')");
    // Sorted by number and then by letter, so repeats of one employer are neighbours. The second
    // part of the step searches this same index for an agreement's record.
    BuildTempIndex(*con, "STR(C_NUMERO,3)+C_CLAVE");

    TVLNewColumns columns(Connection, "VLPEI");
    TVLColumnList list;
    // The two keys are added first and withheld from the older fields below, so they are always
    // set by hand and never copied.
    const int nemp = list.Add("C_NUMEMP");
    const int ncon = list.Add("C_NUMCON");
    list.AddOldFields(*con, columns, [](const std::string& Name) -> std::string {
        // the two keys are the fixed columns above
        std::string n = UpperCase(Name);
        return n == "C_NUMEMP" || n == "C_NUMCON" ? std::string() : Name;
    });
    // The parameter that carries C_CLAVE, needed below to turn an agreement's settings into an
    // employer's. It stays -1 when the new table has no such column.
    int clave = -1;
    for (int p = 0; p < list.Count(); ++p)
        if (list.FieldOf(p) >= 0 && UpperCase(con->Fields()[list.FieldOf(p)]->FieldName) == "C_CLAVE") clave = p;
    TTRArrayInsert insert(Connection, list.InsertSql("VLPEI"), 1000);
    // A row belongs either to an employer or to an agreement; the key that does not apply is
    // written as null.
    const TSqlValue noKey = TSqlValue::Null(TSqlDataType::Integer);
    {
        TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19131, 1, false);
        std::string previous = "NNNC";
        TVLStepNotes notes(Company, "VLPEI");
        for (con->First(); !con->Eof();) {
            const int64_t number = OldFieldInteger(*con, "C_NUMERO");
            const std::string kind = TrimRight(con->FieldByName("C_CLAVE")->AsString());
            // Number 12 of kind E gives " 12E".
            const std::string key = ZQ8Funcions::PadLeft(OldFieldText(*con, "C_NUMERO"), 3, " ") + kind;
            TSqlValue emp, agr;
            if (kind != "E") {
                if (!agreements.Contains(number)) {
                    notes.Count(TVLStepNotes::NoAgreement);
                    con->Next();
                    continue;
                }
                emp = noKey;
                agr = TSqlValue::FromInteger(number);
            } else {
                // Only a record that got a row sets previous, so repeats of an employer that was
                // not moved are each counted below and bring no warning 20008.
                if (key == previous) {
                    AddPayrollWarning(20008, Company, {OldFieldText(*con, "C_NUMERO")});
                    con->Next();
                    continue;
                }
                if (!employers.Contains(number)) {
                    notes.Count(TVLStepNotes::NoOwner);
                    con->Next();
                    continue;
                }
                emp = TSqlValue::FromInteger(number);
                agr = noKey;
            }
            int r = loop.NextRow();
            insert.SetValue(r, nemp, emp);
            insert.SetValue(r, ncon, agr);
            list.FillFromOldFields(*con, insert, r);
            previous = key;
            con->Next();
            if (!loop.AfterRow(con->Eof())) break;
        }
        // The query below reads VLPEI, so every row has to be in the table by then; the same
        // insert is also used again by the second loop.
        loop.Finish();
        if (!loop.Stopped()) notes.Report();
    }

    // Employers left without their own row get their agreement's settings.
    std::vector<int64_t> missing;
    {
        TSqlQuery q(Connection);
        // The test on C_CLAVE matters for more than speed: agreement rows have a null C_NUMEMP,
        // and a single null in a NOT IN list would make the query return no employer at all.
        q.SQL = "SELECT E_NUMERO FROM VLEMP WHERE (E_NUMERO NOT IN (SELECT C_NUMEMP FROM VLPEI WHERE (C_CLAVE='E')))";
        q.Open();
        for (; !q.Eof(); q.Next()) {
            AddPayrollWarning(20004, Company, {q.Field(0).AsString()});
            missing.push_back(q.Field(0).AsInt64());
        }
        q.Close();
    }
    if (missing.empty()) return 0;
    auto emp = OpenOldPayrollTable(DataFolder, "VLEMP", Company);
    // The key is the number padded with blanks to five places, which the search below has to
    // imitate: employer 12 is looked up as "   12".
    BuildTempIndex(*emp, "*STR(E_NUMERO,5)+IIF(DELETED(),'1','0')");
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19131, 1, false);
    for (size_t i = 0; i < missing.size(); ++i) {
        const int64_t number = missing[i];
        const bool last = i + 1 == missing.size();
        emp->FindNearestText(ZQ8Funcions::PadLeft(std::to_string(number), 5, " "));
        // The search stops at the nearest record, so the number is checked before the record is
        // used; an employer the older table lacks is passed over.
        if (emp->Eof() || OldFieldInteger(*emp, "E_NUMERO") != number) continue;
        const int64_t agreement = OldFieldInteger(*emp, "E_NUMCON");
        // The agreement's record in the form of the index on VLCON: agreement 7 is looked up as "
        // 7C".
        con->FindNearestText(ZQ8Funcions::PadLeft(std::to_string(agreement), 3, " ") + "C");
        // A nearest match is some other agreement's record: its settings are
        // not this employer's, so the employer is left without a row.
        if (con->Eof() || OldFieldInteger(*con, "C_NUMERO") != agreement ||
            TrimRight(con->FieldByName("C_CLAVE")->AsString()) != "C") {
            AddPayrollWarning(20005, Company, {std::to_string(number), std::to_string(agreement)});
            continue;
        }
        int r = loop.NextRow();
        insert.SetValue(r, nemp, TSqlValue::FromInteger(number));
        insert.SetValue(r, ncon, noKey);
        list.FillFromOldFields(*con, insert, r);
        // Must come after the fill, which has just copied the agreement's "C". As "E" the row
        // counts as the employer's own, just as the query above looks for it.
        if (clave >= 0) insert.SetValue(r, clave, TSqlValue::FromText("E"));
        // The end is told by the position in the list, not by a table. When the last employers are
        // skipped this is not reached for them, and Finish sends what is still waiting.
        if (!loop.AfterRow(last)) break;
    }
    loop.Finish();
    return 0;
}
