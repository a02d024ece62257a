// Building compound index tags: a bulk build over 1,000,000 keys (character
// keys in the general collation and numeric keys), then single inserts.
// Prints keys per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "platform/cb/Cdx.h"

namespace {

// Prepares all the keys in memory first, then times only the handing of them to two tags of a new
// index, one of characters and one of numbers. Afterwards it adds a tenth as many keys one at a
// time to the character tag, so that both ways of filling a tag can be compared. The index works
// from field descriptions alone, with no table behind it. The tree is checked last, after bulk and
// single inserts have both touched it.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_cdx_build [KEYS]\n"
                                     "Builds compound index tags over KEYS keys (default 1000000), then inserts\n"
                                     "single keys; prints keys per second.\n",
                                     {}, 1);
        rc >= 0)
        return rc;
    const uint32_t n = argc > 1 ? uint32_t(std::stoul(argv[1])) : 1000000;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zq_bench_cdx_build";
    std::filesystem::create_directories(dir);
    std::vector<CbField> fields(2);
    fields[0] = CbField{"CODI", 'C', 10, 0, 1};
    // The last number is the field's offset: 1 skips the deletion flag, and 11 is that plus the 10
    // characters of CODI.
    fields[1] = CbField{"IMPORT", 'N', 12, 2, 11};
    int err = 0;
    auto x = CdxIndex::Create((dir / "B.CDX").string(), fields,
                              {{"TAG1", "CODI", "", 0, 0}, {"TAG3", "IMPORT", "", 0, 0}},
                              CbCollation::General, &err);
    if (!x) {
        std::printf("create failed %d\n", err);
        return 1;
    }
    // The fixed seed gives the same keys on every run.
    std::mt19937 rng(1);
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> chars, nums;
    chars.reserve(n);
    nums.reserve(n);
    char text[16];
    for (uint32_t r = 1; r <= n; ++r) {
        // Seven digits and three blanks fill CODI's 10 characters: 42 becomes "0000042   ". Its
        // collated key has 20 bytes, two for each character.
        std::snprintf(text, sizeof text, "%07u   ", rng() % 10000000u);
        std::vector<uint8_t> k(20);
        CollateKey(CbCollation::General, reinterpret_cast<const uint8_t*>(text), 10, k.data(), 20);
        chars.push_back({std::move(k), r});
        std::vector<uint8_t> d(8);
        CbDoubleKey(double(int32_t(rng())) / 100.0, d.data());
        nums.push_back({std::move(d), r});
    }
    auto t0 = std::chrono::steady_clock::now();
    // Tags go by their position in the list given to Create, so 0 is TAG1. The pairs arrive in
    // record order with random keys, so any sorting counts in the time.
    x->BuildTag(0, chars);
    double s1 = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    x->BuildTag(1, nums);
    double s2 = Seconds(t0);
    std::printf("bulk build, character keys (20 bytes, general): %u keys in %.2f s = %.0f keys/s\n", n, s1,
                n / s1);
    std::printf("bulk build, numeric keys (8 bytes):             %u keys in %.2f s = %.0f keys/s\n", n, s2,
                n / s2);
    // Measured before the single inserts, so it is the size of the two bulk builds, in millions of
    // bytes.
    std::printf("index file: %.1f MB\n", double(std::filesystem::file_size(dir / "B.CDX")) / 1e6);

    const uint32_t m = n / 10;
    t0 = std::chrono::steady_clock::now();
    CdxTag* t = x->Tag(0);
    for (uint32_t i = 0; i < m; ++i) {
        std::snprintf(text, sizeof text, "%07u   ", rng() % 10000000u);
        uint8_t k[20];
        CollateKey(CbCollation::General, reinterpret_cast<const uint8_t*>(text), 10, k, 20);
        // Record numbers go on after n, so an entry stays distinct even when its random key is
        // already in the tag. Making the key is part of this time, unlike in the bulk builds.
        t->Insert(k, n + 1 + i);
    }
    double s3 = Seconds(t0);
    std::printf("single inserts into the built tag:             %u keys in %.2f s = %.0f keys/s\n", m, s3,
                m / s3);
    // An empty text from Check means no problem was found; otherwise the text itself is printed.
    std::printf("tree check: %s\n", x->Check().empty() ? "sound" : x->Check().c_str());
    // The index is let go before its folder is removed.
    x.reset();
    std::filesystem::remove_all(dir);
    return 0;
}
