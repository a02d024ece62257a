// The outbox list ("Lista de Envíos"): which states to list, then the
// listing of the outbox's entries of one group and user.
#pragma once

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QPushButton;
class QRadioButton;

class TZQ7MAILLF : public QDialog {
 public:
  // Group "0" single sends, "1" series sends; User "" for all users.
  TZQ7MAILLF(const std::string& Group, const std::string& User, QWidget* Parent = nullptr);
  void EstatClick();
  // The run's variables; empty (after the message) when nothing is chosen.
  std::vector<std::string> RequestVariables();
  void Run(uint8_t Destination);

  QRadioButton *Seleccionados = nullptr, *Todos = nullptr;
  std::array<QCheckBox*, 9> Estat{};
  QPushButton *BotoFIN = nullptr, *BotoOK = nullptr, *Sal = nullptr;

 private:
  void keyPressEvent(QKeyEvent* Event) override;
  void RunListingNow(uint8_t Destination);
  std::string group_, user_;
  bool hasEmailC_ = true;
};

// The state text's default where the language library has none.
std::string OutboxStateDefault(int Text);
