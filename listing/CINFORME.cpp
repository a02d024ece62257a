// listing/CINFORME.cpp
#include "listing/CINFORME.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Stdutils.h"
#include "core/ZQ7DLG.h"
#include "expr/Avaluador.h"
#include "expr/CantLetras.h"
#include "expr/aliases.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "printing/ZQ7PRNDL.h"
#include "xbase/Noutable.h"
#include "xbase/ZQ7TAULA.h"

// Builds, regroups, saves and loads a report's sections and ties its stored alias definitions to
// live tables. A load clears the old definition, reads the stream into components, places the
// sections by their Tag, and then makes tables and definitions from records kept as raw bytes. A
// save carries changed live values back into those records and writes each section with its
// elements nested inside. The section array, its count n_ and index fields such as Detall,
// CapPlana and PeuInforme describe one layout, so code that inserts or removes a section must
// adjust them together.
bool EmbeddedDesignFlag = false;
uint8_t DesignerKind = 0;
bool IsEmbeddedDesign() { return EmbeddedDesignFlag && DesignerKind == 0; }

// Codes count from 1, so code 9 reads the ninth pair, 11906 by 16838 twips, which is 210 by 297
// mm. A code outside 1 to 68 throws instead of reading past the table.
std::pair<int, int> GetStandardPaperSizeTwips(int Code) {
    static const int sizes[68][2] = {
        {12240, 15840}, {12240, 15840}, {15840, 24480}, {24480, 15840}, {12240, 20160}, {7920, 12240},
        {10440, 15120}, {16838, 23811}, {11906, 16838}, {11906, 16838}, {8391, 11906},  {14173, 20069},
        {10318, 14570}, {12240, 18720}, {12189, 15591}, {14400, 20160}, {15840, 24480}, {12250, 15840},
        {5580, 12780},  {5940, 13680},  {6480, 14940},  {6156, 15840},  {7200, 16560},  {11906, 16838},
        {11906, 16838}, {11906, 16838}, {6236, 12472},  {9184, 12983},  {18369, 25965}, {12983, 18369},
        {6463, 9184},   {6463, 12983},  {14173, 20013}, {9978, 14173},  {9978, 7087},   {6236, 13039},
        {5580, 10800},  {5220, 9360},   {21420, 15840}, {12240, 17280}, {12240, 18720}, {14173, 20013},
        {5669, 8391},   {12960, 15840}, {14400, 15840}, {21600, 15840}, {12472, 12472}, {11906, 16838},
        {11906, 16838}, {13356, 17280}, {13356, 21600}, {16834, 25920}, {13349, 18274}, {11916, 15840},
        {11906, 16838}, {13356, 17280}, {12869, 20183}, {17291, 27609}, {12240, 18274}, {11906, 18709},
        {8391, 11906},  {10318, 14570}, {18255, 25228}, {9865, 13323},  {11395, 15647}, {23811, 33676},
        {18255, 25228}, {18255, 25228}};
    if (Code < 1 || Code > 68) throw ERangeError("Range check error");
    return {sizes[Code - 1][0], sizes[Code - 1][1]};
}

// ---------------------------------------------------------------------------
// Stored records

namespace {


// Moves the reader past one nested component by reading it into a throwaway object. The depth
// passed in counts towards the reader's nesting limit.
void SkipRecord(TReader& r, int depth) {
    tStoredComponent skipped;
    ReadStoredComponent(r, skipped, depth, TReader::kMaxNesting);
}

// Copies a stretch already passed without disturbing the caller: the position is saved, the bytes
// are taken straight from the stream, and the position is put back. Here to must not lie before
// from, as the difference becomes an unsigned size.
std::string BytesBetween(TReader& r, int64_t from, int64_t to) {
    std::string out(static_cast<size_t>(to - from), '\0');
    int64_t keep = r.Position();
    r.SetPosition(from);
    if (!out.empty()) r.Stream().ReadBuffer(out.data(), to - from);
    r.SetPosition(keep);
    return out;
}

// Classes the report keeps as stored records.
const char* const kStoredClasses[] = {"TAliasDef", "NouTTable", "TZQ7Taula", "TLlistaAliases"};
// These names are registered too, so that reading a stream finds a class for them, while Written
// leaves their records out when the report is saved.
const char* const kDroppedClasses[] = {"TRegla", "TCambiaTamany", "TTitol", "TPanel", "TMemo", "TDataSource",
                                       "TPopupMenu"};

// Classes of the designer and the platform that a stream may hold: read and
// left out of what the listing writes.
bool IsDroppedClass(const std::string& c) {
    for (const char* n : kDroppedClasses)
        if (SameText(c, n)) return true;
    return false;
}

}  // namespace

namespace {

// The property records of a stored component, and the records nested in it.
tStoredComponent ParseStored(const std::string& cls, const std::string& name, const std::string& properties,
                             const std::string& children) {
    // Each string carries its own end-of-list mark, kept there by ReadRawRecord, and that mark is
    // what stops the two loops below. A string without it would be read past its end.
    tStoredComponent c;
    c.ClassName = cls;
    c.Name = name;
    TStringStream props(properties);
    props.SetPosition(0);
    TReader r(props);
    while (!r.EndOfList()) {
        std::string prop = r.ReadStr();
        c.Props.emplace_back(prop, ReadStoredValue(r));
    }
    TStringStream kids(children);
    kids.SetPosition(0);
    TReader rc(kids);
    while (!rc.EndOfList()) {
        c.Children.push_back(std::make_unique<tStoredComponent>());
        ReadStoredComponent(rc, *c.Children.back(), 1, TReader::kMaxNesting);
    }
    return c;
}

// Reads a record's properties and children as bytes.
void ReadRawRecord(TReader& Reader, std::string& Properties, std::string& Children) {
    // Three positions cut the record in two: start to mid holds the properties with their end
    // mark, and mid to the final position holds the children with theirs. The reader is left just
    // after the record, ready for the next component.
    int64_t start = Reader.Position();
    while (!Reader.EndOfList()) {
        Reader.ReadStr();
        Reader.SkipValue();
    }
    Reader.ReadListEnd();
    int64_t mid = Reader.Position();
    while (!Reader.EndOfList()) SkipRecord(Reader, 1);
    Reader.ReadListEnd();
    Properties = BytesBetween(Reader, start, mid);
    Children = BytesBetween(Reader, mid, Reader.Position());
}

// The counterpart of ReadRawRecord. No end marks are written here because both strings already
// contain them. The raw bytes go round the writer to its stream, so the class and name must have
// reached that stream first for the order to hold.
void WriteRawRecord(TWriter& Writer, const std::string& Class, const std::string& Name,
                    const std::string& Properties, const std::string& Children) {
    Writer.WriteStr(Class);
    Writer.WriteStr(Name);
    Writer.Stream().WriteBuffer(Properties.data(), static_cast<int64_t>(Properties.size()));
    Writer.Stream().WriteBuffer(Children.data(), static_cast<int64_t>(Children.size()));
}

}  // namespace

// Parses the bytes afresh at each call, so the result is a snapshot: a later change to Properties
// does not show in a record taken earlier.
tStoredComponent TListingStoredRecord::Record() const {
    return ParseStored(StoredClass, Name(), Properties, Children);
}

std::string TListingStoredRecord::TextProperty(const std::string& Name) const { return Record().Text(Name); }

namespace {

// The record's properties with the one named Name replaced by Encoded (its
// name and value as written), or removed when Encoded is empty; an absent
// one is added at the end.
std::string ReplacedProperty(const std::string& Properties, const std::string& Name, const std::string& Encoded) {
    // Properties other than Name are copied byte for byte and so keep their exact encoding. If
    // Name occurs more than once, the first is replaced and later ones are dropped.
    TStringStream in(Properties);
    in.SetPosition(0);
    TReader r(in);
    std::string out;
    bool found = false;
    while (!r.EndOfList()) {
        int64_t from = r.Position();
        std::string prop = r.ReadStr();
        r.SkipValue();
        if (!SameText(prop, Name)) {
            out += BytesBetween(r, from, r.Position());
        } else if (!found) {
            found = true;
            out += Encoded;
        }
    }
    if (!found) out += Encoded;
    // The loop stops at the end-of-list mark without copying it, so it is added again here.
    // Without it the next parse of these bytes would not know where the properties end.
    out.push_back('\0');
    return out;
}

}  // namespace

