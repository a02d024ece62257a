/*
 * Runs the button bar of a record maintenance window. The dataset rests in insert state while a
 * code is awaited; a code then leads to an existing record or creates one, and accepting writes
 * the record and returns to the empty insert. ActivaBotons sets the buttons from the dataset state
 * and flags such as NewRecord, ByReference and SearchActive, while UpdateControls enables the
 * fields. Searches run on SearchTable, a second table on the same file, so the window's record
 * moves only on a result. Images and attachments follow the record's code when it is copied,
 * changed or deleted.
 */
#include "maintenance/windows/ZQ7MANTB.h"

#include "maintenance/windows/ZQ7ANEX.h"
#include "maintenance/windows/ZQ7EGC.h"
#include "maintenance/windows/ZQ7EGP.h"
#include "extrafields/windows/ZQ7MANTC.h"
#include "maintenance/windows/GridLayouts.h"
#include "controls/windows/ZQ7Edit.h"

#include <algorithm>
#include <stdexcept>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "controls/windows/ZQ7DCTRL.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "xbase/CampoDefs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7IO.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/RecordImages.h"
#include "platform/rtl/WinPath.h"
#include "platform/xml/XMLDoc.h"
#include "xbase/ZQ7TAULA.h"
#include "core/windows/ZQ7CTTAU.h"

// A change in the dataset recomputes which controls are enabled. Code that moves or deletes
// records in several steps sets SuppressUpdate to hold this back until the dataset has settled.
void TZQ7BotonsMantenimentDataLink::DataSetChanged() {
  if (bar_) bar_->UpdateControls();
}

void TZQ7BotonsMantenimentDataLink::ActiveChanged() {
  if (bar_) bar_->DataActiveChanged();
}

TZQ7MantBotons* FindMantBotonsOf(TComponent* Form) {
  if (!Form) return nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TZQ7MantBotons*>(Form->Components(i))) return b;
  return nullptr;
}

// The data source decides which grid is meant: a window may hold other grids, and those on another
// source are passed over. Without a bar, or with a bar that has no source, the result is null.
TZQ7DBGrid* FindMantGrid(TComponent* Form) {
  TZQ7MantBotons* bar = FindMantBotonsOf(Form);
  if (!bar || !bar->DataSource()) return nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* g = dynamic_cast<TZQ7DBGrid*>(Form->Components(i)); g && g->GetDataSource() == bar->DataSource()) return g;
  return nullptr;
}

namespace {

constexpr int kCaption170 = 170;

// The bar of a grid's window, when the bar works on the grid's data source.
TZQ7MantBotons* barOfGrid(TZQ7DBGrid* Grid) {
  if (!Grid) return nullptr;
  TZQ7MantBotons* bar = FindMantBotonsOf(Grid->Owner());
  return bar && bar->DataSource() && bar->DataSource() == Grid->GetDataSource() ? bar : nullptr;
}

// A data grid reaches its window's bar through these.
void installGridBarHooks() {
  // These hooks are global and are assigned again for each bar that is built. That changes
  // nothing, because the lambdas hold no state and look the bar up from the grid at each call.
  auto& h = ZQ7DBGridBarHooks;
  h.HasBar = [](TZQ7DBGrid* g) { return barOfGrid(g) != nullptr; };
  h.MayModify = [](TZQ7DBGrid* g) {
    TZQ7MantBotons* bar = barOfGrid(g);
    return bar && bar->MayModify;
  };
  // The result tells the grid whether the click took place: false when the grid has no bar or when
  // the button is disabled at the moment. ClickGlobalChange answers in the same way.
  h.ClickF3 = [](TZQ7DBGrid* g) {
    TZQ7MantBotons* bar = barOfGrid(g);
    if (!bar || !bar->BotoF3->Enabled()) return false;
    bar->BotoF3->PerformClick();
    return true;
  };
  h.ClickGlobalChange = [](TZQ7DBGrid* g) {
    TZQ7MantBotons* bar = barOfGrid(g);
    if (!bar || !bar->GlobalChangeButton->Enabled()) return false;
    bar->GlobalChangeButton->PerformClick();
    return true;
  };
  h.SetState = [](TZQ7DBGrid* g, int State) {
    if (TZQ7MantBotons* bar = barOfGrid(g))
      bar->ActivaBotons(State == bsBlanc ? bBlanc : State == bsBlancNoINS ? bBlancNoINS : bGlobal);
  };
  h.RecordChanged = [](TZQ7DBGrid* g) {
    if (TZQ7MantBotons* bar = barOfGrid(g)) bar->SetModified(true);
  };
}

// Operation 0 stands for no operation assigned and gives no access, without asking
// OperationAccess.
bool hasAccess(int Operation) { return Operation != 0 && OperationAccess(Operation) != 0; }

bool isSupervisor() { return IsSupervisorSession(*ZQ7GLOB); }

std::string langText(int Number) {
  const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
  return lang && Number > 0 ? lang->Text(Number) : std::string();
}

bool isExtraPageName(const std::string& Name) {
  return Name == "HojaCamposAnadidos" || Name == "HojaCamposAnadidosCAMP_AFEGIT_1" ||
         Name == "HojaCamposAnadidosCAMP_AFEGIT_2";
}

// For a TZQ7Taula the number comes from the record buffer, for other datasets from RecNo.
// goToRecord makes the same distinction, so a number read here must go back through it for a
// dataset of the same kind.
long recordNumber(TDataSet& DataSet) {
  if (auto* t = dynamic_cast<TZQ7Taula*>(&DataSet)) return t->RecordBufferRecNo();
  return DataSet.RecNo();
}

void goToRecord(TDataSet& DataSet, long RecNo) {
  if (auto* t = dynamic_cast<TZQ7Taula*>(&DataSet)) t->GoToRecord(RecNo);
  else DataSet.SetRecNo(static_cast<int>(RecNo));
}

void focusIfCan(TWinControl* Control) {
  try {
    if (Control && Control->CanFocus()) Control->SetFocus();
  } catch (...) {
  }
}

// The data controls of the window, in component order.
template <class F>
void forEachDataControl(TComponent* Owner, F&& Visit) {
  if (!Owner) return;
  for (int i = 0; i < Owner->ComponentCount(); ++i) Visit(Owner->Components(i));
}

}  // namespace

// Texts are compared after FoldAccentsUpper. A leading '*' searches anywhere in the value, '?'
// accepts one character in its place, and anything else is a prefix: "MAR", "*TIN" and "M?RT" all
// match "MARTIN". After a leading '*' the rest is taken literally, '?' included. An empty
// criterion matches any text, and a type not listed here matches too.
bool MatchesSearchCriterion(TFieldType Type, const std::string& Value, const std::string& Criterion) {
  switch (Type) {
  case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo: {
    const std::string v = FoldAccentsUpper(Value);
    if (!Criterion.empty() && Criterion[0] == '*') return v.find(FoldAccentsUpper(Criterion.substr(1))) != std::string::npos;
    const std::string c = FoldAccentsUpper(Criterion);
    if (c.find('?') == std::string::npos) return v.compare(0, c.size(), c) == 0 && v.size() >= c.size();
    for (size_t i = 0; i < c.size(); ++i)
      if (c[i] != '?' && (i >= v.size() || v[i] != c[i])) return false;
    return true;
  }
  case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc:
    return ValInt(Value) == ValInt(Criterion);
  case ftFloat: case ftCurrency: case ftBCD:
    return ValFloat(Value) == ValFloat(Criterion);
  case ftDate: case ftDateTime: {
    // The two fallbacks differ, 31/12/4000 for an unreadable criterion and 0 for an unreadable
    // value, so two unreadable dates do not match each other. The casts to long drop the time of
    // day.
    const TDateTime want = ShortTextToDateDef(Criterion, EncodeDate(4000, 12, 31));
    const TDateTime have = ShortTextToDateDef(Value, 0);
    return static_cast<long>(have) == static_cast<long>(want);
  }
  default: return true;
  }
}

bool MatchSearchCriteria(int Direction, const std::vector<std::string>& Fields,
                         const std::vector<std::string>& Values, TDataSet& DataSet) {
  // Direction 0 is first, 1 next, 2 prior, and any other value last. Without criteria this is a
  // plain move that reports success even when there was no further record to go to, so callers
  // have to look at Bof and Eof.
  if (Fields.empty()) {
    switch (Direction) {
    case 0: DataSet.First(); break;
    case 1: DataSet.Next(); break;
    case 2: DataSet.Prior(); break;
    default: DataSet.Last(); break;
    }
    return true;
  }
  const long start = recordNumber(DataSet);
  // Next and prior must not report the record they started from, which the dataset may still show
  // when it cannot move further. First and last may match it, so for them the excluded number is
  // -1.
  const long excluded = (Direction == 1 || Direction == 2) ? start : -1;
  const bool forward = Direction == 0 || Direction == 1;
  auto matches = [&] {
    if (DataSet.IsEmpty() || recordNumber(DataSet) == excluded) return false;
    // All criteria have to hold. Fields and values are paired by position, entries beyond the
    // shorter list are ignored, and a field the dataset does not have is skipped rather than
    // counted as a mismatch.
    for (size_t i = 0; i < Fields.size() && i < Values.size(); ++i) {
      TField* f = DataSet.FindField(Fields[i]);
      if (!f) continue;
      if (f->DataType() == ftDate || f->DataType() == ftDateTime) {
        // A criterion that reads as no date compares with 31/12/4000 and matches nothing.
        const TDateTime want = ShortTextToDateDef(Values[i], EncodeDate(4000, 12, 31));
        if (DataSet.FieldTextIsEmpty(f) || static_cast<long>(f->AsDateTime()) != static_cast<long>(want)) return false;
        continue;
      }
      if (!MatchesSearchCriterion(f->DataType(), f->AsString(), Values[i])) return false;
    }
    return true;
  };
  bool matched = false;
  bool pastEnd = false;
  switch (Direction) {
  case 0: DataSet.First(); pastEnd = DataSet.Eof(); break;
  // After Last, Eof is true even when there are records, so an empty set is recognised by Bof and
  // Eof together. After First, Eof alone is enough.
  case 3: DataSet.Last(); pastEnd = DataSet.Bof() && DataSet.Eof(); break;
  case 1: DataSet.Next(); pastEnd = DataSet.Eof(); break;
  default: DataSet.Prior(); pastEnd = DataSet.Bof(); break;
  }
  if (!pastEnd) matched = matches();
  while (!matched && !pastEnd) {
    if (forward) DataSet.Next();
    else DataSet.Prior();
    pastEnd = forward ? DataSet.Eof() : DataSet.Bof();
    if (!pastEnd) matched = matches();
  }
  // Without a match the cursor returns to the record it started from. A start of 0 or less is no
  // record to return to, and the cursor then stays where the scan ended.
  if (!matched && start > 0) goToRecord(DataSet, start);
  return matched;
}

// ---- the bar --------------------------------------------------------------

