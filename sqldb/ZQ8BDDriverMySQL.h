// sqldb/ZQ8BDDriverMySQL.h: the newer series' unit ZQ8.BD.Driver.MySQL.
#pragma once

#include <string>
#include <vector>

#include "sqldb/ZQ8BDDriver.h"

// Host field of a connection text: [prefix#][suffix%]server[:port], the two
// tags in either order. Prefix and suffix keep only letters, digits and "_":
// they become part of database names.
class tZQ8BD_DriverMySQL : public tZQ8BD_Driver {
public:
    tZQ8BD_DriverMySQL();

    // The outcome is an int, while the Open methods below return void and hand back their work
    // through the Connection the caller passes in.
    int TestConnection(const std::string& ConnectionText, const std::string& ProgramCode) override;
    // Connection and LoginAccepted are both the caller's variables, passed by reference.
    // CreateIfMissing has no default value here, so a call through this class must choose it.
    void OpenUsersDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                           TSqlConnection& Connection, bool& LoginAccepted, bool CreateIfMissing) override;
    void OpenInstallDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                             const std::string& Suffix, TSqlConnection& Connection) override;
    // Neither this method nor OpenCorrespondenceDatabase takes a program code, exercise or
    // company, matching DocumentsDatabaseName and CorrespondenceDatabaseName, which work from the
    // connection text alone.
    void OpenDocumentsDatabase(const std::string& ConnectionText, TSqlConnection& Connection) override;
    void OpenCorrespondenceDatabase(const std::string& ConnectionText, TSqlConnection& Connection) override;
    // Takes the same naming arguments as CreateCompanyDatabase and DropCompanyDatabase. It returns
    // void, so a caller gets no success flag from it, unlike those two.
    void ConnectCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                const std::string& Exercise, const std::string& Company,
                                const std::string& Drive, TSqlConnection& Connection) override;
    bool CreateCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                               const std::string& Exercise, const std::string& Company,
                               const std::string& Drive, TSqlConnection& Connection) override;
    // The location is exactly what CompanyDatabaseName returns for the same arguments, not a path.
    // Drive is accepted because the base signature has it, but it has no effect on the result: two
    // calls that differ only in Drive give the same text.
    std::string CompanyDatabaseLocation(const std::string& ConnectionText, const std::string& ProgramCode,
                                        const std::string& Exercise, const std::string& Company,
                                        const std::string& Drive) override {
        (void)ConnectionText, (void)Drive;
        // Going through CompanyDatabaseName keeps the reported location in step with the naming
        // rule, so a change to that rule shows up here too.
        return CompanyDatabaseName(ConnectionText, ProgramCode, Exercise, Company);
    }
    bool DropCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                             const std::string& Exercise, const std::string& Company,
                             const std::string& Drive) override;
    bool ServerCheckF4(TSqlConnection& Connection, const std::string& Text) override;
    int ServerValueF5(TSqlConnection& Connection, const std::string& Text) override;
    int CountDatabaseUsers(TSqlConnection& Connection, const std::string& ProgramCode,
                           const std::string& ConnectionText, const std::string& Exercise,
                           const std::string& Company, const std::string& Drive) override;
    // 0 done, 1 target not created (an existing target is left alone and
    // counts as not created), 3 source not connected, 4 moving the tables or
    // dropping the source failed.
    int RenameDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                       const std::string& Exercise, const std::string& Company,
                       const std::string& NewProgramCode, const std::string& NewCompany,
                       const std::string& Drive) override;
    // The definition is const and the result goes into the caller's Script.
    void BuildTableScript(const tZQ8DefTaula& TableDefinition, int Phases, std::string& Script) override;
    // The returned list belongs to the caller and is freed with the unique_ptr. Here the company
    // is given and exercises are listed; ListCompanies is the mirror case, with the exercise
    // given.
    std::unique_ptr<TStringList> ListExercises(const std::string& ConnectionText, const std::string& ProgramCode,
                                               const std::string& Drive, TSqlConnection& Connection,
                                               const std::string& Company) override;
    std::unique_ptr<TStringList> ListCompanies(const std::string& ConnectionText, const std::string& ProgramCode,
                                               const std::string& Drive, TSqlConnection& Connection,
                                               const std::string& Exercise) override;
    // Unlike the neighbouring list methods this one works on a TStringList the caller already
    // owns, so nothing is handed over.
    void ListCompanyNames(const std::string& ConnectionText, const std::string& ProgramCode,
                          const std::string& Drive, TSqlConnection& Connection, TStringList& List) override;
    std::unique_ptr<TStringList> ListDuplicates(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Drive, TSqlConnection& Connection) override;
    void QuoteValue(const Variant& Value, std::string& Text) override;
    // FieldName to Decimals stand in the same order and widths as in tZQ8DefinicioCamps::AddField,
    // so a field's stored values can be passed straight across. Length is 16 bits wide and stops
    // at 65535; TypeCode, KeyKind and Decimals stop at 255.
    void ColumnType(const std::string& FieldName, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                    uint8_t Decimals, const Variant& Default, int Flags, std::string& Text) override;

    // Naming.
    static std::string DatabaseNamePrefix(const std::string& ConnectionText);
    // Works on the host format given above the class: in "ab%cd#srv:3307" the suffix is "ab" and
    // the prefix "cd", and "cd#ab%srv:3307" means the same, because the closing sign and not the
    // position tells the tags apart.
    static std::string DatabaseNameSuffix(const std::string& ConnectionText);
    // The port comes back as text. In "cd#ab%srv:3307" the server part is "srv" and the port part
    // "3307"; the tags belong to database names, not to the address.
    static void ServerAndPort(const std::string& ConnectionText, std::string& Server, std::string& Port);
    static std::string UsersDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode);
    // Suffix is an argument of its own, separate from the "%" tag that may stand in the connection
    // text.
    static std::string InstallDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode,
                                           const std::string& Suffix);
    // With no program code among the arguments, programs that share a connection text also share
    // this name.
    static std::string DocumentsDatabaseName(const std::string& ConnectionText);
    static std::string CorrespondenceDatabaseName(const std::string& ConnectionText);
    static std::string CompanyDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode,
                                           const std::string& Exercise, const std::string& Company);

    // Empties the parameter list and fills it for one database ("" for none).
    static void ConfigureConnection(TSqlConnection& Connection, const std::string& ConnectionText,
                                    const std::string& DatabaseName);
    // The program's parameters, as "/SSL" is looked for among them; by default
    // those of the running process.
    static void SetProgramParameters(std::vector<std::string> Parameters);

    // Statement texts.
    static std::string QuoteName(const std::string& Name);          // `name`
    // Not interchangeable with QuoteName: MySQL reads back-quoted text as an identifier and
    // single-quoted text as a string value, so a column name quoted here would become a constant.
    static std::string QuoteLiteral(const std::string& Text);       // 'text', escaped
    static std::string CountUsersSql(const std::string& DatabaseName);
    // Takes the prefix already extracted, not the connection text. The exercise is fixed here and
    // the company left open; ExercisesPattern does the reverse.
    static std::string CompaniesPattern(const std::string& Prefix, const std::string& ProgramCode,
                                        const std::string& Exercise);
    static std::string ExercisesPattern(const std::string& Prefix, const std::string& ProgramCode,
                                        const std::string& Company);
    // Like the other statement builders it is static and takes no connection, so its text can be
    // produced without a server.
    static std::string CompanyNamesSql(const std::string& Prefix, const std::string& ProgramCode,
                                       const std::vector<std::pair<std::string, std::string>>& Entries);
    static std::string UsersUpgradeColumn(int Step);
};
