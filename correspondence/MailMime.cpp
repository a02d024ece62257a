#include "correspondence/MailMime.h"

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/rtl/SysUtils.h"

MissingAttachmentError::MissingAttachmentError(const std::string& Path)
    : std::runtime_error("No se encuentra el fichero adjunto " + Path), Path(Path) {}

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ReadFile(const std::string& Path, std::string& Out) {
  std::ifstream f(Path, std::ios::binary);
  if (!f) return false;
  Out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool FileThere(const std::string& Path) { return access(Path.c_str(), R_OK) == 0; }

// Bytes 0x80 to 0x9F are printable only in Windows-1252 (the euro sign
// among them); ISO-8859-1 would show them as control characters.
std::string CharsetOf(const std::string& Text) {
  for (unsigned char c : Text)
    if (c >= 0x80 && c <= 0x9F) return "windows-1252";
  return "iso-8859-1";
}

bool IsAscii(const std::string& Text) {
  for (unsigned char c : Text)
    if (c >= 0x80 || (c < 0x20 && c != '\t')) return false;
  return true;
}

const char* const Hex = "0123456789ABCDEF";

// Quoted-printable with CRLF as the hard line breaks.
std::string QuotedPrintable(const std::string& Text) {
  std::string out, line;
  auto flush = [&](bool soft) {
    out += line;
    out += soft ? "=\r\n" : "\r\n";
    line.clear();
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    unsigned char c = Text[i];
    if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') {
      // a blank before a hard break would be lost in transport
      if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        char last = line.back();
        line.pop_back();
        if (line.size() + 3 > 75) flush(true);
        line += '=';
        line += Hex[last >> 4];
        line += Hex[last & 15];
      }
      flush(false);
      ++i;
      continue;
    }
    std::string piece;
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
      piece = static_cast<char>(c);
      // a dot alone at a line's start is the end of the SMTP data
      if (c == '.' && line.empty()) piece = "=2E";
    } else {
      piece = "=";
      piece += Hex[c >> 4];
      piece += Hex[c & 15];
    }
    if (line.size() + piece.size() > 75) flush(true);
    line += piece;
  }
  if (!line.empty()) {
    if (line.back() == ' ' || line.back() == '\t') {
      char last = line.back();
      line.pop_back();
      line += '=';
      line += Hex[last >> 4];
      line += Hex[last & 15];
    }
    out += line;
  }
  out += "\r\n";
  return out;
}

std::string Base64(const std::string& Data) {
  static const char* const a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t col = 0;
  for (size_t i = 0; i < Data.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(Data[i]) << 16;
    size_t k = Data.size() - i;
    if (k > 1) n |= static_cast<unsigned char>(Data[i + 1]) << 8;
    if (k > 2) n |= static_cast<unsigned char>(Data[i + 2]);
    out += a[(n >> 18) & 63];
    out += a[(n >> 12) & 63];
    out += k > 1 ? a[(n >> 6) & 63] : '=';
    out += k > 2 ? a[n & 63] : '=';
    col += 4;
    if (col >= 76) {
      out += "\r\n";
      col = 0;
    }
  }
  if (col) out += "\r\n";
  return out;
}

// A header text with non-ASCII characters as encoded words, a word at a time
// so that the addresses stay readable to the servers.
std::string HeaderText(const std::string& Text) {
  if (IsAscii(Text)) return Text;
  const std::string cs = CharsetOf(Text);
  std::string out;
  size_t i = 0;
  while (i < Text.size()) {
    size_t j = i;
    while (j < Text.size() && Text[j] != ' ') ++j;
    std::string word = Text.substr(i, j - i);
    if (IsAscii(word)) {
      out += word;
    } else {
      // pieces of 45 bytes keep each encoded word within a line
      for (size_t k = 0; k < word.size(); k += 45) {
        if (k) out += "\r\n ";
        std::string b = Base64(word.substr(k, 45));
        if (b.size() >= 2) b.resize(b.size() - 2);
        out += "=?" + cs + "?B?" + b + "?=";
      }
    }
    if (j < Text.size()) out += ' ';
    i = j + 1;
  }
  return out;
}

