// extrafields/ExtraFieldPages.cpp
#include "extrafields/windows/ExtraFieldPages.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>

#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QWidget>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The settings table that SetUpExtraFieldPages opens to look for a stored layout.
constexpr int kSettingsFile = 20;
// A value list is a flat string in which each value ends with this mark and its text ends with
// kItemMark. Both fill routines and ExtraFieldValueAllowed split it by the same two marks, so a
// change here must suit the lists already stored.
constexpr char kValueMark = '\x01';
constexpr char kItemMark = '\x02';

// File number 0, negative numbers and numbers from ZQ7FitxersCount upwards give null, so callers
// test the pointer instead of the number. The result points into the global table and must not be
// deleted.
const ZQ7DefFitx* entryOf(int FileNumber) {
  if (FileNumber <= 0 || FileNumber >= ZQ7FitxersCount) return nullptr;
  return &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
}

// The fixed 17 pixels serve when there is no QApplication, and so no style to ask.
int scrollBarWidth() { return qApp ? qApp->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 17; }

// The observations memo of a file: OBSERVACIO or OBSERVAC (LUMERA's YRICP:
// OBSERVACIO and SEGUIMIENT).
bool observationsField(const std::string& Field, const std::string& FileName) {
  // Trimmed and put in upper case first, so padding and letter case in the field name do not
  // matter.
  const std::string n = UpperCase(Trim(Field));
  // rfind with position 0 is a prefix test: every file whose name starts with YRICP takes this
  // branch, where OBSERVAC is not accepted.
  if (ZQ7GLOB->ProgramName == "LUMERA" && UpperCase(FileName).rfind("YRICP", 0) == 0)
    return n == "OBSERVACIO" || n == "SEGUIMIENT";
  return n == "OBSERVACIO" || n == "OBSERVAC";
}

// An empty FieldFontName leaves the control with the font it has. Call this before reading a size
// hint, because the hint follows from the font.
void setFieldFont(TControl* Control) {
  if (ZQ7GLOB->FieldFontName.empty()) return;
  TFont f = Control->Font();
  f.Name = ZQ7GLOB->FieldFontName;
  f.Size = ZQ7GLOB->FieldFontSize;
  Control->SetFont(f);
}

// The width is an estimate of 8 pixels per byte plus 4, not a measured one: a four-letter text
// gives 36, and an empty one gets the minimum of 8. The label belongs to the box's owner but sits
// in the box, and it is returned so that the caller can link it to a control.
TLabel* newLabel(TScrollBox* Box, int X, int Y, const std::string& Text) {
  auto* l = new TLabel(Box->Owner());
  l->SetParent(Box);
  l->SetCaption(Text);
  l->SetBounds(X, Y, std::max(8, static_cast<int>(Text.size()) * 8 + 4), 17);
  return l;
}

// Memos do not count here, which is what keeps them from becoming First or Last in
// ArrangeExtraFieldTabOrder.
bool isEditLike(const TControl* c) {
  return dynamic_cast<const TZQ7Edit*>(c) || dynamic_cast<const TZQ7ComboBox*>(c);
}

}  // namespace

std::vector<TAddedField> AddedFieldsOfFile(int FileNumber) {
  std::vector<TAddedField> out;
  const ZQ7DefFitx* e = entryOf(FileNumber);
  // A negative BaseFieldCount gives no added fields, and it would also be an invalid start for the
  // loop below.
  if (!e || !e->FieldDefs || e->BaseFieldCount < 0) return out;
  // The file's own fields come first, so the added ones start at index BaseFieldCount: with 12 own
  // fields out of 15, items 12, 13 and 14 are returned.
  for (int i = e->BaseFieldCount; i < e->FieldDefs->Count(); ++i) {
    const TCampoDef& d = e->FieldDefs->GetItem(i);
    // Any edit type other than the three named here is reported as 'N'.
    const char type = d.EditType == ttMemo ? 'M' : d.EditType == tData ? 'F' : d.EditType == tCaracter ? 'A' : 'N';
    out.push_back({d.Name, type, d.Size, d.Decimals});
  }
  return out;
}

