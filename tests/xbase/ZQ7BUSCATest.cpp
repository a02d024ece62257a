// The code lookup's preparation: key expressions that order by a field, titles
// of uncaptioned fields, the default and extra search fields of a client table
// written by python3-dbf whose index our engine builds, the group search and
// the answers without a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZQ7TAULAFixture.h"
#include "tests/expr/RowsDataSet.h"
#include "tests/platform/sql/TestServers.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// One index key expression, the field asked about and whether a lookup by that field may use the
// index. The field must come first in the key, since an index sorts by its leading part:
// A_CODIGO+A_NOMBRE serves A_CODIGO, but A_NOMBRE+A_CODIGO does not.
struct KeyCase {
    const char* expression;
    const char* field;
    bool matches;
};

TEST(KeyExpressionMatchesField, TableOfKeys) {
    // Names match whole and without regard to case, so A_CODIGOX and A_CODIGO_2 are other fields
    // than A_CODIGO. UPPER, STR, LEFT and DTOS around the leading field still count as ordering by
    // it, SUBSTR does not, and an empty key matches nothing.
    const KeyCase cases[] = {
        {"A_CODIGO", "A_CODIGO", true},
        {"A_CODIGO+A_NOMBRE", "A_CODIGO", true},
        {"a_codigo+a_nombre", "A_Codigo", true},
        {"UPPER(A_NOMBRE)", "A_NOMBRE", true},
        {"UPPER(A_NOMBRE)+A_CODIGO", "A_NOMBRE", true},
        {"STR(C_NUMERO,6)", "C_NUMERO", true},
        {"LEFT(A_DESCRIP,20)", "A_DESCRIP", true},
        {"DTOS(F_FECHA)+F_NUMERO", "F_FECHA", true},
        {"A_CODIGO DESCENDING", "A_CODIGO", true},
        {"A_CODIGOX", "A_CODIGO", false},
        {"A_CODIGO_2", "A_CODIGO", false},
        {"A_NOMBRE+A_CODIGO", "A_CODIGO", false},
        {"SUBSTR(A_CODIGO,1,3)", "A_CODIGO", false},
        {"UPPER(A_CODIGOX)", "A_CODIGO", false},
        {"", "A_CODIGO", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyExpressionMatchesField(c.expression, c.field), c.matches) << c.expression << " / " << c.field;
}

// The name keeps its first letter, the rest goes to lower case and underscores become spaces. Only
// an underscore followed by nothing but digits is cut off with them: A_CAMPO_01 gives "A campo",
// while A_CAMPO_0X keeps its ending and gives "A campo 0x".
TEST(LookupTitleFromFieldName, NumberedNamesLoseTheirNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"A_CAMPO_01", "A campo"},   // "_" at 8, digits at 9 and 10
        {"A_CAMPO_X", "A campo x"},  // no number: every character stays
        {"A_CAMP_123", "A camp"},    // "_" at 7: cut to 7
        {"C_EMPRESA", "C empresa"},
        {"X", "X"},
        {"A_CAMPO_0X", "A campo 0x"},
    };
    for (const auto& c : cases) EXPECT_EQ(LookupTitleFromFieldName(c.first), c.second) << c.first;
}

// WBCLI01.DBF as file 3 of the product "WB", whose definition defines three
// tags; the table's index holds two more.
class CodeLookupTest : public ZQ7TAULAFixture {
protected:
    // The order matters: the global definition has to name WBCLI before a test opens the table as
    // number 3, and the index has to be built from an exclusive opening. The table is closed again
    // at the end, so that each test opens it for itself with the finished index.
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        CopyFile(FrameTableDataDir() + "/lookup/WBCLI01.DBF", root_ + "/D/DATOS/WBCLI01.DBF", false);
        auto& g = *ZQ7GLOB;
        g.ProgramName = "WINBASE";
        g.ProgramCode = "WB";
        g.Fitxers[3].Name = "WBCLI";
        g.Fitxers[3].Tags = MakeTagList({"STR(C_NUMERO,6)", "UPPER(C_EMPRESA)", "C_NUM_VEN"});
        TZQ7Taula* t = Clients(true);
        t->OpenWithRetry();
        // TAG1 to TAG3 repeat the three keys of the definition above. TAG4 and TAG5 exist only in
        // the index file, so they are the ones a lookup can pick up as extra search fields.
        t->TagDefinitions = {{"TAG1", "STR(C_NUMERO,6)", "", false, false},
                             {"TAG2", "UPPER(C_EMPRESA)", "", false, false},
                             {"TAG3", "C_NUM_VEN", "", false, false},
                             {"TAG4", "IIF(C_NUM_VEN>1,'1','0')", "", false, false},
                             {"TAG5", "UPPER(C_NOMBRE)+STR(C_NUMERO,6)", "", false, false}};
        CreateIndexFile(t, "WBCLI01.CDX");
        t->Close();
        tables_.clear();
    }
    // ZQ7GLOB is shared, so the product's name and code and entry 3 are put back before the base
    // fixture takes down its own part. A value left here would reach the next test.
    void TearDown() override {
        auto& g = *ZQ7GLOB;
        g.ProgramName.clear();
        g.ProgramCode.clear();
        g.Fitxers[3] = ZQ7DefFitx();
        g.Fitxers[3].Name = "F3";
        ZQ7TAULAFixture::TearDown();
    }
    // Returns the table closed, addressed by folder and file name. Exclusive use is asked for
    // where an index is to be built; the test of a closed source relies on getting it unopened.
    TZQ7Taula* Clients(bool exclusive = false) {
        TZQ7Taula* t = NewTable();
        t->SetSubdir("D:\\DATOS");
        t->SetTableName("WBCLI01.DBF");
        t->SetExclusive(exclusive);
        return t;
    }
    // Opens by number through Fitxers[3], unlike Clients. Tests that rename the entry or the
    // program do so after this call, so that the table itself opens normally and only the
    // preparation sees the change.
    TZQ7Taula* OpenClients() {
        TZQ7Taula* t = NewTable();
        OpenTableByNumber(t, 3);
        return t;
    }
};

