#include "richtext/windows/RtfTextDocument.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ComponentStreamsText.h"
#include "platform/rtl/SysUtils.h"

namespace {


const std::set<std::string> CharWords = {"b",  "i",     "ul",    "ulnone", "uld",  "ulw",       "uldb", "strike",
                                         "f",  "fs",    "cf",    "cb",     "highlight", "plain", "super", "sub",
                                         "nosupersub", "scaps", "caps", "v", "lang", "outl", "shad", "expnd", "charscalex"};
const std::set<std::string> ParaWords = {"pard", "ql", "qc", "qr", "qj", "li", "ri", "fi", "sa", "sb", "sl", "slmult",
                                         "keep", "keepn", "widctlpar", "nowidctlpar", "s", "ltrpar", "rtlpar", "tx",
                                         "tqr", "tqc", "tqdec", "brdrb", "brdrt", "brdrl", "brdrr", "brdrs", "brdrw",
                                         "box", "shading", "cbpat"};

// A group that opens with a paragraph's reset ("{\\pard ...\\par}", as this
// control writes its paragraphs) or with character words ("{\\b bold}") is
// body text, not a destination.
bool ParagraphGroup(const std::string& FirstWord) {
    static const std::set<std::string> more = {"u",     "uc",    "rtlch", "ltrch", "loch",    "hich",    "dbch",
                                               "af",    "afs",   "ab",    "ai",    "insrsid", "charrsid", "cs"};
    return FirstWord == "pard" || FirstWord == "plain" || CharWords.count(FirstWord) || more.count(FirstWord);
}

// The alignment the paragraph words give (the last of \\ql, \\qc, \\qr, \\qj).
Qt::Alignment AlignmentOf(const std::string& Words) {
    Qt::Alignment a = Qt::AlignLeft;
    for (size_t at = Words.find("\\q"); at != std::string::npos; at = Words.find("\\q", at + 1)) {
        if (at + 3 < Words.size() && std::isalpha(static_cast<unsigned char>(Words[at + 3]))) continue;
        if (at + 2 >= Words.size()) break;
        switch (Words[at + 2]) {
            case 'l': a = Qt::AlignLeft; break;
            case 'c': a = Qt::AlignHCenter; break;
            case 'r': a = Qt::AlignRight; break;
            case 'j': a = Qt::AlignJustify; break;
            default: break;
        }
    }
    return a;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QString FromAnsi(const std::string& s) { return QString::fromUtf8(AnsiToUtf8(s)); }

// The character state of a group: its RTF words and what Qt shows of them.
struct TCharState {
    std::string Raw;
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int VAlign = 0;   // 1 superscript, 2 subscript
    int HalfPoints = 0;
    std::string FontName;
    QTextCharFormat Format() const {
        QTextCharFormat f;
        f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(Italic);
        f.setFontUnderline(Underline);
        if (Strike) f.setFontStrikeOut(true);
        if (VAlign) f.setVerticalAlignment(VAlign == 1 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
        if (HalfPoints > 0) f.setFontPointSize(HalfPoints / 2.0);
        if (!FontName.empty()) f.setFontFamilies(QStringList{FromAnsi(FontName)});
        if (!Raw.empty()) f.setProperty(RtfCharRawProperty, QByteArray::fromStdString(Raw));
        return f;
    }
};

// What a run's RTF character words make of it, read in order as a reader does.
struct TRunLook {
    bool Bold = false, Italic = false, Underline = false, Strike = false;
    int VAlign = 0;
    int HalfPoints = 0;
    int Font = -1;
};

// The control words of Words in order: name and parameter (HasParam false: none).
struct TWordToken {
    std::string Name;
    bool HasParam = false;
    int Param = 0;
    size_t From = 0, To = 0;
};

std::vector<TWordToken> WordTokens(const std::string& Words) {
    std::vector<TWordToken> out;
    for (size_t k = 0; k < Words.size();) {
        if (Words[k] != '\\') { ++k; continue; }
        TWordToken t;
        t.From = k++;
        while (k < Words.size() && std::isalpha(static_cast<unsigned char>(Words[k]))) t.Name += Words[k++];
        const size_t digits = k;
        if (k < Words.size() && Words[k] == '-') ++k;
        while (k < Words.size() && std::isdigit(static_cast<unsigned char>(Words[k]))) ++k;
        if (k > digits && !(k == digits + 1 && Words[digits] == '-')) {
            t.HasParam = true;
            t.Param = int(StrToIntDef(Words.substr(digits, k - digits), 0));
        }
        if (k < Words.size() && Words[k] == ' ') ++k;
        t.To = k;
        if (t.Name.empty()) ++k, t.To = k;
        out.push_back(t);
    }
    return out;
}

TRunLook LookOfWords(const std::string& Words) {
    TRunLook l;
    for (const TWordToken& t : WordTokens(Words)) {
        const bool on = !t.HasParam || t.Param != 0;
        if (t.Name == "plain") l = TRunLook{};
        else if (t.Name == "b") l.Bold = on;
        else if (t.Name == "i") l.Italic = on;
        else if (t.Name == "ul" || t.Name == "uld" || t.Name == "ulw" || t.Name == "uldb") l.Underline = on;
        else if (t.Name == "ulnone") l.Underline = false;
        else if (t.Name == "strike") l.Strike = on;
        else if (t.Name == "super") l.VAlign = 1;
        else if (t.Name == "sub") l.VAlign = 2;
        else if (t.Name == "nosupersub") l.VAlign = 0;
        else if (t.Name == "fs" && t.HasParam) l.HalfPoints = t.Param;
        else if (t.Name == "f" && t.HasParam) l.Font = t.Param;
    }
    return l;
}

// The document's fonts by number, from its table of fonts ("{\\fonttbl{\\f0\\fswiss Arial;}...}").
std::map<int, std::string> FontTableOf(const std::string& Prolog) {
    std::map<int, std::string> fonts;
    const size_t at = Prolog.find("{\\fonttbl");
    if (at == std::string::npos) return fonts;
    TRtfDocument d;
    if (!d.Parse("{\\rtf1 " + Prolog.substr(at) + "}")) return fonts;
    std::function<const TRtfNode*(const TRtfNode&)> find = [&find](const TRtfNode& g) -> const TRtfNode* {
        for (const auto& c : g.Children)
            if (c->Type == TRtfNode::Group) {
                if (c->Destination() == "fonttbl") return c.get();
                if (const TRtfNode* in = find(*c)) return in;
            }
        return nullptr;
    };
    const TRtfNode* table = find(d.Root());
    if (!table) return fonts;
    auto entry = [&fonts](const std::vector<const TRtfNode*>& nodes) {
        int number = -1;
        std::string name;
        for (const TRtfNode* n : nodes) {
            if (n->Type == TRtfNode::Word && n->WordName() == "f" && n->HasParam() && number < 0) number = n->Param();
            else if (n->Type == TRtfNode::Text) name += n->Raw;
        }
        const size_t semi = name.find(';');
        if (semi != std::string::npos) name.resize(semi);
        name = Trim(name);
        if (number >= 0 && !name.empty()) fonts[number] = name;
    };
    std::vector<const TRtfNode*> loose;
    for (const auto& c : table->Children) {
        if (c->Type == TRtfNode::Group) {
            std::vector<const TRtfNode*> nodes;
            for (const auto& n : c->Children) nodes.push_back(n.get());
            entry(nodes);
        } else {
            // The old form: fonts one after another, each ended by ";".
            loose.push_back(c.get());
            if (c->Type == TRtfNode::Text && c->Raw.find(';') != std::string::npos) {
                entry(loose);
                loose.clear();
            }
        }
    }
    return fonts;
}

// The document's fonts while it is written: those it had and those the
// editor's boxes brought in, added to its table.
struct TFontTable {
    std::map<int, std::string> Fonts;
    std::vector<int> Added;
    int Index(const std::string& Name) {
        for (const auto& [n, f] : Fonts)
            if (UpperCase(f) == UpperCase(Name)) return n;
        const int n = Fonts.empty() ? 0 : Fonts.rbegin()->first + 1;
        Fonts[n] = Name;
        Added.push_back(n);
        return n;
    }
    // The prolog with the added fonts at the end of its table.
    std::string Prolog(const std::string& Old) const {
        if (Added.empty()) return Old;
        std::string entries;
        for (int n : Added) entries += "{\\f" + IntToStr(n) + "\\fnil " + RtfEscape(Fonts.at(n)) + ";}";
        const size_t at = Old.find("{\\fonttbl");
        if (at == std::string::npos) {
            size_t head = Old.find("\\rtf1");
            head = head == std::string::npos ? std::min<size_t>(1, Old.size()) : head + 6;
            return Old.substr(0, head) + "{\\fonttbl" + entries + "}" + Old.substr(head);
        }
        int depth = 0;
        for (size_t k = at; k < Old.size(); ++k) {
            if (Old[k] == '\\') { ++k; continue; }
            if (Old[k] == '{') ++depth;
            else if (Old[k] == '}' && --depth == 0) return Old.substr(0, k) + entries + Old.substr(k);
        }
        return Old;
    }
};

// The run's character words: those it was read with, and after them the
// words that give it what was changed in the editor (bold, italic, underline,
// strike-out, superscript or subscript, size, font). A run as read keeps its words.
std::string RunWords(const QTextCharFormat& Cf, TFontTable* Fonts) {
    std::string words = Cf.property(RtfCharRawProperty).toByteArray().toStdString();
    const TRunLook was = LookOfWords(words);
    std::string more;
    const bool bold = Cf.fontWeight() >= QFont::DemiBold;
    if (bold != was.Bold) more += bold ? "\\b" : "\\b0";
    if (Cf.fontItalic() != was.Italic) more += Cf.fontItalic() ? "\\i" : "\\i0";
    // A link's underline is the link's own.
    if (!Cf.isAnchor() && Cf.fontUnderline() != was.Underline) more += Cf.fontUnderline() ? "\\ul" : "\\ulnone";
    if (Cf.fontStrikeOut() != was.Strike) more += Cf.fontStrikeOut() ? "\\strike" : "\\strike0";
    const int valign = Cf.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                       : Cf.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                                     : 0;
    if (valign != was.VAlign) more += valign == 1 ? "\\super" : valign == 2 ? "\\sub" : "\\nosupersub";
    double real = Cf.property(RtfRealSizeProperty).toDouble();
    if (real <= 0 && Cf.hasProperty(QTextFormat::FontPointSize)) real = Cf.fontPointSize();
    const int half = int(std::lround(real * 2));
    if (half > 0 && half != was.HalfPoints) more += "\\fs" + IntToStr(half);
    if (Fonts && (Cf.hasProperty(QTextFormat::FontFamilies) || Cf.hasProperty(QTextFormat::FontFamily))) {
        QString family = Cf.fontFamilies().toStringList().value(0);
        if (family.isEmpty()) family = Cf.property(QTextFormat::FontFamily).toString();
        const std::string name = Utf8ToAnsi(family.toStdString());
        const auto known = Fonts->Fonts.find(was.Font);
        if (!name.empty() && (known == Fonts->Fonts.end() || UpperCase(known->second) != UpperCase(name)))
            more += "\\f" + IntToStr(Fonts->Index(name));
    }
    if (!more.empty())
        while (!words.empty() && words.back() == ' ') words.pop_back();
    return words + more;
}

// Paragraph words: those read, with the alignment the editor gives the
// paragraph now when it was changed.
std::string ParaWordsOf(const QTextBlock& B) {
    std::string para = B.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
    const Qt::Alignment a = B.blockFormat().alignment();
    const Qt::Alignment now = (a & Qt::AlignHCenter)                          ? Qt::AlignHCenter
                              : (a & Qt::AlignJustify)                        ? Qt::AlignJustify
                              : (a & (Qt::AlignRight | Qt::AlignTrailing)) && !(a & Qt::AlignLeft) ? Qt::AlignRight
                                                                              : Qt::AlignLeft;
    if (now != AlignmentOf(para)) {
        std::string kept;
        size_t from = 0;
        for (const TWordToken& t : WordTokens(para))
            if (t.Name == "ql" || t.Name == "qc" || t.Name == "qr" || t.Name == "qj") {
                kept += para.substr(from, t.From - from);
                from = t.To;
            }
        kept += para.substr(from);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        if (kept.empty()) kept = "\\pard";
        para = kept + (now == Qt::AlignHCenter ? "\\qc" : now == Qt::AlignJustify ? "\\qj" : now == Qt::AlignRight ? "\\qr" : "\\ql");
    }
    if (para.empty()) para = "\\pard";
    return para;
}

// A paragraph of a list: its number or bullet as list text, and the list's
// words, as word processors without list tables read them.
std::string ListPrefix(const QTextBlock& B) {
    const QTextList* list = B.textList();
    if (!list) return {};
    const QTextListFormat::Style style = list->format().style();
    const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                        style == QTextListFormat::ListSquare;
    if (bullet) return "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent360{\\pntxtb\\'95}}";
    const std::string n = IntToStr(list->itemNumber(B) + 1);
    return "{\\pntext " + n + ".\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnstart1\\pnindent360{\\pntxta.}}";
}

// A list's paragraph stands in from the margin, its number hanging.
std::string ListParaWords(const std::string& Para) {
    for (const TWordToken& t : WordTokens(Para))
        if (t.Name == "li") return Para;
    std::string words = Para;
    while (!words.empty() && words.back() == ' ') words.pop_back();
    return words + "\\fi-360\\li720";
}

// Text of a run of nodes as it shows: groups by the tree's own reader, cells
// apart by a bar.
std::string ShownText(const std::vector<std::unique_ptr<TRtfNode>>& nodes, size_t from, size_t to) {
    std::string out;
    int skip = 0;
    for (size_t k = from; k < to; ++k) {
        const TRtfNode& n = *nodes[k];
        switch (n.Type) {
        case TRtfNode::Group: {
            if ((n.Destination().empty() || ParagraphGroup(n.Destination())) && !n.IsIgnorable())
                out += ShownText(n.Children, 0, n.Children.size());
            else if (n.Destination() == "field")
                out += RtfPlainText(n);
            break;
        }
        case TRtfNode::Text:
            for (char c : n.Raw)
                if (c != '\r' && c != '\n') {
                    if (skip > 0) { --skip; continue; }
                    out += c;
                }
            break;
        case TRtfNode::Symbol:
            if (skip > 0) { --skip; break; }
            if (n.Raw.size() == 4 && n.Raw[1] == '\'') {
                const int h = Hex(n.Raw[2]), l = Hex(n.Raw[3]);
                if (h >= 0 && l >= 0) out += char(h * 16 + l);
            } else if (n.Raw.size() == 2 && (n.Raw[1] == '\\' || n.Raw[1] == '{' || n.Raw[1] == '}')) {
                out += n.Raw[1];
            }
            break;
        case TRtfNode::Word: {
            const std::string w = n.WordName();
            if (w == "cell") out += " | ";
            else if (w == "tab") out += '\t';
            else if (w == "u" && n.HasParam()) {
                const int32_t cp = n.Param();
                out += StreamText::CodePointToAnsi(char32_t(cp < 0 ? cp + 65536 : cp));
                skip = 1;
            }
            break;
        }
        }
    }
    // No bar after the last cell.
    while (out.size() >= 3 && out.compare(out.size() - 3, 3, " | ") == 0) out.resize(out.size() - 3);
    return out;
}


// ---- tables -----------------------------------------------------------------
// A table is kept as the RTF of its rows; its cells are shown in a QTextTable
// and a cell whose text was changed has its text replaced in that RTF alone.

// Block: the empty paragraph Qt keeps before a table, not the document's.
constexpr int RtfTableGapProperty = 0x100104;

bool HasCellWords(const TRtfNode& g) {
    for (const auto& c : g.Children) {
        if (c->Type == TRtfNode::Word) {
            const std::string w = c->WordName();
            if (w == "cell" || w == "row") return true;
        } else if (c->Type == TRtfNode::Group && !c->IsIgnorable() && HasCellWords(*c)) {
            return true;
        }
    }
    return false;
}

// A node of a table's RTF with its place in the text: cell and row ends, and
// the text every other node shows.
struct TTableAtom {
    size_t From = 0, To = 0;
    const TRtfNode* Parent = nullptr;
    int Kind = 0;   // 1 \cell, 2 \row
    bool Field = false;
    std::string Text;
};

void FlattenTable(const TRtfNode& g, size_t& pos, std::vector<TTableAtom>& out, int& skip) {
    for (const auto& c : g.Children) {
        if (c->Type == TRtfNode::Group && !c->IsIgnorable() && HasCellWords(*c)) {
            pos += c->Raw.size();
            FlattenTable(*c, pos, out, skip);
            if (c->Closed) ++pos;
            continue;
        }
        std::string w;
        c->Write(w);
        TTableAtom a;
        a.From = pos;
        a.To = pos + w.size();
        a.Parent = &g;
        pos = a.To;
        switch (c->Type) {
        case TRtfNode::Group:
            a.Field = c->Destination() == "field";
            if (!c->IsIgnorable())
                for (char ch : RtfPlainText(*c))
                    if (ch != '\r' && ch != '\n') a.Text += ch;
            break;
        case TRtfNode::Text:
            for (char ch : c->Raw) {
                if (ch == '\r' || ch == '\n') continue;
                if (skip > 0) { --skip; continue; }
                a.Text += ch;
            }
            break;
        case TRtfNode::Symbol:
            if (skip > 0) { --skip; break; }
            if (c->Raw.size() == 4 && c->Raw[1] == '\'') {
                const int h = Hex(c->Raw[2]), l = Hex(c->Raw[3]);
                if (h >= 0 && l >= 0) a.Text += char(h * 16 + l);
            } else if (c->Raw.size() == 2 && (c->Raw[1] == '\\' || c->Raw[1] == '{' || c->Raw[1] == '}')) {
                a.Text += c->Raw[1];
            } else if (c->Raw == "\\~") {
                a.Text += '\xA0';
            }
            break;
        case TRtfNode::Word: {
            const std::string name = c->WordName();
            if (name == "cell") a.Kind = 1;
            else if (name == "row") a.Kind = 2;
            else if (name == "tab") a.Text = "\t";
            else if (name == "u" && c->HasParam()) {
                const int32_t cp = c->Param();
                a.Text = StreamText::CodePointToAnsi(char32_t(cp < 0 ? cp + 65536 : cp));
                skip = 1;
            }
            break;
        }
        }
        out.push_back(std::move(a));
    }
}

struct TTableCell {
    std::vector<TTableAtom> Texts;   // the nodes that show the cell's text
    size_t InsertAt = 0;             // where text goes into an empty cell
    std::string Shown;
    int Merge = 0;                   // 1 first of joined cells (\clmgf), 2 joined to the one before (\clmrg)
};
using TTableRows = std::vector<std::vector<TTableCell>>;

// A cell's definition in a row's RTF: where its \cellx stands, and its
// join word (\clmgf, \clmrg) when it has one.
struct TCellDefinition {
    size_t CellxAt = 0;
    size_t MergeFrom = 0, MergeTo = 0;
    int Merge = 0;
};

// Where a row stands in the table's RTF: from its first node to the end of
// its \row, and the row-definition words (\trowd ... \cellx) met on the way.
// Word processors may define a row twice (before and after its cells): each
// definition is kept.
struct TTableRowSpan {
    size_t From = 0, To = 0;
    std::string Definition;
    std::vector<std::vector<TCellDefinition>> Cells;
};

bool RowDefinitionWord(const std::string& Name) {
    return Name.rfind("tr", 0) == 0 || Name.rfind("cl", 0) == 0 || Name.rfind("brdr", 0) == 0 || Name == "cellx";
}

// The rows and cells of a table's RTF, with the places of their text in it.
TTableRows ParseTableRows(const std::string& Raw, std::vector<TTableRowSpan>* Spans = nullptr) {
    static const std::string open = "{\\rtf1 ";
    TRtfDocument d;
    TTableRows rows;
    if (!d.Parse(open + Raw + "}") || d.Root().Children.empty()) return rows;
    const TRtfNode& top = *d.Root().Children[0];
    std::vector<TTableAtom> atoms;
    size_t pos = top.Raw.size();
    int skip = 0;
    FlattenTable(top, pos, atoms, skip);
    std::vector<TTableCell> row;
    TTableCell cell;
    TTableRowSpan span;
    TCellDefinition pending;
    bool spanStarted = false;
    for (TTableAtom& a : atoms) {
        if (a.From < open.size()) continue;   // the document's own word
        a.From -= open.size();
        a.To -= open.size();
        if (!spanStarted) {
            span = TTableRowSpan{};
            span.From = a.From;
            spanStarted = true;
        }
        if (a.Kind == 0 && a.Text.empty() && a.To > a.From && Raw[a.From] == '\\') {
            const std::string word = Raw.substr(a.From, a.To - a.From);
            size_t e = 1;
            while (e < word.size() && std::isalpha(static_cast<unsigned char>(word[e]))) ++e;
            const std::string name = word.substr(1, e - 1);
            if (RowDefinitionWord(name)) {
                if (name == "trowd") {
                    span.Definition.clear();
                    span.Cells.emplace_back();
                    pending = TCellDefinition{};
                }
                span.Definition += word;
                if (name == "clmgf" || name == "clmrg") {
                    pending.Merge = name == "clmgf" ? 1 : 2;
                    pending.MergeFrom = a.From;
                    pending.MergeTo = a.To;
                } else if (name == "cellx") {
                    if (span.Cells.empty()) span.Cells.emplace_back();
                    pending.CellxAt = a.From;
                    span.Cells.back().push_back(pending);
                    pending = TCellDefinition{};
                }
            }
        }
        if (a.Kind == 1) {
            cell.InsertAt = a.From;
            row.push_back(std::move(cell));
            cell = TTableCell{};
        } else if (a.Kind == 2) {
            if (!row.empty()) {
                if (!span.Cells.empty())
                    for (size_t c = 0; c < row.size() && c < span.Cells.front().size(); ++c)
                        row[c].Merge = span.Cells.front()[c].Merge;
                rows.push_back(std::move(row));
                span.To = a.To;
                if (Spans) Spans->push_back(span);
            }
            spanStarted = false;
            row.clear();
            cell = TTableCell{};
        } else if (!a.Text.empty()) {
            cell.Shown += a.Text;
            cell.Texts.push_back(a);
        }
    }
    if (!row.empty()) {
        if (!span.Cells.empty())
            for (size_t c = 0; c < row.size() && c < span.Cells.front().size(); ++c)
                row[c].Merge = span.Cells.front()[c].Merge;
        rows.push_back(std::move(row));
        span.To = Raw.size();
        if (Spans) Spans->push_back(span);
    }
    return rows;
}

// The RTF of what a cell shows now: its paragraphs, each run with its words.
std::string CellRtf(const QTextTableCell& Cell);

// The RTF of a cell's text whose fields were typed around: each field whose
// text is still there is kept as it was; a field typed over is gone.
std::string CellRtfKeepingFields(const QString& Now, const std::vector<TTableAtom>& Texts, const std::string& Raw);

// The text a cell shows, paragraphs apart by a line feed.
QString CellText(const QTextTableCell& Cell) {
    QString out;
    bool first = true;
    for (auto it = Cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        if (!first) out += '\n';
        first = false;
        out += b.text();
    }
    return out;
}

int TableColumns(const TTableRows& Rows) {
    size_t n = 1;
    for (const auto& r : Rows) n = std::max(n, r.size());
    return int(n);
}

// The table at Cursor (in a block of its own), its cells filled; Cursor ends
// in the block after it.
QTextTable* PutTable(QTextCursor& Cursor, int Island, const std::string& Raw) {
    const TTableRows rows = ParseTableRows(Raw);
    QTextTableFormat tf;
    tf.setProperty(RtfIslandProperty, Island);
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(Qt::gray);
    tf.setBorderCollapse(true);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // Qt keeps an empty paragraph before a table put at a paragraph's start:
    // the table goes at the end of the paragraph before it, or the empty one
    // is marked as the table's own and not written.
    bool gap = false;
    if (Cursor.atBlockStart() && Cursor.block().length() == 1) {
        const QTextBlock before = Cursor.block().previous();
        if (before.isValid() && !QTextCursor(before).currentTable()) Cursor.deletePreviousChar();
        else gap = true;
    }
    QTextTable* table = Cursor.insertTable(std::max<int>(1, int(rows.size())), TableColumns(rows), tf);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            QTextCursor cc = table->cellAt(int(r), int(c)).firstCursorPosition();
            cc.insertText(FromAnsi(rows[r][c].Shown), QTextCharFormat());
        }
        // Cells joined in the file are shown as one.
        for (size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c].Merge != 1) continue;
            size_t n = 1;
            while (c + n < rows[r].size() && rows[r][c + n].Merge == 2) ++n;
            if (n > 1) table->mergeCells(int(r), int(c), 1, int(n));
        }
        // A row of fewer cells than the table: its last cell takes the rest,
        // so that nothing is typed into a cell the row does not have.
        const int cells = int(rows[r].size());
        if (cells > 0 && cells < table->columns()) {
            const int last = table->cellAt(int(r), cells - 1).column();
            table->mergeCells(int(r), last, 1, table->columns() - last);
        }
    }
    if (gap) {
        QTextCursor before(Cursor.document());
        before.setPosition(table->firstPosition() - 1);
        QTextBlockFormat bf = before.blockFormat();
        bf.setProperty(RtfTableGapProperty, true);
        before.setBlockFormat(bf);
    }
    Cursor = table->lastCursorPosition();
    Cursor.movePosition(QTextCursor::NextBlock);
    return table;
}

