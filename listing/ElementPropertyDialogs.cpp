// listing/ElementPropertyDialogs.cpp
#include "listing/ElementPropertyDialogs.h"

#include <algorithm>
#include <map>

#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/Runcanv.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Carries the properties of barcodes, pictures and drawings between the elements and plain dialog
// objects, and supplies the texts and lists those dialogs show. ShowProperties builds a dialog
// object on the stack, the element's FillPositionDialog copies its state in, and the installed
// window function shows it. ApplyPositionDialog is the way back, and the parts written here take
// values only when ModalResult is OK or Apply. List choices travel as plain positions that are
// cast to or computed into enum ordinals, so the order of the items in each list is part of the
// contract.
std::function<void(TNouCustomControl&, TPositionDialog&)> ListingElementPropertyDialog;

// The library's text wins and the Spanish table is only the fallback, so a language file may
// translate some numbers and lack others. Literals such as "Cuadr\xED" "cula" are split because a
// hex escape swallows following hex digits, and c and d are hex digits.
std::string ElementDialogText(const TFitxerDLL* Library, int Number) {
    const std::string text = ListingText(Library, Number);
    if (!text.empty()) return text;
    // Windows-1252, as the language files give them.
    static const std::map<int, std::string> own = {
        {40170, "Propiedades de la L\xEDnea"},  {40171, "Tipo de L\xEDnea"},   {40172, "Horizontal"},
        {40173, "Vertical"},                    {40174, "Diagonal"},            {40175, "Diagonal Inversa"},
        {40176, "Estilo L\xEDnea"},             {40177, "Color L\xEDnea"},      {40178, "S\xF3lido"},
        {40179, "Rayas"},                       {40180, "Puntos"},              {40181, "Raya Punto"},
        {40182, "Raya Punto Punto"},            {40183, "Ninguno"},             {40184, "Interior"},
        {40185, "Grosor L\xEDnea"},             {40200, "Propiedades del Dibujo"}, {40201, "Forma del Objeto"},
        {40202, "Rect\xE1ngulo"},               {40203, "Rect\xE1ngulo Redondeado"}, {40204, "Elipse"},
        {40205, "C\xEDrculo"},                  {40206, "Estilo Perfil"},       {40207, "Color Perfil"},
        {40208, "Grosor Perfil"},               {40209, "Estilo Relleno"},      {40210, "Color Relleno"},
        {40213, "Horizontal"},                  {40214, "Vertical"},            {40215, "Diagonal"},
        {40216, "Diagonal Inversa"},            {40217, "Cuadr\xED" "cula"},       {40218, "Cuadr\xED" "cula Diagonal"},
        {40230, "Propiedades de la Imagen"},    {40231, "Ajustes"},             {40232, "Ajustar imagen al marco"},
        {40233, "Ajustar marco a la imagen"},   {40250, "Propiedades de la Imagen Variable"},
        {40251, "Fichero"},                     {40252, "Campo"},               {40260, "Propiedades del C\xF3" "digo de Barras"},
        {40261, "Tipo de C\xF3" "digo"},        {40799, "Tipo"},                {40131, "Expresi\xF3n"},
        {40533, "El grosor no es un n\xFAmero"},
    };
    // A number in neither place gives an empty string, not an exception.
    auto it = own.find(Number);
    return it == own.end() ? std::string() : it->second;
}

// Item i is text 40800 + i, or own[i] when the library lacks it: i = 23 asks for 40823 and falls
// back to "PDF417". The position is cast straight to TTipCodBar when a barcode is applied, so the
// names must stay in that enum's order.
std::vector<std::string> BarcodeKindItems(const TFitxerDLL* Library) {
    static const char* const own[] = {
        "EAN 13",         "EAN 8",           "EAN 128 A",         "EAN 128 B",           "EAN 128 C",
        "Code 39",        "Code 39 Extended", "Code 93",          "Code 93 Extended",    "Code 128 A",
        "Code 128 B",     "Code 128 C",      "2 de 5 Interleaved", "2 de 5 Industrial",  "2 de 5 Matrix",
        "Codabar",        "UPC A",           "UPC E0",            "UPC E1",              "UPC Supp2",
        "UPC Supp5",      "MSI",             "PostNet",           "PDF417"};
    std::vector<std::string> items;
    // The bound is the length of own; a new kind needs its name there and a higher bound here.
    for (int i = 0; i < 24; ++i) {
        const std::string t = ListingText(Library, 40800 + i);
        items.push_back(t.empty() ? own[i] : t);
    }
    return items;
}

