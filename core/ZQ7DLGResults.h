// core/ZQ7DLGResults.h
#pragma once

#include <cstdint>

#include "core/ZQ7DLG.h"
#include "platform/rtl/ModalResult.h"

// "Regresar" closes the message box with the result of Retry; no question
// offers both.
constexpr TModalResult mrRegresar = mrRetry;

// The result a button of ShowMessageBox closes it with (mrNone for Help,
// which never closes it, and for anything that is not one button). A caller
// compares the answer with these, never with the button flags.
constexpr TModalResult ButtonResult(uint16_t Button) {
    switch (Button) {
    case dbYes: return mrYes;
    case dbNo: return mrNo;
    case dbOK: return mrOk;
    case dbCancel: return mrCancel;
    case dbRetry: return mrRetry;
    case dbRegresar: return mrRegresar;
    default: return mrNone;
    }
}
