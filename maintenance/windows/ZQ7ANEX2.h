// The fixed colour of a record ("Configuración del Color Fijo"): a background
// and a text colour stored in the image store in place of a picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/windows/Forms.h"

class TZQ7Boto2Lin;
class TZQ7RadioGroup;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TPanel;
class TZQ7ColourPreview;

class TZQ7ANEX2F : public TForm {
public:
    // Path: the record's image in the store without extension (folder + P + C + K).
    TZQ7ANEX2F(TComponent* Owner, const std::string& Path, uint32_t Background, uint32_t TextColour);

    TZQ7Boto2Lin* BotoColorFons = nullptr;
    TZQ7Boto2Lin* BotoColorText = nullptr;
    TZQ7RadioGroup* Localizacion = nullptr;  // 0 every company, 1 this company only
    TPanel* PanellPreview = nullptr;
    TZQ7ColourPreview* Preview = nullptr;
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7BotoF3* BotoF3 = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;
    TZQ7BotoSalir* BotoSortir = nullptr;

    std::string Path;
    uint32_t Background, TextColour;  // 0x00BBGGRR
    // The key as the preview shows it: the name after P, the company part removed.
    std::string KeyText() const;
    // Asks for a colour (dialog caption text CaptionText); false when not
    // confirmed. By default the desktop's colour dialog with the program's
    // custom colours; tests replace it.
    std::function<bool(uint32_t& Colour, const std::string& Caption)> ChooseColour;

    void ColorFonsClick();
    void ColorTextClick();
    // The new path by the location; replacing asks (1975); the bitmap is written.
    void AceptarClick();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
};

// Shows the dialog for the image Path with the colours; true after OK with the
// new path and colours, false with the arguments unchanged.
bool FixedColourDialog(std::string& Path, uint32_t& Background, uint32_t& TextColour);
