/*
 * Writes a folder of made-up xBase tables for one payroll company and returns a summary of the
 * record counts and of the warnings the planted faults should bring. Company runs one step per
 * table: the step takes a layout from the new schema under older field names, opens an OldTable,
 * fills its records and reports the count. Begin puts a computed value in the fields, the step
 * then overwrites those that matter, and Post appends the record. Nothing is random, so the same
 * options give the same values. The worker step must come before the steps that refer to workers,
 * because they share its list.
 */
#include "platform/rtl/SysUtils.h"
#include "tests/transfer/vldata/VLDataGen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/ZQ7Funcions.h"
#include "sqldb/ZQ8DefsTipus.h"
#include "transfer/VLEsquema.h"
#include "xbase/ZQ1PtrCBDLL.h"

namespace {

// One field of an old table. Type is the xBase type letter and Len the whole width in characters,
// so for a number with decimals it includes the point and the Dec digits.
struct Fld {
    std::string Name;
    char Type = 'C';
    int Len = 1;
    int Dec = 0;
};
using Layout = std::vector<Fld>;

// ---- layouts: the new schema's columns under their older names ----------------

const tZQ8DefTaules& Schema() {
    // Built on the first call and kept, so the schema is assembled once however many tables ask
    // for it.
    static tZQ8DefTaules defs = [] {
        tZQ8DefTaules d;
        BuildPayrollTableDefinitions(d, 0);
        return d;
    }();
    return defs;
}

// Turns a column of the new schema into an old field. A column with Length 9 and Decimals 2
// becomes N 10,2, and one with Length 5 and no decimals stays N 5. Type codes without a case of
// their own count as numbers.
Fld FromColumn(const tZQ8DefinicioCamp& c) {
    Fld f;
    f.Name = c.Name;
    switch (c.TypeCode) {
    case 0: f.Type = 'C'; f.Len = c.Length; break;
    case 5: f.Type = 'M'; f.Len = 10; break;
    case 6: case 8: f.Type = 'D'; f.Len = 8; break;
    default:
        f.Type = 'N';
        // an xBase width counts the point: one more than the SQL precision
        f.Len = c.Decimals > 0 ? c.Length + 1 : c.Length;
        f.Dec = c.Decimals;
        break;
    }
    return f;
}

// The columns of NewTable without Drop, renamed or retyped by Replace.
Layout FromSchema(const std::string& NewTable, const std::set<std::string>& Drop,
                  const std::map<std::string, Fld>& Replace = {}) {
    // Both Drop and Replace are looked up by the new column name, and Drop wins. A replacement
    // carries its own name, so S_NUMTRA can turn into S_NUMERO while keeping its place among the
    // fields. A table name the schema lacks throws instead of giving an empty layout.
    for (const tZQ8DefTaula& t : Schema()) {
        if (t.Name != NewTable) continue;
        Layout l;
        for (int i = 0; i < t.Fields->Count(); ++i) {
            const tZQ8DefinicioCamp& c = t.Fields->Items(i);
            if (Drop.count(c.Name)) continue;
            auto r = Replace.find(c.Name);
            l.push_back(r != Replace.end() ? r->second : FromColumn(c));
        }
        return l;
    }
    throw std::runtime_error("no table " + NewTable + " in the payroll schema");
}

// Shorthand for writing layouts by hand. Dates are 8 characters wide and memo fields 10, the same
// widths FromColumn gives them.
Fld C(const std::string& n, int len) { return {n, 'C', len, 0}; }
Fld N(const std::string& n, int len, int dec = 0) { return {n, 'N', len, dec}; }
Fld D(const std::string& n) { return {n, 'D', 8, 0}; }
Fld M(const std::string& n) { return {n, 'M', 10, 0}; }

void Append(Layout& l, const Layout& more) { l.insert(l.end(), more.begin(), more.end()); }

// ---- one older table being written ---------------------------------------------

TZQ1PtrCBDLL& Binding() {
    // One binding serves all the tables. It is created on first use and never deleted, so the
    // destructors of OldTable and Company can still call it whenever they run.
    static TZQ1PtrCBDLL* b = new TZQ1PtrCBDLL(false);
    return *b;
}

// Goes through the text form, 2018, 1, 1 becoming 20180101, and gets a day number back. Day
// numbers let Begin add days without minding month ends.
long Julian(int y, int m, int d) {
    char t[9];
    std::snprintf(t, sizeof t, "%04d%02d%02d", y, m, d);
    return Binding().date4long(t);
}

std::string DateText(long julian) {
    char t[9] = {0};
    CbDate4Assign(&Binding(), t, julian);
    return std::string(t, 8);
}

// Pads on the left and never cuts: Pad(7, 2) gives 07, but Pad(123, 2) gives 123. Callers must
// keep values within the width where the field is narrow.
std::string Pad(int v, int width, char fill = '0') {
    std::string s = std::to_string(v);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(width - s.size(), fill) + s;
}

// Owns one open table from creation to close. The order of calls for a record is Begin, then any
// setters, then Post. An unknown field name throws when a value is really written, so a wrong name
// in a step shows up at once.
class OldTable {
public:
    OldTable(CbContext* Ctx, const std::string& Path, const Layout& Fields, const std::string& TagExpr,
             bool Blank = false, int64_t Keep = -1)
        : fields_(Fields), blank_(Blank), keep_(Keep) {
        TZQ1PtrCBDLL& b = Binding();
        // The names are collected completely before pointers to them are taken. Growing the vector
        // afterwards could move the strings and leave the field descriptions pointing at freed
        // memory.
        std::vector<std::string> names;
        for (const Fld& f : Fields) names.push_back(f.Name);
        std::vector<CbFieldInfo> info;
        for (size_t i = 0; i < Fields.size(); ++i)
            info.push_back({names[i].data(), static_cast<int16_t>(Fields[i].Type), static_cast<uint16_t>(Fields[i].Len),
                            static_cast<uint16_t>(Fields[i].Dec), 0});
        // The engine gets no count, so an entry without a name ends the list. The tag list ends
        // the same way.
        info.push_back({nullptr, 0, 0, 0, 0});
        std::string tagName = "TAG1";
        CbTagInfo tags[2] = {{tagName.data(), TagExpr.c_str(), nullptr, 0, 0}, {nullptr, nullptr, nullptr, 0, 0}};
        // Index and memo files left by an earlier run are removed along with the table, as they
        // would not match the new one. Removing a file that is not there does no harm.
        for (const char* ext : {".DBF", ".CDX", ".FPT"}) std::filesystem::remove(Path + ext);
        d_ = b.d4create(Ctx, (Path + ".DBF").c_str(), info.data(), TagExpr.empty() ? nullptr : tags);
        if (!d_) throw std::runtime_error("cannot create " + Path + ".DBF");
        for (size_t i = 0; i < Fields.size(); ++i) {
            // The engine numbers fields from 1, while handles_ and index_ count from 0.
            handles_.push_back(b.d4fieldJ(d_, static_cast<int>(i) + 1));
            index_[Fields[i].Name] = static_cast<int>(i);
        }
    }
    // Each table has to be closed before Company releases the engine context. That holds because
    // every step keeps its table in a local pointer that ends with the step.
    ~OldTable() {
        if (d_) Binding().d4close(d_);
    }
    OldTable(const OldTable&) = delete;
    OldTable& operator=(const OldTable&) = delete;

