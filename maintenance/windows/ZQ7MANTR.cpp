/*
 * Runs a record-maintenance window: a record page, extra-field pages and a global-edit grid page,
 * all fed by one data source and served by one button bar. Opening the tables sets the user's
 * rights, builds the extra pages from the file's definition and loads the grid's layout; closing
 * saves a changed layout and frees what was built. The grid is bound to the data only while its
 * page is shown or its layout is read or written. Page changes pass through PageControlChanging
 * and then PageControlChange, which swap filters, buttons and focus. Keys and the wheel reach the
 * window before its controls.
 */
#include "maintenance/windows/ZQ7MANTR.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/xml/XMLDoc.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7IO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7Fitxers.h"
#include "controls/windows/ZQ7DCTRL.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "extrafields/windows/ExtraFieldDesigner.h"
#include "extrafields/windows/ExtraFieldPages.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/ZQ7MANTA.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// These names must stay in step with the constructor, which names the first sheet, and with
// RebuildExtraFieldPages, which joins "HojaCamposAnadidos", "CAMP_AFEGIT_" and the page index for
// the others. A sheet with another name would be handled as an ordinary page everywhere below.
bool isExtraPage(const TZQ7TabSheet* Page) {
  if (!Page) return false;
  const std::string& n = Page->Name();
  return n == "HojaCamposAnadidos" || n == "HojaCamposAnadidosCAMP_AFEGIT_1" || n == "HojaCamposAnadidosCAMP_AFEGIT_2";
}

// At least 1024 pixels wide and taller than the standard window.
bool largeScreen() {
  const TZQ7Monitor m = ProgramMonitor();
  return m.Width >= 1024 && m.Height > MonitorStandardWidth();
}

// Gives an empty string when no language is loaded or the number is not positive, so a Tag of 0
// yields an empty caption.
std::string langText(int Number) {
  const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
  return lang && Number > 0 ? lang->Text(Number) : std::string();
}

// One line of a memo's text up (Down false) or down.
void scrollLine(TZQ7Memo* Memo, bool Down) {
  Memo->Editor()->verticalScrollBar()->triggerAction(Down ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
}

// Swallows every exception: focus is a last step in opening tables and changing pages, and a
// control that refuses it must not break off the work around it.
void focusIfCan(TWinControl* Control) {
  try {
    if (Control && Control->CanFocus()) Control->SetFocus();
  } catch (...) {
  }
}

}  // namespace

// The window sees the wheel before the control under the mouse does.
class TTZQ7MANTR::WheelFilter : public QObject {
public:
  explicit WheelFilter(TTZQ7MANTR* Window) : window_(Window) {}
  // Installed on the application object, so it is called for the events of other windows too; the
  // early returns let those through untouched. Returning true consumes the wheel event, and the
  // control under the mouse then never gets it.
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    QWidget* host = window_->Handle();
    // isAncestorOf holds only within one top-level window, so a wheel turn over a separate popup
    // or dialog is left alone.
    if (!widget || !host || (widget != host && !host->isAncestorOf(widget))) return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    return window_->MouseWheelHandler(wheel->angleDelta().y(), ShiftOf(wheel->modifiers()));
  }

private:
  TTZQ7MANTR* window_;
};

