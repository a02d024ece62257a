// core/ZQ7VGLOB.cpp
#include "core/ZQ7VGLOB.h"

#include <algorithm>
#include <mutex>

#include "core/ZQ7Funcions.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinProcess.h"

// The module and these unit variables are set up together: createModule gives them new values too,
// except VisualStylesActive, which a new module leaves as it was.
std::atomic<bool> BackgroundListingRun{false};
std::atomic<bool> ProgramTerminating{false};
int32_t StartupPrinterIndex = 0;
bool OemTextMode = false;
std::string PrinterDeviceText;
bool VisualStylesActive = true;

bool ThemesEnabled() { return VisualStylesActive; }

bool (*ScreenSizeHook)(int& Width, int& Height) = nullptr;
void (*StoreUserProgramDate)(char UserLetter, TDateTime Date) = nullptr;
namespace {
bool dataSetActive(TDataSet& DataSet) { return DataSet.Active(); }
Variant dataSetField(TDataSet& DataSet, const std::string& FieldName) {
    return DataSet.FieldByName(FieldName)->AsVariant();
}
}  // namespace
// The open company's settings are read from its table as it is.
bool (*DataSetIsOpen)(TDataSet& DataSet) = dataSetActive;
Variant (*DataSetFieldValue)(TDataSet& DataSet, const std::string& FieldName) = dataSetField;
TZQ7AliasListHooks AliasListHooks;

const std::array<TZQ7LibraryField, 4> UserLibraryStructure = {{
    {"NOMBRE", 'C', 50, 0},
    {"INFORME", 'M', 10, 0},
    {"ACCESO", 'C', 2, 0},
    {"CONDICION", 'C', 100, 0},
}};

namespace {

// FieldIndex counts from 0: with a CaptionBase of 100, field 0 has text 101. A file number outside
// the table gives an empty caption; FieldIndex itself is not checked.
std::string defaultFieldCaption(int FileNumber, int FieldIndex) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return std::string();
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.Idioma->CaptionText(g.Fitxers[FileNumber].CaptionBase + FieldIndex + 1);
}

// The module and a lock for its creation; readers on other threads see it
// through the atomic pointer once created.
std::mutex& moduleLock() {
    // A static inside a function is built on the first call, so the lock already works when
    // another unit's static initializer uses ZQ7GLOB.
    static std::mutex lock;
    return lock;
}
std::unique_ptr<TZQ7GLOB>& instance() {
    static std::unique_ptr<TZQ7GLOB> module;
    return module;
}
// Set only after the module is completely built. The release store pairs with the acquire load in
// current(), so a thread that sees the pointer also sees the finished contents.
std::atomic<TZQ7GLOB*> modulePtr{nullptr};

// Reads the command-line switches into the module (later arguments add to
// earlier ones).
void readSwitches(TZQ7GLOB& g) {
    // Argument 0 is the program itself, so the switches start at 1.
    for (int i = 1; i <= ParamCount(); ++i) {
        std::string arg = AnsiUpperCase(ParamStr(i));
        if (arg == "/NOTHREADS") g.SwitchFlags |= sfNoThreads;
        if (arg == "/HELPCONTEXT") g.SwitchFlags |= sfHelpContext;
        if (arg == "/AUDIOVISUAL") g.SwitchFlags |= sfAudiovisual;
        if (arg == "/COLOR16") g.SwitchFlags |= sfColor16;
        if (arg == "/1024") {
            int w = 0, h = 0;
            // Both sizes must be strictly larger: 1280 x 1024 sets the flag, 1280 x 768 does not.
            if (ScreenSizeHook && ScreenSizeHook(w, h) && w > 1024 && h > 768)
                g.SwitchFlags |= sf1024;
        }
        if (arg == "/PDA480") g.SwitchFlags |= sfPda480;
        if (arg == "/MONO") g.SwitchFlags |= sfMono;
        if (arg == "/NOTESTMODULOS") g.SwitchFlags |= sfNoTestModulos;
        // The prefix has 11 characters, so the text starts at character 12. It is cut from the
        // upper-cased argument, so it arrives in upper case; a second switch of this kind replaces
        // the first.
        if (Copy(arg, 1, 11) == "/IMPRENOXP:") PrinterDeviceText = Copy(arg, 12);
        if (Copy(arg, 1, 13) == "/MODOTEXTOOEM") OemTextMode = true;
        if (Copy(arg, 1, 8) == "/CONTAB:") g.SwitchFlags |= sfContab;
    }
}

