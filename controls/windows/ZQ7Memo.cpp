// controls/ZQ7Memo.cpp
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7MantBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cctype>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"

namespace {

// The read-only look of fields (background, text).
constexpr TColor kReadOnlyColour = 0xE1FFFF;

// Looks through the direct components of owner in their order and returns the first of type B. A
// null owner or no match gives null, so callers test the result.
template <class B>
B* firstOfOwner(TComponent* owner) {
    if (!owner) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i)
        if (auto* b = dynamic_cast<B*>(owner->Components(i))) return b;
    return nullptr;
}

// Draws an etched frame: two nested highlight rectangles, then one in the frame colour that covers
// part of them. For w = 200 the frame colour lands on columns 0 and 198, and the highlight stays
// visible on 1 and 199. A top above 0 lowers the upper edge so that a caption can sit across it.
void frame(QPainter* p, int w, int h, int top, TColor frameColor, TColor highlight) {
    p->setBrush(Qt::NoBrush);
    p->setPen(ToQColor(highlight));
    p->drawRect(0, top, w - 1, h - top - 1);
    p->drawRect(1, top + 1, w - 3, h - top - 3);
    p->setPen(ToQColor(frameColor));
    p->drawRect(0, top, w - 2, h - top - 2);
}

}  // namespace

namespace {

// The memo's text area: a wheel turned with Alt held is taken without scrolling;
// before each paint the memo's colours are looked at again (its own colour and
// its read-only state may have changed since).
class AltWheelFilter : public QObject {
public:
    // The filter is made a child of the object passed as parent, so it lives exactly as long as
    // the editor whose viewport it watches.
    AltWheelFilter(QObject* parent, std::function<void()> beforePaint)
        : QObject(parent), beforePaint_(std::move(beforePaint)) {}
    std::function<void()> beforePaint_;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The callback runs inside the delivery of the paint event, before the text area draws, so
        // the new colours are already in place for this paint.
        if (event->type() == QEvent::Paint && beforePaint_) beforePaint_();
        if (event->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(event)->modifiers() & Qt::AltModifier)) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The main window's spell checker learns of memos as they get and lose a parent.
void tellSpellChecker(unsigned message, TControl* memo) {
    // Early in start-up and late in shutdown there may be no main form, and the notice is then
    // dropped. The memo travels as a raw pointer, so it must be withdrawn before the object goes.
    if (Application && Application->MainForm)
        Application->MainForm->Perform(message, reinterpret_cast<intptr_t>(memo), 0);
}

// The cover of a disabled memo: an empty, transparent label over the text area.
// It takes every mouse press, so nothing can be selected or clicked into; the
// wheel passes on to the text area, which still scrolls.
class MemoCover : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
};

void postToMainWindow(unsigned message, intptr_t wparam) {
    // Posted rather than performed: the main window handles the message after the current key or
    // click handler has returned.
    if (Application && Application->MainForm) PostMessage(Application->MainForm, message, wparam, 0);
}

std::string hintOf(int number) {
    return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->HintText(number) : std::string();
}

}  // namespace

// ---- Memo ----------------------------------------------------------------------

TZQ7Memo::~TZQ7Memo() {
    // A memo that is destroyed while it still has a parent does not pass through
    // SetParent(nullptr) first, so the spell checker is told here to drop the pointer.
    if (Parent()) tellSpellChecker(kSpellForgetMessage, this);
}

// Registration follows the change between having a parent and having none. Moving from one parent
// straight to another sends neither message, because the memo stays known under the same pointer.
void TZQ7Memo::SetParent(TWinControl* NewParent) {
    TWinControl* old = Parent();
    TWinControl::SetParent(NewParent);
    if (!old && NewParent) tellSpellChecker(kSpellRegisterMessage, this);
    else if (old && !NewParent) tellSpellChecker(kSpellForgetMessage, this);
}

TZQ7Memo::TZQ7Memo(TComponent* Owner) : TWinControl(Owner) {
    auto* e = new TQtBridge<QPlainTextEdit>(this);
    e->setTabChangesFocus(false);
    e->viewport()->installEventFilter(new AltWheelFilter(e, [this] { applyColours(); }));
    SetWidget(e);
    // At design time no cover is built and disabledOverlay_ stays null, which is why the other
    // methods test it before use.
    if (!HasState(csDesigning)) {
        auto* cover = new MemoCover(e->viewport());
        cover->setAutoFillBackground(false);
        cover->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = cover->palette();
        pal.setColor(QPalette::Window, ToQColor(kReadOnlyColour));
        cover->setPalette(pal);
        cover->setFocusPolicy(Qt::NoFocus);
        cover->hide();
        cover->raise();
        disabledOverlay_ = cover;
    }
    // Remembered before SetEnabled can replace it with Qt::TabFocus; enabling the memo again
    // restores this value.
    enabledFocusPolicy_ = e->focusPolicy();
    SetBounds(0, 0, 218, 84);
    if (!ZQ7GLOB->FieldFontName.empty()) {
        TFont f = Font();
        f.Name = ZQ7GLOB->FieldFontName;
        f.Size = ZQ7GLOB->FieldFontSize;
        f.Style = 0;
        SetFont(f);
    }
    applyColours();
}

QPlainTextEdit* TZQ7Memo::Editor() const { return static_cast<QPlainTextEdit*>(Handle()); }

// The editor separates lines with "\n" while callers get "\r\n". A text held as "a\nb" is returned
// as four characters, and SelStart, SelLength and SetSelStart count in that longer form.
std::string TZQ7Memo::Text() const {
    std::string t = FromQString(Editor()->toPlainText());
    std::string out;
    for (char c : t) {
        if (c == '\n') out += "\r\n";
        else out += c;
    }
    return out;
}

// Drops the "\r" of each "\r\n" pair and keeps a lone "\r". The caret is refreshed because its
// width depends on the character it now stands on.
void TZQ7Memo::SetText(const std::string& Text) {
    std::string t;
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) t += Text[i];
    Editor()->setPlainText(ToQString(t));
    RefreshCaret();
}

int TZQ7Memo::SelStart() const {
    // Positions count "\r\n" as two characters, as the class library's memo does.
    QTextCursor c = Editor()->textCursor();
    // The editor counts one character per line break, so one is added for each line above. In
    // "ab\r\ncd" with the caret before "c" the editor says 3, the block number is 1 and the result
    // is 4.
    int pos = c.selectionStart();
    return pos + Editor()->document()->findBlock(pos).blockNumber();
}

