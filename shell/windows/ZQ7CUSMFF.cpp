/*
 * Shows one user's terminal settings and stores them in the users table, held by ZQ7US. Controls
 * bound to DataSource write through the button bar; colours, fonts, margins, printers and toolbar
 * buttons put the record in edit state and post it at once. Each post is checked by
 * ZQ7USBeforePost, and ApplyOwnSettings then copies it to ZQ7GLOB if the record is the logged-in
 * user's. Printer changes only raise PrinterSettingsChanged, and ApplyPrinterSettings reloads them
 * when the window is left or closed. The table must be open and attached before TablesOpened and
 * ShowOwnTerminalSettings run.
 */
#include "shell/windows/ZQ7CUSMFF.h"

#include <QApplication>
#include <QGuiApplication>
#include <QColorDialog>
#include <QWidget>
#include <QFontDialog>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/windows/ZQ7ICONS.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/fonutils.h"
#include "core/zq7Idiom.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Printers.h"
#include "printing/ZQ7PRNDL.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7TERM.h"
#include "shell/ZQ7USUAR.h"
#include "shell/windows/ZQ7LISICF.h"
#include "platform/ui/windows/MdiHost.h"

namespace {

// TColor keeps red in the low byte and blue in the high one, as PickColour packs it: 0x00EA7500 is
// red 0, green 117, blue 234.
constexpr TColor kTitleColour = 0x00EA7500, kHighlight = 0x00FFEAD5;

// The names given here matter beyond display: editable and PrintModeClick find controls by them
// through FindComponent on the owner, so a renamed control is no longer found.
template <class T>
T* Place(TComponent* Owner, TWinControl* Parent, const std::string& Name, int Left, int Top, int Width, int Height) {
    T* c = new T(Owner);
    c->SetName(Name);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

TZQ7Marc* Frame(TComponent* Owner, TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left,
                int Top, int Width, int Height) {
    auto* m = Place<TZQ7Marc>(Owner, Parent, Name, Left, Top, Width, Height);
    m->SetCaption(Caption);
    m->SetFrameColor(kTitleColour);
    m->SetFrameHighlightColor(kHighlight);
    return m;
}

TLabel* Label(TComponent* Owner, TWinControl* Parent, const std::string& Name, const std::string& Caption, int Left,
              int Top, int Width) {
    auto* l = Place<TLabel>(Owner, Parent, Name, Left, Top, Width, 18);
    l->SetCaption(Caption);
    return l;
}

// A closed table and a missing field both read as empty text, so the display methods can call this
// at any moment without testing first.
std::string FieldText(TZQ7Taula* T, const std::string& Name) {
    if (!T->Active()) return "";
    TField* f = T->FindField(Name);
    return f ? f->AsString() : std::string();
}

// The index is shared with BotoFontsImp, DescFont and DescMidaFont. Each prefix takes the endings
// NOMB, ESTI and TAMA, so the face of the first font is in U_FIN_NOMB.
const char* const kFontPrefix[3] = {"U_FIN_", "U_FIC_", "U_FIE_"};

// A panel that shows its text: the colour samples and the font descriptions.
class TTextPanel : public TPanel {
public:
    using TPanel::TPanel;
protected:
    // The base paints first, or its background would cover the text. The text is centred by
    // height: 14 high in a panel of 26 starts at 6.
    void Paint() override {
        TPanel::Paint();
        Canvas()->Font = Font();
        const int y = (Height() - Canvas()->TextHeight(Caption)) / 2;
        Canvas()->TextOut(6, y, Caption);
    }
};

// A system printer chosen by name, asked for its device fonts.
class TSystemFontPrinter : public TFontPrinter {
public:
    // The printer is selected before the font source is made from it. An empty or unknown name
    // leaves the printer that TSystemPrinter starts with.
    explicit TSystemFontPrinter(const std::string& Name) {
        TZQ7CUSMFF::SelectPrinterByName(printer_, Name);
        source_ = PrinterFontSource(printer_);
    }
    intptr_t Handle() const override { return source_->Handle(); }
    int MapMode() const override { return source_->MapMode(); }
    void SetMapMode(int Mode) override { source_->SetMapMode(Mode); }
    std::vector<TPrinterFontInfo> EnumerateFonts() override { return source_->EnumerateFonts(); }

private:
    // Declared before source_, so on destruction the source made from this printer goes first.
    TSystemPrinter printer_;
    std::unique_ptr<TFontPrinter> source_;
};

}  // namespace

// Kept in a variable, so another way of opening a printer can be put in its place. A null result
// means there is nothing to ask, and FillTextFontList then offers an empty list.
std::function<std::unique_ptr<TFontPrinter>(const std::string& Name)> TZQ7CUSMFF::OpenFontPrinter =
    [](const std::string& Name) -> std::unique_ptr<TFontPrinter> {
    if (!SystemPrintingAvailable() || InstalledPrinters().empty()) return nullptr;
    return std::make_unique<TSystemFontPrinter>(Name);
};

// Colour is both the starting colour and the answer, and stays untouched on cancel. The answer is
// packed with red lowest: red 255, green 128, blue 0 gives 0x000080FF.
std::function<bool(uint32_t& Colour)> TZQ7CUSMFF::PickColour = [](uint32_t& Colour) {
    const QColor start = ToQColor(static_cast<TColor>(Colour));
    const QColor c = QColorDialog::getColor(start, nullptr, QString(), QColorDialog::DontUseNativeDialog);
    if (!c.isValid()) return false;
    // The dialog gives plain colours, never the system's.
    Colour = static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 | static_cast<uint32_t>(c.blue()) << 16;
    return true;
};

std::function<bool(std::string& Face, std::string& Style, int& Size)> TZQ7CUSMFF::PickFont =
    [](std::string& Face, std::string& Style, int& Size) {
        // A size of zero or less starts the dialog at 9 points. The three arguments are written
        // only after the person accepts, so a cancel leaves them as they came.
        QFont start(ToQString(Face), Size > 0 ? Size : 9);
        const TZQ7FontStyle s = DecodeFontStyle(Style);
        start.setBold(s.Bold);
        start.setItalic(s.Italic);
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, start, nullptr, QString(), QFontDialog::DontUseNativeDialog);
        if (!ok) return false;
        Face = FromQString(f.family());
        Style = EncodeFontStyle({f.bold(), f.italic()});
        Size = f.pointSize();
        return true;
    };

