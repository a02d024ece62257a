// The position dialog as elements fill it and take it back: millimetre
// texts, range checks, the section's place on the page, and the close
// handler that keeps the dialog open on errors and on apply changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/NOUCONTR.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The element bases as they are, without a kind's own dialog.
class PlainElement : public TNouCustomControl {
public:
    using TNouCustomControl::TNouCustomControl;
    // Counts each placement before passing it on to the base, so a test can tell "placed again
    // with the same bounds" from "not placed", which the geometry alone can't show. Add() already
    // places the element once, so a test that reads the count sets it to 0 first.
    void SetTwipsBounds(int l, int t, int w, int h) override {
        ++placed;
        TNouCustomControl::SetTwipsBounds(l, t, w, h);
    }
    int placed = 0;
};
// The same counter over the text base. It is a class of its own because the two bases differ in
// what they do with the dialog: the message for a bad vertical value, the reading of a hidden
// width, and whether apply changes places the element when nothing changed.
class PlainText : public TNouWinControl {
public:
    using TNouWinControl::TNouWinControl;
    void SetTwipsBounds(int l, int t, int w, int h) override {
        ++placed;
        TNouWinControl::SetTwipsBounds(l, t, w, h);
    }
    int placed = 0;
};

// Left, top, width and height in twips, with 567 twips to 10 mm. Tops and heights are negative
// here because they grow down the page: a top of -1134 lies 20 mm below the start of the section.
struct Geometry {
    int l, t, w, h;
    bool operator==(const Geometry&) const = default;
};
Geometry Of(const TNouElement& e) { return {e.TLeft(), e.TTop(), e.TWidth(), e.THeight()}; }

// Windows-1252 texts of the module.
const std::string kInvalid = "Valor incorrecto.";
// \xF3 is the single Windows-1252 byte for ó. The escape ends there only because the n after it is
// no hex digit; a letter from a to f in that place would be taken into it.
const std::string kVerticalRange = "La posici\xF3n vertical debe estar entre 10 y 500 mm.";

// Gives each test a fresh single-band report with known margins and collects the warnings raised
// as "caption|message", so they can be compared as plain strings.
struct PositionDialog : ::testing::Test {
    void SetUp() override {
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
        report->MarSu = -567;   // 10 mm
        report->MarIz = 283;    // 5 mm
        // The handler is global and captures this fixture, so TearDown has to clear it; otherwise
        // a later warning would call into a destroyed object.
        ListingDesignerWarning = [this](const std::string& c, const std::string& m) { warnings.push_back(c + "|" + m); };
    }
    void TearDown() override { ListingDesignerWarning = nullptr; }
    // Puts an element in the detail section at 10 mm from the left and 20 mm down, 25.05 mm wide
    // and 15 mm high. The expected values of the tests below start from these bounds.
    template <class T> T* Add() {
        auto* e = new T(report.get());
        e->SetParent(report->Section(report->Detall));
        e->SetTwipsBounds(567, -1134, 1420, -850);
        return e;
    }
    std::unique_ptr<TInforme> report;
    std::vector<std::string> warnings;
};

TEST_F(PositionDialog, FillShowsMillimetresOnThePage) {
    PlainElement* e = Add<PlainElement>();
    e->Condicion()->Add("WCLI.SALDO > 0");
    // The two lines come back in the dialog as one text, joined by a space.
    e->Condicion()->Add(".AND. WCLI.BAJA = .F.");
    TPositionDialog d;
    e->FillPositionDialog(&d);
    // 20 mm down the section, below a 10 mm top margin; 10 mm right of a 5 mm margin.
    EXPECT_EQ(d.EVertical.Text, "30");
    // 567 twips of left plus 283 of margin make 850, which is 15 mm.
    EXPECT_EQ(d.EHorizontal.Text, "15");
    EXPECT_EQ(d.EWidth.Text, "25");
    EXPECT_EQ(d.EHeight.Text, "15");
    EXPECT_EQ(d.ECondicion, "WCLI.SALDO > 0 .AND. WCLI.BAJA = .F.");
    EXPECT_EQ(d.Report, report.get());
    EXPECT_EQ(d.Element, e);
    // The edits' decimals.
    struct Case {
        // Decimals is an upper limit, not a fixed width: zeros at the end are dropped and the
        // separator is a comma. 1420 twips are 25.047 mm, shown as "25,05" with two decimals but
        // "25" with one.
        int decimals, twips;
        const char* text;
    } cases[] = {{0, 1420, "25"}, {2, 1420, "25,05"}, {1, 1440, "25,4"}, {1, 1420, "25"}, {3, 0, "0"}};
    for (const Case& c : cases) {
        e->SetTWidth(c.twips);
        TPositionDialog w;
        w.EWidth.Decimals = c.decimals;
        e->FillPositionDialog(&w);
        EXPECT_EQ(w.EWidth.Text, c.text) << c.decimals << " " << c.twips;
    }
    // Outside a report: no margins, no section offset.
    PlainText loose(nullptr);
    loose.SetTwipsBounds(567, -1134, 1420, -850);
    // Anchor and rotation are set on the text element to check that its fill carries them to the
    // dialog along with the position.
    loose.Anclatge = taRight;
    loose.SetRotacionEtiqueta(re90);
    loose.Condicion()->Add(".T.");
    TPositionDialog l;
    loose.FillPositionDialog(&l);
    EXPECT_EQ(l.EVertical.Text, "20");
    EXPECT_EQ(l.EHorizontal.Text, "10");
    EXPECT_EQ(l.Report, nullptr);
    EXPECT_EQ(l.Anclatge, taRight);
    EXPECT_EQ(l.Rotacion, re90);
    EXPECT_EQ(l.ECondicion, ".T.");
}

