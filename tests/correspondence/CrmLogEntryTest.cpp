// Entries written into a log table made by python3-dbf and read back by it:
// numbers in the branch's range, the fields of the entry, the detail as the
// header and the spool file's bytes (unescaped and inflated by Python), and
// the failures that leave no entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7COCRM.h"
#include "correspondence/ZQ7MAILI.h"
#include "platform/rtl/WinPath.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// Fixture with a temporary folder mapped as drive D. SetUp leaves log_ null, so a test calls
// MakeLog before it touches the table; ReadBack then gives Python's view of the same file.
class CrmLogEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // On a missing module SetUp ends here, with root_ empty and opened_ false. TearDown still
        // runs and checks both, so nothing that was not made is released.
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf missing");
        // mkdtemp writes the generated name over the X's, so this must be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/zqcrmlXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("WB");
        // This letter is what the written entries show as their user in ReadBack.
        ZQ7GLOB->UserLetter = 'M';
        OpenDataConnections();
        opened_ = true;
    }
    void TearDown() override {
        // The table goes before the connections, the reverse of how they were made, and both go
        // before the folder holding the files is deleted.
        log_.reset();
        if (opened_) FreeDataConnections();
        if (!root_.empty()) {
            // The drive is unmapped first, so D never points at a deleted folder.
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    // The log with the entries Numbers already in it.
    void MakeLog(const std::string& Numbers) {
        const std::string script = root_ + "/make.py";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before Python runs it. Numbers is pasted into a Python list: an empty string makes
        // an empty table. The rows get only a number and a subject, which lets ReadBack tell them
        // from written entries by their blank fields.
        std::ofstream(script) << "import dbf\n"
                                 "t = dbf.Table('" << root_ << "/WBCRM01.DBF', "
                                 "'X_NUMERO N(8,0); X_FECHA_I D; X_HORA_I C(4); X_FECHA_F D; X_HORA_F C(4); "
                                 "X_USUARIO C(1); X_TIP_DEST C(1); X_NUM_DEST N(8,0); X_TAREA C(1); X_STATUS C(1); "
                                 "X_ASUNTO C(60); X_FECHA_R D; X_HORA_R C(4); X_DETALLE M BINARY', "
                                 "dbf_type='vfp', codepage='cp1252')\n"
                                 "t.open(dbf.READ_WRITE)\n"
                                 "for n in [" << Numbers << "]:\n"
                                 "    t.append({'x_numero': n, 'x_asunto': 'anterior'})\n"
                                 "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << "python3-dbf could not write the log";
        log_ = std::make_unique<TZQ7Taula>(nullptr);
        log_->SetSubdir("D:\\");
        log_->SetTableName("WBCRM01.DBF");
        log_->OpenWithRetry();
        // The explicit length 12 keeps the zero byte, where a plain literal would end. Bytes 1A
        // and EC are the two that the memo stores escaped.
        std::ofstream(root_ + "/FX_0001.SPL", std::ios::binary) << std::string("ZQ7SPL\x1a\xec\0fin", 12);
    }
    // Each entry as Python reads it: number, kind, recipient, subject, user, task, status, hour length, detail.
    std::string ReadBack() {
        const std::string script = root_ + "/read.py";
        // The order of the two replacements matters. The raw bytes EC 01 are stored as EC 02 01;
        // undoing EC 02 first would give EC 01, which the other replacement would then turn into
        // 1A. The chained comparison of the hours is true only when both are equal and not blank,
        // so the rows from MakeLog print False there, while their two blank dates compare equal
        // and print True.
        std::ofstream(script) << "import dbf, zlib\n"
                                 "t = dbf.Table('" << root_ << "/WBCRM01.DBF')\n"
                                 "t.open()\n"
                                 "for r in t:\n"
                                 "    d = bytes(r.x_detalle or b'')\n"
                                 "    d = d.replace(b'\\xec\\x01', b'\\x1a').replace(b'\\xec\\x02', b'\\xec')\n"
                                 "    d = zlib.decompress(d) if d else b''\n"
                                 "    s = lambda v: (v or '').strip()\n"
                                 "    print(int(r.x_numero or 0), s(r.x_tip_dest), int(r.x_num_dest or 0), s(r.x_asunto),"
                                 " s(r.x_usuario), s(r.x_tarea), s(r.x_status), len(s(r.x_hora_i)),"
                                 " s(r.x_hora_i) == s(r.x_hora_r) != '', r.x_fecha_r == r.x_fecha_i, repr(d))\n"
                                 "t.close()\n";
        int st = 0;
        // Python's error output is joined to the result, so a failing script shows up in the
        // comparison of the caller.
        return RunCmd("/usr/bin/python3 " + script + " 2>&1", &st);
    }
    std::string root_;
    // Set only once the connections are open, so that TearDown frees them only then.
    bool opened_ = false;
    std::unique_ptr<TZQ7Taula> log_;
};

TEST_F(CrmLogEntries, WrittenInTheBranchsRangeCrosscheck) {
    // Branch 1 must continue from 1000005 with 1000006 and 1000007. The 2000001 is the highest
    // number in the table but lies outside the branch's range, so it must not count.
    MakeLog("1000005, 2000001");
    // Append mode creates the memo file if this name does not exist and leaves the content alone
    // if it does.
    std::ofstream(root_ + "/WBCRM01.FPT", std::ios::app);
    // The number has leading blanks and is read back as 42. Medium 1 is written as Fax, and the
    // address loses its hyphen and blank but keeps the comma: 9155512,34.
    TCrmEntry e{"WBCLI", "  42", "Oferta de enero", "Ferreteria Soler", "Ana", "91-555 12,34", 1};
    std::string reason;
    EXPECT_EQ(WriteCrmEntry(*log_, nullptr, root_ + "/WBCRM01.FPT", 1, e, root_ + "/FX_0001.SPL", reason),
              TCrmLogResult::Written)
        << reason;
    // The other prefix turns the recipient kind from C to P. Medium 0 is written as eMail, with
    // the address unchanged; company and person stay from the first entry.
    e.TablePrefix = "WBPRO";
    e.Number = "7";
    e.Medium = 0;
    e.Address = "compras@example.com";
    e.Subject = "Pedido";
    EXPECT_EQ(WriteCrmEntry(*log_, nullptr, root_ + "/WBCRM01.FPT", 1, e, root_ + "/FX_0001.SPL", reason),
              TCrmLogResult::Written)
        << reason;
    // Closed before Python opens the same file.
    log_->Close();
    // This is the text Python's repr prints for the spool bytes, not the bytes themselves. For the
    // same reason each single backslash of the header's closing tags appears doubled in the
    // expected rows.
    const std::string spool = "ZQ7SPL\\x1a\\xec\\x00fin";
    EXPECT_EQ(ReadBack(),
              "1000005  0 anterior    0 False True b''\n"
              "2000001  0 anterior    0 False True b''\n"
              "1000006 C 42 Oferta de enero M O R 4 True True b'<DefDatSpl1.0><EmpresaDst>Ferreteria Soler<\\\\EmpresaDst>"
              "<PersonaDst>Ana<\\\\PersonaDst><MedioEnvio>Fax<\\\\MedioEnvio><eMailFax>9155512,34<\\\\eMailFax>"
              "<\\\\DefDatSpl1.0>" + spool + "'\n"
              "1000007 P 7 Pedido M O R 4 True True b'<DefDatSpl1.0><EmpresaDst>Ferreteria Soler<\\\\EmpresaDst>"
              "<PersonaDst>Ana<\\\\PersonaDst><MedioEnvio>eMail<\\\\MedioEnvio><eMailFax>compras@example.com"
              "<\\\\eMailFax><\\\\DefDatSpl1.0>" + spool + "'\n");
}

// What leaves no entry, and says why when the entry should have been written.
TEST_F(CrmLogEntries, NothingWrittenTable) {
    // 999999 is the last number of branch 0, which makes the "used up" case fail. Branch 1 still
    // has room, so the other cases stop for their own cause.
    MakeLog("999999");
    const std::string memo = root_ + "/WBCRM01.FPT";
    struct Case {
        std::string Prefix, Number, Memo, Spool;
        int Branch;
        TCrmLogResult Want;
        std::string Reason;
    } cases[] = {
        {"VLEMP", "42", memo, root_ + "/FX_0001.SPL", 1, TCrmLogResult::NotLogged, ""},
        {"WBCLI", "0", memo, root_ + "/FX_0001.SPL", 1, TCrmLogResult::NotLogged, ""},
        {"WBCLI", "42", root_ + "/NOHAY.FPT", root_ + "/FX_0001.SPL", 1, TCrmLogResult::Failed, "memo file"},
        {"WBCLI", "42", memo, root_ + "/NOHAY.SPL", 1, TCrmLogResult::Failed, "spool file"},
        {"WBCLI", "42", memo, root_ + "/FX_0001.SPL", 0, TCrmLogResult::Failed, "used up"},
    };
    for (const Case& c : cases) {
        TCrmEntry e{c.Prefix, c.Number, "Asunto", "Empresa", "Persona", "a@example.com", 0};
        std::string reason;
        EXPECT_EQ(WriteCrmEntry(*log_, nullptr, c.Memo, c.Branch, e, c.Spool, reason), c.Want) << c.Prefix << c.Number;
        // An empty expected reason is found in any string, so the next check is the one that
        // requires no reason for NotLogged.
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        EXPECT_EQ(c.Reason.empty(), reason.empty()) << reason;
    }
    log_->Close();
    // The single original row shows that none of the cases appended anything, not even a partial
    // entry.
    EXPECT_EQ(ReadBack(), "999999  0 anterior    0 False True b''\n");
}

// Entries written whole by python3-dbf (the detail deflated by Python's zlib
// and escaped for the memo): each one's print names the recipient of its
// header, the entry's user, time and subject, and the spool file written out
// is the bytes after the header.
TEST_F(CrmLogEntries, EntryPrintedFromItsDetailTable) {
    MakeLog("");
    // Python appends to the file while the table is closed; the same object is opened again below.
    log_->Close();
    const std::string script = root_ + "/entries.py";
    // EC is escaped before 1A. The other way round, 1A would become EC 01 and its EC would be
    // escaped again, giving EC 02 01. The spool is 11 bytes of signature and 200 runs of all 256
    // byte values, 51211 in total. The last row inflates properly but has no header.
    std::ofstream(script) << "import dbf, zlib, datetime\n"
                             "t = dbf.Table('" << root_ << "/WBCRM01.DBF')\n"
                             "t.open(dbf.READ_WRITE)\n"
                             "def head(c, p, m, a):\n"
                             "    return ('<DefDatSpl1.0><EmpresaDst>%s<\\\\EmpresaDst><PersonaDst>%s<\\\\PersonaDst>'\n"
                             "            '<MedioEnvio>%s<\\\\MedioEnvio><eMailFax>%s<\\\\eMailFax><\\\\DefDatSpl1.0>'"
                             " % (c, p, m, a)).encode('cp1252')\n"
                             "spool = b'ZADERIZE2.0' + bytes(range(256)) * 200\n"
                             "rows = [(1000001, head('Ferreter\\xeda Soler', 'Ana', 'Fax', '915551234'), 'Oferta'),\n"
                             "        (1000002, head('Compras SA', 'Luis', 'eMail', 'luis@compras.test'), 'Pedido'),\n"
                             "        (1000003, head('Gamma SL', 'Eva', 'carta', ''), 'Carta'),\n"
                             "        (1000004, b'sin cabecera', 'Roto')]\n"
                             "for n, h, subject in rows:\n"
                             "    d = zlib.compress(h + spool)\n"
                             "    d = d.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
                             "    t.append({'x_numero': n, 'x_fecha_i': datetime.date(2026, 12, 15), 'x_hora_i': '0930',"
                             " 'x_usuario': 'M', 'x_asunto': subject, 'x_detalle': d})\n"
                             "t.close()\n"
                             "open('" << root_ << "/spool.bin', 'wb').write(spool)\n";
    int st = 0;
    const std::string made = RunCmd("/usr/bin/python3 " + script + " 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    std::ifstream in(root_ + "/spool.bin", std::ios::binary);
    const std::string spool{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The rows carry user M, the letter SetUp gave the current user, so this name is expected as
    // the sender.
    ZQ7GLOB->UserName = "Marta";
    log_->OpenWithRetry();
    // In the same order as the rows of the script, since the loop steps through both together. A
    // medium other than Fax or eMail, here "carta", gives 2; the row without a header gives 0 and
    // blank fields. The company literal is split because C++ would otherwise read the following
    // "a" as part of the hex escape.
    struct Want {
        std::string Company, Person, Address, Subject;
        int Medium;
        bool WithSpool;
    } wants[] = {
        {"Ferreter\xED" "a Soler", "Ana", "915551234", "Oferta", 1, true},
        {"Compras SA", "Luis", "luis@compras.test", "Pedido", 0, true},
        {"Gamma SL", "Eva", "", "Carta", 2, true},
        {"", "", "", "Roto", 0, false},
    };
    log_->First();
    for (const Want& w : wants) {
        ASSERT_FALSE(log_->Eof());
        const std::string file = root_ + "/out.spl";
        const TSpoolPrintRequest q = LogEntryPrintRequest(*log_, file, 10);
        EXPECT_EQ(q.SpoolFile, "*" + file);
        EXPECT_EQ(q.Destination, 10);
        EXPECT_EQ(q.Company, w.Company);
        EXPECT_EQ(q.Person, w.Person);
        EXPECT_EQ(q.Address, w.Address);
        EXPECT_EQ(q.Medium, w.Medium) << w.Subject;
        EXPECT_EQ(q.Subject, w.Subject);
        EXPECT_EQ(q.SenderName, "Marta");
        // The entry's date and hour joined: 20261215 and 0930.
        EXPECT_EQ(q.SentAt, "202612150930");
        std::ifstream got(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(got), std::istreambuf_iterator<char>()};
        // Compared as a bool so that a failure prints the size and not 51211 binary bytes.
        EXPECT_EQ(bytes == spool, w.WithSpool) << w.Subject << ": " << bytes.size() << " bytes";
        // Each row uses the same file name, so this also shows that the spool of the row before is
        // not left behind.
        if (!w.WithSpool) EXPECT_TRUE(bytes.empty());
        log_->Next();
    }
}

TEST(CrmDetailTags, TagValuesTable) {
    // Closing tags use a backslash. An empty tag, a tag without its closing and an absent tag all
    // give an empty string.
    const std::string text = "<A>uno<\\A><B><\\B><C>sin cierre";
    const struct { const char* Name; const char* Want; } cases[] = {
        {"A", "uno"}, {"B", ""}, {"C", ""}, {"D", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractTagValue(c.Name, text), c.Want) << c.Name;
}

}  // namespace
