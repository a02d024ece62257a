// The extra-field controls on a page's box: places and sizes, names of the
// controls that are not bound, the company table's combo boxes and their
// stored values, the tab order by rows with frames, and the first and last
// edit a page hands to its window. The company table and its stored layout
// are written by python3-dbf.
#include <QApplication>
#include <QPlainTextEdit>
#include <QStyle>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "tests/CompanyGlobals.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

class ExtraFieldPages : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    InitZQ7GLOB();
    auto& f = ZQ7GLOB->Fitxers[3];
    f.Name = "VLCLI";
    f.FieldDefs = std::make_shared<TCampoDefs>();
    f.FieldDefs->Add("CODIGO", 6, 0, tCaracter);
    f.FieldDefs->Add("ZONA", 2, 0, tCaracter);
    f.FieldDefs->Add("NOTAS", 10, 0, ttMemo);
    f.BaseFieldCount = 1;
    form = std::make_unique<TForm>(nullptr);
    box = new TScrollBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 500, 300);
  }
  template <class T>
  T* add(int X, int Y, int W = 60, int H = 20) {
    auto* c = new T(form.get());
    c->SetParent(box);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  std::unique_ptr<TForm> form;
  TScrollBox* box = nullptr;
};

TEST_F(ExtraFieldPages, PlainControlsAtTheirPlacesAndFreeMemoSize) {
  TOldExtraDefinition d;
  d.FileName = "VLCLI";
  TOldExtraPage page;
  TOldExtraItem zona;
  zona.Kind = TExtraItemKind::Edit;
  zona.X = 101;
  zona.Y = 30;
  zona.Field = "ZONA";
  zona.LabelX = 13;
  zona.LabelY = 32;
  zona.LabelText = "Zona";
  TOldExtraItem missing = zona;
  missing.Field = "CARGO";
  missing.LabelText = "Cargo";
  TOldExtraItem notas;
  notas.Kind = TExtraItemKind::Memo;
  notas.X = 101;
  notas.Y = 11;
  notas.Field = "NOTAS";
  page.Items = {zona, missing, notas};
  d.Pages.push_back(page);
  CreateExtraFieldControls(box, d.Pages[0], d, nullptr);
  ASSERT_EQ(box->ControlCount(), 3);  // CARGO is no added field: no edit, no label
  auto* edit = dynamic_cast<TZQ7Edit*>(box->Controls(0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Name(), "CAMP_AFEGIT_ZONA");
  EXPECT_EQ(edit->MaxLength(), 2);
  EXPECT_EQ(edit->Width(), 2 * 8 + 7);
  auto* label = dynamic_cast<TLabel*>(box->Controls(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FocusControl, edit);
  auto* memo = dynamic_cast<TZQ7Memo*>(box->Controls(2));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Name(), "CAMP_AFEGIT_NOTAS");
  EXPECT_EQ(memo->Width(), 382);
  EXPECT_EQ(memo->Height(), 277);
  // A second call replaces the controls.
  CreateExtraFieldControls(box, d.Pages[0], d, nullptr);
  EXPECT_EQ(box->ControlCount(), 3);
}

TEST_F(ExtraFieldPages, TabOrderByRowsWithFramesAndTheEdgeEdits) {
  auto* right = add<TZQ7Edit>(200, 10);
  auto* left = add<TZQ7Edit>(20, 10);  // same row: left first
  auto* frame = add<TZQ7Marc>(10, 40, 150, 100);
  auto* beside = add<TZQ7Edit>(300, 45);  // row 45 comes before the frame's row key 49
  auto* inside2 = add<TZQ7Edit>(20, 100);
  auto* inside1 = add<TZQ7Edit>(20, 60);
  auto* below = add<TZQ7Edit>(20, 200);
  TWinControl *first = nullptr, *last = nullptr;
  ArrangeExtraFieldTabOrder(box, first, last);
  const std::vector<TWinControl*> order = {left, right, beside, inside1, inside2, below};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->TabOrder(), static_cast<int>(i)) << i;
  EXPECT_EQ(frame->FocusControl(), inside1);
  EXPECT_EQ(first, left);
  EXPECT_EQ(last, below);
  EXPECT_TRUE(left->ManualIntroRetro && below->ManualIntroRetro);
  EXPECT_FALSE(inside1->ManualIntroRetro);

  // A memo ending the order leaves the page without a last edit.
  add<TZQ7Memo>(20, 250, 200, 40);
  ArrangeExtraFieldTabOrder(box, first, last);
  EXPECT_EQ(first, left);
  EXPECT_EQ(last, nullptr);
}

