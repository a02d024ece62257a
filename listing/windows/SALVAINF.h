// listing/windows/SALVAINF.h: "save as" of the listing designer: the name
// under which the listing goes into a library; OK leaves the library on the
// record to write, made (and posted with its name) when the name is new.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;
class TZQ7Taula;

class TFSalvaInf : public QDialog {
public:
    TFSalvaInf(TZQ7Taula* Library, QWidget* Parent = nullptr);
    QLineEdit* Nombre() const { return nombre_; }
    QPushButton* BotoF3() const { return f3_; }
    QPushButton* BAceptar() const { return ok_; }
    // OK: seeks the trimmed name; an existing one asks before it is replaced.
    void accept() override;

private:
    void UpdateButtons();
    TZQ7Taula* library_;
    QLineEdit* nombre_;
    QPushButton *ok_, *f3_;
};

// The replace question of an existing name (Yes: true); installed by tests.
extern std::function<bool(const std::string& Name)> SaveAsReplaceQuestion;
