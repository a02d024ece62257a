/*
 * Lets the user give a record a plain background and text colour, and stores them as a bitmap
 * under the record's image name. FixedColourDialog shows the form modally and copies path and
 * colours back after OK. The two colour buttons change Background and TextColour through
 * ChooseColour, and the preview tile reads those fields, so a change needs no more than an
 * Invalidate. AceptarClick works out the new path, asks before replacing, writes the bitmap, and
 * sets Path and mrOk last, so a failure at any step leaves the dialog open with its old path.
 */
#include "maintenance/windows/ZQ7ANEX2.h"

#include <QColor>
#include <QColorDialog>
#include <QPainter>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/RecordAnnexes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Falls back when no language is loaded or the text is blank; a text that is found comes back
// untrimmed.
std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

// A message of the texts' library, in the program's own words without one.
int message(int Number, const std::string& Fallback, uint8_t Kind, uint16_t Buttons) {
    return ShowMessageBox(text(Number, Fallback), Kind, Buttons, 0, text(170, "Atenci\xF3n"));
}

// Pads the number to three digits: company "7" gives "$Z007$$" and a blank number gives "$Z000$$".
// A longer number is kept whole.
std::string companyPart() {
    std::string company = Trim(ZQ7GLOB->CompanyNumber);
    while (company.size() < 3) company = "0" + company;
    return "$Z" + company + "$$";
}

// Removes the part of the current company alone; a part with another company's number stays in the
// name.
std::string withoutCompanyPart(std::string S) {
    const std::string part = companyPart();
    for (size_t at; (at = S.find(part)) != std::string::npos;) S.erase(at, part.size());
    return S;
}

// The low byte is red: 0x00FF8000 gives red 0, green 128, blue 255. colourOf packs the same order,
// so the two undo each other.
QColor qcolour(uint32_t C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }
uint32_t colourOf(const QColor& C) {
    return static_cast<uint32_t>(C.red()) | static_cast<uint32_t>(C.green()) << 8 | static_cast<uint32_t>(C.blue()) << 16;
}

// Matches the path with whatever extension it has. The search is closed just when it succeeded in
// opening.
bool anyFileOf(const std::string& Path, bool OnServer) {
    TZQ1SearchRec rec;
    const bool found = ZQ1FindFirst(Path + ".*", faAnyFile, rec, OnServer) == 0;
    if (found) ZQ1FindClose(rec, OnServer);
    return found;
}

}  // namespace

// The tile: the background, a black frame and the key in the text colour.
class TZQ7ColourPreview : public TCustomControl {
public:
    TZQ7ColourPreview(TZQ7ANEX2F* Owner) : TCustomControl(Owner), dialog_(Owner) {}

protected:
    void Paint() override {
        TCanvas& c = *Canvas();
        QPainter* p = c.Painter();
        p->setPen(QPen(Qt::black, 1));
        p->setBrush(qcolour(dialog_->Background));
        // Qt draws a one pixel outline one pixel beyond the given size, hence the minus one to
        // keep the right and bottom edges inside.
        p->drawRect(0, 0, Width() - 1, Height() - 1);
        const std::string key = dialog_->KeyText();
        if (key.empty()) return;
        QFont f("Tahoma");
        f.setPointSize(8);
        p->setFont(f);
        p->setPen(qcolour(dialog_->TextColour));
        const QFontMetrics m(f);
        const QString k = ToQString(key);
        const int w = m.horizontalAdvance(k), h = m.height();
        // drawText places the baseline, not the top, so the ascent is added to the top of the
        // centred line.
        p->drawText(Width() / 2 - w / 2, Height() / 2 - (h + 1) / 2 + m.ascent(), k);
    }

private:
    TZQ7ANEX2F* dialog_;
};

