// core/ZQ7VGLOB.h
#pragma once

#include "platform/rtl/Colors.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7Fitxers.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"

class TDataSet;         // platform/db
class TLlistaAliases;   // expression language: table aliases

// ---- Plain data held by the module -----------------------------------------

// The user's settings for one printer (users table fields U_NOMIMP ... U_PAUTA,
// "_2" for the second printer).
struct TZQ7DefImpre {
    std::string PrinterName;
    int32_t MarIz = 0;
    int32_t MarDe = 0;
    int32_t MarSu = 0;
    int32_t MarIn = 0;
    bool TextMode = false;
    bool Colour = false;
    int32_t ListingLanguage = 1;
    bool Letterhead = false;
    std::string TextFont;
    bool RuledPaper = false;
};

// The user's printer configuration: the selected printer's settings and a copy
// of its device-mode block.
struct TZQ1ConfiguracioImpressora {
    TZQ7DefImpre Settings;
    uint8_t Orientation = 0;  // 1 portrait, otherwise landscape
    uint16_t PaperSize = 0;
    uint16_t PaperLength = 0;  // tenths of a millimetre
    uint16_t PaperWidth = 0;
    uint16_t PaperSource = 0;
    uint16_t PrintQuality = 0;
    uint16_t YResolution = 0;
    uint16_t Color = 0;
    uint16_t Copies = 0;
    uint16_t Collate = 0;
    std::string DeviceName;         // at most 132 characters
    std::vector<uint8_t> DevMode;   // its size is DevModeSize
};

// A screen font as the users table stores it (name, style code, size); the
// window layer turns it into a real font. An empty name is the default font.
struct TZQ7FontSpec {
    std::string Name;
    std::string Style;  // "00", "10" (bold), "01" (italic), "11"
    int32_t Size = 0;
};

// One tool-bar entry that the main window's F5-F12 buttons can show.
struct TZQ7ToolbarEntry {
    int32_t KeyOperation = 0;   // -1 always enabled, 0 none
    int32_t CtrlOperation = 0;
    int32_t TextBase = 0;
    int32_t AltTextBase = 0;
    int32_t TextNumber = 0;     // 0 for an empty entry
    int32_t AltTextNumber = 0;  // read in entry 1 only
    uint8_t Hidden = 0;
};

// Bits of TZQ7GLOB::SwitchFlags, set from the command line.
constexpr uint16_t sfNoThreads = 0x0001;     // "/NOTHREADS": listings on the main thread
constexpr uint16_t sfPlainMemoButtons = 0x0002;  // switch 2: the data memo's exit and OK show plain pictures
constexpr uint16_t sfHelpContext = 0x0004;   // "/HELPCONTEXT"
constexpr uint16_t sfAudiovisual = 0x0008;   // "/AUDIOVISUAL": placement with title-bar adjustment
constexpr uint16_t sf1024 = 0x0010;          // "/1024" on a larger screen: lay out as 1024 x 768
constexpr uint16_t sfMono = 0x0020;          // "/MONO"
constexpr uint16_t sfNoTestModulos = 0x0040; // "/NOTESTMODULOS"
constexpr uint16_t sfContab = 0x0080;        // "/CONTAB:"
constexpr uint16_t sfPda480 = 0x0100;        // "/PDA480"
constexpr uint16_t sfColor16 = 0x0200;       // "/COLOR16"

// ---- The global data module ------------------------------------------------

// The framework's single global data module: the running program's state.
// One instance, reached through ZQ7GLOB. Window-related members are plain data
// here; the window layer reads them.
class TZQ7GLOB {
public:
    TZQ7GLOB();
    ~TZQ7GLOB();
    TZQ7GLOB(const TZQ7GLOB&) = delete;
    TZQ7GLOB& operator=(const TZQ7GLOB&) = delete;

