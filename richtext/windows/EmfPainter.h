// richtext/windows/EmfPainter.h: what a QPainter draws, kept as an enhanced
// metafile: shapes as polygons and lines, text as text, pictures as bitmaps.
#pragma once

#include <functional>
#include <string>

class QPainter;

// Paint draws a picture of Width x Height pixels (96 dots per inch); the
// metafile is written aside and takes Path's place when complete. False with
// the reason when it could not be written (an old file then stays).
bool WriteEnhancedMetafile(const std::string& Path, int Width, int Height, const std::function<void(QPainter&)>& Paint,
                           std::string* Error = nullptr);
