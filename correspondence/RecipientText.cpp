/*
 * Cleans recipient texts one character or one list item at a time, returning new strings and
 * leaving the arguments alone.
 */
#include "correspondence/RecipientText.h"

std::string StripBlankBeforeCR(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '\r')
      while (!out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

std::string CleanEMailList(const std::string& Text) {
  // The added ";" closes the last item, so find always succeeds in the loop.
  const std::string all = StripBlankBeforeCR(Text) + ";";
  std::string out;
  size_t start = 0;
  while (start < all.size()) {
    const size_t end = all.find(';', start);
    const std::string item = all.substr(start, end - start);
    start = end + 1;
    const size_t at = item.find('@');
    if (at == std::string::npos) continue;
    // The token runs from the last blank or colon before the "@" to the next one after it, so
    // "Sales mailto:a@b" gives "a@b".
    const size_t before = item.find_last_of(" :", at);
    const size_t from = before == std::string::npos ? 0 : before + 1;
    const size_t after = item.find_first_of(" :;", at);
    out += item.substr(from, (after == std::string::npos ? item.size() : after) - from) + ";";
  }
  if (!out.empty()) out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string KeepDigitsAndCommas(const std::string& Text) {
  std::string out;
  for (char c : Text)
    if ((c >= '0' && c <= '9') || c == ',') out += c;
  return out;
}
