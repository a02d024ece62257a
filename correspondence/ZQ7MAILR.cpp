/*
 * Reads a mailbox over POP3 or IMAP and turns its messages into listed headers, collected text and
 * saved attachments. List gives the entries that Retrieve and Delete take back; over POP3 both
 * first check that the number still names the message listed. Server requests go through Fetch,
 * which sets up the one curl handle afresh and raises an exception on failure. Retrieve passes the
 * raw message to ParseReceivedMessage, whose walk over the MIME parts does the saving. The mailbox
 * keeps the folder and the saved paths until DiscardReceived.
 */
#include "correspondence/ZQ7MAILR.h"

#include <curl/curl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <locale>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "correspondence/MailTransport.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

namespace {

// The start-up of both libraries runs one time per process, even when several threads arrive
// together. ParseMessage calls it too, so a message can be parsed without a mailbox.
void InitLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    g_mime_init();
  });
}

// The running program's name as the subject holds it after the marker.
bool SameProgram(const std::string& Subject, const std::string& Program) {
  // The marker fills the first three characters, so the name is compared from index 3: "@@@FOLVIN
  // 12" fits the program FOLVIN.
  if (Subject.size() >= 3 + Program.size() && Subject.compare(3, Program.size(), Program) == 0) return true;
  static const char* const family[] = {"MUNDAR", "FOLVIN", "PALOSKI"};
  auto inFamily = [](const std::string& s) {
    for (const char* f : family)
      if (s == f) return true;
    return false;
  };
  // The size is tested first because substr(3) throws on a subject of fewer than three characters.
  const std::string rest = Subject.size() > 3 ? Subject.substr(3) : std::string();
  const std::string program = Trim(rest.substr(0, rest.find(' ')));
  // Programs of the family accept one another's sets: "@D@PALOSKI x" also fits when MUNDAR is
  // running.
  return inFamily(Program) && inFamily(program);
}

// libcurl may call this several times for one reply; returning anything but the byte count it
// passed would end the transfer as a write error.
size_t Append(char* Data, size_t Size, size_t Count, void* Out) {
  static_cast<std::string*>(Out)->append(Data, Size * Count);
  return Size * Count;
}

// UTF-8 from GMime into the system's Windows-1252 text.
std::string ToAnsi(const char* Utf8) {
  if (!Utf8) return {};
  gsize written = 0;
  gchar* s = g_convert_with_fallback(Utf8, -1, "WINDOWS-1252", "UTF-8", "?", nullptr, &written, nullptr);
  // Text that cannot be converted is kept byte for byte rather than lost.
  if (!s) return Utf8;
  std::string out(s, written);
  g_free(s);
  return out;
}

std::string PartBytes(GMimePart* Part) {
  GMimeDataWrapper* w = g_mime_part_get_content(Part);
  if (!w) return {};
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(w, mem);
  GByteArray* a = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  // The array belongs to the memory stream, so its bytes are copied out before the stream is
  // released.
  std::string out(reinterpret_cast<const char*>(a->data), a->len);
  g_object_unref(mem);
  return out;
}

// Gives null when GMime can construct no message; otherwise the caller owns the result and must
// unref it.
GMimeMessage* ParseMessage(const std::string& Raw) {
  InitLibraries();
  GMimeStream* s = g_mime_stream_mem_new_with_buffer(Raw.data(), Raw.size());
  GMimeParser* p = g_mime_parser_new_with_stream(s);
  GMimeMessage* m = g_mime_parser_construct_message(p, nullptr);
  g_object_unref(p);
  g_object_unref(s);
  return m;
}

struct Walk {
  TReceivedMessage* Message;
  std::string Folder;
  std::unordered_set<std::string> Used;
  // For each name, the number its next copy tries first: thousands of
  // attachments of one name are each named in one step, not by counting
  // from 2 again.
  std::unordered_map<std::string, int> NextNumber;
};

// Bytes into a new file at Path; false, and no file left, when they could
// not all be written.
bool SaveFile(const std::string& Path, const std::string& Bytes) {
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Closing flushes the buffer, so a full disk may show itself only here; that is why the stream
  // is tested again afterwards.
  f.close();
  if (!f) {
    std::remove(Path.c_str());
    return false;
  }
  return true;
}