TEST_F(CodeLookupTest, DefaultFieldsThenTheTableExtraTagThatOrdersByAField) {
    // Without fields from the caller the first two of the table are taken, and each gets the tag
    // whose key orders by it. The extra search starts after the three defined tags, which is why
    // TAG3 is not added although it orders by C_NUM_VEN.
    TZQ7Taula* t = OpenClients();
    TBuscar lookup;
    lookup.AllowSecondKey = true;
    PrepareLookupKeys(lookup, *t);
    EXPECT_EQ(lookup.FieldList, (std::vector<std::string>{"C_NUMERO", "C_EMPRESA"}));
    EXPECT_EQ(lookup.TagList, (std::vector<std::string>{"TAG1", "TAG2"}));
    // TAG4 orders by no field; TAG5 orders by the contact.
    EXPECT_EQ(lookup.EffectiveFields,
              (std::vector<std::string>{"C_NUMERO", "C_EMPRESA", "UPPER(C_NOMBRE)+STR(C_NUMERO,6)"}));
    // The three effective lists run in parallel: place i of the fields, tags and tag numbers
    // describes one search column. For an extra tag the field entry is its whole key expression,
    // here TAG5's, and its number is its place in the index.
    EXPECT_EQ(lookup.EffectiveTags, (std::vector<std::string>{"TAG1", "TAG2", "TAG5"}));
    EXPECT_EQ(lookup.EffectiveTagNumbers, (std::vector<std::string>{"1", "2", "5"}));
}

TEST_F(CodeLookupTest, SecondFieldIsNotSearchableWithoutTheSecondKey) {
    TZQ7Taula* t = OpenClients();
    TBuscar lookup;
    PrepareLookupKeys(lookup, *t);
    // The second field keeps its place with an empty tag and an empty number instead of being
    // dropped, so the lists stay parallel. An empty entry means that the column has no index to
    // search by.
    EXPECT_EQ(lookup.TagList, (std::vector<std::string>{"TAG1", ""}));
    EXPECT_EQ(lookup.TagNumbers, (std::vector<std::string>{"1", ""}));
}

TEST_F(CodeLookupTest, CallerFieldsStayAndExtraTagsStopAtFive) {
    TZQ7Taula* t = OpenClients();
    TBuscar lookup;
    // Five fields fill the lookup, so TAG5 adds nothing although it orders by C_NOMBRE. The two
    // fields given without a tag come through with empty numbers in their own places.
    lookup.FieldList = {"C_NUMERO", "C_EMPRESA", "C_NUM_VEN", "C_NOMBRE", "C_COMENTAR"};
    lookup.TagList = {"TAG1", "TAG2", "TAG3", "", ""};
    PrepareLookupKeys(lookup, *t);
    EXPECT_EQ(lookup.EffectiveFields, lookup.FieldList);
    EXPECT_EQ(lookup.EffectiveTagNumbers, (std::vector<std::string>{"1", "2", "3", "", ""}));
}

TEST_F(CodeLookupTest, TableOutsideTheDefinitionsGetsNoExtraTags) {
    TZQ7Taula* t = OpenClients();
    // With the entry renamed, WBCLI01.DBF no longer belongs to a definition, so there is no count
    // of defined tags to start the extra ones from. The default fields still find TAG1 and TAG2,
    // as these come from the open table's index.
    ZQ7GLOB->Fitxers[3].Name = "WBXXX";
    TBuscar lookup;
    lookup.AllowSecondKey = true;
    PrepareLookupKeys(lookup, *t);
    EXPECT_EQ(lookup.EffectiveTags, (std::vector<std::string>{"TAG1", "TAG2"}));
}

TEST_F(CodeLookupTest, KirvosPreparesNothing) {
    TZQ7Taula* t = OpenClients();
    // Under this program name the preparation leaves even the default fields out, so both the
    // requested and the effective lists stay empty.
    ZQ7GLOB->ProgramName = "KIRVOS";
    TBuscar lookup;
    PrepareLookupKeys(lookup, *t);
    EXPECT_TRUE(lookup.FieldList.empty());
    EXPECT_TRUE(lookup.EffectiveFields.empty());
}