TZQ7MantBotons::TZQ7MantBotons(TComponent* Owner)
    : TZQ7MantBotonsBase(Owner), link_(new TZQ7BotonsMantenimentDataLink(this)) {
  installGridBarHooks();
  // Gives each new button its parent, name and texts and leaves it disabled. The few that must
  // work before the first ActivaBotons are enabled one by one below.
  auto place = [this](auto* b, const char* Name, int Text) {
    b->SetParent(this);
    if (Name && *Name) b->SetName(Name);
    SetTextTagAndHint(*b, Text);
    b->SetEnabled(false);
    return b;
  };
  ExtraFieldsButton = place(new TZQ7SpeedBotoKv(this), "", 111);
  ExtraFieldsButton->SetGlyph(tBoto_CampsExtra);
  ExtraFieldsButton->ShowHint = true;
  ExtraFieldsButton->SetEnabled(isSupervisor());
  ExtraFieldsButton->OnClick = [this](TObject*) { ExtraFieldsButtonClick(); };
  GlobalChangeButton = place(new TZQ7Boto2Lin(this), "", 226);
  GlobalChangeButton->SetCaption2Lin("Cambio#Global");
  GlobalChangeButton->SetEnabled(isSupervisor());
  GlobalChangeButton->OnClick = [this](TObject*) { GlobalChangeClick(); };
  ImagesButton = place(new TZQ7Boto2Lin(this), "", 1950);
  ImagesButton->SetCaption2Lin("Imagen y#Anexos");
  ImagesButton->SetCaptionLlGran("I");
  ImagesButton->SetVisible(false);
  ImagesButton->OnClick = [this](TObject*) { ImagesButtonClick(); };
  BotoF1 = place(new TZQ7BotoF1(this), "BotoF1", 157);
  BotoF1->SetEnabled(true);
  BotoF2 = place(new TZQ7BotoF2(this), "BotoF2", 0);
  BotoF3 = place(new TZQ7BotoF3(this), "BotoF3", 94);
  BotoF3->SetEnabled(true);
  BotoF3->OnClick = [this](TObject*) { SearchClick(); };
  // The face members record what has just been drawn. The SetXxxButtonMode methods return at once
  // when the mode is unchanged, so a start value that disagreed with the glyph and hint would
  // leave the wrong face on screen.
  faceF3_ = 0;
  BotoF4 = place(new TZQ7BotoF4(this), "BotoF4", 247);
  faceF4_ = 0;
  BtnAnterior = place(new TZQ7BotoAnteriorReg(this), "BtnAnterior", 160);
  BtnAnterior->OnClick = [this](TObject*) { PriorRecord(); };
  BtnSiguiente = place(new TZQ7BotoSeguentReg(this), "BtnSiguiente", 161);
  BtnSiguiente->OnClick = [this](TObject*) { NextRecord(); };
  BotoINS = place(new TZQ7BotoINS(this), "BotoINS", 155);
  BotoINS->SetGlyph(tBoto_INS_Referencia);
  BotoINS->FollowFocus = false;
  BotoINS->OnClick = [this](TObject*) { InsClick(); };
  faceIns_ = 1;
  BtnBorra = place(new TZQ7BotoDEL(this), "BtnBorra", 163);
  BtnBorra->OnClick = [this](TObject*) { DeleteClick(); };
  BtnCancelar = place(new TZQ7BotoINI(this), "BtnCancelar", 101);
  BtnCancelar->SetGlyph(tBoto_INI_Cancelar);
  BtnCancelar->OnClick = [this](TObject*) { GoToFirstField(); };
  BtnUltimo = place(new TZQ7BotoFIN(this), "BtnUltimo", 132);
  BtnUltimo->SetGlyph(tBoto_FIN_Final);
  BtnUltimo->OnClick = [this](TObject*) { EndClick(); };
  faceFin_ = 0;
  BtnAceptar = place(new TZQ7BotoAceptar(this), "BtnAceptar", 105);
  BtnAceptar->SetEnabled(true);
  BtnAceptar->SetTabOrder(1);
  BtnAceptar->OnClick = [this](TObject*) { AcceptClick(); };
  BtnAceptar->OnEnter = [this](TObject*) { AcceptEnter(); };
  BtnSalir = place(new TZQ7BotoSalir(this), "BtnSalir", 166);
  BtnSalir->SetEnabled(true);
  BtnSalir->Cancel = true;
  BtnSalir->ModalResult = mrCancel;
  BtnSalir->OnClick = [this](TObject*) { ExitClick(); };

  // Access 3 allows changing and adding, and 2 adding only. With any other value both flags stay
  // false, and the fields open only where UpdateControls finds the data source outside browse
  // state.
  const int access = OperationAccess(ZQ7GLOB->CurrentOperation);
  MayModify = access == 3;
  MayAddOnly = access == 2;
  SearchTable = new TZQ7Taula(this);
  SearchSource = std::make_unique<TDataSource>(nullptr);
  SearchSource->SetDataSet(SearchTable);
  // The lookup is called through this member, so openLookup runs whatever function is installed
  // here.
  RunCodeLookup = [](TBuscar& Lookup) { return ShowCodeLookup(Lookup); };
  TabStop = false;
  TZQ7MantBotonsBase::SetBounds(4, 0, 1002, 34);
  ArrangeButtons();
}

TZQ7MantBotons::~TZQ7MantBotons() {
  // The link is detached first so that no data event reaches a bar that is being destroyed. The
  // source goes next, while SearchTable, which belongs to the bar as a component, still exists.
  link_->SetDataSource(nullptr);
  SearchSource.reset();
}

void TZQ7MantBotons::ArrangeButtons() {
  if (!BtnSalir) return;
  // The right-hand buttons hang from the right edge: at width 1002, BtnSalir lies at 968 and
  // BotoF1 at 562. The global change button keeps a position it was given to the right of 0 and
  // otherwise goes to 51.
  const int w = Width();
  ExtraFieldsButton->SetBounds(0, 0, 34, 34);
  GlobalChangeButton->SetBounds(GlobalChangeButton->Left() > 0 ? GlobalChangeButton->Left() : 51, 0, 102, 34);
  ImagesButton->SetBounds(ImagesButtonLeft, 0, 102, 34);
  const std::pair<TControl*, int> row[] = {{BotoF1, 440},     {BotoF2, 406},      {BotoF3, 372},  {BotoF4, 338},
                                           {BtnAnterior, 288}, {BtnSiguiente, 254}, {BotoINS, 204}, {BtnBorra, 170},
                                           {BtnCancelar, 136}, {BtnUltimo, 102},   {BtnAceptar, 68}, {BtnSalir, 34}};
  for (const auto& [b, fromRight] : row) b->SetBounds(w - fromRight, 0, 34, 34);
}

void TZQ7MantBotons::SetBounds(int Left, int Top, int Width, int Height) {
  // The bounds can be set before the buttons exist. Until BtnAceptar has been created only the bar
  // itself is sized, as ArrangeButtons uses each of the buttons.
  if (!BtnAceptar) {
    TZQ7MantBotonsBase::SetBounds(Left, Top, Width, Height);
    return;
  }
  TZQ7MantBotonsBase::SetBounds(Left, Top, Width, Height);
  ArrangeButtons();
}

void TZQ7MantBotons::SetDataSource(TDataSource* Value) {
  link_->SetDataSource(Value);
  DataActiveChanged();
}

void TZQ7MantBotons::DataActiveChanged() {
  TDataSet* ds = DataSet();
  if (ds && ds->Active()) {
    // An opened dataset goes straight into insert state, which is how the window waits for a code
    // on an empty record. A run of deletions and a search from before the opening mean nothing any
    // more and are dropped.
    DeleteRun = 0;
    ds->Insert();
    SetSearchActive(false);
  }
  UpdateControls();
}

TControl* TZQ7MantBotons::ownerControl(const std::string& Name) const {
  return Owner() ? dynamic_cast<TControl*>(Owner()->FindComponent(Name)) : nullptr;
}

TZQ7Pagecontrol* TZQ7MantBotons::PageControl() const {
  TZQ7Pagecontrol* found = nullptr;
  forEachDataControl(Owner(), [&](TComponent* c) {
    // The loop does not stop at the first match, so with several page controls the last one in
    // component order is used.
    if (auto* p = dynamic_cast<TZQ7Pagecontrol*>(c)) found = p;
  });
  return found;
}

TZQ7TabSheet* TZQ7MantBotons::ActivePage() const {
  TZQ7Pagecontrol* p = PageControl();
  return p && p->ActivePageIndex() >= 0 ? p->Pages(p->ActivePageIndex()) : nullptr;
}

bool TZQ7MantBotons::IsMaintenancePageActive(bool ExtraFieldPages) {
  TZQ7TabSheet* page = ActivePage();
  if (!page) return true;  // a window without pages is all record
  // The added-field pages count as maintenance pages only when the caller asks for them. Other
  // pages qualify by a name that starts with "Mant" in any case, so "EdGlo" does not.
  if (isExtraPageName(page->Name())) return ExtraFieldPages;
  return UpperCase(page->Name()).rfind("MANT", 0) == 0;
}

bool TZQ7MantBotons::ImagesEnabled() { return ImagesAllowed && CompanyShowsImages(); }

// ---- faces -----------------------------------------------------------------

void TZQ7MantBotons::SetF3ButtonMode(int Mode) {
  // The mode indexes the table of faces, so only 0, 1 and 2 may be passed. ActivaBotons gives 2
  // while a search is active, 1 on the global-edit page and 0 otherwise.
  if (faceF3_ == Mode) return;
  faceF3_ = Mode;
  static const std::pair<tImatgeaPosar, int> faces[] = {{tBoto_F3, 94}, {tBoto_F3, 144}, {tBoto_F3_Desactivat, 167}};
  BotoF3->SetGlyph(faces[Mode].first);
  SetTextTagAndHint(*BotoF3, faces[Mode].second);
  BotoF3->OnClick = [this](TObject*) { SearchClick(); };
}

void TZQ7MantBotons::SetF4ButtonMode(int Mode) {
  if (faceF4_ == Mode) return;
  faceF4_ = Mode;
  static const std::pair<tImatgeaPosar, int> faces[] = {{tBoto_F4, 247}, {tBoto_F4, 145}, {tBoto_F4_Fitxa, 131}};
  BotoF4->SetGlyph(faces[Mode].first);
  SetTextTagAndHint(*BotoF4, faces[Mode].second);
}

void TZQ7MantBotons::SetInsButtonMode(int Mode) {
  // The mode also decides what INS does: InsClick acts on the focused field when faceIns_ is 0 and
  // otherwise starts a copy of the record. Changing the face therefore changes the behaviour as
  // well.
  if (faceIns_ == Mode) return;
  faceIns_ = Mode;
  BotoINS->SetGlyph(Mode == 0 ? tBoto_INS_Rectificar : tBoto_INS_Referencia);
  SetTextTagAndHint(*BotoINS, Mode == 0 ? 164 : 155);
}

void TZQ7MantBotons::SetIniButtonMode(int Mode) {
  if (faceIni_ == Mode) return;
  faceIni_ = Mode;
  static const std::pair<tImatgeaPosar, int> faces[] = {
      {tBoto_INI_Rectificar, 169}, {tBoto_INI_Cancelar, 101}, {tBoto_INI_Cancelar_Camp, 110}, {tBoto_INI_Primer, 107}};
  BtnCancelar->SetGlyph(faces[Mode].first);
  SetTextTagAndHint(*BtnCancelar, faces[Mode].second);
  // The action changes with the face: 1 cancels the entry, 2 restores the field's text, while 0
  // and 3 go to the first field or, from the code field, to the first record.
  if (Mode == 1) BtnCancelar->OnClick = [this](TObject*) { CancelInsert(); };
  else if (Mode == 2) BtnCancelar->OnClick = [this](TObject*) { UndoFieldClick(); };
  else BtnCancelar->OnClick = [this](TObject*) { GoToFirstField(); };
}

void TZQ7MantBotons::SetFinButtonMode(int Mode) {
  if (faceFin_ == Mode) return;
  faceFin_ = Mode;
  static const std::pair<tImatgeaPosar, int> faces[] = {{tBoto_FIN_Final, 132}, {tBoto_FIN_Ultim, 168}, {tBoto_FIN_Impres, 104}};
  BtnUltimo->SetGlyph(faces[Mode].first);
  SetTextTagAndHint(*BtnUltimo, faces[Mode].second);
  // As with the INI button, the face carries its action: 1 goes to the last record, 2 prints the
  // record, and 0 leaves the fields or finishes the code entry through EndClick.
  if (Mode == 1) BtnUltimo->OnClick = [this](TObject*) { LastRecord(); };
  else if (Mode == 2) BtnUltimo->OnClick = [this](TObject*) { PrintRecordClick(); };
  else BtnUltimo->OnClick = [this](TObject*) { EndClick(); };
}

