/*
 * Lets the user pick companies from a data folder and runs the transfer for them, pass after pass,
 * until the window is left or a run ends with anything but a retry. RunInteractiveTransferProgram
 * checks for a display, prepares the application and a hidden main form, and hands over to
 * RunInteractiveTransfer. That loop keeps one company window throughout and builds a new transfer
 * window for each run. ZQ7GLOB has to be filled beforehand, since folders, product codes and the
 * language texts are read from it.
 */
#include "transfer/windows/TREMPL.h"

#include "transfer/TRComu.h"

#include <QGuiApplication>

#include <cstdlib>

#include "core/windows/HelpFontRightsF.h"
#include "core/Stdutils.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "transfer/windows/TRFinestres.h"
#include "transfer/windows/TRInteractiu.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7Missatges.h"

// Takes the modifier state Qt keeps from the latest events, because AceptarClick is given no shift
// state of its own.
std::function<bool()> TTRFEMPLF::ConfigurationKeysHeld = [] {
    const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
    return (m & Qt::ShiftModifier) && (m & Qt::ControlModifier) && (m & Qt::AltModifier);
};

namespace {

// Gives an empty string while there is no language object; TxtOr and the tests for %s below answer
// that with a built-in text.
std::string Txt(int Number) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    return idioma ? idioma->CaptionText(Number) : std::string();
}

std::string TxtOr(int Number, const char* Default) {
    const std::string t = Txt(Number);
    return t.empty() ? std::string(Default) : t;
}

// The running program's file name, upper-cased, without folder and extension.
std::string RunningProgramName() {
    // The folder is cut off first, so a dot in a folder name is not mistaken for the extension.
    // Only the part after the last dot goes: /opt/app/My.Prog.exe becomes MY.PROG.
    std::string name = ParamStr(0);
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return UpperCase(name);
}

}  // namespace

std::string InitialDataFolder(const std::string& ProgramName) {
    const auto& g = *ZQ7GLOB;
    std::string folder = g.DataRoot + "DATOS\\";
    const std::string file = g.DataRoot + ProgramName + ".TXT";
    // The file's bytes become the folder as they stand, which fits SaveDataFolder writing the bare
    // text with no line end. folder is assigned only after the whole read, so an exception on the
    // way leaves the default in place.
    try {
        TMemoryStream s;
        if (ZQ1FileExists(file, true) && ZQ1LoadFromFile(file, s)) {
            std::string text(static_cast<size_t>(s.Size()), '\0');
            if (!text.empty()) s.Read(text.data(), static_cast<int64_t>(text.size()));
            folder = text;
        }
    } catch (...) {
    }
    const std::string drive = folder.empty() ? std::string() : folder.substr(0, 1) + ":\\";
    if (GetDriveType(drive) != DRIVE_REMOVABLE && !DirectoryExists(folder)) folder = "C:\\KORVO";
    return folder;
}

void SaveDataFolder(const std::string& ProgramName, TTRFEMPLF& Window) {
    try {
        const std::string text = Window.ComboCarpeta->Text();
        // A text of 1024 bytes or more is not stored, and the file from an earlier run stays as it
        // was.
        if (text.size() >= 1024) return;
        const std::string file = ZQ7GLOB->DataRoot + ProgramName + ".TXT";
        ZQ1DeleteFile(file, true);
        TMemoryStream s;
        s.Write(text.data(), static_cast<int64_t>(text.size()));
        // Writing left the position at the end; the save is handed the stream at its start.
        s.SetPosition(0);
        ZQ1SaveToFile(file, s);
    } catch (...) {
    }
}

void ApplyWindowSwitches(TCustomForm& Form) {
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string a = ParamStr(i);
        if (a.size() < 2) continue;
        // The number follows the letter directly, as in -x100, and the letters must be lower case.
        // Switches act in command-line order, so an -x after a -w sets the left edge anew.
        const std::string key = a.substr(0, 2);
        if (key != "-x" && key != "-y" && key != "-w" && key != "-h") continue;
        int v = 0;
        if (!TryStrToInt(a.substr(2, 100), v)) continue;
        if (key == "-x") Form.SetLeft(v);
        else if (key == "-y") Form.SetTop(v);
        else if (key == "-w") {
            // Shifts the left edge by the difference between the width asked for and the width the
            // form took, which keeps the right edge where the request puts it. Asking for 300 when
            // the form stays at 400 moves it 100 to the left; a width taken as asked moves
            // nothing.
            Form.SetWidth(v);
            Form.SetLeft(Form.Left() + v - Form.Width());
        } else Form.SetHeight(v);
    }
}

// ---- the company window ------------------------------------------------------------

std::function<void(TTRFEMPLF& Window)> TTRFEMPLF::ShownHook;

