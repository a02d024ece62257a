// listing/NOUEXTCT.h: the unit NOUEXTCT: the shape and image elements of a
// listing section.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listing/NOUCONTR.h"
#include "platform/ui/Graphics.h"

enum TMyShapeType {
    mstHorzLine, mstVertLine, mstDiaLine, mstDiaLine2, mstRectangle, mstRoundRect, mstEllipse, mstCircle,
    mstSquare, mstRoundSquare
};
enum TListingBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TListingPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };

// The fill of closed figures as listings store it. The stream leaves out a
// white colour and a solid style (their stored defaults), which a shape's
// constructor does not give: the read marks tell the shape which were absent.
class TListingBrush : public TPersistent {
public:
    int Color = 0xFFFFFF;
    int Style = bsSolid;
    bool ColorRead = false, StyleRead = false;
    int GetColor() const { return Color; }
    void SetColor(int v) { Color = v; ColorRead = true; }
    int GetStyle() const { return Style; }
    void SetStyle(int v) { Style = v; StyleRead = true; }
    void Assign(const TPersistent* Source) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// The outline as listings store it; Width is the screen width in pixels.
class TListingPen : public TPersistent {
public:
    int Color = 0;
    int Mode = 4;   // pmCopy
    int Style = psSolid;
    int Width = 1;
    void Assign(const TPersistent* Source) override;
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }
};

// The shape is one of the four lines.
bool IsLineShape(TMyShapeType Shape);

// The rectangle a shape prints over, twips with y upward (height negative):
// circles and squares take the square of side min(width, -height) centred in
// the element.
struct TShapeBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TShapeBox&) const = default;
};
TShapeBox ShapePrintBox(TMyShapeType Shape, int X, int Y, int TWidth, int THeight);

class TNouShape : public TNouCustomControl {
public:
    explicit TNouShape(TComponent* AOwner);

    TMyShapeType Shape() const { return shape_; }
    void SetShape(TMyShapeType Value);
    int PenWidth() const { return penWidth_; }
    void SetPenWidth(int Value);
    const TListingPen& Pen() const { return pen_; }
    const TListingBrush& Brush() const { return brush_; }
    void SetPen(const TListingPen& Value) { pen_.Assign(&Value); }
    void SetBrush(const TListingBrush& Value);
    int ScreenPenWidth() const { return pen_.Width; }

    int DragCursor = -12;
    int DragMode = 0;
    bool Enabled = true;
    bool ParentShowHint = true;
    // 2 prints whenever the section prints, 1 prints once more, 0 not again.
    uint8_t PrintMark = 2;
    int MinWidth() const { return minWidth_; }
    int MinHeight() const { return minHeight_; }

    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void Loaded() override;
    // Draws the figure in twips at (X, Y) with the pen PenWidth twips wide.
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;

