// A message body written as RTF turned into the HTML an e-mail carries: the
// paragraphs with their alignment, bold, italic, underline, sizes, colours
// and fonts, and the pictures as files the HTML shows by content id.
#pragma once

#include <string>
#include <vector>

// Converts Rtf (Windows-1252 text; characters beyond it as numeric
// references). Each picture is written into Folder (a private temporary
// folder) as Prefix + its number with ".jpg" (stored as JPEG) or ".jpeg"
// (any other kind, drawn and saved as JPEG), at most MaxPictureSide pixels a
// side; its path is appended to Files
// and "<Imagen" N "@Kv>" #2 "Imagen" N ext to Names. Pictures are numbered
// from FirstPicture + 1. Raises an error for a text that is not RTF.
std::string RtfToHtml(const std::string& Rtf, const std::string& Folder, const std::string& Prefix, int FirstPicture,
                      std::vector<std::string>& Files, std::vector<std::string>& Names);

// The same for a body without pictures (they are left out).
std::string RtfToHtml(const std::string& Rtf);

// The largest side, in screen pixels, a picture of a message is drawn at:
// a larger one is scaled down to it, its proportions kept.
constexpr int MaxPictureSide = 2400;

// Width in screen pixels of 80 characters "A" of Courier New 11 points on a
// screen of 96 pixels an inch (9 pixels each), plus 8.
constexpr int CourierLineWidth() { return 80 * 9 + 8; }
