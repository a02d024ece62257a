// reports/LlistatsMotorLlegirIfrZQ7.cpp: reader and converter of the older
// series' report layouts.
#include "reports/LlistatsMotorLlegirIfrZQ7.h"

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/ui/Metafiles.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

// Marks the one band a fresh report starts with. ApplyPageSetup sets the name, ConvertSection
// reuses the band for the first section and clears it, and ConvertLayout clears it when no section
// took the band.
const char* const kFirstBandName = "PRIMERA_BANDA_BUIDA_PER_SUBSTITUIR";

// Takes an unsigned char because isalnum is undefined for negative values, which a plain char
// above 127 can have.
bool IsNameChar(unsigned char c) { return std::isalnum(c) || c == '_'; }

// Compares without regard to case and gives def for an unknown name. Several callers cast the
// position straight to an enum or use it as a case number, so the order of their lists is part of
// the conversion.
int IndexIn(const std::vector<std::string>& names, const std::string& name, int def) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return int(i);
    return def;
}

std::string Left(const std::string& s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }

// ---- reading ----

void ReadOldComponent(TReader& r, tOldComponent& c, int depth) {
    // The callback throws EReadError for a class outside IsOldLayoutClass, so a layout with a
    // foreign component is refused at that point.
    ReadStoredComponent(r, c, depth, 64, [](const std::string& className) {
        if (!IsOldLayoutClass(className)) throw EReadError("Class " + className + " not found");
    });
}

// Lists each component before its own children and leaves out c itself. ConvertLayout depends on
// this order: a section A with elements a1 and a2, followed by a section B, comes out as A, a1,
// a2, B. The pointers are borrowed from the tree, which must outlive the list.
void Flatten(const tOldComponent& c, std::vector<const tOldComponent*>& out) {
    for (auto& child : c.Children) {
        out.push_back(child.get());
        Flatten(*child, out);
    }
}

// ---- old property values ----

const std::vector<std::string>& OldBarcodeNames() {
    // The position of a name is the case number in MapBarcodeType, so a name inserted anywhere but
    // at the end shifts the cases after it.
    static const std::vector<std::string> names = {
        "tcbEAN13", "tcbEAN8", "tcb_bcCodeEAN128A", "tcb_bcCodeEAN128B", "tcb_bcCodeEAN128C",
        "tcb_tcbbcCode39", "tcb_bcCode39Extended", "tcb_bcCode93", "tcb_bcCode93Extended", "tcb_bcCode128A",
        "tcb_bcCode128B", "tcb_bcCode128C", "tcb_bcCode_2_5_interleaved", "tcb_bcCode_2_5_industrial",
        "tcb_bcCode_2_5_matrix", "tcb_bcCodeCodabar", "tcb_bcCodeUPC_A", "tcb_bcCodeUPC_E0", "tcb_bcCodeUPC_E1",
        "tcb_bcCodeUPC_Supp2", "tcb_bcCodeUPC_Supp5", "tcb_bcCodeMSI", "tcb_bcCodePostNet", "tcb_psPDF417"};
    return names;
}

// Section numbers of the old report (a number below 0 means absent).
struct tSectionNumbers {
    // A section takes a role when its Tag equals one of these numbers; without stored values they
    // run from 0 to 4. The two flags switch off the report's or the page's header and footer as a
    // pair.
    int CapInforme, CapPlana, Detall, PeuPlana, PeuInforme;
    bool CapiPeuInforme, CapiPeuPlana;
    explicit tSectionNumbers(const tOldComponent& r)
        : CapInforme(int(r.Int("CapInforme", 0))), CapPlana(int(r.Int("CapPlana", 1))),
          Detall(int(r.Int("Detall", 2))), PeuPlana(int(r.Int("PeuPlana", 3))),
          PeuInforme(int(r.Int("PeuInforme", 4))), CapiPeuInforme(r.Bool("CapiPeuInforme", true)),
          CapiPeuPlana(r.Bool("CapiPeuPlana", true)) {}
};

// Each property missing in the old element leaves the value the font already has.
void CopyOldFont(const tOldComponent& e, tLLFuente& f) {
    if (auto* v = e.Find("Font.Charset")) {
        int cs = int(v->Int);
        // The charset may be stored as a number or as an identifier. An identifier that cannot be
        // translated keeps the font's present charset.
        if (!v->Text.empty() && !IdentToCharset(v->Text, cs)) cs = f.Charset;
        f.Charset = cs;
    }
    f.Color = e.Color("Font.Color", f.Color);
    f.Height = int(e.Int("Font.Height", f.Height));
    f.Name = e.Text("Font.Name", f.Name);
    if (auto* v = e.Find("Font.Style")) {
        // A stored style set replaces the whole present set, so an empty one gives plain text.
        // Names not listed here are passed over.
        uint32_t s = 0;
        for (auto& n : v->Items) {
            if (SameText(n, "fsBold")) s |= tLLfsBold;
            else if (SameText(n, "fsItalic")) s |= tLLfsItalic;
            else if (SameText(n, "fsUnderline")) s |= tLLfsUnderline;
            else if (SameText(n, "fsStrikeOut")) s |= tLLfsStrikeOut;
        }
        f.Style = s;
    }
}

tLLFuentoModoTexto MapPitch(const std::string& pas) {
    if (SameText(pas, "cpi20")) return tLL20cpi;
    if (SameText(pas, "cpi17")) return tLL17cpi;
    if (SameText(pas, "cpi15")) return tLL15cpi;
    if (SameText(pas, "cpi12")) return tLL12cpi;
    if (SameText(pas, "cpi6")) return tLL6cpi;
    if (SameText(pas, "cpi5")) return tLL5cpi;
    // Both "cpi10" and an unknown pitch end here.
    return tLL10cpi;
}

// The old layout measures upwards, so top and height are stored as negative twips and are negated
// here, while left and width are taken as they are. A TTop of -1440 is one inch down, 2.54 cm
// before rounding.
void SetGeometry(tLLfItem* item, const tOldComponent& e) {
    item->LeftCm = OldTwipsToCm(e.Int("TLeft", 0));
    item->TopCm = OldTwipsToCm(-e.Int("TTop", 0));
    item->HeightCm = OldTwipsToCm(-e.Int("THeight", 0));
    item->WidthCm = OldTwipsToCm(e.Int("TWidth", 0));
}

// An element without a stored anchor is anchored left. A value other than left or right leaves
// both flags as the item's constructor set them.
void SetAnchors(tLLfItem* item, const tOldComponent& e) {
    std::string a = e.Text("Anclatge", "taLeft");
    if (SameText(a, "taLeft")) item->AnclajeL = true;
    else if (SameText(a, "taRight")) item->AnclajeR = true;
}

tLLAlineacion MapAlignment(const std::string& a) {
    // The position is cast to tLLAlineacion, so this list must keep the order of that enum. An
    // unknown name gives position 0, the one of left alignment.
    return tLLAlineacion(IndexIn({"taLeftJustify", "taRightJustify", "taCenter", "taJustify"}, a, 0));
}

// Background of labels and formulas that store no colour of their own.
constexpr int kClWindow = int(0xFF000005);

// Moves band after the last other band of the same or a lower kind.
void PlaceBand(tLLInforme* report, tLLBanda* band) {
    int count = report->Bandas->ComponentCount();
    int self = band->ComponentIndex();
    // n is the index of the last other band whose kind is not higher; it stays -1 when there is
    // none, and the band then goes first. This relies on the numeric order of the band kinds being
    // their order in the report.
    int n = -1;
    for (int i = 0; i < count; ++i) {
        if (i == self) continue;
        tLLBanda* b = report->Bandas->GetBanda(i);
        if (b && b->TipoBanda <= band->TipoBanda) n = i;
    }
    // Taking the band out moves those behind it down by one. With kinds 1, 3, 2 and the band at
    // index 2, n is 0 and the target 1. With kinds 2, 1, 3 and the band at index 0, n is 1 and the
    // target stays 1, because the band at 1 drops to 0.
    int target = n < 0 ? 0 : (n < self ? n + 1 : n);
    if (target != self) band->SetComponentIndex(target);
}

