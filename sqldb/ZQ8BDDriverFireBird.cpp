/*
 * Handles Firebird for the program: turns product, exercise and company codes into file paths,
 * opens or creates the databases there and writes their tables, triggers and procedures as SQL
 * text. Shared databases pass through OpenShared, which probes first and then opens, upgrades or
 * creates and fills. Company databases have their own connect and create methods, which report
 * through CompanyDatabaseState and FailureReason. Dropping, renaming and listing work by SQL calls
 * to external functions that are declared when the users database is filled, so they need a
 * connection to that database. The administrator's login is kept once per process and used when a
 * connection text names no user and no password.
 */
#include "sqldb/ZQ8BDDriverFireBird.h"

#include <cmath>
#include <cstdlib>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sql/FbServerPath.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8DefsFuncions.h"

#include <utility>
#include <vector>

namespace {

// Separates the fields of a connection text and also those of the rows the listing methods return,
// so callers split both in the same way.
const char kSep1[] = "\x01";
const std::string CRLF = "\r\n";

struct AdminLogin {
    std::string User, Password;
    bool Set = false;
};

// The environment is read at the first call and the result kept, so later changes to the variables
// have no effect. User and password fall back separately, and a variable that is set but empty
// counts as not set.
AdminLogin& Admin() {
    static AdminLogin a;
    if (!a.Set) {
        const char* u = std::getenv("ZQ8_FB_ADMIN_USER");
        const char* p = std::getenv("ZQ8_FB_ADMIN_PASSWORD");
        a.User = u && *u ? u : "ZQADMIN";
        a.Password = p && *p ? p : "plumbdove";
        a.Set = true;
    }
    return a;
}

// The server's port: a host text may carry its own ("host/port"); otherwise the
// setting ZQ8_FB_PORT; otherwise none, and the client library's own default
// applies (a server on Firebird's standard port is found).
std::string ServerWithPort(const std::string& Host) {
    // A host that already holds a slash is returned unchanged, so a port written in the connection
    // text wins over ZQ8_FB_PORT.
    if (Host.find('/') != std::string::npos) return Host;
    const char* p = std::getenv("ZQ8_FB_PORT");
    // A setting that is no number becomes 0 and is then dropped by the range check, as is one
    // above 65535. Host "srv" with the setting 3051 gives "srv/3051".
    int port = p && *p ? StrToIntDef(p, 0) : 0;
    if (port <= 0 || port > 65535) return Host;
    return Host + "/" + IntToStr(port);
}

// The driver link of the data-access layer: registered once per process.
bool& DriverLinkRegistered() {
    static bool registered = false;
    return registered;
}

// A text inside single quotes in a statement: quotes doubled.
std::string Lit(const std::string& s) { return StringReplace(s, "'", "''", TReplaceFlags{rfReplaceAll}); }
// A text inside double quotes.
std::string DLit(const std::string& s) { return StringReplace(s, "\"", "\"\"", TReplaceFlags{rfReplaceAll}); }
// A column name as a quoted identifier; upper case keeps it the name unquoted
// statements reach.
std::string ColumnName(const std::string& s) { return "\"" + DLit(UpperCase(s)) + "\""; }

bool InList(const std::string& code, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        if (code == c) return true;
    return false;
}

// Tells a server that did not answer from one that answered with an error. The error kind decides
// first; the message is searched only for kind Other, in lower case so that its capitals do not
// matter. OpenShared relies on this to stop before creating anything, and ConnectCompanyDatabase
// to report Unreachable.
bool IsUnreachable(const ESqlError& e) {
    if (e.Kind == TSqlErrorKind::ConnectionLost) return true;
    if (e.Kind != TSqlErrorKind::Other) return false;
    std::string m = LowerCase(e.Message);
    return m.find("unable to complete network request to host") != std::string::npos ||
           m.find("connection rejected by remote interface") != std::string::npos;
}

std::string Pad4(const std::string& s) { return ZQ8Funcions::PadLeft(s, 4, "0"); }

tZQ8DefTaula Table(const std::string& name, std::shared_ptr<tZQ8DefinicioCamps> f, std::string fk = "") {
    tZQ8DefTaula t;
    t.Name = name;
    t.Fields = std::move(f);
    t.ForeignKeys = std::move(fk);
    return t;
}

// Columns written NAME (type, length, key kind), Mark 2 unless given.
struct Col {
    const char* name;
    uint8_t type;
    uint16_t len;
    // 0 is a plain column, 1 a column that may stay null even when numeric, 2 a part of the
    // primary key, and 3 a key part numbered by a generator. ColumnType and BuildTableScript act
    // on these values.
    uint8_t key = 0;
    uint8_t mark = 2;
};

// Col lists the length before the key kind while AddField takes the key kind first, so the order
// changes here. Decimals are passed as 0 and there is no place for a default; a column that needs
// a default is added separately, as S_ID_TQ3 is.
std::shared_ptr<tZQ8DefinicioCamps> Fields(std::initializer_list<Col> cols) {
    auto f = std::make_shared<tZQ8DefinicioCamps>();
    for (const auto& c : cols) f->AddField(c.name, c.type, c.key, c.len, 0, c.mark);
    return f;
}


}  // namespace

// The first Admin() call may still load the environment's values, which are then overwritten.
// ReadLogin asks for the login each time a connection is set up, so a change applies to
// connections set up afterwards and not to those already open.
void SetFirebirdAdminLogin(const std::string& User, const std::string& Password) {
    Admin().User = User;
    Admin().Password = Password;
    Admin().Set = true;
}
std::string FirebirdAdminUser() { return Admin().User; }
std::string FirebirdAdminPassword() { return Admin().Password; }

tZQ8BD_DriverFireBird::tZQ8BD_DriverFireBird() {
    if (!DriverLinkRegistered()) DriverLinkRegistered() = true;
    EngineKind = 0;
}

// ---- names and texts ------------------------------------------------------------

void tZQ8BD_DriverFireBird::ReadLogin(const std::string& ConnectionText, std::string& User, std::string& Password) {
    User.clear();
    Password.clear();
    // The two added separators make fields 2 and 3 exist even when the text stops after the host:
    // "srv" is read as host "srv" with an empty user and an empty password.
    std::string t = ConnectionText + kSep1 + kSep1;
    User = ZQ8Funcions::NthField(t, 2, kSep1);
    Password = ZQ8Funcions::UnscrambleText(ZQ8Funcions::NthField(t, 3, kSep1));
    // The administrator's login steps in only when both parts are empty. A user given without a
    // password is kept as written, so the server judges that login and not another one.
    if (User.empty() && Password.empty()) {
        User = FirebirdAdminUser();
        Password = FirebirdAdminPassword();
    }
}

void tZQ8BD_DriverFireBird::SetUpConnection(TSqlConnection& Connection, const std::string& ConnectionText,
                                            const std::string& DatabasePath) {
    std::string user, password;
    ReadLogin(ConnectionText, user, password);
    std::string host = ZQ8Funcions::NthField(ConnectionText + kSep1 + kSep1, 1, kSep1);
    // The connection is closed and its parameters cleared so that nothing of an earlier target
    // remains. It is left closed with the new parameters in place; opening it, or running the
    // CREATE DATABASE script on it, is up to the caller.
    Connection.Close();
    Connection.Params.Clear();
    Connection.Params.Add("Server=" + ServerWithPort(host));
    Connection.Params.Add("Protocol=TCPIP");
    Connection.Params.Add("OSAuthent=No");
    Connection.Params.Add("CharacterSet=ISO8859_1");
    Connection.Params.Add("DriverID=FIREBIRDKV");
    Connection.Params.Add("Database=" + DatabasePath);
    Connection.Params.Add("User_Name=" + user);
    Connection.Params.Add("Password=" + password);
    Connection.Params.Add("ExtendedMetadata=true");
}

// Reads two hexadecimal digits per character and ignores an odd digit at the end. Codes up to 30
// become a space, which keeps control characters, the list separators among them, out of the
// result: "41420D" gives "AB" and a space.
std::string tZQ8BD_DriverFireBird::HexToText(const std::string& Text) {
    std::string out;
    for (size_t i = 0; i + 1 < Text.size(); i += 2) {
        int code = StrToInt("$" + Text.substr(i, 2));
        out += code <= 30 ? ' ' : char(code);
    }
    return out;
}

// Only the first character of Drive counts, in either case: "d:" gives "D:\ZQROW\DATOS\". An empty
// text or one that does not begin with a letter falls back to C. Callers append file names
// directly, so the final backslash must stay.
std::string tZQ8BD_DriverFireBird::DataFolder(const std::string& Drive) {
    char letter = 'C';
    if (!Drive.empty()) {
        char c = UpperCase(Drive.substr(0, 1))[0];
        if (c >= 'A' && c <= 'Z') letter = c;
    }
    return std::string(1, letter) + ":\\ZQROW\\DATOS\\";
}

std::string tZQ8BD_DriverFireBird::DuplicatesFolder(const std::string& Drive) { return DataFolder(Drive) + "DUP\\"; }

// Program "BX", exercise "2024" and company "0007" on drive C give
// "C:\ZQROW\DATOS\BX_2024_0007.GDB". Other code depends on this shape: PreviousExerciseProcedure
// counts characters back from the end, ListExercises reads the exercise from the fourth character,
// and the file patterns of the listings have one question mark per digit.
std::string tZQ8BD_DriverFireBird::CompanyDatabaseFile(const std::string& ProgramCode, const std::string& Exercise,
                                                       const std::string& Company, const std::string& Drive) {
    return DataFolder(Drive) + ProgramCode + "_" + ZQ8Funcions::PadZero4(Exercise) + "_" +
           ZQ8Funcions::PadZero4(Company) + ".GDB";
}

std::string tZQ8BD_DriverFireBird::CompanyDatabaseLocation(const std::string& ConnectionText,
                                                           const std::string& ProgramCode, const std::string& Exercise,
                                                           const std::string& Company, const std::string& Drive) {
    const char* root = std::getenv("ZQ_FB_DIR");
    // An unset ZQ_FB_DIR is passed on as an empty text. CountDatabaseUsers makes the same
    // translation, so both name the file in the same way.
    const std::string file = FbServerPath(CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive), root ? root : "");
    const std::string server = ServerWithPort(ZQ8Funcions::NthField(ConnectionText + kSep1 + kSep1, 1, kSep1));
    return server.empty() ? file : server + ":" + file;
}

// RQ has no users database of its own and shares the one of BX. The methods that open or fill the
// users database map the code in the same way, so a new shared product has to be added in each of
// those places.
std::string tZQ8BD_DriverFireBird::UsersDatabaseFile(const std::string& ProgramCode) {
    return "C:\\ZQROW\\" + (ProgramCode == "RQ" ? std::string("BX") : ProgramCode) + ".GDB";
}

std::string tZQ8BD_DriverFireBird::InstallDatabaseFile(const std::string& ProgramCode, const std::string& Suffix) {
    return "C:\\ZQROW\\" + ProgramCode + "INSTAL" + Suffix + ".GDB";
}

std::string tZQ8BD_DriverFireBird::DocumentsDatabaseFile() { return "C:\\ZQROW\\ZQ8.GDB"; }
std::string tZQ8BD_DriverFireBird::CorrespondenceDatabaseFile() { return "C:\\ZQROW\\ZQ8CORRESPONDENCIA.GDB"; }

std::string tZQ8BD_DriverFireBird::CreateDatabaseSql(const std::string& Path, const std::string& User,
                                                     const std::string& Password) {
    return "CREATE DATABASE \"" + DLit(Path) + "\" USER \"" + DLit(User) + "\" PASSWORD \"" + DLit(Password) +
           "\" PAGESIZE 4096";
}

// RDB$DATABASE holds exactly one row, so selecting from it runs the function once.
std::string tZQ8BD_DriverFireBird::F4Sql(const std::string& Text) {
    return "SELECT ZQ8F4('" + Lit(Text) + "'" + ") FROM RDB$DATABASE";
}

std::string tZQ8BD_DriverFireBird::F5Sql(const std::string& Text) {
    return "SELECT ZQ8F5('" + Lit(Text) + "'" + ") FROM RDB$DATABASE";
}

// Both paths are put in upper case before they are compared, so differences in case do not hide an
// attachment. If the asking connection is itself attached to that database, it is counted too.
std::string tZQ8BD_DriverFireBird::CountUsersSql(const std::string& ServerFilePath) {
    // the server's own attachments (cache writer, garbage collector) are no clients
    return "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE UPPER(MON$ATTACHMENT_NAME)=UPPER('" + Lit(ServerFilePath) +
           "'" + ") AND MON$SYSTEM_FLAG=0";
}

// USUARIOS may hold many rows and the function would run for each one read, so FIRST 1 limits the
// statement to a single rename. With no user row at all nothing is renamed and the result is
// empty.
std::string tZQ8BD_DriverFireBird::RenameSql(const std::string& Folder, const std::string& OldName,
                                             const std::string& NewName) {
    return "SELECT FIRST 1 ZQ8F6('" + Lit(Folder) + "'," + "'" + Lit(OldName) + "'," + "'" + Lit(NewName) + "' " +
           ") FROM " + "USUARIOS";
}

// The four question marks stand for the exercise. Company goes into the pattern as given, so it
// must already have the four-digit form it has in the file name.
std::string tZQ8BD_DriverFireBird::ExercisesOfCompanySql(const std::string& Folder, const std::string& ProgramCode,
                                                         const std::string& Company) {
    return "SELECT * FROM ZQ8P1('" + Lit(Folder + ProgramCode + "_????_" + Company + ".gdb") + "','A')";
}

std::string tZQ8BD_DriverFireBird::ExercisesSql(const std::string& Folder, const std::string& ProgramCode) {
    return "SELECT ZQ8EJERCICIOS('" + std::string("N") + "','" + Lit(ProgramCode) + "','" + Lit(Folder) +
           "')  FROM  RDB$DATABASE";
}

std::string tZQ8BD_DriverFireBird::CompaniesSql(const std::string& Folder, const std::string& ProgramCode,
                                                const std::string& Exercise) {
    return "SELECT ZQ8EMPRESAS('" + std::string("N") + "','" + Lit(Exercise) + "','" + Lit(ProgramCode) + "','" +
           Lit(Folder) + "' ) FROM  RDB$DATABASE";
}

// Exercise and Company may each hold several values written one after another in pieces of four
// characters; the procedure walks through both texts in step.
std::string tZQ8BD_DriverFireBird::CompanyNamesSql(const std::string& Folder, const std::string& ProgramCode,
                                                   const std::string& Exercise, const std::string& Company) {
    return "SELECT * FROM ZQ8LISTANOMBREEMPRESAS('" + Lit(ProgramCode) + "'" + "," + "'" + Lit(Folder) + "'" + "," +
           "'" + Lit(Exercise) + "'" + "," + "'" + Lit(Company) + "'" + ");";
}

std::string tZQ8BD_DriverFireBird::DuplicatesSql(const std::string& Folder, const std::string& ProgramCode) {
    return "SELECT * FROM ZQ8P1('" + Lit(Folder + ProgramCode + "_????_????*.dup") + "','A')";
}

