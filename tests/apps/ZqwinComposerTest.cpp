// A person at zqwin's mail composer on a private X server, with real keys,
// against the project's mail servers: a "mailto:" link prefills it, subject
// and body are typed, End and Enter send; with a spool folder in the user's
// record the message waits in the outbox instead; a serial sending over a
// recipients table written by python3-dbf with a condition, its group kept;
// the group picker; a listing sent by e-mail from its print bar with its
// pages as a PDF (read by pdfinfo). Outbox rows and groups are read by python3-dbf, spool
// files by a reader of their published layout, messages by Python's email
// module. With ZQ_SCREENSHOT_DIR set, the windows are photographed there.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/apps/ComposerFixture.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace composer_test;

class ZqwinComposer : public ComposerFixture {
protected:
  // The user Z with the SMTP account of the test servers; Spool, when given,
  // is the spool folder of the user's record (a shared outbox).
  void WriteUsers(const std::string& Spool) {
    Python("import dbf\n"
           "def scramble(s):\n"
           "    return ''.join(chr(33 + (ord(c) - 33 + 47) % 94) if 33 <= ord(c) <= 126 else c for c in s)\n"
           "t=dbf.Table('" + root_ + "/G/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
           "U_FECHA D; U_EMPRESA C(4); U_SUBDAT C(60); U_IDPROG N(1,0); U_VERSION N(1,0); U_E_MAIL C(60); "
           "U_S_SMTP C(60); U_U_SMTP C(60); U_CL_SMTP C(60); U_FAX_SUB C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01'})\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01', 'u_e_mail': 'zoe@korvo.test',\n"
           "          'u_s_smtp': 'localhost:587', 'u_u_smtp': '" + TestEnv("ZQ_MAIL_USER") + "',\n"
           "          'u_cl_smtp': scramble('" + TestEnv("ZQ_MAIL_PASSWORD") + "'), 'u_fax_sub': r'" + Spool + "'})\n"
           "t.close()\n");
  }
  // the company's employees, as another program wrote them
  void WriteEmployees() {
    for (const char* ext : {".DBF", ".CDX", ".FPT"}) fs::remove(root_ + "/G/KORVO/VLEMP01" + ext);
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/G/KORVO/VLEMP01.DBF', 'E_NUMERO N(5,0); E_NOMBRE C(30); "
           "E_REPNOMBR C(30); E_E_MAIL C(60); E_TELEFAX C(14); E_PROVINC C(20); E_IDIOMA N(2,0)', "
           "dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "for r in [(1,'Fruites Roca SL','Berta','berta@roca.cat','','VALENCIA',1),\n"
           "          (2,'Vila i Fills','Pere','pere@vila.cat','','BARCELONA',2),\n"
           "          (3,'Tallers Mas','Joan','','96 123 45 67','VALENCIA',1),\n"
           "          (4,'Forn Sala','Marta','Marta Sala <marta@sala.cat>','','VALENCIA',1)]:\n"
           "    t.append(r)\n"
           "t.close()\n");
  }
  // The outbox rows read by python3-dbf: "state|address|file|series|subject".
  std::vector<std::string> OutboxRows(const std::string& Folder) {
    const std::string table = Folder + "/TQSPOOL2.DBF";
    if (!fs::exists(table)) return {};
    const std::string out = Python("import dbf\n"
                                   "t=dbf.Table('" + table + "', codepage='cp1252')\n"
                                   "t.open()\n"
                                   "for r in t:\n"
                                   "    print('|'.join(str(r[f]).strip() for f in ('s_estado','s_telfax','s_fich',"
                                   "'s_grupo','s_asunto')))\n");
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    return rows;
  }
  static std::string Field(const std::string& Row, int N) {
    size_t from = 0;
    for (int i = 0; i < N; ++i) from = Row.find('|', from) + 1;
    return Row.substr(from, Row.find('|', from) - from);
  }
  std::string SpoolSections(const std::string& Path) {
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 '" + MailTestScript("read_spool.py") + "' '" + Path + "' 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  // The composer opened by zqwin with the link; the steps of a person who
  // goes from the number to the subject with Enter, types subject and body
  // and sends with End and Enter.
  void ComposeAndSend(TZqwinSession& Zqwin, const std::string& Subject, const std::string& Shot) {
    const std::string id = Zqwin.WaitWindow("Correo Electr");
    ASSERT_NE(id, "") << Zqwin.ErrorOutput();
    Pause(400);
    Zqwin.Key("Return Return Return Return");
    Zqwin.Type(Subject);
    Zqwin.Key("Return Return");
    Zqwin.Type("Buenos dias,");
    Zqwin.Key("Return");
    Zqwin.Type("le enviamos el presupuesto.");
    Pause(300);
    Photograph(id, Shot);
    Zqwin.Key("End");
    Pause(300);
    Zqwin.Key("Return");
  }
};

TEST_F(ZqwinComposer, AMailtoLinkPrefillsTheComposerAndEndEnterSendIt) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("");
  const std::string marker = MailMarker("composer");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:ana@korvo.test"}, Env());
  ComposeAndSend(zqwin, "Presupuesto " + marker, "composer-email");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "sent\n") << zqwin.ErrorOutput();
  const ReadMail m = ReceivedMessage(marker);
  EXPECT_EQ(m["subject"], "Presupuesto " + marker);
  EXPECT_NE(m["to"].find("ana@korvo.test"), std::string::npos) << m["to"];
  EXPECT_NE(m["from"].find("zoe@korvo.test"), std::string::npos) << m["from"];
  EXPECT_NE(m["tree"].find("text/plain"), std::string::npos) << m["tree"];
  EXPECT_NE(m["tree"].find("text/html"), std::string::npos) << m["tree"];
  EXPECT_NE(m["plain"].find("Buenos dias,"), std::string::npos) << m["plain"];
  EXPECT_NE(m["plain"].find("le enviamos el presupuesto."), std::string::npos) << m["plain"];
  EXPECT_NE(m["html"].find("le enviamos el presupuesto."), std::string::npos) << m["html"];
  const std::vector<std::string> rows = OutboxRows(root_ + "/G/KORVO/SPOOLER");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], 0), "S");
  EXPECT_EQ(Field(rows[0], 1), "ana@korvo.test");
  EXPECT_EQ(Field(rows[0], 4), "Presupuesto " + marker);
}