TTRFEMPLF::TTRFEMPLF(TComponent* Owner) : TZQ7FEMPL(Owner) {
    SetName("TRFEMPLF");
    // Keeps the handler the base class may have set and runs it first, so ShownHook meets the
    // window after the base's own work.
    TNotifyEvent base = OnShow;
    OnShow = [this, base](TObject* Sender) {
        if (base) base(Sender);
        if (ShownHook) ShownHook(*this);
    };
}

void TTRFEMPLF::FormCreate() {
    TZQ7FEMPL::FormCreate();
    const auto& g = *ZQ7GLOB;
    const std::string code = g.HostProgramCode == "PD" ? std::string("PD") : g.TablePrefix;
    // A translated text without %s, the empty one included, would lose the product name, so the
    // built-in pattern replaces it.
    std::string pattern = Txt(419);
    if (pattern.find("%s") == std::string::npos) pattern = "Traspaso de Empresas de %s";
    SetCaption(FormatWithArgs(pattern, {ProductDisplayName(code)}));
    // Several companies at once: Shift and Ctrl with the mouse or the arrows
    // mark rows in a hidden selection column after the flag column.
    GridEmp->SetColCount(5);
    // With columns counted from 0, the selection column 4 is the last of the two given width 0.
    GridEmp->ColumnesNoVisibles = 2;
    GridEmp->ColWidths = {70, 330, 56, 0, 0};
    GridEmp->SelectionColumn = 4;
    GridEmp->RangeSelect = true;
    GridEmp->ShiftRangeSelect = true;
    GridEmp->ShiftRowSelect = true;
    GridEmp->FitLastColumn();
}

void TTRFEMPLF::AceptarClick() {
    // The function can be replaced and may be empty; calling an empty std::function would throw,
    // so it is tested first.
    if (ConfigurationKeysHeld && ConfigurationKeysHeld()) {
        ShowConfiguration();
        return;
    }
    TZQ7FEMPL::AceptarClick();
}

void TTRFEMPLF::ShowConfiguration() {
    TTRCFGF cfg(nullptr);
    PlaceFormCentred(&cfg);
    cfg.ShowModal();
}

void TTRFEMPLF::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    const TShiftState all = ssShift | ssCtrl | ssAlt;
    if (Key == VK_RETURN && (Shift & all) == all && Aceptar->Enabled()) {
        // Zero marks the key as used, so the focused control does not act on the same Enter. With
        // OK disabled the key goes on to the base class.
        Key = 0;
        ShowConfiguration();
        return;
    }
    TZQ7FEMPL::FormKeyDown(Key, Shift);
}

void TTRFEMPLF::ComboCarpetaChange() {
    TZQ7FEMPL::ComboCarpetaChange();
    // Set after the base handler, so nothing that handler does to the grid can leave whole-row
    // selection off.
    GridEmp->RowSelect = true;
    GridEmp->Invalidate();
}

void TTRFEMPLF::ListLoaded() {
    GridEmp->RowSelect = true;
    bool any = false;
    // Cell texts are tested rather than the row count, as the list may hold blank rows. Row 0 is
    // left out as the heading, here and in SelectedCompanies.
    for (int r = 1; r < GridEmp->RowCount() && !any; ++r) any = !TrimBoth(GridEmp->Cells(NumberColumn, r)).empty();
    if (any) {
        LSubtitol->SetCaption(TxtOr(421, "Lista de empresas en la carpeta"));
    } else {
        const std::string native = MapPath(DataFolder);
        std::string pattern = Txt(19738);
        if (pattern.find("%s") == std::string::npos) pattern = "No hay ninguna empresa en %s (la carpeta %s)";
        LSubtitol->SetCaption(FormatWithArgs(pattern, {DataFolder, native.empty() ? DataFolder : native}));
    }
    GridEmp->Invalidate();
}

void TTRFEMPLF::NumeroEmpresaChange() {
    // SelectedCompanies heeds the typed number only when a single row counts, so a change of the
    // number first drops a range of several rows.
    if (GridEmp->SelectionBottom() > GridEmp->SelectionTop()) {
        GridEmp->ClearSelection();
        GridEmp->Invalidate();
    }
    TZQ7FEMPL::NumeroEmpresaChange();
}

