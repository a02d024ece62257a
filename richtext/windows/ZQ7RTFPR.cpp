/*
 * Lets a user fill in the question fields of a document while the surrounding text stays fixed.
 * The constructor copies the document and its edit state, finds the islands that are question
 * fields and colours them; after that the event filter decides which keys may edit and which move
 * between fields. Field positions are not stored: Fields() works them out from the island id in
 * the text's format, so inserted text must carry that id. Check boxes change in the copied RTF
 * first and are then redrawn. FillRtfQuestionFields runs the dialog and hands the results back
 * only when it is accepted.
 */
#include "richtext/windows/ZQ7RTFPR.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/FieldMarks.h"
#include "richtext/windows/ZQ7RTFHY.h"

namespace {

QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// Whether a field's RTF is a merge field whose name ends in "?"; Width gets
// its declared width (the name's first four characters).
bool IsQuestionField(const std::string& raw, int* Width = nullptr) {
    // The raw text is just a piece of a document, so it is wrapped in a minimal RTF group before
    // parsing. RTF that does not parse is no question field.
    TRtfDocument d;
    if (!d.Parse("{\\rtf1 " + raw + "}")) return false;
    for (auto& f : RtfMergeFields(d.Root())) {
        const std::string name = Trim(f.Name());
        if (!name.empty() && name.back() == '?') {
            // A name starting with 0025 declares 25 characters; a negative number becomes 0. Width
            // is written only when a question field is found.
            if (Width) *Width = std::max(0, int(ValInt(name.substr(0, 4))));
            return true;
        }
    }
    return false;
}

// Shared by the field's text and the free space painted after it, so that both look like one box.
const QColor FieldBackground(183, 191, 242);
const QChar BoxEmpty(0x2610), BoxTicked(0x2612);

}  // namespace

// The viewer's document: the question fields' free width painted after their text.
class TQuestionEdit : public QTextEdit {
public:
    explicit TQuestionEdit(TZQ7RTFPRF* owner) : QTextEdit(owner), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        // The text is painted first, so the boxes and marks land on top of it. The painter opens
        // on the viewport because that is the widget a QTextEdit draws its text on.
        QTextEdit::paintEvent(e);
        QPainter p(viewport());
        owner_->PaintWidthBoxes(p);
    }

private:
    TZQ7RTFPRF* owner_;
};

// Works on copies of the document and the state, so cancelling has nothing to undo in the caller's
// data.
TZQ7RTFPRF::TZQ7RTFPRF(const QTextDocument& Document, const TRtfEditState& State, QWidget* parent)
    : QDialog(parent), state_(State) {
    setObjectName("ZQ7RTFPRF");
    setWindowTitle(Q(" Datos a Completar en el Documento"));
    resize(820, 640);
    auto* v = new QVBoxLayout(this);
    edit_ = new TQuestionEdit(this);
    edit_->setObjectName("EditorRTF");
    // The clone is a child of the editor and is deleted with it.
    edit_->setDocument(Document.clone(edit_));
    // The colouring and check box drawing below are edits as well; with undo on they would become
    // steps the user could take back.
    edit_->setUndoRedoEnabled(false);
    edit_->setAcceptRichText(false);
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    v->addWidget(edit_, 1);
    auto* foot = new QHBoxLayout;
    foot->setObjectName("PanellPeu");
    foot->addStretch();
    ok_ = new QPushButton(Q("OK"), this);
    ok_->setObjectName("BotoAceptar");
    cancel_ = new QPushButton(Q("SAL"), this);
    cancel_->setObjectName("BotoSalir");
    foot->addWidget(ok_);
    foot->addWidget(cancel_);
    v->addLayout(foot);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Question fields stand out; the others are plain text here.
    for (size_t i = 0; i < state_.Islands.size(); ++i) {
        int width = 0;
        if (state_.Islands[i].Field && IsQuestionField(state_.Islands[i].Raw, &width)) {
            questionIslands_.push_back(int(i + 1));
            widths_.push_back(width);
        }
    }
    QTextCursor c(edit_->document());
    for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int id = f.charFormat().property(RtfIslandProperty).toInt();
            const bool question = std::find(questionIslands_.begin(), questionIslands_.end(), id) != questionIslands_.end();
            if (id <= 0 || !state_.Islands[size_t(id - 1)].Field) continue;
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            QTextCharFormat cf;
            if (question) cf.setBackground(FieldBackground);
            else cf.clearBackground();
            c.mergeCharFormat(cf);
            if (!question) {
                // Merging a format can add properties but not remove them, so the background is
                // taken off by setting a whole format. Starting from the current one keeps the
                // font and the island id.
                QTextCharFormat plain = c.charFormat();
                plain.clearBackground();
                // Links in blue, underlined.
                if (!HyperlinkTarget(state_.Islands[size_t(id - 1)].Raw).empty()) {
                    plain.setForeground(QColor(Qt::blue));
                    plain.setFontUnderline(true);
                }
                c.setCharFormat(plain);
            }
        }
    // Drawing a box replaces text and shifts the positions after it, so it waits until the walk
    // over the fragments is finished.
    for (size_t i = 0; i < state_.Islands.size(); ++i)
        if (state_.Islands[i].Field && IsCheckBoxField(state_.Islands[i].Raw)) ShowCheckBox(int(i + 1));
    // Without tracking, Qt sends mouse moves only while a button is held, and the hand cursor
    // would not appear on hovering.
    edit_->viewport()->setMouseTracking(true);
    // Keys arrive at the editor but mouse and drop events at its viewport, so both need the
    // filter. The OK button has it for Backspace alone.
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
    ok_->installEventFilter(this);
}

