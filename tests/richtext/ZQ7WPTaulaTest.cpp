// Rich text stored in memo fields of older tables: the tables and their
// compressed, memo-escaped documents written by python3-dbf and Python's zlib.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPTaula.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// The letter as Python source: an accent escape, and long enough to compress.
const char* const kLetter =
    "LETTER = b\"{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 Arial;}}\\\\f0 Estimado \\\\'e9 \" + b'x' * 400 + b\" fin\\\\par}\"\n";

// Gives each test a temporary folder that stands in for drive D, with the program globals and data
// connections set up around it. Tests write their tables there through Make and read the stored
// documents back through Read.
class StoredRichText : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/zqwptXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        // This entry decides which tables follow the counter table rule: with "VLINC" here,
        // VLINC01, VLINC02 and VLINC03 do. A test may change it, and SetUp puts it back for the
        // next one.
        ZQ7GLOB->Fitxers[18].Name = "VLINC";
        OpenDataConnections();
        // TearDown also runs when SetUp ends early, so this flag keeps it from freeing connections
        // that were not opened.
        opened_ = true;
    }
    // Order matters: the library pointer may point at a table owned by tables_, so it is cleared
    // before the tables go. The tables are closed while the connections still exist, and the
    // folder is deleted last, when nothing has files open in it.
    void TearDown() override {
        ZQ7GLOB->ProgramListingLibrary = nullptr;
        tables_.clear();
        if (opened_) FreeDataConnections();
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    // Name.DBF with the memo fields given (all binary) and one record whose
    // memos are Python expressions giving the document's bytes; the bytes are
    // stored as the writer of the older series does: "z:" zlib-compressed,
    // "cut:" compressed and cut in half, otherwise as they stand, then escaped.
    TZQ7Taula& Make(const std::string& name, const std::string& fields, const std::string& values) {
        const std::string script = root_ + "/" + name + ".py";
        // The temporary stream closes at the end of the statement, so the script is complete
        // before Python runs. In memo the byte ec has to be escaped before 1a: 1a ec becomes ec 01
        // ec 02. The other way round, the ec written for 1a would be escaped a second time. Empty
        // input is left uncompressed, which gives a truly empty memo.
        std::ofstream(script) << "import dbf, zlib\n"
                              << kLetter
                              << "def memo(kind, raw):\n"
                                 "    z = zlib.compress(raw) if kind != 'raw' and raw else raw\n"
                                 "    z = z[:len(z) // 2] if kind == 'cut' else z\n"
                                 "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
                                 "t = dbf.Table('"
                              << root_ << "/" << name << ".DBF', '" << fields
                              << "', dbf_type='vfp', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append(("
                              << values << "))\nt.close()\n";
        EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-dbf could not write " << name;
        // Tables are held by pointer so that the references handed out stay valid when a later
        // Make grows the vector; tests use two or more at once.
        tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
        TZQ7Taula& t = *tables_.back();
        t.SetSubdir("D:\\");
        t.SetTableName(name + ".DBF");
        t.OpenWithRetry();
        t.First();
        return t;
    }
    // The position check holds the loader to leaving the stream rewound, ready for a caller that
    // reads on from it. The flag is optional and tells whether the whole document could be read.
    std::string Read(TZQ7Taula& t, const std::string& field, bool* whole = nullptr) {
        TStringStream s;
        LoadRtfBlobStream(s, t, field, whole);
        EXPECT_EQ(s.Position(), 0);
        return s.DataString();
    }
    // Expected bytes come from running the same Python source that fills the tables, so the letter
    // is defined in one place. They are written through the binary buffer to avoid any text
    // conversion.
    std::string Letter() {
        const std::string script = root_ + "/letter.py";
        std::ofstream(script) << kLetter << "import sys\nsys.stdout.buffer.write(LETTER)\n";
        std::string out;
        if (FILE* f = popen(("/usr/bin/python3 " + script).c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            pclose(f);
        }
        return out;
    }

    std::string root_;
    bool opened_ = false;
    std::vector<std::unique_ptr<TZQ7Taula>> tables_;
};

// Builds the Python expression for a memo holding the letter: Py("cut") gives memo('cut', LETTER).
std::string Py(const std::string& kind) { return "memo('" + kind + "', LETTER)"; }

TEST_F(StoredRichText, FieldRuleCounterTableReadsTheFooterWhateverTheName) {
    // The asked field holds another document than I_PPEMAIL, so reading the letter back shows that
    // the footer field was really used.
    TZQ7Taula& inc = Make("VLINC01", "I_EMPRESA C(10); I_CINFORME M BINARY; I_PPEMAIL M BINARY",
                          "'E', memo('z', b'{\\\\rtf1 membrete}'), " + Py("z"));
    TZQ7Taula& lib = Make("VLLRD", "NOMBRE C(10); INFORME M BINARY; OTRO M BINARY",
                          "'L', " + Py("z") + ", memo('z', b'{\\\\rtf1 otro}')");
    struct Case { TZQ7Taula* table; const char* asked; const char* field; };
    // In the counter table any asked name leads to I_PPEMAIL, even that of an existing field.
    // Elsewhere an existing field is kept and an unknown one falls back to INFORME.
    const Case cases[] = {{&inc, "I_CINFORME", "I_PPEMAIL"}, {&inc, "NOEXISTE", "I_PPEMAIL"},
                          {&lib, "OTRO", "OTRO"}, {&lib, "NOEXISTE", "INFORME"}, {&lib, "INFORME", "INFORME"}};
    for (const Case& c : cases) EXPECT_EQ(RtfBlobFieldName(*c.table, c.asked), c.field) << c.asked;
    EXPECT_EQ(Read(inc, "I_CINFORME"), Letter());
    EXPECT_EQ(Read(lib, "NOEXISTE"), Letter());
    EXPECT_EQ(Read(lib, "OTRO"), "{\\rtf1 otro}");
    // An unknown table name is no counter table.
    ZQ7GLOB->Fitxers[18].Name = "XXXXX";
    EXPECT_EQ(RtfBlobFieldName(inc, "I_CINFORME"), "I_CINFORME");
}

TEST_F(StoredRichText, EscapedBytesSurviveAndDamageGivesWhatCouldBeRead) {
    // The letter with the bytes 26 and 236, compressed without packing so that
    // they stand in the stored data as they are.
    TZQ7Taula& t = Make("VLLRU", "NOMBRE C(10); A M BINARY; B M BINARY; C M BINARY; D M BINARY",
                        "'X', memo('raw', zlib.compress(b'{\\\\rtf1 \\x1a\\xec\\xec\\x01 ' + b'y' * 50 + b'}', 0)), " +
                            Py("cut") + ", memo('raw', b'{\\\\rtf1 plain}'), b''");
    bool whole = false;
    // The document's 1a ec ec 01 is stored as ec 01 ec 02 ec 02 01. Its own ec 01 looks like an
    // escape, so undoing the escapes has to be one pass from left to right that does not look
    // again at bytes it has produced.
    EXPECT_EQ(Read(t, "A", &whole), "{\\rtf1 \x1a\xec\xec\x01 " + std::string(50, 'y') + "}");
    EXPECT_TRUE(whole);
    const std::string cut = Read(t, "B", &whole);
    EXPECT_FALSE(whole);
    EXPECT_FALSE(cut.empty());
    EXPECT_LT(cut.size(), Letter().size());
    EXPECT_EQ(Letter().compare(0, cut.size(), cut), 0) << "the beginning of the document";
    EXPECT_EQ(Read(t, "C", &whole), "") << "uncompressed text is not a stored document";
    EXPECT_FALSE(whole);
    // An empty memo counts as read whole, unlike the uncompressed text above, which also gives an
    // empty result. Only the flag tells the two apart.
    EXPECT_EQ(Read(t, "D", &whole), "");
    EXPECT_TRUE(whole);
}

TEST_F(StoredRichText, EmptyFooterReadsTheDefaultFooter) {
    // The default footer is the INFORME document of the library record named ZQ7PIE. It is looked
    // up when the counter table's own footer is empty.
    TZQ7Taula& lrm = Make("VLLRM", "NOMBRE C(10); INFORME M BINARY", "'ZQ7PIE', " + Py("z"));
    ZQ7GLOB->ProgramListingLibrary = &lrm;
    TZQ7Taula& inc = Make("VLINC02", "I_EMPRESA C(10); I_PPEMAIL M BINARY", "'E', b''");
    EXPECT_EQ(Read(inc, "I_EMPRESA"), Letter());
    TZQ7Taula& own = Make("VLINC03", "I_EMPRESA C(10); I_PPEMAIL M BINARY", "'E', memo('z', b'{\\\\rtf1 pie}')");
    EXPECT_EQ(Read(own, "I_PPEMAIL"), "{\\rtf1 pie}") << "a footer of its own comes first";
    // A library without the default footer gives an empty document.
    TZQ7Taula& none = Make("VLLRU", "NOMBRE C(10); INFORME M BINARY", "'OTRO', " + Py("z"));
    ZQ7GLOB->ProgramListingLibrary = &none;
    EXPECT_EQ(Read(inc, "I_PPEMAIL"), "");
}

TEST_F(StoredRichText, LoadIntoTheControlSetsThePageOrEmptiesIt) {
    // NIDO unpacks without error but nests 600 groups inside the outer one, so the failure comes
    // from the control and not from the stored data.
    TZQ7Taula& t = Make("VLLRD", "NOMBRE C(10); INFORME M BINARY; NIDO M BINARY",
                        "'X', " + Py("z") + ", memo('z', b'{\\\\rtf1 ' + b'{' * 600 + b'}' * 600 + b'}')");
    TZQ7WPRichText c;
    LoadRtfFromBlob(c, t, "INFORME");
    EXPECT_EQ(c.Text(), Letter());
    EXPECT_TRUE(c.Page.A4);
    EXPECT_EQ(c.Page.DefaultLeftMargin, 397);
    EXPECT_EQ(c.Page.DefaultRightMargin, 397);
    EXPECT_EQ(c.Page.DefaultTopMargin, 567);
    EXPECT_EQ(c.Page.DefaultBottomMargin, 850);
    // After a good load only the defaults are set and the margin itself stays at -1. When the
    // document cannot be read, the same values go into the margins themselves, as checked below.
    EXPECT_EQ(c.Page.LeftMargin, -1);

    TZQ7WPRichText d;
    ASSERT_NO_THROW(LoadRtfFromBlob(d, t, "NIDO")) << "a document the control cannot read";
    EXPECT_TRUE(d.Document.Empty());
    EXPECT_EQ(d.Page.LeftMargin, 397);
    EXPECT_EQ(d.Page.RightMargin, 397);
    EXPECT_EQ(d.Page.TopMargin, 567);
    EXPECT_EQ(d.Page.BottomMargin, 850);
}

}  // namespace
