// platform/rtl/Colors.h
#pragma once

#include <cstdint>

// Colours are Windows colour values: 0x00BBGGRR, or a system colour with the
// top bit set (the window layer resolves those). Stored settings and layouts
// hold these values, so they stay plain integers below the windows.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000, clWhite = 0xFFFFFF, clMaroon = 0x000080, clGreen = 0x008000,
                 clNavy = 0x800000, clGray = 0x808080, clSilver = 0xC0C0C0,
                 clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clNone = 0x1FFFFFFF;
constexpr TColor clScrollBar = 0x80000000, clBackground = 0x80000001,
                 clWindow = 0x80000005, clWindowFrame = 0x80000006,
                 clWindowText = 0x80000008, clHighlight = 0x8000000D,
                 clHighlightText = 0x8000000E, clBtnFace = 0x8000000F,
                 clBtnShadow = 0x80000010, clGrayText = 0x80000011,
                 clBtnText = 0x80000012, clBtnHighlight = 0x80000014;
