// core/ZQ7GlobalServices.cpp
#include "core/ZQ7GlobalServices.h"

#include <cstdlib>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

// Supplies services that need the window or data layer without calling those layers directly: they
// are reached through the function slots of this one global, which must be filled before the
// services that depend on them run. An empty slot is either skipped, replaced by a local file
// search, or reported through Required. Settings, folders and the current user come from ZQ7GLOB,
// which is read without a null test and so must exist first. Table lookups go through SeekField,
// which leaves the cursor on the match for FieldText to read.
TZQ7GlobalServiceHooks GlobalServiceHooks;

namespace {

// A TDateTime counts days, so this compares directly with the difference of two Now() values.
const TDateTime kEditWait = 0.00012;   // 10.368 seconds

// Gives an empty text while no language object is loaded, so callers can build captions without
// testing for it.
std::string InterfaceText(int Number) {
    return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(Number) : std::string();
}

// For hooks with no sensible fallback: an empty one raises EInvalidOperation, with what as the
// start of the message. Hooks that may be absent are tested in place instead.
template <class Hook>
const Hook& Required(const Hook& hook, const char* what) {
    if (!hook) throw EInvalidOperation(std::string(what) + " is not installed in this program");
    return hook;
}

// The first record (in the table's order) whose Field reads Value.
bool SeekField(TDataSet& Table, const std::string& Field, const std::string& Value) {
    // A missing field counts as not found rather than raising, so lookups also work on tables that
    // lack the column.
    TField* f = Table.FindField(Field);
    if (!f) return false;
    for (Table.First(); !Table.Eof(); Table.Next())
        if (f->AsString() == Value) return true;
    return false;
}

std::string FieldText(TDataSet& Table, const std::string& Field) {
    TField* f = Table.FindField(Field);
    return f ? f->AsString() : std::string();
}

// A company setting switched on with "S".
bool SettingOn(const std::string& Field) {
    // No settings table, a closed one or an absent field all mean the option is off; a lower-case
    // "s" is off too.
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active() || !settings->FindField(Field)) return false;
    return settings->FieldByName(Field)->AsString() == "S";
}

// Registry texts can carry embedded zero bytes, which would spoil the key names and paths built
// from them.
std::string RemoveZeros(std::string S) {
    std::string out;
    for (char c : S)
        if (c != '\0') out += c;
    return out;
}

// Ignoring case lets %SYSTEMROOT% and %SystemRoot% be replaced alike.
std::string ReplaceText(const std::string& S, const std::string& Old, const std::string& New) {
    return StringReplace(S, Old, New, {rfReplaceAll, rfIgnoreCase});
}

}  // namespace

bool EditRecordWithWait(TDataSet& DataSet, int Message) {
    // A record being inserted is already writable; calling Edit on it is unnecessary.
    if (DataSet.State() == dsInsert) return true;
    try {
        DataSet.Edit();
    } catch (const Exception&) {
        // A record another user holds refuses at once: that is what the wait is for.
        if (Message == 0 || !DataSet.Active() || !DataSet.CanModify()) throw;
    }
    if (DataSet.State() == dsEdit) return true;
    if (Message == 0) {
        RetryEdit(DataSet, Now());
        // RetryEdit swallows its failures, so only the state tells whether the record was
        // obtained.
        return DataSet.State() == dsEdit;
    }
    ZQ7GLOB->EditWaitDataSet = &DataSet;
    // Message -300 waits under text 300 and reports failure with text 224; Message 300 waits under
    // text 223 and reports failure with text 300.
    const std::string text = InterfaceText(Message > 0 ? 223 : -Message);
    Required(GlobalServiceHooks.RunWithWaitWindow, "The wait window")(InterfaceText(109), text, [&DataSet] {
        const TDateTime start = Now();
        // The state is tested before the clock, so a granted edit ends the wait at once. Refusals
        // are swallowed inside the loop, and messages are pumped on each pass so the window keeps
        // responding.
        while (DataSet.State() != dsEdit && Now() - start < kEditWait) {
            try {
                DataSet.Edit();
            } catch (...) {
            }
            if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
        }
    });
    if (DataSet.State() != dsEdit) {
        std::string title = GlobalServiceHooks.ApplicationTitle ? GlobalServiceHooks.ApplicationTitle() : std::string();
        Required(GlobalServiceHooks.ShowInformation, "The message box")(InterfaceText(517) + title,
                                                                       InterfaceText(Message <= 1 ? 224 : Message));
    }
    return DataSet.State() == dsEdit;
}