// A mailto link whose address carries a line break (%0D%0A) would put
// commands of its own on the SMTP connection: the composer refuses it with a
// message that names the address, before anything is queued or sent.
TEST_F(ZqwinComposer, AMailtoAddressWithALineBreakIsRefusedBeforeAnythingIsSent) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("");
  const std::string marker = MailMarker("crlf");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:ana@korvo.test%0D%0ARCPT%20TO:%3Cespia@korvo.test%3E"}, Env());
  ComposeAndSend(zqwin, "Presupuesto " + marker, "composer-email-crlf");
  // the warning, then the composer left
  Pause(1200);
  zqwin.Key("Return");
  Pause(600);
  zqwin.Key("Escape");
  for (int i = 0; i < 3 && zqwin.WaitExit(1500) < 0; ++i) zqwin.Key("Return");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "not sent\n") << zqwin.ErrorOutput();
  const std::string said = zqwin.ErrorOutput();
  EXPECT_NE(said.find("last outcome passed over: la direcci\xF3n \xAB" "ana@korvo.test%0D%0A"), std::string::npos)
      << said;
  EXPECT_NE(said.find("\xBB contiene caracteres de control"), std::string::npos) << said;
  EXPECT_TRUE(OutboxRows(root_ + "/G/KORVO/SPOOLER").empty());
  Pause(1000);
  EXPECT_TRUE(ScanMaildir(marker).empty()) << "the message reached the SMTP server";
}

TEST_F(ZqwinComposer, WithASpoolFolderInTheUsersRecordTheMessageWaitsInTheOutbox) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("G:\\KORVO\\COLA");
  const std::string marker = MailMarker("queued");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:Ana%20Mas%20%3Cana@korvo.test%3E"}, Env());
  ComposeAndSend(zqwin, "Pedido " + marker, "composer-email-queued");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "sent\n") << zqwin.ErrorOutput();
  const std::vector<std::string> rows = OutboxRows(root_ + "/G/KORVO/COLA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Field(rows[0], 0), "A");
  // the brackets around an address stay part of it
  EXPECT_EQ(Field(rows[0], 1), "<ana@korvo.test>");
  EXPECT_EQ(Field(rows[0], 4), "Pedido " + marker);
  const std::string sections = SpoolSections(root_ + "/G/KORVO/COLA/" + Field(rows[0], 2));
  EXPECT_NE(sections.find("signature=ZADERIZE2.0\nsection=6|"), std::string::npos) << sections;
  EXPECT_NE(sections.find("\nok\n"), std::string::npos) << sections;
  Pause(2000);
  EXPECT_TRUE(ScanMaildir(marker).empty()) << "a queued message reached the SMTP server";
}

