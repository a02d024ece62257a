/*
 * Copies company data into backup or duplicate sets and estimates their size beforehand.
 * BotoIniciaCopia leads: it resolves the destination, has BuildBackupSetList turn the options into
 * set entries, lets WriteSetHeaders write the headers and hold the main files, then copies set by
 * set through CopySet, with mail, log and CD burning after that. D carries the state of the run; R
 * carries the options, the file lists the headers recorded and the held tables. D.NomGrup changes
 * with the set in hand and goes back to the run code, and D.Cancelat is the flag through which the
 * stages stop the run.
 */
#include "backup/ZQ7CSDPCopia.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "backup/ZQ7CDRW.h"
#include "backup/ZQ7CSDPSet.h"
#include "core/HelpFontRights.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/ModalResult.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/NumberText.h"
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

const char* const CloudBackupSubfolder = "Copia Seguridad Datos KORVO";

namespace {

std::string TextOf(int Number) {
  const auto& g = *ZQ7GLOB;
  return g.Idioma ? g.Idioma->Text(Number) : std::string();
}

bool IsBackup(const TZQ7DUPDades& D) { return D.Operacio == OperacioCopia; }

// The data folders are the data server's in client/server mode.
bool DataFileExists(const std::string& Name) {
  return ClientServerMode ? ZQ1FileExists(Name, true) : FileExists(Name);
}

bool AnyMatch(const std::string& Pattern) {
  TZQ1SearchRec r;
  const bool found = ZQ1FindFirst(Pattern, 0, r, ClientServerMode) == 0;
  ZQ1FindClose(r, ClientServerMode);
  return found;
}

std::vector<std::string> Matches(const std::string& Pattern) {
  std::vector<std::string> out;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(Pattern, 0, r, ClientServerMode); rc == 0; rc = ZQ1FindNext(r, ClientServerMode))
    out.push_back(r.Name);
  ZQ1FindClose(r, ClientServerMode);
  // Sorted so that the set and file lists do not depend on the order in which the folder search
  // returns names.
  std::sort(out.begin(), out.end());
  return out;
}

// "1" and "01" both become "001", and an empty number becomes "000"; longer text is only trimmed.
std::string PadCompany(const std::string& Company) {
  std::string c = Trim(Company);
  while (c.size() < 3) c = "0" + c;
  return c;
}

// Characters 6 to 8 of a company entry or set name: its company number.
std::string CompanyOfEntry(const std::string& Entry) { return Entry.size() > 5 ? Entry.substr(5, 3) : ""; }

// A mark entry is byte 1, a three-letter word, byte 1 and a two-letter code: the word is at 1 to
// 3, the code at 5 and 6. Anything else is taken as a table name. MarkCode does not test this
// itself, so its callers check MarkWord first.
bool IsMarkEntry(const std::string& Entry) { return Entry.size() >= 7 && Entry[0] == '\x01' && Entry[4] == '\x01'; }
std::string MarkWord(const std::string& Entry) { return IsMarkEntry(Entry) ? Entry.substr(1, 3) : ""; }
std::string MarkCode(const std::string& Entry) { return UpperCase(Entry.substr(5, 2)); }

// In "VLABC$Z001$$1.JPG" the mark starts at 5, the company number is at 7 to 9 and the closing
// "$$" at 10. The test minds the case, so callers pass the name in upper case.
bool HasImageMark(const std::string& Name) {
  return Name.size() >= 12 && Name.substr(5, 2) == "$Z" && Name.substr(10, 2) == "$$";
}

bool IsTableFile(const std::string& Name) {
  const std::string ext = UpperCase(ExtractFileExt(Name));
  return ext == ".DBF" || ext == ".FPT" || ext == ".CDX";
}

// Counts what is written and keeps nothing: the estimate needs only the size,
// however large the company.
class TCountingStream : public TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t Count) override {
    size_ += Count;
    return Count;
  }
  // The request is ignored: the position is the count so far, whatever the writer asks for.
  int64_t Seek(int64_t, TSeekOrigin) override { return size_; }
  int64_t Size() override { return size_; }

private:
  int64_t size_ = 0;
};

std::string SetNameFor(const TZQ7DUPDades& D, const std::string& Entry) {
  std::string name;
  SetNameOfEntry(D, Entry, name);
  return name;
}

}  // namespace

TZQ7ObertsGrup::TZQ7ObertsGrup() = default;
TZQ7ObertsGrup::~TZQ7ObertsGrup() { Clear(); }
// An error while closing one table is swallowed so the others are still released. The destructor
// comes through here too, where an escaping exception would end the process.
void TZQ7ObertsGrup::Clear() {
  for (auto& t : Slots)
    if (t) {
      try {
        t->Close();
      } catch (...) {
      }
    }
  Slots.clear();
}

// Each row is code, image prefix and product name. QF and JX use the images of WB and NP those of
// UW, so code that walks this table by prefix must skip them or meet the same images twice.
const std::vector<TZQ7ProgramaKorvo>& KorvoPrograms() {
  static const std::vector<TZQ7ProgramaKorvo> programs = {
      {"WB", "WB", "MUNDAR"}, {"QF", "WB", "FOLVIN"},  {"JX", "WB", "PALOSKI"}, {"BX", "BX", "BRISEL"},
      {"YR", "YR", "LUMERA"}, {"KT", "KT", "DRAVONE"}, {"VL", "VL", "VELMORA"}, {"UW", "UW", "QUENDI"},
      {"NP", "UW", "ROSTEL"}, {"HQ", "HQ", "TASKORE"}, {"HJ", "HJ", "TASKORE"}, {"KX", "KX", "KIRVOS"},
      {"PD", "PD", "NORBELA"}};
  return programs;
}

// A library counts only when its three files are all there, so a set does not list part of one.
bool LibraryFilesExist(const std::string& Name) {
  const std::string base = ZQ7GLOB->DataRoot + Name;
  return DataFileExists(base + ".DBF") && DataFileExists(base + ".FPT") && DataFileExists(base + ".CDX");
}

