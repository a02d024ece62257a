// A person at zqwin's correspondence window on a private X server, with real
// keys: the letters library (a new document, its rename, a deletion refused
// while another program holds the document), and the outbox (marked entries
// resent and cancelled, read back by Perl's XBase, the grid following a change
// made by another program, the entry preview with its attachment line). The
// letters are written by pandoc, the outbox by Perl's XBase and the spool
// files by a writer of the spool layout in Python.
// With ZQ_SCREENSHOT_DIR set, the pages and dialogs are also photographed.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/TestDirs.h"
#include "tests/PerlXBaseTable.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

bool WaitText(const std::function<std::string()>& Read, const std::string& Text, int TimeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (Read().find(Text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string FocusedWindow() {
  int st = -1;
  std::string id = RunCmd("xdotool getwindowfocus 2>/dev/null", &st);
  id.erase(id.find_last_not_of(" \n") + 1);
  return id;
}

// The window that takes the focus after Main's (a dialog it opened).
std::string WaitDialog(const std::string& Main) {
  std::string id;
  WaitFor([&] {
    id = FocusedWindow();
    return !id.empty() && id != Main;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return id;
}

const char* const kSpoolFields =
    "S_ESTADO:C:1:0,S_DIAHORA:C:12:0,S_GRUPO:C:1:0,S_REINT:N:1:0,S_FICH:C:12:0,S_EMPENV:C:30:0,"
    "S_USUENV:C:1:0,S_USUENVL:C:25:0,S_USUREC:C:30:0,S_TELFAX:C:60:0,S_EMPRESA:C:30:0,S_ORIGEN:C:60:0,"
    "S_ASUNTO:C:60:0,S_FECHACS:C:10:0,S_HORACS:C:6:0,S_EMAILC:C:1:0,S_EMAILD:C:60:0";

std::string Entry(const std::string& State, const std::string& DiaHora, const std::string& Fich,
                  const std::string& Company, const std::string& Address, const std::string& EmailC) {
  return State + "|" + DiaHora + "|0|0|" + Fich + "|Fruites Roca SL|Z|ZOE|Pere Vila|" + Address + "|" + Company +
         "|zoe@korvo.test|Oferta " + Company + "|16/12/26|10:30|" + EmailC + "|";
}

class ZqwinCorrespondence : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zqwin-corrXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ + "/C/KORVO/DATOS");
    fs::create_directories(root_ + "/C/KORVO/SPOOL");
    fs::create_directories(root_ + "/G/KORVO/CARTAS");
    int st = -1;
    ASSERT_TRUE(MakeSampleCompany(root_ + "/G/KORVO", "01"));
    // user X (the first: the supervisor) and Z, whose outbox is C:\KORVO\SPOOL
    std::ofstream(root_ + "/u.py")
        << "import dbf, sys\n"
           "t=dbf.Table(sys.argv[1], 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); U_FECHA D; U_EMPRESA C(4); "
           "U_SUBDAT C(60); U_IDPROG N(1,0); U_VERSION N(1,0); U_FAX_SUB C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo': 'X', 'u_nombre': 'Supervisor', 'u_empresa': '01'})\n"
           "t.append({'u_codigo': 'Z', 'u_nombre': 'Zoe', 'u_empresa': '01', 'u_fax_sub': 'C:\\\\KORVO\\\\SPOOL'})\n"
           "t.close()\n";
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/u.py '" + root_ + "/G/KORVO/VELMORA.DBF' 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    // the user's library root
    std::ofstream(root_ + "/G/KORVO/ZQ7CORZ.TXT", std::ios::binary) << "G:\\KORVO\\CARTAS\\";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  static std::string BinDir() {
    const char* d = std::getenv("ZQ_BIN_DIR");
    return std::string(d && *d ? d : ZQ_BIN_DIR_DEFAULT);
  }
  std::vector<std::string> Env() { return {"ZQ_DRIVES=" + root_, "LANG=es_ES.UTF-8"}; }
  std::string Letters(const std::string& Name = "") const { return root_ + "/G/KORVO/CARTAS/" + Name; }
  std::string Spool(const std::string& Name = "") const { return root_ + "/C/KORVO/SPOOL/" + Name; }
  void Letter(const std::string& Name, const std::string& Text) {
    std::ofstream(root_ + "/in.md") << Text << "\n";
    int st = -1;
    const std::string out = RunCmd("pandoc -s -t rtf '" + root_ + "/in.md' -o '" + Letters(Name) + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
  }
  // A spool file: the signature, then each section's header (the next
  // header's offset, 0 in the last, and its kind) and data.
  void SpoolFile(const std::string& Name, const std::string& Body, const std::string& Attachment) {
    std::ofstream(root_ + "/s.py")
        << "import struct, sys\n"
           "secs = [(0, sys.argv[2].encode('cp1252'))]\n"
           "if sys.argv[3]: secs.append((5, sys.argv[3].encode('cp1252') + b'\\0' + b'%PDF-1.4 attached'))\n"
           "out = bytearray(b'ZADERIZE2.0')\n"
           "for i, (k, d) in enumerate(secs):\n"
           "    nxt = len(out) + 5 + len(d) if i + 1 < len(secs) else 0\n"
           "    out += struct.pack('<iB', nxt, k) + d\n"
           "open(sys.argv[1], 'wb').write(out)\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/s.py '" + Spool(Name) + "' '" + Body + "' '" +
                                       Attachment + "' 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
  }
  std::vector<std::string> ReadOutbox() {
    std::ofstream(root_ + "/r.pl") << "use strict; use XBase;\n"
                                      "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
                                      "for my $i (0 .. $t->last_record) { my ($d, @v) = $t->get_record($i);\n"
                                      "  print join('|', map { defined $_ ? s/\\s+$//r : '' } @v[0..2], $v[15]), \"\\n\"; }\n";
    int st = -1;
    const std::string out = RunCmd("perl " + root_ + "/r.pl '" + Spool("TQSPOOL2.DBF") + "' 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  std::string root_;
};

}  // namespace

TEST_F(ZqwinCorrespondence, LettersLibraryWithRealKeys) {
  if (std::system("pandoc --version >/dev/null 2>&1") != 0) FAIL() << "pandoc is missing";
  Letter("CARTA.RTF", "Estimado cliente: le enviamos la oferta.");
  Letter("B!OFERTA.RTF", "Oferta restringida de B");
  Letter("B_PRIVADA.RTF", "Privada de B");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  ASSERT_TRUE(zqwin.Started());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  Photograph(id, "correspondence-send-page", 400);
  // back to the library: B's private letter is not listed for Z
  zqwin.Key("ctrl+Prior");
  ASSERT_TRUE(WaitText(said, "listed 2 documents in G:\\KORVO\\CARTAS\\")) << said();
  Photograph(id, "correspondence-library-page", 400);

  // INS on the blank row: a new empty document, named in the dialog, opened in the editor
  const std::string main = FocusedWindow();
  zqwin.Key("Home Insert");
  const std::string dialog = WaitDialog(main);
  ASSERT_NE(dialog, main) << said();
  zqwin.Type("Nueva carta");
  Photograph(dialog, "correspondence-name-dialog", 400);
  zqwin.Key("Return Return Return Return");
  ASSERT_TRUE(WaitText(said, "editing Nueva carta")) << said();
  {
    // an empty DIN A4 document with the library's margins, read by pandoc
    std::ifstream f(Letters("Nueva carta.RTF"), std::ios::binary);
    const std::string rtf{std::istreambuf_iterator<char>(f), {}};
    for (const char* w : {"\\paperw11906", "\\paperh16838", "\\margl397", "\\margr397", "\\margt567", "\\margb850"})
      EXPECT_NE(rtf.find(w), std::string::npos) << w << " missing in " << rtf;
    int rc = -1;
    const std::string text = RunCmd("pandoc -f rtf -t plain '" + Letters("Nueva carta.RTF") + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_EQ(text.find_first_not_of(" \n"), std::string::npos) << text;
  }
  // the editor holds the working copy while it is open
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Letters("~$Nueva carta.DBF")); })) << "no working-copy lock";
  zqwin.Key("Escape");
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(Letters("~$Nueva carta.DBF")); })) << "the lock stayed";
  ASSERT_TRUE(WaitText(said, "listed 3 documents")) << said();

  // rename it: private to Z (Right twice in the access items)
  zqwin.Key("ctrl+r");
  ASSERT_NE(WaitDialog(main), main) << said();
  zqwin.Key("Return Right Right Return Return Return");
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Letters("Z_Nueva carta.RTF")); })) << said();
  EXPECT_FALSE(fs::exists(Letters("Nueva carta.RTF")));

  // another program holds CARTA open: DEL says so and keeps the file
  std::ofstream(root_ + "/hold.py")
      << "import dbf, fcntl, sys, time\n"
         "t = dbf.Table(sys.argv[1], 'V_USUARIO C(1)', dbf_type='db3'); t.close()\n"
         "f = open(sys.argv[1], 'r+b')\n"
         "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFF)\n"
         "print('held', flush=True)\n"
         "time.sleep(60)\n";
  const std::string holdOut = root_ + "/hold.out";
  const std::string cmd = "/usr/bin/python3 " + root_ + "/hold.py '" + Letters("~$CARTA.DBF") + "' >" + holdOut +
                          " 2>&1 & echo $!";
  int st = -1;
  std::string holder = RunCmd(cmd, &st);
  holder.erase(holder.find_last_not_of(" \n") + 1);
  ASSERT_TRUE(WaitFor([&] {
    std::ifstream f(holdOut);
    return std::string(std::istreambuf_iterator<char>(f), {}).find("held") != std::string::npos;
  }));
  zqwin.Key("Home");
  // rows: blank, then the listing's order; walk down to CARTA
  for (int i = 0; i < 4 && !WaitText(said, "zqwin: selected CARTA", 300); ++i) zqwin.Key("Down");
  zqwin.Key("Delete");
  ASSERT_TRUE(WaitText(said, "Borrar el documento CARTA")) << said();
  WaitDialog(main);
  zqwin.Key("Return");  // yes
  ASSERT_TRUE(WaitText(said, "no se puede borrar")) << said();
  zqwin.Key("Return");
  EXPECT_TRUE(fs::exists(Letters("CARTA.RTF"))) << "a document open elsewhere was deleted";
  RunCmd("kill " + holder, &st);

  // the search dialog
  WaitFor([&] { return FocusedWindow() == main; });
  zqwin.Key("F3");
  const std::string search = WaitDialog(main);
  zqwin.Type("nueva");
  Photograph(search, "correspondence-search-dialog", 400);
  zqwin.Key("Return");
  EXPECT_TRUE(WaitText(said, "found G:\\KORVO\\CARTAS\\Z_Nueva carta.RTF")) << said();
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
  // closing after the library was shown keeps its folder for the next time
  std::ifstream root(root_ + "/G/KORVO/ZQ7CORZ.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(root), {}), "G:\\KORVO\\CARTAS\\");
}