void TZQ7MantBotons::ActivaBotons(TZQ7PosaBotons State) {
  // State alone does not choose the buttons: the branches below also look at the dataset state and
  // at NewRecord and ByReference, and the first that applies wins. bEsCodi on an inserting dataset
  // gives the code entry buttons, while bEsCodi on a browsed record falls through to the branches
  // for a new record or for editing fields.
  InBrowseState = State == bPeu;
  // The window's handler is asked before any button is touched and can stop the rest by returning
  // false. InBrowseState has already been updated by then.
  if (OnActivaBotons && !OnActivaBotons(State)) return;
  TDataSet* ds = DataSet();
  const bool canModify = MayModify;
  const bool canInsert = MayModify && InsertAllowed;
  const bool searching = SearchActive;
  TWinControl* focused = FocusedControl();
  const bool memoFocused = dynamic_cast<TZQ7Memo*>(focused) != nullptr;
  if (!memoFocused && F2Operation == 0 && BotoF2->Tag != 159) SetTextTagAndHint(*BotoF2, 159);
  SetF3ButtonMode(searching ? 2 : State == bGlobal ? 1 : 0);
  TZQ7TabSheet* page = ActivePage();
  const std::string pageName = page ? page->Name() : std::string("Mant");
  const bool mantActive = pageName == "Mant";
  const bool extraActive = isExtraPageName(pageName);
  SetF4ButtonMode(RecordCardMode && State != bEsCodi && (mantActive || extraActive) ? 2 : State == bGlobal ? 1 : 0);
  SetTextTagAndHint(*BtnAceptar, (State == bBlanc || State == bBlancNoINS || State == bGlobal) ? 147 : 95);
  SetTextTagAndHint(*ExtraFieldsButton, State == bPeu && !NewRecord && !ByReference && canModify &&
                                                IsMaintenancePageActive(true)
                                            ? 279
                                            : 111);
  const bool inserting = ds && ds->Active() && ds->State() == dsInsert;
  const bool browsing = ds && ds->Active() && ds->State() == dsBrowse;
  const bool f2Action = static_cast<bool>(BotoF2->OnClick);
  const bool f4Action = static_cast<bool>(BotoF4->OnClick);
  auto images = [&](bool Enabled) {
    ImagesButton->SetVisible(ImagesEnabled() && mantActive);
    ImagesButton->SetEnabled(Enabled);
  };
  // One flag per button, in the order of the bar from left to right after the global change and
  // images buttons. Each state below is a single row, and a flag added here has to be added to all
  // of them.
  struct Row {
    bool extra, f2, f3, f4, prev, next, ins, del, ini, fin, ok, exit;
  };
  auto apply = [&](const Row& r) {
    ExtraFieldsButton->SetEnabled(r.extra);
    BotoF1->SetEnabled(true);
    BotoF2->SetEnabled(r.f2);
    BotoF3->SetEnabled(r.f3);
    BotoF4->SetEnabled(r.f4);
    BtnAnterior->SetEnabled(r.prev);
    BtnSiguiente->SetEnabled(r.next);
    BotoINS->SetEnabled(r.ins);
    BtnBorra->SetEnabled(r.del);
    BtnCancelar->SetEnabled(r.ini);
    BtnUltimo->SetEnabled(r.fin);
    BtnAceptar->SetEnabled(r.ok);
    BtnSalir->SetEnabled(r.exit);
  };
  if (State == bConsulta || State == bBorrant) {
    const bool consulta = State == bConsulta;
    GlobalChangeButton->SetVisible(false);
    images(consulta);
    apply({false, consulta && f2Action && focused && focused->Name() == "GridMovim" && hasAccess(F2Operation), false,
           consulta && f4Action && hasAccess(F4Operation), false, false, false, false, false, false, false, true});
    SetInsButtonMode(1), SetIniButtonMode(0), SetFinButtonMode(2);
  } else if (State == bBusquedaperunCamp) {
    ImagesButton->SetVisible(false);
    apply({false, false, true, false, false, false, false, false, true, false, false, true});
    SetInsButtonMode(1), SetIniButtonMode(2), SetFinButtonMode(0);
  } else if (State == bGlobal) {
    // Without a data grid the global change and INS keep their state.
    bool ins = BotoINS->Enabled();
    GlobalChangeButton->SetVisible(true);
    if (TZQ7DBGrid* grid = FindMantGrid(Owner())) {
      // CanEditColumn is asked only once the grid has been painted. Until then the column counts
      // as not editable, and both the global change and INS are off.
      const bool editable = grid->FirstPaintDone() && grid->CanEditColumn(grid->SelectedIndex());
      GlobalChangeButton->SetEnabled(isSupervisor() && editable);
      ins = MayModify && editable;
    }
    ImagesButton->SetVisible(false);
    apply({true, true, true, f4Action && hasAccess(F4Operation), false, false, ins, false, false, false, false, true});
    BotoF2->SetGlyph(tboto_F2_Ordre);
    SetTextTagAndHint(*BotoF2, 133);
    SetInsButtonMode(0), SetIniButtonMode(2), SetFinButtonMode(2);
  } else if (State == bEsCodi && !browsing) {
    bool records = ds && ds->Active() && !(ds->Bof() && ds->Eof());
    // While inserting, Bof and Eof do not tell whether the file holds records, so the count is
    // asked. Without records F3, INI and FIN have nowhere to go and are disabled.
    if (inserting && ds) records = ds->RecordCount() > 0;
    GlobalChangeButton->SetVisible(false);
    images(false);
    const bool companyOpen = Trim(ZQ7GLOB->CompanyNumber) != "";
    apply({isSupervisor() && companyOpen && ExtraFieldsEnabled, f2Action && hasAccess(10232), records,
           f4Action && hasAccess(F4Operation), false, false, false, false, records, records, false, true});
    SetInsButtonMode(1), SetIniButtonMode(3), SetFinButtonMode(1);
  } else if (NewRecord || ByReference) {
    GlobalChangeButton->SetVisible(false);
    images(canModify && State == bPeu && !ByReference);
    // INI stays on to cancel the entry, and SAL is off, so a new record has to be accepted or
    // cancelled before leaving. FIN and OK alternate: in the fields FIN leads to the foot, and at
    // the foot only OK is offered.
    apply({false, f2Action && hasAccess(F2Operation), false, false, false, false, false, false, true, State != bPeu,
           State == bPeu, false});
    SetInsButtonMode(0), SetIniButtonMode(1), SetFinButtonMode(0);
    focusIfCan(BtnAceptar);
  } else if (State != bPeu && inserting) {
    GlobalChangeButton->SetVisible(false);
    images(false);
    apply({false, false, true, false, false, false, false, false, true, false, false, false});
    SetIniButtonMode(1);
  } else if (State != bPeu && browsing) {
    GlobalChangeButton->SetEnabled(false);
    images(false);
    // Editing the fields of an existing record: INS acts on the field in bBlanc only, FIN needs
    // EditingFields to be set, and SAL is off. AcceptClick relies on that disabled SAL to know
    // that the user is still in the fields.
    apply({false, (hasAccess(F2Operation) && f2Action) || memoFocused, false, false, false, false,
           canInsert && State == bBlanc, false, false, EditingFields != 0, true, false});
    SetInsButtonMode(0), SetIniButtonMode(2), SetFinButtonMode(0);
  } else if (State == bPeu) {
    GlobalChangeButton->SetVisible(false);
    images(canModify);
    const bool atFirst = ds && ds->Active() && ds->Bof();
    const bool atLast = ds && ds->Active() && ds->Eof();
    // Has to run before the new row is applied: an arrow still enabled from the previous state
    // means that this very move reached the end, so the beep sounds once and not each time the
    // buttons are refreshed.
    if ((atFirst && BtnAnterior->Enabled()) || (atLast && BtnSiguiente->Enabled())) SoundBeep(48);
    apply({canModify && IsMaintenancePageActive(true) && DefaultValuesHook && isSupervisor(),
           f2Action && hasAccess(10232), SearchActive, f4Action && RecordCardMode && hasAccess(F4Operation),
           browsing && !NewRecord && !atFirst, browsing && !NewRecord && !atLast, canInsert && mantActive,
           canModify && DeleteAllowed, canModify, RecordCardMode && mantActive && hasAccess(FinOperation), true, true});
    SetInsButtonMode(1), SetIniButtonMode(0), SetFinButtonMode(2);
    if (Parent() && Parent()->Visible()) focusIfCan(BtnAceptar);
  }
}

void TZQ7MantBotons::UpdateControls() {
  TDataSet* ds = DataSet();
  // While SuppressUpdate is set, or without an open dataset, the controls keep the state they
  // have.
  if (SuppressUpdate || !ds || !ds->Active()) return;
  // A user who may only add records can edit the fields just while the record is new.
  const bool editable = MayModify || (NewRecord && MayAddOnly);
  const bool inserting = ds->State() == dsInsert;
  const bool notBrowse = DataSource()->State() != dsBrowse;
  TWinControl* focused = FocusedControl();
  forEachDataControl(Owner(), [&](TComponent* c) {
    auto* control = dynamic_cast<TWinControl*>(c);
    if (!control) return;
    const bool edit = dynamic_cast<TZQ7DEdit*>(c) != nullptr;
    if (!edit && !dynamic_cast<TZQ7DCombo*>(c) && !dynamic_cast<TZQ7DMemo*>(c) && !dynamic_cast<TZQ7DCheckBox*>(c))
      return;
    // The field definitions' activation handler decides per record.
    TZQ7ActivaEvent activa;
    if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) activa = e->OnActiva;
    else if (auto* cb = dynamic_cast<TZQ7DCombo*>(c)) activa = cb->OnActiva;
    else if (auto* m = dynamic_cast<TZQ7DMemo*>(c)) activa = m->OnActiva;
    else if (auto* ck = dynamic_cast<TZQ7DCheckBox*>(c)) activa = ck->OnActiva;
    bool allowed = activa ? activa(control->Name(), ds) : true;
    // CODI follows rules of its own: it opens while a code is being asked for, that is in insert
    // state or for a copy, or when the window can change codes. If the control has an activation
    // handler, that handler's answer stands unless the dataset is inserting.
    if (edit && control->Name() == "CODI" && (!activa || inserting))
      allowed = ByReference || static_cast<bool>(OnCanviarCodi) || inserting;
    const bool on = allowed && (editable || notBrowse);
    control->SetEnabled(on);
    if (dynamic_cast<TZQ7DMemo*>(c)) control->TabStop = on;
  });
  // The focused control was read before the loop, and its enabled state is tested after it. A data
  // field that the loop has just disabled cannot keep the keyboard, so the bar goes to the foot
  // state and OK takes the focus below.
  const bool lostFocus = focused && focused->Name() != "CODI" && !focused->Enabled() &&
                         (dynamic_cast<TZQ7DEdit*>(focused) || dynamic_cast<TZQ7DCombo*>(focused) ||
                          dynamic_cast<TZQ7DMemo*>(focused) || dynamic_cast<TZQ7DCheckBox*>(focused));
  if (TZQ7Pagecontrol* pages = PageControl()) {
    for (int i = 0; i < pages->PageCount(); ++i) {
      TZQ7TabSheet* p = pages->Pages(i);
      if (p->Name() != "EdGlo") continue;
      // The global-edit page can be entered only from an empty code entry and when the file has
      // records. It stays enabled while it is the active page.
      p->SetEnabled(i == pages->ActivePageIndex() || (inserting && ds->RecordCount() > 0));
    }
  }
  if (OnPestanya) OnPestanya(this);
  if (lostFocus) {
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
  }
}

void TZQ7MantBotons::SetModified(bool Value) {
  // A new record already counts as unsaved through NewRecord, so changes to its fields are not
  // tracked here. MaintenanceCanClose looks at both flags.
  if (NewRecord) return;
  if (Modified != Value) {
    Modified = Value;
    UpdateControls();
  }
}

// Run after a record has been created, by a typed code or as a copy. Clearing Validat on each edit
// makes AcceptClick validate again the fields that the user has not passed through.
void TZQ7MantBotons::ResetEntryState() {
  SetSearchActive(false);
  NewRecord = true;
  Modified = false;
  ByReference = false;
  forEachDataControl(Owner(), [](TComponent* c) {
    if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) e->Validat = false;
  });
  UpdateControls();
}

void TZQ7MantBotons::SetSearchActive(bool Value) {
  // The marks of a search are taken away only when it goes from active to inactive: the conditions
  // shown in the edits, the operation picture, and the gap that the added-fields picture had left
  // for it.
  if (SearchActive && !Value) {
    forEachDataControl(Owner(), [](TComponent* c) {
      if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) {
        e->SearchCondition.clear();
        e->Invalidate();
      }
    });
    if (TControl* op = ownerControl("ImatgeOperacio")) op->SetVisible(false);
    if (TControl* extra = ownerControl("ImatgeCampsAfegits"); extra && ownerControl("ImatgeOperacio"))
      extra->SetLeft(ownerControl("ImatgeOperacio")->Left());
  }
  SearchActive = Value;
}

// ---- the search --------------------------------------------------------------

TZQ7Taula* TZQ7MantBotons::OpenSearchTable() {
  // An open table is returned as it is, without copying filter, index or range again. Callers that
  // need the window's present filter set it themselves, as SearchMove and openLookup do.
  if (SearchTable->Active()) return SearchTable;
  auto* ds = dynamic_cast<TZQ7Taula*>(DataSet());
  const int number = ds ? FileNumberOfName(ds->Name()) : -1;
  if (ds && (number <= 0 || ds->Name().empty())) {
    // A table outside the file definitions: the same file, found where the window's is.
    SearchTable->SetSubdir(ds->Subdir());
    SearchTable->SetTableName(ds->TableName());
    OpenTableByNumber(SearchTable, 1001);
  } else {
    OpenTableByNumber(SearchTable, static_cast<int16_t>(number));
  }
  if (ds) {
    // Filter, order and range are taken from the window's table so that a search offers the same
    // records the window can reach.
    SearchTable->SetFilterText(ds->Filter());
    SearchTable->SetFiltered(ds->Filtered());
    if (ds->IndexDefs().Count() > 0 && SearchTable->IndexDefs().Count() > 0) SearchTable->SetIndexName("TAG1");
    CopyRangeFrom(SearchTable, ds);
  }
  return SearchTable;
}

