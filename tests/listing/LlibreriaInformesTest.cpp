// Listing libraries written by python3-dbf (FoxPro tables with .FPT memos, the
// definitions zlib-compressed and escaped by python): names resolved to their
// library, definitions read byte for byte and loaded, and what we store read
// back by python.
#include "listing/LlibreriaInformes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The folder comes from ZQ_TEST_DATA, with a path relative to the working directory as fallback.
// The slash at the end lets callers append a bare file name such as FULL.IFR.
std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/listing/";
}

// Opened in binary so that no byte is translated. A file that cannot be opened gives an empty
// string and no error, so a wrong data path shows up as a failed comparison.
std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the command through the shell and returns its output. The status is the raw value of
// pclose, 0 when the command ended well. If popen fails the status is left untouched, which is why
// callers start theirs at -1.
std::string RunTool(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // Appending by the count read keeps zero bytes in the output. The loop ends when fread returns
    // 0.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    status = pclose(p);
    return out;
}

// The writer: each library a FoxPro table (NOMBRE, INFORME memo), each
// definition compressed by python's zlib and escaped (26 -> 236 1, 236 -> 236 2).
const char* kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
data = sys.argv[1]
def lib(path, width, rows):
    t = dbf.Table(path, 'NOMBRE C(%d); INFORME M' % width, dbf_type='fp', codepage='cp437')
    t.open(dbf.READ_WRITE)
    for name, ifr in rows:
        t.append((name, esc(zlib.compress(open(data + ifr, 'rb').read())).decode('cp437')))
    t.close()
g, c = sys.argv[2], sys.argv[3]
lib(g + '/VLLRD.DBF', 10, [('NOMINA', 'FULL.IFR'), ('X', 'CAPTIONS.IFR')])
lib(g + '/VLLFD.DBF', 20, [('XYZ', 'FULL.IFR')])
lib(c + '/VLLRM.DBF', 20, [('NOMINA', 'ELEMENTS.IFR'), ('RESUMEN', 'CAPTIONS.IFR'), ('VLABCD01', 'SCALE120.IFR'),
                           ('VLQRS01', 'ELEMENTS.IFR'), ('X', 'ELEMENTS.IFR')])
lib(c + '/VLLRUNN.DBF', 20, [('PROPIO', 'CAPTIONS.IFR')])
)PY";

class ListingLibraries : public XbaseToolsFixture {
protected:
    // The order matters: the python tables must exist on disk before OpenListingLibraries, and the
    // folders and prefix must be set before the connections and libraries open.
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        int st = -1;
        RunTool("/usr/bin/python3 -c 'import dbf' 2>&1", st);
        if (st != 0) {
            // Returning here leaves the libraries closed, so a test has to look at this flag
            // before it touches them. TearDown still runs after this early return.
            missing = true;
            return;
        }
        std::ofstream(root_ + "/w.py") << kWriter;
        // The script's arguments are the folder of the IFR files, the company's folder under G and
        // the program's folder under C. Error output is merged in, so that the assertion below can
        // show python's message.
        const std::string out = RunTool("/usr/bin/python3 " + root_ + "/w.py " + DataDir() + " " + root_ +
                                            "/G/KORVO " + root_ + "/C/KORVO 2>&1",
                                        st);
        ASSERT_EQ(st, 0) << out;
        RegisterListingClasses();
        auto& g = *ZQ7GLOB;
        g.ProgramName = "TRANSVL";
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        // The listing libraries are split over two folders: the company's VLLRD and VLLFD lie in
        // the data folder on G:, the program's VLLRM and the user library VLLRUNN in the program
        // folder on C:.
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataRoot = "G:\\KORVO\\";
        g.DataFolder = "G:\\KORVO\\";
        InstallTableTools();
        OpenDataConnections();
        OpenListingLibraries();
    }
    // Closes in the reverse order of opening, libraries before the connections, and gives the
    // global table services their default value back so that nothing installed here lasts into the
    // next test.
    void TearDown() override {
        CloseListingLibraries();
        FreeDataConnections();
        ZQ7TaulaServices = TZQ7TaulaServices();
        XbaseToolsFixture::TearDown();
    }
    bool missing = false;
};

struct NameCase {
    const char* name;
    const char* table;      // the library's file
    const char* resolved;   // the name sought there
    const char* ifr;        // the definition it holds
};

