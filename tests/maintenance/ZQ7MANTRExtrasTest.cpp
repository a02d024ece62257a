// The maintenance window's observation memos in its footer, the wheel over
// them, per-field activation from the field definitions, Home in a data combo,
// default values in the settings table and the window freeing itself on close.
// Tables written by python3-dbf; what the window writes is read back by Perl's
// XBase and python3-dbf.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "extrafields/windows/ExtraFieldDesigner.h"
#include "platform/ui/windows/QtBridge.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/ZQ7MANTA.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "maintenance/windows/ZQ7MANTR.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"

namespace {

// The articles with a kind and observations; the settings table, which may
// hold a stored page layout of the articles' extra fields.
const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1] + '/VLART01.DBF', 'CODIGO C(3); NOMBRE C(20); POBLA C(15); TIPO C(1);"
    " OBSERVACIO M; COIMAGEN C(10)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "long = '\\r\\n'.join('linea %d' % i for i in range(1, 41))\n"
    "for r in [('101', 'Abaco', 'GIRONA', 'A', 'Nota uno', '101'), ('102', 'Banco', 'BURGOS', 'B', long, ''),\n"
    "          ('103', 'Caja', 'MADRID', 'A', '', '103')]:\n"
    "    tb.append(r)\n"
    "tb.close()\n"
    "cf = dbf.Table(sys.argv[1] + '/CFG.DBF', 'I_IMAGENES C(1)', dbf_type='db3')\n"
    "cf.open(dbf.READ_WRITE); cf.append(('S',)); cf.close()\n"
    "import os, struct\n"
    "img = sys.argv[1] + '/IMG/'\n"
    "os.makedirs(img, exist_ok=True)\n"
    "def bmp(name, w, h):\n"
    "    row = (w * 3 + 3) // 4 * 4\n"
    "    data = b''.join(bytes([0, 0, 255]) * w + b'\\0' * (row - w * 3) for _ in range(h))\n"
    "    head = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)\n"
    "    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)\n"
    "    open(img + name, 'wb').write(head + info + data)\n"
    "bmp('VLART$Z001$$101.BMP', 40, 20)\n"
    "bmp('VLART103.BMP', 10, 30)\n"
    "for n in ['VLART$Z001$$101$$FACTURA.PDF', 'VLART$Z001$$1010$$OTRO.TXT', 'VLART$Z001$$1010.BMP',\n"
    "          'VLART103$$NOTA.TXT', 'VLART$Z002$$101$$AJENO.TXT']:\n"
    "    open(img + n, 'w').write('x')\n"
    "st = dbf.Table(sys.argv[1] + '/VLXML01.DBF', 'C_IDENT C(30); C_DATOS M', dbf_type='fp', codepage='cp1252')\n"
    "st.open(dbf.READ_WRITE)\n"
    "if len(sys.argv) > 2: st.append(('C_EXTRA_VLART', '<C_EXTRA_VLART/>'))\n"
    "st.close()\n";

// The articles with added fields (ZONA, CLASE and NOTAS after the file's own)
// and, when asked, their page layout stored as the older program stores it:
// two pages, a free label, an edit, an edit with a value list, an edit of a
// field the file lacks and a memo of free size.
const char* const kPagesWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1] + '/VLART01.DBF', 'CODIGO C(3); NOMBRE C(20); POBLA C(15); TIPO C(1);"
    " COIMAGEN C(10); ZONA C(2); CLASE C(1); NOTAS M', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "tb.append(('101', 'Abaco', 'GIRONA', 'A', '', 'SU', 'A', 'Primera'))\n"
    "tb.append(('102', 'Banco', 'BURGOS', 'B', '', '', 'B', ''))\n"
    "tb.close()\n"
    "cf = dbf.Table(sys.argv[1] + '/CFG.DBF', 'I_IMAGENES C(1)', dbf_type='db3')\n"
    "cf.open(dbf.READ_WRITE); cf.append(('N',)); cf.close()\n"
    "xml = ('<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><C_EXTRA_VLART><VERSION>000001</VERSION>'\n"
    "  '<hoja><nombre>Datos</nombre>'\n"
    "  '<etiqueta><x>10</x><y>4</y><texto>Nombre</texto></etiqueta>'\n"
    "  '<etiqueta><x>200</x><y>4</y><texto>&amp;Cargo</texto></etiqueta>'\n"
    "  '<editor><x>101</x><y>30</y><campo>ZONA</campo><EtiX>13</EtiX><EtiY>32</EtiY><EtiTexto>Notas</EtiTexto></editor>'\n"
    "  '<editor><x>101</x><y>60</y><campo>CLASE</campo><EtiX>13</EtiX><EtiY>62</EtiY><EtiTexto>Clase</EtiTexto>'\n"
    "  '<Valores><item><valor>A</valor><texto>Alta</texto></item><item><valor>B</valor><texto>Baja</texto></item>'\n"
    "  '</Valores></editor>'\n"
    "  '<editor><x>101</x><y>90</y><campo>CARGO</campo><EtiX>13</EtiX><EtiY>92</EtiY><EtiTexto>Cargo</EtiTexto></editor>'\n"
    "  '</hoja><hoja><nombre>M\u00e1s</nombre>'\n"
    "  '<memo><x>101</x><y>11</y><ancho>0</ancho><alto>0</alto><campo>NOTAS</campo>'\n"
    "  '<EtiX>13</EtiX><EtiY>11</EtiY><EtiTexto>Texto</EtiTexto></memo></hoja></C_EXTRA_VLART>')\n"
    "st = dbf.Table(sys.argv[1] + '/VLXML01.DBF', 'C_IDENT C(30); C_DATOS M', dbf_type='fp', codepage='cp1252')\n"
    "st.open(dbf.READ_WRITE)\n"
    "st.append(('C_EXTRA_VLTAB', '<C_EXTRA_VLTAB/>'))\n"
    "if len(sys.argv) > 2: st.append(('C_EXTRA_VLART', xml))\n"
    "st.close()\n";

