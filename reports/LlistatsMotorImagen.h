// reports/LlistatsMotorImagen.h: the unit Llistats.Motor.Imagen: a fixed
// picture (stored as PNG or metafile bytes) or a table's record image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "reports/LlistatsMotorItem.h"

class tLLImagen;

// Process-wide hook of the report run that loads a table's record image into
// the item (document data, TablaFichero, item, report) -> loaded.
using tLLCargarImagen = std::function<bool(void* datos, const std::string& tabla, tLLImagen* item, tLLInforme* report)>;
extern tLLCargarImagen LLCargarImagen;

class tLLImagen : public tLLfItem {
public:
    explicit tLLImagen(TComponent* owner);
    std::string TablaFichero;
    bool EsMetaFile = false;
    bool AjustarImagenAlMarco = true;
    std::string Picture;    // PNG bytes; empty: no picture
    std::string MetaFile;   // metafile bytes

    void ReadImagenBinario(TStream& s);
    void WriteImagenBinario(TStream& s);
    void ReadMetaFile(TStream& s);
    void WriteMetaFile(TStream& s);
    // "data:image/png;base64," + Base64 of the picture.
    std::string PngDataUri() const;
    void WriteBase64Png(TStream& out) const;
    int PictureWidth() const;    // from the PNG header; 0 without a picture

    void Imprimir(TComponent* report, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) override;
    void DefineProperties(TFiler& filer) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// Base64 (standard alphabet, "=" padding, no line breaks) of one group of bytes.
std::string EncodeBase64Group(const uint8_t* data, size_t size);
// The PNG of a 1 x 1 picture.
const std::string& OnePixelPng();
