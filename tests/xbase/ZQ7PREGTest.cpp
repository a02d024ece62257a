// What a prompt control asks for: product remapping, the code edit's shape,
// the range check, code and description look-ups, the lookup request and the
// departments; over clients, sections and articles written by python3-dbf
// whose indexes our engine builds.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZQ7TAULAFixture.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "core/windows/ZQ7BUSGR.h"
#include "controls/windows/ZQ7SGRID.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/windows/ZQ7PREG.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// A remapped kind keeps its flavour: a code kind becomes tdClient and a description kind becomes
// tdClientDesc. The rows that map to themselves matter as much, since they show that each product
// replaces only some kinds.
TEST(PromptKinds, ProductsRemapTheKindsTheyLack) {
    struct Case {
        TTipusDades kind;
        const char* program;
        TTipusDades expected;
    };
    const Case cases[] = {
        {tdSeccio, "NORBELA", tdClient},         {tdArticle, "NORBELA", tdClient},
        {tdDepartament, "NORBELA", tdClient},    {tdArticleDesc, "NORBELA", tdClientDesc},
        {tdSeccioDesc, "NORBELA", tdClientDesc}, {tdUsuari, "NORBELA", tdUsuari},
        {tdUsuari, "MUNDAR", tdUsuari},          {tdUsuariDesc, "MUNDAR", tdUsuariDesc},
        {tdSeccio, "MUNDAR", tdSeccio},          {tdUsuari, "WINBASE", tdClient},
        {tdUsuariDesc, "WINBASE", tdClientDesc}, {tdArticle, "WINBASE", tdArticle},
        {tdVenedorDesc, "WINBASE", tdVenedorDesc},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemapPromptKind(c.kind, c.program), c.expected) << c.kind << " " << c.program;
}

// The positive flag takes the place of the minus sign away: a client code is 6 wide when it may be
// negative, enough for -99999, and 5 wide when it may not. Description kinds are 30 wide, keep the
// letter case and show no separate description.
TEST(PromptKinds, EditShapeByKind) {
    struct Case {
        TTipusDades kind;
        bool positive;
        bool text;
        int length;
        bool upper, description;
        const char* table;
    };
    // Sections and departments share WBSEC, and code and description kinds share a table too, so
    // the master table alone does not tell the kind.
    const Case cases[] = {
        {tdArticle, false, true, 13, true, true, "WBART"},   {tdClient, false, false, 6, false, true, "WBCLI"},
        {tdClient, true, false, 5, false, true, "WBCLI"},    {tdSeccio, false, false, 3, false, true, "WBSEC"},
        {tdDepartament, false, false, 1, false, true, "WBSEC"}, {tdVenedor, true, false, 2, false, true, "WBVEN"},
        {tdZQ7Usuari, false, true, 1, true, true, "ZQ7USU"}, {tdUsuari, false, false, 6, false, true, "PDUSP"},
        {tdArticleDesc, false, true, 30, false, false, "WBART"}, {tdVenedorDesc, true, true, 30, false, false, "WBVEN"},
    };
    for (const auto& c : cases) {
        const TPromptKindShape s = PromptKindShape(c.kind, c.positive);
        EXPECT_EQ(s.TextEdit, c.text) << c.kind;
        EXPECT_EQ(s.Length, c.length) << c.kind;
        EXPECT_EQ(s.UpperCase, c.upper) << c.kind;
        EXPECT_EQ(s.ShowsDescription, c.description) << c.kind;
        EXPECT_EQ(s.MasterTable, c.table) << c.kind;
    }
    EXPECT_EQ(PromptKindShape(tdClientDesc, false).SearchedField, "C_EMPRESA");
    EXPECT_EQ(PromptKindShape(tdProveidor, false).CodeField, "P_NUMERO");
}

