// The composer's dispatch into a shared outbox (the user's record names a
// spool folder, so nothing is sent from here): one message, the recipients
// it passes over and says why, a serial run over a recipients table written
// by python3-dbf with a condition, the send groups table read back by
// python3-dbf, and "mailto:" links.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "SpoolFixture.h"
#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7MAILI.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/ZQ7SPOOL.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// FAIL() ends in a return, so this works only directly in the body of a void function such as a
// test; inside Python() or OutboxRows() it would not compile. The do/while (0) makes it one
// statement that takes its semicolon. A machine without the module gets a failed test, not a
// skipped one.
#define REQUIRE_PYTHON_DBF()                                                                                  \
  do {                                                                                                        \
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)                                 \
      FAIL() << "python3-dbf is missing: it writes the users' tables and reads ours";                         \
  } while (0)

// Python stands on both sides of the code under test: it writes the input tables beforehand and
// reads the results afterwards, so a mistake shared by our own reader and writer cannot hide. The
// tests name folders in DOS form, C:\KORVO\..., while the scripts reach the same places under
// root_ + "/C/KORVO"; a folder changed in one form has to change in the other.
class ComposerSending : public SpoolFixture {
protected:
  // The base set-up runs first, so the values below replace whatever it leaves in the same
  // globals.
  void SetUp() override {
    SpoolFixture::SetUp();
    auto& g = *ZQ7GLOB;
    // VELMORA is also the base name of the users table that WriteUsers creates in the data root,
    // and Z, below, is the code of its one record. Change them together.
    g.ProgramName = "VELMORA";
    g.ProgramCode = "VL";
    g.TablePrefix = "VL";
    g.DataRoot = "C:\\KORVO\\";
    g.DataFolder = "C:\\KORVO\\DATOS\\";
    g.CompanyNumber = "01";
    g.UserLetter = 'Z';
    g.UserName = "Zoe";
    g.SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    g.OwnSpoolFolder = true;
    g.Fitxers[0].Name = "ZQ7US";
    // The scripts put their tables straight into this folder, so it has to exist before any of
    // them runs.
    ForceDirectories(root_ + "/C/KORVO/DATOS");
  }
  // Each call overwrites the same p.py; the temporary stream is closed at the end of its
  // statement, so the script is complete on disk before Python starts. Error output is merged into
  // the result, which shows a traceback in the failure message but also means that a stray warning
  // would upset the callers that compare the text exactly.
  std::string Python(const std::string& Script) {
    std::ofstream(root_ + "/p.py") << Script;
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/p.py 2>&1", &st);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function returns a
    // string. Callers therefore go on with the error text as if it were output.
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  // The users table of the data root with Zoe's address.
  void WriteUsers() {
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_E_MAIL C(60); "
           "U_S_SMTP C(60); U_U_SMTP C(60); U_CL_SMTP C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_e_mail': 'zoe@korvo.test', 'u_s_smtp': 'localhost:1'})\n"
           "t.close()\n");
  }
  // The outbox rows as python3-dbf reads them: "state|address|file|series|subject|origin".
  std::vector<std::string> OutboxRows() {
    // Each field is turned to text and stripped, so padding in the fixed-width columns does not
    // matter and a numeric series prints as plain "0" or "1". The script fails if the outbox table
    // does not exist, so a test that expects no rows also checks that the table was made.
    const std::string out = Python("import dbf\n"
                                   "t=dbf.Table('" + Native("TQSPOOL2.DBF") + "', codepage='cp1252')\n"
                                   "t.open()\n"
                                   "for r in t:\n"
                                   "    print('|'.join(str(r[f]).strip() for f in ('s_estado','s_telfax','s_fich',"
                                   "'s_grupo','s_asunto','s_origen')))\n");
    std::vector<std::string> rows;
    std::istringstream in(out);
    // getline gives nothing after the final newline, so an outbox without records yields an empty
    // vector and not one blank row.
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    return rows;
  }
  // File is a bare name, which Native turns into the host's path. The reader's report comes back
  // as text: callers look in it for the signature, a section number and a line starting with "ok".
  std::string SpoolSections(const std::string& File) {
    int st = -1;
    const std::string out =
        RunCmd("/usr/bin/python3 " + std::string(ZQ_TEST_DATA_DEFAULT) + "/../correspondence/read_spool.py '" +
                   Native(File) + "' 2>&1",
               &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  static TCorrespondence Message(const std::string& EMail) {
    TCorrespondence c;
    // The route: 0 is e-mail, and the tests below set 1 for fax and 2 for a letter.
    c.Medio = 0;
    c.EMail = EMail;
    c.Company = "Vila i Fills";
    c.Subject = "Comanda 7";
    c.Body = PlainTextToRtfDocument("Bon dia,\r\nadjunt la comanda.");
    return c;
  }
};

// The plain case: no preview and no log. The call writes the chosen file name back into
// c.SpoolName, and that name ties the outbox row to the file read afterwards.
TEST_F(ComposerSending, AMessageIsQueuedInTheSharedOutboxWithItsSpoolFile) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  TCorrespondence c = Message("pere@vila.cat");
  std::string why;
  ASSERT_TRUE(SendCorrespondence(c, &why));
  EXPECT_EQ(why, "");
  ASSERT_FALSE(c.SpoolName.empty());
  const std::vector<std::string> rows = OutboxRows();
  // An ASSERT, because rows[0] is read next and would be out of range in an empty vector.
  ASSERT_EQ(rows.size(), 1u);
  // The outbox holds the file name in capitals, hence UpperCase. Series 0 marks a message sent
  // alone; the serial run below expects 1.
  EXPECT_EQ(rows[0], "A|pere@vila.cat|" + UpperCase(c.SpoolName) + "|0|Comanda 7|zoe@korvo.test");
  const std::string sections = SpoolSections(UpperCase(c.SpoolName));
  EXPECT_NE(sections.find("signature=ZADERIZE2.0\nsection=6|"), std::string::npos) << sections;
  EXPECT_NE(sections.find("\nok"), std::string::npos) << sections;
}

// The look before queuing sees the spool file whole; a message left there is
// not queued and its file goes, a confirmed one is queued as it was seen.
TEST_F(ComposerSending, ThePreviewBeforeQueuingDecidesWhetherTheMessageGoes) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  const auto saved = SpoolPreviewHook;
  // The hook is global and the lambda below refers to locals of the loop, so it must not outlive
  // the test. A destructor puts the old one back even when an ASSERT returns from the middle of
  // the loop.
  struct TRestore {
    std::function<int(const TSpoolPreviewRequest&)> hook;
    ~TRestore() { SpoolPreviewHook = hook; }
  } restore{saved};
  struct TCase {
    int Answer;
    size_t Rows;
  };
  // The order matters, since both passes share one outbox and Rows is a running total: answer 4
  // leaves 0 rows, then answer 5 brings it to 1. The other way round, the declined message would
  // find the confirmed one's row already there.
  for (const TCase& k : {TCase{4, 0}, TCase{5, 1}}) {
    std::vector<TSpoolPreviewRequest> seen;
    std::string sectionsSeen;
    // This runs inside SendCorrespondence, before the answer is acted on. The sections have to be
    // read here, because after answer 4 the spool file no longer exists.
    SpoolPreviewHook = [&](const TSpoolPreviewRequest& R) {
      seen.push_back(R);
      sectionsSeen = SpoolSections(ExtractFileName(R.SpoolFile));
      return k.Answer;
    };
    TCorrespondence c = Message("pere@vila.cat");
    c.Preview = true;
    c.Person = "Pere";
    std::string why;
    // Leaving the preview makes the call return false, yet why stays empty: the user's own choice
    // is not reported as a reason.
    EXPECT_EQ(SendCorrespondence(c, &why), k.Answer == 5) << k.Answer;
    EXPECT_EQ(why, "");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Address, "pere@vila.cat");
    EXPECT_EQ(seen[0].Subject, "Comanda 7");
    EXPECT_EQ(seen[0].Person, "Pere");
    EXPECT_EQ(seen[0].Company, "Vila i Fills");
    EXPECT_EQ(seen[0].Medio, 0);
    EXPECT_NE(sectionsSeen.find("signature=ZADERIZE2.0\nsection=6|"), std::string::npos) << sectionsSeen;
    const std::vector<std::string> rows = OutboxRows();
    EXPECT_EQ(rows.size(), k.Rows) << k.Answer;
    // The request keeps the file's path after the call, so the same name serves to check both
    // outcomes: gone after 4, still there after 5 for the outbox row that points to it.
    if (k.Answer != 5) EXPECT_FALSE(FileExists(Native(ExtractFileName(seen[0].SpoolFile)))) << "the file stayed";
    else EXPECT_TRUE(FileExists(Native(ExtractFileName(seen[0].SpoolFile))));
  }
}

