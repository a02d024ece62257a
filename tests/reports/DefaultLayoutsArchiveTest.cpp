// A damaged default-layouts archive: an entry whose sizes do not hold
// together is refused with an error naming the archive and the entry, before
// anything of the size it claims is allocated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "reports/LlistatsMotorLlegirIfrZQ7.h"

namespace {

struct ZipCase {
  const char* what;
  const char* method;   // Python's zipfile constant
  const char* content;  // a Python expression for the entry's bytes
  long long claim;      // the uncompressed size written over the true one; -1 keeps it
  const char* error;    // part of the message; "" when the entry reads
};

class DamagedArchive : public ::testing::TestWithParam<ZipCase> {
protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zq_zip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "ZQROW");
    saved_ = DriveFolder('C');
    SetDriveFolder('C', root_.string());
  }
  void TearDown() override {
    SetDriveFolder('C', saved_);
    std::filesystem::remove_all(root_);
  }
  // Python's zipfile writes the archive; the size the entry claims is then
  // changed in its local header and in the central directory.
  void WriteArchive(const ZipCase& c) {
    std::ofstream(root_ / "make.py") << "import zipfile, struct, os\n"
                                        "p = 'ZQROW/VLlrm.zip'\n"
                                        "z = zipfile.ZipFile(p, 'w', zipfile." << c.method << ")\n"
                                        "z.writestr('vlbase01.docifr', " << c.content << ")\n"
                                        "z.close()\n"
                                        "claim = " << c.claim << "\n"
                                        "if claim >= 0:\n"
                                        "    b = bytearray(open(p, 'rb').read())\n"
                                        "    b[22:26] = struct.pack('<I', claim)\n"
                                        "    cd = b.find(b'PK\\x01\\x02')\n"
                                        "    b[cd + 24:cd + 28] = struct.pack('<I', claim)\n"
                                        "    open(p, 'wb').write(bytes(b))\n";
    std::string cmd = "cd '" + root_.string() + "' && python3 make.py";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::filesystem::path root_;
  std::string saved_;
};

TEST_P(DamagedArchive, SizesThatDoNotHoldTogetherAreRefused) {
  const auto& c = GetParam();
  WriteArchive(c);
  std::string data;
  if (!*c.error) {
    ASSERT_TRUE(ReadZipEntry(DefaultLayoutsArchive("VL"), "vlbase01.docifr", data));
    EXPECT_EQ(data.size(), size_t(c.claim < 0 ? 5000 : c.claim));
    return;
  }
  try {
    ReadZipEntry(DefaultLayoutsArchive("VL"), "vlbase01.docifr", data);
    ADD_FAILURE() << "read";
  } catch (const EConvertError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("C:\\ZQROW\\VLlrm.zip is damaged: its entry vlbase01.docifr"), std::string::npos) << m;
    EXPECT_NE(m.find(c.error), std::string::npos) << m;
  }
  EXPECT_TRUE(data.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchive,
    ::testing::Values(
        ZipCase{"Deflated", "ZIP_DEFLATED", "b'x' * 5000", -1, ""},
        ZipCase{"Stored", "ZIP_STORED", "b'x' * 5000", -1, ""},
        // 1 GB and nearly 4 GB claimed by a few dozen compressed bytes.
        ZipCase{"ClaimsAGigabyte", "ZIP_DEFLATED", "b'x' * 5000", 1LL << 30, "claims 1073741824 bytes from"},
        ZipCase{"ClaimsNearlyFourGigabytes", "ZIP_DEFLATED", "b'x' * 5000", 0xFFFFFFF0LL, "claims 4294967280"},
        // Random bytes hardly compress: the claim fits their compressed size
        // but no layout is that big.
        ZipCase{"ClaimsMoreThanALayoutHolds", "ZIP_DEFLATED", "os.urandom(70000)", (64LL << 20) + 1,
                "claims 67108865 bytes from"},
        // Claims within the bounds that the inflated bytes do not match.
        ZipCase{"ClaimsMoreThanItInflatesTo", "ZIP_DEFLATED", "b'x' * 5000", 6000,
                "does not inflate to the 6000 bytes it claims"},
        ZipCase{"ClaimsLessThanItInflatesTo", "ZIP_DEFLATED", "b'x' * 5000", 10,
                "does not inflate to the 10 bytes it claims"},
        ZipCase{"StoredWithTwoSizes", "ZIP_STORED", "b'x' * 5000", 6000, "is stored with two sizes"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