void TListingStoredRecord::SetTextProperty(const std::string& Name, const std::string& Value) {
    std::string encoded;
    // An empty value leaves encoded empty, which makes ReplacedProperty remove the property rather
    // than store an empty text.
    if (!Value.empty()) {
        TStringStream s;
        {
            // The writer lives in its own block so that it is gone before DataString is taken.
            TWriter w(s);
            w.WriteStr(Name);
            w.WriteString(Value);
        }
        encoded = s.DataString();
    }
    Properties = ReplacedProperty(Properties, Name, encoded);
}

void TListingStoredRecord::SetLinesProperty(const std::string& Name, const std::vector<std::string>& Lines) {
    std::string encoded;
    if (!Lines.empty()) {
        TStringStream s;
        {
            TWriter w(s);
            // A string list is streamed under its property name with .Strings added, so the same
            // longer name must be used both for writing the value and for finding the one it
            // replaces.
            w.WriteStr(Name + ".Strings");
            w.WriteListBegin();
            for (const std::string& l : Lines) w.WriteString(l);
            w.WriteListEnd();
        }
        encoded = s.DataString();
    }
    Properties = ReplacedProperty(Properties, Name + ".Strings", encoded);
}

void TListingStoredRecord::SetBoolProperty(const std::string& Name, bool Value) {
    // Encodes under the name it is given, so a property already in the record keeps its stored
    // spelling even when Name differs in case.
    auto record = [Value](const std::string& prop) {
        TStringStream s;
        {
            TWriter w(s);
            w.WriteStr(prop);
            w.WriteBoolean(Value);
        }
        return s.DataString();
    };
    TStringStream in(Properties);
    in.SetPosition(0);
    TReader r(in);
    std::string out;
    bool found = false;
    while (!r.EndOfList()) {
        int64_t from = r.Position();
        std::string prop = r.ReadStr();
        r.SkipValue();
        if (!SameText(prop, Name)) {
            out += BytesBetween(r, from, r.Position());
        } else if (!found) {
            found = true;
            out += record(prop);
        }
    }
    // A false value is written only over a property that is already there. When it is absent
    // nothing is added, since the callers read a missing flag as false, and the record keeps its
    // bytes.
    if (!found && Value) out += record(Name);
    out.push_back('\0');
    Properties = out;
}

void TListingStoredRecord::ReadState(TReader& Reader) { ReadRawRecord(Reader, Properties, Children); }

void TListingStoredRecord::WriteState(TWriter& Writer) {
    WriteRawRecord(Writer, StoredClass, Name(), Properties, Children);
}

namespace {

// One class description per stored class name, each creating a record that
// remembers the name.
const TClassInfo* StoredRecordClass(const std::string& name) {
    // The descriptions are held by pointer, so their addresses stay valid as the vector grows. The
    // class registry keeps those addresses, and TStoredClassesScope compares them, so one name
    // must give the same pointer at each call.
    struct Holder {
        std::vector<std::unique_ptr<TClassInfo>> infos;
    };
    static Holder h;
    for (auto& i : h.infos)
        if (i->Name == name) return i.get();
    auto info = std::make_unique<TClassInfo>();
    info->Name = name;
    info->Parent = ComponentClassInfo();
    info->Type = &typeid(TListingStoredRecord);
    // The name is captured by value because the description outlives this call. The records share
    // one C++ type and are told apart by StoredClass alone.
    info->Create = [name](TPersistent* owner) -> TPersistent* {
        auto* r = new TListingStoredRecord(dynamic_cast<TComponent*>(owner));
        r->StoredClass = name;
        return r;
    };
    h.infos.push_back(std::move(info));
    return h.infos.back().get();
}

}  // namespace

const std::vector<std::string>& ListingClassNames() {
    static const std::vector<std::string> names = {
        "TCodiBarresEAN", "TInforme", "TETiqueta", "TNouMemo", "TMemo", "TRegla", "TCambiaTamany",
        "TTitol", "TPanel", "TPlanaDisseny", "TZQ7Taula", "TFormula", "TDataSource", "TLlistaAliases",
        "TPopupMenu", "TAliasDef", "NouTTable", "TNouShape", "TNouImage"};
    return names;
}

void RegisterListingClasses() {
    RegisterClasses({TInforme::Class(), TPlanaDisseny::Class(), TFormula::Class(), TETiqueta::Class(),
                     TNouMemo::Class(), TCodiBarresEAN::Class(), TNouShape::Class(), TNouImage::Class()});
    // A name some program has already registered is left as it is, so its live class stays in use
    // for windows. TStoredClassesScope swaps in the stored form while a listing is read.
    for (const char* n : kStoredClasses)
        if (!GetClass(n)) RegisterClass(StoredRecordClass(n));
    for (const char* n : kDroppedClasses)
        if (!GetClass(n)) RegisterClass(StoredRecordClass(n));
}

// ---------------------------------------------------------------------------
// TInforme

namespace {

// The run as CANT_LETRAS and RECNO see it: the main table of the run (or of
// the listing before it runs), the listing's language, its currencies and
// its aliases.
class TInformeRunLink : public TComponent, public TExprListingRun {
public:
    // Holds a reference and asks the report at each call, so changes to the language, the currency
    // flags or the main table are seen without updating the link. The report must outlive it.
    explicit TInformeRunLink(const TInforme& Report) : TComponent(nullptr), report_(Report) {}
    TDataSet* MainTable() const override {
        return report_.MainDataset() ? report_.MainDataset() : report_.MainTable();
    }
    int LanguageNumber() const override { return report_.idioma; }
    bool DataInEuros() const override { return report_.DataInEuros; }
    bool ShownInEuros() const override { return report_.ShowInEuros; }
    TLlistaAliases* RunAliases() const override { return report_.Aliases(); }

private:
    const TInforme& report_;
};

}  // namespace

// The evaluator's owner is a component created under runLink_, so runLink_ must be declared ahead
// of evaluator_ in the class: members are built in declaration order, whatever order this list
// has.
TInforme::TInforme(TComponent* AOwner)
    : TNouCustomControl(AOwner),
      variables_(std::make_unique<TStringList>()),
      aliases_(std::make_unique<TLlistaAliases>(nullptr)),
      aliases2_(std::make_unique<TLlistaAliases>(nullptr)),
      runLink_(std::make_unique<TInformeRunLink>(*this)),
      evaluator_(std::make_unique<TAval3>(new TComponent(runLink_.get()))),
      selection_(std::make_unique<TStringList>()) {
    Transparent = false;
    NewOwnPrinter();
    evaluator_->SetLlistaAliases(aliases_.get());
    selectionList_ = selection_.get();
    RegisterBuiltins();
    avaluador_ = evaluator_.get();
    Font2 = TListingFont("Roman 10 cpi", 10);
    Font = TListingFont("Arial", 10);
    Color = 0xEFEFEF;
    SetBounds(0, 0, DesignSize().X, 1000);
}

TInforme::~TInforme() {
    // Sections and elements go first, while the evaluator they point at exists.
    DestroyComponents();
    ClearAliases();
    // A lent evaluator must not keep reading this report's alias lists.
    if (lentEvaluator_) lentEvaluator_->SetLlistaAliases(lenderAliases_);
}

