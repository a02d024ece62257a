/*
 * Converts component streams between their binary form and their text form, and text between
 * Windows-1252, UTF-8 and UTF-16. BinaryToText walks the stream recursively, object to properties
 * to values, and gathers the text in out_. TextToBinary runs the other way: Next turns the text
 * into one current token at a time, and the Parse methods consume tokens and append bytes to their
 * own out_. Each converter counts objects and values together in one depth_, which Depth bounds.
 * The public functions at the end build a converter for a single Run and hand over its result.
 */
#include "platform/rtl/ComponentStreamsText.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/SysUtils.h"

namespace StreamText {

namespace {
// 0x80..0x9F of Windows-1252; the five unassigned bytes map to themselves, as Windows does.
const char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Appends one code point in the shortest UTF-8 form: 0x20AC is below 0x10000, so it takes three
// bytes, 0xE0|0x2 = E2, 0x80|0x02 = 82 and 0x80|0x2C = AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// Decodes one UTF-8 sequence at s[i]; false (i unchanged) when it is not valid UTF-8.
bool DecodeUtf8(const std::string& s, std::size_t& i, char32_t& cp) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
    // fail the mask and range tests below. The caller must pass i below s.size().
    auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    int extra;
    char32_t min;
    if (b < 0x80) { cp = b; ++i; return true; }
    // The lead byte gives the top bits and the number of bytes to follow; min is the smallest
    // value that needs this length. A stray continuation byte (0x80..0xBF) matches none of the
    // patterns and is refused.
    if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; min = 0x10000; }
    else return false;
    // The last continuation byte sits at i + extra, so that index must exist; a sequence cut off
    // by the end of the text is refused before it is read.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = byte(i + static_cast<std::size_t>(k));
        if ((c & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below its min of 0x80), values past the Unicode
    // range, and surrogates, which are not characters in UTF-8. By now cp has been overwritten, so
    // a caller must not use it after a false result.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

// Only 0x80..0x9F needs the table; in the rest of Windows-1252 the byte equals the code point. No
// result exceeds 0xFFFF, which lets the UTF-16 conversions use one unit per byte.
char32_t AnsiToCodePoint(unsigned char c) {
    if (c >= 0x80 && c < 0xA0) return kHigh1252[c - 0x80];
    return c;
}

// The inverse of AnsiToCodePoint: 0x20AC is found at index 0 and gives byte 0x80.
char CodePointToAnsi(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // Code points 0x80..0x9F also come through here. The five that map to themselves are found,
    // while others such as 0x80 are not and end as '?'.
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

std::string AnsiToUtf8Text(const std::string& ansi) {
    std::string out;
    // The reserve is only a starting guess, since a byte from 0x80 up grows to two or three bytes.
    out.reserve(ansi.size() + 8);
    for (char c : ansi) AppendUtf8(out, AnsiToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

// Lossy: a character without a Windows-1252 form gives one '?', and invalid UTF-8 gives one '?'
// for each byte that cannot start a valid sequence.
std::string Utf8ToAnsiText(const std::string& utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (DecodeUtf8(utf8, i, cp)) {
            out += CodePointToAnsi(cp);
        } else {
            out += '?';
            // DecodeUtf8 leaves i where it was on failure, so the step is taken here; without it
            // the loop would not end.
            ++i;
        }
    }
    return out;
}

std::u16string AnsiToUtf16(const std::string& ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi) out += static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToAnsi(const std::u16string& wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char16_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            ++i;   // a character beyond the basic plane has no Windows-1252 form
            out += '?';
        } else {
            // A surrogate without its partner also gets here, is not in the table and becomes one
            // '?'.
            out += CodePointToAnsi(c);
        }
    }
    return out;
}

// Unlike Utf8ToAnsiText, this keeps invalid bytes by reading them as Windows-1252, so old text
// stored under a UTF-8 tag still shows its characters.
std::u16string Utf8ToUtf16(const std::string& utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp)) {
            cp = AnsiToCodePoint(static_cast<unsigned char>(utf8[i]));
            ++i;
        }
        if (cp >= 0x10000) {
            // Splits a code point beyond 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose top ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace StreamText

namespace {

using StreamText::AnsiToCodePoint;

// Nesting of objects and values is bounded, so that a damaged or hostile input
// cannot exhaust the call stack.
struct Depth {
    explicit Depth(int& d) : d_(d) {
        // Level 256 is still allowed and the next one throws. The count is taken back by hand
        // because a constructor that throws never gets its destructor run.
        if (++d_ > TReader::kMaxNesting) {
            --d_;
            throw EReadError("Invalid stream format");
        }
    }
    ~Depth() { --d_; }
    int& d_;
};

// ---------------------------------------------------------------------------
// Binary to text

class BinaryToText {
public:
    BinaryToText(TStream& in) : in_(in) {}

    std::string Run() {
        char sig[4];
        // Reads with Read rather than ReadBuffer so that a stream shorter than four bytes is
        // reported as an invalid image, like a wrong signature.
        if (in_.Read(sig, 4) != 4 || std::memcmp(sig, "TPF0", 4) != 0) throw EInvalidImage("Invalid stream format");
        ConvertObject("");
        return out_;
    }

private:
    uint8_t Byte() {
        uint8_t b;
        in_.ReadBuffer(&b, 1);
        return b;
    }
    // Looks at the next byte by reading it and stepping back, so the input must be seekable. The
    // loops below use it to see the zero byte that ends a list before they treat it as data.
    uint8_t Peek() {
        uint8_t b = Byte();
        in_.Seek(-1, soCurrent);
        return b;
    }
    // Copies the value's bytes in machine order, so the result is right where the machine stores
    // numbers low byte first, as the stream does. T must be a plain number type.
    template <class T>
    T Raw() {
        T v;
        in_.ReadBuffer(&v, sizeof(T));
        return v;
    }
    std::string Str() {
        uint8_t n = Byte();
        std::string s(n, '\0');
        in_.ReadBuffer(s.data(), n);
        return s;
    }
    // The length comes from the stream, so it is held against the bytes left before the string is
    // allocated; a damaged length then raises an error and does not request a huge buffer.
    std::string Bytes(int64_t n) {
        if (n < 0) throw EReadError("Invalid property value");
        if (n > in_.Size() - in_.Position()) throw EReadError("Stream read error");
        std::string s(static_cast<std::size_t>(n), '\0');
        in_.ReadBuffer(s.data(), n);
        return s;
    }
    // Reads a whole tagged integer, tag included. It serves the child position and the item index,
    // which are stored as ordinary integer values.
    int64_t Integer() {
        switch (Byte()) {
        case vaInt8: return Raw<int8_t>();
        case vaInt16: return Raw<int16_t>();
        case vaInt32: return Raw<int32_t>();
        case vaInt64: return Raw<int64_t>();
        default: throw EReadError("Invalid property value");
        }
    }

    // Reads one record in stream order: optional prefix, class name, object name, properties, zero
    // byte, child records, zero byte. The text puts the object name before the class, so both are
    // read before either is written.
    void ConvertObject(const std::string& indent) {
        Depth guard(depth_);
        int flags = 0;
        int64_t pos = 0;
        uint8_t b = Peek();
        // A prefix byte has 0xF in its high half, while a record without one starts directly with
        // the length of its class name. 0xF2, for example, means that a child position follows.
        if ((b & 0xF0) == 0xF0) {
            Byte();
            flags = b & 0x0F;
            if (flags & ffChildPos) pos = Integer();
        }
        std::string className = Str();
        std::string name = Str();
        out_ += indent;
        out_ += (flags & ffInherited) ? "inherited " : (flags & ffInline) ? "inline " : "object ";
        if (!name.empty()) out_ += name + ": ";
        out_ += className;
        if (flags & ffChildPos) out_ += "[" + std::to_string(pos) + "]";
        out_ += "\n";
        // The property list must be read to its end first, since its zero byte is what separates
        // it from the children. A child record cannot start with zero, because its first byte is a
        // prefix or the length of a class name.
        ConvertProperties(indent + "  ");
        while (Peek() != 0) ConvertObject(indent + "  ");
        Byte();
        out_ += indent + "end\n";
    }

    // Also used for collection items, whose properties are laid out in the same way up to a zero
    // byte.
    void ConvertProperties(const std::string& indent) {
        while (Peek() != 0) {
            out_ += indent + Str() + " = ";
            ConvertValue(indent);
            out_ += "\n";
        }
        Byte();
    }

    // Writes the text of one value after the current position in the line. indent is that of the
    // line the value began on, and nested lines go two blanks deeper. The caller adds the line
    // break.
    void ConvertValue(const std::string& indent) {
        Depth guard(depth_);
        uint8_t tag = Byte();
        switch (tag) {
        case vaNull: out_ += "Null"; return;
        case vaList: {
            out_ += "(";
            bool any = false;
            while (Peek() != 0) {
                any = true;
                out_ += "\n" + indent + "  ";
                ConvertValue(indent + "  ");
            }
            Byte();
            if (any) out_ += "\n";
            out_ += indent + ")";
            return;
        }
        case vaInt8: out_ += std::to_string(Raw<int8_t>()); return;
        case vaInt16: out_ += std::to_string(Raw<int16_t>()); return;
        case vaInt32: out_ += std::to_string(Raw<int32_t>()); return;
        case vaInt64: out_ += std::to_string(Raw<int64_t>()); return;
        case vaExtended: {
            uint8_t b[10];
            in_.ReadBuffer(b, 10);
            // Only ten bytes are copied into the long double, which relies on it being the x87
            // 80-bit format; starting at 0 keeps its padding bytes defined.
            long double x = 0;
            std::memcpy(&x, b, 10);
            out_ += FormatExtended(x);
            return;
        }
        // The suffixes s, d and c carry the tag into the text, where ScanNumber picks them up to
        // restore vaSingle, vaDate and vaCurrency.
        case vaSingle: out_ += FormatExtended(Raw<float>()) + "s"; return;
        // A double is written without a suffix, as an extended is, so ObjectTextToBinary writes it
        // back as vaExtended.
        case vaDouble: out_ += FormatExtended(Raw<double>()); return;
        case vaDate: out_ += FormatExtended(Raw<double>()) + "d"; return;
        case vaCurrency: out_ += FormatCurrency(Raw<int64_t>()) + "c"; return;
        case vaString: Quote(AnsiUnits(Str())); return;
        case vaLString: Quote(AnsiUnits(Bytes(Raw<int32_t>()))); return;
        // Quoted text does not record which string tag it had. On the way back WriteStringValue
        // chooses a tag from the content, so non-ASCII text from this tag returns as vaWString.
        case vaUTF8String: Quote(StreamText::Utf8ToUtf16(Bytes(Raw<int32_t>()))); return;
        case vaWString: {
            int32_t n = Raw<int32_t>();
            // The length counts 16-bit units, so it is doubled in 64 bits, where it cannot
            // overflow. A negative length is passed on as -1 to make Bytes raise its error before
            // the string below is sized from n.
            std::string raw = Bytes(n < 0 ? -1 : int64_t(n) * 2);
            std::u16string w(static_cast<std::size_t>(n), u'\0');
            for (std::size_t i = 0; i < w.size(); ++i)
                w[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) | (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
            Quote(w);
            return;
        }
        case vaIdent: out_ += Str(); return;
        case vaFalse: out_ += "False"; return;
        case vaTrue: out_ += "True"; return;
        case vaNil: out_ += "nil"; return;
        case vaBinary: {
            std::string data = Bytes(Raw<int32_t>());
            static const char hex[] = "0123456789ABCDEF";
            out_ += "{";
            // Each line holds 32 bytes as 64 hexadecimal digits. The line breaks are only layout,
            // since ParseValue skips blanks between the braces.
            for (std::size_t i = 0; i < data.size(); i += 32) {
                out_ += "\n" + indent + "  ";
                for (std::size_t k = i; k < data.size() && k < i + 32; ++k) {
                    uint8_t c = static_cast<uint8_t>(data[k]);
                    out_ += hex[c >> 4];
                    out_ += hex[c & 15];
                }
            }
            out_ += "\n" + indent + "}";
            return;
        }
        case vaSet: {
            out_ += "[";
            bool first = true;
            for (;;) {
                std::string n = Str();
                // A set has no count; it ends at an empty name, which is a single zero length
                // byte.
                if (n.empty()) break;
                if (!first) out_ += ", ";
                out_ += n;
                first = false;
            }
            out_ += "]";
            return;
        }
        case vaCollection: {
            out_ += "<";
            while (Peek() != 0) {
                out_ += indent + "\n" + indent + "  item";
                // An item may carry its index as a tagged integer ahead of its vaList tag, so the
                // tag is looked at first and Integer is called only when one is there.
                uint8_t t = Peek();
                if (t == vaInt8 || t == vaInt16 || t == vaInt32) out_ += " [" + std::to_string(Integer()) + "]";
                out_ += "\n";
                if (Byte() != vaList) throw EReadError("Invalid property value");
                ConvertProperties(indent + "    ");
                out_ += indent + "  end";
            }
            Byte();
            out_ += ">";
            return;
        }
        default:
            throw EReadError(Format("Invalid property type from streamed property: %d", tag));
        }
    }

    static std::u16string AnsiUnits(const std::string& s) {
        std::u16string w;
        for (char c : s) w += static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(c)));
        return w;
    }

    // Printable ASCII in quotes (a quote doubled), every other character as #code.
    void Quote(const std::u16string& w) {
        if (w.empty()) {
            out_ += "''";
            return;
        }
        bool open = false;
        // open tells whether a quoted run is in progress, so that codes and quoted text join
        // without blanks. The text a'b followed by a line feed becomes 'a''b'#10. A surrogate pair
        // comes out as two codes, one for each unit.
        for (char16_t c : w) {
            if (c >= 32 && c < 127) {
                if (!open) out_ += '\'';
                open = true;
                if (c == '\'') out_ += "''";
                else out_ += static_cast<char>(c);
            } else {
                if (open) out_ += '\'';
                open = false;
                out_ += "#" + std::to_string(static_cast<unsigned>(c));
            }
        }
        if (open) out_ += '\'';
    }

    // The raw value counts ten-thousandths: 12345 gives 1.2345 and -5000 gives -0.5. Trailing
    // zeros are dropped, and the point too when no decimals are left.
    static std::string FormatCurrency(int64_t raw) {
        bool neg = raw < 0;
        // Adding 1 before negating and again after the cast keeps the smallest int64_t from
        // overflowing.
        uint64_t u = neg ? static_cast<uint64_t>(-(raw + 1)) + 1 : static_cast<uint64_t>(raw);
        std::string s = std::to_string(u / 10000);
        // Adding 10000 and cutting off the leading 1 keeps the zeros in front: 50 becomes 10050,
        // then 0050, and 005 once trailing zeros are gone.
        std::string frac = std::to_string(u % 10000 + 10000).substr(1);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (!frac.empty()) s += "." + frac;
        return (neg ? "-" : "") + s;
    }

public:
    // Sign or blank, one digit, 20 decimals, exponent of four digits: " 5.00000000000000000000E-0001".
    static std::string FormatExtended(long double x) {
        // These values have no digits or exponent to take apart, so they must leave before the
        // string work below.
        if (std::isnan(x)) return "Nan";
        if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
        char buf[80];
        // to_chars does not depend on the locale, so the decimal separator is always a point. It
        // gives an exponent such as e-01, which is rebuilt below with four digits as E-0001.
        auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 20);
        std::string s(buf, r.ptr);
        bool neg = !s.empty() && s[0] == '-';
        if (neg) s.erase(0, 1);
        std::size_t e = s.find('e');
        std::string mant = s.substr(0, e);
        int exp = std::stoi(s.substr(e + 1));
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "E%c%04d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return (neg ? "-" : " ") + mant + ebuf;
    }

private:
    TStream& in_;
    std::string out_;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Text to binary

class TextToBinary {
public:
    explicit TextToBinary(std::string text) : s_(std::move(text)) {}

    std::string Run() {
        // Output begins with the signature, and Next must load the first token before ParseObject,
        // since every Parse method expects its first token to be current already.
        out_ = "TPF0";
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;   // a UTF-8 byte order mark
        Next();
        ParseObject();
        return out_;
    }

private:
    enum Tok { tEOF, tSymbol, tIdent, tString, tInteger, tFloat };

    // Reports the line on which the current token began, not the one the scanner has reached,
    // which may be further on after a multi-line binary value.
    [[noreturn]] void Fail(const std::string& msg) const {
        throw EParserError(Format("%s on line %d", msg.c_str(), tokLine_));
    }

    static bool IdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    static bool IdentChar(char c) { return IdentStart(c) || (c >= '0' && c <= '9'); }

    void SkipBlanks() {
        // The cast keeps bytes from 0x80 up from counting as negative, and so as blanks, where
        // char is signed.
        while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') {
            if (s_[i_] == '\n') ++line_;
            ++i_;
        }
    }

    // Replaces the current token and leaves i_ just past it. text_, str_ and suffix_ are cleared,
    // so whoever needs them must copy them before calling Next.
    void Next() {
        SkipBlanks();
        tokLine_ = line_;
        text_.clear();
        str_.clear();
        suffix_ = 0;
        if (i_ >= s_.size()) {
            tok_ = tEOF;
            return;
        }
        char c = s_[i_];
        if (IdentStart(c)) {
            std::size_t start = i_;
            // A dot belongs to the identifier only when a letter or underscore follows, so
            // Font.Name is one token.
            while (i_ < s_.size() && (IdentChar(s_[i_]) || (s_[i_] == '.' && i_ + 1 < s_.size() && IdentStart(s_[i_ + 1]))))
                ++i_;
            text_ = s_.substr(start, i_ - start);
            tok_ = tIdent;
            return;
        }
        if (c == '\'' || c == '#') {
            ScanString();
            tok_ = tString;
            return;
        }
        if ((c >= '0' && c <= '9') || c == '$') {
            ScanNumber();
            return;
        }
        // Any other character becomes a symbol, signs included, so numbers are scanned without
        // their sign. Whether the symbol is allowed is left to the parser.
        tok_ = tSymbol;
        sym_ = c;
        ++i_;
    }

    // Joins adjoining quoted runs and #codes into one string: 'a'#13#10'b' gives four characters.
    // A blank ends the token, and ParseValue joins further parts by '+'.
    void ScanString() {
        for (;;) {
            if (i_ < s_.size() && s_[i_] == '\'') {
                ++i_;
                for (;;) {
                    // A quoted run may not cross a line break, so a missing quote is reported on
                    // its own line and does not swallow the text after it.
                    if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r') Fail("Unterminated string");
                    if (s_[i_] == '\'') {
                        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                            str_ += U'\'';
                            i_ += 2;
                            continue;
                        }
                        ++i_;
                        break;
                    }
                    char32_t cp;
                    // Raw characters beyond ASCII: UTF-8 when they form it, else Windows-1252.
                    if (!StreamText::DecodeUtf8(s_, i_, cp)) {
                        cp = AnsiToCodePoint(static_cast<unsigned char>(s_[i_]));
                        ++i_;
                    }
                    str_ += cp;
                }
            } else if (i_ < s_.size() && s_[i_] == '#') {
                ++i_;
                uint64_t v = 0;
                std::size_t start = i_;
                if (i_ < s_.size() && s_[i_] == '$') {
                    ++i_;
                    start = i_;
                    // The loop stops once v passes the last code point, so a long row of digits
                    // cannot overflow it; the check below then refuses the value.
                    while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_])) && v <= 0x10FFFF)
                        v = v * 16 + static_cast<uint64_t>(std::stoi(std::string(1, s_[i_++]), nullptr, 16));
                } else {
                    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9' && v <= 0x10FFFF)
                        v = v * 10 + static_cast<uint64_t>(s_[i_++] - '0');
                }
                if (i_ == start || v > 0x10FFFF) Fail("Invalid string constant");
                // A surrogate pair written as #55357#56832 is kept as two entries.
                // WriteStringValue passes both on unchanged, which forms the pair again.
                str_ += static_cast<char32_t>(v);
            } else {
                return;
            }
        }
    }

    void ScanNumber() {
        std::size_t start = i_;
        if (s_[i_] == '$') {
            ++i_;
            while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
            // The '$' stays in text_, because IntegerValue tells hexadecimal from decimal by it.
            text_ = s_.substr(start, i_ - start);
            tok_ = tInteger;
            return;
        }
        bool isFloat = false;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        if (i_ + 1 < s_.size() && s_[i_] == '.' && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9') {
            isFloat = true;
            ++i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            // Looks ahead with k and moves i_ only when a digit follows the exponent mark and its
            // optional sign; otherwise the letter is left unread by this step.
            std::size_t k = i_ + 1;
            if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
            if (k < s_.size() && s_[k] >= '0' && s_[k] <= '9') {
                isFloat = true;
                i_ = k;
                while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            }
        }
        text_ = s_.substr(start, i_ - start);
        // A suffix counts only when no identifier character follows it. It makes even whole digits
        // a float token: 5c reaches ParseNumber with suffix c and is stored as the currency value
        // 50000.
        if (i_ < s_.size() && std::strchr("sScCdD", s_[i_]) && (i_ + 1 >= s_.size() || !IdentChar(s_[i_ + 1]))) {
            suffix_ = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[i_])));
            ++i_;
            isFloat = true;
        }
        tok_ = isFloat ? tFloat : tInteger;
    }

    // Keywords match in any case, so END closes an object as end does.
    bool IsIdent(const char* word) const {
        if (tok_ != tIdent) return false;
        std::size_t n = std::strlen(word);
        if (text_.size() != n) return false;
        for (std::size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(text_[k])) != std::tolower(static_cast<unsigned char>(word[k])))
                return false;
        return true;
    }
    bool IsSymbol(char c) const { return tok_ == tSymbol && sym_ == c; }
    void ExpectSymbol(char c) {
        if (!IsSymbol(c)) Fail(Format("'%c' expected", c));
        Next();
    }
    // Identifier tokens have at least one character, so a name written from one never starts with
    // the zero length byte that ends property lists, child lists and sets.
    std::string ExpectIdent() {
        if (tok_ != tIdent) Fail("Identifier expected");
        std::string t = text_;
        Next();
        return t;
    }

    void Byte(uint8_t b) { out_ += static_cast<char>(b); }
    void Bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    void Str(const std::string& v) {
        // The length has to fit its single byte.
        if (v.size() > 255) Fail("Identifier too long");
        Byte(static_cast<uint8_t>(v.size()));
        out_ += v;
    }
    // Takes the smallest tag that holds the value: 300 is written as vaInt16 with the bytes 2C 01.
    // A wider tag in the original stream is therefore not kept through the text form.
    void Integer(int64_t v) {
        if (v >= -128 && v <= 127) {
            Byte(vaInt8);
            int8_t x = static_cast<int8_t>(v);
            Bytes(&x, 1);
        } else if (v >= -32768 && v <= 32767) {
            Byte(vaInt16);
            int16_t x = static_cast<int16_t>(v);
            Bytes(&x, 2);
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            Byte(vaInt32);
            int32_t x = static_cast<int32_t>(v);
            Bytes(&x, 4);
        } else {
            Byte(vaInt64);
            Bytes(&v, 8);
        }
    }

    // Like the other Parse methods, starts on its first token and ends with the token after its
    // last one current.
    void ParseObject() {
        Depth guard(depth_);
        int flags = 0;
        if (IsIdent("inherited")) flags = ffInherited;
        else if (IsIdent("inline")) flags = ffInline;
        else if (!IsIdent("object")) Fail("'OBJECT' expected");
        Next();
        // The first identifier may be the class or the object name; only a colon after it tells.
        // Without one the object is unnamed and an empty name is written.
        std::string name, className = ExpectIdent();
        if (IsSymbol(':')) {
            Next();
            name = className;
            className = ExpectIdent();
        }
        int64_t pos = 0;
        if (IsSymbol('[')) {
            Next();
            pos = ParseSignedInteger();
            ExpectSymbol(']');
            flags |= ffChildPos;
        }
        // The prefix is written only when a flag is set, and it must come before the class name,
        // where ConvertObject looks for it.
        if (flags) {
            Byte(static_cast<uint8_t>(0xF0 | flags));
            if (flags & ffChildPos) Integer(pos);
        }
        Str(className);
        Str(name);
        // The first object keyword or end closes the properties. From there on ParseObject refuses
        // anything but another object, so properties cannot follow children.
        while (!IsIdent("end") && !IsIdent("object") && !IsIdent("inherited") && !IsIdent("inline")) {
            if (tok_ == tEOF) Fail("'END' expected");
            ParseProperty();
        }
        Byte(0);
        while (!IsIdent("end")) {
            if (tok_ == tEOF) Fail("'END' expected");
            ParseObject();
        }
        Next();
        Byte(0);
    }

    void ParseProperty() {
        Str(ExpectIdent());
        ExpectSymbol('=');
        ParseValue();
    }

    int64_t ParseSignedInteger() {
        bool neg = false;
        if (IsSymbol('-') || IsSymbol('+')) {
            neg = IsSymbol('-');
            Next();
        }
        if (tok_ != tInteger) Fail("Integer expected");
        int64_t v = IntegerValue(neg);
        Next();
        return v;
    }

    // Turns the digits in text_ into a value, with the sign passed in because it was a separate
    // token. The whole token must be used up, so a lone '$' is refused.
    int64_t IntegerValue(bool neg) const {
        uint64_t u = 0;
        bool hex = text_[0] == '$';
        const char* p = text_.data() + (hex ? 1 : 0);
        const char* end = text_.data() + text_.size();
        auto r = std::from_chars(p, end, u, hex ? 16 : 10);
        if (r.ec != std::errc() || r.ptr != end || p == end)
            Fail(Format("Invalid integer: %s", text_.c_str()));
        if (neg) {
            // The negative range reaches one further than the positive, so a magnitude of 2^63 is
            // accepted here. It is returned as INT64_MIN directly, since it cannot be negated as
            // an int64_t.
            if (u > uint64_t(INT64_MAX) + 1) Fail(Format("Invalid integer: %s", text_.c_str()));
            return u == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(u);
        }
        // A hexadecimal literal may give the bit pattern of a negative 32-bit value.
        if (hex && u > uint64_t(INT32_MAX) && u <= 0xFFFFFFFFull) return static_cast<int32_t>(static_cast<uint32_t>(u));
        if (u > uint64_t(INT64_MAX)) Fail(Format("Invalid integer: %s", text_.c_str()));
        return static_cast<int64_t>(u);
    }

    // The caller has made sure that the current token is a number. An integer token gets an
    // integer tag; the rest are floats whose suffix_ chooses the tag, vaExtended when there is
    // none.
    void ParseNumber(bool neg) {
        if (tok_ == tInteger) {
            Integer(IntegerValue(neg));
            Next();
            return;
        }
        long double x = 0;
        auto r = std::from_chars(text_.data(), text_.data() + text_.size(), x);
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) Fail("Invalid floating point number");
        if (neg) x = -x;
        switch (suffix_) {
        case 's': {
            Byte(vaSingle);
            float f = static_cast<float>(x);
            Bytes(&f, 4);
            break;
        }
        case 'c': {
            Byte(vaCurrency);
            // Currency is stored as a count of ten-thousandths, rounded to the nearest: 1.2345
            // becomes 12345.
            int64_t raw = static_cast<int64_t>(std::llroundl(x * 10000.0L));
            Bytes(&raw, 8);
            break;
        }
        case 'd': {
            Byte(vaDate);
            double d = static_cast<double>(x);
            Bytes(&d, 8);
            break;
        }
        default: {
            Byte(vaExtended);
            uint8_t b[16] = {};
            // Takes the first ten bytes of the long double as the stream's extended value, the
            // reverse of the copy in ConvertValue.
            std::memcpy(b, &x, 10);
            Bytes(b, 10);
        }
        }
        Next();
    }

    void WriteStringValue(const std::u32string& v) {
        bool ascii = true;
        for (char32_t c : v)
            if (c >= 128) ascii = false;
        if (ascii) {
            std::string b(v.begin(), v.end());
            // A vaString has a one-byte length, so 255 characters is its limit; longer ASCII text
            // gets the four-byte length of vaLString.
            if (b.size() <= 255) {
                Byte(vaString);
                Str(b);
            } else {
                Byte(vaLString);
                int32_t n = static_cast<int32_t>(b.size());
                Bytes(&n, 4);
                out_ += b;
            }
            return;
        }
        std::u16string w;
        for (char32_t c : v) {
            if (c >= 0x10000) {
                char32_t d = c - 0x10000;
                w += static_cast<char16_t>(0xD800 + (d >> 10));
                w += static_cast<char16_t>(0xDC00 + (d & 0x3FF));
            } else {
                w += static_cast<char16_t>(c);
            }
        }
        Byte(vaWString);
        // The length counts UTF-16 units, not characters or bytes, so a character beyond 0xFFFF
        // adds two.
        int32_t n = static_cast<int32_t>(w.size());
        Bytes(&n, 4);
        for (char16_t c : w) {
            Byte(static_cast<uint8_t>(c & 0xFF));
            Byte(static_cast<uint8_t>(c >> 8));
        }
    }

    void ParseValue() {
        Depth guard(depth_);
        if (tok_ == tSymbol) {
            switch (sym_) {
            case '-':
            case '+': {
                bool neg = sym_ == '-';
                Next();
                if (tok_ != tInteger && tok_ != tFloat) Fail("Number expected");
                ParseNumber(neg);
                return;
            }
            case '(':
                Next();
                // Elements follow one another without commas: (1 2) becomes 01, then 02 01 and 02
                // 02 for the two vaInt8 values, then 00.
                Byte(vaList);
                while (!IsSymbol(')')) {
                    if (tok_ == tEOF) Fail("')' expected");
                    ParseValue();
                }
                Next();
                Byte(0);
                return;
            case '[':
                Next();
                Byte(vaSet);
                // An empty set has to be caught before the loop, which expects a name first. It
                // leaves just the tag and the closing zero byte.
                if (!IsSymbol(']'))
                    for (;;) {
                        Str(ExpectIdent());
                        if (IsSymbol(']')) break;
                        ExpectSymbol(',');
                    }
                Next();
                Byte(0);
                return;
            case '{': {
                std::string data;
                int nibble = -1;
                // Reads characters directly from i_, which stands just past the brace, because
                // Next would split the digits into numbers and identifiers. Lines are counted here
                // since SkipBlanks is not used.
                while (i_ < s_.size() && s_[i_] != '}') {
                    char c = s_[i_++];
                    if (c == '\n') ++line_;
                    if (static_cast<unsigned char>(c) <= ' ') continue;
                    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail("Invalid binary value");
                    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
                    // nibble holds the first digit of a pair until the second arrives: 4 then F
                    // gives 4 * 16 + 15 = 79. The pair may be split by blanks, but an odd number
                    // of digits is an error.
                    if (nibble < 0) nibble = d;
                    else {
                        data += static_cast<char>(nibble * 16 + d);
                        nibble = -1;
                    }
                }
                if (i_ >= s_.size() || nibble >= 0) Fail("Invalid binary value");
                ++i_;
                Byte(vaBinary);
                int32_t n = static_cast<int32_t>(data.size());
                Bytes(&n, 4);
                out_ += data;
                Next();
                return;
            }
            case '<':
                Next();
                Byte(vaCollection);
                while (!IsSymbol('>')) {
                    if (!IsIdent("item")) Fail("'ITEM' expected");
                    Next();
                    if (IsSymbol('[')) {
                        Next();
                        // The optional index goes in front of the item's vaList tag, the order in
                        // which ConvertValue looks for it.
                        Integer(ParseSignedInteger());
                        ExpectSymbol(']');
                    }
                    Byte(vaList);
                    while (!IsIdent("end")) {
                        if (tok_ == tEOF) Fail("'END' expected");
                        ParseProperty();
                    }
                    Next();
                    Byte(0);
                }
                Next();
                Byte(0);
                return;
            default:
                Fail("Invalid property value");
            }
        }
        switch (tok_) {
        case tInteger:
        case tFloat:
            ParseNumber(false);
            return;
        case tString: {
            // Copied because each Next clears str_. All parts are joined before writing, so the
            // tag is chosen for the whole string.
            std::u32string v = str_;
            Next();
            // 'a' + 'b' continues a string over lines.
            while (IsSymbol('+')) {
                Next();
                if (tok_ != tString) Fail("String expected");
                v += str_;
                Next();
            }
            WriteStringValue(v);
            return;
        }
        case tIdent:
            // These four words have tags of their own and must be tried before the general case,
            // which would store them as vaIdent.
            if (IsIdent("False")) Byte(vaFalse);
            else if (IsIdent("True")) Byte(vaTrue);
            else if (IsIdent("nil")) Byte(vaNil);
            else if (IsIdent("Null")) Byte(vaNull);
            else {
                Byte(vaIdent);
                Str(text_);
            }
            Next();
            return;
        default:
            Fail("Invalid property value");
        }
    }

    std::string s_;
    // Index of the first character not yet scanned, just past the current token.
    std::size_t i_ = 0;
    int line_ = 1;
    // Line on which the current token began; line_ moves ahead with the scanner.
    int tokLine_ = 1;
    Tok tok_ = tEOF;
    char sym_ = 0;
    char suffix_ = 0;
    // Holds the spelling of an identifier or number token, while str_ holds the decoded code
    // points of a string token.
    std::string text_;
    std::u32string str_;
    std::string out_;
    int depth_ = 0;
};

}  // namespace

void ObjectBinaryToText(TStream& input, TStream& output) {
    // The whole text is built before anything is written, so an input that fails to convert leaves
    // the output as it was. The input ends up just past the root's last byte.
    std::string text = BinaryToText(input).Run();
    output.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void ObjectTextToBinary(TStream& input, TStream& output) {
    // Takes everything from the current position to the end of the input as text, so the input is
    // used up even when the object ends earlier.
    int64_t n = input.Size() - input.Position();
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) input.ReadBuffer(text.data(), n);
    std::string bin = TextToBinary(std::move(text)).Run();
    output.WriteBuffer(bin.data(), static_cast<int64_t>(bin.size()));
}

std::string ObjectBinaryToText(const std::string& binary) {
    TStringStream in(binary);
    // Run reads from the current position, so the stream is set to its start first.
    in.SetPosition(0);
    return BinaryToText(in).Run();
}

std::string ObjectTextToBinary(const std::string& text) { return TextToBinary(text).Run(); }
