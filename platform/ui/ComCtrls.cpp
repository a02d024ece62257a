/*
 * Wraps a QTextEdit as the native widget of a control. Text, styles and the read-only flag live
 * only in the editor and its document, so each call reads or changes them there and no copy has to
 * be kept in step. The constructor hands the widget over with SetWidget, and the other methods
 * reach it through Editor, so none of them may run before that.
 */
#include "platform/ui/ComCtrls.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

#include "platform/ui/Forms.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/QtText.h"

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
    // Qt needs its application object before the first widget is built, so this comes ahead of the
    // QTextEdit.
    Application->Initialize();
    auto* e = new TQtBridge<QTextEdit>(this);
    e->setFrameShape(QFrame::NoFrame);
    e->setAcceptRichText(false);
    SetBounds(0, 0, 185, 89);
    SetWidget(e);
}

QTextEdit* TRichEdit::Editor() const { return static_cast<QTextEdit*>(Handle()); }

std::string TRichEdit::Text() const { return FromQString(Editor()->toPlainText()); }

void TRichEdit::SetText(const std::string& text) { Editor()->setPlainText(ToQString(text)); }

bool TRichEdit::ReadOnly() const { return Editor()->isReadOnly(); }

void TRichEdit::SetReadOnly(bool value) { Editor()->setReadOnly(value); }

// Merging touches only the properties set in format, so styles add up and none is ever removed.
// The cursor is a separate one: the user's own selection stays where it is.
void TRichEdit::AddStyle(int start, int length, TFontStyles style) {
    QTextCursor cursor(Editor()->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (style & fsBold) format.setFontWeight(QFont::Bold);
    if (style & fsItalic) format.setFontItalic(true);
    if (style & fsUnderline) format.setFontUnderline(true);
    cursor.mergeCharFormat(format);
}

TFontStyles TRichEdit::StyleAt(int position) const {
    QTextCursor cursor(Editor()->document());
    cursor.setPosition(position + 1);   // the format of the character before the cursor
    QTextCharFormat f = cursor.charFormat();
    TFontStyles s = 0;
    // Weights heavier than Bold also read back as fsBold.
    if (f.fontWeight() >= QFont::Bold) s |= fsBold;
    if (f.fontItalic()) s |= fsItalic;
    if (f.fontUnderline()) s |= fsUnderline;
    return s;
}

int TRichEdit::LineCount() const {
    QTextDocument* doc = Editor()->document();
    // Sets the wrapping width before the lines are counted; it stays set on the editor's document.
    doc->setTextWidth(Width());
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        // A block with no laid-out lines counts as one, so an empty text has 1 line.
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

void TRichEdit::SetColor(TColor value) {
    TWinControl::SetColor(value);
    QPalette pal = Editor()->palette();
    pal.setColor(QPalette::Base, ToQColor(value));
    Editor()->setPalette(pal);
}

void TRichEdit::SetFont(const TFont& font) {
    TWinControl::SetFont(font);
    // The default font only fills in what a range does not set itself, so styles from AddStyle
    // remain.
    Editor()->document()->setDefaultFont(ToQFont(font));
}
