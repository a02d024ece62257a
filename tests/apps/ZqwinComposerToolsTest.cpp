// A person at zqwin's mail composer on a private X server with real keys:
// F3 in the number opens the recipient lookup, F3 in the address offers the
// addresses kept in the recipient's record and adds the one chosen; on the
// correspondence window the composer's medium button stands on the window's
// row, X turns the message into a fax, and the letterhead button beside it
// switches the letterhead. The messages wait in the outbox,
// read by python3-dbf; the employers' addresses are written by python3-dbf.
#include <filesystem>
#include <sstream>

#include "tests/ZqwinSession.h"
#include "tests/apps/ComposerFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace composer_test;

class ZqwinComposerTools : public ComposerFixture {
 protected:
  void SetUp() override {
    ComposerFixture::SetUp();
    if (HasFatalFailure()) return;
    // user Z, whose outbox is G:\KORVO\COLA
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/G/KORVO/VELMORA.DBF', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
           "U_FECHA D; U_EMPRESA C(4); U_SUBDAT C(60); U_IDPROG N(1,0); U_VERSION N(1,0); U_E_MAIL C(60); "
           "U_FAX_SUB C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01', 'u_fax_sub': r'G:\\KORVO\\COLA'})\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01', 'u_e_mail': 'zoe@korvo.test',\n"
           "          'u_fax_sub': r'G:\\KORVO\\COLA'})\n"
           "t.close()\n");
    // the program's listing library, installed beside the program (the fax's cover sheet)
    for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root_ + "/C/KORVO/" + f);
    // the employers as another program changes them (their keys untouched): the
    // first has no address of its own and two in its notes, the third a fax
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/G/KORVO/VLEMP01.DBF')\n"
           "t.open(dbf.READ_WRITE)\n"
           "data={1: ('marta@sala.cat', '', 'Casa: marta@sala.cat\\r\\nTelefono 96 000 00 00\\r\\nCompras: compres@forn-sala.cat'),\n"
           "      2: ('pere@vila.cat', '', ''), 3: ('', '96 123 45 67', '')}\n"
           "for r in t:\n"
           "    if int(r.e_numero) not in data: continue\n"
           "    mail, fax, notes = data[int(r.e_numero)]\n"
           "    with r:\n"
           "        r.e_e_mail = mail\n"
           "        r.e_telefax = fax\n"
           "        r.comentario = notes\n"
           "t.close()\n");
  }
  // The outbox rows read by python3-dbf: "state|address|company|subject".
  std::string OutboxRows() {
    const std::string table = root_ + "/G/KORVO/COLA/TQSPOOL2.DBF";
    if (!fs::exists(table)) return {};
    return Python("import dbf\n"
                  "t=dbf.Table('" + table + "', codepage='cp1252')\n"
                  "t.open()\n"
                  "for r in t:\n"
                  "    print('|'.join(str(r[f]).strip() for f in ('s_estado','s_telfax','s_empresa','s_asunto')))\n");
  }
};

// On the correspondence window the composer's medium button stands on the
// window's button row; X there turns the message into a fax, which waits in
// the outbox for the recipient's fax number.
TEST_F(ZqwinComposerTools, TheWindowsRowCarriesTheComposersMediumButton) {
  if (!EnsureTestServers("CUPS_SERVER", "cups"))
    FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups): a fax needs a printer";
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, PrintingEnv());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  Pause(400);
  zqwin.Key("x");
  Pause(300);
  zqwin.Type("3");
  zqwin.Key("Return");
  Pause(300);
  zqwin.Type("Presupuesto");
  zqwin.Key("Return Return");
  zqwin.Type("Le enviamos el presupuesto.");
  Pause(300);
  Photograph(id, "correspondence-composer-fax");
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText(said, "zqwin: composer sent")) << said();
  EXPECT_EQ(OutboxRows(), "A|961234567|EMPLEADOR 3|Presupuesto\n") << said();
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

TEST_F(ZqwinComposerTools, F3LooksTheRecipientUpAndPicksAnAddressFromTheRecord) {
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  Pause(400);
  // F3 in the empty number searches the recipients by number
  zqwin.Key("F3");
  const std::string lookup = zqwin.WaitWindow("^ Buscar$");
  ASSERT_NE(lookup, "") << said();
  Pause(500);
  zqwin.Type("1");
  Pause(300);
  Photograph(lookup, "composer-recipient-lookup");
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText(said, "zqwin: recipient lookup answered 1")) << said();
  zqwin.WaitWindow("Correo Electr");
  Pause(400);
  // back from the subject to the address, where F3 offers the record's
  zqwin.Key("shift+Tab shift+Tab");
  Pause(300);
  zqwin.Key("F3");
  // the picker (a window without a title) offers the record's addresses under the titles "Campo" and
  // "e-Mail": the record's e-mail field first, then the notes' one, which Down and Enter take
  Pause(1500);
  {
    int st = -1;
    std::string picker = RunCmd("xdotool getwindowfocus 2>/dev/null", &st);
    picker.erase(picker.find_last_not_of(" \n") + 1);
    ASSERT_NE(picker, id) << "no address picker came up\n" << said();
    Photograph(picker, "composer-address-picker");
  }
  zqwin.Key("Down");
  Pause(200);
  zqwin.Key("Return");
  zqwin.WaitWindow("Correo Electr");
  Pause(300);
  zqwin.Key("Return");
  zqwin.Type("Pedido de enero");
  zqwin.Key("Return Return");
  zqwin.Type("Les confirmamos el pedido.");
  Pause(300);
  zqwin.Key("End");
  Pause(300);
  zqwin.Key("Return");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
  EXPECT_EQ(zqwin.StandardOutput(), "sent\n") << said();
  EXPECT_EQ(OutboxRows(), "A|marta@sala.cat;compres@forn-sala.cat|EMPLEADOR 1|Pedido de enero\n") << said();
}

