// richtext/windows/ZQ7RTFED.h: the document editor: one RTF document file
// (a letter, a template) edited in the rich-text control and saved back.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFPW.h"

class QComboBox;
class QFontComboBox;
class QTextCharFormat;
class QVBoxLayout;
class QHBoxLayout;
class QImage;
class QPoint;
class QPushButton;
class QRect;
class QTextEdit;
class TAvaluadorBasic;
class TDataSet;
class TDocumentEdit;
class TWPRuler;
class TWPVertRuler;
class tRTFMerge;
class TEditorSpelling;
class TZQ7Taula;

// The characters (from, to) of the link at Position of Editor; (0, 0) off a link.
std::pair<int, int> LinkRangeAt(const QTextEdit& Editor, const QPoint& Position);
// The target of the link at Position of Editor: a link made in the editor,
// or a HYPERLINK field read from the file; empty where there is none.
std::string LinkTargetAt(const QTextEdit& Editor, const TRtfEditState& State, const QPoint& Position);

// An enhanced metafile drawn on white at Width x Height pixels; a grey box
// marked EMF when its records cannot be played, so the document still opens.
QImage EmfImage(const std::string& Bytes, int Width, int Height);

class TZQ7RTFEDF : public QDialog {
public:
    // FileName: the system's path ("C:\KORVO\TEXTOS\CARTA.RTF") or a native one.
    // Raises Exception when the file holds something that is not RTF, and a
    // range error for a merge field narrower than its question marks.
    explicit TZQ7RTFEDF(const std::string& FileName, QWidget* parent = nullptr);
    // The document kept in a field of SourceTable's current record (the
    // field chosen as the stored documents' rule says); saving writes it
    // back there and posts the record. A field the editor cannot read opens
    // as an empty document.
    TZQ7RTFEDF(TZQ7Taula& SourceTable, const std::string& SourceField, QWidget* parent = nullptr);
    TZQ7Taula* SourceTable() const { return sourceTable_; }
    // True once the document was saved (OK, the close question, the preview).
    bool Saved() const { return saved_; }
    ~TZQ7RTFEDF() override;
    // Writes the document beside the file and puts it in place only when
    // complete; false (with the reason) leaves the file and the window as they were.
    bool Save(std::string* Error = nullptr);
    QTextEdit* Editor() const { return edit_; }
    const TRtfEditState& State() const { return state_; }
    TRtfEditState& State() { return state_; }
    // The letterhead's mark shown as the current letterhead: the pictures
    // of the layouts "ZQ7RTFM" (first page) and "ZQ7RTFM2", drawn above the
    // text; a missing layout is said. Saving writes back only the mark.
    void ShowLetterhead();
    // The picture shown for the first page's letterhead (null: none).
    const QImage& LetterheadPicture() const;
    // Where the letterhead is drawn in the text's area: at the page's margins.
    QRect LetterheadRect() const;
    // The buttons of the window's row.
    void PageSetup();
    void ToggleLetterhead();
    void Hyperlink();
    // Replaces the document with a file's (RTF or text): its letterhead
    // shown; a private file of another user ("A_CARTA.RTF" is user A's) or a
    // file that cannot be read is said and nothing changes.
    bool ImportFile(const std::string& FileName);
    // A new table at the cursor (its rows and columns asked), then the
    // border dialog over its cells.
    void InsertTable();
    int Preview();
    std::string DocumentText() const;

    // What the merge-field picker offers besides the evaluator's files: the
    // opener's variables ("NAME" #2 value) and the "?" toggle (PickerMode 1).
    std::vector<std::string> Variables;
    int PickerMode = 1;
    // Set by the opener. File mode: the saved file keeps its date (a new
    // file gets the program date).
    bool KeepFileDate = false;
    // What the preview merges (none: the document alone), its name for the
    // preview's copy, and the merge's two callbacks: at each record it goes
    // to, and the per-record template question handed on to the composer.
    TDataSet* MergeData = nullptr;
    std::string DocumentName;
    std::function<void(tRTFMerge&)> OnMergeStart;
    std::function<bool(tRTFMerge&)> OnMergeCompose;
    // The paragraphs at the cursor get these indents (twips: left, first
    // line relative to left, right); the rulers' markers call it.
    void SetParagraphIndents(int Left, int FirstLine, int Right);
    TWPRuler* HorizontalRuler() const { return hRuler_; }
    TWPVertRuler* VerticalRuler() const { return vRuler_; }
    TAvaluadorBasic& FieldEvaluator();
    // A picker's text put in as a merge field at the cursor (a "#...#" block
    // on a paragraph of its own); false when it names nothing.
    bool InsertPickedField(const std::string& Text);
    // A picture file (BMP, JPEG, PNG, EMF) at the cursor; false when it cannot be read.
    bool InsertPictureFile(const std::string& FileName);
    // The document (its letterhead as the mark) written as RTF, HTML or text
    // by FileName's extension (".RTF", ".HTM"/".HTML", ".TXT"), else by
    // Filter (0 RTF, 1 HTML, 2 text); the file is replaced only when
    // complete. False (after saying so) when it could not be written.
    bool ExportTo(const std::string& FileName, int Filter = 0);
    // Zoom: out, in, whole page, page width (twice, as the buttons do).
    enum TZoomCommand { ZoomOutCmd, ZoomInCmd, FitHeightCmd, FitWidthCmd };
    void Zoom(TZoomCommand Command);
    TPreviewZoom CurrentZoom() const { return zoom_; }
    // Line spacing of the paragraphs at the cursor: 0 single, 1 to 4 for
    // 1,25 to 2 lines (300 to 480 twips); the box shows the cursor's.
    void SetLineSpacing(int Item);
    int LineSpacingShown() const;
    // The program's default e-mail footer replaces the document.
    void LoadDefaultFooter();
    // Where the field pickers open: 100 pixels left of the window's right
    // edge, 68 below its top, on the screen.
    QPoint FieldPickerPosition() const;
    // The help asked by F1: 169 while the default-footer button is shown.
    int HelpContext() const;
    void Help();
    // The default-footer button: shown only while the e-mail footer is edited.
    void ShowDefaultFooterButton(bool Shown);