TTZQ7MANTR::TTZQ7MANTR(TComponent* Owner) : TForm(Owner) {
  SetName("ZQ7MANTR");
  SetCaption(" Fichero de ...");
  SetBounds(0, 0, 1010, 642);
  // With key preview the window's KeyDown runs before the focused control's, and the page, record
  // and field keys handled there depend on that.
  KeyPreview = true;
  TFont f = Font();
  f.Name = "KorvanaPR9";
  SetFont(f);
  // Kept from construction time because the global value can change while the window lives; the
  // access rights are later looked up for this operation.
  operation_ = ZQ7GLOB->CurrentOperation;

  DataSource = new TDataSource(this);
  DataSource->SetName("DataSource");
  DataSource->OnDataChange = [this](TObject*, TField*) { DataSourceDataChange(); };
  DataSource->OnStateChange = [this](TObject*) { DataSourceStateChange(); };

  PageControl = new TZQ7Pagecontrol(this);
  PageControl->SetName("PageControl");
  PageControl->SetParent(this);
  PageControl->TabStop = false;
  PageControl->SetBounds(4, 2, 1002, 599);
  Mant = PageControl->AddPage("Mantenimiento");
  Mant->SetName("Mant");
  Mant->Tag = 189;
  HojaCamposAnadidos = PageControl->AddPage("Campos Extra");
  HojaCamposAnadidos->SetName("HojaCamposAnadidos");
  HojaCamposAnadidos->TabVisible = false;  // no extra fields yet
  EdGlo = PageControl->AddPage("Edici\xF3n Global");
  EdGlo->SetName("EdGlo");
  EdGlo->Tag = 190;
  // The grid gets no data source here; BindGrid connects it when it is needed.
  ZQ7DBGrid = new TZQ7DBGrid(this);
  ZQ7DBGrid->SetName("ZQ7DBGrid");
  ZQ7DBGrid->SetParent(EdGlo);
  ZQ7DBGrid->EsEdiGlo = true;
  ZQ7DBGrid->SetFixedCols(0);
  ZQ7DBGrid->AutoPos = apContinuaAlFinal;
  ZQ7DBGrid->AutoRetro = apContinuaAlFinal;
  ZQ7DBGrid->OnColEnter = [this](TObject*) { ZQ7DBGridColEnter(); };
  ZQ7DBGrid->OnValorPermes = [this](TField* Field, const std::string& Value) {
    return ExtraFieldValueAllowed(ExtraDefinition, Field->FieldName, Value);
  };
  // Single place where the grid is connected or released. Unbound, it does not follow the record
  // moves made on the other pages. Releasing it also ends a search in progress. The window comes
  // in as a parameter, so the function captures nothing.
  BindGrid = [](TTZQ7MANTR& Window, bool Bound) {
    TZQ7DBGrid* grid = Window.ZQ7DBGrid;
    if (!grid) return;
    grid->SetDataSource(Bound ? Window.DataSource : nullptr);
    if (!Bound) grid->EndSearch();
  };
  // A refused change stops here: PageControlChanging has then already put the control back on page
  // 0, and running PageControlChange would set buttons and filters for a page change that did not
  // take place.
  PageControl->OnChange = [this](TObject*) {
    if (!PageControlChanging()) return;
    PageControlChange();
  };

  MarcGeneral = new TZQ7Marc(this);
  MarcGeneral->SetName("MarcGeneral");
  MarcGeneral->SetParent(Mant);
  MarcGeneral->SetBounds(16, 12, 226, 81);
  MarcGeneral->SetShowAccelChar(false);
  TitolFitxer = new TLabel(this);
  TitolFitxer->SetName("TitolFitxer");
  TitolFitxer->SetParent(Mant);
  TitolFitxer->Alignment = taRightJustify;
  TitolFitxer->SetBounds(600, 14, 380, 30);
  ImatgeOperacio = new TImage(this);
  ImatgeOperacio->SetName("ImatgeOperacio");
  ImatgeOperacio->SetParent(Mant);
  ImatgeOperacio->Tag = 298;
  ImatgeOperacio->ShowHint = true;
  ImatgeOperacio->SetBounds(264, 20, 24, 24);
  ImatgeOperacio->SetVisible(false);
  ImatgeCampsAfegits = new TImage(this);
  ImatgeCampsAfegits->SetName("ImatgeCampsAfegits");
  ImatgeCampsAfegits->SetParent(Mant);
  ImatgeCampsAfegits->Tag = 296;
  ImatgeCampsAfegits->ShowHint = true;
  ImatgeCampsAfegits->SetBounds(264, 20, 24, 24);
  ImatgeCampsAfegits->SetVisible(false);

  LabelCodi = new TLabel(this);
  LabelCodi->SetName("LabelCodi");
  LabelCodi->SetParent(Mant);
  // The literal is split because a hex escape takes in every hex digit that follows: "\xF3d" would
  // be read as one oversized character. "Edici\xF3n" needs no split, since n is not a hex digit.
  LabelCodi->SetCaption("C\xF3" "digo");
  LabelCodi->SetBounds(28, 32, 90, 18);
  CODI = new TZQ7DEdit(this);
  CODI->SetName("CODI");
  CODI->SetParent(Mant);
  CODI->SetBounds(124, 30, 90, 22);
  CODI->SetDataSource(DataSource);
  CODI->SetTabOrder(0);
  LabelDescrip = new TLabel(this);
  LabelDescrip->SetName("LabelDescrip");
  LabelDescrip->SetParent(Mant);
  LabelDescrip->SetCaption("Descripci\xF3n");
  LabelDescrip->SetBounds(28, 60, 90, 18);
  DESCRIP = new TZQ7DEdit(this);
  DESCRIP->SetName("DESCRIP");
  DESCRIP->SetParent(Mant);
  DESCRIP->SetBounds(124, 58, 300, 22);
  DESCRIP->SetDataSource(DataSource);
  DESCRIP->SetTabOrder(1);

  PanellImatge = new TPanel(this);
  PanellImatge->SetName("PanellImatge");
  PanellImatge->SetParent(Mant);
  PanellImatge->SetBounds(812, 50, 168, 126);
  PanellImatge->SetVisible(false);
  Imatge = new TImage(this);
  Imatge->SetName("Imatge");
  Imatge->SetParent(PanellImatge);
  Imatge->SetBounds(0, 0, 168, 126);
  Imatge->OnClick = [this](TObject*) { ImatgeClick(); };
  PopupImatge = new TPopupMenu(this);
  PopupImatge->SetName("PopupImatge");
  SuprimirImagen = new TMenuItem(this);
  SuprimirImagen->SetName("SuprimirImagen");
  SuprimirImagen->Caption = "Suprimir Imagen";
  SuprimirImagen->OnClick = [this](TObject*) { SuprimirImagenClick(); };
  PopupImatge->Items()->Add(SuprimirImagen);
  // The panel's popup menu comes up where the right button is let go over
  // the image, which fills the panel (the panel then gets the click too).
  Imatge->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button == mbRight) popupImageMenu(Imatge->ClientToScreen(TPoint{X, Y}));
  };

  MarcCampsAfegits = new TZQ7Marc(this);
  MarcCampsAfegits->SetName("MarcCampsAfegits");
  MarcCampsAfegits->SetParent(HojaCamposAnadidos);
  MarcCampsAfegits->SetBounds(16, 40, 960, 500);
  CodiDescripcio = new TZQ7Descripcio(this);
  CodiDescripcio->SetName("CodiDescripcio");
  CodiDescripcio->SetParent(HojaCamposAnadidos);
  CodiDescripcio->SetBounds(16, 10, 960, 22);
  // The first extra page is built with the window; RebuildExtraFieldPages adds further ones when a
  // definition asks for them and reuses them on later rebuilds.
  extra_.push_back({HojaCamposAnadidos, CodiDescripcio, MarcCampsAfegits});

  TitolEdGlo = new TPanel(this);
  TitolEdGlo->SetName("TitolEdGlo");
  TitolEdGlo->SetParent(this);
  TitolEdGlo->SetBounds(700, 3, 300, 20);
  TitolEdGlo->SetVisible(false);
  DBGRIDFILTRADO = new TPanel(this);
  DBGRIDFILTRADO->SetName("DBGRIDFILTRADO");
  DBGRIDFILTRADO->SetParent(this);
  DBGRIDFILTRADO->Tag = 239;
  DBGRIDFILTRADO->SetBounds(680, 3, 20, 20);
  DBGRIDFILTRADO->SetVisible(false);
  DBGRIDFILTRADO->SetCursor(crHandPoint);
  // The two pictures cover the panel and take its clicks (a click on one
  // reaches the panel as well: the panel itself has no handler of its own).
  for (TImage** mark : {&ImatgeFiltratEdGlo, &ImatgeFiltratEdGloGRIS}) {
    *mark = new TImage(this);
    (*mark)->SetName(mark == &ImatgeFiltratEdGlo ? "ImatgeFiltratEdGlo" : "ImatgeFiltratEdGloGRIS");
    (*mark)->SetParent(DBGRIDFILTRADO);
    (*mark)->Tag = 239;
    (*mark)->SetBounds(0, 0, 20, 20);
    (*mark)->SetCursor(crHandPoint);
    (*mark)->OnClick = [this](TObject*) { DBGRIDFILTRADOClick(); };
  }
  ImatgeFiltratEdGloGRIS->SetVisible(false);

  ZQ7MantBotons = new TZQ7MantBotons(this);
  ZQ7MantBotons->SetName("ZQ7MantBotons");
  ZQ7MantBotons->SetParent(this);
  ZQ7MantBotons->SetBounds(4, 604, 1002, 34);
  PanellRellenoPeu = new TZQ7PanellArrodonit(this);
  PanellRellenoPeu->SetName("PanellRellenoPeu");
  PanellRellenoPeu->SetParent(Mant);
  PanellRellenoPeu->SetBounds(16, ZQ7MantBotons->FooterTop, 960, 140);
  ZQ7MantBotons->SetDataSource(DataSource);
  ZQ7MantBotons->ExtraFieldsButton->SetEnabled(false);
  ZQ7MantBotons->LookupCaption.clear();
  ZQ7MantBotons->ExtraFieldsParamNumber = 0;
  ZQ7MantBotons->ExtraFieldsParamFlag = true;
  // On the global-edit page F2 acts as a click on the title of the selected column; GridTitleClick
  // returns false on the other pages.
  ZQ7MantBotons->BotoF2->OnPreClick = [this](TObject*) { return GridTitleClick(); };
  OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = FormCloseQuery(); };
  OnClose = [this](TObject*) {
    FormClose();
    // Deleting at this point would destroy the window while its own close handler is still
    // running. The queued call runs from the event loop, and ControlAlive covers a window that
    // something else has deleted by then.
    if (!FreeOnClose) return;
    // Freed once the close that runs now is over.
    QMetaObject::invokeMethod(
        qApp, [this] { if (ControlAlive(this)) delete this; }, Qt::QueuedConnection);
  };
  // Remembers whose layout the grid shows, so that it can be saved under the right letter if
  // another user signs in.
  layoutUser_ = ZQ7GLOB->UserLetter;
  // FormClose writes the layout only when this flag is set, so setting up the grid above must not
  // count as a change by the user.
  ZQ7DBGrid->ColumnesModificades = false;
  CODI->SetCharCase(ecUpperCase);
  // A data window is never made smaller than the standard one.
  SetSizeLimits(StandardChildWidth(), MonitorStandardWidth(), 0, 0);
  // Connected only now because FormResize reaches into the page control, the bar, MarcGeneral and
  // the footer panel, which must all exist. The call that follows gives the first layout.
  OnResize = [this](TObject*) { FormResize(); };
  FormResize();
  wheelFilter_ = std::make_unique<WheelFilter>(this);
  if (qApp) qApp->installEventFilter(wheelFilter_.get());
}

TTZQ7MANTR::~TTZQ7MANTR() {
  // The filter holds a plain pointer to this window and hears every application event, so it goes
  // first; destroying a QObject also takes it off the application's filter list.
  wheelFilter_.reset();
  // The window's handlers go before its parts: closing tables tells the source.
  DataSource->OnDataChange = nullptr;
  DataSource->OnStateChange = nullptr;
  // Detached only after both handlers are cleared, as this change would otherwise call into a
  // window that is half gone.
  DataSource->SetDataSet(nullptr);
}

// Lays out the window from its current size. At 1010 by 642 the page control gets 1002 by 599 and
// the bar sits at 4, 604, the same as the constructor's bounds. The grid height is rounded down to
// whole rows: a client height of 570 gives (570 - 45) / 20 = 26 rows, so 26 * 20 + 4 = 524 pixels.
void TTZQ7MANTR::FormResize() {
  const int w = Width();
  PageControl->SetBounds(4, 2, w - 8, Height() - 43);
  ZQ7MantBotons->SetBounds(4, Height() - 38, 1002, 34);
  // The width is read back after SetBounds, so the bar's right edge stays 4 pixels from the
  // window's whatever width the bar really took.
  ZQ7MantBotons->SetLeft(w - 4 - ZQ7MantBotons->Width());
  // Whole rows of 20 pixels below the grid's top.
  if (ZQ7DBGrid && ZQ7DBGrid->Parent() == EdGlo)
    ZQ7DBGrid->SetBounds(16, 9, EdGlo->ClientWidth() - 31, (PageControl->ClientHeight() - 9 - 36) / 20 * 20 + 4);
  // Must follow the page control's resize, because the memos are measured against the client size
  // of Mant.
  fitFooterMemos();
}

