// transfer/TRVLTreb.cpp: the payroll steps of employers, workers and the
// tables that hang from them (affiliation, salary variables, salaries, leave
// reports, tax recipients, incident calendars and contribution settlements).
// Each reads its older table through a temporary index, tests references
// against key lists read back from the new database and inserts in batches.
#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Parameter fed by the older field Name; -1 when the field is not copied.
int ParamOfField(const TVLColumnList& List, TZQ7Taula& Old, const std::string& Name) {
    int field = OldFieldIndex(Old, Name);
    if (field < 0) return -1;
    for (int p = 0; p < List.Count(); ++p)
        if (List.FieldOf(p) == field) return p;
    return -1;
}

void SetParam(TTRArrayInsert& Insert, int Row, int Param, TSqlValue Value) {
    if (Param >= 0) Insert.SetValue(Row, Param, std::move(Value));
}

// True with the date when the field holds one; blank dates read as the zero date.
bool OldDate(TZQ7Taula& Old, const std::string& Name, double& Date) {
    TField* f = Old.FindField(Name);
    if (!f || f->IsNull()) return false;
    Date = double(f->AsDateTime());
    return Date != 0.0;
}

TSqlValue DateTimeOrNull(TZQ7Taula& Old, const std::string& Name) {
    double d = 0;
    return OldDate(Old, Name, d) ? TSqlValue::FromDateTime(d) : TSqlValue::Null(TSqlDataType::DateTime);
}

// The same for a field kept by a step; a missing field is no date.
TSqlValue DateTimeOrNull(TOldField& Field) {
    TField* f = Field.Find();
    if (!f || f->IsNull()) return TSqlValue::Null(TSqlDataType::DateTime);
    const double d = double(f->AsDateTime());
    return d != 0.0 ? TSqlValue::FromDateTime(d) : TSqlValue::Null(TSqlDataType::DateTime);
}

int64_t MoneyRaw(TField* f) { return f->IsNull() ? 0 : std::llround(f->AsFloat() * 10000.0); }

// Blank as the table's own test has it. A number is blank exactly when it
// reads as NULL with empty numbers taken as NULL (a number it reads is never
// written as an empty text), which spares writing each one out as text.
bool FieldBlank(TZQ7Taula& Old, TField* f) {
    if (!dynamic_cast<TNumericField*>(f)) return TCB4Table::FieldIsEmpty(&Old, f);
    const bool old = Old.EmptyNumbersAsNull;
    Old.EmptyNumbersAsNull = true;
    bool blank = false;
    try {
        blank = f->IsNull();
    } catch (...) {
        Old.EmptyNumbersAsNull = old;
        throw;
    }
    Old.EmptyNumbersAsNull = old;
    return blank;
}

// The text of a social-security number field; a blank numeric field gives
// the empty text rather than "0".
std::string SocialSecurityNumberOf(TZQ7Taula& Old, TOldField& Field) {
    TField* f = Field.Find();
    if (!f || FieldBlank(Old, f)) return std::string();
    return NormalizeSocialSecurityNumber(OldFieldText(f));
}

// A column list that renames some older fields and takes the rest by name.
struct TRename {
    const char* From;
    const char* To;
};
std::function<std::string(const std::string&)> Renaming(std::vector<TRename> Renames) {
    return [Renames](const std::string& Name) {
        const std::string u = UpperCase(ZQ8Funcions::TrimBoth(Name));
        for (const TRename& r : Renames)
            if (u == r.From) return std::string(r.To);
        return Name;
    };
}

}  // namespace

// ---- the older tables the steps read --------------------------------------------------

const TVLSourceSpec kVLEMPSource{"VLEMP", "STR(E_NUMERO,3)", ""};
const TVLSourceSpec kVLTRASource{"VLTRA", "STR(T_NUMERO,5)+STR(T_NUMVAR,3)", ""};
const TVLSourceSpec kVLAFISource{
    "VLAFI", "*STR(F_NUMEMP,3)+STR(F_NUMTRA,5)+STR(F_NUMVAR,3)+DTOS(F_FECHA)+IIF(DELETED(),'1','0')", ""};
// Its concepts 2 to 30 only: the step leaves the others out and counts them.
const TVLSourceSpec kVLVSLSource{"VLVSL", "STR(V_NUMEMP,3)+STR(V_NUMTRA,5)+STR(RECNO(),10)", ""};
const TVLSourceSpec kVLSALSource{"VLSAL", "STR(S_NUMERO,5)+STR(S_NUMVAR,3)+S_PERIODO", ""};
const TVLSourceSpec kVLABVSource{"VLABV", "STR(A_NUMEMP,3)+STR(A_NUMTRA,5)+STR(A_NUMVAR,3)+STR(RECNO(),10)", ""};
const TVLSourceSpec kVLLBCSource{
    "VLLBC",
    "C_PER_LIQ+STR(C_EMP,3)+C_CCC_SS+C_TIP_LIQ+STR(C_ANO_COT,4)+STR(C_MES_COT,2)+STR(C_NASS,12)+"
    "STR(C_TRAB,5)+STR(C_NUMVAR,3)+STR(C_DIA_INI,2)+C_TIP_DATO+STR(C_CODIGO,3)+STR(RECNO(),10)+"
    "IIF(DELETED(),'1','0')",
    ""};
// Its origins I and C only: the step leaves the others out and counts them.
const TVLSourceSpec kVLLCSSource{"VLLCS", "STR(L_EMP,3)+STR(L_TRAB,5)+STR(L_NUMVAR,3)", ""};
const TVLSourceSpec kVLPERSource{"VLPER", "*STR(P_NUMERO,5)+IIF(DELETED(),'1','0')", ""};
const TVLSourceSpec kVLINTSource{"VLINT", "*STR(I_NUMTRAB,5)+STR(I_NUMVAR,3)+IIF(DELETED(),'1','0')", ""};

// ---- employers -------------------------------------------------------------------

