// The print preview of listings: one modal window that shows the pages of a
// running listing one at a time, pages, zooms and searches through them,
// takes the answers of prompt formulas in boxes on the page, shows page
// thumbnails produced ahead, and prints or exports from there. Its modal
// result tells the caller what the user chose: 2 closed, 4 left (exit, Esc),
// 5 accepted, 6 define the listing.
#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <QLineEdit>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "listing/PreviewPages.h"

class QLabel;
class QListWidget;
class QScrollArea;
class QToolButton;
class QSplitter;
class TFitxerDLL;
class TInforme;
class TInforme3;
class TPreviewPageWidget;
class TPreguntaFormula;

class TZQ7PrinterSetupDialog;
struct TZQ7PrintChoice;

class TFPreview : public QDialog {
public:
    explicit TFPreview(QWidget* Parent = nullptr);
    ~TFPreview() override;

    void SetLanguageFile(TFitxerDLL* File) { languageFile_ = File; }
    // Starts a run of Listing (its data opened here) and shows page 1.
    void BeginPreview(TInforme& Listing);
    // Ends the run: the worker stopped, the listing's data closed and its
    // printer given back.
    void EndPreview();
    TPreviewRun* Run() const { return run_.get(); }
    TInforme* Listing() const { return listing_; }

    // ---- controls ----
    QToolButton *DefinirLlistat, *Config, *BotoThumbs, *BotoPautat, *BotoHint;
    QToolButton *FerPetit, *FerGran, *Plana, *Amplada, *Real;
    QToolButton *Primer, *AntPlana, *SegPlana, *Ultim;
    QToolButton *ZQ7BotoF1, *ZQ7BotoF2, *ZQ7BotoF3, *ZQ7BotoF4, *Imprimir, *Sortir;
    QLineEdit* Edit1;   // the page box
    QLabel *LabelPag, *LblNomImpressora, *LblPaper;
    QWidget* PanelBuscar;
    QLineEdit* EditBusca;
    QToolButton *BotoBuscaAnt, *BotoBuscaSeg;
    QLabel* LabelBusca;
    QWidget* ThumbsPanel;
    QLabel* ThumbsTitol;
    QListWidget* ThumbsList;
    QScrollArea* Contenedor;
    TPreviewPageWidget* ConteImatge;

    // ---- state the caller sets ----
    std::string ListingIdentification;
    bool PrintIsAccept = false;
    // Ctrl+Alt+D switches the designer's kind (the designer's own preview
    // clears it); Ctrl+Alt+Z shows ListingIdentification as the caption.
    bool DesignerSwitchKeyAllowed = true;

    // ---- state ----
    int CurrentPage() const { return currentPage_; }
    double Zoom() const { return zoom_; }
    bool FitPage() const { return fitPage_; }
    bool FitWidth() const { return fitWidth_; }
    bool Busy() const { return busy_; }
    const TPreviewPage& Page() const { return page_; }
    const TPreviewMatch* Match() const { return matchShown_ ? &match_ : nullptr; }
    const std::vector<TPreguntaFormula*>& PromptBoxes() const { return prompts_; }
    bool ThumbnailsOn() const { return thumbnailsOn_; }
    // Where the last run was left: its page and the pages it produced.
    int LastPageShown = 0, LastPagesProduced = 0;
    // A message the window showed last (tests read it; the box is shown too).
    std::string LastMessage;

    // ---- commands ----
    void GoFirst();
    void GoPrevious();
    void GoNext();
    void GoLast();
    void GoToTypedPage();
    void ShowPage(int N);
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void WholePage();
    void WholeWidth();
    void ToggleSearch();
    void CloseSearch();
    // 0 from the first page, 1 backward, 2 forward.
    void Search(int Direction);
    void ShowThumbnails(bool On);
    // Print: the print dialog, then the listing to the user's printer.
    void PrintClick();
    // Export: the export dialog, then the listing into the chosen file.
    void ExportClick();
    // Printer set-up: the set-up dialog on the user's printer, then the run
    // again on the chosen printer and paper.
    void ConfigClick();
    // Answers the set-up dialog in place of its window (tests).
    std::function<bool(TZQ7PrinterSetupDialog& Dialog, TZQ7PrintChoice& Choice)> SetupDialogAnswer;
    void SendClick();
    // Lined paper on or off: the pages are produced again with it.
    void LinedPaperClick();

