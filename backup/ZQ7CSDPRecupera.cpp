#include "backup/ZQ7CSDPRecupera.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPSet.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"
#include "xbase/ZQ7TESTE.h"

namespace {

constexpr int64_t kBlock = 61440;
// A stored password longer than this belongs to a damaged set.
constexpr size_t kMaxStoredPassword = 100;

// In client/server mode the data folders are the data server's.
bool OnServer() { return ClientServerMode; }
// A file (not a folder) of the destination.
bool DestinationFileExists(const std::string& Name, bool Server) {
  return Server ? ZQ1FileExists(Name, true) : FileExists(Name);
}

std::string TextOf(int Number) {
  const auto& g = *ZQ7GLOB;
  return g.Idioma ? g.Idioma->Text(Number) : std::string();
}

std::string PadCompany(const std::string& Company) {
  std::string c = Trim(Company);
  while (c.size() < 3) c = "0" + c;
  return c;
}

bool EndsWithDigit(const std::string& Name) {
  return !Name.empty() && Name.back() >= '1' && Name.back() <= '9';
}

bool PlainName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  for (char c : Name)
    if (c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return Name.find("..") == std::string::npos;
}

void Fail(TZQ7DUPDades& D, uint16_t Message) {
  D.ShowMessage(Message, dkError, dbOK, D.CaptionText());
  D.Cancelat = true;
}

// The old file put aside while a restored one takes its place.
std::string AsideName(const std::string& Final) { return Final + ".ZQANT"; }

struct Replaced {
  std::string Final;  // the name the restored file took, or "" for an old file only put aside
  std::string Aside;  // the old file's place meanwhile, or "" when there was none
  std::string From;   // where the restored file came from
};

}  // namespace

std::string RestoringFileName(const std::string& Name) {
  if (Name.empty()) return Name;
  return ChangeFileExt(Name, "") + ".RC" + Name.back();
}

bool IsKirvosFile(const TZQ7Recuperacio& R, const std::string& Name) {
  if (ZQ7GLOB->ProgramName != "KIRVOS" || Trim(R.FitxerKirvos).empty()) return false;
  return UpperCase(ChangeFileExt(Name, "")) == UpperCase(Trim(R.PrefixUsuari) + Trim(R.FitxerKirvos));
}

std::string FinalFolderOf(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name) {
  if (!IsKirvosFile(R, Name)) return D.CarpetaDesti;
  std::string folder, name;
  if (KirvosVariantTable) KirvosVariantTable(folder, name);
  if (Trim(folder).empty())
    throw Exception("No se sabe en qu\xE9 carpeta guarda KIRVOS su fichero " + Name +
                    ": el programa no ha dado la carpeta de sus ficheros");
  return IncludeTrailingBackslash(folder);
}

std::string MapRestoredFileName(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name) {
  if (D.Operacio == OperacioRecuperaCopia && R.TipusGrup == TipusGrupEmpresa && ZQ7GLOB->ProgramName != "KIRVOS") {
    const std::string target = Trim(R.NumeroEmpresa).empty() ? R.EmpresaOrigen : Trim(R.NumeroEmpresa);
    const size_t rest = D.NomGrup.size() == 7 ? 7 : 8;
    if (Name.size() < rest) return Name;
    return Name.substr(0, 5) + NormalizeTwoDigitCode(target) + Name.substr(rest);
  }
  if (D.Operacio == OperacioRecuperaCopia && R.TipusGrup == TipusGrupImatgesEmpresa) {
    const std::string from = "$Z" + PadCompany(D.NomGrup.substr(D.NomGrup.size() - 3)) + "$$";
    const std::string target = Trim(R.NumeroEmpresa).empty() ? ZQ7GLOB->CompanyNumber : Trim(R.NumeroEmpresa);
    const std::string to = "$Z" + PadCompany(target) + "$$";
    std::string out = Name;
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
      out.replace(at, from.size(), to);
    return out;
  }
  return Name;
}

