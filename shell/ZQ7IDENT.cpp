/*
 * Starts a working session: finds the user in the users table, shows the login when the password
 * rules call for it, takes the user's session marker, copies the settings into the globals behind
 * ZQ7GLOB and opens the company. IdentifyUser leads and hands its users table to
 * ApplyUserPreferences and then StartUserSession, which ends in StartSessionWindows. These steps
 * read the record the table stands on, so its cursor must stay on the chosen user between them.
 * Passwords pass from parent to child program in a file named by "/QGG:". The layers above are
 * reached through hooks that may be empty.
 */
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7IODEV.h"
#include "shell/ZQ7INSTL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/ZQ7DLG.h"
#include "core/ZQ7ERR.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/zq7Idiom.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7Macros.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

// Both hook sets start with empty std::function members, and calling an empty one throws
// std::bad_function_call, so each use tests the member first.
TZQ7SessionHooks SessionHooks;
TZQ7SessionWindowHooks SessionWindowHooks;

namespace {

// True while IdentifyUser runs. A nested call, for instance from messages handled while the login
// window is modal, sees it and answers false.
bool identifying = false;

// The login table without a window: enough while the window is not shown.
class THeadlessLogin : public TZQ7LoginDialog {
public:
    THeadlessLogin() : users_(nullptr) { users_.SetName("FitxUsu"); }
    TZQ7Taula& Users() override { return users_; }
    std::string Code() const override { return code_; }
    void SetCode(const std::string& Code) override { code_ = Code; }
    // Only the fact that a password was given is kept, not its text; HasPassword needs no more.
    void SetPassword(const std::string& Password) override { hasPassword_ = !Password.empty(); }
    bool HasPassword() const override { return hasPassword_; }
    // Raised out of IdentifyUser when a login has to be shown and no window layer has set
    // CreateLoginDialog. Starts that need no login never get here.
    bool ShowModal() override { throw Exception("The login window is not built"); }

private:
    TZQ7Taula users_;
    std::string code_;
    bool hasPassword_ = false;
};

// A column the table lacks reads as empty text, the same as a blank one, so callers apply one
// default to both cases.
std::string Field(TZQ7Taula& T, const std::string& Name) {
    TField* f = T.FindField(Name);
    return f ? f->AsString() : std::string();
}

// U_CLAVE is stored scrambled, so it is unscrambled before the test; a password made only of
// blanks counts as none.
bool UserHasPassword(TZQ7Taula& Users) { return !Trim(UnscrambleText(Field(Users, "U_CLAVE"))).empty(); }

std::string Caption() { return " Programa " + ZQ7GLOB->ProgramName; }

// Starts at 1 because ParamStr(0) is the program itself.
std::vector<std::string> Arguments() {
    std::vector<std::string> a;
    for (int i = 1; i <= ParamCount(); ++i) a.push_back(ParamStr(i));
    return a;
}

bool MainWindowExists() { return SessionHooks.MainWindowExists && SessionHooks.MainWindowExists(); }
void ShowMainWindow(bool Visible) {
    if (SessionHooks.ShowMainWindow) SessionHooks.ShowMainWindow(Visible);
}

// "%s" of a text replaced by the values in order.
std::string Filled(std::string Text, std::initializer_list<std::string> Values) {
    // The search resumes after each inserted value, so a "%s" inside a file name is not taken for
    // a placeholder: "%s a %s" with "x%s" and "y" gives "x%s a y". Surplus values are dropped and
    // surplus placeholders stay in the text.
    size_t from = 0;
    for (const std::string& v : Values) {
        const size_t at = Text.find("%s", from);
        if (at == std::string::npos) break;
        Text.replace(at, 2, v);
        from = at + v.size();
    }
    return Text;
}

// The users table opened; false, the table closed, when it will not open.
bool TryOpenUsers(TZQ7Taula*& Users) {
    try {
        OpenTableByNumber(Users, 0);
        TraceLine("Abre Usuarios OK");
        return true;
    } catch (...) {
        Users->Close();
        return false;
    }
}

// A users table that will not open is never replaced by a new one (whose
// supervisor would have no password): the start stops unless the person has
// it repaired, with the damaged file kept.
bool OpenUsers(TZQ7Taula*& Users) {
    if (TryOpenUsers(Users)) return true;
    TraceLine("Usuarios inv\xE1lido");
    const std::string file = UsersFileName();
    // A file that another program holds exclusively fails to open without being damaged, so this
    // case is told apart before any repair is offered.
    if (HeldByAnother(file)) {
        ShowMessageBox("No se puede abrir el {b}Fichero de usuarios {n}porque est\xE1" " utilizado en modo exclusivo por "
                       "otro programa.",
                       dkError, dbOK, 0, "Aviso");
        ProgramEnding = true;
        TerminateSelf();
    }
    // The name of the copy is settled before the question because the message shows it, and the
    // repair then writes to that same name.
    const std::string copy = FreeDamagedCopyName(file);
    const int answer = ShowMessageBox(
        Filled(CaptionTextOr(19761, "El fichero de usuarios %s est\xE1 da\xF1" "ado y no se puede abrir. Pulse Aceptar "
                                    "para repararlo: antes se guarda una copia tal como est\xE1 en %s y se conservan "
                                    "los usuarios que se puedan leer. Pulse Cancelar para terminar y recuperarlo de "
                                    "una copia de seguridad."),
               {file, copy}),
        dkError, dbOK | dbCancel, 0, "Aviso");
    // Answer 1 is the OK button. A repair counts only if the table then opens, since the caller
    // goes on to read from it at once; otherwise the second message appears and the start ends.
    if (answer == 1 && RepairUsersTable(file, copy) && TryOpenUsers(Users)) return true;
    if (answer == 1)
        ShowMessageBox(Filled(CaptionTextOr(19762, "El fichero de usuarios %s no se ha podido reparar. Recup\xE9relo "
                                                   "de una copia de seguridad."),
                              {file}),
                       dkError, dbOK, 0, "Aviso");
    // Cancel and a failed repair both end here. ProgramEnding tells the caller of IdentifyUser
    // that false means the program must end, not just that nobody logged in.
    ProgramEnding = true;
    return false;
}

// Stops at Limit, so asking for 2 tells "exactly one user" from "more" without reading the whole
// table. It moves the cursor and leaves it on the first record, which the single-user case of
// IdentifyUser relies on.
int CountUpTo(TZQ7Taula& Users, int Limit) {
    int n = 0;
    for (Users.First(); !Users.Eof() && n < Limit; Users.Next()) ++n;
    Users.First();
    return n;
}

// Reads hexadecimal text without a prefix: "E1FFFF" gives 0xE1FFFF and "ff" gives 15 * 16 + 15 =
// 255. Blank text, a character that is not a hexadecimal digit or more than 8 digits gives
// Default; 8 digits fill the 32 bits exactly, so v cannot overflow.
int ParseColour(const std::string& Text, uint32_t Default) {
    const std::string t = Trim(Text);
    if (t.empty() || t.size() > 8) return static_cast<int>(Default);
    uint32_t v = 0;
    for (char c : t) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return static_cast<int>(Default);
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return static_cast<int>(v);
}

// A missing or blank field gives 0 without reaching ValInt.
int FieldInt(TZQ7Taula& Users, const std::string& Name) {
    TField* f = Users.FindField(Name);
    if (!f || Trim(f->AsString()).empty()) return 0;
    return ValInt(Trim(f->AsString()));
}

// Whether the parent's private file holds the password of the table's first
// user, the supervisor.
bool SupervisorPasswordHandedOver() {
    // With no password handed over there is nothing to compare, so the table is not opened.
    const std::string handed = PasswordFromParent(Arguments());
    if (handed.empty()) return false;
    try {
        // A second table object is used so that the cursor of the login's own table stays on the
        // user being logged in.
        auto owner = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* t = owner.get();
        OpenTableByNumber(t, 0);
        // Without an index, First goes to the first physical record, the one StartUserSession
        // recognises by RecNo 1.
        t->SetIndexName("");
        t->First();
        const bool matches = !t->Eof() && PasswordMatches(*t, handed);
        t->Close();
        return matches;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Two blanks mean "no company" throughout this code. Anything but digits gives them too: "7"
// becomes "07", "12" stays "12", "1A" becomes "  ". Longer numbers are returned as they are.
std::string UserCompanyNumber(const std::string& Stored) {
    const std::string t = Trim(Stored);
    if (t.empty()) return "  ";
    for (char c : t)
        if (c < '0' || c > '9') return "  ";
    return t.size() == 1 ? "0" + t : t;
}

// A missing column or blank text also ends as 1, so the language number taken from here is at
// least 1.
int ReadUserNumberField(TZQ7Taula& Users, const std::string& FieldName) {
    const int n = ValInt(Trim(Field(Users, FieldName)));
    return n <= 0 ? 1 : n;
}

std::string PasswordFromParent(const std::vector<std::string>& Arguments) {
    // The file goes once read; what it held answers every later question of
    // this process (the start and the identification both ask).
    static std::map<std::string, std::string> taken;
    // The first "/QGG:" argument decides: each way through the loop body after this test returns,
    // so a later one is not looked at.
    for (const std::string& a : Arguments) {
        if (UpperCase(a.substr(0, 5)) != "/QGG:") continue;
        if (auto known = taken.find(a); known != taken.end()) return known->second;
        // The entry is made before the checks, so a refused or missing file is remembered as ""
        // and is not tried again. References into a std::map stay valid when other entries are
        // added.
        std::string& answer = taken[a];
        const std::string path = MapPath(a.substr(5));
        // Only a file of the caller's own, readable by nobody else, in the
        // private temporary folder, is taken; it goes once read.
        const std::string temp = MapPath(GetTempPath());
        // The mapped path has to begin with the mapped temporary folder; a file elsewhere is
        // neither read nor deleted.
        if (temp.empty() || path.compare(0, temp.size(), temp) != 0) return answer;
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and
        // O_CLOEXEC keeps the descriptor out of programs started later.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return answer;
        struct stat st {};
        std::string line;
        // The checks use fstat on the open descriptor, so they concern the very file that is read
        // and not whatever the path names by then. The mask 077 covers the group and other
        // permissions: 0600 passes, while 0640 leaves 040 and is refused.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) line.assign(buf, static_cast<size_t>(n));
        }
        ::close(fd);
        ::unlink(path.c_str());
        // Only the first line counts. PasswordArgumentForChild ends it with a carriage return and
        // line feed, which must go before unscrambling.
        const size_t eol = line.find_first_of("\r\n");
        if (eol != std::string::npos) line.resize(eol);
        if (line.size() > 200) line.resize(200);
        answer = Trim(UnscrambleText(Trim(line)));
        return answer;
    }
    return std::string();
}

// Counterpart of PasswordFromParent, with the same scrambling and the same temporary folder. On
// success the file stays on disk until the child reads and removes it.
std::string PasswordArgumentForChild(const std::string& Password) {
    std::string folder = MapPath(GetTempPath());
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string name = folder + "zqpwXXXXXX";
    // mkstemp creates the file and writes the final characters over the X's in the string itself,
    // so from here on name is the real path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw Exception("No private file for the child program's password in " + folder);
    ::fchmod(fd, 0600);
    const std::string text = ScrambleText(Password) + "\r\n";
    // A short write counts as a failure, because a cut password would only be refused by the
    // child; the file is then removed before the exception.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) {
        ::unlink(name.c_str());
        throw Exception("The child program's password file could not be written in " + folder);
    }
    return "/QGG:" + name;
}

// The users table is opened and brought up to date, the start is sorted into its kind (parent
// password, "/CONTAB:", single user, given letter or plain login), and the loop then shows the
// login if needed and takes the session marker. Only after that are the user's globals set.
// CheckPassword false lets a user found by letter, or the only user, in without the login.
bool IdentifyUser(const std::string& UserLetter, bool CheckPassword) {
    if (identifying) return false;
    identifying = true;
    // The destructor clears the flag on every way out, exceptions included; otherwise one failed
    // login would block all later ones.
    struct TDone {
        ~TDone() { identifying = false; }
    } done;
    TZQ7GLOB& g = *ZQ7GLOB;
    std::unique_ptr<TZQ7LoginDialog> dialog =
        SessionHooks.CreateLoginDialog ? SessionHooks.CreateLoginDialog() : std::make_unique<THeadlessLogin>();
    TraceLine("Crea Ventana Usuario");
    EnsureUsersTable();
    // The format library is open for the conversion an upgrade of the users
    // table may run; a library that cannot open does not stop the start.
    TraceLine("Abre LIBS");
    try {
        OpenListingLibraries();
    } catch (...) {
    }
    TraceLine("Abre LIBS OK");
    // A workstation older than the newest version that used the data stops here.
    if (WorkstationVersionCheck()) {
        ProgramTerminating = true;
        TerminateSelf();
    }
    // This is the dialog's own table, so the user chosen in ShowModal is the record the code below
    // reads.
    TZQ7Taula* users = &dialog->Users();
    if (!OpenUsers(users)) return false;
    EnsurePostalCodeTable();
    EnsureAccessLevelTable();
    TraceLine("Crea ACC OK");
    // Only a program without a host upgrades the table. After an upgrade it is ensured and opened
    // again, since the steps below need it open.
    if (g.HostProgramCode.empty()) {
        const int defined = g.Fitxers[0].FieldDefs ? g.Fitxers[0].FieldDefs->Count() : 0;
        if (UpgradeUsersTable(*users, defined)) {
            EnsureUsersTable();
            OpenTableByNumber(users, 0);
        }
    }
    bool result = true;
    const bool child = !g.HostProgramCode.empty();
    std::string parentPassword;
    if (child || g.ProgramName == "VASTILON" || g.ProgramName == "DRAVONE") {
        parentPassword = PasswordFromParent(Arguments());
        dialog->SetPassword(parentPassword);
    }
    const std::string letter = UpperCase(Trim(UserLetter));
    // A session handed over with "/CONTAB:" is taken only when the parent
    // proves it with the user's password, through the same private file as
    // a restart; anybody can type the switch. Without that proof the start is
    // an ordinary one, with the login the users table asks for.
    bool contab = false;
    // The proof is checked against the record of the given letter, or against the first record
    // when the letter is missing or unknown. The flag is cleared when it fails because
    // StartSessionWindows reads the same flag later.
    if ((g.SwitchFlags & sfContab) != 0) {
        const std::string handed = PasswordFromParent(Arguments());
        if (letter.empty() || !SeekUser(*users, letter)) users->First();
        contab = !handed.empty() && !users->Eof() && PasswordMatches(*users, handed);
        if (!contab) g.SwitchFlags &= static_cast<uint16_t>(~sfContab);
    }
    // The "/CONTAB:" check may have moved the cursor, and the case below without a letter compares
    // the password with the first record.
    users->First();
    TraceLine("Test USU1 OK");
    bool show = false;
    if (!parentPassword.empty()) {
        if (!letter.empty() && SeekUser(*users, letter)) {
            // The login is skipped only if the password handed over equals the stored one;
            // otherwise the code is filled in and the user types the password.
            show = parentPassword != Trim(UnscrambleText(Field(*users, "U_CLAVE")));
            dialog->SetCode(letter);
            dialog->SetPassword("");
        } else if (!letter.empty()) {
            // A letter that no user has always brings up the login, whatever password came with
            // it.
            show = true;
        } else {
            // Without a letter the first user is taken only when the password is his.
            show = parentPassword != Trim(UnscrambleText(Field(*users, "U_CLAVE")));
            if (show) dialog->SetPassword("");
        }
    } else if (contab) {
        // The search is repeated because First above moved the cursor away from the user whose
        // password was proved.
        if (letter.empty() || !SeekUser(*users, letter)) users->First();
        dialog->SetCode(Trim(Field(*users, "U_CODIGO")));
        const std::string code = Trim(Field(*users, "U_CODIGO"));
        g.UserLetter = code.empty() ? ' ' : code[0];
        g.CompanyNumber = Trim(Field(*users, "U_EMPRESA"));
        g.DataFolder = FromStoredFolder(Field(*users, "U_SUBDAT"));
        ApplyUserPreferences(*users);
    } else if (CountUpTo(*users, 2) == 1) {
        // With a single user in the table the cursor is already on that record, so the letter is
        // not searched for; it only fills the dialog.
        show = CheckPassword && UserHasPassword(*users);
        dialog->SetCode(letter);
    } else if (!letter.empty() && SeekUser(*users, letter)) {
        show = CheckPassword && UserHasPassword(*users);
        dialog->SetCode(letter);
    } else if (g.HostProgramCode == "W0" && g.ProgramCode == "UW" && SeekUser(*users, "X")) {
        show = CheckPassword && UserHasPassword(*users);
        dialog->SetCode("X");
    } else {
        show = true;
        // No system user names a user of the program: the answer is always empty.
        TraceLine("Obt USUW");
        TraceLine("Obt USUW OK");
    }

    const bool normal = !child && !contab;
    bool markerExisted = false;
    char user = ' ';
    // Repeats until a session marker is obtained. Child programs and a proven "/CONTAB:" take none
    // and leave after one pass.
    for (;;) {
        if (show && normal) ShowMainWindow(false);
        TraceLine("Preg USU");
        if (show && !dialog->ShowModal()) {
            ProgramEnding = true;
            return false;
        }
        const std::string code = Trim(Field(*users, "U_CODIGO"));
        user = code.empty() ? ' ' : code[0];
        // The same user identified again while already holding a marker: the session goes on and
        // no settings are reloaded. This must come before the marker is created, as the user's own
        // marker would otherwise stand in the way.
        if (!MainWindowExists() && user == g.UserLetter && g.SessionMarkerTables[0]) return true;
        // Asked before CreateSessionMarker, which makes the file itself. A marker file that was
        // already there and can still be taken means the last session did not end properly; one
        // that cannot be taken means the user is working elsewhere.
        markerExisted = normal && FileExists(SessionMarkerFileName(user));
        std::shared_ptr<TZQ7Taula> marker;
        if (normal) {
            marker = CreateSessionMarker(user);
            // The old marker goes only once the new one is held, so an attempt to change to a busy
            // user leaves the present session marked.
            if (marker && g.SessionMarkerTables[0]) DeleteSessionMarker(g.SessionMarkerTables[0]);
        }
        if (marker || !normal) {
            g.SessionMarkerTables[0] = marker;
            break;
        }
        ShowMainWindow(false);
        dialog->FocusCode();
        SoundBeep(48);
        ShowMessageBox("El usuario  " + std::string(1, user) + " " + " ya est\xE1" " utilizando del programa.",
                       dkInformation, dbOK, 0, Caption());
        // The refused user is cleared and the login forced, since repeating the pass with the same
        // record would meet the same marker again.
        dialog->SetCode("");
        dialog->SetPassword("");
        show = true;
    }
    g.UserLetter = user;
    g.UserName = Trim(Field(*users, "U_NOMBRE"));
    g.CompanyNumber = UserCompanyNumber(Field(*users, "U_EMPRESA"));
    ApplyUserPreferences(*users);
    bool openCompany = g.CompanyNumber != "  ";
    if (markerExisted && openCompany) {
        ShowMainWindow(false);
        TZQ7ErrorReport report;
        TStringList lines;
        lines.Add("Terminaci\xF3" "n anormal del programa.");
        report.Lines = &lines;
        report.Company = g.CompanyNumber;
        report.Folder = g.DataRoot;
        report.ProgramName = g.ProgramName;
        report.HostCode = g.HostProgramCode;
        report.UserLetter = user;
        report.Version = g.ProgramVersion;
        try {
            AppendErrorReport(report);
        } catch (...) {
            // The log is a record of the event; the reindexing below matters more.
        }
        ShowMessageBox("El usuario  " + std::string(1, user) + " " + " par\xF3" " " + "el ordenador con el programa " +
                           g.ProgramName + " en marcha. " + "Se proceder\xE1" " a la realizaci\xF3" "n de una indexaci\xF3" "n de " +
                           "la empresa seleccionada.",
                       dkInformation, dbOK, 0, Caption());
        // The company opens after an abnormal end only if the operation is allowed, a reindexing
        // hook exists and it reports success. The && order keeps the hook from being called when
        // the operation is refused.
        openCompany = OperationHookAllows(g, 0) && SessionHooks.ReindexAfterAbnormalEnd &&
                      SessionHooks.ReindexAfterAbnormalEnd(g.CompanyNumber);
    }
    // Also reached by a user who had no valid company, so a value such as "1A" in U_EMPRESA is
    // replaced by two blanks.
    if (!openCompany) {
        g.CompanyNumber = "  ";
        try {
            StoreUserCompany(user, "  ");
        } catch (...) {
            // As the older program: the user starts without a company either way.
        }
    }
    if (normal) ShowMainWindow(true);
    TraceLine("Iniciar Usuarios");
    StartUserSession(*users);
    TraceLine("Iniciar Usuarios OK");
    return result;
}

void ApplyUserPreferences(TZQ7Taula& Users) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // 1. The working date.
    TDateTime date = Date();
    // With "S" in U_CAM_FE a program without a host starts on today's date. A child program
    // ignores that setting and takes the stored U_FECHA if it holds a date.
    const bool automatic = g.HostProgramCode.empty() && UpperCase(Trim(Field(Users, "U_CAM_FE"))) == "S";
    if (!automatic) {
        TField* f = Users.FindField("U_FECHA");
        try {
            if (f && !f->IsNull() && f->AsDateTime() > 0) date = f->AsDateTime();
        } catch (...) {
            date = Date();
        }
    }
    g.SetProgramDate(date);
    // 2-6. Folders.
    g.DataFolder = FromStoredFolder(Field(Users, "U_SUBDAT"));
    if (g.ProgramName == "KIRVOS") {
        const std::string work = Trim(Field(Users, "U_RUTA"));
        g.LastFileFolder = work.empty() ? g.DataFolder : FromStoredFolder(work);
        g.LastFileName = Trim(Field(Users, "U_ULT_FICH"));
        // The remembered file is forgotten when its table no longer exists in the folder.
        if (!FileExists(g.LastFileFolder + g.LastFileName + ".DBF")) g.LastFileName.clear();
    }
    const std::string dup = Trim(Field(Users, "U_SUBDUP"));
    g.DuplicateFolder = dup.empty() ? dup : FromStoredFolder(dup);
    std::string spool = Trim(Field(Users, "U_FAX_SUB"));
    // Set before the default is filled in, because afterwards spool is never empty and the two
    // cases could not be told apart.
    g.OwnSpoolFolder = !spool.empty();
    if (spool.empty()) {
        spool = g.DataRoot + "SPOOLER\\";
        ForceDirectories(spool);
    } else if (spool.back() != '\\') {
        spool += "\\";
    }
    g.SpoolFolder = spool;
    if (Trim(g.DataFolder).empty()) g.DataFolder = g.DataRoot;
    // 7. Language: a library that will not load leaves the texts as they were.
    const int language = ReadUserNumberField(Users, "U_IDPROG");
    g.LanguageNumber = static_cast<uint8_t>(language);
    try {
        // The texts are loaded into a new object that replaces the current one only after success;
        // an exception drops the new object and leaves g.Idioma alone.
        auto main = std::make_unique<TZQ7Idioma>();
        main->LoadLanguage(g.TablePrefix, false, language);
        g.Idioma = std::move(main);
        if (TranslateApplicationHook) TranslateApplicationHook();
    } catch (...) {
    }
    try {
        auto second = std::make_unique<TZQ7Idioma>();
        // The second language is 2 for a user working in language 1 and 1 for everybody else, so
        // the two always differ.
        second->LoadLanguage(g.TablePrefix, false, language == 1 ? 2 : 1);
        g.IdiomaSegon = std::move(second);
    } catch (...) {
    }
    // 8. Field colours.
    g.FieldFontColour = static_cast<uint32_t>(ParseColour(Field(Users, "U_CACOL_TX"), clWindowText));
    g.FieldBackColour = static_cast<uint32_t>(ParseColour(Field(Users, "U_CACOL_FO"), clWindow));
    g.FocusedFieldFontColour = static_cast<uint32_t>(ParseColour(Field(Users, "U_CICOL_TX"), clWindowText));
    g.FocusedFieldColour = static_cast<uint32_t>(ParseColour(Field(Users, "U_CICOL_FO"), 0xE1FFFF));
    // 9. Printers.
    for (int slot : {0, 1}) {
        // Each printer slot has its own try, so a failure in the first does not keep the second
        // from loading.
        try {
            LoadUserPrinterSettings(slot, Users);
        } catch (...) {
        }
    }
    // 10. Devices: the ports close (their readers let go first) and the
    // user's devices are set up on them again.
    CloseDevicePorts();
    LoadUserDevices(Users);
    // 11. Listing languages.
    for (int i = 1; i <= 3; ++i) {
        // The third listing language is loaded only for these three table prefixes.
        if (i == 3 && g.TablePrefix != "WB" && g.TablePrefix != "BX" && g.TablePrefix != "YR") break;
        try {
            if (TZQ7Idioma* l = LanguageObject(g, i)) l->LoadLanguage(g.TablePrefix, true, i);
        } catch (...) {
        }
    }
    // 12. Listing fonts.
    auto font = [&](const char* Prefix, TZQ7FontSpec& Spec) {
        // Prefix "U_FIN_" reads U_FIN_NOMB, U_FIN_ESTI and U_FIN_TAMA. The global font is replaced
        // as a whole and only when a name is present, so a user without one keeps the font already
        // set.
        const std::string p = Prefix;
        if (!Users.FindField(p + "NOMB")) return;
        TZQ7FontSpec s;
        s.Name = Trim(Field(Users, p + "NOMB"));
        s.Style = Trim(Field(Users, p + "ESTI"));
        s.Size = FieldInt(Users, p + "TAMA");
        if (!s.Name.empty()) Spec = s;
    };
    font("U_FIN_", g.UserFontFIN);
    font("U_FIC_", g.UserFontFIC);
    font("U_FIE_", g.UserFontFIE);
    // 13. The help window's placement.
    if (!Users.FindField("U_HELPT")) {
        g.HelpDocked = 0;
        g.HelpWindowPlacement.fill(0);
        return;
    }
    g.HelpDocked = UpperCase(Trim(Field(Users, "U_HELPT"))) == "D" ? 1 : 0;
    static const char* const help[10] = {"U_HELPM",  "U_HELPX",  "U_HELPY",  "U_HELPW",  "U_HELPH",
                                         "U_HELPMG", "U_HELPXG", "U_HELPYG", "U_HELPWG", "U_HELPHG"};
    for (int i = 0; i < 10; ++i) g.HelpWindowPlacement[static_cast<size_t>(i)] = FieldInt(Users, help[i]);
    const int monitors = SessionHooks.MonitorCount ? SessionHooks.MonitorCount() : 1;
    // The ten numbers are two groups of five, starting at 0 and 5: monitor, x, y, width and
    // height. Each group is checked separately.
    for (size_t w : {size_t{0}, size_t{5}}) {
        auto& p = g.HelpWindowPlacement;
        int &m = p[w], &x = p[w + 1], &y = p[w + 2], &wd = p[w + 3], &h = p[w + 4];
        if (m > monitors) m = 0;
        if (wd < 0) wd = 0;
        if (h < 0) h = 0;
        // The right and bottom edges must reach at least 500. With x = 200 and width 400 the edge
        // is 600 and the group stays; with x = -900 and width 600 it is -300, the width becomes 0
        // and the next line clears position and size together. The monitor number is kept.
        if (x + wd < 500) wd = 0;
        if (y + h < 500) h = 0;
        if (wd == 0 || h == 0) x = y = wd = h = 0;
    }
}

