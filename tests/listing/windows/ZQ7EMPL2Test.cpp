// The available companies listing over company and access tables written by
// python3-dbf (tests/data/companies): its data table, its order, the company
// table reopened per record, the listing's name per product, the order's
// choices in the catalogue's words, and the company window's F4 opening it.
#include "listing/windows/ZQ7EMPL2.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/windows/ZQ7Memo.h"
#include "core/Stdutils.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/ui/QtText.h"
#include "printing/TaulesTemporals.h"
#include "tests/TestDirs.h"
#include "tests/xbase/ZQ7TAULAFixture.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7TAULA.h"

namespace {

class AvailableCompanies : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        Application->Initialize();
        ForceDirectories(root_ + "/D/EMPR");
        for (const char* f : {"VLINI01.DBF", "VLINI123.DBF", "VLINI05.DBF", "VLINI07.DBF", "VLACU05.DBF",
                              "VLACU123.DBF"})
            ASSERT_TRUE(CopyFile(FrameTableDataDir() + "/companies/" + f, root_ + "/D/EMPR/" + f, false)) << f;
        for (const char* acu : {"VLACU05", "VLACU123"}) {
            TZQ7Taula* t = NewTable();
            t->SetSubdir("D:\\EMPR");
            t->SetTableName(std::string(acu) + ".DBF");
            t->SetExclusive(true);
            t->OpenWithRetry();
            t->TagDefinitions = {{"TAG1", "A_CODIGO", "", false, false}};
            CreateIndexFile(t, std::string(acu) + ".CDX");
            t->Close();
        }
        tables_.clear();
        auto& g = *ZQ7GLOB;
        g.ProgramCode = "VL";
        g.ProgramName = "Velmora";
        g.HostProgramCode = "";
        g.UserLetter = 'X';
        g.Fitxers[17].Name = "VLINI";
        g.DataFolder = "D:\\EMPR\\";
        g.Idioma = std::make_unique<TZQ7Idioma>();
    }
    struct Row {
        std::string number, name, year;
        int lang;
        bool operator==(const Row&) const = default;
    };
    static std::vector<Row> Rows(TDataSet* t) {
        std::vector<Row> out;
        for (t->First(); !t->Eof(); t->Next())
            out.push_back({t->FieldByName("P_NUM")->AsString(), TrimRight(t->FieldByName("P_NOMBRE")->AsString()),
                           t->FieldByName("P_ANO")->AsString(), int(t->FieldByName("NUM_LANG")->AsInteger())});
        return out;
    }
};

// The user X may not open company 05 ("sin Acceso"); 07 is no table and shows
// a blank name and "-". By names, the blank names come first.
TEST_F(AvailableCompanies, TableHoldsTheCompaniesTheUserMayOpenInEitherOrder) {
    const Row lang{"", "", "", 480}, r01{" 01", "TALLERES ROVIRA SL", "2024", 0}, r07{" 07", "", "-", 0},
        r123{"123", "PANADERIA SOLER", "2023", 0};
    const struct {
        std::string order;
        std::vector<Row> rows;
        std::string secondNumber, secondName;   // the company table of the second record
    } cases[] = {{"0", {lang, r01, r07, r123}, "01", "TALLERES ROVIRA SL"}, {"1", {lang, r07, r123, r01}, "07", ""}};
    for (const auto& c : cases) {
        TInforme report(nullptr);
        TLlistaAliases aliases;
        ASSERT_EQ(AddAvailableCompanies(report, aliases, c.order), 0);
        TDataSet* table = aliases.FindTable("ZQEMPL");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(Rows(table), c.rows) << c.order;
        EXPECT_EQ(report.Evaluator()->EvaluateText("M.PROGRAMA").AsString(), "VELMORA");
        // The company table's alias, hidden; the list's, visible.
        bool sawList = false, sawCompanies = false;
        for (int i = 0; i < aliases.Count(); ++i) {
            const auto& item = aliases.GetItem(i);
            if (item.Name == "ZQEMPL") sawList = item.Visible;
            if (item.Name == "VLINI") sawCompanies = !item.Visible;
        }
        EXPECT_TRUE(sawList);
        EXPECT_TRUE(sawCompanies);

        // Each record reopens the company table alias on its company; one
        // that cannot be opened leaves it closed.
        auto* companies = dynamic_cast<TZQ7Taula*>(aliases.FindTable("VLINI"));
        ASSERT_NE(companies, nullptr);
        report.SetMainDataset(table);
        table->First();
        PositionCompanyTable(report, aliases, toFirst);
        EXPECT_FALSE(companies->Active()) << "the language record names no company";
        PositionCompanyTable(report, aliases, toNext);
        EXPECT_EQ(companies->TableName(), "VLINI" + c.secondNumber + ".DBF");
        EXPECT_EQ(companies->Active(), !c.secondName.empty());
        if (companies->Active())
            EXPECT_EQ(TrimRight(companies->FieldByName("I_EMPRESA")->AsString()), c.secondName);
        ReleaseJobTemporaryTables(aliases);
    }
}

