// The print-button bar on a listing request window, in process: which runs
// go straight to the job runner and which under the wait window, the
// conditions published for the run's duration, the bar's cycling buttons and
// the print button's first press in a condition.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "listing/PrintEntry.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "printing/windows/ZQ7BOTIM.h"
#include "printing/windows/ZQ7LISR.h"

namespace {

// A request window with the conditions Desde 001 (tab order 2), an empty
// field (3) and the checked box Con saldo (5).
class TProbeRequest : public TTZQ7LISR {
public:
    // The controls are put on Panell before FormCreate() runs, so the bar is set up with its
    // conditions already in place.
    explicit TProbeRequest(TComponent* Owner) : TTZQ7LISR(Owner) {
        Desde = field(2, "001");
        auto* l = new TLabel(this);
        l->SetParent(Panell);
        // The label is tied to the edit through FocusControl, and the run's condition text is
        // expected to name the field by it: "&Desde" and "001" give "Desde: 001", without the
        // ampersand.
        l->SetCaption("&Desde");
        l->FocusControl = Desde;
        // An empty condition must leave no trace in the text: only Desde and the checked box show
        // up there.
        field(3, "");
        auto* box = new TZQ7CheckBox(this);
        box->SetParent(Panell);
        box->SetCaption("Con saldo");
        // A checked box is published by its caption alone, hence "Con saldo" with no value after
        // it.
        box->SetChecked(true);
        box->SetTabOrder(5);
        FormCreate();
    }
    TZQ7Edit* Desde;

private:
    // The tab order also sets the row, so fields do not overlap: order 2 lands at y = 88 and order
    // 3 at 112, each 20 high. The window owns the edit; the returned pointer is only for access.
    TZQ7Edit* field(int TabOrder, const std::string& Text) {
        auto* e = new TZQ7Edit(this);
        e->SetParent(Panell);
        e->SetBounds(100, 40 + 24 * TabOrder, 80, 20);
        e->SetText(Text);
        e->SetTabOrder(TabOrder);
        return e;
    }
};

class PrintBar : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a platform already chosen in the environment. It has to be set
        // before the application is initialised, because Qt reads it on start-up.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        InitZQ7GLOB();
        saved_ = ProgressHandlers;
        // Stands in for the wait window: it notes the caption and message numbers and runs the
        // operation at once on the same thread, so a run has been recorded by the time
        // PrintListing returns.
        ProgressHandlers.Run = [this](int Caption, int Message, const std::string&, const std::string&, bool,
                                      const TProgressOperation& Operation) {
            waits.push_back({Caption, Message});
            TZQ7WaitState state;
            Operation(state);
            return true;
        };
        // The condition text is copied here, during the run, because it is already empty again
        // when PrintListing returns.
        RunListingHook = [this](const TListingRequest& R) {
            runs.push_back(R);
            conditions.push_back(ZQ7GLOB->ConditionText);
            return answer;
        };
    }
    void TearDown() override {
        // Both hooks capture this fixture, so they must be gone before it is destroyed.
        RunListingHook = nullptr;
        ProgressHandlers = saved_;
    }
    struct Wait {
        int caption, message;
    };
    std::vector<Wait> waits;
    std::vector<TListingRequest> runs;
    std::vector<std::string> conditions;
    uint16_t answer = 0;
    TZQ7ProgressHandlers saved_;
};

// True if one of the slots starts with the prefix. A slot shorter than the prefix simply compares
// unequal.
bool Holds(const std::vector<std::string>& Slots, const std::string& Prefix) {
    for (const auto& s : Slots)
        if (s.compare(0, Prefix.size(), Prefix) == 0) return true;
    return false;
}

