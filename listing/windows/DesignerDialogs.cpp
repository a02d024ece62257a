// listing/windows/DesignerDialogs.cpp
#include "listing/windows/DesignerDialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/FilterPrompts.h"

#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "listing/SectionDialogs.h"
#include "listing/windows/DCONFIG2.h"
#include "listing/windows/DCONFIGU.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/FLLCAMPS.h"
#include "listing/windows/INFOOPS.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/MODIGRUP.h"
#include "listing/windows/SECOPC.h"
#include "listing/windows/ZQ7LPROI.h"
#include "platform/rtl/Exceptions.h"

// Holds the table of designer buttons and opens dialogs by their unit name. Opening one first
// installs the section properties callback and clears the page selection, then compares the name
// with one branch after another. Most branches run their dialog over the window's report and relay
// out the page afterwards, so that the page follows the changed report. Element dialogs need an
// element of their kind to exist, and a name that matches no branch raises an error listing the
// known ones.
const std::vector<TDesignerDialogButton>& DesignerDialogButtons() {
    static const std::vector<TDesignerDialogButton> buttons = {
        {"BDefinirPagina", "Página", "INFOOPS"},
        {"BActivacionBandas", "Bandas", "SECOPC"},
        {"BOrden", "Orden", "DCONFIG2"},
        {"BGrupos", "Grupos", "MODIGRUP"},
        {"BotoWizardColumna", "Columna", "WizCol"},
        {"BDatos", "Archivos de datos", "DCONFIGU"},
    };
    return buttons;
}

// These spellings must equal the ones OpenDesignerDialog compares with, case included, as in
// WizCol. A new dialog needs both an entry here and a branch there, because the list also feeds
// the text of the unknown unit error.
const std::vector<std::string>& DesignerDialogUnits() {
    static const std::vector<std::string> units = {"DCONFIGU", "DCONFIG2", "SECOPC",   "FPSECCIO", "MODIGRUP",
                                                   "INFOOPS",  "WizCol",   "FLLCAMPS", "ZQ7LPROI", "FPROPEAN",
                                                   "FPROPIMA", "FPROPDIB", "ALINEA",   "MODIREIX"};
    return units;
}

void InstallDesignerDialogs() {
    // The parent window is looked up when the dialog is asked for, not when the callback is
    // installed. Installing again just assigns an equivalent callback, so each opening can repeat
    // it.
    ListingSectionPropertiesDialog = [](TPlanaDisseny& Section, bool ProposeNewSize) {
        return RunSectionProperties(Section, ProposeNewSize, QApplication::activeWindow());
    };
}

void OpenDesignerDialog(TFInforme& Window, const std::string& Unit) {
    InstallDesignerDialogs();
    TInforme& r = *Window.Report();
    TListingDesigner* page = Window.Designer();
    // This comes before the name is looked at, so even an unknown unit or a refused dialog leaves
    // the selection cleared.
    page->ClearSelection();
    // Called after a dialog returns. The branches for FLLCAMPS, ALINEA and ZQ7LPROI leave without
    // it, and an exception skips it too.
    auto done = [&] { page->Relayout(); };
    if (Unit == "MODIGRUP") {
        RunGroupDialog(r, &Window);
        return done();
    }
    if (Unit == "SECOPC") {
        RunSectionOptions(r, &Window);
        return done();
    }
    if (Unit == "INFOOPS") {
        RunPageSetup(r, &Window);
        // The page setup also needs the window's page frame brought up to date, ahead of the
        // relayout.
        Window.UpdatePageFrame();
        return done();
    }
    if (Unit == "FPSECCIO") {
        // Opened by name there is no clicked section to go by, so the section numbered Detall is
        // used, with no new size proposed.
        RunSectionProperties(*r.Section(r.Detall), false, &Window);
        return done();
    }
    if (Unit == "WizCol") {
        TWizColF wizard(r, &Window);
        wizard.exec();
        return done();
    }
    if (Unit == "DCONFIG2") {
        RunOrderDialog(r, &Window);
        return done();
    }
    if (Unit == "DCONFIGU") {
        // A program's listing request brings its own tables.
        if (IsEmbeddedDesign()) throw Exception("The data files of a program's listing are the program's own");
        RunDataFilesDialog(r, &Window);
        return done();
    }
    if (Unit == "FLLCAMPS") {
        PickExpressionField(*r.Evaluator(), "", true, &Window);
        return;
    }
    if (Unit == "MODIREIX") {
        Window.ShowGridDialog();
        return done();
    }
    if (Unit == "ALINEA") {
        // The alignment tool stays beside the designer, as its button shows it.
        QWidget* tool = Window.AlignmentWindow();
        tool->show();
        tool->raise();
        return;
    }
    if (Unit == "ZQ7LPROI") {
        // The main table's filter as the preview asks it.
        std::string filter;
        // The pieces of the filter are joined with nothing between them. Without a definition for
        // the main table the filter stays empty.
        if (TAliasDef* def = r.AliasDef(r.NomTaulaPrincipal))
            for (int i = 0; i < def->Filtre.Count(); ++i) filter += def->Filtre.Get(i);
        TZQ7PregInterrogant prompts(filter, AliasFieldLookup(*r.Aliases()));
        // The questions are counted first, so a filter without any gets a message instead of a
        // form with nothing to ask.
        if (prompts.Count() == 0) {
            QMessageBox::information(&Window, QStringLiteral("Filtro"),
                                     QString::fromUtf8("El filtro del informe no tiene preguntas (?)."));
            return;
        }
        // The form is installed before the asking, since the call below receives no window to show
        // its questions in.
        InstallFilterPromptForm();
        AskFilterPlaceholders(filter, AliasFieldLookup(*r.Aliases()), *r.Evaluator());
        return;
    }
    // The element dialogs open on the first element of their kind, as its
    // double click does.
    static const std::pair<const char*, const char*> elements[] = {
        {"FPROPEAN", "barcode"}, {"FPROPIMA", "image"}, {"FPROPDIB", "drawing"}};
    for (const auto& [unit, what] : elements) {
        if (Unit != unit) continue;
        TNouElement* first = nullptr;
        // Both loops stop as soon as one element is found, so the first one in section order, then
        // in control order, wins.
        for (int i = 0; i < r.SectionCount() && !first; ++i) {
            TPlanaDisseny* s = r.Section(i);
            for (int c = 0; c < s->ControlCount() && !first; ++c) {
                // A control that is not a TNouElement gives null here, and the casts below turn
                // null into null, so it is passed over.
                auto* e = dynamic_cast<TNouElement*>(s->Controls(c));
                const bool kind = Unit == "FPROPEAN"   ? dynamic_cast<TCodiBarresEAN*>(e) != nullptr
                                  : Unit == "FPROPIMA" ? dynamic_cast<TNouImage*>(e) != nullptr
                                                       : dynamic_cast<TNouShape*>(e) != nullptr;
                if (kind) first = e;
            }
        }
        if (!first) throw Exception(std::string("The listing has no ") + what + " element");
        first->ShowProperties(first);
        return done();
    }
    std::string known;
    // The separator is left out while the text is empty, giving "DCONFIGU, DCONFIG2, SECOPC" and
    // so on.
    for (const std::string& u : DesignerDialogUnits()) known += (known.empty() ? "" : ", ") + u;
    throw Exception("The designer has no dialog " + Unit + " (it has " + known + ")");
}
