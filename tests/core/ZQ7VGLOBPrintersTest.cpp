// The user's printer settings: names without port, the users table's printer
// fields, the configuration and its device mode, the display texts.
#include "core/ZQ7VGLOBPrinters.h"

#include <gtest/gtest.h>

#include "tests/core/CoreWindowsFixture.h"
#include "tests/expr/RowsDataSet.h"

namespace {

// A printer name as the system reports it and the name that must remain.
struct BaseNameCase {
    const char* name;
    const char* base;
};
class PrinterBaseNames : public ::testing::TestWithParam<BaseNameCase> {};
// Both suffixes can occur together: "Oficina on NE01: en la sesi\xF3n 12" loses the session part
// and the port. A name without either, or an empty one, comes back unchanged.
TEST_P(PrinterBaseNames, PortAndSessionPartsGo) { EXPECT_EQ(PrinterBaseName(GetParam().name), GetParam().base); }
// \xF3 is the single-byte accented o, so these names are not UTF-8. The escape ends by itself
// before the n, which is not a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Names, PrinterBaseNames,
    ::testing::Values(BaseNameCase{"HP LaserJet on LPT1:", "HP LaserJet"},
                      BaseNameCase{"Oficina en la sesi\xF3n 3", "Oficina"},
                      BaseNameCase{"Oficina on NE01: en la sesi\xF3n 12", "Oficina"},
                      BaseNameCase{"Print on demand on LPT2:", "Print on demand"},   // the last " on " counts
                      BaseNameCase{"ZQ-PDF", "ZQ-PDF"}, BaseNameCase{"", ""}));

// One character for each flag, in the order of the members: "10" sets the first, "01" the second.
// A missing character counts as off, encoding keeps the leading zero, and an unknown code has an
// empty caption.
TEST(FontStyles, CodesAndStyles) {
    EXPECT_EQ(DecodeFontStyle("10"), (TZQ7FontStyle{true, false}));
    EXPECT_EQ(DecodeFontStyle("01"), (TZQ7FontStyle{false, true}));
    EXPECT_EQ(DecodeFontStyle(""), (TZQ7FontStyle{false, false}));
    EXPECT_EQ(EncodeFontStyle({true, true}), "11");
    EXPECT_EQ(EncodeFontStyle({false, true}), "01");
    EXPECT_EQ(FontStyleCaption("00"), "");
    EXPECT_EQ(FontStyleCaption("xx"), "");
}

// Replaces the system's printer list with three names, one of them without a port, and starts each
// test from a fresh ZQ7GLOB.
class PrinterSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitZQ7GLOB();
        PrinterServices.PrinterNames = [] {
            return std::vector<std::string>{"Oficina on LPT1:", "Etiquetas on USB001", "ZQ-PDF"};
        };
        PrinterServices.CurrentPrinterName = [] { return std::string("Oficina on LPT1:"); };
    }
    void TearDown() override {
        // Hooks set by a test may refer to its locals, so they must not outlive it.
        PrinterServices = {};
        InitZQ7GLOB();
    }
};

// Index 1 reads the fields ending in _2, while index 0 reads the names without a suffix. Margins
// are texts, so " 12" has to be read past its blank and "-3" with its sign.
TEST_F(PrinterSettingsTest, UsersTableFieldsOfTheSecondPrinter) {
    using C = TRowsDataSet::TColumn;
    // Values follow the order of the columns, so a column added here needs its value at the same
    // place in the row.
    TRowsDataSet users(nullptr,
                       {C{"U_NOMIMP_2", ftString, 40}, C{"U_MARIZ_2", ftString, 5}, C{"U_MARSU_2", ftString, 5},
                        C{"U_TXGR_2", ftString, 1}, C{"U_IM_COL_2", ftString, 1}, C{"U_IDLIS_2", ftString, 2},
                        C{"U_FONTXT_2", ftString, 30}, C{"U_PAUTA_2", ftString, 1}},
                       {{Variant(std::string("Etiquetas")), Variant(std::string(" 12")), Variant(std::string("-3")),
                         Variant(std::string("t")), Variant(std::string("N")), Variant(std::string("  ")),
                         Variant(std::string("Courier")), Variant(std::string("N"))}});
    users.Open();
    LoadUserPrinterSettings(1, users);
    const TZQ7DefImpre& d = ZQ7GLOB->PrinterSettings[1];
    EXPECT_EQ(d.PrinterName, "Etiquetas");
    EXPECT_EQ(d.MarIz, 12);
    EXPECT_EQ(d.MarSu, -3);
    EXPECT_TRUE(d.TextMode);            // "t" upper-cased
    EXPECT_FALSE(d.Colour);
    EXPECT_EQ(d.ListingLanguage, 1);    // empty field
    EXPECT_TRUE(d.Letterhead);          // field missing
    EXPECT_FALSE(d.RuledPaper);
    EXPECT_EQ(d.TextFont, "Courier");
    EXPECT_EQ(ZQ7GLOB->PrinterSettings[0].PrinterName, "");   // the main printer untouched

    // A printer no longer installed is forgotten.
    TRowsDataSet gone(nullptr, {C{"U_NOMIMP", ftString, 40}, C{"U_IDLIS", ftString, 2}},
                      {{Variant(std::string("Antigua")), Variant(std::string("3"))}});
    // "Antigua" is not in the fixture's printer list, so the name is dropped, yet the rest of the
    // row is still read and the language becomes 3.
    gone.Open();
    LoadUserPrinterSettings(0, gone);
    EXPECT_EQ(ZQ7GLOB->PrinterSettings[0].PrinterName, "");
    EXPECT_EQ(ZQ7GLOB->PrinterSettings[0].ListingLanguage, 3);
}