// The unit's start-up: the module, then the unit's own variables.
void createModule() {
    // Runs with moduleLock held and modulePtr still null. Nothing called from here, including the
    // TZQ7GLOB constructor, AliasListHooks.Create and ScreenSizeHook, may use ZQ7GLOB: current()
    // would try to take the same non-recursive lock again.
    BackgroundListingRun = false;
    OemTextMode = false;
    PrinterDeviceText.clear();
    // The module is built in a local variable first. If a step throws, instance() stays empty and
    // the next use tries again.
    auto module = std::make_unique<TZQ7GLOB>();
    readSwitches(*module);
    module->MainWindowTextNumber = 39500;
    StartupPrinterIndex = 0;  // the printer list belongs to the window layer
    module->DefaultDataFolderText = MakerFolder() + "DATOS\\";
    ProgramTerminating = false;
    module->TerminalType.clear();
    module->TerminalDesignWidth = 320;
    module->TerminalDesignHeight = 480;
    module->LanguageCount = 3;
    module->LanguageCodes = {"ES", "CA", "", "", "", ""};
    instance() = std::move(module);
    modulePtr.store(instance().get(), std::memory_order_release);
}

TZQ7GLOB& current() {
    // Once the module exists this path needs no lock.
    if (TZQ7GLOB* p = modulePtr.load(std::memory_order_acquire)) return *p;
    std::lock_guard<std::mutex> hold(moduleLock());
    // Tested again under the lock, since another thread may have created the module while this one
    // waited.
    if (!instance()) createModule();
    return *instance();
}

// The running program's file as the system sees it: a Windows path when it
// lies on a drive folder, else the native path.
std::string ProgramFileWinName() {
    // With native file "/drv/c/KORVO/P.EXE" and drive folder "/drv/c" for letter C, rest becomes
    // "/KORVO/P.EXE", then "\KORVO\P.EXE", and the result is "C:\KORVO\P.EXE". MakerFolderOf needs
    // this Windows form for its comparison.
    std::string native = GetModuleFileName();
    char letter = DriveOfNativePath(native);
    if (!letter) return NativeNameToWin(native);
    // The min keeps substr from throwing when the native path is shorter than the drive folder.
    std::string rest = native.substr(std::min(native.size(), DriveFolder(letter).size()));
    for (char& c : rest)
        if (c == '/') c = '\\';
    if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
    return std::string(1, letter) + ":" + NativeNameToWin(rest);
}

std::string driveOf(const std::string& path) { return UpperCase(ExtractFileDrive(path)); }

std::string withTrailingBackslash(const std::string& s) {
    // The trimmed copy serves only the test; the text returned keeps its blanks.
    std::string t = Trim(s);
    if (!t.empty() && t.back() == '\\') return s;
    return s + "\\";
}

// The per-exercise two digits of the open company, or -1 when they cannot be read.
int exerciseTwoDigits() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.CompanySettings || !DataSetFieldValue) return -1;
    const std::string& code = g.ProgramCode;
    try {
        // These programs keep the exercise as a number, of which the last two digits count: 2018
        // and 18 both give 18. The next group keeps the first day of the exercise instead, and its
        // year is taken. Other program codes end at -1.
        if (code == "WB" || code == "VL" || code == "KT" || code == "UW")
            return static_cast<int>(DataSetFieldValue(*g.CompanySettings, "I_EJERCIC").AsInteger() % 100);
        if (code == "BX" || code == "YR") {
            int y = 0, m = 0, d = 0;
            DecodeDate(DataSetFieldValue(*g.CompanySettings, "I_INI_EJER").AsDate(), y, m, d);
            return y % 100;
        }
    } catch (const std::exception&) {
        // An unreadable settings table means "no per-exercise folder".
    }
    return -1;
}

