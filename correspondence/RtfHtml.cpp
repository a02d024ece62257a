/*
 * Converts an RTF message body to an HTML page in one pass, writing its pictures to files when a
 * folder is given. Run reads the text and keeps a stack of group states; ControlWord splits off a
 * control word, Word applies it, and Text sends each character where the group's destination wants
 * it. Shown output goes through Raw, which opens the table row, cell, paragraph and span it needs
 * just before writing. A converter holds the state of one text and is meant for a single Run.
 */
#include "correspondence/RtfHtml.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Metafiles.h"

namespace {

// The widest a table's cell is shown, in screen pixels: ten times the page.
constexpr int64_t MaxCellWidth = 8000;

// Raw compares this with the style of the open span, so a new member that affects SpanStyle must
// take part in the equality.
struct TCharState {
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  // The defaults are 12 points, no colour and no font; "plain" returns to them.
  int HalfPoints = 24, Colour = 0, Font = -1;
  bool operator==(const TCharState&) const = default;
};

// An opening brace copies the whole state and a closing brace drops the copy, which is how
// formatting and destination end with their group.
struct TState {
  TCharState Char;
  int Align = 0;  // 0 left, 1 centre, 2 right, 3 justified
  int SkipAfterUnicode = 1;
  // what the group's text is: 0 shown, 1 skipped, 2 font table, 3 colour table, 4 picture,
  // 5 a field's instruction
  int Destination = 0;
  bool InTable = false;  // the paragraph stands in a table's cell
};

// Auto stays true until a red, green or blue word arrives, so an empty colour table entry sets no
// colour.
struct TColour {
  int R = 0, G = 0, B = 0;
  bool Auto = true;
};

class TConverter {
 public:
  TConverter(const std::string& Rtf, const std::string* Folder, const std::string& Prefix, int FirstPicture,
             std::vector<std::string>* Files, std::vector<std::string>* Names)
      : rtf_(Rtf), folder_(Folder), prefix_(Prefix), picture_(FirstPicture), files_(Files), names_(Names) {}

