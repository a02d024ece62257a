// The help windows: the page viewer over the compiled help file, the help
// window (floating or docked), the help hint under a control and the routing
// of the application's help requests between them.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windows/Forms.h"

class QTextBrowser;
class QTextDocument;
class TPanel;
class TZQ7Edit;
class TZQ7SpeedBotoKv;

// A help page viewer: pages of the help file by context number, with the
// history of the contexts shown.
class TZQ5VisorHTML : public TWinControl {
public:
    explicit TZQ5VisorHTML(TComponent* Owner);
    QTextBrowser* Browser() const;
    std::string HelpFile;  // the ".CHM"
    // Shows Context; Prepend appends its page after the one shown. Without
    // KeepLinks the page's pop-up links are made inert.
    void ShowTopic(int Context, bool Prepend, bool KeepLinks);
    // Loads HTML (the system's text) as it is.
    void LoadHtml(const std::string& Html);
    std::string Source() const { return source_; }
    // The page shown as plain text.
    std::string PlainText() const;
    void SelectAll();
    void Copy();
    bool HasSelection() const;
    // Marks every occurrence of Word (no regard to case); an empty word clears.
    int Highlight(const std::string& Word);
    int FontSize() const;
    void SetFontSize(int Points);
    std::vector<int> History;
    int HistoryPos = 0;
    // A click on a link: Handled when the window took it.
    std::function<void(const std::string& Link, bool& Handled)> OnLinkClick;
    std::function<void()> OnHistoryChange;
    // The viewer's pop-up menu.
    std::function<void(int X, int Y)> OnContextMenu;

private:
    std::string source_;
};

// The help window. NeverDocks: the window of previews and documents.
class TZQ7HELP3F : public TForm {
public:
    TZQ7HELP3F(TComponent* Owner, bool NeverDocks);
    ~TZQ7HELP3F() override;
    const bool NeverDocks;
    TPanel* Panel1;
    TZQ7SpeedBotoKv *BtnAnterior, *BtnSeguent, *BtnContingut, *BtnBuscar, *BtnImpre, *BtnTamanyFont, *BtnDock;
    TPanel* PanellBusca;
    TZQ7Edit* EditBusca;
    TZQ5VisorHTML* Visor;
    TZQ5VisorHTML* VisorBusca;
    int Context = 0;
    bool KeepLinks = true;
    std::string SearchWord;
    void ShowTopicInWindow(const std::string& HelpFile, int Context, bool KeepLinks);
    void BtnAnteriorClick();
    void BtnSeguentClick();
    void BtnContingutClick();
    void BtnBuscarClick();
    void BtnTamanyFontClick();
    void BtnDockClick();
    void BtnImpreClick();
    // Prints the topic shown on the user's printer; WithDialog asks for the
    // printer, the pages and the copies first. False when nothing was printed.
    bool PrintHelp(bool WithDialog);
    // The chapter around the topic shown, as the contents page orders it.
    bool ImprimirCapitulo1Click();
    bool PrintDocument(QTextDocument& Document, bool WithDialog);
    void EditBuscaEnter();
    void HighlightSearchWord();
    void UpdateNavButtons();
    void Cerrar1Click();
    void SaveHelpWindowPlacement();
    void PlaceHelpWindow(bool Reposition, bool SetBounds);
    bool DialogKey(uint16_t& Key, TShiftState Shift) override;
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    bool Docked() const;

private:
    void LayOut();
    void LinkClick(const std::string& Link, bool& Handled);
    void ShowMenu(int X, int Y);
    int lastDockState_ = -1;
};

// The main help window and the never-docked one; null while not open.
TZQ7HELP3F* MainHelpWindow();
TZQ7HELP3F* NeverDockedHelpWindow();
// Places the main help window (and the main window's layout around it).
void ShowHelpWindow(bool Reposition, bool SetBounds);

// The application's help on Context in the help window the active window
// calls for (command 15 shows a context; any other command does nothing).
int ShowHelpContext(int Command, int Context);
// Every help request of the application: F1 on a control with a help
// section of its own shows the help hint first; a second request, or one
// while the help window is open or docked, opens the help window. True when
// the request was answered here without the help window.
bool ApplicationHelp(int Command, int Context);

// The help hint of the focused control; true when shown.
bool ShowHelpHint();
void FreeHelpHint();
bool HelpHintShowing();
// An ordinary, rich or help hint shown at a screen point (the hint window).
void ActivateHint(int X, int Y, const std::string& Hint);

// A help link applied to a window: page, focused control, clicked button.
void GoToHelpTarget(TCustomForm* Form, int PageTag, int FocusTag, int ClickTag, bool FireResize);
// A web page in the desktop's browser.
void OpenInBrowser(const std::string& Url);

// The help file of the program as the application names it (".CHM").
std::string ProgramHelpFile();
// When the program's help file is not there, says which file was looked for
// and in which folder (also as this machine names it) and answers true.
bool SayMissingHelpFile();

// Routes the framework's help requests (F1, help buttons, the grid's hint)
// to the help windows; the help file is the program's.
void InstallHelpWindows();
