/*
 * Holds several small parts used around the maintenance windows. The host form moves through its
 * fields with the keyboard, and NavigationArmed decides whether Enter steps to the next field or
 * jumps to OK. The rounded panel paints its frame from a computed list of pixels. The image zoom
 * copies a picture to a local temporary file, scales it and shows it on a modal black form. The
 * last functions tell which memo fields are a file's observations, by field name, file name and
 * program name.
 */
#include "maintenance/windows/ZQ7MANTA.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Moving the focus is best effort: a null control or one that cannot take the focus is passed
// over, and an exception from SetFocus is swallowed so that the key or click handler around it
// still finishes.
void focusIfCan(TWinControl* Control) {
  try {
    if (Control && Control->CanFocus()) Control->SetFocus();
  } catch (...) {
  }
}

bool isButton(TWinControl* C) { return dynamic_cast<TZQ7BotoBase*>(C) != nullptr; }

}  // namespace

// ---- host form ------------------------------------------------------------------

TZQ7MANTAF::TZQ7MANTAF(TComponent* Owner) : TForm(Owner) {
  SetName("ZQ7MANTAF");
  Tag = 222;
  BorderStyle = bsSingle;
  SetBounds(0, 0, 524, 166);
  // The form's KeyDown must see Enter, Escape and Backspace before the focused field does.
  KeyPreview = true;
  TFont f = Font();
  f.Name = "KorvanaPR9";
  SetFont(f);
  Requadre = new TZQ7Bevel(this);
  Requadre->SetName("Requadre");
  Requadre->SetParent(this);
  Requadre->SetBounds(4, 3, 516, 125);
  Titol = new TLabel(this);
  Titol->SetName("Titol");
  Titol->SetParent(this);
  Titol->Tag = 222;
  Titol->Alignment = taCenter;
  Titol->SetBounds(14, 21, 498, 22);
  BotoFIN = new TZQ7BotoFIN(this);
  BotoFIN->SetName("BotoFIN");
  BotoFIN->SetParent(this);
  BotoFIN->Tag = 132;
  BotoFIN->OnClick = [this](TObject*) { BotoFINClick(); };
  BotoINI = new TZQ7BotoINI(this);
  BotoINI->SetName("BotoINI");
  BotoINI->SetParent(this);
  BotoINI->Tag = 164;
  BotoINI->OnClick = [this](TObject*) { BotoINIClick(); };
  BotoF3 = new TZQ7BotoF3(this);
  BotoF3->SetName("BotoF3");
  BotoF3->SetParent(this);
  BotoF3->Tag = 162;
  BotoF3->SetEnabled(false);
  BotoF1 = new TZQ7BotoF1(this);
  BotoF1->SetName("BotoF1");
  BotoF1->SetParent(this);
  BotoF1->Tag = 157;
  BotoSortir = new TZQ7BotoSalir(this);
  BotoSortir->SetName("BotoSortir");
  BotoSortir->SetParent(this);
  BotoSortir->Tag = 166;
  BotoSortir->SetCaption("SAL");
  BotoSortir->Cancel = true;
  BotoSortir->ModalResult = mrCancel;
  BotoSortir->SetTabOrder(0);
  BotoSortir->TabStop = false;
  BotoSortir->OnEnter = [this](TObject*) { BotoAceptarSalirEnter(); };
  BotoAceptar = new TZQ7BotoAceptar(this);
  BotoAceptar->SetName("BotoAceptar");
  BotoAceptar->SetParent(this);
  BotoAceptar->Tag = 100;
  BotoAceptar->SetCaption("OK");
  BotoAceptar->ModalResult = mrOk;
  BotoAceptar->SetTabOrder(1);
  BotoAceptar->OnEnter = [this](TObject*) { BotoAceptarSalirEnter(); };
  // Backspace on OK goes back into the fields. KeyDown leaves this key alone while BotoAceptar has
  // the focus, so the move is made here only. The tab order is read from its end, and the first
  // focusable control that is no button is the last field.
  BotoAceptar->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
    if (Key != VK_BACK) return;
    Key = 0;
    NavigationArmed = true;
    // The last field of the first scroll box, or of the form.
    std::vector<TWinControl*> order;
    GetTabOrderList(order);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if (!isButton(*it) && (*it)->CanFocus() && (*it)->TabStop) {
        focusIfCan(*it);
        break;
      }
  };
  // Places the button row, the frame and the title, so it has to come after all the controls have
  // been created.
  FormResize();
}

TZQ7MANTAF::~TZQ7MANTAF() = default;

void TZQ7MANTAF::EditKeyDown(TObject* Sender, uint16_t& Key, TShiftState) {
  auto* c = dynamic_cast<TWinControl*>(Sender);
  if (Key != VK_RETURN || !c) return;
  focusIfCan(FindNextTabControl(c->Parent(), c, true));
}

