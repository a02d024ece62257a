/*
 * Pins down how text moves between the OEM page, the ANSI page and UTF-8. Two loops walk all 256
 * byte values and take the expected result from iconv, so the conversions are judged by an outside
 * source and not by a copied table. The other tests hold fixed expectations for what iconv is not
 * asked about: look-alike substitutes, conversion in place, and question marks for text that has
 * no counterpart.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

// glibc's converter as the independent judge of which characters the pages share.
bool IconvByte(const char* from, const char* to, unsigned char in, unsigned char& out) {
    // iconv_open takes the target encoding first, the reverse of this function's parameter order.
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) return false;
    char inBuf[1] = {char(in)};
    char outBuf[8];
    char* ip = inBuf;
    char* op = outBuf;
    size_t il = 1, ol = sizeof outBuf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Only a one-to-one mapping counts: outBuf holds 8 bytes, so exactly 7 must be left. An
    // unconvertible byte makes iconv return -1.
    if (r == size_t(-1) || ol != sizeof outBuf - 1) return false;
    out = static_cast<unsigned char>(outBuf[0]);
    return true;
}

TEST(CodePage, EveryOemCharacterThatWindows1252HasMapsExactlyAndBack) {
    int shared = 0;
    for (int b = 0; b < 256; ++b) {
        unsigned char expected;
        if (!IconvByte("IBM850", "CP1252", static_cast<unsigned char>(b), expected)) continue;
        ++shared;
        // Built by length, so that byte 0 gives a string of one NUL and not an empty one.
        const std::string oem(1, char(b));
        EXPECT_EQ(static_cast<unsigned char>(OemToAnsi(oem)[0]), expected) << "OEM byte " << b;
        EXPECT_EQ(AnsiToOem(OemToAnsi(oem)), oem) << "OEM byte " << b;
    }
    // 128 ASCII bytes and 97 of the upper half.
    EXPECT_EQ(shared, 225);
}

TEST(CodePage, EveryAnsiCharacterThatCodePage850HasMapsExactlyAndBack) {
    int shared = 0;
    for (int b = 0; b < 256; ++b) {
        unsigned char expected;
        if (!IconvByte("CP1252", "IBM850", static_cast<unsigned char>(b), expected)) continue;
        ++shared;
        const std::string ansi(1, char(b));
        EXPECT_EQ(static_cast<unsigned char>(AnsiToOem(ansi)[0]), expected) << "ANSI byte " << b;
        EXPECT_EQ(OemToAnsi(AnsiToOem(ansi)), ansi) << "ANSI byte " << b;
    }
    // The count also guards against passing on nothing: if iconv did not know a page name, each
    // byte would be skipped and shared would stay 0.
    EXPECT_EQ(shared, 225);
}

struct LetterCase { unsigned char oem; unsigned char ansi; };
void PrintTo(const LetterCase& c, std::ostream* os) { PrintCaseName(os, IntToHex(c.oem, 2)); }
class CodePageLetterTest : public ::testing::TestWithParam<LetterCase> {};

TEST_P(CodePageLetterTest, SpanishAndCatalanLettersConvert) {
    const auto& c = GetParam();
    EXPECT_EQ(static_cast<unsigned char>(OemToAnsiChar(char(c.oem))), c.ansi);
    EXPECT_EQ(static_cast<unsigned char>(AnsiToOemChar(char(c.ansi))), c.oem);
}
INSTANTIATE_TEST_SUITE_P(CodePage, CodePageLetterTest, ::testing::Values(
    LetterCase{0xA4, 0xF1},   // ñ
    LetterCase{0xA5, 0xD1},   // Ñ
    LetterCase{0x87, 0xE7},   // ç
    LetterCase{0x80, 0xC7},   // Ç
    LetterCase{0xA0, 0xE1},   // á
    LetterCase{0x82, 0xE9},   // é
    LetterCase{0x8A, 0xE8},   // è
    LetterCase{0xA2, 0xF3},   // ó
    LetterCase{0x81, 0xFC},   // ü
    LetterCase{0xA6, 0xAA},   // ª
    LetterCase{0xA7, 0xBA},   // º
    LetterCase{0xFA, 0xB7},   // · (Catalan l·l)
    LetterCase{0xF8, 0xB0})); // °

TEST(CodePage, CharactersMissingOnTheOtherSideBecomeLookAlikes) {
    EXPECT_EQ(OemToAnsi("\xC4\xB3\xDA"), "-\xA6+");   // box drawing
    EXPECT_EQ(AnsiToOem("\x93quoted\x94 \x96"), "\"quoted\" -");
    EXPECT_EQ(AnsiToOem("\x80"), "?");                 // euro sign
}

TEST(CodePage, BufferVariantsConvertInPlaceIncludingNulBytes) {
    char buf[] = {'\xA4', '\0', '\x87', 'x'};
    OemToAnsiBuff(buf, sizeof buf);
    // The length 4 is needed because the expected text has a NUL in second place, where a plain
    // literal would end.
    EXPECT_EQ(std::string(buf, sizeof buf), std::string("\xF1\0\xE7x", 4));
    AnsiToOemBuff(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string("\xA4\0\x87x", 4));
}

struct Utf8Case { const char* ansi; const char* utf8; };
void PrintTo(const Utf8Case& c, std::ostream* os) { PrintCaseName(os, c.utf8); }
class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, AnsiAndUtf8RoundTrip) {
    EXPECT_EQ(AnsiToUtf8(GetParam().ansi), GetParam().utf8);
    EXPECT_EQ(Utf8ToAnsi(GetParam().utf8), GetParam().ansi);
}
// Literals such as "\xF1" "a" are split because a hex escape takes in every hex digit that follows
// it.
INSTANTIATE_TEST_SUITE_P(CodePage, Utf8Test, ::testing::Values(
    Utf8Case{"plain", "plain"},
    Utf8Case{"Espa\xF1" "a", "Espa\xC3\xB1" "a"},
    Utf8Case{"\x80 5", "\xE2\x82\xAC 5"},
    Utf8Case{"\x93" "x\x94", "\xE2\x80\x9C" "x\xE2\x80\x9D"},
    Utf8Case{"\xFF\x9F", "\xC3\xBF\xC5\xB8"},
    Utf8Case{"", ""}));

TEST(CodePage, Utf8WithoutAnAnsiCharacterOrMalformedBecomesQuestionMark) {
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?");          // a CJK character
    // The mark stands for the whole sequence: four bytes give one "?", and reading resumes exactly
    // at the "!".
    EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80!"), "?!");    // an emoji
    EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");                // cut short
    EXPECT_EQ(Utf8ToAnsi("\xC0\xAF"), "?");              // overlong '/'
    EXPECT_EQ(Utf8ToAnsi("\x80x"), "?x");                // stray continuation
}

}  // namespace
