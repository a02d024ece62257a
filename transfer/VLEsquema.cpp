/*
 * Builds the in-memory definitions of the payroll tables: for each table a name, two numbers, some
 * marks, a foreign key string and a list of columns. BuildPayrollTableDefinitions empties the
 * caller's collection and runs one builder per table; each builder has NewTable append an entry,
 * then fills the column list it gets back through Add and AddWithDefault. Seq and Cat produce the
 * names of numbered columns that share their attributes. The collection passed along is the only
 * state the builders share. They run in an order that puts a referenced table ahead of the tables
 * whose foreign key strings name it.
 */
#include "transfer/VLEsquema.h"

#include <string>
#include <vector>

namespace {

// Type codes and key kinds as this schema uses them.
constexpr uint8_t kText = 0, kNumber = 1, kBlob = 5, kDate = 6, kStamp = 8;
// Each table built here has either one or more kPrimary columns, which together form its key, or a
// single kAuto column and no kPrimary. Variant::Null() is given as a default only to kOptional
// columns; keep that pairing when a column changes its kind.
constexpr uint8_t kOrdinary = 0, kOptional = 1, kPrimary = 2, kAuto = 3;

using Names = std::vector<std::string>;

// Prefix + n + Suffix for n in [From, To].
Names Seq(const std::string& Prefix, int From, int To, const std::string& Suffix = "") {
    // Both ends count, so Seq("I_BLOQ_", 0, 12) gives 13 names, and a From above To gives an empty
    // list. Numbers are not padded with zeros, which is why AddVLTRA builds its two-digit names by
    // hand.
    Names r;
    for (int i = From; i <= To; ++i) r.push_back(Prefix + std::to_string(i) + Suffix);
    return r;
}

// Joins the lists in the order given and keeps duplicates. The result is a new list, so a caller
// may assign it back to a variable that was also one of the parts, as AddVLIRP does.
Names Cat(std::initializer_list<Names> Parts) {
    Names r;
    for (const Names& p : Parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Columns that share their attributes, with the type's own default.
void Add(tZQ8DefinicioCamps& F, const Names& Cols, uint8_t Type, uint16_t Length, uint8_t Decimals, uint8_t Key,
         uint8_t View) {
    // The columns are added in list order, after those already in F, so the order of the Add calls
    // is the order of the columns. Mind the arguments: here Key follows Decimals, but AddField
    // takes it right after Type. All of them are integers, so a swapped pair would still compile.
    for (const std::string& c : Cols) F.AddField(c, Type, Key, Length, Decimals, View);
}

// Columns with an explicit default.
void AddWithDefault(tZQ8DefinicioCamps& F, const Names& Cols, uint8_t Type, uint16_t Length, uint8_t Decimals,
                    uint8_t Key, uint8_t View, const Variant& Default) {
    // The same Default goes to every name in the list; columns that need different defaults need
    // separate calls.
    for (const std::string& c : Cols) F.AddFieldWithDefault(c, Type, Key, Length, Decimals, View, Default);
}

// Appends one entry to T and returns its empty column list for the caller to fill. The returned
// reference points to an object owned by the entry's shared_ptr, not to the entry itself, so it
// stays usable even if the entries are moved in memory, as long as some owner of that pointer
// remains.
tZQ8DefinicioCamps& NewTable(tZQ8DefTaules& T, const char* Name, int16_t Number, int16_t Second, uint8_t Mark1,
                             uint8_t Mark2, int32_t Colour, bool ClearsOptions, const char* ForeignKeys) {
    T.resize(T.size() + 1);
    tZQ8DefTaula& t = T.back();
    t.Name = Name;
    t.Skip = false;
    // TableNumber is different for each table and does not follow the order of the builders.
    // SecondNumber cannot identify a table: it is 0 for several, and VLCON and VLPEI both use
    // 15003. A new table needs an unused first number that fits in an int16_t.
    t.TableNumber = Number;
    t.SecondNumber = Second;
    // Each entry gets a column list of its own, created before the return below dereferences it.
    // Copies of the pointer share the list rather than duplicate it, so a change made through one
    // copy shows in all.
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Flag1 = Mark1;
    t.Flag2 = Mark2;
    t.Value2 = Colour;
    t.ForeignKeys = ForeignKeys;
    // Set for VLCON, VLEMP, VLPEI, VLTRA and VLPER only. For the other tables DefaultsProc keeps
    // whatever a newly created entry holds.
    if (ClearsOptions) t.DefaultsProc = ClearTableOptions;
    return *t.Fields;
}

// Target half of a reference to VLTRA, starting at the bar. The builder puts its own two columns
// in front, with a star when the key cascades, so "*I_NUMTRA;I_NUMVAR" becomes
// "*I_NUMTRA;I_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR)". Columns pair up by position: the first matches
// T_NUMERO, the second T_NUMVAR. Further references follow after a comma.
const char* const kCascadeToWorker = "|VLTRA(T_NUMERO;T_NUMVAR)";

void AddVLINI(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLINI", 10000, 0, 0, 0, 0, false, "");
    Add(f, {"I_ID"}, kNumber, 16, 0, kAuto, 0);
    Add(f, {"I_EMPRESA"}, kText, 15, 0, kOrdinary, 2);
    Add(f, {"I_EJERCIC"}, kNumber, 4, 0, kOrdinary, 2);
    Add(f, {"I_NOM_PRES"}, kText, 40, 0, kOrdinary, 2);
    Add(f, {"I_NIF_PRES"}, kText, 9, 0, kOrdinary, 2);
    Add(f, {"I_DOM_PRES", "I_LOC_PRES", "I_CONTACTO"}, kText, 40, 0, kOrdinary, 2);
    Add(f, {"I_TELEFONO"}, kText, 18, 0, kOrdinary, 2);
    Add(f, {"I_FAX"}, kText, 14, 0, kOrdinary, 2);
    Add(f, {"I_E_MAIL"}, kText, 60, 0, kOrdinary, 2);
    Add(f, {"I_NUMAUT"}, kNumber, 8, 0, kOrdinary, 2);
    Add(f, {"I_F_AUT"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"I_FECHA"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"I_AGENDA"}, kBlob, 10, 0, kOrdinary, 2);
    Add(f, {"I_CLAVE"}, kText, 10, 0, kOrdinary, 2);
    // Gives 23 one-character columns: 2 named ones, 13 from I_BLOQ_0 to I_BLOQ_12, 6 from
    // I_BLOQ_E1 to I_BLOQ_E6, and 2 more named ones.
    Add(f, Cat({{"I_IMAGENES", "I_IDIOMAS"}, Seq("I_BLOQ_", 0, 12), Seq("I_BLOQ_E", 1, 6), {"I_BLOQ_A", "I_BLOQ_AA"}}),
        kText, 1, 0, kOrdinary, 2);
    Add(f, {"I_FIESTAS"}, kText, 372, 0, kOrdinary, 0);
    Add(f, {"I_VERDAT"}, kText, 7, 0, kOrdinary, 0);
    Add(f, {"I_VERPAS2"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"I_NUM"}, kText, 18, 0, kOrdinary, 0);
    Add(f, {"I_MEMBRETE", "I_MEMBRTXT", "I_MEMBRCAR", "I_PIEEMAIL"}, kBlob, 10, 0, kOrdinary, 0);
    f.Flag = true;
    // Count is read after the last Add, so the extra fields start just past the columns declared
    // above. An Add placed below this line would put its column on the other side of that
    // boundary.
    f.ExtraFieldsStart = f.Count();
}

void AddVLACU(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLACU", 10060, 0, 0, 1, 0, false, "");
    Add(f, {"A_CODIGO"}, kText, 1, 0, kPrimary, 2);
    Add(f, {"A_GRUPO"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"A_PERIODO"}, kText, 2, 0, kOrdinary, 2);
}

void AddVLCNF(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLCNF", 10080, 0, 0, 1, 0, false, "");
    // The key is the pair C_IDENT and C_USUARIO, so the same C_IDENT can occur once for each
    // C_USUARIO.
    Add(f, {"C_IDENT"}, kText, 20, 0, kPrimary, 1);
    Add(f, {"C_USUARIO"}, kText, 10, 0, kPrimary, 1);
    Add(f, {"C_DATOS"}, kBlob, 10, 0, kOrdinary, 2);
}

void AddVLBAS(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLBAS", 10150, 0, 0, 0, 0, false, "");
    Add(f, {"B_GRUPCOT"}, kNumber, 2, 0, kPrimary, 2);
    Add(f, {"B_MAXIMA", "B_MINIMA", "B_MINHOR", "B_MAXAGR", "B_MAXAGRJR", "B_ARTDIA"}, kNumber, 10, 2, kOrdinary, 2);
}

void AddVLCOT(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLCOT", 10100, 0, 0, 0, 0, false, "");
    Add(f, {"C_ID"}, kNumber, 4, 0, kAuto, 0);
    // company and worker share of each rate, in pairs
    Names rates;
    // Each stem yields two neighbouring columns: COT_CC becomes C_E_COT_CC and then C_T_COT_CC.
    // The 23 stems make 46 columns, all numbers of length 9 with 4 decimals. A new stem therefore
    // always adds both halves of its pair.
    for (const char* r : {"COT_CC", "COT_DEI", "COT_DEC", "COT_DEP", "COT_FO", "COT_FP", "COT_HE", "COT_HN", "FOR_CC",
                          "FOR_DES", "APR_FO", "APR_FP", "APR_ILT", "APR_IMS", "INT_FUN", "REC_FLC", "AGR_CC1",
                          "AGR_CC2", "AGR_DES", "AGR_DESE", "AGR_FO", "AGR_FP", "AGR_RAE"}) {
        rates.push_back(std::string("C_E_") + r);
        rates.push_back(std::string("C_T_") + r);
    }
    Add(f, rates, kNumber, 9, 4, kOrdinary, 2);
}

void AddVLCTR(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLCTR", 10250, 0, 1, 1, 0x0000EA, false, "");
    // The only key column in the schema with an explicit default.
    AddWithDefault(f, {"C_LINEA"}, kNumber, 5, 0, kPrimary, 2, Variant(0));
    Add(f, {"C_CODCONT"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"C_DESCONT"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"C_IMPCONT"}, kText, 4, 0, kOrdinary, 2);
    Add(f, {"C_TIP_DSMP"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"C_BRD_IMP", "C_BRD_TPC"}, kNumber, 6, 2, kOrdinary, 2);
    Add(f, {"C_BRD_ANYS"}, kNumber, 1, 0, kOrdinary, 2);
    Add(f, {"C_BRD_COLE"}, kNumber, 4, 0, kOrdinary, 2);
}

void AddVLOCU(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLOCU", 10200, 0, 0, 1, 0, false, "");
    Add(f, {"E_CODIGO"}, kText, 1, 0, kPrimary, 2);
    Add(f, {"E_ILT", "E_IMS"}, kNumber, 5, 2, kOrdinary, 2);
}

void AddVLTCO(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLTCO", 12400, 0, 0, 1, 0, false, "");
    // E_E_CNAE in VLEMP has the same type and length as this key, but no foreign key string ties
    // the two, so a change of length here does not carry over there.
    Add(f, {"T_CL_CNAE"}, kText, 6, 0, kPrimary, 2);
    Add(f, {"T_DES_CNAE"}, kText, 100, 0, kOrdinary, 2);
    Add(f, {"T_TPC_IT", "T_TPC_IMS"}, kNumber, 5, 2, kOrdinary, 2);
}

// Builds 57 columns whose order interleaves several numbered groups. Names are gathered in one
// list for as long as the attributes stay the same, and the list is flushed with one Add just
// before the first column of a different length.
void AddVLIRP(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLIRP", 11950, 0, 0, 1, 0, false, "");
    Add(f, {"R_ID"}, kNumber, 4, 0, kAuto, 0);
    Names first;
    for (int i = 1; i <= 5; ++i) {
        first.push_back("R_RT_RH" + std::to_string(i));
        first.push_back("R_RT_R" + std::to_string(i));
    }
    // The ten names gathered so far keep their place at the front, and the two runs add 6 and 11
    // more, which makes 27.
    first = Cat({first, Seq("R_RMP_R", 1, 6), Seq("R_RMF_R", 1, 11)});
    // The number is the outer loop, so the order is R_ER_SH1, R_ER_1H1, R_ER_2H1, R_ER_SH2 and so
    // on. Three Seq calls would group the names by stem instead.
    for (int i = 1; i <= 3; ++i)
        for (const char* k : {"R_ER_SH", "R_ER_1H", "R_ER_2H"}) first.push_back(k + std::to_string(i));
    // The first R_CR_ group is split: these three share the attributes of the list, while
    // R_CR_TPC1 is shorter and gets its own Add. The resulting order, BH1, C1, RB1, TPC1, is the
    // one the loop below repeats for groups 2 to 5.
    first = Cat({first, {"R_CR_BH1", "R_CR_C1", "R_CR_RB1"}});
    Add(f, first, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"R_CR_TPC1"}, kNumber, 5, 2, kOrdinary, 2);
    for (int i = 2; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        Add(f, {"R_CR_BH" + n, "R_CR_C" + n, "R_CR_RB" + n}, kNumber, 11, 2, kOrdinary, 2);
        Add(f, {"R_CR_TPC" + n}, kNumber, 5, 2, kOrdinary, 2);
    }
}

void AddVLCON(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLCON", 10300, 15003, 0, 0, 0x004080, true, "");
    Add(f, {"C_NUMERO"}, kNumber, 3, 0, kPrimary, 2);
    Add(f, {"C_SECTOR"}, kText, 20, 0, kOrdinary, 2);
    Add(f, {"C_CODCNV"}, kText, 14, 0, kOrdinary, 2);
    Add(f, {"C_ULT_ACT"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"C_COMENTAR"}, kText, 40, 0, kOrdinary, 2);
    Add(f, {"C_CLAVE_SE"}, kNumber, 3, 0, kOrdinary, 2);
    // Each Seq lays out all 18 columns of one stem before the next stem starts, so the pieces that
    // belong to one number lie apart. The bound 18 is written out again for N_IMCR in VLNIV and
    // for S_VUNIT and S_CANT in VLSAL; changing it here does not change those.
    Add(f, Seq("C_DESCR", 1, 18), kText, 20, 0, kOrdinary, 2);
    Add(f, Seq("C_UBICR", 1, 18), kNumber, 2, 0, kOrdinary, 2);
    Add(f, Cat({Seq("C_STACR", 1, 18), Seq("C_STATPE", 1, 18), Seq("C_STAATR", 1, 18)}), kText, 1, 0, kOrdinary, 2);
    Add(f, Cat({Seq("C_CLACO", 1, 18), Seq("C_CLARE", 1, 18)}), kText, 5, 0, kOrdinary, 2);
    Add(f, Seq("C_CRA_", 1, 18), kNumber, 4, 0, kOrdinary, 2);
    Add(f, {"COMENTARIO"}, kBlob, 10, 0, kOrdinary, 0);
    f.Flag = false;
}

void AddVLNIV(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLNIV", 10700, 0, 1, 0, 0x004080, false, "*N_NUMCON|VLCON(C_NUMERO)");
    // The key is the VLCON number plus N_NIVCAT, so one N_NIVCAT value can recur under different
    // VLCON rows. N_LINEA is an ordinary column and takes no part in it.
    Add(f, {"N_NUMCON"}, kNumber, 3, 0, kPrimary, 2);
    Add(f, {"N_NIVCAT"}, kText, 3, 0, kPrimary, 2);
    Add(f, {"N_LINEA"}, kNumber, 5, 0, kOrdinary, 0);
    Add(f, {"N_NOMNIV"}, kText, 11, 0, kOrdinary, 2);
    Add(f, Cat({Seq("N_IMCR", 1, 18), Seq("N_IMPPAG", 1, 6)}), kNumber, 12, 4, kOrdinary, 2);
    f.Flag = false;
}

void AddVLEMP(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLEMP", 10800, 15004, 0, 0, 0x057A05, true, "*E_NUMCON|VLCON(C_NUMERO)");
    // The columns in other tables that refer to E_NUMERO are also declared as kNumber with length
    // 3. Widening this one means widening each of them.
    Add(f, {"E_NUMERO"}, kNumber, 3, 0, kPrimary, 1);
    Add(f, {"E_NOMBRE", "E_REPNOMBR"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"E_IDIOMA"}, kNumber, 1, 0, kOrdinary, 2);
    Add(f, {"E_DOM_LAB", "E_LOC_LAB"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"E_COD_LOC"}, kText, 5, 0, kOrdinary, 0);
    Add(f, {"E_TELEFONO"}, kText, 22, 0, kOrdinary, 2);
    Add(f, {"E_TELEFAX"}, kText, 14, 0, kOrdinary, 2);
    Add(f, {"E_E_MAIL"}, kText, 60, 0, kOrdinary, 2);
    Add(f, {"E_NIF"}, kText, 9, 0, kOrdinary, 2);
    Add(f, {"E_LETRAS"}, kText, 4, 0, kOrdinary, 2);
    Add(f, {"E_IDEN_NIF"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"E_CODPAIS"}, kNumber, 3, 0, kOrdinary, 1);
    Add(f, {"E_IBAN"}, kText, 34, 0, kOrdinary, 2);
    Add(f, {"E_BIC"}, kText, 11, 0, kOrdinary, 2);
    Add(f, {"E_NUM_DEP"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"E_CALC_EXT"}, kText, 5, 0, kOrdinary, 2);
    Add(f, {"E_CALC_FIN"}, kText, 2, 0, kOrdinary, 2);
    Add(f, {"E_CLAVE111"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"E_CALC_AT"}, kText, 2, 0, kOrdinary, 2);
    Add(f, {"E_CONSTRUC"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"E_REC_FLC"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, Seq("E_FIESTA", 1, 4), kText, 5, 0, kOrdinary, 1);
    // Keeps each one-character column next to its partner: E_CO_NISS1, E_NISS1, E_CO_NISS2 and so
    // on. The two lengths differ, hence two Add calls per round.
    for (int i = 1; i <= 4; ++i) {
        Add(f, {"E_CO_NISS" + std::to_string(i)}, kText, 1, 0, kOrdinary, 1);
        Add(f, {"E_NISS" + std::to_string(i)}, kText, 11, 0, kOrdinary, 1);
    }
    // This column refers to VLCON. With null as the default, a row that has no VLCON row yet
    // refers to nothing, whereas a default of 0 would be a number to be found there.
    AddWithDefault(f, {"E_NUMCON"}, kNumber, 3, 0, kOptional, 1, Variant::Null());
    Add(f, {"E_CL_ENTID"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"E_E_CNAE"}, kText, 6, 0, kOrdinary, 1);
    Add(f, {"E_AUT_RED"}, kNumber, 8, 0, kOrdinary, 2);
    Add(f, {"E_FAUT_RED"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"E_DOMICILI", "E_LOCALIDA"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"E_REPCARGO"}, kText, 15, 0, kOrdinary, 2);
    Add(f, {"E_REPNIF"}, kText, 9, 0, kOrdinary, 2);
    Add(f, {"E_CL_ACTIV"}, kText, 2, 0, kOrdinary, 2);
    Add(f, {"E_COMENTAR"}, kText, 35, 0, kOrdinary, 2);
    Add(f, {"E_CLAVE"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"E_MESACUM"}, kText, 21, 0, kOrdinary, 0);
    Add(f, {"COMENTARIO"}, kBlob, 10, 0, kOrdinary, 0);
    f.Flag = true;
    // The boundary is looked up by name, so columns inserted before E_MESACUM do not disturb it.
    // COMENTARIO, added last, falls on the extra side, unlike in VLTRA, where the boundary comes
    // after COMENTARIO.
    f.ExtraFieldsStart = f.IndexOf("E_MESACUM") + 1;
}

void AddVLPEI(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLPEI", 10500, 15003, 0, 0, 0x004080, true,
                       "*C_NUMEMP|VLEMP(E_NUMERO),*C_NUMCON|VLCON(C_NUMERO)");
    Add(f, {"C_ID"}, kNumber, 10, 0, kAuto, 0);
    Add(f, {"C_CLAVE"}, kText, 1, 0, kOrdinary, 2);
    // Both references are optional, so a row is not forced to name a VLCON row and a VLEMP row at
    // once.
    Add(f, {"C_NUMCON", "C_NUMEMP"}, kNumber, 3, 0, kOptional, 2);
    Add(f, Seq("C_PENOM", 1, 6), kText, 20, 0, kOrdinary, 2);
    Add(f, Cat({Seq("C_PEFDEV", 1, 6), Seq("C_PEFPA", 1, 6)}), kDate, 8, 0, kOptional, 2);
    Add(f, Cat({Seq("C_PEPCOMP", 1, 6), Seq("C_PEG1DI", 1, 6)}), kNumber, 2, 0, kOrdinary, 2);
    Add(f, Seq("C_PEG1CO", 1, 6), kText, 9, 0, kOrdinary, 2);
    Add(f, Seq("C_PEG8DI", 1, 6), kNumber, 2, 0, kOrdinary, 2);
    Add(f, Seq("C_PEG8CO", 1, 6), kText, 9, 0, kOrdinary, 2);
    Add(f, {"C_VACFEDEV"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"C_VACG1DI"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"C_VACG1CO"}, kText, 9, 0, kOrdinary, 2);
    Add(f, {"C_VACG8DI"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"C_VACG8CO"}, kText, 9, 0, kOrdinary, 2);
    // Collects 48 names that share one set of attributes: six stems for each number from 1 to 6,
    // then six other stems for 1 and 2. All stems of one number stay together, so C_PENFDI_1 to
    // C_PENHG8_1 come before C_PENFDI_2.
    Names days;
    for (int i = 1; i <= 6; ++i)
        for (const char* k : {"C_PENFDI_", "C_PENFSS_", "C_PENFG1_", "C_PENHG1_", "C_PENFG8_", "C_PENHG8_"})
            days.push_back(k + std::to_string(i));
    for (int i = 1; i <= 2; ++i)
        for (const char* k : {"C_PACCDI_", "C_PACCSS_", "C_PACCG1_", "C_PACHG1_", "C_PACCG8_", "C_PACHG8_"})
            days.push_back(k + std::to_string(i));
    Add(f, days, kNumber, 3, 0, kOrdinary, 2);
    f.Flag = false;
}

void AddVLTRA(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLTRA", 10900, 15005, 0, 0, 0x0000EA, true,
                       "*T_NUMEMP|VLEMP(E_NUMERO),*T_NUMCON|VLCON(C_NUMERO)");
    Add(f, {"T_NUMERO"}, kNumber, 5, 0, kPrimary, 1);
    Add(f, {"T_NOMBRE"}, kText, 30, 0, kOrdinary, 2);
    // Second half of the key, although T_NOMBRE stands between it and T_NUMERO. Several rows may
    // thus share a T_NUMERO as long as T_NUMVAR differs, and tables that refer to VLTRA must carry
    // both columns, with lengths 5 and 3 as here.
    Add(f, {"T_NUMVAR"}, kNumber, 3, 0, kPrimary, 0);
    Add(f, {"T_DOMICILI"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"T_IDIOMA"}, kNumber, 1, 0, kOrdinary, 2);
    Add(f, {"T_LOCALIDA"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"T_COD_INEM"}, kText, 5, 0, kOrdinary, 2);
    Add(f, {"T_TELEFONO"}, kText, 22, 0, kOrdinary, 2);
    Add(f, {"T_E_MAIL"}, kText, 60, 0, kOrdinary, 2);
    Add(f, {"T_NIF"}, kText, 9, 0, kOrdinary, 2);
    Add(f, {"T_IDEN_NIF"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"T_PAIS_DNI", "T_NACIONA"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"T_F_NACI"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"T_SEXO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"T_NIVEL"}, kText, 15, 0, kOrdinary, 2);
    Add(f, {"T_NASS"}, kText, 12, 0, kOrdinary, 2);
    Add(f, {"T_CIAS"}, kText, 11, 0, kOrdinary, 2);
    Add(f, {"T_IBAN"}, kText, 34, 0, kOrdinary, 2);
    Add(f, {"T_BIC"}, kText, 11, 0, kOrdinary, 2);
    // Null lets a row exist before it is linked to VLEMP or VLCON. Both references are starred in
    // the foreign key string above, and a null one points to no row from which a cascade could
    // start.
    AddWithDefault(f, {"T_NUMEMP", "T_NUMCON"}, kNumber, 3, 0, kOptional, 2, Variant::Null());
    Add(f, {"T_NUMDEP"}, kNumber, 3, 0, kOrdinary, 1);
    Add(f, {"T_CLV_CONT"}, kText, 3, 0, kOrdinary, 2);
    Add(f, {"T_NOM_CONT"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"T_CO_COTIZ"}, kText, 1, 0, kOrdinary, 1);
    Add(f, {"T_GRUPO"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"T_OCUPACIO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"T_HOR_CONT"}, kNumber, 6, 2, kOrdinary, 1);
    Add(f, {"T_PORCJORN", "T_PORCJMAT"}, kNumber, 5, 2, kOrdinary, 1);
    Add(f, {"T_DTP_DIAS"}, kText, 7, 0, kOrdinary, 1);
    Add(f, {"T_CATPRO"}, kText, 20, 0, kOrdinary, 2);
    Add(f, {"T_CALC_RBO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"T_NIVCAT"}, kText, 3, 0, kOrdinary, 2);
    Add(f, {"T_CALC_PEX"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"T_F_ALTA"}, kDate, 8, 0, kOrdinary, 1);
    Add(f, {"T_F_ANTIG"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"T_F_BAJA"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"T_CAUSABAJ"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"T_AVISO1"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"T_F_AVISO1"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"T_AVISO2"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"T_F_AVISO2"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"T_COMENTAR"}, kText, 35, 0, kOrdinary, 2);
    Add(f, {"T_CLAVE"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"T_COT_DSMP"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_EXC_DSMP", "T_VINC_FAM"}, kNumber, 1, 0, kOrdinary, 0);
    Add(f, {"T_INACTIV"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_BRD_COLE"}, kNumber, 4, 0, kOrdinary, 2);
    Add(f, {"T_MUJ_SUBR", "T_INCA_REA", "T_TRAB_AUT", "T_24_MES_A", "T_RE_AC_IN"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_F_COT180", "T_F_COT35A"}, kDate, 8, 0, kOptional, 0);
    Add(f, {"T_PLURIEMP"}, kText, 15, 0, kOrdinary, 0);
    Add(f, {"T_PLURITPC"}, kNumber, 5, 2, kOrdinary, 0);
    Add(f, {"T_FINI_CSE"}, kDate, 8, 0, kOptional, 0);
    // Has the type and length of T_NUMERO, but the foreign key string does not mention it, so no
    // reference is declared for it.
    AddWithDefault(f, {"T_NTRA_SUB"}, kNumber, 5, 0, kOptional, 0, Variant::Null());
    Add(f, {"T_CAUS_SUB"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_FO_PRES", "T_FO_DIST"}, kNumber, 8, 2, kOrdinary, 0);
    Add(f, {"T_HORAS_C"}, kNumber, 3, 0, kOrdinary, 0);
    Add(f, {"T_FO_TUTO"}, kNumber, 8, 2, kOrdinary, 0);
    Add(f, {"T_HOR_TUT"}, kNumber, 3, 0, kOrdinary, 0);
    Add(f, {"T_CON_DES"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_GRA_MIN"}, kNumber, 2, 0, kOrdinary, 0);
    Add(f, {"T_EXC_SOCI"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_PASAPOR"}, kText, 12, 0, kOrdinary, 0);
    Add(f, {"T_BEN_SGJ"}, kNumber, 2, 0, kOrdinary, 0);
    Add(f, {"T_REL_LAB"}, kNumber, 4, 0, kOrdinary, 0);
    Add(f, {"T_COD_OCUP"}, kNumber, 4, 0, kOrdinary, 1);
    Add(f, {"T_TIT_ACAD"}, kText, 12, 0, kOrdinary, 1);
    Add(f, {"T_COD_CBON"}, kNumber, 3, 0, kOrdinary, 0);
    Add(f, {"T_COP_BASI"}, kNumber, 1, 0, kOrdinary, 0);
    Add(f, {"T_CLV_PRTR"}, kText, 13, 0, kOrdinary, 0);
    Add(f, {"T_CB_INEM"}, kNumber, 2, 0, kOrdinary, 0);
    Add(f, {"T_BRD_FECH"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"T_BRD_IMP"}, kNumber, 6, 2, kOrdinary, 2);
    Add(f, {"T_BRD_ANYS"}, kNumber, 1, 0, kOrdinary, 2);
    Add(f, {"T_F_BONIF"}, kDate, 8, 0, kOptional, 0);
    Add(f, {"T_BONI_RED", "T_BAS_BONI"}, kText, 1, 0, kOrdinary, 0);
    Add(f, Seq("T_BONIF_", 1, 4), kNumber, 6, 2, kOrdinary, 0);
    // The suffix goes after the number: T_CD_1_T to T_CD_5_T here, then T_CD_1_V to T_CD_5_V from
    // the next call. The two runs are not interleaved.
    Add(f, Seq("T_CD_", 1, 5, "_T"), kText, 1, 0, kOrdinary, 0);
    Add(f, Seq("T_CD_", 1, 5, "_V"), kText, 9, 0, kOrdinary, 0);
    Add(f, {"T_SITU_PER"}, kNumber, 1, 0, kOrdinary, 0);
    Add(f, {"T_CT_INF_1", "T_MOVILI", "T_PROALAB", "T_PRESVIV"}, kText, 1, 0, kOrdinary, 0);
    Add(f, {"T_MINUSV"}, kNumber, 1, 0, kOrdinary, 0);
    for (int i = 1; i <= 15; ++i) {
        // Pads to two digits, so 7 gives T_ANYHIJ07 and 12 gives T_ANYHIJ12. Seq would give
        // T_ANYHIJ7. The 15 rounds add 45 columns, three for each number.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        Add(f, {"T_ANYHIJ" + n}, kText, 4, 0, kOrdinary, 0);
        Add(f, {"T_DIVHIJ" + n, "T_MINHIJ" + n}, kNumber, 1, 0, kOrdinary, 0);
    }
    Add(f, {"T_ANU_HIJO", "T_PEN_COMP"}, kNumber, 11, 2, kOrdinary, 0);
    Add(f, {"T_NIF_CONY"}, kText, 9, 0, kOrdinary, 0);
    Add(f, {"T_RET_FIJA", "T_RED_RIRR"}, kNumber, 11, 2, kOrdinary, 0);
    AddWithDefault(f, {"T_POR_REFI"}, kNumber, 5, 2, kOptional, 0, Variant::Null());
    Add(f,
        {"T_REF_DEVN", "T_REF_PREV", "T_REV_DEVN", "T_REV_PREV", "T_RSS_DEVN", "T_RSS_PREV", "T_RED_RA18", "T_RED_MPF",
         "T_RES_RED", "T_CRE_DEVN", "T_CRE_PREV"},
        kNumber, 11, 2, kOrdinary, 0);
    Add(f, {"T_RET_IRPF"}, kNumber, 5, 2, kOrdinary, 0);
    Add(f, {"COMENTARIO"}, kBlob, 10, 0, kOrdinary, 0);
    f.Flag = false;
    // Taken after COMENTARIO has been added, so no column declared here counts as an extra field.
    // Keep it as the last step.
    f.ExtraFieldsStart = f.Count();
}

void AddVLVSL(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLVSL", 11900, 15010, 0, 0, 0x800080, false, "*V_NUMEMP|VLEMP(E_NUMERO)");
    Add(f, {"V_ID"}, kNumber, 16, 0, kAuto, 0);
    // Not a declared reference: the table has no counterpart to T_NUMVAR, so it could not match
    // the two-column key of VLTRA. Only V_NUMEMP appears in the foreign key string.
    Add(f, {"V_NUMTRA"}, kNumber, 5, 0, kOptional, 1);
    Add(f, {"V_NUMEMP"}, kNumber, 3, 0, kOrdinary, 1);
    Add(f, {"V_CONCEPTO"}, kNumber, 2, 0, kOrdinary, 1);
    Add(f, {"V_VUNIT"}, kNumber, 12, 4, kOptional, 2);
    Add(f, {"V_CANT"}, kNumber, 7, 2, kOptional, 2);
    Add(f, {"V_IMPORTE"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"V_TIP_PER"}, kText, 2, 0, kOrdinary, 1);
    Add(f, {"V_FECH_INI"}, kDate, 8, 0, kOrdinary, 2);
    // Optional while V_FECH_INI is not, so a row can have a start date and no end date.
    Add(f, {"V_FECH_FIN"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"V_COMENTAR"}, kText, 40, 0, kOrdinary, 2);
    Add(f, {"V_USUARIO"}, kText, 10, 0, kOrdinary, 0);
}

void AddVLAFI(tZQ8DefTaules& T) {
    // Expands to "*F_NUMTRA;F_NUMVAR|VLTRA(T_NUMERO;T_NUMVAR),*F_NUMEMP|VLEMP(E_NUMERO)". The
    // semicolon joins the columns of one reference and the comma separates two references. Both
    // are starred, so both cascade.
    const std::string fk = std::string("*F_NUMTRA;F_NUMVAR") + kCascadeToWorker + ",*F_NUMEMP|VLEMP(E_NUMERO)";
    auto& f = NewTable(T, "VLAFI", 11850, 15009, 0, 0, 0x800080, false, fk.c_str());
    Add(f, {"F_LINEA"}, kNumber, 5, 0, kPrimary, 0);
    Add(f, {"F_NUMEMP"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"F_NUMTRA"}, kNumber, 5, 0, kOrdinary, 2);
    Add(f, {"F_NUMVAR"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"F_OPERACIO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"F_FECHA"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"F_CAUSABAJ"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"F_CAUS_VAR"}, kText, 2, 0, kOrdinary, 2);
}

void AddVLABV(tZQ8DefTaules& T) {
    const std::string fk = std::string("*A_NUMTRA;A_NUMVAR") + kCascadeToWorker + ",*A_NUMEMP|VLEMP(E_NUMERO)";
    auto& f = NewTable(T, "VLABV", 11800, 15012, 0, 0, 0x800080, false, fk.c_str());
    // The key is this number alone; the VLTRA columns are ordinary, so one VLTRA row can have many
    // rows here.
    Add(f, {"A_LINEA"}, kNumber, 5, 0, kPrimary, 0);
    Add(f, {"A_NUMEMP"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"A_NUMTRA"}, kNumber, 5, 0, kOrdinary, 2);
    Add(f, {"A_NUMVAR"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"A_OPERACIO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"A_FECHA_B"}, kDate, 8, 0, kOptional, 2);
    Add(f, {"A_FECHA"}, kDate, 8, 0, kOrdinary, 2);
    Add(f, {"A_CONTING"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"A_CAU_ALTA", "A_NUM_PART"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"A_CIAS"}, kText, 11, 0, kOrdinary, 2);
}

void AddVLPER(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLPER", 11550, 15015, 0, 0, 0x800080, true, "*P_NUMEMP|VLEMP(E_NUMERO)");
    Add(f, {"P_NUMERO"}, kNumber, 5, 0, kPrimary, 2);
    Add(f, {"P_NOMBRE"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"P_IDIOMA"}, kNumber, 1, 0, kOrdinary, 2);
    Add(f, {"P_DOMICIL", "P_LOCALIDA"}, kText, 30, 0, kOrdinary, 2);
    Add(f, {"P_TELEFONO"}, kText, 22, 0, kOrdinary, 2);
    Add(f, {"P_TELEFAX"}, kText, 14, 0, kOrdinary, 2);
    Add(f, {"P_E_MAIL"}, kText, 40, 0, kOrdinary, 2);
    Add(f, {"P_NIF"}, kText, 9, 0, kOrdinary, 2);
    AddWithDefault(f, {"P_NUMEMP"}, kNumber, 3, 0, kOptional, 2, Variant::Null());
    Add(f, {"P_CLV_IRPF"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"P_SUBCLAVE"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"P_REPERCUT"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"P_RET_IRPF", "P_PORCESP"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"P_COMENTAR"}, kText, 25, 0, kOrdinary, 2);
    Add(f, {"P_CLVSEL"}, kNumber, 3, 0, kOrdinary, 2);
    // income and withholding of each of the twelve months
    for (int i = 1; i <= 12; ++i) {
        // Keeps the four columns of one month together: P_BR_PDI1, P_BR_PES1, P_RR_PDI1,
        // P_RR_PES1, then month 2, for 48 columns in total. The first two are one digit longer
        // than the last two, hence the two Add calls.
        const std::string n = std::to_string(i);
        Add(f, {"P_BR_PDI" + n, "P_BR_PES" + n}, kNumber, 11, 2, kOrdinary, 2);
        Add(f, {"P_RR_PDI" + n, "P_RR_PES" + n}, kNumber, 10, 2, kOrdinary, 2);
    }
}

void AddVLINT(tZQ8DefTaules& T) {
    const std::string fk = std::string("*I_NUMTRA;I_NUMVAR") + kCascadeToWorker;
    auto& f = NewTable(T, "VLINT", 11500, 0, 0, 0, 0, false, fk.c_str());
    // The two key columns are exactly the reference to VLTRA, so a VLTRA row has at most one row
    // here, and it goes with that row through the cascade.
    Add(f, {"I_NUMTRA"}, kNumber, 5, 0, kPrimary, 2);
    Add(f, {"I_NUMVAR"}, kNumber, 3, 0, kPrimary, 0);
    Add(f, {"I_DIAS"}, kText, 367, 0, kOrdinary, 0);
}

void AddVLSAL(tZQ8DefTaules& T) {
    // the employer key has no cascade: an employer with salary rows stays
    const std::string fk = std::string("S_NUMEMP|VLEMP(E_NUMERO),*S_NUMTRA;S_NUMVAR") + kCascadeToWorker;
    auto& f = NewTable(T, "VLSAL", 11200, 15011, 0, 0, 0x800080, false, fk.c_str());
    // One row for each combination of S_NUMTRA, S_NUMVAR and S_PERIODO. S_NUMEMP is outside the
    // key, so a second row for the same three values cannot be added under another employer.
    Add(f, {"S_NUMTRA"}, kNumber, 5, 0, kPrimary, 2);
    Add(f, {"S_NUMVAR"}, kNumber, 3, 0, kPrimary, 2);
    Add(f, {"S_PERIODO"}, kText, 2, 0, kPrimary, 2);
    Add(f, {"S_NUMEMP"}, kNumber, 3, 0, kOrdinary, 2);
    // The first two of the 18 S_VUNIT columns are split off because they get an explicit default
    // of 0. The Seq that follows starts at 3, so the numbering stays unbroken and matches S_CANT 1
    // to 18.
    AddWithDefault(f, {"S_VUNIT1", "S_VUNIT2"}, kNumber, 12, 4, kOrdinary, 2, Variant(0));
    Add(f, Seq("S_VUNIT", 3, 18), kNumber, 12, 4, kOrdinary, 2);
    Add(f, Seq("S_CANT", 1, 18), kNumber, 7, 2, kOrdinary, 2);
    Add(f, {"S_FINVA_IM"}, kNumber, 11, 2, kOrdinary, 2);
    // From here on, several ordinary amounts are followed by an optional column whose name ends in
    // FI. Being optional, it can be left without a value, which is different from holding 0. The
    // differing key kind is why such pairs need two Add calls. Most repeat the length of their
    // partner, but S_DIASVAFI has decimals and S_DIASALTA has none.
    Add(f, {"S_FINVACFI"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_FINPE_IM"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_FINPEXFI"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_P_ENF_DI"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_P_ENF_IM", "S_P_ENF_CC", "S_P_ENF_AT"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_P_ENFADI"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_P_ENFAIM", "S_P_ENFACC", "S_P_ENFAAT"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_BR_ENFCC", "S_BR_ENFAT"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_P_ENFEIM"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_P_ACC_DI"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_P_ACC_IM", "S_P_ACC_CC", "S_P_ACC_AT"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_P_ACCADI"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_P_ACCAIM", "S_P_ACCACC", "S_P_ACCAAT"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_BR_ACCCC", "S_BR_ACCAT"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_P_ACCEIM"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_P_MAT_DI"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_P_MAT_CC", "S_P_MAT_AT"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_BR_MATCC", "S_BR_MATAT"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_S_DEVENG"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_DEVENGFI"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_LIQUIDO"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_LIQUIDFI"}, kNumber, 11, 2, kOptional, 2);
    Add(f, {"S_BASECC"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_BASECCFI"}, kNumber, 10, 2, kOptional, 2);
    Add(f, {"S_BASEAT"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_BASEATFI"}, kNumber, 10, 2, kOptional, 2);
    Add(f, {"S_BASEHE", "S_BASEHN", "S_PROR_PEX"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_PRORPEFI"}, kNumber, 10, 2, kOptional, 2);
    Add(f, {"S_BASE_IT", "S_SUMCC"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_DIASALTA"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"S_DIASVAFI"}, kNumber, 6, 2, kOptional, 2);
    Add(f, {"S_BREN_PDI"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_RET_IRPF"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"S_RREN_PDI"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_BREN_PES"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"S_PORCESP"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"S_RREN_PES", "S_BEXENTA"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_MES_IRPF"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"S_ACT_IRPF"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"S_RETCC_M"}, kNumber, 9, 2, kOrdinary, 2);
    Add(f, {"S_IMP_ANTI", "S_IMP_EMB", "S_IMP_ODED"}, kNumber, 10, 2, kOrdinary, 2);
    Add(f, {"S_GRUPO"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"S_OCUPACIO"}, kText, 2, 0, kOrdinary, 2);
    Add(f, {"S_CLV_CONT"}, kText, 3, 0, kOrdinary, 2);
    Add(f, {"S_HOR_CONT"}, kNumber, 6, 2, kOrdinary, 2);
    Add(f, {"S_PORCJORN"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"S_EJER_ATR"}, kNumber, 4, 0, kOrdinary, 2);
    Add(f, {"S_MES_ATR"}, kText, 4, 0, kOrdinary, 2);
    Add(f, {"S_COMENTA"}, kText, 25, 0, kOrdinary, 2);
    Add(f, {"S_MANUAL"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"S_USUARIO"}, kText, 10, 0, kOrdinary, 2);
}

void AddVLLBC(tZQ8DefTaules& T) {
    const std::string fk = std::string("*C_NUMTRA;C_NUMVAR") + kCascadeToWorker + ",*C_NUMEMP|VLEMP(E_NUMERO)";
    auto& f = NewTable(T, "VLLBC", 11700, 0, 0, 0, 0, false, fk.c_str());
    Add(f, {"C_PERIODO"}, kText, 2, 0, kPrimary, 2);
    Add(f, {"C_NUMEMP"}, kNumber, 3, 0, kPrimary, 2);
    Add(f, {"C_CCC_SS"}, kText, 11, 0, kPrimary, 2);
    Add(f, {"C_TIP_LIQ"}, kText, 3, 0, kPrimary, 2);
    Add(f, {"C_ANO_COT"}, kNumber, 4, 0, kPrimary, 2);
    Add(f, {"C_MES_COT"}, kNumber, 2, 0, kPrimary, 2);
    Add(f, {"C_REGIMEN"}, kText, 4, 0, kOrdinary, 2);
    Add(f, {"C_FEC_CTL"}, kDate, 8, 0, kOptional, 2);
    // Last of the seven key columns, declared after two ordinary ones. It tells apart rows that
    // agree in the six key columns above.
    Add(f, {"C_LINEA"}, kNumber, 5, 0, kPrimary, 2);
    Add(f, {"C_NASS"}, kText, 12, 0, kOrdinary, 2);
    // The two VLTRA columns are optional and outside the key, so a row may stand for no VLTRA row
    // at all.
    Add(f, {"C_NUMTRA"}, kNumber, 5, 0, kOptional, 2);
    Add(f, {"C_NUMVAR"}, kNumber, 3, 0, kOptional, 2);
    Add(f, {"C_DIA_INI", "C_DIA_FIN"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"C_TIP_DATO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"C_CODIGO"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"C_VALOR"}, kText, 11, 0, kOrdinary, 2);
    Add(f, {"C_IND_CONS", "C_ESTADO"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"C_MARCA"}, kText, 1, 0, kOrdinary, 1);
}

void AddVLLCS(tZQ8DefTaules& T) {
    const std::string fk = std::string("*L_NUMTRA;L_NUMVAR") + kCascadeToWorker + ",*L_NUMEMP|VLEMP(E_NUMERO)";
    auto& f = NewTable(T, "VLLCS", 11750, 0, 0, 0, 0, false, fk.c_str());
    // Many columns match those of VLLBC, but here a generated number is the key, so rows may
    // repeat the same period, employer and year without clashing.
    Add(f, {"L_ID"}, kNumber, 16, 0, kAuto, 0);
    Add(f, {"L_ORIGEN"}, kText, 1, 0, kOrdinary, 2);
    Add(f, {"L_PERIODO"}, kText, 2, 0, kOrdinary, 2);
    Add(f, {"L_NUMEMP"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"L_CCC_SS"}, kText, 11, 0, kOrdinary, 2);
    Add(f, {"L_TIP_LIQ"}, kText, 3, 0, kOrdinary, 2);
    Add(f, {"L_ANO_COT"}, kNumber, 4, 0, kOrdinary, 2);
    Add(f, {"L_MES_COT"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"L_REGIMEN"}, kText, 4, 0, kOrdinary, 2);
    Add(f, {"L_NASS"}, kText, 12, 0, kOrdinary, 2);
    Add(f, {"L_NUMTRA"}, kNumber, 5, 0, kOptional, 2);
    Add(f, {"L_NUMVAR"}, kNumber, 3, 0, kOptional, 2);
    Add(f, {"L_DIA_INI", "L_DIA_FIN"}, kNumber, 2, 0, kOrdinary, 2);
    Add(f, {"L_CODIGO"}, kNumber, 3, 0, kOrdinary, 2);
    Add(f, {"L_BASE"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"L_TPC_TRA"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"L_CUOTATRA"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"L_TPC_EMP"}, kNumber, 5, 2, kOrdinary, 2);
    Add(f, {"L_CUOTAEMP"}, kNumber, 11, 2, kOrdinary, 2);
    Add(f, {"L_ESTADO"}, kText, 1, 0, kOrdinary, 2);
}

void AddVLANX(tZQ8DefTaules& T) {
    auto& f = NewTable(T, "VLANX", 12450, 0, 0, 1, 0, false, "");
    // Five characters is the length of every table name in this schema. The table declares no
    // foreign keys, so deleting a row elsewhere does not cascade here.
    Add(f, {"X_TABLA"}, kText, 5, 0, kPrimary, 2);
    Add(f, {"X_CODIGO"}, kText, 13, 0, kPrimary, 2);
    Add(f, {"X_NOMBRE"}, kText, 70, 0, kPrimary, 2);
    Add(f, {"X_EXTENSION"}, kText, 7, 0, kOrdinary, 2);
    Add(f, {"X_AFICHA"}, kText, 1, 0, kOrdinary, 2);
    // The only kStamp column in the schema; all other dates use kDate.
    Add(f, {"X_FECHA"}, kStamp, 8, 0, kOrdinary, 2);
    Add(f, {"X_ANEXO"}, kBlob, 10, 0, kOrdinary, 2);
}

}  // namespace

// Has the signature NewTable needs to store it in DefaultsProc. It empties the item list of the
// options it is handed and leaves their other members alone.
void ClearTableOptions(tZQ8Opcions& Options) { Options.Items.clear(); }

// Fills Tables from scratch; the second argument is ignored, so every value gives the same schema.
// When adding a builder, call it after those of the tables its foreign key string names: VLCON
// comes before VLEMP, and both come before VLTRA, which six later tables refer to.
void BuildPayrollTableDefinitions(tZQ8DefTaules& Tables, int /*Variant*/) {
    // Without this, a second call would append every table again. A column list that someone else
    // still holds through its shared_ptr outlives the clearing, but it is no longer the one in
    // Tables.
    Tables.clear();
    AddVLINI(Tables);
    AddVLACU(Tables);
    AddVLCNF(Tables);
    AddVLBAS(Tables);
    AddVLCOT(Tables);
    AddVLCTR(Tables);
    AddVLOCU(Tables);
    AddVLTCO(Tables);
    AddVLIRP(Tables);
    AddVLCON(Tables);
    AddVLNIV(Tables);
    AddVLEMP(Tables);
    AddVLPEI(Tables);
    AddVLTRA(Tables);
    AddVLVSL(Tables);
    AddVLAFI(Tables);
    AddVLABV(Tables);
    AddVLPER(Tables);
    AddVLINT(Tables);
    AddVLSAL(Tables);
    AddVLLBC(Tables);
    AddVLLCS(Tables);
    AddVLANX(Tables);
}
