/*
 * The button bar of a listing request window: it holds the print settings chosen there and starts
 * the listing. A click on an output button sets Destination and goes through listingEvent to the
 * owner's OnIdentificaLListat handler. PrintListing then reads that Destination, gathers
 * variables, conditions and settings into stored_, and either hands the request over directly or
 * runs it behind a progress window. PrinterConfig is the bar's own copy of the settings; it is
 * written to the global configuration before the set-up dialog opens and before a listing runs.
 * JobResult carries the outcome of a waited-for run back to the handlers.
 */
#include "printing/windows/ZQ7BOTIM.h"

#include <QGuiApplication>
#include <QWidget>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/Forms.h"
#include "printing/windows/ZQ7LISR.h"
#include "printing/windows/ZQ7PRNDLF.h"

namespace {

// Asks for the keys held at this moment, not those of the last event Qt handled, because a click
// brings no key state to these handlers.
bool ctrlHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier; }
bool shiftHeld() { return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier; }

// Tag does double duty: it marks the button and is also the number of its hint text. Without a
// loaded language the button has no hint from here.
template <class T>
T* button(TZQ7BotonsImprimir* Bar, int Left, int Tag) {
    auto* b = new T(Bar);
    b->SetParent(Bar);
    b->SetBounds(Left, 0, 34, 34);
    b->Tag = Tag;
    b->ShowHint = true;
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    if (idioma) b->Hint = idioma->HintText(Tag);
    return b;
}

}  // namespace

// The printer list is refreshed first, so a printer installed while the window is open is noticed.
// True means that the user has already been told and the caller only has to stop.
bool NoPrinterReachable() {
    TSystemPrinter& p = Printer();
    p.Refresh();
    if (p.HasPrinter()) return false;
    ShowMessageBox(CaptionTextOr(221, "No hay ninguna impresora disponible. Instale una impresora o compruebe que el "
                               "servidor de impresi\xF3n est\xE9 en marcha."),
                   dkInformation, dbOK, 0, CaptionTextOr(5102, "Listados en Curso"));
    return true;
}

