/*
 * Keeps several sorted key trees (tags) in one file of 512-byte pages, with a directory tree that
 * leads from tag names to tag headers. CdxIndex moves pages through a cache, packs and unpacks
 * nodes and manages free pages; CdxTag searches and changes one tree and is also its cursor. A
 * change descends from the root, remembers the path, then works back up it to split, unlink or
 * correct parent keys. Each change raises gen_, by which a cursor notices that its leaf copy is
 * stale. Rebuilds send keys through CdxKeySorter into a bottom-up tree builder.
 */
#include "platform/cb/Cdx.h"
#include "platform/cb/ByteIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/cb/CbCodes.h"
#include "platform/rtl/NumberText.h"

namespace {

using namespace cbio;

// Marks a missing left or right sibling. The walks accept 0 as well, since no node can lie at
// offset 0.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Pages are addressed by their byte offset in the file, so a valid page number is a multiple of
// 512.
constexpr size_t kPage = 512;
constexpr size_t kLeafData = 488;      // bytes after the 24-byte leaf header
constexpr size_t kInteriorData = 500;  // bytes after the 12-byte interior header
// Bound on the way down a tree: a damaged child pointer that leads back up ends in an error
// instead of an endless descent.
constexpr int kMaxDepth = 48;
// Pages kept in memory per index file (about 1 MB): enough for the upper
// levels of any tree, and memory stays flat however large the index grows.
constexpr size_t kCachePages = 2048;
// Bytes of keys a rebuild sorts in memory (all tags together) before it
// sorts them in runs on temporary files.
constexpr size_t kSortBudget = 8u << 20;
// Tag names are stored in the directory as keys of this fixed length, filled with blanks;
// WriteLayout refuses longer names.
constexpr int kDirKeyLen = 10;
constexpr uint8_t kDirPad = ' ';


// Number of bits needed to hold v: 0 gives 0, 10 gives 4, 240 gives 8. The test b < 64 comes first
// because shifting a 64-bit value by 64 is undefined.
int BitsFor(uint64_t v) {
    int b = 0;
    while (b < 64 && (v >> b) != 0) ++b;
    return b;
}

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// have.
std::string UpperName(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Cuts blanks and zero bytes off the end only, so names filled with either one come out the same.
std::string TrimName(const uint8_t* p, size_t n) {
    size_t e = n;
    while (e > 0 && (p[e - 1] == ' ' || p[e - 1] == 0)) --e;
    return std::string(reinterpret_cast<const char*>(p), e);
}

}  // namespace

// A node in unpacked form, leaf or interior. Entry i is the i-th element of keys, recs and, in
// interior nodes, childs, so these must change together. An interior entry repeats the key and
// record number of the last entry in its child, and descents depend on that.
struct CdxNode {
    uint32_t page = 0;
    // Bit 0 marks the root and bit 1 a leaf: 3 is a root that is also a leaf, 1 an interior root,
    // 2 a lower leaf, 0 a lower interior node.
    uint16_t attr = 0;
    uint32_t left = kNone, right = kNone;
    std::vector<uint8_t> keys;  // n * keyLen
    std::vector<uint32_t> recs;
    std::vector<uint32_t> childs;  // interior only
    int keyLen = 0;

    // The length of recs is the entry count; keys holds n() * keyLen bytes.
    int n() const { return static_cast<int>(recs.size()); }
    bool leaf() const { return (attr & 2) != 0; }
    const uint8_t* key(int i) const { return keys.data() + size_t(i) * size_t(keyLen); }
    // Entries from `at` on move up by one; at == n() appends. k must not point into this node's
    // own keys, because the insertion may move them. For a leaf the child argument is ignored.
    void Insert(int at, const uint8_t* k, uint32_t rec, uint32_t child = 0) {
        keys.insert(keys.begin() + ptrdiff_t(at) * keyLen, k, k + keyLen);
        recs.insert(recs.begin() + at, rec);
        if (!leaf()) childs.insert(childs.begin() + at, child);
    }
    // Pointers obtained from key() are no longer valid afterwards.
    void Erase(int at) {
        keys.erase(keys.begin() + ptrdiff_t(at) * keyLen, keys.begin() + ptrdiff_t(at + 1) * keyLen);
        recs.erase(recs.begin() + at);
        if (!leaf()) childs.erase(childs.begin() + at);
    }
};

namespace {

// Widths of one compressed leaf entry: record number, duplicate count and
// trailing count, packed little-endian into `bytes` bytes.
struct LeafWidths {
    int recBits, dupBits, trailBits, bytes;
};

// Chooses the entry size from the largest record number. With 10-byte keys and records up to 1000,
// both counts take 4 bits and the number 12, together 20 bits, so 3 bytes; the 4 spare bits go to
// the record number, which gets 16. Records up to 100000 need 17 + 8 = 25 bits, so 4 bytes.
LeafWidths WidthsFor(int keyLen, uint32_t maxRec) {
    LeafWidths w;
    w.dupBits = w.trailBits = BitsFor(uint64_t(keyLen));
    // At least 12 record-number bits, as the engine writes them (a 96-byte
    // key takes 4-byte entries even in a small table).
    int need = std::max(BitsFor(maxRec), 12) + 2 * w.dupBits;
    w.bytes = (need + 7) / 8;
    w.recBits = w.bytes * 8 - 2 * w.dupBits;
    // Spare bits could push the width past 32, for instance 6 bytes with 7-bit counts leave 34,
    // but record numbers and their mask on the page have 32 bits.
    if (w.recBits > 32) w.recBits = 32;
    return w;
}

// A key made of nothing but pad gives keyLen, and then no key bytes are stored for it.
int TrailOf(const uint8_t* k, int keyLen, uint8_t pad) {
    int t = 0;
    while (t < keyLen && k[keyLen - 1 - t] == pad) ++t;
    return t;
}

// Leading bytes shared with the previous key. Only the previous key's own
// bytes count, not its trailing pad (the engine's rule: after "AA" + pads,
// "AA" + pad + "X" shares two bytes, not three).
int DupOf(const uint8_t* prev, const uint8_t* k, int limit) {
    int d = 0;
    // The first key of a leaf has no predecessor and shares nothing, so each leaf can be unpacked
    // without its neighbour.
    if (!prev) return 0;
    while (d < limit && prev[d] == k[d]) ++d;
    return d;
}

// Entry bytes + stored key bytes a leaf needs.
size_t LeafBytes(const CdxNode& n, uint8_t pad, const LeafWidths& w) {
    // Must compute dup and trail exactly as EncodeNode does, since that relies on this sum before
    // it places bytes. For 10-byte keys "AB" and "ABC" with blank pad and 3-byte entries: the
    // first takes 3 + 2, the second shares 2, trails 7 and takes 3 + 1, in all 9.
    size_t used = 0;
    for (int i = 0; i < n.n(); ++i) {
        const uint8_t* k = n.key(i);
        int trail = TrailOf(k, n.keyLen, pad);
        int limit = n.keyLen - trail;
        if (i) limit = std::min(limit, n.keyLen - TrailOf(n.key(i - 1), n.keyLen, pad));
        int dup = DupOf(i ? n.key(i - 1) : nullptr, k, limit);
        used += size_t(w.bytes) + size_t(n.keyLen - dup - trail);
    }
    return used;
}

// Orders a stored entry against a sought key of len bytes. A shorter key is a prefix: "AB" against
// "ABC" gives 0, so searches stop at the first match. With `upper` a match counts as smaller, so
// searches run past the last match. At full length equal keys are ordered by record number, which
// makes the position of every entry unambiguous.
int CompareEntry(const uint8_t* ek, uint32_t erec, const uint8_t* key, size_t len, int keyLen,
                 uint32_t rec, bool upper) {
    int c = std::memcmp(ek, key, len);
    if (c != 0) return c;
    if (upper) return -1;
    if (int(len) < keyLen) return 0;
    return erec < rec ? -1 : (erec > rec ? 1 : 0);
}

// Fills 1024 bytes, two pages: root, key length and flags in the first, the expression and filter
// texts in the second. h must have room for both.
void MakeHeader(uint8_t* h, uint32_t root, int keyLen, uint8_t options, bool descending,
                bool general, const std::string& expr, const std::string& filter) {
    std::memset(h, 0, 1024);
    PutLe32(h, root);
    PutLe16(h + 12, uint16_t(keyLen));
    h[14] = options;
    h[15] = 1;
    // The seven letters go in without a terminating zero; LoadTags compares just these seven
    // bytes.
    if (general) std::memcpy(h + 494, "GENERAL", 7);
    PutLe16(h + 502, descending ? 1 : 0);
    // Both lengths count the terminating zero. "NAME" gives el = 5, so the filter text starts at
    // 512 + 5 = 517, where LoadTags looks for it.
    uint16_t el = uint16_t(expr.size() + 1), fl = uint16_t(filter.size() + 1);
    PutLe16(h + 504, el);
    PutLe16(h + 506, fl);
    PutLe16(h + 510, el);
    std::memcpy(h + 512, expr.data(), std::min<size_t>(expr.size(), 510));
    if (el + filter.size() < 511) std::memcpy(h + 512 + el, filter.data(), filter.size());
}

}  // namespace

// ---------------------------------------------------------------- CdxKeySorter

CdxKeySorter::CdxKeySorter(int keyLen, size_t budgetBytes, size_t expectedKeys)
    : kl_(keyLen), budget_(std::max(budgetBytes, size_t(keyLen) * 16)) {
    // Reserves for the expected keys or for what the budget holds, whichever is less: a small
    // table does not take the whole budget, and a large one does not reallocate while filling. The
    // budget itself is never below 16 keys.
    const size_t fit = std::min(expectedKeys, budget_ / size_t(kl_) + 1);
    keys_.reserve(fit * size_t(kl_));
    recs_.reserve(fit);
}

// Files from tmpfile are deleted by the system when they are closed, so nothing is left behind,
// even after an error.
CdxKeySorter::~CdxKeySorter() {
    for (FILE* f : runs_)
        if (f) std::fclose(f);
}

// Takes a copy of kl_ bytes; keys may come in any order. Finish must follow the last call and
// precede the first Next.
int CdxKeySorter::Add(const uint8_t* key, uint32_t rec) {
    // Room is made before the key is added, so the held key bytes stay within the budget.
    if (keys_.size() + size_t(kl_) > budget_) {
        int rc = SpillRun();
        if (rc) return rc;
    }
    keys_.insert(keys_.end(), key, key + kl_);
    recs_.push_back(rec);
    // Covers spilled keys too: the tree builder needs the largest record number before it sees the
    // first key.
    maxRec_ = std::max(maxRec_, rec);
    return 0;
}

// Orders the keys held in memory by key, then record number.
void CdxKeySorter::SortHeld() {
    // Sorts 4-byte positions rather than the keys, which stay where they are and are reached
    // through order_.
    const size_t n = recs_.size();
    order_.resize(n);
    for (uint32_t i = 0; i < n; ++i) order_[i] = i;
    const uint8_t* kd = keys_.data();
    const size_t kl = size_t(kl_);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        int c = std::memcmp(kd + a * kl, kd + b * kl, kl);
        // The record number breaks ties, so of equal keys the lowest record comes first. Unique
        // tags rely on this when they keep the first.
        return c != 0 ? c < 0 : recs_[a] < recs_[b];
    });
}

