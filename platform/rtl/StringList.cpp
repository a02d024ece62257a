/*
 * Keeps an ordered list of text lines, each with an optional object, and converts it to and from
 * plain text, delimited text and name-value lines. TStrings does the conversions through basic
 * calls such as Get, Insert and Delete; TStringList stores the lines as heap items it owns through
 * items_. While sorted_ is set, the binary search in Find both looks lines up and chooses where
 * new ones go, so the order must match CompareStrings. Edits are framed by Changing and Changed,
 * and BeginUpdate and EndUpdate merge a batch into one pair of events.
 */
#include "platform/rtl/StringList.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const kIndexError = "List index out of bounds (%d)";
const char* const kSortedError = "Operation not allowed on sorted list";
const char* const kDuplicateError = "String list does not allow duplicates";

// Without strict mode a blank or control character also splits items on reading, so "a b" must be
// quoted; in strict mode only the delimiter and the quote matter.
bool NeedsQuote(const std::string& s, char delimiter, char quote, bool strict) {
    for (char c : s) {
        if (c == quote || c == delimiter) return true;
        if (!strict && static_cast<unsigned char>(c) <= ' ') return true;
    }
    return false;
}

}  // namespace

// ---- TStrings --------------------------------------------------------------------

TStrings::~TStrings() = default;

void TStrings::Error(const char* fmt, int index) { throw EStringListError(Format(fmt, index)); }

void TStrings::Put(int index, const std::string& s) {
    // Fetched before Delete, after which the line's object can no longer be asked for.
    TObject* obj = Objects(index);
    Delete(index);
    InsertObject(index, s, obj);
}

// By default a list carries no objects: reads give null and SetObject drops what it is given.
TObject* TStrings::Objects(int) const { return nullptr; }
void TStrings::SetObject(int, TObject*) {}

void TStrings::InsertObject(int index, const std::string& s, TObject* obj) {
    Insert(index, s);
    SetObject(index, obj);
}

int TStrings::Add(const std::string& s) {
    int i = Count();
    Insert(i, s);
    return i;
}

int TStrings::AddObject(const std::string& s, TObject* obj) {
    int i = Add(s);
    SetObject(i, obj);
    return i;
}

void TStrings::Exchange(int index1, int index2) {
    BeginUpdate();
    // Both lines and both objects are taken out first, since the first Put overwrites one of them.
    std::string s1 = Get(index1), s2 = Get(index2);
    TObject* o1 = Objects(index1);
    TObject* o2 = Objects(index2);
    Put(index1, s2);
    Put(index2, s1);
    SetObject(index1, o2);
    SetObject(index2, o1);
    EndUpdate();
}

void TStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    BeginUpdate();
    std::string s = Get(curIndex);
    TObject* obj = Objects(curIndex);
    Delete(curIndex);
    InsertObject(newIndex, s, obj);
    EndUpdate();
}

// Ignores case by default, for lines and names alike; TStringList has its own version that can
// respect it.
int TStrings::CompareStrings(const std::string& a, const std::string& b) const {
    return AnsiCompareText(a, b);
}

