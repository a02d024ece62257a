/*
 * Turns the backup sets found in a folder into rows a person can choose from, and holds the rules
 * around that choice. ListHeaderFiles supplies header names, ReadSetHeader fills a TGrupDades from
 * each, and LatestOfGroups then compares the filled entries with one another. The kind and user
 * prefix that ReadSetHeader derives are what SetRowRestorable later tests against the running
 * program and user in ZQ7GLOB. The reminder to duplicate, the cloud folders and the mailbox lookup
 * stand apart from that path and work from the session's globals, a settings file and the users
 * table.
 */
#include "backup/ZQ7CSDPLlista.h"

#include <memory>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "backup/ZQ7CSDPCopia.h"
#include "backup/ZQ7CSDPSet.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7DLGResults.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/ModalResult.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"

namespace {

// Bytes taken per read. ReadSetHeader looks for its items in the first block only, so everything
// before the file list must fit in it; only the list itself may run on into later blocks.
constexpr size_t kBlock = 61440;

bool RunningProgramIs(const char* Name) { return ZQ7GLOB->ProgramName == Name; }

std::string NameWithoutExtension(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  return dot == std::string::npos ? Name : Name.substr(0, dot);
}

// Blank text stays empty, so a missing company does not turn into "000"; "7" becomes "007".
std::string PadCompany(const std::string& Company) {
  std::string c = TrimBoth(Company);
  if (c.empty()) return c;
  while (c.size() < 3) c = "0" + c;
  return c;
}

// Empty text passes too, so a caller that needs a number must test for emptiness itself.
bool AllDigits(const std::string& S) {
  return std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "dd/mm/yyyy" or a shorter form to "dd/mm/yy", as the header's date is listed.
std::string ShortDate(const std::string& Text) {
  std::string t = TrimBoth(Text);
  // Drops the two century digits: "05/03/2024" becomes "05/03/24".
  if (t.size() == 10 && t[2] == '/' && t[5] == '/') t.erase(6, 2);
  if (t.size() > 8) t.resize(8);
  return t;
}

// The text of the size column: seven characters, right-aligned, a longer one cut.
std::string SizeColumn(int64_t Bytes) {
  std::string t = FormatByteSize(Bytes);
  if (t.size() >= 7) return t.substr(0, 7);
  return std::string(7 - t.size(), ' ') + t;
}

}  // namespace

// Works in two passes: the items before FICHEROS give names, date and time, then the lines after
// it give the sizes to add up. Fecha and PrefixUsuari are not reset here, so Entry should come in
// fresh. The two flags on D are only ever raised, so they carry over when one D serves several
// headers.
bool ReadSetHeader(TZQ7DUPDades& D, const std::string& HeaderName, TGrupDades& Entry, bool OnServer) {
  std::string path = D.CarpetaOrigen + HeaderName, local;
  if (OnServer && ClientServerMode) {
    local = ZQ1GetTempFileName("", false);
    if (local.empty()) return false;
    if (!ZQ1CopyFile(path, true, local, false)) {
      // The guard that deletes the local copy does not exist yet, so a failed copy has to be
      // removed by hand.
      DeleteFile(local);
      return false;
    }
    path = local;
  }
  // The local copy goes however the reading ends.
  struct Copy {
    // Declared before the stream, so it is destroyed after it: the file is closed by the time it
    // is deleted.
    std::string Name;
    ~Copy() {
      if (!Name.empty()) DeleteFile(Name);
    }
  } copy{local};
  TFileStream* f = nullptr;
  try {
    f = new TFileStream(path, fmOpenRead | fmShareDenyNone);
  } catch (const Exception&) {
    return false;
  }
  std::unique_ptr<TFileStream> file(f);
  std::vector<char> block(kBlock);
  // Appends the next block, cut at its first zero byte. True means that bytes were read, not that
  // the text grew.
  auto readMore = [&](std::string& Text) {
    const int32_t n = file->Read(block.data(), static_cast<int32_t>(block.size()));
    if (n <= 0) return false;
    std::string piece(block.data(), static_cast<size_t>(n));
    const size_t zero = piece.find('\0');
    if (zero != std::string::npos) piece.resize(zero);
    Text += piece;
    return true;
  };
  std::string text;
  readMore(text);

  const std::string base = NameWithoutExtension(HeaderName);
  // The kind is the two characters after the first five of the name. A name too short for them has
  // no kind letters and ends up as kind 0.
  const std::string kind = base.size() >= 7 ? UpperCase(base.substr(5, 2)) : std::string();
  if (kind != "IE") {
    Entry.Empresa = PadCompany(base.size() > 5 ? base.substr(5, 3) : std::string());
  } else {
    // One company's images carry "IE" where other names have the company, so the number is taken
    // from the last three characters.
    Entry.Empresa = PadCompany(base.size() >= 3 ? base.substr(base.size() - 3) : base);
  }
  Entry.NomEmpresa.clear();
  Entry.EmpresaKirvos.clear();
  Entry.Ejercicio.clear();
  Entry.Hora = "        ";
  const bool kirvos = RunningProgramIs("KIRVOS");
  bool kirvosSet = false;

  // The items up to the file list; the position counts from 1 and stays
  // within the first 65,535 characters, as the reader does.
  uint16_t pos = 1;
  std::string key, value;
  while (pos <= text.size() && pos < 65535) {
    NextBackupHeaderItem(text, pos, key, value);
    // Leaves pos just past this item, which is where the file lines are cut from below.
    if (key == "FICHEROS") break;
    if (kirvos && key == "FICHERO") kirvosSet = true;
    if (!kirvos) {
      if (key == "EMPRESA") Entry.NomEmpresa = value;
    } else {
      if (key == "FICHERO") Entry.NomEmpresa = value;
      if (key == "EMPRESA") {
        Entry.EmpresaKirvos = value;
        // Appends to the name FICHERO has set, so that item must come first: "CLIENTES" and then
        // "NORTE" give "CLIENTES (NORTE)".
        if (!value.empty()) Entry.NomEmpresa += " (" + value + ")";
      }
    }
    if (key == "EJERCICIO") Entry.Ejercicio = value.substr(0, std::min<size_t>(4, value.size()));
    if (key == "FECHA") Entry.Fecha = ShortDate(value);
    if (key == "HORA") {
      std::string h = value;
      // A time written as "18-30-05" is listed as "18:30:05".
      std::replace(h.begin(), h.end(), '-', ':');
      Entry.Hora = h.substr(0, std::min<size_t>(8, h.size()));
    }
    // Substituting documents implies a reconstruction, so this item raises both flags.
    if (key == "SUSTITUIRDOCUMENTOS") D.SubstituirDocuments = D.Reconstruccio = true;
    if (key == "RECONSTRUCCION") D.Reconstruccio = true;
  }
  Entry.Programa = kirvosSet ? std::string("KIRVOS") : ProductNameOfTable(HeaderName);
  // Any other letters, and the digits of a company number, mean a company's set.
  Entry.Tipus = kind == "II" ? 1 : kind == "IE" ? 2 : kind == "LL" ? 3 : kind == "TT" ? 4 : kind == "FF" ? 6 : 0;
  // Has to follow the lines above, because the description is built from the kind, company and
  // name already in Entry.
  Entry.Descripcio = SetDescription(Entry, kirvosSet);

  // The file lines, line by line, read on past the first block; the sizes
  // as 64-bit numbers.
  std::string rest = text.substr(std::min<size_t>(text.size(), pos > 0 ? pos - 1 : 0));
  int64_t total = 0;
  bool sizeAdded = false;
  for (;;) {
    // A line cut by the end of a block is completed from the following ones before it is split
    // off.
    size_t cr = rest.find('\r');
    while (cr == std::string::npos && readMore(rest)) cr = rest.find('\r');
    std::string line = cr == std::string::npos ? rest : rest.substr(0, cr);
    rest = cr == std::string::npos ? std::string() : rest.substr(cr + 1);
    while (!rest.empty() && static_cast<unsigned char>(rest[0]) < 32) rest.erase(0, 1);
    const std::string trimmed = TrimBoth(line);
    if (!trimmed.empty()) {
      const size_t blank = trimmed.find(' ');
      const std::string name = blank == std::string::npos ? trimmed : trimmed.substr(0, blank);
      const std::string size = blank == std::string::npos ? std::string() : TrimBoth(trimmed.substr(blank + 1));
      // The user prefix is looked for only until a first size has been added: "A_VENTAS.DBF" gives
      // "A_". UserMayRestoreDuplicate compares its letter with the user's.
      if (kirvosSet && !sizeAdded && Entry.PrefixUsuari.empty() && name.size() >= 2 &&
          (name[1] == '_' || name[1] == '!'))
        Entry.PrefixUsuari = name.substr(0, 2);
      // Eighteen digits always fit in 64 bits, so stoll cannot throw. A line with any other size
      // adds nothing but does not make the header fail.
      if (!size.empty() && AllDigits(size) && size.size() <= 18) {
        total += std::stoll(size);
        sizeAdded = true;
      }
    }
    if (cr == std::string::npos && TrimBoth(rest).empty()) break;
  }
  Entry.Bytes = total;
  Entry.Mida = SizeColumn(total);
  return true;
}

std::string SetDescription(const TGrupDades& Entry, bool KirvosSet) {
  auto text = [](int n, const char* Default) { return CaptionTextOr(n, Default); };
  switch (Entry.Tipus) {
    case 0:
      // LogCompanyRestore takes such a row apart again by the length of text 579 and the
      // parentheses, so the two must change together.
      if (KirvosSet) return text(579, "Fichero ") + Entry.NomEmpresa;
      return Entry.Empresa + " " + Entry.NomEmpresa;
    case 1: return text(572, "Im\xE1genes");
    case 2: return Entry.Empresa + " " + Entry.NomEmpresa + " " + text(572, "Im\xE1genes");
    case 3: return text(559, "Dise\xF1os de Documentos");
    case 4: return text(575, "Configuraci\xF3n de Terminales");
    case 6: return text(592, "Incidencias LUMERA");
  }
  return std::string();
}

std::vector<bool> LatestOfGroups(const std::vector<TGrupDades>& Entries) {
  std::vector<bool> latest(Entries.size(), true);
  for (size_t i = 0; i < Entries.size(); ++i) {
    const TGrupDades& a = Entries[i];
    for (const TGrupDades& b : Entries) {
      if (b.Tipus != a.Tipus || b.Programa != a.Programa || b.Empresa != a.Empresa || b.Ejercicio != a.Ejercicio)
        continue;
      // Both comparisons are strict: an entry never beats itself, and two with equal date and time
      // both stay marked as latest.
      if (b.Fecha > a.Fecha || (b.Fecha == a.Fecha && b.Hora > a.Hora)) {
        latest[i] = false;
        break;
      }
    }
  }
  return latest;
}

std::vector<std::string> ListHeaderFiles(const std::string& Folder, const std::string& Pattern, bool OnServer) {
  std::vector<std::string> names;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(Folder + Pattern, faAnyFile, r, OnServer); rc == 0; rc = ZQ1FindNext(r, OnServer))
    if ((r.Attr & faDirectory) == 0) names.push_back(r.Name);
  ZQ1FindClose(r, OnServer);
  // Gives the same order whatever order the disk lists the files in.
  std::sort(names.begin(), names.end());
  return names;
}

