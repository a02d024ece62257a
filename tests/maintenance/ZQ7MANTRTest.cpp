// The maintenance window over a table python3-dbf wrote, driven by real key
// and mouse events; what it leaves in the table is read back by Perl's XBase.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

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
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/GridSearchWindow.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/ZQ7EGC.h"
#include "controls/windows/ZQ7SGRID.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "maintenance/windows/ZQ7MANTR.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"
#include "tests/OtherProgramLock.h"

namespace {

// The articles of the window: code, name and town.
const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1], 'CODIGO C(3); NOMBRE C(20); POBLA C(15)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "for r in [('101', '\\u00c1baco rojo', 'GIRONA'), ('102', 'Banco azul', 'BARCELONA'),\n"
    "          ('103', 'Caja abc', 'BURGOS'), ('104', 'Dado', 'GIRONA'), ('105', 'Eje', 'MADRID'),\n"
    "          ('106', 'Faro ABC', 'BILBAO')]:\n"
    "    tb.append(r)\n"
    "tb.close()\n";

class MaintenanceWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = articles::MissingTools(); !missing.empty()) SKIP_OR_FAIL_MISSING(missing);
    root_ = articles::MakeDrive("zqmant");
    ASSERT_FALSE(root_.empty());
    int st = -1;
    file_ = root_ + "/D/DATOS/VLART01.DBF";
    std::ofstream(root_ + "/w.py") << kWriter;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + file_ + " 2>&1", &st);
    ASSERT_EQ(st, 0) << out;

    articles::SetGlobals();
    auto& g = *ZQ7GLOB;
    // The file's field definitions give the edits their kind and length.
    g.Fitxers[1].FieldDefs = std::make_shared<TCampoDefs>();
    g.Fitxers[1].FieldDefs->Add("CODIGO", 3, 0, tCaracter);
    g.Fitxers[1].FieldDefs->Add("NOMBRE", 20, 0, tCaracter);
    g.Fitxers[1].FieldDefs->Add("POBLA", 15, 0, tCaracter);
    g.Fitxers[22].Name = "VLTAB";
    g.Fitxers[23].Name = "";
    g.Idioma = std::make_unique<TZQ7Idioma>();
    g.Idioma->Mode = 2;  // messages show their numbers
    OpenDataConnections();
    KvDBCS1->SetLockAttempts(1);
    KvDBCS2->SetLockAttempts(1);
    articles::MakeArticlesIndex();
    shown.clear();
    MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
      shown.push_back(m);
      return 1;
    };
    GlobalServiceHooks.RunWithWaitWindow = [this](const std::string&, const std::string& text,
                                                  const std::function<void()>&) {
      shown.push_back("wait:" + text);  // the wait gives up at once
    };
    GlobalServiceHooks.ShowInformation = [this](const std::string&, const std::string& m) {
      shown.push_back("refused:" + m);
    };

    Application->Initialize();
    w = new TTZQ7MANTR(nullptr);
    table = new TZQ7Taula(w);
    table->SetName("VLART");
    OpenTableByNumber(table, 1);
    w->CODI->SetDataField("CODIGO");
    w->DESCRIP->SetDataField("NOMBRE");
    pobla = new TZQ7DEdit(w);
    pobla->SetName("POBLA");
    pobla->SetParent(w->Mant);
    pobla->SetBounds(124, 86, 150, 22);
    pobla->SetTabOrder(2);
    pobla->SetDataSource(w->DataSource);
    pobla->SetDataField("POBLA");
    bar = w->ZQ7MantBotons;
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
  void TearDown() override {
    if (ControlAlive(w)) delete w;  // a closed window has freed itself
    MessageBoxHandler = nullptr;
    GlobalServiceHooks.RunWithWaitWindow = nullptr;
    GlobalServiceHooks.ShowInformation = nullptr;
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
  void click(TControl* c) {
    QTest::mouseClick(c->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    pump();
  }
  std::string shownCode() { return table->State() == dsInsert ? std::string("(entry)") : Trim(table->FieldByName("CODIGO")->AsString()); }
  // Each record as Perl's XBase reads it: "*" before a deleted one.
  std::string Stored() {
    int st = -1;
    std::string out = RunCmd(
        "perl -MXBase -e 'my $t = new XBase(name => \"" + file_ +
            "\") or die XBase->errstr; for my $i (0 .. $t->last_record) { my ($d, @v) = $t->get_record($i); "
            "print(($d ? \"*\" : \"\") . join(\"|\", map { s/\\s+$//r } @v) . \"\\n\"); }' 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }

  std::string root_, file_;
  TTZQ7MANTR* w = nullptr;
  TZQ7Taula* table = nullptr;
  TZQ7DEdit* pobla = nullptr;
  TZQ7MantBotons* bar = nullptr;
  std::vector<std::string> shown;
};

// A typed code shows its record; OK returns to an empty code entry; a new
// code creates the record, whose fields are typed and accepted.
TEST_F(MaintenanceWindow, CrosscheckRecordCycleEndsInAnEmptyCodeEntry) {
  ASSERT_TRUE(w->CODI->Focused());
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_EQ(w->CODI->MaxLength(), 3);
  EXPECT_EQ(pobla->MaxLength(), 15);
  type("102");
  key(Qt::Key_Return);
  EXPECT_EQ(shownCode(), "102");
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Banco azul");
  EXPECT_TRUE(bar->BtnAceptar->Focused());
  EXPECT_TRUE(bar->BtnBorra->Enabled());
  EXPECT_FALSE(w->CODI->Enabled());  // the code of a shown record stays
  if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"))
    w->Handle()->grab().save(QString::fromStdString(std::string(shots) + "/maintenance-window.png"), "PNG", 9);
  click(bar->BtnAceptar);
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_TRUE(w->CODI->Focused());
  EXPECT_EQ(w->CODI->Text(), "");
  EXPECT_EQ(w->DESCRIP->Text(), "");

  type("107");
  key(Qt::Key_Return);
  EXPECT_TRUE(bar->NewRecord);
  ASSERT_TRUE(w->DESCRIP->Focused());
  type("Nuevo");
  key(Qt::Key_Return);
  ASSERT_TRUE(pobla->Focused());
  type("LLEIDA");
  key(Qt::Key_Return);  // the last field: OK takes over
  ASSERT_TRUE(bar->BtnAceptar->Focused());
  click(bar->BtnAceptar);
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_FALSE(bar->NewRecord);
  EXPECT_TRUE(w->CODI->Focused());
  const std::string stored = Stored();
  EXPECT_NE(stored.find("\n107|Nuevo|LLEIDA\n"), std::string::npos) << stored;
  EXPECT_TRUE(shown.empty());
}

// Leaving a changed field writes it; Escape brings the stored value back.
TEST_F(MaintenanceWindow, CrosscheckWriteOnLeaveAndEscapeRestores) {
  type("103");
  key(Qt::Key_Return);
  ASSERT_EQ(shownCode(), "103");
  click(w->DESCRIP);
  ASSERT_TRUE(w->DESCRIP->Focused());
  key(Qt::Key_Right);  // End would end the record's editing
  type(" NO");
  EXPECT_TRUE(bar->Modified);
  key(Qt::Key_Escape);
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Caja abc");
  EXPECT_FALSE(bar->Modified);
  click(pobla);
  EXPECT_NE(Stored().find("\n103|Caja abc|BURGOS\n"), std::string::npos);
  QTest::keyClick(pobla->Handle(), Qt::Key_A, Qt::ControlModifier);
  type("SORIA");
  click(w->DESCRIP);  // leaving the field writes it
  EXPECT_NE(Stored().find("\n103|Caja abc|SORIA\n"), std::string::npos);
  EXPECT_TRUE(shown.empty());
}

// Deleting from the middle shows each following record; deleting the last
// record after such a run returns to code entry.
TEST_F(MaintenanceWindow, CrosscheckThreeDeletesInARowThenTheLastReturnsToCodeEntry) {
  type("102");
  key(Qt::Key_Return);
  const std::vector<std::string> next = {"103", "104", "105", "106"};
  for (const std::string& code : next) {
    key(Qt::Key_Delete);  // on OK: the window's Del
    EXPECT_EQ(shownCode(), code);
    EXPECT_TRUE(bar->BtnAceptar->Focused());
  }
  EXPECT_EQ(bar->DeleteRun, 4);
  click(bar->BtnBorra);  // 106, the last, ends the run
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_EQ(bar->DeleteRun, 0);
  EXPECT_TRUE(w->CODI->Focused());
  EXPECT_EQ(Stored(), std::string("101|\xC1" "baco rojo|GIRONA\n"
                                   "*102|Banco azul|BARCELONA\n*103|Caja abc|BURGOS\n*104|Dado|GIRONA\n"
                                   "*105|Eje|MADRID\n*106|Faro ABC|BILBAO\n"));
  EXPECT_TRUE(shown.empty());
}

// Query by example: criteria typed in the empty record's fields; F3 goes to
// the first match, Next steps among matches only and says when none is left.
TEST_F(MaintenanceWindow, QueryByExampleWithContainsMaskAndPrefix) {
  struct Case {
    bool town;
    const char* criterion;
    std::vector<std::string> matches;
  };
  const Case cases[] = {{false, "*abc", {"103", "106"}},
                        {true, "B?R", {"102", "103"}},
                        {true, "GI", {"101", "104"}},
                        {false, "*ABA", {"101"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.criterion);
    shown.clear();
    TZQ7DEdit* field = c.town ? pobla : w->DESCRIP;
    click(field);
    ASSERT_TRUE(field->Focused());
    type(c.criterion);
    key(Qt::Key_F3);
    EXPECT_TRUE(bar->SearchActive);
    for (size_t i = 0; i < c.matches.size(); ++i) {
      EXPECT_EQ(shownCode(), c.matches[i]);
      if (i + 1 < c.matches.size()) click(bar->BtnSiguiente);
    }
    EXPECT_TRUE(shown.empty());
    click(bar->BtnSiguiente);  // none left
    EXPECT_EQ(shownCode(), c.matches.back());
    EXPECT_EQ(shown.size(), 1u);  // message 188
    EXPECT_FALSE(bar->BtnSiguiente->Enabled());
    key(Qt::Key_F3);  // ends the search
    EXPECT_FALSE(bar->SearchActive);
    click(bar->BtnAceptar);
    ASSERT_EQ(shownCode(), "(entry)");
  }
}

// F3 with a code typed hands over to the code lookup on the code column; the
// lookup's choice is shown. Typed criteria beside the code do not count.
TEST_F(MaintenanceWindow, F3HandsOverToTheCodeLookup) {
  std::vector<TBuscar> asked;
  bar->RunCodeLookup = [&](TBuscar& l) {
    asked.push_back(l);
    table->GoToRecord(4);
    return 1;
  };
  click(pobla);
  type("GI");
  click(w->CODI);
  type("10");
  key(Qt::Key_F3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].InitialColumn, 0);
  EXPECT_EQ(asked[0].InitialSearchText, "10");
  EXPECT_EQ(asked[0].DataSources[0], w->DataSource);
  EXPECT_EQ(asked[0].EffectiveFields, (std::vector<std::string>{"CODIGO", "NOMBRE"}));
  EXPECT_TRUE(bar->CriteriaFields.empty());
  EXPECT_FALSE(bar->SearchActive);
  EXPECT_EQ(shownCode(), "104");
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Dado");
  EXPECT_TRUE(bar->BtnAceptar->Focused());
  EXPECT_TRUE(bar->BtnBorra->Enabled());

  // Nothing typed, the focus on the description: the lookup opens on it.
  click(bar->BtnAceptar);
  click(w->DESCRIP);
  bar->RunCodeLookup = [&](TBuscar& l) {
    asked.push_back(l);
    return 2;
  };
  click(bar->BotoF3);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].InitialColumn, 1);
  EXPECT_EQ(shownCode(), "(entry)");
}

// F3 opens the code lookup itself: the list of the records under the code's
// tag, the typed code carried into its search edit, the list following what
// is typed there, the arrows, Enter, a double click and Escape.
TEST_F(MaintenanceWindow, F3OpensTheCodeLookupWhichFindsAndReturnsTheCode) {
  struct Case {
    const char* typedFirst;   // in the window's code before F3
    const char* typedInLookup;
    std::vector<Qt::Key> keys; // after typing, before the last step
    const char* rowCode;      // the list's current row after the keys
    const char* last;         // "enter", "double", "escape"
    const char* shown;        // the window's code afterwards
  };
  const std::vector<Case> cases = {
      {"10", "4", {}, "104", "enter", "104"},
      {"", "10", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}, "103", "enter", "103"},
      {"", "2", {}, "106", "enter", "106"},  // beyond the last key: the last record
      {"", "", {}, "101", "double", "102"},
      {"1", "05", {}, "105", "escape", "(entry)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed ") + c.typedFirst + "|" + c.typedInLookup);
    ASSERT_TRUE(w->CODI->Focused());
    type(c.typedFirst);
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ran = true;
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      QApplication::setActiveWindow(modal);
      pump();
      TCustomForm* form = GetParentForm(focused());
      ASSERT_NE(form, nullptr);
      ASSERT_NE(form, w);
      auto* list = dynamic_cast<TZQ7SGrid*>(form->FindComponent("Lista"));
      auto* code = dynamic_cast<TCustomEdit*>(form->FindComponent("CodiBusca"));
      ASSERT_TRUE(list && code);
      EXPECT_EQ(focused(), code);
      EXPECT_EQ(code->Text(), c.typedFirst);
      EXPECT_EQ(form->FindComponent("ConcepteBusca"), nullptr);  // the name is not searchable here
      ASSERT_EQ(list->RowCount(), 7);
      EXPECT_EQ(list->Cells(0, 0), "Codigo");
      EXPECT_EQ(list->Cells(1, 0), "Nombre");
      EXPECT_EQ(list->Cells(1, 1), "\xc1" "baco rojo");  // the table's own bytes
      type(c.typedInLookup);
      for (Qt::Key k : c.keys) key(k);
      EXPECT_EQ(list->Cells(0, list->Row()), c.rowCode);
      if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"); shots && std::string(c.typedFirst) == "10") {
        form->Handle()->grab().save(QString::fromStdString(std::string(shots) + "/code-lookup.png"), "PNG", 9);
      }
      if (std::string(c.last) == "double") {
        int col = -1, row = -1, y = 0;
        for (; y < list->Height() && row != 2; ++y) list->MouseToCell(5, y, col, row);
        QTest::mouseDClick(list->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
        pump();
      } else {
        key(std::string(c.last) == "enter" ? Qt::Key_Return : Qt::Key_Escape);
      }
    });
    key(Qt::Key_F3);
    ASSERT_TRUE(ran);
    QApplication::setActiveWindow(w->Handle());  // the lookup gone, the window is active again
    pump();
    EXPECT_EQ(shownCode(), c.shown);
    if (std::string(c.shown) != "(entry)") {
      EXPECT_TRUE(bar->BtnAceptar->Focused());
      click(bar->BtnAceptar);
    }
    EXPECT_EQ(Stored(), "101|\xc1" "baco rojo|GIRONA\n102|Banco azul|BARCELONA\n103|Caja abc|BURGOS\n104|Dado|GIRONA\n"
                        "105|Eje|MADRID\n106|Faro ABC|BILBAO\n");
  }
}

