// core/ZQ7GlobalServices.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDataSet;  // platform/db

// The global data module's remaining services: waiting for a locked record,
// article codes typed by users, user names, marker files, the program that
// opens a file type, company tables to compound indexes, touch screens.

// Puts DataSet in edit state, waiting up to 0.00012 days for a record that
// another user holds. Message 0 waits without window; otherwise a wait window
// shows text 223 (positive Message) or text |Message|, and a record still held
// afterwards is told with text 224 (Message <= 1) or text Message.
bool EditRecordWithWait(TDataSet& DataSet, int Message);

// Resolves a typed code to an article code: the code itself (13 characters at
// most), a supplier reference, an alternative code or manufacturer number
// (when the company settings switch them on), a reference of Supplier.
// SupplierRefs may be null. On success Code becomes the article's A_CODIGO.
bool FindArticleCode(std::string& Code, TDataSet& Articles, TDataSet& AlternateCodes, TDataSet* SupplierRefs,
                     int Supplier);

// The current user's name for the current letter, else U_NOMBRE of the users
// table's record with that U_CODIGO (empty when none).
std::string UserNameOf(char UserLetter);

// "ZQ7NVERI.ZQ7" missing from the program folder / "ZQ7NVEPU.ZQ7" from the data root.
bool LocalVersionMarkerMissing();
bool SharedVersionMarkerMissing();

// Lets pending window messages run when Counter is above Every (Counter back
// to 0); then counts Counter up.
void ProcessMessagesEvery(uint8_t& Counter, uint8_t Every);

// The XML document layer is part of the program.
bool XmlParserAvailable(bool ShowMessage);

// Asked by the data controls before restricting a dataset; always false.
bool DataSetIsRestricted(TDataSet& DataSet);
bool DataSetRestrictionActive(TDataSet& DataSet);

// The default value of a key under the file classes root (or its first
// non-blank value name); empty when the key is missing.
std::string RegistryDefaultValue(const std::string& Key);
// The program that opens files of Extension (without dot); empty, and told to
// the user when ShowMessage, when there is none.
std::string FindAssociatedProgram(const std::string& Extension, bool ShowMessage);

// Every DataFolder + ProgramCode + ??? + CompanyNumber + ".DBF": "INW" tables
// deleted, the others converted to compound indexes and memo files.
void ConvertCompanyTablesToCdx();

// Point-of-sale products on a touch terminal or a small screen, in one of
// their touch windows.
bool IsTouchScreenForm();

// ---- Hooks filled by the layers above ----------------------------------------

struct TZQ7GlobalServiceHooks {
    // Window layer: lets pending messages run.
    std::function<void()> ProcessMessages;
    // Window layer: runs Operation under a wait window (not cancelable).
    std::function<void(const std::string& Caption, const std::string& Message, const std::function<void()>& Operation)>
        RunWithWaitWindow;
    // Window layer: an information box with an OK button.
    std::function<void(const std::string& Caption, const std::string& Message)> ShowInformation;
    // Window layer: ShowMessageByNumber(Number, Kind, Buttons, HelpContext, Caption).
    std::function<void(int Number, int Kind, int Buttons, int HelpContext, int Caption)> ShowMessageByNumber;
    // Window layer: a warning with OK.
    std::function<void(const std::string& Caption, const std::string& Message)> ShowWarning;
    // Window layer: the application's title.
    std::function<std::string()> ApplicationTitle;
    // Window layer: the class name of the active window.
    std::function<std::string()> ActiveWindowClassName;
    // Data layer: a field of the users-table record with U_CODIGO = Letter;
    // false when there is no such record or field.
    std::function<bool(char Letter, const std::string& FieldName, std::string& Value)> UserRecordField;
    // Data layer: whether a file exists in the data root (through the data server when one is used).
    std::function<bool(const std::string& FileName)> SharedFileExists;
    // Data layer: the names of the files matching a pattern (through the data server when one is used).
    std::function<std::vector<std::string>(const std::string& Pattern)> ListFiles;
    // Data layer: converts one table to compound indexes and memo files.
    std::function<void(const std::string& FileName)> ConvertTableToCdx;
    // Platform: the file classes registry; false when the key is missing.
    // Values gives the value names in order.
    std::function<bool(const std::string& Key, std::string& DefaultValue, std::vector<std::string>& Values)>
        ReadFileClassKey;
};
extern TZQ7GlobalServiceHooks GlobalServiceHooks;