// Writes the held keys as one sorted run of key bytes followed by a 4-byte record number in the
// machine's own byte order, which suffices because the same process reads it back.
int CdxKeySorter::SpillRun() {
    SortHeld();
    const size_t n = recs_.size();
    const uint8_t* kd = keys_.data();
    const size_t kl = size_t(kl_);
    if (n == 0) return 0;
    FILE* f = std::tmpfile();
    if (!f) return error_ = cbErrCreate;
    // Registered before anything is written, so the destructor closes the file on the error
    // returns below as well.
    runs_.push_back(f);
    for (uint32_t o : order_) {
        if (std::fwrite(kd + o * kl, 1, kl, f) != kl || std::fwrite(&recs_[o], 4, 1, f) != 1)
            return error_ = cbErrWrite;
    }
    // Goes back to the start for Advance. C also requires a flush or a reposition between writing
    // and reading on one stream.
    if (std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return error_ = cbErrWrite;
    // clear keeps the capacity, so the next batch fills the same memory.
    keys_.clear();
    recs_.clear();
    order_.clear();
    return 0;
}

// Prepares the merge: each run is one source, and the keys still in memory form the last one, with
// index runs_.size(). An earlier failure is reported again instead of merging incomplete runs.
int CdxKeySorter::Finish() {
    if (error_) return error_;
    // The last keys are sorted in memory and merged with the runs.
    SortHeld();
    const size_t kl = size_t(kl_);
    memPos_ = 0;
    const size_t sources = runs_.size() + 1;
    headKey_.assign(sources, std::vector<uint8_t>(kl));
    headRec_.assign(sources, 0);
    live_.assign(sources, false);
    // Loads the first entry of each source, so Next only has to compare heads.
    for (size_t i = 0; i < sources; ++i) live_[i] = Advance(i);
    current_.resize(kl);
    return error_;
}

// Loads the next entry of one source into its head. False means either the end or a failure;
// error_ tells them apart.
bool CdxKeySorter::Advance(size_t source) {
    const size_t kl = size_t(kl_);
    if (source == runs_.size()) {
        if (memPos_ >= order_.size()) return false;
        const uint32_t o = order_[memPos_++];
        std::memcpy(headKey_[source].data(), keys_.data() + o * kl, kl);
        headRec_[source] = recs_[o];
        return true;
    }
    FILE* f = runs_[source];
    size_t got = std::fread(headKey_[source].data(), 1, kl, f);
    // The end is accepted only on an entry boundary. A key broken off in the middle, or one
    // without its record number, is a read error.
    if (got == 0 && std::feof(f)) return false;
    if (got != kl || std::fread(&headRec_[source], 4, 1, f) != 1) {
        error_ = cbErrRead;
        return false;
    }
    return true;
}

// Hands out the smallest head of all sources by a linear scan. The key pointer refers to current_
// and is valid until the following call. False may also mean failure, so callers check Error()
// once the loop has ended.
bool CdxKeySorter::Next(const uint8_t*& key, uint32_t& rec) {
    if (error_) return false;
    const size_t kl = size_t(kl_);
    size_t best = live_.size();
    for (size_t i = 0; i < live_.size(); ++i) {
        if (!live_[i]) continue;
        if (best == live_.size()) {
            best = i;
            continue;
        }
        int c = std::memcmp(headKey_[i].data(), headKey_[best].data(), kl);
        if (c < 0 || (c == 0 && headRec_[i] < headRec_[best])) best = i;
    }
    if (best == live_.size()) return false;
    // Copied out first, because Advance overwrites this head with the following entry.
    std::memcpy(current_.data(), headKey_[best].data(), kl);
    rec = headRec_[best];
    key = current_.data();
    live_[best] = Advance(best);
    // If refilling failed, the merge stops at once; otherwise a broken run would look like one
    // that ended normally.
    return !error_;
}

// ---------------------------------------------------------------- CdxIndex

CdxIndex::~CdxIndex() {
    if (fd_ >= 0) ::close(fd_);
}

// Looks in the gathered run first, then in the cache, then on disk. The run has to come first
// because its pages have not reached the file yet.
int CdxIndex::ReadPage(uint32_t page, uint8_t* buf) {
    // The sum is taken in 64 bits because page + 512 could wrap around near 4 GB.
    if (page % kPage != 0 || uint64_t(page) + kPage > fileSize_) return cbErrIndex;
    if (!run_.empty() && page >= runStart_ && uint64_t(page) + kPage <= uint64_t(runStart_) + run_.size()) {
        std::memcpy(buf, run_.data() + (page - runStart_), kPage);
        return 0;
    }
    auto it = cache_.find(page);
    if (it != cache_.end()) {
        std::memcpy(buf, it->second.data(), kPage);
        return 0;
    }
    if (::pread(fd_, buf, kPage, off_t(page)) != ssize_t(kPage)) return cbErrRead;
    if (page == 0) NoteHead(buf);
    // A full cache is dropped as a whole. Nothing is lost, since cached pages have already been
    // written to the file.
    if (cache_.size() >= kCachePages) cache_.clear();
    cache_[page].assign(buf, buf + kPage);
    return 0;
}

// Writes straight through to the file, except during a tree build, when single pages are collected
// into one larger write. The page at offset 0 is never gathered, nor are pages below the start of
// the run.
int CdxIndex::WritePage(uint32_t page, const uint8_t* buf, size_t len) {
    if (readOnly_) return cbErrReadOnly;
    if (gathering_ && page != 0 && len == kPage && page >= runStart_) {
        static constexpr size_t kRunBytes = 256 * 1024, kGapBytes = 64 * 1024;
        const uint64_t end = uint64_t(runStart_) + run_.size();
        // A page more than 64 KB past the end of the run, or one that would stretch it beyond 256
        // KB, closes the run and begins a new one at this page.
        if (run_.empty() || uint64_t(page) > end + kGapBytes || uint64_t(page) + kPage - runStart_ > kRunBytes) {
            int rc = FlushRun();
            if (rc) return rc;
            runStart_ = page;
        }
        const size_t at = page - runStart_;
        if (run_.size() < at + kPage) run_.resize(at + kPage, 0);
        std::memcpy(run_.data() + at, buf, kPage);
        // The run now holds the newest content. An older cached copy would be returned again as
        // soon as the run is flushed and cleared.
        cache_.erase(page);
        if (page + len > fileSize_) fileSize_ = uint32_t(page + len);
        return 0;
    }
    // The cache is updated only after the write succeeded, so after an error it does not show
    // content the file lacks.
    if (::pwrite(fd_, buf, len, off_t(page)) != ssize_t(len)) return cbErrWrite;
    if (page == 0) NoteHead(buf);
    // Tag headers arrive as 1024 bytes and are cached as two separate pages, since ReadPage looks
    // up one page at a time.
    for (size_t off = 0; off < len; off += kPage) {
        // Replacing a page that is already cached does not make the cache grow, so only a new page
        // can trigger the clearing.
        if (cache_.size() >= kCachePages && !cache_.count(page + uint32_t(off))) cache_.clear();
        auto& c = cache_[page + uint32_t(off)];
        c.assign(buf + off, buf + off + kPage);
    }
    if (page + len > fileSize_) fileSize_ = uint32_t(page + len);
    return 0;
}

// Unpacks a page and checks it as it goes, returning cbErrIndex for anything inconsistent. Key
// length and pad byte are not on the page; they must be those of the tag, or the keys come out
// wrong.
int CdxIndex::ReadNode(uint32_t page, int keyLen, uint8_t pad, CdxNode& node) {
    uint8_t p[kPage];
    int rc = ReadPage(page, p);
    if (rc) return rc;
    // The first 1024 bytes are the file header. This also turns a root of 0 into an error.
    if (page < 1024) return cbErrIndex;
    node = CdxNode();
    node.page = page;
    node.keyLen = keyLen;
    node.attr = Le16(p);
    int n = Le16(p + 2);
    node.left = Le32(p + 4);
    node.right = Le32(p + 8);
    // Visual FoxPro also sets bit 2 (a tag root leaf is 7): test bits, not values.
    if (node.attr > 7) return cbErrIndex;
    node.keys.resize(size_t(n) * size_t(keyLen));
    node.recs.resize(size_t(n));
    if (!node.leaf()) {
        // An interior entry has a fixed size: with 10-byte keys it takes 18 bytes, so 27 entries
        // fit in the 500 bytes.
        if (size_t(n) * size_t(keyLen + 8) > kInteriorData) return cbErrIndex;
        node.childs.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = p + 12 + size_t(i) * size_t(keyLen + 8);
            std::memcpy(node.keys.data() + size_t(i) * size_t(keyLen), e, size_t(keyLen));
            // Record and child numbers in interior nodes are big-endian, unlike the little-endian
            // fields at the start of the page.
            node.recs[size_t(i)] = Be32(e + keyLen);
            uint32_t child = Be32(e + keyLen + 4);
            // Child pointers are checked here, once for all callers, so a descent can follow them
            // without testing again.
            if (child % kPage != 0 || child < 1024 || uint64_t(child) + kPage > fileSize_)
                return cbErrIndex;
            node.childs[size_t(i)] = child;
        }
        return 0;
    }
    // The widths are taken from the page and not computed, so leaves packed with other widths than
    // WidthsFor would choose are readable too.
    int rb = p[20], db = p[21], tb = p[22], bytes = p[23];
    // An empty leaf is legal, as the root of a tag without entries; its widths are then not
    // examined.
    if (n == 0) return 0;
    if (bytes < 1 || bytes > 8 || rb > 32 || db > 16 || tb > 16 || rb + db + tb > bytes * 8)
        return cbErrIndex;
    if (size_t(n) * size_t(bytes) > kLeafData) return cbErrIndex;
    // Entries grow upwards from byte 24 while key bytes grow downwards from the end of the page,
    // the first key lying last. keyEnd is the start of the key bytes read so far.
    size_t keyEnd = kPage;
    size_t entriesEnd = 24 + size_t(n) * size_t(bytes);
    uint8_t* prev = nullptr;
    for (int i = 0; i < n; ++i) {
        uint64_t v = 0;
        const uint8_t* e = p + 24 + size_t(i) * size_t(bytes);
        for (int b = bytes - 1; b >= 0; --b) v = (v << 8) | e[b];
        // The record number sits in the lowest bits, then the duplicate count, then the trailing
        // count. With widths 16, 4 and 4 the bytes 05 00 72 form 0x720005: record 5, 2 shared
        // bytes, 7 trailing pads.
        uint32_t rec = uint32_t(v & ((uint64_t(1) << rb) - 1));
        int dup = int((v >> rb) & ((uint64_t(1) << db) - 1));
        int trail = int((v >> (rb + db)) & ((uint64_t(1) << tb) - 1));
        // The first entry has no predecessor to copy shared bytes from.
        if (dup + trail > keyLen || (i == 0 && dup > 0)) return cbErrIndex;
        size_t stored = size_t(keyLen - dup - trail);
        // Stored key bytes must not reach down into the entry table; this also keeps keyEnd from
        // going below zero.
        if (keyEnd < entriesEnd + stored) return cbErrIndex;
        keyEnd -= stored;
        uint8_t* k = node.keys.data() + size_t(i) * size_t(keyLen);
        // prev points into node.keys, which got its final size above and so does not move during
        // the loop.
        if (dup) std::memcpy(k, prev, size_t(dup));
        std::memcpy(k + dup, p + keyEnd, stored);
        std::memset(k + dup + stored, pad, size_t(trail));
        node.recs[size_t(i)] = rec;
        if (prev) {
            int c = std::memcmp(prev, k, size_t(keyLen));
            // Searches depend on ascending order by key and then record number, so a leaf out of
            // order is refused as damaged.
            if (c > 0 || (c == 0 && node.recs[size_t(i - 1)] > rec)) return cbErrIndex;
        }
        prev = k;
    }
    return 0;
}

// Packs a node into a full page. False means it does not fit, which PutNode takes as the signal to
// split. The bytes at p are then incomplete and must not be written.
bool CdxIndex::EncodeNode(const CdxNode& node, int keyLen, uint8_t pad, uint8_t* p) const {
    std::memset(p, 0, kPage);
    PutLe16(p, node.attr);
    PutLe16(p + 2, uint16_t(node.n()));
    PutLe32(p + 4, node.left);
    PutLe32(p + 8, node.right);
    if (!node.leaf()) {
        if (size_t(node.n()) * size_t(keyLen + 8) > kInteriorData) return false;
        for (int i = 0; i < node.n(); ++i) {
            uint8_t* e = p + 12 + size_t(i) * size_t(keyLen + 8);
            std::memcpy(e, node.key(i), size_t(keyLen));
            PutBe32(e + keyLen, node.recs[size_t(i)]);
            PutBe32(e + keyLen + 4, node.childs[size_t(i)]);
        }
        return true;
    }
    uint32_t maxRec = 0;
    for (uint32_t r : node.recs) maxRec = std::max(maxRec, r);
    LeafWidths w = WidthsFor(keyLen, maxRec);
    if (BitsFor(maxRec) > w.recBits) return false;
    size_t used = LeafBytes(node, pad, w);
    if (used > kLeafData) return false;
    // Free bytes left between the entry table and the key bytes.
    PutLe16(p + 12, uint16_t(kLeafData - used));
    // Shifted in 64 bits, because a width of 32 would overflow a 32-bit shift; the result is then
    // 0xFFFFFFFF.
    PutLe32(p + 14, uint32_t((uint64_t(1) << w.recBits) - 1));
    p[18] = uint8_t((1u << w.dupBits) - 1);
    p[19] = uint8_t((1u << w.trailBits) - 1);
    p[20] = uint8_t(w.recBits);
    p[21] = uint8_t(w.dupBits);
    p[22] = uint8_t(w.trailBits);
    p[23] = uint8_t(w.bytes);
    size_t keyEnd = kPage;
    for (int i = 0; i < node.n(); ++i) {
        const uint8_t* k = node.key(i);
        int trail = TrailOf(k, keyLen, pad);
        int limit = keyLen - trail;
        // The same limit as in LeafBytes. Were the two to differ, the key bytes could run into the
        // entries, or the free count would be wrong.
        if (i) limit = std::min(limit, keyLen - TrailOf(node.key(i - 1), keyLen, pad));
        int dup = DupOf(i ? node.key(i - 1) : nullptr, k, limit);
        size_t stored = size_t(keyLen - dup - trail);
        keyEnd -= stored;
        std::memcpy(p + keyEnd, k + dup, stored);
        // Mirror of the unpacking in ReadNode. The casts to 64 bits come before the shifts because
        // entries may be wider than 32 bits.
        uint64_t v = uint64_t(node.recs[size_t(i)]) | uint64_t(dup) << w.recBits |
                     uint64_t(trail) << (w.recBits + w.dupBits);
        uint8_t* e = p + 24 + size_t(i) * size_t(w.bytes);
        for (int b = 0; b < w.bytes; ++b) e[b] = uint8_t(v >> (8 * b));
    }
    return true;
}

