/*
 * Derives a key from a password, seals a data stream in chunks and opens such a stream again. One
 * TZQ7ClauSet can serve several sealers; each writes its own preamble on construction, takes data
 * in pieces of any size and needs End for its final message. TZQ7Obridor goes the other way
 * through fixed states: TakePreamble until the preamble is whole, TryPassword, Start, Feed as
 * often as needed, then Finish. Any malformed or refused input puts it in Malmes, which it never
 * leaves. Both sides hold back the latest chunk until more follows, because only the last message
 * may be marked final.
 */
#include "backup/ZQ7CSDPXifra.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr uint8_t kMagic[8] = {'Z', 'Q', '7', 'X', 'I', 'F', 'R', 1};
constexpr uint32_t kChunk = 65536;
constexpr size_t kSalt = 16, kCheck = 32;
constexpr size_t kHeader = crypto_secretstream_xchacha20poly1305_HEADERBYTES;
constexpr size_t kTag = crypto_secretstream_xchacha20poly1305_ABYTES;
// 97 bytes in all. The reader uses fixed offsets into it: algorithm 8, operations 9, memory 13,
// chunk length 21, salt 25, check 41, secret stream header 73; a field that grows or moves shifts
// those after it.
constexpr size_t kPreamble = 8 + 1 + 4 + 8 + 4 + kSalt + kCheck + kHeader;
// What a reader accepts from a set: no more work or memory than this, so a
// damaged or hostile preamble cannot stall or exhaust the machine.
constexpr uint64_t kMaxOps = 16;
constexpr uint64_t kMaxMem = uint64_t(1) << 30;
constexpr uint32_t kMinChunk = 16, kMaxChunk = 1u << 20;

// sodium_init may be called again at will: it returns 1 when already started, and only a negative
// result is a failure.
void StartSodium() {
  if (sodium_init() < 0) throw Exception("No se puede iniciar la biblioteca de cifrado (libsodium)");
}

std::string UpperPassword(const std::string& Password) { return AnsiUpperCase(Password); }

// Key and check from password and salt; false when the derivation fails.
bool Derive(const std::string& Password, const uint8_t* Salt, uint64_t Ops, uint64_t Mem, uint8_t* Key,
            uint8_t* Check) {
  // One derivation gives 64 bytes: the first 32 are the key, the last 32 the check, which is
  // written into the set while the key is not. Upper-casing here keeps writer and reader in step,
  // so "Abc" and "ABC" give the same key. On failure Key and Check are left untouched.
  std::string p = UpperPassword(Password);
  uint8_t out[64];
  const bool ok = crypto_pwhash(out, sizeof out, p.data(), p.size(), Salt, Ops, static_cast<size_t>(Mem),
                                crypto_pwhash_ALG_ARGON2ID13) == 0;
  sodium_memzero(p.data(), p.size());
  if (ok) {
    std::memcpy(Key, out, 32);
    std::memcpy(Check, out + 32, 32);
  }
  sodium_memzero(out, sizeof out);
  return ok;
}

// Lowest byte first whatever the machine's own order: 65,536 in 4 bytes becomes 00 00 01 00.
void PutLE(uint8_t* At, uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) At[i] = static_cast<uint8_t>(Value >> (8 * i));
}
uint64_t GetLE(const uint8_t* At, int Bytes) {
  uint64_t v = 0;
  for (int i = Bytes - 1; i >= 0; --i) v = (v << 8) | At[i];
  return v;
}

}  // namespace

const char* const SealedSetHeaderValue = "Cifrada";

// Has to stay within the limits TakePreamble accepts (at most 16 operations and 1 GiB), or the
// sets written with it are refused on reading.
TZQ7CostClau BackupKeyCost = {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};

size_t SealedPreambleSize() { return kPreamble; }

// The sealer and the opener must get exactly the same bytes, or the first message does not open.
// "a.txt" with size 12 gives "A.TXT", character 1, "12", character 1; a name without a size counts
// as 0.
std::string BoundFileList(const std::vector<std::string>& Names, const std::vector<int64_t>& Sizes) {
  std::string out;
  for (size_t i = 0; i < Names.size(); ++i) {
    out += AnsiUpperCase(Trim(Names[i]));
    out += '\1';
    out += IntToStr(i < Sizes.size() ? Sizes[i] : 0);
    out += '\1';
  }
  return out;
}

// ---- key ------------------------------------------------------------------------

TZQ7ClauSet::TZQ7ClauSet(const std::string& Password) {
  StartSodium();
  randombytes_buf(salt_, sizeof salt_);
  ops_ = BackupKeyCost.Ops;
  mem_ = BackupKeyCost.Mem;
  if (!Derive(Password, salt_, ops_, mem_, key_, check_))
    throw Exception("No hay memoria suficiente para proteger la copia de seguridad con su contrase\xF1" "a");
}