class MaintenanceExtras : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = articles::MissingTools(); !missing.empty()) SKIP_OR_FAIL_MISSING(missing);
    root_ = articles::MakeDrive("zqmantx");
    ASSERT_FALSE(root_.empty());
    std::ofstream(root_ + "/w.py") << kWriter;
    std::ofstream(root_ + "/p.py") << kPagesWriter;

    articles::SetGlobals();
    auto& g = *ZQ7GLOB;
    g.Fitxers[1].FieldDefs = std::make_shared<TCampoDefs>();
    auto& defs = *g.Fitxers[1].FieldDefs;
    defs.Add("CODIGO", 3, 0, tCaracter);
    defs.Add("NOMBRE", 20, 0, tCaracter);
    defs.Add("POBLA", 15, 0, tCaracter);
    defs.Add("TIPO", 1, 0, tCaracter);
    defs.Add("COIMAGEN", 10, 0, tCaracter);
    defs.Add("OBSERVACIO", 10, 0, ttMemo);  // the one extra field
    g.Fitxers[1].BaseFieldCount = 5;
    g.Fitxers[20].Name = "VLXML";
    g.Fitxers[22].Name = "VLTAB";
    g.Fitxers[23].Name = "";
    g.Idioma = std::make_unique<TZQ7Idioma>();
    g.Idioma->Mode = 2;  // messages show their numbers
    MonitorHook = [this] {
      TZQ7Monitor m;
      m.Width = m.WorkWidth = screenWidth;
      m.Height = m.WorkHeight = screenWidth * 3 / 4;
      return m;
    };
    shown.clear();
    MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
      shown.push_back(m);
      return answer;
    };
    Application->Initialize();
  }
  // Writes the tables (with a stored page layout when asked) and opens the
  // window on the articles.
  void Open(bool StoredLayout = false, const std::string& Writer = "w.py") {
    int st = -1;
    const std::string out =
        RunCmd("/usr/bin/python3 " + root_ + "/" + Writer + " " + root_ + "/D/DATOS" + (StoredLayout ? " x" : "") + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    OpenDataConnections();
    index("VLART01", {{"TAG1", "CODIGO", "", false, false}, {"TAG2", "NOMBRE", "", false, false}});
    index("VLXML01", {{"TAG1", "C_IDENT", "", false, false}});
    w = new TTZQ7MANTR(nullptr);
    table = new TZQ7Taula(w);
    table->SetName("VLART");
    OpenTableByNumber(table, 1);
    w->CODI->SetDataField("CODIGO");
    w->DESCRIP->SetDataField("NOMBRE");
    pobla = field<TZQ7DEdit>("POBLA", 2);
    tipo = field<TZQ7DCombo>("TIPO", 3);
    tipo->SetItems({"A normal", "B baja"});
    tipoB = field<TZQ7DCheckBox>("TIPOB", 4);
    tipoB->SetDataField("TIPO");
    tipoB->ValueChecked = "B";
    tipoB->ValueUnChecked = "A";
    bar = w->ZQ7MantBotons;
    bar->ExtraFieldsEnabled = true;
    bar->OnDonarAlta = [this] {
      const std::string code = w->CODI->GetValue();
      table->Cancel();
      table->Append();
      table->FieldByName("CODIGO")->SetAsString(code);
      table->Post();
      return true;
    };
    w->DataSource->SetDataSet(table);
    w->Show();
    QApplication::setActiveWindow(w->Handle());
    w->TablesOpened();
    pump();
  }
  void index(const std::string& Name, const std::vector<TZQ7TagNode>& Tags) { articles::MakeIndex(Name, Tags); }
  template <class T>
  T* field(const std::string& Name, int TabOrder) {
    auto* c = new T(w);
    c->SetName(Name);
    c->SetParent(w->Mant);
    c->SetBounds(124, 30 + 28 * TabOrder, 150, 22);
    c->SetTabOrder(TabOrder);
    c->SetDataSource(w->DataSource);
    c->SetDataField(Name);
    return c;
  }
  void TearDown() override {
    if (w && ControlAlive(w)) delete w;
    ZQ7GLOB->CompanySettings = nullptr;
    settings.reset();
    MonitorHook = nullptr;
    MessageBoxHandler = nullptr;
    articles::DropDrive(root_);
  }
  static void pump() { Application->ProcessMessages(); }
  static TWinControl* focused() { return FocusedControl(); }
  void type(const std::string& text) {
    QTest::keyClicks(focused()->Handle(), QString::fromStdString(text));
    pump();
  }
  void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(focused()->Handle(), k, m);
    pump();
  }
  void click(TControl* c, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::mouseClick(c->Handle(), Qt::LeftButton, m, QPoint(5, 5));
    pump();
  }
  void show(const std::string& code) {
    if (table->State() != dsInsert) {
      // A new record's OK is off while its fields are entered: End leads to it.
      if (!bar->BtnAceptar->Enabled()) key(Qt::Key_End);
      ASSERT_TRUE(bar->BtnAceptar->Enabled());
      click(bar->BtnAceptar);
    }
    ASSERT_TRUE(w->CODI->Focused());
    type(code);
    key(Qt::Key_Return);
    ASSERT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), code);
  }
  // A wheel turn over Over, by default the window's title (a label on Mant).
  void wheel(int Delta, Qt::KeyboardModifiers m = Qt::NoModifier, TControl* Over = nullptr) {
    QWidget* over = (Over ? Over : w->TitolFitxer)->Handle();
    QWheelEvent e(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, Delta), Qt::NoButton, m,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(over, &e);
    pump();
  }
  // Each record as Perl's XBase reads it, memo included: "*" before a deleted one.
  std::string Stored() {
    int st = -1;
    std::string out = RunCmd(
        "perl -MXBase -e 'my $t = new XBase(name => \"" + root_ +
            "/D/DATOS/VLART01.DBF\") or die XBase->errstr; for my $i (0 .. $t->last_record) { my ($d, @v) = "
            "$t->get_record($i); print(($d ? \"*\" : \"\") . join(\"|\", map { s/\\s+$//r } @v[0..3], "
            "substr($v[4] // \"\", 0, 20), @v[5..$#v]) . \"\\n\"); }' 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  // The codes in the order of the table's TAG1 as Perl's XBase reads the index.
  std::string IndexOrder() {
    int st = -1;
    const std::string dir = root_ + "/D/DATOS/";
    std::string out = RunCmd("perl -MXBase -e 'my $t = new XBase(name => \"" + dir +
                                 "VLART01.DBF\") or die XBase->errstr; my $c = $t->prepare_select_with_index([\"" +
                                 dir + "VLART01.CDX\", \"TAG1\"], \"CODIGO\") or die $t->errstr; while (my @r = "
                                 "$c->fetch) { print \"@r \"; }' 2>&1",
                             &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  // The settings records as python3-dbf reads them.
  std::string Settings() {
    std::ofstream(root_ + "/r.py") << "import dbf, sys\n"
                                       "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                                       "for r in tb:\n"
                                       "    print(('*' if dbf.is_deleted(r) else '') + r.c_ident.strip() + '=' +"
                                       " ' '.join(r.c_datos.split()))\n"
                                       "tb.close()\n";
    int st = -1;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/r.py " + root_ + "/D/DATOS/VLXML01.DBF 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }

  // The company's settings say the records have images.
  void ImagesOn() {
    settings = std::make_unique<TZQ7Taula>(nullptr);
    settings->SetSubdir("D:\\DATOS");
    settings->SetTableName("CFG.DBF");
    settings->OpenWithRetry();
    ZQ7GLOB->CompanySettings = settings.get();
  }
  bool Img(const std::string& Name) { return FileExists(root_ + "/D/DATOS/IMG/" + Name); }

  std::unique_ptr<TZQ7Taula> settings;
  std::string root_;
  int screenWidth = 1280;
  int answer = 6;  // Yes
  TTZQ7MANTR* w = nullptr;
  TZQ7Taula* table = nullptr;
  TZQ7DEdit* pobla = nullptr;
  TZQ7DCombo* tipo = nullptr;
  TZQ7DCheckBox* tipoB = nullptr;
  TZQ7MantBotons* bar = nullptr;
  std::vector<std::string> shown;
};

// On a large screen the file's only extra field, its observations, is a memo
// in the footer of Mant (no extra page): it shows the record's memo, the
// wheel and the arrows scroll it by a line while the record is shown, and
// what is typed into it is written when the user leaves it.
TEST_F(MaintenanceExtras, CrosscheckObservationsInTheFooterScrollAndAreWritten) {
  Open();
  ASSERT_TRUE(w->FooterMemoMode);
  EXPECT_FALSE(w->HojaCamposAnadidos->TabVisible);
  EXPECT_FALSE(w->PanellRellenoPeu->Visible());
  const std::vector<TZQ7DMemo*> memos = w->FooterMemos();
  ASSERT_EQ(memos.size(), 1u);
  TZQ7DMemo* memo = memos[0];
  EXPECT_EQ(memo->DataField(), "OBSERVACIO");
  EXPECT_EQ(memo->Left(), bar->MemoLeft);
  EXPECT_EQ(memo->Top(), bar->FooterTop);
  EXPECT_EQ(memo->Height(), w->PanellRellenoPeu->Height());
  TLabel* caption = nullptr;
  for (int i = 0; i < w->ComponentCount(); ++i)
    if (auto* l = dynamic_cast<TLabel*>(w->Components(i)); l && l->Tag == 442) caption = l;
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Left(), bar->MemoLabelLeft);

  show("102");
  EXPECT_EQ(memo->Text().substr(0, 18), "linea 1\r\nlinea 2\r\n");
  QScrollBar* sb = memo->Editor()->verticalScrollBar();
  ASSERT_GT(sb->maximum(), 2);
  ASSERT_TRUE(bar->InBrowseState);
  struct Turn {
    int delta;
    Qt::KeyboardModifiers mods;
    int value;
  };
  const Turn turns[] = {{-120, Qt::NoModifier, 1}, {-120, Qt::NoModifier, 2}, {120, Qt::NoModifier, 1},
                        {-120, Qt::AltModifier, 1}};
  for (const Turn& t : turns) {
    wheel(t.delta, t.mods);
    EXPECT_EQ(sb->value(), t.value) << t.delta;
  }
  ASSERT_TRUE(bar->BtnAceptar->Focused());
  key(Qt::Key_Down);
  EXPECT_EQ(sb->value(), 2);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(sb->value(), 0);
  EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "102");  // no record was left

  show("101");
  EXPECT_EQ(memo->Text(), "Nota uno");
  click(memo);
  ASSERT_TRUE(memo->Focused());
  EXPECT_EQ(memo->SelLength(), 8);  // entering selects the text
  type("Nota nueva");
  click(w->DESCRIP);  // leaving the memo writes it
  EXPECT_NE(Stored().find("101|Abaco|GIRONA|A|Nota nueva|101\n"), std::string::npos) << Stored();
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// Where the file's extra fields go by screen and stored layout: the footer
// memo needs a large screen; on a small one the memo is on the extra page; a
// stored layout without pages places nothing.
TEST_F(MaintenanceExtras, ObservationsGoToTheFooterOrTheExtraPageByScreenAndLayout) {
  struct Case {
    int width;
    bool stored;
    bool footer;
    bool page;
  };
  const Case cases[] = {{1280, false, true, false}, {800, false, false, true}, {1280, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    screenWidth = c.width;
    Open(c.stored);
    EXPECT_EQ(w->ExtraDefinitionFound, c.stored);
    EXPECT_EQ(w->FooterMemoMode, c.footer);
    EXPECT_EQ(w->FooterMemos().size(), c.footer ? 1u : 0u);
    EXPECT_EQ(w->HojaCamposAnadidos->TabVisible, c.page);
    if (c.page) {
      TScrollBox* box = w->ExtraFieldBox(0);
      ASSERT_NE(box, nullptr);
      int memos = 0;
      for (int i = 0; i < box->ControlCount(); ++i)
        if (auto* m = dynamic_cast<TZQ7DMemo*>(box->Controls(i)); m && m->DataField() == "OBSERVACIO") ++memos;
      EXPECT_EQ(memos, 1);
    }
    delete w;
    w = nullptr;
    FreeDataConnections();
  }
}

// The articles' added fields.
void PagesFields() {
  auto defs = std::make_shared<TCampoDefs>();
  defs->Add("CODIGO", 3, 0, tCaracter);
  defs->Add("NOMBRE", 20, 0, tCaracter);
  defs->Add("POBLA", 15, 0, tCaracter);
  defs->Add("TIPO", 1, 0, tCaracter);
  defs->Add("COIMAGEN", 10, 0, tCaracter);
  defs->Add("ZONA", 2, 0, tCaracter);
  defs->Add("CLASE", 1, 0, tCaracter);
  defs->Add("NOTAS", 10, 0, ttMemo);
  ZQ7GLOB->Fitxers[1].FieldDefs = defs;
  ZQ7GLOB->Fitxers[1].BaseFieldCount = 5;
}

template <class T>
std::vector<T*> Children(TWinControl* Box) {
  std::vector<T*> out;
  for (int i = 0; i < Box->ControlCount(); ++i)
    if (auto* c = dynamic_cast<T*>(Box->Controls(i))) out.push_back(c);
  return out;
}

// A stored layout: its two pages with the controls at their places, bound to
// the added fields; labels get accelerators; Enter on a page's last field
// goes to the next page; what is typed is written when the field is left; a
// value outside an editor's list is refused.
TEST_F(MaintenanceExtras, CrosscheckStoredLayoutPagesShowAndWriteTheExtraFields) {
  PagesFields();
  Open(true, "p.py");
  ASSERT_TRUE(w->ExtraDefinitionFound);
  EXPECT_FALSE(w->FooterMemoMode);
  const std::vector<TZQ7TabSheet*> pages = w->ExtraPages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], w->HojaCamposAnadidos);
  EXPECT_EQ(pages[0]->Caption, "Datos");
  EXPECT_EQ(pages[1]->Name(), "HojaCamposAnadidosCAMP_AFEGIT_1");
  EXPECT_EQ(pages[1]->Caption, "M\xE1s");
  EXPECT_TRUE(pages[0]->TabVisible && pages[1]->TabVisible);
  ASSERT_EQ(w->PageControl->Pages(2), pages[1]);  // right after the first extra page

  TScrollBox* box = w->ExtraFieldBox(0);
  const auto labels = Children<TLabel>(box);
  std::vector<std::string> texts;
  for (TLabel* l : labels) texts.push_back(l->Caption());
  // The editor of CARGO, a field the file lacks, has neither control nor label.
  EXPECT_EQ(texts, (std::vector<std::string>{"&Nombre", "&Cargo", "N&otas", "C&lase"}));
  const auto edits = Children<TZQ7DEdit>(box);
  ASSERT_EQ(edits.size(), 1u);
  TZQ7DEdit* zona = edits[0];
  EXPECT_EQ(zona->DataField(), "ZONA");
  EXPECT_EQ(zona->Left(), 101);
  EXPECT_EQ(zona->Top(), 30);
  EXPECT_EQ(zona->Width(), 2 * 8 + 7);
  EXPECT_EQ(labels[2]->FocusControl, zona);
  const auto combos = Children<TZQ7DCombo>(box);
  ASSERT_EQ(combos.size(), 1u);
  TZQ7DCombo* clase = combos[0];
  EXPECT_EQ(clase->DataField(), "CLASE");
  EXPECT_EQ(clase->ItemsFitxer, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(clase->Items(), (std::vector<std::string>{"Alta", "Baja"}));
  EXPECT_EQ(clase->Top(), 60);
  EXPECT_TRUE(zona->ManualIntroRetro);
  EXPECT_LT(zona->TabOrder(), clase->TabOrder());

  TScrollBox* second = w->ExtraFieldBox(1);
  const auto memos = Children<TZQ7DMemo>(second);
  ASSERT_EQ(memos.size(), 1u);
  EXPECT_EQ(memos[0]->DataField(), "NOTAS");
  EXPECT_EQ(memos[0]->Width(), second->Width() - 101 - 17);
  EXPECT_EQ(memos[0]->Height(), second->Height() - 12 - 11);

  // Allowed values: exact, case-sensitive; a field without a list takes anything.
  struct Allowed {
    const char* field;
    const char* value;
    bool allowed;
  };
  const Allowed allowed[] = {{"CLASE", "A", true}, {"CLASE", "a", false}, {"CLASE", "C", false},
                             {"CLASE", "B", true}, {"ZONA", "XX", true},  {"OTRO", "Z", true}};
  for (const Allowed& a : allowed)
    EXPECT_EQ(ExtraFieldValueAllowed(w->ExtraDefinition, a.field, a.value), a.allowed) << a.field << a.value;

  show("101");
  EXPECT_EQ(zona->Text(), "SU");
  EXPECT_TRUE(w->ImatgeCampsAfegits->Visible());  // the record has extra data
  key(Qt::Key_PageDown);
  ASSERT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), pages[0]);
  click(zona);
  ASSERT_TRUE(zona->Focused());
  zona->SetSelStart(0);
  zona->SetSelLength(2);
  type("NO");
  key(Qt::Key_Tab);  // leaving the field writes it
  ASSERT_TRUE(clase->Focused());
  key(Qt::Key_Return);  // the last field of the page: on to the next page
  EXPECT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), pages[1]);
  EXPECT_TRUE(memos[0]->Focused());
  EXPECT_NE(Stored().find("101|Abaco|GIRONA|A||NO|A|Primera"), std::string::npos) << Stored();
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// An extra page taller than its box: while the record is shown the wheel
// over the page and Up and Down on OK scroll the box a line at a time, within
// its range; Alt or another modifier leaves it where it is.
TEST_F(MaintenanceExtras, CrosscheckTheExtraPageScrollsByWheelAndArrows) {
  PagesFields();
  std::string writer = kPagesWriter;
  const std::string low = "<x>200</x><y>4</y>";
  writer.replace(writer.find(low), low.size(), "<x>200</x><y>900</y>");  // the label "Cargo" far below
  std::ofstream(root_ + "/q.py") << writer;
  Open(true, "q.py");
  TScrollBox* box = w->ExtraFieldBox(0);
  ASSERT_NE(box, nullptr);
  const auto edits = Children<TZQ7DEdit>(box);
  ASSERT_EQ(edits.size(), 1u);
  TZQ7DEdit* zona = edits[0];
  TLabel* cargo = nullptr;
  for (TLabel* l : Children<TLabel>(box))
    if (l->Top() == 900) cargo = l;
  ASSERT_NE(cargo, nullptr);
  ASSERT_GT(box->VertRange(), box->ClientHeight());

  show("101");
  key(Qt::Key_PageDown);
  ASSERT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->HojaCamposAnadidos);
  ASSERT_TRUE(bar->InBrowseState);
  ASSERT_TRUE(bar->BtnAceptar->Focused());
  struct Step {
    int wheel;  // 0: the key instead
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int top;  // of ZONA, at 30 unscrolled
  };
  const Step steps[] = {
      {-120, Qt::Key_unknown, Qt::NoModifier, 22}, {0, Qt::Key_Down, Qt::NoModifier, 14},
      {120, Qt::Key_unknown, Qt::NoModifier, 22},  {-120, Qt::Key_unknown, Qt::AltModifier, 22},
      {0, Qt::Key_Down, Qt::ShiftModifier, 22},    {0, Qt::Key_Up, Qt::NoModifier, 30},
      {0, Qt::Key_Up, Qt::NoModifier, 30},  // not above the top
  };
  for (const Step& st : steps) {
    if (st.wheel) wheel(st.wheel, st.mods, box);
    else key(st.key, st.mods);
    EXPECT_EQ(zona->Top(), st.top) << st.wheel << " " << st.key;
    EXPECT_EQ(zona->Handle()->y(), st.top);
  }
  for (int i = 0; i < 200; ++i) wheel(-120, Qt::NoModifier, zona);
  EXPECT_EQ(cargo->Top() + cargo->Height(), box->ClientHeight());  // not below the bottom
  EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "101");  // no record was left
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// The global-edit grid checks a value typed into an extra field's cell
// against the field's value list after the field's own validator: a value
// outside the list is told and stays in the cell, one the validator refuses
// beeps and stays, an allowed one is written.
TEST_F(MaintenanceExtras, CrosscheckTheGridRefusesAnExtraFieldValueOutsideItsList) {
  PagesFields();
  ZQ7GLOB->IsSupervisor = true;
  Open(true, "p.py");
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  TCampoDef& clase = defs.GetItem(defs.IndexOf("CLASE"));
  clase.Detail = 2;  // editable in global edit
  int validated = 0;
  clase.Validator = [&validated](const std::string&, std::string& Text) {
    ++validated;
    return Trim(Text) != "A";
  };
  int beeps = 0;
  BeepHook = [&beeps](unsigned) { ++beeps; };
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "CLASE"}) grid->AddColumn(f).Width = 150;
  int tab = 0;
  for (int i = 0; i < w->PageControl->PageCount() && w->PageControl->Pages(i) != w->EdGlo; ++i)
    if (w->PageControl->Pages(i)->TabVisible) ++tab;
  const TRect r = w->PageControl->TabRect(tab);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  pump();
  ASSERT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->EdGlo);
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  grid->Repaint();
  pump();
  key(Qt::Key_Right);
  ASSERT_EQ(grid->SelectedIndex(), 1);
  ASSERT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "101");

  struct Typed {
    const char* value;
    bool told;     // a message names the refused value
    bool beeped;
    bool written;
  };
  const Typed typed[] = {{"C", true, true, false}, {"a", true, true, false}, {"A", false, true, false},
                         {"B", false, false, true}};
  for (const Typed& t : typed) {
    shown.clear();
    beeps = 0;
    const int before = validated;
    if (grid->EditorVisible()) grid->ActiveEditor()->SelectAll();
    type(t.value);
    ASSERT_TRUE(grid->EditorVisible());
    key(Qt::Key_Return);
    EXPECT_GT(validated, before) << t.value;  // the field's own validator ran
    EXPECT_EQ(shown.size(), t.told ? 1u : 0u) << t.value;
    if (t.told && !shown.empty()) EXPECT_NE(shown[0].find(std::string("\"") + t.value + "\""), std::string::npos) << shown[0];
    EXPECT_EQ(beeps > 0, t.beeped) << t.value;
    EXPECT_EQ(grid->EditorVisible(), !t.written) << t.value;
    if (!t.written) EXPECT_EQ(grid->ActiveEditor()->Text(), t.value);
    EXPECT_EQ(Trim(table->FieldByName("CLASE")->AsString()), t.written ? "B" : "A") << t.value;
  }
  BeepHook = nullptr;
  EXPECT_NE(Stored().find("101|Abaco|GIRONA|A||SU|B|Primera"), std::string::npos) << Stored();
}

