// Amounts in words on cheques, the record number and the user's name of the
// functions that read the listing being run.
#include <gtest/gtest.h>

#include <string>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/CantLetras.h"
#include "expr/Funcions.h"
#include "expr/aliases.h"
#include "platform/rtl/SysUtils.h"
#include "tests/expr/RowsDataSet.h"

namespace {

// Filler expected after the last words: a line of width w with k characters of words ends in w - k
// of these, and a line without words is made of them alone.
std::string Eq(size_t n) { return std::string(n, '='); }

// Expected words are compared character by character, so blanks at either end of the text count
// too.
struct WordsCase {
    int language;
    double amount;   // euros or pesetas, as shown
    bool euro;
    const char* words;    // the whole text; it fits one line of 55
};

// Language 1 is Spanish and 2 is Catalan. Euros take masculine hundreds and keep two decimals as
// cents; pesetas take feminine ones (QUINIENTAS, TRES-CENTES) and are rounded to whole units, so
// 2.49 gives DOS and 2.5 gives TRES.
TEST(AmountInWords, GroupsAndTheirWordsInSpanishAndCatalan) {
    // Accented letters are single Latin-1 bytes (\xD3, \xC9, \xC8), so each counts as one
    // character in the widths. Written as UTF-8 they would take two bytes and the padding sums
    // below would no longer agree.
    const WordsCase cases[] = {
        {1, 1, true, "UN EURO"},
        {1, 2, true, "DOS EUROS"},
        {1, 1000, true, "MIL EUROS"},
        {1, 2000000, true, "DOS MILLONES EUROS"},
        {1, 1000000, true, "UN MILL\xD3N EUROS"},
        {1, 21, true, "VEINTIUN EUROS"},
        {1, 0.2, true, "VEINTE C\xC9NTIMOS"},
        {1, 0.01, true, "UN C\xC9NTIMOS"},
        {1, 15.10, true, "QUINCE EUROS CON DIEZ C\xC9NTIMOS"},
        {1, 700, true, "SETECIENTOS EUROS"},
        {1, 1, false, "UNA PESETAS"},
        {1, 500, false, "QUINIENTAS PESETAS"},
        {1, 100, false, "CIEN PESETAS"},
        {1, 101, false, "CIENTO UNA PESETAS"},
        {1, 21000, false, "VEINTIUNA MIL PESETAS"},
        {1, 2.5, false, "TRES PESETAS"},            // halves away from zero
        {1, 2.49, false, "DOS PESETAS"},
        {1, -5, true, "CINCO "},                   // spelt without currency
        {1, -2.5, false, "TRES "},
        {1, 1000000000, true, " MIL MILLONES EUROS"},
        {1, 2002000000, true, "DOS MIL DOS MILLONES EUROS"},
        {1, 1001000000, true, " MIL UN MILLONES EUROS"},
        {1, 999999, false, "NOVECIENTAS NOVENTA Y NUEVE MIL NOVECIENTAS NOVENTA Y NUEVE PESETAS"},
        {2, 21, true, "VINT-I-UN EUROS"},
        {2, 345, true, "TRES-CENTS QUARANTA-CINC EUROS"},
        {2, 345, false, "TRES-CENTES QUARANTA-CINC PESSETES"},
        {2, 1000, true, "MIL EUROS"},
        {2, 2000000, true, "DOS MILIONS EUROS"},
        {2, 0.16, true, "SETZE C\xC8NTIMS"},
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string words = c.words;
        // The table holds doubles for easy reading; the function takes a Currency, so the amount
        // is converted first.
        Currency amount = Currency::FromDouble(c.amount);
        std::string l1 = AmountInWordsLine(c.language, amount, c.euro, 1, 200);
        std::string l2 = AmountInWordsLine(c.language, amount, c.euro, 2, 200);
        // With a width of 200 the longest text still fits the first line: UN EURO is 7 characters,
        // followed by 193 signs. The second line then has no words left and is all filler.
        EXPECT_EQ(l1, words + Eq(200 - words.size()));
        EXPECT_EQ(l2, Eq(200));
    }
}

TEST(AmountInWords, LinesBreakAtTheLastBlankAndFillWithEquals) {
    // 67 characters: the first line ends at the blank in column 54.
    Currency amount = Currency::FromDouble(1234.56);
    EXPECT_EQ(AmountInWordsLine(1, amount, true, 1, 55), "MIL DOSCIENTOS TREINTA Y CUATRO EUROS CON CINCUENTA Y ");
    // The 13 characters left over from 67 - 54 open the second line, and 55 - 13 = 42 signs fill
    // it.
    EXPECT_EQ(AmountInWordsLine(1, amount, true, 2, 55), "SEIS C\xC9NTIMOS" + Eq(42));
    EXPECT_EQ(AmountInWordsLine(1, amount, true, 7, 55), "SEIS C\xC9NTIMOS" + Eq(42));
    EXPECT_EQ(AmountInWordsLine(2, amount, true, 1, 40), "MIL DOS-CENTS TRENTA-QUATRE EUROS AMB ");
    // The first line took 38 of its 40 columns. The remaining 21 characters go to the second one
    // with 19 signs.
    EXPECT_EQ(AmountInWordsLine(2, amount, true, 2, 40), "CINQUANTA-SIS C\xC8NTIMS" + Eq(19));
    // Words that fit within the width less five: one line, then a line of "=".
    EXPECT_EQ(AmountInWordsLine(1, Currency::FromDouble(2), true, 1, 14), "DOS EUROS=====");
    // DOS EUROS has 9 characters, exactly the width less five (14 - 5), so it is the longest text
    // that stays whole at this width.
    EXPECT_EQ(AmountInWordsLine(1, Currency::FromDouble(2), true, 2, 14), Eq(14));
    // Six characters over a width of ten: split at its blank.
    EXPECT_EQ(AmountInWordsLine(1, Currency::FromDouble(2), true, 1, 10), "DOS ");
    // At width 10 the limit is 10 - 5 = 5, so the 9 characters are split although they would fit
    // in ten columns.
    EXPECT_EQ(AmountInWordsLine(1, Currency::FromDouble(2), true, 2, 10), "EUROS=====");
    // A zero amount has no words at all, not even the currency, and both lines are pure filler.
    EXPECT_EQ(AmountInWordsLine(1, Currency(), true, 1, 55), Eq(55));
    EXPECT_EQ(AmountInWordsLine(1, Currency(), true, 2, 55), Eq(55));
    EXPECT_THROW(AmountInWordsLine(4, Currency::FromDouble(2), true, 1, 55), Exception);
    EXPECT_THROW(AmountInWordsLine(4, Currency(), true, 1, 55), Exception);   // even with no words
    // The cut falls at column 47. FIFTY-SIX would reach column 56, and although FIFTY- alone would
    // end at 53, a hyphen is not a place to break.
    EXPECT_EQ(AmountInWordsLine(3, amount, true, 1, 55), "ONE THOUSAND TWO HUNDRED THIRTY-FOUR EUROS AND ");
    EXPECT_EQ(AmountInWordsLine(3, amount, true, 2, 55), "FIFTY-SIX CENTS" + Eq(40));
}

// English is language 3. The singular is used for one euro, one cent and one peseta. AND joins
// euros to cents but does not appear inside a number (ONE HUNDRED TEN), and a thousand millions is
// ONE BILLION, where Spanish counts in MIL MILLONES.
TEST(AmountInWords, EnglishGroupsAndCurrencies) {
    const WordsCase cases[] = {
        {3, 1, true, "ONE EURO"},
        {3, 2, true, "TWO EUROS"},
        {3, 0.01, true, "ONE CENT"},
        {3, 0.2, true, "TWENTY CENTS"},
        {3, 15.10, true, "FIFTEEN EUROS AND TEN CENTS"},
        {3, 21, true, "TWENTY-ONE EUROS"},
        {3, 100, true, "ONE HUNDRED EUROS"},
        {3, 110, true, "ONE HUNDRED TEN EUROS"},
        {3, 1000, true, "ONE THOUSAND EUROS"},
        {3, 1000000, true, "ONE MILLION EUROS"},
        {3, 2002000000, true, "TWO BILLION TWO MILLION EUROS"},
        {3, 1000000000, true, "ONE BILLION EUROS"},
        {3, 999999, false, "NINE HUNDRED NINETY-NINE THOUSAND NINE HUNDRED NINETY-NINE PESETAS"},
        {3, 1, false, "ONE PESETA"},
        {3, 2.5, false, "THREE PESETAS"},     // halves away from zero
        {3, 12013, false, "TWELVE THOUSAND THIRTEEN PESETAS"},
        {3, 40.4, true, "FORTY EUROS AND FORTY CENTS"},
        {3, 80.19, true, "EIGHTY EUROS AND NINETEEN CENTS"},
        {3, -5, true, "FIVE"},                // spelt without currency
    };
    for (const WordsCase& c : cases) {
        SCOPED_TRACE(c.words);
        const std::string words = c.words;
        Currency amount = Currency::FromDouble(c.amount);
        EXPECT_EQ(AmountInWordsLine(c.language, amount, c.euro, 1, 200), words + Eq(200 - words.size()));
        EXPECT_EQ(AmountInWordsLine(c.language, amount, c.euro, 2, 200), Eq(200));
    }
    EXPECT_EQ(AmountInWordsLine(3, Currency(), true, 1, 20), Eq(20));
}

// The listing runner as the functions see it.
class TFakeRun : public TComponent, public TExprListingRun {
public:
    TFakeRun() : TComponent(nullptr) {}
    TDataSet* Main = nullptr;
    // Counted from 0, while AmountInWordsLine counts from 1: 0 gives Spanish here and 1 gives
    // Catalan.
    int Language = 0;
    // The first is the currency the amounts are stored in, the second the one they are printed in.
    // When they differ, the amount is converted before it is spelt.
    bool InEuros = true, ShowEuros = true;
    // Borrowed from the test that sets it; it must outlive the evaluations that follow.
    TLlistaAliases* Aliases = nullptr;
    TDataSet* MainTable() const override { return Main; }
    int LanguageNumber() const override { return Language; }
    bool DataInEuros() const override { return InEuros; }
    bool ShownInEuros() const override { return ShowEuros; }
    TLlistaAliases* RunAliases() const override { return Aliases; }
};

// The evaluator is owned by a report and the report by the run, the owner chain through which the
// functions can reach the listing. The members are initialised in the order written, so run must
// stay before report, and report before eval.
class ListingFunctions : public ::testing::Test {
protected:
    // Tests write the program code and the user into ZQ7GLOB, so it is set up and torn down around
    // each one.
    void SetUp() override { InitZQ7GLOB(); }
    void TearDown() override { DoneZQ7GLOB(); }
    TFakeRun run;
    TComponent* report = new TComponent(&run);
    TAval3* eval = new TAval3(report);
    std::string Text(const std::string& f) { return eval->EvaluateText(f).AsString(); }
};

TEST_F(ListingFunctions, AmountsInWordsFollowTheListingsLanguageAndCurrencies) {
    // Without a third argument the width is 55, as the same break after CINCUENTA Y shows.
    EXPECT_EQ(Text("CANT_LETRAS(1234.56, 1)"), "MIL DOSCIENTOS TREINTA Y CUATRO EUROS CON CINCUENTA Y ");
    // The amount may also be a text, read with a decimal comma.
    EXPECT_EQ(Text("CANT_LETRAS('1234,56', 2)"), "SEIS C\xC9NTIMOS" + Eq(42));
    EXPECT_EQ(Text("CANT_LETRAS(2, 1, 14)"), "DOS EUROS=====");
    run.Language = 1;
    EXPECT_EQ(Text("CANT_LETRAS(21, 1, 20)"), "VINT-I-UN EUROS=====");
    run.Language = 0;
    // Stored in euros and shown in pesetas: 1 x 166.386 rounds to 166, and its 29 characters leave
    // 11 signs of 40.
    run.ShowEuros = false;   // 1 euro is 166.386 pesetas
    EXPECT_EQ(Text("CANT_LETRAS(1, 1, 40)"), "CIENTO SESENTA Y SEIS PESETAS===========");
    // Now the opposite way: 1000 / 166.386 = 6.0101, spelt as 6 euros and 1 cent.
    run.InEuros = false;
    run.ShowEuros = true;    // 1000 pesetas are 6.0101 euros
    EXPECT_EQ(Text("CANT_LETRAS(1000, 1, 50)"), "SEIS EUROS CON UN C\xC9NTIMOS" + Eq(24));
    // The third language of the YR product is its first unless it is English.
    run.InEuros = true;
    // With no alias list in the run yet, the third language of YR falls back to Spanish. The YRINI
    // alias added below lets the function read I_IDIOMA3, and its value switches the same formula
    // to English.
    run.Language = 2;
    ZQ7GLOB->SetProgramCode("YR");
    EXPECT_EQ(Text("CANT_LETRAS(2, 1, 14)"), "DOS EUROS=====");
    TRowsDataSet settings(nullptr, {{"I_IDIOMA3", ftString, 10}}, {{"Ingl\xE9s"}});
    settings.Open();
    TLlistaAliases aliases;
    aliases.AddAlias("YRINI", &settings, false);
    run.Aliases = &aliases;
    EXPECT_EQ(Text("CANT_LETRAS(2, 1, 14)"), "TWO EUROS=====");   // English
    run.Language = 3;   // a fourth language has no words
    EXPECT_THROW(Text("CANT_LETRAS(2, 1, 14)"), Exception);
    // Back to a language that has words, so that the error can only come from the date given as
    // the amount. The next reset to 0 serves the same end for the line and width arguments.
    run.Language = 2;
    EXPECT_THROW(Text("CANT_LETRAS(Hoy, 1)"), Exception);
    run.Language = 0;
    EXPECT_THROW(Text("CANT_LETRAS(1, 'A')"), Exception);
    EXPECT_THROW(Text("CANT_LETRAS(1, 1, 1.5)"), Exception);
}

// This evaluator has no owner, so there is no run to ask for a language or currencies.
TEST_F(ListingFunctions, OutsideARunAmountsInWordsRaise) {
    TAval3 alone;
    EXPECT_THROW(alone.EvaluateText("CANT_LETRAS(1, 1)"), Exception);
}

TEST_F(ListingFunctions, RecordNumberIsTheMainTablesInARun) {
    TRowsDataSet main(nullptr, {{"A", ftString, 2}}, {{"x"}, {"y"}, {"z"}});
    // Opened so that its record number is 1: if RECNO fell back to the first alias, the zeros
    // expected below would turn into 1.
    TRowsDataSet first(nullptr, {{"B", ftString, 2}}, {{"p"}});
    first.Open();
    TLlistaAliases aliases;
    aliases.AddAlias("F", &first, true);
    eval->SetLlistaAliases(&aliases);
    EXPECT_EQ(eval->EvaluateText("RECNO").AsInteger(), 0);   // no main table: not the first alias's
    run.Main = &main;
    EXPECT_EQ(eval->EvaluateText("RECNO").AsInteger(), 0);   // closed
    // Opening stands on the first record, so two steps lead to record 3.
    main.Open();
    main.Next();
    main.Next();
    EXPECT_EQ(eval->EvaluateText("RECNO").AsInteger(), 3);
}

TEST_F(ListingFunctions, UserNamesComeFromTheUsersAliasOrTheGlobalServices) {
    EXPECT_THROW(eval->EvaluateText("NOMBRE_USUARIO('A')"), Exception);   // the listings register it
    eval->AddIdentifier("NOMBRE_USUARIO", new TIdenNOMBRE_USUARIO(eval));
    // With no users alias, the name is known for one user only: the letter must match the whole
    // argument, so 'CC' gives an empty text.
    ZQ7GLOB->UserLetter = 'C';
    ZQ7GLOB->UserName = "CARLOS";
    EXPECT_EQ(Text("NOMBRE_USUARIO('C')"), "CARLOS");
    EXPECT_EQ(Text("NOMBRE_USUARIO('CC')"), "");
    EXPECT_EQ(Text("NOMBRE_USUARIO(5)"), "");   // never an error

    TRowsDataSet users(nullptr, {{"U_CODIGO", ftString, 1}, {"U_NOMBRE", ftString, 20}},
                       {{"A", "ANA"}, {"B", "BEA"}, {"D", "DORA"}});
    users.Open();
    // The table is left on record 2, away from the records searched for, so that a lookup which
    // forgets to restore the position is noticed.
    users.Next();
    TLlistaAliases aliases;
    aliases.AddAlias("ZQ7USU", &users, false);
    eval->SetLlistaAliases(&aliases);
    EXPECT_EQ(Text("NOMBRE_USUARIO('D')"), "DORA");
    EXPECT_EQ(users.RecNo(), 2);   // the position is put back
    // ANA lies before the current record, so the search has to cover the whole table and not just
    // what follows.
    EXPECT_EQ(Text("NOMBRE_USUARIO('A')"), "ANA");
    // A letter that is not found gives an empty text, and the position is restored in that case
    // too.
    EXPECT_EQ(Text("NOMBRE_USUARIO('Z')"), "");
    EXPECT_EQ(users.RecNo(), 2);
}

}  // namespace