namespace {

std::vector<std::string> Texts(const TFitxerDLL* Library, std::initializer_list<int> Numbers) {
    std::vector<std::string> items;
    for (int n : Numbers) items.push_back(ElementDialogText(Library, n));
    return items;
}

}  // namespace

// Both lists have four items, and TNouShape turns the position into a shape: a line's position is
// the ordinal itself, any other shape's is the ordinal less 4.
std::vector<std::string> ShapeItems(const TFitxerDLL* Library, bool Line) {
    return Line ? Texts(Library, {40172, 40173, 40174, 40175}) : Texts(Library, {40202, 40203, 40204, 40205});
}

// The seven positions are pen style ordinals, which is why TNouShape clamps the style to 0-6.
std::vector<std::string> PenStyleItems(const TFitxerDLL* Library) {
    return Texts(Library, {40178, 40179, 40180, 40181, 40182, 40183, 40184});
}

// The eight positions are brush style ordinals, solid first and none second; TNouShape clamps to
// 0-7 to match.
std::vector<std::string> BrushStyleItems(const TFitxerDLL* Library) {
    return Texts(Library, {40178, 40183, 40213, 40214, 40215, 40216, 40217, 40218});
}

// Works in two passes, because whether a name needs its alias is known only after every table has
// been looked at. A table whose first field is CODIGO is searched for C_IMAGEN; if two aliases
// yield that name, each item is written with its own alias in front.
std::vector<std::string> ImageFieldItems(const TInforme& Report) {
    struct Found {
        std::string Alias, Field;
    };
    std::vector<Found> found;
    if (const TLlistaAliases* list = Report.Aliases()) {
        for (int i = 0; i < list->Lista().Count(); ++i) {
            const TLlistaAliasItem& item = list->Lista().GetItem(i);
            TDataSet* table = item.DataSet;
            if (!table || table->Fields().Count() == 0) continue;
            const std::string first = table->Fields()[0]->FieldName;
            if (first.empty()) continue;
            const std::string name = UpperCase(first.substr(0, 1)) + "_IMAGEN";
            // A field with the right name but another data type, such as a blob, is not offered:
            // the item has to name a text field.
            TField* f = table->Fields().FindField(name);
            if (!f || (f->DataType() != ftString && f->DataType() != ftFixedChar && f->DataType() != ftWideString))
                continue;
            found.push_back({item.Name, f->FieldName});
        }
    }
    std::vector<std::string> items;
    for (const Found& f : found) {
        // The count includes f itself, so a unique name gives 1 and only a higher count calls for
        // the alias.
        const auto same = std::count_if(found.begin(), found.end(),
                                        [&](const Found& o) { return SameText(o.Field, f.Field); });
        items.push_back(same > 1 ? f.Alias + "." + f.Field : f.Field);
    }
    return items;
}

// An index outside the list, such as -1, is stored but leaves Camp as it was; the file name is
// emptied in either case.
void ImageFieldChosen(TImagePropertyDialog& Dialog, int Index) {
    Dialog.CampIndex = Index;
    if (Index >= 0 && Index < static_cast<int>(Dialog.CampItems.size())) Dialog.Camp = Dialog.CampItems[Index];
    Dialog.Fichero.clear();
}

// Only a name with visible characters drops the field choice, so emptying the file box keeps the
// chosen field.
void ImageFileChanged(TImagePropertyDialog& Dialog, const std::string& Name) {
    Dialog.Fichero = Name;
    if (!Trim(Name).empty()) {
        Dialog.CampIndex = -1;
        Dialog.Camp.clear();
    }
}

void ShapeFillColourChosen(TShapePropertyDialog& Dialog, int Colour) {
    Dialog.BrushColor = Colour;
    if (Dialog.BrushStyle == bsClear) Dialog.BrushStyle = bsSolid;
}