// These must be declared before the procedures that call them are created. RETURNS PARAMETER n
// means the function hands its result back in its nth argument, so that argument's size limits the
// answer. ZQ8EMPRESAS has 10000 characters there, one for each company number from 0 to 9999, and
// ZQ8EJERCICIOS has 400, room for 100 exercises of four characters.
std::vector<std::string> tZQ8BD_DriverFireBird::FunctionDeclarations() {
    auto decl = [](const std::string& name, const std::string& args, const std::string& result,
                   const std::string& entry, const std::string& module = "ZQ8UDF") {
        return "DECLARE EXTERNAL FUNCTION " + name + (args.empty() ? "" : " " + args) + " RETURNS " + result +
               " ENTRY_POINT '" + entry + "' MODULE_NAME '" + module + "'";
    };
    return {
        decl("SUBSTRLEN", "CSTRING(255), SMALLINT, SMALLINT", "CSTRING(255) FREE_IT", "IB_UDF_substrlen", "ib_udf"),
        decl("ZQ8COPIA", "CSTRING(10000), INTEGER, SMALLINT, CSTRING(255)", "PARAMETER 4", "ZQ8Copia"),
        decl("ZQ8EJERCICIOS", "CSTRING(1), CSTRING(2), CSTRING(255), CSTRING(400)", "PARAMETER 4", "ZQ8Ejercicios"),
        decl("ZQ8EMPRESAS", "CSTRING(1), CSTRING(4), CSTRING(2), CSTRING(255), CSTRING(10000)", "PARAMETER 5",
             "ZQ8Empresas"),
        decl("ZQ8F0", "", "SMALLINT BY VALUE", "ZQ8F0"),
        decl("ZQ8F1", "CSTRING(255), CSTRING(5), CSTRING(300)", "PARAMETER 3", "ZQ8F1"),
        decl("ZQ8F2", "CSTRING(32), CSTRING(5), CSTRING(300)", "PARAMETER 3", "ZQ8F2"),
        decl("ZQ8F3", "CSTRING(32), CSTRING(300)", "PARAMETER 2", "ZQ8F3"),
        decl("ZQ8F4", "CSTRING(300)", "SMALLINT BY VALUE", "ZQ8F4"),
        decl("ZQ8F5", "CSTRING(300)", "SMALLINT BY VALUE", "ZQ8F5"),
        decl("ZQ8F6", "CSTRING(255), CSTRING(255), CSTRING(255)", "SMALLINT BY VALUE", "ZQ8F6"),
        decl("ZQ8F7", "CSTRING(300)", "PARAMETER 1", "ZQ8F7"),
    };
}

// ZQ8F1 gives a first result as "text#value". The part before the first '#' stays in V1 and is
// passed back to ZQ8F2 for each further value and to ZQ8F3 at the end: "12#abc" leaves V1 "12" and
// R1 "abc". Each SUSPEND returns one row, and an empty value ends the loop. ZQ8F3 is reached only
// after the loop, so callers should read the rows to the end.
std::string tZQ8BD_DriverFireBird::ProcedureP1Sql() {
    return "SET TERM ^ ;" + CRLF +
           "CREATE PROCEDURE ZQ8P1(P1 VARCHAR(255),P2 VARCHAR(2))" + CRLF +
           "RETURNS (R1 VARCHAR(300))" + CRLF +
           "AS" + CRLF +
           "DECLARE VARIABLE V1 VARCHAR(300);" + CRLF +
           "DECLARE VARIABLE P INTEGER;" + CRLF +
           "BEGIN" + CRLF +
           "  R1 = '';" + CRLF +
           "  V1 = ZQ8F1(P1, P2);" + CRLF +
           "  IF (COALESCE(V1, '') <> '') THEN" + CRLF +
           "  BEGIN" + CRLF +
           "    P = POSITION('#' IN V1);" + CRLF +
           "    R1 = SUBSTRING(V1 FROM P + 1);" + CRLF +
           "    V1 = SUBSTRING(V1 FROM 1 FOR P - 1);" + CRLF +
           "  END" + CRLF +
           "  WHILE (COALESCE(R1, '') <> '') DO" + CRLF +
           "  BEGIN" + CRLF +
           "    SUSPEND;" + CRLF +
           "    R1 = ZQ8F2(V1, P2);" + CRLF +
           "  END" + CRLF +
           "  IF (COALESCE(V1, '') <> '') THEN" + CRLF +
           "    V1 = ZQ8F3(V1);" + CRLF +
           "END^" + CRLF +
           "SET TERM ; ^" + CRLF;
}

// The company name of each database comes from its own INI table, read on
// that database in an autonomous transaction. The server keeps drive X: in
// <root>/X, and the common database is <root>/C/ZQROW/<name>.GDB, so the root
// comes from the current database's own path. Folder, program and company
// pieces are checked before they become a path or a statement.
std::string tZQ8BD_DriverFireBird::ProcedureCompanyNamesSql() {
    // The last path part and then the eight characters of "/C/ZQROW" are cut off:
    // "/srv/C/ZQROW/BX.GDB" gives the root "/srv". Each four-character piece of EMPRESASSTR gives
    // one row. When EJERCICIOSSTR runs out, the last exercise is kept, so "2024" with "00010002"
    // lists companies 1 and 2 of 2024. The inner WHEN ANY turns a database that cannot be read
    // into a row with state ER, so the listing goes on with the next company.
    return "SET TERM ^ ;" + CRLF +
           "CREATE PROCEDURE ZQ8LISTANOMBREEMPRESAS (PROGRAMA2 VARCHAR(2), CARPETA VARCHAR(255), "
           "EJERCICIOSSTR VARCHAR(255), EMPRESASSTR VARCHAR(255))" + CRLF +
           "RETURNS (NUMERO INTEGER, EMPRESA VARCHAR(40), EJERCICIO INTEGER, ESTADO VARCHAR(2))" + CRLF +
           "AS" + CRLF +
           "DECLARE VARIABLE I INTEGER;" + CRLF +
           "DECLARE VARIABLE E VARCHAR(4);" + CRLF +
           "DECLARE VARIABLE C VARCHAR(4);" + CRLF +
           "DECLARE VARIABLE RAIZ VARCHAR(255);" + CRLF +
           "DECLARE VARIABLE RUTA VARCHAR(300);" + CRLF +
           "BEGIN" + CRLF +
           "  IF (COALESCE(CARPETA, '') = '') THEN EXIT;" + CRLF +
           "  IF (PROGRAMA2 IS NULL OR PROGRAMA2 NOT SIMILAR TO '[A-Z][A-Z]') THEN EXIT;" + CRLF +
           "  IF (UPPER(CARPETA) NOT SIMILAR TO '[A-Z]:\\ZQROW\\DATOS\\*') THEN EXIT;" + CRLF +
           "  RAIZ = RDB$GET_CONTEXT('SYSTEM', 'DB_NAME');" + CRLF +
           "  RAIZ = LEFT(RAIZ, CHAR_LENGTH(RAIZ) - POSITION('/' IN REVERSE(RAIZ)));" + CRLF +
           "  RAIZ = LEFT(RAIZ, CHAR_LENGTH(RAIZ) - 8);" + CRLF +
           "  EJERCICIO = 0;" + CRLF +
           "  I = 1;" + CRLF +
           "  C = SUBSTRLEN(EMPRESASSTR, I, 4);" + CRLF +
           "  WHILE (COALESCE(C, '') <> '') DO" + CRLF +
           "  BEGIN" + CRLF +
           "    E = SUBSTRLEN(EJERCICIOSSTR, I, 4);" + CRLF +
           "    IF (COALESCE(E, '') <> '') THEN EJERCICIO = CAST(E AS INTEGER);" + CRLF +
           "    NUMERO = CAST(C AS INTEGER);" + CRLF +
           "    EMPRESA = ' ';" + CRLF +
           "    ESTADO = 'OK';" + CRLF +
           "    BEGIN" + CRLF +
           "      IF (C NOT SIMILAR TO '[0-9]{4}') THEN" + CRLF +
           "        ESTADO = 'ER';" + CRLF +
           "      ELSE" + CRLF +
           "      BEGIN" + CRLF +
           "        RUTA = RAIZ || '/' || UPPER(LEFT(CARPETA, 1)) || '/ZQROW/DATOS/' || PROGRAMA2 || '_' ||" + CRLF +
           "               LPAD(EJERCICIO, 4, '0') || '_' || C || '.GDB';" + CRLF +
           "        EXECUTE STATEMENT 'SELECT I_EMPRESA FROM ' || PROGRAMA2 || 'INI'" + CRLF +
           "          ON EXTERNAL DATA SOURCE RUTA WITH AUTONOMOUS TRANSACTION" + CRLF +
           "          INTO :EMPRESA;" + CRLF +
           "      END" + CRLF +
           "      WHEN ANY DO" + CRLF +
           "      BEGIN" + CRLF +
           "        ESTADO = 'ER';" + CRLF +
           "        EMPRESA = ' ';" + CRLF +
           "      END" + CRLF +
           "    END" + CRLF +
           "    SUSPEND;" + CRLF +
           "    I = I + 4;" + CRLF +
           "    C = SUBSTRLEN(EMPRESASSTR, I, 4);" + CRLF +
           "  END" + CRLF +
           "END^" + CRLF +
           "SET TERM ; ^" + CRLF;
}

// ---- table definitions of the shared databases -------------------------------------

std::vector<tZQ8DefTaula> tZQ8BD_DriverFireBird::UsersDatabaseTables(const std::string& ProgramCode) {
    const std::string& p = ProgramCode;
    std::vector<tZQ8DefTaula> t;
    auto users = std::make_shared<tZQ8DefinicioCamps>();
    DefineUsersTableFields(p, *users);
    // USUARIOS must stay the first entry. FillShared creates entry 0 on its own to insert the
    // supervisor's row, and CORRESPGES at the end has a foreign key to it.
    t.push_back(Table("USUARIOS", users));
    t.push_back(Table("DOCUMENTOS", Fields({{"D_GRUPO", 0, 15, 2}, {"D_NOMBRE", 0, 50, 2}, {"D_ACCESO", 0, 1},
                                            {"D_USUARIO", 0, 10}, {"D_DOCUMENTO", 5, 10}})));
    if (InList(p, {"WB", "JX", "QF", "PD"}))
        t.push_back(Table("CONFIGIMPORT", Fields({{"D_NOMBRE", 0, 50, 2}, {"D_ARCHIVO", 0, 40},
                                                  {"D_RUTA", 0, 100}, {"D_DOCUMENTO", 5, 10}})));
    t.push_back(Table("CONFIG", Fields({{"C_IDENT", 0, 20, 2}, {"C_USUARIO", 0, 10, 2}, {"C_DATOS", 5, 10}})));
    if (InList(p, {"QF", "JX", "UW"}))
        t.push_back(Table("CFGDSP", Fields({{"D_CODIGO", 0, 1, 2}, {"D_DESCRIP", 0, 41, 2}, {"D_ACCESO", 0, 40},
                                            {"D_INICIO", 0, 40}, {"D_FINAL", 0, 40}, {"D_EXPA_ON", 0, 40},
                                            {"D_EXPA_OFF", 0, 40}, {"D_SUBR_ON", 0, 40}, {"D_SUBR_OFF", 0, 40},
                                            {"D_COLR_ON", 0, 40}, {"D_COLR_OFF", 0, 40}, {"D_CORTE", 0, 40},
                                            {"D_ZUMBADOR", 0, 40}, {"D_ADIC_1", 0, 200}, {"D_ADIC_2", 0, 40},
                                            {"D_ADIC_3", 0, 40}})));
    t.push_back(Table("ACCESOS", Fields({{"A_NOMBRE", 0, 30, 2}, {"A_ACCESO", 5, 20}})));
    t.push_back(Table("MACROS", Fields({{"M_IDENT", 0, 31, 2}, {"M_USUARIO", 0, 10, 2}, {"M_DATOS", 5, 20}})));
    tZQ8DefTaula blq = Table("BLQ", Fields({{"B_ID", 0, 16, 2, 1}}));
    blq.Flag2 = 1;
    t.push_back(blq);
    // In the foreign key text a leading star asks for ON DELETE CASCADE, and the bar parts this
    // table's columns from the table referred to. Deleting a user therefore deletes the user's
    // rows here too.
    t.push_back(Table("CORRESPGES",
                      Fields({{"G_USUARIO", 0, 10, 2, 0}, {"G_GRUPO", 2, 2, 2}, {"G_NOMBRE", 0, 30},
                              {"G_DESTINO", 0, 30, 0, 0}, {"G_CONDIC", 0, 100, 0, 0}, {"G_ASUNTO", 0, 100},
                              {"G_CAMPO", 0, 30, 0, 0}, {"G_ESPERA", 2, 2}, {"G_CAMPO_C", 0, 30}, {"G_CRM", 0, 1}}),
                      "*G_USUARIO|USUARIOS(U_CODIGO)"));
    return t;
}

// Key kind 1 leaves C_INTER without NOT NULL, which kind 0 would add to a numeric column.
// FillInstallDatabase depends on that, since it writes a null there.
tZQ8DefTaula tZQ8BD_DriverFireBird::InstallConfigTable() {
    return Table("CONFIG", Fields({{"C_ID", 1, 2, 2, 1}, {"C_ACTIVO", 0, 1, 1, 1}, {"C_INTER", 1, 2, 1, 1},
                                   {"C_ULT_C", 6, 16, 1, 1}, {"C_ULT_TXT", 6, 16, 1, 1}}));
}

tZQ8DefTaula tZQ8BD_DriverFireBird::InstallInstalTable() {
    return Table("INSTAL", Fields({{"I_ID", 1, 8, 2, 1}, {"I_F_PROG", 6, 16, 0, 1}, {"I_F_INSEXE", 6, 16, 0, 1},
                                   {"I_INSEXE", 5, 10, 0, 0}}));
}

// The key of TEXTOS is its five folder columns together with the name, so the same name may appear
// again in another folder.
std::vector<tZQ8DefTaula> tZQ8BD_DriverFireBird::DocumentsDatabaseTables() {
    return {
        Table("TEXTOS", Fields({{"X_CARPETA1", 0, 15, 2}, {"X_CARPETA2", 0, 15, 2}, {"X_CARPETA3", 0, 15, 2},
                                {"X_CARPETA4", 0, 15, 2}, {"X_CARPETA5", 0, 15, 2}, {"X_NOMBRE", 0, 80, 2},
                                {"X_ACCESO", 0, 1}, {"X_USUARIO", 0, 10}, {"X_FECHA", 6, 8}, {"X_TEXTO", 5, 10}})),
        Table("ANEXOS", Fields({{"X_TABLA", 0, 5, 2}, {"X_CODIGO", 0, 13, 2}, {"X_NOMBRE", 0, 70, 2},
                                {"X_EXTENSION", 0, 7}, {"X_AFICHA", 0, 1}, {"X_FECHA", 8, 8}, {"X_ANEXO", 5, 10}})),
        Table("CODPOST", Fields({{"C_CODPOSTA", 0, 5, 2}, {"C_POBLACIO", 0, 34, 2}})),
    };
}

