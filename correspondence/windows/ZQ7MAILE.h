// The correspondence window: the library of letters (a folder tree, the
// folder's documents and a preview), the composer's page and the outbox with
// its state grid, queue actions and entry preview.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "correspondence/DocumentLibrary.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TZQ7Taula;
class TZQ4PreviewCorrespondencia;
class TZQ7MAILTF;

// What the window asks of the program's other windows: the document editor
// and preview (rich text) and the merge. Unset entries
// raise a "not built" error naming what is missing.
struct TCorrespondenceHooks {
  // The editor on File, modal; true when the document was saved. MayAccept
  // false opens it without saving; KeepPageSetup false gives DIN A4 with the
  // default margins.
  std::function<bool(const std::string& File, bool MayAccept, bool KeepPageSetup)> EditDocument;
  // The screen preview of File; 5 when the person asked to edit it there.
  std::function<int(const std::string& File)> PreviewDocument;
  // File's text shown read-only in View; false when it cannot be loaded.
  std::function<bool(const std::string& File, QTextEdit* View)> ShowDocument;
  // The correspondence merge of File: mode 0 printer, 4 export.
  std::function<void(const std::string& File, int Mode)> RunRtfMerge;
  // What the window did, for whoever started the program.
  std::function<void(const std::string& Line)> Trace;
};
extern TCorrespondenceHooks CorrespondenceHooks;

class TZQ7MAILEF : public QDialog {
 public:
  // Operation 10232 from the menu, 1 from the composer's entries (keeps the
  // spool work files and the page).
  explicit TZQ7MAILEF(uint16_t Operation, QWidget* Parent = nullptr);
  ~TZQ7MAILEF() override;

  static TZQ7MAILEF* Instance();

  // Focus modes: 0 tree, 1 document list, 2 composer, 3 outbox grid, 4 an
  // address being edited, 5 OK or exit.
  void UpdateButtons(int Mode);
  void SetSeriesMode(bool Series);
  void ZQ7PagecontrolChange();
  int ActivePage() const;  // 0 Archivos, 1 Enviar, 2 Estado

  // -- Archivos
  void ListDocuments();
  std::string CurrentFolder() const { return folder_; }
  std::string SelectedBaseName() const;
  bool SelectDocument(const std::string& Name);  // by name without prefix
  void NewDocument();
  void RenameDocument();
  void DeleteDocument();
  void EditSelected();
  void PreviewSelected();
  void ToggleDocumentPreview();
  void SearchDocuments();
  void SelectFolder(const std::string& Folder);

  // -- Estado
  void RefreshOutbox();
  void Resend();
  void Cancel();
  void CorrectAndResend();
  // The composer filled again from an outbox entry's spool file.
  void RebuildMessageFromSpool(const std::string& SpoolFile, const std::string& Subject, const std::string& Person,
                               const std::string& Company, const std::string& Fax, const std::string& EMail);
  // The letterhead of the composer's printer settings on or off.
  void ToggleLetterhead();
  void UpdateLetterheadGlyph();
  // Set while another part of the program fills the composer: the window
  // does not close meanwhile.
  static bool Filling;
  void ToggleMark(int Row);
  void ToggleEntryPreview();
  void ShowOutboxListing();
  TZQ7Taula* Outbox() const { return outbox_.get(); }
  bool OutboxTimerActive() const;

  QTabWidget* ZQ7Pagecontrol = nullptr;
  QWidget *Archivos = nullptr, *Enviar = nullptr, *Estado = nullptr;
  QTreeWidget* TreeView = nullptr;
  QTableWidget* LListaArxius = nullptr;
  QTextEdit* WPPreview = nullptr;
  QLabel *LabelCarp = nullptr, *LabelArx = nullptr, *ImatgeOperacio = nullptr;
  QTableWidget* GridEstat = nullptr;
  QLineEdit *DescPersona = nullptr, *DescAsunto = nullptr;
  TZQ4PreviewCorrespondencia* PanelPreview = nullptr;
  TZQ7MAILTF* Composer = nullptr;
  QPushButton *BotoF1 = nullptr, *BotoF2 = nullptr, *BotoF3 = nullptr, *BotoF4 = nullptr, *BotoINS = nullptr,
              *BotoDEL = nullptr, *BotoINI = nullptr, *BotoFIN = nullptr, *BotoOK = nullptr, *BotoSal = nullptr,
              *Definir = nullptr, *BotoDetalle = nullptr, *BotoMembret = nullptr, *Reenvia = nullptr,
              *RecEnv = nullptr, *CancelBtn = nullptr, *Grup = nullptr, *BotoTots = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildArchivos();
  void BuildEnviar();
  void BuildEstado();
  void BuildButtons(QWidget* Row);
  void Watch(QWidget* W);
  void Trace(const std::string& Line) const;
  void Guard(const std::function<void()>& Action);
  void LoadTree();
  void ExpandNode(QTreeWidgetItem* Node);
  QTreeWidgetItem* NodeFor(const std::string& Folder);
  void DocumentRowChanged();
  void EditDocument(const std::string& BaseName, bool KeepPageSetup, bool MayAccept);
  void ShowDocumentPreview(const std::string& File);
  void GoToDocument(const std::string& File);
  void EndDocumentSearch();
  void StepSearch(bool Forward);
  void ApplyOrder();
  void LoadOutboxRows();
  void OutboxRowChanged();
  void TimerTimer();
  void SwitchPage(int Delta);
  bool KeyArchivos(QObject* Watched, QKeyEvent* Key);
  bool KeyEstado(QKeyEvent* Key);
  std::vector<long> Marks() const;
  void SayUnwritten(const std::vector<std::string>& Names);
  bool OutboxNotEmpty() const;
  std::string CurrentState() const;

  uint16_t operation_;
  int mode_ = 5, previousMode_ = 5;
  std::string folder_;
  bool treeLoaded_ = false, mayEdit_ = false, exists_ = true;
  std::string previewed_;
  std::vector<TLibraryDocument> docs_;
  TDocumentSearch search_;
  std::unique_ptr<TZQ7Taula> outbox_;
  bool estadoEnabled_ = false;
  int order_ = 0;
  bool series_ = false, allUsers_ = false, descending_ = false;
  std::vector<long> recs_;
  std::set<long> marks_;
  bool loadingRows_ = false;
  int searchColumn_ = 0;
  QTimer* timer_ = nullptr;
  QSplitter *docSplit_ = nullptr, *gridSplit_ = nullptr;
};

// The one correspondence window, made when missing, shown modally until it
// closes (the menu's operation 10232).
void OpenCorrespondenceWindow(uint16_t Operation = 10232);

// The correspondence window on its composer, prefilled for one recipient
// (Kind 0..3 the recipients table); opened for this when it is not open, and
// shown until it closes.
void OpenCorrespondenceWith(const std::string& Number, const std::string& Company, const std::string& Person,
                            const std::string& EMail, const std::string& Fax, const std::string& Address,
                            const std::string& Locality, const std::string& Country, const std::string& Subject,
                            const std::string& Attachments, const std::string& Body, bool FicheroMayusculas, int Kind);
void ComposeMessageTo(const std::string& Number, const std::string& Company, const std::string& Person,
                      const std::string& EMail, const std::string& Fax, const std::string& Address,
                      const std::string& Locality, const std::string& Country, const std::string& Subject,
                      const std::string& Attachments, const std::string& Body, int Kind);
