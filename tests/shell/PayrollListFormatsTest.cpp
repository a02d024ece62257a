// The payroll's receipt and cheque formats converted in the format library:
// the listings are written from their text by fpc (ObjectTextToBinary) and
// stored by python3-dbf; the converted copies are read back by python
// (unescaped, inflated) and fpc (ObjectBinaryToText).
#include <fstream>
#include <sstream>

#include "core/ZQ7VGLOB.h"
#include "listing/LlibreriaInformes.h"
#include "shell/ZQ7CONVL.h"
#include "tests/listing/session/LibraryScripts.h"
#include "tests/shell/ShellFixture.h"

namespace {

// A receipt: the trailer table as main table, a formula over its fields, a
// label, and the table with its alias and relation.
const char* const kReceipt = R"(object Informe: TInforme
  NomTaulaPrincipal = 'VLTRX'
  object PlanaDisseny1: TPlanaDisseny
    Width = 720
    Height = 24
    object Formula1: TFormula
      Width = 189
      Height = 20
      Text = 'VLTRX.A_MESNORM'
      HintAPreviewExpressio = 'VLTRX.A_RETCC'
    end
    object Formula3: TFormula
      Width = 189
      Height = 20
      Lines.Strings = (
        'A_LIQFIJO'
        'VLTRX.A_DEVFIJO')
    end
    object Formula2: TFormula
      Width = 189
      Height = 20
      Text = 'A_LIQUIDO'
    end
    object Etiqueta1: TETiqueta
      Width = 189
      Height = 20
      Idioma = 1
      Cadenes.Strings = (
        'A_MESNORM'
        'VLTRX.A_TIE')
    end
  end
  object AliasDef1: TAliasDef
    Alias = 'TRX'
    Taula = Taula1
    Relacio.Strings = (
      'VLTRX.A_NUMTRA')
  end
  object Taula1: NouTTable
    DataBaseName = 'G:\KORVO'
    TableName = 'VLTRX.DBF'
    FileAlias = 'VLTRX'
  end
end
)";

// A cheque: its net pay formula takes the sheet's.
const char* const kCheque = R"(object Informe: TInforme
  NomTaulaPrincipal = 'VLTRX'
  object PlanaDisseny1: TPlanaDisseny
    Width = 720
    Height = 24
    object Formula1: TFormula
      Width = 189
      Height = 20
      Text = 'a_liquido+A_LIQUIDO'
    end
  end
end
)";

// Turns the text form of a listing, its first argument, into the binary component stream at its
// second. Text that fpc cannot parse raises an exception and ends the program with a non-zero
// status, which SetUp checks.
const char* const kTextToBinary = R"(program t2b;
{$mode objfpc}{$H+}
uses Classes;
var i, o: TMemoryStream;
begin
  i := TMemoryStream.Create; o := TMemoryStream.Create;
  i.LoadFromFile(ParamStr(1));
  ObjectTextToBinary(i, o);
  o.SaveToFile(ParamStr(2));
end.
)";

