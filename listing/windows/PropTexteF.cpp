// listing/windows/PropTexteF.cpp
#include "listing/windows/PropTexteF.h"

#include "platform/ui/windows/HelpKey.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Stdutils.h"
#include "listing/EANCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/Runcanv.h"
#include "listing/windows/PickField.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

// Builds and runs the property dialogs of a listing's elements as layers over one shared data
// object: a keyboard-driven frame, then position, then general text, and on top formula or fixed
// label. Load copies the data into the widgets and Store copies it back, each layer calling the
// one below first. OK and apply go through Close, which stores, hands the data to the element and
// learns from it whether the dialog may close. RunTextPropertyDialog picks the class from the
// data's type, sets the element, loads and runs modally. The dialogs hold the data by reference,
// so it must outlive them.
std::function<void(TFPareDiaPropietats&)> PropertyDialogShown;

// The first item added to an empty combo becomes the current one, so a combo with items starts at
// index 0; an empty list leaves it at -1. Parent owns the widget.
QComboBox* PropertyCombo(QWidget* Parent, const char* Name, const std::vector<std::string>& Items, bool Editable) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    c->setEditable(Editable);
    for (const std::string& i : Items) c->addItem(ToQString(i));
    return c;
}

// Finds the label through the grid: whatever widget sits in column 0 of the control's row is shown
// or hidden with it. A control that spans from column 0 is its own first item and is not treated
// as a label.
void SetPropertyRowShown(QGridLayout* Grid, QWidget* Control, bool Shown) {
    Control->setVisible(Shown);
    const int index = Grid->indexOf(Control);
    // indexOf knows the grid's direct items alone, so a control nested in an inner layout gives -1
    // and just the control itself changes.
    if (index < 0) return;
    int row = 0, col = 0, rs = 0, cs = 0;
    Grid->getItemPosition(index, &row, &col, &rs, &cs);
    if (QLayoutItem* l = Grid->itemAtPosition(row, 0); l && l->widget() && l->widget() != Control)
        l->widget()->setVisible(Shown);
}