// Kind, Size and Decimals are written only when the field is found, so callers set them
// beforehand. Kind is the raw edit type, which the callers cast to TZQ7TipusEdit, and not the
// letter that AddedFieldsOfFile gives.
bool FindAddedField(int FileNumber, const std::string& Name, int& Kind, int& Size, int& Decimals) {
  const ZQ7DefFitx* e = entryOf(FileNumber);
  if (!e || !e->FieldDefs || e->BaseFieldCount < 0) return false;
  for (int i = e->BaseFieldCount; i < e->FieldDefs->Count(); ++i) {
    const TCampoDef& d = e->FieldDefs->GetItem(i);
    if (d.Name != Name) continue;
    Kind = d.EditType;
    Size = d.Size;
    Decimals = d.Decimals;
    return true;
  }
  return false;
}

// FileName is kept: SetUpExtraFieldPages clears a second time after setting it and still needs it
// afterwards.
void ClearExtraFieldDefinition(TOldExtraDefinition& Definition) { Definition.Pages.clear(); }

void CreateDefaultExtraFieldPages(TOldExtraDefinition& Definition) {
  // Without a loaded language the pages are still made, with empty captions.
  const std::string caption = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(222) : std::string();
  // Pages are appended, so the definition must be cleared first or the three come after the old
  // ones.
  for (int i = 0; i < 3; ++i) Definition.Pages.push_back({caption, {}});
}

// Tries the stored layout first and builds the default one when that fails. Found tells which of
// the two Definition holds: false still leaves a usable definition with default pages.
void SetUpExtraFieldPages(int FileNumber, const TComponent* Window, TOldExtraDefinition& Definition, bool& Found) {
  Found = false;
  const ZQ7DefFitx* e = entryOf(FileNumber);
  const std::vector<TAddedField> added = AddedFieldsOfFile(FileNumber);
  const std::string name = e ? e->Name : std::string();
  // The observations memo gets a page of its own on a large screen.
  const TZQ7Monitor m = ProgramMonitor();
  const bool large = m.Width >= 1024 && m.Height > MonitorStandardWidth();
  // Only the last added field is looked at: a memo with an observations name further up the list
  // does not set memoPage.
  bool memoPage = large && !added.empty() && added.back().Type == 'M' && observationsField(added.back().Name, name);
  // For these two files a memo as the last added field is enough, whatever its name.
  if (!memoPage && (name == "BXASC" || name == "YRASC")) memoPage = large && !added.empty() && added.back().Type == 'M';
  ClearExtraFieldDefinition(Definition);
  Definition.FileName = name;
  if (XmlParserAvailable(false) && !name.empty()) {
    // The table has no owner component, so the unique_ptr frees it on every way out of this block.
    std::unique_ptr<TZQ7Taula> owner(new TZQ7Taula(nullptr));
    TZQ7Taula* config = owner.get();
    try {
      OpenTableByNumber(config, kSettingsFile);
      Found = LoadExtraFieldDefinition(*config, "C_EXTRA_" + name, added, Definition);
    } catch (const std::exception&) {
      Found = false;  // a settings table that cannot be read holds no layout
    }
    try {
      // Runs after a failed open or load as well. It has its own try block so that an error while
      // closing can neither leave this function nor change Found.
      CloseTableVar(config);
    } catch (...) {
    }
  }
  // A stored layout is taken as it is: the removal of the observations memo below applies to the
  // default layout only.
  if (Found) return;
  // Drops whatever pages a failed load has left behind, which would otherwise stand before the
  // three default ones.
  ClearExtraFieldDefinition(Definition);
  CreateDefaultExtraFieldPages(Definition);
  BuildDefaultExtraFieldLayout(added, Definition);
  if (!memoPage) return;
  // The observations memo shows elsewhere: the first one from the end goes.
  const std::string owner = Window ? UpperCase(Window->Name()) : std::string();
  // In these two windows the memo is removed whatever its field name, in line with the looser test
  // for BXASC and YRASC above.
  const bool anyMemo = owner == "BXASMFF" || owner == "YRASMFF";
  for (auto& p : Definition.Pages)
    for (auto i = p.Items.rbegin(); i != p.Items.rend(); ++i)
      if (i->Kind == TExtraItemKind::Memo && (anyMemo || observationsField(i->Field, name))) {
        // A reverse iterator's base() points one element past the one it stands for, so it is
        // advanced by one to reach the memo itself. The erase invalidates the iterators, hence the
        // immediate return, and at most one memo goes.
        p.Items.erase(std::next(i).base());
        return;
      }
}

