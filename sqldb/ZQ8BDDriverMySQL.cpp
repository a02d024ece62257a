/*
 * Names, opens, creates, upgrades, lists, renames and drops MySQL databases, and writes the SQL
 * scripts that build their tables. It all starts from a connection text whose \x01-separated
 * fields hold host, user and scrambled password: the naming methods derive database names from the
 * host field, ConfigureConnection turns the text into parameters, and the opening methods try,
 * classify a failure and create what is missing. BuildTableScript sets the CREATE TABLE between
 * the two halves of ZQ8MySQLProductObjects, whose procedures and triggers keep running totals in
 * step with the rows. The list of program switches is shared by the whole process.
 */
#include "platform/rtl/SysUtils.h"
#include "sqldb/ZQ8BDDriverMySQL.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/WinFiles.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8DefsFuncions.h"

std::string ZQ8MySQLProductObjects(const std::string& Table, bool BeforeTable);

namespace {

const std::string CRLF = "\r\n";
// Acts as the switch for server verification: ConfigureConnection adds SSL_ca only if this path
// exists on the client machine, so placing the file there needs no code change.
const char* const kSslCaFile = "c:\\zqrow\\ZQ8ca-cert.pem";


// Prefix and suffix end up inside database names and statement texts.
std::string NameTag(const std::string& s) {
    // Filters instead of escaping: whatever is not an ASCII letter, digit or underscore is
    // dropped, so "my-db 1" becomes "mydb1". Two tags that differ only in dropped characters
    // therefore name the same databases.
    std::string out;
    for (char c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') out += c;
    return out;
}

// The added separators guarantee at least three fields, so a text that holds nothing but a host
// still splits.
std::string HostField(const std::string& text) {
    return ZQ8Funcions::NthField(text + "\x01\x01", 1, "\x01");
}

// Hands out a reference to one process-wide list, which is why SetProgramParameters can assign
// through it. The list is filled from the command line on the first call and read again whenever a
// connection is configured.
std::vector<std::string>& ProgramParameters() {
    static std::vector<std::string> params = [] {
        std::vector<std::string> out;
        // The arguments come as one run of bytes with a NUL after each. "prog\0/SSL\0" is cut into
        // "prog" and "/SSL", and the first piece, the program itself, is left out. If the file
        // cannot be read, the text is empty and so is the list.
        std::ifstream f("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t i = 0;
        bool first = true;
        while (i < all.size()) {
            size_t e = all.find('\0', i);
            if (e == std::string::npos) e = all.size();
            if (!first) out.push_back(all.substr(i, e - i));
            first = false;
            i = e + 1;
        }
        return out;
    }();
    return params;
}

// Missing is the catch-all for failures that fit neither of the other two. It is no proof that the
// database does not exist, only the sign that a creation may be tried.
enum class Failure { LoginRefused, Unreachable, Missing };

// loginTests says whether the caller wants a refused login told apart. Without it a bad login
// comes out as Missing, which is how OpenCommon gets on to its creation attempt in that case.
Failure Classify(const std::exception& e, bool loginTests) {
    auto* se = dynamic_cast<const ESqlError*>(&e);
    if (!se) return Failure::Missing;
    std::string msg = UpperCase(se->Message);
    if (loginTests) {
        if (se->Kind == TSqlErrorKind::BadLogin) return Failure::LoginRefused;
        // The message is tested only for errors filed as Other, and it was upper-cased first so
        // that letter case plays no part. MySQL uses this wording both for a wrong password (1045)
        // and for a database the user may not enter (1044).
        if (se->Kind == TSqlErrorKind::Other && msg.find("ACCESS DENIED FOR USER") != std::string::npos)
            return Failure::LoginRefused;
    }
    if (se->Kind == TSqlErrorKind::ConnectionLost) return Failure::Unreachable;
    if (se->Kind == TSqlErrorKind::Other && msg.find("UNKNOWN MYSQL SERVER HOST") != std::string::npos)
        return Failure::Unreachable;
    return Failure::Missing;
}

// Switches the connection on; nullopt-like: true on success, else the failure.
bool TryOpen(TSqlConnection& c, bool loginTests, Failure& failure) {
    // failure is written only together with a false result; after a success it keeps the caller's
    // earlier value.
    try {
        c.Open();
        return true;
    } catch (const std::exception& e) {
        failure = Classify(e, loginTests);
        return false;
    }
}

// Every script the driver runs: one item "root".
bool RunScript(TSqlConnection& c, const std::string& sql) {
    // A caller that needs the outcome has to look at the returned value and also be ready for an
    // exception, as RenameDatabase does.
    TSqlScript s(c);
    s.SetRoot(sql);
    return s.ExecuteAll();
}


std::string UnsignedText(unsigned v) { return std::to_string(v); }

// A common database this run created is removed again when it cannot be
// filled: left half made, the next opening would take it for a complete one.
template <class Fill>
void FillOrDrop(TSqlConnection& Connection, Fill fill) {
    // Connection must be open on a database this run has just created, because that is the one
    // DropDatabase removes. Calling this for a database that existed before would put its data at
    // stake. fill signals failure by throwing.
    try {
        fill();
    } catch (...) {
        try {
            Connection.DropDatabase();
        } catch (...) {
            // If even the drop fails, the connection is at least closed, so the caller does not go
            // on working in a half-filled database.
            Connection.Close();
        }
        // The inner handler has ended here, so this rethrows the exception of fill and not one
        // raised by the drop.
        throw;
    }
}

}  // namespace

tZQ8BD_DriverMySQL::tZQ8BD_DriverMySQL() { EngineKind = 1; }

// ---- naming -----------------------------------------------------------------------

std::string tZQ8BD_DriverMySQL::DatabaseNamePrefix(const std::string& ConnectionText) {
    // The host field may carry a prefix marked by # and a suffix marked by %, in either order. For
    // "pre#suf%db1:3307" the text before # is "pre"; for "suf%pre#db1" it is "suf%pre", and
    // cutting through % leaves "pre". Without # there is no prefix.
    std::string h = HostField(ConnectionText);
    size_t hash = h.find('#');
    if (hash == std::string::npos) return "";
    std::string part = h.substr(0, hash);
    size_t pct = part.find('%');
    if (pct != std::string::npos) part = part.substr(pct + 1);
    return NameTag(part);
}

// Mirror of DatabaseNamePrefix with the two marks exchanged: "pre#suf%db1" gives "pre#suf" before
// the %, then "suf" after the #. Without % the suffix is empty.
std::string tZQ8BD_DriverMySQL::DatabaseNameSuffix(const std::string& ConnectionText) {
    std::string h = HostField(ConnectionText);
    size_t pct = h.find('%');
    if (pct == std::string::npos) return "";
    std::string part = h.substr(0, pct);
    size_t hash = part.find('#');
    if (hash != std::string::npos) part = part.substr(hash + 1);
    return NameTag(part);
}

// Both marks are stripped in turn, so either order ends at the server: "pre#suf%db1:3307" shrinks
// to "suf%db1:3307", then to "db1:3307", and splits at the first colon into "db1" and "3307".
// Without a colon Port comes back empty, and ConfigureConnection then leaves it out.
void tZQ8BD_DriverMySQL::ServerAndPort(const std::string& ConnectionText, std::string& Server, std::string& Port) {
    std::string h = HostField(ConnectionText);
    size_t hash = h.find('#');
    if (hash != std::string::npos) h = h.substr(hash + 1, 1000);
    size_t pct = h.find('%');
    if (pct != std::string::npos) h = h.substr(pct + 1, 1000);
    Port.clear();
    size_t colon = h.find(':');
    if (colon != std::string::npos) {
        Port = h.substr(colon + 1, 100);
        h.resize(colon);
    }
    Server = h;
}

// RQ shares the users database of BX: with the host field "pre#suf%db1" both codes give
// "preZQ8suf_BX".
std::string tZQ8BD_DriverMySQL::UsersDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode) {
    std::string p = ProgramCode == "RQ" ? "BX" : ProgramCode;
    return DatabaseNamePrefix(ConnectionText) + "ZQ8" + DatabaseNameSuffix(ConnectionText) + "_" + p;
}

// No underscore stands before the program code here, unlike in the other names: "pre#suf%db1" with
// BX and Suffix "2" gives "preZQ8sufBXINSTAL2". Suffix does not pass through NameTag, so the name
// has to be quoted with QuoteName in a statement.
std::string tZQ8BD_DriverMySQL::InstallDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode,
                                                    const std::string& Suffix) {
    return DatabaseNamePrefix(ConnectionText) + "ZQ8" + DatabaseNameSuffix(ConnectionText) + ProgramCode + "INSTAL" +
           Suffix;
}

// Depends on the connection text alone, so programs with the same host field share one documents
// database.
std::string tZQ8BD_DriverMySQL::DocumentsDatabaseName(const std::string& ConnectionText) {
    return DatabaseNamePrefix(ConnectionText) + "ZQ8" + DatabaseNameSuffix(ConnectionText) + "_ZQ8";
}

std::string tZQ8BD_DriverMySQL::CorrespondenceDatabaseName(const std::string& ConnectionText) {
    return DatabaseNamePrefix(ConnectionText) + "ZQ8" + DatabaseNameSuffix(ConnectionText) + "_ZQ8CORRESPONDENCIA";
}

// After the prefix the name has a fixed layout of 16 characters that Qualifies reads back by
// position: BX, 2024 and 0001 give "ZQ8_BX_2024_0001", and a longer code such as BXC gives
// "ZQ8_BXC2024_0001", where the C takes the place of the underscore. A change of layout has to be
// carried into Qualifies and the LIKE patterns. The suffix of the host field plays no part.
std::string tZQ8BD_DriverMySQL::CompanyDatabaseName(const std::string& ConnectionText, const std::string& ProgramCode,
                                                    const std::string& Exercise, const std::string& Company) {
    std::string e = ZQ8Funcions::PadZero4(Exercise), c = ZQ8Funcions::PadZero4(Company);
    std::string prefix = DatabaseNamePrefix(ConnectionText);
    if (ProgramCode.size() == 2) return prefix + "ZQ8_" + ProgramCode + "_" + e + "_" + c;
    return prefix + "ZQ8_" + ProgramCode.substr(0, 2) + "C" + e + "_" + c;
}

// ---- connection set-up -----------------------------------------------------------------

void tZQ8BD_DriverMySQL::SetProgramParameters(std::vector<std::string> Parameters) {
    // Replaces the list taken from the command line. Connections configured earlier keep the
    // parameters they have, so call this before the first one is set up.
    ProgramParameters() = std::move(Parameters);
}

// Only fills in parameters; opening is left to the caller. What was set before is cleared first,
// so one connection can be pointed at the server and then at a database. An empty DatabaseName
// gives a connection without a database, which is needed to create one that cannot be entered yet.
void tZQ8BD_DriverMySQL::ConfigureConnection(TSqlConnection& Connection, const std::string& ConnectionText,
                                             const std::string& DatabaseName) {
    std::string server, port;
    ServerAndPort(ConnectionText, server, port);
    std::string t = ConnectionText + "\x01\x01";
    std::string user = ZQ8Funcions::NthField(t, 2, "\x01");
    // The password is scrambled in the connection text and is turned back here, on its way into
    // the parameters.
    std::string password = ZQ8Funcions::UnscrambleText(ZQ8Funcions::NthField(t, 3, "\x01"));
    TSqlParams& p = Connection.Params;
    p.Clear();
    if (!port.empty()) p.Add("Port=" + port);
    p.Add("Server=" + server);
    p.Add("Protocol=TCPIP");
    p.Add("DriverID=MySQL");
    if (!DatabaseName.empty()) p.Add("Database=" + DatabaseName);
    p.Add("User_Name=" + user);
    p.Add("Password=" + password);
    p.Add("LoginTimeOut=5");
    // no "secure_auth=0": the client keeps refusing the old password scheme
    p.Add("Compress=True");
    // Either spelling in any letter case switches SSL on, and the break keeps a repeated switch
    // from adding the parameters twice.
    for (const auto& a : ProgramParameters()) {
        std::string u = UpperCase(a);
        if (u == "/SSL" || u == "-SSL") {
            p.Add("UseSSL=true");
            p.Add("SSL_key=c:\\zqrow\\ZQ8client-key.pem");
            p.Add("SSL_cert=c:\\zqrow\\ZQ8client-cert.pem");
            // A CA file next to them makes the client verify the server.
            if (FileExists(kSslCaFile)) p.Add(std::string("SSL_ca=") + kSslCaFile);
            break;
        }
    }
}

