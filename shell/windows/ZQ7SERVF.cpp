/*
 * Builds the services and tools window and the program's information window. In the first, two
 * tables of links become pairs of labels through one helper, and their texts are kept in texts_ so
 * that a language change can write them again. The settings of the automatic update search are
 * loaded by the constructor, checked when the window is asked to close and saved by the
 * destructor. ShowServicesWindow handles messages until its window is hidden, while the
 * information window is modal and can also be opened from a link of the first.
 */
#include "shell/windows/ZQ7SERVF.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "core/zq7Idiom.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/MdiHost.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7ACT.h"
#include "shell/ZQ7INSTL.h"
#include "shell/ZQ7TOOLS.h"
#include "shell/ZQ7UPDAT.h"
#include "shell/ZQ7USUAR.h"
#include "shell/windows/ZQ7HELP3F.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// The left edge of the tool links (15 pixels inside their frame).
constexpr int kTools = 363;

// Must end in a slash: the constructor cuts the last character before it adds the language folder.
const char* const kSite = "https://www.korvana.es/";
const char* const kSiteCat = "https://www.korvana.cat/";
const char* const kSupport = "asistencia@korvana.es";
const char* const kSupport48 = "asistencia48h@korvana.es";
const char* const kSuggestions = "sugerencias@korvana.es";
const char* const kContact = "info@korvana.es";
const char* const kContactCat = "info@korvana.cat";
const char* const kFacebook = "https://www.facebook.com/korvana";
const char* const kIntranet = "https://telvora.korvana.es/";
const char* const kIntranetCat = "https://telvora.korvana.es/index_cat.html";