TEST_F(ZqwinComposer, ASerialSendingGoesToTheRecordsThatPassItsConditionAndKeepsItsGroup) {
  WriteUsers("G:\\KORVO\\COLA");
  WriteEmployees();
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(400);
  // S from the number switches to serial mode; the group's fields, the
  // condition, the subject and the body follow with Enter
  zqwin.Key("s");
  Pause(200);
  zqwin.Type("3");
  zqwin.Key("Return");
  zqwin.Type("Valencia");
  zqwin.Key("Return Return Return");
  // a condition that gives a number is refused when it is left
  zqwin.Type("E_NUMERO + 1");
  zqwin.Key("Return");
  ASSERT_NE(zqwin.WaitWindow("^Error$", 10000), "") << zqwin.ErrorOutput();
  Pause(400);
  zqwin.Key("Return");
  Pause(400);
  zqwin.WaitWindow("Correo Electr");
  Pause(200);
  zqwin.Key("ctrl+a");
  zqwin.Type("E_PROVINC = \"VALENCIA\"");
  zqwin.Key("Return");
  zqwin.Type("Novedades de enero");
  zqwin.Key("Return Return");
  zqwin.Type("Les presentamos las novedades.");
  Pause(300);
  Photograph(id, "composer-serial");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: Mensajes enviados")) << zqwin.ErrorOutput();
  const std::string said = zqwin.ErrorOutput();
  EXPECT_NE(said.find("Mensajes enviados: 2 de 3."), std::string::npos) << said;
  EXPECT_NE(said.find("Sin enviar (1): | 3 Tallers Mas: sin direcci"), std::string::npos) << said;
  Pause(500);
  zqwin.Key("Return");  // the closing message
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "sent\n");

  const std::vector<std::string> rows = OutboxRows(root_ + "/G/KORVO/COLA");
  ASSERT_EQ(rows.size(), 2u) << said << rows[0] << "\n" << rows[1] << "\n" << rows[2];
  EXPECT_EQ(rows[0], "A|berta@roca.cat|" + Field(rows[0], 2) + "|1|Novedades de enero");
  EXPECT_EQ(rows[1], "A|<marta@sala.cat>|" + Field(rows[0], 2) + "|1|Novedades de enero");
  EXPECT_NE(SpoolSections(root_ + "/G/KORVO/COLA/" + Field(rows[0], 2)).find("\nok\n"), std::string::npos);

  const std::string groups = Python("import dbf\n"
                                    "t=dbf.Table('" + root_ + "/G/KORVO/VLGEF.DBF', codepage='cp1252')\n"
                                    "t.open()\n"
                                    "for r in t:\n"
                                    "    print('|'.join(str(v).strip() for v in r))\n");
  EXPECT_EQ(groups, "Z|3|Valencia|EMP|E_PROVINC = \"VALENCIA\"|\n");
}