TZQ7CUSMFF::TZQ7CUSMFF(TComponent* Owner) : TTZQ7MANTR(Owner) {
    SetName("ZQ7CUSMFF");
    // OpenTerminalSettingsWindow holds the window in a unique_ptr, and ShowTerminalSettingsWindow
    // still closes the table through it after the window has shut, so closing must not destroy it.
    FreeOnClose = false;
    Tag = 11000;
    HelpContext = 50;
    TZQ7GLOB& g = *ZQ7GLOB;
    // Two separate rights: Supervisor decides whether other users' records can be reached, and
    // FullAccess whether the settings of the record on show can be changed.
    Supervisor = g.IsSupervisor;
    FullAccess = OperationAccess(9613) >= 3;
    ZQ7US = new TZQ7Taula(this);
    ZQ7US->SetName("ZQ7US");
    ZQ7US->Tag = 2;  // not a text number: the users table
    CODI->SetDataField("U_CODIGO");
    CODI->SetUpperCase(true);
    DESCRIP->SetDataField("U_NOMBRE");
    // The name is the users window's to change.
    DESCRIP->OnActiva = [](const std::string&, TDataSet*) { return false; };
    LabelCodi->SetCaption(CaptionTextOr(11002, "C\xF3" "digo Usuario"));
    LabelDescrip->SetCaption(CaptionTextOr(11003, "Nombre"));
    Mant->Caption = CaptionTextOr(11001, "Identificaci\xF3n");
    TitolFitxer->SetCaption(CaptionTextOr(11034, "Terminal"));
    LUsuari = Label(this, Mant, "LUsuari", CaptionTextOr(11030, "Usuario"), 300, 12, 100);
    HojaCamposAnadidos->TabVisible = false;
    // Each bound control takes the next number as it is made, so the order of creation below is
    // the order of the Tab key. IniButtonClick follows that order to find a page's first field.
    int order = 2;
    auto dataEdit = [&](TWinControl* Parent, const std::string& Name, const std::string& Field, int Left, int Top,
                        int Width, int MaxLength) {
        auto* e = Place<TZQ7DEdit>(this, Parent, Name, Left, Top, Width, 22);
        e->SetDataSource(DataSource);
        e->SetDataField(Field);
        e->SetMaxLength(MaxLength);
        // The width a long field takes from its length stays inside its frame;
        // the text scrolls in it.
        const int room = Parent->Width() - Left - 12;
        // In the programmable keys' frame, 440 wide, a field at 113 may take 440 - 113 - 12 = 315.
        if (e->Width() > room) e->SetWidth(room);
        e->SetTabOrder(order++);
        return e;
    };
    // Items are what the person reads and Values what the record stores, paired by position: the
    // second choice of Idioma shows the Catalan name and stores 02. Both lists must keep the same
    // length and order.
    auto radio = [&](TWinControl* Parent, const std::string& Name, const std::string& Field,
                     std::vector<std::string> Items, std::vector<std::string> Values, int Left, int Top, int Width) {
        auto* r = Place<TZQD7RadioGroup>(this, Parent, Name, Left, Top, Width, 30);
        r->Items = std::move(Items);
        r->Values = std::move(Values);
        r->Columns = static_cast<int>(r->Items.size());
        r->SetDataSource(DataSource);
        r->SetDataField(Field);
        r->SetTabOrder(order++);
        return r;
    };
    Label(this, Mant, "LContrasenya", CaptionTextOr(11004, "Clave de Entrada"), 28, 102, 150);
    Contrasenya = dataEdit(Mant, "Contrasenya", "U_CLAVE", 184, 100, 120, 10);
    Contrasenya->SetPasswordChar('*');
    MarcOperacio = Frame(this, Mant, "MarcOperacio", CaptionTextOr(11005, "&Operaci\xF3n"), 16, 134, 520, 160);
    Label(this, MarcOperacio, "LBotonsAcces", CaptionTextOr(11006, "Teclas y Botones de Acceso Directo"), 12, 18, 300);
    for (int i = 0; i < 8; ++i) {
        auto* b = Place<TZQ7SpeedBotoKv>(this, MarcOperacio, "SpeedButton" + IntToStr(i + 5), 12 + i * 40, 40, 34, 34);
        b->HelpContext = 55;
        b->OnClick = [this, b](TObject*) {
            if (!FullAccess) {
                b->SetDown(false);
            } else {
                // The new state is read before the loop, because the loop lets this button up too.
                // Pressing the button that is down therefore leaves all eight up, which
                // SpeedButtonClick stores as 00.
                const bool down = !b->Down();
                for (TZQ7SpeedBotoKv* o : SpeedButtons) o->SetDown(false);
                b->SetDown(down);
            }
            SpeedButtonClick();
        };
        // The right button changes what the toolbar button does, while the left one only presses
        // it.
        b->OnMouseDown = [this, i](TObject*, TMouseButton Button, TShiftState, int, int) {
            if (Button == mbRight && FullAccess) ChooseButtonOperation(i);
        };
        Label(this, MarcOperacio, "LF" + IntToStr(i + 5), "F" + IntToStr(i + 5), 20 + i * 40, 76, 30);
        SpeedButtons[i] = b;
    }
    Label(this, MarcOperacio, "LIdioma", CaptionTextOr(11007, "Idioma"), 12, 98, 120);
    Idioma = radio(MarcOperacio, "Idioma", "U_IDPROG", {"Castellano", "Catal\xE1n"}, {"01", "02"}, 140, 90, 260);
    Label(this, MarcOperacio, "LCanviData", CaptionTextOr(11011, "Cambio de Fecha"), 12, 130, 120);
    CanviData = radio(MarcOperacio, "CanviData", "U_CAM_FE", {"Autom\xE1tico", "Manual"}, {"S", "N"}, 140, 122, 260);
    MarcPantalla = Frame(this, Mant, "MarcPantalla", CaptionTextOr(11039, "Pantalla"), 16, 302, 520, 100);
    MostraActius = Place<TTextPanel>(this, MarcPantalla, "MostraActius", 12, 22, 180, 26);
    MostraActius->Caption = CaptionTextOr(11040, "CAMPOS ACTIVOS");
    MostraInactius = Place<TTextPanel>(this, MarcPantalla, "MostraInactius", 12, 60, 180, 26);
    MostraInactius->Caption = CaptionTextOr(11041, "CAMPOS INACTIVOS");
    auto colourButton = [&](const std::string& Name, int Number, const char* Caption, int Left, int Top) {
        auto* b = Place<TZQ7Boto2Lin>(this, MarcPantalla, Name, Left, Top, 90, 34);
        b->SetCaption2Lin(CaptionTextOr(Number, Caption));
        return b;
    };
    BotoCTCA = colourButton("BotoCTCA", 11042, "Color#Texto", 210, 18);
    BotoCFCA = colourButton("BotoCFCA", 11043, "Color#Fondo", 306, 18);
    BotoCTCI = colourButton("BotoCTCI", 11042, "Color#Texto", 210, 56);
    BotoCFCI = colourButton("BotoCFCI", 11043, "Color#Fondo", 306, 56);
    BotoCTCA->OnClick = [this](TObject*) { ChooseFieldColour(MostraActius, 'T', "U_CACOL_TX"); };
    BotoCFCA->OnClick = [this](TObject*) { ChooseFieldColour(MostraActius, 'F', "U_CACOL_FO"); };
    BotoCTCI->OnClick = [this](TObject*) { ChooseFieldColour(MostraInactius, 'T', "U_CICOL_TX"); };
    BotoCFCI->OnClick = [this](TObject*) { ChooseFieldColour(MostraInactius, 'F', "U_CICOL_FO"); };
    MarcTeclesProgramables =
        Frame(this, Mant, "MarcTeclesProgramables", CaptionTextOr(11101, "&Teclas Programables"), 548, 134, 440, 268);
    // Tecles is indexed by the number of the key, so it is used from 2 to 8. The caption's text
    // number follows the key as well: 1180 for F2, 1186 for F8.
    for (int k = 2; k <= 8; ++k) {
        Label(this, MarcTeclesProgramables, "LTeclaF" + IntToStr(k), CaptionTextOr(1178 + k, "[MAY+F" + IntToStr(k) + "]"),
              16, 24 + (k - 2) * 32, 90);
        Tecles[k] = dataEdit(MarcTeclesProgramables, k == 8 ? std::string("UltimEdit") : "TeclaF" + IntToStr(k),
                             "U_TECPRO" + IntToStr(k), 113, 22 + (k - 2) * 32, 250, 40);
        Tecles[k]->HelpContext = 59;
    }
    MarcTeclesProgramables->SetFocusControl(Tecles[2]);
    MarcOperacio->SetFocusControl(Idioma);
    // Enter on the last programmable key ends the walk the frame's key began.
    Tecles[8]->OnKeyDown = [this, previous = Tecles[8]->OnKeyDown](TObject* Sender, uint16_t& Key, TShiftState Shift) {
        // The earlier handler runs first, and EnterValidates then sees whatever it left in Key.
        if (previous) previous(Sender, Key, Shift);
        EnterValidates(Key);
    };
    // The printing page.
    Impressio = PageControl->AddPage(CaptionTextOr(11015, "Impresi\xF3n"));
    Impressio->SetName("Impressio");
    // The printing page becomes the second one. The rest of the class compares page pointers and
    // not positions, so it does not depend on this place.
    PageControl->MovePage(Impressio, 1);
    // The two printer slots count from 1 in the control arrays but from 0 in ZQ7GLOB's
    // PrinterSettings. The first slot's fields have no ending and the second's end in _2, so the
    // modes are in U_TXGR and U_TXGR_2.
    for (int s = 1; s <= 2; ++s) {
        const std::string n = IntToStr(s), suffix = s == 1 ? "" : "_2";
        const int left = 16 + (s - 1) * 478;
        MarcImp[s] = Frame(this, Impressio, "MarcImp" + n,
                           s == 1 ? CaptionTextOr(11050, "Impresora 1") : CaptionTextOr(11063, "Impresora 2"), left, 40,
                           466, 250);
        TZQ7Marc* m = MarcImp[s];
        Label(this, m, "LNomImp" + n, CaptionTextOr(11051, "Nombre"), 12, 24, 90);
        NomImp[s] = Place<TZQ7DCombo>(this, m, "NomImp" + n, 110, 20, 340, 22);
        // Only a choice of the person's changes the printer (not the record's display).
        QObject::connect(NomImp[s]->Combo(), &QComboBox::activated, NomImp[s]->Combo(),
                         [this, s](int) { NomImp1oImp2Change(NomImp[s]); });
        NomImp[s]->SetDataSource(DataSource);
        NomImp[s]->SetDataField("U_NOMIMP" + suffix);
        NomImp[s]->SetTabOrder(order++);
        Label(this, m, "LModoImp" + n, CaptionTextOr(11016, "Modo"), 12, 54, 90);
        ModoImp[s] = radio(m, "ModoImp" + n, "U_TXGR" + suffix, {"Gr\xE1" "fico", "Texto"}, {"G", "T"}, 110, 50, 220);
        ModoImp[s]->OnClick = [this](TObject*) { PrintModeClick(); };
        Label(this, m, "LFonTxtImp" + n, CaptionTextOr(11038, "Fuente Texto"), 12, 84, 90);
        FonTxtImp[s] = Place<TZQ7DCombo>(this, m, "FonTxtImp" + n, 110, 80, 240, 22);
        FonTxtImp[s]->FreeText = true;
        FonTxtImp[s]->SetDataSource(DataSource);
        FonTxtImp[s]->SetDataField("U_FONTXT" + suffix);
        FonTxtImp[s]->SetTabOrder(order++);
        FonTxtImp[s]->OnEnter = [this](TObject* Sender) { FonTxtImp1_2Enter(Sender); };
        // This signal comes only from a person's choice, so lists filled or unselected by the
        // program do not reach FonTxtImpChange.
        QObject::connect(FonTxtImp[s]->Combo(), &QComboBox::activated, FonTxtImp[s]->Combo(),
                         [this, s](int) { FonTxtImpChange(s); });
        // The bar enables its fields after each change; a device font only in text mode.
        FonTxtImp[s]->OnActiva = [this, s](const std::string&, TDataSet*) {
            // PrintModeClick first sets the combos from the print modes; returning the resulting
            // state keeps the bar from opening a font combo whose slot is in graphic mode.
            PrintModeClick();
            return FonTxtImp[s]->Enabled();
        };
        Label(this, m, "LCentrado" + n, CaptionTextOr(11052, "Centrado"), 12, 114, 90);
        Label(this, m, "LMEsqImp" + n, CaptionTextOr(11053, "Izquierdo"), 110, 114, 70);
        // These edits are not bound to DataSource: ShowMargins fills them from the record and
        // StoreMargins writes them back, so a new way of showing a record must call ShowMargins
        // too.
        auto margin = [&](const std::string& Name, int Left) {
            auto* e = Place<TZQ7Edit>(this, m, Name, Left, 110, 40, 22);
            e->SetEditTipus(tNumeric);
            e->SetMaxLength(3);
            e->SetText("0");
            e->SetTabOrder(order++);
            e->SetEnabled(FullAccess);
            // Only a change made while the edit has the focus is stored. Without this test,
            // filling the edits from a record could post that record again.
            e->OnChange = [this, e](TObject*) {
                if (e->Focused()) StoreMargins();
            };
            return e;
        };
        auto upDown = [&](const std::string& Name, TZQ7Edit* Edit) {
            auto* u = new TUpDown(this);
            u->SetName(Name);
            u->SetParent(m);
            // The same limits that ZQ7USBeforePost enforces, in millimetres; a change here needs
            // the same change there, or the arrows would reach values that the post refuses.
            u->SetMin(-20);
            u->SetMax(20);
            u->SetAssociate(Edit);
            u->HelpContext = 66;
            u->SetEnabled(FullAccess);
            // StoreMargins is called directly, so a click on the arrows is stored even if the edit
            // could not take the focus.
            u->OnClick = [this, Edit](TObject*, TUDBtnType) {
                if (Edit->CanFocus()) Edit->SetFocus();
                StoreMargins();
            };
            return u;
        };
        MEsqImp[s] = margin("MEsqImp" + n, 182);
        UDMEsqImp[s] = upDown("UDMEsqImp" + n, MEsqImp[s]);
        Label(this, m, "LMSupImp" + n, CaptionTextOr(11054, "Superior"), 240, 114, 70);
        MSupImp[s] = margin("MSupImp" + n, 312);
        UDMSupImp[s] = upDown("UDMSupImp" + n, MSupImp[s]);
        Label(this, m, "LMm" + n, "mm.", 372, 114, 34);
        BtnCentraImpre[s] = Place<TZQ7SpeedBotoKv>(this, m, "BtnCentraImpre" + n, 410, 106, 34, 30);
        BtnCentraImpre[s]->Hint = CaptionTextOr(11092, "Prueba de centrado");
        BtnCentraImpre[s]->OnClick = [s](TObject*) {
            PrintCentringTest(s, (ZQ7GLOB->SwitchFlags & sfNoThreads) == 0);
        };
        // The record holds S or N for these boxes.
        auto check = [&](const std::string& Name, const std::string& Field, const std::string& Caption, int Left,
                         int Top) {
            auto* c = Place<TZQ7DCheckBox>(this, m, Name, Left, Top, 130, 22);
            c->SetCaption(Caption);
            c->ValueChecked = "S";
            c->ValueUnChecked = "N";
            c->SetDataSource(DataSource);
            c->SetDataField(Field);
            c->SetTabOrder(order++);
            return c;
        };
        Label(this, m, "LIdiomaLlistesImp" + n, CaptionTextOr(11020, "Idioma"), 12, 150, 90);
        IdiomaLlistesImp[s] =
            radio(m, "IdiomaLlistesImp" + n, "U_IDLIS" + suffix, {"Espa\xF1ol", "Catal\xE1n"}, {"01", "02"}, 110, 146, 220);
        CheckMembret[s] = check("CheckMembret" + n, "U_MEMBR" + suffix, CaptionTextOr(11062, "Membrete"), 12, 186);
        CheckPautado[s] = check("CheckPautado" + n, "U_PAUTA" + suffix, CaptionTextOr(11102, "Pautado"), 160, 186);
        CheckColorImp[s] = check("CheckColorImp" + n, "U_IM_COL" + suffix, CaptionTextOr(11058, "Color"), 308, 186);
        IdiomaLlistesImp[s]->OnClick = [this](TObject*) { IdiomaLlistesImp1_o_2Click(); };
        CheckColorImp[s]->OnClick = [this](TObject*) { CheckColorClick(); };
        CheckMembret[s]->OnClick = [this](TObject*) { CheckDestClick(); };
        CheckPautado[s]->OnClick = [this](TObject*) { CheckDestClick(); };
    }
    // Fills the combos of both slots, so it has to wait until the loop has made them.
    FillPrinterLists();
    MarcFontsImp = Frame(this, Impressio, "MarcFontsImp", CaptionTextOr(11064, "Fuentes Listados"), 16, 300, 944, 130);
    Label(this, MarcFontsImp, "LNomFontsImp", CaptionTextOr(11051, "Nombre"), 190, 16, 200);
    Label(this, MarcFontsImp, "LMidaFImp", CaptionTextOr(11065, "Tam."), 600, 16, 60);
    static const char* const fontCaptions[3] = {"Normal", "Comprimida", "Microcomprimida"};
    static const char* const fontLetters[3] = {"N", "C", "E"};
    // The rows stand 30 apart, with the buttons at 34, 64 and 94. The index goes on to
    // ChooseListingFont, which takes the field prefix from it.
    for (int i = 0; i < 3; ++i) {
        BotoFontsImp[i] = Place<TZQ7Boto2Lin>(this, MarcFontsImp, std::string("BotoFontsImp") + fontLetters[i], 12,
                                             34 + i * 30, 160, 28);
        BotoFontsImp[i]->SetCaption2Lin(CaptionTextOr(11066 + i, fontCaptions[i]));
        BotoFontsImp[i]->OnClick = [this, i](TObject*) { ChooseListingFont(i); };
        DescFont[i] = Place<TTextPanel>(this, MarcFontsImp, std::string("DescFont") + fontLetters[i], 190, 36 + i * 30, 400, 24);
        DescMidaFont[i] = Place<TTextPanel>(this, MarcFontsImp, std::string("DescMidaFont") + fontLetters[i], 600, 36 + i * 30, 60, 24);
    }
    // The restore button on the bar.
    BotoRestaurar = new TZQ7Boto2Lin(this);
    BotoRestaurar->SetName("BotoRestaurar");
    // Sits beside the bar in the bar's own parent: 118 to the left with a width of 102 leaves a
    // gap of 16.
    BotoRestaurar->SetParent(ZQ7MantBotons->Parent());
    BotoRestaurar->SetBounds(ZQ7MantBotons->Left() - 118, ZQ7MantBotons->Top(), 102, 34);
    BotoRestaurar->SetCaption2Lin(CaptionTextOr(11035, "Valores#iniciales"));
    BotoRestaurar->SetCaptionLlGran("I");
    BotoRestaurar->OnClick = [this](TObject*) { BotoRestaurarClick(); };
    // Users come and go in the users window; this one only changes their settings.
    ZQ7MantBotons->OnDonarAlta = [] { return false; };
    ZQ7MantBotons->OnClickBorra = [] { return false; };
    // The check runs before the record is written and may stop it by throwing; the settings in use
    // are touched only after the write, so they never take values that were refused.
    ZQ7US->BeforePost = [this](TDataSet*) { ZQ7USBeforePost(); };
    ZQ7US->AfterPost = [this](TDataSet*) { ApplyOwnSettings(); };
    ZQ7US->AfterScroll = [this](TDataSet*) { ZQ7USAfterScroll(); };
    ZQ7MantBotons->BtnAceptar->OnEnter = [this](TObject*) { RearmButtonBar(); };
    ZQ7MantBotons->OnActivaBotons = [this](TZQ7PosaBotons State) { return BarStateChanged(State); };
    for (int s = 1; s <= 2; ++s)
        CheckColorImp[s]->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) { EnterValidates(Key); };
    SetCaption(CaptionTextOr(11000, " Configurar Terminal Usuario"));
}