// "AADUP01.DIR" passes and "AADUP1.DIR" does not. The length test also keeps the later substr
// calls within the name. The two leading characters are not checked here.
bool IsDuplicateHeaderName(const std::string& Name) {
  const std::string base = NameWithoutExtension(Name);
  const size_t dot = Name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Name.substr(dot + 1);
  // Two digits after "DUP" (11 characters with a three-letter extension) or three.
  if (base.size() != 7 && base.size() != 8) return false;
  if (UpperCase(base.substr(2, 3)) != "DUP") return false;
  return AllDigits(base.substr(5)) && !ext.empty();
}

bool UserMayRestoreDuplicate(const std::string& Prefix) {
  const TZQ7GLOB& g = *ZQ7GLOB;
  if (g.ProgramName != "KIRVOS") return true;
  if (IsSupervisorSession(g) || Prefix.empty()) return true;
  // Only the first character of the prefix counts, in either case. The casts are needed because
  // toupper is undefined for negative char values.
  return std::toupper(static_cast<unsigned char>(Prefix[0])) == std::toupper(static_cast<unsigned char>(g.UserLetter));
}

// The first two characters of the header name tell whose set it is. Which global they must equal
// depends on the kind, and the user prefix matters only for kinds 0 to 2. An unknown kind is
// refused.
bool SetRowRestorable(int Tipus, const std::string& HeaderName, const std::string& PrefixUsuari) {
  const TZQ7GLOB& g = *ZQ7GLOB;
  const std::string first = UpperCase(HeaderName.substr(0, std::min<size_t>(2, HeaderName.size())));
  switch (Tipus) {
    case 3: return first == (g.ProgramName == "ROSTEL" ? UpperCase(g.TablePrefix) : UpperCase(g.ProgramCode));
    case 4: return first == UpperCase(g.TablePrefix);
    case 6: return g.ProgramName == "LUMERA";
    case 0:
    case 1:
    case 2: return first == UpperCase(g.ProgramCode) && UserMayRestoreDuplicate(PrefixUsuari);
  }
  return false;
}