// Looks the text up in the language loaded at the moment of the call, so calling it again after a
// language change gives the new text. Without a language, or with no text under that number, the
// default is used.
std::string Txt(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

// Link gives only the look: colour, underline and hand cursor. The caller has to set OnClick.
TLabel* label(TForm* Form, const std::string& Caption, int X, int Y, int W, bool Link = false, bool Bold = false) {
    auto* l = new TLabel(Form);
    l->SetParent(Form);
    l->SetCaption(Caption);
    l->SetBounds(X, Y, W, 18);
    // The changes are made on a copy, so the label keeps its old font until SetFont.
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

TZQ7Marc* frame(TForm* Form, const char* Name, int X, int Y, int W, int H) {
    auto* m = new TZQ7Marc(Form);
    m->SetName(Name);
    m->SetParent(Form);
    m->SetBounds(X, Y, W, H);
    m->SetFrameColor(0xEA7500);
    m->SetFrameHighlightColor(0xFFEAD5);
    return m;
}

// A title on a frame's line is as wide as its text.
void fitWidth(TLabel* Label) {
    // Measures with the label's present font, so bold must be set before this is called. The 4
    // pixels are a margin.
    const QFontMetrics metrics(Label->Handle()->font());
    Label->SetBounds(Label->Left(), Label->Top(), metrics.horizontalAdvance(ToQString(Label->Caption())) + 4,
                     Label->Height());
}

// The program's own mail window, addressed to Box, the focus on the message.
void mailTo(const std::string& Box, const std::string& Subject) {
    // The mail window is modal and lives on the stack, so this returns when the user has finished
    // with it. Its controls are tested for null before use.
    TZQ7MAILTF w;
    w.SetEMailAddress(Box);
    if (w.Asunto) w.Asunto->setText(ToQString(Subject));
    if (w.CorreuFax) w.CorreuFax->hide();
    QTextEdit* body = w.RTFEdit;
    // Queued, so that the focus is set once exec is running its event loop; set directly, it would
    // come before the dialog is shown. Passing body as the context drops the call if the control
    // is gone by then.
    if (body) QTimer::singleShot(0, body, [body] { body->setFocus(); });
    w.exec();
}

}  // namespace

// The order of the steps counts: frames, titles, links, the update search below the tools, then
// the handlers, and FormResize at the end because it places controls made all along the way.
TZQ7SERVF::TZQ7SERVF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7SERVF");
    Tag = 11225;
    HelpContext = 19030;
    KeyPreview = true;
    const TZQ7GLOB& g = *ZQ7GLOB;
    SetCaption(Txt(11225, " Servicios y Herramientas"));
    LanguageFolder = g.LanguageNumber == 2 ? "/cat/" : "/esp/";
    // The web pages for TASKOREP use the shorter name, as in "tutoriales_asistentes_TASKORE.php";
    // other programs use their own name.
    ProductPart = g.ProgramName == "TASKOREP" ? "TASKORE" : g.ProgramName;
    // LanguageFolder begins with a slash, so the one at the end of kSite is cut: "site/" and
    // "/cat/" give "site/cat/".
    const std::string site = std::string(kSite).substr(0, std::string(kSite).size() - 1) + LanguageFolder;
    // The frames first: the links and their titles lie over them.
    MarcServeisClientsKRV = frame(this, "MarcServeisClientsKRV", 8, 16, 340, 378);
    // The 7 is the number of entries in tools, at 38 pixels a row: 7 * 38 + 36 = 302, so the frame
    // ends at 46 + 302 = 348. A new tool needs a larger number here.
    MarcEinesiUtilitats = frame(this, "MarcEinesiUtilitats", 0, 46, 290, 7 * 38 + 36);
    TLabel* customersTitle = label(this, Txt(11126, "Servicios a Clientes"), 20, 16, 300, false, true);
    customersTitle->SetName("LServeisClientsKRV");
    TLabel* toolsTitle = label(this, Txt(11209, "Herramientas"), 0, 46, 300, false, true);
    toolsTitle->SetName("LEinesiUtilitats");
    // The titles sit on the frame's line; being opaque, they keep the line from running through
    // the text.
    for (TLabel* l : {customersTitle, toolsTitle}) l->Transparent = false;
    Servicios = label(this, TrimBoth(Caption()), 0, customersTitle->Top(), 280, false, true);
    Servicios->SetName("Servicios");
    Servicios->Alignment = taRightJustify;
    for (TLabel* l : {Servicios, customersTitle, toolsTitle}) {
        TFont f = l->Font();
        f.Color = 0xEA7500;
        l->SetFont(f);
    }
    // A row of the tables below. Tag is both the number of the caption's text and the key by which
    // the loops find the links that depend on rights.
    struct TLink {
        const char* Name;  // the link's; its description's begins with "T"
        int Tag;
        const char* Caption;
        int DescriptionTag;
        const char* Description;
        std::function<void()> Click;
    };
    // site is captured by value because the handlers run long after this constructor's local has
    // gone. ProductPart is a member and is read through this at the click.
    const TLink customers[] = {
        {"ClaveAcceso", 11128, "Asistencia Personalizada", 11244, "Un t\xE9" "cnico se conecta a su ordenador.",
         [] { RemoteAssistance(); }},
        {"Assistencia", 11270, "Asistencia", 11269, "Consultas al servicio de asistencia.",
         [] { mailTo(kSupport, Txt(11217, "Consulta")); }},
        {"Assistencia48H", 11212, "Asistencia 48 Horas", 11254, "Respuesta en 48 horas.",
         [] { mailTo(kSupport48, Txt(11217, "Consulta")); }},
        {"Suggeriments", 11211, "Sugerencias", 11250, "Ideas para mejorar el programa.",
         [] { mailTo(kSuggestions, Txt(11216, "Sugerencia")); }},
        {"Seminaris", 11204, "Seminarios On-Line", 11221, "Seminarios gratuitos en directo.",
         [site] { OpenInBrowser(site + "seminarios_gratuitos_korvana_online.php"); }},
        {"Audiovisuals", 11205, "Audiovisuales Seminarios", 11222, "Grabaciones de los seminarios.",
         [site] { OpenInBrowser(site + "audiovisuales_seminarios_web.html"); }},
        {"TutorAssist", 11206, "Tutoriales/Asistentes", 11223, "Gu\xED" "as paso a paso.",
         [site, this] { OpenInBrowser(site + "tutoriales_asistentes_" + ProductPart + ".php"); }},
        {"FAQs", 11218, "Preguntas frecuentes-FAQs", 11224, "Respuestas a las dudas m\xE1" "s habituales.",
         [site, this] { OpenInBrowser(site + "preguntas_frecuentes_faqs_" + ProductPart + ".php"); }},
        {"PrimerosPasos", 11129, "Audiovisuales", 11168, "Primeros pasos con el programa.",
         [site, this] { OpenInBrowser(site + "audiovisuales_primeros_pasos_" + ProductPart + ".php"); }},
    };
    const TLink tools[] = {
        {"Programas", 11127, "Actualizar el Programa", 11237, "Instala la \xFAltima versi\xF3n.", [this] {
             StartUpdater(true);
             Close();
         }},
        {"InfoPrograma", 11210, "Informaci\xF3n del Programa", 11266, "Versi\xF3n y datos de contacto de",
         [] { ShowAboutWindow(); }},
        {"PaginaKorvo", 11122, "P\xE1gina Korvana", 11219, "La web del fabricante.",
         [] { OpenInBrowser(ZQ7GLOB->LanguageNumber == 2 ? kSiteCat : kSite); }},
        {"Noticies", 11175, "Noticias", 11220, "Novedades y boletines.",
         [site] { OpenInBrowser(site + "noticias_boletines_korvana_flash.html"); }},
        {"Facebook", 11207, "Facebook", 11226, "Korvana en la red social Facebook.", [] { OpenInBrowser(kFacebook); }},
        {"Telvora", 11213, "Telvora", 11265, "La intranet de los clientes.",
         [] { OpenInBrowser(ZQ7GLOB->LanguageNumber == 2 ? kIntranetCat : kIntranet); }},
        {"Desinstalar", 11208, "Desinstalaci\xF3n Programa", 11227, "Quita del ordenador", [this] { LDesinstalarClick(); }},
    };
    // Remote assistance asks for access 3 to operation 10263; the link stays visible without it,
    // but disabled.
    const bool remote = OperationAccess(10263) == 3;
    // Makes one link and, 10 pixels to the right and 17 below, its description. A link at 20, 44
    // has its description at 30, 61, and the next row starts at 82.
    auto addLink = [this, &g](const TLink& l, int X, int Y) {
        TLabel* link = label(this, Txt(l.Tag, l.Caption), X, Y, 260, true);
        link->SetName(std::string("L") + l.Name);
        link->Tag = l.Tag;
        // The handler needs its own copy, because l refers to a table that ends with the
        // constructor.
        auto click = l.Click;
        link->OnClick = [click](TObject*) { click(); };
        // The about window and the uninstaller name the program they are for.
        std::string text = Txt(l.DescriptionTag, l.Description);
        // For LUMERA the uninstall description becomes "Quita del ordenador LUMERA". The last
        // value stored in texts_ for these two descriptions makes a language change add the name
        // again.
        if (l.Tag == 11210 || l.Tag == 11208) text += " " + g.ProgramName;
        TLabel* description = label(this, text, X + 10, Y + 17, 310);
        description->SetName(std::string("T") + l.Name);
        description->Tag = l.DescriptionTag;
        texts_.push_back({link, l.Tag, l.Caption, false});
        texts_.push_back({description, l.DescriptionTag, l.Description, l.Tag == 11210 || l.Tag == 11208});
        return std::make_pair(link, description);
    };
    int y = 44;
    for (const TLink& l : customers) {
        auto [link, description] = addLink(l, 20, y);
        if (l.Tag == 11128) {
            link->SetEnabled(remote);
            description->SetEnabled(remote);
        }
        y += 38;
    }
    // Rows start 28 pixels below the top of their frame: 16 + 28 = 44 for the customers and 46 +
    // 28 = 74 here.
    y = 74;
    for (const TLink& l : tools) {
        auto [link, description] = addLink(l, kTools, y);
        // The update and the uninstall need the program's installer and full rights.
        bool enabled = true;
        if (l.Tag == 11127) enabled = !g.UpdaterFileName.empty() && OperationAccess(10262) == 3 && YearEditionCurrent();
        // A year edition never offers the uninstall, whatever the user's rights.
        if (l.Tag == 11208) enabled = !g.UpdaterFileName.empty() && OperationAccess(10260) == 3 && !g.IsYearEdition();
        link->SetEnabled(enabled);
        description->SetEnabled(enabled);
        y += 38;
    }
    // The automatic update search: set only by a user with full rights on it,
    // in a program that has an installer and is of a current exercise.
    const TZQ7UpdateSearch s = LoadProgramUpdateSettings();
    // The same three conditions as the update link: an installer, access 3 to operation 10262 and
    // a current edition.
    const bool settable = !g.UpdaterFileName.empty() && OperationAccess(10262) == 3 && YearEditionCurrent();
    // After seven tools y is 74 + 7 * 38 = 340, so the check box starts at 350, just under the
    // frame that ends at 348.
    y += 10;
    BuscarActAuto = new TZQ7CheckBox(this);
    BuscarActAuto->SetName("BuscarActAuto");
    BuscarActAuto->SetParent(this);
    BuscarActAuto->SetBounds(kTools, y, 20, 20);
    BuscarActAuto->SetChecked(s.Enabled);
    BuscarActAuto->SetTabOrder(0);
    DAutoActualizaciones =
        label(this, Txt(11177, "B\xFAsqueda autom\xE1tica de actualizaciones"), kTools + 22, y + 2, 250);
    Ldias = label(this, Txt(11178, "D\xED" "as:"), kTools + 22, y + 28, 36);
    LFechaBusqueda = label(this, Txt(11228, "Fecha de la \xFAltima b\xFAsqueda:"), kTools + 22, y + 54, 186);
    FechaBusqueda = label(this, s.LastSearchValid ? DateToText(s.LastSearch) : std::string(), kTools + 208, y + 54, 66);
    FechaBusqueda->SetName("FechaBusqueda");
    DAutoActualizaciones->SetName("DAutoActualizaciones");
    Ldias->SetName("Ldias");
    LFechaBusqueda->SetName("LFechaBusqueda");
    Dias = new TZQ7Edit(this);
    Dias->SetName("Dias");
    Dias->SetParent(this);
    Dias->SetEditTipus(tNumericPositiu);
    Dias->SetMaxLength(3);
    // Only the size counts here; PlaceUpdateSearch gives the edit its real position.
    Dias->SetBounds(0, 0, 40, 22);
    Dias->SetText("7");
    Dias->SetTabOrder(1);
    // Uses the same test as the closing of the window, so both accept the same range.
    Dias->OnValida = [this](const std::string&, std::string& Value) { return DiasValida(Value); };
    UDdias = new TUpDown(this);
    UDdias->SetName("UDdias");
    UDdias->SetParent(this);
    UDdias->SetMin(5);
    UDdias->SetMax(365);
    UDdias->SetPosition(7);
    UDdias->SetAssociate(Dias);
    UDdias->OnClick = [this](TObject*, TUDBtnType) { UDdiasClick(); };
    // The stored interval goes in last, once the range and the associated edit are set.
    UDdias->SetPosition(s.Interval);
    BuscarActAuto->SetEnabled(settable);
    for (TLabel* l : {DAutoActualizaciones, Ldias, LFechaBusqueda}) l->SetEnabled(settable);
    // Takes the row of Dias and is shown when the search cannot be set.
    BuscarActAutoInactiu = label(this, "(no disponible)", kTools + 62, y + 28, 120);
    BuscarActAutoInactiu->SetName("BuscarActAutoInactiu");
    BuscarActAutoInactiu->SetVisible(!settable);
    BuscarActAuto->OnCheckedChanged = [this](TObject*) { BuscarActAutoCheckedChanged(); };
    // Run once by hand so that Dias and its arrows start in the right state. It reads whether the
    // check box is enabled, so it has to come after that was decided.
    BuscarActAutoCheckedChanged();
    BotoESC = new TZQ7BotoSalir(this);
    BotoESC->SetName("BotoESC");
    BotoESC->SetParent(this);
    BotoESC->Tag = 166;
    BotoESC->SetBounds(640 - 50, 430, 34, 34);
    BotoESC->SetTabOrder(2);
    BotoESC->WantArrows = true;
    BotoESC->OnClick = [this](TObject*) { Close(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_ESCAPE) {
            Key = 0;
            Close();
        }
    };
    // With the search on, 400 keeps the window open with a warning and 30 lets it close. Empty
    // text also passes. When Dias is disabled its content is not checked.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
        if (Dias->Enabled() && !DiasValida(Trim(Dias->Text())) && !Trim(Dias->Text()).empty()) {
            ShowMessageBox("El intervalo debe estar entre 5 y 365 d\xED" "as.", dkWarning, dbOK, 0, Caption());
            CanClose = false;
        }
    };
    SetBounds(100, 60, 660, 480);
    // The width is fixed; the height may grow.
    SetSizeLimits(Width(), Height(), Width(), 0);
    OnResize = [this](TObject*) { FormResize(); };
    // Servicios is left out of the list because its text comes from the window's caption, not from
    // a number.
    texts_.push_back({customersTitle, 11126, "Servicios a Clientes", false});
    texts_.push_back({toolsTitle, 11209, "Herramientas", false});
    texts_.push_back({DAutoActualizaciones, 11177, "B\xFAsqueda autom\xE1tica de actualizaciones", false});
    texts_.push_back({Ldias, 11178, "D\xED" "as:", false});
    texts_.push_back({LFechaBusqueda, 11228, "Fecha de la \xFAltima b\xFAsqueda:", false});
    // Gives each listed label its text number as Tag, including the titles and search labels,
    // which had none so far.
    for (const TText& t : texts_) t.Label->Tag = t.Number;
    // Last: a translation of the window reaches it after the texts it mends.
    ZQ7CTId1 = new TZQ7CTId(this);
    ZQ7CTId1->SetName("ZQ7CTId1");
    ZQ7CTId1->OnCambiaIdioma = [this](TObject*) { ZQ7CTId1CambiaIdioma(); };
    FormResize();
}