int TZQ7Memo::SelLength() const {
    QTextCursor c = Editor()->textCursor();
    const int a = c.selectionStart(), b = c.selectionEnd();
    QTextDocument* d = Editor()->document();
    // Adds one for each line break inside the selection. With all of "ab\r\ncd" selected this is 5
    // + 1 - 0 = 6, the size of Text(), which wholeTextSelected relies on.
    return (b - a) + d->findBlock(b).blockNumber() - d->findBlock(a).blockNumber();
}

// The reverse of SelStart: the "\r" characters before Pos are taken off again, so 4 in "ab\r\ncd"
// becomes 3 in the editor. Positions outside the text are clamped to its ends. Placing the cursor
// also drops the selection, and several callers use it for just that.
void TZQ7Memo::SetSelStart(int Pos) {
    const std::string t = Text();
    int lines = 0;
    for (int i = 0; i < Pos && i < static_cast<int>(t.size()); ++i)
        if (t[i] == '\r') ++lines;
    QTextCursor c = Editor()->textCursor();
    c.setPosition(std::clamp(Pos - lines, 0, static_cast<int>(Editor()->toPlainText().size())));
    Editor()->setTextCursor(c);
}

void TZQ7Memo::SelectAll() { Editor()->selectAll(); }

// An empty text does not count as selected, so the keys that leave the memo on a full selection
// behave in an empty memo as in ordinary editing.
bool TZQ7Memo::wholeTextSelected() const {
    const std::string t = Text();
    return !t.empty() && SelStart() == 0 && SelLength() == static_cast<int>(t.size());
}

// True at the end of the text or just before a line break. With a selection the position is its
// start, so a selection that begins before the end of the text gives false.
bool TZQ7Memo::CaretAtLineEnd() const {
    const std::string t = Text();
    const int p = SelStart();
    if (p >= static_cast<int>(t.size())) return true;
    return SelLength() == 0 && t.compare(p, 2, "\r\n") == 0;
}

// Returns background and font colour. An enabled memo uses its own colour or the general field
// colour. A read-only one takes the read-only look, except that a memo with NoCaret and its own
// colour keeps that colour as long as it is not disabled.
std::pair<TColor, TColor> TZQ7Memo::PaintColours() const {
    if (!disabledLook_ && !readOnly_)
        return {UseOwnColor ? OwnColor : ZQ7GLOB->FieldBackColour, ZQ7GLOB->FieldFontColour};
    const bool own = !disabledLook_ && NoCaret && UseOwnColor;
    return {own ? OwnColor : kReadOnlyColour, ZQ7GLOB->FocusedFieldFontColour};
}

void TZQ7Memo::applyColours() {
    auto [back, fore] = PaintColours();
    QPalette pal = Editor()->palette();
    // This runs before every paint of the text area, and setting a palette asks for another paint.
    // Without the early return the memo would go on repainting itself.
    if (pal.color(QPalette::Base) == ToQColor(back) && pal.color(QPalette::Text) == ToQColor(fore)) return;
    pal.setColor(QPalette::Base, ToQColor(back));
    pal.setColor(QPalette::Text, ToQColor(fore));
    Editor()->setPalette(pal);
}

// In overwrite mode the caret is a block as wide as the character it stands on, with 2 as the
// minimum. At a line break, at the end of the text or with a selection there is no single
// character to cover, so it is the thin line. Zero hides it.
int TZQ7Memo::CaretWidth() const {
    if (NoCaret || disabledLook_) return 0;
    const QTextCursor c = Editor()->textCursor();
    const QString all = Editor()->toPlainText();
    if (OverwriteMode && !c.hasSelection() && c.position() < all.size() && all.at(c.position()) != QChar('\n'))
        return std::max(2, Editor()->fontMetrics().horizontalAdvance(all.at(c.position())));
    return 2;
}

void TZQ7Memo::RefreshCaret() { Editor()->setCursorWidth(CaretWidth()); }

bool TZQ7Memo::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Resize) {
        // The base class handles the resize first, so the viewport already has its new rectangle
        // when the cover copies it.
        const bool r = base(event);
        // The cover keeps the whole client area (the text area inside the border and bars).
        if (disabledOverlay_) disabledOverlay_->setGeometry(Editor()->viewport()->rect());
        return r;
    }
    if (event->type() == QEvent::Paint) {
        // The editor paints first and the rings go on top; the other way round its border would
        // cover them. An unfocused memo gets them just when FrameColor is set, a disabled one not
        // at all.
        const bool r = base(event);
        const bool focused = Focused();
        if (disabledLook_ || !(FrameColor != 0 || focused)) return r;
        // Three rings over the border: all in the accent colour while focused.
        QPainter p(Editor());
        p.setBrush(Qt::NoBrush);
        const int w = Width(), h = Height();
        p.setPen(ToQColor(focused ? AccentColor() : FrameHighlightColor));
        p.drawRect(0, 0, w - 1, h - 1);
        p.drawRect(1, 1, w - 3, h - 3);
        p.setPen(ToQColor(focused ? AccentColor() : FrameColor));
        p.drawRect(0, 0, w - 2, h - 2);
        return r;
    }
    return TWinControl::HostEvent(event, base);
}