struct TTextEdit {
    size_t From, To;
    std::string Text;
};

// The edits that put Text in place of what Cell shows.
void CellEdits(const TTableCell& Cell, const std::string& Text, std::vector<TTextEdit>& Edits) {
    if (Cell.Texts.empty()) {
        Edits.push_back({Cell.InsertAt, Cell.InsertAt, Text});
        return;
    }
    bool oneGroup = true;
    for (const TTableAtom& a : Cell.Texts) oneGroup = oneGroup && a.Parent == Cell.Texts.front().Parent;
    if (oneGroup) {
        Edits.push_back({Cell.Texts.front().From, Cell.Texts.back().To, Text});
        return;
    }
    // Text spread over groups: each piece emptied, the new text in the last one's place.
    for (size_t k = 0; k < Cell.Texts.size(); ++k)
        Edits.push_back({Cell.Texts[k].From, Cell.Texts[k].To, k + 1 == Cell.Texts.size() ? Text : ""});
}

std::string ApplyEdits(std::string Text, std::vector<TTextEdit> Edits, size_t Offset = 0) {
    std::sort(Edits.begin(), Edits.end(), [](const TTextEdit& a, const TTextEdit& b) { return a.From > b.From; });
    for (const TTextEdit& e : Edits) Text.replace(e.From - Offset, e.To - e.From, e.Text);
    return Text;
}

