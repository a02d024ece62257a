/*
 * Works out which recipient tables a product uses and what their fields are called, mostly by
 * searching constant tables for an exact name. ProductKind turns the program name into a number,
 * and ProductRecipientTables turns such a number into table names. The field names of a table come
 * from FieldMap, or for program code KX from the fields of the table itself. In the lookups by
 * table name an unknown name is no error but gives an empty result. RecipientFieldNames and
 * RecipientFieldCaption also depend on the global ZQ7GLOB.
 */
#include "correspondence/RecipientTables.h"

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataVersion.h"
#include "xbase/ZQ7TAULA.h"

namespace {

struct TMapRow {
  const char* Prefix;
  TRecipientFields Fields;
};

// The names of a row fill TRecipientFields by position, Number first and Language last, so
// changing the order of the members there shifts every row here. An empty string marks an
// attribute the table lacks, such as the country of WBPRO.
const TMapRow FieldMap[] = {
    {"WBCLI", {"C_NUMERO", "C_EMPRESA", "C_PERSONA", "C_E_MAIL", "C_TELEFAX", "C_DOMICIL", "C_LOCALID", "C_PAIS", "C_IDIOMA"}},
    {"WBPCL", {"C_NUMERO", "C_EMPRESA", "C_PERSONA", "C_E_MAIL", "C_TELEFAX", "C_DOMICIL", "C_LOCALID", "C_PAIS", "C_IDIOMA"}},
    {"WBPRO", {"P_NUMERO", "P_EMPRESA", "P_PERSONA", "P_E_MAIL", "P_TELEFAX", "P_DOMICIL", "P_LOCALID", "", "P_IDIOMA"}},
    {"WBVEN", {"V_NUMERO", "V_NOMBRE", "", "V_E_MAIL", "V_TELEFAX", "V_DOMICIL", "V_LOCALID", "V_PAIS", "V_IDIOMA"}},
    {"WB347", {"F_NUMERO", "F_EMPRESA", "F_PERSONA", "F_E_MAIL", "F_TELEFAX", "F_DOMICIL", "F_LOCALID", "F_PAIS", "F_IDIOMA"}},
    {"UWCLI", {"C_NUMERO", "C_NOMBRE", "", "C_E_MAIL", "C_TELEFAX", "C_DOMICIL", "C_LOCALID", "C_PAIS", "C_IDIOMA"}},
    {"UWAGE", {"A_NUMERO", "A_NOMBRE", "A_PERSONA", "A_E_MAIL", "A_TELEFAX", "A_DOMICIL", "A_LOCALID", "A_PAIS", "A_IDIOMA"}},
    {"UWVEN", {"V_NUMERO", "V_NOMBRE", "V_PERSONA", "V_E_MAIL", "V_TELEFAX", "V_DOMICIL", "V_LOCALID", "V_PAIS", "V_IDIOMA"}},
    {"YRCOP", {"P_NUMERO", "P_NOMBRE", "P_NOM_ENV", "P_E_MAIL", "", "P_DOM_ENV", "P_LOC_ENV", "P_PAIS", "P_IDIOMA"}},
    {"YRSBC", {"S_NUMERO", "S_CONCEPTO", "S_PERSONA", "S_E_MAIL", "S_TELEFAX", "S_DOMICIL", "S_LOCALID", "S_PAIS", "S_IDIOMA"}},
    {"VLEMP", {"E_NUMERO", "E_NOMBRE", "E_REPNOMBR", "E_E_MAIL", "E_TELEFAX", "E_DOM_LAB", "E_LOC_LAB", "", "E_IDIOMA"}},
    {"VLTRA", {"T_NUMERO", "T_NOMBRE", "", "T_E_MAIL", "", "T_DOMICILI", "T_LOCALIDA", "", "T_IDIOMA"}},
    {"VLPER", {"P_NUMERO", "P_NOMBRE", "", "P_E_MAIL", "P_TELEFAX", "P_DOMICIL", "P_LOCALIDA", "", "P_IDIOMA"}},
    {"VL145", {"F_NUMERO", "F_EMPRESA", "F_PERSONA", "F_E_MAIL", "F_TELEFAX", "F_DOMICIL", "F_LOCALID", "", "F_IDIOMA"}},
    {"BXSBC", {"S_NUMERO", "S_CONCEPTO", "S_PERSONA", "S_E_MAIL", "S_TELEFAX", "S_DOMICIL", "S_LOCALID", "S_PAIS", "S_IDIOMA"}},
    {"KTEMP", {"E_NUMERO", "E_NOMBRE", "E_PERSONA", "E_E_MAIL", "E_TELEFAX", "E_DOMICIL", "E_LOCALID", "E_NOM_PAIS", "E_IDIOMA"}},
    {"PDUSP", {"NUM_USUAR", "EMP_USUAR", "NOM_USUAR", "E_M_USUAR", "FAX_USUAR", "DOM_USUAR", "LOC_USUAR", "", "IDI_USUAR"}},
};

// RecipientNotesField reaches the rows ending in "_D" by adding that suffix to a WB name. WBPCL
// stands here only with the suffix, so its plain name finds nothing. The empty field of PDUSP
// gives the same answer as a missing row.
const char* const NotesFields[][2] = {
    {"WBCLI", "C_OBSERVAC"},   {"WBPRO", "P_OBSERVAC"},   {"WBVEN", "V_OBSERVAC"},   {"WBCLI_D", "C_COMENTAR"},
    {"WBPCL_D", "C_COMENTAR"}, {"WBPRO_D", "P_COMENTAR"}, {"WBVEN_D", "V_COMENTAR"}, {"UWCLI", "C_OBSERVAC"},
    {"UWAGE", "A_OBSERVAC"},   {"UWVEN", "V_OBSERVAC"},   {"YRCOP", "P_OBSERVAC"},   {"YRSBC", "S_OBSERVAC"},
    {"VLEMP", "E_COMENTAR"},   {"VLTRA", "T_COMENTAR"},   {"VLPER", "P_COMENTAR"},   {"BXSBC", "S_COMENTAR"},
    {"KTEMP", "E_COMENTAR"},   {"PDUSP", ""},             {"OBSERVAC", "COMENTAR"},
};

// A part may stand anywhere in the name, and letter case counts.
bool Has(const std::string& Name, std::initializer_list<const char*> Parts) {
  for (const char* p : Parts)
    if (Name.find(p) != std::string::npos) return true;
  return false;
}

bool NewerThan03C(const std::string& Version) { return VersionLess("03.C", Version); }

}  // namespace