void TZQ7MantBotons::CloseSearchTable() {
  if (SearchTable->Active()) SearchTable->Close();
}

void TZQ7MantBotons::SyncSearchFilter(bool On) {
  TDataSet* ds = DataSet();
  if (!ds || !SearchTable->Active()) return;
  SearchTable->SetFilterText(On ? ds->Filter() : std::string());
  SearchTable->SetFiltered(On && ds->Filtered());
}

void TZQ7MantBotons::ClearDataControls() {
  forEachDataControl(Owner(), [](TComponent* c) {
    if (auto* m = dynamic_cast<TZQ7DMemo*>(c)) m->SetText("");
    else if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) e->SetValue("");
    else if (auto* r = dynamic_cast<TZQ7RadioGroup*>(c)) r->SetItemIndex(-1);
    else if (auto* cb = dynamic_cast<TZQ7DCombo*>(c)) cb->SetItemIndex(-1);
    else if (auto* k = dynamic_cast<TZQ7DCheckBox*>(c)) k->SetChecked(false);
  });
}

// The page has to change before the focus, as a control on a hidden page cannot take it.
// SetActivePageIndex is called only when another page is showing.
void TZQ7MantBotons::GoToCodeField() {
  if (TZQ7Pagecontrol* pages = PageControl())
    for (int i = 0; i < pages->PageCount(); ++i)
      if (pages->Pages(i)->Name() == "Mant" && pages->ActivePageIndex() != i) pages->SetActivePageIndex(i);
  focusIfCan(dynamic_cast<TWinControl*>(ownerControl("CODI")));
}

void TZQ7MantBotons::SearchClick() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // F3 works as a switch: during a search it ends the search and stays on the record that was
  // found.
  if (SearchActive) {
    SetSearchActive(false);
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
    return;
  }
  if (!IsMaintenancePageActive(true)) {
    TZQ7TabSheet* page = ActivePage();
    if (page && page->Name() == "EdGlo") {
      TZQ7DBGrid* grid = FindMantGrid(Owner());
      if (!grid) throw std::runtime_error("The global-edit page has no data grid");
      // On the global-edit page F3 belongs to the grid: it ends a column search in progress, or
      // else opens the search window on the selected column.
      if (grid->ColumnaRessaltada >= 0 || grid->SearchColumn() >= 0) grid->EndSearch();
      else grid->ShowSearchWindow(grid->SelectedIndex(), false);
      return;
    }
    if (OnPulsaBusca) OnPulsaBusca();
    return;
  }
  TWinControl* focused = FocusedControl();
  if (OnPulsaBusca) {
    auto* edit = dynamic_cast<TZQ7Edit*>(focused);
    // The window's handler is asked when a record is on screen, or when the focused edit is empty
    // during code entry. Text already typed into a new entry is searched for without asking it.
    if (ds->State() != dsInsert || (edit && edit->Text().empty()))
      if (!OnPulsaBusca()) return;
  }
  EditingFields = 0;
  Modified = false;
  OpenSearchTable();
  CriteriaFields.clear();
  CriteriaValues.clear();
  lookupInitialText_.clear();
  bool codeTyped = false, description = false;
  // Counts edits, combos and check boxes in component order. Edit 0 is taken as the code and edit
  // 1 as the description, so the order in which a window creates its controls matters. Text in the
  // description becomes a criterion only with a wildcard: "SMITH" opens the lookup, while "*SMITH"
  // searches the records.
  int index = 0;
  forEachDataControl(Owner(), [&](TComponent* c) {
    if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) {
      e->SearchCondition.clear();
      const std::string text = e->Text();
      if (lookupInitialText_.empty() && !Trim(text).empty()) lookupInitialText_ = Trim(text);
      if (!Trim(text).empty()) {
        const bool wildcard = text.find('*') != std::string::npos || text.find('?') != std::string::npos;
        if (index == 0) {
          codeTyped = true;
        } else if (index == 1 && !wildcard) {
          description = true;
        } else if (!codeTyped) {
          std::string value = e->GetValue();
          if (e->OnAdaptaCamp) value = e->OnAdaptaCamp(tddEscritura, value);
          CriteriaFields.push_back(e->DataField());
          CriteriaValues.push_back(value);
          e->SearchCondition = value;
        }
        e->Invalidate();
      }
      ++index;
    } else if (auto* cb = dynamic_cast<TZQ7DCombo*>(c)) {
      if (!cb->Text().empty() && cb->ItemIndex() >= 0) {
        // A combo searches for the value stored in the file. When there is no stored value for the
        // chosen item, the first character of the shown text stands in for it.
        std::string value = !cb->ItemsFitxer.empty() && static_cast<size_t>(cb->ItemIndex()) < cb->ItemsFitxer.size()
                                ? cb->ItemsFitxer[static_cast<size_t>(cb->ItemIndex())]
                                : cb->Text().substr(0, 1);
        CriteriaFields.push_back(cb->DataField());
        CriteriaValues.push_back(value);
        cb->Invalidate();
      }
      ++index;
    } else if (auto* k = dynamic_cast<TZQ7DCheckBox*>(c)) {
      if (k->Checked()) {
        CriteriaFields.push_back(k->DataField());
        CriteriaValues.push_back(k->ValueChecked);
        k->Invalidate();
      }
      ++index;
    }
  });
  LastLookupResult = 0;
  // A typed code overrides all other criteria and opens the lookup on it. With nothing typed the
  // lookup opens on the code column, unless DESCRIP is the active edit. Criteria without a code
  // scan the records, and what remains is a description, which opens the lookup on the second
  // column.
  if (codeTyped) {
    CriteriaFields.clear();
    CriteriaValues.clear();
    openLookup(true, true);
  } else if (!description && CriteriaFields.empty() && !(ActiveDataEdit && ActiveDataEdit->Name() == "DESCRIP")) {
    openLookup(true, false);
  } else if (!CriteriaFields.empty()) {
    // The search must be active before SearchMove is called, because SearchMove empties the
    // criteria lists when no search is active.
    SetSearchActive(true);
    UpdateControls();
    const bool found = SearchMove(0);
    SearchActive = found;
    UpdateControls();
    if (found) {
      ActivaBotons(bPeu);
      focusIfCan(BtnAceptar);
    }
  } else {
    openLookup(false, false);
  }
  // The window takes over the order chosen in the lookup, so that moving to the next and prior
  // record follows the list the user saw. In insert state the index is left alone.
  if (ds->State() != dsInsert)
    if (auto* t = dynamic_cast<TZQ7Taula*>(ds)) t->SetIndexName(SearchTable->IndexName());
  if (LastLookupResult == 1) {
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
  }
}

void TZQ7MantBotons::openLookup(bool OnCode, bool CodeTyped) {
  TDataSet* ds = DataSet();
  // The search table goes to its first record only when no code was typed; with a typed code it
  // stays where it is, and the typed text goes along as the initial search text.
  if (OnCode && !CodeTyped) SearchTable->First();
  SyncSearchFilter(true);
  TBuscar lookup;
  lookup.DataSources[0] = DataSource();
  lookup.DataSources[1] = SearchSource.get();
  lookup.InitialColumn = OnCode ? 0 : 1;
  lookup.InitialSearchText = lookupInitialText_;
  lookup.FieldList = LlistaCamps;
  lookup.TagList = LlistaTags;
  lookup.GridDataSource = DataSource();
  lookup.RequestedSource = 1;
  if (auto* t = dynamic_cast<TZQ7Taula*>(ds)) PrepareLookupKeys(lookup, *t);
  // The lookup starts on the column of the field the user was in, if an index covers it. A tag
  // "TAG3" gives n = 3 and is checked against IndexDefs()[2]; the column is the tag's place in
  // EffectiveTags, not n.
  if (ActiveDataEdit && ZQ7GLOB->ProgramName != "KIRVOS") {
    if (auto* t = dynamic_cast<TZQ7Taula*>(ds)) {
      for (size_t i = 0; i < lookup.EffectiveTags.size(); ++i) {
        const std::string& tag = lookup.EffectiveTags[i];
        const int n = tag.size() >= 4 ? ValInt(tag.substr(3)) : 0;
        if (n > 0 && n <= t->IndexDefs().Count() &&
            KeyExpressionMatchesField(t->IndexDefs()[n - 1].Expression, ActiveDataEdit->DataField())) {
          lookup.InitialColumn = static_cast<int>(i);
          break;
        }
      }
    }
  }
  LastLookupResult = RunCodeLookup(lookup);
  // A record chosen after F3 in the lookup belongs to the bar's own copy of
  // the table: the window's table goes to the same record.
  if (LastLookupResult == 1 && lookup.CurrentSource == 2 && SearchTable && SearchTable->Active() &&
      !(SearchTable->Bof() && SearchTable->Eof()))
    goToRecord(*ds, recordNumber(*SearchTable));
  // After result 2 the user returns to the field being typed in, provided that the dataset is
  // still waiting for a code. Result 1 means that a record was chosen, and OK takes the focus.
  if (LastLookupResult == 2 && ds->State() == dsInsert) focusIfCan(ActiveDataEdit);
  else if (LastLookupResult == 1) focusIfCan(BtnAceptar);
}

bool TZQ7MantBotons::SearchMove(int Direction) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  if (SearchActive) {
    if (TControl* op = ownerControl("ImatgeOperacio")) {
      op->Hint = InterfaceHintText(298);
      op->SetVisible(true);
      if (TControl* extra = ownerControl("ImatgeCampsAfegits")) extra->SetLeft(op->Left() + op->Width() + 12);
    }
  } else {
    // Criteria left from an earlier search must not steer a plain move, so they are dropped here
    // and the move runs on the window's own dataset.
    CriteriaFields.clear();
    CriteriaValues.clear();
  }
  bool found;
  if (!CriteriaFields.empty()) {
    OpenSearchTable();
    // The search table is first placed on the window's record, so that next and prior count from
    // there. The scan then runs on that table, and the window's dataset jumps once, to the match,
    // without showing the records in between.
    if (ds->State() != dsInsert) SearchTable->GoToRecord(recordNumber(*ds));
    SearchTable->SetFilterText(ds->Filter());
    SearchTable->SetFiltered(ds->Filtered());
    found = MatchSearchCriteria(Direction, CriteriaFields, CriteriaValues, *SearchTable);
    if (found) goToRecord(*ds, SearchTable->RecordBufferRecNo());
  } else {
    found = MatchSearchCriteria(Direction, CriteriaFields, CriteriaValues, *ds);
  }
  if (found) return true;
  // The arrow that led nowhere is switched off before the message. Callers that run ActivaBotons
  // afterwards have to switch it off again, since that recomputes it from Bof and Eof.
  if (Direction == 1) BtnSiguiente->SetEnabled(false);
  if (Direction == 2) BtnAnterior->SetEnabled(false);
  ShowMessageByNumber(188, dkInformationOrWarning, dbOK, 0, kCaption170);
  return false;
}

// ---- navigation ---------------------------------------------------------------

void TZQ7MantBotons::PriorRecord() {
  // A user who may modify has to have a valid record before leaving it; a refusal keeps the window
  // where it is. Others cannot have changed it and move on without the check.
  if (MayModify && OnValidaRegistre && !OnValidaRegistre()) return;
  EditingFields = 0;
  const bool found = SearchMove(2);
  ActivaBotons(bPeu);
  // Nothing before it meets the search: the button stays off.
  if (!found) BtnAnterior->SetEnabled(false);
}

void TZQ7MantBotons::NextRecord() {
  if (MayModify && OnValidaRegistre && !OnValidaRegistre()) return;
  EditingFields = 0;
  const bool found = SearchMove(1);
  // ActivaBotons enables the arrow again whenever the dataset is not at its end, so switching it
  // off must come after this call.
  ActivaBotons(bPeu);
  if (!found) BtnSiguiente->SetEnabled(false);
}

void TZQ7MantBotons::FirstRecord() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  EditingFields = 0;
  SearchMove(0);
  ActivaBotons(bPeu);
}

void TZQ7MantBotons::LastRecord() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  EditingFields = 0;
  SearchMove(3);
  ActivaBotons(bPeu);
}

