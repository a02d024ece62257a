// Mail reception: the current user's mailbox read over POP3 or IMAP (by
// libcurl, TLS by the port), the messages that carry a backup set listed by
// the marker of their subject, one fetched (GMime parses it) with its
// attachments saved in a private folder, and deleted on the server only
// when the user confirms.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One listed message.
struct RegMiss {
  std::string Date;  // "dd/mm/yy"
  std::string Time;  // "HH:mm:ss"
  std::string From, Subject;
  std::string Number;  // IMAP: the message's UID; POP3: its number
  std::string Uidl;    // POP3: the message's unique id, checked before a fetch or deletion
  // Its header could not be read: listed all the same (it can be deleted),
  // with nothing of it shown.
  bool Unreadable = false;
};

// Whether a subject is listed in ModeRecepcio Mode (0 backup sets, 1 "@C@")
// for the running program ProgramName.
bool SubjectFitsMode(const std::string& Subject, int Mode, const std::string& ProgramName);
// The subject as the grid shows it: after "@I@" the text from the 4th
// character, otherwise the text after the first blank.
std::string ShownSubject(const std::string& Subject);

// Whether messages of Server are deleted right after they were fetched,
// without waiting for the confirmation: the POP3 and IMAP hosts of a public
// webmail service, named by the settings ZQ_WEBMAIL_POP3_HOST and
// ZQ_WEBMAIL_IMAP_HOST (none when not set).
bool DeletedRightAfterFetch(const std::string& Server);

// A received message: its text and the attachments saved.
struct TReceivedMessage {
  std::string Text;  // the plain text, or the HTML page's text
  std::string Html;
  std::vector<std::string> Files;  // native paths, in the order of the message
  // Attachments (by the name they were to be saved under) whose file could
  // not be written: not among Files, for the window to say so.
  std::vector<std::string> Unsaved;
};

// Turns an attachment's file name from a message into the base name it is
// saved under: no folders, drive or control characters, not hidden, never
// empty, "." or "..".
std::string SafeAttachmentName(const std::string& Name);

// Parses a whole message (GMime) and saves its attachments in Folder; two
// attachments of one name are both kept ("2_" + name for the second, and so
// on).
TReceivedMessage ParseReceivedMessage(const std::string& Raw, const std::string& Folder);

class TMailbox {
 public:
  // Server: "host" or "host:port"; IMAP when it contains "imap" (letter case
  // aside), POP3 otherwise. TLS from the first byte on 993 and 995; on other
  // ports STARTTLS, required since a password goes over the connection.
  TMailbox(const std::string& Server, const std::string& User, const std::string& Password);
  ~TMailbox();
  TMailbox(const TMailbox&) = delete;
  TMailbox& operator=(const TMailbox&) = delete;
  bool Imap() const { return imap_; }
  // Every message's header; raises an error with the server's reason. A
  // message whose header cannot be read is there, marked Unreadable.
  // Progress, when given, hears each message read (number read, count).
  std::vector<RegMiss> List(const std::function<void(int, int)>& Progress = {});
  // Fetches message Number and saves its attachments in the private folder
  // (mode 0700) made for this mailbox.
  TReceivedMessage Retrieve(const RegMiss& Message);
  // Deletes the message on the server.
  void Delete(const RegMiss& Message);
  // Removes the files saved and the private folder (a reception cancelled).
  void DiscardReceived();
  const std::string& Folder() const { return folder_; }
  // What went wrong last, for the message the window shows.
  std::string LastError;
  // Asked about once a second while a request waits on the server (a
  // connection that does not answer among them); false stops the request,
  // which then raises with Cancelled set.
  std::function<bool()> KeepGoing;
  bool Cancelled = false;

 private:
  std::string Fetch(const std::string& Path, const std::string& Request, bool NoBody = false);
  static int AskKeepGoing(void* Self, int64_t, int64_t, int64_t, int64_t);
  // POP3 numbers shift when another client deletes: the number is used only
  // while it still names the message listed.
  void CheckPop3Number(const RegMiss& Message);
  std::string Pop3Uidl(const std::string& Number);
  std::string url_, user_, password_;
  bool imap_ = false, requireTls_ = false;
  std::string folder_;
  std::vector<std::string> saved_;
  void* curl_ = nullptr;
};
