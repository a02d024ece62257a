// listing/windows/PareDia.cpp
#include "listing/windows/PareDia.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/HelpKey.h"

namespace {

// The dialog's keys come before the focused field's, as the framework's
// windows preview them: an application filter while the dialog lives.
class TPareDiaKeys : public QObject {
public:
    // Being a child of Dialog, the filter is deleted with it, and Qt drops a deleted object from
    // the application's filter list, so dialog_ needs no clearing.
    explicit TPareDiaKeys(TFPareDia* Dialog) : QObject(Dialog), dialog_(Dialog) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return false;
        auto* w = qobject_cast<QWidget*>(Watched);
        // A message box or a second dialog opened from this one has its own window(), so its keys
        // pass untouched.
        if (!w || w->window() != dialog_ || !dialog_->isActiveWindow()) return false;
        auto* k = static_cast<QKeyEvent*>(Event);
        // True ends the event here and the focused field never sees the key; false lets it travel
        // on as usual.
        return dialog_->DispatchKey(w, k->key(), k->modifiers());
    }

private:
    TFPareDia* dialog_;
};

QPushButton* KeyButton(QWidget* Parent, const char* Text, const char* Name) {
    auto* b = Named(new QPushButton(QString::fromLatin1(Text), Parent), Name);
    // Qt makes push buttons inside a dialog auto-default; with that off, Enter keeps going to the
    // default button, Aceptar.
    b->setAutoDefault(false);
    // A function key's button leaves the focus where it is.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

TFPareDia::TFPareDia(const QString& Title, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(Title);
    auto* v = new QVBoxLayout(this);
    Titol = Named(new QLabel(Title, this), "Titol");
    QFont f = Titol->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    Titol->setFont(f);
    Titol->setStyleSheet(QStringLiteral("color: #0075EA"));
    v->addWidget(Titol);
    Panel = new QVBoxLayout;
    v->addLayout(Panel);
    buttons_ = new QHBoxLayout;
    v->addLayout(buttons_);
    auto make = [this](const char* Name, const QString& Text) {
        auto* b = Named(new QPushButton(Text, this), Name);
        b->setAutoDefault(false);
        return b;
    };
    AplicaCanvis = make("AplicaCanvis", QStringLiteral("Aplicar cambios"));
    buttons_->addWidget(AplicaCanvis);
    buttons_->addStretch();
    ZQ7BotoF1 = KeyButton(this, "F1", "ZQ7BotoF1");
    ZQ7BotoF3 = KeyButton(this, "F3", "ZQ7BotoF3");
    buttons_->addWidget(ZQ7BotoF1);
    buttons_->addWidget(ZQ7BotoF3);
    buttons_->addSpacing(16);
    // The row holds five items here (Aplicar cambios, the stretch, F1, F3 and the spacing), so
    // ownAt_ is 5 and INI is added at that index next. AddButton relies on this moment: an item
    // added earlier or later in the row must keep the index pointing just left of INI.
    ownAt_ = buttons_->count();
    BotoINI = KeyButton(this, "INI", "BotoINI");
    BOTOFIN = KeyButton(this, "FIN", "BOTOFIN");
    BAceptar = make("BAceptar", QStringLiteral("Aceptar"));
    BCancelar = make("BCancelar", QStringLiteral("Cancelar"));
    for (QPushButton* b : {BotoINI, BOTOFIN, BAceptar, BCancelar}) buttons_->addWidget(b);
    BAceptar->setDefault(true);
    connect(BAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(AplicaCanvis, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(BCancelar, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(BotoINI, &QPushButton::clicked, this, [this] { BotoINIClick(); });
    connect(BOTOFIN, &QPushButton::clicked, this, [this] { BOTOFINClick(); });
    // F3 looks up in the focused field: the button hands the key to it.
    connect(ZQ7BotoF3, &QPushButton::clicked, this, [this] {
        // sendEvent runs the field's handler before it returns, so the event can live on the
        // stack. The key also passes the application filter, where DispatchKey answers false for
        // F3 and lets it through. With no focused child the dialog itself receives it.
        QWidget* target = focusWidget() ? focusWidget() : this;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    });
    connect(ZQ7BotoF1, &QPushButton::clicked, this, [this] {
        // Without a hook F1 opens nothing, yet DispatchKey still counts the key as taken.
        if (DialogHelpHook) DialogHelpHook(HelpContext);
    });
    new TPareDiaKeys(this);
}

QPushButton* TFPareDia::AddButton(const char* Name, const QString& Text) {
    auto* b = Named(new QPushButton(Text, this), Name);
    b->setAutoDefault(false);
    // The index grows with each button, so they stand in the order of the calls: the first goes in
    // at 5, the second at 6, and INI moves right each time.
    buttons_->insertWidget(ownAt_++, b);
    return b;
}

// Handlers are tried in order, so an EAbort ends silently before the general one could show it.
// Something thrown that is not a std::exception leaves Try and reaches the caller.
bool TFPareDia::Try(const std::function<void()>& Step) {
    try {
        Step();
        return true;
    } catch (const EAbort&) {
        return false;   // the user's own Cancelar: nothing to say
    } catch (const std::exception& e) {
        QMessageBox::warning(this, ToQString(ListingText(nullptr, 40002)), ToQString(e.what()));
        return false;
    }
}

void TFPareDia::Accept() {
    // done(1) is QDialog's Accepted and is reached only when Apply returned without throwing;
    // otherwise the dialog stays open with its fields as typed.
    if (Try([this] { Apply(); })) done(1);
}

void TFPareDia::ApplyChanges() { Try([this] { Apply(); }); }

void TFPareDia::BOTOFINClick() { BAceptar->setFocus(); }

void TFPareDia::BotoINIClick() {
    // The first field of the panel in the focus chain: no button of the row.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() != this || qobject_cast<QPushButton*>(w)) continue;
        // Asking for visibility relative to the dialog also works before the dialog is on screen.
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(this) || !w->isEnabled()) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

bool TFPareDia::DispatchKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers) {
    // Shift+End and the like stay with the field, which selects text with them. The keypad's own
    // modifier is not in the mask, so its End and Home count as plain keys.
    if (Modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
    if (Key != Qt::Key_End && Key != Qt::Key_Home && Key != Qt::Key_F1) return false;
    // F1 is settled before the drop-down and caret tests, so help opens from a half-edited text
    // too.
    if (Key == Qt::Key_F1) {
        ZQ7BotoF1->click();
        return true;
    }
    // An open drop-down list keeps its own keys.
    if (auto* combo = qobject_cast<QComboBox*>(Target); combo && combo->view()->isVisible()) return false;
    for (QWidget* w = Target; w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) return false;
    const bool end = Key == Qt::Key_End;
    // In a text the keys move the caret until it stands at the text's end or start.
    if (auto* line = qobject_cast<QLineEdit*>(Target)) {
        // Whole-text selection counts as the edge for End but not for Home. With "ABC", End at
        // caret 3 acts as FIN, at caret 1 it moves the caret, and with all of "ABC" selected it
        // acts as FIN; Home with that selection is left to the edit.
        const bool whole = line->hasSelectedText() && line->selectedText() == line->text();
        const bool atEdge = !line->hasSelectedText() && line->cursorPosition() == (end ? line->text().size() : 0);
        if (!atEdge && !(end && whole)) return false;
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(Target)) {
        const QTextCursor c = memo->textCursor();
        if (c.hasSelection() || (end ? !c.atEnd() : !c.atStart())) return false;
    } else if (auto* rich = qobject_cast<QTextEdit*>(Target)) {
        const QTextCursor c = rich->textCursor();
        if (c.hasSelection() || (end ? !c.atEnd() : !c.atStart())) return false;
    }
    QPushButton* button = end ? BOTOFIN : BotoINI;
    // click() on a disabled button does nothing, so without this test the key would be swallowed
    // with no effect; false gives it back to the focused widget.
    if (!button->isVisible() || !button->isEnabled()) return false;
    button->click();
    return true;
}
