// ZQ7IMPAN: the print-screen dialog. The screen is captured when the dialog
// is made, before it shows, and printed on the default printer.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/windows/ZQ7MAINF.h"

namespace {

// The screen of the active window, else of the main window.
QScreen* ProgramScreen() {
    if (QWidget* w = QApplication::activeWindow()) return w->screen();
    if (ZQ7MainF) return ZQ7MainF->Handle()->screen();
    return QGuiApplication::primaryScreen();
}

class TZQ7ImpPanF : public TForm {
public:
    explicit TZQ7ImpPanF(TComponent* Owner) : TForm(Owner) {
        SetName("ZQ7ImpPanF");
        BorderStyle = bsSingle;
        // Taken first: the picture holds the screen as it was before the dialog.
        if (QScreen* s = ProgramScreen()) Capture = s->grabWindow(0).toImage();
        SetCaption(CaptionTextOr(1130, "Imprimir Pantalla"));
        // The information icon and the explanation with its marks, as a message shows them.
        ImageIcona = new TImage(this);
        ImageIcona->SetName("ImageIcona");
        ImageIcona->SetParent(this);
        ImageIcona->SetBounds(19, 22, 32, 34);
        ImageIcona->SetIcon(siInformation);
        Texto = new TRichEdit(this);
        Texto->SetName("Texto");
        Texto->SetParent(this);
        Texto->SetColor(clBtnFace);
        Texto->SetReadOnly(true);
        Texto->TabStop = false;
        Texto->SetBounds(68, 27, 323, 64);
        Texto->Handle()->setFocusPolicy(Qt::NoFocus);
        Texto->SetText(CaptionTextOr(1131, "Se imprimir\xE1 la pantalla tal como estaba al pulsar la tecla "
                                           "{b}Imprimir Pantalla{n}, a todo el ancho de la p\xE1gina, en la impresora "
                                           "predeterminada."));
        FormatMarkedRichText(*Texto, 323);
        Texto->SetHeight((Texto->LineCount() + 1) * 16);
        const int buttons = Texto->Top() + Texto->Height() + 16;
        Ok = new TZQ7BotoOkLlarg(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetBounds(80, buttons, 120, 30);
        Ok->SetCaption(CaptionTextOr(241, "Aceptar"));
        Ok->OnClick = [this](TObject*) { OkClick(); };
        Cancel = new TZQ7BotoCancelLlarg(this);
        Cancel->SetName("Cancel");
        Cancel->SetParent(this);
        Cancel->SetBounds(210, buttons, 120, 30);
        Cancel->SetCaption(CaptionTextOr(242, "Cancelar"));
        Cancel->ModalResult = mrCancel;
        const int height = buttons + 30 + 19;
        SetBounds(0, 0, 410, height);
        if (ZQ7MainF && ZQ7GLOB->HostProgramCode.empty()) {
            const QRect m = ZQ7MainF->Handle()->frameGeometry();
            SetBounds(m.center().x() - 205, m.center().y() - height / 2, 410, height);
        }
    }

    TImage* ImageIcona;
    TRichEdit* Texto;
    TZQ7BotoOkLlarg* Ok;
    TZQ7BotoCancelLlarg* Cancel;
    QImage Capture;

    void OkClick() {
        Ok->SetEnabled(false);
        Cancel->SetEnabled(false);
        Application->ProcessMessages();
        try {
            PrintCapture(Capture, Caption());
        } catch (const std::exception& e) {
            ShowMessageBox(e.what(), dkError, dbOK, 0, Caption());
        }
        ModalResult = mrOk;
    }
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        if (Key == VK_ESCAPE) {
            Key = 0;
            ModalResult = mrCancel;
            return;
        }
        if (Key == VK_RETURN) {
            Key = 0;
            OkClick();
            return;
        }
        TForm::KeyDown(Key, Shift);
    }

    // The picture as wide as the printable area, three quarters of that high,
    // from its top-left corner: the 4:3 shape whatever the monitor's.
    static void PrintCapture(const QImage& Picture, const std::string& Title) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(ToQString(Title));
        QPainter p;
        if (!p.begin(&printer)) throw Exception("La impresora predeterminada no acepta el documento");
        const int w = printer.pageLayout().paintRectPixels(printer.resolution()).width();
        p.drawImage(QRect(0, 0, w, w * 480 / 640), Picture);
        if (!p.end()) throw Exception("La pantalla no se ha podido imprimir");
    }
};

bool showing = false;

}  // namespace

void ShowPrintScreenDialog() {
    if (showing) return;
    showing = true;
    struct Done {
        ~Done() { showing = false; }
    } done;
    // Shown where it placed itself, over the middle of the main window.
    ZQ7GLOB->CurrentOperation = 0;
    std::unique_ptr<TZQ7ImpPanF> dialog(new TZQ7ImpPanF(nullptr));
    dialog->ShowModal();
}