tLLGrupo* NewGroupFromSection(tLLInforme* report, const tOldComponent& section, const std::string& formulaChange) {
    tLLGrupo* g = report->Grupos->NewGroup();
    g->NombreGrupo = section.Text("Caption");
    g->FormulaCambio = formulaChange;
    // The flag is turned round: CambioBooleano marks a formula that tells of the change itself,
    // and a section that stores nothing gets a formula that gives a value.
    g->FormulaIndicaValor = !section.Bool("CambioBooleano", false);
    return g;
}

std::string PngFromOldPicture(const std::vector<uint8_t>& bytes) {
    // A bitmap graphic: the BMP file, possibly after its 32-bit length.
    std::size_t start = 0;
    // The size test comes first so that bytes 4 and 5 can be read. The length is skipped only when
    // "BM" stands at offset 4 and not already at offset 0.
    if (bytes.size() > 6 && !(bytes[0] == 'B' && bytes[1] == 'M') && bytes[4] == 'B' && bytes[5] == 'M') start = 4;
    QImage image;
    // No format is named, so Qt detects it from the data. Data it cannot read ends the conversion
    // with an exception instead of an item without its picture.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()) + start, int(bytes.size() - start)))
        throw EConvertError("The layout's picture is not a bitmap that can be read");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::string(png.constData(), std::size_t(png.size()));
}

}  // namespace

// ---- tOldComponent ----

// ---- reading ----

bool IsOldLayoutClass(const std::string& className) {
    // The list covers what may be read, which is more than what becomes an item: TAliasDef serves
    // BuildSqlFromAliases, and ConvertLayout makes nothing of NouTDataSet and NouTTable.
    static const char* const names[] = {"TInforme", "TPlanaDisseny", "TAliasDef", "TETiqueta", "TFormula",
                                        "TNouShape", "TNouImage", "TCodiBarresEAN", "NouTDataSet", "NouTTable"};
    for (auto* n : names)
        if (SameText(className, n)) return true;
    return false;
}

// Returns false and fills error, if given, when reading fails or the root has the wrong class. The
// layout keeps whatever was read before that, and its component list is built in either case, so
// LLlegirIfrZQ7 can still convert the part that arrived.
bool ReadOldLayoutRoot(TStream& stream, tOldLayout& layout, const std::string& layoutName, std::string* error) {
    layout.IsLetterhead = SameText(layoutName, "MEMBRETE");
    bool ok = true;
    try {
        TReader r(stream, 1000);
        r.ReadSignature();
        ReadOldComponent(r, layout.Root, 0);
        std::string expected = layout.IsLetterhead ? "TPlanaDisseny" : "TInforme";
        if (!SameText(layout.Root.ClassName, expected))
            throw EReadError("The layout's root is a " + layout.Root.ClassName + ", not a " + expected);
    } catch (const Exception& e) {
        if (error) *error = e.Message;
        ok = false;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        ok = false;
    }
    layout.Components.clear();
    // A letterhead is a single section without a report around it. Flatten leaves out the
    // component it starts from, so the root must be added by hand, and first, for its children to
    // follow it. The list points into layout.Root, so a copied layout would still point into the
    // first one.
    if (layout.IsLetterhead) layout.Components.push_back(&layout.Root);
    Flatten(layout.Root, layout.Components);
    return ok;
}

// Reads spaces, a sign, spaces again and then digits, and stops at the first other character: " -
// 12cm" gives -12. Text without digits gives 0.
int ReadLeadingInt(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    while (i < text.size() && text[i] == ' ') ++i;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + (text[i++] - '0');
        // Held at the largest int after each digit, so that neither v nor the result overflows
        // however long the text is; a negative number stops at -2147483647.
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    }
    return int(negative ? -v : v);
}

// A mask is a percent sign, an optional minus for left, a width, a dot with decimals and one type
// letter. "%-12.2n" gives a left-aligned number of width 12 with 2 decimals and thousands
// separators.
tFormatMask ParseFormatMask(const std::string& mask) {
    tFormatMask m;
    // An empty mask keeps the defaults of tFormatMask and does not count as invalid.
    if (mask.empty()) return m;
    const tFormatMask invalid{omkInvalid, 25, 0, false, true};
    if (mask[0] != '%' || mask == "%") return invalid;
    std::size_t i = 1;
    tFormatMask r{omkText, 25, -1, false, true};
    if (i < mask.size() && mask[i] == '-') {
        r.Left = true;
        ++i;
    }
    std::size_t digits = i;
    while (i < mask.size() && std::isdigit(static_cast<unsigned char>(mask[i]))) ++i;
    // Without digits the width is 25.
    r.Width = i > digits ? ReadLeadingInt(mask.substr(digits, i - digits)) : 25;
    if (i < mask.size() && mask[i] == '.') {
        ++i;
        // A dot must be followed by something: "%8." is invalid, whereas "%8.f" is accepted with
        // -1 decimals.
        if (i >= mask.size()) return invalid;
        if (mask[i] == 'i') {
            // 254 and 253 are marks and not counts. ConvertFormula turns them into -2 and -3, so
            // the two places must change together.
            r.Decimals = 254;
            ++i;
        } else if (mask[i] == 'q') {
            r.Decimals = 253;
            ++i;
        } else {
            std::size_t d = i;
            while (i < mask.size() && std::isdigit(static_cast<unsigned char>(mask[i]))) ++i;
            r.Decimals = i > d ? ReadLeadingInt(mask.substr(d, i - d)) : -1;
        }
    }
    if (i >= mask.size()) return r;   // no type letter: text with what was read
    char t = mask[i++];
    switch (t) {
        case 'M': r.Kind = omkMoney; r.Thousands = true; break;
        case 'm': r.Kind = omkMoney; r.Thousands = false; break;
        // Whole numbers drop decimals that were read before: "%8.2d" ends with 0.
        case 'd': r.Kind = omkNumber; r.Decimals = 0; r.Thousands = false; break;
        case 'f': r.Kind = omkNumber; r.Thousands = false; break;
        case 'n': r.Kind = omkNumber; r.Thousands = true; break;
        case 'e': r.Kind = omk7; r.Thousands = false; break;
        case 's': r.Kind = omkText; r.Thousands = false; break;
        // Times and dates return here at once, so text after their letter does not make the mask
        // invalid. For a date, an "l" right after the x also sets Left.
        case 'h': r.Kind = omkTime; r.Thousands = false; return r;
        case 'x':
            r.Kind = omkDate;
            r.Thousands = false;
            if (i < mask.size() && mask[i] == 'l') r.Left = true;
            return r;
        default: return invalid;
    }
    // The other letters must end the mask; "%8dx" is invalid.
    if (i < mask.size()) return invalid;
    return r;
}

double OldTwipsToCm(int64_t twips, int decimals) {
    double scale = std::pow(10.0, decimals);
    // Round the value as printed to 12 digits first, so that a binary error
    // below the last place never decides a half.
    double v = std::round(double(twips) * 2.54 / 1440.0 * scale * 1e6) / 1e6;
    // In the default rounding mode nearbyint sends halves to the even digit. With two decimals,
    // 360 twips are 0.635 cm and give 0.64, while 1080 twips are 1.905 cm and give 1.90.
    return std::nearbyint(v) / scale;
}

int OldPenWidthToMm1000(int64_t twips) {
    // Twips become centimetres, then millimetres, then thousandths. The usual pen of 17 twips is
    // 299.86 and gives 300, which lies in the range that LineaPenWidthTwips draws one pixel wide.
    double v = std::round(double(twips) * 2.54 / 1440.0 * 10 * 1000 * 1e6) / 1e6;
    int r = int(std::nearbyint(v));
    return r == 299 ? 300 : r;
}

