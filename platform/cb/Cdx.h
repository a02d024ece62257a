// Compound index files (.CDX, FoxPro layout): a tag directory and one B+ tree
// per tag in 512-byte pages, leaves in compressed form.
#pragma once

#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cb/Collate.h"
#include "platform/cb/DbfTypes.h"
#include "platform/cb/KeyExpr.h"

// One tag as given to create an index: unique 0 or 25, descending 0 or 10.
struct CdxTagInfo {
    std::string name;
    std::string expr;
    std::string filter;  // empty: no FOR filter
    int unique = 0;
    int descending = 0;
};

class CdxIndex;
struct CdxNode;

class CdxTag {
public:
    const std::string& Name() const { return name_; }
    const std::string& ExprText() const { return exprText_; }
    const std::string& FilterText() const { return filterText_; }
    bool Unique() const { return unique_; }
    bool Descending() const { return descending_; }
    int KeyLength() const { return keyLen_; }
    CbCollation Collation() const { return collation_; }
    // 'C', 'N', 'D' or 'L' from the key expression; 'C' when it did not parse.
    char KeyType() const { return keyType_; }
    const KeyExpr* Expr() const { return expr_.get(); }
    const KeyExpr* Filter() const { return filter_.get(); }

    // The tag's key of a record; false when the FOR filter leaves it out.
    bool KeyOf(const KeyExprRecord& rec, std::vector<uint8_t>& key) const;
    // Both the key expression and the FOR filter (if any) parsed over the
    // table's fields: only then can records be keyed.
    bool Usable() const { return expr_ && (filterText_.empty() || filter_); }

    // Walk in the tag's order. Results: 0 positioned, 3 end of file, 4
    // beginning of file, negative on a damaged index.
    int Top();
    int Bottom();
    int Skip(long count = 1);
    // Key bytes as stored (len <= KeyLength; a shorter key matches entries
    // that begin with it). 0 found, 2 positioned on the next entry, 3 eof.
    int Seek(const uint8_t* key, size_t len);
    // Seeks a value given as text: character tags convert it in the tag's
    // collation (a shorter text matches keys that begin with it, on the
    // primary weights in the general collation), date tags take "YYYYMMDD"
    // (blank = the blank date), numeric tags a number.
    int SeekText(const std::string& value);
    int SeekDouble(double value);
    // Positions exactly on (key, recNo); 0 found, else as Seek.
    int GoEntry(const uint8_t* key, uint32_t recNo);

    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    uint32_t RecNo() const;
    const std::vector<uint8_t>& CurrentKey() const { return curKey_; }

    // Relative position 0.0 .. 1.0 of the current entry in the tag's order.
    double Position();
    // Goes to the entry at a relative position; 3 when the tag is empty or
    // the position is past 1.0.
    int PositionSet(double pos);

    // Entry maintenance. Insert returns 25 when the tag is unique and the key
    // is already there (the entry is left out), RemoveEntry returns 5 when
    // the entry is not there.
    int Insert(const uint8_t* key, uint32_t recNo);
    int RemoveEntry(const uint8_t* key, uint32_t recNo);

    // Number of entries (walks the leaves).
    long Count();

private:
    friend class CdxIndex;
    CdxTag() = default;

    int LoadLeaf(uint32_t page);
    int FirstStored();
    int LastStored();
    int NextStored();
    int PrevStored();
    int SetFromLeaf();
    int Resync();
    int SeekStored(const uint8_t* key, size_t len, uint32_t recNo, bool exact);
    int Descend(const uint8_t* key, size_t len, uint32_t recNo, bool useRec,
                std::vector<std::pair<uint32_t, int>>& path, CdxNode& leaf);
    int PutNode(std::vector<std::pair<uint32_t, int>>& path, size_t level, CdxNode& node,
                int newAt);
    int PropagateMax(std::vector<std::pair<uint32_t, int>>& path, size_t level,
                     const CdxNode& node);
    int RemoveFromParent(std::vector<std::pair<uint32_t, int>>& path, size_t level);
    uint32_t Root() const;
    static bool RootFlagFits(const CdxNode& node, int depth);
    uint32_t EdgeLeaf(bool last);
    double LastRawPosition();
    int SetRoot(uint32_t page);

