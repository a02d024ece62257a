/*
 * Lists the companies found in the data folder. InstallAvailableCompaniesWindow sets the hook that
 * opens the window modally; the window picks the order and hands the print bar two callbacks. The
 * first, AddAvailableCompanies, fills the temporary table ZQEMPL and sees that the company table
 * has an alias; the second, PositionCompanyTable, steps the report and points that alias at the
 * current record's company. The two meet through the alias names, so ZQEMPL and the company
 * table's name must stay the same in both.
 */
#include "listing/windows/ZQ7EMPL2.h"

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/INFORME3.h"
#include "platform/rtl/SysUtils.h"
#include "printing/TaulesTemporals.h"
#include "printing/windows/ZQ7BOTIM.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// HQ and HJ differ from the other programs twice: AddAvailableCompanies lists their companies from
// WBINI, and PositionCompanyTable leaves the company table alone.
bool hqhj() {
    const std::string p = UpperCase(ZQ7GLOB->ProgramCode);
    return p == "HQ" || p == "HJ";
}

std::string companyTableName() { return ZQ7GLOB->Fitxers[17].Name; }

// Names compare without regard to case; -1 means that no alias has the name.
int aliasIndex(TLlistaAliases& Aliases, const std::string& Name) {
    for (int i = 0; i < Aliases.Count(); ++i)
        if (SameText(Aliases.GetItem(i).Name, Name)) return i;
    return -1;
}


}  // namespace

std::string AvailableCompaniesListingName() {
    const std::string p = UpperCase(ZQ7GLOB->ProgramName);
    if (p == "LUMERA") return "YRCOML";
    if (p == "VELMORA" || p == "DRAVONE") return "ZQ7EJEL";
    return "ZQ7EMPL";
}