// A missing library is passed over in silence. An error while looking for it shows message 558,
// and the run goes on with the files listed so far.
void AddLibraryFiles(TZQ7DUPDades& D, const std::string& Name) {
  try {
    if (!LibraryFilesExist(Name)) return;
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) D.FitxersGrup.push_back(Name + ext);
  } catch (const std::exception&) {
    D.ShowMessage(558, dkError, dbOK, D.CaptionText());
  }
}

// True for a company table with a .DBT memo file and no .FPT. It looks in D.CarpetaOrigen, so
// BuildSetFileList must have run for the same entry first.
bool SetOfOldMemoKind(const TZQ7DUPDades& D, const std::string& Entry) {
  if (IsMarkEntry(Entry)) return false;
  return !DataFileExists(D.CarpetaOrigen + Entry + ".FPT") && DataFileExists(D.CarpetaOrigen + Entry + ".DBT");
}

void BuildBackupSetList(TZQ7DUPDades& D, TZQ7ExecucioCopia& R) {
  const auto& g = *ZQ7GLOB;
  const auto& o = R.Opcions;
  const bool kirvos = g.ProgramName == "KIRVOS";
  D.CarpetaKirvos.clear();
  D.FitxerKirvos.clear();
  if (kirvos) {
    // The user's current file, which the product names.
    std::string folder, name;
    if (KirvosVariantTable) KirvosVariantTable(folder, name);
    // Raised rather than skipped: otherwise the backup could end well without the file the user is
    // working on.
    if (Trim(folder).empty() || Trim(name).empty())
      throw Exception("No se puede copiar el fichero de KIRVOS: el programa no ha dado su fichero actual ni su carpeta");
    D.CarpetaKirvos = IncludeTrailingBackslash(Trim(folder));
    D.FitxerKirvos = UpperCase(Trim(name));
    // The header names the file without the user's prefix ("X_", "X!").
    const std::string& f = D.FitxerKirvos;
    D.Finestra.NomEmpresaGrup = f.size() > 2 && (f[1] == '_' || f[1] == '!') ? f.substr(2) : f;
  }
  D.Grups.clear();
  const bool backup = IsBackup(D);
  // A KIRVOS user backs up the open company with his file only.
  const int scope = backup && !kirvos ? o.Abast : 0;
  // Scopes 2 and above reach the other products too, so the image, document and terminal marks are
  // then looked up for the whole product table, and an entry is made only where files exist.
  const bool every = scope >= 2;
  const std::string imgFolder = g.DataFolder + "IMG\\";
  auto mark = [](const char* Word, const std::string& Code) { return SetEntryMark(Word) + Code; };
  if (backup) {
    if (o.ImatgesTotes) {
      if (every) {
        for (const auto& p : KorvoPrograms()) {
          const std::string c = p.Codi;
          if (c == "QF" || c == "JX" || c == "NP") continue;
          if (AnyMatch(imgFolder + p.Prefix + "*.*")) D.Grups.push_back(mark("IMG", p.Prefix));
        }
      } else {
        D.Grups.push_back(mark("IMG", g.ProgramCode));
      }
    }
    if (o.DissenyDocuments) {
      if (every) {
        for (const auto& p : KorvoPrograms()) {
          const std::string c = p.Codi;
          // NP is not skipped here as it is for the images: BuildSetFileList reads its LRU and LRD
          // libraries under its own code.
          if (c == "QF" || c == "JX") continue;
          if (LibraryFilesExist(c + "LRU") || LibraryFilesExist(c + "LRD") || LibraryFilesExist(c + "LFD"))
            D.Grups.push_back(mark("DOC", c));
        }
      } else {
        const std::string prefix = g.TablePrefix;
        D.Grups.push_back(mark("DOC", prefix == "QF" || prefix == "JX" ? g.ProgramCode : prefix));
      }
    }
    if (o.Terminals) {
      if (every) {
        for (const auto& p : KorvoPrograms()) {
          const std::string root = g.DataRoot;
          const std::string c = p.Codi, n = p.Nom;
          if (DataFileExists(root + n + ".DBF") && DataFileExists(root + n + ".CDX") &&
              DataFileExists(root + c + "ACC.DBF") && DataFileExists(root + c + "ACC.FPT"))
            D.Grups.push_back(mark("TER", c));
        }
      } else {
        D.Grups.push_back(mark("TER", g.TablePrefix));
      }
    }
    if (o.Incidencies) D.Grups.push_back(mark("ICP", g.TablePrefix));
  }
  if (!backup || o.Dades || o.ImatgesEmpresa) {
    std::string pattern;
    switch (scope) {
      case 0: pattern = g.ProgramCode + "INI" + g.CompanyNumber; break;
      case 1: pattern = g.ProgramCode + "INI*"; break;
      case 2: pattern = "??INI" + g.CompanyNumber; break;
      default: pattern = "??INI*"; break;
    }
    for (const auto& file : Matches(g.DataFolder + pattern + ".DBF")) {
      const std::string up = UpperCase(file);
      if (up.rfind("HQ", 0) == 0 || up.rfind("HJ", 0) == 0) continue;
      const std::string entry = ChangeFileExt(file, "");
      // Names that are no company settings table ("VLINIXYZ.DBF") stay out.
      std::string probe;
      try {
        SetNameOfEntry(D, entry, probe);
      } catch (const std::exception&) {
        continue;
      }
      if (!backup || o.Dades) D.Grups.push_back(entry);
      if (backup && o.ImatgesEmpresa) {
        const std::string two = entry.substr(0, 2);
        const std::string company = CompanyOfEntry(entry);
        if (AnyMatch(imgFolder + two + "???$Z" + PadCompany(company) + "$$*.*"))
          D.Grups.push_back(mark("IME", UpperCase(two)) + "\x01" + PadCompany(company));
      }
    }
  }
  // Sorted by set name; an entry of no known form sorts last and fails when used.
  std::stable_sort(D.Grups.begin(), D.Grups.end(), [&D](const std::string& a, const std::string& b) {
    std::string na, nb;
    try {
      SetNameOfEntry(D, a, na);
      SetNameOfEntry(D, b, nb);
    } catch (const std::exception&) {
      return false;
    }
    return na < nb;
  });
}

