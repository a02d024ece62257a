/*
 * Writes and reads spool files: a signature, then a chain of sections, each headed by five bytes
 * with the offset of the next header (0 in the last) and a kind. WriteSpoolSections gathers a
 * message's text, pages and attachments and passes them to TSpoolWriter, which completes each
 * header once the section's end is known. On the way back SpoolSections walks the chain and gives
 * the place and size of each section to the other readers. ReadSpoolMessage turns the sections
 * into a body and files in a temporary folder, joining printed pages in one PDF;
 * ExtractSpoolAttachment takes out one attachment by name.
 */
#include "correspondence/ZQ7SPOOLF.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <random>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/ZQ7VGLOB.h"
#include "correspondence/RtfHtml.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Metafiles.h"
#include "platform/win/WinFiles.h"

const char* const SpoolSignature = "ZADERIZE2.0";
const char* const OldSpoolSignature = "KORVOSPL1.0";

namespace {

constexpr int SignatureSize = 11;
constexpr int HeaderSize = 5;

// The offset is stored low byte first and put together by shifts, so the machine's byte order
// plays no part: 10 01 00 00 is 0x110, or 272. A value with the top bit set becomes negative,
// which SpoolSections refuses; a short read gives false and ends the chain.
bool ReadHeader(TStream& S, TSpoolHeader& H) {
  unsigned char b[HeaderSize];
  if (S.Read(b, HeaderSize) != HeaderSize) return false;
  H.Next = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  H.Kind = b[4];
  return true;
}

void WriteHeader(TStream& S, const TSpoolHeader& H) {
  const uint32_t n = static_cast<uint32_t>(H.Next);
  const unsigned char b[HeaderSize] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                       static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24),
                                       H.Kind};
  S.WriteBuffer(b, HeaderSize);
}

bool Exists(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The last path element of a name written on any system, without the
// folders or drive a hostile name could carry.
std::string BaseNameOnly(const std::string& Name) {
  const size_t cut = Name.find_last_of("/\\:");
  std::string base = cut == std::string::npos ? Name : Name.substr(cut + 1);
  std::string out;
  for (unsigned char c : base) out += c < 32 ? '_' : static_cast<char>(c);
  if (out.empty() || out == "." || out == "..") out = "adjunto";
  return out;
}

}  // namespace

bool SpoolHasSignature(TStream& Stream) {
  Stream.Seek(0, soBeginning);
  char sig[SignatureSize];
  if (Stream.Read(sig, SignatureSize) != SignatureSize) return false;
  return std::memcmp(sig, SpoolSignature, SignatureSize) == 0 || std::memcmp(sig, OldSpoolSignature, SignatureSize) == 0;
}

// The first header is at 11, so its data starts at 16; with Next 116 the section has 100 bytes and
// the next header is read at 116. The last section has Next 0 and reaches to the end of the file.
// When the chain is damaged, the sections before the faulty header are still returned.
std::vector<TSpoolSection> SpoolSections(TStream& Stream) {
  std::vector<TSpoolSection> sections;
  if (!SpoolHasSignature(Stream)) return sections;
  int64_t next = SignatureSize;
  const int64_t size = Stream.Size();
  for (;;) {
    TSpoolSection s;
    Stream.Seek(next, soBeginning);
    if (!ReadHeader(Stream, s.Header)) break;
    s.Start = next + HeaderSize;
    // a chain that points backwards or outside the file is a damaged file;
    // forwards only, it ends
    if (s.Header.Next != 0 && (s.Header.Next < s.Start || s.Header.Next > size)) break;
    s.Size = s.Header.Next != 0 ? s.Header.Next - s.Start : size - s.Start;
    sections.push_back(s);
    if (s.Header.Next == 0) break;
    next = s.Header.Next;
  }
  return sections;
}