// ---- statement texts -------------------------------------------------------------------

std::string tZQ8BD_DriverMySQL::QuoteName(const std::string& Name) {
    // Inside backticks MySQL reads a doubled backtick as one character of the name, so a`b becomes
    // `a``b`. The result already has its outer quotes.
    std::string out = "`";
    for (char c : Name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

// Returns the literal with its quotes. The escapes are MySQL's backslash form and hold as long as
// the session does not run with NO_BACKSLASH_ESCAPES. Unlike QuoteValue, this also writes a NUL
// byte as \0.
std::string tZQ8BD_DriverMySQL::QuoteLiteral(const std::string& Text) {
    std::string out = "'";
    for (char c : Text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '"': out += "\\\""; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out + "'";
}

// Counts the sessions whose current database is this one, the asking connection included if it
// sits there. Both sides are lowered because a server may keep database names in lower case. An
// account without the PROCESS privilege sees only its own sessions.
std::string tZQ8BD_DriverMySQL::CountUsersSql(const std::string& DatabaseName) {
    return "SELECT COUNT(*) FROM information_schema.processlist WHERE lower(db)=lower(" + QuoteLiteral(DatabaseName) +
           ")";
}

namespace {
// A LIKE pattern in double quotes: the caller's texts may not add wildcards.
std::string LikeText(const std::string& s) {
    std::string out;
    for (char c : s) {
        // MySQL's string parsing leaves the backslash before a wildcard in place, so "a_b" reaches
        // LIKE as "a\_b" and matches only a real underscore.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}
}  // namespace

// The result carries its own double quotes. BX with exercise 2024 gives "ZQ8\_BX\_2024%", which
// leaves the company open; an empty Exercise opens that part too and lists the companies of all
// exercises.
std::string tZQ8BD_DriverMySQL::CompaniesPattern(const std::string& Prefix, const std::string& ProgramCode,
                                                 const std::string& Exercise) {
    return "\"" + LikeText(Prefix) + "ZQ8\\_" + LikeText(ProgramCode) + "\\_" + LikeText(Exercise) + "%\"";
}

// The wildcard stands in the place of the exercise and nothing follows the company, so Company has
// to be given in its padded form: "0001" finds "ZQ8_BX_2024_0001", "1" does not.
std::string tZQ8BD_DriverMySQL::ExercisesPattern(const std::string& Prefix, const std::string& ProgramCode,
                                                 const std::string& Company) {
    return "\"" + LikeText(Prefix) + "ZQ8\\_" + LikeText(ProgramCode) + "\\_%\\_" + LikeText(Company) + "\"";
}

// Writes one SELECT per entry against that company's own database, so a single connection fetches
// all names in one statement. The first two columns are literals that tie a row back to its entry.
// UNION, unlike UNION ALL, merges equal rows. Without entries the text is empty and must not be
// run.
std::string tZQ8BD_DriverMySQL::CompanyNamesSql(const std::string& Prefix, const std::string& ProgramCode,
                                                const std::vector<std::pair<std::string, std::string>>& Entries) {
    std::string sql;
    for (const auto& [ex, co] : Entries) {
        if (!sql.empty()) sql += " UNION\r";
        sql += "SELECT " + QuoteLiteral(ex) + "," + QuoteLiteral(co) + ",I_EMPRESA,'OK' FROM " +
               QuoteName(Prefix + "ZQ8_" + ProgramCode + "_" + ex + "_" + co) + "." + QuoteName(ProgramCode + "INI");
    }
    return sql;
}

// ---- common databases --------------------------------------------------------------

namespace {

// Uses a connection of its own without a database, since the one to be made cannot be opened yet.
// An exception is swallowed and leaves created false, which callers read as: not made by this run,
// so neither fill nor drop it.
void CreateDatabaseOnServer(const std::string& ConnectionText, const std::string& Name, bool& created) {
    created = false;
    TSqlConnection temp;
    tZQ8BD_DriverMySQL::ConfigureConnection(temp, ConnectionText, "");
    try {
        RunScript(temp, "CREATE DATABASE " + tZQ8BD_DriverMySQL::QuoteName(Name) + " ");
        created = true;
    } catch (const std::exception&) {
    }
}


// One row at most is fetched, because the result set describes its columns even when the table is
// empty.
bool HasColumn(TSqlConnection& c, const std::string& column) {
    TSqlQuery q(c);
    q.SQL = "SELECT * FROM USUARIOS LIMIT 1";
    q.Open();
    return q.FieldIndex(column) >= 0;
}

// Each group of columns is guarded by one of its own, so running this at every opening changes
// nothing once the columns are there. p must be the mapped code, BX in place of RQ, or the BX part
// is skipped.
void UpgradeUsers(TSqlConnection& c, const std::string& p) {
    if (!HasColumn(c, "U_A_ACTIVO")) {
        RunScript(c, "ALTER TABLE USUARIOS ADD U_A_ACTIVO VARCHAR(20) AFTER U_IMAGEN");
        if (c.InTransaction()) c.Commit();
    }
    if (p == "QF" || p == "JX") {
        if (!HasColumn(c, "U_LTF_COD")) {
            // U_LTF_COD has to be added first, as the next statement places U_LTF_CFG after it.
            RunScript(c, "ALTER TABLE USUARIOS ADD U_LTF_COD VARCHAR(41) AFTER U_LTC_CFG");
            RunScript(c, "ALTER TABLE USUARIOS ADD U_LTF_CFG VARCHAR(100) AFTER U_LTF_COD");
            RunScript(c, "ALTER TABLE USUARIOS MODIFY U_LTC_CFG VARCHAR(60)");
        }
        if (p == "QF" && !HasColumn(c, "U_TPTDMH")) {
            // Both columns go straight after U_TPTTAC, so the one added last ends up first:
            // U_TPTTAC, U_TPTDMH, U_TPTDMV.
            RunScript(c, "ALTER TABLE USUARIOS ADD U_TPTDMV LONGBLOB AFTER U_TPTTAC");
            RunScript(c, "ALTER TABLE USUARIOS ADD U_TPTDMH LONGBLOB AFTER U_TPTTAC");
        }
    } else if (p == "BX") {
        if (!HasColumn(c, "U_ICONOS_M"))
            RunScript(c, "ALTER TABLE USUARIOS ADD U_ICONOS_M VARCHAR(18) AFTER U_ICONOS");
    }
}

}  // namespace

// Names the guard columns of UpgradeUsers in the order it tests them. Any value outside 0 to 2
// yields the BX column, so a caller looping over the steps has to set the bound itself.
std::string tZQ8BD_DriverMySQL::UsersUpgradeColumn(int Step) {
    switch (Step) {
    case 0: return "U_A_ACTIVO";
    case 1: return "U_LTF_COD";
    case 2: return "U_TPTDMH";
    default: return "U_ICONOS_M";
    }
}

// Answers 1 for connected, 2 for a refused login and 0 for anything else. It is more than a probe:
// CreateIfMissing is passed as true, so a missing users database gets created and an existing one
// upgraded. Exceptions are swallowed because the state of c afterwards decides the answer.
int tZQ8BD_DriverMySQL::TestConnection(const std::string& ConnectionText, const std::string& ProgramCode) {
    TSqlConnection c;
    bool accepted = true;
    try {
        OpenUsersDatabase(ConnectionText, ProgramCode, c, accepted, true);
    } catch (const std::exception&) {
    }
    if (c.Connected()) return 1;
    return accepted ? 0 : 2;
}

// The outcome comes back in three ways: LoginAccepted is false for a refused login, Connection
// stays closed for an unreachable server or a failed creation, and the rest arrives as an
// exception, such as a missing database that may not be created. Callers therefore check
// Connected() after a normal return.
void tZQ8BD_DriverMySQL::OpenUsersDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                           TSqlConnection& Connection, bool& LoginAccepted, bool CreateIfMissing) {
    std::string p = ProgramCode == "RQ" ? "BX" : ProgramCode;
    std::string name = UsersDatabaseName(ConnectionText, p);
    Connection.Close();
    ConfigureConnection(Connection, ConnectionText, name);
    LoginAccepted = true;
    Failure f = Failure::Missing;
    bool exists = TryOpen(Connection, true, f);
    if (!exists) {
        if (f == Failure::LoginRefused) { LoginAccepted = false; return; }
        if (f == Failure::Unreachable) return;
        if (CreateIfMissing) {
            bool created = false;
            CreateDatabaseOnServer(ConnectionText, name, created);
            ConfigureConnection(Connection, ConnectionText, name);
            // The connection is already configured, but a database this run did not create must
            // not reach FillOrDrop, which might drop it. The method ends with the connection
            // closed.
            if (!created) return;
            Connection.Open();
            FillOrDrop(Connection, [&] {
                std::string script;
                auto tables = tZQ8BD_DriverFireBird::UsersDatabaseTables(p);
                // The first table has to be the users table, because the supervisor row is written
                // with its field list before the other tables exist. The value 3 asks for the
                // table and the objects around it. BuildTableScript clears script, so the same
                // string serves for each table.
                BuildTableScript(tables[0], 3, script);
                RunScript(Connection, script);
                AddSupervisorUserRow(Connection, p, *tables[0].Fields, true);
                for (size_t i = 1; i < tables.size(); ++i) {
                    BuildTableScript(tables[i], 3, script);
                    RunScript(Connection, script);
                }
            });
            // UpgradeUsers is not run on a database just made; columns that the table definitions
            // lack would arrive only at the next opening.
            return;
        }
        ConfigureConnection(Connection, ConnectionText, name);
        // Opened once more outside TryOpen, so that the exception gets through to the caller.
        // Should it succeed this time, control goes on to the upgrade.
        Connection.Open();   // raises the connection's error
    }
    UpgradeUsers(Connection, p);
}

namespace {
enum class Common { Install, Documents, Correspondence };
}

// Shared path of the three common databases: probe, open if it is there, otherwise create and
// fill. A refused login is not told apart and ends at the creation attempt. A normal return does
// not promise an open connection, so callers have to check.
static void OpenCommon(tZQ8BD_DriverMySQL& d, Common kind, const std::string& ConnectionText,
                       const std::string& name, TSqlConnection& Connection) {
    Failure f = Failure::Missing;
    bool exists;
    if (kind == Common::Install) {
        TSqlConnection temp;
        // The install database is probed on a second connection. With an unreachable server the
        // function returns before it touches the caller's Connection, which keeps its settings and
        // state; for the other kinds it has been closed and configured anew by then.
        tZQ8BD_DriverMySQL::ConfigureConnection(temp, ConnectionText, name);
        exists = TryOpen(temp, false, f);
        if (!exists && f == Failure::Unreachable) return;
        temp.Close();
        Connection.Close();
        tZQ8BD_DriverMySQL::ConfigureConnection(Connection, ConnectionText, name);
    } else {
        Connection.Close();
        tZQ8BD_DriverMySQL::ConfigureConnection(Connection, ConnectionText, name);
        exists = TryOpen(Connection, false, f);
        if (!exists && f == Failure::Unreachable) return;
        if (exists) return;
    }
    if (exists) {
        Connection.Open();
        return;
    }
    bool created = false;
    CreateDatabaseOnServer(ConnectionText, name, created);
    tZQ8BD_DriverMySQL::ConfigureConnection(Connection, ConnectionText, name);
    if (!created) return;
    Connection.Open();
    FillOrDrop(Connection, [&] {
        switch (kind) {
        case Common::Install:
            FillInstallDatabase(d, Connection);
            break;
        case Common::Documents:
            FillDocumentsDatabase(d, Connection);
            break;
        case Common::Correspondence:
            FillCorrespondenceDatabase(d, Connection);
            break;
        }
    });
}

void tZQ8BD_DriverMySQL::OpenInstallDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                             const std::string& Suffix, TSqlConnection& Connection) {
    OpenCommon(*this, Common::Install, ConnectionText, InstallDatabaseName(ConnectionText, ProgramCode, Suffix),
               Connection);
}

void tZQ8BD_DriverMySQL::OpenDocumentsDatabase(const std::string& ConnectionText, TSqlConnection& Connection) {
    OpenCommon(*this, Common::Documents, ConnectionText, DocumentsDatabaseName(ConnectionText), Connection);
}

void tZQ8BD_DriverMySQL::OpenCorrespondenceDatabase(const std::string& ConnectionText, TSqlConnection& Connection) {
    OpenCommon(*this, Common::Correspondence, ConnectionText, CorrespondenceDatabaseName(ConnectionText), Connection);
}

// ---- company databases -----------------------------------------------------------------

void tZQ8BD_DriverMySQL::ConnectCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Exercise, const std::string& Company,
                                                const std::string&, TSqlConnection& Connection) {
    // A failed opening does not throw; the outcome is left in CompanyDatabaseState and the error
    // text in FailureReason.
    Connection.Close();
    ConfigureConnection(Connection, ConnectionText, CompanyDatabaseName(ConnectionText, ProgramCode, Exercise, Company));
    using S = TCompanyDatabaseState;
    // Missing is set before the attempt, and error 1049 simply leaves it standing. The other
    // branches overwrite it.
    CompanyDatabaseState = S::Missing;
    FailureReason.clear();
    try {
        Connection.Open();
        CompanyDatabaseState = S::Open;
    } catch (const ESqlError& e) {
        // 1049: unknown database. A refusal of an existing one (1044) is no
        // missing database.
        FailureReason = e.Message;
        // An unknown database is an expected answer and leaves no reason text. Error 1044 reads
        // "Access denied for user ... to database", which Classify takes for a refused login when
        // it is filed as Other; the test of the code sends it on to Refused.
        if (e.ErrorCode == 1049) FailureReason.clear();
        else if (Classify(e, true) == Failure::LoginRefused && e.ErrorCode != 1044) CompanyDatabaseState = S::LoginRefused;
        else if (Classify(e, false) == Failure::Unreachable) CompanyDatabaseState = S::Unreachable;
        else CompanyDatabaseState = S::Refused;
    } catch (const std::exception& e) {
        FailureReason = e.what();
        CompanyDatabaseState = S::Refused;
    }
    CompanyDatabaseMissing = CompanyDatabaseState == S::Missing;
}

// Makes an empty database without tables and, on success, leaves Connection open on it. There is
// no IF NOT EXISTS, so a name already taken is an error, and RenameDatabase relies on that to keep
// tables from moving into an existing company. A blank exercise or company is turned down before
// the connection is touched.
bool tZQ8BD_DriverMySQL::CreateCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                               const std::string& Exercise, const std::string& Company,
                                               const std::string&, TSqlConnection& Connection) {
    FailureReason.clear();
    if (ZQ8Funcions::TrimBoth(Exercise).empty() || ZQ8Funcions::TrimBoth(Company).empty()) return false;
    std::string name = CompanyDatabaseName(ConnectionText, ProgramCode, Exercise, Company);
    Connection.Close();
    ConfigureConnection(Connection, ConnectionText, "");
    try {
        Connection.Open();
    } catch (const std::exception& e) {
        FailureReason = e.what();
        return false;
    }
    bool ok = false;
    try {
        TSqlScript s(Connection);
        // The reason is then read from s.Errors, where the last entry counts; the handler below
        // covers an error that arrives as an exception.
        s.ContinueOnError = true;
        // The same character set and collation as in BuildTableScript, so a table made without its
        // own setting compares text in the same way.
        s.SetRoot("CREATE DATABASE " + QuoteName(name) + " DEFAULT CHARACTER SET utf8 DEFAULT COLLATE utf8_spanish_ci;");
        ok = s.ExecuteAll();
        if (!ok && !s.Errors.empty()) FailureReason = s.Errors.back();
    } catch (const std::exception& e) {
        FailureReason = e.what();
        ok = false;
    }
    Connection.Close();
    // No database was selected for the creation, so the connection is configured again to enter
    // the new one. This Open stands outside the handlers, and its exception goes to the caller.
    if (ok) {
        ConfigureConnection(Connection, ConnectionText, name);
        Connection.Open();
    }
    return ok;
}

// Works over its own connection with no database selected, so it does not sit in the one it
// removes. An exception becomes false, with its text in FailureReason.
bool tZQ8BD_DriverMySQL::DropCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                             const std::string& Exercise, const std::string& Company,
                                             const std::string&) {
    TSqlConnection temp;
    ConfigureConnection(temp, ConnectionText, "");
    FailureReason.clear();
    try {
        temp.Open();
    } catch (const std::exception& e) {
        FailureReason = e.what();
        return false;
    }
    try {
        return RunScript(temp, "DROP DATABASE " + QuoteName(CompanyDatabaseName(ConnectionText, ProgramCode, Exercise,
                                                                                Company)));
    } catch (const std::exception& e) {
        FailureReason = e.what();
        return false;
    }
}

