// dBASE III memo files laid out by hand: text ends with 1A 1A for other
// readers, and a memo an older writer ended with a single 1A is never
// rewritten in place past its own blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cb/Memo.h"

namespace fs = std::filesystem;

namespace {

class DbtFile : public ::testing::Test {
protected:
  void SetUp() override {
    path = fs::temp_directory_path() / ("zq_dbt3_" + std::to_string(::getpid()) + ".DBT");
    // Header block (next free block 3), block 1: 511 bytes and one 1A (a full
    // block), block 2: "next" ended by 1A 1A.
    std::string file(512 * 3, '\0');
    file[0] = 3;
    file.replace(512, 511, std::string(511, 'a'));
    file[1023] = '\x1a';
    file.replace(1024, 6, std::string("next\x1a\x1a", 6));
    std::ofstream(path, std::ios::binary) << file;
  }
  void TearDown() override { fs::remove(path); }
  std::string Bytes() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path path;
};

TEST_F(DbtFile, RewritesNeverSpillIntoTheNextMemoAndEndWithTwoMarks) {
  struct Case {
    size_t length;
    uint32_t block;  // where the new text must go
  } cases[] = {{511, 3}, {510, 1}, {4, 1}};
  for (const Case& c : cases) {
    SetUp();
    MemoFile memo;
    ASSERT_EQ(memo.Open(path.string(), MemoKind::Dbt3, false), 0);
    uint32_t block = 0;
    const std::string text(c.length, 'b');
    ASSERT_EQ(memo.Write(1, text, &block), 0);
    EXPECT_EQ(block, c.block) << c.length;
    std::string back;
    ASSERT_EQ(memo.Read(2, back), 0);
    EXPECT_EQ(back, "next") << c.length;
    ASSERT_EQ(memo.Read(block, back), 0);
    EXPECT_EQ(back, text);
    memo.Close();
    EXPECT_EQ(Bytes().substr(block * 512 + c.length, 2), "\x1a\x1a") << c.length;
  }
}

}  // namespace