TEST_F(ExtraFieldPages, AcceleratorsSkipUsedLettersBlanksAndUnderscores) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Nombre", "&Nombre"}, {"&Cargo", "&Cargo"}, {"Notas", "N&otas"}, {"_ On", "_ On"}, {"_ Las", "_ &Las"}, {"", ""}};
  std::vector<TLabel*> labels;
  for (const auto& c : cases) {
    auto* l = add<TLabel>(0, 0);
    l->SetCaption(c.first);
    labels.push_back(l);
  }
  auto* frame = add<TZQ7Marc>(0, 0);
  frame->SetCaption("Otros");
  AssignLabelAccelerators(box);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(labels[i]->Caption(), cases[i].second) << i;
  EXPECT_EQ(frame->Caption(), "O&tros");
}

// The companies with an added zone, and the settings table holding the
// layout of the company table's extra fields as the older program stores it:
// a zone editor with a value list, one of whose items has no text.
const char* const kCompanyWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1] + '/VLEMP.DBF', 'CODIGO C(3); NOMBRE C(20); ZONA C(3)', dbf_type='db3',"
    " codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "for r in [('001', 'Abaco', '01'), ('002', 'Banco', 'C'), ('003', 'Caja', 'B'), ('004', 'Dado', 'X')]:\n"
    "    tb.append(r)\n"
    "tb.close()\n"
    "xml = ('<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><C_EXTRA_VLEMP><VERSION>000001</VERSION>'\n"
    "  '<hoja><nombre>Datos</nombre>'\n"
    "  '<editor><x>101</x><y>30</y><campo>ZONA</campo><EtiX>13</EtiX><EtiY>32</EtiY><EtiTexto>Zona</EtiTexto>'\n"
    "  '<Valores><item><valor>01</valor><texto>Madrid</texto></item><item><valor>B</valor><texto></texto></item>'\n"
    "  '<item><valor>C</valor><texto>Ciudad Real</texto></item></Valores></editor></hoja></C_EXTRA_VLEMP>')\n"
    "st = dbf.Table(sys.argv[1] + '/VLXML01.DBF', 'C_IDENT C(30); C_DATOS M', dbf_type='fp', codepage='cp1252')\n"
    "st.open(dbf.READ_WRITE)\n"
    "st.append(('C_EXTRA_VLEMP', xml))\n"
    "st.close()\n";

class CompanyExtraFields : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_MISSING("python3-dbf missing");
    char tmpl[] = "/tmp/zqcombXXXXXX";
    root_ = mkdtemp(tmpl);
    ForceDirectories(root_ + "/D/DATOS");
    SetDriveFolder('D', root_ + "/D");
    std::ofstream(root_ + "/w.py") << kCompanyWriter;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/D/DATOS").c_str()), 0);
    Application->Initialize();
    InitZQ7GLOB();
    SetCompanyOnDriveD();
    auto& g = *ZQ7GLOB;
    g.Fitxers[17].Name = "VLEMP";
    g.Fitxers[17].FieldDefs = std::make_shared<TCampoDefs>();
    g.Fitxers[17].FieldDefs->Add("CODIGO", 3, 0, tCaracter);
    g.Fitxers[17].FieldDefs->Add("NOMBRE", 20, 0, tCaracter);
    g.Fitxers[17].FieldDefs->Add("ZONA", 3, 0, tCaracter);
    g.Fitxers[17].BaseFieldCount = 2;
    g.Fitxers[20].Name = "VLXML";
    OpenDataConnections();
    form = std::make_unique<TForm>(nullptr);
    box = new TScrollBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 500, 300);
  }
  void TearDown() override {
    form.reset();
    if (!root_.empty()) {
      FreeDataConnections();
      SetDriveFolder('D', "");
      (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }
  }
  std::string root_;
  std::unique_ptr<TForm> form;
  TScrollBox* box = nullptr;
};

