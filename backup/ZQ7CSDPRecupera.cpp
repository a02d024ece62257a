#include "backup/ZQ7CSDPRecupera.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include <algorithm>
#include <memory>
#include <set>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPSet.h"
#include "backup/ZQ7CSDPXifra.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"
#include "xbase/ZQ7TESTE.h"

namespace {

constexpr int64_t kBlock = 61440;
// A stored password longer than this belongs to a damaged set.
constexpr size_t kMaxStoredPassword = 100;
// No deflate stream gives more than about 1,032 bytes for each byte it
// holds: a header that lists more than that is refused before anything is
// inflated, however many names it has.
constexpr int64_t kMostInflated = 1032;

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

// The texts of a refusal: the set and the file or volume it names.
std::string RefusalText(TMotiuRebuig Motiu, const std::string& Set, const std::string& Name) {
  const char* const none = " No se ha recuperado nada.";
  switch (Motiu) {
    case TMotiuRebuig::Incompleta:
      return Format(CaptionTextOr(16900, std::string("La copia de seguridad %s est\xE1 incompleta: faltan datos del "
                                                     "fichero %s.") + none).c_str(),
                    Set.c_str(), Name.c_str());
    case TMotiuRebuig::Malmesa:
      return Format(CaptionTextOr(16901, std::string("La copia de seguridad %s est\xE1 da\xF1" "ada: el fichero %s no "
                                                     "se puede leer correctamente.") + none).c_str(),
                    Set.c_str(), Name.c_str());
    case TMotiuRebuig::Sobrant:
      return Format(CaptionTextOr(16902, std::string("La copia de seguridad %s est\xE1 da\xF1" "ada: contiene m\xE1s "
                                                     "datos de los que lista su cabecera.") + none).c_str(),
                    Set.c_str());
    case TMotiuRebuig::Capcalera:
      return Format(CaptionTextOr(16903, std::string("La cabecera de la copia de seguridad %s est\xE1 vac\xED" "a o "
                                                     "da\xF1" "ada.") + none).c_str(),
                    Set.c_str());
    case TMotiuRebuig::VolumFalta:
      return Format(CaptionTextOr(16904, std::string("La copia de seguridad %s est\xE1 incompleta: falta el volumen "
                                                     "%s.") + none).c_str(),
                    Set.c_str(), Name.c_str());
    case TMotiuRebuig::Alterada:
      return Format(CaptionTextOr(16905, std::string("La copia de seguridad %s est\xE1 da\xF1" "ada o se ha "
                                                     "modificado desde que se hizo.") + none).c_str(),
                    Set.c_str());
    case TMotiuRebuig::Cap: break;
  }
  return "";
}

}  // namespace

void RefuseSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, TMotiuRebuig Motiu, const std::string& Name) {
  R.Motiu = Motiu;
  R.FitxerFallit = Name;
  D.Cancelat = true;
  SoundBeep(48);
  D.ShowText(RefusalText(Motiu, UpperCase(D.NomGrup), Name), dkError, dbOK, D.CaptionText());
}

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

std::string StagedFileName(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name) {
  (void)D;
  // A company's files are verified under their restoring names (".RCF"); a
  // data server writes every set so. Other sets keep their names: "A.JPG"
  // and "A.PNG" would both be "A.RCG".
  return R.TipusGrup == TipusGrupEmpresa || OnServer() ? RestoringFileName(Name) : Name;
}