// The data folder without its trailing "\", when its last two characters are digits.
bool splitExerciseFolder(std::string& head, int& digits) {
    // "C:\KORVO\DATOS18\" gives head "C:\KORVO\DATOS" and digits 18. When the answer is false,
    // head and digits are left untouched.
    std::string folder = ZQ7GLOB->DataFolder;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.size() < 2) return false;
    char a = folder[folder.size() - 2], b = folder[folder.size() - 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    head = folder.substr(0, folder.size() - 2);
    digits = (a - '0') * 10 + (b - '0');
    return true;
}

}  // namespace

std::string (*FieldCaptionHook)(int FileNumber, int FieldIndex) = defaultFieldCaption;

const TZQ7GLOBRef ZQ7GLOB{};

TZQ7GLOB* TZQ7GLOBRef::operator->() const { return &current(); }
TZQ7GLOB& TZQ7GLOBRef::operator*() const { return current(); }

void InitZQ7GLOB() {
    // The pointer is withdrawn before the old module is freed, so a thread that asks for ZQ7GLOB
    // meanwhile waits at the lock for the new one. References taken earlier dangle afterwards, so
    // no other thread may be using the module during this call.
    std::lock_guard<std::mutex> hold(moduleLock());
    modulePtr.store(nullptr, std::memory_order_release);
    instance().reset();
    createModule();
}

void DoneZQ7GLOB() {
    // The destructor runs with the lock held and no module published, so code that it reaches must
    // not use ZQ7GLOB.
    std::lock_guard<std::mutex> hold(moduleLock());
    modulePtr.store(nullptr, std::memory_order_release);
    instance().reset();
}

// ---- TZQ7GLOB ----------------------------------------------------------------

TZQ7GLOB::TZQ7GLOB()
    : Idioma(std::make_unique<TZQ7Idioma>()), IdiomaSegon(std::make_unique<TZQ7Idioma>()) {
    // The hook is read only here: it must be installed before the module is first used, or Alias
    // starts out empty.
    if (AliasListHooks.Create) Alias = AliasListHooks.Create();
    // A default that marks nothing, so that the callback can be called without testing it first.
    OnInitialOperationMark = [](int32_t) -> uint8_t { return 0; };
    // The owned objects sit at 0 to 2 and their pointers at 1 to 3. SetLanguageObject may redirect
    // a pointer; the owned object is still freed with the module.
    for (int i = 0; i < 3; ++i) {
        ownLanguageObjects_[i] = std::make_unique<TZQ7Idioma>();
        LanguageObjects[i + 1] = ownLanguageObjects_[i].get();
    }
    DataFolder = MakerFolder();
    ProgramDate = Date();
}

TZQ7GLOB::~TZQ7GLOB() {
    for (ZQ7DefFitx& f : Fitxers) f.FieldDefs.reset();
    for (auto& t : SessionMarkerTables) {
        try {
            t.reset();
        } catch (...) {
            // Freeing a marker table at the end of the run must not stop the rest.
        }
    }
}

void TZQ7GLOB::SetProgramCode(const std::string& Code) {
    // Must come before ProgramCode is assigned, since an empty ProgramCode is what marks the first
    // call. After "WB" and then "VL", ProgramCode is "VL" while TablePrefix stays "WB".
    if (ProgramCode.empty() && Alias && AliasListHooks.PrefixFirstAlias)
        AliasListHooks.PrefixFirstAlias(*Alias, Code);
    if (TablePrefix.empty()) TablePrefix = Code;
    ProgramCode = Code;
}

void TZQ7GLOB::SetDataRoot(const std::string& Folder) { DataRoot = Folder; }

void TZQ7GLOB::SetProgramDate(TDateTime NewDate) {
    // Already changed when StoreUserProgramDate raises, so after such an error the module has the
    // new date.
    ProgramDate = NewDate;
    if (StoreUserProgramDate) StoreUserProgramDate(UserLetter, NewDate);
    if (OnProgramDateChanged1) OnProgramDateChanged1();
    if (OnProgramDateChanged2) OnProgramDateChanged2();
}

