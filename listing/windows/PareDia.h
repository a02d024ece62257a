// listing/windows/PareDia.h: the base of the designer's dialogs: a title, a
// panel, and the button row (Aceptar, Cancelar, Aplicar cambios and the
// dialog's own buttons); Esc cancels. An apply that fails says why and
// leaves the dialog open.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

class TFPareDia : public QDialog {
public:
    explicit TFPareDia(const QString& Title, QWidget* Parent = nullptr);
    QLabel* Titol;
    QVBoxLayout* Panel;
    QPushButton *BAceptar, *BCancelar, *AplicaCanvis;
    // A button of the dialog's own, left of the row's standard ones.
    QPushButton* AddButton(const char* Name, const QString& Text);
    // Runs Step; a failure shows its message and answers false.
    bool Try(const std::function<void()>& Step);

protected:
    // Aceptar: apply and close; Aplicar cambios: apply and stay; Cancelar.
    virtual void Accept();
    virtual void ApplyChanges();
    virtual void Cancel() { QDialog::reject(); }
    virtual void Apply() {}
    void reject() override { Cancel(); }

private:
    QHBoxLayout* buttons_;
    int own_ = 0;
};

// A widget's name for tests and screenshots.
template <class W> W* Named(W* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}
