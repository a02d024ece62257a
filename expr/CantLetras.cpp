// expr/CantLetras.cpp
#include "expr/CantLetras.h"

#include <cstdint>
#include <cstdlib>
#include <map>

#include "platform/rtl/SysUtils.h"

namespace {

// Texts in Windows-1252. Unit words carry no blank; the routine adds them.
// Pesetas are feminine ("una", "-cientas"), euros masculine.
const std::map<int, const char*>& SpanishWords() {
    // Built on the first call and kept until the program ends. The blanks inside the hundreds and
    // thousands words matter, because the pieces are joined as they stand: "DOS" + "CIENTOS "
    // gives "DOSCIENTOS ".
    static const std::map<int, const char*> words = {
        {300, "PESETAS"}, {301, "EUROS"}, {303, "EURO"},
        {30005, "MIL "}, {30006, " MIL "}, {30007, "UN MILL\xD3N "}, {30008, "MILLONES "},
        {30010, "C\xC9NTIMOS"},
        {30011, "UNA"}, {30012, "DOS"}, {30013, "TRES"}, {30014, "CUATRO"}, {30015, "CINCO"},
        {30016, "SEIS"}, {30017, "SIETE"}, {30018, "OCHO"}, {30019, "NUEVE"},
        {30021, "ONCE"}, {30022, "DOCE"}, {30023, "TRECE"}, {30024, "CATORCE"}, {30025, "QUINCE"},
        {30026, "DIECIS\xC9IS"}, {30027, "DIECISIETE"}, {30028, "DIECIOCHO"}, {30029, "DIECINUEVE"},
        {30031, "DIEZ"}, {30033, "TREINTA"}, {30034, "CUARENTA"}, {30035, "CINCUENTA"},
        {30036, "SESENTA"}, {30037, "SETENTA"}, {30038, "OCHENTA"}, {30039, "NOVENTA"},
        {30040, "CIEN "}, {30041, "CIENTO "}, {30042, "QUINIENTAS "}, {30043, "SETECIENTAS "},
        {30044, "NOVECIENTAS "}, {30045, "CIENTAS "}, {30046, "VEINTE "}, {30047, "VEINTI"}, {30048, " Y "},
        {30050, "QUINIENTOS "}, {30051, "SETECIENTOS "}, {30052, "NOVECIENTOS "}, {30053, "CIENTOS "},
        {30054, "MIL "}, {30055, ""}, {30056, "DOS MILLONES "}, {30057, "UN"}, {30059, " CON "},
    };
    return words;
}

const std::map<int, const char*>& CatalanWords() {
    // Needs the same numbers as the Spanish map, since TSpeller asks for a number without looking
    // at the language. The hyphens are part of the texts: 34 is "TRENTA" + "-" + "QUATRE".
    static const std::map<int, const char*> words = {
        {300, "PESSETES"}, {301, "EUROS"}, {303, "EURO"},
        {30005, "MIL "}, {30006, " MIL "}, {30007, "UN MILI\xD3 "}, {30008, "MILIONS "},
        {30010, "C\xC8NTIMS"},
        {30011, "UNA"}, {30012, "DOS"}, {30013, "TRES"}, {30014, "QUATRE"}, {30015, "CINC"},
        {30016, "SIS"}, {30017, "SET"}, {30018, "VUIT"}, {30019, "NOU"},
        {30021, "ONZE"}, {30022, "DOTZE"}, {30023, "TRETZE"}, {30024, "CATORZE"}, {30025, "QUINZE"},
        {30026, "SETZE"}, {30027, "DISSET"}, {30028, "DIVUIT"}, {30029, "DINOU"},
        {30031, "DEU"}, {30033, "TRENTA"}, {30034, "QUARANTA"}, {30035, "CINQUANTA"},
        {30036, "SEIXANTA"}, {30037, "SETANTA"}, {30038, "VUITANTA"}, {30039, "NORANTA"},
        {30040, "CENT "}, {30041, "CENT "}, {30042, "CINC-CENTES "}, {30043, "SET-CENTES "},
        {30044, "NOU-CENTES "}, {30045, "-CENTES "}, {30046, "VINT "}, {30047, "VINT-I-"}, {30048, "-"},
        {30050, "CINC-CENTS "}, {30051, "SET-CENTS "}, {30052, "NOU-CENTS "}, {30053, "-CENTS "},
        {30054, "MIL "}, {30055, ""}, {30056, "DOS MILIONS "}, {30057, "UN"}, {30059, " AMB "},
    };
    return words;
}

// Division truncates towards zero and the remainder keeps the sign of n, so a remainder of at
// least half of d moves the quotient one step away from zero. With d = 100, 12350 gives 124 and
// -12350 gives -124. d must be positive.
int64_t RoundHalfAway(int64_t n, int64_t d) {
    int64_t q = n / d, r = n % d;
    if (std::llabs(r) * 2 >= d) q += n < 0 ? -1 : 1;
    return q;
}

// Spells one group of three digits at a time: Hundreds gives the first word and TensUnits the
// rest, and the caller adds the group word such as "MIL ". Language and gender are fixed for the
// whole amount.
class TSpeller {
public:
    TSpeller(int language, bool euro) : language_(language), euro_(euro) {}
    std::string T(int n) const { return AmountWordText(language_, n); }
    // u must be 1 to 9. A zero would fetch 30010, the word for the cents, so the callers test for
    // zero first.
    std::string Unit(int u) const { return u == 1 ? T(euro_ ? 30057 : 30011) : T(30010 + u); }

