#include <cstdlib>

// Windows are made on Qt's offscreen platform unless a display is chosen.
namespace {
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();
}