// Builds a small format library with outside tools and reads it back with them, so neither the
// input nor the check relies on the program's own reader and writer. Each test starts with the
// library open and closes it before Python looks at the file.
class PayrollListFormats : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        if (std::system("command -v fpc >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("fpc is not installed");
        dir_ = Native("work");
        ForceDirectories(dir_);
        using namespace designer_session;
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete on disk before the compiler and the scripts read them.
        std::ofstream(dir_ + "/r.py") << kReader;
        std::ofstream(dir_ + "/b2t.pas") << kFpcSource;
        std::ofstream(dir_ + "/t2b.pas") << kTextToBinary;
        std::ofstream(dir_ + "/receipt.txt") << kReceipt;
        std::ofstream(dir_ + "/cheque.txt") << kCheque;
        // This text is compressed and escaped like the others, so RECRMAL unpacks properly and
        // fails only when its content is read as a listing.
        std::ofstream(dir_ + "/broken.ifr") << "not a listing";
        int st = 0;
        // Compiling inside the work folder leaves both executables there, where the later commands
        // call them. The chain stops at the first failure, so one status covers both builds.
        RunCmd("cd '" + dir_ + "' && fpc -O1 -v0 t2b.pas >/dev/null 2>&1 && fpc -O1 -v0 b2t.pas >/dev/null 2>&1", &st);
        ASSERT_EQ(st, 0) << "fpc could not build its writer and reader";
        for (const char* f : {"receipt", "cheque"}) {
            const std::string out = RunCmd(dir_ + "/t2b " + dir_ + "/" + f + ".txt " + dir_ + "/" + f + ".ifr 2>&1", &st);
            ASSERT_EQ(st, 0) << out;
        }
        // The format library of the data root: two receipts and a cheque, a
        // listing of another kind, and a receipt that cannot be read.
        const std::string out = Python(
            "import dbf, zlib\n"
            "def esc(b):\n"
            "    out = bytearray()\n"
            "    for c in b:\n"
            "        if c == 26: out += b'\\xec\\x01'\n"
            "        elif c == 236: out += b'\\xec\\x02'\n"
            "        else: out.append(c)\n"
            "    return bytes(out)\n"
            "t = dbf.Table('" + Library() + "', 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')\n"
            "t.open(dbf.READ_WRITE)\n"
            "for name, f in (('RECR01','receipt'), ('RECRX','receipt'), ('RECC01','cheque'), ('OTRO','receipt'),"
            " ('RECRMAL','broken')):\n"
            "    t.append((name, esc(zlib.compress(open('" + dir_ + "/' + f + '.ifr', 'rb').read())).decode('cp437')))\n"
            "t.close()\n",
            &st);
        // The script stored each definition deflated, with two byte values escaped: 26 becomes
        // 236, 1 and 236 becomes 236, 2, so no byte 26 remains in the memo. Code page 437 gives
        // every byte a character, so decoding for the table loses nothing.
        ASSERT_EQ(st, 0) << out;
        // Opened only after the script has closed the table, so the program sees all five records.
        OpenListingLibraries();
        ASSERT_TRUE(ZQ7GLOB->FormatLibrary && ZQ7GLOB->FormatLibrary->Active());
    }
    void TearDown() override {
        // The tests have already closed the libraries themselves, so closing must also work when
        // nothing is open.
        CloseListingLibraries();
        ShellFixture::TearDown();
    }
    std::string Library() const { return Native("C/KORVO/VLLFD.DBF"); }
    // Record Name of the library as fpc's text of its definition.
    std::string Stored(const std::string& Name) {
        // Two steps: the Python reader extracts the record into a binary .ifr file, then b2t turns
        // that into text. Failures are recorded without stopping, because a fatal assertion cannot
        // be used in a function that returns a value. Call it with the library closed, so that the
        // file holds what the program wrote.
        int st = 0;
        const std::string base = dir_ + "/out_" + Name;
        std::string out = RunCmd("/usr/bin/python3 " + dir_ + "/r.py " + Library() + " " + Name + " " + base + " 2>&1", &st);
        EXPECT_EQ(st, 0) << "python could not read " << Name << ": " << out;
        out = RunCmd(dir_ + "/b2t " + base + ".ifr " + base + ".txt 2>&1", &st);
        EXPECT_EQ(st, 0) << "fpc could not read " << Name << ": " << out;
        return designer_session::ReadFile(base + ".txt");
    }
    std::string dir_;
};

