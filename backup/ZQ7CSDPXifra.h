// The protection of a backup set: a key derived from the password with
// Argon2id (libsodium's crypto_pwhash) and every byte of the set's data
// stream sealed with XChaCha20-Poly1305 in a secret stream, so that neither
// the password nor the data can be read out of the set, and a changed,
// cut or lengthened stream is refused.
//
// The sealed stream, in place of the set's zlib stream:
//   "ZQ7XIFR" 0x01                     8  the form
//   algorithm (2, Argon2id 1.3)        1
//   operations, little-endian          4  the derivation's cost,
//   memory in bytes, little-endian     8  as the writer chose it
//   chunk length, little-endian        4  plain bytes of every message but the last
//   salt                              16
//   check                             32  the derivation's second half: tells a wrong password
//   secret stream header              24
//   messages                              chunk + 17 bytes each; the last one, tagged
//                                         final, shorter or equal
// The first message carries the set's file list (BoundFileList) as
// additional data, so that a header whose names or sizes were changed is
// refused too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;

// The header's file list as the seal binds it: each name upper-cased, a
// character 1, its size in decimal, a character 1.
std::string BoundFileList(const std::vector<std::string>& Names, const std::vector<int64_t>& Sizes);

// The header value of a sealed set ("Seguridad  Cifrada"); an earlier set
// says "Clave" and carries the older scrambling.
extern const char* const SealedSetHeaderValue;

// A key derived from a password; derived once for a backup run, its salt
// goes into every set of the run.
class TZQ7ClauSet {
public:
  // Raises Exception when libsodium cannot start or the derivation fails
  // (no memory for it). The password is taken upper-cased, as the restore
  // has always compared it.
  explicit TZQ7ClauSet(const std::string& Password);
  ~TZQ7ClauSet();
  TZQ7ClauSet(const TZQ7ClauSet&) = delete;
  TZQ7ClauSet& operator=(const TZQ7ClauSet&) = delete;

private:
  friend class TZQ7Segellador;
  uint8_t salt_[16];
  uint8_t key_[32];
  uint8_t check_[32];
  uint64_t ops_ = 0;
  uint64_t mem_ = 0;
};

// The cost of the derivation a backup writes: libsodium's "moderate"
// (3 passes over 256 MiB). Tests lower it; the reader takes what the set
// names, within bounds.
struct TZQ7CostClau {
  uint64_t Ops;
  uint64_t Mem;
};
extern TZQ7CostClau BackupKeyCost;

// Writes a sealed stream into Out: Begin writes the preamble, Write seals
// and writes, End writes the final message.
class TZQ7Segellador {
public:
  TZQ7Segellador(const TZQ7ClauSet& Key, TStream& Out, const std::string& Bound);
  ~TZQ7Segellador();
  void Write(const void* Data, int64_t Count);
  void End();

private:
  void push(bool Final);
  TStream& out_;
  std::string bound_;
  std::vector<uint8_t> plain_;
  std::vector<uint8_t> sealed_;
  std::unique_ptr<uint8_t[]> state_;
  bool first_ = true;
  bool ended_ = false;
};

// Reads a sealed stream fed to it piece by piece, as the volumes come.
class TZQ7Obridor {
public:
  enum TEstat { Preambul, Clau, Dades, Acabat, Malmes };
  TZQ7Obridor();
  ~TZQ7Obridor();
  // Bytes of the preamble still missing; 0 once it is whole.
  size_t PreambleMissing() const;
  // Takes preamble bytes (at most PreambleMissing); false when what came is
  // no sealed stream of a known form and bounds.
  bool TakePreamble(const void* Data, size_t Count);
  // True when Password (taken upper-cased) is the set's; the key is kept.
  bool TryPassword(const std::string& Password);
  // Opens the data with the kept key, bound to Bound.
  bool Start(const std::string& Bound);
  // Feeds sealed bytes; the plain ones are appended to Plain. False when a
  // message is forged, changed or comes after the final one.
  bool Feed(const void* Data, size_t Count, std::string& Plain);
  // At the end of the stream: true only when the final message came whole
  // and nothing after it.
  bool Finish(std::string& Plain);
  TEstat Estat() const { return estat_; }

private:
  bool open(const uint8_t* Message, size_t Length, std::string& Plain, bool AtEnd);
  TEstat estat_ = Preambul;
  std::vector<uint8_t> preamble_;
  std::vector<uint8_t> pending_;
  uint64_t ops_ = 0, mem_ = 0;
  uint32_t chunk_ = 0;
  uint8_t key_[32];
  bool keyed_ = false;
  std::string bound_;
  bool first_ = true;
  std::unique_ptr<uint8_t[]> state_;
};

// The preamble's length.
size_t SealedPreambleSize();