namespace {

const QColor kFrameColour(0x00, 0x75, 0xEA);   // $EA7500 as Windows writes it (BGR)

QString Q(const std::string& Text) { return ToQString(Text); }

QFont ToQFont(const TListingFont& F) {
    QFont f(Q(F.Name));
    // Qt refuses point sizes of zero or less, hence the floor of 1.
    f.setPointSize(std::max(1, F.Size()));
    // Style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strike-out. A value of 5 gives bold
    // underlined text. FromQFont must pack the same bits.
    f.setBold(F.Style & 1u);
    f.setItalic(F.Style & 2u);
    f.setUnderline(F.Style & 4u);
    f.setStrikeOut(F.Style & 8u);
    return f;
}

void FromQFont(const QFont& f, TListingFont& F) {
    F.Name = FromQString(f.family());
    // A QFont sized in pixels reports -1 as its point size; 9 is used then.
    F.SetSize(f.pointSize() > 0 ? f.pointSize() : 9);
    F.Style = (f.bold() ? 1u : 0u) | (f.italic() ? 2u : 0u) | (f.underline() ? 4u : 0u) | (f.strikeOut() ? 8u : 0u);
}

QPushButton* KeyButton(QWidget* Parent, const char* Text, const char* Name) {
    auto* b = new QPushButton(QString::fromUtf8(Text), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // With auto-default off, and no default button set, Enter presses nothing by itself:
    // eventFilter decides what it does for the focused widget.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(QWidget* Parent, const char* Name) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

QComboBox* Combo(QWidget* Parent, const char* Name, const std::vector<std::string>& Items, bool Editable = false) {
    return PropertyCombo(Parent, Name, Items, Editable);
}

void SetRowShown(QGridLayout* Grid, QWidget* Control, bool Shown) { SetPropertyRowShown(Grid, Control, Shown); }

// Same label lookup as SetPropertyRowShown, but greys the row out and keeps its place in the
// dialog.
void SetRowEnabled(QGridLayout* Grid, QWidget* Control, bool Enabled) {
    Control->setEnabled(Enabled);
    const int index = Grid->indexOf(Control);
    if (index < 0) return;
    int row = 0, col = 0, rs = 0, cs = 0;
    Grid->getItemPosition(index, &row, &col, &rs, &cs);
    if (QLayoutItem* l = Grid->itemAtPosition(row, 0); l && l->widget() && l->widget() != Control)
        l->widget()->setEnabled(Enabled);
}

}  // namespace

// ---------------------------------------------------------------------------
// TFPareDiaPropietats

TFPareDiaPropietats::TFPareDiaPropietats(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral(" Dise\u00f1o del Listado"));
    auto* v = new QVBoxLayout(this);
    Panell = new QGroupBox(this);
    Panell->setObjectName("Panell");
    Grid = new QGridLayout(Panell);
    Titol = new QLabel(QStringLiteral("Titol"), Panell);
    Titol->setObjectName("Titol");
    QPalette p = Titol->palette();
    p.setColor(QPalette::WindowText, kFrameColour);
    Titol->setPalette(p);
    QFont bold = Titol->font();
    bold.setBold(true);
    Titol->setFont(bold);
    Grid->addWidget(Titol, 0, 0, 1, 3);
    v->addWidget(Panell);
    auto* row = new QHBoxLayout;
    BCancelar = KeyButton(this, "SAL", "BCancelar");
    BAceptar = KeyButton(this, "OK", "BAceptar");
    BOTOFIN = KeyButton(this, "FIN", "BOTOFIN");
    BotoINI = KeyButton(this, "INI", "BotoINI");
    ZQ7BotoF3 = KeyButton(this, "F3", "ZQ7BotoF3");
    ZQ7BotoF1 = KeyButton(this, "F1", "ZQ7BotoF1");
    AplicaCanvis = KeyButton(this, "Aplicar\nCambios", "AplicaCanvis");
    InfCompl = KeyButton(this, "Datos\nPosici\u00f3n", "InfCompl");
    for (QPushButton* b : {BCancelar, BAceptar, BOTOFIN, BotoINI}) row->addWidget(b);
    row->addSpacing(12);
    row->addWidget(ZQ7BotoF3);
    row->addWidget(ZQ7BotoF1);
    row->addStretch();
    row->addWidget(AplicaCanvis);
    row->addWidget(InfCompl);
    v->addLayout(row);
    // The starting state is that of not walking: INI can begin a walk and FIN has none to end. F3
    // waits until a field that can use it has the focus.
    BOTOFIN->setEnabled(false);
    ZQ7BotoF3->setEnabled(false);
    // Both stay hidden in a plain position dialog. HidePositionFrames shows them for the text
    // dialogs, and PositionClicked shows just the apply button in its secondary dialog.
    AplicaCanvis->hide();
    InfCompl->hide();
    BAceptar->installEventFilter(this);
    BCancelar->installEventFilter(this);
    connect(BCancelar, &QPushButton::clicked, this, [this] { reject(); });
    connect(BAceptar, &QPushButton::clicked, this, [this] {
        // The walk is ended before OkClicked runs because an override may start a new one: the
        // label dialog calls BotoINIClick when no text was entered, and resetting afterwards would
        // undo that.
        walking_ = false;
        BotoINI->setEnabled(true);
        BOTOFIN->setEnabled(false);
        OkClicked();
    });
    connect(BotoINI, &QPushButton::clicked, this, [this] { BotoINIClick(); });
    connect(BOTOFIN, &QPushButton::clicked, this, [this] { BOTOFINClick(); });
    connect(AplicaCanvis, &QPushButton::clicked, this, [this] { ApplyClicked(); });
    connect(InfCompl, &QPushButton::clicked, this, [this] { PositionClicked(); });
    connect(ZQ7BotoF3, &QPushButton::clicked, this, [this] { SearchKey(); });
    // The dialogs carry no help context of their own: the program's help opens on its first topic.
    connect(ZQ7BotoF1, &QPushButton::clicked, this, [] {
        if (DialogHelpHook) DialogHelpHook(0);
    });
}

QLabel* TFPareDiaPropietats::NewLabel(const std::string& Text, const char* Name) {
    auto* l = new QLabel(Q(Text), Panell);
    l->setObjectName(QString::fromLatin1(Name));
    return l;
}

void TFPareDiaPropietats::AddRow(QLabel* Label, QWidget* Control) {
    if (Label) Grid->addWidget(Label, row_, 0);
    // The grid has three columns: a labelled control takes columns 1 and 2, one without a label
    // takes all three. row_ then points at the next free row.
    Grid->addWidget(Control, row_, Label ? 1 : 0, 1, Label ? 2 : 3);
    ++row_;
}

// Collects the fields that can take the focus right now, in walking order. It is recomputed at
// each use because rows are hidden and fields disabled while the dialog is open.
std::vector<QWidget*> TFPareDiaPropietats::Fields() const {
    std::vector<QWidget*> out;
    for (QWidget* w : Panell->findChildren<QWidget*>()) {
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
                           qobject_cast<QPlainTextEdit*>(w);
        if (!field || !w->isVisibleTo(this) || !w->isEnabled() || w->focusPolicy() == Qt::NoFocus) continue;
        // An editable combo contains a line edit of its own; counting both would make the walk
        // stop twice on one field.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        // A group of radio buttons is one field: its checked one.
        if (auto* r = qobject_cast<QRadioButton*>(w); r && r->group() && r->group()->checkedButton() &&
                                                      r->group()->checkedButton() != r)
            continue;
        out.push_back(w);
    }
    // A dialog's own fields first (their walk rank), then the base's as made.
    auto rank = [](QWidget* w) {
        const QVariant v = w->property("walk");
        // Fields without a rank get 1000 and so follow the ranked ones. The stable sort keeps
        // equal ranks in the order found: MemoText with rank 0 comes first, while EVertical and
        // EHorizontal, both 1000, keep their relative order.
        return v.isValid() ? v.toInt() : 1000;
    };
    std::stable_sort(out.begin(), out.end(), [&](QWidget* a, QWidget* b) { return rank(a) < rank(b); });
    return out;
}

void TFPareDiaPropietats::BotoINIClick() {
    // walking_ is what makes Enter step from field to field in MoveOn; without it Enter in a field
    // goes straight to OK. With no usable field the state still changes but the focus stays.
    walking_ = true;
    BotoINI->setEnabled(false);
    BOTOFIN->setEnabled(true);
    const std::vector<QWidget*> fields = Fields();
    if (!fields.empty()) fields.front()->setFocus();
}

void TFPareDiaPropietats::BOTOFINClick() {
    BAceptar->setFocus();
    // The FocusIn branch of eventFilter makes the same changes, but setFocus sends no such event
    // when OK already has the focus, so they are made here too.
    walking_ = false;
    BotoINI->setEnabled(true);
    BOTOFIN->setEnabled(false);
}

// With fields A, B and C in a walk, Enter in B goes to C and Enter in C goes to OK. A widget that
// is not in the current list, or Enter outside a walk, also leads to OK.
void TFPareDiaPropietats::MoveOn(QWidget* From) {
    if (walking_) {
        const std::vector<QWidget*> fields = Fields();
        auto it = std::find(fields.begin(), fields.end(), From);
        if (it != fields.end() && ++it != fields.end()) {
            (*it)->setFocus();
            // A memo is entered with the caret at its start, whatever position it had when last
            // left.
            if (auto* m = qobject_cast<QPlainTextEdit*>(*it)) m->moveCursor(QTextCursor::Start);
            return;
        }
    }
    BAceptar->setFocus();
}

void TFPareDiaPropietats::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        // Clicking the button keeps Escape and SAL on one path, ending in reject(), with nothing
        // stored.
        BCancelar->click();
        return;
    }
    // The button's enabled state tells whether the focused field can be searched, so F3 elsewhere
    // falls through to QDialog.
    if (Event->key() == Qt::Key_F3 && ZQ7BotoF3->isEnabled()) {
        SearchKey();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Sees events before their widget does: the first half serves OK and SAL, the second the keys of
// the fields. True consumes the key, false lets the widget handle it.
bool TFPareDiaPropietats::eventFilter(QObject* Watched, QEvent* Event) {
    auto* w = qobject_cast<QWidget*>(Watched);
    if (w && (w == BAceptar || w == BCancelar)) {
        if (Event->type() == QEvent::FocusIn && w == BAceptar) {
            // However the focus reaches OK, by mouse, Tab or End, the walk is over.
            walking_ = false;
            BotoINI->setEnabled(true);
            BOTOFIN->setEnabled(false);
        } else if (Event->type() == QEvent::FocusOut && w == BAceptar) {
            // Only the buttons change here, not walking_. A field entered from OK by mouse is
            // therefore edited alone, and Enter there returns to OK; BotoINIClick sets walking_
            // itself.
            BotoINI->setEnabled(false);
            BOTOFIN->setEnabled(true);
        } else if (Event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(Event);
            // A push button that is neither default nor auto-default ignores Enter, so the click
            // is made here.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                static_cast<QPushButton*>(w)->click();
                return true;
            }
            // Backspace steps back from the buttons into the last field. Coming from OK walking_
            // is false, so Enter in that field returns to OK.
            if (k->key() == Qt::Key_Backspace) {
                const std::vector<QWidget*> fields = Fields();
                if (!fields.empty()) fields.back()->setFocus();
                return true;
            }
            // While OK has the focus, D opens the position data and A applies, provided the button
            // concerned is visible and enabled. Testing text() makes the letter count and not the
            // key's place.
            if (w == BAceptar && (k->text() == "D" || k->text() == "d") && InfCompl->isVisible() &&
                InfCompl->isEnabled()) {
                InfCompl->click();
                return true;
            }
            if (w == BAceptar && (k->text() == "A" || k->text() == "a") && AplicaCanvis->isVisible() &&
                AplicaCanvis->isEnabled()) {
                AplicaCanvis->click();
                return true;
            }
        }
        return QDialog::eventFilter(Watched, Event);
    }
    if (!w || Event->type() != QEvent::KeyPress) return QDialog::eventFilter(Watched, Event);
    auto* k = static_cast<QKeyEvent*>(Event);
    auto* line = qobject_cast<QLineEdit*>(w);
    auto* memo = qobject_cast<QPlainTextEdit*>(w);
    auto* combo = qobject_cast<QComboBox*>(w);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        if (memo) {
            // Enter moves on only after the last text: the rest is line breaks.
            const QTextCursor c = memo->textCursor();
            // The character before the caret is included in the rest. In "AB" with the caret at 2
            // the rest is "B", so Enter types a line break; in "AB\n" with the caret at 3 the rest
            // is "\n" and Enter moves on. Two Enters at the end thus leave the memo.
            const QString rest = memo->toPlainText().mid(std::max(0, c.position() - 1));
            const bool onlyBreaks = c.position() > 0 && !rest.isEmpty() &&
                                    std::all_of(rest.begin(), rest.end(), [](QChar ch) { return ch == '\n'; });
            if (c.hasSelection() || !onlyBreaks) return false;
        }
        // With the list open, Enter belongs to it and picks the entry.
        if (combo && combo->view()->isVisible()) return false;
        MoveOn(w);
        return true;
    }
    // These fields have no caret to move, so End jumps to OK. Line edits and memos are not in the
    // test and keep End for their text.
    if (k->key() == Qt::Key_End && (combo || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
        BAceptar->setFocus();
        return true;
    }
    if (k->key() == Qt::Key_Backspace) {
        // In a memo Backspace deletes as long as something stands before the caret, and goes to
        // the previous field from position 0.
        if (memo && memo->textCursor().position() > 0) return false;
        // A line edit gives Backspace up in two cases: caret at 0 with no selection, which
        // includes an empty edit, or the whole text selected. With "ABC" and the caret at 2 it
        // deletes; with all of "ABC" selected it goes back and the text survives.
        if (line && !(line->cursorPosition() == 0 && !line->hasSelectedText()) &&
            !(line->hasSelectedText() && line->selectedText() == line->text()))
            return false;
        const std::vector<QWidget*> fields = Fields();
        auto it = std::find(fields.begin(), fields.end(), w);
        // On the first field there is nowhere to go back to; the key is still consumed.
        if (it != fields.end() && it != fields.begin()) {
            QWidget* previous = *(it - 1);
            previous->setFocus();
            if (auto* m = qobject_cast<QPlainTextEdit*>(previous)) m->moveCursor(QTextCursor::Start);
        }
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// TFPropietatsPosicio

TFPropietatsPosicio::TFPropietatsPosicio(TPositionDialog& Data, QWidget* Parent) : TFPareDiaPropietats(Parent), data_(Data) {
    setObjectName("FPropietatsPosicio");
    Titol->setText(QStringLiteral("Posici\u00f3n"));
    // E1 and E2 are references to the member pointers, so each call both builds a box and fills
    // two members. These must be set before LoadPosition runs at the end of the constructor.
    auto frame = [this](const char* Name, const char* Caption, const char* L1, const char* N1, QLineEdit*& E1,
                        const char* L2, const char* N2, QLineEdit*& E2) {
        auto* box = new QGroupBox(QString::fromUtf8(Caption), Panell);
        box->setObjectName(QString::fromLatin1(Name));
        auto* g = new QGridLayout(box);
        E1 = Edit(box, N1);
        E2 = Edit(box, N2);
        for (QLineEdit* e : {E1, E2}) {
            e->setMaxLength(6);
            e->setFixedWidth(4 * 8 + 7 + 16);
        }
        g->addWidget(new QLabel(QString::fromUtf8(L1), box), 0, 0);
        g->addWidget(E1, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("mm"), box), 0, 2);
        g->addWidget(new QLabel(QString::fromUtf8(L2), box), 1, 0);
        g->addWidget(E2, 1, 1);
        g->addWidget(new QLabel(QStringLiteral("mm"), box), 1, 2);
        return box;
    };
    MarcPosicio = frame("MarcPosicio", "Posici\xC3\xB3n", "Vertical", "EVertical", EVertical, "Horizontal",
                        "EHorizontal", EHorizontal);
    MarcTamany = frame("MarcTamany", "Tama\xC3\xB1o", "Altura", "EAltura", EAltura, "Anchura", "EAnchura", EAnchura);
    auto* frames = new QWidget(Panell);
    auto* h = new QHBoxLayout(frames);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(MarcPosicio);
    h->addWidget(MarcTamany);
    AddRow(nullptr, frames);
    LAnclatge = NewLabel("Anclaje del Campo", "LAnclatge");
    ComboAnclatge = Combo(Panell, "ComboAnclatge", {"Izquierda", "Derecha"});
    AddRow(LAnclatge, ComboAnclatge);
    LFuenteA = NewLabel("Fuente Modo Texto", "LFuenteA");
    ComboPaso = Combo(Panell, "ComboPaso", {"20", "17", "15", "12", "10", "6", "5"});
    AddRow(LFuenteA, ComboPaso);
    // Texts given to NewLabel and Combo pass through ToQString and carry one byte per accented
    // letter, while the captions of frame are UTF-8 with two. Moving a literal from one kind of
    // call to the other would garble it.
    LRotacion = NewLabel("Rotaci\xF3n", "LRotacion");
    ComboRotacion = Combo(Panell, "ComboRotacion", {"0\xB0", "90\xB0", "180\xB0", "270\xB0"});
    AddRow(LRotacion, ComboRotacion);
    LCoordExp = NewLabel("Anchura al Exportar", "LCoordExp");
    CoordExp = Edit(Panell, "CoordExp");
    AddRow(LCoordExp, CoordExp);
    LExportTitol = NewLabel("T\xEDtulo al Exportar", "LExportTitol");
    EditExportTitol = Edit(Panell, "EditExportTitol");
    AddRow(LExportTitol, EditExportTitol);
    LimprimirCuando = NewLabel("Listar cuando se cumpla la condici\xF3n", "LimprimirCuando");
    ECondicion = Edit(Panell, "ECondicion");
    AddRow(LimprimirCuando, ECondicion);
    // Reaches the widgets that exist by now; derived constructors repeat the call for theirs.
    // Installing the same filter again replaces the earlier entry, so a key is still handled once.
    for (QWidget* w : Panell->findChildren<QWidget*>()) w->installEventFilter(this);
    ECondicion->installEventFilter(this);
    // The memo and the hint edit belong to a derived class and are recognised by object name, so
    // renaming them would switch F3 off. Using this as context ends the connection with the
    // dialog.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        ZQ7BotoF3->setEnabled(Now && (Now == ECondicion || Now->objectName() == "MemoText" ||
                                      Now->objectName() == "EHintPreviewExp"));
    });
    connect(ComboRotacion, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // The typed values go into data_ before RotationChanged works on it, and LoadPosition then
        // shows the result. Without the first step LoadPosition would overwrite what the user had
        // just typed with older data.
        StorePosition();
        RotationChanged(data_, static_cast<TAnglesRotacionEtiqueta>(std::clamp(Index, 0, 3)));
        LoadPosition();
    });
    // Alone: the text-element fields stay hidden until a dialog shows them.
    SetRowShown(Grid, CoordExp, false);
    SetRowShown(Grid, EditExportTitol, false);
    LoadPosition();
}

