#include "sqldb/ZQ8BDDriver.h"

#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8BDDriverMySQL.h"

namespace {

// Lives to the end of the program, as the application object's component would.
std::unique_ptr<TZQ8WaitCursor>& WaitCursorSlot() {
    static std::unique_ptr<TZQ8WaitCursor> cursor;
    return cursor;
}

}  // namespace

TZQ8WaitCursor* ZQ8SharedWaitCursor() { return WaitCursorSlot().get(); }

tZQ8BD_Driver::tZQ8BD_Driver() {
    if (!WaitCursorSlot()) WaitCursorSlot() = std::make_unique<TZQ8WaitCursor>();
}

tZQ8BD_Driver::~tZQ8BD_Driver() = default;

std::unique_ptr<tZQ8BD_Driver> CreateZQ8Driver(uint8_t EngineCode) {
    switch (EngineCode) {
    case 0: return std::make_unique<tZQ8BD_DriverFireBird>();
    case 1: return std::make_unique<tZQ8BD_DriverMySQL>();
    default: return nullptr;
    }
}