    std::string Hundreds(int h, int t, int u) const {
        std::string s;
        if (h == 0) return s;
        // An exact hundred has its own word: 100 is "CIEN ", while 101 starts with "CIENTO ".
        if (h == 1) return T(t == 0 && u == 0 ? 30040 : 30041);
        // 500, 700 and 900 are irregular and have whole texts; the other hundreds are put together
        // from the unit and the plural ending.
        if (h == 5) s = T(euro_ ? 30050 : 30042);
        else if (h == 7) s = T(euro_ ? 30051 : 30043);
        else if (h == 9) s = T(euro_ ? 30052 : 30044);
        else s = Unit(h) + T(euro_ ? 30053 : 30045);
        if (t != 0 || u != 0) s += T(30055);
        return s;
    }
    // omitUnit: the group word that follows says the unit itself.
    std::string TensUnits(int t, int u, bool omitUnit) const {
        // omitUnit counts only when there are no tens, so 21 before a group word still says its
        // unit.
        if (t == 0) {
            if (u == 0 || omitUnit) return std::string();
            return Unit(u) + " ";
        }
        // 11 to 19 are single words stored at 30020 plus the unit, so 15 reads 30025, "QUINCE"; 10
        // has its own number.
        if (t == 1) return u > 0 ? T(30020 + u) + " " : T(30031) + " ";
        // "VEINTE " brings its own blank, but "VEINTI" is a prefix that joins the unit directly:
        // 22 becomes "VEINTIDOS ".
        if (t == 2) return u == 0 ? T(30046) : T(30047) + Unit(u) + " ";
        // From 30 up the tens words carry no blank, so either the joining text or a blank has to
        // follow: 34 is "TREINTA" + " Y " + "CUATRO" + " ".
        std::string s = T(30030 + t);
        return u > 0 ? s + T(30048) + Unit(u) + " " : s + " ";
    }

private:
    int language_;
    bool euro_;
};

// English has its own order of words ("one billion", "thirty-four", "and"
// before the cents), so it is spelt by its own rules, not from the numbered texts.
std::string EnglishBelowThousand(int n) {
    // Indexed directly by the number, so n must lie between 0 and 999. Zero yields an empty text,
    // which lets EnglishAmount drop an empty group.
    static const char* const small[] = {"",        "ONE",     "TWO",       "THREE",    "FOUR",
                                        "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                                        "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                                        "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const tens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY",
                                       "NINETY"};
    std::string s;
    if (n >= 100) {
        s = std::string(small[n / 100]) + " HUNDRED";
        n %= 100;
        // The blank is added only when something follows, so 200 ends in "HUNDRED" and 234 goes on
        // to "TWO HUNDRED THIRTY-FOUR".
        if (n) s += " ";
    }
    if (n >= 20) {
        s += tens[n / 10];
        if (n % 10) s += std::string("-") + small[n % 10];
    } else if (n > 0) {
        s += small[n];
    }
    return s;
}

// The four groups are the digits of whole, already split by the caller; whole itself only decides
// whether a currency name is due and whether it is singular.
std::string EnglishAmount(int64_t whole, int64_t cents, int billions, int millions, int thousands, int units,
                          bool euro) {
    std::string text;
    // Skips empty groups and puts one blank between the others, so 1000005 reads "ONE MILLION
    // FIVE" without a double blank.
    auto add = [&text](const std::string& words) {
        if (words.empty()) return;
        if (!text.empty()) text += " ";
        text += words;
    };
    if (billions) add(EnglishBelowThousand(billions) + " BILLION");
    if (millions) add(EnglishBelowThousand(millions) + " MILLION");
    if (thousands) add(EnglishBelowThousand(thousands) + " THOUSAND");
    add(EnglishBelowThousand(units));
    if (whole > 0) add(euro ? (whole == 1 ? "EURO" : "EUROS") : (whole == 1 ? "PESETA" : "PESETAS"));
    if (euro && cents > 0) {
        // "AND" links the cents to a whole part, so 0.05 is just "FIVE CENTS".
        if (whole > 0) add("AND");
        add(EnglishBelowThousand(static_cast<int>(cents)) + (cents == 1 ? " CENT" : " CENTS"));
    }
    return text;
}

}  // namespace