void TFPropietatsPosicio::LoadPosition() {
    // Setting the index would otherwise fire the rotation handler, which stores from edits that
    // are only partly loaded and then calls this method again.
    const QSignalBlocker block(ComboRotacion);
    auto put = [](QLineEdit* e, const TPositionEdit& d) {
        e->setText(Q(d.Text));
        e->setEnabled(d.Enabled);
    };
    put(EVertical, data_.EVertical);
    put(EHorizontal, data_.EHorizontal);
    put(EAltura, data_.EHeight);
    put(EAnchura, data_.EWidth);
    // Whatever is not taLeft shows as the second entry, the counterpart of the mapping in
    // StorePosition.
    ComboAnclatge->setCurrentIndex(data_.Anclatge == taLeft ? 0 : 1);
    ComboRotacion->setCurrentIndex(data_.Rotacion);
    ECondicion->setText(Q(data_.ECondicion));
}

void TFPropietatsPosicio::StorePosition() {
    data_.EVertical.Text = FromQString(EVertical->text());
    data_.EHorizontal.Text = FromQString(EHorizontal->text());
    data_.EHeight.Text = FromQString(EAltura->text());
    data_.EWidth.Text = FromQString(EAnchura->text());
    // The enabled state of both sizes is written back together with their text; that of the two
    // coordinates is left as it was in data_.
    data_.EHeight.Enabled = EAltura->isEnabled();
    data_.EWidth.Enabled = EAnchura->isEnabled();
    data_.Anclatge = ComboAnclatge->currentIndex() == 1 ? static_cast<TAnclatge>(1) : taLeft;
    // A combo with no selection reports -1, which the clamp turns into the first rotation.
    data_.Rotacion = static_cast<TAnglesRotacionEtiqueta>(std::clamp(ComboRotacion->currentIndex(), 0, 3));
    data_.ECondicion = FromQString(ECondicion->text());
}

