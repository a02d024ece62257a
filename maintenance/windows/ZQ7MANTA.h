// Small pieces of the maintenance windows: the plain host form the transfer
// keeps an extra-field definition on, the rounded footer panel, the zoom of a
// record's picture and the rules that tell a file's observation memos.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"

class TZQ7Bevel;
class TLabel;
class TZQ7BotoFIN;
class TZQ7BotoINI;
class TZQ7BotoF3;
class TZQ7BotoF1;
class TZQ7BotoSalir;
class TZQ7BotoAceptar;

// The plain host form (never shown by the transfer).
class TZQ7MANTAF : public TForm {
public:
  explicit TZQ7MANTAF(TComponent* Owner);
  ~TZQ7MANTAF() override;
  TZQ7Bevel* Requadre = nullptr;
  TLabel* Titol = nullptr;
  TZQ7BotoFIN* BotoFIN = nullptr;
  TZQ7BotoINI* BotoINI = nullptr;
  TZQ7BotoF3* BotoF3 = nullptr;
  TZQ7BotoF1* BotoF1 = nullptr;
  TZQ7BotoSalir* BotoSortir = nullptr;
  TZQ7BotoAceptar* BotoAceptar = nullptr;
  std::vector<std::string> List;
  // The user asked to move through the fields with INI or Backspace.
  bool NavigationArmed = false;

  virtual void EditKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void BotoAceptarSalirEnter();
  void BotoINIClick();
  void BotoFINClick();
  void FormResize();
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
};

// The footer panel: with visual styles only a one-pixel rounded frame is
// drawn (shadow top and left, white right and bottom), no background.
class TZQ7PanellArrodonit : public TPanel {
public:
  explicit TZQ7PanellArrodonit(TComponent* Owner);
  // The frame's pixels: shadow ones and white ones, as (x, y) runs of one
  // pixel, for a panel of Width x Height.
  struct Pixel {
    int X, Y;
    bool Shadow;
  };
  static std::vector<Pixel> FramePixels(int Width, int Height);

protected:
  void Paint() override;
};

// The picture file a zoom shows for a base path: ".JPG" first, then ".BMP";
// empty when neither exists.
std::string ImageZoomFile(const std::string& Base, bool OnServer);
// Where a picture of PictureW x PictureH goes on a ScreenW x ScreenH screen:
// scaled by the smaller of the two ratios (in thousandths) and centred.
struct TZoomPlace {
  int Left, Top, Width, Height;
};
TZoomPlace ImageZoomPlace(int ScreenW, int ScreenH, int PictureW, int PictureH);
// Shows the picture of Base maximised on black until a click or a key.
void ShowImageZoom(const std::string& Base);

// The observation memos of a file.
bool IsObservationsField(const std::string& FieldName, const std::string& FileName);
int MemoPageCaptionText(const std::string& FieldName, const std::string& FileName);
// The extra memo fields of file FileNumber that are its observations (in the
// LUMERA file YRICP all of them, separated by the character 1).
std::string ExtraObservationsFieldNames(int FileNumber);
bool HasExtraObservationsField(int FileNumber);