    // Starts a record with a value in every field: texts, numbers with their
    // decimals (some negative), dates, memos, and now and then a blank one.
    void Begin() {
        if (Skipping()) return;
        TZQ1PtrCBDLL& b = Binding();
        if (b.d4appendStart(d_, 0) != 0) throw std::runtime_error("append refused");
        // The number of records already posted, deleted ones included. With the field position it
        // determines the values below, so inserting a record or a field shifts the computed values
        // that follow.
        const int r = static_cast<int>(count_);
        for (size_t i = 0; i < fields_.size() && !blank_; ++i) {
            const Fld& f = fields_[i];
            const int k = static_cast<int>(i);
            // Since 3 and 17 share no factor, each field is passed over once in any 17 consecutive
            // records. Record 0 passes over field 5 and record 1 field 2.
            if ((r * 3 + k) % 17 == 5) continue;   // left blank
            switch (f.Type) {
            case 'C': {
                // The text is made from the part of the name after its first underscore, cut to
                // six characters, plus the record number from 1. T_CL_CNAE in the first record
                // gives "CL_CNA 1". Fields of one or two characters get a single letter from A to
                // F instead.
                std::string stem = f.Name.substr(f.Name.find('_') == std::string::npos ? 0 : f.Name.find('_') + 1);
                std::string v;
                if (f.Len <= 2) v = std::string(1, static_cast<char>('A' + (r + k) % 6));
                else v = stem.substr(0, 6) + " " + std::to_string(r + 1);
                if (v.size() > static_cast<size_t>(f.Len)) v.resize(static_cast<size_t>(f.Len));
                b.f4assign(handles_[i], v.c_str());
                break;
            }
            case 'N': {
                // The sign has no place of its own here, only the point and decimals are taken
                // off: N 6,2 leaves three integer digits. top then becomes 1000, which is also its
                // ceiling, so wide fields still get integer parts below 1000.
                int intDigits = f.Len - (f.Dec > 0 ? f.Dec + 1 : 0);
                long top = 1;
                for (int d = 0; d < intDigits && top < 1000; ++d) top *= 10;
                double v = static_cast<double>((r * 7 + k * 3) % top);
                if (f.Dec > 0) {
                    // The fraction is computed as a whole number over scale. In an N 6,2 field,
                    // record 1 and field 3 give 16 and 70 hundredths, so 16.70. Record 1 and field
                    // 18 give 61.35, and as 1 + 18 is a multiple of 19 and 61.35 is below 100, it
                    // is stored as -61.35.
                    int scale = f.Dec >= 4 ? 10000 : f.Dec == 1 ? 10 : 100;
                    v += static_cast<double>((r * 37 + k * 11) % scale) / scale;
                    // a negative one only where its sign fits: wider, the
                    // field would hold asterisks, which is no number
                    if (intDigits >= 2 && (r + k) % 19 == 0 && v < top / 10) v = -v;
                }
                b.f4assignDouble(handles_[i], v);
                break;
            }
            // The offset runs from 0 to 364, so computed dates stay within 2018 whatever the
            // exercise is. Steps that need a date of the exercise set it themselves.
            case 'D': b.f4assign(handles_[i], DateText(Julian(2018, 1, 1) + (r * 11 + k * 5) % 365).c_str()); break;
            case 'M': {
                std::string v = "Nota " + f.Name + " " + std::to_string(r + 1) + "\r\nsegunda linea";
                b.f4memoAssign(handles_[i], v.c_str());
                break;
            }
            default: break;
            }
        }
    }
    void S(const std::string& Name, const std::string& Value) {
        // Does nothing in a table of blank records or once the limit is reached, so steps can run
        // unchanged for the empty variant. Num, Memo and Delete follow the same rule.
        if (!blank_ && !Skipping()) Binding().f4assign(H(Name), Value.c_str());
    }
    void Num(const std::string& Name, double Value) {
        if (!blank_ && !Skipping()) Binding().f4assignDouble(H(Name), Value);
    }
    void Date(const std::string& Name, int Y, int Mo, int Da) { S(Name, DateText(Julian(Y, Mo, Da))); }
    void Blank(const std::string& Name) {
        // Unlike the other setters this one does not test blank_, as blanking a field agrees with
        // a blank record.
        if (!Skipping()) Binding().f4blank(H(Name));
    }
    void Memo(const std::string& Name, const std::string& Value) {
        if (!blank_ && !Skipping()) Binding().f4memoAssign(H(Name), Value.c_str());
    }
    // Bytes stored as they are, whatever the field's type: an invalid value.
    void Raw(const std::string& Name, const std::string& Bytes) {
        // Testing blank_ alone is enough: Open sets a limit only together with blank records, so
        // without blank_ there is never a record to skip.
        if (blank_) return;
        CbFieldH* h = H(Name);
        char* p = Binding().f4ptr(h);
        unsigned len = Binding().f4len(h);
        // Writes straight into the record buffer, bypassing the engine's conversion. Shorter bytes
        // are followed by spaces and longer ones are cut, so the neighbouring fields stay
        // untouched.
        std::memset(p, ' ', len);
        std::memcpy(p, Bytes.data(), std::min<size_t>(len, Bytes.size()));
    }
    bool Has(const std::string& Name) const { return index_.count(Name) != 0; }
    void Delete() {
        // Belongs between Begin and Post, so that the record is appended already marked as
        // deleted.
        if (!blank_ && !Skipping()) Binding().d4delete(d_);
    }
    void Post() {
        if (Skipping()) return;
        if (Binding().d4append(d_) != 0) throw std::runtime_error("record refused");
        // Counted only once the engine has accepted the record, so Count() + 1 is the number of
        // the record being prepared.
        ++count_;
    }
    int64_t Count() const { return count_; }
    // The table has as many records as it keeps: the rest are not written.
    bool Skipping() const { return keep_ >= 0 && count_ >= keep_; }

private:
    CbFieldH* H(const std::string& Name) {
        auto it = index_.find(Name);
        if (it == index_.end()) throw std::runtime_error("no field " + Name);
        return handles_[static_cast<size_t>(it->second)];
    }
    CbTable* d_ = nullptr;
    Layout fields_;
    // In the order of fields_, so one position serves both.
    std::vector<CbFieldH*> handles_;
    // Field name to its position in fields_ and handles_, from 0.
    std::map<std::string, int> index_;
    int64_t count_ = 0;
    // Blank: records written with every field blank; Keep: at most so many (-1 all).
    bool blank_ = false;
    int64_t keep_ = -1;
};

// ---- the company ------------------------------------------------------------------

struct Worker {
    // A worker is identified by Number and Variant together. One number can occur with variants 0
    // and 1.
    int Number = 0, Variant = 0, Employer = 0, Agreement = 0;
    // Set for workers who ended on 30 June 2017. The worker and VLAFI steps both write that date
    // and have to agree on it.
    bool Left = false;
};

class Company {
public:
    Company(const TVLDataOptions& o, TVLDataSummary& s) : o_(o), s_(s), z_(o.Sizes) {
        ctx_ = Binding().code4initP();
        if (!ctx_) throw std::runtime_error("no engine context");
        TZQ1PtrCBDLL& b = Binding();
        // With the engine's own error reports off, a failure shows only in return values, which
        // OldTable turns into exceptions.
        b.code4errOff(ctx_, 1);
        b.code4safety(ctx_, 0);
        b.code4codePage(ctx_, 3);
        b.code4collatingSequence(ctx_, 1001);
        b.code4singleOpen(ctx_, 0);
        faulted_ = o.Variant == TVLDataVariant::Faulted;
        // The steps rely on these minimums. A second agreement is needed to move workers to
        // another one, and a second employer so that the one left without settings is not the one
        // whose settings are repeated. Level divides by the number of levels, and the worker step
        // reads workers_[6] and needs a tenth worker to get a variant 1.
        if (z_.Agreements < 2) z_.Agreements = 2;
        if (z_.Employers < 2) z_.Employers = 2;
        if (z_.LevelsPerAgreement < 1) z_.LevelsPerAgreement = 1;
        if (z_.Workers < 10) z_.Workers = 10;
    }
    ~Company() { Binding().code4initUndo(ctx_); }

