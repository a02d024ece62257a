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
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/WindowShot.h"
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
        const std::string ifr = std::string(std::getenv("ZQ_TEST_DATA")) + "/listing/" + Listing();
        ASSERT_TRUE(MakeSampleCompany((dir_ / "C/KORVO/DATOS").string(), ""));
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
    // The listing written into the library as PRUEBA.
    virtual std::string Listing() const { return "DESIGNER.IFR"; }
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
    // Runs zqwin on UNIT; Drive works the dialog; the designer is then left
    // with Save (the question's Return) or without (its Escape).
    void Session(const char* Unit, const char* Title, const std::function<void(TZqwinSession&)>& Drive, bool Save) {
        TZqwinSession z({"INFORME", "PRUEBA", Unit}, Env());
        ASSERT_TRUE(z.Started());
        ASSERT_FALSE(z.WaitOwnWindow(Title).empty()) << z.ErrorOutput();
        Drive(z);
        if (HasFatalFailure()) return;
        ASSERT_FALSE(z.WaitOwnWindow("^PRUEBA$").empty()) << z.ErrorOutput();
        z.Key("Escape");
        ASSERT_FALSE(z.WaitOwnWindow("^Dise.+o del Listado$").empty()) << z.ErrorOutput();
        z.Key(Save ? "Return" : "Escape");
        ASSERT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
    }
    // The stored listing as fpc reads it.
    std::string StoredText() {
        std::string raw;
        return Stored(raw);
    }
    // The stored record's bytes.
    std::string StoredRaw() {
        std::string raw;
        Stored(raw);
        return raw;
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
        // The question's escape is No.
        ASSERT_NO_FATAL_FAILURE(Session(c.unit, c.title, [&](TZqwinSession& z) {
            Photograph(z.WaitOwnWindow(c.title), c.shot);
            z.Key("Escape");
        }, false));
        EXPECT_EQ(StoredRaw(), rawBefore_);
    }
}

// The listing as text: Alt+B (its label's underlined letter) goes from the
// text to the search box, F3 finds what was typed and Ctrl+C copies it: the
// X clipboard holds it while the window is open (xclip reads it).
TEST_F(DesignerDialogsSession, ListingAsTextAltBSearchesAndCopiesTheFound) {
    if (missing_) return;
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) return Missing("xclip is not installed");
    TZqwinSession z({"FEDITIFR", "PRUEBA"}, Env());
    ASSERT_TRUE(z.Started());
    const std::string id = z.WaitOwnWindow("^Visualizar Modo Texto$");
    ASSERT_FALSE(id.empty()) << z.ErrorOutput();
    Photograph(id, "listing-designer-listing-as-text");
    int x = 0, y = 0;
    ASSERT_TRUE(z.WindowPosition(id, x, y));
    z.Click(x + 200, y + 250);   // into the text: the search box loses the focus
    z.Key("alt+b");
    z.Type("Saldo1");
    z.Key("F3");
    z.Key("ctrl+c");
    int st = -1;
    std::string copied;
    for (int i = 0; i < 20 && copied != "Saldo1"; ++i) {
        usleep(200000);
        copied = RunCmd("xclip -o -selection clipboard 2>/dev/null", &st);
    }
    EXPECT_EQ(copied, "Saldo1");
    z.Key("Escape");
    EXPECT_EQ(z.WaitExit(), 0) << z.ErrorOutput();
}

