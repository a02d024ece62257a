// The data-aware check box and radio group over a table python3-dbf wrote,
// driven by real key events; what they write is read back by python3-dbf.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7MantBar.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/windows/Forms.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ1PtrCBDLL.h"
#include "tests/RunCommand.h"

namespace fs = std::filesystem;

namespace {

class DataChoiceForm : public ::testing::Test {
protected:
  void SetUp() override {
    int st = -1;
    RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
    dir = fs::temp_directory_path() / ("zq_dctrl_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream((dir / "w.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1], 'CODI C(6); ACTIU C(1); TIPUS C(1)',"
                                              " dbf_type='db3', codepage='cp1252')\n"
                                              "tb.open(dbf.READ_WRITE)\n"
                                              "tb.append(('1', 's', 'A'))\n"
                                              "tb.append(('2', 'N', 'B'))\n"
                                              "tb.close()\n";
    std::string out =
        RunCmd("/usr/bin/python3 " + (dir / "w.py").string() + " " + (dir / "DADES.DBF").string() + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    binding = std::make_unique<TZQ1PtrCBDLL>(false);
    db = std::make_unique<TCB4Database>(nullptr);
    db->InitEngine(binding.get());
    db->SetDatabaseName("DataChoice");
    db->SetLockAttempts(1);
    db->Open();
    table = Table();
    table->Open();
    source = std::make_unique<TDataSource>(nullptr);
    source->SetDataSet(table);

    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 400, 300);
    before = new TZQ7BotoKv(form);
    before->SetParent(form);
    check = new TZQ7DCheckBox(form);
    check->SetParent(form);
    check->SetTop(40);
    check->ValueChecked = "S";
    check->ValueUnChecked = "N";
    check->SetDataSource(source.get());
    check->SetDataField("ACTIU");
    radio = new TZQD7RadioGroup(form);
    radio->SetParent(form);
    radio->SetBounds(0, 80, 200, 100);
    radio->Items = {"Uno", "Dos", "Tres"};
    radio->Values = {"A", "B", "A"};
    radio->SetDataSource(source.get());
    radio->SetDataField("TIPUS");
    after = new TZQ7BotoKv(form);
    after->SetParent(form);
    after->SetTop(200);
    form->Show();
    QApplication::setActiveWindow(form->Handle());
    shown.clear();
    MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
      shown.push_back(m);
      return 1;
    };
    GlobalServiceHooks.RunWithWaitWindow = [](const std::string&, const std::string&,
                                              const std::function<void()>&) {};  // the wait gives up at once
    GlobalServiceHooks.ShowInformation = [this](const std::string&, const std::string& m) {
      shown.push_back("held:" + m);
    };
  }
  void TearDown() override {
    delete form;
    MessageBoxHandler = nullptr;
    GlobalServiceHooks.RunWithWaitWindow = nullptr;
    GlobalServiceHooks.ShowInformation = nullptr;
    source.reset();
    tables.clear();
    db.reset();
    fs::remove_all(dir);
  }
  TCB4Table* Table() {
    tables.push_back(std::make_unique<TCB4Table>(nullptr));
    TCB4Table* t = tables.back().get();
    t->SetDatabaseName("DataChoice");
    t->SetTableName((dir / "DADES.DBF").string());
    return t;
  }
  void focus(TWinControl* c) {
    c->SetFocus();
    Application->ProcessMessages();
  }
  void key(TControl* c, Qt::Key k) {
    QTest::keyClick(c->Handle(), k);
    Application->ProcessMessages();
  }
  // ACTIU and TIPUS of each record as python3-dbf reads them.
  std::string Stored() {
    std::ofstream((dir / "r.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                                              "print(' '.join(r.actiu + r.tipus for r in tb))\n"
                                              "tb.close()\n";
    int st = -1;
    std::string out = RunCmd("/usr/bin/python3 " + (dir / "r.py").string() + " " + (dir / "DADES.DBF").string(), &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }

  fs::path dir;
  std::unique_ptr<TZQ1PtrCBDLL> binding;
  std::unique_ptr<TCB4Database> db;
  std::vector<std::unique_ptr<TCB4Table>> tables;
  TCB4Table* table = nullptr;
  std::unique_ptr<TDataSource> source;
  TForm* form = nullptr;
  TZQ7BotoKv *before = nullptr, *after = nullptr;
  TZQ7DCheckBox* check = nullptr;
  TZQD7RadioGroup* radio = nullptr;
  std::vector<std::string> shown;
};

TEST_F(DataChoiceForm, ShowTheStoredValuesWithoutRegardToCase) {
  EXPECT_TRUE(check->Checked());      // "s" stands for S
  EXPECT_EQ(radio->ItemIndex(), 2);   // A, B, A: the last equal entry wins
  table->Next();
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(radio->ItemIndex(), 1);
}

TEST_F(DataChoiceForm, LeavingAfterAChangeWritesAndPosts) {
  focus(check);
  key(check, Qt::Key_Space);
  EXPECT_FALSE(check->Checked());
  key(check, Qt::Key_Return);  // Enter moves on and the change is written
  EXPECT_TRUE(radio->Focused());
  EXPECT_EQ(table->State(), dsBrowse);
  key(radio, Qt::Key_Insert);  // after the last item the first
  EXPECT_EQ(radio->ItemIndex(), 0);
  key(radio, Qt::Key_Insert);
  EXPECT_EQ(radio->ItemIndex(), 1);
  key(radio, Qt::Key_Return);
  EXPECT_TRUE(after->Focused());
  EXPECT_EQ(Stored(), "NB NB\n");
  EXPECT_TRUE(shown.empty());
}

TEST_F(DataChoiceForm, EscapeBringsTheStoredValueBackAndNothingIsWritten) {
  focus(radio);
  key(radio, Qt::Key_Insert);
  EXPECT_EQ(radio->ItemIndex(), 0);
  key(radio, Qt::Key_Escape);
  EXPECT_EQ(radio->ItemIndex(), 2);
  focus(check);
  key(check, Qt::Key_Space);
  key(check, Qt::Key_Escape);
  EXPECT_TRUE(check->Checked());
  key(check, Qt::Key_Backspace);
  EXPECT_TRUE(radio->Focused() || before->Focused());
  focus(after);
  EXPECT_EQ(Stored(), "sA NB\n");
}

// A record another user holds: the refusal is told and the user's choice
// stays, to be written once the record is free.
TEST_F(DataChoiceForm, ARefusedWriteIsToldAndTheChoiceStays) {
  TCB4Table* other = Table();
  other->Open();
  other->Edit();
  ASSERT_EQ(other->State(), dsEdit);
  focus(check);
  key(check, Qt::Key_Space);
  focus(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(shown[0].empty());
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(Stored(), "sA NB\n");
  other->Cancel();
  focus(check);
  focus(after);
  EXPECT_EQ(Stored(), "NA NB\n");
}

// ---- The data-aware typed edit field ----------------------------------------

class DataEditForm : public DataChoiceForm {
protected:
  void SetUp() override {
    DataChoiceForm::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream((dir / "e.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1], 'NOM C(12); IMPORT N(8,2); QUOTA N(8,2);"
                                              " U_CLAVE C(10)', dbf_type='db3', codepage='cp1252')\n"
                                              "tb.open(dbf.READ_WRITE)\n"
                                              "tb.append(('Anna', 0, 0, ''))\n"
                                              "tb.append(('Pere', 0, None, ''))\n"
                                              "tb.close()\n";
    int st = -1;
    std::string out =
        RunCmd("/usr/bin/python3 " + (dir / "e.py").string() + " " + (dir / "PERS.DBF").string() + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    pers = Table();
    pers->SetTableName((dir / "PERS.DBF").string());
    pers->Open();
    persSource = std::make_unique<TDataSource>(nullptr);
    persSource->SetDataSet(pers);
    auto make = [&](const char* name, const char* field, TZQ7TipusEdit kind, int top) {
      auto* e = new TZQ7DEdit(form);
      e->SetName(name);
      e->SetParent(form);
      e->SetBounds(220, top, 150, 22);
      e->SetEditTipus(kind);
      e->SetMaxLength(kind == tCaracter ? 12 : 8);
      e->SetDataSource(persSource.get());
      e->SetDataField(field);
      return e;
    };
    nom = make("NOM", "NOM", tCaracter, 10);
    import = make("IMPORT", "IMPORT", tNumeric, 40);
    quota = make("QUOTA", "QUOTA", tNumeric_o_Null, 70);
    clave = make("CLAVE", "U_CLAVE", tCaracter, 100);
  }
  void TearDown() override {
    persSource.reset();
    DataChoiceForm::TearDown();
  }
  std::string StoredPers() {
    std::ofstream((dir / "p.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                                              "print('|'.join(r.nom.strip() + ',' + str(r.u_clave).strip() for r in tb))\n"
                                              "tb.close()\n";
    int st = -1;
    std::string out =
        RunCmd("/usr/bin/python3 " + (dir / "p.py").string() + " " + (dir / "PERS.DBF").string() + " 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  void type(TControl* c, const char* text) {
    QTest::keyClicks(c->Handle(), text);
    Application->ProcessMessages();
  }
  TCB4Table* pers = nullptr;
  std::unique_ptr<TDataSource> persSource;
  TZQ7DEdit *nom = nullptr, *import = nullptr, *quota = nullptr, *clave = nullptr;
};

TEST_F(DataEditForm, ShowsTheFieldAndEmptiesZeroOnlyWhereTheKindAllowsIt) {
  EXPECT_EQ(nom->Text(), "Anna");
  EXPECT_EQ(import->Text(), "");   // a 0 in a kind that may not be empty shows nothing
  EXPECT_NE(quota->Text(), "");    // a stored 0 in a kind that may be empty stays
  pers->Next();
  EXPECT_EQ(nom->Text(), "Pere");
  EXPECT_EQ(quota->Text(), "");    // a blank number is empty
}

TEST_F(DataEditForm, LeavingAfterAnEditWritesAndPostsAndEscapeRestores) {
  focus(nom);
  nom->SelectAll();
  type(nom, "Berta");
  key(nom, Qt::Key_Escape);
  EXPECT_EQ(nom->Text(), "Anna");
  nom->SelectAll();
  type(nom, "Berta");
  focus(after);
  EXPECT_EQ(pers->State(), dsBrowse);
  EXPECT_EQ(StoredPers(), "Berta,|Pere,\n");
  EXPECT_TRUE(nom->Validat);
}

TEST_F(DataEditForm, PasswordsAreMaskedStoredScrambledAndShownInTheClearOnlyToTheField) {
  EXPECT_EQ(clave->PasswordChar(), '*');
  focus(clave);
  type(clave, " secret ");
  focus(after);
  const std::string stored = StoredPers();
  EXPECT_EQ(stored.find("SECRET"), std::string::npos) << stored;
  EXPECT_EQ(stored, "Anna," + Trim(ScrambleText("SECRET")) + "|Pere,\n");
  pers->Next();
  pers->Prior();
  EXPECT_EQ(clave->Text(), "SECRET");
  EXPECT_EQ(clave->PasswordChar(), '*');
}

// The pixels of Image in Area that differ from Background, cut to their
// bounding box (returned in Box); a null image when there are none.
QImage Ink(const QImage& Image, const QRect& Area, TColor Background, QRect* Box = nullptr) {
  const QRgb back = ToQColor(Background).rgb();
  QRect ink;
  for (int y = Area.top(); y <= Area.bottom(); ++y)
    for (int x = Area.left(); x <= Area.right(); ++x)
      if (Image.pixel(x, y) != back) ink |= QRect(x, y, 1, 1);
  if (Box) *Box = ink;
  return ink.isNull() ? QImage() : Image.copy(ink);
}

// Text as the edit's font draws it in the field's colours, cut to its ink.
QImage TextInk(const TZQ7Edit& Edit, const std::string& Text) {
  QImage img(400, 60, QImage::Format_ARGB32);
  img.fill(ToQColor(ZQ7GLOB->FieldBackColour));
  {
    TCanvas c(&img);
    c.Font = Edit.Font();
    c.Font.Color = ZQ7GLOB->FieldFontColour;
    c.TextOut(7, 9, Text);
  }
  return Ink(img, img.rect(), ZQ7GLOB->FieldBackColour);
}

// A control grid paints a copy of the data edit for each record: unfocused,
// the field's display text of the record made current, in the edit's
// character case; a password masked; unbound, the edit's own text.
TEST_F(DataEditForm, ACopyPaintsTheCurrentRecordsTextInTheEditsCase) {
  std::ofstream((dir / "c.py").string()) << "import dbf, sys\n"
                                            "tb = dbf.Table(sys.argv[1], 'CIUTAT C(20); HABITANTS N(8,0); U_CLAVE C(10)',"
                                            " dbf_type='db3', codepage='cp850')\n"
                                            "tb.open(dbf.READ_WRITE)\n"
                                            "tb.append(('\u00c1vila Norte', 57000, 'XYZ123'))\n"
                                            "tb.append(('lleida', 140000, ''))\n"
                                            "tb.close()\n";
  int st = -1;
  const std::string out =
      RunCmd("/usr/bin/python3 " + (dir / "c.py").string() + " " + (dir / "CIUTATS.DBF").string() + " 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  TCB4Table* cities = Table();
  cities->SetTableName((dir / "CIUTATS.DBF").string());
  cities->Open();
  TDataSource source(nullptr);
  source.SetDataSet(cities);
  auto bound = [&](const char* Field, TZQ7TipusEdit Kind) {
    auto* e = new TZQ7DEdit(form);
    e->SetParent(form);
    e->SetBounds(220, 160, 150, 22);
    e->SetEditTipus(Kind);
    e->SetDataSource(&source);
    e->SetDataField(Field);
    return e;
  };
  TZQ7DEdit* city = bound("CIUTAT", tCaracter);
  TZQ7DEdit* people = bound("HABITANTS", tNumeric);
  TZQ7DEdit* key = bound("U_CLAVE", tCaracter);
  EXPECT_TRUE(city->Replicatable());

  const TRect area = Rect(20, 10, 240, 32);
  const QRect inner(21, 11, 218, 20);
  auto paint = [&](const TZQ7DEdit& Edit) {
    QImage img(300, 50, QImage::Format_ARGB32);
    img.fill(Qt::green);
    TCanvas c(&img);
    Edit.PaintCopy(c, area);
    c.End();
    return img;
  };
  struct Case {
    TEditCharCase charCase;
    bool second;  // the grid made the second record current
    const char* text;
  };
  const Case cases[] = {{ecNormal, false, "\xC1vila Norte"},
                        {ecUpperCase, false, "\xC1VILA NORTE"},
                        {ecLowerCase, false, "\xE1vila norte"},
                        {ecUpperCase, true, "LLEIDA"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    city->SetCharCase(c.charCase);
    cities->First();
    if (c.second) cities->Next();
    EXPECT_EQ(city->CopyText(), c.text);
    const QImage img = paint(*city);
    EXPECT_EQ(img.pixel(5, 5), QColor(Qt::green).rgb());  // nothing outside the area
    EXPECT_EQ(img.pixel(240, 20), QColor(Qt::green).rgb());
    EXPECT_EQ(img.pixel(20, 10), ToQColor(clBtnShadow).rgb());  // its frame
    EXPECT_EQ(img.pixel(21, 11), ToQColor(ZQ7GLOB->FieldBackColour).rgb());
    QRect box;
    const QImage ink = Ink(img, inner, ZQ7GLOB->FieldBackColour, &box);
    EXPECT_TRUE(ink == TextInk(*city, c.text));
    EXPECT_LT(box.left(), area.Left + 8);  // text at the left
  }
  EXPECT_FALSE(TextInk(*city, "\xC1VILA NORTE") == TextInk(*city, "\xE1vila norte"));

  // A number at the right; a password never shows, not even scrambled.
  cities->First();
  EXPECT_EQ(people->CopyText(), "57000");
  QRect box;
  EXPECT_TRUE(Ink(paint(*people), inner, ZQ7GLOB->FieldBackColour, &box) == TextInk(*people, "57000"));
  EXPECT_GT(box.right(), area.Right - 8);
  EXPECT_EQ(key->CopyText(), "******");
  EXPECT_TRUE(Ink(paint(*key), inner, ZQ7GLOB->FieldBackColour) == TextInk(*key, "******"));

  // Unbound, a copy shows the edit's own text.
  TZQ7DEdit loose(form);
  loose.SetText("Libre");
  loose.SetCharCase(ecUpperCase);
  EXPECT_EQ(loose.CopyText(), "Libre");
  EXPECT_TRUE(Ink(paint(loose), inner, ZQ7GLOB->FieldBackColour) == TextInk(loose, "Libre"));
}

TEST_F(DataEditForm, ARefusedWriteIsToldAndTheTextStays) {
  TCB4Table* other = Table();
  other->SetTableName((dir / "PERS.DBF").string());
  other->Open();
  other->Edit();
  focus(nom);
  nom->SelectAll();
  type(nom, "Clara");
  focus(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(nom->Text(), "Clara");
  EXPECT_EQ(StoredPers(), "Anna,|Pere,\n");
  other->Cancel();
  focus(nom);
  focus(after);
  EXPECT_EQ(StoredPers(), "Clara,|Pere,\n");
}

// Backspace on the first control does not wrap round to the last one.
TEST_F(DataChoiceForm, BackspaceNeverWrapsBackwards) {
  before->TabStop = false;
  focus(check);
  key(check, Qt::Key_Backspace);
  EXPECT_TRUE(check->Focused());
}

// ---- The data-aware combo box and memo ------------------------------------------

class DataComboForm : public DataEditForm {
protected:
  void SetUp() override {
    DataEditForm::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::ofstream((dir / "f.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1], 'ESTAT C(1); NIVELL C(2); NOTES M',"
                                              " dbf_type='db3', codepage='cp1252')\n"
                                              "tb.open(dbf.READ_WRITE)\n"
                                              "tb.append(('N', '2', 'Primera nota'))\n"
                                              "tb.append(('S', '3', 'Segona'))\n"
                                              "tb.close()\n";
    int st = -1;
    std::string out =
        RunCmd("/usr/bin/python3 " + (dir / "f.py").string() + " " + (dir / "FITXA.DBF").string() + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    fitxa = Table();
    fitxa->SetTableName((dir / "FITXA.DBF").string());
    fitxa->Open();
    fitxaSource = std::make_unique<TDataSource>(nullptr);
    fitxaSource->SetDataSet(fitxa);
    estat = new TZQ7DCombo(form);
    estat->SetParent(form);
    estat->SetBounds(220, 130, 150, 22);
    estat->SetItems({"Si", "No"});
    estat->SetDataSource(fitxaSource.get());
    estat->SetDataField("ESTAT");
    nivell = new TZQ7DCombo(form);
    nivell->SetParent(form);
    nivell->SetBounds(220, 160, 150, 22);
    nivell->SetItems({"Uno", "Dos"});
    nivell->ItemsFitxer = {"1", "2"};
    nivell->SetDataSource(fitxaSource.get());
    nivell->SetDataField("NIVELL");
    notes = new TZQ7DMemo(form);
    notes->SetParent(form);
    notes->SetBounds(220, 190, 150, 60);
    notes->SetDataSource(fitxaSource.get());
    notes->SetDataField("NOTES");
  }
  void TearDown() override {
    if (estat) estat->Combo()->hidePopup();
    fitxaSource.reset();
    DataEditForm::TearDown();
  }
  // ESTAT, NIVELL and NOTES of each record as python3-dbf reads them.
  std::string StoredFitxa() {
    std::ofstream((dir / "q.py").string()) << "import dbf, sys\n"
                                              "tb = dbf.Table(sys.argv[1]); tb.open()\n"
                                              "print('|'.join(r.estat + ',' + r.nivell.strip() + ','"
                                              " + r.notes.strip() for r in tb))\n"
                                              "tb.close()\n";
    int st = -1;
    std::string out =
        RunCmd("/usr/bin/python3 " + (dir / "q.py").string() + " " + (dir / "FITXA.DBF").string() + " 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }
  TCB4Table* fitxa = nullptr;
  std::unique_ptr<TDataSource> fitxaSource;
  TZQ7DCombo *estat = nullptr, *nivell = nullptr;
  TZQ7DMemo* notes = nullptr;
};

TEST_F(DataComboForm, ShowsTheItemOfTheStoredValue) {
  EXPECT_EQ(estat->Text(), "No");   // the first character stands for the item
  EXPECT_EQ(nivell->Text(), "Dos");  // the stored value picks the item
  fitxa->Next();
  EXPECT_EQ(estat->Text(), "Si");
  EXPECT_EQ(nivell->ItemIndex(), 0);  // 3 matches no item: IndexNoTrobat
  nivell->IndexNoTrobat = -1;
  fitxa->Prior();
  fitxa->Next();
  EXPECT_EQ(nivell->ItemIndex(), -1);
  EXPECT_EQ(nivell->IndexOfItemText(" Dos "), 1);
  EXPECT_EQ(nivell->IndexOfItemText("Tres"), 0);
}

TEST_F(DataComboForm, ChoosingByKeysWritesTheStoredValueOnLeaving) {
  focus(estat);
  key(estat, Qt::Key_S);
  EXPECT_EQ(estat->Text(), "Si");
  key(estat, Qt::Key_Return);  // Enter moves on and the choice is written
  EXPECT_TRUE(nivell->Focused());
  EXPECT_EQ(fitxa->State(), dsBrowse);
  key(nivell, Qt::Key_Up);
  EXPECT_EQ(nivell->Text(), "Uno");
  key(nivell, Qt::Key_Escape);  // the stored value comes back
  EXPECT_EQ(nivell->Text(), "Dos");
  key(nivell, Qt::Key_U);
  focus(after);
  EXPECT_EQ(StoredFitxa(), "S,1,Primera nota|S,3,Segona\n");
  EXPECT_TRUE(shown.empty());
}

// Free text: the stored text is the only item and a typed text is written
// whole, not cut to its first character.
TEST_F(DataComboForm, FreeTextShowsAndWritesTheWholeText) {
  nivell->ItemsFitxer.clear();
  nivell->FreeText = true;
  nivell->SetStyle(csDropDown);
  fitxa->First();
  EXPECT_EQ(nivell->Items(), std::vector<std::string>{"2"});
  EXPECT_EQ(nivell->Text(), "2");
  focus(nivell);
  nivell->Combo()->setEditText("");
  key(nivell, Qt::Key_4);
  key(nivell, Qt::Key_7);
  focus(after);
  EXPECT_EQ(StoredFitxa(), "N,47,Primera nota|S,3,Segona\n");
  fitxa->Next();
  EXPECT_EQ(nivell->Items(), std::vector<std::string>{"3"});
}

TEST_F(DataComboForm, InsertDropsTheListDownOnlyOnTheFirstItemWhenAsked) {
  estat->DesplegaAlFerINS = tINSDesplegaSiPrimer;
  focus(estat);
  key(estat, Qt::Key_Insert);  // "No" is the second item
  EXPECT_FALSE(estat->DroppedDown());
  estat->SetItemIndex(0);
  key(estat, Qt::Key_Insert);
  EXPECT_TRUE(estat->DroppedDown());
  estat->Combo()->hidePopup();
}

TEST_F(DataComboForm, ARefusedWriteIsToldAndTheChoiceStays) {
  TCB4Table* other = Table();
  other->SetTableName((dir / "FITXA.DBF").string());
  other->Open();
  other->Edit();
  focus(nivell);
  key(nivell, Qt::Key_Up);
  focus(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(nivell->Text(), "Uno");
  EXPECT_EQ(StoredFitxa(), "N,2,Primera nota|S,3,Segona\n");
  other->Cancel();
  focus(nivell);
  focus(after);
  EXPECT_EQ(StoredFitxa(), "N,1,Primera nota|S,3,Segona\n");
}

// Without a maintenance bar the memo reads nothing; what the user types is
// written when leaving, and a refused write keeps the text.
TEST_F(DataComboForm, AMemoWithoutBarStaysEmptyAndWritesWhatIsTyped) {
  EXPECT_EQ(notes->Text(), "");
  fitxa->Next();
  EXPECT_EQ(notes->Text(), "");
  fitxa->Prior();
  focus(notes);
  type(notes, "Nova");
  key(notes, Qt::Key_Escape);
  EXPECT_EQ(notes->Text(), "");
  focus(after);
  EXPECT_EQ(StoredFitxa(), "N,2,Primera nota|S,3,Segona\n");
  TCB4Table* other = Table();
  other->SetTableName((dir / "FITXA.DBF").string());
  other->Open();
  other->Edit();
  focus(notes);
  type(notes, "Nova");
  focus(after);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(notes->Text(), "Nova");
  EXPECT_EQ(StoredFitxa(), "N,2,Primera nota|S,3,Segona\n");
  other->Cancel();
  focus(notes);
  focus(after);
  EXPECT_EQ(StoredFitxa(), "N,2,Nova|S,3,Segona\n");
}

}  // namespace

// ---- The choice controls on a window with a maintenance bar -----------------------

namespace {

// A bar that only records what the data controls ask of it.
class RecordingBar : public TZQ7MantBotonsBase {
public:
  explicit RecordingBar(TComponent* Owner, TDataSource* Source) : TZQ7MantBotonsBase(Owner), source_(Source) {
    ins = new TZQ7BotoKv(Owner);
    fin = new TZQ7BotoKv(Owner);
    fin->OnClick = [this](TObject*) { ++finClicks; };
    ok = new TZQ7BotoAceptar(Owner);
    exit = new TZQ7BotoSalir(Owner);
  }
  TDataSource* DataSource() const override { return source_; }
  TZQ7BotoBase* InsButton() const override { return ins; }
  TZQ7BotoBase* IniButton() const override { return nullptr; }
  TZQ7BotoBase* FinButton() const override { return fin; }
  TZQ7BotoKv* OkButton() const override { return ok; }
  TZQ7BotoKv* ExitButton() const override { return exit; }
  TZQ7BotoBase* F2Button() const override { return nullptr; }
  void ActivaBotons(TZQ7PosaBotons State) override { phases.push_back(State); }
  void SetModified(bool Value) override { marks.push_back(Value); }
  void ResetEntryState() override {}
  void SetSearchActive(bool) override {}
  void UpdateControls() override {}
  void SearchClick() override {}
  void CancelInsert() override {}
  void EnterFields() override {}
  bool ValidateKeyCode(TZQ7DEdit&, bool) override { return false; }
  bool ValidateKeyCodeControl(TZQ7DEdit&) override { return false; }
  void ChangeKeyCode(TZQ7DEdit&, const std::string&) override {}

  TZQ7BotoKv *ins = nullptr, *fin = nullptr, *ok = nullptr, *exit = nullptr;
  std::vector<TZQ7PosaBotons> phases;
  std::vector<bool> marks;
  int finClicks = 0;

private:
  TDataSource* source_;
};

}  // namespace

class BarChoiceForm : public DataComboForm {
protected:
  void SetUp() override {
    DataComboForm::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    bar = new RecordingBar(form, fitxaSource.get());
    for (TZQ7BotoKv* b : {bar->ins, bar->fin, bar->ok, bar->exit}) {
      b->SetParent(form);
      b->SetTop(260);
    }
    bar->ok->SetLeft(100);
    bar->exit->SetLeft(140);
    bar->MayModify = true;
  }
  RecordingBar* bar = nullptr;
};

TEST_F(BarChoiceForm, TheComboMarksTheRecordAndSendsEnterToTheAcceptButton) {
  focus(estat);
  EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlanc}));
  bar->ins->SetEnabled(true);
  key(estat, Qt::Key_S);
  ASSERT_FALSE(bar->marks.empty());
  EXPECT_TRUE(bar->marks.back());
  EXPECT_FALSE(bar->ins->Enabled());
  key(estat, Qt::Key_Escape);  // the stored value comes back: no longer modified
  EXPECT_EQ(estat->Text(), "No");
  EXPECT_FALSE(bar->marks.back());
  key(estat, Qt::Key_S);
  key(estat, Qt::Key_Return);  // browsing outside the entry: to the accept button
  EXPECT_TRUE(bar->ok->Focused());
  EXPECT_EQ(bar->phases.back(), bPeu);
  EXPECT_FALSE(bar->marks.back());  // written and posted
  EXPECT_EQ(StoredFitxa(), "S,2,Primera nota|S,3,Segona\n");
  focus(nivell);
  key(nivell, Qt::Key_End);
  EXPECT_EQ(bar->finClicks, 1);
  EXPECT_TRUE(nivell->Focused());
  bar->EditingFields = 1;  // inside the record entry Enter moves on
  key(nivell, Qt::Key_Return);
  EXPECT_FALSE(nivell->Focused());
  EXPECT_FALSE(bar->ok->Focused());
}

TEST_F(BarChoiceForm, ABarThatForbidsChangesTakesTheFocusOnEntry) {
  bar->MayModify = false;
  focus(estat);
  EXPECT_TRUE(bar->ok->Focused());
  EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlanc, bPeu}));
  bar->MayAddOnly = true;  // adding only: a record being created may be entered
  bar->NewRecord = true;
  focus(nivell);
  EXPECT_TRUE(nivell->Focused());
}

TEST_F(BarChoiceForm, TheComboKeepsItsTextWhileTheBarMovesTheDataset) {
  bar->Busy = true;
  fitxa->Next();
  EXPECT_EQ(estat->Text(), "No");
  bar->Busy = false;
  fitxa->Prior();
  fitxa->Next();
  EXPECT_EQ(estat->Text(), "Si");
}

TEST_F(BarChoiceForm, TheCheckBoxFollowsTheBarsPhasesAndAcceptButton) {
  check->SetDataSource(fitxaSource.get());  // the bar's table: its ESTAT holds S and N
  check->SetDataField("ESTAT");
  struct Case {
    bool newRecord;
    int editing;
    Qt::Key key;
    bool toOk;
  } cases[] = {
      {false, 0, Qt::Key_Return, true}, {false, 0, Qt::Key_End, false},
      {true, 0, Qt::Key_Return, false}, {false, 1, Qt::Key_End, true},
      {true, 0, Qt::Key_End, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newRecord << " " << c.editing << " " << c.key);
    bar->NewRecord = false;
    bar->EditingFields = 0;
    focus(before);
    bar->phases.clear();
    focus(check);
    ASSERT_TRUE(check->Focused());
    EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlancNoINS}));  // N: unchecked
    bar->NewRecord = c.newRecord;
    bar->EditingFields = c.editing;
    key(check, c.key);
    EXPECT_EQ(bar->ok->Focused(), c.toOk);
    EXPECT_EQ(!bar->phases.empty() && bar->phases.back() == bPeu, c.toOk);
  }
  bar->MayModify = false;  // browsing under a bar that forbids changes
  bar->NewRecord = false;
  focus(before);
  focus(check);
  EXPECT_TRUE(bar->ok->Focused());
}

// The data memo on a window with a bar: entering it switches the bar's phase
// and takes the key caps off the bar's exit and OK (Enter and Esc are the
// memo's there), leaving gives them back; with switch 2 the two show their
// plain pictures instead.
TEST_F(BarChoiceForm, TheMemoSwitchesTheBarAndTheFacesOfExitAndOk) {
  for (bool pictures : {false, true}) {
    SCOPED_TRACE(pictures);
    ZQ7GLOB->SwitchFlags = pictures ? sfPlainMemoButtons : 0;
    focus(after);
    bar->phases.clear();
    notes->SetText("Nota");
    focus(notes);
    ASSERT_TRUE(notes->Focused());
    EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlanc}));
    EXPECT_FALSE(notes->WantReturns);
    if (pictures) {
      EXPECT_FALSE(bar->exit->OwnGlyph.Empty());
      EXPECT_FALSE(bar->ok->OwnGlyph.Empty());
      EXPECT_EQ(bar->exit->KeyCap(), tTecla_ESC);
    } else {
      EXPECT_EQ(bar->exit->KeyCap(), tCap);
      EXPECT_EQ(bar->ok->KeyCap(), tCap);
    }
    focus(after);
    EXPECT_TRUE(bar->exit->OwnGlyph.Empty());
    EXPECT_TRUE(bar->ok->OwnGlyph.Empty());
    EXPECT_EQ(bar->exit->KeyCap(), tTecla_ESC);
    EXPECT_EQ(bar->ok->KeyCap(), tTecla_INT);
    EXPECT_EQ(bar->exit->Glyph(), tBoto_ESC_Salir);
    // A blank memo is entered in the blank phase.
    bar->phases.clear();
    notes->SetText("   ");
    focus(notes);
    EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlancNoINS}));
    focus(after);
  }
  ZQ7GLOB->SwitchFlags = 0;
}

// A user who may not change the record browsed is sent from the memo to the
// accept button: nothing typed reaches the memo nor the field, and the
// buttons keep their faces. A user who may only add enters it on a new record.
TEST_F(BarChoiceForm, TheMemoSendsAUserWithoutWriteAccessToTheAcceptButton) {
  bar->MayModify = false;
  focus(after);
  bar->phases.clear();
  focus(notes);
  EXPECT_TRUE(bar->ok->Focused());
  EXPECT_FALSE(notes->Focused());
  EXPECT_EQ(bar->phases, (std::vector<TZQ7PosaBotons>{bBlancNoINS, bPeu}));  // the memo reads nothing without a bar of its window
  EXPECT_EQ(bar->ok->KeyCap(), tTecla_INT);
  EXPECT_EQ(bar->exit->KeyCap(), tTecla_ESC);
  type(bar->ok, "X");
  focus(after);
  EXPECT_EQ(StoredFitxa(), "N,2,Primera nota|S,3,Segona\n");
  bar->MayAddOnly = true;
  bar->NewRecord = true;
  focus(notes);
  EXPECT_TRUE(notes->Focused());
  // A memo that looks disabled is not entered as a field: the bar stays.
  focus(after);
  bar->phases.clear();
  notes->SetEnabled(false);
  focus(notes);
  EXPECT_TRUE(bar->phases.empty());
}

// A disabled combo shows its text in the disabled colours, or, without
// MostraItemsenDesactivat, in the button face: the text disappears.
TEST_F(DataComboForm, ADisabledComboHidesItsTextWithoutMostraItemsenDesactivat) {
  estat->SetEnabled(false);
  const QPalette shown = estat->Combo()->palette();
  EXPECT_NE(shown.color(QPalette::Disabled, QPalette::Text), shown.color(QPalette::Disabled, QPalette::Base));
  EXPECT_TRUE(estat->MostraItemsenDesactivat());
  estat->SetMostraItemsenDesactivat(false);
  const QPalette hidden = estat->Combo()->palette();
  EXPECT_EQ(hidden.color(QPalette::Disabled, QPalette::Text), ToQColor(clBtnFace));
  EXPECT_EQ(hidden.color(QPalette::Disabled, QPalette::Base), ToQColor(clBtnFace));
  estat->SetEnabled(true);
  EXPECT_EQ(estat->Combo()->palette().color(QPalette::Active, QPalette::Text), ToQColor(ZQ7GLOB->FieldFontColour));
}