std::vector<tZQ8DefTaula> tZQ8BD_DriverFireBird::CorrespondenceDatabaseTables() {
    // S_ID has key kind 3, so BuildTableScript gives it a generator and a trigger that number new
    // rows. Its length of 10 makes it a BIGINT.
    auto spooler = Fields({{"S_ID", 1, 10, 3, 0}, {"S_ESTADO", 0, 1}, {"S_DIAHORA", 0, 14}, {"S_DIAHORAO", 0, 14},
                           {"S_SERIE", 0, 1}, {"S_REINT", 1, 1}, {"S_EMPRESA", 0, 6}, {"S_EJERCICIO", 0, 4},
                           {"S_REMPRESA", 0, 40}, {"S_RPERSONA", 0, 30}, {"S_CODUSU", 0, 10},
                           {"S_E_MAIL", 0, 60, 0, 0}, {"S_SMTP_S", 0, 60, 0, 0}, {"S_SMTP_U", 0, 60, 0, 0},
                           {"S_SMTP_C", 0, 60, 0, 0}, {"S_DEMPRESA", 0, 30}, {"S_DPERSONA", 0, 40},
                           {"S_DTIPO", 0, 1}, {"S_DADDR", 0, 60}, {"S_ASUNTO", 0, 60}, {"S_MENSAJE", 5, 10}});
    spooler->AddFieldWithDefault("S_ID_TQ3", 1, 0, 6, 0, 0, Variant(0));
    auto tqcfg = Fields({{"I_ID", 1, 6, 3, 0}, {"I_NOME", 0, 20}, {"I_NUMF", 0, 15}, {"I_DCON", 1, 3},
                         {"I_ULTR", 6, 8}, {"I_PMOD", 0, 40}, {"I_CMOD", 0, 3}, {"I_OCPREF", 0, 4},
                         {"I_OCEXCE", 0, 6}, {"I_SMTP_S", 0, 60}, {"I_SMTP_U", 0, 60}, {"I_SMTP_C", 0, 60},
                         {"I_CONFLECT", 1, 3}, {"I_E_MAIL", 0, 60}, {"I_POP3_S", 0, 60}, {"I_POP3_U", 0, 60},
                         {"I_POP3_C", 0, 60}});
    return {Table("SPOOLER", spooler), Table("TQCFG", tqcfg)};
}

// ---- shared databases ------------------------------------------------------------------

void tZQ8BD_DriverFireBird::RunScript(TSqlConnection& Connection, const std::string& Sql) {
    TSqlScript s(Connection);
    s.SetRoot(Sql);
    s.ExecuteAll();
}

// Opens a shared database, or creates it when the probe fails for a reason other than an
// unreachable server. Callers learn the outcome from Connection.Connected(), since several
// failures return without an exception. LoginAccepted may be nullptr for every kind but Users. A
// failure while upgrading or filling can still reach the caller as an exception.
void tZQ8BD_DriverFireBird::OpenShared(Shared Kind, const std::string& ConnectionText,
                                       const std::string& ProgramCode, const std::string& Path,
                                       TSqlConnection& Connection, bool* LoginAccepted, bool CreateIfMissing,
                                       const std::string& Suffix) {
    bool connected = false;
    {
        // The probe has its own connection, which goes out of scope with this block, so Connection
        // is not touched until the result is known.
        TSqlConnection probe;
        SetUpConnection(probe, ConnectionText, Path);
        try {
            probe.Open();
            connected = true;
        } catch (const ESqlError& e) {
            // The other kinds pass nullptr for LoginAccepted, so the test of Kind also guards the
            // write through the pointer.
            if (e.Kind == TSqlErrorKind::BadLogin && Kind == Shared::Users) {
                *LoginAccepted = false;
            } else if (IsUnreachable(e)) {
                // Without a server there is nothing to create. Returning here also leaves
                // Connection exactly as the caller passed it.
                return;
            }
        } catch (...) {
        }
    }
    // This is needed even when the probe failed, because CreateShared runs its script on a
    // connection already set up for this path and login.
    SetUpConnection(Connection, ConnectionText, Path);
    if (connected) {
        if (Kind == Shared::Users) {
            // UpgradeUsersTable opens the connection itself, so it is not opened here first.
            UpgradeUsersTable(ProgramCode, Connection);
        } else {
            // A failure between the probe and this opening leaves Connection closed, which the
            // caller sees from Connected().
            try { Connection.Open(); } catch (const Exception&) {}
        }
        return;
    }
    // With CreateIfMissing false the caller gets a connection that is set up but closed, and
    // nothing is made on the server.
    if (Kind == Shared::Users && !CreateIfMissing) return;
    CreateShared(Kind, ConnectionText, ProgramCode, Path, Connection);
}

void tZQ8BD_DriverFireBird::CreateShared(Shared Kind, const std::string& ConnectionText,
                                         const std::string& ProgramCode, const std::string& Path,
                                         TSqlConnection& Connection) {
    std::string user, password;
    ReadLogin(ConnectionText, user, password);
    try {
        // The script has to leave Connection attached to the new database, as the filling below
        // works on it. A refused creation is not passed on as an exception; the caller finds the
        // connection closed.
        RunScript(Connection, CreateDatabaseSql(Path, user, password));
    } catch (const Exception&) {
        Connection.Close();
        return;
    }
    if (!Connection.Connected()) return;
    // A shared database that could not be filled is removed again: left half
    // made, the next opening would take it for a complete one.
    try {
        FillShared(Kind, ProgramCode, Connection);
    } catch (...) {
        // The inner try keeps a failing drop from replacing the first error. The throw below
        // passes the original exception of the filling on to the caller.
        try { Connection.DropDatabase(); } catch (...) { Connection.Close(); }
        throw;
    }
}

// Runs on a database that has just been created. An exception from here makes CreateShared drop
// the whole database, so a step that is allowed to fail must catch its own error, as
// FillCorrespondenceDatabase does for each table.
void tZQ8BD_DriverFireBird::FillShared(Shared Kind, const std::string& ProgramCode, TSqlConnection& Connection) {
    std::string script;
    auto run = [&](const tZQ8DefTaula& t) {
        BuildTableScript(t, 3, script);
        RunScript(Connection, script);
    };
    switch (Kind) {
    case Shared::Users: {
        std::string p = ProgramCode == "RQ" ? "BX" : ProgramCode;
        auto tables = UsersDatabaseTables(p);
        // The users table comes first because the supervisor's row goes into it and a later table
        // refers to it.
        run(tables[0]);
        AddSupervisorUserRow(Connection, p, *tables[0].Fields, false);
        for (size_t i = 1; i < tables.size(); ++i) run(tables[i]);
        // The functions come before the procedures: ZQ8P1 calls ZQ8F1, ZQ8F2 and ZQ8F3, the
        // company names procedure calls SUBSTRLEN, and Firebird refuses a procedure that names an
        // unknown function.
        for (const auto& d : FunctionDeclarations()) RunScript(Connection, d);
        RunScript(Connection, ProcedureP1Sql());
        RunScript(Connection, ProcedureCompanyNamesSql());
        break;
    }
    case Shared::Install:
        FillInstallDatabase(*this, Connection);
        break;
    case Shared::Documents:
        FillDocumentsDatabase(*this, Connection);
        break;
    case Shared::Correspondence:
        FillCorrespondenceDatabase(*this, Connection);
        break;
    }
}

// Adds the columns that an older users table lacks and leaves Connection open on success. Each
// step first looks for a column and is skipped when it is there, so running the method at every
// opening changes nothing on an up-to-date table.
void tZQ8BD_DriverFireBird::UpgradeUsersTable(const std::string& ProgramCode, TSqlConnection& Connection) {
    const std::string p = ProgramCode == "RQ" ? "BX" : ProgramCode;
    const std::string probe = "SELECT FIRST 1 * FROM USUARIOS";
    // Tells whether the named column exists. The position it can also return is that of U_IMAGEN
    // and not of the named column, counted from 1; it is 0 when the table has no U_IMAGEN.
    auto hasField = [&](const std::string& name, int* position) {
        TSqlQuery q(Connection);
        q.SQL = probe;
        q.Open();
        int i = q.FieldIndex(name);
        if (position) *position = q.FieldIndex("U_IMAGEN") + 1;
        return i >= 0;
    };
    // Errors of this first step are swallowed and the product's own steps follow anyway. Errors of
    // those later steps go up to the caller of OpenShared.
    try {
        Connection.Open();
        int imagen = 0;
        if (!hasField("U_A_ACTIVO", &imagen)) {
            Connection.ExecSQL("ALTER TABLE USUARIOS ADD U_A_ACTIVO CHAR(20) DEFAULT '' COLLATE ES_ES_CI_AI");
            // A new column is added at the end of the table, so a second statement moves it. With
            // U_IMAGEN at index 9 the value of imagen is 10 and the new column goes to position
            // 12.
            Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_A_ACTIVO POSITION " + IntToStr(imagen + 2));
        }
    } catch (const Exception&) {
    }
    // Products other than QF and JX end here: BX may still get its one column, and the rest only
    // need the connection open.
    if (p != "QF" && p != "JX") {
        if (p == "BX") {
            if (!hasField("U_ICONOS_M", nullptr)) {
                Connection.ExecSQL("ALTER TABLE USUARIOS ADD U_ICONOS_M CHAR(18) DEFAULT '' COLLATE ES_ES_CI_AI");
                Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_ICONOS_M POSITION 13");
            }
        } else {
            Connection.Open();
        }
        return;
    }
    const bool qf = p == "QF";
    // U_LTF_COD alone tells whether this whole group has been applied, including the wider
    // U_LTC_CFG. A column added to the group later would need a test of its own, or tables that
    // already have U_LTF_COD would not get it.
    if (!hasField("U_LTF_COD", nullptr)) {
        Connection.ExecSQL("ALTER TABLE USUARIOS ADD  U_LTF_COD CHAR(41) DEFAULT '' COLLATE ES_ES_CI_AI");
        // The tables of QF and JX have different layouts, so the target positions differ.
        // U_LTF_COD is placed first and U_LTF_CFG then goes directly after it, at 122 or 116.
        Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_LTF_COD POSITION " + std::string(qf ? "121" : "115"));
        Connection.ExecSQL("ALTER TABLE USUARIOS ADD U_LTF_CFG CHAR(100) DEFAULT '' COLLATE ES_ES_CI_AI");
        Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_LTF_CFG POSITION " + std::string(qf ? "122" : "116"));
        Connection.ExecSQL("ALTER TABLE USUARIOS ALTER COLUMN U_LTC_CFG TYPE CHAR(60)");
    }
    if (qf && !hasField("U_TPTDMH", nullptr)) {
        Connection.ExecSQL("ALTER TABLE USUARIOS ADD  U_TPTDMH BLOB SUB_TYPE BINARY SEGMENT SIZE 20");
        Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_TPTDMH POSITION 125");
        Connection.ExecSQL("ALTER TABLE USUARIOS ADD  U_TPTDMV BLOB SUB_TYPE BINARY SEGMENT SIZE 20");
        Connection.ExecSQL("ALTER TABLE USUARIOS ALTER U_TPTDMV POSITION 126");
    }
}

// CreateIfMissing is true, so testing against a server without the users database also creates and
// fills it. Exceptions are swallowed and the result is read from the connection first: an open one
// gives 1, and otherwise the login flag chooses between 2 and 0.
int tZQ8BD_DriverFireBird::TestConnection(const std::string& ConnectionText, const std::string& ProgramCode) {
    TSqlConnection c;
    bool login = true;
    try {
        OpenUsersDatabase(ConnectionText, ProgramCode, c, login, true);
    } catch (const Exception&) {
    }
    if (c.Connected()) return 1;
    return login ? 0 : 2;
}

void tZQ8BD_DriverFireBird::OpenUsersDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                              TSqlConnection& Connection, bool& LoginAccepted,
                                              bool CreateIfMissing) {
    // The flag starts as true and is cleared only for a refused login. True therefore does not
    // mean that the database is open; callers have to ask Connected() as well.
    LoginAccepted = true;
    std::string p = ProgramCode == "RQ" ? "BX" : ProgramCode;
    OpenShared(Shared::Users, ConnectionText, p, UsersDatabaseFile(p), Connection, &LoginAccepted,
               CreateIfMissing, "");
}

void tZQ8BD_DriverFireBird::OpenInstallDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Suffix, TSqlConnection& Connection) {
    OpenShared(Shared::Install, ConnectionText, ProgramCode, InstallDatabaseFile(ProgramCode, Suffix), Connection,
               nullptr, true, Suffix);
}

void tZQ8BD_DriverFireBird::OpenDocumentsDatabase(const std::string& ConnectionText, TSqlConnection& Connection) {
    // The program code is empty because this database is common to the products and its filling
    // does not use the code.
    OpenShared(Shared::Documents, ConnectionText, "", DocumentsDatabaseFile(), Connection, nullptr, true, "");
}

void tZQ8BD_DriverFireBird::OpenCorrespondenceDatabase(const std::string& ConnectionText,
                                                       TSqlConnection& Connection) {
    OpenShared(Shared::Correspondence, ConnectionText, "", CorrespondenceDatabaseFile(), Connection, nullptr, true,
               "");
}

// ---- company databases -------------------------------------------------------------------

void tZQ8BD_DriverFireBird::ConnectCompanyDatabase(const std::string& ConnectionText,
                                                   const std::string& ProgramCode, const std::string& Exercise,
                                                   const std::string& Company, const std::string& Drive,
                                                   TSqlConnection& Connection) {
    SetUpConnection(Connection, ConnectionText, CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive));
    using S = TCompanyDatabaseState;
    // Missing is set first and survives a failed opening only when the server's text speaks of a
    // missing file. In that case FailureReason is emptied again, since the state already says all
    // there is to say.
    CompanyDatabaseState = S::Missing;
    FailureReason.clear();
    try {
        Connection.Open();
        CompanyDatabaseState = S::Open;
    } catch (const ESqlError& e) {
        // Only "no such file" says the database is not there.
        FailureReason = e.Message;
        // Login and network errors are sorted out before the message is searched. What remains is
        // Missing only with the exact words for an absent file, and Refused otherwise, so an
        // unknown error does not lead to creating a database over an existing one.
        if (e.Kind == TSqlErrorKind::BadLogin) CompanyDatabaseState = S::LoginRefused;
        else if (IsUnreachable(e)) CompanyDatabaseState = S::Unreachable;
        else if (LowerCase(e.Message).find("no such file or directory") != std::string::npos) FailureReason.clear();
        else CompanyDatabaseState = S::Refused;
    } catch (const std::exception& e) {
        // The client library itself failed: nothing says the database is missing.
        FailureReason = e.what();
        CompanyDatabaseState = S::Refused;
    }
    // The flag is derived from the state at the end so that the two agree.
    CompanyDatabaseMissing = CompanyDatabaseState == S::Missing;
}

