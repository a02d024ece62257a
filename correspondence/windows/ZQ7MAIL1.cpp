/*
 * Runs the dialog that names a library document and the one that asks what to search for. The
 * first does its work while still open: its OK handler calls the library, where 0 closes the
 * dialog with Result filled, and any other number is shown as a message and leaves the dialog open
 * for another try. The Ask functions wrap it in a modal call. The search dialog only collects
 * choices, which its getters read from the widgets. Strings are ANSI outside the widgets, with Q
 * and A converting at that border.
 */
#include "correspondence/windows/ZQ7MAIL1.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/DocumentLibrary.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }
std::string A(const QString& S) { return Utf8ToAnsi(S.toStdString()); }

// Fallbacks for the numbers the library calls may return. A number not listed gives an empty
// default, so its message then depends on the language texts alone.
std::string MessageDefault(int Number) {
  switch (Number) {
    case 1384: return "El nombre del documento no es v\xE1lido.";
    case 1385: return "Ya existe un documento con este nombre.";
    case 1442: return "El documento est\xE1 en uso o no se puede renombrar.";
    case 1444: return "No se puede crear el documento.";
    case 1445: return "No se puede crear el documento: la carpeta no admite archivos.";
    default: return "";
  }
}

QDate ToQDate(TDateTime D) {
  int y, m, d;
  DecodeDate(D, y, m, d);
  return QDate(y, m, d);
}

}  // namespace

void CorrespondenceMessage(int Number, const std::string& Default, int Caption) {
  ShowMessageBox(CaptionTextOr(Number, Default), dkWarning, dbOK, 0,
                 CaptionTextOr(Caption, Caption == 170 ? "Atenci\xF3n" : " Correspondencia"));
}

