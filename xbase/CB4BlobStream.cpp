// Memo streams: TCB4BlobStream reads a memo once into the record buffer's
// blob cache and serves reads and writes from there; TKvStream escapes the
// byte 26 and its own escape byte so any bytes can be kept in a memo.
#include <algorithm>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CB4Tables.h"

// Entry states are 0 for not read yet, 1 for read and 2 for changed but not posted. The
// constructor copies bytes that are already cached and leaves an engine read to the first Load.
// bmWrite ends in Truncate, so such a stream starts empty.
TCB4BlobStream::TCB4BlobStream(TField* Field, TBlobStreamMode Mode) : field_(Field) {
  table_ = dynamic_cast<TCB4Table*>(Field->DataSet());
  if (!table_) DatabaseErrorFmt("Field '%s' is not a memo of a table", Field->DisplayName());
  buffer_ = table_->CurrentStateBuffer();
  blobIndex_ = table_->BlobIndexOf(Field);
  if (table_->State() == dsFilter) DatabaseErrorFmt(DBMsg::FieldAccessInFilter, Field->DisplayName());
  if (buffer_ && blobIndex_ >= 0 && table_->State() != dsSetKey) {
    TCB4Table::BlobEntry* e = table_->BlobCacheOf(buffer_, blobIndex_);
    // State 2 holds edits that exist nowhere else until the record is posted, so such an entry is
    // not released, even with CacheBlobs off.
    if (e->state != 2) {
      if (!table_->CacheBlobs) table_->ReleaseBlob(*e);
      if (Mode != bmRead) {
        if (Field->ReadOnly) DatabaseErrorFmt(DBMsg::FieldReadOnly, Field->DisplayName());
        if (table_->State() != dsEdit && table_->State() != dsInsert) DatabaseError(DBMsg::NotEditing, table_);
      }
    }
    state_ = e->state;
    if (e->state != 0 && e->slot != 0) bytes_ = table_->BlobBytes(*e);
  }
  // Key buffers hold a header and the record image but no blob cache area, so a stream opened in
  // dsSetKey must not touch BlobCacheOf. It then reads and writes nothing.
  usable_ = table_->State() != dsSetKey && buffer_ != nullptr && blobIndex_ >= 0;
  if (Mode == bmWrite) Truncate();
}

TCB4BlobStream::~TCB4BlobStream() {
  if (!usable_) return;
  try {
    TCB4Table::BlobEntry* e = table_->BlobCacheOf(buffer_, blobIndex_);
    if (!modified_ && !table_->CacheBlobs && e->state != 2) table_->ReleaseBlob(*e);
    // The change event goes out once, when the stream is destroyed, and not after each Write.
    // Listeners therefore see the finished memo.
    if (modified_) table_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
  } catch (...) {
    // An exception of the change event is not raised further.
  }
}

void TCB4BlobStream::Load() {
  if (!usable_ || state_ != 0) return;
  // A buffer that is not a stored record, such as one just inserted, has no memo in the table yet
  // and loads as empty.
  if (table_->BufferFlag(buffer_) != bfCurrent) {
    bytes_.clear();
  } else {
    TZQ1PtrCBDLL* b = table_->GetPtrCBDLL();
    // The engine reads memos of its current record only, so it is moved to the buffer's record
    // first. GoToBufferRecord notes the old position and the next GetRecord goes back to it.
    table_->GoToBufferRecord(buffer_);
    CbFieldH* h = b->d4fieldJ(table_->Handle(), field_->FieldNo);
    long len = b->f4memoLen(h);
    const char* p = len > 0 ? b->f4memoStr(h) : "";
    if (!p) table_->CheckCB4Error(table_->EngineErrorCode());
    bytes_.assign(p ? p : "", len > 0 ? static_cast<size_t>(len) : 0);
    // The cache holds ANSI text. WriteModifiedMemos turns it back to OEM when the record is
    // posted.
    if (field_->Transliterate && !bytes_.empty()) OemToAnsiBuff(bytes_.data(), bytes_.size());
  }
  state_ = 1;
  StoreEntry();
}

void TCB4BlobStream::StoreEntry() {
  // Only the active and the calculation buffer keep what a stream did.
  if (buffer_ != table_->ActiveBuffer() && buffer_ != table_->CalcBuffer()) return;
  TCB4Table::BlobEntry* e = table_->BlobCacheOf(buffer_, blobIndex_);
  table_->BlobBytes(*e) = bytes_;
  e->state = state_;
}

