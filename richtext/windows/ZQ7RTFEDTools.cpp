// richtext/windows/ZQ7RTFEDTools.cpp: the document editor's formatting tool
// bar (font, size, character and paragraph commands) and its editing buttons
// (clipboard, undo, search and replace, spelling, help).
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/ZQ7DLG.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7RTFEDRulers.h"
#include "richtext/windows/ZQ7SPELV.h"

namespace {

// The literals passed here are in the ANSI code page, not UTF-8: the byte \xF1 stands for the n
// with tilde. They are converted to UTF-8 first, as fromUtf8 would not read such a byte correctly.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// The small pictures of the paragraph buttons: lines of text as they stand.
QIcon ParagraphIcon(int Kind) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int widths[] = {14, 10, 14, 8, 12};
    for (int line = 0; line < 5; ++line) {
        // Five lines, three pixels apart, at y = 2, 5, 8, 11 and 14.
        const int y = 2 + line * 3;
        int w = widths[line], x = 1;
        switch (Kind) {
        case 0: break;                                   // left
        // The spare width is halved: a line of 10 starts at 1 + 4 / 2 = 3.
        case 1: x = 1 + (14 - w) / 2; break;             // centre
        case 2: w = line == 4 ? 8 : 14; break;           // justified
        // Every line ends at pixel column 15, so one of width 10 starts at 5.
        case 3: x = 15 - w; break;                       // right
        case 4:                                          // bullets
            p.fillRect(1, y, 2, 2, Qt::black);
            x = 5;
            w = 10;
            break;
        case 5:                                          // numbers: a small figure each
            if (line % 2 == 0) p.fillRect(2, y - 1, 1, 3, QColor(0, 0, 160));
            x = 5;
            w = 10;
            break;
        case 6:                                          // indent
        case 7:                                          // outdent
            // The three middle lines start at 7 and leave the space to their left for the arrow
            // drawn after the loop.
            x = line == 0 || line == 4 ? 1 : 7;
            w = line == 0 || line == 4 ? 14 : 8;
            break;
        default: break;
        }
        p.fillRect(x, y, w, 1, Qt::black);
    }
    if (Kind == 6 || Kind == 7) {
        // The tip of the triangle is at x = 4, pointing right, for indent and at x = 2, pointing
        // left, for outdent.
        const QPolygon arrow = Kind == 6 ? QPolygon({QPoint(1, 5), QPoint(4, 8), QPoint(1, 11)})
                                         : QPolygon({QPoint(5, 5), QPoint(2, 8), QPoint(5, 11)});
        p.setBrush(QColor(0, 0, 160));
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    }
    return QIcon(pm);
}

