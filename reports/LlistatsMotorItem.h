// reports/LlistatsMotorItem.h: the unit Llistats.Motor.Item: the base of every
// printable item of a band, its print condition and the JSON export framing.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDefinicions.h"

class TCanvas;
class tLLInforme;

class tLLfItem : public TComponent {
public:
    explicit tLLfItem(TComponent* owner);

    std::string FormulaCondicionImpresion;
    int CondicionCompilada = -1;
    double LeftCm = 0, TopCm = 0, HeightCm = 0, WidthCm = 0;
    tLLRotacion Rotacion = tLLr0;
    bool AnclajeT = true, AnclajeL = true, AnclajeB = false, AnclajeR = false;
    int ColorFondo = 0;   // background colour; stored only by charts

    // Prints the item for report (which must be a tLLInforme) on canvas (may be
    // null: exports only). Drawing itself is left to the canvas layer.
    virtual void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin);

    // True when the trimmed condition is empty, or when it evaluates to true;
    // a condition that fails to compile or evaluate counts as true.
    static bool ShouldPrint(tLLfItem* item, tLLInforme* report);

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
    TComponent* GetChildOwner() override { return this; }

protected:
    // Common step 1: the owner must be a report; raises
    // "<ClassName>.Imprimir sin TLLInforme" otherwise.
    tLLInforme* CheckReport(TComponent* report) const;
};

// A rectangle in logical units (twips, y upward) or device points.
struct tLLRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const tLLRect&) const = default;
};
// The item's rectangle in twips scaled by zoom percent, y growing upward:
// X1, Y1 (left-top) and X2, Y2 (right-bottom), with truncating divisions.
tLLRect ItemLogicalRect(const tLLfItem& item, const tLLOrigen& origin, int zoom);
// Moves the reference corner of rotated text (w: the text's width) so that
// TextOut from the left-top corner places it as aligned.
tLLRect PlaceRotatedText(tLLRect r, tLLRotacion rotacion, tLLAlineacion alineacion, int w);
// Font fitting: while the measured width + 1 is not below the rectangle's
// width + 1 and the size is 7 or more, one point smaller.
int FitFontSize(int size, int rectWidth, const std::function<int(int size)>& measure);
// Escapement in tenths of a degree of a rotation.
int RotationEscapement(tLLRotacion rotacion);

// Published properties every item class shares, added in the order a class stores them.
void AddItemCondicion(TClassInfo& c);   // FormulaCondicionImpresion
void AddItemGeometry(TClassInfo& c);    // LeftCm, TopCm, HeightCm, WidthCm (always written)
void AddItemRotacion(TClassInfo& c);    // Rotacion
void AddItemAnclajes(TClassInfo& c);    // AnclajeT, AnclajeL, AnclajeB, AnclajeR
// The plain 0x00BBGGRR value of a colour; system colours resolved.
int ResolveColor(int color);

// JSON export framing: "," CRLF, the record, CRLF. Values are escaped as JSON
// strings require (quotes, backslashes, control characters).
std::string JsonEscape(const std::string& value);
std::string JsonPair(const std::string& key, const std::string& value);   // "key":"value"
std::string JsonFloat(double value);    // the locale's float-to-text conversion
std::string JsonFontStyle(uint32_t style);
std::string JsonAlign(tLLAlineacion a);
// Writes ",\r\n" + record + "\r\n" to the report's export stream (nothing without one).
void JsonWriteRecord(tLLInforme* report, const std::string& record);
// "left", "top", "width", "height" of an item at origin.
std::string JsonGeometry(const tLLfItem& item, const tLLOrigen& origin);
