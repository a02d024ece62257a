/*
 * Manages folders of RTF documents whose access is written into the file name itself: a user
 * letter followed by "!" or "_" marks a document with an owner, and a name without such a prefix
 * is public. Listing, creating, renaming and deleting work on these names, and the last three
 * return 0 or a code for the reason of the refusal. While a document is being edited, a small
 * table beside it is held open exclusively; renaming and deleting test that lock first. Document
 * contents are written and read only through DocumentLibraryHooks, which must be filled
 * beforehand. A search starts with Start, moves with Next and Previous over the documents found,
 * and ends with End.
 */
#include "correspondence/DocumentLibrary.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// Creating a document throws without WriteEmptyA4, and searching in contents throws without
// ReadText. Listing, renaming and deleting do not use the hooks.
TDocumentLibraryHooks DocumentLibraryHooks;

namespace {

// A name shorter than two characters gives a null character, so it never counts as prefixed.
char Second(const std::string& S) { return S.size() >= 2 ? S[1] : '\0'; }
bool Prefixed(const std::string& S) { return Second(S) == '!' || Second(S) == '_'; }

// A blank user letter becomes an empty string, so the root file is then named "ZQ7COR.TXT" without
// a gap.
std::string Letter(char UserLetter) { return Trim(std::string(1, UserLetter)); }

// The list's own rule: two blanks stand for the prefix of a public name.
std::string Padded(const std::string& BaseName) { return Prefixed(BaseName) ? BaseName : "  " + BaseName; }

bool EndsWithRtf(const std::string& Name) { return UpperCase(ExtractFileExt(Name)) == ".RTF"; }

// An empty folder stays empty: a lone backslash would turn a relative name into one at the root of
// the drive.
std::string WithSlash(const std::string& Folder) {
  return Folder.empty() || Folder.back() == '\\' ? Folder : Folder + "\\";
}

// With the time at noon, a shift of an hour or two when the file time is read back leaves the day
// unchanged.
TDateTime AtNoon(TDateTime Date) { return DateOf(Date) + EncodeTime(12, 0, 0, 0); }

// Wildcard "*" over any run, letter case aside.
bool WildcardFind(const std::string& Text, const std::string& Pattern) {
  const std::string t = AnsiUpperCase(Text);
  std::vector<std::string> parts;
  // The added star closes the last part, so the loop needs no special case for it: "inv*2020"
  // becomes "INV*2020*" and gives "INV" and "2020".
  std::string p = AnsiUpperCase(Pattern) + "*";
  for (size_t s; (s = p.find('*')) != std::string::npos; p.erase(0, s + 1))
    if (s > 0) parts.push_back(p.substr(0, s));
  // Each part is sought after the end of the one before, so the order counts: "INV" and "2020" are
  // found in "INV 7/2020" but not in "2020 INV". A pattern that is empty or holds only stars has
  // no parts and matches any text.
  size_t at = 0;
  for (const std::string& part : parts) {
    const size_t f = t.find(part, at);
    if (f == std::string::npos) return false;
    at = f + part.size();
  }
  return true;
}

}  // namespace

// Only the second character decides; the first is not checked. "K!Offer" gives 1, "K_Offer" gives
// 2 and "Offer" gives 0.
int DocumentAccessOf(const std::string& BaseName) {
  if (Second(BaseName) == '!') return 1;
  if (Second(BaseName) == '_') return 2;
  return 0;
}

std::string AccessPrefixOf(const std::string& BaseName) { return Prefixed(BaseName) ? BaseName.substr(0, 2) : ""; }

std::string StripAccessPrefix(const std::string& BaseName) {
  return Prefixed(BaseName) ? BaseName.substr(2) : BaseName;
}

// The result is the file name without extension: " Offer " with access 2 and user K gives
// "K_Offer". An access other than 1 or 2 gives the public name.
std::string ComposedDocumentName(const std::string& Name, int Access, char UserLetter) {
  const std::string n = Trim(Name);
  if (Access == 1) return Letter(UserLetter) + "!" + n;
  if (Access == 2) return Letter(UserLetter) + "_" + n;
  return n;
}

