// The calculator driven key by key: display, paper roll, percentages,
// conversions between pesetas and euros, overflow, and its position file.
#include "controls/windows/ZQ7Calc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own calculator, beep count and data directory named after the process, so no
// position file passes from one test to the next.
class Calculator : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Application) {
            // The application is static because it must outlive the single test that happens to
            // create it.
            static TApplication app;
            app.Initialize();
        }
        BeepHook = [this](unsigned) { ++beeps; };
        // The globals are set up first and then pointed at the test directory, all before the
        // calculator is built, because its constructor already reads the position file.
        InitZQ7GLOB();
        dir = fs::temp_directory_path() / ("zq7calc_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ZQ7GLOB->DataRoot = dir.string() + "/";
        ZQ7GLOB->UserLetter = 'B';
        calc = std::make_unique<TTCalc>(nullptr);
        calc->Rate = EurosToPesetas(Currency::FromInt(1));
    }
    void TearDown() override {
        // The calculator goes before the hook, the directory and the globals it works with. The
        // hook captures this fixture, so it must not stay set after the test.
        calc.reset();
        BeepHook = nullptr;
        fs::remove_all(dir);
        InitZQ7GLOB();
    }
    void Keys(const std::string& keys) {
        for (char k : keys) calc->GestioCaracter(k);
    }
    // Builds a paper line: the amount right-aligned in 20 columns, a space and the mark, so "5"
    // gets 19 spaces in front. An amount over 20 characters would make the unsigned subtraction
    // wrap.
    std::string Line(const std::string& amount, char mark) {
        return std::string(20 - amount.size(), ' ') + amount + " " + mark;
    }
    int beeps = 0;
    fs::path dir;
    std::unique_ptr<TTCalc> calc;
};

TEST_F(Calculator, TypingShowsTheNumberAndBeepsAtItsLimits) {
    Keys("12,5");
    EXPECT_EQ(calc->LabelText(), "12,5");
    Keys(",");
    EXPECT_EQ(beeps, 1) << "a second separator";
    // The refused separator left 12,5 as it was, so these three digits bring it to four decimals,
    // the most accepted.
    Keys("123");
    EXPECT_EQ(calc->DisplayText(), "12,5123");
    Keys("9");
    EXPECT_EQ(beeps, 2) << "a fifth decimal";
    calc->ClearDisplay();
    Keys("12345678901");
    EXPECT_EQ(calc->LabelText(), "12.345.678.901");
    Keys("2");
    EXPECT_EQ(beeps, 3) << "a twelfth digit";
    // The refused twelfth digit was not stored, so two backspaces take 11 digits down to 9.
    Keys("\b\b");
    EXPECT_EQ(calc->DisplayText(), "123456789");
    calc->ClearDisplay();
    Keys("7,5\b");
    EXPECT_EQ(calc->DisplayText(), "7") << "the separator goes with the last decimal";
    // A point typed as a key counts as the decimal separator and is shown as a comma.
    Keys("1.");
    EXPECT_EQ(calc->LabelText(), "71,");
}

TEST_F(Calculator, SumPrintsThePaperAndTwoEqualsAccept) {
    Keys("5+3=");
    EXPECT_EQ(calc->LabelText(), "8");
    EXPECT_EQ(calc->Paper(), (std::vector<std::string>{Line("5", '+'), Line("3", '='), Line("8", 'T'), " "}));
    EXPECT_EQ(calc->EntryState(), 2);
    EXPECT_EQ(calc->PendingOperator(), '+') << "the operator stays after a total";
    EXPECT_EQ(calc->ModalResult, mrNone);
    // Return acts as a second equals: in the state left by a total it accepts the result instead
    // of calculating again.
    Keys("\r");
    EXPECT_EQ(calc->ModalResult, mrOk);
    EXPECT_EQ(ValCurrency(calc->DisplayText()), Currency::FromInt(8));
}

