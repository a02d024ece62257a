// core/ZQ7VGLOBF.cpp
#include "core/windows/ZQ7VGLOBF.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "core/windows/ZQ7CTTAU.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/windows/ZQ7OENPRF.h"
#include "controls/windows/ZQ7MantBar.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/windows/Menus.h"
#include "platform/win/WinModules.h"
#include "platform/win/WinProcess.h"

// The program's bitmaps live in this static library: started by hand so that
// the linker keeps them.
static void startProgramBitmaps() { Q_INIT_RESOURCE(program_bitmaps); }

// Works out where windows stand, opens them, and supplies their button rows, bitmaps and icons.
// The placement functions draw on ProgramMonitor, SystemMetrics and mainInfo, which reads either
// the real main form or the MainWindowPlacement record. In child-program mode
// PlaceParkedMainWindow must fill that record first; its Top lies 10000 above the screen, and the
// placement functions add this back. ShowModalWindow and OpenChildWindow set CurrentOperation
// before a window is created, because constructors read it.
TZQ7SystemMetrics SystemMetrics;
std::function<TZQ7Monitor()> MonitorHook;
TZQ7MainWindowPlacement MainWindowPlacement;
bool RemoteSession = false;

namespace {

bool hqhj() {
    const std::string& c = ZQ7GLOB->ProgramCode;
    return c == "HQ" || c == "HJ";
}
bool switch1024() { return (ZQ7GLOB->SwitchFlags & sf1024) != 0; }
bool childProgram() { return !ZQ7GLOB->HostProgramCode.empty(); }

// The main window as the geometry sees it: the parked record in child-program
// mode, else the application's main form.
struct MainInfo {
    // When false, the sizes below stay 0 and maximized stays true, so callers see a maximised
    // window without extent.
    bool exists = false;
    int left = 0, top = 0, width = 0, clientWidth = 0, clientHeight = 0;
    bool maximized = true;
};
// The record is used in child-program mode or without a main form. If the record is not filled but
// a main form exists, the form is read after all.
MainInfo mainInfo() {
    MainInfo m;
    if (childProgram() || !Application->MainForm) {
        if (!MainWindowPlacement.Exists && !Application->MainForm) return m;
        if (MainWindowPlacement.Exists) {
            m.exists = true;
            m.left = MainWindowPlacement.Left;
            m.top = MainWindowPlacement.Top;
            m.clientWidth = MainWindowPlacement.ClientWidth;
            m.clientHeight = MainWindowPlacement.ClientHeight;
            // There is no form to ask for its border here, so the sizeable frame is assumed.
            m.width = m.clientWidth + 2 * SystemMetrics.FrameWidth;
            m.maximized = MainWindowPlacement.Maximized;
            return m;
        }
    }
    TCustomForm* f = Application->MainForm;
    m.exists = true;
    m.left = f->Left();
    m.top = f->Top();
    m.clientWidth = f->ClientWidth();
    m.clientHeight = f->ClientHeight();
    m.width = m.clientWidth + 2 * FormFrameWidth(f);
    // The form's own state is not asked; the maximised flag comes from the record in this case
    // too.
    m.maximized = MainWindowPlacement.Maximized;
    return m;
}

bool framedLayout() {
    const TZQ7Monitor mon = ProgramMonitor();
    return (mon.Width == 1024 && ThemesEnabled()) || switch1024() || hqhj();
}

// The kinds are those of PlaceFormBorderKind. With a dialog frame of 3, a fixed border takes 3
// under the Vista style and 2 otherwise; a sizeable one takes the whole frame.
int borderAllowance(int kind, int frame, int dialogFrame) {
    if (kind == 2) return frame;
    if (kind == 1) return VistaStyleActive() && ThemesEnabled() ? dialogFrame : dialogFrame - 1;
    return 0;
}

}  // namespace

TZQ7Monitor ProgramMonitor() {
    // An installed hook replaces the real screen completely, for every calculation that goes
    // through here.
    if (MonitorHook) return MonitorHook();
    TZQ7Monitor m;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry(), w = s->availableGeometry();
        m = {g.left(), g.top(), g.width(), g.height(), w.left(), w.top(), w.width(), w.height()};
    }
    return m;
}

// ---- 1 ---------------------------------------------------------------------------

bool VistaStyleActive() { return IsWindowsVersion6 && ThemesEnabled(); }

namespace {
bool typeIs(const char* t) { return ZQ7GLOB->TerminalType == t; }
bool typeInSB() {
    const std::string& t = ZQ7GLOB->TerminalType;
    // The empty type is ruled out first, because find would report an empty string as found at
    // position 0.
    return !t.empty() && std::string("SB").find(t) != std::string::npos;
}
}  // namespace

bool IsPdaTerminal() {
    const int w = ProgramMonitor().Width;
    // A width of 240 always qualifies for type P; widths from 640 up do so unless the sfPda480
    // switch is set.
    return typeIs("P") && (w == 240 || (w > 639 && !(ZQ7GLOB->SwitchFlags & sfPda480)));
}
bool IsScaledTerminal() { return ProgramMonitor().Width >= 320 && typeInSB(); }
bool IsScaledTerminalLocal() { return ProgramMonitor().Width >= 640 && typeInSB() && !RemoteSession; }
bool IsSmallTerminalS() { return ProgramMonitor().Width >= 640 && typeIs("S") && !RemoteSession; }
bool IsSmallTerminalB() { return ProgramMonitor().Width >= 640 && typeIs("B") && !RemoteSession; }

