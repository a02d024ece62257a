/*
 * Shows the progress of an e-mail being sent and hooks that window into the sender through
 * SmtpProgressViewFactory. An adapter owns the window, passes the sender's progress calls on to it
 * and runs the waiting loop, which alternates between the caller's pump and the window's own
 * events until the caller reports the work done. The OK button doubles as the state: it stays
 * disabled until SendingFinished, and every way of closing the window checks it. The maximum has
 * to be set before positions arrive, because positions are scaled by it.
 */
#include "correspondence/windows/ZQ7SMTPF.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "correspondence/ZQ7SMTP.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/CodePage.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

// The bar counts in steps of at most 2^31 - 1.
int Scaled(int64_t Value, int64_t Max) {
  // Larger maxima are divided by a whole step, the added 1 keeping the quotient within an int: for
  // 6,000,000,000 the step is 2 + 1 = 3, so the bar runs to 2,000,000,000 and position
  // 3,000,000,000 shows as half.
  if (Max <= 0x7fffffff) return static_cast<int>(Value);
  return static_cast<int>(Value / (Max / 0x7fffffff + 1));
}

class TSmtpWindowView : public TSmtpProgressView {
 public:
  TSmtpWindowView() : window_(new TZQ7SMTPF) {}
  // The window is created without a parent, so nothing else deletes it.
  ~TSmtpWindowView() override { delete window_; }
  void SetProgressMax(int64_t Max) override { window_->SetProgressMax(Max); }
  void SetProgressPosition(int64_t Position) override { window_->SetProgressPosition(Position); }
  void ProgressComplete() override { window_->ProgressComplete(); }
  void AddDetail(const std::string& Text) override { window_->AddDetail(Text); }
  void SendingFinished(bool Success, bool AccountGiven) override {
    window_->SendingFinished(Success, AccountGiven);
    success_ = Success;
  }
  void Run(bool Interactive, const std::function<void()>& Pump, const std::function<bool()>& Done) override {
    if (Interactive) {
      window_->setModal(true);
      window_->show();
    }
    // the worker's events come in while the window answers the user
    while (!Done()) {
      Pump();
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(10);
    }
    // Done may turn true after the loop's last Pump; this one delivers what is left, so that
    // success_ is up to date for the test below.
    Pump();
    if (!Interactive || (CierreAutomatico && success_)) {
      window_->hide();
      return;
    }
    // the user reads the outcome and closes with OK
    QEventLoop wait;
    QObject::connect(window_, &QDialog::finished, &wait, &QEventLoop::quit);
    // OK works as soon as SendingFinished has run, so the user may have closed the window inside
    // the loop above. Its finished signal would then be past and this wait would never end.
    if (window_->isVisible()) wait.exec();
  }

 private:
  TZQ7SMTPF* window_;
  bool success_ = false;
};

}  // namespace

TZQ7SMTPF::TZQ7SMTPF(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ZQ7SMTPF");
  setWindowTitle(Q(CaptionTextOr(1450, "Env\xEDo de Correo Electr\xF3nico")));
  setFixedWidth(520);
  setFont(QFont("KorvanaPR9", 9));
  Titol = new QLabel(windowTitle(), this);
  Titol->setGeometry(19, 10, 482, 24);
  QFont big = font();
  big.setPointSize(12);
  big.setBold(true);
  Titol->setFont(big);
  // red 0, green 117, blue 234
  Titol->setStyleSheet("color: rgb(0, 117, 234);");
  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setGeometry(8, 40, 504, 260);
  LEstado = new QLabel(Q(CaptionTextOr(1451, "Estado")), panel);
  LEstado->setGeometry(11, 10, 200, 18);
  LblInfo = new QLabel(Q(CaptionTextOr(1452, "Operaci\xF3n en proceso")), panel);
  LblInfo->setObjectName("LblInfo");
  LblInfo->setGeometry(11, 32, 482, 18);
  auto* processed = new QLabel(Q("Procesado"), panel);
  processed->setGeometry(11, 60, 200, 18);
  BarraProgres = new QProgressBar(panel);
  BarraProgres->setGeometry(11, 82, 482, 20);
  BarraProgres->setRange(0, 1);
  BarraProgres->setValue(0);
  LabelDet = new QLabel(Q(CaptionTextOr(1458, "Detalles")), panel);
  LabelDet->setGeometry(11, 113, 200, 18);
  Detalles = new QPlainTextEdit(panel);
  Detalles->setObjectName("Detalles");
  Detalles->setReadOnly(true);
  Detalles->setGeometry(11, 133, 482, 111);
  BtnDetalles = new QPushButton(this);
  // With auto-default off, Enter on a focused button goes on to keyPressEvent instead of clicking
  // that button.
  BtnDetalles->setAutoDefault(false);
  BtnOk = new QPushButton(Q(CaptionTextOr(365, "&Aceptar")), this);
  BtnOk->setToolTip(Q(CaptionTextOr(366, "Cerrar la ventana")));
  BtnOk->setEnabled(false);
  BtnOk->setAutoDefault(false);
  connect(BtnDetalles, &QPushButton::clicked, this, [this] { BtnDetallesClick(); });
  connect(BtnOk, &QPushButton::clicked, this, [this] { accept(); });
  // starts with the details hidden
  BtnDetallesClick();
}

