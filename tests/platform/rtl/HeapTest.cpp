#include "platform/rtl/Heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

namespace {

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// Touches Bytes of a new block page by page; the page faults it took.
long FaultsOfTouching(std::size_t Bytes) {
    const long before = MinorFaults();
    char* block = static_cast<char*>(std::malloc(Bytes));
    for (std::size_t at = 0; at < Bytes; at += 4096) block[at] = 1;
    const long faults = MinorFaults() - before;
    std::free(block);
    return faults;
}

// Memory reserved once is there for the blocks that follow, and a freed
// block stays for the next one: no page is taken from the system twice.
// (Each test runs in a process of its own, so the reserve is this test's.)
TEST(Heap, ReservedMemoryIsTakenOnceAndKept) {
    constexpr std::size_t kBlock = 8 << 20;   // 2,048 pages
    ReserveHeap(3 * kBlock);
    EXPECT_LT(FaultsOfTouching(kBlock), 200) << "a block within the reserve takes its pages again";
    EXPECT_LT(FaultsOfTouching(2 * kBlock), 200);
    EXPECT_LT(FaultsOfTouching(kBlock), 200) << "a freed block went back to the system";
}

}  // namespace