// Coordinates are designed for 320 by 480. On a 480-wide screen, 100 becomes 150. The small B
// terminal uses a fixed 364 by 626 area, where 100 becomes 113 across and 130 down, and the small
// S terminal is not scaled at all.
int ScaleTerminalX(int X) {
    if (!IsScaledTerminal() || IsSmallTerminalS()) return X;
    return X * (IsSmallTerminalB() ? 364 : ProgramMonitor().Width) / 320;
}
int ScaleTerminalY(int Y) {
    if (!IsScaledTerminal() || IsSmallTerminalS()) return Y;
    return Y * (IsSmallTerminalB() ? 626 : ProgramMonitor().Height) / 480;
}

// Red is the lowest byte. Green loses 2 less than the others, and each part is held within 0 to
// 255: 0xC0C0C0 darkened by 20 gives 0xACAEAC.
uint32_t DarkenColour(uint32_t Colour, int Amount) {
    auto part = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    const int r = Colour & 0xFF, g = (Colour >> 8) & 0xFF, b = (Colour >> 16) & 0xFF;
    return part(r - Amount) | (part(g - (Amount - 2)) << 8) | (part(b - Amount) << 16);
}

// ---- 2 ---------------------------------------------------------------------------


void RegisterClosedFormReference(void* FormVariable) { ZQ7GLOB->ClosedFormReferences.push_back(FormVariable); }

void ClearClosedFormReferences() {
    auto& refs = ZQ7GLOB->ClosedFormReferences;
    // Each entry is the address of a form pointer and is set to null, newest first. The variables
    // must still exist at this time. Emptying the list afterwards keeps them from being written
    // again.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) *static_cast<void**>(*it) = nullptr;
    refs.clear();
}

void MarkFormOpening(TCustomForm* Form, bool Opening) {
    if (!Form) return;
    // The sign of Tag carries the opening state and its size stays the same: 641 becomes -641 and
    // back. Taking the absolute value first makes repeated calls harmless. A Tag of 0 has no sign,
    // so such a form does not read as opening.
    const int t = Form->Tag < 0 ? -Form->Tag : Form->Tag;
    Form->Tag = Opening ? -t : t;
}

bool FormIsOpening(const TCustomForm* Form) { return Form && Form->Tag < 0; }

// Looks only at directly owned components and returns the first match. The class name is compared
// whole, ignoring case, so a descendant class with another name is not found.
TComponent* FindOwnedComponentByClass(TComponent* Component, const std::string& ClassName) {
    if (!Component) return nullptr;
    const std::string wanted = UpperCase(ClassName);
    for (int i = 0; i < Component->ComponentCount(); ++i)
        if (UpperCase(Component->Components(i)->ClassName()) == wanted) return Component->Components(i);
    return nullptr;
}

// The accelerator is the character after the first ampersand, in either case: "Gua&rdar" answers
// to r and R. An ampersand at the very end gives none.
bool IsAcceleratorOf(char Key, const std::string& ControlText) {
    const size_t amp = ControlText.find('&');
    if (amp == std::string::npos || amp + 1 >= ControlText.size()) return false;
    return UpperCase(std::string(1, ControlText[amp + 1])) == UpperCase(std::string(1, Key));
}

// ---- 3 ---------------------------------------------------------------------------

int FormFrameWidth(const TCustomForm* Form) {
    // This is the border on one side; callers that need the outer width add it twice.
    switch (Form->BorderStyle) {
    case bsNone: return 0;
    case bsSizeable: case bsSizeToolWin: return SystemMetrics.FrameWidth;
    default: return SystemMetrics.DialogFrameWidth;
    }
}

int FormFrameHeight(const TCustomForm* Form) {
    switch (Form->BorderStyle) {
    case bsNone: return 0;
    case bsSizeable: case bsSizeToolWin: return SystemMetrics.FrameHeight;
    default: return SystemMetrics.DialogFrameHeight;
    }
}