TEST_F(CodeLookupTest, ClientsAreGroupedBySellerUnderTheProductWB) {
    TZQ7Taula* t = OpenClients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    PrepareGroupSearch(lookup);
    EXPECT_EQ(lookup.GroupTable, "WBVEN");
    EXPECT_EQ(lookup.GroupField, "C_NUM_VEN");
    EXPECT_EQ(lookup.GroupCaption, 30322);
    // With 2 in place of %s the key is IIF(C_NUM_VEN=2,'0','1'): a client of seller 2 gives '0'
    // and the others '1', so in key order that seller's clients stand together in front.
    EXPECT_EQ(lookup.GroupExpression, "IIF(C_NUM_VEN=%s,'0','1')");
    // The same lookup is prepared again under another product code. The group values of the first
    // call must be cleared, or a reused TBuscar would offer a grouping that does not apply.
    ZQ7GLOB->ProgramCode = "KX";
    PrepareGroupSearch(lookup);
    EXPECT_TRUE(lookup.GroupTable.empty());
    EXPECT_TRUE(lookup.GroupExpression.empty());
}

// The search edits take their length, decimals and kind from the field
// definitions, or from the field itself when the file has none.
TEST_F(CodeLookupTest, SearchEditsAreShapedByTheFieldDefinitions) {
    TZQ7Taula* t = OpenClients();
    // One edit to shape: whether the file has definitions, the column's place counted from 0, its
    // field, and the length, decimals and type expected. The place counts as much as the field,
    // since C_NUMERO gives three different shapes below.
    struct Case {
        bool defined;  // the file has field definitions
        int column;
        const char* field;
        int length, decimals, type;
    };
    const Case cases[] = {
        {false, 0, "C_NUMERO", 6, 0, 3},    // a number field: numeric edit of its width
        {false, 1, "C_EMPRESA", 30, 0, 0},  // a text field: its own width
        {false, 2, "C_NUMERO", 8, 0, 14},   // the third edit of such a file is a date
        {true, 0, "C_NUMERO", 6, 0, 3},     // an account code becomes a plain number
        {true, 1, "C_EMPRESA", 40, 0, 0},
        {true, 1, "C_NOMBRE", 30, 0, 0},    // undefined second and third: 30 characters of text
        {true, 2, "C_NUMERO", 6, 0, 13},
        {true, 3, "C_NOMBRE", 6, 0, 13},    // undefined fourth: as the first definition
        {true, 0, "C_NOMBRE", 6, 0, 3},
    };
    for (const Case& c : cases) {
        // Dropped in each round, because the definitions live in the shared entry and a case
        // without them must not see those of the case before.
        ZQ7GLOB->Fitxers[3].FieldDefs.reset();
        if (c.defined) {
            ZQ7GLOB->Fitxers[3].FieldDefs = std::make_shared<TCampoDefs>();
            // C_EMPRESA is defined as 40 wide while the table's field has 30, which shows that a
            // definition wins over the field. C_NOMBRE is left out on purpose for the undefined
            // cases. Type 13 comes back as 3 in the first column only; in the third and fourth it
            // stays 13.
            ZQ7GLOB->Fitxers[3].FieldDefs->Add("C_NUMERO", 6, 0, 13);
            ZQ7GLOB->Fitxers[3].FieldDefs->Add("C_EMPRESA", 40, 0, 0);
        }
        const TLookupEditShape s = LookupEditShape(*t, c.column, c.field);
        EXPECT_EQ(s.Length, c.length) << c.defined << " " << c.column << " " << c.field;
        EXPECT_EQ(s.Decimals, c.decimals) << c.defined << " " << c.column << " " << c.field;
        EXPECT_EQ(s.Type, c.type) << c.defined << " " << c.column << " " << c.field;
    }
    ZQ7GLOB->Fitxers[3].FieldDefs.reset();
}

TEST_F(CodeLookupTest, NoWindowForSixFieldsOrAMissingOrClosedSource) {
    TZQ7Taula* t = Clients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    TBuscar lookup;
    // The answer 2 is also that of a cancelled lookup, so a caller sees "nothing chosen" in both
    // cases. The calls here return at once, without a window that somebody would have to close.
    EXPECT_EQ(ShowCodeLookup(lookup), 2);  // no source
    lookup.DataSources[0] = &source;
    EXPECT_EQ(ShowCodeLookup(lookup), 2);  // closed
    t->OpenWithRetry();
    // By now the source is set and open, so only the number of fields can refuse the window. Five
    // is the most a lookup takes, and six is the first count beyond it.
    lookup.EffectiveFields.assign(6, "C_NUMERO");
    EXPECT_EQ(ShowCodeLookup(lookup), 2);
}