// Without a stored layout the added fields take the default layout: one row
// each from the top, the label at 13 and the field at 101.
// Message 1801 opens the extra-field designer as a frame over the window's
// client area on its own layout, the window's later pages as disabled tabs;
// leaving by SAL (1802 with 0) or by OK (1802 with 1: the pages are built
// again) frees it and gives Mant back with the code field.
TEST_F(MaintenanceExtras, DesignerOpensOverTheWindowAndGivesMantBack) {
  PagesFields();
  Open(true, "p.py");
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    w->PageControl->SetActivePageIndex(1);
    w->PageControlChange();
    PostMessage(w, 1801);
    pump();
    TZQ7MANTXF* d = w->Designer();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Parent(), w);
    EXPECT_TRUE(d->Visible());
    EXPECT_EQ(std::vector<int>({d->Left(), d->Top(), d->Width(), d->Height()}),
              std::vector<int>({0, 0, w->ClientWidth(), w->ClientHeight()}));
    EXPECT_EQ(d->PageControlMantX->Left(), w->PageControl->Left());
    EXPECT_EQ(d->PageControlMantX->Width(), w->PageControl->Width());
    EXPECT_GT(d->ScrollBox[0]->ControlCount(), 0);
    // The window's global-edit page shows as a disabled tab after the extra ones.
    TZQ7TabSheet* last = d->PageControlMantX->Pages(d->PageControlMantX->PageCount() - 1);
    EXPECT_EQ(last->Name(), w->EdGlo->Name());
    EXPECT_FALSE(last->Enabled());
    // Keys of the window are the designer's: a letter or Esc does nothing.
    // (The field list beside it has the keys it is given: the window's here.)
    QApplication::setActiveWindow(w->Handle());
    d->ZQ7BotoAceptar->SetFocus();
    pump();
    for (Qt::Key k : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Right, Qt::Key_Tab}) {
      ASSERT_EQ(focused(), d->ZQ7BotoAceptar) << k;
      key(k);
      EXPECT_EQ(w->Designer(), d) << k;
      EXPECT_TRUE(w->Visible()) << k;
    }
    if (ok) d->ClickOK();
    else d->ClickSAL();
    pump();
    EXPECT_FALSE(w->DesignerOpen());
    EXPECT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->Mant);
    EXPECT_TRUE(w->ExtraDefinitionFound);
    EXPECT_EQ(w->ExtraPages().size(), 2u);
  }
}

