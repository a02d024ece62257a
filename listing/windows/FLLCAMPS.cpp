// listing/windows/FLLCAMPS.cpp
#include "listing/windows/FLLCAMPS.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/ZQ7Funcions.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/ColumnWizard.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {

// The header editor's evaluator offers only its memory variables.
bool InHeaderEditor(QWidget* Parent) {
    // The walk starts at Parent itself and climbs to the top, so the header editor is recognised
    // however deeply the calling widget sits in it. A null Parent gives false.
    for (QWidget* w = Parent; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("FInformeCap")) return true;
    return false;
}

QString Text(int Number, const char* Default) { return ToQString(CaptionTextOr(Number, Default)); }

}  // namespace

// The base dialog and the model come first, then the widgets, and only at the end the first entry
// is shown, because ShowEntry writes to both the combo and the table. EditLonPreg and
// BotoPreguntarValor stay null unless UseMergeMode makes them, so code shared by all pickers has
// to test them.
TFLlistaCamps::TFLlistaCamps(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables, QWidget* Parent)
    : TFPareDia(Text(305, "Campos y variables"), Parent), model_(Evaluator, Variables, InHeaderEditor(Parent)) {
    setObjectName("FLlistaCamps");
    AplicaCanvis->hide();
    Panel->addWidget(new QLabel(Text(40500, "Fichero"), this));
    LlistaFitxers = Named(new QComboBox(this), "LlistaFitxers");
    // The combo's positions are the model's entry indexes. ShowEntry and the Chosen methods pass
    // the index straight to the model, so titles must be added in the order of Entries(), with
    // none skipped or sorted.
    for (const TPickerEntry& e : model_.Entries()) LlistaFitxers->addItem(ToQString(e.Title));
    Panel->addWidget(LlistaFitxers);
    // Name, description, type, width, decimals; then, hidden, the kind, the
    // description in the second language and the long descriptions.
    Llista = Named(new QTableWidget(0, kPickerColumns, this), "Llista");
    Llista->setHorizontalHeaderLabels({Text(306, "Campo"), Text(307, "Descripci\xF3n"), Text(311, "Tipo"),
                                       Text(312, "Longitud"), Text(313, "Decimales")});
    for (int c = 5; c < kPickerColumns; ++c) Llista->setColumnHidden(c, true);
    Llista->setColumnWidth(0, 88);
    Llista->setColumnWidth(2, 100);
    Llista->setColumnWidth(3, 68);
    Llista->setColumnWidth(4, 77);
    Llista->setSelectionBehavior(QAbstractItemView::SelectRows);
    Llista->setSelectionMode(QAbstractItemView::SingleSelection);
    Llista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Llista->verticalHeader()->hide();
    Llista->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Llista->setMinimumSize(687, 300);
    Panel->addWidget(Llista);
    ZQ7BotoF3->setToolTip(QStringLiteral("Buscar"));
    // This drops every connection the button already has, so that a click runs only the search
    // below and not a handler made by the base dialog too.
    QObject::disconnect(ZQ7BotoF3, nullptr, nullptr, nullptr);
    connect(ZQ7BotoF3, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString t = QInputDialog::getText(this, QStringLiteral("Buscar"), QStringLiteral("Texto a buscar"),
                                                QLineEdit::Normal, ToQString(searched_), &ok);
        if (ok) Search(FromQString(t));
    });
    // The activated signal comes only from the user's choice, so the setCurrentIndex inside
    // ShowEntry does not call it again.
    connect(LlistaFitxers, &QComboBox::activated, this, [this](int e) { ShowEntry(e, 0); });
    // Accept is virtual: in the column wizard a double click adds a column instead of closing the
    // window.
    connect(Llista, &QTableWidget::cellDoubleClicked, this, [this] { Accept(); });
    // An entry still at -1 after Locate makes ShowEntry leave the table empty.
    int entry = -1, row = 0;
    model_.Locate(Initial, entry, row);
    ShowEntry(entry, row);
    Llista->setFocus();
}

