#include "platform/rtl/Heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>

void ReserveHeap(std::size_t Bytes) {
    constexpr std::size_t kPage = 4096;
    constexpr int kLargestFromHeap = 32 << 20;
    // the free top of the heap goes back only beyond the reserve and one largest block
    mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(Bytes + kLargestFromHeap, 1u << 30)));
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    if (Bytes < 2 * kPage) return;
    void* block = std::malloc(Bytes);
    if (!block) return;
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + Bytes) & ~(kPage - 1);
    // an older kernel refuses it: the pages then come on first use, as without it
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    std::free(block);
}
