// The screen layout of a table's extra fields: the default layout from the
// field names, the stored older document, the newer document (compared with
// texts checked by hand) and the transfer step on both servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "tests/RunCommand.h"
#include "transfer/TRCampsExtraDisseny.h"
#include "transfer/TRVLTRAR.h"

namespace {

using Strings = std::vector<std::string>;

// An item as "kind field x,y wxh [label lx,ly]".
std::string Show(const TOldExtraItem& i) {
    // Indexed by the value of TExtraItemKind, so the order must stay label, edit, memo, frame.
    static const char* kinds[] = {"label", "edit", "memo", "frame"};
    // Labels and frames are known by their text, edits and memos by their field.
    std::string s = std::string(kinds[int(i.Kind)]) + " " + (i.Kind == TExtraItemKind::Label || i.Kind == TExtraItemKind::Frame ? i.Text : i.Field) +
                    " " + std::to_string(i.X) + "," + std::to_string(i.Y);
    if (i.Kind == TExtraItemKind::Memo || i.Kind == TExtraItemKind::Frame)
        s += " " + std::to_string(i.Width) + "x" + std::to_string(i.Height);
    // The label's position is shown only along with a text, so a stray position without one does
    // not appear in the comparison.
    if (!i.LabelText.empty())
        s += " [" + i.LabelText + " " + std::to_string(i.LabelX) + "," + std::to_string(i.LabelY) + "]";
    return s;
}

// Runs the default layout on a definition with one empty page and returns its items as text. The
// page has to exist beforehand, and the file name matters because VLEMP treats memos differently.
Strings DefaultLayout(const std::string& file, const std::vector<TAddedField>& added) {
    TOldExtraDefinition d;
    d.FileName = file;
    d.Pages.push_back({"Campos Extra", {}});
    BuildDefaultExtraFieldLayout(added, d);
    Strings out;
    for (const auto& i : d.Pages[0].Items) out.push_back(Show(i));
    return out;
}

// A ten-character name can end in a letter and a two-digit column that steer the layout. A puts
// the label above the edit, N leaves it out and X keeps it in front. Underscores before the suffix
// turn into blanks of the label, so CAMPO__A12 is labelled Campo and two blanks.
TEST(DefaultExtraLayout, RowsColumnsAndLabelsFromTheFieldNames) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<TAddedField> added;
        // A memo ends the layout: OTRO, which follows NOTAS, gets no item. In VLEMP the memo item
        // keeps its label but has neither field nor position.
        Strings items;
    };
    // A row is 25 high. It starts with the label at 13 and the edit at 101, the edit 2 higher than
    // the label, or 18 lower when the label stands above. The other columns fit 13 + 8 x (column -
    // 1): N20 gives 165, and X10 gives 85 for the label, with the edit 80 further on at 165.
    // Column 2 means the start of the row, and columns over 79 move to a new one.
    const std::vector<Case> cases = {
        {"WorkedExample", "VLTRA",
         {{"TELEFONO", 'A', 15}, {"NOMBRE_A02", 'A', 30}, {"CARGO__N20", 'A', 20}},
         {"edit TELEFONO 101,11 [Telefono 13,13]", "edit NOMBRE_A02 13,56 [Nombre  13,38]", "edit CARGO__N20 165,36"}},
        {"MemoFirstEndsTheLayout", "VLTRA", {{"NOTAS", 'M', 10}, {"OTRO", 'A', 5}},
         {"memo NOTAS 101,11 0x0 [Notas 13,13]"}},
        {"MemoOfVLEMPKeepsOnlyItsLabel", "VLEMP", {{"NOTAS", 'M', 10}}, {"memo  0,0 0x0 [Notas 13,13]"}},
        {"ColumnOver79StartsARowAtColumn2", "VLTRA", {{"UNO____X10", 'A', 5}, {"DOS____X85", 'A', 5}},
         {"edit UNO____X10 165,11 [Uno     85,13]", "edit DOS____X85 101,36 [Dos     13,38]"}},
        {"LabelAboveAtColumn12", "VLTRA", {{"CAMPO__A12", 'A', 5}}, {"edit CAMPO__A12 13,31 [Campo   101,13]"}},
        {"NoLabelAtColumn2", "VLTRA", {{"CAMPO__N02", 'A', 5}}, {"edit CAMPO__N02 101,11"}},
        {"NoFields", "VLTRA", {}, {}},
    };
    for (const Case& c : cases) {
        // All cases share one comparison, so the trace tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DefaultLayout(c.file, c.added), c.items);
    }
}