// Refills the table from one entry of the model and adapts the columns and the merge controls to
// its kind: file, variables or question fields. Each change of entry goes through here, which
// keeps combo, table and controls in step.
void TFLlistaCamps::ShowEntry(int Entry, int Row) {
    // Clearing comes before the test, so a negative Entry leaves no rows and no current row; the
    // Chosen methods then return an empty text even though the combo may still have a current
    // index.
    Llista->setRowCount(0);
    if (Entry < 0) return;
    LlistaFitxers->setCurrentIndex(Entry);
    const TPickerEntry& e = model_.Entries()[static_cast<size_t>(Entry)];
    if (EditLonPreg) EditLonPreg->setVisible(e.Questions);
    // The toggle is hidden for variables, shown but disabled for question fields, and usable only
    // on files, in all cases only if the caller asked for it.
    if (BotoPreguntarValor) {
        BotoPreguntarValor->setVisible(askValue_ && !e.Variables);
        BotoPreguntarValor->setEnabled(askValue_ && !e.Variables && !e.Questions);
    }
    Llista->setRowCount(static_cast<int>(e.Rows.size()));
    for (size_t r = 0; r < e.Rows.size(); ++r) {
        const TPickerRow& row = e.Rows[r];
        // Only a file's fields have a kind to show; the hidden column stays blank for the others.
        const std::string kind = e.Variables || e.Questions ? std::string() : IntToStr(row.Kind);
        int c = 0;
        // The order of these nine texts is the column order, and their number must equal
        // kPickerColumns. The tooltip test below and the column hiding rely on the positions, with
        // 1 being the description.
        for (const std::string& text : {row.Name, row.Description, row.Type, row.Width, row.Decimals, kind,
                                        row.Description2, row.LongDescription, row.LongDescription2}) {
            auto* item = new QTableWidgetItem(ToQString(text));
            if (c == 1 && !row.LongDescription.empty()) item->setToolTip(ToQString(row.LongDescription));
            // The table takes ownership of the item, and deletes it when the rows are cleared.
            Llista->setItem(static_cast<int>(r), c++, item);
        }
    }
    // The variables show their names only, the question fields their descriptions too.
    for (int c = 1; c < 5; ++c) Llista->setColumnHidden(c, e.Variables || (e.Questions && c > 1) || hiddenFrom_ <= c);
    // A file's names take 8 pixels a character of the longest (10 at least),
    // the variables the whole list.
    size_t longest = 10;
    // With a longest name of 20 characters the column gets 8 * 20 + 8 = 168 pixels; names of 10 or
    // fewer give 88, the width set in the constructor.
    for (const TPickerRow& row : e.Rows) longest = std::max(longest, row.Name.size());
    Llista->setColumnWidth(0, e.Variables    ? std::max(88, Llista->viewport()->width())
                              : e.Questions ? 88
                                            : static_cast<int>(8 * longest + 8));
    // Row is cut to the last one, so Row 7 in an entry of 5 rows selects row 4. Selecting also
    // sets the current row, which is what Search and the Chosen methods read.
    if (!e.Rows.empty()) Llista->selectRow(std::min(Row, static_cast<int>(e.Rows.size()) - 1));
}

// The text is remembered before searching, so F3 can repeat it even after a miss. A hit may lie in
// another file, hence the full ShowEntry rather than just a new row selection.
bool TFLlistaCamps::Search(const std::string& Text) {
    searched_ = Text;
    // Both are starting point and result: Find receives the current position and, on success, they
    // hold the place to show.
    int entry = LlistaFitxers->currentIndex(), row = Llista->currentRow();
    if (model_.Find(Text, entry, row, true)) {
        ShowEntry(entry, row);
        return true;
    }
    QMessageBox::information(this, QStringLiteral("Buscar"),
                             ToQString("No se encuentra '" + Text + "' en los ficheros siguientes"));
    return false;
}