bool FindArticleCode(std::string& Code, TDataSet& Articles, TDataSet& AlternateCodes, TDataSet* SupplierRefs,
                     int Supplier) {
    // Confirms that the code exists in Articles and copies the stored spelling into Code.
    // Alternative and supplier codes pass through here too, so a reference to an article that no
    // longer exists does not count as a match.
    auto article = [&](const std::string& code) {
        if (!SeekField(Articles, "A_CODIGO", code)) return false;
        Code = FieldText(Articles, "A_CODIGO");
        return true;
    };
    // The order of the attempts is the priority: an exact article code wins over a supplier
    // reference, and that over alternative codes.
    if (Trim(Code).size() <= 13 && article(Code)) return true;
    if (SeekField(Articles, "A_REF_PROV", AnsiUpperCase(Code))) {
        Code = FieldText(Articles, "A_CODIGO");
        return true;
    }
    if (SettingOn("I_COD_ADI") && SeekField(AlternateCodes, "D_CODADI", Code) &&
        article(FieldText(AlternateCodes, "D_CODIGO")))
        return true;
    if (SettingOn("I_NUM_FAB")) {
        std::string number = Code;
        bool found = SeekField(AlternateCodes, "D_CODADI", number);
        if (!found) {
            // The number is tried as typed first, then in lower case.
            number = AnsiLowerCase(Code);
            found = SeekField(AlternateCodes, "D_CODADI", number);
            if (found) Code = number;
        }
        if (found) {
            // A number that two alternative codes share names no article.
            const std::string target = FieldText(AlternateCodes, "D_CODIGO");
            // SeekField stopped at the first match, so only the records after it can hold a
            // duplicate. The target is read beforehand because this scan moves the cursor.
            AlternateCodes.Next();
            bool ambiguous = false;
            for (; !AlternateCodes.Eof(); AlternateCodes.Next())
                if (FieldText(AlternateCodes, "D_CODADI") == number) {
                    ambiguous = true;
                    break;
                }
            if (!ambiguous && article(target)) return true;
        }
    }
    if (SupplierRefs && SupplierRefs->Active()) {
        std::string digits = std::to_string(std::abs(Supplier));
        // The supplier number is right-aligned in six places after "P", its sign dropped: 42 or
        // -42 gives "P", four blanks and "42". Longer numbers are not cut.
        const std::string key = "P" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, ' ') + digits;
        for (SupplierRefs->First(); !SupplierRefs->Eof(); SupplierRefs->Next()) {
            if (FieldText(*SupplierRefs, "E_IDENT") != "P" || FieldText(*SupplierRefs, "E_COD_SIM") != key) continue;
            if (FieldText(*SupplierRefs, "E_REF_PROV") == Code && article(FieldText(*SupplierRefs, "E_COD_COM")))
                return true;
        }
    }
    return false;
}

std::string UserNameOf(char UserLetter) {
    // The current user is answered from memory, so this case works without the users table hook.
    if (UserLetter == ZQ7GLOB->UserLetter) return ZQ7GLOB->UserName;
    std::string name;
    if (!Required(GlobalServiceHooks.UserRecordField, "The users table reader")(UserLetter, "U_NOMBRE", name))
        return std::string();
    return name;
}

bool LocalVersionMarkerMissing() { return !FileExists(ZQ7GLOB->ProgramFolder + "ZQ7NVERI.ZQ7"); }

bool SharedVersionMarkerMissing() {
    const std::string name = ZQ7GLOB->DataRoot + "ZQ7NVEPU.ZQ7";
    // An installed hook decides alone; the local file test is used only without one.
    if (GlobalServiceHooks.SharedFileExists) return !GlobalServiceHooks.SharedFileExists(name);
    return !FileExists(name);
}

void ProcessMessagesEvery(uint8_t& Counter, uint8_t Every) {
    // With Every at 3 and Counter starting at 0, the fifth call pumps messages, then every fourth
    // one, since the reset Counter is raised to 1 in the same call.
    if (Counter > Every) {
        if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
        Counter = 0;
    }
    ++Counter;
}

bool XmlParserAvailable(bool) { return true; }

bool DataSetIsRestricted(TDataSet&) { return false; }
bool DataSetRestrictionActive(TDataSet&) { return false; }

// A missing hook, a missing key and an exception all come back as empty text, which lets
// FindAssociatedProgram chain its lookups by testing for blanks alone.
std::string RegistryDefaultValue(const std::string& Key) {
    if (!GlobalServiceHooks.ReadFileClassKey) return std::string();
    std::string value;
    std::vector<std::string> names;
    try {
        if (!GlobalServiceHooks.ReadFileClassKey(Key, value, names)) return std::string();
    } catch (...) {
        return std::string();
    }
    if (value.size() > 1025) value.resize(1025);
    if (!value.empty()) return value;
    // Needed for keys such as OpenWithProgIDs, which list their identifiers as value names and
    // usually have no default value.
    for (const std::string& n : names)
        if (!Trim(n).empty()) return n;
    return std::string();
}

