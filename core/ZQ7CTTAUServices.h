// core/ZQ7CTTAUServices.h: what the table-control component of ZQ7CTTAU asks
// of the table layer, declared in the core's logic so that the table layer
// (xbase) fills it at start-up without including the component's window unit.
#pragma once

#include <functional>

class TComponent;

// The table layer's part, installed by the program: which components are the
// framework's tables and how one is opened by its own name and closed.
struct TZQ7TableControlServices {
    std::function<bool(TComponent* Component)> IsTable;
    std::function<bool(TComponent* Table)> IsOpen;
    std::function<void(TComponent* Table)> OpenByOwnName;
    std::function<void(TComponent* Table)> Close;
    // The maintenance layer's part (optional): a button bar's search table
    // opened and closed, a data grid's search closed; each answers whether
    // Component was one of its kind.
    std::function<bool(TComponent* Component)> OpenBarSearch;
    std::function<bool(TComponent* Component)> CloseBarSearch;
    std::function<bool(TComponent* Component)> CloseGridSearch;
};
extern TZQ7TableControlServices TableControlServices;