// Saving here covers every way the window can be closed. The controls can still be read, since the
// base class frees them after this body has run. An exception must not leave a destructor, as that
// would end the program, so a failure is shown instead.
TZQ7SERVF::~TZQ7SERVF() {
    try {
        SaveUpdateSettings();
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), dkWarning, dbOK, 0, Caption());
    }
}

namespace {
// The uninstaller's products: the program's name and the codes the
// uninstaller takes for it.
const char* const kUninstallProducts[] = {
    "VELMORA VL VLH",   "LUMERA LU LUH",   "KIRVOS KI KIH",   "NORBELA NB NBH",  "MUNDAR MU MUH",   "DRAVONE DR DRH",
    "VASTILON VA VAH",  "ROSTEL RO ROH",   "TASKOREP HJ HJH", "PALOSKI PA PAH",  "MAVREL MA MAH",   "FOLVIN FO FOH",
};
}  // namespace

// Compares the whole first word without regard to case or outer spaces: "lumera" finds "LUMERA LU
// LUH", while "LUM" finds nothing. An unknown name gives an empty string, on which the uninstall
// stops.
std::string UninstallerEntry(const std::string& ProgramName) {
    const std::string name = UpperCase(Trim(ProgramName));
    for (const char* e : kUninstallProducts) {
        const std::string entry = e;
        if (entry.substr(0, entry.find(' ')) == name) return entry;
    }
    return "";
}

