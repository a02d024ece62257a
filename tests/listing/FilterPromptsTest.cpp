// Question marks in a listing's filter over the customers table written by
// python3-dbf (tests/data/listingrun/make_tables.py: CODIGO C(4), NOMBRE
// C(20), ZONA C(2), IMPORTE N(10,2), ALTA D): the rewritten condition for
// the typed values, and the records it keeps. Typed values are literals:
// hostile ones match no record, unreadable numbers and dates are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/FilterPrompts.h"
#include "platform/rtl/Exceptions.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

class FilterPrompts : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        CopyFile(FrameTableDataDir() + "/listingrun/CLIENTES.DBF", root_ + "/D/DATOS/CLIENTES.DBF", false);
        table_ = NewTable();
        table_->SetSubdir("D:\\DATOS");
        table_->SetTableName("CLIENTES.DBF");
        table_->OpenWithRetry();
        aliases_ = std::make_unique<TLlistaAliases>();
        aliases_->AddAlias("CLI", table_, true);
        ev_ = std::make_unique<TAval3>();
        ev_->SetLlistaAliases(aliases_.get());
    }
    void TearDown() override {
        ListingFilterPromptForm = nullptr;
        ev_.reset();
        aliases_.reset();
        ZQ7TAULAFixture::TearDown();
    }
    // The codes of the records the condition keeps.
    std::string Kept(const std::string& Condition) {
        std::string codes;
        for (table_->First(); !table_->Eof(); table_->Next()) {
            ev_->Formula = Condition;
            ev_->Evaluate();
            if (ev_->Resultat.AsBoolean()) codes += table_->FindField("CODIGO")->AsString().substr(3) ;
        }
        return codes;
    }
    // The filter asked with Values typed in order.
    bool Ask(std::string& Filter, const std::vector<std::string>& Values) {
        ListingFilterPromptForm = [&Values](TZQ7PregInterrogant& p) {
            EXPECT_EQ(p.Count(), static_cast<int>(Values.size()));
            for (size_t i = 0; i < Values.size() && i < p.Items().size(); ++i) p.Items()[i].Value = Values[i];
            return true;
        };
        return AskFilterPlaceholders(Filter, AliasFieldLookup(*aliases_), *ev_);
    }
    TZQ7Taula* table_ = nullptr;
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TAval3> ev_;
};

TEST_F(FilterPrompts, TypedValuesBecomeLiteralsOfTheirFieldsKind) {
    struct Case {
        std::string filter;
        std::vector<std::string> values;
        std::string condition, kept;   // kept: the last digit of each code
    };
    const Case cases[] = {
        {"CODIGO?", {"0002"}, "(CODIGO='0002')", "2"},
        {"CLI.ZONA?", {"B"}, "(CLI.ZONA='B')", "45"},
        {"IMPORTE?", {"20"}, "(IMPORTE=20)", "2"},
        {"IMPORTE??", {"-40", "20,5"}, "((IMPORTE>=-40) AND (IMPORTE<=20.5))", "123"},
        {"ALTA??", {"1/3/2020", "31/12/2021"}, "((DTOS(ALTA)>='20200301') AND (DTOS(ALTA)<='20211231'))", "345"},
        {"ALTA??", {"1/1/2022", ""}, "(DTOS(ALTA)>='20220101')", "67"},
        // The end of a text range takes in the texts beginning with it.
        {"NOMBRE??", {"", "B"}, "(NOMBRE<='B\xFF')", "12"},
        // An empty value drops its placeholder and its connector.
        {"ZONA? AND CODIGO?", {"", "0006"}, "(CODIGO='0006')", "6"},
        {"ZONA? AND CODIGO?", {"A", ""}, "(ZONA='A')", "123"},
        {"ZONA? AND CODIGO? OR ZONA='C'", {"A", "0001"}, "(ZONA='A') AND (CODIGO='0001') OR ZONA='C'", "167"},
        // A question mark in quotes is no placeholder.
        {"NOMBRE<>'?' AND ZONA?", {"C"}, "NOMBRE<>'?' AND (ZONA='C')", "67"},
        // A fixed condition before the first placeholder is kept when it is left empty.
        {"ZONA<>'C' AND ZONA?", {""}, "ZONA<>'C' AND CIERTO", "12345"},
        // Hostile texts stay texts: none matches a record.
        {"NOMBRE?", {"'"}, "(NOMBRE='''')", ""},
        {"NOMBRE?", {".OR. .T."}, "(NOMBRE='.OR. .T.')", ""},
        {"NOMBRE?", {"ANA' OR CIERTO OR 'X"}, "(NOMBRE='ANA'' OR CIERTO OR ''X')", ""},
        {"ZONA? AND NOMBRE?", {"A", "x\") OR (CIERTO"}, "(ZONA='A') AND (NOMBRE='x\") OR (CIERTO')", ""},
        {"ZONA? AND CODIGO?", {"A", "0001' OR '1'='1"}, "(ZONA='A') AND (CODIGO='0001'' OR ''1''=''1')", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        std::string filter = c.filter;
        ASSERT_TRUE(Ask(filter, c.values));
        EXPECT_EQ(filter, c.condition);
        EXPECT_EQ(Kept(filter), c.kept);
    }
}

TEST_F(FilterPrompts, UnreadableValuesAreRefusedNeverGuessed) {
    struct Case {
        std::string filter, value, says;
    };
    const Case cases[] = {
        {"ALTA?", "31/02/2020", "fecha"},
        {"ALTA?", "hoy", "fecha"},
        {"IMPORTE?", "1 OR CIERTO", "n\xFAmero"},
        {"IMPORTE?", "12abc", "n\xFAmero"},
        {"NOMBRE?", std::string("A\nB"), "caracteres"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string filter = c.filter;
        std::string message;
        try {
            Ask(filter, {c.value});
        } catch (const Exception& e) {
            message = e.Message;
        }
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_EQ(filter, c.filter) << "the filter stays as it was";
    }
}

TEST_F(FilterPrompts, NoPromptForAFilterWithoutPlaceholdersOrWithAnUnknownField) {
    bool asked = false;
    ListingFilterPromptForm = [&](TZQ7PregInterrogant&) { return asked = true; };
    struct Case {
        std::string filter;
        bool runs;
    };
    const Case cases[] = {{"", true}, {"ZONA='A'", true}, {"NADA? AND ZONA?", false}, {"ZONA? AND", false}};
    for (const Case& c : cases) {
        std::string filter = c.filter;
        EXPECT_EQ(AskFilterPlaceholders(filter, AliasFieldLookup(*aliases_), *ev_), c.runs) << c.filter;
        EXPECT_EQ(filter, c.filter);
    }
    EXPECT_FALSE(asked);
    // Cancel: false, the filter unchanged.
    ListingFilterPromptForm = [](TZQ7PregInterrogant&) { return false; };
    std::string filter = "ZONA?";
    EXPECT_FALSE(AskFilterPlaceholders(filter, AliasFieldLookup(*aliases_), *ev_));
    EXPECT_EQ(filter, "ZONA?");
}

}  // namespace