// Given as a callback to the two restore routines, so they can ask control by control what may be
// reset. An unknown name, a hidden control or a lack of full access answers no.
bool TZQ7CUSMFF::editable(const std::string& Control) {
    auto* c = dynamic_cast<TControl*>(FindComponent(Control));
    if (!c || !c->Visible() || !FullAccess) return false;
    // The bar keeps the record's fields shut until the person enters them;
    // they are his to change all the same.
    const bool field = dynamic_cast<TZQ7DEdit*>(c) || dynamic_cast<TZQD7RadioGroup*>(c) ||
                       dynamic_cast<TZQ7DCheckBox*>(c) || dynamic_cast<TZQ7DCombo*>(c);
    return field || c->Enabled();
}

// Redraws from the record what the data links do not show: the colour samples, the listing fonts
// and the toolbar buttons. It only reads, so it can be called after any change. A missing or empty
// colour field is read with the default beside it.
void TZQ7CUSMFF::ShowScreenSettings() {
    if (!ZQ7US->Active()) return;
    const uint32_t at = ReadColourCode(FieldText(ZQ7US, "U_CACOL_TX"), DefaultActiveText);
    const uint32_t ab = ReadColourCode(FieldText(ZQ7US, "U_CACOL_FO"), DefaultActiveBack);
    const uint32_t it = ReadColourCode(FieldText(ZQ7US, "U_CICOL_TX"), DefaultInactiveText);
    const uint32_t ib = ReadColourCode(FieldText(ZQ7US, "U_CICOL_FO"), DefaultInactiveBack);
    auto paint = [](TPanel* P, uint32_t Text, uint32_t Back) {
        TFont f = P->Font();
        f.Color = static_cast<TColor>(Text);
        P->SetFont(f);
        P->SetColor(static_cast<TColor>(Back));
        P->Invalidate();
    };
    paint(MostraActius, at, ab);
    paint(MostraInactius, it, ib);
    for (int i = 0; i < 3; ++i) {
        const std::string p = kFontPrefix[i];
        DescFont[i]->Caption = Trim(FieldText(ZQ7US, p + "NOMB")) + FontStyleCaption(Trim(FieldText(ZQ7US, p + "ESTI")));
        DescMidaFont[i]->Caption = Trim(FieldText(ZQ7US, p + "TAMA"));
        DescFont[i]->Invalidate();
        DescMidaFont[i]->Invalidate();
    }
    // Two digits tell which button is pressed, then each button has two digits for its entry. With
    // 020715 the second button is down, the first has entry 07, the second 15, and the third, past
    // the end of the text, reads as 00.
    const std::string icons = FieldText(ZQ7US, ZQ7GLOB->ProgramName == "VASTILON" ? "U_ICONOS_M" : "U_ICONOS");
    const int pressed = icons.size() >= 2 ? ValInt(icons.substr(0, 2)) : 0;
    for (int i = 0; i < 8; ++i) {
        SpeedButtons[i]->SetDown(FullAccess && pressed == i + 1);
        const std::string entry = icons.size() >= static_cast<size_t>(4 + 2 * i) ? icons.substr(2 + 2 * i, 2) : "00";
        // Keeps the index inside the entries used from ToolbarTable: a stored 99 is taken as 45.
        const int n = std::clamp(ValInt(entry), 0, 45);
        // Tag and Hint are the way back for SpeedButtonClick: it finds the entry again by the text
        // number in Tag, and falls back on the digits in Hint.
        SpeedButtons[i]->Tag = ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)].TextNumber;
        SpeedButtons[i]->Hint = entry;
        if (n != shownGlyphs_[i]) {
            // Noted before the picture is loaded, so one that cannot be loaded is not tried again
            // at each redraw. EnableEditors puts -1 here to force a new load.
            shownGlyphs_[i] = n;
            try {
                if (n > 0) LoadResourceBitmap(SpeedButtons[i]->OwnGlyph, ButtonSetName(n));
            } catch (const std::exception&) {
                // A picture that is not there leaves the button as it was.
            }
            SpeedButtons[i]->Invalidate();
        }
    }
}