// Disabling is imitated: the widget itself stays enabled so that the text can still be scrolled,
// while the cover, the read-only flag and the interaction flags keep the user from editing. Code
// that needs the real state must look at disabledLook_, since the inherited setting is true in
// both cases.
void TZQ7Memo::SetEnabled(bool Value) {
    // disabledLook_ holds the opposite of enabled, so being equal to Value means that the state is
    // about to flip.
    const bool changed = disabledLook_ == Value;
    disabledLook_ = !Value;
    readOnly_ = !Value;
    Editor()->setReadOnly(readOnly_);
    Editor()->setContextMenuPolicy(disabledLook_ ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    // Must follow setReadOnly, which sets the editor's interaction flags itself and would undo
    // this choice.
    Editor()->setTextInteractionFlags(disabledLook_ ? Qt::NoTextInteraction : Qt::TextEditorInteraction);
    TWinControl::SetEnabled(true);
    if (disabledOverlay_) {
        disabledOverlay_->setGeometry(Editor()->viewport()->rect());
        disabledOverlay_->setVisible(disabledLook_);
        disabledOverlay_->raise();
    }
    // A click on the cover does not reach the memo: no focus from the mouse.
    Editor()->setFocusPolicy(disabledLook_ ? Qt::TabFocus : Qt::FocusPolicy(enabledFocusPolicy_));
    applyColours();
    RefreshCaret();
    if (changed) Invalidate();
}

void TZQ7Memo::FocusReceived() {
    TWinControl::FocusReceived();
    // Every time the window gets the focus, not only on entry: overwrite mode and
    // the caret's shape; a disabled memo shows no caret.
    if (!disabledLook_) OverwriteMode = true;
    // Delayed until the focus event has been dealt with. The editor is the context object, so the
    // call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, Editor(), [this] { RefreshCaret(); });
}

// Prepares the memo for a visit: trailing blanks go, the text is kept for the Home key, and
// WantReturns is cleared so that Enter on the still selected text leaves the memo. A disabled memo
// skips all of this and leaves the F2 button alone.
void TZQ7Memo::DoEnter() {
    if (!disabledLook_) {
        std::string t = Text();
        std::string trimmed = TrimRight(t);
        // An unchanged text is not set again, because that would needlessly clear the editor's
        // undo history and move the caret.
        if (trimmed != t) SetText(trimmed);
        entryText_ = trimmed;
        if (AutoSelect) SelectAll();
        WantReturns = false;
        OverwriteMode = true;
        // The test of borrowedF2_ matters when the memo is entered again without an exit: the
        // saved values would otherwise be overwritten with the borrowed ones and DoExit could not
        // restore the button.
        if (auto* f2 = firstOfOwner<TZQ7BotoF2>(Owner()); f2 && !borrowedF2_) {
            borrowedF2_ = f2;
            savedF2Enabled_ = f2->Enabled();
            savedF2Tag_ = f2->Tag;
            savedF2Click_ = f2->OnClick;
            f2->SetEnabled(true);
            f2->Tag = 12520;
            f2->Hint = hintOf(12520);
            f2->SetGlyph(tboto_F2_Corrector);
            // The spell checker checks whatever has the focus: the memo.
            f2->OnClick = [](TObject*) { postToMainWindow(kSpellingMessage, -3); };
        }
    }
    TWinControl::DoEnter();
    RefreshCaret();
    Invalidate();
}

void TZQ7Memo::DoExit() {
    TWinControl::DoExit();
    if (ZQ7EditServices.ResumeMacro) ZQ7EditServices.ResumeMacro();
    // The F2 button gets back its text, action and state (its picture stays).
    if (borrowedF2_ && ControlAlive(borrowedF2_)) {
        borrowedF2_->Tag = savedF2Tag_;
        // The hint is looked up again from the saved number instead of being stored, so it relies
        // on the button's Tag being its hint number.
        borrowedF2_->Hint = hintOf(savedF2Tag_);
        borrowedF2_->OnClick = savedF2Click_;
        borrowedF2_->SetEnabled(savedF2Enabled_);
    }
    borrowedF2_ = nullptr;
    Invalidate();
}

// Tab and Escape are left to the window. Enter is claimed, because CommandKey decides whether it
// breaks the line or leaves the memo.
bool TZQ7Memo::WantsKey(uint16_t Key, TShiftState Shift) const {
    return Key != VK_TAB && Key != VK_ESCAPE;
}

// Handles the keys that can leave the memo or press a button of the window. True means the key is
// used up, and most paths also set Key to 0. The order of the tests matters: Enter tries the
// special forms first, then the next page of the record, then the next control.
bool TZQ7Memo::CommandKey(uint16_t& Key, TShiftState Shift) {
    TComponent* owner = Owner();
    TZQ7MantBotonsBase* bar = FindMantBotons(owner);
    if ((Shift & ssCtrl) && (Key == 'P' || Key == 'O')) {
        postToMainWindow(kSpellingMessage, Key == 'P' ? -1 : -3);
        return true;
    }
    // With everything selected, Insert and Home just give up the selection and put the caret at
    // the start, so the text can be edited instead of being replaced by the next character. INS is
    // switched off as the user is now inside the text.
    if ((Key == VK_INSERT || Key == VK_HOME) && wholeTextSelected()) {
        SetSelStart(0);
        RefreshCaret();
        EnableFollowingInsButton(owner, false);
        if (bar && bar->InsButton()) bar->InsButton()->SetEnabled(false);
        Key = 0;
        return true;
    }
    // End inside a line goes on to the inherited handling; at the end of a line it presses FIN.
    // With a bar the key is used up even if FIN is missing or disabled, without one just when a
    // button was really pressed.
    if (Key == VK_END && (CaretAtLineEnd() || wholeTextSelected())) {
        if (bar) {
            if (bar->FinButton() && bar->FinButton()->Enabled()) bar->FinButton()->PerformClick();
            Key = 0;
            return true;
        }
        if (auto* fin = firstOfOwner<TZQ7BotoFIN>(owner); fin && fin->Enabled()) {
            fin->PerformClick();
            Key = 0;
            return true;
        }
    }
    if (Key == VK_F2) {
        if (bar) {
            if (bar->F2Button()) bar->F2Button()->PerformClick();
        } else if (auto* f2 = firstOfOwner<TZQ7BotoF2>(owner)) {
            f2->PerformClick();
        }
        // F2 is used up even when the window has no such button.
        Key = 0;
        return true;
    }
    if (Key == VK_RETURN) {
        // An empty memo or one whose selection has been given up is being edited. WantReturns lets
        // DefaultChar insert the line break, and false leaves the key to go on there.
        if (Trim(Text()).empty() || !wholeTextSelected()) {
            WantReturns = true;
            return false;   // a line break
        }
        // The whole text still selected, as on entry: Enter leaves the memo.
        const std::string formName = owner ? UpperCase(owner->Name()) : std::string();
        // The name was put in upper case above, so the names compared here must be too.
        if (formName == "BXASMFF" || formName == "YRASMFF") {
            auto* pages = dynamic_cast<TZQ7Pagecontrol*>(owner->FindComponent("PageControl1"));
            if (!pages) pages = dynamic_cast<TZQ7Pagecontrol*>(owner->FindComponent("PageControl"));
            const int next = pages ? pages->ActivePageIndex() + 1 : -1;
            // Without an active page the index is -1 and next becomes 0, which the test next > 0
            // rejects. Past the last page, or when the next tab is hidden, Enter falls through to
            // the FIN button.
            if (pages && next > 0 && next < pages->PageCount() && pages->Pages(next)->TabVisible) {
                pages->SetActivePageIndex(next);
                if (pages->OnChange) pages->OnChange(pages);
                Key = 0;
                return true;
            }
            if (auto* fin = firstOfOwner<TZQ7BotoFIN>(owner)) {
                fin->PerformClick();
                Key = 0;
                return true;
            }
        }
        if ((formName == "WBCRMFF" || formName == "PDCRMFF") && OnKeyPress) {
            char enter = '\r';
            // The form's own key handler gets the Enter. What it leaves in the local variable is
            // not looked at, and the key counts as used.
            OnKeyPress(this, enter);
            Key = 0;
            return true;
        }
        const std::string parentName = Parent() ? Parent()->Name() : std::string();
        if (bar) {
            // Inside the record's fields the last memo of the page goes on to the next page.
            if (parentName == "Mant" && bar->EditingFields != 0) {
                // The page control is looked up by name beside the bar first and in the memo's
                // owner if it is not there.
                TComponent* host = bar->Parent() ? static_cast<TComponent*>(bar->Parent()) : owner;
                auto* pages = dynamic_cast<TZQ7Pagecontrol*>(host->FindComponent("PageControl"));
                if (!pages && owner) pages = dynamic_cast<TZQ7Pagecontrol*>(owner->FindComponent("PageControl"));
                const int next = pages ? pages->ActivePageIndex() + 1 : -1;
                if (pages && next > 0 && next < pages->PageCount() && pages->Pages(next)->TabVisible) {
                    pages->SetActivePageIndex(next);
                    // The page is switched before its first control is searched, because
                    // FindNextTabControl returns controls that can take the focus and those of a
                    // hidden page cannot.
                    if (TWinControl* first = FindNextTabControl(pages->Pages(next), nullptr, true)) first->SetFocus();
                    Key = 0;
                    return true;
                }
            }
        } else if (auto* ok = firstOfOwner<TZQ7BotoAceptar>(owner)) {
            // Enabled before the search below, which would pass over a disabled button and move
            // the focus elsewhere.
            ok->SetEnabled(true);
        }
        // The search wraps around, so next can be a control that stands before the memo. The
        // branch that compares TabOrder keeps Enter from going back to it.
        TWinControl* next = FindNextTabControl(Parent(), this, true);
        if (next && dynamic_cast<TZQ7BotoAceptar*>(next)) {
            next->SetFocus();
        } else if (bar && bar->EditingFields != 0 && parentName != "HojaCamposAnadidos" &&
                   parentName != "HojaCamposAnadidosCAMP_AFEGIT_1" && parentName != "HojaCamposAnadidosCAMP_AFEGIT_2") {
            // Setting the position to itself removes the selection and leaves the caret at its
            // start.
            SetSelStart(SelStart());
            if (next) next->SetFocus();
        } else if (next && next->Name() != "BtnAceptar" && bar) {
            // Outside the record's fields Enter ends the entry: the bar changes to its bPeu phase,
            // and for an existing record the OK button gets the focus if it can take it.
            bar->ActivaBotons(bPeu);
            if (!bar->NewRecord && bar->EditingFields == 0 && bar->OkButton() && bar->OkButton()->CanFocus())
                bar->OkButton()->SetFocus();
        } else if (next && next->TabOrder() > TabOrder()) {
            next->SetFocus();
        } else if (!bar) {
            if (auto* ok = firstOfOwner<TZQ7BotoAceptar>(owner); ok && ok->CanFocus()) ok->SetFocus();
        }
        Key = 0;
        return true;
    }
    // A key that gets this far counts as work in the text, so line breaks are accepted until
    // DoEnter clears the flag.
    WantReturns = true;
    return TWinControl::CommandKey(Key, Shift);
}

void TZQ7Memo::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (disabledLook_) {
        Key = 0;
        return;
    }
    const int pos = SelStart();
    // Backspace with nothing before the caret, or with the whole text selected, goes to the
    // previous field instead of deleting. This keeps one keystroke from wiping a memo that was
    // just entered.
    if (Key == VK_BACK && ((pos == 0 && SelLength() == 0) || wholeTextSelected())) {
        SetSelStart(pos);   // the selection goes; the text stays
        TWinControl* prev = FindNextTabControl(Parent(), this, false);
        // The backward search wraps too. A control with a higher tab order would lie after the
        // memo, so the focus then stays here.
        if (prev && prev->TabOrder() <= TabOrder()) prev->SetFocus();
        Key = 0;
        return;
    }
    if ((Shift & ssCtrl) && (Key == VK_UP || Key == VK_DOWN)) {
        SetSelStart(Key == VK_UP ? 0 : static_cast<int>(Text().size()));
        Key = 0;
        return;
    }
    if (Key == VK_HOME && Shift == 0) {
        // The first Home goes to the start of the text. Pressed again there without a selection,
        // it brings back the text as it was on entry and so discards what was typed since.
        if (pos > 0) SetSelStart(0);
        else if (SelLength() == 0) SetText(entryText_);
        Key = 0;
        return;
    }
    if (Key == VK_INSERT) {
        // On a fully selected text Insert drops the selection first; the mode changes from the
        // next press on.
        if (wholeTextSelected()) SetSelStart(0);
        else OverwriteMode = !OverwriteMode;
        RefreshCaret();
        Key = 0;
        return;
    }
    // In overwrite mode the key only moves the caret's shape along; OnKeyDown is not told.
    if (OverwriteMode) {
        // The key has not moved the caret yet, so its width is worked out once the event is over.
        QTimer::singleShot(0, Editor(), [this] { RefreshCaret(); });
        return;
    }
    TWinControl::KeyDown(Key, Shift);
}