// Asks first and goes on only with a yes. If the product has no entry or the uninstaller does not
// start, the program keeps running.
void TZQ7SERVF::LDesinstalarClick() {
    if (ShowMessageBox(Txt(11272, "\xBF" "Desea desinstalar el programa de este ordenador?"), dkWarning, dbYes | dbNo, 0,
                       Caption()) != mrYes)
        return;
    const std::string entry = UninstallerEntry(ZQ7GLOB->ProgramName);
    if (entry.empty()) return;
    std::vector<std::string> args;
    // Splits the entry at its spaces. "LUMERA LU LUH" is cut at 6, 9 and the end, 13, which gives
    // three arguments; the program folder is added as the fourth.
    for (size_t p = 0; p < entry.size();) {
        // find answers npos for the last word; min turns that into the end of the text.
        const size_t q = std::min(entry.find(' ', p), entry.size());
        if (q > p) args.push_back(entry.substr(p, q - p));
        p = q + 1;
    }
    args.push_back(ZQ7GLOB->ProgramFolder);
    // The program ends for the uninstaller only when it did start.
    if (!StartMakerTool(TMakerTool::Uninstaller, args, Caption())) return;
    // The ending flag is raised first, and the session markers are deleted before the last call
    // ends the program.
    ProgramEnding = true;
    for (auto& marker : ZQ7GLOB->SessionMarkerTables) DeleteSessionMarker(marker);
    TerminateSelf();
}

