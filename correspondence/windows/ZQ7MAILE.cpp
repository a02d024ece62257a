/*
 * Drives the correspondence dialog, which has three pages over one shared button row: a document
 * library, an embedded composer and an outbox grid read from the spool table. Button clicks branch
 * on the active page, and UpdateButtons recomputes the row from that page and a mode number that
 * mostly follows the keyboard focus. A document goes from the library to the composer with F2, a
 * sent message brings the outbox forward, and an outbox entry can be taken apart and put back into
 * the composer. Grid rows and recs_ share one index, so they must be rebuilt together, and outbox
 * actions work on the table's current record or on the marked record numbers. The free functions
 * at the end reuse the registered window if there is one, or run a new one modally.
 */
#include "correspondence/windows/ZQ7MAILE.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/OutboxView.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/ZQ7SPOOL.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "correspondence/windows/OutboxEntryPreview.h"
#include "correspondence/windows/ZQ7MAIL1.h"
#include "correspondence/windows/ZQ7MAILL.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/HelpKey.h"
#include "richtext/ZQ7MERGE.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// The editor, preview and merge hooks are tested before use, and an unset one ends in NotBuilt. An
// unset Trace is skipped silently.
TCorrespondenceHooks CorrespondenceHooks;
// Raised while OpenCorrespondenceWith fills the composer. closeEvent refuses to close as long as
// it is set.
bool TZQ7MAILEF::Filling = false;

namespace {

// never cut, however many parts come
std::string Digits(int N, int Width) { return ZeroPaddedDigits(N, Width); }

// Takes Widget out of Layout or of the layout nested in it that holds it.
bool TakeFromLayout(QLayout* Layout, QWidget* Widget) {
  // Goes depth first and returns right after a removal, so the loop never continues over a layout
  // whose count has just changed.
  for (int i = 0; i < Layout->count(); ++i) {
    QLayoutItem* item = Layout->itemAt(i);
    if (item->widget() == Widget) {
      // takeAt hands the layout item to the caller, who has to delete it. Deleting the item does
      // not delete the widget it stood for.
      delete Layout->takeAt(i);
      return true;
    }
    if (item->layout() && TakeFromLayout(item->layout(), Widget)) return true;
  }
  return false;
}

// The window that OpenCorrespondenceWith and OpenCorrespondenceWindow reuse. The constructor sets
// it and the destructor clears it.
TZQ7MAILEF* instance = nullptr;

// Q and A are the border between the program's ANSI strings and Qt's Unicode ones. Text that is
// already UTF-8 must not pass through Q, or it would be converted twice.
QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }
std::string A(const QString& S) { return Utf8ToAnsi(S.toStdString()); }

char UserLetter() { return ZQ7GLOB->UserLetter; }
bool Supervisor() { return IsSupervisorSession(*ZQ7GLOB); }

// Inside Guard this exception becomes an error box, so a button whose hook is unset tells the user
// instead of doing nothing.
[[noreturn]] void NotBuilt(const std::string& What) { throw Exception(What + " is not built into this program"); }

// Splits a 0xRRGGBB value: 0xD5EAFF gives red 213, green 234, blue 255.
QColor Rgb(uint32_t C) { return QColor((C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF); }

// A table without the column reads as an empty text instead of failing, and trailing padding is
// cut, so callers can test the result with empty().
std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? TrimRight(f->AsString()) : std::string();
}

// An empty folder stays empty rather than becoming the root "\". "C:\DOCS" turns into "C:\DOCS\",
// and "C:\" is left as it is.
std::string WithSlash(const std::string& F) { return F.empty() || F.back() == '\\' ? F : F + "\\"; }

QPushButton* Button(QWidget* Parent, const char* Name, const std::string& Text, const std::string& Hint = {}) {
  auto* b = new QPushButton(Q(Text), Parent);
  b->setObjectName(Name);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one by
  // itself. Here Enter is handled in the event filter's key methods.
  b->setAutoDefault(false);
  if (!Hint.empty()) b->setToolTip(Q(Hint));
  return b;
}

// The state grid's columns: state, time, sender, company, address.
const char* const kGridFields[5] = {"ESTADO", "TRAT", "S_USUENV", "S_EMPRESA", "S_TELFAX"};

}  // namespace

TZQ7MAILEF* TZQ7MAILEF::Instance() { return instance; }

TZQ7MAILEF::TZQ7MAILEF(uint16_t Operation, QWidget* Parent) : QDialog(Parent), operation_(Operation) {
  // Registered before anything is built, so a call to Instance() made during construction already
  // finds this window.
  instance = this;
  setObjectName("ZQ7MAILEF");
  setWindowTitle(Q(CaptionTextOr(1300, " Correspondencia")));
  auto* layout = new QVBoxLayout(this);
  ZQ7Pagecontrol = new QTabWidget(this);
  ZQ7Pagecontrol->setObjectName("ZQ7Pagecontrol");
  ZQ7Pagecontrol->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(ZQ7Pagecontrol, 1);
  // The order of these calls fixes the tab numbers used as literals throughout: 0 Archivos, 1
  // Enviar, 2 Estado. BuildButtons has to come after BuildEnviar because it moves two of the
  // composer's buttons onto the shared row.
  BuildArchivos();
  BuildEnviar();
  BuildEstado();
  auto* row = new QWidget(this);
  BuildButtons(row);
  layout->addWidget(row);
  // the window's OK stands for the composer's
  Composer->Host.Ok = BotoOK;

  // the outbox page exists only with an outbox that opens
  if (!Trim(ZQ7GLOB->SpoolFolder).empty()) {
    outbox_ = OpenSpoolTable(ZQ7GLOB->SpoolFolder, false, false);
    // Stays false when the table is null or not active. The tab is then disabled, the timer never
    // starts and SwitchPage refuses page 2.
    estadoEnabled_ = outbox_ && outbox_->Active();
  }
  ZQ7Pagecontrol->setTabEnabled(2, estadoEnabled_);
  timer_ = new QTimer(this);
  timer_->setInterval(10000);
  connect(timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  // The composer is the opening page unless ChooseOutboxOpening asks for the outbox below.
  int page = 1;
  if (estadoEnabled_) {
    timer_->start();
    allUsers_ = Supervisor();
    // Operation 1 is what OpenCorrespondenceWith passes when it needs a window to fill. Such a
    // window skips the spool deletion and stays on the composer, whatever the outbox holds.
    if (operation_ != 1) {
      DeleteMailSpoolPattern("*");
      const TOutboxOpening o = ChooseOutboxOpening(*outbox_, UserLetter());
      series_ = o.Series;
      if (o.Estado) page = 2;
    }
    SetSeriesMode(series_);
  }
  // Set before currentChanged is connected, so the page handler does not run here. It is called
  // once by hand at the end, when the size is set as well.
  ZQ7Pagecontrol->setCurrentIndex(page);
  connect(ZQ7Pagecontrol, &QTabWidget::currentChanged, this, [this] { ZQ7PagecontrolChange(); });
  // Wide enough for the outbox page's whole button row.
  resize(1040, 640);
  setMinimumSize(760, 470);
  ZQ7PagecontrolChange();
}

TZQ7MAILEF::~TZQ7MAILEF() {
  // A window built later may have taken over the registration, so only the window's own entry is
  // cleared.
  if (instance == this) instance = nullptr;
}

void TZQ7MAILEF::Trace(const std::string& Line) const {
  if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace(Line);
}

// Qt does not support exceptions leaving a slot or an event handler, so the button actions run
// through here and a std::exception ends as an error box with its text.
void TZQ7MAILEF::Guard(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), dkError, dbOK, 0, CaptionTextOr(1300, " Correspondencia"));
  }
}

// Sends the widget's events through eventFilter first. Keys, focus modes and search stepping work
// just for widgets registered this way.
void TZQ7MAILEF::Watch(QWidget* W) { W->installEventFilter(this); }

// ---- building ---------------------------------------------------------------