// Braces that open and close in order, escaped ones aside.
bool BalancedBraces(const std::string& Text) {
    int depth = 0;
    for (size_t k = 0; k < Text.size(); ++k) {
        if (Text[k] == '\\') ++k;
        else if (Text[k] == '{') ++depth;
        else if (Text[k] == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// A cell of Table's row R that lies under the cell before it (joined to it).
bool CoveredCell(const QTextTable& Table, int R, int C) { return Table.cellAt(R, C).column() != C; }

// The join words of Table's row R written into the definitions of Span, a
// row of Cells cells: a cell spanning columns takes \clmgf, the cells under
// it \clmrg (each before its \cellx), the others none.
void MergeEdits(const QTextTable& Table, int R, size_t Cells, const TTableRowSpan& Span, const std::string& Raw,
                std::vector<TTextEdit>& Edits) {
    for (const auto& defs : Span.Cells)
        for (size_t c = 0; c < defs.size() && c < Cells && int(c) < Table.columns(); ++c) {
            const QTextTableCell shown = Table.cellAt(R, int(c));
            int wanted = 0;
            if (CoveredCell(Table, R, int(c))) wanted = 2;
            else if (shown.columnSpan() > 1 && c + 1 < Cells) wanted = 1;
            const TCellDefinition& d = defs[c];
            if (d.Merge == wanted) continue;
            std::string word = wanted == 1 ? "\\clmgf" : wanted == 2 ? "\\clmrg" : "";
            if (d.Merge == 0) {
                Edits.push_back({d.CellxAt, d.CellxAt, word});
            } else {
                if (!word.empty() && Raw[d.MergeTo - 1] == ' ') word += ' ';
                Edits.push_back({d.MergeFrom, d.MergeTo, word});
            }
        }
}

// A row added below the table: a copy of Template's row (its widths, borders
// and cell paragraphs) with Texts in its cells and Joins in its definition.
// A row whose RTF cannot be cut out whole gives its definition words and
// plain cells.
std::string CopiedRow(const std::string& Raw, const std::vector<TTableCell>& Template, const TTableRowSpan& Span,
                      const std::vector<std::string>& Texts, const std::vector<TTextEdit>& Joins) {
    std::vector<TTextEdit> edits = Joins;
    for (size_t c = 0; c < Template.size(); ++c) CellEdits(Template[c], c < Texts.size() ? Texts[c] : "", edits);
    const std::string row = ApplyEdits(Raw.substr(Span.From, Span.To - Span.From), edits, Span.From);
    if (BalancedBraces(row) && row.find("\\trowd") != std::string::npos) return row;
    std::string out = Span.Definition.rfind("\\trowd", 0) == 0 ? Span.Definition : "\\trowd" + Span.Definition;
    out += "\\pard\\intbl ";
    for (size_t c = 0; c < Template.size(); ++c) out += "{" + (c < Texts.size() ? Texts[c] : "") + "}\\cell ";
    return out + "\\row";
}

// The table's RTF with the text of every changed cell put in place, and the
// rows added below it written as copies of its last row.
std::string TableRtf(const QTextTable& Table, const std::string& Raw) {
    std::vector<TTableRowSpan> spans;
    const TTableRows rows = ParseTableRows(Raw, &spans);
    std::vector<TTextEdit> edits;
    for (size_t r = 0; r < rows.size() && int(r) < Table.rows(); ++r)
        for (size_t c = 0; c < rows[r].size() && int(c) < Table.columns(); ++c) {
            const TTableCell& cell = rows[r][c];
            const QTextTableCell shown = Table.cellAt(int(r), int(c));
            if (CoveredCell(Table, int(r), int(c))) {
                // Its text went to the cell it was joined to.
                if (!cell.Shown.empty()) CellEdits(cell, "", edits);
                continue;
            }
            if (CellText(shown) == FromAnsi(cell.Shown)) continue;
            bool fields = false;
            for (const TTableAtom& a : cell.Texts) fields = fields || a.Field;
            CellEdits(cell, fields ? CellRtfKeepingFields(CellText(shown), cell.Texts, Raw) : CellRtf(shown), edits);
        }
    if (spans.size() == rows.size())
        for (size_t r = 0; r < rows.size() && int(r) < Table.rows(); ++r)
            MergeEdits(Table, int(r), rows[r].size(), spans[r], Raw, edits);
    std::string out = ApplyEdits(Raw, edits);
    if (rows.empty() || spans.size() != rows.size()) return out;
    for (int r = int(rows.size()); r < Table.rows(); ++r) {
        std::vector<std::string> texts;
        for (size_t c = 0; c < rows.back().size() && int(c) < Table.columns(); ++c)
            texts.push_back(CoveredCell(Table, r, int(c)) ? std::string() : CellRtf(Table.cellAt(r, int(c))));
        std::vector<TTextEdit> joins;
        MergeEdits(Table, r, rows.back().size(), spans.back(), Raw, joins);
        out += "\r\n" + CopiedRow(Raw, rows.back(), spans.back(), texts, joins);
    }
    return out;
}

// The cells of Cursor's table it selects (the one it is in, without a selection across cells).
QTextTable* SelectedCells(const QTextCursor& Cursor, int& Row, int& Rows, int& Column, int& Columns) {
    QTextTable* table = Cursor.currentTable();
    if (!table) return nullptr;
    if (Cursor.hasComplexSelection()) {
        Cursor.selectedTableCells(&Row, &Rows, &Column, &Columns);
    } else {
        const QTextTableCell cell = table->cellAt(Cursor);
        if (!cell.isValid()) return nullptr;
        Row = cell.row();
        Column = cell.column();
        Rows = Columns = 1;
    }
    return Rows > 0 && Columns > 0 ? table : nullptr;
}

class TReader {
public:
    TReader(QTextDocument& doc, TRtfEditState& state) : cur_(&doc), state_(state) {}

    void Top(const TRtfNode& top) {
        state_.Prolog = top.Raw;
        Walk(top, TCharState{});
        EndBlockFormat();
    }

private:
    void Island(const std::string& raw, bool visible, bool block, bool field, const std::string& shown,
                const TCharState& cs, const QString& shownText = QString()) {
        started_ = true;
        state_.Islands.push_back({raw, visible, block, field});
        QTextCharFormat f = cs.Format();
        f.setProperty(RtfIslandProperty, int(state_.Islands.size()));
        const size_t link = field ? raw.find("HYPERLINK") : std::string::npos;
        if (link != std::string::npos) {
            // A link: blue and underlined, its target where a click finds it.
            const size_t q = raw.find('"', link), e = q == std::string::npos ? q : raw.find('"', q + 1);
            f.setAnchor(true);
            if (e != std::string::npos) f.setAnchorHref(FromAnsi(raw.substr(q + 1, e - q - 1)));
            f.setForeground(QColor(0, 0, 255));
            f.setFontUnderline(true);
            f.setUnderlineColor(QColor(0, 0, 255));
        } else if (field) {
            f.setBackground(QColor(0xE0, 0xE8, 0xF8));
            f.setProperty(RtfFieldProperty, true);
        }
        if (!visible) {
            f.setObjectType(QTextFormat::UserObject + 7);
            cur_.insertText(QString(QChar::ObjectReplacementCharacter), f);
            return;
        }
        if (block && cur_.block().length() > 1) NewBlock();
        cur_.insertText(!shownText.isEmpty() ? shownText : FromAnsi(shown.empty() ? std::string(" ") : shown), f);
        if (block) NewBlock();
    }

    // Table rows, one after another: one table whose cells take typing.
    void TableIsland(const std::string& raw) {
        started_ = true;
        state_.Islands.push_back({raw, true, true, false});
        if (cur_.block().length() > 1) NewBlock();
        EndBlockFormat();
        PutTable(cur_, int(state_.Islands.size()), raw);
        para_.clear();
    }

    // Where the table that starts at k ends: its rows, and the rows of the
    // tables written right after it (blanks between them).
    static size_t TableRunEnd(const std::vector<std::unique_ptr<TRtfNode>>& ch, size_t k) {
        size_t end = k;
        for (size_t at = k; at < ch.size();) {
            const TRtfNode& n = *ch[at];
            if (n.Type == TRtfNode::Group && IsTableGroup(n)) {
                end = at = at + 1;
            } else if (n.Type == TRtfNode::Word && n.WordName() == "trowd") {
                while (at < ch.size() && !(ch[at]->Type == TRtfNode::Word && ch[at]->WordName() == "row")) ++at;
                if (at < ch.size()) ++at;
                end = at;
            } else {
                break;
            }
            while (at < ch.size() && ch[at]->Type == TRtfNode::Text &&
                   ch[at]->Raw.find_first_not_of(" \r\n") == std::string::npos)
                ++at;
        }
        return end;
    }

    void NewBlock() {
        EndBlockFormat();
        cur_.insertBlock();
        // Nor in the list of the paragraph before until its own list words say so.
        if (QTextList* list = cur_.block().textList()) list->remove(cur_.block());
        // A new block starts with no paragraph words of its own until its \pard.
        QTextBlockFormat bf = cur_.blockFormat();
        bf.setIndent(0);
        bf.clearProperty(RtfParaRawProperty);
        cur_.setBlockFormat(bf);
    }

    void EndBlockFormat() {
        QTextBlockFormat bf = cur_.blockFormat();
        if (!para_.empty()) bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(para_));
        if (!para_.empty()) bf.setAlignment(AlignmentOf(para_));
        cur_.setBlockFormat(bf);
        if (listStyle_) {
            const QTextBlock previous = cur_.block().previous();
            if (list_ && listStyleOfList_ == listStyle_ && previous.isValid() && previous.textList() == list_) {
                list_->add(cur_.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(listStyle_ == 1 ? QTextListFormat::ListDisc : QTextListFormat::ListDecimal);
                list_ = cur_.createList(lf);
                listStyleOfList_ = listStyle_;
            }
            listStyle_ = 0;
        }
    }

    void Text(const std::string& ansi, const TCharState& cs) {
        if (ansi.empty()) return;
        started_ = true;
        cur_.insertText(FromAnsi(ansi), cs.Format());
    }

    void Walk(const TRtfNode& g, TCharState cs) {
        const auto& ch = g.Children;
        for (size_t k = 0; k < ch.size(); ++k) {
            const TRtfNode& n = *ch[k];
            switch (n.Type) {
            case TRtfNode::Group: {
                std::string raw;
                n.Write(raw);
                const std::string dest = n.Destination();
                if (IsTableGroup(n)) {
                    const size_t e = TableRunEnd(ch, k);
                    std::string rows;
                    for (size_t q = k; q < e; ++q) ch[q]->Write(rows);
                    TableIsland(rows);
                    k = e - 1;
                } else if (started_ && (dest == "pntext" || dest == "pn")) {
                    // The list's number and words: the paragraph becomes an item of the editor's list.
                    if (dest == "pn") listStyle_ = raw.find("\\pnlvlblt") != std::string::npos ? 1 : 2;
                    else if (!listStyle_) listStyle_ = 2;
                } else if (dest == "field") {
                    // A form check box shows as ticked or not, on screen and on paper.
                    const QString box = IsRtfCheckBox(raw) ? QString(QChar(RtfCheckBoxTicked(raw) ? 0x2612 : 0x2610))
                                                           : QString();
                    Island(raw, true, false, true, RtfPlainText(n), cs, box);
                } else if ((!dest.empty() && !ParagraphGroup(dest)) || n.IsIgnorable()) {
                    if (!started_ || (PageGroup(dest) && NothingShown())) state_.Prolog += raw;
                    else Island(raw, false, false, false, "", cs);
                } else {
                    started_ = true;
                    Walk(n, cs);
                }
                break;
            }
            case TRtfNode::Text: {
                std::string t;
                for (char c : n.Raw) {
                    if (c == '\r' || c == '\n') continue;
                    if (skip_ > 0) { --skip_; continue; }
                    t += c;
                }
                if (!started_ && t.find_first_not_of(' ') == std::string::npos) {
                    state_.Prolog += n.Raw;
                    break;
                }
                Text(t, cs);
                break;
            }
            case TRtfNode::Symbol: {
                if (!started_ && n.Raw == "\\*") { state_.Prolog += n.Raw; break; }
                if (skip_ > 0) { --skip_; break; }
                std::string t;
                if (n.Raw.size() == 4 && n.Raw[1] == '\'') {
                    const int h = Hex(n.Raw[2]), l = Hex(n.Raw[3]);
                    if (h >= 0 && l >= 0) t += char(h * 16 + l);
                } else if (n.Raw.size() == 2 && (n.Raw[1] == '\\' || n.Raw[1] == '{' || n.Raw[1] == '}')) {
                    t += n.Raw[1];
                } else if (n.Raw == "\\~") {
                    t += '\xA0';
                } else if (n.Raw == "\\-" || n.Raw == "\\_") {
                    t += n.Raw == "\\_" ? "-" : "";
                } else {
                    if (!started_) state_.Prolog += n.Raw;
                    else Island(n.Raw, false, false, false, "", cs);
                    break;
                }
                Text(t, cs);
                break;
            }
            case TRtfNode::Word: {
                const std::string w = n.WordName();
                if (w == "trowd") {
                    // Table rows written at this level: each up to its \row.
                    const size_t e = TableRunEnd(ch, k);
                    std::string raw;
                    for (size_t q = k; q < e; ++q) ch[q]->Write(raw);
                    TableIsland(raw);
                    k = e - 1;
                } else if (CharWords.count(w)) {
                    started_ = true;
                    const bool on = !n.HasParam() || n.Param() != 0;
                    if (w == "plain") cs = TCharState{};
                    else if (w == "b") cs.Bold = on;
                    else if (w == "i") cs.Italic = on;
                    else if (w == "ul" || w == "uld" || w == "ulw" || w == "uldb") cs.Underline = on;
                    else if (w == "ulnone") cs.Underline = false;
                    else if (w == "fs" && n.HasParam()) cs.HalfPoints = n.Param();
                    else if (w == "strike") cs.Strike = on;
                    else if (w == "super") cs.VAlign = 1;
                    else if (w == "sub") cs.VAlign = 2;
                    else if (w == "nosupersub") cs.VAlign = 0;
                    else if (w == "f" && n.HasParam()) {
                        if (!fontsRead_) fonts_ = FontTableOf(state_.Prolog), fontsRead_ = true;
                        const auto font = fonts_.find(n.Param());
                        cs.FontName = font == fonts_.end() ? std::string() : font->second;
                    }
                    cs.Raw += n.Raw;
                } else if (ParaWords.count(w)) {
                    started_ = true;
                    if (w == "pard") para_ = n.Raw;
                    else para_ += n.Raw;
                } else if (w == "par") {
                    started_ = true;
                    NewBlock();
                } else if (w == "tab") {
                    Text("\t", cs);
                } else if (w == "line") {
                    started_ = true;
                    cur_.insertText(QString(QChar::LineSeparator), cs.Format());
                } else if (w == "u" && n.HasParam()) {
                    started_ = true;
                    const int32_t cp = n.Param();
                    cur_.insertText(QString(QChar(char16_t(cp < 0 ? cp + 65536 : cp))), cs.Format());
                    skip_ = 1;
                } else if (!started_ || (w == "titlepg" && NothingShown())) {
                    state_.Prolog += n.Raw;
                } else {
                    Island(n.Raw, false, false, false, "", cs);
                }
                break;
            }
            }
        }
    }

    // Headers and footers written after the first character words but
    // before any text belong to the page, as those before them.
    static bool PageGroup(const std::string& dest) { return dest.rfind("header", 0) == 0 || dest.rfind("footer", 0) == 0; }
    bool NothingShown() const { return cur_.document()->characterCount() <= 1 && state_.Islands.empty(); }

    static bool IsTableGroup(const TRtfNode& g) {
        for (const auto& c : g.Children) {
            if (c->Type == TRtfNode::Text && c->Raw.find_first_not_of(" \r\n") == std::string::npos) continue;
            return c->Type == TRtfNode::Word && c->WordName() == "trowd";
        }
        return false;
    }

    QTextCursor cur_;
    TRtfEditState& state_;
    bool started_ = false;
    int skip_ = 0;
    std::string para_;
    std::map<int, std::string> fonts_;
    bool fontsRead_ = false;
    int listStyle_ = 0;   // 1 bullets, 2 numbers: the paragraph being read is a list's
    QTextList* list_ = nullptr;
    int listStyleOfList_ = 0;
};

// A word or a run of RTF words followed by text: the delimiting blank once.
void AppendWords(std::string& out, const std::string& words) {
    out += words;
    if (!words.empty() && words.back() != ' ') out += ' ';
}

std::string EscapeText(const QString& text) {
    std::string out;
    for (QChar c : text) {
        if (c == QChar('\t')) { out += "\\tab "; continue; }
        if (c == QChar::LineSeparator) { out += "\\line "; continue; }
        if (c == QChar::ObjectReplacementCharacter) continue;
        const std::string utf8 = QString(c).toStdString();
        const std::string ansi = Utf8ToAnsi(utf8);
        if (AnsiToUtf8(ansi) == utf8) {
            out += RtfEscape(ansi);
        } else {
            int v = c.unicode();
            if (v > 32767) v -= 65536;
            // A blank ends the word before the stand-in: some readers drop the blank after "\\uN?".
            out += "\\u" + IntToStr(v) + " ?";
        }
    }
    return out;
}

// A block's runs, each with its RTF words.
std::string BlockRuns(const QTextBlock& b) {
    std::string out;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const std::string words = RunWords(f.charFormat(), nullptr);
        out += "{";
        AppendWords(out, words);
        out += EscapeText(f.text()) + "}";
    }
    return out;
}

std::string CellRtfKeepingFields(const QString& Now, const std::vector<TTableAtom>& Texts, const std::string& Raw) {
    auto plain = [](const QString& Text) {
        std::string out;
        const QStringList paragraphs = Text.split('\n');
        for (qsizetype k = 0; k < paragraphs.size(); ++k) out += (k > 0 ? "\\par " : "") + EscapeText(paragraphs[k]);
        return out.empty() ? out : "{" + out + "}";
    };
    std::string out;
    qsizetype from = 0;
    for (const TTableAtom& a : Texts) {
        if (!a.Field) continue;
        const QString shown = FromAnsi(a.Text);
        const qsizetype at = shown.isEmpty() ? -1 : Now.indexOf(shown, from);
        if (at < 0) continue;
        out += plain(Now.mid(from, at - from)) + Raw.substr(a.From, a.To - a.From);
        from = at + shown.size();
    }
    return out + plain(Now.mid(from));
}

std::string CellRtf(const QTextTableCell& Cell) {
    std::string out;
    bool first = true;
    for (auto it = Cell.begin(); !it.atEnd(); ++it) {
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        if (!first) out += "\\par ";
        first = false;
        out += BlockRuns(b);
    }
    return out;
}

}  // namespace

bool MergeTableCells(const QTextCursor& Cursor, const TRtfEditState& State) {
    int row = 0, rows = 0, column = 0, columns = 0;
    QTextTable* table = SelectedCells(Cursor, row, rows, column, columns);
    if (!table || columns < 2) return false;
    const int id = table->format().property(RtfIslandProperty).toInt();
    if (id <= 0 || size_t(id) > State.Islands.size()) return false;
    const TTableRows raw = ParseTableRows(State.Islands[size_t(id - 1)].Raw);
    bool merged = false;
    QTextCursor edit = Cursor;
    edit.beginEditBlock();
    for (int r = row; r < row + rows && r < table->rows(); ++r) {
        // Whole cells only: the range widened to the cells it cuts.
        const int from = table->cellAt(r, column).column();
        int to = from;
        for (int c = column; c < column + columns && c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            to = std::max(to, cell.column() + cell.columnSpan());
        }
        if (to - from < 2 || table->cellAt(r, from).columnSpan() >= to - from) continue;
        // A merge field moved into another cell would be written as plain
        // text: a row with one in the cells to be joined is not joined.
        bool field = false;
        for (int c = from + table->cellAt(r, from).columnSpan(); c < to && size_t(r) < raw.size(); ++c)
            if (size_t(c) < raw[size_t(r)].size())
                for (const TTableAtom& a : raw[size_t(r)][size_t(c)].Texts) field = field || a.Field;
        if (field) continue;
        // Each joined cell's text goes as paragraphs of its own into the
        // first (Qt would run the texts together with a blank).
        for (int c = from + table->cellAt(r, from).columnSpan(); c < to;) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            if (text.hasSelection()) {
                const QTextDocumentFragment moved = text.selection();
                text.removeSelectedText();
                const QTextTableCell first = table->cellAt(r, from);
                QTextCursor into = first.lastCursorPosition();
                if (into.position() != first.firstCursorPosition().position()) into.insertBlock();
                into.insertFragment(moved);
            }
            c += cell.columnSpan();
        }
        table->mergeCells(r, from, 1, to - from);
        merged = true;
    }
    edit.endEditBlock();
    return merged;
}

