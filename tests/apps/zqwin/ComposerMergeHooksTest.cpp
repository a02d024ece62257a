// The merge and the composer joined as the program joins them: a merged
// message handed to the composer's sending lands in the outbox (read back by
// python3-dbf) with its log entry, and a serial body with merge fields is
// filled for each recipient of a table written by python3-dbf, its "??"
// questions asked once for the run and its "?" ones for every record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/zqwin/ComposerMergeHooks.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7MAILT.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "tests/correspondence/SpoolFixture.h"
#include "xbase/ZQ7TAULA.h"

namespace {

class ComposerMerge : public SpoolFixture {
protected:
  void SetUp() override {
    SpoolFixture::SetUp();
    // FAIL returns from SetUp and the test body is not run, but TearDown still is; the base SetUp
    // has therefore already been called.
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
      FAIL() << "python3-dbf is missing: it writes the users' tables and reads ours";
    auto& g = *ZQ7GLOB;
    g.ProgramName = "VELMORA";
    g.ProgramCode = "WB";
    g.TablePrefix = "VL";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    // The number ends the table names: WBCRM in Fitxers[17] and 01 give WBCRM01.DBF, the log table
    // the first test creates.
    g.CompanyNumber = "01";
    g.UserLetter = 'Z';
    g.UserName = "Zoe";
    g.SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    g.OwnSpoolFolder = true;
    g.Fitxers[0].Name = "ZQ7US";
    g.Fitxers[17].Name = "WBCRM";
    // The folder has to exist before the tests' scripts create tables in it.
    ForceDirectories(root_ + "/C/KORVO/DATOS");
    InstallComposerMergeHooks();
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_E_MAIL C(60); "
           "U_S_SMTP C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_e_mail': 'zoe@korvo.test', 'u_s_smtp': 'localhost:1'})\n"
           "t.close()\n");
  }
  void TearDown() override {
    MergeSendCorrespondence = nullptr;
    MergeComposeMessageTo = nullptr;
    ComposerBodyMerge = nullptr;
    // A fresh object also drops the test's AskQuestions function.
    RtfMergeOutputs = TRtfMergeOutputs();
    ZQ7GLOB->Fitxers[17].Name.clear();
    SpoolFixture::TearDown();
  }
  // Each call overwrites p.py. ASSERT cannot be used in a function that returns a string, so a
  // failing script is recorded with EXPECT and its error text comes back as the result.
  std::string Python(const std::string& Script) {
    std::ofstream(root_ + "/p.py") << Script;
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/p.py 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  // "state|address|file|series|subject" per outbox row.
  std::vector<std::string> OutboxRows() {
    const std::string out = Python("import dbf\n"
                                   "t=dbf.Table('" + Native("TQSPOOL2.DBF") + "', codepage='cp1252')\n"
                                   "t.open()\n"
                                   "for r in t:\n"
                                   "    print('|'.join(str(r[f]).strip() for f in ('s_estado','s_telfax','s_fich',"
                                   "'s_grupo','s_asunto')))\n");
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    return rows;
  }
  // The merged fields' values in the message of outbox file File, in order.
  std::string FieldValues(const std::string& File) {
    // The pattern wants a brace after \fldrslt, as in "\fldrslt {Berta}", and takes the text up to
    // the next closing brace. A field still as Field() writes it, with XXXX and no inner brace, is
    // not listed.
    return Python("import re\n"
                  "d = open('" + Native(File) + "','rb').read()\n"
                  "print(','.join(v.decode('cp1252') for v in re.findall(rb'\\\\fldrslt \\{([^}]*)\\}', d)))\n");
  }
};

std::string Field(const std::string& Name) {
  return "{\\field{\\*\\fldinst MERGEFIELD \"" + Name + "\" }{\\fldrslt XXXX}}";
}

TEST_F(ComposerMerge, AMergedMessageIsQueuedAndLogged) {
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF', "
         "'X_NUMERO N(8,0); X_FECHA_I D; X_HORA_I C(4); X_FECHA_F D; X_HORA_F C(4); "
         "X_USUARIO C(1); X_TIP_DEST C(1); X_NUM_DEST N(8,0); X_TAREA C(1); X_STATUS C(1); "
         "X_ASUNTO C(60); X_FECHA_R D; X_HORA_R C(4); X_DETALLE M BINARY', dbf_type='vfp', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.close()\n");
  ASSERT_TRUE(MergeSendCorrespondence);
  ASSERT_TRUE(MergeComposeMessageTo) << "the merge's mode 6 opens the composer";
  // All three messages must be queued, but just the first is logged: the second has Log off, and
  // the third asks for a log entry without a table prefix.
  struct Case {
    const char *Prefix, *Number, *EMail, *Subject;
    bool Log;
  } cases[] = {
      {"WBCLI", "42", "ana@soler.test", "Oferta de enero", true},
      {"WBCLI", "43", "pau@soler.test", "Sin registro", false},
      {"", "44", "eva@soler.test", "Sin tabla", true},
  };
  for (const Case& k : cases) {
    tRTFMerge m;
    m.Numero = k.Number;
    m.Empresa = "Ferreteria Soler";
    m.Persona = "Ana";
    m.EMail = k.EMail;
    m.Asunto = k.Subject;
    m.Texto = PlainTextToRtfDocument("Hola Ana");
    m.GrabarCRM = k.Log;
    TMergeDispatch d;
    d.TablePrefix = k.Prefix;
    EXPECT_TRUE(MergeSendCorrespondence(m, d)) << k.Subject;
  }
  const std::vector<std::string> rows = OutboxRows();
  ASSERT_EQ(rows.size(), 3u);
  // "A|" is 2 characters, the address 14 and the bar 1, so the file name starts at 17, where the
  // substr below picks it up.
  EXPECT_EQ(rows[0].substr(0, 17), "A|ana@soler.test|");
  EXPECT_EQ(rows[2].substr(rows[2].size() - 12), "|0|Sin tabla");
  const std::string file = rows[0].substr(17, rows[0].find('|', 17) - 17);
  // The script undoes the memo's byte escapes before inflating it: EC 01 stands for 1A, and EC 02
  // for EC. The order matters. An original EC 01 is stored as EC 02 01; replacing EC 02 first
  // would produce EC 01, which the other step would then turn into 1A. After the header, the entry
  // must end with the exact bytes of the outbox file.
  const std::string log = Python(
      "import dbf, zlib\n"
      "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF')\n"
      "t.open()\n"
      "for r in t:\n"
      "    d = bytes(r.x_detalle or b'').replace(b'\\xec\\x01', b'\\x1a').replace(b'\\xec\\x02', b'\\xec')\n"
      "    d = zlib.decompress(d)\n"
      "    spool = open('" + Native(file) + "', 'rb').read()\n"
      "    print(int(r.x_numero), r.x_tip_dest, int(r.x_num_dest), r.x_asunto.strip(), r.x_usuario,\n"
      "          d.split(b'<\\\\DefDatSpl1.0>')[0].decode('cp1252'), d.endswith(spool))\n");
  EXPECT_EQ(log,
            "1 C 42 Oferta de enero Z <DefDatSpl1.0><EmpresaDst>Ferreteria Soler<\\EmpresaDst><PersonaDst>Ana"
            "<\\PersonaDst><MedioEnvio>eMail<\\MedioEnvio><eMailFax>ana@soler.test<\\eMailFax> True\n");
}