// Walks the text in order, so the spans come sorted by position and their index is the field
// number used for moving and for answers. End is the position after the last character: runs of
// one island at 10..14 and 14..20 become the single span 10..20.
std::vector<TZQ7RTFPRF::Span> TZQ7RTFPRF::Fields() const {
    std::vector<Span> out;
    int lastId = 0;
    for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next()) {
        // Starting afresh in each block makes an island that covers two paragraphs count as two
        // fields.
        lastId = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int id = f.charFormat().property(RtfIslandProperty).toInt();
            if (std::find(questionIslands_.begin(), questionIslands_.end(), id) == questionIslands_.end()) {
                lastId = 0;
                continue;
            }
            // Runs of one field side by side are one field.
            if (id == lastId && !out.empty() && out.back().End == f.position()) out.back().End += f.length();
            else out.push_back({f.position(), f.position() + f.length()});
            lastId = id;
        }
    }
    return out;
}

int TZQ7RTFPRF::FieldCount() const { return int(Fields().size()); }

bool TZQ7RTFPRF::Inside(int Position, Span& Field, int& Index) const {
    const auto fields = Fields();
    for (size_t i = 0; i < fields.size(); ++i)
        if (Position >= fields[i].Start && Position <= fields[i].End) {
            Field = fields[i];
            Index = int(i);
            return true;
        }
    return false;
}

int TZQ7RTFPRF::CurrentField() const {
    Span s{};
    int i = -1;
    const QTextCursor c = edit_->textCursor();
    // The start of the selection is used because GoToField leaves the cursor itself at the field's
    // end.
    return Inside(c.selectionStart(), s, i) ? i : -1;
}