// The list is complete before the first deletion, and one failure does not stop the rest. Folder
// is joined as it stands, so it must end in its separator.
std::vector<std::string> DeleteSetFiles(const std::string& Folder, const std::string& NameWithoutExtension,
                                        bool OnServer) {
  std::vector<std::string> failed;
  for (const std::string& name : ListHeaderFiles(Folder, NameWithoutExtension + ".*", OnServer))
    if (!ZQ1DeleteFile(Folder + name, OnServer)) failed.push_back(name);
  return failed;
}

// Joins the cells as pieces of fixed width, the chosen column first and the others as
// tie-breakers, so that comparing two keys as plain text orders the rows. Missing cells count as
// empty.
std::string SetListSortKey(const std::vector<std::string>& Cells, int Column, bool Duplicates) {
  auto cell = [&](size_t i) { return i < Cells.size() ? FoldAccentsUpper(Cells[i]) : std::string(); };
  auto padRight = [](const std::string& S, size_t N) {
    return S.size() >= N ? S.substr(0, N) : S + std::string(N - S.size(), ' ');
  };
  auto padLeftZero = [](const std::string& S, size_t N) {
    return S.size() >= N ? S.substr(0, N) : std::string(N - S.size(), '0') + S;
  };
  // In the duplicate list the company is aligned to the right, so "  7" sorts before " 12".
  const std::string first = Duplicates ? padRight(std::string(std::max<size_t>(3, cell(0).size()) - cell(0).size(), ' ') + cell(0), 3)
                                       : padRight(cell(0), 8);
  const std::string second = padRight(cell(1), Duplicates ? 40 : 53);
  const std::string e = padLeftZero(TrimBoth(cell(2)), 4);
  // A row without a date keeps eight blanks, which sort before any digit; the others become year,
  // month and day, so text order is date order.
  std::string f(8, ' ');
  if (!TrimBoth(cell(3)).empty()) f = FormatDateTime("yyyymmdd", TextToDateOrNow(cell(3)));
  // Hours and minutes only; seconds do not affect the order.
  const std::string h = padRight(cell(4), 5);
  const std::string m = padRight(cell(5), 7);
  const std::string& p = first;
  const std::string& d = second;
  switch (Column) {
    case 0: return p + d + e + f + h + m;
    case 1: return d + p + e + f + h + m;
    case 2: return e + f + h + p + d + m;
    case 3: return f + h + p + d + e + m;
    case 4: return h + f + p + d + e + m;
    default: return m + p + d + e + f + h;
  }
}