bool tZQ8BD_DriverFireBird::CreateCompanyDatabase(const std::string& ConnectionText,
                                                  const std::string& ProgramCode, const std::string& Exercise,
                                                  const std::string& Company, const std::string& Drive,
                                                  TSqlConnection& Connection) {
    std::string user, password;
    ReadLogin(ConnectionText, user, password);
    FailureReason.clear();
    // Without both parts the path would not name one company's database. The method gives up
    // before it touches Connection, and FailureReason stays empty in this case.
    if (Exercise.empty() || Company.empty()) return false;
    std::string path = CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive);
    try {
        // The path in the connection's parameters and the path in the statement must be the same
        // file. On success the database exists but holds none of the product's tables; this method
        // makes only the database itself.
        SetUpConnection(Connection, ConnectionText, path);
        TSqlScript s(Connection);
        s.SetRoot(CreateDatabaseSql(path, user, password));
        return s.ExecuteAll();
    } catch (const std::exception& e) {
        FailureReason = e.what();
        return false;
    } catch (...) {
        return false;
    }
}

bool tZQ8BD_DriverFireBird::DropCompanyDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                                const std::string& Exercise, const std::string& Company,
                                                const std::string& Drive) {
    TSqlConnection c;
    bool login = true;
    FailureReason.clear();
    try {
        // The file is removed by a function called through SQL, and that function is declared in
        // the users database, so this database is opened and not the company's own. The program
        // code is cut to two characters because that is the part that names the users database.
        OpenUsersDatabase(ConnectionText, ProgramCode.substr(0, 2), c, login, true);
    } catch (const std::exception& e) {
        FailureReason = e.what();
        return false;
    }
    if (!c.Connected()) {
        // The login flag separates a refused user or password from the other reasons for which the
        // users database did not open.
        FailureReason = login ? "the server's users database cannot be opened" : "the server refused the login";
        return false;
    }
    // The Windows form of the path goes to the function unchanged. ServerCheckF4 also answers
    // false when the query itself fails, so the reason given below covers both cases.
    if (ServerCheckF4(c, CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive))) return true;
    FailureReason = "the server did not delete the file (still in use?)";
    return false;
}

// Only a row holding exactly 1 gives true. No row, another value and a failed query all give
// false, and the caller cannot tell them apart.
bool tZQ8BD_DriverFireBird::ServerCheckF4(TSqlConnection& Connection, const std::string& Text) {
    try {
        TSqlQuery q(Connection);
        q.SQL = F4Sql(Text);
        q.Open();
        return !q.Eof() && q.Field(0).AsInt64() == 1;
    } catch (const Exception&) {
        return false;
    }
}

// A failed query and an empty result both give 0, the same as a real 0 from the function.
int tZQ8BD_DriverFireBird::ServerValueF5(TSqlConnection& Connection, const std::string& Text) {
    try {
        TSqlQuery q(Connection);
        q.SQL = F5Sql(Text);
        q.Open();
        return q.Eof() ? 0 : int(q.Field(0).AsInt64());
    } catch (const Exception&) {
        return 0;
    }
}

int tZQ8BD_DriverFireBird::CountDatabaseUsers(TSqlConnection& Connection, const std::string& ProgramCode,
                                              const std::string& ConnectionText, const std::string& Exercise,
                                              const std::string& Company, const std::string& Drive) {
    // The query can run on a connection to another database of the same server, since the path and
    // not the connection says which database is meant. An error also gives 0, so 0 alone does not
    // prove that nobody is connected.
    try {
        // the server names attachments by its own file path
        const char* root = std::getenv("ZQ_FB_DIR");
        std::string path = FbServerPath(CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive), root ? root : "");
        TSqlQuery q(Connection);
        q.SQL = CountUsersSql(path);
        q.Open();
        return q.Eof() ? 0 : int(q.Field(0).AsInt64());
    } catch (const Exception&) {
        return 0;
    }
}

// Returns the server function's own number when it was called, and 4 when the users database did
// not open, the query failed or it gave no row. The exercise is the same in both names; only
// program and company change.
int tZQ8BD_DriverFireBird::RenameDatabase(const std::string& ConnectionText, const std::string& ProgramCode,
                                          const std::string& Exercise, const std::string& Company,
                                          const std::string& NewProgramCode, const std::string& NewCompany,
                                          const std::string& Drive) {
    TSqlConnection c;
    bool login = true;
    try {
        OpenUsersDatabase(ConnectionText, ProgramCode.substr(0, 2), c, login, true);
    } catch (const Exception&) {
        return 4;
    }
    if (!c.Connected()) return 4;
    std::string folder = DataFolder(Drive);
    // The function takes the folder once and the two names without a path, so the folder is
    // stripped from both. Changing company 0001 to 0009 of BX in 2024 sends "BX_2024_0001.GDB" and
    // "BX_2024_0009.GDB".
    std::string oldName = ExtractFileName(CompanyDatabaseFile(ProgramCode, Exercise, Company, Drive));
    std::string newName = ExtractFileName(CompanyDatabaseFile(NewProgramCode, Exercise, NewCompany, Drive));
    try {
        TSqlQuery q(c);
        q.SQL = RenameSql(folder, oldName, newName);
        q.Open();
        return q.Eof() ? 4 : int(q.Field(0).AsInt64());
    } catch (const Exception&) {
        return 4;
    }
}

// ---- DDL -----------------------------------------------------------------------------------

void tZQ8BD_DriverFireBird::QuoteValue(const Variant& Value, std::string& Text) {
    switch (Value.VarType()) {
    case varDate: {
        int y, m, d;
        DecodeDate(Value.AsDate(), y, m, d);
        // Firebird reads a date written with slashes as month, day, year. The 5th of March 2024
        // must therefore become '03/05/2024'; with the day first it would be taken for the 3rd of
        // May.
        Text = Format("'%02d/%02d/%04d'", m, d, y);
        return;
    }
    case varString:
        Text = "'" + Lit(Value.AsString()) + "'";
        return;
    case varCurrency:
        // CurrToStr writes the separator of the current settings, while SQL accepts only a point.
        // Without the replacement 1,5 would be read as two values.
        Text = StringReplace(CurrToStr(Value.AsCurrency()), std::string(1, FormatSettings.DecimalSeparator), ".",
                             TReplaceFlags{rfReplaceAll});
        return;
    case varSingle: case varDouble:
        // A floating value is written as a whole number, with halves going to the even neighbour
        // in the usual rounding mode: 2.5 gives 2 and 3.5 gives 4. A default that has decimals
        // must come as a currency value.
        Text = IntToStr(static_cast<int64_t>(std::nearbyint(Value.AsDouble())));
        return;
    default:
        Text = IntToStr(Value.AsInt64());
        return;
    }
}

// Writes the parts in the order Firebird's grammar wants: type, DEFAULT, NOT NULL, COLLATE. A
// plain text column of length 40 without a default gives, with Flags 6, CHAR(40) DEFAULT ''
// followed by the collation. With Flags 0 only the type and a possible NOT NULL are written. An
// unknown type code raises an exception, so no column is left out unnoticed.
void tZQ8BD_DriverFireBird::ColumnType(const std::string& FieldName, uint8_t TypeCode, uint8_t KeyKind,
                                       uint16_t Length, uint8_t Decimals, const Variant& Default, int Flags,
                                       std::string& Text) {
    std::string type;
    switch (TypeCode) {
    case 0: type = "CHAR(" + IntToStr(Length) + ")"; break;
    case 1: case 2:
        // Nine digits fit in a 32-bit integer, whose largest value is 2147483647, but ten may not.
        // Length 9 therefore gives INTEGER and length 10 gives BIGINT.
        if (Decimals > 0) type = "NUMERIC(" + IntToStr(Length) + "," + IntToStr(Decimals) + ")";
        else type = Length < 10 ? "INTEGER" : "BIGINT";
        break;
    case 3: type = "NUMERIC(" + IntToStr(Length) + "," + IntToStr(Decimals) + ")"; break;
    case 4: type = "INTEGER"; break;
    case 5: type = "BLOB SUB_TYPE BINARY SEGMENT SIZE 20"; break;
    case 6: type = "DATE"; break;
    case 7: type = "TIME"; break;
    case 8: type = "TIMESTAMP"; break;
    default: throw Exception("Falta caso de tipo");
    }
    std::string dflt;
    if (Flags & 2) {
        // Key columns of kinds 2 and 3 get no default, so a row inserted without its key is not
        // given one silently. Blobs are left out as well.
        if ((KeyKind == 0 || KeyKind == 1) && !Default.IsNull() && TypeCode != 5) {
            std::string q;
            QuoteValue(Default, q);
            dflt += " DEFAULT " + q;
        }
        // A plain text column without a stated default starts as an empty text and not as null.
        // Key kind 1 does not get this and stays null.
        if (KeyKind == 0 && TypeCode == 0 && Default.IsNull()) {
            std::string q;
            QuoteValue(Variant(std::string()), q);
            dflt += " DEFAULT " + q;
        }
    }
    if (Flags == 2) {
        Text = dflt;
        return;
    }
    Text = type + dflt;
    // Besides the key columns, plain numeric columns of types 1 to 4 refuse nulls, which lets sums
    // and comparisons do without a null test. Texts, dates and times of kind 0 or 1 may be null.
    if (TypeCode != 5 && (KeyKind == 2 || KeyKind == 3 || (KeyKind == 0 && TypeCode >= 1 && TypeCode <= 4)))
        Text += " NOT NULL";
    if (TypeCode == 0 && (Flags & 4)) Text += " COLLATE ES_ES_CI_AI ";
}

// ---- objects that only some products' tables carry ----------------------------------------

