// Stored component records read without a class to read them into.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "listing/IFRRecords.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"

namespace {

// Decodes one value laid out as a reader meets it: a type byte, then its payload. The stream is
// rewound first so reading starts at the type byte.
tStoredValue ValueOf(const std::string& bytes) {
    TStringStream s(bytes);
    s.SetPosition(0);
    TReader r(s);
    return ReadStoredValue(r);
}

TEST(StoredRecords, FloatsWithoutAnIntegerGiveZero) {
    struct Case { const char* name; std::string ext; double expected; int64_t asInt; };
    // 80-bit extended: 8 bytes of mantissa, then sign and exponent.
    const Case cases[] = {
        {"1.5", std::string("\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x3F", 10), 1.5, 1},
        {"-2.0", std::string("\x00\x00\x00\x00\x00\x00\x00\x80\x00\xC0", 10), -2.0, -2},
        {"NaN", std::string("\x00\x00\x00\x00\x00\x00\x00\xC0\xFF\x7F", 10), NAN, 0},
        {"infinity", std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x7F", 10), INFINITY, 0},
        {"1e30", std::string("\x00\x00\x00\x00\x00\x00\x00\x80\x62\x40", 10), 0, 0},
    };
    for (auto& c : cases) {
        // Type byte 5 announces an extended. For 1.5 the mantissa C000000000000000 with exponent
        // 3FFF gives 1.5, and the integer drops the fraction to 1.
        tStoredValue v = ValueOf(std::string("\x05", 1) + c.ext);
        EXPECT_EQ(v.Int, c.asInt) << c.name;
        // An expected 0 marks the row whose Float is not compared: its bytes hold 2^99, too large
        // for 64 bits, so only Int is checked. NaN and infinity are skipped too.
        if (c.expected != 0 && std::isfinite(c.expected)) {
            EXPECT_DOUBLE_EQ(v.Float, c.expected) << c.name;
        }
    }
}

TEST(StoredRecords, PropertiesByName) {
    std::string record = ObjectTextToBinary(
        "object A: TAliasDef\n  Alias = 'CLIENTES'\n  Taula = Taula1\n  Activa = True\n  Tag = 3\n"
        "  Filtre.Strings = (\n    'X > 1'\n    'Y')\nend\n");
    TStringStream s(record);
    // Skips the four-byte TPF0 signature, so the reader starts at the component itself.
    s.SetPosition(4);
    TReader r(s);
    tStoredComponent c;
    ReadStoredComponent(r, c, 0, 10);
    EXPECT_EQ(c.ClassName, "TAliasDef");
    EXPECT_EQ(c.Name, "A");
    // Lower case on purpose: the lookup ignores case.
    EXPECT_EQ(c.Text("alias"), "CLIENTES");
    EXPECT_EQ(c.Text("Taula"), "Taula1");
    EXPECT_TRUE(c.Bool("Activa", false));
    EXPECT_EQ(c.Int("Tag", 0), 3);
    // Stored as Filtre.Strings, but asked for without the suffix.
    EXPECT_EQ(c.Lines("Filtre").size(), 2u);
    EXPECT_EQ(c.Int("Missing", 9), 9);
}

}  // namespace