// The tests run from cheapest exemption to the real question. When there is nothing to duplicate,
// or no need to, only someone leaving the program is asked to confirm.
bool RemindDuplicate(const TRecordaDuplicat& How) {
  const TZQ7GLOB& g = *ZQ7GLOB;
  if (g.ProgramCode == "HQ" || g.ProgramCode == "HJ" || g.TablePrefix == "RQ" || How.ScreenWidth < 640) return true;
  const std::string caption515 = CaptionTextOr(515, "Salir de ") + g.ProgramName;
  auto leaveOrGoBack = [&] {
    if (!How.Exiting) return true;
    return ShowMessageBox(CaptionTextOr(516, "Se dispone a salir del programa."), dkInformation, dbOK | dbRegresar, 0,
                          caption515) != mrRegresar;
  };
  if (TrimBoth(g.CompanyNumber).empty()) return leaveOrGoBack();
  // The callback may be unset, and calling an empty std::function would throw. Without the command
  // the caller goes on with no question, even when exiting.
  if (!How.DuplicateCommandEnabled || !How.DuplicateCommandEnabled()) return true;
  const std::string folder = IncludeTrailingBackslash(g.DuplicateFolder);
  // The drive root comes from the folder's first letter: "E:\DUP\" is tested as "E:\". On a
  // removable drive the age of the duplicate is not looked at.
  if (!folder.empty() && GetDriveType(folder.substr(0, 1) + ":\\") == DRIVE_REMOVABLE) return leaveOrGoBack();
  if (!DuplicateOlderThanData()) return leaveOrGoBack();
  // The literal is split after \xBF because the D that follows is a hexadecimal digit and would be
  // read as part of the escape.
  const std::string text =
      CaptionTextOr(514, "El duplicado de los datos de la empresa es anterior a sus \xFAltimos cambios. \xBF" "Desea duplicar los datos ahora?");
  const int answer = How.Exiting
                         ? ShowMessageBox(text, dkWarning, dbYes | dbNo | dbRegresar, 0, caption515)
                         : ShowMessageBox(text, dkWarning, dbOK | dbCancel | dbRegresar, 0,
                                          CaptionTextOr(517, "Atenci\xF3n - ") + g.ProgramName);
  if (answer == mrRegresar) return false;
  // No and Cancel go on without duplicating. After a duplicate the caller goes on too, whatever
  // came of it.
  if (answer == mrYes || answer == mrOk) {
    if (How.RunDuplicate) How.RunDuplicate();
  }
  return true;
}