// Closing the window while the designer is shown asks message 384 even with
// nothing changed; No leaves without a second question, the designer goes
// and the window's tables close after it. Yes stores the layout first.
TEST_F(MaintenanceExtras, ClosingTheWindowUnderTheDesignerAsksWhetherToKeepTheLayout) {
  PagesFields();
  for (int reply : {7, 6}) {
    SCOPED_TRACE(reply);
    Open(true, "p.py");
    const std::string before = Settings();
    PostMessage(w, 1801);
    pump();
    TZQ7MANTXF* d = w->Designer();
    ASSERT_NE(d, nullptr);
    TControl* moved = d->ScrollBox[0]->Controls(0);
    moved->SetLeft(moved->Left() + 7);
    d->StoreControlBounds(moved);
    answer = reply;
    shown.clear();
    w->Close();
    pump();
    pump();
    // One question (384, whether to keep the layout), none after it.
    EXPECT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
    EXPECT_FALSE(ControlAlive(w));
    w = nullptr;
    if (reply == 7) EXPECT_EQ(Settings(), before);
    else EXPECT_NE(Settings(), before);
    FreeDataConnections();
  }
}

TEST_F(MaintenanceExtras, DefaultLayoutWithoutAStoredRecord) {
  PagesFields();
  Open(false, "p.py");
  EXPECT_FALSE(w->ExtraDefinitionFound);
  ASSERT_EQ(w->ExtraPages().size(), 1u);
  TScrollBox* box = w->ExtraFieldBox(0);
  struct Place {
    const char* field;
    int left, top;
  };
  std::vector<std::string> seen;
  const Place places[] = {{"ZONA", 101, 11}, {"CLASE", 101, 36}, {"NOTAS", 101, 61}};
  for (const Place& p : places) {
    TControl* found = nullptr;
    for (TZQ7DEdit* e : Children<TZQ7DEdit>(box))
      if (e->DataField() == p.field) found = e;
    for (TZQ7DMemo* m : Children<TZQ7DMemo>(box))
      if (m->DataField() == p.field) found = m;
    ASSERT_NE(found, nullptr) << p.field;
    EXPECT_EQ(found->Left(), p.left) << p.field;
    EXPECT_EQ(found->Top(), p.top) << p.field;
  }
  std::vector<std::string> texts;
  for (TLabel* l : Children<TLabel>(box)) texts.push_back(l->Caption());
  EXPECT_EQ(texts, (std::vector<std::string>{"&Zona", "&Clase", "&Notas"}));
}

