/*
 * Runs one report for a caller: the definition comes from a file or a library entry, is read into
 * a TInforme owned here, and is then printed, previewed, written to PDF or exported. Language,
 * decimals, aliases, alternative font and the OnNext hook are kept here too, so they can be set
 * before a report exists; LoadFromStream hands them to each new one. Printing, ShowPreview and
 * export start with EnsureLoaded, which loads from the remembered name on demand. A run on another
 * printer puts the report's own back afterwards. ListingFolder is global and follows the latest
 * load.
 */
#include "listing/INFORME3.h"

#include <unistd.h>

#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/ZQ7Fitxers.h"
#include "listing/NOUCONTR.h"
#include "expr/aliases.h"
#include "listing/LlibreriaInformes.h"
#include "listing/PreviewPages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

std::string ListingFolder;

namespace {

// The result ends in a slash so a file name can be appended directly; the root "/" is not doubled.
// Empty when the folder cannot be read.
std::string currentFolder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return std::string();
    std::string f = buf;
    if (f.empty() || f.back() != '/') f += '/';
    return f;
}

// Keeps the separator and accepts both kinds: "inf/a.ifr" gives "inf/", and "a.ifr" gives an empty
// text, for which callers use the current folder.
std::string folderOf(const std::string& Name) {
    const auto cut = Name.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : Name.substr(0, cut + 1);
}

}  // namespace

TInforme3::TInforme3(TComponent* AOwner) : TComponent(AOwner), variables_(std::make_unique<TStringList>()) {
    SetNom("");
    try {
        SendButtonEnabled = OperationAccess(10232) != 0;
    } catch (...) {
        // An access check that raises counts as a refusal, and construction goes on.
        SendButtonEnabled = false;
    }
}

TInforme3::~TInforme3() { freeReport(); }

void TInforme3::freeReport() { report_.reset(); }

// Value may be fitxerInforme_ itself, as EnsureLoaded passes it, so the member must not be changed
// while Value is still needed.
void TInforme3::SetFitxerInforme(const std::string& Value) {
    if (Value.empty()) {
        freeReport();
        fitxerInforme_.clear();
        return;
    }
    freeReport();
    const std::string folder = folderOf(Value);
    ListingFolder = folder.empty() ? currentFolder() : folder;
    TFileStream file(Value, fmOpenRead);   // an unreadable file keeps the previous name
    try {
        LoadFromStream(file);
    } catch (...) {
        // If the definition could not be read there is no report and the name is cleared. If the
        // report was read and a later setting raised, the report stays and so does its name.
        fitxerInforme_ = report_ ? Value : std::string();
        throw;
    }
    fitxerInforme_ = Value;
}

void TInforme3::SetNom(const std::string& Value) {
    if (!fitxerInforme_.empty()) fitxerInforme_.clear();   // a name replaces a file
    freeReport();
    // Without an open library the name is only remembered; EnsureLoaded calls this again when the
    // report is needed.
    if (!Llibreria || !Llibreria->Active()) {
        nom_ = Value;
        return;
    }
    if (!SeekListing(Llibreria, Value)) {
        nom_ = Value;
        // The literal is split because "a" is a hexadecimal digit: written together, the escape
        // would take it in as part of the character code.
        throw Exception("Informe " + Value + " no encontrado en librer\xED" "a");
    }
    const std::string folder = folderOf(Llibreria->Subdir());
    ListingFolder = folder.empty() ? currentFolder() : folder;
    try {
        TMemoryStream ifr;
        ReadListingDefinition(Llibreria, ifr);
        ifr.SetPosition(0);
        LoadFromStream(ifr);
    } catch (...) {
        nom_ = report_ ? Value : std::string();
        throw;
    }
    nom_ = Value;
}