// The limit is 99999 on either side of zero, although the edit of 6 characters has room for
// 100000. The check applies to freely numbered kinds that may be negative: the positive client and
// the section pass with the same text, and an empty text is not out of range.
TEST(PromptKinds, FreelyNumberedCodesMustFitTheEdit) {
    struct Case {
        TTipusDades kind;
        bool positive;
        const char* text;
        bool out;
    };
    const Case cases[] = {
        {tdClient, false, "100000", true}, {tdClient, false, "99999", false}, {tdClient, false, "-99999", false},
        {tdClient, false, "-100000", true}, {tdProveidor, false, "123456", true}, {tdUsuari, false, "100000", true},
        {tdPreClient, false, "100000", true}, {tdClient, true, "100000", false}, {tdSeccio, false, "100000", false},
        {tdClient, false, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PromptCodeOutOfRange(c.kind, c.positive, 6, c.text), c.out) << c.kind << " " << c.text;
}

// Clients, sections, articles and their alternate codes of company 01.
class PromptTablesTest : public ZQ7TAULAFixture {
protected:
    // The base set-up comes first because it provides root_, where the tables are copied. The
    // names must be in Fitxers before any table is opened by number.
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        auto& g = *ZQ7GLOB;
        g.ProgramName = "WINBASE";
        g.ProgramCode = "WB";
        // The number is the entry in Fitxers that Open uses later, so Open(3) reaches WBCLI01.DBF
        // through the name stored here.
        const std::vector<std::pair<int, std::string>> files = {{3, "WBCLI"}, {9, "WBSEC"}, {10, "WBART"}, {11, "WBARA"}};
        for (const auto& [n, name] : files) {
            CopyFile(FrameTableDataDir() + "/lookup/" + name + "01.DBF", root_ + "/D/DATOS/" + name + "01.DBF", false);
            g.Fitxers[static_cast<size_t>(n)].Name = name;
        }
        // TAG1 orders a table by code and TAG2 by description in upper case. The search functions
        // rely on this numbering: code kinds use the first tag and description kinds the second.
        Index("WBCLI", {{"TAG1", "C_NUMERO", "", false, false}, {"TAG2", "UPPER(C_EMPRESA)", "", false, false}});
        Index("WBSEC", {{"TAG1", "S_NUMERO", "", false, false}, {"TAG2", "UPPER(S_NOMBRE)", "", false, false}});
        // Articles need TAG4 as well, because their lookup also offers the supplier reference as a
        // search column.
        Index("WBART", {{"TAG1", "A_CODIGO", "", false, false}, {"TAG2", "UPPER(A_DESCRIP)", "", false, false},
                        {"TAG3", "A_DESCRIP", "", false, false}, {"TAG4", "A_REF_PROV", "", false, false}});
        Index("WBARA", {{"TAG1", "D_CODADI", "", false, false}});
    }
    void TearDown() override {
        auto& g = *ZQ7GLOB;
        g.ProgramName.clear();
        g.ProgramCode.clear();
        // Gives the entries plain names again, such as F3 for entry 3, so the tables of this
        // fixture are not found by later tests.
        for (int n : {3, 9, 10, 11}) g.Fitxers[static_cast<size_t>(n)].Name = "F" + IntToStr(n);
        ZQ7TAULAFixture::TearDown();
    }
    // Builds the index file of one table of company 01. The table is opened exclusively for this
    // and closed again at once, so that the code under test can open it in its own way.
    void Index(const std::string& name, std::vector<TZQ7TagNode> tags) {
        TZQ7Taula* t = NewTable();
        t->SetSubdir("D:\\DATOS");
        t->SetTableName(name + "01.DBF");
        t->SetExclusive(true);
        t->OpenWithRetry();
        t->TagDefinitions = std::move(tags);
        CreateIndexFile(t, name + "01.CDX");
        t->Close();
        tables_.clear();
    }
    // Opens a table through its entry in Fitxers, the way the program does, so it needs the name
    // set and the index built by SetUp. The tests do not free the pointer.
    TZQ7Taula* Open(int number) {
        TZQ7Taula* t = NewTable();
        OpenTableByNumber(t, static_cast<int16_t>(number));
        return t;
    }
};

// The record holds 15, yet -15 finds it, because the sign is dropped for the search. Blanks around
// a code are dropped as well, as the row with 300 shows.
TEST_F(PromptTablesTest, ClientCodesAreSoughtByTheirAbsoluteValue) {
    TZQ7Taula* clients = Open(3);
    struct Case {
        const char* code;
        bool found;
        const char* description;
    };
    const Case cases[] = {{"120", true, "TALLERES GIL"}, {"-15", true, "ALMACENES SOL"}, {" 300 ", true, "MUEBLES RIVAS"},
                          {"121", false, ""}};
    for (const auto& c : cases) {
        // FindPromptCode takes the code by reference and may rewrite it, so each row works on its
        // own copy.
        std::string code = c.code;
        EXPECT_EQ(FindPromptCode(tdClient, *clients, nullptr, code), c.found) << c.code;
        if (c.found) EXPECT_EQ(Trim(PromptDescription(tdClient, *clients, code, "")), c.description) << c.code;
    }
    // A blank code has no description, so the old text is discarded. For a description kind the
    // edit already holds the description, so the text passed in comes back unchanged.
    EXPECT_EQ(PromptDescription(tdClient, *clients, "  ", "old"), "");
    EXPECT_EQ(PromptDescription(tdClientDesc, *clients, "X", "kept"), "kept");
}

// A successful search leaves the table on the record found, and PromptCodeFromRecord reads from
// there. The same record therefore gives the name for tdClientDesc and the number 300 for
// tdClient.
TEST_F(PromptTablesTest, DescriptionKindsSearchTheSecondTag) {
    TZQ7Taula* clients = Open(3);
    std::string text = "MUEBLES RIVAS";
    ASSERT_TRUE(FindPromptCode(tdClientDesc, *clients, nullptr, text));
    EXPECT_EQ(PromptCodeFromRecord(tdClientDesc, *clients), "MUEBLES RIVAS");
    EXPECT_EQ(PromptCodeFromRecord(tdClient, *clients), "300");
}

