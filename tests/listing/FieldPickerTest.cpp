// The field and variable picker over tables written by python3-dbf
// (tests/data/listingrun/make_tables.py): files and fields from the
// evaluator's aliases, its variables, the search across files, and the text
// given back to an expression.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/ZQ7Fitxers.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "expr/aliases.h"
#include "listing/FieldPicker.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/TextLibrary.h"
#include "platform/win/WinFiles.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/ZQ7TAULAFixture.h"
#include "xbase/CampoDefs.h"

namespace {

class FieldPicker : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        for (const char* t : {"CLIENTES.DBF", "PEDIDOS.DBF"}) {
            CopyFile(FrameTableDataDir() + "/listingrun/" + t, root_ + "/D/DATOS/" + t, false);
            TZQ7Taula* table = NewTable();
            table->SetSubdir("D:\\DATOS");
            table->SetTableName(t);
            table->OpenWithRetry();
            tables_.push_back(table);
        }
        aliases_ = std::make_unique<TLlistaAliases>();
        aliases_->AddAlias("CLI", tables_[0], true);
        aliases_->AddAlias("INW", tables_[0], true);    // never offered
        aliases_->AddAlias("PED", tables_[1], true);
        ev_ = std::make_unique<TAval3>();
        ev_->SetLlistaAliases(aliases_.get());
    }
    void TearDown() override {
        ev_.reset();
        aliases_.reset();
        ZQ7TAULAFixture::TearDown();
    }
    std::vector<TZQ7Taula*> tables_;
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TAval3> ev_;
};