// The window on live widgets (offscreen): a title click lists by that column's
// tag and puts the focus in its edit, the description box follows the record
// the search reaches, and the buttons whose windows do not exist say so.
class CodeLookupWindowTest : public CodeLookupTest {
protected:
    void SetUp() override {
        CodeLookupTest::SetUp();
        // Qt chooses its platform plugin when its application object is created, so the variable
        // has to be set before Initialize. The last argument 0 keeps a value that the environment
        // already has.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        // Exceptions from event handlers are collected as text for the test to check. The handler
        // holds this fixture's pointer, so TearDown has to remove it before the fixture goes away.
        Application->OnException = [this](TObject*, const std::exception& e) { errors_.push_back(e.what()); };
    }
    void TearDown() override {
        Application->OnException = nullptr;
        CodeLookupTest::TearDown();
    }
    static void pump() { Application->ProcessMessages(); }
    static TWinControl* focused() { return FocusedControl(); }
    // Keys go to whichever control has the focus, as a user's would, so a control must be focused
    // when this is called. Pumping afterwards lets the list and the description box catch up
    // before anything is checked.
    static void type(const std::string& text) {
        QTest::keyClicks(focused()->Handle(), QString::fromStdString(text));
        pump();
    }
    static void key(Qt::Key k) {
        QTest::keyClick(focused()->Handle(), k);
        pump();
    }
    // Runs Script inside the lookup once it is up; returns the lookup's answer.
    int Show(TBuscar& lookup, const std::function<void(TCustomForm&)>& Script) {
        bool ran = false;
        // ShowCodeLookup does not return while its window is up, so the script is queued first and
        // runs inside the window's own event loop. What the script captures by reference stays
        // alive meanwhile, as the caller waits in Show.
        QTimer::singleShot(0, [&] {
            ran = true;
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(modal));
            if (!form) return;
            // Focus belongs to the active window. Without this step the keys that the script sends
            // would have no focused control to go to.
            QApplication::setActiveWindow(modal);
            pump();
            Script(*form);
            // A failed ASSERT in the script leaves only the script, with the window still up.
            // Cancelling here ends the modal loop so that the test can finish; a script that gives
            // no answer of its own therefore gets the result 2.
            if (form->ModalResult == mrNone) form->ModalResult = mrCancel;
        });
        const int result = ShowCodeLookup(lookup);
        EXPECT_TRUE(ran);
        return result;
    }
    std::vector<std::string> errors_;
};

TEST_F(CodeLookupWindowTest, TitleClickOrdersByItsTagAndTheBoxShowsTheComment) {
    TZQ7Taula* t = OpenClients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    lookup.AllowSecondKey = true;
    lookup.DescriptionField = "A_COMENTAR";  // generic: the clients' C_COMENTAR
    // Each step goes on from the state the one before left. "T" reaches TALLERES GIL, which is
    // client 120; "\b" stands for the Backspace key; "M" reaches MUEBLES RIVAS, client 300, whose
    // empty comment must also clear the box.
    struct Step {
        const char* typed;  // into the company's edit after the title click
        const char* code;   // the list's current row
        const char* comment;
    };
    const Step steps[] = {
        {"T", "120", "paga a 30 dias"},
        {"\b", "120", "paga a 30 dias"},  // emptied: the list stays where it was
        {"M", "300", ""},
    };
    const int result = Show(lookup, [&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* name = dynamic_cast<TCustomEdit*>(form.FindComponent("ConcepteBusca"));
        auto* box = dynamic_cast<TZQ7Descripcio*>(form.FindComponent("Observacions"));
        auto* label = dynamic_cast<TLabel*>(form.FindComponent("LObs"));
        ASSERT_TRUE(list && name && box && label);
        EXPECT_EQ(label->Caption(), "Observaciones");
        // By number first.
        EXPECT_EQ(list->Cells(0, 1), "15");
        EXPECT_EQ(list->Cells(0, 2), "120");
        EXPECT_EQ(box->Caption(), "cliente antiguo");
        int col = -1, row = -1, x = 0;
        // Walks along the title row, at 3 pixels from the top, until a point falls in column 1.
        // The step after the hit still runs, so x ends one pixel past the first point found, and
        // the click at x + 4 lands inside the title and clear of its left edge.
        for (; x < list->Width() && col != 1; ++x) list->MouseToCell(x, 3, col, row);
        ASSERT_EQ(row, 0);
        QTest::mouseClick(list->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(x + 4, 3));
        pump();
        // The click changes two things: the focus, which decides where the typing below goes, and
        // the order, now alphabetical by company through TAG2 instead of by number.
        EXPECT_EQ(focused(), name);
        EXPECT_EQ(list->Cells(1, 1), "ALMACENES SOL");
        EXPECT_EQ(list->Cells(1, 2), "MUEBLES RIVAS");
        EXPECT_EQ(list->Cells(1, 3), "TALLERES GIL");
        for (const Step& s : steps) {
            SCOPED_TRACE(s.typed);
            if (std::string(s.typed) == "\b") key(Qt::Key_Backspace);
            else type(s.typed);
            // The code is read at the list's current row, so the check follows the record that the
            // search reached and not a fixed row.
            EXPECT_EQ(list->Cells(0, list->Row()), s.code);
            EXPECT_EQ(box->Caption(), s.comment);
        }
        key(Qt::Key_Return);
    });
    // Return answers 1 and leaves the caller's table on the chosen record, which is how the caller
    // learns the choice.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(t->FieldByName("C_NUMERO")->AsString(), "300");
}