bool ParseRestoreHeader(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Text) {
  D.FitxersGrup.clear();
  R.Mides.clear();
  D.NumFitxers = 0;
  D.TotalBytes = 0;
  D.Protegida = false;
  R.Segellada = false;
  R.FitxerKirvos.clear();
  // The items before the file list.
  uint16_t pos = 1;
  std::string key, value;
  size_t listStart = std::string::npos;
  bool unknownProtection = false;
  while (pos <= Text.size() && pos < 65535) {
    NextBackupHeaderItem(Text, pos, key, value);
    if (key == "FICHEROS") {
      listStart = pos - 1;
      break;
    }
    if (key == "SEGURIDAD") {
      const std::string form = UpperCase(value);
      if (form == "CLAVE") D.Protegida = true;
      else if (form == UpperCase(SealedSetHeaderValue)) D.Protegida = R.Segellada = true;
      else unknownProtection = true;
    }
    if (key == "FICHERO") R.FitxerKirvos = value;
    if (key.empty() && value.empty()) break;
  }
  // A protection this program does not know could only be read wrongly.
  if (listStart == std::string::npos || unknownProtection) {
    RefuseSet(D, R, TMotiuRebuig::Capcalera);
    return false;
  }
  // The file list is read line by line: a set of many images has a header
  // longer than the item reader's 16-bit positions reach.
  std::vector<std::string> names;
  std::vector<int64_t> sizes;
  std::set<std::string> seen;
  int64_t total = 0;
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
    // A name that is no plain file name would write outside the destination;
    // one listed twice would take the place of the other.
    int64_t bytes = 0;
    // The restore's own staging names ("ZQ7RECUP.*") are no file of a set.
    const bool own = AnsiUpperCase(name).rfind("ZQ7RECUP.", 0) == 0;
    if (!digits || !PlainName(name) || own || !seen.insert(AnsiUpperCase(name)).second ||
        __builtin_add_overflow(total, bytes = std::stoll(size), &total)) {
      Fail(D, 554);
      R.Motiu = TMotiuRebuig::Capcalera;
      return false;
    }
    names.push_back(name);
    sizes.push_back(bytes);
  }
  if (names.empty()) {
    RefuseSet(D, R, TMotiuRebuig::Capcalera);
    return false;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    D.FitxersGrup.push_back(names[i]);
    R.Mides.push_back(sizes[i]);
  }
  D.NumFitxers = static_cast<int32_t>(std::min<size_t>(names.size(), INT32_MAX));
  D.TotalBytes = total;
  return true;
}

// ---- passwords and the set's protection ----------------------------------------------

namespace {

// Up to three tries at the prompt; false when they were all wrong or the
// prompt was cancelled, which marks the set's password as not given.
bool AskSetPassword(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::function<bool(const std::string&)>& Right) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string typed;
    D.Animate(false);
    const bool given = D.Finestra.AskPassword && D.Finestra.AskPassword(typed);
    D.Animate(true);
    D.ProcessMessages();
    if (!given) break;
    const bool right = Right(typed);
    std::fill(typed.begin(), typed.end(), '\0');
    if (right) return true;
    D.ShowMessage(588, dkError, dbOK, D.CaptionText());
  }
  R.ClauIncorrecta = true;
  return false;
}

// A file created only when the first byte is written to it: a set whose
// password is not given leaves nothing behind. It holds the set's data
// opened: no one's outside the owner's group, taken before any byte.
class TFitxerTarda {
public:
  explicit TFitxerTarda(std::function<std::string()> Name) : name_(std::move(Name)) {}
  void Write(const void* Data, int64_t Count) {
    if (Count <= 0) return;
    Create();
    if (file_->Write(Data, Count) != Count) throw EWriteError("short write");
  }
  // The file, made empty when nothing was written.
  void Close() {
    Create();
    file_.reset();
  }

private:
  void Create() {
    if (file_) return;
    const std::string name = name_();
    file_ = std::make_unique<TFileStream>(name, fmCreate);
    (void)KeepFromOthers(name);
  }
  std::function<std::string()> name_;
  std::unique_ptr<TFileStream> file_;
};

// The set's data as its volumes hold it, turned back into its zlib stream:
// as it is, unscrambled (the earlier form) or opened (a sealed set).
class TDecodificador {
public:
  TDecodificador(TZQ7DUPDades& D, TZQ7Recuperacio& R) : D_(D), R_(R) {}
  // The first volume: the earlier form's prefix is read and its password
  // asked here; a sealed set's when its preamble is whole.
  bool Begin(TStream& FirstVolume) {
    if (!D_.Protegida || R_.Segellada) return true;
    if (ReadPasswordPrefix(D_, R_, FirstVolume)) return true;
    D_.Cancelat = true;
    return false;
  }
  bool Take(char* Data, int64_t Count, TFitxerTarda& Out) {
    if (!D_.Protegida) {
      Out.Write(Data, Count);
      return true;
    }
    if (!R_.Segellada) {
      ScrambleBackupBytes(D_, Data, Count);
      Out.Write(Data, Count);
      return true;
    }
    size_t at = 0;
    if (obridor_.Estat() == TZQ7Obridor::Preambul) {
      at = std::min(static_cast<size_t>(Count), obridor_.PreambleMissing());
      if (!obridor_.TakePreamble(Data, at)) return refuse();
      if (obridor_.Estat() == TZQ7Obridor::Clau) {
        if (!AskSetPassword(D_, R_, [this](const std::string& P) { return obridor_.TryPassword(P); })) {
          D_.Cancelat = true;
          return false;
        }
        if (!obridor_.Start(BoundFileList(D_.FitxersGrup, R_.Mides))) return refuse();
      }
    }
    if (at < static_cast<size_t>(Count)) {
      std::string plain;
      if (!obridor_.Feed(Data + at, static_cast<size_t>(Count) - at, plain)) return refuse();
      Out.Write(plain.data(), static_cast<int64_t>(plain.size()));
    }
    return true;
  }
  bool End(TFitxerTarda& Out) {
    if (!D_.Protegida || !R_.Segellada) return true;
    // A first volume too short for the preamble asked no password yet.
    if (obridor_.Estat() == TZQ7Obridor::Preambul) {
      RefuseSet(D_, R_, TMotiuRebuig::Incompleta, D_.FitxersGrup.empty() ? "" : D_.FitxersGrup.front());
      return false;
    }
    std::string plain;
    if (!obridor_.Finish(plain)) return refuse();
    Out.Write(plain.data(), static_cast<int64_t>(plain.size()));
    return true;
  }

private:
  bool refuse() {
    RefuseSet(D_, R_, TMotiuRebuig::Alterada);
    return false;
  }
  TZQ7DUPDades& D_;
  TZQ7Recuperacio& R_;
  TZQ7Obridor obridor_;
};