// Fills both lists in step: entry i of Exercises belongs to entry i of Companies. It appends
// without clearing, so the caller passes empty lists.
void TTRFEMPLF::SelectedCompanies(TStringList& Companies, TStringList& Exercises) const {
    std::vector<int> rows;
    for (int r = 1; r < GridEmp->RowCount(); ++r)
        if (GridEmp->IsRowSelected(r)) rows.push_back(r);
    // Two or more marked rows are taken as they are. Otherwise the grid's selected range counts,
    // provided it starts below the heading and holds the current row; a range 2 to 4 with the
    // current row 6 gives row 6 alone.
    if (rows.size() <= 1) {
        rows.clear();
        int top = GridEmp->SelectionTop(), bottom = GridEmp->SelectionBottom();
        if (top < 1 || bottom < top || GridEmp->Row() < top || GridEmp->Row() > bottom) top = bottom = GridEmp->Row();
        for (int r = top; r <= bottom; ++r) rows.push_back(r);
    }
    const std::string typed = TrimBoth(NumeroEmpresa->Text());
    if (!typed.empty() && rows.size() == 1) {
        // A typed number is the company, whichever row shows.
        Companies.Add(label2_);
        for (int r = 1; r < GridEmp->RowCount(); ++r)
            if (TrimBoth(GridEmp->Cells(NumberColumn, r)) == label2_) {
                Exercises.Add(TrimBoth(GridEmp->Cells(ExerciseColumn, r)));
                return;
            }
        // A number that is not in the list is still passed on, with an empty exercise to keep the
        // lists equally long.
        Exercises.Add("");
        return;
    }
    for (int r : rows) {
        const std::string n = TrimBoth(GridEmp->Cells(NumberColumn, r));
        // A blank row adds nothing, so both lists can stay empty; the loop then shows the window
        // again.
        if (n.empty()) continue;
        Companies.Add(n);
        Exercises.Add(TrimBoth(GridEmp->Cells(ExerciseColumn, r)));
    }
}

// ---- the loop ----------------------------------------------------------------------

void RunInteractiveTransfer() {
    auto& g = *ZQ7GLOB;
    // The hidden main window stands parked above the screen, covering the
    // work area: every standard placement (this window's, also when F3
    // shows the folder tree) is made over it, on the screen.
    PlaceParkedMainWindow();
    auto window = std::make_unique<TTRFEMPLF>(nullptr);
    GiveMainWindowIcon(window.get());
    window->CompanyTablePrefix = g.ProgramCode + "INI";
    window->ZQ7BotoF4->SetEnabled(false);
    PlaceFormStandard(window.get());
    const std::string programName = RunningProgramName();
    g.DataFolder = InitialDataFolder(programName);
    window->SetDataFolder(g.DataFolder);
    // Comes after the standard placement, which would otherwise overwrite the position and size
    // given on the command line.
    ApplyWindowSwitches(*window);
    bool first = true;
    for (;;) {
        window->ModalResult = mrNone;
        if (window->ShowModal() != mrOk) return;
        // Only the folder of the first accepted choice is remembered; a change on a later pass is
        // not written.
        if (first) SaveDataFolder(programName, *window);
        first = false;
        TStringList companies, exercises;
        window->SelectedCompanies(companies, exercises);
        // For KT a single company with an exercise of 2015 or earlier is turned back with a
        // message. With several companies this test is not made.
        if (g.ProgramCode == "KT" && companies.Count() == 1 && ValInt(exercises[0]) < 2016) {
            ShowZQ7Message(Txt(19011), Txt(19000));
            continue;
        }
        if (companies.Count() == 0) continue;
        auto run = std::make_unique<TTRTRARForm>(nullptr);
        TTRTRARF& r = *run->Run;
        r.ProductCode = g.ProgramCode;
        r.TablePrefix = g.TablePrefix;
        r.HostProgramCode = g.HostProgramCode;
        // Taken from the window, not from g, because the user may have changed the folder since
        // the start.
        r.DataFolder = window->DataFolder;
        r.Companies.Clear();
        r.Exercises.Clear();
        for (int i = 0; i < companies.Count(); ++i) {
            r.Companies.Add(companies[i]);
            if (g.ProgramCode == "KT" || g.ProgramCode == "VL") r.Exercises.Add(exercises[i]);
        }
        const TModalResult result = run->ShowModalRun();
        run.reset();
        if (result != mrRetry) return;
    }
}

void RunInteractiveTransferProgram(int argc, char** argv) {
    // Without a screen the window layer would abort the process: say why instead.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing. QT_QPA_PLATFORM alone is enough, so
    // offscreen passes without a display.
    if ((!platform || !*platform) && (!x11 || !*x11) && (!wayland || !*wayland))
        throw Exception("the company choice needs a screen: no DISPLAY or WAYLAND_DISPLAY is set");
    Application->Initialize(argc, argv);
    InstallCoreWindows();
    RouteDataLayerMessages();
    // The hidden main window stands behind every window of the run.
    TForm mainForm(nullptr);
    mainForm.SetName("MainFormF");
    mainForm.SetCaption("FormTraspas");
    // Points at a local object, so both the normal way out and the exception path clear it before
    // mainForm is destroyed.
    Application->MainForm = &mainForm;
    Application->Title = Txt(19000);
    try {
        RunInteractiveTransfer();
    } catch (...) {
        Application->MainForm = nullptr;
        throw;
    }
    Application->MainForm = nullptr;
}