// Does not split: a node too large for its page is an error here. Code that adds entries goes
// through PutNode.
int CdxIndex::WriteNode(const CdxNode& node, int keyLen, uint8_t pad) {
    uint8_t p[kPage];
    if (!EncodeNode(node, keyLen, pad, p)) return cbErrIndex;
    return WritePage(node.page, p);
}

// Takes the first page of the free list or, if that is empty, one at the end of the file. The list
// head is at offset 4 of the file header, and the first four bytes of a free page hold the offset
// of the next.
int CdxIndex::AllocPage(uint32_t& page, bool zeroFill) {
    uint8_t h[kPage];
    int rc = ReadPage(0, h);
    if (rc) return rc;
    uint32_t head = Le32(h + 4);
    // The head is checked before use, since following a bad one would hand out a header page or
    // one outside the file.
    if (head != 0 && head % kPage == 0 && head >= 1024 && uint64_t(head) + kPage <= fileSize_) {
        uint8_t f[kPage];
        if ((rc = ReadPage(head, f))) return rc;
        PutLe32(h + 4, Le32(f));
        if ((rc = WritePage(0, h))) return rc;
        page = head;
        return 0;
    }
    if (head != 0) {  // a damaged free list is dropped rather than followed
        PutLe32(h + 4, 0);
        if ((rc = WritePage(0, h))) return rc;
    }
    // Rounds up to a page boundary when the file does not end on one: a size of 5000 gives 5120.
    page = (fileSize_ + uint32_t(kPage) - 1) / uint32_t(kPage) * uint32_t(kPage);
    if (!zeroFill) {  // the caller writes the page before anyone reads it
        fileSize_ = page + uint32_t(kPage);
        return 0;
    }
    uint8_t z[kPage] = {0};
    return WritePage(page, z);
}

// Puts the page at the front of the free list, so the page freed last is given out first.
int CdxIndex::FreePage(uint32_t page) {
    uint8_t h[kPage], f[kPage];
    int rc = ReadPage(0, h);
    if (rc || (rc = ReadPage(page, f))) return rc;
    // The freed page keeps its old content behind the link, as the engine does.
    PutLe32(f, Le32(h + 4));
    // The link is written before the header points to the page. If the second write fails, the
    // page is merely absent from the list and the old list stays whole.
    if ((rc = WritePage(page, f))) return rc;
    PutLe32(h + 4, page);
    return WritePage(0, h);
}

std::vector<uint32_t> CdxIndex::FreePages() {
    std::vector<uint32_t> out;
    uint8_t h[kPage];
    if (ReadPage(0, h)) return out;
    uint32_t p = Le32(h + 4);
    // No list can have more members than the file has pages, so a list that runs in a circle ends
    // here.
    while (p != 0 && out.size() <= fileSize_ / kPage) {
        out.push_back(p);
        uint8_t f[kPage];
        if (ReadPage(p, f)) break;
        p = Le32(f);
    }
    return out;
}

// The counter at offset 8 is big-endian, unlike the root and free-list fields before it. It wraps
// to 0 after the largest value; Revalidate only looks for a difference.
int CdxIndex::BumpCounter() {
    uint8_t h[kPage];
    int rc = ReadPage(0, h);
    if (rc) return rc;
    PutBe32(h + 8, Be32(h + 8) + 1);
    return WritePage(0, h);
}

// Returns 0 for an unreadable header too.
uint32_t CdxIndex::Counter() {
    uint8_t h[kPage];
    return ReadPage(0, h) ? 0 : Be32(h + 8);
}

// Remembers the start of the header as last read or written, for Revalidate to compare with the
// disk.
void CdxIndex::NoteHead(const uint8_t* page0) {
    std::memcpy(head_, page0, sizeof head_);
    headKnown_ = true;
}

// Forgets everything read so far. Raising gen_ makes each cursor look up its entry again before
// its next step.
void CdxIndex::Refresh() {
    cache_.clear();
    headKnown_ = false;
    struct stat st;
    if (::fstat(fd_, &st) == 0) fileSize_ = uint32_t(st.st_size);
    ++gen_;
}

// Tells whether another process changed the file: 0 for unchanged, 1 when the cache was dropped,
// negative on error. A changed file size or a difference in the first 16 bytes counts, and these
// include root, free list and update counter.
int CdxIndex::Revalidate() {
    uint8_t disk[16];
    // Read directly from the file, since ReadPage might answer from the very cache that is in
    // question.
    if (::pread(fd_, disk, sizeof disk, 0) != ssize_t(sizeof disk)) return cbErrRead;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return cbErrRead;
    // Compared with the header as last read or written here, not with a
    // cached page 0: the cache may not hold it (a walk reads tag headers
    // and nodes only), and dropping every page on each call for that made
    // each skip a descent from the root.
    bool same = uint64_t(st.st_size) == fileSize_ && headKnown_ && std::memcmp(head_, disk, sizeof disk) == 0;
    if (same) return 0;
    Refresh();
    NoteHead(disk);   // the pages read from now on are at least this new
    return 1;
}

// Asks the system to bring written pages to the disk. A read-only index has nothing to flush and
// reports success.
int CdxIndex::Flush() {
    if (readOnly_) return 0;
    return ::fsync(fd_) == 0 ? 0 : cbErrWrite;
}

// Ignores letter case. The tag belongs to the index, and the pointer dies when LoadTags runs
// again, as it does in Reindex.
CdxTag* CdxIndex::TagByName(const std::string& name) {
    std::string u = UpperName(name);
    for (auto& t : tags_)
        if (UpperName(t->name_) == u) return t.get();
    return nullptr;
}

// Describes the tags in the form WriteLayout accepts, so a rebuild can recreate them. Only zero or
// nonzero matters there for the unique and descending values.
std::vector<CdxTagInfo> CdxIndex::TagInfos() const {
    std::vector<CdxTagInfo> out;
    for (const auto& t : tags_)
        out.push_back({t->name_, t->exprText_, t->filterText_, t->unique_ ? 25 : 0,
                       t->descending_ ? 10 : 0});
    return out;
}

// Rebuilds the tag list from the directory tree in the file. All earlier CdxTag pointers, and the
// cursors in them, are gone afterwards.
int CdxIndex::LoadTags(const std::vector<CbField>& fields) {
    tags_.clear();
    uint8_t h[kPage];
    int rc = ReadPage(0, h);
    if (rc) return rc;
    // The directory has a key length of its own, taken from the file header. The bound of 240 also
    // applies to tag keys below.
    if (Le16(h + 12) == 0 || Le16(h + 12) > 240) return cbErrIndex;
    int dirKeyLen = Le16(h + 12);
    // Tag directory: a tree whose keys are tag names and whose record numbers
    // are the offsets of the tag headers.
    CdxNode node;
    uint32_t page = Le32(h);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return cbErrIndex;
        if ((rc = ReadNode(page, dirKeyLen, kDirPad, node))) return rc;
        if (((node.attr & 1) != 0) != (depth == 0)) return cbErrIndex;
        if (node.leaf()) break;
        if (node.n() == 0) return cbErrIndex;
        // Goes down along the first child to the leftmost leaf; from there the right links lead to
        // all the names.
        page = node.childs[0];
    }
    std::vector<std::pair<uint32_t, std::string>> found;
    for (size_t guard = 0;; ++guard) {
        // There cannot be more leaves than pages, so right links that form a circle are detected.
        if (guard > fileSize_ / kPage) return cbErrIndex;
        for (int i = 0; i < node.n(); ++i)
            found.push_back({node.recs[size_t(i)], TrimName(node.key(i), size_t(dirKeyLen))});
        if (node.right == kNone || node.right == 0) break;
        if ((rc = ReadNode(node.right, dirKeyLen, kDirPad, node))) return rc;
        if (!node.leaf() || (node.attr & 1)) return cbErrIndex;
    }
    // Sorted by header offset, which is the order in which WriteLayout placed the headers. Its
    // caller's lists of keys are matched to tags by this position.
    std::sort(found.begin(), found.end());
    for (auto& [off, name] : found) {
        if (off % kPage != 0 || off < 1024 || uint64_t(off) + 1024 > fileSize_) return cbErrIndex;
        uint8_t th[1024];
        // A tag header covers two pages, read one by one because ReadPage handles single pages.
        if ((rc = ReadPage(off, th)) || (rc = ReadPage(off + 512, th + 512))) return rc;
        auto t = std::unique_ptr<CdxTag>(new CdxTag());
        t->index_ = this;
        t->name_ = name;
        t->header_ = off;
        t->keyLen_ = Le16(th + 12);
        if (t->keyLen_ < 1 || t->keyLen_ > 240) return cbErrIndex;
        uint8_t opt = th[14];
        t->unique_ = (opt & 0x01) != 0;
        t->descending_ = Le16(th + 502) != 0;
        t->collation_ = std::memcmp(th + 494, "GENERAL", 7) == 0 ? CbCollation::General
                                                                   : CbCollation::Machine;
        size_t el = Le16(th + 504), fl = Le16(th + 506);
        // The text area has 512 bytes, so a larger length from the file is cut down before it is
        // used as a reading limit.
        if (el > 512) el = 512;
        t->exprText_ = std::string(reinterpret_cast<const char*>(th + 512),
                                   strnlen(reinterpret_cast<const char*>(th + 512), el));
        // The filter follows the expression and is read only if its flag is set and both texts fit
        // in the area. A length of 1 is just the terminating zero.
        if ((opt & 0x08) && el + fl <= 512 && fl > 1) {
            const char* f = reinterpret_cast<const char*>(th + 512 + el);
            t->filterText_ = std::string(f, strnlen(f, fl));
        }
        // An expression that does not parse leaves expr_ null but does not stop the loading: the
        // tag can still be walked, while adding or changing records is refused.
        t->expr_ = KeyExpr::Parse(t->exprText_, fields);
        if (!t->filterText_.empty()) t->filter_ = KeyExpr::Parse(t->filterText_, fields);
        // Without a parsed expression the type is inferred from the header: 8-byte machine keys
        // are taken as numeric, others as character.
        if (t->expr_) t->keyType_ = t->expr_->Type();
        else t->keyType_ = (t->collation_ == CbCollation::Machine && t->keyLen_ == 8) ? 'N' : 'C';
        // Unpacking restores trailing bytes with this value, so it must equal the pad used when
        // the leaves were packed. Types other than character and logical use 0.
        t->pad_ = (t->keyType_ == 'C' || t->keyType_ == 'L') ? CollatePadByte(t->collation_) : 0;
        tags_.push_back(std::move(t));
    }
    return 0;
}

std::unique_ptr<CdxIndex> CdxIndex::Open(const std::string& path,
                                         const std::vector<CbField>& fields, int* error,
                                         bool readOnly) {
    int dummy;
    // Callers may pass no error pointer; the dummy saves a test at each assignment.
    if (!error) error = &dummy;
    std::unique_ptr<CdxIndex> x(new CdxIndex());
    x->path_ = path;
    x->readOnly_ = readOnly;
    x->fields_ = fields;
    x->fd_ = ::open(path.c_str(), readOnly ? O_RDONLY : O_RDWR);
    if (x->fd_ < 0) {
        *error = cbErrOpen;
        return nullptr;
    }
    struct stat st;
    // Offsets are 32-bit, so a file must stay below 4 GB less one page. Less than 1024 bytes
    // cannot even hold the file header.
    if (::fstat(x->fd_, &st) != 0 || st.st_size < 1024 || st.st_size > 0xFFFFFE00LL) {
        *error = cbErrIndex;
        return nullptr;
    }
    x->fileSize_ = uint32_t(st.st_size);
    *error = x->LoadTags(fields);
    // Dropping x runs the destructor, which closes the file.
    if (*error) return nullptr;
    return x;
}