// A staged file written straight to its name on this machine: the staging
// folder is this restore's own and the set's names are unique, so no name
// need be looked up in a folder of thousands.
class TFitxerNatiu {
public:
  explicit TFitxerNatiu(const std::string& Path) : fd_(::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw EFCreateError("No se puede crear el fichero " + Path);
  }
  ~TFitxerNatiu() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFitxerNatiu(const TFitxerNatiu&) = delete;
  TFitxerNatiu& operator=(const TFitxerNatiu&) = delete;
  bool Write(const char* Data, int64_t Count) {
    while (Count > 0) {
      const ssize_t n = ::write(fd_, Data, static_cast<size_t>(Count));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      Data += n;
      Count -= n;
    }
    return true;
  }

private:
  int fd_;
};

// A file of the users table that a terminals set brings back: it holds
// every password in a scramble anyone can reverse.
bool HoldsPasswords(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, const std::string& Name) {
  return R.TipusGrup == TipusGrupTerminals &&
         UpperCase(ChangeFileExt(Name, "")) == UpperCase(ProductNameOfTable(D.NomGrup));
}

std::string VolumeName(const std::string& Set, unsigned Volume) { return Set + "." + IntToHex(Volume, 3); }

// The highest volume number of Set in Folder; 0 when none.
unsigned LastVolumeBeside(const std::string& Folder, const std::string& Set) {
  unsigned last = 0;
  TSearchRec r;
  for (int rc = FindFirst(Folder + Set + ".*", 0, r); rc == 0; rc = FindNext(r)) {
    const std::string ext = r.Name.substr(std::min(r.Name.size(), Set.size() + 1));
    if (ext.size() < 3 || ext.size() > 4) continue;
    unsigned n = 0;
    bool hex = true;
    for (char c : ext) {
      const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                             : -1;
      hex = hex && v >= 0;
      n = n * 16 + static_cast<unsigned>(std::max(v, 0));
    }
    if (hex) last = std::max(last, n);
  }
  FindClose(r);
  return last;
}

}  // namespace

bool ReadPasswordPrefix(TZQ7DUPDades& D, TZQ7Recuperacio& R, TStream& Stream) {
  if (!D.Protegida || R.Segellada) return true;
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
  const bool right = AskSetPassword(
      D, R, [&stored](const std::string& Typed) { return AnsiUpperCase(Typed) == AnsiUpperCase(stored); });
  std::fill(stored.begin(), stored.end(), '\0');
  return right;
}

bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Joined) {
  return JoinBackupVolumes(D, R, [&Joined] { return Joined; });
}

