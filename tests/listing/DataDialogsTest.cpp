// The designer's data dialogs and element dialogs as the model sees them:
// a drawing's shape, outline and fill shown as items and written back; a
// barcode's kind and expression; an image's fitting and picture field; the
// order entries of a file definition and the checks of OK; the data files
// of a listing (written by fpc from DIALOGS.txt) renamed, re-indexed,
// cancelled and stored with the listing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/DataFiles.h"
#include "listing/EANCT.h"
#include "listing/ElementPropertyDialogs.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/OrderSelection.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/Noutable.h"
#include "tests/xbase/ZQ7TAULAFixture.h"

namespace {

// Reads a data file in binary from the folder in ZQ_TEST_DATA, or from the built-in default when
// the variable is unset. A missing or empty file is recorded as a failure, but the caller still
// goes on with the empty string.
std::string Fixture(const std::string& Name) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    std::ifstream f(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/listing/" + Name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_FALSE(ss.str().empty()) << Name;
    return ss.str();
}

// Puts one element at a time into a single-band report and drives its property dialog without a
// window. Add makes the element, Run plays a whole dialog session on it, and warnings that a
// refusal would show the user end up in a list.
struct ElementDialogs : ::testing::Test {
    void SetUp() override {
        SetScreenPixelsPerInch(96);
        RegisterListingClasses();
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
        ListingDesignerWarning = [this](const std::string&, const std::string& Message) { warnings.push_back(Message); };
    }
    // The hook holds a pointer to this fixture, so it has to be cleared before the fixture is
    // destroyed.
    void TearDown() override { ListingDesignerWarning = nullptr; }
    // The element is created with the report as its owner, and the tests don't delete it. 567
    // twips are one centimetre, so it is 3 cm wide and 1 cm high; tops and heights are negative
    // because they run downwards.
    template <class T> T* Add() {
        auto* e = new T(report.get());
        e->SetParent(report->Section(report->Detall));
        e->SetTwipsBounds(567, -567, 1701, -567);
        return e;
    }
    // Fills, lets Edit change the dialog, closes it with Result through the
    // element's close handler; answers whether the dialog may close.
    template <class D, class E> bool Run(E* e, D& d, int Result, const std::function<void(D&)>& Edit) {
        e->FillPositionDialog(&d);
        Edit(d);
        d.ModalResult = Result;
        // Starts as true, so the close handler only has to clear it to keep the dialog open.
        bool canClose = true;
        e->PositionDialogClosed(&d, canClose);
        return canClose;
    }
    std::unique_ptr<TInforme> report;
    // Message texts only, in the order they came; the title is dropped.
    std::vector<std::string> warnings;
};

TEST_F(ElementDialogs, ShapeShowsItsItemsAndIsWrittenBackFromThem) {
    struct Case {
        TMyShapeType shape;
        bool line;
        int shown;
        int chosen;   // -1: left as shown
        TMyShapeType written;
    };
    // An item number means something only together with IsLine: item 1 is the rounded rectangle
    // among the closed shapes but the vertical line among the lines. OK writes the item's shape
    // back even when nothing was touched, which is how a square becomes a rectangle and a rounded
    // square a rounded rectangle. With a choice, the ellipse opens on item 2 and picking 3 writes
    // a circle.
    const Case cases[] = {
        {mstSquare, false, 0, -1, mstRectangle},        // a square is the rectangle item
        {mstRoundSquare, false, 1, -1, mstRoundRect},
        {mstEllipse, false, 2, 3, mstCircle},
        {mstRectangle, false, 0, -1, mstRectangle},
        {mstVertLine, true, 1, 2, mstDiaLine},
        {mstDiaLine2, true, 3, -1, mstDiaLine2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        auto* s = Add<TNouShape>();
        s->SetShape(c.shape);
        TShapePropertyDialog d;
        ASSERT_TRUE(Run<TShapePropertyDialog>(s, d, TPositionDialog::mrOk, [&](TShapePropertyDialog& D) {
            EXPECT_EQ(D.IsLine, c.line);
            EXPECT_EQ(D.ShapeItem, c.shown);
            // Without a choice the item from the fill goes back as it is, so the case tests the
            // round trip alone.
            if (c.chosen >= 0) D.ShapeItem = c.chosen;
        }));
        EXPECT_EQ(s->Shape(), c.written);
    }
}

// One shape goes through two dialogs: the first is accepted and sets every outline and fill value,
// the second is refused. The second therefore has to leave the first one's results in place.
TEST_F(ElementDialogs, ShapeOutlineThicknessAndFillAreWrittenBackAndARefusedThicknessChangesNothing) {
    auto* s = Add<TNouShape>();
    s->SetShape(mstRectangle);
    TShapePropertyDialog d;
    ASSERT_TRUE(Run<TShapePropertyDialog>(s, d, TPositionDialog::mrOk, [](TShapePropertyDialog& D) {
        // 17 twips are 17/1440 of an inch, about 0.30 mm, shown with two decimals.
        EXPECT_EQ(D.Grosor, TwipsToMillimetresEditText(17, 2));   // the stored default
        // The decimal separator is taken from the text the dialog filled in, so the typed "1.50"
        // or "1,50" is readable under either setting.
        const char sep = D.Grosor.find(',') != std::string::npos ? ',' : '.';
        D.Grosor = std::string("1") + sep + "50";
        D.PenStyle = psDash;
        D.PenColor = 0x0000FF;
        D.BrushStyle = bsClear;
        ShapeFillColourChosen(D, 0x00FF00);   // a fill colour over no fill makes it solid
        EXPECT_EQ(D.BrushStyle, bsSolid);
    }));
    // 1.5 mm come to about 85 twips.
    EXPECT_EQ(s->PenWidth(), MillimetresToTwips(1.5));
    EXPECT_EQ(s->Pen().Style, psDash);
    EXPECT_EQ(s->Pen().Color, 0x0000FF);
    EXPECT_EQ(s->Brush().Style, bsSolid);
    EXPECT_EQ(s->Brush().Color, 0x00FF00);

    TShapePropertyDialog bad;
    // Both a bad thickness and a new shape item are set. The shape must stay a rectangle, so the
    // thickness has to be checked before anything is written; writing field by field would leave
    // an ellipse behind.
    EXPECT_FALSE(Run<TShapePropertyDialog>(s, bad, TPositionDialog::mrOk, [](TShapePropertyDialog& D) {
        D.Grosor = "x1";
        D.ShapeItem = 2;
    }));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(s->Shape(), mstRectangle);
    EXPECT_EQ(s->PenWidth(), MillimetresToTwips(1.5));
}

TEST_F(ElementDialogs, BarcodeKindExpressionAndRotationOnOkNotOnCancel) {
    auto* b = Add<TCodiBarresEAN>();
    b->Expresion = "CODIGO";
    b->SetTipCodBar(tcb_bcCode128B);
    // The order matters. Cancel runs first with the same edits, and the OK round then expects the
    // dialog to open on CODIGO and Code 128B again, which proves that Cancel wrote nothing.
    for (int result : {TPositionDialog::mrCancel, TPositionDialog::mrOk}) {
        TBarcodePropertyDialog d;
        ASSERT_TRUE(Run<TBarcodePropertyDialog>(b, d, result, [](TBarcodePropertyDialog& D) {
            EXPECT_EQ(D.TipCodBar, static_cast<int>(tcb_bcCode128B));
            EXPECT_EQ(D.Expresion, "CODIGO");
            D.TipCodBar = tcb_psPDF417;
            D.Expresion = "NOMBRE + CODIGO";
            D.Rotacion = re180;
        }));
    }
    EXPECT_EQ(b->TipCodBar(), tcb_psPDF417);
    EXPECT_EQ(b->Expresion, "NOMBRE + CODIGO");
    EXPECT_EQ(b->RotacionEAN(), re180);
    // Adding or removing a barcode kind changes this count.
    EXPECT_EQ(BarcodeKindItems(nullptr).size(), 24u);
}

TEST_F(ElementDialogs, ImageFittingAndPictureFieldRules) {
    auto* i = Add<TNouImage>();
    i->EsImatgeVariable = true;
    i->SetCamp("A_IMAGEN");
    TImagePropertyDialog d;
    ASSERT_TRUE(Run<TImagePropertyDialog>(i, d, TPositionDialog::mrOk, [](TImagePropertyDialog& D) {
        EXPECT_EQ(D.Ajuste, 0);
        EXPECT_TRUE(D.EsImatgeVariable);
        EXPECT_EQ(D.Camp, "A_IMAGEN");
        D.Ajuste = 1;   // the frame takes the picture's size: no height or width then
        // ImageFieldChosen takes a position in CampItems, so the list has to be filled before the
        // call; position 1 is CLI.B_IMAGEN. Choosing a field empties the file name, since a
        // picture comes from one or the other.
        D.CampItems = {"A_IMAGEN", "CLI.B_IMAGEN"};
        D.Fichero = "C:\\X.BMP";
        ImageFieldChosen(D, 1);
        EXPECT_EQ(D.Fichero, "");
        EXPECT_EQ(D.Camp, "CLI.B_IMAGEN");
    }));
    // Item 1 of the fitting is stored as two flags on the image: AutoSize on and Stretch off.
    EXPECT_TRUE(i->AutoSize());
    EXPECT_FALSE(i->Stretch());
    EXPECT_EQ(i->Camp(), "CLI.B_IMAGEN");
    // A second dialog is filled but not closed, to see how the stored state is shown. With
    // AutoSize on, the height can't be edited.
    TImagePropertyDialog again;
    i->FillPositionDialog(&again);
    EXPECT_FALSE(again.EHeight.Enabled);
    ImageFileChanged(again, "  ");
    EXPECT_EQ(again.Camp, "CLI.B_IMAGEN");   // a blank name keeps the field
    ImageFileChanged(again, "C:\\Y.JPG");
    EXPECT_EQ(again.Camp, "");
    // -1 means that no item of the field list is chosen.
    EXPECT_EQ(again.CampIndex, -1);
}

// ---------------------------------------------------------------------------

struct OrderDialog : ::testing::Test {
    // Replaces two slots of the global file table with small definitions of known indexes. ZQ7GLOB
    // outlives the test, so the old slots and company number are saved first and TearDown puts
    // them back.
    void SetUp() override {
        InitZQ7GLOB();
        auto& g = *ZQ7GLOB;
        saved = {g.Fitxers[20], g.Fitxers[21]};
        savedCompany = g.CompanyNumber;
        g.CompanyNumber = "  ";   // no company: only the declared indexes
        g.Fitxers[20] = ZQ7DefFitx{};
        g.Fitxers[20].Name = "VLEMP";
        // The position in the list gives the index its name: the first is TAG1, the third TAG3.
        g.Fitxers[20].Tags = MakeTagList({"*E_NUMERO", "UPPER(E_NOMBRE)", "E_NUMCON"});
        g.Fitxers[21] = ZQ7DefFitx{};
        g.Fitxers[21].Name = "WBART";
        // Six indexes, so that the list of orders has to leave one out.
        g.Fitxers[21].Tags = MakeTagList({"A", "B", "C", "D", "E", "F"});
    }
    void TearDown() override {
        auto& g = *ZQ7GLOB;
        g.Fitxers[20] = saved[0];
        g.Fitxers[21] = saved[1];
        g.CompanyNumber = savedCompany;
    }
    // The first element is slot 20 and the second slot 21.
    std::vector<ZQ7DefFitx> saved;
    std::string savedCompany;
};

TEST_F(OrderDialog, StoredOrderOpensOnItsEntry) {
    struct Case {
        const char *alias, *index, *temporal;
        size_t entries;
        int selected;
        const char* expr;
    };
    // The entries are the natural order at 0, then the declared indexes, then the free expression
    // last. VLEMP has 3 indexes, so 1 + 3 + 1 = 5 entries, and a temporary order selects entry 4.
    // WBART has 6, of which one gets no entry, so 1 + 5 + 1 = 7, and TAG6 sits at 5 instead of 6.
    // An alias without a definition has just the two fixed entries.
    const Case cases[] = {
        {"VLEMP", "TAG3", "", 5, 3, ""},
        {"VLEMP", "TAG2", "", 5, 2, ""},
        {"VLEMP", "TAGX", "", 5, 0, ""},   // a number that cannot be read: natural order
        {"VLEMP", "", "E_NOMBRE", 5, 4, "E_NOMBRE"},
        {"VLEMP", "", "", 5, 0, ""},
        {"WBART", "TAG3", "", 7, 3, ""},   // the fifth declared index has no entry
        {"WBART", "TAG6", "", 7, 5, ""},
        {"OTROS", "", "", 2, 0, ""},       // no defined file: natural or free
        {"OTROS", "", "X + Y", 2, 1, "X + Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + " " + c.index + c.temporal);
        TAliasDef def;
        def.Alias = c.alias;
        def.IndexName = c.index;
        def.OrdreTemporal = c.temporal;
        TOrderSelection o(def, nullptr, 0);
        EXPECT_EQ(o.Entries.size(), c.entries);
        EXPECT_EQ(o.Selected, c.selected);
        EXPECT_EQ(o.Expr, c.expr);
    }
}

// Apply checks the order and the condition before it stores either. Each case starts from TAG1 and
// the filter line OLD, so a refusal shows as both still being there.
TEST_F(OrderDialog, OkStoresTheOrderAndConditionOnlyWhenBothHold) {
    struct Case {
        const char* alias;
        int selected;   // -1: the free expression
        const char *expr, *condition;
        // The result of Apply: 0 when both were stored, 1 when the order was refused, 2 when the
        // condition was.
        int refused;
        const char *index, *temporal;
        std::vector<std::string> filter;
    };
    const std::vector<std::string> before{"OLD"};
    // The expression counts only for the free entry: with a declared index or the natural order it
    // may be empty, while the free entry refuses an empty one. A condition is the other way round:
    // it has to give a Boolean, so "1 = 1" passes and "1 + 2" does not. WBART's entry 5 stores
    // TAG6, the reverse of how a stored TAG6 opens.
    const Case cases[] = {
        {"VLEMP", 2, "", "", 0, "TAG2", "", {}},   // an empty condition leaves no line
        {"VLEMP", 0, "", "1 = 1", 0, "", "", {"1 = 1"}},
        {"VLEMP", -1, "1 + 2", "", 0, "", "1 + 2", {}},
        {"VLEMP", -1, "", "", 1, "TAG1", "", before},        // an empty order is a Boolean (True)
        {"VLEMP", -1, "1 = 2", "", 1, "TAG1", "", before},   // a Boolean order
        {"VLEMP", -1, "1 +", "", 1, "TAG1", "", before},     // an order that does not evaluate
        {"VLEMP", 3, "", "1 + 2", 2, "TAG1", "", before},    // not a condition: the order stays too
        {"WBART", 5, "", "", 0, "TAG6", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + " " + std::to_string(c.selected) + " " + c.expr + " " + c.condition);
        TAliasDef def;
        def.Alias = c.alias;
        def.IndexName = "TAG1";
        def.Filtre.Add("OLD");
        TOrderSelection o(def, nullptr, 0);
        // The free expression is the last entry whatever the number of indexes: for VLEMP, 5 - 1 =
        // 4.
        o.Selected = c.selected < 0 ? static_cast<int>(o.Entries.size()) - 1 : c.selected;
        EXPECT_EQ(o.Apply(c.expr, c.condition), c.refused);
        EXPECT_EQ(def.IndexName, c.index);
        EXPECT_EQ(def.OrdreTemporal, c.temporal);
        std::vector<std::string> filter;
        for (int i = 0; i < def.Filtre.Count(); ++i) filter.push_back(def.Filtre.Get(i));
        EXPECT_EQ(filter, c.filter);
    }
}

// ---------------------------------------------------------------------------

struct DataFilesDialog : ::testing::Test {
    void SetUp() override {
        SetScreenPixelsPerInch(96);
        RegisterListingClasses();
        report = Load(Fixture("DIALOGS.IFR"));
    }
    // Loads a listing from bytes as the designer does. The stream is set back to its start because
    // loading reads from the current position. Static, so that the fixture over real tables can
    // use it too.
    static std::unique_ptr<TInforme> Load(const std::string& Bytes) {
        auto r = std::make_unique<TInforme>(nullptr);
        TStringStream s(Bytes);
        s.SetPosition(0);
        r->LoadForDesign(s);
        return r;
    }
    // The stored form as bytes, for comparing two states of a report or for loading it again.
    static std::string Save(TInforme& R) {
        TStringStream out;
        R.SaveToStream(out);
        return out.DataString();
    }
    std::unique_ptr<TInforme> report;
};

TEST_F(DataFilesDialog, MainFileFirstWithoutRelationAndTheOthersWithTheirs) {
    TDataFiles m(*report);
    ASSERT_EQ(m.Names(), (std::vector<std::string>{"VLEMP", "VLCON"}));
    EXPECT_TRUE(m.IsMain(0));
    const TDataFileFields main = m.Fields(0);
    EXPECT_EQ(main.Filter, "E_NUMERO > 0");
    EXPECT_FALSE(main.PerAlias);   // the listing opens it
    EXPECT_TRUE(main.Relation.empty());
    const TDataFileFields other = m.Fields(1);
    EXPECT_EQ(other.Index, "TAG1");
    EXPECT_EQ(other.Relation, (std::vector<std::string>{"C_NUMERO", "E_NUMCON"}));
    EXPECT_EQ(other.File, "VLCON01.DBF");
    // Making the other the main file moves it to the front.
    m.SetMain(1);
    // Positions follow the new order, so position 0 is now VLCON. It had two relation lines a
    // moment ago and shows none as the main file.
    EXPECT_EQ(m.Names(), (std::vector<std::string>{"VLCON", "VLEMP"}));
    EXPECT_TRUE(m.Fields(0).Relation.empty());
}

// Rename acts on the selected alias, so Select comes first. A refusal leaves the name list as it
// was.
TEST_F(DataFilesDialog, RenameRefusesTakenAndEmptyNamesSilentlyAndANameWithoutALetterWithItsMessage) {
    TDataFiles m(*report);
    m.Select(1);
    EXPECT_FALSE(m.Rename("VLEMP"));
    EXPECT_FALSE(m.Rename("  "));
    EXPECT_THROW(m.Rename("1X"), Exception);
    EXPECT_EQ(m.Names()[1], "VLCON");
    EXPECT_TRUE(m.Rename("CONTR"));
    // The new name is in the report at once, without Ok, which is why Cancel has to undo renames
    // as well.
    EXPECT_NE(report->AliasDef("CONTR"), nullptr);
    EXPECT_EQ(report->AliasDef("VLCON"), nullptr);
}

TEST_F(DataFilesDialog, CancelGivesEveryDefinitionBackAndSavesTheSameBytes) {
    // Taken before TDataFiles is made, so that nothing the dialog does can be part of the
    // reference.
    const std::string unchanged = Save(*report);
    TDataFiles m(*report);
    m.Select(1);
    TDataFileFields f = m.Fields(1);
    f.Index = "TAG2";
    f.Filter = "C_NUMERO > 5";
    f.Relation = {"C_X"};
    f.File = "OTRA";
    // Changes both aliases in every way the dialog offers here: fields, name and main file. Cancel
    // has to take all of it back, and the definitions are then looked up by their old names.
    m.Store(f);
    ASSERT_TRUE(m.Rename("CONTR"));
    m.Select(0);
    TDataFileFields g = m.Fields(0);
    g.Expression = "E_NOMBRE";
    m.Store(g);
    m.SetMain(1);
    m.Cancel();
    ASSERT_NE(report->AliasDef("VLCON"), nullptr);
    EXPECT_EQ(report->AliasDef("VLCON")->IndexName, "TAG1");
    EXPECT_EQ(report->AliasDef("VLEMP")->OrdreTemporal, "");
    EXPECT_EQ(report->NomTaulaPrincipal, "VLEMP");
    // The comparison of the bytes also covers what is not checked singly, such as the filter, the
    // relation and the file name.
    EXPECT_EQ(Save(*report), unchanged);
    // OK without a change stores the same bytes too.
    TDataFiles again(*report);
    // Reading the fields and storing them again has to lose nothing, or a plain OK would alter the
    // listing.
    again.Store(again.Fields(0));
    again.Ok();
    EXPECT_EQ(Save(*report), unchanged);
}

TEST_F(DataFilesDialog, OkChangesAreStoredWithTheListing) {
    TDataFiles m(*report);
    m.Select(1);
    TDataFileFields f = m.Fields(1);
    // Index and temporary order exclude each other, so the index is emptied along with setting the
    // expression.
    f.Index = "";
    f.Expression = "C_NOMBRE";
    f.Filter = "C_NUMERO > 5";
    f.Start = "A";
    f.End = "M";
    f.File = "otra";   // completed with .DBF
    m.Store(f);
    ASSERT_TRUE(m.Rename("CONTR"));
    m.SetMain(1);
    // OK stores the alias shown: now the main file, without relation.
    m.Store(m.Fields(m.Current()));
    m.Ok();
    // Saved and loaded into a new report, so the checks see what the stream holds and not the
    // objects the dialog changed.
    auto back = Load(Save(*report));
    EXPECT_EQ(back->NomTaulaPrincipal, "CONTR");
    TAliasDef* d = back->AliasDef("CONTR");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->IndexName, "");
    EXPECT_EQ(d->OrdreTemporal, "C_NOMBRE");
    ASSERT_EQ(d->Filtre.Count(), 1);
    EXPECT_EQ(d->Filtre.Get(0), "C_NUMERO > 5");
    EXPECT_EQ(d->GetValorInicial(), "A");
    EXPECT_EQ(d->GetValorFinal(), "M");
    EXPECT_EQ(d->Relacio.Count(), 0);   // the main file has no relation
    auto* t = dynamic_cast<TZQ7Taula*>(d->Taula());
    ASSERT_NE(t, nullptr);
    // Only the extension is added; the name keeps the case it was typed in.
    EXPECT_EQ(t->TableName(), "otra.DBF");
}

// The rules work on the fields alone, with no listing or table. Each edit clears what contradicts
// it: a chosen index clears the expression and a typed expression the index; a relation clears the
// master, and a master clears the relation and the start and end values.
TEST_F(DataFilesDialog, FieldRulesExcludeEachOther) {
    TDataFileFields f;
    f.Index = "TAG1";
    f.Expression = "X";
    TDataFiles::IndexChosen(f);
    EXPECT_EQ(f.Expression, "");
    f.Expression = "Y";
    TDataFiles::ExpressionTyped(f);
    EXPECT_EQ(f.Index, "");
    f.Master = "VLEMP";
    f.MasterField = "E_NUMERO";
    f.Relation = {"C_NUMERO"};
    TDataFiles::RelationTyped(f);
    EXPECT_EQ(f.Master, "");
    // Set again because RelationTyped has just cleared it.
    f.Master = "VLEMP";
    f.Start = "1";
    f.End = "9";
    TDataFiles::MasterChosen(f);
    EXPECT_EQ(f.Start, "");
    EXPECT_EQ(f.End, "");
    EXPECT_TRUE(f.Relation.empty());
    // An extension already there is recognised in either case, and an empty name stays empty
    // instead of becoming ".DBF".
    const std::pair<const char*, const char*> files[] = {{"A", "A.DBF"}, {"a.dbf", "a.dbf"}, {"", ""}};
    for (const auto& [typed, completed] : files) EXPECT_EQ(TDataFiles::CompletedFile(typed), completed);
    EXPECT_EQ(TDataFiles::CompletedFolder("C:\\X"), "C:\\X\\");
    EXPECT_EQ(TDataFiles::CompletedFolder("C:\\X\\"), "C:\\X\\");
}

// The dialog over open tables: both aliases of DIALOGS.IFR read a copy of
// the table the older engine wrote (codebase-written/CB_SMALL: CODI, NOM,
// IMPORT, ..., with TAG1 on CODI and TAG3 on IMPORT).
class DataFilesOverTables : public ZQ7TAULAFixture {
protected:
    // The base fixture goes first because it provides root_, where the folder C stands for the
    // drive C:. Each alias gets its own copy of the table with its index and memo files, so the
    // two can be opened and linked separately.
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        SetScreenPixelsPerInch(96);
        RegisterListingClasses();
        ForceDirectories(root_ + "/C/KORVO/DATOS");
        for (const char* name : {"VLEMP01", "VLCON01"})
            for (const char* ext : {".DBF", ".CDX", ".FPT"})
                CopyFile(FrameTableDataDir() + "/codebase-written/CB_SMALL" + ext,
                         root_ + "/C/KORVO/DATOS/" + name + ext, false);
        report = DataFilesDialog::Load(Fixture("DIALOGS.IFR"));
    }
    // In the reverse order of SetUp: the report and its tables go before the base fixture is taken
    // down.
    void TearDown() override {
        report.reset();
        ZQ7TAULAFixture::TearDown();
    }
    // The alias must exist under this name; the result is null when its table is of another class.
    TZQ7Taula* Table(const char* Alias) { return dynamic_cast<TZQ7Taula*>(report->AliasDef(Alias)->Taula()); }
    // The listing opens the alias's table with the fields given.
    static bool Open(TDataFiles& M, int Index, const std::function<void(TDataFileFields&)>& Edit) {
        M.Select(Index);
        TDataFileFields f = M.Fields(Index);
        f.PerAlias = false;
        Edit(f);
        // Store puts the fields into the selected alias and Apply brings its table in line with
        // them. The result is Apply's, false when the index was refused.
        M.Store(f);
        return M.Apply();
    }
    std::unique_ptr<TInforme> report;
};

TEST_F(DataFilesOverTables, AnOpenTableTakesItsIndexAndAnIndexItLacksIsRefused) {
    TDataFiles m(*report);
    // The table has no TAG9. The refusal concerns the index alone: the table stays open, and the
    // name is cleared both in the definition and in the fields shown.
    EXPECT_FALSE(Open(m, 1, [](TDataFileFields& F) { F.Index = "TAG9"; }));
    EXPECT_TRUE(m.IsOpen());
    EXPECT_EQ(report->AliasDef("VLCON")->IndexName, "");
    EXPECT_EQ(m.Fields(1).Index, "");
    EXPECT_TRUE(Open(m, 1, [](TDataFileFields& F) { F.Index = "TAG3"; }));
    EXPECT_EQ(Table("VLCON")->IndexName(), "TAG3");
    // In IMPORT order the amounts never fall.
    double last = -1e18;
    for (Table("VLCON")->First(); !Table("VLCON")->Eof(); Table("VLCON")->Next()) {
        const double v = Table("VLCON")->FieldByName("IMPORT")->AsFloat();
        EXPECT_GE(v, last);
        last = v;
    }
    // Closing it clears the index it had.
    m.SetOpen(false);
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(Table("VLCON")->IndexName(), "");
}

TEST_F(DataFilesOverTables, ADirectMasterLinkFollowsTheMasterRecordUntilCancel) {
    TDataFiles m(*report);
    // The master is opened before the detail that links to it.
    ASSERT_TRUE(Open(m, 0, [](TDataFileFields& F) { F.Index = "TAG1"; F.Expression.clear(); }));
    // The link looks up the master's CODI through the detail's index, so the detail needs TAG1,
    // the one on CODI. The relation is emptied because it and a master exclude each other.
    ASSERT_TRUE(Open(m, 1, [](TDataFileFields& F) {
        F.Index = "TAG1";
        F.Relation.clear();
        F.Master = "VLEMP";
        F.MasterField = "CODI";
    }));
    ASSERT_TRUE(m.Linked());
    TZQ7Taula* master = Table("VLEMP");
    TZQ7Taula* detail = Table("VLCON");
    // Every code finds its own details, those with bytes above 127 too, as
    // the file holds them.
    int followed = 0, accented = 0;
    // Only the master is moved; going to the detail's first record must then show just the rows of
    // the new code. At least one is expected for each, as both tables are copies of the same file.
    for (master->First(); !master->Eof(); master->Next()) {
        const std::string code = master->FieldByName("CODI")->AsString();
        ++followed;
        // Where char is signed, bytes above 127 are negative and would not count without the cast.
        if (std::any_of(code.begin(), code.end(), [](char C) { return static_cast<unsigned char>(C) > 0x7E; }))
            ++accented;
        int rows = 0;
        for (detail->First(); !detail->Eof(); detail->Next(), ++rows)
            EXPECT_EQ(detail->FieldByName("CODI")->AsString(), code);
        EXPECT_GE(rows, 1) << code;
        EXPECT_LT(rows, 50) << code;
    }
    // Without these two the loop could pass on an empty table or on one with no accented code.
    EXPECT_GE(followed, 40);
    EXPECT_GE(accented, 1);
    // The code the older engine wrote as A5 35 39 30 33 reads back as those bytes.
    EXPECT_TRUE(master->Locate("CODI", {Variant(std::string("\xA5" "5903"))}, {}));
    m.Cancel();
    EXPECT_EQ(detail->MasterSource(), nullptr);
}

// The two failures raise the same exception, and FieldRefused tells them apart: false for a
// missing master alias, true for a field the link doesn't accept.
TEST_F(DataFilesOverTables, AMasterAliasThatIsGoneOrAFieldTheLinkRefusesIsSaid) {
    TDataFiles m(*report);
    // With the master open, the second case can fail on its field only.
    ASSERT_TRUE(Open(m, 0, [](TDataFileFields& F) { F.Index = "TAG1"; }));
    struct Case {
        const char* master;
        const char* field;
        bool fieldRefused;
    };
    for (const Case c : {Case{"GONE", "CODI", false}, Case{"VLEMP", "NO_FIELD", true}}) {
        SCOPED_TRACE(c.master);
        try {
            Open(m, 1, [&](TDataFileFields& F) {
                F.Index = "TAG1";
                F.Relation.clear();
                F.Master = c.master;
                F.MasterField = c.field;
            });
            // Reached only when Open returns, meaning that no exception came.
            ADD_FAILURE() << "the link was made";
        } catch (const TMasterLinkError& e) {
            EXPECT_EQ(e.FieldRefused, c.fieldRefused);
            EXPECT_FALSE(e.Message.empty());
        }
        // The same TDataFiles goes on to the next case, so a failed attempt must not leave a link
        // behind.
        EXPECT_FALSE(m.Linked());
    }
}

TEST_F(DataFilesOverTables, ATemporaryOrderIsTriedOverTheTablesFields) {
    TDataFiles m(*report);
    // A closed table takes any text: there is nothing to try it on yet.
    m.Select(0);
    m.SetOpen(false);
    EXPECT_TRUE(m.TemporaryOrderValid("NO_FIELD"));
    ASSERT_TRUE(Open(m, 0, [](TDataFileFields& F) { F.Index.clear(); }));
    // Text, a single field and a number all serve as an order. Refused are an unknown field, an
    // operator without its right side and an open bracket.
    const std::pair<const char*, bool> cases[] = {
        {"UPPER(NOM)+DTOS(DATA)", true}, {"CODI", true}, {"IMPORT * 2", true},
        {"NO_FIELD", false}, {"NOM+", false}, {"UPPER(NOM", false}};
    for (const auto& [expression, valid] : cases) {
        std::string why;
        EXPECT_EQ(m.TemporaryOrderValid(expression, &why), valid) << expression;
        // The reason is filled exactly when the order is refused.
        EXPECT_EQ(why.empty(), valid) << expression << ": " << why;
    }
}

TEST_F(DataFilesOverTables, WithoutACompanyTheOrderDialogReadsTheProgramsMasterOfTheFile) {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1"), 0) << "python3-dbf is not installed";
    auto& g = *ZQ7GLOB;
    const ZQ7DefFitx saved = g.Fitxers[20];
    const std::string company = g.CompanyNumber, program = g.ProgramFolder;
    g.CompanyNumber = "  ";
    g.ProgramFolder = "C:\\KORVO\\";
    g.Fitxers[20] = ZQ7DefFitx{};
    g.Fitxers[20].Name = "VLEMP";
    g.Fitxers[20].Tags = MakeTagList({"*E_NUMERO", "UPPER(E_NOMBRE)"});
    // Makes an empty table with the two fields that the orders and conditions below use. The
    // copied VLEMP01 names its fields CODI, NOM and so on, so those expressions are checked
    // against this table instead.
    const std::string script = "import dbf\nt=dbf.Table('" + root_ +
                               "/C/KORVO/VLEMPNN.DBF','E_NUMERO N(4,0); E_NOMBRE C(30)',dbf_type='db3')\n"
                               "t.open(dbf.READ_WRITE); t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
    {
        NouTTable table(nullptr);
        table.SetSubdir("C:\\KORVO\\DATOS\\");
        table.SetTableName("VLEMP01.DBF");
        TAliasDef def;
        def.Alias = "VLEMP";
        def.SetTaula(&table);
        TOrderSelection o(def, nullptr, 0);
        EXPECT_EQ(o.Entries.size(), 4u);   // natural order, the two declared indexes, a free expression
        o.Selected = 1;
        EXPECT_EQ(o.Apply("", "E_NUMERO > 0 AND E_NOMBRE <> 'X'"), 0);
        EXPECT_EQ(def.IndexName, "TAG1");
        // The master is read here too: a field it lacks makes the condition fail, which gives 2.
        EXPECT_EQ(o.Apply("", "NO_FIELD > 0"), 2);
        o.Selected = static_cast<int>(o.Entries.size()) - 1;
        EXPECT_EQ(o.Apply("UPPER(E_NOMBRE)", ""), 0);
        EXPECT_EQ(def.OrdreTemporal, "UPPER(E_NOMBRE)");
        // The listing still names the company's file.
        EXPECT_FALSE(table.Active());
        // Reading the master must not redirect the listing's own table or open it.
        EXPECT_EQ(table.TableName(), "VLEMP01.DBF");
        EXPECT_EQ(table.DataBaseName(), "C:\\KORVO\\DATOS\\");
        // Detaches the local table, so that def doesn't point to it when the two are destroyed.
        def.SetTaula(nullptr);
    }
    // The global definitions are shared with other tests, so they are put back.
    g.Fitxers[20] = saved;
    g.CompanyNumber = company;
    g.ProgramFolder = program;
}

}  // namespace