// Makes this report calculate with another report's evaluator and built-in variables, so both see
// the same values. The destructor still writes to the lent evaluator, so Job must outlive this
// report.
void TInforme::BorrowRunState(TInforme& Job) {
    // A report that borrows cannot lend in turn, which keeps the link one level deep.
    if (&Job == this || Job.lender_) throw Exception("A report lends only its own evaluator");
    TAval3* shared = Job.Evaluator();
    // The lender's alias list is noted on the first borrowing only. On a later one the shared
    // evaluator may already be reading this report's list, and the destructor would then give back
    // the wrong one.
    if (!lender_) lenderAliases_ = shared->GetLlistaAliases();
    SetAvaluador(nullptr);
    lender_ = &Job;
    lentEvaluator_ = shared;
    SetAvaluador(shared);
    // From here BuiltinVariable finds the lender's variables, so setting Pagina through this
    // report changes the one the shared evaluator reads.
    builtins_ = Job.builtins_;
    OnNextHook = Job.OnNextHook;
    SetDataInEuros(Job.DataInEuros);
    SetShowInEuros(Job.ShowInEuros);
    MergeAliasLists();
}

void TInforme::NewOwnPrinter() {
    printer_ = NewUserPrinter(PrinterFonts);
    printerFontsHandle_ = PrinterFontSource(*printer_)->Handle();
}

// A printer that gives no page size counts as no printer: both physical sides must be above zero,
// or the fixed paper device is used.
TPrinterDevice TInforme::runDevice() const {
    if (TPrinter* p = devicePrinter()) {
        TPrinterDevice d = p->Device();
        if (d.PhysicalWidth > 0 && d.PhysicalHeight > 0) return d;
    }
    return PaperDevice(2100, 2970, 600, 0);
}

// Each variable is reachable in two ways: by name in expressions through the evaluator, and
// through builtins_, which BuiltinVariable searches. The starting value also sets the type:
// number, boolean or text.
void TInforme::RegisterBuiltins() {
    auto add = [this](const char* name, const TValor& v) {
        auto* var = new TIdenVariable(evaluator_.get());
        var->NomIden = name;
        var->Valor = v;
        evaluator_->AddIdentifier(name, var);
        builtins_.push_back(var);
    };
    add("NumPagina", TValor(0));
    add("Pagina", TValor(0));
    add("NUMCOPIA", TValor(0));
    add("GrupoActual", TValor(0));
    add("EnPreview", TValor(false));
    add("TITULOLISTADO", TValor(std::string()));
    add("ModoGrafico", TValor(false));
    add("DECIMALESMONEDA", TValor(0));
    for (int i = 1; i <= 9; ++i) add(("V" + std::to_string(i)).c_str(), TValor(0));
}

TIdenVariable* TInforme::BuiltinVariable(const std::string& Name) const {
    for (TIdenVariable* v : builtins_)
        if (SameText(v->NomIden, Name)) return v;
    return nullptr;
}

std::vector<TListingStoredRecord*> TInforme::StoredRecords() const {
    std::vector<TListingStoredRecord*> out;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* r = dynamic_cast<TListingStoredRecord*>(Components(i))) out.push_back(r);
    return out;
}

TListingPoint TInforme::DesignSize() const { return {TwipsToScreen({kMaxDesignTwips, 0}).X, 20000}; }

TPlanaDisseny* TInforme::Section(int Index) const {
    // The limit is the array's size and not n_, so an index between the two returns null instead
    // of throwing. Callers therefore check for null.
    if (Index < 0 || Index >= kMaxSections) throw ERangeError("Range check error");
    return sections_[static_cast<size_t>(Index)];
}

// Puts a section in a slot and records that slot in its Tag, from which BindSections rebuilds the
// order after a load. The section that was there before is not deleted; that is left to the
// caller.
void TInforme::SetSection(int Index, TPlanaDisseny* Section) {
    if (Index < 0 || Index >= kMaxSections) throw ERangeError("Range check error");
    sections_[static_cast<size_t>(Index)] = Section;
    if (Section) Section->Tag = Index;
}

// Creates a section with the report's evaluator, selection list and language library but gives it
// no place yet: InsertSectionAt must follow. Grid settings are copied from the detail section, so
// a new band matches the rest, with fixed ones when there is no detail.
TPlanaDisseny* TInforme::NewSection() {
    auto* s = new TPlanaDisseny(this);
    s->SetAvaluador(avaluador_);
    s->SetSelectionList(selectionList_);
    s->SetFitxerIdioma(fitxerIdioma_);
    s->SetParent(this);
    TPlanaDisseny* detail = (Detall >= 0 && Detall < n_) ? sections_[static_cast<size_t>(Detall)] : nullptr;
    if (detail && detail != s) {
        s->SetGSizeX(detail->GSizeX());
        s->SetGSizeY(detail->GSizeY());
        s->SetGVisible(detail->GVisible());
        s->GEnabled = detail->GEnabled;
    } else {
        s->SetGSizeX(283);
        s->SetGSizeY(283);
        s->SetGVisible(true);
        s->GEnabled = true;
    }
    return s;
}

// Takes over the section, and deletes it when the index is bad or the report is full, so a caller
// has nothing to free after the exception. Index fields such as Detall are left for the caller to
// adjust.
void TInforme::InsertSectionAt(int Index, TPlanaDisseny* Section) {
    if (n_ >= kMaxSections || Index < 0 || Index > n_) {
        delete Section;
        throw ERangeError("Range check error");
    }
    // Runs from the top down so that no slot is overwritten before it is copied. With three
    // sections and Index 1, slot 2 goes to 3 and slot 1 to 2, each with its new Tag.
    for (int i = n_; i > Index; --i) SetSection(i, sections_[static_cast<size_t>(i - 1)]);
    ++n_;
    SetSection(Index, Section);
}

// Deletes the section, closes the gap and empties the last slot, which would otherwise repeat the
// pointer moved down from it. As with insertion, the caller corrects the index fields.
void TInforme::RemoveSectionAt(int Index) {
    if (Index < 0 || Index >= n_) throw ERangeError("Range check error");
    delete sections_[static_cast<size_t>(Index)];
    for (int i = Index; i < n_ - 1; ++i) SetSection(i, sections_[static_cast<size_t>(i + 1)]);
    --n_;
    sections_[static_cast<size_t>(n_)] = nullptr;
}

void TInforme::NewSingleBand() {
    // The flags are cleared directly because their setters would try to remove the head and foot
    // through indexes that are about to be reset.
    capiPeuPlana_ = false;
    capiPeuInforme_ = false;
    for (int i = 0; i < n_; ++i) {
        delete sections_[static_cast<size_t>(i)];
        sections_[static_cast<size_t>(i)] = nullptr;
    }
    n_ = 0;
    CapInforme = CapPlana = PeuPlana = PeuInforme = -1;
    Detall = 0;
    NumeroGrups = 0;
    // The band is the report's printer's page less an inch; 700 pixels when
    // there is no printer or it gives no page size.
    int width = 700;
    // A page 4960 dots wide at 600 dpi gives 4960 * 1440 / 600 = 11904 twips, and 10464 after the
    // inch is taken off. The product is made in 64 bits so that a wide page at high resolution
    // cannot overflow.
    const TPrinterDevice device = printer_ ? printer_->Device() : TPrinterDevice{};
    if (device.PhysicalWidth > 0 && device.DpiX > 0)
        width = TwipsToScreen({static_cast<int>(int64_t(device.PhysicalWidth) * 1440 / device.DpiX) - 1440, 0}).X;
    TPlanaDisseny* s = NewSection();
    InsertSectionAt(0, s);
    s->SetBoundsFromScreen(0, 0, width - 1, 50);
    TListingPoint t = ScreenToTwips({width - 1, 50});
    s->SetTwipsBounds(0, 0, t.X, t.Y);
    if (IsEmbeddedDesign()) s->DesignHeight = s->THeight();
    ArrangeForDesign();
}

// With toNoForzarNinguna the value is just stored and the printer keeps the orientation it has.
void TInforme::SetOrientacion(int Value) {
    Orientacion = Value;
    // Only the report's own printer: the program's printer is shared by every job.
    if (printer_ && (Value == toForzarVertical || Value == toForzarApaisada))
        printer_->SetOrientation(Value == toForzarApaisada ? poLandscape : poPortrait);
}

