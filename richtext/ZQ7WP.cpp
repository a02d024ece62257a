// richtext/ZQ7WP.cpp: our own small RTF layer: a tokenizer that keeps every
// token's bytes, merge fields and page headers on the tree.
#include "richtext/ZQ7WP.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/ComponentStreamsText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Parse starts the unnamed top level at depth 0, so the document's outer group sits at depth 1 and
// 512 nested groups are accepted; the 513th throws. The limit bounds the recursion of ParseInto
// and, for parsed trees, of the functions that walk them the same way.
constexpr int kMaxDepth = 512;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Children, if any, are added by the caller. For a group, raw is just the opening brace;
// TRtfNode::Write supplies the closing one from the Closed flag.
std::unique_ptr<TRtfNode> MakeNode(TRtfNode::Kind kind, std::string raw) {
    auto n = std::make_unique<TRtfNode>();
    n->Type = kind;
    n->Raw = std::move(raw);
    return n;
}

// Reads the tokens from text[i] into group until its closing brace.
void ParseInto(const std::string& text, std::size_t& i, TRtfNode& group, int depth) {
    if (depth > kMaxDepth) throw EConvertError("Rich text nested too deeply");
    const std::size_t n = text.size();
    while (i < n) {
        // Each pass takes one token and moves i past it, so the Raw strings joined in order, with
        // a brace for each Closed group, give back the input byte for byte.
        char c = text[i];
        if (c == '}') {
            ++i;
            group.Closed = true;
            return;
        }
        if (c == '{') {
            auto g = MakeNode(TRtfNode::Group, "{");
            // Marked open until the nested call meets the matching brace. If the text ends first
            // the flag stays false, and Write adds no brace that was not there.
            g->Closed = false;
            ++i;
            ParseInto(text, i, *g, depth + 1);
            group.Children.push_back(std::move(g));
            continue;
        }
        if (c == '\\') {
            std::size_t s = i++;
            // A word is letters, an optional number with a minus sign, and one blank at most.
            // "\fs24 Big" gives the Word "\fs24 " and then the Text "Big"; a second blank would
            // already be text.
            if (i < n && IsLetter(text[i])) {
                while (i < n && IsLetter(text[i])) ++i;
                if (i < n && (text[i] == '-' || std::isdigit(static_cast<unsigned char>(text[i])))) {
                    ++i;
                    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                }
                if (i < n && text[i] == ' ') ++i;   // the delimiter belongs to the word
                group.Children.push_back(MakeNode(TRtfNode::Word, text.substr(s, i - s)));
            } else if (i < n && text[i] == '\'') {
                // A hex character takes four bytes, as in \'e9. The limit to n keeps i within the
                // text when the input is cut off, and the Symbol is then shorter than four bytes,
                // which readers of the tree check by size.
                i = std::min(n, i + 3);
                group.Children.push_back(MakeNode(TRtfNode::Symbol, text.substr(s, i - s)));
            } else {
                // A backslash as the very last byte becomes a Symbol of one character, so it is
                // still written back.
                if (i < n) ++i;
                group.Children.push_back(MakeNode(TRtfNode::Symbol, text.substr(s, i - s)));
            }
            continue;
        }
        // The first character is none of the three special ones, so this run holds at least one
        // byte and the outer loop moves on. Line ends of the source stay in the Text node;
        // PlainText drops them later.
        std::size_t s = i;
        while (i < n && text[i] != '{' && text[i] != '}' && text[i] != '\\') ++i;
        group.Children.push_back(MakeNode(TRtfNode::Text, text.substr(s, i - s)));
    }
    // The text ran out before a closing brace. For the top level this is the normal end; for a
    // nested group it marks a brace that SaveToStream has to supply.
    group.Closed = false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void PlainText(const TRtfNode& g, std::string& out, int& skip) {
    if (g.IsIgnorable()) return;
    static const std::set<std::string> skipped = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header",
                                                  "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
                                                  "footerf", "fldinst", "listtable", "listoverridetable"};
    // Tested on g itself as well as on nested groups. A header or fldinst group handed in directly
    // therefore gives no text, which is why RtfHasHeader and Name take such groups apart first.
    if (skipped.count(g.Destination())) return;
    for (auto& c : g.Children) {
        switch (c->Type) {
            case TRtfNode::Group: PlainText(*c, out, skip); break;
            case TRtfNode::Text:
                for (char ch : c->Raw) {
                    if (ch == '\r' || ch == '\n') continue;
                    if (skip > 0) {
                        --skip;
                        continue;
                    }
                    out += ch;
                }
                break;
            case TRtfNode::Symbol:
                if (skip > 0) {
                    --skip;
                    break;
                }
                // \'e9 gives 14 * 16 + 9 = 233. If either digit is not hex, nothing is added.
                if (c->Raw.size() == 4 && c->Raw[1] == '\'') {
                    int h = HexValue(c->Raw[2]), l = HexValue(c->Raw[3]);
                    if (h >= 0 && l >= 0) out += char(h * 16 + l);
                } else if (c->Raw.size() == 2 && (c->Raw[1] == '\\' || c->Raw[1] == '{' || c->Raw[1] == '}')) {
                    out += c->Raw[1];
                } else if (c->Raw == "\\~") {
                    out += ' ';
                }
                break;
            case TRtfNode::Word: {
                std::string w = c->WordName();
                if (w == "u" && c->HasParam()) {
                    int32_t cp = c->Param();
                    out += StreamText::CodePointToAnsi(char32_t(cp < 0 ? cp + 65536 : cp));
                    skip = 1;   // the fallback character after it
                } else if (w == "par" || w == "line") out += "\r\n";
                else if (w == "tab") out += '\t';
                break;
            }
        }
    }
}