// Reaching SAL or OK ends the walk through the fields: with NavigationArmed false, the next Enter
// in a field goes straight to OK.
void TZQ7MANTAF::BotoAceptarSalirEnter() {
  NavigationArmed = false;
  BotoINI->SetEnabled(false);
  BotoFIN->SetEnabled(false);
}

void TZQ7MANTAF::BotoINIClick() {
  NavigationArmed = true;
  std::vector<TWinControl*> order;
  GetTabOrderList(order);
  for (TWinControl* c : order)
    if (!isButton(c) && c->CanFocus() && c->TabStop) {
      focusIfCan(c);
      return;
    }
}

void TZQ7MANTAF::BotoFINClick() { focusIfCan(BotoAceptar); }

// The button row is placed first because the frame is measured from BotoSortir. With that button
// at left 480, top 132 and width 34, the frame ends at 514 (515 with themes) on the right and at
// 129 below.
void TZQ7MANTAF::FormResize() {
  ArrangeButtonRow({BotoSortir, BotoAceptar, BotoFIN, BotoINI, nullptr, BotoF3, BotoF1});
  const int right = BotoSortir->Left() + BotoSortir->Width() + (ThemesEnabled() ? 1 : 0);
  Requadre->SetBounds(Requadre->Left(), Requadre->Top(), right - Requadre->Left(),
                      BotoSortir->Top() - 3 - Requadre->Top());
  Titol->SetWidth(Requadre->Width() - 18);
}

void TZQ7MANTAF::KeyDown(uint16_t& Key, TShiftState Shift) {
  TWinControl* focused = FocusedControl();
  if (Key == VK_ESCAPE) {
    Key = 0;
    BotoSortir->PerformClick();
    return;
  }
  if (Key == VK_RETURN && focused && !isButton(focused)) {
    TWinControl* next = FindNextTabControl(focused->Parent(), focused, true);
    Key = 0;
    // The search for the next control can come round to the start, so a tab order that is not
    // higher than the current one counts as the end of the fields and leads to OK.
    if (!NavigationArmed || !next || next->TabOrder() <= focused->TabOrder()) focusIfCan(BotoAceptar);
    else focusIfCan(next);
    return;
  }
  if (Key == VK_BACK && focused && focused != BotoAceptar && !isButton(focused)) {
    if (auto* e = dynamic_cast<TCustomEdit*>(focused)) {
      // Backspace leaves the field only when the whole text is selected from its start, which an
      // empty field also meets (0 selected of 0). Otherwise it is an ordinary deletion and goes on
      // to the base class.
      const bool all = e->SelLength() == static_cast<int>(e->Text().size());
      if (e->SelStart() != 0 || !all) {
        TForm::KeyDown(Key, Shift);
        return;
      }
      e->SetSelLength(0);
    }
    TWinControl* prev = FindNextTabControl(focused->Parent(), focused, false);
    Key = 0;
    if (prev && prev->TabOrder() < focused->TabOrder()) focusIfCan(prev);
    else focusIfCan(BotoAceptar);
    return;
  }
  TForm::KeyDown(Key, Shift);
}

// ---- rounded panel ----------------------------------------------------------------

TZQ7PanellArrodonit::TZQ7PanellArrodonit(TComponent* Owner) : TPanel(Owner) {
  SetColor(clBtnFace);
  SetBounds(Left(), Top(), 226, 41);
  TabStop = false;
}

// The four outermost corner pixels are left out and one pixel set diagonally inside takes their
// place. For 6 x 5 the shadow pixels are (2,0), (3,0), (0,2), (1,1), (1,3) and the white ones
// (5,2), (2,4), (3,4), (4,1), (4,3).
std::vector<TZQ7PanellArrodonit::Pixel> TZQ7PanellArrodonit::FramePixels(int W, int H) {
  std::vector<Pixel> out;
  for (int x = 2; x < W - 2; ++x) out.push_back({x, 0, true});
  for (int y = 2; y < H - 2; ++y) out.push_back({0, y, true});
  out.push_back({1, 1, true});
  out.push_back({1, H - 2, true});
  for (int y = 2; y < H - 2; ++y) out.push_back({W - 1, y, false});
  for (int x = 2; x < W - 2; ++x) out.push_back({x, H - 1, false});
  out.push_back({W - 2, 1, false});
  out.push_back({W - 2, H - 2, false});
  return out;
}

void TZQ7PanellArrodonit::Paint() {
  if (!ThemesEnabled()) {
    TPanel::Paint();
    return;
  }
  for (const Pixel& p : FramePixels(Width(), Height())) {
    Canvas()->Brush.Color = p.Shadow ? clBtnShadow : clWhite;
    Canvas()->FillRect(TRect{p.X, p.Y, p.X + 1, p.Y + 1});
  }
}

// ---- image zoom --------------------------------------------------------------------