    void Write() {
        // The steps after VLTRA read workers_, some of them its first element directly, so they
        // cannot be moved ahead of it. OtherTables has to stay last because it works out what is
        // left from the counts the steps have reported.
        std::filesystem::create_directories(o_.Folder);
        VLINI();
        VLCAL();
        VLBAS();
        VLCOT();
        VLCTR();
        VLEPI();
        VLTCO();
        VLIRP();
        VLCON();
        VLNIV();
        VLEMP();
        VLTRA();
        VLAFI();
        VLVSL();
        VLSAL();
        VLABV();
        VLLBC();
        VLLCS();
        VLPER();
        VLINT();
        if (o_.AllTables) OtherTables();
    }

private:
    // The schema's tables none of the steps above wrote, empty, keyed on their first field.
    // The schema's tables none of the steps above wrote, empty and without
    // an index (the program builds one from its definition when it has one).
    void OtherTables() {
        for (const tZQ8DefTaula& t : Schema()) {
            if (s_.Records.count(t.Name) || t.Fields->Count() == 0) continue;
            Layout l = FromSchema(t.Name, {});
            // An xBase field name has ten characters at most.
            for (Fld& g : l) g.Name = g.Name.substr(0, 10);
            // The table is created and closed again at the end of this turn. Done is not called,
            // so these tables do not appear in the summary.
            auto table = Open(t.Name, l, "");
        }
    }
    // For the empty variant the records are blank and limited: VLINI keeps one and the other
    // tables none. Otherwise -1 lifts the limit.
    std::unique_ptr<OldTable> Open(const std::string& Base, const Layout& L, const std::string& Tag) {
        // named as the steps name them: VLEMP + the two-digit company
        return std::make_unique<OldTable>(ctx_, o_.Folder + "/" + Base + UpperCase(NormalizeTwoDigitCode(o_.Company)), L,
                                          Tag, o_.Empty, o_.Empty ? (Base == "VLINI" ? 1 : 0) : -1);
    }
    // To be called after the last Post. Deleted records are counted too, so the figure is what the
    // file holds and not what a reader will keep. The entry also tells OtherTables that the table
    // is written.
    void Done(const std::string& Base, const OldTable& t) {
        s_.Records[Base] = t.Count();
        s_.TotalRecords += t.Count();
    }
    // Records are listed in the order they are planted. The arguments are kept as text in the
    // order the warning takes them.
    void Warn(int text, std::vector<std::string> args) {
        if (faulted_) s_.Warnings.push_back({text, std::move(args)});
    }
    // Deals the employers out over the agreements in turn: with 8 agreements, employer 8 gets 8
    // and employer 9 gets 1 again.
    int AgreementOf(int employer) const { return (employer - 1) % z_.Agreements + 1; }
    // k = 0 gives 471110 and k = 89 gives 471199, after which the codes repeat. The employers'
    // codes are a subset of those VLTCO writes, so they can be found there.
    std::string ActivityCode(int k) const { return "4711" + Pad(k % 90 + 10, 2); }
    // Wraps round at the number of levels, so any positive number gives a code that exists in each
    // agreement: with 12 levels, 13 gives N01 again.
    std::string Level(int n) const { return "N" + Pad((n - 1) % z_.LevelsPerAgreement + 1, 2); }
    // p counts from 0: 0 gives 01, 11 gives 12, 12 gives the code " A" and 13 goes on with 14. The
    // result stays two characters wide up to p = 98.
    std::string Period(int p) const { return p == 12 ? " A" : Pad(p + 1, 2); }
    // Four, four, two and ten characters make twenty, the full width of the fields that take it.
    std::string Ccc(int seed) const { return "2100" + Pad(seed % 10000, 4) + "41" + Pad(200000 + seed, 10); }

    void VLINI() {
        Layout l = FromSchema("VLINI", {"I_ID", "I_FIESTAS", "I_VERDAT", "I_VERPAS2", "I_NUM", "I_MEMBRETE",
                                        "I_MEMBRTXT", "I_MEMBRCAR", "I_PIEEMAIL"},
                              {{"I_BLOQ_A", C("I_BLOQ_A0", 1)}, {"I_BLOQ_AA", C("I_BLOQ_A1", 1)}});
        // I_VERDAT was dropped from the schema's columns above and comes back here as seven
        // characters. Without the drop the layout would have the name twice.
        Append(l, {C("I_LOC_IMP", 40), C("I_VERDAT", 7)});
        if (o_.ExtraFields) Append(l, {C("I_XNOTA", 20), N("I_XIMPORT", 10, 2), N("I_XGRAN", 12)});
        auto t = Open("VLINI", l, "I_EMPRESA");
        t->Begin();
        t->S("I_EMPRESA", "EMPRESA " + o_.Company);
        t->Num("I_EJERCIC", o_.Exercise);
        t->S("I_NOM_PRES", "PRESENTADOR DE PRUEBA");
        t->Date("I_FECHA", o_.Exercise, 1, 2);
        // Begin may have put a date here, so the field has to be cleared explicitly.
        t->Blank("I_F_AUT");
        t->S("I_IMAGENES", "N");
        t->S("I_BLOQ_A0", "S");
        t->S("I_BLOQ_A1", "N");
        t->S("I_LOC_IMP", "BARCELONA");
        t->Memo("I_AGENDA", "Agenda de la empresa\r\nsegunda linea\r\n");
        t->S("I_VERDAT", o_.DataVersion);
        if (o_.ExtraFields) {
            t->S("I_XNOTA", "NOTA EXTRA");
            t->Num("I_XIMPORT", 1234.56);
            t->Num("I_XGRAN", 3000000123.0);   // above the 32-bit range
        }
        t->Post();
        Done("VLINI", *t);
    }

