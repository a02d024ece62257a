/*
 * Writes the log of sent messages and reads its entries back for printing. To write,
 * LogCorrespondence opens the log table and hands it to WriteCrmEntry, which locks the settings
 * record, picks the next number of the installation's branch and stores a compressed detail made
 * of a tagged header and the spool file. To read, LogEntryPrintRequest has ExtractLogDetail
 * inflate that detail and ParseCrmDetail split it, so the tags and the end marker must stay the
 * same on both sides. The branch comes from a scrambled definition file or, failing that, a small
 * XML file, and is kept for the life of the process.
 */
#include "correspondence/ZQ7COCRM.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7MAILI.h"
#include "correspondence/RecipientText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/WinPath.h"
#include "platform/xml/XMLDoc.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// A file that cannot be opened gives an empty string, since gcount is then 0; one shorter than
// Limit is cut to the bytes really read.
std::string ReadBytes(const std::string& Path, size_t Limit) {
  std::ifstream in(Path, std::ios::binary);
  std::string s(Limit, '\0');
  in.read(s.data(), static_cast<std::streamsize>(Limit));
  s.resize(static_cast<size_t>(in.gcount()));
  return s;
}

}  // namespace

// Branch 3 numbers from 3000001 to 3999999. With 2000005, 3000007 and 4000001 in the log, the
// search stops at 4000001, steps back to 3000007 and gives 3000008. Without 3000007 it steps back
// to 2000005, below the range, and gives 3000001. An unsorted list would break the binary search.
bool NextCrmNumberIn(int Branch, const std::vector<int32_t>& SortedNumbers, int32_t& Number) {
  const int32_t base = Branch * 1000000, top = base + 999999;
  // the first entry at or above the top of the range; after the last, the last
  auto at = std::lower_bound(SortedNumbers.begin(), SortedNumbers.end(), top);
  if (at == SortedNumbers.end() && !SortedNumbers.empty()) --at;
  const int32_t x = at == SortedNumbers.end() ? 0 : *at;
  if (x <= base) {
    Number = base + 1;
  } else if (x < top) {
    Number = x + 1;
  } else if (x == top) {
    // Numbering goes on from the highest number of the branch and does not fill gaps, so the range
    // counts as full once its top number is taken.
    return false;
  } else {
    // an entry of a higher branch: the one before it
    const int32_t before = at == SortedNumbers.begin() ? 0 : *(at - 1);
    if (before == top) return false;
    Number = before < base ? base + 1 : before + 1;
  }
  return true;
}

void CutLine(std::string& Text, const std::string& Separator, std::string& Line) {
  const size_t at = Separator.empty() ? std::string::npos : Text.find(Separator);
  if (at == std::string::npos) {
    Line = Text;
    Text.clear();
    return;
  }
  Line = Text.substr(0, at);
  // Trimming the rest drops the blanks before the next line, so callers can test that line's first
  // characters directly.
  Text = Trim(Text.substr(at + Separator.size()));
}

std::string CmuText(const std::string& FileBytes) {
  if (FileBytes.empty() || static_cast<unsigned char>(FileBytes[0]) != 0x80) return {};
  // The marker byte plus 39,999 bytes make up the 40,000 that ReadCrmBranch loads. The end and the
  // trim are worked out on the scrambled bytes; the xor comes last.
  std::string t = FileBytes.substr(1, 39999);
  t = t.substr(0, t.find('\0'));
  t = Trim(t);
  if (t.empty()) return {};
  t.erase(0, 1);
  for (char& c : t) c = static_cast<char>(static_cast<uint8_t>(c) ^ CmuKey);
  return t;
}