// Adds or removes the report head and foot as a pair and shifts the other indexes to match.
void TInforme::SetCapiPeuInforme(bool Value) {
    if (Value == capiPeuInforme_) return;
    capiPeuInforme_ = Value;
    // Without sections, as while a stream is being read, only the flag is kept; the stored
    // sections and indexes supply the layout.
    if (n_ == 0) return;
    int i = TeCapInformeGeneral ? 1 : 0;
    if (Value) {
        TPlanaDisseny* head = NewSection();
        TPlanaDisseny* foot = NewSection();
        // The foot's place is taken after the head has raised n_, so it lands last. From a lone
        // detail at 0 this gives the head at 0, the detail at 1 and the foot at 2. CapPlanaGeneral
        // moves along whether or not that section exists, and removal moves it back.
        InsertSectionAt(i, head);
        InsertSectionAt(n_, foot);
        ++Detall;
        ++CapPlanaGeneral;
        if (capiPeuPlana_) {
            ++CapPlana;
            ++PeuPlana;
        }
        PeuInforme = n_ - 1;
        CapInforme = i;
    } else {
        int head = CapInforme, foot = PeuInforme;
        // The indexes may come from a stored listing, so they are checked before anything is
        // deleted. The flag is put back first, which leaves the report as it was when the
        // exception goes out.
        if (head < 0 || foot <= head || foot >= n_) {
            capiPeuInforme_ = true;
            throw ERangeError("Range check error");
        }
        // The foot goes first: removing the head would move the foot down one place and make its
        // index wrong.
        RemoveSectionAt(foot);
        RemoveSectionAt(head);
        --Detall;
        --CapPlanaGeneral;
        if (capiPeuPlana_) {
            --CapPlana;
            --PeuPlana;
        }
        CapInforme = PeuInforme = kAbsentSection;
    }
    ArrangeForDesign();
}

void TInforme::SetCapiPeuPlana(bool Value) {
    if (Value == capiPeuPlana_) return;
    capiPeuPlana_ = Value;
    if (n_ == 0) return;
    if (Value) {
        // The page head goes after whichever of the general heads and the report head are present.
        int a = (TeCapInformeGeneral ? 1 : 0) + (TeCapPlanaGeneral ? 1 : 0) + (capiPeuInforme_ ? 1 : 0);
        InsertSectionAt(a, NewSection());
        // The page foot goes in front of the report foot. With a report head, detail and report
        // foot, the page head lands at 1 and n_ becomes 4, so footAt is 3; afterwards the detail
        // is at 2 and the report foot at 4.
        int footAt = capiPeuInforme_ ? n_ - 1 : n_;
        InsertSectionAt(footAt, NewSection());
        if (capiPeuInforme_) PeuInforme = n_ - 1;
        CapPlana = a;
        PeuPlana = footAt;
        ++Detall;
    } else {
        int head = CapPlana, foot = PeuPlana;
        if (head < 0 || foot <= head || foot >= n_) {
            capiPeuPlana_ = true;
            throw ERangeError("Range check error");
        }
        RemoveSectionAt(foot);
        RemoveSectionAt(head);
        --Detall;
        // Both page sections lay before the report foot, so it has moved down two places, while
        // the detail, which had only the head before it, moved one.
        if (capiPeuInforme_) PeuInforme -= 2;
        CapPlana = PeuPlana = kAbsentSection;
    }
    ArrangeForDesign();
}

// Groups are numbered outwards from the detail: group g has its head at Detall - g and its foot at
// Detall + g. The head's caption is the group's name.
std::string TInforme::GroupName(int Group) const {
    TPlanaDisseny* s = Section(Detall - Group);
    return s ? s->Caption : "";
}

void TInforme::AddGroup() {
    std::string base = Trim(DllText(fitxerIdioma_, 40148));
    if (base.empty()) base = "Gr";
    std::string name;
    // Takes the first free number: with Gr1 and Gr3 in use the new group is Gr2. Formulas refer to
    // groups by name, so two must not share one.
    for (int k = 1;; ++k) {
        name = base + std::to_string(k);
        bool taken = false;
        for (int g = 1; g <= NumeroGrups; ++g)
            if (GroupName(g) == name) taken = true;
        if (!taken) break;
    }
    // Checked before any section is made, so that a refusal leaves the layout untouched.
    if (NumeroGrups >= kMaxGroups) throw Exception(DllText(fitxerIdioma_, 40442));
    int height = ScreenToTwips({0, 50}).Y;
    TPlanaDisseny* head = NewSection();
    TPlanaDisseny* foot = NewSection();
    // The new pair encloses the detail directly, so it becomes group 1 and existing groups move
    // one number out. With sections page head, detail, page foot, the detail goes from 1 to 2, the
    // new foot lands at 3 and the page foot moves from 2 to 4.
    InsertSectionAt(Detall, head);   // the detail moves one place up
    ++Detall;
    InsertSectionAt(Detall + 1, foot);
    if (PeuInforme >= 0 && capiPeuInforme_) PeuInforme += 2;
    if (PeuPlana >= 0 && capiPeuPlana_) PeuPlana += 2;
    ++NumeroGrups;
    for (TPlanaDisseny* s : {head, foot}) {
        s->Caption = name;
        TPlanaDisseny* detail = Section(Detall);
        s->SetTwipsBounds(0, 0, detail ? detail->TWidth() : 0, height);
    }
    ArrangeForDesign();
    // Group 1 is the one just added. Without an installed dialog the group simply keeps its
    // generated name.
    if (GroupDialog) EditGroup(1);
}

void TInforme::DeleteGroup(int Group) {
    if (NumeroGrups == 0) return;
    // Group -1 means that the user chooses, or that the only group is taken.
    if (Group == -1) {
        if (NumeroGrups == 1) {
            Group = 1;
        } else {
            int k = ChooseFromList(DllText(fitxerIdioma_, 50095), GroupNamesOutermostFirst());
            if (k < 0 || k >= NumeroGrups) return;
            Group = NumeroGrups - k;
        }
    }
    // Indexes read from a damaged listing must not leave half a group behind.
    if (Group < 1 || Group > NumeroGrups || Detall - Group < 0 || Detall + Group >= n_)
        throw ERangeError("Range check error");
    // Read before the sections go, since the name lives in the head's caption and is needed below
    // to find the formulas that use it.
    std::string name = GroupName(Group);
    // These fields hold a group number, with 0 for none. The deleted group's number is cleared and
    // higher ones drop by one, so they still mean the same group.
    if (SustituirPerCap == Group) SustituirPerCap = 0;
    else if (SustituirPerCap > Group) --SustituirPerCap;
    if (SustituirPerPeu == Group) SustituirPerPeu = 0;
    else if (SustituirPerPeu > Group) --SustituirPerPeu;
    // The higher index goes first, so that the head's index still holds when its turn comes.
    RemoveSectionAt(Detall + Group);
    RemoveSectionAt(Detall - Group);
    --Detall;
    if (PeuPlana >= 0 && capiPeuPlana_) PeuPlana -= 2;
    if (PeuInforme >= 0 && capiPeuInforme_) PeuInforme -= 2;
    --NumeroGrups;
    // A formula that accumulated over the deleted group would name a group that no longer exists,
    // so it stops accumulating and its group name is cleared.
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)])
            for (int c = 0; c < s->ControlCount(); ++c)
                if (auto* f = dynamic_cast<TFormula*>(s->Controls(c)))
                    if (f->TipusAcum == AcumGrup && f->Grupo == name) {
                        f->TipusAcum = Acumno;
                        f->Grupo.clear();
                    }
    ArrangeForDesign();
}