void TZQ7Memo::DefaultChar(char Key) {
    // A key that took the focus elsewhere types nothing here.
    if (readOnly_ || !Focused()) return;
    QTextCursor c = Editor()->textCursor();
    if (Key == '\r') {
        // Without WantReturns the Enter character is swallowed, so the Enter that leaves a
        // selected memo does not replace its text with a line break.
        if (WantReturns) c.insertText("\n");
    } else if (Key == '\b') {
        if (c.hasSelection()) c.removeSelectedText();
        else c.deletePreviousChar();
    } else if (static_cast<unsigned char>(Key) >= 32) {
        c.insertText(ToQString(std::string(1, Key)));
    }
    // textCursor returned a copy, so the moved cursor has to be handed back or the visible caret
    // would stay behind.
    Editor()->setTextCursor(c);
}

// ---- Check box --------------------------------------------------------------------

std::string CheckBoxPaintCaption(const std::string& Caption) {
    // A single "&" at the end marks no letter, so a blank is added for it to stand before: "Save
    // &" becomes "Save & ". A caption that ends in "&&" is returned unchanged.
    const size_t n = Caption.size();
    if (n >= 1 && Caption[n - 1] == '&' && !(n >= 2 && Caption[n - 2] == '&')) return Caption + " ";
    return Caption;
}