// A file name parameter: quoted when ASCII, else in the RFC 2231 form.
std::string NameParameter(const std::string& Param, const std::string& Name) {
  if (IsAscii(Name)) {
    std::string q;
    for (char c : Name) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return Param + "=\"" + q + "\"";
  }
  std::string out = Param + "*=" + CharsetOf(Name) + "''";
  for (unsigned char c : Name) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

std::string ContentTypeOfName(const std::string& Name) {
  const std::string ext = LowerCase(Name.substr(Name.rfind('.') == std::string::npos ? Name.size() : Name.rfind('.')));
  if (ext == ".pdf") return "application/pdf";
  if (ext == ".htm" || ext == ".html") return "text/html";
  if (ext == ".txt") return "text/plain";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".png") return "image/png";
  if (ext == ".gif") return "image/gif";
  if (ext == ".zip") return "application/zip";
  return "application/octet-stream";
}

struct Part {
  std::string Headers;  // without the last CRLF
  std::string Body;     // encoded, ends with CRLF
  std::vector<std::unique_ptr<Part>> Children;
  std::string Boundary;
};

std::unique_ptr<Part> TextPart(const std::string& Type, const std::string& Text) {
  auto p = std::make_unique<Part>();
  p->Headers = "Content-Type: " + Type + "; charset=\"" + CharsetOf(Text) +
               "\"\r\nContent-Transfer-Encoding: quoted-printable";
  p->Body = QuotedPrintable(Text);
  return p;
}

std::unique_ptr<Part> Container(const std::string& Type, const std::string& Boundary,
                                const std::string& Extra = "") {
  auto p = std::make_unique<Part>();
  p->Boundary = Boundary;
  p->Headers = "Content-Type: " + Type + ";" + Extra + "\r\n\tboundary=\"" + Boundary + "\"";
  return p;
}

void Write(const Part& P, std::string& Out) {
  Out += P.Headers;
  Out += "\r\n\r\n";
  if (P.Children.empty()) {
    Out += P.Body;
    return;
  }
  Out += "This is a multi-part message in MIME format.\r\n";
  for (const auto& c : P.Children) {
    Out += "\r\n--" + P.Boundary + "\r\n";
    Write(*c, Out);
  }
  Out += "\r\n--" + P.Boundary + "--\r\n";
}