// The footer panel spans Mant inside MarcGeneral's margin from the bar's
// FooterTop down; in footer-memo mode the memos take its place.
void TTZQ7MANTR::fitFooterMemos() {
  TZQ7MantBotons* bar = ZQ7MantBotons;
  const int margin = MarcGeneral->Left();
  const int top = bar->FooterTop;
  // Runs from FooterTop down to the same gap that MarcGeneral leaves at the top, plus 4 pixels.
  const int height = Mant->ClientHeight() - MarcGeneral->Top() - 4 - top;
  // The filler panel gives way only when memos may really stand there: in footer-memo mode with
  // extra fields switched on.
  PanellRellenoPeu->SetVisible(!(FooterMemoMode && bar->ExtraFieldsEnabled));
  PanellRellenoPeu->SetBounds(margin, top, Mant->ClientWidth() - 2 * margin, height);
  if (!FooterMemoMode) return;
  // Taking off the label's left as well leaves a right margin as wide as the one on the left of
  // the labels.
  const int width = Mant->ClientWidth() - bar->MemoLeft - bar->MemoLabelLeft;
  // Two memos share the height with a gap of about 25 pixels. With a height of 141 each gets (141
  // - 25) / 2 = 58, and the lower one starts at top + 141 - 58 = top + 83.
  const int half = (height - 25) / 2;
  for (size_t i = 0; i < footer_.size(); ++i) {
    // A single memo takes the whole height; otherwise the first goes to the top and a later one is
    // aligned to the bottom edge.
    const int mTop = footer_.size() == 1 ? top : i == 0 ? top : top + height - half;
    const int mHeight = footer_.size() == 1 ? height : half;
    footer_[i].first->SetBounds(bar->MemoLeft, mTop, width, mHeight);
    footer_[i].second->SetBounds(bar->MemoLabelLeft, mTop, bar->MemoLeft - bar->MemoLabelLeft - 4, 18);
  }
}

bool TTZQ7MANTR::IsExtraFieldsPageActive() const {
  const int i = PageControl->ActivePageIndex();
  return i >= 0 && isExtraPage(PageControl->Pages(i));
}

// Tells whether the active page edits the current record. The caller decides if extra pages count;
// any other page must have a name that begins with MANT, in either case, so the global-edit page
// gives false.
bool TTZQ7MANTR::IsEditPageActive(bool ExtraFieldPages) const {
  const int i = PageControl->ActivePageIndex();
  if (i < 0) return false;
  if (isExtraPage(PageControl->Pages(i))) return ExtraFieldPages;
  return UpperCase(PageControl->Pages(i)->Name()).rfind("MANT", 0) == 0;
}

bool TTZQ7MANTR::FormCloseQuery() { return ZQ7MantBotons->MaintenanceCanClose(this); }

// Saves the grid's columns under one user's letter. An unbound grid is bound just for the save and
// released again on both the normal and the throwing path, so the binding is the same afterwards.
// Exceptions go on to the caller: FormClose swallows them, ZQ7CtrlTaulesObraTaules does not.
void TTZQ7MANTR::saveGridLayout(char User) {
  // The grid knows its file through its data set.
  const bool bound = ZQ7DBGrid->GetDataSource() != nullptr;
  if (!bound && BindGrid) BindGrid(*this, true);
  try {
    SaveGridLayout(*ZQ7DBGrid, ZQ7DBGrid->FileNumber(), std::string(1, User), layoutFlag_,
                   ZQ7MantBotons->GlobalEditCondition, 0, false);
  } catch (...) {
    if (!bound && BindGrid) BindGrid(*this, false);
    throw;
  }
  if (!bound && BindGrid) BindGrid(*this, false);
}

// Rereads the current record each time the window is activated, so that changes made elsewhere
// show. Nothing is read without an open table or while a record is being inserted.
void TTZQ7MANTR::FormActivate() {
  TDataSet* ds = DataSource->DataSet();
  if (!ds || !ds->Active() || ds->State() == dsInsert) return;
  // What the user is typing survives the reading.
  TWinControl* focused = FocusedControl();
  // Only these two kinds of control have their text and caret kept; with the focus anywhere else
  // there is nothing to put back.
  auto* edit = dynamic_cast<TZQ7Edit*>(focused);
  auto* memo = dynamic_cast<TZQ7Memo*>(focused);
  std::string text;
  int caret = 0;
  if (edit) {
    text = edit->GetValue();
    caret = edit->SelStart();
  } else if (memo) {
    text = memo->Text();
    caret = memo->SelStart();
  }
  // A TZQ7Taula is repositioned by record number, which reads the record again in place; other
  // data sets have only the general Refresh.
  if (auto* table = dynamic_cast<TZQ7Taula*>(ds)) {
    ds->CheckBrowseMode();  // an edited record is written, not dropped
    table->GoToRecord(table->RecordBufferRecNo());
  } else {
    ds->Refresh();
  }
  // Put back after the reading, which may have replaced the control's text with the stored value.
  // The caret follows the text, since setting the text can move it.
  if (edit) {
    edit->SetValue(text);
    edit->SetSelStart(caret);
  } else if (memo) {
    memo->SetText(text);
    memo->SetSelStart(caret);
  }
}

// The base class handles the event first and its answer is returned unchanged, so rereading the
// record never consumes the activation.
bool TTZQ7MANTR::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
  const bool handled = TForm::HostEvent(event, base);
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return handled;
}

// Name by which the file is looked up. In one program it comes from the table's path without
// folder or extension, so "DATA\CLIENTS.DBF" gives "CLIENTS"; elsewhere, and for data sets that
// are no TZQ7Taula, it is the data set's component name.
std::string TTZQ7MANTR::tableName() const {
  TDataSet* ds = DataSource->DataSet();
  if (!ds) return std::string();
  if (ZQ7GLOB->ProgramName == "KIRVOS")
    if (auto* t = dynamic_cast<TZQ7Taula*>(ds)) return ChangeFileExt(ExtractFileName(t->TableName()), "");
  return ds->Name();
}

// Returns 0 both without a data set and for a name that is not known, as negative results are
// raised to 0. Callers read 0 as "no file".
int TTZQ7MANTR::fileNumber() const {
  const std::string name = tableName();
  return name.empty() ? 0 : std::max(0, FileNumberOfName(name));
}

// Decides two things for the open file: whether the first extra page has a tab, and whether its
// observations go into memos at the foot of Mant. It builds nothing itself; the rebuild and the
// footer memos act on these results.
void TTZQ7MANTR::SetUpExtraFieldsPage(const std::string& TableName, int FileNumber) {
  TZQ7MantBotons* bar = ZQ7MantBotons;
  // File number 0 and numbers outside the table give no entry, and both tests below then come out
  // false.
  const ZQ7DefFitx* def =
      FileNumber > 0 && FileNumber < ZQ7FitxersCount ? &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)] : nullptr;
  // Extra fields are those beyond the file's base count: 30 base fields and 32 definitions mean
  // two extras. A negative base count is taken as having none.
  const bool extra = def && def->FieldDefs && def->BaseFieldCount >= 0 && def->FieldDefs->Count() > def->BaseFieldCount;
  const bool observations = def && HasExtraObservationsField(FileNumber);
  (void)TableName;  // the file's entry names its layout
  if (bar->ExtraFieldsEnabled && FileNumber != 0) {
    SetUpExtraFieldPages(FileNumber, this, ExtraDefinition, ExtraDefinitionFound);
    const bool controls = std::any_of(ExtraDefinition.Pages.begin(), ExtraDefinition.Pages.end(),
                                      [](const tCExtra_ScrollBox& p) { return !p.Items.empty(); });
    // A file with extra fields still gets no tab when the definition places no control, unless
    // there are observations and the screen is too small to show them in the footer.
    HojaCamposAnadidos->TabVisible = extra && (controls || (observations && !largeScreen()));
    // The footer shows the observations only if the user's own page layout does not already hold a
    // memo for them; otherwise the same field would be edited in two places.
    FooterMemoMode = observations && largeScreen() && !definitionPlacesObservations();
  } else if (FileNumber != 0 || !Trim(ZQ7GLOB->CompanyNumber).empty()) {
    const bool onlyObservations = extra && observations && def->FieldDefs->Count() == def->BaseFieldCount + 1;
    HojaCamposAnadidos->TabVisible = bar->ExtraFieldsEnabled && extra && !(largeScreen() && onlyObservations);
    FooterMemoMode = observations && largeScreen();
  } else {
    HojaCamposAnadidos->TabVisible = false;
    FooterMemoMode = false;
  }
}