// Reads the text in three stages that share rest and line: skip to the first "#" line, take the
// unbroken block of "#" lines as settings, then search the following lines for the first "WBCRM"
// one. A number found in the settings takes precedence over the file name.
TCrmBranch CrmBranchOfCmu(const std::string& Text, const std::string& FileName) {
  TCrmBranch b;
  std::string rest = Text, line;
  // up to the settings
  do {
    CutLine(rest, "\r\n", line);
  } while (!line.empty() && line[0] != '#' && !rest.empty());
  while (!line.empty() && line[0] == '#') {
    if (line.size() >= 13 && line.substr(1, 12) == "CRM_SUCURSAL") {
      // "#CRM_SUCURSAL=5" leaves "=5" from position 13 on, and 5 once the sign is removed. A later
      // line of the same name replaces the number.
      b.Number = ValInt(StringReplace(Trim(line.substr(13)), "=", "", rfReplaceAll));
      b.Found = true;
    }
    if (rest.empty()) {
      // The text ended inside the settings: an empty line makes the table loop below be skipped.
      line.clear();
      break;
    }
    CutLine(rest, "\r\n", line);
  }
  // the table lines
  while (!line.empty()) {
    if (UpperCase(line.substr(0, 5)) == "WBCRM") {
      b.LogExchanged = line.find("X_USUARIO") != std::string::npos;
      if (!b.Found) {
        std::string base = FileName.substr(FileName.find_last_of("/\\") == std::string::npos
                                               ? 0
                                               : FileName.find_last_of("/\\") + 1);
        base = base.substr(0, base.rfind('.'));
        // "TRGEN3.CMU" is cut to "TRGEN3", whose last character gives branch 3.
        b.Number = base.empty() ? 0 : ValInt(base.substr(base.size() - 1));
        b.Found = true;
      }
      break;
    }
    if (rest.empty()) break;
    CutLine(rest, "\r\n", line);
  }
  return b;
}