// Places the buttons in two passes: from the right edge through the list until a two-line or
// configuration button, then from the left edge starting at the list's end. The first entry must
// be a button, since it gives the form and the row's height. A null entry is a gap of 16.
void ArrangeButtonRow(const std::vector<TControl*>& Buttons) {
    if (Buttons.empty() || !Buttons[0]) return;
    auto* form = dynamic_cast<TCustomForm*>(Buttons[0]->Owner());
    if (!form) form = GetParentForm(Buttons[0]);
    if (!form) return;
    const int frameW = FormFrameWidth(form), frameH = FormFrameHeight(form);
    const bool sizeable = form->BorderStyle == bsSizeable;
    int top = form->ClientHeight() - Buttons[0]->Height() - 5 + frameH;
    int margin;
    if (frameW == 0) {
        margin = 4;
        top += 4;
    } else {
        margin = 8 - frameW;
    }
    if (VistaStyleActive()) {
        // This compares the exact class name, so windows derived from that class do get the Vista
        // shift.
        const bool smallChild =
            form->ClassName() == "TZQ7MantGF" && (ProgramMonitor().Width <= 1024 || switch1024());
        if (!smallChild) {
            if (sizeable) {
                margin += 4;
                top -= 4;
            } else {
                top += 1;
            }
        }
    }
    const int styleShift = VistaStyleActive() ? (sizeable ? 1 : 2) : ThemesEnabled() ? 1 : 0;
    auto isConfigOr2Lin = [](TControl* c) {
        return dynamic_cast<TZQ7Boto2Lin*>(c) || dynamic_cast<TZQ7BotoConfig*>(c);
    };
    // With a client width of 524, a fixed border of 3 and no themes, the margin is 5: the first
    // button stands at 485 and the next at 451.
    int x = form->ClientWidth() - margin + styleShift;
    size_t i = 0;
    for (; i < Buttons.size(); ++i) {
        TControl* b = Buttons[i];
        if (!b) {
            x -= 16;
            continue;
        }
        if (isConfigOr2Lin(b)) break;
        // A hidden button takes no room, so the ones after it close up.
        if (!b->Visible()) continue;
        // These buttons get an extra gap on their right to set them apart.
        if (dynamic_cast<TZQ7BotoSeguentReg*>(b) ||
            (dynamic_cast<TZQ7BotoF4*>(b) && UpperCase(form->ClassName()) != "TBUSCAR"))
            x -= 16;
        b->SetBounds(x - 34, top, b->Width(), b->Height());
        x -= 34;
    }
    x = margin - styleShift;
    for (size_t k = Buttons.size(); k-- > 0;) {
        TControl* b = Buttons[k];
        if (!b) {
            x += 16;
            continue;
        }
        if (!b->Visible()) {
            // A hidden button still gets the row's height, so that it is level with the others if
            // it is shown later.
            b->SetTop(top);
            continue;
        }
        if (dynamic_cast<TZQ7BotoConfig*>(b)) {
            b->SetBounds(x, top, b->Width(), b->Height());
            x += 34;
            // A gap is added only when the next entry towards the front is a button; a null there
            // brings its own 16 pixels.
            if (k > 0 && Buttons[k - 1]) x += VistaStyleActive() ? 17 : 16;
        } else if (dynamic_cast<TZQ7Boto2Lin*>(b)) {
            b->SetBounds(x, top, 102, b->Height());
            x += b->Width();
        } else {
            // An ordinary visible button here was already placed by the first pass, so the left
            // group is complete.
            break;
        }
    }
}

void ArrangeWindowContents(int MinWidth, int ContentHeight, int GridMargin, TCustomForm* Form, TControl* Container,
                           TControl* Grid, const std::vector<TControl*>& Buttons, TControl* CornerControl,
                           TControl* TopControl) {
    // The container may be a page control, a panel or some other frame, and each has its own
    // offsets. h is the height available to the grid, and later to TopControl.
    auto* pages = dynamic_cast<TZQ7Pagecontrol*>(Container);
    int h = Form ? Form->ClientHeight() : 0;
    if (Form && Container) {
        const bool styles = ThemesEnabled();
        const bool panel = dynamic_cast<TPanel*>(Container) != nullptr;
        const int outerWidth = Form->ClientWidth() + 2 * FormFrameWidth(Form);
        Container->SetTop(panel ? 5 : 2);
        // A client area lower than the content means a vertical bar. The container then keeps the
        // design height and, through hbar, the minimum width as well, instead of shrinking with
        // the window.
        const bool vbar = Form->ClientHeight() < ContentHeight;
        if (!panel) {
            if (!vbar) ContentHeight = Form->ClientHeight();
            Container->SetHeight(ContentHeight - Container->Top() - 37);
        }
        Container->SetLeft(panel ? 8 : 4);
        const bool hbar = vbar || outerWidth < MinWidth;
        if (panel) {
            Container->SetHeight(Form->ClientHeight() - 49);
        } else {
            Container->SetWidth((hbar ? MinWidth : Form->ClientWidth()) - 6 - (styles ? 0 : 2));
            // When no bar is needed, this replaces the height set above by one that is a pixel
            // smaller.
            if (!hbar) Container->SetHeight(Form->ClientHeight() - Container->Top() - 38);
        }
        auto* sgrid = dynamic_cast<TZQ7SGrid*>(Grid);
        if (pages && pages->PageCount() > 0) {
            TZQ7TabSheet* first = pages->Pages(0);
            h = first->ClientHeight();
            if (Grid) Grid->SetWidth(first->ClientWidth() - 2 * Grid->Left() + 1);
        } else if (panel) {
            Container->SetWidth(outerWidth - 22 - (styles ? 0 : 2));
            if (Grid) {
                Grid->SetWidth(Container->ClientWidth() - 2 * Grid->Left() + 1);
                int gh = Container->ClientHeight() - GridMargin - Grid->Top() + 4;
                if (sgrid) {
                    const int line = sgrid->GridLineWidth, r = sgrid->DefaultRowHeight;
                    // Whole rows only (the grids here have no horizontal bar).
                    gh -= (gh - r - line - 3) % (r + line);
                }
                Grid->SetHeight(gh);
            }
        } else {
            h = Container->ClientHeight() + Container->Top() - 4 - (styles ? 0 : 2);
            if (Grid)
                Grid->SetWidth(Container->ClientWidth() + 2 * Container->Left() - 2 * Grid->Left() + (styles ? -1 : 1));
        }
        if (Grid && !panel) {
            if (sgrid) {
                const int r = sgrid->DefaultRowHeight;
                // The same rule as a division: h of 260, a grid top of 16 and a margin of 16 leave
                // 228, hence 11 rows and a height of 223. Other kinds of grid use steps of 20 plus
                // 4.
                Grid->SetHeight((r + 1) * ((h - Grid->Top() - GridMargin) / (r + 1)) + 3);
            } else {
                Grid->SetHeight((h - Grid->Top() - GridMargin) / 20 * 20 + 4);
            }
        }
        // Measured again from the page control, because TopControl below is fitted to this height
        // and not to the first page's.
        if (pages) h = pages->ClientHeight() + pages->Top() - 4 - (styles ? 0 : 2);
    }
    if (!Buttons.empty() && Buttons[0]) ArrangeButtonRow(Buttons);
    if (pages && pages->PageCount() > 0) {
        TZQ7TabSheet* last = pages->Pages(pages->PageCount() - 1);
        if (CornerControl)
            CornerControl->SetBounds(last->ClientWidth() - CornerControl->Width(),
                                     last->ClientHeight() - CornerControl->Height(), CornerControl->Width(),
                                     CornerControl->Height());
        // The grids here have no horizontal bar to leave room for.
        if (TopControl) TopControl->SetBounds(16, 9, last->ClientWidth() - 31, (h - 45) / 20 * 20 + 4);
    }
}

