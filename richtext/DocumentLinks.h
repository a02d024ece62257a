// Where a click on a "mailto:" link of a document goes: the mail composer,
// which the correspondence windows install (Address is what follows
// "mailto:"). Without it the click says that the composer is missing.
#pragma once

#include <functional>
#include <string>

extern std::function<void(const std::string& Address)> RtfMailtoLinkHandler;

// Where a web link ("http://", "https://") of a document opens: the desktop's
// browser unless replaced (tests record it instead).
extern std::function<bool(const std::string& Url)> RtfWebLinkOpener;