class ListingNames : public ListingLibraries, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ListingNames, NameChoosesTheLibraryAndTheDefinition) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const NameCase& c = GetParam();
    const TListingLocation loc = ResolveListingName(c.name);
    ASSERT_NE(loc.Library, nullptr);
    // The table name is compared in capitals because its letter case is not part of what is
    // tested. The listing name on the next line is compared exactly.
    EXPECT_EQ(UpperCase(loc.Library->TableName()), c.table);
    EXPECT_EQ(loc.Name, c.resolved);
    // The seek gets the name in capitals while the resolved name keeps its case: "x" resolves to
    // "x", but the record written by python is called X. The seek also places the table on the
    // record that the read below takes.
    ASSERT_TRUE(SeekListing(loc.Library, UpperCase(loc.Name)));
    TMemoryStream ifr;
    ReadListingDefinition(loc.Library, ifr);
    const std::string bytes(static_cast<const char*>(ifr.Memory()), static_cast<size_t>(ifr.Size()));
    EXPECT_EQ(bytes, ReadBytes(DataDir() + c.ifr));   // byte for byte, escapes undone
}

// A leading m skips the company's library, so mNOMINA gives ELEMENTS.IFR where NOMINA gives
// FULL.IFR. A leading f looks in VLLFD first. ABCDEFG is not there, so the name becomes VL, its
// first four letters and 01, that is VLABCD01 in VLLRM. The shorter QRS gives VLQRS01.
INSTANTIATE_TEST_SUITE_P(
    Names, ListingNames,
    ::testing::Values(NameCase{"NOMINA", "VLLRD.DBF", "NOMINA", "FULL.IFR"},          // the company's version wins
                      NameCase{"mNOMINA", "VLLRM.DBF", "NOMINA", "ELEMENTS.IFR"},     // the program's own
                      NameCase{"RESUMEN", "VLLRM.DBF", "RESUMEN", "CAPTIONS.IFR"},    // only the program has it
                      NameCase{"x", "VLLRD.DBF", "x", "CAPTIONS.IFR"},                // case kept
                      NameCase{"fXYZ", "VLLFD.DBF", "XYZ", "FULL.IFR"},               // a format
                      NameCase{"fABCDEFG", "VLLRM.DBF", "VLABCD01", "SCALE120.IFR"},  // standard name
                      NameCase{"fQRS", "VLLRM.DBF", "VLQRS01", "ELEMENTS.IFR"},
                      NameCase{"umPROPIO", "VLLRUNN.DBF", "PROPIO", "CAPTIONS.IFR"}));

TEST_F(ListingLibraries, UserLibraryIsCreatedWithItsLayoutOnFirstUse) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // The python writer makes no VLLRU, so this shows that the file seen further down was made by
    // resolving the name.
    EXPECT_FALSE(FileExists("G:\\KORVO\\VLLRU.DBF"));
    const TListingLocation loc = ResolveListingName("uaNUEVO");
    ASSERT_NE(loc.Library, nullptr);
    EXPECT_EQ(UpperCase(loc.Library->TableName()), "VLLRU.DBF");
    EXPECT_EQ(loc.Name, "NUEVO");
    EXPECT_TRUE(FileExists("G:\\KORVO\\VLLRU.DBF"));
    for (const char* f : {"NOMBRE", "INFORME", "ACCESO", "CONDICION"}) EXPECT_NE(loc.Library->FindField(f), nullptr) << f;
    // Resolving creates the table but adds no record. A caller must still seek the name and be
    // ready for it to be absent.
    EXPECT_FALSE(SeekListing(loc.Library, "NUEVO"));
}

TEST_F(ListingLibraries, DefinitionLoadsForARunAndAMissingOneIsNamed) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    TInforme report(nullptr);
    LoadListingDefinition(report, "NOMINA");
    EXPECT_GT(report.SectionCount(), 0);
    // FAIL leaves the test at once when no error comes. The expected text is split after the hex
    // escape because the letter a is itself a hex digit and would otherwise be read as part of the
    // escape.
    try {
        LoadListingDefinition(report, "NOHAY");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Informe NOHAY no encontrado en librer\xED" "a");
    }
    // The whole load also gives the listing the session's variables.
    ZQ7GLOB->UserLetter = 'K';
    // The letter is set before this load, since the load hands the session's values to the
    // report's evaluator. LETRA_USUARIO then evaluates to K.
    LoadListingByName(report, "NOMINA");
    EXPECT_EQ(report.Evaluator()->EvaluateText("LETRA_USUARIO").AsString(), "K");
}