namespace {

using FbLines = std::vector<std::string>;

std::string FbJoin(const FbLines& l) {
    std::string out;
    for (const auto& x : l) out += x + CRLF;
    return out;
}

// A trigger or procedure framed by the terminator change its body needs.
std::string FbTermed(const FbLines& body) {
    FbLines l{"SET TERM ^ ;"};
    l.insert(l.end(), body.begin(), body.end());
    // This END closes the BEGIN that the caller wrote, so a body passed in must not close it
    // itself.
    l.push_back("END^");
    l.push_back("SET TERM ; ^");
    return FbJoin(l);
}

// The timing line holds the events and the POSITION number. Firebird runs the triggers of one
// event in ascending position, and the callers use that to take the old row's amount off before
// the new row's is added.
std::string FbTrigger(const std::string& name, const std::string& table, const std::string& timing,
                      const FbLines& declarations, const FbLines& body) {
    FbLines l{"CREATE TRIGGER " + name + " FOR " + table, timing, "AS"};
    l.insert(l.end(), declarations.begin(), declarations.end());
    l.push_back("BEGIN");
    l.insert(l.end(), body.begin(), body.end());
    return FbTermed(l);
}

std::string Month2(int m) { return (m < 10 ? "0" : "") + std::to_string(m); }

// The bank balance and monthly sums of an entry's account; the entries of
// series "_" go to the S_SUMI columns, the rest to S_SUMA. sign is "+" for
// the new row, "-" for the old one.
FbLines SumsBX(const std::string& side, const std::string& sign) {
    const std::string r = side + ".";
    // The sign is inside the brackets, so the statements below can add this value for both sides.
    // For the old row it reads (-COALESCE(OLD.A_IMPORTE,0)), and adding that takes the amount off
    // again; a null amount counts as 0.
    const std::string imp = "(" + sign + "COALESCE(" + r + "A_IMPORTE,0))";
    const std::string where = " WHERE S_NUMERO=" + r + "A_SUBCNTA;";
    // The bank balance changes only for entries marked '*': debit adds and anything else
    // subtracts. The ELSE belongs to the inner IF, so unmarked entries skip both updates.
    FbLines l{"  IF (" + r + "A_BANCO='*') THEN",
              "    IF (" + r + "A_DEB_HAB='D') THEN",
              "      UPDATE BXSBC SET S_SAL_BANC=COALESCE(S_SAL_BANC,0)+" + imp + where,
              "    ELSE",
              "      UPDATE BXSBC SET S_SAL_BANC=COALESCE(S_SAL_BANC,0)-" + imp + where,
              "  M=EXTRACT(MONTH FROM " + r + "A_FECHA);",
              "  B=IIF(SUBSTRING(" + r + "A_NUM_DOCS FROM 1 FOR 1)='_','S_SUMI','S_SUMA');",
              "  DH=IIF(" + r + "A_DEB_HAB='D','D','H');"};
    for (const char* base : {"S_SUMI", "S_SUMA"})
        for (const char* dh : {"D", "H"})
            for (int m = 1; m <= 12; ++m) {
                // A column name cannot be a variable in a static statement, so one UPDATE is
                // written for each column: 2 bases, 2 sides and 12 months give 48. At most one
                // matches an entry; a debit in March outside series "_" goes to S_SUMA03_D. An
                // entry without a date has no month and matches none.
                std::string col = std::string(base) + Month2(m) + "_" + dh;
                l.push_back("  IF (B='" + std::string(base) + "' AND DH='" + dh + "' AND M=" + std::to_string(m) + ") THEN");
                l.push_back("    UPDATE BXSBC SET " + col + "=COALESCE(" + col + ",0)+" + imp + where);
            }
    return l;
}

// YR accounts are kept per company, so a row is found by account number and company together.
// There are no monthly columns, only one debit and one credit sum; whatever is not 'D' counts as
// credit.
FbLines SumsYR(const std::string& side, const std::string& sign) {
    const std::string r = side + ".";
    const std::string imp = "(" + sign + "COALESCE(" + r + "A_IMPORTE,0))";
    const std::string where = " WHERE (S_NUMERO=" + r + "A_SUBCNTA) AND (S_NUMCOM=" + r + "A_NUMCOM);";
    return {"  IF (" + r + "A_BANCO='*') THEN",
            "    IF (" + r + "A_DEB_HAB='D') THEN",
            "      UPDATE YRSBC SET S_SAL_BANC=COALESCE(S_SAL_BANC,0)+" + imp + where,
            "    ELSE",
            "      UPDATE YRSBC SET S_SAL_BANC=COALESCE(S_SAL_BANC,0)-" + imp + where,
            "  IF (" + r + "A_DEB_HAB='D') THEN",
            "    UPDATE YRSBC SET S_SUMA_D=COALESCE(S_SUMA_D,0)+" + imp + where,
            "  ELSE",
            "    UPDATE YRSBC SET S_SUMA_H=COALESCE(S_SUMA_H,0)+" + imp + where};
}

std::string SumTriggers(const std::string& table, bool yr) {
    FbLines decl = yr ? FbLines{} : FbLines{"DECLARE VARIABLE M INTEGER;", "DECLARE VARIABLE B VARCHAR(6);",
                                            "DECLARE VARIABLE DH CHAR(1);"};
    auto sums = [&](const std::string& side, const std::string& sign) { return yr ? SumsYR(side, sign) : SumsBX(side, sign); };
    // An update runs both triggers: changing an amount from 100 to 130 first adds -100 and then
    // +130, so the sums grow by 30. Insert and delete run just one of them. The names carry no
    // table name, and Firebird wants trigger names unique within a database, so two tables using
    // the same names cannot live in one database.
    return FbTrigger("SUM_DELETE_UPDATE", table, "ACTIVE BEFORE UPDATE OR DELETE POSITION 1", decl, sums("OLD", "-")) +
           FbTrigger("SUM_INSERT_UPDATE", table, "ACTIVE BEFORE INSERT OR UPDATE POSITION 2", decl, sums("NEW", "+"));
}

// The bank statement balance of the account of each marked row.
FbLines N43(const std::string& side, const std::string& sign, bool yr) {
    // Only a row that is marked and has both an account and an amount counts. Because the old and
    // the new row are tested separately, setting the mark adds the amount and clearing it takes
    // the amount off.
    const std::string r = side + ".";
    FbLines l{"  IF ((" + r + "N_MARCA='*') AND (" + r + "N_SUBCNTA IS NOT NULL) AND (" + r + "N_IMPORTE IS NOT NULL)) THEN"};
    if (yr)
        l.push_back("    UPDATE YRSBC SET S_SAL_N43=COALESCE(S_SAL_N43,0)" + sign + r + "N_IMPORTE WHERE (S_NUMERO=" + r +
                    "N_SUBCNTA) AND (S_NUMCOM=" + r + "N_NUMCOM);");
    else
        l.push_back("    UPDATE BXSBC SET S_SAL_N43=COALESCE(S_SAL_N43,0)" + sign + r + "N_IMPORTE WHERE S_NUMERO=" + r +
                    "N_SUBCNTA;");
    return l;
}

std::string N43Triggers(const std::string& table) {
    bool yr = table == "YRN43";
    return FbTrigger("SLD_DELETE_UPDATE", table, "ACTIVE BEFORE UPDATE OR DELETE POSITION 1", {}, N43("OLD", "-", yr)) +
           FbTrigger("SLD_INSERT_UPDATE", table, "ACTIVE BEFORE INSERT OR UPDATE POSITION 2", {}, N43("NEW", "+", yr));
}

// The LEFT JOIN keeps rows of PDGAR without a matching customer, with nulls in the customer's
// columns. WBCLI must exist before this script runs.
std::string PdgarView() {
    return FbJoin({"CREATE VIEW PDGAR_VIEW", "(REGISTRE,C_EMPRESA,C_LOCALID)", "AS",
                   "SELECT PDGAR.REGISTRE,WBCLI.C_EMPRESA,WBCLI.C_LOCALID", "FROM PDGAR",
                   "LEFT JOIN WBCLI ON (PDGAR.NUM_CLI = WBCLI.C_NUMERO);"});
}

// YR's account list follows its suppliers, debtors and financial entities:
// suppliers and debtors get an account in every company.
std::string YrAccountTriggers(const std::string& table) {
    auto ins = [](const std::string& select) {
        return FbLines{"  INSERT INTO YRSBC (S_NUMCOM,S_NUMERO,S_CONCEPTO)", "  " + select};
    };
    auto after = [&](const std::string& name, const std::string& timing, const FbLines& body) {
        return FbTrigger(table + "_" + name, table, timing, {}, body);
    };
    if (table == "YRCOM") {
        // A new company receives an account for each supplier and debtor already on file. The
        // number is built from the parts: P_CUENTA 400 with supplier 25 gives 40000025, and debtor
        // 12 gives 44000012. The other triggers in this function compute the numbers in the same
        // way, or they would not find these rows again.
        FbLines b = ins("SELECT NEW.M_NUMERO,P_CUENTA*100000+P_NUMERO,P_EMPRESA FROM YRPRO;");
        FbLines b2 = ins("SELECT NEW.M_NUMERO,44000000+D_NUMERO,D_EMPRESA FROM YRDEU;");
        b.insert(b.end(), b2.begin(), b2.end());
        return after("INS", "ACTIVE AFTER INSERT POSITION 0", b);
    }
    // A new supplier gets an account in each company of YRCOM. Update and delete name no company,
    // so they reach the account in all of them; update searches with the old number because the
    // number itself may have changed.
    if (table == "YRPRO")
        return after("INS", "ACTIVE AFTER INSERT POSITION 0",
                     ins("SELECT M_NUMERO,NEW.P_CUENTA*100000+NEW.P_NUMERO,NEW.P_EMPRESA FROM YRCOM;")) +
               after("UPD", "ACTIVE AFTER UPDATE POSITION 0",
                     {"  UPDATE YRSBC SET S_CONCEPTO=NEW.P_EMPRESA,S_NUMERO=NEW.P_CUENTA*100000+NEW.P_NUMERO",
                      "  WHERE (S_NUMERO=OLD.P_CUENTA*100000+OLD.P_NUMERO);"}) +
               after("DEL", "ACTIVE BEFORE DELETE POSITION 0",
                     {"  DELETE FROM YRSBC WHERE (S_NUMERO=OLD.P_CUENTA*100000+OLD.P_NUMERO);"});
    if (table == "YRDEU")
        return after("INS", "ACTIVE AFTER INSERT POSITION 0",
                     ins("SELECT M_NUMERO,44000000+NEW.D_NUMERO,NEW.D_EMPRESA FROM YRCOM;")) +
               after("UPD", "ACTIVE AFTER UPDATE POSITION 0",
                     {"  UPDATE YRSBC SET S_CONCEPTO=NEW.D_EMPRESA,S_NUMERO=44000000+NEW.D_NUMERO",
                      "  WHERE (S_NUMERO=44000000+OLD.D_NUMERO);"}) +
               after("DEL", "ACTIVE BEFORE DELETE POSITION 0", {"  DELETE FROM YRSBC WHERE (S_NUMERO=44000000+OLD.D_NUMERO);"});
    // A financial entity belongs to one company, so its statements also compare S_NUMCOM. A
    // missing number counts as 0 in the insert, the update and the delete alike, and so leads to
    // the same account 43000000 each time.
    if (table == "YRFIN")
        return after("INS", "ACTIVE AFTER INSERT POSITION 0",
                     {"  INSERT INTO YRSBC (S_NUMCOM,S_NUMERO,S_CONCEPTO)",
                      "  VALUES (NEW.F_NUMCOM,43000000+COALESCE(NEW.F_NUMERO,0),NEW.F_DESCRIP);"}) +
               after("UPD", "ACTIVE AFTER UPDATE POSITION 0",
                     {"  UPDATE YRSBC SET S_CONCEPTO=NEW.F_DESCRIP,S_NUMERO=43000000+COALESCE(NEW.F_NUMERO,0)",
                      "  WHERE ((S_NUMCOM=OLD.F_NUMCOM) AND (S_NUMERO=43000000+COALESCE(OLD.F_NUMERO,0)));"}) +
               after("DEL", "ACTIVE BEFORE DELETE POSITION 0",
                     {"  DELETE FROM YRSBC WHERE ((S_NUMCOM=OLD.F_NUMCOM) AND (S_NUMERO=43000000+COALESCE(OLD.F_NUMERO,0)));"});
    return "";
}

// The first and second columns of a table (its key), for statements that
// must reach the row a positional insert created.
FbLines KeyNames(const std::string& table, const std::string& k1, const std::string& k2) {
    // The names are read from the system tables when the procedure runs. They come back in double
    // quotes, ready to be put into an EXECUTE STATEMENT text, and TRIM removes the padding of the
    // system column. The table name must be written in upper case, as the server stores it.
    const std::string q = "SELECT '\"' || TRIM(RDB$FIELD_NAME) || '\"' FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='" +
                          table + "' ORDER BY RDB$FIELD_POSITION ROWS ";
    return {"  " + q + "1 INTO :" + k1 + ";", "  " + q + "2 TO 2 INTO :" + k2 + ";"};
}

// The row of the key is added when missing (a duplicate is no error), then
// updated through its key columns.
FbLines UpsertRow(const std::string& table, const std::string& values, const std::string& k1, const std::string& k2,
                  const std::string& v1, const std::string& v2, const std::string& set, const std::string& args) {
    // The insert carries zeros for the figures so that the update can add to them whether the row
    // is new or old. Its own BEGIN and END limit the WHEN to this insert, and errors other than a
    // duplicate key still stop the procedure. The parameters are matched by order: first those of
    // the SET part, then the two key values.
    return {"    BEGIN",
            "      INSERT INTO " + table + " VALUES (" + values + ");",
            "      WHEN GDSCODE unique_key_violation DO BEGIN END",
            "    END",
            "    EXECUTE STATEMENT ('UPDATE " + table + " SET " + set + " WHERE ' || " + k1 + " || '=? AND ' || " + k2 +
                " || '=?') (" + args + ", :" + v1 + ", :" + v2 + ");"};
}

// The generated procedure applies one line's signed quantity to the article's figures, then to its
// stores and its lot. CANAL and ST_STOCK choose which figures change. The triggers undo a row by
// calling it with the same values and the quantity negated, so each branch must be plain addition
// or subtraction for a change to cancel out.
std::string ModifWbLin() {
    // An article with one of these two locations gets no change of its stock or its lots, while
    // its pending, yearly and monthly figures are still kept.
    const std::string located = "(UBICACIO<>'00000') AND (UBICACIO<>'00 00')";
    // The head leaves early for an empty article code, for channels C@, C0 and P0, and for lines
    // dated before the exercise unless the channel is C1, P1, OC or OS. PARCAJAS is text: undoing
    // a line with "-5" boxes sends "--5", and the double minus is cut to give 5, while a lone
    // minus counts as 0. For OS the quantity grows by DTO percent, so 10 with DTO 5 becomes 10.5.
    FbLines l{"SET TERM ^ ;",
              "CREATE PROCEDURE MODIFWBLIN (",
              "CANAL    CHAR(2),",
              "SERIE    CHAR(1),",
              "CODIGO   CHAR(13),",
              "FECH_DOC DATE,",
              "ALMACEN_E INTEGER,",
              "ALMACEN_S INTEGER,",
              "PARTIDA  CHAR(13),",
              "ST_STOCK INTEGER,",
              "CANTIDAD DECIMAL(13,4),",
              "DTO      DECIMAL(5,2),",
              "PARCAJAS CHAR(13))",
              "AS",
              "DECLARE VARIABLE EJERCICIO INTEGER;",
              "DECLARE VARIABLE DECCANT INTEGER;",
              "DECLARE VARIABLE MES INTEGER;",
              "DECLARE VARIABLE UBICACIO CHAR(5);",
              "DECLARE VARIABLE CAJAS INTEGER;",
              "DECLARE VARIABLE ESCAJAS CHAR(1);",
              "DECLARE VARIABLE ESTRAZA CHAR(1);",
              "DECLARE VARIABLE ACODIGO CHAR(13);",
              "DECLARE VARIABLE SK1 VARCHAR(40);",
              "DECLARE VARIABLE SK2 VARCHAR(40);",
              "DECLARE VARIABLE PK1 VARCHAR(40);",
              "DECLARE VARIABLE PK2 VARCHAR(40);",
              "BEGIN",
              "  IF ((CODIGO IS NULL) OR (CODIGO='0') OR (CODIGO='')) THEN EXIT;",
              "  IF (CANAL IN ('C@','C0','P0')) THEN EXIT;",
              "  SELECT FIRST 1 I_EJERCIC,I_DEC_CANT,I_CAN_CAJ,I_TRAZABI FROM WBINI INTO :EJERCICIO,:DECCANT,:ESCAJAS,:ESTRAZA;",
              "  IF (COALESCE(ESCAJAS,'')<>'S') THEN",
              "    CAJAS=0;",
              "  ELSE",
              "  BEGIN",
              "    IF (LEFT(PARCAJAS,2)='--') THEN PARCAJAS=SUBSTRING(PARCAJAS FROM 3);",
              "    IF ((PARCAJAS IS NULL) OR (TRIM(PARCAJAS)='') OR (TRIM(PARCAJAS)='-')) THEN PARCAJAS='0';",
              // a box count that is no number counts as none
              "    BEGIN",
              "      CAJAS=CAST(TRIM(PARCAJAS) AS INTEGER);",
              "      WHEN ANY DO CAJAS=0;",
              "    END",
              "  END",
              "  IF (COALESCE(ESTRAZA,'')<>'S') THEN PARTIDA='';",
              "  SELECT A_UBICACIO,A_CODIGO FROM WBART WHERE A_CODIGO=:CODIGO INTO :UBICACIO,:ACODIGO;",
              "  IF (NOT (CANAL IN ('C1','P1','OC','OS'))) THEN",
              "    IF (EXTRACT(YEAR FROM FECH_DOC)<EJERCICIO) THEN EXIT;",
              "  MES=EXTRACT(MONTH FROM FECH_DOC);",
              "  IF (CANAL='OS') THEN CANTIDAD=ROUND(CANTIDAD*(1+(DTO/100)),DECCANT);"};
    FbLines keys = KeyNames("WBSMA", "SK1", "SK2");
    l.insert(l.end(), keys.begin(), keys.end());
    keys = KeyNames("WBPAR", "PK1", "PK2");
    l.insert(l.end(), keys.begin(), keys.end());
    auto add = [&](const std::string& col, const std::string& op, const std::string& what) {
        return "UPDATE WBART SET " + col + "=" + col + op + what + " WHERE A_CODIGO=:CODIGO;";
    };
    auto months = [&](const std::string& base) {
        // One IF per month is written because the column name must be fixed text; only the line's
        // own month matches. Month 3 with base A_SAL_M updates A_SAL_M03.
        for (int m = 1; m <= 12; ++m)
            l.push_back("    IF (MES=" + std::to_string(m) + ") THEN " + add(base + Month2(m), "+", ":CANTIDAD"));
    };
    auto boxes = [&](const std::string& col, const std::string& op) {
        // A box count of 0, as when the product does not count boxes, writes no update at all.
        l.push_back("      IF (CAJAS<>0) THEN " + add(col, op, ":CAJAS"));
    };
    // outgoing
    l.push_back("  IF ((CANAL='C1') OR ((CANAL='OS') AND (ST_STOCK=4))) THEN");
    // Orders change only the pending quantity; neither stock nor the year's totals move for them.
    l.push_back("    " + add("A_SAL_PEND", "+", ":CANTIDAD"));
    l.push_back("  ELSE IF ((CANAL IN ('C2','C3')) OR ((CANAL IN ('C4','C5','OS')) AND (ST_STOCK=1))) THEN");
    l.push_back("  BEGIN");
    // The location test covers stock and its boxes only. The yearly total, the boxes sent out and
    // the monthly figure below it change for every article.
    l.push_back("    IF (" + located + ") THEN");
    l.push_back("    BEGIN");
    boxes("A_CAJ_EXI", "-");
    l.push_back("      " + add("A_EXISTEN", "-", ":CANTIDAD"));
    l.push_back("    END");
    l.push_back("    " + add("A_SAL_ANU", "+", ":CANTIDAD"));
    boxes("A_CAJ_SAL", "+");
    months("A_SAL_M");
    l.push_back("  END");
    // incoming
    l.push_back("  IF ((CANAL='P1') OR ((CANAL='OC') AND (ST_STOCK=2))) THEN");
    // The pending incoming quantity is held at 0 from below: with 3 pending and 5 taken back the
    // result is 0 and not -2.
    l.push_back("    UPDATE WBART SET A_ENT_PEND=MAXVALUE(A_ENT_PEND+:CANTIDAD,0) WHERE A_CODIGO=:CODIGO;");
    l.push_back("  ELSE IF ((CANAL IN ('P2','P3')) OR ((CANAL='OC') AND (ST_STOCK=1))) THEN");
    l.push_back("  BEGIN");
    l.push_back("    IF (" + located + ") THEN");
    l.push_back("    BEGIN");
    boxes("A_CAJ_EXI", "+");
    l.push_back("      " + add("A_EXISTEN", "+", ":CANTIDAD"));
    l.push_back("    END");
    boxes("A_CAJ_ENT", "+");
    l.push_back("    " + add("A_ENT_ANU", "+", ":CANTIDAD"));
    months("A_ENT_M");
    l.push_back("  END");
    // An adjustment without an exit store changes the stock by its signed quantity and adds the
    // same to A_SAL_REG. StockTriggers passes a null exit store for adjustments so that this
    // branch is taken.
    l.push_back("  ELSE IF ((CANAL='MA') AND (ALMACEN_S IS NULL)) THEN");
    l.push_back("    IF (" + located + ") THEN");
    l.push_back("    BEGIN");
    boxes("A_CAJ_EXI", "+");
    l.push_back("      " + add("A_EXISTEN", "+", ":CANTIDAD"));
    l.push_back("      " + add("A_SAL_REG", "+", ":CANTIDAD"));
    l.push_back("    END");
    // stores
    l.push_back("  IF ((CANAL IN ('C2','C3','P2','P3','MA')) OR ((CANAL IN ('C4','C5','OS','OC')) AND (ST_STOCK=1))) THEN");
    l.push_back("  BEGIN");
    // The same block is written twice, once for the entry store, which adds, and once for the exit
    // store, which subtracts. A transfer with both stores runs both. A store number of 0 or null
    // is skipped.
    for (const char* side : {"E", "S"}) {
        std::string alm = std::string("ALMACEN_") + side;
        bool in = *side == 'E';
        // ACODIGO was read from WBART, so it is null when the article does not exist; the
        // comparison then fails and no store row is made for an unknown code.
        l.push_back("  IF ((" + alm + ">0) AND (CODIGO=ACODIGO)) THEN");
        l.push_back("  BEGIN");
        // Adjustments and transfers change only the store's stock, while the other channels add to
        // its yearly total as well. That form has two question marks in its SET part, so the
        // quantity is passed twice.
        l.push_back("    IF (CANAL='MA') THEN");
        l.push_back("    BEGIN");
        FbLines u = UpsertRow("WBSMA", ":CODIGO,:" + alm + ",0,0,0,0", "SK1", "SK2", "CODIGO", alm,
                              std::string("Y_EXISTEN=Y_EXISTEN") + (in ? "+" : "-") + "?", ":CANTIDAD");
        l.insert(l.end(), u.begin(), u.end());
        l.push_back("    END");
        l.push_back("    ELSE");
        l.push_back("    BEGIN");
        u = UpsertRow("WBSMA", ":CODIGO,:" + alm + ",0,0,0,0", "SK1", "SK2", "CODIGO", alm,
                      std::string("Y_EXISTEN=Y_EXISTEN") + (in ? "+?,Y_ENT_ANU=Y_ENT_ANU+?" : "-?,Y_SAL_ANU=Y_SAL_ANU+?"),
                      ":CANTIDAD, :CANTIDAD");
        l.insert(l.end(), u.begin(), u.end());
        l.push_back("    END");
        l.push_back("  END");
    }
    l.push_back("  END");
    // lots
    l.push_back("  IF ((PARTIDA<>'') AND " + located + " AND (CODIGO=ACODIGO)) THEN");
    l.push_back("  BEGIN");
    l.push_back("    BEGIN");
    // The lot's row is made before its stock is changed. Incoming goods give it the document's
    // date; any other movement that meets an unknown lot leaves the date null. A lot already on
    // file keeps its date, because the duplicate insert is ignored.
    l.push_back("      IF ((CANAL IN ('P2','P3')) OR ((CANAL='MA') AND (ALMACEN_S IS NULL) AND (CANTIDAD>0)) OR "
                "((CANAL='OC') AND (ST_STOCK=1))) THEN");
    l.push_back("        INSERT INTO WBPAR VALUES (:CODIGO,:PARTIDA,:FECH_DOC,0,0);");
    l.push_back("      ELSE");
    l.push_back("        INSERT INTO WBPAR VALUES (:CODIGO,:PARTIDA,NULL,0,0);");
    l.push_back("      WHEN GDSCODE unique_key_violation DO BEGIN END");
    l.push_back("    END");
    // This condition lacks the CANTIDAD>0 of the insert above, so a negative adjustment also
    // reaches the lot and lowers its stock.
    l.push_back("    IF ((CANAL IN ('P2','P3')) OR ((CANAL='MA') AND (ALMACEN_S IS NULL)) OR ((CANAL='OC') AND (ST_STOCK=1))) THEN");
    l.push_back("      EXECUTE STATEMENT ('UPDATE WBPAR SET Z_EXISTEN=Z_EXISTEN+? WHERE ' || PK1 || '=? AND ' || PK2 || "
                "'=?') (:CANTIDAD, :CODIGO, :PARTIDA);");
    l.push_back("    ELSE IF ((CANAL IN ('C2','C3')) OR ((CANAL IN ('C4','C5','OS')) AND (ST_STOCK=1))) THEN");
    l.push_back("      EXECUTE STATEMENT ('UPDATE WBPAR SET Z_EXISTEN=Z_EXISTEN-? WHERE ' || PK1 || '=? AND ' || PK2 || "
                "'=?') (:CANTIDAD, :CODIGO, :PARTIDA);");
    l.push_back("  END");
    l.push_back("END^");
    l.push_back("SET TERM ; ^");
    return FbJoin(l);
}

// The generated procedure keeps the average cost of an article, weighted by quantity: 10 in stock
// at 5 and 10 bought at 7 give (50+70)/20 = 6. It reads the stock as it was before the line, so it
// has to be called before MODIFWBLIN. Taking that line back later gives (120-70)/10 = 5 again.
std::string ModifPcp() {
    // Keeps a computed cost within fixed limits before it is written to A_P_C_PROM. The lower
    // limit has one digit less than the upper, which leaves room for the minus sign.
    auto clamp = [](const std::string& v) {
        return FbLines{"  IF (" + v + ">9999999.9999) THEN " + v + "=9999999.9999;",
                       "  IF (" + v + "<-999999.9999) THEN " + v + "=-999999.9999;"};
    };
    // Purchases and OC lines with TIPO_IVA 9 and a quantity go on; the rest leave at once. A line
    // discount of 99 counts as 100. For purchases the discounts are applied one after the other:
    // 100 with 10 and then 5 percent gives 90 and then 85.5. The general discount is left out when
    // the quantity is 0. With no cost or no stock yet, the price itself becomes the cost.
    FbLines l{"SET TERM ^ ;",
              "CREATE PROCEDURE MODIFPCP (",
              "CANAL  CHAR(2),",
              "CODIGO CHAR(13),",
              "FECH_DOC DATE,",
              "TIPO_IVA INTEGER,",
              "CANT   DECIMAL(14,4),",
              "PRECIO DECIMAL(14,4),",
              "DTOLIN DECIMAL(7,2),",
              "DTOGEN DECIMAL(7,2),",
              "CANT0  INTEGER)",
              "AS",
              "DECLARE VARIABLE EJERCICIO INTEGER;",
              "DECLARE VARIABLE EXISTEN DECIMAL(16,4);",
              "DECLARE VARIABLE EXISTENCAJ DECIMAL(16,4);",
              "DECLARE VARIABLE PCP DECIMAL(16,4);",
              "DECLARE VARIABLE TMP DECIMAL(16,4);",
              "DECLARE VARIABLE UBICACIO CHAR(5);",
              "DECLARE VARIABLE DECPU INTEGER;",
              "BEGIN",
              "  IF (NOT ((CANAL='P2') OR (CANAL='P3') OR ((CANAL='OC') AND (TIPO_IVA=9) AND (CANT<>0)))) THEN EXIT;",
              "  IF ((CODIGO IS NULL) OR (CODIGO='0') OR (CODIGO='')) THEN EXIT;",
              "  SELECT A_EXISTEN,A_CAJ_EXI,A_UBICACIO,A_P_C_PROM FROM WBART WHERE A_CODIGO=:CODIGO",
              "    INTO :EXISTEN,:EXISTENCAJ,:UBICACIO,:PCP;",
              "  IF ((UBICACIO='00000') OR (UBICACIO='00 00')) THEN EXIT;",
              "  SELECT FIRST 1 I_EJERCIC,I_DEC_PREC FROM WBINI INTO :EJERCICIO,:DECPU;",
              "  IF (EXTRACT(YEAR FROM FECH_DOC)<EJERCICIO) THEN EXIT;",
              "  IF (DTOLIN=99) THEN DTOLIN=100;",
              "  IF ((CANAL='P2') OR (CANAL='P3')) THEN",
              "  BEGIN",
              "    PRECIO=PRECIO-(PRECIO*DTOLIN/100);",
              "    IF (CANT<>0) THEN PRECIO=PRECIO-(PRECIO*DTOGEN/100);",
              "  END",
              "  IF (((PCP=0) OR (EXISTEN<=0)) AND (CANT<>0)) THEN",
              "  BEGIN",
              "    PCP=ROUND(PRECIO,DECPU);"};
    FbLines c = clamp("PCP");
    l.insert(l.end(), c.begin(), c.end());
    l.push_back("    UPDATE WBART SET A_P_C_PROM=:PCP WHERE A_CODIGO=:CODIGO;");
    l.push_back("  END");
    l.push_back("  IF (EXISTEN<>0) THEN");
    l.push_back("  BEGIN");
    // Here the divisor of the average below would be 0, so the price is taken as the cost and the
    // procedure ends.
    l.push_back("    IF (EXISTEN+CANT=0) THEN");
    l.push_back("    BEGIN");
    l.push_back("      UPDATE WBART SET A_P_C_PROM=ROUND(:PRECIO,:DECPU) WHERE A_CODIGO=:CODIGO;");
    l.push_back("      EXIT;");
    l.push_back("    END");
    // A line with a price but no quantity changes only the value of the stock. CANT0 stands in as
    // the quantity, 1 for the new row and -1 for the old: 10 in stock at 5 and a price of 20 give
    // (50+20)/10 = 7, and taking it back gives 5.
    l.push_back("    IF ((CANT=0) AND (PRECIO<>0)) THEN TMP=CANT0; ELSE TMP=CANT;");
    // in double precision: the scaled decimal product would overflow
    l.push_back("    TMP=ROUND(CAST(EXISTEN*PCP+TMP*PRECIO AS DOUBLE PRECISION)/(EXISTEN+CANT),DECPU);");
    c = clamp("TMP");
    l.insert(l.end(), c.begin(), c.end());
    l.push_back("    UPDATE WBART SET A_P_C_PROM=:TMP WHERE A_CODIGO=:CODIGO;");
    l.push_back("  END");
    l.push_back("END^");
    l.push_back("SET TERM ; ^");
    return FbJoin(l);
}

// Stock of lines and movements: the old row is taken back, the new one added.
std::string StockTriggers() {
    // The cost procedure is called first because it needs the stock before MODIFWBLIN changes it.
    // The quantity is negated as a number, but L_ADIC1 is a text, so undoing puts a minus sign in
    // front of it; MODIFWBLIN resolves the double minus this can give.
    auto lin = [](const std::string& r, const std::string& neg, const std::string& unit) {
        return FbLines{"  EXECUTE PROCEDURE MODIFPCP (" + r + ".L_CANAL," + r + ".L_CODIGO," + r + ".L_FECH_DOC," + r +
                           ".L_TIPO_IVA," + neg + r + ".L_CANTIDAD," + r + ".L_P_UNIT," + r + ".L_DTO," + r +
                           ".L_DTO_GEN," + unit + ");",
                       "  EXECUTE PROCEDURE MODIFWBLIN (" + r + ".L_CANAL," + r + ".L_SERIE," + r + ".L_CODIGO," + r +
                           ".L_FECH_DOC," + r + ".L_ALMACEN_E," + r + ".L_ALMACEN_S," + r + ".L_ADIC2," + r +
                           ".L_ST_STOCK," + neg + r + ".L_CANTIDAD," + r + ".L_DTO," +
                           (neg.empty() ? r + ".L_ADIC1" : "'-' || " + r + ".L_ADIC1") + ");"};
    };
    // adjustments have no exit store
    auto mov = [](const std::string& r, const std::string& neg) {
        return FbLines{"  EXECUTE PROCEDURE MODIFWBLIN (" + r + ".O_CANAL," + r + ".O_SERIE," + r + ".O_CODIGO," + r +
                       ".O_FECH_DOC," + r + ".O_ALMACEN_E,IIF(" + r + ".O_CANAL='MA',NULL," + r + ".O_ALMACEN_S)," + r +
                       ".O_PARTIDA," + r + ".O_ST_STOCK," + neg + r + ".O_CANTIDAD,0,CAST(" + neg + r +
                       ".O_CAJAS AS CHAR(13)));"};
    };
    // These triggers run before the write, the old side at position 0 and the new side at 1. They
    // cover both WBLIN and WBMOV, so both tables and the two procedures must exist when the script
    // runs.
    return FbTrigger("WBLIN_DELETE_UPDATE", "WBLIN", "ACTIVE BEFORE UPDATE OR DELETE POSITION 0", {}, lin("OLD", "-", "-1")) +
           FbTrigger("WBLIN_UPDATE_INSERT", "WBLIN", "ACTIVE BEFORE INSERT OR UPDATE POSITION 1", {}, lin("NEW", "", "1")) +
           FbTrigger("DELETE_UPDATE", "WBMOV", "ACTIVE BEFORE UPDATE OR DELETE POSITION 0", {}, mov("OLD", "-")) +
           FbTrigger("SUM_INSERT_UPDATE", "WBMOV", "ACTIVE BEFORE INSERT OR UPDATE POSITION 1", {}, mov("NEW", ""));
}

std::string TicketTriggers() {
    // A ticket is treated as an outgoing line of channel C3 and series A with stock status 1,
    // without stores, lot or boxes. One with T_ACUMULAD 'S' is skipped, and so is one with a null
    // there. Old and new rows are tested separately, so changing the mark to 'S' takes the
    // ticket's quantity back.
    auto t = [](const std::string& r, const std::string& neg) {
        return FbLines{"  IF (" + r + ".T_ACUMULAD<>'S') THEN",
                       "    EXECUTE PROCEDURE MODIFWBLIN ('C3','A'," + r + ".T_CODIGO," + r + ".T_FECHA,0,0,'',1," + neg + r +
                           ".T_CANTIDAD,0,'0');"};
    };
    return FbTrigger("WBTIK_DELETE_UPDATE", "WBTIK", "ACTIVE BEFORE UPDATE OR DELETE POSITION 0", {}, t("OLD", "-")) +
           FbTrigger("WBTIK_INSERT_UPDATE", "WBTIK", "ACTIVE BEFORE INSERT OR UPDATE POSITION 1", {}, t("NEW", ""));
}

// The same table of the previous exercise's database, read through an
// external data source: the exercise is the four digits before "_cccc.GDB"
// of this database's file. Any failure (no such database) gives no rows.
std::string PreviousExerciseProcedure(const std::string& procedure, const std::string& table,
                                      const std::vector<std::pair<std::string, std::string>>& columns) {
    // The same columns are needed three times: with types for RETURNS, plain for the SELECT, and
    // with colons for INTO. One loop builds all three so that their order agrees.
    std::string outs, names, into;
    for (size_t i = 0; i < columns.size(); ++i) {
        outs += (i ? "," + CRLF : std::string()) + "  " + columns[i].first + " " + columns[i].second;
        names += (i ? "," : "") + columns[i].first;
        into += (i ? ",:" : ":") + columns[i].first;
    }
    // The end of the path has a fixed length: in "WB_2024_0001.GDB" the last 13 characters are
    // "2024_0001.GDB". The four from N-12 are the year, which becomes 2023, and the nine from N-8
    // are "_0001.GDB", which is kept. The file naming in CompanyDatabaseFile must therefore not
    // change without this.
    return FbJoin({"SET TERM ^ ;",
                   "CREATE PROCEDURE " + procedure,
                   "RETURNS (",
                   outs + ")",
                   "AS",
                   "DECLARE VARIABLE DB VARCHAR(1024);",
                   "DECLARE VARIABLE N INTEGER;",
                   "BEGIN",
                   "  DB=RDB$GET_CONTEXT('SYSTEM','DB_NAME');",
                   "  N=CHAR_LENGTH(DB);",
                   "  DB=SUBSTRING(DB FROM 1 FOR N-13) ||",
                   "     LPAD(CAST(CAST(SUBSTRING(DB FROM N-12 FOR 4) AS INTEGER)-1 AS VARCHAR(4)),4,'0') ||",
                   "     SUBSTRING(DB FROM N-8);",
                   "  FOR EXECUTE STATEMENT 'SELECT " + names + " FROM " + table + "'",
                   "    ON EXTERNAL DATA SOURCE :DB",
                   "    INTO " + into,
                   "  DO SUSPEND;",
                   "  WHEN ANY DO EXIT;",
                   "END^",
                   "SET TERM ; ^"});
}

// Room planning: 10 characters a day over 732 days from 1 January of the
// exercise; names 30 characters a day (a text blob: the row would pass the
// longest string); the rows without a room hold the free rooms per type and
// day as right-aligned counts.
std::string Planning() {
    return FbJoin({"SET TERM ^ ;",
                   "CREATE PROCEDURE PLANNING (",
                   "DEL       INTEGER,",
                   "FECH_INI  DATE,",
                   "FECH_FIN  DATE,",
                   "TIPO_HAB  VARCHAR(2),",
                   "NUM_HAB   VARCHAR(4),",
                   "CANT_HAB  INTEGER,",
                   "SIG_RES   VARCHAR(1),",
                   "NUM_RES   INTEGER,",
                   "LIN_RES   INTEGER,",
                   "STATUS    VARCHAR(1),",
                   "STAT_HAB  VARCHAR(1),",
                   "NOMBRE    VARCHAR(30))",
                   "AS",
                   "DECLARE VARIABLE ANYO INTEGER;",
                   "DECLARE VARIABLE FI INTEGER;",
                   "DECLARE VARIABLE FF INTEGER;",
                   "DECLARE VARIABLE Q INTEGER;",
                   "DECLARE VARIABLE S INTEGER;",
                   "DECLARE VARIABLE T VARCHAR(2);",
                   "DECLARE VARIABLE P VARCHAR(7320);",
                   "DECLARE VARIABLE REF VARCHAR(10);",
                   "DECLARE VARIABLE MNOM BLOB SUB_TYPE TEXT;",
                   "BEGIN",
                   "  IF (CANT_HAB<0) THEN",
                   "  BEGIN",
                   "    IF (DEL=0) THEN",
                   "    BEGIN",
                   "      DEL=1;",
                   "      NOMBRE='';",
                   "    END",
                   "    ELSE",
                   "    BEGIN",
                   "      DEL=0;",
                   "      NUM_HAB=NULL;",
                   "    END",
                   "    CANT_HAB=-CANT_HAB;",
                   "  END",
                   "  IF (((CANT_HAB=0) AND (NUM_HAB IS NULL)) OR (FECH_INI IS NULL) OR (FECH_FIN IS NULL)) THEN EXIT;",
                   "  SELECT FIRST 1 I_EJERCIC,I_REC_PLAN FROM UWINI INTO :ANYO,:S;",
                   "  IF ((DEL=1) AND (S<>0)) THEN EXIT;",
                   "  FI=DATEDIFF(DAY FROM CAST(ANYO || '-01-01' AS DATE) TO FECH_INI);",
                   "  FF=DATEDIFF(DAY FROM CAST(ANYO || '-01-01' AS DATE) TO FECH_FIN);",
                   "  IF (FI<0) THEN FI=0;",
                   "  IF ((FI>731) OR (FF<=0)) THEN EXIT;",
                   "  IF (FF>731) THEN FF=731;",
                   "  IF (FF<FI) THEN EXIT;",
                   "  IF (COALESCE(STAT_HAB,'')='') THEN STAT_HAB=STATUS;",
                   "  IF (STAT_HAB='A') THEN EXIT;",
                   "  IF ((NUM_HAB IS NOT NULL) AND (NUM_HAB<>'')) THEN",
                   "  BEGIN",
                   "    SELECT P_PLANING,P_TIP_HAB,P_NOMBRES FROM UWPLA WHERE P_NUM_HAB=:NUM_HAB INTO :P,:T,:MNOM;",
                   "    IF (DEL=1) THEN",
                   "      REF='          ';",
                   "    ELSE",
                   "      REF=LPAD(COALESCE(SIG_RES,''),1,' ') || LPAD(COALESCE(CAST(NUM_RES AS VARCHAR(11)),''),5,' ') ||",
                   "          LPAD(COALESCE(CAST(LIN_RES AS VARCHAR(11)),''),3,' ') || LPAD(COALESCE(STAT_HAB,''),1,' ');",
                   "    P=RPAD(COALESCE(P,''),7320,' ');",
                   "    P=SUBSTRING(P FROM 1 FOR FI*10) || RPAD('',(FF-FI)*10,REF) || SUBSTRING(P FROM FF*10+1);",
                   "    MNOM=RPAD(COALESCE(MNOM,''),21960,' ');",
                   "    MNOM=SUBSTRING(MNOM FROM 1 FOR FI*30) || RPAD('',(FF-FI)*30,RPAD(COALESCE(NOMBRE,''),30,' ')) ||",
                   "         SUBSTRING(MNOM FROM FF*30+1);",
                   "    UPDATE UWPLA SET P_PLANING=:P,P_NOMBRES=:MNOM WHERE P_NUM_HAB=:NUM_HAB;",
                   "    CANT_HAB=1;",
                   "  END",
                   "  ELSE",
                   "    T=TIPO_HAB;",
                   "  P=NULL;",
                   "  SELECT P_PLANING FROM UWPLA WHERE (P_NUM_HAB='') AND (P_TIP_HAB=:T) INTO :P;",
                   "  P=RPAD(COALESCE(P,''),7320,' ');",
                   "  S=FI;",
                   "  WHILE (S<FF) DO",
                   "  BEGIN",
                   "    Q=IIF(TRIM(SUBSTRING(P FROM S*10+1 FOR 10))='',0,CAST(TRIM(SUBSTRING(P FROM S*10+1 FOR 10)) AS INTEGER));",
                   "    IF (DEL=1) THEN Q=Q+CANT_HAB; ELSE Q=Q-CANT_HAB;",
                   "    P=SUBSTRING(P FROM 1 FOR S*10) || LPAD(CAST(Q AS VARCHAR(10)),10,' ') || SUBSTRING(P FROM S*10+11);",
                   "    S=S+1;",
                   "  END",
                   "  UPDATE UWPLA SET P_PLANING=:P WHERE (P_NUM_HAB='') AND (P_TIP_HAB=:T);",
                   "END^",
                   "SET TERM ; ^"});
}

// Rebuilds the planning from the rooms, then (APLICAREL 1) from every
// reservation: touching each one runs its planning trigger.
std::string RecPlan() {
    // Each type starts with its number of rooms free on each day: with 5 rooms the ten characters
    // "         5" are repeated to 7320. I_REC_PLAN is 1 while the reservations are touched, so
    // the old half of each update frees nothing; the planning has just been emptied, and freeing
    // would raise the counts above the real number of rooms. It is set back to 0 at the end.
    return FbJoin({"SET TERM ^ ;",
                   "CREATE PROCEDURE REC_PLAN (APLICAREL INTEGER)",
                   "AS",
                   "BEGIN",
                   "  DELETE FROM UWPLA;",
                   "  INSERT INTO UWPLA (P_TIP_HAB,P_NUM_HAB,P_ZONA,P_PREFER,P_NOMBRES)",
                   "    SELECT H_TIPO,H_NUMERO,H_ZONA,H_PREFER,'' FROM UWHAB;",
                   "  INSERT INTO UWPLA (P_TIP_HAB,P_NUM_HAB,P_PLANING,P_ZONA,P_PREFER)",
                   "    SELECT H_TIPO,'',RPAD('',7320,LPAD(CAST(COUNT(*) AS VARCHAR(10)),10,' ')),'',9999 FROM UWHAB GROUP BY H_TIPO;",
                   "  IF (APLICAREL=0) THEN EXIT;",
                   "  UPDATE UWINI SET I_REC_PLAN=1;",
                   "  UPDATE UWREL SET R_USUARIO=R_USUARIO;",
                   "  UPDATE UWINI SET I_REC_PLAN=0;",
                   "END^",
                   "SET TERM ; ^"});
}

// The order of the arguments must match the parameters of PLANNING. The old row is passed with DEL
// 1 and an empty name, the new one with DEL 0 and its own name; p is the column prefix, R_ or O_.
FbLines PlanningCall(const std::string& side, const std::string& p) {
    bool old = side == "OLD";
    std::string r = side + "." + p;
    return {"  EXECUTE PROCEDURE PLANNING(" + std::string(old ? "1" : "0") + "," + r + "F_ENTRADA," + r + "F_SALIDA," + r +
            "HAB_TIPO," + r + "HAB_NUM," + r + "HAB_CANT," + r + "SIGNO," + r + "NUMERO," + r + "LINEA," + r + "STATUS," + r +
            "STAT_HAB," + (old ? std::string("''") : r + "NOMBRE") + ");"};
}

// The old row's days are freed before the new row's are taken.
std::string PlanningTriggers(const std::string& table, const std::string& prefix, const std::string& add,
                             const std::string& del) {
    // In the other order a stay moved by one day would lose the days that both periods share,
    // since freeing the old period would blank them after they had been taken.
    return FbTrigger(del, table, "ACTIVE AFTER UPDATE OR DELETE POSITION 0", {}, PlanningCall("OLD", prefix)) +
           FbTrigger(add, table, "ACTIVE AFTER INSERT OR UPDATE POSITION 1", {}, PlanningCall("NEW", prefix));
}

// Yearly totals of suppliers and customers, each held within the columns' range.
std::string ModifWbFac() {
    // A positive amount can only pass the upper limit and a negative one only the lower, so each
    // branch needs one bound. A null total counts as 0. A total of 9999999999.00 plus 5 stays at
    // 9999999999.99, so an amount that was cut off this way is not fully restored when the invoice
    // is taken back.
    auto bounded = [](const std::string& table, const std::string& col, const std::string& amount,
                      const std::string& key, const std::string& param) {
        return FbLines{"    IF (" + amount + ">=0) THEN",
                       "      UPDATE " + table + " SET " + col + "=MINVALUE(COALESCE(" + col + ",0)+:" + amount +
                           ",9999999999.99) WHERE " + key + "=:" + param + ";",
                       "    ELSE",
                       "      UPDATE " + table + " SET " + col + "=MAXVALUE(COALESCE(" + col + ",0)+:" + amount +
                           ",-999999999.99) WHERE " + key + "=:" + param + ";"};
    };
    // Channel 'P' goes to the supplier's yearly purchases; any other channel goes to the customer,
    // who has both a turnover and a profit figure.
    FbLines l{"SET TERM ^ ;", "CREATE PROCEDURE MODIFWBFAC (", " CANAL  CHAR(1),", " NUMCLI INTEGER,", " NUMPRO INTEGER,",
              " IMPBI  DECIMAL(16,2),", " IMPBEN DECIMAL(16,2))", "AS", "BEGIN", "  IF (CANAL='P') THEN", "  BEGIN"};
    FbLines b = bounded("WBPRO", "P_COMP_ANU", "IMPBI", "P_NUMERO", "NUMPRO");
    l.insert(l.end(), b.begin(), b.end());
    l.push_back("  END");
    l.push_back("  ELSE");
    l.push_back("  BEGIN");
    b = bounded("WBCLI", "C_FAC_ANUA", "IMPBI", "C_NUMERO", "NUMCLI");
    l.insert(l.end(), b.begin(), b.end());
    b = bounded("WBCLI", "C_BENEFI", "IMPBEN", "C_NUMERO", "NUMCLI");
    l.insert(l.end(), b.begin(), b.end());
    l.push_back("  END");
    l.push_back("END^");
    l.push_back("SET TERM ; ^");
    return FbJoin(l);
}

std::string InvoiceTriggers() {
    // The brackets around the three bases matter for the old row, where the minus must apply to
    // the whole sum and not just to the first base.
    auto call = [](const std::string& r, const std::string& neg) {
        return FbLines{"  EXECUTE PROCEDURE MODIFWBFAC (" + r + ".F_CANAL," + r + ".F_NUM_CLI," + r + ".F_NUM_PRO," + neg +
                       "(" + r + ".F_B_IMPO1+" + r + ".F_B_IMPO2+" + r + ".F_B_IMPO3)," + neg + r + ".F_IMP_BEN);"};
    };
    return FbTrigger("WBFAC_DELETE_UPDATE", "WBFAC", "ACTIVE BEFORE UPDATE OR DELETE POSITION 0", {}, call("OLD", "-")) +
           FbTrigger("WBFAC_UPDATE_INSERT", "WBFAC", "ACTIVE BEFORE INSERT OR UPDATE POSITION 1", {}, call("NEW", ""));
}

// Gives the extra objects that belong to one table, or an empty text for a table without any. They
// are attached to a table whose script runs when the others they need exist: the stock procedures
// come with WBSMA, so WBMOV and WBTIK, whose triggers call them, have to follow it. For UWREL the
// planning procedure comes before the triggers that call it.
std::string ZQ8FireBirdProductObjects(const std::string& T) {
    if (T == "WBFAC") return ModifWbFac() + InvoiceTriggers();
    if (T == "UWREL") return Planning() + PlanningTriggers("UWREL", "R_", "UWPLA_ADD", "UWPLA_DEL") + RecPlan();
    if (T == "UWMOV") return PlanningTriggers("UWMOV", "O_", "UWPLA_MOV_ADD", "UWPLA_MOV_DEL");
    if (T == "WBSMA") return ModifWbLin() + ModifPcp();
    if (T == "WBMOV") return StockTriggers();
    if (T == "WBTIK") return TicketTriggers();
    if (T == "BXASS") return SumTriggers(T, false);
    if (T == "YRASS") return SumTriggers(T, true);
    if (T == "BXN43" || T == "YRN43") return N43Triggers(T);
    if (T == "PDGAR") return PdgarView();
    if (T == "YRCOM" || T == "YRPRO" || T == "YRDEU" || T == "YRFIN") return YrAccountTriggers(T);
    return "";
}

}  // namespace

