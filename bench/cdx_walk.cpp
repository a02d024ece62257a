// Reading a 1,000,000-record table in a tag's order against a plain
// sequential read of the same file, both decoding every field. Prints
// records per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "platform/cb/Cdx.h"
#include "platform/cb/Dbf.h"
#include "platform/rtl/NumberText.h"

namespace {

// Builds a table of random records, indexes it with two tags and times three ways through it: by
// record number, by each tag with the record read, and by each tag's entries alone. The first is
// the baseline for the others. One record buffer serves the reindex and all the reads, each read
// replacing the record before. Read-ahead is switched on for the passes in record order and off
// before the tag walks, whose reads jump about the file. The table must be written and closed
// before it is opened for the index.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Decodes every field the way a reader would; returns a checksum so the
// work is not optimised away.
double Decode(const CbRecordLayout& layout, const uint8_t* rec) {
    double sum = 0;
    for (const auto& f : layout.fields) {
        const char* p = reinterpret_cast<const char*>(rec + f.offset);
        switch (f.type) {
        // Numbers and dates are parsed from their text; other types add just the length of their
        // bytes.
        case 'N': sum += CbParseNumber(p, f.len); break;
        case 'D': sum += double(CbDateToJulian(p)); break;
        default: sum += double(CbFieldBytes(f, rec).size()); break;
        }
    }
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_cdx_walk [RECORDS]\n"
                                     "Reads a table of RECORDS records (default 1000000) in a tag's order and\n"
                                     "sequentially; prints records per second.\n",
                                     {}, 1);
        rc >= 0)
        return rc;
    const uint32_t n = argc > 1 ? uint32_t(std::stoul(argv[1])) : 1000000;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zq_bench_cdx_walk";
    std::filesystem::create_directories(dir);
    std::string dbfPath = (dir / "W.DBF").string(), cdxPath = (dir / "W.CDX").string();
    std::vector<CbField> fields(4);
    // Offsets start at 1, after the deletion flag, and each adds the length before it: 1+10 = 11,
    // 11+40 = 51, 51+12 = 63. The record ends at 71, and the copies below rely on these places.
    fields[0] = CbField{"CODI", 'C', 10, 0, 1};
    fields[1] = CbField{"NOM", 'C', 40, 0, 11};
    fields[2] = CbField{"IMPORT", 'N', 12, 2, 51};
    fields[3] = CbField{"DATA", 'D', 8, 0, 63};
    auto t0 = std::chrono::steady_clock::now();
    {
        // This writer lives in its own block, so it is gone before the table is opened again for
        // reading.
        DbfFile dbf;
        if (dbf.Create(dbfPath, fields, 0x03, 0x03, false) != 0) {
            std::printf("table create failed\n");
            return 1;
        }
        std::mt19937 rng(7);
        std::vector<uint8_t> rec(dbf.Layout().width, ' ');
        // The accented letters are single bytes of a DOS code page. The literal is split after
        // \xA4 because the A that follows is a hex digit and would be taken into the escape.
        static const char* names[] = {"GARCIA PUIG, JOAN", "MART\xA1NEZ FERRER, ANNA", "PE\xA4" "A SOLER SL",
                                      "VIL\x85 RAM\xA2N", "FONT BOSCH, PERE"};
        for (uint32_t r = 1; r <= n; ++r) {
            char buf[64];
            // Blanking the whole record keeps the end of a longer name from showing behind a
            // shorter one, and leaves the deletion flag blank, meaning not deleted.
            std::memset(rec.data(), ' ', rec.size());
            std::snprintf(buf, sizeof buf, "%07u", rng() % 10000000u);
            std::memcpy(rec.data() + 1, buf, 7);
            const char* nm = names[rng() % 5];
            std::memcpy(rec.data() + 11, nm, std::strlen(nm));
            // The draw runs from 0 to 199999999, so amounts go from -1000000.00 to 999999.99. The
            // text is made 12 wide because exactly 12 bytes are copied from it.
            const std::string amount = NumberToFixed(double(int32_t(rng() % 200000000u) - 100000000) / 100.0, 12, 2);
            std::memcpy(rec.data() + 51, amount.data(), 12);
            std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1985 + rng() % 45, 1 + rng() % 12, 1 + rng() % 28);
            std::memcpy(rec.data() + 63, buf, 8);
            uint32_t recNo = 0;
            if (dbf.AppendRecord(rec.data(), &recNo) != 0) {
                std::printf("append failed at %u\n", r);
                return 1;
            }
        }
    }
    std::printf("generated %u records in %.2f s\n", n, Seconds(t0));
    DbfFile dbf;
    if (dbf.Open(dbfPath, DbfOpenMode{true, false}) != 0) return 1;
    const CbRecordLayout& layout = dbf.Layout();
    int err = 0;
    // The fields come from the opened table's layout, so the index uses the offsets of the file
    // itself. TAG2 joins 40 characters of name and 8 of date.
    auto x = CdxIndex::Create(cdxPath, layout.fields,
                              {{"TAG1", "CODI", "", 0, 0}, {"TAG2", "UPPER(NOM)+DTOS(DATA)", "", 0, 0}},
                              CbCollation::General, &err);
    if (!x) return 1;
    std::vector<uint8_t> rec(layout.width);
    t0 = std::chrono::steady_clock::now();
    dbf.SetReadAhead(true);
    // Reindex asks for records by number and gets the same buffer each time, so the bytes it is
    // handed last only until its next request.
    x->Reindex(n, [&](uint32_t r) -> const uint8_t* {
        dbf.ReadRecord(r, rec.data());
        return rec.data();
    });
    dbf.SetReadAhead(false);
    std::printf("reindex (2 tags) of %u records in %.2f s\n", n, Seconds(t0));

    double sum = 0;
    dbf.SetReadAhead(true);
    t0 = std::chrono::steady_clock::now();
    for (uint32_t r = 1; r <= n; ++r) {
        dbf.ReadRecord(r, rec.data());
        sum += Decode(layout, rec.data());
    }
    // Taken before anything is printed; every tag walk is measured against this time.
    double seq = Seconds(t0);
    dbf.SetReadAhead(false);
    std::printf("sequential read and decode: %.0f records/s\n", n / seq);
    for (const char* name : {"TAG1", "TAG2"}) {
        CdxTag* t = x->TagByName(name);
        uint32_t count = 0;
        t0 = std::chrono::steady_clock::now();
        // Top and Skip return 0 while they stand on an entry; any other code ends the walk.
        for (int rc = t->Top(); rc == 0; rc = t->Skip(1)) {
            dbf.ReadRecord(t->RecNo(), rec.data());
            sum += Decode(layout, rec.data());
            ++count;
        }
        double s = Seconds(t0);
        // The last figure is a ratio of times: 3.00x means the walk took three times as long as
        // the sequential read.
        std::printf("%s order read and decode:   %.0f records/s (%u records, %.2fx the sequential time)\n",
                    name, count / s, count, s / seq);
        t0 = std::chrono::steady_clock::now();
        count = 0;
        // The same walk without touching the table, which separates the cost of the index from
        // that of fetching and decoding records.
        for (int rc = t->Top(); rc == 0; rc = t->Skip(1)) ++count;
        std::printf("%s keys only:               %.0f entries/s\n", name, count / Seconds(t0));
    }
    // Printing the sum of the sequential pass and both tag walks makes their decoding count as
    // used.
    std::printf("(checksum %.0f)\n", sum);
    // Index and table are closed before the folder that holds them is removed.
    x.reset();
    dbf.Close();
    std::filesystem::remove_all(dir);
    return 0;
}