    std::unique_ptr<TZQ7Idioma> Idioma;       // interface language
    std::unique_ptr<TZQ7Idioma> IdiomaSegon;  // the other language
    // Global table aliases; the expression language creates the list
    // (AliasListHooks) when it is part of the program.
    std::shared_ptr<TLlistaAliases> Alias;

    std::string CompanyNumber = "  ";  // two blanks when no company is open
    std::string DataFolder;
    std::string DuplicateFolder;
    std::string ProgramFolder;
    std::string DataRoot;
    std::string PreviousExerciseFolder;
    std::string NextExerciseFolder;
    std::string SpoolFolder;
    bool OwnSpoolFolder = false;
    char UserLetter = ' ';
    std::string UserName;
    std::string UserGroup;  // "Supervisor", "Sólo Lectura", "Sin Acceso" have fixed meanings
    bool IsSupervisor = false;
    std::array<TZQ7ToolbarEntry, 46> ToolbarTable{};  // entries 1 to 45; [0] unused
    std::string VersionText1;
    std::string VersionText2;
    std::string VersionDate;  // "dd/mm/yy" of the running version
    int EditionVersionText = 1;  // which version text EditionCode gives, set by the installation
    std::string DataVersion;
    std::string ProgramVersion;
    std::string ProgramName;
    std::string ProgramCode;
    std::string TablePrefix;
    uint16_t CurrentOperation = 0;
    std::vector<void*> ClosedFormReferences;  // form variables, kept by the window layer
    TStringList WindowParameters;
    uint8_t LanguageNumber = 1;  // 1 Spanish, 2 Catalan
    TDateTime ProgramDate = 0;
    std::function<void()> OnProgramDateChanged1;
    std::function<void()> OnProgramDateChanged2;
    std::string LastFileFolder;
    std::string LastFileName;
    // Where the picture, document and export dialogs were last left, for
    // the next one to open there.
    std::string LastPictureFolder;
    std::string LastDocumentFolder;
    std::string LastExportFolder;
    std::function<void()> OnCompanyOpened;
    std::function<void()> OnCompanyClosed;
    std::function<bool(int32_t Operation)> OnOperationAllowed;
    std::function<uint8_t(int32_t Operation)> OnInitialOperationMark;
    std::function<void()> OnDefineAccess;
    std::function<void()> OnCompanyAccepted;
    std::function<void()> OnNovaEmpresa1;
    std::function<void()> OnNovaEmpresa2;
    // Listing libraries and datasets: references only; their owners free them.
    TZQ7Taula* ListingLibrary = nullptr;
    TZQ7Taula* ProgramListingLibrary = nullptr;
    TZQ7Taula* FormatLibrary = nullptr;
    TZQ7Taula* UserListingLibrary = nullptr;
    TZQ7Taula* ProgramUserListingLibrary = nullptr;
    TDataSet* CompanySettings = nullptr;
    // Listing languages 1 to 3 ([0] unused); the module owns the three it creates.
    std::array<TZQ7Idioma*, 4> LanguageObjects{};
    uint16_t SwitchFlags = 0;
    std::string ConditionText;
    std::string FieldFontName = "KorvanaFX8";
    uint16_t FieldFontSize = 9;
    uint32_t FieldBackColour = clWhite;
    uint32_t FieldFontColour = clBlack;
    uint32_t FocusedFieldColour = 0xE1FFFF;
    uint32_t FocusedFieldFontColour = clWindowText;
    bool MoneyDecimals = true;
    bool ShowMoneyDecimals = true;
    bool MoneyDecimalsAtOpening = true;
    bool CompanyReadOnly = false;
    int32_t LanguageCount = 3;
    std::array<std::string, 6> LanguageCodes{"ES", "CA", "", "", "", ""};
    std::array<std::shared_ptr<TZQ7Taula>, 2> SessionMarkerTables;
    std::string UpdaterFileName;
    std::string UpdaterTitleES;
    std::string UpdaterTitleCA;
    std::string EditionLetter = " ";
    TStringList AccessLevelList;
    TStringList CustomColours;
    uint8_t HelpDocked = 0;
    std::array<int32_t, 10> HelpWindowPlacement{};
    TDataSet* EditWaitDataSet = nullptr;
    uint16_t MainWindowTextNumber = 39500;
    std::string HostProgramCode;
    std::string DefaultDataFolderText;
    std::array<TZQ7DefImpre, 2> PrinterSettings;
    TZQ7FontSpec UserFontFIN;
    TZQ7FontSpec UserFontFIC;
    TZQ7FontSpec UserFontFIE;
    TZQ1ConfiguracioImpressora PrinterConfiguration;
    ZQ7Fitxers Fitxers;
    std::string TerminalType;  // "P", "S", "B", "SB"; empty for a desktop
    int32_t TerminalDesignWidth = 320;
    int32_t TerminalDesignHeight = 480;
    TZQ7AccessTable AccessTable{};