void StartUserSession(TZQ7Taula& Users) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // The first record of the table, whatever the index order, is the
    // supervisor. "/SI_SPR" makes a supervisor start only when the parent
    // proves the supervisor's password: the switch alone would give any user
    // every right.
    bool supervisor = Users.RecNo() == 1;
    bool asked = false;
    for (const std::string& a : Arguments()) asked = asked || UpperCase(a) == "/SI_SPR";
    // The password file is consulted only when the switch is present and the record is not already
    // the supervisor's.
    if (!supervisor && asked) supervisor = SupervisorPasswordHandedOver();
    g.IsSupervisor = supervisor;
    std::string company = UserCompanyNumber(Field(Users, "U_EMPRESA"));
    // A company counts only if its settings table exists: code "UW" and company "07" need
    // UWINI07.DBF in DataFolder. ApplyUserPreferences must therefore have set the folder already.
    if (company != "  " && !FileExists(g.DataFolder + g.ProgramCode + "INI" + company + ".DBF")) company = "  ";
    g.CompanyNumber = company;
    // Every session gets the framework's keys (Print Screen, the programmable
    // texts, the function-key macros): they answer in every window.
    if (EnableKeyboardHookHandler) EnableKeyboardHookHandler();
    int window = 0;
    if (company != "  " && g.ProgramCode != "HQ" && g.ProgramCode != "HJ") {
        if (g.ProgramName == "DRAVONE")
            for (const std::string& a : Arguments()) {
                const std::string u = UpperCase(a);
                if (u == "/TRANSFORMAR1" && SessionHooks.SetTransformAfterRestart)
                    SessionHooks.SetTransformAfterRestart();
                // rfind with position 0 tests the beginning of the text only. The switch is 9
                // characters long, so "/VENTANA:10147" gives 10147; if it is repeated, the last
                // one holds.
                if (u.rfind("/VENTANA:", 0) == 0) window = ValInt(u.substr(9));
            }
        if (SessionHooks.OpenCompany) {
            SessionHooks.OpenCompany();
            // Opening the company can decide that the program must end, and then no windows are
            // started.
            if (ProgramEnding) return;
        }
    }
    StartSessionWindows(window);
}

