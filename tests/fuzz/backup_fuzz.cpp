// Fuzz target over the restore of a backup set: the bytes become a set (its
// header and its volumes) on a scratch drive, and the set is restored into an
// empty folder. Whatever the bytes, the restore either brings every listed
// file back or refuses the set; a refused set leaves the destination exactly
// as it was (nothing in it, no staging folder), and a set restored whole has
// every file at the size its header lists. A crash, a sanitizer report, a
// hang or a broken promise (abort) is a fault.
//
// Input layout:
//   byte 0   bit 0: a set of images ("II", into the data folder's IMG\),
//                   else of document designs ("LL", into the data root)
//            bit 1: the password prompt answers "clave", else it is cancelled
//            bit 2: the data is cut into two volumes, else one
//            bit 3: the end marker is missing
//   byte 1   where the data is cut, in 256ths of it
//   byte 2-5 the header's length, little-endian
//   then the header, then the data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/ZQ7CSDPRecupera.h"
#include "backup/ZQ7CSDPXifra.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"

namespace fs = std::filesystem;

namespace {

struct Scratch {
  std::string Root;
  Scratch() {
    char tmpl[] = "/tmp/zqbkfuzzXXXXXX";
    Root = mkdtemp(tmpl);
    fs::create_directories(Root + "/D/ROOT/DATOS/IMG");
    fs::create_directories(Root + "/E");
    SetDriveFolder('D', Root + "/D");
    SetDriveFolder('E', Root + "/E");
    fs::create_directories(Root + "/tmp");
    setenv("TMPDIR", (Root + "/tmp").c_str(), 1);
    InitZQ7GLOB();
    auto& g = *ZQ7GLOB;
    g.ProgramCode = "VL";
    g.TablePrefix = "VL";
    g.ProgramName = "VELMORA";
    g.DataRoot = "D:\\ROOT\\";
    g.DataFolder = "D:\\ROOT\\DATOS\\";
    g.CompanyNumber = "01";
    // A sealed seed derives its key at the least cost the reader takes.
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
  void Empty(const std::string& Folder) const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Folder, ec)) fs::remove_all(e.path(), ec);
  }
};

void Write(const std::string& Path, const uint8_t* Data, size_t Size) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

// Every file under Folder, sizes included, as one text.
std::string Listing(const std::string& Folder) {
  std::string out;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(Folder, ec)) {
    out += e.path().string();
    if (e.is_regular_file()) out += " " + std::to_string(e.file_size());
    out += "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size < 6) return 0;
  const uint8_t flags = data[0];
  const size_t cutShare = data[1];
  const uint32_t claimed = data[2] | (data[3] << 8) | (data[4] << 16) | (uint32_t(data[5]) << 24);
  const size_t headerLength = std::min<size_t>(claimed, size - 6);
  const uint8_t* header = data + 6;
  const uint8_t* body = header + headerLength;
  const size_t bodySize = size - 6 - headerLength;
  // A preamble that asks the key's derivation for more than a little work
  // only measures Argon2: the reader's own bounds are tested elsewhere.
  if (bodySize >= 25 && std::memcmp(body, "ZQ7XIFR\x01", 8) == 0) {
    uint64_t ops = 0, mem = 0;
    for (int i = 3; i >= 0; --i) ops = (ops << 8) | body[9 + i];
    for (int i = 7; i >= 0; --i) mem = (mem << 8) | body[13 + i];
    if (ops > 2 || mem > (uint64_t(1) << 20)) return 0;
  }
  const bool images = flags & 1;
  const std::string set = images ? "VL1A3II" : "VL1A3LL";
  const std::string source = scratch.Root + "/E/";
  const std::string destination = scratch.Root + (images ? "/D/ROOT/DATOS/IMG" : "/D/ROOT");
  scratch.Empty(scratch.Root + "/E");
  scratch.Empty(scratch.Root + "/D/ROOT");
  fs::create_directories(scratch.Root + "/D/ROOT/DATOS/IMG");
  Write(source + set + ".DIR", header, headerLength);
  const size_t cut = (flags & 4) ? bodySize * cutShare / 256 : bodySize;
  Write(source + set + ".001", body, cut);
  if (flags & 4) Write(source + set + ".002", body + cut, bodySize - cut);
  if (!(flags & 8)) Write(source + set + ".FIN", reinterpret_cast<const uint8_t*>("A"), 1);
  const std::string before = Listing(destination);

  TZQ7DUPDades D;
  D.Operacio = OperacioRecuperaCopia;
  D.CarpetaOrigen = "E:\\";
  D.NomGrup = set;
  D.Finestra.ShowMessage = [](uint16_t, uint8_t, uint16_t, uint16_t, int) { return int(dbCancel); };
  D.Finestra.ShowText = [](const std::string&, uint8_t, uint16_t, uint16_t) { return int(dbOK); };
  D.Finestra.AskPassword = [flags](std::string& P) {
    if (!(flags & 2)) return false;
    P = "clave";
    return true;
  };
  TZQ7Recuperacio R;
  R.TipusGrup = images ? TipusGrupImatges : TipusGrupDocuments;
  try {
    Recupera(D, R);
  } catch (const Exception&) {
    D.Cancelat = true;
  }
  const std::string after = Listing(destination);
  if (D.Cancelat || R.ClauIncorrecta) {
    // A refused set wrote nothing.
    if (after != before) std::abort();
  } else {
    // A restored set: every listed file there, at its listed size.
    for (size_t i = 0; i < D.FitxersGrup.size(); ++i) {
      const std::string& n = D.FitxersGrup[i];
      if (!n.empty() && n.back() >= '1' && n.back() <= '9') continue;
      std::error_code ec;
      const std::string native = MapPath((images ? "D:\\ROOT\\DATOS\\IMG\\" : "D:\\ROOT\\") + n);
      if (native.empty() || fs::file_size(native, ec) != static_cast<uintmax_t>(R.Mides[i]) || ec) std::abort();
    }
  }
  if (fs::exists(destination + "/ZQ7RECUP.TMP")) std::abort();
  return 0;
}