void VisitPart(GMimeObject*, GMimeObject* Part, gpointer Data) {
  auto* w = static_cast<Walk*>(Data);
  if (!GMIME_IS_PART(Part)) return;
  GMimePart* part = GMIME_PART(Part);
  const char* filename = g_mime_part_get_filename(part);
  GMimeContentType* type = g_mime_object_get_content_type(Part);
  // A file name is enough to make a part an attachment: a text part that has one is saved and not
  // added to the message's text.
  if (filename || g_mime_part_is_attachment(part)) {
    std::string name = SafeAttachmentName(filename ? filename : "adjunto");
    // two attachments of one name are both kept
    std::string unique = name;
    if (w->Used.count(unique)) {
      // Three parts named a.zip become a.zip, 2_a.zip and 3_a.zip. The loop also steps over a
      // numbered name that an earlier part already took.
      int& n = w->NextNumber[name];
      if (n < 2) n = 2;
      do unique = IntToStr(n++) + "_" + name;
      while (w->Used.count(unique));
    }
    w->Used.insert(unique);
    const std::string path = w->Folder + "/" + unique;
    // a file that could not be written (a name too long for the disk, a
    // full disk) is not passed on as received
    if (SaveFile(path, PartBytes(part)))
      w->Message->Files.push_back(path);
    else
      w->Message->Unsaved.push_back(unique);
    return;
  }
  if (GMIME_IS_TEXT_PART(Part)) {
    gchar* text = g_mime_text_part_get_text(GMIME_TEXT_PART(Part));
    // Several text parts of one kind are joined in the order of the walk.
    if (g_mime_content_type_is_type(type, "text", "html"))
      w->Message->Html += ToAnsi(text);
    else if (g_mime_content_type_is_type(type, "text", "plain"))
      w->Message->Text += ToAnsi(text);
    g_free(text);
  }
}

}  // namespace

bool DeletedRightAfterFetch(const std::string& Server) {
  const std::string s = LowerCase(Trim(Server));
  for (const char* setting : {"ZQ_WEBMAIL_POP3_HOST", "ZQ_WEBMAIL_IMAP_HOST"}) {
    const char* host = std::getenv(setting);
    // The setting is matched as a prefix, so a port after the host in Server does not matter. An
    // unset or blank setting is skipped, since an empty prefix would match any server.
    if (host && *host && s.rfind(LowerCase(Trim(host)), 0) == 0) return true;
  }
  return false;
}

bool SubjectFitsMode(const std::string& Subject, int Mode, const std::string& ProgramName) {
  const std::string marker = Subject.substr(0, 3);
  if (Mode == 1) return marker == "@C@" && SameProgram(Subject, ProgramName);
  // These two markers are listed whichever program is running; the ones below also need the
  // program's name.
  if (marker == "@I@" || marker == "@E@") return true;
  return (marker == "@@@" || marker == "@D@" || marker == "@T@") && SameProgram(Subject, ProgramName);
}

std::string ShownSubject(const std::string& Subject) {
  if (Subject.rfind("@I@", 0) == 0) return Subject.substr(3);
  const size_t blank = Subject.find(' ');
  // "@@@FOLVIN March" is shown as "March"; a subject without a blank is shown empty.
  return blank == std::string::npos ? std::string() : Trim(Subject.substr(blank + 1));
}

std::string SafeAttachmentName(const std::string& Name) {
  const size_t cut = Name.find_last_of("/\\:");
  // Both slashes and the colon count as separators on any system, since the sender's may differ:
  // "C:\docs\a.zip" leaves "a.zip".
  std::string base = cut == std::string::npos ? Name : Name.substr(cut + 1);
  std::string out;
  for (unsigned char c : base) out += (c < 32 || c == 127) ? '_' : static_cast<char>(c);
  out = Trim(out);
  if (!out.empty() && out[0] == '.') out[0] = '_';
  // By now "." has become "_" and ".." has become "_.", so both end up under the default name, as
  // does a name that ended in a separator.
  if (out.empty() || out == "_" || out == "_.") out = "adjunto";
  return out;
}