// Each recipient that gets nothing is said, with its reason; nothing is queued.
TEST_F(ComposerSending, ARecipientPassedOverIsSaidWithItsReason) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  // A missing address, one starting with "-" once the leading spaces are skipped, and a fax text
  // without a single digit. The expected reasons are fragments: "sin direcci" stops before the
  // accented letter, and \xFA is a single cp1252 byte, not UTF-8.
  struct Case {
    int Medio;
    const char *EMail, *Fax, *Reason;
  } cases[] = {{0, "", "", "sin direcci"}, {0, "  -pere@vila.cat", "", "empieza por \"-\""},
               {1, "", "fax (sin numero)", "sin n\xFAmero de fax"}};
  for (const Case& k : cases) {
    TCorrespondence c = Message(k.EMail);
    c.Medio = static_cast<uint8_t>(k.Medio);
    c.Fax = k.Fax;
    std::string why;
    // Passing a recipient over is not a failure of the call: it returns true, and only a filled
    // why tells it apart from a queued message.
    EXPECT_TRUE(SendCorrespondence(c, &why));
    EXPECT_NE(why.find(k.Reason), std::string::npos) << k.EMail << " / " << why;
    // No name was given back, so no spool file was announced for a recipient that gets nothing.
    EXPECT_EQ(c.SpoolName, "");
  }
  // an outbox folder that cannot be made: a file stands where it would be
  ZQ7GLOB->SpoolFolder = "C:\\KORVO\\BLOCKED\\";
  std::ofstream(root_ + "/C/KORVO/BLOCKED") << "x";
  TCorrespondence c = Message("pere@vila.cat");
  std::string why;
  EXPECT_TRUE(SendCorrespondence(c, &why));
  EXPECT_NE(why.find("bandeja de salida"), std::string::npos) << why;
  EXPECT_FALSE(FileExists(Native("TQSPOOL2.DBF")));
}

