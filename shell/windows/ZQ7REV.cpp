// ZQ7REV: the release notes of the running program, read-only, with links
// that open in the browser, printed on the default printer.
#include <QDesktopServices>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QUrl>

#include <fstream>
#include <iterator>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "shell/windows/ZQ7MAINF.h"
#include "xbase/FileServices.h"

namespace {

// The open window, or null. ShowLatestVersions sets it and the destructor clears it, which lets
// OpenChildWindow tell whether a window is there already.
class TZQ7FREV;
TZQ7FREV* ZQ7FREV = nullptr;

// Reads the notes once, in the constructor. From then on the enabled state of Imprimir also
// records whether a document was loaded, and Print relies on it.
class TZQ7FREV : public TForm {
public:
    explicit TZQ7FREV(TComponent* Owner) : TForm(Owner) {
        SetName("ZQ7FREV");
        HelpContext = 19020;
        Tag = 9615;
        // The form gets the keys before the text view does; otherwise End would move the view's
        // cursor instead of printing.
        KeyPreview = true;
        SetCaption(CaptionTextOr(5020, "\xDAltimas Versiones"));
        Requadre = new TZQ7Bevel(this);
        Requadre->SetParent(this);
        Aceptar = new TZQ7BotoAceptar(this);
        Aceptar->SetName("Aceptar");
        Aceptar->SetParent(this);
        Aceptar->OnClick = [this](TObject*) { Close(); };
        Cancelar = new TZQ7BotoSalir(this);
        Cancelar->SetName("Cancelar");
        Cancelar->SetParent(this);
        Cancelar->OnClick = [this](TObject*) { Close(); };
        Imprimir = new TZQ7BotoImprimir(this);
        Imprimir->SetName("Imprimir");
        Imprimir->SetParent(this);
        Imprimir->OnClick = [this](TObject*) { Print(false); };
        Texte = new QTextBrowser(Handle());
        Texte->setObjectName("Texte");
        // The view must not follow links itself, or the target would replace the notes;
        // anchorClicked is still sent and decides what opens.
        Texte->setOpenLinks(false);
        Texte->setStyleSheet("QTextBrowser { background: white }");
        QObject::connect(Texte, &QTextBrowser::anchorClicked, [](const QUrl& Url) {
            // Only web links open; a mail link or any other does nothing.
            if (Url.toString().contains("http:") || Url.toString().contains("https:")) QDesktopServices::openUrl(Url);
        });
        const TZQ7GLOB& g = *ZQ7GLOB;
        // With the table prefix "XX" the name ends in "XXREV.RTF", inside the program's year
        // folder.
        FileName = g.ProgramYearFolder() + g.TablePrefix + "REV.RTF";
        bool loaded = false;
        if (ZQ1FileExists(FileName, false)) {
            // Opened as binary so that the bytes reach the parser without line-end conversion.
            std::ifstream f(MapPath(FileName), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            TRtfDocument rtf;
            TRtfEditState state;
            if (rtf.Parse(text)) {
                RtfToTextDocument(rtf, *Texte->document(), state);
                loaded = true;
            }
        }
        // A file that is absent or does not parse leaves the view empty and printing disabled.
        Imprimir->SetEnabled(loaded);
        SetBounds(0, 0, 900, 560);
        SetSizeLimits(785, 352, 0, 0);
        OnResize = [this](TObject*) { Arrange(); };
        OnClose = [](TObject*) {};
        // Called by hand because OnResize was set after SetBounds had already given the size.
        Arrange();
        PlaceFormFullSize(this);
        // Puts the cursor at the first line, so the notes are shown from the top.
        Texte->moveCursor(QTextCursor::Start);
    }
    ~TZQ7FREV() override {
        // The pointer is cleared only if it still means this window; the next call then makes a
        // new one.
        if (ZQ7FREV == this) ZQ7FREV = nullptr;
    }

    TZQ7Bevel* Requadre;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Cancelar;
    TZQ7BotoImprimir* Imprimir;
    QTextBrowser* Texte;
    std::string FileName;

    void Arrange() {
        ArrangeWindowContents(785, 180, 17, this, Requadre, nullptr, {Cancelar, Aceptar, Imprimir});
        // Keeps the text 19 pixels from the frame's left edge and 21 from the other three: a frame
        // 800 wide gives a view of 760, and 800 - 19 - 760 leaves 21 on the right.
        Texte->setGeometry(Requadre->Left() + 19, Requadre->Top() + 21, Requadre->Width() - 40, Requadre->Height() - 42);
    }
    // With false, as the button passes, it prints straight away on the default printer. With true
    // it asks first, and a cancelled dialog prints nothing.
    void Print(bool WithDialog) {
        if (!Imprimir->Enabled()) return;
        QPrinter printer;
        printer.setDocName(ToQString(Caption()));
        if (WithDialog) {
            QPrintDialog d(&printer, Handle());
            if (d.exec() != QDialog::Accepted) return;
        }
        Texte->document()->print(&printer);
    }
    // End prints and Ctrl+End prints through the dialog; Escape closes. Key is set to 0 and the
    // base is not called, so the key has no second effect.
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        if (Key == VK_END) {
            Key = 0;
            Print((Shift & ssCtrl) != 0);
            return;
        }
        if (Key == VK_ESCAPE) {
            Key = 0;
            Close();
            return;
        }
        TForm::KeyDown(Key, Shift);
    }
};

}  // namespace

void ShowLatestVersions() {
    // The first function reports the window already open and the second makes one; 9615 is the
    // same number the window carries in Tag.
    OpenChildWindow([]() -> TCustomForm* { return ZQ7FREV; },
                    []() -> TCustomForm* {
                        // Freed with the main window, before the program's own objects go.
                        TComponent* owner = ZQ7MainF ? static_cast<TComponent*>(ZQ7MainF) : Application;
                        return ZQ7FREV = new TZQ7FREV(owner);
                    },
                    9615);
}