// On a large screen, the last page with items that places an observations
// memo or not decides.
bool TTZQ7MANTR::definitionPlacesObservations() const {
  if (!largeScreen()) return false;
  // The names are separated by \x01. Framing both the list and the searched name with it makes
  // only whole names match, so "OBSERVAC" is not found inside "OBSERVACIO".
  const std::string names = "\x01" + ExtraObservationsFieldNames(fileNumber()) + "\x01";
  bool placed = false;
  for (const auto& p : ExtraDefinition.Pages) {
    if (p.Items.empty()) continue;
    placed = std::any_of(p.Items.begin(), p.Items.end(), [&](const TOldExtraItem& i) {
      return i.Kind == TExtraItemKind::Memo && !i.Field.empty() && names.find("\x01" + i.Field + "\x01") != std::string::npos;
    });
  }
  return placed;
}

// Two private messages open and close the designer; for 1802 WParam carries the How value that
// CloseExtraFieldsDesigner expects. Neither is passed on to the base class.
void TTZQ7MANTR::WndProc(TMessage& Message) {
  if (Message.Msg == 1801) {
    OpenExtraFieldsDesigner();
    return;
  }
  if (Message.Msg == 1802) {
    CloseExtraFieldsDesigner(static_cast<int>(Message.WParam));
    return;
  }
  TForm::WndProc(Message);
}

// Opens one designer at a time, and only for a known file with an XML parser at hand. The
// definition is read again first, so the designer starts from what is stored now.
void TTZQ7MANTR::OpenExtraFieldsDesigner(int Page) {
  if (designer_) return;
  const int file = fileNumber();
  if (file == 0 || !XmlParserAvailable(false)) return;
  SetUpExtraFieldPages(file, this, ExtraDefinition, ExtraDefinitionFound);
  // Without a stored definition the user is asked before one is begun, and answer 7 leaves the
  // designer closed.
  if (!ExtraDefinitionFound &&
      ShowMessageByNumber(390, dkInformation, dbYes | dbNo, 0, static_cast<uint16_t>(Tag)) == 7)
    return;
  // A frame over the window: the window's pages stay as they are under it.
  designed_ = ExtraDefinition;
  // The designer is given designed_, a copy, so that ExtraDefinition, from which the window's
  // pages were built, is not the object being edited.
  designer_ = new TZQ7MANTXF(this, designed_, ExtraDefinitionSaver(ExtraDefinition.FileName), this);
  designer_->ShowPage(std::clamp(Page, 0, 2));
}

bool TTZQ7MANTR::DialogKey(uint16_t& Key, TShiftState Shift) {
  // Under the designer Tab must not reach the window's own fields.
  if (designer_) return false;
  return TForm::DialogKey(Key, Shift);
}

// Ends the designer and brings the window back to Mant. With How 1 the definition counts as found
// and the extra pages are rebuilt from it; with How 2 the table closing that FormClose left to the
// designer is carried out here.
void TTZQ7MANTR::CloseExtraFieldsDesigner(int How) {
  if (designer_) {
    TZQ7MANTXF* gone = designer_;
    // Cleared before the delete because the key, dialog-key and wheel handlers look at designer_
    // and would otherwise forward to an object being destroyed.
    designer_ = nullptr;
    delete gone;
  }
  if (How == 1) ExtraDefinitionFound = true;
  // The file may have no observations field after designing; memos bound to such a field must go
  // before Mant is shown again.
  if (!HasExtraObservationsField(fileNumber())) {
    RemoveFooterMemos();
    FooterMemoMode = false;
  }
  if (How == 1) RebuildExtraFieldPages();
  for (int i = 0; i < PageControl->PageCount(); ++i)
    if (PageControl->Pages(i) == Mant) {
      PageControl->SetActivePageIndex(i);
      PageControlChange();
    }
  if (CODI->CanFocus()) CODI->SetFocus();
  if (How == 2) ZQ7CtrlTaulesTancaTaules();
  // Called last, when pages, focus and tables are already in their final state.
  if (OnDesignerEnded) OnDesignerEnded(How);
}

// Reads the definition again and rebuilds the controls of the extra pages and the footer memos.
// The sheets with their frames and description lines are kept and reused; the scroll boxes are
// made new each time. Page 0 is activated first, so no page is on show while its contents are
// replaced.
void TTZQ7MANTR::RebuildExtraFieldPages() {
  RemoveFooterMemos();
  freeExtraBoxes();
  // The edges are plain pointers to controls that went with the boxes, so the two lists are
  // emptied together.
  extraEdges_.clear();
  extraPages_.clear();
  PageControl->SetActivePageIndex(0);
  const int file = fileNumber();
  SetUpExtraFieldPages(file, this, ExtraDefinition, ExtraDefinitionFound);
  FooterMemoMode = largeScreen() && HasExtraObservationsField(file) && !definitionPlacesObservations();
  CreateFooterMemos();
  // Looked up by pointer at each use, because MovePage shifts the indexes.
  auto indexOf = [this](TZQ7TabSheet* Sheet) {
    for (int i = 0; i < PageControl->PageCount(); ++i)
      if (PageControl->Pages(i) == Sheet) return i;
    return -1;
  };
  TZQ7TabSheet* previous = HojaCamposAnadidos;
  const size_t count = std::min<size_t>(3, ExtraDefinition.Pages.size());
  for (size_t i = 0; i < 3; ++i) {
    if (i >= count || (i > 0 && ExtraDefinition.Pages[i].Items.empty())) {
      // A further page without items keeps no tab.
      if (i < extra_.size() && i > 0) extra_[i].sheet->TabVisible = false;
      continue;
    }
    const tCExtra_ScrollBox& page = ExtraDefinition.Pages[i];
    if (i >= extra_.size()) {
      const std::string n = "CAMP_AFEGIT_" + IntToStr(static_cast<int>(i));
      ExtraPage e;
      e.sheet = PageControl->AddPage(HojaCamposAnadidos->Caption);
      e.sheet->SetName("HojaCamposAnadidos" + n);
      e.description = new TZQ7Descripcio(this);
      e.description->SetName("CodiDescripcio" + n);
      e.description->SetParent(e.sheet);
      e.description->SetFont(CodiDescripcio->Font());
      e.description->SetBounds(CodiDescripcio->Left(), CodiDescripcio->Top(), CodiDescripcio->Width(),
                               CodiDescripcio->Height());
      e.description->SetCaption(CodiDescripcio->Caption());
      e.frame = new TZQ7Marc(this);
      e.frame->SetName("MarcCampsAfegits" + n);
      e.frame->SetParent(e.sheet);
      e.frame->SetBounds(MarcCampsAfegits->Left(), MarcCampsAfegits->Top(), MarcCampsAfegits->Width(),
                         MarcCampsAfegits->Height());
      extra_.push_back(e);
    }
    const ExtraPage& e = extra_[i];
    // Places each further sheet right behind the previous extra page, so the tabs follow the order
    // of the definition.
    if (i > 0) PageControl->MovePage(e.sheet, indexOf(previous) + 1);
    previous = e.sheet;
    // An empty caption in the definition leaves the sheet's present one in place.
    if (!page.Caption.empty()) e.sheet->Caption = page.Caption;
    e.frame->SetFrameColor(MarcGeneral->FrameColor());
    e.frame->SetFrameHighlightColor(MarcGeneral->FrameHighlightColor());
    auto* box = new TScrollBox(this);
    box->SetParent(e.sheet);
    box->SetBounds(e.frame->Left() + 2, e.frame->Top() + 10, e.frame->ClientWidth() - 5, e.frame->ClientHeight() - 13);
    CreateExtraFieldControls(box, page, ExtraDefinition, DataSource);
    // A page whose definition produced no control gets no tab, and this also hides the first page.
    e.sheet->TabVisible = box->ControlCount() > 0;
    e.sheet->SetEnabled(MarcCampsAfegits->Enabled());
    // extraBoxes_, extraPages_ and, from the loop below, extraEdges_ run in parallel: one index
    // means the same page in all three. extraEdgeKey and activeExtraBox rely on that, so add to
    // them together and in the same order.
    extraBoxes_.push_back(box);
    extraPages_.push_back(e.sheet);
  }
  for (TScrollBox* box : extraBoxes_) {
    TWinControl *first = nullptr, *last = nullptr;
    ArrangeExtraFieldTabOrder(box, first, last);
    AssignLabelAccelerators(box);
    extraEdges_.emplace_back(first, last);
  }
  PageControl->Invalidate();
}

