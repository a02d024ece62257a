/*
 * Reads page settings and headers out of RTF and writes them back by two routes.
 * DocumentPageLayout walks a parsed tree and fills a layout, which can then be carried into a
 * printer configuration. The prolog functions work on raw text instead: they find words and groups
 * by scanning, return a changed copy and leave their argument alone. Those that add page words, a
 * footer or the letterhead's mark first take out the old ones, so repeating them does not pile up
 * duplicates. Their group search expects the prolog to begin with the document's opening brace,
 * still unclosed at its end.
 */
#include "richtext/ZQ7WPPage.h"

#include <algorithm>
#include <cmath>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The -1 for other characters lets the picture reader skip line breaks between hex digits.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gathers the hex text and the size words in one walk over the group's direct children and works
// out size and bytes afterwards, so the order of the words does not matter.
TWPPicture ReadPicture(const TRtfNode& pict) {
    TWPPicture p;
    int picw = 0, pich = 0, scalex = 100, scaley = 100;
    std::string hex;
    for (const auto& c : pict.Children) {
        if (c->Type == TRtfNode::Text) hex += c->Raw;
        if (c->Type != TRtfNode::Word) continue;
        const std::string w = c->WordName();
        if (w == "pngblip") p.Format = "png";
        else if (w == "jpegblip") p.Format = "jpeg";
        else if (w == "emfblip") p.Format = "emf";
        else if (w == "picwgoal") p.Width = c->Param();
        else if (w == "pichgoal") p.Height = c->Param();
        else if (w == "picw") picw = c->Param();
        else if (w == "pich") pich = c->Param();
        else if (w == "picscalex") scalex = c->Param();
        else if (w == "picscaley") scaley = c->Param();
    }
    // Without a shown size the picture's own (pixels at 96 per inch).
    if (p.Width <= 0) p.Width = picw * 15;
    // At 96 per inch a pixel is 1440 / 96 = 15 twips, so 200 pixels are 3000 twips.
    if (p.Height <= 0) p.Height = pich * 15;
    // The scale is a percentage and applies to either source of the size: 3000 twips at 50 become
    // 1500.
    p.Width = p.Width * scalex / 100;
    p.Height = p.Height * scaley / 100;
    int high = -1;
    for (char ch : hex) {
        const int v = HexValue(ch);
        // The first digit of a pair waits in high across skipped characters, so a byte may be
        // split by a line break. A last digit without a partner is dropped.
        if (v < 0) continue;
        if (high < 0) high = v;
        else {
            p.Bytes += char(high * 16 + v);
            high = -1;
        }
    }
    return p;
}

// The header group's own text (the tree's reader leaves headers out of the
// body's) and its pictures.
void ReadHeader(const TRtfNode& header, TWPHeader& out) {
    for (const auto& c : header.Children) {
        if (c->Type == TRtfNode::Group) {
            if (c->Destination() == "pict") {
                TWPPicture p = ReadPicture(*c);
                // A picture in a format not recognised above, or one without data, is left out, so
                // a header holding nothing else still counts as empty.
                if (!p.Format.empty() && !p.Bytes.empty()) out.Pictures.push_back(std::move(p));
            } else if (c->IsIgnorable() || c->Destination() == "shppict" || c->Destination() == "nonshppict") {
                // \shppict wraps the picture to use, and \nonshppict repeats it for older readers,
                // so only the first is entered. Other ignorable groups, such as a field's
                // instruction, must not end up in the header's text.
                if (c->Destination() == "shppict") ReadHeader(*c, out);
            } else {
                // A plain group only carries formatting, so its text and pictures join the outer
                // ones in reading order.
                TWPHeader inner;
                ReadHeader(*c, inner);
                out.Text += inner.Text;
                for (auto& p : inner.Pictures) out.Pictures.push_back(std::move(p));
            }
        } else if (c->Type == TRtfNode::Text) {
            // Line breaks in the RTF source are layout of the file, not text; real ones come from
            // \par and \line.
            for (char ch : c->Raw)
                if (ch != '\r' && ch != '\n') out.Text += ch;
        } else if (c->Type == TRtfNode::Word && (c->WordName() == "par" || c->WordName() == "line")) {
            out.Text += "\r\n";
        } else if (c->Type == TRtfNode::Symbol) {
            const std::string& r = c->Raw;
            // A \'hh symbol is four characters long and gives one byte in the document's own code
            // page: \'e1 is 14 * 16 + 1 = 225. No conversion to another character set happens
            // here.
            if (r.size() == 4 && r[1] == '\'') out.Text += char(HexValue(r[2]) * 16 + HexValue(r[3]));
            else if (r.size() == 2 && (r[1] == '\\' || r[1] == '{' || r[1] == '}')) out.Text += r[1];
        }
    }
}