void TFPropietatsPosicio::FocusRefused() {
    // The refused field is recognised by address, so FocusedEdit has to point into this dialog's
    // own data_. Null, or a pointer into another object, leaves the focus alone.
    const TPositionEdit* f = data_.FocusedEdit;
    QLineEdit* e = f == &data_.EVertical ? EVertical : f == &data_.EHorizontal ? EHorizontal
                   : f == &data_.EHeight ? EAltura : f == &data_.EWidth ? EAnchura : nullptr;
    if (e) {
        e->setFocus();
        e->selectAll();
    }
}

// Stores the widgets and lets the element judge the data; the answer says whether the dialog may
// close. ModalResult must be set before the call, since it is how the element receives the choice
// between OK and apply.
bool TFPropietatsPosicio::Close(int Result) {
    Store();
    data_.ModalResult = Result;
    // Without an element there is nobody to refuse, so the values are just stored and closing is
    // allowed.
    if (!Element) return true;
    // Cleared first, so a field named by an earlier refusal cannot be taken for one of this round.
    data_.FocusedEdit = nullptr;
    bool canClose = true;
    try {
        Element->PositionDialogClosed(&data_, canClose);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("Error"), Q(e.what()));
        return false;
    }
    // A refusal that names a field puts the user there with the typed text intact. An apply
    // answered with no closing and no field reloads instead, to show the values as the element
    // left them.
    if (!canClose && data_.FocusedEdit) FocusRefused();
    else if (!canClose && Result == TPositionDialog::mrApplyChanges) Load();
    return canClose;
}

void TFPropietatsPosicio::OkClicked() {
    // The secondary dialog's OK gives its values back and never applies.
    if (Close(TPositionDialog::mrOk)) accept();
}

void TFPropietatsPosicio::ApplyClicked() {
    // The secondary dialog's apply is handled by the dialog that opened it, which owns the
    // element; Close here would merely store.
    if (OnApply) return OnApply();
    Close(TPositionDialog::mrApplyChanges);
}

// Opens a second position dialog on a copy of the position data, so cancelling it discards its
// edits unless they were applied before. OK and apply bring the values back through giveBack.
void TFPropietatsPosicio::PositionClicked() {
    // Barcodes, images and drawings keep their own rules for the sizes.
    auto* text = dynamic_cast<TTextPropertyDialog*>(&data_);
    Store();
    TPositionDialog second;
    second.EVertical = data_.EVertical;
    second.EHorizontal = data_.EHorizontal;
    second.EHeight = data_.EHeight;
    second.EWidth = data_.EWidth;
    second.Anclatge = data_.Anclatge;
    second.Rotacion = data_.Rotacion;
    second.ECondicion = data_.ECondicion;
    const bool turned = data_.Rotacion == re90 || data_.Rotacion == re270;
    // True for formulas and labels, false for plain dkText and for data that is not a text at all.
    const bool textKind = text && text->Kind != TTextPropertyDialog::dkText;
    if (text) {
        // For a formula or label one size can be edited, depending on the turn: at 90 degrees the
        // height is enabled and the width is not, at 0 or 180 the reverse. A dkText has both
        // enabled; other elements keep the flags copied above.
        second.EHeight.Enabled = !textKind || turned;
        second.EWidth.Enabled = !textKind || !turned;
        // While this is set, Load stops after the position and export fields, so a reload
        // following an apply does not overwrite the font, colour or expression being edited in the
        // main dialog.
        text->PositionOnly = true;
    }
    // Declared after second, which it refers to, and so destroyed before it.
    TFPropietatsPosicio dialog(second, this);
    dialog.setObjectName("FPropietatsPosicioSecundari");
    SetRowEnabled(dialog.Grid, dialog.ComboAnclatge, textKind);
    SetRowEnabled(dialog.Grid, dialog.ComboPaso, textKind);
    dialog.ComboPaso->setCurrentIndex(ComboPaso->currentIndex());
    SetRowShown(dialog.Grid, dialog.ComboRotacion, textKind);
    SetRowShown(dialog.Grid, dialog.CoordExp, text && text->Kind == TTextPropertyDialog::dkFormula);
    dialog.CoordExp->setText(CoordExp->text());
    dialog.InfCompl->hide();
    dialog.AplicaCanvis->show();
    auto giveBack = [&] {
        // The secondary widgets are stored into second first; the copies below read from there.
        dialog.StorePosition();
        data_.EVertical.Text = second.EVertical.Text;
        data_.EHorizontal.Text = second.EHorizontal.Text;
        data_.EHeight.Text = second.EHeight.Text;
        // A width that could not be edited is not brought back, and the same holds for a disabled
        // anchor, pitch or hidden rotation below: the main dialog keeps its own values for them.
        if (second.EWidth.Enabled) data_.EWidth.Text = second.EWidth.Text;
        if (dialog.ComboAnclatge->isEnabled()) data_.Anclatge = second.Anclatge;
        // After exec the dialog is hidden and isVisible() would be false for its children;
        // isVisibleTo asks whether the combo was hidden on its own account.
        if (dialog.ComboRotacion->isVisibleTo(&dialog)) data_.Rotacion = second.Rotacion;
        data_.ECondicion = second.ECondicion;
        LoadPosition();
        if (dialog.ComboPaso->isEnabled()) ComboPaso->setCurrentIndex(dialog.ComboPaso->currentIndex());
        if (dialog.CoordExp->isVisibleTo(&dialog)) CoordExp->setText(dialog.CoordExp->text());
    };
    // Its Apply applies to the element and refills the position fields only.
    dialog.OnApply = [&] {
        giveBack();
        // The main dialog applies with its own element. When that answers false, data_ may have
        // been refilled, so the position is copied to second and shown again there.
        if (!Close(TPositionDialog::mrApplyChanges)) {
            // The refilled position goes back into the secondary dialog.
            second.EVertical.Text = data_.EVertical.Text;
            second.EHorizontal.Text = data_.EHorizontal.Text;
            second.EHeight.Text = data_.EHeight.Text;
            second.EWidth.Text = data_.EWidth.Text;
            second.ECondicion = data_.ECondicion;
            dialog.LoadPosition();
        }
    };
    if (PropertyDialogShown) QTimer::singleShot(0, &dialog, [&dialog] { PropertyDialogShown(dialog); });
    // On cancel nothing is copied, but values already applied from the secondary dialog stay in
    // data_.
    if (dialog.exec() == QDialog::Accepted) giveBack();
}