// Enter and Backspace on the first and the last field of an extra page move
// between the pages: the edits leave these keys to the window.
bool TTZQ7MANTR::extraEdgeKey(TWinControl* Focused, uint16_t Key) {
  // Returns true when the key has been used up, and KeyDown then clears it. False leaves the key
  // to its normal handling.
  if (!Focused || (Key != VK_RETURN && Key != VK_BACK)) return false;
  size_t p = 0;
  while (p < extraEdges_.size() && extraEdges_[p].first != Focused && extraEdges_[p].second != Focused) ++p;
  // The focus is on neither the first nor the last field of a page, so the key is not for this
  // method.
  if (p >= extraEdges_.size()) return false;
  auto* edit = dynamic_cast<TZQ7Edit*>(Focused);
  // Backspace keeps deleting text unless the caret is at the start or the whole text is selected.
  // In "ABC" with the caret after B it deletes B; with the caret before A, or all three characters
  // selected, it moves to another field.
  if (Key == VK_BACK && edit && !(edit->SelStart() == 0 || edit->SelLength() == static_cast<int>(edit->Text().size())))
    return false;
  const bool first = extraEdges_[p].first == Focused;
  // Puts the typed text into the record before the focus leaves. Only TZQ7DEdit controls are
  // written here.
  auto write = [&] {
    if (auto* d = dynamic_cast<TZQ7DEdit*>(Focused)) d->DataLink()->UpdateRecord();
  };
  // Shows a sheet and focuses its first usable field, or its last one when coming backwards, by
  // walking the tab order in reverse. Buttons are passed over.
  auto activate = [&](TZQ7TabSheet* Sheet, bool Last) {
    for (int i = 0; i < PageControl->PageCount(); ++i)
      if (PageControl->Pages(i) == Sheet) PageControl->SetActivePageIndex(i);
    std::vector<TWinControl*> list;
    Sheet->GetTabOrderList(list);
    if (Last) std::reverse(list.begin(), list.end());
    for (TWinControl* c : list)
      if (c->CanFocus() && c->TabStop && !dynamic_cast<TZQ7BotoBase*>(c)) {
        focusIfCan(c);
        break;
      }
  };
  auto endEditing = [&] {
    write();
    ZQ7MantBotons->ActivaBotons(bPeu);
    focusIfCan(ZQ7MantBotons->BtnAceptar);
  };
  if (first && Key == VK_BACK) {
    // Back to the previous extra page, or to Mant from the first.
    if (edit) edit->SetSelLength(0);
    write();
    if (p > 0)
      activate(extraPages_[p - 1], true);
    else
      activate(Mant, true);
    return true;
  }
  // On a page with a single field that field is both first and last; the second test then lets
  // Enter fall through to the last-field handling below.
  if (first && Key == VK_RETURN && extraEdges_[p].second != Focused) {
    write();
    SelectNext(Focused, true, true);
    return true;
  }
  // Only the last field can get here with Backspace, as the first was dealt with above, so a step
  // back within the page is right.
  if (Key == VK_BACK) {
    write();
    SelectNext(Focused, false, true);
    return true;
  }
  // Enter on the last field: the next extra page with a visible tab, else the end.
  for (size_t n = p + 1; n < extraPages_.size(); ++n)
    if (extraPages_[n]->TabVisible) {
      write();
      activate(extraPages_[n], false);
      return true;
    }
  endEditing();
  return true;
}

// The pointers stay the window's property and are valid only until the next RemoveFooterMemos.
std::vector<TZQ7DMemo*> TTZQ7MANTR::FooterMemos() const {
  std::vector<TZQ7DMemo*> out;
  for (const auto& m : footer_) out.push_back(m.first);
  return out;
}

// Finds memos by their parent and field name, not just through footer_, so observations memos
// placed directly on Mant by other means go too. Those inside the extra pages' boxes have another
// parent and stay.
void TTZQ7MANTR::RemoveFooterMemos() {
  const std::string file = UpperCase(tableName());
  // Collected first and deleted after the scan, because deleting a component takes it out of the
  // list that the loop is walking.
  std::vector<TComponent*> gone;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* memo = dynamic_cast<TZQ7DMemo*>(Components(i));
    if (!memo || memo->Parent() != Mant) continue;
    const std::string f = UpperCase(memo->DataField());
    if (f == "OBSERVACIO" || f == "OBSERVAC" || (ZQ7GLOB->ProgramName == "LUMERA" && file.rfind("YRICP", 0) == 0 && f == "SEGUIMIENT"))
      gone.push_back(memo);
  }
  // A label has no field name to be found by; the pairs in footer_ tell which label belongs to a
  // removed memo.
  for (const auto& m : footer_)
    if (std::find(gone.begin(), gone.end(), m.first) != gone.end()) gone.push_back(m.second);
  footer_.clear();
  for (TComponent* c : gone) delete c;
}

// Makes a memo and a label for each observations field of the file. It appends to footer_ without
// clearing it, so RemoveFooterMemos has to run first, as both callers see to.
void TTZQ7MANTR::CreateFooterMemos() {
  TZQ7MantBotons* bar = ZQ7MantBotons;
  if (!FooterMemoMode) return;
  const std::string file = tableName();
  const std::string names = ExtraObservationsFieldNames(fileNumber());
  size_t from = 0;
  // Cuts the list at \x01 and skips empty pieces. For "OBSERVACIO\x01SEGUIMIENT" the first cut is
  // at 10, the second piece runs from 11 to 21, and from = 22 then ends the loop.
  while (from < names.size()) {
    size_t to = names.find('\x01', from);
    if (to == std::string::npos) to = names.size();
    const std::string name = names.substr(from, to - from);
    from = to + 1;
    if (name.empty()) continue;
    auto* memo = new TZQ7DMemo(this);
    memo->SetParent(Mant);
    memo->SetDataSource(DataSource);
    memo->SetDataField(name);
    if (!ZQ7GLOB->FieldFontName.empty()) {
      TFont f = memo->Font();
      f.Name = ZQ7GLOB->FieldFontName;
      f.Size = ZQ7GLOB->FieldFontSize;
      memo->SetFont(f);
    }
    memo->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* caption = new TLabel(this);
    caption->SetParent(Mant);
    // The Tag keeps the number of the language text, and the caption is looked up from it.
    caption->Tag = MemoPageCaptionText(name, file);
    caption->SetCaption(langText(caption->Tag));
    TFont cf = caption->Font();
    cf.Name = "KorvanaPR9";
    caption->SetFont(cf);
    footer_.emplace_back(memo, caption);
  }
  // The new memos and labels have no bounds of their own until this call.
  fitFooterMemos();
}

// The scroll box of the extra page shown, if one is.
TScrollBox* TTZQ7MANTR::activeExtraBox() const {
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* page = i >= 0 ? PageControl->Pages(i) : nullptr;
  // Both lengths are tested because closing the tables empties extraBoxes_ but leaves extraPages_
  // filled.
  for (size_t p = 0; page && p < extraPages_.size() && p < extraBoxes_.size(); ++p)
    if (extraPages_[p] == page) return extraBoxes_[p];
  return nullptr;
}