namespace {

// The window function is tested first because calling an empty std::function throws. The dialog
// belongs to the caller's stack frame, so the window must not keep a reference to it after
// returning.
void ShowElementDialog(TNouCustomControl& Element, TPositionDialog& Dialog, const char* What) {
    if (!ListingElementPropertyDialog) ListingNotBuilt(What);
    Element.FillPositionDialog(&Dialog);
    ListingElementPropertyDialog(Element, Dialog);
}

bool Applies(const TPositionDialog& d) {
    return d.ModalResult == TPositionDialog::mrOk || d.ModalResult == TPositionDialog::mrApplyChanges;
}

}  // namespace

// ---- barcode

void TCodiBarresEAN::FillPositionDialog(TObject* Dialog) {
    TNouElement::FillPositionDialog(Dialog);
    auto* d = dynamic_cast<TBarcodePropertyDialog*>(Dialog);
    // A dialog of another class still gets the common values from the base call above; only the
    // barcode part is skipped.
    if (!d) return;
    d->Expresion = Expresion;
    d->TipCodBar = tipCodBar_;
    d->Rotacion = rotacion_;
}

void TCodiBarresEAN::ApplyPositionDialog(TObject* Dialog) {
    TNouElement::ApplyPositionDialog(Dialog);
    auto* d = dynamic_cast<TBarcodePropertyDialog*>(Dialog);
    if (!d || !Applies(*d)) return;
    // Clamped before the cast, so a list without a selection (-1) becomes the first kind and not
    // an invalid enum value.
    SetTipCodBar(static_cast<TTipCodBar>(std::clamp(d->TipCodBar, 0, static_cast<int>(tcb_psPDF417))));
    Expresion = d->Expresion;
    SetRotacionEAN(d->Rotacion);
}

void TCodiBarresEAN::ShowProperties(TObject*) {
    TBarcodePropertyDialog d;
    ShowElementDialog(*this, d, "The barcode dialog window");
}

// ---- image

void TNouImage::FillPositionDialog(TObject* Dialog) {
    TNouElement::FillPositionDialog(Dialog);
    auto* d = dynamic_cast<TImagePropertyDialog*>(Dialog);
    if (!d) return;
    d->Ajuste = autoSize_ ? 1 : 0;
    d->EsMetaFile = EsMetaFile;
    d->EsImatgeVariable = EsImatgeVariable;
    d->Camp = camp_;
    d->CampItems.clear();
    // A TInforme is itself a TNouElement, hence the comparison with this: fields are listed only
    // from a report that is a different object from this element.
    if (TInforme* r = Report(); r && static_cast<TNouElement*>(r) != this) d->CampItems = ImageFieldItems(*r);
    // Stays -1 when the stored field is not among the items; Camp still holds its text, so
    // applying the dialog does not lose it.
    d->CampIndex = -1;
    for (size_t i = 0; i < d->CampItems.size(); ++i)
        if (SameText(d->CampItems[i], camp_)) d->CampIndex = static_cast<int>(i);
    // The first field is proposed only for a picture with neither field nor file, so an existing
    // choice is not replaced.
    if (d->CampIndex < 0 && Trim(camp_).empty() && Trim(fichero_).empty() && !d->CampItems.empty()) {
        d->CampIndex = 0;
        d->Camp = d->CampItems[0];
    }
    d->Fichero = fichero_;
    d->Rotacion = rotacion_;
    // The frame's size can be edited only while the picture stretches to it; with Ajuste 1 the
    // picture decides the size.
    d->EHeight.Enabled = d->EWidth.Enabled = d->Ajuste == 0;
}

