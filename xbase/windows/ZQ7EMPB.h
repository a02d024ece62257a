// xbase/ZQ7EMPB.h: deleting a company from the company window. The dialog
// that asks for the confirmation when the company has a duplicate, and the
// reader of the duplicate's header lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPSet.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"

// The confirmation of a deletion when the company has a duplicate: the
// question, and whether the duplicate goes too.
class TZQ7EMPBF : public TForm {
public:
    explicit TZQ7EMPBF(TComponent* Owner);
    TPanel* Panel1;
    TImage* Icona;
    TLabel* Texto;
    TZQ7CheckBox* BorrarDup;
    TZQ7BotoOkLlarg* Ok;
    TZQ7BotoCancelLlarg* Cancel;

    void FormCreate();
    void FormShow();
    void OkKeyDown(uint16_t& Key, TShiftState Shift);
    void BorrarDupKeyDown(uint16_t& Key, TShiftState Shift);
};

// The files a deletion of company Number in Folder takes, as masks of the
// file services, in the order they go: the company tables no definition names
// (UndefinedCompanyTables), each company file definition from the last down
// to the company table (".DBF", ".FPT", ".DBT", then the index
// files), the images, and with AlsoDuplicate the duplicate. Raises when a name
// part would reach outside the folder (a separator, "..", a drive, a wildcard
// where a plain name is expected) or the number is not a company number.
struct TZQ7CompanyFiles {
    std::vector<std::string> DataFiles;   // exact names, definition by definition
    std::vector<std::string> Bases;       // Folder + name + number of each definition, same order
    std::vector<std::string> Tables;      // the name of each, same order
    std::string ImageMask;
    std::string DuplicateMask;
};
TZQ7CompanyFiles CompanyDeletionFiles(const std::string& Folder, const std::string& Number, bool AlsoDuplicate);