bool MayListDocument(const std::string& BaseName, char UserLetter, bool Supervisor) {
  const std::string p = Padded(BaseName);
  // Padding makes sure that positions 0 and 1 exist. Names with "!" pass here for everybody; it is
  // MayEditDocument that keeps them to their owner.
  if (Supervisor || p[1] != '_') return true;
  return p[0] == UserLetter;
}

bool MayEditDocument(const std::string& BaseName, char UserLetter, bool Supervisor) {
  // A blank name stands for no existing document, so there is no owner to respect.
  if (Trim(BaseName).empty() || Supervisor) return true;
  const std::string p = Padded(BaseName);
  if (p[1] != '!') return true;  // private ones reach only their owner's list
  return p[0] == UserLetter;
}

bool IsValidDocumentName(const std::string& Name) {
  const std::string n = Trim(Name);
  // A typed name such as "A_plan" is refused because it would later be read as a private document
  // of user A.
  if (n.empty() || Prefixed(n)) return false;
  return n.find_first_of("*?:\"<>|.\\/") == std::string::npos;
}

std::string LibraryRootFile(const std::string& DataRoot, char UserLetter) {
  return WithSlash(DataRoot) + "ZQ7COR" + Letter(UserLetter) + ".TXT";
}

std::string ReadLibraryRoot(const std::string& DataRoot, char UserLetter) {
  const std::string file = LibraryRootFile(DataRoot, UserLetter);
  TMemoryStream s;
  if (ZQ1FileExists(file, true) && ZQ1LoadFromFile(file, s)) {
    // At most the first 500 bytes are looked at, and the folder ends at the first null or line end
    // among them.
    std::string text(static_cast<const char*>(s.Memory()), static_cast<size_t>(std::min<int64_t>(s.Size(), 500)));
    // The length 3 is needed: without it the string would end at its leading null character and
    // the set would be empty.
    const size_t end = text.find_first_of(std::string("\0\n\r", 3));
    if (end != std::string::npos) text.resize(end);
    return text;
  }
  // Without a readable root file the default folder lies on the drive of DataRoot, or on C when
  // DataRoot is empty.
  return std::string(1, DataRoot.empty() ? 'C' : DataRoot[0]) + ":\\KORVO";
}

bool WriteLibraryRoot(const std::string& DataRoot, char UserLetter, const std::string& Folder) {
  TMemoryStream s;
  s.Write(Folder.data(), static_cast<int64_t>(Folder.size()));
  s.SetPosition(0);
  return ZQ1SaveToFile(LibraryRootFile(DataRoot, UserLetter), s);
}

std::vector<TLibraryDocument> ListDocuments(const std::string& Folder, char UserLetter, bool Supervisor) {
  std::vector<TLibraryDocument> out;
  const std::string folder = WithSlash(Folder);
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(folder + "*.RTF", faAnyFile, r, true); rc == 0; rc = ZQ1FindNext(r, true)) {
    // Skips what the pattern may still let through: directories, other extensions and a file named
    // just ".RTF", whose base name would be empty.
    if ((r.Attr & faDirectory) || !EndsWithRtf(r.Name) || r.Name.size() <= 4) continue;
    const std::string base = r.Name.substr(0, r.Name.size() - 4);
    if (!MayListDocument(base, UserLetter, Supervisor)) continue;
    const std::string p = Padded(base);
    // Prefix and name are stored apart: "K_Offer" gives "K_" and "Offer", while "Offer" is padded
    // first and gives an empty prefix and "Offer".
    out.push_back({Trim(p.substr(0, 2)), p.substr(2), FileDateToDateTime(r.Time)});
  }
  ZQ1FindClose(r, true);
  return out;
}

// ---- working copy ---------------------------------------------------------

