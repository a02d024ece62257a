// controls/ZQ7CALE4.h
#pragma once

#include <string>

#include "platform/ui/Graphics.h"

// Text formats of DrawDisabledText, with the values the windows' text
// drawing gives them.
enum : unsigned {
    dtLeft = 0x00,
    dtCenter = 0x01,
    dtRight = 0x02,
    dtVCenter = 0x04,
    dtBottom = 0x08,
    dtSingleLine = 0x20,
};

// Draws Bitmap on Canvas leaving the canvas unchanged under its pixels of
// TransparentColor: stretched to Rect when Stretch is 1, else at its own size
// at Rect's top-left corner.
void DrawTransparentBitmap(TCanvas& Canvas, const TBitmap& Bitmap, const TRect& Rect, int Stretch,
                           TColor TransparentColor);

// Draws the first Length characters of Text (all when Length is negative)
// greyed (clSilver) with a transparent background, placed in Rect by Format.
void DrawDisabledText(TCanvas& Canvas, const std::string& Text, int Length, unsigned Format, const TRect& Rect);