bool SplitTableCells(const QTextCursor& Cursor, const TRtfEditState& State) {
    int row = 0, rows = 0, column = 0, columns = 0;
    QTextTable* table = SelectedCells(Cursor, row, rows, column, columns);
    if (!table) return false;
    const int id = table->format().property(RtfIslandProperty).toInt();
    if (id <= 0 || size_t(id) > State.Islands.size()) return false;
    const TTableRows raw = ParseTableRows(State.Islands[size_t(id - 1)].Raw);
    if (raw.empty()) return false;
    bool split = false;
    for (int r = row; r < row + rows && r < table->rows(); ++r) {
        // Rows added below the table are written like its last row.
        const int cells = int(size_t(r) < raw.size() ? raw[size_t(r)].size() : raw.back().size());
        for (int c = table->cellAt(r, column).column(); c < column + columns && c < table->columns();) {
            const QTextTableCell cell = table->cellAt(r, c);
            const int span = cell.columnSpan();
            // The last cell of a short row keeps the columns the row does not have.
            if (std::min(c + span, cells) - c > 1) {
                table->splitCell(r, c, 1, 1);
                if (c + span > cells) table->mergeCells(r, cells - 1, 1, c + span - cells + 1);
                split = true;
            }
            c += span;
        }
    }
    return split;
}