void TInforme3::LoadFromStream(TStream& Stream) {
    freeReport();
    auto report = std::make_unique<TInforme>(nullptr);
    report->LoadForRun(Stream);   // a failed read leaves no report
    report_ = std::move(report);
    // The report's own decimals are noted before SetDecimals can replace them, so that a negative
    // setting can bring them back later.
    reportDecimals_ = report_->decimals;
    SetLListaAliases(aliases_);
    SetFitxerIdioma(fitxerIdioma_);
    SetIdioma(idioma_);
    SetDecimals(decimals_);
    SetFontAlternativa(fontAlternativa_);
    SetOnNext(onNext_);
}

void TInforme3::SetLListaAliases(TLlistaAliases* Value) {
    if (aliases_ && aliases_ != Value) aliases_->RemoveFreeNotification(this);
    aliases_ = Value;
    if (Value) Value->FreeNotification(this);
    // A null list is passed on only when the report has aliases to give up.
    if (report_ && (Value || report_->Aliases())) report_->SetExternalAliases(Value);
}

void TInforme3::SetIdioma(int Value) {
    idioma_ = Value;
    // A negative value leaves the report in the language it already has.
    if (report_ && Value >= 0) report_->SetIdioma(Value);
}

void TInforme3::SetDecimals(int Value) {
    decimals_ = Value;
    if (report_) report_->SetDecimals(Value < 0 ? reportDecimals_ : Value);
}

void TInforme3::SetFitxerIdioma(TFitxerDLL* Value) {
    fitxerIdioma_ = Value;
    if (report_ && Value) report_->SetFitxerIdioma(Value);
}

void TInforme3::SetFontAlternativa(bool Value) {
    fontAlternativa_ = Value;
    if (report_) report_->SetFuenteAlternativa(Value);
}

void TInforme3::SetOnNext(TNotifyNext Value) {
    onNext_ = std::move(Value);
    if (report_) report_->OnNextHook = onNext_;   // none: the report's own Salt
}

void TInforme3::SetVariables(const TStrings& Value) { variables_->Assign(Value); }

void TInforme3::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation != opRemove) return;
    if (Component == reinterpret_cast<TComponent*>(fitxerIdioma_)) SetFitxerIdioma(nullptr);
    if (Component == reinterpret_cast<TComponent*>(Llibreria)) Llibreria = nullptr;
    if (Component == reinterpret_cast<TComponent*>(aliases_)) {
        // Cleared directly and not through SetLListaAliases, which would call
        // RemoveFreeNotification on a component that is being destroyed.
        aliases_ = nullptr;
        if (report_ && report_->Aliases()) report_->SetExternalAliases(nullptr);
    }
}

// A file name takes precedence over a library name. Loading errors pass through to the caller;
// having nothing to load from raises the error below.
void TInforme3::EnsureLoaded() {
    if (!report_) {
        if (!Trim(fitxerInforme_).empty()) SetFitxerInforme(fitxerInforme_);
        else if (Llibreria) SetNom(nom_);
        if (!report_) throw Exception("Informe No Cargado");
    }
    SetIdioma(idioma_);
}

TInforme& TInforme3::GetReport() {
    EnsureLoaded();
    return *report_;
}

void TInforme3::applyVariables() {
    try {
        // An empty list leaves the report's own variables as they are; otherwise they are replaced
        // as a whole. Needs a loaded report.
        if (!variables_->Text().empty()) report_->Variables()->Assign(*variables_);
    } catch (...) {
        // a caller's variables never stop the run
    }
}

// Takes ownership of Target. The report holds it during the run; the guard then puts the old
// printer back, even after an exception, and Target is freed with the pointer SetPrinter returns.
void TInforme3::runOn(TPrinter* Target) {
    std::unique_ptr<TPrinter> target(Target);
    applyVariables();
    // The report's own printer comes back after the run.
    struct Restore {
        TInforme& r;
        std::unique_ptr<TPrinter> own;
        ~Restore() { r.SetPrinter(std::move(own)); }
    } restore{*report_, report_->SetPrinter(std::move(target))};
    report_->Print(true);
}

