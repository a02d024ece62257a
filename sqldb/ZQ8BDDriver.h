// sqldb/ZQ8BDDriver.h: the newer series' unit ZQ8.BD.Driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Object.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8DefsTipus.h"

// The shared wait cursor: one per process, made by the first driver, kept to
// the end of the program. While a command runs the window layer may show
// ScreenCursor; nothing below the windows draws it.
class TZQ8WaitCursor : public TObject {
public:
    std::string ScreenCursor = "gcrAppWait";
};
// The process's wait cursor, or nullptr before the first driver was made.
TZQ8WaitCursor* ZQ8SharedWaitCursor();

// All knowledge of the server engine, behind one class. Connection text:
// host #1 user #1 scrambled password. Operations show no messages and report
// by results.
class tZQ8BD_Driver : public TObject {
public:
    tZQ8BD_Driver();
    ~tZQ8BD_Driver() override;

    uint8_t EngineKind = 0;   // 0 Firebird, 1 MySQL
    // What ConnectCompanyDatabase found. Only Missing lets a database be
    // created: one that refuses the connection (login, lock, unreadable file)
    // may be someone's, never to be created over or dropped.
    enum class TCompanyDatabaseState : uint8_t {
        Missing,       // the server says there is no such database
        Open,          // connected
        LoginRefused,  // the server refused user or password
        Unreachable,   // no server answered
        Refused,       // the server answered and would not open it
    };
    TCompanyDatabaseState CompanyDatabaseState = TCompanyDatabaseState::Missing;
    // The same as a flag: true only for Missing.
    bool CompanyDatabaseMissing = true;
    // The server's or the client library's own words for the last failure of
    // ConnectCompanyDatabase, CreateCompanyDatabase or DropCompanyDatabase;
    // empty after a success.
    std::string FailureReason;

    // 1 connected, 2 the server refused user or password, 0 anything else.
    virtual int TestConnection(const std::string& ConnectionText, const std::string& ProgramCode) = 0;
    virtual void OpenUsersDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                   TSqlConnection& Connection, bool& LoginAccepted, bool CreateIfMissing) = 0;
    virtual void OpenInstallDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                     const std::string& Suffix, TSqlConnection& Connection) = 0;
    virtual void OpenDocumentsDatabase(const std::string& ConnectionText, TSqlConnection& Connection) = 0;
    virtual void OpenCorrespondenceDatabase(const std::string& ConnectionText, TSqlConnection& Connection) = 0;
    virtual void ConnectCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                        const std::string& Exercise, const std::string& Company,
                                        const std::string& Drive, TSqlConnection& Connection) = 0;
    virtual bool CreateCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                       const std::string& Exercise, const std::string& Company,
                                       const std::string& Drive, TSqlConnection& Connection) = 0;
    virtual bool DropCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                     const std::string& Exercise, const std::string& Company,
                                     const std::string& Drive) = 0;
    // Where the company's database is, as the server names it (a file or a database name).
    virtual std::string CompanyDatabaseLocation(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Exercise, const std::string& Company,
                                                const std::string& Drive) {
        (void)ConnectionText, (void)ProgramCode, (void)Exercise, (void)Company, (void)Drive;
        return std::string();
    }
    virtual bool ServerCheckF4(TSqlConnection& Connection, const std::string& Text) = 0;
    virtual int ServerValueF5(TSqlConnection& Connection, const std::string& Text) = 0;
    virtual int CountDatabaseUsers(TSqlConnection& Connection, const std::string& ProgramCode,
                                   const std::string& ConnectionText, const std::string& Exercise,
                                   const std::string& Company, const std::string& Drive) = 0;
    virtual int RenameDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                               const std::string& Exercise, const std::string& Company,
                               const std::string& NewProgramCode, const std::string& NewCompany,
                               const std::string& Drive) = 0;
    // Phases: 1 the table itself, 2 what refers to other tables or follows them.
    virtual void BuildTableScript(const tZQ8DefTaula& TableDefinition, int Phases, std::string& Script) = 0;
    virtual std::unique_ptr<TStringList> ListExercises(const std::string& ConnectionText,
                                                       const std::string& ProgramCode, const std::string& Drive,
                                                       TSqlConnection& Connection, const std::string& Company) = 0;
    virtual std::unique_ptr<TStringList> ListCompanies(const std::string& ConnectionText,
                                                       const std::string& ProgramCode, const std::string& Drive,
                                                       TSqlConnection& Connection, const std::string& Exercise) = 0;
    virtual void ListCompanyNames(const std::string& ConnectionText, const std::string& ProgramCode,
                                  const std::string& Drive, TSqlConnection& Connection, TStringList& List) = 0;
    virtual std::unique_ptr<TStringList> ListDuplicates(const std::string& ConnectionText,
                                                        const std::string& ProgramCode, const std::string& Drive,
                                                        TSqlConnection& Connection) = 0;
    virtual void QuoteValue(const Variant& Value, std::string& Text) = 0;
    // Flags: 2 adds the DEFAULT clauses (exactly 2: only them), 4 the collation.
    virtual void ColumnType(const std::string& FieldName, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                            uint8_t Decimals, const Variant& Default, int Flags, std::string& Text) = 0;
};

// The supervisor's row of a new users table, the same on both engines: columns
// the product's table lacks are left out. MySQL also zeroes the user's last
// company and exercise.
void AddSupervisorUserRow(TSqlConnection& c, const std::string& ProductCode, const tZQ8DefinicioCamps& Fields,
                          bool ZeroCompanyAndExercise);

// The install, documents and correspondence databases hold the same tables on
// both engines; Driver writes each table's script. A correspondence table
// that fails is left out, as the product's older databases may lack it.
void FillInstallDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c);
void FillDocumentsDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c);
void FillCorrespondenceDatabase(tZQ8BD_Driver& Driver, TSqlConnection& c);

// 0 Firebird, 1 MySQL, anything else nullptr.
std::unique_ptr<tZQ8BD_Driver> CreateZQ8Driver(uint8_t EngineCode);