int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        std::string line = Get(i);
        // The first separator ends the name: with "=", "a=b=c" has the name "a" and the value
        // "b=c". Lines without one never match, and the first matching line wins.
        size_t p = line.find(NameValueSeparator);
        if (p != std::string::npos && CompareStrings(line.substr(0, p), name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (Objects(i) == obj) return i;
    return -1;
}

std::string TStrings::Names(int index) const {
    std::string line = Get(index);
    size_t p = line.find(NameValueSeparator);
    return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string TStrings::ValueFromIndex(int index) const {
    std::string line = Get(index);
    size_t p = line.find(NameValueSeparator);
    // A line without a separator and one with nothing after it both give an empty value.
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

std::string TStrings::Values(const std::string& name) const {
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(const std::string& name, const std::string& value) {
    int i = IndexOfName(name);
    // An empty value removes the first line of that name, or does nothing when there is none.
    if (!value.empty()) {
        std::string line = name + NameValueSeparator + value;
        if (i < 0) Add(line);
        else Put(i, line);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::GetText() const {
    std::string r;
    for (int i = 0, n = Count(); i < n; ++i) {
        r += Get(i);
        // The last line gets a break too, which lets SetText tell a list of one empty line from an
        // empty list.
        r += "\r\n";
    }
    return r;
}

void TStrings::SetText(const std::string& text) {
    BeginUpdate();
    Clear();
    size_t i = 0, n = text.size();
    // CR, LF and the pair CR LF each end one line. A break at the very end adds no empty line:
    // "a\n" gives one line, "a\n\n" gives "a" and an empty one.
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
        Add(text.substr(start, i - start));
        if (i < n && text[i] == '\r') {
            ++i;
            if (i < n && text[i] == '\n') ++i;
        } else if (i < n && text[i] == '\n') {
            ++i;
        }
    }
    EndUpdate();
}

std::string TStrings::DelimitedWith(char delimiter, char quote) const {
    int n = Count();
    // A single empty line would otherwise come out as empty text, which reads back as no lines at
    // all.
    if (n == 1 && Get(0).empty()) return std::string(2, quote);
    std::string r;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        if (i > 0) r += delimiter;
        if (NeedsQuote(s, delimiter, quote, StrictDelimiter)) r += AnsiQuotedStr(s, quote);
        else r += s;
    }
    return r;
}

// Splits text into items, undoing DelimitedWith. With a comma, double quotes and no strict mode,
// the text a b,"c,d", gives four items: a, then b, then c,d and an empty one. In strict mode the
// blank no longer splits, so the first item is "a b" and there are three.
void TStrings::SetDelimitedWith(const std::string& text, char delimiter, char quote) {
    BeginUpdate();
    Clear();
    auto blank = [&](size_t k) {
        return k < text.size() && static_cast<unsigned char>(text[k]) <= ' ' && text[k] != '\0';
    };
    size_t p = 0, n = text.size();
    if (!StrictDelimiter)
        while (blank(p)) ++p;
    while (p < n) {
        std::string s;
        if (text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    // A doubled quote inside quotes stands for one quote character; a single one
                    // closes the item.
                    if (p + 1 < n && text[p + 1] == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            size_t start = p;
            while (p < n && text[p] != delimiter &&
                   (StrictDelimiter || static_cast<unsigned char>(text[p]) > ' '))
                ++p;
            s = text.substr(start, p - start);
        }
        Add(s);
        if (!StrictDelimiter)
            while (blank(p)) ++p;
        if (p < n && text[p] == delimiter) {
            // A delimiter as the last character means one more, empty item; the loop ends before
            // it could add that.
            if (p + 1 == n) Add(std::string());
            do ++p;
            while (!StrictDelimiter && blank(p));
        }
    }
    EndUpdate();
}

std::string TStrings::DelimitedText() const { return DelimitedWith(Delimiter, QuoteChar); }

void TStrings::SetDelimitedText(const std::string& text) { SetDelimitedWith(text, Delimiter, QuoteChar); }

std::string TStrings::CommaText() const { return DelimitedWith(',', '"'); }

void TStrings::SetCommaText(const std::string& text) { SetDelimitedWith(text, ',', '"'); }

void TStrings::Assign(const TStrings& source) {
    // Clearing first would empty the source when a list is assigned to itself.
    if (&source == this) return;
    BeginUpdate();
    Clear();
    NameValueSeparator = source.NameValueSeparator;
    Delimiter = source.Delimiter;
    QuoteChar = source.QuoteChar;
    StrictDelimiter = source.StrictDelimiter;
    // Lines go in by this list's own AddObject, so a sorted target places them by its own order
    // and duplicate rule.
    AddStrings(source);
    EndUpdate();
}

void TStrings::AddStrings(const TStrings& source) {
    BeginUpdate();
    // A list added to itself adds its lines once.
    int n = source.Count();
    // Only object pointers are copied, so both lists then refer to the same objects.
    for (int i = 0; i < n; ++i) AddObject(source.Get(i), source.Objects(i));
    EndUpdate();
}

// Compares lines exactly, case included, whatever CompareStrings does; objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
    int n = Count();
    if (n != other.Count()) return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

void TStrings::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TStrings::SaveToFile(const std::string& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

void TStrings::LoadFromStream(TStream& stream) {
    // Reads from the current position to the end, without the rewind that TMemoryStream's
    // LoadFromStream does.
    int64_t size = stream.Size() - stream.Position();
    std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
    if (size > 0) stream.ReadBuffer(text.data(), size);
    SetText(text);
}

void TStrings::SaveToStream(TStream& stream) const {
    std::string text = GetText();
    if (!text.empty()) stream.WriteBuffer(text.data(), int64_t(text.size()));
}

void TStrings::BeginUpdate() {
    // Calls nest, and only the outermost pair reaches SetUpdateState.
    if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// ---- TStringList ------------------------------------------------------------------

TStringList::~TStringList() {
    // Handlers are dropped first, so nothing set off by the deletes below can call them.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (Item* it : items_) delete it->Obj;
    for (Item* it : items_) delete it;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) Error(kIndexError, index);
}

void TStringList::Changed() {
    // Silent during an update; SetUpdateState sends the one event that stands for the batch.
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
    if (updating) {
        // Calls the handler directly: BeginUpdate has already raised the count, so Changing would
        // stay silent here.
        if (OnChanging) OnChanging(this);
    } else {
        if (OnChange) OnChange(this);
    }
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[size_t(index)]->S;
}

void TStringList::Put(int index, const std::string& s) {
    // Replacing text in place could break the order that Find relies on. In an unsorted list the
    // item stays, and so does its object.
    if (sorted_) throw EStringListError(kSortedError);
    CheckIndex(index);
    Changing();
    items_[size_t(index)]->S = s;
    Changed();
}

TObject* TStringList::Objects(int index) const {
    CheckIndex(index);
    return items_[size_t(index)]->Obj;
}

void TStringList::SetObject(int index, TObject* obj) {
    CheckIndex(index);
    Changing();
    items_[size_t(index)]->Obj = obj;
    Changed();
}

void TStringList::InsertItem(int index, const std::string& s, TObject* obj) {
    Changing();
    // Held by a unique_ptr until the vector has taken the pointer, so a failed insert does not
    // leak it. Index and order are the callers' duty.
    auto item = std::make_unique<Item>(Item{s, obj});
    items_.insert(items_.begin() + index, item.get());
    item.release();
    Changed();
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* obj) {
    if (sorted_) throw EStringListError(kSortedError);
    // An index equal to Count is allowed and appends.
    if (index < 0 || index > Count()) Error(kIndexError, index);
    InsertItem(index, s, obj);
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* obj) {
    int index;
    if (!sorted_) {
        index = Count();
    } else if (Find(s, index)) {
        if (Duplicates == dupIgnore) return index;
        if (Duplicates == dupError) throw EStringListError(kDuplicateError);
    }
    InsertItem(index, s, obj);
    return index;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    std::unique_ptr<Item> item(items_[size_t(index)]);
    TObject* obj = item->Obj;
    // The item leaves the list before its object is deleted, so a destructor that looks at the
    // list no longer finds it.
    items_.erase(items_.begin() + index);
    item.reset();
    if (OwnsObjects) delete obj;
    Changed();
}

void TStringList::Clear() {
    if (items_.empty()) return;
    Changing();
    std::vector<Item*> old;
    // The list is already empty while the old items and owned objects are deleted.
    old.swap(items_);
    for (Item* it : old) {
        if (OwnsObjects) delete it->Obj;
        delete it;
    }
    Changed();
}

void TStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    // Swapping the item pointers moves text and object together, without copying strings.
    std::swap(items_[size_t(index1)], items_[size_t(index2)]);
    Changed();
}

int TStringList::IndexOf(const std::string& s) const {
    if (!sorted_) return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

// Needs lines ordered by CompareStrings and does not check that. A match does not stop the search
// but moves hi left of it, so lo ends on the first equal line: for "b" in a, b, b, c the middle is
// 1, then 0, and index becomes 1. An empty list gives false and index 0.
bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareStrings(items_[size_t(mid)]->S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    return found;
}

void TStringList::Sort() {
    if (sorted_ || items_.size() < 2) return;
    Changing();
    // Stable, so lines that compare equal, such as those differing only in case, keep their
    // earlier order.
    std::stable_sort(items_.begin(), items_.end(), [this](const Item* a, const Item* b) {
        return CompareStrings(a->S, b->S) < 0;
    });
    Changed();
}

void TStringList::CustomSort(TStringListSortCompare compare) {
    if (sorted_ || items_.size() < 2 || !compare) return;
    Changing();
    // The comparison reads lines by index, so the sort swaps in place.
    std::function<void(int, int)> quick = [&](int l, int r) {
        while (l < r) {
            int i = l, j = r, p = (l + r) / 2;
            do {
                while (compare(this, i, p) < 0) ++i;
                while (compare(this, j, p) > 0) --j;
                if (i <= j) {
                    if (i != j) std::swap(items_[size_t(i)], items_[size_t(j)]);
                    // p is an index, so it must follow the pivot line when a swap moves it.
                    // Sorting c, a, b starts with p at 1; the first swap puts "a" at 0, and p
                    // becomes 0.
                    if (p == i) p = j;
                    else if (p == j) p = i;
                    ++i;
                    --j;
                }
            } while (i <= j);
            // Recurses into the shorter part and loops on the longer, which keeps the recursion
            // depth near the logarithm of the count even for badly split input.
            if (j - l < r - i) {
                if (l < j) quick(l, j);
                l = i;
            } else {
                if (i < r) quick(i, r);
                r = j;
            }
        }
    };
    quick(0, Count() - 1);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (value == sorted_) return;
    // Sorting comes before the flag is set, because Sort does nothing on a list marked sorted.
    // Turning the flag off leaves the lines as they are.
    if (value) Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (value == caseSensitive_) return;
    caseSensitive_ = value;
    // The other comparison can order the same lines differently, and Find would then miss some.
    // The flag is lifted for a moment so that Sort really runs.
    if (sorted_) {
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}
