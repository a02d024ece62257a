// listing/TwipsCanvas.h: the twips mapping of a print canvas. Elements print
// in twips with the y axis upward (1440 an inch, heights negative); the
// canvas draws in device pixels from its top-left corner.
#pragma once

#include "platform/ui/Graphics.h"

// The canvas device's pixels per inch (96 without a device).
int CanvasPixelsPerInchX(TCanvas& Canvas);
int CanvasPixelsPerInchY(TCanvas& Canvas);

// The device rectangle of the twips rectangle (X, Y)-(X + Width, Y + Height),
// normalised (Left <= Right, Top <= Bottom); coordinates round to the nearest
// pixel, halves away from zero.
TRect TwipsRectToDevice(int X, int Y, int Width, int Height, int DpiX, int DpiY);
// One twips length as device pixels (at least 1 for a positive length).
int TwipsToDevicePixels(int Twips, int Dpi);
