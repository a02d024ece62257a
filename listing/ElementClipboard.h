// listing/ElementClipboard.h: the designer's clipboard of elements, as the
// text form of one component stream: a container section whose children are
// the copied elements. Window-free: the window puts the text on the system
// clipboard under the program's own type.
#pragma once

#include <string>
#include <vector>

class TNouElement;
class TPlanaDisseny;

// The clipboard's type of data.
constexpr const char* kElementClipboardMime = "application/x-korvo-listing-elements";
// More selected elements than this are not copied.
constexpr int kMaxCopiedElements = 200;

// The text of the elements (empty when there are more than 200); every
// element is back with its owner and parent afterwards, also on failure.
std::string CopyElements(const std::vector<TNouElement*>& Elements);
// Reads copied elements into Section, 3 mm right of and below where they
// were copied; the section grows to hold text elements. Each pasted element
// gets a name no other component of its new owner has. Returns them.
// An unknown class raises and pastes nothing.
std::vector<TNouElement*> PasteElements(TPlanaDisseny& Section, const std::string& Text);
// Deletes the elements from the last to the first as the Delete key does:
// at once, but a formula with an identifier only after a Yes (text 40446).
void DeleteElements(const std::vector<TNouElement*>& Elements);