void TFPropietatsPosicio::SearchKey() {
    // F3 in the condition (and in a formula's preview hint): the picker.
    QWidget* edit = focusWidget();
    // Both accepted widgets are line edits, which the static cast further down depends on.
    if (edit != ECondicion && (!edit || edit->objectName() != "EHintPreviewExp")) return;
    // The picker takes the evaluator by reference, so a missing one has to stop here, with a
    // message.
    if (!data_.Avaluador) {
        QMessageBox::information(this, QStringLiteral("Informe"),
                                 QStringLiteral("El elemento no est\u00e1 en un informe: no hay campos que elegir."));
        return;
    }
    const std::string chosen =
        PickExpressionField(*data_.Avaluador, FromQString(static_cast<QLineEdit*>(edit)->text()), true, this);
    InsertPickedText(edit, chosen);
}

// ---------------------------------------------------------------------------
// TFPropGenTexte

TFPropGenTexte::TFPropGenTexte(TTextPropertyDialog& Data, QWidget* Parent)
    : TFPropietatsPosicio(Data, Parent), text_(Data) {
    setObjectName("FPropGenTexte");
    Titol->setText(QStringLiteral("Propiedades del Texto"));
    MarcFuente = new QGroupBox(QStringLiteral("Fuente General"), Panell);
    MarcFuente->setObjectName("MarcFuente");
    auto* fg = new QGridLayout(MarcFuente);
    Fuente = new QButtonGroup(this);
    const char* names[] = {"Normal", "Comprimida", "MicroComprimida", "Otra"};
    const char* samples[] = {"Arial 9", "AbadiMT 10", "Arial Narrow 7", ""};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(names[i]), MarcFuente);
        r->setObjectName(QStringLiteral("Fuente") + QString::number(i));
        // The button's id is the value stored in text_.Fuente, so the order of the names is part
        // of the data's meaning.
        Fuente->addButton(r, i);
        fg->addWidget(r, i, 0);
        auto* sample = new QLabel(QString::fromLatin1(samples[i]), MarcFuente);
        fg->addWidget(sample, i, 1);
        // The last choice has no fixed sample: its label becomes DescFontO, where SetChosenFont
        // writes the name and size.
        if (i == 3) {
            DescFontO = sample;
            DescFontO->setObjectName("DescFontO");
        }
    }
    BFuente = new QPushButton(QStringLiteral("Seleccionar"), MarcFuente);
    BFuente->setObjectName("BFuente");
    BFuente->setAutoDefault(false);
    fg->addWidget(BFuente, 3, 2);
    TPVPanel = new QWidget(MarcFuente);
    TPVPanel->setObjectName("TPVPanel");
    auto* tpv = new QHBoxLayout(TPVPanel);
    TPVExpandido = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(i ? QStringLiteral("Expandida") : QStringLiteral("Normal"), TPVPanel);
        TPVExpandido->addButton(r, i);
        tpv->addWidget(r);
    }
    TPVRojo = new QCheckBox(QStringLiteral(" Rojo"), TPVPanel);
    TPVSubrayado = new QCheckBox(QStringLiteral(" Subrayado"), TPVPanel);
    tpv->addWidget(TPVRojo);
    tpv->addWidget(TPVSubrayado);
    fg->addWidget(TPVPanel, 4, 0, 1, 3);
    AddRow(nullptr, MarcFuente);
    LAlineacion = NewLabel("Alineaci\xF3n", "LAlineacion");
    ComboAlineacion = Combo(Panell, "ComboAlineacion",
                            {PropertyText(nullptr, 40040), PropertyText(nullptr, 40041), PropertyText(nullptr, 40095),
                             PropertyText(nullptr, 40089)});
    AddRow(LAlineacion, ComboAlineacion);
    auto* back = new QWidget(Panell);
    auto* bh = new QHBoxLayout(back);
    bh->setContentsMargins(0, 0, 0, 0);
    CheckFondo = new QCheckBox(QStringLiteral(" Fondo"), back);
    CheckFondo->setObjectName("CheckFondo");
    BColorFondo = new QPushButton(QStringLiteral("C&olor"), back);
    BColorFondo->setObjectName("BColorFondo");
    BColorFondo->setAutoDefault(false);
    Shape1 = new QLabel(back);
    Shape1->setObjectName("Shape1");
    Shape1->setFixedSize(24, 18);
    Shape1->setAutoFillBackground(true);
    CheckRecortar = new QCheckBox(QStringLiteral("Recortar Texto"), back);
    CheckRecortar->setObjectName("CheckRecortar");
    for (QWidget* w : std::initializer_list<QWidget*>{CheckFondo, BColorFondo, Shape1, CheckRecortar}) bh->addWidget(w);
    bh->addStretch();
    AddRow(nullptr, back);
    // The rows of the base below the font's.
    for (QWidget* w : Panell->findChildren<QWidget*>()) w->installEventFilter(this);
    // A first setting from the data; Load repeats it, as the value can differ by then.
    TPVPanel->setVisible(text_.TPVVisible);

    // idClicked comes from user clicks and not from setChecked, so Load can check a button without
    // running this. The current pitch goes in with the choice, and FontChoiceChanged may leave
    // another in text_.Pas.
    connect(Fuente, &QButtonGroup::idClicked, this, [this](int Id) {
        text_.Fuente = Id;
        text_.Pas = ComboPaso->currentIndex();
        FontChoiceChanged(text_);
        ComboPaso->setCurrentIndex(text_.Pas);
    });
    connect(BFuente, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, ToQFont(font_), this);
        if (!ok) return;
        TListingFont chosen;
        // Starting from the current font keeps whatever FromQFont does not set; it writes the
        // name, size and style.
        chosen.Assign(&font_);
        FromQFont(f, chosen);
        SetChosenFont(chosen);
        // Checking the button from code sends no idClicked, so FontChoiceChanged does not run and
        // the font just picked stands.
        Fuente->button(fcOtra)->setChecked(true);
    });
    auto pickColour = [this] {
        const QColor c = QColorDialog::getColor(ToQColor(static_cast<TColor>(static_cast<uint32_t>(colour_))), this);
        // Red goes in the lowest byte: red 0x00, green 0x75 and blue 0xEA give 0xEA7500. A
        // cancelled colour dialog returns an invalid colour and changes nothing.
        if (c.isValid()) SetChosenColour(c.red() | (c.green() << 8) | (c.blue() << 16));
    };
    connect(BColorFondo, &QPushButton::clicked, this, pickColour);
    connect(CheckFondo, &QCheckBox::toggled, this, [this](bool On) {
        BColorFondo->setEnabled(On);
        Shape1->setVisible(On);
    });
    connect(ComboAlineacion, &QComboBox::currentIndexChanged, this, [this](int Index) { text_.ChosenAlignment = Index; });
}