// Both limits are included and come from the arrows: 5 and 365 pass, 4 and 366 do not. Empty text
// is not valid here; the close handler makes its own exception for it.
bool TZQ7SERVF::DiasValida(const std::string& Text) const {
    if (Trim(Text).empty()) return false;
    const int v = ValInt(Text);
    return v >= UDdias->Min() && v <= UDdias->Max();
}

// A search stored as on stays checked for a user who may not change it, but Dias and the arrows
// are disabled then, because the check box itself is.
void TZQ7SERVF::BuscarActAutoCheckedChanged() {
    const bool on = BuscarActAuto->Checked() && BuscarActAuto->Enabled();
    Dias->SetEnabled(on);
    UDdias->SetEnabled(on);
}

void TZQ7SERVF::UDdiasClick() {
    // After a click on the arrows the focus goes to the number, so the user can type on from
    // there.
    if (Dias->CanFocus()) Dias->SetFocus();
}

// Rewrites every text from its number, falling back to the Spanish default where the new language
// has none. The layout is redone at the end because the titles' widths depend on their text.
void TZQ7SERVF::ZQ7CTId1CambiaIdioma() {
    Servicios->SetCaption(TrimBoth(Caption()));
    for (const TText& t : texts_)
        t.Label->SetCaption(Txt(t.Number, t.Default) + (t.WithProgram ? " " + ZQ7GLOB->ProgramName : std::string()));
    FormResize();
}