TEST_F(CodeLookupWindowTest, UnofferedButtonsAreOffAndDoNothing) {
    TZQ7Taula* t = OpenClients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    const int result = Show(lookup, [&](TCustomForm& form) {
        auto button = [&](const char* n) { return dynamic_cast<TZQ7BotoBase*>(form.FindComponent(n)); };
        for (const char* n : {"ZQ7BotoF1", "ZQ7BotoF2", "ZQ7BotoF3", "ZQ7BotoF4", "BotoConfigurar", "BotoBorrarRegistro"})
            ASSERT_NE(button(n), nullptr) << n;
        EXPECT_FALSE(button("ZQ7BotoF2")->Enabled());  // no operation the user fully holds
        EXPECT_FALSE(button("BotoBorrarRegistro")->Enabled());
        EXPECT_FALSE(button("ZQ7BotoF3")->Enabled());  // no second source
        EXPECT_FALSE(button("ZQ7BotoF4")->Visible());  // the sellers' table is not defined here
        EXPECT_FALSE(button("BotoConfigurar")->Enabled());  // no field definitions: no layout to keep
        // The row from the left edge to the right one, without overlaps.
        std::vector<TZQ7BotoBase*> row;
        // F4 is left out of the row because it is not visible here. Each button has to end no
        // further right than the next one begins, so a wrong width or a wrong order fails with the
        // name of the button it runs into.
        for (const char* n : {"BotoConfigurar", "BotoBorrarRegistro", "ZQ7BotoF1", "ZQ7BotoF2", "ZQ7BotoF3", "Aceptar",
                              "Sortir"})
            row.push_back(button(n));
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_LE(row[i - 1]->Left() + row[i - 1]->Width(), row[i]->Left()) << row[i]->Name();
        EXPECT_LE(row.back()->Left() + row.back()->Width(), form.ClientWidth());
        // Real clicks in the middle of the disabled buttons: they must neither raise an exception
        // nor close the window. The result 2 then comes from the cancel that Show makes after the
        // script.
        for (const char* n : {"BotoConfigurar", "BotoBorrarRegistro", "ZQ7BotoF2"}) {
            TZQ7BotoBase* b = button(n);
            QTest::mouseClick(b->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(b->Width() / 2, b->Height() / 2));
            pump();
        }
    });
    EXPECT_EQ(result, 2);
    // The message is only evaluated when the check fails, that is when errors_ has a first element
    // to show.
    EXPECT_TRUE(errors_.empty()) << errors_[0];
}

// F3 shows the lookup again on the caller's second source, the sections; an
// accepted choice belongs to it, a cancel gives the requested source back.
TEST_F(CodeLookupWindowTest, F3SwitchesToTheSecondSource) {
    // The sections table is built like the clients' one: opened exclusively for the index, then
    // closed and opened shared. It is opened by name and not by number, so its index file has to
    // be added by hand before the second opening.
    CopyFile(FrameTableDataDir() + "/lookup/WBSEC01.DBF", root_ + "/D/DATOS/WBSEC01.DBF", false);
    TZQ7Taula* sections = NewTable();
    sections->SetSubdir("D:\\DATOS");
    sections->SetTableName("WBSEC01.DBF");
    sections->SetExclusive(true);
    sections->OpenWithRetry();
    sections->TagDefinitions = {{"TAG1", "STR(S_NUMERO,3)", "", false, false}};
    CreateIndexFile(sections, "WBSEC01.CDX");
    sections->Close();
    sections->SetExclusive(false);
    sections->IndexFiles().Add("WBSEC01.CDX");
    sections->OpenWithRetry();
    TZQ7Taula* clients = OpenClients();
    TDataSource first(nullptr), second(nullptr);
    first.SetDataSet(clients);
    second.SetDataSet(sections);
    // Return accepts BEBIDAS, section 120, and reports source 2. Escape answers 2, reports source
    // 1 again and leaves the sections on the record they were on, section 0.
    struct Case {
        Qt::Key last;
        int result;
        int source;
        const char* section;  // the sections table afterwards
    };
    const Case cases[] = {{Qt::Key_Return, 1, 2, "120"}, {Qt::Key_Escape, 2, 1, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // Puts the sections back on the first record, since the accepted case before leaves them
        // on 120 and the cancelled case is judged by the table not having moved.
        sections->First();
        TBuscar lookup;
        lookup.DataSources[0] = &first;
        lookup.DataSources[1] = &second;
        lookup.FieldList = {"C_EMPRESA"};
        lookup.TagList = {"TAG2"};
        bool switched = false;
        // Show is not used here because F3 replaces one window by another within a single
        // ShowCodeLookup call. This part handles the first window and prepares the part that
        // handles the second.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(modal));
            ASSERT_NE(form, nullptr);
            QApplication::setActiveWindow(modal);
            pump();
            auto* list = dynamic_cast<TZQ7SGrid*>(form->FindComponent("Lista"));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->Cells(0, 1), "ALMACENES SOL");
            std::function<void()> second;
            // Queues itself again for as long as the active modal window is the first one or there
            // is none, so that its checks only run on the lookup of the sections.
            second = [&] {
                QWidget* again = QApplication::activeModalWidget();
                if (again == modal || !again) {  // the first window is still closing
                    QTimer::singleShot(0, second);
                    return;
                }
                auto* f = dynamic_cast<TCustomForm*>(ControlOfWidget(again));
                ASSERT_NE(f, nullptr);
                QApplication::setActiveWindow(again);
                pump();
                auto* l = dynamic_cast<TZQ7SGrid*>(f->FindComponent("Lista"));
                ASSERT_NE(l, nullptr);
                // Records that the second window was really reached. Without it, a switch that
                // never happened would skip all the checks in this part unnoticed.
                switched = true;
                // The sections get their own default fields, with the title made from the field
                // name S_NUMERO. The caller's C_EMPRESA belongs to the clients and cannot be used
                // on this source.
                EXPECT_EQ(l->Cells(0, 0), "S numero");
                EXPECT_EQ(l->Cells(1, 1), "GENERAL");
                EXPECT_FALSE(dynamic_cast<TZQ7BotoBase*>(f->FindComponent("ZQ7BotoF4"))->Visible());
                key(Qt::Key_Down);
                key(Qt::Key_Down);
                EXPECT_EQ(l->Cells(1, l->Row()), "BEBIDAS");
                key(c.last);
                if (f->ModalResult == mrNone) f->ModalResult = mrCancel;
            };
            // Queued before F3 is pressed, as that key closes the first window and starts the
            // change to the second.
            QTimer::singleShot(0, second);
            key(Qt::Key_F3);
        });
        EXPECT_EQ(ShowCodeLookup(lookup), c.result);
        EXPECT_TRUE(switched);
        // CurrentSource tells which source the answer belongs to, while RequestedSource stays at
        // the one the caller asked for. A caller has to read the first of them to know which table
        // holds the choice.
        EXPECT_EQ(lookup.CurrentSource, c.source);
        EXPECT_EQ(lookup.RequestedSource, 1);
        EXPECT_EQ(sections->FieldByName("S_NUMERO")->AsString(), c.section);
        EXPECT_EQ(lookup.FieldList, (std::vector<std::string>{"C_EMPRESA"}));  // the caller's, back
    }
}

