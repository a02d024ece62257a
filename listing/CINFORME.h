// listing/CINFORME.h: the report root of a listing definition: its
// sections by place, groups, paper, margins, fonts, built-in variables and
// the stored form's entry points.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "listing/IFRRecords.h"
#include "listing/NOUCONTR.h"
#include "listing/PLANAD.h"
#include "platform/rtl/Streams.h"

class TAval3;
class TLlistaAliases;
class TIdenVariable;
class TAliasDef;
class TDataSet;

// Unit state shared by every report.
extern bool EmbeddedDesignFlag;   // the designer runs for a program's listing request
extern uint8_t DesignerKind;      // switched between 0 and 1 by the preview
bool IsEmbeddedDesign();

// Paper code 1..68 to (width, height) in twips; another code is a range error.
std::pair<int, int> GetStandardPaperSizeTwips(int Code);

enum TOrientacion { toForzarVertical, toForzarApaisada, toNoForzarNinguna };
enum TComoMostrarPreview { moLinea, moUaU, moPaginaEntera };

constexpr int kMaxSections = 88;
constexpr int kMaxGroups = 40;
constexpr int kAbsentSection = -1000;

// A stored component of the report that the listing keeps as it was read
// (table aliases and their tables): written back byte for byte, so loading
// and saving never lose a definition.
class TListingStoredRecord : public TComponent {
public:
    explicit TListingStoredRecord(TComponent* AOwner) : TComponent(AOwner) {}
    std::string StoredClass;    // the class the stream names
    std::string Properties;     // the property records and their end byte
    std::string Children;       // the child records and their end byte
    // The record's properties and children as read.
    tStoredComponent Record() const;
    // A stored text or identifier property's value ("" when absent).
    std::string TextProperty(const std::string& Name) const;
    // Sets a Boolean property of the record: a stored value is replaced in
    // place; an absent one is added only when true (false is the default).
    void SetBoolProperty(const std::string& Name, bool Value);
    void ReadState(TReader& Reader) override;
    void WriteState(TWriter& Writer) override;
    std::string ClassName() const override { return StoredClass; }
};

class TInforme : public TNouCustomControl {
public:
    explicit TInforme(TComponent* AOwner);
    ~TInforme() override;

    // ---- sections ----
    int SectionCount() const { return n_; }
    TPlanaDisseny* Section(int Index) const;   // range error outside 0..87
    int CapInformeGeneral = 0, CapPlanaGeneral = 0;
    int CapInforme = 0, CapPlana = 1, Detall = 2, PeuPlana = 3, PeuInforme = 4;
    bool CapiPeuInforme() const { return capiPeuInforme_; }
    bool CapiPeuPlana() const { return capiPeuPlana_; }
    void SetCapiPeuInforme(bool Value);
    void SetCapiPeuPlana(bool Value);
    bool TeCapInformeGeneral = false, TeCapPlanaGeneral = false;
    int NumeroGrups = 0;
    int SustituirPerCap = 0, SustituirPerPeu = 0;

    // ---- settings ----
    int PPISCR = 96;
    int Orientacion = toNoForzarNinguna;
    int ComoMostrarPreview = moLinea;
    std::string NomTaulaPrincipal;
    int RegHoritzontals = 1;
    bool PeuPlanaAbansdePeuInf = false;
    bool RegistresDreta = true;
    int idioma = 0;
    int decimals = 2;
    std::string OnNext = "Salt";
    int MarIz = 0, MarDe = 0, MarSu = 0, MarIn = 0;
    bool ForzarCopias = false;
    int NumCopias = 1;
    TStringList* Variables() const { return variables_.get(); }
    bool FuenteAlternativa = false;
    int Papel = -1, AnchoPapel = 0, AltoPapel = 0;
    int OriginalMarIz = -1000000, OriginalMarDe = -1000000, OriginalMarSu = -1000000,
        OriginalMarIn = -1000000;
    int PromptCounter = 0;

    // ---- evaluator and aliases ----
    TAval3* Evaluator() const { return evaluator_.get(); }
    TLlistaAliases* Aliases() const { return aliases_.get(); }
    TIdenVariable* BuiltinVariable(const std::string& Name) const;
    // The alias and table records the listing keeps, in ownership order.
    std::vector<TListingStoredRecord*> StoredRecords() const;
    TStringList* SelectionListOwned() const { return selection_.get(); }
    // The alias definitions bound at the last load, in the order they were
    // registered, each with its table; nullptr when no alias has the name.
    const std::vector<std::pair<std::string, TAliasDef*>>& AliasDefs() const { return aliasDefs_; }
    TAliasDef* AliasDef(const std::string& Alias) const;
    // The table of the alias named by NomTaulaPrincipal (nullptr when none).
    TDataSet* MainTable() const { return mainTable_; }
    // Rebuilds the name -> table list and the report's own alias list from
    // the definitions, and hands the list to the evaluator.
    void RefreshAliasList();
    const std::vector<std::pair<std::string, TDataSet*>>& AliasTables() const { return aliasTables_; }