bool ParseRestoreHeader(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Text) {
  D.FitxersGrup.clear();
  R.Mides.clear();
  D.NumFitxers = 0;
  D.TotalBytes = 0;
  D.Protegida = false;
  R.FitxerKirvos.clear();
  // The items before the file list.
  uint16_t pos = 1;
  std::string key, value;
  size_t listStart = std::string::npos;
  while (pos <= Text.size() && pos < 65535) {
    NextBackupHeaderItem(Text, pos, key, value);
    if (key == "FICHEROS") {
      listStart = pos - 1;
      break;
    }
    if (key == "SEGURIDAD" && UpperCase(value) == "CLAVE") D.Protegida = true;
    if (key == "FICHERO") R.FitxerKirvos = value;
    if (key.empty() && value.empty()) break;
  }
  if (listStart == std::string::npos) return true;
  // The file list is read line by line: a set of many images has a header
  // longer than the item reader's 16-bit positions reach.
  std::vector<std::string> names;
  std::vector<int64_t> sizes;
  size_t at = listStart;
  while (at < Text.size()) {
    size_t end = Text.find('\r', at);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(at, end - at);
    at = end;
    while (at < Text.size() && static_cast<unsigned char>(Text[at]) < 32) ++at;
    if (Trim(line).empty()) continue;
    line = TrimLeft(line);
    const size_t blank = line.find(' ');
    const std::string name = blank == std::string::npos ? line : line.substr(0, blank);
    const std::string size = blank == std::string::npos ? "" : Trim(line.substr(blank + 1));
    bool digits = !size.empty() && size.size() <= 18;
    for (char c : size) digits = digits && c >= '0' && c <= '9';
    // A name that is no plain file name would write outside the destination.
    if (!digits || !PlainName(name)) {
      Fail(D, 554);
      return false;
    }
    names.push_back(name);
    sizes.push_back(std::stoll(size));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    D.FitxersGrup.push_back(names[i]);
    R.Mides.push_back(sizes[i]);
    ++D.NumFitxers;
    D.TotalBytes += sizes[i];
  }
  return true;
}

bool ReadPasswordPrefix(TZQ7DUPDades& D, TZQ7Recuperacio& R, TStream& Stream) {
  if (!D.Protegida) return true;
  uint8_t head[6];
  if (Stream.Read(head, 6) != 6) {
    D.ShowMessage(568, dkError, dbOK, D.CaptionText());
    R.ClauIncorrecta = true;
    return false;
  }
  std::copy_n(head, 5, D.BytesClau);
  D.PosClau = 0;
  ScrambleBackupBytes(D, head + 5, 1);
  const size_t n = head[5];
  std::string stored(n, '\0');
  if (n > kMaxStoredPassword || (n > 0 && Stream.Read(stored.data(), static_cast<int64_t>(n)) != static_cast<int64_t>(n))) {
    D.ShowMessage(568, dkError, dbOK, D.CaptionText());
    R.ClauIncorrecta = true;
    return false;
  }
  ScrambleBackupBytes(D, stored.data(), static_cast<int64_t>(n));
  R.ClauGuardada = stored;
  std::fill(stored.begin(), stored.end(), '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string typed;
    D.Animate(false);
    const bool given = D.Finestra.AskPassword && D.Finestra.AskPassword(typed);
    D.Animate(true);
    D.ProcessMessages();
    if (!given) break;
    const bool right = AnsiUpperCase(typed) == AnsiUpperCase(R.ClauGuardada);
    std::fill(typed.begin(), typed.end(), '\0');
    if (right) return true;
    D.ShowMessage(588, dkError, dbOK, D.CaptionText());
  }
  R.ClauIncorrecta = true;
  return false;
}

bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Joined) {
  TFileStream out(Joined, fmCreate);
  const std::string setName = D.NomGrup;
  D.NumDisc = 0;
  // The set's first volume may lie on a later disk of a series.
  while (!D.Cancelat && !FileExists(D.CarpetaOrigen + setName + ".001")) {
    ++D.NumDisc;
    if (!AskForBackupDisk(D, D.NumDisc + 1, setName + ".001")) {
      if (!D.Cancelat) Fail(D, 568);
      return false;
    }
  }
  bool finished = false;
  for (unsigned volume = 1; !D.Cancelat && !finished; ++volume) {
    ++D.NumDisc;
    const std::string name = setName + "." + UpperCase(Format("%3.3x", volume));
    std::unique_ptr<TFileStream> in;
    while (!in && !D.Cancelat) {
      try {
        in = std::make_unique<TFileStream>(D.CarpetaOrigen + name, fmOpenRead | fmShareDenyNone);
      } catch (const EFOpenError&) {
        if (!AskForBackupDisk(D, D.NumDisc, name)) return false;
      }
    }
    if (!in) return false;
    if (volume == 1 && !ReadPasswordPrefix(D, R, *in)) {
      D.Cancelat = true;
      return false;
    }
    for (;;) {
      const int64_t n = in->Read(D.Buffer.data(), kBlock);
      if (n < 0) {
        Fail(D, 554);
        return false;
      }
      if (n == 0) break;
      ScrambleBackupBytes(D, D.Buffer.data(), n);
      if (out.Write(D.Buffer.data(), n) != n) {
        Fail(D, 556);
        return false;
      }
      D.ShowProgress(true);
      D.ProcessMessages();
      if (D.Cancelat) return false;
    }
    finished = FileExists(D.CarpetaOrigen + setName + ".FIN");
  }
  return finished && !D.Cancelat;
}