// The height the user leaves the window at is the next lookup's: the list
// takes what the buttons and the description box leave.
TEST_F(CodeLookupWindowTest, TheNextLookupHasTheHeightTheLastWasLeftAt) {
    TZQ7Taula* t = OpenClients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    // A smaller height and then a larger one, so that the second round shows the remembered value
    // being replaced and not merely kept.
    const int heights[] = {300, 520};
    for (int h : heights) {
        SCOPED_TRACE(h);
        TBuscar lookup;
        lookup.DataSources[0] = &source;
        lookup.DescriptionField = "C_COMENTAR";
        Show(lookup, [&](TCustomForm& form) {
            auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
            auto* box = dynamic_cast<TZQ7Descripcio*>(form.FindComponent("Observacions"));
            auto* ok = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("Aceptar"));
            ASSERT_TRUE(list && box && ok);
            form.SetBounds(form.Left(), form.Top(), form.Width(), h);
            pump();
            // From top to bottom come the list, the description box and the buttons, without
            // touching. The button's lower edge must stay within the last 20 pixels: at height 300
            // it lies between 281 and 300.
            EXPECT_LT(list->Top() + list->Height(), box->Top());
            EXPECT_LT(box->Top() + box->Height(), ok->Top());
            EXPECT_LE(ok->Top() + ok->Height(), h);
            EXPECT_GT(ok->Top() + ok->Height(), h - 20);
        });
        // A new TBuscar, so the height cannot travel in the lookup itself. It also has no
        // description field, which shows that the height is kept whatever the window contains.
        TBuscar again;
        again.DataSources[0] = &source;
        Show(again, [&](TCustomForm& form) { EXPECT_EQ(form.Height(), h); });
    }
}

