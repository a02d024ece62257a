// The mail reception window: the user's mailbox listed by the marker of the
// subjects, one message fetched with its attachments, deleted on the server
// only once the user confirms with OK a second time.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "correspondence/ZQ7MAILR.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextBrowser;

class TZQ7MAILRF : public QDialog {
public:
  // Mode: 0 backup sets, 1 documents ("@C@"). ProgramName: the running program's.
  TZQ7MAILRF(int Mode, const std::string& Server, const std::string& User, const std::string& Password,
             const std::string& ProgramName, QWidget* Parent = nullptr);
  ~TZQ7MAILRF() override;

  // 0 connecting and listing, 1 list shown, 2 downloading, 3 waiting for the
  // confirmation, 4 deleting on the server, 5 done.
  int State() const { return state_; }
  // The saved attachments, at most ten; the caller's only after OK.
  std::vector<std::string> FitxersRebuts;
  // The rows listed (their messages), in grid order.
  const std::vector<RegMiss>& Listed() const { return listed_; }
  // Heard once the listing ended.
  std::function<void()> OnListed;

  void AceptarClick();
  void BotoDELClick();
  // The shown text on A4 pages in the document preview.
  void MTexteClick();

  QTableWidget* Missatges = nullptr;
  QTextBrowser* MTexte = nullptr;
  QLabel *LTexte = nullptr, *Estado = nullptr;
  QProgressBar* Progres = nullptr;
  QPushButton *Aceptar = nullptr, *Sal = nullptr, *BotoDEL = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;
  void done(int Result) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Activate();
  void SetState(int State);
  void Status(const std::string& Text);
  void Message(int Number, const std::string& Default, const std::string& Reason = {});
  bool MayClose() const { return state_ == 1 || state_ == 3 || state_ == 5; }
  // While the server is reached (state 0) a person can always cancel: the
  // request stops at its next check and the window closes.
  bool cancelAsked_ = false;
  void Finish();
  // the text 18 per cent larger or smaller
  void Zoom(bool In);
  int CurrentMessage() const;

  int mode_;
  std::string server_, user_, password_, program_;
  std::unique_ptr<TMailbox> box_;
  std::vector<RegMiss> listed_;
  int state_ = 0, kept_ = -1;
  bool activated_ = false, finished_ = false;
};

// Shows the window modally; after OK the saved attachments' paths (the first
// one the backup set), otherwise none. Listed, when given, hears the rows
// once they are listed.
std::vector<std::string> RunMailReception(int Mode, const std::string& Server, const std::string& User,
                                          const std::string& Password,
                                          const std::function<void(const std::vector<RegMiss>&)>& Listed = {});
