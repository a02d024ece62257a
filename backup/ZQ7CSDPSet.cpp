#include "backup/ZQ7CSDPSet.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/ModalResult.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

constexpr int64_t kCopyBlock = 61440;
constexpr int64_t kMoveBlock = 32000;
constexpr int64_t kHeaderBlock = 8192;
constexpr size_t kCompressorBlock = 65536;

bool IsUpperAlnum(const std::string& S) {
  if (S.empty()) return false;
  for (char c : S)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string SetCodeOf(const TZQ7DUPDades& D) { return D.NomGrup.size() >= 5 ? D.NomGrup.substr(2, 3) : ""; }

std::string DriveRoot(const std::string& Folder) {
  return Folder.empty() ? std::string() : std::string(1, static_cast<char>(std::toupper(
                                                             static_cast<unsigned char>(Folder[0])))) + ":\\";
}

// Only a drive whose disk can be changed can take a further volume: a fixed
// drive that is full stays full, however often it is "accepted".
bool DestinationChangeable(const TZQ7DUPDades& D) { return FolderOnChangeableDisk(D.CarpetaDesti); }

void FailWrite(TZQ7DUPDades& D) {
  D.ShowMessage(556, dkError, dbOK, D.CaptionText());
  D.Cancelat = true;
}

// The transformation of one byte at key position Pos of a set of the
// earlier form, which the restore still reads. XOR makes it its own
// inverse. It hid the password and data from a casual look only: the key
// bytes travel in the clear in the prefix, so a set is no longer written so.
uint8_t KeyMask(uint8_t Key, int Pos) { return static_cast<uint8_t>(Key ^ (0xA5 + 0x3B * Pos)); }

// A set holds a whole company's data, a terminals set every user's password:
// its files are no one's outside the owner's group, taken from them before
// anything is written. A disk that keeps no rights (FAT) refuses, and the
// set is written all the same.
void KeepSetFileFromOthers(const std::string& Name) { (void)KeepFromOthers(Name); }

bool PlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

struct DeflateGuard {
  z_stream z{};
  bool active = false;
  ~DeflateGuard() {
    if (active) deflateEnd(&z);
  }
};

}  // namespace

// ---- names ------------------------------------------------------------------

const char* const DuplicateSetCode = "DUP";

std::string BackupSetCode(TDateTime Start) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(Start, h, m, s, ms);
  return IntToHex(m * 60 + s, 3);
}

std::string SetEntryMark(const std::string& Word) { return "\x01" + Word + "\x01"; }

void SetNameOfEntry(const TZQ7DUPDades& D, const std::string& Entry, std::string& Name) {
  const std::string code = SetCodeOf(D);
  if (Entry.size() >= 7 && Entry[0] == '\x01' && Entry[4] == '\x01') {
    const std::string word = Entry.substr(1, 3);
    const std::string prog = UpperCase(Entry.substr(5, 2));
    static const struct {
      const char* Word;
      const char* Kind;
    } kMarks[] = {{"DOC", "LL"}, {"TER", "TT"}, {"IMG", "II"}, {"ICP", "FF"}};
    if (IsUpperAlnum(prog)) {
      for (const auto& m : kMarks)
        if (word == m.Word) {
          Name = prog + code + m.Kind;
          return;
        }
      if (word == "IME" && Entry.size() == 11 && Entry[7] == '\x01' && IsUpperAlnum(Entry.substr(8))) {
        Name = prog + code + "IE" + Entry.substr(8);
        return;
      }
    }
  } else if ((Entry.size() == 7 || Entry.size() == 8) && UpperCase(Entry.substr(2, 3)) == "INI" &&
             IsUpperAlnum(Entry)) {
    // Two-digit companies (VLINI01) as well as three-digit ones.
    Name = UpperCase(Entry.substr(0, 2) + code + Entry.substr(5, 3));
    return;
  }
  // The set name becomes file names in the destination: nothing else may pass.
  throw Exception("Entrada de copia de seguridad no válida");
}