// The field definitions' activation handler decides, record by record, which
// controls may be typed into; the edit, the combo and the check box take it
// from the definitions.
TEST_F(MaintenanceExtras, ControlsFollowTheActivationOfTheirFieldDefinitions) {
  std::vector<std::string> asked;
  auto& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  auto notLow = [&asked](const std::string& name, TDataSet* ds) {
    asked.push_back(name);
    return Trim(ds->FieldByName("TIPO")->AsString()) != "B";
  };
  defs.GetItem(defs.IndexOf("POBLA")).EditTest = notLow;
  defs.GetItem(defs.IndexOf("TIPO")).EditTest = notLow;
  Open();
  struct Case {
    const char* code;
    bool open;
  };
  const Case cases[] = {{"101", true}, {"102", false}, {"103", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    show(c.code);
    EXPECT_EQ(pobla->Enabled(), c.open);
    EXPECT_EQ(tipo->Enabled(), c.open);
    EXPECT_EQ(tipoB->Enabled(), c.open);
    EXPECT_TRUE(w->DESCRIP->Enabled());  // no handler: open
  }
  EXPECT_NE(std::find(asked.begin(), asked.end(), "POBLA"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "TIPO"), asked.end());
  EXPECT_NE(std::find(asked.begin(), asked.end(), "TIPOB"), asked.end());
  // A handler of the window's own stays.
  pobla->OnActiva = [](const std::string&, TDataSet*) { return false; };
  show("101");
  EXPECT_FALSE(pobla->Enabled());
  EXPECT_TRUE(tipo->Enabled());
}

// Home in a data combo is the bar's INI: while a new record is entered it
// cancels it, and the record is deleted from the table.
TEST_F(MaintenanceExtras, CrosscheckHomeInTheComboCancelsTheNewRecord) {
  Open();
  type("107");
  key(Qt::Key_Return);
  ASSERT_TRUE(bar->NewRecord);
  ASSERT_NE(Stored().find("\n107|||||\n"), std::string::npos);
  tipo->SetFocus();  // a click would drop the list down
  pump();
  ASSERT_TRUE(tipo->Focused());
  ASSERT_TRUE(bar->BtnCancelar->Enabled());
  key(Qt::Key_Home);
  EXPECT_FALSE(bar->NewRecord);
  EXPECT_EQ(table->State(), dsInsert);  // back to code entry
  EXPECT_TRUE(w->CODI->Focused());
  EXPECT_NE(Stored().find("\n*107|||||\n"), std::string::npos) << Stored();
}

// The extra-fields button on a shown record saves its fields as the file's
// default values (asked with 288); with Ctrl it deletes them (asked with 289).
// Fields of the fixed-default list are saved only when they differ from a
// non-blank fixed value; a "*" keeps a field out.
TEST_F(MaintenanceExtras, CrosscheckDefaultValuesAreSavedAndDeletedInTheSettings) {
  ZQ7GLOB->IsSupervisor = true;
  Open();
  bar->LlistaCampsDefecte = {"POBLA", "TIPO", "*NOMBRE"};
  bar->LlistaValorsDefecte = {"GIRONA", "B", ""};
  std::string hooked;
  bar->DefaultValuesHook = [&](const std::string& code) { hooked = code; };
  show("101");
  ASSERT_TRUE(bar->ExtraFieldsButton->Enabled());
  click(bar->ExtraFieldsButton);
  EXPECT_EQ(hooked, "101");
  ASSERT_EQ(shown.size(), 1u);  // asked first
  const std::string saved = Settings();
  EXPECT_EQ(saved.find("VPREDEF_VLART=<?xml"), 0u) << saved;
  EXPECT_NE(saved.find("<VPREDEF_VLART> <VERSION>000001</VERSION> <CAMPO> <NOMBRE>CODIGO</NOMBRE> "
                       "<VALOR>101</VALOR> </CAMPO> <CAMPO> <NOMBRE>TIPO</NOMBRE> <VALOR>A</VALOR> </CAMPO> "
                       "<CAMPO> <NOMBRE>OBSERVACIO</NOMBRE> <VALOR>Nota uno</VALOR> </CAMPO> "
                       "<CAMPO> <NOMBRE>COIMAGEN</NOMBRE> <VALOR>101</VALOR> </CAMPO> </VPREDEF_VLART>"),
            std::string::npos)
      << saved;

  answer = 7;  // No keeps them
  click(bar->ExtraFieldsButton, Qt::ControlModifier);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(Settings().find("VPREDEF_VLART="), 0u);
  answer = 6;
  click(bar->ExtraFieldsButton, Qt::ControlModifier);
  EXPECT_EQ(Settings().find("*VPREDEF_VLART="), 0u) << Settings();
}

// A record's image is found in the company's name, else in the shared one,
// scaled into the panel's bottom-right corner; the images button shows its
// dots when the record has attachments. Deleting the image empties the image
// field and deletes the file; deleting the record deletes its image and
// attachments, nothing of another record or company.
TEST_F(MaintenanceExtras, CrosscheckRecordImagesAttachmentsAndTheirDeletion) {
  Open();
  ImagesOn();
  bar->ImagesAllowed = true;
  QLabel* picture = nullptr;
  struct Case {
    const char* code;
    bool visible;
    const char* base;  // under the data folder's IMG
    QRect place;
    bool dots;
  };
  const Case cases[] = {{"101", true, "VLART$Z001$$101", QRect(0, 42, 168, 84), true},
                        {"102", false, "", QRect(), false},
                        {"103", true, "VLART103", QRect(126, 0, 42, 126), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    show(c.code);
    EXPECT_EQ(w->PanellImatge->Visible(), c.visible);
    EXPECT_EQ(bar->CurrentImageBase, *c.base ? std::string("D:\\DATOS\\IMG\\") + c.base : std::string());
    EXPECT_EQ(bar->ImagesButton->TresPuntsSotaCaptionLlGran(), c.dots);
    EXPECT_TRUE(bar->ImagesButton->Visible());
    if (!c.visible) continue;
    picture = w->Imatge->Handle()->findChild<QLabel*>();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), c.place);
  }
  // The bar's button opens the record's images and documents; Esc leaves.
  std::string opened;
  QTimer::singleShot(200, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = modal->windowTitle().toStdString();
      QTest::keyClick(modal, Qt::Key_Escape);
    }
  });
  bar->ImagesButtonClick();
  EXPECT_NE(opened.find("Fichero de"), std::string::npos) << opened;
  QApplication::setActiveWindow(w->Handle());  // no window manager gives it back offscreen
  pump();

  // 103's shared image: asked with 231, the field emptied, the file gone.
  answer = 6;
  w->SuprimirImagenClick();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_FALSE(Img("VLART103.BMP"));
  EXPECT_TRUE(Img("VLART103$$NOTA.TXT"));
  EXPECT_FALSE(w->PanellImatge->Visible());
  EXPECT_NE(Stored().find("\n103|Caja|MADRID|A||\n"), std::string::npos) << Stored();

  show("101");
  key(Qt::Key_Delete);
  EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "102");
  EXPECT_NE(Stored().find("*101|Abaco"), std::string::npos);
  EXPECT_FALSE(Img("VLART$Z001$$101.BMP"));
  EXPECT_FALSE(Img("VLART$Z001$$101$$FACTURA.PDF"));
  for (const char* kept : {"VLART$Z001$$1010$$OTRO.TXT", "VLART$Z001$$1010.BMP", "VLART$Z002$$101$$AJENO.TXT"})
    EXPECT_TRUE(Img(kept)) << kept;
}