// A department code is exactly one digit: 10 has two, -1 has a sign and an empty text has none, so
// all three are refused before any name matters.
TEST_F(PromptTablesTest, DepartmentsAreDigitsNamedByTheirSection) {
    TZQ7Taula* sections = Open(9);
    for (const char* code : {"0", "9", "3"}) {
        std::string c = code;
        EXPECT_TRUE(FindPromptCode(tdDepartament, *sections, nullptr, c)) << code;
    }
    for (const char* code : {"10", "-1", ""}) {
        std::string c = code;
        EXPECT_FALSE(FindPromptCode(tdDepartament, *sections, nullptr, c)) << code;
    }
    EXPECT_EQ(Trim(PromptDescription(tdDepartament, *sections, "1", "")), "ALIMENTACION");
    // No section has the number 2, so the description comes back empty instead of keeping the x
    // passed in.
    EXPECT_EQ(PromptDescription(tdDepartament, *sections, "2", "x"), "");
    // Only digits that have a section are listed, so 2 and 4 to 8 are missing from the result.
    const std::vector<TDepartment> d = ListDepartments(*sections);
    std::vector<std::string> codes;
    for (const auto& e : d) codes.push_back(e.Code + "=" + Trim(e.Name));
    EXPECT_EQ(codes, (std::vector<std::string>{"0=GENERAL", "1=ALIMENTACION", "3=LIMPIEZA", "9=VARIOS"}));
}

TEST_F(PromptTablesTest, ArticleTypedBySupplierReferenceBecomesItsCode) {
    TZQ7Taula* articles = Open(10);
    TZQ7Taula* alternates = Open(11);
    // Lower case on purpose: the reference must be found whatever its letter case.
    std::string code = "pr-78";
    ASSERT_TRUE(FindPromptCode(tdArticle, *articles, alternates, code));
    // The search has replaced the typed reference by the article's own code. The description has
    // to be asked for with this new value, as the next check does.
    EXPECT_EQ(Trim(code), "ART002");
    EXPECT_EQ(Trim(PromptDescription(tdArticle, *articles, code, "")), "TUERCA 5MM");
    std::string missing = "NOPE";
    EXPECT_FALSE(FindPromptCode(tdArticle, *articles, alternates, missing));
}

// PreparePromptLookup only fills in the request and sets the order of the table; no window opens.
// That is why the seller and section requests further down can be prepared over the clients table.
TEST_F(PromptTablesTest, LookupRequestByKind) {
    TZQ7Taula* articles = Open(10);
    TDataSource source(nullptr);
    source.SetDataSet(articles);
    TBuscar lookup;
    // A code is trimmed and put in upper case for the search. The last argument chooses the extra
    // text field: A_COMENTAR when false here, A_OBSERVAC when true below.
    PreparePromptLookup(tdArticle, lookup, &source, *articles, " art0 ", false);
    EXPECT_EQ(lookup.InitialSearchText, "ART0");
    // Fields and tags run in parallel: a search in the second column, A_REF_PROV, needs the second
    // tag, TAG4. Changing one list without the other would search a column in the wrong order.
    EXPECT_EQ(lookup.FieldList, (std::vector<std::string>{"A_CODIGO", "A_REF_PROV", "A_DESCRIP"}));
    EXPECT_EQ(lookup.TagList, (std::vector<std::string>{"TAG1", "TAG4", "TAG2"}));
    EXPECT_EQ(lookup.DescriptionField, "A_COMENTAR");
    EXPECT_TRUE(lookup.AllowSecondKey);
    EXPECT_EQ(lookup.DataSources[0], &source);
    EXPECT_EQ(articles->IndexName(), "TAG1");

    TBuscar byText;
    // A description is passed on as typed, leading blank included, and the table is ordered by
    // TAG2 to match.
    PreparePromptLookup(tdArticleDesc, byText, &source, *articles, " tuer", true);
    EXPECT_EQ(byText.InitialColumn, 2);
    EXPECT_EQ(byText.InitialSearchText, " tuer");
    EXPECT_EQ(byText.DescriptionField, "A_OBSERVAC");
    EXPECT_TRUE(byText.FieldList.empty());
    EXPECT_EQ(articles->IndexName(), "TAG2");

    TZQ7Taula* clients = Open(3);
    TBuscar client;
    PreparePromptLookup(tdClientDesc, client, &source, *clients, "x", false);
    EXPECT_EQ(client.InitialColumn, 1);
    EXPECT_EQ(client.DescriptionField, "C_COMENTAR");
    TBuscar seller;
    PreparePromptLookup(tdVenedor, seller, &source, *clients, " 7 ", true);
    EXPECT_EQ(seller.InitialSearchText, "7");
    EXPECT_EQ(seller.DescriptionField, "V_OBSERVAC");
    TBuscar section;
    PreparePromptLookup(tdSeccio, section, &source, *clients, "1", true);
    EXPECT_EQ(section.DescriptionField, "");
    // Departments are chosen in a search grid instead, so asking for this kind of lookup is a
    // programming error and is reported as one.
    EXPECT_THROW(PreparePromptLookup(tdDepartament, section, &source, *clients, "1", true), std::invalid_argument);
}

