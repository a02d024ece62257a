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

// The words that give a run what was changed in the editor since it was read
// with Words (bold, italic, underline, strike-out, superscript or subscript,
// size, font); none for a run as read.
std::string ChangedWords(const QTextCharFormat& Cf, const std::string& Words, TFontTable* Fonts) {
    const TRunLook was = LookOfWords(Words);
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
    return more;
}

// The run's character words: those it was read with, and after them the
// words of what was changed in the editor. A run as read keeps its words.
std::string RunWords(const QTextCharFormat& Cf, TFontTable* Fonts) {
    std::string words = Cf.property(RtfCharRawProperty).toByteArray().toStdString();
    const std::string more = ChangedWords(Cf, words, Fonts);
    if (!more.empty())
        while (!words.empty() && words.back() == ' ') words.pop_back();
    return words + more;
}

// The character words a field's result (its shown text) starts with: those of
// the \fldrslt group itself and of the groups it opens before its first text.
void ResultWordsOf(const TRtfNode& Group, std::string& Words, bool& TextMet) {
    for (const auto& c : Group.Children) {
        if (TextMet) return;
        if (c->Type == TRtfNode::Word && CharWords.count(c->WordName())) {
            Words += c->Raw;
        } else if (c->Type == TRtfNode::Group && !c->IsIgnorable() &&
                   (c->Destination().empty() || ParagraphGroup(c->Destination()))) {
            ResultWordsOf(*c, Words, TextMet);
        } else if (c->Type == TRtfNode::Text || c->Type == TRtfNode::Symbol) {
            TextMet = TextMet || c->Type == TRtfNode::Text || c->Raw.size() > 2;
        }
    }
}

const TRtfNode* FieldResult(const TRtfNode& Field) {
    for (const auto& c : Field.Children)
        if (c->Type == TRtfNode::Group && c->Destination() == "fldrslt") return c.get();
    return nullptr;
}

// A field whose shown text the editor may format: a result of text alone (a
// merge field, a link), not a form check box.
bool FormattableField(const TRtfNode& Field, const std::string& Raw) {
    const TRtfNode* result = FieldResult(Field);
    if (!result || IsRtfCheckBox(Raw)) return false;
    std::function<bool(const TRtfNode&)> plain = [&plain](const TRtfNode& g) {
        for (const auto& c : g.Children)
            if (c->Type == TRtfNode::Group && (c->IsIgnorable() || !(c->Destination().empty() || ParagraphGroup(c->Destination())) || !plain(*c)))
                return false;
        return true;
    };
    return plain(*result);
}

// The field's RTF with its result written anew: Words (the look of its text
// now) and its text, so that a merge puts each value in that look too.
std::string FieldWithResultWords(const std::string& Raw, const std::string& Words) {
    TRtfDocument d;
    if (!d.Parse("{\\rtf1 " + Raw + "}") || d.Root().Children.empty()) return Raw;
    TRtfNode& top = *d.Root().Children[0];
    TRtfNode* field = nullptr;
    for (auto& c : top.Children)
        if (c->Type == TRtfNode::Group && c->Destination() == "field") field = c.get();
    if (!field || !FormattableField(*field, Raw)) return Raw;
    std::string out;
    for (const auto& c : field->Children) {
        if (c->Type == TRtfNode::Group && c->Destination() == "fldrslt") {
            std::string words = Words;
            while (!words.empty() && words.back() == ' ') words.pop_back();
            out += "{\\fldrslt" + words + " " + RtfEscape(RtfPlainText(*c)) + "}";
        } else {
            c->Write(out);
        }
    }
    return field->Raw + out + (field->Closed ? "}" : "");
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
    size_t InsertAt = 0;             // where text goes into an empty cell (its \cell)
    size_t CellEnd = 0;              // just after its \cell
    std::string Shown;
    int Merge = 0;                   // 1 first of joined cells (\clmgf), 2 joined to the one before (\clmrg)
    int VMerge = 0;                  // 1 first of cells joined downwards (\clvmgf), 2 joined to the one above (\clvmrg)
};
using TTableRows = std::vector<std::vector<TTableCell>>;