TEST_F(ZqwinCorrespondence, OutboxActionsWithRealKeysReadByPerlXBase) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase is missing";
  // the entry preview is page 1 of the message as the program's listing prints it
  if (!EnsureTestServers("CUPS_SERVER", "cups")) FAIL() << "the project's CUPS server is not running";
  for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root_ + "/C/KORVO/" + f);
  SpoolFile("FX_0001.TMP", "Buenos dias,\rle enviamos la oferta.", "oferta.pdf");
  SpoolFile("FX_0002.TMP", "Segundo mensaje", "");
  SpoolFile("FX_0003.TMP", "Tercero", "");
  SpoolFile("FX_0004.TMP", "Cuarto", "");
  int st = -1;
  const std::string out =
      WritePerlXBaseTable(root_, Spool("TQSPOOL2"), kSpoolFields,
                          {Entry("O", "202612150910", "FX_0001.TMP", "Alfa SL", "a@alfa.es", "N"),
                           Entry("S", "202612150920", "FX_0002.TMP", "Beta SA", "b@beta.es", "R"),
                           Entry("A", "000000000000", "FX_0003.TMP", "Gamma SL", "933334455", ""),
                           Entry("@", "202612150930", "FX_0004.TMP", "Delta SL", "d@delta.es", "N")},
                          &st);
  ASSERT_EQ(st, 0) << out;
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  ASSERT_TRUE(zqwin.Started());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  // an entry that failed opens the window on the outbox
  ASSERT_TRUE(WaitText(said, "zqwin: page Estado")) << said();
  ASSERT_TRUE(WaitText(said, "outbox 4 entries: @ A O S")) << said();

  // the entry preview of the failed e-mail, with its attachment line
  zqwin.Key("Home");
  for (int i = 0; i < 2; ++i) zqwin.Key("Down");
  zqwin.Key("d");
  ASSERT_TRUE(WaitText(said, "preview of FX_0001.TMP with 1 attachments")) << said();
  Photograph(id, "correspondence-outbox-page", 400);
  zqwin.Key("d");

  // mark the failed one and the sent one (rows 3 and 4 in state order), resend them
  zqwin.Key("space Down space r");
  ASSERT_TRUE(WaitText(said, "zqwin: resent")) << said();
  std::vector<std::string> rows = ReadOutbox();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "A|000000000000|0|N") << "the failed entry";
  EXPECT_EQ(rows[1], "A|000000000000|0|E") << "the read e-mail waits for its confirmation again";
  EXPECT_EQ(rows[3], "@|202612150930|0|N") << "an entry being sent changed";

  // cancel the one being sent (the first row in state order)
  zqwin.Key("space Up space Home c");
  ASSERT_TRUE(WaitText(said, "zqwin: cancelled")) << said();
  rows = ReadOutbox();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].substr(0, 2), "Z|") << rows[3] << said();
  EXPECT_NE(rows[3].substr(2, 12), "202612150930") << "the cancellation has no time of its own";

  // another program changes an entry: the grid follows within its refresh
  const std::string before = said();
  std::ofstream(root_ + "/m.pl") << "use strict; use XBase;\n"
                                    "my $t = XBase->new($ARGV[0]) or die XBase->errstr;\n"
                                    "$t->update_record_hash(2, S_ESTADO => 'S', S_EMAILC => 'N') or die $t->errstr;\n"
                                    "$t->close;\n";
  const std::string changed = RunCmd("perl " + root_ + "/m.pl '" + Spool("TQSPOOL2.DBF") + "' 2>&1", &st);
  ASSERT_EQ(st, 0) << changed;
  EXPECT_TRUE(WaitText([&] { return said().substr(before.size()); }, "outbox 4 entries: A A S Z", 15000))
      << said().substr(before.size());

  // correcting and resending refills the composer from the entry's spool file
  zqwin.Key("e");
  EXPECT_TRUE(WaitText(said, "rebuilt FX_000")) << said();
  EXPECT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}


