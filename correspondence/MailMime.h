// The e-mail messages the system sends, written by our own MIME writer: an
// HTML body with its plain-text alternative, inline pictures and attached
// files, each text in ISO-8859-1 (Windows-1252 when the text holds one of
// the characters only that code page has).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// The marker between a picture's content identifier and its file name in an
// attachment's display name: "<Imagen1@Kv>" + '\2' + "Imagen1.jpeg".
constexpr char InlinePictureMark = '\2';

// A file that the message names and that is not there.
class MissingAttachmentError : public std::runtime_error {
 public:
  explicit MissingAttachmentError(const std::string& Path);
  std::string Path;
};

struct MailMessageParts {
  std::string From, To, Subject;
  std::string Body;  // HTML (Windows-1252)
  std::vector<std::string> Files, Names;
  std::string ProgramName;  // "Organization" and "X-Mailer"
  // Fixed for tests; made from the clock and a counter when empty.
  std::string Date, Boundary;
};

// Every line longer than 500 characters is broken after the last ";" or
// blank among its first 500 characters, or at 500 when there is none; the
// rest is checked in turn.
std::string BreakLongBodyLines(const std::string& Body);

// The text a reader of the plain alternative sees: tags left out, line
// breaks where the page breaks its lines, entities resolved.
std::string HtmlToPlainText(const std::string& Html);

// The whole message, CRLF line ends, ready for the SMTP DATA. Raises
// MissingAttachmentError for a non-empty path whose file does not exist.
std::string BuildMailMessage(const MailMessageParts& Message);

// The addresses of a list as the To field holds it ("Ana <a@x.es>; b@y.es"),
// for the envelope.
std::vector<std::string> MailAddresses(const std::string& List);
// The first address of such a list that holds a control character (CR, LF
// and the others below 32, or 127), which on an SMTP connection would end
// the command and start another; shown with those characters as "%0D" and
// the like. "" when there is none.
std::string AddressWithControlCharacters(const std::string& List);