    CdxIndex* index_ = nullptr;
    std::string name_, exprText_, filterText_;
    std::unique_ptr<KeyExpr> expr_, filter_;
    uint32_t header_ = 0;
    int keyLen_ = 0;
    bool unique_ = false, descending_ = false;
    CbCollation collation_ = CbCollation::Machine;
    char keyType_ = 'C';
    uint8_t pad_ = ' ';

    // Cursor: a copy of the current leaf, valid while gen_ matches the index.
    std::unique_ptr<CdxNode> leaf_;
    int idx_ = -1;
    uint64_t gen_ = 0;
    bool eof_ = true, bof_ = true;
    int pending_ = 0;  // +1 / -1: on the stored successor / predecessor of a lost entry
    std::vector<uint8_t> curKey_;
    uint32_t curRec_ = 0;
};

// The keys of one tag handed back in key order, then record number: sorted
// in memory while they fit a fixed budget, beyond it as sorted runs on
// temporary files merged while they are read, so memory stays flat however
// large the table.
class CdxKeySorter {
public:
    CdxKeySorter(int keyLen, size_t budgetBytes, size_t expectedKeys);
    ~CdxKeySorter();
    CdxKeySorter(const CdxKeySorter&) = delete;
    CdxKeySorter& operator=(const CdxKeySorter&) = delete;
    int Add(const uint8_t* key, uint32_t rec);   // 0 or cbErrWrite
    int Finish();                                 // before the first Next
    // The next entry (key valid until the next call); false at the end or
    // on a read error (Error() then says which).
    bool Next(const uint8_t*& key, uint32_t& rec);
    uint32_t MaxRec() const { return maxRec_; }
    int Error() const { return error_; }
    size_t Runs() const { return runs_.size(); }

private:
    int SpillRun();
    void SortHeld();
    bool Advance(size_t source);
    int kl_;
    size_t budget_;
    uint32_t maxRec_ = 0;
    int error_ = 0;
    std::vector<uint8_t> keys_;
    std::vector<uint32_t> recs_, order_;
    size_t memPos_ = 0;
    std::vector<FILE*> runs_;
    // The head entry of each run, then of the memory run.
    std::vector<std::vector<uint8_t>> headKey_;
    std::vector<uint32_t> headRec_;
    std::vector<bool> live_;
    std::vector<uint8_t> current_;
};

class CdxIndex {
public:
    ~CdxIndex();
    CdxIndex(const CdxIndex&) = delete;
    CdxIndex& operator=(const CdxIndex&) = delete;

    // Opens an index; fields are the table's (for key types and record keys).
    static std::unique_ptr<CdxIndex> Open(const std::string& path,
                                          const std::vector<CbField>& fields, int* error,
                                          bool readOnly = false);
    // Creates (replaces) an index with empty tags. General collation is the
    // application's setting; numeric and date tags are never collated.
    static std::unique_ptr<CdxIndex> Create(const std::string& path,
                                            const std::vector<CbField>& fields,
                                            const std::vector<CdxTagInfo>& tags,
                                            CbCollation collation, int* error);

    const std::string& Path() const { return path_; }
    int TagCount() const { return static_cast<int>(tags_.size()); }
    CdxTag* Tag(int i) { return tags_[static_cast<size_t>(i)].get(); }
    CdxTag* TagByName(const std::string& name);  // without regard to case
    std::vector<CdxTagInfo> TagInfos() const;

    // Record maintenance over every tag (keys from the expressions, FOR
    // filters applied). 25 when a unique tag left a duplicate out.
    int AddRecord(const uint8_t* record, uint32_t recNo);
    int RemoveRecord(const uint8_t* record, uint32_t recNo);
    int UpdateRecord(const uint8_t* oldRecord, const uint8_t* newRecord, uint32_t recNo);

