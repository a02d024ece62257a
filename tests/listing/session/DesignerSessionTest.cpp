// A person at the listing designer (zqwin INFORME NAME) on an X server, with
// the real mouse and keys: the company library is written by python (dbf,
// zlib and the library's escaping) from a stream fpc wrote from its text
// form (tests/data/listing/DESIGNER.txt, make.sh); what the designer stores
// is read back by python (unescaped, inflated) and fpc (ObjectBinaryToText).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "listing/CINFORME.h"
#include "listing/PLANAD.h"
#include "listing/ListingFile.h"
#include "listing/windows/FEDITIFR.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/ListingDesignF.h"
#include "platform/rtl/Streams.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/listing/session/LibraryScripts.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

using designer_session::kFpcSource;
using designer_session::kReader;
using designer_session::kWriter;
using designer_session::ReadFile;

struct Twips {
    int L = 0, T = 0, W = 0, H = 0;
    bool operator==(const Twips&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Twips& t) {
    return o << "(" << t.L << ", " << t.T << ", " << t.W << ", " << t.H << ")";
}

// The twips of every object of fpc's text form, by name.
std::map<std::string, Twips> TwipsOfText(const std::string& Text) {
    std::map<std::string, Twips> all;
    std::istringstream lines(Text);
    std::string line;
    std::vector<std::pair<size_t, std::string>> open;   // indentation, name
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const std::string body = line.substr(indent);
        if (body.rfind("object ", 0) == 0) {
            const std::string name = body.substr(7, body.find(':') - 7);
            open.push_back({indent, name});
            all[name];
            continue;
        }
        if (body == "end") {
            if (!open.empty()) open.pop_back();
            continue;
        }
        if (open.empty() || indent != open.back().first + 2) continue;
        Twips& t = all[open.back().second];
        auto value = [&](const char* key, int& v) {
            const std::string k = std::string(key) + " = ";
            if (body.rfind(k, 0) == 0) v = std::atoi(body.c_str() + k.size());
        };
        value("TLeft", t.L);
        value("TTop", t.T);
        value("TWidth", t.W);
        value("THeight", t.H);
    }
    return all;
}