// ---- bitmaps ------------------------------------------------------------------------

namespace {
QString bitmapResource(const std::string& Name) {
    // The static initialiser runs once, before the first lookup, so the resources are registered
    // by the time QFile looks for them.
    static const bool started = [] {
        startProgramBitmaps();
        return true;
    }();
    (void)started;
    // Qt resource paths are case-sensitive, so both spellings of each extension are tried. The
    // result is empty if none exists.
    for (const char* ext : {".bmp", ".png", ".BMP", ".PNG"}) {
        const QString path = QString::fromStdString(":/bitmaps/" + Name + ext);
        if (QFile::exists(path)) return path;
    }
    return {};
}
bool color16() {
    if (ZQ7GLOB->SwitchFlags & sfColor16) return true;
    for (int i = 1; i <= ParamCount(); ++i)
        if (UpperCase(ParamStr(i)) == "/COLOR16") return true;
    return false;
}
}  // namespace

bool ProgramHoldsBitmap(const std::string& Name) { return !bitmapResource(Name).isEmpty(); }

// Outside 16-colour mode a bitmap with X before its name is preferred: BOTO44 becomes XBOTO44 if
// the program holds it. Name is unchanged when there is no such bitmap and the icon library cannot
// be loaded.
void ResolveBitmapResource(std::string& Name, TModule*& Module) {
    Module = nullptr;
    if (color16()) return;
    const std::string x = "X" + Name;
    if (ProgramHoldsBitmap(x)) {
        Name = x;
        return;
    }
    // Loaded on the first request only, also when it cannot be loaded.
    static bool tried = false;
    static HMODULE iconLibrary = nullptr;
    if (!tried) {
        tried = true;
        iconLibrary = LoadLibrary("ZQ7ICO01.DLL");
    }
    if (iconLibrary) throw Exception("Bitmaps of the icon library ZQ7ICO01.DLL are not built");
}

void LoadResourceBitmap(TBitmap& Bitmap, const std::string& Name) {
    // A copy is needed because the resolving step may replace the name, and the error text should
    // show the name that was really looked for.
    std::string name = Name;
    TModule* module = nullptr;
    ResolveBitmapResource(name, module);
    const QString path = bitmapResource(name);
    if (path.isEmpty()) throw Exception("Resource " + name + " not found");
    QImage image(path);
    if (image.isNull()) throw Exception("Resource " + name + " not found");
    // Every bitmap leaves here in the same 32-bit format, whatever the file used. Bitmap is
    // untouched if an exception was thrown before.
    Bitmap.Image() = image.convertToFormat(QImage::Format_ARGB32);
}

// ---- 4 ---------------------------------------------------------------------------

bool IsCompactLayout() {
    // The order matters: the two product codes rule the compact layout out even when the 1024
    // switch is set. Otherwise the limit is a client width of 1250, or the work area's width while
    // there is no main window.
    if (hqhj()) return false;
    if (switch1024()) return true;
    const MainInfo m = mainInfo();
    return (m.exists ? m.clientWidth : ProgramMonitor().WorkWidth) <= 1250;
}

bool MainWindowMaximized() {
    // A program of its own asks the main window, and having none counts as maximised. A child
    // program goes by its command line, where an argument starting with /RESTAURADA means not
    // maximised.
    if (!childProgram()) return !mainInfo().exists || mainInfo().maximized;
    for (int i = 1; i <= ParamCount(); ++i)
        if (UpperCase(ParamStr(i)).rfind("/RESTAURADA", 0) == 0) return false;
    return true;
}

int CompactEdgeWidth() { return IsCompactLayout() ? SystemMetrics.EdgeWidth : 0; }
int CompactEdgeHeight() { return IsCompactLayout() ? SystemMetrics.EdgeHeight : 0; }
// The task bar's place is always known here.
int TaskbarHeightCorrection() { return 0; }

int ToolbarHeight() {
    if (!mainInfo().exists) return 0;
    // The compact bar of 39 applies only while the help is not docked; otherwise the screen height
    // decides between 48 and 31.
    if (IsCompactLayout() && ZQ7GLOB->HelpDocked == 0) return 39;
    return ProgramMonitor().Height >= 768 ? 48 : 31;
}

