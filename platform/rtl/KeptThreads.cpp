#include "platform/rtl/KeptThreads.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

struct TWork {
    std::function<void()> Fn;
    std::promise<void> Done;
};

class TKeptThreads {
public:
    TKeptThreads() { pthread_atfork(&Prepare, &Parent, &Child); }

    ~TKeptThreads() {
        {
            std::lock_guard<std::mutex> l(lock_);
            stopping_ = true;
        }
        came_.notify_all();
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

    std::future<void> Run(std::function<void()> Fn) {
        TWork work{std::move(Fn), {}};
        std::future<void> done = work.Done.get_future();
        std::lock_guard<std::mutex> l(lock_);
        work_.push_back(std::move(work));
        // each waiting piece of work has a free thread of its own, or a new one
        if (idle_ >= work_.size()) came_.notify_one();
        else threads_.emplace_back([this] { Serve(); });
        return done;
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> l(lock_);
        ++idle_;
        for (;;) {
            came_.wait(l, [this] { return stopping_ || !work_.empty(); });
            if (work_.empty()) return;
            TWork work = std::move(work_.front());
            work_.pop_front();
            --idle_;
            l.unlock();
            std::exception_ptr error;
            try {
                work.Fn();
            } catch (...) {
                error = std::current_exception();
            }
            work.Fn = nullptr;   // what it holds goes before its end is told
            l.lock();
            // free again before the caller learns the work ended: work it
            // gives next finds this thread
            ++idle_;
            if (error) work.Done.set_exception(error);
            else work.Done.set_value();
        }
    }

    // Around fork: the child has none of the threads, and the lock may have
    // been held by one of them; it starts afresh.
    static void Prepare();
    static void Parent();
    static void Child();

    std::mutex lock_;
    std::condition_variable came_;
    std::deque<TWork> work_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool stopping_ = false;
};

TKeptThreads& Kept() {
    static TKeptThreads kept;
    return kept;
}

void TKeptThreads::Prepare() { Kept().lock_.lock(); }
void TKeptThreads::Parent() { Kept().lock_.unlock(); }
void TKeptThreads::Child() {
    TKeptThreads& k = Kept();
    // the parent's threads are not here: their handles, work and lock are let go unused
    new (&k.threads_) std::vector<std::thread>();
    new (&k.work_) std::deque<TWork>();
    new (&k.lock_) std::mutex();
    new (&k.came_) std::condition_variable();
    k.idle_ = 0;
}

}  // namespace

std::future<void> RunOnKeptThread(std::function<void()> Work) { return Kept().Run(std::move(Work)); }