bool ReadCrmBranchXml(const std::string& Folder, int& Number) {
  Number = 0;
  const std::string path = Folder + "TRCRMCMU.CNF";
  if (!std::filesystem::exists(path)) return false;
  try {
    TXMLDocument doc;
    doc.LoadFromFile(path);
    std::string root, version;
    ReadXmlRootAndVersion(doc, root, version);
    if (root != "CRM_SUCURSAL" || version != "000001") return false;
    // The value's element bears the same name as the root, hence the two equal steps. A missing
    // element gives false, while a number out of range gives true with 0.
    pugi::xml_node child = doc.Doc().child("CRM_SUCURSAL").child("CRM_SUCURSAL");
    if (!child) return false;
    Number = ValInt(child.text().get());
    if (Number < 0 || Number > 99) Number = 0;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void WriteCrmBranchXml(const std::string& Folder, int Number) {
  TXMLDocument doc;
  SetXmlDocumentDefaults(doc);
  pugi::xml_node root = doc.Doc().append_child("CRM_SUCURSAL");
  root.append_child("VERSION").text().set("000001");
  root.append_child("CRM_SUCURSAL").text().set(IntToStr(Number).c_str());
  doc.SaveToFile(Folder + "TRCRMCMU.CNF");
}

// Both folders are joined to file names as they are, so they must end in a separator.
TCrmBranch ReadCrmBranch(const std::string& ProgramFolder, const std::string& DataRoot) {
  std::string cmu;
  std::error_code ec;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(ProgramFolder.empty() ? "." : ProgramFolder, ec)) {
    const std::string n = e.path().filename().string();
    const std::string u = UpperCase(n);
    if (u.rfind("TRGEN", 0) == 0 && u.size() >= 4 && u.substr(u.size() - 4) == ".CMU") names.push_back(n);
  }
  // Directory order is not defined; sorting makes the same file be chosen on each run when several
  // match.
  std::sort(names.begin(), names.end());
  TCrmBranch b;
  if (!names.empty()) {
    cmu = names.front();
    b = CrmBranchOfCmu(CmuText(ReadBytes(ProgramFolder + cmu, 40000)), cmu);
  }
  if (!b.Found) {
    int n = 0;
    b.Found = ReadCrmBranchXml(DataRoot, n);
    b.Number = n;
    return b;
  }
  // An XML file already there is left as it is, even if it holds another number.
  if (!std::filesystem::exists(DataRoot + "TRCRMCMU.CNF")) WriteCrmBranchXml(DataRoot, b.Number);
  return b;
}

// The value -1 means not read yet. An unknown branch is kept as 0 and not looked up again, so a
// change in the files counts only after a restart. The mutex keeps two threads from reading at
// once.
int32_t CrmBranchNumber() {
  static int32_t branch = -1;
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  if (branch == -1) branch = ReadCrmBranch(ZQ7GLOB->ProgramFolder, ZQ7GLOB->DataRoot).Number;
  return branch;
}

std::string CrmRecipientKind(const std::string& TablePrefix) {
  static const char* const kinds[][2] = {{"WBCLI", "C"}, {"WBPCL", "L"}, {"WBPRO", "P"}, {"WBVEN", "V"}, {"PDUSP", "U"}};
  for (const auto& k : kinds)
    if (TablePrefix == k[0]) return k[1];
  return {};
}

std::string CrmDetailHeader(const std::string& Company, const std::string& Person, int Medium,
                            const std::string& Address) {
  const std::string medium = Medium == 0 ? "eMail" : Medium == 1 ? "Fax" : "Carta";
  // Fax text such as "93 555-12" is reduced to "9355512"; a letter's address stays empty.
  const std::string address = Medium == 0 ? Address : Medium == 1 ? KeepDigitsAndCommas(Address) : std::string();
  return "<DefDatSpl1.0><EmpresaDst>" + Company + "<\\EmpresaDst><PersonaDst>" + Person + "<\\PersonaDst><MedioEnvio>" +
         medium + "<\\MedioEnvio><eMailFax>" + address + "<\\eMailFax><\\DefDatSpl1.0>";
}

// The limit on the header also keeps its end marker within the first 32,768 bytes, the only part
// ParseCrmDetail searches.
std::string CrmDetail(const std::string& Header, const std::string& SpoolBytes) {
  // the header passes through a transfer buffer of 16,384 bytes
  if (Header.size() > 16384) throw Exception("the log entry's header is longer than 16,384 bytes");
  const std::string all = Header + SpoolBytes;
  // compressBound gives the worst-case size for the buffer; compress2 then sets size to the bytes
  // really used, and the string is cut to that.
  uLongf size = compressBound(static_cast<uLong>(all.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(all.data()),
                static_cast<uLong>(all.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    throw Exception("the log entry's detail could not be compressed");
  out.resize(size);
  return out;
}

std::string ExtractTagValue(const std::string& Name, const std::string& Text) {
  const std::string open = "<" + Name + ">", close = "<\\" + Name + ">";
  const size_t a = Text.find(open);
  if (a == std::string::npos) return {};
  const size_t from = a + open.size(), b = Text.find(close, from);
  return b == std::string::npos ? std::string() : Text.substr(from, b - from);
}

TCrmDetail ParseCrmDetail(const std::string& Inflated) {
  TCrmDetail d;
  // the header is text at the start: searched up to its first zero byte
  std::string first = Inflated.substr(0, 32768);
  first = first.substr(0, first.find('\0'));
  const std::string marker = "<\\DefDatSpl1.0>";
  const size_t at = first.find(marker);
  if (at == std::string::npos) return d;
  const std::string header = first.substr(0, at);
  d.Found = true;
  d.Company = ExtractTagValue("EmpresaDst", header);
  d.Person = ExtractTagValue("PersonaDst", header);
  d.Address = ExtractTagValue("eMailFax", header);
  const std::string medium = UpperCase(ExtractTagValue("MedioEnvio", header));
  // Compared in capitals because the header is written with "eMail", "Fax" and "Carta"; any other
  // word counts as e-mail.
  d.Medium = medium == "CARTA" ? 2 : medium == "FAX" ? 1 : 0;
  // Cut from the whole detail, not from the shortened header text, so zero bytes in the spool file
  // are kept. The position fits both because one is the start of the other.
  d.Spool = Inflated.substr(at + marker.size());
  return d;
}

TCrmDetail ExtractLogDetail(TZQ7Taula& Log, const std::string& FileName) {
  std::string packed;
  {
    TKvStream blob(Log.FieldByName("X_DETALLE"), bmRead);
    char buf[32768];
    for (int64_t n; (n = blob.Read(buf, sizeof buf)) > 0;) packed.append(buf, static_cast<size_t>(n));
  }
  std::string inflated;
  z_stream z{};
  if (!packed.empty() && inflateInit(&z) == Z_OK) {
    z.next_in = reinterpret_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    char buf[32768];
    int r = Z_OK;
    while (r == Z_OK) {
      // Each round offers the whole buffer again, so the bytes produced are its size less
      // avail_out. Input that ends early makes inflate return an error code, which ends the loop.
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      r = inflate(&z, Z_NO_FLUSH);
      // a damaged stream ends the reading: what came before it is kept
      if (r == Z_OK || r == Z_STREAM_END) inflated.append(buf, sizeof buf - z.avail_out);
      if (r == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
  }
  TCrmDetail d = ParseCrmDetail(inflated);
  std::ofstream out(!FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName),
                    std::ios::binary | std::ios::trunc);
  if (!out) throw Exception("No se puede crear el fichero " + FileName);
  out.write(d.Spool.data(), static_cast<std::streamsize>(d.Spool.size()));
  // Flushing here brings a failed write, such as on a full disk, to light; the stream's destructor
  // would not report it.
  if (!out.flush()) throw Exception("No se puede escribir el fichero " + FileName);
  return d;
}

TSpoolPrintRequest LogEntryPrintRequest(TZQ7Taula& Log, const std::string& FileName, uint8_t Destination) {
  const TCrmDetail d = ExtractLogDetail(Log, FileName);
  auto text = [&](const char* Name) {
    TField* f = Log.FindField(Name);
    return f ? Trim(f->AsString()) : std::string();
  };
  TSpoolPrintRequest q;
  // The star tells the printing side that the file is already local.
  q.SpoolFile = "*" + FileName;
  const std::string user = text("X_USUARIO");
  q.SenderName = user.empty() ? std::string() : UserNameOf(user[0]);
  q.Destination = Destination;
  q.Medium = d.Medium;
  TField* date = Log.FindField("X_FECHA_I");
  // X_HORA_I is stored as four digits, so date and time together give the twelve of
  // "yyyymmddhhnn". Without a date SentAt stays empty.
  if (date && !date->IsNull()) q.SentAt = DateToYYYYMMDD(date->AsDateTime()) + text("X_HORA_I");
  q.Address = d.Address;
  q.Person = d.Person;
  q.Company = d.Company;
  TDataSet* settings = ZQ7GLOB->CompanySettings;
  if (settings && settings->Active())
    if (TField* f = settings->FindField("I_EMPRESA")) q.SenderCompany = Trim(f->AsString());
  q.Subject = text("X_ASUNTO");
  return q;
}

bool CrmMemoHasRoom(const std::string& MemoPath) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(MemoPath, ec);
  return !ec && size <= 2040109466ull;
}

namespace {

std::string TwoDigits(int N) { return std::string(1, char('0' + N / 10 % 10)) + char('0' + N % 10); }

}  // namespace

// Whatever can fail without the lock is checked first, so that other workstations wait as little
// as possible. Reason is set only for Failed.
TCrmLogResult WriteCrmEntry(TZQ7Taula& Log, TZQ7Taula* Settings, const std::string& MemoPath, int Branch,
                            const TCrmEntry& Entry, const std::string& SpoolFile, std::string& Reason) {
  const std::string kind = CrmRecipientKind(Entry.TablePrefix);
  if (kind.empty()) return TCrmLogResult::NotLogged;
  const int32_t recipient = ValInt(Trim(Entry.Number));
  if (recipient == 0) return TCrmLogResult::NotLogged;
  std::ifstream in(!SpoolFile.empty() && SpoolFile[0] == '/' ? SpoolFile : MapPath(SpoolFile), std::ios::binary);
  if (!in) {
    Reason = "the message's spool file " + SpoolFile + " cannot be read";
    return TCrmLogResult::Failed;
  }
  const std::string spool{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!CrmMemoHasRoom(MemoPath)) {
    Reason = "the log's memo file " + MemoPath + " is missing or full";
    return TCrmLogResult::Failed;
  }
  // The lock on the settings record makes the numbering exclusive between workstations.
  if (Settings && !Settings->LockRecordWait()) {
    Reason = "the company's settings record is locked by another workstation";
    return TCrmLogResult::Failed;
  }
  // Releases the settings record on each way out, exceptions included, by cancelling the edit that
  // the lock opened.
  struct TUnlock {
    TZQ7Taula* t;
    ~TUnlock() {
      if (t && t->State() == dsEdit) t->Cancel();
    }
  } unlock{Settings};
  std::vector<int32_t> numbers;
  // Must run under the lock and stay under it until Post: otherwise two workstations could read
  // the same highest number and both use the next one.
  for (Log.First(); !Log.Eof(); Log.Next()) numbers.push_back(static_cast<int32_t>(Log.FieldByName("X_NUMERO")->AsInteger()));
  std::sort(numbers.begin(), numbers.end());
  int32_t number = 0;
  if (!NextCrmNumberIn(Branch, numbers, number)) {
    Reason = "the log's numbers of branch " + std::to_string(Branch) + " are used up";
    return TCrmLogResult::Failed;
  }
  const TDateTime now = Now();
  int h = 0, m = 0, s = 0, ms = 0;
  DecodeTime(now, h, m, s, ms);
  const std::string hhmm = TwoDigits(h) + TwoDigits(m);
  // Built before Append, so a header that is too long throws to the caller with no record begun.
  const std::string detail = CrmDetail(CrmDetailHeader(Entry.Company, Entry.Person, Entry.Medium, Entry.Address), spool);
  Log.Append();
  try {
    Log.FieldByName("X_NUMERO")->SetAsInteger(number);
    Log.FieldByName("X_FECHA_I")->SetAsDateTime(now);
    Log.FieldByName("X_HORA_I")->SetAsString(hhmm);
    Log.FieldByName("X_USUARIO")->SetAsString(std::string(1, ZQ7GLOB->UserLetter));
    Log.FieldByName("X_TIP_DEST")->SetAsString(kind);
    Log.FieldByName("X_NUM_DEST")->SetAsInteger(recipient);
    Log.FieldByName("X_TAREA")->SetAsString("O");
    Log.FieldByName("X_STATUS")->SetAsString("R");
    Log.FieldByName("X_ASUNTO")->SetAsString(Entry.Subject);
    // Dropping the fraction leaves the day alone: 45000.75 becomes 45000. The time goes to
    // X_HORA_R.
    Log.FieldByName("X_FECHA_R")->SetAsDateTime(static_cast<double>(static_cast<int64_t>(now)));
    Log.FieldByName("X_HORA_R")->SetAsString(hhmm);
    {
      // The inner block closes the stream before Post, so the detail is complete when the record
      // is posted.
      TKvStream blob(Log.FieldByName("X_DETALLE"), bmWrite);
      blob.Write(detail.data(), static_cast<int64_t>(detail.size()));
    }
    Log.Post();
  } catch (const std::exception& e) {
    if (Log.State() == dsInsert) Log.Cancel();
    Reason = std::string("the log entry could not be written: ") + e.what();
    return TCrmLogResult::Failed;
  }
  return TCrmLogResult::Written;
}

bool LogCorrespondence(const std::string& SpoolFile, bool InOutbox, const TCrmEntry& Entry) {
  (void)InOutbox;
  // The same tests as in WriteCrmEntry, made here first so that no table is opened for a message
  // that is not logged.
  if (CrmRecipientKind(Entry.TablePrefix).empty() || ValInt(Trim(Entry.Number)) == 0) return true;
  std::string reason;
  try {
    const int file = FileNumberOfName("WBCRM");
    TZQ7Taula log(nullptr);
    TZQ7Taula* t = &log;
    OpenTableByNumber(t, static_cast<int16_t>(file));
    // the log table's own memo file: the table is the product's, whichever program writes to it
    const std::string memo = MapPath(StripExtension(log.Subdir() + log.TableName()) + MemoFileExtension());
    // If the settings are not of this table class the cast gives null, which WriteCrmEntry takes
    // as no record to lock.
    auto* settings = dynamic_cast<TZQ7Taula*>(ZQ7GLOB->CompanySettings);
    if (WriteCrmEntry(log, settings, memo, CrmBranchNumber(), Entry, SpoolFile, reason) != TCrmLogResult::Failed)
      return true;
  } catch (const std::exception& e) {
    reason = e.what();
  }
  ShowMessageBox("No se ha podido anotar el env\xED" "o en el registro de contactos (" + Entry.Subject + "): " + reason,
                 dkWarning, dbOK, 0, "");
  return false;
}