// Phases is a set of bits, so 3 writes both parts into one script. Phase 2 may refer to tables
// other than T, so when tables depend on each other, phase 1 has to run for all of them before
// phase 2. Script is replaced and not added to, which lets a caller use the same string for table
// after table.
void tZQ8BD_DriverFireBird::BuildTableScript(const tZQ8DefTaula& T, int Phases, std::string& Script) {
    Script.clear();
    const std::string& name = T.Name;
    if (Phases & 1) {
        Script = "CREATE TABLE " + name + " (";
        std::string autoCol, keys;
        const tZQ8DefinicioCamps& f = *T.Fields;
        for (int i = 0; i < f.Count(); ++i) {
            const tZQ8DefinicioCamp& c = f.Items(i);
            std::string type;
            // Flags 6 is 2 plus 4, so the column gets its default and, if it is a text, the
            // collation.
            ColumnType(c.Name, c.TypeCode, c.KeyKind, c.Length, c.Decimals, c.Default, 6, type);
            if (i > 0) Script += ",";
            // Quoted: a name read from a user's table may be a reserved word.
            Script += ColumnName(c.Name) + " " + type;
            // Only the first column of kind 3 gets a generator. All columns of kinds 2 and 3
            // together form the primary key, in the order of the field list.
            if (c.KeyKind == 3 && autoCol.empty()) autoCol = c.Name;
            if (c.KeyKind == 2 || c.KeyKind == 3) keys += (keys.empty() ? "" : ",") + ColumnName(c.Name);
        }
        if (!keys.empty()) Script += "," + CRLF + "CONSTRAINT PK_" + name + CRLF + "PRIMARY KEY (" + keys + ")" + CRLF;
        Script += ");";
        if (!autoCol.empty()) {
            // SPOOLER with S_ID gives the generator SPOOLER_S_ID_GEN and the trigger
            // BI_SPOOLER_S_ID. The trigger numbers a row only when the column is null, so a value
            // given in the insert is kept and does not move the generator.
            std::string g = name + "_" + autoCol + "_GEN";
            Script += "CREATE GENERATOR " + g + ";" + CRLF;
            Script += "SET TERM ^ ;" + CRLF;
            Script += "CREATE TRIGGER BI_" + name + "_" + autoCol + " FOR " + name + CRLF;
            Script += "ACTIVE BEFORE INSERT" + CRLF + "POSITION 0" + CRLF + "AS" + CRLF + "BEGIN" + CRLF;
            Script += "  IF (NEW." + autoCol + " IS NULL) THEN" + CRLF;
            // Dropping the two-letter product prefix lets one test serve all products:
            // "WBSIIA_R_ID_GEN" becomes "SIIA_R_ID_GEN". For these tables the new number is also
            // stored in the session's context, where the same connection can read it after the
            // insert.
            std::string tail = g.size() > 2 ? g.substr(2) : "";
            if (tail == "SIIA_R_ID_GEN" || tail == "SIIB_R_ID_GEN") {
                Script += "      BEGIN" + CRLF;
                Script += "      NEW." + autoCol + " = GEN_ID(" + g + ", 1);" + CRLF;
                Script += "      rdb$set_context('USER_SESSION', 'kvlastinsertid', NEW." + autoCol + ");" + CRLF;
                Script += "      END" + CRLF;
            } else {
                Script += "      NEW." + autoCol + " = GEN_ID(" + g + ", 1);" + CRLF;
            }
            Script += "END^" + CRLF + CRLF + "SET TERM ; ^" + CRLF;
        }
    }
    if (Phases & 2) {
        if (!T.ForeignKeys.empty()) {
            std::string fks = T.ForeignKeys;
            size_t start = 0;
            // Entries are separated by commas, so column lists inside an entry use semicolons:
            // "*A;B|T(C;D)" makes A,B refer to T(C,D) with deletion in cascade. After the last
            // entry start is set past the end to stop the loop, and the empty entry left by a
            // trailing comma is skipped.
            while (start <= fks.size()) {
                size_t comma = fks.find(',', start);
                std::string entry = fks.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                start = comma == std::string::npos ? fks.size() + 1 : comma + 1;
                if (entry.empty()) continue;
                bool cascade = entry[0] == '*';
                if (cascade) entry.erase(0, 1);
                size_t bar = entry.find('|');
                std::string cols = entry.substr(0, bar);
                std::string ref = bar == std::string::npos ? "" : entry.substr(bar + 1);
                // The name is cut to 31 characters, the longest that Firebird accepted before
                // version 4. CORRESPGES with G_USUARIO gives FOREIGN_KEY_CORRESPGESG_USUARIO,
                // which is exactly 31. Two keys of a table with long names must differ before that
                // point, or the second would be refused as a duplicate.
                std::string constraint = ("FOREIGN_KEY_" + name + StringReplace(cols, ";", "_", TReplaceFlags{rfReplaceAll})).substr(0, 31);
                Script += "ALTER TABLE " + name + CRLF;
                Script += "ADD CONSTRAINT " + constraint + CRLF;
                Script += "FOREIGN KEY (" + StringReplace(cols, ";", ",", TReplaceFlags{rfReplaceAll}) + ")" + CRLF;
                Script += "REFERENCES " + StringReplace(ref, ";", ",", TReplaceFlags{rfReplaceAll}) + CRLF;
                Script += std::string(cascade ? "ON DELETE CASCADE" : "ON DELETE NO ACTION") + CRLF;
                Script += "ON UPDATE CASCADE;" + CRLF;
            }
        }
        // objects that only some products' tables carry
        if (name == "SPOOLER") Script += "CREATE INDEX SPOOLER_IDX2 ON SPOOLER (S_ESTADO,S_DIAHORAO,S_ID);" + CRLF;
        else if (name == "WBLIN")
            Script += "CREATE DESCENDING INDEX WBLIN_IDX2 ON WBLIN (L_CANAL,L_SERIE,L_NUM_DOC,L_LINEA);" + CRLF;
        else if (name == "BXASS" || name == "YRASS")
            Script += "CREATE INDEX " + name + "_SBC ON " + name + " (A_SUBCNTA);" + CRLF;
        else if (name == "BXVEV" || name == "BXVEP")
            Script += "CREATE INDEX " + name + "_SBC ON " + name + " (V_SUBCNTA,V_FECHA_VN,V_ID);" + CRLF;
        else if (name == "BXAMR")
            Script += "CREATE INDEX BXAMR_SBC ON BXAMR (M_SCTA_INV,M_FECHA_AM,M_ID);" + CRLF;
        // A_CODIGOBD is computed from A_CODIGO at each insert and update, so a value written to it
        // directly does not last: 'V' becomes 'A', a null or blank becomes 'Z', and any other code
        // is copied.
        if (name == "BXASS") {
            Script += "SET TERM ^ ;" + CRLF;
            Script += "CREATE TRIGGER ACT_A_CODIGOBD FOR " + name + CRLF;
            Script += "ACTIVE BEFORE INSERT OR UPDATE POSITION 0" + CRLF + "AS" + CRLF + "BEGIN" + CRLF;
            Script += "  IF (NEW.A_CODIGO = 'V') THEN" + CRLF + "    NEW.A_CODIGOBD = 'A';" + CRLF;
            Script += "  ELSE IF (NEW.A_CODIGO IS NULL OR NEW.A_CODIGO = ' ') THEN" + CRLF +
                      "    NEW.A_CODIGOBD = 'Z';" + CRLF;
            Script += "  ELSE" + CRLF + "    NEW.A_CODIGOBD = NEW.A_CODIGO;" + CRLF;
            Script += "END^" + CRLF + "SET TERM ; ^" + CRLF;
        }
        Script += ZQ8FireBirdProductObjects(name);
        // Flags 0 asks for the bare types, without default or collation, and NOT NULL is removed
        // so that the output columns may be null: "INTEGER NOT NULL" becomes "INTEGER". The
        // procedure is named after the table with ANT added, such as WBLINANT, and returns the
        // table's columns in their own order.
        if ((name == "WBLIN" || name == "WBFAC") && T.Fields) {
            std::vector<std::pair<std::string, std::string>> columns;
            for (int i = 0; i < T.Fields->Count(); ++i) {
                const tZQ8DefinicioCamp& c = T.Fields->Items(i);
                std::string type;
                ColumnType(c.Name, c.TypeCode, c.KeyKind, c.Length, c.Decimals, c.Default, 0, type);
                columns.emplace_back(c.Name, StringReplace(type, " NOT NULL", "", TReplaceFlags{rfReplaceAll}));
            }
            Script += PreviousExerciseProcedure(name + "ANT", name, columns);
        }
    }
}