class DesignerSession : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) return Missing("python3-dbf is not installed");
        if (std::system("command -v fpc >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
            return Missing("fpc or xdotool is not installed");
        char tmpl[] = "/tmp/zq_designer_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string bin = std::getenv("ZQ_BIN_DIR");
        const std::string data = std::string(std::getenv("ZQ_TEST_DATA")) + "/listing/";
        ifr_ = data + "DESIGNER.IFR";
        ASSERT_TRUE(MakeSampleCompany((dir_ / "C/KORVO/DATOS").string(), ""));
        std::ofstream(dir_ / "w.py") << kWriter;
        std::ofstream(dir_ / "r.py") << kReader;
        std::ofstream(dir_ / "b2t.pas") << kFpcSource;
        std::string out = RunCmd("/usr/bin/python3 " + (dir_ / "w.py").string() + " " + Library() + " " + ifr_ + " PRUEBA OTRO 2>&1",
                     &st);
        ASSERT_EQ(st, 0) << out;
        out = RunCmd("cd " + dir_.string() + " && fpc -O1 -v0 b2t.pas >/dev/null 2>&1", &st);
        ASSERT_TRUE(fs::exists(dir_ / "b2t")) << "fpc could not build its reader";
        // Where the designer shows the elements: the sections as the report lays them out.
        RegisterListingClasses();
        report_ = std::make_unique<TInforme>(nullptr);
        TStringStream s(ReadFile(ifr_));
        s.SetPosition(0);
        report_->LoadForDesign(s);
        report_->ArrangeSections();
        before_ = Stored("PRUEBA", rawBefore_);
        Stored("OTRO", otherBefore_);
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    void Missing(const std::string& Why) {
        missing_ = true;
        SKIP_OR_FAIL_MISSING(Why);
    }
    std::string Library() const { return (dir_ / "C/KORVO/VLLRD.DBF").string(); }
    // The record's definition as fpc reads it, its twips by name; Raw: the stored bytes.
    std::map<std::string, Twips> Stored(const std::string& Name, std::string& Raw) {
        int st = -1;
        const std::string base = (dir_ / Name).string();
        RunCmd("/usr/bin/python3 " + (dir_ / "r.py").string() + " " + Library() + " " + Name + " " + base + " 2>&1",
               &st);
        EXPECT_EQ(st, 0) << "python could not read " << Name;
        RunCmd((dir_ / "b2t").string() + " " + base + ".ifr " + base + ".txt 2>&1", &st);
        EXPECT_EQ(st, 0) << "fpc could not read " << Name;
        Raw = ReadFile(base + ".raw");
        return TwipsOfText(ReadFile(base + ".txt"));
    }
    // The screen point of an element's pixel (X, Y).
    void ElementPoint(const std::string& Name, int X, int Y, int& SX, int& SY) {
        auto* e = dynamic_cast<TNouElement*>(report_->FindComponent(Name));
        ASSERT_TRUE(e) << Name;
        TPlanaDisseny* s = e->Section();
        SX = wx_ + TListingDesigner::kRulerSize + s->Left() + e->Left() + X;
        SY = wy_ + kDesignerBarHeight + TListingDesigner::kRulerSize + s->Top() + e->Top() + Y;
    }
    std::string Open(TZqwinSession& Z) {
        const std::string id = Z.WaitOwnWindow("^PRUEBA$");
        EXPECT_FALSE(id.empty()) << Z.ErrorOutput();
        EXPECT_TRUE(Z.WindowPosition(id, wx_, wy_));
        return id;
    }
    // Drags Saldo1's main handle by (40, 24) pixels.
    void DragSaldo(TZqwinSession& Z) {
        int x, y;
        ElementPoint("Saldo1", 75, 10, x, y);
        Z.Click(x, y);
        ElementPoint("Saldo1", -2, -2, x, y);
        Z.Drag(x, y, x + 40, y + 24);
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + dir_.string()}; }

    bool missing_ = false;
    fs::path dir_;
    std::string ifr_, rawBefore_, otherBefore_;
    std::map<std::string, Twips> before_;
    std::unique_ptr<TInforme> report_;
    int wx_ = 0, wy_ = 0;
};

TEST_F(DesignerSession, CrosscheckDragDeleteCopyPasteSavedThroughTheCloseQuestion) {
    if (missing_) return;
    TZqwinSession z({"INFORME", "PRUEBA"}, Env());
    ASSERT_TRUE(z.Started());
    Open(z);
    DragSaldo(z);
    int x, y;
    // Copy the name formula, paste it into the detail.
    ElementPoint("Nombre1", 75, 10, x, y);
    z.Click(x, y);
    z.Key("ctrl+c");
    ElementPoint("Nombre1", 560, 80, x, y);   // empty space of the detail: its section becomes the current one
    z.Click(x, y);
    z.Key("ctrl+v");
    // Delete takes the rectangle at once: only a formula with an identifier asks.
    ElementPoint("NouShape1", 100, 10, x, y);
    z.Click(x, y);
    z.Key("Delete");
    EXPECT_TRUE(z.WaitOwnWindow("^Atenci", 1500).empty()) << "a question for a rectangle";
    // Close: Yes to the save question.
    ASSERT_FALSE(z.WaitOwnWindow("^PRUEBA$").empty());
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
    z.Key("Return");
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();

    std::string raw;
    const auto after = Stored("PRUEBA", raw);
    // 40 x 24 pixels on the grid: 339 px (9.0 cm), 40 px (10 mm) down, 151 px wide.
    EXPECT_EQ(after.at("Saldo1"), (Twips{5102, -567, 2268, -283}));
    EXPECT_EQ(after.at("Nombre1"), before_.at("Nombre1"));
    EXPECT_EQ(after.at("Titulo1"), before_.at("Titulo1"));
    EXPECT_EQ(after.count("NouShape1"), 0u);
    // The copy: 3 mm (170 twips) right of and below the original, under a name of its own.
    ASSERT_EQ(after.count("Formula1"), 1u) << ReadFile(dir_ / "PRUEBA.txt");
    EXPECT_EQ(after.at("Formula1"), (Twips{600 + 170, -227 - 170, 2250, -283}));
    for (const char* s : {"PlanaDisseny1", "PlanaDisseny2", "PlanaDisseny3", "PlanaDisseny4", "PlanaDisseny5"})
        EXPECT_EQ(after.at(s), before_.at(s)) << s;
    // The other record is left as it was.
    std::string other;
    Stored("OTRO", other);
    EXPECT_EQ(other, otherBefore_);
}