int SidePanelWidth() {
    // Docked help takes what the standard window leaves over: a main window 1928 wide gives 1928 -
    // 1020 - 30 = 878.
    if (ZQ7GLOB->HelpDocked) return mainInfo().width - StandardChildWidth() - 30;
    if (hqhj() || IsCompactLayout()) return 0;
    return 191;
}

int ChildAreaWidth() {
    if (switch1024()) return FixedLayoutWidth();
    const MainInfo m = mainInfo();
    if (!childProgram() && m.exists) return m.clientWidth;
    return ProgramMonitor().WorkWidth;
}

int FixedLayoutWidth() { return 1024 + 2 * SystemMetrics.FrameWidth; }
int ChildAreaTopOffset() { return switch1024() ? 0 : -SystemMetrics.FrameHeight; }
int ChildAreaHeight() { return switch1024() ? 742 : ProgramMonitor().WorkHeight; }

// Larger screens are treated as 768 lines plus both frames, so a frame of 4 gives 776. A 1024 by
// 768 screen, or a lower one, uses its real work height.
int StandardLayoutHeight() {
    const TZQ7Monitor m = ProgramMonitor();
    if ((m.Width == 1024 && m.Height == 768) || m.Height < 768) return m.WorkHeight;
    return 768 + 2 * SystemMetrics.FrameHeight;
}

int StandardChildWidth() { return hqhj() ? mainInfo().clientWidth : 1020; }

int StandardChildLeft(int Width) {
    if (ProgramMonitor().Width == 1024 || switch1024() || hqhj()) return 0;
    // Centres the window in what the side panel leaves: an area of 1920 with edges of 2, a panel
    // of 191 and a width of 1020 gives 705 / 2 = 352. A window too wide for the space starts at 0.
    const int left = (ChildAreaWidth() - 2 * SystemMetrics.EdgeWidth - SidePanelWidth() - Width) / 2;
    return std::max(left, 0);
}

namespace {
bool wideMargins() {
    return ProgramMonitor().Width > 1024 && mainInfo().clientHeight > 800 && !IsCompactLayout() && !switch1024() &&
           !hqhj();
}
}  // namespace

int ChildTopMargin() { return wideMargins() ? 16 : 0; }
int ChildBottomMargin() { return wideMargins() ? 12 : 0; }

// With a client height of 1040, wide margins and the help undocked, this is 1040 - 48 - 16 - 12 =
// 964. The compact layout takes off its edges instead of the margins.
int StandardChildHeight() {
    return mainInfo().clientHeight - 2 * CompactEdgeHeight() - ToolbarHeight() - ChildTopMargin() -
           ChildBottomMargin();
}

// Caps the standard height at what a 720-line layout leaves after frames, caption, menu and tool
// bar.
int LimitedChildHeight() {
    const TZQ7SystemMetrics& s = SystemMetrics;
    return std::min(StandardChildHeight(), 720 + TaskbarHeightCorrection() - 2 * CompactEdgeHeight() -
                                               4 * s.FrameHeight - s.SmallCaptionHeight - s.MenuHeight -
                                               ToolbarHeight());
}

int MonitorStandardWidth() { return ProgramMonitor().Width <= 1024 ? 760 : 800; }

// Aligns the window with the right edge of the standard child area. With the main window at 0, no
// frame added, a child left of 352, a panel of 191 and a sizeable border of 4, a width of 413
// gives 352 + 191 + 1020 - 413 - 4 = 1146.
int ChildWindowLeft(int Width, int BorderKind) {
    const MainInfo m = mainInfo();
    int b = m.left + (framedLayout() ? SystemMetrics.FrameWidth : 0);
    if (childProgram() && MainWindowMaximized() && b >= ProgramMonitor().Width) b -= SystemMetrics.FrameWidth;
    const int c = borderAllowance(BorderKind, SystemMetrics.FrameWidth, SystemMetrics.DialogFrameWidth);
    return b + StandardChildLeft(StandardChildWidth()) + SidePanelWidth() + CompactEdgeWidth() +
           StandardChildWidth() - Width - c;
}

// The vertical counterpart: the bottom edge is aligned with the bottom of the standard child area.
// Height is the client height in PlaceFormStandard, and the border allowance is taken off
// separately.
int ChildWindowTop(int Height, int BorderKind) {
    const MainInfo m = mainInfo();
    const TZQ7Monitor mon = ProgramMonitor();
    int b = m.top + (framedLayout() ? SystemMetrics.FrameHeight : 0);
    if (childProgram()) {
        // The parked main window stands 10000 pixels above the screen.
        b += 10000;
        // When nothing reduces the work area, the top needs one more frame for a maximised main
        // window.
        if (MainWindowMaximized() && mon.WorkHeight == mon.Height) b += SystemMetrics.FrameHeight;
    }
    // The menu height is added for a real main form but taken off in child-program mode.
    const int menu = childProgram() ? -SystemMetrics.MenuHeight : SystemMetrics.MenuHeight;
    const int d = borderAllowance(BorderKind, SystemMetrics.FrameHeight, SystemMetrics.DialogFrameHeight);
    return menu + b + ToolbarHeight() + CompactEdgeHeight() + ChildTopMargin() + StandardChildHeight() - d - Height;
}

int DialogFrameHeight() { return SystemMetrics.DialogFrameHeight + 2; }