TEST_F(PayrollListFormats, ReceiptsAndChequesGetConvertedCopiesUnderTheNewNames) {
    ConvertPayrollListFormats();
    // Closing comes before the check because Python reads the file itself, not the program's open
    // table.
    CloseListingLibraries();
    // RECR becomes RERN and RECC becomes RECN, with the rest of the name kept: RECRX gives RERNX.
    // The name decides, not the content, since OTRO holds a receipt and gets no copy. The
    // unreadable RECRMAL gets none either and does not stop the others, so five records become
    // eight.
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + Library() + "', codepage='cp437'); t.open()\n"
                     "print(sorted(r.nombre.strip() for r in t))\n"),
              "['OTRO', 'RECC01', 'RECN01', 'RECR01', 'RECRMAL', 'RECRX', 'RERN01', 'RERNX']\n");

    const std::string receipt = Stored("RERN01");
    // Each entry is a piece of text the converted receipt must contain. Fields are renamed one by
    // one, not just given a new first letter: A_MESNORM becomes S_PERIODO and A_DEVFIJO becomes
    // S_DEVENGFI. A label loses its table prefix, so VLTRX.A_TIE ends as S_TIE.
    struct {
        const char* what;
        const char* text;
    } const expected[] = {
        {"main table", "NomTaulaPrincipal = 'VLSAL'"},
        {"trailer field with the table's prefix", "Text = 'VLSAL.S_PERIODO'"},
        {"an expression kept in lines, as the text it is read into", "Text = 'S_LIQUIDFI'#13#10'VLSAL.S_DEVENGFI'"},
        {"a sheet variable through the sheet's prefix", "HintAPreviewExpressio = 'RETCC'"},
        {"a receipt keeps the trailer's net pay", "Text = 'A_LIQUIDO'"},
        {"each language's label text", "'S_PERIODO'"},
        {"each language's label text", "'S_TIE'"},
        {"the alias", "Alias = 'SAL'"},
        {"the relation", "'VLSAL.S_NUMTRA'"},
        {"the table", "TableName = 'VLSAL.DBF'"},
        {"the table's file alias", "FileAlias = 'VLSAL'"},
    };
    for (const auto& e : expected) EXPECT_NE(receipt.find(e.text), std::string::npos) << e.what << "\n" << receipt;
    // Catches a reference to the old table left in any property, including ones the list above
    // does not name.
    EXPECT_EQ(receipt.find("VLTRX"), std::string::npos) << receipt;
    // Taula1 is the name of a component, not of a table; renaming it would break the link from the
    // alias to its table object.
    EXPECT_NE(receipt.find("Taula = Taula1"), std::string::npos) << "the alias keeps its table\n" << receipt;
    // Both receipts were stored from the same file, so their copies must not differ by record
    // name.
    EXPECT_EQ(Stored("RERNX"), receipt);

    const std::string cheque = Stored("RECN01");
    // In a cheque the upper-case field becomes the sheet's, unlike in a receipt, where it stays.
    // The lower-case spelling beside it is left alone, so the match depends on case.
    EXPECT_NE(cheque.find("Text = 'a_liquido+S_LIQUIDO'"), std::string::npos) << cheque;
    EXPECT_NE(cheque.find("NomTaulaPrincipal = 'VLSAL'"), std::string::npos) << cheque;

    // The old formats are left as they were.
    EXPECT_NE(Stored("RECR01").find("Text = 'VLTRX.A_MESNORM'"), std::string::npos);
    EXPECT_NE(Stored("RECC01").find("Text = 'a_liquido+A_LIQUIDO'"), std::string::npos);
}

// The start that brings an older users table to the new receipt and cheque
// formats makes those formats.
TEST_F(PayrollListFormats, TheUsersTableUpgradeAtTheStartMakesTheNewFormats) {
    // The fixture's open library is closed first, so that the start has to open it by itself
    // before it can convert anything.
    CloseListingLibraries();
    int st = 0;
    const std::string made = Python(
        "import dbf, datetime\n"
        "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(10); "
        "U_FECHA D; U_CAM_FE C(1); U_ICONOS C(18); U_CACOL_TX C(8); U_EMPRESA C(4); U_SUBDAT C(60); "
        "U_IDPROG N(1,0); U_IDLIS N(1,0); U_FMTRECR C(21); U_FMTCHEQ C(21); U_VERSION N(1,0)', dbf_type='db3', "
        "codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append(('X','Supervisor','',datetime.date(2023,1,2),'S','','','01','\\\\KORVO\\\\DATOS\\\\',1,1,"
        "'MRECR01','MRECC01',1))\n"
        "t.close()\n",
        &st);
    ASSERT_EQ(st, 0) << made;
    // The table written above has its only user at U_VERSION 1, with the old format names, and
    // this call upgrades it. It must succeed although the library holds a receipt that cannot be
    // read.
    ASSERT_TRUE(IdentifyUser("", true));
    CloseListingLibraries();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + Library() + "', codepage='cp437'); t.open()\n"
                     "print(sorted(r.nombre.strip() for r in t))\n"),
              "['OTRO', 'RECC01', 'RECN01', 'RECR01', 'RECRMAL', 'RECRX', 'RERN01', 'RERNX']\n");
    // The list of names alone would also pass for plain copies, so one record's content is checked
    // too.
    EXPECT_NE(Stored("RERN01").find("NomTaulaPrincipal = 'VLSAL'"), std::string::npos);
}

TEST_F(PayrollListFormats, NothingWithoutAnOpenFormatLibrary) {
    CloseListingLibraries();
    // With the library closed the call must simply return; the five records counted below are
    // those SetUp stored, with no copy added.
    ConvertPayrollListFormats();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + Library() + "', codepage='cp437'); t.open()\nprint(len(t))\n"),
              "5\n");
}

}  // namespace
