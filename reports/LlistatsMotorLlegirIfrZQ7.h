// reports/LlistatsMotorLlegirIfrZQ7.h: the unit Llistats.Motor.LlegirIfrZQ7:
// reads the older series' report layouts ("IFR" component streams) without
// the older engine and converts them into report documents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "listing/IFRRecords.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDefinicions.h"
#include "sqldb/ZQ8DefsTipus.h"

class tLLInforme;
class tLLBanda;
class tLLFormula;

// A property and a component of an old layout as read: the listing's stored records.
using tOldValue = tStoredValue;
using tOldComponent = tStoredComponent;

// A whole old layout: the root (the report, or the section of a letterhead
// layout) and every component under it in stream order, each section followed
// by its elements, as the older engine owned them.
struct tOldLayout {
    tOldComponent Root;
    std::vector<const tOldComponent*> Components;
    bool IsLetterhead = false;   // read as "MEMBRETE"
};

// The classes a layout may hold; any other class fails the read.
bool IsOldLayoutClass(const std::string& className);
// Reads stream into layout. "MEMBRETE" names a single-section stream. False on
// any fault (a class without slim copy, a damaged stream); what was read stays.
bool ReadOldLayoutRoot(TStream& stream, tOldLayout& layout, const std::string& layoutName,
                       std::string* error = nullptr);
// Blanks, optional sign, blanks, digits (none: 0).
int ReadLeadingInt(const std::string& text);

// Format masks of old formulas.
enum tOldMaskKind { omkText = 0, omkNumber = 1, omkMoney = 2, omkDate = 3, omkTime = 4, omk7 = 7, omkInvalid = 8 };
struct tFormatMask {
    int Kind = omkText;
    int Width = 25;
    int Decimals = 0;
    bool Left = false;
    bool Thousands = true;
    bool operator==(const tFormatMask&) const = default;
};
tFormatMask ParseFormatMask(const std::string& mask);

// Old twips (y upward) to centimetres rounded to decimals places, halves to even.
double OldTwipsToCm(int64_t twips, int decimals = 3);
// A pen width in twips as thousandths of a millimetre (299 becomes 300).
int OldPenWidthToMm1000(int64_t twips);
// Old barcode kind (its name, tcbEAN13 ...) to the new kind.
tLLtTipoCodigoBarras MapBarcodeType(const std::string& oldKind);
// re0..re270 by index 0..3; anything else 0.
tLLRotacion MapRotation(int value);
tLLRotacion MapRotation(const std::string& oldName);

// Replaces every occurrence of word that stands as a whole name (not part of a
// longer name) outside quoted literals. A word ending in "." is a prefix
// (table alias) and matches only at the start of a name; with openEnd the word
// may be followed by more of a name ("VLNIV.C" in "VLNIV.C_NUMCON").
std::string ReplaceName(const std::string& text, const std::string& word, const std::string& by,
                        bool ignoreCase = true, bool openEnd = false);
// Replaces every occurrence of number that is not part of a longer number
// (no digit on either side; letters may be: "L_CLV110") outside quoted literals.
std::string ReplaceNumber(const std::string& text, const std::string& number, const std::string& by);
// True when text is a plain SQL expression: names (with alias dots), numbers,
// quoted literals, parentheses, commas, operators and blanks; nothing that can
// end a statement or start a comment.
bool IsPlainSqlExpression(const std::string& text);

// The report query built from the layout's table aliases. Raises when a name
// taken from the layout is not a plain name or expression.
std::string BuildSqlFromAliases(const tOldLayout& layout, const tZQ8DefTaules& definitions);
void ApplyPageSetup(tLLInforme* report, const tOldComponent& oldReport);

// The converter. Its hooks are virtual so that a product's converter applies
// its own rules through the same conversion; the objects hold no state.
class tLLTransformaIFRZQ7 {
public:
    virtual ~tLLTransformaIFRZQ7() = default;

    // The converter with the framework's own rules.
    static const tLLTransformaIFRZQ7& Generic();

    virtual bool ConvertListingName(const std::string& oldName, std::string& newName, tLLInforme* report) const;
    virtual void ConvertFormulaText(const std::string& oldName, const std::string& text, std::string& result,
                                    tLLFormula* item) const;
    virtual void ConvertHintFormula(const std::string& oldName, const std::string& text, std::string& result,
                                    const std::string& oldFormula) const;
    // Asked after a formula item has its formula: true removes the item from
    // the report (a product rule may drop an element).
    virtual bool RemoveItemAfterConversion(const std::string& oldName, const std::string& oldText) const;

    // Reads and converts one old layout into report; false when the layout
    // could not be read (what was read is converted all the same) or names a
    // table, relation or order that is not a plain name.
    bool LLlegirIfrZQ7(tLLInforme* report, TStream& stream, const tZQ8DefTaules& definitions,
                       const std::string& oldName) const;
    // The whole conversion of one layout into the document text in output.
    bool TransformaIFRZQ7aZQ8(const std::string& product, TStream& input, TStream& output,
                              const std::string& defaultLayout, const std::string& oldName, std::string& newName,
                              const tZQ8DefTaules& definitions, const std::string& filter) const;

    // Conversion of the read layout into report (after a read).
    void ConvertLayout(tLLInforme* report, const tOldLayout& layout, const std::string& oldName) const;
    tLLBanda* ConvertSection(tLLInforme* report, const tOldComponent& oldReport, const tOldComponent& section,
                             const std::string& oldName) const;
    void ConvertLabel(const tOldComponent& element, tLLBanda* band, const std::string& oldName) const;
    // Null when the product's rules removed the item.
    tLLFormula* ConvertFormula(tLLInforme* report, const tOldComponent& element, tLLBanda* band,
                               const std::string& oldName) const;
    void ConvertShape(const tOldComponent& element, tLLBanda* band, const std::string& oldName) const;
    void ConvertImage(const tOldComponent& element, tLLBanda* band, const std::string& oldName) const;
    void ConvertBarcode(const tOldComponent& element, tLLBanda* band, const std::string& oldName) const;

protected:
    std::string ConvertText(const std::string& oldName, const std::string& text, tLLFormula* item = nullptr) const;
};

// Lines of a text list as one text (each line followed by CR LF).
std::string OldLinesText(const std::vector<std::string>& lines);
// The default-layouts archive of a product ("C:\ZQROW\" + product + "lrm.zip").
std::string DefaultLayoutsArchive(const std::string& product);
// Reads the entry named (exactly, as stored) from a zip archive opened
// read-only; false when the archive or the entry is missing. An entry that
// claims more than kMaxArchiveEntryBytes, more than its compressed bytes can
// hold, or another size than it inflates to raises EConvertError.
constexpr uint32_t kMaxArchiveEntryBytes = 64u << 20;
bool ReadZipEntry(const std::string& archivePath, const std::string& entryName, std::string& data);
