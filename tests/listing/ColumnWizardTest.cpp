// The column wizard's columns: each picked field a formula right of the
// band's formulas, its title and underline in the title band; a band too
// narrow refuses the column; the rightmost column is removed with its title.
#include <gtest/gtest.h>

#include <memory>

#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/ColumnWizard.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"

namespace {

template <class T> int Count(TPlanaDisseny& s) {
    int n = 0;
    for (int i = 0; i < s.ControlCount(); ++i) n += dynamic_cast<T*>(s.Controls(i)) != nullptr;
    return n;
}

TEST(ColumnWizard, FieldsBecomeColumnsLeftToRightAndTheLastGoesAgain) {
    RegisterListingClasses();
    SetScreenPixelsPerInch(96);
    // Text measured as 7 pixels a character, 15 high.
    ListingTextHeight = [](const TListingFont&) { return 15; };
    ListingTextWidth = [](const TListingFont&, const std::string& t) { return 7 * static_cast<int>(t.size()); };
    struct Restore {
        ~Restore() {
            ListingTextHeight = nullptr;
            ListingTextWidth = nullptr;
        }
    } restore;
    TInforme r(nullptr);
    r.NewSingleBand();
    r.SetCapiPeuPlana(true);
    TPlanaDisseny& detail = *r.Section(r.Detall);
    TPlanaDisseny& titles = *r.Section(r.CapPlana);
    detail.SetTwipsBounds(0, 0, 9000, -567);
    titles.SetTwipsBounds(0, 0, 9000, -567);
    const TListingFont font("Arial", 9);
    TFormula* code = AddWizardColumn(detail, &titles, {"CODIGO", 0, 4, 0, "", ""}, 100, font);
    TFormula* amount = AddWizardColumn(detail, &titles, {"IMPORTE", 1, 10, 2, "Importe", ""}, 100, font);
    EXPECT_EQ(code->TLeft(), 0);
    EXPECT_EQ(code->Text(), "CODIGO");
    EXPECT_EQ(code->Alineacio(), taLeftJustify);
    EXPECT_EQ(amount->Alineacio(), taRightJustify);
    EXPECT_GE(amount->TLeft(), code->TLeft() + code->TWidth() + 100) << "right of the first column and its gap";
    EXPECT_LE(amount->TLeft() + amount->TWidth(), detail.TWidth());
    EXPECT_EQ(Count<TFormula>(detail), 2);
    EXPECT_EQ(Count<TETiqueta>(titles), 2);
    // A field that no longer fits: the wizard's message, nothing added.
    std::string message;
    try {
        AddWizardColumn(detail, &titles, {"NOMBRE", 0, 200, 0, "", ""}, 100, font);
    } catch (const Exception& e) {
        message = e.Message;
    }
    EXPECT_NE(message.find("NOMBRE"), std::string::npos);
    EXPECT_EQ(Count<TFormula>(detail), 2);
    // The rightmost column and its title go; the first stays.
    EXPECT_TRUE(RemoveWizardColumn(detail, &titles));
    ASSERT_EQ(Count<TFormula>(detail), 1);
    EXPECT_EQ(static_cast<TFormula*>(detail.Controls(0))->Text(), "CODIGO");
    EXPECT_EQ(Count<TETiqueta>(titles), 1);
    EXPECT_TRUE(RemoveWizardColumn(detail, &titles));
    EXPECT_FALSE(RemoveWizardColumn(detail, &titles));
    EXPECT_EQ(Count<TETiqueta>(titles) + Count<TNouShape>(titles), 0);
}

}  // namespace
