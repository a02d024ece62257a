// The stored chart definition: a new one streams out with its initial
// values, fpc's classes unit reads that stream, and it reads back equal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "listing/GrafDef.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

// Turns a chart definition into its streamed bytes and uses those bytes as the measure of
// equality. The test streams a new definition, reads it into a second object with altered fields,
// and streams that one again to compare. The same bytes then go to a small Free Pascal program
// that turns them into text, where property lines are looked up by their exact spelling.
std::string Stream(TZQ7GrafDef& G) {
    TMemoryStream s;
    {
        // The inner block ends the writer's life before the memory is read, so nothing it might
        // still hold is missed.
        TWriter w(s);
        w.WriteRootComponent(&G);
    }
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(GrafDef, CrosscheckANewDefinitionStreamsItsInitialValuesAndReadsBackEqual) {
    RegisterClasses({TZQ7GrafDef::Class()});
    TZQ7GrafDef fresh;
    fresh.SetName("GrafDef1");
    const std::string bytes = Stream(fresh);

    TMemoryStream in;
    in.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end; reading has to start from 0.
    in.SetPosition(0);
    TZQ7GrafDef back;
    {
        TReader r(in);
        // These fields are spoiled on purpose. They can return to their initial values only if the
        // stream carries them, so a property left out as a default would show here.
        back.Papel = 5;
        back.GradColor1 = 0;
        back.Membrete = true;
        back.TituloFont = TListingFont();
        r.ReadRootComponent(&back);
    }
    EXPECT_EQ(Stream(back), bytes);
    EXPECT_EQ(back.Papel, -1);
    // Colours hold red in the lowest byte, so 0x0000FF is red, the clRed of the text form below.
    EXPECT_EQ(back.GradColor1, 0x0000FF);
    EXPECT_FALSE(back.Membrete);
    EXPECT_EQ(back.TituloFont, fresh.TituloFont);

    // Without the compiler the comparison above still counts; just the outside reading is left
    // out.
    if (std::system("command -v fpc >/dev/null 2>&1") != 0) {
        SKIP_OR_FAIL_MISSING("fpc is not installed");
        return;
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char tmpl[] = "/tmp/zq_grafdef_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // The unnamed file objects close at the end of their statements, so both files are complete
    // before the compiler runs.
    std::ofstream(dir / "g.bin", std::ios::binary) << bytes;
    std::ofstream(dir / "b2t.pas") << "program b2t;\n{$mode objfpc}{$H+}\nuses Classes;\nvar i, o: TMemoryStream;\n"
                                      "begin\n  i := TMemoryStream.Create; o := TMemoryStream.Create;\n"
                                      "  i.LoadFromFile(ParamStr(1));\n  ObjectBinaryToText(i, o);\n"
                                      "  o.SaveToFile(ParamStr(2));\nend.\n";
    // Starts at a failing value, so a status that is never filled in cannot pass for success.
    int st = -1;
    RunCmd("cd " + dir.string() + " && fpc -O1 -v0 b2t.pas >/dev/null 2>&1 && ./b2t g.bin g.txt 2>&1", &st);
    ASSERT_EQ(st, 0) << "fpc could not read the stream";
    std::ifstream t(dir / "g.txt");
    std::stringstream text;
    text << t.rdbuf();
    fs::remove_all(dir);
    // Each line is searched with its line end, so "Papel = -1" would not match a longer number
    // such as -10.
    for (const char* line : {"object GrafDef1: TZQ7GrafDef", "  Papel = -1", "  AnchoPapel = 2970", "  MarSu = -567",
                             "  MarIn = -850", "  Orientacion = toNoForzarNinguna", "  NumCopias = 1",
                             "  Membrete = False", "  TituloFont.Name = 'Arial'", "  TipGraf = 0", "  GradColor1 = clRed",
                             "  GradColor2 = clWhite", "  EjeHTitFon.Name = 'Arial'", "  ResPos = False"})
        EXPECT_NE(text.str().find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text.str();
    EXPECT_EQ(text.str().find("ForzarCopias"), std::string::npos) << "False is its streaming default";
}

}  // namespace
