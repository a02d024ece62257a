// xbase/ZQ7Missatges.cpp
#include "xbase/ZQ7Missatges.h"

#include "core/ZQ7DLG.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

// The functions below only cast kinds and buttons, so both numberings must agree; a constant that
// differs stops the build here.
static_assert(mbKindError == dkError && mbKindInformation == dkInformation);
static_assert(mbOK == dbOK && mbCancel == dbCancel && mbRetry == dbRetry);

// Assigning replaces whatever the three hooks held. Only the connections' hook hands the user's
// answer back to its caller.
void RouteDataLayerMessages() {
    DataConnectionHooks.MessageBox = [](const std::string& Text, int Kind, int Buttons, const std::string& Caption) {
        return ShowMessageBox(Text, static_cast<uint8_t>(Kind), static_cast<uint16_t>(Buttons), 0, Caption);
    };
    ReindexServices.MessageBox = [](const std::string& Text, int Kind, int Buttons, const std::string& Caption) {
        ShowMessageBox(Text, static_cast<uint8_t>(Kind), static_cast<uint16_t>(Buttons), 0, Caption);
    };
    ZQ7TaulaServices.ShowMessage = [](const std::string& Text) { ShowMessageBox(Text, dkNoIcon, dbOK, 0, ""); };
}