void RtfToTextDocument(const TRtfDocument& rtf, QTextDocument& doc, TRtfEditState& state) {
    doc.clear();
    state = TRtfEditState{};
    const auto& roots = rtf.Root().Children;
    if (roots.empty() || roots[0]->Type != TRtfNode::Group) {
        state.Prolog = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}";
        return;
    }
    TReader reader(doc, state);
    reader.Top(*roots[0]);
    for (size_t k = 1; k < roots.size(); ++k) roots[k]->Write(state.Epilogue);
    doc.setModified(false);
}

void InsertRtfTable(QTextCursor& Cursor, TRtfEditState& State, const std::string& Raw) {
    State.Islands.push_back({Raw, true, true, false});
    Cursor.beginEditBlock();
    if (Cursor.block().length() > 1) Cursor.insertBlock();
    Cursor.setCharFormat(QTextCharFormat());
    QTextTable* table = PutTable(Cursor, int(State.Islands.size()), Raw);
    Cursor.endEditBlock();
    Cursor = table->cellAt(0, 0).firstCursorPosition();
}

std::string TextDocumentToRtf(const QTextDocument& doc, const TRtfEditState& state) {
    TFontTable fonts;
    fonts.Fonts = FontTableOf(state.Prolog);
    std::string out;
    for (auto frame = doc.rootFrame()->begin(); !frame.atEnd(); ++frame) {
        if (QTextFrame* child = frame.currentFrame()) {
            // A table: its rows as read, the cells typed in written anew.
            const auto* table = qobject_cast<QTextTable*>(child);
            const int id = child->frameFormat().property(RtfIslandProperty).toInt();
            if (table && id > 0 && size_t(id) <= state.Islands.size())
                out += TableRtf(*table, state.Islands[size_t(id - 1)].Raw) + "\r\n";
            continue;
        }
        const QTextBlock b = frame.currentBlock();
        const bool last = !b.next().isValid();
        if (last && b.length() <= 1) break;   // the empty block after the last paragraph
        if (b.length() <= 1 && b.blockFormat().boolProperty(RtfTableGapProperty)) continue;
        // A table row stands alone: written as it was read.
        int onlyIsland = 0;
        bool other = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const int id = it.fragment().charFormat().property(RtfIslandProperty).toInt();
            if (id > 0 && state.Islands[size_t(id - 1)].Block) {
                if (onlyIsland == 0 || onlyIsland == id) onlyIsland = id;
                else other = true;
            } else {
                other = true;
            }
        }
        if (onlyIsland > 0 && !other) {
            out += state.Islands[size_t(onlyIsland - 1)].Raw + "\r\n";
            continue;
        }
        std::string para = ParaWordsOf(b);
        const std::string list = ListPrefix(b);
        if (!list.empty()) para = ListParaWords(para);
        out += "{";
        AppendWords(out, para);
        out += list;
        int lastIsland = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const int id = cf.property(RtfIslandProperty).toInt();
            if (id > 0 && size_t(id) <= state.Islands.size()) {
                if (id != lastIsland) {
                    const std::string& raw = state.Islands[size_t(id - 1)].Raw;
                    out += raw;
                    // A control word kept alone must not run into the text after it.
                    if (!raw.empty() && std::isalnum(static_cast<unsigned char>(raw.back()))) out += ' ';
                }
                lastIsland = id;
                continue;
            }
            lastIsland = 0;
            const std::string words = RunWords(cf, &fonts);
            const std::string text = EscapeText(f.text());
            // A link made in the editor is written as the field readers know.
            const bool link = cf.isAnchor() && !cf.anchorHref().isEmpty();
            if (link)
                out += "{\\field{\\*\\fldinst{HYPERLINK \"" + RtfEscape(Utf8ToAnsi(cf.anchorHref().toStdString())) +
                       "\"}}{\\fldrslt{";
            if (words.empty()) {
                out += text;
            } else {
                out += "{";
                AppendWords(out, words);
                out += text + "}";
            }
            if (link) out += "}}}";
        }
        out += "\\par}\r\n";
    }
    out += "}";
    out += state.Epilogue;
    std::string prolog = fonts.Prolog(state.Prolog);
    if (!prolog.empty() && prolog.back() != '\n' && prolog.back() != '}') prolog += "\r\n";
    return prolog + out;
}