tLLtTipoCodigoBarras MapBarcodeType(const std::string& oldKind) {
    // The numbers are positions in OldBarcodeNames. The three letter variants of EAN 128 and of
    // Code 128 each fall into one type, and the UPC supplements become UPC-A. An unknown name
    // gives position 0 and, like position 21, ends as EAN-13.
    switch (IndexIn(OldBarcodeNames(), oldKind, 0)) {
        case 1: return tLLtcbEAN8;
        case 2: case 3: case 4: return tLLtcbEAN128;
        case 5: return tLLtcbCode39Std;
        case 6: return tLLtcbCode39Ext;
        case 7: return tLLtcbCode93Std;
        case 8: return tLLtcbCode93Ext;
        case 9: case 10: case 11: return tLLtcbCode128;
        case 12: return tLLtcbInterleaved25;
        case 13: return tLLtcbInterleaved25Industrial;
        case 14: return tLLtcbInterleaved25Matriz;
        case 15: return tLLtcbCodabarr;
        case 16: case 19: case 20: return tLLtcbUPCA;
        case 17: return tLLtcbUPCE0;
        case 18: return tLLtcbUPCE1;
        case 22: return tLLtcbCodePostNet;
        case 23: return tLLtcbPDF417;
        default: return tLLtcbEAN13;
    }
}

// The range is checked before the cast, so a number outside 0 to 3 means no rotation.
tLLRotacion MapRotation(int value) { return value >= 0 && value <= 3 ? tLLRotacion(value) : tLLr0; }

tLLRotacion MapRotation(const std::string& oldName) {
    // The position in the list is the number of quarter turns. An unknown name counts as no turn.
    return MapRotation(IndexIn({"re0", "re90", "re180", "re270"}, oldName, 0));
}