// The document expected for TELEFONO, IMPORTE and ALTA, used by the writing, reading and transfer
// tests alike. The structure comes first, then the page with its controls grouped by kind. The
// label of an edit is written as a control of its own, so three fields give six controls: labels
// at y 13, 38 and 63, editors 2 higher. Decimals are given for the N field alone.
const char* const kWorkedExampleDocument =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<c_extra>\n"
    "        <VERSION>000001</VERSION>\n"
    "        <nombre_tabla>VLTRA</nombre_tabla>\n"
    "        <estructuraBD>\n"
    "                <defcampo>\n"
    "                        <nombre>TELEFONO</nombre>\n"
    "                        <tipo>A</tipo>\n"
    "                        <longitud>15</longitud>\n"
    "                        <predefinido></predefinido>\n"
    "                </defcampo>\n"
    "                <defcampo>\n"
    "                        <nombre>IMPORTE</nombre>\n"
    "                        <tipo>N</tipo>\n"
    "                        <longitud>10</longitud>\n"
    "                        <decimales>2</decimales>\n"
    "                        <predefinido></predefinido>\n"
    "                </defcampo>\n"
    "                <defcampo>\n"
    "                        <nombre>ALTA</nombre>\n"
    "                        <tipo>F</tipo>\n"
    "                        <longitud>0</longitud>\n"
    "                        <predefinido></predefinido>\n"
    "                </defcampo>\n"
    "        </estructuraBD>\n"
    "        <hoja>\n"
    "                <nombre>Campos Extra</nombre>\n"
    "                <etiqueta>\n"
    "                        <x>13</x>\n"
    "                        <y>13</y>\n"
    "                        <texto>Telefono</texto>\n"
    "                </etiqueta>\n"
    "                <etiqueta>\n"
    "                        <x>13</x>\n"
    "                        <y>38</y>\n"
    "                        <texto>Importe</texto>\n"
    "                </etiqueta>\n"
    "                <etiqueta>\n"
    "                        <x>13</x>\n"
    "                        <y>63</y>\n"
    "                        <texto>Alta</texto>\n"
    "                </etiqueta>\n"
    "                <editor>\n"
    "                        <x>101</x>\n"
    "                        <y>11</y>\n"
    "                        <campo>TELEFONO</campo>\n"
    "                </editor>\n"
    "                <editor>\n"
    "                        <x>101</x>\n"
    "                        <y>36</y>\n"
    "                        <campo>IMPORTE</campo>\n"
    "                </editor>\n"
    "                <editor>\n"
    "                        <x>101</x>\n"
    "                        <y>61</y>\n"
    "                        <campo>ALTA</campo>\n"
    "                </editor>\n"
    "        </hoja>\n"
    "</c_extra>\n";

TEST(NewerExtraDocument, DefaultLayoutWrittenAsCheckedByHand) {
    // ALTA goes in with length 8 and comes out with 0: the document does not carry the length of a
    // date field.
    const std::vector<TAddedField> added{{"TELEFONO", 'A', 15, 0}, {"IMPORTE", 'N', 10, 2}, {"ALTA", 'F', 8, 0}};
    TOldExtraDefinition d;
    d.FileName = "VLTRA";
    d.Pages.push_back({"Campos Extra", {}});
    BuildDefaultExtraFieldLayout(added, d);
    EXPECT_EQ(ConvertExtraDefinition(d, "VLTRA", added).SaveToXML(), kWorkedExampleDocument);
}