// What we store, python reads back: unescaped and inflated it is the IFR.
TEST_F(ListingLibraries, CrosscheckStoredDefinitionReadByPython) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    TZQ7Taula* lrd = ZQ7GLOB->ListingLibrary;
    ASSERT_NE(lrd, nullptr);
    const std::string ifr = ReadBytes(DataDir() + "SCALE120.IFR");
    // The new record gets its name before WriteListingDefinition fills in the memo, and the seek
    // further down must find it by that name.
    lrd->Append();
    lrd->FieldByName("NOMBRE")->SetAsString("NUEVO");
    TStringStream in(ifr);
    in.SetPosition(0);
    WriteListingDefinition(lrd, in);
    ASSERT_TRUE(SeekListing(lrd, "NUEVO"));
    TMemoryStream back;
    ReadListingDefinition(lrd, back);
    EXPECT_EQ(std::string(static_cast<const char*>(back.Memory()), static_cast<size_t>(back.Size())), ifr);
    // The library is closed before python opens the same file, so that python reads finished
    // files. The lrd pointer must not be used after this.
    CloseListingLibraries();

    // The script undoes the escapes by hand: 236 1 becomes 26, 236 followed by another value
    // becomes 236, and a lone 236 at the end is dropped. The bytes 236 2 65 thus give 236 65. It
    // prints a digest, so no binary data has to pass through the pipe.
    std::ofstream(root_ + "/r.py") << R"PY(
import dbf, zlib, sys, hashlib
t = dbf.Table(sys.argv[1], codepage='cp437'); t.open()
for r in t:
    if r.nombre.strip() == 'NUEVO':
        raw = r.informe.encode('cp437')
        out = bytearray(); i = 0
        while i < len(raw):
            if raw[i] == 236 and i + 1 < len(raw):
                out.append(26 if raw[i + 1] == 1 else 236); i += 2
            elif raw[i] == 236:
                i += 1
            else:
                out.append(raw[i]); i += 1
        print(hashlib.sha1(zlib.decompress(bytes(out))).hexdigest())
)PY";
    int st = -1;
    const std::string out = RunTool("/usr/bin/python3 " + root_ + "/r.py " + root_ + "/G/KORVO/VLLRD.DBF 2>&1", st);
    ASSERT_EQ(st, 0) << out;
    // sha1sum prints 40 hex digits and then the file name, hence the cut. If python found no NUEVO
    // record its output is empty and the comparison fails.
    const std::string sha = RunTool("sha1sum " + DataDir() + "SCALE120.IFR", st).substr(0, 40);
    EXPECT_EQ(out.substr(0, 40), sha) << out;
}

