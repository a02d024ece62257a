// core/ZQ7DLGF.cpp
#include "core/windows/ZQ7DLGF.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7DLGResults.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/QtText.h"

// Builds and runs a modal message box whose layout follows its text. The constructor creates six
// buttons hidden and disabled; ShowMessageDialog reveals those in the Buttons mask, sizes the
// window around the formatted message and returns the modal result. Markup in the message becomes
// plain text plus styled spans, and MarkedTextShown turns the styled text back into markup. Esc
// goes from a filter on each button to BotonsKeyDown, which lets EscapeButton decide the answer.
// ShowMessageDialog sets this pointer to its dialog and clears it on leaving, so it may be null.
TZQ7FDLG* ZQ7FDLG = nullptr;

namespace {

// The controls' own key dispatch swallows Esc in any window before a button's
// key handler sees it; the dialog's answer to Esc must come first. The buttons
// take no arrow keys: the arrows move the focus between them.
class TEscapeFilter : public QObject {
public:
    // The button's widget is the QObject parent, so Qt deletes the filter together with it and
    // nobody else has to.
    TEscapeFilter(TZQ7FDLG* dialog, TWinControl* button)
        : QObject(button->Handle()), dialog_(dialog), button_(button) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            // Right and Down go forward, Left and Up go back. Returning true stops the key from
            // reaching the button.
            dialog_->SelectNext(button_, key == Qt::Key_Right || key == Qt::Key_Down, true);
            return true;
        }
        if (key != Qt::Key_Escape) return false;
        uint16_t vk = VK_ESCAPE;
        // The filter consumes Esc even when BotonsKeyDown finds no button to answer it.
        dialog_->BotonsKeyDown(button_, vk, 0);
        return true;
    }

private:
    TZQ7FDLG* dialog_;
    TWinControl* button_;
};

QRect screenArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    // The fixed size stands in when Qt reports no primary screen, so callers get a usable
    // rectangle.
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void showButton(TControl* b) {
    b->SetVisible(true);
    b->SetEnabled(true);
}

}  // namespace

TZQ7FDLG::TZQ7FDLG(TComponent* Owner) : TForm(Owner) {
    SetBounds(0, 0, 410, 183);
    TFont f = Font();
    f.Name = "KorvanaPR9";
    f.Size = 9;
    SetFont(f);
    // Created in the order of the stored window: the key dispatch of End and
    // Home finds the first button of a class in this order.
    No = new TZQ7BotoCancelLlarg(this);
    Yes = new TZQ7BotoOkLlarg(this);
    Cancel = new TZQ7BotoCancelLlarg(this);
    Ok = new TZQ7BotoOkLlarg(this);
    Panel1 = new TPanel(this);
    ImageIcona = new TImage(this);
    Texto = new TRichEdit(this);
    Retry = new TZQ7BotoRetryLlarg(this);
    Ignore = new TZQ7BotoRetryLlarg(this);
    No->SetName("No");
    Yes->SetName("Yes");
    Cancel->SetName("Cancel");
    Ok->SetName("Ok");
    Panel1->SetName("Panel1");
    ImageIcona->SetName("ImageIcona");
    Texto->SetName("Texto");
    Retry->SetName("Retry");
    Ignore->SetName("Ignore");

    Panel1->SetParent(this);
    Panel1->SetBounds(19, 0, 372, 124);
    ImageIcona->SetParent(Panel1);
    ImageIcona->SetBounds(0, 22, 32, 34);
    Texto->SetParent(Panel1);
    Texto->SetBounds(49, 32, 323, 80);
    Texto->SetColor(clBtnFace);
    Texto->SetReadOnly(true);
    Texto->TabStop = false;
    // Nothing on the panel takes the focus or the mouse, as the stored window
    // has it with its panel disabled; a disabled widget here would draw the
    // text and the icon pale.
    Panel1->Handle()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // A focus policy is not passed on to child widgets, so the editor and its viewport are set one
    // by one.
    for (QWidget* w : {Texto->Handle(), static_cast<QWidget*>(Texto->Editor()), Texto->Editor()->viewport(),
                       ImageIcona->Handle()}) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }

    struct B {
        TZQ7BotoKvLlarg* button;
        const char* caption;
        int tag;
        TModalResult result;
        bool cancel;
    };
    // Cancel and No carry the Cancel flag, which EscapeButton reads later; ShowMessageDialog takes
    // it from No when both are shown.
    for (const B& b : {B{Ok, "Aceptar", 241, ButtonResult(dbOK), false},
                       B{Cancel, "Cancelar", 242, ButtonResult(dbCancel), true},
                       B{Yes, "S\xED", 243, ButtonResult(dbYes), false}, B{No, "No", 244, ButtonResult(dbNo), true},
                       B{Retry, "Reintentar", 112, ButtonResult(dbRetry), false},
                       B{Ignore, "Regresar", 240, ButtonResult(dbRegresar), false}}) {
        b.button->SetParent(this);
        b.button->SetCaption(b.caption);
        b.button->Tag = b.tag;
        b.button->ModalResult = b.result;
        b.button->Cancel = b.cancel;
        b.button->WantArrows = false;
        b.button->SetVisible(false);
        b.button->SetEnabled(false);
        b.button->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { BotonsKeyDown(s, k, sh); };
        b.button->Handle()->installEventFilter(new TEscapeFilter(this, b.button));
    }
    // Tab order: Retry, Ok, Cancel, Yes, No, Ignore.
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{Retry, Ok, Cancel, Yes, No, Ignore})
        c->SetTabOrder(order++);
    // Runs last because it translates and moves the controls created above.
    FormCreate();
}

