#include "correspondence/MailTransport.h"

#include <curl/curl.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <locale>
#include <sstream>

#include "platform/rtl/SysUtils.h"

MailEndpoint ParseMailServer(const std::string& Server, int DefaultPort) {
  MailEndpoint e;
  const std::string s = Trim(Server);
  const size_t colon = s.find(':');
  e.Host = s.substr(0, colon);
  e.Port = DefaultPort;
  if (colon != std::string::npos) e.Port = StrToIntDef(Trim(s.substr(colon + 1)), DefaultPort);
  if (e.Port == 465 || e.Port == 993 || e.Port == 995)
    e.Tls = MailTls::Implicit;
  else if (e.Port == 587)
    e.Tls = MailTls::StartTls;
  e.ConnectPort = MappedMailPort(e.Port);
  return e;
}

int MappedMailPort(int Port) {
  const char* map = std::getenv("ZQ_MAIL_PORT_MAP");
  if (!map) return Port;
  std::istringstream in(map);
  in.imbue(std::locale::classic());
  std::string pair;
  while (in >> pair) {
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    int from = 0, to = 0;
    if (TryStrToInt(pair.substr(0, eq), from) && TryStrToInt(pair.substr(eq + 1), to) && from == Port && to > 0)
      return to;
  }
  return Port;
}

namespace {

// The system's bundle, read once; Debian's place first.
const std::string& SystemCertificates() {
  static std::string pem;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
      std::ifstream f(path, std::ios::binary);
      if (!f) continue;
      pem.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
      break;
    }
  });
  return pem;
}

}  // namespace

void SetMailCertificates(void* Curl) {
  CURL* c = static_cast<CURL*>(Curl);
  std::string pem = SystemCertificates();
  if (const char* extra = std::getenv("ZQ_MAIL_CA_FILE"); extra && *extra) {
    std::ifstream f(extra, std::ios::binary);
    if (f) {
      pem += "\n";
      pem.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!pem.empty()) {
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
}