// ValidatePromptCode only decides; it returns what the control has to do. Each row combines a
// text, the place the focus is going to and whether the edit can take the focus back, and checks
// every flag of the answer.
TEST_F(PromptTablesTest, LeavingTheCodeEdit) {
    TZQ7Taula* clients = Open(3);
    struct Case {
        const char* name;
        const char* text;
        bool acceptAll;
        TPromptFocus focus;
        bool canFocus;
        bool accept, close, lookup, clear;
        const char* textAfter;
        const char* description;  // "-" when not set
    };
    // The range check comes before the search, so 100000 is emptied even when no lookup can open.
    // An unknown 121 is let through in two cases: while the window closes, with the text kept, and
    // on GridFixes, with the text cleared. An empty text follows the same paths, and AceptaTots
    // accepts it without touching it.
    const Case cases[] = {
        {"found", "120", false, pfOther, true, true, false, false, false, "120", "TALLERES GIL"},
        {"negative found by absolute value", "-15", false, pfOther, true, true, false, false, false, "-15", "ALMACENES SOL"},
        {"too large opens the lookup empty", "100000", false, pfOther, true, false, false, true, true, "", "-"},
        {"too large without focus goes on empty", "100000", false, pfOther, false, false, false, false, true, "", "-"},
        {"not found opens the lookup", "121", false, pfOther, true, false, false, true, false, "121", "-"},
        {"not found with no focus", "121", false, pfNone, true, false, false, true, false, "121", "-"},
        {"not found while closing", "121", false, pfClosingClass, true, true, true, false, false, "121", "-"},
        {"not found on GridFixes", "121", false, pfGridFixes, true, true, false, false, true, "", ""},
        {"not found on GridFixes accepting all", "121", true, pfGridFixes, true, true, false, false, true, "", ""},
        {"empty accepted by AceptaTots", "  ", true, pfOther, true, true, false, false, false, "  ", ""},
        {"empty towards the exit button", "", false, pfExitButton, true, true, true, false, false, "", "-"},
        {"empty opens the lookup", "", false, pfOther, true, false, false, true, false, "", "-"},
        {"empty cannot take the focus", "", false, pfOther, false, false, false, false, false, "", "-"},
        {"empty on GridFixes", "", false, pfGridFixes, true, true, false, false, true, "", ""},
    };
    for (const auto& c : cases) {
        // The 6 is the width of the client edit, the same value PromptKindShape gives for a client
        // that may be negative.
        const TPromptValidation v =
            ValidatePromptCode(tdClient, false, c.acceptAll, 6, c.text, *clients, nullptr, c.focus, c.canFocus);
        EXPECT_EQ(v.Accept, c.accept) << c.name;
        EXPECT_EQ(v.CloseOwner, c.close) << c.name;
        EXPECT_EQ(v.OpenLookup, c.lookup) << c.name;
        EXPECT_EQ(v.ClearEdit, c.clear) << c.name;
        EXPECT_EQ(v.Text, c.textAfter) << c.name;
        // Not setting a description differs from setting an empty one: the first leaves the label
        // as it is, the second wipes it.
        if (std::string(c.description) == "-") EXPECT_FALSE(v.SetDescription) << c.name;
        else EXPECT_EQ(Trim(v.Description), c.description) << c.name;
    }
}

// The answer carries the article's code in Text, not the reference typed, so the control can show
// the real code once the edit is left.
TEST_F(PromptTablesTest, ArticleLeftByItsSupplierReferenceTakesItsCode) {
    TZQ7Taula* articles = Open(10);
    TZQ7Taula* alternates = Open(11);
    const TPromptValidation v =
        ValidatePromptCode(tdArticle, false, false, 13, "PR-77", *articles, alternates, pfOther, true);
    EXPECT_TRUE(v.Accept);
    EXPECT_EQ(Trim(v.Text), "ART001");
    EXPECT_EQ(Trim(v.Description), "TORNILLO 5MM");
}

}  // namespace

// ---- The prompt control on a window, driven by real key events ----------------

