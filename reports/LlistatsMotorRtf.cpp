/*
 * Stores rich texts as the bytes their editor saves, and the merges that own them. The class
 * descriptions publish the simple properties, while a rich text's content travels as a binary
 * property through its Editor. A merge has no binary data of its own: GetChildren hands its rich
 * texts to the writer and GetChildOwner names the merge as owner of those read back.
 */
#include "reports/LlistatsMotorRtf.h"

#include "platform/rtl/ComponentStreams.h"

void tZQ8EditorRTF::LoadFromStream(TStream& s) {
    // Takes everything from the current position to the end and replaces the old text, even when
    // nothing is left to read.
    Text.assign(static_cast<std::size_t>(s.Size() - s.Position()), '\0');
    if (!Text.empty()) s.ReadBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

void tZQ8EditorRTF::SaveToStream(TStream& s) const {
    if (!Text.empty()) s.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

tLLRTF::tLLRTF(TComponent* owner) : TComponent(owner) {}

const TClassInfo* tLLRTF::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLRTF>("tLLRTF", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLRTF(dynamic_cast<TComponent*>(o));
        });
        // The description may come back already filled; adding the properties again would list
        // them twice.
        if (c.Props.empty()) {
            c.AddString("Titulo").Member(&tLLRTF::Titulo);
            c.AddString("FormulaCondicionImpresion").Member(&tLLRTF::FormulaCondicionImpresion);
            // The default matches the field's initial value in the class. The two must change
            // together, or a new object would no longer hold the declared default.
            c.AddEnum("RangoPaginasMembrete", RTFRangoPaginasMembreteNames(), tLLRTFRPM_Todas)
                .Member(&tLLRTF::RangoPaginasMembrete);
            c.AddInteger("IdiomaMembrete", 0).Member(&tLLRTF::IdiomaMembrete);
        }
        return &c;
    }();
    return info;
}

// The inherited properties are defined first and the text after them.
void tLLRTF::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    // Always stored, even for an empty text.
    filer.DefineBinaryProperty(
        "Texto", [this](TStream& s) { ReadTexto(s); }, [this](TStream& s) { WriteTexto(s); }, true);
}

tLLFusionRTF::tLLFusionRTF(TComponent* owner) : TComponent(owner) {}

tLLFusionRTF::~tLLFusionRTF() { ReleaseRunState(); }

const TClassInfo* tLLFusionRTF::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<tLLFusionRTF>("tLLFusionRTF", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new tLLFusionRTF(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            c.AddString("SQL").Member(&tLLFusionRTF::SQL);
            c.AddString("FormulaCondicionImpresion").Member(&tLLFusionRTF::FormulaCondicionImpresion);
        }
        return &c;
    }();
    return info;
}

// Passes on the owned tLLRTF components in their component order and leaves out other kinds. The
// root argument is not used, so the result is the same whatever is being saved.
void tLLFusionRTF::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (int i = 0; i < ComponentCount(); ++i)
        if (dynamic_cast<tLLRTF*>(Components(i))) proc(Components(i));
}