// The answer is a name without port in both ways: a given name loses its port, and an empty one is
// replaced by the current printer, "Oficina on LPT1:", which gives "Oficina". With no current
// printer either, the result is empty.
TEST_F(PrinterSettingsTest, ResolveNameFallsBackOnTheCurrentPrinter) {
    EXPECT_EQ(ResolvePrinterName("Etiquetas on USB001"), "Etiquetas");
    EXPECT_EQ(ResolvePrinterName(""), "Oficina");
    PrinterServices.CurrentPrinterName = [] { return std::string(); };
    EXPECT_EQ(ResolvePrinterName(""), "");
}

// The standard fields go to any printer, but the driver's private bytes mean something to their
// own driver alone. They are copied when the device names agree and both blocks have the same
// size.
TEST_F(PrinterSettingsTest, DriverBytesGoBackOnlyToTheirOwnPrinter) {
    TZQ1ConfiguracioImpressora c;
    c.DeviceName = "Oficina";
    c.Orientation = 2;
    c.PaperSize = 256;
    // Tenths of a millimetre, as in the Windows DEVMODE: 2794 is 279.4 mm, or 11 inches.
    c.PaperLength = 2794;
    c.PaperWidth = 2100;
    c.Copies = 3;
    c.Collate = 1;
    c.DevMode = {1, 2, 3};
    TZQ7DevMode dm;
    // A high byte is set to show that it survives: orientation 2 replaces the low byte and 0x0101
    // becomes 0x0102.
    dm.dmOrientation = 0x0101;
    dm.DriverExtra = {9, 9, 9};
    // Another printer than the one configured: the paper and the copies arrive, and the three
    // bytes of 9 stay.
    PrinterConfigToDevMode(c, dm, "Etiquetas");
    EXPECT_EQ(dm.dmOrientation, 0x0102);   // the low byte only
    EXPECT_EQ(dm.dmPaperSize, 256);
    EXPECT_EQ(dm.dmPaperLength, 2794);
    EXPECT_EQ(dm.dmCopies, 3);
    EXPECT_EQ(dm.DriverExtra, (std::vector<uint8_t>{9, 9, 9}));
    PrinterConfigToDevMode(c, dm, "Oficina");
    EXPECT_EQ(dm.DriverExtra, (std::vector<uint8_t>{1, 2, 3}));
    dm.DriverExtra = {9, 9};   // another size: left alone
    PrinterConfigToDevMode(c, dm, "Oficina");
    EXPECT_EQ(dm.DriverExtra, (std::vector<uint8_t>{9, 9}));
}