// A centimetre is 566.929 twips. The A4 width of 11906 gives 2100 tenths here and 210 in WholeMm;
// rounding to nearest absorbs the inexact twips.
int TenthsOfMm(int twips) { return int(std::lround(twips / 566.929 * 100.0)); }
int WholeMm(int twips) { return int(std::lround(twips / 56.6929)); }

}  // namespace

// The first page's header needs \titlepg and some content; otherwise page 1 shows the common
// header. The reference points into this layout and lives no longer than it does.
const TWPHeader& TWPPageLayout::HeaderOf(int Page) const {
    return Page == 1 && TitlePage && !FirstPage.Empty() ? FirstPage : AllPages;
}

// Looks only at the direct children of the document's outer group. Values the document does not
// give keep the defaults of TWPPageLayout, and a repeated word overrides the earlier one.
TWPPageLayout DocumentPageLayout(const TRtfDocument& rtf) {
    TWPPageLayout page;
    const auto& roots = rtf.Root().Children;
    if (roots.empty()) return page;
    bool any = false;
    for (const auto& n : roots[0]->Children) {
        if (n->Type == TRtfNode::Group) {
            const std::string d = n->Destination();
            if (d == "header" || d == "headerf" || d == "headerl" || d == "headerr") {
                TWPHeader h;
                ReadHeader(*n, h);
                h.Text = Trim(h.Text);
                // The text is copied before h is moved away below. The flag, not an empty Header,
                // marks the first header, so a blank first one is not replaced by a later one.
                if (!any) page.Header = h.Text;
                any = true;
                // Left, right and common headers share AllPages, where the first one with content
                // wins.
                if (d == "headerf") page.FirstPage = std::move(h);
                else if (page.AllPages.Empty()) page.AllPages = std::move(h);
            }
            continue;
        }
        if (n->Type != TRtfNode::Word) continue;
        const std::string w = n->WordName();
        if (w == "landscape") page.Landscape = true;
        else if (w == "titlepg") page.TitlePage = true;
        // The two switches above count without a number; the measures below mean nothing without
        // one.
        if (!n->HasParam()) continue;
        const int v = n->Param();
        if (w == "paperw") page.PaperWidth = v;
        else if (w == "paperh") page.PaperHeight = v;
        else if (w == "margl") page.Left = v;
        else if (w == "margr") page.Right = v;
        else if (w == "margt") page.Top = v;
        else if (w == "margb") page.Bottom = v;
    }
    return page;
}

void CopyRtfPageToPrinterConfig(const TWPPageLayout& Page, TZQ1ConfiguracioImpressora& Config) {
    const int w = WholeMm(Page.PaperWidth), h = WholeMm(Page.PaperHeight);
    // The page's sides whatever way it is turned.
    const int shortSide = std::min(w, h), longSide = std::max(w, h);
    // Whole millimetres make the usual sizes comparable: Letter, 12240 x 15840 twips, rounds to
    // 216 x 279, and Legal, 12240 x 20160, to 216 x 356.
    const bool letter = shortSide == 216 && longSide == 279, legal = shortSide == 216 && longSide == 356;
    if (longSide == 297 && (shortSide == 210 || shortSide == 216)) Config.PaperSize = 9;
    else if (!letter && !legal) Config.PaperSize = 256;
    // Length and width follow the page as declared, not the sorted sides. The check runs before
    // the narrowing to 16 bits, which would otherwise wrap a large side silently; the limit is
    // 6553.5 mm.
    const int length = TenthsOfMm(Page.PaperHeight), width = TenthsOfMm(Page.PaperWidth);
    if (length < 0 || length > 65535 || width < 0 || width > 65535)
        throw ERangeError("Range check error: a page of " + IntToStr(width / 10) + " x " + IntToStr(length / 10) +
                          " mm does not fit the printer's paper words");
    Config.PaperLength = uint16_t(length);
    Config.PaperWidth = uint16_t(width);
    Config.Orientation = Page.Landscape ? 2 : 1;
}