namespace {
// Differs from borderAllowance in the unthemed case: with a dialog frame of 3 it gives 1 without
// themes, 2 with them and 3 under the Vista style. A sizeable frame of 4 gives 3 without themes.
int alignedAllowance(int kind, int frame, int dialogFrame) {
    if (!ThemesEnabled() && kind == 1) return dialogFrame - 2;
    if (kind == 2) return ThemesEnabled() ? frame : frame - 1;
    if (kind == 1) return VistaStyleActive() ? dialogFrame : dialogFrame - 1;
    return 0;
}
}  // namespace

int RightAlignedLeft(int Width, int BorderKind) {
    TCustomForm* active = ActiveForm();
    // Two fixed-border windows have equal borders, so their right edges can be matched directly:
    // an active form at 100 with a client width of 500 puts a 300-wide window at 300.
    if (active && !MainWindowMaximized() && PlaceFormBorderKind(active) == 1 && BorderKind == 1)
        return active->Left() + active->ClientWidth() - Width;
    int left, clientWidth;
    // Over a maximised main window, or with no active form, the main window is the reference;
    // otherwise the active form is.
    if (MainWindowMaximized() || !active) {
        const MainInfo m = mainInfo();
        left = m.left;
        clientWidth = m.clientWidth;
    } else {
        left = active->Left();
        clientWidth = active->ClientWidth();
    }
    return left + SystemMetrics.FrameWidth + clientWidth - SystemMetrics.EdgeWidth - Width -
           alignedAllowance(BorderKind, SystemMetrics.FrameWidth, SystemMetrics.DialogFrameWidth);
}

int BottomAlignedTop(int Height, int BorderKind) {
    TCustomForm* active = ActiveForm();
    if (active && !MainWindowMaximized() && PlaceFormBorderKind(active) == 1 && BorderKind == 1)
        return active->Top() + active->ClientHeight() - Height;
    int top, clientHeight, menu = 0;
    if (MainWindowMaximized() || !active) {
        const MainInfo m = mainInfo();
        top = m.top + (childProgram() ? 10000 : 0);
        clientHeight = m.clientHeight;
    } else {
        top = active->Top();
        clientHeight = active->ClientHeight();
        // The menu height is taken off only when the active form is the reference; for the main
        // window it stays 0.
        menu = SystemMetrics.MenuHeight;
    }
    return top + SystemMetrics.SmallCaptionHeight + SystemMetrics.FrameHeight + clientHeight - menu - Height -
           alignedAllowance(BorderKind, SystemMetrics.FrameHeight, SystemMetrics.DialogFrameHeight);
}

int PlaceFormBorderKind(const TCustomForm* Form) {
    switch (Form->BorderStyle) {
    case bsSingle: return 1;
    case bsSizeable: return 2;
    default: return 0;
    }
}

// Under the audiovisual switch the form and its Requadre grow by 30 and the buttons move down with
// them. Each call adds another 30, so it belongs to one placement and must not be repeated just to
// refresh.
void ApplyTitleBarAdjustment(TCustomForm* Form) {
    if (!(ZQ7GLOB->SwitchFlags & sfAudiovisual)) return;
    const std::string cls = UpperCase(Form->ClassName());
    if (cls == "TTZQ7LISR" || cls == "TZQ7CSDPF") return;
    Form->SetHeight(Form->Height() + 30);
    if (TComponent* frame = Form->FindComponent("Requadre"))
        if (auto* c = dynamic_cast<TControl*>(frame)) c->SetHeight(c->Height() + 30);
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<TZQ7BotoBase*>(Form->Components(i))) b->SetTop(b->Top() + 30);
}

void PlaceFormStandard(TCustomForm* Form) {
    const int kind = PlaceFormBorderKind(Form);
    // The position is worked out before the adjustment, so the extra height extends the form
    // downwards instead of moving its top up.
    int left = ChildWindowLeft(Form->ClientWidth(), kind), top = ChildWindowTop(Form->ClientHeight(), kind);
    ApplyTitleBarAdjustment(Form);
    // The main window's menu bar lies inside its client area here, which the
    // corner placement does not count: what would pass the screen's lower or
    // right edge is kept on it.
    if (!childProgram()) {
        const TZQ7Monitor m = ProgramMonitor();
        // The outer max wins when the form is larger than the work area: its left and top edges
        // stay visible and the excess goes past the other side.
        left = std::max(m.WorkLeft, std::min(left, m.WorkLeft + m.WorkWidth - Form->Width()));
        top = std::max(m.WorkTop, std::min(top, m.WorkTop + m.WorkHeight - Form->Height()));
    }
    Form->SetBounds(left, top, Form->Width(), Form->Height());
}

// Uses the outer size, unlike PlaceFormStandard, which passes the client size, and does not hold
// the result within the screen.
void PlaceFormOverActiveForm(TCustomForm* Form) {
    const int kind = PlaceFormBorderKind(Form);
    const int left = RightAlignedLeft(Form->Width(), kind), top = BottomAlignedTop(Form->Height(), kind);
    ApplyTitleBarAdjustment(Form);
    Form->SetBounds(left, top, Form->Width(), Form->Height());
}

void PlaceForm(TCustomForm* Form, int Width) {
    Form->SetBounds(StandardChildLeft(Width), ChildTopMargin(), Width, StandardChildHeight());
}

void PlaceFormFullSize(TCustomForm* Form) { PlaceForm(Form, StandardChildWidth()); }
int LimitedFormHeight() { return LimitedChildHeight(); }

// ---- 5 ---------------------------------------------------------------------------

