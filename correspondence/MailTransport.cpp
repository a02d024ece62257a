/*
 * Works out where and how to connect to a mail server, gives a libcurl handle its certificates and
 * words the failures for the person. ParseMailServer settles the TLS mode from the port as given
 * and only then asks MappedMailPort for the port to connect to. The system's certificates are
 * cached for the whole process, while the environment settings are read on each call.
 * MailFailureText joins a text chosen by libcurl code with the reply found in the detail.
 */
#include "correspondence/MailTransport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <locale>
#include <sstream>

#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"

MailEndpoint ParseMailServer(const std::string& Server, int DefaultPort) {
  MailEndpoint e;
  const std::string s = Trim(Server);
  const size_t colon = s.find(':');
  e.Host = s.substr(0, colon);
  e.Port = DefaultPort;
  // An empty or non-numeric port falls back to DefaultPort, and the TLS rule below then applies to
  // that one.
  if (colon != std::string::npos) e.Port = StrToIntDef(Trim(s.substr(colon + 1)), DefaultPort);
  if (e.Port == 465 || e.Port == 993 || e.Port == 995)
    e.Tls = MailTls::Implicit;
  else if (e.Port == 587)
    e.Tls = MailTls::StartTls;
  // The mapping comes after the TLS choice, which looks at the standard port: with "465=25465",
  // "mail.x.es:465" keeps Port 465 and implicit TLS and connects to 25465.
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
    // Malformed pairs are passed over, not fatal; the first valid pair for Port wins.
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
  // Read by the first caller while others wait. The first file that opens is taken, and later
  // changes to it are not seen by this process; with neither file the text stays empty.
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
      // The line break keeps the last line of the first bundle from running into the first line of
      // the added file when the bundle ends without one.
      pem += "\n";
      pem.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // With nothing read, libcurl keeps its default authorities and verification stays on.
  // CURL_BLOB_COPY is needed because pem is gone when this method returns.
  if (!pem.empty()) {
    curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
}

namespace {

// The server's own reply in a detail ("... 530 5.7.0 Authentication
// required"): a three-digit code of 2xx to 5xx; it follows the text.
std::string ServerReplyIn(const std::string& Detail) {
  for (size_t i = 0; i + 2 < Detail.size(); ++i) {
    // The code must stand alone, so the digits inside "25587" or "x530" don't count.
    const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(Detail[i - 1]));
    const bool end = i + 3 == Detail.size() || !std::isalnum(static_cast<unsigned char>(Detail[i + 3]));
    if (start && end && Detail[i] >= '2' && Detail[i] <= '5' && std::isdigit(static_cast<unsigned char>(Detail[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(Detail[i + 2])))
      return Detail.substr(i);
  }
  return std::string();
}

std::string Said(int CurlCode, const std::string& Detail) {
  switch (static_cast<CURLcode>(CurlCode)) {
    case CURLE_OPERATION_TIMEDOUT:
      return CaptionTextOr(1560, "El servidor de correo no responde: se ha agotado el tiempo de espera.");
    case CURLE_COULDNT_CONNECT:
      return CaptionTextOr(1561, "No se puede conectar con el servidor de correo: no responde en ese puerto.");
    case CURLE_COULDNT_RESOLVE_HOST:
      return CaptionTextOr(1562, "No se encuentra el servidor de correo: compruebe su nombre.");
    case CURLE_LOGIN_DENIED:
      // The literal is split because the "a" would otherwise be read as a further digit of the hex
      // escape.
      return CaptionTextOr(1563, "El servidor de correo ha rechazado el usuario o la contrase\xF1" "a.");
    case CURLE_ABORTED_BY_CALLBACK:
      return CaptionTextOr(1564, "Conexi\xF3n cancelada por el usuario.");
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
      return CaptionTextOr(1565, "No se ha podido establecer una conexi\xF3n segura con el servidor de correo.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return CaptionTextOr(1566, "El certificado del servidor de correo no es v\xE1lido.");
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return CaptionTextOr(1567, "Se ha perdido la conexi\xF3n con el servidor de correo.");
    default:
      return CaptionTextOr(1568, "Error de comunicaci\xF3n con el servidor de correo") + ": " + Detail;
  }
}

}  // namespace

std::string MailFailureText(int CurlCode, const std::string& Detail) {
  const std::string said = Said(CurlCode, Detail);
  const std::string reply = ServerReplyIn(Detail);
  // The default text already ends with the whole detail, so the reply is added only where it isn't
  // there yet.
  return reply.empty() || said.find(reply) != std::string::npos ? said : said + " (" + reply + ")";
}