bool UnscrambleMailedSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& FileName, const std::string& WorkFile) {
  {
    TFileStream in(FileName, fmOpenRead | fmShareDenyNone);
    if (!ReadPasswordPrefix(D, R, in)) return false;
    DeleteFile(WorkFile);
    TFileStream out(WorkFile, fmCreate);
    for (;;) {
      const int64_t n = in.Read(D.Buffer.data(), kBlock);
      if (n < 0) D.Cancelat = true;
      if (n <= 0 || D.Cancelat) break;
      ScrambleBackupBytes(D, D.Buffer.data(), n);
      if (out.Write(D.Buffer.data(), n) != n) {
        D.Cancelat = true;
        break;
      }
    }
  }
  if (D.Cancelat) {
    DeleteFile(WorkFile);
    return false;
  }
  return true;
}

bool CheckDestinationFilesFree(const TZQ7DUPDades& D, const TZQ7Recuperacio& R) {
  const auto& g = *ZQ7GLOB;
  const size_t first = R.TipusGrup == TipusGrupEmpresa && g.ProgramName != "KIRVOS" ? 0 : 1;
  for (size_t i = first; i < D.FitxersGrup.size(); ++i) {
    const std::string mapped = MapRestoredFileName(D, R, D.FitxersGrup[i]);
    const std::string up = UpperCase(mapped), ext = UpperCase(ExtractFileExt(mapped));
    if (up.rfind(UpperCase(g.ProgramCode) + "INI", 0) == 0 && (ext == ".DBF" || ext == ".FPT")) continue;
    // Another program's hold on a table is its engine open; other files
    // have none to test on this system.
    if (ext != ".DBF" || !DestinationFileExists(D.CarpetaDesti + mapped, OnServer())) continue;
    TZQ7Taula t(nullptr);
    t.NoRetry = true;
    t.SetExclusive(true);
    t.SetSubdir(D.CarpetaDesti);
    t.SetTableName(mapped);
    try {
      t.OpenWithRetry();
      t.Close();
    } catch (const std::exception&) {
      return false;
    }
  }
  return true;
}

int DecompressSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source) {
  if (!CheckDestinationFilesFree(D, R)) {
    D.Cancelat = true;
    R.TeIndexos = true;
    return RecuperaEnUs;
  }
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(Source, fmOpenRead | fmShareDenyNone);
  } catch (const EFOpenError&) {
    D.Cancelat = true;
    return RecuperaIllegible;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("No se puede iniciar la descompresión");
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::vector<char> input(kBlock);
  bool streamEnded = false;
  // Fills Out with up to Want decompressed bytes; the count, or -1 when the
  // stream is corrupt.
  auto inflateSome = [&](char* Out, int64_t Want) -> int64_t {
    z.next_out = reinterpret_cast<Bytef*>(Out);
    z.avail_out = static_cast<uInt>(Want);
    while (z.avail_out > 0 && !streamEnded) {
      if (z.avail_in == 0) {
        const int64_t n = in->Read(input.data(), static_cast<int64_t>(input.size()));
        if (n <= 0) break;
        z.next_in = reinterpret_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) streamEnded = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) return -1;
      else if (rc == Z_BUF_ERROR && z.avail_in == 0) continue;
    }
    return Want - static_cast<int64_t>(z.avail_out);
  };
  for (size_t i = 0; i < D.FitxersGrup.size() && !D.Cancelat; ++i) {
    D.ProcessMessages();
    const std::string target = D.CarpetaDesti + RestoringFileName(D.FitxersGrup[i]);
    TFileStream out(target, fmCreate);
    for (int64_t left = R.Mides[i]; left > 0 && !D.Cancelat;) {
      const int64_t want = std::min(left, kBlock);
      const int64_t n = inflateSome(D.Buffer.data(), want);
      // A stream that ends early or is corrupt cannot give this file whole.
      if (n < 0 || n < want) {
        D.Cancelat = true;
        return RecuperaIllegible;
      }
      if (out.Write(D.Buffer.data(), n) != n) {
        D.Cancelat = true;
        return RecuperaErrorEscriptura;
      }
      left -= n;
      D.BytesFets += n;
      D.ShowProgress(true);
    }
    D.ShowFileCount(static_cast<int32_t>(i + 1));
  }
  return RecuperaCorrecte;
}

