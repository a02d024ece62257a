#pragma once
// The main window's area for child windows (fsMDIChild): told when one is
// shown or hidden. Without it child windows are windows of their own.
#include <functional>

class TCustomForm;
extern std::function<void(TCustomForm* Child, bool Shown)> MDIChildHost;