// font_ is the dialog's working copy; text_ receives it in Store, so cancelling leaves the data's
// font as it was.
void TFPropGenTexte::SetChosenFont(const TListingFont& Font) {
    font_.Assign(&Font);
    DescFontO->setText(Q(Font.Name + " " + IntToStr(Font.Size())));
}

void TFPropGenTexte::SetChosenColour(int Colour) {
    colour_ = Colour;
    QPalette p = Shape1->palette();
    p.setColor(QPalette::Window, ToQColor(static_cast<TColor>(static_cast<uint32_t>(Colour))));
    Shape1->setPalette(p);
}

void TFPropGenTexte::SetChosenAlignment(int Alignment) {
    text_.ChosenAlignment = Alignment;
    // The clamp keeps the combo on one of its four entries. If the index changes, the combo's
    // handler writes the new index over the value assigned above.
    ComboAlineacion->setCurrentIndex(std::clamp(Alignment, 0, 3));
}

void TFPropGenTexte::HidePositionFrames() {
    // Both frames share one container, so one hide covers them. The edits inside live on and keep
    // their texts, which Store still reads and PositionClicked updates.
    MarcPosicio->parentWidget()->hide();
    InfCompl->show();
    AplicaCanvis->show();
}

// Fills the widgets from text_, the base's position first. Export fields come before the
// PositionOnly exit because the secondary dialog can change the export width.
void TFPropGenTexte::Load() {
    LoadPosition();
    SetRowShown(Grid, CoordExp, text_.ExportVisible);
    SetRowShown(Grid, EditExportTitol, text_.ExportVisible);
    CoordExp->setText(Q(text_.ExportWidth));
    EditExportTitol->setText(Q(text_.ExportTitle));
    if (text_.PositionOnly) return;
    CheckRecortar->setChecked(text_.CheckRecortar);
    SetChosenFont(text_.ChosenFont);
    // button() gives null for an id the group does not have; the selection then stays as it was.
    if (QAbstractButton* b = Fuente->button(text_.Fuente)) b->setChecked(true);
    TPVPanel->setVisible(text_.TPVVisible);
    if (QAbstractButton* b = TPVExpandido->button(text_.TPVExpandido)) b->setChecked(true);
    TPVRojo->setChecked(text_.TPVRojo);
    TPVSubrayado->setChecked(text_.TPVSubrayado);
    SetChosenColour(text_.ChosenColour);
    CheckFondo->setChecked(text_.CheckFondo);
    // toggled fires on a change alone, so when the box already had the loaded state its handler
    // would not set these two.
    BColorFondo->setEnabled(text_.CheckFondo);
    Shape1->setVisible(text_.CheckFondo);
    SetChosenAlignment(text_.ChosenAlignment);
    ComboPaso->setCurrentIndex(std::clamp(text_.Pas, 0, 6));
}

void TFPropGenTexte::Store() {
    StorePosition();
    text_.ExportWidth = FromQString(CoordExp->text());
    text_.ExportTitle = FromQString(EditExportTitol->text());
    text_.CheckRecortar = CheckRecortar->isChecked();
    text_.ChosenFont.Assign(&font_);
    // checkedId() is -1 when nothing is checked, stored as 0, the first choice.
    text_.Fuente = std::max(0, Fuente->checkedId());
    text_.TPVExpandido = std::max(0, TPVExpandido->checkedId());
    text_.TPVRojo = TPVRojo->isChecked();
    text_.TPVSubrayado = TPVSubrayado->isChecked();
    text_.ChosenColour = colour_;
    text_.CheckFondo = CheckFondo->isChecked();
    text_.ChosenAlignment = ComboAlineacion->currentIndex();
    text_.Pas = ComboPaso->currentIndex();
}

// ---------------------------------------------------------------------------
// TFPropFormula