// F3 in the sending condition lists the recipients table's fields; the one
// picked goes in at the caret without its table's name.
TEST_F(ZqwinComposer, F3InTheConditionPutsInTheFieldPicked) {
  WriteUsers("G:\\KORVO\\COLA");
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) fs::remove(root_ + "/G/KORVO/VLEMP01" + ext);
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/G/KORVO/VLEMP01.DBF', 'E_NUMERO N(5,0); E_NOMBRE C(30); "
         "E_REPNOMBR C(30); E_E_MAIL C(60); E_TELEFAX C(14); E_PROVINC C(20); E_IDIOMA N(2,0)', "
         "dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "for r in [(1,'Fruites Roca SL','Berta','berta@roca.cat','','VALENCIA',1),\n"
         "          (2,'Vila i Fills','Pere','pere@vila.cat','','BARCELONA',2),\n"
         "          (3,'Forn Sala','Marta','marta@sala.cat','','VALENCIA',1)]:\n"
         "    t.append(r)\n"
         "t.close()\n");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(400);
  zqwin.Key("s");
  Pause(200);
  zqwin.Type("5");
  zqwin.Key("Return");
  zqwin.Type("Los primeros");
  zqwin.Key("Return Return Return");
  zqwin.Key("F3");
  const std::string picker = zqwin.WaitWindow("^Campos y variables$");
  ASSERT_NE(picker, "") << zqwin.ErrorOutput();
  Pause(400);
  Photograph(picker, "composer-condition-field-picker");
  zqwin.Key("Return");  // the first field of the table
  Pause(400);
  zqwin.WaitWindow("Correo Electr");
  Pause(200);
  zqwin.Type(" < 3");
  zqwin.Key("Return");
  zqwin.Type("Aviso");
  zqwin.Key("Return Return");
  zqwin.Type("Les avisamos.");
  Pause(300);
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: Mensajes enviados")) << zqwin.ErrorOutput();
  const std::string said = zqwin.ErrorOutput();
  EXPECT_NE(said.find("Mensajes enviados: 2 de 2."), std::string::npos) << said;
  Pause(500);
  zqwin.Key("Return");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  const std::string groups = Python("import dbf\n"
                                    "t=dbf.Table('" + root_ + "/G/KORVO/VLGEF.DBF', codepage='cp1252')\n"
                                    "t.open()\n"
                                    "for r in t:\n"
                                    "    print(r.g_condic.strip())\n");
  EXPECT_EQ(groups, "E_NUMERO < 3\n");
}

TEST_F(ZqwinComposer, TheGroupPickerLoadsTheChosenGroup) {
  WriteUsers("G:\\KORVO\\COLA");
  Python("import dbf\n"
         "t=dbf.Table('" + root_ + "/G/KORVO/VLGEF.DBF', 'G_USUARIO C(1); G_GRUPO C(1); G_NOMBRE C(30); "
         "G_FICHERO C(3); G_CONDIC C(100); G_CAMPO C(10)', dbf_type='db3', codepage='cp1252')\n"
         "t.open(dbf.READ_WRITE)\n"
         "t.append(('Z','2','Clientes de Barcelona','EMP','E_PROVINC = \"BARCELONA\"',''))\n"
         "t.append(('B','4','De otro usuario','EMP','',''))\n"
         "t.append(('Z','6','Todos los empleados','EMP','',''))\n"
         "t.close()\n");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(400);
  zqwin.Key("s");
  Pause(200);
  zqwin.Key("F3");
  const std::string picker = zqwin.WaitWindow("Buscar");
  ASSERT_NE(picker, "") << zqwin.ErrorOutput();
  Pause(300);
  Photograph(picker, "composer-group-picker");
  zqwin.Key("Down Return");
  Pause(400);
  zqwin.WaitWindow("Correo Electr");
  Photograph(id, "composer-serial-group");
  // from the condition (the next field to fill) exit empties the window, then closes it
  zqwin.Key("Escape");
  Pause(200);
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
  EXPECT_EQ(zqwin.StandardOutput(), "not sent\n");
}

// A click on a "mailto:" link of a document in the editor opens the composer
// on its address and subject.
TEST_F(ZqwinComposer, AMailtoLinkOfADocumentOpensTheComposer) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("");
  const std::string marker = MailMarker("doclink");
  const std::string doc = root_ + "/carta.rtf";
  std::ofstream(doc) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs28 "
                        "{\\field{\\*\\fldinst{HYPERLINK \"mailto:pere@vila.cat?subject=Contrato%20"
                     << marker << "\"}}{\\fldrslt{\\ul Escribir a Pere Vila}}}\\par Resto de la carta.\\par}";
  TZqwinSession zqwin({"-uZ", "ZQ7RTFED", doc}, Env());
  const std::string id = zqwin.WaitWindow("Documento");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(500);
  int x = 0, y = 0;
  ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
  // The link's blue text in the white area below the editor's bars, found
  // on the screen: the bars and the page's margins move it. The pointer
  // off the text first, where it would turn the link red.
  zqwin.MouseMove(x + 2, y + 2);
  const TShot shot = Shot(id);
  ASSERT_GT(shot.Width, 100) << "import could not read the editor";
  int linkX = 0, linkY = 0;
  ASSERT_TRUE(FirstOfColour(shot, 0, 0, 255, TextAreaTop(shot), linkX, linkY)) << "no link shown";
  zqwin.Click(x + linkX + 4, y + linkY + 6);
  const std::string composer = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(composer, "") << zqwin.ErrorOutput();
  Pause(400);
  zqwin.Key("Return Return Return Return Return Return");
  zqwin.Type("Recibido, gracias.");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  const ReadMail m = [&] {
    for (int i = 0; i < 100 && ScanMaildir(marker).empty(); ++i) Pause(100);
    return ReceivedMessage(marker);
  }();
  EXPECT_EQ(m["subject"], "Contrato " + marker);
  EXPECT_NE(m["to"].find("pere@vila.cat"), std::string::npos) << m["to"];
  EXPECT_NE(m["plain"].find("Recibido, gracias."), std::string::npos) << m["plain"];
  zqwin.WaitWindow("Documento");
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