std::string ReadSpoolSection(TStream& Stream, const TSpoolSection& Section) {
  std::string data(static_cast<size_t>(Section.Size), '\0');
  Stream.Seek(Section.Start, soBeginning);
  if (Section.Size > 0) data.resize(static_cast<size_t>(std::max<int64_t>(Stream.Read(data.data(), Section.Size), 0)));
  return data;
}

// On success the stream is left at the section's first byte, ready for the caller to read the
// returned size. Header is untouched when the result is -1, and a size of 0 is a valid empty
// section.
int64_t SpoolSectionSize(TStream& Stream, int Index, TSpoolHeader& Header) {
  if (Index < 0) return -1;
  const std::vector<TSpoolSection> sections = SpoolSections(Stream);
  if (static_cast<size_t>(Index) >= sections.size()) return -1;
  const TSpoolSection& s = sections[static_cast<size_t>(Index)];
  Header = s.Header;
  Stream.Seek(s.Start, soBeginning);
  return s.Size;
}

int FindSpoolHtmlPage(TStream& Stream) {
  const std::vector<TSpoolSection> sections = SpoolSections(Stream);
  for (size_t i = 0; i < sections.size(); ++i)
    if (sections[i].Header.Kind == SpoolHtmlPage) return static_cast<int>(i);
  return -1;
}

bool ExtractSpoolAttachment(const std::string& SpoolPath, const std::string& Name, std::string& OutPath) {
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(SpoolPath, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception&) {
    return false;
  }
  for (const TSpoolSection& s : SpoolSections(*in)) {
    if (s.Header.Kind != SpoolAttachment || s.Size <= 0) continue;
    in->Seek(s.Start, soBeginning);
    // the stored name ends at its zero byte, inside the section
    std::string stored;
    char c;
    // Counts the bytes of the section not read yet: once the name and its zero byte are taken off,
    // what is left is exactly the file's contents.
    int64_t left = s.Size;
    while (left > 0 && in->Read(&c, 1) == 1) {
      --left;
      if (c == 0) break;
      stored += c;
    }
    if (AnsiUpperCase(stored) != AnsiUpperCase(Name)) continue;
    if (Trim(OutPath).empty() && !Trim(stored).empty()) {
      // a folder of its own: the stored name comes from another workstation
      const std::string dir = MakeTempFolder("zq-spool");
      if (dir.empty()) return false;
      OutPath = dir + "/" + StringReplace(BaseNameOnly(stored), " ", "_", rfReplaceAll);
    }
    if (Exists(OutPath) && access(OutPath.c_str(), W_OK) != 0) return false;
    std::unique_ptr<TFileStream> out;
    try {
      out = std::make_unique<TFileStream>(OutPath, fmCreate);
    } catch (const std::exception&) {
      return false;
    }
    std::vector<char> buffer(128000);
    try {
      while (left > 0) {
        const int64_t n = in->Read(buffer.data(), std::min<int64_t>(left, buffer.size()));
        if (n <= 0) break;
        out->WriteBuffer(buffer.data(), n);
        left -= n;
      }
    } catch (const std::exception&) {
      return false;
    }
    return left == 0;
  }
  return false;
}

// N counts from 1: in "a\3b" item 2 is "b" and item 3 is empty. An empty item and a missing one
// look the same, so a caller that stops at the first empty item does not see what follows it.
std::string SpoolListItem(const std::string& List, int N) {
  size_t start = 0;
  for (int i = 1; i < N; ++i) {
    const size_t sep = List.find('\3', start);
    if (sep == std::string::npos) return {};
    start = sep + 1;
  }
  if (N < 1 || start > List.size()) return {};
  const size_t sep = List.find('\3', start);
  return List.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
}