void TZQ7MAILEF::BuildArchivos() {
  Archivos = new QWidget;
  Archivos->setObjectName("Archivos");
  auto* layout = new QHBoxLayout(Archivos);
  auto* split = new QSplitter(Qt::Horizontal, Archivos);
  auto* left = new QWidget(split);
  auto* ll = new QVBoxLayout(left);
  ll->setContentsMargins(0, 0, 0, 0);
  LabelCarp = new QLabel(Q("Carpetas"), left);
  LabelCarp->setStyleSheet("color: #0075EA; font-weight: bold;");
  ll->addWidget(LabelCarp);
  TreeView = new QTreeWidget(left);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setStyleSheet("QTreeWidget { border: 1px solid #0075EA; } QTreeWidget::item:selected { background: #D5EAFF; color: black; }");
  ll->addWidget(TreeView);
  // Subfolders are read when a node is first opened, not when the tree is built.
  connect(TreeView, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { ExpandNode(n); });
  // folder_ follows the current node at once, but the listing waits for treeLoaded_. LoadTree and
  // GoToDocument keep that flag down to move the selection without ending a search or listing
  // twice. The node is null when the tree is cleared.
  connect(TreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
    if (!n) return;
    folder_ = A(n->data(0, Qt::UserRole).toString());
    if (treeLoaded_) {
      EndDocumentSearch();
      ListDocuments();
      // Row 0 is the blank row that ListDocuments puts first, so a change of folder leaves no
      // document selected.
      if (LListaArxius->rowCount() > 0) LListaArxius->setCurrentCell(0, 0);
    }
  });
  Watch(TreeView);
  docSplit_ = new QSplitter(Qt::Vertical, split);
  auto* right = new QWidget(docSplit_);
  auto* rl = new QVBoxLayout(right);
  rl->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  LabelArx = new QLabel(Q("Documentos"), right);
  LabelArx->setStyleSheet("color: #0075EA;");
  head->addWidget(LabelArx, 1);
  ImatgeOperacio = new QLabel(Q("Buscando"), right);
  ImatgeOperacio->setObjectName("ImatgeOperacio");
  ImatgeOperacio->setStyleSheet("color: #0075EA; font-weight: bold;");
  ImatgeOperacio->hide();
  head->addWidget(ImatgeOperacio);
  rl->addLayout(head);
  LListaArxius = new QTableWidget(0, 3, right);
  LListaArxius->setObjectName("LListaArxius");
  LListaArxius->setHorizontalHeaderLabels({Q("Nombre"), Q("Fecha"), QString()});
  // The hidden column keeps each document's prefix. SelectedBaseName puts it back in front of the
  // visible name to get the name of the file.
  LListaArxius->setColumnHidden(2, true);
  LListaArxius->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  LListaArxius->setColumnWidth(1, 90);
  LListaArxius->verticalHeader()->hide();
  LListaArxius->verticalHeader()->setDefaultSectionSize(19);
  LListaArxius->setSelectionBehavior(QAbstractItemView::SelectRows);
  LListaArxius->setSelectionMode(QAbstractItemView::SingleSelection);
  LListaArxius->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LListaArxius->setTabKeyNavigation(false);
  LListaArxius->setStyleSheet(
      "QTableWidget { background: #FFFFE1; border: 1px solid #0075EA; } QHeaderView::section { background: #D5EAFF; }");
  // With automatic sorting on, setItem could move a row before its other cells are filled. Header
  // clicks therefore sort once, on demand.
  LListaArxius->setSortingEnabled(false);
  connect(LListaArxius->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    LListaArxius->sortItems(c, LListaArxius->horizontalHeader()->sortIndicatorOrder());
  });
  connect(LListaArxius, &QTableWidget::currentCellChanged, this, [this] { DocumentRowChanged(); });
  connect(LListaArxius, &QTableWidget::cellDoubleClicked, this, [this] { Guard([this] { PreviewSelected(); }); });
  Watch(LListaArxius);
  rl->addWidget(LListaArxius);
  WPPreview = new QTextEdit(docSplit_);
  WPPreview->setObjectName("WPPreview");
  WPPreview->setReadOnly(true);
  // Hidden until BotoDetalle is pressed. DocumentRowChanged loads a document into it just while it
  // is visible, so moving through the list costs no rendering otherwise.
  WPPreview->hide();
  split->setStretchFactor(1, 3);
  layout->addWidget(split);
  ZQ7Pagecontrol->addTab(Archivos, Q(CaptionTextOr(1387, "Archivos")));
}

void TZQ7MAILEF::BuildEnviar() {
  Enviar = new QWidget;
  Enviar->setObjectName("Enviar");
  auto* layout = new QVBoxLayout(Enviar);
  layout->setContentsMargins(0, 0, 0, 0);
  Composer = new TZQ7MAILTF(Enviar, true);
  layout->addWidget(Composer);
  // The composer may report a change before BuildButtons has run, hence the test on BotoOK. Mode 5
  // is kept because it says that the focus is on OK or exit, and falling back to 2 would lose
  // that.
  Composer->Host.ButtonsChanged = [this] {
    if (BotoOK && ActivePage() == 1) UpdateButtons(mode_ == 5 ? 5 : 2);
  };
  // The grid is switched to the kind just sent, series or individual, before it is shown, as the
  // two are listed separately. Without a usable outbox there is nothing to update.
  Composer->Host.Sent = [this](bool Series, bool ShowOutbox) {
    Trace(std::string("composer sent") + (Series ? " a series" : ""));
    if (!estadoEnabled_) return;
    SetSeriesMode(Series);
    if (!ShowOutbox) return;
    RefreshOutbox();
    // Row 0 is chosen before the page turns. The page change reloads the grid, but LoadOutboxRows
    // looks up the current row's record again, so the choice holds.
    if (GridEstat->rowCount() > 0) GridEstat->setCurrentCell(0, 0);
    ZQ7Pagecontrol->setCurrentIndex(2);
  };
  Composer->Host.Close = [this] { close(); };
  Composer->Host.SwitchPage = [this](int Delta) { SwitchPage(Delta); };
  Composer->Host.Help = [this] { BotoF1->click(); };
  Composer->Host.LetterheadChanged = [this] { UpdateLetterheadGlyph(); };
  ZQ7Pagecontrol->addTab(Enviar, Q(CaptionTextOr(1399, "Env\xEDo")));
}

void TZQ7MAILEF::BuildEstado() {
  Estado = new QWidget;
  Estado->setObjectName("Estado");
  auto* layout = new QVBoxLayout(Estado);
  gridSplit_ = new QSplitter(Qt::Vertical, Estado);
  auto* top = new QWidget(gridSplit_);
  auto* tl = new QVBoxLayout(top);
  tl->setContentsMargins(0, 0, 0, 0);
  GridEstat = new QTableWidget(0, 5, top);
  GridEstat->setObjectName("GridEstat");
  GridEstat->setHorizontalHeaderLabels({Q(CaptionTextOr(1351, "Estado")), Q(CaptionTextOr(1352, "Fecha")),
                                        Q(CaptionTextOr(1353, "Us.")), Q(CaptionTextOr(1354, "Empresa")),
                                        Q(CaptionTextOr(1355, "Fax / e-mail"))});
  // Widths for the first four columns. The fifth, the address, stretches over what is left.
  const int widths[4] = {147, 91, 32, 243};
  for (int i = 0; i < 4; ++i) GridEstat->setColumnWidth(i, widths[i]);
  GridEstat->horizontalHeader()->setStretchLastSection(true);
  GridEstat->horizontalHeader()->setSectionsClickable(true);
  GridEstat->verticalHeader()->setDefaultSectionSize(20);
  // This narrow header column shows the tick of the marked rows.
  GridEstat->verticalHeader()->setFixedWidth(18);
  GridEstat->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridEstat->setSelectionMode(QAbstractItemView::SingleSelection);
  GridEstat->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridEstat->setTabKeyNavigation(false);
  GridEstat->setStyleSheet("QHeaderView::section { background: #DDDDDD; }");
  connect(GridEstat, &QTableWidget::currentCellChanged, this, [this] { OutboxRowChanged(); });
  connect(GridEstat, &QTableWidget::cellDoubleClicked, this, [this] { BotoOK->click(); });
  // A new column sets the table order again, ascending. A second click on the same column just
  // flips descending_, and LoadOutboxRows reverses the rows in memory. From column 0, one click on
  // column 3 sorts by it and another click reverses it without touching the index.
  connect(GridEstat->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
    if (c == order_) {
      descending_ = !descending_;
    } else if (c >= 0 && c <= 4) {
      order_ = c;
      descending_ = false;
      ApplyOrder();
    }
    LoadOutboxRows();
  });
  Watch(GridEstat);
  tl->addWidget(GridEstat, 1);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(new QLabel(Q(CaptionTextOr(1377, "Persona")), top));
  DescPersona = new QLineEdit(top);
  DescPersona->setObjectName("DescPersona");
  DescPersona->setReadOnly(true);
  DescPersona->setFocusPolicy(Qt::NoFocus);
  boxes->addWidget(DescPersona, 1);
  boxes->addWidget(new QLabel(Q(CaptionTextOr(1378, "Asunto")), top));
  DescAsunto = new QLineEdit(top);
  DescAsunto->setObjectName("DescAsunto");
  DescAsunto->setReadOnly(true);
  DescAsunto->setFocusPolicy(Qt::NoFocus);
  boxes->addWidget(DescAsunto, 2);
  tl->addLayout(boxes);
  PanelPreview = new TZQ4PreviewCorrespondencia(gridSplit_);
  PanelPreview->setObjectName("PanelPreview");
  PanelPreview->hide();
  layout->addWidget(gridSplit_);
  ZQ7Pagecontrol->addTab(Estado, Q(CaptionTextOr(1351, "Estado")));
}