namespace {

// Must build the same name as LockFile, since one opens the table and the other tests and deletes
// its file: "K_Offer" gives "~$K_Offer.DBF" in both.
void PointAtLock(TZQ7Taula& T, const std::string& BaseName, const std::string& Folder) {
  T.SetSubdir(Folder);
  T.SetTableName("~$" + Trim(BaseName) + ".DBF");
}

std::string LockFile(const std::string& BaseName, const std::string& Folder) {
  return WithSlash(Folder) + "~$" + Trim(BaseName) + ".DBF";
}

}  // namespace

// The file alone does not mean the document is being edited, as it may be left over from an editor
// that ended abruptly. The test is whether the table can be opened exclusively; a failure to open
// it, whatever the cause, counts as in use.
bool WorkCopyInUse(const std::string& BaseName, const std::string& Folder) {
  if (!ZQ1FileExists(LockFile(BaseName, Folder), true)) return false;
  TZQ7Taula t(nullptr);
  try {
    PointAtLock(t, BaseName, Folder);
    t.NoRetry = true;
    t.SetExclusive(true);
    t.Open();
    // The state is read before Close, which would make it false in every case.
    const bool open = t.Active();
    t.Close();
    return !open;
  } catch (const std::exception&) {
    return true;
  }
}

// The lock lasts as long as Table stays open, so the caller has to keep it while editing. An
// existing table object is used again.
bool CreateWorkCopyLock(const std::string& BaseName, const std::string& Folder, std::unique_ptr<TZQ7Taula>& Table) {
  if (!Table) Table = std::make_unique<TZQ7Taula>(nullptr);
  try {
    PointAtLock(*Table, BaseName, Folder);
    // Closed first, because a hold by this same table would make the test below report the
    // document as in use.
    Table->Close();
    const std::string file = LockFile(BaseName, Folder);
    // a lock another editor holds stays: this file system would let it be
    // deleted under that editor
    if (WorkCopyInUse(BaseName, Folder)) return false;
    // A file that is still here belongs to nobody and is removed, so that the table is created
    // afresh.
    if (ZQ1FileExists(file, true) && !ZQ1DeleteFile(file, true)) return false;
    Table->NoRetry = true;
    Table->SetExclusive(true);
    Table->ClearFieldDefinitions();
    Table->AddFieldDefinition("V_USUARIO", "C", 1, 0);
    Table->CreateTable();
    Table->Open();
  } catch (const std::exception&) {
  }
  // Exceptions are not passed on; whether the table ended up open is the whole answer.
  return Table->Active();
}

// Meant for a table that CreateWorkCopyLock has opened: after a refusal the table still points at
// the other editor's file. The object itself is kept for the next lock, and a file that cannot be
// deleted is later recognised as left over.
void DeleteWorkCopyLock(std::unique_ptr<TZQ7Taula>& Table) {
  if (!Table) return;
  try {
    Table->Close();
    ZQ1DeleteFile(ChangeFileExt(Table->Subdir() + Table->TableName(), ".DBF"), true);
  } catch (const std::exception&) {
  }
}

// ---- naming -----------------------------------------------------------------

TDateTime DocumentDate(const std::string& Folder, const std::string& BaseName) {
  TZQ1SearchRec r;
  // The present moment is the answer when the document does not exist.
  TDateTime d = Now();
  if (ZQ1FindFirst(WithSlash(Folder) + BaseName + ".RTF", faAnyFile, r, true) == 0) d = FileDateToDateTime(r.Time);
  ZQ1FindClose(r, true);
  return d;
}

