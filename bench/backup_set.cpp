// A company's files written into a backup set's data stream and restored
// from it, against plain zlib over the same files: MB per second of each
// side and the peak memory. MB (default 200) of table-like files in FILES
// (default 8) files are made in a temporary folder first.
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "backup/ZQ7CSDPRecupera.h"
#include "backup/ZQ7CSDPSet.h"
#include "bench/BenchUsage.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"

namespace fs = std::filesystem;

namespace {

// Makes a temporary folder stand for drive D, fills it with generated files and times four runs
// over the same bytes: the set's data stream written, the set restored, then zlib's deflate and
// inflate. The set written to disk by the first run is the input of the second, and the names and
// sizes gathered while generating describe it to both. The zlib half keeps its compressed stream
// in memory, so the peak memory is taken before it starts. A failed backup or restore ends the
// program with 1.
const char* const kUsage =
    "usage: bench_backup_set [--mb MB] [--files N]\n"
    "  Writes MB megabytes (default 200) of table-like files, backs them up\n"
    "  into one set's data stream and restores them, and compares with plain\n"
    "  zlib over the same files. Prints MB/s of each and the peak memory.\n";

// ru_maxrss is the highest resident size the process has reached, in kilobytes on Linux. It never
// goes down, so the moment of the call decides which work it covers.
long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point Since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// Rows of a payroll-like table: codes, names, amounts and blanks.
void WriteFile(const std::string& Path, int64_t Bytes, int Seed) {
  std::ofstream out(Path, std::ios::binary);
  std::string row;
  char buf[160];
  // The size is tested before each row and rows are written whole, so a file can pass Bytes by
  // part of one row.
  for (int64_t written = 0, r = 0; written < Bytes; ++r) {
    // The amount as a table stores it, written from whole cents.
    const long long cents = (r * 1429) % 10000000;
    // Every row is 77 bytes: 1+6+30+9+1+2+20+8. Row 1 has 1429 cents, written as 14.29; at row
    // 7000 the product 10003000 wraps to 3000 cents, 30.00. Seed shifts only the code, so the
    // files differ in that column alone.
    std::snprintf(buf, sizeof buf, " %06lld%-30s%9lld.%02lld%-20s%08lld",
                  static_cast<long long>((r * 7919 + Seed) % 1000000),
                  (std::string("EMPLEADO ") + std::to_string(r % 5000)).c_str(), cents / 100, cents % 100,
                  r % 3 ? "MADRID" : "BARCELONA", static_cast<long long>(20200101 + r % 1000));
    row = buf;
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
    written += static_cast<int64_t>(row.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rc = BenchCheckArguments(argc, argv, kUsage, {{"--mb", 1}, {"--files", 1}}, 0);
  if (rc >= 0) return rc;
  int64_t mb = 200;
  int files = 8;
  // The check above has made sure that each switch has a value after it. A repeated switch takes
  // its last value, and text that is no number becomes 0, which the next test refuses.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--mb") mb = std::atoll(argv[i + 1]);
    if (std::string(argv[i]) == "--files") files = std::atoi(argv[i + 1]);
  }
  if (mb <= 0 || files <= 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  char tmpl[] = "/tmp/bench-backupXXXXXX";
  const std::string root = mkdtemp(tmpl);
  InitZQ7GLOB();
  SetDriveFolder('D', root + "/D");
  fs::create_directories(root + "/D/ORIGEN");
  fs::create_directories(root + "/D/DESTI");
  auto& g = *ZQ7GLOB;
  g.DataRoot = "D:\\";
  g.DataFolder = "D:\\ORIGEN\\";
  g.ProgramCode = "VL";
  g.TablePrefix = "VL";
  g.ProgramName = "VELMORA";
  OpenDataConnections();

  std::vector<TZQ7FitxerSet> set;
  for (int i = 0; i < files; ++i) {
    const std::string name = "VLT" + std::to_string(10 + i) + "01.DBF";
    // With the defaults each file is asked for 26214400 bytes and gets 340447 rows, 26214419
    // bytes. The size is therefore read back from the disk instead of being taken from the
    // request.
    WriteFile(root + "/D/ORIGEN/" + name, mb * 1048576 / files, i);
    set.push_back({name, static_cast<int64_t>(fs::file_size(root + "/D/ORIGEN/" + name))});
  }
  int64_t total = 0;
  for (const auto& f : set) total += f.Mida;
  const double totalMb = static_cast<double>(total) / 1048576.0;

  // The set: one data stream over every file.
  TZQ7DUPDades d;
  d.Operacio = OperacioCopia;
  d.CarpetaOrigen = "D:\\ORIGEN\\";
  d.NomGrup = "VL1A3001";
  auto t0 = std::chrono::steady_clock::now();
  {
    // The inner block destroys the stream before the time is taken and the file's size is read.
    TFileStream out(MapPath("D:\\DESTI\\VL1A3001.001"), fmCreate);
    if (!WriteSetDataStream(d, out, set)) {
      std::fprintf(stderr, "the backup stream failed\n");
      return 1;
    }
  }
  const double backupS = Seconds(t0);
  const double setMb = static_cast<double>(fs::file_size(root + "/D/DESTI/VL1A3001.001")) / 1048576.0;

  // Its restore: every file written back under its restoring name.
  TZQ7DUPDades r;
  r.Operacio = OperacioRecuperaCopia;
  r.CarpetaDesti = "D:\\DESTI\\";
  TZQ7Recuperacio rr;
  rr.TipusGrup = TipusGrupDocuments;
  for (const auto& f : set) {
    // Names and sizes are parallel lists: entry i of both describes the same file, in the order
    // the files went into the stream.
    r.FitxersGrup.push_back(f.Nom);
    rr.Mides.push_back(f.Mida);
  }
  r.TotalBytes = total;
  t0 = std::chrono::steady_clock::now();
  // Into a staging folder of its own, as a restore stages a set.
  fs::create_directories(root + "/D/DESTI/STAGE");
  const int code = DecompressSet(r, rr, "D:\\DESTI\\VL1A3001.001", "D:\\DESTI\\STAGE\\");
  const double restoreS = Seconds(t0);
  if (code != RecuperaCorrecte) {
    std::fprintf(stderr, "the restore failed: %d\n", code);
    return 1;
  }

  // Read before the zlib part, whose buffer of compressed data would raise the peak.
  const long peakKb = PeakKb();

  // Plain zlib over the same files, streamed the same way.
  std::vector<char> in(61440), out(65536), plain;
  t0 = std::chrono::steady_clock::now();
  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  for (const auto& f : set) {
    std::ifstream file(root + "/D/ORIGEN/" + f.Nom, std::ios::binary);
    // The last read of a file comes up short and ends the loop, so gcount, not the buffer's size,
    // tells deflate how much there is.
    while (file) {
      file.read(in.data(), static_cast<std::streamsize>(in.size()));
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(file.gcount());
      // A full output buffer may mean more is waiting, so deflate is called again until it leaves
      // room. The stream is not finished between files: all of them form one, like the set.
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_NO_FLUSH);
        plain.insert(plain.end(), out.data(), out.data() + (out.size() - z.avail_out));
      } while (z.avail_out == 0);
    }
  }
  int zr;
  // Z_FINISH is repeated until Z_STREAM_END; stopping earlier would cut off the tail that inflate
  // needs to reach its own end.
  do {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    zr = deflate(&z, Z_FINISH);
    plain.insert(plain.end(), out.data(), out.data() + (out.size() - z.avail_out));
  } while (zr != Z_STREAM_END);
  deflateEnd(&z);
  const double zlibS = Seconds(t0);
  t0 = std::chrono::steady_clock::now();
  z_stream u{};
  inflateInit(&u);
  u.next_in = reinterpret_cast<Bytef*>(plain.data());
  u.avail_in = static_cast<uInt>(plain.size());
  // Each pass overwrites the last, so this time has no disk writing in it, while the restore's
  // has.
  do {
    u.next_out = reinterpret_cast<Bytef*>(out.data());
    u.avail_out = static_cast<uInt>(out.size());
    zr = inflate(&u, Z_NO_FLUSH);
  } while (zr == Z_OK);
  inflateEnd(&u);
  const double unzlibS = Seconds(t0);

  // locale-free: rates for a person, printed with a point.
  std::printf("files=%d size=%.1fMB set=%.1fMB\n", files, totalMb, setMb);
  // The percentage is the backup's speed as a share of zlib's: 4 s for zlib and 5 s for the backup
  // give 80%.
  std::printf("backup  %.1f MB/s   plain zlib %.1f MB/s   (%.0f%%)\n", totalMb / backupS, totalMb / zlibS,
              100.0 * zlibS / backupS);
  std::printf("restore %.1f MB/s   plain zlib %.1f MB/s   (%.0f%%)\n", totalMb / restoreS, totalMb / unzlibS,
              100.0 * unzlibS / restoreS);
  std::printf("peak memory of the backup and restore %ld KB\n", peakKb);
  FreeDataConnections();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
