// The merge of a letter template with the records of a recipients table
// written by python3-dbf: field names, values by record, fixed values,
// questions asked once or per record, the condition.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/ZQ7WP.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// Checks the letter merge from the parsing of a field name up to whole runs over dBase tables. The
// fixture maps drive D to a fresh folder, has a Python script write the tables there and opens
// them; Run then saves a template, and tRTFMerge::Execute hands control to the PrintOrPreview
// handler, which walks the records and collects each merged text. Questions come back through the
// AskQuestions handler, which answers with numbered texts so that a test can tell who asked and
// when. The handlers, the drive mapping and ZQ7GLOB are shared by the whole process, so TearDown
// undoes the handlers, the drive mapping and the settings pointer.
TEST(MergeFieldNames, AsTheTemplateWritesThem) {
    struct Case {
        const char* Name;
        TMergeFieldName Want;
    } cases[] = {
        {"0030C_NOMBRE", {30, "C_NOMBRE", 0, false, "", ""}},
        {"0030WBCLI.C_NOMBRE", {30, "C_NOMBRE", 0, false, "", ""}},
        {"0030C_NOMBRE?", {30, "C_NOMBRE", 1, false, "", ""}},
        {"0012WBCLI.C_NOMBRE?", {12, "C_NOMBRE", 1, false, "", ""}},
        {"0020REFERENCIA??", {20, "REFERENCIA", 2, false, "", ""}},
        {"0020??REFERENCIA?", {20, "REFERENCIA", 2, false, "", ""}},
        {"C_POBLA", {0, "C_POBLA", 0, false, "", ""}},
        {"<a href=\"http://ejemplo.es/f?id=#C_NUMERO#\">Ver ficha</a>",
         {0, "C_NUMERO", 0, true, "http://ejemplo.es/f?id=", "Ver ficha"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMergeFieldName(c.Name), c.Want) << c.Name;
}

// XXXX is the result stored in the field before the merge, so finding it in the output shows that
// the field was left alone.
std::string Field(const std::string& Name) {
    return "{\\field{\\*\\fldinst MERGEFIELD \"" + Name + "\" }{\\fldrslt XXXX}}";
}

std::string Template(const std::string& Body) {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard " + Body + "\\par}";
}

class Merge : public ::testing::Test {
protected:
    // The order matters: drive D must be mapped before paths with D: are opened, and the data
    // connections must be open before the tables.
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zqmrgXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        OpenDataConnections();
        // Tells TearDown that there are connections to free. TearDown also runs when SetUp stopped
        // early, for instance at the check for python3-dbf.
        opened_ = true;
        const std::string script = root_ + "/make.py";
        std::ofstream(script) << "import dbf\n"
                                 "t = dbf.Table('" << root_ << "/CLIENTES.DBF', "
                                 "'C_NUMERO N(6,0); C_NOMBRE C(40); C_EMAIL C(60); C_POBLA C(30)', "
                                 "dbf_type='db3', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "t.append((7, 'Ferreteria Soler', 'soler@example.com', 'Girona'))\n"
                                 "t.append((12, 'Panader\\u00eda \\u00c1lvarez', '', 'Lleida'))\n"
                                 "t.append((31, 'Talleres Rius', '-', 'Girona'))\n"
                                 "t.close()\n"
                                 "e = dbf.Table('" << root_ << "/EMPRESA.DBF', 'E_NOMBRE C(40)', dbf_type='db3', "
                                 "codepage='cp1252')\n"
                                 "e.open(dbf.READ_WRITE)\n"
                                 "e.append(('Distribuciones Korvo',))\n"
                                 "e.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-dbf could not write the tables";
        clients_ = Open("CLIENTES.DBF");
        settings_ = Open("EMPRESA.DBF");
        // The globals get a plain pointer while settings_ keeps the ownership, so the pointer has
        // to be cleared before the table is freed.
        ZQ7GLOB->CompanySettings = settings_.get();
        RtfMergeOutputs = {};
        // Stands in for the question viewer. The first character of each answer is a mark: "*"
        // means the answer is already settled for the run and stays, while others are replaced by
        // "R", the number of the call, a dot and the index. The second call thus answers index 1
        // with "R2.1".
        RtfMergeOutputs.AskQuestions = [this](tRTFMerge&, const TRtfDocument& D, std::vector<std::string>& A) {
            ++asked_;
            // Taken before the answers change, so it holds what the viewer would propose, not what
            // the handler types.
            shown_.push_back(RtfPlainText(const_cast<TRtfDocument&>(D).Root()));
            // A person types into the questions of this record; answers kept for the run show as they are.
            for (size_t i = 0; i < A.size(); ++i)
                if (A[i].substr(0, 1) != "*") A[i] = A[i].substr(0, 1) + "R" + std::to_string(asked_) + "." + std::to_string(i);
            return !cancel_;
        };
    }
    // Undoes SetUp in reverse: the handlers go first because they point at this fixture, then the
    // settings pointer, the tables and the connections, and last the folder beneath them.
    void TearDown() override {
        RtfMergeOutputs = {};
        // The pointer is tested because ZQ7GLOB is created only after the Python check has passed.
        if (ZQ7GLOB.operator->()) ZQ7GLOB->CompanySettings = nullptr;
        clients_.reset();
        settings_.reset();
        if (opened_) FreeDataConnections();
        // An empty root_ means SetUp stopped before the folder was made, so there is neither a
        // mapping nor a folder to remove.
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    std::unique_ptr<TZQ7Taula> Open(const std::string& Name) {
        auto t = std::make_unique<TZQ7Taula>(nullptr);
        t->SetSubdir("D:\\");
        t->SetTableName(Name);
        t->OpenWithRetry();
        return t;
    }
    // Each record's merged text, the template in Rtf.
    std::vector<std::string> Run(tRTFMerge& M, const std::string& Rtf) {
        // Binary mode keeps the template's bytes as given, and the temporary stream closes the
        // file before Execute reads it.
        std::ofstream(root_ + "/CARTA.RTF", std::ios::binary) << Rtf;
        M.NombreDocumento = "D:\\CARTA.RTF";
        std::vector<std::string> out;
        // Plays the part of the printer: it drives the merge record by record and stores the plain
        // text of each in out, which is complete when Execute returns.
        RtfMergeOutputs.PrintOrPreview = [&out](tRTFMerge& m) {
            for (;;) {
                // No NextRecord follows a refusal, so the loop relies on this call to move past
                // refused records itself; otherwise it would never end. The end is tested here
                // too, for when no further record passes.
                if (!m.RecordPassesFilter(true)) {
                    if (m.AtEnd()) break;
                    continue;
                }
                // False means that the person cancelled the questions. The walk stops at once and
                // leaves a marker, so a cancelled run differs from one without records.
                if (!m.MergeRecord()) {
                    out.push_back("<cancelled>");
                    return;
                }
                // Template closes its body with \par, so the line ends at the tail are trimmed
                // before the text is stored.
                std::string t = RtfPlainText(m.Documento.Root());
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                out.push_back(t);
                m.NextRecord();
                if (m.AtEnd()) break;
            }
        };
        M.Modo = 0;
        M.Execute();
        return out;
    }
    std::string root_;
    bool opened_ = false;
    std::unique_ptr<TZQ7Taula> clients_, settings_;
    int asked_ = 0;
    bool cancel_ = false;
    std::vector<std::string> shown_;
};

// Each kind of field against the records of the table.
TEST_F(Merge, FieldsTakeEachRecordsValuesCrosscheck) {
    // Want holds one text per record, in the order the script appended them: 7, 12 and 31.
    struct Case {
        std::string Body;
        std::vector<std::string> Want;
    } cases[] = {
        {"Sr. " + Field("0030C_NOMBRE") + ".",
         {"Sr. Ferreteria Soler.", "Sr. Panader\xED" "a \xC1" "lvarez.", "Sr. Talleres Rius."}},
        {Field("0030WBCLI.C_POBLA") + "/" + Field("0006C_NUMERO"), {"Girona/7", "Lleida/12", "Girona/31"}},
        // Empty values print one blank; a field no table has too.
        {"[" + Field("0030C_EMAIL") + "][" + Field("0010C_NOEXISTE") + "]",
         {"[soler@example.com][ ]", "[ ][ ]", "[-][ ]"}},
        // The company settings table answers fields the recipients table lacks.
        {Field("0040E_NOMBRE"), {"Distribuciones Korvo", "Distribuciones Korvo", "Distribuciones Korvo"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new merge but the same open table, which the case before left at its
        // end, so Execute has to start again from the first record.
        tRTFMerge m;
        m.Datos = clients_.get();
        EXPECT_EQ(Run(m, Template(c.Body)), c.Want) << c.Body;
        // asked_ is not reset between the cases, so 0 here also covers the ones before.
        EXPECT_EQ(asked_, 0) << "no question in " << c.Body;
        EXPECT_TRUE(m.HayCamposDatos);
    }
}

// A fixed value stands for the field and is cut to 30 characters; a kept
// field keeps its contents.
TEST_F(Merge, FixedValuesAndKeptFields) {
    tRTFMerge m;
    m.Datos = clients_.get();
    // The entry is the field name, the character 2 and the value. The name goes without the digits
    // that the template puts before it.
    m.ValoresFijos = {std::string("C_POBLA\x02") + "Una poblacion de nombre muy largo para el campo"};
    // Unlike the fixed value above, a kept field is named with its digits, exactly as in the
    // template.
    m.CamposConservados = {"0010C_NUMERO"};
    const auto got = Run(m, Template(Field("0050C_POBLA") + "|" + Field("0010C_NUMERO")));
    ASSERT_EQ(got.size(), 3u);
    // The value is cut after 30 characters, "Una poblacion de nombre muy la", although the field's
    // name starts with 0050. The kept field still shows its XXXX.
    for (const std::string& g : got) EXPECT_EQ(g, "Una poblacion de nombre muy la|XXXX");
}

// "??" is asked once and serves every record; "?" is asked for each.
TEST_F(Merge, QuestionsAskedOnceOrPerRecord) {
    {
        tRTFMerge m;
        m.Datos = clients_.get();
        const auto got = Run(m, Template("Ref " + Field("0020REFERENCIA??") + " para " + Field("0030C_NOMBRE")));
        EXPECT_EQ(asked_, 1);
        EXPECT_EQ(got, (std::vector<std::string>{"Ref R1.0 para Ferreteria Soler",
                                                 "Ref R1.0 para Panader\xED" "a \xC1" "lvarez",
                                                 "Ref R1.0 para Talleres Rius"}));
    }
    asked_ = 0;
    shown_.clear();
    {
        tRTFMerge m;
        m.Datos = clients_.get();
        const auto got = Run(m, Template(Field("0020REFERENCIA??") + " " + Field("0030C_NOMBRE?")));
        EXPECT_EQ(asked_, 3);
        // The viewer proposes the record's value; the "??" answer stays the first one's.
        ASSERT_EQ(shown_.size(), 3u);
        EXPECT_NE(shown_[1].find("R1.0 Panader\xED" "a \xC1" "lvarez"), std::string::npos) << shown_[1];
        EXPECT_EQ(got, (std::vector<std::string>{"R1.0 R1.1", "R1.0 R2.1", "R1.0 R3.1"}));
    }
    asked_ = 0;
    // The handler now returns false at the first record, so MergeRecord fails there and the other
    // two are not asked about.
    cancel_ = true;
    {
        tRTFMerge m;
        m.Datos = clients_.get();
        EXPECT_EQ(Run(m, Template(Field("0030C_NOMBRE?"))), std::vector<std::string>{"<cancelled>"});
        EXPECT_EQ(asked_, 1);
    }
}

// The condition keeps only the records for which it holds.
TEST_F(Merge, ConditionSkipsRecords) {
    tRTFMerge m;
    m.Datos = clients_.get();
    // The condition is tested against the table's own values; the record from Lleida fails it and
    // leaves no text at all, not an empty one.
    m.Condicion = "C_POBLA = \"Girona\"";
    EXPECT_EQ(Run(m, Template(Field("0030C_NOMBRE"))),
              (std::vector<std::string>{"Ferreteria Soler", "Talleres Rius"}));
}

// Without data one document is merged; an unreadable template is said and ends the run.
TEST_F(Merge, WithoutDataAndWithoutTemplate) {
    // Datos stays unset: the run still passes the filter once, merges once and then reports the
    // end. The fixed value supplies NOMBRE, as there is no table to ask.
    tRTFMerge m;
    m.ValoresFijos = {std::string("NOMBRE\x02") + "Ana"};
    EXPECT_EQ(Run(m, Template("Hola " + Field("0010NOMBRE"))), std::vector<std::string>{"Hola Ana"});
    std::vector<std::string> said;
    // Catches the message instead of showing it. The handler writes to a local vector, so it must
    // be removed before this test returns.
    MessageBoxHandler = [&said](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
        said.push_back(Message);
        return 0;
    };
    tRTFMerge n;
    n.NombreDocumento = "D:\\NOEXISTE.RTF";
    bool ran = false;
    RtfMergeOutputs.PrintOrPreview = [&ran](tRTFMerge&) { ran = true; };
    n.Execute();
    // Cleared before the assertions, because a failing ASSERT_EQ leaves the test at once and would
    // keep the handler installed.
    MessageBoxHandler = nullptr;
    EXPECT_FALSE(ran);
    EXPECT_TRUE(n.Cancelado);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("NOEXISTE.RTF"), std::string::npos) << said[0];
    // No output installed: the run says what is missing.
    RtfMergeOutputs.Export = nullptr;
    tRTFMerge e;
    // This mode needs the Export handler, which is null here, so Execute raises instead of ending
    // without output.
    e.Modo = 4;
    EXPECT_THROW(e.Execute(), Exception);
}

}  // namespace

namespace {

// The product's related tables, by program code and merged table.
TEST(MergeRelatedTables, ByProductAndTable) {
    // Want names the related table, its index tag, its key field and the field of the merged table
    // that holds the key. An empty Want means no related table: both code and table must match, as
    // WBCLI01 under KX shows.
    struct Case {
        const char* Code;
        const char* Table;
        TMergeRelatedTable Want;
    } cases[] = {
        {"WB", "WBCLI01", {"WBVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"}},
        {"WB", "WBPCL", {"WBVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"}},
        {"WB", "WBART01", {}},
        {"UW", "UWCLI01", {"UWVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"}},
        {"UW", "UWAGE01", {"UWVEN", "TAG1", "V_NUMERO", "A_NUM_VEN"}},
        {"VL", "VLTRA01", {"VLEMP", "TAG1", "E_NUMERO", "T_NUMEMP"}},
        {"VL", "VLPER01", {"VLEMP", "TAG1", "E_NUMERO", "P_NUMEMP"}},
        {"VL", "VLEMP01", {}},
        {"YR", "YRCOP01", {"YRSBC", "TAG3", "S_PROPIET", "P_NUMERO"}},
        {"YR", "YRSBC01", {"YRCOP", "TAG1", "P_NUMERO", "S_PROPIET"}},
        {"KX", "WBCLI01", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MergeRelatedTable(c.Code, c.Table), c.Want) << c.Code << " " << c.Table;
}

// Fields the merged table lacks come from its related table, sought by the
// record's key; a key that finds nothing gives a blank. The tables are
// written by python3-dbf.
TEST_F(Merge, RelatedTableSuppliesTheFieldsTheTableLacks) {
    // Workers point to companies through T_NUMEMP: Ana to 2, Luis to 9, which does not exist, and
    // Eva to 1. The orders differ on purpose, so reading both tables side by side would give wrong
    // codes.
    const std::string script = root_ + "/rel.py";
    std::ofstream(script) << "import dbf\n"
                             "t = dbf.Table('" << root_ << "/VLTRA01.DBF', 'T_NUMERO N(5,0); T_NOMBRE C(30); "
                             "T_NUMEMP N(5,0)', dbf_type='db3', codepage='cp1252')\n"
                             "t.open(dbf.READ_WRITE)\n"
                             "for r in [(1, 'Ana', 2), (2, 'Luis', 9), (3, 'Eva', 1)]: t.append(r)\n"
                             "t.close()\n"
                             "e = dbf.Table('" << root_ << "/VLEMP01.DBF', 'E_NUMERO N(5,0); E_CIF C(12)', "
                             "dbf_type='db3', codepage='cp1252')\n"
                             "e.open(dbf.READ_WRITE)\n"
                             "for r in [(1, 'A11111111'), (2, 'B22222222')]: e.append(r)\n"
                             "e.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    // The related table is found from these globals: VLEMP and the company number 01 make VLEMP01
    // in D:\, and SetUp's program code VL selects the relation.
    ZQ7GLOB->DataFolder = "D:\\";
    ZQ7GLOB->CompanyNumber = "01";
    // Declared before the merge, so the table outlives the pointer that the merge holds to it.
    auto workers = Open("VLTRA01.DBF");
    tRTFMerge m;
    m.Datos = workers.get();
    EXPECT_EQ(Run(m, Template(Field("0030T_NOMBRE") + "/" + Field("0012E_CIF"))),
              (std::vector<std::string>{"Ana/B22222222", "Luis/ ", "Eva/A11111111"}));
}

// Links of a template against each record, read back by pandoc: a
// hyperlink field links to its address completed by the record's value and
// shows its caption; of links typed as plain text, one whose address names a
// field of the table links to each record's value, one that names none links
// as it stands, one whose name is not a field keeps only its caption.
TEST_F(Merge, LinksOfATemplateLinkToEachRecordsAddress) {
    if (std::system("pandoc --version >/dev/null 2>&1") != 0) FAIL() << "pandoc is missing";
    struct Case {
        const char* What;
        std::string Body;
        // "#" stands for the record's number
        std::vector<std::string> Links;
        // Fragments that must not appear. "&lt;a" would mean that the typed tag reached the page
        // as visible text instead of becoming a link.
        std::vector<std::string> Absent;
        std::string Text;
    } cases[] = {
        {"a hyperlink field",
         "Ficha: " + Field("<a href=http://ejemplo.es/f?id=#C_NUMERO#>Ver ficha</a>"),
         {"<a href=\"http://ejemplo.es/f?id=#\">Ver ficha</a>"},
         {},
         ""},
        {"links typed as text",
         "Vea <a href=\"http://ejemplo.es/f?id=#C_NUMERO#\">su ficha</a>, nuestra "
         "<a href=\"http://korvo.es/\">p\\'e1gina</a> \r\ny <a href=\"http://x.es/#NO_HAY#\">sin campo</a>.",
         {"<a href=\"http://ejemplo.es/f?id=#\">su ficha</a>", "href=\"http://korvo.es/\">p</a>"},
         {"href=\"http://x.es", "&lt;a"},
         "Vea su ficha, nuestra p\xC3\xA1gina y sin campo."},
    };
    const char* const numbers[] = {"7", "12", "31"};
    for (const Case& c : cases) {
        std::ofstream(root_ + "/CARTA.RTF", std::ios::binary | std::ios::trunc) << Template(c.Body);
        tRTFMerge m;
        m.Datos = clients_.get();
        m.NombreDocumento = "D:\\CARTA.RTF";
        std::vector<std::string> docs;
        // Run is not used here because it keeps only plain text, while links can be seen only in
        // the RTF itself. There is no condition, so the records are walked without the filter.
        RtfMergeOutputs.PrintOrPreview = [&docs](tRTFMerge& M) {
            while (!M.AtEnd()) {
                // Inside the lambda a failed assertion leaves only the lambda, so the number of
                // documents is checked again after Execute.
                ASSERT_TRUE(M.MergeRecord());
                docs.push_back(M.Documento.Text());
                M.NextRecord();
            }
        };
        m.Modo = 0;
        m.Execute();
        ASSERT_EQ(docs.size(), 3u) << c.What;
        for (size_t i = 0; i < docs.size(); ++i) {
            const std::string file = root_ + "/out" + std::to_string(i) + ".rtf";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << docs[i];
            char buffer[512];
            std::string html;
            // The error output is joined to the page, so a complaint from pandoc shows up in the
            // message of the failed check.
            FILE* p = popen(("pandoc -f rtf -t html '" + file + "' 2>&1").c_str(), "r");
            while (p && fgets(buffer, sizeof buffer, p)) html += buffer;
            if (p) pclose(p);
            // Taken by copy, because the "#" is replaced for this record and the pattern must stay
            // whole for the next.
            for (std::string link : c.Links) {
                const size_t hash = link.find('#');
                if (hash != std::string::npos) link.replace(hash, 1, numbers[i]);
                EXPECT_NE(html.find(link), std::string::npos) << c.What << ": " << link << "\n" << html << "\n" << docs[i];
            }
            for (const std::string& absent : c.Absent)
                EXPECT_EQ(html.find(absent), std::string::npos) << c.What << ": " << absent << "\n" << html;
            if (c.Text.empty()) continue;
            std::string text;
            // Drops the tags by counting open angle brackets, and turns line ends into blanks
            // because pandoc may wrap the text anywhere between words.
            for (size_t k = 0, depth = 0; k < html.size(); ++k) {
                if (html[k] == '<') ++depth;
                else if (html[k] == '>') --depth;
                else if (depth == 0) text += html[k] == '\n' ? ' ' : html[k];
            }
            EXPECT_NE(text.find(c.Text), std::string::npos) << c.What << ": " << text;
        }
    }
}

}  // namespace
