#include <cstdlib>

// Windows are made on Qt's offscreen platform: the tests need no screen.
namespace {
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();
}
