// Shared set-up of the payroll step tests: a scratch drive D whose DATOS
// folder receives small older tables made with our engine, a text library
// with the step captions and warnings, and one payroll company database per
// engine and process (created once with the driver and the payroll schema,
// emptied before every test, dropped when the process ends).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "platform/win/TextLibrary.h"
#include "sqldb/ZQ8BDDriver.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/VLEsquema.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace trvl {

namespace fs = std::filesystem;

using namespace drivertest;
#define TRVL_ENGINES ::testing::Values(trvl::Engine{0, "Firebird"}, trvl::Engine{1, "MariaDB"})

// These tests' databases: drive V on Firebird, prefix ZQV on MariaDB, the
// exercise 2025 and a company number of this process.
inline std::string DbExercise() { return "2025"; }
inline std::string DbCompany() { return std::to_string(1000 + getpid() % 9000); }

inline std::string EngineConnectionText(int code) {
    if (code == 0)
        return FbDriverConnectionText();
    return MyDriverConnectionText("ZQV");
}
inline std::string EngineDrive(int code) { return code == 0 ? "V" : "C"; }

// One company database with the payroll tables; dropped at the end of the process.
class CompanyDatabase {
public:
    explicit CompanyDatabase(int code) : code_(code) {
        if (code == 0) fs::create_directories(FbEnv("ZQ_FB_DIR") + "/V/ZQROW/DATOS/DUP");
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(code));
        driver_->DropCompanyDatabase(Text(), "VL", DbExercise(), DbCompany(), EngineDrive(code_));
        if (!driver_->CreateCompanyDatabase(Text(), "VL", DbExercise(), DbCompany(), EngineDrive(code_),
                                            connection_))
            throw std::runtime_error("company database not created");
        BuildPayrollTableDefinitions(definitions_, 0);
        for (const tZQ8DefTaula& d : definitions_) {
            std::string script;
            driver_->BuildTableScript(d, 3, script);
            TSqlScript s(connection_);
            s.ContinueOnError = false;
            s.SetRoot(script);
            s.ExecuteAll();
            if (s.TotalErrors > 0) throw std::runtime_error("table " + d.Name + " not created");
        }
    }
    ~CompanyDatabase() {
        try {
            connection_.Close();
            driver_->DropCompanyDatabase(Text(), "VL", DbExercise(), DbCompany(), EngineDrive(code_));
        } catch (...) {
        }
    }
    std::string Text() const { return EngineConnectionText(code_); }
    TSqlConnection& Connection() { return connection_; }
    // Every payroll table emptied, the referring ones first.
    void Empty() {
        for (auto it = definitions_.rbegin(); it != definitions_.rend(); ++it)
            connection_.ExecSQL("DELETE FROM " + it->Name);
    }
    const tZQ8DefTaules& Definitions() const { return definitions_; }

private:
    int code_;
    std::unique_ptr<tZQ8BD_Driver> driver_;
    TSqlConnection connection_;
    tZQ8DefTaules definitions_;
};

// The databases of this process, made on first use.
inline std::map<int, std::unique_ptr<CompanyDatabase>>& Databases() {
    static std::map<int, std::unique_ptr<CompanyDatabase>> all;
    return all;
}
class DropDatabasesAtEnd : public ::testing::Environment {
public:
    void TearDown() override { Databases().clear(); }
};
inline void RegisterDatabaseDrop() {
    static bool done = false;
    if (!done) ::testing::AddGlobalTestEnvironment(new DropDatabasesAtEnd);
    done = true;
}

// What a step sees of the transfer window; Cancel at the n-th message pump.
class TestView : public TTRTRARView {
public:
    std::vector<std::string> Captions;
    std::vector<std::string> Errors;
    int Pumps = 0;
    int CancelAtPump = 0;   // 0: never
    std::string CancelOnCaption;   // cancel when a caption starting so is shown
    int Result = 0;
    bool Warnings = false;

