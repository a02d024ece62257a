// core/ZQ7VGLOBF.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"

// The window half of the framework's global routines: the bottom button row,
// window registry helpers, the small-terminal rules, the placement geometry
// of the framework's fixed layout and the opening of modal windows.

// ---- System metrics and the screen --------------------------------------------

// The frame sizes the geometry counts with (the class library's system
// metrics); replaceable so that the geometry can be checked exactly.
struct TZQ7SystemMetrics {
    int FrameWidth = 4, FrameHeight = 4;
    int EdgeWidth = 2, EdgeHeight = 2;
    int DialogFrameWidth = 3, DialogFrameHeight = 3;
    int MenuHeight = 20, SmallCaptionHeight = 17, CaptionHeight = 23;
    int VScrollWidth = 17;
};
extern TZQ7SystemMetrics SystemMetrics;

struct TZQ7Monitor {
    int Left = 0, Top = 0, Width = 1024, Height = 768;
    int WorkLeft = 0, WorkTop = 0, WorkWidth = 1024, WorkHeight = 768;
};
// The program's monitor: the screen the windows go to (replaceable for tests).
extern std::function<TZQ7Monitor()> MonitorHook;
TZQ7Monitor ProgramMonitor();

// Where the main window is meant to be. In child-program mode the main window
// is never shown: it is parked 10000 pixels above the screen and only this
// record says where it stands, so that no placement depends on where a window
// system let an off-screen window go.
struct TZQ7MainWindowPlacement {
    bool Exists = false;
    int Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;
    bool Maximized = true;
};
extern TZQ7MainWindowPlacement MainWindowPlacement;

// ---- 1. Visual styles, terminals, colours ----------------------------------------

bool VistaStyleActive();
bool IsPdaTerminal();
bool IsScaledTerminal();
bool IsScaledTerminalLocal();
bool IsSmallTerminalS();
bool IsSmallTerminalB();
int ScaleTerminalX(int X);
int ScaleTerminalY(int Y);
// Red and blue less Amount, green less Amount - 2, each within 0..255.
uint32_t DarkenColour(uint32_t Colour, int Amount);
// Set when the program runs in a remote-desktop session (never here).
extern bool RemoteSession;

// ---- 2. Window registry helpers ------------------------------------------------------

bool ActiveControlIsTextEdit();
void RegisterClosedFormReference(void* FormVariable);
void ClearClosedFormReferences();
void MarkFormOpening(TCustomForm* Form, bool Opening);
bool FormIsOpening(const TCustomForm* Form);
TComponent* FindOwnedComponentByClass(TComponent* Component, const std::string& ClassName);
bool IsAcceleratorOf(char Key, const std::string& ControlText);

// ---- 3. The bottom button row ----------------------------------------------------------

// Places a window's bottom row: buttons from the right edge leftwards until a
// two-line or configuration button, then those from the left edge. A null
// element leaves a gap of 16 pixels. The window is the owner of the first
// element, which must be a control.
void ArrangeButtonRow(const std::vector<TControl*>& Buttons);
// Fits a data window's main container (a page control, a panel or another
// control) and its grid to the window, then places the bottom row
// (ArrangeButtonRow) and, for a page control, the corner and top controls of
// its last page. The window's scroll bars are only counted with: a form does
// not scroll here.
void ArrangeWindowContents(int MinWidth, int ContentHeight, int GridMargin, TCustomForm* Form, TControl* Container,
                           TControl* Grid, const std::vector<TControl*>& Buttons, TControl* CornerControl = nullptr,
                           TControl* TopControl = nullptr);
// The frame around a form's client area as the geometry counts it.
int FormFrameWidth(const TCustomForm* Form);
int FormFrameHeight(const TCustomForm* Form);

// ---- Bitmaps of the program ---------------------------------------------------------------

// The program's bitmaps are its Qt resources ":/bitmaps/NAME.bmp" (or .png);
// Module null stands for the program. Unless 16-colour mode is on ("/COLOR16")
// a true-colour variant "X" + Name is preferred: the program's own, else one
// of the icon library "ZQ7ICO01.DLL", looked for once per run. A library
// found there raises: reading its bitmaps is not built.
struct TModule;
void ResolveBitmapResource(std::string& Name, TModule*& Module);
// Loads Bitmap from the bitmap ResolveBitmapResource names; raises "Resource
// NAME not found" when the program holds none.
class TBitmap;
void LoadResourceBitmap(TBitmap& Bitmap, const std::string& Name);
bool ProgramHoldsBitmap(const std::string& Name);

