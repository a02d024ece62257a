// The generic maintenance window: one file maintained record by record on the
// page "Mant" (key code CODI and description DESCRIP, the descendants' fields
// after them), its extra-field pages and the global-edit page "EdGlo", with the
// button bar at its foot driving the record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "extrafields/windows/ExtraFieldPages.h"
#include "platform/db/DB.h"
#include "platform/ui/windows/Forms.h"

class TZQ7Pagecontrol;
class TZQ7TabSheet;
class TZQ7Marc;
class TZQ7DEdit;
class TZQ7Descripcio;
class TZQ7MantBotons;
class TZQ7DBGrid;
class TZQ7PanellArrodonit;
class TLabel;
class TImage;
class TPanel;
class TZQ7DMemo;
class TZQ7Descripcio;
class TScrollBox;
class TPopupMenu;
class TMenuItem;
class QMenu;
struct TPoint;

class TZQ7MANTXF;

class TTZQ7MANTR : public TForm {
public:
  explicit TTZQ7MANTR(TComponent* Owner);
  ~TTZQ7MANTR() override;

  TZQ7Pagecontrol* PageControl = nullptr;
  TZQ7TabSheet* Mant = nullptr;
  TZQ7TabSheet* HojaCamposAnadidos = nullptr;
  TZQ7TabSheet* EdGlo = nullptr;
  TZQ7DBGrid* ZQ7DBGrid = nullptr;  // the global-edit grid on EdGlo
  TZQ7Marc* MarcGeneral = nullptr;
  TLabel* LabelCodi = nullptr;
  TLabel* LabelDescrip = nullptr;
  TLabel* TitolFitxer = nullptr;
  TImage* ImatgeOperacio = nullptr;
  TImage* ImatgeCampsAfegits = nullptr;
  TZQ7DEdit* CODI = nullptr;
  TZQ7DEdit* DESCRIP = nullptr;
  TPanel* PanellImatge = nullptr;
  TImage* Imatge = nullptr;
  TZQ7PanellArrodonit* PanellRellenoPeu = nullptr;
  TZQ7Marc* MarcCampsAfegits = nullptr;
  TZQ7Descripcio* CodiDescripcio = nullptr;
  TZQ7MantBotons* ZQ7MantBotons = nullptr;
  TPanel* TitolEdGlo = nullptr;
  TPanel* DBGRIDFILTRADO = nullptr;
  // In DBGRIDFILTRADO: the filter on, and off (grey).
  TImage* ImatgeFiltratEdGlo = nullptr;
  TImage* ImatgeFiltratEdGloGRIS = nullptr;
  TDataSource* DataSource = nullptr;
  // The image's menu (a right click on the image): "Suprimir Imagen".
  TPopupMenu* PopupImatge = nullptr;
  TMenuItem* SuprimirImagen = nullptr;

  // The observation memos stand in the footer of Mant (a large screen and a
  // file whose observations no extra-field page places).
  bool FooterMemoMode = false;
  // A string grid keeps PgDn for itself (descendants may clear it).
  bool StringGridKeepsPgDn = true;
  // Freed once closed (the window's close action).
  bool FreeOnClose = true;

  // The file's extra-field definition (stored or default layout) and whether
  // a stored one was found.
  tZQ6CExtra_Definicio ExtraDefinition;
  bool ExtraDefinitionFound = false;
  // The extra pages in use (HojaCamposAnadidos first), with their scroll boxes.
  std::vector<TZQ7TabSheet*> ExtraPages() const { return extraPages_; }
  TScrollBox* ExtraFieldBox(size_t Page) const { return Page < extraBoxes_.size() ? extraBoxes_[Page] : nullptr; }

  // Binds the global-edit grid to DataSource (Bound) or unbinds it; by default
  // ZQ7DBGrid's, a descendant may replace it.
  std::function<void(TTZQ7MANTR& Window, bool Bound)> BindGrid;

