// Settings documents in the settings table: a table python3-dbf wrote (file 20
// of company 01), TAG1 on C_IDENT built by our engine, documents read back by
// python3-dbf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <algorithm>
#include <string>

#include "ZQ7TAULAFixture.h"
#include "platform/rtl/Exceptions.h"
#include "platform/xml/XMLDoc.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/ZQ7IO.h"
#include "tests/RunCommand.h"

namespace {

// Each test starts with a table holding the single record OTRO, works on it through the settings
// functions and checks the outcome with a reader that shares no code with our engine.
class ZQ7IOTest : public ZQ7TAULAFixture {
protected:
  void SetUp() override {
    ZQ7TAULAFixture::SetUp();
    int st = -1;
    // Checked before the scripts are written, so a machine without the module takes the
    // missing-tool path instead of failing on the run below.
    RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) {
      SKIP_OR_FAIL_MISSING("python3-dbf missing");
    }
    ZQ7GLOB->Fitxers[20].Name = "VLXML";
    table_ = root_ + "/D/DATOS/VLXML01";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before the command below runs it.
    std::ofstream(root_ + "/w.py") << "import dbf, sys\n"
                                       "tb = dbf.Table(sys.argv[1], 'C_IDENT C(30); C_DATOS M', dbf_type='fp',"
                                       " codepage='cp1252')\n"
                                       "tb.open(dbf.READ_WRITE)\n"
                                       "tb.append(('OTRO', '<a/>'))\n"
                                       "tb.close()\n";
    RunCmd("/usr/bin/python3 " + root_ + "/w.py " + table_ + ".DBF 2>&1", &st);
    ASSERT_EQ(st, 0);
    TZQ7Taula* t = NewTable();
    t->SetSubdir("D:\\DATOS");
    t->SetTableName("VLXML01.DBF");
    t->SetExclusive(true);
    t->OpenWithRetry();
    t->TagDefinitions = {{"TAG1", "C_IDENT", "", false, false}};
    CreateIndexFile(t, "VLXML01.CDX");
    // The table was opened exclusively for the index build and must be closed before the settings
    // functions open it themselves.
    t->Close();
    tables_.clear();
  }
  // C_IDENT and C_DATOS of every record as python3-dbf reads them.
  std::string PythonDump() {
    // Prints one line per record, as identifier=document with the field padding stripped and a
    // leading * on deleted records.
    std::ofstream(root_ + "/r.py") << "import dbf, sys\n"
                                       "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                                       "for r in tb:\n"
                                       "    print(('*' if dbf.is_deleted(r) else '') + r.c_ident.strip() + '=' +"
                                       " r.c_datos.strip())\n"
                                       "tb.close()\n";
    // Starts as a failure, so only a status set by the run can pass the check. Stderr is merged
    // into the output so that a Python error shows in the message.
    int st = -1;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/r.py " + table_ + ".DBF 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  static TXMLDocument Doc(const std::string& text) {
    TXMLDocument d;
    d.LoadFromXML(text);
    return d;
  }
  static std::string Root(TXMLDocument& d) { return d.Doc().document_element().name(); }
  std::string table_;
};

// The first save appends a record; the second must find it by its identifier and replace the
// document. A second append would leave the old text in the dump, where the search for it would
// show.
TEST_F(ZQ7IOTest, SavingCreatesOneRecordAndSavingAgainReplacesItsDocument) {
  TXMLDocument a = Doc("<VALORES><C N=\"X\">1</C></VALORES>");
  SaveXmlSetting("VPREDEF_CLIENTES", a);
  std::string dump = PythonDump();
  EXPECT_NE(dump.find("VPREDEF_CLIENTES=<VALORES><C N=\"X\">1</C></VALORES>\n"), std::string::npos) << dump;
  TXMLDocument b = Doc("<OTROS/>");
  SaveXmlSetting("VPREDEF_CLIENTES", b);
  dump = PythonDump();
  EXPECT_EQ(dump.find("<C N="), std::string::npos) << dump;
  EXPECT_NE(dump.find("VPREDEF_CLIENTES=<OTROS/>\n"), std::string::npos) << dump;
  // Still two records: the one python3-dbf wrote and ours.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << dump;
  TXMLDocument back;
  ASSERT_TRUE(LoadXmlSetting("VPREDEF_CLIENTES", back));
  EXPECT_EQ(Root(back), "OTROS");
  TXMLDocument theirs;
  ASSERT_TRUE(LoadXmlSetting("OTRO", theirs));
  EXPECT_EQ(Root(theirs), "a");
}

// A failed load leaves the caller's document as it was, so keep still has the root MIO. Deleting
// marks the record rather than removing it, hence the * in the dump, and a marked record no longer
// loads.
TEST_F(ZQ7IOTest, UnknownIdentifiersLoadNothingAndDeleteNothing) {
  TXMLDocument keep = Doc("<MIO/>");
  EXPECT_FALSE(LoadXmlSetting("VPREDEF_NUNCA", keep));
  EXPECT_EQ(Root(keep), "MIO");
  const std::string before = PythonDump();
  DeleteXmlSetting("VPREDEF_NUNCA");
  EXPECT_EQ(PythonDump(), before);
  DeleteXmlSetting("OTRO");
  EXPECT_EQ(PythonDump(), "*OTRO=<a/>\n");
  EXPECT_FALSE(LoadXmlSetting("OTRO", keep));
}

// The key search matches prefixes; identifiers that begin alike stay apart.
TEST_F(ZQ7IOTest, AnIdentifierNeverAnswersForAnotherThatBeginsLikeIt) {
  // Only the longer identifier exists at first, so a bare prefix match for VPREDEF_A would land on
  // it.
  TXMLDocument ab = Doc("<AB/>");
  SaveXmlSetting("VPREDEF_AB", ab);
  TXMLDocument got = Doc("<NADA/>");
  EXPECT_FALSE(LoadXmlSetting("VPREDEF_A", got));
  EXPECT_EQ(Root(got), "NADA");
  DeleteXmlSetting("VPREDEF_A");
  TXMLDocument a = Doc("<A/>");
  // Has to append a second record; taking the prefix match for its own would overwrite the
  // document of VPREDEF_AB.
  SaveXmlSetting("VPREDEF_A", a);
  ASSERT_TRUE(LoadXmlSetting("VPREDEF_AB", got));
  EXPECT_EQ(Root(got), "AB");
  ASSERT_TRUE(LoadXmlSetting("VPREDEF_A", got));
  EXPECT_EQ(Root(got), "A");
  const std::string dump = PythonDump();
  EXPECT_NE(dump.find("VPREDEF_AB=<AB/>\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("VPREDEF_A=<A/>\n"), std::string::npos) << dump;
}

// A refused write is reported, never passed off as saved.
TEST_F(ZQ7IOTest, AnIdentifierLongerThanTheFieldIsRefusedWithoutWriting) {
  const std::string before = PythonDump();
  TXMLDocument d = Doc("<X/>");
  // C_IDENT is 30 characters wide, so 31 is the shortest length that does not fit.
  EXPECT_THROW(SaveXmlSetting(std::string(31, 'L'), d), Exception);
  EXPECT_EQ(PythonDump(), before);
}

}  // namespace