TEST_F(Calculator, ResultsOfKeySequences) {
    struct Case { const char* keys; const char* display; };
    // The percent key finishes the operation without an equals: 200+10% adds 10% of 200, giving
    // 220, and 200/50% divides by 0,5, giving 400. Chains run from left to right. Eleven digits
    // still fit, but 99999999999*10 needs twelve and ends in Error, as a division by zero does.
    const Case cases[] = {
        {"200+10%", "220"},  {"200-10%", "180"},  {"200*10%", "20"},   {"200/50%", "400"},
        {"7/2=", "3,5"},     {"2*3*4=", "24"},    {"10-4=", "6"},      {"-5+2=", "-3"},
        {"1,5*1,5=", "2,25"}, {"5=", "5"},        {"5+=", "5"},       {"7/0=", "Error"},
        {"1E", "166,386"},   {"166,386P", "1"},   {"99999999999*10=", "Error"}, {"99999999999=", "99999999999"},
    };
    for (const Case& c : cases) {
        // One calculator serves all the cases, so the operator and total of the last one must be
        // cleared first.
        calc->ClearAll();
        Keys(c.keys);
        EXPECT_EQ(calc->DisplayText(), c.display) << c.keys;
        if (std::string(c.display) == "Error") {
            EXPECT_EQ(calc->Accumulator(), 0) << c.keys;
        }
    }
}

TEST_F(Calculator, MinusStartsANegativeNumberOnlyOnce) {
    Keys("-");
    EXPECT_EQ(calc->LabelText(), "-");
    EXPECT_EQ(beeps, 0);
    Keys("-");
    EXPECT_EQ(beeps, 1);
    // The refused second minus leaves the first in place, so 4 is entered as -4 and doubled to -8.
    Keys("4*2=");
    EXPECT_EQ(calc->DisplayText(), "-8");
}

TEST_F(Calculator, EqualsOnZeroClosesWithCancel) {
    Keys("==");
    EXPECT_EQ(calc->ModalResult, mrCancel);
    // The result is reset so that the check after Escape cannot pass on the value left by the
    // equals keys.
    calc->ModalResult = mrNone;
    Keys("\x1b");
    EXPECT_EQ(calc->ModalResult, mrCancel);
}

TEST_F(Calculator, ConversionKeysLeaveTheOperationAlone) {
    Keys("2+");
    // Only the display is emptied; the pending plus has to survive this and both conversions.
    calc->ClearDisplay();
    Keys("1");
    calc->SpeedButton2Click();
    EXPECT_EQ(calc->DisplayText(), "166,386");
    EXPECT_EQ(calc->PendingOperator(), '+');
    calc->SpeedButton1Click();
    EXPECT_EQ(calc->DisplayText(), "1");
}

TEST_F(Calculator, PositionFileKeepsTheWindowsPlaceAsAFractionOfTheScreen) {
    // The B in the name is the user letter set in SetUp.
    const std::string file = (dir / "zq7pcalB.TXT").string();
    calc->FormClose();
    EXPECT_FALSE(fs::exists(file)) << "not moved: nothing written";
    // The file holds fractions of the screen, so the 50000 expected below depends on the size of
    // the screen the test runs on.
    calc->SetBounds(512, 384, calc->Width(), calc->Height());
    calc->FormClose();
    // Binary mode keeps the CR LF line ends as they were written, so they are compared too.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "PARAMETROS CALCULADORA V1\r\n50000\r\n50000\r\n");
    TTCalc again(nullptr);
    EXPECT_EQ(again.Left(), 512);
    EXPECT_EQ(again.Top(), 384);
    // Only the heading differs from the valid file, so it alone can make the position be ignored.
    // The temporary stream closes at the end of this statement, before the next calculator reads
    // the file.
    std::ofstream(file, std::ios::binary) << "OTRA COSA\r\n50000\r\n50000\r\n";
    TTCalc other(nullptr);
    EXPECT_NE(other.Left(), 512);
}

}  // namespace

namespace {

// The painted window: silver display with the result at its right, keys on
// the shadow face. ZQ_SCREENSHOT_DIR keeps the picture.
TEST_F(Calculator, PaintsDisplayPaperAndKeys) {
    Keys("1234,5+3=");
    calc->Show();
    // Pending show and paint events are handled before the window is grabbed.
    QApplication::processEvents();
    QImage shot = calc->Handle()->grab().toImage();
    ASSERT_EQ(shot.width(), 274);
    ASSERT_EQ(shot.height(), 456);
    EXPECT_EQ(shot.pixelColor(20, 230), QColor(0xC0, 0xC0, 0xC0)) << "display background";
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(Qt::white)) << "paper roll";
    // The digits' exact place depends on the font, so one dark pixel anywhere in the area is
    // enough; the silver behind them has a lightness of 192, far above the limit of 60.
    bool dark = false;   // the result's digits at the right end of the display
    for (int x = 200; x < 258 && !dark; ++x)
        for (int y = 207; y < 238 && !dark; ++y) dark = shot.pixelColor(x, y).lightness() < 60;
    EXPECT_TRUE(dark);
    if (const char* out = std::getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(out) + "/calculator.png");
    calc->Hide();
}

}  // namespace
