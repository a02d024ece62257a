// The company choice's rules: product names and the remembered data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "transfer/TRComu.h"
#include "transfer/windows/TREMPL.h"

namespace {

namespace fs = std::filesystem;

TEST(ProductDisplayName, ByTheFirstTwoLettersInAnyCase) {
    // Only two letters count, so KTX is found by KT. Unknown codes and those shorter than two
    // letters give an empty name.
    const struct {
        const char* code;
        const char* name;
    } cases[] = {{"VL", "VELMORA"}, {"vl", "VELMORA"}, {"KTX", "DRAVONE"}, {"PD", "NORBELA"},
                 {"ZW", "TOLVANEXIS"}, {"HJ", "TASKOREP"}, {"XX", ""}, {"", ""}, {"V", ""}};
    for (const auto& c : cases) EXPECT_EQ(ProductDisplayName(c.code), c.name) << c.code;
}

// Two scratch folders play the drives C and F, which lets a test see how a vanished folder is
// treated on each kind of drive.
class RememberedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        InitZQ7GLOB();
        // The process number keeps test programs running at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() / ("zq-trempl-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "C/KORVO/DATOS");
        fs::create_directories(root_ / "C/KORVO/EMP2");
        fs::create_directories(root_ / "F");
        // This file makes F a removable drive; C has none and counts as fixed.
        std::ofstream(root_ / "F/.zq-drive-type") << "removable";
        SetDriveFolder('C', (root_ / "C").string());
        SetDriveFolder('F', (root_ / "F").string());
        ZQ7GLOB->DataRoot = "C:\\KORVO\\";
    }
    void TearDown() override {
        // The drive letters are released before their folders are deleted.
        SetDriveFolder('C', "");
        SetDriveFolder('F', "");
        fs::remove_all(root_);
        InitZQ7GLOB();
    }
    // Replaces the earlier text, so each call is the only remembered folder.
    void Remember(const std::string& text) { std::ofstream(root_ / "C/KORVO/TRANSVL.TXT", std::ios::binary) << text; }
    fs::path root_;
};

// Without a file the default is DATOS under the data root. A remembered folder missing on C gives
// the root itself, without its final backslash.
TEST_F(RememberedFolder, FileDefaultAndVanishedFolder) {
    EXPECT_EQ(InitialDataFolder("TRANSVL"), "C:\\KORVO\\DATOS\\");   // no file
    Remember("C:\\KORVO\\EMP2\\");
    EXPECT_EQ(InitialDataFolder("TRANSVL"), "C:\\KORVO\\EMP2\\");
    Remember("C:\\KORVO\\GONE\\");
    EXPECT_EQ(InitialDataFolder("TRANSVL"), "C:\\KORVO");   // gone from a fixed drive
    Remember("F:\\NOT\\THERE\\");
    EXPECT_EQ(InitialDataFolder("TRANSVL"), "F:\\NOT\\THERE\\");   // a removable drive is trusted
}

}  // namespace