TEST_F(PrintBar, PrinterAndDeviceRunsGoStraightOthersUnderTheWaitWindowAndNineNowhere) {
    // Direct runs are 0 and 4, waited runs 1, 2, 8 and 10; 9 and 11 must reach neither the runner
    // nor the wait window.
    const struct {
        uint8_t destination;
        bool runs, waits;
    } cases[] = {{0, true, false}, {4, true, false}, {1, true, true}, {2, true, true},
                 {8, true, true},  {10, true, true}, {9, false, false}, {11, false, false}};
    for (const auto& c : cases) {
        runs.clear();
        waits.clear();
        conditions.clear();
        TProbeRequest w(Application);
        w.Botons->Destination = c.destination;
        w.Botons->PrintListing("ZQ7PRUEB", 440, {17, 18}, {"", "X"}, {"1"});
        // Has to be an ASSERT, since runs[0] is read below. The cast prints the destination as a
        // number; a uint8_t would be streamed as a character.
        ASSERT_EQ(runs.size(), c.runs ? 1u : 0u) << int(c.destination);
        EXPECT_EQ(waits.size(), c.waits ? 1u : 0u) << int(c.destination);
        EXPECT_TRUE(ZQ7GLOB->ConditionText.empty());
        if (!c.runs) continue;
        const TListingRequest& r = runs[0];
        EXPECT_EQ(r.Destination, c.destination);
        EXPECT_EQ(r.ListingName, "ZQ7PRUEB");
        EXPECT_EQ(r.TitleText, 440);
        EXPECT_EQ(r.FileNumbers, (std::vector<intptr_t>{17, 18}));
        EXPECT_EQ(r.AliasNames, (std::vector<std::string>{"", "X"}));
        EXPECT_EQ(r.Variables[0], "1");
        // Only the direct runs are sent to the background: destination 0 gives true, destination 1
        // gives false.
        EXPECT_EQ(r.Background, !c.waits);
        EXPECT_EQ(conditions[0], "Desde: 001; Con saldo") << int(c.destination);
        // The wait-window road adds the correspondence variables.
        EXPECT_EQ(Holds(r.Variables, "\002CODI_EMAIL\002"), c.waits);
        if (c.waits) {
            EXPECT_EQ(waits[0].caption, 440);
            EXPECT_EQ(waits[0].message, 109);
            EXPECT_TRUE(Holds(r.Variables, "\002ASUNTO_EMAIL\002"));
        }
    }
}

TEST_F(PrintBar, NoThreadsKeepsThePrinterRunInTheForegroundAndResultFourKeepsTheWindowOpen) {
    TProbeRequest w(Application);
    // Destination 0 would otherwise run in the background, as the table in the test above shows.
    ZQ7GLOB->SwitchFlags |= sfNoThreads;
    w.Botons->Destination = 0;
    w.Botons->PrintListing("ZQ7PRUEB", 440, {}, {}, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].Background);
    answer = 4;
    // Starting from mrOk makes the reset visible: result 4 has to turn it back into mrNone.
    w.ModalResult = mrOk;
    w.Botons->Destination = 1;
    w.Botons->PrintListing("ZQ7PRUEB", 440, {}, {}, {});
    EXPECT_EQ(w.Botons->JobResult, 4);
    EXPECT_EQ(w.ModalResult, mrNone);
}

TEST_F(PrintBar, LanguageAndCurrencyButtonsCycle) {
    TProbeRequest w(Application);
    auto& bar = *w.Botons;
    bar.SetLanguageIndex(0);
    std::vector<int> languages;
    for (int i = 0; i < 4; ++i) {
        languages.push_back(bar.LanguageIndex());
        bar.IdiomaClick();
    }
    // Three languages, read before each click: the third click wraps from 2 to 0.
    EXPECT_EQ(languages, (std::vector<int>{0, 1, 2, 0}));
    // An index out of range falls back to 0. The stored setting counts from one, so index 0 is
    // kept as 1.
    bar.SetLanguageIndex(7);
    EXPECT_EQ(bar.LanguageIndex(), 0);
    EXPECT_EQ(bar.PrinterConfig.Settings.ListingLanguage, 1);

    // Modes are read before each click, starting from mode 1. Without the both option the button
    // alternates 1, 0, 1, 0. Turning the option on moves the bar to mode 2 at once, and the clicks
    // then go 0, 1, 2.
    const struct {
        bool both;
        std::vector<int> modes;
    } cases[] = {{false, {1, 0, 1, 0}}, {true, {2, 0, 1, 2}}};
    for (const auto& c : cases) {
        bar.SetCurrencyMode(1);
        bar.SetPtesEurosAmbdos(c.both);
        std::vector<int> seen;
        for (int i = 0; i < 4; ++i) {
            seen.push_back(bar.CurrencyMode());
            bar.PtsEuroClick();
        }
        EXPECT_EQ(seen, c.modes) << c.both;
    }
}

// In a condition the first press only leaves it; nothing runs.
TEST_F(PrintBar, PrintPressedInAConditionOnlyMovesTheFocus) {
    TProbeRequest w(Application);
    w.Show();
    w.Desde->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(w.Desde->Focused());
    bool asked = false;
    // The flag shows whether the press got as far as asking for the listing's identification.
    w.Botons->OnIdentificaLListat = [&](TObject*) { asked = true; };
    w.Botons->ImprimirClick();
    Application->ProcessMessages();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(w.Botons->Pantalla->Focused());
    w.Hide();
}

TEST_F(PrintBar, AWindowWithoutConditionsHasNoIniButton) {
    TTZQ7LISR empty(Application);
    empty.FormCreate();
    EXPECT_FALSE(empty.Botons->ZQ7BotoINI->Enabled());
    TProbeRequest w(Application);
    w.Show();   // activation finds the focusable condition
    Application->ProcessMessages();
    EXPECT_TRUE(w.Botons->ZQ7BotoINI->Enabled());
    EXPECT_TRUE(w.Botons->Pantalla->Focused());
    w.Hide();
}

}  // namespace