int ProductKind(const std::string& ProgramName) {
  static const std::pair<const char*, int> kinds[] = {{"BRISEL", 3}, {"VASTILON", 3}, {"VELMORA", 5}, {"LUMERA", 4},
                                                      {"QUENDI", 6}, {"ROSTEL", 6},   {"DRAVONE", 7}, {"NORBELA", 8},
                                                      {"MUNDAR", 0}, {"KIRVOS", 9},   {"PALOSKI", 1}};
  // The comparison is by characters and case: "LUMERA" gives 4, while "Lumera" falls through to 2.
  for (const auto& k : kinds)
    if (ProgramName == k.first) return k.second;
  return 2;
}

TRecipientFields FixedRecipientFields(const std::string& Prefix) {
  // The whole name must match, so "WBCLI_D" does not find the row of WBCLI.
  for (const TMapRow& row : FieldMap)
    if (Prefix == row.Prefix) return row.Fields;
  return {};
}

// Each field is tested against the attributes in a fixed order and the first match takes it; when
// two fields match the same attribute, the later one replaces the earlier. A PAIS field of size 14
// or less is passed over as country.
TRecipientFields RecognisedRecipientFields(const std::vector<TFieldShape>& Fields) {
  TRecipientFields r;
  for (size_t i = 0; i < Fields.size(); ++i) {
    const std::string& n = Fields[i].Name;
    // The first two fields are taken by position and never tested by name, so an e-mail field
    // standing there would not count as one.
    if (i == 0) r.Number = n;
    else if (i == 1) r.Company = n;
    else if (Has(n, {"_PERSONA", "_NOM_ENV", "_REPNOMBR", "NOM_USUAR"})) r.Person = n;
    else if (Has(n, {"_DOMICIL", "_DOM_ENV", "_DOM_LAB", "DOM_USUAR"})) r.Address = n;
    else if (Has(n, {"_LOCALID", "_LOC_ENV", "_LOC_LAB", "LOC_USUAR"})) r.Locality = n;
    else if (Has(n, {"PAIS"}) && Fields[i].Size > 14) r.Country = n;
    else if (Has(n, {"_TELEFAX", "FAX_USUAR"}) || n == "FAX" || n == "TELEFAX") r.Fax = n;
    else if (Has(n, {"_E_MAIL", "E_M_USUAR"}) || n == "MAIL" || n == "EMAIL" || n == "E_MAIL") r.EMail = n;
    else if (Has(n, {"_IDIOMA", "IDI_USUAR"})) r.Language = n;
  }
  // Without an e-mail field the other matches are dropped too, even a fax, so
  // RecipientFileHasAddress is false for such a table.
  if (Trim(r.EMail).empty()) {
    TRecipientFields kept;
    kept.Number = r.Number;
    kept.Company = r.Company;
    r = kept;
  }
  return r;
}

