// listing/ElementPropertyDialogs.h: the property dialogs of barcodes,
// images and drawings as the elements fill them and take them back. The
// windows that show them live in listing/windows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "listing/NOUCONTR.h"

class TInforme;

class TBarcodePropertyDialog : public TPositionDialog {
public:
    std::string Expresion;
    int TipCodBar = 0;   // the item: the kind's ordinal
};

class TImagePropertyDialog : public TPositionDialog {
public:
    int Ajuste = 0;   // 0 the picture stretches to the frame, 1 the frame takes the picture's size
    bool EsMetaFile = false, EsImatgeVariable = false;
    std::string Camp, Fichero;
    std::vector<std::string> CampItems;
    int CampIndex = -1;   // the chosen item, -1 none
};

class TShapePropertyDialog : public TPositionDialog {
public:
    bool IsLine = false;
    bool PlaceOverActiveWindow = false;
    int ShapeItem = 0;
    int PenStyle = 0, PenColor = 0;      // the item is the pen style's ordinal
    int BrushStyle = 0, BrushColor = 0xFFFFFF;
    std::string Grosor;                  // millimetres, two decimals
};

// The items of the dialogs' lists (the language library's texts, else our own).
std::vector<std::string> BarcodeKindItems(const TFitxerDLL* Library);
std::vector<std::string> ShapeItems(const TFitxerDLL* Library, bool Line);
std::vector<std::string> PenStyleItems(const TFitxerDLL* Library);
std::vector<std::string> BrushStyleItems(const TFitxerDLL* Library);
std::string ElementDialogText(const TFitxerDLL* Library, int Number);

// The picture fields a variable image may name: in each alias's table the
// text field called after the first letter of its first field + "_IMAGEN";
// a name found in several tables is given as ALIAS.FIELD.
std::vector<std::string> ImageFieldItems(const TInforme& Report);
// A field chosen empties the file name; a file name typed clears the field.
void ImageFieldChosen(TImagePropertyDialog& Dialog, int Index);
void ImageFileChanged(TImagePropertyDialog& Dialog, const std::string& Name);
// A fill colour chosen while the fill is none makes it solid.
void ShapeFillColourChosen(TShapePropertyDialog& Dialog, int Colour);

// Shows the element's dialog modally: installed by the designer's windows.
// The window calls the element's PositionDialogClosed on OK and Apply.
extern std::function<void(TNouCustomControl& Element, TPositionDialog& Dialog)> ListingElementPropertyDialog;