// The first Group child whose destination is name, searched depth first.
TRtfNode* FindGroup(TRtfNode& g, const std::string& name) {
    for (auto& c : g.Children) {
        if (c->Type != TRtfNode::Group) continue;
        // A child is tested before its own children, so an outer match wins over an inner one. The
        // group g itself is not tested, and the pointer returned stays owned by the tree.
        if (c->Destination() == name) return c.get();
        if (TRtfNode* f = FindGroup(*c, name)) return f;
    }
    return nullptr;
}

// Gathers the merge fields in document order. Each entry keeps a plain pointer into the tree, so
// it is usable only while that field node lives.
void CollectFields(TRtfNode& g, std::vector<TRtfMergeField>& out) {
    for (auto& c : g.Children) {
        if (c->Type != TRtfNode::Group) continue;
        if (c->Destination() == "field") {
            TRtfMergeField f(c.get());
            // An empty name means a field of another kind, such as a page number or a hyperlink.
            // Its inside is still searched, since its result may hold a merge field; a field that
            // is taken is not searched further.
            if (UpperCase(Trim(f.Name())).empty()) {
                CollectFields(*c, out);
                continue;
            }
            out.push_back(f);
            continue;
        }
        CollectFields(*c, out);
    }
}

// The top-level "\rtf" group of a document.
TRtfNode* Body(TRtfNode& root) {
    // Blank text in front of the outer brace is kept as a root child, so the body need not be the
    // first one.
    for (auto& c : root.Children)
        if (c->Type == TRtfNode::Group) return c.get();
    return nullptr;
}

// Groups that are no part of the running text. Three places depend on the list: the letterhead
// copy and appending in LoadFromStream leave them out, and the search for the header's place
// passes over them. Headers and footers are included, so a letterhead's own header is not nested
// in the new one.
const std::set<std::string>& TableDestinations() {
    static const std::set<std::string> d = {"fonttbl",   "colortbl", "stylesheet", "info",     "listtable",
                                            "listoverridetable", "rsidtbl", "generator", "header", "headerl",
                                            "headerr",   "headerf",  "footer",     "footerl",  "footerr",
                                            "footerf",   "xmlnstbl", "mmathPr",    "latentstyles", "themedata",
                                            "colorschememapping", "datastore", "pgdsctbl", "title"};
    return d;
}

// Nodes have a single owner, so moving content between documents without changing the source needs
// this deep copy. Closed is set whatever the source says, so a copied group is written with its
// brace even if the original was left open.
std::unique_ptr<TRtfNode> CopyNode(const TRtfNode& n) {
    auto c = MakeNode(n.Type, n.Raw);
    c->Closed = true;
    for (auto& ch : n.Children) c->Children.push_back(CopyNode(*ch));
    return c;
}

// Font numbers of a table: number -> the entry group.
std::map<int, const TRtfNode*> Fonts(const TRtfNode* table) {
    std::map<int, const TRtfNode*> m;
    if (!table) return m;
    for (auto& c : table->Children) {
        if (c->Type != TRtfNode::Group) continue;
        for (auto& w : c->Children)
            if (w->Type == TRtfNode::Word && w->WordName() == "f" && w->HasParam()) {
                // The first \f word with a number names the entry. If two entries carry the same
                // number, the later one stays in the map. The pointers refer to groups inside the
                // table.
                m[w->Param()] = c.get();
                break;
            }
    }
    return m;
}

// Each word is looked up once by its old number, so a map that swaps 1 and 2 does not chain.
// Numbers missing from the map keep their value.
void RenumberWords(TRtfNode& n, const std::set<std::string>& words, const std::map<int, int>& map) {
    for (auto& c : n.Children) {
        if (c->Type == TRtfNode::Group) RenumberWords(*c, words, map);
        if (c->Type != TRtfNode::Word || !words.count(c->WordName()) || !c->HasParam()) continue;
        auto it = map.find(c->Param());
        if (it == map.end()) continue;
        // The blank has to survive: with 1 mapped to 3, "\f1 " before the text "20" must become
        // "\f3 ", or the two would run together as "\f320".
        bool blank = !c->Raw.empty() && c->Raw.back() == ' ';
        c->Raw = "\\" + c->WordName() + std::to_string(it->second) + (blank ? " " : "");
    }
}

// The colour entries of a table (split at ";"), as their raw text.
std::vector<std::string> Colors(const TRtfNode* table) {
    // The index in the result is the colour number that \cf and its like use.
    // "\colortbl;\red255\green0\blue0;" gives an empty entry 0 and "\red255\green0\blue0" as entry
    // 1. An entry ends at its semicolon, and text after the last one is not counted.
    std::vector<std::string> entries;
    if (!table) return entries;
    std::string cur;
    bool first = true;
    for (auto& c : table->Children) {
        if (c->Type == TRtfNode::Word && first && c->WordName() == "colortbl") {
            first = false;
            continue;
        }
        first = false;
        if (c->Type == TRtfNode::Text) {
            for (char ch : c->Raw) {
                if (ch == ';') {
                    entries.push_back(cur);
                    cur.clear();
                } else if (ch != '\r' && ch != '\n' && ch != ' ') {
                    cur += ch;
                }
            }
        } else if (c->Type == TRtfNode::Word) {
            cur += c->Raw;
        }
    }
    return entries;
}

}  // namespace

// ---- nodes ----

std::string TRtfNode::WordName() const {
    // Letters only, without backslash, number and blank: "\fs24 " gives "fs". Nodes of other kinds
    // give an empty string.
    if (Type != Word) return "";
    std::size_t i = 1;
    while (i < Raw.size() && IsLetter(Raw[i])) ++i;
    return Raw.substr(1, i - 1);
}

