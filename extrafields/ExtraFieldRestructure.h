// extrafields/ExtraFieldRestructure.h: rebuilding a data file with its own
// fields followed by the extra fields the user defined. The new data, memo
// and index files are made under temporary names and take the old ones'
// place in one journalled swap only when the copy and the index are done:
// a failure leaves the old files whole and is raised with its reason.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One row of the configuration grid: the field name, its kind "A" text, "D"
// date, "N" number, "M" memo, its length and decimals.
struct TExtraFieldRow {
    std::string Name;
    char Kind = 'A';
    int Length = 0;
    int Decimals = 0;
};

// A value the new structure cannot hold: the record (its number in the old
// file), the field and the value as it stood.
struct TRestructureLoss {
    long Record = 0;
    std::string Field;
    std::string Value;
};

struct TRestructureCalls {
    // Progress from 0 to 100, called only for files of more than 100 records.
    std::function<void(int Percent)> Progress;
    // Called every 100 records (the wait window stays painted).
    std::function<void()> ProcessMessages;
    // Shown the values that would be lost once the copy is made; true goes on
    // without them. Not given: such values make the restructuring fail.
    std::function<bool(const std::vector<TRestructureLoss>&)> AcceptLosses;
};

// The file name of a restructured file's data: the users file "ZQ7US" is the
// program's table in Folder, LUMERA's "YRICP" the data root's, KIRVOS's the
// bare name, any other FileName + the company number. Without extension.
std::string RestructuredFileBase(const std::string& FileName, const std::string& Folder);

// Rebuilds the file FileName (a short name) of Folder: its first
// OwnFieldCount fields (from the empty model table TablePrefix + characters 3
// to 5 of FileName + "NN.DBF" of the program folder when there is one, else
// from the file itself) followed by Rows (blank names skipped). Values move
// by field name, or by position when ByPosition. The index is rebuilt from
// file entry FileNumber's tags (and the user's own tags of the old index).
// Returns the number of records copied; raises Exception with the reason
// when it cannot be done, and then the old files are as they were.
long RestructureTable(const std::string& FileName, const std::string& Folder, const std::string& TablePrefix,
                      int OwnFieldCount, const std::vector<TExtraFieldRow>& Rows, bool ByPosition,
                      int FileNumber, const TRestructureCalls& Calls);

// The extra fields the file's table holds now (its fields after the entry's
// own ones); false when the table cannot be opened.
bool ReadAddedFieldsOfTable(int FileNumber, std::vector<TExtraFieldRow>& Rows);

// The added field definitions of file entry FileNumber become Rows (after its
// own ones): global-edit mark 2, memos 0.
void ReplaceAddedFieldDefinitions(int FileNumber, const std::vector<TExtraFieldRow>& Rows);

// Name without the text from its last "." on; unchanged without a "." after
// its first character; "" when its only "." is the first character.
std::string RemoveFileExtension(const std::string& Name);