bool TInforme::EditGroup(int Group) {
    if (NumeroGrups == 0) return false;
    if (!GroupDialog) ListingNotBuilt("The group dialog (no window installed)");
    if (Group == -1) {
        if (NumeroGrups == 1) {
            Group = 1;
        } else {
            int k = ChooseFromList(DllText(fitxerIdioma_, 50094), GroupNamesOutermostFirst());
            if (k < 0 || k >= NumeroGrups) return false;
            Group = NumeroGrups - k;
        }
    }
    return GroupDialog(*this, Group);
}

void TInforme::SetIdioma(int Value) {
    idioma = Value;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* l = dynamic_cast<TETiqueta*>(Components(i))) l->SetIdioma(Value);
}

// Passes the library to the report's own evaluator and the sections present now. Sections made
// later get it in NewSection, and loaded ones in BindSections.
void TInforme::SetFitxerIdioma(TFitxerDLL* Library) {
    fitxerIdioma_ = Library;
    evaluator_->SetFitxerIdioma(Library);
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) s->SetFitxerIdioma(Library);
}

// Each fixed section is tested together with its flag, because an index field can hold a number
// even when the section is absent. What falls through is a group's head or foot, which shows its
// own caption.
std::string TInforme::SectionTitleCaption(int Index) const {
    if (capiPeuInforme_ && Index == CapInforme) return DllText(fitxerIdioma_, 40010);
    if (capiPeuInforme_ && Index == PeuInforme) return DllText(fitxerIdioma_, 40011);
    if (capiPeuPlana_ && Index == CapPlana) return DllText(fitxerIdioma_, 40012);
    if (capiPeuPlana_ && Index == PeuPlana) return DllText(fitxerIdioma_, 40013);
    if (Index == Detall) return DllText(fitxerIdioma_, 40014);
    if (TeCapPlanaGeneral && Index == CapPlanaGeneral) return DllText(fitxerIdioma_, 40015);
    if (TeCapInformeGeneral && Index == CapInformeGeneral) return DllText(fitxerIdioma_, 40016);
    TPlanaDisseny* s = Section(Index);
    return s ? s->Caption : "";
}

// ---------------------------------------------------------------------------
// Stored form

namespace {

// Sections grouped with their elements, then every other component.
void GroupedComponentWriter(TWriter& w, std::vector<TComponent*> list) {
    // Consumes its own copy of the list: each pass writes one section with its elements and
    // strikes them off, until no section is left and the remaining components are written at the
    // root's level.
    for (;;) {
        auto it = std::find_if(list.begin(), list.end(),
                               [](TComponent* c) { return dynamic_cast<TPlanaDisseny*>(c) != nullptr; });
        if (it == list.end()) {
            for (TComponent* c : list) w.WriteComponent(c);
            return;
        }
        auto* section = static_cast<TPlanaDisseny*>(*it);
        w.WriteComponent(section);
        // Writing the section closed its empty child list with a one-byte end mark. Stepping back
        // over that byte reopens the list, so the elements that follow are nested in the section;
        // WriteListEnd closes it again.
        w.SetPosition(w.Position() - 1);
        for (int i = 0; i < section->ControlCount(); ++i) {
            TComponent* c = section->Controls(i);
            auto at = std::find(list.begin(), list.end(), c);
            // An element not in the list was left out on purpose or is already written.
            if (at == list.end()) continue;
            list.erase(at);
            w.WriteComponent(c);
        }
        w.WriteListEnd();
        // The section is looked up again because the erasures above have invalidated the iterator
        // that found it.
        list.erase(std::find(list.begin(), list.end(), section));
    }
}

bool Written(TComponent* c) {
    if (auto* r = dynamic_cast<TListingStoredRecord*>(c)) return !IsDroppedClass(r->StoredClass);
    return true;
}

// Writes the report without its children and then places them by hand. IgnoreChildren keeps the
// writer from adding them in plain component order, and the one-byte step back reopens the root's
// child list as for a section.
void WriteGroupedRoot(TWriter& w, TComponent* root) {
    std::vector<TComponent*> list;
    for (int i = 0; i < root->ComponentCount(); ++i)
        if (Written(root->Components(i))) list.push_back(root->Components(i));
    w.Root = root;
    w.LookupRoot = root;
    w.IgnoreChildren = true;
    w.WriteSignature();
    w.WriteComponent(root);
    w.SetPosition(w.Position() - 1);
    GroupedComponentWriter(w, list);
    w.WriteListEnd();
}

}  // namespace

// Saving changes the live report for a while: heights, visibility, hints and open tables. What is
// put back is restored on both the normal and the failing path.
void TInforme::SaveToStream(TStream& Stream) {
    // Stores the resolution the font heights belong to, so that RescaleFonts can convert them on a
    // screen with another one.
    PPISCR = ScreenPixelsPerInch();
    // The embedded designer writes the detail's stored height, not the one
    // it shows, and shows its own again afterwards (also after a failure).
    SaveDesignDetailHeight();
    std::vector<std::pair<TPlanaDisseny*, bool>> hidden;
    for (int idx : {TeCapPlanaGeneral ? CapPlanaGeneral : -1, TeCapInformeGeneral ? CapInformeGeneral : -1})
        if (idx >= 0 && idx < n_)
            if (TPlanaDisseny* s = sections_[static_cast<size_t>(idx)]) {
                // The general heads are written as not visible. Their present state is noted
                // first, so that the designer shows them as before.
                hidden.emplace_back(s, s->Visible);
                s->Visible = false;
            }
    auto restore = [&] {
        for (auto& [s, v] : hidden) s->Visible = v;
        RestoreDesignDetailHeight();
    };
    try {
        // The preview fills these hints at run time.
        for (int i = 0; i < ComponentCount(); ++i) {
            TComponent* c = Components(i);
            if (dynamic_cast<TFormula*>(c) || dynamic_cast<TNouImage*>(c) || dynamic_cast<TCodiBarresEAN*>(c))
                dynamic_cast<TListingControl*>(c)->Hint.clear();
        }
        // May close tables, which is why both ways out of this method call ReopenAliasTables.
        PrepareAliasesForSave();
        SetBounds(0, 0, Width(), Height());
        TWriter w(Stream, 1000);
        WriteGroupedRoot(w, this);
    } catch (...) {
        restore();
        // The write's own error is the one reported.
        try {
            ReopenAliasTables();
        } catch (...) {
        }
        throw;
    }
    // Visibility and height come back first, so they are restored even if reopening a table
    // throws.
    restore();
    ReopenAliasTables();
}

// The name is held twice, as the key in liveDefs_ and in the definition itself. AliasDef searches
// the keys, so both must change together.
void TInforme::RenameAliasDef(TAliasDef* Definition, const std::string& Alias) {
    for (auto& [name, def] : liveDefs_)
        if (def == Definition) name = Alias;
    if (Definition) Definition->Alias = Alias;
}

// Definitions named in Order come first and the others follow in their present order, so a partial
// list loses none. Pointers that are not live definitions are ignored.
void TInforme::SetLiveAliasOrder(const std::vector<TAliasDef*>& Order) {
    std::vector<std::pair<std::string, TAliasDef*>> ordered;
    for (TAliasDef* d : Order)
        for (auto& p : liveDefs_)
            if (p.second == d) ordered.push_back(p);
    for (auto& p : liveDefs_)
        if (std::find(Order.begin(), Order.end(), p.second) == Order.end()) ordered.push_back(p);
    liveDefs_ = ordered;
    // Looked up again by name, since the main alias may have been renamed before the reordering.
    mainTable_ = nullptr;
    for (auto& [name, def] : liveDefs_)
        if (name == NomTaulaPrincipal) mainTable_ = def->Taula();
    // The evaluator's list follows the new order.
    std::vector<TAliasDef*> defs;
    for (auto& p : liveDefs_) defs.push_back(p.second);
    for (TAliasDef* d : aliasDefs_)
        if (std::find(defs.begin(), defs.end(), d) == defs.end()) defs.push_back(d);
    aliasDefs_ = defs;
}