// A record another process holds: leaving the changed field shows the wait,
// then the refusal; the user's text stays and is written once it is free.
TEST_F(MaintenanceWindow, CrosscheckARecordLockedByAnotherProcessIsRefusedAndTheEditStays) {
  type("104");
  key(Qt::Key_Return);
  ASSERT_EQ(shownCode(), "104");
  OtherProgramLock lock(file_, 4);
  ASSERT_TRUE(lock.Held());
  click(w->DESCRIP);
  key(Qt::Key_A, Qt::ControlModifier);
  type("Dado grande");
  click(pobla);
  ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
  EXPECT_EQ(shown[0].rfind("wait:", 0), 0u);
  EXPECT_EQ(shown[1].rfind("refused:", 0), 0u);
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Dado grande");
  EXPECT_NE(Stored().find("\n104|Dado|GIRONA\n"), std::string::npos);
  lock.Release();
  click(w->DESCRIP);
  click(pobla);
  EXPECT_NE(Stored().find("\n104|Dado grande|GIRONA\n"), std::string::npos);
}

// OK on a record whose typed field the table still refuses (another process
// holds it): the refusal shows again and OK leaves neither the record nor the
// user's text; once the record is free OK writes it and returns to code entry.
TEST_F(MaintenanceWindow, CrosscheckOkOnARecordStillRefusedKeepsTheRecordAndTheText) {
  type("105");
  key(Qt::Key_Return);
  ASSERT_EQ(shownCode(), "105");
  OtherProgramLock lock(file_, 5);
  ASSERT_TRUE(lock.Held());
  click(pobla);
  key(Qt::Key_A, Qt::ControlModifier);
  type("TERUEL");
  click(w->DESCRIP);  // refused on leaving
  ASSERT_EQ(shown.size(), 2u) << testing::PrintToString(shown);
  for (int i = 0; i < 2 && shownCode() == "105"; ++i) click(bar->BtnAceptar);
  EXPECT_EQ(shownCode(), "105");
  EXPECT_EQ(Trim(pobla->Text()), "TERUEL");
  ASSERT_GE(shown.size(), 4u) << testing::PrintToString(shown);
  EXPECT_EQ(shown.back().rfind("refused:", 0), 0u);
  EXPECT_NE(Stored().find("\n105|Eje|MADRID\n"), std::string::npos);
  lock.Release();
  for (int i = 0; i < 2 && shownCode() == "105"; ++i) click(bar->BtnAceptar);
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_NE(Stored().find("\n105|Eje|TERUEL\n"), std::string::npos);
}