void TakeTextLine(std::string& Text, bool Html, std::string& Line) {
  size_t cr = std::string::npos, blank = std::string::npos;
  // The scan goes up to index 80, one past the widest line, so a carriage return right after 80
  // characters still ends that line and leaves no empty one behind. A blank counts only below 80:
  // with blanks at 10 and 75 in a long text the line has 75 characters, and the blank is dropped.
  for (size_t i = 0; i < Text.size() && i <= 80; ++i) {
    if (Text[i] == '\r') {
      cr = i;
      break;
    }
    if (Text[i] == ' ' && i < 80) blank = i;
  }
  if (cr != std::string::npos) {
    Line = Text.substr(0, cr);
    Text.erase(0, cr + 1);
  } else if (Text.size() <= 80) {
    // the last line fits as it is: cutting it at a blank would break it for nothing
    Line = Text;
    Text.clear();
  } else if (blank != std::string::npos) {
    Line = Text.substr(0, blank);
    Text.erase(0, blank + 1);
  } else {
    Line = Text.substr(0, 80);
    Text.erase(0, 80);
  }
  if (Text.size() > 10000) Text.resize(10000);
  if (Html) {
    while (!Line.empty() && Line.back() == ' ') Line.pop_back();
    Line += "<br>\r\n";
  } else if (Line.empty()) {
    Line = " ";
  }
}

// Makes a text usable as a file name: *, ? and the byte BF are dropped, while slashes, colons and
// angle brackets become hyphens, so "Pedido 3/4?" gives "Pedido 3-4".
std::string CleanDocumentName(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '*' || c == '?' || c == '\xBF') continue;
    out += (c == '/' || c == '\\' || c == '>' || c == '<' || c == ':') ? '-' : c;
  }
  return out;
}

TSpoolWriter::TSpoolWriter(const std::string& Path) {
  stream_ = new TFileStream(Path, fmCreate);
  stream_->WriteBuffer(SpoolSignature, SignatureSize);
}

// An exception must not leave a destructor, so a failure here is lost; a caller that needs to know
// of it calls Close before.
TSpoolWriter::~TSpoolWriter() {
  try {
    Close();
  } catch (...) {
  }
}

// Next is written as 0 for now and the header's place remembered, because the section's length is
// only known when End runs. Begin and End must therefore come in pairs, with nothing but the
// section's data between them.
void TSpoolWriter::Begin(uint8_t Kind) {
  stream_->Seek(0, soEnd);
  headerAt_ = stream_->Position();
  kind_ = Kind;
  WriteHeader(*stream_, {0, Kind});
}

// The section's end is where the next header would go: a first section of 100 bytes has its header
// at 11, its data from 16 to 115 and gets Next 116. The stream then returns to the end of the
// file.
void TSpoolWriter::End() {
  const int64_t end = stream_->Position();
  stream_->Seek(headerAt_, soBeginning);
  WriteHeader(*stream_, {static_cast<int32_t>(end), kind_});
  stream_->Seek(0, soEnd);
}

void TSpoolWriter::AppendText(uint8_t Kind, const std::string& Text) {
  Begin(Kind);
  for (size_t i = 0; i < Text.size(); i += 4096)
    stream_->WriteBuffer(Text.data() + i, std::min<size_t>(4096, Text.size() - i));
  End();
}

// A file that is not there adds no section and gives false, which WriteSpoolSections uses to end
// its run of numbered page documents. DisplayName is stored only for an attachment.
bool TSpoolWriter::AppendFile(uint8_t Kind, const std::string& Path, const std::string& DisplayName) {
  if (!Exists(Path)) return false;
  TFileStream in(Path, fmOpenRead | fmShareDenyNone);
  Begin(Kind);
  if (Kind == SpoolAttachment) {
    stream_->WriteBuffer(DisplayName.data(), DisplayName.size());
    stream_->WriteBuffer("", 1);
  }
  std::vector<char> buffer(4096);
  for (;;) {
    const int64_t n = in.Read(buffer.data(), buffer.size());
    if (n <= 0) break;
    stream_->WriteBuffer(buffer.data(), n);
  }
  End();
  return true;
}

void TSpoolWriter::Close() {
  if (!stream_) return;
  // End left the last header pointing at the end of the file; 0 marks it as the last of the chain.
  // A second call to Close finds no stream and does nothing.
  if (headerAt_ >= 0) {
    stream_->Seek(headerAt_, soBeginning);
    WriteHeader(*stream_, {0, kind_});
  }
  delete stream_;
  stream_ = nullptr;
}