namespace {

// The prompt stands between two buttons, so a test can bring the focus in from one and take it out
// to the other. Leaving the edit is what starts the validation, which may open a modal lookup
// inside the call that moved the focus.
class PromptControlTest : public PromptTablesTest {
protected:
    void SetUp() override {
        PromptTablesTest::SetUp();
        // A skip or a fatal failure in the base set-up only returns from that function. Without
        // this check the window would be built over tables that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // Qt reads the platform when the application is created, so this has to come before
        // Initialize. The last argument, 0, keeps a value already set in the environment.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        form_ = new TForm(Application);
        form_->SetBounds(0, 0, 420, 200);
        before_ = new TZQ7BotoKv(form_);
        before_->SetParent(form_);
        prompt_ = new TWbPreg(form_);
        prompt_->SetParent(form_);
        prompt_->SetTop(50);
        // Setting the kind opens the master table, so the tables and their indexes must be in
        // place by now.
        prompt_->SetTipusDades(tdClient);
        after_ = new TZQ7BotoKv(form_);
        after_->SetParent(form_);
        after_->SetTop(100);
        form_->Show();
        // Widgets only receive the keyboard focus in the active window, and without a window
        // manager nothing else activates this one.
        QApplication::setActiveWindow(form_->Handle());
    }
    void TearDown() override {
        // The form goes first because its prompt still holds the master table open. After a
        // skipped set-up form_ is null, and deleting it does nothing.
        delete form_;
        PromptTablesTest::TearDown();
    }
    // The message loop is run so that whatever the focus change has queued is done before the test
    // looks at the result.
    void focus(TWinControl* c) {
        c->SetFocus();
        Application->ProcessMessages();
    }
    // Sends the keys straight to the prompt's edit, wherever the focus is. Keys, below, follows
    // the focus instead, which is what a modal window needs.
    void type(const char* text) {
        QTest::keyClicks(prompt_->ActiveEdit()->Handle(), text);
        Application->ProcessMessages();
    }
    // Once the code lookup is up: notes its search text, types Typed in its
    // search edit and answers with Key (Escape cancels; Return takes the
    // record its search found).
    void AnswerLookup(Qt::Key key, const char* typed = "") {
        // The dash means that no lookup has opened. An opened lookup replaces it, even by an empty
        // text, so tests compare with the dash to learn whether one came up.
        lookupText_ = "-";
        // A modal window blocks the code that opened it, so the answer must come from a timer that
        // runs in the window's own event loop. It has to be started before the action that opens
        // the lookup. As a child of the form, a timer that never finds a window goes away with it.
        auto* timer = new QTimer(form_->Handle());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, key, typed] {
            auto* w = dynamic_cast<TCustomForm*>(ControlOfWidget(QApplication::activeModalWidget()));
            // No modal form is up yet, so the timer keeps running and looks again 10 ms later.
            if (!w) return;
            // Stopped before any event is processed, since ProcessMessages below could otherwise
            // fire it again in the middle of the answer.
            timer->stop();
            auto* edit = dynamic_cast<TZQ7Edit*>(w->ActiveControl());
            // Read before anything is typed, so it holds the text the prompt handed over.
            lookupText_ = edit ? edit->Text() : std::string();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w->Handle();
            if (*typed) QTest::keyClicks(target, typed);
            Application->ProcessMessages();
            TZQ7BotoAceptar* ok = nullptr;
            for (int i = 0; i < w->ComponentCount(); ++i)
                if (auto* b = dynamic_cast<TZQ7BotoAceptar*>(w->Components(i))) ok = b;
            // Return is given by clicking the accept button itself; a window without one gets the
            // key, as does any other answer.
            if (key == Qt::Key_Return && ok) ok->PerformClick();
            else QTest::keyClick(target, key);
            if (w->ModalResult == mrNone) w->ModalResult = mrCancel;  // never hang the test
        });
        timer->start(10);
    }
    // Once a modal window is up, runs Script on it with real keys; a window
    // the script leaves open is cancelled so the test never hangs.
    void OnModal(std::function<void(TCustomForm&)> script) {
        // Cleared on each call, so a window seen in an earlier round cannot pass for this one.
        modalSeen_ = false;
        auto* timer = new QTimer(form_->Handle());
        // The script is copied into the timer because it runs after OnModal has returned.
        // Variables the script itself holds by reference must live until the window closes.
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, script] {
            auto* w = dynamic_cast<TCustomForm*>(ControlOfWidget(QApplication::activeModalWidget()));
            if (!w) return;
            timer->stop();
            modalSeen_ = true;
            Application->ProcessMessages();
            script(*w);
            Application->ProcessMessages();
            if (w->ModalResult == mrNone) w->ModalResult = mrCancel;
        });
        timer->start(10);
    }
    // An empty text sends nothing, so table rows without typed text need no special case.
    static void Keys(const char* text) {
        if (*text) QTest::keyClicks(QApplication::focusWidget(), text);
        Application->ProcessMessages();
    }
    static void Key(Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        Application->ProcessMessages();
    }
    // Opens a modal window and returns once that window is closed, so OnModal or AnswerLookup must
    // be called first.
    void PressF3() {
        QTest::keyClick(prompt_->ActiveEdit()->Handle(), Qt::Key_F3);
        Application->ProcessMessages();
    }
    std::string Description() const { return Trim(prompt_->Description()->Caption()); }
    bool modalSeen_ = false;

    TForm* form_ = nullptr;
    TZQ7BotoKv *before_ = nullptr, *after_ = nullptr;
    TWbPreg* prompt_ = nullptr;
    std::string lookupText_;
};