// Reads the list one character at a time and collects text until a mark says what it was. With A,
// mark 1, Alpha, mark 2, B, mark 1, mark 2, the item A/Alpha is added and B is dropped for its
// empty text. Characters after the last item mark are ignored.
void FillComboFromValueList(TZQ7ComboBox* Box, const std::string& List) {
  auto* data = dynamic_cast<TZQ7DCombo*>(Box);
  std::string gathered;
  size_t longest = 0;
  std::vector<std::string> values, texts;
  // A value and its text go in together: a value whose text is empty is left
  // out, or every later item would store the value of the one before it.
  std::optional<std::string> value;
  for (char c : List) {
    if (c == kValueMark) {
      // Held back until the text is known. Trailing blanks are cut from the value but not from the
      // text.
      value = TrimRight(gathered);
      gathered.clear();
    } else if (c == kItemMark) {
      if (!gathered.empty()) {
        if (value) values.push_back(*value);
        texts.push_back(gathered);
        longest = std::max(longest, gathered.size());
      }
      value.reset();
      gathered.clear();
    } else {
      gathered += c;
    }
  }
  if (data) {
    // Values and texts are matched by position, and the values are appended to what is there, so
    // the combo box should be empty when it is passed in.
    data->ItemsFitxer.insert(data->ItemsFitxer.end(), values.begin(), values.end());
    data->SetItems(texts);
  } else {
    for (const std::string& v : values) Box->AddStoredValue(v);
    for (const std::string& t : texts) Box->AddItem(t);
  }
  // Eight pixels per byte of the longest text, plus 10 and the width of a scroll bar: a longest
  // text of 5 gives 50 plus the scroll bar. CreateExtraFieldControls reads this width back when it
  // places the box.
  Box->SetWidth(scrollBarWidth() + static_cast<int>(longest) * 8 + 10);
}

