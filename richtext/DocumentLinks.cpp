#include "richtext/DocumentLinks.h"

std::function<void(const std::string& Address)> RtfMailtoLinkHandler;
