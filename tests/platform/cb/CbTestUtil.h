// Shared helpers of the engine tests: fixture paths and the dump format of the
// fixtures (TAB-separated, \\ and \xHH escapes).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace cbtest {

inline std::string DataDir() {
  const char* d = std::getenv("ZQ_TEST_DATA");
  return d ? d : "tests/data";
}

inline std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Lines of a dump without comments, split at TABs (still escaped).
std::vector<std::vector<std::string>> ReadDump(const std::string& path);

// A fresh scratch folder for one test.
std::filesystem::path ScratchDir(const std::string& name);

// Copies a fixture into the scratch folder; returns the new path.
std::string CopyFixture(const std::string& relPath, const std::filesystem::path& dir);

}  // namespace cbtest
