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

// Header values are folded before column 76; an encoded word holds at most
// 39 bytes (52 Base64 characters), so that with its charset it stays within
// the 75 characters an encoded word may have.
constexpr size_t kFoldColumn = 76;
constexpr size_t kEncodedBytes = 39;

// A header being written: tokens joined by a blank, or by a line break and a
// blank where the line would grow too long. Unfolding gives the blank back.
class HeaderLine {
 public:
  explicit HeaderLine(const std::string& Name) : out_(Name + ":"), column_(out_.size()) {}
  // Sep is the blank that joins a token to the one before; readers drop it
  // between two encoded words and keep it anywhere else.
  void Add(const std::string& Token, bool Sep = true) {
    if (Sep && column_ + 1 + Token.size() > kFoldColumn && column_ > 1) {
      out_ += "\r\n ";
      column_ = 1;
    } else if (Sep) {
      out_ += ' ';
      ++column_;
    }
    out_ += Token;
    column_ += Token.size();
  }
  std::string Text() const { return out_ + "\r\n"; }

 private:
  std::string out_;
  size_t column_;
};

// A text as encoded words, blanks and all; a reader joins adjacent encoded
// words without the whitespace between them.
void AddEncoded(HeaderLine& Line, const std::string& Text, const std::string& Charset) {
  for (size_t k = 0; k < Text.size(); k += kEncodedBytes) {
    std::string b = Base64(Text.substr(k, kEncodedBytes));
    if (b.size() >= 2) b.resize(b.size() - 2);
    Line.Add("=?" + Charset + "?B?" + b + "?=");
  }
}

// A word that a reader would take for something else when written as it is.
bool NeedsEncoding(const std::string& Word) {
  return !IsAscii(Word) || Word.find("=?") != std::string::npos || Word.size() > kFoldColumn - 10;
}

// An unstructured header (Subject, Organization): ASCII words as they are;
// each run of words that needs encoding, with the blanks inside it, as one
// series of encoded words, so that no blank is lost between them.
std::string UnstructuredHeader(const std::string& Name, const std::string& Raw) {
  // A line break in a subject would start a header of its own (a "Bcc:"
  // from a mailto link): control characters become blanks.
  std::string Text = Raw;
  for (char& c : Text)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  HeaderLine line(Name);
  const std::string cs = CharsetOf(Text);
  std::vector<std::string> words;
  size_t i = 0;
  while (i <= Text.size()) {
    size_t j = Text.find(' ', i);
    if (j == std::string::npos) j = Text.size();
    words.push_back(Text.substr(i, j - i));
    i = j + 1;
  }
  for (size_t w = 0; w < words.size();) {
    if (!NeedsEncoding(words[w]) && !words[w].empty()) {
      line.Add(words[w]);
      ++w;
      continue;
    }
    // a run: encoded words and the empty words of doubled blanks between them
    size_t e = w;
    std::string run = words[w];
    // a doubled blank goes encoded with the word after it: a plain one would
    // be taken for folding
    const bool blankFirst = words[w].empty() && w + 1 < words.size();
    while (e + 1 < words.size() && (NeedsEncoding(words[e + 1]) || words[e + 1].empty() || (blankFirst && e == w))) {
      ++e;
      run += ' ' + words[e];
    }
    if (!run.empty()) AddEncoded(line, run, cs);
    w = e + 1;
  }
  return line.Text();
}

// An address header (From, To): the list as the program holds it ("Ana
// <a@x.es>; b@y.es", a comma or semicolon after each address) written as RFC 5322
// mailboxes separated by commas; a display name with commas, quotes or
// other specials goes quoted, a non-ASCII one as encoded words.
std::string AddressHeader(const std::string& Name, const std::string& List) {
  HeaderLine line(Name);
  std::vector<std::string> items;
  std::string item;
  bool quoted = false, angle = false;
  for (char c : List) {
    if (c == '"' && !angle) quoted = !quoted;
    if (c == '<' && !quoted) angle = true;
    if (c == '>' && !quoted) angle = false;
    // a comma before the address is the name's ("P\xE9rez, Ana <a@x.es>")
    if (!quoted && !angle && (c == ',' || c == ';') && item.find('@') != std::string::npos) {
      if (!Trim(item).empty()) items.push_back(Trim(item));
      item.clear();
      continue;
    }
    item += c;
  }
  if (!Trim(item).empty()) items.push_back(Trim(item));
  for (size_t n = 0; n < items.size(); ++n) {
    std::string display, address = items[n];
    const size_t lt = items[n].rfind('<'), gt = items[n].rfind('>');
    if (lt != std::string::npos && gt != std::string::npos && gt > lt) {
      display = Trim(items[n].substr(0, lt));
      address = Trim(items[n].substr(lt + 1, gt - lt - 1));
      if (display.size() >= 2 && display.front() == '"' && display.back() == '"') {
        std::string unq;
        for (size_t k = 1; k + 1 < display.size(); ++k) {
          if (display[k] == '\\' && k + 2 < display.size()) ++k;
          unq += display[k];
        }
        display = unq;
      }
    }
    const std::string tail = (display.empty() ? address : "<" + address + ">") + (n + 1 < items.size() ? "," : "");
    if (display.empty()) {
      line.Add(tail);
    } else if (!IsAscii(display) || display.find("=?") != std::string::npos) {
      AddEncoded(line, display, CharsetOf(display));
      line.Add(tail);
    } else if (display.find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
      std::string q = "\"";
      for (char c : display) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
      }
      line.Add(q + "\"");
      line.Add(tail);
    } else {
      size_t i = 0;
      while (i < display.size()) {
        size_t j = display.find(' ', i);
        if (j == std::string::npos) j = display.size();
        if (j > i) line.Add(display.substr(i, j - i));
        i = j + 1;
      }
      line.Add(tail);
    }
  }
  return line.Text();
}