// Sets D.CarpetaOrigen and D.FitxersGrup for one entry, replacing what the previous set left
// there; R.TaulesGrup is rebuilt only for a company set. An index past the end of D.Grups raises.
void BuildSetFileList(TZQ7DUPDades& D, TZQ7ExecucioCopia& R, size_t SetIndex) {
  const auto& g = *ZQ7GLOB;
  const std::string entry = D.Grups.at(SetIndex);
  D.FitxersGrup.clear();
  const std::string word = MarkWord(entry);
  if (word.empty()) {
    D.CarpetaOrigen = g.DataFolder;
    R.TaulesGrup.clear();
    // KIRVOS's own file leads its company's set.
    if (!D.FitxerKirvos.empty()) R.TaulesGrup.push_back(D.FitxerKirvos);
    // Compared without regard to case, so a table already placed first is not listed again when
    // the folder search finds it under another spelling.
    auto listed = [&R](const std::string& Name) {
      return std::any_of(R.TaulesGrup.begin(), R.TaulesGrup.end(),
                         [&Name](const std::string& t) { return SameText(t, Name); });
    };
    // The settings table goes ahead of the tables from the search because WriteSetHeaders takes
    // the front of this list as the main file to hold.
    if (DataFileExists(D.CarpetaOrigen + entry + ".DBF") && !listed(entry)) R.TaulesGrup.push_back(entry);
    for (const auto& file : Matches(D.CarpetaOrigen + entry.substr(0, 2) + "???" + CompanyOfEntry(entry) + ".DBF")) {
      const std::string name = ChangeFileExt(file, "");
      if (listed(name)) continue;
      // "VL???01" also matches another company's three-letter table names of
      // the same length only; a longer name is another company's.
      if (name.size() != entry.size()) continue;
      R.TaulesGrup.push_back(name);
    }
    // The .CDX files go along when the option of this operation asks for them, and regardless of
    // the option when the file definitions report extra tags.
    const bool indexes = (IsBackup(D) && R.Opcions.Ordre) || (!IsBackup(D) && R.Opcions.OrdreDuplicat) ||
                         AnyCompanyFileHasExtraTags(ZQ7GLOB->Fitxers, 71);
    for (const auto& t : R.TaulesGrup) {
      const std::string folder = SourceFolderOf(D, t);
      D.FitxersGrup.push_back(t + ".DBF");
      // A .CND file is looked for only beside a table that lives outside the company's data
      // folder.
      if (folder != D.CarpetaOrigen && DataFileExists(folder + t + ".CND")) D.FitxersGrup.push_back(t + ".CND");
      if (DataFileExists(folder + t + ".FPT")) D.FitxersGrup.push_back(t + ".FPT");
      if (indexes && DataFileExists(folder + t + ".CDX")) D.FitxersGrup.push_back(t + ".CDX");
    }
    return;
  }
  std::string code = MarkCode(entry);
  if (word == "DOC") {
    D.CarpetaOrigen = g.DataRoot;
    // QF and JX are served by the libraries of WB. NP keeps its own LRU and LRD but takes the LFD
    // library of UW, hence the separate choice in the last call.
    if (code == "QF" || code == "JX") code = "WB";
    AddLibraryFiles(D, code + "LRU");
    AddLibraryFiles(D, code + "LRD");
    AddLibraryFiles(D, (code == "NP" ? std::string("UW") : code) + "LFD");
  } else if (word == "TER") {
    D.CarpetaOrigen = g.DataRoot;
    const std::string program = ProductNameOfTable(code);
    D.FitxersGrup.push_back(program + ".DBF");
    D.FitxersGrup.push_back(program + ".CDX");
    if (DataFileExists(D.CarpetaOrigen + program + ".FPT")) D.FitxersGrup.push_back(program + ".FPT");
    D.FitxersGrup.push_back(code + "ACC.DBF");
    D.FitxersGrup.push_back(code + "ACC.FPT");
  } else if (word == "IMG" || word == "IME") {
    D.CarpetaOrigen = g.DataFolder + "IMG\\";
    // The company follows a third mark byte: in an IME entry the code is at 5 and 6, the byte at 7
    // and the number from 8 on.
    const std::string company = word == "IME" ? entry.substr(8) : "";
    for (const auto& file : Matches(D.CarpetaOrigen + code + "*.*")) {
      if (IsTableFile(file)) continue;
      const std::string up = UpperCase(file);
      // IMG keeps the images without a company mark and IME only those marked with its own
      // company, so no image lands in both kinds of set.
      if (word == "IMG" ? HasImageMark(up) : !(HasImageMark(up) && up.substr(7, 3) == company)) continue;
      D.FitxersGrup.push_back(file);
    }
  } else if (word == "ICP") {
    D.CarpetaOrigen = g.DataRoot;
    // The names are fixed, whatever code the mark carries.
    D.FitxersGrup = {"YRICP.DBF", "YRICP.CDX", "YRICP.FPT"};
  } else {
    throw Exception("Entrada de copia de seguridad no válida");
  }
}