namespace {

// The box always paints its caption in this font.
void checkBoxFont(TFont& f) {
    // Paint compares the current font with this same name and size, so the two places have to be
    // changed together.
    f.Name = "KorvanaPR9";
    f.Size = 9;
}

// A line as the system's LineTo draws it: the end point is left out. The
// marks use only straight and 45-degree lines.
void lineTo(QPainter* p, int x0, int y0, int x1, int y1) {
    // The steps are the signs of the distances, so x and y advance by at most one per point and
    // the loop ends when both arrive together. From (0,0) to (3,3) it draws three points; towards
    // (3,1) it would miss the end and run on.
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) p->drawPoint(x, y);
}

}  // namespace

TZQ7CheckBox::TZQ7CheckBox(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 97, 16);
    SetColor(clBtnFace);
    TFont f = Font();
    checkBoxFont(f);
    SetFont(f);
    TabStop = true;
}

void TZQ7CheckBox::SetChecked(bool Value) {
    if (Value == checked_) return;
    checked_ = Value;
    // A grayed box keeps its grayed state and just remembers the new value beneath it, which
    // SetAllowGrayed(false) later brings to light.
    if (state_ != cbGrayed) state_ = Value ? cbChecked : cbUnchecked;
    Invalidate();
    if (OnCheckedChanged) OnCheckedChanged(this);
}

// Sets the three-way state without calling OnCheckedChanged. Choosing cbGrayed also permits the
// grayed state and leaves checked_ as it was, so the box can return to it.
void TZQ7CheckBox::SetState(TZQ7CheckBoxState Value) {
    if (Value == state_) return;
    state_ = Value;
    if (Value == cbChecked) checked_ = true;
    else if (Value == cbGrayed) allowGrayed_ = true;
    else checked_ = false;
    Invalidate();
}

void TZQ7CheckBox::SetAllowGrayed(bool Value) {
    if (Value == allowGrayed_) return;
    allowGrayed_ = Value;
    // A box that may no longer be gray falls back to the value it kept in checked_.
    if (!Value && state_ == cbGrayed) state_ = checked_ ? cbChecked : cbUnchecked;
    Invalidate();
}

void TZQ7CheckBox::SetCaption(const std::string& Text) {
    if (Text == caption_) return;
    caption_ = Text;
    Invalidate();
}

void TZQ7CheckBox::SetCheckBoxType(TZQ7CheckBoxType Value) {
    if (Value == type_) return;
    type_ = Value;
    Invalidate();
}

bool TZQ7CheckBox::DialogChar(char Key) {
    // Finds the first "&" that is not part of a pair. In "A&&B&Copy" the search skips the pair at
    // 1 and stops at 4, so the accelerator is C. The key moves the focus to the box and leaves its
    // value alone.
    size_t amp = caption_.find('&');
    while (amp != std::string::npos && amp + 1 < caption_.size() && caption_[amp + 1] == '&')
        amp = caption_.find('&', amp + 2);
    if (amp == std::string::npos || amp + 1 >= caption_.size()) return false;
    if (std::toupper(static_cast<unsigned char>(caption_[amp + 1])) != std::toupper(static_cast<unsigned char>(Key)))
        return false;
    if (!Enabled() || !CanFocus()) return false;
    SetFocus();
    return true;
}

bool TZQ7CheckBox::WantsKey(uint16_t Key, TShiftState Shift) const {
    return Key == VK_SPACE || Key == VK_INSERT || Key == VK_BACK;
}

// Space and Insert press the box and KeyUp changes its value. OnClick therefore still sees the old
// value, while OnCheckedChanged sees the new one. Backspace goes to the previous control but not
// around to the end of the tab order.
void TZQ7CheckBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    uint16_t k = Key == VK_INSERT ? VK_SPACE : Key;
    if (k == VK_SPACE && Shift == 0 && HoldsFocus()) {
        if (OnClick) OnClick(this);
        pressed_ = true;
        Invalidate();
    } else if (k == VK_BACK) {
        TWinControl* prev = FindNextTabControl(Parent(), this, false);
        if (prev && prev->TabOrder() <= TabOrder()) prev->SetFocus();
    }
    TCustomControl::KeyDown(Key, Shift);
}

void TZQ7CheckBox::KeyUp(uint16_t& Key, TShiftState Shift) {
    if ((Key == VK_SPACE || Key == VK_INSERT) && Shift == 0 && HoldsFocus()) {
        // A grayed box is released without a change, as it has no plain value to toggle.
        if (state_ != cbGrayed) SetChecked(!checked_);
        pressed_ = false;
        Invalidate();
    }
    TCustomControl::KeyUp(Key, Shift);
}