    void VLCAL() {
        auto t = Open("VLCAL", {D("C_FECHA"), C("C_NOMBRE", 30)}, "DTOS(C_FECHA)");
        const int y = o_.Exercise;
        // Out of date order on purpose of the test data: one day before the exercise, one after
        // it, and 6 January twice.
        struct H { int y, m, d; };
        for (H h : {H{y, 1, 1}, H{y, 1, 6}, H{y - 1, 12, 25}, H{y, 12, 31}, H{y, 4, 2}, H{y, 1, 6}, H{y, 2, 29},
                    H{y + 1, 1, 1}}) {
            t->Begin();
            // 29 February is only a marker in the list. It is caught before a date is made from
            // it, since most years do not have that day.
            if (h.m == 2 && h.d == 29) t->Blank("C_FECHA");   // no date: never a holiday of the exercise
            else t->Date("C_FECHA", h.y, h.m, h.d);
            t->S("C_NOMBRE", "FIESTA");
            t->Post();
        }
        Done("VLCAL", *t);
    }

    void VLBAS() {
        auto t = Open("VLBAS", FromSchema("VLBAS", {}), "STR(B_GRUPCOT,2)");
        for (int g = 1; g <= 11; ++g) {
            if (g == 3) {   // a deleted record ahead of the live one of its group
                // Only the group is set on this copy, so its amounts are computed ones and differ
                // from the 4073.10 and 1053.00 of the live record.
                t->Begin();
                t->Num("B_GRUPCOT", g);
                t->Delete();
                t->Post();
            }
            t->Begin();
            t->Num("B_GRUPCOT", g);
            t->Num("B_MAXIMA", 4070.10 + g);
            t->Num("B_MINIMA", 1050.00 + g);
            t->Post();
        }
        // the same group again: a unique read keeps the first only
        t->Begin();
        t->Num("B_GRUPCOT", 5);
        // The first record of group 5 has a maximum of 4075.10, so a 1.0 turning up would show
        // that the repeat was taken.
        t->Num("B_MAXIMA", 1.0);
        t->Post();
        Done("VLBAS", *t);
    }

    void VLCOT() {
        auto t = Open("VLCOT", {C("C_TIPCOT", 10), N("C_EMPR", 9, 4), N("C_TRAB", 9, 4), C("C_DESCRIP", 30)},
                      "C_TIPCOT");
        int i = 0;
        for (const char* r : {"COT_CC", "COT_DEI", "COT_DEC", "COT_DEP", "COT_FO", "COT_FP", "COT_HE", "COT_HN",
                              "FOR_CC", "FOR_DES", "APR_FO", "APR_FP", "APR_ILT", "APR_IMS", "INT_FUN", "REC_FLC",
                              "AGR_CC1", "AGR_CC2", "AGR_DES", "AGR_DESE", "AGR_FO", "AGR_FP", "AGR_RAE"}) {
            ++i;
            t->Begin();
            // The key is a two-digit running number and the type's name, such as 01COT_CC. The
            // longest, 20AGR_DESE, fills the ten characters exactly.
            t->S("C_TIPCOT", Pad(i, 2) + r);
            // Each type gets rates of its own, so a value in the wrong column can be noticed: the
            // first has 23.6125 and 4.701.
            t->Num("C_EMPR", 23.6 + i * 0.0125);
            t->Num("C_TRAB", 4.7 + i * 0.001);
            t->Post();
        }
        // a second type naming COT_CC: read later, it wins
        t->Begin();
        // The prefix 99 also places this record after 01COT_CC in the order of the tag.
        t->S("C_TIPCOT", "99COT_CC");
        t->Num("C_EMPR", 24.1234);
        t->Num("C_TRAB", 4.8);
        t->Post();
        // a type without columns is passed over
        t->Begin();
        t->S("C_TIPCOT", "01NINGUNO");
        t->Post();
        Done("VLCOT", *t);
    }

    void VLCTR() {
        auto t = Open("VLCTR", FromSchema("VLCTR", {"C_LINEA"}), "STR(C_CODCONT,3)");
        for (int i = 0; i < 12; ++i) {
            t->Begin();
            // The codes run 100, 102, 104, 101, 103 and then start over, so 100 and 102 occur
            // three times and the others twice. The description tells the repeats apart.
            t->Num("C_CODCONT", 100 + (i * 7) % 5);   // codes repeat: every record is moved
            t->S("C_DESCONT", "CONTRATO " + std::to_string(i));
            t->Post();
        }
        Done("VLCTR", *t);
    }

    void VLEPI() {
        auto t = Open("VLEPI", {N("E_NUMERO", 3), C("E_DESCRIP", 30), N("E_ILT", 6, 2), N("E_IMS", 6, 2)},
                      "STR(E_NUMERO,3)");
        for (int n : {100, 140, 167, 221, 275, 302, 329, 140, 500}) {   // no 761; 140 twice
            t->Begin();
            t->Num("E_NUMERO", n);
            // The rates follow from the number: 100 gives 0.55 here and 1.60 below. The repeated
            // 140 therefore has the same rates both times.
            t->Num("E_ILT", (n % 97) / 10.0 + 0.25);
            t->Num("E_IMS", (n % 89) / 10.0 + 0.5);
            t->Post();
        }
        Done("VLEPI", *t);
    }

    void VLTCO() {
        auto t = Open("VLTCO", FromSchema("VLTCO", {}), "T_CL_CNAE");
        // Covers at least the codes for k = 0 to 3, and one for each employer when there are more.
        for (int k = 0; k < std::max(4, z_.Employers); ++k) {
            t->Begin();
            t->S("T_CL_CNAE", ActivityCode(k));
            t->S("T_DES_CNAE", "ACTIVIDAD " + std::to_string(k));
            t->Post();
        }
        Done("VLTCO", *t);
    }

    void VLIRP() {
        auto t = Open("VLIRP", FromSchema("VLIRP", {"R_ID"}), "STR(R_RT_RH1,11,2)");
        for (int i = 0; i < 2; ++i) {
            // Nothing is set by hand, so both records hold only what Begin computes.
            t->Begin();
            t->Post();
        }
        Done("VLIRP", *t);
    }

    // Agreements ("C") and the employers' extra-payment settings ("E").
    void VLCON() {
        // One old table holds what the new schema splits in two. The shared key comes first,
        // followed by the columns of VLCON and VLPEI without their own keys, and C_CLAVE tells
        // which kind a record is.
        Layout l = {N("C_NUMERO", 3), C("C_CLAVE", 1)};
        Append(l, FromSchema("VLCON", {"C_NUMERO", "COMENTARIO"}, {{"C_CODCNV", C("C_CODIGO", 14)}}));
        Append(l, FromSchema("VLPEI", {"C_ID", "C_CLAVE", "C_NUMCON", "C_NUMEMP"}));
        l.push_back(M("COMENTARIO"));
        auto t = Open("VLCON", l, "STR(C_NUMERO,3)+C_CLAVE");
        auto add = [&](int number, const char* kind, bool deleted = false) {
            t->Begin();
            t->Num("C_NUMERO", number);
            t->S("C_CLAVE", kind);
            // The 99 and twelve digits fill the fourteen characters of C_CODIGO.
            t->S("C_CODIGO", "99" + Pad(number, 12));
            if (deleted) t->Delete();
            t->Post();
        };
        add(1, "C", true);   // deleted copy ahead of the live agreement
        add(0, "C");         // agreement 0: its levels need a level code
        for (int a = 1; a <= z_.Agreements; ++a) add(a, "C");
        for (int e = 1; e <= z_.Employers; ++e) {
            if (faulted_ && e == z_.Employers) continue;   // 20004: no settings of its own
            add(e, "E");
        }
        add(1, "X");   // neither kind: never read
        // Repeats are added after the loops, so in each case the good record is already in the
        // table when its copy arrives.
        if (faulted_) {
            add(2, "C");   // 20007
            Warn(20007, {"2"});
            add(1, "E");   // 20008
            Warn(20008, {"1"});
            Warn(20004, {std::to_string(z_.Employers)});
        }
        Done("VLCON", *t);
    }

