/*
 * Checks the conversion between component text and its binary stream, on small objects assembled
 * by hand. Root wraps a property list in one object A of class TA, Prop encodes a property and Raw
 * supplies the bytes of a number; the parameterized tests build on the same frame, in bytes or as
 * text. One group goes from binary to text and back, one only reads text, and one expects parser
 * errors naming a line. The expected bytes are little-endian, so Raw matches them only on a
 * little-endian host.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/rtl/CaseNames.h"
#include "platform/rtl/ComponentStreams.h"

namespace {

std::string Root(const std::string& props) {
    // The explicit length keeps the two closing zeros, which end the property list and then the
    // list of children. "A" is a literal of its own because it would otherwise be read as a
    // further hex digit of \x01.
    return std::string("TPF0\x02TA\x01" "A", 9) + props + std::string("\0\0", 2);
}
// The name's length goes into a single byte, so a name may have at most 255 characters. The value
// must already start with its tag.
std::string Prop(const std::string& name, const std::string& value) {
    return std::string(1, static_cast<char>(name.size())) + name + value;
}
// The width follows from T, so callers name the type where it matters: Raw<int64_t>(70000) gives
// eight bytes, while a bare 70000 would give only those of an int.
template <class T>
std::string Raw(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// Values the text form writes with a suffix or a keyword of its own; each must
// come back as the same bytes.
struct BinaryRoundTripCase {
    const char* what;
    std::string value;      // tag and data
    const char* text;       // the value as text
};
void PrintTo(const BinaryRoundTripCase& c, std::ostream* os) { PrintCaseName(os, c.what); }
class TextRoundTripTest : public ::testing::TestWithParam<BinaryRoundTripCase> {};

TEST_P(TextRoundTripTest, BinaryToTextToBinaryIsUnchanged) {
    std::string binary = Root(Prop("P", GetParam().value));
    std::string text = ObjectBinaryToText(binary);
    // The text is compared as well as the bytes, since a writer and a reader sharing the same
    // mistake would still round-trip.
    EXPECT_EQ(text, std::string("object A: TA\n  P = ") + GetParam().text + "\nend\n") << GetParam().what;
    EXPECT_EQ(ObjectTextToBinary(text), binary) << GetParam().what;
}

// Currency data counts ten-thousandths, so 12345678 reads 1234.5678c and 70000 drops its zeros to
// 7c. The extended case sets the lowest of 64 mantissa bits, 1 + 2^-63, which would vanish if the
// value passed through a double.
INSTANTIATE_TEST_SUITE_P(ComponentText, TextRoundTripTest, ::testing::Values(
    BinaryRoundTripCase{"single", "\x0F" + Raw(1.5f), " 1.50000000000000000000E+0000s"},
    BinaryRoundTripCase{"single, inexact", "\x0F" + Raw(0.1f), " 1.00000001490116119385E-0001s"},
    BinaryRoundTripCase{"currency", "\x10" + Raw<int64_t>(12345678), "1234.5678c"},
    BinaryRoundTripCase{"negative currency", "\x10" + Raw<int64_t>(-5000), "-0.5c"},
    BinaryRoundTripCase{"whole currency", "\x10" + Raw<int64_t>(70000), "7c"},
    BinaryRoundTripCase{"date", "\x11" + Raw(45000.25), " 4.50002500000000000000E+0004d"},
    BinaryRoundTripCase{"null", std::string("\x00", 1), "Null"},
    BinaryRoundTripCase{"collection item with an order value",
                        std::string("\x0E\x02\x05\x01\x01" "A\x02\x01\x00\x00", 10),
                        "<  \n    item [5]\n      A = 1\n    end>"},
    BinaryRoundTripCase{"extended beyond a double's precision",
                        "\x05" + std::string("\x01\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10),
                        " 1.00000000000000000011E+0000"},
    BinaryRoundTripCase{"64-bit integer", "\x13" + Raw<int64_t>(-9000000000LL), "-9000000000"}));

// Forms a text may hold that the writer never produces.
struct TextInputCase {
    const char* what;
    const char* value;     // as text
    std::string binary;    // tag and data expected
};
void PrintTo(const TextInputCase& c, std::ostream* os) { PrintCaseName(os, c.what); }
class TextInputTest : public ::testing::TestWithParam<TextInputCase> {};

TEST_P(TextInputTest, ReadsTheForm) {
    std::string text = std::string("object A: TA\n  P = ") + GetParam().value + "\nend\n";
    EXPECT_EQ(ObjectTextToBinary(text), Root(Prop("P", GetParam().binary))) << GetParam().what;
}

// Integers take the narrowest signed form that fits: $FF is 255, too large for one signed byte, so
// two are written. $FF00000F stays a 32-bit pattern although it exceeds the largest int32. Wide
// strings count UTF-16 units, so #128512 has length 2, the surrogates D83D and DE00.
INSTANTIATE_TEST_SUITE_P(ComponentText, TextInputTest, ::testing::Values(
    TextInputCase{"string continued over lines", "'ab' +\n    'cd' +\n    #33", "\x06\x05" "abcd!"},
    TextInputCase{"hexadecimal integer", "$FF", std::string("\x03\xFF\x00", 3)},
    TextInputCase{"hexadecimal colour pattern", "$FF00000F", "\x04" + Raw<int32_t>(static_cast<int32_t>(0xFF00000F))},
    TextInputCase{"hexadecimal character code", "#$41'b'", "\x06\x02" "Ab"},
    TextInputCase{"raw UTF-8 letter", "'\xC3\xA9'", "\x12" + Raw<int32_t>(1) + std::string("\xE9\x00", 2)},
    TextInputCase{"raw Windows-1252 letter", "'\xE9'", "\x12" + Raw<int32_t>(1) + std::string("\xE9\x00", 2)},
    TextInputCase{"plain float without decimals", "1E3", "\x05" + std::string("\x00\x00\x00\x00\x00\x00\x00\xFA\x08\x40", 10)},
    TextInputCase{"keywords without regard to case", "TRUE", "\x09"},
    TextInputCase{"character beyond the basic plane", "#128512",
                  "\x12" + Raw<int32_t>(2) + std::string("\x3D\xD8\x00\xDE", 4)}));

struct BadTextCase {
    const char* what;
    const char* text;
    const char* message;
};
void PrintTo(const BadTextCase& c, std::ostream* os) { PrintCaseName(os, c.what); }
class BadTextTest : public ::testing::TestWithParam<BadTextCase> {};

// An exception of another type is not caught here and fails the test too, so both the class and
// the full message are fixed.
TEST_P(BadTextTest, RefusedWithTheLine) {
    try {
        ObjectTextToBinary(GetParam().text);
        FAIL() << GetParam().what;
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message, GetParam().message) << GetParam().what;
    }
}

INSTANTIATE_TEST_SUITE_P(ComponentText, BadTextTest, ::testing::Values(
    BadTextCase{"no object", "thing A: TA\nend\n", "'OBJECT' expected on line 1"},
    BadTextCase{"missing end", "object A: TA\n  X = 1\n", "'END' expected on line 3"},
    BadTextCase{"missing equals", "object A: TA\n  X 1\nend\n", "'=' expected on line 2"},
    BadTextCase{"unterminated string", "object A: TA\n  X = 'abc\nend\n", "Unterminated string on line 2"},
    BadTextCase{"odd hex digits", "object A: TA\n  X = {\n    ABC}\nend\n", "Invalid binary value on line 2"},
    BadTextCase{"integer too large", "object A: TA\n  X = 99999999999999999999\nend\n",
                "Invalid integer: 99999999999999999999 on line 2"},
    BadTextCase{"item without end", "object A: TA\n  X = <\n    item\n  >\nend\n", "Identifier expected on line 4"}));

TEST(ComponentText, SkipsAByteOrderMark) {
    EXPECT_EQ(ObjectTextToBinary("\xEF\xBB\xBFobject A: TA\nend\n"), Root(""));
}

TEST(ComponentText, RefusesABinaryWithoutSignature) {
    EXPECT_THROW(ObjectBinaryToText(std::string("TPF1\x01" "A\x00\x00\x00", 8)), EInvalidImage);
    // An unknown value tag stops the conversion instead of guessing.
    EXPECT_THROW(ObjectBinaryToText(Root(Prop("P", "\x30"))), EReadError);
    // A truncated stream is a read error, never a read past the end.
    std::string whole = Root(Prop("P", "\x0C" + Raw<int32_t>(1000) + "abc"));
    // The value announces 1000 bytes, but only "abc" and the two closing zeros follow.
    EXPECT_THROW(ObjectBinaryToText(whole), EReadError);
}

TEST(ComponentText, StreamPositionsAreRespected) {
    // Conversions start at the input's position and append at the output's.
    std::string binary = Root(Prop("I", "\x02\x07"));
    TStringStream in("junk" + binary);
    // Four is the length of "junk", so reading begins at the signature.
    in.SetPosition(4);
    TStringStream out("head:");
    // Five is the length of "head:", so the text lands directly behind it.
    out.SetPosition(5);
    ObjectBinaryToText(in, out);
    EXPECT_EQ(out.DataString(), "head:object A: TA\n  I = 7\nend\n");
}

}  // namespace
