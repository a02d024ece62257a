// Every language text the correspondence windows and messages ask for is in
// both built catalogues (Spanish and Catalan), so no window falls back to its
// built-in wording; the numbers are the table below and whatever numbers the
// correspondence sources ask for by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/TestDirs.h"
#include "platform/win/TextLibrary.h"

namespace {

namespace fs = std::filesystem;

std::string BinDir() {
  const char* d = std::getenv("ZQ_BIN_DIR");
  return d && *d ? std::string(d) : std::string(ZQ_BIN_DIR_DEFAULT);
}

// The numbers of the correspondence's windows, captions, hints and messages.
const unsigned kNumbers[] = {
    99,   100,  104,  105,  117,  130,  140,  143,  144,  163,  165,  166,  167,  170,  187,  246,  252,
    352,  359,  365,  366,  398,  399,  630,  633,  642,  645,  716,  718,  1200, 1210, 1211, 1300, 1312,
    1313, 1314, 1319, 1345, 1348, 1349, 1351, 1352, 1353, 1354, 1355, 1358, 1359, 1360, 1361, 1362, 1363,
    1364, 1365, 1366, 1367, 1368, 1372, 1373, 1374, 1375, 1377, 1378, 1379, 1380, 1384, 1385, 1387, 1395,
    1396, 1399, 1420, 1421, 1422, 1423, 1424, 1425, 1426, 1427, 1430, 1431, 1433, 1434, 1440, 1441, 1442,
    1444, 1445, 1450, 1451, 1452, 1453, 1454, 1455, 1456, 1458, 1459, 1487, 1488, 1489, 1492, 1493, 1494,
    1497, 1811, 1814, 1815, 1816, 1817, 1818, 1819, 1820, 1821, 1822, 1830, 3051, 3052, 3069, 3070, 12520,
};

// The literal numbers the sources pass to the text functions.
std::set<unsigned> NumbersInSources() {
  const fs::path root = fs::path(ZQ_TEST_DATA_DEFAULT).parent_path().parent_path() / "correspondence";
  std::set<unsigned> found;
  const std::regex call(R"(\b(CaptionTextOr|CorrespondenceMessage|Message)\(\s*(\d{2,5})\s*,)");
  const std::regex returned(R"(case\s+(\d{3,5}):\s*return\s+")");
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
      found.insert(static_cast<unsigned>(std::stoul((*it)[2].str())));
    for (std::sregex_iterator it(text.begin(), text.end(), returned), end; it != end; ++it)
      found.insert(static_cast<unsigned>(std::stoul((*it)[1].str())));
  }
  return found;
}

TEST(CorrespondenceTexts, EveryNumberIsInBothCatalogues) {
  TTextLibrary es, ca;
  ASSERT_TRUE(es.LoadFromFile(BinDir() + "/TRVLNG01.DLL"));
  ASSERT_TRUE(ca.LoadFromFile(BinDir() + "/TRVLNG02.DLL"));
  std::set<unsigned> numbers(std::begin(kNumbers), std::end(kNumbers));
  const std::set<unsigned> scanned = NumbersInSources();
  // the scan sees the code: most of the table comes from it
  EXPECT_GT(scanned.size(), 90u);
  numbers.insert(scanned.begin(), scanned.end());
  for (unsigned n : numbers) {
    std::string a, b;
    EXPECT_TRUE(es.Find(n, a) && !a.empty()) << n << " has no Spanish text";
    EXPECT_TRUE(ca.Find(n, b) && !b.empty()) << n << " has no Catalan text";
  }
}

// A few texts as the windows show them, in each language.
TEST(CorrespondenceTexts, KnownWordingsPerLanguage) {
  TTextLibrary es, ca;
  ASSERT_TRUE(es.LoadFromFile(BinDir() + "/TRVLNG01.DLL"));
  ASSERT_TRUE(ca.LoadFromFile(BinDir() + "/TRVLNG02.DLL"));
  struct Case {
    unsigned number;
    const char *spanish, *catalan;
  } cases[] = {
      {1345, "Lista de Env\xEDos", "Llista d'Enviaments"},
      {1319, " (%d env\xEDos)", " (%d enviaments)"},
      {1822, "Enviado/Pendiente Con&firmaci\xF3n", "Enviat/Pendent Con&firmaci\xF3"},
      {1459, "No se ha podido enviar el mensaje: faltan el servidor, el usuario o la contrase\xF1" "a.",
       "No s'ha pogut enviar el missatge: falten el servidor, l'usuari o la contrasenya."},
      {1363, "Cancelado", "Cancel\xB7lat"},
  };
  for (const Case& c : cases) {
    std::string a, b;
    es.Find(c.number, a);
    ca.Find(c.number, b);
    EXPECT_EQ(a, c.spanish) << c.number;
    EXPECT_EQ(b, c.catalan) << c.number;
  }
}

}  // namespace
