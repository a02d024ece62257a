/*
 * Turns a grid's description, a vector of texts indexed by TGlobalEditVariable, into a printable
 * listing. PrepareGlobalEditData binds the data: it names the main table, orders and filters it
 * and goes to its first record. GenerateGlobalEditColumns then builds the detail formulas and
 * header titles, measuring each column through its format mask and falling back to smaller fonts.
 * The two sides share the egGenerated entry: generation sets it to "S" and does nothing while it
 * stays so, and GlobalEditNextRecord puts it back to "N" at the first record.
 */
#include "listing/GlobalEditListing.h"

#include <QFont>
#include <QFontMetrics>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "platform/rtl/SysUtils.h"
#include "printing/TaulesTemporals.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Marks the controls made here, so a rebuild deletes these and keeps the listing's other elements.
// A stored element carrying the same tag would be deleted with them.
constexpr int kGeneratedTag = 999;

std::string var(const std::vector<std::string>& V, int I) {
    return static_cast<size_t>(I) < V.size() ? V[static_cast<size_t>(I)] : std::string();
}

std::string lineAt(const std::vector<std::string>& Lines, size_t I) { return I < Lines.size() ? Lines[I] : ""; }

// The format type of a field's edit kind: 0 text, 2 number, 3 amount, 4 date, 5 hour.
int formatType(int EditKind) {
    if (EditKind == 0 || EditKind == 16) return 0;
    if (EditKind >= 9 && EditKind <= 12) return 3;
    if (EditKind == 14) return 4;
    if (EditKind == 15) return 5;
    // Kind 13 lands here as a number, but the mask and the alignment below treat it apart: no
    // thousands separator, and set to the left.
    return 2;
}

struct TAttempt {
    const char* Font;
    int Size;
    int Pitch;
    int Gap;
};

// The printed width of a mask's column in the font, in twips.
int maskWidth(const std::string& Mask, const QFontMetrics& Metrics) {
    TFormatMaskInfo info;
    ParseFormatMask(Mask, info);
    // 255 in Width and 253 or more in Decimals are not real counts, so they measure as zero.
    const int n = info.Width == 255 ? 0 : info.Width;
    const int d = info.Decimals >= 253 ? 0 : info.Decimals;
    int px = 0;
    if (info.Kind == 0 || info.Kind == 4 || info.Kind == 5) {
        // An average capital: the sample string holds 27 letters, so n characters take n/27 of its
        // width.
        px = (n * Metrics.horizontalAdvance(QString::fromUtf8("ABCDEFGHIJKLMN\xC3\x91OPQRSTUVWXYZ")) + 1) / 27;
    } else {
        // With decimals, one of the n positions is the decimal comma, which is added below. For
        // width 9 and 2 decimals that makes 8 digits, (9 - 2) / 3 = 2 thousands dots and one
        // comma.
        px = ((d > 0 ? n - 1 : n) * Metrics.horizontalAdvance(QStringLiteral("0123456789")) + 1) / 10;
        if (info.Thousands) px += ((n - d) / 3) * Metrics.horizontalAdvance(QLatin1Char('.')) + 1;
        if (d > 0) px += Metrics.horizontalAdvance(QLatin1Char(',')) + 1;
    }
    // Font metrics are in pixels of the screen's logical resolution.
    const int dpi = 96;
    // Rounded to the nearest twip at 1440 to the inch: 100 pixels give (144000 + 48) / 96 = 1500.
    return (px * 1440 + dpi / 2) / dpi;
}

void removeGenerated(TPlanaDisseny* Section) {
    if (!Section) return;
    // Runs backwards because deleting a control shortens the section's list; going forwards would
    // skip the one after each deletion.
    for (int i = Section->ControlCount() - 1; i >= 0; --i)
        if (TListingControl* c = Section->Controls(i); c && c->Tag == kGeneratedTag) delete c;
}

}  // namespace

std::string GlobalEditListingName() { return UpperCase(ZQ7GLOB->ProgramName) == "TASKOREP" ? "HJEGP" : "ZQ7EGP"; }

// No lines and a single empty line both give an empty text, which SplitLines turns back into no
// lines.
std::string JoinLines(const std::vector<std::string>& Lines) {
    std::string out;
    for (size_t i = 0; i < Lines.size(); ++i) out += (i ? "\r" : "") + Lines[i];
    return out;
}