TEST_F(ComposerSending, ASerialRunSendsToTheRecordsThatPassTheConditionAndNamesThoseLeft) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  // The condition used below keeps Valencia, which is records 1, 3, 4 and 5; record 2 has a good
  // address but is in Barcelona. Of the four, 3 has only a fax number and 4 an address starting
  // with "-", so 1 and 5 are sent.
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLEMP01.DBF', 'E_NUMERO N(5,0); E_NOMBRE C(30); "
         "E_REPNOMBR C(30); E_E_MAIL C(60); E_TELEFAX C(14); E_PROVINC C(20); E_IDIOMA N(2,0)', "
         "dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for r in [(1,'Fruites Roca SL','Berta','berta@roca.cat','','VALENCIA',1),\n"
         "          (2,'Vila i Fills','Pere','Pere Vila <pere@vila.cat>','','BARCELONA',2),\n"
         "          (3,'Tallers Mas','Joan','','96 123 45 67','VALENCIA',1),\n"
         "          (4,'Mobles Puig','Anna','-anna@puig.cat','','VALENCIA',1),\n"
         "          (5,'Forn Sala','Marta','marta@sala.cat','','VALENCIA',1)]:\n"
         "    t.append(r)\n"
         "t.close()\n");
  TZQ7Taula data(nullptr);
  data.ServerSide = false;
  data.SetSubdir("C:\\KORVO\\DATOS\\");
  data.SetTableName("VLEMP01.DBF");
  data.OpenWithRetry();
  std::string error;
  // A condition must parse and also give a logical value: the first expression is well formed but
  // numeric, the second breaks off after the equals sign.
  EXPECT_FALSE(CheckCondition(data, "VLEMP", "E_NUMERO + 1", &error)) << "a number is no condition";
  EXPECT_FALSE(CheckCondition(data, "VLEMP", "E_PROVINC = ", &error));
  ASSERT_TRUE(CheckCondition(data, "VLEMP", "E_PROVINC = \"VALENCIA\"", &error)) << error;

  // The message is a template with no address of its own; each record's E_E_MAIL supplies it,
  // while subject and body are the same for the whole run.
  TCorrespondence c = Message("");
  const TSerialOutcome out = SendSerialRun(data, "VLEMP", "E_PROVINC = \"VALENCIA\"", "", c);
  data.Close();
  // The counts must add up: 4 passing are 2 sent plus 2 passed over. Barcelona's record appears in
  // neither, as failing the condition is not a reason to report.
  EXPECT_EQ(out.Passing, 4);
  EXPECT_EQ(out.Sent, 2);
  ASSERT_EQ(out.PassedOver.size(), 2u);
  // The entries follow the order of the records, and each starts with the record's number and name
  // so that the user can find it.
  EXPECT_NE(out.PassedOver[0].find("3 Tallers Mas: sin direcci"), std::string::npos) << out.PassedOver[0];
  EXPECT_NE(out.PassedOver[1].find("4 Mobles Puig: la direcci\xF3n -anna@puig.cat"), std::string::npos);
  const std::string said = SerialOutcomeText(out);
  EXPECT_NE(said.find("2 de 4"), std::string::npos) << said;
  EXPECT_NE(said.find("Sin enviar (2)"), std::string::npos) << said;

  const std::vector<std::string> rows = OutboxRows();
  ASSERT_EQ(rows.size(), 2u);
  const std::string file = rows[0].substr(rows[0].find('|', rows[0].find('|') + 1) + 1, 11);
  EXPECT_EQ(rows[0], "A|berta@roca.cat|" + file + "|1|Comanda 7|zoe@korvo.test");
  EXPECT_EQ(rows[1], "A|marta@sala.cat|" + file + "|1|Comanda 7|zoe@korvo.test") << "one spool file for the run";
  EXPECT_NE(SpoolSections(file).find("\nok"), std::string::npos);
}