std::string AmountWordText(int LanguageIndex, int Number) {
    const std::map<int, const char*>* words = nullptr;
    // Only indexes 1 and 2 have numbered texts. English, index 3, is spelt without this function,
    // and asking for it here raises.
    if (LanguageIndex == 1) words = &SpanishWords();
    else if (LanguageIndex == 2) words = &CatalanWords();
    else throw Exception(Format("Amounts in words in listing language %d are not built", LanguageIndex));
    auto it = words->find(Number);
    // A missing number raises instead of giving an empty text, so a gap in a map cannot pass
    // unnoticed onto a cheque.
    if (it == words->end()) throw Exception(Format("Amount word text %d is missing", Number));
    return it->second;
}

namespace {

// The words of the numbered texts, in the order of the Spanish and Catalan cheques.
template <typename Digit>
std::string SpeltFromTexts(const TSpeller& sp, Digit d, int64_t whole, int64_t cents, bool EuroMode) {
    // The first of the ten digits counts thousands of millions. A one is said as "MIL" alone,
    // without a unit before it; a two gives "DOS MIL ".
    std::string leading;
    const int b = d(0);
    if (b == 1) leading = sp.T(30006);
    else if (b >= 2) leading = sp.Unit(b) + sp.T(30006);

    // The other nine digits form three groups: millions, thousands and units. For 1234567 they are
    // 001, 234 and 567.
    const int mh = d(1), mt = d(2), mu = d(3);
    const int th = d(4), tt = d(5), tu = d(6);
    const int uh = d(7), ut = d(8), uu = d(9);
    const int millions = mh * 100 + mt * 10 + mu, thousands = th * 100 + tt * 10 + tu;

    std::string text = leading;
    text += sp.Hundreds(mh, mt, mu);
    // "One" and "two" million are said by the millions word, but only when no
    // thousands of millions precede them (else the word is the plain plural).
    text += sp.TensUnits(mt, mu, mh == 0 && leading.empty() && (mu == 1 || mu == 2));
    // Nothing is said below one million. With a leading digit the plural is still needed even if
    // this group is zero: 2000000000 is "DOS MIL MILLONES ".
    if (millions == 0 && leading.empty()) {
    } else if (millions == 1 && leading.empty()) text += sp.T(30007);
    else if (millions == 2 && leading.empty()) text += sp.T(30056);
    else text += sp.T(30008);

    text += sp.Hundreds(th, tt, tu);
    // Exactly one thousand is "MIL", so the unit is left out. With hundreds before it the unit
    // stays: 101000 gives "CIENTO UN MIL " in euros.
    text += sp.TensUnits(tt, tu, th == 0 && tu == 1);
    if (thousands == 1) text += sp.T(30054);
    else if (thousands != 0) text += sp.T(30005);

    text += sp.Hundreds(uh, ut, uu);
    text += sp.TensUnits(ut, uu, false);
    if (whole > 0) {
        if (EuroMode) text += sp.T(whole > 1 ? 301 : 303);
        else text += sp.T(300);
    }
    if (EuroMode && cents > 0) {
        // The linking word needs a whole part before it; an amount below one euro starts directly
        // with its cents.
        if (whole > 0) text += sp.T(30059);
        text += sp.TensUnits(static_cast<int>(cents / 10), static_cast<int>(cents % 10), false);
        text += sp.T(30010);
    }

    return text;
}

}  // namespace