void TZQ7MAILEF::BuildButtons(QWidget* Row) {
  auto* l = new QHBoxLayout(Row);
  l->setContentsMargins(0, 0, 0, 0);
  Definir = Button(Row, "Definir", "PRG", CaptionTextOr(1493, "Modificar el documento"));
  BotoMembret = Button(Row, "BotoMembret", "MBR", CaptionTextOr(1494, "Membrete"));
  BotoDetalle = Button(Row, "BotoDetalle", "Detalle", CaptionTextOr(1492, "Vista del documento"));
  Reenvia = Button(Row, "Reenvia", "&Reenviar", CaptionTextOr(1373, "Reenviar"));
  RecEnv = Button(Row, "RecEnv", "R&ectificar y Enviar", CaptionTextOr(1375, "Rectificar y Enviar"));
  CancelBtn = Button(Row, "Cancelar", "&Cancelar", CaptionTextOr(1372, "Cancelar el env\xEDo"));
  Grup = Button(Row, "Grup", "S", CaptionTextOr(1488, "Env\xEDos en serie"));
  BotoTots = Button(Row, "BotoTots", "T", "Todos los usuarios");
  BotoTots->hide();
  BotoF1 = Button(Row, "BotoF1", "F1", "Ayuda");
  BotoF2 = Button(Row, "BotoF2", "F2", CaptionTextOr(143, "Enviar por e-mail o fax"));
  BotoF3 = Button(Row, "BotoF3", "F3", CaptionTextOr(1349, "Buscar documento"));
  BotoF4 = Button(Row, "BotoF4", "F4", CaptionTextOr(140, "Exportar"));
  BotoINS = Button(Row, "BotoINS", "INS", CaptionTextOr(1348, "Nuevo documento"));
  BotoDEL = Button(Row, "BotoDEL", "DEL", CaptionTextOr(163, "Borrar"));
  BotoINI = Button(Row, "BotoINI", "INI", CaptionTextOr(99, "Renombrar"));
  BotoFIN = Button(Row, "BotoFIN", "FIN", CaptionTextOr(104, "Imprimir"));
  BotoOK = Button(Row, "BotoOK", "OK", CaptionTextOr(105, "Ver en pantalla"));
  BotoSal = Button(Row, "BotoSal", "SAL", CaptionTextOr(166, "Salir"));
  for (QPushButton* b : {Grup, BotoTots}) b->setFixedWidth(32);
  for (QPushButton* b : {Definir, BotoMembret, BotoDetalle, Reenvia, RecEnv, CancelBtn, Grup, BotoTots}) l->addWidget(b);
  // the composer's medium and series buttons stand on this row, after PRG
  for (QPushButton* b : {Composer->EnviosSerie, Composer->CorreuFax}) {
    // The button leaves the composer's layout before it changes parent, so that no stale item for
    // it stays behind there.
    if (QWidget* owner = b->parentWidget(); owner && owner->layout()) TakeFromLayout(owner->layout(), b);
    b->setParent(Row);
    // Each button goes directly behind Definir, so the list comes out reversed: EnviosSerie is
    // placed first, then CorreuFax pushes it right, giving Definir, CorreuFax, EnviosSerie.
    l->insertWidget(l->indexOf(Definir) + 1, b);
  }
  l->addStretch();
  for (QPushButton* b : {BotoF1, BotoF2, BotoF3, BotoF4, BotoINS, BotoDEL, BotoINI, BotoFIN, BotoOK, BotoSal}) {
    b->setFixedWidth(48);
    l->addWidget(b);
  }
  // These two hold the focus on any page, so their keys go through eventFilter, which passes them
  // on to the list, the grid or the composer.
  for (QPushButton* b : {BotoOK, BotoSal}) Watch(b);

  connect(BotoSal, &QPushButton::clicked, this, [this] {
    // On the composer's page leaving is the composer's decision. It closes the window through
    // Host.Close.
    if (ActivePage() == 1) Composer->SortirClick();
    else close();
  });
  // the help on the page's topic
  connect(BotoF1, &QPushButton::clicked, this, [this] {
    static const int contexts[3] = {16500, 16600, 16700};
    // currentIndex is -1 for a tab widget without a current page, and the clamp keeps the index
    // inside the table. The composer has two topics: 16600 normally and 16650 when EnvioSerie is
    // set.
    int context = contexts[std::clamp(ActivePage(), 0, 2)];
    if (ActivePage() == 1 && Composer->EnvioSerie) context = 16650;
    Trace("help " + std::to_string(context));
    if (DialogHelpHook) DialogHelpHook(context);
  });
  connect(Definir, &QPushButton::clicked, this, [this] { Guard([this] { EditSelected(); }); });
  connect(BotoDetalle, &QPushButton::clicked, this, [this] {
    Guard([this] { ActivePage() == 2 ? ToggleEntryPreview() : ToggleDocumentPreview(); });
  });
  connect(BotoMembret, &QPushButton::clicked, this, [this] { ToggleLetterhead(); });
  connect(BotoINS, &QPushButton::clicked, this, [this] { Guard([this] { NewDocument(); }); });
  connect(BotoINI, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 0) RenameDocument();
      else if (ActivePage() == 1) Composer->BotoINIClick();
    });
  });
  connect(BotoDEL, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 0) DeleteDocument();
      else if (ActivePage() == 1) Composer->ZQ7BotoDELClick();
    });
  });
  connect(BotoOK, &QPushButton::clicked, this, [this] {
    Guard([this] {
      // OK passes 1 and FIN passes 0 to the same method. RenderCurrentEntry works on the record
      // the table stands on, which OutboxRowChanged keeps equal to the grid's row.
      if (ActivePage() == 0) PreviewSelected();
      else if (ActivePage() == 2) PanelPreview->RenderCurrentEntry(outbox_.get(), 1);
      else Composer->AceptarClick();
    });
  });
  connect(BotoFIN, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 0) {
        // Tested before the global printer configuration is overwritten, so an unset hook leaves
        // that configuration as it was.
        if (!CorrespondenceHooks.RunRtfMerge) NotBuilt("the correspondence merge (printing a document)");
        // the letterhead chosen here goes onto the paper
        ZQ7GLOB->PrinterConfiguration = Composer->PrinterConfig;
        CorrespondenceHooks.RunRtfMerge(folder_ + SelectedBaseName() + ".RTF", 0);
      } else if (ActivePage() == 2) {
        const std::vector<long> marks = Marks();
        // Without marks the current row's entry is printed. With marks the table is moved from
        // record to record, and the current row is ignored unless it is marked too.
        if (marks.empty()) {
          PanelPreview->RenderCurrentEntry(outbox_.get(), 0);
        } else {
          for (long r : marks) {
            outbox_->GoToRecord(r);
            PanelPreview->RenderCurrentEntry(outbox_.get(), 0);
          }
        }
      } else {
        Composer->BotoFINClick();
      }
    });
  });
  connect(BotoF2, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 1) {
        // On the composer's page F2 checks the spelling. UpdateButtons enables it there just at
        // step 15.
        Composer->SpellingCheck();
        return;
      }
      if (ActivePage() != 0 || !exists_) return;
      // a new sending asks the document's questions again
      MergeQuestions.clear();
      MergeAnswers.clear();
      const std::string file = folder_ + SelectedBaseName() + ".RTF";
      // The page turns only if the composer accepts the file. Step and focus are set after the
      // turn because ZQ7PagecontrolChange moves the focus itself and would undo them.
      if (Composer->TakeRtfDocument(file)) {
        Trace("composer took " + file);
        ZQ7Pagecontrol->setCurrentIndex(1);
        Composer->ActivateStep(21);
        BotoOK->setFocus();
      }
    });
  });
  connect(BotoF3, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 0) {
        SearchDocuments();
      } else if (ActivePage() == 2) {
        QStringList columns;
        for (int c = 0; c < GridEstat->columnCount(); ++c) columns << GridEstat->horizontalHeaderItem(c)->text();
        bool ok = false;
        // The prompt carries the heading of the column searched. QStringList::value gives an empty
        // text instead of failing if searchColumn_ is out of range.
        const QString value = QInputDialog::getText(this, Q(CaptionTextOr(252, "Buscar")),
                                                    columns.value(searchColumn_), QLineEdit::Normal, QString(), &ok);
        if (!ok || value.isEmpty()) return;
        // Starts from the top each time and stops at the first row containing the text, ignoring
        // case. LoadOutboxRows fills each cell of a row, so item() is not null here.
        for (int r = 0; r < GridEstat->rowCount(); ++r)
          if (GridEstat->item(r, searchColumn_)->text().contains(value, Qt::CaseInsensitive)) {
            GridEstat->setCurrentCell(r, searchColumn_);
            break;
          }
      } else if (BotoF3->isEnabled()) {
        Composer->BotoF3Click();
      }
    });
  });
  connect(BotoF4, &QPushButton::clicked, this, [this] {
    Guard([this] {
      if (ActivePage() == 2) {
        ShowOutboxListing();
      } else if (ActivePage() == 0) {
        if (!CorrespondenceHooks.RunRtfMerge) NotBuilt("the correspondence merge (exporting a document)");
        // ToggleLetterhead changes just the composer's copy, so it is copied to the global before
        // the merge here as well. Otherwise the global would keep its earlier letterhead setting.
        ZQ7GLOB->PrinterConfiguration = Composer->PrinterConfig;
        // The same merge as printing, told apart by the second argument: 4 here, 0 from FIN.
        CorrespondenceHooks.RunRtfMerge(folder_ + SelectedBaseName() + ".RTF", 4);
      }
    });
  });
  connect(Reenvia, &QPushButton::clicked, this, [this] { Guard([this] { Resend(); }); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { Guard([this] { Cancel(); }); });
  connect(RecEnv, &QPushButton::clicked, this, [this] { Guard([this] { CorrectAndResend(); }); });
  connect(Grup, &QPushButton::clicked, this, [this] {
    // Marks are record numbers picked in the view being left. LoadOutboxRows would drop those no
    // longer listed, but a record shown in both views would stay marked.
    marks_.clear();
    SetSeriesMode(!series_);
  });
  connect(BotoTots, &QPushButton::clicked, this, [this] {
    marks_.clear();
    allUsers_ = !allUsers_;
    ApplyOrder();
    LoadOutboxRows();
  });
}

int TZQ7MAILEF::ActivePage() const { return ZQ7Pagecontrol->currentIndex(); }

// ---- buttons ------------------------------------------------------------------

std::string TZQ7MAILEF::CurrentState() const {
  // Empty when there is no open table, no loaded row or a blank state field. UpdateButtons relies
  // on this and tests for empty before it reads the first letter.
  return outbox_ && outbox_->Active() && OutboxNotEmpty() ? Trim(FieldText(*outbox_, "S_ESTADO")) : std::string();
}

// Judges by the rows last loaded, so an outbox whose entries are all filtered out by the present
// view counts as empty.
bool TZQ7MAILEF::OutboxNotEmpty() const { return outbox_ && outbox_->Active() && !recs_.empty(); }