// Writes the whole file anew. Keys come from `sorted` if given, else from keys and recs, else the
// tags stay empty; either list must be in the order of infos. Returns 0, cbR4UniqueContinue if
// duplicates were left out, or a negative error.
int CdxIndex::WriteLayout(const std::vector<CdxTagInfo>& infos, CbCollation collation,
                          const std::vector<std::vector<uint8_t>>* keys,
                          const std::vector<std::vector<uint32_t>>* recs,
                          std::vector<std::unique_ptr<CdxKeySorter>>* sorted) {
    // Layout: file header, the tag headers in the order given, the tag
    // directory, then each tag's tree.
    std::vector<std::unique_ptr<KeyExpr>> exprs;
    std::vector<int> keyLens;
    std::vector<bool> general;
    for (const auto& ti : infos) {
        int err = 0;
        auto e = KeyExpr::Parse(ti.expr, fields_, &err);
        // All definitions are checked in this loop before the file is truncated, so a refused one
        // leaves the old index as it was.
        if (!e) return cbErrExpr;
        if (!ti.filter.empty()) {
            auto f = KeyExpr::Parse(ti.filter, fields_, &err);
            if (!f || f->Type() != 'L') return cbErrExpr;
        }
        if (ti.name.empty() || ti.name.size() > 10) return cbErrTagName;
        // Names are compared without regard to case because they are stored in capitals.
        for (const auto& other : infos)
            if (&other != &ti && UpperName(other.name) == UpperName(ti.name)) return cbErrTagName;
        // General collation applies to character keys only; numbers, dates and logicals keep the
        // machine order even in an index created with it.
        bool gen = e->Type() == 'C' && collation == CbCollation::General;
        int kl = int(e->KeyLength(gen ? CbCollation::General : CbCollation::Machine));
        if (kl < 1 || kl > 240) return cbErrLength;
        keyLens.push_back(kl);
        general.push_back(gen);
        exprs.push_back(std::move(e));
    }
    // The old content ends here. Cache, remembered header and size must be reset along with it, or
    // pages of the former file would be served.
    if (::ftruncate(fd_, 0) != 0) return cbErrWrite;
    cache_.clear();
    headKnown_ = false;
    fileSize_ = 0;
    ++gen_;
    // The directory starts right behind the tag headers: with two tags at 1024 and 2048 it begins
    // at 3072.
    uint32_t dirPage = 1024 + uint32_t(infos.size()) * 1024;
    uint8_t h[1024];
    MakeHeader(h, dirPage, kDirKeyLen, 0xE0, false, false, "", "");
    int rc = WritePage(0, h, 1024);
    if (rc) return rc;
    for (size_t i = 0; i < infos.size(); ++i) {
        // 0x01 and 0x08 are the bits that LoadTags reads back as unique and filtered.
        uint8_t opt = uint8_t(0x60 | (infos[i].unique ? 0x01 : 0) | (infos[i].filter.empty() ? 0 : 0x08));
        // The root stays 0 until the tree is built, which tells FreeTree that there are no old
        // pages to give back.
        MakeHeader(h, 0, keyLens[i], opt, infos[i].descending != 0, general[i], infos[i].expr,
                   infos[i].filter);
        if ((rc = WritePage(uint32_t(1024 + i * 1024), h, 1024))) return rc;
    }
    // Directory: tag names in order, each with its header's offset.
    std::vector<std::pair<std::string, uint32_t>> names;
    for (size_t i = 0; i < infos.size(); ++i)
        names.push_back({UpperName(infos[i].name), uint32_t(1024 + i * 1024)});
    std::sort(names.begin(), names.end());
    std::vector<uint8_t> dirKeys;
    std::vector<uint32_t> dirRecs, dirOrder;
    for (auto& [nm, off] : names) {
        uint8_t k[kDirKeyLen];
        std::memset(k, kDirPad, kDirKeyLen);
        std::memcpy(k, nm.data(), nm.size());
        dirKeys.insert(dirKeys.end(), k, k + kDirKeyLen);
        // The names were sorted above, so the order passed to BuildTree is simply 0, 1, 2 and so
        // on.
        dirOrder.push_back(uint32_t(dirRecs.size()));
        dirRecs.push_back(off);
    }
    uint32_t dirRoot = 0;
    if ((rc = BuildTree(kDirKeyLen, kDirPad, dirKeys.data(), dirRecs, dirOrder, dirRoot))) return rc;
    // With enough tags to fill more than one leaf, the root is written after the leaves and the
    // expected page is wrong; the header is then corrected. Its first half suffices, as the root
    // is stored there.
    if (dirRoot != dirPage) {
        MakeHeader(h, dirRoot, kDirKeyLen, 0xE0, false, false, "", "");
        if ((rc = WritePage(0, h, 512))) return rc;
    }
    // The build functions below work on tags_, so the headers just written are loaded first.
    if ((rc = LoadTags(fields_))) return rc;
    // Tags come back sorted by header offset, i.e. in the order given.
    int result = 0;
    for (size_t i = 0; i < tags_.size(); ++i) {
        int r = sorted ? BuildTagSorted(int(i), *(*sorted)[i])
                : keys ? BuildTagFlat(int(i), (*keys)[i], (*recs)[i])
                       : BuildTagFlat(int(i), std::vector<uint8_t>(), std::vector<uint32_t>());
        // An error ends the work at once, while a positive code is kept and the remaining tags are
        // still built.
        if (r < 0) return r;
        if (r > 0) result = r;
    }
    return result;
}

std::unique_ptr<CdxIndex> CdxIndex::Create(const std::string& path,
                                           const std::vector<CbField>& fields,
                                           const std::vector<CdxTagInfo>& tags,
                                           CbCollation collation, int* error) {
    int dummy;
    if (!error) error = &dummy;
    std::unique_ptr<CdxIndex> x(new CdxIndex());
    x->path_ = path;
    x->fields_ = fields;
    // O_TRUNC empties an existing file, and O_NOFOLLOW makes the call fail if the last part of the
    // path is a symbolic link.
    x->fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (x->fd_ < 0) {
        *error = cbErrCreate;
        return nullptr;
    }
    *error = x->WriteLayout(tags, collation, nullptr, nullptr);
    if (*error < 0) return nullptr;
    return x;
}

// Accepts the pairs in any order and joins them into the flat form. Each key must have exactly the
// tag's key length, or nothing is changed.
int CdxIndex::BuildTag(int ti, std::vector<std::pair<std::vector<uint8_t>, uint32_t>> keys) {
    size_t kl = size_t(tags_[size_t(ti)]->keyLen_);
    std::vector<uint8_t> flat;
    std::vector<uint32_t> recs;
    flat.reserve(keys.size() * kl);
    for (auto& k : keys) {
        if (k.first.size() != kl) return cbErrLength;
        flat.insert(flat.end(), k.first.begin(), k.first.end());
        recs.push_back(k.second);
    }
    return BuildTagFlat(ti, flat, recs);
}

// Collects the pages of the tag's tree level by level, then frees them. The header still names the
// old root afterwards, so the caller must set a new one.
int CdxIndex::FreeTree(int ti) {
    CdxTag& t = *tags_[size_t(ti)];
    int kl = t.keyLen_;
    int rc;
    // Give the old tree's pages back first.
    if (t.Root() != 0) {
        std::vector<uint32_t> level{t.Root()}, pages;
        for (int depth = 0; !level.empty() && depth < kMaxDepth; ++depth) {
            std::vector<uint32_t> next;
            for (uint32_t p : level) {
                CdxNode n;
                // An unreadable page is skipped together with what lies below it: those pages stay
                // unused, but a damaged tree can still be replaced.
                if (ReadNode(p, kl, t.pad_, n)) continue;
                pages.push_back(p);
                if (!n.leaf()) next.insert(next.end(), n.childs.begin(), n.childs.end());
            }
            level.swap(next);
        }
        std::sort(pages.begin(), pages.end());
        // A page reached twice in a damaged tree must be freed once only; freeing it again would
        // turn the free list into a circle.
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        // Freed from the highest down, because the list returns the last one first: after 4096,
        // 3584 and 3072 are freed, the next allocation gets 3072 and the new tree grows upwards.
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if ((rc = FreePage(*it))) return rc;
    }
    return 0;
}

// Replaces the tree of one tag by one over the given keys, keys[i * kl] belonging to recs[i], in
// any order.
int CdxIndex::BuildTagFlat(int ti, const std::vector<uint8_t>& keys, const std::vector<uint32_t>& recs) {
    CdxTag& t = *tags_[size_t(ti)];
    int kl = t.keyLen_;
    int rc;
    if (keys.size() != recs.size() * size_t(kl)) return cbErrLength;
    // Freed before building, so the new tree can reuse the pages.
    if ((rc = FreeTree(ti))) return rc;
    std::vector<uint32_t> order(recs.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const uint8_t* kd = keys.data();
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = std::memcmp(kd + size_t(a) * size_t(kl), kd + size_t(b) * size_t(kl), size_t(kl));
        return c != 0 ? c < 0 : recs[a] < recs[b];
    });
    int result = 0;
    if (t.unique_) {
        // Of equal keys the lowest record number stays.
        auto last = std::unique(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return std::memcmp(kd + size_t(a) * size_t(kl), kd + size_t(b) * size_t(kl), size_t(kl)) == 0;
        });
        if (last != order.end()) result = cbR4UniqueContinue;
        // unique leaves unspecified values behind the kept part, so they are cut off before the
        // build.
        order.erase(last, order.end());
    }
    uint32_t root = 0;
    if ((rc = BuildTree(kl, t.pad_, kd, recs, order, root))) return rc;
    // The header gets the new root only after the tree has been written completely.
    if ((rc = t.SetRoot(root))) return rc;
    ++gen_;
    return result;
}

// Like BuildTagFlat, but takes keys one at a time from the sorter, so they need not all be in
// memory. It calls Finish itself; a sorter can be used for one build only.
int CdxIndex::BuildTagSorted(int ti, CdxKeySorter& keys) {
    CdxTag& t = *tags_[size_t(ti)];
    const int kl = t.keyLen_;
    int rc;
    if ((rc = FreeTree(ti))) return rc;
    if ((rc = keys.Finish())) return rc;
    int result = 0;
    // Holds a copy of the last key passed on, since the sorter reuses its own buffer for the next
    // key.
    std::vector<uint8_t> kept;
    bool any = false;
    uint32_t root = 0;
    rc = BuildTreeFrom(kl, t.pad_, keys.MaxRec(), [&](const uint8_t*& key, uint32_t& rec) {
        while (keys.Next(key, rec)) {
            // Of equal keys the lowest record number stays (they come in record order).
            if (t.unique_ && any && std::memcmp(kept.data(), key, size_t(kl)) == 0) {
                result = cbR4UniqueContinue;
                continue;
            }
            if (t.unique_) kept.assign(key, key + kl);
            any = true;
            return true;
        }
        return false;
    }, root);
    if (rc) return rc;
    // The sorter also returns false on a read error, which looks like the end of the keys. Without
    // this test a tree with missing entries would be hooked in.
    if (keys.Error()) return keys.Error();
    if ((rc = t.SetRoot(root))) return rc;
    ++gen_;
    return result;
}

// Writes a packed tree over the entries keys/recs taken in `order` (already
// sorted) and returns its root page. Nodes are filled in one pass and each
// takes its page when it is complete: a leaf when the next key does not fit,
// an interior node as soon as it holds its last child. That is the engine's
// page order (an interior page follows the leaves it was filled from).
int CdxIndex::BuildTree(int kl, uint8_t pad, const uint8_t* kd, const std::vector<uint32_t>& recs,
                        const std::vector<uint32_t>& order, uint32_t& root) {
    uint32_t maxRec = 0;
    for (uint32_t r : recs) maxRec = std::max(maxRec, r);
    size_t i = 0;
    return BuildTreeFrom(kl, pad, maxRec, [&](const uint8_t*& key, uint32_t& rec) {
        if (i == order.size()) return false;
        // Points straight into the caller's flat array, which stays unchanged during the build.
        key = kd + size_t(order[i]) * size_t(kl);
        rec = recs[order[i]];
        ++i;
        return true;
    }, root);
}

// Writes the gathered pages, continuing after partial writes. The run is emptied on failure too,
// so the same bytes are not written later by accident.
int CdxIndex::FlushRun() {
    const size_t size = run_.size();
    if (size == 0) return 0;
    const uint8_t* p = run_.data();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd_, p + done, size - done, off_t(runStart_) + off_t(done));
        if (n <= 0) {
            run_.clear();
            return cbErrWrite;
        }
        done += size_t(n);
    }
    run_.clear();
    return 0;
}