// With no printer the entry panel has no page to draw: the missing printer is
// said at the first entry shown, not again at every entry the cursor reaches.
TEST_F(ZqwinCorrespondence, EntryPanelWithoutPrinterSaysItOnce) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase is missing";
  for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root_ + "/C/KORVO/" + f);
  SpoolFile("FX_0001.TMP", "Primero", "oferta.pdf");
  SpoolFile("FX_0002.TMP", "Segundo", "");
  SpoolFile("FX_0003.TMP", "Tercero", "");
  int st = -1;
  const std::string out =
      WritePerlXBaseTable(root_, Spool("TQSPOOL2"), kSpoolFields,
                          {Entry("O", "202612150910", "FX_0001.TMP", "Alfa SL", "a@alfa.es", "N"),
                           Entry("S", "202612150920", "FX_0002.TMP", "Beta SA", "b@beta.es", "R"),
                           Entry("A", "000000000000", "FX_0003.TMP", "Gamma SL", "933334455", "")},
                          &st);
  ASSERT_EQ(st, 0) << out;
  std::vector<std::string> env = Env();
  // a print server nobody listens at: no printer at all
  env.push_back("CUPS_SERVER=127.0.0.1:9");
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, env);
  ASSERT_TRUE(zqwin.Started());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "outbox 3 entries: A O S")) << said();
  zqwin.Key("Home");
  zqwin.Key("d");
  ASSERT_TRUE(WaitText(said, "zqwin: message No hay ninguna impresora")) << said();
  const std::string box = WaitDialog(id);
  ASSERT_NE(box, "");
  zqwin.Key("Return");
  ASSERT_TRUE(WaitText(said, "preview of FX_0003.TMP with 0 attachments")) << said();
  zqwin.Key("Down");
  ASSERT_TRUE(WaitText(said, "preview of FX_0001.TMP with 0 attachments")) << said();
  zqwin.Key("Down");
  ASSERT_TRUE(WaitText(said, "preview of FX_0002.TMP with 0 attachments")) << said();
  zqwin.Key("Up");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string all = said();
  size_t count = 0;
  // each message is logged as said and as its box shows it: the first counts
  const std::string message = "zqwin: message No hay ninguna impresora";
  for (size_t at = all.find(message); at != std::string::npos; at = all.find(message, at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << all;
  zqwin.Key("d");
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}

// The outbox list printed on the project's CUPS PDF printer: only the entries
// of the states chosen, their state texts and times, read back by pdftotext.
TEST_F(ZqwinCorrespondence, OutboxListPrintedReadByPdftotext) {
  if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase is missing";
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) FAIL() << "pdftotext is missing";
  if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
    FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
  // the program's listing library, installed beside the program
  for (const char* f : {"VLLRM.DBF", "VLLRM.CDX", "VLLRM.FPT"}) fs::copy_file(BinDir() + "/" + f, root_ + "/C/KORVO/" + f);
  const std::string tag = "Q" + std::to_string(getpid());
  int st = -1;
  const std::string out =
      WritePerlXBaseTable(root_, Spool("TQSPOOL2"), kSpoolFields,
                          {Entry("S", "202612150920", "FX_0001.TMP", "Leido " + tag, "a@alfa.es", "R"),
                           Entry("S", "202612150925", "FX_0002.TMP", "Enviado " + tag, "b@beta.es", "N"),
                           Entry("A", "000000000000", "FX_0003.TMP", "Pendiente " + tag, "933334455", ""),
                           Entry("Z", "202612151010", "FX_0004.TMP", "Cancelado " + tag, "d@delta.es", "N")},
                          &st);
  ASSERT_EQ(st, 0) << out;
  std::set<std::string> before;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) before.insert(e.path().string());
  TZqwinSession zqwin({"-uZ", "ZQ7MAILE"}, Env());
  ASSERT_TRUE(zqwin.Started());
  const std::string id = zqwin.WaitWindow("Correspondencia");
  ASSERT_NE(id, "") << zqwin.ErrorOutput();
  auto said = [&] { return zqwin.ErrorOutput(); };
  ASSERT_TRUE(WaitText(said, "zqwin: page Enviar")) << said();
  zqwin.Key("ctrl+Next");
  ASSERT_TRUE(WaitText(said, "zqwin: page Estado")) << said();
  zqwin.Key("F4");
  const std::string listing = WaitDialog(id);
  // chosen states only: "Cancelado" and "Enviado" (sent, not read). "Seleccionados" clears the boxes and
  // puts the focus on the first ("Enviando"), six Tabs on from it is "Enviado"; a mnemonic clicks only
  // once its button is released, so each waits before the next keys
  zqwin.Key("alt+s");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  zqwin.Key("Tab Tab Tab Tab Tab Tab space alt+a");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  Photograph(listing, "correspondence-outbox-list", 400);
  zqwin.Key("End");
  ASSERT_TRUE(WaitText(said, "outbox listing TAG2 filter (S_ESTADO = 'Z') or ((S_ESTADO = 'S') and (S_EMAILC = 'N'))"))
      << said();
  std::string text;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
          const std::string p = e.path().string();
          if (before.count(p) || e.path().extension() != ".pdf") continue;
          int rc = -1;
          const std::string t = RunCmd("pdftotext -layout '" + p + "' - 2>/dev/null", &rc);
          if (t.find(tag) == std::string::npos) continue;
          text = t;
          fs::remove(p, ec);
          return true;
        }
        return false;
      },
      60000))
      << said();
  EXPECT_NE(text.find("LISTA DE ENVIOS"), std::string::npos) << text;
  EXPECT_NE(text.find("Enviado " + tag), std::string::npos) << text;
  EXPECT_NE(text.find("15/12-09:25"), std::string::npos) << text;
  EXPECT_NE(text.find("Cancelado"), std::string::npos) << text;
  EXPECT_NE(text.find("Cancelado " + tag), std::string::npos) << text;
  EXPECT_EQ(text.find("Leido " + tag), std::string::npos) << "a state not chosen was listed\n" << text;
  EXPECT_EQ(text.find("Pendiente " + tag), std::string::npos) << "a state not chosen was listed\n" << text;
  zqwin.Key("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  zqwin.Key("Escape");
  EXPECT_EQ(zqwin.WaitExit(), 0) << said();
}