TRecipientFields RecipientFieldNames(const std::string& Prefix) {
  if (ZQ7GLOB->ProgramCode != "KX") return FixedRecipientFields(Prefix);
  std::vector<TFieldShape> shapes;
  // Finding the file number or reaching the table may throw for an unknown prefix; the caller then
  // gets nine empty names instead of the exception.
  try {
    TZQ7Taula& t = SharedFileTable(FileNumberOfName(Prefix));
    const TFields& fields = t.Fields();
    for (int i = 0; i < fields.Count(); ++i) shapes.push_back({fields[i]->FieldName, fields[i]->Size});
  } catch (const std::exception&) {
    // a prefix without a definition or table gives no names
    return {};
  }
  return RecognisedRecipientFields(shapes);
}

bool RecipientFileHasAddress(const std::string& Prefix) {
  const TRecipientFields f = RecipientFieldNames(Prefix);
  return !Trim(f.EMail).empty() || !Trim(f.Fax).empty();
}

std::string NotesFieldOfName(const std::string& TableName) {
  for (const auto& row : NotesFields)
    if (TableName == row[0]) return row[1];
  return {};
}

std::string RecipientNotesField(const std::string& TableName, const std::string& CompanyDataVersion) {
  std::string name = TableName;
  // Only WB names take the suffix, and an empty version leaves the plain name. With newer data
  // WBCLI becomes WBCLI_D, whose field is C_COMENTAR instead of C_OBSERVAC.
  if (name.rfind("WB", 0) == 0 && !CompanyDataVersion.empty() && NewerThan03C(CompanyDataVersion)) name += "_D";
  return NotesFieldOfName(name);
}

std::vector<std::string> ProductRecipientTables(int Kind, bool WithProspects, const std::string& DataFileName) {
  switch (Kind) {
    case 0:
      if (WithProspects) return {"WBCLI", "WBPRO", "WBVEN", "WBPCL"};
      return {"WBCLI", "WBPRO", "WBVEN"};
    case 1:
    case 2:
      if (WithProspects) return {"WBCLI", "WBVEN", "WBPCL"};
      return {"WBCLI", "WBVEN"};
    case 3: return {"BXSBC"};
    case 4: return {"YRCOP", "YRSBC"};
    case 5: return {"VLEMP", "VLTRA", "VLPER"};
    case 6: return {"UWCLI", "UWAGE", "UWVEN"};
    case 7: return {"KTEMP"};
    // WBPCL belongs to this kind whatever WithProspects says, unlike kinds 0 to 2.
    case 8: return {"WBCLI", "PDUSP", "WBPCL"};
    case 9:
      // A blank file name gives no tables at all, so the list never holds an empty name.
      if (Trim(DataFileName).empty()) return {};
      return {Trim(DataFileName)};
    default: return {};
  }
}