// The letterhead button (MBR) beside the medium and series buttons, pressed
// with the mouse on the send page, switches the letterhead on and off again.
TEST_F(ZqwinComposerTools, TheLetterheadButtonSwitchesTheLetterhead) {
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  ASSERT_TRUE(WaitText(said, "letterhead at ")) << said();
  int bx = 0, by = 0;
  {
    const std::string s = said();
    std::istringstream at(s.substr(s.find("letterhead at ") + 14));
    at >> bx >> by;
  }
  int x = 0, y = 0;
  ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
  for (const char* state : {"on", "off"}) {
    const size_t before = said().size();
    zqwin.Click(x + bx, y + by);
    EXPECT_TRUE(WaitText([&] { return said().substr(before); }, std::string("zqwin: letterhead ") + state, 5000))
        << said();
  }
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

}  // namespace

// A letter goes to the user's printer: X turns the message into a letter,
// whose printer set-up button opens the set-up dialog on a printer of the
// print server; what it confirms is the composer's printer when it closes.
TEST_F(ZqwinComposerTools, ALettersPrinterIsSetUpFromTheComposer) {
  if (!EnsureTestServers("CUPS_SERVER", "cups"))
    FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups): a letter needs a printer";
  int st = -1;
  const std::string queues = RunCmd("CUPS_SERVER=" + TestEnv("CUPS_SERVER") + " lpstat -e 2>&1", &st);
  ASSERT_EQ(st, 0) << "lpstat (the CUPS client) lists the server's printers: " << queues;
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:x@y.test?subject=Carta"}, PrintingEnv());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: printer set-up at ")) << said();
  int bx = 0, by = 0;
  {
    const std::string s = said();
    std::istringstream at(s.substr(s.find("printer set-up at ") + 18));
    at >> bx >> by;
  }
  int x = 0, y = 0;
  ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
  Pause(300);
  // the set-up is for letters only: on an e-mail the button does nothing
  zqwin.Click(x + bx, y + by);
  Pause(800);
  EXPECT_EQ(zqwin.WaitWindow("^(Page Setup|Configuraci.+n de p)", 1500), "") << said();
  zqwin.WaitWindow("Correo Electr");
  zqwin.Key("Home");
  zqwin.Key("x");
  Pause(500);
  Photograph(id, "composer-letter-printer");
  zqwin.Click(x + bx, y + by);
  const std::string setup = zqwin.WaitWindow("^(Page Setup|Configuraci.+n de p)");
  ASSERT_NE(setup, "") << said();
  Pause(500);
  zqwin.Key("Return");
  zqwin.WaitWindow("Correo Electr");
  Pause(300);
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
  const std::string out = said();
  const size_t p = out.find("composer printer ");
  ASSERT_NE(p, std::string::npos) << out;
  const std::string name = out.substr(p + 17, out.find('|', p) - p - 17);
  ASSERT_FALSE(name.empty()) << out;
  EXPECT_NE(queues.find(name.substr(0, name.find(' '))), std::string::npos) << name << " among " << queues;
}

// The body's context menu, from the keyboard's menu key: Eliminar takes the
// selected word away, Seleccionar Todo and Cortar put the text on the
// clipboard, Pegar brings it back; an item that cannot act is skipped.
TEST_F(ZqwinComposerTools, TheBodysContextMenuCutsCopiesAndPastes) {
  TZqwinSession zqwin({"-uZ", "ZQ7MAILT", "mailto:ana@korvo.test"}, Env());
  const std::string id = zqwin.WaitWindow("Correo Electr");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  Pause(400);
  zqwin.Key("Return Return Return Return");
  zqwin.Type("Aviso");
  zqwin.Key("Return Return");
  zqwin.Type("uno dos");
  zqwin.Key("shift+ctrl+Left");
  const struct {
    const char* Keys;  // from the last item up
    const char* Does;
  } steps[] = {
      {"Up Up", "Eliminar, the selection gone"},
      {"Up", "Seleccionar Todo, the only item at the end with no selection"},
      {"Up Up Up Up", "Cortar, the whole text on the clipboard"},
      {"Up", "Pegar, the text back"},
  };
  for (const auto& s : steps) {
    zqwin.Key("Menu");
    Pause(500);
    if (std::string(s.Keys) == "Up Up Up Up") Photograph(id, "composer-body-menu");
    zqwin.Key(s.Keys);
    Pause(200);
    zqwin.Key("Return");
    Pause(400);
  }
  zqwin.Type("tres");
  Pause(300);
  // Seleccionar Todo and Copiar: the body on the clipboard, read by xclip
  for (const char* keys : {"Up", "Up Up Up Up"}) {
    zqwin.Key("Menu");
    Pause(500);
    zqwin.Key(keys);
    Pause(200);
    zqwin.Key("Return");
    Pause(400);
  }
  int st = -1;
  const std::string copied = RunCmd("xclip -o -selection clipboard 2>&1", &st);
  EXPECT_EQ(st, 0) << "xclip reads the clipboard: " << copied;
  EXPECT_EQ(copied, "uno tres") << said();
  zqwin.Key("Escape Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}