// The window's own check completes the record when OK is chosen (the town in
// capitals) and the table refuses that post: the reason shows and the record
// stays in its edit with the completed values; OK writes it once accepted.
TEST_F(MaintenanceWindow, CrosscheckAPostRefusedAtOkShowsWhyAndKeepsTheEdit) {
  bool refuse = false;
  table->BeforePost = [&](TDataSet*) {
    if (refuse) throw Exception("Poblaci\xF3n no admitida");
  };
  bar->OnValidaRegistre = [&] {
    const std::string town = table->FieldByName("POBLA")->AsString();
    if (AnsiUpperCase(town) != town) {
      table->Edit();
      table->FieldByName("POBLA")->SetAsString(AnsiUpperCase(town));
    }
    return true;
  };
  type("103");
  key(Qt::Key_Return);
  click(pobla);
  key(Qt::Key_A, Qt::ControlModifier);
  type("soria");
  click(w->DESCRIP);
  ASSERT_NE(Stored().find("\n103|Caja abc|soria\n"), std::string::npos);
  refuse = true;
  for (int i = 0; i < 2 && shown.empty(); ++i) click(bar->BtnAceptar);
  ASSERT_EQ(shown.size(), 1u) << testing::PrintToString(shown);
  EXPECT_EQ(shown[0], "Poblaci\xF3n no admitida");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "103");
  EXPECT_EQ(Trim(pobla->Text()), "SORIA");
  EXPECT_NE(Stored().find("\n103|Caja abc|soria\n"), std::string::npos);
  refuse = false;
  click(bar->BtnAceptar);
  EXPECT_EQ(shownCode(), "(entry)");
  EXPECT_NE(Stored().find("\n103|Caja abc|SORIA\n"), std::string::npos);
}

