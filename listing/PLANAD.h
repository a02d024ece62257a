// listing/PLANAD.h: the design plane, one section (band) of a listing: its
// stored settings, grid, external storage and the printing of its elements.
#pragma once

#include <memory>
#include <string>

#include "listing/NOUCONTR.h"
#include "platform/rtl/Streams.h"

class TField;
class TInforme;
class TBitmap;
class TCanvas;

class TPlanaDisseny : public TNouCustomControl {
public:
    explicit TPlanaDisseny(TComponent* AOwner);
    ~TPlanaDisseny() override;

    bool Alineament = true;
    TStringList* Formula() const { return formula_.get(); }
    bool SaltPlana = false;
    bool SaltPlanaAbans = false;
    bool IniNumPlana = false;
    bool Repetir = true;
    std::string Caption;
    int GSizeX() const { return gSizeX_; }
    int GSizeY() const { return gSizeY_; }
    // 10 or less is ignored; under 25 also turns the grid dots off.
    void SetGSizeX(int Value);
    void SetGSizeY(int Value);
    double GCSizeX = 0.5, GCSizeY = 0.5;
    bool GEnabled = true;
    bool GVisible() const { return gVisible_; }
    // Forced off while either grid step is under 25.
    void SetGVisible(bool Value);
    int GColor = 0xFF0000;
    bool GRatlles = false;
    TStringList* AbansImprimir() const { return abans_.get(); }
    TStringList* DespresImprimir() const { return despres_.get(); }
    bool CambioBooleano = false;
    bool Externa() const { return externa_; }
    void SetExterna(bool Value) { externa_ = Value; }
    std::string Fitxer, BaseDades, Taula, Camp, AliasExterna;
    TStringList* Busqueda() const { return busqueda_.get(); }
    const std::string& Fondo() const { return fondo_; }
    void SetFondo(const std::string& Value);
    bool FondoLoaded() const { return fondoLoaded_; }

    // Grid 283 x 283, snapping on, dots off, blue, no lines; arrow cursor
    // for the section, hand point for its elements.
    void ResetGrid();
    // Children in ascending order of Top, ties by Left.
    void SortElementsByPosition();
    // Export columns of the section's formulas back to 0.
    void ResetFormulaExportColumns(TObject* Sender);

    // External sections: the source is the first non-empty of Fitxer,
    // AliasExterna, then BaseDades/Taula/Camp.
    void SaveExternal();
    bool LoadExternal(std::string& ErrorText);
    bool ExternalChanged();
    void ReloadExternal(TObject* Sender);
    void StoreExternal();
    bool LoadedExternal = false;   // loaded from its external source

    // Embedded design: saved design height (twips) and limit line (pixels).
    int DesignHeight = -1;
    int DesignLimit = -1;

    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void ShowProperties(TObject* Sender) override;
    // The section dialog proposing a new section's size; false when cancelled.
    bool ShowPropertiesForNewSection(TObject* Dialog);
    void ApplyPositionDialog(TObject* Dialog) override;
    void ClickSelect() override {}
    void SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight) override;
    // The 17th slot: the mouse-down handler of the section's elements.
    virtual void ElementMouseDown(TObject* Sender, int Button, unsigned Shift, int X, int Y);

    int ColorStored() const { return Color; }
    void SetColorStored(int v) { Color = v; }
    bool IsColorStored() const { return !ParentColor; }
    bool VisibleGet() const { return Visible; }
    void SetVisibleValue(bool v) { Visible = v; }

    // Every component this section owns in ownership order (the elements of
    // an external section).
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    bool ScreenBoundsToTwips() const override { return false; }
    int MinScreenSize() const override { return 0; }

private:
    // Lined paper: whether this section takes part in the alternation, and
    // the shading of every other such band of a page.
    bool LinedPaperCandidate(const TInforme& Report) const;
    void ShadeLinedPaper(TInforme& Report, TCanvas& Canvas, int X, int Y);
    // The background picture (Fondo in the listing folder) at (X, Y) twips.
    void PrintBackground(TCanvas& Canvas, int X, int Y);
    TField* AliasBlobField();
    std::string ReadExternalBlob();
    void WriteExternalBlob(const std::string& Section);
    std::unique_ptr<TStringList> formula_, abans_, despres_, busqueda_;
    int gSizeX_ = 283, gSizeY_ = 283;
    bool gVisible_ = false;
    bool externa_ = false;
    std::string fondo_;
    bool fondoLoaded_ = false;
    std::unique_ptr<TBitmap> fondoPicture_;
};

// A section stream: "TPF0", the section as root, the components it owns.
void WriteSectionStream(TPlanaDisseny* Section, TStream& Stream);
// Reads a section stream into Section, keeping its link to the stored copy
// (Busqueda, Fitxer, BaseDades, Taula, Camp, AliasExterna).
void ReadSectionStream(TPlanaDisseny* Section, TStream& Stream);
// Byte equality of two streams from their starts.
bool CompareStreams(TStream& A, TStream& B);
// zlib streams (RFC 1950, default level) of table blobs.
std::string CompressBlob(const std::string& Data);
std::string DecompressBlob(const std::string& Blob);

// Creates an element for other parts of the system (TETiqueta, TNouShape or
// TFormula; another class raises "Clase no prevista"). Rect in pixels.
TNouElement* CreateListingElement(TPlanaDisseny* Section, const std::string& ClassName, const TRect& Rect);
