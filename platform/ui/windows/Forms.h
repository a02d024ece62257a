#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ModalResult.h"
#include "platform/ui/windows/Controls.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
                 poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsMDIForm, fsMDIChild, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// A top-level window. The focus inside it follows the class library's model:
// ActiveControl is the control last entered.
class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* owner);
    ~TCustomForm() override;

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool KeyPreview = false;
    // Kept for the framework's placement rules (the frame they count with).
    TFormBorderStyle BorderStyle = bsSizeable;
    TPosition Position = poDesigned;
    bool MinimizeButton = true;
    TModalResult ModalResult = mrNone;
    // A child window (fsMDIChild) belongs to the main window while it is shown.
    TFormStyle FormStyle = fsNormal;
    TWindowState WindowState = wsNormal;
    // The main window's shown child windows in the order they were opened, and
    // the one shown or brought forward last.
    int MDIChildCount() const;
    TCustomForm* MDIChildren(int index) const;
    TCustomForm* ActiveMDIChild() const;
    TCloseQueryEvent OnCloseQuery;
    TNotifyEvent OnShow, OnClose;
    // After the window's size changed, by the program or by the user.
    TNotifyEvent OnResize;
    // The sizes the user can drag the window to (0: no limit), as the window's
    // minimum/maximum tracking sizes.
    void SetSizeLimits(int MinWidth, int MinHeight, int MaxWidth, int MaxHeight);
    void SetBounds(int left, int top, int width, int height) override;

    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* control);

    void Show();
    void Hide();
    // Shows the form and runs messages until ModalResult is set and the form
    // agrees to close; answers the modal result.
    TModalResult ShowModal();
    bool Modal() const { return modal_; }
    // Asks OnCloseQuery; closes (hides) when it agrees.
    void Close();
    virtual bool CloseQuery();

    // Keys the control did not want: Tab moves the focus; the answer tells
    // whether the key was used.
    virtual bool DialogKey(uint16_t& key, TShiftState shift);
    // The next focusable control after current in tab order (wrapping), or null.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
    // A form's own components first, then its controls.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    bool HasParent() const override { return false; }

private:
    friend struct FocusModel;
    friend void ForgetActiveControl(const TControl* control);
    std::string caption_;
    TWinControl* activeControl_ = nullptr;
    // The control whose entry ran last: the focus arriving at it when the
    // window becomes active is no new entry.
    TWinControl* enteredControl_ = nullptr;
    bool modal_ = false;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* owner);
};

const TClassInfo* FormClassInfo();
// Makes the window layer's classes known to component streams.
void RegisterUiClasses();

using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

// The application object: the event loop, idle handling and the main form.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    // Creates the Qt application when there is none (argc/argv may be empty).
    void Initialize(int argc = 0, char** argv = nullptr);
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Runs every message waiting now (posted messages included) and returns.
    void ProcessMessages();
    // Waits for one message and runs it, then idles when nothing is left.
    void HandleMessage();
    TCustomForm* MainForm = nullptr;
    std::string Title;
    // The program's help file (none when empty) and the hint shown last.
    std::string HelpFile;
    std::string Hint;
    // Called each time the message queue runs empty; replaceable at any time.
    TIdleEvent OnIdle;
    bool Active() const;
    void DoIdle();
    // An exception raised inside an event handler: OnException gets it, or it
    // is written to the error output.
    std::function<void(TObject* Sender, const std::exception& Error)> OnException;
    void HandleException(TObject* sender, const std::exception& error);

private:
    bool terminated_ = false;
    bool idleHooked_ = false;
};

extern TApplication* Application;

// While a modal window runs, every other shown and enabled window is disabled
// and recorded in Disabled to be enabled again, except the help viewer (a
// window whose name begins with "ZQ7HELP3F"), which stays usable. Answers
// whether Window was disabled.
bool DisableTaskWindowFilter(TCustomForm* Window, const TCustomForm* Modal, std::vector<TCustomForm*>& Disabled);

// Every form forgets a control that is being destroyed.
void ForgetActiveControl(const TControl* control);

// The form that is active on the screen (the form of the focused control).
TCustomForm* ActiveForm();

// How many times windows were shown (Show) so far, and the window shown last
// (null once it is freed): the window a command opened or brought forward.
uint64_t FormShowCount();
TCustomForm* LastShownForm();

// The system's warning sound. Tests install BeepHook to hear it.
void MessageBeep(unsigned type);
extern std::function<void(unsigned type)> BeepHook;