// Modes: 0 the folder tree has the focus, 1 the document list, 2 the composer, 3 the outbox grid,
// 5 OK or exit. A page change also passes through 5 before settling. Calling it again with mode_
// just recomputes the buttons, which is how row changes use it.
void TZQ7MAILEF::UpdateButtons(int Mode) {
  const int before = mode_;
  // PreviewSelected reads this. A call that repeats the current mode makes both values equal.
  previousMode_ = mode_;
  mode_ = Mode;
  const int page = ActivePage();
  // A listed folder has at least the blank row, so this turns true with the first listing, even
  // for a folder without documents. exists_ and mayEdit_ decide whether the selected row is a
  // document.
  const bool filled = !docs_.empty() || LListaArxius->rowCount() > 0;
  // Mode 0 is left out: with the focus on the tree, the buttons that act on a document go grey.
  const bool docAction = (mode_ == 1 || mode_ == 5) && filled;
  for (QPushButton* b : {Reenvia, RecEnv, CancelBtn, Grup}) b->setVisible(page == 2);
  for (QPushButton* b : {Composer->CorreuFax, Composer->EnviosSerie}) b->setVisible(page == 1);
  Definir->setVisible(page != 2);
  BotoDetalle->setVisible(page != 1);
  BotoMembret->setVisible(page == 0);
  BotoF4->setVisible(page != 1);
  BotoDEL->setVisible(true);
  if (page == 0) {
    Definir->setEnabled(filled && mayEdit_);
    BotoDetalle->setText(Q("Detalle"));
    BotoMembret->setEnabled(filled && exists_);
    BotoF2->setEnabled(docAction && exists_);
    BotoF3->setEnabled(TreeView->currentItem() != nullptr);
    BotoF3->setToolTip(Q(search_.Active() ? CaptionTextOr(167, "Terminar la b\xFAsqueda")
                                          : CaptionTextOr(1349, "Buscar documento")));
    BotoF4->setEnabled(docAction && exists_);
    // Unlike its neighbours, INS also works from the tree and on the blank row, since a new
    // document needs no selected one.
    BotoINS->setEnabled(mode_ == 0 || mode_ == 1 || mode_ == 5);
    BotoDEL->setEnabled(docAction && mayEdit_);
    BotoINI->setEnabled(docAction && mayEdit_);
    BotoFIN->setEnabled(docAction && exists_);
    BotoOK->setEnabled(docAction && exists_);
  } else if (page == 1) {
    Definir->setEnabled(false);
    BotoMembret->setVisible(Composer->Medio == 0 || Composer->Medio == 2);
    BotoMembret->setEnabled(true);
    BotoF2->setEnabled(Composer->Step == 15);
    BotoF2->setToolTip(Q(CaptionTextOr(12520, "Corrector ortogr\xE1" "fico")));
    (void)before;
    // the window's buttons stand for the composer's own
    const std::pair<QPushButton*, QPushButton*> mirrored[] = {
        {BotoOK, Composer->Aceptar},  {BotoINI, Composer->BotoINI}, {BotoFIN, Composer->BotoFIN},
        {BotoDEL, Composer->ZQ7BotoDEL}, {BotoF3, Composer->BotoF3}, {BotoINS, Composer->ZQ7BotoINS1},
        {BotoSal, Composer->Sortir}};
    // Each window button copies the state of its counterpart and shows that button's text as its
    // tooltip. The composer reports its changes through ButtonsChanged, which leads back here and
    // keeps both rows in step.
    for (const auto& [mine, theirs] : mirrored) {
      mine->setEnabled(theirs->isEnabled());
      mine->setToolTip(theirs->text());
    }
    // The button is 48 pixels wide, so a text is copied up to 8 characters, an ampersand included.
    // With 9 or more the button shows OK.
    BotoOK->setText(Composer->Aceptar->text().size() <= 8 ? Composer->Aceptar->text() : QString("OK"));
  } else {
    const std::string state = CurrentState();
    const bool notEmpty = OutboxNotEmpty();
    // Refused without a loaded row, with a blank state, in state "@", or when the session does not
    // have OwnSpoolFolder set.
    Reenvia->setEnabled(notEmpty && mode_ != 4 && !state.empty() && state != "@" &&
                        ZQ7GLOB->OwnSpoolFolder);
    Grup->setEnabled(mode_ != 4);
    RecEnv->setEnabled(notEmpty);
    // Cancelling is open just to states that start with @, A, M, N or O. The test for empty must
    // stay in front, as it protects state[0].
    CancelBtn->setEnabled(notEmpty && mode_ != 4 && !state.empty() && std::string("@AMNO").find(state[0]) != std::string::npos);
    BotoTots->setEnabled(mode_ != 4);
    BotoDetalle->setText(Q(CaptionTextOr(1374, "Detalle")));
    BotoDetalle->setEnabled(true);
    BotoFIN->setEnabled(!state.empty() && mode_ != 4);
    BotoOK->setEnabled(!state.empty() && mode_ != 4);
    BotoF3->setEnabled(true);
    BotoF3->setToolTip(Q(CaptionTextOr(144, "Buscar")));
    BotoF4->setEnabled(true);
    BotoF4->setToolTip(Q(CaptionTextOr(1487, "Lista de env\xEDos")));
    for (QPushButton* b : {BotoF2, BotoINS, BotoDEL, BotoINI}) b->setEnabled(false);
  }
  if (page != 1) {
    // Takes back the texts the composer's page has put on these shared buttons.
    BotoOK->setText("OK");
    BotoF2->setToolTip(Q(CaptionTextOr(143, "Enviar por e-mail o fax")));
  }
  BotoF1->setEnabled(true);
  BotoSal->setEnabled(true);
}

void TZQ7MAILEF::SetSeriesMode(bool Series) {
  series_ = Series;
  // The button shows the mode a press would lead to: "I" while series are listed, "S" while
  // individual entries are. KeyEstado compares this letter, so the texts must change in both
  // places.
  Grup->setText(Series ? "I" : "S");
  Grup->setToolTip(Q(Series ? CaptionTextOr(1489, "Env\xEDos individuales") : CaptionTextOr(1488, "Env\xEDos en serie")));
  // Order first, rows second: LoadOutboxRows walks the table in whatever order and selection
  // ApplyOrder has left.
  ApplyOrder();
  LoadOutboxRows();
  UpdateButtons(mode_);
  // The constructor also calls this before the window is shown, and then the focus is left alone.
  if (isVisible() && BotoOK->isEnabled()) BotoOK->setFocus();
}

void TZQ7MAILEF::ZQ7PagecontrolChange() {
  // Turning a page goes back to the first column, ascending, so an order chosen earlier does not
  // outlast the visit.
  order_ = 0;
  descending_ = false;
  ApplyOrder();
  EndDocumentSearch();
  const int page = ActivePage();
  // The drives are scanned on the first visit to this page. A window used just for composing never
  // pays for it.
  if (page == 0 && !treeLoaded_) LoadTree();
  if (outbox_ && outbox_->Active()) {
    try {
      // If the refresh fails, the rows are loaded from what the table already holds, and the page
      // still opens.
      outbox_->Refresh();
    } catch (const std::exception&) {
    }
    LoadOutboxRows();
  }
  UpdateButtons(5);
  static const char* const names[3] = {"Archivos", "Enviar", "Estado"};
  Trace(std::string("page ") + names[page]);
  if (page == 1 && Composer && CorrespondenceHooks.Trace)
    // where the body's tool bar stands once the page is laid out, for a pointer reaching for it
    QTimer::singleShot(300, this, [this] {
      // The window is the timer's context object, so the callback does not run if the window is
      // destroyed within the 300 ms.
      if (!Composer) return;
      auto at = [this](QWidget* W) {
        const QPoint c = W->mapTo(this, W->rect().center());
        return IntToStr(c.x()) + " " + IntToStr(c.y());
      };
      Trace("body tools: picture at " + at(Composer->BotoGRAFICO) + ", table at " + at(Composer->BotoTABLA) +
            ", letterhead at " + at(BotoMembret));
    });
  if (page == 0) {
    LListaArxius->setFocus();
    // Setting the focus usually brings this mode through eventFilter, but FocusIn does not arrive
    // while the window is not yet shown, so it is set here too.
    UpdateButtons(1);
  } else if (page == 2) {
    GridEstat->setFocus();
    UpdateButtons(3);
  } else {
    UpdateLetterheadGlyph();
    // The first visible number field gets the focus. With neither visible, the composer chooses
    // its next empty field.
    if (Composer->Numero->isVisible()) Composer->Numero->setFocus();
    else if (Composer->NumGrup->isVisible()) Composer->NumGrup->setFocus();
    else Composer->FocusNextEmpty();
    UpdateButtons(2);
  }
}

void TZQ7MAILEF::SwitchPage(int Delta) {
  // There is no wrapping: Delta 1 from page 2 gives 3 and is dropped, and so is -1 from page 0.
  // Without an outbox, page 1 is the last one.
  int page = ActivePage() + Delta;
  if (page == 2 && !estadoEnabled_) return;
  if (page < 0 || page > 2) return;
  ZQ7Pagecontrol->setCurrentIndex(page);
  if (page == 2) BotoOK->setFocus();
}

// ---- Archivos -----------------------------------------------------------------

void TZQ7MAILEF::LoadTree() {
  // Lets the page paint itself before the drive scan holds up the window.
  QApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TreeView->clear();
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!DriveExists(d)) continue;
    auto* n = new QTreeWidgetItem(TreeView, QStringList(QString("%1:").arg(QChar(d))));
    // The item shows "C:" while its data holds "C:\". Tree nodes keep their full path with a
    // closing backslash, so names can be appended directly.
    n->setData(0, Qt::UserRole, QString("%1:\\").arg(QChar(d)));
    // Forces an expander on a node whose content has not been read. ExpandNode takes it away if
    // there turn out to be no subfolders.
    n->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  const std::string root = ReadLibraryRoot(ZQ7GLOB->DataRoot, UserLetter());
  QApplication::restoreOverrideCursor();
  // Runs while treeLoaded_ is still false, so the selection just sets folder_ and the documents
  // are listed once, below.
  SelectFolder(root);
  treeLoaded_ = true;
  ListDocuments();
}