TZQ7BotonsImprimir::TZQ7BotonsImprimir(TComponent* Owner) : TCustomControl(Owner) {
    SetName("Botons");
    // A panel of buttons: a click on one leaves the focus where it was (in a
    // condition, or on the screen button), as the button's key does.
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    try {
        LoadPrinterConfigFromPrinter(PrinterConfig, 0);
    } catch (...) {
        // No printer settings for this user: the globals' configuration stands.
        AssignPrinterConfig(PrinterConfig, ZQ7GLOB->PrinterConfiguration);
    }
    // Settings that name no printer take the name from the global configuration, so later lookups
    // by name have something to look for.
    if (PrinterConfig.Settings.PrinterName.empty())
        PrinterConfig.Settings.PrinterName = ZQ7GLOB->PrinterConfiguration.Settings.PrinterName;
    // Buttons are 34 wide and placed by hand: the last one starts at 508 and ends at 542, inside
    // the bar's fixed 544.
    Configurar = button<TZQ7BotoFn>(this, 0, 165);
    Configurar->SetName("Configurar");
    Configurar->SetImatge(tBotoPreview_Config);
    BotoIdioma = button<TZQ7BotoFn>(this, 34, 114);
    BotoIdioma->SetName("BotoIdioma");
    BotoMembret = button<TZQ7BotoFn>(this, 68, 117);
    BotoMembret->SetName("BotoMembret");
    BotoPautat = button<TZQ7BotoFn>(this, 102, 127);
    BotoPautat->SetName("BotoPautat");
    PtsEuro = button<TZQ7BotoFn>(this, 136, 152);
    PtsEuro->SetName("PtsEuro");
    ZQ7BotoF2 = button<TZQ7BotoF2>(this, 220, 143);
    ZQ7BotoF2->SetName("ZQ7BotoF2");
    ZQ7BotoF2->SetGlyph(tBoto_F2_EMailFax);
    ZQ7BotoF4 = button<TZQ7BotoF4>(this, 288, 151);
    ZQ7BotoF4->SetName("ZQ7BotoF4");
    ZQ7BotoF4->SetGlyph(tBoto_F4_Exportar);
    ZQ7BotoINI = button<TZQ7BotoINI>(this, 406, 169);
    ZQ7BotoINI->SetName("ZQ7BotoINI");
    Imprimir = button<TZQ7BotoImprimir>(this, 440, 104);
    Imprimir->SetName("Imprimir");
    Pantalla = button<TZQ7BotoPantalla>(this, 474, 105);
    Pantalla->SetName("Pantalla");
    Pantalla->WantArrows = true;
    Pantalla->SetTabOrder(0);
    Sortir = button<TZQ7BotoSalir>(this, 508, 166);
    Sortir->SetName("Sortir");
    Sortir->ModalResult = mrNone;   // the exit handler sets it
    Sortir->SetTabOrder(1);

    Configurar->OnClick = [this](TObject*) { ConfigurarClick(); };
    BotoIdioma->OnClick = [this](TObject*) { IdiomaClick(); };
    BotoMembret->OnClick = [this](TObject*) { MembretClick(); };
    BotoPautat->OnClick = [this](TObject*) { PautatClick(); };
    PtsEuro->OnClick = [this](TObject*) { PtsEuroClick(); };
    ZQ7BotoF2->OnClick = [this](TObject*) { FaxEMailClick(); };
    ZQ7BotoF4->OnClick = [this](TObject*) { ExportarClick(); };
    ZQ7BotoINI->OnClick = [this](TObject*) { IniClick(); };
    Imprimir->OnClick = [this](TObject*) { ImprimirClick(); };
    Pantalla->OnClick = [this](TObject*) { PantallaClick(); };
    Sortir->OnClick = [this](TObject*) { SortirClick(); };
    // These two buttons pass their keys on. The flags are set before the owner's handler runs, so
    // it may start an export or a print with them. The comparison is exact: Shift and Ctrl held
    // together set neither flag.
    for (TZQ7BotoKv* b : {static_cast<TZQ7BotoKv*>(Pantalla), static_cast<TZQ7BotoKv*>(Sortir)})
        b->OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) {
            OpenExportedFile = Shift == ssShift;
            AskPrintDialog = Shift == ssCtrl;
            if (OnKeyDown) OnKeyDown(Sender, Key, Shift);
        };
    // These calls redraw the captions, so they must come after the buttons have been created. The
    // stored language counts from 1 and the index from 0, hence the subtraction.
    SetCurrencyMode(1);
    SetLanguageIndex(PrinterConfig.Settings.ListingLanguage - 1);
    TCustomControl::SetBounds(0, 0, 544, 34);
    refreshImages();
}

TZQ7BotonsImprimir::~TZQ7BotonsImprimir() = default;

void TZQ7BotonsImprimir::SetBounds(int left, int top, int width, int height) {
    // The bar keeps its size: 544 x 34.
    (void)width;
    (void)height;
    TCustomControl::SetBounds(left, top, 544, 34);
}

void TZQ7BotonsImprimir::SetActivaBotoConfigurar(bool Value) {
    activaConfigurar_ = Value;
    Configurar->SetEnabled(Value);
}
void TZQ7BotonsImprimir::SetActivaBotoExportar(bool Value) {
    activaExportar_ = Value;
    ZQ7BotoF4->SetEnabled(Value);
}
// The button also needs the user's right to the operation. The field keeps what was asked for, so
// it can be true while the button is disabled.
void TZQ7BotonsImprimir::SetActivaBotoFaxEMail(bool Value) {
    activaFaxEMail_ = Value;
    ZQ7BotoF2->SetEnabled(Value && OperationAccess(10232) != 0);
}
void TZQ7BotonsImprimir::SetMostraBotoIdioma(bool Value) {
    mostraIdioma_ = Value;
    BotoIdioma->SetEnabled(Value);
}
void TZQ7BotonsImprimir::SetMostraBotoPtsEuro(bool Value) {
    mostraPtsEuro_ = Value;
    PtsEuro->SetEnabled(Value);
}
void TZQ7BotonsImprimir::SetMostraBotoMembret(bool Value) {
    mostraMembret_ = Value;
    BotoMembret->SetEnabled(Value);
}
void TZQ7BotonsImprimir::SetMostraBotoPautat(bool Value) {
    mostraPautat_ = Value;
    BotoPautat->SetEnabled(Value);
}
// Switching this on selects the mode with both currencies at once; switching it off leaves the
// current mode until the next click on the button.
void TZQ7BotonsImprimir::SetPtesEurosAmbdos(bool Value) {
    ambdos_ = Value;
    if (Value) currencyMode_ = 2;
    refreshImages();
}