void PlaceParkedMainWindow() {
    if (!childProgram()) return;
    bool placed = false;
    TZQ7MainWindowPlacement& p = MainWindowPlacement;
    p.Exists = true;
    // Reads up to five characters after the colon, so "/LEFT:-8" gives -8.
    auto value = [](const std::string& arg, size_t colon) { return ValInt(Trim(arg.substr(colon + 1, 5))); };
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string arg = UpperCase(ParamStr(i));
        if (arg.rfind("/LEFT:", 0) == 0) {
            p.Left = value(arg, 5);
            placed = true;
        } else if (arg.rfind("/TOP:", 0) == 0) {
            // The real top is stored 10000 higher; "/TOP:20" becomes -9980.
            p.Top = value(arg, 4) - 10000;
            placed = true;
        } else if (arg.rfind("/CLIENTWIDTH:", 0) == 0) {
            p.ClientWidth = value(arg, 12);
            placed = true;
        } else if (arg.rfind("/CLIENTHEIGHT:", 0) == 0) {
            p.ClientHeight = value(arg, 13);
            placed = true;
        } else if (arg.rfind("/HELPDOCKED", 0) == 0) {
            // This does not count as a position, so the fallback below still applies when it is
            // the only argument.
            ZQ7GLOB->HelpDocked = 1;
        }
    }
    // One position argument is enough to skip the fallback; values that were not given keep what
    // the record held.
    if (placed) return;
    const TZQ7Monitor m = ProgramMonitor();
    // The fallback imitates a maximised window, whose left frame lies just outside the work area.
    p.Left = m.WorkLeft - SystemMetrics.FrameWidth;
    p.Top = m.WorkTop - 10000 - (m.WorkHeight < m.Height ? SystemMetrics.FrameHeight : 0);
    p.ClientWidth = m.WorkWidth;
    p.ClientHeight = m.WorkHeight;
}

TModalResult ShowModalWindow(const std::function<TCustomForm*()>& Create, uint16_t Operation) {
    // Set before Create runs, because TZQ7MantGF copies it in its constructor. The parked window
    // is placed next, so that constructors can already use the geometry.
    ZQ7GLOB->CurrentOperation = Operation;
    PlaceParkedMainWindow();
    std::unique_ptr<TCustomForm> form(Create());
    AddLanguageMenuItem(form.get());
    if (ZQ7CtrlTaules* tables = TableControlOf(form.get())) tables->OpenFormTables();
    const TPosition pos = form->Position;
    // Forms that leave their position to the system get the standard child size first;
    // PlaceFormStandard then gives them their final corner.
    if (pos == poDefault || pos == poDefaultSizeOnly || pos == poDesktopCenter || pos == poOwnerFormCenter) {
        form->SetHeight(mainInfo().clientHeight - 36);
        PlaceForm(form.get(), form->Width());
    }
    PlaceFormStandard(form.get());
    form->MinimizeButton = false;
    ClearClosedFormReferences();
    return form->ShowModal();
}

TModalResult ShowModalWindowWithParams(const std::function<TCustomForm*()>& Create, uint16_t Operation,
                                       const std::vector<std::string>& Params) {
    // One global list serves the windows, so the parameters can be read during creation and while
    // the window is open. A nested call replaces them.
    TStringList& list = ZQ7GLOB->WindowParameters;
    list.Clear();
    for (const std::string& p : Params) list.Add(p);
    // The destructor empties the list when the window closes and also when creating or showing it
    // throws.
    struct Empty {
        TStringList& l;
        ~Empty() { l.Clear(); }
    } empty{list};
    return ShowModalWindow(Create, Operation);
}

// ---- 6 ---------------------------------------------------------------------------

TCustomForm* OpenChildWindow(const std::function<TCustomForm*()>& Current, const std::function<TCustomForm*()>& Create,
                             uint16_t Operation) {
    if (PauseMacroHook) PauseMacroHook();
    // Macros resume on every way out, including the early return for a window that is already
    // open.
    struct Resume {
        ~Resume() {
            if (ResumeMacroHook) ResumeMacroHook();
        }
    } resume;
    // Must come before Current(), so that a variable registered for a closed form reads null and
    // is not taken for an open window.
    ClearClosedFormReferences();
    ZQ7GLOB->CurrentOperation = Operation;
    if (TCustomForm* open = Current()) {
        open->Show();
        return open;
    }
    TCustomForm* active = Application->MainForm ? Application->MainForm->ActiveMDIChild() : nullptr;
    // The new window follows the active one: it opens maximised if that one is. This is read
    // before Create, while the old window is still the active child.
    const bool maximized = active && active->WindowState == wsMaximized;
    TCustomForm* form = Create();
    form->FormStyle = fsMDIChild;
    // The form reads as opening through FormIsOpening until its tables are open and its button bar
    // has been updated.
    MarkFormOpening(form, true);
    form->WindowState = maximized ? wsMaximized : wsNormal;
    form->Show();
    AddLanguageMenuItem(form);
    // Lets the window appear before the tables are opened, which may take time.
    Application->ProcessMessages();
    if (ZQ7CtrlTaules* tables = TableControlOf(form)) tables->OpenFormTables();
    if (TZQ7MantBotonsBase* bar = FindMantBotons(form)) {
        // The bar is released only now, so its first update finds the tables open.
        bar->SuppressUpdate = false;
        bar->UpdateControls();
    }
    MarkFormOpening(form, false);
    return form;
}

