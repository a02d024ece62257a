// listing/SectionDialogs.h: what the band switches dialog and the section
// properties dialog read from a report and write back, free of windows.
#pragma once

#include <string>

class TInforme;
class TPlanaDisseny;

// The band switches: letterhead, report header, page header, detail line,
// page footer, report footer, and the records per line as typed.
struct TSectionSwitches {
    bool Letterhead = false, ReportHeader = false, PageHeader = false, Detail = false, PageFooter = false,
         ReportFooter = false;
    std::string RecordsPerLine;
    bool operator==(const TSectionSwitches&) const = default;
};

// The switches as the report has them.
TSectionSwitches ReadSectionSwitches(const TInforme& Report);
// Writes Now into the report; Present holds the states at the last fill or
// apply (a band switched on anew gets 13 mm and the detail's width) and
// becomes Now.
void ApplySectionSwitches(TInforme& Report, const TSectionSwitches& Now, TSectionSwitches& Present);

// The section properties dialog's fields.
struct TSectionForm {
    std::string Title;
    bool GroupSection = false;
    std::string Height, Width;   // millimetres, 4 decimals
    bool HeightEnabled = true, WidthEnabled = true;
    bool Salt = false, IniNumPlana = false;
    bool SaltVisible = true, IniNumPlanaVisible = true;
    std::string Fondo, Condicion;
    bool ConditionEnabled = true;
    std::string Fitxer, BaseDades, Taula, Camp, AliasExterna;
    // Which edit a refused value came from: 1 height, 2 width.
    int FocusField = 0;
};

// The section's own values, or (ProposeNewSize) 13 mm and the detail's width.
TSectionForm FillSectionForm(const TPlanaDisseny& Section, bool ProposeNewSize);
// Writes the form into the section: a size unreadable, negative or over
// 32500 twips raises text 40533 (FocusField set); beyond the design area
// and smaller than the elements ask texts 40534 and 40535, whose Cancelar
// raises EAbort. Nothing is written before every check passed.
void ApplySectionForm(TPlanaDisseny& Section, TSectionForm& Form);

// The section properties dialog (installed by the window layer): the
// section's own size, or the new band size proposed; false when cancelled.
#include <functional>
extern std::function<bool(TPlanaDisseny& Section, bool ProposeNewSize)> ListingSectionPropertiesDialog;