    // The first code given also prefixes the first alias; TablePrefix follows
    // the code while it is empty.
    void SetProgramCode(const std::string& Code);
    // Stored unchanged: the caller passes a folder with its trailing "\".
    void SetDataRoot(const std::string& Folder);
    // Stores the date, writes it to the user's record (StoreUserProgramDate)
    // and then calls both date-changed hooks. An error of the users table
    // propagates and the hooks are not called.
    void SetProgramDate(TDateTime Date);
    // Fills the operation access table with the framework's defaults, then
    // calls OnDefineAccess.
    void DefineDefaultAccess();

    // Editions of DRAVONE, whose program folder holds one subfolder per year.
    std::string EditionCode() const;
    bool IsYearEdition() const;
    int EditionYear() const;
    std::string ProgramYearFolder() const;
    // Whether this program handles companies of that exercise: every product
    // does but DRAVONE, whose program handles only its own edition's year
    // (years before 2009 count as 2009, as the switch to another year's
    // program counts them). A company with no exercise (0) stays here.
    bool YearAllowed(int Year) const;

private:
    std::array<std::unique_ptr<TZQ7Idioma>, 3> ownLanguageObjects_;
};

// The global reference. The module is created the first time it is used (or by
// InitZQ7GLOB) and lives until the process ends. Creating it on first use
// instead of from a static initializer keeps it working when this unit comes
// from a static library and keeps it away from static initialisation order;
// programs call InitZQ7GLOB at the top of main so the command line is read then,
// and DoneZQ7GLOB before main returns, so the tables the module refers to are
// freed while the layers that made them still stand.
struct TZQ7GLOBRef {
    TZQ7GLOB* operator->() const;
    TZQ7GLOB& operator*() const;
};
extern const TZQ7GLOBRef ZQ7GLOB;

// Creates the module anew (freeing a previous one) and runs the start-up of the
// unit: reads the command-line switches, sets the defaults. Tests call it to
// start from a fresh module.
void InitZQ7GLOB();
// Frees the module; the next use creates a new one.
void DoneZQ7GLOB();

// ---- Unit variables ----------------------------------------------------------

// Set while a listing runs in the background print thread.
extern std::atomic<bool> BackgroundListingRun;
// Set just before the program asks the application to terminate.
extern std::atomic<bool> ProgramTerminating;
// Index of the system's current printer at start-up (0 when unknown).
extern int32_t StartupPrinterIndex;
// "/MODOTEXTOOEM": raw text output to printers goes out in the OEM code page.
extern bool OemTextMode;
// "/IMPRENOXP:<text>": the printer setting text of the device output.
extern std::string PrinterDeviceText;
// Visual styles are active (the modern look of the windows); ThemesEnabled
// answers it to the windows and to the listing's copy count alike.
extern bool VisualStylesActive;
bool ThemesEnabled();
// The caption of field FieldIndex of file FileNumber; by default the caption
// part of text CaptionBase + FieldIndex + 1 of the interface language.
extern std::string (*FieldCaptionHook)(int FileNumber, int FieldIndex);