  std::string Run() {
    if (rtf_.compare(0, 5, "{\\rtf") != 0) throw Exception("the message body is not RTF text");
    // This base state lies below the outermost group, so S() has an element even before the first
    // brace.
    stack_.push_back(TState());
    size_t i = 0;
    while (i < rtf_.size()) {
      const char c = rtf_[i];
      if (c == '{') {
        stack_.push_back(stack_.back());
        // The number of an earlier font must not be carried into a new entry, or its name could be
        // overwritten.
        if (stack_.back().Destination == 2) fontNumber_ = -1;
        ++i;
      } else if (c == '}') {
        EndGroup();
        ++i;
      } else if (c == '\\') {
        i = ControlWord(i);
      } else if (c == '\r' || c == '\n') {
        // Line breaks of the RTF source are not text; paragraphs come from control words.
        ++i;
      } else {
        Text(std::string(1, c));
        ++i;
      }
    }
    EndParagraph(false);
    CloseLink();
    EndTable();
    // Bytes 0x80 to 0x9F (the euro sign among them) exist only in Windows-1252.
    bool cp1252 = false;
    // The page head is built after the body because its charset depends on the bytes found there.
    // Characters from the source pass through as single bytes and are not converted.
    for (unsigned char c : html_) cp1252 = cp1252 || (c >= 0x80 && c <= 0x9F);
    return std::string("<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
           (cp1252 ? "windows-1252" : "iso-8859-1") + "\">\r\n</head>\r\n<body>\r\n" + html_ + "</body></html>\r\n";
  }

 private:
  TState& S() { return stack_.back(); }

  void EndGroup() {
    const TState closing = S();
    // Comparing the stack size makes sure the picture's own group is ending, not a group nested in
    // it that inherited the destination. The state must still be on the stack here, as Picture
    // writes through it.
    if (closing.Destination == 4 && stack_.size() == pictDepth_) Picture();
    // The instruction may be spread over inner groups, so its target is worked out only when the
    // group that began it closes.
    if (closing.Destination == 5 && stack_.size() == instDepth_) {
      linkTarget_ = HyperlinkTarget(instruction_);
      instDepth_ = 0;
    }
    if (linkDepth_ > 0 && stack_.size() == linkDepth_) CloseLink();
    if (fieldDepth_ > 0 && stack_.size() == fieldDepth_) {
      linkTarget_.clear();
      fieldDepth_ = 0;
    }
    // This catches a font name whose group ends without ";". After a ";" Text has already stored
    // the name and set the number to -1.
    if (closing.Destination == 2 && fontNumber_ >= 0) {
      std::string name = Trim(fontName_);
      if (!name.empty() && name.back() == ';') name.pop_back();
      fonts_[fontNumber_] = Trim(name);
      fontNumber_ = -1;
    }
    // The base state is never popped, so a surplus closing brace leaves the stack usable.
    if (stack_.size() > 1) stack_.pop_back();
    // a font table entry written without its own group ends at ";"
  }

  // Takes the index of the backslash and returns the index of the first character not yet read,
  // which may lie past the end; the loop in Run stops there.
  size_t ControlWord(size_t i) {
    const size_t start = i + 1;
    if (start >= rtf_.size()) return start;
    const char c = rtf_[start];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      // control symbols
      if (c == '\'') {
        const std::string hex = rtf_.substr(start + 1, 2);
        const int v = static_cast<int>(std::strtol(hex.c_str(), nullptr, 16));
        if (skip_ > 0)
          --skip_;
        else
          Text(std::string(1, static_cast<char>(v)));
        return start + 3;
      }
      if (c == '*') {
        // ignorable groups; inside a picture its properties, not its data
        if (S().Destination == 0 || S().Destination == 4) S().Destination = 1;
        return start + 1;
      }
      if (c == '~') Raw("&nbsp;");
      else if (c == '_') Text("-");
      else if (c == '\\' || c == '{' || c == '}') Text(std::string(1, c));
      else if (c == '\r' || c == '\n') EndParagraph(true);
      return start + 1;
    }
    size_t j = start;
    while (j < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[j]))) ++j;
    const std::string word = rtf_.substr(start, j - start);
    bool hasParam = false;
    int param = 0;
    size_t k = j;
    if (k < rtf_.size() && (rtf_[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf_[k])))) {
      const bool negative = rtf_[k] == '-';
      size_t m = negative ? k + 1 : k;
      // Held within an int however many digits come: a parameter that does
      // not fit is as large as one may be, never a wrapped one.
      int64_t value = 0;
      for (; m < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[m])); ++m)
        value = std::min<int64_t>(value * 10 + (rtf_[m] - '0'), INT32_MAX);
      param = static_cast<int>(negative ? -value : value);
      hasParam = true;
      k = m;
    }
    // One blank after a control word only ends it and is not text; a second blank would be shown.
    if (k < rtf_.size() && rtf_[k] == ' ') ++k;
    Word(word, hasParam, param, k);
    // binary data of a picture
    if (word == "bin" && hasParam && param > 0) {
      // Binary data may contain braces and backslashes, so it is copied and stepped over by its
      // length and never parsed. The step is made in every destination.
      if (S().Destination == 4) pictureBinary_.append(rtf_, k, static_cast<size_t>(param));
      return k + static_cast<size_t>(param);
    }
    return k;
  }

  void Word(const std::string& w, bool HasParam, int Param, size_t) {
    TState& s = S();
    // A switch such as "b" without a number turns the style on, and "b0" turns it off.
    const int on = HasParam ? Param : 1;
    if (s.Destination == 4) {
      if (w == "jpegblip") pictureKind_ = "jpeg";
      else if (w == "pngblip") pictureKind_ = "png";
      else if (w == "wmetafile") pictureKind_ = "wmf";
      else if (w == "emfblip") pictureKind_ = "emf";
      else if (w == "dibitmap" || w == "wbitmap") pictureKind_ = "bmp";
      else if (w == "picwgoal") pictureWidth_ = Param;
      else if (w == "pichgoal") pictureHeight_ = Param;
      else if (w == "picw" && pictureWidth_ <= 0) pictureWidth_ = static_cast<int64_t>(Param) * 1440 / 2540;
      else if (w == "pich" && pictureHeight_ <= 0) pictureHeight_ = static_cast<int64_t>(Param) * 1440 / 2540;
      else if (w == "picscalex") scaleX_ = Param;
      else if (w == "picscaley") scaleY_ = Param;
      return;
    }
    // Inner groups inherit destination 1, so everything nested in these groups is skipped with
    // them.
    static const char* const skipped[] = {"stylesheet", "info",      "header",    "headerl",  "headerr",  "headerf",
                                          "footer",     "footerl",   "footerr",   "footerf",  "listtable",
                                          "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
                                          "colorschememapping", "latentstyles", "datastore", "pgdsctbl", "mmathPr",
                                          "nonshppict", "filetbl", "revtbl", "footnote", "objdata", "bkmkstart",
                                          "bkmkend",    "private",   "fchars", "lchars", "pntxta", "pntxtb"};
    for (const char* name : skipped)
      if (w == name) {
        s.Destination = 1;
        return;
      }
    if (w == "fonttbl") {
      s.Destination = 2;
      return;
    }
    // a field: its instruction read, a link's result shown as the link
    if (s.Destination == 0 && w == "field") {
      // Stack sizes mark the groups of the field, its instruction and its link, so EndGroup can
      // tell when each one ends.
      fieldDepth_ = stack_.size();
      linkTarget_.clear();
      return;
    }
    if (w == "fldinst") {
      // only a shown field's instruction is read; it is never text
      s.Destination = fieldDepth_ > 0 ? 5 : 1;
      if (fieldDepth_ > 0) {
        instDepth_ = stack_.size();
        instruction_.clear();
      }
      return;
    }
    // A link opens only for a target already read and never inside another link, as HTML allows no
    // nested anchors.
    if (w == "fldrslt" && s.Destination == 0 && !linkTarget_.empty() && linkDepth_ == 0) {
      OpenLink();
      return;
    }
    if (w == "colortbl") {
      s.Destination = 3;
      colours_.clear();
      colour_ = TColour();
      return;
    }
    // Word's picture for readers that know it, inside an ignorable group
    if (w == "shppict") {
      // The star before this word has set the group to skipped, so the parent's destination is put
      // back. The picture is then read if the parent is shown, and stays hidden in a skipped one.
      s.Destination = stack_.size() > 1 ? stack_[stack_.size() - 2].Destination : 0;
      return;
    }
    if (w == "pict" && s.Destination == 0) {
      s.Destination = 4;
      // All picture data is cleared here, since these fields are shared by the pictures of the
      // text and would carry over.
      pictDepth_ = stack_.size();
      pictureKind_.clear();
      pictureHex_.clear();
      pictureBinary_.clear();
      pictureWidth_ = pictureHeight_ = 0;
      scaleX_ = scaleY_ = 100;
      return;
    }
    if (s.Destination == 2) {
      if (w == "f") {
        fontNumber_ = Param;
        fontName_.clear();
      }
      return;
    }
    if (s.Destination == 3) {
      if (w == "red") colour_.R = Param, colour_.Auto = false;
      else if (w == "green") colour_.G = Param, colour_.Auto = false;
      else if (w == "blue") colour_.B = Param, colour_.Auto = false;
      return;
    }
    // The words above had to be tested before this return, because some of them lift a group out
    // of the skipped state or start a destination inside it.
    if (s.Destination == 1 || s.Destination == 5) return;
    if (w == "trowd") {
      // a row's properties written after its cells (as Word does) open no new row
      if (rowOpen_) {
        // The edges are cleared because the repeated cellx words would otherwise be added behind
        // the first set and give later cells wrong widths.
        cellEdges_.clear();
        rowBorders_ = false;
      } else {
        StartRow();
      }
      return;
    }
    if (w == "cellx") {
      cellEdges_.push_back(Param);
      return;
    }
    if (w.compare(0, 6, "clbrdr") == 0) {
      // A border word for one cell gives a border to each cell of the row opened after it.
      rowBorders_ = true;
      return;
    }
    if (w == "intbl") {
      s.InTable = true;
      return;
    }
    if (w == "par") EndParagraph(true);
    else if (w == "line") Raw("<br>\r\n");
    else if (w == "page" || w == "sect") EndParagraph(false);
    else if (w == "tab") Raw("&nbsp;&nbsp;&nbsp;&nbsp;");
    else if (w == "cell") EndCell();
    else if (w == "row") EndRow();
    else if (w == "pard") s.Align = 0, s.InTable = false;
    else if (w == "ql") s.Align = 0;
    else if (w == "qc") s.Align = 1;
    else if (w == "qr") s.Align = 2;
    else if (w == "qj") s.Align = 3;
    else if (w == "plain") s.Char = TCharState();
    else if (w == "b") s.Char.Bold = on != 0;
    else if (w == "i") s.Char.Italic = on != 0;
    else if (w == "ul") s.Char.Underline = on != 0;
    else if (w == "ulnone") s.Char.Underline = false;
    else if (w == "strike") s.Char.Strike = on != 0;
    else if (w == "fs") s.Char.HalfPoints = HasParam && Param > 0 ? Param : 24;
    else if (w == "cf") s.Char.Colour = Param;
    else if (w == "f") s.Char.Font = Param;
    else if (w == "uc") s.SkipAfterUnicode = Param;
    else if (w == "u") {
      // RTF writes codes above 32767 as negative numbers: -3913 gives 61623.
      const int code = Param < 0 ? Param + 65536 : Param;
      Raw("&#" + IntToStr(code) + ";");
      // The characters that follow are a substitute for readers without Unicode; Text and the hex
      // branch of ControlWord count them off.
      skip_ = s.SkipAfterUnicode;
    } else if (w == "emdash") Raw("&#8212;");
    else if (w == "endash") Raw("&#8211;");
    else if (w == "bullet") Raw("&#8226;");
    else if (w == "lquote") Raw("&#8216;");
    else if (w == "rquote") Raw("&#8217;");
    else if (w == "ldblquote") Raw("&#8220;");
    else if (w == "rdblquote") Raw("&#8221;");
  }

  // Callers pass one character at a time, which is why a table entry's end can be found by
  // comparing the whole text with ";".
  void Text(const std::string& t) {
    TState& s = S();
    if (s.Destination == 4) {
      for (char c : t)
        if (std::isxdigit(static_cast<unsigned char>(c))) pictureHex_ += c;
      return;
    }
    if (s.Destination == 2) {
      if (t == ";") {
        std::string name = Trim(fontName_);
        if (fontNumber_ >= 0) fonts_[fontNumber_] = name;
        fontNumber_ = -1;
        fontName_.clear();
      } else {
        fontName_ += t;
      }
      return;
    }
    if (s.Destination == 3) {
      if (t == ";") {
        // Each ";" ends an entry, even an empty one, so the index matches the number in "cf". In
        // "{\colortbl;\red255;}" the first ";" makes the automatic entry 0 and red becomes entry
        // 1.
        colours_.push_back(colour_);
        colour_ = TColour();
      }
      return;
    }
    if (s.Destination == 5) {
      instruction_ += t;
      return;
    }
    if (s.Destination != 0) return;
    if (skip_ > 0) {
      // Skipped characters are counted only in shown text, after the other destinations have
      // returned.
      --skip_;
      return;
    }
    std::string out;
    for (char c : t) {
      if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '&') out += "&amp;";
      else if (c == '"') out += "&quot;";
      else out += c;
    }
    Raw(out);
  }

  std::string SpanStyle(const TCharState& c) const {
    std::string style;
    if (c.Bold) style += "font-weight:bold;";
    if (c.Italic) style += "font-style:italic;";
    if (c.Underline || c.Strike)
      style += std::string("text-decoration:") + (c.Underline ? "underline" : "") + (c.Underline && c.Strike ? " " : "") +
               (c.Strike ? "line-through" : "") + ";";
    // Odd half-points keep their half: 21 gives "10.5pt".
    style += "font-size:" + IntToStr(c.HalfPoints / 2) + (c.HalfPoints % 2 ? ".5" : "") + "pt;";
    if (c.Colour > 0 && c.Colour < static_cast<int>(colours_.size()) && !colours_[c.Colour].Auto) {
      // Seven characters and the final zero fill the buffer exactly; the mask with 255 keeps each
      // part at two digits.
      char rgb[8];
      std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", colours_[c.Colour].R & 255, colours_[c.Colour].G & 255,
                    colours_[c.Colour].B & 255);
      style += std::string("color:") + rgb + ";";
    }
    const auto f = fonts_.find(c.Font);
    if (f != fonts_.end() && !f->second.empty()) {
      std::string name;
      // The name goes between single quotes inside a double-quoted attribute, so characters that
      // would end either one are left out.
      for (char ch : f->second)
        if (ch != '\'' && ch != '"' && ch != '<' && ch != '>' && ch != ';') name += ch;
      style += "font-family:'" + name + "';";
    }
    return style;
  }

  // Shown output in the present paragraph and character style.
  void Raw(const std::string& out) {
    if (S().Destination != 0) return;
    if (!inParagraph_) {
      // a paragraph outside the cells ends the table; one inside opens its row and cell
      if (!rowOpen_ && S().InTable) StartRow();
      if (inTable_ && !rowOpen_ && !S().InTable) EndTable();
      if (rowOpen_ && !cellOpen_) OpenCell();
      static const char* const align[] = {"left", "center", "right", "justify"};
      html_ += std::string("<p style=\"margin:0;text-align:") + align[S().Align] + "\">";
      inParagraph_ = true;
      paragraphEmpty_ = true;
    }
    // A span lasts as long as the style stays equal, so runs of single characters share one span.
    if (!spanOpen_ || !(span_ == S().Char)) {
      if (spanOpen_) html_ += "</span>";
      span_ = S().Char;
      html_ += "<span style=\"" + SpanStyle(span_) + "\">";
      spanOpen_ = true;
    }
    html_ += out;
    if (!out.empty()) paragraphEmpty_ = false;
  }

  void EndParagraph(bool Always) {
    // Writing an empty text opens a paragraph that still counts as empty, and it then gets a hard
    // blank so that an empty line keeps its height. In a skipped group Raw opens nothing, hence
    // the second test.
    if (!inParagraph_ && Always) Raw("");
    if (!inParagraph_) return;
    if (paragraphEmpty_) html_ += "&nbsp;";
    if (spanOpen_) html_ += "</span>";
    spanOpen_ = false;
    html_ += "</p>\r\n";
    inParagraph_ = false;
  }

  // The target of a HYPERLINK instruction, empty for any other field.
  static std::string HyperlinkTarget(const std::string& Instruction) {
    const std::string t = Trim(Instruction);
    if (UpperCase(t.substr(0, 9)) != "HYPERLINK") return {};
    std::string rest = Trim(t.substr(9));
    if (!rest.empty() && rest[0] == '"') {
      // For a quoted target the length is end - 1 because the text starts at index 1: with "abc"
      // the closing quote is at 4 and three characters are taken.
      const size_t end = rest.find('"', 1);
      return rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return rest.substr(0, rest.find(' '));
  }

  static std::string Attribute(const std::string& Value) {
    std::string out;
    for (char c : Value) {
      if (c == '"') out += "&quot;";
      else if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else out += c;
    }
    return out;
  }

  void OpenLink() {
    // The paragraph must be open before the anchor so that the anchor lies inside it. The span is
    // closed for the same reason, and the next Raw opens a new one within the link.
    Raw("");
    if (spanOpen_) html_ += "</span>";
    spanOpen_ = false;
    html_ += "<a href=\"" + Attribute(linkTarget_) + "\">";
    linkDepth_ = stack_.size();
  }

  void CloseLink() {
    if (linkDepth_ == 0) return;
    if (spanOpen_) html_ += "</span>";
    spanOpen_ = false;
    html_ += "</a>";
    linkDepth_ = 0;
  }

  void StartRow() {
    CloseLink();
    // Consecutive rows share one table; only the first row opens it, after closing any paragraph
    // standing before it.
    if (!inTable_) {
      EndParagraph(false);
      html_ += "<table cellspacing=\"0\" cellpadding=\"4\">\r\n";
      inTable_ = true;
    }
    cellEdges_.clear();
    rowBorders_ = false;
    cell_ = 0;
    html_ += "<tr>";
    rowOpen_ = true;
  }

  void OpenCell() {
    std::string td = "<td valign=\"top\"";
    const size_t c = static_cast<size_t>(cell_);
    if (c < cellEdges_.size()) {
      // edges are the document's claims: any two ints, no overflow
      const int64_t left = c == 0 ? 0 : cellEdges_[c - 1];
      // Edges are right-hand positions in twips, so a width is the difference of two neighbours.
      // Edges 1440 and 4320 give the second cell 2880 twips, or 192 pixels. Equal or falling edges
      // give 1 pixel.
      const int64_t pixels = (static_cast<int64_t>(cellEdges_[c]) - left) * 96 / 1440;
      td += " width=\"" + IntToStr(static_cast<int>(std::clamp<int64_t>(pixels, 1, MaxCellWidth))) + "\"";
    }
    if (rowBorders_) td += " style=\"border:1px solid #000000\"";
    html_ += td + ">";
    cellOpen_ = true;
  }

  void EndCell() {
    if (!rowOpen_ && S().InTable) StartRow();
    if (!rowOpen_) {
      // A cell mark outside any table only leaves a gap like a tab.
      Raw("&nbsp;&nbsp;&nbsp;&nbsp;");
      return;
    }
    CloseLink();
    if (!cellOpen_) {
      // An empty cell is still written, with a hard blank, so the later cells stay in their
      // columns.
      OpenCell();
      html_ += "&nbsp;";
    }
    EndParagraph(false);
    html_ += "</td>";
    cellOpen_ = false;
    ++cell_;
  }

  void EndRow() {
    if (!rowOpen_) {
      EndParagraph(false);
      return;
    }
    // Text after the last cell mark has opened one more cell, which must be closed before the row.
    if (cellOpen_) EndCell();
    html_ += "</tr>\r\n";
    rowOpen_ = false;
  }

  void EndTable() {
    if (!inTable_) return;
    if (rowOpen_) EndRow();
    html_ += "</table>\r\n";
    inTable_ = false;
  }

  void Picture() {
    if (!files_ || !folder_) return;
    std::string bytes = pictureBinary_;
    // Two digits make a byte, and a single digit left over at the end is ignored.
    for (size_t i = 0; i + 1 < pictureHex_.size(); i += 2)
      bytes += static_cast<char>(std::strtol(pictureHex_.substr(i, 2).c_str(), nullptr, 16));
    if (bytes.empty()) return;
    // The number is raised before use, so FirstPicture is the number before the first picture: 0
    // makes the first one 1.
    ++picture_;
    const bool jpeg = pictureKind_ == "jpeg";
    const std::string ext = jpeg ? ".jpg" : ".jpeg";
    const std::string path = *folder_ + "/" + prefix_ + IntToStr(picture_) + ext;
    int w = 1, h = 1;
    PictureSize(w, h);
    // JPEG data is written as it came; other kinds are drawn or decoded and saved as JPEG.
    if (jpeg) {
      std::ofstream(path, std::ios::binary) << bytes;
    } else {
      QImage image;
      if (pictureKind_ == "wmf" || pictureKind_ == "emf") {
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        try {
          // The painter lives only inside the try block, so it has released the image before the
          // handler fills it.
          QPainter p(&image);
          DrawMetafile(p, QRectF(0, 0, w, h), bytes);
        } catch (const std::exception&) {
          // a picture that cannot be drawn stays empty; the message still goes
          image.fill(Qt::white);
        }
      } else if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
      }
      // JPEG has no transparency, so the image is laid on white first. The temporary painter ends
      // with its statement, before flat is copied.
      if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
      }
      if (!image.save(QString::fromStdString(path), "JPEG"))
        throw Exception("the picture " + IntToStr(picture_) + " of the message could not be written");
    }
    const std::string id = "Imagen" + IntToStr(picture_) + "@Kv";
    // Both lists grow together, so a file and its name share an index. The content id in the name
    // must equal the one after "cid:" in the image tag.
    files_->push_back(path);
    names_->push_back("<" + id + ">\2Imagen" + IntToStr(picture_) + ext);
    // shown in the paragraph where it stands
    TState& s = S();
    const int saved = s.Destination;
    // The group still has the picture destination, in which Raw writes nothing, so it counts as
    // shown for this one call.
    s.Destination = 0;
    Raw("<img src=\"cid:" + id + "\" width=\"" + IntToStr(w) + "\" height=\"" + IntToStr(h) + "\">");
    s.Destination = saved;
  }

  // The picture's size on the page in screen pixels from its size in twips
  // and its scales, within MaxPictureSide a side: a document may declare any
  // size, and the picture is drawn at this one.
  void PictureSize(int& W, int& H) const {
    auto pixels = [](int64_t Twips, int Scale) {
      // A scale of zero or less counts as 100. For example, 1440 twips at scale 50 give 48 pixels,
      // and a missing size gives 1.
      const double scale = Scale > 0 ? Scale : 100;
      return std::max(1.0, static_cast<double>(Twips) * scale / 100.0 * 96.0 / 1440.0);
    };
    const double w = pixels(pictureWidth_, scaleX_), h = pixels(pictureHeight_, scaleY_);
    const double largest = std::max(w, h);
    if (largest <= MaxPictureSide) {
      // whole pixels, cut as they always were
      W = static_cast<int>(w);
      H = static_cast<int>(h);
      return;
    }
    // Both sides shrink by the same factor, so the proportions hold; a very thin side could round
    // to 0 and is kept at 1.
    W = static_cast<int>(std::max(1L, std::lround(w * MaxPictureSide / largest)));
    H = static_cast<int>(std::max(1L, std::lround(h * MaxPictureSide / largest)));
  }

  // Only a reference is kept, so the caller's text must outlive the converter.
  const std::string& rtf_;
  const std::string* folder_;
  std::string prefix_;
  int picture_;
  std::vector<std::string>* files_;
  std::vector<std::string>* names_;
  std::vector<TState> stack_;
  std::string html_;
  // A span is open only within an open paragraph, and EndParagraph closes both.
  bool inParagraph_ = false, paragraphEmpty_ = true, spanOpen_ = false;
  TCharState span_;
  int skip_ = 0;
  std::map<int, std::string> fonts_;
  int fontNumber_ = -1;
  std::string fontName_;
  std::vector<TColour> colours_;
  TColour colour_;
  std::string pictureKind_, pictureHex_, pictureBinary_;
  size_t pictDepth_ = 0;
  // fields, links and tables
  size_t fieldDepth_ = 0, instDepth_ = 0, linkDepth_ = 0;
  std::string instruction_, linkTarget_;
  // An open cell implies an open row, and an open row an open table; the closing methods work from
  // the inside out to keep this so.
  bool inTable_ = false, rowOpen_ = false, cellOpen_ = false, rowBorders_ = false;
  int cell_ = 0;
  std::vector<int> cellEdges_;
  int64_t pictureWidth_ = 0, pictureHeight_ = 0;
  int scaleX_ = 100, scaleY_ = 100;
};

}  // namespace

// Files and Names are added to and not cleared. Throws when the text does not begin as RTF or a
// converted picture cannot be saved.
std::string RtfToHtml(const std::string& Rtf, const std::string& Folder, const std::string& Prefix, int FirstPicture,
                      std::vector<std::string>& Files, std::vector<std::string>& Names) {
  return TConverter(Rtf, &Folder, Prefix, FirstPicture, &Files, &Names).Run();
}

// Without a folder and lists Picture returns at once, so pictures leave no trace in the HTML.
std::string RtfToHtml(const std::string& Rtf) {
  return TConverter(Rtf, nullptr, "", 0, nullptr, nullptr).Run();
}
