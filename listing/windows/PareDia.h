// listing/windows/PareDia.h: the base of the designer's dialogs: a title, a
// panel, and the button row (Aplicar cambios, F1, F3, the dialog's own
// buttons, INI, FIN, Aceptar, Cancelar) with the framework's keys: End (FIN)
// goes to Aceptar, Home (INI) to the first field, F3 looks up in the focused
// field, F1 opens the help, Esc cancels. In a text field End and Home only
// act as FIN and INI once the caret is at the text's end or start. An apply
// that fails says why and leaves the dialog open.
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
    QPushButton *ZQ7BotoF1, *ZQ7BotoF3, *BotoINI, *BOTOFIN;
    // A button of the dialog's own, left of INI.
    QPushButton* AddButton(const char* Name, const QString& Text);
    // Runs Step; a failure shows its message and answers false.
    bool Try(const std::function<void()>& Step);
    // The help context F1 opens (0: the program's help on its first topic).
    int HelpContext = 0;

    // FIN: the focus to Aceptar. INI: the focus to the first field.
    virtual void BOTOFINClick();
    virtual void BotoINIClick();
    // A key of the framework's buttons pressed in the dialog (End, Home, F1):
    // true when it was taken.
    bool DispatchKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers);

protected:
    // Aceptar: apply and close; Aplicar cambios: apply and stay; Cancelar.
    virtual void Accept();
    virtual void ApplyChanges();
    virtual void Cancel() { QDialog::reject(); }
    virtual void Apply() {}
    void reject() override { Cancel(); }

private:
    QHBoxLayout* buttons_;
    int ownAt_ = 0;
};

// A widget's name for tests and screenshots.
template <class W> W* Named(W* Widget, const char* Name) {
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}