TFPropFormula::TFPropFormula(TFormulaPropertyDialog& Data, QWidget* Parent)
    : TFPropGenTexte(Data, Parent), formula_(Data) {
    setObjectName("FPropFormula");
    Titol->setText(QStringLiteral("Propiedades del Texto Variable"));
    // The formula's own fields go first.
    auto* top = new QWidget(Panell);
    auto* g = new QGridLayout(top);
    g->setContentsMargins(0, 0, 0, 0);
    MemoText = new QPlainTextEdit(top);
    MemoText->setObjectName("MemoText");
    MemoText->setFixedHeight(52);
    ComboExpressio = Combo(top, "ComboExpressio", FormulaKindItems(nullptr));
    BoxLongitud = Combo(top, "BoxLongitud", FormulaLengthItems(nullptr), true);
    BoxDecimals = Combo(top, "BoxDecimals", FormulaDecimalsItems(nullptr), true);
    LSuma = new QLabel(QStringLiteral("Suma"), top);
    LSuma->setObjectName("LSuma");
    ComboTipus = Combo(top, "ComboTipus", {});
    MemoInicial = Edit(top, "MemoInicial");
    EditIden = Edit(top, "EditIden");
    CheckMilers = new QCheckBox(QStringLiteral("Separador de Miles"), top);
    CheckMilers->setObjectName("CheckMilers");
    CheckNuls = new QCheckBox(QStringLiteral("Imprimir 0"), top);
    CheckNuls->setObjectName("CheckNuls");
    CheckRepetits = new QCheckBox(QStringLiteral("Imprimir Valores Repetidos"), top);
    CheckRepetits->setObjectName("CheckRepetits");
    CheckPregUsu = new QCheckBox(QStringLiteral("Preguntar Valor al Visualizar"), top);
    CheckPregUsu->setObjectName("CheckPregUsu");
    EHintPreviewExp = Edit(top, "EHintPreviewExp");
    int r = 0;
    // Puts a label in column 0 and the widget across the other three, then steps r. The optional L
    // passes in a label kept as a member, as LSuma is, because it is enabled and disabled later.
    auto row = [&](const char* Label, QWidget* W, QLabel* L = nullptr) {
        g->addWidget(L ? L : new QLabel(QString::fromUtf8(Label), top), r, 0);
        g->addWidget(W, r++, 1, 1, 3);
    };
    row("Expresi\xC3\xB3n", MemoText);
    row("Tipo Campo", ComboExpressio);
    g->addWidget(new QLabel(QStringLiteral("Longitud"), top), r, 0);
    g->addWidget(BoxLongitud, r, 1);
    g->addWidget(new QLabel(QStringLiteral("Decimales"), top), r, 2);
    g->addWidget(BoxDecimals, r++, 3);
    row("", ComboTipus, LSuma);
    row("Valor Inicial", MemoInicial);
    row("Identificador", EditIden);
    g->addWidget(CheckMilers, r, 0, 1, 2);
    g->addWidget(CheckNuls, r++, 2, 1, 2);
    g->addWidget(CheckRepetits, r, 0, 1, 2);
    g->addWidget(CheckPregUsu, r++, 2, 1, 2);
    Grid->addWidget(top, row_++, 0, 1, 3);
    // The hint link is not edited here.
    EHintPreviewExp->hide();
    // The formula's fields stand beside the position's and are walked first.
    Grid->removeWidget(top);
    // removeWidget takes top out of its cell but leaves it a child of Panell. Column 3 lies to the
    // right of the three columns AddRow uses, and the row span covers the rows added so far.
    Grid->addWidget(top, 0, 3, row_, 3, Qt::AlignTop);
    int rank = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{MemoText, ComboExpressio, BoxLongitud, BoxDecimals, ComboTipus,
                                                      MemoInicial, EditIden, CheckMilers, CheckNuls, CheckRepetits,
                                                      CheckPregUsu})
        w->setProperty("walk", rank++);
    // These widgets were made after the base constructors installed their filters; without this,
    // Enter and Backspace would not walk through them.
    for (QWidget* w : top->findChildren<QWidget*>()) w->installEventFilter(this);
    HidePositionFrames();
    // The container holds the background box, its colour button and swatch, and the clipping box,
    // so the whole row goes. Load and Store still carry their values through.
    CheckFondo->parentWidget()->hide();

    connect(ComboExpressio, &QComboBox::currentIndexChanged, this, [this] { ComboExpressioChange(); });
    connect(CheckPregUsu, &QCheckBox::toggled, this, [this](bool On) {
        // Ticking or unticking the question both empty the identifier; it can be typed only while
        // the box is off.
        EditIden->clear();
        EditIden->setEnabled(!On);
    });
}

// Passes the current contents of the widgets to FormulaKindChanged and shows what it leaves in
// formula_. Everything it may read has to be stored first, and the values come back afterwards
// because it can rewrite length, decimals, export width and width.
void TFPropFormula::ComboExpressioChange() {
    formula_.ExpressionKind = ComboExpressio->currentIndex();
    formula_.Longitud = FromQString(BoxLongitud->currentText());
    formula_.Decimals = FromQString(BoxDecimals->currentText());
    formula_.ExportWidth = FromQString(CoordExp->text());
    formula_.EWidth.Text = FromQString(EAnchura->text());
    formula_.Milers = CheckMilers->isChecked();
    bool length = true, decimals = true;
    FormulaKindChanged(formula_, length, decimals, nullptr);
    BoxLongitud->setEnabled(length);
    BoxDecimals->setEnabled(decimals);
    BoxLongitud->setCurrentText(Q(formula_.Longitud));
    BoxDecimals->setCurrentText(Q(formula_.Decimals));
    // Thousands separator and printing of zeros follow the decimals flag; the sum needs SumEnabled
    // as well.
    CheckMilers->setEnabled(decimals);
    CheckNuls->setEnabled(decimals);
    LSuma->setEnabled(decimals && formula_.SumEnabled);
    ComboTipus->setEnabled(decimals && formula_.SumEnabled);
    CoordExp->setText(Q(formula_.ExportWidth));
    EAnchura->setText(Q(formula_.EWidth.Text));
}

void TFPropFormula::Load() {
    TFPropGenTexte::Load();
    if (formula_.PositionOnly) return;
    // Selecting the kind would otherwise run ComboExpressioChange at once and write the not yet
    // loaded length and decimals of the widgets over those in formula_.
    const QSignalBlocker block(ComboExpressio);
    MemoText->setPlainText(Q(formula_.Expression));
    ComboExpressio->setCurrentIndex(formula_.ExpressionKind);
    BoxLongitud->setCurrentText(Q(formula_.Longitud));
    BoxDecimals->setCurrentText(Q(formula_.Decimals));
    ComboTipus->clear();
    for (const std::string& s : formula_.SumItems) ComboTipus->addItem(Q(s));
    ComboTipus->setCurrentIndex(formula_.SumIndex);
    MemoInicial->setText(Q(formula_.Inicial));
    // Must come before the identifier: a change of this box clears EditIden, and in the other
    // order the loaded text would be lost.
    CheckPregUsu->setChecked(formula_.PregUsu);
    EditIden->setText(Q(formula_.Identificador));
    EditIden->setEnabled(!formula_.PregUsu);
    CheckMilers->setChecked(formula_.Milers);
    CheckNuls->setChecked(formula_.Nuls);
    CheckRepetits->setChecked(formula_.Repetits);
    EHintPreviewExp->setText(Q(formula_.HintPreview));
    // FormulaKindChanged works on formula_ and can alter SumEnabled. The loaded value is kept
    // aside and restored, and the sum ends up enabled only when both the kind and that value allow
    // it.
    const bool sum = formula_.SumEnabled;
    // Called by hand because the signal was blocked, and placed last because it reads the widgets
    // filled above.
    ComboExpressioChange();
    formula_.SumEnabled = sum;
    LSuma->setEnabled(ComboTipus->isEnabled() && sum);
    ComboTipus->setEnabled(ComboTipus->isEnabled() && sum);
}

void TFPropFormula::Store() {
    TFPropGenTexte::Store();
    formula_.Expression = FromQString(MemoText->toPlainText());
    formula_.ExpressionKind = ComboExpressio->currentIndex();
    formula_.Longitud = FromQString(BoxLongitud->currentText());
    formula_.Decimals = FromQString(BoxDecimals->currentText());
    // An empty sum list has index -1, stored as 0.
    formula_.SumIndex = std::max(0, ComboTipus->currentIndex());
    formula_.Inicial = FromQString(MemoInicial->text());
    formula_.Identificador = FromQString(EditIden->text());
    formula_.Milers = CheckMilers->isChecked();
    formula_.Nuls = CheckNuls->isChecked();
    formula_.Repetits = CheckRepetits->isChecked();
    formula_.PregUsu = CheckPregUsu->isChecked();
    formula_.HintPreview = FromQString(EHintPreviewExp->text());
}

void TFPropFormula::OkClicked() {
    // Without an expression OK applies and the dialog stays.
    if (Trim(FromQString(MemoText->toPlainText())).empty()) {
        // The answer is ignored: with a blank expression the dialog stays open whether or not the
        // element accepts the data.
        Close(TPositionDialog::mrApplyChanges);
        return;
    }
    TFPropGenTexte::OkClicked();
}

