// transfer/TRCampsExtraDisseny.h: the screen layout of a table's extra fields:
// the older definition (stored document or default layout) and the newer
// control set written as the newer layout document.
#pragma once

#include <string>
#include <vector>

#include "extrafields/ZQ7MANTX0.h"

// ---- the newer control set -------------------------------------------------------

struct TExtraStructure {
    std::string Nombre;
    char Tipo = 'A';
    int Longitud = 0;
    int Decimales = 0;
    std::string Predefinido;
};

struct TExtraControl {
    TExtraItemKind Kind = TExtraItemKind::Label;
    bool InUse = true;
    int X = 0, Y = 0, Ancho = 0, Alto = 0;
    std::string Texto, Campo, Values;
};

struct TExtraControlPage {
    std::string Nombre;
    std::vector<TExtraControl> Controls;
};

struct TExtraControlSet {
    std::string TableName;
    int PageLimit = 0;   // pages kept after reading a document
    int Width = 0, Height = 0;
    std::vector<TExtraStructure> Structure;
    std::vector<TExtraControlPage> Pages;
    // The newer layout document.
    std::string SaveToXML() const;
    // Reads a newer layout document: false (nothing changed) unless its root is
    // "c_extra" in any case. Controls read are not in use; the pages are cut
    // to PageLimit afterwards, whatever the version.
    bool LoadFromXML(const std::string& Xml);
};

// The structure of the added fields (lengths and decimals only for A, N, L).
std::vector<TExtraStructure> ExtraStructureOf(const std::vector<TAddedField>& Added);
// The older definition's pages as a control set of TableName, every control in use.
TExtraControlSet ConvertExtraDefinition(const TOldExtraDefinition& Definition, const std::string& TableName,
                                        const std::vector<TAddedField>& Added);
