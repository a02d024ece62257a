// Conversion of an NTX/DBT table to DBF/FPT: the rows and memos survive (read
// back by Perl's XBase), the old files go, and a refused rename keeps them.
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

#include "FolderStates.h"
#include "XbaseToolsFixture.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "tests/ClassicNumbers.h"
#include "xbase/ZQ1PtrCBDLL.h"
#include "xbase/ZQ7TRCDX.h"

namespace {

// Converts old tables and compares the result with what the source held. Expected rows are read
// through the engine before the conversion replaces the source, and the converted table is read by
// Perl, so the engine does not vouch for its own output. The failure tests refuse a rename, or
// replay the folder as it stood at each step of the swap, and then compare whole folders. The
// converter reaches its engine, its messages and its renaming through globals, which the fixture
// sets before each test and puts back after it, freeing the converter's contexts before the
// binding they live in.
std::string DataDir() { return std::getenv("ZQ_TEST_DATA") ? std::getenv("ZQ_TEST_DATA") : "tests/data"; }

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // Unsigned bytes are needed here: a signed char above 127 would give a negative index after the
  // shift.
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string RunPerl(const std::string& script, const std::string& arg) {
  // The process number keeps test programs that run at the same time from overwriting each other's
  // script.
  std::string path = "/tmp/zq_trcdx_" + std::to_string(::getpid()) + ".pl";
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // on disk before Perl starts.
  std::ofstream(path) << script;
  std::string out;
  // Error output is joined to the normal output, so a failure of Perl shows up in the lines being
  // compared.
  if (FILE* p = ::popen(("perl " + path + " '" + arg + "' 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  std::remove(path.c_str());
  return out;
}

// One line per record: number, deleted flag, then each field's value in hex
// ("U" for undefined); memo fields give their text.
const char* kPerlDump = R"PL(
use strict; use XBase;
my $t = XBase->new(name => $ARGV[0], ignorebadheader => 0) or die XBase->errstr;
for my $i (0 .. $t->last_record) {
  my @r = $t->get_record($i) or die $t->errstr;
  my $del = shift @r;
  print join("\t", $i + 1, $del ? 1 : 0, map { defined $_ ? unpack("H*", $_) : "U" } @r), "\n";
}
)PL";

class ZQ7TRCDXTest : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    // An engine that cannot be loaded raises here and fails the test with its message. The handler
    // is needed for this construction only and is removed right after it.
    SetEngineLoadFailure([](const std::string& m) { throw std::runtime_error(m); });
    binding_ = std::make_unique<TZQ1PtrCBDLL>(false);
    SetEngineLoadFailure(nullptr);
    oldLocal_ = LocalBinding;
    oldDb_ = KvDBCS1;
    LocalBinding = binding_.get();
    KvDBCS1 = nullptr;
    // Collects what the converter would show, so a test can check the text and that there was
    // exactly one message, or none.
    ConverterMessage = [this](const std::string& t) { messages_.push_back(t); };
    ForceDirectories(MapPath("C:\\KORVO\\DATOS"));
  }
  void TearDown() override {
    // The converter's contexts live in binding_, which the fixture destroys after TearDown, so
    // they have to go first.
    FreeConverterEngines();
    ConverterMessage = nullptr;
    ConverterRenameFile = nullptr;
    SwapStepHook = nullptr;
    LocalBinding = oldLocal_;
    KvDBCS1 = oldDb_;
    XbaseToolsFixture::TearDown();
  }
  void CopyFixture(const std::string& name, const std::string& as) {
    WriteFile("C:\\KORVO\\DATOS\\" + as, ReadFixture(name));
  }
  static std::string ReadFixture(const std::string& name) {
    std::ifstream f(DataDir() + "/codebase-written/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& win) { return FileExists(MapPath(win)); }
  // Names are put in upper case and sorted, so a comparison does not depend on the order in which
  // the folder lists its files.
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> out;
    TSearchRec r;
    for (int rc = FindFirst(MapPath("C:\\KORVO\\DATOS") + "/*", faAnyFile, r); rc == 0; rc = FindNext(r))
      if (r.Name != "." && r.Name != "..") out.push_back(UpperCase(r.Name));
    FindClose(r);
    std::sort(out.begin(), out.end());
    return out;
  }

  // What the source holds, as Perl would print it after the conversion:
  // character fields and text memos in the ANSI code page.
  std::vector<std::string> ExpectedDump(const std::string& dbf) {
    CbContext* c = binding_->code4initP();
    // The table is opened without its index files, which the rows do not need.
    binding_->code4autoOpen(c, 0);
    CbTable* t = binding_->d4open(c, MapPath(dbf).c_str());
    EXPECT_NE(t, nullptr);
    std::vector<std::string> out;
    if (!t) return out;
    int n = binding_->d4numFields(t);
    long count = binding_->d4recCountDo(t);
    for (long rec = 1; rec <= count; ++rec) {
      CbD4Go(binding_.get(), t, rec);
      std::string line = std::to_string(rec) + "\t" + (binding_->d4deleted(t) ? "1" : "0");
      for (int j = 1; j <= n; ++j) {
        CbFieldH* f = binding_->d4fieldJ(t, j);
        int type = binding_->f4type(f);
        std::string v;
        if (type == 'M') {
          const char* p = binding_->f4memoStr(f);
          // The memo is copied by length because it may hold zero bytes. Only the part before the
          // first zero is text and goes to ANSI; the rest must come through the conversion
          // unchanged.
          v.assign(p, static_cast<size_t>(binding_->f4memoLen(f)));
          size_t z = v.find('\0');
          std::string head = OemToAnsi(v.substr(0, z));
          v = head + (z == std::string::npos ? "" : v.substr(z));
          // An empty memo is expected as undefined, the way the Perl script prints it.
          line += "\t" + (v.empty() ? std::string("U") : Hex(v));
          continue;
        }
        // The length is passed because a field's bytes run straight into the next field in the
        // record buffer.
        v.assign(binding_->f4str(f), binding_->f4len(f));
        if (type == 'C') v = TrimRight(OemToAnsi(v));
        else if (type == 'N') {
          std::string t2 = Trim(v);
          if (t2.empty()) { line += "\tU"; continue; }
          // Perl prints numbers its own way: compare the values.
          std::ostringstream o;
          // Both sides turn a number into the same text: "   12.50" and "12.5" each become
          // "#12.5". The "#" marks a value that must not be written in hex below. A blank number
          // is undefined, not 0.
          o << TestNumber(t2);
          v = "#" + o.str();
        } else if (type == 'D') {
          if (Trim(v).empty()) { line += "\tU"; continue; }
        } else if (type == 'L') {
          // T and Y in either case count as 1, F and N as 0; another byte is undefined.
          char ch = v.empty() ? ' ' : v[0];
          if (ch == 'T' || ch == 't' || ch == 'Y' || ch == 'y') v = "1";
          else if (ch == 'F' || ch == 'f' || ch == 'N' || ch == 'n') v = "0";
          else { line += "\tU"; continue; }
        }
        line += "\t" + (v[0] == '#' ? v : Hex(v));
      }
      out.push_back(line);
    }
    binding_->d4close(t);
    binding_->code4initUndo(c);
    return out;
  }
  // Cuts trailing blanks only, so leading blanks of a character field still have to match.
  static std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // Perl's lines with numeric fields turned into values, as in ExpectedDump.
  std::vector<std::string> PerlDump(const std::string& dbf, const std::vector<char>& types) {
    std::istringstream in(RunPerl(kPerlDump, MapPath(dbf)));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> cols;
      std::istringstream ls(line);
      for (std::string c; std::getline(ls, c, '\t');) cols.push_back(c);
      std::string fixed;
      for (size_t i = 0; i < cols.size(); ++i) {
        std::string v = cols[i];
        // The first two columns are the record number and the deleted flag, so column i holds
        // field i - 2. With types C, C, N the third field arrives in column 4.
        if (i >= 2 && i - 2 < types.size() && types[i - 2] == 'N' && v != "U") {
          std::string raw;
          // Two hex digits make one byte of the number's text, which is then parsed as in
          // ExpectedDump.
          for (size_t k = 0; k + 1 < v.size(); k += 2) raw += static_cast<char>(std::stoi(v.substr(k, 2), nullptr, 16));
          std::ostringstream o;
          o << TestNumber(raw);
          v = "#" + o.str();
        }
        fixed += (i ? "\t" : "") + v;
      }
      out.push_back(fixed);
    }
    return out;
  }

  // Owned by the fixture. LocalBinding points to the same object without owning it, and the two
  // pointers below keep the globals to be restored.
  std::unique_ptr<TZQ1PtrCBDLL> binding_;
  TZQ1PtrCBDLL* oldLocal_ = nullptr;
  TCB4Database* oldDb_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(ZQ7TRCDXTest, CrosscheckConvertedTableReadsBackWithSameRowsAndMemos) {
  CopyFixture("CL_BIG.DBF", "CL_BIG.DBF");
  CopyFixture("CL_BIG.DBT", "CL_BIG.DBT");
  // This has to be read now: the conversion puts the new table under the same name and removes the
  // old memo file.
  auto expected = ExpectedDump("C:\\KORVO\\DATOS\\CL_BIG.DBF");
  ASSERT_EQ(expected.size(), 5000u);

  ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF")) << (messages_.empty() ? "" : messages_[0]);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"CL_BIG.DBF", "CL_BIG.FPT"}));

  // The field types in table order, which tell PerlDump the columns to compare as numbers.
  std::vector<char> types{'C', 'C', 'N', 'N', 'D', 'L', 'M'};
  auto got = PerlDump("C:\\KORVO\\DATOS\\CL_BIG.DBF", types);
  ASSERT_EQ(got.size(), expected.size()) << (got.empty() ? "" : got[0]);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "record " << i + 1;
}

// A table without memos: the record buffer travels whole, deletion flag,
// numbers and dates byte for byte, OEM letters turned into ANSI ones.
TEST_F(ZQ7TRCDXTest, TableWithoutMemosKeepsRecordBytesAndConvertsLetters) {
  CbContext* c = binding_->code4initP();
  char n1[] = "NOM", n2[] = "IMPORT", n3[] = "DATA";
  CbFieldInfo fi[] = {{n1, 'C', 10, 0, 0}, {n2, 'N', 8, 2, 0}, {n3, 'D', 8, 0, 0}, {nullptr, 0, 0, 0, 0}};
  CbTable* t = binding_->d4create(c, MapPath("C:\\KORVO\\DATOS\\OLD.DBF").c_str(), fi, nullptr);
  ASSERT_NE(t, nullptr);
  const char* rows[][3] = {{"Pe\xA4" "a", "   12.50", "20240131"}, {"\x85\x82\x0" "x", "   -1.00", "        "}};
  for (auto& r : rows) {
    binding_->d4appendStart(t, 0);
    // The explicit 4 carries the second name's zero byte along; taken as a plain C string that
    // name would end after two letters.
    binding_->f4assignN(binding_->d4fieldJ(t, 1), r[0], static_cast<unsigned>(std::string(r[0], 4).size()));
    binding_->f4assign(binding_->d4fieldJ(t, 2), r[1]);
    binding_->f4assign(binding_->d4fieldJ(t, 3), r[2]);
    binding_->d4append(t);
  }
  CbD4Go(binding_.get(), t, 2);
  binding_->d4delete(t);
  binding_->d4close(t);
  binding_->code4initUndo(c);
  std::string before = ReadFile("C:\\KORVO\\DATOS\\OLD.DBF");
  // The two index files leave a gap at NT2, and both must go all the same.
  WriteFile("C:\\KORVO\\DATOS\\OLD.NT1", "x");
  WriteFile("C:\\KORVO\\DATOS\\OLD.NT3", "x");

  // The name is given in lower case with another extension, and OLD.DBF must still be found and
  // converted.
  ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\old.xyz"));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"OLD.DBF"});
  std::string after = ReadFile("C:\\KORVO\\DATOS\\OLD.DBF");
  // The records are located through each file's own header length, so the comparison does not need
  // the two headers to be equally long.
  size_t hl = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
  size_t hl2 = static_cast<unsigned char>(after[8]) | static_cast<unsigned char>(after[9]) << 8;
  std::string recsBefore = before.substr(hl, 2 * 27), recsAfter = after.substr(hl2, 2 * 27);
  std::string want = recsBefore;
  // A record is 1 + 10 + 8 + 8 = 27 bytes, so the first name starts at 1 and the second at 27 + 1
  // = 28.
  OemToAnsiBuff(&want[1], 3);  // first record's name up to its end
  OemToAnsiBuff(&want[28], 2); // second record: up to the byte 0, the rest as it was
  EXPECT_EQ(Hex(recsAfter), Hex(want));
  EXPECT_EQ(recsAfter[27], '*');
}

// The old index file must survive too, since nothing has replaced it.
TEST_F(ZQ7TRCDXTest, SourceThatWillNotOpenShowsItsNameAndLeavesEveryFile) {
  WriteFile("C:\\KORVO\\DATOS\\BAD.DBF", "not a table");
  WriteFile("C:\\KORVO\\DATOS\\BAD.NT1", "idx");
  EXPECT_FALSE(ConvertTableToCdx("C:\\KORVO\\DATOS\\BAD.DBF"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "TRANSF CDX: ERROR AL ABRIR FICHERO :C:\\KORVO\\DATOS\\BAD.DBF");
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"BAD.DBF", "BAD.NT1"}));
  EXPECT_EQ(ReadFile("C:\\KORVO\\DATOS\\BAD.DBF"), "not a table");
}

