// listing/Runcanv.h: conversions between the listing's twips, millimetres,
// centimetres and screen pixels. Horizontally the screen's own resolution
// applies; vertically a fixed 4 pixels per millimetre, so every vertical
// position in the designer is a whole number of millimetres.
#pragma once

#include <string>

#include "listing/NOUCONTR.h"

constexpr int kTwipsPerInch = 1440;
constexpr int kMaxDesignTwips = 32500;

// The screen's pixels per inch (96 unless the window layer sets another).
int ScreenPixelsPerInch();
void SetScreenPixelsPerInch(int Ppi);

double TwipsToCentimetres(int Twips);
double TwipsToMillimetres(int Twips);
// Above 52 cm / 520 mm: Exception "Conversión demasiado grande".
int CentimetresToTwips(double Centimetres);
int MillimetresToTwips(double Millimetres);
// Whole millimetres, halves away from zero, in the general float format.
std::string TwipsToMillimetresText(int Twips);
std::string TwipsToMillimetresEditText(int Twips, int Decimals);

// x by the screen's twips mapping; y in whole millimetres at 4 pixels each
// (y upward in twips, downward in pixels).
TListingPoint TwipsToScreen(TListingPoint Twips);
TListingPoint ScreenToTwips(TListingPoint Pixels);
// The screen's twips mapping on both axes (y upward in twips, downward in pixels).
TListingPoint TwipsToDevice(TListingPoint Twips);
int MaxDesignPixels();
// The designer's placement of a control; outside the embedded designer plain TwipsToScreen.
TListingPoint DesignerTwipsToScreen(const TListingControl* Control, TListingPoint Twips);
TRect IntersectRects(const TRect& A, const TRect& B);
// Whole millimetres of a twips value (the designer's horizontal snap).
int SnapTwipsToMillimetre(int Twips);
