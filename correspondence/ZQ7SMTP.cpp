/*
 * Sends one mail message over SMTP with libcurl, on a worker thread, while the caller can show its
 * progress. SendSpoolMessage unpacks a spool file into a temporary folder and passes the parts to
 * SendMailMessage, which checks the addresses, builds the message text and fills a TSmtpJob for a
 * TSenderThread. The worker never calls the view: it queues events under a mutex, and Deliver, run
 * from the caller's side, hands them on. The outcome may be read only once the worker has
 * finished.
 */
#include "correspondence/ZQ7SMTP.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/MailMime.h"
#include "correspondence/MailTransport.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

bool EnvioInteractivo = true;
bool CierreAutomatico = false;
std::function<bool()> SecureMailModuleCheck;

// True for any server text with a colon in it: "host:587" gives true, a bare "host" false.
bool SecureMailModuleNeeded(const std::string& Server) { return Server.find(':') != std::string::npos; }
std::function<std::unique_ptr<TSmtpProgressView>()> SmtpProgressViewFactory;

TSmtpProgressView::~TSmtpProgressView() = default;

namespace {

// libcurl's global set-up must be complete before a handle is used; call_once makes a second
// sender starting at the same moment wait for it.
void GlobalCurlInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The results that let Execute try again; any other result, success included, ends its loop.
bool ConnectionFailed(CURLcode rc) {
  return rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_OPERATION_TIMEDOUT;
}

}  // namespace

TSenderThread::TSenderThread(TSmtpJob Job) : job_(std::move(Job)) {}

// Destroying a std::thread that is still joinable ends the program, and the worker uses this
// object's members, so the destructor waits.
TSenderThread::~TSenderThread() { Wait(); }

void TSenderThread::Start() { thread_ = std::thread([this] { Execute(); }); }

// May be called repeatedly, or without Start: after the first join the thread is no longer
// joinable. SendMailMessage waits explicitly and the destructor then finds nothing to do.
void TSenderThread::Wait() {
  if (thread_.joinable()) thread_.join();
}

// Kinds: 0 a line of text, 1 the size of the message, 2 the bytes sent so far, 3 completed.
void TSenderThread::Post(int Kind, int64_t Value, std::string Text) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back({Kind, Value, std::move(Text)});
}

// The queue is swapped out under the lock and worked through after it, so a slow view does not
// hold up the worker's Post. Texts are kept in Details even without a view.
void TSenderThread::Deliver(TSmtpProgressView* View) {
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events.swap(events_);
  }
  for (const Event& e : events) {
    if (e.Kind == 0) Details.push_back(e.Text);
    if (!View) continue;
    switch (e.Kind) {
      case 0: View->AddDetail(e.Text); break;
      case 1: View->SetProgressMax(e.Value); break;
      case 2: View->SetProgressPosition(e.Value); break;
      default: View->ProgressComplete(); break;
    }
  }
}

// libcurl's read callback: hands over the next piece and returns its length, 0 marking the end.
// With 20000 bytes and a 16384-byte buffer the calls return 16384, 3616 and 0.
size_t TSenderThread::ReadMessage(char* Buffer, size_t Size, size_t Count, void* Self) {
  auto* t = static_cast<TSenderThread*>(Self);
  const size_t n = std::min(Size * Count, t->job_.Message.size() - t->sent_);
  std::memcpy(Buffer, t->job_.Message.data() + t->sent_, n);
  t->sent_ += n;
  return n;
}

// Calls made before any byte has gone up post nothing. The return value must stay 0: another value
// makes libcurl abort the transfer.
int TSenderThread::Progress(void* Self, int64_t, int64_t, int64_t, int64_t UlNow) {
  auto* t = static_cast<TSenderThread*>(Self);
  if (UlNow > 0) t->Post(2, UlNow);
  return 0;
}

