// Reading a table of 1,000,000 records in record order through the engine,
// against a plain read-and-decode loop over the same file in the same run.
// Usage: bench_cb_read [folder] [records]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "platform/cb/Engine.h"
#include "platform/rtl/NumberText.h"

namespace {

// Generates a five-field table, then sums its IMPORT column twice over: once with block reads and
// fixed offsets, once through the engine's top and skip calls. Both loops return their time and
// hand back a record count and a sum, which main compares to show that they did the same work. The
// table has to be closed by the generator before the loops open it, and it is removed at the end.
// A failure to create, open or read it ends the program with 1.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Generate(const std::string& path, long records) {
  CbContext* c = code4initP();
  code4safety(c, 0);
  char n1[] = "CODI", n2[] = "NOM", n3[] = "IMPORT", n4[] = "DATA", n5[] = "ACTIU";
  // The empty last entry ends the list, as d4create is given no count. With the deletion flag in
  // front a record is 1+10+40+12+8+1 = 72 bytes, which puts IMPORT at offset 51.
  CbFieldInfo fields[] = {{n1, 'C', 10, 0, 0}, {n2, 'C', 40, 0, 0}, {n3, 'N', 12, 2, 0},
                          {n4, 'D', 8, 0, 0},  {n5, 'L', 1, 0, 0},  {}};
  code4accessMode(c, 1);
  CbTable* d = d4create(c, path.c_str(), fields, nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    std::exit(1);
  }
  CbFieldH* f[5];
  // d4fieldJ counts fields from 1. The handles are fetched once, so the append loop does no
  // lookups by name.
  for (int j = 0; j < 5; ++j) f[j] = d4fieldJ(d, j + 1);
  uint32_t x = 2463534242u;
  char buf[64];
  for (long i = 0; i < records; ++i) {
    // A xorshift generator with a fixed start, so each run writes the same table; the state must
    // not be 0, which would stay 0. The first step gives 723471715: code 3471715, amount
    // 7234717.15, date 19950816 and, being odd, T.
    x ^= x << 13; x ^= x >> 17; x ^= x << 5;
    d4appendStart(d, 0);
    std::snprintf(buf, sizeof buf, "%07u", x % 10000000u);
    f4assign(f[0], buf);
    std::snprintf(buf, sizeof buf, "Name %u, First %ld", x % 977u, i);
    f4assign(f[1], buf);
    // The signed cast makes about half the amounts negative. The longest, -21474836.48, just fills
    // the 12 characters of the field.
    f4assignDouble(f[2], static_cast<double>(static_cast<int32_t>(x)) / 100.0);
    // Days stop at 28, so the date exists in every month.
    std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1985 + x % 45, 1 + x % 12, 1 + x % 28);
    f4assign(f[3], buf);
    f4assign(f[4], (x & 1) ? "T" : "F");
    d4append(d);
  }
  d4close(d);
  code4initUndo(c);
}

// What a reader does without the engine: read the header, then every record,
// decoding the same fields the engine loop touches.
double PlainLoop(const std::string& path, long* count, double* check) {
  auto t0 = std::chrono::steady_clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  unsigned char h[32];
  if (fd < 0 || ::pread(fd, h, 32, 0) != 32) std::exit(1);
  // Header numbers are little-endian: the record count in bytes 4 to 7, the header length in 8 and
  // 9, the record width in 10 and 11. The top byte is widened before its shift so that it cannot
  // run into an int's sign bit.
  uint32_t n = h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<uint32_t>(h[7]) << 24);
  uint32_t hlen = h[8] | (h[9] << 8), width = h[10] | (h[11] << 8);
  std::vector<char> buf(static_cast<size_t>(width) * 4096);
  double sum = 0;
  long seen = 0;
  for (uint32_t first = 0; first < n; first += 4096) {
    // The last block holds what is left: of 1000000 records, 244 full blocks leave 576.
    uint32_t k = std::min<uint32_t>(4096, n - first);
    ssize_t got = ::pread(fd, buf.data(), static_cast<size_t>(k) * width,
                          static_cast<off_t>(hlen + static_cast<uint64_t>(first) * width));
    if (got != static_cast<ssize_t>(static_cast<size_t>(k) * width)) std::exit(1);
    for (uint32_t r = 0; r < k; ++r) {
      const char* rec = buf.data() + static_cast<size_t>(r) * width;
      char num[13];
      std::memcpy(num, rec + 51, 12);
      num[12] = 0;
      sum += LeadingNumber(std::string_view(num, 12));
      ++seen;
    }
  }
  ::close(fd);
  *count = seen;
  *check = sum;
  return Seconds(t0);
}

double EngineLoop(const std::string& path, long* count, double* check) {
  auto t0 = std::chrono::steady_clock::now();
  CbContext* c = code4initP();
  // Set before the table is opened, as this loop only reads.
  code4readOnly(c, 1);
  CbTable* d = d4open(c, path.c_str());
  if (!d) std::exit(1);
  CbFieldH* imp = d4field(d, "IMPORT");
  double sum = 0;
  long seen = 0;
  // No tag is selected, so skipping follows record order. Any code other than 0 ends the loop, the
  // end of the table included; an empty table gives a count of 0.
  for (int rc = d4top(d); rc == 0; rc = d4skip(d, 1)) {
    double v = 0;
    f4double2(imp, &v);
    sum += v;
    ++seen;
  }
  d4close(d);
  code4initUndo(c);
  *count = seen;
  *check = sum;
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  if (int rc = BenchCheckArguments(argc, argv,
                                    "usage: bench_cb_read [FOLDER] [RECORDS]\n"
                                    "Writes FOLDER/ZQBENCH.DBF (default: the temporary folder) of RECORDS records\n"
                                    "(default 1000000) and reads it through the engine and through a plain loop.\n",
                                    {}, 2);
      rc >= 0)
    return rc;
  std::string dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
  long records = argc > 2 ? std::atol(argv[2]) : 1000000;
  std::string path = dir + "/ZQBENCH.DBF";
  auto t0 = std::chrono::steady_clock::now();
  Generate(path, records);
  std::printf("generated %ld records in %.2f s (%.0f appends/s)\n", records, Seconds(t0),
              records / Seconds(t0));
  long n1 = 0, n2 = 0;
  double s1 = 0, s2 = 0;
  // The result of this first pass is overwritten by the next one.
  PlainLoop(path, &n1, &s1);  // warm the page cache for both
  double plain = PlainLoop(path, &n1, &s1);
  double engine = EngineLoop(path, &n2, &s2);
  std::printf("plain read-and-decode: %ld records in %.3f s = %.0f records/s\n", n1, plain, n1 / plain);
  // The last figure compares times, so 2.00x means the engine took twice as long.
  std::printf("engine record order:   %ld records in %.3f s = %.0f records/s (%.2fx the plain loop)\n", n2,
              engine, n2 / engine, engine / plain);
  // The sums can be compared exactly because both loops add the same values in the same order. A
  // difference is printed, but the exit code depends on the counts alone.
  if (n1 != n2 || s1 != s2) std::printf("MISMATCH: %ld/%ld records, sums %.2f/%.2f\n", n1, n2, s1, s2);
  std::filesystem::remove(path);
  return n1 == n2 ? 0 : 1;
}