std::string AmountInWordsLine(int LanguageIndex, Currency Amount, bool EuroMode, int Line, int Width) {
    // A language without words raises even for an amount that spells no word.
    if (LanguageIndex != 3) AmountWordText(LanguageIndex, 300);
    TSpeller sp(LanguageIndex, EuroMode);
    int64_t whole, cents = 0;
    if (EuroMode) {
        // Raw counts ten-thousandths. Rounding to hundredths comes before the split so that cents
        // can carry into the euros: 1.995 is Raw 19950, which rounds to 200 and gives 2 euros and
        // 0 cents.
        int64_t hundredths = RoundHalfAway(Amount.Raw, 100);
        whole = hundredths / 100;
        cents = std::llabs(hundredths % 100);
    } else {
        whole = RoundHalfAway(Amount.Raw, 10000);
    }
    // Ten characters, right-aligned; a minus sign (or blank) reads as 0.
    std::string digits = std::to_string(whole);
    if (digits.size() > 10) digits.resize(10);
    // Padding on the left fixes the place of each digit: d(9) is always the units and d(0) the
    // thousands of millions.
    digits.insert(0, 10 - digits.size(), ' ');
    auto d = [&](int i) { char c = digits[static_cast<size_t>(i)]; return c >= '0' && c <= '9' ? c - '0' : 0; };

    std::string text;
    if (LanguageIndex == 3) {
        text = EnglishAmount(whole, cents, d(0), d(1) * 100 + d(2) * 10 + d(3), d(4) * 100 + d(5) * 10 + d(6),
                             d(7) * 100 + d(8) * 10 + d(9), EuroMode);
    } else {
        text = SpeltFromTexts(sp, d, whole, cents, EuroMode);
    }

    const size_t width = static_cast<size_t>(Width);
    std::string first, second;
    // One line is enough only if at least five "=" fit behind the text: at width 55, 50 characters
    // stay whole and 51 are split. An empty text fills both lines with "=".
    if (text.size() + 5 <= width) {
        first = text + std::string(width - text.size(), '=');
        second = std::string(width, '=');
    } else {
        // The search starts at the last position of the line, so the cut never goes past the
        // width. The blank stays on the first line and the second starts with a word. Width 0 is
        // tested first because width - 1 would wrap round.
        size_t blank = width == 0 ? std::string::npos : text.rfind(' ', width - 1);
        // A text without a blank in the first line is cut at the width.
        size_t cut = blank == std::string::npos ? width : blank + 1;
        first = text.substr(0, cut);
        second = text.substr(cut);
        if (second.size() < width) second += std::string(width - second.size(), '=');
    }
    // Both halves are worked out on each call, so a caller gets matching lines only by passing the
    // same amount, language, mode and width both times.
    return Line == 1 ? first : second;
}
