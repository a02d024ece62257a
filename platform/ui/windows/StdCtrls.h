#pragma once
#include <string>

#include "platform/ui/windows/Controls.h"

class QLineEdit;

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A single-line edit box. Positions (SelStart) count from 0 as the class
// library's do; SelStart is the start of the selection, or the caret.
class TCustomEdit : public TWinControl {
public:
    explicit TCustomEdit(TComponent* owner);
    ~TCustomEdit() override;

    std::string Text() const;
    void SetText(const std::string& text);
    int SelStart() const;
    void SetSelStart(int pos);          // caret there, nothing selected
    int SelLength() const;
    void SetSelLength(int length);      // selects from SelStart
    std::string SelText() const;
    void SelectAll();
    int MaxLength() const { return maxLength_; }
    virtual void SetMaxLength(int value);   // 0: no limit
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char value);
    TEditCharCase CharCase() const { return charCase_; }
    void SetCharCase(TEditCharCase value) { charCase_ = value; }
    bool AutoSelect = true;
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    bool Modified = false;
    TNotifyEvent OnChange;

    void CopyToClipboard();
    void CutToClipboard();
    // WM_PASTE: the clipboard's text typed over the selection.
    virtual void PasteFromClipboard();
    void ClearSelection();

    QLineEdit* Edit() const;
    void WndProc(TMessage& message) override;   // WM_PASTE pastes
    void DefaultChar(char key) override;
    bool WantsKey(uint16_t key, TShiftState shift) const override;

protected:
    // Every change of the text, typed or assigned (OnChange).
    virtual void Change();

private:
    int maxLength_ = 0;
    bool readOnly_ = false;
    char passwordChar_ = 0;
    TAlignment alignment_ = taLeftJustify;
    TEditCharCase charCase_ = ecNormal;
};

const TClassInfo* CustomEditClassInfo();

// A text on a window: one line, or wrapped at its width.
class TLabel : public TCustomControl {
public:
    explicit TLabel(TComponent* owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    bool WordWrap = false;
    TAlignment Alignment = taLeftJustify;
    bool Transparent = true;
    // Alt and the letter after "&" focus this control; the "&" then underlines.
    TWinControl* FocusControl = nullptr;
    bool DialogChar(char Key) override;
    bool InTabOrder() const override { return false; }

protected:
    void Paint() override;

private:
    std::string caption_;
};

// A label with a window of its own, which takes the mouse (every label here has one).
class TStaticText : public TLabel {
public:
    using TLabel::TLabel;
};