bool tZQ8BD_DriverMySQL::ServerCheckF4(TSqlConnection&, const std::string&) { return false; }
int tZQ8BD_DriverMySQL::ServerValueF5(TSqlConnection&, const std::string&) { return 0; }

// Zero means that no session was counted or that the question could not be answered, so it does
// not prove that the database is idle.
int tZQ8BD_DriverMySQL::CountDatabaseUsers(TSqlConnection& Connection, const std::string& ProgramCode,
                                           const std::string& ConnectionText, const std::string& Exercise,
                                           const std::string& Company, const std::string&) {
    try {
        TSqlQuery q(Connection);
        q.SQL = CountUsersSql(CompanyDatabaseName(ConnectionText, ProgramCode, Exercise, Company));
        q.Open();
        return q.Eof() ? 0 : int(q.Field(0).AsInt64());
    } catch (const std::exception&) {
        return 0;
    }
}

// MySQL has no statement to rename a database, so a new one is created and the tables are moved
// into it. Results: 0 done, 1 target not created, 3 source not opened, 4 trouble while moving the
// tables or dropping the source. The exercise stays the same; only program code and company
// change.
int tZQ8BD_DriverMySQL::RenameDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                       const std::string& Exercise, const std::string& Company,
                                       const std::string& NewProgramCode, const std::string& NewCompany,
                                       const std::string& Drive) {
    std::vector<std::string> tables;
    {
        // The block ends this connection before the tables are moved and the source database is
        // dropped.
        TSqlConnection src;
        ConnectCompanyDatabase(ConnectionText, ProgramCode, Exercise, Company, Drive, src);
        if (!src.Connected()) return 3;
        TSqlQuery q(src);
        // Only base tables are collected, as RENAME TABLE cannot carry a view into another
        // database.
        q.SQL = "SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'";
        q.Open();
        for (; !q.Eof(); q.Next()) tables.push_back(q.Field(0).AsString());
    }
    std::string source = CompanyDatabaseName(ConnectionText, ProgramCode, Exercise, Company);
    TSqlConnection target;
    // An existing target is never dropped: creating it fails and the rename stops.
    bool created = false;
    try {
        created = CreateCompanyDatabase(ConnectionText, NewProgramCode, Exercise, NewCompany, Drive, target);
    } catch (const std::exception&) {
        created = false;
    }
    if (!created) return 1;
    int result = 0;
    if (!tables.empty()) {
        // One statement moves all tables, so if one cannot be moved the server leaves them all in
        // the source. target sits in the new database, hence the bare names after TO: `old`.`A` TO
        // `A`,`old`.`B` TO `B`. With no tables the statement would be incomplete, which the test
        // above prevents.
        std::string sql = "RENAME TABLE ";
        for (size_t i = 0; i < tables.size(); ++i) {
            if (i) sql += ",";
            sql += QuoteName(source) + "." + QuoteName(tables[i]) + " TO " + QuoteName(tables[i]);
        }
        try {
            result = RunScript(target, sql) ? 0 : 4;
        } catch (const std::exception&) {
            result = 4;
        }
    }
    target.Close();
    // The source may go only after a successful move; otherwise it still holds the tables.
    if (result == 0 && !DropCompanyDatabase(ConnectionText, ProgramCode, Exercise, Company, Drive)) result = 4;
    return result;
}

// ---- table scripts ------------------------------------------------------------------------

