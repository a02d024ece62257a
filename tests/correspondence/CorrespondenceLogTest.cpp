// The correspondence log: entry numbers by branch, the branch read from the
// data-communication file (written here by Python from its description) or
// from TRCRMCMU.CNF (read and written beside Python's xml module), and an
// entry's detail decompressed by Python's zlib.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "correspondence/ZQ7COCRM.h"
#include "tests/RunCommand.h"
#include "tests/correspondence/MailServerFixture.h"

namespace {

// mkdtemp writes the final name over the X's, so it needs a writable array and not a literal. The
// slash at the end lets callers append a file name directly; they also remove the folder
// themselves.
std::string NewFolder() {
  char t[] = "/tmp/zq-crm-XXXXXX";
  return std::string(mkdtemp(t)) + "/";
}

// A data-communication file: 0x80, a filler character, the text xor the key, a zero byte.
void WriteCmu(const std::string& Path, const std::string& Text) {
  // The text travels in a file of its own, so its line breaks and quotes never pass through the
  // shell. It must not contain the key's own byte: xor would turn that into zero, the byte that
  // ends the body. The "rest" after the zero is there to be ignored by the reader.
  const std::string py = Path + ".py";
  std::ofstream(py) << "import sys\n"
                       "text = open(sys.argv[2], 'rb').read()\n"
                       "body = bytes([0x21]) + bytes(b ^ " << int(CmuKey) << " for b in text)\n"
                       "open(sys.argv[1], 'wb').write(bytes([0x80]) + body + b'\\0' + b'rest')\n";
  // Binary, so that the \r\n pairs arrive as they are.
  std::ofstream(Path + ".txt", std::ios::binary) << Text;
  int st = -1;
  const std::string out = RunCmd("/usr/bin/python3 " + py + " '" + Path + "' '" + Path + ".txt' 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  // Both helpers go, so the folder handed to ReadCrmBranch holds nothing but the CMU file.
  std::remove(py.c_str());
  std::remove((Path + ".txt").c_str());
}

}  // namespace

// Each branch numbers within its own million: branch 1 runs from 1000001 to 1999999, branch 0 from
// 1 to 999999. The next number is the highest of that range plus one, whatever the others hold, so
// branch 1 with 1000005 and 2000001 gets 1000006, and branch 2 with 5 and 3000001 starts at
// 2000001. When the last number is taken the function returns false instead of running into the
// next branch's range.
TEST(CorrespondenceLog, EntryNumbersByBranch) {
  struct Case {
    int Branch;
    std::vector<int32_t> Numbers;
    bool Given;
    int32_t Number;
  } cases[] = {
      {3, {}, true, 3000001},
      {3, {3000001}, true, 3000002},
      {1, {1000005, 2000001}, true, 1000006},
      {0, {}, true, 1},
      {0, {5, 7}, true, 8},
      {0, {999999}, false, 0},
      {0, {999999, 1000003}, false, 0},
      {2, {5, 1000004}, true, 2000001},
      {2, {5, 3000001}, true, 2000001},
      {2, {2000010, 3000001}, true, 2000011},
      {1, {1999999}, false, 0},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(NextCrmNumberIn(c.Branch, c.Numbers, n), c.Given) << c.Branch;
    // Without a number given, n is not looked at: its value then is no part of the contract.
    if (c.Given) {
      EXPECT_EQ(n, c.Number) << c.Branch;
    }
  }
}

// CutLine moves the text before the first separator into line and leaves the remainder, trimmed at
// both ends, in text; that is why "dos\r\n" and "  dos  " both end as "dos". Without a separator
// the whole text is the line, and a leading one gives an empty line, not the next one.
TEST(CorrespondenceLog, CutLineTable) {
  struct Case {
    const char *Text, *Separator, *Line, *Rest;
  } cases[] = {
      {"uno\r\ndos\r\n", "\r\n", "uno", "dos"},
      {"uno\r\n  dos  ", "\r\n", "uno", "dos"},
      {"solo", "\r\n", "solo", ""},
      {"", "\r\n", "", ""},
      {"\r\nsegunda", "\r\n", "", "segunda"},
  };
  for (const Case& c : cases) {
    std::string text = c.Text, line;
    CutLine(text, c.Separator, line);
    EXPECT_EQ(line, c.Line) << c.Text;
    EXPECT_EQ(text, c.Rest) << c.Text;
  }
}

TEST(CorrespondenceLog, BranchFromTheDataCommunicationFile) {
  // With no #CRM_SUCURSAL line the number comes from the file's name, so TRGEN4.CMU gives 4. Where
  // the line exists it wins over the name, written with "=" or just a space. Only the first row
  // counts as exchanged: its WBCRM line lists X_USUARIO besides X_NUMERO.
  struct Case {
    const char* Name;
    const char* Text;
    int Number;
    bool Exchanged;
  } cases[] = {
      {"TRGEN4.CMU", "TRGEN\r\n#VERSION=1\r\n\r\nWBCRM X_NUMERO X_USUARIO\r\nWBCLI\r\n", 4, true},
      {"TRGEN4.CMU", "TRGEN\r\n#VERSION=1\r\n#CRM_SUCURSAL= 7\r\n\r\nWBCRM X_NUMERO\r\n", 7, false},
      {"TRGEN9.CMU", "TRGEN\r\n#CRM_SUCURSAL 12\r\n#OTRO\r\nWBCLI\r\n", 12, false},
  };
  for (const Case& c : cases) {
    // Fresh folders for each row, since the call leaves a TRCRMCMU.CNF in the data folder that the
    // next row could otherwise read.
    const std::string program = NewFolder(), data = NewFolder();
    WriteCmu(program + c.Name, c.Text);
    const TCrmBranch b = ReadCrmBranch(program, data);
    EXPECT_TRUE(b.Found) << c.Text;
    EXPECT_EQ(b.Number, c.Number) << c.Text;
    EXPECT_EQ(b.LogExchanged, c.Exchanged) << c.Text;
    // later runs find it without the CMU file: Python's xml reads the same number
    int st = -1;
    // The root and one of its children share the name CRM_SUCURSAL; find looks only among the
    // children, so it returns the number and not the root.
    const std::string read = RunCmd("/usr/bin/python3 -c \"import xml.etree.ElementTree as E; r=E.parse('" + data +
                                        "TRCRMCMU.CNF').getroot(); print(r.tag, r.find('VERSION').text, "
                                        "r.find('CRM_SUCURSAL').text)\" 2>&1",
                                    &st);
    EXPECT_EQ(read, "CRM_SUCURSAL 000001 " + std::to_string(c.Number) + "\n") << read;
    std::filesystem::remove_all(program);
    std::filesystem::remove_all(data);
  }
  // a file that is not the writer's counts as empty
  EXPECT_EQ(CmuText("plain text"), "");
}

TEST(CorrespondenceLog, BranchFromTheConfigurationFileTable) {
  // A wrong version or root name means the file is not accepted at all. A number out of range,
  // 150, is different: the file counts as found but the branch is 0.
  struct Case {
    const char* Xml;
    bool Found;
    int Number;
  } cases[] = {
      {"<CRM_SUCURSAL><VERSION>000001</VERSION><CRM_SUCURSAL>5</CRM_SUCURSAL></CRM_SUCURSAL>", true, 5},
      {"<CRM_SUCURSAL><VERSION>000001</VERSION><CRM_SUCURSAL>150</CRM_SUCURSAL></CRM_SUCURSAL>", true, 0},
      {"<CRM_SUCURSAL><VERSION>000002</VERSION><CRM_SUCURSAL>5</CRM_SUCURSAL></CRM_SUCURSAL>", false, 0},
      {"<OTRO><VERSION>000001</VERSION><CRM_SUCURSAL>5</CRM_SUCURSAL></OTRO>", false, 0},
  };
  for (const Case& c : cases) {
    // The program folder stays empty, so the answer can only come from the configuration file.
    const std::string program = NewFolder(), data = NewFolder();
    // written by Python's xml module with its own declaration
    int st = -1;
    std::ofstream(data + "in.xml") << c.Xml;
    RunCmd("/usr/bin/python3 -c \"import xml.etree.ElementTree as E; E.ElementTree(E.parse('" + data +
               "in.xml').getroot()).write('" + data + "TRCRMCMU.CNF', encoding='ISO-8859-1', xml_declaration=True)\"",
           &st);
    ASSERT_EQ(st, 0);
    const TCrmBranch b = ReadCrmBranch(program, data);
    EXPECT_EQ(b.Found, c.Found) << c.Xml;
    EXPECT_EQ(b.Number, c.Number) << c.Xml;
    std::filesystem::remove_all(program);
    std::filesystem::remove_all(data);
  }
}

TEST(CorrespondenceLog, DetailHeaderAndSpoolFileCompressed) {
  // The header's address depends on the medium: an e-mail address is kept, a fax number is reduced
  // to digits and commas, so "(93) 123-45-67, 68" becomes "931234567,68", and a letter leaves it
  // empty.
  struct Case {
    int Medium;
    const char *Address, *Header;
  } cases[] = {
      {0, "ana@korvo.test",
       "<DefDatSpl1.0><EmpresaDst>Korvo SA<\\EmpresaDst><PersonaDst>Ana<\\PersonaDst><MedioEnvio>eMail<\\MedioEnvio>"
       "<eMailFax>ana@korvo.test<\\eMailFax><\\DefDatSpl1.0>"},
      {1, "(93) 123-45-67, 68",
       "<DefDatSpl1.0><EmpresaDst>Korvo SA<\\EmpresaDst><PersonaDst>Ana<\\PersonaDst><MedioEnvio>Fax<\\MedioEnvio>"
       "<eMailFax>931234567,68<\\eMailFax><\\DefDatSpl1.0>"},
      {2, "Calle Mayor 1",
       "<DefDatSpl1.0><EmpresaDst>Korvo SA<\\EmpresaDst><PersonaDst>Ana<\\PersonaDst><MedioEnvio>Carta<\\MedioEnvio>"
       "<eMailFax><\\eMailFax><\\DefDatSpl1.0>"},
  };
  for (const Case& c : cases) EXPECT_EQ(CrmDetailHeader("Korvo SA", "Ana", c.Medium, c.Address), c.Header);
  const std::string header = CrmDetailHeader("Korvo SA", "Ana", 0, "ana@korvo.test");
  // The length is given because the text has zero bytes inside; without it the string would end
  // after the 11 characters of the signature.
  const std::string spool = std::string("ZADERIZE2.0\0\0\0\0\6{\\rtf1 x}", 21);
  const std::string folder = NewFolder();
  std::ofstream(folder + "detail.z", std::ios::binary) << CrmDetail(header, spool);
  int st = -1;
  // Written through the binary buffer, as print would alter the bytes. Error output is not merged
  // in here, which keeps it out of the comparison.
  const std::string plain = RunCmd("/usr/bin/python3 -c \"import zlib,sys; sys.stdout.buffer.write(zlib.decompress(open('" +
                                       folder + "detail.z','rb').read()))\"",
                                   &st);
  EXPECT_EQ(plain, header + spool);
  // A header this long is refused with an exception, not cut short.
  EXPECT_THROW(CrmDetail(std::string(16385, 'x'), spool), std::exception);
  // the memo file's room
  EXPECT_FALSE(CrmMemoHasRoom(folder + "none.FPT"));
  std::ofstream(folder + "WBCRM01.FPT") << "x";
  EXPECT_TRUE(CrmMemoHasRoom(folder + "WBCRM01.FPT"));
  // resize_file sets the length without the test having to write two gigabytes; on file systems
  // with sparse files it takes almost no disk.
  std::filesystem::resize_file(folder + "WBCRM01.FPT", 2040109467ull);
  EXPECT_FALSE(CrmMemoHasRoom(folder + "WBCRM01.FPT"));
  std::filesystem::remove_all(folder);
}

// The match is exact, capitals included, so "wbcli" has no kind. An empty result marks a table
// whose messages are not logged, as VLEMP shows in the composer's test.
TEST(CorrespondenceLog, RecipientKindsByTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"WBCLI", "C"}, {"WBPCL", "L"}, {"WBPRO", "P"}, {"WBVEN", "V"}, {"PDUSP", "U"}, {"VLEMP", ""}, {"wbcli", ""}};
  for (const auto& c : cases) EXPECT_EQ(CrmRecipientKind(c.first), c.second) << c.first;
}