// A request's redefinition: a program listing is copied into the company
// library (the stored bytes as they are) and the copy goes again only when
// the designer was cancelled.
TEST_F(ListingLibraries, RedefinitionCopiesTheProgramListingAndDropsItOnlyWhenCancelled) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    TZQ7Taula* lrd = ZQ7GLOB->ListingLibrary;
    ASSERT_NE(lrd, nullptr);
    OpenProgramListingLibrary();
    // Seeks and then reads the record found. The text "(none)" keeps a missing record apart from
    // an empty definition.
    auto stored = [](TZQ7Taula* t, const std::string& name) {
        TMemoryStream ifr;
        if (!SeekListing(t, name)) return std::string("(none)");
        ReadListingDefinition(t, ifr);
        return std::string(static_cast<const char*>(ifr.Memory()), static_cast<size_t>(ifr.Size()));
    };
    const std::string program = stored(ZQ7GLOB->ProgramListingLibrary, "RESUMEN");
    // Result 3 stands for a cancelled designer and takes the copy away, result 0 keeps it. The
    // cancelled case comes first, so the second one again starts without a company copy of
    // RESUMEN.
    struct Case {
        const char* name;
        int result;
        bool copyStays;
    } cases[] = {{"RESUMEN", 3, false}, {"RESUMEN", 0, true}};
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> calls;
        std::string seen;
        const int r = RedefineListing(c.name, [&](uint8_t kind, const std::string& name) {
            calls.push_back({kind, name});
            // The copy is read inside the callback because after a cancelled run it is gone again.
            seen = stored(lrd, "RESUMEN");   // the designer finds the copy
            return c.result;
        });
        EXPECT_EQ(r, c.result);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (std::pair<int, std::string>{0, "RESUMEN"}));
        EXPECT_EQ(seen, program);
        EXPECT_EQ(SeekListing(lrd, "RESUMEN"), c.copyStays) << c.result;
    }
    // The company's own version is never dropped, cancelled or not.
    const std::string own = stored(lrd, "NOMINA");
    // NOMINA is already in the company's library, so there is no fresh copy to take back. Even
    // with result 3 the record must keep its bytes.
    EXPECT_EQ(RedefineListing("mNOMINA", [](uint8_t, const std::string&) { return 3; }), 3);
    EXPECT_EQ(stored(lrd, "NOMINA"), own);
    // Format and user listings are designed where they are.
    std::vector<std::pair<int, std::string>> calls;
    auto record = [&](uint8_t kind, const std::string& name) {
        calls.push_back({kind, name});
        return 1;
    };
    RedefineListing("fXYZ", record);
    RedefineListing("uaNUEVO", record);
    // The kind is 0 for a report, 1 for a format and 2 for a user listing. The name is passed on
    // with its prefix letters.
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{1, "fXYZ"}, {2, "uaNUEVO"}}));
    EXPECT_THROW(RedefineListing("NOHAY", record), Exception);
    // A designer that could not open saved nothing: the copy goes again.
    DeleteCompanyListing("RESUMEN");
    EXPECT_THROW(RedefineListing("RESUMEN", [](uint8_t, const std::string&) -> int { throw Exception("no window"); }),
                 Exception);
    EXPECT_FALSE(SeekListing(lrd, "RESUMEN"));
}

TEST_F(ListingLibraries, TheCompanyLibraryIsCreatedWhenMissing) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // Present: left alone.
    TZQ7Taula* before = ZQ7GLOB->ListingLibrary;
    EnsureListingLibrary();
    EXPECT_EQ(ZQ7GLOB->ListingLibrary, before);
    EXPECT_TRUE(SeekListing(before, "NOMINA"));
    CloseListingLibraries();
    // The memo and index files go together with the table. The result of remove is ignored, so a
    // file that was not there does no harm.
    for (const char* f : {"/G/KORVO/VLLRD.DBF", "/G/KORVO/VLLRD.FPT", "/G/KORVO/VLLRD.CDX"})
        std::remove((root_ + f).c_str());
    EnsureListingLibrary();
    // The pointer is fetched again because the earlier one belonged to the library closed above.
    TZQ7Taula* lrd = ZQ7GLOB->ListingLibrary;
    ASSERT_TRUE(lrd && lrd->Active());
    EXPECT_EQ(UpperCase(lrd->TableName()), "VLLRD.DBF");
    ASSERT_EQ(lrd->FieldCount(), 2);
    EXPECT_EQ(lrd->Fields()[0]->FieldName, "NOMBRE");
    EXPECT_EQ(lrd->Fields()[1]->FieldName, "INFORME");
    EXPECT_TRUE(CopyProgramListing("RESUMEN"));
    EXPECT_TRUE(SeekListing(lrd, "RESUMEN"));
    // The first copy put RESUMEN into the new library. The second finds it there, copies nothing
    // and returns false.
    EXPECT_FALSE(CopyProgramListing("RESUMEN"));
}

// Return to the default listing: without the company's record the program's listing is found again.
TEST_F(ListingLibraries, DefaultListingIsTheProgramsOnceTheCompanysRecordIsGone) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    EXPECT_EQ(UpperCase(ResolveListingName("NOMINA").Library->TableName()), "VLLRD.DBF");
    // Both libraries hold a NOMINA: FULL.IFR in the company's, ELEMENTS.IFR in the program's.
    // Which file comes back at the end therefore tells which library was read.
    DeleteCompanyListing("NOMINA");
    const TListingLocation loc = ResolveListingName("NOMINA");
    EXPECT_EQ(UpperCase(loc.Library->TableName()), "VLLRM.DBF");
    ASSERT_TRUE(SeekListing(loc.Library, "NOMINA"));
    TMemoryStream ifr;
    ReadListingDefinition(loc.Library, ifr);
    EXPECT_EQ(std::string(static_cast<const char*>(ifr.Memory()), static_cast<size_t>(ifr.Size())),
              ReadBytes(DataDir() + "ELEMENTS.IFR"));
}

}  // namespace
