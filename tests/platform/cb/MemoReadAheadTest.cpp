// Memos read through the window a buffered reader keeps: texts across the
// window's edge and longer than it read whole, and a memo rewritten by the
// same handle reads back new.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cb/CbCodes.h"
#include "platform/cb/Engine.h"
#include "tests/platform/cb/CbTestUtil.h"

namespace {

std::string Text(size_t n, char first) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = char(first + i % 23);
  return s;
}

std::string MemoOf(CbTable* d, long rec) {
  EXPECT_EQ(d4goLow(d, rec, 0), 0);
  CbFieldH* f = d4field(d, "NOTES");
  const long len = f4memoLen(f);
  EXPECT_GE(len, 0) << rec;
  const char* p = f4memoPtr(f);
  return len > 0 && p ? std::string(p, size_t(len)) : std::string();
}

TEST(MemoReadAhead, ReadsWholeMemosAcrossAndBeyondTheWindow) {
  auto dir = cbtest::ScratchDir("memowindow");
  const std::string path = (dir / "M.DBF").string();
  // sizes around the 64 KB window: a memo across its edge, one longer than
  // it, small ones between and an empty one
  const std::vector<size_t> sizes = {100, 65000, 300, 70000, 0, 1, 131072, 4000, 65528, 9};
  std::vector<std::string> texts;
  {
    CbContext* c = code4initP();
    char n1[] = "CODI", n2[] = "NOTES";
    CbFieldInfo fields[] = {{n1, 'C', 4, 0, 0}, {n2, 'M', 10, 0, 0}, {}};
    CbTable* d = d4create(c, path.c_str(), fields, nullptr);
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < sizes.size(); ++i) {
      texts.push_back(Text(sizes[i], char('A' + i)));
      ASSERT_EQ(d4appendStart(d, 0), 0);
      f4assign(d4field(d, "CODI"), std::to_string(i).c_str());
      ASSERT_EQ(f4memoAssignN(d4field(d, "NOTES"), texts.back().data(), unsigned(texts.back().size())), 0);
      ASSERT_EQ(d4append(d), 0);
    }
    d4close(d);
    code4initUndo(c);
  }
  for (int pass = 0; pass < 2; ++pass) {
    CbContext* c = code4initP();
    code4readOnly(c, 1);
    CbTable* d = d4open(c, path.c_str());
    ASSERT_NE(d, nullptr);
    // in file order, then backwards (each memo before the window)
    for (size_t k = 0; k < sizes.size(); ++k) {
      const long rec = pass == 0 ? long(k + 1) : long(sizes.size() - k);
      EXPECT_EQ(MemoOf(d, rec), texts[size_t(rec - 1)]) << rec;
    }
    d4close(d);
    code4initUndo(c);
  }
  {
    // a handle of its own writes: what it reads next is what it wrote
    CbContext* c = code4initP();
    code4accessMode(c, 1);   // exclusive: buffered reads
    CbTable* d = d4open(c, path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(MemoOf(d, 3), texts[2]);
    const std::string changed = Text(300, 'a');   // the same length: rewritten in place
    ASSERT_EQ(d4goLow(d, 3, 1), 0);
    ASSERT_EQ(f4memoAssignN(d4field(d, "NOTES"), changed.data(), unsigned(changed.size())), 0);
    ASSERT_EQ(d4writeLow(d, 3, 0, 0), 0);
    EXPECT_EQ(MemoOf(d, 3), changed);
    EXPECT_EQ(MemoOf(d, 1), texts[0]);
    d4close(d);
    code4initUndo(c);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