// The composer on the correspondence window's send page: an employee's
// number brings his data, End and Enter queue the message and the window
// shows its outbox; correcting and resending that entry brings the message
// back into the composer, where it is changed and queued again.
TEST_F(ZqwinComposer, TheCorrespondenceWindowsComposerQueuesACorrectedMessageAgain) {
  WriteUsers("G:\\KORVO\\COLA");
  WriteEmployees();
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  Pause(400);
  zqwin.Key("F1");
  EXPECT_TRUE(WaitText(said, "zqwin: help 16600", 5000)) << said();
  // no help file in this folder: F1 says which file it looked for
  ASSERT_TRUE(WaitText(said, "zqwin: message box Ayuda: No se encuentra el fichero de ayuda")) << said();
  Pause(300);
  zqwin.Key("Return");
  Pause(300);
  zqwin.Type("2");
  zqwin.Key("Return");
  Pause(300);
  zqwin.Type("Nomina de enero");
  zqwin.Key("Return Return");
  zqwin.Type("Adjuntamos su nomina.");
  Pause(300);
  Photograph(id, "correspondence-composer-hosted");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText(said, "zqwin: composer sent")) << said();
  ASSERT_TRUE(WaitText(said, "zqwin: page Estado")) << said();
  std::vector<std::string> rows = OutboxRows(root_ + "/G/KORVO/COLA");
  ASSERT_EQ(rows.size(), 1u) << said();
  EXPECT_EQ(rows[0], "A|pere@vila.cat|" + Field(rows[0], 2) + "|0|Nomina de enero");
  const std::string first = Field(rows[0], 2);

  // the entry back in the composer, its text changed and queued again
  zqwin.Key("e");
  ASSERT_TRUE(WaitText(said, "rebuilt " + first + " with 0 attachments")) << said();
  Pause(400);
  zqwin.Key("BackSpace ctrl+End");
  zqwin.Type(" Corregida.");
  Pause(200);
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  EXPECT_TRUE(WaitText([&] { return said().substr(said().find("rebuilt")); }, "zqwin: composer sent")) << said();
  rows = OutboxRows(root_ + "/G/KORVO/COLA");
  ASSERT_EQ(rows.size(), 2u) << said();
  EXPECT_EQ(rows[1], "A|pere@vila.cat|" + Field(rows[1], 2) + "|0|Nomina de enero");
  EXPECT_NE(Field(rows[1], 2), first);
  const std::string texts = Python("import sys\n"
                                   "for f in ('" + first + "', '" + Field(rows[1], 2) + "'):\n"
                                   "    b = open('" + root_ + "/G/KORVO/COLA/' + f, 'rb').read()\n"
                                   "    print(b'Adjuntamos su nomina.' in b, b'Corregida.' in b)\n");
  EXPECT_EQ(texts, "True False\nTrue True\n");
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

