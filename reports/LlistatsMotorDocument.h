// reports/LlistatsMotorDocument.h: the unit Llistats.Motor.Document: the root
// of a report document, owning its reports, rich-text merges and PDF items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "sqldb/ZQ8DefsTipus.h"

// What the preview's hints are registered in: per hint, the item's rectangle
// as drawn (twips scaled by the zoom, y upward), its region and result text.
struct tLLRegistroHints {
    std::vector<int> Left, Top, Right, Bottom, Region;
    std::vector<int> Reserved1, Reserved2, Reserved3, Reserved4, Reserved5, Reserved6;
    std::vector<std::string> Results;
};

class tLLDocument : public TComponent {
public:
    explicit tLLDocument(TComponent* owner = nullptr);
    ~tLLDocument() override;

    std::string CondicionFiltroUsuario;
    int Copias = 0;

    // ---- run-time state, never stored ----
    TDateTime Creacion = 0;
    Variant Decimales1;   // read by formula items whose Decimales is -2
    Variant Decimales2;   // ... and -3
    tZQ8Opcions Opciones;
    std::unique_ptr<tLLRegistroHints> Hints;   // created on the first registration

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComponent* GetChildOwner() override { return this; }
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};