TZQ7MAILEF1::TZQ7MAILEF1(int Mode, const std::string& Folder, const std::string& OldBase, QWidget* Parent)
    : QDialog(Parent), mode_(Mode), folder_(Folder), old_(OldBase) {
  setObjectName("ZQ7MAILEF1");
  setWindowTitle(Q(CaptionTextOr(1300, " Correspondencia")));
  auto* layout = new QVBoxLayout(this);
  Titol = new QLabel(Q(CaptionTextOr(3069, "Nombre y Acceso del Archivo")), this);
  Titol->setStyleSheet("color: #0075EA; font-weight: bold;");
  layout->addWidget(Titol);
  auto* frame = new QGroupBox(this);
  frame->setStyleSheet("QGroupBox { border: 1px solid #0075EA; background: #D5EAFF; }");
  auto* fl = new QVBoxLayout(frame);
  fl->addWidget(new QLabel(Q(CaptionTextOr(3051, "Nombre")), frame));
  NomDoc = new QLineEdit(frame);
  NomDoc->setObjectName("NomDoc");
  NomDoc->setMaxLength(60);
  NomDoc->setMinimumWidth(360);
  fl->addWidget(NomDoc);
  auto* access = new QGroupBox(Q(CaptionTextOr(3052, "Acceso otros usuarios")), frame);
  auto* al = new QHBoxLayout(access);
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the \xFA escape.
  const char* items[3] = {"P\xFA" "blico", "Restringido", "Privado"};
  for (int i = 0; i < 3; ++i) {
    // The index is the access level that Access returns and DocumentAccessOf selects by, so the
    // order of the captions must not change.
    Acceso[i] = new QRadioButton(Q(items[i]), access);
    Acceso[i]->setObjectName(QString("Acceso%1").arg(i));
    al->addWidget(Acceso[i]);
  }
  Acceso[0]->setChecked(true);
  fl->addWidget(access);
  fl->addWidget(new QLabel(Q(CaptionTextOr(3070, "Fecha")), frame));
  DataF = new QDateEdit(frame);
  DataF->setObjectName("DataF");
  DataF->setDisplayFormat("dd/MM/yyyy");
  DataF->setCalendarPopup(true);
  fl->addWidget(DataF);
  layout->addWidget(frame);
  auto* row = new QHBoxLayout;
  row->addStretch();
  Aceptar = new QPushButton(Q(CaptionTextOr(100, "OK")), this);
  Sal = new QPushButton(Q(CaptionTextOr(166, "SAL")), this);
  for (QPushButton* b : {Aceptar, Sal}) {
    // Enter belongs to eventFilter here; an auto-default button would compete for it.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  layout->addLayout(row);
  connect(Aceptar, &QPushButton::clicked, this, [this] { ZQ7BotoAceptarClick(); });
  connect(Sal, &QPushButton::clicked, this, &QDialog::reject);
  // Key events go to the control with the focus, so each one needs the filter for Enter and
  // Backspace to work throughout.
  for (QWidget* w : std::initializer_list<QWidget*>{NomDoc, Acceso[0], Acceso[1], Acceso[2], DataF, Aceptar, Sal})
    w->installEventFilter(this);

  TDateTime date = ZQ7GLOB->ProgramDate;
  // A program date of zero or less counts as unset, and the current date takes its place.
  if (date <= 0) date = Now();
  if (mode_ == 1) {
    // The prefix is hidden from the person and shown as the access choice instead.
    // DocumentAccessOf indexes Acceso directly, so its result has to be 0 to 2.
    NomDoc->setText(Q(StripAccessPrefix(OldBase)));
    date = DocumentDate(Folder, OldBase);
    Acceso[DocumentAccessOf(OldBase)]->setChecked(true);
  }
  DataF->setDate(ToQDate(date));
  NomDoc->setFocus();
}

// Tests the strictest level first and falls back to 0, public, when neither of the other two is
// checked.
int TZQ7MAILEF1::Access() const { return Acceso[2]->isChecked() ? 2 : Acceso[1]->isChecked() ? 1 : 0; }

TDateTime TZQ7MAILEF1::ChosenDate() const {
  const QDate d = DataF->date();
  return EncodeDate(d.year(), d.month(), d.day());
}

// Puts the focus back on the name, ready to be corrected. It returns void so that the OK handler
// can report and leave in one statement.
void TZQ7MAILEF1::Refuse(int Message) {
  CorrespondenceMessage(Message, MessageDefault(Message), Message == 1442 ? 1300 : 170);
  NomDoc->setFocus();
}

void TZQ7MAILEF1::ZQ7BotoAceptarClick() {
  // Trimmed in the field itself, so that after a refusal the person sees the name that was tried.
  NomDoc->setText(NomDoc->text().trimmed());
  const char letter = ZQ7GLOB->UserLetter;
  const std::string name = A(NomDoc->text());
  if (mode_ == 1) {
    // old_ is the full base name with its prefix, which still identifies the file after a refused
    // attempt, as it is not changed here.
    const int r = RenameLibraryDocument(folder_, old_, name, Access(), ChosenDate(), letter);
    if (r != 0) return Refuse(r);
    Result = Trim(name);
  } else {
    std::string base;
    const int r = CreateLibraryDocument(folder_, name, Access(), ChosenDate(), letter, base);
    if (r != 0) return Refuse(r);
    Result = base;
  }
  // Reached only after the library returned 0, so Accepted means the document has been created or
  // renamed.
  accept();
}

bool TZQ7MAILEF1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Enter steps through the fields like Tab and presses a button only when that button has the
    // focus. Returning true keeps the key from QDialog.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (Watched == Aceptar || Watched == Sal) static_cast<QPushButton*>(Watched)->click();
      else focusNextChild();
      return true;
    }
    // Backspace goes back one control, except in the name, where it must still delete. In the date
    // field it therefore moves away instead of erasing a digit.
    if (k->key() == Qt::Key_Backspace && Watched != NomDoc) {
      focusPreviousChild();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

std::string AskNewDocumentName(const std::string& Folder, QWidget* Parent) {
  TZQ7MAILEF1 d(0, Folder, "", Parent);
  return d.exec() == QDialog::Accepted ? d.Result : std::string();
}

std::string AskDocumentRename(const std::string& Folder, const std::string& BaseName, QWidget* Parent) {
  TZQ7MAILEF1 d(1, Folder, BaseName, Parent);
  // Cancelling and confirming an unchanged name give the same result, so the caller cannot tell
  // them apart by it.
  return d.exec() == QDialog::Accepted ? d.Result : StripAccessPrefix(BaseName);
}

TZQ7MAILBF::TZQ7MAILBF(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ZQ7MAILBF");
  setWindowTitle(Q(CaptionTextOr(1300, " Correspondencia")));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(Q(CaptionTextOr(252, "Buscar")), this);
  title->setStyleSheet("color: #0075EA; font-weight: bold;");
  layout->addWidget(title);
  auto* where = new QGroupBox(this);
  auto* wl = new QHBoxLayout(where);
  CBuscarEn[0] = new QRadioButton(Q("Nombre Documento"), where);
  CBuscarEn[1] = new QRadioButton(Q("Nombre y Contenido Documento"), where);
  for (QRadioButton* r : CBuscarEn) wl->addWidget(r);
  CBuscarEn[0]->setChecked(true);
  layout->addWidget(where);
  CheckSubCarpetas = new QCheckBox(Q(CaptionTextOr(1395, "Buscar en Subcarpetas")), this);
  layout->addWidget(CheckSubCarpetas);
  layout->addWidget(new QLabel(Q(CaptionTextOr(1396, "Valor")), this));
  EValor = new QLineEdit(this);
  EValor->setObjectName("EValor");
  EValor->setMaxLength(43);
  layout->addWidget(EValor);
  auto* row = new QHBoxLayout;
  row->addStretch();
  Aceptar = new QPushButton(Q(CaptionTextOr(100, "OK")), this);
  Sal = new QPushButton(Q(CaptionTextOr(166, "SAL")), this);
  // There is no key filter in this dialog; the default button is what lets Enter in the value
  // field start the search.
  Aceptar->setDefault(true);
  row->addWidget(Aceptar);
  row->addWidget(Sal);
  layout->addLayout(row);
  connect(Aceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(Sal, &QPushButton::clicked, this, &QDialog::reject);
  EValor->setFocus();
}

bool TZQ7MAILBF::InContent() const { return CBuscarEn[1]->isChecked(); }
bool TZQ7MAILBF::Subfolders() const { return CheckSubCarpetas->isChecked(); }
// Returned as typed, spaces included. OK does not check for an empty value, so the caller must be
// ready for one.
std::string TZQ7MAILBF::Value() const { return A(EValor->text()); }
