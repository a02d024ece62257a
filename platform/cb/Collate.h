#pragma once
#include <cstddef>
#include <cstdint>

// Character key orders of the engine's index tags.
//   Machine: the raw bytes, blank padded; key length = value length.
//   General: the "general" collating sequence over code page 1252: one primary
//            weight per character (two for ligatures), then one diacritic byte
//            per character, then 00 padding; key length = 2 x value length.
enum class CbCollation { Machine, General };

// Key length of a character value of `valueLength` bytes.
size_t CollateKeyLength(CbCollation collation, size_t valueLength);

// Writes the key of `text` (len bytes) into key[0..keyLength). The value's
// trailing blanks do not take part in a general key.
void CollateKey(CbCollation collation, const uint8_t* text, size_t len, uint8_t* key,
                size_t keyLength);

// Number of primary weight bytes the general key of `text` starts with (after
// its trailing blanks are removed), capped at keyLength.
size_t CollatePrimaryLength(const uint8_t* text, size_t len, size_t keyLength);

// The byte that fills the unused tail of a character key in this collation.
inline uint8_t CollatePadByte(CbCollation collation) {
    return collation == CbCollation::General ? 0x00 : 0x20;
}