// Three collated copies give three equal passes and three uncollated ones a single pass; a count
// below 1 still prints once. Without chosen pages the pass keeps its full range and Result's page
// numbers stay as the caller left them.
std::vector<TRtfPrintPass> RtfPrintPasses(bool PagesChosen, int From, int To, int Copies, bool Collate,
                                          TRtfPrintResult& Result) {
    TRtfPrintPass pass;
    if (PagesChosen) {
        pass = {From, To};
        Result.FirstPage = From;
        Result.LastPage = To;
    }
    Result.Printed = true;
    return std::vector<TRtfPrintPass>(size_t(Collate ? std::max(1, Copies) : 1), pass);
}

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Removes every "\word" (with its number and one delimiting blank) from text.
std::string WithoutWord(const std::string& text, const std::string& word) {
    std::string out;
    size_t i = 0;
    const std::string key = "\\" + word;
    while (i < text.size()) {
        const size_t at = text.find(key, i);
        if (at == std::string::npos) break;
        size_t e = at + key.size();
        // "\margl" must not take "\marglsxn".
        if (e < text.size() && IsLetter(text[e])) {
            // The longer word is copied through and the search goes on behind it.
            out += text.substr(i, e - i);
            i = e;
            continue;
        }
        // A "\\word" is text, not a word.
        size_t slashes = 0;
        // Backslashes pair up from the left. An odd number before this one makes it the second
        // half of an escaped backslash, while an even number leaves it to start a real control
        // word.
        for (size_t k = at; k > 0 && text[k - 1] == '\\'; --k) ++slashes;
        if (slashes % 2 == 1) {
            out += text.substr(i, e - i);
            i = e;
            continue;
        }
        // The sign, the digits and one blank belong to the control word. A second blank would be
        // text and stays.
        if (e < text.size() && text[e] == '-') ++e;
        while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
        if (e < text.size() && text[e] == ' ') ++e;
        out += text.substr(i, at - i);
        i = e;
    }
    out += text.substr(i);
    return out;
}