namespace {

std::string FileNamePart(const std::string& Path) {
  const size_t cut = Path.find_last_of("/\\:");
  return cut == std::string::npos ? Path : Path.substr(cut + 1);
}

std::string ExtensionOf(const std::string& Name) {
  const std::string base = FileNamePart(Name);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : base.substr(dot);
}

std::string TwoDigits(int N) { return (N < 10 ? "0" : "") + IntToStr(N); }
std::string ThreeDigits(int N) { return (N < 10 ? "00" : N < 100 ? "0" : "") + IntToStr(N); }

bool PartExists(const std::string& Path) { return Exists(MapPath(Path)); }

// The printed pages of a message: each enhanced metafile one PDF page of its
// own size, at the screen's 96 pixels an inch.
class TPrintPagesPdf {
 public:
  explicit TPrintPagesPdf(const std::string& P) : Path(P), writer_(QString::fromStdString(P)) {
    writer_.setResolution(96);
    writer_.setCreator("KORVO");
    writer_.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
  }
  void AddPage(const std::string& Emf) {
    TMetafileSize size = MetafileSize(Emf);
    if (size.Width <= 0 || size.Height <= 0) size = {794, 1123};  // A4 at 96 dpi
    // Pixels to points: 794 at 96 an inch are 595.5 points at 72. The size is set before the
    // painter begins or a new page starts, because it takes effect on the page that is opened
    // next.
    writer_.setPageSize(QPageSize(QSizeF(size.Width * 72.0 / 96, size.Height * 72.0 / 96), QPageSize::Point));
    writer_.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!painter_.isActive()) {
      if (!painter_.begin(&writer_)) throw Exception("the PDF of the printed pages could not be started: " + Path);
    } else {
      writer_.newPage();
    }
    // a damaged page is an empty page; the others still go
    try {
      DrawMetafile(painter_, QRectF(0, 0, size.Width, size.Height), Emf);
    } catch (const std::exception&) {
    }
  }
  void Close() {
    // Ending the painter completes the PDF on disk, so this must come before the file is read
    // again for encryption.
    if (painter_.isActive()) painter_.end();
  }
  const std::string Path;

 private:
  // Declared before painter_ and so destroyed after it, since a painter must not outlive the
  // device it paints on.
  QPdfWriter writer_;
  QPainter painter_;
};

// Encrypts the PDF at Path (AES-256) so that it opens without a password and
// may be printed and copied from, but not changed; the owner password is
// random and kept nowhere. Written aside and put in place when whole.
void EncryptPdfForReading(const std::string& Path) {
  std::random_device random;
  std::string owner;
  for (int i = 0; i < 32; ++i) owner += "0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36];
  const std::string aside = Path + ".~en";
  try {
    // QPDF reads from the source while the copy is being written, so the output cannot go to Path
    // itself. Both objects end with this block, before the rename.
    QPDF in;
    in.processFile(Path.c_str());
    QPDFWriter out(in, aside.c_str());
    out.setR6EncryptionParameters("", owner.c_str(), true, true, false, false, false, false, qpdf_r3p_full, true);
    out.write();
  } catch (const std::exception& e) {
    std::remove(aside.c_str());
    throw Exception("the PDF of the printed pages could not be encrypted: " + Path + ": " + e.what());
  }
  if (std::rename(aside.c_str(), Path.c_str()) != 0) {
    std::remove(aside.c_str());
    throw Exception("the PDF of the printed pages could not be encrypted: " + Path);
  }
}