TZQ7FDLG::~TZQ7FDLG() = default;

void TZQ7FDLG::FormCreate() {
    TranslateComponent(this);
    const QRect area = screenArea();
    // Taken before the window shrinks to 240. With the constructor's width of 410, a 320-wide area
    // is compact, a 500-wide one only changes the font, and one of 640 or more keeps everything.
    Compact = area.width() < Width();
    if (Compact) {
        SetBounds(Left(), Top(), 240, 156);
        TFont f = Font();
        f.Name = "Tahoma";
        f.Size = 10;
        SetFont(f);
        Panel1->SetBounds(Panel1->Left(), Panel1->Top(), 298, 83);
        ImageIcona->SetBounds(0, 11, ImageIcona->Width(), ImageIcona->Height());
        Texto->SetBounds(46, 19, Texto->Width(), 70);
    } else if (area.width() < 640) {
        TFont f = Font();
        f.Name = "KorvanaPR10";
        f.Size = 10;
        SetFont(f);
    }
}

// Chooses what Esc does from the visible buttons. Ok alone, or Retry with Ok, closes with OK; Yes
// and No answer No; Yes, No and Cancel answer Cancel. Retry alone gives null with CloseWithOk
// false, so Esc does nothing.
TZQ7BotoKvLlarg* TZQ7FDLG::EscapeButton(bool& CloseWithOk) const {
    CloseWithOk = false;
    const bool ignore = Ignore->Visible(), retry = Retry->Visible(), cancel = Cancel->Visible(),
               yes = Yes->Visible(), no = No->Visible(), ok = Ok->Visible();
    if ((!ignore && !retry && !cancel && !yes && !no) || ((ignore || retry) && ok && !cancel)) {
        CloseWithOk = true;
        return nullptr;
    }
    if (cancel && Cancel->Cancel) return Cancel;
    if (no && No->Cancel) return No;
    return nullptr;
}

void TZQ7FDLG::BotonsKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key != VK_ESCAPE) return;
    Key = 0;
    bool closeWithOk = false;
    TZQ7BotoKvLlarg* button = EscapeButton(closeWithOk);
    if (closeWithOk) ModalResult = mrOk;
    else if (button) button->PerformClick();
}