// Runs Call on a second thread while this one keeps the window alive, and returns its result, or
// Failed when it raised. Call must not touch the window, and what it captures must outlive the
// join below.
int WhileServerWorks(TZQ7DUPDades& D, const std::function<int()>& Call, int Failed) {
  // The bar is up before the server is asked, so it covers all its work.
  D.ServerWorking(true);
  std::atomic<bool> done{false};
  int result = Failed;
  std::thread worker([&] {
    // An exception that left the thread's function would end the process, so it is turned into the
    // Failed result.
    try {
      result = Call();
    } catch (...) {
      result = Failed;
    }
    // Set last: result is a plain int, and this release with the acquire in the loop makes sure it
    // is complete once done is seen.
    done.store(true, std::memory_order_release);
  });
  // The window stays responsive; a cancel takes effect once the server answers.
  while (!done.load(std::memory_order_acquire)) {
    D.ProcessMessages();
    D.ShowProgress(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  worker.join();
  D.ServerWorking(false);
  return result;
}

// CopySetOnServer reads any negative result as a failed compression and adds any other to the
// bytes done, so -1 is the failure value.
int RunServerCompress(TZQ7DUPDades& D, const std::string& Folder, const std::string& Files,
                      const std::string& Target) {
  return WhileServerWorks(D, [&] { return ZQ1ServerCompressFile(Folder, Files, Target); }, -1);
}

// Opens the table exclusively and gives it to the caller. Null means the user chose to cancel, and
// D.Cancelat is then set. Retry has no limit: each failure asks again.
std::unique_ptr<TZQ7Taula> OpenMainFileExclusive(TZQ7DUPDades& D, const std::string& FileName, uint16_t InUse) {
  const std::string folder = ExtractFilePath(FileName);
  // On a data server the engine reaches the folder; the workstation cannot.
  const bool server = ClientServerMode;
  if (!server && !folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
  for (;;) {
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    t->NoRetry = true;
    t->SetExclusive(true);
    t->SetSubdir(folder);
    t->SetTableName(ExtractFileName(FileName));
    try {
      t->OpenWithRetry();
      return t;
    } catch (const std::exception&) {
    }
    // A file that cannot be read at all is no file in use: its error stops the run.
    if (!server) {
      // Stands outside the try above, so its exception leaves the function instead of becoming
      // another question to the user.
      TFileStream probe(FileName, fmOpenRead | fmShareDenyNone);
    }
    // A message given by the caller wins. Otherwise OperacioRecuperaCopia and the operations
    // numbered above it show 549, the lower ones 550.
    const uint16_t message = InUse != 0 ? InUse : D.Operacio >= OperacioRecuperaCopia ? 549 : 550;
    if (D.ShowMessage(message, dkWarning, dbRetry | dbCancel, D.CaptionText()) != mrRetry) {
      D.Cancelat = true;
      return nullptr;
    }
  }
}

namespace {

// The files of a company set checked before they are written out.
bool VerifySetCompany(TZQ7DUPDades& D, TZQ7ExecucioCopia& R, const std::string& Entry) {
  ZQ7Fitxers defs;
  if (!D.FitxerKirvos.empty()) {
    // KIRVOS's tables, its own file among them, are the program's definitions.
    defs = ZQ7GLOB->Fitxers;
  } else {
    // The tables are entered from slot 17 on, 55 at most, under the first five letters of their
    // names: "VLABC001" becomes "VLABC". The company number goes to the check separately.
    size_t i = 17;
    for (const auto& t : R.TaulesGrup) {
      if (i >= defs.size() || i >= 17 + 55) break;
      defs[i++].Name = UpperCase(t.substr(0, 5));
    }
  }
  TStringList lines;
  const bool ok = VerifyCompanyFiles(defs, 71, NormalizeTwoDigitCode(CompanyOfEntry(Entry)), lines,
                                     [&D](const std::string& Text) { D.ShowStatus(Text); }, "DBF");
  // Kept for SetLogEntry, which adds them after the lines of the set itself.
  for (int k = 0; k < lines.Count(); ++k) R.LiniesRegistre.push_back(lines[k]);
  return ok;
}

}  // namespace

// A duplicate that the data server writes onto its own disk.
bool OnServerDisk(const TZQ7DUPDades& D, const TZQ7ExecucioCopia& R) {
  return ClientServerMode && !IsBackup(D) && R.Desti.Tipus == TTipusDesti::Duplicat && R.Desti.EnServidor;
}

// The first pass over the sets: it names each, lists its files, checks company data, writes the
// header and then holds the main file. Slots and FitxersCapcalera get one place per entry, skipped
// ones included, so an index means the same set here and in the copy loop.
void WriteSetHeaders(TZQ7DUPDades& D, TZQ7ExecucioCopia& R) {
  D.ShowStatus(TextOf(547));
  D.TotalBytes = 0;
  D.ProcessMessages();
  R.ObertsGrup.Clear();
  R.ObertsGrup.Slots.resize(D.Grups.size());
  R.FitxersCapcalera.assign(D.Grups.size(), {});
  // D.NomGrup is put back to this code before each set name is made, and at the end for the copy
  // loop, which starts from it again.
  const std::string runCode = D.NomGrup;
  bool first = true;
  for (size_t i = 0; i < D.Grups.size() && !D.Cancelat; ++i) {
    const std::string entry = D.Grups[i];
    D.NomGrup = runCode;
    D.NomGrup = SetNameFor(D, entry);
    BuildSetFileList(D, R, i);
    const std::string kind = SetKindOfName(D.NomGrup);
    std::string mainFile;
    if (kind.empty()) {
      if (SetOfOldMemoKind(D, entry)) continue;  // skipped by the copy with its message
      D.ShowStatus(Format(TextOf(548).c_str(), CompanyOfEntry(entry).c_str(), ProductNameOfTable(entry).c_str()));
      // A failed check cancels the whole run, not this set alone.
      if (!VerifySetCompany(D, R, entry)) {
        D.Cancelat = true;
        break;
      }
      if (!R.TaulesGrup.empty())
        mainFile = SourceFolderOf(D, R.TaulesGrup.front()) + R.TaulesGrup.front() + ".DBF";
    } else if (kind == "LL") {
      if (D.FitxersGrup.empty()) continue;
      mainFile = D.CarpetaOrigen + D.FitxersGrup.front();
    }
    D.ProcessMessages();
    if (D.Cancelat) break;
    D.NivellCompressio = R.Opcions.Compressio ? 2 : 0;
    D.ShowProgress(false);
    // The first disk is asked for before the first header goes on it.
    const bool disk = !IsBackup(D) || D.PerCorreu || !first || AskForBackupDisk(D, 1, D.NomGrup);
    if (!disk) break;
    // The server's disks are not this machine's to test.
    if (!IsBackup(D) && !OnServerDisk(D, R) && !DriveReady(D.CarpetaDesti.substr(0, 1))) {
      D.ShowMessage(614, dkError, dbOK, D.CaptionText());
      D.Cancelat = true;
      break;
    }
    // The header reads the company's name from its settings table, which
    // is held only afterwards; the copy writes exactly what the header lists.
    R.FitxersCapcalera[i] = MakeSetHeader(D, R.HoraInici, OnServerDisk(D, R));
    first = false;
    if (D.Cancelat) break;
    if (!mainFile.empty()) {
      // Held exclusively from here until the copy has read it, so nobody else can open the table
      // between its header and its data.
      R.ObertsGrup.Slots[i] = OpenMainFileExclusive(D, mainFile);
      if (D.Cancelat) {
        // The header is already written; left behind, it would announce a set whose data never
        // follows.
        ZQ1DeleteFile(HeaderFileName(D), OnServerDisk(D, R));
        break;
      }
    }
  }
  D.NomGrup = runCode;
}

// Picks the subject and origin number from the kind in D.NomGrup, so it must be called while that
// is the set's name and not the run code. The attachments are the header and volume 1, the file a
// mailed set is written to.
TZQ7CorreuGrup SetMailContent(const TZQ7DUPDades& D, const std::string& CompanyName) {
  TZQ7CorreuGrup m;
  const std::string& n = D.NomGrup;
  const std::string kind = SetKindOfName(n);
  const std::string program = ProductNameOfTable(n);
  if (kind == "LL") {
    m.Assumpte = program + TextOf(559);
    m.TipusOrigen = 3;
  } else if (kind == "TT") {
    m.Assumpte = program + TextOf(575);
    m.TipusOrigen = 4;
  } else if (kind == "II") {
    m.Assumpte = TextOf(572);
    m.TipusOrigen = 6;
  } else if (kind == "IE") {
    // The company number starts at 7 in the name of an image set, but at 5 in that of a company
    // set.
    m.Assumpte = program + " " + n.substr(7, 3) + " " + CompanyName + " " + TextOf(572);
    m.TipusOrigen = 5;
  } else if (kind == "FF") {
    m.Assumpte = TextOf(592);
    m.TipusOrigen = 6;
  } else {
    m.Assumpte = program + " " + PadCompany(n.substr(5, 3)) + " " + CompanyName;
    m.TipusOrigen = 2;
  }
  m.Adjunts = {HeaderFileName(D), VolumeFileName(D, 1)};
  return m;
}

TZQ7EntradaRegistre SetLogEntry(const TZQ7DUPDades& D, const TZQ7ExecucioCopia& R, const std::string& CompanyName) {
  TZQ7EntradaRegistre e;
  const std::string& n = D.NomGrup;
  const std::string kind = SetKindOfName(n);
  if (kind.empty()) {
    e.Tipus = 3;
    e.Linies.push_back("Empresa: " + PadCompany(n.substr(5, 3)) + " - " + CompanyName);
    if (!D.FitxerKirvos.empty()) e.Linies.push_back("Fichero: " + D.FitxerKirvos);
    e.Linies.push_back("Carpeta: " + D.CarpetaOrigen);
    e.Linies.push_back("Programa: " + ProductNameOfTable(n));
  } else if (kind == "IE") {
    e.Tipus = 5;
    e.Linies.push_back("Empresa: " + PadCompany(n.substr(n.size() - 3)) + " - " + CompanyName);
    e.Linies.push_back("Carpeta: " + D.CarpetaOrigen);
    e.Linies.push_back("Programa: " + ProductNameOfTable(n));
  } else {
    // These sets belong to no single company, so they get no company, folder or program lines and
    // are told apart by the number alone.
    e.Tipus = kind == "II" ? 4 : kind == "LL" ? 6 : kind == "TT" ? 7 : 9;
  }
  if (D.PerCorreu) {
    e.Linies.push_back("Unidad Destino: E-MAIL");
  } else {
    e.Linies.push_back("Unidad Destino: " + D.CarpetaDesti);
    e.Linies.push_back("Ficheros Copia Seguridad: " + UpperCase(n) + ".*");
  }
  for (const auto& l : R.LiniesRegistre) e.Linies.push_back(l);
  return e;
}

namespace {

// The destination folder of the run; false when there is none.
bool ResolveDestination(TZQ7DUPDades& D, TZQ7ExecucioCopia& R) {
  const auto& dst = R.Desti;
  // Cleared first, since D may still hold the choice of an earlier run with another destination.
  D.PerCorreu = false;
  D.Finestra.CarpetaCD.clear();
  switch (dst.Tipus) {
    case TTipusDesti::Duplicat:
      // A duplicate without a folder ends the run here with a beep and no message.
      if (dst.Carpeta.empty()) {
        SoundBeep(48);
        return false;
      }
      D.CarpetaDesti = dst.Carpeta;
      break;
    case TTipusDesti::Nuvol: {
      const std::string folder = IncludeTrailingBackslash(dst.Carpeta) + CloudBackupSubfolder + "\\";
      if (!DirectoryExists(folder) && !ForceDirectories(folder))
        throw Exception("No se puede crear la carpeta " + folder);
      D.CarpetaDesti = folder;
      break;
    }
    case TTipusDesti::Correu:
      D.PerCorreu = true;
      // Mailed sets are files first: they go to the given folder, else to the temporary one, else
      // to the program's own.
      D.CarpetaDesti = dst.Carpeta.empty() ? GetTempPath() : dst.Carpeta;
      if (D.CarpetaDesti.empty()) D.CarpetaDesti = ZQ7GLOB->ProgramFolder;
      break;
    case TTipusDesti::CD:
      D.CarpetaDesti = dst.Carpeta;
      D.Finestra.CarpetaCD = IncludeTrailingBackslash(dst.Carpeta);
      break;
    case TTipusDesti::Disc:
      // Only the root of the drive is used: "E:\COPIES\" becomes "E:\".
      D.CarpetaDesti = dst.Carpeta.substr(0, 3);
      break;
  }
  D.CarpetaDesti = IncludeTrailingBackslash(D.CarpetaDesti);
  return true;
}

// The company name a set's header recorded, for the log and the mail.
std::string RecordedCompanyName(const TZQ7DUPDades& D, size_t& CompanySets, size_t& ImageSets) {
  const auto& names = D.Finestra.EmpresesGrups;
  const std::string kind = SetKindOfName(D.NomGrup);
  // Each call moves its counter on, so it must be made once per copied set and in the order of the
  // headers. When the recorded names run out, the text is asked for anew.
  if (kind.empty()) return CompanySets < names.size() ? names[CompanySets++] : CompanyTextOfSet(D, 0);
  if (kind == "IE") return ImageSets < names.size() ? names[ImageSets++] : CompanyTextOfSet(D, 0);
  return "";
}

// Client/server mode: the data server compresses the set's files into a
// file of its own, which becomes the duplicate, or the stream of the backup's
// protected volumes.
bool CopySetOnServer(TZQ7DUPDades& D, TZQ7ExecucioCopia& R, size_t Index, const std::string& DataFile) {
  std::string list;
  // Each name is followed by byte 1, and these bytes count towards the length limits below.
  for (const auto& f : R.FitxersCapcalera.at(Index)) list += f.Nom + '\1';
  const std::string version = ZQ1GetServerVersion(false);
  // The version is compared as text. Lists from 2000 bytes need one server version and lists from
  // 30000 a later one; with an older server the run is cancelled with a message instead of sending
  // a list it cannot take.
  if ((list.size() >= 2000 && version < "20050101-05A") || (list.size() >= 30000 && version < "20070604-07I")) {
    D.ShowText(TextOf(573) + TextOf(578), dkError, dbOK, 170);
    D.Cancelat = true;
    return false;
  }
  std::vector<std::string> onServer;
  // Removes the temporary files on the server. It is called by hand, so a new way out after the
  // first file is added must call it as well.
  auto cleanUp = [&] {
    for (const auto& f : onServer) ZQ1DeleteFile(f, true);
  };
  if (list.size() >= 30000) {
    // A long list travels as a file on the server.
    const std::string local = ZQ1GetTempFileName("", false), remote = ZQ1GetTempFileName("", true);
    if (local.empty() || remote.empty()) throw Exception("No se puede crear un fichero temporal para la copia");
    {
      TFileStream out(local, fmCreate);
      out.WriteBuffer(list.data(), static_cast<int64_t>(list.size()));
    }
    const bool copied = ZQ1CopyFile(local, false, remote, true);
    DeleteFile(local);
    if (!copied) throw Exception("No se puede copiar la lista de ficheros al servidor de datos");
    onServer.push_back(remote);
    // The list shrinks to one name, and the asterisk marks it as a file that holds the list rather
    // than a file to compress.
    list = "*" + remote + '\1';
  }
  // The server reads the files itself: the hold on the main one goes.
  if (Index < R.ObertsGrup.Slots.size() && R.ObertsGrup.Slots[Index]) {
    R.ObertsGrup.Slots[Index]->Close();
    R.ObertsGrup.Slots[Index].reset();
  }
  const bool straight = OnServerDisk(D, R);
  // A duplicate on the server's disk is compressed straight under its final name. It stays out of
  // onServer, or cleanUp would delete the result.
  const std::string packed = straight ? DataFile : ZQ1GetTempFileName("", true);
  if (packed.empty()) {
    cleanUp();
    throw Exception("No se puede crear un fichero temporal en el servidor de datos");
  }
  if (!straight) onServer.push_back(packed);
  const int result = RunServerCompress(D, D.CarpetaOrigen, list, packed);
  // A failed compression leaves no set behind (its header goes with the cancel).
  if (result < 0 || D.Cancelat) {
    cleanUp();
    D.Cancelat = true;
    return false;
  }
  D.BytesFets += result;
  bool ok = true;
  if (straight) {
    // Already where it belongs.
  } else if (!IsBackup(D)) {
    ok = ZQ1CopyFile(packed, true, DataFile, false);
    // The whole company's data, like every set file this program writes.
    if (ok) (void)KeepFromOthers(DataFile);
  } else {
    // The backup's own stream adds the protection and cuts the volumes.
    const std::string local = ZQ1GetTempFileName("", false);
    ok = !local.empty() && ZQ1CopyFile(packed, true, local, false);
    if (ok) {
      try {
        TFileStream in(local, fmOpenRead | fmShareDenyNone);
        TZQ7Stream stream(D, DataFile, fmCreate);
        const std::unique_ptr<TZQ7Segellador> seal =
            WriteProtectionPrefix(D, stream, BoundFileList(R.FitxersCapcalera.at(Index)));
        std::vector<char> block(32000);
        for (int64_t n; !D.Cancelat && (n = in.Read(block.data(), static_cast<int64_t>(block.size()))) > 0;) {
          // Without a seal the blocks go to the stream as they are. With one they pass through it,
          // and End must follow the last block; a cancelled copy is deleted, so it is not closed
          // off.
          if (seal) seal->Write(block.data(), n);
          else stream.WriteBuffer(block.data(), n);
          D.ProcessMessages();
        }
        if (seal && !D.Cancelat) seal->End();
        // A mailed set stays in one file; only a backup to a drive is cut into volumes.
        if (!D.Cancelat && !D.PerCorreu) ok = stream.WriteVolumes(true);
      } catch (const std::exception&) {
        ok = false;
      }
    }
    // Both streams are closed by now, as they lived inside the try block; Windows does not
    // normally delete a file that is open.
    if (!local.empty()) DeleteFile(local);
  }
  cleanUp();
  if (!ok) D.Cancelat = true;
  return ok && !D.Cancelat;
}

// Copies one set into its data file; false when cancelled.
bool CopySet(TZQ7DUPDades& D, TZQ7ExecucioCopia& R, size_t Index, const std::string& DataFile) {
  if (ClientServerMode) return CopySetOnServer(D, R, Index, DataFile);
  const bool volumes = IsBackup(D) && !D.PerCorreu;
  bool ok = false;
  try {
    TZQ7Stream stream(D, DataFile, fmCreate);
    ok = WriteSetDataStream(D, stream, R.FitxersCapcalera.at(Index));
    // The held main file is let go only once its bytes are in the stream.
    if (Index < R.ObertsGrup.Slots.size() && R.ObertsGrup.Slots[Index]) {
      R.ObertsGrup.Slots[Index]->Close();
      R.ObertsGrup.Slots[Index].reset();
    }
    D.ShowProgress(true);
    if (ok && volumes) ok = stream.WriteVolumes(true);
  } catch (const std::exception&) {
    // An error ends the run as a cancel would, so BotoIniciaCopia removes the header and data file
    // of this set in the same way.
    D.Cancelat = true;
    D.BytesFets = 0;
    ok = false;
  }
  return ok && !D.Cancelat;
}

// Where the sets went and how much, as the person reads it at the end.
std::string BackupSummary(const TZQ7DUPDades& D, const TZQ7ExecucioCopia& R, int Sets, int32_t Files) {
  const std::string size = FormatByteSize(D.TotalBytes);
  if (!IsBackup(D))
    return Format(CaptionTextOr(16913, "Se ha duplicado la empresa %s en la carpeta %s: %d ficheros, %s.").c_str(),
                  Trim(ZQ7GLOB->CompanyNumber).c_str(), D.CarpetaDesti.c_str(), int(Files), size.c_str());
  std::string where;
  switch (R.Desti.Tipus) {
    case TTipusDesti::Correu: where = CaptionTextOr(1200, "Correo electr\xF3nico"); break;
    case TTipusDesti::CD: where = "CD"; break;
    default: where = D.CarpetaDesti; break;
  }
  std::string text = Format(CaptionTextOr(16909, "Se ha hecho la copia de seguridad en %s: %d copias con %d ficheros, "
                                                 "%s.")
                                .c_str(),
                            where.c_str(), Sets, int(Files), size.c_str());
  // The second text is split after \xF1 because a hexadecimal escape takes in all the hex digits
  // that follow, and the "a" of the word would become part of it.
  if (D.Protegida)
    text += " " + CaptionTextOr(16912, "Las copias est\xE1n protegidas con su contrase\xF1" "a: sin ella no se pueden "
                                       "recuperar.");
  return text;
}

}  // namespace

// Runs a whole backup or duplicate. True means that nothing was cancelled and the bytes done equal
// the total; a refusal returns false, while a missing mail sender, an unusable cloud folder or a
// missing KIRVOS file raises, so the caller must handle both.
bool BotoIniciaCopia(TZQ7DUPDades& D, TZQ7ExecucioCopia& R) {
  const auto& g = *ZQ7GLOB;
  const auto& o = R.Opcions;
  const bool backup = IsBackup(D);
  if (backup && !o.Dades && !o.ImatgesEmpresa && !o.ImatgesTotes && !o.DissenyDocuments && !o.Terminals &&
      !o.Incidencies) {
    D.ShowMessage(574, dkError, dbOK, 170);
    return false;
  }
  // A duplicate of nothing must not pass for a good one.
  if (!backup && Trim(g.CompanyNumber).empty()) {
    D.ShowText("No hay ninguna empresa abierta: no se ha hecho el duplicado.", dkError, dbOK, 170);
    return false;
  }
  D.Protegida = SetIsProtected(D);
  // The password may have changed since the last run: its key is derived anew.
  D.Clau.reset();
  // Counters, names and log lines left by an earlier run would otherwise enter this one's totals
  // and upset the comparison of bytes at the end.
  D.Cancelat = false;
  D.NumDisc = 1;
  D.NumFitxers = 0;
  D.BytesFets = 0;
  D.TotalBytes = 0;
  D.Finestra.EmpresesGrups.clear();
  D.Finestra.EmpresesGrupsUsades = 0;
  R.LiniesRegistre.clear();
  R.Resum.clear();
  // Must come before the headers: they are written to D.CarpetaDesti, and D.PerCorreu decides
  // whether a disk is asked for.
  if (!ResolveDestination(D, R)) return false;
  if (D.PerCorreu && !D.Finestra.SendSetByMail)
    throw Exception("El envío de la copia por correo electrónico no está disponible");
  // One start time serves the set code and the headers, so all sets of a run agree.
  R.HoraInici = Now();
  D.BorrarPrevi = backup && o.BorrarPrevi;
  // A backup takes its code from the start time. A duplicate's is constant, so a new one takes the
  // names of the one before.
  D.NomGrup = g.ProgramCode + (backup ? BackupSetCode(R.HoraInici) : std::string(DuplicateSetCode));
  BuildBackupSetList(D, R);
  if (!backup && D.Grups.empty()) {
    D.ShowText("No se encuentran los datos de la empresa " + Trim(g.CompanyNumber) + ": no se ha hecho el duplicado.",
               dkError, dbOK, 170);
    return false;
  }
  D.ShowStatus("");
  D.ShowProgress(false);
  WriteSetHeaders(D, R);
  D.ProcessMessages();
  if (D.Cancelat) {
    // Releases the main files of the sets already prepared, as the copy loop that would do it is
    // not reached.
    R.ObertsGrup.Clear();
    return false;
  }
  const std::string runCode = D.NomGrup;
  int32_t counter = 0;
  int sets = 0;
  size_t companySets = 0, imageSets = 0;
  for (size_t i = 0; i < D.Grups.size() && !D.Cancelat; ++i) {
    const std::string entry = D.Grups[i];
    D.NomGrup = runCode;
    D.NomGrup = SetNameFor(D, entry);
    D.NumVolum = 1;
    // Run again because the header pass left the folder and lists of its last set in D. The files
    // copied are still those the header recorded.
    BuildSetFileList(D, R, i);
    // The same test made WriteSetHeaders skip this set, so there is no header to remove; the user
    // is told here, once.
    if (SetOfOldMemoKind(D, entry)) {
      D.ShowText(Format(TextOf(713).c_str(), CompanyOfEntry(entry).c_str(), ProductNameOfTable(entry).c_str()),
                 dkWarning, dbOK, 170);
      continue;
    }
    D.ShowProgress(true);
    D.ShowFileCount(counter);
    const bool inPlace = !backup || D.PerCorreu;
    // The work file that a backup to a drive cuts into volumes; with a data
    // server the data folder is not the workstation's to write in.
    const std::string dataFile = inPlace            ? VolumeFileName(D, 1)
                                 : ClientServerMode ? ZQ1GetTempFileName(GetTempPath(), false)
                                                    : D.CarpetaOrigen + D.NomGrup + ".001";
    const std::string companyName = RecordedCompanyName(D, companySets, imageSets);
    const bool copied = CopySet(D, R, i, dataFile);
    if (copied) {
      counter += static_cast<int32_t>(R.FitxersCapcalera[i].size());
      ++sets;
    }
    D.ShowFileCount(counter);
    // The work file of a backup to a drive was cut into the volumes.
    if (!inPlace) DeleteFile(dataFile);
    if (D.Cancelat) {
      const bool server = OnServerDisk(D, R);
      ZQ1DeleteFile(HeaderFileName(D), server);
      // In place, the data file is the unfinished result itself and goes with its header; a work
      // file was already deleted above.
      if (inPlace) ZQ1DeleteFile(dataFile, server);
    }
    if (D.PerCorreu) {
      const TZQ7CorreuGrup mail = SetMailContent(D, companyName);
      std::string address = R.AdrecaCorreu;
      // The address may come back changed, and it is kept after a successful send so that the next
      // set starts with it.
      if (D.Finestra.SendSetByMail(mail.Assumpte, mail.TipusOrigen, mail.Adjunts, address)) R.AdrecaCorreu = address;
    }
    if (backup && !D.Cancelat) {
      const TZQ7EntradaRegistre e = SetLogEntry(D, R, companyName);
      TStringList lines;
      for (const auto& l : e.Linies) lines.Add(l);
      AppendMaintenanceLog(e.Tipus, &lines);
    }
  }
  D.NomGrup = runCode;
  R.ObertsGrup.Clear();
  // The disc is burnt once, after all sets are in the staging folder. A BurnCD given by the window
  // takes the place of BurnStagingFolder.
  if (backup && !D.Cancelat && R.Desti.Tipus == TTipusDesti::CD) {
    bool burnt = false;
    try {
      burnt = D.Finestra.BurnCD ? D.Finestra.BurnCD() : BurnStagingFolder(D);
    } catch (const std::exception&) {
      D.Cancelat = true;
    }
    // With any total above zero this makes the comparison below fail, so a disc that was not
    // written does not pass for a complete backup.
    if (!burnt) D.BytesFets = 0;
  }
  const bool whole = !D.Cancelat && D.BytesFets == D.TotalBytes;
  if (whole) R.Resum = BackupSummary(D, R, sets, counter);
  return whole;
}

// Writes each set into a stream that only counts. The scratch object m keeps the names and lists
// of D untouched, and the sum goes to D.TotalBytes; R.TaulesGrup is overwritten, so this must not
// run in the middle of a copy.
int64_t EstimateBackupSize(TZQ7DUPDades& D, TZQ7ExecucioCopia& R) {
  TZQ7DUPDades m;
  m.Operacio = D.Operacio;
  // Sealing adds its preamble and 17 bytes a 64 KB message: measured
  // unsealed, the estimate spares deriving the password's key.
  const bool sealed = SetIsProtected(D);
  m.NomGrup = ZQ7GLOB->ProgramCode + BackupSetCode(Now());
  BuildBackupSetList(m, R);
  m.NivellCompressio = R.Opcions.Compressio ? 2 : 0;
  // A wide count: a 32-bit sum wraps above 2 GB.
  int64_t sum = 0;
  const std::string runCode = m.NomGrup;
  for (size_t i = 0; i < m.Grups.size(); ++i) {
    m.NomGrup = runCode;
    try {
      m.NomGrup = SetNameFor(m, m.Grups[i]);
      BuildSetFileList(m, R, i);
      if (SetOfOldMemoKind(m, m.Grups[i])) continue;
      sum += R.Opcions.Ordre ? 3072 : 2048;
      // Cleared for each set, so a stop in one does not cut short the count of the next.
      m.Cancelat = false;
      TCountingStream s;
      // A set of 100000 bytes counts 100000 / 65536 + 1 = 2 messages, so sealing adds 34 bytes and
      // the preamble.
      if (WriteSetDataStream(m, s, ListSetFiles(m)))
        sum += s.Size() + (sealed ? static_cast<int64_t>(SealedPreambleSize()) + 17 * (s.Size() / 65536 + 1) : 0);
    } catch (const std::exception&) {
      // The count is an estimate: a set that cannot be read adds what it could.
    }
  }
  D.TotalBytes = sum;
  return sum;
}

// Below a gigabyte the division drops the fraction: 1536 bytes read "1 KB". Above it two decimals
// are made and trimmed: 1610612736 bytes give "1.50", then "1.5" and at last "1,5 GB".
std::string FormatByteSize(int64_t Bytes) {
  if (Bytes < 1024) return std::to_string(Bytes) + "  bytes";
  if (Bytes <= 1048575) return std::to_string(Bytes / 1024) + " KB";
  if (Bytes <= 1073741823) return std::to_string(Bytes / 1048576) + " MB";
  // "#.## GB" with the decimal comma of the program's languages, no trailing zeros.
  std::string t = NumberToFixed(static_cast<double>(Bytes) / 1073741824.0, 2);
  while (!t.empty() && t.back() == '0') t.pop_back();
  // The zeros go first, so a whole number such as "2.00" is down to "2." here and loses its point
  // too.
  if (!t.empty() && t.back() == '.') t.pop_back();
  for (char& c : t)
    if (c == '.') c = ',';
  return t + " GB";
}

// For drives A and B it gives a number of diskettes: 3000000 / 1474560 + 1 = 3. An exact multiple
// counts one more, so 1474560 bytes give 2. Other destinations get the size.
std::string DiskCountText(const TZQ7Desti& Desti, int64_t TotalBytes) {
  const char drive = Desti.Carpeta.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(Desti.Carpeta[0])));
  if (Desti.Tipus == TTipusDesti::Disc && (drive == 'A' || drive == 'B'))
    return std::to_string(TotalBytes / 1474560 + 1) + " de 1,44Mb";
  return FormatByteSize(TotalBytes);
}

// Compares the newest table of the open company, its INI table aside, with the .DIR file of the
// duplicate. A missing duplicate counts as 0 and so is older than any data; with no tables at all
// the answer is false. Both times lose their fraction first, so smaller differences do not show.
bool DuplicateOlderThanData() {
  const auto& g = *ZQ7GLOB;
  const std::string company = g.CompanyNumber;
  int newestData = 0;
  TSearchRec r;
  for (int rc = FindFirst(g.DataFolder + g.ProgramCode + "???" + company + ".DBF", 0, r); rc == 0; rc = FindNext(r)) {
    if (UpperCase(r.Name.substr(2, 3)) == "INI") continue;
    newestData = std::max(newestData, static_cast<int>(FoundFileDateTime(r)));
  }
  FindClose(r);
  int duplicate = 0;
  if (FindFirst(IncludeTrailingBackslash(g.DuplicateFolder) + g.ProgramCode + "DUP" + company + ".DIR", 0, r) == 0)
    duplicate = static_cast<int>(FoundFileDateTime(r));
  FindClose(r);
  return duplicate < newestData;
}