// The edit is 8 pixels per character plus 7, so 6 characters make 55, and the description starts 3
// pixels further on, at 58. Description kinds use a fixed width of 365 and hide the label.
TEST_F(PromptControlTest, KindsShapeTheEditAndOpenTheirMasterTable) {
    EXPECT_EQ(prompt_->ActiveEdit(), prompt_->NumericEdit());
    EXPECT_EQ(prompt_->ActiveEdit()->MaxLength(), 6);
    EXPECT_EQ(prompt_->ActiveEdit()->Width(), 8 * 6 + 7);
    EXPECT_EQ(prompt_->Description()->Left(), 8 * 6 + 7 + 3);
    EXPECT_TRUE(prompt_->Master()->Active());
    prompt_->SetTipusDades(tdArticle);
    EXPECT_EQ(prompt_->ActiveEdit(), prompt_->TextEdit());
    EXPECT_EQ(prompt_->ActiveEdit()->MaxLength(), 13);
    EXPECT_TRUE(prompt_->ActiveEdit()->UpperCaseInput);
    prompt_->SetTipusDades(tdClientDesc);
    EXPECT_EQ(prompt_->ActiveEdit()->Width(), 365);
    EXPECT_FALSE(prompt_->Description()->Visible());
    // The product is read when the kind is set, so changing it now affects the next call.
    // TipusDades then returns the kind after remapping, not the one asked for.
    ZQ7GLOB->ProgramName = "NORBELA";  // sections are clients there
    prompt_->SetTipusDades(tdSeccio);
    EXPECT_EQ(prompt_->TipusDades(), tdClient);
}

// Moves the focus from the first button through the edit to the second, so entering and leaving
// both happen in each round. The text is cleared because the second round would otherwise add -15
// to 120.
TEST_F(PromptControlTest, LeavingAFoundCodeShowsItsDescription) {
    struct Case {
        const char* typed;
        const char* description;
    } cases[] = {{"120", "TALLERES GIL"}, {"-15", "ALMACENES SOL"}};
    for (const Case& c : cases) {
        focus(before_);
        focus(prompt_->ActiveEdit());
        prompt_->ActiveEdit()->SetText("");
        type(c.typed);
        focus(after_);
        EXPECT_TRUE(after_->Focused()) << c.typed;
        EXPECT_EQ(Description(), c.description) << c.typed;
    }
}

TEST_F(PromptControlTest, AnUnknownCodeKeepsTheUserAndOpensTheLookup) {
    focus(prompt_->ActiveEdit());
    type("121");
    // Prepared before the focus moves, since leaving the edit with an unknown code opens the
    // lookup within that very call.
    AnswerLookup(Qt::Key_Escape);
    focus(after_);
    EXPECT_NE(lookupText_, "-");  // the lookup opened
    EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), "121");
    EXPECT_EQ(Description(), "");
}

// The six digits fit the edit, so the keyboard lets them in; the range check on leaving is what
// rejects them. Unlike the unknown 121, the text is gone after the cancel.
TEST_F(PromptControlTest, ACodeTooLargeIsEmptiedBeforeTheLookupOpens) {
    focus(prompt_->ActiveEdit());
    type("999999");
    AnswerLookup(Qt::Key_Escape);
    focus(after_);
    EXPECT_NE(lookupText_, "-");
    EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), "");
}

// The focus never leaves the edit here, so the code 9 is not validated. It stays as typed, without
// a description.
TEST_F(PromptControlTest, F3OpensTheLookupAndACancelChangesNothing) {
    focus(prompt_->ActiveEdit());
    type("9");
    AnswerLookup(Qt::Key_Escape);
    QTest::keyClick(prompt_->ActiveEdit()->Handle(), Qt::Key_F3);
    Application->ProcessMessages();
    EXPECT_NE(lookupText_, "-");
    EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), "9");
    EXPECT_EQ(Description(), "");
}

// A description is put on show first, so that its disappearance proves the empty code was
// processed. No answer is prepared for a lookup, because with AceptaTots none should open.
TEST_F(PromptControlTest, AnEmptyCodeIsAcceptedOnlyWhenAllAre) {
    focus(prompt_->ActiveEdit());
    type("120");
    focus(after_);
    ASSERT_EQ(Description(), "TALLERES GIL");
    prompt_->AceptaTots = true;
    focus(prompt_->ActiveEdit());
    prompt_->ActiveEdit()->SetText("");
    focus(after_);
    EXPECT_TRUE(after_->Focused());
    EXPECT_EQ(Description(), "");
}

