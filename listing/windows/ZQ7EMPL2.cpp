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
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string txtOr(int Number, const std::string& Default) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    const std::string t = idioma ? idioma->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

bool hqhj() {
    const std::string p = UpperCase(ZQ7GLOB->ProgramCode);
    return p == "HQ" || p == "HJ";
}

std::string companyTableName() { return ZQ7GLOB->Fitxers[17].Name; }

int aliasIndex(TLlistaAliases& Aliases, const std::string& Name) {
    for (int i = 0; i < Aliases.Count(); ++i)
        if (SameText(Aliases.GetItem(i).Name, Name)) return i;
    return -1;
}

template <class T>
T* place(TForm* Form, int Left, int Top, int Width, int Height) {
    auto* c = new T(Form);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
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
    const bool result = Report.Salt(Mode);
    if (hqhj()) return result;
    const std::string name = companyTableName();
    auto* companies = dynamic_cast<TZQ7Taula*>(Aliases.FindTable(name));
    auto* list = dynamic_cast<TZQ7Taula*>(Aliases.FindTable("ZQEMPL"));
    if (!companies || !list || !list->Active()) return result;
    try {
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

TZQ7Empl2F::TZQ7Empl2F(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7Empl2F");
    BorderStyle = bsSingle;
    HelpContext = 385;
    SetCaption(txtOr(580, "Empresas"));
    SetBounds(0, 0, 556, 259);
    Titol = place<TZQ7EtiquetaText>(this, 25, 14, 506, 26);
    Titol->Alignment = taCenter;
    Titol->TextColor = 0x00EA7500;
    Titol->SetCaption(txtOr(440, "Lista de Empresas Disponibles"));
    MarcOrden = place<TZQ7Marc>(this, 27, 60, VistaStyleActive() ? 502 : 503, 110);
    MarcOrden->SetCaption(txtOr(415, "Orden"));
    MarcOrden->SetFrameColor(0x00EA7500);
    MarcOrden->SetFrameHighlightColor(0x00FFEAD5);
    orden = place<TZQ7RadioGroup>(this, 40, 78, 476, 80);
    orden->SetCaption(txtOr(415, " Nivel "));
    orden->Items = {"Por &Numeros", "Por Nom&bres"};
    orden->Columns = 2;
    orden->SetAmagaMarc(true);
    orden->SetItemIndex(0);
    // The listing request's own print bar is not part of this window: one
    // print button runs the listing, the exit button closes.
    Imprimir = place<TZQ7BotoImprimir>(this, 480, 212, 34, 34);
    Sortir = place<TZQ7BotoSalir>(this, 516, 212, 34, 34);
    Imprimir->OnClick = [this](TObject*) { BotonsIdentificaLListat(); };
    OnShow = [this](TObject*) { FormShow(); };
}

void TZQ7Empl2F::FormShow() { orden->SetItemIndex(Order > 1 ? 1 : Order); }

void TZQ7Empl2F::BotonsIdentificaLListat() {
    if (orden->Visible()) Order = orden->ItemIndex();
    TLlistaAliases aliases;
    TInforme3 runner(nullptr);
    runner.SetLListaAliases(&aliases);
    struct Release {
        TLlistaAliases& a;
        ~Release() { ReleaseJobTemporaryTables(a); }
    } release{aliases};
    runner.Titol = txtOr(440, "Lista de Empresas Disponibles");
    LoadListingByName(runner, AvailableCompaniesListingName());
    TInforme& report = runner.GetReport();
    if (AddAvailableCompanies(report, aliases, std::to_string(Order)) != 0) return;
    runner.SetOnNext([&aliases](TInforme& r, TOperacioNext m) { return PositionCompanyTable(r, aliases, m); });
    runner.Preview = false;
    runner.ShowPrintDialog = PrintDialogRequested;
    TUserPrinterScope printer;
    runner.Execute();
}

void InstallAvailableCompaniesWindow() {
    ShowAvailableCompaniesWindow = [](int Order) {
        TZQ7Empl2F window(Application);
        window.Order = Order;
        PlaceFormStandard(&window);
        window.ShowModal();
    };
}