TReceivedMessage ParseReceivedMessage(const std::string& Raw, const std::string& Folder) {
  TReceivedMessage r;
  GMimeMessage* m = ParseMessage(Raw);
  if (!m) throw Exception("the message could not be read");
  Walk w{&r, Folder, {}};
  // The walk is over before this function returns, so w may point at the local result.
  g_mime_message_foreach(m, &VisitPart, &w);
  g_object_unref(m);
  return r;
}

TMailbox::TMailbox(const std::string& Server, const std::string& User, const std::string& Password)
    : user_(User), password_(Password) {
  InitLibraries();
  imap_ = LowerCase(Server).find("imap") != std::string::npos;
  const MailEndpoint at = ParseMailServer(Server, imap_ ? 993 : 110);
  MailEndpoint e = at;
  if (e.Tls == MailTls::StartTls) e.Tls = MailTls::None;
  // The port decides the scheme: 995 gives pop3s and 993 with IMAP gives imaps. On another port
  // the plain scheme is used and Fetch demands the upgrade to TLS.
  const bool implicit = e.Port == (imap_ ? 993 : 995);
  requireTls_ = !implicit;
  url_ = std::string(imap_ ? (implicit ? "imaps://" : "imap://") : (implicit ? "pop3s://" : "pop3://")) + e.Host +
         ":" + IntToStr(e.ConnectPort) + "/";
  curl_ = curl_easy_init();
}

TMailbox::~TMailbox() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

int TMailbox::AskKeepGoing(void* Self, int64_t, int64_t, int64_t, int64_t) {
  auto* box = static_cast<TMailbox*>(Self);
  if (box->Cancelled || (box->KeepGoing && !box->KeepGoing())) {
    // The flag outlives the request: it stops the retries in Fetch and makes later requests fail
    // without being sent. Returning 1 makes libcurl abort the transfer.
    box->Cancelled = true;
    return 1;
  }
  return 0;
}

std::string TMailbox::Fetch(const std::string& Path, const std::string& Request, bool NoBody) {
  CURL* c = static_cast<CURL*>(curl_);
  std::string out;
  char error[CURL_ERROR_SIZE] = {0};
  // Clears the previous request's options, such as a custom command or NOBODY, while libcurl keeps
  // the open connection for reuse.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, (url_ + Path).c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
  // Together with the next line: a transfer that stays under one byte a second for 120 seconds is
  // given up as timed out.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
  curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  // the password goes over no connection without TLS
  if (requireTls_) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  SetMailCertificates(c);
  if (!Request.empty()) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, Request.c_str());
  if (NoBody) curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  if (KeepGoing) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &AskKeepGoing);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
  }
  // This value stands when Cancelled was already set, so the loop does not run and the call still
  // raises.
  CURLcode rc = CURLE_FAILED_INIT;
  for (int attempt = 0; attempt < 3 && !Cancelled; ++attempt) {
    // A retry must not append to the part of a reply that a timed-out attempt left behind.
    out.clear();
    rc = curl_easy_perform(c);
    if (rc != CURLE_COULDNT_CONNECT && rc != CURLE_OPERATION_TIMEDOUT) break;
  }
  if (rc != CURLE_OK) {
    LastError = MailFailureText(rc, error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    throw Exception(LastError);
  }
  return out;
}