// The group dialog on a listing without groups adds a first one at once;
// Insert adds groups until the 40th and then refuses with its message; OK
// applies and the designer saves: fpc reads 40 groups around the detail.
TEST_F(DesignerDialogsSession, CrosscheckInsertAddsGroupsUntilTheFortiethThenRefuses) {
    if (missing_) return;
    ASSERT_NO_FATAL_FAILURE(Session("MODIGRUP", "^Grupos de Registros$", [](TZqwinSession& z) {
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
    }, true));

    const std::string text = StoredText();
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

// End leaves the empty expression for OK (FIN) and Insert then adds a group;
// OK applies both: fpc reads two groups with their expressions.
TEST_F(DesignerDialogsSession, CrosscheckEndThenInsertAddsAGroup) {
    if (missing_) return;
    ASSERT_NO_FATAL_FAILURE(Session("MODIGRUP", "^Grupos de Registros$", [](TZqwinSession& z) {
        z.Type("1");
        z.Key("End");      // the caret at the end: FIN
        z.Key("Insert");   // OK has the focus: a new group
        z.Type("2");
        z.Key("End Return");
    }, true));
    const std::string text = StoredText();
    EXPECT_NE(text.find("  NumeroGrups = 2\n"), std::string::npos) << text.substr(0, 600);
    EXPECT_EQ(Count(text, std::regex("Formula\\.Strings = \\(\n\\s+'1'\n\\s+\\)")), 2) << text;
    EXPECT_EQ(Count(text, std::regex("Formula\\.Strings = \\(\n\\s+'2'\n\\s+\\)")), 2) << text;
}

// The snap-grid dialog: Space turns the grid off on its first switch, End
// (FIN) goes to Aceptar and Return applies to every section.
TEST_F(DesignerDialogsSession, CrosscheckTheGridDialogsFinGoesToAceptar) {
    if (missing_) return;
    ASSERT_NO_FATAL_FAILURE(Session("MODIREIX", "^Cuadr", [](TZqwinSession& z) {
        Photograph(z.WaitOwnWindow("^Cuadr"), "listing-designer-grid");
        z.Key("Home");     // INI: the grid's switch
        z.Key("space");    // off
        z.Key("End");      // FIN: Aceptar
        z.Key("Return");
    }, true));
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("GEnabled = False\n")), Count(text, std::regex("(: |object )TPlanaDisseny\n")))
        << text;
}

// The listing of the data dialogs: VLEMP (opened by the listing) and VLCON
// over the company's tables, a barcode without expression, a variable image
// and a drawing.
class DesignerDataDialogsSession : public DesignerDialogsSession {
protected:
    std::string Listing() const override { return "DIALOGS.IFR"; }
    // F3 in the barcode's expression opens the field picker; InPicker works
    // it; Return picks, then Return walks on to OK and the designer saves.
    void BarcodePicker(const std::function<void(TZqwinSession&, const std::string&)>& InPicker) {
        Session("FPROPEAN", "^Propiedades del C", [&](TZqwinSession& z) {
            z.Key("F3");
            const std::string picker = z.WaitOwnWindow("^Campos y variables$");
            ASSERT_FALSE(picker.empty()) << z.ErrorOutput();
            InPicker(z, picker);
            if (::testing::Test::HasFatalFailure()) return;
            z.Key("Return");
            ASSERT_FALSE(z.WaitOwnWindow("^Propiedades del C").empty());
            z.Key("Return Return Return Return");
        }, true);
    }
    // The column wizard: Keys in its list, Esc leaves it, the designer saves.
    void ColumnWizard(const char* Keys) {
        Session("WizCol", "^Asistente de columnas$", [Keys](TZqwinSession& z) {
            z.Key(Keys);
            z.Key("Escape");
        }, true);
    }
    // The first field of the company's VLEMP as python's dbf reads it.
    std::string FirstEmployeeField() {
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 -c \"import dbf; t = dbf.Table('" +
                                           (dir_ / "C/KORVO/DATOS/VLEMP01.DBF").string() +
                                           "'); print(t.field_names[0].upper())\" 2>&1",
                                       &st);
        EXPECT_EQ(st, 0) << out;
        return out.substr(0, out.find('\n'));
    }
};

