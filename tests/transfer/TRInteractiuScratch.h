// The data and servers of the interactive transfer tests, kept apart from
// the window classes (the data connections and the windows both name the
// modal results).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TTRTRARF;

class TInteractiveScratch {
public:
    explicit TInteractiveScratch(int EngineCode);
    ~TInteractiveScratch();
    // Python3-dbf and the server are there.
    bool Ready() const;
    // Drive D with DATOS\ holding companies 81 and 82 of the older-side test
    // data, the run's texts, the data connections open, no database of either.
    void SetUp();
    void TearDown();
    // Points a run at this test's server.
    void Prepare(TTRTRARF& Run) const;
    bool Exists(const std::string& Company, int64_t* Workers = nullptr);
    // The native folder of the older tables (drive D's DATOS).
    std::string DataFolder() const;
    bool Create(const std::string& Company);
    void Drop(const std::string& Company);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