    std::string StepCaption() const override { return Captions.empty() ? std::string() : Captions.back(); }
    void SetStepCaption(const std::string& Caption) override {
        Captions.push_back(Caption);
        if (!CancelOnCaption.empty() && Caption.rfind(CancelOnCaption, 0) == 0) Result = 2;
    }
    void ProcessMessages() override {
        ++Pumps;
        if (CancelAtPump > 0 && Pumps == CancelAtPump) Result = 2;
    }
    int ModalResult() const override { return Result; }
    void SetWarningsRecorded(bool Value) override { Warnings = Value; }
    bool WarningsRecorded() const override { return Warnings; }
    void ReportError(const std::string& Text) override { Errors.push_back(Text); }
};

// One field of an older table: name, xBase type letter, length, decimals.
struct Field {
    std::string Name;
    char Type;
    int Length;
    int Decimals = 0;
};
// Values of one record as texts in field order: numbers in decimal, dates
// "yyyymmdd", logicals "T"/"F"; an empty text leaves the field blank. A
// record whose first value is "*DELETED*" is written with the rest and then
// marked deleted.
using Record = std::vector<std::string>;

// A scratch drive D with DATOS\, a text library with the steps' texts and
// the data connections open; older tables are written into it by MakeOld.
class OldTables {
public:
    void SetUpScratch() {
        InitZQ7GLOB();
        oldCwd_ = fs::current_path();
        char tmpl[] = "/tmp/zqtrvlXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/D/DATOS");
        fs::create_directories(root_ + "/tmp");
        SetDriveFolder('D', root_ + "/D");
        hadTmp_ = std::getenv("TMPDIR") != nullptr;
        oldTmp_ = hadTmp_ ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        fs::current_path(root_);
        std::ofstream(root_ + "/ZTQVNG01.DLL", std::ios::binary) << TTextLibrary::Build(Texts());
        ZQ7GLOB->HostProgramCode = "QV";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        ZQ7GLOB->HostProgramCode = "VL";
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->TablePrefix = "VL";
        ZQ7GLOB->DataFolder = Folder();
        OpenDataConnections();
        opened_ = true;
        TransferWarnings = std::make_unique<TStringList>();
        TransferNotes = std::make_unique<TStringList>();
        TransferWarningCount = 0;
    }
    void TearDownScratch() {
        TransferWarnings.reset();
        TransferNotes.reset();
        TransferWarningCount = 0;
        if (opened_) FreeDataConnections();
        opened_ = false;
        if (!root_.empty()) {
            fs::current_path(oldCwd_);
            SetDriveFolder('D', "");
            if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
            else unsetenv("TMPDIR");
            fs::remove_all(root_);
            root_.clear();
            InitZQ7GLOB();
        }
    }

    static std::map<uint32_t, std::string> Texts() {
        return {
            {115, "S"},       {116, "N"},
            {19039, "Traspasando"},
            {19050, "Version anterior"},
            {19051, "Version posterior"},
            {19056, "Version de datos incorrecta"},
            {471, "Accesos"},
            {473, "Rejillas"},
            {19041, "Valores predefinidos"},
            {19054, "Campos extra"},
            {19110, "Configuracion"},
            {19112, "Convenios"},
            {19113, "Empresas"},
            {19114, "Trabajadores"},
            {19115, "Salarios"},
            {19116, "Niveles"},
            {19117, "Incidencias"},
            {19118, "Festivos"},
            {19119, "Liquidaciones"},
            {19120, "Grupos"},
            {19121, "Variables"},
            {19122, "Tipos"},
            {19123, "Contratos"},
            {19124, "Ocupaciones"},
            {19125, "Actividades"},
            {19126, "Retenciones"},
            {19127, "Afiliacion"},
            {19128, "Partes"},
            {19129, "Lineas"},
            {19130, "Perceptores"},
            {19131, "Pagas"},
            {20004, "Empresa %s: la empresa %s no tenia pagas propias"},
            {20005, "Empresa %s: la empresa %s tiene el convenio %s, que no existe"},
            {20006, "Hay mas avisos"},
            {20007, "Empresa %s: el convenio %s esta repetido"},
            {20008, "Empresa %s: las pagas del convenio %s estan repetidas"},
            {20013, "Empresa %s: el nivel %s del convenio %s esta repetido"},
        };
    }

    static std::string Folder() { return "D:\\DATOS\\"; }
    // The company code the steps are given; the older tables end in "07".
    static std::string Company() { return "7"; }

    // Writes D:\DATOS\<Base>07.DBF.
    void MakeOld(const std::string& Base, const std::vector<Field>& Fields, const std::vector<Record>& Records) {
        TZQ7Taula t(nullptr);
        t.SetSubdir(Folder());
        t.SetTableName(Base + "07.DBF");
        for (const Field& f : Fields) t.AddFieldDefinition(f.Name, std::string(1, f.Type), f.Length, f.Decimals);
        t.CreateTable();
        t.OpenWithRetry();
        for (const Record& rec : Records) {
            bool deleted = !rec.empty() && rec[0] == "*DELETED*";
            size_t first = deleted ? 1 : 0;
            t.Append();
            for (size_t i = first; i < rec.size() && i - first < Fields.size(); ++i) {
                const Field& f = Fields[i - first];
                const std::string& v = rec[i];
                if (v.empty()) continue;
                TField* field = t.FieldByName(f.Name);
                switch (f.Type) {
                case 'N': case 'F': field->SetAsFloat(TestNumber(v)); break;
                case 'D': field->SetAsDateTime(ZQ8Funcions::YYYYMMDDToDate(v)); break;
                case 'L': field->SetAsBoolean(v == "T"); break;
                default: field->SetAsString(v); break;
                }
            }
            t.Post();
            if (deleted) t.Delete();
        }
        t.Close();
    }

    std::vector<std::string> Warnings() const {
        std::vector<std::string> out;
        for (int i = 0; i < TransferWarnings->Count(); ++i) out.push_back((*TransferWarnings)[i]);
        return out;
    }

    std::string root_;

