#include "correspondence/windows/ZQ7MAILRF.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "core/ZQ7DLG.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

std::string Caption() { return CaptionTextOr(1200, "Correo Electr\xF3nico"); }

// The column titles: one text, its parts separated by ";".
std::vector<std::string> ColumnTitles() {
  std::vector<std::string> t;
  std::string s = CaptionTextOr(1210, "Fecha;Hora;Remitente;Asunto") + ";";
  for (size_t p; (p = s.find(';')) != std::string::npos; s.erase(0, p + 1)) t.push_back(s.substr(0, p));
  while (t.size() < 4) t.emplace_back();
  return t;
}

}  // namespace

TZQ7MAILRF::TZQ7MAILRF(int Mode, const std::string& Server, const std::string& User, const std::string& Password,
                       const std::string& ProgramName, QWidget* Parent)
    : QDialog(Parent), mode_(Mode), server_(Trim(Server)), user_(Trim(User)), password_(Trim(Password)),
      program_(ProgramName) {
  setObjectName("ZQ7MAILRF");
  setWindowTitle(Q(Caption()));
  setFixedWidth(814);
  setMinimumHeight(500);
  auto* layout = new QVBoxLayout(this);
  Missatges = new QTableWidget(0, 5, this);
  Missatges->setObjectName("Missatges");
  QStringList titles;
  for (const std::string& t : ColumnTitles()) titles << Q(t);
  titles << QString();
  Missatges->setHorizontalHeaderLabels(titles);
  Missatges->setColumnHidden(4, true);
  Missatges->setColumnWidth(0, 68);
  Missatges->setColumnWidth(1, 45);
  Missatges->setColumnWidth(2, 238);
  Missatges->horizontalHeader()->setStretchLastSection(true);
  Missatges->verticalHeader()->hide();
  Missatges->verticalHeader()->setDefaultSectionSize(20);
  Missatges->setSelectionBehavior(QAbstractItemView::SelectRows);
  Missatges->setSelectionMode(QAbstractItemView::SingleSelection);
  Missatges->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Missatges->setTabKeyNavigation(false);
  Missatges->installEventFilter(this);
  layout->addWidget(Missatges, 3);
  LTexte = new QLabel(Q(CaptionTextOr(1211, "Texto del mensaje")), this);
  layout->addWidget(LTexte);
  MTexte = new QTextBrowser(this);
  MTexte->setObjectName("MTexte");
  // a received page reaches nothing outside itself
  MTexte->setOpenLinks(false);
  MTexte->setOpenExternalLinks(false);
  MTexte->setFixedWidth(747);
  MTexte->setFont(QFont("Arial", 11));
  MTexte->installEventFilter(this);
  MTexte->viewport()->installEventFilter(this);
  layout->addWidget(MTexte, 2);
  auto* bottom = new QHBoxLayout;
  Progres = new QProgressBar(this);
  Progres->setTextVisible(false);
  Progres->setFixedWidth(180);
  bottom->addWidget(Progres);
  Estado = new QLabel(this);
  Estado->setObjectName("Estado");
  bottom->addWidget(Estado, 1);
  BotoDEL = new QPushButton(Q(mode_ == 1 ? CaptionTextOr(633, "&Borrar Documento") : CaptionTextOr(630, "&Borrar Copia")),
                            this);
  BotoDEL->setAutoDefault(false);
  Aceptar = new QPushButton(Q(CaptionTextOr(365, "&Aceptar")), this);
  Aceptar->setAutoDefault(false);
  Aceptar->installEventFilter(this);
  Sal = new QPushButton(Q(CaptionTextOr(166, "SAL")), this);
  Sal->setAutoDefault(false);
  bottom->addWidget(BotoDEL);
  bottom->addWidget(Aceptar);
  bottom->addWidget(Sal);
  layout->addLayout(bottom);
  connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
  connect(BotoDEL, &QPushButton::clicked, this, [this] { BotoDELClick(); });
  connect(Sal, &QPushButton::clicked, this, [this] { reject(); });
  resize(814, 560);
  SetState(0);
}

TZQ7MAILRF::~TZQ7MAILRF() { Finish(); }

void TZQ7MAILRF::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // listed once: a failed connection is not tried again at every activation
  if (!activated_) {
    activated_ = true;
    QTimer::singleShot(0, this, [this] { Activate(); });
  }
}

