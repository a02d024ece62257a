// listing/PageSetup.h: the page set-up of a listing as its dialog shows it
// (paper, margins in millimetres, orientation, copies, each forced by the
// report or left to the user's printer configuration) and its writing back.
#pragma once

#include <string>

class TInforme;

// What the user's printer configuration says.
struct TPrinterSetup {
    std::string PaperText;
    int Orientation = 1;   // 1 portrait, 2 landscape
    int Copies = 1;
};

struct TPageSetupForm {
    bool ForzarPapel = false;
    int PaperPosition = 1;   // 0 own size, 1 A4, 2..7 continuous papers
    bool ListEnabled = false;
    std::string EAlto, EAncho;   // millimetres
    bool SizeEnabled = false;
    std::string EMargenIz, EMargenDe, EMargenSup, EMargenInf;
    bool ForzarOrientacion = false;
    int RadioOrientacion = 0;   // 0 vertical, 1 horizontal
    bool RadioEnabled = false;
    bool ForzarImpresora = false;
    std::string ECopias;
    bool CopiesEnabled = false;
    // Carried through unchanged.
    bool CheckFuente = false, TipusDesp1 = true, Peus = false;
    std::string EIdioma, EReg, EDecimals;
    int MuestraPreview = 0;
};

// The eight papers of the designer's list: their heights (tenths of a
// millimetre, position 0 typed) and widths.
extern const int kPaperListHeights[8];

TPageSetupForm FillPageSetup(const TInforme& Report, const TPrinterSetup& Printer);
// Another list position: own size unlocks the size edits ("297" x "210"
// when empty or 0); any other empties and locks them.
void ChoosePaperPosition(TPageSetupForm& Form, int Position);
// The three forcing boxes; off gives the printer configuration's value.
void ForcePaper(TPageSetupForm& Form, bool On);
void ForceOrientation(TPageSetupForm& Form, bool On, const TPrinterSetup& Printer);
void ForceCopies(TPageSetupForm& Form, bool On, const TPrinterSetup& Printer);
// Valores iniciales: nothing forced, margins 7, 7, 10, 15 mm.
void InitialPageValues(TPageSetupForm& Form, const TPrinterSetup& Printer);
// Writes the form into the report (margins only where their text changed).
void ApplyPageSetup(TInforme& Report, const TPageSetupForm& Form);