std::string SetKindOfName(const std::string& Name) {
  const std::string kind = Name.size() >= 7 ? Name.substr(5, 2) : "";
  for (const char* k : {"LL", "TT", "II", "IE", "FF"})
    if (kind == k) return kind;
  return "";
}

std::string VolumeFileName(const TZQ7DUPDades& D, unsigned NumVolum) {
  return D.CarpetaDesti + D.NomGrup + "." + IntToHex(NumVolum, 3);
}

std::string EndMarkerFileName(const TZQ7DUPDades& D) { return D.CarpetaDesti + D.NomGrup + ".FIN"; }

std::string HeaderFileName(const TZQ7DUPDades& D) {
  return D.CarpetaDesti + D.NomGrup + "." + D.ExtensioCapcalera;
}

// ---- header -------------------------------------------------------------------

void NextBackupHeaderItem(const std::string& Text, uint16_t& Position, std::string& Key, std::string& Value) {
  Key.clear();
  Value.clear();
  // Positions are a 16-bit count: nothing past the 65,535th character is read.
  const size_t len = std::min<size_t>(Text.size(), 65535);
  auto at = [&](size_t p) { return Text[p - 1]; };
  size_t p = std::max<size_t>(Position, 1);
  while (p <= len && at(p) != '\r' && at(p) != ' ') Key += at(p++);
  if (p <= len && at(p) == ' ') {
    ++p;
    while (p <= len && at(p) != '\r' && at(p) != ':') Value += at(p++);
  }
  while (p <= len && static_cast<unsigned char>(at(p)) < 32) ++p;
  Position = static_cast<uint16_t>(std::min<size_t>(p, 65535));
  Key = UpperCase(TrimBoth(Key));
  Value = TrimBoth(Value);
}

std::string HeaderTimeText(TDateTime Time) {
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(Time, h, m, s, ms);
  return Format("%02d-%02d-%02d", h, m, s);
}

std::string SourceFolderOf(const TZQ7DUPDades& D, const std::string& Name) {
  if (D.CarpetaKirvos.empty() || D.FitxerKirvos.empty()) return D.CarpetaOrigen;
  return UpperCase(ChangeFileExt(Name, "")) == UpperCase(D.FitxerKirvos) ? D.CarpetaKirvos : D.CarpetaOrigen;
}

std::vector<TZQ7FitxerSet> ListSetFiles(const TZQ7DUPDades& D) {
  std::vector<TZQ7FitxerSet> out;
  for (const auto& name : D.FitxersGrup) {
    // A set lists bare names that the restore writes into its folder.
    if (!PlainFileName(name)) throw Exception("Nombre de fichero no válido en la copia de seguridad: " + name);
    // The data folders are the data server's in client/server mode.
    TZQ1SearchRec r;
    if (ZQ1FindFirst(SourceFolderOf(D, name) + name, 0, r, ClientServerMode) == 0) out.push_back({name, r.Size});
    ZQ1FindClose(r, ClientServerMode);
  }
  return out;
}

std::string CompanyTextOfSet(const TZQ7DUPDades& D, int What) {
  try {
    const std::string& n = D.NomGrup;
    if (n.size() < 7) return "";
    std::string prefix = UpperCase(n.substr(0, 2));
    if (prefix == "PD") prefix = "WB";
    const std::string company =
        NormalizeTwoDigitCode(SetKindOfName(n) == "IE" ? n.substr(n.size() - 3) : n.substr(5, 3));
    TZQ7Taula table(nullptr);
    table.SetSubdir(ZQ7GLOB->DataFolder);
    table.SetTableName(prefix + "INI" + company + ".DBF");
    table.NoRetry = true;
    TZQ7Taula* t = &table;
    OpenTableByNumber(t, 1001);
    t->First();
    std::string text;
    if (What == 0) {
      text = TrimRight(t->FieldByName("I_EMPRESA")->AsString());
    } else if (TField* ex = t->FindField("I_EJERCIC")) {
      text = Trim(ex->AsString());
    } else if (TField* start = t->FindField("I_INI_EJER")) {
      if (!start->IsNull() && start->AsDateTime() != 0) text = IntToStr(YearOfDate(start->AsDateTime()));
    }
    t->Close();
    return text;
  } catch (...) {
    // The header then shows an empty name: a backup is not stopped for it.
    return "";
  }
}

