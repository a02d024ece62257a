// The recipients tables of each product, their field maps, notes fields and
// related tables, and the hook lines, as tables of cases.
#include <gtest/gtest.h>

#include "core/ZQ7VGLOB.h"
#include "correspondence/RecipientTables.h"
#include "xbase/CampoDefs.h"

// Names are matched with their case: "mundar" gets kind 2, as the unknown OTRO does, and not the 0
// of "MUNDAR". Prospects adds WBPCL for kinds 0 and 2, while kind 8 lists it either way.
TEST(RecipientTables, ProductKindsAndTheirTables) {
  struct Case {
    const char* Program;
    int Kind;
    bool Prospects;
    std::vector<std::string> Tables;
  } cases[] = {
      {"MUNDAR", 0, true, {"WBCLI", "WBPRO", "WBVEN", "WBPCL"}},
      {"MUNDAR", 0, false, {"WBCLI", "WBPRO", "WBVEN"}},
      {"NORBELA", 8, false, {"WBCLI", "PDUSP", "WBPCL"}},
      {"NORBELA", 8, true, {"WBCLI", "PDUSP", "WBPCL"}},
      {"PALOSKI", 1, false, {"WBCLI", "WBVEN"}},
      {"OTRO", 2, true, {"WBCLI", "WBVEN", "WBPCL"}},
      {"BRISEL", 3, false, {"BXSBC"}},
      {"VASTILON", 3, false, {"BXSBC"}},
      {"LUMERA", 4, false, {"YRCOP", "YRSBC"}},
      {"VELMORA", 5, false, {"VLEMP", "VLTRA", "VLPER"}},
      {"QUENDI", 6, false, {"UWCLI", "UWAGE", "UWVEN"}},
      {"ROSTEL", 6, false, {"UWCLI", "UWAGE", "UWVEN"}},
      {"DRAVONE", 7, false, {"KTEMP"}},
      {"mundar", 2, false, {"WBCLI", "WBVEN"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProductKind(c.Program), c.Kind) << c.Program;
    EXPECT_EQ(ProductRecipientTables(ProductKind(c.Program), c.Prospects), c.Tables) << c.Program;
  }
  // Kind 9 has no list of its own here: the table comes from the third argument and is returned
  // untouched, its trailing blank included.
  EXPECT_EQ(ProductKind("KIRVOS"), 9);
  EXPECT_EQ(ProductRecipientTables(9, false, "KRCLI.DBF "), std::vector<std::string>{"KRCLI.DBF"});
}

// The nine names stand in the member order of TRecipientFields, and an empty one marks something
// the table has no field for. The prefix must match exactly, so "wbcli" gets the same empty map as
// an unknown table.
TEST(RecipientTables, FixedFieldMaps) {
  struct Case {
    const char* Prefix;
    TRecipientFields Fields;
  } cases[] = {
      {"WBCLI", {"C_NUMERO", "C_EMPRESA", "C_PERSONA", "C_E_MAIL", "C_TELEFAX", "C_DOMICIL", "C_LOCALID", "C_PAIS", "C_IDIOMA"}},
      {"WBVEN", {"V_NUMERO", "V_NOMBRE", "", "V_E_MAIL", "V_TELEFAX", "V_DOMICIL", "V_LOCALID", "V_PAIS", "V_IDIOMA"}},
      {"WBPRO", {"P_NUMERO", "P_EMPRESA", "P_PERSONA", "P_E_MAIL", "P_TELEFAX", "P_DOMICIL", "P_LOCALID", "", "P_IDIOMA"}},
      {"YRCOP", {"P_NUMERO", "P_NOMBRE", "P_NOM_ENV", "P_E_MAIL", "", "P_DOM_ENV", "P_LOC_ENV", "P_PAIS", "P_IDIOMA"}},
      {"KTEMP", {"E_NUMERO", "E_NOMBRE", "E_PERSONA", "E_E_MAIL", "E_TELEFAX", "E_DOMICIL", "E_LOCALID", "E_NOM_PAIS", "E_IDIOMA"}},
      {"VLTRA", {"T_NUMERO", "T_NOMBRE", "", "T_E_MAIL", "", "T_DOMICILI", "T_LOCALIDA", "", "T_IDIOMA"}},
      {"PDUSP", {"NUM_USUAR", "EMP_USUAR", "NOM_USUAR", "E_M_USUAR", "FAX_USUAR", "DOM_USUAR", "LOC_USUAR", "", "IDI_USUAR"}},
      {"wbcli", {}},
      {"XXXXX", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedRecipientFields(c.Prefix), c.Fields) << c.Prefix;
}

// The first two fields are taken by position, whatever their names: "N" and "C" serve as well as
// K_NUM and K_NOMBRE. The others go by name, and in the second case, which has no mail field,
// TELEFAX and K_DOMICIL are not picked up either. K_PAIS of 14 is passed over, while K_NOM_PAIS of
// 30 is taken.
TEST(RecipientTables, FieldsRecognisedByName) {
  struct Case {
    std::vector<TFieldShape> Fields;
    TRecipientFields Expected;
  } cases[] = {
      {{{"K_NUM", 6}, {"K_NOMBRE", 40}, {"E_MAIL", 60}, {"TELEFAX", 20}},
       {"K_NUM", "K_NOMBRE", "", "E_MAIL", "TELEFAX", "", "", "", ""}},
      {{{"K_NUM", 6}, {"K_NOMBRE", 40}, {"TELEFAX", 20}, {"K_DOMICIL", 40}}, {"K_NUM", "K_NOMBRE"}},
      {{{"K_NUM", 6}, {"K_NOMBRE", 40}, {"K_E_MAIL", 60}, {"K_PAIS", 14}}, {"K_NUM", "K_NOMBRE", "", "K_E_MAIL"}},
      {{{"K_NUM", 6}, {"K_NOMBRE", 40}, {"K_E_MAIL", 60}, {"K_NOM_PAIS", 30}, {"K_PERSONA", 30}, {"K_LOC_ENV", 30},
        {"K_DOM_LAB", 40}, {"K_IDIOMA", 1}, {"FAX", 20}},
       {"K_NUM", "K_NOMBRE", "K_PERSONA", "K_E_MAIL", "FAX", "K_DOM_LAB", "K_LOC_ENV", "K_NOM_PAIS", "K_IDIOMA"}},
      // later fields of the same attribute take its place
      {{{"N", 6}, {"C", 40}, {"MAIL", 60}, {"EMAIL", 60}}, {"N", "C", "", "EMAIL"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RecognisedRecipientFields(c.Fields), c.Expected) << c.Fields.size();
}

// The field depends on both table and version. WBCLI changes from C_OBSERVAC to C_COMENTAR between
// 03.C and 03.D, and an empty version counts as an old one. WBPCL has no notes field before 03.D.
TEST(RecipientTables, NotesFieldsByDataVersion) {
  struct Case {
    const char *Table, *Version, *Field;
  } cases[] = {
      {"WBCLI", "03.D", "C_COMENTAR"}, {"WBCLI", "03.C", "C_OBSERVAC"}, {"WBCLI", "", "C_OBSERVAC"},
      {"WBPCL", "03.C", ""},           {"WBPCL", "03.D", "C_COMENTAR"}, {"WBVEN", "04.A", "V_COMENTAR"},
      {"VLEMP", "04.A", "E_COMENTAR"}, {"PDUSP", "", ""},               {"OBSERVAC", "", "COMENTAR"},
      {"ZZZZZ", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RecipientNotesField(c.Table, c.Version), c.Field) << c.Table << " " << c.Version;
}

TEST(RecipientTables, RelatedTablesAndHookLines) {
  // A zero kept as a one-byte std::string survives the joining below, where a zero written inside
  // a literal would end the text there.
  const std::string zero(1, '\0');
  struct Case {
    const char *Code, *Chosen, *Related;
    std::string Link;
  } cases[] = {
      {"WB", "WBCLI", "WBVEN", "WBVEN" + zero + "TAG1" + zero + "V_NUMERO" + zero + "C_NUM_VEN"},
      {"WB", "WBPCL", "WBVEN", "WBVEN" + zero + "TAG1" + zero + "V_NUMERO" + zero + "C_NUM_VEN"},
      {"UW", "UWAGE", "UWVEN", "UWVEN" + zero + "TAG1" + zero + "V_NUMERO" + zero + "A_NUM_VEN"},
      {"VL", "VLPER", "VLEMP", "VLEMP" + zero + "TAG1" + zero + "E_NUMERO" + zero + "P_NUMEMP"},
      {"YR", "YRCOP", "YRSBC", "YRSBC" + zero + "TAG3" + zero + "S_PROPIET" + zero + "P_NUMERO"},
      {"WB", "WBPRO", "", ""},
      {"KX", "WBCLI", "", ""},
  };
  // Code and chosen table must both fit: WBCLI has WBVEN under WB but nothing under KX. With no
  // related table, both the name and the link are empty.
  for (const Case& c : cases) {
    const TRelatedTable r = ProductRelatedTable(c.Code, c.Chosen);
    EXPECT_EQ(r.Table, c.Related) << c.Chosen;
    EXPECT_EQ(r.Link, c.Link) << c.Chosen;
  }
  // Two leading digits give way to the program code, so "12ABC" becomes "VL" + "ABC" and the
  // digits serve as the send code. A name starting with letters stays whole, and its code is what
  // follows the first two.
  EXPECT_EQ(HookTableOf("12ABC", "VL"), "VLABC");
  EXPECT_EQ(HookCodeOf("12ABC"), "12");
  EXPECT_EQ(HookTableOf("WBXYZ", "VL"), "WBXYZ");
  EXPECT_EQ(HookCodeOf("WBXYZ"), "XYZ");
}

// The address picker labels the record's own address with the caption its
// file definition gives the field; a field or a table without one keeps its name.
TEST(RecipientTables, FieldCaptionsFromTheFileDefinition) {
  InitZQ7GLOB();
  ZQ7GLOB->ProgramName = "VELMORA";
  ZQ7GLOB->SetProgramCode("VL");
  // This is a reference into the global table, so what is set here stays there until the last line
  // puts an empty entry back.
  ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[30];
  entry.Name = "VLEMP";
  entry.FieldDefs = std::make_shared<TCampoDefs>();
  // The order of adding gives the field numbers from 0, so E_E_MAIL is field 1, the one the hook
  // below answers for.
  entry.FieldDefs->Add("E_NUMERO", 5, 0, 0);
  entry.FieldDefs->Add("E_E_MAIL", 60, 0, 0);
  entry.FieldDefs->Add("E_TELEFAX", 14, 0, 0);
  // The hook is global too; it is kept here to be put back after the cases.
  const auto saved = FieldCaptionHook;
  // The caption comes with blanks around it, which the expected texts lack, so the trimming is
  // tested as well. "otro" would show up if the lookup passed any entry other than 30.
  FieldCaptionHook = [](int File, int Field) -> std::string {
    if (File != 30) return "otro";
    return Field == 1 ? " Correo electr\xF3nico " : "";
  };
  const struct {
    const char* Table;
    const char* Field;
    const char* Want;
  } cases[] = {
      {"VLEMP01", "E_E_MAIL", "Correo electr\xF3nico"},
      {"VLEMP", "E_E_MAIL", "Correo electr\xF3nico"},
      {"VLEMP01", "E_TELEFAX", "E_TELEFAX"},  // no caption in the definition
      {"VLEMP01", "E_NOHAY", "E_NOHAY"},      // not in the definition
      {"XXTAB01", "X_MAIL", "X_MAIL"},        // no file definition at all
      {"VLEMP01", "", ""},
  };
  // VLEMP01 has to find the entry named VLEMP. EXPECT lets the loop go on after a failure, so the
  // two lines that restore the globals are still reached.
  for (const auto& c : cases) EXPECT_EQ(RecipientFieldCaption(c.Table, c.Field), c.Want) << c.Table << " " << c.Field;
  FieldCaptionHook = saved;
  entry = ZQ7DefFitx{};
}