// Every direct write goes through here first. On false the caller must leave the record alone,
// neither setting a field nor posting.
bool TZQ7CUSMFF::editStoredRecord() {
    // A record still being entered (the supervisor's code entry) is the
    // bar's to store with its code: posting it here added a user without one.
    if (ZQ7US->State() == dsInsert) return false;
    // An edit already begun is carried on, so the caller's Post also stores whatever was pending
    // in it.
    return ZQ7US->State() == dsEdit || EditRecordWithWait(*ZQ7US, 0);
}

// One complete write of one field: edit, set, post. The post runs ZQ7USBeforePost and
// ApplyOwnSettings, so for the logged-in user the change is in force on return. False means that
// nothing was written.
bool TZQ7CUSMFF::storeField(const std::string& Name, const std::string& Value) {
    if (!ZQ7US->Active()) return false;
    if (!editStoredRecord()) return false;
    ZQ7US->FieldByName(Name)->SetAsString(Value);
    ZQ7US->Post();
    RearmButtonBar();
    return true;
}

// Kind T takes the sample's text colour and any other its background. The sample itself is not
// recoloured here: it is painted again from the record, so it shows what was stored and not merely
// what was chosen.
void TZQ7CUSMFF::ChooseFieldColour(TPanel* Sample, char Kind, const std::string& FieldName) {
    if (!ZQ7US->Active()) return;
    uint32_t colour = Kind == 'T' ? static_cast<uint32_t>(Sample->Font().Color) : static_cast<uint32_t>(Sample->Color());
    if (!PickColour(colour)) return;
    storeField(FieldName, ColourCode(colour));
    ShowScreenSettings();
}

void TZQ7CUSMFF::ChooseListingFont(int Index) {
    if (!ZQ7US->Active()) return;
    const std::string p = kFontPrefix[Index];
    std::string face = Trim(FieldText(ZQ7US, p + "NOMB"));
    std::string style = Trim(FieldText(ZQ7US, p + "ESTI"));
    int size = ValInt(Trim(FieldText(ZQ7US, p + "TAMA")));
    if (!PickFont(face, style, size)) return;
    // The three fields go in one post, so the face, style and size are applied together. Three
    // calls to storeField would apply half-changed fonts in between.
    if (!editStoredRecord()) return;
    ZQ7US->FieldByName(p + "NOMB")->SetAsString(face);
    ZQ7US->FieldByName(p + "ESTI")->SetAsString(style);
    ZQ7US->FieldByName(p + "TAMA")->SetAsInteger(size);
    ZQ7US->Post();
    RearmButtonBar();
    ShowScreenSettings();
}

// Builds the whole toolbar text again from the buttons and stores it, the reverse of what
// ShowScreenSettings reads. Each button's Tag must already hold its text number, as
// ChooseButtonOperation sees to before calling.
void TZQ7CUSMFF::SpeedButtonClick() {
    if (ZQ7MantBotons->BtnAceptar->CanFocus()) ZQ7MantBotons->BtnAceptar->SetFocus();
    if (!ZQ7US->Active()) return;
    std::string first = "00", rest;
    for (int i = 0; i < 8; ++i) {
        int entry = 0;
        // The entry is looked up by text number and the first match wins. A Tag of 0 matches
        // nothing, or an unassigned button would take the first entry that has no text.
        for (int n = 1; n <= 45; ++n)
            if (ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)].TextNumber == SpeedButtons[i]->Tag &&
                SpeedButtons[i]->Tag > 0) {
                entry = n;
                break;
            }
        // Without the product's toolbar table, the button keeps the entry it showed.
        if (entry == 0) entry = ValInt(SpeedButtons[i]->Hint);
        // Under this program a button with this operation is not recorded as the pressed one,
        // though its entry is still stored.
        const bool excluded = ZQ7GLOB->ProgramName == "NORBELA" &&
                              ZQ7GLOB->ToolbarTable[static_cast<size_t>(entry)].KeyOperation == 10128;
        if (SpeedButtons[i]->Down() && !excluded) first = IntToStr(i + 1 + 100).substr(1);
        // Adding 100 and dropping the first digit pads to two places: 7 becomes 107 and then 07.
        // ShowScreenSettings reads by position, so each entry must keep exactly two digits.
        rest += IntToStr(entry + 100).substr(1);
    }
    storeField(ZQ7GLOB->ProgramName == "VASTILON" ? "U_ICONOS_M" : "U_ICONOS", first + rest);
}

void TZQ7CUSMFF::ChooseButtonOperation(int Index) {
    if (!ZQ7US->Active()) return;
    const int n = ChooseToolbarOperation();
    // An answer outside 1 to 45 changes nothing; entry 0 stands for an empty button when the
    // record is shown.
    if (n < 1 || n > 45) return;
    const TZQ7ToolbarEntry& entry = ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)];
    TZQ7SpeedBotoKv* b = SpeedButtons[Index];
    // Set before SpeedButtonClick, which finds the new entry through this number.
    b->Tag = entry.TextNumber;
    b->Hint = InterfaceHintText(entry.TextNumber);
    try {
        LoadResourceBitmap(b->OwnGlyph, ButtonSetName(n));
    } catch (const std::exception&) {
        // The button keeps its picture; the choice is stored all the same.
    }
    b->Invalidate();
    SpeedButtonClick();
    // The logged-in user sees the main window's toolbar follow at once.
    if (IsCurrentUserRecord(*ZQ7US) && Application->MainForm) ReloadToolbarIcons();
}

