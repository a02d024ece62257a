// The two small dialogs of the letters library: the name, access and date of
// a new or renamed document (which creates or renames the file), and what to
// search for in the library.
#pragma once

#include <QDialog>

#include <string>

#include "platform/rtl/DateTime.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TZQ7MAILEF1 : public QDialog {
 public:
  // Mode 0 creates a document in Folder, 1 renames OldBase there.
  TZQ7MAILEF1(int Mode, const std::string& Folder, const std::string& OldBase, QWidget* Parent = nullptr);
  void ZQ7BotoAceptarClick();
  // The base name made (create) or the name without prefix (rename).
  std::string Result;

  QLabel* Titol = nullptr;
  QLineEdit* NomDoc = nullptr;
  QRadioButton* Acceso[3] = {};
  QDateEdit* DataF = nullptr;
  QPushButton *Aceptar = nullptr, *Sal = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  int Access() const;
  TDateTime ChosenDate() const;
  void Refuse(int Message);
  int mode_;
  std::string folder_, old_;
};

// The name of a new empty document made in Folder, or "" when cancelled.
std::string AskNewDocumentName(const std::string& Folder, QWidget* Parent = nullptr);
// The new name (without prefix) of BaseName, the old one when cancelled.
std::string AskDocumentRename(const std::string& Folder, const std::string& BaseName, QWidget* Parent = nullptr);

class TZQ7MAILBF : public QDialog {
 public:
  explicit TZQ7MAILBF(QWidget* Parent = nullptr);
  QRadioButton* CBuscarEn[2] = {};
  QCheckBox* CheckSubCarpetas = nullptr;
  QLineEdit* EValor = nullptr;
  QPushButton *Aceptar = nullptr, *Sal = nullptr;
  bool InContent() const;
  bool Subfolders() const;
  std::string Value() const;
};

// The correspondence dialogs' messages: the text of Number in the program's
// language (Default without one), with an OK button.
void CorrespondenceMessage(int Number, const std::string& Default, int Caption = 170);
