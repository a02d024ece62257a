// platform/rtl/KeptThreads.h: threads kept for short background work.
#pragma once

#include <functional>
#include <future>

// Runs Work on a thread kept for such work, started the first time none is
// free: starting a thread costs its stack's and heap's first pages, up to
// milliseconds on a virtual machine, and a batch run starts one for every
// step that reads or sends alongside. The future ends with Work and carries
// its exception. A kept thread waits for the next work until the process
// ends; a forked child starts its own.
std::future<void> RunOnKeptThread(std::function<void()> Work);