namespace {

// Key code 0 is an ordinary column; 2 and 3 belong to the primary key, and 3 numbers itself. Type
// 1, key 0, length 5 and default 0 give "INT NOT NULL DEFAULT 0"; type 0, key 0, length 20 and a
// null default give "VARCHAR(20) DEFAULT ''". anyTable serves callers that have no table name.
std::string ColumnText(tZQ8BD_DriverMySQL& d, const std::string& table, const std::string& name, uint8_t type,
                       uint8_t key, uint16_t length, uint8_t decimals, const Variant& def, bool anyTable) {
    std::string t;
    switch (type) {
    case 0: t = "VARCHAR(" + UnsignedText(length) + ")"; break;
    case 1: case 2:
        // Without decimals the length decides: nine digits always fit in an INT, whose largest
        // value 2147483647 has ten, so from length 10 on BIGINT is used.
        if (decimals != 0) t = "DECIMAL(" + UnsignedText(length) + "," + UnsignedText(decimals) + ")";
        else t = length < 10 ? "INT" : "BIGINT";
        break;
    case 3: t = "DECIMAL(" + UnsignedText(length) + "," + UnsignedText(decimals) + ")"; break;
    case 4: t = "INT"; break;
    // P_NOMBRES of UWPLA is text because the PLANNING procedure pads and overwrites it by
    // character position.
    case 5: t = (UpperCase(name) == "P_NOMBRES" && (anyTable || UpperCase(table) == "UWPLA")) ? "LONGTEXT" : "LONGBLOB"; break;
    case 6: t = "DATE"; break;
    case 7: t = "TIME"; break;
    case 8: t = "DATETIME"; break;
    default: throw Exception("Falta caso de tipo");
    }
    // Only numeric types of ordinary columns are forced to NOT NULL. Key code 1 gets neither this
    // nor the empty-text default, so such a column may hold null.
    if (key == 0 && type >= 1 && type <= 4) t += " NOT NULL";
    if (key == 3) t += " NOT NULL AUTO_INCREMENT ";
    std::string q;
    // A null default on an ordinary text column means the empty string. The next test asks for a
    // default that is not null, so DEFAULT cannot be written twice.
    if (key == 0 && type == 0 && VarIsNull(def)) {
        d.QuoteValue(Variant(std::string()), q);
        t += " DEFAULT " + q;
    }
    // Primary key columns take no default, and type 5 is left out because MySQL refuses a literal
    // default on BLOB and TEXT columns.
    if (key != 2 && key != 3 && !VarIsNull(def) && !VarIsEmpty(def) && type != 5) {
        d.QuoteValue(def, q);
        t += " DEFAULT " + q;
    }
    return t;
}

std::string Replace(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

}  // namespace

// Phases is a set of bits: 1 writes the table, 2 the foreign keys and product objects around it, 3
// both. With separate calls a caller can create all tables first and add the foreign keys once the
// referenced tables exist. Script is overwritten, not extended.
void tZQ8BD_DriverMySQL::BuildTableScript(const tZQ8DefTaula& D, int Phases, std::string& Script) {
    Script.clear();
    const std::string& N = D.Name;
    if (Phases & 2) Script += ZQ8MySQLProductObjects(N, true);
    if (Phases & 1) {
        Script += "CREATE TABLE " + QuoteName(N) + " (" + CRLF;
        std::string keys;
        const tZQ8DefinicioCamps& f = *D.Fields;
        for (int i = 0; i < f.Count(); ++i) {
            const tZQ8DefinicioCamp& c = f.Items(i);
            Script += (i ? "," : "") + QuoteName(c.Name) + " " +
                      ColumnText(*this, N, c.Name, c.TypeCode, c.KeyKind, c.Length, c.Decimals, c.Default, false) +
                      CRLF;
            // Key columns are gathered in field order, which becomes the order of the primary key:
            // kind 2 on A and then on B gives "PRIMARY KEY (A,B)".
            if (c.KeyKind == 2 || c.KeyKind == 3) keys += (keys.empty() ? "" : ",") + c.Name;
        }
        if (!keys.empty()) Script += ",PRIMARY KEY (" + keys + ")" + CRLF;
        Script += ")" + CRLF;
        Script += "ENGINE = INNODB CHARACTER SET utf8 COLLATE utf8_spanish_ci;" + CRLF;
    }
    if (Phases & 2) {
        // Commas separate the entries, | divides local columns from the reference, ; separates
        // columns and a leading * asks for cascading deletes. On table T the entry "*A;B|P (X;Y)"
        // becomes constraint FOREIGN_KEY_TA_B with FOREIGN KEY (A,B), REFERENCES P (X,Y) and ON
        // DELETE CASCADE. Updates cascade with or without the star.
        std::string fk = D.ForeignKeys;
        size_t start = 0;
        while (!fk.empty() && start <= fk.size()) {
            size_t comma = fk.find(',', start);
            std::string e = fk.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // start moves on before the test for an empty entry, so the continue below cannot loop
            // for ever. After the last entry it lies beyond the end, which stops the loop.
            start = comma == std::string::npos ? fk.size() + 1 : comma + 1;
            if (e.empty()) continue;
            bool cascade = e[0] == '*';
            if (cascade) e.erase(0, 1);
            size_t bar = e.find('|');
            std::string local = e.substr(0, bar), ref = bar == std::string::npos ? "" : e.substr(bar + 1);
            Script += "ALTER TABLE " + N + CRLF;
            // The name is cut to 31 characters, 12 of them fixed, so table and columns have 19 in
            // which to differ. InnoDB wants constraint names unique within a database.
            Script += "ADD CONSTRAINT " + ("FOREIGN_KEY_" + N + Replace(local, ';', '_')).substr(0, 31) + CRLF;
            Script += "FOREIGN KEY (" + Replace(local, ';', ',') + ")" + CRLF;
            Script += "REFERENCES " + Replace(ref, ';', ',') + CRLF;
            Script += std::string(cascade ? "ON DELETE CASCADE" : "ON DELETE NO ACTION") + CRLF;
            Script += "ON UPDATE CASCADE;" + CRLF;
        }
        Script += ZQ8MySQLProductObjects(N, false);
    }
}

void tZQ8BD_DriverMySQL::ColumnType(const std::string& FieldName, uint8_t TypeCode, uint8_t KeyKind,
                                    uint16_t Length, uint8_t Decimals, const Variant& Default, int, std::string& Text) {
    // There is no table name to compare, so anyTable is true and P_NOMBRES becomes LONGTEXT
    // whatever table it belongs to.
    Text = ColumnText(*this, "", FieldName, TypeCode, KeyKind, Length, Decimals, Default, true);
}

// Returns SQL text with its quotes where needed. A date is written as the day alone, and kinds
// other than date, text and currency go through AsInteger.
void tZQ8BD_DriverMySQL::QuoteValue(const Variant& Value, std::string& Text) {
    switch (Value.VarType()) {
    case varDate: {
        int y = 0, m = 0, d = 0;
        DecodeDate(Value.AsDate(), y, m, d);
        char b[32];
        std::snprintf(b, sizeof b, "'%04d-%02d-%02d'", y, m, d);
        Text = b;
        return;
    }
    case varString: {
        std::string s = Value.AsString();
        std::string out;
        for (char c : s) {
            if (c == '\\') out += "\\\\";
            else if (c == '\'') out += "\\'";
            else if (c == '"') out += "\\\"";
            else out += c;
        }
        Text = "'" + out + "'";
        return;
    }
    case varCurrency: {
        int64_t raw = Value.AsCurrency().Raw;
        // Raw counts ten-thousandths. Negating in unsigned arithmetic also covers the smallest
        // 64-bit value, whose positive counterpart does not fit in int64_t.
        unsigned long long a = raw < 0 ? 0ull - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
        char b[48];
        // Built from integers, so the decimal point does not follow the locale. 125000 gives
        // "12.5000" and then "12.5"; 100000 gives "10.0000", loses zeros only as far as the point
        // and then the point itself, leaving "10".
        std::snprintf(b, sizeof b, "%s%llu.%04llu", raw < 0 ? "-" : "", a / 10000, a % 10000);
        std::string s = b;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        Text = s;
        return;
    }
    default:
        Text = std::to_string(Value.AsInteger());
        return;
    }
}

// ---- listings -------------------------------------------------------------------------

namespace {

// pattern has to arrive quoted, as the two pattern methods return it. Names are upper-cased before
// sorting, so the order does not depend on how the server stores their case.
std::vector<std::string> ShowDatabases(TSqlConnection& c, const std::string& pattern) {
    std::vector<std::string> names;
    TSqlQuery q(c);
    q.SQL = "SHOW DATABASES LIKE " + pattern;
    q.Open();
    for (; !q.Eof(); q.Next()) names.push_back(UpperCase(q.Field(0).AsString()));
    std::sort(names.begin(), names.end());
    return names;
}

// The name cut or padded to prefix + 16: exercise at prefix + 8, company at prefix + 13 (1-based).
bool Qualifies(const std::string& name, size_t prefixLength, std::string& exercise, std::string& company) {
    // Padding keeps both substr calls in range for short names. Without a prefix,
    // "ZQ8_BX_2024_0001" yields 2024 from offset 7 and 0001 from offset 12, counted from zero. The
    // digit test drops databases that match the LIKE pattern but follow another layout.
    std::string n = name;
    n.resize(prefixLength + 16, ' ');
    exercise = n.substr(prefixLength + 7, 4);
    company = n.substr(prefixLength + 12, 4);
    return ZQ8Funcions::IsAllDigits(exercise) && ZQ8Funcions::IsAllDigits(company);
}

}  // namespace

// Returns "2024\x010001\x01" for a company, the form ListCompanyNames takes as input. Connection
// may sit in any database, since SHOW DATABASES covers the server.
std::unique_ptr<TStringList> tZQ8BD_DriverMySQL::ListCompanies(const std::string& ConnectionText,
                                                               const std::string& ProgramCode, const std::string&,
                                                               TSqlConnection& Connection,
                                                               const std::string& Exercise) {
    auto list = std::make_unique<TStringList>();
    std::string prefix = DatabaseNamePrefix(ConnectionText);
    for (const auto& n : ShowDatabases(Connection, CompaniesPattern(prefix, ProgramCode, Exercise))) {
        std::string e, c;
        if (Qualifies(n, prefix.size(), e, c))
            list->Add(ZQ8Funcions::PadZero4(e) + "\x01" + ZQ8Funcions::PadZero4(c) + "\x01");
    }
    return list;
}

// With a company the server does the filtering. Without one, the companies are listed and their
// first four characters kept once each, so two companies of 2024 give a single "2024".
std::unique_ptr<TStringList> tZQ8BD_DriverMySQL::ListExercises(const std::string& ConnectionText,
                                                               const std::string& ProgramCode,
                                                               const std::string& Drive, TSqlConnection& Connection,
                                                               const std::string& Company) {
    auto list = std::make_unique<TStringList>();
    std::string prefix = DatabaseNamePrefix(ConnectionText);
    if (!Company.empty()) {
        for (const auto& n : ShowDatabases(Connection, ExercisesPattern(prefix, ProgramCode, Company))) {
            std::string e, c;
            if (Qualifies(n, prefix.size(), e, c)) list->Add(ZQ8Funcions::PadZero4(e));
        }
    } else {
        auto all = ListCompanies(ConnectionText, ProgramCode, Drive, Connection, "");
        for (int i = 0; i < all->Count(); ++i) {
            std::string e = (*all)[i].substr(0, 4);
            if (list->IndexOf(e) < 0) list->Add(e);
        }
    }
    list->Sort();
    return list;
}

// Replaces the entries of List with rows of exercise, company, name and OK, separated by \x01.
// Companies whose database cannot be read drop out, and the order is the one the server returns,
// so callers must not match rows to their former entries by position.
void tZQ8BD_DriverMySQL::ListCompanyNames(const std::string& ConnectionText, const std::string& ProgramCode,
                                          const std::string&, TSqlConnection& Connection, TStringList& List) {
    if (List.Count() == 0) return;
    // every entry, not only the first ten
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < List.Count(); ++i) {
        std::string s = List[i] + "\x01\x01";
        entries.emplace_back(ZQ8Funcions::PadZero4(ZQ8Funcions::NthField(s, 1, "\x01")),
                             ZQ8Funcions::PadZero4(ZQ8Funcions::NthField(s, 2, "\x01")));
    }
    const std::string prefix = DatabaseNamePrefix(ConnectionText);
    // Rows are collected completely before one is added to List, so an error halfway through
    // reading leaves no partial result there.
    auto read = [&](const std::vector<std::pair<std::string, std::string>>& some) {
        TSqlQuery q(Connection);
        q.SQL = CompanyNamesSql(prefix, ProgramCode, some);
        q.Open();
        std::vector<std::string> rows;
        for (; !q.Eof(); q.Next())
            rows.push_back(ZQ8Funcions::PadZero4(q.Field(0).AsString()) + "\x01" +
                           ZQ8Funcions::PadZero4(q.Field(1).AsString()) + "\x01" +
                           ZQ8Funcions::TrimBoth(q.Field(2).AsString()) + "\x01" +
                           ZQ8Funcions::TrimBoth(q.Field(3).AsString()));
        return rows;
    };
    List.Clear();
    try {
        for (const auto& row : read(entries)) List.Add(row);
    } catch (const std::exception&) {
        // One damaged database fails the whole union: read them one by one
        // and leave out those that cannot be read.
        List.Clear();
        for (const auto& entry : entries) {
            try {
                for (const auto& row : read({entry})) List.Add(row);
            } catch (const std::exception&) {
            }
        }
    }
}

std::unique_ptr<TStringList> tZQ8BD_DriverMySQL::ListDuplicates(const std::string&, const std::string&,
                                                                const std::string&, TSqlConnection&) {
    return std::make_unique<TStringList>();
}

// ---- product triggers, procedures, indexes and views --------------------------------------