TZQ7ClauSet::~TZQ7ClauSet() {
  // sodium_memzero is used because the compiler may drop a plain memset on memory about to be
  // released.
  sodium_memzero(key_, sizeof key_);
  sodium_memzero(check_, sizeof check_);
}

// ---- sealing ----------------------------------------------------------------------

TZQ7Segellador::TZQ7Segellador(const TZQ7ClauSet& Key, TStream& Out, const std::string& Bound)
    : out_(Out), bound_(Bound), state_(new uint8_t[sizeof(crypto_secretstream_xchacha20poly1305_state)]) {
  uint8_t pre[kPreamble];
  uint8_t* p = pre;
  std::memcpy(p, kMagic, 8);
  p += 8;
  *p++ = crypto_pwhash_ALG_ARGON2ID13;
  PutLE(p, Key.ops_, 4);
  p += 4;
  PutLE(p, Key.mem_, 8);
  p += 8;
  PutLE(p, kChunk, 4);
  p += 4;
  std::memcpy(p, Key.salt_, kSalt);
  p += kSalt;
  std::memcpy(p, Key.check_, kCheck);
  p += kCheck;
  auto* st = reinterpret_cast<crypto_secretstream_xchacha20poly1305_state*>(state_.get());
  // Fills the last 24 bytes of the preamble with a fresh random header, so the preamble can be
  // written only after this call. That header also lets one key seal several sets, each as a
  // stream of its own.
  crypto_secretstream_xchacha20poly1305_init_push(st, p, Key.key_);
  Out.WriteBuffer(pre, static_cast<int64_t>(kPreamble));
  // One byte more than a chunk, since that extra byte is what proves that more data follows.
  plain_.reserve(kChunk + 1);
  sealed_.resize(kChunk + kTag);
}

TZQ7Segellador::~TZQ7Segellador() {
  sodium_memzero(state_.get(), sizeof(crypto_secretstream_xchacha20poly1305_state));
  if (!plain_.empty()) sodium_memzero(plain_.data(), plain_.size());
}