std::string DateHeader() {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  char buf[64];
  // the names are written by hand: the locale's would be Spanish
  std::snprintf(buf, sizeof buf, "%s, %d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday,
                months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::atomic<unsigned> MessageCounter{0};

const char* const BlankHtml = "<html><head></head><body></body></html>";

}  // namespace

std::string BreakLongBodyLines(const std::string& Body) {
  std::string out;
  size_t start = 0;
  while (start <= Body.size()) {
    size_t nl = Body.find('\n', start);
    std::string line = Body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    std::string end;
    if (nl != std::string::npos) end = "\n";
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      end = "\r\n";
    }
    while (line.size() > 500) {
      size_t cut = line.find_last_of("; ", 499);
      cut = cut == std::string::npos ? 500 : cut + 1;
      out += line.substr(0, cut);
      out += "\r\n";
      line.erase(0, cut);
    }
    out += line;
    out += end;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string HtmlToPlainText(const std::string& Html) {
  std::string src = Html;
  // what the page never shows
  for (const char* tag : {"head", "style", "script", "title"}) {
    for (;;) {
      std::string low = LowerCase(src);
      size_t a = low.find(std::string("<") + tag);
      if (a == std::string::npos) break;
      size_t b = low.find(std::string("</") + tag, a);
      if (b == std::string::npos) {
        src.erase(a);
        break;
      }
      size_t e = low.find('>', b);
      src.erase(a, (e == std::string::npos ? low.size() : e + 1) - a);
    }
  }
  static const struct {
    const char* Name;
    unsigned char Code;
  } entities[] = {{"nbsp", ' '},    {"amp", '&'},     {"lt", '<'},      {"gt", '>'},      {"quot", '"'},
                  {"apos", '\''},   {"aacute", 0xE1}, {"eacute", 0xE9}, {"iacute", 0xED}, {"oacute", 0xF3},
                  {"uacute", 0xFA}, {"Aacute", 0xC1}, {"Eacute", 0xC9}, {"Iacute", 0xCD}, {"Oacute", 0xD3},
                  {"Uacute", 0xDA}, {"ntilde", 0xF1}, {"Ntilde", 0xD1}, {"uuml", 0xFC},   {"Uuml", 0xDC},
                  {"ccedil", 0xE7}, {"Ccedil", 0xC7}, {"agrave", 0xE0}, {"egrave", 0xE8}, {"ograve", 0xF2},
                  {"iquest", 0xBF}, {"iexcl", 0xA1},  {"middot", 0xB7}, {"euro", 0x80},   {"copy", 0xA9}};
  std::string out;
  bool space = false;
  auto lineBreak = [&]() {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\r\n";
    space = false;
  };
  for (size_t i = 0; i < src.size();) {
    char c = src[i];
    if (c == '<') {
      size_t e = src.find('>', i);
      if (e == std::string::npos) break;
      std::string tag = LowerCase(src.substr(i + 1, e - i - 1));
      bool closing = !tag.empty() && tag[0] == '/';
      if (closing) tag.erase(0, 1);
      size_t n = 0;
      while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n]))) ++n;
      tag.resize(n);
      if (tag == "br") {
        lineBreak();
      } else if (tag == "p" || tag == "div" || tag == "tr" || tag == "li" || tag == "table" ||
                 (tag.size() == 2 && tag[0] == 'h' && std::isdigit(static_cast<unsigned char>(tag[1])))) {
        if (!out.empty() && !(out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)) lineBreak();
      } else if (tag == "td" || tag == "th") {
        if (!closing && !out.empty() && out.back() != '\n') space = true;
      }
      i = e + 1;
      continue;
    }
    if (IsSpace(c)) {
      space = true;
      ++i;
      continue;
    }
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    if (c == '&') {
      size_t e = src.find(';', i);
      if (e != std::string::npos && e - i <= 10) {
        std::string name = src.substr(i + 1, e - i - 1);
        int code = -1;
        if (!name.empty() && name[0] == '#') {
          int v = 0;
          bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
          bool ok = hex ? name.size() > 2 : name.size() > 1;
          for (size_t k = hex ? 2 : 1; k < name.size() && ok; ++k) {
            int d = std::isdigit(static_cast<unsigned char>(name[k])) ? name[k] - '0'
                    : hex && std::isxdigit(static_cast<unsigned char>(name[k]))
                        ? std::tolower(static_cast<unsigned char>(name[k])) - 'a' + 10
                        : -1;
            if (d < 0) ok = false;
            v = v * (hex ? 16 : 10) + d;
            if (v > 0x10FFFF) ok = false;
          }
          if (ok) code = v == 0x20AC ? 0x80 : v < 256 ? v : '?';
        } else {
          for (const auto& en : entities)
            if (name == en.Name) code = en.Code;
        }
        if (code >= 0) {
          out += static_cast<char>(code);
          i = e + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // at most one empty line in a row
  std::string tidy;
  int breaks = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 2, "\r\n") == 0) {
      if (++breaks <= 2) tidy += "\r\n";
      ++i;
      continue;
    }
    breaks = 0;
    tidy += out[i];
  }
  size_t first = tidy.find_first_not_of("\r\n");
  return first == std::string::npos ? std::string() : tidy.substr(first);
}

std::vector<std::string> MailAddresses(const std::string& List) {
  std::vector<std::string> out;
  std::string item;
  bool quoted = false;
  auto take = [&]() {
    std::string a = item;
    size_t lt = a.find('<'), gt = a.rfind('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) a = a.substr(lt + 1, gt - lt - 1);
    a = Trim(a);
    if (a.find('@') != std::string::npos) out.push_back(a);
    item.clear();
  };
  for (char c : List) {
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';')) {
      take();
      continue;
    }
    item += c;
  }
  take();
  return out;
}

