// The correspondence window's library of letters: the RTF documents of a
// folder, each name carrying who may see and change it, the user's library
// root, the working-copy lock of a document open in the editor, the name
// rules of new and renamed documents and the search over the folders.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TZQ7Taula;

// ---- access prefixes ------------------------------------------------------

// 0 public (no prefix), 1 restricted (letter + "!": everybody sees it, its
// owner and supervisors change it), 2 private (letter + "_": only its owner
// and supervisors see it).
int DocumentAccessOf(const std::string& BaseName);
// The two prefix characters of a prefixed base name, else "".
std::string AccessPrefixOf(const std::string& BaseName);
// Characters 3 onwards of a prefixed base name, else the whole name.
std::string StripAccessPrefix(const std::string& BaseName);
// The trimmed name behind the prefix of Access for UserLetter.
std::string ComposedDocumentName(const std::string& Name, int Access, char UserLetter);
// Whether the list shows the document to this user.
bool MayListDocument(const std::string& BaseName, char UserLetter, bool Supervisor);
// Whether the user may edit, rename and delete it (a blank name: the new
// document, which anybody may make).
bool MayEditDocument(const std::string& BaseName, char UserLetter, bool Supervisor);
// A name the dialog accepts: not blank, no prefix look-alike (second
// character "!" or "_"), none of * ? : " < > | . \ /.
bool IsValidDocumentName(const std::string& Name);

// ---- the library on disk ----------------------------------------------------

// "ZQ7COR" + the trimmed user letter + ".TXT" in the data root.
std::string LibraryRootFile(const std::string& DataRoot, char UserLetter);
// The folder the file names (at most 500 bytes, up to a NUL, LF or CR), or
// the data root's drive + ":\KORVO" without one.
std::string ReadLibraryRoot(const std::string& DataRoot, char UserLetter);
// False when the file could not be written.
bool WriteLibraryRoot(const std::string& DataRoot, char UserLetter, const std::string& Folder);

struct TLibraryDocument {
  std::string Prefix;  // trimmed: "", "X!" or "X_"
  std::string Name;    // behind the prefix
  TDateTime Date = 0;  // the file's modification time
  std::string BaseName() const { return Prefix + Name; }
};
// The documents ("*.RTF") of Folder (ending in "\") this user may see, in
// the order the folder search gives them.
std::vector<TLibraryDocument> ListDocuments(const std::string& Folder, char UserLetter, bool Supervisor);

// ---- working copy ---------------------------------------------------------

// Folder + "~$" + trimmed BaseName + ".DBF": held exclusively while the
// document is open in an editor.
bool WorkCopyInUse(const std::string& BaseName, const std::string& Folder);
// Takes the lock (an older lock file is replaced); false when it cannot be
// had. Table is made when empty and stays open while the lock is held.
bool CreateWorkCopyLock(const std::string& BaseName, const std::string& Folder, std::unique_ptr<TZQ7Taula>& Table);
void DeleteWorkCopyLock(std::unique_ptr<TZQ7Taula>& Table);

// ---- naming, renaming, deleting -------------------------------------------

// What the name dialog and the delete command end with: 0 done, else the
// number of the message that says why (1384 invalid name, 1385 a document of
// that name exists, 1441 cannot be deleted, 1442 in use or cannot be
// renamed, 1444 / 1445 cannot be created).
// An empty DIN A4 document named by Name and Access, dated Date at 12:00;
// BaseName gets its base name.
int CreateLibraryDocument(const std::string& Folder, const std::string& Name, int Access, TDateTime Date,
                          char UserLetter, std::string& BaseName);
// OldBase renamed to Name with Access (a changed access renames the file
// too) and dated Date at 12:00; refused while its working copy is in use.
int RenameLibraryDocument(const std::string& Folder, const std::string& OldBase, const std::string& Name, int Access,
                          TDateTime Date, char UserLetter);
int DeleteLibraryDocument(const std::string& Folder, const std::string& BaseName);
// The modification date of Folder + BaseName + ".RTF", or Now without one.
TDateTime DocumentDate(const std::string& Folder, const std::string& BaseName);

// The rich-text control is the windows' neighbour: the program plugs in
// how an empty DIN A4 document is written and how a document's text is read.
struct TDocumentLibraryHooks {
  std::function<bool(const std::string& Path)> WriteEmptyA4;
  std::function<bool(const std::string& Path, std::string& Text)> ReadText;
};
extern TDocumentLibraryHooks DocumentLibraryHooks;

// ---- search -------------------------------------------------------------

// Whether the document's text holds Text ("*" matches any run), letter case
// aside; false when it cannot be read.
bool DocumentContainsText(const std::string& FileName, const std::string& Text);

// A walk over the library from one folder, by name or also by content, with
// subfolders depth first in alphabetical order; found documents can be
// stepped back through.
class TDocumentSearch {
 public:
  // Says whether the person cancelled; asked between files.
  std::function<bool()> Cancelled;
  void Start(const std::string& Folder, const std::string& Text, bool InContent, bool Subfolders, char UserLetter,
             bool Supervisor);
  void End();
  bool Active() const { return active_; }
  enum TStep { Found, NothingFound, NoMore, Stopped };
  // The next found document (full name) or why there is none: nothing was
  // ever found (message 187), no further one (352, FileName the last found),
  // cancelled (359).
  TStep Next(std::string& FileName);
  // The document found before the current one; NoMore at the first.
  TStep Previous(std::string& FileName);

 private:
  void LoadFolder();
  bool Matches(const std::string& Folder, const std::string& File) const;
  bool active_ = false;
  std::vector<std::string> queue_, files_, found_;
  int index_ = -1;
  std::string text_;
  bool content_ = false, subfolders_ = false, supervisor_ = false;
  char user_ = ' ';
};