// Empties the box, makes one control per item in page order, then corrects memo widths and
// stacking once all of them exist. The old controls must go first, because the new plain ones take
// the same names under the same owner.
void CreateExtraFieldControls(TScrollBox* Box, const TOldExtraPage& Page, const TOldExtraDefinition& Definition,
                              TDataSource* Source) {
  // If the name leads to no valid file number, FindAddedField fails for each field: labels and
  // frames still appear, but no editors or memos.
  const int file = FileNumberOfName(Definition.FileName);
  TComponent* owner = Box->Owner();
  while (Box->ControlCount() > 0) delete Box->Controls(Box->ControlCount() - 1);
  const std::string product = ZQ7GLOB->ProgramName;
  // Plain controls are not bound to the data source even when one is given. They are reached by
  // name, so each gets its name from plainName.
  const bool plain = !Source || file == 17 || (Definition.FileName == "BXASC" && product == "BRISEL") ||
                     (Definition.FileName == "YRASC" && product == "LUMERA") || Definition.FileName == "WBCRM";
  const auto plainName = [](const std::string& Field) { return "CAMP_AFEGIT_" + Field; };
  bool below = false;
  bool lastMemoFree = false;
  auto attachLabel = [&](const TOldExtraItem& item, TWinControl* control) {
    // -999 in either coordinate means that the item has no label of its own.
    if (item.LabelX == -999 || item.LabelY == -999 || item.LabelText.empty()) return;
    newLabel(Box, item.LabelX, item.LabelY, item.LabelText)->FocusControl = control;
  };
  for (const TOldExtraItem& item : Page.Items) {
    TControl* made = nullptr;
    switch (item.Kind) {
    case TExtraItemKind::Label:
      made = newLabel(Box, item.X, item.Y, item.Text);
      break;
    case TExtraItemKind::Edit: {
      int kind = 0, size = 0, decimals = 0;
      // This leaves the switch with made still null, so an unknown field gets neither a control
      // nor its label.
      if (!FindAddedField(file, item.Field, kind, size, decimals)) break;
      TWinControl* control = nullptr;
      if (Trim(item.Values).empty()) {
        TZQ7Edit* edit = nullptr;
        if (!plain) {
          auto* d = new TZQ7DEdit(owner);
          d->SetParent(Box);
          d->SetDataSource(Source);
          // Unlike the plain editor below, the bound one gets no kind, length or decimals here,
          // only the name of its field.
          d->SetDataField(item.Field);
          edit = d;
        } else {
          edit = new TZQ7Edit(owner);
          edit->SetName(plainName(item.Field));
          edit->SetParent(Box);
          edit->SetEditTipus(static_cast<TZQ7TipusEdit>(kind));
          edit->SetMaxLength(size);
          edit->SetDecimals(decimals);
        }
        setFieldFont(edit);
        // Read after setFieldFont, so that the height suits the field font.
        const int height = edit->Handle()->sizeHint().height();
        // Room for 8 pixels per character plus 7: a field of size 10 becomes 87 pixels wide.
        edit->SetBounds(item.X, item.Y, size * 8 + 7, height - 2);
        control = edit;
      } else {
        TZQ7ComboBox* combo = nullptr;
        if (!plain) {
          auto* d = new TZQ7DCombo(owner);
          d->SetParent(Box);
          // The list is filled before the field is bound, so the items are there once the combo
          // box has a field to show.
          FillComboFromValueList(d, item.Values);
          d->SetDataSource(Source);
          d->SetDataField(item.Field);
          combo = d;
        } else {
          // The window reads and sets its value through the stored values.
          combo = new TZQ7ComboBox(owner);
          combo->SetName(plainName(item.Field));
          combo->SetParent(Box);
          FillComboFromValueList(combo, item.Values);
        }
        // Keeps the width that FillComboFromValueList has just set and changes only the position.
        combo->SetBounds(item.X, item.Y, combo->Width(), combo->Height());
        control = combo;
      }
      attachLabel(item, control);
      made = control;
      break;
    }
    case TExtraItemKind::Memo: {
      int kind = 0, size = 0, decimals = 0;
      if (!FindAddedField(file, item.Field, kind, size, decimals)) break;
      TZQ7Memo* memo = nullptr;
      if (plain) {
        memo = new TZQ7Memo(owner);
        memo->SetName(plainName(item.Field));
      } else {
        auto* d = new TZQ7DMemo(owner);
        d->SetDataSource(Source);
        d->SetDataField(item.Field);
        memo = d;
      }
      setFieldFont(memo);
      memo->SetParent(Box);
      memo->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      // A memo that starts below the visible part of the box can be seen only by scrolling, so its
      // automatic size is worked out differently.
      const bool low = item.Y > Box->Height();
      int width = item.Width;
      // A width of 0 means up to the right edge: in a box 600 wide, a memo at X 10 gets 573, less
      // a scroll bar if it lies low.
      if (width == 0) width = Box->Width() - item.X - 17 - (low ? scrollBarWidth() : 0);
      int height = item.Height;
      // A height of 0 means down to the bottom: in a box 300 high, a memo at Y 40 gets 248. A low
      // one at Y 350 would come out negative that way, so it gets nearly a full box height, 288.
      if (height == 0) height = low ? Box->Height() - 12 : Box->Height() - 12 - item.Y;
      memo->SetBounds(item.X, item.Y, width, height);
      lastMemoFree = item.Width == 0;
      attachLabel(item, memo);
      made = memo;
      break;
    }
    case TExtraItemKind::Frame: {
      auto* frame = new TZQ7Marc(owner);
      frame->SetParent(Box);
      frame->SetBounds(item.X, item.Y, item.Width, item.Height);
      frame->SetCaption(item.Text);
      made = frame;
      break;
    }
    }
    if (made && made->Top() > Box->Height()) below = true;
  }
  // Controls below the box bring its scroll bar: free-width memos make room for it.
  if (below && lastMemoFree)
    for (const TOldExtraItem& item : Page.Items) {
      if (item.Kind != TExtraItemKind::Memo || item.Width != 0) continue;
      for (int i = 0; i < Box->ControlCount(); ++i) {
        auto* memo = dynamic_cast<TZQ7DMemo*>(Box->Controls(i));
        // A bound memo is a TZQ7Memo too, so this pointer is set for both sorts and is the one
        // resized. Bound memos are recognised by their data field, since they were given no name,
        // and plain ones by name.
        auto* named = dynamic_cast<TZQ7Memo*>(Box->Controls(i));
        if ((memo && memo->DataField() == item.Field) ||
            (!memo && named && named->Name() == plainName(item.Field)))
          named->SetWidth(named->Width() - scrollBarWidth());
      }
    }
  // Frames go to the back: the fields stay in front of them.
  for (int i = 0; i < Box->ControlCount(); ++i)
    if (auto* frame = dynamic_cast<TZQ7Marc*>(Box->Controls(i))) frame->Handle()->lower();
}

