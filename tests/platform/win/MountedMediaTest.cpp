// Media mounted for the user become drives: each the first free letter from
// E: on in the order of their mount folders, a disc a CD drive and the
// others removable, named by their mount folder; a medium keeps its letter
// while mounted and frees it when it goes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"

namespace fs = std::filesystem;

namespace {

class MountedMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zq_media_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        // The drives folder holds C: and E: of its own.
        for (const char* d : {"/drives/C", "/drives/E", "/media/ana/DISC", "/media/ana/MY CARD", "/media/ana/STICK",
                              "/elsewhere/X"})
            fs::create_directories(root_ + d);
        const char* old = std::getenv("ZQ_DRIVES");
        hadDrives_ = old != nullptr;
        oldDrives_ = old ? old : "";
        setenv("ZQ_DRIVES", (root_ + "/drives").c_str(), 1);
    }
    void TearDown() override {
        MapMountedMediaFrom("", Roots());
        if (hadDrives_) setenv("ZQ_DRIVES", oldDrives_.c_str(), 1);
        else unsetenv("ZQ_DRIVES");
        fs::remove_all(root_);
    }
    std::vector<std::string> Roots() const { return {root_ + "/media/ana", "/mnt"}; }
    std::string Mount(const std::string& Device, const std::string& Folder, const std::string& Type) const {
        std::string escaped;
        for (char c : root_ + Folder) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        return Device + " " + escaped + " " + Type + " rw,nosuid 0 0\n";
    }
    std::string root_, oldDrives_;
    bool hadDrives_ = false;
};

TEST_F(MountedMediaTest, MediaTakeTheFreeLettersFromEOnAndKeepThemWhileMounted) {
    const std::string mounts = Mount("/dev/sdb1", "/media/ana/STICK", "vfat") + Mount("/dev/sr0", "/media/ana/DISC", "iso9660") +
                               Mount("/dev/sdc1", "/media/ana/MY CARD", "exfat") +
                               Mount("/dev/sdd1", "/elsewhere/X", "ext4") + "proc /proc proc rw 0 0\n";
    // E: is a folder of the drives folder: the media start at F:.
    EXPECT_EQ(MapMountedMediaFrom(mounts, Roots()), "FGH");
    EXPECT_EQ(GetDriveType("F:\\"), DRIVE_CDROM);
    EXPECT_EQ(GetDriveType("G:\\"), DRIVE_REMOVABLE);
    EXPECT_EQ(GetDriveType("E:\\"), DRIVE_FIXED);
    EXPECT_EQ(MountedMediumName('G'), "MY CARD");
    EXPECT_EQ(MountedMediumName('E'), "");
    EXPECT_EQ(DriveFolder('H'), root_ + "/media/ana/STICK");
    EXPECT_TRUE(DriveWritable('H'));
    EXPECT_EQ(MapPath("H:\\VL1A301.DIR"), root_ + "/media/ana/STICK/VL1A301.DIR");
    // The disc taken out: its letter is free again, the others keep theirs.
    const std::string later = Mount("/dev/sdb1", "/media/ana/STICK", "vfat") + Mount("/dev/sdc1", "/media/ana/MY CARD", "exfat");
    EXPECT_EQ(MapMountedMediaFrom(later, Roots()), "GH");
    EXPECT_FALSE(DriveExists('F'));
    EXPECT_EQ(DriveFolder('H'), root_ + "/media/ana/STICK");
}

TEST_F(MountedMediaTest, AMediumTheUserCannotEnterIsNoDrive) {
    fs::permissions(root_ + "/media/ana/STICK", fs::perms::none);
    const std::string mounts = Mount("/dev/sdb1", "/media/ana/STICK", "vfat");
    // root enters any folder: the check is the system's own.
    const bool entered = ::access((root_ + "/media/ana/STICK").c_str(), R_OK | X_OK) == 0;
    EXPECT_EQ(MapMountedMediaFrom(mounts, Roots()), entered ? "F" : "");
    fs::permissions(root_ + "/media/ana/STICK", fs::perms::owner_all);
}

}  // namespace