void TInforme::WriteBackAliasDefinitions() {
    // What the data-file and order dialogs changed goes into the stored
    // records; an unchanged value keeps its stored bytes.
    auto lines = [](const TStringList& l) {
        std::vector<std::string> v;
        for (int i = 0; i < l.Count(); ++i) v.push_back(l.Get(i));
        return v;
    };
    for (TAliasRecords& a : aliasRecords_) {
        // A record whose bytes differ from those loaded has been changed directly, and it is then
        // left as it stands rather than overwritten with the live values.
        if (a.DefRecord->Properties != a.LoadedDef) continue;
        TAliasDef& d = *a.Def;
        TListingStoredRecord& rec = *a.DefRecord;
        const tStoredComponent c = rec.Record();
        for (const auto& [prop, value] : {std::pair<const char*, const std::string*>{"Alias", &d.Alias},
                                          {"IndexName", &d.IndexName},
                                          {"OrdreTemporal", &d.OrdreTemporal},
                                          {"DirectAlias", &d.DirectAlias},
                                          {"DirectCamp", &d.DirectCamp}})
            if (c.Text(prop) != *value) rec.SetTextProperty(prop, *value);
        for (const auto& [prop, list] : {std::pair<const char*, const TStringList*>{"Filtre", &d.Filtre},
                                         {"Relacio", &d.Relacio}})
            if (c.Lines(prop) != lines(*list)) rec.SetLinesProperty(prop, lines(*list));
        // A range stored in the older single-text form stays so while it holds.
        const bool oldIni = c.Lines("ValorIni2").empty() && c.Find("ValorInicial");
        const bool oldFi = c.Lines("ValorFi2").empty() && c.Find("ValorFinal");
        // For each end of the range one form is chosen, by the same test that BindAliases uses
        // when reading, so a changed value goes back under the name it will be read from.
        if (oldIni && c.Text("ValorInicial") != d.GetValorInicial()) rec.SetTextProperty("ValorInicial", d.GetValorInicial());
        if (!oldIni && c.Lines("ValorIni2") != lines(d.ValorIni2)) rec.SetLinesProperty("ValorIni2", lines(d.ValorIni2));
        if (oldFi && c.Text("ValorFinal") != d.GetValorFinal()) rec.SetTextProperty("ValorFinal", d.GetValorFinal());
        if (!oldFi && c.Lines("ValorFi2") != lines(d.ValorFi2)) rec.SetLinesProperty("ValorFi2", lines(d.ValorFi2));
        if (c.Bool("IgnoraRelacio", false) != d.IgnoraRelacio) rec.SetBoolProperty("IgnoraRelacio", d.IgnoraRelacio);
        if (c.Bool("PerAlias", false) != d.PerAlias) rec.SetBoolProperty("PerAlias", d.PerAlias);
        // The table's folder and file.
        auto* table = dynamic_cast<TZQ7Taula*>(d.Taula());
        // The same rule as for the definition: no table record, no live table or a record changed
        // directly means that nothing is written.
        if (!a.TableRecord || !table || a.TableRecord->Properties != a.LoadedTable) continue;
        const tStoredComponent t = a.TableRecord->Record();
        const char* folderProp = t.Find("Subdir") ? "Subdir" : "DataBaseName";
        // Compared as a table made from the record holds them.
        NouTTable probe(nullptr);
        probe.SetSubdir(t.Text(folderProp));
        probe.SetTableName(t.Text("TableName"));
        if (probe.DataBaseName() != table->DataBaseName())
            a.TableRecord->SetTextProperty(folderProp, table->DataBaseName());
        if (probe.TableName() != table->TableName()) a.TableRecord->SetTextProperty("TableName", table->TableName());
    }
}

void TInforme::PrepareAliasesForSave() {
    // Must come first: the Activa and Active flags written below alter the records' bytes, and the
    // write-back skips a record that no longer equals what was loaded.
    WriteBackAliasDefinitions();
    for (TAliasRecords& a : aliasRecords_) {
        TDataSet* t = a.Def->Taula();
        if (!t) continue;
        // Noted before the table may be closed. ReopenAliasTables relies on it to know which
        // tables were open.
        a.Def->Activa = t->Active();
        if (a.Def->PerAlias && a.Def->Activa)
            if (auto* table = dynamic_cast<NouTTable*>(t)) table->Close();
        a.DefRecord->SetBoolProperty("Activa", a.Def->Activa);
    }
    // Each table record is written as open when a table built from it is.
    for (TAliasRecords& a : aliasRecords_) {
        if (!a.TableRecord) continue;
        // Several definitions can name one stored table while each has a live table of its own, so
        // one open among them is enough. Tables closed just above count as closed.
        bool open = false;
        for (TAliasRecords& b : aliasRecords_)
            if (b.TableRecord == a.TableRecord && b.Def->Taula() && b.Def->Taula()->Active()) open = true;
        a.TableRecord->SetBoolProperty("Active", open);
    }
}

// Opens again only the tables that were open before the save and are closed now, so those the save
// never closed are passed over.
void TInforme::ReopenAliasTables() {
    for (TAliasRecords& a : aliasRecords_) {
        auto* table = dynamic_cast<NouTTable*>(a.Def->Taula());
        if (!table || !a.Def->Activa || table->Active()) continue;
        TZQ7Taula* t = table;
        OpenTableByNumber(t, 1001);
    }
}

// Converts font heights from the resolution they were saved at to this screen's. PPISCR is not
// updated here, so a second call would scale the fonts again; a load makes one.
void TInforme::RescaleFonts() {
    int screen = ScreenPixelsPerInch();
    if (PPISCR == screen || PPISCR <= 0) return;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* t = dynamic_cast<TNouCustomEdit*>(Components(i))) {
            // From 96 to 120, a height of -13 gives -1560 and q = (3120 + 96) / 192 = 16, so the
            // result is -16. Working on the absolute value rounds negative heights as it does
            // positive ones.
            int64_t h = int64_t(t->Font.Height) * screen;
            // Multiply then divide, rounded to the nearest.
            int64_t q = (std::llabs(h) * 2 + PPISCR) / (2 * int64_t(PPISCR));
            t->Font.Height = static_cast<int>(h < 0 ? -q : q);
        }
}

namespace {

// While a listing is read its alias and table records are kept as stored
// records even where a program registered the live classes of those names
// (the window layer registers the expression classes for its forms).
class TStoredClassesScope {
public:
    TStoredClassesScope() {
        for (const char* n : kStoredClasses) {
            const TClassInfo* current = GetClass(n);
            const TClassInfo* stored = StoredRecordClass(n);
            // Swaps are noted only where the registered class is not already the stored one, so
            // the destructor touches nothing else.
            if (current == stored) continue;
            if (current) UnRegisterClass(current);
            RegisterClass(stored);
            swapped_.push_back({current, stored});
        }
    }
    // Puts the live classes back however the read ends, also by an exception. A name that had no
    // class before is left without one.
    ~TStoredClassesScope() {
        for (auto& [live, stored] : swapped_) {
            UnRegisterClass(stored);
            if (live) RegisterClass(live);
        }
    }
    // A copy would undo the same swaps a second time, so copying is ruled out.
    TStoredClassesScope(const TStoredClassesScope&) = delete;
    TStoredClassesScope& operator=(const TStoredClassesScope&) = delete;

private:
    std::vector<std::pair<const TClassInfo*, const TClassInfo*>> swapped_;
};

}  // namespace

