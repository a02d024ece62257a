// The code lookup's request and its preparation: which fields of a table are
// searched, through which index tags, and the group search by section or
// seller. The lookup window itself stands on these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDataSet;
class TDataSource;
class TZQ7Taula;

class TBuscar {
public:
    // Filled by the caller before ShowCodeLookup.
    TDataSource* DataSources[4] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t RequestedSource = 1;  // 1..4
    uint8_t CurrentSource = 1;
    std::string InitialSearchText;
    std::string DescriptionField;
    int InitialColumn = 0;
    bool AllowSecondKey = false;
    TDataSource* GridDataSource = nullptr;
    std::vector<std::string> FieldList;  // an entry may carry more text after a #0
    std::vector<std::string> TagList;    // "TAG1".."TAG5", empty: not searchable; #1 first: extra index file

    // Derived.
    std::vector<std::string> TagNumbers;
    std::vector<std::string> EffectiveFields, EffectiveTags, EffectiveTagNumbers;
    std::string GroupTable, GroupField, GroupExpression;
    int GroupCaption = 0;  // text number
    std::string GroupValue;
    bool GroupSearchOn = false;

    // Clears the request and what was derived from it.
    void Clear();
};

// True when the index key Expression orders by FieldName itself (plainly or
// under UPPER(, STR(, LEFT( or DTOS().
bool KeyExpressionMatchesField(const std::string& Expression, const std::string& FieldName);

// The column title of a field without a caption: a numbered "A_CAMPO_01" loses
// its number, underscores become blanks and all but the first letter go lower.
std::string LookupTitleFromFieldName(const std::string& FieldName);

// The key the lookup seeks for a text typed in the search edit of Tag: a
// number typed for a STR(FIELD,WIDTH) key is right-aligned in its width as
// the key holds it; anything else is sought as typed.
std::string SearchKeyForTag(TZQ7Taula& Table, const std::string& Tag, const std::string& Typed);

// The search edit of a lookup column: its length, decimals and edit type,
// from the table's field definitions, or from the field itself for a table
// outside them.
struct TLookupEditShape {
    int Length = 0;
    int Decimals = 0;
    int Type = 0;  // the typed edit's kind: 0 text, 3 positive number, 14 date ...
};
TLookupEditShape LookupEditShape(TDataSet& Source, int Column, const std::string& FieldName);

// The caller's fields and tags, or the table's defaults when none were given,
// extended by the table's further index tags that order by one of its fields.
void PrepareLookupKeys(TBuscar& Lookup, TZQ7Taula& Table);

// The group search offered for the main table ("WBART" by section, "WBCLI"
// and "WBPCL" by seller) under the product code "WB"; cleared otherwise.
void PrepareGroupSearch(TBuscar& Lookup);

// Prepares and shows the lookup; 1 OK (the table of the current source sits
// on the chosen record), 2 cancel. Answers 2 without a window for six or more
// search fields or a missing or closed data source.
int ShowCodeLookup(TBuscar& Lookup);

// Deletes the record Table stands on through Delete (true when it deleted it)
// and, with it, the record's image and attachments as the maintenance
// windows' deletion does; Search is a second table on the same file, free to
// move. The maintenance library installs it; without it the lookup deletes
// nothing of a company that keeps images.
extern std::function<bool(TZQ7Taula& Table, TZQ7Taula& Search, const std::function<bool()>& Delete)>
    LookupRecordDeletion;