void TZQ7RTFPRF::GoToField(int Index) {
    const auto fields = Fields();
    if (Index < 0 || Index >= int(fields.size())) return;
    QTextCursor c(edit_->document());
    // The whole text is selected, so the first character typed replaces the old answer.
    c.setPosition(fields[size_t(Index)].Start);
    c.setPosition(fields[size_t(Index)].End, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->setFocus();
}

void TZQ7RTFPRF::Next() {
    // Outside a field the index is -1, so this goes to the first field. After the last one the
    // focus passes to the OK button.
    const int i = CurrentField();
    if (i + 1 < FieldCount()) GoToField(i + 1);
    else ok_->setFocus();
}

void TZQ7RTFPRF::Previous() {
    const int i = CurrentField();
    // In the first field, or outside one, nothing moves.
    if (i > 0) GoToField(i - 1);
}

std::vector<std::string> TZQ7RTFPRF::Answers() const {
    std::vector<std::string> out;
    // The plain text has one character for each document position, paragraph breaks included, so
    // spans can index it directly. Trimming on the right turns the blank kept in an emptied field
    // into an empty answer.
    const QString text = edit_->document()->toPlainText();
    for (const Span& s : Fields()) out.push_back(TrimRight(Utf8ToAnsi(text.mid(s.Start, s.End - s.Start).toStdString())));
    return out;
}

int TZQ7RTFPRF::IslandAt(const QPoint& Position) const {
    // Only a point on the text itself: the nearest character of one in the
    // white around the lines may be a box or a link.
    const QPointF inDocument(Position.x() + edit_->horizontalScrollBar()->value(),
                             Position.y() + edit_->verticalScrollBar()->value());
    // hitTest works in document coordinates, hence the scroll offsets added above, while
    // cursorForPosition takes the viewport point as it is.
    if (edit_->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit) < 0) return 0;
    QTextCursor c = edit_->cursorForPosition(Position);
    // The character under the point: the one after the cursor's place,
    // or before it at the end of a line.
    QRect r = edit_->cursorRect(c);
    QTextCursor next = c;
    next.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCursor prev = c;
    prev.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
    const QTextCursor& under = Position.x() >= r.x() ? next : prev;
    const int id = under.charFormat().property(RtfIslandProperty).toInt();
    // An unknown id or an island that is no field gives 0, so callers may use any positive result
    // minus 1 as an index without a further check.
    return id > 0 && size_t(id) <= state_.Islands.size() && state_.Islands[size_t(id - 1)].Field ? id : 0;
}

void TZQ7RTFPRF::ShowCheckBox(int Island) {
    // The RTF decides what is drawn, so a change of state must be written there before this call.
    // Island is a valid 1-based id.
    const bool ticked = CheckBoxTicked(state_.Islands[size_t(Island - 1)].Raw);
    QTextDocument* doc = edit_->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().property(RtfIslandProperty).toInt() != Island) continue;
            QTextCursor c(doc);
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            // Taking over the fragment's format keeps the island id on the new character; without
            // it the next click would not find the box.
            QTextCharFormat cf = f.charFormat();
            cf.clearBackground();
            c.insertText(QString(ticked ? BoxTicked : BoxEmpty), cf);
            // The insertion has changed the fragments being walked, so the loop ends here instead
            // of going on with the old iterator.
            return;
        }
}

// One value for each check box field, in the order of the islands list.
std::vector<bool> TZQ7RTFPRF::CheckBoxes() const {
    std::vector<bool> out;
    for (const TRtfIsland& i : state_.Islands)
        if (i.Field && IsCheckBoxField(i.Raw)) out.push_back(CheckBoxTicked(i.Raw));
    return out;
}

void TZQ7RTFPRF::PaintWidthBoxes(QPainter& Painter) const {
    const auto fields = Fields();
    const double dpi = edit_->logicalDpiX() > 0 ? edit_->logicalDpiX() : 96;
    QTextCursor c(edit_->document());
    for (size_t i = 0; i < fields.size(); ++i) {
        // The field's island: its declared width, 105 twips a character.
        c.setPosition(fields[i].Start);
        // One character has to be selected here, since charFormat() reads the character before the
        // position and that must be the field's first.
        c.setPosition(fields[i].Start + 1, QTextCursor::KeepAnchor);
        const int id = c.charFormat().property(RtfIslandProperty).toInt();
        const auto at = std::find(questionIslands_.begin(), questionIslands_.end(), id);
        if (at == questionIslands_.end()) continue;
        const int width = widths_[size_t(at - questionIslands_.begin())];
        c.setPosition(fields[i].Start);
        // cursorRect gives viewport coordinates, the same ones the painter uses, so scrolling
        // needs no correction.
        const QRect a = edit_->cursorRect(c);
        c.setPosition(fields[i].End);
        const QRect b = edit_->cursorRect(c);
        // The field's marks: before its text, and after its text or its box.
        PaintFieldMark(Painter, QRectF(a), a.x(), true);
        if (a.top() != b.top()) {   // a field over two lines has no box
            PaintFieldMark(Painter, QRectF(b), b.x(), false);
            continue;
        }
        // Twips become pixels at 1440 to the inch, and the text's own width is taken off. With
        // width 20 at 96 dpi the box is 20 x 105 x 96 / 1440 = 140 pixels; text of 60 leaves 80 to
        // fill. Text longer than the declared width gives a negative result, so nothing is filled
        // and the end mark follows the text.
        const int free = int(width * 105 * dpi / 1440 + 0.5) - (b.x() - a.x());
        if (free > 0) Painter.fillRect(QRect(b.x(), b.top(), free, b.height()), FieldBackground);
        PaintFieldMark(Painter, QRectF(b), b.x() + std::max(0, free), false);
    }
}

