// listing/windows/FEDITIFR.cpp
#include "listing/windows/FEDITIFR.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

#include "listing/CINFORME.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/QtText.h"

// Shows a listing definition as text in a read-only window. The report is written to a memory
// stream in its binary form, the stream is turned into text, and the dialog displays, searches and
// copies that text. ShowListingDefinitionText runs the whole path: it registers the classes, loads
// the listing into a report of its own, fills the window and waits until it closes. Taking the
// text goes through the report's own SaveToStream, so the report is touched by it and its sections
// have to be arranged again.
std::string ListingDefinitionText(TInforme& Report) {
    TMemoryStream ifr;
    Report.SaveToStream(ifr);
    const std::string text = ObjectBinaryToText(std::string(static_cast<const char*>(ifr.Memory()),
                                                            static_cast<size_t>(ifr.Size())));
    // The stream's layout changes with a save: the sections are placed again.
    Report.ArrangeSections();
    return text;
}

// Offsets count the bytes of Text. An empty needle counts as not found, where std::string::find
// would answer From; From equal to the size is allowed and finds nothing.
size_t FindListingText(const std::string& Text, const std::string& Needle, size_t From) {
    if (Needle.empty() || From > Text.size()) return std::string::npos;
    return Text.find(Needle, From);
}

TEDITIFRF::TEDITIFRF(QWidget* Parent) : QDialog(Parent) {
    setObjectName("EDITIFRF");
    setWindowTitle(QStringLiteral("Visualizar Modo Texto"));
    auto* layout = new QVBoxLayout(this);
    titol_ = new QLabel(QStringLiteral("Fichero"), this);
    layout->addWidget(titol_);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Buscar"), this);
    label->setObjectName("LBuscar");
    row->addWidget(label);
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName("Buscar");
    // Alt+B goes to the search text; the mark shows as the underlined B.
    label->setBuddy(buscar_);
    row->addWidget(buscar_);
    layout->addLayout(row);
    texto_ = new QPlainTextEdit(this);
    texto_->setObjectName("Texto");
    texto_->setReadOnly(true);
    texto_->setLineWrapMode(QPlainTextEdit::NoWrap);
    texto_->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    layout->addWidget(texto_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* f3 = buttons->addButton(QStringLiteral("Buscar (F3)"), QDialogButtonBox::ActionRole);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copiar"), QDialogButtonBox::ActionRole);
    copy->setObjectName("BCopiar");
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    QObject::connect(f3, &QPushButton::clicked, this, [this] { SearchNext(); });
    QObject::connect(copy, &QPushButton::clicked, this, [this] { CopyAll(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setFixedWidth(538);
    setMinimumHeight(512);
    buscar_->setFocus();
}

void TEDITIFRF::SetText(const std::string& Text) {
    text_ = Text;
    texto_->setPlainText(ToQString(Text));
    texto_->document()->setModified(false);
}

void TEDITIFRF::SetTitle(const std::string& Title) { titol_->setText(ToQString(Title)); }

// Each search starts where the selected match ends, or at the top with nothing selected, and does
// not wrap. In "ab ab" the text "ab" is found at 0, then from 2 at 3, then from 5 no more; false
// comes back and the last match stays selected.
bool TEDITIFRF::SearchNext() {
    // Positions count characters of the widget's text.
    const QString all = texto_->toPlainText();
    const QString needle = buscar_->text();
    if (needle.isEmpty()) return false;
    const QTextCursor c = texto_->textCursor();
    const int from = c.hasSelection() ? c.selectionEnd() : 0;
    const int at = all.indexOf(needle, from, Qt::CaseSensitive);
    if (at < 0) return false;
    QTextCursor found(texto_->document());
    found.setPosition(at);
    // KeepAnchor leaves the anchor at the start of the match, so the cursor selects all of it; the
    // next search takes its starting point from that selection.
    found.setPosition(at + static_cast<int>(needle.size()), QTextCursor::KeepAnchor);
    texto_->setTextCursor(found);
    texto_->ensureCursorVisible();
    texto_->setFocus();
    return true;
}

void TEDITIFRF::CopyAll() {
    texto_->selectAll();
    QGuiApplication::clipboard()->setText(texto_->toPlainText());
}

void TEDITIFRF::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F3) {
        SearchNext();
        return;
    }
    // Insert copies while the text has the focus; otherwise the key goes on to the base class.
    if (Event->key() == Qt::Key_Insert && texto_->hasFocus()) {
        CopyAll();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void ShowListingDefinitionText(const std::string& Name) {
    RegisterListingClasses();
    TInforme report(nullptr);
    LoadListingDefinition(report, Name);
    TEDITIFRF viewer;
    viewer.SetText(ListingDefinitionText(report));
    viewer.SetTitle(Name);
    viewer.exec();
}