TEST(SearchCriterion, MatchesByFieldType) {
  struct Case {
    TFieldType type;
    const char* value;
    const char* criterion;
    bool match;
  } cases[] = {
      {ftString, "ABCDE", "ABC", true},      {ftString, "ABC", "A?C", true},     {ftString, "AXC", "a?c", true},
      {ftString, "ABCD", "A?C", true},       {ftString, "ABD", "A?C", false},    {ftString, "X\xC1" "BACO", "*aba", true},
      {ftString, "XYZ", "*aba", false},      {ftString, "AB", "ABC", false},     {ftInteger, "12", "012", true},
      {ftInteger, "12", "13", false},        {ftFloat, "1.5", "1.50", true},     {ftBoolean, "T", "F", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesSearchCriterion(c.type, c.value, c.criterion), c.match) << c.value << " ~ " << c.criterion;
}

}  // namespace

// The global-edit page shows the window's grid over its table; the bar follows
// the grid's current column; a key typed in a cell marks the record and what
// Enter writes is read back by Perl's XBase; another page unbinds the grid.
TEST_F(MaintenanceWindow, CrosscheckGlobalEditPageShowsTheGridAndTheBarFollowsIt) {
  ZQ7GLOB->IsSupervisor = true;
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  defs.GetItem(defs.IndexOf("NOMBRE")).Detail = 2;  // editable in global edit
  defs.GetItem(defs.IndexOf("POBLA")).Detail = 1;   // shown only
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  ASSERT_NE(grid, nullptr);
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) grid->AddColumn(f).Width = 150;
  EXPECT_EQ(grid->GetDataSource(), nullptr);

  const TRect tab = w->PageControl->TabRect(1);  // the extra-field page's tab is hidden
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  ASSERT_EQ(w->PageControl->ActivePageIndex(), 2);
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  EXPECT_TRUE(grid->Focused());
  EXPECT_TRUE(bar->GlobalChangeButton->Visible());
  grid->Repaint();
  pump();
  EXPECT_EQ(grid->Rectificacio, reModif);  // the bar grants full access
  EXPECT_EQ(Trim(grid->CellText(0, 0)), "101");
  EXPECT_EQ(Trim(grid->CellText(1, 1)), "Banco azul");

  // Moving across the columns: INS and the global change follow the column.
  struct Case {
    Qt::Key key;
    int column;
    bool editable;
  };
  for (const Case& c : {Case{Qt::Key_Right, 1, true}, Case{Qt::Key_Right, 2, false}, Case{Qt::Key_Left, 1, true},
                        Case{Qt::Key_Left, 0, false}}) {
    key(c.key);
    ASSERT_EQ(grid->SelectedIndex(), c.column);
    EXPECT_EQ(bar->BotoINS->Enabled(), c.editable) << c.column;
    EXPECT_EQ(bar->GlobalChangeButton->Enabled(), c.editable) << c.column;
  }

  key(Qt::Key_Down);  // 102
  key(Qt::Key_Right);
  ASSERT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), "102");
  EXPECT_FALSE(bar->Modified);
  type("M");  // the grid opens its editor on the first key; the rest go to the editor
  ASSERT_TRUE(grid->EditorVisible());
  type("esa");
  ASSERT_TRUE(grid->EditorVisible());
  EXPECT_TRUE(bar->Modified);  // the grid's key marked the record
  key(Qt::Key_Return);
  EXPECT_FALSE(grid->EditorVisible());
  const std::string stored = Stored();
  EXPECT_NE(stored.find("\n102|Mesa|BARCELONA\n"), std::string::npos) << stored;

  // F2 on the page sorts by the current column: by name, descending after ascending.
  grid->SetSelectedIndex(1);
  pump();
  click(bar->BotoF2);
  EXPECT_TRUE(grid->IsSortedByColumn(1));

  click(w->PageControl);  // the first tab: the record page
  ASSERT_EQ(w->PageControl->ActivePageIndex(), 0);
  EXPECT_EQ(grid->GetDataSource(), nullptr);
  EXPECT_FALSE(bar->GlobalChangeButton->Visible());
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// The filter indicator of the global-edit page: a click on the funnel shows
// every record again (the grey funnel stands for the condition left off), a
// click on the grey one brings the user's condition back.
TEST_F(MaintenanceWindow, CrosscheckTheFilterIndicatorTurnsTheGridsConditionOffAndOn) {
  ZQ7GLOB->IsSupervisor = true;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) grid->AddColumn(f).Width = 150;
  bar->GlobalEditCondition = "POBLA = 'GIRONA'";
  const TRect tab = w->PageControl->TabRect(1);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  auto codes = [&] {
    grid->Repaint();
    pump();
    std::string c;
    for (int r = 0; r < 6; ++r) c += Trim(grid->CellText(0, r)) + " ";
    return Trim(c);
  };
  struct Step {
    TImage* click;  // null: none yet
    bool filtered;
    const char* codes;
  };
  const Step steps[] = {{nullptr, true, "101 104"},
                        {w->ImatgeFiltratEdGlo, false, "101 102 103 104 105 106"},
                        {w->ImatgeFiltratEdGloGRIS, true, "101 104"}};
  for (const Step& s : steps) {
    if (s.click) click(s.click);
    SCOPED_TRACE(s.codes);
    EXPECT_TRUE(w->DBGRIDFILTRADO->Visible());
    EXPECT_EQ(w->ImatgeFiltratEdGlo->Visible(), s.filtered);
    EXPECT_EQ(w->ImatgeFiltratEdGloGRIS->Visible(), !s.filtered);
    EXPECT_EQ(codes(), s.codes);
  }
  EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
}

