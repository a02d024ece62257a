// listing/windows/ElementPropF.h: the property dialogs of barcodes, images
// and drawings: the position dialog with its position and size frames
// hidden and the element's own controls in their place.
#pragma once

#include "listing/ElementPropertyDialogs.h"
#include "listing/windows/PropTexteF.h"

class QFrame;

class TFPropietatsEAN : public TFPropietatsPosicio {
public:
    TFPropietatsEAN(TBarcodePropertyDialog& Data, QWidget* Parent = nullptr);
    QGroupBox* MarcTipus;
    QComboBox* ComboTipoCodigoBarras;
    QLineEdit* Expresion;
    void Load() override;
    void Store() override;

protected:
    void SearchKey() override;

private:
    TBarcodePropertyDialog& ean_;
};

class TFPropImatge : public TFPropietatsPosicio {
public:
    TFPropImatge(TImagePropertyDialog& Data, QWidget* Parent = nullptr);
    QGroupBox* MarcAjustes;
    QRadioButton *Ajuste0, *Ajuste1;
    QLineEdit* EditFichero;
    QComboBox* FComboCamps;
    void Load() override;
    void Store() override;

private:
    void AjustesClick();
    TImagePropertyDialog& image_;
    bool loading_ = false;
};

class TFPropDibuix : public TFPropietatsPosicio {
public:
    TFPropDibuix(TShapePropertyDialog& Data, QWidget* Parent = nullptr);
    QComboBox *FormaObjeto, *EstiloPerfil, *EstiloRelleno;
    QPushButton *BColorPerfil, *BColorRelleno;
    QFrame *ColorPerfil, *ColorRelleno;
    QLineEdit* GrosorPerfil;
    void Load() override;
    void Store() override;
    // The colour dialog's answer (tests choose without it).
    void ChooseOutlineColour(int Colour);
    void ChooseFillColour(int Colour);

private:
    void Enable();
    TShapePropertyDialog& shape_;
};

// Shows the element's dialog modally (what ListingElementPropertyDialog runs).
void RunElementPropertyDialog(TNouCustomControl& Element, TPositionDialog& Data);
