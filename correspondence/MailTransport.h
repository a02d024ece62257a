// What the SMTP sender and the mail reception share about reaching a mail
// server through libcurl: the port rule for TLS, the test ports standing
// for the standard ones, and the certificates trusted.
#pragma once

#include <string>

enum class MailTls { None, StartTls, Implicit };

struct MailEndpoint {
  std::string Host;
  int Port = 0;         // the port the user gave (or the standard one)
  int ConnectPort = 0;  // where the connection goes (ZQ_MAIL_PORT_MAP)
  MailTls Tls = MailTls::None;
};

// "host" or "host:port"; a port that is not a number gives DefaultPort.
// TLS by the port: 465, 993 and 995 from the first byte, 587 by STARTTLS.
MailEndpoint ParseMailServer(const std::string& Server, int DefaultPort);

// The port that stands for Port in the setting ZQ_MAIL_PORT_MAP
// ("465=25465 587=25587 ..."), else Port.
int MappedMailPort(int Port);

// Sets a libcurl handle (CURL*) to verify the server's certificate against
// the system's certificate authorities and the file ZQ_MAIL_CA_FILE names.
void SetMailCertificates(void* Curl);

// What a failed transfer with a mail server tells the person, in the
// interface's language (texts 1560 to 1568): what happened, for the usual
// failures (no answer, no connection, no such server, login refused, no
// secure connection, a certificate refused, the connection lost, cancelled),
// with the server's own reply after it when the detail holds one; any other
// failure with the library's detail after it.
std::string MailFailureText(int CurlCode, const std::string& Detail);