std::string BuildHeaderText(TZQ7DUPDades& D, const std::vector<TZQ7FitxerSet>& Files, TDateTime Now) {
  auto line = [](const std::string& Key, const std::string& Value) { return Key + Value + "\r\n"; };
  std::string text;
  const std::string kind = SetKindOfName(D.NomGrup);
  auto& f = D.Finestra;
  if (kind.empty()) {
    const std::string name = CompanyTextOfSet(D, 0);
    f.EmpresesGrups.push_back(name);
    if (ZQ7GLOB->ProgramName == "KIRVOS") {
      text += line("Fichero    ", Trim(f.NomEmpresaGrup));
      text += line("Empresa    ", name);
    } else {
      text += line("Empresa    ", name);
      text += line("Ejercicio  ", CompanyTextOfSet(D, 1));
    }
  } else if (kind == "IE") {
    std::string name;
    if (f.EmpresesGrupsUsades < f.EmpresesGrups.size()) name = f.EmpresesGrups[f.EmpresesGrupsUsades++];
    else name = CompanyTextOfSet(D, 0);
    text += line("Empresa    ", name);
  }
  text += line("Fecha      ", DateToText(Now));
  text += line("Hora       ", HeaderTimeText(Now));
  text += line("Modo       ", D.NivellCompressio != 0 ? "Comprimido MEDIO" : "Sin comprimir");
  if (D.SubstituirDocuments) text += "SustituirDocumentos\r\n";
  if (D.Reconstruccio) text += "Reconstruccion\r\n";
  // The earlier form said "Clave"; a set sealed with its password says so.
  if (SetIsProtected(D)) text += std::string("Seguridad  ") + SealedSetHeaderValue + "\r\n";
  text += "Serie      2011\r\n";
  text += "Ficheros\r\n";
  for (const auto& file : Files) {
    // 64 bits: a "%12d" would show a file past 2 GB with a wrong size.
    text += Format("%-20s%12lld\r\n", AnsiUpperCase(file.Nom).c_str(), static_cast<long long>(file.Mida));
    D.TotalBytes += file.Mida;
    ++D.NumFitxers;
  }
  return text;
}

void WriteHeaderText(TZQ7DUPDades& D, TStream& Stream, const std::string& Text) {
  for (size_t done = 0; done < Text.size();) {
    const size_t n = std::min(Text.size() - done, static_cast<size_t>(kCopyBlock));
    std::copy_n(Text.data() + done, n, D.Buffer.data());
    Stream.WriteBuffer(D.Buffer.data(), static_cast<int64_t>(n));
    done += n;
  }
}

bool SaveHeaderFile(TZQ7DUPDades& D, const std::string& FileName, TMemoryStream& Header, bool& Created,
                    bool OnServer) {
  Created = false;
  const std::string target = OnServer ? ZQ1GetTempFileName(GetTempPath(), false) : FileName;
  if (target.empty()) return false;
  bool whole = true;
  try {
    TFileStream out(target, fmCreate);
    Created = true;
    KeepSetFileFromOthers(target);
    Header.Seek(0, soBeginning);
    for (;;) {
      const int64_t n = Header.Read(D.Buffer.data(), kHeaderBlock);
      if (n <= 0) break;
      if (out.Write(D.Buffer.data(), n) != n) {
        whole = false;
        break;
      }
    }
    if (whole && ::fsync(out.Handle()) != 0) whole = false;
  } catch (const EFCreateError&) {
    if (OnServer) ZQ1DeleteFile(target, false);
    return false;
  }
  if (OnServer) {
    whole = whole && ZQ1CopyFile(target, false, FileName, true);
    ZQ1DeleteFile(target, false);
  }
  return whole;
}

std::vector<TZQ7FitxerSet> MakeSetHeader(TZQ7DUPDades& D, TDateTime Now, bool OnServer) {
  std::vector<TZQ7FitxerSet> files = ListSetFiles(D);
  TMemoryStream header;
  WriteHeaderText(D, header, BuildHeaderText(D, files, Now));
  bool created = false;
  if (!SaveHeaderFile(D, HeaderFileName(D), header, created, OnServer)) {
    D.ShowMessage(created ? 556 : 594, dkError, dbOK, D.CaptionText());
    D.Cancelat = true;
  }
  return files;
}