TEST_F(DesignerDataDialogsSession, CrosscheckEachDataAndElementDialogOpensAndEscLeavesTheListing) {
    if (missing_) return;
    struct Case {
        const char* unit;
        const char* title;
        const char* shot;
    };
    const Case cases[] = {
        {"DCONFIGU", "^Definici", "listing-designer-data-files"},
        {"DCONFIG2", "^Orden y Selecci", "listing-designer-order-and-selection"},
        {"FPROPEAN", "^Propiedades del C", "listing-designer-barcode"},
        {"FPROPIMA", "^Propiedades de la Imagen", "listing-designer-image"},
        {"FPROPDIB", "^Propiedades del Dibujo", "listing-designer-drawing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Session(c.unit, c.title, [&](TZqwinSession& z) {
            Photograph(z.WaitOwnWindow(c.title), c.shot);
            z.Key("Escape");
        }, false);
        EXPECT_EQ(StoredRaw(), rawBefore_);
    }
}

// Down picks the first index of VLEMP's definition; the condition typed
// becomes the filter; fpc reads both in the stored listing.
TEST_F(DesignerDataDialogsSession, CrosscheckOrderDialogStoresTheIndexAndTheCondition) {
    if (missing_) return;
    Session("DCONFIG2", "^Orden y Selecci", [](TZqwinSession& z) {
        z.Key("Down");
        z.Key("Tab");
        z.Key("ctrl+a");
        z.Type("E_NUMERO > 5");
        z.Key("Return");
    }, true);
    const std::string text = StoredText();
    EXPECT_NE(text.find("IndexName = 'TAG1'"), std::string::npos) << text;
    EXPECT_NE(text.find("Filtre.Strings = (\n      'E_NUMERO > 5'\n    )"), std::string::npos) << text;
    EXPECT_EQ(text.find("OrdreTemporal"), std::string::npos);
    EXPECT_EQ(text.find("E_NUMERO > 0"), std::string::npos);
}

// A condition that is no condition keeps the dialog open with its warning.
TEST_F(DesignerDataDialogsSession, CrosscheckOrderDialogRefusesANonBooleanCondition) {
    if (missing_) return;
    Session("DCONFIG2", "^Orden y Selecci", [this](TZqwinSession& z) {
        z.Key("Tab");
        z.Key("ctrl+a");
        z.Type("E_NUMERO + 1");
        z.Key("Return");
        const std::string warning = z.WaitOwnWindow("^Atenci");
        ASSERT_FALSE(warning.empty()) << z.ErrorOutput();
        Photograph(warning, "listing-designer-order-refused");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow("^Orden y Selecci").empty());
        z.Key("Escape");
    }, false);
    EXPECT_EQ(StoredRaw(), rawBefore_);
}

// The data-file dialog renames the main file's alias; OK keeps it as the
// main file under its new name.
TEST_F(DesignerDataDialogsSession, CrosscheckDataFilesDialogRenamesTheMainFile) {
    if (missing_) return;
    Session("DCONFIGU", "^Definici", [](TZqwinSession& z) {
        z.Key("ctrl+a");
        z.Type("EMPLE");
        z.Key("Tab");
        z.Key("Return");
    }, true);
    const std::string text = StoredText();
    EXPECT_NE(text.find("NomTaulaPrincipal = 'EMPLE'"), std::string::npos) << text.substr(0, 800);
    EXPECT_NE(text.find("Alias = 'EMPLE'"), std::string::npos) << text;
    EXPECT_NE(text.find("Alias = 'VLCON'"), std::string::npos);
}

// F3 in the folder edit browses the data folder for a table file: the name
// typed there (VLCON01, beside VLEMP01) becomes VLEMP's table; Return in
// the folder walks on to the name, Return there is OK.
TEST_F(DesignerDataDialogsSession, CrosscheckDataFilesF3PicksTheTableFile) {
    if (missing_) return;
    ASSERT_TRUE(fs::exists(dir_ / "C/KORVO/DATOS/VLCON01.DBF"));
    Session("DCONFIGU", "^Definici", [](TZqwinSession& z) {
        z.Key("Tab Tab Tab Tab");   // the folder edit
        z.Key("F3");
        const std::string pick = z.WaitOwnWindow("^Abrir Tabla$");
        ASSERT_FALSE(pick.empty()) << z.ErrorOutput();
        Photograph(pick, "listing-designer-data-files-browse");
        z.Type("VLCON01.DBF");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow("^Definici").empty()) << z.ErrorOutput();
        z.Key("Return Return");
    }, true);
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("TableName = 'VLCON01.DBF'\n")), 2) << text;
    EXPECT_EQ(text.find("VLEMP01"), std::string::npos);
    EXPECT_NE(text.find("Alias = 'VLEMP'"), std::string::npos);
}

