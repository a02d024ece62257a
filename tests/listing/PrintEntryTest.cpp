// The print entry's variable slots and the conditions line, as tables of the
// cases a request window meets: control variables added after the caller's,
// no second forced printer, the ruled paper and the correspondence variables,
// and requests that do not fit in the 101 slots refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listing/PrintEntry.h"

namespace {

// A control variable is written as M, its name, M and its value.
const std::string M = "\002";
// The content of a free slot; it is not an empty string.
const std::string E = "\001";

struct SlotCase {
    const char* name;
    std::vector<std::string> callers;
    TSlotChoices choices;
    std::vector<std::string> expectedHead;   // the first slots; all others "\001"
};

TEST(PrintEntry, SlotsTakeTheCallersVariablesAndThenTheBarsControlVariables) {
    // With the defaults there is no format event, no forced printer or bin, and ruled paper is
    // shown, so nothing but the printer variable is added.
    TSlotChoices none;
    TSlotChoices format;
    format.FormatEventAssigned = true;
    // Copied from format, so the event is assigned here as well. Forcing changes the order:
    // printer and bin come before PREVIEWSINCONFIG, and the closing OBLIGAIMPRESORA with 0 is left
    // out because a forced printer is already there, as it is when the caller brings its own.
    TSlotChoices forced = format;
    forced.ForcedPrinter = 2;
    forced.ForcedBin = 3;
    TSlotChoices unruled;
    unruled.RuledPaperShown = false;
    const SlotCase cases[] = {
        {"no variables: the control variable takes slot 0", {}, none, {M + "OBLIGAIMPRESORA" + M + "0"}},
        {"no format event: no PREVIEWSINCONFIG", {"A", "B"}, none, {"A", "B", M + "OBLIGAIMPRESORA" + M + "0"}},
        {"the caller's forced printer stands alone",
         {M + "OBLIGAIMPRESORA" + M + "2"},
         none,
         {M + "OBLIGAIMPRESORA" + M + "2"}},
        {"format event without forcing", {"A"}, format,
         {"A", M + "PREVIEWSINCONFIG" + M, M + "OBLIGAIMPRESORA" + M + "0"}},
        {"format event forcing printer and bin", {"A"}, forced,
         {"A", M + "OBLIGAIMPRESORA" + M + "2", M + "OBLIGABANDEJA" + M + "3", M + "PREVIEWSINCONFIG" + M}},
        {"no ruled paper: written last", {"A"}, unruled,
         {"A", M + "OBLIGAIMPRESORA" + M + "0", M + "NO_PAUTADO" + M + "0"}},
    };
    for (const auto& c : cases) {
        const auto slots = FillListingSlots(c.callers, c.choices);
        // The size is the same for all requests, however few variables they carry, so the loop
        // below can check that the rest are free.
        ASSERT_EQ(slots.size(), 101u) << c.name;
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(slots[i], i < c.expectedHead.size() ? c.expectedHead[i] : E) << c.name << " slot " << i;
    }
}

TEST(PrintEntry, MailVariablesFollowTheLastTakenSlotTrimmed) {
    // The caller's variable, the printer and NO_PAUTADO take slots 0 to 2, so the ten mail values
    // fill slots 3 to 12 and slot 13 stays free.
    TSlotChoices unruled;
    unruled.RuledPaperShown = false;
    auto slots = FillListingSlots({"A"}, unruled);
    AddMailSlots(slots, {" 0042 ", "Talleres", "", "", "", "", "", "", "Lista\r\n", "0"});
    EXPECT_EQ(slots[2], M + "NO_PAUTADO" + M + "0");
    EXPECT_EQ(slots[3], M + "CODI_EMAIL" + M + "0042");
    EXPECT_EQ(slots[4], M + "EMPRESA_EMAIL" + M + "Talleres");
    // The ninth value lands in slot 3 + 8 = 11, without its line break.
    EXPECT_EQ(slots[11], M + "ASUNTO_EMAIL" + M + "Lista");
    EXPECT_EQ(slots[12], M + "BUSQUEDA_EMAIL" + M + "0");
    EXPECT_EQ(slots[13], E);
}

// Nothing is dropped silently: a request whose additions do not fit is refused.
TEST(PrintEntry, ARequestThatDoesNotFitIsRefused) {
    // The printer variable needs a slot of its own: 101 variables leave none for it, while 100 put
    // it in slot 100, the last.
    const std::vector<std::string> full(101, "V"), nearlyFull(100, "V"), tooMany(102, "V");
    EXPECT_THROW(FillListingSlots(full, {}), std::exception);
    EXPECT_THROW(FillListingSlots(tooMany, {}), std::exception);
    auto slots = FillListingSlots(nearlyFull, {});
    EXPECT_EQ(slots[100], M + "OBLIGAIMPRESORA" + M + "0");
    EXPECT_THROW(AddMailSlots(slots, {}), std::exception);
    // The exact fit: 90 variables, the printer and ten mail variables make 101. With no values
    // given the mail names are still written, each with an empty value, so they need their ten
    // slots all the same.
    auto roomy = FillListingSlots(std::vector<std::string>(90, "V"), {});
    EXPECT_EQ(roomy[90], M + "OBLIGAIMPRESORA" + M + "0");
    EXPECT_NO_THROW(AddMailSlots(roomy, {}));
    EXPECT_EQ(roomy[100], M + "BUSQUEDA_EMAIL" + M);
}

TEST(PrintEntry, ConditionsJoinByTabOrderAndContinueOnADash) {
    // The three digits in front are the sort key and are cut off. A text starting with a dash
    // joins the one before it with a blank in place of the separator: "-hasta" gives "Desde: 001
    // hasta 099". A dash inside a value or in the separator has no such effect.
    const struct {
        std::vector<std::string> entries;
        std::string separator, expected;
    } cases[] = {
        {{"005Con saldo", "002" + ConditionEntry("Desde", "001")}, "; ", "Desde: 001; Con saldo"},
        {{"003" + ConditionEntry("-hasta", "099"), "002" + ConditionEntry("Desde", "001")}, "; ",
         "Desde: 001 hasta 099"},
        {{"004" + ConditionEntry("Estados", "A- B")}, "; ", "Estados: A- B"},
        {{"002A", "001B"}, "- ", "B- A"},
        {{}, "; ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinByKey(c.entries, c.separator), c.expected);
}

}  // namespace