namespace {

// The charset an HTML page declares ("charset=..."), in lower case.
std::string DeclaredCharset(const std::string& Bytes) {
    std::string head = Bytes.substr(0, 4096);
    for (char& c : head) c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = head.find("charset=");
    if (at == std::string::npos) return {};
    size_t from = at + 8;
    while (from < head.size() && (head[from] == '"' || head[from] == '\'' || head[from] == ' ')) ++from;
    size_t to = from;
    while (to < head.size() && (std::isalnum(static_cast<unsigned char>(head[to])) || head[to] == '-' || head[to] == '_'))
        ++to;
    return head.substr(from, to - from);
}

QString HtmlText(const std::string& Bytes) {
    const std::string charset = DeclaredCharset(Bytes);
    const QByteArray data = QByteArray::fromStdString(Bytes);
    if (charset == "utf-8" || charset == "utf8") return QString::fromUtf8(data);
    if (charset.empty()) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(data);
        if (!utf8.hasError()) return text;
    }
    // Windows-1252 and ISO-8859-1, and what cannot be told apart from them.
    return FromAnsi(Bytes);
}

std::string HtmlRuns(const QTextBlock& b) {
    std::string out;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat cf = f.charFormat();
        std::string words;
        if (cf.fontWeight() >= QFont::Bold) words += "\\b";
        if (cf.fontItalic()) words += "\\i";
        if (cf.fontUnderline() && !cf.isAnchor()) words += "\\ul";
        std::string run = "{";
        AppendWords(run, words);
        run += EscapeText(f.text()) + "}";
        if (cf.isAnchor() && !cf.anchorHref().isEmpty())
            run = "{\\field{\\*\\fldinst{HYPERLINK \"" + RtfEscape(Utf8ToAnsi(cf.anchorHref().toStdString())) +
                  "\"}}{\\fldrslt" + run + "}}";
        out += run;
    }
    return out;
}

