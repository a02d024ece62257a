// The field and variable picker over tables written by python3-dbf
// (tests/data/listingrun/make_tables.py): files and fields from the
// evaluator's aliases, its variables, the search across files, and the text
// given back to an expression.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/FieldPicker.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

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

}  // namespace