// Freeing the data connections frees the bindings the converter's contexts
// live in: the next conversion starts its own on the new binding.
TEST_F(ZQ7TRCDXTest, FreeingTheConnectionsDropsTheConverterContexts) {
  WriteFile("C:\\KORVO\\DATOS\\BAD.DBF", "not a table");
  const std::string expected = "TRANSF CDX: ERROR AL ABRIR FICHERO :C:\\KORVO\\DATOS\\BAD.DBF";
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(ConvertTableToCdx("C:\\KORVO\\DATOS\\BAD.DBF"));
    ASSERT_EQ(messages_.size(), 1u) << "round " << round;
    EXPECT_EQ(messages_[0], expected);
    messages_.clear();
    // Ownership passes to the global, because FreeDataConnections destroys the binding. If
    // binding_ kept it, the object would be destroyed twice.
    LocalBinding = binding_.release();
    FreeDataConnections();
    EXPECT_EQ(LocalBinding, nullptr);
    // A new binding for the next round, where a context kept from the old one would point into
    // freed memory. It also leaves the fixture in the state TearDown expects.
    binding_ = std::make_unique<TZQ1PtrCBDLL>(false);
    LocalBinding = binding_.get();
  }
}

// Refusing the n-th rename of the put-in-place step: the old table, memo and
// index files are still there, byte for byte, and no temporary file remains.
class ConvertRefusedRename : public ZQ7TRCDXTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConvertRefusedRename, LeavesOldFilesIntact) {
  CopyFixture("CL_BIG.DBF", "CL_BIG.DBF");
  CopyFixture("CL_BIG.DBT", "CL_BIG.DBT");
  WriteFile("C:\\KORVO\\DATOS\\CL_BIG.NT1", "ntx");
  std::string dbf = ReadFile("C:\\KORVO\\DATOS\\CL_BIG.DBF"), dbt = ReadFile("C:\\KORVO\\DATOS\\CL_BIG.DBT");
  int calls = 0;
  const int refuse = GetParam();
  // Only the chosen call is refused. The later ones really rename, so the converter can put back
  // what it had already moved.
  ConverterRenameFile = [&](const std::string& a, const std::string& b, bool s) {
    return ++calls == refuse ? false : ZQ1RenameFile(a, b, s);
  };
  EXPECT_FALSE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "TRANSF CDX: ERROR AL RENOMBRAR FICHERO :C:\\KORVO\\DATOS\\CL_BIG.DBF");
  // The same three names as before, which also shows that no temporary file is left.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"CL_BIG.DBF", "CL_BIG.DBT", "CL_BIG.NT1"}));
  // The comparison is done inside EXPECT_TRUE so that a failure does not print the whole binary
  // file.
  EXPECT_TRUE(ReadFile("C:\\KORVO\\DATOS\\CL_BIG.DBF") == dbf);
  EXPECT_TRUE(ReadFile("C:\\KORVO\\DATOS\\CL_BIG.DBT") == dbt);
}