// The width and height a BMP's header gives, -1 when the bytes are none.
std::pair<int, int> BmpSize(const std::string& Bytes) {
    if (Bytes.size() < 26 || Bytes.compare(0, 2, "BM") != 0) return {-1, -1};
    auto le = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>(Bytes[at]) | static_cast<uint8_t>(Bytes[at + 1]) << 8 |
                                    static_cast<uint8_t>(Bytes[at + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(Bytes[at + 3])) << 24);
    };
    return {le(18), std::abs(le(22))};
}

// The bytes of binary property Name of the first object of class Class in
// fpc's text form ("Picture = {}" gives none).
std::string BinaryProperty(const std::string& Text, const std::string& Class, const std::string& Name) {
    size_t at = Text.find("object " + Class + "\n");
    if (at == std::string::npos) at = Text.find(": " + Class + "\n");
    if (at == std::string::npos) return "";
    const size_t end = Text.find("\n  end", at);
    const size_t p = Text.find(Name + " = {", at);
    if (p == std::string::npos || (end != std::string::npos && p > end)) return "";
    const size_t close = Text.find('}', p);
    std::string hex;
    for (size_t i = p + Name.size() + 4; i < close; ++i)
        if (std::isxdigit(static_cast<unsigned char>(Text[i]))) hex += Text[i];
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The palette's image tool draws a fixed image and opens the picture file
// dialog: the BMP python wrote becomes its picture. Its menu copies it to
// the clipboard (xclip reads a 20 x 10 picture there), cuts it (a save as
// CORTADA stores no picture) and pastes it back (PEGADA stores it, 20 x 10,
// as fpc reads it). PRUEBA itself is left as it was.
TEST_F(DesignerSession, CrosscheckTheImageToolTakesAPictureFileAndItsMenuCopiesCutsAndPastes) {
    if (missing_) return;
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) return Missing("xclip is not installed");
    int st = -1;
    const std::string picture = (dir_ / "ROJO.BMP").string();
    std::ofstream(dir_ / "bmp.py") << "import struct,sys\n"
                                      "w,h=20,10\nrow=(b'\\x00\\x00\\xff'*w)\n"
                                      "data=row*h\n"
                                      "open(sys.argv[1],'wb').write(b'BM'+struct.pack('<IHHI',54+len(data),0,0,54)+"
                                      "struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(data),2835,2835,0,0)+data)\n";
    std::string out = RunCmd("/usr/bin/python3 " + (dir_ / "bmp.py").string() + " " + picture + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    TZqwinSession z({"INFORME", "PRUEBA"}, Env());
    ASSERT_TRUE(z.Started());
    Open(z);
    // The image tool, then a drag over empty space of the detail.
    z.Click(wx_ + 5 * kPaletteButtonWidth + kPaletteButtonWidth / 2, wy_ + kDesignerBarHeight / 2);
    int x1, y1, x2, y2;
    ElementPoint("Nombre1", 480, 40, x1, y1);
    ElementPoint("Nombre1", 560, 80, x2, y2);
    z.Drag(x1, y1, x2, y2);
    ASSERT_FALSE(z.WaitOwnWindow("^Abrir imagen$").empty()) << z.ErrorOutput();
    z.Type(picture);
    z.Key("Return");
    ASSERT_FALSE(z.WaitOwnWindow("^PRUEBA$").empty()) << z.ErrorOutput();
    const int cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    auto menu = [&](const char* Downs) {
        z.Click(cx, cy, 3);
        usleep(400000);
        z.Key(Downs);
        z.Key("Return");
        usleep(300000);
    };
    menu("Down Down Down Down Down Down");   // Copiar
    std::string png;
    for (int i = 0; i < 20 && png.size() < 24; ++i) {
        usleep(200000);
        png = RunCmd("xclip -o -selection clipboard -t image/png 2>/dev/null", &st);
    }
    ASSERT_GE(png.size(), 24u) << "no picture on the clipboard";
    auto be = [&](size_t at) {
        return static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
               static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
    };
    EXPECT_EQ(be(16), 20u);
    EXPECT_EQ(be(20), 10u);
    menu("Down Down Down Down Down");   // Cortar
    auto saveAs = [&](const char* Name) {
        z.Key("ctrl+shift+s");
        ASSERT_FALSE(z.WaitOwnWindow("^Guardar informe").empty()) << z.ErrorOutput();
        z.Type(Name);
        z.Key("Return");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow(std::string("^") + Name + "$").empty()) << z.ErrorOutput();
    };
    saveAs("CORTADA");
    menu("Down Down Down Down Down Down Down");   // Pegar
    saveAs("PEGADA");
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
    z.Key("Escape");
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
    std::string raw;
    Stored("CORTADA", raw);
    const std::string cut = ReadFile(dir_ / "CORTADA.txt");
    // The new image has no name of its own, as every element the palette draws.
    ASSERT_NE(cut.find("object TNouImage\n"), std::string::npos) << cut;
    EXPECT_NE(cut.find("Picture = {"), std::string::npos) << cut;
    EXPECT_EQ(BinaryProperty(cut, "TNouImage", "Picture"), "") << cut;
    Stored("PEGADA", raw);
    const std::string pasted = ReadFile(dir_ / "PEGADA.txt");
    EXPECT_EQ(BmpSize(BinaryProperty(pasted, "TNouImage", "Picture")), std::make_pair(20, 10)) << pasted;
    Stored("PRUEBA", raw);
    EXPECT_EQ(raw, rawBefore_);
}