// A folder that is not there is refused with a message and emptied; Return
// walks on to the name and Return there is OK: the missing folder is not
// stored, both tables keep their folder.
TEST_F(DesignerDataDialogsSession, CrosscheckDataFilesRefusesAMissingFolder) {
    if (missing_) return;
    Session("DCONFIGU", "^Definici", [](TZqwinSession& z) {
        z.Key("Tab Tab Tab Tab");
        z.Key("ctrl+a");
        z.Type("C:\\KORVO\\NOEXISTE");
        z.Key("Tab");
        const std::string warning = z.WaitOwnWindow("^Atenci");
        ASSERT_FALSE(warning.empty()) << z.ErrorOutput();
        Photograph(warning, "listing-designer-data-files-missing-folder");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow("^Definici").empty()) << z.ErrorOutput();
        z.Key("Return Return");
    }, true);
    const std::string text = StoredText();
    EXPECT_EQ(text.find("NOEXISTE"), std::string::npos) << text;
    EXPECT_EQ(Count(text, std::regex("DataBaseName = 'C:\\\\KORVO\\\\DATOS")), 2) << text;
}

// The listing opens VLEMP's table (its radio button left and taken again);
// an index the table does not have is refused with its message and the box
// emptied, and OK stores no index.
TEST_F(DesignerDataDialogsSession, CrosscheckDataFilesRefusesAnIndexTheOpenTableLacks) {
    if (missing_) return;
    Session("DCONFIGU", "^Definici", [](TZqwinSession& z) {
        z.Key("Tab Tab Tab");   // the opening's radio buttons
        z.Key("Left");
        z.Key("Right");         // the listing opens the table
        usleep(500000);
        z.Key("Tab Tab Tab");   // folder, name, index
        z.Key("ctrl+a");
        z.Type("TAG9");
        z.Key("Tab");
        const std::string error = z.WaitOwnWindow("^Dise.+o de Listados$");
        ASSERT_FALSE(error.empty()) << z.ErrorOutput();
        Photograph(error, "listing-designer-data-files-index-refused");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow("^Definici").empty()) << z.ErrorOutput();
        usleep(300000);
        z.Key("Return");
    }, true);
    const std::string text = StoredText();
    EXPECT_EQ(text.find("TAG9"), std::string::npos) << text;
    EXPECT_NE(text.find("Alias = 'VLEMP'"), std::string::npos) << text;
}

// F3 in the empty barcode expression picks VLEMP's first field; Return walks
// on to OK; the barcode keeps the field.
TEST_F(DesignerDataDialogsSession, CrosscheckBarcodeF3PicksAFieldIntoTheExpression) {
    if (missing_) return;
    const std::string field = FirstEmployeeField();
    ASSERT_FALSE(field.empty());
    BarcodePicker([this](TZqwinSession&, const std::string& Picker) {
        Photograph(Picker, "listing-designer-barcode-field-picker");
    });
    const std::string text = StoredText();
    const std::regex expression("Expresion = '(VLEMP\\.)?" + field + "'");
    EXPECT_TRUE(std::regex_search(text, expression)) << field << "\n" << text;
}