// F3 on the grid page and the global change on an editable column open the
// grid's search window, in search and in replace mode; leaving it with SAL
// changes nothing.
TEST_F(MaintenanceWindow, CrosscheckGridSearchAndGlobalChangeOpenTheSearchWindow) {
  ZQ7GLOB->IsSupervisor = true;
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  defs.GetItem(defs.IndexOf("NOMBRE")).Detail = 2;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "NOMBRE"}) grid->AddColumn(f).Width = 150;
  const TRect tab = w->PageControl->TabRect(1);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  grid->Repaint();
  pump();
  key(Qt::Key_Right);
  ASSERT_EQ(grid->SelectedIndex(), 1);
  ASSERT_TRUE(bar->GlobalChangeButton->Enabled());
  struct Run {
    std::function<void()> open;
    bool replace;
  };
  for (const Run& r : {Run{[&] { bar->SearchClick(); }, false}, Run{[&] { bar->GlobalChangeClick(); }, true}}) {
    bool seen = false, replaceMode = !r.replace;
    std::string field;
    QTimer::singleShot(200, [&] {
      TZQ7FinestraBusca* s = grid->SearchWindow();
      if (!s || !s->Visible()) return;
      seen = true;
      replaceMode = s->ModeSubstitucio && s->Substituir->Visible() && s->Condicions->Visible();
      field = s->ComboDescCamps->Text();
      s->ModalResult = mrCancel;
    });
    r.open();
    EXPECT_TRUE(seen);
    EXPECT_EQ(replaceMode, r.replace);
    EXPECT_EQ(field, "NOMBRE");
    EXPECT_EQ(grid->SearchColumn(), -1);
  }
  EXPECT_EQ(Stored(), "101|\xc1" "baco rojo|GIRONA\n102|Banco azul|BARCELONA\n103|Caja abc|BURGOS\n104|Dado|GIRONA\n"
                      "105|Eje|MADRID\n106|Faro ABC|BILBAO\n");
}

// A search on the grid page: a pattern found from the start moves the grid's
// table; Down goes on to the next match; past the last one the search stays
// (message 232); F3 during a search ends it; a first search that finds
// nothing ends it too (message 233).
TEST_F(MaintenanceWindow, GridSearchFindsPatternsAndDownGoesOn) {
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "NOMBRE"}) grid->AddColumn(f).Width = 150;
  const TRect tab = w->PageControl->TabRect(1);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  grid->Repaint();
  pump();
  key(Qt::Key_Right);
  ASSERT_EQ(grid->SelectedIndex(), 1);
  auto search = [&](const std::string& Value) {
    QTimer::singleShot(200, [&grid, Value] {
      TZQ7FinestraBusca* s = grid->SearchWindow();
      if (!s || !s->Visible()) return;
      s->EditorAlfaNumeric->SetText(Value);
      s->AceptarClick();
    });
    bar->SearchClick();
    pump();
  };
  // Without the texts' library the window says it in its own words.
  const std::string noMore = "No hay m\xE1s registros", none = "No se ha encontrado ning\xFAn registro";
  struct Step {
    const char* value;  // "": Down; "F3": the bar's F3 alone
    const char* code;
    int column;         // the active search's, -1 none
    const std::string* message;
  };
  const Step steps[] = {{"*abc", "103", 1, nullptr}, {"", "106", 1, nullptr}, {"", "106", 1, &noMore},
                        {"F3", "106", -1, nullptr},  {"Zz", "106", -1, &none}, {"ban", "102", 1, nullptr}};
  for (const Step& st : steps) {
    SCOPED_TRACE(*st.value ? st.value : "Down");
    shown.clear();
    if (std::string(st.value) == "F3") bar->SearchClick();
    else if (*st.value) search(st.value);
    else {
      QTest::keyClick(grid->Handle(), Qt::Key_Down);
      pump();
    }
    EXPECT_EQ(Trim(table->FieldByName("CODIGO")->AsString()), st.code);
    EXPECT_EQ(grid->SearchColumn(), st.column);
    if (st.message) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], *st.message);
    } else {
      EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    }
  }
}

// The global edit's configuration: the file's offered fields, the grid's
// columns; a field removed and the first one fixed are what the saved layout
// gives the grid back, with the condition as typed.
TEST_F(MaintenanceWindow, GlobalEditConfigurationSavesTheChosenColumns) {
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) defs.GetItem(defs.IndexOf(f)).Detail = 2;
  ZQ7GLOB->Fitxers[1].BaseFieldCount = 0;  // no captions: every field is offered by its name
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) grid->AddColumn(f);
  grid->SetDataSource(w->DataSource);
  TZQ7EGCF egc(nullptr);
  egc.Configure(grid, 1, 0, 0, true, "", false, false);
  ASSERT_EQ(egc.Disponibles->RowCount(), 4);
  EXPECT_EQ(egc.Disponibles->Cells(0, 3), "POBLA");
  EXPECT_EQ(egc.VisibleFields(), (std::vector<std::string>{"CODIGO", "NOMBRE", "POBLA"}));
  egc.Presentados->SetRow(2);
  egc.DeleteVisible();
  egc.Presentados->SetRow(3);  // the end row stays
  egc.DeleteVisible();
  egc.Presentados->SetRow(1);
  egc.FixedField();
  EXPECT_EQ(egc.FixedCount, 1);
  egc.EditCondiciones->SetText("POBLA='GIRONA'");
  egc.AceptarClick();
  EXPECT_EQ(egc.ModalResult, mrOk);
  bool flag = true;
  std::string condition;
  LoadGridLayout(*grid, 1, table, flag, condition, 0, false);
  ASSERT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(grid->Column(0).FieldName, "CODIGO");
  EXPECT_EQ(grid->Column(1).FieldName, "POBLA");
  EXPECT_EQ(grid->FixedCols(), 1);
  EXPECT_EQ(condition, "POBLA='GIRONA'");
}