std::string ImageZoomFile(const std::string& Base, bool OnServer) {
  for (const char* ext : {".JPG", ".BMP"})
    if (ZQ1FileExists(Base + ext, OnServer)) return Base + ext;
  return std::string();
}

TZoomPlace ImageZoomPlace(int ScreenW, int ScreenH, int PictureW, int PictureH) {
  // A picture without area gives an empty place and avoids dividing by zero. For a 1920 x 1080
  // screen and an 800 x 600 picture the ratios are 2400 and 1800; the smaller gives 1440 x 1080 at
  // left 240, top 0. The divisions round down, so the result stays within the screen.
  if (PictureW <= 0 || PictureH <= 0) return {0, 0, 0, 0};
  const long long fw = static_cast<long long>(ScreenW) * 1000 / PictureW;
  const long long fh = static_cast<long long>(ScreenH) * 1000 / PictureH;
  const long long f = std::min(fw, fh);
  const int w = static_cast<int>(PictureW * f / 1000);
  const int h = static_cast<int>(PictureH * f / 1000);
  return {(ScreenW - w) / 2, (ScreenH - h) / 2, w, h};
}

namespace {

// The zoom form: black, borderless, one stretched picture; a click or a key closes it.
class TZQ7MANT2F : public TForm {
public:
  explicit TZQ7MANT2F(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7MANT2F");
    BorderStyle = bsNone;
    SetColor(clBlack);
    KeyPreview = true;
    OnClick = [this](TObject*) { ModalResult = mrCancel; };
  }
  void KeyDown(uint16_t& Key, TShiftState) override {
    Key = 0;
    ModalResult = mrCancel;
  }
  QLabel* Picture = nullptr;
};

}  // namespace

void ShowImageZoom(const std::string& Base) {
  const bool server = ClientServerMode;
  const std::string file = ImageZoomFile(Base, server);
  if (file.empty()) return;
  const std::string ext = ExtractFileExt(file);
  const std::string temp = ZQ1GetTempFileName("", false);
  // The picture may lie on the server, so it is read from a local copy that keeps the picture's
  // own extension. Both the temporary name and the copy can be deleted right after loading, since
  // QImage then holds the pixels.
  const std::string local = ChangeFileExt(temp, ext);
  QImage picture;
  if (ZQ1CopyFile(file, server, local, false)) picture.load(QString::fromStdString(WinNameToNative(MapPath(local))));
  ZQ1DeleteFile(temp, false);
  ZQ1DeleteFile(local, false);
  if (picture.isNull()) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  auto form = std::make_unique<TZQ7MANT2F>(nullptr);
  form->SetBounds(0, 0, size.width(), size.height());
  const TZoomPlace p = ImageZoomPlace(size.width(), size.height(), picture.width(), picture.height());
  // The label is a child of the form's widget, which destroys it along with the form.
  form->Picture = new QLabel(form->Handle());
  form->Picture->setGeometry(p.Left, p.Top, p.Width, p.Height);
  form->Picture->setScaledContents(true);
  form->Picture->setPixmap(QPixmap::fromImage(picture));
  form->ShowModal();
}

// ---- observation memos -------------------------------------------------------------

namespace {
bool lumeraYricp(const std::string& FileName) {
  return ZQ7GLOB->ProgramName == "LUMERA" && UpperCase(Copy(FileName, 1, 5)) == "YRICP";
}
}  // namespace

bool IsObservationsField(const std::string& FieldName, const std::string& FileName) {
  const std::string n = UpperCase(Trim(FieldName));
  if (lumeraYricp(FileName)) return n == "OBSERVACIO" || n == "SEGUIMIENT";
  return n == "OBSERVACIO" || n == "OBSERVAC";
}

int MemoPageCaptionText(const std::string& FieldName, const std::string& FileName) {
  return lumeraYricp(FileName) && UpperCase(Trim(FieldName)) == "SEGUIMIENT" ? 609 : 442;
}

std::string ExtraObservationsFieldNames(int FileNumber) {
  if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return std::string();
  const ZQ7DefFitx& def = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
  if (!def.FieldDefs || def.BaseFieldCount < 0 || def.FieldDefs->Count() <= def.BaseFieldCount) return std::string();
  const bool all = lumeraYricp(def.Name);
  std::string out;
  // Only the added fields are looked at: with BaseFieldCount 20 and 23 definitions, those are 20,
  // 21 and 22. Outside the special file the first match is returned alone. Inside it each name is
  // followed by the separator, and the last separator is taken off after the loop.
  for (int i = def.BaseFieldCount; i < def.FieldDefs->Count(); ++i) {
    const TCampoDef& f = def.FieldDefs->GetItem(i);
    if (f.EditType != ttMemo || !IsObservationsField(f.Name, def.Name)) continue;
    if (!all) return f.Name;
    out += f.Name + '\x01';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

bool HasExtraObservationsField(int FileNumber) { return !ExtraObservationsFieldNames(FileNumber).empty(); }