TEST_F(FieldPicker, FilesFieldsSearchAndTheExpressionText) {
    TFieldPickerModel m(*ev_, false);
    ASSERT_EQ(m.Entries().size(), 2u);
    EXPECT_EQ(m.Entries()[0].Alias, "CLI");
    EXPECT_EQ(m.Entries()[1].Alias, "PED");
    const TPickerEntry& cli = m.Entries()[0];
    ASSERT_EQ(cli.Rows.size(), 5u);
    struct Row {
        const char* name;
        int kind;
        const char* width;
        const char* decimals;
    };
    const Row rows[] = {{"CODIGO", 0, "4", ""}, {"NOMBRE", 0, "20", ""}, {"ZONA", 0, "2", ""},
                        {"IMPORTE", 1, "10", "2"}, {"ALTA", 14, "8", ""}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(cli.Rows[i].Name, rows[i].name);
        EXPECT_EQ(cli.Rows[i].Kind, rows[i].kind);
        // the widths the table was written with, numbers included
        EXPECT_EQ(cli.Rows[i].Width, rows[i].width);
        EXPECT_EQ(cli.Rows[i].Decimals, rows[i].decimals);
    }
    // The search goes on through the later files, and says when nothing is left.
    struct Case {
        const char* text;
        int fromEntry, fromRow;
        bool next, found;
        int entry, row;
    };
    const Case cases[] = {
        {"nom", 0, 0, false, true, 0, 1},   {"A", 0, 0, true, true, 0, 2},     {"fecha", 0, 3, true, true, 1, 2},
        {"CODCLI", 0, 0, false, true, 1, 0}, {"codigo", 0, 0, true, false, 0, 0}, {"", 0, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int e = c.fromEntry, r = c.fromRow;
        EXPECT_EQ(m.Find(c.text, e, r, c.next), c.found);
        if (c.found) {
            EXPECT_EQ(e, c.entry);
            EXPECT_EQ(r, c.row);
        }
    }
    // A name only one file has is given bare; the caller's "ALIAS.FIELD" points at its row.
    EXPECT_EQ(m.ExpressionText(0, 1), "NOMBRE");
    int e = -1, r = -1;
    m.Locate("PED.FECHA", e, r);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(r, 2);
    m.Locate("IMPORTE*2", e, r);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(r, 0) << "an expression that is no field stays at the start";
    // A formula takes the field with its kind, width and decimals.
    const std::pair<int, std::string> formula[] = {
        {0, "CODIGO 0 4 0"}, {3, "IMPORTE 1 10 2"}, {4, "ALTA 14 8 0"}};
    for (const auto& [row, text] : formula) EXPECT_EQ(m.FormulaText(0, row), text);
}

TEST_F(FieldPicker, ANameTwoFilesHaveTakesItsAliasAndVariablesTheirMarks) {
    aliases_->AddAlias("CLI2", tables_[0], true);
    ev_->SetLlistaAliases(aliases_.get());
    TFieldPickerModel m(*ev_, true);
    ASSERT_GE(m.Entries().size(), 3u);
    EXPECT_EQ(m.ExpressionText(0, 0), "CLI.CODIGO");
    EXPECT_EQ(m.ExpressionText(2, 3), "CLI2.IMPORTE");
    EXPECT_EQ(m.ExpressionText(1, 1), "ARTICULO");
    // The evaluator's variables come last, each as #NAME#.
    if (m.Entries().back().Variables) {
        const int last = static_cast<int>(m.Entries().size()) - 1;
        const std::string t = m.ExpressionText(last, 0);
        EXPECT_EQ(t.front(), '#');
        EXPECT_EQ(t.back(), '#');
        // A formula takes a variable's name and three blanks.
        EXPECT_EQ(m.FormulaText(last, 0), t.substr(1, t.size() - 2) + "   ");
    }
}

// The merge's picker: the question fields and the caller's variables follow
// the files; each choice comes back with its width in four characters.
TEST_F(FieldPicker, MergeFieldsTakeTheirWidthQuestionsAndVariables) {
    TFieldPickerModel m(*ev_, true);
    m.AddMergeEntries({"FECHPROG\x02" "17/12/26", "EMPRESA\x02" "KORVAXA", "FIRMA"});
    ASSERT_EQ(m.Entries().size(), 4u);
    EXPECT_TRUE(m.Entries()[2].Questions);
    ASSERT_TRUE(m.Entries()[3].Variables);
    EXPECT_EQ(m.Entries()[3].Rows.size(), 3u) << "the caller's variables take the evaluator's place";
    struct Case {
        int entry, row;
        bool ask;
        int length;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, false, 2, "  20NOMBRE"},    // CLI.NOMBRE C(20)
        {0, 1, true, 2, "  20?NOMBRE"},    // asked when merging
        {0, 3, false, 2, "  10IMPORTE"},
        {2, 0, false, 2, "   2?"},         // the length left at its least
        {2, 1, false, 1, "   2??"},
        {2, 0, false, 12, "  12?"},
        {3, 0, false, 2, "   8FECHPROG"},  // a variable with a value: its width before it
        {3, 1, false, 2, "  30EMPRESA"},
        {3, 2, false, 2, "#FIRMA#"},       // a plain name: a block
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.MergeFieldText(c.entry, c.row, c.ask, c.length), c.text) << c.entry << "/" << c.row;
    EXPECT_EQ(m.DocumentFieldText(0, 1), "  20NOMBRE");
}

