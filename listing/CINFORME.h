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

#include "expr/Tipaval.h"
#include "listing/IFRRecords.h"
#include "listing/NOUCONTR.h"
#include "listing/PLANAD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/Printers.h"

class TAval3;
class TLlistaAliases;
class TIdenVariable;
class TAliasDef;
class TDataSource;
class TDataSet;
class TPrinter;
class TFormula;
class TNouCustomEdit;
class TNouShape;
class TCanvas;
struct TTwipsBox;

// Unit state shared by every report.
extern bool EmbeddedDesignFlag;   // the designer runs for a program's listing request
extern uint8_t DesignerKind;      // switched between 0 and 1 by the preview
bool IsEmbeddedDesign();

// Paper code 1..68 to (width, height) in twips; another code is a range error.
std::pair<int, int> GetStandardPaperSizeTwips(int Code);

// The data walk's moves: next record, back to the other remembered record,
// first record.
enum TOperacioNext { toNext, toLastAccessed, toFirst };

// The failure of a page, of a cancelled run or of a printed run without data:
// Code is the text number its message was taken from.
class EListingRun : public Exception {
public:
    EListingRun(int ACode, const std::string& Message) : Exception(Message), Code(ACode) {}
    int Code;
};

// Where a data export writes while a run produces its pages without a
// canvas: each exported formula's field, and the end of each printed section.
class TListingExportWriter {
public:
    virtual ~TListingExportWriter() = default;
    virtual void FormulaField(TFormula& Formula) = 0;
    virtual void EndOfSection(TInforme& Report) = 0;
};

