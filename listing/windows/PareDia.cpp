// listing/windows/PareDia.cpp
#include "listing/windows/PareDia.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/QtText.h"

TFPareDia::TFPareDia(const QString& Title, QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(Title);
    auto* v = new QVBoxLayout(this);
    Titol = Named(new QLabel(Title, this), "Titol");
    QFont f = Titol->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    Titol->setFont(f);
    Titol->setStyleSheet(QStringLiteral("color: #0075EA"));
    v->addWidget(Titol);
    Panel = new QVBoxLayout;
    v->addLayout(Panel);
    buttons_ = new QHBoxLayout;
    v->addLayout(buttons_);
    auto make = [this](const char* Name, const QString& Text) {
        auto* b = Named(new QPushButton(Text, this), Name);
        b->setAutoDefault(false);
        buttons_->addWidget(b);
        return b;
    };
    buttons_->addStretch();
    AplicaCanvis = make("AplicaCanvis", QStringLiteral("Aplicar cambios"));
    BAceptar = make("BAceptar", QStringLiteral("Aceptar"));
    BCancelar = make("BCancelar", QStringLiteral("Cancelar"));
    BAceptar->setDefault(true);
    connect(BAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(AplicaCanvis, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(BCancelar, &QPushButton::clicked, this, [this] { Cancel(); });
}

QPushButton* TFPareDia::AddButton(const char* Name, const QString& Text) {
    auto* b = Named(new QPushButton(Text, this), Name);
    b->setAutoDefault(false);
    buttons_->insertWidget(own_++, b);
    return b;
}

bool TFPareDia::Try(const std::function<void()>& Step) {
    try {
        Step();
        return true;
    } catch (const EAbort&) {
        return false;   // the user's own Cancelar: nothing to say
    } catch (const std::exception& e) {
        QMessageBox::warning(this, ToQString(ListingText(nullptr, 40002)), ToQString(e.what()));
        return false;
    }
}

void TFPareDia::Accept() {
    if (Try([this] { Apply(); })) done(1);
}

void TFPareDia::ApplyChanges() { Try([this] { Apply(); }); }