    // ---- record hints (F7) ----
    // Hint mode on or off; off forgets the hint on show.
    void HintClick();
    // The hint of the area under Pos (page widget pixels): the host's hook
    // describes the record, its rows in the user's field order.
    void ShowRecordHint(const QPoint& Pos, const QPoint& Global);
    void ForgetHint();
    // The hint under the mouse taken again (after each page the worker
    // produces, as the moves are not followed meanwhile).
    void SyncRecordHint();
    // The chooser of the hint's fields for the record on show.
    void OpenHintFieldChooser();
    // The field-list file of a file and hint kind (data folder, file name,
    // kind, user letter, ".CNH").
    static std::string HintFieldListFile(int FileNumber, int Kind);
    int HintIndex = -1, HintFileNumber = 0, HintKind = 0;
    std::string HintKey, HintFields, HintText;   // HintText: the HTML on show
    unsigned HintColour = 0xE1FFFF;
    // Shows the chooser in place of its window (tests): file, list file, default list.
    std::function<void(int, const std::string&, const std::string&)> HintChooserAnswer;
    void FocusPageBox();

    // ---- attachments of the correspondence outbox listing ----
    // Whether the listing on show is the outbox's (its identification).
    bool IsOutboxListing() const;
    // The page's attachment labels (indexes of its texts), their hit
    // rectangles at the window's zoom, and the one under the mouse (-1).
    std::vector<int> AttachmentLabels;
    std::vector<QRect> AttachmentHitRects;
    int AttachmentUnderMouse = -1;
    // The spool file the outbox listing's attachments are read from: the
    // listing's variable FITXER_TMP_SPOOLER.
    std::string AttachmentSpoolFile() const;
    // Opens the attachment of a label with the program registered for its
    // kind, waits for it and deletes the copy; true when it was opened.
    bool OpenAttachment(int Label);
    // Writes the attachment under the mouse where the person says.
    void SaveAttachment();
    // Answers the save dialog in place of its window (tests): the chosen file, "" to cancel.
    std::function<std::string(const std::string& Name)> SaveAttachmentAnswer;
    class QMenu* PopUpMenuFitxerAdjunt = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void reject() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TPreviewPageWidget;
    friend class TPreguntaFormula;
    void buildControls();
    void updateNavigationButtons();
    void updateZoomButtons();
    void applyZoom();
    void placePromptBoxes();
    void rebuildPromptBoxes();
    void freePromptBoxes();
    void message(const std::string& Text);
    bool isLastPage() const;
    void resumeThumbnails();
    void thumbnailReady(int Page, const QImage& Image);
    // Runs Job on the listing's own printer (the preview's run set aside),
    // then starts the preview's run again.
    void outputJob(const std::function<void(TInforme&)>& Job);
    // Moves to the next/previous page with a prompt box and focuses it.
    void promptNext(TPreguntaFormula* From, bool Forward);
    // The label texts of the attachment lines, in the program's languages.
    std::vector<std::string> attachmentHeads() const;

    std::unique_ptr<TPreviewRun> run_;
    TInforme* listing_ = nullptr;
    TFitxerDLL* languageFile_ = nullptr;
    TPreviewPage page_;
    int currentPage_ = 0;
    double zoom_ = 100;
    bool fitPage_ = false, fitWidth_ = true;
    bool busy_ = false;
    bool searching_ = false;
    std::string searchText_;
    int searchPage_ = 0, searchOrdinal_ = 0;
    TPreviewMatch match_;
    bool matchShown_ = false;
    std::vector<TPreguntaFormula*> prompts_;
    bool thumbnailsOn_ = false;
    std::map<int, QImage> thumbs_;
    int hintX_ = 0;
    std::map<std::string, std::string> hintLists_;   // field-list file -> its list
};

// The answer box of a prompt formula on the page: what is typed goes
// straight into the listing's prompt answers; Enter and Backspace move from
// box to box and page to page.
class TPreguntaFormula : public QLineEdit {
public:
    TPreguntaFormula(TFPreview& Form, const TPreviewPrompt& Prompt);
    const int Index;             // its entry in the listing's prompt lists
    const TPreviewPrompt Base;   // its place at 100 %

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;

private:
    TFPreview& form_;
};

// The single preview window of the program (made on first use).
TFPreview& PreviewForm();
// Frees it (end of the program, tests).
void FreePreviewForm();

// What the preview's final button shows for a runner's PreviewKind: its
// image, the text number of its hint and its caption.
struct TPreviewFinalButton {
    std::string Image;
    int HintText;
    std::string Caption;
};
TPreviewFinalButton PreviewFinalButton(int Kind);

// Runs the runner's listing into the preview window and answers how the
// user left it (the modal result, 4 when the run gave no page): the entry
// the request window's screen button and the print jobs call.
int RunListingInPreview(TInforme3& Runner);
// Installs that entry as the runner's ShowPreview (window layer).
void InstallPreviewWindow();
