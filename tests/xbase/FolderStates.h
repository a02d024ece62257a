// The files of one folder as a program killed at some step leaves them:
// taken at each step of a swap (SwapStepHook) and put back one by one.
#pragma once

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using FolderState = std::map<std::string, std::string>;

inline FolderState ReadFolderState(const std::string& folder) {
  FolderState out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      std::ifstream f(folder + "/" + n, std::ios::binary);
      out[n] = std::string(std::istreambuf_iterator<char>(f), {});
    }
    ::closedir(d);
  }
  return out;
}

inline void PutFolderState(const std::string& folder, const FolderState& state) {
  for (const auto& [n, bytes] : ReadFolderState(folder)) std::remove((folder + "/" + n).c_str());
  for (const auto& [n, bytes] : state) std::ofstream(folder + "/" + n, std::ios::binary) << bytes;
}

// The names in State that a swap leaves aside or journals ("*.??~").
inline std::vector<std::string> SwapLeftovers(const FolderState& state) {
  std::vector<std::string> out;
  for (const auto& [n, bytes] : state)
    if (!n.empty() && n.back() == '~') out.push_back(n);
  return out;
}

// The files of State whose names start with Prefix.
inline FolderState FilesOf(const FolderState& state, const std::string& prefix) {
  FolderState out;
  for (const auto& [n, bytes] : state)
    if (n.compare(0, prefix.size(), prefix) == 0) out[n] = bytes;
  return out;
}