// A client table of 1,000 records (python3-dbf): the list holds only a slice
// around the current record, read again as the search or the keys reach
// beyond it.
TEST_F(CodeLookupWindowTest, ALargeTableIsListedInSlicesAroundTheCurrentRecord) {
    // Stays at -1 if the command cannot even be started; otherwise it takes the exit status of a
    // trial import. Anything but 0 means that the table cannot be written, and the output goes
    // into the message.
    int st = -1;
    std::string out;
    {
        FILE* p = ::popen("/usr/bin/python3 -c 'import dbf' 2>&1", "r");
        char buf[256];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        st = p ? ::pclose(p) : -1;
    }
    if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing: " + out);
    const std::string file = root_ + "/D/DATOS/WBCLI01.DBF";
    // The small table and its index from SetUp have the same names. Both must go, as the old index
    // would describe records that the new file does not have.
    std::remove(file.c_str());
    std::remove((root_ + "/D/DATOS/WBCLI01.CDX").c_str());
    // The records are appended from 1000 down to 1, so the order in the file is the reverse of the
    // order by number. A list that ignored the index would begin with 1000 and fail the first
    // step.
    const std::string script =
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1], 'C_NUMERO N(6,0); C_EMPRESA C(30); C_NOMBRE C(30); C_NUM_VEN N(2,0); "
        "C_COMENTAR C(40)', dbf_type='db3', codepage='cp850')\n"
        "t.open(dbf.READ_WRITE)\n"
        "for n in range(1000, 0, -1):\n"
        "    t.append((n, 'EMPRESA %04d' % n, 'CONTACTO', n % 7, 'nota %d' % n))\n"
        "t.close()\n";
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before python3 reads it.
    std::ofstream(root_ + "/w.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + root_ + "/w.py " + file).c_str()), 0);
    {
        TZQ7Taula* t = Clients(true);
        t->OpenWithRetry();
        t->TagDefinitions = {{"TAG1", "STR(C_NUMERO,6)", "", false, false},
                             {"TAG2", "UPPER(C_EMPRESA)", "", false, false}};
        CreateIndexFile(t, "WBCLI01.CDX");
        t->Close();
        tables_.clear();
    }
    TZQ7Taula* t = OpenClients();
    t->First();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    // The text is typed first and the key pressed afterwards; an empty text leaves the edit alone,
    // and times 0 presses nothing. An empty code stands for the last record, 1000.
    struct Step {
        const char* typed;  // into the code edit, replacing what it held
        Qt::Key key;        // then pressed Times times
        int times;
        const char* code;   // the list's current row afterwards
    };
    // Each step starts where the last one ended: 1, 150 down to 151, a search to 777, 120 up to
    // 657. Thirty pages must then cover the remaining 343 records, at least 12 a page. From 1000
    // neither Down nor the search for 5000 moves on, and "2" followed by Down ends on 3.
    const Step steps[] = {
        {"", Qt::Key_unknown, 0, "1"},
        {"", Qt::Key_Down, 150, "151"},       // past the first slice
        {"777", Qt::Key_unknown, 0, "777"},
        {"", Qt::Key_Up, 120, "657"},
        {"", Qt::Key_PageDown, 30, ""},       // many pages: ends on the last record
        {"", Qt::Key_Down, 3, "1000"},
        {"5000", Qt::Key_unknown, 0, "1000"}, // beyond the last key
        {"2", Qt::Key_Down, 1, "3"},
    };
    int most = 0;
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    const int chosen = Show(lookup, [&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* code = dynamic_cast<TCustomEdit*>(form.FindComponent("CodiBusca"));
        ASSERT_TRUE(list && code);
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.typed) + " " + std::to_string(s.times));
            if (*s.typed) {
                // The edit is emptied first so that the new digits do not join the old ones, as
                // 5000 would otherwise follow 777.
                code->SetText("");
                pump();
                type(s.typed);
            }
            for (int i = 0; i < s.times; ++i) key(s.key);
            // Taken after each step, so it holds the largest list seen at the end of any of them.
            most = std::max(most, list->RowCount());
            if (*s.code) EXPECT_EQ(list->Cells(0, list->Row()), s.code);
            else EXPECT_EQ(list->Cells(0, list->Row()), "1000");
        }
        key(Qt::Key_Return);
    });
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(t->FieldByName("C_NUMERO")->AsString(), "3");
    // RowCount includes the title row, so at most 201 of the 1,000 records are listed at a time.
    // The lower bound shows that a slice is still long enough to scroll in.
    EXPECT_LE(most, 202);  // never the whole table
    EXPECT_GT(most, 100);
}

// F4 chooses a seller in a lookup of the sellers and lists only that seller's
// clients; F4 again lists them all. The seller is chosen with real keys.
TEST_F(CodeLookupWindowTest, F4ListsOnlyTheClientsOfTheChosenSeller) {
    CopyFile(FrameTableDataDir() + "/lookup/WBVEN01.DBF", root_ + "/D/DATOS/WBVEN01.DBF", false);
    // Entry 12 makes the sellers' table known to the program. This is what shows the F4 button,
    // which stays hidden in the test without it.
    ZQ7GLOB->Fitxers[12].Name = "WBVEN";
    {
        TZQ7Taula* v = NewTable();
        v->SetSubdir("D:\\DATOS");
        v->SetTableName("WBVEN01.DBF");
        v->SetExclusive(true);
        v->OpenWithRetry();
        // The sellers need an index of their own, as they are chosen in a lookup too: the number
        // typed there is searched by TAG1.
        v->TagDefinitions = {{"TAG1", "V_NUMERO", "", false, false}, {"TAG2", "UPPER(V_NOMBRE)", "", false, false}};
        CreateIndexFile(v, "WBVEN01.CDX");
        v->Close();
        tables_.clear();
    }
    TZQ7Taula* t = OpenClients();
    TDataSource source(nullptr);
    source.SetDataSet(t);
    // Joins the codes in the first column, from row 1 on because row 0 holds the titles. The
    // result shows both which clients are listed and their order.
    auto listed = [](TZQ7SGrid* list) {
        std::string out;
        for (int r = 1; r < list->RowCount(); ++r) out += (out.empty() ? "" : " ") + list->Cells(0, r);
        return out;
    };
    // A null seller means that F4 is pressed while the group is on and opens no lookup; an empty
    // one means that the sellers' lookup comes up and is left with Escape.
    struct Case {
        const char* seller;  // typed in the sellers' lookup; "" cancels it
        const char* shown;   // the clients listed afterwards
        bool on;
    };
    // The cases depend on their order, as F4 switches between on and off: seller 2 gives 120 and
    // 300, F4 again lists all three, a cancelled choice keeps all three, and seller 1 leaves only
    // 15.
    const Case cases[] = {{"2", "120 300", true}, {nullptr, "15 120 300", false}, {"", "15 120 300", false},
                          {"1", "15", true}};
    TBuscar lookup;
    lookup.DataSources[0] = &source;
    const int result = Show(lookup, [&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* f4 = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("ZQ7BotoF4"));
        auto* title = dynamic_cast<TLabel*>(form.FindComponent("Titol"));
        ASSERT_TRUE(list && f4 && title);
        ASSERT_TRUE(f4->Visible() && f4->Enabled());
        EXPECT_EQ(listed(list), "15 120 300");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.seller ? c.seller : "off");
            if (c.seller) {
                // The sellers' lookup comes up over this one.
                QTimer::singleShot(0, [&] {
                    QWidget* modal = QApplication::activeModalWidget();
                    auto* sellers = dynamic_cast<TCustomForm*>(ControlOfWidget(modal));
                    // Does nothing unless another lookup has come up over this one, so the keys
                    // below cannot be typed into the clients' window by mistake.
                    if (!sellers || sellers == &form) return;
                    QApplication::setActiveWindow(modal);
                    pump();
                    if (*c.seller) {
                        type(c.seller);
                        key(Qt::Key_Return);
                    } else {
                        key(Qt::Key_Escape);
                    }
                    if (sellers->ModalResult == mrNone) sellers->ModalResult = mrCancel;
                });
            }
            // Returns only once the sellers' lookup is closed again, because that window runs its
            // own loop inside the key press. The script queued above does its work during this
            // call.
            key(Qt::Key_F4);
            // The closed window had the activation, so the clients' window takes it back before
            // the next F4, which goes to the focused control.
            QApplication::setActiveWindow(form.Handle());
            pump();
            EXPECT_EQ(listed(list), c.shown);
            EXPECT_EQ(lookup.GroupSearchOn, c.on);
            if (c.on) EXPECT_NE(title->Caption().find(" " + lookup.GroupValue), std::string::npos) << title->Caption();
            EXPECT_EQ(f4->Glyph(), c.on ? tBOTO_F4_CancelaGrupoBusca : tBOTO_F4_GrupoBusca);
        }
        // The last case left the group of seller 1 on, so Return accepts its only client, 15, and
        // the caller can still read the seller from GroupValue.
        key(Qt::Key_Return);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(t->FieldByName("C_NUMERO")->AsString(), "15");
    EXPECT_EQ(lookup.GroupValue, "1");
}

