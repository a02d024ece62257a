/*
 * Defines the two link hooks as global variables, empty until assigned.
 */
#include "richtext/DocumentLinks.h"

std::function<void(const std::string& Address)> RtfMailtoLinkHandler;
std::function<bool(const std::string& Url)> RtfWebLinkOpener;