void FormatMarkedRichText(TRichEdit& RichEdit, int Width) {
    std::vector<TMarkedSpan> spans;
    const std::string text = ParseMarkedText(RichEdit.Text(), spans);
    // The width is set before the text and styles go in, so the caller can use LineCount for the
    // height afterwards.
    RichEdit.SetWidth(Width);
    RichEdit.SetText(text);
    // The spans count a line break as its two characters; the control holds
    // it as one position, so each break before a span moves it one back.
    std::vector<int> breaksBefore(text.size() + 1, 0);
    // For "a", CR, LF, "b" the counts are 0, 0, 0, 1, 1: the "b" at 3 in the text is at 2 in the
    // control.
    for (size_t i = 0; i < text.size(); ++i)
        breaksBefore[i + 1] = breaksBefore[i] + (i > 0 && text[i] == '\n' && text[i - 1] == '\r' ? 1 : 0);
    // The clamp covers only the lookup, so a span reaching past the text cannot index outside the
    // vector.
    auto shown = [&](int At) { return At - breaksBefore[static_cast<size_t>(std::clamp<int>(At, 0, int(text.size())))]; };
    for (const TMarkedSpan& s : spans) {
        const int from = shown(s.Start), to = shown(s.Start + s.Length);
        RichEdit.AddStyle(from, to - from, s.Kind == mkBold ? fsBold : fsUnderline);
    }
}

// Walks the characters and writes a tag wherever the style changes; open holds the style in force.
// "ab" with a bold "b" gives "a{b}b{n}". A character both bold and underlined is written as bold
// only.
std::string MarkedTextShown(const TRichEdit& RichEdit) {
    const QString plain = RichEdit.Editor()->toPlainText();
    std::string out;
    TFontStyles open = 0;
    auto styleAt = [&](int At) { return RichEdit.StyleAt(At) & (fsBold | fsUnderline); };
    for (int i = 0; i < plain.size(); ++i) {
        TFontStyles style = 0;
        if (plain.at(i) != QChar('\n')) {
            style = styleAt(i);
        } else {
            // A break belongs to a span only when the span goes on after it.
            int next = i;
            while (next < plain.size() && plain.at(next) == QChar('\n')) ++next;
            // Bold "A", break, bold "B" stays one span; with a plain "B", or no text after the
            // break, the span closes before the break.
            if (next < plain.size() && styleAt(next) == open) style = open;
        }
        if (style != open) {
            if (open) out += "{n}";
            if (style & fsBold) out += "{b}";
            else if (style & fsUnderline) out += "{s}";
            open = style;
        }
        // A break is written as three characters: a backslash, "x" and "d".
        out += plain.at(i) == QChar('\n') ? std::string("\\xd") : FromQString(plain.mid(i, 1));
    }
    if (open) out += "{n}";
    return out;
}