// Raw-device text mode: the page bottom that is never reached.
constexpr int kRawDeviceBottom = -1073741823;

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
    // Sets a text property in place; an empty text removes it (the default).
    void SetTextProperty(const std::string& Name, const std::string& Value);
    // Sets a string list stored as Name.Strings; no lines remove it.
    void SetLinesProperty(const std::string& Name, const std::vector<std::string>& Lines);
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
    // The height of the page's frame (twips, y upward) once a page was begun.
    int FrameHeight() const { return frameHeight_; }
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
    int GetOrientacion() const { return Orientacion; }
    // Stores it; a forced orientation is also set on the report's own printer.
    void SetOrientacion(int Value);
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
    TAval3* Evaluator() const { return lender_ ? lentEvaluator_ : evaluator_.get(); }
    // A request's redefinition: from now on the report works with Job's
    // evaluator (the report, its sections and elements), its built-in
    // variables, its record step and its currency switches, and the shared
    // evaluator reads this report's aliases. Job must outlive this report;
    // when this report goes the evaluator reads Job's aliases again.
    void BorrowRunState(TInforme& Job);
    TInforme* RunStateLender() const { return lender_; }
    TLlistaAliases* ExternalAliases() const { return external_; }
    // Formulas in the embedded designer show their values.
    bool DesignValues = false;
    TLlistaAliases* Aliases() const { return aliases_.get(); }
    TIdenVariable* BuiltinVariable(const std::string& Name) const;
    // The alias and table records the listing keeps, in ownership order.
    std::vector<TListingStoredRecord*> StoredRecords() const;
    TStringList* SelectionListOwned() const { return selection_.get(); }
    // The alias definitions bound at the last load, in the order they were
    // registered, each with its table; nullptr when no alias has the name.
    const std::vector<std::pair<std::string, TAliasDef*>>& LiveAliasDefs() const { return liveDefs_; }
    TAliasDef* AliasDef(const std::string& Alias) const;
    // A definition renamed by the data-file dialog keeps its place.
    void RenameAliasDef(TAliasDef* Definition, const std::string& Alias);
    // The definitions bound at load, in the report's order (the data-file
    // dialog moves the main one to the front).
    void SetLiveAliasOrder(const std::vector<TAliasDef*>& Order);
    // The table of the alias named by NomTaulaPrincipal (nullptr when none).
    TDataSet* MainTable() const { return mainTable_; }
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
    void ArrangeEmbeddedSections();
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

    // ---- general headers and designer support ----
    void SetTeCapInformeGeneral(bool Value);
    void SetTeCapPlanaGeneral(bool Value);
    void UseGeneralPageHeaderOnly();
    void GetGroupNames(TStrings& List) const;
    void SelectSection(int Index);
    int SelectedSection() const { return selectedSection_; }
    int DesignDetailIndex() const;
    void SaveDesignDetailHeight();
    void RestoreDesignDetailHeight();
    bool GeneralHeadersVisible = false;
    static bool OuterFooterDesign;   // the embedded designer works on the outermost group footer

    // ---- running: pages ----
    // The next page of the run on Canvas (null: positioned, not drawn);
    // false when the run ended with this page or found no data.
    bool PrintNextPage(TCanvas* Canvas);
    // Page N of the run, running through the earlier pages without drawing.
    bool PrintPage(TCanvas* Canvas, int N);
    void RunToPage(int N);
    bool IsFinished() const;
    void PrintSection(int Index);
    void PrintPageFooter();
    void CheckLayoutFits();
    void DrawDeferredItems();
    void CheckAbort();
    int PagesProduced() const { return pagesProduced_; }
    // The error behind the last failed page (the caller gets text 42004).
    std::string LastRunError;
    bool NoData() const { return noData_; }
    int GroupState() const { return groupState_; }
    bool DataOpen() const { return dataOpen_; }
    // Raised by the control's Escape key, the progress window and the preview.
    bool CancelRequest = false, AbortRequest = false;
    bool EscapeCancels = true;
    // Raised by the preview while a background job runs the listing; the
    // run hands them to the job (its handlers) at its next check.
    bool PrintRequest = false, QuickPrintRequest = false;
    std::function<void()> SyncPrintRequest, SyncQuickPrintRequest;
    // The background job's drawing of a picture on the main thread.
    std::function<void(const TBitmap&, const TTwipsBox&, TCanvas&, TPrinter*)> SyncDrawBitmap;
    // Whether the Escape key is down (installed by the window layer).
    std::function<bool()> EscapeKeyDown;
    bool FastPrint = false;
    bool GeneralHeadersSuppressed = false;
    bool RawDeviceText = false;
    // A preview run: the record-hint areas the formulas of the page being
    // produced registered (page pixels), and the listing's switch against
    // the record hint.
    struct THintArea {
        int Left = 0, Top = 0, Right = 0, Bottom = 0, Id = 0;
        std::string Text;
    };
    std::vector<THintArea> ProducedHints;
    bool NoRecordHint = false;
    // Text mode: the bytes of the device's escape sequence number N (from
    // the user's device table, installed by the caller).
    std::function<std::string(int N)> DeviceSequence;
    // Text mode: the device's form of a line's text (its code page), when
    // the caller installs one; the escape sequences pass untouched.
    std::function<std::string(const std::string& Text)> DeviceTextConversion;
    // Sends escape sequence N to the default device (installed by the print
    // job's layer; the programs of dot-matrix printers reset it before a job).
    std::function<void(int N)> SendDefaultDeviceSequence;
    // Whether the run gathers its texts into lines this page: written to the
    // device, or drawn in printer fonts on the printer's own canvas.
    bool TextModeOutput() const { return rawOut_ != nullptr || canvasTextMode_; }
    int TextModeOriginX() const { return page_.Left; }
    // The records-across column the detail prints in (1-based).
    int TextModeColumn() const { return column_; }
    // The printer's device fonts (LoadPrinterFonts); the canvas's text-mode
    // lines take the one of their pitch and of the text-mode font's face.
    TPrinterFontList PrinterFonts;
    // The colour and style of the element last added to the line.
    void SetTextModeLook(int Colour, uint32_t Style) {
        rawColour_ = Colour;
        rawStyle_ = Style;
    }
    // Writes one collected line at Y (twips, y upward) to the device output,
    // or draws it on the page's canvas in the printer font of its pitch
    // (starting from SectionFont).
    void EmitTextModeLine(int Y, TPasFont Pitch, const std::string& Text, const TListingFont* SectionFont = nullptr);
    bool LabelSheetMode = false;
    bool ClipPreview = true;
    bool TextModeRounding = true;
    // Set by a caller's export run in the printer's place (pages run without a canvas).
    TListingExportWriter* ExportWriter = nullptr;
    bool Exporting() const { return exporting_ || ExportWriter != nullptr; }
    int SkipLabelRows = 0, SkipLabelColumns = 0;
    std::function<void(TInforme&, TCanvas*, int Page)> OnPageStart;
    std::function<void(TInforme&)> OnNewPage;
    // After a section printed: its index, the canvas (null in text mode and
    // data exports) and its top-left position in twips (y upward).
    std::function<void(TInforme&, int Index, TCanvas*, int X, int Y)> OnSectionPrinted;
    // Whether the run's text goes to a deferred list this page.
    bool DeferredTextMode() const { return deferredText_; }
    // Lined paper: the mode and the state the sections alternate (reset on
    // each page); the preview's overlay page takes the bands when it gives one.
    bool LinedPaper = false;
    int LinedPaperState = 0;
    TCanvas* OverlayCanvas = nullptr;
    // A section's answer when the layout is wider than the page (installed
    // by the window layer; without it the run stops).
    std::function<bool(const std::string& Caption, const std::string& Text)> LayoutQuestion;

    // ---- running: print jobs ----
    // The report's own printer (owned), made with the report on the user's
    // printer; every run goes to it, never to the program's shared printer.
    TPrinter* Printer() const { return printer_.get(); }
    // Gives the report Value as its printer and hands back the one it had;
    // null gives it a new printer on the user's printer, as at creation.
    std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> Value);
    // The printer a print job goes to: the report's own.
    TPrinter* JobPrinter() const;
    // That printer's handle as the font choice knows it (its device fonts
    // are in PrinterFonts).
    intptr_t PrinterFontsHandle() const { return printerFontsHandle_; }
    void PrintRawText(bool CloseDataAfter);
    int FooterBottom(int Index) const;
    int FirstPage = 1, LastPage = 2147483647, Copies = 1;
    bool Collate = false, ShowPrintDialog = true, ShowProgressWindow = true, BackgroundJob = false;
    // Set by the progress window while it runs a print: the progress line
    // and the pending window messages served between pages.
    std::function<void(const std::string&)> ProgressLine;
    std::function<void()> ProcessMessages;
    // Set by the export progress window: its caption.
    std::function<void(const std::string&)> ProgressCaption;
    bool OwnCopies = false;
    // A paper bin the report imposes (written into the user's printer
    // settings while the print dialog is shown).
    bool ForcedBin = false;
    int BinNumber = 0;
    std::string JobTitle;
    int RecordsRead = 0;
    bool PreparePrintJob(int Page);
    // Before a run: wide pages print the narrow standard fonts wider;
    // RestoreLayout puts every element back.
    void AdaptLayoutToPage();
    void RestoreLayout();
    bool LayoutAdapted = false;
    void Print(bool CloseDataAfter);
    bool ExportToFile(bool CloseDataAfter, int Format, bool ShowWindow, const std::string& FileName);
    // Asks for a file and a format in the export dialog and exports.
    void ExportData(bool CloseDataAfter, int Page, int PageCount);
    void ExportDataAll(bool CloseDataAfter);
    // ---- exports (ListingExport.cpp) ----
    bool ExportForMerge(bool CloseDataAfter, int Page, bool ShowWindow, const std::string& BaseName, int PageCount);
    void RunExport(bool CloseDataAfter, bool ShowWindow);
    // After each printed section: ends the export line.
    void EndOfSection();
    // A formula's field in a data export (no canvas).
    void ExportField(TFormula& Formula);
    int ExportFormat = -1;
    int SectionsPrinted = 0;
    std::function<void()> BeforeExport, AfterExport;
    std::function<void(TFormula&, std::string& Text)> ExportFormulaHook;
    bool UnencryptedPdf = true, ElectronicInvoice = false;
    bool AskMergeRange = false;   // one-shot: the merge export asks for its pages
    bool CorrespondenceMode = false;   // set by the correspondence caller
    // The print job's electronic-invoice routine (formats 5 and 6).
    std::function<void(TInforme&, const std::string& FileName)> InvoiceRoutine;
    void SetDecimals(int Value);
    void SetMarIz(int Twips);
    void SetMarDe(int Twips);
    void SetMarSu(int Twips);
    void SetMarIn(int Twips);
    int FirstMarIz() const { return OriginalMarIz == -1000000 ? 0 : OriginalMarIz; }
    int FirstMarDe() const { return OriginalMarDe == -1000000 ? 0 : OriginalMarDe; }
    int FirstMarSu() const { return OriginalMarSu == -1000000 ? 0 : OriginalMarSu; }
    int FirstMarIn() const { return OriginalMarIn == -1000000 ? 0 : OriginalMarIn; }
    bool DataInEuros = false, ShowInEuros = false;
    void SetDataInEuros(bool Value) { DataInEuros = Value; }
    void SetShowInEuros(bool Value) { ShowInEuros = Value; }
    void SetFuenteAlternativa(bool Value) { FuenteAlternativa = Value; }
    void SetLinedPaper(bool Value) { LinedPaper = Value; LinedPaperState = 0; }
    TFormula* FindFormulaById(const std::string& Id) const;
    int PaperWidthTwips() const { return AnchoPapel * 1440 / 254; }
    // The user's print settings for the session (see ApplyReportDefaults):
    // no letterhead, colour, whether the listing allows ruled paper, fixed
    // margins, the position offsets (millimetres) and the text-mode font.
    bool SinMembrete = false, ImprimirColor = false, PermitePauta = true, MargenesFijos = false;
    int OffsetH = 0, OffsetV = 0;
    std::string TextModeFont;
    std::string ListingTitle;
    // Formula output state.
    bool ScreenRun = false;
    bool RedNegatives = false;
    int DecimalsI = 0, DecimalsQ = 0;
    std::function<bool(TFormula&, std::string& Text)> FormulaTextHook;
    TStringList PromptIds, PromptAnswers;

    // ---- running: data ----
    std::function<bool(TInforme&, TOperacioNext)> OnNextHook;   // null: Salt
    void AddAliasDef(TAliasDef* Definition);
    const std::vector<TAliasDef*>& AliasDefs() const { return aliasDefs_; }
    void OpenData();
    void CloseData();
    bool MoveNext(TOperacioNext Operation);
    bool Salt(TOperacioNext Operation);
    bool GotoFirstRecord();
    void SetMainDataset(TDataSet* Dataset);
    TDataSet* MainDataset() const { return main_; }
    // Rebuilds the name -> table list and the report's own alias list from
    // the definitions (the live ones bound at load first, then the kept
    // records and the caller's), and hands the list to the evaluator.
    void RefreshAliasList();
    void SetExternalAliases(TLlistaAliases* List);
    void MergeAliasLists();
    void RestoreAliasDatasets();
    void InitVariables();
    bool FilterHolds(TAliasDef& Alias);
    bool MainConditionHolds();
    bool DetailConditionHolds();
    bool MatchRelation(TAliasDef& Alias, bool Seek);
    bool PositionRelatedAliases();
    bool NextRelatedRecord();
    void SwapAliasPositions();
    std::string MainCondition, DetailCondition;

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
    void WriteBackAliasDefinitions();
    // After a save: the tables of the aliases recorded open open again.
    void ReopenAliasTables();

    std::array<TPlanaDisseny*, kMaxSections> sections_{};
    std::array<int, kMaxSections + 1> barTops_{};
    int n_ = 0;
    bool capiPeuInforme_ = true, capiPeuPlana_ = true;
    std::unique_ptr<TStringList> variables_;
    std::unique_ptr<TLlistaAliases> aliases_, aliases2_;
    // What the evaluator's functions read of the run (its owner's owner);
    // outside the report's components, so never streamed with the listing.
    std::unique_ptr<TComponent> runLink_;
    std::unique_ptr<TAval3> evaluator_;   // destroyed before runLink_
    TInforme* lender_ = nullptr;
    TAval3* lentEvaluator_ = nullptr;
    TLlistaAliases* lenderAliases_ = nullptr;   // what the lent evaluator read before
    std::unique_ptr<TStringList> selection_;
    std::vector<TIdenVariable*> builtins_;   // owned by the evaluator
    std::vector<std::pair<std::string, TAliasDef*>> liveDefs_;
    std::vector<std::pair<std::string, TDataSet*>> aliasTables_;
    // The kept records each live alias definition was built from: its own
    // and its table's.
    struct TAliasRecords {
        TAliasDef* Def;
        TListingStoredRecord* DefRecord;
        TListingStoredRecord* TableRecord;
        // The records as loaded: one rewritten since (a conversion of the
        // stored listing) keeps what was written into it.
        std::string LoadedDef, LoadedTable;
    };
    std::vector<TAliasRecords> aliasRecords_;
    TDataSet* mainTable_ = nullptr;
    // Owns the live alias definitions and their tables; last, so that they
    // go before the alias lists that watch them.
    std::unique_ptr<TComponent> live_;

    // Run state (ListingRun.cpp).
    struct TFrame {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    struct TAliasRun {
        int SavedTag = 0;
        bool Bound = false;
        std::string Start;   // bookmark
        bool HasStart = false;
        std::string SavedIndex;
        bool IndexSaved = false;
        std::string Other;   // the other remembered position
        bool OtherEof = false, HasOther = false;
        int OtherMark = 0;
        TDataSet* Own = nullptr;
        TDataSource* Link = nullptr;   // the direct master link made by the run
    };
    TAliasRun& RunOf(TAliasDef* Definition);
    void SetBuiltin(const char* Name, const TValor& Value);
    bool ProducePage(TCanvas* Canvas);
    void RecordLoop();
    void EndOfReportAndFooter();
    bool Fits(int Index, bool Strict) const;
    bool ConditionHolds(int Index);
    void PrintAt(int Index, int Top);
    void RepeatGroupHeaders(int StartState);
    TValor GroupValue(int Section);
    void SetGroupState(int State);
    void DrawLabelOutlines();
    [[noreturn]] void FailPage();
    bool PageHasPrinterCanvas() const;
    bool PrintRunPage(TCanvas* Canvas, int N);
    TPlanaDisseny* RunSection(int Index) const;
    bool PrintLabelSheet(TCanvas* Canvas, int N);
    int labelsPerSheet_ = 1;
    bool labelsKnown_ = false;

    std::unique_ptr<TPrinter> printer_;
    intptr_t printerFontsHandle_ = 0;
    void NewOwnPrinter();
    TPrinter* jobPrinter_ = nullptr;   // while Print runs; the pages are measured on it
    TPrinter* devicePrinter() const { return printer_ ? printer_.get() : jobPrinter_; }
    // The page the run measures on: the printer's, A4 at 600 dots when it
    // knows none (no printer installed).
    TPrinterDevice runDevice() const;
    TCanvas* canvas_ = nullptr;
    int pagesProduced_ = 0;
    int sectionState_ = 0;
    bool footerDone_ = false;
    int groupState_ = 0;
    std::array<TValor, kMaxGroups + 1> groupValues_;
    bool endOfData_ = false, noData_ = false;
    TFrame page_, pageCopy_, cur_, colOrigin_;
    TFrame printable_;
    int column_ = 1;
    int bodyTop_ = 0;
    int frameHeight_ = 0;
    int labelSkipTop_ = 0;
    bool layoutChecked_ = false;
    bool deferredText_ = false;
    std::string* rawOut_ = nullptr;
    bool canvasTextMode_ = false;
    int rawNextY_ = 0, rawColour_ = 0;
    uint32_t rawStyle_ = 0;
    bool full_ = false;
    bool result_ = true;
    int selectedSection_ = -1;
    int savedDesignHeight_ = 0;

    struct TSavedLayout {
        int Left = 0, Width = 0;
        TListingFont Font;
        int Pas = 0;
    };
    std::vector<std::pair<TNouCustomEdit*, TSavedLayout>> savedLayouts_;
    struct TSavedShape {
        TNouShape* Shape;
        int Left, Width;
    };
    std::vector<TSavedShape> savedShapes_;
    void SaveLayout(TNouCustomEdit* Element);

    std::vector<TAliasDef*> aliasDefs_;
    std::vector<std::unique_ptr<TAliasDef>> ownedAliasDefs_;
    std::vector<std::pair<TAliasDef*, TAliasRun>> aliasRuns_;
    TLlistaAliases* external_ = nullptr;
    std::unique_ptr<TLlistaAliases> merged_;
    TDataSet* main_ = nullptr;
    TAliasDef* mainDef_ = nullptr;
    std::string mainOther_;
    bool mainOtherEof_ = false, hasMainOther_ = false;
    bool dataOpen_ = false;
    bool exporting_ = false;
    std::shared_ptr<struct TListingExport> export_;
    void ExportMetafilePages();
    friend struct TListingExport;
};