bool JoinBackupVolumes(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::function<std::string()>& Joined) {
  const std::string setName = D.NomGrup;
  // Disks are asked for only where disks change; a folder that lacks a
  // volume holds an incomplete set.
  const bool changeable = FolderOnChangeableDisk(D.CarpetaOrigen);
  D.NumDisc = 0;
  // The set's first volume may lie on a later disk of a series.
  while (!D.Cancelat && !FileExists(D.CarpetaOrigen + VolumeName(setName, 1))) {
    if (!changeable) {
      RefuseSet(D, R, TMotiuRebuig::VolumFalta, VolumeName(setName, 1));
      return false;
    }
    ++D.NumDisc;
    if (!AskForBackupDisk(D, D.NumDisc + 1, VolumeName(setName, 1))) {
      if (!D.Cancelat) Fail(D, 568);
      return false;
    }
  }
  TDecodificador decoder(D, R);
  TFitxerTarda out(Joined);
  bool finished = false;
  unsigned volume = 1;
  try {
    for (; !D.Cancelat && !finished; ++volume) {
      ++D.NumDisc;
      const std::string name = VolumeName(setName, volume);
      std::unique_ptr<TFileStream> in;
      while (!in && !D.Cancelat) {
        try {
          in = std::make_unique<TFileStream>(D.CarpetaOrigen + name, fmOpenRead | fmShareDenyNone);
        } catch (const EFOpenError&) {
          if (!changeable) {
            RefuseSet(D, R, TMotiuRebuig::VolumFalta, name);
            return false;
          }
          if (!AskForBackupDisk(D, D.NumDisc, name)) return false;
        }
      }
      if (!in) return false;
      if (volume == 1 && !decoder.Begin(*in)) return false;
      for (;;) {
        const int64_t n = in->Read(D.Buffer.data(), kBlock);
        if (n < 0) {
          Fail(D, 554);
          return false;
        }
        if (n == 0) break;
        if (!decoder.Take(D.Buffer.data(), n, out)) return false;
        D.ShowProgress(true);
        D.ProcessMessages();
        if (D.Cancelat) return false;
      }
      // The set ends at its marker, once no further volume of it lies
      // beside (volumes copied from their disks into one folder).
      finished = FileExists(D.CarpetaOrigen + setName + ".FIN") &&
                 !FileExists(D.CarpetaOrigen + VolumeName(setName, volume + 1));
    }
    if (!finished || D.Cancelat) return false;
    // A later volume beside a missing one: the set lacks that one.
    if (!changeable && LastVolumeBeside(D.CarpetaOrigen, setName) >= volume) {
      RefuseSet(D, R, TMotiuRebuig::VolumFalta, VolumeName(setName, volume));
      return false;
    }
    if (!decoder.End(out)) return false;
    out.Close();
  } catch (const EWriteError&) {
    Fail(D, 556);
    return false;
  }
  return true;
}

bool UnscrambleMailedSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& FileName, const std::string& WorkFile) {
  bool ok = false;
  try {
    TFileStream in(FileName, fmOpenRead | fmShareDenyNone);
    TDecodificador decoder(D, R);
    DeleteFile(WorkFile);
    TFitxerTarda out([&WorkFile] { return WorkFile; });
    if (decoder.Begin(in)) {
      ok = true;
      for (;;) {
        const int64_t n = in.Read(D.Buffer.data(), kBlock);
        if (n < 0) D.Cancelat = true;
        if (n <= 0 || D.Cancelat) break;
        if (!decoder.Take(D.Buffer.data(), n, out)) {
          ok = false;
          break;
        }
      }
      ok = ok && !D.Cancelat && decoder.End(out);
      if (ok) out.Close();
    }
  } catch (const EWriteError&) {
    Fail(D, 556);
    ok = false;
  }
  if (!ok) {
    D.Cancelat = true;
    DeleteFile(WorkFile);
  }
  return ok;
}

