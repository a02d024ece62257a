/*
 * Puts a single-line edit control on top of a Qt line edit and paints a text label that can pass
 * the focus on. The line edit holds the text, caret and selection, while the control keeps the
 * settings Qt has no equal for and answers them unchanged. Typed characters arrive in DefaultChar,
 * which edits the widget; the widget's textChanged signal then leads to Change, as it does for
 * assigned text. The label's access letter is handled in DialogChar and drawn in Paint, both
 * depending on FocusControl.
 */
#include <cctype>
#include "platform/ui/windows/StdCtrls.h"

#include <QLineEdit>
#include <QPainter>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"

const TClassInfo* CustomEditClassInfo() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TCustomEdit>("TCustomEdit", WinControlClassInfo(),
                                                   [](TPersistent* owner) -> TPersistent* {
                                                       return new TCustomEdit(dynamic_cast<TComponent*>(owner));
                                                   });
        // Properties are added only while the list is empty, so a description that already has
        // them does not get them twice.
        if (c.Props.empty()) {
            c.AddBoolean("AutoSelect", true).Member(&TCustomEdit::AutoSelect);
            c.AddEnum("CharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}, 0)
                .Access(&TCustomEdit::CharCase, &TCustomEdit::SetCharCase);
            c.AddInteger("MaxLength", 0).Access(&TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength);
            c.AddChar("PasswordChar", 0).Access(&TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar);
            c.AddBoolean("ReadOnly", false).Access(&TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly);
            c.AddString("Text").Access(&TCustomEdit::Text, &TCustomEdit::SetText);
        }
        return &c;
    }();
    return info;
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    CustomEditClassInfo();
    // Qt needs its application object before any widget is created, so this must stay ahead of the
    // line edit.
    Application->Initialize();
    auto* e = new TQtBridge<QLineEdit>(this);
    SetBounds(0, 0, 121, 21);
    SetWidget(e);
    e->setMaxLength(32767);
    // The widget is also the context of the connection, so the connection ends with the widget.
    QObject::connect(e, &QLineEdit::textChanged, e, [this] { Change(); });
}

TCustomEdit::~TCustomEdit() {
    // The signal handler captures this control, so it is cut off first; a late textChanged would
    // otherwise call Change on an object being destroyed.
    if (QWidget* w = Handle()) QObject::disconnect(w, nullptr, nullptr, nullptr);
}

QLineEdit* TCustomEdit::Edit() const { return static_cast<QLineEdit*>(Handle()); }

std::string TCustomEdit::Text() const { return FromQString(Edit()->text()); }

void TCustomEdit::SetText(const std::string& text) {
    QString t = ToQString(text);
    // Assigning equal text is skipped, which keeps the caret, selection and undo history as they
    // are and raises no OnChange.
    if (t != Edit()->text()) Edit()->setText(t);
}

int TCustomEdit::SelStart() const {
    QLineEdit* e = Edit();
    // Qt answers -1 for the selection start when nothing is selected, so the caret position stands
    // in.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TCustomEdit::SetSelStart(int pos) { Edit()->setCursorPosition(pos); }

int TCustomEdit::SelLength() const {
    return Edit()->hasSelectedText() ? static_cast<int>(Edit()->selectedText().size()) : 0;
}

void TCustomEdit::SetSelLength(int length) {
    // The start is read before the selection is replaced. With SelStart 2 in "abcdef", a length of
    // 3 selects "cde"; a length of 0 or less puts the caret at 2.
    int s = SelStart();
    if (length <= 0) Edit()->setCursorPosition(s);
    else Edit()->setSelection(s, length);
}

std::string TCustomEdit::SelText() const { return FromQString(Edit()->selectedText()); }
void TCustomEdit::SelectAll() { Edit()->selectAll(); }

void TCustomEdit::SetMaxLength(int value) {
    maxLength_ = value;
    // Zero and negative values give the widget the same 32767 limit as the constructor, while
    // MaxLength() still answers the value passed in.
    Edit()->setMaxLength(value > 0 ? value : 32767);
}

void TCustomEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    Edit()->setReadOnly(value);
}

