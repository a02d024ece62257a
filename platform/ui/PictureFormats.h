// platform/ui/PictureFormats.h: the picture file formats a bitmap is read
// from by file extension. Qt's own readers serve BMP and JPEG; other units
// register their formats at start-up (PCX registers itself).
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Streams.h"
#include "platform/ui/Graphics.h"

// Reads the whole stream into the bitmap; raises EInvalidGraphic when it cannot.
using TPictureReader = std::function<void(TStream& Stream, TBitmap& Bitmap)>;

// Extension without the dot, any case ("pcx").
void RegisterPictureFileFormat(const std::string& Extension, const std::string& Description, TPictureReader Reader);
void UnregisterPictureFileFormat(const std::string& Extension);
bool PictureFileFormatRegistered(const std::string& Extension);

// Reads the picture by the extension: a registered reader, else Qt's reader of
// that format. EInvalidGraphic when the bytes are not such a picture.
void ReadPictureStream(const std::string& Extension, TStream& Stream, TBitmap& Bitmap);