// A source that is not a table (rows held in memory): its first two fields
// are listed in its own order and each is searched by what its values begin
// with; Return positions the source on the choice, Escape leaves it where
// it was.
TEST_F(CodeLookupWindowTest, ASourceThatIsNotATableIsSearchedInItsOwnOrder) {
    // The codes run 30, 10, 20, 25, sorted neither by code nor by name, so a list that sorted the
    // rows would show. NOTE is a third field that must stay out of the search.
    TRowsDataSet rows(nullptr, {{"CODE", ftInteger, 0}, {"NAME", ftString, 20}, {"NOTE", ftString, 20}},
                      {{Variant(30), Variant("NORTE"), Variant("a")},
                       {Variant(10), Variant("SUR"), Variant("b")},
                       {Variant(20), Variant("ESTE"), Variant("c")},
                       {Variant(25), Variant("NOROESTE"), Variant("d")}});
    rows.Open();
    TDataSource source(nullptr);
    source.SetDataSet(&rows);
    struct Case {
        const char* edit;   // the search edit typed into
        const char* typed;
        Qt::Key answer;
        const char* current;  // the source's NAME afterwards
    };
    // The first match in the source's order wins: "2" stops at 20, ESTE, before 25, and "nor" at
    // NORTE before NOROESTE. Case does not matter for the names. In the last case "s" would lead
    // to SUR, but Escape leaves the source on NORTE.
    const Case cases[] = {
        {"CodiBusca", "2", Qt::Key_Return, "ESTE"},
        {"CodiBusca", "25", Qt::Key_Return, "NOROESTE"},
        {"ConcepteBusca", "nor", Qt::Key_Return, "NORTE"},
        {"ConcepteBusca", "noro", Qt::Key_Return, "NOROESTE"},
        {"ConcepteBusca", "x", Qt::Key_Return, "NORTE"},  // nothing begins so: the list stays
        {"ConcepteBusca", "s", Qt::Key_Escape, "NORTE"},  // cancelled: where it was
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts on NORTE, which the unmatched and the cancelled case need to show that
        // the source has not moved.
        rows.First();
        TBuscar lookup;
        lookup.DataSources[0] = &source;
        std::string listed;
        const int result = Show(lookup, [&](TCustomForm& form) {
            auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
            auto* edit = dynamic_cast<TWinControl*>(form.FindComponent(c.edit));
            ASSERT_TRUE(list && edit);
            for (int r = 1; r < list->RowCount(); ++r) listed += list->Cells(1, r) + " ";
            // The edit is chosen by focus, since type and key send to the focused control; this
            // decides whether CODE or NAME is searched.
            edit->SetFocus();
            pump();
            type(c.typed);
            key(c.answer);
        });
        EXPECT_EQ(listed, "NORTE SUR ESTE NOROESTE ");
        EXPECT_EQ(result, c.answer == Qt::Key_Return ? 1 : 2);
        EXPECT_EQ(rows.FieldByName("NAME")->AsString(), c.current);
        EXPECT_EQ(lookup.EffectiveFields, (std::vector<std::string>{"CODE", "NAME"}));
    }
}

}  // namespace