// F3, a search typed in the lookup, a move and Return: the code and the
// description of the chosen client come back; Escape changes nothing. A
// number finds the first code at or after it; the list starts at the
// caller's record.
TEST_F(PromptControlTest, F3ChoosesTheRecordTheLookupReachesWithRealKeys) {
    struct Case {
        const char* inPrompt;
        const char* typed;  // in the lookup's search edit
        int downs;
        Qt::Key answer;
        const char* code;
        const char* description;
    };
    // No client has the number 30, so the search stops at the next code, 120, and 121 leads to 300
    // in the same way. Typing 16 also reaches 120, from where one step down gives 300. The last
    // row finds a record too, but Escape must leave the 7 and add no description.
    const Case cases[] = {
        {"", "120", 0, Qt::Key_Return, "120", "TALLERES GIL"},
        {"", "30", 0, Qt::Key_Return, "120", "TALLERES GIL"},
        {"", "121", 0, Qt::Key_Return, "300", "MUEBLES RIVAS"},
        {"", "", 1, Qt::Key_Return, "120", "TALLERES GIL"},      // 15, 120, 300 in code order
        {"", "16", 1, Qt::Key_Return, "300", "MUEBLES RIVAS"},
        {"7", "30", 0, Qt::Key_Escape, "7", ""},
    };
    for (const Case& c : cases) {
        // The list starts at the record the master table is on, and an earlier round has moved it.
        // Going back to client 15 makes the row with one step down end on 120.
        prompt_->Master()->First();
        focus(prompt_->ActiveEdit());
        prompt_->ActiveEdit()->SetText("");
        // Emptied so that a description left by the round before cannot satisfy the check.
        prompt_->Description()->SetCaption("");
        type(c.inPrompt);
        OnModal([&](TCustomForm&) {
            // The caller's typed text stays to be continued; start afresh.
            for (size_t i = 0; i < std::string(c.inPrompt).size(); ++i) Key(Qt::Key_Backspace);
            Keys(c.typed);
            for (int i = 0; i < c.downs; ++i) Key(Qt::Key_Down);
            Key(c.answer);
        });
        PressF3();
        EXPECT_TRUE(modalSeen_) << c.typed;
        EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), c.code) << c.typed << " " << c.downs;
        EXPECT_EQ(Description(), c.description) << c.typed << " " << c.downs;
    }
}

// Departments come from the search grid of the sections named by a digit.
TEST_F(PromptControlTest, DepartmentsAreChosenInTheSearchGrid) {
    prompt_->SetTipusDades(tdDepartament);
    // A department is a single digit. The test stops here if the kind was not taken over, as the
    // grid would not open for another one.
    ASSERT_EQ(prompt_->ActiveEdit()->MaxLength(), 1);
    struct Case {
        const char* start;
        int downs;
        Qt::Key answer;
        const char* code;
        const char* description;
    };
    // The grid opens on the code already typed, or on the first row when there is none. Two steps
    // down from 0 therefore reach 3, past 1, and Return with 9 typed gives 9 back.
    const Case cases[] = {
        {"", 0, Qt::Key_Return, "0", "GENERAL"},
        {"", 2, Qt::Key_Return, "3", "LIMPIEZA"},
        {"9", 0, Qt::Key_Return, "9", "VARIOS"},
        // Esc keeps the code typed; its window active again, the prompt
        // shows that code's own description.
        {"1", 0, Qt::Key_Escape, "1", "ALIMENTACION"},
    };
    for (const Case& c : cases) {
        focus(prompt_->ActiveEdit());
        prompt_->ActiveEdit()->SetText(c.start);
        // The dash is no section's name, so a description that was never updated shows up in the
        // check.
        prompt_->Description()->SetCaption("-");
        std::vector<std::string> listed;
        OnModal([&](TCustomForm& w) {
            // A cast to a reference throws when the window is of another type, so a different
            // lookup cannot go unnoticed.
            auto* grid = dynamic_cast<TZQ7BUSGRF&>(w).GridCerca;
            // Row 0 is the heading, so the departments start at row 1, with the code in the first
            // column and the name in the second.
            for (int r = 1; r < grid->RowCount(); ++r) listed.push_back(grid->Cells(0, r) + "=" + Trim(grid->Cells(1, r)));
            for (int i = 0; i < c.downs; ++i) Key(Qt::Key_Down);
            Key(c.answer);
        });
        PressF3();
        EXPECT_TRUE(modalSeen_) << c.start;
        EXPECT_EQ(listed, (std::vector<std::string>{"0=GENERAL", "1=ALIMENTACION", "3=LIMPIEZA", "9=VARIOS"}));
        EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), c.code) << c.start << " " << c.downs;
        EXPECT_EQ(Description(), c.description) << c.start << " " << c.downs;
    }
}