// Returning true keeps the wheel from the control under the mouse, so a turn over a field cannot
// change its value while records are browsed. A negative Delta, the wheel turned towards the user,
// scrolls down, one line per event whatever its size.
bool TTZQ7MANTR::MouseWheelHandler(int Delta, TShiftState Shift) {
  if (designer_) return designer_->MouseWheelHandler(Delta);
  // With Alt held, or while a record is being edited, the wheel goes to the control as usual.
  if ((Shift & ssAlt) || !ZQ7MantBotons->InBrowseState) return false;
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* page = i >= 0 ? PageControl->Pages(i) : nullptr;
  if (TScrollBox* box = activeExtraBox()) {
    box->ScrollLine(Delta < 0);
    return true;
  }
  // Other pages, such as the global-edit grid, do their own scrolling.
  if (page != Mant) return false;
  TDataSet* ds = DataSource->DataSet();
  const std::string file = ds ? ds->Name() : std::string();
  for (int c = 0; c < ComponentCount(); ++c) {
    auto* memo = dynamic_cast<TZQ7DMemo*>(Components(c));
    // The first observations memo among the window's components scrolls and the search ends there.
    if (memo && IsObservationsField(memo->DataField(), file)) {
      scrollLine(memo, Delta < 0);
      return true;
    }
  }
  return true;  // without observations the wheel does nothing on Mant
}

// The layout is saved before the tables close, since the grid learns its file number from the data
// set. Nothing is written when the user left the columns as they were.
void TTZQ7MANTR::FormClose() {
  if (ZQ7DBGrid && ZQ7DBGrid->ColumnesModificades) {
    try {
      saveGridLayout(ZQ7GLOB->UserLetter);
    } catch (...) {
      // A layout that cannot be written only costs the user his arrangement.
    }
  }
  // The designer asks about its layout first and closes the tables after.
  if (designer_) designer_->HostTablesClosing();
  else ZQ7CtrlTaulesTancaTaules();
}

// Updates are let through again before the window is set up, and the bar's controls are refreshed
// last, when rights and pages are settled.
void TTZQ7MANTR::TablesOpened() {
  ZQ7MantBotons->SuppressUpdate = false;
  ZQ7CtrlTaulesObraTaules();
  ZQ7MantBotons->UpdateControls();
}

// Prepares the window for the tables just opened: rights first, then the extra pages and footer
// memos, then the size, the grid's layout and the focus.
void TTZQ7MANTR::ZQ7CtrlTaulesObraTaules() {
  // Another user signed in since the layout was loaded: the previous one keeps his.
  if (ZQ7DBGrid && layoutUser_ != ZQ7GLOB->UserLetter && ZQ7DBGrid->FirstPaintDone()) {
    saveGridLayout(layoutUser_);
    ZQ7DBGrid->ClearFirstPaint();
  }
  ZQ7MantBotons->ActivaBotons(bEsCodi);
  // Level 3 may modify, level 2 may only add, level 0 closes the window; any other level opens it
  // with neither right.
  const int access = OperationAccess(operation_);
  ZQ7MantBotons->MayModify = access == 3;
  ZQ7MantBotons->MayAddOnly = access == 2;
  PanellImatge->SetVisible(false);
  SuprimirImagen->Enabled = ZQ7MantBotons->MayModify;
  // Leaves before any page or grid layout is prepared for a user without access.
  if (access == 0) {
    Close();
    return;
  }
  // Has to come before the branch below, which reads the tab's visibility set here, and before
  // CreateFooterMemos, which does nothing unless FooterMemoMode is on.
  SetUpExtraFieldsPage(tableName(), fileNumber());
  if (ZQ7MantBotons->ExtraFieldsEnabled) {
    const int n = fileNumber();
    if (n > 0 && n < ZQ7FitxersCount && ZQ7GLOB->Fitxers[static_cast<size_t>(n)].BaseFieldCount > 0) {
      if (HojaCamposAnadidos->TabVisible) {
        RebuildExtraFieldPages();
      } else {
        // Without a tab there are no pages to rebuild, but the footer memos are still wanted;
        // RebuildExtraFieldPages does this pair of calls itself.
        RemoveFooterMemos();
        CreateFooterMemos();
      }
    }
    // The tabs may have changed, and a disabled page must not stay the active one.
    const int a = PageControl->ActivePageIndex();
    if (a >= 0 && !PageControl->Pages(a)->Enabled()) PageControl->SetActivePageIndex(0);
  }
  // FooterMemoMode may have changed, and the footer panel and memos are laid out by it.
  FormResize();
  // Only a supervisor session keeps the bar's OnCanviarCodi handler.
  if (!IsSupervisorSession(*ZQ7GLOB)) ZQ7MantBotons->OnCanviarCodi = nullptr;
  if (ZQ7DBGrid && BindGrid) {
    // The grid is bound just long enough to load its layout and released again; PageControlChange
    // binds it when the global-edit page is entered.
    BindGrid(*this, true);
    auto* table = dynamic_cast<TZQ7Taula*>(DataSource->DataSet());
    RestoreGridLayout(*ZQ7DBGrid, ZQ7DBGrid->FileNumber(), table, layoutFlag_, ZQ7MantBotons->GlobalEditCondition, 0,
                      false);
    layoutUser_ = ZQ7GLOB->UserLetter;
    BindGrid(*this, false);
  }
  focusIfCan(CODI);
}

// Takes the window back to page 0 and drops what belongs to the open file. The extra sheets
// themselves stay for the next opening.
void TTZQ7MANTR::ZQ7CtrlTaulesTancaTaules() {
  layoutUser_ = ZQ7GLOB->UserLetter;
  PageControl->SetActivePageIndex(0);
  TitolEdGlo->SetVisible(false);
  DBGRIDFILTRADO->SetVisible(false);
  ImatgeOperacio->SetVisible(false);
  ImatgeCampsAfegits->SetVisible(false);
  PanellImatge->SetVisible(false);
  freeExtraBoxes();
  extraEdges_.clear();
  ZQ7MantBotons->CloseSearchTable();
}

// Answers whether a page change may go ahead. Bof and Eof together mean an empty table, which has
// no record for the other pages to show; a record being inserted is the exception.
bool TTZQ7MANTR::PageControlChanging() {
  TDataSet* ds = DataSource->DataSet();
  if (ds && ds->Active() && ds->Bof() && ds->Eof() && ds->State() != dsInsert) {
    PageControl->SetActivePageIndex(0);  // an empty table keeps its page
    return false;
  }
  // Clears the bar's editing flags, so callers should ask only when a page change is really under
  // way.
  ZQ7MantBotons->Modified = false;
  ZQ7MantBotons->NewRecord = false;
  return true;
}

