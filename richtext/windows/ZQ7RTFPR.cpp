#include "richtext/windows/ZQ7RTFPR.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7WP.h"

namespace {

QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// Whether a field's RTF is a merge field whose name ends in "?".
bool IsQuestionField(const std::string& raw) {
    TRtfDocument d;
    if (!d.Parse("{\\rtf1 " + raw + "}")) return false;
    for (auto& f : RtfMergeFields(d.Root())) {
        const std::string name = Trim(f.Name());
        if (!name.empty() && name.back() == '?') return true;
    }
    return false;
}

const QColor FieldBackground(183, 191, 242);

}  // namespace

TZQ7RTFPRF::TZQ7RTFPRF(const QTextDocument& Document, const TRtfEditState& State, QWidget* parent)
    : QDialog(parent), state_(State) {
    setObjectName("ZQ7RTFPRF");
    setWindowTitle(Q(" Datos a Completar en el Documento"));
    resize(820, 640);
    auto* v = new QVBoxLayout(this);
    edit_ = new QTextEdit(this);
    edit_->setObjectName("EditorRTF");
    edit_->setDocument(Document.clone(edit_));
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
    for (size_t i = 0; i < state_.Islands.size(); ++i)
        if (state_.Islands[i].Field && IsQuestionField(state_.Islands[i].Raw)) questionIslands_.push_back(int(i + 1));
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
                QTextCharFormat plain = c.charFormat();
                plain.clearBackground();
                c.setCharFormat(plain);
            }
        }
    edit_->installEventFilter(this);
    edit_->viewport()->installEventFilter(this);
    ok_->installEventFilter(this);
}

std::vector<TZQ7RTFPRF::Span> TZQ7RTFPRF::Fields() const {
    std::vector<Span> out;
    int lastId = 0;
    for (QTextBlock b = edit_->document()->begin(); b.isValid(); b = b.next()) {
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
    return Inside(c.selectionStart(), s, i) ? i : -1;
}

void TZQ7RTFPRF::GoToField(int Index) {
    const auto fields = Fields();
    if (Index < 0 || Index >= int(fields.size())) return;
    QTextCursor c(edit_->document());
    c.setPosition(fields[size_t(Index)].Start);
    c.setPosition(fields[size_t(Index)].End, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->setFocus();
}

void TZQ7RTFPRF::Next() {
    const int i = CurrentField();
    if (i + 1 < FieldCount()) GoToField(i + 1);
    else ok_->setFocus();
}

void TZQ7RTFPRF::Previous() {
    const int i = CurrentField();
    if (i > 0) GoToField(i - 1);
}

std::vector<std::string> TZQ7RTFPRF::Answers() const {
    std::vector<std::string> out;
    const QString text = edit_->document()->toPlainText();
    for (const Span& s : Fields()) out.push_back(TrimRight(Utf8ToAnsi(text.mid(s.Start, s.End - s.Start).toStdString())));
    return out;
}

void TZQ7RTFPRF::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The cursor in the first field, its text selected; without fields nowhere.
    if (FieldCount() > 0) GoToField(0);
    else edit_->setFocus();
}

bool TZQ7RTFPRF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ok_ && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && FieldCount() > 0) {
            GoToField(FieldCount() - 1);
            return true;
        }
        return false;
    }
    if (watched == edit_->viewport()) {
        // Nothing may be dropped or pasted with the middle button.
        return event->type() == QEvent::Drop || event->type() == QEvent::DragEnter ||
               (event->type() == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton);
    }
    if (watched != edit_) return false;
    if (event->type() == QEvent::InputMethod) return true;
    if (event->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QTextCursor c = edit_->textCursor();
    Span field{};
    int index = -1;
    const bool inField = Inside(c.selectionStart(), field, index) && c.selectionEnd() <= field.End;
    const bool wholeSelected = inField && c.selectionStart() == field.Start && c.selectionEnd() == field.End &&
                               field.End > field.Start;
    switch (k->key()) {
        case Qt::Key_Escape: cancel_->click(); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down: Next(); return true;
        case Qt::Key_Tab: if (mods == Qt::NoModifier) Next(); return true;
        case Qt::Key_Backtab: Previous(); return true;
        case Qt::Key_Up: Previous(); return true;
        case Qt::Key_Right:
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
                c.setPosition(k->key() == Qt::Key_Home ? field.Start : field.End);
                edit_->setTextCursor(c);
            }
            return true;
        case Qt::Key_Backspace:
            if (!inField || wholeSelected || (c.position() <= field.Start && !c.hasSelection())) {
                Previous();
                return true;
            }
            break;
        case Qt::Key_Delete:
            if (!inField || (c.position() >= field.End && !c.hasSelection())) return true;
            break;
        default:
            if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::SelectAll)) return false;
            if (!inField || k->text().isEmpty() || !k->text().at(0).isPrint() || (mods & Qt::ControlModifier))
                return true;
            break;
    }
    // An edit inside the field: the text keeps the field's format.
    const QTextCharFormat fieldFormat = [&] {
        QTextCursor f(edit_->document());
        f.setPosition(field.Start);
        f.setPosition(field.Start + 1, QTextCursor::KeepAnchor);
        return f.charFormat();
    }();
    const int length = field.End - field.Start;
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete) {
        if (!c.hasSelection()) c.movePosition(k->key() == Qt::Key_Backspace ? QTextCursor::PreviousCharacter
                                                                             : QTextCursor::NextCharacter,
                                              QTextCursor::KeepAnchor);
        const int removed = c.selectionEnd() - c.selectionStart();
        // A field never goes empty: its last character becomes a blank.
        c.insertText(removed >= length ? QString(" ") : QString(), fieldFormat);
        if (removed >= length) c.movePosition(QTextCursor::PreviousCharacter);
    } else {
        c.insertText(k->text(), fieldFormat);
    }
    edit_->setTextCursor(c);
    return true;
}

bool FillRtfQuestionFields(const QTextDocument& Document, const TRtfEditState& State,
                           std::vector<std::string>& Answers, QWidget* parent) {
    TZQ7RTFPRF w(Document, State, parent);
    if (w.exec() != QDialog::Accepted) return false;
    const auto typed = w.Answers();
    for (size_t i = 0; i < typed.size() && i < Answers.size(); ++i)
        Answers[i] = (Answers[i].empty() ? std::string("-") : Answers[i].substr(0, 1)) + typed[i];
    return true;
}