TRelatedTable ProductRelatedTable(const std::string& ProgramCode, const std::string& ChosenTable) {
  struct Row {
    const char *Code, *Chosen, *Related, *Tag, *Key, *Field;
  };
  static const Row rows[] = {
      {"WB", "WBCLI", "WBVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"}, {"WB", "WBPCL", "WBVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"},
      {"UW", "UWCLI", "UWVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"}, {"UW", "UWAGE", "UWVEN", "TAG1", "V_NUMERO", "A_NUM_VEN"},
      {"VL", "VLTRA", "VLEMP", "TAG1", "E_NUMERO", "T_NUMEMP"},  {"VL", "VLPER", "VLEMP", "TAG1", "E_NUMERO", "P_NUMEMP"},
      {"YR", "YRSBC", "YRCOP", "TAG1", "P_NUMERO", "S_PROPIET"}, {"YR", "YRCOP", "YRSBC", "TAG3", "S_PROPIET", "P_NUMERO"},
  };
  // The zero characters are added one by one as char values, because a C string literal would end
  // at the first of them. UWCLI under UW gives UWVEN, TAG1, V_NUMERO and C_NUM_VEN, joined by
  // three zeros; its size counts them, but c_str() read as a C string shows only UWVEN.
  for (const Row& r : rows)
    if (ProgramCode == r.Code && ChosenTable == r.Chosen)
      return {r.Related, std::string(r.Related) + '\0' + r.Tag + '\0' + r.Key + '\0' + r.Field};
  return {};
}

int FieldOrdinal(const TDataSet& DataSet, const std::string& Name) {
  const TFields& fields = DataSet.Fields();
  // Positions start at 1 so that 0 is free to mean not found.
  for (int i = 0; i < fields.Count(); ++i)
    if (SameText(fields[i]->FieldName, Name)) return i + 1;
  return 0;
}

std::string HookTableOf(const std::string& Line, const std::string& ProgramCode) {
  // A leading digit means two characters of group code followed by three of table name: "07CLI"
  // under WB gives "WBCLI". The min keeps substr from throwing on a line of one character, which
  // gives the program code alone.
  if (!Line.empty() && Line[0] >= '0' && Line[0] <= '9') return ProgramCode + Line.substr(std::min<size_t>(2, Line.size()), 3);
  return Line;
}

std::string HookCodeOf(const std::string& Line) {
  // This is the other half of HookTableOf: "07CLI" gives "07", while the full table name "WBCLI"
  // gives "CLI". A name of two characters or fewer has no code.
  if (!Line.empty() && Line[0] >= '0' && Line[0] <= '9') return Line.substr(0, 2);
  return Line.size() > 2 ? Line.substr(2, 3) : std::string();
}

std::string RecipientFieldCaption(const std::string& TableName, const std::string& FieldName) {
  if (FieldName.empty()) return {};
  try {
    const int number = FileNumberOfName(TableName);
    // The number is checked against the array bounds before it indexes Fitxers, and an empty hook
    // is not called, since calling an empty std::function throws.
    if (number >= 0 && number < static_cast<int>(ZQ7FitxersCount) && FieldCaptionHook) {
      const auto& defs = ZQ7GLOB->Fitxers[static_cast<size_t>(number)].FieldDefs;
      const int index = defs ? defs->IndexOf(FieldName) : -1;
      if (index >= 0) {
        const std::string caption = Trim(FieldCaptionHook(number, index));
        // A blank caption counts as none, so the user still sees the field's name.
        if (!caption.empty()) return caption;
      }
    }
  } catch (const std::exception&) {
    // a table without a file definition shows the field's name
  }
  return FieldName;
}