// A table file picked on disk goes back into the edits as the system names it;
// a folder typed is refused only when it is not there.
TEST(DataFilesPicked, FolderAndNameOfAPickedFile) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/zq_picked_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    std::filesystem::create_directories(root + "/C/KORVO/DATOS");
    SetDriveFolder('C', root + "/C");
    struct Case {
        std::string native, folder, file;
    };
    // Below the drive's folder the path becomes a C: path with backslashes, and "Año" in UTF-8
    // becomes the single byte F1 for its ñ. A path outside the drive keeps its native form. The
    // split works on names alone: of these folders only DATOS exists, and none of the files does
    // yet.
    const Case cases[] = {
        {root + "/C/KORVO/DATOS/VLEMP01.DBF", "C:\\KORVO\\DATOS\\", "VLEMP01.DBF"},
        {root + "/C/X.dbf", "C:\\", "X.dbf"},
        {root + "/C/KORVO/Año/T.DBF", "C:\\KORVO\\A\xF1o\\", "T.DBF"},
        {root + "/elsewhere/T.DBF", root + "/elsewhere/", "T.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        std::string folder, file;
        TDataFiles::SplitPickedFile(c.native, folder, file);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(file, c.file);
    }
    // Case makes no difference, nor does a missing backslash at the end, and an empty folder is
    // accepted.
    const std::pair<const char*, bool> folders[] = {
        {"C:\\KORVO\\DATOS\\", true}, {"c:\\korvo\\datos", true}, {"", true},
        {"C:\\KORVO\\NADA\\", false}, {"C:\\KORVO\\DATOS\\VLEMP01.DBF", false}};
    // The file has to exist for the last case, which is refused for being a file and not for being
    // absent.
    std::ofstream(root + "/C/KORVO/DATOS/VLEMP01.DBF") << "x";
    for (const auto& [folder, exists] : folders) EXPECT_EQ(TDataFiles::FolderExists(folder), exists) << folder;
    // The drive's folder is a global setting, so it is cleared before the directory behind it is
    // removed.
    SetDriveFolder('C', "");
    std::filesystem::remove_all(root);
}