private:
    fs::path oldCwd_;
    std::string oldTmp_;
    bool hadTmp_ = false;
    bool opened_ = false;
};

// Older tables only.
class OldTablesTest : public ::testing::Test, public OldTables {
protected:
    void SetUp() override { SetUpScratch(); }
    void TearDown() override { TearDownScratch(); }
};

// Older tables and a company database on the server of the parameter.
class PayrollStepTest : public ::testing::TestWithParam<Engine>, public OldTables {
protected:
    void SetUp() override {
        if (!EngineReady(GetParam().Code)) SKIP_OR_FAIL_MISSING(std::string("no test server for ") + GetParam().Name);
        RegisterDatabaseDrop();
        auto& dbs = Databases();
        if (!dbs.count(GetParam().Code)) dbs[GetParam().Code] = std::make_unique<CompanyDatabase>(GetParam().Code);
        db_ = dbs[GetParam().Code].get();
        db_->Empty();
        SetUpScratch();
        ActiveTransferWindow = &view_;
    }
    void TearDown() override {
        ActiveTransferWindow = nullptr;
        TearDownScratch();
    }

    TSqlConnection& Db() { return db_->Connection(); }
    // Every row of Sql, its columns joined by "|".
    std::vector<std::string> Rows(const std::string& Sql) {
        std::vector<std::string> out;
        TSqlQuery q(Db());
        q.SQL = Sql;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                if (i) row += "|";
                row += q.Field(i).IsNull ? "<null>" : TrimRight(q.Field(i).AsString());
            }
            out.push_back(row);
        }
        return out;
    }
    int64_t Scalar(const std::string& Sql) {
        TSqlQuery q(Db());
        q.SQL = Sql;
        q.Open();
        return q.Eof() ? -1 : q.Field(0).AsInt64();
    }
    CompanyDatabase* db_ = nullptr;
    TestView view_;
};

}  // namespace trvl