// The condition is checked by the engine over the grid's table when OK is
// pressed: words of the user's language pass, a value that is not true or
// false and a broken expression are refused with message 346 and nothing is saved.
TEST_F(MaintenanceWindow, GlobalEditConditionMustBeALogicalExpression) {
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) defs.GetItem(defs.IndexOf(f)).Detail = 2;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "NOMBRE"}) grid->AddColumn(f);
  grid->SetDataSource(w->DataSource);
  struct Case {
    const char* condition;
    bool accepted;
  };
  const Case cases[] = {{"", true},
                        {"POBLA='GIRONA'", true},
                        {"POBLA='GIRONA' o CODIGO>'104'", true},
                        {"not POBLA='GIRONA' y CODIGO<'103'", true},
                        {"CODIGO", false},
                        {"POBLA=", false},
                        {"NOEXISTE='1'", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    shown.clear();
    TZQ7EGCF egc(nullptr);
    egc.Configure(grid, 1, 0, 0, true, "", false, false);
    egc.EditCondiciones->SetText(c.condition);
    egc.AceptarClick();
    EXPECT_EQ(egc.ModalResult == mrOk, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("condici\xF3n"), std::string::npos) << shown[0];
    }
  }
}

// The images box: shown and checked as asked, it moves the visible list
// down; more than five fields with images are refused (369); five are saved
// with the layout's flag set.
TEST_F(MaintenanceWindow, GlobalEditImagesBoxLimitsTheFieldsAndIsSavedAsTheFlag) {
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) defs.GetItem(defs.IndexOf(f)).Detail = 2;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  grid->SetDataSource(w->DataSource);
  struct Case {
    int columns;  // CODIGO, NOMBRE, POBLA repeated
    bool checked;
    bool saved;
  };
  const Case cases[] = {{6, true, false}, {5, true, true}, {6, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    shown.clear();
    grid->ClearColumns();
    const char* names[] = {"CODIGO", "NOMBRE", "POBLA"};
    for (int i = 0; i < c.columns; ++i) grid->AddColumn(names[i % 3]);
    TZQ7EGCF egc(nullptr);
    egc.Configure(grid, 1, 0, 0, true, "", true, c.checked);
    ASSERT_TRUE(egc.CheckImatges->Visible());
    EXPECT_EQ(egc.CheckImatges->Checked(), c.checked);
    EXPECT_GT(egc.Presentados->Top(), egc.Disponibles->Top());
    if (const char* shots = std::getenv("ZQ_SCREENSHOT_DIR"); shots && !c.saved) {
      egc.Show();
      pump();
      egc.Handle()->grab().save(QString::fromStdString(std::string(shots) + "/global-edit-configuration-images.png"), "PNG", 9);
    }
    egc.AceptarClick();
    EXPECT_EQ(egc.ModalResult == mrOk, c.saved);
    if (!c.saved) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("cinco campos"), std::string::npos) << shown[0];
      continue;
    }
    bool flag = !c.checked;
    std::string condition;
    LoadGridLayout(*grid, 1, table, flag, condition, 0, false);
    EXPECT_EQ(flag, c.checked);
    EXPECT_EQ(grid->ColumnCount(), c.columns);
  }
}

// F3 in the condition opens the field chooser over the offered fields (the
// first line is the file's caption number); the chosen name goes in at the caret.
TEST_F(MaintenanceWindow, GlobalEditF3PutsTheChosenFieldAtTheCaret) {
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) defs.GetItem(defs.IndexOf(f)).Detail = 2;
  ZQ7GLOB->Fitxers[1].BaseFieldCount = 0;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  grid->AddColumn("CODIGO");
  grid->SetDataSource(w->DataSource);
  TZQ7EGCF egc(nullptr);
  egc.Configure(grid, 1, 0, 0, true, "", false, false);
  ASSERT_EQ(egc.ConditionFields->Count(), 4);
  EXPECT_EQ(egc.ConditionFields->Strings(3).substr(0, 6), "POBLA\x02");
  egc.Show();
  egc.EditCondiciones->SetText("='GIRONA'");
  egc.EditCondiciones->SetFocus();
  egc.EditCondiciones->SetSelStart(0);
  pump();
  // The chooser is a modal list: the third field, then Enter.
  QTimer::singleShot(300, [] {
    QWidget* list = QApplication::activeModalWidget();
    if (!list) return;
    QWidget* f = QApplication::focusWidget() ? QApplication::focusWidget() : list;
    QTest::keyClick(f, Qt::Key_Down);
    QTest::keyClick(f, Qt::Key_Down);
    QTest::keyClick(f, Qt::Key_Return);
  });
  QTest::keyClick(egc.EditCondiciones->Handle(), Qt::Key_F3);
  pump();
  EXPECT_EQ(egc.EditCondiciones->Text(), "POBLA='GIRONA'");
  egc.Close();
}