// The place of the prolog's top-level group "{\<word>".
bool GroupSpan(const std::string& p, const std::string& word, size_t& from, size_t& to) {
    // Gives the span from the opening brace to one past the closing brace. On false, from and to
    // are untouched.
    const std::string open = "{\\" + word;
    int depth = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        // The character after a backslash is skipped, so escaped braces do not upset the depth.
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '{') {
            ++depth;
            // Depth 2 is directly inside the document's own group. The letter test keeps a search
            // for "header" from stopping at "{\headerf".
            if (depth == 2 && p.compare(i, open.size(), open) == 0 &&
                (i + open.size() >= p.size() || !IsLetter(p[i + open.size()]))) {
                int d = 0;
                for (size_t j = i; j < p.size(); ++j) {
                    if (p[j] == '\\') {
                        ++j;
                        continue;
                    }
                    if (p[j] == '{') ++d;
                    else if (p[j] == '}' && --d == 0) {
                        from = i;
                        to = j + 1;
                        return true;
                    }
                }
                // The group never closes, so there is no span that could be cut out.
                return false;
            }
        } else if (c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

// The old words are removed wherever they stand and the new set goes to the end. It closes with a
// blank, which ends the last control word before the body follows.
std::string WithPageWords(const std::string& Prolog, const TWPPageLayout& Page) {
    std::string p = Prolog;
    for (const char* w : {"paperw", "paperh", "margl", "margr", "margt", "margb", "landscape"}) p = WithoutWord(p, w);
    if (!p.empty() && p.back() != ' ' && p.back() != '}' && p.back() != '\n') p += ' ';
    p += "\\paperw" + IntToStr(Page.PaperWidth) + "\\paperh" + IntToStr(Page.PaperHeight) + "\\margl" +
         IntToStr(Page.Left) + "\\margr" + IntToStr(Page.Right) + "\\margt" + IntToStr(Page.Top) + "\\margb" +
         IntToStr(Page.Bottom) + (Page.Landscape ? "\\landscape " : " ");
    return p;
}

bool HasFooter(const std::string& Prolog) {
    size_t a = 0, b = 0;
    if (!GroupSpan(Prolog, "footer", a, b)) return false;
    TRtfDocument d;
    // "{\footer" is 8 characters, and the length drops the closing brace as well. The contents are
    // parsed as a small document of their own, so that they are read as body text.
    if (!d.Parse("{\\rtf1 " + Prolog.substr(a + 8, b - a - 9) + "}") || d.Root().Children.empty()) return false;
    return !Trim(RtfPlainText(*d.Root().Children[0])).empty();
}

std::string WithoutFooter(const std::string& Prolog) {
    size_t a = 0, b = 0;
    return GroupSpan(Prolog, "footer", a, b) ? Prolog.substr(0, a) + Prolog.substr(b) : Prolog;
}

std::string WithPageNumberFooter(const std::string& Prolog) {
    // A footer already there is replaced, even one with other text. The "1" is only the field's
    // stored result; PAGE yields the real number.
    return WithoutFooter(Prolog) + "{\\footer\\pard\\qc - {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} -\\par}";
}

bool HasHeader(const std::string& Prolog) {
    for (const char* w : {"header", "headerf"}) {
        size_t a = 0, b = 0;
        if (!GroupSpan(Prolog, w, a, b)) continue;
        // The 2 is for the brace and the backslash: 8 characters for "header", 9 for "headerf".
        const size_t skip = std::string(w).size() + 2;
        TRtfDocument d;
        if (d.Parse("{\\rtf1 " + Prolog.substr(a + skip, b - a - skip - 1) + "}") && !d.Root().Children.empty()) {
            const TRtfNode& g = *d.Root().Children[0];
            if (!Trim(RtfPlainText(g)).empty()) return true;
            // A header with just a picture has no plain text, so its RTF is searched for the
            // picture word.
            std::string raw;
            g.Write(raw);
            if (raw.find("\\pict") != std::string::npos) return true;
        }
    }
    return false;
}

// Repeated groups are all removed, with the span looked up anew each time because a cut shifts
// what follows. \titlepg goes too, as no separate first-page header is left for it to switch on.
std::string WithoutHeaders(const std::string& Prolog) {
    std::string p = Prolog;
    for (const char* w : {"header", "headerf"}) {
        size_t a = 0, b = 0;
        while (GroupSpan(p, w, a, b)) p = p.substr(0, a) + p.substr(b);
    }
    return WithoutWord(p, "titlepg");
}

std::string WithLetterheadMark(const std::string& Prolog) {
    return WithoutHeaders(Prolog) + "{\\header\\pard\\qc MEMBRETE\\par}";
}

std::string WithStoredLetterhead(const std::string& Prolog) {
    if (!HasHeader(Prolog)) return Prolog;
    size_t a = 0, b = 0;
    // A first-page header decides the matter by itself, even if it holds only text.
    bool pictures = GroupSpan(Prolog, "headerf", a, b);
    for (const char* w : {"header", "headerf"}) {
        // The search cuts groups from a working copy to reach the next one. The result is built
        // from the untouched Prolog, so a text-only header comes back exactly as it was.
        std::string p = Prolog;
        while (!pictures && GroupSpan(p, w, a, b)) {
            pictures = p.substr(a, b - a).find("\\pict") != std::string::npos;
            p = p.substr(0, a) + p.substr(b);
        }
    }
    return pictures ? WithLetterheadMark(Prolog) : Prolog;
}

TWPPicture RtfPicture(const TRtfNode& Pict) { return ReadPicture(Pict); }