void TZQ7MantBotons::GoToFirstField() {
  TDataSet* ds = DataSet();
  TWinControl* codi = dynamic_cast<TWinControl*>(ownerControl("CODI"));
  // On the code field of a record not yet chosen, INI means the first record of the file.
  // Everywhere else it means the first field of the active page, or of the form when there are no
  // pages.
  if (ds && ds->State() != dsBrowse && codi && codi->HoldsFocus()) {
    FirstRecord();
    return;
  }
  // Marks that the user is in the fields. ActivaBotons then offers FIN, and AcceptClick takes OK
  // as leaving the fields rather than closing the record.
  EditingFields = 1;
  TZQ7TabSheet* page = ActivePage();
  TWinControl* scope = page ? static_cast<TWinControl*>(page) : GetParentForm(this);
  if (TWinControl* first = FindNextTabControl(scope, nullptr, true)) focusIfCan(first);
}

void TZQ7MantBotons::UndoFieldClick() {
  if (auto* e = dynamic_cast<TZQ7DEdit*>(FocusedControl())) {
    // EntryText replaces what is shown in the field, and the button goes off because nothing is
    // left to undo.
    e->SetText(e->EntryText());
    BtnCancelar->SetEnabled(false);
  }
}

void TZQ7MantBotons::EndClick() {
  TDataSet* ds = DataSet();
  TWinControl* codi = dynamic_cast<TWinControl*>(ownerControl("CODI"));
  const bool onMant = IsMaintenancePageActive(false);
  // A code typed for a copy is validated first, which also creates the new record. When it is
  // refused the method stops, and the user stays on the code.
  if (onMant && ByReference && codi && codi->HoldsFocus())
    if (auto* e = dynamic_cast<TZQ7DEdit*>(codi); e && !ValidateKeyCodeControl(*e)) return;
  if (onMant && ds && ds->State() != dsBrowse && codi && codi->HoldsFocus()) {
    LastRecord();
    return;
  }
  // Leaving the fields in the ordinary way: the entry flags are cleared, the record is read again
  // and the bar goes to its foot state.
  EditingFields = 0;
  Modified = false;
  NewRecord = false;
  if (ds && ds->Active()) ds->Refresh();
  ActivaBotons(bPeu);
}

void TZQ7MantBotons::PrintRecordClick() {
  if (OnValidaRegistre && !OnValidaRegistre()) return;
  // Nothing is printed here: the state goes to ActivaBotons, where the window's OnActivaBotons
  // handler receives it.
  ActivaBotons(bImprimirFitxa);
}

void TZQ7MantBotons::AcceptEnter() {
  EditingFields = 0;
  UpdateControls();
}

void TZQ7MantBotons::EnterFields() {
  TDataSet* ds = DataSet();
  if (ds && ds->Active()) EditingFields = 1;
}

void TZQ7MantBotons::ExitClick() {
  TDataSet* ds = DataSet();
  // An entry without a record has nothing to validate, so in insert state the form closes without
  // asking. Otherwise OnValidaRegistre, if the window has one, can keep it open.
  if ((ds && ds->State() == dsInsert) || !OnValidaRegistre || OnValidaRegistre())
    if (TCustomForm* f = dynamic_cast<TCustomForm*>(Owner())) f->Close();
}

namespace {
// A data control of DataSet whose text the table refused to take: it stays pending.
bool writePending(TComponent* Owner, TDataSet* DataSet) {
  bool pending = false;
  forEachDataControl(Owner, [&](TComponent* c) {
    TZQ7FieldDataLink* link = nullptr;
    if (auto* e = dynamic_cast<TZQ7DEdit*>(c)) link = e->DataLink();
    else if (auto* b = dynamic_cast<TZQ7DCombo*>(c)) link = b->DataLink();
    else if (auto* m = dynamic_cast<TZQ7DMemo*>(c)) link = m->DataLink();
    else if (auto* k = dynamic_cast<TZQ7DCheckBox*>(c)) link = k->DataLink();
    else if (auto* r = dynamic_cast<TZQD7RadioGroup*>(c)) link = r->DataLink();
    // Only links on this dataset count, as a window may show fields of other tables. A link still
    // marked as modified after the write means that its text was not taken.
    pending = pending || (link && link->Active() && link->DataSet() == DataSet && link->Modified());
  });
  return pending;
}
}  // namespace

// The record as the user left it goes to the table: the fields' pending
// texts, then the record itself when it is being edited. A write the table
// refuses is reported and everything stays as the user left it: the record in
// its edit, the fields with what was typed. False then.
bool TZQ7MantBotons::writeRecord() {
  TDataSet* ds = DataSet();
  // Without an open dataset there is nothing to write, and that counts as success.
  if (!ds || !ds->Active()) return true;
  try {
    ds->CheckBrowseMode();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
    ActivaBotons(bPeu);
    return false;
  }
  // A field whose write was refused has said why and keeps its text.
  if (writePending(Owner(), ds)) {
    ActivaBotons(bPeu);
    return false;
  }
  return true;
}

// Back to an empty record waiting for a code, once the record is written.
void TZQ7MantBotons::returnToCodeEntry() {
  TDataSet* ds = DataSet();
  DeleteRun = 0;
  // The flags and the controls are cleared only after both the write and the new insert have
  // succeeded. If either fails, the record stays on screen with the bar in its foot state, and the
  // user can correct it.
  if (!writeRecord()) return;
  if (ds && ds->Active()) {
    try {
      ds->Insert();
    } catch (const std::exception& e) {
      ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
      ActivaBotons(bPeu);
      return;
    }
  }
  Modified = false;
  NewRecord = false;
  SetSearchActive(false);
  EditingFields = 0;
  ClearDataControls();
  UpdateControls();
  GoToCodeField();
}

void TZQ7MantBotons::AcceptClick() {
  TDataSet* ds = DataSet();
  if (NewRecord) {
    bool refused = false;
    forEachDataControl(Owner(), [&](TComponent* c) {
      auto* e = dynamic_cast<TZQ7DEdit*>(c);
      // Fields the user already passed are marked Validat and skipped, as are hidden and disabled
      // ones. After the first refusal the remaining controls are not checked, so the focus stays
      // on the field that was refused. OnValida works on v and may change it, which is why v is
      // written back.
      if (refused || !e || !e->Visible() || !e->Enabled() || e->Validat || !e->OnValida) return;
      std::string v = e->GetValue();
      if (!e->OnValida(e->Name(), v)) {
        focusIfCan(e);
        refused = true;
        return;
      }
      e->SetValue(v);
    });
    if (refused) return;
    if (OnValidaRegistre && !OnValidaRegistre()) return;
    returnToCodeEntry();
    return;
  }
  // With SAL disabled the user is still among the fields, so the first OK only goes to the foot of
  // the record. A second OK writes it.
  if (!BtnSalir->Enabled() && ds && ds->State() == dsBrowse && EditingFields != 0) {
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
    return;
  }
  if (OnValidaRegistre && !OnValidaRegistre()) return;
  // Written before the order changes: changing it reads the record again.
  if (!writeRecord()) return;
  if (auto* t = dynamic_cast<TZQ7Taula*>(ds); t && t->IndexDefs().Count() > 0) t->SetIndexName("TAG1");
  returnToCodeEntry();
}

void TZQ7MantBotons::CancelInsert() {
  TDataSet* ds = DataSet();
  // Three kinds of entry can be cancelled. A code not yet accepted is just wiped, a new record
  // already in the table is deleted, and a copy not yet made drops the typed code and returns to
  // the reference.
  if (ds && ds->State() == dsInsert) {
    ClearDataControls();
    GoToCodeField();
  } else if (NewRecord && ds) {
    // Deleting moves the dataset, and its events would refresh the controls midway, so updates are
    // held back. They must be on again before the message or the new insert below, which need the
    // controls in their proper state.
    SuppressUpdate = true;
    if (OnClickBorraDesdeAlta) OnClickBorraDesdeAlta();
    bool deleted = true;
    try {
      ds->Delete();
    } catch (...) {
      deleted = false;
    }
    SuppressUpdate = false;
    DeleteRun = 0;
    if (!deleted) {
      ShowMessageByNumber(224, dkInformationOrWarning, dbOK, 0, kCaption170);
    } else {
      ds->Insert();
      NewRecord = false;
      UpdateControls();
      GoToCodeField();
    }
  } else if (ByReference) {
    if (TControl* op = ownerControl("ImatgeOperacio")) {
      op->SetVisible(false);
      if (TControl* extra = ownerControl("ImatgeCampsAfegits")) extra->SetLeft(op->Left());
    }
    // The code typed for the copy must not be written into the reference record, so the link
    // throws it away and shows the record's own code again.
    if (auto* codi = dynamic_cast<TZQ7DEdit*>(ownerControl("CODI"))) codi->DataLink()->Reset();
    ByReference = false;
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
  }
  EditingFields = 0;
}

void TZQ7MantBotons::InsClick() {
  TWinControl* focused = FocusedControl();
  // With the field face INS acts on the focused control: it flips a check box and passes the
  // Insert key to edits, combos and memos. Any other focus, or the other face, starts a copy of
  // the record.
  if (faceIns_ == 0 && focused && focused != BotoINS) {
    if (auto* k = dynamic_cast<TZQ7DCheckBox*>(focused)) {
      k->SetChecked(!k->Checked());
      return;
    }
    if (dynamic_cast<TZQ7Edit*>(focused) || dynamic_cast<TZQ7DCombo*>(focused) || dynamic_cast<TZQ7DMemo*>(focused)) {
      uint16_t key = VK_INSERT;
      focused->KeyDown(key, 0);
      return;
    }
  }
  // Set before UpdateControls, which enables CODI for a copy. Only then can GoToCodeField put the
  // focus there.
  ByReference = true;
  UpdateControls();
  GoToCodeField();
  TDataSet* ds = DataSet();
  if (auto* codi = dynamic_cast<TZQ7DEdit*>(ownerControl("CODI"));
      codi && !(ds && UpperCase(ds->Name()).rfind("WBART", 0) == 0))
    codi->SetText("");
  if (TControl* op = ownerControl("ImatgeOperacio")) {
    op->Hint = InterfaceHintText(297);
    op->SetVisible(true);
    if (TControl* extra = ownerControl("ImatgeCampsAfegits")) extra->SetLeft(op->Left() + op->Width() + 12);
  }
  BotoINS->SetEnabled(false);
  SetIniButtonMode(1);
}

namespace {
bool mayBeNullKind(uint8_t Kind);

// The image on screen is stored under the company's own naming ("$Znnn$$").
bool companyNamedImage(const std::string& ImageBase) {
  // The number is padded to three digits, so company "7" is looked for as "$Z007$$".
  std::string company = Trim(ZQ7GLOB->CompanyNumber);
  while (company.size() < 3) company = "0" + company;
  return ImageBase.find("$Z" + company + "$$") != std::string::npos;
}

// Each attachment of a record store base ("<base>$$…"), with what follows the
// base's own name; the list is read first, so Do may rename the files.
void forEachRecordDocument(const std::string& Base, bool Server,
                           const std::function<void(const std::string& Path, const std::string& Suffix)>& Do) {
  const std::string folder = ExtractFilePath(Base);
  std::vector<std::string> names;
  TZQ1SearchRec rec;
  for (int r = ZQ1FindFirst(Base + "$$*.*", faAnyFile, rec, Server); r == 0; r = ZQ1FindNext(rec, Server))
    names.push_back(rec.Name);
  ZQ1FindClose(rec, Server);
  // For the base "IMG\A12" the kept length is 3, so the file "A12$$1.PDF" is handed over with the
  // suffix "$$1.PDF". A caller puts its new base in front of that to get the new name.
  const size_t keep = ExtractFileName(Base).size();  // the document's part starts at its "$$"
  for (const std::string& name : names) {
    Do(folder + name, name.substr(keep));
    Application->ProcessMessages();
  }
}
}  // namespace