std::string TZQ7GLOB::EditionCode() const { return EditionVersionText == 2 ? VersionText2 : VersionText1; }

bool TZQ7GLOB::IsYearEdition() const {
    std::string code = EditionCode();
    return ProgramName == "DRAVONE" && !code.empty() && UpCase(code.back()) == 'Z';
}

int TZQ7GLOB::EditionYear() const {
    // An edition code "18Z" gives 2018; a code without the final Z gives 0.
    return IsYearEdition() ? 2000 + ValInt(Copy(EditionCode(), 1, 2)) : 0;
}

bool TZQ7GLOB::YearAllowed(int Year) const {
    if (ProgramName != "DRAVONE" || Year <= 0) return true;
    const int own = 2000 + ValInt(Copy(EditionCode(), 1, 2));
    // Edition 2007 accepts a company of 2005, because both count as 2009; edition 2018 refuses
    // 2017. Unlike EditionYear, the year is taken from the code even without a final Z.
    return std::max(Year, 2009) == std::max(own, 2009);
}

std::string TZQ7GLOB::ProgramYearFolder() const {
    if (ProgramName != "DRAVONE") return ProgramFolder;
    // Code "18Z" in "C:\KORVO\" gives "C:\KORVO\NN2018\". ProgramFolder must already end in "\",
    // as SetProgramFolder leaves it.
    return ProgramFolder + "NN" + IntToStr(2000 + ValInt(Copy(EditionCode(), 1, 2))) + "\\";
}

// ---- Free functions ------------------------------------------------------------

void SetProgramFolder() { ZQ7GLOB->ProgramFolder = IncludeTrailingPathDelimiter(MakerFolder()); }

std::string MakerFolderOf(const std::string& ProgramFile) {
    static const std::string alternate = "C:\\RIVUDUVARIR\\";
    // ExtractFilePath keeps the trailing "\", so the constant has one too. A program in a
    // subfolder of the alternate folder does not match.
    if (AnsiUpperCase(ExtractFilePath(ProgramFile)) == alternate) return alternate;
    return "C:\\KORVO\\";
}

std::string MakerFolder() { return MakerFolderOf(ProgramFileWinName()); }

std::string DefaultDataFolder() { return MakerFolder() + "DATOS\\"; }

bool DataFolderIsPerExercise() {
    std::string head;
    int digits = 0;
    if (!splitExerciseFolder(head, digits)) return false;
    int year = exerciseTwoDigits();
    // Two digits at the end are not enough: "DATOS18" counts only while the open company's
    // exercise is 18 as well. An unreadable exercise gives -1 and so false.
    return year >= 0 && year == digits;
}

std::string NextExerciseDataFolder() {
    std::string head;
    int digits = 0;
    if (!DataFolderIsPerExercise() || !splitExerciseFolder(head, digits)) return ZQ7GLOB->DataFolder;
    // Zero-padded to keep two digits: "DATOS08\" gives "DATOS09\" and "DATOS99\" gives "DATOS00\".
    return head + Format("%02d", (digits + 1) % 100) + "\\";
}

std::string ToStoredFolder(const std::string& Folder, bool KeepDrive) {
    if (Folder.empty()) return std::string();
    // With the data root on C: and the data folder on D:, "C:\A" is stored as "\A\", "D:\B" as
    // "@:\B\" and "E:\X" as "E:\X\". The data root is tested first and wins when both share a
    // drive; KeepDrive turns off only the "@:" form.
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string result = Folder;
    std::string drive = driveOf(Folder);
    // A folder without a drive is never cut: only a real drive can be left out.
    if (!drive.empty() && drive == driveOf(g.DataRoot))
        result = Copy(Folder, 3);
    else if (!KeepDrive && Folder.size() > 1 && Folder[1] == ':' && drive == driveOf(g.DataFolder))
        result = "@" + Copy(Folder, 2);
    return withTrailingBackslash(result);
}

