// Sending one e-mail through an SMTP server: the message is written on the
// caller's thread, sent by libcurl on a worker thread, TSenderThread, while
// the progress window (when the windows library registered one) shows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// True: the progress window is shown modally and waits for the user; false:
// it stays hidden and the call returns when the sending ends.
extern bool EnvioInteractivo;
// The window closes itself when the sending ends with success, or in every
// case when not interactive.
extern bool CierreAutomatico;

// The check of the optional module of the mail's encrypted connections, asked
// by the mail windows before they use a server given with its port
// ("host:port"); false means they must not go on. Unset, nothing is asked.
extern std::function<bool()> SecureMailModuleCheck;
// Whether the mail windows must ask it for a server text.
bool SecureMailModuleNeeded(const std::string& Server);

// The progress window, seen from the sender; all calls on the caller's thread.
class TSmtpProgressView {
 public:
  virtual ~TSmtpProgressView();
  virtual void SetProgressMax(int64_t Max) = 0;
  virtual void SetProgressPosition(int64_t Position) = 0;
  virtual void ProgressComplete() = 0;
  virtual void AddDetail(const std::string& Text) = 0;
  // Success, and whether host, user and password were all given.
  virtual void SendingFinished(bool Success, bool AccountGiven) = 0;
  // Runs the window until the user closes it (interactive) or until Done
  // says the sending ended; Pump moves what the worker reported meanwhile.
  virtual void Run(bool Interactive, const std::function<void()>& Pump, const std::function<bool()>& Done) = 0;
};

// Set by the windows library; without it the sending waits by itself.
extern std::function<std::unique_ptr<TSmtpProgressView>()> SmtpProgressViewFactory;

struct TSmtpJob {
  std::string Url;  // smtp://host:port or smtps://host:port
  bool RequireTls = false, TryTls = false;
  bool LogIn = false;
  std::string User, Password;
  std::string MailFrom;
  std::vector<std::string> Recipients;
  std::string Message;
  std::string ShownServer;  // host:port as the user gave it
  int ConnectTimeoutMs = 20000;
};

// One sending on its own thread. The job is complete before Start; the
// events it reports wait in a queue until the caller's thread takes them.
class TSenderThread {
 public:
  explicit TSenderThread(TSmtpJob Job);
  ~TSenderThread();
  void Start();
  bool Done() const { return finished_.load(); }
  void Wait();
  // Moves the events that arrived into View (or into the details only).
  void Deliver(TSmtpProgressView* View);
  bool Success() const { return success_; }
  int Attempts() const { return attempts_; }
  // Every detail text delivered so far.
  std::vector<std::string> Details;

 private:
  struct Event {
    int Kind;  // 0 detail, 1 max, 2 position, 3 complete
    int64_t Value;
    std::string Text;
  };
  void Execute();
  void Post(int Kind, int64_t Value, std::string Text = {});
  static size_t ReadMessage(char* Buffer, size_t Size, size_t Count, void* Self);
  static int Progress(void* Self, int64_t, int64_t, int64_t UlTotal, int64_t UlNow);
  static int Debug(void*, int Type, char* Data, size_t Size, void* Self);

  TSmtpJob job_;
  size_t sent_ = 0;
  std::string lastReply_;
  bool success_ = false;
  int attempts_ = 0;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::vector<Event> events_;
  std::thread thread_;
};

// Sends Body (HTML) with the attachments Files (display names in Names; a
// name "<cid>" + '\2' + "file" is an inline picture) from From to the list To.
// Server is "host" or "host:port" (TLS by the port: 465 implicit, 587
// STARTTLS; on other ports STARTTLS when the server offers it, and a send
// that logs in stops without it). True when the server accepted the message.
// Details, when given, receives what the progress window's details list shows.
bool SendMailMessage(const std::string& Server, int LogIn, const std::string& User, const std::string& Password,
                     const std::string& From, const std::string& To, const std::string& Subject,
                     const std::vector<std::string>& Files, const std::vector<std::string>& Names,
                     const std::string& Body, std::vector<std::string>* Details = nullptr);

// Sends the e-mail that a spool file of the outbox holds (its body and
// attachments) to To; "S" when the server accepted it, "O" otherwise (also
// for a spool file that cannot be read or holds no section).
char SendSpoolMessage(const std::string& Server, int LogIn, const std::string& User, const std::string& Password,
                      const std::string& From, const std::string& To, const std::string& Subject,
                      const std::string& SpoolPath, std::vector<std::string>* Details = nullptr);