bool TZQ7MantBotons::CreateFromReference(const std::string& NewCode) {
  std::string code = NewCode;
  auto* codi = dynamic_cast<TZQ7DEdit*>(ownerControl("CODI"));
  // The window's handler can refuse the copy or settle another code, so the code is read again
  // from the field after it.
  if (OnCrearPerRef) {
    if (!OnCrearPerRef()) return false;
    if (codi) code = codi->GetValue();
  }
  auto* ds = dynamic_cast<TZQ7Taula*>(DataSet());
  if (!ds) return false;
  // The typed code is the new record's, never a change of the reference: the
  // edits show the reference's code again before the dataset leaves it.
  if (ActiveDataEdit) ActiveDataEdit->DataLink()->Reset();
  if (codi && codi != ActiveDataEdit) codi->DataLink()->Reset();
  const std::string table = UpperCase(ds->Name().substr(0, 5));
  const int n = FileNumberOfName(ds->Name());
  const ZQ7DefFitx* file = n > 0 && n < ZQ7FitxersCount ? &ZQ7GLOB->Fitxers[static_cast<size_t>(n)] : nullptr;
  // A limit of 10 with 30 base fields copies fields 1 to 9 and all from 30 on, but not 10 to 29. A
  // limit of 0 copies everything except field 0, which takes the new code.
  const int limit = file ? file->CopyFieldLimit : 0;
  const int base = file ? file->BaseFieldCount : 0;
  // Fields 1 to L - 1 and the extra fields, or every field from 1 on.
  auto copied = [&](int i) { return limit == 0 ? i >= 1 : (i >= 1 && i < limit) || (base > 0 && i >= base); };
  // Numeric kinds that may be empty need care: written as text, an empty value could come back as
  // zero, so the copy clears such a field instead. Added fields and fields without a definition
  // are not treated this way.
  auto mayBeNull = [&](TField* f, int i) {
    if (!file || !file->FieldDefs || i >= base) return false;
    const int j = file->FieldDefs->IndexOf(f->FieldName);
    return j >= 0 && mayBeNullKind(file->FieldDefs->GetItem(j).EditType);
  };
  // Everything needed from the reference is read now, because after Append the buffer belongs to
  // the new record. The record number is kept so that a failure can return to it.
  const long reference = ds->RecordBufferRecNo();
  std::vector<std::string> values;
  std::vector<bool> empty;
  for (int i = 0; i < ds->FieldCount(); ++i) {
    values.push_back(ds->Fields()[i]->AsString());
    empty.push_back(ds->FieldTextIsEmpty(ds->Fields()[i]));
  }
  auto value = [&](const std::string& Name) {
    TField* f = ds->FindField(Name);
    return f ? values[static_cast<size_t>(f->Index())] : std::string();
  };
  std::string digits;
  if (table == "PDGAR")
    if (auto* e = dynamic_cast<TZQ7Edit*>(Owner() ? Owner()->FindComponent("DIGITSC_ZQ8") : nullptr))
      digits = StringReplace(e->Text(), "-", "", {rfReplaceAll});
  const bool wasFiltered = ds->Filtered();
  TField* image = RecordImageField(*ds);
  const std::string oldImage = image ? Trim(values[static_cast<size_t>(image->Index())]) : std::string();
  const std::string imageBase = CurrentImageBase;  // the new record's showing forgets it
  try {
    // The filter of VLTRA is off while the copy is written and is put back on success as well as
    // on failure.
    if (table == "VLTRA") ds->SetFiltered(false);
    ds->Append();
    ds->Fields()[0]->SetAsString(code);
    for (int i = 1; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields()[i];
      if (!copied(i) || f->DataType() == ftBlob || f->DataType() == ftGraphic) continue;
      if (mayBeNull(f, i) && empty[static_cast<size_t>(i)]) f->Clear();
      else f->SetAsString(values[static_cast<size_t>(i)]);
    }
    if (image && ImagesEnabled()) {
      if (!oldImage.empty()) image->SetAsString(code);
      // With an image, its files and the attachments are looked up under the old image name.
      // Without one only the attachments are copied, looked up under the code of the reference.
      copyRecordFiles(oldImage.empty() ? values[0] : oldImage, code, !oldImage.empty(), imageBase);
    }
    // The tables' own rules for a copy.
    auto set = [&](const char* Name, const std::string& V) {
      if (TField* f = ds->FindField(Name)) f->SetAsString(V);
    };
    if (table == "VLTRA") set("T_NUMVAR", "999");
    // When both the old and the new code begin with "430", these four fields are copied even if
    // they lie beyond the copy limit.
    if (table == "YRSBC" && code.rfind("430", 0) == 0 && value("S_NUMERO").rfind("430", 0) == 0)
      for (const char* f : {"S_FINCA", "S_REF_CAD", "S_PROPIET", "S_BLOQUE"}) set(f, value(f));
    if (table == "PDIND")
      for (const char* f : {"D_TEMPS_P", "D_TEMPS_T", "D_TEMPS_S", "D_NRET_T", "D_NRET_S"}) set(f, "0");
    if (table == "PDMIL")
      for (const char* f : {"M_TEMPS_P", "M_TEMPS_T", "M_TEMPS_S", "M_NRET_T", "M_NRET_S"}) set(f, "0");
    if (table == "PDGAR") set("CUAREGZQ8", digits);
    ds->Post();
    if (table == "VLTRA") ds->SetFiltered(wasFiltered);
  } catch (const std::exception& e) {
    // Undoing has its own try block so that a second failure does not hide the first: the message
    // below still shows why the copy could not be written.
    try {
      if (ds->State() != dsBrowse) ds->Cancel();
      if (table == "VLTRA") ds->SetFiltered(wasFiltered);
      ds->GoToRecord(reference);
    } catch (...) {
    }
    ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
    return false;
  }
  ds->Refresh();
  return true;
}

// The image (".JPG", ".BMP") and the attachments of OldKey copied to NewKey,
// in the naming the image on screen has when WithImage, and the attachments
// of both namings.
void TZQ7MantBotons::copyRecordFiles(const std::string& OldKey, const std::string& NewKey, bool WithImage,
                                     const std::string& ImageBase) {
  const bool server = ClientServerMode;
  const bool companyNaming = companyNamedImage(ImageBase);
  if (WithImage)
    for (const char* ext : {".JPG", ".BMP"}) {
      const std::string from = RecordStoreBase(OldKey, companyNaming) + ext;
      if (ZQ1FileExists(from, server)) ZQ1CopyFile(from, server, RecordStoreBase(NewKey, companyNaming) + ext, server);
    }
  // Attachments are copied under both namings, each into the same naming for the new key.
  // Documents stored for the company stay apart from the others that way.
  for (bool companyOnly : {true, false}) {
    const std::string to = RecordStoreBase(NewKey, companyOnly);
    forEachRecordDocument(RecordStoreBase(OldKey, companyOnly), server, [&](const std::string& Path, const std::string& Suffix) {
      ZQ1CopyFile(Path, server, to + Suffix, server);
    });
  }
}

void TZQ7MantBotons::DeleteClick() {
  // Files are deleted with messages being processed in between, so another click can arrive while
  // a deletion is running. The flag makes that click do nothing.
  if (Deleting) return;
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  Deleting = true;
  ActivaBotons(bBorrant);
  SuppressUpdate = true;
  // Clears both flags on every way out, exceptions included. The branches below also clear
  // SuppressUpdate earlier, since the updates they call would otherwise be skipped.
  struct Release {
    TZQ7MantBotons* bar;
    ~Release() {
      bar->SuppressUpdate = false;
      bar->Deleting = false;
    }
  } release{this};
  const std::string code = ds->FieldCount() > 0 ? ds->Fields()[0]->AsString() : std::string();
  const bool inserting = ds->State() == dsInsert;
  // Decided before the deletion, because for VLTRA the answer depends on the record that stands
  // before this one.
  const bool imagesGo = ImagesAllowed && deletionTakesImages(code);
  bool wasLast = false;
  if (!inserting) {
    const long here = recordNumber(*ds);
    // Goes to the end and back to learn whether this is the last record, judged by an equal code.
    // The answer is needed after the deletion, when the record can no longer be compared.
    ds->Last();
    wasLast = ds->FieldCount() > 0 && ds->Fields()[0]->AsString() == code;
    goToRecord(*ds, here);
  }
  bool deleted;
  // A window with its own deletion replaces the plain Delete entirely, and its result decides
  // whether the files go too. An exception from it is not caught here; the guard above still
  // clears the flags.
  if (OnClickBorra) {
    deleted = OnClickBorra();
  } else {
    try {
      ds->Delete();
      deleted = true;
    } catch (const std::exception& e) {
      SuppressUpdate = false;
      Deleting = false;
      ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
      ActivaBotons(bPeu);
      focusIfCan(BtnAceptar);
      return;
    }
  }
  if (!deleted) {
    SuppressUpdate = false;
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
    return;
  }
  if (imagesGo && ImagesEnabled()) deleteRecordFiles(code);
  // Decides whether to stay on the records or return to code entry. The first deletion of a run
  // stays even if it took the last record, but a later one that takes the last record ends the
  // run. An empty dataset, or one at its end, goes back to code entry in any case.
  const bool goOn = (!OnClickBorra || !inserting) && (DeleteRun == 0 || !wasLast) && !ds->Eof() && !ds->IsEmpty();
  if (goOn) {
    // A window with its own deletion does not start a run by deleting the last record; otherwise
    // each deletion counts.
    if (!OnClickBorra || !wasLast) ++DeleteRun;
    SuppressUpdate = false;
    ds->Refresh();
    ActivaBotons(bPeu);
    focusIfCan(BtnAceptar);
  } else {
    DeleteRun = 0;
    SuppressUpdate = false;
    ds->Insert();
    if (auto* img = dynamic_cast<TImage*>(ownerControl("Imatge"))) img->SetVisible(false);
    NewRecord = Modified = false;
    SetSearchActive(false);
    EditingFields = 0;
    ClearDataControls();
    UpdateControls();
    GoToCodeField();
  }
}

bool TZQ7MantBotons::MaintenanceCanClose(TCustomForm* Window) {
  // A form that is still opening refuses to close.
  if (FormIsOpening(Window)) return false;
  TDataSet* ds = DataSet();
  if (NewRecord || Modified) {
    // Settled means waiting for a code, or having neither a new record nor a change. It is tested
    // again after the action, so a refused validation or a failed write keeps the window open.
    auto settled = [&] { return (ds && ds->State() == dsInsert) || (!NewRecord && !Modified); };
    if (!settled()) {
      bool yes = true;
      // Only a new record asks the user, and answer 6 is Yes. A changed record is accepted without
      // a question.
      if (NewRecord) yes = ShowMessageByNumber(174, dkInformation, dbYes | dbNo, 0, 175) == 6;
      if (yes) {
        // When OK is off the user is still in the fields, and the click on FIN takes the bar to
        // its foot state before the record is accepted.
        if (!BtnAceptar->Enabled() && BtnUltimo->Enabled()) BtnUltimo->PerformClick();
        AcceptClick();
      } else {
        CancelInsert();
      }
      if (!settled()) return false;
    }
  }
  return !ConfiguringExtraFields;
}

// ---- key codes ------------------------------------------------------------------

bool TZQ7MantBotons::ValidateKeyCode(TZQ7DEdit& Edit, bool AllowInsert) {
  std::string value = Edit.GetValue();
  // The handler works on its own copy of the value, which goes back into the field before the
  // lookup, so the code searched for is the one as the handler left it.
  if (Edit.OnValida && !Edit.OnValida(Edit.Name(), value)) return false;
  Edit.SetValue(value);
  auto* ds = dynamic_cast<TZQ7Taula*>(DataSet());
  if (!ds) return false;
  try {
    OpenSearchTable();
    const std::string code = Trim(value);
    bool found = false;
    if (!code.empty()) {
      found = FindRecordByKey(SearchTable, "TAG1", {SearchTable->Fields()[0]->FieldName}, {code});
    } else {
      // An empty code proposes the last one in TAG1 plus 1: after "41" comes "42", and an empty
      // table starts with "1". If the proposal is too long, as "1000" in a field of 3, the last
      // record is shown instead of creating one.
      SearchTable->SetIndexName("TAG1");
      SearchTable->Last();
      const std::string proposal =
          SearchTable->IsEmpty() ? std::string("1") : IntToStr(ValInt(SearchTable->Fields()[0]->AsString()) + 1);
      if (!NoLengthCheck && Edit.MaxLength() > 0 && static_cast<int>(proposal.size()) > Edit.MaxLength()) {
        found = true;
        Edit.SetValue(SearchTable->Fields()[0]->AsString());
      } else {
        Edit.SetValue(proposal);
      }
    }
    if (found) {
      SetSearchActive(false);
      NewRecord = false;
      Modified = false;
      // Busy is set while the dataset moves and is cleared on both paths, since an exception goes
      // on to the handler at the end, which only shows the message.
      Busy = true;
      try {
        if (ds->IndexDefs().Count() > 0) ds->SetIndexName("TAG1");
        ds->GoToRecord(SearchTable->RecordBufferRecNo());
      } catch (...) {
        Busy = false;
        throw;
      }
      Busy = false;
      ds->Refresh();
      ActivaBotons(bPeu);
      focusIfCan(BtnAceptar);
      // False here is no error: the record exists, is on screen and OK has the focus. True is
      // returned only when a new record has been created.
      return false;
    }
    // Creating needs the caller's consent, the right to add and a window handler. If one of them
    // is missing, or the handler creates nothing, the typed code is used for a search instead.
    if (AllowInsert && (MayModify || MayAddOnly) && OnDonarAlta) {
      Edit.InsertingThroughBar = true;
      Busy = true;
      bool created = false;
      try {
        created = OnDonarAlta();
      } catch (...) {
        Edit.InsertingThroughBar = false;
        Busy = false;
        throw;
      }
      Edit.InsertingThroughBar = false;
      Busy = false;
      if (created) {
        // The record is read back because creating it may have settled another code.
        // ResetEntryState clears Validat on all the edits, so the code's own mark has to be set
        // after it.
        ds->Refresh();
        if (ds->FieldCount() > 0) Edit.SetValue(ds->Fields()[0]->AsString());
        ResetEntryState();
        Edit.Validat = true;
        return true;
      }
    }
    if (InsertAllowed) SearchClick();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
  }
  return false;
}