  // Published handlers descendants redefine (calling these).
  virtual void FormResize();
  virtual bool FormCloseQuery();
  // Saves a changed grid layout and lets the tables go.
  virtual void FormClose();
  // The window came to the front: its record is read again from the file.
  virtual void FormActivate();
  virtual void PageControlChange();
  virtual bool PageControlChanging();
  virtual void DataSourceDataChange();
  virtual void DataSourceStateChange();
  virtual void ZQ7DBGridColEnter();
  virtual void ZQ7CtrlTaulesObraTaules();
  virtual void ZQ7CtrlTaulesTancaTaules();
  void ImatgeClick();
  // The image popup's "Suprimir Imagen".
  void SuprimirImagenClick();
  // The filter indicator of EdGlo: the grid's condition off, or on again.
  void DBGRIDFILTRADOClick();
  // The menu PopupImatge shows on the screen (null before the first).
  QMenu* ImageMenu() const { return imageMenu_; }
  // The extra-field page and the footer memos for the file of TableName
  // (number FileNumber).
  void SetUpExtraFieldsPage(const std::string& TableName, int FileNumber);
  void RebuildExtraFieldPages();
  void RemoveFooterMemos();
  void CreateFooterMemos();
  // The footer memos on Mant, in the order of the window's components.
  std::vector<TZQ7DMemo*> FooterMemos() const;
  // The wheel while a record is shown scrolls the observations by a line;
  // true when the window took it.
  bool MouseWheelHandler(int Delta, TShiftState Shift);
  // F2's pre-click: on EdGlo the grid's title click on its current column.
  bool GridTitleClick();

  // The window's tables were opened: the bar takes over the record.
  void TablesOpened();
  bool IsExtraFieldsPageActive() const;
  bool IsEditPageActive(bool ExtraFieldPages) const;
  // Enter on the last field of a page; true when it was the last.
  bool AdvanceFromLastField(TWinControl* Focused);

  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  // 1801 opens the extra-fields designer over the window; 1802 ends it
  // (WParam 1: the pages are rebuilt; 2: also the tables close).
  void WndProc(TMessage& Message) override;
  // The designer over the window on extra page Page (0 to 2), when none is open.
  void OpenExtraFieldsDesigner(int Page = 0);
  void CloseExtraFieldsDesigner(int How);
  bool DesignerOpen() const { return designer_ != nullptr; }
  TZQ7MANTXF* Designer() const { return designer_; }
  // Told after the designer ended and the window took its pages back (How as
  // in message 1802).
  std::function<void(int How)> OnDesignerEnded;
  bool DialogKey(uint16_t& Key, TShiftState Shift) override;
  bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
  struct ExtraPage {
    TZQ7TabSheet* sheet = nullptr;
    TZQ7Descripcio* description = nullptr;
    TZQ7Marc* frame = nullptr;
  };
  std::vector<ExtraPage> extra_;            // 0 is HojaCamposAnadidos
  std::vector<TZQ7TabSheet*> extraPages_;   // the ones shown, in page order
  TScrollBox* activeExtraBox() const;
  std::vector<TScrollBox*> extraBoxes_;     // one per definition page shown
  std::vector<std::pair<TWinControl*, TWinControl*>> extraEdges_;  // first and last control of each box
  bool definitionPlacesObservations() const;
  bool extraEdgeKey(TWinControl* Focused, uint16_t Key);
  void setDescriptions(const std::string& Line);
  void freeExtraBoxes();
  int operation_ = 0;
  char layoutUser_ = ' ';    // the user whose grid layout is loaded
  bool layoutFlag_ = false;  // kept with the layout, written back unchanged
  void saveGridLayout(char User);
  void popupImageMenu(const TPoint& At);
  QMenu* imageMenu_ = nullptr;   // a child of the window's widget
  std::vector<std::pair<TZQ7DMemo*, TLabel*>> footer_;
  class WheelFilter;
  std::unique_ptr<WheelFilter> wheelFilter_;  // memo and caption
  int fileNumber() const;
  TZQ7MANTXF* designer_ = nullptr;
  // The layout the designer works on: the window's own stays until OK stored it.
  tZQ6CExtra_Definicio designed_;
  void switchPage(bool Forward);
  std::string tableName() const;
  void fitFooterMemos();
};
