// platform/ui/Barcodes.h: barcode symbols drawn through libzint, standing in
// for the barcode packs both listing engines called. The header stays free of Qt.
#pragma once

#include <string>

class QPainter;

struct TBarcodeSymbol {
    int Symbology = 0;          // a libzint BARCODE_ number
    int InputMode = 0;          // libzint input mode (DATA_MODE: the bytes as they stand)
    int Option1 = -1;           // libzint option_1 (-1: the library's default)
    int Option2 = 0;            // libzint option_2 (PDF417: data columns)
    bool ShowText = true;       // human-readable text under linear codes
    int Rotation = 0;           // 0, 90, 180 or 270 degrees
    bool KeepAspect = false;    // two-dimensional codes keep their proportions, centred
};

// Draws data as symbol into the rectangle (x, y, width, height), in the
// painter's current coordinates. Returns an empty text when the symbol was
// drawn; otherwise nothing is drawn and the library's error text is returned
// (invalid data and failures inside the library alike).
std::string DrawBarcodeSymbol(QPainter& painter, double x, double y, double width, double height,
                              const TBarcodeSymbol& symbol, const std::string& data);

// The visible mark of a barcode that could not be drawn: a frame with both
// diagonals, and the message in small print.
void DrawBarcodeErrorMark(QPainter& painter, double x, double y, double width, double height,
                          const std::string& message);