// MUNDAR keeps the users of each company beside its data.
TEST_F(PromptControlTest, MundarAsksForTheUsersOfTheOpenCompany) {
    // The users' table is copied and indexed before the kind is set, because SetTipusDades opens
    // it at once.
    CopyFile(FrameTableDataDir() + "/lookup/PDUSP01.DBF", root_ + "/D/DATOS/PDUSP01.DBF", false);
    Index("PDUSP", {{"TAG1", "NUM_USUAR", "", false, false}, {"TAG2", "UPPER(EMP_USUAR)", "", false, false}});
    // Under WINBASE, the product of the fixture, users would be remapped to clients and the test
    // would search the wrong table.
    ZQ7GLOB->ProgramName = "MUNDAR";
    prompt_->SetTipusDades(tdUsuari);
    ASSERT_EQ(prompt_->TipusDades(), tdUsuari);
    EXPECT_EQ(UpperCase(prompt_->Master()->TableName()), "PDUSP01.DBF");
    focus(prompt_->ActiveEdit());
    prompt_->ActiveEdit()->SetText("");
    // Both ways to a user are covered: 12 is typed and confirmed by leaving the edit, while 7 is
    // chosen in the lookup that F3 opens.
    type("12");
    focus(after_);
    EXPECT_EQ(Description(), "MARC VIDAL");
    focus(prompt_->ActiveEdit());
    prompt_->ActiveEdit()->SetText("");
    OnModal([&](TCustomForm&) {
        Keys("7");
        Key(Qt::Key_Return);
    });
    PressF3();
    EXPECT_EQ(Trim(prompt_->ActiveEdit()->Text()), "7");
    EXPECT_EQ(Description(), "LAURA PONS");
    // Another company's users are not there.
    ZQ7GLOB->CompanyNumber = "02";
    // The file name is built from the company number, and only the table of company 01 was copied,
    // so the opening has to fail.
    EXPECT_ANY_THROW(prompt_->SetTipusDades(tdUsuari));
}

// On a listing request window opened from a listing window, entering the
// code edit turns the request's F3 on and tells the listing window (1438);
// leaving turns F3 off and tells it again (1439).
class ListWindow : public TForm {
public:
    using TForm::TForm;
    std::string ClassName() const override { return "TZQ7LLISTF"; }
    // Notes the two messages in the order they arrive and then passes each message on, so the
    // window works as usual.
    void WndProc(TMessage& m) override {
        if (m.Msg == 1438 || m.Msg == 1439) got.push_back(m.Msg);
        TForm::WndProc(m);
    }
    std::vector<unsigned> got;
};
class RequestWindow : public TForm {
public:
    using TForm::TForm;
    // The class name is all that sets this window apart from a plain TForm, so it is all the
    // prompt can recognise a listing request by.
    std::string ClassName() const override { return "TTZQ7LISR"; }
};

// The F3 button must follow the focus in both rows; the messages are sent only when there is a
// listing window to receive them.
TEST_F(PromptControlTest, OnAListingRequestTheEditTellsTheListingWindow) {
    struct Case {
        bool fromList;  // the request was opened from a listing window
        std::vector<unsigned> messages;
    };
    const Case cases[] = {{true, {1438, 1439}}, {false, {}}};
    for (const Case& c : cases) {
        auto* list = new ListWindow(Application);
        // The owner tells where the request was opened from: the listing window in the first row,
        // the application in the second.
        auto* request = new RequestWindow(c.fromList ? static_cast<TComponent*>(list) : Application);
        request->SetBounds(0, 0, 420, 120);
        auto* f3 = new TZQ7BotoF3(request);
        f3->SetName("ZQ7BotoF3");
        f3->SetParent(request);
        // Starts disabled, so finding it enabled later is the work of the edit.
        f3->SetEnabled(false);
        auto* prompt = new TWbPreg(request);
        prompt->SetParent(request);
        prompt->SetTop(40);
        prompt->SetTipusDades(tdClient);
        // The edit is left empty in this test. Accepting that keeps the lookup from opening, which
        // would block the test with nobody to answer it.
        prompt->AceptaTots = true;
        auto* other = new TZQ7BotoKv(request);
        other->SetParent(request);
        other->SetTop(80);
        request->Show();
        QApplication::setActiveWindow(request->Handle());
        // Puts the focus outside the edit first, so that entering it below is a real change of
        // focus.
        focus(other);
        list->got.clear();  // showing the window may have passed through the edit
        focus(prompt->ActiveEdit());
        EXPECT_TRUE(f3->Enabled()) << c.fromList;
        focus(other);
        EXPECT_FALSE(f3->Enabled()) << c.fromList;
        EXPECT_EQ(list->got, c.messages) << c.fromList;
        // The request goes first: in the first row the list owns it and would delete it too, which
        // would make a later delete a second one.
        delete request;
        delete list;
    }
}

}  // namespace