void HtmlFrameToRtf(const QTextFrame& Frame, std::string& out) {
    for (auto it = Frame.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            const auto* table = qobject_cast<QTextTable*>(child);
            if (!table) {
                HtmlFrameToRtf(*child, out);
                continue;
            }
            // A table on a text width of 16 cm, its columns of equal width.
            const int width = 9072, columns = std::max(1, table->columns());
            for (int r = 0; r < table->rows(); ++r) {
                std::string row = "\\trowd\\trgaph108\\trleft0";
                std::string cells;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c) continue;   // inside a spanned cell
                    row += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs"
                           "\\brdrw10\\cellx" + IntToStr(width * (c + cell.columnSpan()) / columns);
                    bool first = true;
                    for (auto ct = cell.begin(); !ct.atEnd(); ++ct) {
                        const QTextBlock b = ct.currentBlock();
                        if (!b.isValid()) continue;
                        if (!first) cells += "\\par ";
                        first = false;
                        cells += HtmlRuns(b);
                    }
                    cells += "\\cell ";
                }
                out += row + "\r\n\\pard\\intbl " + cells + "\\row\r\n";
            }
            continue;
        }
        const QTextBlock b = it.currentBlock();
        std::string para = "\\pard";
        const Qt::Alignment a = b.blockFormat().alignment();
        if (a & Qt::AlignHCenter) para += "\\qc";
        else if (a & Qt::AlignJustify) para += "\\qj";
        else if (a & Qt::AlignRight) para += "\\qr";
        out += "{" + para + " " + HtmlRuns(b) + "\\par}\r\n";
    }
}

}  // namespace

