// reports/LlistatsMotorPDF.h: the unit Llistats.Motor.PDF: a ready PDF kept
// in a document.
#pragma once

#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"

class tLLPDF : public TComponent {
public:
    explicit tLLPDF(TComponent* owner);
    std::string Titulo;
    std::string FormulaCondicionImpresion;
    std::string Contenido;   // the PDF's bytes, as the viewer loads and saves them

    void ReadContenido(TStream& s);
    void WriteContenido(TStream& s);
    void DefineProperties(TFiler& filer) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