bool TZQ7MantBotons::ValidateKeyCodeControl(TZQ7DEdit& Edit) {
  auto* ds = dynamic_cast<TZQ7Taula*>(DataSet());
  if (!ds) return false;
  // Here the code is for a copy, so the check runs the other way from ValidateKeyCode: an existing
  // code is refused with a message and the focus returns to it. An empty code is not looked up; it
  // goes on to the field's validation.
  OpenSearchTable();
  const std::string code = Trim(Edit.GetValue());
  bool found = false;
  if (!code.empty())
    found = FindRecordByKey(SearchTable, "TAG1", {SearchTable->Fields()[0]->FieldName}, {code});
  if (found) {
    ShowMessageBox(langText(171) + " " + langText(Parent() ? Parent()->Tag : 0) + ".", dkInformationOrWarning, dbOK, 0,
                   langText(Parent() ? Parent()->Tag : 0));
    focusIfCan(&Edit);
    return false;
  }
  std::string value = Edit.GetValue();
  if (Edit.OnValida && !Edit.OnValida(Edit.Name(), value)) return false;
  Edit.SetValue(value);
  // The lookup of the code may have moved the search table, so it goes back to the reference
  // record before the copy is made.
  SearchTable->GoToRecord(ds->RecordBufferRecNo());
  if (!CreateFromReference(Trim(value))) return false;
  // Ends the copy and turns it into a new record: ByReference goes off and NewRecord on, so the
  // bar and AcceptClick treat it like any other new entry.
  ResetEntryState();
  Edit.Validat = true;
  if (TControl* op = ownerControl("ImatgeOperacio")) op->SetVisible(false);
  auto* descrip = dynamic_cast<TWinControl*>(ownerControl("DESCRIP"));
  if (descrip && descrip->Visible() && descrip->Enabled()) focusIfCan(descrip);
  else focusIfCan(FindNextTabControl(Edit.Parent(), &Edit, true));
  return true;
}

void TZQ7MantBotons::ChangeKeyCode(TZQ7DEdit& Edit, const std::string& NewCode) {
  auto* ds = dynamic_cast<TZQ7Taula*>(DataSet());
  if (!ds) return;
  OpenSearchTable();
  // A code that another record already has is refused, and Refresh brings the record's present
  // code back.
  if (!Trim(NewCode).empty() &&
      FindRecordByKey(SearchTable, "TAG1", {SearchTable->Fields()[0]->FieldName}, {Trim(NewCode)})) {
    const std::string title = langText(Parent() ? Parent()->Tag : 0);
    ShowMessageBox(langText(171) + " " + title + ".", dkInformationOrWarning, dbOK, 0, title);
    ds->Refresh();
    focusIfCan(&Edit);
    return;
  }
  // Read before the handler runs, since the handler changes the code and the files can then be
  // found only under the old one.
  const std::string oldCode = ds->Fields()[0]->AsString();
  const std::string imageBase = CurrentImageBase;  // the record's new showing forgets it
  if (!OnCanviarCodi()) {
    ds->Refresh();
    return;
  }
  if (ImagesEnabled()) {
    moveRecordFiles(oldCode, NewCode, imageBase);
    // ShowRecordImage loads nothing when the base is the one it showed last, so the stored base is
    // emptied to make it look under the new code.
    CurrentImageBase.clear();
    ShowRecordImage();
  }
}

// After a change of code the record's files follow it: company pictures and
// attachments are moved, shared ones copied.
void TZQ7MantBotons::moveRecordFiles(const std::string& OldCode, const std::string& NewCode,
                                     const std::string& ImageBase) {
  TDataSet* ds = DataSet();
  const bool server = ClientServerMode;
  const bool companyNaming = companyNamedImage(ImageBase);
  for (const char* ext : {".JPG", ".BMP"}) {
    const std::string from = RecordStoreBase(OldCode, companyNaming) + ext;
    const std::string to = RecordStoreBase(NewCode, companyNaming) + ext;
    // A record may have a picture in one format only, or none, so an absent file is passed over.
    if (!ZQ1FileExists(from, server)) continue;
    if (companyNaming) ZQ1RenameFile(from, to, server);
    else ZQ1CopyFile(from, server, to, server);
  }
  if (TField* image = ds ? RecordImageField(*ds) : nullptr) {
    try {
      WriteFieldAndPost(*ds, [&] { image->SetAsString(NewCode); });
    } catch (...) {
    }
  }
  for (bool companyOnly : {true, false}) {
    const std::string to = RecordStoreBase(NewCode, companyOnly);
    forEachRecordDocument(RecordStoreBase(OldCode, companyOnly), server, [&](const std::string& Path, const std::string& Suffix) {
      if (companyOnly) ZQ1RenameFile(Path, to + Suffix, server);
      else ZQ1CopyFile(Path, server, to + Suffix, server);
    });
  }
}

// ---- global edit and extra-field configuration ----------------------------------------

void TZQ7MantBotons::PrintGlobalEdit() {
  // Only the global-edit side of the window is printed; on a maintenance or added-fields page the
  // call does nothing.
  if (IsMaintenancePageActive(true)) return;
  TZQ7DBGrid* grid = FindMantGrid(Owner());
  if (!grid) return;
  // An open cell editor is closed before the grid is described for the listing.
  if (grid->EditorVisible()) grid->ActiveEditor()->HideEditor();
  PrintGlobalEditGrid(grid, GlobalEditCondition);
  // Back on the page the person printed from.
  if (grid->CanFocus()) grid->SetFocus();
}

void TZQ7MantBotons::ConfigureExtraFields() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  const int file = FileNumberOfName(ds->Name());
  if (file <= 0) throw std::runtime_error("The extra fields need the window's file in the file list");
  // The window's file must be free of other stations first; the company is
  // held meanwhile and given back afterwards.
  auto* table = dynamic_cast<TZQ7Taula*>(ds);
  const bool taken = table && ExclusiveTableHooks.Take;
  if (taken && !ExclusiveTableHooks.Take({table}, true)) {
    // The attempt to take the table may have closed it, so it is opened again if needed before
    // giving up.
    reopenAfterConfiguration(ds);
    return;
  }
  // While this is set MaintenanceCanClose refuses, so the window cannot be closed with its table
  // shut and restructuring under way.
  ConfiguringExtraFields = true;
  TModalResult result = mrCancel;
  try {
    // The window lets its tables go: restructuring takes the file alone.
    CloseSearchTable();
    ds->Close();
    result = RunExtraFieldConfiguration(file, ExtraFieldsParamNumber, ExtraFieldsParamFlag);
  } catch (...) {
    ConfiguringExtraFields = false;
    if (taken) ExclusiveTableHooks.GiveBack({table});
    reopenAfterConfiguration(ds);
    throw;
  }
  ConfiguringExtraFields = false;
  if (taken) ExclusiveTableHooks.GiveBack({table});
  reopenAfterConfiguration(ds);
  if (TZQ7DBGrid* grid = FindMantGrid(Owner())) grid->ClearFirstPaint();
  GoToCodeField();
  // The window is told only when the configuration was accepted, and by a posted message, so it
  // reacts after this method has finished.
  if (result == mrOk)
    if (auto* window = dynamic_cast<TControl*>(Owner())) PostMessage(window, 1801);
}

void TZQ7MantBotons::reopenAfterConfiguration(TDataSet* ds) {
  if (ds->Active()) return;
  if (auto* t = dynamic_cast<TZQ7Taula*>(ds)) {
    OpenTableByNumber(t, 1001);
  } else {
    ds->Open();
  }
}


void TZQ7MantBotons::ConfigureGlobalEdit(TZQ7DBGrid& Grid) {
  TZQ7EGCF window(nullptr);
  window.Configure(&Grid, Grid.FileNumber(), 0, Grid.FixedCols(), true, GlobalEditCondition, false, false);
  // Cancelling leaves the condition, the filter and the columns as they were.
  if (window.ShowModal() != mrOk) return;
  // The condition applies at once; the saved layout gives the columns.
  GlobalEditCondition = Trim(window.EditCondiciones->Text());
  TZQ7Taula* table = Grid.Table();
  if (!table) return;
  // The filter goes on before the layout is restored, and the table moves to its first record
  // after both, so the grid is redrawn with the new records and columns at once. The flag and
  // condition passed to RestoreGridLayout are not used afterwards: the condition just typed is the
  // one that counts.
  Grid.ApplyGlobalEditFilter(table, GridFilter, GlobalEditCondition);
  bool flag = false;
  std::string condition;
  RestoreGridLayout(Grid, Grid.FileNumber(), table, flag, condition, 0, false);
  table->First();
  Grid.RefreshRows();
  Grid.Invalidate();
}

void TZQ7MantBotons::ExtraFieldsButtonClick() {
  TDataSet* ds = DataSet();
  // One button does four jobs. On the global-edit page it configures the grid; with Ctrl or Shift
  // it offers to delete the stored default values; during code entry it configures the added
  // fields; and on a record it offers to save that record's values as defaults.
  if (!IsMaintenancePageActive(true)) {
    if (TZQ7DBGrid* grid = FindMantGrid(Owner())) ConfigureGlobalEdit(*grid);
    return;
  }
  const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
  if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
    if (ShowMessageByNumber(289, dkInformation, dbYes | dbNo, 0, 175) == 6) DeleteDefaultValues();
    return;
  }
  if (!ds || !ds->Active()) return;
  if (ds->State() == dsInsert) {
    ConfigureExtraFields();
    return;
  }
  if (ShowMessageByNumber(288, dkInformation, dbYes | dbNo, 0, 175) != 6) return;
  if (DefaultValuesHook) DefaultValuesHook(ds->FieldCount() > 0 ? ds->Fields()[0]->AsString() : std::string());
  SaveDefaultValues();
}

void TZQ7MantBotons::GlobalChangeClick() {
  TZQ7DBGrid* grid = FindMantGrid(Owner());
  if (!grid) throw std::runtime_error("The global change needs the window's data grid");
  // Only a field the file offers as editable in global edit is replaced.
  TField* f = grid->SelectedField();
  TCampoDef* def = f ? grid->FieldDefinition(f->FieldName) : nullptr;
  // Detail 2 marks the fields that may be replaced. For any other field the click does nothing.
  if (def && def->Detail == 2) grid->ShowSearchWindow(grid->SelectedIndex(), true);
}

void TZQ7MantBotons::ImagesButtonClick() { OpenRecordAnnexes(DataSet(), this, 0, 0); }

// ---- record images and attachments -------------------------------------------------

namespace {

bool anyFileMatching(const std::string& Mask, bool OnServer) {
  TZQ1SearchRec rec;
  // The search record is closed even when nothing was found, as the mask is only being tested.
  const bool found = ZQ1FindFirst(Mask, faAnyFile, rec, OnServer) == 0;
  ZQ1FindClose(rec, OnServer);
  return found;
}

std::string recordStoreBase(TDataSet* ds, const std::string& Key, bool CompanyOnly) {
  return ::RecordStoreBase(ds ? RecordStoreFile(*ds) : std::string(), Key, CompanyOnly);
}

}  // namespace

std::string TZQ7MantBotons::RecordStoreBase(const std::string& Key, bool CompanyOnly) const {
  return recordStoreBase(DataSet(), Key, CompanyOnly);
}