    // ---- building ----
    TPlanaDisseny* NewSection();
    void NewSingleBand();
    // A new innermost group (header at Detall - 1, footer at Detall + 1);
    // the group dialog, when the designer installs one, opens for it.
    void AddGroup();
    void DeleteGroup(int Group);
    bool EditGroup(int Group);
    std::string GroupName(int Group) const;   // 1 = innermost
    std::function<bool(TInforme&, int Group)> GroupDialog;   // installed by the designer
    void SetIdioma(int Value);
    void SetFitxerIdioma(TFitxerDLL* Library) override;
    std::string SectionTitleCaption(int Index) const;
    // Pixel size of the design area: the width of 32500 twips by 20000.
    TListingPoint DesignSize() const;

    // ---- designer layout (ListingDesign.cpp) ----
    // Places the title bars and sections one under the other and renumbers
    // their tags; title bar n closes the last section.
    void ArrangeSections();
    int TitleBarTop(int Index) const;          // pixels; range error outside 0..88
    int TitleBarHeight(int Index) const;       // 18, the closing bar 5
    // Bar k can be dragged (resizing section k - 1): not bar 0, not the bar
    // just below a general header.
    bool TitleBarDraggable(int Index) const;
    // The tops bar k may be dragged to, and the drop that resizes section k - 1.
    void TitleDragLimits(int Index, int& MinTop, int& MaxTop) const;
    void DropTitleBar(int Index, int NewTop);
    void ResetDesignHeight();
    // ArrangeSections after a change of the sections, where the designer's
    // layout exists (not in the embedded designer).
    void ArrangeForDesign() { if (!IsEmbeddedDesign()) ArrangeSections(); }
    void FitHeightToSections();
    // The group dialog's values of group g, and their application.
    struct TGroupSettings {
        std::string Name, Expression;
        bool Header = true, Footer = true, PageBreak = false, RestartNumbering = false, Repeat = true,
             ReplacesPageHeader = false, ReplacesPageFooter = false, BooleanChange = false;
    };
    TGroupSettings GroupSettings(int Group) const;
    // Whether Name is not the name of a group other than Group.
    bool GroupNameFree(int Group, const std::string& Name) const;
    void ApplyGroupSettings(int Group, const TGroupSettings& Settings);
    // The group names from the outermost to the innermost.
    std::vector<std::string> GroupNamesOutermostFirst() const;

    // ---- stored form ----
    void SaveToStream(TStream& Stream);
    void LoadForDesign(TStream& Stream);
    void LoadForRun(TStream& Stream);

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

    // Stream accessors.
    bool GetCapiPeuInforme() const { return capiPeuInforme_; }
    bool GetCapiPeuPlana() const { return capiPeuPlana_; }

protected:
    bool ScreenBoundsToTwips() const override { return true; }

private:
    friend struct TInformeLoader;
    void ReadReport(TStream& Stream, bool ForRun);
    void ClearDefinition();
    void BindSections(bool ForRun);
    void InsertSectionAt(int Index, TPlanaDisseny* Section);
    void RemoveSectionAt(int Index);
    void SetSection(int Index, TPlanaDisseny* Section);
    void RescaleFonts();
    void RegisterBuiltins();
    void BindAliases();
    void ClearAliases();
    // Before a save: each alias records whether its table is open and the
    // tables kept open by their alias are closed; the kept records follow.
    void PrepareAliasesForSave();
    // After a save: the tables of the aliases recorded open open again.
    void ReopenAliasTables();

    std::array<TPlanaDisseny*, kMaxSections> sections_{};
    std::array<int, kMaxSections + 1> barTops_{};
    int n_ = 0;
    bool capiPeuInforme_ = true, capiPeuPlana_ = true;
    std::unique_ptr<TStringList> variables_;
    std::unique_ptr<TLlistaAliases> aliases_, aliases2_;
    std::unique_ptr<TAval3> evaluator_;
    std::unique_ptr<TStringList> selection_;
    std::vector<TIdenVariable*> builtins_;   // owned by the evaluator
    std::vector<std::pair<std::string, TAliasDef*>> aliasDefs_;
    std::vector<std::pair<std::string, TDataSet*>> aliasTables_;
    // The kept records each live alias definition was built from: its own
    // and its table's.
    struct TAliasRecords {
        TAliasDef* Def;
        TListingStoredRecord* DefRecord;
        TListingStoredRecord* TableRecord;
    };
    std::vector<TAliasRecords> aliasRecords_;
    TDataSet* mainTable_ = nullptr;
    // Owns the live alias definitions and their tables; last, so that they
    // go before the alias lists that watch them.
    std::unique_ptr<TComponent> live_;
};

// Registers every class a listing stream may name.
void RegisterListingClasses();
// The class names a listing stream may hold.
const std::vector<std::string>& ListingClassNames();