// ---- the designer's copies ---------------------------------------------------------

tCExtraMarc::tCExtraMarc(TComponent* Owner) : TCustomControl(Owner) {
  // A starting size only: the designer sets the real bounds from the item afterwards. The two
  // widget settings below keep Qt from filling the background, which would hide the fields the
  // frame surrounds.
  SetBounds(0, 0, 65, 65);
  TabStop = false;
  Handle()->setAttribute(Qt::WA_NoSystemBackground);
  Handle()->setAutoFillBackground(false);
}

void tCExtraMarc::SetCaption(const std::string& Text) {
  caption_ = Text;
  // Paint draws the caption from caption_, so a new text shows only after a repaint.
  Invalidate();
}

void tCExtraMarc::Paint() {
  TCanvas& c = *Canvas();
  TFont f = Font();
  f.Color = FrameColour;
  f.Style |= fsBold;
  c.Font = f;
  // The outline starts at half the height of a text line, so the caption sits across the top edge:
  // with a height of 16 the edge runs at 8.
  const int h = c.TextHeight("0"), top = h / 2;
  QPainter* p = c.Painter();
  const bool rounded = VisualStylesActive;
  p->setRenderHint(QPainter::Antialiasing, rounded);
  p->setBrush(Qt::NoBrush);
  // Right and bottom are exclusive: a width of 100 puts the right edge on pixel 99. The rounded
  // form is shifted by half a pixel so that the antialiased 1-pixel pen falls on whole pixels
  // instead of blurring over two.
  auto frame = [&](int l, int t, int r, int b, TColor col) {
    p->setPen(QPen(ToQColor(col), 1));
    if (rounded) p->drawRoundedRect(QRectF(l + 0.5, t + 0.5, r - l - 1, b - t - 1), 3, 3);
    else p->drawRect(QRect(l, t, r - l - 1, b - t - 1));
  };
  // The order of the three outlines makes the engraved look. The last one covers the right and
  // bottom edges of the second, so the highlight stays visible only outside on the right and
  // bottom and inside on the left and top.
  frame(0, top, Width(), Height(), HighlightColour);
  frame(1, top + 1, Width() - 1, Height() - 1, HighlightColour);
  frame(0, top, Width() - 1, Height() - 1, FrameColour);
  if (caption_.empty()) return;
  const std::string text = " " + caption_ + " ";
  c.Brush.Color = Color();
  // Fills the strip behind the caption with the control's own colour, which breaks the outline
  // there. The blanks around the text leave a small gap on both sides.
  c.FillRect(Rect(12, 0, 12 + c.TextWidth(text), h));
  c.TextOut(12, 0, text);
}

tcExtraComboBox::tcExtraComboBox(TComponent* Owner) : TZQ7Edit(Owner) {}

// Splits by the same marks as the combo box version but keeps the result in the box's own Values
// and Texts. The width formula is the same too, so the design copy is as wide as the running
// control. It appends, so it expects a newly made box.
void FillComboFromValueList(tcExtraComboBox* Box, const std::string& List) {
  std::string gathered;
  size_t longest = 0;
  for (char c : List) {
    if (c == kValueMark) {
      Box->Values.push_back(gathered);
      gathered.clear();
    } else if (c == kItemMark) {
      if (!gathered.empty()) {
        Box->Texts.push_back(gathered);
        longest = std::max(longest, gathered.size());
      }
      gathered.clear();
    } else {
      gathered += c;
    }
  }
  Box->SetWidth(scrollBarWidth() + static_cast<int>(longest) * 8 + 10);
}