void TZQ7RTFPRF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The cursor in the first field, its text selected; without fields nowhere.
    if (FieldCount() > 0) GoToField(0);
    else edit_->setFocus();
}

// True swallows the event and false lets the watched widget handle it. Keys reach the editor's own
// handling only where false is returned, so a new shortcut has to be let through here.
bool TZQ7RTFPRF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ok_ && event->type() == QEvent::KeyPress) {
        // Steps back from the button into the last field, the reverse of what Next() does there.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && FieldCount() > 0) {
            GoToField(FieldCount() - 1);
            return true;
        }
        return false;
    }
    if (watched == edit_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // A hand over what a click acts on: check boxes and links.
            const int id = IslandAt(static_cast<QMouseEvent*>(event)->pos());
            const bool active = id > 0 && (IsCheckBoxField(state_.Islands[size_t(id - 1)].Raw) ||
                                           !HyperlinkTarget(state_.Islands[size_t(id - 1)].Raw).empty());
            edit_->viewport()->setCursor(active ? Qt::PointingHandCursor : Qt::IBeamCursor);
            // The move goes on to the editor, so selecting text by dragging still works.
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const int id = IslandAt(static_cast<QMouseEvent*>(event)->pos());
            if (id > 0) {
                std::string& raw = state_.Islands[size_t(id - 1)].Raw;
                if (IsCheckBoxField(raw)) {
                    // The RTF is flipped first because ShowCheckBox reads the new state from it.
                    raw = WithCheckBoxTicked(raw, !CheckBoxTicked(raw));
                    ShowCheckBox(id);
                    return true;
                }
                const std::string target = HyperlinkTarget(raw);
                if (!target.empty()) {
                    OpenDocumentLink(target, this);
                    return true;
                }
            }
            return false;
        }
        // Nothing may be dropped or pasted with the middle button.
        return event->type() == QEvent::Drop || event->type() == QEvent::DragEnter ||
               (event->type() == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton);
    }
    if (watched != edit_) return false;
    // Composed text comes without key presses and would get round the checks below, so it is not
    // let in.
    if (event->type() == QEvent::InputMethod) return true;
    if (event->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    // Other modifiers, such as the keypad's, are masked out so that they do not count in the
    // comparisons below.
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QTextCursor c = edit_->textCursor();
    Span field{};
    int index = -1;
    // The whole selection must lie in one field. One that runs past its end counts as outside, so
    // an edit cannot touch the fixed text.
    const bool inField = Inside(c.selectionStart(), field, index) && c.selectionEnd() <= field.End;
    const bool wholeSelected = inField && c.selectionStart() == field.Start && c.selectionEnd() == field.End &&
                               field.End > field.Start;
    switch (k->key()) {
        case Qt::Key_Escape: cancel_->click(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down: Next(); return true;
        // Tab is swallowed with modifiers as well, so it neither enters the text nor moves the
        // focus by itself.
        case Qt::Key_Tab: if (mods == Qt::NoModifier) Next(); return true;
        case Qt::Key_Backtab: Previous(); return true;
        case Qt::Key_Up: Previous(); return true;
        case Qt::Key_Right:
            // At the end of a field Right goes on to the next one; outside a field the key does
            // nothing. Left mirrors this at the start.
            if (inField && c.position() >= field.End && !c.hasSelection()) Next();
            else if (inField) edit_->moveCursor(QTextCursor::NextCharacter);
            return true;
        case Qt::Key_Left:
            if (inField && c.position() <= field.Start) Previous();
            else if (inField) edit_->moveCursor(QTextCursor::PreviousCharacter);
            return true;
        case Qt::Key_Home:
        case Qt::Key_End:
            if (inField) {
                // Home and End mean the ends of the field, not of the line. Setting a plain
                // position also drops the selection.
                c.setPosition(k->key() == Qt::Key_Home ? field.Start : field.End);
                edit_->setTextCursor(c);
            }
            return true;
        case Qt::Key_Backspace:
            // A fully selected field, as GoToField leaves it, is not erased by Backspace: the key
            // moves back a field. A partly selected one goes on to the deletion below.
            if (!inField || wholeSelected || (c.position() <= field.Start && !c.hasSelection())) {
                Previous();
                return true;
            }
            break;
        case Qt::Key_Delete:
            // At the field's end there is nothing of its own left to delete; the next character
            // belongs to other text.
            if (!inField || (c.position() >= field.End && !c.hasSelection())) return true;
            break;
        default:
            // Copy and select all change nothing, so the editor handles them itself. Paste is not
            // among them and is stopped by the next test, as its key has no printable text.
            if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::SelectAll)) return false;
            if (!inField || k->text().isEmpty() || !k->text().at(0).isPrint() || (mods & Qt::ControlModifier))
                return true;
            break;
    }
    // An edit inside the field: the text keeps the field's format.
    const QTextCharFormat fieldFormat = [&] {
        // The first character's format carries the island id. Text inserted without it would fall
        // outside the spans of Fields() and be missing from the answer.
        QTextCursor f(edit_->document());
        f.setPosition(field.Start);
        f.setPosition(field.Start + 1, QTextCursor::KeepAnchor);
        return f.charFormat();
    }();
    const int length = field.End - field.Start;
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete) {
        // With nothing selected, the one character beside the cursor is taken. The checks above
        // have ruled out the field's outer edge, so that character is its own.
        if (!c.hasSelection()) c.movePosition(k->key() == Qt::Key_Backspace ? QTextCursor::PreviousCharacter
                                                                             : QTextCursor::NextCharacter,
                                              QTextCursor::KeepAnchor);
        // Without any character left, the field would vanish from Fields(). Deleting the only
        // letter of "A" removes 1 of 1, so a blank takes its place.
        const int removed = c.selectionEnd() - c.selectionStart();
        // A field never goes empty: its last character becomes a blank.
        c.insertText(removed >= length ? QString(" ") : QString(), fieldFormat);
        // The cursor goes in front of the blank, so typing B next gives "B " and, once trimmed,
        // the answer "B".
        if (removed >= length) c.movePosition(QTextCursor::PreviousCharacter);
    } else {
        // A selection is replaced by the typed text, since insertText removes it first.
        c.insertText(k->text(), fieldFormat);
    }
    edit_->setTextCursor(c);
    return true;
}

bool FillRtfQuestionFields(const QTextDocument& Document, const TRtfEditState& State,
                           std::vector<std::string>& Answers, QWidget* parent, std::vector<bool>* CheckBoxes) {
    TZQ7RTFPRF w(Document, State, parent);
    // On a cancel neither Answers nor CheckBoxes is touched.
    if (w.exec() != QDialog::Accepted) return false;
    if (CheckBoxes) *CheckBoxes = w.CheckBoxes();
    const auto typed = w.Answers();
    // Answers are matched by position, up to the shorter of the two lists. The first character of
    // each old entry is kept as a prefix, "-" standing in when it was empty: "+old" with "new"
    // typed becomes "+new", and an empty entry becomes "-new".
    for (size_t i = 0; i < typed.size() && i < Answers.size(); ++i)
        Answers[i] = (Answers[i].empty() ? std::string("-") : Answers[i].substr(0, 1)) + typed[i];
    return true;
}