// ---- listings ------------------------------------------------------------------------------

std::unique_ptr<TStringList> tZQ8BD_DriverFireBird::ListExercises(const std::string& ConnectionText,
                                                                  const std::string& ProgramCode,
                                                                  const std::string& Drive,
                                                                  TSqlConnection& Connection,
                                                                  const std::string& Company) {
    auto list = std::make_unique<TStringList>();
    std::string folder = DataFolder(Drive);
    // Connection must be open on a database that has ZQ8P1 and the external functions, which is
    // the users database. Query errors are not caught here and go to the caller.
    TSqlQuery q(Connection);
    if (!Company.empty()) {
        q.SQL = ExercisesOfCompanySql(folder, ProgramCode, Company);
        for (q.Open(); !q.Eof(); q.Next()) {
            // The row is expected to be a file name such as "BX_2024_0001.gdb", where four
            // characters from the fourth on give "2024". This counts on a two-letter program code;
            // names whose piece is not four digits are left out.
            std::string e = Copy(q.Field(0).AsString(), 4, 4);
            if (e.size() == 4 && ZQ8Funcions::IsAllDigits(e)) list->Add(e);
        }
    } else {
        q.SQL = ExercisesSql(folder, ProgramCode);
        q.Open();
        std::string all = q.Eof() ? "" : q.Field(0).AsString();
        // The function returns the exercises joined without separators: "20232024" gives two
        // entries. A last piece shorter than four characters is ignored.
        for (size_t i = 0; i + 4 <= all.size(); i += 4) list->Add(all.substr(i, 4));
    }
    list->Sort();
    return list;
}