// A right click on the record's image brings up its menu, whose "Suprimir
// Imagen" chosen with the mouse asks (231) and deletes the image; for a user
// who may only add records the entry is there but disabled.
TEST_F(MaintenanceExtras, CrosscheckTheImageMenuDeletesTheImage) {
  struct Case {
    int level;  // the user's access to the window's operation
    bool enabled;
  };
  for (const Case& c : {Case{3, true}, Case{2, false}}) {
    SCOPED_TRACE(c.level);
    ZQ7GLOB->CurrentOperation = 10123;
    ZQ1DefineixAcces(10123, 9, 3, 3);
    SetOperationLevel(123, static_cast<uint8_t>(c.level));
    Open();
    ImagesOn();
    bar->ImagesAllowed = true;
    EXPECT_EQ(w->SuprimirImagen->Enabled, c.enabled);
    show("103");
    ASSERT_TRUE(w->PanellImatge->Visible());
    QTest::mouseClick(w->Imatge->Handle(), Qt::RightButton, Qt::NoModifier, QPoint(130, 60));
    pump();
    QMenu* menu = w->ImageMenu();
    ASSERT_TRUE(menu && menu->isVisible());
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* item = menu->actions().at(0);
    EXPECT_EQ(item->text().toStdString(), "Suprimir Imagen");
    EXPECT_EQ(item->isEnabled(), c.enabled);
    answer = 6;
    shown.clear();
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    pump();
    EXPECT_EQ(shown.size(), c.enabled ? 1u : 0u) << testing::PrintToString(shown);
    EXPECT_EQ(Img("VLART103.BMP"), !c.enabled);
    EXPECT_EQ(w->PanellImatge->Visible(), !c.enabled);
    EXPECT_EQ(Stored().find("\n103|Caja|MADRID|A||\n") != std::string::npos, c.enabled) << Stored();
    delete w;
    w = nullptr;
    ZQ7GLOB->CompanySettings = nullptr;
    settings.reset();
    FreeDataConnections();
  }
  SetOperationLevel(123, 3);
  ZQ7GLOB->CurrentOperation = 0;
}