// One field of a library table's structure.
struct TZQ7LibraryField {
    const char* Name;
    char Type;
    int Length;
    int Decimals;
};
// The four fields of a user listing library table.
extern const std::array<TZQ7LibraryField, 4> UserLibraryStructure;

// ---- Hooks filled by the layers above ----------------------------------------

// The size of the screen in pixels; the window layer installs it. Without it
// the screen is unknown and "/1024" sets nothing.
extern bool (*ScreenSizeHook)(int& Width, int& Height);
// Writes the program date into the user's record of the users table (file 0).
// The data layer installs it; without it only the module changes.
extern void (*StoreUserProgramDate)(char UserLetter, TDateTime Date);
// Dataset access for the settings table, installed by the data layer: whether
// the dataset is open, and a field's value (raises when it cannot be read).
extern bool (*DataSetIsOpen)(TDataSet& DataSet);
extern Variant (*DataSetFieldValue)(TDataSet& DataSet, const std::string& FieldName);
// The expression language creates the global alias list and renames its first
// alias (code + present name) when it is part of the program.
struct TZQ7AliasListHooks {
    std::shared_ptr<TLlistaAliases> (*Create)() = nullptr;
    void (*PrefixFirstAlias)(TLlistaAliases& Aliases, const std::string& Code) = nullptr;
};
extern TZQ7AliasListHooks AliasListHooks;

// ---- Free functions ------------------------------------------------------------

// ProgramFolder := MakerFolder (with a trailing "\").
void SetProgramFolder();
// "C:\KORVO\", or "C:\RIVUDUVARIR\" when the running program's folder,
// upper-cased, is exactly that.
std::string MakerFolder();
// The rule behind MakerFolder for a given program file (a Windows path).
std::string MakerFolderOf(const std::string& ProgramFile);
std::string DefaultDataFolder();
// The data folder ends in the two digits of the company's exercise year.
bool DataFolderIsPerExercise();
// The data folder with those two digits counted up (99 gives 00); the data
// folder itself when it is no per-exercise folder.
std::string NextExerciseDataFolder();
// The form of a folder stored in settings tables: without its drive on the
// data root's drive, "@:" for the data folder's drive, else unchanged.
std::string ToStoredFolder(const std::string& Folder, bool KeepDrive);
std::string FromStoredFolder(const std::string& Stored);
// RoundCurrency to 2 decimals with MoneyDecimals, else to whole units.
Currency RoundMoney(Currency Amount);
bool IsSupervisorSession(const TZQ7GLOB& Globals);
// Listing language object 1 to 3 (others give 1; 3 gives 1 unless the table
// prefix is "WB", "BX" or "YR").
TZQ7Idioma* LanguageObject(const TZQ7GLOB& Globals, int Index);
void SetLanguageObject(TZQ7GLOB& Globals, int Index, TZQ7Idioma* Object);
void DefineLanguageCodes();
std::string ProgramNameForFiles();
// Four-digit exercise year from the value of I_EJERCIC: 50 and above below
// 1000 are 19YY, below 50 are 20YY, four digits stay.
int ExerciseYear(int Value);
int ExerciseYear(TDataSet& Settings);
// "/SIMULA2018" or "/SIMULA2017" (the first given decides), else whether the
// settings are open and their year is after 2017.
bool ExerciseFrom2018(TDataSet* Settings);

// ---- Texts -------------------------------------------------------------------------

// True when S upper-cased is text 115 (yes) of the interface language, false
// when it is text 116 (no), else true only for "S" and "Y".
bool IsYesAnswer(const std::string& S);
// The hint part of a text of the interface language.
std::string InterfaceHintText(int TextNumber);
// Component's Tag := TextNumber and its hint := the hint part of that text.
// Works on anything with Tag and Hint members.
template <class TComponentLike>
void SetTextTagAndHint(TComponentLike& Component, int TextNumber) {
    Component.Tag = TextNumber;
    Component.Hint = InterfaceHintText(TextNumber);
}