void TZQ7MAILEF::ExpandNode(QTreeWidgetItem* Node) {
  // The flag in the next data role marks a node as read, so opening it again neither rescans the
  // folder nor adds its children twice.
  if (Node->data(0, Qt::UserRole + 1).toBool()) return;
  Node->setData(0, Qt::UserRole + 1, true);
  const std::string folder = A(Node->data(0, Qt::UserRole).toString());
  std::vector<std::string> subs;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(folder + "*.*", faAnyFile, r, true); rc == 0; rc = ZQ1FindNext(r, true))
    if ((r.Attr & faDirectory) && r.Name != "." && r.Name != "..") subs.push_back(r.Name);
  ZQ1FindClose(r, true);
  // Sorted without regard to case, so "beta" comes before "Gamma".
  std::sort(subs.begin(), subs.end(), [](const std::string& a, const std::string& b) {
    return UpperCase(a) < UpperCase(b);
  });
  for (const std::string& s : subs) {
    auto* c = new QTreeWidgetItem(Node, QStringList(Q(s)));
    c->setData(0, Qt::UserRole, Q(folder + s + "\\"));
    c->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  if (subs.empty()) Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Walks down from the drive, reading folders on the way. For "C:\DOCS\LET" it starts at "C:\",
// then looks for "DOCS" and then "LET". If a part is missing, the deepest folder found is
// returned. A path without a drive letter, or on a drive not in the tree, gives null.
QTreeWidgetItem* TZQ7MAILEF::NodeFor(const std::string& Folder) {
  const std::string f = WithSlash(Folder);
  if (f.size() < 3 || f[1] != ':') return nullptr;
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; i < TreeView->topLevelItemCount(); ++i)
    if (UpperCase(A(TreeView->topLevelItem(i)->data(0, Qt::UserRole).toString())) == UpperCase(f.substr(0, 3)))
      node = TreeView->topLevelItem(i);
  if (!node) return nullptr;
  size_t at = 3;
  while (at < f.size()) {
    // WithSlash has made sure of a closing backslash, so find succeeds for each part and at
    // reaches f.size() after the last one.
    const size_t slash = f.find('\\', at);
    const std::string part = f.substr(at, slash - at);
    at = slash + 1;
    ExpandNode(node);
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < node->childCount(); ++i)
      if (SameFileName(A(node->child(i)->text(0)), part)) next = node->child(i);
    if (!next) break;
    node = next;
  }
  return node;
}

void TZQ7MAILEF::SelectFolder(const std::string& Folder) {
  QTreeWidgetItem* n = NodeFor(Folder);
  if (!n) {
    // A folder that the tree cannot show is still used for listing, with no node selected.
    folder_ = WithSlash(Folder);
    return;
  }
  for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) p->setExpanded(true);
  TreeView->setCurrentItem(n);
  // setCurrentItem sends no signal if the node is already current, so folder_ is set here as well.
  // It comes from the node, which may be a parent of the folder asked for when that one was not
  // found.
  folder_ = A(n->data(0, Qt::UserRole).toString());
}

void TZQ7MAILEF::ListDocuments() {
  // The leading :: picks the free function. Without it the name would mean this method.
  docs_ = ::ListDocuments(folder_, UserLetter(), Supervisor());
  // Keeps DocumentRowChanged from running while rows come and go. exists_ and mayEdit_ therefore
  // change with the next row selected, not here.
  const QSignalBlocker block(LListaArxius);
  LListaArxius->setRowCount(0);
  // One row more than documents: row 0 stays blank and document i stands on row i + 1, so 3
  // documents make 4 rows. NewDocument takes the blank row to mean that nothing is copied.
  LListaArxius->setRowCount(static_cast<int>(docs_.size()) + 1);
  for (int c = 0; c < 3; ++c) LListaArxius->setItem(0, c, new QTableWidgetItem(QString()));
  int row = 1;
  for (const TLibraryDocument& d : docs_) {
    LListaArxius->setItem(row, 0, new QTableWidgetItem(Q(d.Name)));
    auto* date = new QTableWidgetItem(Q(FormatDateTime("dd/mm/yyyy", d.Date)));
    date->setData(Qt::UserRole, d.Date);
    LListaArxius->setItem(row, 1, date);
    LListaArxius->setItem(row, 2, new QTableWidgetItem(Q(d.Prefix)));
    ++row;
  }
  LabelArx->setText(Q(folder_));
  Trace("listed " + IntToStr(static_cast<int64_t>(docs_.size())) + " documents in " + folder_);
  UpdateButtons(mode_);
}

std::string TZQ7MAILEF::SelectedBaseName() const {
  const int r = LListaArxius->currentRow();
  // The table has no current row after it has been emptied, and the empty name returned then
  // counts as no document, just like the blank row.
  if (r < 0 || r >= LListaArxius->rowCount()) return "";
  auto text = [&](int c) {
    QTableWidgetItem* i = LListaArxius->item(r, c);
    return i ? A(i->text()) : std::string();
  };
  // Prefix first, then the visible name. This is the file name without its extension.
  return text(2) + text(0);
}

bool TZQ7MAILEF::SelectDocument(const std::string& Name) {
  for (int r = 0; r < LListaArxius->rowCount(); ++r) {
    QTableWidgetItem* i = LListaArxius->item(r, 0);
    // Compares with the visible column, so callers pass the name without its access prefix. If
    // nothing matches, the selection stays where it was.
    if (i && A(i->text()) == Name) {
      LListaArxius->setCurrentCell(r, 0);
      return true;
    }
  }
  return false;
}

void TZQ7MAILEF::DocumentRowChanged() {
  const std::string base = SelectedBaseName();
  exists_ = !Trim(base).empty();
  // The right to edit is asked just for a real document, so the blank row can be neither edited
  // nor deleted.
  mayEdit_ = exists_ && MayEditDocument(base, UserLetter(), Supervisor());
  if (exists_) Trace("selected " + base);
  UpdateButtons(mode_);
  if (WPPreview->isVisible()) ShowDocumentPreview(exists_ ? folder_ + base + ".RTF" : "");
}

// The selected document serves as the model for the new one: its file is copied under the new name
// and opened. From the blank row the editor gets a name without a copied file.
void TZQ7MAILEF::NewDocument() {
  if (ActivePage() != 0) return;
  // Read before the list is rebuilt, since ListDocuments empties the table and the selection with
  // it.
  const std::string copied = SelectedBaseName();
  const std::string base = AskNewDocumentName(folder_, this);
  if (base.empty()) return;
  const std::string target = folder_ + base + ".RTF";
  const bool copy = !Trim(copied).empty();
  if (copy) {
    // Asked for before the copy creates a file under that name, then stamped on the copy.
    const TDateTime date = DocumentDate(folder_, base);
    ZQ1CopyFile(folder_ + copied + ".RTF", true, target, true);
    ZQ1FileSetDate(target, 0, true, date);
  }
  ListDocuments();
  SelectDocument(StripAccessPrefix(base));
  LListaArxius->setFocus();
  Trace("new document " + base);
  // copy doubles as KeepPageSetup: a document made from a model keeps its page setup, one started
  // from nothing does not.
  EditDocument(base, copy, true);
}

void TZQ7MAILEF::RenameDocument() {
  const std::string base = SelectedBaseName();
  if (Trim(base).empty() || !mayEdit_) return;
  const std::string name = AskDocumentRename(folder_, base, this);
  ListDocuments();
  SelectDocument(name);
  LListaArxius->setFocus();
}

void TZQ7MAILEF::DeleteDocument() {
  const std::string base = SelectedBaseName();
  if (Trim(base).empty() || !mayEdit_) return;
  const int row = LListaArxius->currentRow();
  std::string question = CaptionTextOr(1380, "\xBF" "Borrar el documento %s?");
  const size_t at = question.find("%s");
  // The name is put in by hand, so a caption without %s is simply shown as it is.
  if (at != std::string::npos) question.replace(at, 2, StripAccessPrefix(base));
  // Any answer but 6 leaves the document alone.
  if (ShowMessageBox(question, dkNoIcon, dbYes | dbNo, 0, CaptionTextOr(170, "Atenci\xF3n")) != 6) return;
  if (DeleteLibraryDocument(folder_, base) != 0) {
    CorrespondenceMessage(1441, "El documento est\xE1 en uso o no se puede borrar.", 1300);
    return;
  }
  Trace("deleted " + base);
  ListDocuments();
  // The following document moves up into the freed row. After deleting the last of 3 documents,
  // row 3, there are 3 rows left and min(3, 2) selects row 2.
  LListaArxius->setCurrentCell(std::min(row, LListaArxius->rowCount() - 1), 0);
  LListaArxius->setFocus();
}

void TZQ7MAILEF::EditSelected() {
  const std::string base = SelectedBaseName();
  if (Trim(base).empty()) return;
  // A document the user may not change still opens, with MayAccept false. That way is reached from
  // the preview, as Definir itself is disabled then.
  EditDocument(base, true, MayEditDocument(base, UserLetter(), Supervisor()));
}

void TZQ7MAILEF::EditDocument(const std::string& BaseName, bool KeepPageSetup, bool MayAccept) {
  // Tested before the lock is created, so an unset hook throws without leaving one behind.
  if (!CorrespondenceHooks.EditDocument) NotBuilt("the document editor");
  std::unique_ptr<TZQ7Taula> lock;
  // The lock is held for as long as the editor runs and is deleted on the normal path and in the
  // catch alike. A new exit from this method has to do the same.
  if (!CreateWorkCopyLock(BaseName, folder_, lock)) {
    CorrespondenceMessage(1440, "No se puede abrir el documento.");
    return;
  }
  bool saved = false;
  try {
    Trace("editing " + BaseName + (MayAccept ? "" : " read-only"));
    saved = CorrespondenceHooks.EditDocument(folder_ + BaseName + ".RTF", MayAccept, KeepPageSetup);
  } catch (const std::exception&) {
    DeleteWorkCopyLock(lock);
    CorrespondenceMessage(1440, "No se puede abrir el documento.");
    return;
  }
  DeleteWorkCopyLock(lock);
  if (saved) {
    // The path has not changed but the content has. Without clearing this, ShowDocumentPreview
    // would take the file for already shown and skip it.
    previewed_.clear();
    if (WPPreview->isVisible()) ShowDocumentPreview(folder_ + BaseName + ".RTF");
  }
}