void TCustomEdit::SetPasswordChar(char value) {
    passwordChar_ = value;
    // The character only switches masking on or off: Qt draws its own mask, whichever non-zero
    // character is given.
    Edit()->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetAlignment(TAlignment value) {
    alignment_ = value;
    Qt::Alignment a = value == taRightJustify ? Qt::AlignRight : value == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    Edit()->setAlignment(a | Qt::AlignVCenter);
}

void TCustomEdit::CopyToClipboard() { Edit()->copy(); }
void TCustomEdit::CutToClipboard() {
    // Qt's read-only mode stops the user's editing but not calls made by the program, so cutting,
    // pasting and deleting each test the flag here.
    if (!readOnly_) Edit()->cut();
}
void TCustomEdit::PasteFromClipboard() {
    if (!readOnly_) Edit()->paste();
}
void TCustomEdit::ClearSelection() {
    if (!readOnly_) Edit()->del();
}

void TCustomEdit::WndProc(TMessage& message) {
    if (message.Msg == WM_PASTE) PasteFromClipboard();
    else TWinControl::WndProc(message);
}

void TCustomEdit::Change() {
    // Assigned text sets this as well, so code that loads a text and wants it to count as
    // unmodified must reset the flag afterwards.
    Modified = true;
    if (OnChange) OnChange(this);
}

bool TCustomEdit::WantsKey(uint16_t key, TShiftState shift) const {
    return TWinControl::WantsKey(key, shift);
}

void TCustomEdit::DefaultChar(char key) {
    QLineEdit* e = Edit();
    // Through a signed char, bytes from 128 up would be negative and be dropped by the test for
    // control codes below.
    unsigned char c = static_cast<unsigned char>(key);
    // Ctrl with a letter arrives as the letter's place in the alphabet: Ctrl+A is 1, Ctrl+C 3,
    // Ctrl+V 22, Ctrl+X 24 and Ctrl+Z 26. Code 8 is backspace.
    switch (c) {
    case 1: e->selectAll(); return;
    case 3: CopyToClipboard(); return;
    case 8: if (!readOnly_) e->backspace(); return;
    case 22: PasteFromClipboard(); return;
    case 24: CutToClipboard(); return;
    case 26: if (!readOnly_) e->undo(); return;
    default: break;
    }
    // Control codes not handled above, such as Tab (9) and Enter (13), insert nothing.
    if (c < 32 || readOnly_) return;
    std::string s(1, key);
    // CharCase is applied to typed characters only; SetText and pasting do not pass through here.
    if (charCase_ == ecUpperCase) s = AnsiUpperCase(s);
    else if (charCase_ == ecLowerCase) s = AnsiLowerCase(s);
    // Inserting replaces the selection and respects the widget's maximum length.
    e->insert(ToQString(s));
}

// ---------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 65, 13);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
}

void TLabel::SetCaption(const std::string& text) {
    caption_ = text;
    Invalidate();
}

void TLabel::Paint() {
    TCanvas& c = *Canvas();
    if (!Transparent) {
        c.Brush.Color = Color();
        c.FillRect(ClientRect());
    }
    QPainter* p = c.Painter();
    p->setFont(ToQFont(Font()));
    p->setPen(ToQColor(Font().Color));
    int flags = Alignment == taCenter ? Qt::AlignHCenter : Alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    flags |= Qt::AlignTop | (WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
    // Without a FocusControl the "&" is drawn as an ordinary character.
    if (FocusControl) flags |= Qt::TextShowMnemonic;
    p->drawText(QRect(0, 0, Width(), Height()), flags, ToQString(caption_));
}

bool TLabel::DialogChar(char Key) {
    // FocusControl is a plain pointer that the label does not own, so it is checked for being
    // alive before use.
    if (!FocusControl || !ControlAlive(FocusControl)) return false;
    const size_t amp = caption_.find('&');
    // A "&" at the very end has no letter after it and matches nothing.
    if (amp == std::string::npos || amp + 1 >= caption_.size()) return false;
    // Case is ignored: in "Na&me" the "&" is at 2, so both "m" and "M" match the letter at 3.
    if (std::toupper(static_cast<unsigned char>(caption_[amp + 1])) != std::toupper(static_cast<unsigned char>(Key)))
        return false;
    if (!FocusControl->CanFocus()) return false;
    FocusControl->SetFocus();
    return true;
}