void TFPropFormula::SearchKey() {
    // The condition and the hint are searched by the base; a missing evaluator is sent there too,
    // for its message.
    if (focusWidget() != MemoText) return TFPropGenTexte::SearchKey();
    if (!data_.Avaluador) return TFPropGenTexte::SearchKey();
    // A field picked at the start of the expression sets the formula up for it.
    Store();
    // The caret is taken before the picker opens and the memo is refilled; ApplyPickedField needs
    // to know where the picked field belongs.
    const int caret = MemoText->textCursor().position();
    const std::string chosen = PickFormulaField(*data_.Avaluador, formula_.Expression, this);
    MemoText->setFocus();
    // Leaving the picker changes no text: Store has run, but formula_ holds just what the widgets
    // show.
    if (Trim(chosen).empty()) return;
    const int after =
        ApplyPickedField(formula_, chosen, caret, data_.Element ? data_.Element->FitxerIdioma() : nullptr);
    Load();
    QTextCursor c = MemoText->textCursor();
    // setPlainText in Load puts the caret at the start, so it is set again to the place
    // ApplyPickedField returned. The limit matters because a position beyond the text is ignored
    // by QTextCursor.
    c.setPosition(std::min(after, static_cast<int>(MemoText->toPlainText().size())));
    MemoText->setTextCursor(c);
}

// ---------------------------------------------------------------------------
// TFPropEtiquetas

TFPropEtiquetas::TFPropEtiquetas(TLabelPropertyDialog& Data, QWidget* Parent)
    : TFPropGenTexte(Data, Parent), label_(Data) {
    setObjectName("FPropEtiquetas");
    Titol->setText(QStringLiteral("Propiedades del Texto Fijo"));
    auto* box = new QGroupBox(QStringLiteral("Idiomas"), Panell);
    box->setObjectName("GridIdiomes");
    auto* g = new QGridLayout(box);
    for (int i = 0; i < 6; ++i) {
        Codes[static_cast<size_t>(i)] = new QLabel(box);
        Codes[static_cast<size_t>(i)]->setFixedWidth(30);
        // Names count from 1 and ranks from 0: the first edit is TexteID1 with rank 0, the last
        // TexteID6 with rank 5, so the walk begins with the languages.
        Texts[static_cast<size_t>(i)] = Edit(box, ("TexteID" + std::to_string(i + 1)).c_str());
        g->addWidget(Codes[static_cast<size_t>(i)], i, 0);
        g->addWidget(Texts[static_cast<size_t>(i)], i, 1);
        Texts[static_cast<size_t>(i)]->installEventFilter(this);
        Texts[static_cast<size_t>(i)]->setProperty("walk", i);
    }
    Grid->addWidget(box, 0, 3, row_, 3, Qt::AlignTop);
    HidePositionFrames();
    CheckFondo->parentWidget()->hide();
}

// Blanks alone do not count. isVisible() is true only with the dialog on screen, so the question
// makes sense while it is open, as in OkClicked.
bool TFPropEtiquetas::AnyTextEntered() const {
    for (QLineEdit* e : Texts)
        if (e->isVisible() && !e->text().trimmed().isEmpty()) return true;
    return false;
}

void TFPropEtiquetas::Load() {
    TFPropGenTexte::Load();
    if (label_.PositionOnly) return;
    for (size_t i = 0; i < 6; ++i) {
        // One row appears for each code, at most six: with three codes rows 0 to 2 show and the
        // rest are hidden. The texts are read for all six, so label_.Texts must have that many.
        const bool shown = i < label_.Codes.size();
        Codes[i]->setVisible(shown);
        Texts[i]->setVisible(shown);
        if (shown) Codes[i]->setText(Q(label_.Codes[i]));
        Texts[i]->setText(Q(label_.Texts[i]));
    }
}

void TFPropEtiquetas::Store() {
    TFPropGenTexte::Store();
    // Languages without a row are stored empty, whatever text their hidden edit holds. isVisibleTo
    // keeps the answer right even when the dialog itself is not on screen.
    for (size_t i = 0; i < 6; ++i) label_.Texts[i] = Texts[i]->isVisibleTo(this) ? FromQString(Texts[i]->text()) : "";
}

void TFPropEtiquetas::OkClicked() {
    if (!AnyTextEntered()) {
        // Nothing to store: the texts are walked from the first.
        BotoINIClick();
        return;
    }
    TFPropGenTexte::OkClicked();
}

// ---------------------------------------------------------------------------

void RunTextPropertyDialog(TNouCustomEdit& Element, TTextPropertyDialog& Data) {
    // Installed on first use and left in place afterwards; a measuring function set earlier by
    // someone else is respected.
    if (!ListingTextWidth)
        ListingTextWidth = [](const TListingFont& F, const std::string& Text) {
            QFont f(Q(F.Name));
            // The height may carry either sign and its magnitude is taken as pixels: -12 and 12
            // both measure at 12, and 0 becomes 1, since Qt needs a positive size.
            f.setPixelSize(std::max(1, F.Height < 0 ? -F.Height : F.Height));
            return QFontMetrics(f).horizontalAdvance(Q(Text));
        };
    QWidget* parent = QApplication::activeWindow();
    std::unique_ptr<TFPropietatsPosicio> dialog;
    // The specific types are tried first; data that is neither formula nor label gets the general
    // text dialog. Kind must agree with the real type, because the test for emptiness below casts
    // by Kind without checking.
    if (auto* f = dynamic_cast<TFormulaPropertyDialog*>(&Data)) dialog = std::make_unique<TFPropFormula>(*f, parent);
    else if (auto* l = dynamic_cast<TLabelPropertyDialog*>(&Data)) dialog = std::make_unique<TFPropEtiquetas>(*l, parent);
    else dialog = std::make_unique<TFPropGenTexte>(Data, parent);
    // Has to be set before the dialog runs: with no element Close would accept OK and apply
    // nothing.
    dialog->Element = &Element;
    // All three classes created above derive from TFPropGenTexte, which makes this cast valid.
    static_cast<TFPropGenTexte*>(dialog.get())->Load();
    // With something to show OK has the focus; else the fields are walked.
    const bool empty = Data.Kind == TTextPropertyDialog::dkFormula
                           ? Trim(static_cast<TFormulaPropertyDialog&>(Data).Expression).empty()
                       : Data.Kind == TTextPropertyDialog::dkLabel
                           ? !static_cast<TLabelPropertyDialog&>(Data).AnyTextEntered()
                           : false;
    TFPropietatsPosicio* d = dialog.get();
    // A zero timer fires once exec's event loop is running, when the dialog is shown and can take
    // the focus. With d as context the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, d, [d, empty] {
        if (empty) d->BotoINIClick();
        else d->BAceptar->setFocus();
        if (PropertyDialogShown) PropertyDialogShown(*d);
    });
    // The result is not needed: what was accepted or applied has already reached the element
    // through Close.
    dialog->exec();
}