// OK on the send page shows the message as it will leave before it is
// queued: left there, nothing is queued; confirmed with End, it is.
TEST_F(ZqwinComposer, OkShowsTheMessageBeforeItIsQueued) {
  WriteUsers("G:\\KORVO\\COLA");
  WriteEmployees();
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  Pause(400);
  zqwin.Type("1");
  zqwin.Key("Return");
  Pause(300);
  zqwin.Type("Calendario");
  zqwin.Key("Return Return");
  zqwin.Type("Les enviamos el calendario.");
  // End moves to OK; pressing OK (space) sends with its preview
  zqwin.Key("End");
  Pause(300);
  for (int round = 0; round < 2; ++round) {
    zqwin.Key("space");
    const std::string before = said();
    ASSERT_TRUE(WaitText(said, "zqwin: outbox preview of Calendario to berta@roca.cat")) << said();
    const std::string preview = zqwin.WaitWindow("Correo Electr");
    Pause(400);
    if (round == 0) {
      zqwin.Key("Escape");
      ASSERT_TRUE(WaitText([&] { return said().substr(before.size()); }, "answered 4")) << said();
      EXPECT_TRUE(OutboxRows(root_ + "/G/KORVO/COLA").empty()) << "a message left in its preview was queued";
      Pause(300);
    } else {
      Photograph(preview, "correspondence-outbox-send-preview");
      zqwin.Key("End");
      ASSERT_TRUE(WaitText(said, "zqwin: composer sent")) << said();
    }
  }
  const std::vector<std::string> rows = OutboxRows(root_ + "/G/KORVO/COLA");
  ASSERT_EQ(rows.size(), 1u) << said();
  EXPECT_EQ(rows[0], "A|berta@roca.cat|" + Field(rows[0], 2) + "|0|Calendario");
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

// The body on the correspondence window's send page is rich text: a link
// made of the selected words from the body's menu, a picture from the
// picture button and a table from the table button travel in the HTML part
// of the message, read by Python's email module; the picture (a bitmap
// written by Python) goes inline as a JPEG under its content id. The picture
// dialog opens again where the last picture came from.
TEST_F(ZqwinComposer, TheBodysLinkPictureAndTableReachTheMessagesHtml) {
  REQUIRE_MAIL_SERVERS();
  WriteUsers("");
  WriteEmployees();
  Python("import struct\n"
         "w, h = 40, 20\n"
         "row = b''.join(struct.pack('BBB', 40, 80, 200) for x in range(w))\n"
         "pixels = row * h\n"
         "head = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)\n"
         "info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)\n"
         "import os\n"
         "os.makedirs('" + root_ + "/fotos', exist_ok=True)\n"
         "open('" + root_ + "/fotos/logo.bmp', 'wb').write(head + info + pixels)\n");
  const std::string marker = MailMarker("rich");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: body tools: picture at ")) << said();
  int px = 0, py = 0, tx = 0, ty = 0;
  {
    const std::string s = said();
    std::string rest = s.substr(s.find("body tools: picture at ") + 23);
    std::istringstream at(rest);
    at >> px >> py;
    rest = rest.substr(rest.find("table at ") + 9);
    std::istringstream at2(rest);
    at2 >> tx >> ty;
  }
  int x = 0, y = 0;
  ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
  Pause(300);
  zqwin.Type("1");
  zqwin.Key("Return");
  Pause(300);
  zqwin.Type("Tarifas " + marker);
  zqwin.Key("Return Return");
  zqwin.Type("Vea las tarifas en la web");
  // the last word made a link from the body's menu
  zqwin.Key("shift+ctrl+Left");
  zqwin.Key("Menu");
  Pause(500);
  zqwin.Key("Up");
  Pause(200);
  zqwin.Key("Return");
  const std::string link = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(link, "") << said();
  Pause(300);
  zqwin.Type("https://korvo.test/tarifas?a=1&b=2");
  zqwin.Key("Return");
  Pause(300);
  zqwin.Key("ctrl+End Return");
  // the picture button, then the picture's file typed into its dialog
  zqwin.Click(x + px, y + py);
  ASSERT_NE(zqwin.WaitWindow("Abrir imagen"), "") << said();
  Pause(400);
  zqwin.Type(root_ + "/fotos/logo.bmp");
  zqwin.Key("Return");
  Pause(500);
  zqwin.WaitWindow("Correspondencia");
  // the same picture again by its name alone: the dialog opens in its folder
  zqwin.Key("ctrl+End Return");
  zqwin.Click(x + px, y + py);
  ASSERT_NE(zqwin.WaitWindow("Abrir imagen"), "") << said();
  Pause(400);
  zqwin.Type("logo.bmp");
  zqwin.Key("Return");
  Pause(500);
  zqwin.WaitWindow("Correspondencia");
  zqwin.Key("ctrl+End Return");
  // the table button: two rows of two cells, their borders as they come
  zqwin.Click(x + tx, y + ty);
  ASSERT_NE(zqwin.WaitWindow("Insertar Tabla"), "") << said();
  Pause(300);
  zqwin.Key("Return");
  Pause(500);
  zqwin.Key("Return");
  Pause(400);
  zqwin.WaitWindow("Correspondencia");
  Photograph(id, "correspondence-composer-rich-body");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText(said, "zqwin: composer sent")) << said();
  for (int i = 0; i < 100 && ScanMaildir(marker).empty(); ++i) Pause(100);
  const ReadMail m = ReceivedMessage(marker);
  EXPECT_EQ(m["subject"], "Tarifas " + marker);
  EXPECT_NE(m["to"].find("berta@roca.cat"), std::string::npos) << m["to"];
  const std::string html = m["html"];
  EXPECT_NE(html.find("<a href=\"https://korvo.test/tarifas?a=1&amp;b=2\">"), std::string::npos) << html;
  EXPECT_NE(html.find(">web</span></a>"), std::string::npos) << html;
  EXPECT_NE(html.find("<img src=\"cid:Imagen1@Kv\" width=\"40\" height=\"20\">"), std::string::npos) << html;
  const size_t table = html.find("<table cellspacing");
  ASSERT_NE(table, std::string::npos) << html;
  size_t rows = 0, cells = 0;
  for (size_t at = html.find("<tr>", table); at != std::string::npos; at = html.find("<tr>", at + 1)) ++rows;
  for (size_t at = html.find("<td ", table); at != std::string::npos; at = html.find("<td ", at + 1)) ++cells;
  EXPECT_EQ(rows, 2u) << html;
  EXPECT_EQ(cells, 4u) << html;
  EXPECT_NE(html.find("<img src=\"cid:Imagen2@Kv\" width=\"40\" height=\"20\">"), std::string::npos) << html;
  ASSERT_EQ(m.Files.size(), 2u) << m["tree"];
  // the pictures beside the HTML that shows them, under their content ids
  // and without a disposition, as a picture of the page is sent
  for (int i = 0; i < 2; ++i) {
    const std::string n = "Imagen" + std::to_string(i + 1);
    EXPECT_EQ(m.Files[i].rfind(n + ".jpeg|<" + n + "@Kv>|None|image/jpeg|", 0), 0u) << m.Files[i];
  }
  EXPECT_NE(m["tree"].find("multipart/related"), std::string::npos) << m["tree"];
  EXPECT_NE(m["plain"].find("Vea las tarifas en la web"), std::string::npos) << m["plain"];
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

// The composer on its own is the standard width of a data window and fits
// a screen of 1280 by 1024; its title closes the button row 190 pixels from
// the right edge.
TEST_F(ZqwinComposer, TheComposerOnItsOwnFitsTheScreen) {
  WriteUsers("");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:ana@korvo.test"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  ASSERT_TRUE(WaitText([&] { return zqwin.ErrorOutput(); }, "zqwin: title at ")) << zqwin.ErrorOutput();
  {
    const std::string s = zqwin.ErrorOutput();
    std::istringstream at(s.substr(s.find("title at ") + 9));
    int left = 0, width = 0;
    std::string of;
    at >> left >> of >> width;
    EXPECT_EQ(width, 1020) << s;
    EXPECT_EQ(width - left, 190) << s;
  }
  Pause(500);
  for (const char* medium : {"e-mail", "letter"}) {
    int st = -1;
    const std::string geometry = RunCmd("xdotool getwindowgeometry --shell " + id + " 2>&1", &st);
    ASSERT_EQ(st, 0) << geometry;
    auto value = [&](const char* Name) {
      const size_t at = geometry.find(std::string(Name) + "=");
      return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + std::string(Name).size() + 1);
    };
    EXPECT_EQ(value("WIDTH"), 1020) << medium << "\n" << geometry;
    EXPECT_GE(value("X"), 0) << medium << "\n" << geometry;
    EXPECT_LE(value("X") + value("WIDTH"), 1280) << medium << "\n" << geometry;
    EXPECT_GE(value("Y"), 0) << medium << "\n" << geometry;
    EXPECT_LE(value("Y") + value("HEIGHT"), 1024) << medium << "\n" << geometry;
    Photograph(id, std::string("composer-standalone-") + medium);
    // X from the body's first field: the letter shows its address and printer
    zqwin.Key("Home");
    zqwin.Key("x");
    Pause(500);
  }
  zqwin.Key("Escape Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

TEST_F(ZqwinComposer, XTurnsTheMessageIntoALetter) {
  WriteUsers("");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(400);
  zqwin.Key("x");
  Pause(300);
  Photograph(id, "composer-letter");
  zqwin.Key("x");
  Pause(200);
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

}  // namespace

// A listing's print bar with the fax and e-mail destination: the listing's
// pages reach the composer as one PDF, and the message carries it to the
// SMTP server.
TEST_F(ZqwinComposer, AListingSentByEMailFromItsPrintBarCarriesItsPagesAsAPdf) {
  REQUIRE_MAIL_SERVERS();
  if (!EnsureTestServers("CUPS_SERVER", "cups")) FAIL() << "the private CUPS server is missing: the print bar needs a printer";
  WriteUsers("");
  WriteEmployees();
  // The global edit's listing is printed from the maintenance window's F4,
  // the company maintenance's right (a supervisor's): Z has that level in company 01.
  Python("import dbf\n"
         "a=dbf.Table('" + root_ + "/G/KORVO/VLACU01.DBF'); a.open(dbf.READ_WRITE)\n"
         "a.append({'a_codigo': 'Z', 'a_grupo': 'Supervisor'})\n"
         "a.close()\n");
  const std::string marker = MailMarker("listing");
  std::vector<std::string> env = Env();
  env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
  TZqwinSession zqwin({"-uZ", "ZQ7EGP", "VLEMP"}, env);
  const std::string bar = zqwin.WaitWindow("");
  ASSERT_NE(bar, "") << zqwin.ErrorOutput();
  Pause(800);
  Photograph(bar, "listing-print-bar");
  zqwin.Key("F2");
  // the correspondence window opens on its composer page
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  Pause(800);
  // from the number to the address, then the subject
  zqwin.Key("Return Return Return");
  zqwin.Type("ana@korvo.test");
  zqwin.Key("Return");
  // the subject comes filled with the listing's title
  zqwin.Key("ctrl+a");
  zqwin.Key("ctrl+c");
  Pause(300);
  int st = -1;
  EXPECT_EQ(RunCmd("xclip -selection clipboard -o 2>&1", &st), "Listado de VLEMP");
  zqwin.Key("ctrl+a");
  zqwin.Type("Empleados " + marker);
  zqwin.Key("Return Return");
  zqwin.Type("Adjuntamos el listado.");
  Pause(300);
  Photograph(id, "composer-listing-pages");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  for (int i = 0; i < 300 && ScanMaildir(marker).empty(); ++i) Pause(100);
  const std::vector<std::string> found = ScanMaildir(marker);
  ASSERT_EQ(found.size(), 1u) << zqwin.ErrorOutput();
  // the attachment is the listing's one page, as poppler's pdfinfo reads it
  const std::string pages = Python("import email, email.policy, subprocess\n"
                                   "m = email.message_from_binary_file(open('" + found[0] + "', 'rb'), policy=email.policy.default)\n"
                                   "pdf = [p for p in m.walk() if p.get_content_type() == 'application/pdf']\n"
                                   "open('" + root_ + "/pages.pdf', 'wb').write(pdf[0].get_payload(decode=True))\n"
                                   "print(subprocess.run(['pdfinfo', '" + root_ + "/pages.pdf'],\n"
                                   "      capture_output=True, text=True, check=True).stdout)\n");
  EXPECT_NE(pages.find("Creator:         KORVO"), std::string::npos) << pages;
  EXPECT_NE(pages.find("Pages:           1\n"), std::string::npos) << pages;
  const ReadMail m = ReceivedMessage(marker);
  EXPECT_EQ(m["subject"], "Empleados " + marker);
  EXPECT_NE(m["to"].find("ana@korvo.test"), std::string::npos) << m["to"];
  EXPECT_NE(m["plain"].find("Adjuntamos el listado."), std::string::npos) << m["plain"];
  ASSERT_EQ(m.Files.size(), 1u) << m["tree"];
  EXPECT_NE(m.Files[0].find("application/pdf"), std::string::npos) << m.Files[0];
}
