// The outbox entry below the state grid, or an entry of the correspondence
// log: page 1 of the message as the outbox listing prints it, its attachment
// lines as links that open the attachment with the program of its file type.
#pragma once

#include <QScrollArea>

#include <string>
#include <vector>

#include "correspondence/ZQ7MAILI.h"

class QLabel;
class TZQ7Taula;

class TZQ4PreviewCorrespondencia : public QScrollArea {
 public:
  explicit TZQ4PreviewCorrespondencia(QWidget* Parent = nullptr);
  ~TZQ4PreviewCorrespondencia() override;
  // Draws the table's current entry once the posted request arrives, so
  // that several requests in a row cost one drawing.
  void ShowEntry(TZQ7Taula* Table);
  bool Busy() const { return busy_; }
  // The shown table is the correspondence log (its entries hold the message).
  bool IsCorrespondenceLog() const;
  // The current entry printed (0) or in the screen preview (1).
  void RenderCurrentEntry(TZQ7Taula* Table, int Destination);
  // Writes the attachment of the link last pointed at where the person says.
  void SaveAttachmentAs();
  // Writes attachment Name of the shown entry to a private folder; its path,
  // or "" when it is not there.
  std::string ExtractEntryAttachment(const std::string& Name);

  std::vector<std::string> LinkTexts;
  std::vector<QRect> LinkRects;
  int LinkIndex = -1;
  long DrawnRecord() const { return drawn_; }
  QLabel* Page = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void WMShowEntry();
  void Draw();
  void OpenAttachment(const std::string& Name);
  void RenderEntry(TZQ7Taula* Table, int Destination, std::vector<TSpoolPrintRequest::TPrintedLine>* Lines);
  bool WriteAttachment(const std::string& Name, std::string& Out);
  TZQ7Taula* table_ = nullptr;
  long drawn_ = -1;
  bool busy_ = false, posted_ = false;
  // the missing printer is said once, not at every entry drawn
  bool noPrinterSaid_ = false;
  std::string private_;
};

// The pattern of the attachment lines (text 1368).
std::string AttachmentLinePattern();
