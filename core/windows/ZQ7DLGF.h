// core/ZQ7DLGF.h
#pragma once

#include <string>

#include "platform/ui/windows/Forms.h"

class TPanel;
class TImage;
class TRichEdit;
class TZQ7BotoKvLlarg;
class TZQ7BotoOkLlarg;
class TZQ7BotoCancelLlarg;
class TZQ7BotoRetryLlarg;

// The message dialog behind ShowMessageBox: an icon by kind, the marked
// message and a row of answer buttons.
class TZQ7FDLG : public TForm {
public:
    explicit TZQ7FDLG(TComponent* Owner);
    ~TZQ7FDLG() override;

    TZQ7BotoCancelLlarg* No;
    TZQ7BotoOkLlarg* Yes;
    TZQ7BotoCancelLlarg* Cancel;
    TZQ7BotoOkLlarg* Ok;
    TPanel* Panel1;
    TImage* ImageIcona;
    TRichEdit* Texto;
    TZQ7BotoRetryLlarg* Retry;
    TZQ7BotoRetryLlarg* Ignore;
    TZQ7BotoKvLlarg* HelpButton = nullptr;   // made only when Help is asked for
    bool Compact = false;
    int HelpContext = 0;

    // Esc on one of the buttons.
    void BotonsKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    // The button that answers Esc now (null: Esc does nothing); *CloseWithOk
    // is set when Esc closes the dialog with OK instead.
    TZQ7BotoKvLlarg* EscapeButton(bool& CloseWithOk) const;

private:
    void FormCreate();
};

// The dialog open during ShowMessageBox (null otherwise).
extern TZQ7FDLG* ZQ7FDLG;

// Shows the dialog modally; installed as MessageBoxHandler by InstallMessageDialog.
int ShowMessageDialog(const std::string& Message, uint8_t Kind, uint16_t Buttons, int HelpContext,
                      const std::string& Caption);
// Applies the message marks to a rich edit of the given width.
void FormatMarkedRichText(TRichEdit& RichEdit, int Width);
// What a rich edit shows, written back in the marks: "{b}" and "{s}" around
// its bold and underlined runs, "\xd" for each line break.
std::string MarkedTextShown(const TRichEdit& RichEdit);
// Makes ShowMessageBox and SoundBeep use the window layer.
void InstallMessageDialog();