// Additional orders: the rows after the fixed ones up to the order count
// become tags after the file's own; while another user has the table open
// nothing is rebuilt (550) and the window stays; alone, the index gets them
// and the layout is written as the order grid's (.CNB).
TEST_F(MaintenanceWindow, GlobalEditAdditionalOrdersRebuildTheIndexOnlyWhenAlone) {
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  for (const char* f : {"CODIGO", "NOMBRE", "POBLA"}) defs.GetItem(defs.IndexOf(f)).Detail = 2;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  for (const char* f : {"CODIGO", "POBLA", "NOMBRE"}) grid->AddColumn(f);
  grid->SetDataSource(w->DataSource);
  bar->CloseSearchTable();
  auto tagsOf = [&] {
    std::vector<std::string> tags;
    TIndexDefs& d = table->IndexDefs();
    for (int i = 0; i < d.Count(); ++i) tags.push_back(UpperCase(d[i].Expression.empty() ? d[i].Fields : d[i].Expression));
    return tags;
  };
  ASSERT_EQ(tagsOf(), (std::vector<std::string>{"CODIGO", "NOMBRE"}));
  for (bool alone : {false, true}) {
    SCOPED_TRACE(alone);
    shown.clear();
    TZQ7Taula other(nullptr);
    if (!alone) {
      other.SetSubdir("D:\\DATOS");
      other.SetTableName("VLART01.DBF");
      other.OpenWithRetry();
    }
    TZQ7EGCF egc(nullptr);
    egc.Configure(grid, 1, 1, 1, true, "", false, false);
    EXPECT_TRUE(egc.BotoCampoOrden->Visible());
    EXPECT_FALSE(egc.BotoCampoFijo->Visible());
    egc.Presentados->SetRow(2);
    egc.OrderField();
    EXPECT_EQ(egc.OrderCount, 2);
    EXPECT_EQ(egc.WantedOrders(), (std::vector<std::string>{"POBLA"}));
    egc.AceptarClick();
    if (!alone) {
      EXPECT_NE(egc.ModalResult, mrOk);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_NE(shown[0].find("exclusiva"), std::string::npos) << shown[0];
      ASSERT_TRUE(table->Active());
      EXPECT_EQ(tagsOf(), (std::vector<std::string>{"CODIGO", "NOMBRE"}));
      other.Close();
      continue;
    }
    EXPECT_EQ(egc.ModalResult, mrOk);
    EXPECT_TRUE(shown.empty()) << testing::PrintToString(shown);
    ASSERT_TRUE(table->Active());
    EXPECT_EQ(tagsOf(), (std::vector<std::string>{"CODIGO", "NOMBRE", "POBLA"}));
    EXPECT_TRUE(FileExists(GridLayoutFileName(*grid, 1, std::string(1, ZQ7GLOB->UserLetter), true, false)));
  }
}

// A grid layout as a python script writes and reads it: the column list
// (name, width), the condition and the flag.
const char* const kLayoutTool =
    "import struct, sys\n"
    "def s(t): b = t.encode('latin-1'); return bytes([6, len(b)]) + b\n"
    "def i(v): return bytes([2, v]) if -128 <= v < 128 else bytes([3]) + struct.pack('<h', v)\n"
    "def read(d, p):\n"
    "    k = d[p]\n"
    "    if k == 6: n = d[p + 1]; return d[p + 2:p + 2 + n].decode('latin-1'), p + 2 + n\n"
    "    if k == 18: n = struct.unpack('<I', d[p + 1:p + 5])[0]; return d[p + 5:p + 5 + n].decode('utf-8'), p + 5 + n\n"
    "    if k == 2: return struct.unpack('<b', d[p + 1:p + 2])[0], p + 2\n"
    "    if k == 3: return struct.unpack('<h', d[p + 1:p + 3])[0], p + 3\n"
    "    if k == 4: return struct.unpack('<i', d[p + 1:p + 5])[0], p + 5\n"
    "    if k in (8, 9): return k == 9, p + 1\n"
    "    raise SystemExit('value kind %d' % k)\n"
    "if sys.argv[1] == 'write':\n"
    "    d = b'\\x01' + s('VERSION') + i(2) + s('codigo') + i(120) + s('NOMBRE') + i(180) + s('POBLA') + i(90)\n"
    "    open(sys.argv[2], 'wb').write(d + b'\\x00' + s(\"POBLA='GIRONA'\") + b'\\x09')\n"
    "else:\n"
    "    d = open(sys.argv[2], 'rb').read(); assert d[0] == 1; p = 1; out = []\n"
    "    while d[p] != 0:\n"
    "        v, p = read(d, p); out.append(str(v))\n"
    "    p += 1; cond, p = read(d, p); flag, p = read(d, p); assert p == len(d)\n"
    "    print(' '.join(out[2:]) + ' | ' + cond + ' | ' + str(flag))\n";