// Follows the steps and size rules of CreateExtraFieldControls, so a page looks the same in the
// designer as at run time. A change of geometry in one belongs in the other as well.
std::vector<TExtraItemControls> CreateExtraFieldDesignControls(TScrollBox* Box, TOldExtraPage& Page,
                                                               const TOldExtraDefinition& Definition) {
  const int file = FileNumberOfName(Definition.FileName);
  const ZQ7DefFitx* entry = entryOf(file);
  TComponent* owner = Box->Owner();
  while (Box->ControlCount() > 0) delete Box->Controls(Box->ControlCount() - 1);
  // One entry per item, at the same index, so entries of items without a control stay in the
  // result as null pointers.
  std::vector<TExtraItemControls> made(Page.Items.size());
  const TColor fixedBack = static_cast<TColor>(ZQ7GLOB->FieldBackColour);
  // A layout that shows a field twice names only its first copy.
  const auto named = [&](TControl* Control, const std::string& Field) {
    // Component names must be unique within an owner, so the name is looked up before it is given.
    const std::string n = "CAMP_AFEGIT_" + Field;
    if (!owner || !owner->FindComponent(n)) Control->SetName(n);
  };
  auto staticText = [&](int X, int Y, const std::string& Text) {
    auto* t = new TStaticText(owner);
    t->SetParent(Box);
    t->SetCaption(Text);
    t->SetBounds(X, Y, std::max(8, static_cast<int>(Text.size()) * 8 + 4), 17);
    t->SetCursor(crHandPoint);
    // Lowered at once so that a text overlapping a field does not cover it.
    t->Handle()->lower();
    return t;
  };
  auto fieldLabel = [&](const TOldExtraItem& item, TWinControl* control) -> TControl* {
    if (item.LabelX == -999 || item.LabelY == -999 || item.LabelText.empty()) return nullptr;
    TStaticText* t = staticText(item.LabelX, item.LabelY, item.LabelText);
    t->FocusControl = control;
    return t;
  };
  bool below = false, lastMemoFree = false;
  for (size_t k = 0; k < Page.Items.size(); ++k) {
    TOldExtraItem& item = Page.Items[k];
    TExtraItemControls& out = made[k];
    int kind = 0, size = 0, decimals = 0;
    const bool field = item.Kind == TExtraItemKind::Edit || item.Kind == TExtraItemKind::Memo;
    // The only place where the page itself is changed. HasControl is set again for every other
    // item, so a mark left by an earlier call does not last.
    if (field && !FindAddedField(file, item.Field, kind, size, decimals)) {
      item.HasControl = false;
      continue;
    }
    item.HasControl = true;
    switch (item.Kind) {
    case TExtraItemKind::Label:
      out.Control = staticText(item.X, item.Y, item.Text);
      break;
    case TExtraItemKind::Edit: {
      TZQ7Edit* edit;
      if (Trim(item.Values).empty()) {
        edit = new TZQ7Edit(owner);
        named(edit, item.Field);
        edit->SetParent(Box);
        setFieldFont(edit);
        edit->SetEditTipus(static_cast<TZQ7TipusEdit>(kind));
        edit->SetMaxLength(size);
        edit->SetDecimals(decimals);
        const int height = edit->Handle()->sizeHint().height();
        edit->SetBounds(item.X, item.Y, size * 8 + 7, height - 2);
      } else {
        auto* combo = new tcExtraComboBox(owner);
        named(combo, item.Field);
        combo->SetParent(Box);
        setFieldFont(combo);
        combo->SetTipusBoto(TbDropDown);
        // The static type tcExtraComboBox picks the overload that fills Values and Texts.
        FillComboFromValueList(combo, item.Values);
        combo->SetBounds(item.X, item.Y, combo->Width(), combo->Height());
        edit = combo;
      }
      // A fixed box: nothing is typed into a design copy.
      edit->NoCaret = true;
      edit->UseOwnColor = true;
      edit->OwnColor = fixedBack;
      edit->SetReadOnly(true);
      edit->SetCursor(crHandPoint);
      out.Control = edit;
      out.Label = fieldLabel(item, edit);
      break;
    }
    case TExtraItemKind::Memo: {
      auto* memo = new TZQ7Memo(owner);
      named(memo, item.Field);
      memo->UseOwnColor = true;
      memo->OwnColor = fixedBack;
      memo->NoCaret = true;
      setFieldFont(memo);
      memo->SetParent(Box);
      memo->Editor()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      memo->Editor()->setReadOnly(true);
      memo->SetCursor(crHandPoint);
      const bool low = item.Y > Box->Height();
      // The same automatic sizes as at run time, where 0 means fill the box. Item.Width and
      // item.Height stay 0, so the computed size does not get into the layout.
      const int width = item.Width != 0 ? item.Width : Box->Width() - item.X - 17 - (low ? scrollBarWidth() : 0);
      const int height = item.Height != 0 ? item.Height : low ? Box->Height() - 12 : Box->Height() - 12 - item.Y;
      memo->SetBounds(item.X, item.Y, width, height);
      lastMemoFree = item.Width == 0;
      out.Control = memo;
      out.Label = fieldLabel(item, memo);
      break;
    }
    case TExtraItemKind::Frame: {
      auto* frame = new tCExtraMarc(owner);
      frame->SetParent(Box);
      frame->SetCursor(crHandPoint);
      // The frame lies over the box and would receive the drag in its place, so it answers with
      // the box's own handler.
      frame->OnDragOver = Box->OnDragOver;
      frame->SetBounds(item.X, item.Y, item.Width, item.Height);
      frame->SetCaption(item.Text);
      // Without a file entry the frame keeps the default colours of its class.
      if (entry) {
        frame->FrameColour = static_cast<TColor>(entry->GridColour);
        frame->HighlightColour = static_cast<TColor>(entry->GridFixedColour);
      }
      frame->Handle()->lower();
      out.Control = frame;
      break;
    }
    }
    if (out.Control && out.Control->Top() > Box->Height()) below = true;
  }
  // Controls below the box bring its scroll bar: free-width memos make room for it.
  if (below && lastMemoFree)
    for (size_t k = 0; k < Page.Items.size(); ++k)
      if (Page.Items[k].Kind == TExtraItemKind::Memo && Page.Items[k].Width == 0 && made[k].Control)
        made[k].Control->SetWidth(made[k].Control->Width() - scrollBarWidth());
  // The fields stay in front of frames and labels.
  for (const TExtraItemControls& m : made)
    if (m.Control && (dynamic_cast<TZQ7Edit*>(m.Control) || dynamic_cast<TZQ7Memo*>(m.Control)))
      m.Control->Handle()->raise();
  return made;
}