void TZQ7CheckBox::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    pressed_ = true;
    // A grayed box does not take the focus from the mouse, and MouseUp requires the focus, so
    // clicking on it does not toggle it.
    if (state_ != cbGrayed && CanFocus()) SetFocus();
    Invalidate();
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TZQ7CheckBox::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // If the focus could not be taken on the press, the click does nothing. As with the keyboard,
    // OnClick comes before the change of value.
    if (Focused() && state_ != cbGrayed) {
        if (OnClick) OnClick(this);
        SetChecked(!checked_);
    }
    pressed_ = false;
    Invalidate();
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TZQ7CheckBox::Paint() {
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    // The font is put right while painting because other code may have set another one since; it
    // is set just when it differs.
    if (Font().Name != "KorvanaPR9" || Font().Size != 9) {
        TFont f = Font();
        checkBoxFont(f);
        SetFont(f);
    }
    c.Font = Font();
    const int h = c.TextHeight("Q");
    // The box is 13 pixels wide. At the default width of 97 it starts at 84 with the caption at 1;
    // with RightJustify the box starts at 1 and the caption at 18.
    const int boxLeft = RightJustify ? 1 : Width() - 13, textLeft = RightJustify ? 18 : 1;
    const int boxTop = (Height() - 13) / 2, textTop = (Height() - h) / 2;
    std::string text;
    for (size_t i = 0; i < caption_.size(); ++i) {   // "&" marks the accelerator
        if (caption_[i] == '&' && i + 1 < caption_.size()) ++i;
        text += caption_[i];
    }
    if (CheckBoxPaintCaption(caption_) != caption_) text += " ";
    QRect tr(textLeft, textTop, Width() - textLeft, Height());
    p->setFont(ToQFont(Font()));
    if (!Enabled()) {
        p->setPen(ToQColor(clBtnHighlight));
        // Disabled text looks engraved: a light copy one pixel to the right and below, then the
        // shadow colour over it.
        p->drawText(tr.translated(1, 1), Qt::TextWordWrap, ToQString(text));
        p->setPen(ToQColor(clBtnShadow));
    } else {
        p->setPen(ToQColor(Font().Color));
    }
    p->drawText(tr, Qt::TextWordWrap, ToQString(text));
    TColor back = ZQ7GLOB->FieldBackColour;
    if (state_ == cbGrayed || (pressed_ && Focused())) back = clBtnFace;
    // Comes last so that the disabled look wins over the grayed and pressed ones.
    if (!Enabled()) back = kReadOnlyColour;
    QRect box(boxLeft, boxTop, 13, 13);
    // Leaves the two outer pixels on every side to the edge, so a field of 9 by 9 is filled.
    p->fillRect(box.adjusted(2, 2, -2, -2), ToQColor(back));
    p->setBrush(Qt::NoBrush);
    p->setRenderHint(QPainter::Antialiasing, false);
    const int x = boxLeft, y = boxTop;
    if (Focused()) {
        p->setPen(ToQColor(AccentColor()));
        p->drawRect(x + 1, y + 1, 10, 10);
        p->drawRect(x + 2, y + 2, 8, 8);
    } else {
        // A sunken edge: shadow and dark shadow at the top left, highlight and face at the bottom right.
        p->setPen(ToQColor(clBtnShadow));
        lineTo(p, x, y + 12, x, y);
        lineTo(p, x, y, x + 13, y);
        p->setPen(ToQColor(clBtnHighlight));
        lineTo(p, x + 12, y, x + 12, y + 12);
        // The end point is not drawn, so the line runs to x - 1 for the corner at x to be painted.
        // It covers the shadow pixel the first line left there.
        lineTo(p, x + 12, y + 12, x - 1, y + 12);
        p->setPen(QColor(0x404040));
        lineTo(p, x + 1, y + 11, x + 1, y + 1);
        lineTo(p, x + 1, y + 1, x + 12, y + 1);
        p->setPen(ToQColor(clBtnFace));
        lineTo(p, x + 11, y + 1, x + 11, y + 11);
        lineTo(p, x + 11, y + 11, x, y + 11);
    }
    // The mark depends on checked_ and not on state_, so a grayed box can still show one on its
    // face-coloured background.
    if (!checked_) return;
    const QColor mark = ToQColor(ZQ7GLOB->FieldFontColour);
    p->setPen(mark);
    p->setBrush(mark);
    auto line = [&](int x0, int y0, int x1, int y1) { lineTo(p, x + x0, y + y0, x + x1, y + y1); };
    switch (type_) {
    case cbRect: p->fillRect(box.adjusted(4, 4, -4, -4), mark); break;
    case cbBullet: p->drawEllipse(QRect(x + 4, y + 4, 5, 5)); break;
    case cbCross:
        // Three neighbouring diagonals in each direction, of 6, 7 and 6 points, give strokes with
        // trimmed corners.
        line(8, 3, 2, 9);
        line(9, 3, 2, 10);
        line(9, 4, 3, 10);
        line(3, 4, 9, 10);
        line(3, 3, 10, 10);
        line(4, 3, 10, 9);
        break;
    case cbMark:
        // The tick is drawn three times, one pixel lower each time, to make it thick. For i = 0
        // the short stroke covers (3,5) to (5,7) and the long one (6,6) to (9,3).
        for (int i = 0; i < 3; ++i) {
            line(3, 5 + i, 6, 8 + i);
            line(6, 6 + i, 10, 2 + i);
        }
        break;
    case cbDiamond:
        // Rows of 1, 3, 5, 7, 5, 3 and 1 points, centred on column 6, make up the diamond.
        p->drawPoint(x + 6, y + 3);
        p->drawPoint(x + 6, y + 9);
        line(5, 4, 8, 4);
        line(5, 8, 8, 8);
        line(4, 5, 9, 5);
        line(4, 7, 9, 7);
        line(3, 6, 10, 6);
        break;
    }
}

// ---- Group box and radio group -----------------------------------------------------

int NearestEnabledItem(const std::vector<bool>& Enabled, int Index) {
    // Searches from Index upwards, Index itself included, and then downwards from just below it.
    // With only item 0 enabled and Index 1 the first loop finds nothing and the second returns 0.
    // A negative Index starts at 0, and -1 means that nothing is enabled.
    const int n = static_cast<int>(Enabled.size());
    for (int i = std::max(Index, 0); i < n; ++i)
        if (Enabled[i]) return i;
    for (int i = std::min(Index, n) - 1; i >= 0; --i)
        if (Enabled[i]) return i;
    return -1;
}

TZQ7GroupBox::TZQ7GroupBox(TComponent* Owner) : TCustomControl(Owner) {
    SetBounds(0, 0, 200, 32);
    SetColor(clBtnFace);
    TabStop = false;
}