// A file name parameter: quoted when ASCII, else in the RFC 2231 form.
std::string NameParameter(const std::string& Param, const std::string& Name) {
  if (IsAscii(Name)) {
    std::string q;
    for (char c : Name) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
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

bool IsUtf8(const std::string& Text) {
  for (size_t i = 0; i < Text.size();) {
    const unsigned char c = Text[i];
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > Text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(Text[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// A page's own charset declaration (<meta ... charset=NAME>): where it
// starts and how long the name is; npos when the page has none.
size_t DeclaredCharset(const std::string& Html, size_t& Length) {
  const std::string low = LowerCase(Html);
  for (size_t meta = low.find("<meta"); meta != std::string::npos; meta = low.find("<meta", meta + 5)) {
    const size_t end = low.find('>', meta);
    const size_t at = low.find("charset=", meta);
    if (at == std::string::npos || (end != std::string::npos && at > end)) continue;
    size_t from = at + 8;
    if (from < low.size() && (low[from] == '"' || low[from] == '\'')) ++from;
    size_t to = from;
    while (to < low.size() && (std::isalnum(static_cast<unsigned char>(low[to])) || low[to] == '-' || low[to] == '_'))
      ++to;
    Length = to - from;
    return from;
  }
  return std::string::npos;
}

// The part's charset is the one its bytes are in: a page that declares
// UTF-8 and is UTF-8 stays so; any other text is Windows-1252 or
// ISO-8859-1 by its bytes, and a page's own declaration is made to agree, so
// that a reader going by either sees the same characters.
std::unique_ptr<Part> TextPart(const std::string& Type, const std::string& Text) {
  auto p = std::make_unique<Part>();
  std::string text = Text, charset = CharsetOf(Text);
  if (Type == "text/html") {
    size_t length = 0;
    const size_t at = DeclaredCharset(text, length);
    if (at != std::string::npos) {
      const std::string declared = LowerCase(text.substr(at, length));
      if ((declared == "utf-8" || declared == "utf8") && !IsAscii(text) && IsUtf8(text))
        charset = "utf-8";
      else if (declared != charset)
        text.replace(at, length, charset);
    }
  }
  p->Headers = "Content-Type: " + Type + "; charset=\"" + charset + "\"\r\nContent-Transfer-Encoding: quoted-printable";
  p->Body = QuotedPrintable(text);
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

std::string AddressWithControlCharacters(const std::string& List) {
  static const char* const hex = "0123456789ABCDEF";
  std::string item;
  bool quoted = false, bad = false;
  for (size_t i = 0; i <= List.size(); ++i) {
    const char c = i < List.size() ? List[i] : ';';
    if (c == '"') quoted = !quoted;
    if (i == List.size() || (!quoted && (c == ',' || c == ';'))) {
      if (bad) return Trim(item);
      item.clear();
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      bad = true;
      item += '%';
      item += hex[u >> 4];
      item += hex[u & 15];
    } else {
      item += c;
    }
  }
  return "";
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
  out += AddressHeader("From", M.From);
  out += AddressHeader("To", M.To);
  out += UnstructuredHeader("Subject", M.Subject);
  out += "Date: " + (M.Date.empty() ? DateHeader() : M.Date) + "\r\n";
  out += "Message-ID: <" + base + "@" + host + ">\r\n";
  if (!M.ProgramName.empty()) {
    out += UnstructuredHeader("Organization", M.ProgramName);
    out += UnstructuredHeader("X-Mailer", M.ProgramName);
  }
  out += "MIME-Version: 1.0\r\n";
  Write(*top, out);
  return out;
}