// The constructor calls this with details_ still true, so the window opens folded and BtnDetalles
// gets its first caption here. It must come after all the widgets exist. The buttons hang 40 above
// the bottom edge: at 314 unfolded, at 172 folded.
void TZQ7SMTPF::BtnDetallesClick() {
  details_ = !details_;
  const int height = details_ ? 354 : 212;
  setFixedHeight(height);
  BtnDetalles->setText(Q(details_ ? CaptionTextOr(1455, "Sin Detalles") : CaptionTextOr(1456, "Mostrar Detalles")));
  LabelDet->setVisible(details_);
  Detalles->setVisible(details_);
  BtnDetalles->setGeometry(8, height - 40, 150, 30);
  BtnOk->setGeometry(412, height - 40, 100, 30);
  qobject_cast<QWidget*>(Detalles->parent())->setFixedHeight(details_ ? 260 : 118);
}

void TZQ7SMTPF::SetProgressMax(int64_t Max) {
  max_ = Max;
  // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, hence at least 1.
  BarraProgres->setRange(0, std::max(1, Scaled(Max, Max)));
}

void TZQ7SMTPF::SetProgressPosition(int64_t Position) {
  // QProgressBar ignores a value beyond its range, so a position past the maximum is held at the
  // end instead.
  BarraProgres->setValue(std::min(BarraProgres->maximum(), Scaled(Position, max_)));
}

void TZQ7SMTPF::ProgressComplete() { BarraProgres->setValue(BarraProgres->maximum()); }

void TZQ7SMTPF::AddDetail(const std::string& Text) { Detalles->appendPlainText(Q(Text)); }

void TZQ7SMTPF::SendingFinished(bool Success, bool AccountGiven) {
  BarraProgres->setValue(BarraProgres->maximum());
  // Enabling OK is what unlocks closeEvent, reject and Enter; it precedes setFocus because a
  // disabled button cannot take the focus.
  BtnOk->setEnabled(true);
  BtnOk->setFocus();
  if (Success)
    LblInfo->setText(Q(CaptionTextOr(1454, "El mensaje se ha enviado.")));
  else if (AccountGiven)
    LblInfo->setText(Q(CaptionTextOr(1453, "No se ha podido enviar el mensaje.")));
  else
    LblInfo->setText(
        Q(CaptionTextOr(1459, "No se ha podido enviar el mensaje: faltan el servidor, el usuario o la contrase\xF1" "a.")));
}

void TZQ7SMTPF::closeEvent(QCloseEvent* Event) {
  // closes only once the sending has ended
  if (isVisible() && !BtnOk->isEnabled()) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// Escape arrives here without passing closeEvent, so it needs its own check.
void TZQ7SMTPF::reject() {
  if (BtnOk->isEnabled()) QDialog::reject();
}

void TZQ7SMTPF::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    if (BtnOk->isEnabled()) accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void InstallSmtpProgressWindow() {
  SmtpProgressViewFactory = [] { return std::unique_ptr<TSmtpProgressView>(new TSmtpWindowView); };
}