// Adapts the window to the page now active. Entering global edit saves the current filter, applies
// the grid's own, binds the grid and switches the bar; any other page undoes this.
void TTZQ7MANTR::PageControlChange() {
  TDataSet* ds = DataSource->DataSet();
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* page = i >= 0 ? PageControl->Pages(i) : nullptr;
  if (page != EdGlo) {
    ZQ7MantBotons->SyncSearchFilter(false);
    if (page == Mant || isExtraPage(page)) {
      if (ds && ds->State() != dsInsert) {
        ZQ7MantBotons->ActivaBotons(bPeu);
        focusIfCan(ZQ7MantBotons->BtnAceptar);
      } else if (page == Mant) {
        focusIfCan(CODI);
      }
    }
    auto* table = dynamic_cast<TZQ7Taula*>(ds);
    // A bound grid is the sign that global edit is being left. The filter must therefore be
    // cleared before the release below, which would wipe out that sign.
    if (table && table->Active() && ZQ7DBGrid && ZQ7DBGrid->GetDataSource()) {
      ZQ7DBGrid->ClearGlobalEditFilter(table, ZQ7MantBotons->GridFilter);
      // With the condition gone, a cursor left over from an empty filtered view is moved to a real
      // record.
      if (table->State() != dsInsert && table->Bof() && table->Eof()) table->First();
    }
    if (BindGrid) BindGrid(*this, false);
    TitolEdGlo->SetVisible(false);
    DBGRIDFILTRADO->SetVisible(false);
    ZQ7MantBotons->GlobalChangeButton->SetVisible(false);
    ZQ7MantBotons->ExtraFieldsButton->SetGlyph(tBoto_CampsExtra);
    SetTextTagAndHint(*ZQ7MantBotons->ExtraFieldsButton, 111);
  } else {
    // Reached only when BindGrid has been emptied since construction; the page cannot work without
    // it.
    if (!BindGrid) throw std::runtime_error("The global-edit grid of the maintenance window is not built");
    // Remembers the filter in force before global edit, so that leaving the page or clicking the
    // filter mark can go back to it. No active filter is kept as an empty string.
    ZQ7MantBotons->GridFilter = ds && ds->Filtered() ? ds->Filter() : std::string();
    if (ds && ds->State() == dsInsert) ds->First();
    auto* table = dynamic_cast<TZQ7Taula*>(ds);
    if (table && table->Active() && ZQ7DBGrid)
      ZQ7DBGrid->ApplyGlobalEditFilter(table, ZQ7MantBotons->GridFilter, ZQ7MantBotons->GlobalEditCondition);
    ZQ7MantBotons->SyncSearchFilter(true);
    // Bound only after the filters are set, so the grid's first view is already the filtered one.
    BindGrid(*this, true);
    if (ZQ7DBGrid && ZQ7DBGrid->Parent() == EdGlo) focusIfCan(ZQ7DBGrid);
    ZQ7MantBotons->ActivaBotons(bGlobal);
    ZQ7MantBotons->GlobalChangeButton->SetVisible(true);
    // The same button serves two purposes, and its picture and hint follow the page.
    ZQ7MantBotons->ExtraFieldsButton->SetGlyph(tBoto_Config);
    SetTextTagAndHint(*ZQ7MantBotons->ExtraFieldsButton, 103);
  }
  FormResize();
}

void TTZQ7MANTR::DataSourceDataChange() {
  TDataSet* ds = DataSource->DataSet();
  if (!ds || !ds->Active()) return;
  // The extra pages' description line: the file's title, the code and the description.
  std::string line;
  // The code and description are taken by position, fields 0 and 1, not by name. A title
  // "Clientes", code "00012" and description "Taller" give "Clientes   00012     Taller".
  if (!Trim(CODI->Text()).empty() && ds->FieldCount() > 0) {
    line = TitolFitxer->Caption() + "   " + ds->Fields()[0]->AsString();
    if (ds->FieldCount() > 1) line += "     " + ds->Fields()[1]->AsString();
  }
  setDescriptions(line);
  ZQ7MantBotons->ShowRecordImage();
  ZQ7MantBotons->UpdateAttachmentMark();
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* active = i >= 0 ? PageControl->Pages(i) : nullptr;
  if (active == Mant || isExtraPage(active)) {
    // The mark tells that the record has something on its extra pages.
    bool filled = false;
    for (TScrollBox* box : extraBoxes_)
      for (int c = 0; c < box->ControlCount() && !filled; ++c) {
        TControl* k = box->Controls(c);
        if (auto* e = dynamic_cast<TZQ7DEdit*>(k)) filled = !Trim(e->Text()).empty();
        if (auto* m = dynamic_cast<TZQ7DMemo*>(k)) filled = !Trim(m->Text()).empty();
        if (auto* b = dynamic_cast<TZQ7DCombo*>(k)) filled = !Trim(b->Text()).empty();
      }
    // The mark depends on at least one edit, memo or combo in the extra boxes holding more than
    // blanks, and it stays hidden while an existing record is edited.
    ImatgeCampsAfegits->SetVisible(filled && (ds->State() == dsBrowse || ds->State() == dsInsert));
  }
  if (i >= 0 && PageControl->Pages(i) == EdGlo) ZQ7MantBotons->ActivaBotons(bGlobal);
}

// The boxes go with their controls (which the window owns).
void TTZQ7MANTR::freeExtraBoxes() {
  // Controls are deleted from the end: each delete shortens the box's list, so the last index is
  // read again until none is left.
  for (TScrollBox* box : extraBoxes_) {
    while (box->ControlCount() > 0) delete box->Controls(box->ControlCount() - 1);
    delete box;
  }
  extraBoxes_.clear();
}

void TTZQ7MANTR::setDescriptions(const std::string& Line) {
  for (const ExtraPage& e : extra_) e.description->SetCaption(Line);
}

// Once the table is closed or detached there is no record to describe, so every description line
// owned by the window is emptied.
void TTZQ7MANTR::DataSourceStateChange() {
  TDataSet* ds = DataSource->DataSet();
  if (ds && ds->Active()) return;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TZQ7Descripcio*>(Components(i))) d->SetCaption("");
}

// On the global-edit page it returns true even when the grid has no column to click.
bool TTZQ7MANTR::GridTitleClick() {
  const int i = PageControl->ActivePageIndex();
  if (i < 0 || PageControl->Pages(i) != EdGlo) return false;
  if (ZQ7DBGrid && ZQ7DBGrid->ColumnCount() > 0) ZQ7DBGrid->TitleClick(ZQ7DBGrid->SelectedIndex());
  return true;
}

void TTZQ7MANTR::ZQ7DBGridColEnter() {
  const int i = PageControl->ActivePageIndex();
  if (i >= 0 && PageControl->Pages(i) == EdGlo) ZQ7MantBotons->ActivaBotons(bGlobal);
}

void TTZQ7MANTR::ImatgeClick() { ShowImageZoom(ZQ7MantBotons->CurrentImageBase); }

void TTZQ7MANTR::SuprimirImagenClick() { ZQ7MantBotons->DeleteRecordImage(); }

// The menu object is kept, but its actions are made anew each time, so captions and the enabled
// state set from the user's rights are current. clear() deletes the old actions, and their
// connections go with them.
void TTZQ7MANTR::popupImageMenu(const TPoint& At) {
  if (!imageMenu_) imageMenu_ = new QMenu(Handle());
  imageMenu_->clear();
  for (int i = 0; i < PopupImatge->Items()->Count(); ++i) {
    TMenuItem* item = PopupImatge->Items()->Items(i);
    QAction* action = imageMenu_->addAction(ToQString(item->Caption));
    action->setEnabled(item->Enabled);
    QObject::connect(action, &QAction::triggered, imageMenu_, [item] { item->Click(); });
  }
  imageMenu_->popup(QPoint(At.X, At.Y));
}

// Filtered by more than the grid's own filter: back to that filter alone;
// otherwise the user's condition applies again. The indicator stays to be
// clicked once more.
void TTZQ7MANTR::DBGRIDFILTRADOClick() {
  auto* table = dynamic_cast<TZQ7Taula*>(DataSource->DataSet());
  if (!table || !table->Active() || !ZQ7DBGrid) return;
  const std::string& base = ZQ7MantBotons->GridFilter;
  // A filter that is just the base in brackets does not count as more. With base "A>1", the filter
  // "(A>1)" is the same, while "(A>1) .AND. (B=2)" is more and is taken back to "A>1".
  const bool more = table->Filtered() && table->Filter() != base && table->Filter() != "(" + base + ")";
  if (more) {
    ZQ7DBGrid->ClearGlobalEditFilter(table, base);
    table->First();
    ZQ7MantBotons->SyncSearchFilter(false);
  } else {
    ZQ7DBGrid->ApplyGlobalEditFilter(table, base, ZQ7MantBotons->GlobalEditCondition);
    ZQ7MantBotons->SyncSearchFilter(true);
  }
  DBGRIDFILTRADO->SetVisible(true);
}