std::string TFLlistaCamps::Chosen() const {
    const int e = LlistaFitxers->currentIndex(), r = Llista->currentRow();
    if (e < 0 || r < 0) return "";
    return model_.ExpressionText(e, r);
}

// The merge's keys: "?" toggles asking the value; Backspace in the list goes
// to the file choice and Enter there back to the list; Enter in the question
// fields goes on to their length.
bool TFLlistaCamps::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter is installed only by UseMergeMode, so the other pickers keep their usual keys.
    if (Event->type() != QEvent::KeyPress || (Watched != Llista && Watched != LlistaFitxers))
        return TFPareDia::eventFilter(Watched, Event);
    auto* k = static_cast<QKeyEvent*>(Event);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    // Returning true consumes the key, so neither the list nor the combo handles the "?" as typed
    // text. Where the toggle is hidden, as on variables, the key goes on as usual.
    if (k->text() == QStringLiteral("?") && BotoPreguntarValor && BotoPreguntarValor->isVisible()) {
        BotoPreguntarValor->toggle();
        return true;
    }
    if (Watched == Llista && k->key() == Qt::Key_Backspace && LlistaFitxers->isEnabled()) {
        LlistaFitxers->setFocus();
        return true;
    }
    // Enter has to stop here, otherwise it could go on to the dialog and press its default button.
    if (Watched == LlistaFitxers && enter) {
        Llista->setFocus();
        return true;
    }
    // The length is visible only for question fields; on files and variables Enter falls through
    // to the base class.
    if (Watched == Llista && enter && EditLonPreg && EditLonPreg->isVisible()) {
        EditLonPreg->setFocus();
        EditLonPreg->selectAll();
        return true;
    }
    return TFPareDia::eventFilter(Watched, Event);
}

void TFLlistaCamps::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F3) {
        // F3 again repeats the last search; the first asks for the text.
        if (!searched_.empty() && !(Event->modifiers() & Qt::ShiftModifier)) Search(searched_);
        else ZQ7BotoF3->click();
        return;
    }
    TFPareDia::keyPressEvent(Event);
}

std::string TFLlistaCamps::ChosenForFormula() const {
    const int e = LlistaFitxers->currentIndex(), r = Llista->currentRow();
    if (e < 0 || r < 0) return "";
    return model_.FormulaText(e, r);
}

// Turns a constructed picker into the merge's one. Call it once, before exec: each call adds a new
// toggle and a new length box. askValue_ and both controls must be set before the final ShowEntry,
// which decides their visibility.
void TFLlistaCamps::UseMergeMode(bool AskValue, const std::vector<std::string>& CallerVariables) {
    askValue_ = AskValue;
    model_.AddMergeEntries(CallerVariables);
    // The model's entries have changed, so the combo is rebuilt whole to keep its positions equal
    // to the entry indexes.
    LlistaFitxers->clear();
    for (const TPickerEntry& e : model_.Entries()) LlistaFitxers->addItem(ToQString(e.Title));
    LlistaFitxers->setEnabled(LlistaFitxers->count() > 1);
    BAceptar->setText(QStringLiteral("Insertar"));
    BotoPreguntarValor = AddButton("BotoPreguntarValor", QStringLiteral("? Preguntar valor"));
    BotoPreguntarValor->setCheckable(true);
    BotoPreguntarValor->setToolTip(QStringLiteral("El valor se pregunta al combinar"));
    EditLonPreg = Named(new QSpinBox(this), "EditLonPreg");
    // The minimum of 2 is also the length ChosenForMerge passes when this box does not exist.
    EditLonPreg->setRange(2, 200);
    EditLonPreg->setValue(2);
    EditLonPreg->setPrefix(QStringLiteral("Longitud "));
    Panel->addWidget(EditLonPreg);
    Llista->installEventFilter(this);
    LlistaFitxers->installEventFilter(this);
    // The constructor showed its entry before these controls existed, so it is shown again to set
    // their state; -1 covers a model without entries.
    ShowEntry(model_.Entries().empty() ? -1 : 0, 0);
    Llista->setFocus();
}