namespace {

// I_EJERCIC of the open company's settings; 0 when no company table is open.
int OpenCompanyYear() {
    // DataSetFieldValue is itself a hook that may be unset. The 0 given on failure matches no year
    // in StartSessionWindows, so the window number stays as asked.
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active() || !DataSetFieldValue) return 0;
    try {
        return DataSetFieldValue(*settings, "I_EJERCIC").AsInteger();
    } catch (...) {
        return 0;
    }
}

}  // namespace

void StartSessionWindows(int WindowNumber) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const TZQ7SessionWindowHooks& w = SessionWindowHooks;
    // The switch counts only as the identification left it (a proven hand-over).
    const bool contab = (g.SwitchFlags & sfContab) != 0;
    const bool child = !g.HostProgramCode.empty();
    if (w.ShowUserName) w.ShowUserName(g.UserName);
    if (w.LoadToolbarIcons) w.LoadToolbarIcons();
    // An empty CompactLayout hook counts as the normal layout and an empty HelpWindowExists as no
    // help window yet. Only VASTILON holds back when the window already exists.
    if (!child && g.HelpDocked == 1 && w.ShowHelp && !(w.CompactLayout && w.CompactLayout()) &&
        (g.ProgramName != "VASTILON" || !(w.HelpWindowExists && w.HelpWindowExists())))
        w.ShowHelp(19000);
    if (g.CompanyNumber == "  " || Trim(g.CompanyNumber).empty()) {
        if (w.RefreshSessionInfo) w.RefreshSessionInfo();
        return;
    }
    // The window is moved before it is shown, so a child program's window does not first appear on
    // the screen. A "/CONTAB:" session is moved but not shown here.
    if ((child || contab) && w.MoveOffScreen) w.MoveOffScreen();
    if (!contab && w.ShowMainWindow) w.ShowMainWindow();
    if (WindowNumber > 0) {
        if (g.ProgramName == "DRAVONE") {
            const int year = OpenCompanyYear();
            // These are pairs of window numbers by company year: 10147 asked for in a 2009 company
            // opens 10124, and 10124 in a 2010 company opens 10147. Other years change nothing.
            // The access test below then applies to the replaced number.
            if (WindowNumber == 10147 && year == 2009) WindowNumber = 10124;
            else if (WindowNumber == 10124 && year == 2010) WindowNumber = 10147;
            else if (WindowNumber == 10148 && year == 2009) WindowNumber = 10128;
            else if (WindowNumber == 10128 && year == 2010) WindowNumber = 10148;
        }
        // The window opens only for a user whose level enables its menu item.
        if (OperationAccess(WindowNumber) <= 0) {
            ShowMessageBox(OperationRefusedText(IntToStr(WindowNumber)), dkWarning, dbOK, 0, "Aviso");
            return;
        }
        if (w.ClickMenuItem) w.ClickMenuItem(WindowNumber);
        return;
    }
    int tag = 0;
    bool enabled = false;
    // The hook fills tag and enabled, so it must be called before either is read. The button is
    // left alone when more than one child window is open.
    if (w.AutomaticButton && w.AutomaticButton(tag, enabled) && (!w.ChildWindowCount || w.ChildWindowCount() <= 1)) {
        const bool hidden = w.MainWindowVisible && !w.MainWindowVisible();
        if (hidden && tag == 1122 && EnableKeyboardHookHandler) EnableKeyboardHookHandler();
        if (enabled && !contab && w.ClickAutomaticButton) w.ClickAutomaticButton();
    }
    // Runs whether or not the automatic button was clicked; the agenda can be edited from access
    // level 3 upwards.
    if (w.ShowCompanyAgenda) w.ShowCompanyAgenda(OperationAccess(10199) >= 3);
}