void TZQ7MAILEF::PreviewSelected() {
  const std::string base = SelectedBaseName();
  if (Trim(base).empty()) return;
  if (!CorrespondenceHooks.PreviewDocument) NotBuilt("the document preview");
  if (previousMode_ != 5) UpdateButtons(5);
  const int r = CorrespondenceHooks.PreviewDocument(folder_ + base + ".RTF");
  // The preview hook returns 5 to ask for the document to be edited. Other results go back to the
  // list.
  if (r == 5) {
    EditSelected();
  } else {
    LListaArxius->setFocus();
  }
}

void TZQ7MAILEF::ToggleDocumentPreview() {
  if (WPPreview->isVisible()) {
    WPPreview->hide();
    return;
  }
  WPPreview->show();
  docSplit_->setSizes({docSplit_->height() / 2, docSplit_->height() / 2});
  // Lets the splitter settle first, so the document is laid out in the panel's real width.
  QApplication::processEvents();
  previewed_.clear();
  ShowDocumentPreview(exists_ ? folder_ + SelectedBaseName() + ".RTF" : "");
}

void TZQ7MAILEF::ShowDocumentPreview(const std::string& File) {
  // Skips a second rendering of the file on show. An empty name always goes on, so that the panel
  // is cleared.
  if (File == previewed_ && !File.empty()) return;
  previewed_ = File;
  if (Trim(File).empty() || !ZQ1FileExists(File, true)) {
    WPPreview->clear();
    return;
  }
  if (!CorrespondenceHooks.ShowDocument) NotBuilt("the document preview");
  if (!CorrespondenceHooks.ShowDocument(File, WPPreview)) CorrespondenceMessage(1440, "No se puede abrir el documento.");
}

void TZQ7MAILEF::SearchDocuments() {
  // F3 is a switch: during a search it ends the search instead of asking for a new one.
  if (search_.Active()) {
    EndDocumentSearch();
    return;
  }
  TZQ7MAILBF d(this);
  if (d.exec() != QDialog::Accepted) return;
  // Lets waiting events through so the window can repaint, and answers that the search is not
  // cancelled.
  search_.Cancelled = [] {
    QApplication::processEvents();
    return false;
  };
  search_.Start(folder_, d.Value(), d.InContent(), d.Subfolders(), UserLetter(), Supervisor());
  LListaArxius->setFocus();
  ImatgeOperacio->show();
  BotoF3->setToolTip(Q(CaptionTextOr(167, "Terminar la b\xFAsqueda")));
  // Start just sets the search up. This first step forward brings the first match.
  StepSearch(true);
}

void TZQ7MAILEF::StepSearch(bool Forward) {
  std::string file;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TDocumentSearch::TStep step = Forward ? search_.Next(file) : search_.Previous(file);
  // The cursor is restored before the switch, since some of its cases open a message box.
  QApplication::restoreOverrideCursor();
  switch (step) {
    case TDocumentSearch::Found: GoToDocument(file); return;
    case TDocumentSearch::NothingFound:
      CorrespondenceMessage(187, "No se ha encontrado ning\xFAn documento.");
      EndDocumentSearch();
      return;
    // The search stays active here, so the user can turn round and step the other way.
    // NothingFound and Stopped end it.
    case TDocumentSearch::NoMore:
      CorrespondenceMessage(352, "No hay m\xE1s documentos.");
      GoToDocument(file);
      return;
    case TDocumentSearch::Stopped:
      CorrespondenceMessage(359, "B\xFAsqueda cancelada.");
      EndDocumentSearch();
      return;
  }
}

void TZQ7MAILEF::GoToDocument(const std::string& File) {
  const std::string folder = ExtractFilePath(File);
  // With subfolders searched, a match may lie elsewhere. The tree and the list then move there
  // before the document is selected.
  if (UpperCase(folder) != UpperCase(folder_)) {
    treeLoaded_ = false;  // selecting the node must not end the search
    SelectFolder(folder);
    treeLoaded_ = true;
    ListDocuments();
  }
  const std::string name = ExtractFileName(File);
  // Cuts the four characters of the extension, so "NOTE.RTF" gives "NOTE", and then the prefix, to
  // match the visible column.
  SelectDocument(StripAccessPrefix(name.substr(0, name.size() - 4)));
  Trace("found " + File);
}

void TZQ7MAILEF::EndDocumentSearch() {
  // Called on page changes, on folder changes and when the tree gets the focus, mostly with no
  // search running, and then does nothing.
  if (!search_.Active()) return;
  search_.End();
  ImatgeOperacio->hide();
  BotoF3->setToolTip(Q(CaptionTextOr(1349, "Buscar documento")));
}

// ---- Estado -------------------------------------------------------------------

void TZQ7MAILEF::ApplyOrder() {
  if (!outbox_ || !outbox_->Active()) return;
  try {
    ApplyOutboxOrder(*outbox_, order_, series_, allUsers_, UserLetter());
  } catch (const std::exception& e) {
    // A failed order goes to the trace alone. The rows then load in the order the table already
    // has.
    Trace(std::string("order not applied: ") + e.what());
  }
}

void TZQ7MAILEF::LoadOutboxRows() {
  if (!outbox_ || !outbox_->Active()) return;
  // Holds back OutboxRowChanged, which would move the table's record in the middle of the walk
  // below.
  loadingRows_ = true;
  // the row the person stands on stays, whatever the actions moved
  const int shown = GridEstat->currentRow();
  // Taken before recs_ is cleared. The record number, not the row, identifies the entry, since new
  // entries or another order may shift it. With no current row, the table's own position is used.
  const long current = shown >= 0 && shown < static_cast<int>(recs_.size()) ? recs_[static_cast<size_t>(shown)]
                                                                          : static_cast<long>(outbox_->RecNo());
  recs_.clear();
  struct Row {
    std::string Cells[5], Code;
  };
  std::vector<Row> rows;
  std::string letters;
  const std::string noTime = CaptionTextOr(1367, "Inmediato");
  // The walk leaves the table at its end. OutboxRowChanged, called last, brings it back to the
  // record of the current row.
  for (outbox_->First(); !outbox_->Eof(); outbox_->Next()) {
    recs_.push_back(outbox_->RecNo());
    Row r;
    r.Code = OutboxEntryCode(*outbox_);
    // For the trace, the first letter of the state, or of S_EMAILC when the state is blank.
    letters += " " + (FieldText(*outbox_, "S_ESTADO") + FieldText(*outbox_, "S_EMAILC")).substr(0, 1);
    const int text = SpoolStateText(FieldText(*outbox_, "S_ESTADO"), FieldText(*outbox_, "S_EMAILC"));
    r.Cells[0] = text ? CaptionTextOr(text, OutboxStateDefault(text)) : std::string();
    r.Cells[1] = OutboxTimeText(FieldText(*outbox_, "S_DIAHORA"), noTime);
    r.Cells[2] = FieldText(*outbox_, "S_USUENV");
    r.Cells[3] = FieldText(*outbox_, "S_EMPRESA");
    r.Cells[4] = FieldText(*outbox_, "S_TELFAX");
    rows.push_back(r);
  }
  // Both lists are reversed together, since row i must go on meaning recs_[i].
  if (descending_) {
    std::reverse(rows.begin(), rows.end());
    std::reverse(recs_.begin(), recs_.end());
  }
  const QSignalBlocker block(GridEstat);
  GridEstat->setRowCount(static_cast<int>(rows.size()));
  // Row 0 is the fallback when the earlier record is no longer listed.
  int currentRow = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool marked = marks_.count(recs_[i]) != 0;
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(Q(rows[i].Cells[c]));
      item->setBackground(Rgb(OutboxStateColour(rows[i].Code)));
      if (c == 2) item->setTextAlignment(Qt::AlignCenter);
      if (marked) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
      }
      GridEstat->setItem(static_cast<int>(i), c, item);
    }
    GridEstat->setVerticalHeaderItem(static_cast<int>(i), new QTableWidgetItem(marked ? QString::fromUtf8("\u2713") : QString()));
    if (recs_[i] == current) currentRow = static_cast<int>(i);
  }
  // marks of entries no longer listed go
  for (auto it = marks_.begin(); it != marks_.end();)
    it = std::find(recs_.begin(), recs_.end(), *it) == recs_.end() ? marks_.erase(it) : std::next(it);
  // currentColumn is -1 when no cell is current, and max turns that into column 0.
  if (!rows.empty()) GridEstat->setCurrentCell(currentRow, std::max(0, GridEstat->currentColumn()));
  loadingRows_ = false;
  Trace("outbox " + IntToStr(static_cast<int64_t>(rows.size())) + " entries" + (series_ ? " in series" : "") + ":" + letters +
        (marks_.empty() ? "" : ", " + IntToStr(static_cast<int64_t>(marks_.size())) + " marked") + ", row " +
        IntToStr(GridEstat->currentRow() + 1));
  // The grid's signals stay blocked to the end of this method, so setCurrentCell did not cause
  // this call. It has to be made by hand, after loadingRows_ is lowered.
  OutboxRowChanged();
}

void TZQ7MAILEF::OutboxRowChanged() {
  if (loadingRows_ || !outbox_ || !outbox_->Active()) return;
  const int row = GridEstat->currentRow();
  if (row >= 0 && row < static_cast<int>(recs_.size())) {
    try {
      // Keeps the table on the record the grid shows. CurrentState, CorrectAndResend and the entry
      // preview read the table's current record, not the grid.
      outbox_->GoToRecord(recs_[static_cast<size_t>(row)]);
    } catch (const std::exception&) {
    }
    const QColor colour = Rgb(OutboxStateColour(OutboxEntryCode(*outbox_)));
    DescPersona->setText(Q(FieldText(*outbox_, "S_USUREC")));
    DescAsunto->setText(Q(FieldText(*outbox_, "S_ASUNTO")));
    for (QLineEdit* e : {DescPersona, DescAsunto})
      e->setStyleSheet(QString("background: %1;").arg(colour.name()));
    // While there are marks, the panel keeps its entry as the user moves through the rows.
    if (PanelPreview->isVisible() && marks_.empty()) PanelPreview->ShowEntry(outbox_.get());
  } else {
    DescPersona->clear();
    DescAsunto->clear();
    for (QLineEdit* e : {DescPersona, DescAsunto}) e->setStyleSheet("background: #FFFFE1;");
    if (PanelPreview->isVisible()) PanelPreview->ShowEntry(outbox_.get());
  }
  UpdateButtons(mode_);
}