void TZQ7Segellador::push(bool Final) {
  auto* st = reinterpret_cast<crypto_secretstream_xchacha20poly1305_state*>(state_.get());
  // A message that is not final needs at least a full chunk in plain_ and leaves the rest there;
  // the final one takes whatever is left, even nothing.
  const size_t n = Final ? plain_.size() : kChunk;
  unsigned long long length = 0;
  crypto_secretstream_xchacha20poly1305_push(
      st, sealed_.data(), &length, plain_.data(), n, first_ ? reinterpret_cast<const uint8_t*>(bound_.data()) : nullptr,
      first_ ? bound_.size() : 0,
      Final ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
  // Only the first message is bound to the file list; in a short stream that is the final one as
  // well.
  first_ = false;
  plain_.erase(plain_.begin(), plain_.begin() + static_cast<std::ptrdiff_t>(n));
  out_.WriteBuffer(sealed_.data(), static_cast<int64_t>(length));
}

void TZQ7Segellador::Write(const void* Data, int64_t Count) {
  const auto* p = static_cast<const uint8_t*>(Data);
  while (Count > 0) {
    // Never 0 here, as at most one full chunk stays behind after a push. Writing 65,536 bytes
    // sends nothing yet; one byte more sends a message of 65,553 bytes and keeps 1.
    const size_t room = kChunk + 1 - plain_.size();
    const size_t n = static_cast<size_t>(std::min<int64_t>(Count, static_cast<int64_t>(room)));
    plain_.insert(plain_.end(), p, p + n);
    p += n;
    Count -= static_cast<int64_t>(n);
    // A full chunk goes only once more follows: the last message is never empty
    // unless the whole stream is.
    if (plain_.size() > kChunk) push(false);
  }
}

void TZQ7Segellador::End() {
  // A second call does nothing. The destructor does not call End, so an abandoned stream lacks its
  // final message and Finish refuses it.
  if (ended_) return;
  ended_ = true;
  push(true);
}

// ---- opening -----------------------------------------------------------------------

TZQ7Obridor::TZQ7Obridor() : state_(new uint8_t[sizeof(crypto_secretstream_xchacha20poly1305_state)]) {
  StartSodium();
}

TZQ7Obridor::~TZQ7Obridor() {
  sodium_memzero(key_, sizeof key_);
  sodium_memzero(state_.get(), sizeof(crypto_secretstream_xchacha20poly1305_state));
}

size_t TZQ7Obridor::PreambleMissing() const { return estat_ == Preambul ? kPreamble - preamble_.size() : 0; }

bool TZQ7Obridor::TakePreamble(const void* Data, size_t Count) {
  if (estat_ != Preambul) return false;
  const auto* p = static_cast<const uint8_t*>(Data);
  // Bytes beyond the preamble are not kept, so the caller has to pass them to Feed later.
  Count = std::min(Count, PreambleMissing());
  preamble_.insert(preamble_.end(), p, p + Count);
  if (preamble_.size() < kPreamble) return true;
  const uint8_t* q = preamble_.data();
  ops_ = GetLE(q + 9, 4);
  mem_ = GetLE(q + 13, 8);
  chunk_ = static_cast<uint32_t>(GetLE(q + 21, 4));
  // Checked before TryPassword spends any time or memory on the values the set names.
  if (std::memcmp(q, kMagic, 8) != 0 || q[8] != crypto_pwhash_ALG_ARGON2ID13 || ops_ < crypto_pwhash_OPSLIMIT_MIN ||
      ops_ > kMaxOps || mem_ < crypto_pwhash_MEMLIMIT_MIN || mem_ > kMaxMem || chunk_ < kMinChunk ||
      chunk_ > kMaxChunk) {
    estat_ = Malmes;
    return false;
  }
  estat_ = Clau;
  return true;
}

bool TZQ7Obridor::TryPassword(const std::string& Password) {
  if (estat_ != Clau) return false;
  const uint8_t* q = preamble_.data();
  uint8_t check[32];
  if (!Derive(Password, q + 25, ops_, mem_, key_, check)) return false;
  // Compares in constant time. The state stays Clau either way, so after a wrong password another
  // can be tried.
  const bool right = crypto_verify_32(check, q + 25 + kSalt) == 0;
  sodium_memzero(check, sizeof check);
  if (!right) sodium_memzero(key_, sizeof key_);
  keyed_ = right;
  return right;
}

bool TZQ7Obridor::Start(const std::string& Bound) {
  if (estat_ != Clau || !keyed_) return false;
  auto* st = reinterpret_cast<crypto_secretstream_xchacha20poly1305_state*>(state_.get());
  if (crypto_secretstream_xchacha20poly1305_init_pull(st, preamble_.data() + 25 + kSalt + kCheck, key_) != 0) {
    estat_ = Malmes;
    return false;
  }
  bound_ = Bound;
  estat_ = Dades;
  return true;
}

bool TZQ7Obridor::open(const uint8_t* Message, size_t Length, std::string& Plain, bool AtEnd) {
  auto* st = reinterpret_cast<crypto_secretstream_xchacha20poly1305_state*>(state_.get());
  // Length must be at least the 17 bytes a message adds; Feed passes whole messages and Finish
  // checks first.
  std::string out(Length - kTag, '\0');
  unsigned long long n = 0;
  unsigned char tag = 0;
  const bool ok = crypto_secretstream_xchacha20poly1305_pull(
                      st, reinterpret_cast<uint8_t*>(out.data()), &n, &tag, Message, Length,
                      first_ ? reinterpret_cast<const uint8_t*>(bound_.data()) : nullptr, first_ ? bound_.size() : 0) == 0;
  first_ = false;
  const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
  // The final message ends the stream, and only it does.
  if (!ok || final != AtEnd) {
    estat_ = Malmes;
    return false;
  }
  // Reached only after the message has been authenticated and its tag fits its place, so Plain
  // never receives refused bytes.
  Plain.append(out.data(), static_cast<size_t>(n));
  sodium_memzero(out.data(), out.size());
  if (final) estat_ = Acabat;
  return true;
}

bool TZQ7Obridor::Feed(const void* Data, size_t Count, std::string& Plain) {
  // Bytes after the final message spoil a stream that had already ended well; an empty feed does
  // not.
  if (estat_ == Acabat && Count > 0) estat_ = Malmes;
  if (estat_ != Dades) return estat_ == Acabat;
  const auto* p = static_cast<const uint8_t*>(Data);
  pending_.insert(pending_.end(), p, p + Count);
  const size_t whole = chunk_ + kTag;
  // A message is opened once more follows: the last one is opened by Finish.
  size_t at = 0;
  // With chunks of 65,536 a message is 65,553 bytes: exactly that many pending bytes wait, and one
  // more opens the message.
  while (pending_.size() - at > whole) {
    if (!open(pending_.data() + at, whole, Plain, false)) return false;
    at += whole;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

bool TZQ7Obridor::Finish(std::string& Plain) {
  if (estat_ != Dades) return false;
  // Even an empty set ends in a final message of 17 bytes, so fewer than that means the stream was
  // cut.
  if (pending_.size() < kTag) {
    estat_ = Malmes;
    return false;
  }
  const bool ok = open(pending_.data(), pending_.size(), Plain, true);
  pending_.clear();
  return ok;
}