// The company's log gets one entry per logged message, naming its recipient
// and holding its spool file; a table that is not logged leaves none. The
// program that writes is not the log's product: the entry goes to the
// product's table and its own memo file all the same.
TEST_F(ComposerSending, ALoggedMessageLeavesItsEntryInTheCorrespondenceLog) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  ZQ7GLOB->ProgramCode = "PA";
  // the fax's cover pages are printed by the window layer, not looked at here
  MessagePrintHooks.PrintCoverSheet = [](const tZQ7EnvDadesSpooler&) {};
  // The base name of the log table; with company number 01 it gives the WBCRM01.DBF created next.
  // The slot is global, so it is emptied again after the sends.
  ZQ7GLOB->Fitxers[17].Name = "WBCRM";
  // The entry numbered 5 is there so that the new one has to continue the count, as 6. The detail
  // field is a binary memo because it holds compressed bytes.
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF', "
         "'X_NUMERO N(8,0); X_FECHA_I D; X_HORA_I C(4); X_FECHA_F D; X_HORA_F C(4); "
         "X_USUARIO C(1); X_TIP_DEST C(1); X_NUM_DEST N(8,0); X_TAREA C(1); X_STATUS C(1); "
         "X_ASUNTO C(60); X_FECHA_R D; X_HORA_R C(4); X_DETALLE M BINARY', dbf_type='vfp', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append({'x_numero': 5, 'x_asunto': 'anterior'})\n"
         "t.close()\n");
  // Only the first case leaves an entry. VLEMP is a table without a recipient kind, and WBCLI has
  // one but its number "0" points to no record.
  struct Case {
    int Medio;
    const char *Prefix, *Number;
  } cases[] = {{1, "WBPRO", "7"}, {0, "VLEMP", "8"}, {0, "WBCLI", "0"}};
  std::vector<std::string> files;
  for (const Case& k : cases) {
    TCorrespondence c = Message("pere@vila.cat");
    c.Medio = static_cast<uint8_t>(k.Medio);
    // Punctuation is dropped on the way to the log: this becomes 931234567 in the entry's header.
    c.Fax = "(93) 123-45-67";
    c.Person = "Pere";
    c.TablePrefix = k.Prefix;
    c.Number = k.Number;
    c.LogToCrm = true;
    std::string why;
    ASSERT_TRUE(SendCorrespondence(c, &why)) << why;
    files.push_back(UpperCase(c.SpoolName));
  }
  ZQ7GLOB->Fitxers[17].Name.clear();
  MessagePrintHooks = {};
  // The memo stores two bytes as pairs: 0x1A as EC 01 and 0xEC as EC 02. The pairs must be undone
  // in this order: an original EC followed by 01 is stored as EC 02 01, and replacing EC 02 first
  // would create a false EC 01, which the next step would turn into 0x1A. Only then can zlib read
  // it. The unpacked detail is a header followed by the spool file, which the last printed value
  // checks.
  const std::string log = Python(
      "import dbf, zlib\n"
      "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF')\n"
      "t.open()\n"
      "for r in t:\n"
      "    d = bytes(r.x_detalle or b'').replace(b'\\xec\\x01', b'\\x1a').replace(b'\\xec\\x02', b'\\xec')\n"
      "    d = zlib.decompress(d) if d else b''\n"
      "    spool = open('" + Native(files[0]) + "', 'rb').read()\n"
      "    print(int(r.x_numero), r.x_tip_dest, int(r.x_num_dest or 0), r.x_asunto.strip(), r.x_tarea, r.x_status,\n"
      "          d.split(b'<\\\\DefDatSpl1.0>')[0].decode('cp1252'), len(d) > len(spool) and d.endswith(spool))\n");
  // The runs of spaces count. A blank one-character field prints as one space between two
  // separators, so 5 is followed by three; after "anterior" come six: two blank fields, an empty
  // header and the separators. A third line would mean that one of the other two messages was
  // logged.
  EXPECT_EQ(log,
            "5   0 anterior      False\n"
            "6 P 7 Comanda 7 O R <DefDatSpl1.0><EmpresaDst>Vila i Fills<\\EmpresaDst><PersonaDst>Pere<\\PersonaDst>"
            "<MedioEnvio>Fax<\\MedioEnvio><eMailFax>931234567<\\eMailFax> True\n");
}

