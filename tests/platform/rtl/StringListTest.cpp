/*
 * Checks TStringList as a list of lines with attached objects: indexing, sorting, name and value
 * lines, text formats, ownership, events, copying and files. Sorting changes the rules for the
 * rest: Add then chooses the place and consults Duplicates, and placing by index is refused. Text
 * is in a single-byte Western encoding, so accented letters are written as hex escapes and have to
 * pass through files unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

// Copies the lines out so that one comparison covers their number, order and contents.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

using V = std::vector<std::string>;

TEST(StringListBasics, AddInsertDeleteAndIndexErrors) {
    TStringList l;
    EXPECT_EQ(l.Add("b"), 0);
    EXPECT_EQ(l.Add("c"), 1);
    l.Insert(0, "a");
    EXPECT_EQ(Lines(l), (V{"a", "b", "c"}));
    l.Delete(1);
    EXPECT_EQ(Lines(l), (V{"a", "c"}));
    l.Put(1, "z");
    EXPECT_EQ(l.Get(1), "z");
    try {
        l.Get(2);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message, "List index out of bounds (2)");
    }
    EXPECT_THROW(l.Delete(-1), EStringListError);
    // With two lines, index 2 is still valid for Insert and appends, as shown below; 3 would leave
    // a gap.
    EXPECT_THROW(l.Insert(3, "x"), EStringListError);
    l.Insert(2, "end");
    EXPECT_EQ(l.Count(), 3);
}

TEST(StringListBasics, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList l;
    l.Add("Alfa");
    l.Add("\xC1rbol");   // Árbol
    EXPECT_EQ(l.IndexOf("ALFA"), 0);
    // E1 is the small letter of C1, so ignoring case covers accented letters too. The accent
    // itself still counts, which is why plain "arbol" is not found.
    EXPECT_EQ(l.IndexOf("\xE1rbol"), 1);
    EXPECT_EQ(l.IndexOf("arbol"), -1);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf("ALFA"), -1);
}

TEST(StringListSorted, KeepsSpanishOrderWhateverTheAddingOrder) {
    TStringList l;
    l.SetSorted(true);
    // The literal is split after \xE7 because the "a" would otherwise be read as another hex
    // digit. Leading blanks count: "  7" comes before " 10" since its second character is a blank.
    // ñ sorts as a letter of its own between n and o, while ç sorts with c.
    for (const char* s : {"ocho", "\xF1u", "nube", "\xE1rbol", "Zeta", "arco", "cama", "\xE7" "a", "  7", " 10"})
        l.Add(s);
    // The accent only breaks ties: "árbol" goes before "arco" as "arbol" would.
    EXPECT_EQ(Lines(l), (V{"  7", " 10", "\xE1rbol", "arco", "\xE7" "a", "cama", "nube", "\xF1u", "ocho", "Zeta"}));
}

TEST(StringListSorted, FindAnswersPresenceAndInsertionPoint) {
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"b", "d", "f"}) l.Add(s);
    int i = -1;
    EXPECT_TRUE(l.Find("D", i));
    EXPECT_EQ(i, 1);
    // When the text is absent the index tells where it would go: "e" belongs at 2, before "f", and
    // "z" at 3, the count, which means after the last line.
    EXPECT_FALSE(l.Find("e", i));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(l.Find("a", i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(l.Find("z", i));
    EXPECT_EQ(i, 3);
}

// The count is the number of lines after "uno", "dos" and "UNO" have been offered, the last being
// a duplicate because case is ignored.
struct DupCase { TDuplicates mode; bool raises; int count; };
void PrintTo(const DupCase& c, std::ostream* os) { PrintCaseName(os, std::to_string(int(c.mode))); }
class StringListDuplicatesTest : public ::testing::TestWithParam<DupCase> {};

TEST_P(StringListDuplicatesTest, SortedListsHandleDuplicatesByMode) {
    TStringList l;
    l.Duplicates = GetParam().mode;
    l.SetSorted(true);
    l.Add("uno");
    l.Add("dos");
    if (GetParam().raises) {
        try {
            l.Add("UNO");
            FAIL();
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, "String list does not allow duplicates");
        }
    } else {
        int i = l.Add("UNO");
        // With dupIgnore, Add returns the index of the line already there, here 1, as "dos" sorts
        // first. With dupAccept it is enough that both spellings find the same line.
        EXPECT_EQ(l.IndexOf("uno"), GetParam().mode == dupIgnore ? i : l.IndexOf("UNO"));
    }
    EXPECT_EQ(l.Count(), GetParam().count);
}
INSTANTIATE_TEST_SUITE_P(StringList, StringListDuplicatesTest, ::testing::Values(
    DupCase{dupIgnore, false, 2}, DupCase{dupAccept, false, 3}, DupCase{dupError, true, 2}));

TEST(StringListSorted, UnsortedListsAcceptDuplicatesWhateverTheMode) {
    TStringList l;
    l.Duplicates = dupError;
    l.Add("a");
    l.Add("a");
    EXPECT_EQ(l.Count(), 2);
}

TEST(StringListSorted, InsertAndPutAreRefusedOnASortedList) {
    TStringList l;
    l.SetSorted(true);
    l.Add("a");
    // A line placed by index could break the order that sorted lookup depends on, so both calls
    // raise and Add remains the way in.
    EXPECT_THROW(l.Insert(0, "b"), EStringListError);
    EXPECT_THROW(l.Put(0, "b"), EStringListError);
}

TEST(StringListSorted, CaseSensitiveSortedListOrdersLowerBeforeUpper) {
    TStringList l;
    l.SetCaseSensitive(true);
    l.SetSorted(true);
    l.Add("B");
    l.Add("a");
    l.Add("A");
    l.Add("b");
    // Case only decides between equal letters. Plain byte order would give A, B, a, b.
    EXPECT_EQ(Lines(l), (V{"a", "A", "b", "B"}));
}

TEST(StringListSorted, SortAndCustomSort) {
    TStringList l;
    for (const char* s : {"10", "9", "100"}) l.Add(s);
    l.Sort();
    // Compared as text, "100" comes before "9".
    EXPECT_EQ(Lines(l), (V{"10", "100", "9"}));
    // The comparer receives two indexes rather than the strings, and a negative result puts the
    // first one ahead.
    l.CustomSort([](TStringList* list, int a, int b) {
        return StrToInt(list->Get(a)) - StrToInt(list->Get(b));
    });
    EXPECT_EQ(Lines(l), (V{"9", "10", "100"}));
}

TEST(StringListNameValue, ValuesReadAndWriteNameValueLines) {
    TStringList l;
    l.Add("Servidor=localhost");
    l.Add("Puerto=3050");
    l.Add("sin separador");
    EXPECT_EQ(l.Values("servidor"), "localhost");
    EXPECT_EQ(l.Values("nada"), "");
    EXPECT_EQ(l.Names(1), "Puerto");
    EXPECT_EQ(l.ValueFromIndex(1), "3050");
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.ValueFromIndex(2), "");
    // The name is matched without regard to case, but the whole line is rewritten, so it takes on
    // the new spelling.
    l.SetValue("PUERTO", "3051");
    EXPECT_EQ(l[1], "PUERTO=3051");
    l.SetValue("Usuario", "SYSDBA");
    EXPECT_EQ(l.IndexOfName("usuario"), 3);
    // Setting an empty value deletes the line, which moves the later ones up.
    l.SetValue("Servidor", "");
    EXPECT_EQ(Lines(l), (V{"PUERTO=3051", "sin separador", "Usuario=SYSDBA"}));
    l.NameValueSeparator = ':';
    // Only the first separator splits the line, and "=" is ordinary text once the separator is a
    // colon.
    l.Add("a:b=c");
    EXPECT_EQ(l.Values("a"), "b=c");
}

struct SetTextCase { const char* text; V lines; };
void PrintTo(const SetTextCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StringListTextTest : public ::testing::TestWithParam<SetTextCase> {};

TEST_P(StringListTextTest, SetTextSplitsOnCrLfOrCrlf) {
    TStringList l;
    l.SetText(GetParam().text);
    EXPECT_EQ(Lines(l), GetParam().lines);
}
// CR followed by LF is one line end, but LF followed by CR is two, so "a\n\rb" has an empty line
// in the middle. A line end at the very end closes the last line and starts no new one.
INSTANTIATE_TEST_SUITE_P(StringList, StringListTextTest, ::testing::Values(
    SetTextCase{"", {}}, SetTextCase{"a", {"a"}}, SetTextCase{"a\r\n", {"a"}},
    SetTextCase{"a\r\nb", {"a", "b"}}, SetTextCase{"a\nb\rc", {"a", "b", "c"}},
    SetTextCase{"a\r\n\r\nb\r\n", {"a", "", "b"}}, SetTextCase{"a\n\rb", {"a", "", "b"}},
    SetTextCase{"\r\n", {""}}));

TEST(StringListText, GetTextEndsEveryLineWithCrlf) {
    TStringList l;
    EXPECT_EQ(l.GetText(), "");
    l.Add("a");
    l.Add("");
    l.Add("b");
    EXPECT_EQ(l.GetText(), "a\r\n\r\nb\r\n");
}

// The text written back differs from the text read wherever the input used blanks or unneeded
// quotes.
struct CommaCase { const char* text; V lines; const char* back; };
void PrintTo(const CommaCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StringListCommaTextTest : public ::testing::TestWithParam<CommaCase> {};

TEST_P(StringListCommaTextTest, ReadsAndWritesQuotedCommaText) {
    TStringList l;
    l.SetCommaText(GetParam().text);
    EXPECT_EQ(Lines(l), GetParam().lines) << GetParam().text;
    EXPECT_EQ(l.CommaText(), GetParam().back);
}
// A blank separates like a comma unless it is quoted, and a quote inside quotes is doubled. A
// comma at the end leaves one more empty line. An empty list and a list of one empty line have to
// stay distinct, so the latter is written as a pair of quotes.
INSTANTIATE_TEST_SUITE_P(StringList, StringListCommaTextTest, ::testing::Values(
    CommaCase{"a,b,c", {"a", "b", "c"}, "a,b,c"},
    CommaCase{"a b,c", {"a", "b", "c"}, "a,b,c"},
    CommaCase{"\"a b\",\"c\"\"d\"", {"a b", "c\"d"}, "\"a b\",\"c\"\"d\""},
    CommaCase{"a,,b", {"a", "", "b"}, "a,,b"},
    CommaCase{"a,", {"a", ""}, "a,"},
    CommaCase{"  a , b ", {"a", "b"}, "a,b"},
    CommaCase{"", {}, ""},
    CommaCase{"\"\"", {""}, "\"\""}));

TEST(StringListText, StrictDelimiterKeepsBlanks) {
    TStringList l;
    l.Delimiter = ';';
    // Now only the delimiter separates, so the blank inside "a b" and the one before "c" belong to
    // the lines and need no quotes.
    l.StrictDelimiter = true;
    l.SetDelimitedText("a b; c");
    EXPECT_EQ(Lines(l), (V{"a b", " c"}));
    EXPECT_EQ(l.DelimitedText(), "a b; c");
    EXPECT_EQ(l.Delimiter, ';');
    // CommaText uses a comma in place of the list's own delimiter, and the check after it shows
    // that reading it leaves Delimiter as it was.
    EXPECT_EQ(l.CommaText(), "a b, c");
    EXPECT_EQ(l.Delimiter, ';');
}

// Keeps the number of living instances in a counter outside, so a test can see when the list frees
// one. The reference means the counter has to outlive the objects.
class Counted : public TObject {
public:
    explicit Counted(int& alive) : alive_(alive) { ++alive_; }
    ~Counted() override { --alive_; }
private:
    int& alive_;
};

TEST(StringListObjects, OwnsObjectsFreesThemOnDeleteClearAndDestruction) {
    int alive = 0;
    {
        TStringList l(true);
        l.AddObject("a", new Counted(alive));
        l.AddObject("b", new Counted(alive));
        l.AddObject("c", new Counted(alive));
        l.Delete(0);
        EXPECT_EQ(alive, 2);
        l.Clear();
        EXPECT_EQ(alive, 0);
        // Left in the list on purpose: the end of the block shows that the destructor frees it.
        l.AddObject("d", new Counted(alive));
    }
    EXPECT_EQ(alive, 0);
    // This object lives on the stack, so a list that does not own its objects must leave it alone;
    // deleting it would be an error.
    Counted kept(alive);
    {
        TStringList l;
        l.AddObject("x", &kept);
        EXPECT_EQ(l.IndexOfObject(&kept), 0);
        EXPECT_EQ(l.Objects(0), &kept);
    }
    EXPECT_EQ(alive, 1);
}

TEST(StringListObjects, ExchangeAndMoveCarryTheirObjects) {
    TObject o1, o2;
    TStringList l;
    l.AddObject("1", &o1);
    l.AddObject("2", &o2);
    l.Add("3");
    l.Exchange(0, 1);
    EXPECT_EQ(Lines(l), (V{"2", "1", "3"}));
    EXPECT_EQ(l.Objects(0), &o2);
    // The target index counts after the line has been taken out: 2, 1, 3 becomes 1, 3 and then 1,
    // 3, 2.
    l.Move(0, 2);
    EXPECT_EQ(Lines(l), (V{"1", "3", "2"}));
    EXPECT_EQ(l.Objects(2), &o2);
}

TEST(StringListEvents, ChangeEventsFireOncePerUpdateBlock) {
    TStringList l;
    int changes = 0, changing = 0;
    l.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &l);
        ++changes;
    };
    l.OnChanging = [&](TObject*) { ++changing; };
    l.Add("a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(changing, 1);
    l.BeginUpdate();
    l.Add("b");
    l.Add("c");
    l.BeginUpdate();
    l.Delete(0);
    // Closes only the inner block. The events wait for the outermost EndUpdate, so three edits
    // count as one change.
    l.EndUpdate();
    EXPECT_EQ(changes, 1);
    l.EndUpdate();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(changing, 2);
}

TEST(StringListCopy, AssignCopiesLinesObjectsAndSeparators) {
    TObject o;
    TStringList a;
    a.AddObject("x=1", &o);
    a.Add("y=2");
    a.NameValueSeparator = '=';
    a.Delimiter = ';';
    TStringList b;
    b.Add("old");
    b.Assign(a);
    EXPECT_EQ(Lines(b), Lines(a));
    EXPECT_EQ(b.Objects(0), &o);
    EXPECT_EQ(b.Delimiter, ';');
    EXPECT_TRUE(b.Equals(a));
    b.AddStrings(a);
    EXPECT_EQ(b.Count(), 4);
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.Assign(b);
    // The four lines of b come down to two because the target stays sorted and drops the repeats.
    EXPECT_EQ(Lines(sorted), (V{"x=1", "y=2"}));
}

TEST(StringListFiles, SaveAndLoadKeepLinesAndBytes) {
    auto dir = std::filesystem::temp_directory_path() / ("zq_rtl_sl_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "lista.txt").string();
    TStringList l;
    l.Add("l\xEDnea 1");
    l.Add("");
    l.Add("fin");
    l.SaveToFile(file);
    // Read as raw bytes, to show that the lines end in CRLF, including the last, and that ED is
    // not converted.
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "l\xEDnea 1\r\n\r\nfin\r\n");
    TStringList back;
    back.LoadFromFile(file);
    EXPECT_EQ(Lines(back), Lines(l));
    TStringStream s("uno\ndos");
    back.LoadFromStream(s);
    EXPECT_EQ(Lines(back), (V{"uno", "dos"}));
    EXPECT_THROW(back.LoadFromFile((dir / "missing.txt").string()), EFOpenError);
    std::filesystem::remove_all(dir);
}

}  // namespace