    // The formatting tool bar. Font and size go to the selection, or to what
    // is typed next at the caret; the size is the real one whatever the zoom.
    void SetFontName(const QString& Name);
    void SetFontSize(double Points);
    // Indents the selected paragraphs by Steps half inches (negative: out).
    void Indent(int Steps);
    // Bullets (Numbers false) or numbering for the selected paragraphs;
    // paragraphs already in such a list leave it.
    void ToggleList(bool Numbers);
    // Search from the caret on (or back): what is found is selected; false
    // when there is no more. The last text searched serves previous and next.
    bool FindNext(const QString& What, bool Backward = false);
    // Replaces the selection when it is What, then finds the next one.
    bool ReplaceNext(const QString& What, const QString& With);
    // Every What in the document replaced; how many.
    int ReplaceAll(const QString& What, const QString& With);
    // The search (Replace false) or replace dialog over the document.
    void SearchDialog(bool Replace);

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void ContentsChanged(int position, int removed, int added);
    void AddDocumentButtons(QHBoxLayout* Row);
    void AddFormattingBar(QVBoxLayout* Layout);
    void ShowCaretFormat();
    void MergeFormat(const QTextCharFormat& Format);
    void SetButtonHints();
    void ShowLoadedDocument();
    void ApplyZoom();
    void UpdateZoomButtons();
    void ShowCursorLineSpacing();
    void InstallRulers();
    void ShowParagraphIndents();
    // Screen pixels of one twip of the document at the zoom shown.
    double TwipPixels() const;
    TWPRuler* hRuler_ = nullptr;
    TWPVertRuler* vRuler_ = nullptr;
    void HoverLink(const QPoint& Position);
    std::pair<int, int> hover_{0, 0};
    // The folder of the import dialog: the last editor's at opening, the
    // folder of each file imported, handed on to the next editor at closing.
    std::string lastFolder_;
    void HandOnLastFolder();
    std::string fileName_;
    std::string native_;
    TZQ7Taula* sourceTable_ = nullptr;
    std::string sourceField_;
    bool saved_ = false;
    QTextEdit* edit_;
    TDocumentEdit* view_;
    TRtfEditState state_;
    bool loading_ = false;
    bool closing_ = false;
    std::unique_ptr<TEditorSpelling> spelling_;
    std::unique_ptr<TAvaluadorBasic> evaluator_;
    TPreviewZoom zoom_{TPreviewZoomMode::Percent, 100};
    bool zoomed_ = false;
    double baseFontSize_ = 0;
    QComboBox* lineSpacing_ = nullptr;
    QPushButton *zoomOut_ = nullptr, *zoomIn_ = nullptr;
    QFontComboBox* fontName_ = nullptr;
    QComboBox* fontSize_ = nullptr;
    double zoomFactor_ = 1;
    QString lastSearch_;
};

// The field picker of the merge-field button, installed by the program (the
// listing designer's picker): the picked text, "" when left. At is the
// picker window's top-left corner on the screen.
extern std::function<std::string(TAvaluadorBasic& Evaluator, bool AskValue, const std::vector<std::string>& Variables,
                                 QWidget* Parent, const QPoint& At)>
    MergeFieldPicker;

// The field picker of the e-mail footer (a document of the company's
// settings table): the picked text, "" when left.
extern std::function<std::string(TAvaluadorBasic& Evaluator, QWidget* Parent, const QPoint& At)> DocumentFieldPicker;

// The variables the correspondence offers to the merge fields: the program
// date as FECHPROG.
std::vector<std::string> CorrespondenceFieldVariables();

// The opening window state: the last preview's (1 maximized, 2 normal),
// before any the main window's.
void SetEditorWindowState(QWidget& Editor);

// The editor on FileName with its letterhead shown, modal, until it closes.
void RunDocumentEditor(const std::string& FileName);
// The editor on the document of Table's current record, modal; true when
// the document was saved back into the record.
bool RunRecordDocumentEditor(TZQ7Taula& Table, const std::string& Field);