    // Rebuilds every tag from the records 1..recCount (bulk build into a new
    // file layout). 25 when a unique tag left duplicates out.
    int Reindex(uint32_t recCount, const std::function<const uint8_t*(uint32_t)>& record);
    // Bulk build from given keys (unsorted) for one tag; the other tags stay.
    int BuildTag(int tag, std::vector<std::pair<std::vector<uint8_t>, uint32_t>> keys);

    // Adds one to the update counter in the file header.
    int BumpCounter();
    uint32_t Counter();

    // Walks every tree and the free list; empty text when sound, else what is
    // wrong. Checks order, sibling links, counts, interior keys and pages
    // used twice.
    std::string Check();
    std::vector<uint32_t> FreePages();

    // Drops cached pages (another process may have written the file).
    void Refresh();
    // Refresh() only when the file on disk changed since it was cached (its
    // update counter or its size differ): call after taking a lock. 1 when
    // the cache was dropped, 0 when it was current, negative on a read error.
    int Revalidate();
    // Writes the file's data through to the disk.
    int Flush();
    uint64_t Generation() const { return gen_; }

private:
    friend class CdxTag;
    CdxIndex() = default;

    int ReadPage(uint32_t page, uint8_t* buf);
    int WritePage(uint32_t page, const uint8_t* buf, size_t len = 512);
    int ReadNode(uint32_t page, int keyLen, uint8_t pad, CdxNode& node);
    bool EncodeNode(const CdxNode& node, int keyLen, uint8_t pad, uint8_t* out) const;
    int WriteNode(const CdxNode& node, int keyLen, uint8_t pad);
    int AllocPage(uint32_t& page, bool zeroFill = true);
    int BuildTree(int keyLen, uint8_t pad, const uint8_t* keys, const std::vector<uint32_t>& recs,
                  const std::vector<uint32_t>& order, uint32_t& root);
    int BuildTreeFrom(int keyLen, uint8_t pad, uint32_t maxRec,
                      const std::function<bool(const uint8_t*&, uint32_t&)>& next, uint32_t& root);
    int BuildTreeGathered(int keyLen, uint8_t pad, uint32_t maxRec,
                          const std::function<bool(const uint8_t*&, uint32_t&)>& next, uint32_t& root);
    int FlushRun();
    int BuildTagFlat(int tag, const std::vector<uint8_t>& keys, const std::vector<uint32_t>& recs);
    int BuildTagSorted(int tag, CdxKeySorter& keys);
    int FreeTree(int tag);
    int FreePage(uint32_t page);
    uint32_t FileSize() const { return fileSize_; }
    int LoadTags(const std::vector<CbField>& fields);
    int WriteLayout(const std::vector<CdxTagInfo>& infos, CbCollation collation,
                    const std::vector<std::vector<uint8_t>>* keys,
                    const std::vector<std::vector<uint32_t>>* recs,
                    std::vector<std::unique_ptr<CdxKeySorter>>* sorted = nullptr);
    std::string CheckTree(uint32_t root, int keyLen, uint8_t pad, bool unique,
                          std::vector<uint8_t>& used, long* count);

    std::string path_;
    int fd_ = -1;
    bool readOnly_ = false;
    uint32_t fileSize_ = 0;
    uint64_t gen_ = 1;
    std::vector<CbField> fields_;
    std::vector<std::unique_ptr<CdxTag>> tags_;
    std::unordered_map<uint32_t, std::vector<uint8_t>> cache_;
    // While a tree is built its pages go out in runs, not in one write each:
    // a run gathers the pages from runStart_ on (those not written yet are
    // zeros: a page is allocated before it is written, and read only after)
    // and goes when a page falls outside it or it is full.
    bool gathering_ = false;
    uint32_t runStart_ = 0;
    std::vector<uint8_t> run_;
    // The first bytes of page 0 (update counter included) as this process
    // last read or wrote them: what Revalidate compares the disk with.
    uint8_t head_[16] = {};
    bool headKnown_ = false;
    void NoteHead(const uint8_t* page0);
};
