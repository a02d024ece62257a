/*
 * Turns the command line into the settings of a migration run and keeps them as process-wide
 * state. SetUpTransferProgram parses the arguments, settles the password, fills the global module
 * and then builds the connection text and the SQL driver, in that order because the later steps
 * read the parsed options. SetTransferProgramPath belongs before it, since set-up reads the
 * product variant from that path. DoneTransferProgram frees the driver, and pointers to it end
 * there. The conversion of a single report works through hooks, which must be installed before
 * TransformReportFile is called.
 */
#include "transfer/TRMAIN.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/HelpFontRights.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "sqldb/ZQ8BDDriver.h"
#include "reports/VLInformesTransformaZQ7.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLOperacions.h"
#include "transfer/TRVLTRAR.h"
#include "transfer/VLEsquema.h"

namespace {

std::string gConnectionText = "localhost";
std::string gDriveLetter = "C";
// This is the only owner. TransferDriver gives out a bare pointer, null before set-up, which
// nobody may keep past DoneTransferProgram.
std::unique_ptr<tZQ8BD_Driver> gDriver;
TTransferOptions gOptions;
std::string gInvokedPath;

bool StartsWith(const std::string& S, const char* Prefix) { return S.rfind(Prefix, 0) == 0; }

// Characters From (1-based) onwards, at most Count of them.
std::string ValueOf(const std::string& Arg, int From, int Count) { return Copy(Arg, From, Count); }

// The number starts after a two-character switch, so "-x120" gives 120. Text that is not a number
// gives no value, and the caller then keeps an earlier one.
std::optional<int> NumberOf(const std::string& Arg) {
    int value = 0;
    if (TryStrToInt(ValueOf(Arg, 3, 100), value)) return value;
    return std::nullopt;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> args;
    for (int i = 1; i <= ParamCount(); ++i) args.push_back(ParamStr(i));
    return args;
}

}  // namespace

bool TTransferOptions::BatchConversion() const {
    return !TrimBoth(ReportInput).empty() && !TrimBoth(ReportOutput).empty();
}

TTransferOptions ParseTransferArguments(const std::vector<std::string>& Arguments) {
    TTransferOptions o;
    for (const std::string& a : Arguments) {
        if (StartsWith(a, "-icat")) o.Language = 2;
        if (StartsWith(a, "-s")) {
            o.ServerGiven = true;
            o.Server = ValueOf(a, 3, 100);
        }
        if (StartsWith(a, "-u")) o.User = ValueOf(a, 3, 100);
        if (StartsWith(a, "-p")) {
            o.PasswordGiven = true;
            o.Password = ValueOf(a, 3, 100);
        }
        if (StartsWith(a, "--password-file=")) o.PasswordFile = a.substr(16);
        if (a == "-emysql") o.MySQL = true;
        if (StartsWith(a, "-d")) {
            // A bare "-d" has no third character and falls back to C. "-dg" gives G and "-d5"
            // gives C.
            char c = a.size() > 2 ? a[2] : 0;
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            o.DriveLetter = (c >= 'A' && c <= 'Z') ? c : 'C';
        }
        if (StartsWith(a, "-transifr")) {
            // The switch has nine characters, so its value starts at the tenth.
            o.ReportInput = TrimBoth(UpperCase(ValueOf(a, 10, 1000)));
        } else if (StartsWith(a, "-f")) {
            // After "-fone.txt" and "-ftwo.txt", ReportOutput is two.txt while ResultFile stays
            // one.txt.
            o.ReportOutput = TrimBoth(ValueOf(a, 3, 1000));
            // The result file of an interactive run takes the first "-f", as given.
            if (!o.ResultFileGiven) {
                o.ResultFileGiven = true;
                o.ResultFile = ValueOf(a, 3, 1000);
            }
        }
        if (StartsWith(a, "-x")) { if (auto v = NumberOf(a)) o.Left = v; }
        if (StartsWith(a, "-y")) { if (auto v = NumberOf(a)) o.Top = v; }
        if (StartsWith(a, "-w")) { if (auto v = NumberOf(a)) o.Width = v; }
        if (StartsWith(a, "-h")) { if (auto v = NumberOf(a)) o.Height = v; }
        // Unlike the switches above, these are compared as whole arguments and in any case.
        std::string u = UpperCase(a);
        if (u == "/ERROR") o.RaiseTransferErrors = true;
        if (u == "/IMG=1") o.SingleImages = true;
        if (u == "/SSL" || u == "-SSL") o.UseSSL = true;
    }
    return o;
}