std::string BuildMailMessage(const MailMessageParts& M) {
  const unsigned serial = ++MessageCounter;
  const std::string base = M.Boundary.empty() ? "=_ZQ" + IntToHex(static_cast<int64_t>(std::time(nullptr)), 8) +
                                                    IntToHex(getpid(), 6) + IntToHex(serial, 4)
                                              : M.Boundary;
  int boundaries = 0;
  auto boundary = [&]() { return base + "_" + IntToStr(++boundaries); };

  for (size_t i = 0; i < M.Files.size(); ++i)
    if (!M.Files[i].empty() && !FileThere(M.Files[i])) throw MissingAttachmentError(M.Files[i]);
  auto nameAt = [&](size_t i) { return i < M.Names.size() ? M.Names[i] : std::string(); };

  const std::string body = BreakLongBodyLines(M.Body);
  std::unique_ptr<Part> top;
  // An HTML file as the only attachment is the message's page, and the body
  // its plain text.
  if (M.Files.size() == 1 && !M.Files[0].empty() && LowerCase(nameAt(0)).find(".htm") != std::string::npos) {
    std::string html;
    ReadFile(M.Files[0], html);
    if (Trim(html).empty()) html = BlankHtml;
    top = Container("multipart/alternative", boundary());
    top->Children.push_back(TextPart("text/plain", body));
    top->Children.push_back(TextPart("text/html", html));
  } else {
    const std::string html = Trim(body).empty() ? std::string(BlankHtml) : body;
    bool pictures = false, attachments = false;
    for (size_t i = 0; i < M.Files.size(); ++i) {
      if (nameAt(i).find(InlinePictureMark) != std::string::npos)
        pictures = true;
      else
        attachments = true;
    }
    auto alternative = Container("multipart/alternative", boundary());
    alternative->Children.push_back(TextPart("text/plain", HtmlToPlainText(html)));
    alternative->Children.push_back(TextPart("text/html", html));
    if (M.Files.empty()) {
      top = std::move(alternative);
    } else {
      Part* pictureParent = nullptr;
      if (pictures && attachments) {
        top = Container("multipart/mixed", boundary());
        auto related = Container("multipart/related", boundary(), "\r\n\ttype=\"multipart/alternative\";");
        related->Children.push_back(std::move(alternative));
        pictureParent = related.get();
        top->Children.push_back(std::move(related));
      } else if (pictures) {
        top = Container("multipart/related", boundary(), "\r\n\ttype=\"multipart/alternative\";");
        top->Children.push_back(std::move(alternative));
        pictureParent = top.get();
      } else {
        top = Container("multipart/mixed", boundary());
        top->Children.push_back(std::move(alternative));
      }
      for (size_t i = 0; i < M.Files.size(); ++i) {
        if (M.Files[i].empty()) continue;
        std::string data;
        if (!ReadFile(M.Files[i], data)) throw MissingAttachmentError(M.Files[i]);
        const std::string name = nameAt(i);
        const size_t mark = name.find(InlinePictureMark);
        auto p = std::make_unique<Part>();
        p->Body = Base64(data);
        if (mark != std::string::npos) {
          std::string cid = name.substr(0, mark), file = name.substr(mark + 1);
          if (cid.empty() || cid.front() != '<') cid = "<" + cid + ">";
          p->Headers = "Content-Type: image/jpeg;\r\n\t" + NameParameter("name", file) +
                       "\r\nContent-Transfer-Encoding: base64\r\nContent-ID: " + cid;
          pictureParent->Children.push_back(std::move(p));
        } else {
          std::string shown = Trim(name).empty() ? std::string() : name;
          if (shown.empty()) {
            size_t slash = M.Files[i].find_last_of("/\\");
            shown = slash == std::string::npos ? M.Files[i] : M.Files[i].substr(slash + 1);
          }
          p->Headers = "Content-Type: " + ContentTypeOfName(shown) + ";\r\n\t" + NameParameter("name", shown) +
                       "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\t" +
                       NameParameter("filename", shown);
          top->Children.push_back(std::move(p));
        }
      }
    }
  }

  std::string host = "zq.invalid";
  std::string out;
  out += "From: " + HeaderText(M.From) + "\r\n";
  out += "To: " + HeaderText(M.To) + "\r\n";
  out += "Subject: " + HeaderText(M.Subject) + "\r\n";
  out += "Date: " + (M.Date.empty() ? DateHeader() : M.Date) + "\r\n";
  out += "Message-ID: <" + base + "@" + host + ">\r\n";
  if (!M.ProgramName.empty()) {
    out += "Organization: " + HeaderText(M.ProgramName) + "\r\n";
    out += "X-Mailer: " + HeaderText(M.ProgramName) + "\r\n";
  }
  out += "MIME-Version: 1.0\r\n";
  Write(*top, out);
  return out;
}