int AddAvailableCompanies(TInforme& Report, TLlistaAliases& Aliases, const std::string& Order) {
    try {
        auto& g = *ZQ7GLOB;
        DefineMemVariable(*Report.Evaluator(), "PROGRAMA", TValor(UpperCase(g.ProgramName)));
        const std::vector<ZQ7EstrucCamp> fields = {
            {"NUM_LANG", 3, 5, 0}, {"P_NUM", 1, 3, 0}, {"P_NOMBRE", 1, 30, 0}, {"P_ANO", 1, 4, 0}};
        TZQ7TaulaAmbTemporal* table = nullptr;
        if (CreateExclusiveTemporaryTable(table, "ZQEMPL", &Aliases, fields)) {
            const auto list = ListCompaniesOfFolder(g.DataFolder, hqhj() ? "WBINI" : companyTableName(), false);
            table->Append();
            table->FieldByName("NUM_LANG")->SetAsInteger(480);
            table->Post();
            for (int i = 0; i < list->Count(); ++i) {
                // An entry is one string with its fields at fixed offsets. substr throws when the
                // entry is shorter than a start offset, and the catch below turns that into result
                // 1; an entry that merely ends early gives a shorter field.
                const std::string e = (*list)[i];
                table->Append();
                table->FieldByName("P_NUM")->SetAsString(e.substr(kCompanyEntryNumber, 3));
                table->FieldByName("P_NOMBRE")->SetAsString(e.substr(kCompanyEntryName, 30));
                table->FieldByName("P_ANO")->SetAsString(e.substr(kCompanyEntryExercise, 4));
                table->Post();
            }
            ReopenTableShared(table);
            table->First();
            const int at = aliasIndex(Aliases, "ZQEMPL");
            if (at >= 0) Aliases.GetItem(at).Visible = true;
        }
        if (Order == "1") table->OpenTemporaryIndex("P_NOMBRE", 0);
        table->First();
        const std::string name = companyTableName();
        // The alias is added only when neither the listing's list nor the report's own, which may
        // be null, has the name already.
        if (!name.empty() && aliasIndex(Aliases, name) < 0 && !(Report.Aliases() && aliasIndex(*Report.Aliases(), name) >= 0)) {
            // Owned by the listing: it goes with the report.
            auto* companies = new TZQ7Taula(&Report);
            Aliases.AddAlias(name, companies, false);
        }
        Report.SetExternalAliases(&Aliases);
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

bool PositionCompanyTable(TInforme& Report, TLlistaAliases& Aliases, TOperacioNext Mode) {
    // The step comes first, because P_NUM below must be that of the record just reached; its
    // result is returned whatever happens to the company table.
    const bool result = Report.Salt(Mode);
    if (hqhj()) return result;
    const std::string name = companyTableName();
    auto* companies = dynamic_cast<TZQ7Taula*>(Aliases.FindTable(name));
    auto* list = dynamic_cast<TZQ7Taula*>(Aliases.FindTable("ZQEMPL"));
    if (!companies || !list || !list->Active()) return result;
    try {
        // The table is closed before its name changes. The file name joins the company table's
        // name, the normalized code and the extension: with the name EMP and the code 07 it is
        // EMP07.DBF.
        companies->Close();
        companies->SetTableName(name + NormalizeTwoDigitCode(list->FieldByName("P_NUM")->AsString()) + ".DBF");
        companies->SetSubdir(ZQ7GLOB->DataFolder);
        TZQ7Taula* t = companies;
        OpenTableByNumber(t, 1001);
    } catch (const std::exception&) {
        // The alias stays closed for this record.
    }
    return result;
}

TZQ7Empl2F::TZQ7Empl2F(TComponent* Owner) : TTZQ7LISR(Owner) {
    SetName("ZQ7Empl2F");
    HelpContext = 385;
    SetCaption(CaptionTextOr(580, "Utilidades"));
    Titol->SetCaption(CaptionTextOr(440, "Lista de Empresas Disponibles"));
    TFont f = Titol->Font();
    f.Color = 0x00EA7500;
    Titol->SetFont(f);
    Panell->SetBounds(Panell->Left(), Panell->Top(), Panell->Width(), 150);
    MarcOrden = new TZQ7Marc(this);
    MarcOrden->SetParent(Panell);
    MarcOrden->SetBounds(3, 50, VistaStyleActive() ? 502 : 503, 90);
    MarcOrden->SetCaption(CaptionTextOr(415, "Orden"));
    MarcOrden->SetFrameColor(0x00EA7500);
    MarcOrden->SetFrameHighlightColor(0x00FFEAD5);
    orden = new TZQ7RadioGroup(this);
    orden->SetParent(Panell);
    orden->SetBounds(16, 66, 476, 64);
    orden->SetCaption(CaptionTextOr(415, "Orden"));
    // the radio group's items are the texts after its own
    orden->Items = {CaptionTextOr(416, "Por &N\xFAmeros"), CaptionTextOr(417, "Por Nom&bres")};
    orden->Columns = 2;
    orden->SetAmagaMarc(true);
    orden->SetItemIndex(0);
    Botons->SetMostraBotoPtsEuro(false);
    FormCreate();
    Botons->SetActivaBotoFaxEMail(false);
    Botons->BotoMembret->SetEnabled(false);
    Botons->ZQ7BotoF2->SetEnabled(false);
    Botons->OnIdentificaLListat = [this](TObject*) { BotonsIdentificaLListat(); };
    // base takes the handler OnShow held before this assignment, so the inherited one still runs,
    // after FormShow has set the radio group.
    OnShow = [this, base = OnShow](TObject* Sender) {
        FormShow();
        if (base) base(Sender);
    };
}

void TZQ7Empl2F::FormShow() { orden->SetItemIndex(Order > 1 ? 1 : Order); }

void TZQ7Empl2F::BotonsIdentificaLListat() {
    // With the radio group hidden, the caller's Order stands.
    if (orden->Visible()) Order = orden->ItemIndex();
    const std::string order = IntToStr(Order);
    // The first callback holds its own copy of order, and neither touches the window.
    // AddAvailableCompanies returns 0 on success, so that callback returns true on failure.
    Botons->PrintListing(
        AvailableCompaniesListingName(), 440, {}, {}, {order},
        [order](TInforme3& Runner) {
            return AddAvailableCompanies(Runner.GetReport(), *Runner.LListaAliases(), order) != 0;
        },
        nullptr,
        [](TInforme3& Runner, TOperacioNext Mode) {
            return PositionCompanyTable(Runner.GetReport(), *Runner.LListaAliases(), Mode);
        });
}

void InstallAvailableCompaniesWindow() {
    ShowAvailableCompaniesWindow = [](int Order) {
        TZQ7Empl2F window(Application);
        // Order must be set before ShowModal, since FormShow reads it; the window lives on the
        // stack until ShowModal returns.
        window.Order = Order;
        PlaceFormStandard(&window);
        window.ShowModal();
    };
}