int CreateLibraryDocument(const std::string& Folder, const std::string& Name, int Access, TDateTime Date,
                          char UserLetter, std::string& BaseName) {
  // BaseName is filled only on success, so after a refusal the caller never sees an old name.
  BaseName.clear();
  if (!IsValidDocumentName(Name)) return 1384;
  const std::string folder = WithSlash(Folder);
  const std::string base = ComposedDocumentName(Name, Access, UserLetter);
  const std::string target = folder + base + ".RTF";
  if (ZQ1FileExists(target, true)) return 1385;
  // Thrown before the try block, so that it reaches the caller and is not turned into a failed
  // save.
  if (!DocumentLibraryHooks.WriteEmptyA4) throw Exception("writing a new document is not built into this program");
  // in client/server mode the document is written locally, then copied
  const std::string work = ClientServerMode ? ZQ1GetTempFileName("", false) : target;
  bool saved = false;
  try {
    saved = !work.empty() && DocumentLibraryHooks.WriteEmptyA4(work);
    if (saved && work != target) saved = ZQ1CopyFile(work, false, target, true);
  } catch (const std::exception&) {
    saved = false;
  }
  // The local copy goes whether the save succeeded or not; in the other mode work is the document
  // itself and must stay.
  if (work != target && !work.empty()) ZQ1DeleteFile(work, false);
  if (!saved) {
    if (!ClientServerMode) {
      // a folder that takes no file at all says so apart
      const std::string probe = ZQ1GetTempFileName(folder, false);
      if (probe.empty()) return 1445;
      ZQ1DeleteFile(probe, false);
    }
    return 1444;
  }
  ZQ1FileSetDate(target, 0, true, AtNoon(Date));
  BaseName = base;
  return 0;
}

int RenameLibraryDocument(const std::string& Folder, const std::string& OldBase, const std::string& Name, int Access,
                          TDateTime Date, char UserLetter) {
  if (!IsValidDocumentName(Name)) return 1384;
  const std::string folder = WithSlash(Folder);
  const std::string base = ComposedDocumentName(Name, Access, UserLetter);
  // A change of letter case only, "offer" to "Offer", skips the test, which would otherwise find
  // the document itself.
  if (UpperCase(base) != UpperCase(OldBase) && ZQ1FileExists(folder + Trim(base) + ".RTF", true)) return 1385;
  if (WorkCopyInUse(OldBase, folder)) return 1442;
  // When the name stays the same nothing is renamed and only the date is set.
  if (base != OldBase && !ZQ1RenameFile(folder + OldBase + ".RTF", folder + base + ".RTF", true)) return 1442;
  ZQ1FileSetDate(folder + base + ".RTF", 0, true, AtNoon(Date));
  return 0;
}

int DeleteLibraryDocument(const std::string& Folder, const std::string& BaseName) {
  if (WorkCopyInUse(BaseName, Folder)) return 1441;
  // A failed deletion gives the same code as a document in use.
  return ZQ1DeleteFile(WithSlash(Folder) + BaseName + ".RTF", true) ? 0 : 1441;
}

// ---- search ---------------------------------------------------------------------

bool DocumentContainsText(const std::string& FileName, const std::string& Text) {
  std::string work = FileName, temp;
  if (ClientServerMode) {
    temp = ZQ1GetTempFileName("", false);
    // A document that cannot be copied counts as not containing the text, so the search goes on
    // with the next one.
    if (temp.empty() || !ZQ1CopyFile(FileName, true, temp, false)) return false;
    work = temp;
  }
  bool found = false;
  try {
    std::string text;
    if (!DocumentLibraryHooks.ReadText) throw Exception("reading a document's text is not built into this program");
    if (FileExists(work) && DocumentLibraryHooks.ReadText(work, text)) found = WildcardFind(text, Text);
  } catch (const Exception&) {
    throw;
  } catch (const std::exception&) {
    found = false;
  }
  if (!temp.empty()) ZQ1DeleteFile(temp, false);
  return found;
}

void TDocumentSearch::Start(const std::string& Folder, const std::string& Text, bool InContent, bool Subfolders,
                            char UserLetter, bool Supervisor) {
  // The first folder in the queue is the one being searched, and files_ holds its documents.
  // found_ keeps the hits in order, and index_ is the hit shown, -1 before the first.
  queue_.assign(1, WithSlash(Folder));
  files_.clear();
  found_.clear();
  index_ = -1;
  text_ = Text;
  content_ = InContent;
  subfolders_ = Subfolders;
  user_ = UserLetter;
  supervisor_ = Supervisor;
  active_ = true;
  LoadFolder();
}

void TDocumentSearch::End() {
  active_ = false;
  queue_.clear();
  files_.clear();
  found_.clear();
  index_ = -1;
}

