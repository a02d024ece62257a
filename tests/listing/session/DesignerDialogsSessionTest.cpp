// The designer's dialogs as a person opens them (zqwin INFORME NAME UNIT) on
// an X server with real keys, over a company library written by python
// (dbf, zlib and the library's escaping) from a stream fpc wrote from its
// text form (tests/data/listing/DESIGNER.txt); what the designer stores is
// read back by python (unescaped, inflated) and fpc (ObjectBinaryToText).
// With ZQ_SCREENSHOT_DIR set, each dialog is also photographed there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/RunCommand.h"
#include "tests/listing/session/LibraryScripts.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

using designer_session::kFpcSource;
using designer_session::kReader;
using designer_session::kWriter;
using designer_session::ReadFile;

int Count(const std::string& Text, const std::regex& R) {
    return static_cast<int>(std::distance(std::sregex_iterator(Text.begin(), Text.end(), R), std::sregex_iterator()));
}

class DesignerDialogsSession : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) return Missing("python3-dbf is not installed");
        if (std::system("command -v fpc >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
            return Missing("fpc or xdotool is not installed");
        char tmpl[] = "/tmp/zq_dialogs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string bin = std::getenv("ZQ_BIN_DIR");
        const std::string ifr = std::string(std::getenv("ZQ_TEST_DATA")) + "/listing/DESIGNER.IFR";
        RunCmd(bin + "/mkvldata " + (dir_ / "C/KORVO/DATOS").string() + " >/dev/null 2>&1", &st);
        ASSERT_EQ(st, 0) << "mkvldata";
        std::ofstream(dir_ / "w.py") << kWriter;
        std::ofstream(dir_ / "r.py") << kReader;
        std::ofstream(dir_ / "b2t.pas") << kFpcSource;
        std::string out =
            RunCmd("/usr/bin/python3 " + (dir_ / "w.py").string() + " " + Library() + " " + ifr + " PRUEBA 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        RunCmd("cd " + dir_.string() + " && fpc -O1 -v0 b2t.pas >/dev/null 2>&1", &st);
        ASSERT_TRUE(fs::exists(dir_ / "b2t")) << "fpc could not build its reader";
        textBefore_ = Stored(rawBefore_);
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
    // The stored listing as fpc reads it; Raw: the record's stored bytes.
    std::string Stored(std::string& Raw) {
        int st = -1;
        const std::string base = (dir_ / "PRUEBA").string();
        RunCmd("/usr/bin/python3 " + (dir_ / "r.py").string() + " " + Library() + " PRUEBA " + base + " 2>&1", &st);
        EXPECT_EQ(st, 0) << "python could not read PRUEBA";
        RunCmd((dir_ / "b2t").string() + " " + base + ".ifr " + base + ".txt 2>&1", &st);
        EXPECT_EQ(st, 0) << "fpc could not read PRUEBA";
        Raw = ReadFile(base + ".raw");
        return ReadFile(base + ".txt");
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + dir_.string()}; }
    static void Photograph(const std::string& Id, const std::string& Name) {
        const char* where = std::getenv("ZQ_SCREENSHOT_DIR");
        if (!where || !*where) return;
        int st = -1;
        RunCmd("import -window " + Id + " " + std::string(where) + "/" + Name + ".png 2>&1", &st);
    }

    bool missing_ = false;
    fs::path dir_;
    std::string rawBefore_, textBefore_;
};

// Each dialog opens over the designer; Esc leaves it, and the designer's
// Esc and No leave the stored listing byte for byte.
TEST_F(DesignerDialogsSession, CrosscheckEveryDialogOpensAndEscLeavesTheListing) {
    if (missing_) return;
    struct Case {
        const char* unit;
        const char* title;   // xdotool's regular expression
        const char* shot;
    };
    const Case cases[] = {
        {"MODIGRUP", "^Grupos de Registros$", "listing-designer-groups"},
        {"SECOPC", "^Propiedades de las Bandas", "listing-designer-band-switches"},
        {"FPSECCIO", "^Propiedades de la Secci", "listing-designer-section-properties"},
        {"INFOOPS", "^Definir P", "listing-designer-page-setup"},
        {"FLLCAMPS", "^Campos y variables$", "listing-designer-field-picker"},
        {"WizCol", "^Asistente de columnas$", "listing-designer-column-wizard"},
        {"ZQ7LPROI", "^Filtro$", "listing-designer-filter-without-prompts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        TZqwinSession z({"INFORME", "PRUEBA", c.unit}, Env());
        ASSERT_TRUE(z.Started());
        const std::string id = z.WaitOwnWindow(c.title);
        ASSERT_FALSE(id.empty()) << z.ErrorOutput();
        Photograph(id, c.shot);
        z.Key("Escape");
        ASSERT_FALSE(z.WaitOwnWindow("^PRUEBA$").empty()) << z.ErrorOutput();
        z.Key("Escape");
        ASSERT_FALSE(z.WaitOwnWindow("^Informe$").empty()) << z.ErrorOutput();
        z.Key("Escape");   // the question's escape is No
        ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
        std::string raw;
        Stored(raw);
        EXPECT_EQ(raw, rawBefore_);
    }
}

// The group dialog on a listing without groups adds a first one at once;
// Insert adds groups until the 40th and then refuses with its message; OK
// applies and the designer saves: fpc reads 40 groups around the detail.
TEST_F(DesignerDialogsSession, CrosscheckInsertAddsGroupsUntilTheFortiethThenRefuses) {
    if (missing_) return;
    TZqwinSession z({"INFORME", "PRUEBA", "MODIGRUP"}, Env());
    ASSERT_TRUE(z.Started());
    ASSERT_FALSE(z.WaitOwnWindow("^Grupos de Registros$").empty()) << z.ErrorOutput();
    z.Type("1");   // the first group's expression
    for (int k = 2; k <= 40; ++k) z.Key("Tab Insert");
    z.Key("Tab Insert");   // the 41st
    const std::string refusal = z.WaitOwnWindow("^Atenci");
    ASSERT_FALSE(refusal.empty()) << z.ErrorOutput();
    Photograph(refusal, "listing-designer-groups-refused");
    z.Key("Return");
    const std::string dialog = z.WaitOwnWindow("^Grupos de Registros$");
    ASSERT_FALSE(dialog.empty());
    Photograph(dialog, "listing-designer-groups-forty");
    z.Key("shift+Tab");
    z.Type("2");   // the innermost group's expression
    z.Key("Return");
    ASSERT_FALSE(z.WaitOwnWindow("^PRUEBA$").empty()) << z.ErrorOutput();
    z.Key("Escape");
    ASSERT_FALSE(z.WaitOwnWindow("^Informe$").empty()) << z.ErrorOutput();
    z.Key("Return");   // Yes: saved
    ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();

    std::string raw;
    const std::string text = Stored(raw);
    EXPECT_NE(text.find("  NumeroGrups = 40\n"), std::string::npos) << text.substr(0, 600);
    EXPECT_NE(text.find("  Detall = 42\n"), std::string::npos);
    // The new sections have no name of their own.
    EXPECT_EQ(Count(text, std::regex("(: |object )TPlanaDisseny\n")), 5 + 80);
    // Each group's header and footer carry its name (the language file's "Grupo"); the outermost and
    // innermost carry the typed expressions.
    for (int g : {1, 17, 40}) {
        const std::string caption = "Caption = 'Grupo" + std::to_string(g) + "'\n";
        EXPECT_EQ(Count(text, std::regex(caption)), 2) << caption;
    }
    EXPECT_EQ(Count(text, std::regex("Formula\\.Strings = \\(\n\\s+'1'\n\\s+\\)")), 2) << text;
    EXPECT_EQ(Count(text, std::regex("Formula\\.Strings = \\(\n\\s+'2'\n\\s+\\)")), 2);
}

}  // namespace