// Goes through the controls in container order and gives each caption its first letter still free.
// With Name and then Number, Name takes N and Number gets its mark before the u. Controls other
// than labels and frames are passed over.
void AssignLabelAccelerators(TWinControl* Container) {
  if (!Container) return;
  std::set<char> used;
  const auto upper = [](char c) { return static_cast<char>(AnsiUpperCase(std::string(1, c))[0]); };
  for (int i = 0; i < Container->ControlCount(); ++i) {
    TControl* c = Container->Controls(i);
    auto* label = dynamic_cast<TLabel*>(c);
    auto* frame = dynamic_cast<TZQ7Marc*>(c);
    if (!label && !frame) continue;
    std::string text = label ? label->Caption() : frame->Caption();
    const size_t amp = text.find('&');
    if (amp != std::string::npos) {
      // Captions that already have a mark keep it, and their letter counts as used. For a mark at
      // the very end a blank is recorded, which is harmless because blanks are never chosen.
      used.insert(amp + 1 < text.size() ? upper(text[amp + 1]) : ' ');
      continue;
    }
    for (size_t k = 0; k < text.size(); ++k) {
      const char u = upper(text[k]);
      // When every character is a blank, an underscore or already used, the loop ends without a
      // mark and the caption stays as it was.
      if (u == ' ' || u == '_' || used.count(u)) continue;
      text.insert(k, 1, '&');
      used.insert(u);
      break;
    }
    if (label)
      label->SetCaption(text);
    else
      frame->SetCaption(text);
  }
}