bool CheckDestinationFilesFree(const TZQ7DUPDades& D, const TZQ7Recuperacio& R) {
  const auto& g = *ZQ7GLOB;
  const bool cs = OnServer();
  // The folder is listed once: a header of many names costs one look each.
  std::set<std::string> tables;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(D.CarpetaDesti + "*.DBF", 0, r, cs); rc == 0; rc = ZQ1FindNext(r, cs))
    tables.insert(AnsiUpperCase(r.Name));
  ZQ1FindClose(r, cs);
  const size_t first = R.TipusGrup == TipusGrupEmpresa && g.ProgramName != "KIRVOS" ? 0 : 1;
  for (size_t i = first; i < D.FitxersGrup.size(); ++i) {
    const std::string mapped = MapRestoredFileName(D, R, D.FitxersGrup[i]);
    const std::string up = AnsiUpperCase(mapped), ext = UpperCase(ExtractFileExt(mapped));
    if (up.rfind(UpperCase(g.ProgramCode) + "INI", 0) == 0 && (ext == ".DBF" || ext == ".FPT")) continue;
    // Another program's hold on a table is its engine open; other files
    // have none to test on this system.
    if (ext != ".DBF" || !tables.count(up)) continue;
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

bool SetHoldsItsSizes(TZQ7DUPDades& D, TZQ7Recuperacio& R, int64_t StreamBytes) {
  int64_t most = 0;
  if (__builtin_mul_overflow(std::max<int64_t>(StreamBytes, 0), kMostInflated, &most)) return true;
  if (D.TotalBytes <= most + kBlock) return true;
  // The first file the stream cannot fill, as far as its size can tell.
  int64_t sum = 0;
  std::string short_ = D.FitxersGrup.empty() ? std::string() : D.FitxersGrup.back();
  for (size_t i = 0; i < D.FitxersGrup.size() && i < R.Mides.size(); ++i) {
    sum += R.Mides[i];
    if (sum > most + kBlock) {
      short_ = D.FitxersGrup[i];
      break;
    }
  }
  RefuseSet(D, R, TMotiuRebuig::Incompleta, short_);
  return false;
}

int DecompressSet(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source, const std::string& Folder) {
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
  if (!SetHoldsItsSizes(D, R, in->Size())) return RecuperaRebutjada;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("No se puede iniciar la descompresi\xF3n");
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::vector<char> input(kBlock);
  bool streamEnded = false;
  // Fills Out with up to Want decompressed bytes; the count, or -1 when the
  // stream is corrupt (its check sum among what inflate checks at its end).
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
    }
    return Want - static_cast<int64_t>(z.avail_out);
  };
  auto refuse = [&](TMotiuRebuig Motiu, const std::string& Name) {
    RefuseSet(D, R, Motiu, Name);
    return RecuperaRebutjada;
  };
  std::string native = MapPath(Folder);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  for (size_t i = 0; i < D.FitxersGrup.size() && !D.Cancelat; ++i) {
    D.ProcessMessages();
    const std::string& name = D.FitxersGrup[i];
    // A file that is not restored ("NT1") is read past, never written.
    std::unique_ptr<TFitxerNatiu> out;
    if (!EndsWithDigit(name)) {
      const std::string path = native + "/" + WinNameToNative(StagedFileName(D, R, name));
      out = std::make_unique<TFitxerNatiu>(path);
      // Taken from other users before any byte, it keeps that when the swap puts it in place.
      if (HoldsPasswords(D, R, name)) (void)KeepFromOthers(path);
    }
    for (int64_t left = R.Mides[i]; left > 0 && !D.Cancelat;) {
      const int64_t want = std::min(left, kBlock);
      const int64_t n = inflateSome(D.Buffer.data(), want);
      if (n < 0) return refuse(TMotiuRebuig::Malmesa, name);
      // A stream that ends before this file is whole: the set holds less
      // than its header lists.
      if (n < want) return refuse(TMotiuRebuig::Incompleta, name);
      if (out && !out->Write(D.Buffer.data(), n)) {
        D.Cancelat = true;
        return RecuperaErrorEscriptura;
      }
      left -= n;
      D.BytesFets += n;
      D.ShowProgress(true);
    }
    D.ShowFileCount(static_cast<int32_t>(i + 1));
  }
  if (D.Cancelat) return RecuperaCorrecte;
  // The stream must end where the listed files do, its check sum whole, and
  // nothing may follow it.
  const std::string last = D.FitxersGrup.empty() ? std::string() : D.FitxersGrup.back();
  if (!streamEnded) {
    char probe;
    const int64_t n = inflateSome(&probe, 1);
    if (n < 0) return refuse(TMotiuRebuig::Malmesa, last);
    if (n > 0) return refuse(TMotiuRebuig::Sobrant, last);
    if (!streamEnded) return refuse(TMotiuRebuig::Incompleta, last);
  }
  if (z.avail_in > 0 || in->Read(input.data(), 1) > 0) return refuse(TMotiuRebuig::Sobrant, last);
  return RecuperaCorrecte;
}

int RunServerDecompress(TZQ7DUPDades& D, const std::string& Source, const std::string& Folder,
                        const std::string& Names, const std::string& Suffix, const std::string& Sizes) {
  return WhileServerWorks(
      D, [&] { return ZQ1ServerDecompressFile(Source, Folder, Names, Suffix, Sizes); }, RecuperaIllegible);
}

int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source, const std::string& Folder) {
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
  const int result = RunServerDecompress(D, source, Folder, names, "", sizes);
  cleanUp();
  if (result < 0) {
    D.Cancelat = true;
    return result;
  }
  D.BytesFets = result;
  return RecuperaCorrecte;
}

int DecompressOnServer(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Source) {
  return DecompressOnServer(D, R, Source, D.CarpetaDesti);
}

bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R) {
  return ReplaceRestoredFiles(D, R, D.CarpetaDesti);
}