// Registers every class a listing stream may name.
void RegisterListingClasses();
// The class names a listing stream may hold.
const std::vector<std::string>& ListingClassNames();

// The printing progress window (installed by the window layer): shows itself
// modally, runs Job once it is up and closes; Job's failure passes on.
extern std::function<void(TInforme& Report, const std::function<void()>& Job)> ListingPrintingWindow;
// What the print dialog of a listing opens with and what the user chose.
struct TListingPrintRequest {
    int FromPage = 1, ToPage = 1;
    int Copies = 1;
    bool Collate = false;
    bool PageRange = false;   // the user chose the pages FromPage to ToPage
};
// The print dialog (installed by the window layer, on the report's printer):
// false when the user cancelled.
extern std::function<bool(TInforme& Report, TListingPrintRequest& Request)> ListingPrintDialog;
// The process-wide print-dialog switch: while off, print jobs ask nothing.
extern bool ListingPrintDialogSwitch;
// The export progress window (installed by the window layer): shows itself
// modally, runs Job on its first idle turn and closes; Job's failure passes on.
extern std::function<void(TInforme& Report, const std::function<void()>& Job)> ListingExportingWindow;
// What the export file dialog shows and what the user chose in it.
struct TListingExportChoice {
    std::string Filter;        // "description (*.ext)|*.ext|..."
    int FilterIndex = 1;       // from 1
    int PdfFilterIndex = 0;
    std::string FileName;
    bool ShowPageRange = false, PageRangeSelected = false;
    int FromPage = 1, ToPage = 1, MaxPage = 1;
    std::string Title, InitialDir;
};
// The export kinds the preview's export button names in its hint: five on
// one line, the two electronic-invoice kinds on a second line when ShowXml.
std::string PreviewExportKindsList(bool ShowXml);
// The export file dialog (installed by the window layer): false when cancelled.
extern std::function<bool(TListingExportChoice& Choice)> ListingExportDialog;
// Opens an exported file with the desktop (installed by the window layer).
extern std::function<void(const std::string& FileName)> ListingShellOpenDocument;
// The user's last export folder and the one-shot open-when-done switch.
extern std::string ListingLastExportFolder;
extern bool ListingOpenExportWhenDone;
// What the correspondence page-range dialog shows and what the user chose.
struct TListingMergeRange {
    bool CorrespondenceMode = false;
    int PageCount = 1;
    int HelpContext = 23120;
    bool Pages = false;   // "Páginas" chosen (else "Todo")
    std::string FromPage = "1", ToPage = "1";
};
// The correspondence page-range dialog (installed by the window layer):
// true only for OK.
extern std::function<bool(TListingMergeRange& Range)> ListingMergeRangeDialog;
// Append-PDF mode: outside background print jobs the PDF exports of the
// session go into one document, the one the first export started.
extern uint8_t ListingAppendPdf;
// The shared document of that mode ("" before its first export); freeing it
// lets the next export start a new one.
const std::string& ListingSharedPdfFile();
void FreeListingSharedPdf();
// The remembered filter index of the export dialog as its settings document.
class TXMLDocument;
void WriteExportFilterIndex(TXMLDocument& Document, int FilterIndex);
bool ReadExportFilterIndex(const TXMLDocument& Document, int& FilterIndex);
