// The correspondence window's library of letters: who sees and changes which
// document, new documents, renames and deletions under the working-copy lock,
// the user's library root and the search over the folders. The letters stand
// for a user's files and are written by pandoc.
#include <sys/stat.h>

#include "correspondence/DocumentLibrary.h"
#include "platform/rtl/Streams.h"
#include "richtext/ZQ7WP.h"
#include "tests/correspondence/SpoolFixture.h"

namespace {

class DocumentLibraryTest : public SpoolFixture {
 protected:
  void SetUp() override {
    SpoolFixture::SetUp();
    DocumentLibraryHooks.WriteEmptyA4 = [](const std::string& Path) {
      TZQ7WPRichText doc;
      doc.Page.SetDefaults();
      TMemoryStream s;
      doc.SaveToStream(s);
      TFileStream f(Path, fmCreate);
      f.Write(s.Memory(), s.Size());
      return true;
    };
    DocumentLibraryHooks.ReadText = [](const std::string& Path, std::string& Text) {
      TZQ7WPRichText doc;
      if (!doc.LoadFromFile(Path, true, "")) return false;
      Text = doc.Text();
      return true;
    };
  }
  void TearDown() override {
    DocumentLibraryHooks = TDocumentLibraryHooks();
    SpoolFixture::TearDown();
  }
  std::string Lib(const std::string& Rel = "") const { return root_ + "/C/KORVO/CARTAS/" + Rel; }
  // A letter written by pandoc from Text.
  void Letter(const std::string& Rel, const std::string& Text) {
    ForceDirectories(ExtractFilePath(Lib(Rel)));
    std::ofstream(root_ + "/in.md") << Text << "\n";
    int st = -1;
    const std::string out = RunCmd("pandoc -s -t rtf '" + root_ + "/in.md' -o '" + Lib(Rel) + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
  }
  bool Exists(const std::string& Rel) const { return access(Lib(Rel).c_str(), F_OK) == 0; }
  const std::string folder_ = "C:\\KORVO\\CARTAS\\";
};

struct ListingCase {
  char User;
  bool Supervisor;
  const char* Listed;    // the base names the list shows, sorted, with "+" after those the user may change
};

}  // namespace

TEST_F(DocumentLibraryTest, WhoSeesAndChangesWhichDocument) {
  for (const char* n : {"CARTA.RTF", "B!OFERTA.RTF", "B_PRIVADA.RTF", "Z_MIA.RTF", "Z!NOTA.RTF"}) Letter(n, "Texto");
  Letter("NOTAS.TXT", "no es una carta");
  const ListingCase cases[] = {
      {'Z', false, "B!OFERTA CARTA+ Z!NOTA+ Z_MIA+"},
      {'B', false, "B!OFERTA+ B_PRIVADA+ CARTA+ Z!NOTA"},
      {'X', true, "B!OFERTA+ B_PRIVADA+ CARTA+ Z!NOTA+ Z_MIA+"},
      {'Q', false, "B!OFERTA CARTA+ Z!NOTA"},
  };
  for (const ListingCase& c : cases) {
    std::vector<std::string> names;
    for (const TLibraryDocument& d : ListDocuments(folder_, c.User, c.Supervisor))
      names.push_back(d.BaseName() + (MayEditDocument(d.BaseName(), c.User, c.Supervisor) ? "+" : ""));
    std::sort(names.begin(), names.end());
    std::string got;
    for (const std::string& n : names) got += (got.empty() ? "" : " ") + n;
    EXPECT_EQ(got, c.Listed) << "user " << c.User;
  }
  // the prefix and the name apart, and the file's date
  for (const TLibraryDocument& d : ListDocuments(folder_, 'X', true)) {
    if (d.Name != "OFERTA") continue;
    EXPECT_EQ(d.Prefix, "B!");
    EXPECT_GT(d.Date, 40000.0);
  }
  // the blank row, the new document, is anybody's
  EXPECT_TRUE(MayEditDocument("", 'Z', false));
}

TEST_F(DocumentLibraryTest, NamesAndAccessPrefixes) {
  const struct {
    const char* Name;
    bool Valid;
  } names[] = {{"Oferta verano", true}, {"A!OFERTA", false}, {"A_OFERTA", false}, {"CARTA.2", false},
               {"   ", false},          {"a/b", false},      {"a\\b", false},     {"que?", false},
               {"x*", false},           {"a:b", false},      {"\"x\"", false},    {"a<b>", false},
               {"a|b", false},          {" Carta ", true},   {"_CARTA", true}};
  for (const auto& n : names) EXPECT_EQ(IsValidDocumentName(n.Name), n.Valid) << n.Name;
  EXPECT_EQ(ComposedDocumentName(" Oferta ", 0, 'Z'), "Oferta");
  EXPECT_EQ(ComposedDocumentName("Oferta", 1, 'Z'), "Z!Oferta");
  EXPECT_EQ(ComposedDocumentName("Oferta", 2, 'Z'), "Z_Oferta");
  EXPECT_EQ(StripAccessPrefix("Z_Oferta"), "Oferta");
  EXPECT_EQ(StripAccessPrefix("Oferta"), "Oferta");
  EXPECT_EQ(AccessPrefixOf("Z!Oferta"), "Z!");
  EXPECT_EQ(AccessPrefixOf("Oferta"), "");
  EXPECT_EQ(DocumentAccessOf("Z!Oferta"), 1);
  EXPECT_EQ(DocumentAccessOf("Z_Oferta"), 2);
  EXPECT_EQ(DocumentAccessOf("Oferta"), 0);
}

TEST_F(DocumentLibraryTest, NewDocumentIsAnEmptyA4DatedAtNoon) {
  ForceDirectories(Lib());
  std::string base;
  const TDateTime date = EncodeDate(2026, 3, 9);
  ASSERT_EQ(CreateLibraryDocument(folder_, "Oferta", 2, date, 'Z', base), 0);
  EXPECT_EQ(base, "Z_Oferta");
  ASSERT_TRUE(Exists("Z_Oferta.RTF"));
  // pandoc reads it as a document without text
  int st = -1;
  const std::string text = RunCmd("pandoc -f rtf -t plain '" + Lib("Z_Oferta.RTF") + "' 2>&1", &st);
  EXPECT_EQ(st, 0) << text;
  EXPECT_EQ(Trim(text), "");
  struct stat s {};
  ASSERT_EQ(stat(Lib("Z_Oferta.RTF").c_str(), &s), 0);
  struct tm t {};
  localtime_r(&s.st_mtime, &t);
  EXPECT_EQ(t.tm_year + 1900, 2026);
  EXPECT_EQ(t.tm_mon + 1, 3);
  EXPECT_EQ(t.tm_mday, 9);
  EXPECT_EQ(t.tm_hour, 12);
  // a second of that name, and names the dialog refuses
  EXPECT_EQ(CreateLibraryDocument(folder_, "Oferta", 2, date, 'Z', base), 1385);
  EXPECT_EQ(CreateLibraryDocument(folder_, "Z_Oferta", 0, date, 'Z', base), 1384);
  EXPECT_EQ(CreateLibraryDocument(folder_, "Oferta.rtf", 0, date, 'Z', base), 1384);
  EXPECT_EQ(base, "");
}

TEST_F(DocumentLibraryTest, RenameAndDeleteKeepOutOfADocumentOpenInTheEditor) {
  Letter("CARTA.RTF", "Texto de la carta");
  Letter("OTRA.RTF", "Otra");
  // only the access changes: the file takes the private prefix
  ASSERT_EQ(RenameLibraryDocument(folder_, "CARTA", "CARTA", 2, EncodeDate(2026, 5, 4), 'Z'), 0);
  EXPECT_TRUE(Exists("Z_CARTA.RTF"));
  EXPECT_FALSE(Exists("CARTA.RTF"));
  EXPECT_EQ(RenameLibraryDocument(folder_, "Z_CARTA", "OTRA", 0, EncodeDate(2026, 5, 4), 'Z'), 1385);
  EXPECT_EQ(RenameLibraryDocument(folder_, "Z_CARTA", "MAL.RTF", 0, EncodeDate(2026, 5, 4), 'Z'), 1384);

  // the editor holds the working copy
  std::unique_ptr<TZQ7Taula> lock;
  ASSERT_TRUE(CreateWorkCopyLock("Z_CARTA", folder_, lock));
  EXPECT_TRUE(Exists("~$Z_CARTA.DBF"));
  EXPECT_TRUE(WorkCopyInUse("Z_CARTA", folder_));
  EXPECT_FALSE(WorkCopyInUse("OTRA", folder_));
  // a second editor does not get it
  std::unique_ptr<TZQ7Taula> second;
  EXPECT_FALSE(CreateWorkCopyLock("Z_CARTA", folder_, second));
  EXPECT_EQ(RenameLibraryDocument(folder_, "Z_CARTA", "NUEVA", 0, EncodeDate(2026, 5, 4), 'Z'), 1442);
  EXPECT_EQ(DeleteLibraryDocument(folder_, "Z_CARTA"), 1441);
  EXPECT_TRUE(Exists("Z_CARTA.RTF"));
  // the lock file itself is read by Perl's XBase: one field V_USUARIO C(1)
  REQUIRE_PERL_XBASE();
  std::ofstream(root_ + "/r.pl") << kPerlReader;
  int st = -1;
  const std::string fields = RunCmd("perl " + root_ + "/r.pl '" + Lib("~$Z_CARTA.DBF") + "' 2>&1", &st);
  EXPECT_EQ(st, 0) << fields;
  EXPECT_EQ(fields.substr(0, fields.find('\n')), "V_USUARIO:C:1:0");

  DeleteWorkCopyLock(lock);
  EXPECT_FALSE(Exists("~$Z_CARTA.DBF"));
  EXPECT_FALSE(WorkCopyInUse("Z_CARTA", folder_));
  // a lock file that an ended editor left behind is no lock
  std::ofstream(Lib("~$OTRA.DBF")) << "";
  EXPECT_EQ(RenameLibraryDocument(folder_, "Z_CARTA", "NUEVA", 0, EncodeDate(2026, 5, 4), 'Z'), 0);
  EXPECT_EQ(DeleteLibraryDocument(folder_, "NUEVA"), 0);
  EXPECT_FALSE(Exists("NUEVA.RTF"));
  EXPECT_EQ(DeleteLibraryDocument(folder_, "NUEVA"), 1441) << "a document that is not there was deleted";
}

TEST_F(DocumentLibraryTest, LibraryRootOfTheUser) {
  // without the user's file: the data root's drive and \KORVO
  EXPECT_EQ(ReadLibraryRoot("G:\\KORVO\\", 'Z'), "G:\\KORVO");
  ASSERT_TRUE(WriteLibraryRoot("C:\\KORVO\\", 'Z', "C:\\KORVO\\CARTAS\\"));
  std::ifstream f(root_ + "/C/KORVO/ZQ7CORZ.TXT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "C:\\KORVO\\CARTAS\\");
  EXPECT_EQ(ReadLibraryRoot("C:\\KORVO\\", 'Z'), "C:\\KORVO\\CARTAS\\");
  // written by another program: read up to the line end, at most 500 bytes
  std::ofstream(root_ + "/C/KORVO/ZQ7CORB.TXT", std::ios::binary) << "C:\\KORVO\\B\r\nresto";
  EXPECT_EQ(ReadLibraryRoot("C:\\KORVO\\", 'B'), "C:\\KORVO\\B");
  std::ofstream(root_ + "/C/KORVO/ZQ7CORQ.TXT", std::ios::binary) << std::string(600, 'Q');
  EXPECT_EQ(ReadLibraryRoot("C:\\KORVO\\", 'Q'), std::string(500, 'Q'));
}

TEST_F(DocumentLibraryTest, SearchWalksSubfoldersDepthFirstAndReadsContents) {
  Letter("OFERTA1.RTF", "Primera oferta");
  Letter("B/OFERTA3.RTF", "Tercera");
  Letter("A/OFERTA2.RTF", "Segunda");
  Letter("A/Z/OFERTA9.RTF", "Novena");
  Letter("OTRO.RTF", "El precio de verano sube en julio");
  Letter("A/B_OFERTA5.RTF", "privada de B");
  TDocumentSearch s;
  s.Start(folder_, "oferta", false, true, 'Z', false);
  std::vector<std::string> found;
  std::string f;
  while (s.Next(f) == TDocumentSearch::Found) found.push_back(f.substr(folder_.size()));
  const std::vector<std::string> want = {"OFERTA1.RTF", "A\\OFERTA2.RTF", "A\\Z\\OFERTA9.RTF", "B\\OFERTA3.RTF"};
  EXPECT_EQ(found, want);
  // at the end the last found stays, stepping back walks the found ones
  EXPECT_EQ(s.Next(f), TDocumentSearch::NoMore);
  EXPECT_EQ(f, folder_ + "B\\OFERTA3.RTF");
  EXPECT_EQ(s.Previous(f), TDocumentSearch::Found);
  EXPECT_EQ(f, folder_ + "A\\Z\\OFERTA9.RTF");
  EXPECT_EQ(s.Next(f), TDocumentSearch::Found);
  EXPECT_EQ(f, folder_ + "B\\OFERTA3.RTF");

  // without subfolders, by content with a wildcard, in any case
  s.Start(folder_, "VERANO*julio", true, false, 'Z', false);
  ASSERT_EQ(s.Next(f), TDocumentSearch::Found);
  EXPECT_EQ(f, folder_ + "OTRO.RTF");
  EXPECT_EQ(s.Next(f), TDocumentSearch::NoMore);
  s.Start(folder_, "julio*verano", true, true, 'Z', false);
  EXPECT_EQ(s.Next(f), TDocumentSearch::NothingFound);
  // the supervisor finds the private one; a cancel stops the walk
  s.Start(folder_, "OFERTA5", false, true, 'X', true);
  ASSERT_EQ(s.Next(f), TDocumentSearch::Found);
  EXPECT_EQ(f, folder_ + "A\\B_OFERTA5.RTF");
  s.Start(folder_, "OFERTA", false, true, 'Z', false);
  s.Cancelled = [] { return true; };
  EXPECT_EQ(s.Next(f), TDocumentSearch::Stopped);
}