TEST_F(ComposerMerge, ASerialBodyIsMergedPerRecipientWithItsQuestions) {
  // With the VALENCIA condition used below, company 2 drops out and company 5 has no address, so
  // 1, 3 and 4 are sent, in that order.
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLEMP01.DBF', 'E_NUMERO N(5,0); E_NOMBRE C(30); "
         "E_REPNOMBR C(30); E_E_MAIL C(60); E_TELEFAX C(14); E_PROVINC C(20); E_IDIOMA N(2,0)', "
         "dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for r in [(1,'Fruites Roca SL','Berta','berta@roca.cat','','VALENCIA',1),\n"
         "          (2,'Vila i Fills','Pere','pere@vila.cat','','BARCELONA',2),\n"
         "          (3,'Tallers Mas','Joan','joan@mas.cat','','VALENCIA',1),\n"
         "          (4,'Forn Sala','Marta','marta@sala.cat','','VALENCIA',1),\n"
         "          (5,'Sense Correu','Nil','','','VALENCIA',1)]:\n"
         "    t.append(r)\n"
         "t.close()\n");
  struct Case {
    const char* Body;
    int Asked;  // times the questions were shown; the recipient without address is asked none
  } cases[] = {
      {"Hola 0030E_REPNOMBR, ref 0010REF??", 1},
      {"Hola 0030E_REPNOMBR, ref 0010REF??, nota 0010NOTA?", 3},
      {"Hola 0030E_REPNOMBR", 0},
  };
  for (const Case& k : cases) {
    int asked = 0;
    // Set again in every pass because it refers to that pass's asked. An answer reads Q, the call,
    // a dot and the question's index: in the second case call 1 gives Q1.0 and Q1.1, and call 3
    // keeps the first, now marked with "*", and gives Q3.1.
    RtfMergeOutputs.AskQuestions = [&asked](tRTFMerge&, const TRtfDocument&, std::vector<std::string>& A) {
      ++asked;
      // the person types into this record's questions; answers kept for the run stay
      for (size_t i = 0; i < A.size(); ++i)
        if (A[i].substr(0, 1) != "*") A[i] = "-Q" + std::to_string(asked) + "." + std::to_string(i);
      return true;
    };
    std::string body = k.Body;
    for (const char* f : {"0030E_REPNOMBR", "0010REF??", "0010NOTA?"})
      body = StringReplace(body, f, Field(f), rfReplaceAll);
    TCorrespondence c;
    c.Subject = "Campanya";
    c.Body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard " + body + "\\par}";
    TZQ7Taula data(nullptr);
    data.ServerSide = false;
    data.SetSubdir("C:\\KORVO\\DATOS\\");
    data.SetTableName("VLEMP01.DBF");
    data.OpenWithRetry();
    const TSerialOutcome out = SendSerialRun(data, "VLEMP", "E_PROVINC = \"VALENCIA\"", "", c);
    data.Close();
    EXPECT_EQ(out.Sent, 3) << k.Body;
    ASSERT_EQ(out.PassedOver.size(), 1u) << k.Body;
    // The text is cut before the accented letter, so the match does not depend on its encoding.
    EXPECT_NE(out.PassedOver[0].find("5 Sense Correu: sin direcci"), std::string::npos) << out.PassedOver[0];
    EXPECT_EQ(asked, k.Asked) << k.Body;
  }
  const std::vector<std::string> rows = OutboxRows();
  ASSERT_EQ(rows.size(), 9u);
  std::vector<std::string> files;
  // Searching from index 2 skips the bar after the one-letter state and finds the one that ends
  // the address; the next 11 characters are the file name.
  for (const std::string& r : rows) files.push_back(r.substr(r.find('|', 2) + 1, 11));
  EXPECT_NE(files[0], files[1]) << "each recipient's own text has its own file";
  EXPECT_EQ(FieldValues(files[0]), "Berta,Q1.0\n");
  EXPECT_EQ(FieldValues(files[1]), "Joan,Q1.0\n");
  EXPECT_EQ(FieldValues(files[2]), "Marta,Q1.0\n");
  // Rows 0 to 2 belong to the first case, 3 to 5 to the second and 6 to 8 to the third, each in
  // the order Berta, Joan, Marta.
  EXPECT_EQ(FieldValues(files[3]), "Berta,Q1.0,Q1.1\n");
  EXPECT_EQ(FieldValues(files[5]), "Marta,Q1.0,Q3.1\n") << "the once-asked answer serves the run";
  EXPECT_EQ(FieldValues(files[8]), "Marta\n");

  // cancelled questions stop the run where they were
  RtfMergeOutputs.AskQuestions = [](tRTFMerge&, const TRtfDocument&, std::vector<std::string>&) { return false; };
  TCorrespondence c;
  c.Body = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard " + Field("0010NOTA?") + "\\par}";
  TZQ7Taula data(nullptr);
  data.ServerSide = false;
  data.SetSubdir("C:\\KORVO\\DATOS\\");
  data.SetTableName("VLEMP01.DBF");
  data.OpenWithRetry();
  // The empty condition leaves the whole table in the run, yet the first refusal ends it: nothing
  // is sent and the outbox keeps its 9 rows.
  const TSerialOutcome out = SendSerialRun(data, "VLEMP", "", "", c);
  data.Close();
  EXPECT_TRUE(out.Stopped);
  EXPECT_EQ(out.Sent, 0);
  EXPECT_EQ(OutboxRows().size(), 9u);
}

}  // namespace