void ResolveServerPassword(TTransferOptions& Options) {
    if (Options.PasswordGiven) return;
    if (!Options.PasswordFile.empty()) {
        const std::string& path = Options.PasswordFile;
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        // O_CLOEXEC keeps the descriptor from programs started later.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) throw Exception("The password file \"" + path + "\" cannot be read: " + std::strerror(errno));
        // Closes the descriptor on every way out, including the exceptions below.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        struct stat st {};
        // The tests use the open descriptor and not the path, so they concern the very file that
        // is read, even if the path comes to name another one meanwhile.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            throw Exception("The password file \"" + path + "\" is not a plain file.");
        if (st.st_uid != ::geteuid())
            throw Exception("The password file \"" + path + "\" belongs to another user.");
        // Others able to read it could read the password as well.
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            throw Exception("The password file \"" + path + "\" may be read by others: give it mode 0600.");
        std::string text;
        char buf[256];
        // Reading stops once 4096 bytes are held, so a large file named by mistake is not loaded
        // whole.
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 4096;) text.append(buf, size_t(n));
        size_t end = text.find_first_of("\r\n");
        // Cutting at the first CR or LF accepts either line ending; without one, substr takes the
        // whole text. The limit of 100 characters is the same as for "-p".
        Options.Password = Copy(text.substr(0, end), 1, 100);
        std::fill(text.begin(), text.end(), '\0');
        return;
    }
    if (char* value = std::getenv(kPasswordVariable)) {
        Options.Password = Copy(value, 1, 100);
        // The environment of a process is its own user's to read; still, it
        // is left behind neither there nor for the programs it starts.
        std::memset(value, 0, std::strlen(value));
        ::unsetenv(kPasswordVariable);
    }
}

void BlankPasswordArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && argv[i][0] == '-' && argv[i][1] == 'p') std::memset(argv[i] + 2, 0, std::strlen(argv[i] + 2));
}

// The whole path is searched, so a folder's name can select a variant as well as the program's
// own.
std::string ProductVariantOf(const std::string& ProgramPath) {
    std::string u = UpperCase(ProgramPath);
    if (u.find("TRANSQF") != std::string::npos) return "QF";
    if (u.find("TRANSJX") != std::string::npos) return "JX";
    return "";
}

std::string BuildConnectionText(const TTransferOptions& Options) {
    std::string server = Options.ServerGiven ? Options.Server : std::string("localhost");
    // Without a user the password is left out too. An empty "-s" gives an empty text even when a
    // user was given.
    if (server.empty() || Options.User.empty()) return server;
    return server + '\x01' + Options.User + '\x01' + ZQ8Funcions::ScrambleText(Options.Password);
}

char DataRootDriveFor(bool Present, bool Ready, unsigned DriveType, int64_t DiskSize) {
    if (!Present || !Ready) return 'C';
    if (DriveType == DRIVE_CDROM) return 'C';
    // A removable drive of 16,000,000 bytes gives C and one of 32,000,000 gives G.
    if (DriveType == DRIVE_REMOVABLE || DriveType == DRIVE_RAMDISK) return DiskSize >= 20000000 ? 'G' : 'C';
    return 'G';
}

char DataRootDrive() {
    // Bit 0 stands for drive A, so bit 6 is G.
    bool present = (GetLogicalDrives() & (1u << 6)) != 0;
    bool ready = present && DriveReady("G");
    if (!ready) return 'C';
    unsigned type = GetDriveType("G:\\");
    // DiskSize counts from 1 for A, so G is 7 here and not 6. The size is asked only for the two
    // types whose answer depends on it; for the others the 0 is not looked at.
    int64_t size = type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK ? DiskSize(7) : 0;
    return DataRootDriveFor(present, ready, type, size);
}

