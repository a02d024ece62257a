// printing/PCX.h: the unit PCX: PCX picture files read as bitmaps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Streams.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/PictureFormats.h"

// A bitmap whose stream loading reads PCX files: 256 colours in one plane,
// 16 colours in four planes, two colours (1 bit, one plane) and true colour
// (8 bits, three planes). Anything else is read as a Windows bitmap as it stands.
class TPCXBitmap : public TBitmap {
public:
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& nativePath);

    uint8_t Header[70] = {};     // the header of the last PCX read
    bool Is256Colors = false;    // the last PCX read was of the 256-colour kind
};

// (n + 3) div 4 * 4: BMP rows are padded to whole 32-bit words.
int RoundUpTo4(int n);

// The Windows bitmap (file header included) of a PCX file of one of the kinds
// above; empty when the bytes are not such a PCX. A PCX whose coded lines
// end before the picture does raises EInvalidGraphic.
std::string ConvertPcxToBmp(const std::string& pcx);

// Expands one run-length coded line of count bytes starting at pos; pos moves
// past what was used. A run that passes count is kept whole. False when the
// data ends before the line does.
bool DecodePcxLine(const std::string& data, size_t& pos, size_t count, std::string& line);

// Makes the picture loading read ".pcx" files through TPCXBitmap ("PCX Image
// File"); done at start-up of every program that links this unit.
void RegisterPCXPictureFormat();