void TZQ7MAILEF::RefreshOutbox() {
  if (!outbox_ || !outbox_->Active()) return;
  try {
    // A failed refresh is ignored, and the rows are read again from the data at hand.
    outbox_->Refresh();
  } catch (const std::exception&) {
  }
  LoadOutboxRows();
}

bool TZQ7MAILEF::OutboxTimerActive() const { return timer_ && timer_->isActive(); }

void TZQ7MAILEF::TimerTimer() {
  // The timer ticks each 10 seconds on whatever page is shown. Other pages need no refresh, as
  // turning to the outbox does one itself.
  if (ActivePage() != 2 || !outbox_ || !outbox_->Active()) return;
  if (order_ == 1 || order_ == 3 || order_ == 4) return;  // a temporary index would be rebuilt
  RefreshOutbox();
  Trace("outbox refreshed");
}

// A copy, because LoadOutboxRows may erase from marks_ after an action has been given the list.
std::vector<long> TZQ7MAILEF::Marks() const { return std::vector<long>(marks_.begin(), marks_.end()); }

void TZQ7MAILEF::ToggleMark(int Row) {
  if (Row < 0 || Row >= static_cast<int>(recs_.size())) return;
  const long r = recs_[static_cast<size_t>(Row)];
  // erase returns 0 for a record that was not marked, and then it is inserted, so one call both
  // sets and removes a mark.
  if (!marks_.erase(r)) marks_.insert(r);
  LoadOutboxRows();
}

void TZQ7MAILEF::SayUnwritten(const std::vector<std::string>& Names) {
  // Resend and Cancel call this each time. An empty list means there is nothing to report.
  if (Names.empty()) return;
  std::string text = CaptionTextOr(1497, "No se han podido modificar estos env\xEDos:");
  for (const std::string& n : Names) text += "\n" + n;
  Trace("not written: " + IntToStr(static_cast<int64_t>(Names.size())));
  ShowMessageBox(text, dkWarning, dbOK, 0, CaptionTextOr(170, "Atenci\xF3n"));
}

void TZQ7MAILEF::Resend() {
  if (!Reenvia->isEnabled()) return;
  // Without marks the list passed is empty, and the table still stands on the grid's current
  // record.
  const std::vector<std::string> failed = ResendEntries(*outbox_, Marks());
  Trace("resent");
  RefreshOutbox();
  SayUnwritten(failed);
}

void TZQ7MAILEF::Cancel() {
  if (!CancelBtn->isEnabled()) return;
  const std::vector<std::string> failed = CancelEntries(*outbox_, Marks());
  Trace("cancelled");
  // The grid is reloaded before the message, so the new states are already visible behind the box.
  RefreshOutbox();
  SayUnwritten(failed);
}

void TZQ7MAILEF::CorrectAndResend() {
  // The composer holds one message, so this works on the current entry and does nothing while
  // entries are marked.
  if (!marks_.empty() || !OutboxNotEmpty()) return;
  const std::string address = FieldText(*outbox_, "S_TELFAX");
  // One field holds either kind of address. An @ in it makes it the e-mail address and leaves the
  // fax empty, otherwise the other way round.
  const bool mail = address.find('@') != std::string::npos;
  RebuildMessageFromSpool(IncludeTrailingPathDelimiter(outbox_->Subdir()) + FieldText(*outbox_, "S_FICH"),
                          FieldText(*outbox_, "S_ASUNTO"), FieldText(*outbox_, "S_USUREC"),
                          FieldText(*outbox_, "S_EMPRESA"), mail ? "" : address, mail ? address : "");
}

void TZQ7MAILEF::RebuildMessageFromSpool(const std::string& SpoolFile, const std::string& Subject,
                                         const std::string& Person, const std::string& Company,
                                         const std::string& Fax, const std::string& EMail) {
  // The pieces of the message composed before are cleared away first, since the rebuilt one writes
  // its own files under the composer's spool name.
  Composer->ClearAttachments();
  DeleteComposerSpoolFiles();
  std::string pdfName = CaptionTextOr(1379, "Documento");
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(SpoolFile, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception&) {
    throw Exception("No se puede leer el mensaje " + SpoolFile);
  }
  const std::string base = ComposerSpoolBaseName();
  const auto write = [](const std::string& Path, const std::string& Bytes) {
    // A path that starts with / is used as it stands, others go through MapPath. Binary mode keeps
    // line ends in the bytes untouched, and the flush below makes a failed write show up here.
    std::ofstream f(!Path.empty() && Path[0] == '/' ? Path : MapPath(Path), std::ios::binary);
    f << Bytes;
    if (!f.flush()) throw Exception("No se puede escribir " + Path);
  };
  std::string body, attachments, printBase;
  int page = 0, attachment = 0;
  for (const TSpoolSection& s : SpoolSections(*in)) {
    const std::string data = ReadSpoolSection(*in, s);
    switch (s.Header.Kind) {
      // Text up to the first zero byte, or the whole section if there is none. The RTF section
      // sets body too, so the later of the two in the file wins.
      case SpoolPlainText: body = data.substr(0, data.find('\0')); break;
      case SpoolHtmlPage: write(base + ".HTM", data); break;
      case SpoolPrintPage:
      case SpoolPrintPageNotInPdf: {
        // Pages are numbered in the order of their sections: .001, .002 and so on, behind the same
        // base name.
        const std::string n = "." + Digits(++page, 3);
        write(base + n, data);
        printBase = base;
        break;
      }
      case SpoolAttachment: {
        // The section holds the name, a zero byte and then the content. With "A.TXT", zero,
        // "hello" as the first attachment, "hello" goes to base.ADJ01. Without a zero byte the
        // whole section is the name and the file is empty.
        const size_t zero = data.find('\0');
        const std::string name = data.substr(0, zero);
        const std::string n = ".ADJ" + Digits(++attachment, 2);
        write(base + n, zero == std::string::npos ? std::string() : data.substr(zero + 1));
        if (!attachments.empty()) attachments += '\3';
        // Each entry reads name, \4, file, \2, name, with \3 between entries. The string is handed
        // on to FillComposer as Attachments.
        attachments += name + '\4' + base + n + '\2' + name;
        break;
      }
      // the document as it was written, so nothing of its form is lost
      case SpoolRtfText: body = data; break;
      case SpoolPdfName: {
        const std::string name = data.substr(0, data.find('\0'));
        const size_t dot = name.rfind('.');
        // Cuts at the last dot only: "offer.v2.pdf" becomes "offer.v2".
        pdfName = dot == std::string::npos ? name : name.substr(0, dot);
        break;
      }
      default: break;
    }
  }
  // Closes the spool file before the composer takes over.
  in.reset();
  // The printed pages become a single entry at the front, given by the base name without the page
  // extension, so .001 and .002 do not appear one by one.
  if (!printBase.empty()) attachments = pdfName + '\4' + printBase + (attachments.empty() ? "" : "\3" + attachments);
  Trace("rebuilt " + ExtractFileName(SpoolFile) + " with " + std::to_string(attachment) + " attachments");
  // Finds this window through Instance(), so it turns to the composer and fills it without opening
  // a second dialog, and returns at once. Step and focus follow because the page change sets a
  // focus of its own.
  OpenCorrespondenceWith("", Company, Person, EMail, Fax, "", "", "", Subject, attachments, body, true, 0);
  Composer->ActivateStep(21);
  BotoOK->setFocus();
}

void TZQ7MAILEF::ToggleLetterhead() {
  // Changes the composer's setting alone. Printing and exporting copy it to the global
  // configuration when they run.
  Composer->PrinterConfig.Settings.Letterhead = !Composer->PrinterConfig.Settings.Letterhead;
  UpdateLetterheadGlyph();
}

void TZQ7MAILEF::UpdateLetterheadGlyph() {
  const bool on = Composer->PrinterConfig.Settings.Letterhead;
  // The tick is given as UTF-8 bytes, which setText reads directly. Q would treat them as ANSI and
  // spoil them.
  BotoMembret->setText(on ? "MBR \xE2\x9C\x93" : "MBR");
  BotoMembret->setToolTip(Q(CaptionTextOr(Composer->Medio == 0 ? 130 : 117, on ? "Con membrete" : "Sin membrete")));
  Trace(std::string("letterhead ") + (on ? "on" : "off"));
}

void TZQ7MAILEF::ToggleEntryPreview() {
  if (PanelPreview->isVisible()) {
    PanelPreview->hide();
    return;
  }
  PanelPreview->show();
  gridSplit_->setSizes({gridSplit_->height() / 2, gridSplit_->height() / 2});
  PanelPreview->ShowEntry(outbox_.get());
}

void TZQ7MAILEF::ShowOutboxListing() {
  // The listing follows the grid's view: "1" for series or "0" for individual entries, and an
  // empty user when all users are shown.
  TZQ7MAILLF w(series_ ? "1" : "0", allUsers_ ? "" : std::string(1, UserLetter()), this);
  w.exec();
}

// ---- keys -----------------------------------------------------------------

