// listing/windows/ZQ7LPROI.cpp
#include "listing/windows/ZQ7LPROI.h"

#include <QLabel>
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/QtText.h"

// The edits are made in the order of the prompts' items, and Apply pairs the two lists by index,
// so both must keep the same order and length.
TZQ7FPreg::TZQ7FPreg(TZQ7PregInterrogant& Prompts, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Valores del filtro"), Parent), prompts_(Prompts) {
    setObjectName("ZQ7FPreg");
    AplicaCanvis->hide();
    auto* form = new QFormLayout;
    for (TMatPreg& item : prompts_.Items()) {
        const char* what = item.Kind == 0 ? "igual a" : item.Kind == 1 ? "desde" : "hasta";
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1("Preg%1").arg(Edits.size()));
        // The width follows the expected text up to a cap: a date takes 10 characters, so 85
        // pixels; a length of 1 is widened to 4, so 37; a length of 30 would give 245 and stops at
        // 195.
        const int chars = item.Field.Kind == pfDate ? 10 : std::max(item.Field.Length, 4);
        e->setFixedWidth(std::min(8 * chars + 5, 195));
        if (item.Field.Kind != pfDate) e->setMaxLength(std::max(item.Field.Length, 1));
        form->addRow(ToQString(item.Field.Caption) + QStringLiteral(" ") + QString::fromUtf8(what), e);
        Edits.push_back(e);
    }
    Panel->addLayout(form);
    if (!Edits.empty()) Edits.front()->setFocus();
}

void TZQ7FPreg::Apply() {
    // All values are stored before Rewrite runs, since it builds the filter from the items.
    for (size_t i = 0; i < Edits.size(); ++i) prompts_.Items()[i].Value = FromQString(Edits[i]->text());
    result_ = prompts_.Rewrite();   // an unreadable value is said and keeps the form open
}

void InstallFilterPromptForm() {
    ListingFilterPromptForm = [](TZQ7PregInterrogant& Prompts) {
        TZQ7FPreg f(Prompts, QApplication::activeWindow());
        return f.exec() == 1;
    };
}