// A file the file-definition table knows (number 20, "CLIEN") lists its
// definitions, described by its texts in both languages while the file has
// them; a table whose first field is NUM_LANG (written by python3-dbf) is
// titled and described from the texts that field numbers; a file without
// either is titled by its alias.
class FieldPickerTexts : public FieldPicker {
protected:
    void SetUp() override {
        FieldPicker::SetUp();
        int st = -1;
        const std::string out = RunCmd(
            "/usr/bin/python3 -c \"import dbf\nt = dbf.Table('" + root_ +
                "/D/DATOS/EMPRESAS.DBF', 'NUM_LANG N(5,0); P_NUM C(3); P_NOMBRE C(30); ZONA C(2); P_ANO C(4)', "
                "dbf_type='db3', codepage='cp850')\nt.open(dbf.READ_WRITE)\nt.append((2000, '01', 'UNO', 'A', "
                "'2024'))\nt.close()\" 2>&1",
            &st);
        if (st != 0) {
            missing_ = true;
            SKIP_OR_FAIL_MISSING("python3-dbf could not write the table: " + out);
            return;
        }
        TZQ7Taula* companies = NewTable();
        companies->SetSubdir("D:\\DATOS");
        companies->SetTableName("EMPRESAS.DBF");
        companies->OpenWithRetry();
        tables_.push_back(companies);
        // The languages: Spanish the interface's, Catalan the second.
        auto& g = *ZQ7GLOB;
        savedHost_ = g.HostProgramCode;
        g.HostProgramCode = "QA";
        std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary) << TTextLibrary::Build(
            {{1000, "Clientes"}, {1001, "C\xF3" "digo|C\xF3" "digo del cliente"}, {1002, "Nombre|Nombre del cliente"},
             {1003, "Zona"}, {1004, "Importe"}, {2000, "Empresas"}, {2001, "N\xFAmero|N\xFAmero de la empresa"},
             {2002, "Nombre"}, {2004, "Ejercicio"}, {314, "Alfanum\xE9rico"}, {317, "Memo"}});
        std::ofstream(root_ + "/ZTQANG02.DLL", std::ios::binary) << TTextLibrary::Build(
            {{1000, "Clients"}, {1001, "Codi|Codi del client"}, {2001, "N\xFAmero|N\xFAmero de l'empresa"}});
        const std::string cwd = GetCurrentDir();
        SetCurrentDir(root_);
        g.Idioma = std::make_unique<TZQ7Idioma>();
        g.Idioma->LoadLanguage("ZT", false, 1);
        g.IdiomaSegon = std::make_unique<TZQ7Idioma>();
        g.IdiomaSegon->LoadLanguage("ZT", false, 2);
        SetCurrentDir(cwd);
        ZQ7DefFitx& def = g.Fitxers[20];
        def = ZQ7DefFitx{};
        def.Name = "CLIEN";
        def.CaptionBase = 1000;
        def.BaseFieldCount = 3;
        def.FieldDefs = std::make_shared<TCampoDefs>();
        def.FieldDefs->Add("CODIGO", 4, 0, 0, 1);
        def.FieldDefs->Add("NOMBRE", 20, 0, 0, 2);
        def.FieldDefs->Add("ZONA", 2, 0, 0, 0);          // not offered in field lists
        def.FieldDefs->Add("IMPORTE", 10, 98, 1, 2);     // no decimals given
        def.FieldDefs->Add("OBSERVA", 10, 0, 16, 0);     // a memo is always offered
        aliases_ = std::make_unique<TLlistaAliases>();
        aliases_->AddAlias("CLIEN", tables_[0], true);
        aliases_->AddAlias("PED", tables_[1], true);
        aliases_->AddAlias("ZQEMPL", companies, true);
        ev_->SetLlistaAliases(aliases_.get());
    }
    void TearDown() override {
        auto& g = *ZQ7GLOB;
        g.Fitxers[20] = ZQ7DefFitx{};
        g.Idioma.reset();
        g.IdiomaSegon.reset();
        g.HostProgramCode = savedHost_;
        FieldPicker::TearDown();
    }
    bool missing_ = false;
    std::string savedHost_;
};