void TZQ7MantBotons::ShowRecordImage() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !ImagesAllowed || SuppressUpdate || !ImagesEnabled()) return;
  // A window that draws the picture itself returns true, and the panel is left alone.
  if (OnDibuixaImatge && OnDibuixaImatge()) return;
  auto* panel = dynamic_cast<TPanel*>(ownerControl("PanellImatge"));
  auto* image = dynamic_cast<TImage*>(ownerControl("Imatge"));
  if (!panel || !image) return;
  TField* field = RecordImageField(*ds);
  if (!field || Trim(field->AsString()).empty()) {
    CurrentImageBase.clear();
    panel->SetVisible(false);
    return;
  }
  const bool server = ClientServerMode;
  const std::string base = RecordStoreBase(field->AsString(), true);
  // The file is read only when the base differs from the last one shown. This method can therefore
  // run on each refresh, and code that replaces the picture has to empty CurrentImageBase first.
  if (base != CurrentImageBase) {
    std::string found;
    const std::string file = FindRecordImage(RecordStoreFile(*ds), field->AsString(), server, &found);
    if (file.empty()) {
      CurrentImageBase.clear();
      panel->SetVisible(false);
      return;
    }
    // Keeps the base under which the picture was really found, which can use another naming.
    // Copying, renaming and deleting later derive the naming from this value.
    CurrentImageBase = found;
    picture_ = LoadRecordImage(file, server);
    if (picture_.isNull()) {
      CurrentImageBase.clear();
      panel->SetVisible(false);
      return;
    }
    // A 1 x 2 picture is a fixed colour, not an image.
    panel->SetVisible(!(ZQ7GLOB->ProgramName == "MUNDAR" && picture_.width() == 1 && picture_.height() == 2));
  }
  if (OnPosicionaImatge) {
    // The handler receives -1 for left and top, and a value it leaves at -1 keeps the panel's
    // present position. Width and height start from the present size.
    int left = -1, top = -1, width = panel->Width(), height = panel->Height();
    OnPosicionaImatge(left, top, width, height);
    panel->SetBounds(left != -1 ? left : panel->Left(), top != -1 ? top : panel->Top(), width, height);
  }
  if (!panel->Visible() || picture_.isNull()) return;
  // Scaled to fit and set in the panel's bottom-right corner.
  const int w = panel->Width(), h = panel->Height();
  const QSize fitted = FitRecordImage(picture_.size(), w, h);
  const int pw = fitted.width(), ph = fitted.height();
  image->SetBounds(0, 0, w, h);
  // The label is created once and reused for later pictures. As a child of the image's widget it
  // is destroyed together with it.
  if (!pictureLabel_) {
    pictureLabel_ = new QLabel(image->Handle());
    pictureLabel_->setScaledContents(true);
    pictureLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the image
  }
  pictureLabel_->setPixmap(QPixmap::fromImage(picture_));
  // In a panel of 200 x 150, a picture fitted to 200 x 100 is placed at (0, 50), so the free space
  // is left above it.
  pictureLabel_->setGeometry(w - pw, h - ph, pw, ph);
  pictureLabel_->show();
}

namespace {

bool isVltra(TDataSet* ds) { return ds && UpperCase(ds->Name().substr(0, 5)) == "VLTRA"; }

// In the VLTRA table the images belong to the first record of a number: they
// go only when the record before it (in TAG1) has another T_NUMERO. Search is
// a second table on ds's file, free to move; it is put back as it was.
bool deletionTakesImagesOf(TDataSet* ds, TZQ7Taula* search, const std::string& Code) {
  if (!isVltra(ds)) return true;
  auto* table = dynamic_cast<TZQ7Taula*>(ds);
  if (!table || !search || !search->FindField("T_NUMERO")) return true;
  // The search table also serves the bar's lookups, so its position, filter and index are noted
  // first. The filter goes off because it could hide the record that stands before this one.
  const long here = search->RecordBufferRecNo();
  const bool filtered = search->Filtered();
  const std::string index = search->IndexName();
  bool other = true;
  try {
    search->SetFiltered(false);
    search->GoToRecord(table->RecordBufferRecNo());
    search->SetIndexName("TAG1");
    search->Prior();
    other = search->FieldByName("T_NUMERO")->AsInteger() != ValInt(Code);
  } catch (...) {
    other = false;  // in doubt the pictures stay
  }
  search->SetIndexName(index);
  search->SetFiltered(filtered);
  search->GoToRecord(here);
  return other;
}

// A deleted record's image and documents leave the store.
void deleteRecordFilesOf(TDataSet* ds, const std::string& Code) {
  // For YRICP the files are looked for without the company-only naming; for the other tables only
  // the company's own files are deleted.
  const bool shared = ds && UpperCase(ds->Name().substr(0, 5)) == "YRICP";
  const std::string base = recordStoreBase(ds, Code, !shared);
  const bool server = ClientServerMode;
  ZQ1DeleteFile(base + ".JPG", server);
  ZQ1DeleteFile(base + ".BMP", server);
  forEachRecordDocument(base, server, [&](const std::string& Path, const std::string&) { ZQ1DeleteFile(Path, server); });
}

}  // namespace

bool TZQ7MantBotons::deletionTakesImages(const std::string& Code) {
  TDataSet* ds = DataSet();
  // The second table is opened only for VLTRA, the one case that has to look at a neighbouring
  // record.
  TZQ7Taula* search = isVltra(ds) && dynamic_cast<TZQ7Taula*>(ds) ? OpenSearchTable() : nullptr;
  return deletionTakesImagesOf(ds, search, Code);
}

void TZQ7MantBotons::deleteRecordFiles(const std::string& Code) { deleteRecordFilesOf(DataSet(), Code); }

void TZQ7MantBotons::UpdateAttachmentMark() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || !ImagesAllowed || !ImagesEnabled() || ds->FieldCount() == 0) return;
  const std::string code = ds->Fields()[0]->AsString();
  const bool server = ClientServerMode;
  // Attachments under either naming set the mark. An empty code is not searched, since its mask
  // would not belong to any record.
  const bool any = !Trim(code).empty() && (anyFileMatching(RecordStoreBase(code, true) + "$$*.*", server) ||
                                           anyFileMatching(RecordStoreBase(code, false) + "$$*.*", server));
  ImagesButton->SetTresPuntsSotaCaptionLlGran(any);
}

void TZQ7MantBotons::DeleteRecordImage() {
  try {
    TDataSet* ds = DataSet();
    TField* field = ds ? RecordImageField(*ds) : nullptr;
    if (!field || Trim(field->AsString()).empty()) return;
    if (ShowMessageByNumber(231, dkInformation, dbYes | dbNo, 0, 175) != 6) return;
    // Kept before the write, because posting can show the record again without an image and empty
    // CurrentImageBase. The files are deleted only once the field has been cleared and posted, so
    // a refused write leaves the record with its picture.
    const std::string base = CurrentImageBase;
    if (!WriteFieldAndPost(*ds, [&] { field->SetAsString(""); })) return;
    if (!base.empty()) {
      ZQ1DeleteFile(base + ".BMP", ClientServerMode);
      ZQ1DeleteFile(base + ".JPG", ClientServerMode);
    }
    CurrentImageBase.clear();
  } catch (...) {
    // The image stays on screen; the user may try again.
  }
}

namespace {

// The settings ident of a data set's default values.
std::string defaultValuesIdent(TDataSet& DataSet) { return "VPREDEF_" + DataSet.Name().substr(0, 5); }

bool mayBeNullKind(uint8_t Kind) {
  const auto k = static_cast<TZQ7TipusEdit>(Kind);
  return k == tNumeric_o_Null || k == tNumericPositiu_o_Null || k == tNumericFormatat_o_Null ||
         k == tNumericFormatatPositiu_o_Null || k == tMoneda_o_Null || k == tMonedaPositiu_o_Null;
}

}  // namespace

void TZQ7MantBotons::SaveDefaultValues() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  // A missing parser is raised as an error before anything is built, so the user is not left
  // believing that the defaults were stored.
  if (!XmlParserAvailable(false)) throw std::runtime_error("No XML parser: the default values are not saved");
  const int n = FileNumberOfName(ds->Name());
  const ZQ7DefFitx* file = n > 0 && n < ZQ7FitxersCount ? &ZQ7GLOB->Fitxers[static_cast<size_t>(n)] : nullptr;
  const int limit = file ? file->CopyFieldLimit : 0;
  const int base = file ? file->BaseFieldCount : 0;
  const std::string ident = defaultValuesIdent(*ds);
  TXMLDocument doc;
  SetXmlDocumentDefaults(doc);
  pugi::xml_node root = doc.Doc().append_child(ident.c_str());
  root.append_child("VERSION").text() = "000001";
  auto save = [&](int i) {
    TField* f = ds->Fields()[i];
    std::string value = f->AsString();
    if (file && file->FieldDefs && i < base) {
      const int j = file->FieldDefs->IndexOf(f->FieldName);
      // An empty field of these kinds is stored as "null_value", which keeps it apart from a zero
      // when the defaults are read.
      if (j >= 0 && mayBeNullKind(file->FieldDefs->GetItem(j).EditType) && ds->FieldTextIsEmpty(f)) value = "null_value";
    }
    pugi::xml_node campo = root.append_child("CAMPO");
    campo.append_child("NOMBRE").text() = f->FieldName.c_str();
    campo.append_child("VALOR").text() = value.c_str();
  };
  // As in a copy, a limit splits the fields: with limit 10, 30 base fields and 50 in all, 0 to 9
  // and 30 to 49 are considered. Unlike a copy, field 0 is not left out by its position.
  const int count = limit > 0 ? std::min(limit, ds->FieldCount()) : ds->FieldCount();
  for (int i = 0; i < count; ++i) {
    const std::string name = ds->Fields()[i]->FieldName;
    const auto& names = LlistaCampsDefecte;
    // A name listed with '*' in front is never saved by this loop. A name listed plainly is paired
    // with the value at the same place in LlistaValorsDefecte, and is saved only if that value is
    // not blank and the record's value differs from it.
    if (std::find(names.begin(), names.end(), "*" + name) != names.end()) continue;
    const auto at = std::find(names.begin(), names.end(), name);
    if (at != names.end()) {
      const size_t k = static_cast<size_t>(at - names.begin());
      const std::string fixed = k < LlistaValorsDefecte.size() ? LlistaValorsDefecte[k] : std::string();
      if (Trim(fixed).empty() || ds->Fields()[i]->AsString() == fixed) continue;
    }
    save(i);
  }
  // The added fields are saved without consulting the lists. Without a limit the loop above has
  // already gone through all the fields.
  if (limit > 0)
    for (int i = std::max(base, 0); i < ds->FieldCount(); ++i) save(i);
  SaveXmlSetting(ident, doc);
}

void TZQ7MantBotons::DeleteDefaultValues() {
  if (TDataSet* ds = DataSet()) DeleteXmlSetting(defaultValuesIdent(*ds));
}

void InstallLookupRecordDeletion() {
  LookupRecordDeletion = [](TZQ7Taula& Table, TZQ7Taula& Search, const std::function<bool()>& Delete) {
    // The code, and whether the images go, are found out while the record still exists. The files
    // are removed only after Delete reports success, in the same order as in DeleteClick.
    const std::string code = Table.FieldCount() > 0 ? Table.Fields()[0]->AsString() : std::string();
    const bool imagesGo = deletionTakesImagesOf(&Table, &Search, code);
    if (!Delete()) return false;
    if (imagesGo && CompanyShowsImages()) deleteRecordFilesOf(&Table, code);
    return true;
  };
}

void InstallMaintenanceTableControl() {
  InstallLookupRecordDeletion();
  // The table-control component opens and closes the bars' search tables and
  // the grids' searches with the window's tables.
  TableControlServices.OpenBarSearch = [](TComponent* c) {
    auto* bar = dynamic_cast<TZQ7MantBotons*>(c);
    if (bar) bar->OpenSearchTable();
    // The result tells the caller whether the component was a bar at all, so that other components
    // can be handled elsewhere. The two hooks below answer in the same way.
    return bar != nullptr;
  };
  TableControlServices.CloseBarSearch = [](TComponent* c) {
    auto* bar = dynamic_cast<TZQ7MantBotons*>(c);
    if (bar) bar->CloseSearchTable();
    return bar != nullptr;
  };
  TableControlServices.CloseGridSearch = [](TComponent* c) {
    auto* grid = dynamic_cast<TZQ7DBGrid*>(c);
    if (grid) grid->CloseSearch();
    return grid != nullptr;
  };
}