// ---- data stream ----------------------------------------------------------------

bool SetIsProtected(const TZQ7DUPDades& D) {
  return D.Operacio == OperacioCopia && !Trim(D.Finestra.Contrasenya).empty();
}

std::unique_ptr<TZQ7Segellador> WriteProtectionPrefix(TZQ7DUPDades& D, TStream& Stream, const std::string& Bound) {
  D.Protegida = SetIsProtected(D);
  if (!D.Protegida) return nullptr;
  std::string password = Trim(D.Finestra.Contrasenya);
  if (password.size() > MaxBackupPasswordLength) {
    std::fill(password.begin(), password.end(), '\0');
    throw Exception(Format("La contraseña no puede tener más de %d caracteres", int(MaxBackupPasswordLength)));
  }
  // One derivation for the run: it costs a second and a quarter of a gigabyte.
  if (!D.Clau) D.Clau = std::make_shared<TZQ7ClauSet>(password);
  std::fill(password.begin(), password.end(), '\0');
  return std::make_unique<TZQ7Segellador>(*D.Clau, Stream, Bound);
}

std::string BoundFileList(const std::vector<TZQ7FitxerSet>& Files) {
  std::vector<std::string> names;
  std::vector<int64_t> sizes;
  for (const auto& f : Files) {
    names.push_back(f.Nom);
    sizes.push_back(f.Mida);
  }
  return BoundFileList(names, sizes);
}

void ScrambleBackupBytes(TZQ7DUPDades& D, void* Buffer, int64_t Count) {
  if (!D.Protegida) return;
  auto* p = static_cast<uint8_t*>(Buffer);
  int pos = ((D.PosClau % 5) + 5) % 5;
  for (int64_t i = 0; i < Count; ++i) {
    p[i] ^= KeyMask(D.BytesClau[pos], pos);
    pos = pos == 4 ? 0 : pos + 1;
  }
  D.PosClau = pos;
}