void TZQ7GroupBox::Paint() {
    TCanvas& c = *Canvas();
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    // With amagaMarc_ set just the background is painted, without frame or caption.
    if (amagaMarc_) return;
    TFont f = Font();
    f.Style |= fsBold;
    if (frameColor_ || frameHighlight_) f.Color = frameColor_;
    c.Font = f;
    const int h = c.TextHeight("0");
    QPainter* p = c.Painter();
    // One colour other than 0 is enough to use the box's own pair; with both at 0 the grey and
    // white default applies. The frame starts at half the text height so that its upper edge meets
    // the middle of the caption.
    if (frameColor_ || frameHighlight_) frame(p, Width(), Height(), h / 2, frameColor_, frameHighlight_);
    else frame(p, Width(), Height(), h / 2, 0x808080, 0xFFFFFF);
    if (!caption_.empty()) {
        // "&" marks the accelerator (underlined), "&&" is an "&"
        std::string shown;
        for (size_t i = 0; i < caption_.size(); ++i) {
            if (caption_[i] == '&' && i + 1 < caption_.size()) ++i;
            shown += caption_[i];
        }
        // Measured without the accelerator marks, which take up no room on screen. The background
        // is then filled over this width to interrupt the frame line behind the caption.
        const int w = c.TextWidth(" " + shown + " ");
        c.Brush.Color = Color();
        c.FillRect(Rect(12, 0, 12 + w, h));
        p->setFont(ToQFont(f));
        p->setPen(ToQColor(f.Color));
        // The caption goes in with its marks because Qt does the underlining and the pairing of
        // "&&" itself. The rectangle is 4 pixels wider than measured to leave the text some room.
        p->drawText(QRect(12, 0, w + 4, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                    ToQString(" " + caption_ + " "));
    }
}

TZQ7RadioGroup::TZQ7RadioGroup(TComponent* Owner) : TZQ7GroupBox(Owner) {
    TabStop = true;
    SetColor(clWindow);
}

void TZQ7RadioGroup::SetItemIndex(int Index) {
    // An index outside the items means no selection and is stored as -1, so Items must be filled
    // before an index is set.
    itemIndex_ = Index >= 0 && Index < static_cast<int>(Items.size()) ? Index : -1;
    Invalidate();
}

bool TZQ7RadioGroup::ItemEnabled(int Index) const {
    // Items without a flag count as enabled, since the flags stay empty until SetItemEnabled is
    // first called.
    return Index >= static_cast<int>(itemEnabled_.size()) || Index < 0 || itemEnabled_[Index];
}

void TZQ7RadioGroup::SetItemEnabled(int Index, bool Enabled) {
    const int n = static_cast<int>(Items.size());
    if (Index < 0 || Index >= n) return;
    // Brings the flags to the number of items, with the new ones enabled, before one is changed.
    itemEnabled_.resize(n, true);
    itemEnabled_[Index] = Enabled;
    // If the selected item was disabled the selection moves to the nearest enabled one, or to none
    // if all are disabled. With nothing selected the search starts at 0 and picks the first
    // enabled item.
    SetItemIndex(NearestEnabledItem(itemEnabled_, itemIndex_));
}

bool TZQ7RadioGroup::WantsKey(uint16_t Key, TShiftState Shift) const {
    return Key == VK_INSERT || Key == VK_UP || Key == VK_DOWN || Key == VK_LEFT || Key == VK_RIGHT;
}

void TZQ7RadioGroup::KeyDown(uint16_t& Key, TShiftState Shift) {
    const int n = static_cast<int>(Items.size());
    if (n > 0 && (Key == VK_INSERT || Key == VK_DOWN || Key == VK_RIGHT || Key == VK_UP || Key == VK_LEFT)) {
        const int step = (Key == VK_UP || Key == VK_LEFT) ? -1 : 1;
        const bool wrap = Key == VK_INSERT;
        int i = itemIndex_;
        // At most n steps, so the loop ends even if all items are disabled. With three items and
        // the last one selected, Insert wraps to 0 while Down stays at 2; Up on the first stays at
        // 0.
        for (int tries = 0; tries < n; ++tries) {
            i += step;
            if (i >= n) i = wrap ? 0 : n - 1;
            if (i < 0) i = 0;
            if (ItemEnabled(i)) break;
        }
        // The arrows can stop on a disabled item at the edge, so it is checked once more. OnClick
        // is called just when the selection really moved.
        if (ItemEnabled(i) && i != itemIndex_) {
            SetItemIndex(i);
            if (OnClick) OnClick(this);
        }
        Key = 0;
        return;
    }
    TZQ7GroupBox::KeyDown(Key, Shift);
}

TRect TZQ7RadioGroup::itemRect(int i) const {
    const int n = std::max<int>(1, static_cast<int>(Items.size()));
    const int cols = std::max(1, Columns);
    // Rounded up, and the items run down each column before the next one starts. Five items in two
    // columns give 3 rows, so item 4 stands in column 1, row 1.
    const int rowsPer = (n + cols - 1) / cols;
    // The first 16 pixels are kept for the caption. Rows do not get lower than 16 pixels, so in a
    // box that is too small the last ones reach past its bottom.
    const int top = 16, h = std::max(16, (Height() - top - 4) / rowsPer);
    const int w = (Width() - 16) / cols;
    const int col = i / rowsPer, row = i % rowsPer;
    return Rect(8 + col * w, top + row * h, 8 + (col + 1) * w, top + (row + 1) * h);
}

void TZQ7RadioGroup::Paint() {
    TZQ7GroupBox::Paint();
    TCanvas& c = *Canvas();
    QPainter* p = c.Painter();
    p->setRenderHint(QPainter::Antialiasing);
    p->setFont(ToQFont(Font()));
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        TRect r = itemRect(i);
        const int cy = (r.Top + r.Bottom) / 2;
        // An item looks active just when both it and the whole group are enabled.
        const bool on = ItemEnabled(i) && Enabled();
        p->setPen(QColor(on ? 0x606060 : 0xA0A0A0));
        p->setBrush(ToQColor(on ? ZQ7GLOB->FieldBackColour : kReadOnlyColour));
        p->drawEllipse(QPointF(r.Left + 6.5, cy), 5.5, 5.5);
        if (i == itemIndex_) {
            p->setBrush(ToQColor(on ? ZQ7GLOB->FieldFontColour : clGrayText));
            p->setPen(Qt::NoPen);
            p->drawEllipse(QPointF(r.Left + 6.5, cy), 2.5, 2.5);
        }
        // The focus ring goes round the selected item, so a focused group without a selection
        // shows none.
        if (i == itemIndex_ && Focused()) {
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(ToQColor(AccentColor()), 1.5));
            p->drawEllipse(QPointF(r.Left + 6.5, cy), 7, 7);
        }
        p->setPen(ToQColor(on ? Font().Color : clGrayText));
        p->drawText(QRect(r.Left + 17, r.Top, r.Width() - 17, r.Height()), Qt::AlignVCenter | Qt::TextShowMnemonic,
                    ToQString(Items[i]));
    }
}

void TZQ7RadioGroup::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TZQ7GroupBox::MouseDown(Button, Shift, X, Y);
    for (int i = 0; i < static_cast<int>(Items.size()); ++i) {
        TRect r = itemRect(i);
        // Uses the same rectangles as Paint. The right and bottom edges are excluded, so a point
        // on the border between two items belongs to one of them.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom && ItemEnabled(i)) {
            SetItemIndex(i);
            if (CanFocus()) SetFocus();
        }
    }
}

// ---- Combo box ----------------------------------------------------------------------

namespace {

// The combo's widget: a list opened by the mouse goes through DropDown too.
class ComboWidget : public TQtBridge<QComboBox> {
public:
    explicit ComboWidget(TZQ7ComboBox* control) : TQtBridge<QComboBox>(control), combo_(control) {}
    // Qt calls this when the user opens the list. The first call goes through DropDown so that its
    // handler and notice are not skipped; opening_ sends a nested call straight to Qt instead of
    // round in a circle.
    void showPopup() override {
        if (combo_ && !opening_) {
            opening_ = true;
            combo_->DropDown();
            opening_ = false;
            return;
        }
        QComboBox::showPopup();
    }
    // Cuts the link to the control, after which showPopup opens the list by itself.
    void forget() { combo_ = nullptr; }
    // The way DropDown opens the list without coming back into showPopup above.
    void basePopup() { QComboBox::showPopup(); }

private:
    TZQ7ComboBox* combo_;
    bool opening_ = false;
};

}  // namespace