int RunServerDecompress(TZQ7DUPDades& D, const std::string& Source, const std::string& Folder,
                        const std::string& Names, const std::string& Suffix, const std::string& Sizes) {
  return WhileServerWorks(
      D, [&] { return ZQ1ServerDecompressFile(Source, Folder, Names, Suffix, Sizes); }, RecuperaIllegible);
}

int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source) {
  const bool duplicate = D.Operacio == OperacioRecuperaDuplicat;
  std::string names, sizes;
  for (size_t i = 0; i < D.FitxersGrup.size(); ++i) {
    names += D.FitxersGrup[i] + '\1';
    sizes += IntToStr(i < R.Mides.size() ? R.Mides[i] : 0) + '\1';
  }
  const size_t longest = std::max(names.size(), sizes.size());
  const std::string version = ZQ1GetServerVersion(false);
  if ((longest >= 2000 && version < "20050101-05A") || (longest >= 30000 && version < "20070604-07I")) {
    D.ShowText(TextOf(573) + TextOf(578), dkError, dbOK, 170);
    D.Cancelat = true;
    return RecuperaServidorAntic;
  }
  std::vector<std::string> onServer;
  auto cleanUp = [&] {
    for (const auto& f : onServer) ZQ1DeleteFile(f, true);
  };
  auto unreadable = [&] {
    cleanUp();
    D.Cancelat = true;
    return RecuperaIllegible;
  };
  if (longest >= 30000) {
    // Long lists travel as files on the server.
    for (std::string* list : {&names, &sizes}) {
      const std::string local = ZQ1GetTempFileName("", false);
      if (local.empty()) return unreadable();
      {
        TFileStream out(local, fmCreate);
        out.Write(list->data(), static_cast<int64_t>(list->size()));
      }
      const std::string remote = ZQ1GetTempFileName("", true);
      const bool copied = !remote.empty() && ZQ1CopyFile(local, false, remote, true);
      DeleteFile(local);
      if (!copied) return unreadable();
      onServer.push_back(remote);
      *list = "*" + remote + '\1';
    }
  }
  std::string source = Source;
  if ((duplicate || D.PerCorreu) && R.OrigenClient) {
    // The single volume on the workstation goes to the server first.
    const std::string volume = Source;
    if (!FileExists(volume)) return unreadable();
    source = ZQ1GetTempFileName("", true);
    if (source.empty() || !ZQ1CopyFile(volume, false, source, true)) return unreadable();
    onServer.push_back(source);
  }
  if (source.empty() || !ZQ1FileExists(source, true)) return unreadable();
  D.ShowProgress(false);
  const int result = RunServerDecompress(D, source, D.CarpetaDesti, names, "", sizes);
  cleanUp();
  if (result < 0) {
    D.Cancelat = true;
    return result;
  }
  D.BytesFets = result;
  return RecuperaCorrecte;
}

bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R) {
  const std::string folder = D.CarpetaDesti;
  const bool cs = OnServer();
  // Every restored file must be there before any old one goes.
  for (const auto& name : D.FitxersGrup) {
    if (EndsWithDigit(name)) continue;
    if (!DestinationFileExists(folder + RestoringFileName(name), cs)) {
      Fail(D, 568);
      return false;
    }
  }
  std::vector<Replaced> done;
  auto putAside = [&](const std::string& Final) {
    if (!DestinationFileExists(Final, cs)) return true;
    const std::string aside = AsideName(Final);
    ZQ1DeleteFile(aside, cs);
    if (!ZQ1RenameFile(Final, aside, cs)) return false;
    done.push_back({"", aside, Final});
    return true;
  };
  auto rollBack = [&]() {
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (!it->Final.empty()) ZQ1RenameFile(it->Final, it->From, cs);
      else if (!it->Aside.empty()) ZQ1RenameFile(it->Aside, it->From, cs);
    }
  };
  bool ok = true;
  std::string failed;
  for (const auto& name : D.FitxersGrup) {
    const std::string from = folder + RestoringFileName(name);
    if (EndsWithDigit(name)) {
      ZQ1DeleteFile(from, cs);
      continue;
    }
    const std::string mapped = MapRestoredFileName(D, R, name);
    const std::string finalFolder = FinalFolderOf(D, R, name);
    const std::string final = finalFolder + mapped;
    if (!R.TeIndexos && UpperCase(ExtractFileExt(name)) == ".DBF") {
      const std::string base = finalFolder + mapped.substr(0, mapped.size() - 3);
      for (const char* ext : {"CDX", "NT1", "NT2", "NT3", "NT4", "NT5", "NT6", "NT7", "NT8", "NT9", "FPT"})
        if (!putAside(base + ext)) {
          ok = false;
          failed = mapped.substr(0, mapped.size() - 3) + ext;
          break;
        }
      if (!ok) break;
      const std::string index = from.substr(0, from.size() - 1) + "X";
      if (DestinationFileExists(index, cs)) {
        if (!ZQ1RenameFile(index, base + "CDX", cs)) {
          ok = false;
          failed = mapped.substr(0, mapped.size() - 3) + "CDX";
          break;
        }
        done.push_back({base + "CDX", "", index});
      }
    }
    if (!putAside(final)) {
      ok = false;
      failed = mapped;
      break;
    }
    if (!ZQ1RenameFile(from, final, cs)) {
      ok = false;
      failed = mapped;
      break;
    }
    done.push_back({final, "", from});
  }
  if (!ok) {
    // Every old file back in its place: no half-restored company.
    rollBack();
    SoundBeep(48);
    D.ShowText(TextOf(565) + failed + TextOf(566), dkError, dbOK, D.CaptionText());
    D.Cancelat = true;
    return false;
  }
  for (const auto& r : done)
    if (r.Final.empty() && !r.Aside.empty()) ZQ1DeleteFile(r.Aside, cs);
  return true;
}