// The company table's editors are never bound, even on a window with a data
// source: a value list gives a plain combo box named after the field, showing
// the texts and keeping the values, through which the window reads and sets
// the record's value.
TEST_F(CompanyExtraFields, PlainComboShowsTheTextsAndMapsTheStoredValues) {
  TOldExtraDefinition d;
  bool found = false;
  SetUpExtraFieldPages(17, nullptr, d, found);
  ASSERT_TRUE(found);
  ASSERT_FALSE(d.Pages.empty());
  TZQ7Taula companies(nullptr);
  companies.SetSubdir("D:\\DATOS");
  companies.SetTableName("VLEMP.DBF");
  companies.OpenWithRetry();
  TDataSource source(nullptr);
  source.SetDataSet(&companies);
  CreateExtraFieldControls(box, d.Pages[0], d, &source);

  ASSERT_EQ(box->ControlCount(), 2);
  auto* combo = dynamic_cast<TZQ7ComboBox*>(box->Controls(0));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(dynamic_cast<TZQ7DCombo*>(combo), nullptr);
  EXPECT_EQ(combo->Name(), "CAMP_AFEGIT_ZONA");
  EXPECT_EQ(form->FindComponent("CAMP_AFEGIT_ZONA"), combo);
  // The item without a text shows nothing and keeps no value.
  EXPECT_EQ(combo->Items(), (std::vector<std::string>{"Madrid", "Ciudad Real"}));
  ASSERT_NE(combo->StoredValues(), nullptr);
  EXPECT_EQ(*combo->StoredValues(), (std::vector<std::string>{"01", "C"}));
  EXPECT_EQ(combo->Left(), 101);
  EXPECT_EQ(combo->Top(), 30);
  const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_EQ(combo->Width(), scrollBar + 11 * 8 + 10);
  auto* label = dynamic_cast<TLabel*>(box->Controls(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FocusControl, combo);

  // Record value to item, as the window shows each company ...
  // (B's item was left out; X is in no item.)
  struct Shown {
    const char* text;
    int index;
    const char* stored;
  };
  const Shown shown[] = {{"Madrid", 0, "01"}, {"Ciudad Real", 1, "C"}, {"", -1, ""}, {"", -1, ""}};
  int n = 0;
  for (companies.First(); !companies.Eof(); companies.Next(), ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 4);
    combo->SetStoredValue(companies.FieldByName("ZONA")->AsString());
    EXPECT_EQ(combo->ItemIndex(), shown[n].index);
    EXPECT_EQ(combo->Text(), shown[n].text);
    EXPECT_EQ(combo->StoredValue(), shown[n].stored);
  }
  EXPECT_EQ(n, 4);
  // ... and item to value, as the window stores the user's choice.
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->StoredValue(), "C");
  combo->SetItemIndex(0);
  EXPECT_EQ(combo->StoredValue(), "01");

  // A data combo filled from the same list keeps its values and texts paired too.
  TZQ7DCombo data(form.get());
  FillComboFromValueList(&data, d.Pages[0].Items[0].Values);
  EXPECT_EQ(data.ItemsFitxer, (std::vector<std::string>{"01", "C"}));
  EXPECT_EQ(data.Items(), (std::vector<std::string>{"Madrid", "Ciudad Real"}));
  EXPECT_EQ(data.Width(), combo->Width());
}

}  // namespace

