// reports/LlistatsMotorRtf.h: the unit Llistats.Motor.Rtf: rich-text merges
// and their rich texts. The rich text is kept as the bytes its editor saves.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDefinicions.h"
#include "reports/LlistatsMotorInforme.h"

// The rich-text editor of a merge text (the bytes it loads and saves).
class tZQ8EditorRTF {
public:
    std::string Text;
    void LoadFromStream(TStream& s);
    void SaveToStream(TStream& s) const;
};

class tLLRTF : public TComponent {
public:
    explicit tLLRTF(TComponent* owner);
    std::string Titulo;
    std::string FormulaCondicionImpresion;
    tLLRTFRangoPaginasMembrete RangoPaginasMembrete = tLLRTFRPM_Todas;
    int IdiomaMembrete = 0;
    tZQ8EditorRTF Editor;        // holds "Texto"
    tZQ8EditorRTF EditorFusion;  // for the merge run
    int CondicionCompilada = -1;
    std::vector<PreguntesList> Preguntes1, Preguntes2;

    void ReadTexto(TStream& s) { Editor.LoadFromStream(s); }
    void WriteTexto(TStream& s) { Editor.SaveToStream(s); }
    void DefineProperties(TFiler& filer) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

class tLLFusionRTF : public TComponent {
public:
    explicit tLLFusionRTF(TComponent* owner);
    ~tLLFusionRTF() override;
    std::string SQL;
    std::string FormulaCondicionImpresion;
    int RunState = 0;
    void ReleaseRunState() { RunState = 2; }
    // Only its rich texts are stored.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
