// The designer's clipboard of elements: copy leaves the report as it was,
// paste lands 3 mm right of and below the copied place under free names,
// the section grows for text elements, and an unknown class pastes nothing.
#include "listing/ElementClipboard.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/ZQ7DLG.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Printers.h"

namespace {

struct ElementClipboard : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        ListingTextHeight = [](const TListingFont&) { return 15; };
        report = std::make_unique<TInforme>(nullptr);
        report->SetPrinter(std::make_unique<TNoPrinter>());
        report->NewSingleBand();
        detail = report->Section(report->Detall);
        detail->SetTwipsBounds(0, 0, 6000, -1134);
        a = Add<TFormula>("Importe", 600, -227, 1500, -283);
        a->SetText("CLI.SALDO");
        b = Add<TNouShape>("Raya", 600, -567, 3000, -57);
        c = Add<TETiqueta>("Titulo", 3000, -227, 1500, -283);
    }
    void TearDown() override {
        report.reset();
        ListingTextHeight = nullptr;
        ListingDesignerQuestion = nullptr;
    }
    template <class T> T* Add(const char* name, int l, int t, int w, int h) {
        auto* e = new T(report.get());
        e->SetName(name);
        e->SetParent(detail);
        e->SetTwipsBounds(l, t, w, h);
        return e;
    }
    std::string Saved() {
        TStringStream s;
        report->SaveToStream(s);
        return s.DataString();
    }
    std::unique_ptr<TInforme> report;
    TPlanaDisseny* detail = nullptr;
    TFormula* a = nullptr;
    TNouShape* b = nullptr;
    TETiqueta* c = nullptr;
};

TEST_F(ElementClipboard, CopyLeavesTheReportAsItWas) {
    const std::string before = Saved();
    const std::string text = CopyElements({c, a});
    EXPECT_NE(text.find("object Importe: TFormula"), std::string::npos) << text;
    EXPECT_NE(text.find("object Titulo: TETiqueta"), std::string::npos) << text;
    EXPECT_EQ(text.find("Raya"), std::string::npos);
    EXPECT_EQ(Saved(), before);   // owners, parents and z-order back
    std::vector<TNouElement*> many(201, a);
    EXPECT_EQ(CopyElements(many), "");
}

TEST_F(ElementClipboard, PasteLandsThreeMillimetresOffUnderFreeNames) {
    const std::string text = CopyElements({a, b});
    auto first = PasteElements(*detail, text);
    auto second = PasteElements(*detail, text);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    struct Case {
        TNouElement* e;
        const char* name;
        int l, t;
    } cases[] = {
        {first[0], "Formula1", 770, -397}, {first[1], "NouShape1", 770, -737},
        {second[0], "Formula2", 770, -397}, {second[1], "NouShape2", 770, -737},   // on top of the first
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.e->Name(), k.name);
        EXPECT_EQ(k.e->TLeft(), k.l) << k.name;
        EXPECT_EQ(k.e->TTop(), k.t) << k.name;
        EXPECT_EQ(k.e->Owner(), report.get());
        EXPECT_EQ(k.e->Section(), detail);
    }
    EXPECT_EQ(dynamic_cast<TFormula*>(first[0])->Text(), "CLI.SALDO");
    // The saved listing reads back whole: the names are all different.
    TStringStream again(Saved());
    again.SetPosition(0);
    TInforme back(nullptr);
    back.LoadForDesign(again);
    EXPECT_NE(back.FindComponent("Formula2"), nullptr);
}

TEST_F(ElementClipboard, PasteGrowsTheSectionForTextElements) {
    // Copied from the right edge: the text element widens the section, the shape would not.
    a->SetTwipsBounds(5000, -1000, 1000, -283);
    const std::string text = CopyElements({a});
    PasteElements(*detail, text);
    EXPECT_EQ(detail->TWidth(), 5170 + 1000);
    EXPECT_EQ(detail->THeight(), -1170 - 283);
    b->SetTwipsBounds(5800, -100, 3000, -57);
    const int width = detail->TWidth();
    PasteElements(*detail, CopyElements({b}));
    EXPECT_EQ(detail->TWidth(), width);
}

TEST_F(ElementClipboard, UnknownClassPastesNothing) {
    std::string text = CopyElements({a});
    const size_t at = text.find("TFormula");
    text.replace(at, 8, "TNoSuchThing");
    const int before = detail->ControlCount();
    EXPECT_ANY_THROW(PasteElements(*detail, text));
    EXPECT_EQ(detail->ControlCount(), before);
}

// The Delete key deletes at once, from the last selected to the first; only
// a formula that others may name by its identifier asks, Yes deleting it.
TEST_F(ElementClipboard, DeleteAsksOnlyForFormulasWithAnIdentifier) {
    a->SetIdentificador("SALDO");
    auto* d = Add<TFormula>("Total", 3000, -600, 1500, -283);
    d->SetIdentificador(" TOTAL ");
    std::vector<std::string> asked;
    MessageBoxHandler = [&](const std::string& Message, uint8_t, uint16_t Buttons, int, const std::string&) {
        asked.push_back(Message);
        EXPECT_EQ(Buttons, dbYes | dbNo);
        return asked.size() == 1 ? 6 : 7;   // Yes for the last selected, No for the first
    };
    DeleteElements({a, b, c, d});
    MessageBoxHandler = nullptr;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("TOTAL"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("SALDO"), std::string::npos) << asked[1];
    EXPECT_NE(report->FindComponent("Importe"), nullptr);
    for (const char* gone : {"Raya", "Titulo", "Total"}) EXPECT_EQ(report->FindComponent(gone), nullptr) << gone;
}

}  // namespace
