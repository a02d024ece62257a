// sqldb/ZQ8BDDriverFireBird.h: the newer series' unit ZQ8.BD.Driver.FireBird.
#pragma once

#include "sqldb/ZQ8BDDriver.h"

// The administrator login used when a connection text names neither user nor
// password. A setting: ZQ8_FB_ADMIN_USER / ZQ8_FB_ADMIN_PASSWORD in the
// environment, or SetFirebirdAdminLogin; the defaults are the product's own.
void SetFirebirdAdminLogin(const std::string& User, const std::string& Password);
// Returned by value, so a string a caller already holds does not change when SetFirebirdAdminLogin
// runs later.
std::string FirebirdAdminUser();
std::string FirebirdAdminPassword();

// The server's port comes from the host text ("host/port"), else from the
// setting ZQ8_FB_PORT, else the client library's default port applies.
class tZQ8BD_DriverFireBird : public tZQ8BD_Driver {
public:
    tZQ8BD_DriverFireBird();

    // Takes no TSqlConnection, so the caller gets a result code and no open connection to go on
    // with.
    int TestConnection(const std::string& ConnectionText, const std::string& ProgramCode) override;
    // There is no return value: the verdict on the login comes back through LoginAccepted, apart
    // from the state of Connection. The caller owns both and must pass a real bool variable.
    void OpenUsersDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                           TSqlConnection& Connection, bool& LoginAccepted, bool CreateIfMissing) override;
    void OpenInstallDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                             const std::string& Suffix, TSqlConnection& Connection) override;
    // No program code is asked for, here or in DocumentsDatabaseFile, so programs that use the
    // same server share this database.
    void OpenDocumentsDatabase(const std::string& ConnectionText, TSqlConnection& Connection) override;
    void OpenCorrespondenceDatabase(const std::string& ConnectionText, TSqlConnection& Connection) override;
    // ProgramCode, Exercise, Company and Drive together pick the database. They are all plain
    // strings, so swapping two of them still compiles and addresses another database.
    void ConnectCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                const std::string& Exercise, const std::string& Company,
                                const std::string& Drive, TSqlConnection& Connection) override;
    bool CreateCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                               const std::string& Exercise, const std::string& Company,
                               const std::string& Drive, TSqlConnection& Connection) override;
    // The name the server's own tools (isql-fb, gfix) reach the database by:
    // server, port and the file where the server keeps it.
    std::string CompanyDatabaseLocation(const std::string& ConnectionText, const std::string& ProgramCode,
                                        const std::string& Exercise, const std::string& Company,
                                        const std::string& Drive) override;
    // No connection is passed in, so one the caller still holds on this database is the caller's
    // to close first. Firebird refuses to drop a database that has other attachments.
    bool DropCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                             const std::string& Exercise, const std::string& Company,
                             const std::string& Drive) override;
    bool ServerCheckF4(TSqlConnection& Connection, const std::string& Text) override;
    int ServerValueF5(TSqlConnection& Connection, const std::string& Text) override;
    // The order differs from the neighbouring methods: Connection comes first and ProgramCode
    // stands before ConnectionText. Both are strings, so the compiler does not catch a call
    // written in the usual order.
    int CountDatabaseUsers(TSqlConnection& Connection, const std::string& ProgramCode,
                           const std::string& ConnectionText, const std::string& Exercise,
                           const std::string& Company, const std::string& Drive) override;
    // The program code and the company can change, but there is no new exercise, so the database
    // keeps the one it has. Drive comes last, after the new names.
    int RenameDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                       const std::string& Exercise, const std::string& Company,
                       const std::string& NewProgramCode, const std::string& NewCompany,
                       const std::string& Drive) override;
    // Produces text and needs no connection; running the script is a separate step.
    void BuildTableScript(const tZQ8DefTaula& TableDefinition, int Phases, std::string& Script) override;
    // The caller owns the returned list. Company stands last, after Connection, unlike in the
    // methods that open a database.
    std::unique_ptr<TStringList> ListExercises(const std::string& ConnectionText, const std::string& ProgramCode,
                                               const std::string& Drive, TSqlConnection& Connection,
                                               const std::string& Company) override;
    std::unique_ptr<TStringList> ListCompanies(const std::string& ConnectionText, const std::string& ProgramCode,
                                               const std::string& Drive, TSqlConnection& Connection,
                                               const std::string& Exercise) override;
    // Fills a list the caller owns, where the other listing methods hand over a new one.
    void ListCompanyNames(const std::string& ConnectionText, const std::string& ProgramCode,
                          const std::string& Drive, TSqlConnection& Connection, TStringList& List) override;
    std::unique_ptr<TStringList> ListDuplicates(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Drive, TSqlConnection& Connection) override;
    void QuoteValue(const Variant& Value, std::string& Text) override;
    // The narrow types limit what can be described: Length holds up to 65535 and Decimals up to
    // 255. Larger values wrap without an error, so a Length of 70000 arrives as 4464 (70000 -
    // 65536).
    void ColumnType(const std::string& FieldName, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                    uint8_t Decimals, const Variant& Default, int Flags, std::string& Text) override;

    // Host, user and clear password of a connection text, with the login defaults.
    static void ReadLogin(const std::string& ConnectionText, std::string& User, std::string& Password);
    // The path is separate from the connection text, so one text with its host and login can serve
    // the company database and the shared ones alike.
    static void SetUpConnection(TSqlConnection& Connection, const std::string& ConnectionText,
                                const std::string& DatabasePath);
    // Reads pairs of hexadecimal digits as character codes; 30 or less become blanks.
    static std::string HexToText(const std::string& Text);

    // Files and statement texts, as the server is given them.
    static std::string DataFolder(const std::string& Drive);
    static std::string DuplicatesFolder(const std::string& Drive);
    // Built without the connection text, so the path names no server; CompanyDatabaseLocation
    // takes that text as well to add server and port.
    static std::string CompanyDatabaseFile(const std::string& ProgramCode, const std::string& Exercise,
                                           const std::string& Company, const std::string& Drive);
    static std::string UsersDatabaseFile(const std::string& ProgramCode);
    static std::string InstallDatabaseFile(const std::string& ProgramCode, const std::string& Suffix);
    static std::string DocumentsDatabaseFile();
    static std::string CorrespondenceDatabaseFile();
    // User and password are parameters because no database is attached yet when this runs, so the
    // login has to travel in the statement. Keep the result out of logs and messages.
    static std::string CreateDatabaseSql(const std::string& Path, const std::string& User,
                                         const std::string& Password);
    static std::string F4Sql(const std::string& Text);
    static std::string F5Sql(const std::string& Text);
    // The path must be the one the server knows the file by, not a path as seen from the client
    // machine.
    static std::string CountUsersSql(const std::string& ServerFilePath);
    // One Folder serves both names, so the file stays in its folder and just its name changes.
    static std::string RenameSql(const std::string& Folder, const std::string& OldName, const std::string& NewName);
    static std::string ExercisesOfCompanySql(const std::string& Folder, const std::string& ProgramCode,
                                             const std::string& Company);
    static std::string ExercisesSql(const std::string& Folder, const std::string& ProgramCode);
    static std::string CompaniesSql(const std::string& Folder, const std::string& ProgramCode,
                                    const std::string& Exercise);
    static std::string CompanyNamesSql(const std::string& Folder, const std::string& ProgramCode,
                                       const std::string& Exercise, const std::string& Company);
    static std::string DuplicatesSql(const std::string& Folder, const std::string& ProgramCode);
    // The server-side functions and procedures the common database declares.
    static std::vector<std::string> FunctionDeclarations();
    // Firebird checks a procedure's body when it is created, so any declared function the body
    // calls must exist before this statement runs.
    static std::string ProcedureP1Sql();
    static std::string ProcedureCompanyNamesSql();

    // The table definitions of the shared databases.
    static std::vector<tZQ8DefTaula> UsersDatabaseTables(const std::string& ProgramCode);
    static std::vector<tZQ8DefTaula> DocumentsDatabaseTables();
    static std::vector<tZQ8DefTaula> CorrespondenceDatabaseTables();
    static tZQ8DefTaula InstallConfigTable();
    static tZQ8DefTaula InstallInstalTable();

private:
    // Company databases are not among these kinds; they have their own connect and create methods.
    // A new kind has to be handled in OpenShared, CreateShared and FillShared, which all take it.
    enum class Shared { Users, Install, Documents, Correspondence };
    // LoginAccepted is a pointer here because the public methods for the install, documents and
    // correspondence databases have no such result to pass on. Check it for null before writing to
    // it.
    void OpenShared(Shared Kind, const std::string& ConnectionText, const std::string& ProgramCode,
                    const std::string& Path, TSqlConnection& Connection, bool* LoginAccepted,
                    bool CreateIfMissing, const std::string& Suffix);
    void CreateShared(Shared Kind, const std::string& ConnectionText, const std::string& ProgramCode,
                      const std::string& Path, TSqlConnection& Connection);
    // Gets neither path nor connection text, so Connection must already be open on the new
    // database.
    void FillShared(Shared Kind, const std::string& ProgramCode, TSqlConnection& Connection);
    void RunScript(TSqlConnection& Connection, const std::string& Sql);
    // Needs the program code because the expected definitions, from UsersDatabaseTables, depend on
    // it.
    void UpgradeUsersTable(const std::string& ProgramCode, TSqlConnection& Connection);
};