TZQ7ANEX2F::TZQ7ANEX2F(TComponent* Owner, const std::string& ImagePath, uint32_t Back, uint32_t Fore)
    : TForm(Owner), Path(ImagePath), Background(Back), TextColour(Fore) {
    SetName("ZQ7ANEX2F");
    BorderStyle = bsSingle;
    // Lets KeyDown below see F, T and Esc before the focused control does.
    KeyPreview = true;
    HelpContext = 23172;
    Position = poScreenCenter;
    SetCaption(text(1960, "Configuraci\xF3n del Color Fijo"));
    SetBounds(0, 0, 420, 300);
    Localizacion = new TZQ7RadioGroup(this);
    Localizacion->SetName("Localizacion");
    Localizacion->SetParent(this);
    Localizacion->SetCaption(text(1968, "Localizaci\xF3n"));
    Localizacion->Items = {"Todas las Empresas", "S\xF3lo esta Empresa"};
    Localizacion->Columns = 2;
    // The current company's part in the path is what marks the image as belonging to this company
    // alone.
    Localizacion->SetItemIndex(Path.find(companyPart()) != std::string::npos ? 1 : 0);
    Localizacion->SetBounds(8, 8, 404, 44);
    Localizacion->SetTabOrder(0);
    PanellPreview = new TPanel(this);
    PanellPreview->SetName("PanellPreview");
    PanellPreview->SetParent(this);
    PanellPreview->SetBounds(8, 60, 404, 180);
    Preview = new TZQ7ColourPreview(this);
    Preview->SetName("Preview");
    Preview->SetParent(PanellPreview);
    Preview->SetBounds(102, 40, 200, 100);
    BotoColorFons = new TZQ7Boto2Lin(this);
    BotoColorFons->SetName("BotoColorFons");
    BotoColorFons->SetParent(this);
    BotoColorFons->SetCaption2Lin(text(1961, "Color del #Fondo"));
    BotoColorFons->SetCaptionLlGran("F");
    BotoColorFons->SetBounds(8, 256, 102, 34);
    BotoColorFons->OnClick = [this](TObject*) { ColorFonsClick(); };
    BotoColorText = new TZQ7Boto2Lin(this);
    BotoColorText->SetName("BotoColorText");
    BotoColorText->SetParent(this);
    BotoColorText->SetCaption2Lin(text(1962, "Color del#Texto"));
    BotoColorText->SetCaptionLlGran("T");
    BotoColorText->SetBounds(112, 256, 102, 34);
    BotoColorText->OnClick = [this](TObject*) { ColorTextClick(); };
    BotoF1 = new TZQ7BotoF1(this);
    BotoF1->SetName("BotoF1");
    BotoF1->SetParent(this);
    BotoF1->SetBounds(232, 256, 34, 34);
    BotoF3 = new TZQ7BotoF3(this);
    BotoF3->SetName("BotoF3");
    BotoF3->SetParent(this);
    BotoF3->SetBounds(266, 256, 34, 34);
    BotoF3->SetEnabled(false);
    BotoAceptar = new TZQ7BotoAceptar(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->SetCaption("OK");
    BotoAceptar->SetBounds(312, 256, 50, 34);
    BotoAceptar->SetTabOrder(1);
    BotoAceptar->OnClick = [this](TObject*) { AceptarClick(); };
    BotoSortir = new TZQ7BotoSalir(this);
    BotoSortir->SetName("BotoSortir");
    BotoSortir->SetParent(this);
    BotoSortir->SetCaption("SAL");
    BotoSortir->Cancel = true;
    BotoSortir->ModalResult = mrCancel;
    BotoSortir->SetBounds(362, 256, 50, 34);
    ChooseColour = [this](uint32_t& Colour, const std::string& Caption) {
        QColorDialog dialog(qcolour(Colour), Handle());
        dialog.setWindowTitle(ToQString(Caption));
        TStringList& custom = ZQ7GLOB->CustomColours;
        // An entry that is no number becomes 0xFFFFFF, white; entries beyond Qt's own slots are
        // not loaded.
        for (int i = 0; i < custom.Count() && i < QColorDialog::customCount(); ++i)
            QColorDialog::setCustomColor(i, qcolour(static_cast<uint32_t>(StrToIntDef(custom.Strings(i), 0xFFFFFF))));
        if (dialog.exec() != QDialog::Accepted) return false;
        Colour = colourOf(dialog.selectedColor());
        // The shared list is rebuilt from Qt's slots after OK; a cancelled dialog leaves it as it
        // was.
        custom.Clear();
        for (int i = 0; i < QColorDialog::customCount(); ++i) custom.Add(IntToStr(static_cast<int>(colourOf(QColorDialog::customColor(i)))));
        return true;
    };
}

// The key starts after the first five characters: "ABCDE$Z007$$12" gives "12" for company 7. A
// name of five characters or fewer has no key, and the tile then shows no text.
std::string TZQ7ANEX2F::KeyText() const {
    const std::string name = withoutCompanyPart(ExtractFileName(Path));
    return name.size() > 5 ? name.substr(5) : std::string();
}

void TZQ7ANEX2F::ColorFonsClick() {
    uint32_t c = Background;
    if (ChooseColour(c, text(1963, "Color del Fondo")) && c != Background) {
        Background = c;
        Preview->Invalidate();
    }
}

void TZQ7ANEX2F::ColorTextClick() {
    uint32_t c = TextColour;
    if (ChooseColour(c, text(1964, "Color del Texto")) && c != TextColour) {
        TextColour = c;
        // Without a key the tile draws no text, so there is nothing to repaint.
        if (!KeyText().empty()) Preview->Invalidate();
    }
}

void TZQ7ANEX2F::AceptarClick() {
    const bool server = ClientServerMode;
    const std::string old = Path;
    const std::string folder = ExtractFilePath(old);
    const std::string name = withoutCompanyPart(ExtractFileName(old));
    // The company part goes in after the fifth character: "ABCDE12" becomes "ABCDE$Z007$$12" for
    // company 7, or stays "ABCDE12" for all companies. The min keeps substr from throwing on a
    // name shorter than five.
    const std::string fresh =
        folder + name.substr(0, 5) + (Localizacion->ItemIndex() == 1 ? companyPart() : std::string()) + name.substr(std::min<size_t>(5, name.size()));
    bool replace = false;
    // This is also true when the location did not change and the image exists, so saving over
    // itself asks as well.
    if (anyFileOf(fresh, server)) {
        if (message(1975, "Ya hay un color fijo o una imagen con este nombre. \xBFSustituirla?", dkWarning, dbYes | dbNo) != 6) {
            if (Localizacion->CanFocus()) Localizacion->SetFocus();
            return;
        }
        replace = true;
    }
    // When a confirmed replacement moves the image away from the company's own name, the old .JPG
    // and .BMP are removed. The test against fresh keeps the target itself out of this, and a
    // refused delete stops before the bitmap is written.
    if (old.find(companyPart()) != std::string::npos && replace && fresh != old) {
        for (const char* ext : {".JPG", ".BMP"})
            if (ZQ1FileExists(old + ext, server) && !ZQ1DeleteFile(old + ext, server)) {
                message(1976, "No se ha podido sustituir la imagen", dkWarning, dbOK);
                return;
            }
    }
    try {
        WriteFixedColourBitmap(fresh, Background, TextColour, server);
    } catch (const std::exception& e) {
        // Nothing is said stored that was not: the dialog stays for another try.
        ShowMessageBox(text(1976, "No se ha podido guardar el color fijo") + "\n" + e.what(), dkWarning, dbOK, 0,
                       text(170, "Atenci\xF3n"));
        return;
    }
    Path = fresh;
    ModalResult = mrOk;
}

void TZQ7ANEX2F::KeyDown(uint16_t& Key, TShiftState Shift) {
    // F and T are left alone while the location group has the focus. Key is cleared before the
    // colour dialog opens, so the letter is not handled again.
    if (Shift == TShiftState() && (Key == 'F' || Key == 'T') && !Localizacion->HoldsFocus()) {
        const bool fons = Key == 'F';
        Key = 0;
        if (fons) ColorFonsClick();
        else ColorTextClick();
        return;
    }
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    TForm::KeyDown(Key, Shift);
}

bool FixedColourDialog(std::string& Path, uint32_t& Background, uint32_t& TextColour) {
    TZQ7ANEX2F dialog(nullptr, Path, Background, TextColour);
    if (dialog.ShowModal() != mrOk) return false;
    Path = dialog.Path;
    Background = dialog.Background;
    TextColour = dialog.TextColour;
    return true;
}