namespace {

// The designer's copies: each item answered with its own control and label,
// none for a field that is no added field (which then is not stored), and
// nothing a person could type into.
TEST_F(ExtraFieldPages, DesignCopiesAnswerEachItemAndTakeNoTyping) {
  ZQ7GLOB->Fitxers[3].GridColour = 0x112233;
  ZQ7GLOB->Fitxers[3].GridFixedColour = 0x445566;
  TOldExtraDefinition d;
  d.FileName = "VLCLI";
  auto item = [](TExtraItemKind Kind, int X, int Y, const std::string& Field) {
    TOldExtraItem i;
    i.Kind = Kind;
    i.X = X;
    i.Y = Y;
    i.Field = Field;
    return i;
  };
  TOldExtraItem title = item(TExtraItemKind::Label, 10, 5, "");
  title.Text = "Datos";
  TOldExtraItem zona = item(TExtraItemKind::Edit, 101, 30, "ZONA");
  zona.LabelX = 13;
  zona.LabelY = 32;
  zona.LabelText = "Zona";
  TOldExtraItem tipo = item(TExtraItemKind::Edit, 101, 60, "ZONA");
  tipo.Values = "\x02N\x01Norte\x02S\x01Sur larga\x02";
  TOldExtraItem cargo = item(TExtraItemKind::Edit, 101, 90, "CARGO");
  cargo.LabelText = "Cargo";
  cargo.LabelX = cargo.LabelY = 0;
  TOldExtraItem notas = item(TExtraItemKind::Memo, 101, 120, "NOTAS");
  TOldExtraItem marco = item(TExtraItemKind::Frame, 5, 20, "");
  marco.Width = 300;
  marco.Height = 80;
  marco.Text = "Marco";
  d.Pages.push_back({"P", {title, zona, tipo, cargo, notas, marco}});
  const std::vector<TExtraItemControls> made = CreateExtraFieldDesignControls(box, d.Pages[0], d);
  ASSERT_EQ(made.size(), 6u);

  auto* label = dynamic_cast<TStaticText*>(made[0].Control);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption(), "Datos");
  EXPECT_EQ(made[0].Label, nullptr);

  auto* edit = dynamic_cast<TZQ7Edit*>(made[1].Control);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(dynamic_cast<tcExtraComboBox*>(edit), nullptr);
  EXPECT_EQ(edit->Name(), "CAMP_AFEGIT_ZONA");
  EXPECT_EQ(edit->Width(), 2 * 8 + 7);
  EXPECT_TRUE(edit->NoCaret && edit->ReadOnly());
  auto* zonaLabel = dynamic_cast<TStaticText*>(made[1].Label);
  ASSERT_NE(zonaLabel, nullptr);
  EXPECT_EQ(zonaLabel->FocusControl, edit);
  EXPECT_EQ(zonaLabel->Left(), 13);

  auto* combo = dynamic_cast<tcExtraComboBox*>(made[2].Control);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Values, (std::vector<std::string>{"N", "S"}));
  EXPECT_EQ(combo->Texts, (std::vector<std::string>{"Norte", "Sur larga"}));
  EXPECT_EQ(combo->TipusBoto(), TbDropDown);

  // CARGO is no added field of VLCLI: no control, and it is not stored.
  EXPECT_EQ(made[3].Control, nullptr);
  EXPECT_EQ(made[3].Label, nullptr);
  EXPECT_FALSE(d.Pages[0].Items[3].HasControl);
  EXPECT_TRUE(d.Pages[0].Items[1].HasControl);

  auto* memo = dynamic_cast<TZQ7Memo*>(made[4].Control);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Width(), 500 - 101 - 17);
  EXPECT_EQ(memo->Height(), 300 - 12 - 120);
  EXPECT_TRUE(memo->Editor()->isReadOnly());

  auto* frame = dynamic_cast<tCExtraMarc*>(made[5].Control);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Caption(), "Marco");
  EXPECT_EQ(frame->FrameColour, static_cast<TColor>(0x112233));
  EXPECT_EQ(frame->HighlightColour, static_cast<TColor>(0x445566));
  for (const TExtraItemControls& m : made)
    for (TControl* c : {m.Control, m.Label})
      if (c) EXPECT_EQ(c->Cursor(), crHandPoint) << c->Name();
  EXPECT_EQ(box->ControlCount(), 6);

  // Stored, the layout keeps what has a control and drops CARGO.
  std::string xml;
  ASSERT_TRUE(BuildOldExtraFieldXml(d, "C_EXTRA_VLCLI", false, xml));
  EXPECT_EQ(xml.find("CARGO"), std::string::npos);
  EXPECT_NE(xml.find("<campo>ZONA</campo>"), std::string::npos);
}

}  // namespace
