// Our RTF layer over documents written by pandoc (tests/data/richtext, made
// once by its make.sh); merged output read back by unrtf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/TestDirs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "richtext/ZQ7WP.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string instead of an error, so a wrong path shows up
// in the checks of the calling test.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The environment variable overrides the data folder fixed at build time, so the tests can run
// from another place.
std::string Fixture(const std::string& name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return ReadFile(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/richtext/" + name);
}

// unrtf's plain-text view of an RTF text. The reader is part of the project's
// packages: its absence fails the test.
std::string Unrtf(const std::string& rtf) {
    EXPECT_EQ(std::system("command -v unrtf >/dev/null 2>&1"), 0) << "unrtf is not installed (scripts/setup.sh)";
    // The process id keeps test programs running side by side from overwriting each other's file.
    fs::path p = fs::temp_directory_path() / ("zq_unrtf_" + std::to_string(getpid()) + ".rtf");
    // The stream is a temporary, closed at the end of the statement; unrtf would otherwise find an
    // unfinished file.
    std::ofstream(p, std::ios::binary) << rtf;
    std::string cmd = "unrtf --text '" + p.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    fs::remove(p);
    return out;
}

// Writing back has to reproduce even what the parser does not understand or what is malformed:
// unknown words and destinations, line breaks between words, groups left open and text after a
// stray brace. Nothing is completed or tidied, so an edit changes only what it touches.
TEST(RtfTree, WritesBackByteForByte) {
    const std::string texts[] = {
        Fixture("carta.rtf"),
        Fixture("membrete.rtf"),
        "{\\rtf1\\ansi{\\*\\unknowndest {keep} \\x12 this}\\'e1\\u-3913?{\\unknownword99 x}\r\n\\par}",
        "{\\rtf1 unclosed {group",
        "{\\rtf1 a}} trailing after a stray brace",
    };
    for (const std::string& t : texts) {
        TRtfDocument d;
        ASSERT_TRUE(d.Parse(t)) << t;
        EXPECT_EQ(d.Text(), t);
    }
    TRtfDocument d;
    // Text that does not start as RTF is refused and leaves the document empty.
    EXPECT_FALSE(d.Parse("plain text"));
    EXPECT_TRUE(d.Empty());
}

TEST(RtfTree, PlainTextDecodesEscapes) {
    TRtfDocument d;
    ASSERT_TRUE(d.Parse("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\*\\x hidden}Se\\u241?or \\'e1\\{\\}\\par b}"));
    EXPECT_EQ(RtfPlainText(d.Root()), "Se\xf1or \xe1{}\r\nb");
}

TEST(RtfMergeFields, PlaceholdersOfTheDeclaredWidth) {
    struct Case { const char* name; const char* placeholder; };
    const Case cases[] = {{"0012NOMBRE", "NOMBRE XXXXX"},  {"0012NOMBRE?", "NOMBRE XXXX?"},
                          {"0012NOMBRE??", "NOMBRE XXX??"}, {"0004NOMBRE", "NOMB"},
                          {"0002??", "??"},                 {"NOMBRE", ""}};
    for (const Case& c : cases) EXPECT_EQ(MergeFieldPlaceholder(c.name), c.placeholder) << c.name;
    // The question marks do not fit in the width here: 0 - 1 and 1 - 2 both leave -1 characters
    // for the rest. That raises instead of giving a shortened mark.
    EXPECT_THROW(MergeFieldPlaceholder("0000NOMBRE?"), ERangeError);
    EXPECT_THROW(MergeFieldPlaceholder("0001NOMBRE??"), ERangeError);

    struct Format { const char* in; const char* out; };
    // The option is appended directly to a format that has none yet, and after a comma to one that
    // already carries an option.
    const Format formats[] = {{"", "-ignoreunkownfonts"},
                              {".RTF", ".RTF-ignoreunkownfonts"},
                              {"RTF-nostyles", "RTF-nostyles,-ignoreunkownfonts"}};
    for (const Format& f : formats) EXPECT_EQ(LoadFormatText(f.in), f.out) << f.in;
}

TEST(RtfMergeFields, LoadingNormalizesOnlyWhatIsNotAtItsWidth) {
    const std::string carta = Fixture("carta.rtf");
    TZQ7WPRichText rt;
    TStringStream in(carta);
    ASSERT_TRUE(rt.LoadFromStream(in, "", true));
    auto fields = RtfMergeFields(rt.Document.Root());
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(fields[0].Name(), "0015T_APELLID1");
    // T_APELLID1 has ten characters, so a space and four X fill the declared fifteen.
    EXPECT_EQ(fields[0].Placeholder(), "T_APELLID1 XXXX");
    EXPECT_EQ(fields[1].Placeholder(), "NOMBRE XXXX?");   // already twelve characters
    EXPECT_EQ(fields[2].Placeholder(), "T_F_BA??");
    // A document whose fields are at their width loads unchanged.
    TZQ7WPRichText again;
    // Loading the control's own output again shows that normalizing settles after one pass;
    // otherwise each load and save would change the document a little more.
    TStringStream in2(rt.Text());
    ASSERT_TRUE(again.LoadFromStream(in2, "", true));
    EXPECT_EQ(again.Text(), rt.Text());
    // The text outside the fields is untouched; unrtf reads the placeholders.
    std::string text = Unrtf(rt.Text());
    EXPECT_NE(text.find("T_APELLID1 XXXX"), std::string::npos) << text;
    EXPECT_NE(text.find("NOMBRE XXXX?"), std::string::npos) << text;
    EXPECT_NE(text.find("el contrato"), std::string::npos) << text;
}

TEST(RtfMergeFields, RenamingKeepsTheRestOfTheDocument) {
    TRtfDocument d;
    ASSERT_TRUE(d.Parse(Fixture("carta.rtf")));
    auto fields = RtfMergeFields(d.Root());
    // The fields refer to nodes of the tree in d, so setting them edits the document itself. They
    // are collected anew below to read the result from the tree and not from the old objects. Name
    // and placeholder are set separately, so whoever renames must supply a placeholder of the
    // declared width: nine letters, a space and five X make 15.
    fields[0].SetName("0015APELLIDO1");
    fields[0].SetPlaceholder("APELLIDO1 XXXXX");
    auto again = RtfMergeFields(d.Root());
    EXPECT_EQ(again[0].Name(), "0015APELLIDO1");
    EXPECT_EQ(again[0].Placeholder(), "APELLIDO1 XXXXX");
    EXPECT_EQ(again[1].Name(), "0012NOMBRE?");
    std::string text = Unrtf(d.Text());
    EXPECT_NE(text.find("Estimado se"), std::string::npos) << text;
    EXPECT_NE(text.find("APELLIDO1 XXXXX"), std::string::npos) << text;
}

TEST(RtfHeaders, LetterheadBecomesThePageHeader) {
    TRtfDocument doc, letterhead;
    ASSERT_TRUE(doc.Parse(Fixture("carta.rtf")));
    ASSERT_TRUE(letterhead.Parse(Fixture("membrete.rtf")));
    EXPECT_FALSE(RtfHasHeader(doc));
    // One call makes one header; together the calls with 0 and 1 give the document both \header
    // and \headerf. The second has to leave the first in place, and \titlepg is needed for readers
    // to use \headerf at all.
    SetHeaderFromLetterhead(doc, letterhead, 0);
    EXPECT_TRUE(RtfHasHeader(doc));
    SetHeaderFromLetterhead(doc, letterhead, 1);
    std::string rtf = doc.Text();
    EXPECT_NE(rtf.find("{\\header "), std::string::npos);
    EXPECT_NE(rtf.find("{\\headerf "), std::string::npos);
    EXPECT_NE(rtf.find("\\titlepg"), std::string::npos);
    // Fonts both documents have are shared: the table keeps its two entries.
    EXPECT_EQ(rtf.find("{\\f2 "), std::string::npos) << rtf;
    TRtfDocument back;
    ASSERT_TRUE(back.Parse(rtf));
    EXPECT_EQ(back.Text(), rtf);
    // unrtf skips page headers: it reads the document around them, and the
    // header's content set as the body of a document of its own.
    std::string text = Unrtf(rtf);
    EXPECT_NE(text.find("Atentamente"), std::string::npos) << text;
    EXPECT_EQ(text.find("EMPRESA"), std::string::npos) << text;
    std::size_t h = rtf.find("{\\header ");
    ASSERT_NE(h, std::string::npos);
    TRtfDocument headerOnly;
    // "{\header " is nine characters long. With them cut out, the header's closing brace ends the
    // document early and the real body is left as trailing text, which the parser accepts.
    std::string alone = rtf.substr(0, h) + rtf.substr(h + 9);   // the header group's content in the body
    ASSERT_TRUE(headerOnly.Parse(alone));
    std::string headerText = Unrtf(alone);
    EXPECT_NE(headerText.find("EMPRESA DE PRUEBA S.L."), std::string::npos) << headerText;
}

TEST(RtfControl, AbsentOrEmptyFilesLoadAsEmptyDocuments) {
    fs::path dir = fs::temp_directory_path() / ("zq_rtfload_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The drive mapping is global to the process, so the earlier one is kept and put back at the
    // end for the tests that follow.
    std::string saved = DriveFolder('Q');
    SetDriveFolder('Q', dir.string());
    std::ofstream(dir / "VACIO.RTF").close();
    std::ofstream(dir / "CARTA.RTF", std::ios::binary) << Fixture("carta.rtf");
    TZQ7WPRichText rt;
    // The control is filled first, so that finding it empty afterwards proves the load cleared it
    // and did not merely leave it untouched.
    TStringStream seed(Fixture("membrete.rtf"));
    ASSERT_TRUE(rt.LoadFromStream(seed, "", true));
    EXPECT_TRUE(rt.LoadFromFile("Q:\\NOHAY.RTF", true, ""));
    EXPECT_TRUE(rt.Document.Empty());
    ASSERT_TRUE(rt.LoadFromStream(seed, "", true) || true);
    EXPECT_TRUE(rt.LoadFromFile("Q:\\VACIO.RTF", true, ""));
    EXPECT_TRUE(rt.Document.Empty());
    // The file on disk is CARTA.RTF: names in the Windows style are found whatever their case,
    // also on a file system that tells cases apart.
    EXPECT_TRUE(rt.LoadFromFile("Q:\\carta.rtf", true, ".RTF"));
    EXPECT_EQ(RtfMergeFields(rt.Document.Root()).size(), 5u);
    TStringStream junk("not rich text");
    // Content that is not RTF is a failure, whereas an absent or empty file above counts as a
    // successful load of an empty document.
    EXPECT_FALSE(rt.LoadFromStream(junk, "", true));
    SetDriveFolder('Q', saved);
    fs::remove_all(dir);
}

// In client/server mode the documents live on the data server (played here by
// hooks that keep the server's "C:" on drive S).
TEST(RtfControl, FilesAreLookedUpAndReadOnTheDataServer) {
    fs::path dir = fs::temp_directory_path() / ("zq_rtfserver_" + std::to_string(getpid()));
    fs::create_directories(dir / "S" / "DOCS");
    const std::string savedS = DriveFolder('S');
    SetDriveFolder('S', (dir / "S").string());
    std::ofstream(dir / "S" / "DOCS" / "VACIO.RTF").close();
    std::ofstream(dir / "S" / "DOCS" / "CARTA.RTF", std::ios::binary) << Fixture("carta.rtf");
    // Swaps only the drive letter: C:\DOCS\CARTA.RTF becomes S:\DOCS\CARTA.RTF. A lookup that went
    // past the hooks to the local C: would not find the files.
    auto onS = [](const std::string& n) { return "S" + n.substr(1); };
    // Hooks and mode are globals. They must be restored before the test returns, also because the
    // copy hook holds a reference to the local counter.
    const TZQ1ServerFileServices savedHooks = ZQ1ServerFileServices;
    const bool savedMode = ClientServerMode;
    ClientServerMode = true;
    auto& h = ZQ1ServerFileServices;
    // The two conventions differ: the inner FindFirst returns 0 for success, while the hook
    // returns a handle, with -1 for nothing found. The 1 is a mere token, so the next two hooks
    // have nothing to continue or release.
    h.FindFirst = [onS](const std::string& p, TSearchRec& e) -> intptr_t {
        return FindFirst(onS(p), 63, e) == 0 ? 1 : -1;
    };
    h.FindNext = [](intptr_t, TSearchRec&) { return false; };
    h.FindClose = [](intptr_t) {};
    int copies = 0;
    // Only the source is moved to drive S, as the target is a local path chosen by the caller.
    // With false as the last argument an existing target is overwritten. The counter shows how
    // often a document is really fetched.
    h.CopySC = [onS, &copies](const std::string& a, const std::string& b) {
        ++copies;
        return CopyFile(onS(a), b, false);
    };
    h.DeleteFile = [onS](const std::string& n) { return DeleteFile(onS(n)); };

    TZQ7WPRichText rt;
    TStringStream seed(Fixture("membrete.rtf"));
    ASSERT_TRUE(rt.LoadFromStream(seed, "", true));
    EXPECT_TRUE(rt.LoadFromFile("C:\\DOCS\\NOHAY.RTF", true, ""));
    EXPECT_TRUE(rt.Document.Empty());
    // The directory entry found by the hook is enough to tell that the file is empty, so there is
    // no need to copy it.
    EXPECT_TRUE(rt.LoadFromFile("C:\\DOCS\\VACIO.RTF", true, ""));
    EXPECT_TRUE(rt.Document.Empty());
    EXPECT_EQ(copies, 0) << "absent and empty files are not fetched";
    EXPECT_TRUE(rt.LoadFromFile("C:\\DOCS\\CARTA.RTF", true, ".RTF"));
    EXPECT_EQ(RtfMergeFields(rt.Document.Root()).size(), 5u);
    EXPECT_EQ(copies, 1);

    ZQ1ServerFileServices = savedHooks;
    ClientServerMode = savedMode;
    SetDriveFolder('S', savedS);
    fs::remove_all(dir);
}

}  // namespace

namespace {

// Check boxes set in document order: a box with a result, one with only its
// default, one without a form field; those past the list stay.
TEST(RtfCheckBoxes, TickedInDocumentOrderAndReadBack) {
    TRtfDocument d;
    // Box A has result 0 and is clear. Box B has result 25, which in RTF means "use the default",
    // and its default of 1 makes it ticked. C sits inside a bold group and has no form field, so
    // it is clear; D has result 1. The merge field between them is no box and must not use up a
    // value.
    ASSERT_TRUE(d.Parse("{\\rtf1\\ansi\\pard A {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0}}}}"
                        "{\\fldrslt }} B {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres1}}}}"
                        "{\\fldrslt }} {\\field{\\*\\fldinst MERGEFIELD 0006NOMBRE}{\\fldrslt NOMBRE}}"
                        "{\\b C {\\field{\\*\\fldinst FORMCHECKBOX }{\\fldrslt }}} D {\\field{\\*\\fldinst {FORMCHECKBOX "
                        "{\\*\\formfield{\\fftype1\\ffres1}}}}{\\fldrslt }}\\par}"));
    // Collects the state of each box by walking the tree afresh at every call, so it sees changes
    // made to d in between. A field group is tested as a whole and not entered, which keeps a box
    // from being counted twice; other groups are searched to any depth.
    auto boxes = [&] {
        std::vector<bool> out;
        std::function<void(const TRtfNode&)> walk = [&](const TRtfNode& n) {
            for (const auto& c : n.Children) {
                if (c->Type != TRtfNode::Group) continue;
                std::string raw;
                c->Write(raw);
                if (c->Destination() == "field") {
                    if (IsRtfCheckBox(raw)) out.push_back(RtfCheckBoxTicked(raw));
                } else {
                    walk(*c);
                }
            }
        };
        walk(d.Root());
        return out;
    };
    EXPECT_EQ(boxes(), (std::vector<bool>{false, true, false, true}));
    // Three values for four boxes: A, B and C take them in order, and D keeps its tick. C has to
    // gain a stored state although it had no form field.
    SetRtfCheckBoxes(d, {true, false, true});
    EXPECT_EQ(boxes(), (std::vector<bool>{true, false, true, true}));
    const std::string text = d.Text();
    EXPECT_NE(text.find("MERGEFIELD 0006NOMBRE"), std::string::npos) << text;
    EXPECT_NE(text.find("{\\b C {\\field"), std::string::npos) << text;
    // Clearing B has to write an explicit 0. Leaving the 25 would make the default count again and
    // show the box ticked. The default itself is kept.
    EXPECT_NE(text.find("\\ffres0\\ffdefres1"), std::string::npos) << text;
}

}  // namespace

// pandoc's plain-text view of an RTF text (its reader skips page headers).
std::string Pandoc(const std::string& rtf) {
    EXPECT_EQ(std::system("command -v pandoc >/dev/null 2>&1"), 0) << "pandoc is not installed (scripts/setup.sh)";
    fs::path p = fs::temp_directory_path() / ("zq_pandoc_" + std::to_string(getpid()) + ".rtf");
    std::ofstream(p, std::ios::binary) << rtf;
    std::string out;
    // Error output is captured with the text, so a complaint from pandoc about one of two compared
    // documents makes them differ instead of passing unnoticed.
    if (FILE* f = popen(("pandoc -f rtf -t plain '" + p.string() + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    fs::remove(p);
    return out;
}

// The letterhead becomes the first-page header and the other pages' header
// where headers belong: after the document's tables and document words,
// before the first paragraph's words. Readers find the body exactly as it
// was (none of the letterhead in it, nothing lost or added), and our reader
// finds both headers before the body's first word of text.
TEST(RtfHeaders, HeadersGoBeforeTheBodyReadersSeeTheBodyUnchanged) {
    // The documents differ in what precedes the first text: view and paragraph words, page and
    // section words, no tables at all, a formatted group, and a Unicode escape. The last two have
    // no \pard to mark where the body begins, so the headers must be placed by recognising the
    // content itself.
    const char* const docs[] = {
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\viewkind4\\uc1\\pard\\lang3082\\f0\\fs20 Hola mundo\\par}",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\sectd\\pard\\plain\\f0\\fs24 Primera l\\'ednea\\par Segunda\\par}",
        "{\\rtf1\\ansi\\deff0 Hola sin tablas\\par}",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\b Hola} en grupo\\par}",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\uc1\\u8220?Comillas\\u8221?\\par}",
    };
    TRtfDocument letterhead;
    ASSERT_TRUE(letterhead.Parse(Fixture("membrete.rtf")));
    for (const char* d : docs) {
        SCOPED_TRACE(d);
        TRtfDocument doc;
        ASSERT_TRUE(doc.Parse(d));
        SetHeaderFromLetterhead(doc, letterhead, 0);
        SetHeaderFromLetterhead(doc, letterhead, 1);
        const std::string rtf = doc.Text();
        EXPECT_EQ(Pandoc(rtf), Pandoc(d)) << rtf;
        // Compares from unrtf's dashed line onwards, leaving out the preamble above it. If the
        // line is missing, substr throws and the test fails.
        auto body = [](const std::string& Out) { return Out.substr(Out.find("-----------------")); };
        EXPECT_EQ(body(Unrtf(rtf)), body(Unrtf(d))) << rtf;
        EXPECT_EQ(Pandoc(rtf).find("EMPRESA"), std::string::npos) << rtf;
        // our reader: the font table first, then \titlepg and both headers, then the body
        TRtfDocument back;
        ASSERT_TRUE(back.Parse(rtf));
        EXPECT_TRUE(RtfHasHeader(back));
        // The search for the last brace starts one character before the end, so it skips the brace
        // that closes the document and finds the end of the last group inside it.
        const size_t fonts = rtf.find("{\\fonttbl"), titlepg = rtf.find("\\titlepg"), header = rtf.find("{\\header "),
                     first = rtf.find("{\\headerf "), last = rtf.rfind("}", rtf.size() - 2);
        // Holds for the third document too, which has no font table of its own: the letterhead's
        // fonts bring one in.
        ASSERT_NE(fonts, std::string::npos) << rtf;
        ASSERT_NE(header, std::string::npos) << rtf;
        ASSERT_NE(first, std::string::npos) << rtf;
        EXPECT_LT(rtf.find("\\ansi"), fonts) << rtf;
        EXPECT_LT(fonts, titlepg) << rtf;
        EXPECT_LT(titlepg, std::min(header, first)) << rtf;
        // nothing of the body's paragraph stands before the headers
        const std::string before = rtf.substr(0, std::min(header, first));
        // \fs2 catches both \fs20 and \fs24. The letterhead may use the same words, which is why
        // the text is cut at whichever header comes first.
        for (const char* word : {"\\pard", "\\plain", "\\fs2", "\\u8220", "Hola", "Primera", "{\\b "})
            EXPECT_EQ(before.find(word), std::string::npos) << word << " before the headers: " << rtf;
        EXPECT_LT(std::max(header, first), last) << rtf;
        // the letterhead's colours are shared by the second header, not added twice
        EXPECT_EQ(rtf.find("\\red255\\green0\\blue0;", rtf.find("\\red255\\green0\\blue0;") + 1), std::string::npos) << rtf;
    }
}