namespace {

void DeleteRestoringFiles(const TZQ7DUPDades& D, const TZQ7Recuperacio& R) {
  for (const auto& name : D.FitxersGrup) {
    const std::string t = D.CarpetaDesti + RestoringFileName(name);
    ZQ1DeleteFile(t, OnServer());
    if (!R.TeIndexos && UpperCase(ExtractFileExt(t)) == ".RCF") {
      for (char c : std::string("123456789X")) ZQ1DeleteFile(t.substr(0, t.size() - 1) + c, OnServer());
    }
  }
}

std::string ReadWholeFile(const std::string& FileName) {
  TFileStream in(FileName, fmOpenRead | fmShareDenyNone);
  std::string text;
  std::vector<char> buf(kBlock);
  for (;;) {
    const int64_t n = in.Read(buf.data(), kBlock);
    if (n <= 0) break;
    text.append(buf.data(), static_cast<size_t>(n));
  }
  // The text ends at the first zero byte.
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

void LogCompanyRestore(TZQ7DUPDades& D, TZQ7Recuperacio& R) {
  const auto& g = *ZQ7GLOB;
  TStringList lines;
  const bool open = Trim(g.CompanyNumber) != "";
  const bool kirvos = g.ProgramName == "KIRVOS";
  lines.Add(open ? "Empresa: " + PadCompany(g.CompanyNumber) : std::string("Empresa: "));
  if (kirvos) {
    std::string folder, name;
    if (KirvosVariantTable) KirvosVariantTable(folder, name);
    lines.Add("Fichero: " + Trim(name));
  }
  lines.Add("Carpeta: " + g.DataFolder);
  lines.Add("Fecha Copia Seguridad: " + R.FilaData);
  if (!kirvos) lines.Add("Empresa Copia Seguridad: " + PadCompany(R.EmpresaOrigen));
  lines.Add("Unidad Copia Seguridad: " + D.CarpetaOrigen);
  lines.Add("Ficheros Copia Seguridad: " + UpperCase(D.NomGrup) + ".*");
  const std::string target = Trim(R.NumeroEmpresa).empty() ? R.EmpresaOrigen : Trim(R.NumeroEmpresa);
  if (kirvos) {
    // The row reads text 579 + the file's name + " (" + the company's name + ")".
    const std::string& row = R.FilaDescripcio;
    const size_t open_ = row.find('('), close = row.rfind(')');
    const std::string company = open_ != std::string::npos && close != std::string::npos && close > open_
                                    ? Trim(row.substr(open_ + 1, close - open_ - 1))
                                    : std::string();
    lines.Add("Empresa Destino: " + PadCompany(target) + (company.empty() ? "" : " - " + company));
    const size_t skip = std::min(row.size(), TextOf(579).size());
    const size_t length = open_ != std::string::npos && open_ > skip ? open_ - skip : std::string::npos;
    lines.Add("Fichero Destino: " + Trim(row.substr(skip, length)));
  } else {
    lines.Add("Empresa Destino: " + PadCompany(target));
  }
  lines.Add("Carpeta Destino: " + D.CarpetaDesti);
  for (const auto& l : R.LiniesRegistre) lines.Add(l);
  AppendMaintenanceLog(10, &lines);
}

// Verifies the restored ".RCF" files of the company in the destination folder.
bool VerifyRestoredCompany(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Company) {
  auto& g = *ZQ7GLOB;
  const std::string saved = g.DataFolder;
  g.DataFolder = D.CarpetaDesti;
  TStringList lines;
  bool ok = false;
  try {
    ok = VerifyCompanyFiles(g.Fitxers, 71, Company, lines, [&D](const std::string& T) { D.ShowStatus(T); }, "RCF");
  } catch (...) {
    g.DataFolder = saved;
    throw;
  }
  g.DataFolder = saved;
  for (int i = 0; i < lines.Count(); ++i) R.LiniesRegistre.push_back(lines[i]);
  return ok;
}

}  // namespace

void Recupera(TZQ7DUPDades& D, TZQ7Recuperacio& R) {
  auto& g = *ZQ7GLOB;
  const bool duplicate = D.Operacio == OperacioRecuperaDuplicat;
  const int kind = duplicate ? TipusGrupEmpresa : R.TipusGrup;
  R.TipusGrup = kind;
  D.Cancelat = false;
  R.ClauIncorrecta = false;
  R.Codi = RecuperaCorrecte;
  D.BytesFets = 0;
  // Where the set goes.
  switch (kind) {
    case TipusGrupEmpresa:
      D.CarpetaDesti = !duplicate && !Trim(R.CarpDesc).empty() ? IncludeTrailingBackslash(R.CarpDesc) : g.DataFolder;
      break;
    case TipusGrupImatges:
    case TipusGrupImatgesEmpresa:
      D.CarpetaDesti = g.DataFolder + "IMG\\";
      if (!DirectoryExists(D.CarpetaDesti)) ForceDirectories(D.CarpetaDesti);
      break;
    default:
      D.CarpetaDesti = g.DataRoot;
      break;
  }
  if (duplicate) {
    R.EmpresaOrigen = NormalizeTwoDigitCode(R.EmpresaDuplicat);
    D.NomGrup = g.ProgramCode + "DUP" + R.EmpresaOrigen;
  } else if (kind == TipusGrupImatgesEmpresa) {
    R.EmpresaOrigen = g.CompanyNumber;
  } else {
    R.EmpresaOrigen = D.NomGrup.size() == 7 ? D.NomGrup.substr(5, 2) : D.NomGrup.substr(5, 3);
  }
  R.EmpresaAObrir = kind == TipusGrupEmpresa ? NormalizeTwoDigitCode(R.EmpresaOrigen) : "  ";
  D.Protegida = false;
  // The header, asking for the first disk while it is not there.
  const std::string headerName = D.NomGrup + "." + D.ExtensioCapcalera;
  std::string header;
  bool read = false;
  const bool cs = OnServer();
  while (!read) {
    try {
      if (cs && !R.OrigenClient) {
        // A duplicate kept on the data server is read through a local copy.
        const std::string local = ZQ1GetTempFileName("", false);
        if (local.empty() || !ZQ1CopyFile(D.CarpetaOrigen + headerName, true, local, false)) {
          if (!local.empty()) DeleteFile(local);
          break;
        }
        try {
          header = ReadWholeFile(local);
        } catch (...) {
          DeleteFile(local);
          throw;
        }
        DeleteFile(local);
      } else {
        header = ReadWholeFile(D.CarpetaOrigen + headerName);
      }
      read = true;
    } catch (const EFOpenError&) {
      if (duplicate || !AskForBackupDisk(D, 1, headerName)) break;
    }
  }
  if (!read || !ParseRestoreHeader(D, R, header) || D.FitxersGrup.empty()) {
    if (D.PerCorreu) {
      DeleteFile(D.CarpetaOrigen + D.NomGrup + ".DIR");
      DeleteFile(D.CarpetaOrigen + D.NomGrup + ".001");
    }
    if (D.FitxersGrup.empty() && !D.Cancelat) R.EmpresaAObrir = "  ";
    if (D.Cancelat) R.EmpresaAObrir = "  ";
    return;
  }
  // The first destination file is held for the whole restore.
  const std::string firstFinal =
      FinalFolderOf(D, R, D.FitxersGrup.front()) + MapRestoredFileName(D, R, D.FitxersGrup.front());
  bool placeholder = false;
  std::unique_ptr<TZQ7Taula> held;
  if (!DestinationFileExists(firstFinal, cs)) {
    if (cs) {
      const std::string empty = ZQ1GetTempFileName("", false);
      placeholder = !empty.empty() && ZQ1CopyFile(empty, false, firstFinal, true);
      if (!empty.empty()) DeleteFile(empty);
    } else {
      try {
        { TFileStream create(firstFinal, fmCreate); }
        placeholder = true;
      } catch (const EFCreateError&) {
      }
    }
  } else if (UpperCase(ExtractFileExt(firstFinal)) == ".DBF") {
    // A company's data in use asks as its backup does; other kinds with 549.
    held = OpenMainFileExclusive(D, firstFinal, kind == TipusGrupEmpresa ? 550 : 549);
  }
  D.ShowFileCount(0);
  D.ShowProgress(true);
  const std::string single = D.CarpetaOrigen + D.NomGrup + ".001";
  // A protected received set stays as it came, to be kept if not restored.
  const std::string clear = D.PerCorreu && D.Protegida ? ChangeFileExt(single, ".ENC") : std::string();
  if (!D.Cancelat && !clear.empty() && !UnscrambleMailedSet(D, R, single, clear)) D.Cancelat = true;
  std::string source;
  std::string joined, serverJoined;
  bool decompressing = false;
  if (!D.Cancelat) {
    if (duplicate || D.PerCorreu) {
      source = clear.empty() ? single : clear;
    } else {
      joined = ZQ1GetTempFileName(GetTempPath(), false);
      if (joined.empty() || !JoinBackupVolumes(D, R, joined)) {
        D.Cancelat = true;
      } else if (cs) {
        // The data server expands the set: the joined stream goes there.
        serverJoined = ZQ1GetTempFileName("", true);
        if (serverJoined.empty() || !ZQ1CopyFile(joined, false, serverJoined, true)) {
          Fail(D, 568);
        } else {
          source = serverJoined;
        }
        DeleteFile(joined);
        joined.clear();
      } else {
        source = joined;
      }
    }
  }
  R.TeIndexos = std::any_of(D.FitxersGrup.begin(), D.FitxersGrup.end(),
                            [](const std::string& n) { return UpperCase(ExtractFileExt(n)) == ".CDX"; });
  if (!D.Cancelat) {
    decompressing = true;
    if (cs && !duplicate && (kind == TipusGrupDocuments || kind == TipusGrupTerminals)) {
      // The server writes these files itself: the hold on the first one goes.
      held.reset();
      if (placeholder) ZQ1DeleteFile(firstFinal, cs);
      placeholder = false;
    }
    try {
      R.Codi = cs ? DecompressOnServer(D, R, source) : DecompressSet(D, R, source);
    } catch (const EFCreateError&) {
      R.Codi = RecuperaErrorEscriptura;
      D.Cancelat = true;
    }
    if (R.Codi < 0) D.Cancelat = true;
    switch (R.Codi) {
      case RecuperaIllegible: Fail(D, duplicate ? 569 : 568); break;
      case RecuperaEnUs:
        decompressing = false;
        Fail(D, kind == TipusGrupEmpresa ? 550 : kind == TipusGrupDocuments ? 558 : 576);
        break;
      case RecuperaErrorEscriptura: Fail(D, 556); break;
      default: break;
    }
  }
  if (!joined.empty()) DeleteFile(joined);
  if (!clear.empty()) DeleteFile(clear);
  if (!serverJoined.empty()) ZQ1DeleteFile(serverJoined, true);
  if (!R.UltimGrup) D.ProcessMessages();
  // The hold goes; a placeholder made for it goes too.
  if (held) {
    held->Close();
    held.reset();
  }
  if (placeholder) ZQ1DeleteFile(firstFinal, cs);
  if (!D.Cancelat && kind == TipusGrupEmpresa && !VerifyRestoredCompany(D, R, R.EmpresaAObrir)) D.Cancelat = true;
  if (D.Cancelat) {
    if (kind == TipusGrupEmpresa && decompressing) DeleteRestoringFiles(D, R);
  } else {
    ReplaceRestoredFiles(D, R);
    if (D.Cancelat && kind == TipusGrupEmpresa) DeleteRestoringFiles(D, R);
  }
  if (D.Cancelat) {
    R.EmpresaAObrir = "  ";
  } else if (kind == TipusGrupEmpresa) {
    if (!duplicate) g.DataFolder = D.CarpetaDesti;
    LogCompanyRestore(D, R);
    if (!duplicate && !Trim(R.NumeroEmpresa).empty()) R.EmpresaAObrir = NormalizeTwoDigitCode(R.NumeroEmpresa);
    g.CompanyNumber = R.EmpresaAObrir;
    if (!R.TeIndexos) {
      if (!ZQ1FileExists(g.DataFolder + g.TablePrefix + "INI" + g.CompanyNumber + ".FPT", cs))
        ConvertCompanyTablesToCdx();
      if (D.Finestra.EnsureCompanyIncTables) D.Finestra.EnsureCompanyIncTables();
      if (g.OnOperationAllowed && !g.OnOperationAllowed(0)) {
        g.CompanyNumber = "  ";
        R.EmpresaAObrir = "  ";
      } else {
        ReindexCompanyFiles(g.Fitxers, 71, [&D](const std::string& T) { D.ShowStatus(T); }, false, false);
      }
    }
    g.CompanyNumber = "  ";
  }
  // A received set that did not come back stays for another try: the
  // message that brought it is gone from the server.
  const bool restored = !D.Cancelat && !R.ClauIncorrecta;
  if (R.ClauIncorrecta) D.Cancelat = false;
  if (D.PerCorreu && restored) {
    DeleteFile(D.CarpetaOrigen + D.NomGrup + ".DIR");
    DeleteFile(single);
  }
  if (!D.Cancelat && kind == TipusGrupTerminals && D.Finestra.UpgradeUsersTable) D.Finestra.UpgradeUsersTable();
}

std::string KeepReceivedSet(const std::string& From, const std::string& NomGrup, const std::string& HeaderExtension,
                            const std::string& Folder) {
  // The unscrambling's work file is only ever a partial copy.
  DeleteFile(From + NomGrup + ".ENC");
  std::vector<std::string> names;
  for (const std::string& ext : {HeaderExtension, std::string("001")})
    if (FileExists(From + NomGrup + "." + ext)) names.push_back(NomGrup + "." + ext);
  if (names.empty()) {
    std::string own = From;
    while (own.size() > 1 && (own.back() == '\\' || own.back() == '/')) own.pop_back();
    RemoveDir(own);
    return "";
  }
  std::string base = Folder;
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  std::string target;
  for (int n = 1;; ++n) {
    target = (n == 1 ? base : base + " " + IntToStr(n)) + "\\";
    bool taken = false;
    for (const std::string& name : names) taken = taken || FileExists(target + name);
    if (!taken) break;
  }
  if (!ForceDirectories(target)) throw Exception("No se puede crear la carpeta " + target);
  // Copied first: the received files go only once every copy is in place.
  std::vector<std::string> copied;
  for (const std::string& name : names) {
    if (!CopyFile(From + name, target + name, true)) {
      for (const std::string& done : copied) DeleteFile(target + done);
      throw Exception("No se puede guardar la copia recibida en " + target);
    }
    copied.push_back(name);
  }
  for (const std::string& name : names) DeleteFile(From + name);
  std::string own = From;
  while (own.size() > 1 && (own.back() == '\\' || own.back() == '/')) own.pop_back();
  RemoveDir(own);
  return target;
}