// Reads the stream into this report's components; linking them up is left to BindSections. ForRun
// decides what a failure means: a design load is abandoned, while a run may go on if the user
// agrees.
void TInforme::ReadReport(TStream& Stream, bool ForRun) {
    TStoredClassesScope storedClasses;
    TReader r(Stream, 1000);
    // The alias definitions and tables of a listing are kept as records and
    // bound at load, also where a program registers their classes for windows.
    r.OnFindClass = [](const std::string& Name) -> const TClassInfo* {
        for (const char* n : kStoredClasses)
            if (SameText(Name, n)) return StoredRecordClass(n);
        return nullptr;
    };
    // Called for an error within the stream. Answering OK marks it as handled and reading
    // continues; any other answer lets the error through.
    r.OnError = [](TReader&, const std::string& Message, bool& Handled) {
        Handled = ShowMessageBox("Error " + Message, dkError, dbOK | dbCancel, 0, "") == 1;
    };
    try {
        // The records are created as components of this report, where StoredRecords and
        // BindSections later find them.
        r.ReadRootComponent(this);
    } catch (const EAbort&) {
        // An abort has already been the user's or the program's decision, so it passes on without
        // another message.
        throw;
    } catch (const Exception& e) {
        if (!ForRun) {
            ShowMessageBox(DllText(fitxerIdioma_, 50079), dkError, dbOK, 0, DllText(fitxerIdioma_, 800));
            Abort();
        }
        // OK keeps whatever was read before the failure, so BindSections may then meet an
        // incomplete report.
        if (ShowMessageBox(e.Message, dkError, dbOK | dbCancel, 0, "") != 1) Abort();
    }
}

// Turns freshly read components into a working report. The order matters: sections are placed
// before labels and elements are prepared, and external sections wait until the aliases they may
// use exist.
void TInforme::BindSections(bool ForRun) {
    RescaleFonts();
    Evaluator()->SetLlistaAliases(aliases_.get());
    int highest = -1;
    std::vector<TPlanaDisseny*> external;
    for (int i = 0; i < kMaxSections; ++i) sections_[static_cast<size_t>(i)] = nullptr;
    n_ = 0;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* s = dynamic_cast<TPlanaDisseny*>(Components(i));
        if (!s) continue;
        int tag = s->Tag;
        // Tag comes from the stream and is used as an array index, so it is checked first.
        if (tag < 0 || tag >= kMaxSections) throw ERangeError("Range check error");
        sections_[static_cast<size_t>(tag)] = s;
        // An external section is filled from its source only in the embedded designer. Otherwise
        // it is hidden.
        if (s->Externa()) {
            if (!ForRun && IsEmbeddedDesign()) external.push_back(s);
            else s->Visible = false;
        }
        s->SetAvaluador(avaluador_);
        s->SetFitxerIdioma(fitxerIdioma_);
        s->SetSelectionList(selectionList_);
        highest = std::max(highest, tag);
    }
    if (highest < 0) throw Exception(DllText(fitxerIdioma_, 45012));
    // The count follows the highest Tag and not the number of sections: tags 0, 1 and 3 give n_ =
    // 4 with slot 2 empty, which is why loops over sections check for null.
    n_ = highest + 1;
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) s->ResetGrid();
    // The embedded designer stretches the detail: its stored height is kept.
    if (!ForRun && IsEmbeddedDesign() && DesignDetailIndex() >= 0 && DesignDetailIndex() < n_)
        if (TPlanaDisseny* d = sections_[static_cast<size_t>(DesignDetailIndex())]) d->DesignHeight = d->THeight();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* l = dynamic_cast<TETiqueta*>(Components(i))) l->SetIdioma(idioma);
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)]) s->SortElementsByPosition();
    BindAliases();
    // External sections of the embedded designer come from their source
    // once the aliases they may name are known.
    for (TPlanaDisseny* s : external) {
        // The Tag is carried across the external load because it is this section's slot in the
        // report and must not change with what is loaded.
        int tag = s->Tag;
        std::string error;
        s->LoadedExternal = s->LoadExternal(error);
        s->Tag = tag;
        if (!error.empty()) ShowMessageBox(error, dkError, dbOK, 0, "");
        s->Visible = true;
        // Given again after the load so that elements which came from the external source also get
        // the report's evaluator, library and selection list.
        s->SetAvaluador(avaluador_);
        s->SetFitxerIdioma(fitxerIdioma_);
        s->SetSelectionList(selectionList_);
        s->SortElementsByPosition();
    }
}

// ---- aliases ----

void TInforme::ClearAliases() {
    // The run's view of the definitions goes with them.
    aliasDefs_.clear();
    aliasRuns_.clear();
    ownedAliasDefs_.clear();
    liveDefs_.clear();
    aliasRecords_.clear();
    aliasTables_.clear();
    mainTable_ = nullptr;
    aliases_->Lista().Clear();
    // Destroys the live definitions and tables, which belong to live_. It comes last, after the
    // lists that point to them have been emptied.
    live_.reset();
}

// Matches the name exactly, including case, and returns null when there is none.
TAliasDef* TInforme::AliasDef(const std::string& Alias) const {
    for (auto& [name, def] : liveDefs_)
        if (name == Alias) return def;
    return nullptr;
}

namespace {

// A live table for a stored table record: its folder, file, index and modes.
NouTTable* LiveTable(TComponent* Owner, const tStoredComponent& t) {
    // Builds the table but does not open it; BindAliases decides that. The folder comes from
    // Subdir, or from DataBaseName when the record has no Subdir.
    auto* table = new NouTTable(Owner);
    std::string folder = t.Text("Subdir", t.Text("DataBaseName"));
    table->SetSubdir(folder);
    table->SetTableName(t.Text("TableName"));
    if (const tStoredValue* f = t.Find("FileAlias")) table->FileAlias = f->Text;
    table->SetExclusive(t.Bool("Exclusive", false));
    std::string mode = t.Text("OpenMode", "omDefault");
    // A ReadOnly flag outweighs the stored open mode: with ReadOnly true and omReadWrite the table
    // is still read-only.
    if (t.Bool("ReadOnly", false) || SameText(mode, "omReadOnly")) table->SetReadOnly(true);
    else if (SameText(mode, "omReadWrite")) table->OpenMode = omReadWrite;
    std::string index = t.Text("IndexName");
    if (!index.empty()) table->SetIndexName(index);
    return table;
}

}  // namespace

// Makes a live definition and table for each stored TAliasDef whose table record is found. It
// starts from nothing, so pointers to earlier definitions or tables are no longer valid
// afterwards.
void TInforme::BindAliases() {
    ClearAliases();
    live_ = std::make_unique<TComponent>(nullptr);
    std::vector<TListingStoredRecord*> records = StoredRecords();
    // The tables the definitions may name, by component name.
    struct StoredTable {
        std::string name;
        tStoredComponent record;
        TListingStoredRecord* kept;
    };
    std::vector<StoredTable> tables;
    // Collected before the definitions are handled, so a definition may stand ahead of its table
    // in the stream.
    for (TListingStoredRecord* r : records)
        if (SameText(r->StoredClass, "NouTTable") || SameText(r->StoredClass, "TZQ7Taula"))
            tables.push_back({r->Name(), r->Record(), r});
    for (TListingStoredRecord* r : records) {
        if (!SameText(r->StoredClass, "TAliasDef")) continue;
        tStoredComponent d = r->Record();
        const tStoredComponent* stored = nullptr;
        TListingStoredRecord* keptTable = nullptr;
        std::string ref = d.Text("Taula");
        for (auto& t : tables)
            if (!ref.empty() && SameText(t.name, ref)) {
                stored = &t.record;
                keptTable = t.kept;
            }
        // A definition whose table cannot be found has no effect.
        if (!stored) continue;
        if (AliasDef(d.Text("Alias"))) throw EStringListError("String list does not allow duplicates");
        // A table is made for each definition, even when two name the same record, so that each
        // can have its own index, position and open state.
        NouTTable* table = LiveTable(live_.get(), *stored);
        auto* def = new TAliasDef(live_.get());
        def->Alias = d.Text("Alias");
        def->SetTaula(table);
        def->IndexName = d.Text("IndexName");
        auto lines = [](TStringList& l, const std::vector<std::string>& v) {
            l.Clear();
            for (auto& s : v) l.Add(s);
        };
        lines(def->Filtre, d.Lines("Filtre"));
        lines(def->Relacio, d.Lines("Relacio"));
        lines(def->ValorIni2, d.Lines("ValorIni2"));
        lines(def->ValorFi2, d.Lines("ValorFi2"));
        // The single-text range is used only when the list form is empty, so the list wins if a
        // record holds both.
        if (def->ValorIni2.Count() == 0 && d.Find("ValorInicial")) def->SetValorInicial(d.Text("ValorInicial"));
        if (def->ValorFi2.Count() == 0 && d.Find("ValorFinal")) def->SetValorFinal(d.Text("ValorFinal"));
        def->IgnoraRelacio = d.Bool("IgnoraRelacio", false);
        def->OrdreTemporal = d.Text("OrdreTemporal");
        def->DirectAlias = d.Text("DirectAlias");
        def->DirectCamp = d.Text("DirectCamp");
        def->PerAlias = d.Bool("PerAlias", false);
        def->Activa = d.Bool("Activa", false);
        def->FitxerIdioma = fitxerIdioma_;
        if (def->Alias == NomTaulaPrincipal) mainTable_ = table;
        liveDefs_.emplace_back(def->Alias, def);
        // Keeps the bytes as loaded beside the live objects. The save compares against them to
        // tell whether a record was changed directly.
        aliasRecords_.push_back({def, r, keptTable, r ? r->Properties : std::string(),
                                 keptTable ? keptTable->Properties : std::string()});
        // A table stored open, or kept open by its alias, opens again;
        // a table that cannot be opened stays closed.
        if ((def->PerAlias && def->Activa) || stored->Bool("Active", false)) {
            try {
                table->Open();
            } catch (const std::exception&) {
            }
        }
    }
    // Done once, after the last definition, so the evaluator's list is built from the complete
    // set.
    RefreshAliasList();
}