TEST(AvailableCompaniesListing, NameFollowsTheProduct) {
    InitZQ7GLOB();
    const struct {
        const char* product;
        const char* listing;
    } cases[] = {{"Lumera", "YRCOML"}, {"VELMORA", "ZQ7EJEL"}, {"dravone", "ZQ7EJEL"}, {"NORBELA", "ZQ7EMPL"},
                 {"", "ZQ7EMPL"}};
    for (const auto& c : cases) {
        ZQ7GLOB->ProgramName = c.product;
        EXPECT_EQ(AvailableCompaniesListingName(), c.listing) << c.product;
    }
}

// With the Spanish catalogue the order's choices read its words, accents
// and accelerators as the group draws them.
TEST_F(AvailableCompanies, TheOrderChoicesReadTheCataloguesWords) {
    ZQ7GLOB->Idioma->Library->SetFitxer(std::string(ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    {
        TZQ7Empl2F w(Application);
        std::vector<std::string> shown;
        for (const std::string& item : w.orden->Items) shown.push_back(ToQString(item).toStdString());
        EXPECT_EQ(shown, (std::vector<std::string>{"Por &N\u00FAmeros", "Por Nom&bres"}));
    }
    ZQ7GLOB->Idioma->Library->SetFitxer("");
}

// F4 in the company window opens the listing window on the window's order;
// printing without the product's listing library says the listing is missing
// and leaves no temporary table behind.
TEST_F(AvailableCompanies, F4OpensTheWindowOnTheSortedOrderAndAMissingListingRaises) {
    InstallAvailableCompaniesWindow();
    int shownOrder = -1;
    bool raised = false;
    std::string message;
    {
        TZQ7FEMPL w(Application);
        w.CompanyTablePrefix = "VLINI";
        w.SetDataFolder("D:\\EMPR\\");
        ASSERT_TRUE(w.ZQ7BotoF4->Enabled());
        w.GridEmpTitolClick(1);
        QTimer::singleShot(0, [&] {
            Application->ProcessMessages();
            auto* window = dynamic_cast<TZQ7Empl2F*>(ActiveForm());
            if (!window)
                for (int i = 0; i < Application->ComponentCount() && !window; ++i)
                    if (auto* f = dynamic_cast<TZQ7Empl2F*>(Application->Components(i)); f && f->Modal()) window = f;
            if (!window) return;
            shownOrder = window->orden->ItemIndex();
            try {
                window->BotonsIdentificaLListat();
            } catch (const std::exception& e) {
                raised = true;
                message = e.what();
            }
            window->ModalResult = mrCancel;
        });
        w.ZQ7BotoF4Click();
    }
    ShowAvailableCompaniesWindow = nullptr;
    EXPECT_EQ(shownOrder, 1);
    EXPECT_TRUE(raised);
    EXPECT_FALSE(message.empty());   // the listing library cannot be opened
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_ + "/tmp"))
        if (e.path().string().find("ZQEMPL") != std::string::npos) left.push_back(e.path().string());
    EXPECT_TRUE(left.empty());
}

}  // namespace
