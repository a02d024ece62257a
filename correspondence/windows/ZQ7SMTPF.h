// The progress window of an e-mail being sent: the bar of the bytes sent,
// what is happening, and on demand the details the server said.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TZQ7SMTPF : public QDialog {
public:
  explicit TZQ7SMTPF(QWidget* Parent = nullptr);

  void SetProgressMax(int64_t Max);
  void SetProgressPosition(int64_t Position);
  void ProgressComplete();
  void AddDetail(const std::string& Text);
  void SendingFinished(bool Success, bool AccountGiven);
  void BtnDetallesClick();
  bool DetailsShown() const { return details_; }

  QLabel *Titol = nullptr, *LEstado = nullptr, *LblInfo = nullptr, *LabelDet = nullptr;
  QProgressBar* BarraProgres = nullptr;
  QPushButton *BtnDetalles = nullptr, *BtnOk = nullptr;
  QPlainTextEdit* Detalles = nullptr;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  void keyPressEvent(QKeyEvent* Event) override;

private:
  bool details_ = true;
  int64_t max_ = 0;
};

// The sender shows this window from now on (SmtpProgressViewFactory).
void InstallSmtpProgressWindow();