// A cell's definition in a row's RTF: where its own words begin and its
// \cellx stands, its right edge, and its join words (\clmgf, \clmrg;
// \clvmgf, \clvmrg) when it has them.
struct TCellDefinition {
    size_t DefFrom = std::string::npos;
    size_t CellxAt = 0, CellxTo = 0;
    int Cellx = 0;
    size_t MergeFrom = 0, MergeTo = 0;
    int Merge = 0;
    size_t VMergeFrom = 0, VMergeTo = 0;
    int VMerge = 0;
};

// Where a row stands in the table's RTF: from its first node to the end of
// its \row, and the row-definition words (\trowd ... \cellx) met on the way.
// Word processors may define a row twice (before and after its cells): each
// definition is kept.
struct TTableRowSpan {
    size_t From = 0, To = 0;
    std::string Definition;
    int Left = 0;   // \trleft of its first definition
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
    auto takeDefinitions = [&span](std::vector<TTableCell>& Row) {
        if (span.Cells.empty()) return;
        for (size_t c = 0; c < Row.size() && c < span.Cells.front().size(); ++c) {
            Row[c].Merge = span.Cells.front()[c].Merge;
            Row[c].VMerge = span.Cells.front()[c].VMerge;
        }
    };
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
                const std::vector<TWordToken> tokens = WordTokens(word);
                const int param = tokens.empty() ? 0 : tokens[0].Param;
                if (name == "trleft" && span.Cells.size() <= 1) span.Left = param;
                if (name.rfind("cl", 0) == 0 && pending.DefFrom == std::string::npos) pending.DefFrom = a.From;
                if (name == "clmgf" || name == "clmrg") {
                    pending.Merge = name == "clmgf" ? 1 : 2;
                    pending.MergeFrom = a.From;
                    pending.MergeTo = a.To;
                } else if (name == "clvmgf" || name == "clvmrg") {
                    pending.VMerge = name == "clvmgf" ? 1 : 2;
                    pending.VMergeFrom = a.From;
                    pending.VMergeTo = a.To;
                } else if (name == "cellx") {
                    if (span.Cells.empty()) span.Cells.emplace_back();
                    pending.CellxAt = a.From;
                    pending.CellxTo = a.To;
                    pending.Cellx = param;
                    if (pending.DefFrom == std::string::npos) pending.DefFrom = a.From;
                    span.Cells.back().push_back(pending);
                    pending = TCellDefinition{};
                    // The next cell's words follow this one's edge.
                    pending.DefFrom = a.To;
                }
            }
        }
        if (a.Kind == 1) {
            cell.InsertAt = a.From;
            cell.CellEnd = a.To;
            row.push_back(std::move(cell));
            cell = TTableCell{};
        } else if (a.Kind == 2) {
            if (!row.empty()) {
                takeDefinitions(row);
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
        takeDefinitions(row);
        rows.push_back(std::move(row));
        span.To = Raw.size();
        if (Spans) Spans->push_back(span);
    }
    return rows;
}

// The columns of a table as word processors lay it out: every right edge of
// a cell in any row is a column's edge (edges a few twips apart are one), and
// each cell covers the columns between its left and right edges. A table
// whose rows lack their edges is laid out cell by cell instead.
struct TTableGrid {
    int Columns = 1;
    std::vector<int> Edges;   // the columns' right edges, in twips; empty when laid out cell by cell
    // Per row, per cell of the RTF: its first column and the one after its last.
    std::vector<std::vector<std::pair<int, int>>> Cells;
    // The cells of row R (rows added below the table are laid out as its last).
    const std::vector<std::pair<int, int>>& Row(size_t R) const { return Cells[std::min(R, Cells.size() - 1)]; }
    // Where the cell K of row R shows: its columns, a row's last cell taking
    // the columns the row does not have.
    std::pair<int, int> Shown(size_t R, size_t K) const {
        const auto& row = Row(R);
        return {row[K].first, K + 1 == row.size() ? Columns : row[K].second};
    }
};

