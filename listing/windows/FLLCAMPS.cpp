// listing/windows/FLLCAMPS.cpp
#include "listing/windows/FLLCAMPS.h"

#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"

TFLlistaCamps::TFLlistaCamps(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables, QWidget* Parent)
    : TFPareDia(QStringLiteral("Campos y variables"), Parent), model_(Evaluator, Variables) {
    setObjectName("FLlistaCamps");
    AplicaCanvis->hide();
    Panel->addWidget(new QLabel(QStringLiteral("Fichero"), this));
    LlistaFitxers = Named(new QComboBox(this), "LlistaFitxers");
    for (const TPickerEntry& e : model_.Entries()) LlistaFitxers->addItem(ToQString(e.Title));
    Panel->addWidget(LlistaFitxers);
    Llista = Named(new QTableWidget(0, 4, this), "Llista");
    Llista->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Tipo"), QStringLiteral("Ancho"),
                                       QStringLiteral("Decimales")});
    Llista->setSelectionBehavior(QAbstractItemView::SelectRows);
    Llista->setSelectionMode(QAbstractItemView::SingleSelection);
    Llista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Llista->verticalHeader()->hide();
    Llista->horizontalHeader()->setStretchLastSection(true);
    Llista->setMinimumSize(520, 300);
    Panel->addWidget(Llista);
    ZQ7BotoF3 = AddButton("ZQ7BotoF3", QStringLiteral("F3 Buscar"));
    connect(ZQ7BotoF3, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString t = QInputDialog::getText(this, QStringLiteral("Buscar"), QStringLiteral("Texto a buscar"),
                                                QLineEdit::Normal, ToQString(searched_), &ok);
        if (ok) Search(FromQString(t));
    });
    connect(LlistaFitxers, &QComboBox::activated, this, [this](int e) { ShowEntry(e, 0); });
    connect(Llista, &QTableWidget::cellDoubleClicked, this, [this] { Accept(); });
    int entry = -1, row = 0;
    model_.Locate(Initial, entry, row);
    ShowEntry(entry, row);
    Llista->setFocus();
}

void TFLlistaCamps::ShowEntry(int Entry, int Row) {
    Llista->setRowCount(0);
    if (Entry < 0) return;
    LlistaFitxers->setCurrentIndex(Entry);
    const TPickerEntry& e = model_.Entries()[static_cast<size_t>(Entry)];
    Llista->setRowCount(static_cast<int>(e.Rows.size()));
    for (size_t r = 0; r < e.Rows.size(); ++r) {
        const TPickerRow& row = e.Rows[r];
        int c = 0;
        for (const std::string& text : {row.Name, row.Type, row.Width, row.Decimals})
            Llista->setItem(static_cast<int>(r), c++, new QTableWidgetItem(ToQString(text)));
    }
    if (!e.Rows.empty()) Llista->selectRow(std::min(Row, static_cast<int>(e.Rows.size()) - 1));
}

bool TFLlistaCamps::Search(const std::string& Text) {
    searched_ = Text;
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

void TFLlistaCamps::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F3) {
        // F3 again repeats the last search; the first asks for the text.
        if (!searched_.empty() && !(Event->modifiers() & Qt::ShiftModifier)) Search(searched_);
        else ZQ7BotoF3->click();
        return;
    }
    TFPareDia::keyPressEvent(Event);
}

std::string PickExpressionField(TAvaluadorBasic& Evaluator, const std::string& Initial, bool Variables,
                                QWidget* Parent) {
    TFLlistaCamps picker(Evaluator, Initial, Variables, Parent);
    if (picker.exec() != 1) return "";
    return picker.Chosen();
}