// Accepts 0 to 5 and turns anything else into 0. The setting is kept one higher: index 2 is stored
// as language 3, and an index of 6 ends as index 0, language 1.
void TZQ7BotonsImprimir::SetLanguageIndex(int Index) {
    if (Index + 1 < 1 || Index + 1 > 6) Index = 0;
    languageIndex_ = Index;
    PrinterConfig.Settings.ListingLanguage = Index + 1;
    refreshImages();
}

void TZQ7BotonsImprimir::SetCurrencyMode(int Mode) {
    currencyMode_ = Mode;
    refreshImages();
}

// The program's bitmaps of these buttons are not in our resources: the
// buttons show their state as a short caption.
void TZQ7BotonsImprimir::refreshImages() {
    const auto& codes = ZQ7GLOB->LanguageCodes;
    // The range test protects the lookup in the table of codes; outside it the button shows no
    // caption.
    std::string lang = languageIndex_ >= 0 && languageIndex_ < 6 ? codes[static_cast<size_t>(languageIndex_)] : "";
    BotoIdioma->SetCaption(UpperCase(lang.substr(0, 2)));
    BotoMembret->SetCaption(PrinterConfig.Settings.Letterhead ? "M" : "");
    BotoPautat->SetCaption(PrinterConfig.Settings.RuledPaper ? "P" : "");
    // \x80 is the euro sign in the Windows-1252 character set. Mode 0 shows pesetas, 1 euros and
    // any other value both.
    PtsEuro->SetCaption(currencyMode_ == 0 ? "Pts" : currencyMode_ == 1 ? "\x80" : "P/\x80");
}

// Null when the bar stands in another kind of window, so each caller tests the result before using
// it.
TTZQ7LISR* TZQ7BotonsImprimir::requestWindow() const { return dynamic_cast<TTZQ7LISR*>(Parent()); }

// The dialog works on the global configuration: the bar's settings are copied there first and
// copied back only when the user accepts. After a cancel the bar's own copy is therefore
// unchanged.
void TZQ7BotonsImprimir::ConfigurarClick() {
    const int remembered = languageIndex_;
    Application->ProcessMessages();
    if (NoPrinterReachable()) return;
    TZQ7PrinterSetupDialog dialog(nullptr);
    TSystemPrinter& printer = Printer();
    // The format event is asked once only, since FormatAsked stays set for later clicks.
    if (OnIdentificaFormatLLista && !FormatAsked) {
        FormatAsked = true;
        std::string name;
        int numImpre = 0, numBandeja = 0;
        OnIdentificaFormatLLista(name, numImpre, numBandeja);
        // the bin at that position of the printer's list (0 when it has none there)
        if (numBandeja > 0) {
            // The bin position refers to the list of the configured printer, so that printer has
            // to be selected before the bin is looked up.
            printer.SetPrinterIndex(FindPrinterIndex(printer, PrinterConfig.Settings.PrinterName));
            dialog.ForcedBin = PrinterBinNumber(printer, numBandeja);
        }
    }
    AssignPrinterConfig(ZQ7GLOB->PrinterConfiguration, PrinterConfig);
    dialog.Printer = &printer;
    if (dialog.Execute()) {
        AssignPrinterConfig(PrinterConfig, ZQ7GLOB->PrinterConfiguration);
        if (TTZQ7LISR* w = requestWindow()) w->UpdatePrinterFrame();
        // The copy back also overwrote the listing language, so the one chosen on the bar is set
        // again.
        SetLanguageIndex(remembered);
    }
}

void TZQ7BotonsImprimir::IdiomaClick() {
    // At least 1, since a language count of 0 would make the remainder below divide by zero.
    const int n = std::max(1, static_cast<int>(ZQ7GLOB->LanguageCount));
    SetLanguageIndex((languageIndex_ + 1) % n);
}

// The choice goes to the bar's copy and to the global configuration alike, so that the two agree
// before a listing starts.
void TZQ7BotonsImprimir::MembretClick() {
    PrinterConfig.Settings.Letterhead = !PrinterConfig.Settings.Letterhead;
    ZQ7GLOB->PrinterConfiguration.Settings.Letterhead = PrinterConfig.Settings.Letterhead;
    refreshImages();
}