void TInforme3::Execute() {
    EnsureLoaded();
    if (Preview) {
        if (ListingPreviewWindow) ShowPreviewWindow();
        else ShowPreview();
        return;
    }
    // The report prints on its own printer, made on the user's printer.
    applyVariables();
    report_->Print(true);
}

namespace {

// The page of the user's printer configuration (A4 when it names none).
TPrinterDevice userPage(int Dpi) {
    const TZQ1ConfiguracioImpressora& c = ZQ7GLOB->PrinterConfiguration;
    // Sizes are in tenths of a millimetre, so A4 is 2100 by 2970. With a stored DevMode and an
    // orientation other than 1 the sides change places, giving 2970 by 2100.
    int w = c.PaperWidth > 0 ? c.PaperWidth : 2100, l = c.PaperLength > 0 ? c.PaperLength : 2970;
    if (!c.DevMode.empty() && c.Orientation != 1) std::swap(w, l);
    return PaperDevice(w, l, Dpi, 0);
}

// The preview's page: the report printer's page at screen resolution; the
// user's page when the printer knows none.
TPrinterDevice previewPage(const TPrinter* Printer) {
    TPrinterDevice page;
    if (Printer && ScreenPageOf(Printer->Device(), page)) return page;
    return userPage(96);
}

}  // namespace

bool TInforme3::ShowPreview() {
    EnsureLoaded();
    previewPages_.clear();
    // The report owns this printer once SetPrinter has taken it; the raw pointer is kept only to
    // collect the pages.
    auto* pages = new TImagePrinter(previewPage(report_->Printer()));
    applyVariables();
    std::unique_ptr<TPrinter> own = report_->SetPrinter(std::unique_ptr<TPrinter>(pages));
    try {
        report_->Print(true);
    } catch (...) {
        report_->SetPrinter(std::move(own));
        throw;
    }
    // The pages must be taken before the next line, because putting the own printer back destroys
    // the image printer.
    previewPages_ = pages->Pages();
    report_->SetPrinter(std::move(own));
    return !previewPages_.empty();
}

std::function<int(TInforme3&)> ListingPreviewWindow;

int TInforme3::ShowPreviewWindow() {
    if (!ListingPreviewWindow) ListingNotBuilt("The preview window (no window installed)");
    return ListingPreviewWindow(*this);
}

void TInforme3::PrintToFile(const std::string& FileName) {
    EnsureLoaded();
    runOn(new TPdfPrinter(FileName, userPage(300)));
}

bool TInforme3::ExportToFile(int Format, const std::string& FileName) {
    EnsureLoaded();
    applyVariables();
    return report_->ExportToFile(true, Format, false, FileName);
}

TUserPrinterScope::TUserPrinterScope() {
    // With no configured name, or none that matches, the selected printer is left alone and saved_
    // stays at -2, the mark that there is nothing to restore.
    const std::string wanted = ZQ7GLOB->PrinterConfiguration.Settings.PrinterName;
    if (wanted.empty()) return;
    TSystemPrinter& p = Printer();
    for (size_t i = 0; i < p.Printers().size(); ++i)
        if (PrinterBaseName(p.Printers()[i]) == wanted) {
            saved_ = p.PrinterIndex();
            p.SetPrinterIndex(static_cast<int>(i));
            return;
        }
}

TUserPrinterScope::~TUserPrinterScope() {
    if (saved_ == -2) return;
    // An exception leaving a destructor would end the program, so a failed restore is dropped.
    try {
        Printer().SetPrinterIndex(saved_);
    } catch (...) {
    }
}

void LoadListingByName(TInforme3& Runner, const std::string& Name) {
    const TListingLocation loc = ResolveListingName(Name);
    // The library must be set first, since SetNom loads at once only when an open library is
    // there. GetReport below loads the report if that has not happened.
    Runner.Llibreria = loc.Library;
    Runner.SetNom(loc.Name);
    TListingConnectionScope connections;
    ApplyReportSession(Runner.GetReport(), SameText(Runner.Name(), "ZQ7CENTR"));
}