    void VLNIV() {
        Layout l = {N("C_NUMCON", 3), C("C_NUMNIV", 3)};
        for (const Fld& f : FromSchema("VLNIV", {"N_NUMCON", "N_NIVCAT", "N_LINEA"})) {
            Fld g = f;
            // The level columns keep their names apart from the prefix, which changes from N_ to
            // C_. The two key columns are dropped above because they are already in the layout
            // under their older names.
            g.Name = "C_" + f.Name.substr(2);
            l.push_back(g);
        }
        auto t = Open("VLNIV", l, "STR(C_NUMCON,3)+C_NUMNIV");
        auto add = [&](int a, const std::string& level, bool deleted = false) {
            t->Begin();
            t->Num("C_NUMCON", a);
            t->S("C_NUMNIV", level);
            t->S("C_NOMNIV", "NIVEL " + level);
            if (deleted) t->Delete();
            t->Post();
        };
        // Agreements are written from the last to the first, so record order differs from the
        // order of the tag and a reader relying on the wrong one will show it.
        for (int a = z_.Agreements; a >= 1; --a)
            for (int n = 1; n <= z_.LevelsPerAgreement; ++n) {
                if (a == 1 && n == 1) add(a, Level(n), true);
                add(a, Level(n));
            }
        add(99, Level(1));   // agreement not moved: dropped without a warning
        add(0, Level(1));    // agreement 0 with a level code: moved
        add(0, "");          // agreement 0 without one: never read
        if (faulted_) {
            add(2, Level(2));   // 20013
            Warn(20013, {Level(2), "2"});
        }
        Done("VLNIV", *t);
    }

    void VLEMP() {
        Layout l = FromSchema("VLEMP", {}, {{"E_IBAN", C("E_CCC", 20)}, {"E_CLAVE111", C("E_CLAVE110", 1)}});
        if (o_.ExtraFields) Append(l, {N("E_XCODIGO", 5), D("E_XFECHA")});
        auto t = Open("VLEMP", l, "STR(E_NUMERO,3)");
        // The two faults of reference pass an agreement or an activity code of their own, which is
        // why both are parameters and not worked out here.
        auto add = [&](int e, int agreement, const std::string& activity) {
            t->Begin();
            t->Num("E_NUMERO", e);
            t->S("E_NOMBRE", "EMPLEADOR " + std::to_string(e));
            t->Num("E_NUMCON", agreement);
            t->S("E_E_CNAE", activity);
            t->S("E_CCC", Ccc(e));
            t->S("E_CLAVE110", "A");
            // Begin may have filled the date, so even-numbered employers are blanked explicitly.
            // For the odd ones the day runs from 1 to 28 and is valid in any month.
            if (e % 2 == 0) t->Blank("E_FAUT_RED");
            else t->Date("E_FAUT_RED", o_.Exercise - 1, 3, e % 28 + 1);
            if (o_.ExtraFields) {
                t->Num("E_XCODIGO", 10000 + e);
                if (e % 2) t->Date("E_XFECHA", o_.Exercise, 5, 1);
                else t->Blank("E_XFECHA");
            }
            t->Post();
        };
        for (int e = z_.Employers; e >= 1; --e) add(e, AgreementOf(e), ActivityCode(e - 1));
        add(0, 1, ActivityCode(0));   // number 0: dropped without a warning
        if (faulted_) {
            add(1, AgreementOf(1), ActivityCode(0));   // 20009
            Warn(20009, {"1"});
            add(901, 77, ActivityCode(0));   // 20005
            Warn(20005, {"901", "77"});
            add(902, 1, "999999");   // 20014
            Warn(20014, {"902", "999999"});
        }
        Done("VLEMP", *t);
    }

