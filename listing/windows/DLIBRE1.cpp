// listing/windows/DLIBRE1.cpp
#include "listing/windows/DLIBRE1.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ZQ7VGLOB.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "xbase/ZQ7TAULA.h"

// Lets the user pick one listing out of a library table. The dialog reads the table once, sorts
// name and record number pairs, and splits them into two parallel lists that share their indexes
// with the grid rows. Typing moves the current row through the binary search here, and accepting
// moves the table to the record stored for that row. The company pick then reads the name back
// from the table itself, so the table's position carries the result.
int NearestListingName(const std::vector<std::string>& Names, const std::string& Text) {
    if (Names.empty()) return -1;
    const auto it = std::lower_bound(Names.begin(), Names.end(), Trim(Text));
    // With names ALFA, CLIENTES and VENTAS, the text B gives 1, while Z lies after them all and
    // gives 2, the last row.
    return it == Names.end() ? static_cast<int>(Names.size()) - 1 : static_cast<int>(it - Names.begin());
}

TDiaLibre::TDiaLibre(TZQ7Taula* Library, QWidget* Parent) : QDialog(Parent), library_(Library) {
    setObjectName("DiaLibre");
    setWindowTitle(QString::fromUtf8("Selecci\u00f3n del informe de la librer\u00eda"));
    auto* layout = new QVBoxLayout(this);
    informe_ = new QLineEdit(this);
    informe_->setObjectName("Informe");
    layout->addWidget(informe_);
    grid_ = new QListWidget(this);
    grid_->setObjectName("Grid");
    grid_->setFixedWidth(477);
    grid_->setMinimumHeight(224);
    layout->addWidget(grid_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Salir"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &TDiaLibre::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    QObject::connect(grid_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // The names in name order, with their records.
    std::vector<std::pair<std::string, int>> rows;
    // A null or closed table leaves the lists and the grid empty, and accept then refuses to
    // close.
    if (library_ && library_->Active()) {
        library_->First();
        while (!library_->Eof()) {
            rows.push_back({TrimRight(library_->FieldByName("NOMBRE")->AsString()), library_->RecNo()});
            library_->Next();
        }
    }
    // Pairs compare by name first and record number second, so equal names stay in record order.
    // The binary search needs this same ascending order.
    std::stable_sort(rows.begin(), rows.end());
    for (const auto& r : rows) {
        names_.push_back(r.first);
        recNos_.push_back(r.second);
        grid_->addItem(ToQString(r.first));
    }
    if (!names_.empty()) grid_->setCurrentRow(0);
    // Names are upper case; the search follows the typing.
    QObject::connect(informe_, &QLineEdit::textEdited, this, [this](const QString& Text) {
        // Setting the text puts the cursor at the end, so its position is kept and put back. The
        // programmatic change does not emit textEdited, so the handler does not call itself.
        const int cursor = informe_->cursorPosition();
        informe_->setText(Text.toUpper());
        informe_->setCursorPosition(cursor);
        const int row = NearestListingName(names_, FromQString(Text.toUpper()));
        if (row >= 0) grid_->setCurrentRow(row);
    });
    informe_->setFocus();
}

std::string TDiaLibre::Chosen() const {
    const int row = grid_->currentRow();
    return row >= 0 && row < static_cast<int>(names_.size()) ? names_[static_cast<size_t>(row)] : std::string();
}

void TDiaLibre::accept() {
    const int row = grid_->currentRow();
    // Without a current row the dialog stays open, and the table is not moved.
    if (row < 0 || row >= static_cast<int>(recNos_.size())) return;
    if (library_) library_->SetRecNo(recNos_[static_cast<size_t>(row)]);
    QDialog::accept();
}

std::string PickCompanyListing() {
    TZQ7Taula* lrd = ZQ7GLOB->ListingLibrary;
    if (!lrd || !lrd->Active()) throw Exception("The company has no listing library");
    TDiaLibre dialog(lrd);
    if (dialog.exec() != QDialog::Accepted) return {};
    return TrimRight(lrd->FieldByName("NOMBRE")->AsString());
}