TEST(NewerExtraDocument, ValueListsEmptyPagesAndControlsOutsideTheStructure) {
    TExtraControlSet set;
    set.TableName = "VLEMP";
    set.Structure = {{"TIPO", 'A', 1, 0, ""}};
    TExtraControl edit;
    edit.Kind = TExtraItemKind::Edit;
    edit.Campo = "TIPO";
    // The list is a run of value, \x01, text, \x02. The leading \x02 is thus an entry with both
    // parts empty, and resto, which no \x02 closes, is dropped. The literals are split because A
    // and B are hex digits and would be read as part of the escape.
    edit.Values = "\x02" "A\x01" "Alta\x02" "B\x01" "Baja\x02" "resto";
    TExtraControl stray = edit;
    stray.Campo = "OTRO";   // not a structure field
    TExtraControl unused;
    unused.Kind = TExtraItemKind::Frame;
    // A control that is not in use is not written, which is why no marco element, the name for a
    // frame, may appear.
    unused.InUse = false;
    set.Pages = {{"Vacia", {}}, {"Datos", {edit, stray, unused}}};
    const std::string xml = set.SaveToXML();
    EXPECT_NE(xml.find("<Valores>\n"
                       "                                <item>\n"
                       "                                        <valor></valor>\n"
                       "                                        <texto></texto>\n"
                       "                                </item>\n"
                       "                                <item>\n"
                       "                                        <valor>A</valor>\n"
                       "                                        <texto>Alta</texto>\n"
                       "                                </item>\n"
                       "                                <item>\n"
                       "                                        <valor>B</valor>\n"
                       "                                        <texto>Baja</texto>\n"
                       "                                </item>\n"
                       "                        </Valores>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("OTRO"), std::string::npos);
    EXPECT_EQ(xml.find("marco"), std::string::npos);
    EXPECT_EQ(xml.find("resto"), std::string::npos);
    // The page with controls first, the empty one after it without its caption.
    EXPECT_LT(xml.find("<nombre>Datos</nombre>"), xml.find("<nombre></nombre>"));
    // The page without controls moves behind the others and loses its caption, but it is still
    // written.
    EXPECT_EQ(xml.find("Vacia"), std::string::npos);
}

TEST(NewerExtraDocument, ReadBackKeepsStructurePagesAndValuesButNotTheInUseMark) {
    TExtraControlSet set;
    // The limit is 0 by default, and then no page is read at all, so it has to be set before
    // loading.
    set.PageLimit = 10;
    ASSERT_TRUE(set.LoadFromXML(kWorkedExampleDocument));
    ASSERT_EQ(set.Structure.size(), 3u);
    EXPECT_EQ(set.Structure[1].Nombre, "IMPORTE");
    EXPECT_EQ(set.Structure[1].Tipo, 'N');
    EXPECT_EQ(set.Structure[1].Decimales, 2);
    ASSERT_EQ(set.Pages.size(), 1u);
    EXPECT_EQ(set.Pages[0].Nombre, "");   // "Campos Extra" is the default caption
    ASSERT_EQ(set.Pages[0].Controls.size(), 6u);
    // Reading does not set InUse. A caller that loads a document to save it again must mark the
    // controls it wants to keep, or they are lost.
    EXPECT_FALSE(set.Pages[0].Controls[0].InUse);
    // Nothing read is in use, so only the structure is written again.
    EXPECT_EQ(set.SaveToXML().find("<editor>"), std::string::npos);

    // The structure tries one rule per field: type D is read as A, a length that is no number
    // becomes 5, and SIN, which has no length, is dropped. Two of the three fields remain. The
    // root's name is in capitals here, while the written document has it in small letters, and
    // both are accepted.
    const std::string doc =
        "<?xml version=\"1.0\"?><C_EXTRA><VERSION>000001</VERSION><estructuraBD>"
        "<defcampo><nombre>F</nombre><tipo>D</tipo><longitud>8</longitud></defcampo>"
        "<defcampo><nombre>G</nombre><tipo>N</tipo><longitud>x</longitud></defcampo>"
        "<defcampo><nombre>SIN</nombre><tipo>A</tipo></defcampo></estructuraBD>"
        "<hoja><nombre>Uno</nombre><editor><x>1</x><y>z</y><campo>F</campo><EtiTexto>Efe</EtiTexto><EtiX>4</EtiX>"
        "<EtiY>5</EtiY><Valores><item><valor>A</valor><texto>Alta</texto></item>"
        "<item><valor>B</valor><texto>Baja</texto></item></Valores></editor></hoja><hoja/></C_EXTRA>";
    TExtraControlSet limited;
    limited.PageLimit = 1;
    ASSERT_TRUE(limited.LoadFromXML(doc));
    ASSERT_EQ(limited.Structure.size(), 2u);
    EXPECT_EQ(limited.Structure[0].Tipo, 'A');
    EXPECT_EQ(limited.Structure[0].Longitud, 8);
    EXPECT_EQ(limited.Structure[1].Longitud, 5);
    // The document has two pages, and the limit of 1 cuts off the second.
    ASSERT_EQ(limited.Pages.size(), 1u);
    // The one editor gives two controls: the edit itself, and a label made from EtiTexto, EtiX and
    // EtiY.
    ASSERT_EQ(limited.Pages[0].Controls.size(), 2u);
    // A coordinate that is no number is read as 0.
    EXPECT_EQ(limited.Pages[0].Controls[0].Y, 0);
    EXPECT_EQ(limited.Pages[0].Controls[0].Values, "A\x01" "Alta\x02" "B\x01" "Baja\x02");
    EXPECT_EQ(limited.Pages[0].Controls[1].Texto, "Efe");
    EXPECT_EQ(limited.Pages[0].Controls[1].X, 4);

    TExtraControlSet none;   // page limit 0: the structure stays, the pages go
    ASSERT_TRUE(none.LoadFromXML(doc));
    EXPECT_EQ(none.Structure.size(), 2u);
    EXPECT_TRUE(none.Pages.empty());

    TExtraControlSet untouched;
    untouched.TableName = "VLEMP";
    // A root that carries the table's name belongs to the older document. The answer is false and
    // the set keeps what it had, such as its table name.
    EXPECT_FALSE(untouched.LoadFromXML("<?xml version=\"1.0\"?><C_EXTRA_VLEMP><VERSION>000001</VERSION>"
                                       "</C_EXTRA_VLEMP>"));
    EXPECT_EQ(untouched.TableName, "VLEMP");
}

TEST(OlderExtraDocument, StoredLayoutIsReadByItsRules) {
    const std::vector<TAddedField> added{{"TIPO", 'A', 1}, {"NOTAS", 'M', 10}};
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<C_EXTRA_VLTRA><VERSION>000001</VERSION>"
        "<hoja><nombre>Datos</nombre>"
        "<etiqueta><x>5</x><y>6</y><texto>Libre</texto></etiqueta>"
        "<editor><x>10</x><y>20</y><campo>TIPO</campo><EtiX>1</EtiX><EtiY>2</EtiY><EtiTexto>Tipo</EtiTexto>"
        "<Valores><item><valor>A</valor><texto>Alta</texto></item><item><valor></valor><texto> </texto></item>"
        "<item><valor></valor><texto>Nada</texto></item></Valores></editor>"
        "<editor><x>1</x><y>1</y><campo>BORRADO</campo></editor>"
        "<editor><x>2</x><y>2</y><campo>TIPO</campo></editor>"
        "<memo><x>3</x><y>4</y><w>50</w><h>60</h><campo>NOTAS</campo></memo>"
        "<marco><x>0</x><y>0</y><ancho>300</ancho><alto>90</alto><texto>Marco</texto></marco>"
        "</hoja><hoja/></C_EXTRA_VLTRA>";
    TOldExtraDefinition d;
    // Of the three editors only the first stays: BORRADO is not among the added fields, and the
    // last one names TIPO, which already has its control. The size can be given as w and h, as in
    // the memo, or as ancho and alto, as in the frame.
    ASSERT_TRUE(ParseOldExtraFieldXml(xml, added, d));
    // An empty hoja element counts as a page.
    ASSERT_EQ(d.Pages.size(), 2u);
    EXPECT_EQ(d.Pages[0].Caption, "Datos");
    Strings items;
    for (const auto& i : d.Pages[0].Items) items.push_back(Show(i));
    EXPECT_EQ(items, (Strings{"label Libre 5,6", "edit TIPO 10,20 [Tipo 1,2]", "memo NOTAS 3,4 50x60",
                              "frame Marco 0,0 300x90"}));
    // The item with an empty value and a blank text becomes the empty entry at the front, ahead of
    // A. The one with an empty value but a real text stays in its place and gets a blank as its
    // value.
    EXPECT_EQ(d.Pages[0].Items[1].Values, "\x02" "A\x01" "Alta\x02" " \x01" "Nada\x02");

    TOldExtraDefinition other;
    // True means that the document could be read, not that there is a layout: another version
    // number gives true and no pages. Text that is not XML gives false.
    EXPECT_TRUE(ParseOldExtraFieldXml("<?xml version=\"1.0\"?><C_EXTRA_VLTRA><VERSION>000002</VERSION><hoja/>"
                                      "</C_EXTRA_VLTRA>",
                                      added, other));
    EXPECT_TRUE(other.Pages.empty());
    EXPECT_FALSE(ParseOldExtraFieldXml("not xml", added, other));
}

TEST(OlderExtraDocument, WrittenPagesWithItemsFirstAndReadBackAlike) {
    const std::vector<TAddedField> added{{"TIPO", 'A', 1}, {"NOTAS", 'M', 10}};
    TOldExtraDefinition d;
    d.Pages.push_back({"Vacia", {}});
    TOldExtraItem edit;
    edit.Kind = TExtraItemKind::Edit;
    edit.X = 10;
    edit.Y = 20;
    edit.Field = "TIPO";
    edit.Values = "\x02" "A\x01" "Alta\x02" "B\x01" "Baja\x02";
    TOldExtraItem memo;
    memo.Kind = TExtraItemKind::Memo;
    memo.Field = "NOTAS";
    // The height is left unset, so the memo has to come back as 50x0.
    memo.Width = 50;
    memo.LabelX = 1;
    memo.LabelY = 2;
    memo.LabelText = "Notas";
    TOldExtraItem hidden = edit;
    // An item whose control no longer exists is left out of the document.
    hidden.HasControl = false;
    hidden.Field = "OCULTO";
    // The kind is not set here: an item is a label by default, as the list read back shows.
    TOldExtraItem free;
    free.Text = "Libre";
    // The items are given in the order memo, edit, label, so the checks on the order below show
    // that the writer sorts them by kind.
    d.Pages.push_back({"Datos", {memo, edit, hidden, free}});
    std::string xml;
    ASSERT_TRUE(BuildOldExtraFieldXml(d, "C_EXTRA_VLTRA", false, xml));
    EXPECT_EQ(xml.find("OCULTO"), std::string::npos);
    EXPECT_EQ(xml.find("<ancho>0</ancho>\n        <alto>"), std::string::npos);
    // The runs come by kind; an editor without a label has no label elements.
    EXPECT_LT(xml.find("<etiqueta>"), xml.find("<editor>"));
    EXPECT_LT(xml.find("<editor>"), xml.find("<memo>"));
    // The search is confined to the text of the editor, because the memo does have a label and its
    // EtiX would be found otherwise.
    EXPECT_EQ(xml.substr(xml.find("<editor>"), xml.find("</editor>") - xml.find("<editor>")).find("EtiX"),
              std::string::npos);
    TOldExtraDefinition back;
    ASSERT_TRUE(ParseOldExtraFieldXml(xml, added, back));
    ASSERT_EQ(back.Pages.size(), 2u);
    EXPECT_EQ(back.Pages[0].Caption, "Datos");   // the page with items first
    Strings items;
    for (const auto& i : back.Pages[0].Items) items.push_back(Show(i));
    EXPECT_EQ(items, (Strings{"label Libre 0,0", "edit TIPO 10,20", "memo NOTAS 0,0 50x0 [Notas 1,2]"}));
    EXPECT_EQ(back.Pages[0].Items[1].Values, edit.Values);
    EXPECT_EQ(back.Pages[0].Items[1].LabelX, 0);
    // The page without items is kept, but behind the one with items.
    EXPECT_TRUE(back.Pages[1].Items.empty());

    TOldExtraDefinition empty;
    empty.Pages.push_back({"Vacia", {}});
    // Without an item on any page there is no document to store. Saving such a definition removes
    // the record, as the last test of this file shows.
    EXPECT_FALSE(BuildOldExtraFieldXml(empty, "C_EXTRA_VLTRA", false, xml));
}

// ---- the step on both servers --------------------------------------------------------------

bool ServersRequired() {
    // CI must be exactly true, while ZQ_SERVER_DIR counts as soon as it is set, even to an empty
    // text.
    const char* ci = std::getenv("CI");
    return (ci && std::string(ci) == "true") || std::getenv("ZQ_SERVER_DIR");
}

class ExtraLayoutStep : public trvl::PayrollStepTest {
protected:
    void SetUp() override {
        // The older tables are written with python3-dbf, so a trial import tells early whether the
        // tests can run.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        }
        // Where the servers are required, a missing one is a failure and not a quiet skip.
        // Elsewhere the base class decides what to do.
        if (!drivertest::EngineReady(GetParam().Code) && ServersRequired())
            FAIL() << "no " << GetParam().Name << " test server";
        trvl::PayrollStepTest::SetUp();
    }
    // Both texts are pasted into a Python script: fields inside single quotes, record as a tuple.
    // They have to follow Python's quoting rules, and fields must not contain a single quote.
    void WriteDbf(const std::string& file, const std::string& fields, const std::string& record) {
        const std::string script = root_ + "/w.py";
        std::ofstream(script) << "import dbf, datetime\n"
                              << "t = dbf.Table('" << root_ << "/D/DATOS/" << file << "', '" << fields
                              << "', dbf_type='db3', codepage='cp1252')\n"
                              << "t.open(dbf.READ_WRITE)\nt.append(" << record << ")\nt.close()\n";
        // The script's stream was closed at the end of its statement, so the file is complete when
        // Python starts. A failed assertion returns from this helper only and does not stop the
        // calling test.
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << file;
    }
};

TEST_P(ExtraLayoutStep, DefaultLayoutIsStoredOnceAndAMemoAloneGivesNoPage) {
    WriteDbf("VLTRA07.DBF", "T_NUMERO N(6,0); COMENTARIO M; TELEFONO C(15); IMPORTE N(10,2); ALTA D",
             "(1, 'x', '93', 1.5, datetime.date(2024, 1, 2))");
    // COMENTARIO is the anchor: the fields after it are the extra ones, so T_NUMERO stays out. The
    // step runs twice, and the query below must still find a single record.
    TransferExtraFieldLayout(Folder(), Company(), "VLTRA", "COMENTARIO", Db());
    TransferExtraFieldLayout(Folder(), Company(), "VLTRA", "COMENTARIO", Db());
    EXPECT_EQ(TransferWarningCount, 0) << ::testing::PrintToString(Warnings());
    // Rows joins the columns with a bar, and the empty C_USUARIO leaves two bars side by side. The
    // expected text is the shared document without its last line end.
    EXPECT_EQ(Rows("SELECT C_IDENT, C_USUARIO, C_DATOS FROM VLCNF"),
              (Strings{"CEXTRA_VLTRA||" + std::string(kWorkedExampleDocument).substr(0, std::string(kWorkedExampleDocument).size() - 1)}));

    WriteDbf("VLEMP07.DBF", "E_NUMERO N(6,0); COMENTARIO M; NOTAS M", "(1, 'x', 'y')");
    TransferExtraFieldLayout(Folder(), Company(), "VLEMP", "COMENTARIO", Db());
    const Strings emp = Rows("SELECT C_DATOS FROM VLCNF WHERE C_IDENT='CEXTRA_VLEMP'");
    ASSERT_EQ(emp.size(), 1u);
    EXPECT_NE(emp[0].find("<nombre>NOTAS</nombre>"), std::string::npos);
    // NOTAS is in the structure, but a memo in VLEMP gets no field control, so there is nothing to
    // put on a page.
    EXPECT_EQ(emp[0].find("<hoja>"), std::string::npos);

    // A table without fields after its anchor stores nothing.
    WriteDbf("VLCON07.DBF", "C_NUMERO N(4,0); COMENTARIO M", "(1, 'x')");
    TransferExtraFieldLayout(Folder(), Company(), "VLCON", "COMENTARIO", Db());
    // These are the records of VLTRA and VLEMP; VLCON has added none.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VLCNF"), Strings{"2"});
}

// The layout the designer stored for the employers (C_EXTRA_VLEMP in VLCNF,
// written by python3-dbf) is moved by the step with every control where it
// stood; Python's XML parser reads the document stored.
TEST_P(ExtraLayoutStep, DesignersEmployerLayoutIsMovedWhereItStood) {
    WriteDbf("VLEMP07.DBF", "E_NUMERO N(6,0); COMENTARIO M; E_XCODIGO C(10); E_XFECHA D",
             "(1, 'x', 'A1', datetime.date(2024, 1, 2))");
    // The older record is kept under C_EXTRA_VLEMP. The step reads it and stores the new document
    // under CEXTRA_VLEMP, without the first underscore.
    WriteDbf("VLCNF07.DBF", "C_IDENT C(30); C_USUARIO C(10); C_DATOS M",
             "('C_EXTRA_VLEMP', '', '<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><C_EXTRA_VLEMP>"
             "<VERSION>000001</VERSION><hoja><nombre>Datos</nombre>"
             "<etiqueta><x>20</x><y>8</y><texto>Empleador</texto></etiqueta>"
             "<editor><x>101</x><y>40</y><campo>E_XCODIGO</campo><EtiX>13</EtiX><EtiY>42</EtiY>"
             "<EtiTexto>Codigo</EtiTexto></editor>"
             "<editor><x>150</x><y>90</y><campo>E_XFECHA</campo><EtiX>13</EtiX><EtiY>92</EtiY>"
             "<EtiTexto>Fecha</EtiTexto></editor></hoja></C_EXTRA_VLEMP>')");
    TransferExtraFieldLayout(Folder(), Company(), "VLEMP", "COMENTARIO", Db());
    EXPECT_EQ(TransferWarningCount, 0) << ::testing::PrintToString(Warnings());
    const Strings emp = Rows("SELECT C_DATOS FROM VLCNF WHERE C_IDENT='CEXTRA_VLEMP'");
    ASSERT_EQ(emp.size(), 1u);
    // Binary mode writes the bytes as they came from the database, so the parser gets them in the
    // encoding that the document declares.
    std::ofstream(root_ + "/doc.xml", std::ios::binary) << emp[0];
    // Prints one line per control: element, field or else text, x and y. The script knows nothing
    // of the C++ classes, so it checks the document independently of them.
    std::ofstream(root_ + "/r.py") << "import sys\n"
                                      "import xml.etree.ElementTree as ET\n"
                                      "root = ET.parse(sys.argv[1]).getroot()\n"
                                      "for hoja in root.findall('hoja'):\n"
                                      "    print('hoja', hoja.findtext('nombre'))\n"
                                      "    for n in hoja:\n"
                                      "        if n.tag != 'nombre':\n"
                                      "            print(n.tag, n.findtext('campo') or n.findtext('texto'), n.findtext('x'), n.findtext('y'))\n";
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/r.py " + root_ + "/doc.xml 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    // Labels that belonged to an editor are now etiqueta controls at the old EtiX and EtiY, such
    // as Codigo at 13 42. The lines are searched one by one, so their order does not matter.
    for (const char* line : {"hoja Datos\n", "etiqueta Empleador 20 8\n", "editor E_XCODIGO 101 40\n",
                             "editor E_XFECHA 150 90\n", "etiqueta Codigo 13 42\n", "etiqueta Fecha 13 92\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
}

// The configuration tables of the other products, as VLCNF is made.
void MakeConfigTables(TSqlConnection& Db, bool firebird) {
    for (const char* t : {"BXCNF", "UWCNF", "YRCNF", "WBCNF"}) {
        try {
            // Firebird and MariaDB have different names for a long text column, hence the switch.
            Db.ExecSQL(std::string("CREATE TABLE ") + t + " (C_IDENT VARCHAR(30) NOT NULL, C_USUARIO VARCHAR(10), " +
                       "C_DATOS " + (firebird ? "BLOB SUB_TYPE 1" : "LONGTEXT") + ")");
        } catch (const std::exception&) {
            // made by an earlier test on the same database
        }
        // This stands outside the try on purpose: if the table was not created for some reason
        // other than being there already, the delete raises and the test stops.
        Db.ExecSQL(std::string("DELETE FROM ") + t);
    }
}

TEST_P(ExtraLayoutStep, OtherProductsFollowTheirOwnRules) {
    MakeConfigTables(Db(), GetParam().Code == 0);
    // BXSBC: an observations column comes first, and its memo is left off the screen.
    WriteDbf("BXSBC07.DBF", "S_CODIGO C(5); S_MEMO M; S_ZONA C(8); OBSERVACIO M", "('A', 'x', 'z', 'o')");
    // The anchor is S_MEMO, so S_ZONA and OBSERVACIO are the extra fields, and OBSERVACIO is the
    // last column of the table.
    TransferExtraFieldLayout(Folder(), Company(), "BXSBC", "S_MEMO", Db());
    // UWAGE: OBSERVAC becomes OBSERVACIO, its label too.
    WriteDbf("UWAGE07.DBF", "A_NUM N(4,0); A_ZONA C(8); OBSERVAC M", "(1, 'z', 'o')");
    TransferExtraFieldLayout(Folder(), Company(), "UWAGE", "A_NUM", Db());
    // YRSBC: stored three times.
    WriteDbf("YRSBC07.DBF", "S_CODIGO C(5); S_MEMO M; S_ZONA C(8)", "('A', 'x', 'z')");
    TransferExtraFieldLayout(Folder(), Company(), "YRSBC", "S_MEMO", Db());
    // WBLIN: the stand-alone window's size comes from the stored layout.
    WriteDbf("WBLIN07.DBF", "L_NUM N(4,0); L_ZONA C(8)", "(1, 'z')");
    // The stored document has ancho and alto directly under the root: they are the size of the
    // window and not of a control.
    WriteDbf("WBCNF07.DBF", "C_IDENT C(20); C_USUARIO C(10); C_DATOS M",
             "('C_EXTRA_WBLIN', '', '<?xml version=\"1.0\"?><C_EXTRA_WBLIN><VERSION>000001</VERSION>"
             "<ancho>640</ancho><alto>480</alto><hoja><nombre>Linea</nombre><editor><x>7</x><y>8</y>"
             "<campo>L_ZONA</campo></editor></hoja></C_EXTRA_WBLIN>')");
    TransferExtraFieldLayout(Folder(), Company(), "WBLIN", "L_NUM", Db());
    EXPECT_EQ(TransferWarningCount, 0) << ::testing::PrintToString(Warnings());

    const Strings bx = Rows("SELECT C_DATOS FROM BXCNF WHERE C_IDENT='CEXTRA_BXSBC'");
    ASSERT_EQ(bx.size(), 1u);
    const size_t observations = bx[0].find("<nombre>OBSERVACIO</nombre>");
    ASSERT_NE(observations, std::string::npos) << bx[0];
    // The observations field stands last in the table, yet it has to be the first of the two in
    // the structure.
    EXPECT_LT(observations, bx[0].find("<nombre>S_ZONA</nombre>")) << bx[0];
    // The search starts at the observations field, so that it finds the type given there or later.
    EXPECT_NE(bx[0].find("<tipo>M</tipo>", observations), std::string::npos);
    EXPECT_NE(bx[0].find("<campo>S_ZONA</campo>"), std::string::npos) << bx[0];
    // The field is in the structure with type M but has no control on the page.
    EXPECT_EQ(bx[0].find("<memo>"), std::string::npos) << bx[0];

    const Strings uw = Rows("SELECT C_DATOS FROM UWCNF WHERE C_IDENT='CEXTRA_UWAGE'");
    ASSERT_EQ(uw.size(), 1u);
    EXPECT_NE(uw[0].find("<campo>OBSERVACIO</campo>"), std::string::npos) << uw[0];
    EXPECT_NE(uw[0].find("<texto>Observacio</texto>"), std::string::npos) << uw[0];
    // The search text includes the start of the end tag, because OBSERVAC alone is also part of
    // OBSERVACIO.
    EXPECT_EQ(uw[0].find("OBSERVAC<"), std::string::npos) << uw[0];

    const Strings yr = Rows("SELECT C_IDENT, C_DATOS FROM YRCNF ORDER BY C_IDENT");
    ASSERT_EQ(yr.size(), 3u);
    // Rows puts a bar between key and document, so what follows the first bar is the document.
    const std::string doc = yr[0].substr(yr[0].find('|') + 1);
    EXPECT_NE(doc.find("<nombre_tabla>YRSBC</nombre_tabla>"), std::string::npos) << doc;
    // The three records hold the same text, so those under YRFIN and YRPRO also name YRSBC as
    // their table.
    EXPECT_EQ(yr, (Strings{"CEXTRA_YRFIN|" + doc, "CEXTRA_YRPRO|" + doc, "CEXTRA_YRSBC|" + doc}));

    const Strings wb = Rows("SELECT C_DATOS FROM WBCNF WHERE C_IDENT='CEXTRA_WBLIN'");
    ASSERT_EQ(wb.size(), 1u);
    EXPECT_NE(wb[0].find("<ancho>640</ancho>"), std::string::npos) << wb[0];
    EXPECT_NE(wb[0].find("<alto>480</alto>"), std::string::npos) << wb[0];
    // The editor has kept its stored place, which shows that the stored layout was used and not a
    // default one.
    EXPECT_NE(wb[0].find("<x>7</x>"), std::string::npos) << wb[0];
}

INSTANTIATE_TEST_SUITE_P(Servers, ExtraLayoutStep, TRVL_ENGINES,
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// ---- the older record: saving, deleting and cleaning ---------------------------------------

// The older configuration table written by python3-dbf with a stored layout
// written by hand, and read back by python3-dbf.
class OldLayoutRecord : public trvl::OldTablesTest {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        }
        trvl::OldTablesTest::SetUp();
        // This script fills the table with two records: the layout of VLTRA, read from stored.xml,
        // and one of VLCON with another version number.
        const std::string script = root_ + "/cnf.py";
        std::ofstream(script) << "import dbf\n"
                                 "t = dbf.Table('" << root_ << "/D/DATOS/VLCNF07.DBF', "
                                 "'C_IDENT C(20); C_USUARIO C(10); C_DATOS M', dbf_type='vfp', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append(('C_EXTRA_VLTRA', '', open('" << root_ << "/stored.xml').read()))\n"
                                 "t.append(('C_EXTRA_VLCON', '', '<?xml version=\"1.0\"?><C_EXTRA_VLCON><VERSION>000002</VERSION><hoja><nombre>P</nombre></hoja></C_EXTRA_VLCON>'))\n"
                                 "t.close()\n";
        // The script reads this file when it runs, so it has to be written before the call below.
        std::ofstream(root_ + "/stored.xml") << kStored;
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
        config_ = std::make_unique<TZQ7Taula>(nullptr);
        config_->SetSubdir(Folder());
        config_->SetTableName("VLCNF07.DBF");
        config_->OpenWithRetry();
    }
    void TearDown() override {
        // The table is open on a file in the folder that the base class set up, so it is let go
        // before the base class cleans up.
        config_.reset();
        trvl::OldTablesTest::TearDown();
    }
    // What python3-dbf reads: "ident|document" of each record not deleted.
    Strings ReadBack() {
        // The table is closed first so that Python reads what was really written to the file, and
        // opened again at the end for the rest of the test. Any position in the table is lost by
        // this.
        config_->Close();
        const std::string script = root_ + "/read.py";
        std::ofstream(script) << "import dbf, sys\n"
                                 "t = dbf.Table('" << root_ << "/D/DATOS/VLCNF07.DBF', codepage='cp1252')\n"
                                 "t.open()\n"
                                 "for r in t:\n"
                                 "    if not dbf.is_deleted(r):\n"
                                 "        sys.stdout.write(r.c_ident.strip() + '|' + r.c_datos.replace('\\n', '~') + '\\n')\n";
        Strings out;
        if (FILE* f = popen(("/usr/bin/python3 " + script).c_str(), "r")) {
            char line[8192];
            // A line longer than the buffer would arrive in pieces and be taken for several
            // records, so the documents used here must stay below 8192 bytes.
            while (fgets(line, sizeof line, f)) {
                std::string l(line);
                if (!l.empty() && l.back() == '\n') l.pop_back();
                out.push_back(l);
            }
            pclose(f);
        }
        config_->OpenWithRetry();
        return out;
    }
    // Holds one control for each rule of the cleaning: a field that exists, one that has gone, an
    // editor without any field, a memo, a label and a frame, and a second page whose only memo
    // belongs to a field that has gone.
    static constexpr const char* kStored =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<C_EXTRA_VLTRA><VERSION>000001</VERSION><hoja><nombre>Datos</nombre>"
        "<etiqueta><x>1</x><y>2</y><texto>Libre</texto></etiqueta>"
        "<editor><x>10</x><y>20</y><campo>TELEFONO</campo></editor>"
        "<editor><x>10</x><y>40</y><campo>BORRADO</campo></editor>"
        "<editor><x>10</x><y>60</y></editor>"
        "<memo><x>5</x><y>80</y><ancho>0</ancho><alto>0</alto><campo>NOTAS</campo></memo>"
        "<marco><x>0</x><y>0</y><ancho>9</ancho><alto>9</alto><texto>Marco</texto></marco>"
        "</hoja><hoja><nombre>Otra</nombre><memo><x>1</x><y>1</y><ancho>0</ancho><alto>0</alto>"
        "<campo>QUITADO</campo></memo></hoja></C_EXTRA_VLTRA>";
    std::unique_ptr<TZQ7Taula> config_;
};

TEST_F(OldLayoutRecord, CleaningDropsOnlyEditorsAndMemosOfFieldsThatWent) {
    // The list names the fields that still exist. An editor or memo whose field is missing from it
    // is taken out.
    CleanExtraFieldLayout(*config_, "C_EXTRA_VLTRA", {"T_NUMERO", "TELEFONO", "NOTAS"});
    const Strings back = ReadBack();
    ASSERT_EQ(back.size(), 2u);
    const std::string& doc = back[0];
    EXPECT_EQ(doc.rfind("C_EXTRA_VLTRA|", 0), 0u) << doc;
    // The editor at y 60 names no field, so it cannot belong to one that went and stays. The page
    // Otra stays too, although its only memo has been removed.
    for (const char* kept : {"<texto>Libre</texto>", "<campo>TELEFONO</campo>", "<y>60</y>", "<campo>NOTAS</campo>",
                             "<texto>Marco</texto>", "<nombre>Otra</nombre>"})
        EXPECT_NE(doc.find(kept), std::string::npos) << kept << " in " << doc;
    for (const char* gone : {"BORRADO", "QUITADO"}) EXPECT_EQ(doc.find(gone), std::string::npos) << gone;
    EXPECT_EQ(back[1].rfind("C_EXTRA_VLCON|", 0), 0u);
    // A key that is not stored changes nothing.
    CleanExtraFieldLayout(*config_, "C_EXTRA_VLEMP", {});
    // An empty field list would clear every editor and memo of a stored layout, so an unchanged
    // table shows that the key was respected.
    EXPECT_EQ(ReadBack(), back);
}

TEST_F(OldLayoutRecord, SavedOnceUnderItsKeyAndDeletedWhenEmpty) {
    std::vector<TAddedField> added{{"TELEFONO", 'A', 15, 0}};
    TOldExtraDefinition d;
    d.FileName = "VLEMP";
    d.Pages.push_back({"Campos Extra", {}});
    BuildDefaultExtraFieldLayout(added, d);
    SaveExtraFieldDefinition(*config_, "C_EXTRA_VLEMP", d, false);
    // The changed position tells the second save from the first.
    d.Pages[0].Items[0].X = 321;
    SaveExtraFieldDefinition(*config_, "C_EXTRA_VLEMP", d, false);
    Strings back = ReadBack();
    // Two records come from SetUp and one from the two saves: the second save replaced the first.
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].rfind("C_EXTRA_VLEMP|", 0), 0u);
    EXPECT_NE(back[2].find("<x>321</x>"), std::string::npos) << back[2];
    std::string xml;
    ASSERT_TRUE(BuildOldExtraFieldXml(d, "C_EXTRA_VLEMP", false, xml));
    std::string flat = xml;
    // ReadBack shows line breaks as ~, so the expected text gets the same treatment.
    for (char& c : flat)
        if (c == '\n') c = '~';
    EXPECT_EQ(back[2], "C_EXTRA_VLEMP|" + flat);

    TOldExtraDefinition loaded;
    EXPECT_TRUE(LoadExtraFieldDefinition(*config_, "C_EXTRA_VLEMP", added, loaded));
    ASSERT_EQ(loaded.Pages.size(), 1u);
    EXPECT_EQ(loaded.Pages[0].Items[0].X, 321);
    TOldExtraDefinition other;
    EXPECT_TRUE(LoadExtraFieldDefinition(*config_, "C_EXTRA_VLCON", added, other)) << "another version is stored";
    EXPECT_TRUE(other.Pages.empty());
    // False means that no layout is stored under the key. The record of VLCON above has one, and
    // gives true with no pages because of its version.
    EXPECT_FALSE(LoadExtraFieldDefinition(*config_, "C_EXTRA_VLART", added, other));
    EXPECT_FALSE(LoadExtraFieldDefinition(*config_, "C_EXTRA_ZQ7US", added, other));

    // No item left: the record goes; deleting twice is harmless.
    TOldExtraDefinition empty;
    empty.Pages.push_back({"Campos Extra", {}});
    // The page has no items, so no document can be built and the stored record is deleted instead.
    SaveExtraFieldDefinition(*config_, "C_EXTRA_VLEMP", empty, false);
    DeleteExtraFieldLayout(*config_, "C_EXTRA_VLTRA");
    // The record has gone already, and the second call must neither raise nor touch another one.
    DeleteExtraFieldLayout(*config_, "C_EXTRA_VLTRA");
    back = ReadBack();
    // Of the three records VLEMP went with the empty save and VLTRA with the delete, which leaves
    // VLCON.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].rfind("C_EXTRA_VLCON|", 0), 0u);
}