std::string HtmlToRtf(const std::string& Bytes) {
    QTextDocument doc;
    doc.setHtml(HtmlText(Bytes));
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
    HtmlFrameToRtf(*doc.rootFrame(), out);
    return out + "}";
}

bool MoveToTableCell(QTextCursor& Cursor, bool Back) {
    QTextTable* table = Cursor.currentTable();
    if (!table) return false;
    const QTextTableCell here = table->cellAt(Cursor);
    if (!here.isValid()) return false;
    const int columns = std::max(1, table->columns());
    // Cells in reading order; a spanned cell counts once, at its top left.
    int at = here.row() * columns + here.column();
    QTextTableCell to;
    for (;;) {
        at += Back ? -1 : 1;
        if (at < 0) return true;   // before the first cell: the caret stays
        if (at >= table->rows() * columns) break;
        const QTextTableCell c = table->cellAt(at / columns, at % columns);
        if (c.row() == at / columns && c.column() == at % columns && c.firstPosition() != here.firstPosition()) {
            to = c;
            break;
        }
    }
    if (!to.isValid()) {
        // Past the last cell: a new row like the last one, its cells spanning as those above.
        Cursor.beginEditBlock();
        table->appendRows(1);
        const int last = table->rows() - 1;
        for (int c = 0; c < table->columns();) {
            const int span = std::max(1, table->cellAt(last - 1, c).columnSpan());
            if (span > 1) table->mergeCells(last, c, 1, span);
            c += span;
        }
        Cursor.endEditBlock();
        to = table->cellAt(last, 0);
    }
    Cursor.setPosition(to.firstPosition());
    Cursor.setPosition(to.lastPosition(), QTextCursor::KeepAnchor);
    return true;
}

namespace {

class TTableKeys : public QObject {
public:
    explicit TTableKeys(QTextEdit* Editor) : QObject(Editor), editor_(Editor) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != editor_ || Event->type() != QEvent::KeyPress || editor_->isReadOnly()) return false;
        const auto* k = static_cast<QKeyEvent*>(Event);
        const bool tab = k->key() == Qt::Key_Tab, backTab = k->key() == Qt::Key_Backtab;
        if (!tab && !backTab) return false;
        QTextCursor c = editor_->textCursor();
        if (!c.currentTable()) return false;
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (tab && mods == Qt::ControlModifier) {
            // The tab character itself, inside a cell.
            c.insertText(QStringLiteral("\t"));
            editor_->setTextCursor(c);
            return true;
        }
        if ((mods & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
        MoveToTableCell(c, backTab || (mods & Qt::ShiftModifier));
        editor_->setTextCursor(c);
        editor_->ensureCursorVisible();
        return true;
    }

private:
    QTextEdit* editor_;
};

}  // namespace

void InstallTableKeys(QTextEdit* Editor) { Editor->installEventFilter(new TTableKeys(Editor)); }