bool WriteSetDataStream(TZQ7DUPDades& D, TStream& Stream, const std::vector<TZQ7FitxerSet>& Files) {
  if (D.Cancelat) return false;
  const std::unique_ptr<TZQ7Segellador> seal = WriteProtectionPrefix(D, Stream, BoundFileList(Files));
  DeflateGuard g;
  if (deflateInit(&g.z, D.NivellCompressio != 0 ? Z_DEFAULT_COMPRESSION : 0) != Z_OK)
    throw Exception("No se puede iniciar la compresión");
  g.active = true;
  std::vector<char> out(kCompressorBlock);
  auto pump = [&](int flush) {
    int rc = Z_OK;
    do {
      g.z.next_out = reinterpret_cast<Bytef*>(out.data());
      g.z.avail_out = static_cast<uInt>(out.size());
      rc = deflate(&g.z, flush);
      const int64_t n = static_cast<int64_t>(out.size() - g.z.avail_out);
      if (n > 0) {
        if (seal) seal->Write(out.data(), n);
        else Stream.WriteBuffer(out.data(), n);
      }
    } while (g.z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  for (const auto& file : Files) {
    std::unique_ptr<TFileStream> in;
    try {
      in = std::make_unique<TFileStream>(SourceFolderOf(D, file.Nom) + file.Nom, fmOpenRead | fmShareDenyNone);
    } catch (const EFOpenError&) {
      FailWrite(D);
      return false;
    }
    // Exactly the size the header lists: the reader splits the stream by it.
    for (int64_t left = file.Mida; left > 0;) {
      if (D.Cancelat) return false;
      const int64_t n = in->Read(D.Buffer.data(), std::min(left, kCopyBlock));
      if (n <= 0) {
        FailWrite(D);
        return false;
      }
      g.z.next_in = reinterpret_cast<Bytef*>(D.Buffer.data());
      g.z.avail_in = static_cast<uInt>(n);
      pump(Z_NO_FLUSH);
      left -= n;
      D.BytesFets += n;
      D.ShowProgress(true);
    }
  }
  pump(Z_FINISH);
  if (seal) seal->End();
  return !D.Cancelat;
}

// ---- streams ----------------------------------------------------------------------

TZQ7Stream::TZQ7Stream(TZQ7DUPDades& D, const std::string& FileName, uint16_t Mode)
    : TFileStream(FileName, Mode), D_(D) {
  if (Mode == fmCreate) KeepSetFileFromOthers(FileName);
}

int64_t TZQ7Stream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return Count;
  const char* src = static_cast<const char*>(Buffer);
  // A copy: the caller's buffer is its own (a header, a string) and stays as it was.
  std::vector<char> scrambled;
  if (Scrambled) {
    scrambled.assign(src, src + Count);
    ScrambleBackupBytes(D_, scrambled.data(), Count);
    src = scrambled.data();
  }
  if (D_.Cancelat) return Count;
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = TFileStream::Write(src + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  if (done < Count) {
    FailWrite(D_);
    return Count;
  }
  if (D_.Operacio == OperacioCopia && !D_.PerCorreu && D_.DiskFree(DriveOfFolder(D_.CarpetaDesti)) < Size())
    CutVolume();
  return Count;
}

// Writes what the disk takes as a volume, asks for the next disk and keeps
// the rest; false when the run stops.
bool TZQ7Stream::CutVolume() {
  if (!DestinationChangeable(D_) || D_.NumVolum == 0xFFFF) {
    FailWrite(D_);
    return false;
  }
  if (!WriteVolumes(false)) return false;
  ++D_.NumDisc;
  ++D_.NumVolum;
  if (AskForBackupDisk(D_, D_.NumDisc, D_.NomGrup)) {
    MoveRestToStart();
    return !D_.Cancelat;
  }
  SetSize(0);
  return false;
}

void TZQ7Stream::MoveRestToStart() {
  int64_t from = Position();
  const int64_t size = Size();
  int64_t to = 0;
  while (from < size) {
    Seek(from, soBeginning);
    const int64_t n = TFileStream::Read(D_.Buffer.data(), std::min(kMoveBlock, size - from));
    Seek(to, soBeginning);
    if (n <= 0 || TFileStream::Write(D_.Buffer.data(), n) != n) {
      FailWrite(D_);
      return;
    }
    from += n;
    to += n;
  }
  SetSize(to);
  Seek(0, soEnd);
}

bool TZQ7Stream::WriteVolumes(bool Final) {
  const int drive = DriveOfFolder(D_.CarpetaDesti);
  // The last volume must hold the whole rest: whatever the disk in the
  // drive cannot take goes onto further disks first.
  if (Final)
    while (!D_.Cancelat && D_.DiskFree(drive) < Size())
      if (!CutVolume()) return false;
  bool done = false;
  while (!done && !D_.Cancelat) {
    const std::string name = VolumeFileName(D_, D_.NumVolum);
    std::unique_ptr<TFileStream> volume;
    while (!volume && !D_.Cancelat) {
      try {
        volume = std::make_unique<TFileStream>(name, fmCreate);
        KeepSetFileFromOthers(name);
      } catch (const EFCreateError&) {
        if (!AskForBackupDisk(D_, D_.NumDisc, D_.NomGrup + "." + IntToHex(D_.NumVolum, 3))) break;
      }
    }
    if (!volume) break;
    const int64_t amount = std::min(std::max<int64_t>(D_.DiskFree(drive), 0), Size());
    Seek(0, soBeginning);
    for (int64_t left = amount; left > 0 && !D_.Cancelat;) {
      const int64_t n = TFileStream::Read(D_.Buffer.data(), std::min(left, kCopyBlock));
      if (n <= 0 || volume->Write(D_.Buffer.data(), n) != n) {
        FailWrite(D_);
        break;
      }
      left -= n;
      D_.ShowProgress(true);
      D_.ProcessMessages();
    }
    if (D_.Cancelat) break;
    done = true;
    if (Final) {
      try {
        TFileStream marker(EndMarkerFileName(D_), fmCreate);
        KeepSetFileFromOthers(EndMarkerFileName(D_));
        if (D_.DiskFree(drive) > 0 && marker.Write("A", 1) != 1) done = false;
      } catch (const EFCreateError&) {
        done = false;
      }
    }
    // A volume that is not on the disk before the disk is taken out is lost.
    if (::fsync(volume->Handle()) != 0) done = false;
    volume.reset();
    if (!done) {
      // Writing the same volume again onto a disk that cannot change would never end.
      if (!DestinationChangeable(D_)) FailWrite(D_);
      else if (!AskForBackupDisk(D_, D_.NumDisc, D_.NomGrup + "." + IntToHex(D_.NumVolum, 3))) break;
    }
  }
  return done && !D_.Cancelat;
}

int64_t TZQ7StreamNul::Write(const void* Buffer, int64_t Count) {
  TMemoryStream::Write(Buffer, Count);
  return Count;
}

// ---- disks -------------------------------------------------------------------------

bool FolderOnChangeableDisk(const std::string& Folder) {
  const unsigned type = GetDriveType(DriveRoot(Folder));
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

int DriveOfFolder(const std::string& Folder) {
  if (Folder.empty()) return 0;
  const int c = std::toupper(static_cast<unsigned char>(Folder[0]));
  if (c < 'A' || c > 'Z' || (Folder.size() > 1 && Folder[1] != ':')) return 0;
  return c - 64;
}

int64_t DiskFreeBytes(int Drive) { return DiskFree(Drive); }

// No critical-error box to suppress here: an unreadable drive gives -1.
int64_t DiskTotalBytes(int Drive) { return DiskSize(Drive); }

bool AskForBackupDisk(TZQ7DUPDades& D, int DiskNumber, const std::string& FileName) {
  if (D.Operacio == OperacioDuplicat || D.Operacio == OperacioRecuperaDuplicat) return false;
  if (D.Operacio == OperacioCopia) {
    if (!D.Finestra.CarpetaCD.empty() && SameFileName(D.CarpetaDesti, D.Finestra.CarpetaCD)) return true;
    if (!DestinationChangeable(D)) {
      ClearDestinationFolder(D);
      return true;
    }
  }
  const bool restore = D.Operacio == OperacioRecuperaCopia;
  uint16_t message = 0;  // the first pass looks at the disk already in the drive
  for (;;) {
    D.Animate(false);
    SoundBeep(48);
    if (message != 0 && D.ShowMessage(message, dkInformation, dbOK | dbCancel, 520, DiskNumber) != mrOk) {
      D.Cancelat = true;
      return false;
    }
    D.Animate(true);
    D.ProcessMessages();
    message = 552;
    if (D.DiskTotal(DriveOfFolder(restore ? D.CarpetaOrigen : D.CarpetaDesti)) < 0) continue;
    if (restore) {
      if (FileExists(D.CarpetaOrigen + FileName)) return true;
      continue;
    }
    // A disk that holds a file of this run is one already written.
    TSearchRec r;
    const bool ofThisRun = FindFirst(D.CarpetaDesti + "??" + SetCodeOf(D) + "*.*", 0, r) == 0;
    FindClose(r);
    if (ofThisRun) continue;
    const std::string test = D.CarpetaDesti + "TSTRO";
    bool writable = false;
    try {
      { TFileStream probe(test, fmCreate); }
      writable = DeleteFile(test);
    } catch (const EFCreateError&) {
    }
    if (!writable) {
      message = 557;
      continue;
    }
    ClearDestinationFolder(D);
    return true;
  }
}

void ClearDestinationFolder(TZQ7DUPDades& D, bool OnServer) {
  if (!D.BorrarPrevi) return;
  std::vector<std::string> names;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(D.CarpetaDesti + "*.*", 0, r, OnServer); rc == 0; rc = ZQ1FindNext(r, OnServer))
    names.push_back(r.Name);
  ZQ1FindClose(r, OnServer);
  for (const auto& name : names) {
    ZQ1DeleteFile(D.CarpetaDesti + name, OnServer);
    D.ProcessMessages();
  }
}