bool ReplaceRestoredFiles(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Folder) {
  const bool cs = OnServer();
  // Every restored file must be there before any old one goes.
  for (const auto& name : D.FitxersGrup) {
    if (EndsWithDigit(name)) continue;
    if (!DestinationFileExists(Folder + StagedFileName(D, R, name), cs)) {
      Fail(D, 568);
      return false;
    }
  }
  // The whole set goes in through one journalled swap: a program killed on
  // the way leaves the journal, and the next opening of a table of the
  // folder, or the next restore, finishes or undoes it whole.
  std::vector<TSwapNamedFile> files;
  std::set<std::string> placed;
  std::vector<std::string> dropped;
  for (const auto& name : D.FitxersGrup) {
    if (EndsWithDigit(name)) continue;
    const std::string mapped = MapRestoredFileName(D, R, name);
    const std::string final = FinalFolderOf(D, R, name) + mapped;
    const std::string staged = Folder + StagedFileName(D, R, name);
    files.push_back({final, staged});
    placed.insert(AnsiUpperCase(final));
    if (!R.TeIndexos && UpperCase(ExtractFileExt(name)) == ".DBF") {
      // A table without its index: the old indexes and memo would not match
      // it; an index the verification built beside it takes their place.
      const std::string base = final.substr(0, final.size() - 3);
      const std::string index = staged.substr(0, staged.size() - 1) + "X";
      if (StagedFileName(D, R, name) != name && DestinationFileExists(index, cs)) {
        files.push_back({base + "CDX", index});
        placed.insert(AnsiUpperCase(base + "CDX"));
      }
      for (const char* ext : {"CDX", "NT1", "NT2", "NT3", "NT4", "NT5", "NT6", "NT7", "NT8", "NT9", "FPT"})
        dropped.push_back(base + ext);
    }
  }
  for (const auto& d : dropped)
    if (placed.insert(AnsiUpperCase(d)).second) files.push_back({d, ""});
  std::string failed;
  bool ok = false;
  try {
    ok = SwapFiles(FolderSwapJournal(D.CarpetaDesti), files, cs, nullptr, &failed);
  } catch (const Exception&) {
    ok = false;
  }
  if (!ok) {
    // The swap put every old file back.
    SoundBeep(48);
    D.ShowText(CaptionTextOr(565, "No se han podido sustituir los ficheros: ") + ExtractFileName(failed) +
                   CaptionTextOr(566, ". Los ficheros anteriores se han conservado."),
               dkError, dbOK, D.CaptionText());
    D.Cancelat = true;
    return false;
  }
  return true;
}