// 1: the old table aside, 2: the new table in place, 3: its memo, 4: the
// swap's journal marked done.
INSTANTIATE_TEST_SUITE_P(EachRename, ConvertRefusedRename, ::testing::Values(1, 2, 3, 4));

// A conversion killed at any step of putting its files in place: the next
// opening finds the old table whole (and a second conversion succeeds) or the
// new one whole; nothing of the swap is left.
TEST_F(ZQ7TRCDXTest, KilledAtAnyStepTheNextOpeningFindsTheOldOrTheNewTableWhole) {
  CopyFixture("CL_BIG.DBF", "CL_BIG.DBF");
  CopyFixture("CL_BIG.DBT", "CL_BIG.DBT");
  WriteFile("C:\\KORVO\\DATOS\\CL_BIG.NT1", "ntx");
  const std::string folder = MapPath("C:\\KORVO\\DATOS");
  const FolderState old = ReadFolderState(folder);
  std::vector<FolderState> kills;
  // The conversion is not really stopped. A copy of the folder is taken at each step of one
  // complete run, and each copy is what a kill at that point would leave.
  SwapStepHook = [&] { kills.push_back(ReadFolderState(folder)); };
  ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"));
  // The hook must be off before the loop: the conversions in it would otherwise add to kills while
  // it is being walked.
  SwapStepHook = nullptr;
  const FolderState converted = ReadFolderState(folder);
  ASSERT_EQ(converted.size(), 2u);
  // Guards against a hook that is hardly called, which would leave the loop with little or nothing
  // to check.
  ASSERT_GE(kills.size(), 8u);
  int undone = 0, completed = 0;
  for (size_t k = 0; k < kills.size(); ++k) {
    SCOPED_TRACE("killed before step " + std::to_string(k + 1));
    // Puts the folder back as it was at that step, whatever the previous round left in it.
    PutFolderState(folder, kills[k]);
    RecoverInterruptedSwap("C:\\KORVO\\DATOS\\CL_BIG", true);
    const FolderState table = FilesOf(ReadFolderState(folder), "CL_BIG");
    EXPECT_EQ(SwapLeftovers(table), std::vector<std::string>{});
    if (table == converted) {
      ++completed;
      continue;
    }
    ++undone;
    // The recovery must end in one of two states. If the table is not the converted one, it has to
    // equal the old files, index included, and a new conversion must then give the same result as
    // the uninterrupted run.
    ASSERT_TRUE(table == old) << table.size() << " files";
    ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"));
    EXPECT_TRUE(FilesOf(ReadFolderState(folder), "CL_BIG") == converted);
  }
  // Both outcomes must occur, or one side of the recovery would go untested.
  EXPECT_GT(undone, 0);
  EXPECT_GT(completed, 0);
  EXPECT_TRUE(messages_.empty());
}

