// platform/rtl/Heap.h: the heap of a long batch run.
#pragma once

#include <cstddef>

// Takes Bytes of heap memory from the system in one call and keeps what the
// program frees for the next allocations instead of handing it back. Taking
// memory page by page on first touch costs a trap per page, which on
// virtual machines that shadow the page tables is some 10 microseconds:
// tens of milliseconds for each wide batch of rows. Blocks of up to 32 MB
// come from the heap, so they reuse it too. Once per process, before the
// work; on a system without the one-call form the pages come on first use.
void ReserveHeap(std::size_t Bytes);