// The body of an RTF message in one column as wide as 80 characters of
// Courier New.
std::string OneColumnBody(std::string Body) {
  if (Body.find("<body style=\"width:") != std::string::npos) return Body;
  const std::string w = IntToStr(CourierLineWidth());
  Body = StringReplace(Body, "<body>",
                       "<body style=\"width:" + w + "px\"><table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" "
                       "width=\"" + w + "\"><tr><td align=\"left\" valign=\"top\" width=\"" + w +
                           "\" style=\"display:inline-block\">",
                       rfReplaceAll);
  return StringReplace(Body, "</body>", "</td></tr></table></body>", rfReplaceAll);
}

}  // namespace

void WriteSpoolSections(const std::string& Path, const TSpoolContent& C) {
  const bool email = C.Medio == 0;
  const std::string first = SpoolListItem(C.Adjuntos, 1);
  // True when the first attachment is an .htm file and there is no second: the text is then stored
  // as plain text to go with it, and the numbered .C pages are left out.
  const bool htmlEmail =
      email && Trim(SpoolListItem(C.Adjuntos, 2)).empty() && LowerCase(first).find(".htm") != std::string::npos;
  // every attachment is there before anything is written
  std::vector<std::pair<std::string, std::string>> attachments;
  for (int n = 1; email; ++n) {
    std::string item = SpoolListItem(C.Adjuntos, n);
    if (item.empty()) break;
    // An item is an optional part up to \4, which is dropped, then the path and, after \2, the
    // name to show. From "x\4C:\a\b.pdf\2Factura" come the path C:\a\b.pdf and, with the path's
    // extension added, the name Factura.pdf.
    if (const size_t four = item.find('\4'); four != std::string::npos) item = item.substr(four + 1);
    const size_t two = item.find('\2');
    const std::string path = two == std::string::npos ? item : item.substr(0, two);
    std::string shown = two == std::string::npos ? FileNamePart(item) : item.substr(two + 1);
    if (ExtensionOf(shown).empty() && !ExtensionOf(path).empty()) shown += ExtensionOf(path);
    // the spool base itself stands for the printed pages (.001 on), which it names
    if (!Trim(C.BaseName).empty() && UpperCase(Trim(path)) == UpperCase(C.BaseName)) continue;
    if (!PartExists(path)) throw Exception("No se encuentra el fichero adjunto " + path);
    attachments.emplace_back(path, shown);
  }

  TSpoolWriter w(Path);
  const std::string text = Trim(C.Texto);
  if (!text.empty()) w.AppendText(htmlEmail ? SpoolPlainText : SpoolRtfText, C.Texto);
  // The saved HTML page is used only when there is no text. pageFlag records that the pages are
  // already stored as a document; the numbered print pages then get a kind that ReadSpoolMessage
  // passes over instead of putting them in the PDF.
  bool pageFlag = text.empty() ? w.AppendFile(SpoolHtmlPage, MapPath(C.BaseName + ".HTM")) : false;
  if (!htmlEmail)
    for (int n = 1; n < 100 && w.AppendFile(SpoolPageDocument, MapPath(C.BaseName + ".C" + TwoDigits(n))); ++n) {
    }
  if (email && w.AppendFile(SpoolPageDocument, MapPath(C.BaseName + ".RTF"))) pageFlag = true;
  for (int n = 1; n < 1000; ++n) {
    const std::string page = C.BaseName + "." + ThreeDigits(n);
    if (!PartExists(page)) break;
    if (n == 1) {
      // the first attachment's display name names the document, else the page file
      std::string shown = FileNamePart(page);
      if (const size_t two = first.find('\2'); two != std::string::npos)
        shown = CleanDocumentName(first.substr(two + 1));
      std::string pdf;
      if (!Trim(C.NomPDF).empty()) {
        pdf = C.NomPDF + ".PDF";
      } else {
        const std::string ext = ExtensionOf(shown);
        pdf = shown.substr(0, shown.size() - ext.size()) + ".PDF";
      }
      w.AppendText(SpoolPdfName, pdf + std::string(1, '\0'));
    }
    w.AppendFile(pageFlag ? SpoolPrintPageNotInPdf : SpoolPrintPage, MapPath(page));
  }
  for (const auto& [path, shown] : attachments) w.AppendFile(SpoolAttachment, MapPath(path), shown);
  // Closed here and not left to the destructor, which would swallow a failure to write the last
  // header.
  w.Close();
}