int64_t TCB4BlobStream::Size() {
  if (!usable_) return 0;
  if (state_ != 0) return static_cast<int64_t>(bytes_.size());
  if (table_->BufferFlag(buffer_) != bfCurrent) return 0;
  Load();
  return static_cast<int64_t>(bytes_.size());
}

int64_t TCB4BlobStream::Read(void* Buffer, int64_t Count) {
  if (!usable_ || Count <= 0) return 0;
  Load();
  // With 10 bytes, position 8 and Count 5, n is 2. A position at or past the end gives zero or
  // less and reads nothing.
  int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(bytes_.size()) - position_);
  if (n <= 0) return 0;
  std::memcpy(Buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TCB4BlobStream::Write(const void* Buffer, int64_t Count) {
  if (!usable_) return 0;
  // The old content has to be in memory first, or the bytes outside the written stretch would be
  // lost.
  Load();
  if (Count <= 0) return Count;
  // Writing past the end fills the gap with zero bytes: 10 bytes, position 12 and Count 3 give 15
  // bytes, with 10 and 11 zero.
  if (position_ + Count > static_cast<int64_t>(bytes_.size())) bytes_.resize(static_cast<size_t>(position_ + Count));
  std::memcpy(bytes_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ += Count;
  modified_ = true;
  state_ = 2;
  StoreEntry();
  return Count;
}

int64_t TCB4BlobStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: position_ = Offset; break;
    case soCurrent: position_ += Offset; break;
    case soEnd: position_ = Size() + Offset; break;
  }
  // A position before the start becomes 0, while one past the end is kept: Read then returns 0 and
  // Write extends the memo.
  if (position_ < 0) position_ = 0;
  return position_;
}

void TCB4BlobStream::SetSize(int64_t NewSize) {
  if (!usable_) return;
  Load();
  bytes_.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  modified_ = true;
  state_ = 2;
  StoreEntry();
}

void TCB4BlobStream::Truncate() {
  if (!usable_) return;
  // No Load here, because the old content is thrown away anyway.
  bytes_.clear();
  position_ = 0;
  modified_ = true;
  state_ = 2;
  StoreEntry();
}

// ---- TKvStream ---------------------------------------------------------------

TKvStream::TKvStream(TField* Field, TBlobStreamMode Mode)
    : TZQ1BlobStream(Field, Mode) {}

// Returns the count of plain bytes taken, not the longer count of escaped bytes written.
int64_t TKvStream::Write(const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const unsigned char*>(Buffer);
  std::string work;
  work.reserve(60000);
  for (int64_t i = 0; i < Count; ++i) {
    unsigned char c = p[i];
    if (c == 26) work.append("\xEC\x01", 2);
    else if (c == 236) work.append("\xEC\x02", 2);
    else work += static_cast<char>(c);
    // One input byte adds at most two, so flushing above 59998 keeps the text within the 60000
    // bytes reserved.
    if (work.size() > 59998) {
      RawWrite(work.data(), static_cast<int64_t>(work.size()));
      work.clear();
    }
  }
  if (!work.empty()) RawWrite(work.data(), static_cast<int64_t>(work.size()));
  return Count;
}

// Decoding shrinks the data, so the loop reads on until Count plain bytes are there or the memo
// ends. For raw EC 01 41 and Count 2, the first pass turns EC 01 into 26 and the second fetches
// 41.
int64_t TKvStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<unsigned char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    int64_t got = RawRead(out + done, Count - done);
    if (got <= 0) break;
    // Decode in place from the front.
    int64_t r = done, w = done, end = done + got;
    while (r < end) {
      unsigned char c = out[r];
      if (c != 236) {
        out[w++] = c;
        ++r;
        continue;
      }
      if (r + 1 < end) {
        out[w++] = out[r + 1] == 1 ? 26 : 236;
        r += 2;
        continue;
      }
      // The escape byte came last: its partner is the next raw byte.
      unsigned char partner;
      if (RawRead(&partner, 1) == 1) out[w++] = partner == 1 ? 26 : 236;
      ++r;   // a lone escape at the very end of the memo is dropped
    }
    done = w;
  }
  return done;
}
