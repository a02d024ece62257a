#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A list of strings with an object pointer per line. Index errors raise
// EStringListError "List index out of bounds (%d)".
class TStrings : public TObject {
public:
    ~TStrings() override;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s);
    virtual TObject* Objects(int index) const;
    virtual void SetObject(int index, TObject* obj);
    virtual void Insert(int index, const std::string& s) = 0;
    virtual void InsertObject(int index, const std::string& s, TObject* obj);
    virtual int Add(const std::string& s);
    virtual int AddObject(const std::string& s, TObject* obj);
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    virtual int IndexOf(const std::string& s) const;
    int IndexOfName(const std::string& name) const;
    int IndexOfObject(const TObject* obj) const;

    std::string operator[](int index) const { return Get(index); }
    std::string Strings(int index) const { return Get(index); }

    // name=value lines (separator NameValueSeparator).
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(const std::string& name) const;
    // Replaces the line of that name, adds one, or removes it when value is empty.
    void SetValue(const std::string& name, const std::string& value);

    // Lines joined with "\r\n" (a final one too); SetText splits on CR, LF or CRLF.
    std::string GetText() const;
    void SetText(const std::string& text);
    std::string Text() const { return GetText(); }

    // Delimited form: items with blanks, delimiters or quotes are quoted with QuoteChar
    // (quotes doubled). Unless StrictDelimiter, blanks also separate items on reading.
    std::string CommaText() const;
    void SetCommaText(const std::string& text);
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& text);

    void Assign(const TStrings& source);
    void AddStrings(const TStrings& source);
    bool Equals(const TStrings& other) const;

    // Paths go through MapPath; lines are read and written as they are (Windows-1252).
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    char NameValueSeparator = '=';
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;

protected:
    virtual void SetUpdateState(bool updating);
    // Compares two lines the way this list compares (IndexOf, Values).
    virtual int CompareStrings(const std::string& a, const std::string& b) const;
    [[noreturn]] static void Error(const char* fmt, int index);

private:
    std::string DelimitedWith(char delimiter, char quote) const;
    void SetDelimitedWith(const std::string& text, char delimiter, char quote);
    int updateCount_ = 0;
};

class TStringList;
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

// Without CaseSensitive lines compare with AnsiCompareText, with it AnsiCompareStr.
// Duplicates applies to sorted lists only. Insert and Put on a sorted list raise
// EStringListError "Operation not allowed on sorted list".
class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObject* Objects(int index) const override;
    void SetObject(int index, TObject* obj) override;
    void Insert(int index, const std::string& s) override;
    void InsertObject(int index, const std::string& s, TObject* obj) override;
    int Add(const std::string& s) override;
    int AddObject(const std::string& s, TObject* obj) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const std::string& s) const override;

    // Binary search of a sorted list: true when found; index is the match (the first of
    // equal ones) or where s would go.
    bool Find(const std::string& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    TDuplicates Duplicates = dupIgnore;
    // When set, the list deletes the objects of lines it removes.
    bool OwnsObjects = false;
    std::function<void(TObject*)> OnChange;
    std::function<void(TObject*)> OnChanging;

protected:
    void SetUpdateState(bool updating) override;
    int CompareStrings(const std::string& a, const std::string& b) const override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        std::string S;
        TObject* Obj = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const std::string& s, TObject* obj);
    // Lines are held by pointer so that inserting into a long sorted list moves
    // pointers, not strings.
    std::vector<Item*> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
};