void TZQ7MAILRF::Status(const std::string& Text) {
  Estado->setText(Q(Text));
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TZQ7MAILRF::Message(int Number, const std::string& Default, const std::string& Reason) {
  std::string text = CaptionTextOr(Number, Default);
  if (!Reason.empty()) text += "\\xd" + Reason;
  ShowMessageBox(text, Number == 1430 ? dkInformation : dkWarning, dbOK, 0, Caption());
}

void TZQ7MAILRF::SetState(int State) {
  state_ = State;
  const bool any = !listed_.empty();
  Aceptar->setEnabled((State == 1 && any) || State == 3);
  Missatges->setEnabled(State <= 1);
  BotoDEL->setEnabled(State == 1 && any);
  Sal->setEnabled(State == 0 || State == 1 || State == 3);
}

void TZQ7MAILRF::Activate() {
  SetState(0);
  Status(CaptionTextOr(1425, "Conectando con el servidor..."));
  if (server_.empty()) {
    Status("");
    Message(1431, "No se ha podido conectar con el servidor de correo.",
            "El usuario no tiene servidor POP3 o IMAP.");
    SetState(1);
    if (OnListed) OnListed();
    return;
  }
  std::vector<RegMiss> all;
  try {
    box_ = std::make_unique<TMailbox>(server_, user_, password_);
    box_->KeepGoing = [this] {
      // While the server is reached the person's clicks and keys go through
      // too (Cancel stays in reach); once a message is chosen they wait.
      if (state_ == 0) QApplication::processEvents();
      else QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      return !cancelAsked_;
    };
    Status(CaptionTextOr(1424, "Leyendo los mensajes..."));
    all = box_->List([this](int Read, int Count) {
      Progres->setMaximum(std::max(Count, 1));
      Progres->setValue(Read);
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  } catch (const std::exception& e) {
    Status("");
    if (cancelAsked_ || (box_ && box_->Cancelled)) {
      SetState(1);
      if (OnListed) OnListed();
      reject();
      return;
    }
    if (box_ && box_->Imap())
      Message(1426, "El servidor de correo ha rechazado la conexi\xF3n.", e.what());
    else
      Message(1431, "No se ha podido conectar con el servidor de correo.", e.what());
    SetState(1);
    if (OnListed) OnListed();
    return;
  }
  // A message whose header cannot be read may be what was waited for: it is
  // listed, said unreadable, and can be deleted.
  bool unreadable = false;
  for (const RegMiss& r : all)
    if (r.Unreadable || SubjectFitsMode(r.Subject, mode_, program_)) {
      listed_.push_back(r);
      unreadable = unreadable || r.Unreadable;
    }
  const std::string unreadableText = CaptionTextOr(1432, "No se ha podido leer el mensaje.");
  Missatges->setRowCount(static_cast<int>(listed_.size()));
  for (int i = 0; i < static_cast<int>(listed_.size()); ++i) {
    const RegMiss& r = listed_[i];
    const std::string cells[5] = {r.Date, r.Time.substr(0, 5), r.From,
                                  r.Unreadable ? unreadableText : ShownSubject(r.Subject), r.Number};
    for (int c = 0; c < 5; ++c) Missatges->setItem(i, c, new QTableWidgetItem(Q(cells[c])));
  }
  Progres->setMaximum(1);
  Progres->setValue(1);
  if (all.empty()) {
    Status("");
    Message(1430, "No hay mensajes en el buz\xF3n.");
  } else {
    Status(CaptionTextOr(1420, "Mensajes del buz\xF3n"));
  }
  if (!listed_.empty()) Missatges->setCurrentCell(0, 0);
  SetState(1);
  if (unreadable) Message(1432, "No se ha podido leer el mensaje.");
  Missatges->setFocus();
  if (OnListed) OnListed();
}

int TZQ7MAILRF::CurrentMessage() const {
  const int row = Missatges->currentRow();
  return row >= 0 && row < static_cast<int>(listed_.size()) ? row : -1;
}

void TZQ7MAILRF::AceptarClick() {
  if (state_ == 1) {
    const int row = CurrentMessage();
    if (row < 0) {
      SoundBeep(0);
      Missatges->setFocus();
      return;
    }
    SetState(2);
    Status(CaptionTextOr(1421, "Recibiendo el mensaje..."));
    TReceivedMessage received;
    try {
      received = box_->Retrieve(listed_[row]);
    } catch (const std::exception& e) {
      Status("");
      Message(1433, "No se ha podido recibir el mensaje.", e.what());
      SetState(1);
      return;
    }
    kept_ = row;
    if (!received.Unsaved.empty()) {
      // what could not be written is said, never passed on as received
      std::string names;
      for (const std::string& n : received.Unsaved) names += (names.empty() ? "" : ", ") + n;
      Message(1428, "No se han podido guardar los archivos recibidos:", names);
    }
    if (!received.Html.empty())
      MTexte->setHtml(Q(received.Html));
    else
      MTexte->setPlainText(Q(received.Text));
    // all are saved; the caller hears of the first ten
    FitxersRebuts.assign(received.Files.begin(), received.Files.begin() + std::min<size_t>(received.Files.size(), 10));
    // a message some of whose files could not be saved stays on the server
    if (DeletedRightAfterFetch(server_) && received.Unsaved.empty()) {
      SetState(3);
      AceptarClick();
      return;
    }
    SetState(3);
    Status(mode_ == 1 ? CaptionTextOr(1423, "Pulse Aceptar para recibir el documento.")
                      : CaptionTextOr(1422, "Pulse Aceptar para recibir la copia."));
    Aceptar->setFocus();
  } else if (state_ == 3) {
    SetState(4);
    Status(CaptionTextOr(1427, "Borrando el mensaje del servidor..."));
    try {
      box_->Delete(listed_[kept_]);
    } catch (const std::exception& e) {
      // the files stay the user's to take again: nothing confirmed is lost
      Status("");
      Message(1434, "No se ha podido borrar el mensaje del servidor.", e.what());
      SetState(3);
      return;
    }
    SetState(5);
    Status("");
    accept();
  }
}

void TZQ7MAILRF::BotoDELClick() {
  const int row = CurrentMessage();
  if (state_ != 1 || row < 0) return;
  const std::string ask = mode_ == 1 ? CaptionTextOr(718, "\xBF" "Borrar el documento del servidor de correo?")
                                     : CaptionTextOr(716, "\xBF" "Borrar la copia del servidor de correo?");
  if (ShowMessageBox(ask, dkWarning, dbYes | dbNo, 0, Caption()) != 6) return;
  SetState(4);
  try {
    box_->Delete(listed_[row]);
  } catch (const std::exception& e) {
    Message(1434, "No se ha podido borrar el mensaje del servidor.", e.what());
    SetState(1);
    return;
  }
  listed_.erase(listed_.begin() + row);
  Missatges->removeRow(row);
  SetState(1);
  Missatges->setFocus();
}

void TZQ7MAILRF::Finish() {
  if (finished_) return;
  finished_ = true;
  // without the confirmation nothing received stays behind
  if (result() != QDialog::Accepted && box_) box_->DiscardReceived();
  if (result() != QDialog::Accepted) FitxersRebuts.clear();
  box_.reset();
}

void TZQ7MAILRF::closeEvent(QCloseEvent* Event) {
  if (!MayClose()) {
    if (state_ == 0) cancelAsked_ = true;
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TZQ7MAILRF::reject() {
  if (state_ == 0) {
    cancelAsked_ = true;
    return;
  }
  if (MayClose()) QDialog::reject();
}

void TZQ7MAILRF::done(int Result) {
  QDialog::done(Result);
  Finish();
}

void TZQ7MAILRF::Zoom(bool In) {
  QFont f = MTexte->font();
  f.setPointSizeF(std::max(4.0, f.pointSizeF() * (In ? 1.18 : 1 / 1.18)));
  MTexte->setFont(f);
}

bool TZQ7MAILRF::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == MTexte->viewport() && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    MTexteClick();
    return false;
  }
  // Shift with the wheel zooms the text as Shift with the arrows does
  if (Event->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(Event)->modifiers() & Qt::ShiftModifier)) {
    Zoom(static_cast<QWheelEvent*>(Event)->angleDelta().y() > 0);
    return true;
  }
  if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if ((k->modifiers() & Qt::ShiftModifier) && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
      Zoom(k->key() == Qt::Key_Up);
      return true;
    }
    if (Watched == Missatges) {
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Tab) {
        Aceptar->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Delete) {
        if (BotoDEL->isEnabled()) BotoDELClick();
        return true;
      }
    }
    if (Watched == Aceptar) {
      if (k->key() == Qt::Key_Backspace) {
        if (Missatges->isEnabled()) Missatges->setFocus();
        return true;
      }
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        if (Aceptar->isEnabled()) AceptarClick();
        return true;
      }
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TZQ7MAILRF::MTexteClick() {
  const std::string text = Utf8ToAnsi(MTexte->toPlainText().toStdString());
  if (Trim(text).empty()) return;
  try {
    if (!CorrespondenceHooks.RunRtfMerge)
      throw Exception("The document preview of a received message (the correspondence merge) is not built into this program");
    // A4, 0.7 cm left and right, 1 cm at the top and 1.5 cm at the bottom
    std::string rtf = PlainTextToRtfDocument(StringReplace(text, "\n", "\r\n", rfReplaceAll));
    const size_t at = rtf.find("{\\rtf1");
    if (at != std::string::npos)
      rtf.insert(at + 6, "\\paperw11906\\paperh16838\\margl397\\margr397\\margt567\\margb850 ");
    const std::string dir = MakeTempFolder("zq-mailr");
    if (dir.empty()) throw Exception("No se puede crear la carpeta temporal del texto");
    const std::string file = dir + "/MENSAJE.RTF";
    {
      std::ofstream out(file, std::ios::binary);
      out << rtf;
    }
    struct TRemove {
      std::string dir, file;
      ~TRemove() {
        std::remove(file.c_str());
        rmdir(dir.c_str());
      }
    } remove{dir, file};
    CorrespondenceHooks.RunRtfMerge(file, 2);
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), dkError, dbOK, 0, CaptionTextOr(1200, "Correo Electr\xF3nico"));
  }
}

std::vector<std::string> RunMailReception(int Mode, const std::string& Server, const std::string& User,
                                          const std::string& Password,
                                          const std::function<void(const std::vector<RegMiss>&)>& Listed) {
  TZQ7MAILRF window(Mode, Server, User, Password, ZQ7GLOB->ProgramName);
  if (Listed) window.OnListed = [&] { Listed(window.Listed()); };
  if (window.exec() != QDialog::Accepted) return {};
  return window.FitxersRebuts;
}
