/*
 * Makes the engine's driver and fills the databases that have the same content on both engines.
 * CreateZQ8Driver picks the concrete class; the Fill functions take such a driver by reference,
 * ask it for each table's script and run that script on the caller's connection. The table
 * definitions come from the Firebird class whichever driver is passed, so a change to them reaches
 * MySQL too. The Fill functions create tables without looking for existing ones, so they belong on
 * a newly made database. The wait cursor is process-wide state, filled in when the first driver is
 * constructed.
 */
#include "sqldb/ZQ8BDDriver.h"

#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"

namespace {

bool InList(const std::string& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}
TSqlValue Txt(const std::string& s) { return TSqlValue::FromText(s); }
TSqlValue Int(int64_t v) { return TSqlValue::FromInteger(v); }

// Lives to the end of the program, as the application object's component would.
std::unique_ptr<TZQ8WaitCursor>& WaitCursorSlot() {
    static std::unique_ptr<TZQ8WaitCursor> cursor;
    return cursor;
}

}  // namespace

TZQ8WaitCursor* ZQ8SharedWaitCursor() { return WaitCursorSlot().get(); }

tZQ8BD_Driver::tZQ8BD_Driver() {
    // Later drivers find the slot filled and leave it, so a pointer taken earlier from
    // ZQ8SharedWaitCursor stays valid when another driver is made or destroyed.
    if (!WaitCursorSlot()) WaitCursorSlot() = std::make_unique<TZQ8WaitCursor>();
}

tZQ8BD_Driver::~tZQ8BD_Driver() = default;

std::unique_ptr<tZQ8BD_Driver> CreateZQ8Driver(uint8_t EngineCode) {
    switch (EngineCode) {
    case 0: return std::make_unique<tZQ8BD_DriverFireBird>();
    case 1: return std::make_unique<tZQ8BD_DriverMySQL>();
    default: return nullptr;
    }
}

// The USUARIOS table must already exist and match the field list passed in, because that list, not
// the table, decides which columns are written.
void AddSupervisorUserRow(TSqlConnection& c, const std::string& p, const tZQ8DefinicioCamps& fields,
                          bool ZeroCompanyAndExercise) {
    TSqlTable u(c, "USUARIOS");
    u.Open();
    u.Append();
    // a column the table lacks (PD's format columns) is left out
    auto set = [&](const std::string& name, TSqlValue v) {
        if (fields.IndexOf(name) >= 0) u.SetField(name, std::move(v));
    };
    auto group = [&](const std::string& s) {
        set("U_I_NOMBRE" + s, Txt(""));
        set("U_I_BANDEJA" + s, Int(0));
        set("U_I_IDIOMA" + s, Int(1));
        set("U_I_MEMBR" + s, Txt("S"));
        set("U_I_PAUTA" + s, Txt("N"));
        set("U_I_COLOR" + s, Txt("S"));
    };
    // With l "TICK" and i 3 this sets U_FMTTICK to an empty text, U_FTICK_I to 3 and U_FTICK_B to
    // 0.
    auto triple = [&](const std::string& l, int i) {
        set("U_FMT" + l, Txt(""));
        set("U_F" + l + "_I", Int(i));
        set("U_F" + l + "_B", Int(0));
    };
    set("U_CODIGO", Txt("X"));
    set("U_NOMBRE", Txt("Supervisor"));
    set("U_SUPER", Txt("S"));
    if (ZeroCompanyAndExercise) {
        set("U_U_EMPRESA", Int(0));
        set("U_U_EJERCICIO", Int(0));
    }
    set("U_CAM_FECHA", Txt("S"));
    set("U_ICONOS", Txt(""));
    set("U_IDIOMA", Int(1));
    group("");
    set("U_DISCEMP", Txt("C"));
    set("U_DISCDUP", Txt("C"));
    if (p == "BX") set("U_ICONOS_M", Txt(""));
    if (InList(p, {"WB", "JX", "QF", "VL", "UW", "YR"})) group("_2");
    if (InList(p, {"WB", "JX", "QF", "PD"}))
        for (const char* l : {"OTFX", "VECP", "VECC", "VECA", "VECF", "CBRR", "COCP", "CORP", "COEF", "PARX", "PARP"})
            triple(l, 1);
    if (InList(p, {"JX", "QF", "UW"})) group("_3");
    if (InList(p, {"JX", "QF"})) {
        set("U_FVETK_I", Int(3));
        set("U_FVTCA_I", Int(1));
        set("U_FVTCF_I", Int(1));
        set("U_FTPMC_I", Int(3));
        set("U_FTPVX_I", Int(3));
        set("U_FTPVZ_I", Int(3));
    }
    if (p == "VL")
        for (const char* l : {"RECR", "RECC", "CFLC"}) triple(l, 1);
    if (p == "UW")
        for (const char* l : {"FIEN", "PAEN", "TICK", "CARG", "DEPO", "MOVC", "FAAG", "FACL", "RECR"}) {
            std::string s = l;
            triple(s, s == "TICK" || s == "CARG" || s == "DEPO" || s == "MOVC" ? 3 : 1);
        }
    if (p == "YR")
        for (const char* l : {"PFPF", "LQLC", "REII"}) triple(l, 1);
    u.Post();
    u.Close();
}

namespace {
// Phases 3 is 1 plus 2, so the table and what refers to other tables go into one script. A table
// must therefore come after the tables it refers to.
void RunTable(tZQ8BD_Driver& d, TSqlConnection& c, const tZQ8DefTaula& t) {
    std::string script;
    d.BuildTableScript(t, 3, script);
    TSqlScript s(c);
    s.SetRoot(script);
    s.ExecuteAll();
}
}  // namespace

void FillInstallDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c) {
    RunTable(Driver, c, tZQ8BD_DriverFireBird::InstallConfigTable());
    {
        // The block ends the table object's life before the next script runs on the same
        // connection.
        TSqlTable t(c, "CONFIG");
        t.Open();
        t.Append();
        t.SetField("C_ID", Int(1));
        t.SetField("C_ACTIVO", Txt("S"));
        t.SetField("C_INTER", TSqlValue::Null(TSqlDataType::Integer));
        t.SetField("C_ULT_C", TSqlValue::Null(TSqlDataType::Date));
        t.SetField("C_ULT_TXT", TSqlValue::Null(TSqlDataType::Date));
        t.Post();
        t.Close();
    }
    RunTable(Driver, c, tZQ8BD_DriverFireBird::InstallInstalTable());
}

void FillDocumentsDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c) {
    for (const auto& t : tZQ8BD_DriverFireBird::DocumentsDatabaseTables()) RunTable(Driver, c, t);
}

void FillCorrespondenceDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c) {
    for (const auto& t : tZQ8BD_DriverFireBird::CorrespondenceDatabaseTables()) {
        // The try is inside the loop so that the tables after a failed one are still attempted. An
        // exception not derived from std::exception still leaves the function and stops the
        // filling.
        try {
            RunTable(Driver, c, t);
        } catch (const std::exception&) {
        }
    }
}
