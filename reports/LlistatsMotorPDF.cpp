/*
 * Keeps a PDF inside a document as raw bytes: the class description publishes the two text
 * properties once, and DefineProperties adds the bytes as a binary property that passes through
 * ReadContenido and WriteContenido.
 */
#include "reports/LlistatsMotorPDF.h"

#include "platform/rtl/ComponentStreams.h"

tLLPDF::tLLPDF(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLPDF::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLPDF>("tLLPDF", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLPDF(dynamic_cast<TComponent*>(o));
        });
        // DescribeClass hands back a reference that may already be filled, so the properties are
        // added only while the list is empty; otherwise they would be there twice.
        if (c.Props.empty()) {
            c.AddString("Titulo").Member(&tLLPDF::Titulo);
            c.AddString("FormulaCondicionImpresion").Member(&tLLPDF::FormulaCondicionImpresion);
        }
        return &c;
    }();
    return info;
}

void tLLPDF::ReadContenido(TStream& s) {
    // Only the bytes from the current position to the end are taken. With none left the old
    // content is still cleared and no read is made.
    Contenido.assign(static_cast<std::size_t>(s.Size() - s.Position()), '\0');
    if (!Contenido.empty()) s.ReadBuffer(Contenido.data(), static_cast<int64_t>(Contenido.size()));
}

void tLLPDF::WriteContenido(TStream& s) {
    if (!Contenido.empty()) s.WriteBuffer(Contenido.data(), static_cast<int64_t>(Contenido.size()));
}

void tLLPDF::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    // The final true has the property stored even when the content is empty.
    filer.DefineBinaryProperty(
        "Contenido", [this](TStream& s) { ReadContenido(s); }, [this](TStream& s) { WriteContenido(s); }, true);
}