// Moves what is tied to the right edge; the links stay where they are, as the window's width is
// fixed. With a client width of 660 the tool frame starts at 660 - 22 - 290 = 348 and its title at
// 363, the value of kTools.
void TZQ7SERVF::FormResize() {
    Servicios->SetBounds(ClientWidth() - 22 - Servicios->Width(), Servicios->Top(), Servicios->Width(),
                         Servicios->Height());
    // The tool frame ends 22 pixels from the right edge; its title 15 pixels inside.
    TZQ7Marc* tools = MarcEinesiUtilitats;
    tools->SetBounds(ClientWidth() - 22 - tools->Width(), tools->Top(), tools->Width(), tools->Height());
    // Both titles are found by the names given in the constructor, so a name must be changed in
    // both places.
    auto* toolsTitle = dynamic_cast<TLabel*>(FindComponent("LEinesiUtilitats"));
    auto* customersTitle = dynamic_cast<TLabel*>(FindComponent("LServeisClientsKRV"));
    toolsTitle->SetBounds(tools->Left() + 15, toolsTitle->Top(), toolsTitle->Width(), toolsTitle->Height());
    // Comes after the title is placed, since it keeps the position and changes the width.
    fitWidth(toolsTitle);
    fitWidth(customersTitle);
    PlaceUpdateSearch();
}

// With the date label at 571 and 66 wide, the right end is 637; arrows 16 wide would start at 621
// and the 40-pixel edit at 581. The edit sits 2 pixels above the top of its label.
void TZQ7SERVF::PlaceUpdateSearch() {
    // The edit and its arrows end where the date of the last search ends.
    const int right = FechaBusqueda->Left() + FechaBusqueda->Width() - UDdias->Width();
    Dias->SetBounds(right - Dias->Width(), Ldias->Top() - 2, Dias->Width(), Dias->Height());
    UDdias->SetBounds(right, Dias->Top(), UDdias->Width(), Dias->Height());
}

void TZQ7SERVF::SaveUpdateSettings() {
    // Loaded again so that the values not edited here, such as the date of the last search, are
    // written back as they now stand.
    TZQ7UpdateSearch s = LoadProgramUpdateSettings();
    s.Enabled = BuscarActAuto->Checked();
    s.Interval = ValInt(Dias->Text());
    // An interval that reads as 0 is saved as 7, the number the edit starts from.
    if (s.Interval == 0) s.Interval = 7;
    if (!SaveProgramUpdateSettings(s))
        ShowMessageBox("No se han podido guardar los ajustes de la b\xFAsqueda de actualizaciones.", dkWarning, dbOK, 0,
                       Caption());
}