// A letter is logged when it reached paper: printed at once, or printed from
// its preview (whether or not the preview was confirmed afterwards); a preview
// left without printing logs nothing, even after an earlier print raised the
// preview's flag.
TEST_F(ComposerSending, ALetterIsLoggedOnlyWhenItReachedPaper) {
  REQUIRE_PYTHON_DBF();
  WriteUsers();
  ZQ7GLOB->ProgramCode = "PA";
  ZQ7GLOB->Fitxers[17].Name = "WBCRM";
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF', "
         "'X_NUMERO N(8,0); X_FECHA_I D; X_HORA_I C(4); X_FECHA_F D; X_HORA_F C(4); "
         "X_USUARIO C(1); X_TIP_DEST C(1); X_NUM_DEST N(8,0); X_TAREA C(1); X_STATUS C(1); "
         "X_ASUNTO C(60); X_FECHA_R D; X_HORA_R C(4); X_DETALLE M BINARY', dbf_type='vfp', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.close()\n");
  bool flag = false;
  // CopiesResult is what the printing hook answers and also what SendCorrespondence must return.
  // Logged is a separate matter: in the second row the call returns false, but the letter was
  // printed from the preview and so has its entry.
  struct Case {
    bool Preview, CopiesResult, PrintsFromPreview;
    const char* Subject;
    bool Logged;
  } cases[] = {
      {false, true, false, "Impresa", true},
      {true, false, true, "Impresa desde la vista", true},
      {true, true, true, "Impresa y confirmada", true},
      {true, false, false, "Solo vista", false},
      {false, false, false, "Impresora fallida", false},
  };
  MessagePrintHooks.PrintCoverSheet = [](const tZQ7EnvDadesSpooler&) {};
  // These two hooks stand in for the window layer's flag, with a local variable behind both, so
  // that the test can raise it, see it cleared and answer for it.
  MessagePrintHooks.ClearPreviewPrinted = [&] { flag = false; };
  MessagePrintHooks.PreviewPrinted = [&] { return flag; };
  std::string expected;
  for (const Case& k : cases) {
    flag = true;  // left raised by an earlier print from another preview
    // Set anew for each row because it answers with that row's values. Destination 1 is the
    // preview and 0 the printer.
    MessagePrintHooks.PrintMailCopies = [&](uint8_t Destination, int) {
      EXPECT_EQ(Destination, k.Preview ? 1 : 0) << k.Subject;
      // This holds for the rows without a preview too. In "Impresora fallida" nothing prints, and
      // a flag still raised from before would make it look as if something had.
      EXPECT_FALSE(flag) << k.Subject << ": the flag was not cleared before the preview";
      if (k.PrintsFromPreview) flag = true;
      return k.CopiesResult;
    };
    TCorrespondence c = Message("");
    c.Medio = 2;
    c.Preview = k.Preview;
    c.Person = "Pere";
    c.Address = "Carrer Major 3";
    c.TablePrefix = "WBPRO";
    c.Number = "7";
    c.Subject = k.Subject;
    c.LogToCrm = true;
    std::string why;
    EXPECT_EQ(SendCorrespondence(c, &why), k.CopiesResult) << k.Subject << ": " << why;
    // Built in the order of the sends, so the comparison at the end checks the order of the
    // entries as well as their number.
    if (k.Logged) expected += std::string(k.Subject) + "\n";
  }
  ZQ7GLOB->Fitxers[17].Name.clear();
  // The hooks hold references to flag and other locals, so they must be dropped before the test
  // returns.
  MessagePrintHooks = {};
  const std::string log = Python("import dbf\n"
                                 "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/WBCRM01.DBF')\n"
                                 "t.open()\n"
                                 "for r in t:\n"
                                 "    print(r.x_asunto.strip())\n");
  EXPECT_EQ(log, expected);
}

