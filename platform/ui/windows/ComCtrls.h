#pragma once
#include <memory>
#include <string>

#include "platform/ui/windows/Controls.h"
#include "platform/ui/Graphics.h"

class QTextEdit;
class QWidget;

// A rich-text box: plain text in, styles given to ranges of it. Positions
// count from 0 as the class library's SelStart does.
class TRichEdit : public TWinControl {
public:
    explicit TRichEdit(TComponent* owner);
    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // Adds the styles to the characters [start, start + length).
    void AddStyle(int start, int length, TFontStyles style);
    // The styles of the character at position.
    TFontStyles StyleAt(int position) const;
    // Lines as laid out at the present width (wrapped lines count).
    int LineCount() const;
    void SetColor(TColor value) override;
    void SetFont(const TFont& font) override;
    QTextEdit* Editor() const;
};

class TTimer;

// An animation box. The only animation the program carries is the
// framework's wait animation (a turning wheel drawn here); loading another
// name fails.
class TAnimate : public TCustomControl {
public:
    explicit TAnimate(TComponent* owner);
    const std::string& ResName() const { return resName_; }
    // Loads the named animation; raises EInvalidGraphic for an unknown name.
    void SetResName(const std::string& Name);
    bool Active() const { return active_; }
    // Starts or stops the frames; starting without a loaded animation raises.
    void SetActive(bool Value);
    int FrameCount() const { return resName_.empty() ? 0 : 8; }
    int Frame() const { return frame_; }
    // Shows the next frame (the timer's step).
    void Step();
    bool InTabOrder() const override { return false; }

protected:
    void Paint() override;

private:
    TTimer* timer_;
    std::string resName_;
    bool active_ = false;
    int frame_ = 0;
};

// The wait animation's resource name.
constexpr const char* kWaitAnimationName = "ZQ7OPPRO";

// The wait animation on a window built on Qt directly, at (Left, Top) of
// Host and running; a failure to load or start it leaves the box empty. The
// caller frees it before Host.
std::unique_ptr<TAnimate> NewWaitAnimation(QWidget* Host, int Left, int Top);

class TCustomEdit;

enum TUDBtnType { btNext, btPrev };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// An up-down: two arrows that step Position between Min and Max by
// Increment. With an associated edit the edit shows the position, and the
// position is the number the edit holds (kept within Min and Max; a text
// that is no number leaves the last position).
class TUpDown : public TCustomControl {
public:
    explicit TUpDown(TComponent* owner);
    TCustomEdit* Associate() const { return associate_; }
    // Places the up-down at the edit's right, as tall as the edit.
    void SetAssociate(TCustomEdit* Edit);
    int Min() const { return min_; }
    void SetMin(int Value);
    int Max() const { return max_; }
    void SetMax(int Value);
    int Position() const;
    // Kept within Min and Max; the associated edit shows it.
    void SetPosition(int Value);
    int Increment = 1;
    // Before a step (AllowChange false stops it), then after it with the arrow.
    TUDChangingEvent OnChanging;
    TUDClickEvent OnClick;
    // A click on an arrow: btNext up, btPrev down.
    void Step(TUDBtnType Button);
    bool InTabOrder() const override { return false; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    TCustomEdit* associate_ = nullptr;
    int min_ = 0, max_ = 100;
    mutable int position_ = 0;
};