// ---- 4. Placement geometry ---------------------------------------------------------------

bool IsCompactLayout();
bool MainWindowMaximized();
int CompactEdgeWidth();
int CompactEdgeHeight();
int TaskbarHeightCorrection();
int ToolbarHeight();
int SidePanelWidth();
int ChildAreaWidth();
int FixedLayoutWidth();
int ChildAreaTopOffset();
int ChildAreaHeight();
int StandardLayoutHeight();
int StandardChildWidth();
int StandardChildLeft(int Width);
int ChildTopMargin();
int ChildBottomMargin();
int StandardChildHeight();
int LimitedChildHeight();
int MonitorStandardWidth();
// Border kinds: 0 none, 1 single, 2 sizeable, others count as none.
int ChildWindowLeft(int Width, int BorderKind);
int ChildWindowTop(int Height, int BorderKind);
int DialogFrameHeight();
int RightAlignedLeft(int Width, int BorderKind);
int BottomAlignedTop(int Height, int BorderKind);
int PlaceFormBorderKind(const TCustomForm* Form);

void PlaceFormStandard(TCustomForm* Form);
void PlaceFormOverActiveForm(TCustomForm* Form);
void ApplyTitleBarAdjustment(TCustomForm* Form);
void PlaceForm(TCustomForm* Form, int Width);
void PlaceFormFullSize(TCustomForm* Form);
int LimitedFormHeight();

// ---- 5. Opening modal windows ----------------------------------------------------------

// Child-program mode: the main window's placement from "/LEFT:", "/TOP:",
// "/CLIENTWIDTH:", "/CLIENTHEIGHT:" and "/HELPDOCKED", or over the monitor's
// work area when none of the first four is given.
void PlaceParkedMainWindow();
// Records the operation, creates Form with Create, adds the language key,
// opens its tables when it owns a table-control component, places it, shows
// it modally, frees it and answers its modal result.
TModalResult ShowModalWindow(const std::function<TCustomForm*()>& Create, uint16_t Operation);
template <class F>
TModalResult ShowModalWindow(F*& Form, uint16_t Operation) {
    TModalResult r = ShowModalWindow([&Form]() -> TCustomForm* { return Form = new F(Application); }, Operation);
    Form = nullptr;
    return r;
}
TModalResult ShowModalWindowWithParams(const std::function<TCustomForm*()>& Create, uint16_t Operation,
                                       const std::vector<std::string>& Params);

// ---- 6. Child windows of the main window --------------------------------------------------

// Opens a child window of the main window: brings Current() forward when it is
// open, else makes one with Create, shows it (maximized when the active child
// is), opens its tables and lets its button bar start.
TCustomForm* OpenChildWindow(const std::function<TCustomForm*()>& Current, const std::function<TCustomForm*()>& Create,
                             uint16_t Operation);
template <class F>
F* OpenChildWindow(F*& Form, uint16_t Operation) {
    OpenChildWindow([&Form]() -> TCustomForm* { return Form; },
                    [&Form]() -> TCustomForm* { return Form = new F(Application); }, Operation);
    return Form;
}
// The main window's first child window named exactly Name; null for an empty name.
TCustomForm* FindChildWindow(const std::string& Name);
// Closes the child windows from the last to the first (each may refuse), then
// the shared file tables.
void CloseAllChildWindows();
// Places the open windows again after the main window changed size.
void RepositionWindows();
// Posted to the main window when the windows were placed again.
constexpr unsigned WM_WINDOWS_REPOSITIONED = 1257;

// ---- 7. Icons and glyphs of menu operations -------------------------------------------------

// The window's icon from the main window's first menu item tagged Operation
// (its picture in the main menu's image list; drawn on the button face under
// "/COLOR16"). Nothing changes without such an item or picture.
void SetWindowIconForOperation(TCustomForm* Form, uint16_t Operation);
// The main window's first menu item tagged Operation; null without one.
class TMenuItem;
TMenuItem* MainMenuItemForOperation(uint16_t Operation);
// The tool-bar glyph and text of Operation for a button: operation 10232 has
// "BOTO44" and text 159, an operation of tool-bar entry n "BOTO" + n (two
// digits) and that entry's glyph text. Glyph receives the bitmap, Button the
// text number and hint. An operation of no entry takes the controls' shared
// button bitmap 7 and text 153.
void SetButtonGlyphForOperation(TControl& Button, TBitmap& Glyph, int32_t Operation);