// Sorts the controls by position, pulls the fields of each frame together behind it, then numbers
// the result. Frames steer the order but get no tab number themselves.
void ArrangeExtraFieldTabOrder(TWinControl* Container, TWinControl*& First, TWinControl*& Last) {
  First = nullptr;
  Last = nullptr;
  if (!Container) return;
  // A frame counts as 9 pixels lower than its top: with Top 100 it sorts as row 109, so a field at
  // 105 comes before it and one at 112 after it.
  const auto row = [](const TControl* c) { return c->Top() + (dynamic_cast<const TZQ7Marc*>(c) ? 9 : 0); };
  const auto before = [&](const TControl* a, const TControl* b) {
    return row(a) != row(b) ? row(a) < row(b) : a->Left() < b->Left();
  };
  std::vector<TControl*> pending;
  for (int i = 0; i < Container->ControlCount(); ++i) {
    TControl* c = Container->Controls(i);
    const bool frame = dynamic_cast<TZQ7Marc*>(c) != nullptr;
    // Frames are kept in any case, since they are needed for grouping. Everything else that passes
    // is a TWinControl, which the static casts below rely on.
    if (!frame && (!dynamic_cast<TWinControl*>(c) || !static_cast<TWinControl*>(c)->InTabOrder())) continue;
    pending.push_back(c);
  }
  std::stable_sort(pending.begin(), pending.end(), before);
  std::vector<TWinControl*> ordered;
  const auto intersects = [](const TControl* a, const TControl* b) {
    return a->Left() < b->Left() + b->Width() && b->Left() < a->Left() + a->Width() &&
           a->Top() < b->Top() + b->Height() && b->Top() < a->Top() + a->Height();
  };
  while (!pending.empty()) {
    TControl* c = pending.front();
    pending.erase(pending.begin());
    auto* frame = dynamic_cast<TZQ7Marc*>(c);
    if (!frame) {
      ordered.push_back(static_cast<TWinControl*>(c));
      continue;
    }
    std::vector<TControl*> inside;
    for (auto it = pending.begin(); it != pending.end();) {
      // Touching the frame's area is enough, a field need not lie wholly inside. Only controls
      // still waiting are looked at, and taking them out of pending means that a field under two
      // overlapping frames goes with the first.
      if (!dynamic_cast<TZQ7Marc*>(*it) && intersects(*it, frame)) {
        inside.push_back(*it);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    std::stable_sort(inside.begin(), inside.end(), before);
    for (TControl* k : inside) ordered.push_back(static_cast<TWinControl*>(k));
    // The frame leads to its first field in tab order. An empty frame keeps the focus control it
    // had.
    if (!inside.empty()) frame->SetFocusControl(static_cast<TWinControl*>(inside.front()));
  }
  int order = 0;
  for (TWinControl* c : ordered) c->SetTabOrder(order++);
  for (TWinControl* c : ordered)
    if (isEditLike(c)) {
      First = c;
      break;
    }
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (dynamic_cast<TZQ7Memo*>(*it)) break;
    if (isEditLike(*it)) {
      Last = *it;
      break;
    }
  }
  // Either pointer may be null and both may be the same control; the cast turns null into null,
  // and setting the flag twice changes nothing.
  for (TWinControl* c : {First, Last})
    if (auto* e = dynamic_cast<TZQ7Edit*>(c)) e->ManualIntroRetro = true;
}

// Only what stands before a value mark is compared. With A/Alpha and B/Beta in the list, B is
// accepted and Alpha is not, because the item mark discards the collected text.
bool ExtraFieldValueAllowed(const TOldExtraDefinition& Definition, const std::string& FieldName,
                            const std::string& Value) {
  for (const auto& p : Definition.Pages)
    for (const auto& i : p.Items) {
      if (i.Kind != TExtraItemKind::Edit || i.Field != FieldName || Trim(i.Values).empty()) continue;
      std::string gathered;
      for (char c : i.Values) {
        if (c == kValueMark) {
          if (gathered == Value) return true;
          gathered.clear();
        } else if (c == kItemMark) {
          gathered.clear();
        } else {
          gathered += c;
        }
      }
      // The first editor with a list has the last word: later editors of the same field are not
      // asked.
      return false;
    }
  return true;
}