void TNouImage::ApplyPositionDialog(TObject* Dialog) {
    TNouElement::ApplyPositionDialog(Dialog);
    auto* d = dynamic_cast<TImagePropertyDialog*>(Dialog);
    if (!d || !Applies(*d)) return;
    EsMetaFile = d->EsMetaFile;
    EsImatgeVariable = d->EsImatgeVariable;
    // For a picture that is not variable the stored field name is left untouched.
    if (EsImatgeVariable) SetCamp(Trim(d->Camp));
    SetStretch(d->Ajuste == 0);
    SetAutoSize(d->Ajuste == 1);
    // A blank name clears the file once, and an unchanged name does not call SetFichero again.
    if (Trim(d->Fichero).empty()) {
        if (!fichero_.empty()) SetFichero("");
    } else if (d->Fichero != fichero_) {
        SetFichero(d->Fichero);
    }
    SetRotacionIMA(d->Rotacion);
}

void TNouImage::ShowProperties(TObject*) {
    TImagePropertyDialog d;
    ShowElementDialog(*this, d, "The image dialog window");
}

// ---- drawing

void TNouShape::FillPositionDialog(TObject* Dialog) {
    TNouElement::FillPositionDialog(Dialog);
    auto* d = dynamic_cast<TShapePropertyDialog*>(Dialog);
    if (!d) return;
    d->IsLine = IsLineShape(shape_);
    d->PenStyle = std::clamp(pen_.Style, 0, 6);
    d->PenColor = pen_.Color;
    d->BrushStyle = std::clamp(brush_.Style, 0, 7);
    d->BrushColor = brush_.Color;
    d->Grosor = TwipsToMillimetresEditText(penWidth_, 2);
    // Line shapes use their ordinal as the item. The two squares are mapped by hand to items 0 and
    // 1, and the rest subtract 4, so ordinal 6 becomes item 2.
    if (d->IsLine) d->ShapeItem = shape_;
    else if (shape_ == mstSquare) d->ShapeItem = 0;
    else if (shape_ == mstRoundSquare) d->ShapeItem = 1;
    else d->ShapeItem = shape_ - 4;
}

void TNouShape::ApplyPositionDialog(TObject* Dialog) {
    auto* d = dynamic_cast<TShapePropertyDialog*>(Dialog);
    if (d && Applies(*d)) {
        // The thickness is checked before anything changes.
        double mm = 0;
        bool readable = TryStrToFloat(Trim(d->Grosor), mm) && mm >= 0;
        try {
            // Called only for its exception; the result is dropped and computed again once the
            // values are applied.
            if (readable) MillimetresToTwips(mm);   // refuses what no page holds
        } catch (const Exception&) {
            readable = false;
        }
        if (!readable) {
            // Thrown before the base class applies its part, so a refused thickness leaves
            // position and size unchanged as well.
            ShowDesignerWarning(ListingText(fitxerIdioma_, 40002), ElementDialogText(fitxerIdioma_, 40533));
            throw Exception(ElementDialogText(fitxerIdioma_, 40533));
        }
    }
    TNouElement::ApplyPositionDialog(Dialog);
    if (!d || !Applies(*d)) return;
    double mm = 0;
    TryStrToFloat(Trim(d->Grosor), mm);
    // Comparing the texts keeps an untouched thickness from being rounded through its two-decimal
    // form and back.
    if (d->Grosor != TwipsToMillimetresEditText(penWidth_, 2)) SetPenWidth(MillimetresToTwips(mm));
    TListingPen pen;
    // Starting from a copy of the current pen keeps whatever the dialog does not carry; the brush
    // below is handled likewise.
    pen.Assign(&pen_);
    pen.Color = d->PenColor;
    pen.Style = std::clamp(d->PenStyle, 0, 6);
    SetPen(pen);
    TListingBrush brush;
    brush.Assign(&brush_);
    brush.SetColor(d->BrushColor);
    brush.SetStyle(std::clamp(d->BrushStyle, 0, 7));
    SetBrush(brush);
    // A square is shown and written back as the rectangle item.
    const int item = std::clamp(d->ShapeItem, 0, 3);
    // The inverse of the fill: item 2 becomes ordinal 2 for a line and 6 for another shape.
    const auto shape = static_cast<TMyShapeType>(d->IsLine ? item : item + 4);
    if (shape != shape_) SetShape(shape);
}

void TNouShape::ShowProperties(TObject*) {
    TShapePropertyDialog d;
    ShowElementDialog(*this, d, "The drawing dialog window");
}