// The results are emptied first, so a missing file answers false with no folders. When a key is
// repeated the last line wins, even with an empty value.
bool DetectCloudFolders(std::string& DropBox, std::string& GoogleDrive, std::string& SkyDrive) {
  DropBox.clear();
  GoogleDrive.clear();
  SkyDrive.clear();
  std::ifstream in(UserDataFolder() + "/cloud-folders.txt");
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the carriage return of a Windows line ending in the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Splits at the first equals sign, so a folder name may contain others.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = UpperCase(TrimBoth(line.substr(0, eq)));
    const std::string value = TrimBoth(line.substr(eq + 1));
    if (key == "DROPBOX") DropBox = value;
    if (key == "GOOGLEDRIVE") GoogleDrive = value;
    if (key == "SKYDRIVE") SkyDrive = value;
  }
  return !DropBox.empty() || !GoogleDrive.empty() || !SkyDrive.empty();
}

// Goes through table 0 for the row whose U_CODIGO is the user's letter, matched exactly, and stops
// at the first. A table that does not open gives the same empty account as a user without a row.
TUserPop3Account UserPop3Account() {
  TUserPop3Account a;
  TZQ7Taula users(nullptr);
  TZQ7Taula* t = &users;
  OpenTableByNumber(t, 0);
  if (!users.Active()) return a;
  auto field = [&](const char* Name) {
    TField* f = users.FindField(Name);
    // A field the table lacks reads as empty instead of failing.
    return f ? TrimBoth(f->AsString()) : std::string();
  };
  const std::string letter(1, ZQ7GLOB->UserLetter);
  for (users.First(); !users.Eof(); users.Next()) {
    if (field("U_CODIGO") != letter) continue;
    a.Server = field("U_S_POP3");
    a.User = field("U_U_POP3");
    a.Password = TrimBoth(UnscrambleText(field("U_CL_POP3")));
    break;
  }
  users.Close();
  return a;
}