bool TRtfNode::HasParam() const {
    if (Type != Word) return false;
    std::size_t i = 1 + WordName().size();
    return i < Raw.size() && (Raw[i] == '-' || std::isdigit(static_cast<unsigned char>(Raw[i])));
}

int32_t TRtfNode::Param() const {
    // Zero is returned for a missing number too, so a caller that must tell \b from \b0 asks
    // HasParam first. strtol stops by itself at the delimiting blank.
    if (!HasParam()) return 0;
    return int32_t(std::strtol(Raw.c_str() + 1 + WordName().size(), nullptr, 10));
}

std::string TRtfNode::Destination() const {
    if (Type != Group) return "";
    // The first word names the destination, after an optional \* and blank text. It need not be a
    // real destination: {\b text} answers "b", so callers compare with names they know. A group
    // that begins with visible text or another group has none.
    for (auto& c : Children) {
        if (c->Type == Symbol && c->Raw == "\\*") continue;
        if (c->Type == Word) return c->WordName();
        if (c->Type == Text && Trim(c->Raw).empty()) continue;
        return "";
    }
    return "";
}

bool TRtfNode::IsIgnorable() const {
    return Type == Group && !Children.empty() && Children[0]->Type == Symbol && Children[0]->Raw == "\\*";
}

// Exact inverse of ParseInto: an open group is written without its brace, so text that was parsed
// and not edited comes out unchanged.
void TRtfNode::Write(std::string& out) const {
    out += Raw;
    if (Type != Group) return;
    for (auto& c : Children) c->Write(out);
    if (Closed) out += '}';
}

std::string RtfPlainText(const TRtfNode& group) {
    std::string out;
    // The count starts afresh with each call, so a fallback character is skipped only if it lies
    // in the same group that is passed in.
    int skip = 0;
    PlainText(group, out, skip);
    return out;
}

