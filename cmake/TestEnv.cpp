// Linked into every test program: the folders tests look for, unless the
// environment already names them (ctest cannot pass two variables through
// discovered tests reliably).
#include <clocale>
#include <cstdlib>

namespace {
const int testEnvironment = [] {
    setenv("ZQ_TEST_DATA", ZQ_TEST_DATA_PATH, 0);
    setenv("ZQ_BIN_DIR", ZQ_BIN_DIR_PATH, 0);
    // The program runs with the user's locale (Qt sets it from the environment);
    // so do the tests, so a Spanish desktop's decimal comma meets every data path.
    std::setlocale(LC_ALL, "");
    return 0;
}();
}
