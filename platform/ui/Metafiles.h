// platform/ui/Metafiles.h: Windows metafiles (with or without their
// placeable header) and enhanced metafiles, drawn through their SVG form:
// libwmf converts the former, libemf2svg the latter. Enhanced metafiles of
// plain drawing records (as the page recorder writes them) are played
// straight onto the painter, so their text stays text.
#pragma once

#include <string>

#include "platform/ui/Graphics.h"

class QPainter;
class QRectF;

enum TMetafileKind { mkNone, mkWindows, mkPlaceable, mkEnhanced };
struct TMetafileSize {
    int Width = 0, Height = 0;
};

// The kind the bytes begin as (mkNone for anything else).
TMetafileKind MetafileKind(const std::string& Bytes);
// Checks the record structure (every record inside the bytes, the header's
// sizes consistent, an end record); raises EInvalidGraphic when damaged.
void CheckMetafile(const std::string& Bytes);
// The picture as an SVG document; EInvalidGraphic when it cannot be read.
std::string MetafileToSvg(const std::string& Bytes);
// Its natural size in pixels of a 96 dpi screen.
TMetafileSize MetafileSize(const std::string& Bytes);
// Draws the picture stretched into Target; EInvalidGraphic when damaged.
void DrawMetafile(QPainter& Painter, const QRectF& Target, const std::string& Bytes);
// The picture drawn on a white bitmap of its natural size.
void MetafileToBitmap(const std::string& Bytes, TBitmap& Bitmap);
// Registers "wmf" and "emf" as picture file formats.
void RegisterMetafilePictureFormats();