// The same over entries handed in key order by next (each key valid until
// the following call).
int CdxIndex::BuildTreeFrom(int kl, uint8_t pad, uint32_t maxRec,
                            const std::function<bool(const uint8_t*&, uint32_t&)>& next, uint32_t& root) {
    // Whatever way the build ends (an exception from next included), what
    // was gathered is written and later pages go one by one again.
    struct Gathering {
        // The destructor does its work when an exception passes through; on the normal path the
        // flush below runs instead, because only there can its error be returned.
        CdxIndex& index;
        bool flushed = false;
        ~Gathering() {
            index.gathering_ = false;
            if (!flushed) index.FlushRun();
        }
    } gathering{*this};
    gathering_ = true;
    const int rc = BuildTreeGathered(kl, pad, maxRec, next, root);
    gathering_ = false;
    // Set before the flush, so the destructor does not repeat it.
    gathering.flushed = true;
    const int flushed = FlushRun();
    // The error of the build itself takes precedence over one from the final flush.
    return rc ? rc : flushed;
}

// Fills one open node per level. A completed node waits in `pending` until its right neighbour has
// a page, because only then is its right link known.
int CdxIndex::BuildTreeGathered(int kl, uint8_t pad, uint32_t maxRec,
                                const std::function<bool(const uint8_t*&, uint32_t&)>& next, uint32_t& root) {
    // Based on the largest record number of the whole tag. EncodeNode looks at one leaf's numbers
    // and can only choose the same or a smaller size, so a leaf that fits by this estimate fits
    // when packed.
    LeafWidths w = WidthsFor(kl, maxRec);
    size_t interiorCap = kInteriorData / size_t(kl + 8);
    std::vector<CdxNode> cur;        // the node being filled, per level
    std::vector<CdxNode> pending;    // the last completed node, per level, not yet written
    std::vector<bool> hasPending;
    int rc = 0;
    // Makes sure the vectors reach level l. They may move in memory as they grow, so the code uses
    // indexes and keeps no references into them.
    auto level = [&](size_t l) {
        while (cur.size() <= l) {
            cur.emplace_back();
            cur.back().attr = cur.size() == 1 ? 2 : 0;
            cur.back().keyLen = kl;
            pending.emplace_back();
            hasPending.push_back(false);
        }
    };
    // Completes the node at level l: its page, its sibling links, its entry
    // in the level above.
    std::function<int(size_t)> complete = [&](size_t l) -> int {
        CdxNode node = std::move(cur[l]);
        cur[l] = CdxNode();
        cur[l].attr = l == 0 ? 2 : 0;
        cur[l].keyLen = kl;
        int r = AllocPage(node.page, false);
        if (r) return r;
        // The left neighbour already has its page, as pages are assigned in order from left to
        // right.
        node.left = hasPending[l] ? pending[l].page : kNone;
        node.right = kNone;
        if (hasPending[l]) {
            pending[l].right = node.page;
            if ((r = WriteNode(pending[l], kl, pad))) return r;
        }
        level(l + 1);
        // The parent entry is the child's last key and record number. It is taken before node is
        // moved into pending on the next line.
        cur[l + 1].Insert(cur[l + 1].n(), node.key(node.n() - 1), node.recs.back(), node.page);
        pending[l] = std::move(node);
        hasPending[l] = true;
        // A full interior node is completed at once, which may in turn fill the level above, so
        // the call recurses upwards.
        if (size_t(cur[l + 1].n()) >= interiorCap) return complete(l + 1);
        return 0;
    };
    level(0);
    size_t used = 0;
    const uint8_t* prev = nullptr;
    std::vector<uint8_t> prevKey(static_cast<size_t>(kl));
    int prevTrail = 0;
    const uint8_t* key = nullptr;
    uint32_t keyRec = 0;
    while (next(key, keyRec)) {
        int trail = TrailOf(key, kl, pad);
        // Shares bytes with the key before it even across a leaf boundary; the case of a new leaf
        // is corrected below.
        int dup = DupOf(prev, key, std::min(kl - trail, kl - prevTrail));
        prevTrail = trail;
        size_t need = size_t(w.bytes) + size_t(kl - dup - trail);
        // With 480 bytes used, 3-byte entries and a 10-byte key with 2 pads and 2 shared bytes,
        // need is 3 + 6 = 9 and 489 exceeds 488. The leaf is closed, and as first key of the next
        // one it costs 3 + 8 = 11.
        if (used + need > kLeafData && cur[0].n() > 0) {
            if ((rc = complete(0))) return rc;
            need = size_t(w.bytes) + size_t(kl - trail);
            used = 0;
        }
        cur[0].keys.insert(cur[0].keys.end(), key, key + kl);
        cur[0].recs.push_back(keyRec);
        used += need;
        // The key from next is only valid until the next call, so a copy serves for the
        // comparison.
        std::memcpy(prevKey.data(), key, size_t(kl));
        prev = prevKey.data();
    }
    // Close the levels bottom up; the first level with a single node and
    // nothing before it holds the root.
    for (size_t l = 0;; ++l) {
        level(l);
        bool only = !hasPending[l];
        // Also true at level 0 when no key came at all, which gives an empty leaf as root: an
        // empty tag still has a tree that can be walked.
        if (only && (cur[l].n() > 0 || l == 0) && (l + 1 >= cur.size() || cur[l + 1].n() == 0)) {
            CdxNode node = std::move(cur[l]);
            node.attr |= 1;
            if ((rc = AllocPage(node.page, false))) return rc;
            if ((rc = WriteNode(node, kl, pad))) return rc;
            root = node.page;
            return 0;
        }
        if (cur[l].n() > 0 && (rc = complete(l))) return rc;
        if (hasPending[l]) {
            // The last node of a level has no right neighbour, so it is written with its right
            // link still at kNone.
            if ((rc = WriteNode(pending[l], kl, pad))) return rc;
            hasPending[l] = false;
        }
    }
}

// Recomputes all keys from records 1 to recCount and writes the file anew. The keys are computed
// before WriteLayout truncates the file, so an unreadable record or a failing key leaves the old
// index in place. `record` returns null on a read error.
int CdxIndex::Reindex(uint32_t recCount, const std::function<const uint8_t*(uint32_t)>& record) {
    std::vector<CdxTagInfo> infos = TagInfos();
    // One collation is passed for the whole file; WriteLayout applies it to character keys only.
    CbCollation coll = CbCollation::Machine;
    for (auto& t : tags_)
        if (t->collation_ == CbCollation::General) coll = CbCollation::General;
    // The keys wait in memory up to a fixed budget shared by the tags,
    // beyond it in sorted runs on temporary files.
    const size_t budget = std::max<size_t>(kSortBudget / std::max<size_t>(tags_.size(), 1), 256 * 1024);
    std::vector<std::unique_ptr<CdxKeySorter>> sorted;
    // One sorter per tag, at the same position. WriteLayout gets the tag descriptions in the same
    // order, so sorters and tags match again after the reload.
    for (auto& t : tags_) sorted.push_back(std::make_unique<CdxKeySorter>(t->keyLen_, budget, recCount));
    std::vector<uint8_t> key;
    for (uint32_t r = 1; r <= recCount; ++r) {
        const uint8_t* rec = record(r);
        if (!rec) return cbErrRead;
        for (size_t i = 0; i < tags_.size(); ++i) {
            if (!tags_[i]->Usable()) return cbErrExpr;
            // False means the filter leaves the record out, so the tag gets no entry for it.
            if (tags_[i]->KeyOf({rec, r}, key)) {
                if (key.size() != size_t(tags_[i]->keyLen_)) return cbErrLength;
                int added = sorted[i]->Add(key.data(), r);
                if (added) return added;
            }
        }
    }
    // Read now, because WriteLayout starts the new header with a counter of 0.
    uint32_t counter = Counter();
    int rc = WriteLayout(infos, coll, nullptr, nullptr, &sorted);
    if (rc < 0) return rc;
    // A rebuild counts as one more update, as the engine counts it.
    uint8_t h[kPage];
    int r2 = ReadPage(0, h);
    if (r2 == 0) {
        PutBe32(h + 8, counter + 1);
        r2 = WritePage(0, h);
    }
    // A positive rc, duplicates left out of a unique tag, is passed on to the caller.
    return r2 < 0 ? r2 : rc;
}

// Every record change that touches a key counts once in the header's
// update counter (other readers watch it to drop what they cached).
int CdxIndex::AddRecord(const uint8_t* record, uint32_t recNo) {
    int result = 0;
    bool changed = false;
    std::vector<uint8_t> key;
    for (auto& t : tags_) {
        if (!t->Usable()) return cbErrExpr;
        // Nothing to insert when the filter excludes the record.
        if (!t->KeyOf({record, recNo}, key)) continue;
        int rc = t->Insert(key.data(), recNo);
        if (rc < 0) return rc;
        // Left out of the unique tag, so that tree is unchanged and does not count towards the
        // update counter. The other tags still get their entries.
        if (rc == cbR4UniqueContinue) result = rc;
        else changed = true;
    }
    if (changed) {
        int rc = BumpCounter();
        if (rc < 0) return rc;
    }
    return result;
}

// Needs the record's content as it was when indexed, since the keys to remove are computed from
// it.
int CdxIndex::RemoveRecord(const uint8_t* record, uint32_t recNo) {
    bool changed = false;
    std::vector<uint8_t> key;
    for (auto& t : tags_) {
        if (!t->Usable()) return cbErrExpr;
        if (!t->KeyOf({record, recNo}, key)) continue;
        int rc = t->RemoveEntry(key.data(), recNo);
        if (rc < 0) return rc;  // a key left out of a unique tag is not there: fine
        if (rc == 0) changed = true;
    }
    // min turns any positive outcome into 0 while a negative error passes through.
    return changed ? std::min(0, BumpCounter()) : 0;
}

// Compares the keys before and after for each tag and touches only trees whose key differs. When
// the filter changes its answer, just one side has a key, and the record enters or leaves the tag.
int CdxIndex::UpdateRecord(const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recNo) {
    int result = 0;
    bool changed = false;
    std::vector<uint8_t> ok, nk;
    for (auto& t : tags_) {
        if (!t->Usable()) return cbErrExpr;
        bool hadOld = t->KeyOf({oldRecord, recNo}, ok);
        bool hasNew = t->KeyOf({newRecord, recNo}, nk);
        // ok and nk are meaningful only if the respective KeyOf returned true, so both flags are
        // tested before the comparison.
        if (hadOld && hasNew && ok == nk) continue;
        if (hadOld) {
            int rc = t->RemoveEntry(ok.data(), recNo);
            if (rc < 0) return rc;
            // A positive code means the old key was not in the tree, as when a unique tag left it
            // out; that is no error.
            if (rc == 0) changed = true;
        }
        if (hasNew) {
            int rc = t->Insert(nk.data(), recNo);
            if (rc < 0) return rc;
            if (rc == cbR4UniqueContinue) result = rc;
            else changed = true;
        }
    }
    if (changed) {
        int rc = BumpCounter();
        if (rc < 0) return rc;
    }
    return result;
}

// Checks one tree level by level and returns an empty string or a description of the first
// problem. `used` has one mark per page and is shared by all trees, so a page that belongs to two
// trees is found as well. count receives the number of leaf entries.
std::string CdxIndex::CheckTree(uint32_t root, int kl, uint8_t pad, bool unique,
                                std::vector<uint8_t>& used, long* count) {
    std::vector<uint32_t> level{root};
    // Expected (key, recno) bounds of each node from its parent entry.
    std::vector<std::pair<std::vector<uint8_t>, uint32_t>> expectMax{{{}, 0}};
    std::vector<uint8_t> prevKey;
    uint32_t prevRec = 0;
    bool havePrev = false;
    *count = 0;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) return "tree too deep";
        std::vector<uint32_t> next;
        std::vector<std::pair<std::vector<uint8_t>, uint32_t>> nextMax;
        bool leafLevel = false;
        for (size_t i = 0; i < level.size(); ++i) {
            uint32_t p = level[i];
            CdxNode n;
            if (ReadNode(p, kl, pad, n)) return "unreadable page " + std::to_string(p);
            // The test reads the mark and sets it in one step.
            if (used[p / kPage]++) return "page used twice " + std::to_string(p);
            if (((n.attr & 1) != 0) != (depth == 0)) return "root flag wrong at " + std::to_string(p);
            if (i == 0) leafLevel = n.leaf();
            if (n.leaf() != leafLevel) return "leaves at different depths";
            // Neighbours must be linked across the whole level, also where they have different
            // parents.
            uint32_t wantLeft = i ? level[i - 1] : kNone;
            uint32_t wantRight = i + 1 < level.size() ? level[i + 1] : kNone;
            if (n.left != wantLeft || n.right != wantRight)
                return "sibling links wrong at " + std::to_string(p);
            if (n.n() == 0 && depth > 0) return "empty node " + std::to_string(p);
            if (depth > 0 && n.n() > 0) {
                const auto& em = expectMax[i];
                // Descents trust that a parent entry equals the last entry of its child; a
                // difference would send some searches to the wrong leaf.
                if (std::memcmp(em.first.data(), n.key(n.n() - 1), size_t(kl)) != 0 ||
                    em.second != n.recs.back())
                    return "interior key is not the child's last key at " + std::to_string(p);
            }
            for (int j = 0; j < n.n(); ++j) {
                if (!n.leaf()) {
                    next.push_back(n.childs[size_t(j)]);
                    nextMax.push_back({std::vector<uint8_t>(n.key(j), n.key(j) + kl), n.recs[size_t(j)]});
                    continue;
                }
                ++*count;
                // The previous entry is carried over from leaf to leaf, so the order is checked
                // across the whole tree. A unique tree may not repeat a key at all.
                if (havePrev) {
                    int c = std::memcmp(prevKey.data(), n.key(j), size_t(kl));
                    if (c > 0 || (c == 0 && (unique || prevRec >= n.recs[size_t(j)])))
                        return "keys out of order at page " + std::to_string(p);
                }
                prevKey.assign(n.key(j), n.key(j) + kl);
                prevRec = n.recs[size_t(j)];
                havePrev = true;
            }
        }
        if (leafLevel && !next.empty()) return "leaf with children";
        level.swap(next);
        expectMax.swap(nextMax);
    }
    return std::string();
}

