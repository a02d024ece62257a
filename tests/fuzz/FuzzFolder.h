// A private folder for the files one fuzz input makes, emptied after each.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/zq-fuzz-XXXXXX";
    return std::string(mkdtemp(t.data()) ? t : "/tmp");
  }();
  return folder;
}

// Data as the file Name in the folder; its path.
inline std::string FuzzFile(const std::string& Name, const uint8_t* Data, size_t Size) {
  const std::string path = FuzzFolder() + "/" + Name;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(Data),
                                                                 static_cast<std::streamsize>(Size));
  return path;
}

inline void EmptyFuzzFolder() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(FuzzFolder(), ec)) std::filesystem::remove_all(e.path(), ec);
}