// Each row changes one edit of a freshly filled dialog. Positions are typed as measured on the
// page, so the margin is taken off again: a horizontal 20 mm is 1134 twips, less 283 gives 851.
// Rows that expect the starting bounds and no warning show an edit that was not read.
TEST_F(PositionDialog, ApplyReadsChangedEditsWithinRange) {
    const Geometry start{567, -1134, 1420, -850};
    // The values index the edits array in the loop below, so both must keep the same order.
    enum Field { Vertical, Horizontal, Height, Width };
    struct Case {
        const char* what;
        bool text;   // the text base
        Field field;
        // An edit counts as changed by its text, not its number. "25" is what the fill showed for
        // 1420 twips, so it leaves 1420 alone; "25,0" differs as text, is read, and stores 1417.
        std::string value;
        bool enabled, visible;
        int result;
        Geometry after;
        std::string warning;   // empty: none
    } cases[] = {
        {"vertical", false, Vertical, "40", true, true, 1, {567, -1701, 1420, -850}, ""},
        {"vertical unreadable", false, Vertical, "abc", true, true, 1, start, kVerticalRange},
        {"vertical 600 mm", false, Vertical, "600", true, true, 1, start, kVerticalRange},
        {"vertical above the section", false, Vertical, "0", true, true, 1, start, kVerticalRange},
        {"vertical of a text element", true, Vertical, "abc", true, true, 1, start, kInvalid},
        {"horizontal", false, Horizontal, "20", true, true, 1, {851, -1134, 1420, -850}, ""},
        {"horizontal 600 mm", false, Horizontal, "600", true, true, 1, start, kInvalid},
        {"horizontal in the margin", false, Horizontal, "2", true, true, 1, start, kInvalid},
        {"height", false, Height, " 20 ", true, true, 1, {567, -1134, 1420, -1134}, ""},
        {"negative height", false, Height, "-5", true, true, 1, start, kInvalid},
        {"width", false, Width, "30", true, true, 1, {567, -1134, 1701, -850}, ""},
        {"width with decimals", false, Width, "12,5", true, true, 4, {567, -1134, 709, -850}, ""},
        {"unchanged text is not read", false, Width, "25", true, true, 1, start, ""},
        {"changed text is", false, Width, "25,0", true, true, 1, {567, -1134, 1417, -850}, ""},
        {"disabled edit", false, Width, "x", false, true, 1, start, ""},
        {"hidden width", false, Width, "x", true, false, 1, start, ""},
        {"hidden width of a text element", true, Width, "x", true, false, 1, start, kInvalid},
        {"cancel", false, Width, "x", true, true, 2, start, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        // The cast gives both branches of the conditional a common type, as pointers to the two
        // test classes don't convert to each other.
        TNouElement* e = c.text ? static_cast<TNouElement*>(Add<PlainText>()) : Add<PlainElement>();
        e->Condicion()->Add("OLD");
        TPositionDialog d;
        e->FillPositionDialog(&d);
        TPositionEdit* edits[] = {&d.EVertical, &d.EHorizontal, &d.EHeight, &d.EWidth};
        TPositionEdit& edit = *edits[c.field];
        edit.Text = c.value;
        edit.Enabled = c.enabled;
        edit.Visible = c.visible;
        d.ECondicion = "NEW";
        d.ModalResult = c.result;
        std::string error;
        try {
            e->ApplyPositionDialog(&d);
        } catch (const Exception& x) {
            error = x.Message;
        }
        EXPECT_EQ(Of(*e), c.after);
        if (c.warning.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(warnings.empty());
            // GetText ends each line with CR LF. Cancel (2) keeps the old condition, while OK (1)
            // and apply changes (4) replace it.
            EXPECT_EQ(e->Condicion()->GetText(), c.result == 2 ? "OLD\r\n" : "NEW\r\n");
        } else {
            // The exception carries the general text even when the warning shown names the
            // vertical range.
            EXPECT_EQ(error, kInvalid);
            EXPECT_EQ(warnings, std::vector<std::string>{"Atenci\xF3n|" + c.warning});
            EXPECT_EQ(d.FocusedEdit, &edit);
            EXPECT_EQ(e->Condicion()->GetText(), "OLD\r\n") << "nothing after a refused value";
        }
        delete e;
    }
}

// The same dialog is applied twice, first with OK and then with apply changes. With no edit
// changed, only the second places the text element again.
TEST_F(PositionDialog, ConditionAnchorAndApplyChangesOfTextElements) {
    PlainText* t = Add<PlainText>();
    t->Condicion()->Add("OLD");
    TPositionDialog d;
    t->FillPositionDialog(&d);
    d.Anclatge = taRight;
    d.ECondicion = "   ";
    struct Case {
        int result;
        int placed;   // SetTwipsBounds calls with nothing changed
    } cases[] = {{1, 0}, {4, 1}};
    for (const Case& c : cases) {
        t->placed = 0;
        d.ModalResult = c.result;
        t->ApplyPositionDialog(&d);
        EXPECT_EQ(t->placed, c.placed) << c.result;
    }
    EXPECT_EQ(t->Anclatge, taRight);
    EXPECT_EQ(t->Condicion()->Count(), 0) << "a blank condition clears it";
    // The non-text base places nothing when nothing changed.
    PlainElement* e = Add<PlainElement>();
    TPositionDialog n;
    e->FillPositionDialog(&n);
    n.ModalResult = 4;
    e->placed = 0;
    e->ApplyPositionDialog(&n);
    EXPECT_EQ(e->placed, 0);
}

// The handler applies the dialog and decides whether it may close. After apply changes the edits
// are filled again from the element: "40,04" is 2270 twips, less the 567 of margin gives a top of
// -1703, and the text comes back as "40". A refused value stays as typed.
TEST_F(PositionDialog, CloseHandlerKeepsTheDialogOpenOnErrorsAndApplyChanges) {
    struct Case {
        const char* what;
        int result;
        std::string vertical;
        bool canClose;
        int top;                // TTop afterwards
        std::string refilled;   // the vertical text afterwards
    } cases[] = {
        {"OK applies and closes", 1, "40,04", true, -1703, "40"},
        {"apply changes stays open", 4, "40,04", false, -1703, "40"},
        {"600 mm stays open", 1, "600", false, -1134, "600"},
        {"cancel closes untouched", 2, "600", true, -1134, "600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        warnings.clear();
        PlainElement* e = Add<PlainElement>();
        TPositionDialog d;
        d.HasTextWidth = true;
        e->FillPositionDialog(&d);
        d.EVertical.Text = c.vertical;
        d.EWidth.Text = "30";
        d.ModalResult = c.result;
        // Starts as true, so a false afterwards can only come from the handler.
        bool canClose = true;
        e->PositionDialogClosed(&d, canClose);
        EXPECT_EQ(canClose, c.canClose);
        EXPECT_EQ(e->TTop(), c.top);
        EXPECT_EQ(d.EVertical.Text, c.refilled);
        // True for an OK that closes and for an apply that stays open. An OK kept open by the 600
        // mm error gives false, and so does cancel; in those rows the typed width must not reach
        // TextWidth.
        const bool applied = c.result != 2 && c.canClose == (c.result == 1);
        EXPECT_EQ(d.TextWidth, applied ? "30" : "");
        EXPECT_EQ(warnings.size(), c.vertical == "600" && c.result != 2 ? 1u : 0u);
        delete e;
    }
}

TEST_F(PositionDialog, OtherWindowsAreNotBuilt) {
    PlainElement* e = Add<PlainElement>();
    TObject other;
    bool canClose = true;
    // The unary plus turns each captureless lambda into a function pointer; without it the three
    // would have different types and could not share one list.
    for (auto call : {+[](TNouElement* x, TObject* o, bool&) { x->FillPositionDialog(o); },
                      +[](TNouElement* x, TObject* o, bool&) { x->ApplyPositionDialog(o); },
                      +[](TNouElement* x, TObject* o, bool& b) { x->PositionDialogClosed(o, b); }}) {
        try {
            call(e, &other, canClose);
            ADD_FAILURE() << "no error";
        } catch (const Exception& x) {
            EXPECT_NE(x.Message.find("is not built"), std::string::npos) << x.Message;
        }
    }
    // The close call throws before it touches the flag, so the caller's value survives.
    EXPECT_TRUE(canClose);
}

}  // namespace
