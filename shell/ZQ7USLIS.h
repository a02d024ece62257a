// ZQ7USLIS: changing the user at the terminal. Whether a user is working is
// told by the user's session marker (the engine's exclusive open): a marker
// file that another open holds. The test runs on a short-lived thread so the
// window stays responsive while a lock is asked about.
#pragma once

#include <atomic>
#include <string>
#include <thread>

class TZQ7Taula;

// Whether the user has a session marker table in the data root.
bool SessionMarkerExists(char Letter);
// Whether another open (another copy of the program) holds the user's marker.
bool SessionMarkerInUse(char Letter);

// One user's activity test: started, then polled until Done; the answer is
// read once Done is set.
class TThreadTestObert {
public:
    explicit TThreadTestObert(const std::string& Letter);
    ~TThreadTestObert();
    TThreadTestObert(const TThreadTestObert&) = delete;
    TThreadTestObert& operator=(const TThreadTestObert&) = delete;
    void Start();
    bool Done() const { return done_.load(std::memory_order_acquire); }
    bool InUse() const { return inUse_; }
    const std::string& Letter() const { return letter_; }

private:
    void Execute();
    std::string letter_;
    bool inUse_ = false;  // written by the thread before done_
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Whether changing to the user Chosen must ask for a password: a chosen user
// without a password asks nothing; one whose password is the current user's
// neither; a user not in the table asks. Users stands anywhere.
bool PasswordMustBeAsked(TZQ7Taula& Users, const std::string& Chosen);