std::string PlainTextToHtml(const std::string& Text) {
  const bool links = Text.find("href=\"http://") != std::string::npos;
  std::string t;
  // Without the line feeds a line end is a single carriage return, which is what TakeTextLine
  // looks for.
  for (char c : Text)
    if (c != '\n') t += c;
  std::string body;
  if (links) {
    body = StringReplace(t, "\r", "<br>\r", rfReplaceAll);
  } else {
    // a plain text's own "<", ">" and "&" are shown, not read as markup
    std::string escaped;
    for (char c : t) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    std::string line;
    while (!escaped.empty()) {
      TakeTextLine(escaped, true, line);
      body += line;
    }
  }
  // HTML shows a run of blanks as one, so pairs are replaced: three blanks become two fixed ones
  // and a normal one.
  body = StringReplace(body, "  ", "&nbsp;&nbsp;", rfReplaceAll);
  return "<html><head>\r\n<basefont face=\"Courier New\" SIZE=\"2\" COLOR=\"#000000\">\r\n</head>\r\n<body>" + body +
         "\r\n</body></html>\r\n";
}

// The sections are taken in file order, and a later body replaces an earlier one together with the
// pages gathered for it. Page documents wait in pages until the end, while attachments go to Files
// and Names, where equal positions belong together. False means that the file could not be opened
// or holds no section.
bool ReadSpoolMessage(const std::string& SpoolPath, const std::string& TempFolder, TSpoolMessage& M) {
  M = TSpoolMessage();
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(SpoolPath, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception&) {
    return false;
  }
  // the chain walked once: a file of thousands of sections is read in one pass
  const std::vector<TSpoolSection> sections = SpoolSections(*in);
  auto readData = [&](const TSpoolSection& s) { return ReadSpoolSection(*in, s); };
  // the first attachment decides whether a plain text is the HTML file's alternative
  bool firstAttachmentHtml = false;
  for (const TSpoolSection& s : sections) {
    if (s.Header.Kind != SpoolAttachment) continue;
    in->Seek(s.Start, soBeginning);
    std::string name;
    char c;
    for (int64_t left = s.Size; left > 0 && in->Read(&c, 1) == 1 && c != 0; --left) name += c;
    firstAttachmentHtml = LowerCase(name).find(".htm") != std::string::npos;
    break;
  }
  int htmlPage = -1;
  for (size_t i = 0; i < sections.size() && htmlPage < 0; ++i)
    if (sections[i].Header.Kind == SpoolHtmlPage) htmlPage = static_cast<int>(i);
  bool any = false, htmlMet = false, bodyFromRtf = false;
  const std::string picturePrefix = ZQ7GLOB->ProgramCode + "IMG" + std::string(1, ZQ7GLOB->UserLetter);
  const std::string pdfFile = ZQ7GLOB->ProgramCode + "_FXTM" + std::string(1, ZQ7GLOB->UserLetter) + ".PDF";
  std::string pages;  // the page documents' HTML, for the body's end
  std::unique_ptr<TPrintPagesPdf> pdf;
  int pdfIndex = -1;
  int attachmentNumber = 0;
  // When there is an HTML page the pass starts at it, so the sections before it do not enter the
  // message.
  for (size_t i = htmlPage >= 0 ? static_cast<size_t>(htmlPage) : 0; i < sections.size(); ++i) {
    const TSpoolSection& section = sections[i];
    const int64_t size = section.Size;
    in->Seek(section.Start, soBeginning);
    any = true;
    switch (section.Header.Kind) {
      case SpoolPlainText:
        // taken whole: a longer text cut at 128,000 bytes would leave without its end
        pages.clear();
        M.Body = readData(section);
        M.BodyIsPlainText = firstAttachmentHtml;
        if (!firstAttachmentHtml) M.Body = PlainTextToHtml(M.Body);
        break;
      case SpoolHtmlPage:
        pages.clear();
        M.Body = readData(section);
        htmlMet = true;
        break;
      case SpoolPageDocument: {
        if (htmlMet) break;
        const std::string page = readData(section);
        if (page.compare(0, 5, "{\\rtf") != 0) break;
        // the page's pictures are numbered from 100, apart from the body's
        const std::string html = RtfToHtml(page, TempFolder, picturePrefix, 99, M.Files, M.Names);
        const size_t from = html.find("<body>"), to = html.rfind("</body>");
        // gathered and put into the body once: inserted one by one, a body
        // of many pages would be moved once per page
        pages += from == std::string::npos ? html : html.substr(from + 6, to - from - 6);
        break;
      }
      case SpoolPrintPage: {
        const std::string page = readData(section);
        // The PDF is made only if the message has printed pages for it. Its place in Names is kept
        // in pdfIndex, because attachments may be added behind it before the final name is set.
        if (!pdf) {
          pdf = std::make_unique<TPrintPagesPdf>(TempFolder + "/" + pdfFile);
          M.Files.push_back(pdf->Path);
          M.Names.push_back("Documento.PDF");
          pdfIndex = static_cast<int>(M.Files.size()) - 1;
        }
        pdf->AddPage(page);
        break;
      }
      case SpoolRtfText:
        pages.clear();
        M.Body = RtfToHtml(readData(section), TempFolder, picturePrefix, 0, M.Files, M.Names);
        bodyFromRtf = true;
        break;
      case SpoolAttachment: {
        // the display name up to its zero byte, then the file's bytes, read
        // in blocks
        std::string name;
        bool named = false;
        // Copies are numbered, ATT1.TMP, ATT2.TMP, and the stored name goes to Names only, so it
        // has no say in the path and equal names do not collide.
        const std::string copy = TempFolder + "/ATT" + IntToStr(++attachmentNumber) + ".TMP";
        TFileStream out(copy, fmCreate);
        std::vector<char> buffer(128000);
        for (int64_t left = size; left > 0;) {
          const int64_t n = in->Read(buffer.data(), std::min<int64_t>(left, buffer.size()));
          if (n <= 0) break;
          left -= n;
          int64_t from = 0;
          // The name may run past a block, so bytes are added to it until the zero is met. With
          // the zero at index 12 of a full block of 128000, the name has 12 bytes and the 127987
          // from index 13 on are written to the copy.
          if (!named) {
            const char* zero = static_cast<const char*>(std::memchr(buffer.data(), 0, static_cast<size_t>(n)));
            from = zero ? zero - buffer.data() : n;
            name.append(buffer.data(), static_cast<size_t>(from));
            if (zero) {
              named = true;
              ++from;
            }
          }
          if (from < n) out.WriteBuffer(buffer.data() + from, n - from);
        }
        M.Files.push_back(copy);
        M.Names.push_back(name);
        break;
      }
      case SpoolPdfName: {
        std::string name = readData(section);
        M.PdfName = name.substr(0, name.find('\0'));
        break;
      }
      default:
        break;
    }
  }
  if (!pages.empty()) {
    // The pages go in before the last closing tag of the body, or at the end when the body has
    // none.
    const size_t end = M.Body.rfind("</body>");
    if (end == std::string::npos)
      M.Body += pages;
    else
      M.Body.insert(end, pages);
    if (bodyFromRtf) M.Body = OneColumnBody(M.Body);
  }
  if (pdf) {
    pdf->Close();
    if (!M.PdfName.empty()) M.Names[pdfIndex] = M.PdfName;
    // A spool file named without capitals asks for the PDF encrypted (printing and copying allowed).
    const std::string spoolName = FileNamePart(SpoolPath);
    if (std::none_of(spoolName.begin(), spoolName.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      EncryptPdfForReading(pdf->Path);
  }
  return any;
}