void TZQ7BotonsImprimir::PautatClick() {
    PrinterConfig.Settings.RuledPaper = !PrinterConfig.Settings.RuledPaper;
    ZQ7GLOB->PrinterConfiguration.Settings.RuledPaper = PrinterConfig.Settings.RuledPaper;
    refreshImages();
}

// Steps 0, 1, 0 as a rule, and 0, 1, 2, 0 when both currencies may be shown together.
void TZQ7BotonsImprimir::PtsEuroClick() { SetCurrencyMode((currencyMode_ + 1) % (ambdos_ ? 3 : 2)); }

// Moves the focus to the first condition: the control of the panel with the lowest tab order among
// those that can take it. Panels, description controls and tab orders from 1000 up are passed
// over, and on a tie the control found first stays.
void TZQ7BotonsImprimir::IniClick() {
    TTZQ7LISR* w = requestWindow();
    if (!w) return;
    TWinControl* best = nullptr;
    for (int i = 0; i < w->Panell->ControlCount(); ++i) {
        auto* c = dynamic_cast<TWinControl*>(w->Panell->Controls(i));
        if (!c || dynamic_cast<TPanel*>(c) || !c->CanFocus() || !c->Visible() || !c->InTabOrder()) continue;
        if (UpperCase(c->ClassName()) == "TZQ7DESCRIPCIO" || c->TabOrder() >= 1000) continue;
        if (!best || c->TabOrder() < best->TabOrder()) best = c;
    }
    if (!best) return;
    conditionsEntered_ = true;
    best->SetFocus();
}

// ListingCurrencyEuros is global and must hold the bar's choice only while the event runs. The
// local object's destructor sets it back from MoneyDecimals, also when the handler throws. Mode 2,
// both currencies, counts as not euros here.
void TZQ7BotonsImprimir::listingEvent(TObject* Sender) {
    if (!OnIdentificaLListat) return;
    struct Currency {
        ~Currency() { ListingCurrencyEuros = ZQ7GLOB->MoneyDecimals; }
    } restore;
    ListingCurrencyEuros = currencyMode_ == 1;
    OnIdentificaLListat(Sender);
}

void TZQ7BotonsImprimir::PantallaClick() {
    Application->ProcessMessages();
    if (NoPrinterReachable()) return;
    // Taking the focus makes the condition being edited finish first; the listing starts only if
    // the button really got it.
    Pantalla->SetFocus();
    if (!Pantalla->Focused()) return;   // the field being left kept the focus
    Destination = ldScreen;
    listingEvent(Pantalla);
    TTZQ7LISR* w = requestWindow();
    if (w) w->UpdatePrinterFrame();
    if (OnFinalLlistat) OnFinalLlistat(this);
    // A result of 2 closes the request window as accepted.
    if (w && JobResult == 2) w->ModalResult = mrOk;
}

// The first press with the focus in a condition moves it to the screen button and ends there; a
// second press prints.
void TZQ7BotonsImprimir::ImprimirClick() {
    // A press while the focus stands in a condition only leaves the condition.
    TWinControl* focused = FocusedControl();
    if (!focused || (focused->Owner() != this && focused != Pantalla && focused != Sortir)) {
        try {
            if (Pantalla->CanFocus()) Pantalla->SetFocus();
        } catch (...) {
        }
        return;
    }
    Application->ProcessMessages();
    if (NoPrinterReachable()) return;
    AskPrintDialog = ctrlHeld();
    // The request for the print dialog holds for one listing: the destructor clears it on return
    // and on an exception alike.
    struct Clear {
        ~Clear() { AskPrintDialog = false; }
    } clear;
    Destination = ldPrinter;
    listingEvent(Imprimir);
    if (TTZQ7LISR* w = requestWindow()) w->UpdatePrinterFrame();
}

void TZQ7BotonsImprimir::ExportarClick() {
    // Shift at the click can only add the wish to open the file; a flag already set by the key
    // handler or the owner stays.
    if (!OpenExportedFile && shiftHeld()) OpenExportedFile = true;
    if (NoPrinterReachable()) return;
    Destination = ldExport;
    struct Clear {
        ~Clear() { OpenExportedFile = false; }
    } clear;
    listingEvent(ZQ7BotoF4);
}