// The alignment tool's text baseline: Nombre1 (first selected, by the band)
// and the rectangle below it; the rectangle's top goes to the formula's
// baseline, its font's ascent (10 to 14 pixels at 96 dots an inch: 150 to
// 210 twips) below the formula's top. fpc reads the saved twips.
TEST_F(DesignerSession, CrosscheckTheTextBaselineToolLinesTheRectangleUpWithTheFormula) {
    if (missing_) return;
    TZqwinSession z({"INFORME", "PRUEBA", "ALINEA"}, Env());
    ASSERT_TRUE(z.Started());
    Open(z);
    const std::string tool = z.WaitOwnWindow("^Alineaciones$");
    ASSERT_FALSE(tool.empty()) << z.ErrorOutput();
    int ax = 0, ay = 0;
    ASSERT_TRUE(z.WindowPosition(tool, ax, ay));
    int x1, y1, x2, y2;
    ElementPoint("Nombre1", -20, -10, x1, y1);
    ElementPoint("NouShape1", 50, 10, x2, y2);
    z.Drag(x1, y1, x2, y2);
    z.Click(ax + 56 + 28, ay + 2 * 36 + 18);   // "Texto"
    z.WaitOwnWindow("^PRUEBA$");
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
    z.Key("Return");   // Yes: saved
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
    std::string raw;
    const auto after = Stored("PRUEBA", raw);
    EXPECT_EQ(after.at("Nombre1"), before_.at("Nombre1"));
    const int top = after.at("NouShape1").T;
    EXPECT_LE(top, -227 - 150) << ReadFile(dir_ / "PRUEBA.txt");
    EXPECT_GE(top, -227 - 210);
    EXPECT_EQ(after.at("NouShape1").W, before_.at("NouShape1").W);
    EXPECT_EQ(after.at("NouShape1").H, before_.at("NouShape1").H);
}

TEST_F(DesignerSession, CrosscheckEscapeAndNoLeaveTheRecordByteForByte) {
    if (missing_) return;
    TZqwinSession z({"INFORME", "PRUEBA"}, Env());
    ASSERT_TRUE(z.Started());
    Open(z);
    DragSaldo(z);
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
    z.Key("Escape");   // the question's escape is No
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
    std::string raw;
    Stored("PRUEBA", raw);
    EXPECT_EQ(raw, rawBefore_);
}