    int ShapeOrd() const { return shape_; }
    void SetShapeOrd(int v) { SetShape(static_cast<TMyShapeType>(v)); }
    TListingPen* PenObject() const { return const_cast<TListingPen*>(&pen_); }
    TListingBrush* BrushObject() const { return const_cast<TListingBrush*>(&brush_); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

protected:
    int MinScreenSize() const override { return std::min(minWidth_, minHeight_); }

private:
    void ApplyLineRule(int& AWidth, int& AHeight);
    TMyShapeType shape_ = mstHorzLine;
    int penWidth_ = 17;
    TListingPen pen_;
    TListingBrush brush_;
    int minWidth_ = 7, minHeight_ = 7;
};

// The printed place of a picture of W x H pixels fitted into an element of
// TWidth x THeight twips (height negative), keeping its proportions, centred.
TShapeBox FitPictureBox(int X, int Y, int TWidth, int THeight, int W, int H);

// The picture turned by Angle radians counter-clockwise (a quarter turn maps
// result pixel (x, y) to source pixel (W - 1 - y, x)).
void RotateBitmap(const TBitmap& Source, TBitmap& Result, double Angle);
// Angles of the four rotations as single-precision values.
double RotationAngle(TAnglesRotacionEtiqueta Rotation);

// The picture files tried for a variable image, in order: the company's name
// (".JPG", ".BMP"), then the older name without the company part.
std::vector<std::string> VariableImageCandidates(const std::string& DataFolder, const std::string& TableName,
                                                 const std::string& CompanyNumber, const std::string& FieldText);

// The system clipboard's pictures, as the designer's window layer reaches
// them; without it the image's clipboard items say so.
struct TListingPictureClipboard {
    std::function<bool()> HasBitmap;
    std::function<void(const TBitmap&)> Put;
    std::function<bool(TBitmap&)> Take;   // false when it holds no picture
};
extern TListingPictureClipboard ListingPictureClipboard;
// The picture file dialog (JPEG, bitmaps, metafiles): the chosen file, ""
// when the person left it.
extern std::function<std::string()> ListingChoosePictureFile;

class TNouImage : public TNouCustomControl {
public:
    explicit TNouImage(TComponent* AOwner);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);
    bool Center() const { return center_; }
    void SetCenter(bool Value) { center_ = Value; }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool Value);
    const std::string& Camp() const { return camp_; }
    void SetCamp(const std::string& Value);
    const std::string& Fichero() const { return fichero_; }
    // Reads the file by its extension (.PCX, .JPG, .JPEG, .BMP); another
    // extension empties Fichero; a read error empties it and is raised.
    void SetFichero(const std::string& Value);
    bool EsMetaFile = false;
    bool EsImatgeVariable = false;
    TAnglesRotacionEtiqueta RotacionIMA() const { return rotacion_; }
    void SetRotacionIMA(TAnglesRotacionEtiqueta Value);

    // The fixed picture, and the bytes it was stored as (written back as read).
    const TBitmap& Picture() const { return picture_; }
    void AssignPicture(const TBitmap* Graphic);
    // Metafiles are kept as their stored bytes and drawn from them.
    std::string MetaFileBytes;
    void PictureChanged();

    // The picture file dialog: a chosen file becomes the fixed picture (a
    // metafile by its extension, .EMF or .WMF); a file that cannot be read
    // is told with the designer's warning (texts 40002, 45009). Chosen or
    // not, the image is no longer variable.
    void ChoosePicture();
    // The clipboard items: cut and copy put the picture there (cut empties
    // it); paste takes a picture the clipboard holds.
    void CutPicture();
    void CopyPicture();
    void PastePicture();
    // The base items, a separator, then cut (40236), copy (40235), paste
    // (40234) and the picture file (40237), items 6 to 9.
    void BuildPopupMenu() override;
    // Items 6 to 9 show for a fixed image only; paste only with a picture
    // on the clipboard.
    void ClickSelect() override;

    void DefineProperties(TFiler& Filer) override;
    void PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) override;
    void FillPositionDialog(TObject* Dialog) override;
    void ApplyPositionDialog(TObject* Dialog) override;
    void ShowProperties(TObject* Sender) override;

    int RotacionOrd() const { return rotacion_; }
    void SetRotacionOrd(int v) { SetRotacionIMA(static_cast<TAnglesRotacionEtiqueta>(v)); }

    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

private:
    void ReadPicture(TStream& S);
    void WritePicture(TStream& S);
    void PrintMetafile(TCanvas& Canvas, int X, int Y);
    void ReadMetaFile(TStream& S);
    void WriteMetaFile(TStream& S);
    // The picture named by the field Camp for the current record, fitted and
    // centred; the field must be a text field of a table.
    void PrintVariableImage(TCanvas& Canvas, int X, int Y);
    void DrawPicture(TCanvas& Canvas, const TBitmap& Picture, int Left, int Top, int Width, int Height);
    bool autoSize_ = false, center_ = false, stretch_ = true;
    std::string camp_, fichero_;
    TAnglesRotacionEtiqueta rotacion_ = re0;
    TBitmap picture_;
    std::string pictureBytes_;   // the BMP as stored; empty once the picture changed
};