std::vector<RegMiss> TMailbox::List(const std::function<void(int, int)>& Progress) {
  std::vector<std::string> numbers;
  if (imap_) {
    // UIDs, which no other client's deletion changes
    const std::string reply = Fetch("INBOX", "UID SEARCH ALL");
    std::istringstream in(reply);
    // With the classic locale only ASCII white space separates words, whatever locale the program
    // runs in.
    in.imbue(std::locale::classic());
    std::string word;
    // In "* SEARCH 4 7 12" the first two words do not start with a digit, which leaves 4, 7 and
    // 12.
    while (in >> word)
      if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) numbers.push_back(word);
  } else {
    std::istringstream in(Fetch("", ""));
    in.imbue(std::locale::classic());
    std::string line;
    while (std::getline(in, line)) {
      // A POP3 listing line is the number and the size: "3 1520" gives "3".
      std::string n = line.substr(0, line.find(' '));
      if (!n.empty() && std::isdigit(static_cast<unsigned char>(n[0]))) numbers.push_back(Trim(n));
    }
  }
  std::vector<RegMiss> out;
  int read = 0;
  for (const std::string& n : numbers) {
    // Progress hears how many were read before this one: 0, 1 and 2 for three messages.
    if (Progress) Progress(read++, static_cast<int>(numbers.size()));
    const std::string uidl = imap_ ? std::string() : Pop3Uidl(n);
    // Only headers travel here: TOP with 0 asks for no body lines, and the IMAP section names the
    // header.
    const std::string head = imap_ ? Fetch("INBOX/;UID=" + n + "/;SECTION=HEADER", "") : Fetch("", "TOP " + n + " 0");
    GMimeMessage* m = ParseMessage(head);
    RegMiss r;
    r.Number = n;
    r.Uidl = uidl;
    if (!m) {
      // left out, it could be neither seen nor deleted
      r.Unreadable = true;
      out.push_back(r);
      continue;
    }
    r.Subject = ToAnsi(g_mime_message_get_subject(m));
    InternetAddressList* from = g_mime_message_get_from(m);
    if (from && internet_address_list_length(from) > 0) {
      InternetAddress* a = internet_address_list_get_address(from, 0);
      // Only the first sender is taken, and only when it is a mailbox; a group address leaves From
      // empty.
      if (INTERNET_ADDRESS_IS_MAILBOX(a)) r.From = ToAnsi(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    }
    if (GDateTime* d = g_mime_message_get_date(m)) {
      gchar* date = g_date_time_format(d, "%d/%m/%y");
      gchar* time = g_date_time_format(d, "%H:%M:%S");
      r.Date = date ? date : "";
      r.Time = time ? time : "";
      g_free(date);
      g_free(time);
    }
    g_object_unref(m);
    out.push_back(r);
  }
  return out;
}

std::string TMailbox::Pop3Uidl(const std::string& Number) {
  std::istringstream in(Fetch("", "UIDL"));
  in.imbue(std::locale::classic());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    words.imbue(std::locale::classic());
    std::string n, uid;
    if (words >> n >> uid && n == Number) return uid;
  }
  return {};
}

void TMailbox::CheckPop3Number(const RegMiss& Message) {
  if (imap_) return;
  // An empty id is refused before the comparison, because Pop3Uidl also gives an empty text for a
  // number that is gone and the two would match.
  if (Message.Uidl.empty() || Pop3Uidl(Message.Number) != Message.Uidl) {
    LastError = "the message is no longer on the server as it was listed";
    throw Exception(LastError);
  }
}

TReceivedMessage TMailbox::Retrieve(const RegMiss& Message) {
  const std::string& Number = Message.Number;
  CheckPop3Number(Message);
  if (folder_.empty()) {
    // a folder only this user can read, made for this reception
    folder_ = MakeTempFolder("zq-mailr");
    if (folder_.empty()) throw Exception("the folder for the received files could not be made");
  }
  const std::string raw = imap_ ? Fetch("INBOX/;UID=" + Number, "") : Fetch(Number, "");
  TReceivedMessage r = ParseReceivedMessage(raw, folder_);
  // Recorded so that DiscardReceived can remove them; attachments in Unsaved left no file behind.
  saved_.insert(saved_.end(), r.Files.begin(), r.Files.end());
  return r;
}

void TMailbox::Delete(const RegMiss& Message) {
  const std::string& Number = Message.Number;
  if (imap_) {
    // only this message goes, not others marked deleted meanwhile
    Fetch("INBOX", "UID STORE " + Number + " +FLAGS (\\Deleted)");
    Fetch("INBOX", "UID EXPUNGE " + Number);
  } else {
    CheckPop3Number(Message);
    // DELE is answered by a status line alone; without NoBody libcurl would wait for a multi-line
    // reply.
    Fetch(Number, "DELE", true);
  }
}

void TMailbox::DiscardReceived() {
  for (const std::string& f : saved_) std::remove(f.c_str());
  saved_.clear();
  // rmdir removes only an empty directory, so the saved files go first. With folder_ cleared, a
  // later Retrieve makes a new folder.
  if (!folder_.empty()) rmdir(folder_.c_str());
  folder_.clear();
}
