// The terminal settings of a user's record in the users table: colour codes,
// the defaults a new user receives and those the settings window restores
// page by page, and the fonts and colours that take effect when the record is
// the logged-in user's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TZQ7Taula;

// Eight upper-case hexadecimal digits of the colour's 32-bit value (system
// colours keep their high byte: clWindowText is "FF000008").
std::string ColourCode(uint32_t Colour);
// A stored colour code; a blank or unreadable text gives Default.
uint32_t ReadColourCode(const std::string& Text, uint32_t Default);
// The colours a record falls back to.
constexpr uint32_t DefaultActiveText = 0xFF000008, DefaultActiveBack = 0xFF000005,
                   DefaultInactiveText = 0xFF000008, DefaultInactiveBack = 0x00E1FFFF;

// The program's toolbar icon string (by program name and, for MUNDAR, its
// edition letter); "" for a program that has none.
std::string ProductIconString();

// Every default of a new user into the record the caller appended and filled
// with code, name and password; does not post.
void SetNewUserDefaults(TZQ7Taula& Users);

// Whether the window's control of that name is visible and enabled: a
// restore writes only what the person could have changed.
using TControlEditable = std::function<bool(const std::string& Control)>;
// The identification page's initial values (record in edit state).
void RestoreIdentificationDefaults(TZQ7Taula& Users, const TControlEditable& Editable);
// The printing page's initial values (record in edit state).
void RestorePrintingDefaults(TZQ7Taula& Users, const TControlEditable& Editable);

// Whether the record is the logged-in user's.
bool IsCurrentUserRecord(TZQ7Taula& Users);
// For the logged-in user's record: the listing fonts and the field colours
// into the globals; nothing for another record.
void ApplyFontsAndColours(TZQ7Taula& Users);

// The centring test page of printer slot 1 or 2 (listing ZQ7CENTR): the slot
// becomes the active printer configuration, the listing is forced onto that
// slot without ruled paper and prints the report's horizontal and vertical
// corrections (table ZQ7CENT: CORR_H, CORR_V) as the run took them.
void PrintCentringTest(int Slot, bool Background);