// A record created by reference to 101 takes the fields below the file's
// copy limit and its extra fields, a copy of 101's image and attachments under
// its own code; a changed code takes the record's files along (company files
// moved, shared ones copied).
TEST_F(MaintenanceExtras, CrosscheckFilesFollowCopiesAndCodeChanges) {
  ZQ7GLOB->Fitxers[1].CopyFieldLimit = 3;
  ZQ7GLOB->IsSupervisor = true;
  Open();
  ImagesOn();
  bar->ImagesAllowed = true;
  show("101");
  ASSERT_TRUE(bar->BotoINS->Enabled());
  click(bar->BotoINS);
  ASSERT_TRUE(bar->ByReference);
  ASSERT_TRUE(w->CODI->Focused());
  type("109");
  key(Qt::Key_Return);
  EXPECT_FALSE(bar->ByReference);
  EXPECT_NE(Stored().find("\n109|Abaco|GIRONA|||109\n"), std::string::npos) << Stored();
  for (const char* f : {"VLART$Z001$$109.BMP", "VLART$Z001$$109$$FACTURA.PDF", "VLART$Z001$$101.BMP",
                        "VLART$Z001$$101$$FACTURA.PDF"})
    EXPECT_TRUE(Img(f)) << f;
  EXPECT_FALSE(Img("VLART$Z002$$109$$AJENO.TXT"));
  // The reference keeps its code, in the table and in its index.
  EXPECT_NE(Stored().find("101|Abaco|GIRONA|A|Nota uno|101\n"), std::string::npos) << Stored();
  EXPECT_EQ(IndexOrder(), "101 102 103 109 ");

  bar->OnCanviarCodi = [this] {
    table->Edit();
    table->FieldByName("CODIGO")->SetAsString(w->CODI->GetValue());
    table->Post();
    return true;
  };
  show("103");
  bar->UpdateControls();
  ASSERT_TRUE(w->CODI->Enabled());
  click(w->CODI);
  QTest::keyClick(w->CODI->Handle(), Qt::Key_A, Qt::ControlModifier);
  type("113");
  click(w->DESCRIP);  // leaving the code changes it
  EXPECT_NE(Stored().find("\n113|Caja|MADRID|A||113\n"), std::string::npos) << Stored();
  EXPECT_TRUE(Img("VLART103.BMP"));  // shared: copied
  EXPECT_TRUE(Img("VLART113.BMP"));
  EXPECT_TRUE(Img("VLART103$$NOTA.TXT"));
  EXPECT_TRUE(Img("VLART113$$NOTA.TXT"));
  EXPECT_EQ(bar->CurrentImageBase, "D:\\DATOS\\IMG\\VLART113");
  // 109's company files are moved with its code.
  show("109");
  click(w->CODI);
  QTest::keyClick(w->CODI->Handle(), Qt::Key_A, Qt::ControlModifier);
  type("119");
  click(w->DESCRIP);
  EXPECT_FALSE(Img("VLART$Z001$$109.BMP"));
  EXPECT_FALSE(Img("VLART$Z001$$109$$FACTURA.PDF"));
  EXPECT_TRUE(Img("VLART$Z001$$119.BMP"));
  EXPECT_TRUE(Img("VLART$Z001$$119$$FACTURA.PDF"));
  EXPECT_TRUE(w->PanellImatge->Visible());
  EXPECT_NE(Stored().find("\n119|Abaco|GIRONA|||119\n"), std::string::npos) << Stored();
  EXPECT_EQ(IndexOrder(), "101 102 113 119 ");
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// The window's keys on a shown record with the focus on OK: PgDn and PgUp
// change page (skipping a page without tab), Backspace goes back into the
// fields, and in the transfer windows Down and Up step through records.
TEST_F(MaintenanceExtras, PageKeysBackspaceAndTheTransferWindowsArrows) {
  Open();
  ASSERT_TRUE(w->CODI->Focused());  // code entry: the grid page may be chosen
  ASSERT_FALSE(w->HojaCamposAnadidos->TabVisible);
  key(Qt::Key_PageDown);
  EXPECT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->EdGlo);
  key(Qt::Key_PageUp, Qt::ControlModifier);  // the grid keeps a plain PgUp
  EXPECT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->Mant);
  show("102");
  key(Qt::Key_PageDown);  // a shown record keeps its page
  EXPECT_EQ(w->PageControl->Pages(w->PageControl->ActivePageIndex()), w->Mant);
  ASSERT_TRUE(bar->BtnAceptar->Focused());
  key(Qt::Key_Backspace);
  EXPECT_EQ(bar->EditingFields, 1);
  EXPECT_FALSE(bar->BtnAceptar->Focused());
  click(bar->BtnAceptar);
  show("102");
  struct Step {
    Qt::Key key;
    const char* code;
  };
  const Step plain[] = {{Qt::Key_Down, "102"}, {Qt::Key_Right, "103"}};
  for (const Step& st : plain) {
    key(st.key);
    EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), st.code);
  }
  w->SetName("VLTRMFF");
  const Step transfer[] = {{Qt::Key_Up, "102"}, {Qt::Key_Up, "101"}, {Qt::Key_Down, "102"}};
  for (const Step& st : transfer) {
    key(st.key);
    EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), st.code);
  }
}

// Closing the window frees it, after its tables were let go.
TEST_F(MaintenanceExtras, ClosingFreesTheWindow) {
  Open();
  show("101");
  click(bar->BtnAceptar);
  w->Close();
  EXPECT_TRUE(ControlAlive(w));  // not while its close runs
  pump();
  EXPECT_FALSE(ControlAlive(w));
  w = nullptr;
}

}  // namespace