// Enter in the last field of the page ends the record's editing: OK takes the focus.
bool TTZQ7MANTR::AdvanceFromLastField(TWinControl* Focused) {
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* page = i >= 0 ? PageControl->Pages(i) : nullptr;
  // Only direct children of the page qualify, and a memo needs Enter for its line breaks.
  // Extra-page fields sit in a scroll box and are served by extraEdgeKey instead.
  if (!page || Focused->Parent() != page || dynamic_cast<TZQ7Memo*>(Focused)) return false;
  if (!dynamic_cast<TZQ7DEdit*>(Focused) && !dynamic_cast<TZQ7DCombo*>(Focused)) return false;
  // A next control with a higher tab order means that fields are still to come. One that is not
  // higher means the search came round to the start of the page, so this field is the last.
  TWinControl* next = FindNextTabControl(page, Focused, true);
  if (next && next->TabOrder() > Focused->TabOrder()) return false;
  // The field's own Enter writes it first.
  if (auto* e = dynamic_cast<TZQ7DEdit*>(Focused)) e->DataLink()->UpdateRecord();
  ZQ7MantBotons->ActivaBotons(bPeu);
  focusIfCan(ZQ7MantBotons->BtnAceptar);
  return true;
}

// The next (or previous) page with a visible, enabled tab, when the page may change.
void TTZQ7MANTR::switchPage(bool Forward) {
  const int n = PageControl->PageCount();
  int i = PageControl->ActivePageIndex();
  if (n == 0 || i < 0) return;
  int target = -1;
  for (int step = 0; step < 10 && target < 0; ++step) {
    // Adding n before the remainder keeps the index from going negative: from page 0 of 3
    // backwards, (0 - 1 + 3) % 3 = 2. After a full circle the only page found can be the current
    // one, and nothing happens.
    i = (i + (Forward ? 1 : -1) + n) % n;
    TZQ7TabSheet* page = PageControl->Pages(i);
    if (page->TabVisible && page->Enabled()) target = i;
  }
  // PageControlChanging comes last in the test because it clears the bar's flags and may itself
  // change the page; it must run only for a real target.
  if (target < 0 || target == PageControl->ActivePageIndex() || !PageControlChanging()) return;
  PageControl->SetActivePageIndex(target);
  PageControlChange();
}

// Tries the window's keys in a fixed order and sets Key to 0 for each one it uses, so that nothing
// handles it again. What is left over goes to the base class.
void TTZQ7MANTR::KeyDown(uint16_t& Key, TShiftState Shift) {
  // The designer over the window has its keys.
  if (designer_) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    Key = 0;
    return;
  }
  TDataSet* ds = DataSource->DataSet();
  if (!ds || !ds->Active()) {
    TForm::KeyDown(Key, Shift);
    return;
  }
  TZQ7MantBotons* bar = ZQ7MantBotons;
  TWinControl* focused = FocusedControl();
  const int i = PageControl->ActivePageIndex();
  TZQ7TabSheet* page = i >= 0 ? PageControl->Pages(i) : nullptr;
  // Arrows, Delete, End and the like act on records only when the focus is on the code, on a
  // button or on no control; in any other field they keep their editing meaning.
  const bool onCodeOrButton = !focused || focused == CODI || focused == this ||
                              dynamic_cast<TZQ7BotoBase*>(focused) != nullptr;
  if (Shift == 0 && isExtraPage(page) && extraEdgeKey(focused, Key)) {
    Key = 0;
    return;
  }
  // CODI is left out, so Enter there goes on to the base class.
  if (Key == VK_RETURN && Shift == 0 && focused && page && focused != CODI && AdvanceFromLastField(focused)) {
    Key = 0;
    return;
  }
  if (onCodeOrButton && page != EdGlo) {
    const bool ctrl = (Shift & ssCtrl) != 0;
    const bool mantPage = page && UpperCase(page->Name()).rfind("MANT", 0) == 0;
    if (Key == VK_RIGHT && !ctrl && bar->BtnSiguiente->Enabled()) {
      Key = 0;
      bar->NextRecord();
      return;
    }
    if (Key == VK_LEFT && !ctrl && bar->BtnAnterior->Enabled()) {
      Key = 0;
      bar->PriorRecord();
      return;
    }
    if ((Key == VK_DOWN || Key == VK_UP) && !ctrl) {
      // The transfer windows step through records with the vertical arrows too.
      TCustomForm* active = ActiveForm();
      const std::string name = active ? UpperCase(active->Name()) : std::string();
      TZQ7BotoBase* button = Key == VK_DOWN ? static_cast<TZQ7BotoBase*>(bar->BtnSiguiente) : bar->BtnAnterior;
      if ((name == "VLTRMFF" || name == "VLTRMFNF") && button->Enabled()) {
        // The direction is read from Key, so Key is cleared only after the move.
        Key == VK_DOWN ? bar->NextRecord() : bar->PriorRecord();
        Key = 0;
        return;
      }
    }
    // On Mant the vertical arrows are used up even when there is no footer memo, and only the
    // first memo scrolls.
    if ((Key == VK_UP || Key == VK_DOWN) && !ctrl && bar->InBrowseState && page == Mant) {
      // The observations scroll while a record is shown.
      const bool down = Key == VK_DOWN;
      Key = 0;
      for (TZQ7DMemo* memo : FooterMemos()) {
        scrollLine(memo, down);
        break;
      }
      return;
    }
    // On an extra page the arrows scroll its box; without a box the key goes on to the tests
    // below.
    if ((Key == VK_UP || Key == VK_DOWN) && Shift == 0 && bar->InBrowseState) {
      if (TScrollBox* box = activeExtraBox()) {
        box->ScrollLine(Key == VK_DOWN);
        Key = 0;
        return;
      }
    }
    if (Key == VK_DELETE && mantPage && bar->BtnBorra->Enabled()) {
      Key = 0;
      bar->DeleteClick();
      return;
    }
    if (Key == VK_F2 && mantPage && bar->BotoF2->Enabled()) {
      Key = 0;
      bar->BotoF2->PerformClick();
      return;
    }
    if (Key == VK_END && mantPage && bar->BtnUltimo->Enabled()) {
      Key = 0;
      bar->BtnUltimo->PerformClick();
      return;
    }
    // Unlike Delete, F2 and End above, Insert is not tied to a page whose name begins with MANT,
    // so it works from the extra pages too.
    if (Key == VK_INSERT && bar->BotoINS->Enabled()) {
      Key = 0;
      bar->BotoINS->PerformClick();
      return;
    }
    if (Key == VK_BACK && focused && focused != CODI && IsEditPageActive(true)) {
      // Back into the record's fields from the bar.
      Key = 0;
      SelectNext(focused, false, true);
      bar->EnterFields();
      return;
    }
  }
  // F4 with an action: alone, or with Shift on the global-edit page (its print opens the copy).
  if (Key == VK_F4 && bar->BotoF4->Enabled() && bar->BotoF4->OnClick &&
      (Shift == 0 || (Shift == ssShift && PageControl->ActivePageIndex() >= 0 && PageControl->Pages(PageControl->ActivePageIndex()) == EdGlo))) {
    Key = 0;
    bar->BotoF4->PerformClick();
    return;
  }
  const bool grid = dynamic_cast<TZQ7SGrid*>(focused) || dynamic_cast<TZQ7DBGrid*>(focused);
  // Plain Page Up stays with a focused grid for its own scrolling; with Ctrl it changes the page
  // even there.
  if (Key == VK_PRIOR && ((Shift & ssCtrl) || !focused || !grid)) {
    Key = 0;
    switchPage(false);
    return;
  }
  // Works like Page Up, except that a TZQ7SGrid gives up plain Page Down as well unless
  // StringGridKeepsPgDn is set.
  if (Key == VK_NEXT &&
      ((Shift & ssCtrl) || (dynamic_cast<TZQ7SGrid*>(focused) && !StringGridKeepsPgDn) || !grid)) {
    Key = 0;
    switchPage(true);
    return;
  }
  // The letter is a shortcut only when no text control has the focus; otherwise it could not be
  // typed.
  if ((Key == 'I') && Shift == 0 && !dynamic_cast<TCustomEdit*>(focused) && !dynamic_cast<TZQ7Edit*>(focused) &&
      !dynamic_cast<TZQ7Memo*>(focused) && bar->ImagesEnabled() && bar->ImagesButton->Visible() &&
      bar->ImagesButton->Enabled()) {
    Key = 0;
    bar->ImagesButton->PerformClick();
    return;
  }
  TForm::KeyDown(Key, Shift);
}