// The configuration carries the settings of its device. Moving to another device fetches the saved
// settings of that printer, while naming the same device again must not overwrite what the user
// has changed.
TEST_F(PrinterSettingsTest, ChangedDeviceBringsThatPrintersSettings) {
    ZQ7GLOB->PrinterSettings[0].PrinterName = "Oficina";
    ZQ7GLOB->PrinterSettings[0].MarIz = 1;
    ZQ7GLOB->PrinterSettings[1].PrinterName = "Etiquetas";
    ZQ7GLOB->PrinterSettings[1].MarIz = 2;
    TZQ1ConfiguracioImpressora c;
    c.DeviceName = "Oficina";
    // Differs from the saved margin of 1, so that keeping the settings and loading them again give
    // different results.
    c.Settings.MarIz = 7;
    TZQ7DevMode dm;
    dm.dmCopies = 2;
    dm.DriverExtra = {5};
    DevModeToPrinterConfig(dm, "Oficina", c);   // same printer: settings kept
    EXPECT_EQ(c.Settings.MarIz, 7);
    EXPECT_EQ(c.Copies, 2);
    EXPECT_EQ(c.DevMode, (std::vector<uint8_t>{5}));
    // The saved name has no port, so the match with entry 1 works on the base name and brings its
    // margin of 2.
    DevModeToPrinterConfig(dm, "Etiquetas on USB001", c);
    EXPECT_EQ(c.Settings.MarIz, 2);
    DevModeToPrinterConfig(dm, "Etiquetas on USB001", c);
    EXPECT_EQ(c.Settings.MarIz, 2);
    DevModeToPrinterConfig(dm, "ZQ-PDF", c);   // neither: the main printer's
    EXPECT_EQ(c.Settings.MarIz, 1);
    // A name of 200 characters is cut to the length that a device name may have.
    DevModeToPrinterConfig(dm, std::string(200, 'P'), c);
    EXPECT_EQ(c.DeviceName.size(), DeviceNameLength);
}

TEST_F(PrinterSettingsTest, LoadFromPrinterReadsTheUsersPrinter) {
    ZQ7GLOB->PrinterSettings[1].PrinterName = "Etiquetas";
    ZQ7GLOB->PrinterSettings[1].MarSu = 4;
    std::string asked;
    // Stands in for the driver and notes the name it was asked for. The saved "Etiquetas" has to
    // arrive with its port, as the installed list gives it.
    PrinterServices.ReadDevMode = [&](const std::string& Name, TZQ7DevMode& DevMode) {
        asked = Name;
        DevMode.dmDeviceName = Name;
        DevMode.dmOrientation = 2;
        return true;
    };
    TZQ1ConfiguracioImpressora c;
    LoadPrinterConfigFromPrinter(c, 1);
    EXPECT_EQ(asked, "Etiquetas on USB001");
    EXPECT_EQ(c.DeviceName, "Etiquetas on USB001");
    EXPECT_EQ(c.Orientation, 2);
    EXPECT_EQ(c.Settings.MarSu, 4);
    // A failed read must leave the configuration without a device name, which is how
    // GetPrinterConfigInfo recognises that there is no printer.
    PrinterServices.ReadDevMode = [](const std::string&, TZQ7DevMode&) { return false; };
    TZQ1ConfiguracioImpressora none;
    LoadPrinterConfigFromPrinter(none, 1);
    EXPECT_EQ(none.DeviceName, "");
}

// Does without the printer hooks, since the display texts come from the configuration and the
// numbered texts alone.
class PrinterInfoTest : public corewin::CoreWindowsTest {};

TEST_F(PrinterInfoTest, DisplayTextsOfTheConfiguration) {
    LoadTexts({{646, "Vertical"}, {647, "Apaisado"}, {40313, "Otro"}, {40316, "Continuo 11"}, {40329, "A4"},
               {662, "Baja"}, {665, " ppp"}});
    TZQ1ConfiguracioImpressora c;
    EXPECT_EQ(GetPrinterConfigInfo(c).Paper, "");   // no printer: nothing
    c.DeviceName = "Oficina on LPT1:";
    c.Orientation = 1;
    c.PaperSize = 9;
    // Named qualities are negative in the Windows DEVMODE, and the field is unsigned, so -2 is
    // stored as 65534 and must be recognised as the low quality. A positive value such as 600 is a
    // resolution and is shown with " ppp" after it.
    c.PrintQuality = static_cast<uint16_t>(-2);
    TZQ1InfoPrinter i = GetPrinterConfigInfo(c);
    EXPECT_EQ(i.PrinterName, "Oficina");
    EXPECT_EQ(i.Orientation, "Vertical");
    EXPECT_EQ(i.Paper, "A4");
    EXPECT_EQ(i.Quality, "Baja");
    c.Orientation = 2;
    c.PaperSize = 256;
    c.PaperLength = 2794;
    c.PaperWidth = 2159;
    c.PrintQuality = 600;
    i = GetPrinterConfigInfo(c);
    EXPECT_EQ(i.Orientation, "Apaisado");
    EXPECT_EQ(i.Paper, "Continuo 11");
    EXPECT_EQ(i.Quality, "600 ppp");
    // The paper stays at the custom size 256 and just the length changes, so it is the length that
    // tells the known continuous form from "Otro".
    c.PaperLength = 1234;
    EXPECT_EQ(GetPrinterConfigInfo(c).Paper, "Otro");
}

}  // namespace