// The text view shows fpc's text form of the stream the report writes.
TEST_F(DesignerSession, CrosscheckTextViewIsFpcsTextForm) {
    if (missing_) return;
    TMemoryStream bytes;
    report_->SaveToStream(bytes);
    {
        std::ofstream(dir_ / "view.ifr", std::ios::binary)
            .write(static_cast<const char*>(bytes.Memory()), static_cast<std::streamsize>(bytes.Size()));
    }
    int st = -1;
    RunCmd((dir_ / "b2t").string() + " " + (dir_ / "view.ifr").string() + " " + (dir_ / "view.txt").string(), &st);
    ASSERT_EQ(st, 0);
    const std::string fpc = ReadFile(dir_ / "view.txt");
    EXPECT_EQ(ListingDefinitionText(*report_), fpc);
    EXPECT_NE(fpc.find("object Saldo1: TFormula"), std::string::npos);
}

// An exported IFR file is what fpc reads back; import reads and checks a file.
TEST_F(DesignerSession, CrosscheckExportIsReadByFpcAndImportedAgain) {
    if (missing_) return;
    const std::string path = (dir_ / "EXPORT.IFR").string();
    ExportListingFile(*report_, path);
    TMemoryStream saved;
    report_->SaveToStream(saved);
    // The plain stream, as a save writes it before compression.
    EXPECT_EQ(ReadFile(path), std::string(static_cast<const char*>(saved.Memory()), static_cast<size_t>(saved.Size())));
    int st = -1;
    RunCmd((dir_ / "b2t").string() + " " + path + " " + (dir_ / "export.txt").string(), &st);
    ASSERT_EQ(st, 0) << "fpc could not read the export";
    // Every section and element where it was (the report's own height is laid out again).
    auto exported = TwipsOfText(ReadFile(dir_ / "export.txt"));
    auto expected = before_;
    exported.erase("Informe");
    expected.erase("Informe");
    EXPECT_EQ(exported, expected);
    auto back = ImportListingFile(path);
    EXPECT_EQ(back->SectionCount(), report_->SectionCount());
    std::ofstream(dir_ / "BAD.IFR") << "TPF0 not a listing";
    EXPECT_ANY_THROW(ImportListingFile((dir_ / "BAD.IFR").string()));
    EXPECT_ANY_THROW(ImportListingFile((dir_ / "NONE.IFR").string()));
}

// The library pick opens over the company library; Esc leaves it.
TEST_F(DesignerSession, LibraryPickOpensAndCloses) {
    if (missing_) return;
    TZqwinSession z({"DLIBRE1"}, Env());
    ASSERT_TRUE(z.Started());
    ASSERT_FALSE(z.WaitOwnWindow("^Selecci").empty()) << z.ErrorOutput();
    z.Type("OT");
    z.Key("Escape");
    EXPECT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
}

}  // namespace

namespace {

// "Save as" under a new name: the moved design goes into a new record; the
// record it came from and the other one stay byte for byte.
TEST_F(DesignerSession, CrosscheckSaveAsWritesANewRecord) {
    if (missing_) return;
    TZqwinSession z({"INFORME", "PRUEBA"}, Env());
    ASSERT_TRUE(z.Started());
    Open(z);
    DragSaldo(z);
    z.Key("ctrl+shift+s");
    ASSERT_FALSE(z.WaitOwnWindow("^Guardar informe").empty()) << z.ErrorOutput();
    z.Type("COPIA");
    z.Key("Return");   // to OK
    z.Key("Return");   // OK
    ASSERT_FALSE(z.WaitOwnWindow("^COPIA$").empty()) << "the designer takes the new name " << z.ErrorOutput();
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
    z.Key("Escape");   // No: saved already
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
    std::string raw, other;
    const auto copy = Stored("COPIA", raw);
    EXPECT_EQ(copy.at("Saldo1"), (Twips{5102, -567, 2268, -283}));
    EXPECT_EQ(copy.at("Nombre1"), before_.at("Nombre1"));
    Stored("PRUEBA", raw);
    EXPECT_EQ(raw, rawBefore_);
    Stored("OTRO", other);
    EXPECT_EQ(other, otherBefore_);
}

}  // namespace