std::string FindAssociatedProgram(const std::string& Extension, bool ShowMessage) {
    std::string program;
    const std::string fileClass = RemoveZeros(RegistryDefaultValue("." + Extension));
    if (!Trim(fileClass).empty()) {
        std::string command = RegistryDefaultValue(fileClass + "\\shell\\open\\command");
        if (Trim(command).empty()) {
            // A file class without its own open command may point to a versioned class through
            // CurVer; OpenWithProgIDs is tried only if that also yields nothing.
            const std::string version = RegistryDefaultValue(fileClass + "\\CurVer");
            if (!Trim(version).empty()) command = RegistryDefaultValue(version + "\\shell\\open\\command");
        }
        if (Trim(command).empty()) {
            const std::string progId = RegistryDefaultValue("." + Extension + "\\OpenWithProgIDs");
            if (!Trim(progId).empty()) command = RegistryDefaultValue(progId + "\\shell\\open\\command");
        }
        if (!Trim(command).empty()) {
            const char* root = std::getenv("SystemRoot");
            const char* files = std::getenv("ProgramFiles");
            // Variables are expanded before the file tests, which need real paths; an unset
            // variable becomes empty text.
            command = ReplaceText(command, "%SystemRoot%", root ? root : "");
            command = ReplaceText(command, "%ProgramFiles%", files ? files : "");
            for (const char* p : {" %1", " %2", " %3", " %4"}) command = ReplaceText(command, p, "");
            command = RemoveZeros(command);
            size_t q1 = command.find('"');
            // Without quotes the whole remaining text must be an existing file: C:\X\a.exe %1 has
            // become C:\X\a.exe by now.
            if (q1 == std::string::npos) {
                if (FileExists(command)) program = command;
            } else {
                size_t q2 = command.find('"', q1 + 1);
                const std::string a = Trim(command.substr(0, q1));
                const std::string b =
                    Trim(q2 == std::string::npos ? command.substr(q1 + 1) : command.substr(q1 + 1, q2 - q1 - 1));
                // For "C:\X\a.exe" "%1" nothing precedes the first quote, so the quoted path alone
                // is returned. When text stands before it, both parts must exist and the whole
                // command is kept.
                if (!a.empty() && !b.empty()) {
                    if (FileExists(a) && FileExists(b)) program = command;
                } else if (!b.empty() && FileExists(b)) {
                    program = b;
                }
            }
        }
    }
    if (program.empty() && ShowMessage) {
        // The comparison is exact, so "PDF" gets the general warning.
        if (Extension == "pdf") {
            Required(GlobalServiceHooks.ShowMessageByNumber, "The message box")(5140, 0, 0x0004, 0, 170);
        } else {
            Required(GlobalServiceHooks.ShowWarning, "The message box")(
                InterfaceText(170), Format(InterfaceText(597), {Variant(Extension)}));
        }
    }
    return program;
}

void ConvertCompanyTablesToCdx() {
    const std::string pattern =
        ZQ7GLOB->DataFolder + ZQ7GLOB->ProgramCode + "???" + ZQ7GLOB->CompanyNumber + ".DBF";
    // Names are collected first, so deleting and converting do not disturb a search in progress.
    std::vector<std::string> names;
    if (GlobalServiceHooks.ListFiles) {
        names = GlobalServiceHooks.ListFiles(pattern);
    } else {
        TSearchRec rec;
        for (int r = FindFirst(pattern, faAnyFile, rec); r == 0; r = FindNext(rec))
            if (!(rec.Attr & faDirectory)) names.push_back(rec.Name);
        FindClose(rec);
    }
    for (const std::string& name : names) {
        const std::string path = ZQ7GLOB->DataFolder + name;
        if (UpperCase(name.substr(2, 3)) == "INW") {
            DeleteFile(path);
        } else {
            Required(GlobalServiceHooks.ConvertTableToCdx, "The table converter")(path);
        }
    }
}

bool IsTouchScreenForm() {
    const std::string product = ZQ7GLOB->ProgramName;
    if (product != "FOLVIN" && product != "PALOSKI" && product != "QUENDI" && product != "ROSTEL") return false;
    std::string terminal;
    bool touch = Required(GlobalServiceHooks.UserRecordField, "The users table reader")(ZQ7GLOB->UserLetter,
                                                                                       "U_TIPTPV", terminal) &&
                 (terminal == "P" || terminal == "T" || terminal == "B" || terminal == "S");
    int width = 0, height = 0;
    // The screen width is consulted only when the user's terminal type did not already qualify.
    if (!touch && ScreenSizeHook && ScreenSizeHook(width, height) && width < 640) touch = true;
    if (!touch) return false;
    const std::string cls =
        UpperCase(Required(GlobalServiceHooks.ActiveWindowClassName, "The active window's class")());
    // rfind at position 0 is a prefix test; the last two names must match in full.
    return cls.rfind("TQFTADEF", 0) == 0 || cls.rfind("TQFTPT", 0) == 0 || cls.rfind("TUWTPT", 0) == 0 ||
           cls == "TQFTAEXETF" || cls == "TQFTPDFTF";
}
