// listing/windows/DesignerDialogs.cpp
#include "listing/windows/DesignerDialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/FilterPrompts.h"

#include "listing/CINFORME.h"
#include "listing/PLANAD.h"
#include "listing/SectionDialogs.h"
#include "listing/windows/FInforme.h"
#include "listing/windows/FLLCAMPS.h"
#include "listing/windows/INFOOPS.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/MODIGRUP.h"
#include "listing/windows/SECOPC.h"
#include "listing/windows/ZQ7LPROI.h"
#include "platform/rtl/Exceptions.h"

const std::vector<TDesignerDialogButton>& DesignerDialogButtons() {
    static const std::vector<TDesignerDialogButton> buttons = {
        {"BDefinirPagina", "Página", "INFOOPS"},
        {"BActivacionBandas", "Bandas", "SECOPC"},
        {"BOrden", "Orden", "DCONFIG2"},
        {"BGrupos", "Grupos", "MODIGRUP"},
        {"BotoWizardColumna", "Columna", "WizCol"},
    };
    return buttons;
}

void InstallDesignerDialogs() {
    ListingSectionPropertiesDialog = [](TPlanaDisseny& Section, bool ProposeNewSize) {
        return RunSectionProperties(Section, ProposeNewSize, QApplication::activeWindow());
    };
}

void OpenDesignerDialog(TFInforme& Window, const std::string& Unit) {
    InstallDesignerDialogs();
    TInforme& r = *Window.Report();
    TListingDesigner* page = Window.Designer();
    page->ClearSelection();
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
        Window.UpdatePageFrame();
        return done();
    }
    if (Unit == "FPSECCIO") {
        RunSectionProperties(*r.Section(r.Detall), false, &Window);
        return done();
    }
    if (Unit == "WizCol") {
        TWizColF wizard(r, &Window);
        wizard.exec();
        return done();
    }
    if (Unit == "FLLCAMPS") {
        PickExpressionField(*r.Evaluator(), "", true, &Window);
        return;
    }
    if (Unit == "ZQ7LPROI") {
        // The main table's filter as the preview asks it.
        std::string filter;
        if (TAliasDef* def = r.AliasDef(r.NomTaulaPrincipal))
            for (int i = 0; i < def->Filtre.Count(); ++i) filter += def->Filtre.Get(i);
        TZQ7PregInterrogant prompts(filter, AliasFieldLookup(*r.Aliases()));
        if (prompts.Count() == 0) {
            QMessageBox::information(&Window, QStringLiteral("Filtro"),
                                     QString::fromUtf8("El filtro del informe no tiene preguntas (?)."));
            return;
        }
        InstallFilterPromptForm();
        AskFilterPlaceholders(filter, AliasFieldLookup(*r.Aliases()), *r.Evaluator());
        return;
    }
    static const std::pair<const char*, const char*> unbuilt[] = {
        {"DCONFIGU", "The data-file definition dialog"},
        {"DCONFIG2", "The listing order and selection dialog"},
        {"FPROPEAN", "The barcode property dialog"},
        {"FPROPIMA", "The image property dialog"},
        {"FPROPDIB", "The drawing property dialog"},
    };
    for (const auto& [unit, what] : unbuilt)
        if (Unit == unit) throw Exception(std::string(what) + " (" + unit + ") is not built");
    throw Exception("The designer has no dialog " + Unit);
}