    void VLTRA() {
        Layout l = FromSchema("VLTRA", {},
                              {{"T_IBAN", C("T_CCC", 20)}, {"T_NIVCAT", C("T_NUMCAT", 3)}, {"T_OCUPACIO", C("T_OCUPACIO", 2)},
                               {"T_POR_REFI", N("T_POR_REFI", 6, 2)}});
        auto t = Open("VLTRA", l, "STR(T_NUMERO,5)+STR(T_NUMVAR,3)");
        const int W = z_.Workers;
        // Fills the record but leaves Post to the caller, which can still spoil single fields or
        // mark the record as deleted. k does not identify the worker, it only selects the patterns
        // below.
        auto begin = [&](const Worker& w, int k) {
            t->Begin();
            t->Num("T_NUMERO", w.Number);
            t->Num("T_NUMVAR", w.Variant);
            t->S("T_NOMBRE", "TRABAJADOR " + std::to_string(w.Number) + "-" + std::to_string(w.Variant));
            t->Num("T_NUMEMP", w.Employer);
            t->Num("T_NUMCON", w.Agreement);
            t->S("T_NUMCAT", Level(w.Number));
            t->S("T_CCC", Ccc(1000 + w.Number));
            t->S("T_NASS", "28" + Pad(w.Number, 9));
            if (w.Left) {
                t->Date("T_F_BAJA", 2017, 6, 30);
                t->Num("T_CAUSABAJ", 51);
            } else {
                t->Blank("T_F_BAJA");
                t->Num("T_CAUSABAJ", 0);
            }
            // k % 14 == 3 picks every second of the regular workers who left. The others get dates
            // from 1960 to 1999.
            if (w.Left && k % 14 == 3) t->Blank("T_F_NACI");   // left before 2018: not asked for
            else t->Date("T_F_NACI", 1960 + k % 40, k % 12 + 1, k % 28 + 1);
            // Clears all fifteen children first. The computed values from Begin would otherwise
            // count as children nobody chose.
            for (int c = 1; c <= 15; ++c) {
                const std::string nn = Pad(c, 2);
                t->S("T_ANYHIJ" + nn, "");
                t->Num("T_DIVHIJ" + nn, 0);
            }
            t->S("T_ANYHIJ01", "2010");
            t->Num("T_DIVHIJ01", k % 2 + 1);
            if (k % 4 == 0) {
                t->S("T_ANYHIJ02", "A");
                t->Num("T_DIVHIJ02", 1);
            } else if (k % 4 == 1) {
                t->S("T_ANYHIJ02", "0");
                t->Num("T_MINHIJ02", 1);
            }
            // Goes through zero, a negative value, a blank and ordinary percentages: k = 3 gives
            // 15.5, and none exceeds 18.5.
            switch (k % 6) {
            case 0: t->Num("T_POR_REFI", 0); break;
            case 1: t->Num("T_POR_REFI", -1); break;
            case 2: t->Blank("T_POR_REFI"); break;
            default: t->Num("T_POR_REFI", 12.5 + k % 7); break;
            }
            static const char* const cot[] = {"Y", "Z", "J", "A", "B", "A", "C", "A"};
            t->S("T_CO_COTIZ", cot[k % 8]);
            t->Num("T_NTRA_SUB", k % 3 == 0 ? 0 : 100 + k);
            t->S("T_OCUPACIO", std::string(1, static_cast<char>('a' + k % 5)) + "9");
            if (k == 5) t->Raw("T_F_AVISO1", "2018AB12");   // invalid date: read as none
        };
        // a deleted copy of worker 2 ahead of the live one
        {
            // Since there are at least two employers this one is always 2, the same as for the
            // live worker 2. The agreement differs, because the live record has k = 1 and is moved
            // on to the next one.
            Worker w{2, 0, 1 % z_.Employers + 1, 0, false};
            w.Agreement = AgreementOf(w.Employer);
            begin(w, 1);
            t->Delete();
            t->Post();
        }
        for (int k = 0; k < W; ++k) {
            Worker w;
            // Nine workers get the numbers 1 to 9, and the tenth is number 9 again as variant 1,
            // after which 11 follows. Multiples of ten are thus never given out, which is why 950
            // can serve as a worker who does not exist however many there are.
            w.Number = k % 10 == 9 ? k : k + 1;
            w.Variant = k % 10 == 9 ? 1 : 0;
            // Taken from the number and not from k, so both variants of a worker have the same
            // employer.
            w.Employer = (w.Number - 1) % z_.Employers + 1;
            w.Agreement = AgreementOf(w.Employer);
            // Moves on by one and wraps: with 8 agreements 3 becomes 4 and 8 becomes 1. The result
            // is never the employer's own agreement.
            if (k % 5 == 1) w.Agreement = w.Agreement % z_.Agreements + 1;   // another existing agreement
            w.Left = k % 7 == 3;
            begin(w, k);
            if (k == 3) t->S("T_NUMCAT", "Z98");   // level of a worker who left: added without a warning
            // The faults are put on workers 1, 3 and 5, none of whom has left. Each bad value
            // replaces a good one after begin has set it.
            if (faulted_ && k == 0) {
                t->Num("T_POR_REFI", 100);   // 20000
                Warn(20000, {"1", "0"});
            }
            if (faulted_ && k == 2) {
                t->Num("T_NUMCON", 77);   // 20002
                Warn(20002, {"3", "0", "77"});
            }
            if (faulted_ && k == 4) {
                t->S("T_NUMCAT", "Z99");   // 20011
                Warn(20011, {"Z99", "5", "0"});
            }
            t->Post();
            // Keeps the worker without the planted fault, so later tables refer to the sound
            // values. The special workers added below are not kept and have no records in those
            // tables.
            workers_.push_back(w);
        }
        {
            Worker w{0, 0, 1, AgreementOf(1), false};   // number 0: dropped without a warning
            begin(w, 0);
            t->Post();
        }
        if (faulted_) {
            Worker w{900, 0, 88, 1, false};   // 20003
            begin(w, 0);
            t->Post();
            Warn(20003, {"900", "0", "88"});
            // Worker 7 with the same pattern index as before, so the record repeats the first
            // one's number and variant.
            Worker dup = workers_[6];   // 20010
            begin(dup, 6);
            t->Post();
            Warn(20010, {std::to_string(dup.Number), "0"});
            Worker nb{901, 0, 1, AgreementOf(1), false};   // 20015
            begin(nb, 0);
            // begin has just written a birth date, as this worker has not left, so it has to be
            // taken out again.
            t->Blank("T_F_NACI");
            t->Post();
            Warn(20015, {"901", "0"});
            Worker ch{902, 0, 1, AgreementOf(1), false};   // 20016
            begin(ch, 0);
            t->S("T_ANYHIJ03", "2015");
            t->Num("T_DIVHIJ03", 0);
            t->Post();
            Warn(20016, {"902", "0"});
        }
        Done("VLTRA", *t);
    }

    void VLAFI() {
        auto t = Open("VLAFI", FromSchema("VLAFI", {"F_LINEA"}), "STR(F_NUMEMP,3)+STR(F_NUMTRA,5)");
        auto add = [&](const Worker& w, const char* op, int y, int m, int d) {
            t->Begin();
            t->Num("F_NUMEMP", w.Employer);
            t->Num("F_NUMTRA", w.Number);
            t->Num("F_NUMVAR", w.Variant);
            t->S("F_OPERACIO", op);
            t->Date("F_FECHA", y, m, d);
            t->Post();
        };
        for (size_t k = 0; k < workers_.size(); ++k) {
            const Worker& w = workers_[k];
            // Start dates fall on the first of a month in 2016, 2017 or 2018.
            add(w, "A", 2016 + static_cast<int>(k % 3), static_cast<int>(k % 12) + 1, 1);
            if (w.Left) add(w, "B", 2017, 6, 30);
        }
        // The first worker has k = 0 and so started on 1 January 2016. This movement has the same
        // date but another operation.
        add(workers_[0], "V", 2016, 1, 1);   // same worker and date: a unique read keeps the first
        add(Worker{950, 0, 1, 1, false}, "A", 2018, 1, 1);   // no such worker
        Done("VLAFI", *t);
    }

    void VLVSL() {
        auto t = Open("VLVSL", FromSchema("VLVSL", {"V_ID"}), "STR(V_NUMEMP,3)+STR(V_NUMTRA,5)");
        // k runs on over all the records and only selects which fields are blank. As the divisors
        // differ, the blanks fall in many combinations.
        auto add = [&](int emp, int tra, int conc, int k) {
            t->Begin();
            t->Num("V_NUMEMP", emp);
            t->Num("V_NUMTRA", tra);
            t->Num("V_CONCEPTO", conc);
            if (k % 5 == 0) t->Blank("V_VUNIT");
            else t->Num("V_VUNIT", 12.3456 + k % 9);
            if (k % 7 == 0) t->Blank("V_CANT");
            if (k % 6 == 0) t->Blank("V_IMPORTE");
            else t->Num("V_IMPORTE", 100.25 * (k % 4 + 1));
            t->S("V_TIP_PER", k % 3 == 0 ? "M" : k % 3 == 1 ? "AN" : "");
            if (k % 4 == 0) t->Blank("V_FECH_FIN");
            else t->Date("V_FECH_FIN", o_.Exercise, 12, 31);
            t->Post();
        };
        int k = 0;
        for (const Worker& w : workers_) {
            // k % 29 is at most 28, so the concepts stay between 2 and 30. The second record
            // multiplies by 3 to spread them differently.
            add(w.Employer, w.Number, 2 + k % 29, k);
            ++k;
            add(w.Employer, w.Number, 2 + (k * 3) % 29, k);
            ++k;
        }
        for (int e = 1; e <= z_.Employers; ++e) add(e, 0, 10, k++);   // the employer's own: worker NULL
        add(1, workers_[0].Number, 1, k++);    // concepts outside 2..30 are never read
        add(1, workers_[0].Number, 31, k++);
        add(1, 950, 5, k++);                   // no such worker
        Done("VLVSL", *t);
    }