void IndexUndefinedCompanyTables(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Folder) {
  const bool cs = OnServer();
  for (const std::string& table : UndefinedCompanyTables) {
    for (const auto& name : D.FitxersGrup) {
      const std::string mapped = MapRestoredFileName(D, R, name);
      const std::string stem = UpperCase(ChangeFileExt(mapped, ""));
      if (UpperCase(ExtractFileExt(mapped)) != ".DBF" || stem.rfind(UpperCase(table), 0) != 0) continue;
      const std::string company = stem.substr(table.size());
      if (company.empty() || company.size() > 3 ||
          !std::all_of(company.begin(), company.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      // The tags of the index the table had; for a company the set creates,
      // those of the same table of the set's company or of another company
      // of the folder, which are the same table's.
      const std::string folder = FinalFolderOf(D, R, name);
      std::string model = folder + ChangeFileExt(mapped, ".CDX");
      if (!DestinationFileExists(model, cs)) model = folder + table + NormalizeTwoDigitCode(R.EmpresaOrigen) + ".CDX";
      if (!DestinationFileExists(model, cs)) {
        model.clear();
        TZQ1SearchRec r;
        for (int rc = ZQ1FindFirst(folder + table + "*.CDX", 0, r, cs); rc == 0 && model.empty(); rc = ZQ1FindNext(r, cs)) {
          const std::string other = UpperCase(ChangeFileExt(r.Name, "")).substr(std::min(r.Name.size(), table.size()));
          if (!other.empty() && other.size() <= 3 &&
              std::all_of(other.begin(), other.end(), [](char c) { return c >= '0' && c <= '9'; }))
            model = folder + r.Name;
        }
        ZQ1FindClose(r, cs);
        if (model.empty()) continue;
      }
      // The staged table is built on under a work name of its own, its memo
      // beside it, and goes back to its staged name whatever happens.
      const std::string staged = Folder + StagedFileName(D, R, name);
      const std::string memo = staged.substr(0, staged.size() - 1) + "T";
      const std::string work = Folder + "ZQ7IDX";
      const bool withMemo = DestinationFileExists(memo, cs);
      if (!ZQ1RenameFile(staged, work + ".DBF", cs)) continue;
      if (withMemo) ZQ1RenameFile(memo, work + ".FPT", cs);
      const bool built = BuildIndexWithTagsOf(Folder, "ZQ7IDX", model, cs);
      ZQ1RenameFile(work + ".DBF", staged, cs);
      if (withMemo) ZQ1RenameFile(work + ".FPT", memo, cs);
      if (built) ZQ1RenameFile(work + ".TEM", staged.substr(0, staged.size() - 1) + "X", cs);
    }
  }
}

namespace {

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

// Verifies the restored ".RCF" files of the company in the staging folder.
bool VerifyRestoredCompany(TZQ7DUPDades& D, TZQ7Recuperacio& R, const std::string& Company, const std::string& Folder) {
  auto& g = *ZQ7GLOB;
  const std::string saved = g.DataFolder;
  g.DataFolder = Folder;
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

// What the person is told once the set is back.
std::string RestoreSummary(const TZQ7DUPDades& D, const TZQ7Recuperacio& R, int Kind) {
  const std::string size = FormatByteSize(D.TotalBytes);
  const std::string folder = D.CarpetaDesti;
  if (Kind == TipusGrupEmpresa) {
    const std::string name = Trim(R.NomEmpresa);
    return Format(CaptionTextOr(16908, "Se ha recuperado la empresa %s%s de la copia de seguridad %s en la carpeta %s: "
                                       "%d ficheros, %s.")
                      .c_str(),
                  Trim(R.EmpresaAObrir).c_str(), name.empty() ? "" : (" (" + name + ")").c_str(),
                  UpperCase(D.NomGrup).c_str(), folder.c_str(), int(D.NumFitxers), size.c_str());
  }
  return Format(CaptionTextOr(16907, "Se ha recuperado la copia de seguridad %s en la carpeta %s: %d ficheros, %s.")
                    .c_str(),
                UpperCase(D.NomGrup).c_str(), folder.c_str(), int(D.NumFitxers), size.c_str());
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
  R.Motiu = TMotiuRebuig::Cap;
  R.FitxerFallit.clear();
  R.Resum.clear();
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
  if (!read || !ParseRestoreHeader(D, R, header)) {
    if (D.PerCorreu) {
      DeleteFile(D.CarpetaOrigen + D.NomGrup + ".DIR");
      DeleteFile(D.CarpetaOrigen + D.NomGrup + ".001");
    }
    R.EmpresaAObrir = "  ";
    if (read) R.Codi = RecuperaRebutjada;
    return;
  }
  // The first destination file is held for the whole restore. One that is
  // not there yet is not made for it: a restore killed meanwhile would leave
  // an empty table no program opens.
  const std::string firstFinal =
      FinalFolderOf(D, R, D.FitxersGrup.front()) + MapRestoredFileName(D, R, D.FitxersGrup.front());
  std::unique_ptr<TZQ7Taula> held;
  if (DestinationFileExists(firstFinal, cs) && UpperCase(ExtractFileExt(firstFinal)) == ".DBF") {
    // A company's data in use asks as its backup does; other kinds with 549.
    held = OpenMainFileExclusive(D, firstFinal, kind == TipusGrupEmpresa ? 550 : 549);
  }
  D.ShowFileCount(0);
  D.ShowProgress(true);
  // Nothing of the company is replaced before the whole set is in the
  // staging folder, inflated and checked; the folder goes when the restore
  // ends, and a killed restore's goes at the next opening.
  std::unique_ptr<TFolderSwapStage> stage;
  auto makeStage = [&]() -> const std::string& {
    if (!stage) stage = std::make_unique<TFolderSwapStage>(D.CarpetaDesti, cs);
    return stage->Path();
  };
  const std::string single = D.CarpetaOrigen + D.NomGrup + ".001";
  // A protected received set stays as it came, to be kept if not restored.
  const std::string clear = D.PerCorreu && D.Protegida ? ChangeFileExt(single, ".ENC") : std::string();
  std::string source;
  std::string joined, serverJoined;
  try {
    if (!D.Cancelat && !clear.empty() && !UnscrambleMailedSet(D, R, single, clear)) D.Cancelat = true;
    if (!D.Cancelat) {
      if (duplicate || D.PerCorreu) {
        source = clear.empty() ? single : clear;
      } else if (cs) {
        // The data server expands the set: the joined stream goes there.
        joined = ZQ1GetTempFileName(GetTempPath(), false);
        if (joined.empty() || !JoinBackupVolumes(D, R, joined)) {
          D.Cancelat = true;
        } else {
          serverJoined = ZQ1GetTempFileName("", true);
          if (serverJoined.empty() || !ZQ1CopyFile(joined, false, serverJoined, true)) Fail(D, 568);
          else source = serverJoined;
        }
        DeleteFile(joined);
        joined.clear();
      } else {
        // The joined copy lies in the staging folder, made once the password
        // was given: it goes with the folder however the restore ends.
        if (!JoinBackupVolumes(D, R, [&] { return joined = makeStage() + "ZQ7RECUP.JOI"; })) D.Cancelat = true;
        else source = joined;
      }
    }
    R.TeIndexos = std::any_of(D.FitxersGrup.begin(), D.FitxersGrup.end(),
                              [](const std::string& n) { return UpperCase(ExtractFileExt(n)) == ".CDX"; });
    if (!D.Cancelat) {
      if (cs && !duplicate && (kind == TipusGrupDocuments || kind == TipusGrupTerminals)) {
        // The server writes these files itself: the hold on the first one goes.
        held.reset();
      }
      R.Codi = cs ? DecompressOnServer(D, R, source, makeStage()) : DecompressSet(D, R, source, makeStage());
      if (R.Codi < 0) D.Cancelat = true;
      switch (R.Codi) {
        case RecuperaIllegible: Fail(D, duplicate ? 569 : 568); break;
        case RecuperaEnUs:
          Fail(D, kind == TipusGrupEmpresa ? 550 : kind == TipusGrupDocuments ? 558 : 576);
          break;
        case RecuperaErrorEscriptura: Fail(D, 556); break;
        default: break;
      }
      if (!D.Cancelat && stage) stage->Sync();
    }
  } catch (const EFolderSwapBusy&) {
    D.Cancelat = true;
    SoundBeep(48);
    D.ShowText(Format(CaptionTextOr(16906, "Otro programa est\xE1 recuperando una copia de seguridad en la carpeta "
                                           "%s. Espere a que termine y vuelva a intentarlo.")
                          .c_str(),
                      D.CarpetaDesti.c_str()),
               dkError, dbOK, D.CaptionText());
  } catch (const EFCreateError&) {
    R.Codi = RecuperaErrorEscriptura;
    Fail(D, 556);
  } catch (const EWriteError&) {
    R.Codi = RecuperaErrorEscriptura;
    Fail(D, 556);
  }
  if (!clear.empty()) DeleteFile(clear);
  if (!serverJoined.empty()) ZQ1DeleteFile(serverJoined, true);
  if (!R.UltimGrup) D.ProcessMessages();
  // The hold goes.
  if (held) {
    held->Close();
    held.reset();
  }
  if (!D.Cancelat && kind == TipusGrupEmpresa && stage &&
      !VerifyRestoredCompany(D, R, R.EmpresaAObrir, stage->Path()))
    D.Cancelat = true;
  if (!D.Cancelat && stage && kind == TipusGrupEmpresa && !R.TeIndexos) IndexUndefinedCompanyTables(D, R, stage->Path());
  if (!D.Cancelat && stage) ReplaceRestoredFiles(D, R, stage->Path());
  // What the swap did not take goes with the staging folder.
  stage.reset();
  if (D.Cancelat) {
    R.EmpresaAObrir = "  ";
  } else if (kind == TipusGrupEmpresa) {
    if (!duplicate) g.DataFolder = D.CarpetaDesti;
    LogCompanyRestore(D, R);
    if (!duplicate && !Trim(R.NumeroEmpresa).empty()) R.EmpresaAObrir = NormalizeTwoDigitCode(R.NumeroEmpresa);
    g.CompanyNumber = R.EmpresaAObrir;
    {
      TZQ7DUPDades probe;
      probe.NomGrup = g.ProgramCode + DuplicateSetCode + g.CompanyNumber;
      R.NomEmpresa = CompanyTextOfSet(probe, 0);
    }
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
  if (!D.Cancelat) R.Resum = RestoreSummary(D, R, kind);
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
    // A set holds a whole company's data, like every set this program writes.
    (void)KeepFromOthers(target + name);
    copied.push_back(name);
  }
  for (const std::string& name : names) DeleteFile(From + name);
  std::string own = From;
  while (own.size() > 1 && (own.back() == '\\' || own.back() == '/')) own.pop_back();
  RemoveDir(own);
  return target;
}