std::string RtfEscape(const std::string& text) {
    std::string out;
    char buf[8];
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        // These three would otherwise be read as control characters. Bytes from 0x80 up become
        // four characters such as \'e9, which fit buf with their end mark; PlainText turns both
        // forms back.
        if (ch == '\\' || ch == '{' || ch == '}') {
            out += '\\';
            out += ch;
        } else if (c >= 0x80) {
            std::snprintf(buf, sizeof buf, "\\'%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

// ---- document ----

TRtfDocument::TRtfDocument() { root_.Type = TRtfNode::Group; }

// Returns false, with the document left empty, when the text does not begin with an \rtf group. If
// the nesting limit throws, it is empty as well, because the tree is moved into root_ only after
// ParseInto has finished.
bool TRtfDocument::Parse(const std::string& text) {
    Clear();
    std::size_t s = 0;
    while (s < text.size() && std::isspace(static_cast<unsigned char>(text[s]))) ++s;
    if (text.compare(s, 5, "{\\rtf") != 0) return false;
    std::size_t i = 0;
    TRtfNode top;
    top.Type = TRtfNode::Group;
    ParseInto(text, i, top, 0);
    // A stray closing brace ends the parse early: keep the rest as text.
    root_.Children = std::move(top.Children);
    // ParseInto stepped past the stray brace, so i - 1 puts it back in front of the rest. For
    // "{\rtf1 a}}x" the added Text is "}x", and Text() still returns the whole input.
    if (top.Closed) root_.Children.push_back(MakeNode(TRtfNode::Text, text.substr(i - 1)));
    return true;
}

std::string TRtfDocument::Text() const {
    std::string out;
    // The root is only a holder for the top-level nodes. Its children are written, not the root
    // itself, so it adds no braces of its own.
    for (auto& c : root_.Children) c->Write(out);
    return out;
}

void TRtfDocument::Clear() { root_.Children.clear(); }

bool TRtfDocument::Empty() const { return root_.Children.empty(); }

// ---- merge fields ----

TRtfNode* TRtfMergeField::Instruction() const { return FindGroup(*field_, "fldinst"); }
TRtfNode* TRtfMergeField::Result() const { return FindGroup(*field_, "fldrslt"); }

// Joins the instruction's text, which may be split over several formatted groups, then reads the
// name after the keyword. Empty for a field without instruction or of another kind; CollectFields
// relies on that to pick out merge fields.
std::string TRtfMergeField::Name() const {
    TRtfNode* inst = Instruction();
    if (!inst) return "";
    std::string text;
    for (auto& c : inst->Children) {
        if (c->Type == TRtfNode::Group) text += RtfPlainText(*c);
        else if (c->Type == TRtfNode::Text) text += c->Raw;
        else if (c->Type == TRtfNode::Symbol && c->Raw.size() == 2 && c->Raw[1] != '*') text += c->Raw[1];
        else if (c->Type == TRtfNode::Symbol && c->Raw.size() == 4) {
            // The hex character is put in a temporary group so that RtfPlainText decodes it. It
            // needs a copy, as the tree owns the original node.
            TRtfNode g;
            g.Type = TRtfNode::Group;
            g.Children.push_back(CopyNode(*c));
            text += RtfPlainText(g);
        }
    }
    text = Trim(text);
    // The keyword is ten letters long and is matched without regard to case; a shorter text simply
    // fails the comparison.
    if (UpperCase(text.substr(0, 10)) != "MERGEFIELD") return "";
    text = Trim(text.substr(10));
    // A quoted name may hold blanks: from MERGEFIELD "0025Client Name" \* MERGEFORMAT the result
    // is 0025Client Name. Without a closing quote the rest of the text is taken; an unquoted name
    // ends at its first blank.
    if (!text.empty() && text[0] == '"') {
        std::size_t e = text.find('"', 1);
        return text.substr(1, e == std::string::npos ? std::string::npos : e - 1);
    }
    std::size_t e = text.find(' ');
    return text.substr(0, e);
}

std::string TRtfMergeField::Placeholder() const {
    TRtfNode* r = Result();
    return r ? RtfPlainText(*r) : std::string();
}

void TRtfMergeField::SetName(const std::string& name) {
    TRtfNode* inst = Instruction();
    // A field without an instruction group stays as it is, with no error.
    if (!inst) return;
    // The control words stay; the instruction text is written anew.
    std::vector<std::unique_ptr<TRtfNode>> kept;
    for (auto& c : inst->Children)
        if (c->Type == TRtfNode::Word || (c->Type == TRtfNode::Symbol && c->Raw == "\\*")) kept.push_back(std::move(c));
    inst->Children = std::move(kept);
    // If the last word kept is "\fldinst" without a blank, the new text would be read as part of
    // it, as in "\fldinstMERGEFIELD". The blank added here becomes the word's delimiter when the
    // text is parsed again.
    bool needsBlank = !inst->Children.empty() && inst->Children.back()->Type == TRtfNode::Word &&
                      inst->Children.back()->Raw.back() != ' ';
    // Name ends an unquoted name at the first blank, so a name with blanks needs quotes to be read
    // back whole.
    std::string quoted = name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    inst->Children.push_back(MakeNode(TRtfNode::Text, std::string(needsBlank ? " " : "") + "MERGEFIELD " +
                                                          RtfEscape(quoted) + " "));
}

// Turns the field into a link in place. Its instruction no longer begins with MERGEFIELD, so
// RtfMergeFields does not list it afterwards. Without an instruction group neither the address nor
// the caption is set.
void TRtfMergeField::MakeHyperlink(const std::string& address, const std::string& caption) {
    TRtfNode* inst = Instruction();
    if (!inst) return;
    std::vector<std::unique_ptr<TRtfNode>> kept;
    for (auto& c : inst->Children)
        if (c->Type == TRtfNode::Word || (c->Type == TRtfNode::Symbol && c->Raw == "\\*")) kept.push_back(std::move(c));
    inst->Children = std::move(kept);
    // a quote would end the address early: readers take it as the end
    std::string target = address;
    for (char& c : target)
        if (c == '"') c = '\'';
    // the instruction in a group of its own, as word processors write it and every reader takes it
    auto text = MakeNode(TRtfNode::Group, "{");
    text->Children.push_back(MakeNode(TRtfNode::Text, "HYPERLINK \"" + RtfEscape(target) + "\""));
    inst->Children.push_back(std::move(text));
    SetPlaceholder(caption);
}

void TRtfMergeField::SetPlaceholder(const std::string& text) {
    TRtfNode* r = Result();
    if (!r) {
        // A field without a result gets an empty one behind its other children. The blank after
        // the word keeps later text from joining it, and the second lookup fetches the pointer
        // because g has been moved into the tree.
        auto g = MakeNode(TRtfNode::Group, "{");
        g->Children.push_back(MakeNode(TRtfNode::Word, "\\fldrslt "));
        field_->Children.push_back(std::move(g));
        r = Result();
    }
    // Formatting stays; the text runs (also in nested groups) are replaced by one.
    std::function<void(TRtfNode&)> strip = [&](TRtfNode& g) {
        std::vector<std::unique_ptr<TRtfNode>> kept;
        for (auto& c : g.Children) {
            if (c->Type == TRtfNode::Text) continue;
            // Symbols such as \'e9 or \{ are characters of the old text and go with it; \* is kept
            // because it marks the group it opens.
            if (c->Type == TRtfNode::Symbol && c->Raw != "\\*") continue;
            if (c->Type == TRtfNode::Group) strip(*c);
            kept.push_back(std::move(c));
        }
        g.Children = std::move(kept);
    };
    strip(*r);
    // A group of its own separates the new text from whatever word stands before it: after a kept
    // "\b" without a blank, plain text would be read as part of the word.
    auto run = MakeNode(TRtfNode::Group, "{");
    run->Children.push_back(MakeNode(TRtfNode::Text, RtfEscape(text)));
    r->Children.push_back(std::move(run));
}

// The entries refer to nodes of root, so changes made through them go straight into the document.
// They must not be used after it is cleared or loaded again.
std::vector<TRtfMergeField> RtfMergeFields(TRtfNode& root) {
    std::vector<TRtfMergeField> out;
    CollectFields(root, out);
    return out;
}

std::string MergeFieldPlaceholder(const std::string& name) {
    // The first four characters of a name give the width of the field and the rest its label.
    // "0020Client?" has width 20, label "Client" and one mark, which leaves 19 places for the
    // padded label.
    const int32_t width = ValInt(name.substr(0, std::min<std::size_t>(4, name.size())));
    std::string rest = name.size() > 4 ? name.substr(4) : std::string();
    int marks = 0;
    // One or two question marks at the end are taken off the label and put back behind the
    // padding, so they stand at the right edge within the width.
    if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "??") == 0) marks = 2;
    else if (!rest.empty() && rest.back() == '?') marks = 1;
    const int32_t count = width - marks;
    if (count < 0 || count > 0xFFFF)
        throw ERangeError("Range check error: merge field " + name + " is narrower than its question marks");
    rest = rest.substr(0, rest.size() - std::size_t(marks));
    return PadRight(rest + " ", uint16_t(count), "X") + std::string(std::size_t(marks), '?');
}

std::string LoadFormatText(const std::string& formatText) {
    std::string f = formatText;
    // A dash means that options are there already, so a comma parts them from the new one: "-a"
    // becomes "-a,-ignoreunkownfonts", while "RTF" gets the option joined directly.
    if (f.find('-') != std::string::npos) f += ",";
    return f + "-ignoreunkownfonts";
}

// ---- page headers ----

bool RtfHasHeader(const TRtfDocument& doc) {
    // Body takes a tree it could change, hence the cast; nothing is changed here.
    auto& d = const_cast<TRtfDocument&>(doc);
    TRtfNode* body = Body(d.Root());
    if (!body) return false;
    for (auto& c : body->Children) {
        std::string dest = c->Destination();
        // The first header group found decides, whichever of the four kinds it is. A header with
        // only blanks or formatting counts as none.
        if (c->Type == TRtfNode::Group && (dest == "header" || dest == "headerl" || dest == "headerr" || dest == "headerf"))
            return !Trim(RtfPlainText([&] {
                        // PlainText passes over groups with a header destination, so the text is
                        // read from a copy without that word.
                        TRtfNode copy;
                        copy.Type = TRtfNode::Group;
                        for (auto& ch : c->Children)
                            if (!(ch->Type == TRtfNode::Word && ch->WordName() == dest)) copy.Children.push_back(CopyNode(*ch));
                        return copy;
                    }()))
                        .empty();
    }
    return false;
}

namespace {

// The words that open a document before its font table.
bool CharacterSetWord(const std::string& W) {
    static const std::set<std::string> words = {"rtf", "ansi", "mac", "pc", "pca", "ansicpg", "deff", "adeff",
                                                "stshfdbch", "stshfloch", "stshfhich", "stshfbi", "deflang",
                                                "deflangfe", "adeflang", "fbidis"};
    return words.count(W) > 0;
}

// Document and section formatting words: they stand before a section's
// headers; any other word (paragraph and character formatting) begins the body.
bool DocumentWord(const std::string& W) {
    static const std::set<std::string> words = {
        "rtf", "ansi", "mac", "pc", "pca", "ansicpg", "deff", "adeff", "deflang", "deflangfe", "adeflang", "uc",
        "fbidis", "stshfdbch", "stshfloch", "stshfhich", "stshfbi", "viewkind", "viewscale", "viewzk", "viewbksp",
        "paperw", "paperh", "psz", "margl", "margr", "margt", "margb", "gutter", "margmirror", "facingp",
        "landscape", "widowctrl", "hyphauto", "hyphhotz", "hyphconsec", "hyphcaps", "deftab", "ftnbj", "aenddoc",
        "aftnnrlc", "fet", "formshade", "jexpand", "noxlattoyen", "dntblnsbdb", "nolnhtadjtbl", "horzdoc",
        "vertdoc", "htmautsp", "sectd", "sbknone", "sbkpage", "sbkcol", "sbkeven", "sbkodd", "pgwsxn", "pghsxn",
        "marglsxn", "margrsxn", "margtsxn", "margbsxn", "guttersxn", "lndscpsxn", "headery", "footery",
        "titlepg", "pgnstarts", "pgnrestart", "pgncont", "pgndec", "linex", "endnhere", "cols", "colsx",
        "sectlinegrid", "sectdefaultcl", "sectrsid", "ltrsect", "rtlsect", "vertalt", "vertalc", "vertalb"};
    return words.count(W) > 0;
}

}  // namespace

void SetHeaderFromLetterhead(TRtfDocument& doc, const TRtfDocument& letterhead, int range) {
    // Works in four steps that depend on each other: fonts and colours are merged first and give
    // the number maps, the header is then built from copies and renumbered with them, and last it
    // is placed. The letterhead itself stays unchanged.
    TRtfNode* body = Body(doc.Root());
    auto& lh = const_cast<TRtfDocument&>(letterhead);
    TRtfNode* lbody = Body(lh.Root());
    // Checked before the first change, so the document is untouched when this throws.
    if (!body || !lbody) throw EConvertError("The letterhead or the document is not rich text");
    // Fonts and colours of the letterhead join the document's tables.
    std::map<int, int> fontMap, colorMap;
    TRtfNode* fonts = FindGroup(*body, "fonttbl");
    const TRtfNode* lfonts = FindGroup(*lbody, "fonttbl");
    auto have = Fonts(fonts);
    // Counting on from the highest number keeps new fonts clear of those in use even when there
    // are gaps: with 0, 1 and 5 present the first new font is 6.
    int next = have.empty() ? 0 : have.rbegin()->first + 1;
    // An entry equal to one the document has (but for its number) is shared.
    auto key = [](const TRtfNode& entry) {
        // With the number cut off, {\f0\fswiss Arial;} and {\f3\fswiss Arial;} both give
        // {\f\fswiss Arial;} and count as one font.
        auto copy = CopyNode(entry);
        for (auto& w : copy->Children)
            if (w->Type == TRtfNode::Word && w->WordName() == "f") {
                w->Raw = "\\f";
                break;
            }
        std::string k;
        copy->Write(k);
        return k;
    };
    for (auto& [num, entry] : Fonts(lfonts)) {
        int same = -1;
        for (auto& [have_num, have_entry] : have)
            if (key(*have_entry) == key(*entry)) same = have_num;
        if (same >= 0) {
            fontMap[num] = same;
            continue;
        }
        // The table is made only once a font really has to be added, so a document without one
        // stays so if the letterhead brings none.
        if (!fonts) {
            auto g = MakeNode(TRtfNode::Group, "{");
            g->Children.push_back(MakeNode(TRtfNode::Word, "\\fonttbl"));
            // the font table follows the character set words (\rtf1\ansi\deff0 ...)
            std::size_t at = 0;
            while (at < body->Children.size() && body->Children[at]->Type == TRtfNode::Word &&
                   CharacterSetWord(body->Children[at]->WordName()))
                ++at;
            body->Children.insert(body->Children.begin() + long(at), std::move(g));
            fonts = FindGroup(*body, "fonttbl");
        }
        auto copy = CopyNode(*entry);
        std::map<int, int> one = {{num, next}};
        RenumberWords(*copy, {"f"}, one);
        // Fonts just added take part in the comparison, so an entry the letterhead lists twice is
        // added once. The pointer stays valid, since moving the owner into the table does not move
        // the node.
        have[next] = copy.get();
        fonts->Children.push_back(std::move(copy));
        fontMap[num] = next++;
    }
    TRtfNode* colors = FindGroup(*body, "colortbl");
    auto docColors = Colors(colors);
    auto lhColors = Colors(FindGroup(*lbody, "colortbl"));
    // Colour 0 is the default entry in both tables, so it is neither copied nor mapped and keeps
    // its number.
    for (std::size_t k = 1; k < lhColors.size(); ++k) {
        if (!colors) {
            auto g = MakeNode(TRtfNode::Group, "{");
            g->Children.push_back(MakeNode(TRtfNode::Word, "\\colortbl"));
            // The lone semicolon is the empty default entry. docColors is set to match, so the
            // first colour added gets number 1.
            g->Children.push_back(MakeNode(TRtfNode::Text, ";"));
            std::size_t at = 1;
            for (std::size_t j = 0; j < body->Children.size(); ++j)
                if (body->Children[j]->Destination() == "fonttbl") at = j + 1;
            body->Children.insert(body->Children.begin() + std::min(at, body->Children.size()), std::move(g));
            colors = FindGroup(*body, "colortbl");
            docColors = {""};
        }
        // a colour the document has already is shared
        const auto same = std::find(docColors.begin() + std::min<std::size_t>(1, docColors.size()), docColors.end(), lhColors[k]);
        if (same != docColors.end()) {
            // The search begins behind entry 0, so a letterhead colour is not mapped to the
            // document's default one.
            colorMap[int(k)] = int(same - docColors.begin());
            continue;
        }
        // The entry goes in as a single Text node although it contains control words; the bytes
        // written are the same. Its number is the count of entries before it: with two in the
        // table the new colour is 2.
        colors->Children.push_back(MakeNode(TRtfNode::Text, lhColors[k] + ";"));
        colorMap[int(k)] = int(docColors.size());
        docColors.push_back(lhColors[k]);
    }
    // The header group: the letterhead's body without its tables.
    static const char* const words[] = {"header", "headerf", "header"};
    // Range 1 writes \headerf, the first page's header, and the other values write \header. A
    // range other than 0 also asks for \titlepg further down, which gives the first page a header
    // of its own.
    const std::string dest = words[range < 0 || range > 2 ? 0 : range];
    auto header = MakeNode(TRtfNode::Group, "{");
    header->Children.push_back(MakeNode(TRtfNode::Word, "\\" + dest + " "));
    // Set at the first real content. From then on words, blank text and ignorable groups are
    // copied too, because they belong to the text; the table groups are left out throughout.
    bool started = false;
    for (auto& c : lbody->Children) {
        // the letterhead's document words (\rtf1, \ansi, \deff0, \widowctrl ...) and the
        // line ends between them are no part of its text
        if (!started && c->Type == TRtfNode::Word) continue;
        if (!started && c->Type == TRtfNode::Text && Trim(c->Raw).empty()) continue;
        if (c->Type == TRtfNode::Group && TableDestinations().count(c->Destination())) continue;
        if (c->Type == TRtfNode::Group && c->IsIgnorable() && !started) continue;
        started = true;
        header->Children.push_back(CopyNode(*c));
    }
    // Done on the finished copy, when both maps are complete. Numbers that were shared or added
    // now point into the document's tables.
    RenumberWords(*header, {"f"}, fontMap);
    RenumberWords(*header, {"cf", "cb", "highlight", "chcbpat", "clcbpat", "brdrcf"}, colorMap);
    // Replace an existing header of that range; else insert before the body text.
    std::size_t at = body->Children.size();
    // This search has to come before any insertion, or a second call for the same destination
    // would leave two header groups in the document.
    for (std::size_t j = 0; j < body->Children.size(); ++j) {
        auto& c = body->Children[j];
        if (c->Type == TRtfNode::Group && c->Destination() == dest) {
            body->Children[j] = std::move(header);
            return;
        }
    }
    // Headers belong after the document's tables and its document and section
    // words, before the first paragraph's words and text: a reader takes what
    // follows those as the body (and a \u character's fallback stays with it).
    for (std::size_t j = 0; j < body->Children.size(); ++j) {
        auto& c = body->Children[j];
        // Blank text and ignorable groups are passed over like tables, so a line break or a
        // private group between the document words does not end the search early. If nothing else
        // follows, the header goes to the end of the body.
        bool table = c->Type == TRtfNode::Group && (TableDestinations().count(c->Destination()) || c->IsIgnorable());
        bool lineEnd = c->Type == TRtfNode::Text && Trim(c->Raw).empty();
        if (table || lineEnd || (c->Type == TRtfNode::Word && DocumentWord(c->WordName()))) continue;
        at = j;
        break;
    }
    if (range != 0) {
        bool titlepg = false;
        for (auto& c : body->Children)
            if (c->Type == TRtfNode::Word && c->WordName() == "titlepg") titlepg = true;
        // a section word: before the section's headers already there
        std::size_t word = at;
        for (std::size_t j = 0; j < at; ++j) {
            // Only groups are tested: the words \headery and \footery begin with the same letters
            // but merely set distances.
            const std::string d = body->Children[j]->Type == TRtfNode::Group ? body->Children[j]->Destination() : "";
            if (d.rfind("header", 0) == 0 || d.rfind("footer", 0) == 0) {
                word = j;
                break;
            }
        }
        if (!titlepg) {
            body->Children.insert(body->Children.begin() + long(word), MakeNode(TRtfNode::Word, "\\titlepg"));
            // The new word stands at or before the header's place and moves it by one. Without
            // this step the header would land before the node it should follow.
            ++at;
        }
    }
    body->Children.insert(body->Children.begin() + long(at), std::move(header));
}

// ---- the control ----

bool TZQ7WPRichText::LoadFromStream(TStream& stream, const std::string& formatText, bool replace) {
    (void)LoadFormatText(formatText);   // fonts the machine lacks never fail our reader
    // The stream is read from its current position until a read returns nothing; the parser needs
    // the whole text at once.
    std::string text;
    char buf[8192];
    int64_t n;
    while ((n = stream.Read(buf, sizeof buf)) > 0) text.append(buf, std::size_t(n));
    TRtfDocument loaded;
    // The text is parsed into a document of its own, so a failed load leaves the present content
    // alone unless replace is set. An exception from the parser leaves it alone in both cases.
    if (!loaded.Parse(text)) {
        if (replace) Document.Clear();
        return false;
    }
    // Takes over all top-level nodes, including text behind the body. An empty document is filled
    // this way even without replace, since it has no body to append to.
    if (replace || Document.Empty()) {
        Document.Clear();
        for (auto& c : loaded.Root().Children) Document.Root().Children.push_back(std::move(c));
    } else if (TRtfNode* body = Body(Document.Root())) {
        // When appending, the loaded body's groups, text and symbols are moved behind the present
        // content; its tables and top-level words are left out, as the document has its own.
        if (TRtfNode* lbody = Body(loaded.Root()))
            for (auto& c : lbody->Children)
                if (!(c->Type == TRtfNode::Group && TableDestinations().count(c->Destination())) &&
                    c->Type != TRtfNode::Word)
                    body->Children.push_back(std::move(c));
    }
    // Runs over the whole document after either way of loading, so placeholders have their width
    // before anyone reads them.
    NormalizeMergeFields();
    return true;
}

bool TZQ7WPRichText::LoadFromFile(const std::string& fileName, bool replace, const std::string& formatText) {
    // Looked up where the data live: on the data server in client/server mode.
    TZQ1SearchRec found;
    const bool present = ZQ1FindFirst(fileName, 63, found, true) == 0;
    // Copied out before the search record is closed.
    const int64_t size = found.Size;
    ZQ1FindClose(found, true);
    // A missing or zero-length file counts as an empty document: the content is cleared and the
    // result is true, whether or not replace is set.
    if (!present || size == 0) {
        Document.Clear();
        return true;
    }
    if (!ClientServerMode) {
        TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
        return LoadFromStream(f, formatText, replace);
    }
    // The reader needs a local stream, so the server's file is copied to a temporary one. That
    // copy is deleted on each way out: failed copy, normal return and exception.
    const std::string local = ZQ1GetTempFileName("", false);
    if (local.empty() || !ZQ1CopyFile(fileName, true, local, false)) {
        if (!local.empty()) ZQ1DeleteFile(local, false);
        throw EFOpenError("Cannot open file \"" + fileName + "\" on the data server");
    }
    try {
        // The inner block closes the stream before the file is deleted, because Windows refuses to
        // delete a file opened with this share mode. After an exception the stream is already gone
        // when the handler runs.
        bool ok;
        {
            TFileStream f(local, fmOpenRead | fmShareDenyWrite);
            ok = LoadFromStream(f, formatText, replace);
        }
        ZQ1DeleteFile(local, false);
        return ok;
    } catch (...) {
        ZQ1DeleteFile(local, false);
        throw;
    }
}

namespace {
// Groups left open lie on the document's last path, so closing braces at the
// end close them in order.
std::size_t OpenGroups(const TRtfNode& n) {
    std::size_t count = (n.Type == TRtfNode::Group && !n.Closed) ? 1 : 0;
    // Following the last child is enough for a parsed tree, as a group stays open only when the
    // text ended inside it. "{\rtf1 {\b x" gives 2.
    if (!n.Children.empty()) count += OpenGroups(*n.Children.back());
    return count;
}
}  // namespace

void TWPPage::SetDefaults() {
    A4 = true;
    DefaultLeftMargin = 397;
    DefaultRightMargin = 397;
    DefaultTopMargin = 567;
    DefaultBottomMargin = 850;
}

// Writes the same four numbers as SetDefaults and does not read the Default fields, so a change to
// one method has to be made in the other.
void TWPPage::SetDefaultMarginsAsOwn() {
    LeftMargin = 397;
    RightMargin = 397;
    TopMargin = 567;
    BottomMargin = 850;
}

void TZQ7WPRichText::SaveToStream(TStream& stream) const {
    std::string t = Document.Text();
    // The missing braces are added to the written text only; the tree keeps its open groups, and
    // Document.Text() still returns them unclosed.
    for (const auto& c : Document.Root().Children) t.append(OpenGroups(*c), '}');
    stream.Write(t.data(), int64_t(t.size()));
}

void TZQ7WPRichText::NormalizeMergeFields() {
    for (TRtfMergeField& f : RtfMergeFields(Document.Root())) {
        const std::string name = f.Name();
        const int32_t width = ValInt(name.substr(0, std::min<std::size_t>(4, name.size())));
        // A placeholder that already has the width given by the first four characters of the name
        // is kept, whatever it says. For "0020Client" the text "Client" has 6 bytes, not 20, and
        // is written anew.
        if (int32_t(f.Placeholder().size()) == width) continue;
        f.SetPlaceholder(MergeFieldPlaceholder(name));
    }
}

// ---- form check boxes ----

namespace {

// The number after a word of the field's RTF (-1 without it).
int FieldWordValue(const std::string& raw, const std::string& word) {
    size_t at = 0;
    // The backslash is part of the search, so "ffres" does not match inside \ffdefres. A hit
    // without a digit behind it is a longer word or has no value, and the search goes on after it.
    while ((at = raw.find("\\" + word, at)) != std::string::npos) {
        size_t d = at + 1 + word.size();
        if (d < raw.size() && std::isdigit(static_cast<unsigned char>(raw[d]))) {
            int v = 0;
            while (d < raw.size() && std::isdigit(static_cast<unsigned char>(raw[d]))) v = v * 10 + (raw[d++] - '0');
            return v;
        }
        at = d;
    }
    return -1;
}

}  // namespace

bool IsRtfCheckBox(const std::string& FieldRaw) { return FieldRaw.find("FORMCHECKBOX") != std::string::npos; }

bool RtfCheckBoxTicked(const std::string& FieldRaw) {
    // \ffres 25 means "as its default".
    const int res = FieldWordValue(FieldRaw, "ffres");
    // Only 0 and 1 are a state of the box. With 25, or without the word, the default decides, and
    // a missing default gives -1 and so counts as not ticked.
    if (res == 0 || res == 1) return res == 1;
    return FieldWordValue(FieldRaw, "ffdefres") == 1;
}

std::string RtfWithCheckBoxTicked(const std::string& FieldRaw, bool Ticked) {
    const std::string value = Ticked ? "1" : "0";
    size_t at = FieldRaw.find("\\ffres");
    // Looks for an \ffres followed by a digit; 6 is the length of the word with its backslash.
    while (at != std::string::npos && at + 6 < FieldRaw.size() &&
           !std::isdigit(static_cast<unsigned char>(FieldRaw[at + 6])))
        at = FieldRaw.find("\\ffres", at + 1);
    if (at != std::string::npos) {
        size_t e = at + 6;
        while (e < FieldRaw.size() && std::isdigit(static_cast<unsigned char>(FieldRaw[e]))) ++e;
        // The old number is replaced whole, whatever its length: ticking "\fftype1\ffres25" gives
        // "\fftype1\ffres1".
        return FieldRaw.substr(0, at + 6) + value + FieldRaw.substr(e);
    }
    // No result yet: one after the form field's type.
    const size_t type = FieldRaw.find("\\fftype");
    // The new word goes behind the type's digits, so "\fftype1\ffhps20" becomes
    // "\fftype1\ffres1\ffhps20".
    if (type != std::string::npos) {
        size_t e = type + 7;
        while (e < FieldRaw.size() && std::isdigit(static_cast<unsigned char>(FieldRaw[e]))) ++e;
        return FieldRaw.substr(0, e) + "\\ffres" + value + FieldRaw.substr(e);
    }
    // With no form field data at all, a small group holding the type and the state is added right
    // behind the keyword. Text without the keyword is returned unchanged.
    const size_t name = FieldRaw.find("FORMCHECKBOX");
    if (name == std::string::npos) return FieldRaw;
    return FieldRaw.substr(0, name + 12) + "{\\*\\formfield{\\fftype1\\ffres" + value + "}}" + FieldRaw.substr(name + 12);
}

namespace {

// Walks the tree in document order; next is shared by the recursive calls, so the index into
// Ticked runs on across groups.
void SetCheckBoxes(TRtfNode& group, const std::vector<bool>& Ticked, size_t& next) {
    for (auto& c : group.Children) {
        if (c->Type != TRtfNode::Group) continue;
        if (c->Destination() != "field") {
            SetCheckBoxes(*c, Ticked, next);
            continue;
        }
        std::string raw;
        c->Write(raw);
        // Fields of other kinds do not use up an entry of Ticked, and fields nested in a field are
        // not visited.
        if (!IsRtfCheckBox(raw)) continue;
        // A list that is too short leaves the remaining boxes as they are. The callers further up
        // go on, but next stays at the end, so no later box is changed either.
        if (next >= Ticked.size()) return;
        TRtfDocument one;
        // Parse accepts only a text with an \rtf group, so the edited field is wrapped in one and
        // then taken out again. The new node takes the old one's place in the vector, whose size
        // does not change, so the loop over it stays valid.
        if (one.Parse("{\\rtf1 " + RtfWithCheckBoxTicked(raw, Ticked[next]) + "}") && !one.Root().Children.empty())
            for (auto& n : one.Root().Children[0]->Children)
                if (n->Type == TRtfNode::Group && n->Destination() == "field") {
                    c = std::move(n);
                    break;
                }
        // Counted even if no replacement was found, so that the later boxes keep their own
        // entries.
        ++next;
    }
}

}  // namespace

// Entry 0 belongs to the first check box in the document, entry 1 to the next, and so on; surplus
// entries have no effect.
void SetRtfCheckBoxes(TRtfDocument& Doc, const std::vector<bool>& Ticked) {
    size_t next = 0;
    SetCheckBoxes(Doc.Root(), Ticked, next);
}
