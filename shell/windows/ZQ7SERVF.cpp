#include "shell/windows/ZQ7SERVF.h"

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7INSTL.h"
#include "shell/ZQ7UPDAT.h"
#include "shell/ZQ7TOOLS.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7USUAR.h"
#include "shell/windows/ZQ7HELP3F.h"
#include "platform/ui/windows/MdiHost.h"

namespace {

const char* const kSite = "https://www.korvana.es/";
const char* const kSiteCat = "https://www.korvana.cat/";
const char* const kSupport = "asistencia@korvana.es";
const char* const kSupport48 = "asistencia48h@korvana.es";
const char* const kSuggestions = "sugerencias@korvana.es";
const char* const kContact = "info@korvana.es";

std::string Txt(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

TLabel* label(TForm* Form, const std::string& Caption, int X, int Y, int W, bool Link = false, bool Bold = false) {
    auto* l = new TLabel(Form);
    l->SetParent(Form);
    l->SetCaption(Caption);
    l->SetBounds(X, Y, W, 18);
    TFont f = l->Font();
    if (Link) {
        f.Color = 0xEA7500;
        f.Style |= fsUnderline;
        l->SetCursor(crHandPoint);
    }
    if (Bold) f.Style |= fsBold;
    l->SetFont(f);
    return l;
}

std::string urlEncode(const std::string& Text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : AnsiToUtf8(Text)) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
        else out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

void mailTo(const std::string& Box, const std::string& Subject) {
    OpenInBrowser("mailto:" + std::string(Box) + "?subject=" + urlEncode(Subject));
}

}  // namespace

TZQ7SERVF::TZQ7SERVF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7SERVF");
    Tag = 11225;
    HelpContext = 19030;
    KeyPreview = true;
    const TZQ7GLOB& g = *ZQ7GLOB;
    SetCaption(Txt(11225, " Servicios y Herramientas"));
    LanguageFolder = g.LanguageNumber == 2 ? "/cat/" : "/esp/";
    ProductPart = g.ProgramName == "TASKOREP" ? "TASKORE" : g.ProgramName;
    const std::string site = std::string(kSite).substr(0, std::string(kSite).size() - 1) + LanguageFolder;
    label(this, Txt(11126, "Servicios a Clientes"), 20, 16, 300, false, true);
    label(this, Txt(11209, "Herramientas"), 360, 16, 300, false, true);
    struct TLink {
        int Tag;
        const char* Caption;
        const char* Description;
        std::function<void()> Click;
    };
    const std::string program = g.ProgramName;
    const TLink customers[] = {
        {11128, "Asistencia Personalizada", "Un t\xE9" "cnico se conecta a su ordenador.",
         [] { RemoteAssistance(); }},
        {11270, "Asistencia", "Consultas al servicio de asistencia.", [] { mailTo(kSupport, Txt(11217, "Consulta")); }},
        {11212, "Asistencia 48 Horas", "Respuesta en 48 horas.", [] { mailTo(kSupport48, Txt(11217, "Consulta")); }},
        {11211, "Sugerencias", "Ideas para mejorar el programa.",
         [] { mailTo(kSuggestions, Txt(11216, "Sugerencia")); }},
        {11204, "Seminarios On-Line", "Seminarios gratuitos en directo.",
         [site] { OpenInBrowser(site + "seminarios_gratuitos_korvana_online.php"); }},
        {11205, "Audiovisuales Seminarios", "Grabaciones de los seminarios.",
         [site] { OpenInBrowser(site + "audiovisuales_seminarios_web.html"); }},
        {11206, "Tutoriales/Asistentes", "Gu\xED" "as paso a paso.",
         [site, this] { OpenInBrowser(site + "tutoriales_asistentes_" + ProductPart + ".php"); }},
        {11218, "Preguntas frecuentes-FAQs", "Respuestas a las dudas m\xE1" "s habituales.",
         [site, this] { OpenInBrowser(site + "preguntas_frecuentes_faqs_" + ProductPart + ".php"); }},
        {11129, "Audiovisuales", "Primeros pasos con el programa.",
         [site, this] { OpenInBrowser(site + "audiovisuales_primeros_pasos_" + ProductPart + ".php"); }},
    };
    const TLink tools[] = {
        {11127, "Actualizar el Programa", "Instala la \xFAltima versi\xF3n.", [this] {
             StartUpdater(true);
             Close();
         }},
        {11210, "Informaci\xF3n del Programa", "Versi\xF3n y datos de contacto.", [] { ShowAboutWindow(); }},
        {11122, "P\xE1gina Korvana", "La web del fabricante.",
         [] { OpenInBrowser(ZQ7GLOB->LanguageNumber == 2 ? kSiteCat : kSite); }},
        {11175, "Noticias", "Novedades y boletines.",
         [site] { OpenInBrowser(site + "noticias_boletines_korvana_flash.html"); }},
        {11208, "Desinstalaci\xF3n Programa", "Quita el programa del ordenador.",
         [this] { LDesinstalarClick(); }},
    };
    const bool remote = OperationAccess(10263) == 3;
    int y = 44;
    for (const TLink& l : customers) {
        TLabel* link = label(this, Txt(l.Tag, l.Caption), 20, y, 200, true);
        link->Tag = l.Tag;
        auto click = l.Click;
        link->OnClick = [click](TObject*) { click(); };
        if (l.Tag == 11128) link->SetEnabled(remote);
        label(this, l.Description, 30, y + 17, 310);
        y += 38;
    }
    y = 44;
    for (const TLink& l : tools) {
        TLabel* link = label(this, Txt(l.Tag, l.Caption) + (l.Tag == 11210 || l.Tag == 11208 ? " " + program : ""), 360, y,
                             260, true);
        link->Tag = l.Tag;
        auto click = l.Click;
        link->OnClick = [click](TObject*) { click(); };
        TLabel* description = label(this, l.Description, 370, y + 17, 300);
        // The update and the uninstall need the program's installer and full rights.
        bool enabled = true;
        if (l.Tag == 11127) enabled = !g.UpdaterFileName.empty() && OperationAccess(10262) == 3 && YearEditionCurrent();
        if (l.Tag == 11208) enabled = !g.UpdaterFileName.empty() && OperationAccess(10260) == 3 && !g.IsYearEdition();
        link->SetEnabled(enabled);
        description->SetEnabled(enabled);
        y += 38;
    }
    // The automatic update search: set only by a user with full rights on it,
    // in a program that has an installer and is of a current exercise.
    const TZQ7UpdateSearch s = LoadProgramUpdateSettings();
    const bool settable = !g.UpdaterFileName.empty() && OperationAccess(10262) == 3 && YearEditionCurrent();
    y = 44 + 5 * 38 + 10;
    TLabel* title = label(this, Txt(11177, "B\xFAsqueda autom\xE1tica de actualizaciones"), 360, y, 300, false, true);
    BuscarActAuto = new TZQ7CheckBox(this);
    BuscarActAuto->SetName("BuscarActAuto");
    BuscarActAuto->SetParent(this);
    BuscarActAuto->SetCaption(Txt(11178, "Buscar cada"));
    BuscarActAuto->SetBounds(360, y + 24, 120, 22);
    BuscarActAuto->SetChecked(s.Enabled);
    BuscarActAuto->SetTabOrder(0);
    Dias = new TZQ7Edit(this);
    Dias->SetName("Dias");
    Dias->SetParent(this);
    Dias->SetBounds(484, y + 24, 44, 22);
    Dias->SetMaxLength(3);
    Dias->SetText(std::to_string(s.Interval));
    Dias->SetTabOrder(1);
    TLabel* days = label(this, "d\xED" "as", 534, y + 27, 40);
    FechaBusqueda = label(this,
                          Txt(11228, "\xDAltima b\xFAsqueda:") + " " +
                              (s.LastSearchValid ? DateToText(s.LastSearch) : std::string("-")),
                          360, y + 52, 300);
    BuscarActAuto->SetEnabled(settable);
    for (TLabel* l : {title, days, FechaBusqueda}) l->SetEnabled(settable);
    BuscarActAutoInactiu = label(this, "(no disponible)", 580, y + 27, 100);
    BuscarActAutoInactiu->SetName("BuscarActAutoInactiu");
    BuscarActAutoInactiu->SetVisible(!settable);
    BuscarActAuto->OnCheckedChanged = [this](TObject*) { Dias->SetEnabled(BuscarActAuto->Checked() && BuscarActAuto->Enabled()); };
    Dias->SetEnabled(BuscarActAuto->Checked() && BuscarActAuto->Enabled());
    BotoESC = new TZQ7BotoSalir(this);
    BotoESC->SetName("BotoESC");
    BotoESC->SetParent(this);
    BotoESC->Tag = 166;
    BotoESC->SetBounds(640 - 50, 44 + 9 * 38 + 10, 34, 34);
    BotoESC->SetTabOrder(2);
    BotoESC->OnClick = [this](TObject*) { Close(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_ESCAPE) {
            Key = 0;
            Close();
        }
    };
    OnCloseQuery = [this](TObject*, bool& CanClose) {
        if (Dias->Enabled() && !DiasValida(Trim(Dias->Text())) && !Trim(Dias->Text()).empty()) {
            ShowMessageBox("El intervalo debe estar entre 5 y 365 d\xED" "as.", dkWarning, dbOK, 0, Caption());
            CanClose = false;
        }
    };
    SetBounds(100, 60, 660, 44 + 10 * 38 + 20);
}