TZQ7ComboBox::TZQ7ComboBox(TComponent* Owner) : TWinControl(Owner) {
    auto* c = new ComboWidget(this);
    SetWidget(c);
    SetBounds(0, 0, 145, 22);
    if (!ZQ7GLOB->FieldFontName.empty()) {
        TFont f = Font();
        f.Name = ZQ7GLOB->FieldFontName;
        f.Size = ZQ7GLOB->FieldFontSize;
        f.Style = 0;
        SetFont(f);
    }
    applyColours();
}

TZQ7ComboBox::~TZQ7ComboBox() {
    // The widget may still exist while the base class is being destroyed and must not call into a
    // control that is already gone.
    if (auto* w = dynamic_cast<ComboWidget*>(Handle())) w->forget();
}

std::pair<TColor, TColor> TZQ7ComboBox::PaintColours() const {
    if (Enabled()) return {ZQ7GLOB->FieldBackColour, ZQ7GLOB->FieldFontColour};
    return {kReadOnlyColour, ZQ7GLOB->FocusedFieldFontColour};
}

void TZQ7ComboBox::applyColours() {
    auto [back, fore] = PaintColours();
    QPalette pal = Combo()->palette();
    // The same two colours go to the field roles and the button roles, because it depends on the
    // style which pair a combo box is drawn with.
    pal.setColor(QPalette::Base, ToQColor(back));
    pal.setColor(QPalette::Button, ToQColor(back));
    pal.setColor(QPalette::Text, ToQColor(fore));
    pal.setColor(QPalette::ButtonText, ToQColor(fore));
    pal.setColor(QPalette::Disabled, QPalette::Base, ToQColor(back));
    pal.setColor(QPalette::Disabled, QPalette::Button, ToQColor(back));
    pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(fore));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(fore));
    Combo()->setPalette(pal);
}

void TZQ7ComboBox::SetEnabled(bool Value) {
    TWinControl::SetEnabled(Value);
    // PaintColours reads Enabled(), so the colours are renewed after the inherited call has
    // changed it.
    applyColours();
}

bool TZQ7ComboBox::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Paint) {
        const bool r = base(event);
        // Drawn after the combo box itself, and just while the application is active, so the frame
        // disappears when the user switches to another program.
        if (Focused() && Application->Active()) {
            // The focused field's frame: three rings in the accent colour.
            QPainter p(Combo());
            p.setBrush(Qt::NoBrush);
            p.setPen(ToQColor(AccentColor()));
            p.drawRect(0, 0, Width() - 1, Height() - 1);
            p.drawRect(1, 1, Width() - 3, Height() - 3);
            p.drawRect(0, 0, Width() - 2, Height() - 2);
        }
        return r;
    }
    return TWinControl::HostEvent(event, base);
}

void TZQ7ComboBox::DoEnter() {
    TWinControl::DoEnter();
    // The frame depends on the focus, so both entering and leaving have to ask for a repaint.
    Invalidate();
}

void TZQ7ComboBox::DoExit() {
    TWinControl::DoExit();
    if (ZQ7EditServices.ResumeMacro) ZQ7EditServices.ResumeMacro();
    Invalidate();
}

QComboBox* TZQ7ComboBox::Combo() const { return static_cast<QComboBox*>(Handle()); }
void TZQ7ComboBox::AddItem(const std::string& Text) { Combo()->addItem(ToQString(Text)); }
int TZQ7ComboBox::ItemIndex() const { return Combo()->currentIndex(); }
void TZQ7ComboBox::SetItemIndex(int Index) { Combo()->setCurrentIndex(Index); }
std::string TZQ7ComboBox::Text() const { return FromQString(Combo()->currentText()); }

std::vector<std::string> TZQ7ComboBox::Items() const {
    std::vector<std::string> out;
    for (int i = 0; i < Combo()->count(); ++i) out.push_back(FromQString(Combo()->itemText(i)));
    return out;
}

// Stored values are matched to the items by position alone: the first belongs to the first item
// and so on, so they must be added in the same order as the items.
void TZQ7ComboBox::AddStoredValue(const std::string& Value) {
    if (!storedValues_) storedValues_ = std::make_unique<std::vector<std::string>>();
    storedValues_->push_back(Value);
}

std::string TZQ7ComboBox::StoredValue() const {
    const int i = ItemIndex();
    // No list, no selection or an item without a stored value gives an empty text.
    if (!storedValues_ || i < 0 || static_cast<size_t>(i) >= storedValues_->size()) return {};
    return (*storedValues_)[static_cast<size_t>(i)];
}

void TZQ7ComboBox::SetStoredValue(const std::string& Value) {
    int index = -1;
    if (storedValues_) {
        // Just the value looked for loses its trailing blanks. With "S" and "N" stored, "N  "
        // selects item 1. The first match wins, and an unknown value clears the selection.
        const std::string v = TrimRight(Value);
        for (size_t i = 0; i < storedValues_->size() && static_cast<int>(i) < Combo()->count(); ++i)
            if ((*storedValues_)[i] == v) {
                index = static_cast<int>(i);
                break;
            }
    }
    SetItemIndex(index);
}

bool TZQ7ComboBox::WantsKey(uint16_t Key, TShiftState Shift) const {
    // Enter is left to the window along with Tab and Escape, so the combo box does not act on it
    // itself.
    return Key != VK_TAB && Key != VK_ESCAPE && Key != VK_RETURN;
}

void TZQ7ComboBox::DropDown() {
    // Called before the list opens, so the handler can still fill or change the items.
    if (OnDropDown) OnDropDown(this);
    // The main window closes its help hint while the list is open.
    postToMainWindow(kCloseHelpHintMessage, 0);
    droppedDown_ = true;
    if (auto* w = dynamic_cast<ComboWidget*>(Handle())) w->basePopup();
    else Combo()->showPopup();
}

void TZQ7ComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Replaces the inherited key-down: OnKeyDown is not called.
    if ((Key == VK_UP || Key == VK_DOWN) && (Shift & ssAlt)) {
        Key = 0;
        return;
    }
    if (Key == VK_INSERT) {
        Key = 0;
        DropDown();
        return;
    }
    // End presses the window's FIN button and Home its INI button. If the button is missing,
    // hidden or disabled, Key is left as it is and can still act on the list.
    if (Key == VK_END || Key == VK_HOME) {
        TZQ7BotoBase* b = Key == VK_END ? static_cast<TZQ7BotoBase*>(firstOfOwner<TZQ7BotoFIN>(Owner()))
                                        : static_cast<TZQ7BotoBase*>(firstOfOwner<TZQ7BotoINI>(Owner()));
        if (b && b->Visible() && b->Enabled()) {
            b->PerformClick();
            Key = 0;
        }
    }
}
