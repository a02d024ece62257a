// core/ZQ7CTTAU.h
#pragma once

#include <functional>

#include "core/ZQ7CTTAUServices.h"
#include "platform/rtl/Classes.h"

class TCustomForm;

// Dropped on a window that works on older-series tables: the framework opens
// the window's tables (those with a Tag above 0) when the window opens and
// closes them when the company closes. Tag 2 marks a table that starts a new
// record when opened; what the user typed into a focused "CODI" field is kept
// across that opening.
class ZQ7CtrlTaules : public TComponent {
public:
    explicit ZQ7CtrlTaules(TComponent* Owner) : TComponent(Owner) {}
    std::function<void(TObject* Sender)> OnObraTaules;
    std::function<void(TObject* Sender)> OnTancaTaules;
    std::function<bool(TObject* Sender)> OnTestTancaTaules;

    void OpenFormTables();
    void CloseFormTables();
    // Whether the window can release its tables now (true when not asked).
    bool CanReleaseTables();
};

// Enables the main window's menu items by the user's rights: the revision
// notes item (9615) when the notes file holds more than 10 bytes, the others
// when the user has any right on their operation; a heading is enabled when
// one of its items is.
void EnableMenuByRights();

// The table-control component Form owns, or null.
ZQ7CtrlTaules* TableControlOf(TComponent* Form);