void TZQ7BotonsImprimir::FaxEMailClick() {
    // Ctrl at the click asks for the merge range in this run; a flag set beforehand is kept.
    if (!AskMergeRange && ctrlHeld()) AskMergeRange = true;
    if (NoPrinterReachable()) return;
    Destination = ldMail;
    struct Clear {
        ~Clear() { AskMergeRange = false; }
    } clear;
    listingEvent(ZQ7BotoF2);
}

// The result is put on the form itself, because the button's own ModalResult was set to mrNone in
// the constructor.
void TZQ7BotonsImprimir::SortirClick() {
    if (auto* f = GetParentForm(this)) f->ModalResult = mrCancel;
}

// Needs Destination set beforehand, as the click handlers do before raising the event. The format
// event comes first, since it may replace the listing name and force a printer and bin, and both
// go into the slots filled next.
void TZQ7BotonsImprimir::PrintListing(const std::string& ListingName, uint16_t TitleText,
                                      const std::vector<intptr_t>& FileNumbers,
                                      const std::vector<std::string>& Aliases,
                                      const std::vector<std::string>& CallerVariables,
                                      std::function<bool(TInforme3&)> BeforeRun,
                                      std::function<bool(TInforme3&)> AfterRun,
                                      std::function<bool(TInforme3&, TOperacioNext)> NextRecord) {
    TSlotChoices choices;
    std::string name = ListingName;
    if (OnIdentificaFormatLLista) {
        choices.FormatEventAssigned = true;
        OnIdentificaFormatLLista(name, choices.ForcedPrinter, choices.ForcedBin);
    }
    choices.RuledPaperShown = mostraPautat_;
    Variables = FillListingSlots(CallerVariables, choices);
    // The condition text is global and belongs to this call alone; it is emptied on every way out,
    // including the early return below.
    struct Conditions {
        ~Conditions() { ZQ7GLOB->ConditionText.clear(); }
    } clearConditions;
    if (TTZQ7LISR* w = requestWindow()) ZQ7GLOB->ConditionText = w->BuildConditionsText();
    AssignPrinterConfig(ZQ7GLOB->PrinterConfiguration, PrinterConfig);

    // Indexed by Destination, so values above 10 are refused before the table is read. Entry 0
    // prints nothing, 1 hands the request over without waiting behind a progress window, and 2
    // runs it there and keeps the result.
    static const int kind[11] = {1, 2, 2, 2, 1, 1, 1, 1, 2, 0, 2};
    if (Destination > 10 || kind[Destination] == 0) return;
    // Starts from an empty request, so nothing of the previous listing is carried over.
    stored_ = TListingRequest();
    stored_.Destination = Destination;
    stored_.ListingName = name;
    stored_.TitleText = TitleText;
    stored_.FileNumbers = FileNumbers;
    stored_.AliasNames = Aliases;
    // Aliases pair with files by position: three files with one alias get two empty names, and
    // surplus aliases are dropped.
    stored_.AliasNames.resize(stored_.FileNumbers.size());
    stored_.BeforeRun = std::move(BeforeRun);
    stored_.AfterRun = std::move(AfterRun);
    stored_.NextRecord = std::move(NextRecord);
    if (kind[Destination] == 1) {
        // JobResult is not set on this path, so it says nothing about a listing started here.
        stored_.Background = (ZQ7GLOB->SwitchFlags & sfNoThreads) == 0;
        stored_.Variables = Variables;
        RunListingRequest(stored_);
        return;
    }
    RunWithProgress(TitleText, 109, false, [this](TZQ7WaitState&) { runStoredListing(); });
    // A result of 4 keeps the window open by taking back any modal result it was given meanwhile.
    if (JobResult == 4)
        if (auto* f = GetParentForm(this)) f->ModalResult = mrNone;
}

// The mail slots are added before Variables is copied into the request; added later, they would
// not reach the listing. Background is off because the result is needed on return.
void TZQ7BotonsImprimir::runStoredListing() {
    AddMailSlots(Variables, {CodiEMail, EmpresaEMail, PersonaEMail, AdrecaEMail, FaxEMail, DomicilioEMail,
                             LocalidadEMail, NomPaisEMail, AsuntoEMail, BusquedaEMail});
    stored_.Background = false;
    stored_.Variables = Variables;
    JobResult = RunListingRequest(stored_);
}