TEST_F(FieldPickerTexts, TitlesAndDescriptionsComeFromTheLanguageTexts) {
    if (missing_) return;
    TFieldPickerModel m(*ev_, false);
    ASSERT_EQ(m.Entries().size(), 3u);
    EXPECT_EQ(m.Entries()[0].Title, "Clientes");
    EXPECT_EQ(m.Entries()[1].Title, "PED");
    EXPECT_EQ(m.Entries()[2].Title, "Empresas");
    struct Row {
        const char *name, *description, *description2, *hint, *hint2, *type, *width, *decimals;
        int kind;
    };
    auto check = [](const TPickerEntry& e, const std::vector<Row>& rows) {
        ASSERT_EQ(e.Rows.size(), rows.size()) << e.Alias;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(e.Alias + " " + rows[i].name);
            const TPickerRow& r = e.Rows[i];
            EXPECT_EQ(r.Name, rows[i].name);
            EXPECT_EQ(r.Description, rows[i].description);
            EXPECT_EQ(r.Description2, rows[i].description2);
            EXPECT_EQ(r.LongDescription, rows[i].hint);
            EXPECT_EQ(r.LongDescription2, rows[i].hint2);
            EXPECT_EQ(r.Type, rows[i].type);
            EXPECT_EQ(r.Width, rows[i].width);
            EXPECT_EQ(r.Decimals, rows[i].decimals);
            EXPECT_EQ(r.Kind, rows[i].kind);
        }
    };
    // The definitions: ZONA is not offered; IMPORTE lies beyond the described fields.
    check(m.Entries()[0], {{"CODIGO", "C\xF3" "digo", "Codi", "C\xF3" "digo del cliente", "Codi del client",
                            "Alfanum\xE9rico", "4", "", 0},
                           {"NOMBRE", "Nombre", "", "Nombre del cliente", "", "Alfanum\xE9rico", "20", "", 0},
                           {"IMPORTE", "", "", "", "", "Num\xE9rico", "10", "", 1},
                           {"OBSERVA", "", "", "", "", "Memo", "", "", 16}});
    // NUM_LANG numbers the texts from 2000; ZONA's 2003 is blank, so it and
    // every later field go without (2004 is not read).
    check(m.Entries()[2], {{"P_NUM", "N\xFAmero", "N\xFAmero", "N\xFAmero de la empresa", "N\xFAmero de l'empresa",
                            "Alfanum\xE9rico", "3", "", 0},
                           {"P_NOMBRE", "Nombre", "", "", "", "Alfanum\xE9rico", "30", "", 0},
                           {"ZONA", "", "", "", "", "Alfanum\xE9rico", "2", "", 0},
                           {"P_ANO", "", "", "", "", "Alfanum\xE9rico", "4", "", 0}});
    EXPECT_EQ(m.Entries()[1].Rows.at(0).Description, "");
    // ZONA, hidden in CLIEN's list, is still CLIEN's field: ZQEMPL's takes its alias.
    EXPECT_EQ(m.ExpressionText(2, 2), "ZQEMPL.ZONA");
    EXPECT_EQ(m.ExpressionText(2, 0), "P_NUM");
    EXPECT_EQ(m.ExpressionText(0, 0), "CODIGO");
    // A merge field takes the width the open table records.
    EXPECT_EQ(m.DocumentFieldText(0, 2), "  10IMPORTE");
}

// The variables: the evaluator's own names are not offered, nor the
// listing's title, company, page and user; a memory variable loses its
// "M."; the header editor offers memory variables only, V1 to V9 left out.
TEST_F(FieldPicker, VariablesLeaveOutTheBuiltInAndTheListingsOwn) {
    for (const char* name : {"TITULOLISTADO", "NOMEMPRESA", "PAGINA", "PROGRAMA", "V3", "V10"})
        DefineMemVariable(*ev_, name, TValor(1));
    auto plain = [&](const char* Name) {
        auto* v = new TIdenVariable(ev_.get());
        v->NomIden = Name;
        ev_->AddIdentifier(Name, v);
    };
    plain("NumPagina");
    plain("NOMBRE_USUARIO");
    plain("C_SER_FAC");
    const std::string code = ZQ7GLOB->ProgramCode;
    ZQ7GLOB->ProgramCode = "VL";
    EXPECT_EQ(PickerVariables(*ev_, false),
              (std::vector<std::string>{"C_SER_FAC", "PROGRAMA", "V10", "V3", "NumPagina"}));
    EXPECT_EQ(PickerVariables(*ev_, true), (std::vector<std::string>{"PROGRAMA"}));
    ZQ7GLOB->ProgramCode = "WB";
    EXPECT_EQ(PickerVariables(*ev_, false), (std::vector<std::string>{"PROGRAMA", "V10", "V3", "NumPagina"}));
    ZQ7GLOB->ProgramCode = code;
    TFieldPickerModel m(*ev_, true);
    ASSERT_TRUE(m.Entries().back().Variables);
    EXPECT_EQ(m.Entries().back().Rows.size(), 5u);
}

}  // namespace