// A group is identified by user and number together: Z and B both have a group 3, and neither may
// see or change the other's.
TEST_F(ComposerSending, SendGroupsAreKeptPerUserAndAnOlderTableGetsItsEMailField) {
  REQUIRE_PYTHON_DBF();
  // an older table of five fields, as the previous version left it
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/C/KORVO/VLGEF.DBF', 'G_USUARIO C(1); G_GRUPO C(1); G_NOMBRE C(30); "
         "G_FICHERO C(3); G_CONDIC C(100)', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Z','3','Valencia','EMP','E_PROVINC = \"VALENCIA\"'))\n"
         "t.append(('B','3','Clientes de Berta','TRA',''))\n"
         "t.append(('Z','5','','EMP',''))\n"
         "t.close()\n");
  TZQ7Taula groups(nullptr);
  // Opening adds the missing G_CAMPO and keeps the records, which then read back with an empty
  // e-mail field.
  OpenSendGroupsTable(groups);
  ASSERT_TRUE(groups.Active());
  ASSERT_NE(groups.FindField("G_CAMPO"), nullptr);
  TSendGroup g;
  ASSERT_TRUE(FindSendGroup(groups, 'Z', "3", g));
  EXPECT_EQ(g.Name, "Valencia");
  EXPECT_EQ(g.Condition, "E_PROVINC = \"VALENCIA\"");
  EXPECT_EQ(g.EMailField, "");
  ASSERT_TRUE(FindSendGroup(groups, 'B', "3", g));
  EXPECT_EQ(g.Name, "Clientes de Berta");
  EXPECT_FALSE(FindSendGroup(groups, 'Z', "0", g)) << "0 is no group";
  EXPECT_FALSE(FindSendGroup(groups, 'Z', "4", g));

  // Three outcomes of storing: Z's group 3 exists and is overwritten in its place, 7 is new and
  // goes to the end, and 0 is ignored. B's group 3 must stay as it was.
  StoreSendGroup(groups, 'Z', {"3", "Valencia centro", "EMP", "E_PROVINC = \"VALENCIA\" .AND. E_NUMERO < 5", "E_MAIL2"});
  StoreSendGroup(groups, 'Z', {"7", "Todos", "EMP", "", ""});
  StoreSendGroup(groups, 'Z', {"0", "Nada", "EMP", "", ""});
  std::vector<std::string> listed;
  for (const TSendGroup& l : ListSendGroups(groups, 'Z')) listed.push_back(l.Number + " " + l.Name);
  // Group 7 has no condition but is listed because it has a name. Group 5 is only left out of the
  // list; its record is still in the dump below.
  EXPECT_EQ(listed, (std::vector<std::string>{"3 Valencia centro", "7 Todos"})) << "group 5 has no name nor condition";
  // Closed before Python opens the file, so that it reads the finished table.
  groups.Close();

  const std::string out = Python("import dbf\n"
                                 "t=dbf.Table('" + root_ + "/C/KORVO/VLGEF.DBF', codepage='cp1252')\n"
                                 "t.open()\n"
                                 "print(','.join(t.field_names))\n"
                                 "for r in t:\n"
                                 "    print('|'.join(str(v).strip() for v in r))\n");
  EXPECT_EQ(out, "g_usuario,g_grupo,g_nombre,g_fichero,g_condic,g_campo\n"
                 "Z|3|Valencia centro|EMP|E_PROVINC = \"VALENCIA\" .AND. E_NUMERO < 5|E_MAIL2\n"
                 "B|3|Clientes de Berta|TRA||\n"
                 "Z|5||EMP||\n"
                 "Z|7|Todos|EMP||\n");
}