std::string FromStoredFolder(const std::string& Stored) {
    if (Stored.empty()) return std::string();
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string result;
    auto rooted = [](std::string s) { return (!s.empty() && s[0] == '\\') ? s : "\\" + s; };
    // Tested before the drive letter, because "@:" also has a colon in second place and would
    // otherwise pass for a complete path. Drives are those of the present data root and data
    // folder, so stored folders follow when these move to another drive.
    if (Copy(Stored, 1, 2) == "@:")
        result = ExtractFileDrive(g.DataFolder) + rooted(Copy(Stored, 3));
    else if (Stored.size() < 2 || Stored[1] != ':')
        result = ExtractFileDrive(g.DataRoot) + rooted(Stored);
    else
        result = Stored;
    // result cannot be empty here: rooted gives at least "\", and Stored was tested above.
    if (result.back() != '\\') result += '\\';
    return result;
}

Currency RoundMoney(Currency Amount) { return RoundCurrency(Amount, ZQ7GLOB->MoneyDecimals ? 2 : 0); }

bool IsSupervisorSession(const TZQ7GLOB& Globals) {
    return Globals.IsSupervisor || Globals.UserGroup == "Supervisor" || Globals.ProgramName == "VASTILON";
}

TZQ7Idioma* LanguageObject(const TZQ7GLOB& Globals, int Index) {
    if (Index < 1 || Index > 3) Index = 1;
    // With prefix "VL", index 3 gives object 1. SetLanguageObject does not apply this rule: it
    // stores in slot 3 whatever the prefix is.
    if (Index == 3 && Globals.TablePrefix != "WB" && Globals.TablePrefix != "BX" &&
        Globals.TablePrefix != "YR")
        Index = 1;
    return Globals.LanguageObjects[Index];
}

void SetLanguageObject(TZQ7GLOB& Globals, int Index, TZQ7Idioma* Object) {
    if (Index < 1 || Index > 3) Index = 1;
    // Only the pointer is kept: the caller goes on owning Object and must keep it alive while the
    // slot refers to it.
    Globals.LanguageObjects[Index] = Object;
}

void DefineLanguageCodes() {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.LanguageCount = 3;
    g.LanguageCodes = {"ES", "CA", "", "", "", ""};
}

std::string ProgramNameForFiles() {
    const std::string& name = ZQ7GLOB->ProgramName;
    return name == "VASTILON" ? std::string("BRISEL") : name;
}

int ExerciseYear(int Value) {
    // 98 gives 1998, 18 gives 2018 and 2018 stays 2018.
    if (Value >= 50) return Value < 1000 ? Value + 1900 : Value;
    return Value + 2000;
}

int ExerciseYear(TDataSet& Settings) {
    if (!DataSetFieldValue) throw EInvalidOperation("ExerciseYear: no dataset access installed");
    return ExerciseYear(DataSetFieldValue(Settings, "I_EJERCIC").AsInteger());
}

bool ExerciseFrom2018(TDataSet* Settings) {
    // The switches come before the settings, so they decide even when no settings table is open.
    for (int i = 1; i <= ParamCount(); ++i) {
        std::string arg = AnsiUpperCase(ParamStr(i));
        if (arg == "/SIMULA2018") return true;
        if (arg == "/SIMULA2017") return false;
    }
    if (!Settings || !DataSetIsOpen || !DataSetIsOpen(*Settings)) return false;
    try {
        return ExerciseYear(*Settings) > 2017;
    } catch (const std::exception&) {
        // A settings table without a readable exercise is no exercise from 2018 on.
        return false;
    }
}

// ---- Texts -------------------------------------------------------------------------

bool IsYesAnswer(const std::string& S) {
    const TZQ7Idioma& lang = *ZQ7GLOB->Idioma;
    std::string s = AnsiUpperCase(S);
    // Only the answer is upper-cased, not the language's text, so texts 115 and 116 match only
    // when they are stored in upper case. They are tried before the fixed letters.
    if (s == lang.Text(115)) return true;
    if (s == lang.Text(116)) return false;
    return s == "S" || s == "Y";
}

std::string InterfaceHintText(int TextNumber) { return ZQ7GLOB->Idioma->HintText(TextNumber); }
