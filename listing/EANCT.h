// listing/EANCT.h: the unit EANCT: the barcode element of a listing section,
// printing the value of an expression for each record.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "listing/NOUCONTR.h"
#include "platform/ui/Barcodes.h"

// The symbologies; the ordinals are stored in listing files and never change.
enum TTipCodBar {
    tcbEAN13, tcbEAN8, tcb_bcCodeEAN128A, tcb_bcCodeEAN128B, tcb_bcCodeEAN128C, tcb_tcbbcCode39,
    tcb_bcCode39Extended, tcb_bcCode93, tcb_bcCode93Extended, tcb_bcCode128A, tcb_bcCode128B, tcb_bcCode128C,
    tcb_bcCode_2_5_interleaved, tcb_bcCode_2_5_industrial, tcb_bcCode_2_5_matrix, tcb_bcCodeCodabar,
    tcb_bcCodeUPC_A, tcb_bcCodeUPC_E0, tcb_bcCodeUPC_E1, tcb_bcCodeUPC_Supp2, tcb_bcCodeUPC_Supp5, tcb_bcCodeMSI,
    tcb_bcCodePostNet, tcb_psPDF417
};
const std::vector<std::string>& TipCodBarNames();

// The barcode-font text of an EAN-13 or EAN-8 value (trimmed first); empty
// when the value has the wrong length, a non-digit or a wrong check digit.
std::string EncodeEanText(TTipCodBar Kind, const std::string& Value);
// The sample the designer draws for a kind; empty outside the table.
std::string BarcodeSampleText(int Kind);

// How libzint draws a kind turned by a rotation (counter-clockwise), and the
// data it is given for a value. An empty data text with a message means the
// value cannot be coded in that kind.
TBarcodeSymbol BarcodeSymbolOf(TTipCodBar Kind, TAnglesRotacionEtiqueta Rotation);
std::string BarcodeDataOf(TTipCodBar Kind, const std::string& Value, std::string& Error);

// The largest font size (1..1000) whose text width is not more than Length:
// from size 1 it grows while the text still fits, or shrinks while it does
// not (down to 1).
int FitBarcodeFontSize(int Length, const std::function<int(int Size)>& TextWidth);
// Measures a text's width in screen pixels with a font; installed by the
// windows (the designer), unset without a screen.
extern std::function<int(const TListingFont&, const std::string&)> ListingTextWidth;

class TCodiBarresEAN : public TNouCustomControl {
public:
    explicit TCodiBarresEAN(TComponent* AOwner);

    std::string Expresion;
    TTipCodBar TipCodBar() const { return tipCodBar_; }
    void SetTipCodBar(TTipCodBar Value);
    TAnglesRotacionEtiqueta RotacionEAN() const { return rotacion_; }
    // Swaps width and height between upright and quarter turns (not while read).
    void SetRotacionEAN(TAnglesRotacionEtiqueta Value);

    // The value of the current record, as Evaluate left it.
    std::string ValueText;
    // Why the last record's code could not be printed ("" when it was, or
    // when there was nothing to print): an expression error, a value the kind
    // cannot code, or a failure of the barcode library.
    std::string ErrorText;
    // The barcode font the EAN kinds were designed for, kept for the dialogs.
    TListingFont BarcodeFont{"EAN-13B", 36};

    std::string EncodeEanText(const std::string& Value) const { return ::EncodeEanText(tipCodBar_, Value); }
    std::string SampleText() const { return BarcodeSampleText(tipCodBar_); }

    void Evaluate() override;
    // The code of ValueText into (X, Y)-(X + TWidth, Y + THeight), twips with
    // y upward, on the canvas's device (1440 twips an inch, origin at its
    // top-left). A value that cannot be coded prints a visible error mark.
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;
    // The EAN kinds fit the barcode font to the new length.
    void SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight) override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // Fits the barcode font to a length in pixels, on the screen measurer.
    void FitBarcodeFont(int LengthPixels);

    int TipCodBarOrd() const { return tipCodBar_; }
    void SetTipCodBarOrd(int v) { SetTipCodBar(static_cast<TTipCodBar>(v)); }
    int RotacionOrd() const { return rotacion_; }
    void SetRotacionOrd(int v) { SetRotacionEAN(static_cast<TAnglesRotacionEtiqueta>(v)); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    // Fits the font again for the EAN kinds.
    void Refit();
    TTipCodBar tipCodBar_ = tcbEAN13;
    TAnglesRotacionEtiqueta rotacion_ = re0;
};