// The server's replies are the status texts; what the client writes (the
// log-in among it) is never kept.
int TSenderThread::Debug(void*, int Type, char* Data, size_t Size, void* Self) {
  if (Type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<TSenderThread*>(Self);
  // Data carries no terminating zero, so the length must come from Size.
  std::string line(Data, Size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each reply line replaces the one before, which leaves the latest for Execute to post.
  t->lastReply_ = line;
  return 0;
}

void TSenderThread::Execute() {
  GlobalCurlInit();
  success_ = false;
  Post(1, static_cast<int64_t>(job_.Message.size()));
  CURL* c = curl_easy_init();
  curl_slist* rcpt = nullptr;
  for (const std::string& r : job_.Recipients) rcpt = curl_slist_append(rcpt, r.c_str());
  char error[CURL_ERROR_SIZE] = {0};
  // Stands when curl_easy_init gives null: the loop is then skipped and the sending reported as
  // failed.
  CURLcode rc = CURLE_FAILED_INIT;
  for (int attempt = 1; c && attempt <= 3; ++attempt) {
    attempts_ = attempt;
    // A new attempt must read the message from its first byte again.
    sent_ = 0;
    lastReply_.clear();
    error[0] = 0;
    Post(0, 0, "Conectando con " + job_.ShownServer + (attempt > 1 ? " (intento " + IntToStr(attempt) + ")" : ""));
    // Clears all options, so every one of them is set again inside the loop.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, job_.Url.c_str());
    // Keeps libcurl from using signals for its timeouts, which must not happen in a threaded
    // program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job_.ConnectTimeoutMs));
    // a server that stops answering ends the sending instead of holding it
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // ALL fails when the server offers no STARTTLS, TRY goes on unencrypted. NONE is left for
    // smtps, where the URL already asks for encryption.
    curl_easy_setopt(c, CURLOPT_USE_SSL, job_.RequireTls ? static_cast<long>(CURLUSESSL_ALL)
                                         : job_.TryTls   ? static_cast<long>(CURLUSESSL_TRY)
                                                         : static_cast<long>(CURLUSESSL_NONE));
    SetMailCertificates(c);
    if (job_.LogIn) {
      curl_easy_setopt(c, CURLOPT_USERNAME, job_.User.c_str());
      curl_easy_setopt(c, CURLOPT_PASSWORD, job_.Password.c_str());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + job_.MailFrom + ">").c_str());
    // libcurl keeps only the pointer to this list, so it is freed after the last attempt.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(job_.Message.size()));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &TSenderThread::ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TSenderThread::Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // Without VERBOSE libcurl never calls the debug function, and no replies would be collected.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &TSenderThread::Debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    rc = curl_easy_perform(c);
    if (!ConnectionFailed(rc)) break;
    Post(0, 0, MailFailureText(rc, error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
  }
  if (rc == CURLE_OK) {
    success_ = true;
    if (!lastReply_.empty()) Post(0, 0, lastReply_);
  } else if (!ConnectionFailed(rc)) {
    // Connection failures were already posted in the loop, once per attempt; only the other errors
    // are told here.
    if (rc == CURLE_USE_SSL_FAILED)
      Post(0, 0, "El servidor no ofrece una conexión cifrada (STARTTLS): la contraseña no se envía sin cifrar");
    else if (rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE)
      Post(0, 0, std::string("El certificado del servidor no es válido: ") + (error[0] ? error : curl_easy_strerror(rc)));
    else
      Post(0, 0, MailFailureText(rc, error[0] ? std::string(error) : std::string(curl_easy_strerror(rc))));
    if (!lastReply_.empty()) Post(0, 0, lastReply_);
  }
  curl_slist_free_all(rcpt);
  if (c) curl_easy_cleanup(c);
  if (success_) Post(3, 0);
  // Set last, after success_ and the final Post, so that whoever sees it set finds the result and
  // all events in place.
  finished_.store(true);
}

bool SendMailMessage(const std::string& Server, int LogIn, const std::string& User, const std::string& Password,
                     const std::string& From, const std::string& To, const std::string& Subject,
                     const std::vector<std::string>& Files, const std::vector<std::string>& Names,
                     const std::string& Body, std::vector<std::string>* Details) {
  const MailEndpoint at = ParseMailServer(Server, 25);
  // Only told to the view; whether to log in depends on LogIn alone.
  const bool accountGiven = !Trim(at.Host).empty() && !Trim(User).empty() && !Trim(Password).empty();
  std::unique_ptr<TSmtpProgressView> view = SmtpProgressViewFactory ? SmtpProgressViewFactory() : nullptr;

  MailMessageParts m;
  m.From = From;
  m.To = To;
  m.Subject = Subject;
  m.Body = Body;
  m.Files = Files;
  m.Names = Names;
  m.ProgramName = ZQ7GLOB->ProgramName;
  TSmtpJob job;
  // Nothing is sent: the person hears why, in the window of the sending.
  auto refuse = [&](const std::string& Why) {
    if (Details) Details->push_back(Why);
    if (view) {
      view->AddDetail(Why);
      view->SendingFinished(false, accountGiven);
      if (EnvioInteractivo) view->Run(true, [] {}, [] { return true; });
    }
    return false;
  };
  // An address with a line break in it would give the server commands of
  // its own (another RCPT TO, another message): refused before connecting.
  for (const std::string& list : {From, To})
    if (const std::string bad = AddressWithControlCharacters(list); !bad.empty())
      return refuse(StringReplace(CaptionTextOr(19763, "La direcci\xF3n de correo \xAB%s\xBB contiene caracteres de "
                                                       "control: el mensaje no se ha enviado."),
                                  "%s", bad, rfReplaceAll));
  try {
    job.Message = BuildMailMessage(m);
  } catch (const MissingAttachmentError& e) {
    // nothing is sent without a file the message names
    return refuse(e.what());
  }
  job.ShownServer = at.Host + ":" + IntToStr(at.Port);
  job.Url = std::string(at.Tls == MailTls::Implicit ? "smtps://" : "smtp://") + at.Host + ":" +
            IntToStr(at.ConnectPort);
  job.LogIn = LogIn == 1;
  // 587 always by STARTTLS; elsewhere STARTTLS when offered, and required
  // when a password would go over the connection.
  job.RequireTls = at.Tls == MailTls::StartTls || (at.Tls == MailTls::None && job.LogIn);
  // With a log-in on a plain connection RequireTls is true as well, and Execute tests that first:
  // ALL with a password, TRY without.
  job.TryTls = at.Tls == MailTls::None;
  job.User = User;
  job.Password = Password;
  const auto from = MailAddresses(From);
  // The envelope takes one sender: the first address found in From, or the trimmed text when none
  // is found.
  job.MailFrom = from.empty() ? Trim(From) : from.front();
  job.Recipients = MailAddresses(To);

  TSenderThread sender(std::move(job));
  sender.Start();
  auto pump = [&] { sender.Deliver(view.get()); };
  if (view) {
    bool told = false;
    // Polled by the view. The first time the worker is done, the remaining events are delivered
    // before the result is announced; told keeps that to one announcement.
    auto done = [&] {
      if (!sender.Done()) return false;
      if (!told) {
        pump();
        view->SendingFinished(sender.Success(), accountGiven);
        told = true;
      }
      return true;
    };
    view->Run(EnvioInteractivo, pump, done);
  }
  sender.Wait();
  // Collects what was posted since the last delivery; without a view this is the only delivery,
  // and it fills Details.
  pump();
  if (Details) *Details = sender.Details;
  return sender.Success();
}

// Gives 'S' when the message was sent and 'O' for every failure, a folder that cannot be made and
// an exception included.
char SendSpoolMessage(const std::string& Server, int LogIn, const std::string& User, const std::string& Password,
                      const std::string& From, const std::string& To, const std::string& Subject,
                      const std::string& SpoolPath, std::vector<std::string>* Details) {
  const std::string dir = MakeTempFolder("zq-fxtm");
  if (dir.empty()) return 'O';
  TSpoolMessage m;
  char result = 'O';
  try {
    if (ReadSpoolMessage(SpoolPath, dir, m) &&
        SendMailMessage(Server, LogIn, User, Password, From, To, Subject, m.Files, m.Names, m.Body, Details))
      result = 'S';
  } catch (const std::exception& e) {
    if (Details) Details->push_back(e.what());
  }
  // the copies of the attachments go with the sending
  for (const std::string& f : m.Files) std::remove(f.c_str());
  // rmdir removes only an empty folder, so the files have to go first.
  rmdir(dir.c_str());
  return result;
}
