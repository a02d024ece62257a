#include "platform/rtl/KeptThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Work given one after the other needs no new thread: fifty pieces run on
// no more threads than this program ever runs at once (two, below). Its
// exception comes back through the future, and the thread that threw serves
// on.
TEST(KeptThreads, WorkInTurnNeedsNoNewThreadAndHandsBackItsException) {
    std::set<std::thread::id> served;
    for (int i = 0; i < 50; ++i) {
        std::future<void> failed = RunOnKeptThread([&served, i] {
            served.insert(std::this_thread::get_id());
            if (i % 2) throw std::runtime_error("read failed");
        });
        if (i % 2) EXPECT_THROW(failed.get(), std::runtime_error);
        else EXPECT_NO_THROW(failed.get());
    }
    EXPECT_EQ(served.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(served.size(), 2u);
}

// Work given while other work runs gets a thread of its own: two pieces that
// each wait for the other both end.
TEST(KeptThreads, WorkGivenWhileOtherRunsGetsAThreadOfItsOwn) {
    std::atomic<int> arrived{0};
    auto meet = [&] {
        ++arrived;
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (arrived.load() < 2)
            if (std::chrono::steady_clock::now() > until) throw std::runtime_error("alone");
    };
    std::future<void> a = RunOnKeptThread(meet);
    std::future<void> b = RunOnKeptThread(meet);
    EXPECT_NO_THROW(a.get());
    EXPECT_NO_THROW(b.get());
}

// A forked child has none of the parent's threads: its work gets its own.
TEST(KeptThreads, AForkedChildRunsItsWorkOnThreadsOfItsOwn) {
    RunOnKeptThread([] {}).get();   // the parent keeps a thread
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);   // work handed to a thread of the parent would never end
        int ran = 0;
        RunOnKeptThread([&] { ran = 1; }).wait();
        _exit(ran == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