TTableGrid GridOf(const TTableRows& Rows, const std::vector<TTableRowSpan>& Spans) {
    TTableGrid g;
    constexpr int kSameEdge = 10;
    bool byEdges = !Rows.empty() && Spans.size() == Rows.size();
    std::vector<int> edges;
    for (size_t r = 0; byEdges && r < Rows.size(); ++r) {
        if (Spans[r].Cells.empty() || Spans[r].Cells.front().size() < Rows[r].size()) {
            byEdges = false;
            break;
        }
        int last = Spans[r].Left;
        for (size_t k = 0; k < Rows[r].size(); ++k) {
            const int x = Spans[r].Cells.front()[k].Cellx;
            if (x <= last) byEdges = false;
            last = x;
            edges.push_back(x);
        }
    }
    if (byEdges) {
        std::sort(edges.begin(), edges.end());
        for (int x : edges)
            if (g.Edges.empty() || x - g.Edges.back() > kSameEdge) g.Edges.push_back(x);
        const auto column = [&g](int x) {
            int best = 0;
            for (size_t i = 0; i < g.Edges.size(); ++i)
                if (std::abs(g.Edges[i] - x) < std::abs(g.Edges[size_t(best)] - x)) best = int(i);
            return best;
        };
        g.Columns = std::max<int>(1, int(g.Edges.size()));
        for (size_t r = 0; r < Rows.size(); ++r) {
            std::vector<std::pair<int, int>> row;
            int from = 0;
            for (size_t k = 0; k < Rows[r].size(); ++k) {
                const int to = std::max(from + 1, column(Spans[r].Cells.front()[k].Cellx) + 1);
                row.push_back({from, to});
                from = to;
            }
            g.Cells.push_back(row);
        }
        // Edges that round into one column would lose a cell: cell by cell then.
        bool fits = true;
        for (const auto& row : g.Cells)
            for (const auto& c : row) fits = fits && c.second <= g.Columns;
        if (fits) return g;
        g = TTableGrid{};
    }
    size_t n = 1;
    for (const auto& r : Rows) n = std::max(n, r.size());
    g.Columns = int(n);
    for (const auto& r : Rows) {
        std::vector<std::pair<int, int>> row;
        for (size_t k = 0; k < r.size(); ++k) row.push_back({int(k), int(k) + 1});
        g.Cells.push_back(row);
    }
    if (g.Cells.empty()) g.Cells.push_back({{0, 1}});
    return g;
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

// The cells of the file shown joined: each joined block as one cell over
// its rows and columns (the others as they lie on the columns).
void JoinAsInFile(QTextTable& Table, const TTableRows& Rows, const TTableGrid& Grid) {
    for (size_t r = 0; r < Rows.size() && int(r) < Table.rows(); ++r) {
        const auto& row = Rows[r];
        for (size_t k = 0; k < row.size(); ++k) {
            if (row[k].Merge == 2 || row[k].VMerge == 2) continue;   // under another cell
            const int from = Grid.Shown(r, k).first;
            size_t last = k;
            if (row[k].Merge == 1)
                while (last + 1 < row.size() && row[last + 1].Merge == 2) ++last;
            const int to = Grid.Shown(r, last).second;
            int rows = 1;
            if (row[k].VMerge == 1)
                for (size_t below = r + 1; below < Rows.size(); ++below) {
                    bool joined = false;
                    for (size_t j = 0; j < Rows[below].size(); ++j)
                        if (Grid.Shown(below, j).first == from) joined = Rows[below][j].VMerge == 2;
                    if (!joined) break;
                    ++rows;
                }
            rows = std::min(rows, Table.rows() - int(r));
            if (from < Table.columns() && (rows > 1 || to - from > 1))
                Table.mergeCells(int(r), from, rows, std::min(to, Table.columns()) - from);
        }
    }
}

// The table at Cursor (in a block of its own), its cells filled; Cursor ends
// in the block after it.
QTextTable* PutTable(QTextCursor& Cursor, int Island, const std::string& Raw) {
    std::vector<TTableRowSpan> spans;
    const TTableRows rows = ParseTableRows(Raw, &spans);
    const TTableGrid grid = GridOf(rows, spans);
    QTextTableFormat tf;
    tf.setProperty(RtfIslandProperty, Island);
    tf.setBorder(1);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(Qt::gray);
    tf.setBorderCollapse(true);
    tf.setCellPadding(2);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    // The columns as wide as their edges say.
    if (!grid.Edges.empty() && grid.Edges.back() > 0) {
        QVector<QTextLength> widths;
        int left = 0;
        for (int x : grid.Edges) {
            widths.push_back(QTextLength(QTextLength::PercentageLength, 100.0 * (x - left) / grid.Edges.back()));
            left = x;
        }
        tf.setColumnWidthConstraints(widths);
    }
    // Qt keeps an empty paragraph before a table put at a paragraph's start:
    // the table goes at the end of the paragraph before it, or the empty one
    // is marked as the table's own and not written.
    bool gap = false;
    if (Cursor.atBlockStart() && Cursor.block().length() == 1) {
        const QTextBlock before = Cursor.block().previous();
        if (before.isValid() && !QTextCursor(before).currentTable()) Cursor.deletePreviousChar();
        else gap = true;
    }
    QTextTable* table = Cursor.insertTable(std::max<int>(1, int(rows.size())), grid.Columns, tf);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < rows[r].size(); ++k) {
            QTextCursor cc = table->cellAt(int(r), grid.Shown(r, k).first).firstCursorPosition();
            cc.insertText(FromAnsi(rows[r][k].Shown), QTextCharFormat());
        }
    JoinAsInFile(*table, rows, grid);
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
    std::stable_sort(Edits.begin(), Edits.end(), [](const TTextEdit& a, const TTextEdit& b) { return a.From > b.From; });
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

// Whether the cell of Table at (R, Column) lies under another one (joined to it).
bool CoveredCell(const QTextTable& Table, int R, int Column) {
    const QTextTableCell c = Table.cellAt(R, Column);
    return c.row() != R || c.column() != Column;
}

// The join words of Table's row R written into the definitions of Span, whose
// cells lie on the columns Grid gives: a cell joined with the cells after it
// takes \clmgf and those \clmrg; a cell joined with the cells below it takes
// \clvmgf and those \clvmrg (each before its \cellx); the others none.
void MergeEdits(const QTextTable& Table, int R, const TTableGrid& Grid, size_t GridRow, const TTableRowSpan& Span,
                const std::string& Raw, std::vector<TTextEdit>& Edits) {
    const size_t cells = Grid.Row(GridRow).size();
    for (const auto& defs : Span.Cells)
        for (size_t c = 0; c < defs.size() && c < cells; ++c) {
            const auto [from, to] = Grid.Row(GridRow)[c];
            if (from >= Table.columns()) continue;
            const QTextTableCell shown = Table.cellAt(R, from);
            const int across = shown.column() < from                                                    ? 2
                               : shown.column() + shown.columnSpan() > to && c + 1 < cells ? 1
                                                                                            : 0;
            const int down = shown.row() < R ? 2 : shown.rowSpan() > 1 ? 1 : 0;
            const TCellDefinition& d = defs[c];
            const auto put = [&](int Have, size_t WordFrom, size_t WordTo, int Wanted, const char* First,
                                 const char* Next) {
                if (Have == Wanted) return;
                std::string word = Wanted == 1 ? First : Wanted == 2 ? Next : "";
                if (Have == 0) {
                    Edits.push_back({d.CellxAt, d.CellxAt, word});
                } else {
                    if (!word.empty() && Raw[WordTo - 1] == ' ') word += ' ';
                    Edits.push_back({WordFrom, WordTo, word});
                }
            };
            put(d.VMerge, d.VMergeFrom, d.VMergeTo, down, "\\clvmgf", "\\clvmrg");
            put(d.Merge, d.MergeFrom, d.MergeTo, across, "\\clmgf", "\\clmrg");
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
// rows added below it written as copies of its last row. A joined cell is
// written in its first cell of the file, with the fields of the cells it
// took in; the cells under it are written empty.
std::string TableRtf(const QTextTable& Table, const std::string& Raw) {
    std::vector<TTableRowSpan> spans;
    const TTableRows rows = ParseTableRows(Raw, &spans);
    const TTableGrid grid = GridOf(rows, spans);
    std::vector<TTextEdit> edits;
    // The texts (fields among them) of the cells each shown cell holds, in reading order.
    std::map<std::pair<int, int>, std::vector<TTableAtom>> held;
    for (size_t r = 0; r < rows.size() && int(r) < Table.rows(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const int from = grid.Shown(r, c).first;
            if (from >= Table.columns()) continue;
            const QTextTableCell shown = Table.cellAt(int(r), from);
            auto& atoms = held[{shown.row(), shown.column()}];
            atoms.insert(atoms.end(), rows[r][c].Texts.begin(), rows[r][c].Texts.end());
        }
    for (size_t r = 0; r < rows.size() && int(r) < Table.rows(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const TTableCell& cell = rows[r][c];
            const int from = grid.Shown(r, c).first;
            if (from >= Table.columns()) continue;
            const QTextTableCell shown = Table.cellAt(int(r), from);
            if (CoveredCell(Table, int(r), from)) {
                // Its text went to the cell it was joined to.
                if (!cell.Shown.empty()) CellEdits(cell, "", edits);
                continue;
            }
            if (CellText(shown) == FromAnsi(cell.Shown)) continue;
            const std::vector<TTableAtom>& atoms = held[{shown.row(), shown.column()}];
            bool fields = false;
            for (const TTableAtom& a : atoms) fields = fields || a.Field;
            CellEdits(cell, fields ? CellRtfKeepingFields(CellText(shown), atoms, Raw) : CellRtf(shown), edits);
        }
    if (spans.size() == rows.size())
        for (size_t r = 0; r < rows.size() && int(r) < Table.rows(); ++r)
            MergeEdits(Table, int(r), grid, r, spans[r], Raw, edits);
    std::string out = ApplyEdits(Raw, edits);
    if (rows.empty() || spans.size() != rows.size()) return out;
    for (int r = int(rows.size()); r < Table.rows(); ++r) {
        std::vector<std::string> texts;
        for (size_t c = 0; c < rows.back().size(); ++c) {
            const int from = grid.Shown(size_t(r), c).first;
            texts.push_back(from >= Table.columns() || CoveredCell(Table, r, from) ? std::string()
                                                                                    : CellRtf(Table.cellAt(r, from)));
        }
        std::vector<TTextEdit> joins;
        MergeEdits(Table, r, grid, size_t(r), spans.back(), Raw, joins);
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
        const QString text = !shownText.isEmpty() ? shownText : FromAnsi(shown.empty() ? std::string(" ") : shown);
        f.setProperty(RtfIslandLengthProperty, int(text.size()));
        cur_.insertText(text, f);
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
                    // The field's text in the look its result gives it.
                    TCharState fcs = cs;
                    if (const TRtfNode* result = FieldResult(n); result && box.isEmpty()) {
                        std::string words;
                        bool text = false;
                        ResultWordsOf(*result, words, text);
                        for (const TWordToken& t : WordTokens(words)) CharWord(fcs, t.Name, t.HasParam, t.Param);
                        fcs.Raw += words;
                    }
                    Island(raw, true, false, true, RtfPlainText(n), fcs, box);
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
                    CharWord(cs, w, n.HasParam(), n.Param());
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

    // What one character word does to the state (its raw text is the caller's).
    void CharWord(TCharState& cs, const std::string& w, bool HasParam, int Param) {
        const bool on = !HasParam || Param != 0;
        if (w == "plain") cs = TCharState{};
        else if (w == "b") cs.Bold = on;
        else if (w == "i") cs.Italic = on;
        else if (w == "ul" || w == "uld" || w == "ulw" || w == "uldb") cs.Underline = on;
        else if (w == "ulnone") cs.Underline = false;
        else if (w == "fs" && HasParam) cs.HalfPoints = Param;
        else if (w == "strike") cs.Strike = on;
        else if (w == "super") cs.VAlign = 1;
        else if (w == "sub") cs.VAlign = 2;
        else if (w == "nosupersub") cs.VAlign = 0;
        else if (w == "f" && HasParam) {
            if (!fontsRead_) fonts_ = FontTableOf(state_.Prolog), fontsRead_ = true;
            const auto font = fonts_.find(Param);
            cs.FontName = font == fonts_.end() ? std::string() : font->second;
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
    if (!table) return false;
    const int id = table->format().property(RtfIslandProperty).toInt();
    if (id <= 0 || size_t(id) > State.Islands.size()) return false;
    // Whole cells only: the block widened to the cells it cuts, over rows and columns.
    int top = row, left = column, bottom = row + rows, right = column + columns;
    for (bool grew = true; grew;) {
        grew = false;
        for (int r = top; r < bottom; ++r)
            for (int c = left; c < right; ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid()) continue;
                const int t = cell.row(), l = cell.column(), b = t + cell.rowSpan(), w = l + cell.columnSpan();
                if (t < top || l < left || b > bottom || w > right) {
                    top = std::min(top, t), left = std::min(left, l), bottom = std::max(bottom, b), right = std::max(right, w);
                    grew = true;
                }
            }
    }
    const QTextTableCell first = table->cellAt(top, left);
    if (first.rowSpan() >= bottom - top && first.columnSpan() >= right - left) return false;   // one cell already
    QTextCursor edit = Cursor;
    edit.beginEditBlock();
    // Each joined cell's text (its fields too) goes as paragraphs of its own
    // into the first, in reading order (Qt would run the texts together).
    for (int r = top; r < bottom; ++r)
        for (int c = left; c < right; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c || (r == top && c == left)) continue;
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            if (!text.hasSelection()) continue;
            const QTextDocumentFragment moved = text.selection();
            text.removeSelectedText();
            const QTextTableCell into = table->cellAt(top, left);
            QTextCursor at = into.lastCursorPosition();
            if (at.position() != into.firstCursorPosition().position()) at.insertBlock();
            at.insertFragment(moved);
        }
    table->mergeCells(top, left, bottom - top, right - left);
    edit.endEditBlock();
    return true;
}

namespace {

// Table at Cursor with the table's RTF Raw: its cell K of row R cut in two side
// by side, the text staying in the first half; the columns of the other rows
// stay as they are. The RTF of the table as it is shown comes first.
std::string RawWithCellCut(const std::string& Raw, size_t R, size_t K, int& NewColumnEdge) {
    std::vector<TTableRowSpan> spans;
    const TTableRows rows = ParseTableRows(Raw, &spans);
    if (R >= rows.size() || K >= rows[R].size() || spans.size() != rows.size()) return {};
    const TTableGrid grid = GridOf(rows, spans);
    const TTableRowSpan& span = spans[R];
    if (span.Cells.empty() || span.Cells.front().size() <= K) return {};
    const std::vector<TCellDefinition>& first = span.Cells.front();
    const int leftEdge = K == 0 ? span.Left : first[K - 1].Cellx;
    const int rightEdge = first[K].Cellx;
    if (rightEdge - leftEdge < 2) return {};
    // Halfway, or on the column edge of another row nearest to it: the columns stay lined up.
    int cut = (leftEdge + rightEdge) / 2;
    int nearest = -1;
    for (int x : grid.Edges)
        if (x > leftEdge + 10 && x < rightEdge - 10 && (nearest < 0 || std::abs(x - cut) < std::abs(nearest - cut)))
            nearest = x;
    if (nearest > 0) cut = nearest;
    NewColumnEdge = cut;
    std::vector<TTextEdit> edits;
    // Every definition of the row gets the first half: the cell's own words
    // (borders, shading) without its joins, and the new edge.
    for (const auto& defs : span.Cells) {
        if (defs.size() <= K) continue;
        const TCellDefinition& d = defs[K];
        std::string words;
        if (d.DefFrom != std::string::npos && d.DefFrom < d.CellxAt) {
            const std::string own = Raw.substr(d.DefFrom, d.CellxAt - d.DefFrom);
            size_t from = 0;
            for (const TWordToken& t : WordTokens(own)) {
                if (t.Name == "clmgf" || t.Name == "clmrg" || t.Name == "clvmgf" || t.Name == "clvmrg") {
                    words += own.substr(from, t.From - from);
                    from = t.To;
                }
            }
            words += own.substr(from);
        }
        while (!words.empty() && (words.back() == ' ' || words.back() == '\r' || words.back() == '\n')) words.pop_back();
        const size_t at = d.DefFrom == std::string::npos ? d.CellxAt : d.DefFrom;
        edits.push_back({at, at, words + "\\cellx" + IntToStr(cut)});
    }
    // The second half: an empty cell after the first.
    edits.push_back({rows[R][K].CellEnd, rows[R][K].CellEnd,
                     Raw[rows[R][K].CellEnd - 1] == ' ' ? "\\cell " : " \\cell "});
    return ApplyEdits(Raw, edits);
}

}  // namespace

bool SplitTableCells(QTextCursor& Cursor, TRtfEditState& State) {
    int row = 0, rows = 0, column = 0, columns = 0;
    QTextTable* table = SelectedCells(Cursor, row, rows, column, columns);
    if (!table) return false;
    const int id = table->format().property(RtfIslandProperty).toInt();
    if (id <= 0 || size_t(id) > State.Islands.size()) return false;
    const std::string raw = State.Islands[size_t(id - 1)].Raw;
    std::vector<TTableRowSpan> spans;
    const TTableRows parsed = ParseTableRows(raw, &spans);
    if (parsed.empty()) return false;
    const TTableGrid grid = GridOf(parsed, spans);
    // The cell of the file under each column of a row, and where it shows.
    const auto cellOf = [&](int R, int C) -> int {
        const auto& cells = grid.Row(size_t(R));
        for (size_t k = 0; k < cells.size(); ++k) {
            const auto [from, to] = grid.Shown(size_t(R), k);
            if (C >= from && C < to) return int(k);
        }
        return -1;
    };
    // A cell is joined when it reaches past its own cell of the file.
    const auto joined = [&](const QTextTableCell& Cell) {
        const int k = cellOf(Cell.row(), Cell.column());
        if (k < 0) return false;
        const auto [from, to] = grid.Shown(size_t(Cell.row()), size_t(k));
        return Cell.rowSpan() > 1 || Cell.column() != from || Cell.column() + Cell.columnSpan() > to;
    };
    bool parted = false;
    QTextCursor edit = Cursor;
    edit.beginEditBlock();
    for (int r = row; r < row + rows && r < table->rows(); ++r)
        for (int c = column; c < column + columns && c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (!cell.isValid() || cell.row() != r || cell.column() != c || !joined(cell)) continue;
            const int height = cell.rowSpan(), width = cell.columnSpan();
            table->splitCell(r, c, 1, 1);
            // Each cell of the file it held lies on its own columns again.
            for (int rr = r; rr < r + height; ++rr)
                for (int cc = c; cc < c + width;) {
                    const int k = cellOf(rr, cc);
                    if (k < 0) break;
                    const auto [from, to] = grid.Shown(size_t(rr), size_t(k));
                    const int end = std::min(to, c + width);
                    if (from == cc && end - cc > 1) table->mergeCells(rr, cc, 1, end - cc);
                    cc = std::max(cc + 1, end);
                }
            parted = true;
        }
    if (parted || Cursor.hasComplexSelection()) {
        edit.endEditBlock();
        return parted;
    }
    // A cell of its own is cut in two: the table is written as it is shown,
    // cut there in its RTF and shown again from it (undone in one step).
    const QTextTableCell cell = table->cellAt(row, column);
    const int k = cellOf(cell.row(), cell.column());
    if (k < 0) {
        edit.endEditBlock();
        return false;
    }
    const std::string now = TableRtf(*table, raw);
    int edge = 0;
    const std::string cut = RawWithCellCut(now, size_t(cell.row()), size_t(k), edge);
    if (cut.empty()) {
        edit.endEditBlock();
        return false;
    }
    State.Islands.push_back({cut, true, true, false});
    const int r = cell.row();
    QTextCursor at(table->document());
    at.setPosition(table->firstPosition() - 1);
    const int place = at.position();
    table->removeRows(0, table->rows());
    at.setPosition(place);
    QTextTable* again = PutTable(at, int(State.Islands.size()), cut);
    edit.endEditBlock();
    // The caret in the new half.
    std::vector<TTableRowSpan> newSpans;
    const TTableRows newRows = ParseTableRows(cut, &newSpans);
    const TTableGrid newGrid = GridOf(newRows, newSpans);
    if (size_t(k) + 1 < newGrid.Row(size_t(r)).size())
        Cursor = again->cellAt(r, newGrid.Shown(size_t(r), size_t(k) + 1).first).firstCursorPosition();
    return true;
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
                    std::string raw = state.Islands[size_t(id - 1)].Raw;
                    // A field whose text was given another look keeps it in its result.
                    if (state.Islands[size_t(id - 1)].Field) {
                        const std::string was = cf.property(RtfCharRawProperty).toByteArray().toStdString();
                        if (!ChangedWords(cf, was, &fonts).empty()) raw = FieldWithResultWords(raw, RunWords(cf, &fonts));
                    }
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
