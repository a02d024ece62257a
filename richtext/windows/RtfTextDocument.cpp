#include "richtext/windows/RtfTextDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cctype>
#include <set>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/ComponentStreamsText.h"

namespace {

// A group that opens with a paragraph's reset ("{\\pard ...\\par}", as this
// control writes its paragraphs) is body text, not a destination.
bool ParagraphGroup(const std::string& FirstWord) { return FirstWord == "pard" || FirstWord == "plain"; }

const std::set<std::string> CharWords = {"b",  "i",     "ul",    "ulnone", "uld",  "ulw",       "uldb", "strike",
                                         "f",  "fs",    "cf",    "cb",     "highlight", "plain", "super", "sub",
                                         "nosupersub", "scaps", "caps", "v", "lang", "outl", "shad", "expnd", "charscalex"};
const std::set<std::string> ParaWords = {"pard", "ql", "qc", "qr", "qj", "li", "ri", "fi", "sa", "sb", "sl", "slmult",
                                         "keep", "keepn", "widctlpar", "nowidctlpar", "s", "ltrpar", "rtlpar", "tx",
                                         "tqr", "tqc", "tqdec", "brdrb", "brdrt", "brdrl", "brdrr", "brdrs", "brdrw",
                                         "box", "shading", "cbpat"};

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
    bool Bold = false, Italic = false, Underline = false;
    int HalfPoints = 0;
    QTextCharFormat Format() const {
        QTextCharFormat f;
        f.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(Italic);
        f.setFontUnderline(Underline);
        if (HalfPoints > 0) f.setFontPointSize(HalfPoints / 2.0);
        if (!Raw.empty()) f.setProperty(RtfCharRawProperty, QByteArray::fromStdString(Raw));
        return f;
    }
};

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
        if (field) f.setBackground(QColor(0xE0, 0xE8, 0xF8));
        if (!visible) {
            f.setObjectType(QTextFormat::UserObject + 7);
            cur_.insertText(QString(QChar::ObjectReplacementCharacter), f);
            return;
        }
        if (block && cur_.block().length() > 1) NewBlock();
        cur_.insertText(!shownText.isEmpty() ? shownText : FromAnsi(shown.empty() ? std::string(" ") : shown), f);
        if (block) NewBlock();
    }

    void NewBlock() {
        EndBlockFormat();
        cur_.insertBlock();
        // A new block starts with no paragraph words of its own until its \pard.
        QTextBlockFormat bf = cur_.blockFormat();
        bf.clearProperty(RtfParaRawProperty);
        cur_.setBlockFormat(bf);
    }

    void EndBlockFormat() {
        QTextBlockFormat bf = cur_.blockFormat();
        if (!para_.empty()) bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(para_));
        cur_.setBlockFormat(bf);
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
                if (dest == "field") {
                    // A form check box shows as ticked or not, on screen and on paper.
                    const QString box = IsRtfCheckBox(raw) ? QString(QChar(RtfCheckBoxTicked(raw) ? 0x2612 : 0x2610))
                                                           : QString();
                    Island(raw, true, false, true, RtfPlainText(n), cs, box);
                } else if ((!dest.empty() && !ParagraphGroup(dest)) || n.IsIgnorable()) {
                    if (!started_ || (PageGroup(dest) && NothingShown())) state_.Prolog += raw;
                    else Island(raw, false, false, false, "", cs);
                } else if (IsTableGroup(n)) {
                    Island(raw, true, true, false, ShownText(n.Children, 0, n.Children.size()), cs);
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
                    // A table row written at this level: up to its \row.
                    size_t e = k;
                    while (e < ch.size() && !(ch[e]->Type == TRtfNode::Word && ch[e]->WordName() == "row")) ++e;
                    if (e < ch.size()) ++e;
                    std::string raw;
                    for (size_t q = k; q < e; ++q) ch[q]->Write(raw);
                    Island(raw, true, true, false, ShownText(ch, k, e), cs);
                    k = e - 1;
                    para_.clear();
                } else if (CharWords.count(w)) {
                    started_ = true;
                    const bool on = !n.HasParam() || n.Param() != 0;
                    if (w == "plain") cs = TCharState{};
                    else if (w == "b") cs.Bold = on;
                    else if (w == "i") cs.Italic = on;
                    else if (w == "ul" || w == "uld" || w == "ulw" || w == "uldb") cs.Underline = on;
                    else if (w == "ulnone") cs.Underline = false;
                    else if (w == "fs" && n.HasParam()) cs.HalfPoints = n.Param();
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
            out += "\\u" + std::to_string(v) + "?";
        }
    }
    return out;
}

}  // namespace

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
    TRtfDocument rows;
    std::string shown;
    if (rows.Parse("{\\rtf1 " + Raw + "}") && !rows.Root().Children.empty()) {
        const auto& ch = rows.Root().Children[0]->Children;
        shown = ShownText(ch, 0, ch.size());
    }
    if (shown.find_first_not_of(" |") == std::string::npos) shown = std::string(" | ") + shown + " | ";
    State.Islands.push_back({Raw, true, true, false});
    QTextCharFormat f;
    f.setProperty(RtfIslandProperty, int(State.Islands.size()));
    f.setBackground(QColor(0xF0, 0xF0, 0xF0));
    Cursor.beginEditBlock();
    if (Cursor.block().length() > 1) Cursor.insertBlock();
    const int at = Cursor.position();
    Cursor.insertText(FromAnsi(shown), f);
    Cursor.insertBlock();
    Cursor.setCharFormat(QTextCharFormat());
    Cursor.endEditBlock();
    Cursor.setPosition(at + 1);
}

std::string TextDocumentToRtf(const QTextDocument& doc, const TRtfEditState& state) {
    std::string out = state.Prolog;
    if (!out.empty() && out.back() != '\n' && out.back() != '}') out += "\r\n";
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const bool last = !b.next().isValid();
        if (last && b.length() <= 1) break;   // the empty block after the last paragraph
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
        std::string para = b.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
        if (para.empty()) para = "\\pard";
        out += "{";
        AppendWords(out, para);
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
            const std::string words = cf.property(RtfCharRawProperty).toByteArray().toStdString();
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
    return out;
}