int ShowMessageDialog(const std::string& Message, uint8_t Kind, uint16_t Buttons, int HelpContext,
                      const std::string& Caption) {
    auto dialog = std::make_unique<TZQ7FDLG>(Application);
    TZQ7FDLG& d = *dialog;
    ZQ7FDLG = &d;
    // Declared after the dialog, so it is destroyed first: the global is cleared before the dialog
    // goes, also when an exception leaves the function.
    struct Reset {
        ~Reset() { ZQ7FDLG = nullptr; }
    } reset;

    int step;
    if (d.Compact) {
        d.Ok->SetBounds(d.Ok->Left(), 86, 65, 23);
        for (TControl* b : std::initializer_list<TControl*>{d.Cancel, d.Yes, d.No, d.Retry, d.Ignore})
            b->SetBounds(b->Left(), 86, 65, 23);
        step = 78;
    } else {
        step = 118;
    }
    const int textWidth = d.Compact ? 150 : 323;
    d.Texto->SetText(Message);
    FormatMarkedRichText(*d.Texto, textWidth);

    int shift = 0;
    if (!d.Compact) {
        // The text moves up by this much, and the same value enters the panel height and the
        // button top, which keeps the spacing below the text constant.
        shift = Kind == dkInformation || Kind == dkInformationOrWarning ? -5 : Kind == dkError ? -3 : -2;
        d.Texto->SetTop(d.Texto->Top() + shift);
        // Two lines with a shift of -2 give a text height of 48, a panel of 90, a window of 181
        // and buttons at 98.
        d.Texto->SetHeight((d.Texto->LineCount() + 1) * 16);
        d.Panel1->SetHeight(d.Texto->Height() + shift + 44);
        d.SetHeight(d.Panel1->Height() + 91);
    }

    int count = 0;
    // Counts the same flags that are placed below; a flag handled in only one of the two would
    // leave the row off its right-hand alignment.
    for (uint16_t flag : {dbHelp, dbOK, dbCancel, dbYes, dbNo, dbRetry, dbRegresar})
        if (Buttons & flag) ++count;
    // Two buttons on the full layout start at 19 + 372 - 236 - 1 = 154, the second at 272; compact
    // they start at 240 - 156 - 20 = 64.
    int x = d.Compact ? d.Width() - count * step - 20 : d.Panel1->Left() + d.Panel1->Width() - count * step - 1;
    const int top = d.Texto->Height() + shift + 52;
    auto place = [&](TControl* b) {
        b->SetLeft(x);
        // The compact layout keeps the fixed top of 86 set earlier.
        if (!d.Compact) b->SetTop(top);
        x += step;
    };
    if (Buttons & dbHelp) {
        d.HelpButton = new TZQ7BotoKvLlarg(&d);
        d.HelpButton->SetParent(&d);
        d.HelpButton->SetCaption(ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(367) : std::string());
        if (d.Compact) d.HelpButton->SetBounds(0, 86, 65, 23);
        d.HelpButton->OnClick = [&d](TObject*) {
            // The context is read at the click, so it may be assigned after this handler is made.
            if (HelpContextHook) HelpContextHook(d.HelpContext);
        };
        place(d.HelpButton);
    }
    if (Buttons & dbOK) {
        place(d.Ok);
        showButton(d.Ok);
    }
    if (Buttons & dbYes) {
        place(d.Yes);
        showButton(d.Yes);
    }
    if (Buttons & dbNo) {
        // With both shown, just one button keeps the Cancel flag.
        if (Buttons & dbCancel) d.No->Cancel = false;
        place(d.No);
        showButton(d.No);
    }
    if (Buttons & dbCancel) {
        // Beside No, Cancel shows no picture, so the two are told apart.
        if (Buttons & dbNo) d.Cancel->SetGlyph(tCap);
        place(d.Cancel);
        showButton(d.Cancel);
    }
    if (Buttons & dbRetry) {
        place(d.Retry);
        showButton(d.Retry);
    }
    if (Buttons & dbRegresar) {
        place(d.Ignore);
        showButton(d.Ignore);
    }

    const TMessageLook look = MessageLook(Kind, Buttons);
    if (look.Sound) SoundBeep(look.Sound);
    d.ImageIcona->SetIcon(look.Icon == 1 ? siWarning : look.Icon == 2 ? siError : look.Icon == 3 ? siInformation
                                                                                              : siNone);
    d.HelpContext = HelpContext;
    d.SetCaption(Caption);
    // Centred on the screen: this program's main window is never on it.
    const QRect area = screenArea();
    // Done after the height is final, since centring depends on it. The area's own origin is added
    // because the available area need not start at 0,0.
    d.SetBounds(area.left() + (area.width() - d.Width()) / 2, area.top() + (area.height() - d.Height()) / 2,
                d.Width(), d.Height());
    return d.ShowModal();
}

void InstallMessageDialog() {
    MessageBoxHandler = ShowMessageDialog;
    // The argument is ignored: whatever sound number arrives, the same system sound plays.
    SoundBeepHandler = [](int) { MessageBeep(0x30); };
}