// Resets only the page in front, after asking. The defaults go to the record in one post, and the
// displays that are not bound to it are then refreshed by hand.
void TZQ7CUSMFF::BotoRestaurarClick() {
    if (!ZQ7US->Active() || !BotoRestaurar->Enabled()) return;
    if (ShowMessageBox(CaptionTextOr(11813, "\xBF" "Restaurar los valores iniciales de esta p\xE1gina?"), dkInformation,
                       dbYes | dbNo, 0, CaptionTextOr(11000, " Configurar Terminal Usuario")) != mrYes)
        return;
    if (!editStoredRecord()) return;
    // The restore routines skip whatever this refuses, so a control that is shut keeps its stored
    // value.
    const auto can = [this](const std::string& Control) { return editable(Control); };
    if (PageControl->Pages(PageControl->ActivePageIndex()) == Impressio) RestorePrintingDefaults(*ZQ7US, can);
    else RestoreIdentificationDefaults(*ZQ7US, can);
    ZQ7US->Post();
    ShowScreenSettings();
    ZQ7USAfterScroll();
    // The text fonts belong to the printers: both lists go, and the second
    // slot's stored font is emptied and its list made again, as a printer
    // change does; the modes and listing languages then reach the printing.
    for (int s = 1; s <= 2; ++s) {
        FonTxtImp[s]->SetItems({});
        FonTxtImp[s]->Unselect();
    }
    // With the restore button as sender the method takes its second slot branch but finds no
    // printer chosen, so it only empties that slot's font and makes its list again.
    NomImp1oImp2Change(BotoRestaurar);
    PrintModeClick();
    IdiomaLlistesImp1_o_2Click();
    RearmButtonBar();
    // The logged-in user's buttons on the main window follow the restored string.
    if (IsCurrentUserRecord(*ZQ7US) && Application->MainForm) ReloadToolbarIcons();
}

// Puts the bar back to rest after a direct post or when the accept button takes the focus. The
// buttons and handlers below are set after UpdateControls, so this window's choices have the last
// word.
void TZQ7CUSMFF::RearmButtonBar() {
    TZQ7MantBotons* bar = ZQ7MantBotons;
    // This window sets three values: 0 at rest, 1 from IniButtonClick, and 2 when a frame's
    // accelerator started a walk that Enter on the last field accepts.
    bar->EditingFields = 0;
    bar->UpdateControls();
    if (!Supervisor) {
        // A user at his own record neither walks nor adds nor deletes.
        for (TControl* b : std::initializer_list<TControl*>{bar->BtnAnterior, bar->BtnSiguiente, bar->BotoINS, bar->BtnBorra})
            b->SetEnabled(false);
        const std::string& program = ZQ7GLOB->ProgramName;
        // With a single record to see, accept closes the window, except under these two programs,
        // where the button keeps the handler it had.
        if (program != "PALOSKI" && program != "FOLVIN") bar->BtnAceptar->OnClick = [this](TObject*) { Close(); };
    }
    bar->BtnCancelar->OnClick = [this](TObject*) { IniButtonClick(); };
}

// Called by the bar on each change of state. False means the buttons have been set here one by
// one; true leaves the state to the bar.
bool TZQ7CUSMFF::BarStateChanged(TZQ7PosaBotons State) {
    TZQ7MantBotons* bar = ZQ7MantBotons;
    // The bar's own F4 handler is put back before anything else. Otherwise a second bGlobal in a
    // row would save this window's handler as if it were the bar's, and GlobalEditF4Click would
    // end up calling itself.
    if (f4Replaced_) {
        bar->BotoF4->OnClick = savedF4_;
        bar->F4Operation = savedF4Operation_;
        savedF4_ = nullptr;
        f4Replaced_ = false;
    }
    const int index = PageControl->ActivePageIndex();
    TZQ7TabSheet* page = index >= 0 ? PageControl->Pages(index) : nullptr;
    BotoRestaurar->SetVisible(page != EdGlo);
    BotoRestaurar->SetEnabled(State == bPeu && FullAccess);
    if (State == bPeu && !bar->SearchActive) {
        // A record on show: the bar's buttons are this window's, one by one.
        const bool identification = page == Mant;
        const bool otherPage = page != Mant && page != Impressio;
        const bool browsing = ZQ7US->Active() && ZQ7US->State() == dsBrowse;
        // Walking from user to user needs a supervisor, the identification page and a record that
        // is not being edited. At either end of the table the button for that direction is shut as
        // well.
        const bool walk = Supervisor && identification && browsing;
        bar->ImagesButton->SetEnabled(false);
        bar->ImagesButton->SetVisible(false);
        bar->GlobalChangeButton->SetVisible(false);
        bar->BotoF1->SetEnabled(true);
        bar->BotoF2->SetEnabled(false);
        bar->BotoF3->SetEnabled(bar->SearchActive);
        bar->BotoF4->SetEnabled(static_cast<bool>(bar->BotoF4->OnClick));
        bar->BtnAnterior->SetEnabled(walk && !ZQ7US->Bof());
        bar->BtnSiguiente->SetEnabled(walk && !ZQ7US->Eof());
        bar->SetInsButtonMode(1);
        SetTextTagAndHint(*bar->BotoINS, 155);
        bar->BotoINS->SetEnabled(FullAccess && otherPage);
        SetTextTagAndHint(*bar->BtnBorra, 163);
        // Nobody deletes himself.
        const bool himself = Trim(CODI->Text()) == std::string(1, ZQ7GLOB->UserLetter);
        bar->BtnBorra->SetEnabled(FullAccess && Supervisor && otherPage && !himself);
        bar->SetIniButtonMode(0);
        bar->BtnCancelar->SetEnabled(FullAccess);
        bar->SetFinButtonMode(2);
        bar->BtnUltimo->SetEnabled(false);
        bar->BtnAceptar->SetEnabled(true);
        bar->BtnSalir->SetEnabled(true);
        // Focus arriving on accept also runs RearmButtonBar, through the OnEnter set in the
        // constructor.
        if (bar->BtnAceptar->CanFocus()) bar->BtnAceptar->SetFocus();
        return false;
    }
    if (State == bGlobal) {
        // On the users' grid F4 applies the grid's condition again.
        savedF4_ = bar->BotoF4->OnClick;
        savedF4Operation_ = bar->F4Operation;
        // The handler replaced here stays in savedF4_, and GlobalEditF4Click passes on to it when
        // the key is not meant for the grid.
        bar->BotoF4->OnClick = [this](TObject*) { GlobalEditF4Click(); };
        bar->F4Operation = 9613;
        f4Replaced_ = true;
    }
    return true;
}

// On the grid page, F4 without Shift filters the table by the bar's condition, goes to the first
// row and redraws. With Shift, or on another page, the bar's own handler runs if there was one.
void TZQ7CUSMFF::GlobalEditF4Click() {
    TZQ7MantBotons* bar = ZQ7MantBotons;
    // The click event carries no shift state, so the keyboard is asked directly.
    const bool shift = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    const int index = PageControl->ActivePageIndex();
    const bool onGrid = index >= 0 && PageControl->Pages(index) == EdGlo;
    if (onGrid && !shift) {
        TZQ7Taula* table = ZQ7DBGrid ? ZQ7DBGrid->Table() : nullptr;
        if (!table) return;
        ZQ7DBGrid->ApplyGlobalEditFilter(table, bar->GridFilter, bar->GlobalEditCondition);
        table->First();
        ZQ7DBGrid->RefreshRows();
        ZQ7DBGrid->Invalidate();
        return;
    }
    if (savedF4_) savedF4_(bar->BotoF4);
}

// The first page and the added fields page leave the search for the first field to the bar. On the
// others it is found here by following the tab order from the accept button.
void TZQ7CUSMFF::IniButtonClick() {
    TZQ7MantBotons* bar = ZQ7MantBotons;
    const int index = PageControl->ActivePageIndex();
    TZQ7TabSheet* page = index >= 0 ? PageControl->Pages(index) : nullptr;
    if (page == Mant || page == HojaCamposAnadidos) {
        bar->GoToFirstField();
        return;
    }
    bar->EditingFields = 1;
    // The first field of the page, after the bar's accept button in tab order.
    TWinControl* c = bar->BtnAceptar;
    // The walk stops when it comes round to the accept button or runs out of controls; the limit
    // of 200 ends it should neither happen.
    for (int i = 0; i < 200; ++i) {
        c = FindNextControl(c, true, true);
        if (!c || c == bar->BtnAceptar) break;
        bool inside = false;
        // A control belongs to the page if the page is among its parents at any depth, since the
        // fields sit inside frames.
        for (const TControl* p = c; p && !inside; p = p->Parent()) inside = p == page;
        if (inside) {
            c->SetFocus();
            break;
        }
    }
    if (page == Impressio) bar->ActivaBotons(bBlanc);
}

// Acts only during a walk begun by a frame's accelerator; in other states Enter is left alone. The
// key is cleared so that nothing after this handles it a second time.
void TZQ7CUSMFF::EnterValidates(uint16_t& Key) {
    if (Key != VK_RETURN || ZQ7MantBotons->EditingFields != 2) return;
    Key = 0;
    if (ZQ7MantBotons->BtnUltimo->Enabled()) ZQ7MantBotons->BtnUltimo->PerformClick();
}