// Works through a table object of its own, so the caller's cursor does not move. An unknown letter
// writes nothing, and an exception from opening or posting reaches the caller.
void StoreUserCompany(char UserLetter, const std::string& Company) {
    TZQ7Taula users(nullptr);
    TZQ7Taula* t = &users;
    OpenTableByNumber(t, 0);
    if (SeekUser(users, std::string(1, UserLetter))) {
        users.Edit();
        users.FieldByName("U_EMPRESA")->SetAsString(Company);
        users.Post();
    }
    users.Close();
}

void EndUserSession() {
    for (auto& m : ZQ7GLOB->SessionMarkerTables) DeleteSessionMarker(m);
}

void InstallUserSessionServices() {
    // The date written here is the one ApplyUserPreferences reads back from U_FECHA at the next
    // login, unless the user has the automatic date.
    StoreUserProgramDate = [](char UserLetter, TDateTime Date) {
        TZQ7Taula users(nullptr);
        TZQ7Taula* t = &users;
        OpenTableByNumber(t, 0);
        if (SeekUser(users, std::string(1, UserLetter))) {
            users.Edit();
            users.FieldByName("U_FECHA")->SetAsDateTime(Date);
            users.Post();
        }
        users.Close();
    };
}

TLoginLayout ChooseLoginLayout(const std::string& Prefix, int ScreenWidth, bool Pda, bool Scaled, bool ScaledLocal,
                               bool Remote) {
    const bool pointOfSale = Prefix == "QF" || Prefix == "JX";
    // The order of the tests matters, as several can hold at once. A width of 240 is always
    // hand-held, and so is a Pda up to 640, even at 480. A remote screen 320 wide that is neither
    // a Pda nor scaled falls through to Scaled320.
    if (ScreenWidth <= 640 && (ScreenWidth == 240 || Pda)) return TLoginLayout::HandHeld;
    if (ScreenWidth == 480 && !Scaled) return TLoginLayout::Wide480;
    if (pointOfSale && Remote && Scaled) return TLoginLayout::RemoteScaled;
    if (ScaledLocal || (Remote && ScreenWidth == 320)) return TLoginLayout::Scaled320;
    return TLoginLayout::Ordinary;
}

std::string LoginTerminalType() {
    const std::string prefix = ZQ7GLOB->TablePrefix;
    if (prefix != "QF" && prefix != "JX") return "N";
    try {
        EnsureUsersTable();
        TZQ7Taula users(nullptr);
        users.SelectConnection(true);
        users.SetSubdir(ZQ7GLOB->DataRoot);
        users.SetTableName(ExtractFileName(UsersFileName()));
        users.Open();
        // With no index set, First reaches the first physical record and not the first in some key
        // order.
        users.SetIndexName("");
        users.First();
        std::string type = users.Eof() ? std::string("N") : Trim(Field(users, "U_TIPTPV"));
        users.Close();
        // A blank type counts as "N" too, so the caller never receives an empty text.
        return type.empty() ? std::string("N") : type;
    } catch (const std::exception&) {
        return "N";
    }
}