TZQ7SERVF::~TZQ7SERVF() = default;

namespace {
// The uninstaller's products: the program's name and the codes the
// uninstaller takes for it.
const char* const kUninstallProducts[] = {
    "VELMORA VL VLH",   "LUMERA LU LUH",   "KIRVOS KI KIH",   "NORBELA NB NBH",  "MUNDAR MU MUH",   "DRAVONE DR DRH",
    "VASTILON VA VAH",  "ROSTEL RO ROH",   "TASKOREP HJ HJH", "PALOSKI PA PAH",  "MAVREL MA MAH",   "FOLVIN FO FOH",
};
}  // namespace

std::string UninstallerEntry(const std::string& ProgramName) {
    const std::string name = UpperCase(Trim(ProgramName));
    for (const char* e : kUninstallProducts) {
        const std::string entry = e;
        if (entry.substr(0, entry.find(' ')) == name) return entry;
    }
    return "";
}

void TZQ7SERVF::LDesinstalarClick() {
    if (ShowMessageBox(Txt(11272, "\xBF" "Desea desinstalar el programa de este ordenador?"), dkWarning, dbYes | dbNo, 0,
                       Caption()) != mrYes)
        return;
    const std::string entry = UninstallerEntry(ZQ7GLOB->ProgramName);
    if (entry.empty()) return;
    std::vector<std::string> args;
    for (size_t p = 0; p < entry.size();) {
        const size_t q = std::min(entry.find(' ', p), entry.size());
        if (q > p) args.push_back(entry.substr(p, q - p));
        p = q + 1;
    }
    args.push_back(ZQ7GLOB->ProgramFolder);
    // The program ends for the uninstaller only when it did start.
    if (!StartMakerTool(TMakerTool::Uninstaller, args, Caption())) return;
    ProgramEnding = true;
    for (auto& marker : ZQ7GLOB->SessionMarkerTables) DeleteSessionMarker(marker);
    TerminateSelf();
}