// Runs after every post of this window's table. Another user's record changes nothing in the
// running program; the logged-in user's brings in fonts, colours, both printer slots and, if it
// changed, the language.
void TZQ7CUSMFF::ApplyOwnSettings() {
    if (!IsCurrentUserRecord(*ZQ7US)) return;
    TZQ7GLOB& g = *ZQ7GLOB;
    ApplyFontsAndColours(*ZQ7US);
    for (int slot : {0, 1}) LoadUserPrinterSettings(slot, *ZQ7US);
    // Only a stored 2 selects the second language; an empty or odd value counts as the first.
    const int language = ValInt(Trim(FieldText(ZQ7US, "U_IDPROG"))) == 2 ? 2 : 1;
    if (language != g.LanguageNumber) {
        g.LanguageNumber = static_cast<uint8_t>(language);
        try {
            // Each set of texts is loaded complete before it replaces the one in use, so a load
            // that fails leaves that set as it was. The second set is always the other language of
            // the two.
            auto main = std::make_unique<TZQ7Idioma>();
            main->LoadLanguage(g.TablePrefix, false, language);
            g.Idioma = std::move(main);
            auto second = std::make_unique<TZQ7Idioma>();
            second->LoadLanguage(g.TablePrefix, false, language == 1 ? 2 : 1);
            g.IdiomaSegon = std::move(second);
            if (TranslateApplicationHook) TranslateApplicationHook();
        } catch (const std::exception& e) {
            ShowMessageBox(std::string("No se ha podido cargar el idioma: ") + e.what(), dkWarning, dbOK, 0,
                           CaptionTextOr(11000, " Configurar Terminal Usuario"));
        }
    }
    // Every open window takes the new field colours.
    for (QWidget* w : QApplication::allWidgets()) w->update();
}

// Takes a user who is not a supervisor straight to his record by doing what he would do by hand.
// The table must be open and the code edit still enabled.
void TZQ7CUSMFF::ShowOwnTerminalSettings() {
    const std::string me(1, ZQ7GLOB->UserLetter);
    // The user's letter typed into the code edit: the edit seeks his record
    // and the bar leaves the code entry for it.
    CODI->SetText(me);
    uint16_t key = VK_RETURN;
    CODI->KeyDown(key, 0);
    for (int i = 0; i < PageControl->PageCount(); ++i)
        if (PageControl->Pages(i) == Mant) PageControl->SetActivePageIndex(i);
    if (ZQ7US->Active() && ZQ7US->State() == dsBrowse) SeekUser(*ZQ7US, me);
    PageControlChanging();
    ZQ7MantBotons->SetSearchActive(false);
    ZQ7MantBotons->UpdateControls();
    // Without the grid page he has no list of the other users to choose from.
    EdGlo->TabVisible = false;
}

void TZQ7CUSMFF::KeyDown(uint16_t& Key, TShiftState Shift) {
    // A frame's accelerator, with Alt alone or from the accept button: the
    // fields are walked until Enter on the last one accepts them.
    const bool fromAccept = ActiveControl() == ZQ7MantBotons->BtnAceptar;
    if ((Shift == ssAlt || fromAccept) && ZQ7US->Active() && ZQ7US->State() != dsInsert && Key >= 'A' && Key <= 'Z') {
        // Only the walking mode is set here. The key goes on unchanged to the base class at the
        // end.
        for (TZQ7Marc* m : {MarcOperacio, MarcTeclesProgramables, MarcImp[1], MarcImp[2]})
            if (m && IsAcceleratorOf(static_cast<char>(Key), m->Caption())) ZQ7MantBotons->EditingFields = 2;
    }
    if (Key == 'I' && Shift == 0 && BotoRestaurar->Enabled() && BotoRestaurar->Visible() &&
        (ZQ7US->State() == dsBrowse) && !dynamic_cast<TCustomEdit*>(ActiveControl())) {
        Key = 0;
        BotoRestaurarClick();
        return;
    }
    TTZQ7MANTR::KeyDown(Key, Shift);
}

void TZQ7CUSMFF::PageControlChange() {
    TTZQ7MANTR::PageControlChange();
    const int index = PageControl->ActivePageIndex();
    TZQ7TabSheet* page = index >= 0 ? PageControl->Pages(index) : nullptr;
    TZQ7MantBotons* bar = ZQ7MantBotons;
    // The grid, a new record, a search or pending changes are left alone: the refresh and redraw
    // below are for a stored record at rest.
    if (page == EdGlo || !ZQ7US->Active() || ZQ7US->State() == dsInsert || bar->SearchActive || bar->Modified) return;
    if (page == Impressio) {
        // The margins have no data link, so they must be filled by hand each time the page comes
        // to the front.
        ShowMargins();
        if (Impressio->CanFocus()) Impressio->SetFocus();
        ZQ7US->Refresh();
        bar->ActivaBotons(bPeu);
        PrintModeClick();
    } else {
        ShowScreenSettings();
    }
}

// Each edit is filled together with its arrows. StoreMargins reads the arrows' position and not
// the text, so the two must start equal: a stored -5 gives the text -5 and the position -5.
void TZQ7CUSMFF::ShowMargins() {
    if (!ZQ7US->Active()) return;
    for (int s = 1; s <= 2; ++s) {
        const std::string suffix = s == 1 ? "" : "_2";
        const std::pair<TZQ7Edit*, TUpDown*> controls[2] = {{MEsqImp[s], UDMEsqImp[s]}, {MSupImp[s], UDMSupImp[s]}};
        const char* const fields[2] = {"U_MARIZ", "U_MARSU"};
        for (int i = 0; i < 2; ++i) {
            auto [edit, upDown] = controls[i];
            edit->SetText(Trim(FieldText(ZQ7US, fields[i] + suffix)));
            upDown->SetPosition(ValInt(edit->Text()));
        }
    }
}

// Writes the four margins of both slots in a single post, whichever of them changed.
void TZQ7CUSMFF::StoreMargins() {
    if (!ZQ7US->Active()) return;
    if (!editStoredRecord()) return;
    for (int s = 1; s <= 2; ++s) {
        const std::string suffix = s == 1 ? "" : "_2";
        try {
            ZQ7US->FieldByName("U_MARIZ" + suffix)->SetAsInteger(UDMEsqImp[s]->Position());
            ZQ7US->FieldByName("U_MARSU" + suffix)->SetAsInteger(UDMSupImp[s]->Position());
        } catch (const std::exception&) {
            // A field that will not take it keeps its value; the rest is stored.
        }
    }
    // The logged-in user's slots follow through the post; the printer in
    // use takes slot 1's.
    ZQ7US->Post();
    if (IsCurrentUserRecord(*ZQ7US)) {
        TZQ7GLOB& g = *ZQ7GLOB;
        g.PrinterConfiguration.Settings.MarSu = g.PrinterSettings[0].MarSu;
        g.PrinterConfiguration.Settings.MarIz = g.PrinterSettings[0].MarIz;
    }
}

// Does two jobs: for the logged-in user's record it copies the print modes to the settings in use,
// and for any record it opens the font combos of the slots in text mode and shuts the others.
void TZQ7CUSMFF::PrintModeClick() {
    if (ZQ7US->Active() && IsCurrentUserRecord(*ZQ7US)) {
        TZQ7GLOB& g = *ZQ7GLOB;
        // Run on every activation of the font combos: only a real change
        // asks for the printing to be reloaded.
        bool changed = false;
        // Notes whether any flag really differed; calls that repeat the same modes then leave
        // PrinterSettingsChanged alone.
        auto set = [&changed](bool& Flag, bool Value) {
            changed = changed || Flag != Value;
            Flag = Value;
        };
        for (int s = 1; s <= 2; ++s)
            if (ModoImp[s]->ItemIndex() >= 0)
                set(g.PrinterSettings[static_cast<size_t>(s - 1)].TextMode, ModoImp[s]->ItemIndex() == 1);
        set(g.PrinterConfiguration.Settings.TextMode, ModoImp[1]->ItemIndex() == 1);
        if (changed) PrinterSettingsChanged = true;
    }
    for (int s = 1; s <= 2; ++s) {
        const bool text = ModoImp[s]->ItemIndex() == 1;
        FonTxtImp[s]->SetEnabled(text);
        // Clears only what the combo shows; the stored font is emptied by ZQ7USBeforePost when the
        // record is next posted.
        if (!text) FonTxtImp[s]->Unselect();
        if (auto* label = dynamic_cast<TControl*>(FindComponent("LFonTxtImp" + IntToStr(s)))) label->SetEnabled(text);
    }
}

void TZQ7CUSMFF::ZQ7USAfterScroll() {
    // Reacts only when the record reached is the one whose code is in the edit, so the rows passed
    // during a seek are not drawn. Ready holds it back until the first record is on show.
    if (!Ready || !ZQ7US->Active() || Trim(CODI->Text()) != Trim(FieldText(ZQ7US, "U_CODIGO"))) return;
    const int index = PageControl->ActivePageIndex();
    TZQ7TabSheet* page = index >= 0 ? PageControl->Pages(index) : nullptr;
    if (page == Mant) ShowScreenSettings();
    else if (page == Impressio) ShowMargins();
}