std::unique_ptr<TStringList> tZQ8BD_DriverFireBird::ListCompanies(const std::string& ConnectionText,
                                                                  const std::string& ProgramCode,
                                                                  const std::string& Drive,
                                                                  TSqlConnection& Connection,
                                                                  const std::string& Exercise) {
    auto list = std::make_unique<TStringList>();
    std::string folder = DataFolder(Drive);
    // Exercise may hold several exercises in groups of four digits, in the same form the server
    // function returns when it is left empty.
    std::string exercises = Exercise;
    if (exercises.empty()) {
        TSqlQuery q(Connection);
        q.SQL = ExercisesSql(folder, ProgramCode);
        q.Open();
        exercises = q.Eof() ? "" : q.Field(0).AsString();
    }
    for (size_t i = 0; i + 4 <= exercises.size(); i += 4) {
        std::string e = exercises.substr(i, 4);
        TSqlQuery q(Connection);
        q.SQL = CompaniesSql(folder, ProgramCode, e);
        q.Open();
        std::string flags = q.Eof() ? "" : q.Field(0).AsString();
        // The position of a character is the company number and 'S' marks one that exists: an 'S'
        // at index 7 for 2024 gives the fields 2024 and 0007, each followed by the separator. The
        // limit of 10000 keeps the number within four digits.
        for (size_t k = 0; k < flags.size() && k < 10000; ++k)
            if (flags[k] == 'S') list->Add(Pad4(e) + kSep1 + Pad4(IntToStr(int64_t(k))) + kSep1);
    }
    list->Sort();
    return list;
}

void tZQ8BD_DriverFireBird::ListCompanyNames(const std::string& ConnectionText, const std::string& ProgramCode,
                                             const std::string& Drive, TSqlConnection& Connection,
                                             TStringList& List) {
    // List is both input and output. Its first row tells which exercise and company to ask for and
    // the other rows are not read, so with an empty list there is nothing to ask and it stays
    // empty.
    if (List.Count() == 0) return;
    std::string first = List[0];
    std::string exercise = Pad4(ZQ8Funcions::NthField(first, 1, kSep1));
    std::string company = Pad4(ZQ8Funcions::NthField(first, 2, kSep1));
    TSqlQuery q(Connection);
    q.SQL = CompanyNamesSql(DataFolder(Drive), ProgramCode, exercise, company);
    q.Open();
    // The list is cleared only after the query has opened, so a query that fails with an exception
    // leaves the caller's rows as they were.
    List.Clear();
    for (; !q.Eof(); q.Next()) {
        // Each row has four fields: exercise, company, name and state. Rows with state ER stay in
        // the list with an empty name, so the caller can show that the company's database could
        // not be read.
        List.Add(Pad4(q.FieldByName("EJERCICIO").AsString()) + kSep1 + Pad4(q.FieldByName("NUMERO").AsString()) +
                 kSep1 + Trim(q.FieldByName("EMPRESA").AsString()) + kSep1 + Trim(q.FieldByName("ESTADO").AsString()));
    }
}

std::unique_ptr<TStringList> tZQ8BD_DriverFireBird::ListDuplicates(const std::string& ConnectionText,
                                                                   const std::string& ProgramCode,
                                                                   const std::string& Drive,
                                                                   TSqlConnection& Connection) {
    auto list = std::make_unique<TStringList>();
    TSqlQuery q(Connection);
    q.SQL = DuplicatesSql(DuplicatesFolder(Drive), ProgramCode);
    for (q.Open(); !q.Eof(); q.Next()) {
        std::string row = q.Field(0).AsString();
        // The number is whatever follows the last '#', and a missing or unreadable one counts as
        // 0. The other three fields are counted from the left.
        size_t last = row.rfind('#');
        int number = last == std::string::npos ? 0 : StrToIntDef(row.substr(last + 1), 0);
        std::string f1 = ZQ8Funcions::NthField(row, 1, "#");
        std::string f2 = ZQ8Funcions::NthField(row, 2, "#");
        std::string f3 = ZQ8Funcions::NthField(row, 3, "#");
        // The second field arrives in hexadecimal and is decoded, and the third loses its
        // extension: "A#4142#X.dup#3" gives A, AB and X, with 3 after a separator of its own, byte
        // 2. The rows keep the order in which the server returned them; this list is not sorted.
        list->Add(f1 + kSep1 + HexToText(f2) + kSep1 + ChangeFileExt(f3, "") + "\x02" + IntToStr(number));
    }
    return list;
}