std::vector<std::string> SplitLines(const std::string& Text) {
    std::vector<std::string> out;
    if (Text.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t at = Text.find('\r', start);
        out.push_back(Text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        // A break is "\r" with an optional "\n" after it. A break at the end still opens a line,
        // so "A\r" gives "A" and an empty line, and columns with empty last titles keep their
        // positions.
        start = at + 1;
        if (start < Text.size() && Text[start] == '\n') ++start;
    }
    return out;
}

std::string GlobalEditColumnMask(int EditKind, int Width, int Decimals) {
    const int type = formatType(EditKind);
    if (Decimals == 98) Decimals = 0;
    TFormatMaskInfo info;
    // Dates and hours get a text mask, so maskWidth measures them by letters.
    info.Kind = static_cast<uint8_t>(type == 4 || type == 5 ? 0 : type);
    info.Thousands = (type == 2 || type == 3) && EditKind != 13 ? 1 : 0;
    // The cap of 250 keeps the width inside a byte and away from 255, which maskWidth reads as no
    // width.
    info.Width = static_cast<uint8_t>(std::max(1, std::min(Width, 250)));
    info.Decimals = static_cast<uint8_t>(type == 2 || type == 3 ? std::max(0, Decimals) : 255);
    // Numbers end at the column's right edge.
    info.Left = (type == 2 || type == 3) && EditKind != 13 ? 0 : 1;
    std::string mask;
    BuildFormatMask(info, mask);
    return mask;
}

bool PrepareGlobalEditData(TInforme& Report, TLlistaAliases& Aliases, const std::vector<std::string>& V,
                           int ReportLanguage) {
    const std::vector<std::string> titles = SplitLines(var(V, egFileTitle));
    // The file title holds Spanish on the first line and Catalan on the second; ReportLanguage 1
    // picks the second. The report must already have its evaluator.
    DefineMemVariable(*Report.Evaluator(), "FICHERO", TValor(lineAt(titles, ReportLanguage == 1 ? 1 : 0)));
    DefineMemVariable(*Report.Evaluator(), "FILTRO", TValor(var(V, egCondition)));
    const std::string shortName = var(V, egShortName);
    for (TAliasDef* d : Report.AliasDefs())
        if (SameText(d->Alias, "TABLA")) {
            d->Alias = shortName;
            Report.NomTaulaPrincipal = shortName;
            break;
        }
    auto* table = dynamic_cast<TZQ7Taula*>(Aliases.FindTable(shortName));
    if (!table) throw Exception("The global-edit listing finds no table " + shortName);
    const std::string order = var(V, egOrder);
    // Exactly "TAG1" to "TAG5" select an existing index. Any other text that is not blank, even
    // "TAG6", is taken as an index expression and needs a table able to hold a temporary index. A
    // blank order leaves the table's current one.
    if (order.size() == 4 && order.compare(0, 3, "TAG") == 0 && order[3] >= '1' && order[3] <= '5') {
        table->SetIndexName(order);
    } else if (!Trim(order).empty()) {
        auto* temporary = dynamic_cast<TZQ7TaulaAmbTemporal*>(table);
        if (!temporary) throw Exception("The global-edit listing cannot order " + shortName + " by " + order);
        temporary->OpenTemporaryIndex(order, 0);
    }
    if (!Trim(var(V, egFilter)).empty()) {
        table->SetFilterText(var(V, egFilter));
        table->SetFiltered(true);
    }
    // Done after order and filter, so the first record is the first one that will print. Being at
    // both ends at once means there is none.
    table->First();
    return table->Bof() && table->Eof();
}

void GenerateGlobalEditColumns(TInforme& Report, std::vector<std::string>& V, int Width, bool AllColumns,
                               int ReportLanguage) {
    if (var(V, egGenerated) == "S") return;
    const auto widths = SplitLines(var(V, egWidths));
    const auto titlesES = SplitLines(var(V, egTitlesES)), titlesCA = SplitLines(var(V, egTitlesCA));
    const auto definitions = SplitLines(var(V, egDefinitions));
    const auto marks = SplitLines(var(V, egMarks));
    const std::string shortName = var(V, egShortName);
    const int file = StrToIntDef(var(V, egFileNumber), -1);
    // An unknown file number leaves defs null; every column is then skipped, but the run still
    // counts as generated.
    const TCampoDefs* defs =
        file >= 0 && file < ZQ7FitxersCount ? ZQ7GLOB->Fitxers[static_cast<size_t>(file)].FieldDefs.get() : nullptr;
    TPlanaDisseny* detail = Report.Section(Report.Detall);
    TPlanaDisseny* header = Report.CapiPeuPlana() ? Report.Section(Report.CapPlana) : nullptr;
    // Tried in order, each with its own size, pitch and gap in twips between columns.
    static const TAttempt attempts[] = {{"Arial", 9, 4, 144}, {"AbadiMT", 10, 1, 85}, {"Arial Narrow", 7, 0, 72}};
    for (size_t a = 0; a < 3; ++a) {
        const TAttempt& at = attempts[a];
        const bool last = a == 2;
        // Also clears the columns that a failed attempt left half made, not just those of an
        // earlier run.
        removeGenerated(detail);
        removeGenerated(header);
        QFont qf(QString::fromStdString(at.Font));
        qf.setPointSize(at.Size);
        const QFontMetrics metrics(qf);
        int left = 0;
        bool fits = true;
        // The marks decide how many columns there are; the other lists are read by the same index
        // and may be shorter.
        for (size_t c = 0; c < marks.size(); ++c) {
            if (lineAt(marks, c) != "T" && !AllColumns) continue;
            const int number = StrToIntDef(lineAt(definitions, c), -1);
            if (!defs || number < 0 || number >= defs->Count()) continue;
            const TCampoDef& def = defs->GetItem(number);
            // A width that is missing or not a number falls back to the field's own size.
            const int chars = StrToIntDef(lineAt(widths, c), def.Size);
            const std::string mask = GlobalEditColumnMask(def.EditType, chars, def.Decimals);
            const int width = maskWidth(mask, metrics);
            // The gap after the column is not counted, so the last one may end exactly at Width.
            // In the last font a column that is too wide is passed over without moving left: with
            // Width 11000 and left 10000, one of 1500 is dropped and a following one of 900 is
            // still placed.
            if (left + width > Width) {
                fits = false;
                if (last) continue;   // whatever fits
                break;
            }
            const bool right = (formatType(def.EditType) == 2 || formatType(def.EditType) == 3) && def.EditType != 13;
            auto* f = dynamic_cast<TFormula*>(CreateListingElement(detail, "TFormula", TRect{0, 0, 10, 10}));
            f->Tag = kGeneratedTag;
            f->SetText(shortName + "." + def.Name);
            f->SetFont(TListingFont(at.Font, at.Size));
            f->SetPas(static_cast<TPasFont>(at.Pitch));
            f->SetFormato(mask);
            f->SetCoordenadaExport(chars);
            f->SetAlineacio(right ? 1 : 0);
            f->SetTwipsBounds(left, -20, width, f->THeight());
            if (header) {
                auto* l = dynamic_cast<TETiqueta*>(CreateListingElement(header, "TETiqueta", TRect{0, 0, 10, 10}));
                l->Tag = kGeneratedTag;
                TListingFont bold(at.Font, at.Size);
                bold.Style = fsBold;
                l->SetFont(bold);
                l->SetText(Trim(ReportLanguage == 1 ? lineAt(titlesCA, c) : lineAt(titlesES, c)));
                l->SetAlineacio(right ? 1 : 0);
                l->SetTwipsBounds(left, -20, width, l->THeight());
                auto* line = dynamic_cast<TNouShape*>(CreateListingElement(header, "TNouShape", TRect{0, 0, 10, 10}));
                line->Tag = kGeneratedTag;
                line->SetShape(mstHorzLine);
                // Vertical twips run negative downwards, so top plus height is the title's bottom
                // edge and the rule sits 10 twips below it.
                line->SetTwipsBounds(left, l->TTop() + l->THeight() - 10, width, -20);
            }
            left += width + at.Gap;
        }
        if (fits || last) break;
    }
    // Set even when no column could be made, so later calls in this run return at once.
    if (!V.empty()) V[egGenerated] = "S";
}

bool GlobalEditNextRecord(TInforme& Report, std::vector<std::string>& V, TOperacioNext Mode) {
    // Cleared before the report steps, so the next GenerateGlobalEditColumns call rebuilds the
    // columns. Other modes leave the flag alone.
    if (Mode == toFirst && !V.empty()) V[egGenerated] = "N";
    return Report.Salt(Mode);
}