int TransferVLEMP(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList agreements, activities;
    const TVLStepSource source = OpenStepSource(Connection, DataFolder, kVLEMPSource, Company, [&] {
        agreements = ReadAgreementKeys(Connection);
        activities = ReadActivityCodeKeys(Connection);
    });
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns, Renaming({{"E_CLAVE110", "E_CLAVE111"}, {"E_CCC", "E_IBAN"}}));
    TTRArrayInsert insert(Connection, list.InsertSql("VLEMP"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19113, count);
    loop.SendWhileReading();

    int64_t previous = 999999;   // no employer has it
    for (old.First(); !old.Eof();) {
        const int64_t number = OldFieldInteger(old, "E_NUMERO");
        if (number == previous) {
            AddPayrollWarning(20009, Company, {OldFieldText(old, "E_NUMERO")});
            old.Next();
            continue;
        }
        if (!agreements.Contains(OldFieldText(old, "E_NUMCON"))) {
            AddPayrollWarning(20005, Company, {OldFieldText(old, "E_NUMERO"), OldFieldText(old, "E_NUMCON")});
            old.Next();
            continue;
        }
        if (!activities.Contains(OldFieldText(old, "E_E_CNAE"))) {
            AddPayrollWarning(20014, Company, {OldFieldText(old, "E_NUMERO"), OldFieldText(old, "E_E_CNAE")});
            old.Next();
            continue;
        }
        if (number <= 0) {
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        previous = number;
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    return 0;
}

// ---- workers ---------------------------------------------------------------------

namespace {

std::string ChildSuffix(int Child) { return ZQ8Funcions::PadLeft(std::to_string(Child), 2, "0"); }

// One correction of the moved workers: the columns it sets on the rows it picks.
struct TWorkerCorrection {
    std::string Where;
    std::vector<std::pair<std::string, std::string>> Set;   // column, new value
};

// Adds one worker's row to Keys, a condition on VLTRA joined with OR.
void AddWorkerCondition(std::string& Keys, int64_t Number, int64_t Variant) {
    Keys += (Keys.empty() ? "" : " OR ") + std::string("(T_NUMERO=") + std::to_string(Number) +
            " AND T_NUMVAR=" + std::to_string(Variant) + ")";
}

// Codes the newer series stores differently, and the empty values it keeps as
// NULL. Rows, when given, is a condition that limits the rows corrected.
void CorrectMovedWorkers(TSqlConnection& Connection, const std::string& Rows = "") {
    std::vector<TWorkerCorrection> corrections = {
        {"(T_CO_COTIZ='Y') OR (T_CO_COTIZ='Z')", {{"T_CO_COTIZ", "'B'"}}},
        {"(T_CO_COTIZ='J')", {{"T_CO_COTIZ", "'A'"}}},
        {"(T_NTRA_SUB=0)", {{"T_NTRA_SUB", "NULL"}}},
    };
    for (int child = 1; child <= 15; ++child) {
        const std::string nn = ChildSuffix(child);
        const std::string year = "T_ANYHIJ" + nn;
        corrections.push_back({"(" + year + "='A')", {{year, "'1900'"}}});
        corrections.push_back({"(" + year + "='0')", {{year, "''"}, {"T_DIVHIJ" + nn, "0"}, {"T_MINHIJ" + nn, "0"}}});
    }
    // The same corrections as one statement: one pass over the table instead
    // of one per correction. Each correction alone gives the same result run
    // once or twice and a failed statement changes nothing, so when the whole
    // fails (a column the table lacks) they run again each alone.
    // Columns that other corrections test (the children's years) are assigned
    // last: one server assigns from left to right, and the other columns are
    // decided on the values as they were.
    std::vector<std::string> columns;
    auto tested = [&](const std::string& column) {
        for (const auto& c : corrections)
            if (c.Where.find("(" + column + "=") != std::string::npos) return true;
        return false;
    };
    for (bool testedPass : {false, true})
        for (const auto& c : corrections)
            for (const auto& [column, value] : c.Set)
                if (tested(column) == testedPass &&
                    std::find(columns.begin(), columns.end(), column) == columns.end())
                    columns.push_back(column);
    std::string set, where;
    for (const std::string& column : columns) {
        std::string cases;
        for (const auto& c : corrections)
            for (const auto& [col, value] : c.Set)
                if (col == column) cases += "WHEN " + c.Where + " THEN " + value + " ";
        set += (set.empty() ? "" : ",") + column + "=CASE " + cases + "ELSE " + column + " END";
    }
    for (const auto& c : corrections) where += (where.empty() ? "" : " OR ") + c.Where;
    // The refinancing percentage rides along: 0 becomes NULL and -1 becomes
    // 0, each decided on the value as it was, which is what the pair of
    // statements below does in its order (0 to NULL first, then -1 to 0).
    set += ",T_POR_REFI=CASE WHEN (T_POR_REFI=0) THEN NULL WHEN (T_POR_REFI=-1) THEN 0 ELSE T_POR_REFI END";
    where += " OR (T_POR_REFI=0) OR (T_POR_REFI=-1)";
    const std::string limit = Rows.empty() ? std::string() : " AND (" + Rows + ")";
    if (!Rows.empty()) where = "(" + where + ")";
    if (ExecuteSQLStatements({"UPDATE VLTRA SET " + set + " WHERE " + where + limit}, Connection)) return;
    for (const auto& c : corrections) {
        std::string assignments;
        for (const auto& [column, value] : c.Set)
            assignments += (assignments.empty() ? "" : ",") + column + "=" + value;
        ExecuteSQLStatements({"UPDATE VLTRA SET " + assignments + " WHERE " + c.Where + limit}, Connection);
    }
    // 0 becomes NULL before -1 becomes 0: the order matters, and the pair is
    // not to be run twice.
    ExecuteSQLStatements({"UPDATE VLTRA SET T_POR_REFI=NULL WHERE (T_POR_REFI=0)" + limit}, Connection);
    ExecuteSQLStatements({"UPDATE VLTRA SET T_POR_REFI=0 WHERE (T_POR_REFI=-1)" + limit}, Connection);
}

// The same corrections made on each row before it is sent, sparing the
// statement that rewrites most of the table afterwards. A row is corrected
// here only when every test of it is certain whatever the server and its
// collation: a value a server might find equal without being the same
// (another case, letters outside plain ASCII, amounts that round onto the
// tested one) leaves the row as read, and such rows are corrected by the
// statement, limited to them, as before. Without every column in the INSERT
// nothing is corrected here and the statement runs as it always did.
class TWorkerRowCorrections {
public:
    TWorkerRowCorrections(const TVLColumnList& List) {
        auto param = [&](const std::string& Column) {
            const int p = List.ParamOfColumn(Column);
            if (p < 0 || List.FieldOf(p) < 0) complete_ = false;
            return p;
        };
        number_ = param("T_NUMERO");
        variant_ = param("T_NUMVAR");
        contribution_ = param("T_CO_COTIZ");
        subrogated_ = param("T_NTRA_SUB");
        refinance_ = param("T_POR_REFI");
        for (int child = 1; child <= 15; ++child) {
            const std::string nn = ChildSuffix(child);
            children_.push_back({param("T_ANYHIJ" + nn), param("T_DIVHIJ" + nn), param("T_MINHIJ" + nn)});
        }
    }
    bool Active() const { return complete_; }

    // Corrects row Row, or notes its key when a test is not certain.
    void Apply(TTRArrayInsert& Insert, int Row) {
        enum Test { No, Yes, Unsure };
        auto text = [&](int Param, const char* Literal) {
            const TSqlValue& v = Insert.Value(Row, Param);
            if (v.IsNull) return No;
            if (v.Type != TSqlDataType::Text) return Unsure;
            std::string t = v.Text;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            for (unsigned char ch : t)
                if (ch < 0x20 || ch >= 0x7F) return Unsure;
            if (t == Literal) return Yes;
            if (t.size() == 1 && std::toupper(static_cast<unsigned char>(t[0])) == std::toupper(Literal[0])) return Unsure;
            return No;
        };
        // A number against a whole Target: certain when it is exactly that or
        // more than half a unit away, as far as any column rounds it.
        auto number = [&](int Param, int64_t Target) {
            const TSqlValue& v = Insert.Value(Row, Param);
            if (v.IsNull) return No;
            double d = 0;
            switch (v.Type) {
            case TSqlDataType::Integer: case TSqlDataType::Int64: return v.Int == Target ? Yes : No;
            case TSqlDataType::Money: d = double(v.Int) / 10000.0; break;
            case TSqlDataType::Float: d = v.Float; break;
            default: return Unsure;
            }
            if (d == double(Target)) return Yes;
            return std::fabs(d - double(Target)) > 0.5 ? No : Unsure;
        };
        // A zero of the value's own type: a batch column keeps one type.
        auto zeroLike = [&](int Param) {
            switch (Insert.Value(Row, Param).Type) {
            case TSqlDataType::Money: return TSqlValue::FromMoney(0);
            case TSqlDataType::Float: return TSqlValue::FromFloat(0);
            case TSqlDataType::Int64: return TSqlValue::FromInt64(0);
            default: return TSqlValue::FromInteger(0);
            }
        };
        const Test y = text(contribution_, "Y"), z = text(contribution_, "Z"), j = text(contribution_, "J");
        const Test sub = number(subrogated_, 0);
        const Test refiZero = number(refinance_, 0), refiMinus = number(refinance_, -1);
        std::vector<std::pair<Test, Test>> years;   // 'A', '0'
        bool unsure = y == Unsure || z == Unsure || j == Unsure || sub == Unsure || refiZero == Unsure ||
                      refiMinus == Unsure;
        for (const auto& c : children_) {
            years.emplace_back(text(c.Year, "A"), text(c.Year, "0"));
            unsure = unsure || years.back().first == Unsure || years.back().second == Unsure;
        }
        if (unsure) {
            unsure_.emplace_back(Insert.Value(Row, number_).AsInt64(), Insert.Value(Row, variant_).AsInt64());
            return;
        }
        if (y == Yes || z == Yes) Insert.SetValue(Row, contribution_, TSqlValue::FromText("B"));
        else if (j == Yes) Insert.SetValue(Row, contribution_, TSqlValue::FromText("A"));
        if (sub == Yes) Insert.SetValue(Row, subrogated_, TSqlValue::Null(Insert.Value(Row, subrogated_).Type));
        if (refiZero == Yes) Insert.SetValue(Row, refinance_, TSqlValue::Null(Insert.Value(Row, refinance_).Type));
        else if (refiMinus == Yes) Insert.SetValue(Row, refinance_, zeroLike(refinance_));
        for (size_t k = 0; k < children_.size(); ++k) {
            if (years[k].first == Yes) {
                Insert.SetValue(Row, children_[k].Year, TSqlValue::FromText("1900"));
            } else if (years[k].second == Yes) {
                Insert.SetValue(Row, children_[k].Year, TSqlValue::FromText(""));
                Insert.SetValue(Row, children_[k].Divisor, zeroLike(children_[k].Divisor));
                Insert.SetValue(Row, children_[k].Minor, zeroLike(children_[k].Minor));
            }
        }
    }

    // After the rows are in: the statement for the rows left as read (all of
    // them when nothing was corrected here), a hundred keys at a time.
    void Finish(TSqlConnection& Connection) const {
        if (!complete_) {
            CorrectMovedWorkers(Connection);
            return;
        }
        for (size_t from = 0; from < unsure_.size(); from += 100) {
            std::string keys;
            for (size_t k = from; k < unsure_.size() && k < from + 100; ++k)
                AddWorkerCondition(keys, unsure_[k].first, unsure_[k].second);
            CorrectMovedWorkers(Connection, keys);
        }
    }

private:
    struct TChild {
        int Year, Divisor, Minor;
    };
    bool complete_ = true;
    int number_ = -1, variant_ = -1, contribution_ = -1, subrogated_ = -1, refinance_ = -1;
    std::vector<TChild> children_;
    std::vector<std::pair<int64_t, int64_t>> unsure_;   // number, variant
};

// Levels the moved workers use and VLNIV lacks: warned for workers still in
// the company, then added, first those of active workers, then the rest.
void AddMissingLevels(const std::string& Company, TSqlConnection& Connection) {
    const std::string join = "LEFT JOIN VLNIV ON (T_NUMCON=N_NUMCON) AND (T_NIVCAT=N_NIVCAT)";
    bool activeMissing = false;   // the first INSERT picks exactly the rows warned about
    bool othersMissing = false;   // rows only the second INSERT picks
    // The keys of the rows found, active ones and all: a few limit the
    // INSERTs to those rows instead of another pass over every worker.
    // Many stay one statement each, whose DISTINCT spans all of them.
    constexpr size_t kKeysInStatement = 100;
    std::string activeKeys, allKeys;
    size_t activeCount = 0, allCount = 0;
    auto addKey = [](std::string& Keys, size_t& Count, const TSqlValue& Number, const TSqlValue& Variant) {
        if (++Count <= kKeysInStatement) AddWorkerCondition(Keys, Number.AsInt64(), Variant.AsInt64());
    };
    {
        // Every worker whose level is missing; the active ones (T_CAUSABAJ=0)
        // are warned about, and the statements run only for what was found.
        // With workers left wanted, every worker, the missing test a column:
        // the pass over VLTRA is the same, and it is the step's last look at it.
        // There the test is a subquery rather than the join: with VLNIV's key
        // they agree row for row, and the subquery takes both servers a
        // millisecond or two less (MariaDB looks each level up only once).
        TVLWorkersLeft* left = TVLWorkersLeft::For(Connection);
        std::vector<TVLWorker> workers;
        TSqlQuery q(Connection);
        q.SQL = left ? std::string("SELECT T_NUMERO,T_NUMVAR,T_NUMCON,T_NIVCAT,T_CAUSABAJ,\r\n"
                                   "CASE WHEN EXISTS (SELECT 1 FROM VLNIV WHERE (N_NUMCON=T_NUMCON) AND "
                                   "(N_NIVCAT=T_NIVCAT)) THEN 0 ELSE 1 END AS ZQ_MISSING\r\nFROM VLTRA")
                     : "SELECT T_NUMERO,T_NUMVAR,T_NUMCON,T_NIVCAT,T_CAUSABAJ\r\nFROM VLTRA\r\n" + join +
                           "\r\nWHERE (N_NIVCAT IS NULL) AND (N_NUMCON IS NULL)";
        q.Open();
        for (; !q.Eof(); q.Next()) {
            const TSqlValue number = q.Field(0), variant = q.Field(1);
            if (left) {
                workers.push_back({number.AsInt64(), variant.AsInt64(),
                                   WorkerKey(number.AsString(), variant.AsString())});
                if (q.Field(5).AsInt64() == 0) continue;
            }
            addKey(allKeys, allCount, number, variant);
            const TSqlValue leaving = q.Field(4);
            if (leaving.IsNull || leaving.AsFloat() != 0) {
                othersMissing = true;
                continue;
            }
            activeMissing = true;
            addKey(activeKeys, activeCount, number, variant);
            AddPayrollWarning(20011, Company,
                              {q.Field(3).AsString(), number.AsString(), variant.AsString()});
        }
        q.Close();
        if (left) left->Hand(std::move(workers));
    }
    auto limit = [&](const std::string& Keys, size_t Count) {
        return Count <= kKeysInStatement ? " AND (" + Keys + ")" : std::string();
    };
    if (activeMissing)
        ExecuteSQLStatements({"INSERT INTO VLNIV (N_NUMCON,N_NIVCAT,N_LINEA,N_NOMNIV)\r\n"
                              "SELECT DISTINCT T_NUMCON,T_NIVCAT,0,'ZQ7->ZQ8' FROM VLTRA\r\n" +
                              join + "\r\nWHERE (N_NIVCAT IS NULL) AND (N_NUMCON IS NULL) AND (T_CAUSABAJ=0)" +
                              limit(activeKeys, activeCount)},
                             Connection);
    if (othersMissing)
        ExecuteSQLStatements({"INSERT INTO VLNIV (N_NUMCON,N_NIVCAT,N_LINEA,N_NOMNIV)\r\n"
                              "SELECT DISTINCT T_NUMCON,T_NIVCAT,0,'ZQ7->ZQ8(B)' FROM VLTRA\r\n" +
                              join + "\r\nWHERE (N_NIVCAT IS NULL) AND (N_NUMCON IS NULL)" +
                              limit(allKeys, allCount)},
                             Connection);
}

// The rows, the corrections of the moved ones and the levels they lack.
int MoveWorkers(const std::string& DataFolder, const std::string& Company, TTRTRARView* Window,
                TSqlConnection& Connection) {
    std::unique_ptr<TWorkerRowCorrections> corrections;
    {
        // read while the older table is opened and indexed
        TVLKeyList agreements;
        TVLEmployerAgreements employers;
        const TVLStepSource source = OpenStepSource(Connection, DataFolder, kVLTRASource, Company, [&] {
            agreements = ReadAgreementKeys(Connection);
            TVLWorkersLeft* left = TVLWorkersLeft::For(Connection);
            TVLKeyList employerKeys;
            employers = ReadEmployerAgreements(Connection, left ? &employerKeys : nullptr);
            if (left) left->HandEmployers(std::move(employerKeys));
        });
        TZQ7Taula& old = *source.Table;
        const int count = source.Count;

        TVLColumnList list;
        list.AddOldFields(old, *source.Columns, Renaming({{"T_CCC", "T_IBAN"}, {"T_NUMCAT", "T_NIVCAT"}}));
        const int agreementParam = ParamOfField(list, old, "T_NUMCON");
        corrections = std::make_unique<TWorkerRowCorrections>(list);
        TTRArrayInsert insert(Connection, list.InsertSql("VLTRA"));
        TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19114, count);
        loop.SendWhileReading();

        // Fields resolved once: this loop reads some thirty of them per record.
        TOldField numberField(old, "T_NUMERO"), variantField(old, "T_NUMVAR"), employerField(old, "T_NUMEMP"),
            agreementField(old, "T_NUMCON"), leavingField(old, "T_F_BAJA"), birthField(old, "T_F_NACI"),
            refinanceField(old, "T_POR_REFI");
        std::vector<std::pair<TOldField, TOldField>> children;   // year, divisor
        for (int child = 1; child <= 15; ++child)
            children.emplace_back(TOldField(old, "T_ANYHIJ" + ChildSuffix(child)),
                                  TOldField(old, "T_DIVHIJ" + ChildSuffix(child)));
        // True with the date when the field holds one; blank dates read as the zero date.
        auto dateOf = [](TOldField& Field, double& Date) {
            TField* f = Field.Find();
            if (!f || f->IsNull()) return false;
            Date = double(f->AsDateTime());
            return Date != 0.0;
        };

        std::string previous = "TTTTTVVV";
        for (old.First(); !old.Eof();) {
            const std::string number = numberField.Text();
            const std::string variant = variantField.Text();
            const std::string key = WorkerKey(number, variant);
            if (key == previous) {
                AddPayrollWarning(20010, Company, {number, variant});
                old.Next();
                continue;
            }
            int64_t employerAgreement = 0;
            if (!employers.Find(employerField.Integer(), employerAgreement)) {
                AddPayrollWarning(20003, Company, {number, variant, employerField.Text()});
                old.Next();
                continue;
            }
            int64_t agreement = employerAgreement;
            if (agreements.Contains(agreementField.Text()))
                agreement = agreementField.Integer();
            else
                AddPayrollWarning(20002, Company, {number, variant, agreementField.Text()});
            if (numberField.Integer() <= 0) {
                old.Next();
                continue;
            }
            double leaving = 0;
            const bool leftBefore2018 =
                dateOf(leavingField, leaving) && ZQ8Funcions::YearOfDate(TDateTime(leaving)) < 2018;
            if (!leftBefore2018) {
                double birth = 0;
                if (!dateOf(birthField, birth)) {
                    AddPayrollWarning(20015, Company, {number, variant});
                    old.Next();
                    continue;
                }
                bool badChild = false;
                for (auto& [yearField, divisorField] : children) {
                    if (!yearField.Find() || !divisorField.Find()) continue;
                    const std::string year = ZQ8Funcions::TrimBoth(yearField.Text());
                    if (!year.empty() && year != "0" && divisorField.Integer() < 1) {
                        badChild = true;
                        break;
                    }
                }
                if (badChild) {
                    AddPayrollWarning(20016, Company, {number, variant});
                    old.Next();
                    continue;
                }
            }
            if (refinanceField.Find() && MoneyRaw(refinanceField()) > 999900)
                AddPayrollWarning(20000, Company, {numberField.Integer(), variantField.Integer()});
            const int r = loop.NextRow();
            list.FillFromOldFields(old, insert, r);
            SetParam(insert, r, agreementParam, TSqlValue::FromInt64(agreement));
            if (corrections->Active()) corrections->Apply(insert, r);
            previous = key;
            old.Next();
            if (!loop.AfterRow(old.Eof())) break;
        }
        loop.Finish();
    }
    // Also after a cancel: what was moved gets its codes right.
    if (corrections) corrections->Finish(Connection);
    else CorrectMovedWorkers(Connection);
    AddMissingLevels(Company, Connection);
    return 0;
}

}  // namespace

int TransferVLTRA(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // One transaction for everything the step writes (unless the caller has one
    // open): one synchronous commit on the server instead of one for the
    // rows and one for each statement after them. When the step raises, what
    // it wrote is undone, as a failed batch undid the rows before.
    int result = 0;
    Connection.InOwnTransaction([&] { result = MoveWorkers(DataFolder, Company, Window, Connection); });
    return result;
}

// ---- worker-linked tables ----------------------------------------------------------

int TransferVLAFI(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workers;
    // unique: one record per worker and date, the first in physical order
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLAFISource, Company, ReadOwnerKeys(Connection, employers, workers));
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns);
    const int lineParam = list.Add("F_LINEA");
    TTRArrayInsert insert(Connection, list.InsertSql("VLAFI"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19127, count);
    loop.SendWhileReading();

    TOldField employerField(old, "F_NUMEMP"), workerField(old, "F_NUMTRA"), variantField(old, "F_NUMVAR");
    TVLStepNotes notes(Company, "VLAFI");
    for (old.First(); !old.Eof();) {
        if (!employers.Contains(employerField.Text()) ||
            !workers.Contains(WorkerKey(workerField.Text(), variantField.Text()))) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        SetParam(insert, r, lineParam, TSqlValue::FromInteger(loop.Prepared()));
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

int TransferVLVSL(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workerNumbers;
    // the filter is on before the last record is looked up for the total
    const TVLStepSource source = OpenStepSource(Connection, DataFolder, kVLVSLSource, Company, [&] {
        employers = ReadEmployerKeys(Connection);
        workerNumbers = ReadWorkerNumberKeys(Connection);
    });
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns);
    const int conceptParam = ParamOfField(list, old, "V_CONCEPTO");
    const int endParam = ParamOfField(list, old, "V_FECH_FIN");
    const int workerParam = ParamOfField(list, old, "V_NUMTRA");
    const int periodParam = ParamOfField(list, old, "V_TIP_PER");
    const char* const amounts[] = {"V_VUNIT", "V_CANT", "V_IMPORTE"};
    int amountParams[3];
    for (int i = 0; i < 3; ++i) amountParams[i] = ParamOfField(list, old, amounts[i]);
    TTRArrayInsert insert(Connection, list.InsertSql("VLVSL"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19121, count);
    loop.SendWhileReading();

    TOldField workerField(old, "V_NUMTRA"), employerField(old, "V_NUMEMP"), conceptField(old, "V_CONCEPTO"),
        endField(old, "V_FECH_FIN"), periodField(old, "V_TIP_PER");
    TOldField amountFields[3] = {{old, amounts[0]}, {old, amounts[1]}, {old, amounts[2]}};
    TVLStepNotes notes(Company, "VLVSL");
    for (old.First(); !old.Eof();) {
        const int64_t conceptNumber = conceptField.Integer();
        if (conceptNumber < 2 || conceptNumber > 30) {
            notes.Count(TVLStepNotes::ConceptOutOfRange);
            old.Next();
            continue;
        }
        const int64_t worker = workerField.Integer();
        if (!employers.Contains(employerField.Text()) || (worker != 0 && !workerNumbers.Contains(worker))) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        if (conceptParam >= 0) {
            SetParam(insert, r, conceptParam, TSqlValue::FromInteger(conceptField.Integer()));
            SetParam(insert, r, endParam, DateTimeOrNull(endField));
        }
        SetParam(insert, r, workerParam,
                 worker != 0 ? TSqlValue::FromInteger(worker) : TSqlValue::Null(TSqlDataType::Integer));
        for (int i = 0; i < 3; ++i)
            if (amountParams[i] >= 0)
                SetParam(insert, r, amountParams[i],
                         FieldBlank(old, amountFields[i]()) ? TSqlValue::Null(TSqlDataType::Money)
                                                            : TSqlValue::FromMoney(MoneyRaw(amountFields[i]())));
        if (periodParam >= 0)
            SetParam(insert, r, periodParam,
                     TSqlValue::FromText(ZQ8Funcions::PadLeft(ZQ8Funcions::TrimBoth(periodField.Text()), 2, " ")));
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

int TransferVLSAL(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workers;
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLSALSource, Company, ReadOwnerKeys(Connection, employers, workers));
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns, Renaming({{"S_NUMERO", "S_NUMTRA"}}));
    // -1 means 0 and 0 means no amount in these
    static const char* const kAmounts[] = {"S_BASECCFI", "S_BASEATFI", "S_BR_ENFCC", "S_BR_ENFAT", "S_BR_ACCCC",
                                           "S_BR_ACCAT", "S_BR_MATCC", "S_BR_MATAT", "S_DIASVAFI", "S_FINVACFI",
                                           "S_FINPEXFI", "S_PRORPEFI", "S_DEVENGFI", "S_LIQUIDFI"};
    std::vector<std::pair<TOldField, int>> amounts;
    for (const char* a : kAmounts) {
        int p = ParamOfField(list, old, a);
        if (p >= 0) amounts.emplace_back(TOldField(old, a), p);
    }
    TOldField numberField(old, "S_NUMERO"), variantField(old, "S_NUMVAR"), periodField(old, "S_PERIODO"),
        employerField(old, "S_NUMEMP");
    TTRArrayInsert insert(Connection, list.InsertSql("VLSAL"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19115, count);
    loop.SendWhileReading();

    std::string previous = "NNNNNVVVPP";
    TVLStepNotes notes(Company, "VLSAL");
    for (old.First(); !old.Eof();) {
        const std::string number = numberField.Text();
        const std::string variant = variantField.Text();
        const std::string period = periodField.Text();
        const std::string key = ZQ8Funcions::PadLeft(number, 5, "0") + ZQ8Funcions::PadLeft(variant, 3, "0") +
                                ZQ8Funcions::PadRight(period, 2, " ");
        if (key == previous) {
            AddPayrollWarning(20012, Company, {period, number, variant});
            old.Next();
            continue;
        }
        if (!employers.Contains(employerField.Text()) || !workers.Contains(WorkerKey(number, variant))) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        for (auto& [field, param] : amounts) {
            const int64_t raw = MoneyRaw(field());
            if (raw == -10000) notes.Count(TVLStepNotes::MinusOneToZero);
            else if (raw == 0 && !FieldBlank(old, field())) notes.Count(TVLStepNotes::ZeroToEmpty);
            SetParam(insert, r, param,
                     raw == -10000 ? TSqlValue::FromMoney(0)
                     : raw == 0    ? TSqlValue::Null(TSqlDataType::Money)
                                   : TSqlValue::FromMoney(raw));
        }
        previous = key;
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

int TransferVLABV(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workers;
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLABVSource, Company, ReadOwnerKeys(Connection, employers, workers));
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns);
    const int leaveParam = ParamOfField(list, old, "A_FECHA_B");
    const int lineParam = list.Add("A_LINEA");
    TTRArrayInsert insert(Connection, list.InsertSql("VLABV"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19128, count);
    loop.SendWhileReading();

    TVLStepNotes notes(Company, "VLABV");
    for (old.First(); !old.Eof();) {
        if (!employers.Contains(OldFieldText(old, "A_NUMEMP")) ||
            !workers.Contains(WorkerKey(OldFieldText(old, "A_NUMTRA"), OldFieldText(old, "A_NUMVAR")))) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        SetParam(insert, r, leaveParam, DateTimeOrNull(old, "A_FECHA_B"));
        SetParam(insert, r, lineParam, TSqlValue::FromInteger(loop.Prepared()));
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

namespace {

// Largest subkey each tax key keeps; a larger one becomes 1. Key J is apart.
int LargestSubkey(const std::string& Key) {
    static const struct {
        const char* Key;
        int Largest;
    } kLimits[] = {{"E", 4}, {"F", 2}, {"G", 3}, {"H", 4}, {"I", 2}, {"K", 3}};
    for (const auto& l : kLimits)
        if (Key == l.Key) return l.Largest;
    return -1;
}

}  // namespace

int TransferVLPER(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers;
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLPERSource, Company, [&] { employers = ReadEmployerKeys(Connection); });
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns, [](const std::string& Name) {
        const std::string u = UpperCase(ZQ8Funcions::TrimBoth(Name));
        return u == "P_CLV_IRPF" || u == "P_SUBCLAVE" ? std::string() : Name;
    });
    const int keyParam = list.Add("P_CLV_IRPF");
    const int subkeyParam = list.Add("P_SUBCLAVE");
    TTRArrayInsert insert(Connection, list.InsertSql("VLPER"));
    // The percentage counts every record of a known employer, moved or not,
    // so the caption is set here rather than by the loop.
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 0, count);
    loop.SendWhileReading();

    int64_t counted = 0;
    TVLStepNotes notes(Company, "VLPER");
    for (old.First(); !old.Eof();) {
        if (!employers.Contains(OldFieldText(old, "P_NUMEMP"))) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        ++counted;
        const std::string key = ZQ8Funcions::TrimBoth(OldFieldText(old, "P_CLV_IRPF"));
        std::string subkey = ZQ8Funcions::TrimBoth(OldFieldText(old, "P_SUBCLAVE"));
        if (key != "J" && LargestSubkey(key) < 0) {
            AddPayrollWarning(20001, Company,
                              {OldFieldText(old, "P_NUMERO"), OldFieldText(old, "P_NUMEMP"), key + "." + subkey});
            old.Next();
            continue;
        }
        if (key == "J") {
            if (!subkey.empty()) subkey = "0";
        } else if (ZQ8Funcions::ValInt(subkey) > LargestSubkey(key)) {
            subkey = "1";
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        SetParam(insert, r, keyParam, TSqlValue::FromText(key));
        SetParam(insert, r, subkeyParam, TSqlValue::FromInteger(ZQ8Funcions::ValInt(subkey)));
        old.Next();
        const bool sending = loop.Pending() >= insert.ArraySize() || old.Eof();
        if (sending && Window)
            Window->SetStepCaption(PayrollStepCaption(19130) + " " + std::to_string(counted * 100 / count) + "%");
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

int TransferVLINT(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    bool everyWorkerHasOne = false;
    {
        // read while the older table is opened and indexed
        TVLKeyList workers;
        std::vector<TVLWorker> workerList;
        const TVLStepSource source = OpenStepSource(
            Connection, DataFolder, kVLINTSource, Company,
            [&] { workers = ReadWorkerKeys(Connection, &workerList); });
        TZQ7Taula& old = *source.Table;
        const int count = source.Count;

        TVLColumnList list;
        list.AddOldFields(old, *source.Columns, Renaming({{"I_NUMTRAB", "I_NUMTRA"}}));
        TTRArrayInsert insert(Connection, list.InsertSql("VLINT"));
        TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19117, count);
        loop.SendWhileReading();
        const std::string empty(367, ' ');

        // The empty calendars of the other workers go with the same batches
        // (the last moved rows wait for them) rather than through a statement
        // of their own afterwards.
        const int numberParam = list.ParamOfColumn("I_NUMTRA"), variantParam = list.ParamOfColumn("I_NUMVAR"),
                  daysParam = list.ParamOfColumn("I_DIAS");
        const bool emptiesFit = numberParam >= 0 && variantParam >= 0 && daysParam >= 0;
        std::vector<std::string> moved;   // the workers whose calendar went
        std::vector<const TVLWorker*> missing;
        bool missingKnown = false;
        auto findMissing = [&] {
            missingKnown = true;
            if (!emptiesFit) return;
            std::sort(moved.begin(), moved.end());
            for (const TVLWorker& w : workerList)
                if (!std::binary_search(moved.begin(), moved.end(), w.Key)) missing.push_back(&w);
        };

        TOldField workerField(old, "I_NUMTRAB"), variantField(old, "I_NUMVAR");
        TVLStepNotes notes(Company, "VLINT");
        for (old.First(); !old.Eof();) {
            std::string key = WorkerKey(workerField.Text(), variantField.Text());
            if (!workers.Contains(key)) {
                notes.Count(TVLStepNotes::NoOwner);
                old.Next();
                continue;
            }
            moved.push_back(std::move(key));
            const int r = loop.NextRow();
            list.FillFromOldFields(old, insert, r);
            old.Next();
            if (old.Eof()) findMissing();
            if (!loop.AfterRow(old.Eof() && missing.empty())) break;
        }
        if (!loop.Stopped() && emptiesFit) {
            if (!missingKnown) findMissing();
            bool going = true;
            for (size_t i = 0; i < missing.size() && going; ++i) {
                const int r = loop.NextRow();
                insert.SetValue(r, numberParam, TSqlValue::FromInt64(missing[i]->Number));
                insert.SetValue(r, variantParam, TSqlValue::FromInt64(missing[i]->Variant));
                insert.SetValue(r, daysParam, TSqlValue::FromText(empty));
                going = loop.AfterRow(i + 1 == missing.size());
            }
            everyWorkerHasOne = going;
        }
        loop.Finish();
        if (!loop.Stopped()) notes.Report();
    }
    // Every worker without a calendar of its own gets an empty one, also after a cancel.
    if (!everyWorkerHasOne)
        ExecuteSQLStatements({"INSERT INTO VLINT (I_NUMTRA,I_NUMVAR,I_DIAS)\r\n"
                              "SELECT T_NUMERO,T_NUMVAR,'" +
                              std::string(367, ' ') +
                              "' FROM VLTRA\r\n"
                              "LEFT JOIN VLINT ON (T_NUMERO=I_NUMTRA) AND (T_NUMVAR=I_NUMVAR)\r\n"
                              "WHERE (I_NUMTRA IS NULL) OR (I_NUMVAR IS NULL)"},
                             Connection);
    return 0;
}

// ---- contribution settlements ------------------------------------------------------

namespace {

// The fields of a settlement record that say whose it is.
struct TSettlementOwner {
    TOldField Employer, Worker, Variant;
};

// The worker of a settlement record: number and variant as integers, or both
// NULL when the record belongs to no worker.
void SetSettlementWorker(TSettlementOwner& Owner, TTRArrayInsert& Insert, int Row, int WorkerParam,
                         int VariantParam) {
    const int64_t worker = Owner.Worker.Integer();
    if (worker != 0) {
        SetParam(Insert, Row, WorkerParam, TSqlValue::FromInteger(worker));
        SetParam(Insert, Row, VariantParam, TSqlValue::FromInteger(Owner.Variant.Integer()));
    } else {
        SetParam(Insert, Row, WorkerParam, TSqlValue::Null(TSqlDataType::Integer));
        SetParam(Insert, Row, VariantParam, TSqlValue::Null(TSqlDataType::Integer));
    }
}

// Employer moved and, when the record names a worker, the worker moved.
bool SettlementOwnersMoved(TSettlementOwner& Owner, const TVLKeyList& Employers, const TVLKeyList& Workers) {
    if (!Employers.Contains(Owner.Employer.Text())) return false;
    if (Owner.Worker.Integer() == 0) return true;
    return Workers.Contains(WorkerKey(Owner.Worker.Text(), Owner.Variant.Text()));
}

struct TSettlementGroup {
    std::string Period, Account, Kind;
    int64_t Employer = 0, Year = 0, Month = 0;
    bool operator==(const TSettlementGroup& o) const {
        return Period == o.Period && Account == o.Account && Kind == o.Kind && Employer == o.Employer &&
               Year == o.Year && Month == o.Month;
    }
};

// The fields that make a settlement's group.
struct TSettlementGroupFields {
    explicit TSettlementGroupFields(TZQ7Taula& Old)
        : Period(Old, "C_PER_LIQ"), Account(Old, "C_CCC_SS"), Kind(Old, "C_TIP_LIQ"), Employer(Old, "C_EMP"),
          Year(Old, "C_ANO_COT"), Month(Old, "C_MES_COT") {}
    TOldField Period, Account, Kind, Employer, Year, Month;
};

TSettlementGroup GroupOf(TSettlementGroupFields& f) {
    TSettlementGroup g;
    g.Period = f.Period.Text();
    g.Account = f.Account.Text();
    g.Kind = f.Kind.Text();
    g.Employer = f.Employer.Integer();
    g.Year = f.Year.Integer();
    g.Month = f.Month.Integer();
    return g;
}

}  // namespace

int TransferVLLBC(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workers;
    // every record, grouped by settlement
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLLBCSource, Company, ReadOwnerKeys(Connection, employers, workers));
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns,
                      Renaming({{"C_EMP", "C_NUMEMP"}, {"C_TRAB", "C_NUMTRA"}, {"C_PER_LIQ", "C_PERIODO"}}));
    const int workerParam = ParamOfField(list, old, "C_TRAB");
    const int variantParam = ParamOfField(list, old, "C_NUMVAR");
    const int numberParam = ParamOfField(list, old, "C_NASS");
    const int controlParam = ParamOfField(list, old, "C_FEC_CTL");
    const int lineParam = list.Add("C_LINEA");
    TTRArrayInsert insert(Connection, list.InsertSql("VLLBC"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19129, count);
    loop.SendWhileReading();

    old.First();
    TSettlementGroupFields groupFields(old);
    TSettlementOwner owner{{old, "C_EMP"}, {old, "C_TRAB"}, {old, "C_NUMVAR"}};
    TOldField ssNumber(old, "C_NASS"), control(old, "C_FEC_CTL");
    TSettlementGroup group;
    if (!old.Eof()) group = GroupOf(groupFields);
    int64_t line = 0;
    TVLStepNotes notes(Company, "VLLBC");
    for (; !old.Eof();) {
        if (!SettlementOwnersMoved(owner, employers, workers)) {
            notes.Count(TVLStepNotes::NoOwner);
            old.Next();
            continue;
        }
        const TSettlementGroup current = GroupOf(groupFields);
        if (!(current == group)) {
            line = 0;
            group = current;
        }
        ++line;
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        SetSettlementWorker(owner, insert, r, workerParam, variantParam);
        if (numberParam >= 0) SetParam(insert, r, numberParam, TSqlValue::FromText(SocialSecurityNumberOf(old, ssNumber)));
        SetParam(insert, r, controlParam, DateTimeOrNull(control));
        SetParam(insert, r, lineParam, TSqlValue::FromInteger(line));
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}

namespace {

// Settlements of the 2018 exercise from earlier years that the newer series
// does not take over.
// The fields that say whether a settlement record stays out (looked up once).
struct TSettlementPeriod {
    TOldField Kind, Period, Year, Month;
    explicit TSettlementPeriod(TZQ7Taula& Old)
        : Kind(Old, "L_TIP_LIQ"), Period(Old, "L_PER_LIQ"), Year(Old, "L_ANO_COT"), Month(Old, "L_MES_COT") {}
};

bool LeftOutIn2018(TSettlementPeriod& Fields) {
    const std::string kind = Fields.Kind.Text();
    const std::string period = Fields.Period.Text();
    const int64_t year = Fields.Year.Integer();
    if ((kind == "L00" || kind == "L13") && year < 2018) return true;
    if (kind == "L03" && year < 2018 && ZQ8Funcions::TrimBoth(period) == "A") return true;
    if (kind == "L03" && year < 2017 && period == "AA") return true;
    if (kind == "L13" && year == 2018 && Fields.Month.Integer() == 1 && (period == "12" || period == "11"))
        return true;
    return false;
}

int64_t OldExercise(const std::string& DataFolder, const std::string& Company) {
    const auto settings = OpenOldPayrollTable(DataFolder, "VLINI", Company);
    settings->First();
    return settings->Eof() ? 0 : OldFieldInteger(*settings, "I_EJERCIC");
}

}  // namespace

int TransferVLLCS(const std::string& /*ProductCode*/, const std::string& DataFolder, const std::string& Company,
                  TTRTRARView* Window, TSqlConnection& Connection) {
    // read while the older table is opened and indexed
    TVLKeyList employers, workers;
    const TVLStepSource source = OpenStepSource(
        Connection, DataFolder, kVLLCSSource, Company, ReadOwnerKeys(Connection, employers, workers));
    TZQ7Taula& old = *source.Table;
    const int count = source.Count;

    TVLColumnList list;
    list.AddOldFields(old, *source.Columns,
                      Renaming({{"L_EMP", "L_NUMEMP"}, {"L_TRAB", "L_NUMTRA"}, {"L_PER_LIQ", "L_PERIODO"}}));
    const int workerParam = ParamOfField(list, old, "L_TRAB");
    const int variantParam = ParamOfField(list, old, "L_NUMVAR");
    const int numberParam = ParamOfField(list, old, "L_NASS");
    TTRArrayInsert insert(Connection, list.InsertSql("VLLCS"));
    TVLBatchLoop loop(insert, Window, TVLStopRule::CancelResult, 19119, count);
    loop.SendWhileReading();
    const bool exercise2018 = OldExercise(DataFolder, Company) == 2018;   // while the statement is prepared

    TSettlementOwner owner{{old, "L_EMP"}, {old, "L_TRAB"}, {old, "L_NUMVAR"}};
    TSettlementPeriod period(old);
    TOldField ssNumber(old, "L_NASS"), origin(old, "L_ORIGEN");
    TVLStepNotes notes(Company, "VLLCS");
    for (old.First(); !old.Eof();) {
        // as the older series compares a text with a shorter one: its start
        const std::string from = origin.Text();
        const bool ownOrigin = !from.empty() && (from[0] == 'I' || from[0] == 'C');
        const int kind = !ownOrigin                                              ? TVLStepNotes::OtherOrigin
                         : !SettlementOwnersMoved(owner, employers, workers) ? TVLStepNotes::NoOwner
                         : exercise2018 && LeftOutIn2018(period)             ? TVLStepNotes::Before2018
                                                                             : 0;
        if (kind) {
            notes.Count(kind);
            old.Next();
            continue;
        }
        const int r = loop.NextRow();
        list.FillFromOldFields(old, insert, r);
        SetSettlementWorker(owner, insert, r, workerParam, variantParam);
        if (numberParam >= 0) SetParam(insert, r, numberParam, TSqlValue::FromText(SocialSecurityNumberOf(old, ssNumber)));
        old.Next();
        if (!loop.AfterRow(old.Eof())) break;
    }
    loop.Finish();
    if (!loop.Stopped()) notes.Report();
    return 0;
}