// A stream replaces the whole definition: sections with their elements and
// the kept alias records go first, so that names read again never clash.
void TInforme::ClearDefinition() {
    // The slots are emptied before the components are destroyed, so no slot is left pointing at a
    // deleted section.
    for (auto& s : sections_) s = nullptr;
    n_ = 0;
    DestroyComponents();
    ClearAliases();
}

void TInforme::LoadForDesign(TStream& Stream) {
    ClearDefinition();
    ReadReport(Stream, false);
    BindSections(false);
}

void TInforme::LoadForRun(TStream& Stream) {
    Visible = false;
    ClearDefinition();
    ReadReport(Stream, true);
    BindSections(true);
    // Formulas that prompt for each record are numbered from 1 in section order and then in
    // control order. This needs the slots that BindSections has just filled, and starting from 0
    // gives a reloaded report the same numbers.
    PromptCounter = 0;
    for (int i = 0; i < n_; ++i)
        if (TPlanaDisseny* s = sections_[static_cast<size_t>(i)])
            for (int c = 0; c < s->ControlCount(); ++c)
                if (auto* f = dynamic_cast<TFormula*>(s->Controls(c)))
                    if (f->TipusPreguntaUsuari == ttpu_Registre) f->PromptId = ++PromptCounter;
}

const TClassInfo* TInforme::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TInforme>("TInforme", TNouCustomControl::Class(), [](TPersistent* o) -> TPersistent* {
            return new TInforme(dynamic_cast<TComponent*>(o));
        });
        // The properties are added only to an empty description, so one that already has them does
        // not get them twice.
        if (c.Props.empty()) {
            c.AddInteger("PPISCR", 96).Member(&TInforme::PPISCR);
            // The names stand in order of their stored value, so the default 2 is
            // toNoForzarNinguna. Reading goes through the setter, which passes a forced
            // orientation on to the report's own printer.
            c.AddEnum("Orientacion", {"toForzarVertical", "toForzarApaisada", "toNoForzarNinguna"}, 2)
                .Access(&TInforme::GetOrientacion, &TInforme::SetOrientacion);
            c.AddEnum("ComoMostrarPreview", {"moLinea", "moUaU", "moPaginaEntera"}, 0)
                .Member(&TInforme::ComoMostrarPreview);
            // Both pairs go through their setters, which add or remove sections once the report
            // has some. ClearDefinition sets n_ to 0 before a load, so at that point the setters
            // store the flag and nothing more.
            c.AddBoolean("CapiPeuInforme", true).Access(&TInforme::GetCapiPeuInforme, &TInforme::SetCapiPeuInforme);
            c.AddBoolean("CapiPeuPlana", true).Access(&TInforme::GetCapiPeuPlana, &TInforme::SetCapiPeuPlana);
            c.AddString("NomTaulaPrincipal").Member(&TInforme::NomTaulaPrincipal);
            c.AddInteger("RegHoritzontals", 1).Member(&TInforme::RegHoritzontals);
            c.AddBoolean("PeuPlanaAbansdePeuInf", false).Member(&TInforme::PeuPlanaAbansdePeuInf);
            c.AddBoolean("RegistresDreta", true).Member(&TInforme::RegistresDreta);
            c.AddInteger("idioma", 0).Member(&TInforme::idioma);
            c.AddInteger("decimals", 2).Member(&TInforme::decimals);
            c.AddMethod("OnNext").Member(&TInforme::OnNext);
            c.AddInteger("NumeroGrups", 0).Member(&TInforme::NumeroGrups);
            // The defaults of these index properties describe a report with both pairs and no
            // groups: report head 0, page head 1, detail 2, page foot 3 and report foot 4.
            c.AddInteger("CapInforme", 0).Member(&TInforme::CapInforme);
            c.AddInteger("CapPlana", 1).Member(&TInforme::CapPlana);
            c.AddInteger("CapInformeGeneral", 0).Member(&TInforme::CapInformeGeneral);
            c.AddInteger("CapPlanaGeneral", 0).Member(&TInforme::CapPlanaGeneral);
            c.AddInteger("Detall", 2).Member(&TInforme::Detall);
            c.AddInteger("PeuInforme", 4).Member(&TInforme::PeuInforme);
            c.AddInteger("PeuPlana", 3).Member(&TInforme::PeuPlana);
            c.AddInteger("MarIz", 0).Member(&TInforme::MarIz);
            c.AddInteger("MarDe", 0).Member(&TInforme::MarDe);
            c.AddInteger("MarSu", 0).Member(&TInforme::MarSu);
            c.AddInteger("MarIn", 0).Member(&TInforme::MarIn);
            c.AddBoolean("ForzarCopias", false).Member(&TInforme::ForzarCopias);
            c.AddInteger("NumCopias", 1).Member(&TInforme::NumCopias);
            c.AddClass("Font").Member(&TListingControl::Font);
            c.AddInteger("SustituirPerCap", 0).Member(&TInforme::SustituirPerCap);
            c.AddInteger("SustituirPerPeu", 0).Member(&TInforme::SustituirPerPeu);
            // The setter is a null pointer because the list belongs to the report: it is filled in
            // place and not replaced. The cast gives that null the type that Access expects.
            c.AddClass("Variables").Access(&TInforme::Variables, static_cast<void (TInforme::*)(TStringList*)>(nullptr));
            c.AddBoolean("FuenteAlternativa", false).Member(&TInforme::FuenteAlternativa);
            c.AddBoolean("TeCapInformeGeneral", false).Member(&TInforme::TeCapInformeGeneral);
            c.AddBoolean("TeCapPlanaGeneral", false).Member(&TInforme::TeCapPlanaGeneral);
            c.AddClass("Font2").Member(&TNouElement::Font2);
            c.AddEnum("Pas", ListingPasNames(), cpi10).Access(&TNouElement::PasOrd, &TNouElement::SetPasOrd);
            c.AddInteger("Papel", -1).Member(&TInforme::Papel);
            c.AddInteger("AnchoPapel", 0).Member(&TInforme::AnchoPapel);
            c.AddInteger("AltoPapel", 0).Member(&TInforme::AltoPapel);
        }
        return &c;
    }();
    return info;
}