// F3 in the picker finds a name through the files and on into the listing's
// variables: the memory variable LETRA_USUARIO, without its "M.", comes back
// into the barcode's expression in the variable syntax.
TEST_F(DesignerDataDialogsSession, CrosscheckThePickersSearchReachesTheVariables) {
    if (missing_) return;
    BarcodePicker([this](TZqwinSession& z, const std::string& Picker) {
        z.Key("F3");
        ASSERT_FALSE(z.WaitOwnWindow("^Buscar$").empty()) << z.ErrorOutput();
        z.Type("LETRA_USUARIO");
        z.Key("Return");
        ASSERT_FALSE(z.WaitOwnWindow("^Campos y variables$").empty());
        Photograph(Picker, "listing-designer-field-picker-variables");
    });
    const std::string text = StoredText();
    EXPECT_NE(text.find("Expresion = '#LETRA_USUARIO#'"), std::string::npos) << text;
}

// The column wizard over VLEMP: OK adds a column for the chosen (first)
// field, Esc leaves the wizard; fpc reads the new formula and its title.
TEST_F(DesignerDataDialogsSession, CrosscheckColumnWizardAddsAFormulaForThePickedField) {
    if (missing_) return;
    const std::string field = FirstEmployeeField();
    ASSERT_FALSE(field.empty());
    ColumnWizard("Return");
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("(: |object )TFormula\n")), 3) << text;
    EXPECT_EQ(Count(text, std::regex("Text = '" + field + "'\n")), 1) << text;
    EXPECT_EQ(Count(textBefore_, std::regex("(: |object )TFormula\n")), 2);
}

// A listing whose alias VLEMP names no table of its own (ALIASES.txt): zqwin
// INFORME binds it to the company's VLEMP01, as a request of the program
// does, so the dialogs work on its fields.
class DesignerAliasDialogsSession : public DesignerDataDialogsSession {
protected:
    std::string Listing() const override { return "ALIASES.IFR"; }
};

// A group on a field of the company's table is taken; fpc reads it.
TEST_F(DesignerAliasDialogsSession, CrosscheckAGroupOnTheCompanysTableIsTaken) {
    if (missing_) return;
    Session("MODIGRUP", "^Grupos de Registros$", [](TZqwinSession& z) {
        z.Type("VLEMP.E_NUMERO");
        z.Key("Return");
        EXPECT_TRUE(z.WaitOwnWindow("^Atenci", 1500).empty()) << "the expression was refused";
    }, true);
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("Formula\\.Strings = \\(\n\\s+'VLEMP\\.E_NUMERO'\n\\s+\\)")), 2) << text;
}

// The order dialog offers the company table's first index; OK stores it.
TEST_F(DesignerAliasDialogsSession, CrosscheckTheOrderDialogTakesTheCompanyTablesIndex) {
    if (missing_) return;
    Session("DCONFIG2", "^Orden y Selecci", [](TZqwinSession& z) {
        z.Key("Down");
        z.Key("Return");
        EXPECT_TRUE(z.WaitOwnWindow("^Atenci|^Error", 1500).empty()) << "the order was refused";
    }, true);
    const std::string text = StoredText();
    EXPECT_NE(text.find("IndexName = 'TAG1'"), std::string::npos) << text;
}

// The column wizard lists the company table's fields: OK adds the first.
TEST_F(DesignerAliasDialogsSession, CrosscheckTheColumnWizardListsTheCompanyTablesFields) {
    if (missing_) return;
    const std::string field = FirstEmployeeField();
    ASSERT_FALSE(field.empty());
    ColumnWizard("Return");
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("Text = '(VLEMP\\.)?" + field + "'\n")), 1) << text;
}

// End in the wizard's list goes to OK (FIN) and Insert adds the chosen
// field's column.
TEST_F(DesignerAliasDialogsSession, CrosscheckEndThenInsertAddsAColumnInTheWizard) {
    if (missing_) return;
    const std::string field = FirstEmployeeField();
    ASSERT_FALSE(field.empty());
    ColumnWizard("End Insert");
    const std::string text = StoredText();
    EXPECT_EQ(Count(text, std::regex("Text = '(VLEMP\\.)?" + field + "'\n")), 1) << text;
}

}  // namespace