namespace {
// The one walk of a formula's text for the rewriting rules: quoted literals are
// copied as they stand, and word matches only where the characters around it
// are not of the kind inside(c) tells (a name's, or a number's digits).
std::string ReplaceOutsideLiterals(const std::string& text, const std::string& word, const std::string& by,
                                   bool ignoreCase, bool openEnd, bool (*inside)(unsigned char)) {
    // The calls of front and back below need a word that is not empty.
    if (word.empty()) return text;
    // A word that ends in a dot is an alias prefix. A field name comes right after it, so its end
    // is not checked, and openEnd lifts the same check for other words.
    bool prefix = word.back() == '.';
    // Boundaries matter only where the word itself begins or ends with such a character.
    bool needStart = inside(static_cast<unsigned char>(word.front()));
    bool needEnd = !prefix && !openEnd && inside(static_cast<unsigned char>(word.back()));
    std::string out;
    std::size_t i = 0;
    const std::size_t n = text.size(), w = word.size();
    while (i < n) {
        char c = text[i];
        if (c == '\'' || c == '"') {   // quoted literal: copied as it stands
            std::size_t j = text.find(c, i + 1);
            // An unclosed literal takes the rest of the text with it. A doubled quote inside a
            // literal reads as two literals side by side, which copies the same characters.
            j = j == std::string::npos ? n : j + 1;
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        // A field name may follow its alias's dot; an alias may not follow another.
        bool startOk = !needStart || i == 0 ||
                       !(inside(static_cast<unsigned char>(text[i - 1])) || (prefix && text[i - 1] == '.'));
        if (startOk && i + w <= n &&
            (ignoreCase ? SameText(text.substr(i, w), word) : text.compare(i, w, word) == 0) &&
            (!needEnd || i + w == n || !inside(static_cast<unsigned char>(text[i + w])))) {
            // The walk goes on behind the match in the source text and does not look at the
            // replacement again, so by may contain word without a loop.
            out += by;
            i += w;
            continue;
        }
        // Copy a whole run at once so that a match never starts inside one.
        if (needStart && inside(static_cast<unsigned char>(c))) {
            std::size_t j = i;
            while (j < n && inside(static_cast<unsigned char>(text[j]))) ++j;
            out.append(text, i, j - i);
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool IsDigitChar(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string ReplaceName(const std::string& text, const std::string& word, const std::string& by, bool ignoreCase,
                        bool openEnd) {
    return ReplaceOutsideLiterals(text, word, by, ignoreCase, openEnd, IsNameChar);
}

std::string ReplaceNumber(const std::string& text, const std::string& number, const std::string& by) {
    // Only digits form a boundary here. Replacing 12 leaves "112" alone but changes the 12 in
    // "A12" and in "12.5".
    return ReplaceOutsideLiterals(text, number, by, false, false, IsDigitChar);
}

// Tells whether text from the layout may be put into an SQL statement as it stands. Names, dots,
// spaces, closed literals, balanced parentheses and simple operators pass; a semicolon or a double
// quote, for example, does not. Empty text passes, which BuildSqlFromAliases needs for a table
// without an order.
bool IsPlainSqlExpression(const std::string& text) {
    std::size_t i = 0, n = text.size();
    int depth = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsNameChar(c) || c == '.' || c == ' ') {
            ++i;
        } else if (c == '\'') {
            std::size_t j = i + 1;
            // Steps to the closing quote. Two quotes in a row stand for one inside the literal, as
            // in 'it''s', and do not end it. Text that runs out first is refused.
            for (;;) {
                if (j >= n) return false;
                if (text[j] == '\'') {
                    if (j + 1 < n && text[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == '(') {
            ++depth;
            ++i;
        } else if (c == ')') {
            // Checked at each step and not just at the end, because ")(" would also come out at
            // zero.
            if (--depth < 0) return false;
            ++i;
        } else if (std::strchr(",+*=<>", c)) {
            ++i;
        } else if (c == '-' || c == '/') {
            if (i + 1 < n && (text[i + 1] == c || (c == '/' && text[i + 1] == '*'))) return false;   // comments
            ++i;
        } else {
            return false;
        }
    }
    return depth == 0;
}

namespace {
bool IsPlainName(const std::string& s) {
    // A leading digit is refused here, and a dot by the loop below, so a name qualified with a
    // schema does not pass as an alias.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (unsigned char c : s)
        if (!IsNameChar(c)) return false;
    return true;
}
}  // namespace

// Joins the tables of the TAliasDef components, in layout order, into one SELECT. Each relation
// becomes a condition, and the order comes from the main table or else from key fields. Text that
// is not plain throws EConvertError, which LLlegirIfrZQ7 answers with an empty SQL and a failed
// result.
std::string BuildSqlFromAliases(const tOldLayout& layout, const tZQ8DefTaules& definitions) {
    std::vector<std::string> tables, conditions;
    std::string order;
    std::string main = layout.Root.Text("NomTaulaPrincipal");
    for (const tOldComponent* c : layout.Components) {
        if (!SameText(c->ClassName, "TAliasDef")) continue;
        std::string alias = c->Text("Alias");
        if (!IsPlainName(alias)) throw EConvertError("The layout names a table that is not a plain name: " + alias);
        tables.push_back(alias);
        if (SameText(alias, main)) {
            // The old order is a sum of fields and becomes a list: "code+name" gives "CODE,NAME".
            // An order by RECNO() has no counterpart among the columns, so it is emptied and the
            // key fields below take its place.
            std::string o = UpperCase(ZQ8Funcions::ReplaceAll(c->Text("OrdreTemporal"), "+", ","));
            order = o.find("RECNO()") != std::string::npos ? "" : o;
            if (!IsPlainSqlExpression(order))
                throw EConvertError("The layout's ordering is not a plain expression: " + order);
        }
        auto rel = c->Lines("Relacio");
        // The lines come in pairs, the left and the right side of an equality. Testing i + 1
        // leaves out an odd last line and also works for an empty list. Both sides are checked
        // separately, so a parenthesis opened in one cannot be closed in the other.
        for (std::size_t i = 0; i + 1 < rel.size(); i += 2) {
            if (!IsPlainSqlExpression(rel[i]) || !IsPlainSqlExpression(rel[i + 1]))
                throw EConvertError("The layout's relation is not a plain expression: " + rel[i] + "=" + rel[i + 1]);
            conditions.push_back(rel[i] + "=" + rel[i + 1]);
        }
    }
    std::string sql = "SELECT *";
    std::string from;
    for (std::size_t i = 0; i < tables.size(); ++i) from += (i ? "," : "") + UpperCase(tables[i]);
    sql += " FROM " + from;
    if (!conditions.empty()) {
        sql += " WHERE ";
        // Each condition gets its own parentheses, so that an operator inside it cannot reach
        // across the AND. The word "INT(" ends in a parenthesis, so only its start is checked:
        // "PRINT(" is left alone.
        for (std::size_t i = 0; i < conditions.size(); ++i)
            sql += (i ? " AND " : "") + ("(" + ReplaceName(conditions[i], "INT(", "TRUNC(", false) + ")");
    }
    // The fallback takes the key fields of the first listed table, in the order of its definition.
    // With no matching definition, or none of its fields of kind 2 or 3, the statement has no
    // ORDER BY.
    if (!tables.empty() && order.empty()) {
        for (auto& t : definitions) {
            if (!SameText(t.Name, tables[0]) || !t.Fields) continue;
            for (int k = 0; k < t.Fields->Count(); ++k) {
                auto& f = t.Fields->Items(k);
                if (f.KeyKind == 2 || f.KeyKind == 3) order += (order.empty() ? "" : ",") + f.Name;
            }
            break;
        }
    }
    if (!order.empty()) sql += " ORDER BY " + order;
    return sql;
}

// Must run before the first ConvertSection, which recognises the band to reuse by the marker name
// set here.
void ApplyPageSetup(tLLInforme* report, const tOldComponent& r) {
    if (report->Bandas->ComponentCount() == 1) report->Bandas->GetBanda(0)->SetName(kFirstBandName);
    tLLPapel* p = report->Papel.get();
    int64_t papel = r.Int("Papel", -1);
    if (papel == -1) p->Tipo = tLLTP_NoForzado;
    else if (papel == 9) p->Tipo = tLLTP_DINA4;
    else {
        p->Tipo = tLLTP_DefUsuario;
        // The stored size is divided by 100 to give centimetres: 2970 becomes 29.7.
        p->AltoDefUsuarioCm = double(r.Int("AltoPapel", 0)) / 100;
        p->AnchoDefUsuarioCm = double(r.Int("AnchoPapel", 0)) / 100;
    }
    std::string o = r.Text("Orientacion", "toNoForzarNinguna");
    p->OrientacionInforme = SameText(o, "toForzarVertical")   ? tLLTO_Vertical
                            : SameText(o, "toForzarApaisada") ? tLLTO_Apaisado
                                                              : tLLTO_NoForzado;
    p->MargenIzquierdoCm = OldTwipsToCm(r.Int("MarIz", 0), 2);
    p->MargenDerechoCm = OldTwipsToCm(r.Int("MarDe", 0), 2);
    // The top and bottom margins are stored negative, like other vertical measures of the old
    // layout.
    p->MargenSuperiorCm = OldTwipsToCm(-r.Int("MarSu", 0), 2);
    p->MargenInferiorCm = OldTwipsToCm(-r.Int("MarIn", 0), 2);
}

// The last line gets a line end too, and ConvertFormulaText removes exactly one. The lines "A" and
// "B" therefore arrive there as "A", a line end and "B", and an empty list stays empty text.
std::string OldLinesText(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

std::string DefaultLayoutsArchive(const std::string& product) { return "C:\\ZQROW\\" + product + "lrm.zip"; }

namespace {
// Deflate never makes one byte out of less than 1/1032 of a byte.
constexpr uint64_t kMaxDeflateRatio = 1032;
}  // namespace

// Returns false when the archive cannot be opened, its structure does not hold or the entry is not
// in it. An entry that is found but whose sizes or compressed data do not hold throws
// EConvertError. data changes only when the result is true.
bool ReadZipEntry(const std::string& archivePath, const std::string& entryName, std::string& data) {
    std::ifstream f(MapPath(archivePath), std::ios::binary);
    if (!f) return false;
    std::string zip((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Both readers take little-endian numbers and give 0 past the end of the file. A wrong offset
    // then fails the signature test instead of reading outside the string.
    auto u16 = [&](std::size_t p) { return p + 2 <= zip.size() ? unsigned(uint8_t(zip[p])) | unsigned(uint8_t(zip[p + 1])) << 8 : 0u; };
    auto u32 = [&](std::size_t p) { return p + 4 <= zip.size() ? uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16 : 0u; };
    if (zip.size() < 22) return false;
    std::size_t eocd = std::string::npos;
    // The end record takes 22 bytes and may be followed by a comment of up to 65535, so the search
    // runs backwards from the last place where it fits. The size test above keeps the subtraction
    // from wrapping round.
    for (std::size_t p = zip.size() - 22 + 1; p-- > 0 && zip.size() - p <= 22 + 65535;)
        if (u32(p) == 0x06054b50) {
            eocd = p;
            break;
        }
    if (eocd == std::string::npos) return false;
    std::size_t entries = u16(eocd + 10), cd = u32(eocd + 16);
    for (std::size_t k = 0; k < entries; ++k) {
        if (u32(cd) != 0x02014b50) return false;
        unsigned method = u16(cd + 10);
        uint32_t csize = u32(cd + 20), usize = u32(cd + 24);
        std::size_t nlen = u16(cd + 28), xlen = u16(cd + 30), clen = u16(cd + 32);
        uint32_t local = u32(cd + 42);
        if (cd + 46 + nlen > zip.size()) return false;
        std::string name = zip.substr(cd + 46, nlen);
        // Moves on to the next directory record before the name is compared. What is needed of
        // this record must be read above this line.
        cd += 46 + nlen + xlen + clen;
        // The comparison is exact, case included, which is why TransformaIFRZQ7aZQ8 asks for the
        // name in lower case.
        if (name != entryName) continue;
        if (u32(local) != 0x04034b50) return false;
        // The local header has its own name and extra lengths, and the extra one may differ from
        // the directory's, so the start of the data is worked out from the local ones.
        std::size_t start = local + 30 + u16(local + 26) + u16(local + 28);
        if (start + csize > zip.size()) return false;
        const std::string damaged = "The archive " + archivePath + " is damaged: its entry " + name;
        if (method == 0) {
            if (usize != csize) throw EConvertError(damaged + " is stored with two sizes");
            data = zip.substr(start, csize);
            return true;
        }
        if (method != 8) throw EConvertError("The archive entry " + name + " is compressed in an unknown way");
        // The size the entry claims is allocated: it is held to what its
        // compressed bytes can inflate to and to what a layout can be.
        if (usize > kMaxDeflateRatio * uint64_t(csize) + 1024 || usize > kMaxArchiveEntryBytes)
            throw EConvertError(damaged + " claims " + std::to_string(usize) + " bytes from " + std::to_string(csize));
        std::string out(usize, '\0');
        z_stream z{};
        // The negative window size tells zlib to expect raw deflate data, as ZIP holds it, without
        // a zlib header or checksum.
        if (inflateInit2(&z, -15) != Z_OK) return false;
        z.next_in = reinterpret_cast<Bytef*>(&zip[start]);
        z.avail_in = csize;
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = usize;
        // One call is enough because the whole input and an output of the full claimed size are at
        // hand. A result other than Z_STREAM_END, or a shorter output, means that the entry does
        // not match its directory record.
        int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != usize)
            throw EConvertError(damaged + " does not inflate to the " + std::to_string(usize) + " bytes it claims");
        data = std::move(out);
        return true;
    }
    return false;
}

// ---- the converter ----

const tLLTransformaIFRZQ7& tLLTransformaIFRZQ7::Generic() {
    // Made on the first call and shared. The converting methods are const and keep their state in
    // the report and the layout they are given.
    static const tLLTransformaIFRZQ7 generic;
    return generic;
}

bool tLLTransformaIFRZQ7::ConvertListingName(const std::string& oldName, std::string& newName,
                                             tLLInforme* report) const {
    struct Row { const char* old; const char* name; const char* sql; };
    static const Row rows[] = {
        {"zq7egp", "zq8egp01",
         "SELECT [Expresion_ListaCampos] FROM [Expresion_Tabla] WHERE [Expresion_CondicionWhere] ORDER BY "
         "[Expresion_Orden]"},
        {"zq7empl", "ZQ8EMPL01", "SELECT * FROM TEMPORAL ORDER BY [Expresion_Orden]"},
        {"zq7age", "ZQ8AGE01", "SELECT LINEA FROM TEMPORAL"},
        {"zq7accus", "ZQ8ACCUS01", "SELECT * FROM TEMPORAL ORDER BY [Expresion_Orden]"},
        {"zq7bxbx", "ZQ8BXBX01", "SELECT * FROM TEMPORAL"},
        {"zq7hacer", "ZQ8HACER01", "SELECT * FROM TEMPORAL ORDER BY NUMERO"},
    };
    // A name not in the table stays as it is and keeps the SQL built from the aliases. A listed
    // one gets its new name and a fixed SQL in place of the built one: "zq7age" becomes
    // "ZQ8AGE01". The result is true in both cases, while false would make TransformaIFRZQ7aZQ8
    // stop.
    newName = oldName;
    for (auto& r : rows)
        if (SameText(oldName, r.old)) {
            newName = r.name;
            report->SQL = r.sql;
        }
    return true;
}

// Translates a formula in steps: line end, quotes, renames common to the layouts, then renames of
// one listing chosen by oldName. item is given for a formula's own text and is null for
// conditions, initial values and hints, where no field properties may be changed.
void tLLTransformaIFRZQ7::ConvertFormulaText(const std::string& oldName, const std::string& text,
                                             std::string& result, tLLFormula* item) const {
    result = text;
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "\r\n") == 0) result.resize(result.size() - 2);
    if (result.find('"') != std::string::npos) {
        // Double-quoted literals become single-quoted ones; single-quoted
        // literals are copied as they stand.
        std::string out;
        std::size_t i = 0, n = result.size();
        while (i < n) {
            char c = result[i];
            if (c == '\'') {
                std::size_t j = result.find('\'', i + 1);
                j = j == std::string::npos ? n : j + 1;
                out.append(result, i, j - i);
                i = j;
            } else if (c == '"') {
                std::size_t j = result.find('"', i + 1);
                std::size_t end = j == std::string::npos ? n : j;
                out += '\'';
                for (std::size_t k = i + 1; k < end; ++k)
                    out += result[k] == '\'' ? std::string("'+chr(39)+'") : std::string(1, result[k]);
                // A literal without an end stays without one.
                if (j != std::string::npos) out += '\'';
                i = j == std::string::npos ? n : j + 1;
            } else {
                out += c;
                ++i;
            }
        }
        result = out;
    }
    result = ReplaceName(result, "LETRA_USUARIO", "U_CODIGO");
    result = ReplaceName(result, "I_LOC_IMP", "I_LOCALID");
    result = ReplaceName(result, "NUMPAGINA", "PAGINA");
    result = ReplaceName(result, "FECHPROG", "FECHA");
    // These aliases are dropped and their fields stand alone: "BXINI.X" becomes "X".
    for (const char* p : {"BXINI.", "WBINI.", "KTINI.", "YRINI.", "UWINI.", "VLINI."}) result = ReplaceName(result, p, "");
    std::string lower = LowerCase(oldName);
    if (lower == "zq7hacer") {
        result = ReplaceName(result, "TaulaTEM.", "");
    } else if (lower == "zq7egp") {
        // The comparison uses the text as it came in. Conditions built by OldLinesText still carry
        // their line end and so do not match, unlike a formula's own text.
        if (SameText(text, "filtro")) result = "[TextoCondicion]";
        else if (SameText(text, "fichero")) result = "[NombreTabla]";
    } else if (lower == "zq7empl") {
        // The lengths set here replace the width from the format mask, which works because
        // ConvertFormula translates the formula text after it has set Longitud.
        if (item) {
            if (SameText(result, "PROGRAMA")) result = "[Programa]";
            else if (SameText(result, "ZQEMPL.P_NUM")) {
                result = "NUMERO";
                item->Longitud = 4;
            } else if (SameText(result, "ZQEMPL.P_NOMBRE")) {
                result = "NOMBRE";
                item->Longitud = 40;
            }
        }
        result = ReplaceName(result, "ZQEMPL.P_ANO", "EJERCICIO");
    } else if (lower == "zq7age") {
        result = ReplaceName(result, "WBTEM.AGENDA", "LINEA");
    } else if (lower == "zq7accus") {
        // The first rename yields a USUARIO without its alias. The second one looks for the alias
        // too, so it does not turn that new name into NOMBRE.
        result = ReplaceName(result, "ACCUSTEM.TERMINAL", "USUARIO");
        result = ReplaceName(result, "ACCUSTEM.USUARIO", "NOMBRE");
        result = ReplaceName(result, "ACCUSTEM.NIVEL", "NIVEL");
    } else if (lower == "zq7bxbx") {
        result = ReplaceName(result, "BXTEM.", "");
        // The alias was removed one line earlier, so the bare field name can be compared. The date
        // type replaces the one the mask gave.
        if (item && SameText(result, "A_FECHA")) item->TipoCampo = tLLtcpFecha;
    }
}

// The hint has already been through ConvertFormulaText, so nothing but one line end at its close
// is taken off here.
void tLLTransformaIFRZQ7::ConvertHintFormula(const std::string&, const std::string& text, std::string& result,
                                             const std::string&) const {
    result = text;
    if (result.size() >= 2 && result.compare(result.size() - 2, 2, "\r\n") == 0) result.resize(result.size() - 2);
}

// Keeps every formula; a true result would make ConvertFormula delete the item it has just filled.
bool tLLTransformaIFRZQ7::RemoveItemAfterConversion(const std::string&, const std::string&) const { return false; }

std::string tLLTransformaIFRZQ7::ConvertText(const std::string& oldName, const std::string& text,
                                             tLLFormula* item) const {
    std::string r;
    ConvertFormulaText(oldName, text, r, item);
    return r;
}

tLLBanda* tLLTransformaIFRZQ7::ConvertSection(tLLInforme* report, const tOldComponent& oldReport,
                                              const tOldComponent& section, const std::string& oldName) const {
    tLLBanda* band = nullptr;
    if (report->Bandas->ComponentCount() == 1 && report->Bandas->GetBanda(0)->Name() == kFirstBandName) {
        band = report->Bandas->GetBanda(0);
        // Clearing the marker makes the reuse happen once; the sections after the first get new
        // bands.
        band->SetName("");
    } else {
        band = report->Bandas->NewBand();
    }
    band->FormulaCondicionImpresion = ConvertText(oldName, OldLinesText(section.Lines("Condicion")));
    band->HeightCm = OldTwipsToCm(-section.Int("THeight", 0));
    band->WidthCm = OldTwipsToCm(section.Int("TWidth", 0));
    tSectionNumbers s(oldReport);
    int tag = int(section.Int("Tag", 0));
    // The first match wins, so exact numbers come before the ranges. With header numbers 0 and 1,
    // detail 4 and footer numbers 7 and 8, tags 2 and 3 become group headers and 5 and 6 group
    // footers. A number whose flag is off falls through to the ranges, so a page header that is
    // switched off and lies below the detail becomes a group header. With a negative detail number
    // the rest are details.
    if (s.CapiPeuInforme && s.CapInforme >= 0 && s.CapInforme == tag) band->TipoBanda = tLLTB_InicioInforme;
    else if (s.CapiPeuPlana && s.CapPlana >= 0 && s.CapPlana == tag) band->TipoBanda = tLLTB_CabeceraPagina;
    else if (s.Detall >= 0 && s.Detall == tag) band->TipoBanda = tLLTB_Detalle;
    else if (s.CapiPeuPlana && s.PeuPlana >= 0 && s.PeuPlana == tag) band->TipoBanda = tLLTB_PiePagina;
    else if (s.CapiPeuInforme && s.PeuInforme >= 0 && s.PeuInforme == tag) band->TipoBanda = tLLTB_FinalInforme;
    else if (s.Detall >= 0 && tag < s.Detall) band->TipoBanda = tLLTB_CabeceraGrupo;
    else if (s.Detall >= 0 && tag > s.Detall) band->TipoBanda = tLLTB_PieGrupo;
    else band->TipoBanda = tLLTB_Detalle;
    std::string caption = section.Text("Caption");
    if (band->TipoBanda == tLLTB_CabeceraGrupo) {
        NewGroupFromSection(report, section, ConvertText(oldName, OldLinesText(section.Lines("Formula"))));
        band->CabGrupoReImprimirAlCambiarPagina = section.Bool("Repetir", true);
    } else if (band->TipoBanda == tLLTB_PieGrupo) {
        int64_t sub = oldReport.Int("SustituirPerPeu", 0);
        // Counts the footers from the detail: with detail 4, a value of 2 means the section with
        // tag 6.
        if (sub > 0 && sub == tag - s.Detall) band->SustituirPiePaginaPorPiegrupo = true;
        bool found = false;
        for (int i = 0; i < report->Grupos->Count(); ++i)
            if (report->Grupos->Item(i)->NombreGrupo == caption) found = true;
        // Header and footer of one group share their caption. The footer makes a group only when
        // no header, converted earlier because of its lower tag, has made it.
        if (!found) NewGroupFromSection(report, section, ConvertText(oldName, OldLinesText(section.Lines("Formula"))));
        if (section.Bool("SaltPlanaAbans", false)) band->SaltarPagDespuesImprimir = true;
    }
    band->NombreGrupo = caption;
    band->ColorFondo = section.Color("Color", 0xFFFFFF);
    // The kind must be set before this call, since the place is found by comparing kinds.
    PlaceBand(report, band);
    return band;
}

void tLLTransformaIFRZQ7::ConvertLabel(const tOldComponent& e, tLLBanda* band, const std::string& oldName) const {
    // The band is passed as the owner, so the item is not freed here.
    auto* item = new tLLEtiqueta(band);
    item->FormulaCondicionImpresion = ConvertText(oldName, OldLinesText(e.Lines("Condicion")));
    SetGeometry(item, e);
    item->Rotacion = MapRotation(e.Text("RotacionEtiqueta", "re0"));
    SetAnchors(item, e);
    item->Textos->Clear();
    // An element with no stored text gets one empty line, whereas a stored list is copied as it
    // is.
    bool stored = e.Find("Cadenes.Strings") || e.Find("Cadenes");
    for (auto& l : stored ? e.Lines("Cadenes") : std::vector<std::string>{""}) item->Textos->Add(l);
    item->Alineacion = MapAlignment(e.Text("Alineacio", "taLeftJustify"));
    CopyOldFont(e, *item->Fuente);
    item->FuenteModoTexto = MapPitch(e.Text("Pas", "cpi10"));
    item->RecortarTexto = e.Bool("ClipTExt", true) ? tLLRtSi : tLLRtNo;
    item->ColorFondo = e.Color("Color", kClWindow);
}

// Returns the new item, or null when RemoveItemAfterConversion turns it down. The groups of the
// sections converted so far must already exist, because sums refer to them by index.
tLLFormula* tLLTransformaIFRZQ7::ConvertFormula(tLLInforme* report, const tOldComponent& e, tLLBanda* band,
                                                const std::string& oldName) const {
    auto* item = new tLLFormula(band);
    tFormatMask m = ParseFormatMask(e.Text("Formato"));
    switch (m.Kind) {
        case omkText: item->TipoCampo = e.Bool("Multilinea", false) ? tLLtcpMemorandum : tLLtcpCaracter; break;
        case omkMoney: item->TipoCampo = tLLtcpMonedaPrograma; break;
        case omkDate: item->TipoCampo = tLLtcpFecha; break;
        case omkTime: item->TipoCampo = tLLtcpHora; break;
        // Plain numbers, the "e" letter and invalid masks all become numeric fields.
        default: item->TipoCampo = tLLtcpNumerico; break;
    }
    item->Longitud = m.Width;
    // Other counts pass unchanged, including the -1 of a mask without decimals.
    item->Decimales = m.Decimals == 254 ? -2 : m.Decimals == 253 ? -3 : m.Decimals;
    std::string acum = e.Text("TipusAcum", "Acumno");
    item->TipoSuma = SameText(acum, "AcumInforme") ? tLLTipoSumaFormulaGENERAL
                     : SameText(acum, "AcumPlana") ? tLLTipoSumaFormulaPAGINA
                     : SameText(acum, "AcumGrup")  ? tLLTipoSumaFormulaGRUPO
                                                   : tLLTipoSumaFormulaNO;
    // Stays -1 when the formula names no group or one that does not exist. The caption is compared
    // exactly, case included.
    item->GrupoSuma = -1;
    std::string grupo = e.Text("Grupo");
    if (!grupo.empty())
        for (int i = 0; i < report->Grupos->Count(); ++i)
            if (report->Grupos->Item(i)->NombreGrupo == grupo) {
                item->GrupoSuma = i;
                break;
            }
    item->ValorInicialSuma = Trim(ConvertText(oldName, OldLinesText(e.Lines("VInicial"))));
    item->Identificador = e.Text("Identificador");
    std::string hint = e.Text("HintAPreviewExpressio");
    if (SameText(Trim(hint), "NIL")) hint.clear();
    // The hint drops everything up to its first dot, so "ALIAS.FIELD" becomes "FIELD", and is then
    // cut to 1000 bytes. Cutting first would count the alias as part of the limit.
    std::size_t dot = hint.find('.');
    if (dot != std::string::npos) hint = hint.substr(dot + 1);
    hint = Left(hint, 1000);
    std::string converted = Trim(ConvertText(oldName, hint));
    std::string finalHint;
    ConvertHintFormula(oldName, converted, finalHint, e.Text("Text"));
    item->HintAPreviewFormula = Trim(finalHint);
    item->MostrarSeparadorMiles = m.Thousands;
    item->MostrarValorNumerico0 = e.Bool("ImpNuls", true);
    item->MostrarValoresRepetidos = e.Bool("ImpREpetits", true);
    item->PreguntarAlImprimir = SameText(e.Text("TipusPreguntaUsuari", "ttpu_Cap"), "ttpu_Registre");
    item->AnchuraAlExportar = int(e.Int("CoordenadaExport", 0));
    SetGeometry(item, e);
    item->Rotacion = MapRotation(e.Text("RotacionEtiqueta", "re0"));
    SetAnchors(item, e);
    item->Alineacion = MapAlignment(e.Text("Alineacio", "taLeftJustify"));
    CopyOldFont(e, *item->Fuente);
    item->FuenteModoTexto = MapPitch(e.Text("Pas", "cpi10"));
    item->RecortarTexto = e.Bool("ClipTExt", true) ? tLLRtSi : tLLRtNo;
    item->ColorFondo = e.Color("Color", kClWindow);
    item->FormulaCondicionImpresion = ConvertText(oldName, OldLinesText(e.Lines("Condicion")));
    // Comes after the type and the width have been set from the mask, because this call, the one
    // that passes the item, may replace them for certain listings.
    item->Formula = ConvertText(oldName, e.Text("Text"), item);
    if (RemoveItemAfterConversion(oldName, e.Text("Text"))) {
        delete item;
        return nullptr;
    }
    return item;
}

void tLLTransformaIFRZQ7::ConvertShape(const tOldComponent& e, tLLBanda* band, const std::string& oldName) const {
    // Positions 0 to 3 are lines, 4 to 9 are closed figures. An unknown shape becomes a horizontal
    // line.
    int shape = IndexIn({"mstHorzLine", "mstVertLine", "mstDiaLine", "mstDiaLine2", "mstRectangle", "mstRoundRect",
                         "mstEllipse", "mstCircle", "mstSquare", "mstRoundSquare"},
                        e.Text("Shape", "mstHorzLine"), 0);
    std::string ps = e.Text("Pen.Style", "psSolid");
    tLLEstiloLinea style = SameText(ps, "psDash")           ? tLLelTrazos
                           : SameText(ps, "psDot")          ? tLLelPuntos
                           : SameText(ps, "psDashDot")      ? tLLelTrazoPunto
                           : SameText(ps, "psDashDotDot")   ? tLLelTrazoPuntoPunto
                                                            : tLLelSolido;
    int thickness = OldPenWidthToMm1000(e.Int("PenWidth", 17));
    int penColor = e.Color("Pen.Color", 0);
    std::string cond = ConvertText(oldName, OldLinesText(e.Lines("Condicion")));
    if (shape <= 3) {
        auto* l = new tLLLinea(band);
        l->FormulaCondicionImpresion = cond;
        SetGeometry(l, e);
        l->EstiloLinea = style;
        l->GrosorLineaMm1000 = thickness;
        l->ColorLinea = penColor;
        // The cast needs the first four shape names to stand in the order of tLLOrientacionLinea.
        l->OrientacionLinea = tLLOrientacionLinea(shape);
        return;
    }
    auto* f = new tLLFigura(band);
    f->FormulaCondicionImpresion = cond;
    SetGeometry(f, e);
    f->EstiloLinea = style;
    f->GrosorLineaMm1000 = thickness;
    f->ColorLinea = penColor;
    f->ColorFondo = e.Color("Brush.Color", 0xEBEBEB);
    bool square = false;
    switch (shape) {
        // Round rectangle and round square share one form, as do ellipse and circle; the square
        // flag below makes the difference.
        case 5: case 9: f->Forma = tLLfrcRectanguloRedondeado; break;
        case 6: f->Forma = tLLfrcCirculo; break;
        case 7: f->Forma = tLLfrcCirculo; square = true; break;
        case 8: f->Forma = tLLfrcRectangulo; square = true; break;
        default: f->Forma = tLLfrcRectangulo; break;
    }
    // The frame shrinks to its shorter side and stays centred. A circle at top 1 with height 4 and
    // width 2 moves to top 2 and gets height 2.
    if (square) {
        if (f->HeightCm >= f->WidthCm) {
            f->TopCm += (f->HeightCm - f->WidthCm) / 2;
            f->HeightCm = f->WidthCm;
        } else {
            f->LeftCm += (f->WidthCm - f->HeightCm) / 2;
            f->WidthCm = f->HeightCm;
        }
    }
    std::string bs = e.Text("Brush.Style", "bsClear");
    static const std::vector<std::string> brushes = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                      "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
    // Runs parallel to the list of brush names, so both must change together. A missing style
    // means transparent, while an unknown name falls back to position 0, a solid fill.
    static const tLLFiguraRelleno fills[] = {tLLrrcRelleno, tLLrrcTransparente, tLLrrcLineasH, tLLrrcLineasV,
                                             tLLrrcLineasD1, tLLrrcLineasD2, tLLrrcRejilla, tLLrrcRejillaD};
    int b = IndexIn(brushes, bs, 0);
    f->Relleno = fills[b];
}

void tLLTransformaIFRZQ7::ConvertImage(const tOldComponent& e, tLLBanda* band, const std::string& oldName) const {
    auto* item = new tLLImagen(band);
    item->FormulaCondicionImpresion = ConvertText(oldName, OldLinesText(e.Lines("Condicion")));
    SetGeometry(item, e);
    item->Rotacion = MapRotation(e.Text("RotacionIMA", "re0"));
    // The picture keeps its own size only when AutoSize is on and Stretch is off; with neither
    // stored it is fitted to the frame.
    item->AjustarImagenAlMarco = !(e.Bool("AutoSize", false) && !e.Bool("Stretch", true));
    // The first two letters of the layout's name choose which image fields are known and which
    // table each belongs to.
    std::string product = UpperCase(Left(oldName, 2));
    std::string camp = UpperCase(e.Text("Camp"));
    struct Row { const char* camp; const char* table; };
    std::vector<Row> rows;
    if (product == "WB" || product == "QF" || product == "JX")
        rows = {{"M_IMAGEN", "WBMCB"}, {"A_IMAGEN", "WBART"}, {"S_IMAGEN", "WBSEC"},
                {"C_IMAGEN", "WBCLI"}, {"P_IMAGEN", "WBPRO"}, {"V_IMAGEN", "WBVEN"}};
    else if (product == "BX") rows = {{"S_IMAGEN", "BXSBC"}};
    else if (product == "VL") rows = {{"E_IMAGEN", "VLEMP"}, {"T_IMAGEN", "VLTRA"}};
    else if (product == "UW") rows = {{"C_IMAGEN", "UWCLI"}, {"M_IMAGEN", "UWMCB"}};
    for (auto& r : rows)
        if (camp == r.camp) item->TablaFichero = r.table;
    // A field with a known table supplies the image at print time, so a picture stored in the
    // layout is not read.
    if (!item->TablaFichero.empty()) return;
    if (e.Bool("EsMetaFile", false)) {
        // The metafile travels as it is; a damaged one refuses the layout.
        if (auto* meta = e.Find("IFRMetaFile"); meta && !meta->Bytes.empty() && camp.empty()) {
            std::string bytes(meta->Bytes.begin(), meta->Bytes.end());
            try {
                CheckMetafile(bytes);
            } catch (const EInvalidGraphic& x) {
                throw EConvertError("The layout's metafile picture cannot be read: " + x.Message);
            }
            item->EsMetaFile = true;
            item->MetaFile = bytes;
        }
        // An element marked as a metafile ends here even if it holds no data; its Picture is not
        // tried instead.
        return;
    }
    if (auto* pic = e.Find("Picture"); pic && !pic->Bytes.empty() && camp.empty())
        item->Picture = PngFromOldPicture(pic->Bytes);
}

void tLLTransformaIFRZQ7::ConvertBarcode(const tOldComponent& e, tLLBanda* band, const std::string& oldName) const {
    auto* item = new tLLCodigoBarras(band);
    item->FormulaCondicionImpresion = ConvertText(oldName, OldLinesText(e.Lines("Condicion")));
    item->Formula = e.Text("Expresion");
    item->TipoCodigoBarras = MapBarcodeType(e.Text("TipCodBar", "tcbEAN13"));
    // The digits are shown for the two EAN types. An unknown old type is mapped to EAN-13 and so
    // shows them as well.
    item->MostrarTextoCodigo = item->TipoCodigoBarras == tLLtcbEAN8 || item->TipoCodigoBarras == tLLtcbEAN13;
    SetGeometry(item, e);
    item->Rotacion = MapRotation(e.Text("RotacionEAN", "re0"));
}

void tLLTransformaIFRZQ7::ConvertLayout(tLLInforme* report, const tOldLayout& layout,
                                        const std::string& oldName) const {
    tOldComponent defaults;   // a letterhead section stands alone: the report's values are defaults, detail 0
    defaults.ClassName = "TInforme";
    // Bound by reference, so the Detall value added to defaults below is seen by the calls that
    // follow.
    const tOldComponent& oldReport = layout.IsLetterhead ? defaults : layout.Root;
    if (layout.IsLetterhead) {
        tOldValue v;
        v.Type = vaInt8;
        v.Int = 0;
        defaults.Props.emplace_back("Detall", v);
    }
    ApplyPageSetup(report, oldReport);
    report->ImprimirMembretes = false;
    report->FormulaCondicionImpresionMembretes.clear();

    // Sections by slot with the elements that follow each.
    struct Slot {
        const tOldComponent* section = nullptr;
        std::vector<const tOldComponent*> elements;
    };
    // One slot for each tag from 0 to 87. Walking the slots later converts the sections by rising
    // tag, whatever their order in the layout, so that group headers come before their footers.
    std::vector<Slot> sectionSlots(88);
    const auto& all = layout.Components;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!SameText(all[i]->ClassName, "TPlanaDisseny")) continue;
        std::vector<const tOldComponent*> elements;
        // The elements of a section are the components up to the next section, which holds because
        // Flatten lists children right after their parent.
        for (std::size_t j = i + 1; j < all.size() && !SameText(all[j]->ClassName, "TPlanaDisseny"); ++j)
            elements.push_back(all[j]);
        const tOldComponent& s = *all[i];
        int tag = layout.IsLetterhead ? 0 : int(s.Int("Tag", 0));
        if (tag < 0 || tag > 87) continue;
        // A section counts when it is external, has children, has a height or breaks the page; an
        // empty one is dropped. Of two sections with the same tag, the later one replaces the
        // earlier together with its elements.
        if (s.Bool("Externa", false) || !s.Children.empty() || s.Int("THeight", 0) != 0 ||
            s.Bool("SaltPlana", false) || s.Bool("SaltPlanaAbans", false))
            sectionSlots[static_cast<std::size_t>(tag)] = Slot{&s, elements};
    }
    std::vector<std::string> pageConditions;
    for (auto& slot : sectionSlots) {
        if (!slot.section) continue;
        const tOldComponent& s = *slot.section;
        // An external section stands for a letterhead kept elsewhere. It yields no band, just the
        // permission to print letterheads and, for two known aliases, the pages they are meant
        // for.
        if (s.Bool("Externa", false) && !layout.IsLetterhead) {
            report->ImprimirMembretes = true;
            std::string alias = UpperCase(s.Text("AliasExterna"));
            std::string c = alias == "INW.I_CINFORME" ? "(PAGINA=1)" : alias == "INW.I_CPAGINA" ? "(PAGINA>1)" : "";
            // A condition is added once, even when several sections ask for it.
            if (!c.empty() && std::find(pageConditions.begin(), pageConditions.end(), c) == pageConditions.end())
                pageConditions.push_back(c);
            continue;
        }
        tLLBanda* band = ConvertSection(report, oldReport, s, oldName);
        for (const tOldComponent* e : slot.elements) {
            // Other classes, such as TAliasDef, follow a section in the list too and are passed
            // over here.
            const std::string& cls = e->ClassName;
            if (SameText(cls, "TCodiBarresEAN")) ConvertBarcode(*e, band, oldName);
            else if (SameText(cls, "TNouImage")) ConvertImage(*e, band, oldName);
            else if (SameText(cls, "TNouShape")) ConvertShape(*e, band, oldName);
            else if (SameText(cls, "TFormula")) ConvertFormula(report, *e, band, oldName);
            else if (SameText(cls, "TETiqueta")) ConvertLabel(*e, band, oldName);
        }
        if (layout.IsLetterhead) break;
    }
    // A band the layout did not reuse loses its marker name.
    for (int i = 0; i < report->Bandas->ComponentCount(); ++i)
        if (tLLBanda* b = report->Bandas->GetBanda(i); b && b->Name() == kFirstBandName) b->SetName("");
    std::string joined;
    for (auto& c : pageConditions) joined += (joined.empty() ? "" : " OR ") + c;
    // First page and later pages together cover the whole report, so the condition is left empty.
    report->FormulaCondicionImpresionMembretes = joined == "(PAGINA=1) OR (PAGINA>1)" ? "" : joined;

    // Several records side by side are a property of the first detail band. Records that run to
    // the right first mean an order that is not vertical.
    if (oldReport.Int("RegHoritzontals", 1) > 1) {
        for (int i = 0; i < report->Bandas->ComponentCount(); ++i) {
            tLLBanda* b = report->Bandas->GetBanda(i);
            if (b && b->TipoBanda == tLLTB_Detalle) {
                b->NumeroEtiquetasLinea = int(oldReport.Int("RegHoritzontals", 1));
                b->EtiquetasOrdenImpresionVertical = !oldReport.Bool("RegistresDreta", true);
                break;
            }
        }
    }
    // Copias gets one less than the old number: 3 copies give 2. It belongs to the whole document,
    // so it is set only when this report is the document's single component.
    if (oldReport.Bool("ForzarCopias", false) && oldReport.Int("NumCopias", 1) > 1) {
        if (auto* doc = dynamic_cast<tLLDocument*>(report->Owner()); doc && doc->ComponentCount() == 1)
            doc->Copias = int(oldReport.Int("NumCopias", 1) - 1);
    }
}

bool tLLTransformaIFRZQ7::LLlegirIfrZQ7(tLLInforme* report, TStream& stream, const tZQ8DefTaules& definitions,
                                        const std::string& oldName) const {
    tOldLayout layout;
    // A failed read does not stop the work: what was read is still converted, and the result false
    // tells the caller that the report is incomplete.
    bool ok = ReadOldLayoutRoot(stream, layout, oldName);
    if (!layout.IsLetterhead) {
        try {
            // A letterhead has no tables, so its SQL is left alone. For a report, a refused alias,
            // relation or order empties the SQL but still lets the bands be converted.
            report->SQL = BuildSqlFromAliases(layout, definitions);
        } catch (const EConvertError&) {
            report->SQL.clear();
            ok = false;
        }
    }
    // Stands outside the try block, so an unreadable picture reaches the caller as an exception
    // and not as false.
    ConvertLayout(report, layout, oldName);
    return ok;
}

bool tLLTransformaIFRZQ7::TransformaIFRZQ7aZQ8(const std::string& product, TStream& input, TStream& output,
                                               const std::string& defaultLayout, const std::string& oldName,
                                               std::string& newName, const tZQ8DefTaules& definitions,
                                               const std::string& filter) const {
    newName = oldName;
    RegisterReportClasses();
    auto doc = std::make_unique<tLLDocument>(nullptr);
    // The document owns the report and frees it with itself. It is also the document's only
    // component, which the number of copies depends on.
    auto* report = new tLLInforme(doc.get());
    if (!LLlegirIfrZQ7(report, input, definitions, oldName)) return false;
    if (!Trim(filter).empty()) doc->CondicionFiltroUsuario = filter;
    if (!Trim(defaultLayout).empty()) {
        std::string entry;
        // The lower-case name matches the exact comparison in ReadZipEntry. A missing entry gives
        // false; a damaged one throws.
        if (!ReadZipEntry(DefaultLayoutsArchive(product), LowerCase(defaultLayout + ".docifr"), entry)) return false;
        std::string sql;
        try {
            tLLDocument base(nullptr);
            TStringStream text(entry);
            text.SetPosition(0);
            LoadDocumentFromText(&base, text, nullptr, true, nullptr);
            // With a default layout given, the report takes that layout's SQL and keeps its old
            // name, and ConvertListingName is not asked.
            if (base.ComponentCount() > 0)
                if (auto* r = dynamic_cast<tLLInforme*>(base.Components(0))) sql = r->SQL;
        } catch (...) {
            // A default layout that cannot be loaded leaves the SQL empty and does not stop the
            // conversion.
            sql.clear();
        }
        report->SQL = sql;
    } else {
        newName.clear();
        if (!ConvertListingName(oldName, newName, report)) return false;
    }
    // Written as the last fallible step, so the earlier returns of false leave the output
    // untouched.
    SaveDocumentToText(doc.get(), output);
    // Puts names from the table and unchanged ones into one form: "zq8egp01" becomes "ZQ8EGP01".
    newName = UpperCase(newName);
    return true;
}