    void VLSAL() {
        auto t = Open("VLSAL", FromSchema("VLSAL", {}, {{"S_NUMTRA", N("S_NUMERO", 5)}}),
                      "STR(S_NUMERO,5)+STR(S_NUMVAR,3)+S_PERIODO");
        static const char* const amounts[] = {"S_BASECCFI", "S_BASEATFI", "S_BR_ENFCC", "S_BR_ENFAT", "S_BR_ACCCC",
                                              "S_BR_ACCAT", "S_BR_MATCC", "S_BR_MATAT", "S_DIASVAFI", "S_FINVACFI",
                                              "S_FINPEXFI", "S_PRORPEFI", "S_DEVENGFI", "S_LIQUIDFI"};
        auto add = [&](const Worker& w, const std::string& period, int j, bool deleted) {
            t->Begin();
            t->Num("S_NUMERO", w.Number);
            t->Num("S_NUMVAR", w.Variant);
            t->S("S_PERIODO", period);
            t->Num("S_NUMEMP", w.Employer);
            int a = 0;
            for (const char* n : amounts) {
                // Shifts the pattern by one column per row, so each amount meets -1, 0 and an
                // ordinary value in turn. Row 0 has -1 in the first column, 0 in the second and
                // 1000.5 in the next three.
                switch ((j + a++) % 5) {
                case 0: t->Num(n, -1); break;
                case 1: t->Num(n, 0); break;
                default: t->Num(n, 1000.5 + j % 100); break;
                }
            }
            t->Num("S_LIQUIDO", 1234.56 + j % 1000);
            if (faulted_ && j == 2 && !deleted) {
                t->Raw("S_HOR_CONT", "ab.cd");   // no number: 20025
                // The record is not posted yet, hence the + 1. Row 2 follows the deleted copy and
                // rows 0 and 1, so the warning names record 4.
                Warn(20025, {"S_HOR_CONT", std::to_string(t->Count() + 1),
                             "VLSAL" + UpperCase(NormalizeTwoDigitCode(o_.Company)) + ".DBF", "ab.cd"});
            }
            if (deleted) t->Delete();
            t->Post();
        };
        const int W = static_cast<int>(workers_.size());
        for (int j = 0; j < z_.SalaryRows; ++j) {
            if (j == 0) add(workers_[0], Period(0), j, true);   // deleted repeat: no warning
            // All workers get the first period before any gets the second. With 2000 workers, row
            // 2000 starts period 02 and row 24000 the period " A".
            add(workers_[static_cast<size_t>(j % W)], Period(j / W), j, false);
        }
        add(Worker{950, 0, 1, 1, false}, "01", 0, false);   // no such worker
        if (faulted_) {
            // Has the same worker and period as row 1.
            const Worker& w = workers_[1 % W];
            add(w, Period(1 / W), 1, false);   // 20012
            Warn(20012, {Period(1 / W), std::to_string(w.Number), std::to_string(w.Variant)});
        }
        Done("VLSAL", *t);
    }

    void VLABV() {
        auto t = Open("VLABV", FromSchema("VLABV", {"A_LINEA"}), "STR(A_NUMEMP,3)+STR(A_NUMTRA,5)");
        int k = 0;
        for (const Worker& w : workers_) {
            // Takes the first worker and every third one after. k is already one higher below, so
            // it is 1, 4, 7 and so on, and the blank date alternates starting with the first
            // record.
            if (k++ % 3) continue;
            t->Begin();
            t->Num("A_NUMEMP", w.Employer);
            t->Num("A_NUMTRA", w.Number);
            t->Num("A_NUMVAR", w.Variant);
            if (k % 2) t->Blank("A_FECHA_B");
            else t->Date("A_FECHA_B", o_.Exercise, 2, 14);
            t->Date("A_FECHA", o_.Exercise, 1, 15);
            t->Post();
        }
        Done("VLABV", *t);
    }

    void VLPER() {
        Layout l = FromSchema("VLPER", {}, {{"P_SUBCLAVE", C("P_SUBCLAVE", 2)}});
        auto t = Open("VLPER", l, "STR(P_NUMERO,5)");
        auto add = [&](int number, int emp, const std::string& key, const std::string& sub) {
            t->Begin();
            t->Num("P_NUMERO", number);
            t->Num("P_NUMEMP", emp);
            t->S("P_CLV_IRPF", key);
            t->S("P_SUBCLAVE", sub);
            t->Post();
        };
        struct KS { const char* k; const char* s; };
        static const KS cases[] = {{"E", "5"}, {"E", "4"}, {"J", "2"}, {"J", ""}, {"F", "2"}, {"F", "3"},
                                   {"G", "1"}, {"H", "9"}, {"I", " 2"}, {"K", "3"}, {"K", "4"}, {"G", "03"}};
        int i = 0;
        // i runs on across employers, so three employers go through all twelve cases once. Numbers
        // such as 30 to 33 for employer 3 never collide.
        for (int e = 1; e <= z_.Employers; ++e)
            for (int p = 0; p < 4; ++p, ++i) add(e * 10 + p, e, cases[i % 12].k, cases[i % 12].s);
        add(9000, 950, "E", "1");   // employer not moved: skipped
        if (faulted_) {
            add(9001, 1, "A", "1");   // 20001
            Warn(20001, {"9001", "1", "A.1"});
        }
        Done("VLPER", *t);
    }

    void VLINT() {
        auto t = Open("VLINT", {N("I_NUMTRAB", 5), N("I_NUMVAR", 3), M("I_DIAS")}, "STR(I_NUMTRAB,5)+STR(I_NUMVAR,3)");
        int k = 0;
        for (const Worker& w : workers_) {
            // Leaves out the third worker and every third one after, so the reader meets workers
            // without a calendar.
            if (k++ % 3 == 2) continue;   // completed by the step
            t->Begin();
            t->Num("I_NUMTRAB", w.Number);
            t->Num("I_NUMVAR", w.Variant);
            std::string days(367, ' ');
            // Marks one day every 7 to 11 and leaves the rest as spaces. The first worker has a
            // step of 8: T at 0, B at 8, V at 16 and T again at 24.
            for (int d = 0; d < 367; d += 7 + k % 5) days[static_cast<size_t>(d)] = "TVB"[d % 3];
            t->Memo("I_DIAS", days);
            t->Post();
        }
        t->Begin();
        t->Num("I_NUMTRAB", 950);   // no such worker
        t->Post();
        Done("VLINT", *t);
    }