namespace {

using Lines = std::vector<std::string>;

std::string Join(const Lines& l) {
    std::string out;
    for (const auto& x : l) out += x + CRLF;
    return out;
}

// One trigger per event, each framed by DELIMITER lines.
struct TriggerForm {
    std::string name, table;
    // oldPart takes the effect of a row back and newPart applies it.
    Lines oldPart, newPart;
    // With this set the script stays in | mode, so what follows has to bring its own DELIMITER
    // line or end its statements with |.
    bool trailingDelimiter = false;   // a further "DELIMITER |" after each
    bool leadingBlank = false;
    // Optional lines placed ahead of both parts. The function receives INSERT, UPDATE or DELETE
    // and may be left empty.
    std::function<Lines(const std::string& event)> extras;
};

// An insert applies newPart, a delete oldPart, and an update both with the old row first, so
// totals move by the difference: changing 30 to 50 takes off 30 and adds 50. The timing is BEFORE
// because extras may assign to NEW, which MySQL forbids in an AFTER trigger. The event is appended
// to the name, as in STK_WBMOVINSERT.
std::string Triggers(const TriggerForm& t) {
    Lines l;
    for (const char* e : {"INSERT", "UPDATE", "DELETE"}) {
        std::string E = e;
        if (t.leadingBlank) l.push_back("");
        // The body contains semicolons, so the statement end is switched to | for its length.
        l.push_back("DELIMITER |");
        l.push_back("CREATE TRIGGER " + t.name + E);
        l.push_back("BEFORE " + E);
        l.push_back("ON " + t.table);
        l.push_back("FOR EACH ROW");
        l.push_back("BEGIN");
        if (t.extras)
            for (const auto& x : t.extras(E)) l.push_back(x);
        if (E != "INSERT") l.insert(l.end(), t.oldPart.begin(), t.oldPart.end());
        if (E != "DELETE") l.insert(l.end(), t.newPart.begin(), t.newPart.end());
        l.push_back("END|");
        l.push_back("DELIMITER ;");
        if (t.trailingDelimiter) l.push_back("DELIMITER |");
    }
    return Join(l);
}

// A trigger with one timing, for YR's account lists.
std::string OneTrigger(const std::string& name, const std::string& timing, const std::string& table,
                       const Lines& body) {
    Lines l{"DELIMITER |", "CREATE TRIGGER " + name, timing + " ON " + table, "FOR EACH ROW", "BEGIN"};
    l.insert(l.end(), body.begin(), body.end());
    l.push_back("END|");
    l.push_back("DELIMITER ;");
    return Join(l);
}

// Procedures written with "END;" as their last line run framed here: split
// on ";" they would break apart at their first inner statement.
std::string Framed(Lines body) {
    // Only a last line that is exactly "END;" is changed; with any other ending the statement
    // would lack its | terminator.
    if (!body.empty() && body.back() == "END;") body.back() = "END|";
    Lines l{"DELIMITER |"};
    l.insert(l.end(), body.begin(), body.end());
    l.push_back("DELIMITER ;");
    return Join(l);
}

std::string Two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Writes the procedure that the BXASS triggers call with a positive amount to book and a negated
// one to take back. Month 3, side D and amount 100 add 100 to S_SUMA03_D, or to S_SUMI03_D if
// parserie is '_'. With parbanco '*' the balance S_SAL_BANC moves as well, up for D and down
// otherwise.
std::string SumaBX() {
    Lines l{"DELIMITER |",
            "CREATE  PROCEDURE suma",
            "(",
            "  IN  parmes      int,",
            "  IN  parimporte  decimal(13,2),",
            "  IN  parsubcnta  int,",
            "  IN  pardh       char,",
            "  IN  parserie    varchar(1),",
            "  IN  parbanco    char",
            ")",
            "  MODIFIES SQL DATA",
            "  DETERMINISTIC",
            "  SQL SECURITY INVOKER",
            "BEGIN",
            "  IF (parbanco='*') THEN",
            "    IF (pardh='D') THEN",
            "      UPDATE BXSBC",
            "      SET S_SAL_BANC=S_SAL_BANC+parimporte",
            "      WHERE S_NUMERO=parsubcnta;",
            "    ELSE",
            "      UPDATE BXSBC",
            "      SET S_SAL_BANC=S_SAL_BANC-parimporte",
            "      WHERE S_NUMERO=parsubcnta;",
            "    END IF;",
            "  END IF;"};
    // A column name cannot be a variable in plain procedure SQL, so the twelve months are written
    // out as one IF chain. COALESCE lets a column that is still null start from 0. A null month
    // matches no branch.
    auto months = [&](const std::string& base, const std::string& side) {
        for (int m = 1; m <= 12; ++m) {
            l.push_back(std::string(m == 1 ? "IF" : "ELSEIF") + " (parmes=" + std::to_string(m) + ") THEN");
            std::string col = base + Two(m) + "_" + side;
            l.push_back("  UPDATE BXSBC");
            l.push_back("  SET " + col + " = COALESCE(" + col + ",0)+parimporte");
            l.push_back("  WHERE S_NUMERO=parsubcnta;");
        }
        l.push_back("END IF;");
    };
    auto block = [&](const std::string& base) {
        l.push_back("IF (pardh='D') THEN");
        months(base, "D");
        l.push_back("ELSE ");
        months(base, "H");
        l.push_back("END IF;");
    };
    l.push_back("IF (parserie='_') THEN");
    block("S_SUMI");
    l.push_back("ELSE ");
    block("S_SUMA");
    l.push_back("END IF;");
    l.push_back("END|");
    l.push_back("DELIMITER ;  ");
    l.push_back(";");
    return Join(l);
}

// A simpler suma for YRSBC: one total per side instead of twelve, with rows found by S_NUMERO
// together with S_NUMCOM. It has the same name as the procedure of SumaBX but other parameters, so
// the two cannot live in one database.
std::string SumaYR() {
    const std::string where = "      WHERE (S_NUMERO=parsubcnta) AND (S_NUMCOM=parcomuni);";
    Lines l{"DELIMITER |",
            "CREATE  PROCEDURE suma",
            "(",
            "  IN  parcomuni   int,",
            "  IN  parimporte  decimal(13,2),",
            "  IN  parsubcnta  int,",
            "  IN  pardh       char,",
            "  IN  parbanco    char",
            ")",
            "  MODIFIES SQL DATA",
            "  DETERMINISTIC",
            "  SQL SECURITY INVOKER",
            "BEGIN",
            "  IF (parbanco='*') THEN",
            "    IF (pardh='D') THEN",
            "      UPDATE YRSBC",
            "      SET S_SAL_BANC=S_SAL_BANC+parimporte",
            where,
            "    ELSE",
            "      UPDATE YRSBC",
            "      SET S_SAL_BANC=S_SAL_BANC-parimporte",
            where,
            "    END IF;",
            "  END IF;",
            "IF (pardh='D') THEN",
            "  UPDATE YRSBC",
            "  SET S_SUMA_D = COALESCE(S_SUMA_D,0)+parimporte",
            "  WHERE (S_NUMERO=parsubcnta) AND (S_NUMCOM=parcomuni);",
            "ELSE ",
            "  UPDATE YRSBC",
            "  SET S_SUMA_H = COALESCE(S_SUMA_H,0)+parimporte",
            "  WHERE (S_NUMERO=parsubcnta) AND (S_NUMCOM=parcomuni);",
            "END IF;",
            "END|",
            "DELIMITER ;  ",
            ";"};
    return Join(l);
}

// CANAL 'P' adds IMPBI to WBPRO; any other value adds IMPBI and IMPBEN to WBCLI. The sign of the
// amount chooses the limit: upwards a total stops at 9999999999.99, downwards at -999999999.99. So
// 9999999990.00 plus 20 ends at 9999999999.99.
std::string ModifWbFac() {
    Lines l{"CREATE PROCEDURE MODIFWBFAC (", " CANAL  CHAR,", " NUMCLI INT,", " NUMPRO INT,", " IMPBI  DECIMAL(16,2),",
            " IMPBEN DECIMAL(16,2))", " BEGIN", "  IF (CANAL='P') THEN",
            "    IF (IMPBI>=0) THEN",
            "      UPDATE WBPRO SET P_COMP_ANU=LEAST(COALESCE(P_COMP_ANU,0)+IMPBI,9999999999.99) WHERE P_NUMERO=NUMPRO;",
            "    ELSE",
            "      UPDATE WBPRO SET P_COMP_ANU=GREATEST(COALESCE(P_COMP_ANU,0)+IMPBI,-999999999.99) WHERE P_NUMERO=NUMPRO;",
            "    END IF;", "  ELSE",
            "    IF (IMPBI>=0) THEN",
            "      UPDATE WBCLI SET C_FAC_ANUA=LEAST(COALESCE(C_FAC_ANUA,0)+IMPBI,9999999999.99) WHERE C_NUMERO=NUMCLI;",
            "    ELSE",
            "      UPDATE WBCLI SET C_FAC_ANUA=GREATEST(COALESCE(C_FAC_ANUA,0)+IMPBI,-999999999.99) WHERE C_NUMERO=NUMCLI;",
            "    END IF;",
            "    IF (IMPBEN>=0) THEN",
            "      UPDATE WBCLI SET C_BENEFI=LEAST(COALESCE(C_BENEFI,0)+IMPBEN,9999999999.99) WHERE C_NUMERO=NUMCLI;",
            "    ELSE",
            "      UPDATE WBCLI SET C_BENEFI=GREATEST(COALESCE(C_BENEFI,0)+IMPBEN,-999999999.99) WHERE C_NUMERO=NUMCLI;",
            "    END IF;", "  END IF;", "END;"};
    return Framed(l);
}

// Rebuilds UWPLA from UWHAB: one row per room, and per room type one row with an empty P_NUM_HAB
// for the free counts. A type with 12 rooms gets "12" right-aligned in 10 characters, repeated up
// to 10*366*2 = 7320. The text has no opening DELIMITER line, so it must follow Planning(), which
// leaves | in force.
std::string RecPlan() {
    // The update of UWREL changes no value but fires its triggers, which book the rows again.
    // While I_REC_PLAN is 1, PLANNING skips calls with DEL=1: the rebuilt rows hold nothing to
    // take back, and without the flag the old half of each update would cancel the new half.
    Lines l{"CREATE  PROCEDURE REC_PLAN(IN APLICAREL int)",
            "MODIFIES SQL DATA",
            "SQL SECURITY INVOKER",
            "SALIDA:",
            "BEGIN",
            "DECLARE S INT;",
            "DELETE FROM UWPLA;",
            "INSERT INTO UWPLA (P_TIP_HAB,P_NUM_HAB,P_ZONA,P_PREFER,P_NOMBRES) SELECT H_TIPO,H_NUMERO,H_ZONA,H_PREFER,'' "
            "FROM UWHAB;",
            "INSERT INTO UWPLA (P_TIP_HAB,P_NUM_HAB,P_PLANING,P_ZONA,P_PREFER)",
            "SELECT H_TIPO,'',LPAD('',10*366*2,LPAD(CONCAT('',(COUNT(*))),10,' ')),'',9999 FROM UWHAB GROUP BY H_TIPO;",
            "COMMIT;",
            "IF (APLICAREL=0) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "UPDATE UWINI SET I_REC_PLAN=1;",
            "UPDATE UWREL SET R_USUARIO=R_USUARIO;",
            "UPDATE UWINI SET I_REC_PLAN=0;",
            "COMMIT;",
            "END|",
            "DELIMITER ;"};
    return Join(l);
}

// Stock movements. The store and lot rows are reached through the key the
// insert of the row uses (ON DUPLICATE KEY), so their updates hit exactly the
// row of that article and store, or article and lot.
std::string ModifWbLin() {
    // With either of these places an article gets no change to its stock on hand or lots, though
    // its yearly and monthly totals still move. For an unknown article UBICACIO is null and the
    // test does not hold either.
    const std::string located = "(UBICACIO<>'00000') AND (UBICACIO<>'00 00')";
    // The sign of CANTIDAD decides between booking and taking back. Boxes arrive as text, and a
    // WBLIN delete puts '-' in front: '3' comes as '-3', '-3' as '--3', which is cut to '3', and
    // an empty text as '-', which counts as 0. Documents dated before the exercise are ignored
    // unless CANAL is C1, P1, OC or OS. For OS, 10 with DTO 5 becomes 10.5, rounded to I_DEC_CANT
    // decimals.
    Lines l{"CREATE PROCEDURE MODIFWBLIN",
            "(",
            "IN CANAL    CHAR(2),",
            "IN SERIE    CHAR,",
            "IN CODIGO   CHAR(13),",
            "IN FECH_DOC DATE,",
            "IN ALMACEN_E  INT,",
            "IN ALMACEN_S  INT,",
            "IN PARTIDA  CHAR(13),",
            "IN ST_STOCK INT,",
            "IN CANTIDAD DECIMAL(13,4),",
            "IN DTO DECIMAL(5,2),",
            "IN PARCAJAS    CHAR(13)",
            ")",
            "SALIDA: BEGIN",
            "DECLARE EJERCICIO INT;",
            "DECLARE DECCANT INT;",
            "DECLARE MES INT;",
            "DECLARE SMES CHAR(5);",
            "DECLARE UBICACIO CHAR(5);",
            "DECLARE CAJAS INT;",
            "DECLARE ESCAJAS CHAR;",
            "DECLARE ESTRAZA CHAR(1);",
            "DECLARE SCAMPO CHAR(20);",
            "DECLARE ACODIGO CHAR(13);",
            "IF (CODIGO IS NULL) OR (CODIGO='0') OR (CODIGO='') THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (CANAL='C@') OR (CANAL='C0') OR (CANAL='P0') THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "SELECT I_EJERCIC,I_DEC_CANT,I_CAN_CAJ,I_TRAZABI FROM WBINI INTO EJERCICIO,DECCANT,ESCAJAS,ESTRAZA;",
            "IF (COALESCE(ESCAJAS,'')<>'S') THEN",
            "  SET CAJAS=0;",
            "ELSE",
            "  IF (LEFT(PARCAJAS,2)='--') THEN",
            "    SET PARCAJAS=SUBSTRING(PARCAJAS FROM 3);",
            "  END IF;",
            "  IF (PARCAJAS IS NULL) OR (TRIM(PARCAJAS)='') OR (TRIM(PARCAJAS)='-') THEN",
            "    SET PARCAJAS='0';",
            "  END IF;",
            "  SET CAJAS=0+PARCAJAS;",
            "END IF;",
            "IF (COALESCE(ESTRAZA,'')<>'S') THEN",
            "  SET PARTIDA='';",
            "END IF;",
            "SELECT A_UBICACIO,A_CODIGO FROM WBART WHERE A_CODIGO=CODIGO INTO UBICACIO,ACODIGO;",
            "IF NOT (CANAL IN ('C1','P1','OC','OS')) THEN",
            "  IF (YEAR(FECH_DOC)<EJERCICIO) THEN",
            "    LEAVE SALIDA;",
            "  END IF;",
            "END IF;",
            "SET MES=MONTH(FECH_DOC);",
            "IF (CANAL='OS') THEN",
            "  SET CANTIDAD=ROUND((CANTIDAD*(1+(DTO/100))), DECCANT);",
            "END IF;"};
    auto months = [&](const std::string& base) {
        for (int m = 1; m <= 12; ++m) {
            l.push_back(std::string(m == 1 ? "  IF" : "  ELSEIF") + " (MES=" + std::to_string(m) + ") THEN");
            std::string col = base + Two(m);
            l.push_back("    UPDATE WBART SET " + col + "=" + col + "+CANTIDAD WHERE A_CODIGO=CODIGO;");
        }
        l.push_back("  END IF;");
    };
    // CAJAS is 0 unless I_CAN_CAJ is 'S', so without box counting these updates do nothing.
    auto boxes = [&](const std::string& col, const std::string& op) {
        l.push_back("    IF (CAJAS<>0) THEN");
        l.push_back("      UPDATE WBART SET " + col + "=" + col + op + "CAJAS WHERE A_CODIGO=CODIGO;");
        l.push_back("    END IF;");
    };
    // outgoing
    l.push_back("IF (CANAL='C1') OR ((CANAL='OS') AND (ST_STOCK=4)) THEN");
    l.push_back("  UPDATE WBART SET A_SAL_PEND=A_SAL_PEND+CANTIDAD WHERE A_CODIGO=CODIGO;");
    l.push_back("ELSEIF (CANAL IN ('C2','C3')) OR ((CANAL IN ('C4','C5','OS')) AND (ST_STOCK=1)) THEN");
    l.push_back("  IF " + located + " THEN");
    boxes("A_CAJ_EXI", "-");
    l.push_back("    UPDATE WBART SET A_EXISTEN=A_EXISTEN-CANTIDAD WHERE A_CODIGO=CODIGO;");
    l.push_back("  END IF;");
    l.push_back("  UPDATE WBART SET A_SAL_ANU=A_SAL_ANU+CANTIDAD WHERE A_CODIGO=CODIGO;");
    boxes("A_CAJ_SAL", "+");
    months("A_SAL_M");
    l.push_back("END IF;");
    // incoming
    l.push_back("IF (CANAL='P1') OR ((CANAL='OC') AND (ST_STOCK=2)) THEN");
    // Pending entries are held at zero or above; stock and yearly totals are not touched in this
    // branch.
    l.push_back("  UPDATE WBART SET A_ENT_PEND=GREATEST(A_ENT_PEND+CANTIDAD,0) WHERE A_CODIGO=CODIGO;");
    l.push_back("ELSEIF (CANAL IN ('P2','P3')) OR ((CANAL='OC') AND (ST_STOCK=1)) THEN");
    l.push_back("  IF " + located + " THEN");
    boxes("A_CAJ_EXI", "+");
    l.push_back("    UPDATE WBART SET A_EXISTEN=A_EXISTEN+CANTIDAD WHERE A_CODIGO=CODIGO;");
    l.push_back("  END IF;");
    boxes("A_CAJ_ENT", "+");
    l.push_back("  UPDATE WBART SET A_ENT_ANU=A_ENT_ANU+CANTIDAD WHERE A_CODIGO=CODIGO;");
    months("A_ENT_M");
    // MA without an exit store corrects the stock and notes the same amount in A_SAL_REG, while
    // yearly and monthly totals stay as they are.
    l.push_back("ELSEIF (CANAL='MA') AND (ALMACEN_S IS NULL) THEN");
    l.push_back("  IF " + located + " THEN");
    boxes("A_CAJ_EXI", "+");
    l.push_back("    UPDATE WBART SET A_EXISTEN=A_EXISTEN+CANTIDAD WHERE A_CODIGO=CODIGO;");
    l.push_back("    UPDATE WBART SET A_SAL_REG=A_SAL_REG+CANTIDAD WHERE A_CODIGO=CODIGO;");
    l.push_back("  END IF;");
    l.push_back("END IF;");
    // stores
    l.push_back("IF (CANAL IN ('C2','C3','P2','P3','MA')) OR ((CANAL IN ('C4','C5','OS','OC')) AND (ST_STOCK=1)) THEN");
    l.push_back("  IF (ALMACEN_E>0) AND (CODIGO=ACODIGO) THEN");
    // This insert only makes sure that the row exists with zeros; the next one then meets a
    // duplicate and adds. For a new article and store with quantity 5 the stock goes to 0 and then
    // to 5. Without the first step the row would be created at 0 and the 5 lost. The values follow
    // the column order of WBSMA, as no columns are named.
    l.push_back("    INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_E,0,0,0,0)     ON DUPLICATE KEY UPDATE Y_SAL_ANU=Y_SAL_ANU;");
    l.push_back("    IF (CANAL='MA') THEN");
    l.push_back("      INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_E,0,0,0,0) ON DUPLICATE KEY UPDATE Y_EXISTEN=Y_EXISTEN+CANTIDAD;");
    l.push_back("    ELSE");
    l.push_back("      INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_E,0,0,0,0) ON DUPLICATE KEY UPDATE "
                "Y_EXISTEN=Y_EXISTEN+CANTIDAD,Y_ENT_ANU=Y_ENT_ANU+CANTIDAD;");
    l.push_back("    END IF;");
    l.push_back("  END IF;");
    // Both stores are handled in one call, so MA with an entry and an exit store takes the
    // quantity from one and gives it to the other without touching their yearly totals.
    l.push_back("  IF (ALMACEN_S>0) AND (CODIGO=ACODIGO) THEN");
    l.push_back("    INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_S,0,0,0,0)     ON DUPLICATE KEY UPDATE Y_SAL_ANU=Y_SAL_ANU;");
    l.push_back("    IF (CANAL='MA') THEN");
    l.push_back("      INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_S,0,0,0,0) ON DUPLICATE KEY UPDATE Y_EXISTEN=Y_EXISTEN-CANTIDAD;");
    l.push_back("    ELSE");
    l.push_back("      INSERT INTO WBSMA VALUES (CODIGO,ALMACEN_S,0,0,0,0) ON DUPLICATE KEY UPDATE "
                "Y_EXISTEN=Y_EXISTEN-CANTIDAD,Y_SAL_ANU=Y_SAL_ANU+CANTIDAD;");
    l.push_back("    END IF;");
    l.push_back("  END IF;");
    l.push_back("END IF;");
    // lots
    const std::string incoming =
        "(CANAL IN ('P2','P3')) OR ((CANAL='MA') AND (ALMACEN_S IS NULL)) OR ((CANAL='OC') AND (ST_STOCK=1))";
    l.push_back("IF (PARTIDA<>'') AND " + located + " AND (CODIGO=ACODIGO) THEN");
    // Lots use the same two steps. The document date is stored only when an entry creates the row;
    // a row first made by an exit or a negative adjustment has a null date, and later movements do
    // not fill it.
    l.push_back("  IF (CANAL IN ('P2','P3')) OR ((CANAL='MA') AND (ALMACEN_S IS NULL) AND (CANTIDAD>0)) OR "
                "((CANAL='OC') AND (ST_STOCK=1)) THEN");
    l.push_back("    INSERT INTO WBPAR VALUES (CODIGO,PARTIDA,FECH_DOC,0,0)     ON DUPLICATE KEY UPDATE Z_EXISTEN=Z_EXISTEN;");
    l.push_back("  ELSE");
    l.push_back("    INSERT INTO WBPAR VALUES (CODIGO,PARTIDA,NULL,0,0)     ON DUPLICATE KEY UPDATE Z_EXISTEN=Z_EXISTEN;");
    l.push_back("  END IF;");
    l.push_back("  IF " + incoming + " THEN");
    l.push_back("    INSERT INTO WBPAR VALUES (CODIGO,PARTIDA,NULL,0,0) ON DUPLICATE KEY UPDATE Z_EXISTEN=Z_EXISTEN+CANTIDAD;");
    l.push_back("  ELSEIF (CANAL IN ('C2','C3')) OR ((CANAL IN ('C4','C5','OS')) AND (ST_STOCK=1)) THEN");
    l.push_back("    INSERT INTO WBPAR VALUES (CODIGO,PARTIDA,NULL,0,0) ON DUPLICATE KEY UPDATE Z_EXISTEN=Z_EXISTEN-CANTIDAD;");
    l.push_back("  END IF;");
    l.push_back("END IF;");
    l.push_back("END;");
    return Framed(l);
}

// Keeps the average purchase price A_P_C_PROM. It needs A_EXISTEN as it was before the movement,
// so it has to run ahead of MODIFWBLIN. 10 in stock at 2.00 plus 5 bought at 3.50 give
// (20+17.5)/15 = 2.50; taking those 5 back gives (37.5-17.5)/10 = 2.00.
std::string ModifPcp() {
    const std::string clamp = "IF (TMP>9999999.9999) THEN SET TMP=9999999.9999; END IF;";
    // CANT0 is 1 for a new row and -1 for an old one, and it replaces a quantity of 0 in the sum,
    // so a line with only a price still shifts the value: 10 at 2.00 with price 5 give (20+5)/10 =
    // 2.50. With no stock or no average yet, the price itself becomes the average. The same
    // happens when stock and quantity cancel out, which avoids a division by zero.
    Lines l{"CREATE PROCEDURE MODIFPCP (",
            "IN CANAL  CHAR(2),",
            "IN CODIGO CHAR(13),",
            "IN FECH_DOC DATE,",
            "IN TIPO_IVA INT,",
            "IN CANT   DECIMAL(14,4),",
            "IN PRECIO DECIMAL(14,4),",
            "IN DTOLIN DECIMAL(7,2),",
            "IN DTOGEN DECIMAL(7,2),",
            "IN CANT0  INT",
            ")",
            "SALIDA: BEGIN",
            "DECLARE EJERCICIO INT;",
            "DECLARE EXISTEN DECIMAL(16,4);",
            "DECLARE EXISTENCAJ DECIMAL(16,4);",
            "DECLARE PCP DECIMAL(16,4);",
            "DECLARE TMP DECIMAL(16,4);",
            "DECLARE UBICACIO CHAR(5);",
            "DECLARE DECPU INT;",
            "IF NOT ((CANAL='P2') OR (CANAL='P3') OR ((CANAL='OC') AND (TIPO_IVA=9) AND (CANT<>0))) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (CODIGO IS NULL) OR (CODIGO='0') OR (CODIGO='') THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "SELECT A_EXISTEN,A_CAJ_EXI,A_UBICACIO,A_P_C_PROM FROM WBART WHERE A_CODIGO=CODIGO INTO "
            "EXISTEN,EXISTENCAJ,UBICACIO,PCP;",
            "IF (UBICACIO='00000') OR (UBICACIO='00 00') THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "SELECT I_EJERCIC, I_DEC_PREC FROM WBINI INTO EJERCICIO,DECPU;",
            "IF (YEAR(FECH_DOC)<EJERCICIO) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (DTOLIN=99) THEN",
            "  SET DTOLIN=100;",
            "END IF;",
            "IF (CANAL='P2') OR (CANAL='P3') THEN",
            "  SET PRECIO=PRECIO-(PRECIO*DTOLIN/100);",
            "  IF (CANT<>0) THEN",
            "    SET PRECIO=PRECIO-(PRECIO*DTOGEN/100);",
            "  END IF;",
            "END IF;",
            "IF ((PCP=0) OR (EXISTEN<=0)) AND (CANT<>0) THEN",
            "  SET PCP=ROUND(PRECIO,DECPU);",
            "  IF (PCP>9999999.9999) THEN SET PCP=9999999.9999; END IF;",
            "  IF (PCP<-999999.9999) THEN SET PCP=-999999.9999; END IF;",
            "  UPDATE WBART SET A_P_C_PROM=PCP WHERE A_CODIGO=CODIGO;",
            "END IF;",
            "IF (EXISTEN<>0) THEN",
            "  IF (EXISTEN+CANT=0) THEN",
            "    UPDATE WBART SET A_P_C_PROM=ROUND(PRECIO,DECPU) WHERE A_CODIGO=CODIGO;",
            "    LEAVE SALIDA;",
            "  END IF;",
            "  IF (CANT=0) AND (PRECIO<>0) THEN",
            "    SET TMP=CANT0;",
            "  ELSE",
            "    SET TMP=CANT;",
            "  END IF;",
            "  SET TMP=ROUND((EXISTEN*PCP+TMP*PRECIO) / (EXISTEN+CANT),DECPU);",
            "  " + clamp,
            "  IF (TMP<-999999.9999) THEN SET TMP=-999999.9999; END IF;",
            "  UPDATE WBART SET A_P_C_PROM=TMP WHERE A_CODIGO=CODIGO;",
            "END IF;",
            "END;"};
    return Framed(l);
}

// Room planning: 10 characters a day over 732 days from 1 January of the
// exercise; names 30 characters a day; free-room rows hold right-aligned counts.
std::string Planning() {
    // DEL=1 frees days and DEL=0 books them; a negative CANT_HAB swaps the two. Days run from FI
    // up to but not including FF, so the day of departure stays free: 3 to 5 January gives FI=2
    // and FF=4, and 20 characters are written from position 21. Periods reaching over an edge are
    // cut to 0 and 731, and those wholly outside leave at once.
    Lines l{"DELIMITER |",
            "CREATE PROCEDURE PLANNING",
            "(",
            "IN DEL       int,",
            "IN FECH_INI  date,",
            "IN FECH_FIN  date,",
            "IN TIPO_HAB  varchar(2),",
            "IN NUM_HAB   varchar(4),",
            "IN CANT_HAB  int,",
            "IN SIG_RES   varchar(1),",
            "IN NUM_RES   int,",
            "IN LIN_RES   int,",
            "IN STATUS    varchar(1),",
            "IN STAT_HAB  varchar(1),",
            "IN NOMBRE    varchar(30)",
            ")",
            "MODIFIES SQL DATA",
            "SQL SECURITY INVOKER",
            "SALIDA:",
            "BEGIN",
            "DECLARE ANYO int;",
            "DECLARE FI int;",
            "DECLARE FF int;",
            "DECLARE Q int;",
            "DECLARE S int;",
            "DECLARE T varchar(2);",
            "DECLARE P varchar(7320);",
            "DECLARE REF varchar(7320);",
            "DECLARE MNOM longtext;",
            "DECLARE NUM_HAB_NUL varchar(4);",
            "IF (CANT_HAB<0) THEN",
            "  IF (DEL=0) THEN",
            "    SET DEL=1;",
            "    SET NOMBRE='';",
            "  ELSE",
            "    SET DEL=0;",
            "    SET NUM_HAB=NUM_HAB_NUL;",
            "  END IF;",
            "  SET CANT_HAB=-CANT_HAB;",
            "END IF;",
            "IF ((CANT_HAB=0) AND (NUM_HAB IS NULL)) OR (FECH_INI IS NULL) OR (FECH_FIN IS NULL) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "SELECT I_EJERCIC,I_REC_PLAN FROM UWINI INTO ANYO,S;",
            "IF (DEL=1) AND (S<>0) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "SET FI=DATEDIFF(FECH_INI,MAKEDATE(ANYO,1));",
            "SET FF=DATEDIFF(FECH_FIN,MAKEDATE(ANYO,1));",
            "IF (FI<0) THEN",
            "  SET FI=0;",
            "END IF;",
            "IF (FI>731) OR (FF<=0) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (FF>731) THEN",
            "  SET FF=731;",
            "END IF;",
            "IF (FF<FI) THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (COALESCE(STAT_HAB,'')='') THEN",
            "  SET STAT_HAB=STATUS;",
            "END IF;",
            "IF (STAT_HAB='A') THEN",
            "  LEAVE SALIDA;",
            "END IF;",
            "IF (NUM_HAB IS NOT NULL) AND (NUM_HAB<>'') THEN",
            "  SELECT P_PLANING,P_TIP_HAB,P_NOMBRES FROM UWPLA WHERE P_NUM_HAB=NUM_HAB INTO P,T,MNOM;",
            "  IF (DEL=1) THEN",
            "    SET REF=REPEAT(' ',10);",
            "  ELSE",
            "    SET REF=CONCAT(LPAD(COALESCE(SIG_RES,''),1,' '),LPAD(COALESCE(NUM_RES,''),5,' '),"
            "LPAD(COALESCE(LIN_RES,''),3,' '),LPAD(COALESCE(STAT_HAB,''),1,' '));",
            "  END IF;",
            "  SET P=RPAD(COALESCE(P,''),7320,' ');",
            "  SET P=INSERT(P,FI*10+1,(FF-FI)*10,REPEAT(REF,FF-FI));",
            "  SET MNOM=RPAD(COALESCE(MNOM,''),21960,' ');",
            "  SET MNOM=INSERT(MNOM,FI*30+1,(FF-FI)*30,REPEAT(RPAD(COALESCE(NOMBRE,''),30,' '),FF-FI));",
            "  UPDATE UWPLA SET P_PLANING=P,P_NOMBRES=MNOM WHERE P_NUM_HAB=NUM_HAB;",
            "  SET CANT_HAB=1;",
            "ELSE",
            "  SET T=TIPO_HAB;",
            "END IF;",
            "SET P=NULL;",
            "SELECT P_PLANING FROM UWPLA WHERE (P_NUM_HAB='') AND (P_TIP_HAB=T) INTO P;",
            "SET P=RPAD(COALESCE(P,''),7320,' ');",
            "SET S=FI;",
            "WHILE (S<FF) DO",
            "  SET Q=IF(TRIM(SUBSTRING(P,S*10+1,10))='',0,CAST(TRIM(SUBSTRING(P,S*10+1,10)) AS SIGNED));",
            "  IF (DEL=1) THEN",
            "    SET Q=Q+CANT_HAB;",
            "  ELSE",
            "    SET Q=Q-CANT_HAB;",
            "  END IF;",
            "  SET P=INSERT(P,S*10+1,10,LPAD(CONCAT('',Q),10,' '));",
            "  SET S=S+1;",
            "END WHILE;",
            "UPDATE UWPLA SET P_PLANING=P WHERE (P_NUM_HAB='') AND (P_TIP_HAB=T);",
            "END|",
            "DELIMITER ;",
            "DELIMITER |"};
    // With a room number, the room's own row is overwritten first and CANT_HAB becomes 1. The
    // count row of the room type then rises by CANT_HAB for each freed day and falls for each
    // booked one. The closing "DELIMITER |" is the opening that RecPlan() lacks.
    return Join(l);
}

// Only rows marked '*' that have both account and amount count. The OLD side subtracts and the NEW
// side adds, so setting or clearing the mark in an update moves S_SAL_N43 by the whole amount.
// With yr the row is matched by S_NUMCOM as well.
Lines N43(const std::string& side, bool yr) {
    std::string sign = side == "OLD" ? "-(OLD.N_IMPORTE)" : "+NEW.N_IMPORTE";
    Lines l{"IF ((" + side + ".N_MARCA='*') AND (NOT (" + side + ".N_SUBCNTA IS NULL)) AND (NOT (" + side +
            ".N_IMPORTE IS NULL))) THEN"};
    if (yr)
        l.push_back("UPDATE YRSBC SET S_SAL_N43=COALESCE(S_SAL_N43,0)" + sign + " WHERE (S_NUMERO=" + side +
                    ".N_SUBCNTA) AND (S_NUMCOM=" + side + ".N_NUMCOM);");
    else
        l.push_back("UPDATE BXSBC SET S_SAL_N43=COALESCE(S_SAL_N43,0)" + sign + " WHERE S_NUMERO=" + side + ".N_SUBCNTA;");
    l.push_back("END IF;");
    return l;
}

// Builds the CALL in the parameter order of the PLANNING procedure; p is the column prefix, R_ for
// UWREL and O_ for UWMOV. The old row frees its days with an empty name, the new one books them.
Lines Planning(const std::string& side, const std::string& p) {
    bool old = side == "OLD";
    return {"CALL PLANNING(" + std::string(old ? "1" : "0") + "," + side + "." + p + "F_ENTRADA," + side + "." + p +
            "F_SALIDA," + side + "." + p + "HAB_TIPO," + side + "." + p + "HAB_NUM," + side + "." + p + "HAB_CANT," +
            side + "." + p + "SIGNO," + side + "." + p + "NUMERO," + side + "." + p + "LINEA," + side + "." + p +
            "STATUS," + side + "." + p + "STAT_HAB," + (old ? std::string("''") : side + "." + p + "NOMBRE") + ");"};
}

}  // namespace