// The search and replace dialog: what to find, what to put instead, and
// find next, replace and replace all over the editor.
class TSearchDialog : public QDialog {
public:
    TSearchDialog(TZQ7RTFEDF& Editor, bool Replace, const QString& Last) : QDialog(&Editor), editor_(Editor) {
        setObjectName("BuscarDlg");
        setWindowTitle(Q(Replace ? " Reemplazar" : " Buscar"));
        auto* grid = new QGridLayout(this);
        // Starts with the text handed in by SearchDialog, so a repeated search needs no typing.
        what_ = new QLineEdit(Last, this);
        what_->setObjectName("Buscar");
        auto* whatLabel = new QLabel(Q("&Buscar:"), this);
        whatLabel->setBuddy(what_);
        grid->addWidget(whatLabel, 0, 0);
        grid->addWidget(what_, 0, 1);
        with_ = new QLineEdit(this);
        with_->setObjectName("Reemplazar");
        auto* withLabel = new QLabel(Q("Reemplazar &por:"), this);
        withLabel->setBuddy(with_);
        grid->addWidget(withLabel, 1, 0);
        grid->addWidget(with_, 1, 1);
        // The replace widgets are created in both modes and only hidden for a plain search, so the
        // handlers can use with_ without a null check.
        withLabel->setVisible(Replace);
        with_->setVisible(Replace);
        auto* buttons = new QHBoxLayout;
        auto* next = new QPushButton(Q("Buscar &siguiente"), this);
        next->setObjectName("BuscarSiguiente");
        // Enter in the search field presses this button.
        next->setDefault(true);
        buttons->addWidget(next);
        auto* one = new QPushButton(Q("&Reemplazar"), this);
        one->setObjectName("ReemplazarUno");
        auto* all = new QPushButton(Q("Reemplazar &todo"), this);
        all->setObjectName("ReemplazarTodo");
        one->setVisible(Replace);
        all->setVisible(Replace);
        buttons->addWidget(one);
        buttons->addWidget(all);
        auto* close = new QPushButton(Q("Cerrar"), this);
        close->setObjectName("Cerrar");
        buttons->addWidget(close);
        grid->addLayout(buttons, 2, 0, 1, 2);
        connect(next, &QPushButton::clicked, this, [this] {
            // An empty search text is ignored without a message. FindNext returns false when
            // nothing lies ahead, and only then is the user told.
            if (!what_->text().isEmpty() && !editor_.FindNext(what_->text())) NotFound();
        });
        connect(one, &QPushButton::clicked, this, [this] {
            // The first click may only find and select the text; the next one replaces it and
            // moves on, as ReplaceNext works on the current selection.
            if (!what_->text().isEmpty() && !editor_.ReplaceNext(what_->text(), with_->text())) NotFound();
        });
        connect(all, &QPushButton::clicked, this, [this] {
            if (what_->text().isEmpty()) return;
            // The count is shown even when it is 0, so there is no separate message for text not
            // found.
            const int n = editor_.ReplaceAll(what_->text(), with_->text());
            QMessageBox::information(this, windowTitle(), Q("Reemplazados: ") + QString::fromStdString(IntToStr(n)));
        });
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    void NotFound() { QMessageBox::information(this, windowTitle(), Q("No se encuentra \"") + what_->text() + "\"."); }
    TZQ7RTFEDF& editor_;
    QLineEdit* what_;
    QLineEdit* with_;
};

// Tab in the font box goes on to the size box (the box's completer would
// send it to the document).
class TTabTo : public QObject {
public:
    // The filter is a child of Parent, which deletes it; the next widget is only pointed to.
    TTabTo(QObject* Parent, QWidget* Next) : QObject(Parent), next_(Next) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The type is tested first because the casts are valid for key events alone. Tab with a
        // modifier passes through and keeps its usual effect.
        if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Tab &&
            static_cast<QKeyEvent*>(Event)->modifiers() == Qt::NoModifier) {
            next_->setFocus(Qt::TabFocusReason);
            // True ends the handling of the key here, so neither the box nor its completer sees
            // it.
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget* next_;
};

}  // namespace