void TDocumentSearch::LoadFolder() {
  files_.clear();
  if (queue_.empty()) return;
  const std::string folder = queue_.front();
  TZQ1SearchRec r;
  std::vector<std::string> subs;
  for (int rc = ZQ1FindFirst(folder + "*.*", faAnyFile, r, true); rc == 0; rc = ZQ1FindNext(r, true)) {
    if (r.Name == "." || r.Name == "..") continue;
    if (r.Attr & faDirectory) {
      // The closing backslash is part of each queued folder: names are appended to it directly,
      // and Next compares it with the path of the last hit.
      if (subfolders_) subs.push_back(folder + r.Name + "\\");
    } else if (EndsWithRtf(r.Name) && MayListDocument(r.Name.substr(0, r.Name.size() - 4), user_, supervisor_)) {
      files_.push_back(r.Name);
    }
  }
  ZQ1FindClose(r, true);
  std::sort(subs.begin(), subs.end());
  // The order is required by Next, which finds its place again with a binary search.
  std::sort(files_.begin(), files_.end());
  // Subfolders go right behind their parent and before its neighbours: with A and B waiting, A's
  // subfolders x and y give A, A\x, A\y, B. LoadFolder leaves the head in place; Next removes it
  // when its files are used up.
  queue_.insert(queue_.begin() + 1, subs.begin(), subs.end());
}

bool TDocumentSearch::Matches(const std::string& Folder, const std::string& File) const {
  const std::string name = File.substr(0, File.size() - 4);
  // The name is tried first because it costs no file access. It is a plain search that includes
  // the access prefix, and a star in the text is an ordinary character here; it is a wildcard only
  // in contents.
  if (AnsiUpperCase(name).find(AnsiUpperCase(text_)) != std::string::npos) return true;
  return content_ && DocumentContainsText(Folder + File, text_);
}

TDocumentSearch::TStep TDocumentSearch::Next(std::string& FileName) {
  FileName.clear();
  if (!active_) return NothingFound;
  // After Previous has gone back, the hits already known are given again before the search
  // continues.
  if (index_ + 1 < static_cast<int>(found_.size())) {
    FileName = found_[static_cast<size_t>(++index_)];
    return Found;
  }
  // resume just after the last document found in the head folder
  std::string after;
  // The place to resume is derived from the last hit, not stored. If that hit lies in another
  // folder, the head folder is searched from its beginning.
  if (!found_.empty() && !queue_.empty() && ExtractFilePath(found_.back()) == queue_.front())
    after = ExtractFileName(found_.back());
  while (!queue_.empty()) {
    const std::string folder = queue_.front();
    auto it = files_.begin();
    // Takes the first name greater than the last hit: with a, c and f in the list and c found
    // last, it goes on at f.
    if (!after.empty()) it = std::upper_bound(files_.begin(), files_.end(), after);
    for (; it != files_.end(); ++it) {
      // Asked before each document, as reading contents can be slow. The hits stay, so a later
      // call continues after the last one and tests again the files looked at since then in this
      // folder.
      if (Cancelled && Cancelled()) return Stopped;
      if (Matches(folder, *it)) {
        found_.push_back(folder + *it);
        index_ = static_cast<int>(found_.size()) - 1;
        FileName = found_.back();
        return Found;
      }
    }
    queue_.erase(queue_.begin());
    after.clear();
    LoadFolder();
  }
  if (found_.empty()) return NothingFound;
  // The last hit is given again with NoMore, so the caller still has a document to show.
  FileName = found_[static_cast<size_t>(index_)];
  return NoMore;
}

TDocumentSearch::TStep TDocumentSearch::Previous(std::string& FileName) {
  FileName.clear();
  if (index_ > 0) {
    FileName = found_[static_cast<size_t>(--index_)];
    return Found;
  }
  // At the first hit the position stays and its name is returned with NoMore, the counterpart of
  // Next at the end.
  if (index_ == 0) FileName = found_[0];
  return found_.empty() ? NothingFound : NoMore;
}