// Examines header, directory, all tags and the free list; an empty string means no problem was
// found. Pages that belong neither to a tree nor to the free list are not reported.
std::string CdxIndex::Check() {
    std::vector<uint8_t> used(fileSize_ / kPage + 1, 0);
    // The file header takes the first two pages; each tag header, marked below, takes two as well.
    used[0] = used[1] = 1;
    for (auto& t : tags_) {
        if (t->header_ / kPage + 1 >= used.size()) return "tag header past the end";
        used[t->header_ / kPage] = used[t->header_ / kPage + 1] = 1;
    }
    uint8_t h[kPage];
    if (ReadPage(0, h)) return "unreadable header";
    long count = 0;
    // The directory is checked as unique because two tags cannot have the same name.
    std::string why = CheckTree(Le32(h), Le16(h + 12), kDirPad, true, used, &count);
    if (!why.empty()) return "tag directory: " + why;
    if (size_t(count) != tags_.size()) return "tag directory count";
    for (auto& t : tags_) {
        why = CheckTree(t->Root(), t->keyLen_, t->pad_, t->unique_, used, &count);
        if (!why.empty()) return t->name_ + ": " + why;
    }
    uint32_t p = Le32(h + 4);
    size_t steps = 0;
    while (p != 0) {
        // A second guard beside the used marks: the list cannot be longer than the number of
        // pages.
        if (++steps > used.size()) return "free list loops";
        if (p % kPage || p / kPage >= used.size() || uint64_t(p) + kPage > fileSize_)
            return "free list points outside the file";
        // Catches a free page that is still part of a tree as well as one listed twice.
        if (used[p / kPage]++) return "free page " + std::to_string(p) + " is also in use";
        uint8_t f[kPage];
        if (ReadPage(p, f)) return "unreadable free page";
        p = Le32(f);
    }
    return std::string();
}

// ------------------------------------------------------------------ CdxTag

uint32_t CdxTag::Root() const {
    uint8_t h[kPage];
    // 0 stands for an unreadable header or an unbuilt tree. ReadNode refuses page 0, so descents
    // that start from it end in an error.
    if (index_->ReadPage(header_, h)) return 0;
    return Le32(h);
}

// Only the first page of the tag header is rewritten; the expression and filter texts are in the
// second.
int CdxTag::SetRoot(uint32_t page) {
    uint8_t h[kPage];
    int rc = index_->ReadPage(header_, h);
    if (rc) return rc;
    PutLe32(h, page);
    return index_->WritePage(header_, h);
}

// Computes the key of a record for this tag. False means the record has no entry here: the filter
// rejects it, or the expression could not be parsed.
bool CdxTag::KeyOf(const KeyExprRecord& rec, std::vector<uint8_t>& key) const {
    if (filter_ && !filter_->EvalBool(rec)) return false;
    if (!expr_) return false;
    CbCollation coll = keyType_ == 'C' ? collation_ : CbCollation::Machine;
    size_t full = expr_->KeyLength(coll);
    if (full == size_t(keyLen_)) {
        key.resize(full);
        expr_->EvalKey(rec, coll, key.data());
        return true;
    }
    // The key length in the file may differ from what the expression yields. A 12-byte value for
    // 10-byte keys is cut to its first 10; a 6-byte value gets 4 pad bytes.
    std::vector<uint8_t> buf(full);
    expr_->EvalKey(rec, coll, buf.data());
    key.assign(size_t(keyLen_), pad_);
    std::memcpy(key.data(), buf.data(), std::min(full, key.size()));
    return true;
}

// 0 stands for no current record; record numbers start at 1.
uint32_t CdxTag::RecNo() const { return (eof_ || !leaf_) ? 0 : curRec_; }

// Finds the leaf where an entry is or would be. path gets the page and chosen child of each
// interior node, so its length is the level of the leaf, and it is empty when the root is itself a
// leaf.
int CdxTag::Descend(const uint8_t* key, size_t len, uint32_t recNo, bool upper,
                    std::vector<std::pair<uint32_t, int>>& path, CdxNode& leaf) {
    path.clear();
    uint32_t page = Root();
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return cbErrIndex;
        int rc = index_->ReadNode(page, keyLen_, pad_, leaf);
        if (rc) return rc;
        if (!RootFlagFits(leaf, depth)) return cbErrIndex;
        if (leaf.leaf()) return 0;
        if (leaf.n() == 0) return cbErrIndex;
        int i = 0;
        // Takes the first child whose last entry is not below the key sought. With last keys D, K
        // and T, F leads to K. Z is above all, and the last child is taken without a test, so new
        // highest keys go into the last leaf.
        while (i < leaf.n() - 1 &&
               CompareEntry(leaf.key(i), leaf.recs[size_t(i)], key, len, keyLen_, recNo, upper) < 0)
            ++i;
        path.push_back({page, i});
        page = leaf.childs[size_t(i)];
    }
}

// The root pointer leads to the one node marked as root; no node below it
// carries the mark.
bool CdxTag::RootFlagFits(const CdxNode& node, int depth) {
    return ((node.attr & 1) != 0) == (depth == 0);
}

// The page of the last (first) leaf reached from the root; 0 when the tree
// cannot be walked.
uint32_t CdxTag::EdgeLeaf(bool last) {
    CdxNode n;
    uint32_t page = Root();
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (index_->ReadNode(page, keyLen_, pad_, n) || !RootFlagFits(n, depth)) return 0;
        if (n.leaf()) return page;
        if (n.n() == 0) return 0;
        page = last ? n.childs.back() : n.childs.front();
    }
    return 0;
}

// Copies key and record number out of the leaf so that Resync can find the place again after
// changes. idx_ must be within the leaf.
int CdxTag::SetFromLeaf() {
    curKey_.assign(leaf_->key(idx_), leaf_->key(idx_) + keyLen_);
    curRec_ = leaf_->recs[size_t(idx_)];
    gen_ = index_->gen_;
    eof_ = bof_ = false;
    return 0;
}

// Meant for moving to a sibling, hence the root mark is refused: a root has no neighbours.
int CdxTag::LoadLeaf(uint32_t page) {
    if (!leaf_) leaf_ = std::make_unique<CdxNode>();
    int rc = index_->ReadNode(page, keyLen_, pad_, *leaf_);
    if (rc) return rc;
    if (!leaf_->leaf() || (leaf_->attr & 1)) return cbErrIndex;
    return 0;
}

int CdxTag::FirstStored() {
    std::vector<std::pair<uint32_t, int>> path;
    if (!leaf_) leaf_ = std::make_unique<CdxNode>();
    uint8_t lowest = 0;
    // A key of length 0 compares equal to everything, so the descent takes the first child at each
    // level.
    int rc = Descend(&lowest, 0, 0, false, path, *leaf_);
    if (rc) return rc;
    // One before the first entry; NextStored then steps onto it, or on to a later leaf if this one
    // is empty.
    idx_ = -1;
    return NextStored();
}

int CdxTag::LastStored() {
    if (!leaf_) leaf_ = std::make_unique<CdxNode>();
    uint32_t page = Root();
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return cbErrIndex;
        int rc = index_->ReadNode(page, keyLen_, pad_, *leaf_);
        if (rc) return rc;
        if (!RootFlagFits(*leaf_, depth)) return cbErrIndex;
        if (leaf_->leaf()) break;
        if (leaf_->n() == 0) return cbErrIndex;
        page = leaf_->childs.back();
    }
    // One past the last entry, so PrevStored steps back onto it and also deals with an empty leaf.
    idx_ = leaf_->n();
    return PrevStored();
}

// Moving to a sibling leaf checks that the entries keep growing (shrinking
// backwards): a damaged file whose sibling links run in a circle then ends
// in an error instead of an endless walk.
int CdxTag::NextStored() {
    // Moves in stored, ascending order whatever the tag's direction. Returns 0 on an entry,
    // cbR4Eof past the last one, or a negative error.
    ++idx_;
    size_t guard = 0;
    std::vector<uint8_t> boundKey;
    uint32_t boundRec = 0;
    bool bound = false;
    while (idx_ >= leaf_->n()) {
        if (leaf_->n() > 0) {
            // Saved before LoadLeaf, which overwrites leaf_ with the neighbour.
            boundKey.assign(leaf_->key(leaf_->n() - 1), leaf_->key(leaf_->n() - 1) + keyLen_);
            boundRec = leaf_->recs.back();
            bound = true;
        }
        // Stops at the end of the chain or after more leaves than the file has pages; the next
        // line tells the two apart.
        if (leaf_->right == kNone || leaf_->right == 0 || ++guard > index_->fileSize_ / kPage) {
            if (leaf_->right != kNone && leaf_->right != 0) return cbErrIndex;
            // A chain cut short would end the walk with records missing.
            if (EdgeLeaf(true) != leaf_->page) return cbErrIndex;
            // Left one past the end, so a following PrevStored returns to the last entry.
            idx_ = leaf_->n();
            eof_ = true;
            gen_ = index_->gen_;
            return cbR4Eof;
        }
        int rc = LoadLeaf(leaf_->right);
        if (rc) return rc;
        if (bound && leaf_->n() > 0 &&
            CompareEntry(leaf_->key(0), leaf_->recs[0], boundKey.data(), size_t(keyLen_), keyLen_,
                         boundRec, false) <= 0)
            return cbErrIndex;
        idx_ = 0;
    }
    return SetFromLeaf();
}

int CdxTag::PrevStored() {
    // Mirror image of NextStored: follows left links, returns cbR4Bof before the first entry and
    // leaves idx_ at -1, from where NextStored finds the first one again.
    --idx_;
    size_t guard = 0;
    std::vector<uint8_t> boundKey;
    uint32_t boundRec = 0;
    bool bound = false;
    while (idx_ < 0) {
        if (leaf_->n() > 0) {
            boundKey.assign(leaf_->key(0), leaf_->key(0) + keyLen_);
            boundRec = leaf_->recs[0];
            bound = true;
        }
        if (leaf_->left == kNone || leaf_->left == 0 || ++guard > index_->fileSize_ / kPage) {
            if (leaf_->left != kNone && leaf_->left != 0) return cbErrIndex;
            // Only the first leaf of the tree may lack a left neighbour.
            if (EdgeLeaf(false) != leaf_->page) return cbErrIndex;
            idx_ = -1;
            bof_ = true;
            gen_ = index_->gen_;
            return cbR4Bof;
        }
        int rc = LoadLeaf(leaf_->left);
        if (rc) return rc;
        if (bound && leaf_->n() > 0 &&
            CompareEntry(leaf_->key(leaf_->n() - 1), leaf_->recs.back(), boundKey.data(),
                         size_t(keyLen_), keyLen_, boundRec, false) >= 0)
            return cbErrIndex;
        idx_ = leaf_->n() - 1;
    }
    return SetFromLeaf();
}