void TZQ7RTFEDF::AddFormattingBar(QVBoxLayout* Layout) {
    // The object names given here are more than labels: ShowCaretFormat and the shortcuts below
    // look the buttons up by them, so a renamed button must be renamed in all those places. edit_
    // must exist before this runs, as its signals are connected at the end.
    auto* bar = new QWidget(this);
    bar->setObjectName("PanellEines");
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* top = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(top);
    rows->addLayout(second);
    Layout->insertWidget(0, bar);

    fontName_ = new QFontComboBox(bar);
    fontName_->setObjectName("Fuente");
    fontName_->setFixedWidth(190);
    fontName_->setToolTip(Q(CaptionTextOr(4384, "Fuente")));
    auto* fontLabel = new QLabel(Q("&Fuente"), bar);
    fontLabel->setBuddy(fontName_);
    top->addWidget(fontLabel);
    top->addWidget(fontName_);
    fontSize_ = new QComboBox(bar);
    fontSize_->setObjectName("Tamano");
    fontSize_->setEditable(true);
    // A size typed by hand is used without being added to the list.
    fontSize_->setInsertPolicy(QComboBox::NoInsert);
    fontSize_->setFixedWidth(56);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        fontSize_->addItem(QString::fromStdString(IntToStr(s)));
    fontSize_->setToolTip(Q(CaptionTextOr(4385, "Tama\xF1o")));
    top->addWidget(fontSize_);
    setTabOrder(fontName_, fontSize_);
    auto* tabToSize = new TTabTo(fontName_, fontSize_);
    // An editable combo box has a line edit of its own that receives the typing, so the filter
    // goes on both widgets.
    fontName_->installEventFilter(tabToSize);
    if (fontName_->lineEdit()) fontName_->lineEdit()->installEventFilter(tabToSize);
    connect(fontName_, &QComboBox::textActivated, this, [this](const QString& name) {
        // Leaving the box by Tab activates it too: only a font the text has not yet is put.
        if (name == fontName_->property("shownFamily").toString()) return;
        // Merges the family into the selection or the typing format; then the focus goes back to
        // the text so that writing can go on.
        SetFontName(name);
        edit_->setFocus();
    });
    auto sizeChosen = [this] {
        bool ok = false;
        // A size as typed: "10,5" or "10.5".
        const double points = fontSize_->currentText().trimmed().replace(',', '.').toDouble(&ok);
        // Text that is not a number, or a size outside 1 to 1638, changes nothing; the focus
        // returns to the document all the same.
        if (ok && points >= 1 && points <= 1638) SetFontSize(points);
        edit_->setFocus();
    };
    connect(fontSize_, &QComboBox::textActivated, this, sizeChosen);
    connect(fontSize_->lineEdit(), &QLineEdit::returnPressed, this, sizeChosen);
    top->addSpacing(8);

    auto tool = [this](QHBoxLayout* Row, const QString& Text, const char* Name, bool Checkable) {
        auto* b = new QPushButton(Text, this);
        b->setObjectName(Name);
        // Keeps Enter in a dialog from pressing a tool button.
        b->setAutoDefault(false);
        // A click leaves the keyboard focus where it was, so the user can go on typing in the
        // document after choosing a format.
        b->setFocusPolicy(Qt::NoFocus);
        b->setCheckable(Checkable);
        b->setMinimumWidth(28);
        // The widest a button gets is its text plus 16 pixels, but no less than 28: a text of 40
        // pixels allows 56, and an icon button stays at 28.
        b->setMaximumWidth(std::max(28, b->fontMetrics().horizontalAdvance(Text) + 16));
        Row->addWidget(b);
        return b;
    };
    auto look = [](QPushButton* b, auto Change) {
        QFont f = b->font();
        Change(f);
        b->setFont(f);
    };
    auto charFormat = [this](auto Change) {
        // Starts from an empty format so that the merge touches just the property set by Change. A
        // selection with several fonts thus keeps them when it is made bold.
        QTextCharFormat f;
        Change(f, edit_->currentCharFormat());
        MergeFormat(f);
    };

    QPushButton* b = tool(top, "N", "BotoNEGRETA", true);
    look(b, [](QFont& f) { f.setBold(true); });
    // clicked passes the state after the click, so on is what the user wants now. charFormat is
    // captured by value because the handler outlives this function.
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    });
    b = tool(top, "K", "BotoCURSIVA", true);
    look(b, [](QFont& f) { f.setItalic(true); });
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) { f.setFontItalic(on); });
    });
    b = tool(top, "S", "BotoSUBRATLLAT", true);
    look(b, [](QFont& f) { f.setUnderline(true); });
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) { f.setFontUnderline(on); });
    });
    // Superscript and subscript are two values of one property, so turning one on replaces the
    // other. MergeFormat then calls ShowCaretFormat, which releases the other button.
    b = tool(top, QString::fromUtf8("x\u00B2"), "BotoSUPERINDEX", true);
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) {
            f.setVerticalAlignment(on ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignNormal);
        });
    });
    b = tool(top, QString::fromUtf8("x\u2082"), "BotoSUBINDEX", true);
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) {
            f.setVerticalAlignment(on ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignNormal);
        });
    });
    b = tool(top, "abc", "BotoTATXAT", true);
    look(b, [](QFont& f) { f.setStrikeOut(true); });
    connect(b, &QPushButton::clicked, this, [charFormat](bool on) {
        charFormat([on](QTextCharFormat& f, const QTextCharFormat&) { f.setFontStrikeOut(on); });
    });
    connect(tool(top, Q("Hiper&link"), "BotoLINK", false), &QPushButton::clicked, this, [this] { Hyperlink(); });
    top->addSpacing(8);
    // AlignAbsolute keeps left and right as they are in right-to-left paragraphs too, where Qt
    // would otherwise swap them. The order of the rows must match kinds 0 to 3 of ParagraphIcon,
    // since kind counts along with the loop.
    const std::pair<const char*, Qt::Alignment> aligns[] = {{"BotoESQUERRA", Qt::AlignLeft | Qt::AlignAbsolute},
                                                            {"BotoCENTRE", Qt::AlignHCenter},
                                                            {"BotoJUSTIFICAR", Qt::AlignJustify},
                                                            {"BotoDRETA", Qt::AlignRight | Qt::AlignAbsolute}};
    int kind = 0;
    for (const auto& [name, align] : aligns) {
        b = tool(top, QString(), name, true);
        b->setIcon(ParagraphIcon(kind++));
        connect(b, &QPushButton::clicked, this, [this, a = align] {
            if (edit_->isReadOnly()) return;
            edit_->setAlignment(a);
            edit_->document()->setModified(true);
            // The four buttons are not in an exclusive group; this call checks the one that
            // applies and releases the rest.
            ShowCaretFormat();
        });
    }
    top->addSpacing(8);
    b = tool(top, QString(), "BotoPUNTS", true);
    b->setIcon(ParagraphIcon(4));
    connect(b, &QPushButton::clicked, this, [this] { ToggleList(false); });
    b = tool(top, QString(), "BotoNUMEROS", true);
    b->setIcon(ParagraphIcon(5));
    connect(b, &QPushButton::clicked, this, [this] { ToggleList(true); });
    b = tool(top, QString(), "BotoIDENTAR", false);
    b->setIcon(ParagraphIcon(6));
    connect(b, &QPushButton::clicked, this, [this] { Indent(1); });
    b = tool(top, QString(), "BotoNOIDENTAR", false);
    b->setIcon(ParagraphIcon(7));
    connect(b, &QPushButton::clicked, this, [this] { Indent(-1); });
    top->addStretch();

    // The editing buttons.
    connect(tool(second, Q("Cortar"), "BotoCORTAR", false), &QPushButton::clicked, this, [this] { edit_->cut(); });
    connect(tool(second, Q("Copiar"), "BotoCOPIAR", false), &QPushButton::clicked, this, [this] { edit_->copy(); });
    connect(tool(second, Q("Pegar"), "BotoPEGAR", false), &QPushButton::clicked, this, [this] { edit_->paste(); });
    connect(tool(second, Q("Deshacer"), "BotoUNDO", false), &QPushButton::clicked, this, [this] { edit_->undo(); });
    second->addSpacing(8);
    connect(tool(second, Q("Buscar"), "BotoBUSCAR", false), &QPushButton::clicked, this, [this] { SearchDialog(false); });
    connect(tool(second, Q("Reemplazar"), "BotoSUBSTITUIR", false), &QPushButton::clicked, this,
            [this] { SearchDialog(true); });
    // Previous and next go to the last text searched, back or on.
    auto again = [this](bool back) {
        // Before the first search there is nothing to repeat, so the search dialog opens instead,
        // for both directions.
        if (lastSearch_.isEmpty()) SearchDialog(false);
        else FindNext(lastSearch_, back);
    };
    connect(tool(second, Q("Anterior"), "BotoANTERIOR", false), &QPushButton::clicked, this, [again] { again(true); });
    connect(tool(second, Q("Siguiente"), "BotoSEGUENT", false), &QPushButton::clicked, this, [again] { again(false); });
    second->addSpacing(8);
    connect(tool(second, Q("Unir celdas"), "BotoUNIR", false), &QPushButton::clicked, this,
            [this] { MergeTableCells(edit_->textCursor(), state_); });
    connect(tool(second, Q("Dividir celdas"), "BotoPARTIR", false), &QPushButton::clicked, this,
            [this] {
                QTextCursor c = edit_->textCursor();
                // textCursor() returns a copy, so the cursor as the split leaves it has to be set
                // back on the editor; without a split the editor's cursor stays as it was.
                if (SplitTableCells(c, state_)) edit_->setTextCursor(c);
            });
    second->addSpacing(8);
    connect(tool(second, "F2", "BotoF2", false), &QPushButton::clicked, this,
            [] { SendSpellingMessage(WM_ZQ_SPELLING, -3); });
    connect(tool(second, Q("Ayuda"), "BotoAJUDA", false), &QPushButton::clicked, this, [this] { Help(); });
    second->addStretch();

    // The usual keys of the commands.
    const std::pair<QKeySequence, const char*> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_B), "BotoNEGRETA"},    {QKeySequence(Qt::CTRL | Qt::Key_I), "BotoCURSIVA"},
        {QKeySequence(Qt::CTRL | Qt::Key_U), "BotoSUBRATLLAT"}, {QKeySequence(Qt::CTRL | Qt::Key_L), "BotoESQUERRA"},
        {QKeySequence(Qt::CTRL | Qt::Key_E), "BotoCENTRE"},     {QKeySequence(Qt::CTRL | Qt::Key_J), "BotoJUSTIFICAR"},
        {QKeySequence(Qt::CTRL | Qt::Key_R), "BotoDRETA"},      {QKeySequence(Qt::CTRL | Qt::Key_F), "BotoBUSCAR"},
        {QKeySequence(Qt::CTRL | Qt::Key_H), "BotoSUBSTITUIR"}, {QKeySequence(Qt::Key_F3), "BotoSEGUENT"},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), "BotoANTERIOR"},
    };
    for (const auto& [key, name] : keys) {
        auto* s = new QShortcut(key, this);
        // The keys work while the focus is in this widget or one of its children, the editor
        // included.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, [this, n = QString::fromLatin1(name)] {
            // The key clicks the button, so it toggles a checkable one and obeys its enabled
            // state: inside a table, where ShowCaretFormat disables the alignment buttons, Ctrl+L
            // does nothing.
            if (auto* target = findChild<QPushButton*>(n); target && target->isEnabled()) target->click();
        });
    }
    connect(edit_, &QTextEdit::currentCharFormatChanged, this, [this] { ShowCaretFormat(); });
    // Needed besides the signal above: moving to a paragraph with the same character format leaves
    // that format unchanged, yet alignment, list and table may differ.
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { ShowCaretFormat(); });
    ShowCaretFormat();
}

