#include "sqldb/ZQ8BDDriver.h"

#include "sqldb/ZQ8BDDriverFireBird.h"

namespace {

// Lives to the end of the program, as the application object's component would.
std::unique_ptr<TZQ8WaitCursor>& WaitCursorSlot() {
    static std::unique_ptr<TZQ8WaitCursor> cursor;
    return cursor;
}

TZQ8DriverMaker& MySQLMaker() {
    static TZQ8DriverMaker maker = nullptr;
    return maker;
}

}  // namespace

TZQ8WaitCursor* ZQ8SharedWaitCursor() { return WaitCursorSlot().get(); }

tZQ8BD_Driver::tZQ8BD_Driver() {
    if (!WaitCursorSlot()) WaitCursorSlot() = std::make_unique<TZQ8WaitCursor>();
}

tZQ8BD_Driver::~tZQ8BD_Driver() = default;

void SetZQ8MySQLDriverMaker(TZQ8DriverMaker maker) { MySQLMaker() = maker; }

std::unique_ptr<tZQ8BD_Driver> CreateZQ8Driver(uint8_t EngineCode) {
    switch (EngineCode) {
    case 0: return std::make_unique<tZQ8BD_DriverFireBird>();
    case 1: return MySQLMaker() ? MySQLMaker()() : nullptr;
    default: return nullptr;
    }
}