// Goes to the first stored entry not below the key, or with `upper` to the first one behind all
// matches. Returns cbR4Eof if there is none.
int CdxTag::SeekStored(const uint8_t* key, size_t len, uint32_t recNo, bool upper) {
    std::vector<std::pair<uint32_t, int>> path;
    if (!leaf_) leaf_ = std::make_unique<CdxNode>();
    int rc = Descend(key, len, recNo, upper, path, *leaf_);
    if (rc) return rc;
    int j = 0;
    while (j < leaf_->n() &&
           CompareEntry(leaf_->key(j), leaf_->recs[size_t(j)], key, len, keyLen_, recNo, upper) < 0)
        ++j;
    // Standing one before the target lets NextStored do the rest, including the move to the next
    // leaf when all entries here are smaller.
    idx_ = j - 1;
    return NextStored();
}

// After the tree changed under the cursor, find the current entry again
// (or the one that took its place). At the end of file nothing is needed:
// a step back from there starts again at the bottom.
int CdxTag::Resync() {
    // No leaf loaded means no position to restore, and an equal generation means the leaf copy is
    // still current.
    if (!leaf_ || gen_ == index_->gen_) return 0;
    pending_ = 0;
    if (eof_ || curKey_.empty()) {
        gen_ = index_->gen_;
        return 0;
    }
    bool wasBof = bof_;
    std::vector<uint8_t> k = curKey_;
    uint32_t rec = curRec_;
    int rc = SeekStored(k.data(), k.size(), rec, false);
    // In a descending tag the lost entry may have been the highest stored one. Its place is then
    // the start of the walk, not the end, so the cursor goes to the last remaining entry.
    if (rc == cbR4Eof && descending_) {
        rc = LastStored();
        if (rc == 0) pending_ = -1;  // on the stored predecessor of the lost entry
        else eof_ = true;
    } else if (rc == 0 && (curRec_ != rec || curKey_ != k)) {
        pending_ = 1;  // on the stored successor of the lost entry
    }
    if (rc < 0) return rc;
    // The search cleared bof_; it is restored only if the very same entry was found again.
    if (rc == 0 && wasBof && pending_ == 0) bof_ = true;
    return 0;
}

// First entry in the tag's own direction, which for a descending tag is the last stored one. An
// empty tag sets both end flags and returns cbR4Eof.
int CdxTag::Top() {
    eof_ = bof_ = false;
    pending_ = 0;
    int rc = descending_ ? LastStored() : FirstStored();
    if (rc == cbR4Eof || rc == cbR4Bof) { eof_ = bof_ = true; return cbR4Eof; }
    return rc;
}

int CdxTag::Bottom() {
    eof_ = bof_ = false;
    pending_ = 0;
    int rc = descending_ ? FirstStored() : LastStored();
    if (rc == cbR4Eof || rc == cbR4Bof) { eof_ = bof_ = true; return cbR4Eof; }
    return rc;
}

// Moves by count entries in the tag's direction, negative meaning back. Returns 0, cbR4Eof when it
// runs past the last entry, or cbR4Bof when it would pass the first.
int CdxTag::Skip(long count) {
    int rc = Resync();
    if (rc < 0) return rc;
    if (!leaf_) {
        // Without a position, a backward move starts at the bottom and this counts as its first
        // step, so Skip(-1) gives the last entry. A forward move starts at the top and then makes
        // all its steps.
        rc = count >= 0 ? Top() : Bottom();
        if (rc) return rc;
        if (count < 0) ++count;
        if (count == 0) return 0;
    }
    // A cursor whose entry went away sits on a neighbour of it: the first
    // step towards that neighbour is already made.
    int forward = descending_ ? -1 : 1;
    // Suppose ascending keys B, C, D with the cursor on C, and C is removed: Resync lands on D
    // with pending_ 1. Skip(1) then has no step left and stays on D, while Skip(-1) makes its full
    // step to B.
    if (pending_ != 0 && count != 0 && !eof_) {
        int dir = count > 0 ? forward : -forward;
        if (dir == pending_) count += count > 0 ? -1 : 1;
    }
    pending_ = 0;
    // From the end of file the first step back is the last entry.
    if (count < 0 && eof_) {
        rc = Bottom();
        if (rc) return rc;
        ++count;
    }
    while (count > 0) {
        if (eof_) return cbR4Eof;
        bof_ = false;
        rc = descending_ ? PrevStored() : NextStored();
        if (rc == cbR4Bof || rc == cbR4Eof) {
            // Past the last entry: end of file.
            if (descending_) { bof_ = false; idx_ = -1; }
            eof_ = true;
            return cbR4Eof;
        }
        if (rc) return rc;
        --count;
    }
    while (count < 0) {
        eof_ = false;
        rc = descending_ ? NextStored() : PrevStored();
        if (rc == cbR4Bof || rc == cbR4Eof) {
            // Before the first entry: stay on it with the beginning flag.
            int r2 = descending_ ? PrevStored() : NextStored();
            if (r2 < 0) return r2;
            bof_ = true;
            return cbR4Bof;
        }
        if (rc) return rc;
        ++count;
    }
    return 0;
}

// Searches for the first entry, in the tag's direction, that starts with len bytes of key. Returns
// 0 for a match, cbR4After when it stands on the next entry instead, and cbR4Eof when there is
// none.
int CdxTag::Seek(const uint8_t* key, size_t len) {
    if (len > size_t(keyLen_)) len = size_t(keyLen_);
    eof_ = bof_ = false;
    pending_ = 0;
    int rc;
    if (!descending_) {
        // Record number 0 sorts before all real ones, so of several equal keys the first is found.
        rc = SeekStored(key, len, 0, false);
    } else {
        // The walk runs backwards over the stored order: the match is the
        // last stored entry that starts with the key.
        rc = SeekStored(key, len, 0, true);
        // Nothing lies behind the matches, so the last stored entry is the candidate; otherwise it
        // is the one just before the position found.
        if (rc == cbR4Eof) rc = LastStored();
        else if (rc == 0) rc = PrevStored();
        // Nothing is stored before the position, which in the backward walk means the end has been
        // passed.
        if (rc == cbR4Bof) {
            idx_ = -1;
            bof_ = false;
            eof_ = true;
            rc = cbR4Eof;
        }
    }
    if (rc == cbR4Eof) { eof_ = true; return cbR4Eof; }
    if (rc) return rc;
    return std::memcmp(curKey_.data(), key, len) == 0 ? 0 : cbR4After;
}

// Turns a text into a key according to the tag's type and then seeks it. Texts shorter than a
// character expression match as prefixes.
int CdxTag::SeekText(const std::string& value) {
    std::vector<uint8_t> key(size_t(keyLen_), pad_);
    const uint8_t* v = reinterpret_cast<const uint8_t*>(value.data());
    size_t exprLen = expr_ ? expr_->Length() : size_t(keyLen_);
    if (keyType_ == 'D') {
        // A blank date is sought as 0 and not passed to the day calculation.
        bool blank = value.find_first_not_of(' ') == std::string::npos;
        return SeekDouble(blank ? 0.0 : double(CbJulianDay(value.c_str())));
    }
    if (keyType_ == 'N') return SeekDouble(LeadingNumber(value));
    if (keyType_ != 'C') return Seek(v, value.size());
    if (expr_ && expr_->Descends()) {
        // The value sought goes through DESCEND() as the records' values did.
        size_t len = 0;
        expr_->SeekKey(value.substr(0, exprLen), collation_, key, len);
        key.resize(size_t(keyLen_), pad_);
        return Seek(key.data(), std::min(len, key.size()));
    }
    size_t n = std::min(value.size(), exprLen);
    if (collation_ == CbCollation::Machine) {
        std::memcpy(key.data(), v, std::min(n, key.size()));
        // The length is that of the text and not of the key, so only the given characters have to
        // match. Seek cuts it if it is longer than the key.
        return Seek(key.data(), n);
    }
    std::string full(value.substr(0, n));
    // Filled with blanks to the full expression length before collating, so that the weights fall
    // in the same places as in the stored keys.
    full.resize(exprLen, ' ');
    CollateKey(collation_, reinterpret_cast<const uint8_t*>(full.data()), full.size(), key.data(),
               key.size());
    size_t len;
    if (n >= exprLen) {
        // A text of full length has to match the whole key.
        len = size_t(keyLen_);
    } else {
        // A shorter text matches on its primary weights; a text of blanks
        // only still compares its first (empty) weight.
        len = std::max<size_t>(1, CollatePrimaryLength(v, n, key.size()));
        // An empty text overrides the minimum of one weight: with length 0 it matches whatever
        // entry comes first.
        if (n == 0) len = 0;
    }
    return Seek(key.data(), len);
}

// The tree compares plain bytes, so the number is first put into its 8-byte key form; shorter keys
// use only the leading bytes.
int CdxTag::SeekDouble(double value) {
    uint8_t k[8];
    CbDoubleKey(value, k);
    return Seek(k, std::min<size_t>(8, size_t(keyLen_)));
}

// Goes to the entry with exactly this key and record number; key must have the full key length.
// cbR4After means it does not exist and the cursor stands on the entry behind its place.
int CdxTag::GoEntry(const uint8_t* key, uint32_t recNo) {
    eof_ = bof_ = false;
    pending_ = 0;
    int rc = SeekStored(key, size_t(keyLen_), recNo, false);
    if (rc == cbR4Eof) { eof_ = true; return rc; }
    if (rc) return rc;
    return (std::memcmp(curKey_.data(), key, size_t(keyLen_)) == 0 && curRec_ == recNo) ? 0
                                                                                     : cbR4After;
}

// Positions come from the path to an entry: at each level the child's index
// plus the fraction below it, over the node's entry count. A leaf gives
// index / count, so neighbouring leaves never share a value; the result is
// scaled so that the last entry is 1.0.
double CdxTag::LastRawPosition() {
    // Unscaled position of the last entry. With 4 children in the root and 10 entries in the last
    // leaf, the leaf gives 9 / 10 = 0.9 and the root (3 + 0.9) / 4 = 0.975. Returns 0 for an empty
    // or unreadable tree.
    std::vector<std::pair<int, int>> steps;
    uint32_t page = Root();
    CdxNode n;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth || index_->ReadNode(page, keyLen_, pad_, n) || n.n() == 0) return 0;
        steps.push_back({n.n() - 1, n.n()});
        if (n.leaf()) break;
        page = n.childs.back();
    }
    double pos = 0;
    // Works from the leaf up, since each level needs the fraction found below it.
    for (size_t s = steps.size(); s-- > 0;) pos = (steps[s].first + pos) / steps[s].second;
    return pos;
}

// Returns the place of the cursor between 0 and 1. In the tree described at LastRawPosition, entry
// 5 of the first leaf with 10 entries gives 0.5, then 0.5 / 4 = 0.125, and scaled 0.125 / 0.975,
// about 0.128. End of file and errors give 1.0.
double CdxTag::Position() {
    if (Resync() < 0) return 1.0;
    if (eof_ || !leaf_) return 1.0;
    if (bof_) return 0.0;
    uint32_t page = Root();
    std::vector<std::pair<int, int>> steps;  // (index, count) from the root down
    CdxNode n;
    for (int depth = 0;; ++depth) {
        // An empty node on the path is damage: no child to follow.
        if (depth > kMaxDepth || index_->ReadNode(page, keyLen_, pad_, n) || n.n() == 0) return 1.0;
        int i = 0;
        while (i < n.n() - 1 &&
               CompareEntry(n.key(i), n.recs[size_t(i)], curKey_.data(), size_t(keyLen_), keyLen_,
                            curRec_, false) < 0)
            ++i;
        steps.push_back({i, n.n()});
        if (n.leaf()) break;
        page = n.childs[size_t(i)];
    }
    double pos = 0;
    for (size_t s = steps.size(); s-- > 0;) pos = (steps[s].first + pos) / steps[s].second;
    double last = LastRawPosition();
    // A tag with one entry has last = 0; the test avoids dividing by it.
    pos = last > 0 ? std::min(1.0, pos / last) : 0.0;
    return descending_ ? 1.0 - pos : pos;
}

// Inverse of Position: goes to the entry nearest to a fraction of the tag.
int CdxTag::PositionSet(double pos) {
    // Written with a negation so that NaN, which fails every comparison, becomes 0 as negative
    // values do.
    if (!(pos >= 0)) pos = 0;
    if (pos > 1) {  // beyond the end
        eof_ = true;
        bof_ = false;
        gen_ = index_->gen_;
        if (leaf_) idx_ = leaf_->n();
        return cbR4Eof;
    }
    if (descending_) pos = 1.0 - pos;
    pending_ = 0;
    // Undoes the scaling of Position. In the tree of 4 children, 0.2 becomes 0.195; times 4 that
    // is 0.78, so child 0 with 0.78 left, and in a leaf of 10 entries 7.8 rounds to entry 8.
    pos *= LastRawPosition();
    if (!leaf_) leaf_ = std::make_unique<CdxNode>();
    uint32_t page = Root();
    eof_ = bof_ = false;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) return cbErrIndex;
        int rc = index_->ReadNode(page, keyLen_, pad_, *leaf_);
        if (rc) return rc;
        int n = leaf_->n();
        if (leaf_->leaf()) {
            if (n == 0) { eof_ = true; return cbR4Eof; }
            idx_ = std::min(n - 1, std::max(0, int(std::lround(pos * n))));
            return SetFromLeaf();
        }
        if (n == 0) return cbErrIndex;
        double x = pos * n;
        // The small addend stops a product such as 2.9999999999 from choosing child 2 instead of
        // 3. The remainder may then be slightly negative, so it is raised to 0.
        int i = std::min(int(x + 1e-9), n - 1);
        pos = std::max(0.0, x - i);
        page = leaf_->childs[size_t(i)];
    }
}

