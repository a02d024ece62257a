// Clipper NTX indexes read for the table converter.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Ntx.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

// Each byte is taken as unsigned char so that values from 0x80 up are not sign-extended: "%02X"
// then writes exactly two digits, which fit b[3] with the terminator.
std::string Hex(const std::string& s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

// The order comes from comparing position by position, with no sorting on either side. Column 1 of
// a dump row is the record number and column 3 the key in hexadecimal. The sizes must match first,
// since both lists are indexed by the same i.
TEST(Ntx, WalksTheTagInTheOrderAndWithTheKeysDumped) {
  std::string base = cbtest::DataDir() + "/codebase-written/";
  NtxIndex ntx;
  ASSERT_EQ(ntx.Open(base + "CL_CODI.NTX"), 0);
  EXPECT_EQ(ntx.Expression(), "CODI");
  EXPECT_EQ(ntx.KeyLength(), 10);
  std::vector<std::pair<std::string, uint32_t>> entries;
  ASSERT_EQ(ntx.Entries(entries), 0);
  auto rows = cbtest::ReadDump(base + "CL_BIG_tag_CL_CODI.txt");
  ASSERT_EQ(entries.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(entries[i].second, std::stoul(rows[i][1])) << i;
    // Trailing zero bytes are cut two digits at a time, so "413000" becomes "4130" and the 0 that
    // belongs to 30 stays.
    std::string key = Hex(entries[i].first);
    while (key.size() >= 2 && key.compare(key.size() - 2, 2, "00") == 0) key.resize(key.size() - 2);
    EXPECT_EQ(key, rows[i][3]) << i;
  }
}

enum class NtxDamage { Signature, RootPastEnd, CountTooBig, ChildLoop, ItemOffsetPastPage };

class NtxDamageTest : public ::testing::TestWithParam<NtxDamage> {};

TEST_P(NtxDamageTest, GivesAnErrorNotACrashOrHang) {
  auto dir = cbtest::ScratchDir("ntxdamage");
  std::string path = cbtest::CopyFixture("codebase-written/CL_CODI.NTX", dir);
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Writes the low byte first. The seek is also what lets one fstream change from reading to
  // writing.
  auto put16 = [&](std::streamoff at, uint16_t v) {
    f.seekp(at);
    char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    f.write(b, 2);
  };
  // The top byte is widened before the shift, because 0x80 or more shifted by 24 does not fit a
  // signed int.
  auto get32 = [&](std::streamoff at) {
    f.seekg(at);
    unsigned char b[4];
    f.read(reinterpret_cast<char*>(b), 4);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  };
  uint32_t root = get32(4);
  switch (GetParam()) {
    case NtxDamage::Signature: put16(0, 0x4141); break;
    // The two halves together make the offset 0x7FFF0000.
    case NtxDamage::RootPastEnd: put16(4, 0); put16(6, 0x7FFF); break;
    case NtxDamage::CountTooBig: put16(root, 0xFFFF); break;
    case NtxDamage::ChildLoop: {
      // The first item's child points back at the root.
      f.seekg(root + 2);
      unsigned char b[2];
      f.read(reinterpret_cast<char*>(b), 2);
      uint16_t at = static_cast<uint16_t>(b[0] | (b[1] << 8));
      put16(root + at, static_cast<uint16_t>(root & 0xFFFF));
      put16(root + at + 2, static_cast<uint16_t>(root >> 16));
      break;
    }
    case NtxDamage::ItemOffsetPastPage: put16(root + 2, 1020); break;
  }
  // Closing flushes the changed bytes; without it Open could still read the undamaged file.
  f.close();
  NtxIndex ntx;
  int rc = ntx.Open(path);
  // Damage may be noticed on opening or only while walking the pages, so either call may give the
  // negative code.
  if (rc == 0) {
    std::vector<std::pair<std::string, uint32_t>> entries;
    rc = ntx.Entries(entries);
  }
  EXPECT_LT(rc, 0);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Damage, NtxDamageTest,
                         ::testing::Values(NtxDamage::Signature, NtxDamage::RootPastEnd, NtxDamage::CountTooBig,
                                           NtxDamage::ChildLoop, NtxDamage::ItemOffsetPastPage));

}  // namespace