bool TZQ7SERVF::DiasValida(const std::string& Text) {
    if (Trim(Text).empty()) return false;
    const int v = ValInt(Text);
    return v >= 5 && v <= 365;
}

void TZQ7SERVF::SaveUpdateSettings() {
    TZQ7UpdateSearch s = LoadProgramUpdateSettings();
    s.Enabled = BuscarActAuto->Checked();
    s.Interval = ValInt(Dias->Text());
    if (s.Interval == 0) s.Interval = 7;
    if (!SaveProgramUpdateSettings(s))
        ShowMessageBox("No se han podido guardar los ajustes de la b\xFAsqueda de actualizaciones.", dkWarning, dbOK, 0,
                       Caption());
}

TZQ7ACERF::TZQ7ACERF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7ACERF");
    Tag = 11125;
    HelpContext = 19040;
    KeyPreview = true;
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    const TZQ7GLOB& g = *ZQ7GLOB;
    SetCaption(Txt(11125, " Informaci\xF3n del Programa"));
    label(this, g.ProgramCode == "HJ" ? std::string("TASKORE") : g.ProgramName, 24, 20, 300, false, true);
    const std::string version = (g.VersionText2.empty() ? g.ProgramVersion : g.VersionText2);
    std::string shown = Trim(version);
    if (!g.VersionDate.empty()) shown += (shown.empty() ? "" : " - ") + g.VersionDate;
    label(this, Txt(11120, "Versi\xF3n") + ": " + shown, 24, 48, 300);
    label(this, "Korvana Software", 24, 84, 300, false, true);
    label(this, "E-mail:", 24, 108, 60);
    TLabel* mail = label(this, kContact, 84, 108, 240, true);
    mail->OnClick = [](TObject*) { mailTo(kContact, ""); };
    TLabel* web = label(this, g.LanguageNumber == 2 ? kSiteCat : kSite, 24, 132, 300, true);
    web->OnClick = [](TObject*) { OpenInBrowser(ZQ7GLOB->LanguageNumber == 2 ? kSiteCat : kSite); };
    auto* esc = new TZQ7BotoSalir(this);
    esc->SetName("BotoESC");
    esc->SetParent(this);
    esc->Tag = 166;
    esc->SetBounds(290, 160, 34, 34);
    esc->OnClick = [this](TObject*) { ModalResult = mrCancel; };
    SetBounds(0, 0, 340, 210);
}

void ShowServicesWindow() {
    // Opened again from the menu while open: the open one comes forward.
    static TForm* open = nullptr;
    if (open) {
        open->Show();
        return;
    }
    TZQ7SERVF w(nullptr);
    open = &w;
    struct Closed {
        ~Closed() { open = nullptr; }
    } closed;
    // Inside the main window when there is one.
    if (MDIChildHost) w.FormStyle = fsMDIChild;
    w.Show();
    while (w.Visible() && !Application->Terminated()) Application->HandleMessage();
    w.SaveUpdateSettings();
}

void ShowAboutWindow() {
    TZQ7ACERF w(nullptr);
    w.ShowModal();
}