// Counts by walking all leaves, so the time grows with the tag. The cursor loses its position and
// is left at the end of file. Negative on error.
long CdxTag::Count() {
    long c = 0;
    int rc = FirstStored();
    while (rc == 0) {
        ++c;
        rc = NextStored();
    }
    eof_ = true;
    return rc < 0 ? rc : c;
}

// Carries a node's last entry up into its ancestors after it changed. level is the node's depth,
// so its parent is path[level - 1].
int CdxTag::PropagateMax(std::vector<std::pair<uint32_t, int>>& path, size_t level,
                         const CdxNode& node) {
    if (node.n() == 0) return 0;
    std::vector<uint8_t> maxKey(node.key(node.n() - 1), node.key(node.n() - 1) + keyLen_);
    uint32_t maxRec = node.recs.back();
    while (level > 0) {
        CdxNode parent;
        int rc = index_->ReadNode(path[level - 1].first, keyLen_, pad_, parent);
        if (rc) return rc;
        int i = path[level - 1].second;
        if (i >= parent.n()) return cbErrIndex;
        // The parent already has the right entry, so the levels above are right too.
        if (std::memcmp(parent.key(i), maxKey.data(), size_t(keyLen_)) == 0 &&
            parent.recs[size_t(i)] == maxRec)
            return 0;
        std::memcpy(parent.keys.data() + size_t(i) * size_t(keyLen_), maxKey.data(), size_t(keyLen_));
        parent.recs[size_t(i)] = maxRec;
        // Interior entries have a fixed size, so exchanging a key cannot make the node overflow.
        if ((rc = index_->WriteNode(parent, keyLen_, pad_))) return rc;
        // Unless the changed entry is the parent's last, the parent's own maximum is the same as
        // before and the levels above need nothing.
        if (i != parent.n() - 1) return 0;
        --level;
    }
    return 0;
}

// Writes a changed node; one that no longer fits is split the engine's way
// (halves as below); the right half takes a new page, and a root keeps its
// page, its entries moving down into two new pages (the right half's first).
int CdxTag::PutNode(std::vector<std::pair<uint32_t, int>>& path, size_t level, CdxNode& node,
                    int newAt) {
    // Packing is simply tried: whether a leaf fits depends on how well its keys compress, not only
    // on their number.
    uint8_t buf[kPage];
    if (index_->EncodeNode(node, keyLen_, pad_, buf)) {
        int rc = index_->WritePage(node.page, buf);
        if (rc) return rc;
        return PropagateMax(path, level, node);
    }
    std::vector<CdxNode> parts;
    auto makePart = [&](int from, int to) {
        CdxNode p;
        // Keeps the leaf bit and drops the root bit, since parts of a split root are no longer the
        // root.
        p.attr = uint16_t(node.attr & 2);
        p.keyLen = keyLen_;
        p.keys.assign(node.key(from), node.key(from) + size_t(to - from) * size_t(keyLen_));
        p.recs.assign(node.recs.begin() + from, node.recs.begin() + to);
        if (!node.leaf()) p.childs.assign(node.childs.begin() + from, node.childs.begin() + to);
        return p;
    };
    int n = node.n();
    if (n >= 2) {
        // Interior nodes: the larger half on the left. Leaves: the old
        // entries halved (the larger half on the left), the new one joining
        // the half it sorts into.
        int cut = (n + 1) / 2;
        // With 6 old entries and one new, n is 7 and m is 3. A new entry at index 1 gives a cut at
        // 4, so the left half gets 3 old ones plus the new; at index 5 the cut is 3 and the new
        // one goes right.
        if (node.leaf() && newAt >= 0 && newAt < n) {
            int m = n / 2;  // ceil((n - 1) / 2) old entries on the left
            cut = newAt < m ? m + 1 : m;
        }
        if (cut > 0 && cut < n) {
            CdxNode a = makePart(0, cut), b = makePart(cut, n);
            // Both halves are tested because one of them can still be too large when its keys
            // share few bytes.
            if (index_->EncodeNode(a, keyLen_, pad_, buf) && index_->EncodeNode(b, keyLen_, pad_, buf)) {
                parts.push_back(std::move(a));
                parts.push_back(std::move(b));
            }
        }
    }
    if (parts.empty()) {  // very uneven keys: as many full nodes as needed
        int from = 0;
        while (from < n) {
            // Each node takes at least one entry, which always fits: the longest key of 240 bytes
            // plus its entry is well below 488.
            int to = from + 1;
            while (to < n) {
                CdxNode t = makePart(from, to + 1);
                if (!index_->EncodeNode(t, keyLen_, pad_, buf)) break;
                ++to;
            }
            parts.push_back(makePart(from, to));
            from = to;
        }
    }
    int rc;
    if (level == 0) {
        if ((rc = index_->AllocPage(parts.back().page))) return rc;
        for (size_t k = 0; k + 1 < parts.size(); ++k)
            if ((rc = index_->AllocPage(parts[k].page))) return rc;
    } else {
        // The first part stays on the old page, so the left neighbour's right link is still
        // correct and only the right neighbour has to be updated.
        parts[0].page = node.page;
        for (size_t k = 1; k < parts.size(); ++k)
            if ((rc = index_->AllocPage(parts[k].page))) return rc;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        parts[k].left = k ? parts[k - 1].page : node.left;
        parts[k].right = k + 1 < parts.size() ? parts[k + 1].page : node.right;
    }
    if (level > 0 && node.right != kNone && node.right != 0) {
        CdxNode r;
        if ((rc = index_->ReadNode(node.right, keyLen_, pad_, r))) return rc;
        // The right neighbour must point back to the last new part, or walking backwards would
        // skip the entries that moved.
        r.left = parts.back().page;
        if ((rc = index_->WriteNode(r, keyLen_, pad_))) return rc;
    }
    // The parts are written before the parent that refers to them.
    for (auto& p : parts)
        if ((rc = index_->WriteNode(p, keyLen_, pad_))) return rc;
    if (level == 0) {
        CdxNode root;
        root.attr = 1;
        root.keyLen = keyLen_;
        root.page = node.page;
        // The new root gets one entry per part, made of its last key. As the root page is
        // unchanged, the tag header needs no update.
        for (auto& p : parts) root.Insert(root.n(), p.key(p.n() - 1), p.recs.back(), p.page);
        return index_->WriteNode(root, keyLen_, pad_);
    }
    CdxNode parent;
    if ((rc = index_->ReadNode(path[level - 1].first, keyLen_, pad_, parent))) return rc;
    int i = path[level - 1].second;
    if (i >= parent.n()) return cbErrIndex;
    // The single entry of the split node gives way to one entry per part, which also corrects the
    // maximum if the new key was the highest.
    parent.Erase(i);
    for (size_t k = 0; k < parts.size(); ++k)
        parent.Insert(i + int(k), parts[k].key(parts[k].n() - 1), parts[k].recs.back(), parts[k].page);
    // The parent may overflow in turn; the recursion then splits it, at the latest ending in a new
    // root.
    return PutNode(path, level - 1, parent, i + 1);
}

// Adds one entry; key must have the full key length. Returns 0, cbR4UniqueContinue when a unique
// tag already has the key, or a negative error.
int CdxTag::Insert(const uint8_t* key, uint32_t recNo) {
    std::vector<std::pair<uint32_t, int>> path;
    CdxNode leaf;
    int rc;
    if (unique_) {
        // Record number 0 leads to the first leaf that could contain the key whatever its record,
        // so looking through this one leaf is enough.
        rc = Descend(key, size_t(keyLen_), 0, false, path, leaf);
        if (rc) return rc;
        for (int j = 0; j < leaf.n(); ++j)
            if (std::memcmp(leaf.key(j), key, size_t(keyLen_)) == 0) return cbR4UniqueContinue;
    }
    if ((rc = Descend(key, size_t(keyLen_), recNo, false, path, leaf))) return rc;
    int j = 0;
    while (j < leaf.n() &&
           CompareEntry(leaf.key(j), leaf.recs[size_t(j)], key, size_t(keyLen_), keyLen_, recNo, false) < 0)
        ++j;
    if (j < leaf.n() && leaf.recs[size_t(j)] == recNo &&
        std::memcmp(leaf.key(j), key, size_t(keyLen_)) == 0)
        return 0;  // already there
    leaf.Insert(j, key, recNo);
    // Raised before the pages are written, so cursors look again even if the write fails halfway.
    ++index_->gen_;
    return PutNode(path, path.size(), leaf, j);
}

// level is at least 1, as the root itself is never unlinked.
int CdxTag::RemoveFromParent(std::vector<std::pair<uint32_t, int>>& path, size_t level) {
    // The node at `level` has become empty: unlink it and drop its entry.
    CdxNode node;
    CdxNode parent;
    int rc = index_->ReadNode(path[level - 1].first, keyLen_, pad_, parent);
    if (rc) return rc;
    int i = path[level - 1].second;
    if (i >= parent.n()) return cbErrIndex;
    uint32_t child = parent.childs[size_t(i)];
    if ((rc = index_->ReadNode(child, keyLen_, pad_, node))) return rc;
    // The neighbours are joined around the empty node before its page is freed, since a free page
    // must not be reachable by sibling links.
    if (node.left != kNone && node.left != 0) {
        CdxNode l;
        if ((rc = index_->ReadNode(node.left, keyLen_, pad_, l))) return rc;
        l.right = node.right;
        if ((rc = index_->WriteNode(l, keyLen_, pad_))) return rc;
    }
    if (node.right != kNone && node.right != 0) {
        CdxNode r;
        if ((rc = index_->ReadNode(node.right, keyLen_, pad_, r))) return rc;
        r.left = node.left;
        if ((rc = index_->WriteNode(r, keyLen_, pad_))) return rc;
    }
    if ((rc = index_->FreePage(child))) return rc;
    if ((rc = index_->ReadNode(path[level - 1].first, keyLen_, pad_, parent))) return rc;
    parent.Erase(i);
    if (parent.n() > 0) {
        if ((rc = index_->WriteNode(parent, keyLen_, pad_))) return rc;
        // The removed child may have been the last one, which lowers the parent's maximum.
        return PropagateMax(path, level - 1, parent);
    }
    if (level - 1 == 0) {
        // The root lost its last child: it becomes an empty root leaf.
        parent.attr = 3;
        // Leaves have no child list; the now empty root keeps its page and the tag header stays
        // valid.
        parent.childs.clear();
        return index_->WriteNode(parent, keyLen_, pad_);
    }
    // The empty parent is stored because the next call reads the node again from its page, then
    // removes it one level higher.
    if ((rc = index_->WriteNode(parent, keyLen_, pad_))) return rc;
    return RemoveFromParent(path, level - 1);
}

// Removes the entry with exactly this key and record number, or returns cbR4Entry if there is
// none. Leaves that become sparse are not merged with neighbours; only an empty one is taken out.
int CdxTag::RemoveEntry(const uint8_t* key, uint32_t recNo) {
    std::vector<std::pair<uint32_t, int>> path;
    CdxNode leaf;
    int rc = Descend(key, size_t(keyLen_), recNo, false, path, leaf);
    if (rc) return rc;
    int j = 0;
    while (j < leaf.n() && !(leaf.recs[size_t(j)] == recNo &&
                             std::memcmp(leaf.key(j), key, size_t(keyLen_)) == 0))
        ++j;
    if (j == leaf.n()) return cbR4Entry;
    leaf.Erase(j);
    ++index_->gen_;
    // A root leaf may become empty and stays in place; any other empty leaf has to leave the tree,
    // since its parent entry would have no last key to repeat.
    if (leaf.n() > 0 || path.empty()) {
        if ((rc = index_->WriteNode(leaf, keyLen_, pad_))) return rc;
        return PropagateMax(path, path.size(), leaf);
    }
    if ((rc = index_->WriteNode(leaf, keyLen_, pad_))) return rc;
    return RemoveFromParent(path, path.size());
}