std::string TransferDataRoot(bool ClientServer, char DriveResult) {
    if (ClientServer || DriveResult == 'C') return "C:\\KORVO\\";
    return "G:\\KORVO\\";
}

void SetTransferProgramPath(const std::string& InvokedPath) { gInvokedPath = InvokedPath; }

// The line break between the two paths keeps the end of one and the start of the other from
// forming a variant name together.
std::string TransferProductVariant() {
    // A link keeps the name it was started by; a copy has its own file name.
    std::string path = gInvokedPath + "\n" + GetModuleFileName();
    return ProductVariantOf(path);
}

const std::string& TransferConnectionText() { return gConnectionText; }
std::string TransferDriveLetter() { return gDriveLetter; }
tZQ8BD_Driver* TransferDriver() { return gDriver.get(); }
const TTransferOptions& TransferOptions() { return gOptions; }

void SetUpTransferProgram(const std::string& ProductCode, const std::string& HostCode) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.SetProgramCode(ProductCode);
    gOptions = ParseTransferArguments(ProgramArguments());
    // This stands outside the try below, so an unusable password file stops the start and is not
    // swallowed.
    ResolveServerPassword(gOptions);
    g.LanguageNumber = static_cast<uint8_t>(gOptions.Language);
    g.TablePrefix = g.ProgramCode;
    try {
        std::string variant = TransferProductVariant();
        // A variant replaces the table prefix and the host code but not the program code: started
        // as TRANSQF, the run has QF in the first two while ProgramCode stays as set above.
        if (!variant.empty()) {
            g.TablePrefix = variant;
            g.HostProgramCode = variant;
        } else if (!ProductCode.empty() && !HostCode.empty()) {
            g.HostProgramCode = HostCode;
        } else {
            g.HostProgramCode = g.ProgramCode;
        }
        // Loading comes last in the try, so a failure here finds the codes above already set.
        if (g.Idioma) g.Idioma->LoadLanguage("TR", false, gOptions.Language);
    } catch (...) {
        // Without its library the program runs on with empty texts.
    }
    gConnectionText = BuildConnectionText(gOptions);
    gDriveLetter = std::string(1, gOptions.DriveLetter);
    // The assignment also destroys the driver of an earlier set-up, if there was one.
    gDriver = CreateZQ8Driver(gOptions.MySQL ? 1 : 0);
}

void DoneTransferProgram() {
    gDriver.reset();
    gConnectionText.clear();
    gDriveLetter.clear();
}

void InstallPayrollHooks() {
    ProcedureTableDefinitionsCallback = BuildPayrollTableDefinitions;
    ProcedureOperationNumberCallback = MapPayrollOperationNumbers;
    ProcedureOperationTreeCallback = BuildPayrollOperationTree;
    ProcedureReportListCallback = ListPayrollTemplateNames;
    ProcedureTransferCallback = TransferPayrollCompany;
    ProcedureAfegeixCampsExtraCallback = AddPayrollExtraFields;
    ProcedureReportTransformCallback = TransformPayrollReport;
}

bool TransformReportFile(const std::string& ProductCode, const std::string& InputFile,
                         const std::string& OutputFile) {
    // The report is named after the output file without folder and extension, so OUT.LST gives
    // OUT.
    std::string reportName = ChangeFileExt(ExtractFileName(OutputFile), "");
    tZQ8DefTaules definitions;
    // This hook is optional: without it the definitions stay empty and the conversion goes on.
    if (ProcedureTableDefinitionsCallback) ProcedureTableDefinitionsCallback(definitions, 0);
    TFileStream input(InputFile, fmOpenRead | fmShareDenyWrite);
    // The result is gathered in memory and the output created only after success, so a failed
    // conversion leaves an existing output file as it was.
    TMemoryStream converted;
    if (!ProcedureReportTransformCallback)
        throw Exception("The report conversion is not available in this build yet; \"" + OutputFile +
                        "\" was not written.");
    if (!ProcedureReportTransformCallback(ProductCode, input, converted, "", reportName, definitions, ""))
        return false;
    TFileStream output(OutputFile, fmCreate);
    // The rewind makes the copy begin at the first byte, wherever the conversion left the
    // position.
    converted.SetPosition(0);
    output.CopyFrom(converted, 0);
    return true;
}
