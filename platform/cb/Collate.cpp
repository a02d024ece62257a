#include "platform/cb/Collate.h"

#include <cstring>

namespace {

// One entry per byte (taken as Windows-1252): low byte primary weight, second
// byte a second primary weight for ligatures (AE, OE, sharp s, thorn), third
// byte the diacritic (01 acute, 02 grave, 03 circumflex, 04 diaeresis, 05
// tilde, 06 ring, 07 cedilla, 08 caron). Control and unassigned bytes share
// weight 10; TAB weighs as a blank.
const uint32_t kGeneral1252[256] = {
    0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010,
    0x000010, 0x000011, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010,
    0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010,
    0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010, 0x000010,
    0x000011, 0x000012, 0x000013, 0x000014, 0x000015, 0x000016, 0x000017, 0x000018,
    0x000019, 0x00001A, 0x00001B, 0x00001C, 0x00001D, 0x00001E, 0x00001F, 0x000020,
    0x000056, 0x000057, 0x000058, 0x000059, 0x00005A, 0x00005B, 0x00005C, 0x00005D,
    0x00005E, 0x00005F, 0x000021, 0x000022, 0x000023, 0x000024, 0x000025, 0x000026,
    0x000027, 0x000060, 0x000061, 0x000062, 0x000064, 0x000066, 0x000067, 0x000068,
    0x000069, 0x00006A, 0x00006B, 0x00006C, 0x00006D, 0x00006F, 0x000070, 0x000072,
    0x000073, 0x000074, 0x000075, 0x000076, 0x000077, 0x000078, 0x00007A, 0x00007B,
    0x00007C, 0x00007D, 0x00007E, 0x000028, 0x000029, 0x00002A, 0x00002B, 0x00002C,
    0x00002D, 0x000060, 0x000061, 0x000062, 0x000064, 0x000066, 0x000067, 0x000068,
    0x000069, 0x00006A, 0x00006B, 0x00006C, 0x00006D, 0x00006F, 0x000070, 0x000072,
    0x000073, 0x000074, 0x000075, 0x000076, 0x000077, 0x000078, 0x00007A, 0x00007B,
    0x00007C, 0x00007D, 0x00007E, 0x00002E, 0x00002F, 0x000030, 0x000031, 0x000010,
    0x000010, 0x000010, 0x000018, 0x000032, 0x000013, 0x000033, 0x000034, 0x000035,
    0x000036, 0x000037, 0x080076, 0x000018, 0x006672, 0x000010, 0x000010, 0x000010,
    0x000010, 0x000018, 0x000018, 0x000013, 0x000013, 0x000038, 0x00001E, 0x00001E,
    0x000039, 0x00003A, 0x080076, 0x000018, 0x006672, 0x000010, 0x000010, 0x04007D,
    0x010020, 0x00003B, 0x00003C, 0x00003D, 0x00003E, 0x00003F, 0x000040, 0x000041,
    0x000042, 0x000043, 0x000044, 0x000013, 0x000045, 0x00001E, 0x000046, 0x000047,
    0x000048, 0x000049, 0x000058, 0x000059, 0x00004A, 0x00004B, 0x00004C, 0x00004D,
    0x00004E, 0x000057, 0x00004F, 0x000013, 0x000050, 0x000051, 0x000052, 0x000053,
    0x020060, 0x010060, 0x030060, 0x050060, 0x040060, 0x060060, 0x006660, 0x070062,
    0x020066, 0x010066, 0x030066, 0x040066, 0x02006A, 0x01006A, 0x03006A, 0x04006A,
    0x000065, 0x050070, 0x020072, 0x010072, 0x030072, 0x050072, 0x040072, 0x000054,
    0x000081, 0x020078, 0x010078, 0x030078, 0x040078, 0x01007D, 0x006977, 0x007676,
    0x020060, 0x010060, 0x030060, 0x050060, 0x040060, 0x060060, 0x006660, 0x070062,
    0x020066, 0x010066, 0x030066, 0x040066, 0x02006A, 0x01006A, 0x03006A, 0x04006A,
    0x000065, 0x050070, 0x020072, 0x010072, 0x030072, 0x050072, 0x040072, 0x000055,
    0x000081, 0x020078, 0x010078, 0x030078, 0x040078, 0x01007D, 0x006977, 0x04007D,
};

// Only letters of a group that has accented members (A C E I N O S U Y and
// the no-break space) get a diacritic byte; the others leave no trace in the
// diacritic part, so "ACADÉMIA" and "ACADEMIA" differ in its fourth byte.
struct DiacriticSlots {
    bool slot[256];
    DiacriticSlots() {
        bool group[256] = {false};
        for (int b = 0; b < 256; ++b)
            if ((kGeneral1252[b] >> 16) != 0) group[kGeneral1252[b] & 0xFF] = true;
        for (int b = 0; b < 256; ++b)
            slot[b] = (kGeneral1252[b] & 0xFF00) == 0 && group[kGeneral1252[b] & 0xFF];
    }
};

const DiacriticSlots kSlots;

size_t TrimmedLength(const uint8_t* text, size_t len) {
    while (len > 0 && text[len - 1] == ' ') --len;
    return len;
}

}  // namespace

size_t CollateKeyLength(CbCollation collation, size_t valueLength) {
    return collation == CbCollation::General ? 2 * valueLength : valueLength;
}

size_t CollatePrimaryLength(const uint8_t* text, size_t len, size_t keyLength) {
    len = TrimmedLength(text, len);
    size_t n = 0;
    for (size_t i = 0; i < len; ++i) n += (kGeneral1252[text[i]] & 0xFF00) ? 2 : 1;
    return n < keyLength ? n : keyLength;
}

void CollateKey(CbCollation collation, const uint8_t* text, size_t len, uint8_t* key,
                size_t keyLength) {
    if (collation == CbCollation::Machine) {
        size_t n = len < keyLength ? len : keyLength;
        std::memcpy(key, text, n);
        std::memset(key + n, ' ', keyLength - n);
        return;
    }
    std::memset(key, 0, keyLength);
    len = TrimmedLength(text, len);
    size_t out = 0;
    for (size_t i = 0; i < len && out < keyLength; ++i) {
        uint32_t w = kGeneral1252[text[i]];
        key[out++] = static_cast<uint8_t>(w & 0xFF);
        if ((w & 0xFF00) && out < keyLength) key[out++] = static_cast<uint8_t>((w >> 8) & 0xFF);
    }
    // The diacritics follow the primaries at once; a value whose ligatures
    // filled the key keeps no diacritics.
    for (size_t i = 0; i < len && out < keyLength; ++i)
        if (kSlots.slot[text[i]]) key[out++] = static_cast<uint8_t>((kGeneral1252[text[i]] >> 16) & 0xFF);
}