    void VLLBC() {
        Layout l = FromSchema("VLLBC", {"C_LINEA"},
                              {{"C_PERIODO", C("C_PER_LIQ", 2)}, {"C_NUMEMP", N("C_EMP", 3)},
                               {"C_NUMTRA", N("C_TRAB", 5)}, {"C_NASS", N("C_NASS", 12)}});
        auto t = Open("VLLBC", l, "C_PER_LIQ+STR(C_EMP,3)");
        int64_t j = 0;
        auto add = [&](int p, int emp, int tra, int var, int code) {
            t->Begin();
            t->S("C_PER_LIQ", Period(p));
            t->Num("C_EMP", emp);
            t->S("C_CCC_SS", "08" + Pad(100000 + emp, 9));
            t->S("C_TIP_LIQ", p % 4 == 3 ? "L03" : "L00");
            t->Num("C_ANO_COT", o_.Exercise);
            t->Num("C_MES_COT", p == 12 ? 0 : p + 1);
            if (tra == 0) t->Blank("C_NASS");
            else t->Num("C_NASS", 28000000000.0 + tra);
            t->Num("C_TRAB", tra);
            t->Num("C_NUMVAR", var);
            t->Num("C_DIA_INI", 1);
            t->Num("C_DIA_FIN", 30);
            t->S("C_TIP_DATO", code % 2 ? "B" : "C");
            t->Num("C_CODIGO", code);
            if (j == 3) t->Blank("C_FEC_CTL");
            else t->Date("C_FEC_CTL", o_.Exercise, (p % 12) + 1, 5);
            t->Post();
            ++j;
        };
        const int W = static_cast<int>(workers_.size());
        // The line count is tested in all three loops so the table stops exactly at
        // SettlementLines. The limit of 99 keeps the period at two characters even if the lines
        // asked for are not reached by then.
        for (int p = 0; j < z_.SettlementLines && p < 99; ++p) {
            for (int e = 1; e <= z_.Employers && j < z_.SettlementLines; ++e) add(p, e, 0, 0, 1);
            for (int k = 0; k < W && j < z_.SettlementLines; ++k)
                for (int code = 101; code <= 104 && j < z_.SettlementLines; ++code) {
                    const Worker& w = workers_[static_cast<size_t>(k)];
                    add(p, w.Employer, w.Number, w.Variant, code);
                }
        }
        add(0, 1, 950, 0, 101);   // no such worker: no line number used
        Done("VLLBC", *t);
    }

    void VLLCS() {
        Layout l = FromSchema("VLLCS", {"L_ID"},
                              {{"L_PERIODO", C("L_PER_LIQ", 2)}, {"L_NUMEMP", N("L_EMP", 3)}, {"L_NUMTRA", N("L_TRAB", 5)}});
        auto t = Open("VLLCS", l, "STR(L_EMP,3)+STR(L_TRAB,5)");
        auto add = [&](const char* origin, int emp, int tra, int var, const std::string& period, const char* kind,
                       int year, int month, int k) {
            t->Begin();
            t->S("L_ORIGEN", origin);
            t->Num("L_EMP", emp);
            t->Num("L_TRAB", tra);
            t->Num("L_NUMVAR", var);
            t->S("L_PER_LIQ", period);
            t->S("L_CCC_SS", "08" + Pad(100000 + emp, 9));
            t->S("L_TIP_LIQ", kind);
            t->Num("L_ANO_COT", year);
            t->Num("L_MES_COT", month);
            // The employer's own lines have no worker and so no number. Some workers' lines lack
            // it as well, starting with the fifth.
            if (tra == 0 || k % 9 == 4) t->S("L_NASS", "");
            else t->S("L_NASS", "28" + Pad(tra, 9));
            t->Num("L_BASE", 1500.75 + k % 300);
            t->Post();
        };
        const int y = o_.Exercise;
        int k = 0;
        // An eighth of the settlement lines but at least 10. The loop also ends when the workers
        // run out: 100000 lines would allow 12500, yet 2000 workers give 2000.
        const int total = std::max(10, z_.SettlementLines / 8);
        for (const Worker& w : workers_) {
            if (k >= total) break;
            add(k % 3 == 2 ? "C" : "I", w.Employer, w.Number, w.Variant, Pad(k % 12 + 1, 2), "L00", y, k % 12 + 1, k);
            ++k;
        }
        for (int e = 1; e <= z_.Employers; ++e) add("C", e, 0, 0, "01", "L00", y, 1, k++);
        // The lines for this worker differ in origin, period, kind and year. k keeps counting, so
        // L_BASE also differs from one to the next and tells which of them arrived.
        const Worker& w = workers_[0];
        add("X", w.Employer, w.Number, w.Variant, "02", "L00", y, 2, k++);        // origin never read
        add("I", w.Employer, w.Number, w.Variant, "03", "L00", y - 1, 3, k++);    // 2018: dropped
        add("I", w.Employer, w.Number, w.Variant, "04", "L13", y - 1, 4, k++);    // 2018: dropped
        add("I", w.Employer, w.Number, w.Variant, "A ", "L03", y - 1, 5, k++);    // 2018: dropped
        add("I", w.Employer, w.Number, w.Variant, "AA", "L03", y - 1, 6, k++);    // moved
        add("I", w.Employer, w.Number, w.Variant, "AA", "L03", y - 2, 7, k++);    // 2018: dropped
        add("I", w.Employer, w.Number, w.Variant, "12", "L13", y, 1, k++);        // 2018: dropped
        add("I", w.Employer, w.Number, w.Variant, " A", "L00", y, 8, k++);        // period " A" arrives as "A"
        add("I", 1, 950, 0, "05", "L00", y, 5, k++);                              // no such worker
        Done("VLLCS", *t);
    }

    // Only a reference, so the options have to outlive the Company. The sizes are copied into z_
    // because the constructor may raise them.
    const TVLDataOptions& o_;
    TVLDataSummary& s_;
    TVLDataSizes z_;
    CbContext* ctx_ = nullptr;
    bool faulted_ = false;
    // The regular workers in the order written, filled by VLTRA and only read afterwards.
    std::vector<Worker> workers_;
};

}  // namespace

TVLDataSizes TVLDataSizes::Small() { return TVLDataSizes(); }

TVLDataSizes TVLDataSizes::Realistic() {
    TVLDataSizes s;
    s.Agreements = 8;
    s.LevelsPerAgreement = 12;
    s.Employers = 40;
    // One settlement period takes 40 employer lines and 8000 worker lines, so 100000 lines reach
    // into the thirteenth period. The 30000 salary rows give each worker 15.
    s.Workers = 2000;
    s.SalaryRows = 30000;
    s.SettlementLines = 100000;
    return s;
}

const std::vector<std::string>& VLOldTableNames() {
    // The same tables in the same order as the steps in Company::Write, without the company
    // suffix. A step added there needs its name here too.
    static const std::vector<std::string> names = {"VLINI", "VLCAL", "VLBAS", "VLCOT", "VLCTR", "VLEPI", "VLTCO",
                                                   "VLIRP", "VLCON", "VLNIV", "VLEMP", "VLTRA", "VLAFI", "VLVSL",
                                                   "VLSAL", "VLABV", "VLLBC", "VLLCS", "VLPER", "VLINT"};
    return names;
}

TVLDataSummary WriteVLDataFolder(const TVLDataOptions& Options) {
    // Declared before the Company, which keeps a reference to it and fills it during Write. If a
    // step throws, its table is closed first and the engine context released after it.
    TVLDataSummary s;
    Company c(Options, s);
    c.Write();
    return s;
}