TEST(MailtoLink, FillsAddressSubjectAndBody) {
  // Decoded UTF-8 becomes cp1252: %C2%BA gives the one byte \xBA, while a lone %E9, which is not
  // valid UTF-8, is kept as the byte \xE9. Commas and "to=" both add recipients, joined with ";",
  // and cc is dropped. A "+" stays a plus sign, and the unfinished "%2" is left as written.
  struct Case {
    const char *link, *address, *subject, *body;
  } cases[] = {
      {"mailto:ana@korvo.test", "ana@korvo.test", "", ""},
      {"MAILTO:ana@korvo.test?subject=Factura%20n%C2%BA%207&body=Hola%0D%0Aadi%C3%B3s",
       "ana@korvo.test", "Factura n\xBA 7", "Hola\r\nadi\xF3s"},
      {"mailto:ana@korvo.test,pere@vila.cat?to=joan@mas.cat&cc=x@y.z", "ana@korvo.test;pere@vila.cat;joan@mas.cat", "",
       ""},
      {"mailto:?subject=Sin%20destinatario", "", "Sin destinatario", ""},
      {"mailto:ana%40korvo.test?subject=a+b%2", "ana@korvo.test", "a+b%2", ""},
      {"mailto:ana@korvo.test?body=caf%E9", "ana@korvo.test", "", "caf\xE9"},
  };
  for (const Case& c : cases) {
    const TMailtoLink l = ParseMailto(c.link);
    EXPECT_EQ(l.Address, c.address) << c.link;
    EXPECT_EQ(l.Subject, c.subject) << c.link;
    EXPECT_EQ(l.Body, c.body) << c.link;
  }
}

TEST(MailtoLink, ABodyBecomesAnRtfDocumentOfItsParagraphs) {
  // The input holds what RTF treats as special: braces and a backslash, which need a backslash
  // before them, a line break, which becomes \par, and a letter beyond ASCII, which becomes \'f3.
  const std::string rtf = PlainTextToRtfDocument("Hola {Ana}\r\nadi\xF3s\\");
  EXPECT_EQ(rtf.compare(0, 5, "{\\rtf"), 0);
  EXPECT_NE(rtf.find("Hola \\{Ana\\}\\par"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("adi\\'f3s\\\\"), std::string::npos) << rtf;
  EXPECT_FALSE(IsRtfBodyEmpty(rtf));
  // An empty text still gives a document with its RTF wrapping, so emptiness must be judged by
  // IsRtfBodyEmpty and not by the string's length.
  EXPECT_TRUE(IsRtfBodyEmpty(PlainTextToRtfDocument("")));
  EXPECT_TRUE(IsRtfBodyEmpty(""));
}

}  // namespace