TCustomForm* FindChildWindow(const std::string& Name) {
    TCustomForm* main = Application->MainForm;
    if (Name.empty() || !main) return nullptr;
    for (int i = 0; i < main->MDIChildCount(); ++i)
        if (main->MDIChildren(i)->Name() == Name) return main->MDIChildren(i);
    return nullptr;
}

void CloseAllChildWindows() {
    if (TCustomForm* main = Application->MainForm) {
        // Runs backwards, because closing a window shortens the list and would shift the ones
        // still to come.
        for (int i = main->MDIChildCount() - 1; i >= 0; --i) {
            Application->ProcessMessages();
            if (TCustomForm* child = main->MDIChildren(i)) child->Close();
        }
        Application->ProcessMessages();
    }
    // The shared tables are closed after the windows that may use them, and also when there is no
    // main window.
    CloseSharedFileTables();
}

void RepositionWindows() {
    TCustomForm* main = Application->MainForm;
    if (main)
        for (int i = 0; i < main->MDIChildCount(); ++i) {
            TCustomForm* c = main->MDIChildren(i);
            // Child windows keep their width and get a new left, top and height for the changed
            // main window.
            c->SetBounds(StandardChildLeft(c->Width()), ChildTopMargin(), c->Width(), StandardChildHeight());
        }
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        auto* f = dynamic_cast<TCustomForm*>(Application->Components(i));
        if (!f) continue;
        const std::string cls = UpperCase(f->ClassName());
        // Other windows are picked by exact class name among those Application owns; MDI children
        // are left out here because they were placed above. They move but keep their size.
        const bool listed = (cls == "TZQ7MANTGF" && f->FormStyle != fsMDIChild) || cls == "TTZQ7TRAR" ||
                            cls == "TTZQ7LISR" || cls == "TQFTADEFF" || cls == "TQFTPDFF";
        if (!listed) continue;
        const int kind = PlaceFormBorderKind(f);
        f->SetBounds(ChildWindowLeft(f->ClientWidth(), kind), ChildWindowTop(f->ClientHeight(), kind), f->Width(),
                     f->Height());
    }
    if (main) PostMessage(main, WM_WINDOWS_REPOSITIONED);
}

// ---- 7 ---------------------------------------------------------------------------

TMenuItem* MainMenuItemForOperation(uint16_t Operation) {
    TCustomForm* main = Application ? Application->MainForm : nullptr;
    if (!main) return nullptr;
    for (int i = 0; i < main->ComponentCount(); ++i)
        if (auto* m = dynamic_cast<TMenuItem*>(main->Components(i)); m && static_cast<uint16_t>(m->Tag) == Operation)
            return m;
    return nullptr;
}

void SetWindowIconForOperation(TCustomForm* Form, uint16_t Operation) {
    TCustomForm* main = Application->MainForm;
    if (!Form || !main) return;
    TMainMenu* menu = FormMainMenu(main);
    TImageList* images = menu ? menu->Images : nullptr;
    TMenuItem* item = MainMenuItemForOperation(Operation);
    TIcon icon;
    if (item) {
        // A menu item without a picture leaves the form's icon as it was.
        if (item->ImageIndex < 0 || !images) return;
        if (color16()) {
            // Drawn on the button face, so the 16-colour screen shows no stray transparency.
            TBitmap face(16, 16);
            face.Image().fill(ToQColor(clBtnFace));
            TCanvas canvas(&face.Image());
            images->Draw(canvas, 0, 0, item->ImageIndex);
            // Painting must be finished before the bitmap is handed to the temporary list, which
            // turns it into an icon.
            canvas.End();
            TImageList temporary(nullptr, 16, 16);
            if (!temporary.GetIcon(temporary.Add(face), icon)) return;
        } else if (!images->GetIcon(item->ImageIndex, icon)) {
            return;
        }
    } else if ((Operation == 0 || Operation == 252) && !childProgram() && images) {
        // One past the list's last picture: no icon comes of it, and none is set.
        if (!images->GetIcon(images->Count(), icon)) return;
    } else {
        return;
    }
    SetFormIcon(*Form, icon);
}

void SetButtonGlyphForOperation(TControl& Button, TBitmap& Glyph, int32_t Operation) {
    std::string name;
    int text = 0;
    if (Operation == 10232) {
        name = "BOTO44";
        text = 159;
    } else {
        const auto& table = ZQ7GLOB->ToolbarTable;
        // Text numbers run on from the first table entry, whose alternative number is used if it
        // has one. With a base of 600, entry 7 gives BOTO07 and text 606.
        const int base = table[1].AltTextNumber != 0 ? table[1].AltTextNumber : table[1].TextNumber;
        // The loop stops at the first entry for the operation, so with duplicates the lowest
        // number decides.
        for (int n = 1; n <= 45 && name.empty(); ++n)
            if (table[n].KeyOperation == Operation) {
                name = (n < 10 ? "BOTO0" : "BOTO") + std::to_string(n);
                text = base + n - 1;
            }
        if (name.empty()) {
            // The controls' shared glyph 7 and the general text.
            EnsureButtonImages();
            Glyph = *ButtonImages[7];
            SetTextTagAndHint(Button, 153);
            return;
        }
    }
    // The glyph is loaded before the text is set: if the bitmap is not found, the exception leaves
    // the button's text and hint unchanged.
    LoadResourceBitmap(Glyph, name);
    SetTextTagAndHint(Button, text);
}