// Works without UseMergeMode too: the absent controls then count as not asking the value and a
// length of 2.
std::string TFLlistaCamps::ChosenForMerge() const {
    const int e = LlistaFitxers->currentIndex(), r = Llista->currentRow();
    if (e < 0 || r < 0) return "";
    return model_.MergeFieldText(e, r, BotoPreguntarValor && BotoPreguntarValor->isChecked(),
                                 EditLonPreg ? EditLonPreg->value() : 2);
}

std::string TFLlistaCamps::ChosenForDocument() const {
    const int e = LlistaFitxers->currentIndex(), r = Llista->currentRow();
    if (e < 0 || r < 0) return "";
    return model_.DocumentFieldText(e, r);
}

namespace {

// The picker places itself: right-aligned in the active window, at the
// screen's top. The corner its caller proposes is not used (the callers
// still pass one); a picker that would leave the screen is moved in just
// enough to be seen whole.
void PlacePicker(QDialog& Picker, const QPoint* /*Proposed*/) {
    // If no window of the application is active, the parent's window stands in; with neither, the
    // picker is left where the system puts it.
    QWidget* active = QApplication::activeWindow();
    if (!active) active = Picker.parentWidget() ? Picker.parentWidget()->window() : nullptr;
    if (!active) return;
    // The size must be settled before it is read, since the right alignment is calculated from it.
    Picker.adjustSize();
    const QRect client = active->geometry();
    const QSize size = Picker.frameGeometry().size();
    QPoint corner(client.x() + client.width() - size.width(), 0);
    QScreen* screen = active->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // With a window at x 100, 1200 wide, and a picker 700 wide, the corner is 600; on a screen
        // 1280 wide starting at 0 it is cut to 580. The outer max makes the left edge win when the
        // picker is wider than the screen.
        corner.setX(std::max(area.left(), std::min(corner.x(), area.left() + area.width() - size.width())));
        corner.setY(std::max(area.top(), std::min(corner.y(), area.top() + area.height() - size.height())));
    }
    Picker.move(corner);
}

}  // namespace

// The result is read after exec while the picker still exists; any way of leaving other than
// accepting gives an empty text.
std::string PickMergeField(TAvaluadorBasic& Evaluator, bool AskValue, const std::vector<std::string>& Variables,
                           QWidget* Parent, const QPoint* At) {
    TFLlistaCamps picker(Evaluator, "", true, Parent);
    picker.UseMergeMode(AskValue, Variables);
    PlacePicker(picker, At);
    if (picker.exec() != 1) return "";
    return picker.ChosenForMerge();
}

std::string PickDocumentField(TAvaluadorBasic& Evaluator, QWidget* Parent, const QPoint* At) {
    TFLlistaCamps picker(Evaluator, "", true, Parent);
    PlacePicker(picker, At);
    if (picker.exec() != 1) return "";
    return picker.ChosenForDocument();
}

std::string PickExpressionField(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables,
                                QWidget* Parent) {
    TFLlistaCamps picker(Evaluator, Initial, Variables, Parent);
    if (picker.exec() != 1) return "";
    return picker.Chosen();
}

std::string PickFormulaField(TAvaluadorBasic& Evaluator, const std::string& Initial, QWidget* Parent) {
    TFLlistaCamps picker(Evaluator, Initial, true, Parent);
    if (picker.exec() != 1) return "";
    return picker.ChosenForFormula();
}

// A widget that is not a line edit is ignored. Focus returns to the edit even when nothing was
// picked, so a cancelled picker leaves its text as it was.
void InsertPickedText(QWidget* LineEdit, const std::string& Text) {
    auto* e = qobject_cast<QLineEdit*>(LineEdit);
    if (!e) return;
    e->setFocus();
    if (Trim(Text).empty()) return;
    e->insert(ToQString(Text));   // replaces the selection, else goes in at the caret
}