// A conversion stopped with the new memo in place and the old table aside
// (which would not open): a second conversion puts the old table back first
// and converts it.
TEST_F(ZQ7TRCDXTest, ASecondConversionUndoesAPendingSwapFirst) {
  CopyFixture("CL_BIG.DBF", "CL_BIG.DBF");
  CopyFixture("CL_BIG.DBT", "CL_BIG.DBT");
  const std::string folder = MapPath("C:\\KORVO\\DATOS");
  const FolderState old = ReadFolderState(folder);
  ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"));
  // Keeps the result of an undisturbed conversion as the reference, then puts the old files back
  // for the run that is broken off.
  const FolderState converted = ReadFolderState(folder);
  PutFolderState(folder, old);
  int steps = 0;
  SwapStepHook = [&] {
    // Killed with the new memo in place and the new table not yet.
    if (++steps == 4) throw std::runtime_error("killed");
  };
  // The exception leaves the converter without being caught, so no cleaning up follows and the
  // folder stays as a kill would leave it.
  EXPECT_THROW(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"), std::runtime_error);
  SwapStepHook = nullptr;
  // The file that marks the swap as pending is still there; from it the next conversion knows that
  // it has to undo first.
  EXPECT_TRUE(FileExists(MapPath("C:\\KORVO\\DATOS\\CL_BIG.SW~")));
  ASSERT_TRUE(ConvertTableToCdx("C:\\KORVO\\DATOS\\CL_BIG.DBF"));
  EXPECT_TRUE(FilesOf(ReadFolderState(folder), "CL_BIG") == converted);
}

struct HeaderCase {
  const char* what;
  const char* yearField;  // "" = none
  const char* expectedYear;
};

class ReadNtxHeader : public ZQ7TRCDXTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ReadNtxHeader, NameTrimmedInAnsiAndYearFromTheFirstFieldThatExists) {
  CbContext* c = binding_->code4initP();
  char n1[] = "I_EMPRESA";
  std::string yf = GetParam().yearField;
  std::vector<CbFieldInfo> fi{{n1, 'C', 20, 0, 0}};
  // The entry points into yf, which must therefore stay alive and unchanged until the table has
  // been created.
  if (!yf.empty()) fi.push_back({yf.data(), 'C', 8, 0, 0});
  fi.push_back({nullptr, 0, 0, 0, 0});
  CbTable* t = binding_->d4create(c, MapPath("C:\\KORVO\\DATOS\\VLINI01.DBF").c_str(), fi.data(), nullptr);
  ASSERT_NE(t, nullptr);
  binding_->d4appendStart(t, 0);
  // The literal is split because the letters after the escape are hex digits. The leading blanks
  // are there to be trimmed.
  binding_->f4assign(binding_->d4fieldJ(t, 1), "  Ca\xA4" "ada S.L.");
  if (!yf.empty()) binding_->f4assign(binding_->d4fieldJ(t, 2), "20240101");
  binding_->d4append(t);
  binding_->d4close(t);
  binding_->code4initUndo(c);
  std::string name, year;
  ReadNtxCompanyHeader("C:\\KORVO\\DATOS\\VLINI01.DBF", name, year);
  // The name gains the "(NTX) " mark, loses its leading blanks and has the OEM byte A4 turned into
  // the ANSI byte F1.
  EXPECT_EQ(name, "(NTX) Ca\xF1" "ada S.L.");
  // The year is the first four characters of the date text, 2024 from 20240101, or "-" when the
  // table has neither field.
  EXPECT_EQ(year, GetParam().expectedYear);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadNtxHeader,
                         ::testing::Values(HeaderCase{"StartOfYear", "I_INI_EJER", "2024"},
                                           HeaderCase{"Exercise", "I_EJERCIC", "2024"},
                                           HeaderCase{"Neither", "", "-"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZQ7TRCDXTest, NtxHeaderOfAMissingTableRaisesWithItsName) {
  std::string name, year;
  try {
    ReadNtxCompanyHeader("C:\\KORVO\\DATOS\\NONE.DBF", name, year);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The text is compared through the exception's own Message, and FAIL above catches the case
    // where the call returns normally.
    EXPECT_EQ(e.Message, "Imposible abrir archivo NTX : C:\\KORVO\\DATOS\\NONE.DBF");
  }
}

// The characters are counted from the start of the file name, after the folder: ZQLRD gives LRD,
// in upper or lower case. LRDXX has DXX in that place and is refused although it begins with LRD.
TEST(ZQ7TRCDXNames, LibraryTablesByCharactersThreeToFiveOrPrefix) {
  EXPECT_TRUE(IsLibraryTable("C:\\X\\ZQLRD.DBF"));
  EXPECT_TRUE(IsLibraryTable("zqinc01.dbf"));
  EXPECT_TRUE(IsLibraryTable("UWMAPXX.DBF"));
  EXPECT_FALSE(IsLibraryTable("LRDXX.DBF"));
  EXPECT_FALSE(IsLibraryTable("ZQ7CP.DBF"));
}

}  // namespace