// The common path of the character commands. With a selection the format is merged into its text;
// without one it applies to what is typed next, so the document is not marked as modified. The
// buttons are refreshed afterwards.
void TZQ7RTFEDF::MergeFormat(const QTextCharFormat& Format) {
    if (edit_->isReadOnly()) return;
    edit_->mergeCurrentCharFormat(Format);
    if (edit_->textCursor().hasSelection()) edit_->document()->setModified(true);
    ShowCaretFormat();
}

void TZQ7RTFEDF::SetFontName(const QString& Name) {
    if (Name.trimmed().isEmpty()) return;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{Name.trimmed()});
    MergeFormat(f);
}

void TZQ7RTFEDF::SetFontSize(double Points) {
    if (Points <= 0) return;
    QTextCharFormat f;
    // Shown at the zoom's scale; the real size is what is written.
    f.setFontPointSize(Points * (zoomed_ ? zoomFactor_ : 1.0));
    f.setProperty(RtfRealSizeProperty, Points);
    MergeFormat(f);
}

// Sets the buttons and boxes from the caret's character format, paragraph, list and table. It only
// reads the document, so it can follow every caret move.
void TZQ7RTFEDF::ShowCaretFormat() {
    // Before the bar is built there is nothing to show.
    if (!fontName_) return;
    const QTextCharFormat f = edit_->currentCharFormat();
    auto check = [this](const char* name, bool on) {
        // setChecked does not emit clicked, to which the commands are connected, so showing a
        // state never applies it to the text.
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setChecked(on);
    };
    // Weights from DemiBold up count as bold.
    check("BotoNEGRETA", f.fontWeight() >= QFont::DemiBold);
    check("BotoCURSIVA", f.fontItalic());
    check("BotoSUBRATLLAT", f.fontUnderline());
    check("BotoTATXAT", f.fontStrikeOut());
    check("BotoSUPERINDEX", f.verticalAlignment() == QTextCharFormat::AlignSuperScript);
    check("BotoSUBINDEX", f.verticalAlignment() == QTextCharFormat::AlignSubScript);
    const QTextCursor c = edit_->textCursor();
    const Qt::Alignment a = c.blockFormat().alignment();
    const bool centre = a & Qt::AlignHCenter, justify = a & Qt::AlignJustify;
    const bool right = (a & (Qt::AlignRight | Qt::AlignTrailing)) && !(a & Qt::AlignLeft);
    check("BotoCENTRE", centre);
    check("BotoJUSTIFICAR", justify);
    check("BotoDRETA", right && !centre && !justify);
    // Left is what remains when no other alignment is set, so a paragraph without an alignment of
    // its own shows as left.
    check("BotoESQUERRA", !right && !centre && !justify);
    const QTextList* list = c.currentList();
    // Decimal numbering is the one style shown as numbers; a list of another style checks the
    // bullet button.
    const bool numbers = list && (list->format().style() == QTextListFormat::ListDecimal);
    check("BotoPUNTS", list && !numbers);
    check("BotoNUMEROS", numbers);
    // A table's cells keep the paragraph words they were read with: their
    // alignment, lists and indents are not offered there, so nothing shown
    // is lost at saving.
    const bool inTable = c.currentTable() != nullptr;
    for (const char* name : {"BotoESQUERRA", "BotoCENTRE", "BotoJUSTIFICAR", "BotoDRETA", "BotoPUNTS", "BotoNUMEROS",
                             "BotoIDENTAR", "BotoNOIDENTAR"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setEnabled(!inTable);
    // Signals of both boxes are held until the function returns, so filling them in is not
    // announced as a choice by the user.
    const QSignalBlocker quietName(fontName_), quietSize(fontSize_);
    QString family = f.fontFamilies().toStringList().value(0);
    if (family.isEmpty()) {
        // Text without a font of its own is in the document's default font.
        const QString prolog = QString::fromStdString(AnsiToUtf8(state_.Prolog));
        // \deff gives the number of the default font; without it number 0 is taken.
        static const QRegularExpression deff(QStringLiteral("\\\\deff(\\d+)"));
        const auto d = deff.match(prolog);
        const QString number = d.hasMatch() ? d.captured(1) : QStringLiteral("0");
        // Looks up the entry of that number in the font table, skipping the control words before
        // the name: for number 1, {\f1\fswiss Arial;} gives Arial. The test after the number keeps
        // \f1 from matching \f10. Without an entry the name comes from Qt's default font.
        const QRegularExpression entry(QStringLiteral("\\{\\\\f%1(?![0-9])(?:\\\\[a-z]+-?\\d* ?)*\\s*([^;{}\\\\]+);").arg(number));
        const auto e = entry.match(prolog);
        family = e.hasMatch() ? e.captured(1).trimmed() : edit_->document()->defaultFont().family();
    }
    // The document's own font name, installed or not.
    fontName_->setEditText(family);
    // Remembered for the font box's handler, which ignores a choice equal to this name.
    fontName_->setProperty("shownFamily", family);
    double real = f.property(RtfRealSizeProperty).toDouble();
    // Text without the stored size falls back on the point size of its format, if it has one.
    if (real <= 0 && f.hasProperty(QTextFormat::FontPointSize)) real = f.fontPointSize();
    // Text without a size of its own prints at 12 points.
    if (real <= 0) real = 12;
    // Rounds to half points: 10.26 doubled is 20.52, rounded 21, halved 10.5. The box then shows
    // 10.5, and a whole size such as 12 without decimals.
    const double rounded = std::round(real * 2) / 2;
    fontSize_->setEditText(QString::number(rounded, 'g', 4));
}

void TZQ7RTFEDF::Indent(int Steps) {
    if (edit_->isReadOnly() || Steps == 0) return;
    QTextCursor c = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    QTextBlock b = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    const double ppt = TwipPixels();
    // All paragraphs changed here are undone in one step.
    c.beginEditBlock();
    for (; b.isValid(); b = b.next()) {
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        const std::string words = bf.property(RtfParaRawProperty).toByteArray().toStdString();
        // Half an inch a step, never left of the margin.
        TParagraphIndents indents = IndentsOfWords(words);
        // Each paragraph moves from its own indent, unlike SetParagraphIndents, which gives all
        // the same. One step back from 360 would be -360 and stops at 0. The first line indent is
        // relative and stays, so that line moves along.
        indents.Left = std::max(0, indents.Left + Steps * 720);
        bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(WithIndents(words, indents)));
        bf.setLeftMargin(indents.Left * ppt);
        bc.setBlockFormat(bf);
        if (b == last) break;
    }
    c.endEditBlock();
    doc->setModified(true);
}

// There are three cases, decided by the list at the caret: one of the wanted style is left, one of
// another style is restyled, and without a list a new one is made. Each is a single undo step.
void TZQ7RTFEDF::ToggleList(bool Numbers) {
    if (edit_->isReadOnly()) return;
    QTextCursor c = edit_->textCursor();
    const QTextListFormat::Style style = Numbers ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    QTextList* list = c.currentList();
    c.beginEditBlock();
    if (list && list->format().style() == style) {
        // Out of the list: the paragraphs get back their own indent.
        QTextDocument* doc = edit_->document();
        QTextBlock b = doc->findBlock(c.selectionStart());
        const QTextBlock last = doc->findBlock(c.selectionEnd());
        for (; b.isValid(); b = b.next()) {
            // Asked for each block, since a selection may also take in paragraphs that are in no
            // list or in a different one.
            if (QTextList* in = b.textList()) in->remove(b);
            QTextCursor bc(b);
            // Read after remove(), because a format taken earlier would still refer to the list
            // and put the block back into it. remove() also adds the list's indent to the block,
            // which the next line clears.
            QTextBlockFormat bf = b.blockFormat();
            bf.setIndent(0);
            bc.setBlockFormat(bf);
            if (b == last) break;
        }
    } else if (list) {
        QTextListFormat f = list->format();
        f.setStyle(style);
        // The format belongs to the list, so all its items change, including those outside the
        // selection.
        list->setFormat(f);
    } else {
        QTextListFormat f;
        f.setStyle(style);
        c.createList(f);
    }
    c.endEditBlock();
    edit_->document()->setModified(true);
    ShowCaretFormat();
}

bool TZQ7RTFEDF::FindNext(const QString& What, bool Backward) {
    if (What.isEmpty()) return false;
    // Kept even if nothing is found, so that the previous and next buttons can repeat the search.
    lastSearch_ = What;
    const QTextCursor found =
        edit_->document()->find(What, edit_->textCursor(), Backward ? QTextDocument::FindBackward : QTextDocument::FindFlags());
    if (found.isNull()) return false;
    edit_->setTextCursor(found);
    edit_->ensureCursorVisible();
    return true;
}

bool TZQ7RTFEDF::ReplaceNext(const QString& What, const QString& With) {
    if (What.isEmpty()) return false;
    QTextCursor c = edit_->textCursor();
    // Replaces only when the selection is already the searched text, compared without case as the
    // search does. Otherwise, and in a read-only document, the call only looks for the next match.
    if (!edit_->isReadOnly() && c.hasSelection() && c.selectedText().compare(What, Qt::CaseInsensitive) == 0) {
        c.insertText(With);
        edit_->setTextCursor(c);
        edit_->document()->setModified(true);
        // insertText leaves the cursor behind the new text, and the search goes on from there. Its
        // result is not passed on: the replacement was made, so the call returns true even if no
        // further match exists.
        FindNext(What);
        return true;
    }
    return FindNext(What);
}

int TZQ7RTFEDF::ReplaceAll(const QString& What, const QString& With) {
    if (What.isEmpty() || edit_->isReadOnly()) return 0;
    lastSearch_ = What;
    QTextDocument* doc = edit_->document();
    QTextCursor edit(doc);
    // Groups the replacements made through the other cursors too, so a single undo takes them all
    // back.
    edit.beginEditBlock();
    int n = 0;
    // Starts at the beginning of the document, wherever the caret stands.
    QTextCursor at(doc);
    for (;;) {
        QTextCursor found = doc->find(What, at);
        if (found.isNull()) break;
        found.insertText(With);
        // The next search starts behind the inserted text. This lets the loop end when the
        // replacement contains the searched text, as with "a" replaced by "aa".
        at = found;
        ++n;
    }
    edit.endEditBlock();
    if (n > 0) doc->setModified(true);
    return n;
}

void TZQ7RTFEDF::SearchDialog(bool Replace) {
    QString last = edit_->textCursor().selectedText();
    // selectedText() marks paragraph breaks with the separator character. A selection over several
    // paragraphs is not offered as search text; the last one searched is used, as it is without a
    // selection.
    if (last.isEmpty() || last.contains(QChar::ParagraphSeparator)) last = lastSearch_;
    TSearchDialog dlg(*this, Replace, last);
    // Runs until the dialog is closed, so the dialog can live on the stack and keep a reference to
    // this editor.
    dlg.exec();
    edit_->setFocus();
}