// The report must have an evaluator, as the pointer is dereferenced before the body runs.
TWizColF::TWizColF(TInforme& Report, QWidget* Parent)
    : TFLlistaCamps(*Report.Evaluator(), "", false, Parent), report_(Report) {
    setObjectName("WizColF");
    // The wizard lists names and descriptions only.
    hiddenFrom_ = 2;
    // The base constructor already showed the first entry with hiddenFrom_ still 5, so these
    // columns are hidden by hand this once; later calls of ShowEntry follow the new value.
    for (int c = 2; c < 5; ++c) Llista->setColumnHidden(c, true);
    setWindowTitle(QStringLiteral("Asistente de columnas"));
    Titol->setText(QStringLiteral("Asistente de columnas"));
    Llista->setSelectionMode(QAbstractItemView::ExtendedSelection);
    BAceptar->setText(QStringLiteral("A\u00f1adir columna"));
    BotoAfegirColumna = BAceptar;
    BotoEsborrarColumna = AddButton("BotoEsborrarColumna", QStringLiteral("Quitar columna"));
    BCancelar->setText(QStringLiteral("Salir"));
    connect(BotoEsborrarColumna, &QPushButton::clicked, this, [this] {
        // The page header is looked up at each click, so switching it on or off in the report
        // while the window is open is respected. Null means there are no titles to remove.
        TPlanaDisseny* titles = report_.CapiPeuPlana() ? report_.Section(report_.CapPlana) : nullptr;
        Try([&] { RemoveWizardColumn(*report_.Section(report_.Detall), titles); });
    });
}

bool TWizColF::AddColumns() {
    const int e = LlistaFitxers->currentIndex();
    if (e < 0 || Model().Entries()[static_cast<size_t>(e)].Variables) return false;
    const TPickerEntry& entry = Model().Entries()[static_cast<size_t>(e)];
    TPlanaDisseny* detail = report_.Section(report_.Detall);
    TPlanaDisseny* titles = report_.CapiPeuPlana() ? report_.Section(report_.CapPlana) : nullptr;
    // The font of the band's leftmost formula, else the designer's.
    TListingFont font("Arial", 9);
    // -1 means none found yet. Formulas at 40, 10 and 25 give the font of the one at 10; those
    // with a negative left are passed over, and on a tie the first stays.
    int left = -1;
    for (int i = 0; i < detail->ControlCount(); ++i)
        if (auto* f = dynamic_cast<TFormula*>(detail->Controls(i)))
            if (f->TLeft() >= 0 && (left < 0 || f->TLeft() < left)) {
                left = f->TLeft();
                font = f->Font;
            }
    std::vector<int> rows;
    for (const QModelIndex& i : Llista->selectionModel()->selectedRows()) rows.push_back(i.row());
    // The selection model need not return rows in list order; sorted, rows 5 and 2 are added as 2,
    // then 5.
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        const TPickerRow& row = entry.Rows[static_cast<size_t>(r)];
        TWizardColumn c;
        c.Field = row.Name;
        c.Kind = row.Kind;
        c.Width = ValInt(row.Width);
        c.Decimals = ValInt(row.Decimals);
        // The first failure stops the loop. Columns already added stay in the report, and the
        // selection is kept.
        if (!Try([&] { AddWizardColumn(*detail, titles, c, 57, font); })) return false;
    }
    // Cleared only when all went in, so that pressing Insert again does not add the same fields
    // twice.
    Llista->clearSelection();
    return true;
}

void TWizColF::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Insert) return void(AddColumns());
    // Going through the button keeps removal in one place, its click handler.
    if (Event->key() == Qt::Key_Delete) return BotoEsborrarColumna->click();
    TFLlistaCamps::keyPressEvent(Event);
}