void TZQ7CUSMFF::FormClose() {
    // A pending edit is posted before the printer settings are applied, because
    // ApplyPrinterSettings reads the users table again through a table of its own and would miss
    // it.
    if (ZQ7US->Active() && (ZQ7US->State() == dsEdit)) ZQ7US->Post();
    ApplyPrinterSettings();
    TTZQ7MANTR::FormClose();
}

void TZQ7CUSMFF::FormDeactivate() {
    ApplyPrinterSettings();
    // A language chosen and the window left at once: accepted as if the
    // person had pressed accept, so the choice is not left half made.
    bool inLanguage = false;
    // The focus is on a button inside the radio group, so the parents are climbed to recognise the
    // group.
    for (const TControl* c = ActiveControl(); c && !inLanguage; c = c->Parent()) inLanguage = c == Idioma;
    auto* accept = ZQ7MantBotons->BtnAceptar;
    if (inLanguage && accept->Enabled()) accept->PerformClick();
}

bool TZQ7CUSMFF::HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) {
    const bool handled = TTZQ7MANTR::HostEvent(Event, Base);
    // The base handles the event first; the window's own work on losing activation follows, and
    // the base's answer is returned unchanged.
    if (Event->type() == QEvent::WindowDeactivate) FormDeactivate();
    return handled;
}

// Builds two lists in step: the names shown, and the values stored for them. The first entry shows
// the Windows default printer and stores an empty name, so both lists must grow together or the
// index would choose another printer.
void TZQ7CUSMFF::FillPrinterLists() {
    const bool second = NomImp[2]->Enabled();
    std::vector<std::string> items{CaptionTextOr(11070, "Impresora predeterminada de Windows")};
    std::vector<std::string> stored{""};
    if (PrinterServices.PrinterNames)
        for (const std::string& p : PrinterServices.PrinterNames()) {
            items.push_back(PrinterBaseName(p));
            stored.push_back(PrinterBaseName(p));
        }
    for (int s = 1; s <= 2; ++s) {
        const bool fill = s == 1 || second;
        NomImp[s]->SetItems(fill ? items : std::vector<std::string>());
        NomImp[s]->ItemsFitxer = fill ? stored : std::vector<std::string>();
        // The lists have just been replaced, so the combo is set again from the record.
        if (ZQ7US->Active()) NomImp[s]->DataLink()->Reset();
    }
}

// A printer change always empties the slot's text font, since device fonts belong to one printer.
// Any sender other than the first combo means slot 2, and only a combo as sender writes a printer
// name.
void TZQ7CUSMFF::NomImp1oImp2Change(TObject* Sender) {
    const int s = Sender == NomImp[1] ? 1 : 2;
    const std::string suffix = s == 1 ? "" : "_2";
    if (!ZQ7US->Active() || !editStoredRecord()) return;
    TZQ7DCombo* combo = NomImp[s];
    // The printer chosen goes with this post; leaving the combo would store it
    // only after the text font was gone.
    const bool chosen = Sender == combo;
    if (chosen) {
        const int index = combo->ItemIndex();
        if (index >= 0 && static_cast<size_t>(index) < combo->ItemsFitxer.size())
            ZQ7US->FieldByName("U_NOMIMP" + suffix)->SetAsString(combo->ItemsFitxer[static_cast<size_t>(index)]);
    }
    ZQ7US->FieldByName("U_FONTXT" + suffix)->SetAsString("");
    try {
        ZQ7US->Post();
    } catch (...) {
        // The post can be refused, for example by the margin check in ZQ7USBeforePost. The edit is
        // then dropped, so the record does not stay open with half a change, and the error goes on
        // to the caller.
        ZQ7US->Cancel();
        throw;
    }
    if (chosen) {
        combo->DataLink()->Reset();
        // The choice is already stored, so the bar must not treat the combo as a change still to
        // be saved.
        MarkBarsModified(combo, false);
    }
    // Done after the post, when the combo stands at its final printer: the list is read from the
    // printer selected there.
    FillTextFontList(s);
    PrinterSettingsChanged = true;
}

// Compares base names, the form in which FillPrinterLists stores them, and takes the first match.
// An empty name, an unknown one or a printer that refuses leaves the selection as it was.
void TZQ7CUSMFF::SelectPrinterByName(TSystemPrinter& Printer, const std::string& Name) {
    if (Name.empty()) return;
    const std::vector<std::string>& printers = Printer.Printers();
    for (size_t i = 0; i < printers.size(); ++i)
        if (PrinterBaseName(printers[i]) == Name) {
            try {
                Printer.SetPrinterIndex(static_cast<int>(i));
            } catch (const std::exception&) {
                // The printer keeps the one it had.
            }
            return;
        }
}

// Drops a closing pitch from the face name: Roman 10 CPI loses CPI, then its digits, and leaves
// Roman with the blank that followed it. FonTxtImp1_2Enter trims both sides when comparing for
// that reason. A name that does not end in CPI keeps its digits.
std::string TZQ7CUSMFF::PrinterFontDisplayName(const std::string& Face) {
    std::string s = Trim(Face);
    if (s.size() >= 3 && UpperCase(s.substr(s.size() - 3)) == "CPI") {
        s = Trim(s.substr(0, s.size() - 3));
        while (!s.empty() && s.back() >= '0' && s.back() <= '9') s.pop_back();
    }
    return s;
}

// Asks the slot's selected printer for its fonts and offers those of 10 characters per inch. With
// no printer selected, none that opens, or an error while asking, the list is left empty.
void TZQ7CUSMFF::FillTextFontList(int Slot) {
    std::vector<std::string> names;
    const TZQ7DCombo* printer = NomImp[Slot];
    const int index = printer->ItemIndex();
    if (index >= 0) {
        const std::string name =
            static_cast<size_t>(index) < printer->ItemsFitxer.size() ? printer->ItemsFitxer[static_cast<size_t>(index)] : "";
        try {
            if (std::unique_ptr<TFontPrinter> p = OpenFontPrinter ? OpenFontPrinter(name) : nullptr) {
                TPrinterFontList fonts;
                LoadPrinterFonts(*p, fonts);
                for (const TFontImpresora& f : fonts)
                    if (f.Pas == cpi10) names.push_back(PrinterFontDisplayName(f.Font.Name));
            }
        } catch (const std::exception&) {
            // A printer that cannot be asked offers no device font.
            names.clear();
        }
    }
    FonTxtImp[Slot]->SetItems(names);
    // A list just made chooses nothing: the stored font was emptied or is
    // chosen by the caller.
    FonTxtImp[Slot]->Unselect();
}

// The list is made again on each entry, so it matches the printer selected at that moment. The
// stored font is then selected if the printer has it; if not, nothing is selected and the record
// is not touched.
void TZQ7CUSMFF::FonTxtImp1_2Enter(TObject* Sender) {
    const int s = Sender == FonTxtImp[2] ? 2 : 1;
    FillTextFontList(s);
    const std::string stored = Trim(FieldText(ZQ7US, s == 1 ? "U_FONTXT" : "U_FONTXT_2"));
    const std::vector<std::string> items = FonTxtImp[s]->Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (Trim(items[i]) == stored) {
            // Showing the stored font is no change of the record.
            QSignalBlocker quiet(FonTxtImp[s]->Combo());
            FonTxtImp[s]->Combo()->setCurrentIndex(static_cast<int>(i));
            FonTxtImp[s]->Invalidate();
            break;
        }
}

// Brings the chosen font to the settings in use and writes nothing to the record. The first slot's
// font also goes to the active printer configuration and asks for a reload; the second's only to
// its own slot.
void TZQ7CUSMFF::FonTxtImpChange(int Slot) {
    if (!ZQ7US->Active() || !IsCurrentUserRecord(*ZQ7US)) return;
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string face = FonTxtImp[Slot]->Text();
    if (Slot == 1) {
        g.PrinterSettings[0].TextFont = face;
        g.PrinterConfiguration.Settings.TextFont = face;
        PrinterSettingsChanged = true;
    } else {
        g.PrinterSettings[1].TextFont = face;
    }
}

// The last gate before any write of this window's table. Emptying the font here makes it part of
// the same post, while a bad margin throws and stops it: -20 and 20 pass, 21 does not.
void TZQ7CUSMFF::ZQ7USBeforePost() {
    for (int s = 1; s <= 2; ++s) {
        const std::string suffix = s == 1 ? "" : "_2";
        // The device font belongs to the text mode. The record's mode decides,
        // not the combo's state: the combo is also shut without full access
        // and while the bar keeps the fields closed, and the font stays then.
        if (UpperCase(Trim(FieldText(ZQ7US, "U_TXGR" + suffix))) != "T")
            ZQ7US->FieldByName("U_FONTXT" + suffix)->SetAsString("");
        for (const char* f : {"U_MARIZ", "U_MARSU"}) {
            const int v = ZQ7US->FieldByName(f + suffix)->AsInteger();
            if (v < -20 || v > 20)
                throw Exception(CaptionTextOr(11093, "Las correcciones de centrado van de -20 a 20 mm."));
        }
    }
}