bool TZQ7MAILEF::KeyArchivos(QObject* Watched, QKeyEvent* K) {
  // Returns true when the key is used up. Keypad keys carry a modifier of their own, and masking
  // it out makes them count as unmodified.
  const auto mods = K->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  QObject* f = Watched;
  // During a search the arrows go from match to match, possibly into another folder, instead of
  // from row to row.
  if (search_.Active() && f == LListaArxius && !mods && (K->key() == Qt::Key_Down || K->key() == Qt::Key_Up)) {
    StepSearch(K->key() == Qt::Key_Down);
    return true;
  }
  if (f == TreeView) {
    mode_ = 0;
    if (K->key() == Qt::Key_F3) {
      BotoF3->click();
      return true;
    }
  }
  if (f == LListaArxius && !mods && (K->key() == Qt::Key_Home || K->key() == Qt::Key_End)) {
    // the first and the last document, as in the framework's grids
    if (LListaArxius->rowCount() > 0)
      LListaArxius->setCurrentCell(K->key() == Qt::Key_Home ? 0 : LListaArxius->rowCount() - 1, 0);
    return true;
  }
  switch (K->key()) {
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4: {
      QPushButton* b = K->key() == Qt::Key_F2 ? BotoF2 : K->key() == Qt::Key_F3 ? BotoF3 : BotoF4;
      if (!mods && b->isEnabled()) b->click();
      // Used up even with a modifier or a disabled button, so the key does not reach the widget
      // behind.
      return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (f == TreeView) {
        LListaArxius->setFocus();
        return true;
      }
      if (f == LListaArxius && BotoOK->isEnabled()) {
        BotoOK->click();
        return true;
      }
      return false;
    case Qt::Key_D:
      if (!mods && f != nullptr && BotoDetalle->isEnabled()) {
        BotoDetalle->click();
        return true;
      }
      return false;
    case Qt::Key_Delete:
      if (!mods && BotoDEL->isEnabled()) BotoDEL->click();
      return true;
    case Qt::Key_Insert:
      if (!mods && BotoINS->isEnabled()) BotoINS->click();
      return true;
    case Qt::Key_R:
      if (mods == Qt::ControlModifier && BotoINI->isEnabled()) {
        BotoINI->click();
        return true;
      }
      return false;
    default: return false;
  }
}

bool TZQ7MAILEF::KeyEstado(QKeyEvent* K) {
  const auto mods = K->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Returns true even if the button could not be pressed, so a letter that is not available now
  // does not fall through to the grid.
  auto click = [](QPushButton* b) {
    if (b->isVisible() && b->isEnabled()) b->click();
    return true;
  };
  if (mods == Qt::ControlModifier && K->key() == Qt::Key_G) {
    // Called directly rather than through a button's handler, so it needs its own Guard.
    if (PanelPreview->isVisible()) Guard([this] { PanelPreview->SaveAttachmentAs(); });
    return true;
  }
  if (mods) return false;
  switch (K->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return click(BotoOK);
    case Qt::Key_End: return click(BotoFIN);
    case Qt::Key_Home:
      if (GridEstat->rowCount() > 0) GridEstat->setCurrentCell(0, std::max(0, GridEstat->currentColumn()));
      return true;
    case Qt::Key_F4: return click(BotoF4);
    case Qt::Key_E: return click(RecEnv);
    case Qt::Key_R: return click(Reenvia);
    case Qt::Key_C: return click(CancelBtn);
    case Qt::Key_T: return click(BotoTots);
    case Qt::Key_D: return click(BotoDetalle);
    case Qt::Key_I:
    case Qt::Key_S:
      if (Grup->isEnabled() && Grup->text() == (K->key() == Qt::Key_I ? "I" : "S")) Grup->click();
      return true;
    case Qt::Key_Space:
      // The filter sees the key before the button does, so Space marks the current row even with
      // the focus on OK, instead of pressing OK.
      ToggleMark(GridEstat->currentRow());
      return true;
    default: return false;
  }
}

// The order of the tests is the priority of the keys: page turning and F1 first, then the
// composer's own keys, Escape, the keys passed on from OK and exit, and last the page's key
// method. Returning true keeps the event from the watched widget.
bool TZQ7MAILEF::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn) {
    if (Watched == TreeView) {
      // Going back to the tree means choosing another folder, so a running search ends.
      EndDocumentSearch();
      UpdateButtons(0);
    } else if (Watched == LListaArxius) {
      UpdateButtons(1);
    } else if (Watched == GridEstat) {
      UpdateButtons(3);
    } else if (Watched == BotoOK || Watched == BotoSal) {
      if (ActivePage() == 1) Composer->HostButtonFocused();
      // Skipped if the mode is already 5, so previousMode_ keeps the mode from before the focus
      // came to these buttons.
      if (mode_ != 5) UpdateButtons(5);
    }
  }
  if (Event->type() == QEvent::Wheel && search_.Active() && Watched == LListaArxius) {
    auto* w = static_cast<QWheelEvent*>(Event);
    // With Alt held the wheel is left to the list. Otherwise, turning it down goes to the next
    // match and up to the previous one.
    if (!(w->modifiers() & Qt::AltModifier)) {
      StepSearch(w->angleDelta().y() < 0);
      return true;
    }
  }
  if (Event->type() != QEvent::KeyPress) return QDialog::eventFilter(Watched, Event);
  auto* k = static_cast<QKeyEvent*>(Event);
  const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // With Ctrl this turns the page anywhere. Without it, it does so just on the composer's page,
  // because elsewhere the plain key scrolls the list or the grid.
  if (k->key() == Qt::Key_PageDown && (mods == Qt::ControlModifier || (ActivePage() == 1 && !mods))) {
    SwitchPage(1);
    return true;
  }
  if (k->key() == Qt::Key_PageUp && (mods == Qt::ControlModifier || (ActivePage() == 1 && !mods))) {
    SwitchPage(-1);
    return true;
  }
  if (k->key() == Qt::Key_F1 && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    BotoF1->click();
    return true;
  }
  // on the composer's page its keys rule, the host's OK and exit included
  if (ActivePage() == 1 && (Watched == BotoOK || Watched == BotoSal) && Composer->HostKey(k)) return true;
  if (k->key() == Qt::Key_Escape) {
    if (ActivePage() == 1) Composer->SortirClick();
    else close();
    return true;
  }
  // on OK and exit the moving keys go to the list or the grid
  if ((Watched == BotoOK || Watched == BotoSal) && !mods) {
    QWidget* target = ActivePage() == 0 ? static_cast<QWidget*>(LListaArxius) : ActivePage() == 2 ? GridEstat : nullptr;
    switch (k->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        // End is held back on the outbox page because KeyEstado uses it to press FIN.
        if (target && !(ActivePage() == 2 && k->key() == Qt::Key_End)) {
          QKeyEvent copy(QEvent::KeyPress, k->key(), Qt::NoModifier);
          // The target is watched too, so the copy comes back through this filter as the list's or
          // the grid's own key, and Home, for example, reaches that page's handling. sendEvent
          // returns after delivery, so an event on the stack is enough.
          QApplication::sendEvent(target, &copy);
          return true;
        }
        break;
      case Qt::Key_Backspace:
        if (target) target->setFocus();
        return true;
      default: break;
    }
  }
  if (ActivePage() == 0 && KeyArchivos(Watched, k)) return true;
  if (ActivePage() == 2 && (Watched == GridEstat || Watched == BotoOK || Watched == BotoSal) && KeyEstado(k)) return true;
  return QDialog::eventFilter(Watched, Event);
}

void TZQ7MAILEF::closeEvent(QCloseEvent* Event) {
  // Both cases mean that work on this window's widgets is still going on, and a close event that
  // arrives meanwhile must not end the dialog under it.
  if (PanelPreview->Busy() || Filling) {
    Event->ignore();
    return;
  }
  // folder_ is set from the library just after the tree has been loaded. Saving it without that
  // would replace the stored folder with an empty one.
  if (treeLoaded_) WriteLibraryRoot(ZQ7GLOB->DataRoot, UserLetter(), folder_);
  timer_->stop();
  QDialog::closeEvent(Event);
}

void OpenCorrespondenceWith(const std::string& Number, const std::string& Company, const std::string& Person,
                            const std::string& EMail, const std::string& Fax, const std::string& Address,
                            const std::string& Locality, const std::string& Country, const std::string& Subject,
                            const std::string& Attachments, const std::string& Body, bool FicheroMayusculas, int Kind) {
  std::unique_ptr<TZQ7MAILEF> made;
  // An open window is filled and the call returns at once. Without one, a new window is made,
  // filled and then run modally at the end, so the call lasts until the user closes it.
  TZQ7MAILEF* w = TZQ7MAILEF::Instance();
  if (!w) {
    made = std::make_unique<TZQ7MAILEF>(1);
    w = made.get();
  }
  // The page turns before the filling, so the focus and button changes it causes are over when the
  // fields are written.
  if (w->ActivePage() != 1) {
    try {
      w->ZQ7Pagecontrol->setCurrentIndex(1);
    } catch (const std::exception&) {
    }
  }
  // An object lowers the flag even when FillComposer throws. If it stayed up, closeEvent would
  // refuse from then on. The block around it ends before exec, so the new window can be closed.
  struct TFillingFlag {
    TFillingFlag() { TZQ7MAILEF::Filling = true; }
    ~TFillingFlag() { TZQ7MAILEF::Filling = false; }
  };
  {
    TFillingFlag filling;
    w->Composer->FillComposer(Number, Company, Person, EMail, Fax, Address, Locality, Country, Subject, Attachments,
                              Body, Kind);
    w->Composer->FicheroMayusculas = FicheroMayusculas;
  }
  if (made) made->exec();
}

// The same call with FicheroMayusculas fixed to true.
void ComposeMessageTo(const std::string& Number, const std::string& Company, const std::string& Person,
                      const std::string& EMail, const std::string& Fax, const std::string& Address,
                      const std::string& Locality, const std::string& Country, const std::string& Subject,
                      const std::string& Attachments, const std::string& Body, int Kind) {
  OpenCorrespondenceWith(Number, Company, Person, EMail, Fax, Address, Locality, Country, Subject, Attachments, Body,
                         true, Kind);
}

void OpenCorrespondenceWindow(uint16_t Operation) {
  // A second window is not opened: the existing one comes to the front on its present page, and
  // Operation is not used.
  if (TZQ7MAILEF* w = TZQ7MAILEF::Instance()) {
    w->raise();
    w->activateWindow();
    return;
  }
  TZQ7MAILEF w(Operation);
  w.exec();
}