// Lays out the information window at fixed positions and fills in its texts at once; nothing is
// refreshed while it is open.
TZQ7ACERF::TZQ7ACERF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7ACERF");
    Tag = 11125;
    HelpContext = 19040;
    KeyPreview = true;
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    const TZQ7GLOB& g = *ZQ7GLOB;
    SetCaption(Txt(11125, " Informaci\xF3n del Programa"));
    // The program with code HJ is shown as TASKORE, the same short name the web pages use.
    Programa = label(this, (g.ProgramCode == "HJ" ? std::string("TASKORE") : g.ProgramName) + " " + g.EditionLetter,
                     24, 20, 300, false, true);
    Programa->SetName("Programa");
    TFont f = Programa->Font();
    f.Color = 0xEA7500;
    Programa->SetFont(f);
    // A year edition shows its year, so an edition code beginning with 25 gives "2025". Otherwise
    // VersionText2 is shown, or ProgramVersion when that is empty.
    std::string shown = g.IsYearEdition() ? "20" + Copy(g.EditionCode(), 1, 2)
                                          : Trim(g.VersionText2.empty() ? g.ProgramVersion : g.VersionText2);
    // The dash is added only when there is a version before it; with no version the date stands
    // alone.
    if (!g.VersionDate.empty()) shown += (shown.empty() ? "" : " - ") + g.VersionDate;
    LVersion = label(this, Txt(11120, "Versi\xF3n") + ":", 24, 48, 80);
    LVersion->SetName("LVersion");
    Version = label(this, shown, 112, 48, 212);
    Version->SetName("Version");
    LVersionSrv = label(this, Txt(11173, "V.Servidor") + ":", 24, 64, 80);
    LVersionSrv->SetName("LVersionSrv");
    VersionSrv = label(this, "", 112, 64, 212);
    VersionSrv->SetName("VersionSrv");
    // The server's two labels are always made, so the members are valid, but they stay hidden
    // unless the program works with a data server.
    LVersionSrv->SetVisible(false);
    VersionSrv->SetVisible(false);
    if (ClientServerMode) {
        // The data server's version under the program's.
        LVersion->SetBounds(LVersion->Left(), LVersion->Top() - 14, LVersion->Width(), LVersion->Height());
        Version->SetBounds(Version->Left(), Version->Top() - 14, Version->Width(), Version->Height());
        LVersionSrv->SetBounds(LVersion->Left(), LVersion->Top() + 16, LVersion->Width(), LVersion->Height());
        VersionSrv->SetBounds(Version->Left(), Version->Top() + 16, Version->Width(), Version->Height());
        // The server is asked for its version only in client-server mode.
        VersionSrv->SetCaption(ZQ1GetServerVersion(true));
        LVersionSrv->SetVisible(true);
        VersionSrv->SetVisible(true);
    }
    label(this, "Korvana Software", 24, 84, 300, false, true);
    label(this, "E-mail:", 24, 108, 60);
    const bool catalan = g.LanguageNumber == 2;
    // Two of the maker's programs show the mailbox without the link.
    const bool mailLink = g.ProgramCode != "HQ" && g.ProgramCode != "HJ";
    Empresa4 = label(this, catalan ? kContactCat : kContact, 84, 108, 240, mailLink);
    Empresa4->SetName("Empresa4");
    // The caption itself is used as the address, so it must hold the bare mailbox and nothing
    // else; the web link below works the same way.
    if (mailLink) Empresa4->OnClick = [this](TObject*) { mailTo(Empresa4->Caption(), ""); };
    Empresa8 = label(this, catalan ? kSiteCat : kSite, 24, 132, 300, true);
    Empresa8->SetName("Empresa8");
    Empresa8->OnClick = [this](TObject*) { OpenInBrowser(Empresa8->Caption()); };
    auto* esc = new TZQ7BotoSalir(this);
    esc->SetName("BotoESC");
    esc->SetParent(this);
    esc->Tag = 166;
    esc->WantArrows = true;
    esc->SetBounds(290, 160, 34, 34);
    // The window is shown modally, so setting a result is what ends it.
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
    // On the stack, so returning from this function destroys it, and with that the update settings
    // are saved.
    TZQ7SERVF w(nullptr);
    open = &w;
    // Declared after w and therefore run before w is destroyed: a call made while the settings are
    // being saved does not find a window half gone.
    struct Closed {
        ~Closed() { open = nullptr; }
    } closed;
    // Inside the main window when there is one.
    if (MDIChildHost) w.FormStyle = fsMDIChild;
    w.Show();
    while (w.Visible() && !Application->Terminated()) Application->HandleMessage();
}

void ShowAboutWindow() {
    // The window is built anew by the function passed here, so its version texts are those of the
    // moment it is made.
    ShowModalWindow([]() -> TCustomForm* { return new TZQ7ACERF(Application); }, 0);
}