void TZQ7CUSMFF::IdiomaLlistesImp1_o_2Click() {
    if (!ZQ7US->Active() || !IsCurrentUserRecord(*ZQ7US)) return;
    TZQ7GLOB& g = *ZQ7GLOB;
    for (int s = 1; s <= 2; ++s)
        if (IdiomaLlistesImp[s]->ItemIndex() >= 0)
            g.PrinterSettings[static_cast<size_t>(s - 1)].ListingLanguage = IdiomaLlistesImp[s]->ItemIndex() + 1;
    // No choice in slot 1 leaves the printer in use as it was (0 is no language).
    if (IdiomaLlistesImp[1]->ItemIndex() >= 0)
        g.PrinterConfiguration.Settings.ListingLanguage = IdiomaLlistesImp[1]->ItemIndex() + 1;
    PrinterSettingsChanged = true;
}

// Only asks for a reload: the value itself comes from the stored record when ApplyPrinterSettings
// reads it.
void TZQ7CUSMFF::CheckColorClick() {
    if (ZQ7US->Active() && IsCurrentUserRecord(*ZQ7US)) PrinterSettingsChanged = true;
}

void TZQ7CUSMFF::CheckDestClick() {
    if (ZQ7US->Active() && IsCurrentUserRecord(*ZQ7US)) PrinterSettingsChanged = true;
}

// Does the reload that the other methods asked for, called when the window loses activation or
// closes. It reads the logged-in user's stored record, whichever user is on show, so changes must
// be posted before it can see them.
void TZQ7CUSMFF::ApplyPrinterSettings() {
    if (!PrinterSettingsChanged) return;
    // Lowered before the work, so a deactivation that comes during it does not start a second
    // reload.
    PrinterSettingsChanged = false;
    TZQ7GLOB& g = *ZQ7GLOB;
    {
        // A table of its own: the window's may be anywhere, even in edit state.
        TZQ7Taula users(nullptr);
        TZQ7Taula* t = &users;
        OpenTableByNumber(t, 0);
        if (!SeekUser(users, std::string(1, g.UserLetter))) return;
        LoadUserPrinterSettings(0, users);
        LoadUserPrinterSettings(1, users);
        users.Close();
    }
    TZQ1ConfiguracioImpressora& c = g.PrinterConfiguration;
    const std::string active = ResolvePrinterName(c.Settings.PrinterName);
    // The active printer takes the settings of the slot that names it, after both names are
    // resolved. If both slots name it the first wins; if neither does, its settings stay.
    if (active == ResolvePrinterName(g.PrinterSettings[0].PrinterName)) c.Settings = g.PrinterSettings[0];
    else if (active == ResolvePrinterName(g.PrinterSettings[1].PrinterName)) c.Settings = g.PrinterSettings[1];
    LoadPrinterConfigFromPrinter(c, 0);
    const int index = PageControl->ActivePageIndex();
    if (index >= 0 && PageControl->Pages(index) == Impressio) {
        try {
            if (ZQ7MantBotons->BtnAceptar->CanFocus()) ZQ7MantBotons->BtnAceptar->SetFocus();
        } catch (const std::exception&) {
            // Where the focus stays does not matter to the settings.
        }
    }
    ClearClosedFormReferences();
    // The correspondence window prints letters with the same printer.
    if (TZQ7MAILEF* mail = TZQ7MAILEF::Instance(); mail && mail->Composer) {
        mail->Composer->PrinterConfig = c;
        mail->Composer->ShowPrinterInfo();
    }
}

// Empties and shuts the editors while a code is being entered, and fills and opens them when a
// record is on show. The first toolbar button tells the present state, so a repeated call does
// nothing and that button must not be enabled or disabled elsewhere.
void TZQ7CUSMFF::EnableEditors(bool Enable) {
    if (SpeedButtons[0]->Enabled() == Enable) return;
    if (Enable) {
        // No entry is -1, since they are kept from 0 to 45, so every picture is loaded again after
        // having been cleared.
        for (int& n : shownGlyphs_) n = -1;
        ShowScreenSettings();
        if (ZQ7US->Active())
            for (int s = 1; s <= 2; ++s) NomImp[s]->DataLink()->Reset();
    } else {
        for (int i = 0; i < 8; ++i) {
            SpeedButtons[i]->OwnGlyph = TBitmap();
            shownGlyphs_[i] = -1;
            SpeedButtons[i]->Invalidate();
        }
        for (TPanel* p : {MostraActius, MostraInactius}) {
            TFont f = p->Font();
            f.Color = clWindowText;
            p->SetFont(f);
            p->SetColor(clBtnFace);
            p->Invalidate();
        }
        for (int s = 1; s <= 2; ++s) NomImp[s]->Unselect();
        for (int i = 0; i < 3; ++i) {
            DescFont[i]->Caption = "";
            DescMidaFont[i]->Caption = "";
            DescFont[i]->Invalidate();
            DescMidaFont[i]->Invalidate();
        }
    }
    // These open even without full access: their click handler itself lets the button up again in
    // that case.
    for (TZQ7SpeedBotoKv* b : SpeedButtons) b->SetEnabled(Enable);
    const bool v = Enable && FullAccess;
    for (TControl* c : std::initializer_list<TControl*>{Idioma, CanviData, BotoCTCA, BotoCFCA, BotoCTCI, BotoCFCI,
                                                        BotoFontsImp[0], BotoFontsImp[1], BotoFontsImp[2]})
        c->SetEnabled(v);
    for (int s = 1; s <= 2; ++s) {
        // The second slot also follows its margin arrows, which the constructor enables with full
        // access.
        const bool on = v && (s == 1 || UDMSupImp[2]->Enabled());
        for (TControl* c : std::initializer_list<TControl*>{NomImp[s], ModoImp[s], CheckColorImp[s], IdiomaLlistesImp[s],
                                                            CheckMembret[s], CheckPautado[s]})
            c->SetEnabled(on);
        // The device font only in text mode, as the print mode leaves it.
        const bool font = on && ModoImp[s]->ItemIndex() == 1;
        FonTxtImp[s]->SetEnabled(font);
        if (!font) FonTxtImp[s]->Unselect();
        if (auto* label = dynamic_cast<TControl*>(FindComponent("LFonTxtImp" + IntToStr(s)))) label->SetEnabled(font);
    }
}

void TZQ7CUSMFF::DataSourceStateChange() {
    TTZQ7MANTR::DataSourceStateChange();
    const bool inserting = ZQ7US->Active() && ZQ7US->State() == dsInsert;
    // Before Ready the editors are left as they were built, so the changes of state while the
    // table is being opened do not touch them.
    if (Ready) EnableEditors(!inserting);
    // The first stored record reached from the code edit makes the window ready. ZQ7USAfterScroll
    // and EnableEditors wait for this, so the focus must be in the code edit when it happens.
    if (!inserting && ActiveControl() == CODI) {
        CODI->SetEnabled(Supervisor);
        Ready = true;
    }
}

// The order matters: build, open the table, attach it, show, focus the code edit, then
// TablesOpened. The caller owns the window and keeps it alive while it is in use.
std::unique_ptr<TZQ7CUSMFF> OpenTerminalSettingsWindow() {
    TZQ7GLOB& g = *ZQ7GLOB;
    const uint16_t saved = g.CurrentOperation;
    // The operation number is in place only while the window is being built, and the previous one
    // returns right after.
    g.CurrentOperation = 9613;
    auto w = std::make_unique<TZQ7CUSMFF>(nullptr);
    g.CurrentOperation = saved;
    TZQ7Taula* t = w->ZQ7US;
    OpenTableByNumber(t, 0);
    w->DataSource->SetDataSet(t);
    // Inside the main window when there is one.
    if (MDIChildHost) w->FormStyle = fsMDIChild;
    w->Show();
    // Placed after Show, since a window that is not visible cannot take the focus.
    if (w->CODI->CanFocus()) w->CODI->SetFocus();
    w->TablesOpened();
    if (!w->Supervisor) {
        // A user sees his own record only.
        w->ShowOwnTerminalSettings();
        // Shut only now: ShowOwnTerminalSettings types the user's letter into this edit, and
        // DataSourceStateChange looks for the focus there.
        w->CODI->SetEnabled(false);
    }
    w->ShowScreenSettings();
    return w;
}

// Returns only when the window has closed, handling messages meanwhile. The menu can therefore
// call this again during the loop; that second call brings the open window forward and returns at
// once.
void ShowTerminalSettingsWindow() {
    // Opened again from the menu while open: the open one comes forward.
    static TForm* open = nullptr;
    if (open) {
        open->Show();
        return;
    }
    // Declared before the window pointer, so it is destroyed after it: the static pointer is
    // cleared once the window is gone, also when an exception leaves the function.
    struct Closed {
        ~Closed() { open = nullptr; }
    } closed;
    std::unique_ptr<TZQ7CUSMFF> w = OpenTerminalSettingsWindow();
    open = w.get();
    while (w->Visible() && !Application->Terminated()) Application->HandleMessage();
    // The window is closed by now but not destroyed, so its table can still be reached.
    w->ZQ7US->Close();
}
