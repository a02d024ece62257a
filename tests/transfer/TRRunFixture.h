// Shared set-up of the company-run and marker tests: a scratch folder mapped
// as drive D with older settings tables made by python3-dbf, a text library
// with the run's messages, and the company databases on either test server.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/win/TextLibrary.h"
#include "sqldb/ZQ8BDDriver.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "xbase/DataConnections.h"

namespace trrun {

namespace fs = std::filesystem;

inline bool PythonDbfAvailable() {
    static int ok = -1;
    if (ok < 0) ok = std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0;
    return ok == 1;
}

using namespace drivertest;

// Drive letter of these tests' Firebird databases, apart from the other suites'.
constexpr const char* kFbDrive = "R";

inline std::string EngineConnectionText(int code) {
    if (code == 0)
        return FbDriverConnectionText();
    // A database name prefix of our own: other suites clear theirs by theirs.
    return MyDriverConnectionText("ZQR");
}

inline std::string EngineDrive(int code) { return code == 0 ? kFbDrive : "C"; }

// Two company numbers of this process (a pair per process id).
inline std::string CompanyOfProcess(int n) { return std::to_string(1000 + (getpid() % 4000) * 2 + n); }

// Drive D at a scratch folder holding DATOS\, the current folder there with a
// text library of the run's messages, the data connections open.
class ScratchFixture {
public:
    void SetUpScratch() {
        InitZQ7GLOB();
        oldCwd_ = fs::current_path();
        char tmpl[] = "/tmp/zqtrrunXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/D/DATOS");
        SetDriveFolder('D', root_ + "/D");
        fs::current_path(root_);
        std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary) << TTextLibrary::Build({
            {19000, "Traspaso"},
            {19011, "Ejercicio anterior a 2016"},
            {19012, "Ejercicio anterior a 2018"},
            {19030, "Servidor local"},
            {19031, "Servidor %s"},
            {19032, "Leyendo empresa"},
            {19033, "Creando base de datos"},
            {19034, "No se puede leer la empresa %s en %s"},
            {19035, "La empresa %s de %s no tiene ejercicio"},
            {19036, "Ya existe la empresa %s del ejercicio %s"},
            {19037, "No se ha creado la empresa %s del ejercicio %s"},
            {19038, "Error al crear las tablas"},
            {19039, "Traspasando"},
            {19042, "Error SQL %s en la tabla %s"},
            {19825, "Empresas traspasadas"},
            {19826, "Errores y avisos"},
            {20006, "Hay mas avisos"},
        });
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        ZQ7GLOB->HostProgramCode = "VL";
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->TablePrefix = "VL";
        OpenDataConnections();
        opened_ = true;
    }
    void TearDownScratch() {
        if (opened_) FreeDataConnections();
        opened_ = false;
        if (!root_.empty()) {
            fs::current_path(oldCwd_);
            SetDriveFolder('D', "");
            fs::remove_all(root_);
            root_.clear();
        }
        InitZQ7GLOB();
    }

    // An older table Name.DBF in D:\DATOS\ written by python3-dbf: fields in its
    // notation, one record given as a Python tuple.
    void MakeOldTable(const std::string& name, const std::string& fields, const std::string& record) {
        std::string script = root_ + "/" + name + ".py";
        std::ofstream(script) << "import dbf, datetime\n"
                              << "t = dbf.Table('" << root_ << "/D/DATOS/" << name << ".DBF', '" << fields
                              << "', dbf_type='db3', codepage='cp850')\n"
                              << "t.open(dbf.READ_WRITE)\n"
                              << "t.append(" << record << ")\n"
                              << "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << name;
    }
    // The payroll settings table of a company with its name and first day.
    void MakeSettings(const std::string& company, const std::string& year = "2026") {
        MakeOldTable("VLINI" + company, "I_EMPRESA C(40); I_INI_EJER D",
                     "('EMPRESA " + company + "', datetime.date(" + year + ", 1, 1))");
    }
    // The data root D:\ whose common data an earlier company already moved:
    // every common table's marker is there, so a company run skips them.
    void MarkCommonDataMoved() {
        ZQ7GLOB->DataRoot = "D:\\";
        for (const char* p : {"VL", "BX"})
            for (const char* t : {"USUARIOS", "ACCESOS", "MACROS", "CORRESPGES", "CONFIG", "DOCUMENTOS"})
                std::ofstream(root_ + "/D/" + p + t + ".ZQ8");
        for (const char* t : {"CODPOST", "TEXTOS"}) std::ofstream(root_ + "/D/" + std::string(t) + ".ZQ8");
    }
    std::string ReadNative(const std::string& path) const {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    std::string root_;

private:
    fs::path oldCwd_;
    bool opened_ = false;
};

// The company databases of one engine, made, looked at and dropped by the
// tests themselves.
class EngineDatabases {
public:
    explicit EngineDatabases(int code) : code_(code) {
        if (code == 0) fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kFbDrive + "/ZQROW/DATOS/DUP");
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(code));
    }
    tZQ8BD_Driver& Driver() { return *driver_; }
    std::string Text() const { return EngineConnectionText(code_); }
    std::string Drive() const { return EngineDrive(code_); }

    // Opens Connection on the company's database; false when it does not exist.
    bool Connect(const std::string& company, TSqlConnection& connection, const std::string& exercise = "2026") {
        driver_->ConnectCompanyDatabase(Text(), "VL", exercise, company, Drive(), connection);
        return connection.Connected();
    }
    bool Exists(const std::string& company, const std::string& exercise = "2026") {
        TSqlConnection c;
        return Connect(company, c, exercise);
    }
    bool Create(const std::string& company, TSqlConnection& connection, const std::string& exercise = "2026") {
        return driver_->CreateCompanyDatabase(Text(), "VL", exercise, company, Drive(), connection);
    }
    void Drop(const std::string& company, const std::string& exercise = "2026") {
        driver_->DropCompanyDatabase(Text(), "VL", exercise, company, Drive());
    }
    static int64_t Scalar(TSqlConnection& c, const std::string& sql) {
        TSqlQuery q(c);
        q.SQL = sql;
        q.Open();
        return q.Eof() ? -1 : q.Field(0).AsInt64();
    }

private:
    int code_;
    std::unique_ptr<tZQ8BD_Driver> driver_;
};

}  // namespace trrun