// The global-edit grid comes up in the signed-in user's layout; a column he
// widens with the mouse is kept for him when another user signs in, and the
// other user's own arrangement is written when the window closes.
TEST_F(MaintenanceWindow, GridLayoutIsLoadedPerUserAndSavedOnUserChangeAndClose) {
  int st = -1;
  std::ofstream(root_ + "/layout.py") << kLayoutTool;
  const std::string tool = "/usr/bin/python3 " + root_ + "/layout.py ";
  const std::string fileA = root_ + "/D/DATOS/VLARTA.CNG", fileB = root_ + "/D/DATOS/VLARTB.CNG";
  std::string out = RunCmd(tool + "write " + fileA + " 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  auto readBack = [&](const std::string& f) {
    std::string r = RunCmd(tool + "read " + f + " 2>&1", &st);
    EXPECT_EQ(st, 0) << r;
    return Trim(r);
  };
  auto layout = [&] {
    TZQ7DBGrid* g = w->ZQ7DBGrid;
    std::string r;
    for (int c = 0; c < g->ColumnCount(); ++c) r += g->Column(c).FieldName + ":" + IntToStr(g->Column(c).Width) + " ";
    return r + "fixed " + IntToStr(g->FixedCols());
  };
  ZQ7GLOB->IsSupervisor = true;
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  defs.GetItem(defs.IndexOf("NOMBRE")).Detail = 2;
  defs.GetItem(defs.IndexOf("POBLA")).Detail = 1;
  TZQ7DBGrid* grid = w->ZQ7DBGrid;

  // User A signs in: his layout and condition; the grid is not left bound.
  w->ZQ7CtrlTaulesTancaTaules();
  ZQ7GLOB->UserLetter = 'A';
  w->TablesOpened();
  pump();
  EXPECT_EQ(layout(), "CODIGO:120 NOMBRE:180 POBLA:90 fixed 1");
  EXPECT_EQ(bar->GlobalEditCondition, "POBLA='GIRONA'");
  EXPECT_EQ(grid->GetDataSource(), nullptr);
  EXPECT_FALSE(grid->ColumnesModificades);

  // On the grid page he drags NOMBRE's right border 40 pixels to the right.
  const TRect tab = w->PageControl->TabRect(1);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  grid->Repaint();
  pump();
  ASSERT_TRUE(grid->FirstPaintDone());
  const TRect title = grid->CellRect(1, -1);
  const int y = (title.Top + title.Bottom) / 2;
  QTest::mousePress(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(title.Right, y));
  QTest::mouseRelease(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(title.Right + 40, y));
  pump();
  ASSERT_EQ(grid->Column(1).Width, 220);
  ASSERT_TRUE(grid->ColumnesModificades);
  click(w->PageControl);
  ASSERT_EQ(w->PageControl->ActivePageIndex(), 0);

  // B signs in: A's arrangement is written for A, B gets the default columns.
  w->ZQ7CtrlTaulesTancaTaules();
  ZQ7GLOB->UserLetter = 'B';
  w->TablesOpened();
  pump();
  EXPECT_EQ(readBack(fileA), "codigo 120 NOMBRE 220 POBLA 90 | POBLA='GIRONA' | True");
  EXPECT_FALSE(grid->FirstPaintDone());
  EXPECT_EQ(bar->GlobalEditCondition, "");
  ASSERT_EQ(grid->ColumnCount(), 2);  // the fields the definitions show
  EXPECT_EQ(grid->Column(0).FieldName + " " + grid->Column(1).FieldName, "NOMBRE POBLA");
  EXPECT_FALSE(FileExists(fileB));
  // After B narrows POBLA, closing the window writes his file.
  grid->SetDataSource(w->DataSource);
  grid->SetColumnWidth(1, 50);
  grid->SetDataSource(nullptr);
  ASSERT_TRUE(grid->ColumnesModificades);
  w->Close();
  pump();
  const std::string b = readBack(fileB);
  EXPECT_EQ(b.substr(0, 7), "nombre ") << b;
  EXPECT_NE(b.find(" pobla 50 "), std::string::npos) << b;
  EXPECT_EQ(b.substr(b.size() - 11), " |  | False") << b;
  EXPECT_EQ(readBack(fileA), "codigo 120 NOMBRE 220 POBLA 90 | POBLA='GIRONA' | True");
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// A user whose global-edit grid begins with an editable column (no layout
// of his own: the fields the definitions show) finds INS and the global
// change on as soon as the page shows, with the cursor not moved.
TEST_F(MaintenanceWindow, OnTheGlobalEditPageInsAndTheGlobalChangeFollowTheFirstColumnAtOnce) {
  ZQ7GLOB->IsSupervisor = true;
  TCampoDefs& defs = *ZQ7GLOB->Fitxers[1].FieldDefs;
  defs.GetItem(defs.IndexOf("NOMBRE")).Detail = 2;
  defs.GetItem(defs.IndexOf("POBLA")).Detail = 1;
  w->ZQ7CtrlTaulesTancaTaules();
  ZQ7GLOB->UserLetter = 'B';
  w->TablesOpened();
  pump();
  TZQ7DBGrid* grid = w->ZQ7DBGrid;
  const TRect tab = w->PageControl->TabRect(1);
  QTest::mouseClick(w->PageControl->Handle(), Qt::LeftButton, Qt::NoModifier,
                    QPoint((tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2));
  pump();
  pump();
  ASSERT_EQ(grid->GetDataSource(), w->DataSource);
  ASSERT_TRUE(grid->FirstPaintDone());
  ASSERT_EQ(grid->Column(grid->SelectedIndex()).FieldName, "NOMBRE");
  ASSERT_TRUE(grid->CanEditColumn(grid->SelectedIndex()));
  EXPECT_TRUE(bar->BotoINS->Enabled());
  EXPECT_TRUE(bar->GlobalChangeButton->Enabled());
}

// Coming back to the window reads its record again: what another process
// wrote shows, and the field being typed keeps its text and caret; leaving it
// writes it over the new record, not over the old one.
TEST_F(MaintenanceWindow, CrosscheckActivationReadsTheRecordAgainAndKeepsTheTypedField) {
  type("103");
  key(Qt::Key_Return);
  ASSERT_EQ(shownCode(), "103");
  click(pobla);
  ASSERT_TRUE(pobla->Focused());
  pobla->SetSelStart(0);
  type("X");
  ASSERT_EQ(Trim(pobla->Text()), "XURGOS");
  ASSERT_EQ(pobla->SelStart(), 1);

  int st = -1;
  std::ofstream(root_ + "/other.py") << "import dbf, sys\n"
                                        "tb = dbf.Table(sys.argv[1]); tb.open(dbf.READ_WRITE)\n"
                                        "with tb[2] as r: r.nombre = 'Caja nueva'\n"
                                        "tb.close()\n";
  const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/other.py " + file_ + " 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Caja abc");

  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(w->Handle(), &activate);
  pump();
  EXPECT_EQ(Trim(w->DESCRIP->Text()), "Caja nueva");
  EXPECT_EQ(Trim(pobla->Text()), "XURGOS");
  EXPECT_EQ(pobla->SelStart(), 1);
  ASSERT_TRUE(pobla->Focused());
  click(w->DESCRIP);  // leaving the field writes it
  const std::string stored = Stored();
  EXPECT_NE(stored.find("\n103|Caja nueva|XURGOS\n"), std::string::npos) << stored;
  EXPECT_TRUE(shown.empty()) << shown.front();
}

// The window keeps the standard data window's size as its least: 1020 wide,
// 760 high on a monitor up to 1024 pixels wide and 800 on a wider one.
TEST_F(MaintenanceWindow, IsNeverMadeSmallerThanTheStandardDataWindow) {
  const int least = ProgramMonitor().Width <= 1024 ? 760 : 800;
  struct Case {
    int width, height, expectWidth, expectHeight;
  };
  for (const Case& c : {Case{600, 400, 1020, least}, Case{1019, least - 1, 1020, least}, Case{1100, 900, 1100, 900}}) {
    w->Handle()->resize(c.width, c.height);  // as the user drags the frame
    pump();
    EXPECT_EQ(w->Width(), c.expectWidth) << c.width;
    EXPECT_EQ(w->Height(), c.expectHeight) << c.height;
    EXPECT_EQ(w->Handle()->minimumSize(), QSize(1020, least));
  }
  // The window is laid out again: the bar follows its foot.
  EXPECT_EQ(bar->Top(), 900 - 38);
}