// BuildTableScript calls this on both sides of the CREATE TABLE. Procedures may come first, as
// MySQL accepts them before the tables in their bodies exist; triggers, indexes and views need
// their tables and come after. A table not listed yields an empty text.
std::string ZQ8MySQLProductObjects(const std::string& T, bool BeforeTable) {
    if (BeforeTable) {
        if (T == "WBFAC") return ModifWbFac();
        // The triggers on WBLIN, WBMOV and WBTIK call these two procedures at run time, so both
        // have to be there before rows are written to those tables.
        if (T == "WBSMA") return ModifWbLin() + ModifPcp();
        return "";
    }
    if (T == "BXASS") {
        TriggerForm t{"ACT_A_CODIGOBD", "BXASS",
                      {"call suma(MONTH(OLD.A_FECHA),-OLD.A_IMPORTE,OLD.A_SUBCNTA,OLD.A_DEB_HAB,OLD.A_NUM_DOCS,OLD.A_BANCO);"},
                      {"call suma(MONTH(NEW.A_FECHA),NEW.A_IMPORTE,NEW.A_SUBCNTA,NEW.A_DEB_HAB,NEW.A_NUM_DOCS,NEW.A_BANCO);"},
                      true, false, nullptr};
        // On insert and update a_codigobd follows a_codigo: 'V' becomes 'A', a blank or null
        // becomes 'Z', and anything else is copied. A delete has no NEW row, so the lines must be
        // left out there.
        t.extras = [](const std::string& e) -> Lines {
            if (e == "DELETE") return {};
            return {"  IF NEW.a_codigo='V' THEN", "    SET NEW.a_codigobd='A';", "  ELSEIF NEW.a_codigo=' ' THEN",
                    "    SET NEW.a_codigobd='Z';", "  ELSEIF (NEW.a_codigo IS NULL) THEN", "    SET NEW.a_codigobd='Z';",
                    "  ELSE", "    SET NEW.a_codigobd=NEW.a_codigo;", "  END IF;"};
        };
        return SumaBX() + "CREATE INDEX BXASS_SBC ON BXASS (A_SUBCNTA);" + CRLF + Triggers(t);
    }
    if (T == "BXVEV") return "CREATE INDEX BXVEV_SBC ON BXVEV (V_SUBCNTA,V_FECHA_VN,V_ID);" + CRLF;
    if (T == "BXVEP") return "CREATE INDEX BXVEP_SBC ON BXVEP (V_SUBCNTA,V_FECHA_VN,V_ID);" + CRLF;
    if (T == "BXAMR") return "CREATE INDEX BXAMR_SBC ON BXAMR (M_SCTA_INV,M_FECHA_AM,M_ID);" + CRLF;
    if (T == "BXN43" || T == "YRN43") {
        bool yr = T == "YRN43";
        return Triggers({"ACT_S_SAL_N43", T, N43("OLD", yr), N43("NEW", yr), true, false, nullptr});
    }
    if (T == "WBMOV") {
        TriggerForm mov{"STK_WBMOV", "WBMOV",
                        // Each side takes its own row's exit store (adjustments have none):
                        // an insert and the delete of the same row are exact opposites.
                        {"CALL MODIFWBLIN (OLD.O_CANAL,OLD.O_SERIE,OLD.O_CODIGO,OLD.O_FECH_DOC,OLD.O_ALMACEN_E,"
                         "IF(OLD.O_CANAL='MA',NULL,OLD.O_ALMACEN_S),"
                         "OLD.O_PARTIDA,OLD.O_ST_STOCK,-OLD.O_CANTIDAD,0,CAST(-OLD.O_CAJAS AS CHAR(13)));"},
                        {"CALL MODIFWBLIN (NEW.O_CANAL,NEW.O_SERIE,NEW.O_CODIGO,NEW.O_FECH_DOC,NEW.O_ALMACEN_E,"
                         "IF(NEW.O_CANAL='MA',NULL,NEW.O_ALMACEN_S),"
                         "NEW.O_PARTIDA,NEW.O_ST_STOCK,NEW.O_CANTIDAD,0,CAST(NEW.O_CAJAS AS CHAR(13)));"},
                        true, false, nullptr};
        // MODIFPCP stands first in both parts because MODIFWBLIN changes the A_EXISTEN it averages
        // with.
        TriggerForm lin{"STK_WBLIN", "WBLIN",
                        {"CALL MODIFPCP (OLD.L_CANAL,OLD.L_CODIGO,OLD.L_FECH_DOC,OLD.L_TIPO_IVA,-OLD.L_CANTIDAD,OLD.L_P_UNIT,"
                         "OLD.L_DTO,OLD.L_DTO_GEN,-1);",
                         "CALL MODIFWBLIN (OLD.L_CANAL,OLD.L_SERIE,OLD.L_CODIGO,OLD.L_FECH_DOC,OLD.L_ALMACEN_E,"
                         "OLD.L_ALMACEN_S,OLD.L_ADIC2,OLD.L_ST_STOCK,-OLD.L_CANTIDAD,OLD.L_DTO,CONCAT('-',OLD.L_ADIC1));"},
                        {"CALL MODIFPCP (NEW.L_CANAL,NEW.L_CODIGO,NEW.L_FECH_DOC,NEW.L_TIPO_IVA,NEW.L_CANTIDAD,NEW.L_P_UNIT,"
                         "NEW.L_DTO,NEW.L_DTO_GEN,1);",
                         "CALL MODIFWBLIN (NEW.L_CANAL,NEW.L_SERIE,NEW.L_CODIGO,NEW.L_FECH_DOC,NEW.L_ALMACEN_E,"
                         "NEW.L_ALMACEN_S,NEW.L_ADIC2,NEW.L_ST_STOCK,NEW.L_CANTIDAD,NEW.L_DTO,NEW.L_ADIC1);"},
                        true, false, nullptr};
        TriggerForm fac{"FAC_WBFAC", "WBFAC",
                        {"CALL MODIFWBFAC (OLD.F_CANAL,OLD.F_NUM_CLI,OLD.F_NUM_PRO,-OLD.F_B_IMPO1-OLD.F_B_IMPO2-OLD.F_B_IMPO3,"
                         "-OLD.F_IMP_BEN);"},
                        {"CALL MODIFWBFAC (NEW.F_CANAL,NEW.F_NUM_CLI,NEW.F_NUM_PRO,NEW.F_B_IMPO1+NEW.F_B_IMPO2+NEW.F_B_IMPO3,"
                         "NEW.F_IMP_BEN);"},
                        true, true, nullptr};
        // The triggers on WBLIN and WBFAC are written together with those on WBMOV, so all three
        // tables have to exist when this text runs.
        return Triggers(mov) + Triggers(lin) + Triggers(fac);
    }
    // A WBTIK row is booked as a C3 exit with ST_STOCK 1 and no boxes. Store 0 and the empty lot
    // fail the tests for WBSMA and WBPAR, so only the article row moves. Rows whose T_ACUMULAD is
    // 'S' or null are passed over.
    if (T == "WBTIK")
        return Triggers({"STK_WBTIK", "WBTIK",
                         {"IF (OLD.T_ACUMULAD<>'S') THEN",
                          "CALL MODIFWBLIN ('C3','A',OLD.T_CODIGO,OLD.T_FECHA,0,0,'',1,-OLD.T_CANTIDAD,0,'0');", "END IF;"},
                         {"IF (NEW.T_ACUMULAD<>'S') THEN",
                          "CALL MODIFWBLIN ('C3','A',NEW.T_CODIGO,NEW.T_FECHA,0,0,'',1,NEW.T_CANTIDAD,0,'0');", "END IF;"},
                         true, false, nullptr});
    // The left join keeps PDGAR rows without a match in WBCLI. WBCLI has to exist already, because
    // MySQL checks the tables of a view when it is created.
    if (T == "PDGAR")
        return Join({"CREATE VIEW PDGAR_VIEW", "(REGISTRE,C_EMPRESA,C_LOCALID)", "AS",
                     "SELECT PDGAR.REGISTRE,WBCLI.C_EMPRESA,WBCLI.C_LOCALID", "FROM PDGAR",
                     "LEFT JOIN WBCLI ON (PDGAR.NUM_CLI = WBCLI.C_NUMERO);"});
    // PLANNING is created here, but the triggers on UWMOV call it too, so UWMOV rows can be
    // written only after this script has run.
    if (T == "UWREL")
        return Planning() + RecPlan() + Triggers({"REL_UWREL", "UWREL", Planning("OLD", "R_"), Planning("NEW", "R_"), false, true, nullptr});
    if (T == "UWMOV")
        return Triggers({"OCU_UWMOV", "UWMOV", Planning("OLD", "O_"), Planning("NEW", "O_"), false, false, nullptr});
    // YRSBC holds a row for each pairing of a YRCOM row with a YRPRO or YRDEU row. Whichever side
    // is inserted, the SELECT over the opposite table supplies the other half of the pairs.
    auto insertSbc = [](const std::string& select, const std::string& from) {
        return Lines{"INSERT INTO YRSBC (S_NUMCOM,S_NUMERO,S_CONCEPTO)", select, from};
    };
    // Account numbers are computed: P_CUENTA 400 with P_NUMERO 12 gives 40000012, and D_NUMERO 7
    // gives 44000007. P_NUMERO has to stay below 100000, or it runs into the numbers of the next
    // P_CUENTA.
    if (T == "YRCOM") {
        Lines b = insertSbc("SELECT NEW.M_NUMERO,P_CUENTA*100000+P_NUMERO,P_EMPRESA", "FROM YRPRO;");
        Lines b2 = insertSbc("SELECT NEW.M_NUMERO,44000000+D_NUMERO,D_EMPRESA", "FROM YRDEU;");
        b.insert(b.end(), b2.begin(), b2.end());
        return OneTrigger("YRCOM_INS", "AFTER INSERT", "YRCOM", b);
    }
    // Updates and deletes go by the number alone, without S_NUMCOM, because the entry is repeated
    // for the YRCOM rows. The old values find the rows and the new ones renumber them.
    if (T == "YRPRO")
        return OneTrigger("YRPRO_INS", "AFTER INSERT", "YRPRO",
                          insertSbc("SELECT M_NUMERO,NEW.P_CUENTA*100000+NEW.P_NUMERO,NEW.P_EMPRESA", "FROM YRCOM;")) +
               OneTrigger("YRPRO_UPD", "AFTER UPDATE", "YRPRO",
                          {"UPDATE YRSBC SET S_CONCEPTO=NEW.P_EMPRESA,S_NUMERO=NEW.P_CUENTA*100000+NEW.P_NUMERO",
                           "WHERE (S_NUMERO=OLD.P_CUENTA*100000+OLD.P_NUMERO);"}) +
               OneTrigger("YRPRO_DEL", "BEFORE DELETE", "YRPRO",
                          {"DELETE FROM YRSBC", "WHERE (S_NUMERO=OLD.P_CUENTA*100000+OLD.P_NUMERO);"});
    if (T == "YRDEU")
        return OneTrigger("YRDEU_INS", "AFTER INSERT", "YRDEU",
                          insertSbc("SELECT M_NUMERO,44000000+NEW.D_NUMERO,NEW.D_EMPRESA", "FROM YRCOM;")) +
               OneTrigger("YRDEU_UPD", "AFTER UPDATE", "YRDEU",
                          {"UPDATE YRSBC SET S_CONCEPTO=NEW.D_EMPRESA,S_NUMERO=44000000+NEW.D_NUMERO",
                           "WHERE (S_NUMERO=44000000+OLD.D_NUMERO);"}) +
               OneTrigger("YRDEU_DEL", "BEFORE DELETE", "YRDEU",
                          {"DELETE FROM YRSBC", "WHERE (S_NUMERO=44000000+OLD.D_NUMERO);"});
    // These accounts belong to a single F_NUMCOM, so it is part of the update and delete
    // conditions. A null F_NUMERO counts as 0 and gives 43000000 both in the insert and in the
    // conditions, so the row is found again.
    if (T == "YRFIN")
        return OneTrigger("YRFIN_INS", "AFTER INSERT", "YRFIN",
                          {"INSERT INTO YRSBC (S_NUMCOM,S_NUMERO,S_CONCEPTO)",
                           "VALUES (NEW.F_NUMCOM,43000000+COALESCE(NEW.F_NUMERO,0),NEW.F_DESCRIP);"}) +
               OneTrigger("YRFIN_UPD", "AFTER UPDATE", "YRFIN",
                          {"UPDATE YRSBC SET S_CONCEPTO=NEW.F_DESCRIP,S_NUMERO=43000000+COALESCE(NEW.F_NUMERO,0)",
                           "WHERE ((S_NUMCOM=OLD.F_NUMCOM) AND (S_NUMERO=43000000+COALESCE(OLD.F_NUMERO,0)));"}) +
               OneTrigger("YRFIN_DEL", "BEFORE DELETE", "YRFIN",
                          {"DELETE FROM YRSBC",
                           "WHERE ((S_NUMCOM=OLD.F_NUMCOM) AND (S_NUMERO=43000000+COALESCE(OLD.F_NUMERO,0)));"});
    if (T == "YRASS") {
        TriggerForm t{"ACT_A_CODIGOBD", "YRASS",
                      {"call suma(OLD.A_NUMCOM,-OLD.A_IMPORTE,OLD.A_SUBCNTA,OLD.A_DEB_HAB,OLD.A_BANCO);"},
                      {"call suma(NEW.A_NUMCOM,NEW.A_IMPORTE,NEW.A_SUBCNTA,NEW.A_DEB_HAB,NEW.A_BANCO);"},
                      true, false, nullptr};
        return SumaYR() + "CREATE INDEX YRASS_SBC ON YRASS (A_SUBCNTA);" + CRLF + Triggers(t);
    }
    return "";
}
