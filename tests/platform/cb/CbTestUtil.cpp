/*
 * Splits the fixtures' dump files into rows and columns, and gives each test a private folder with
 * writable copies of fixtures.
 */
#include "tests/platform/cb/CbTestUtil.h"

#include <unistd.h>

#include <fstream>

namespace cbtest {

std::vector<std::vector<std::string>> ReadDump(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    size_t start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      // With no TAB left, the rest of the line is the last column, so "a<TAB>" gives "a" and "".
      cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(cols);
  }
  return rows;
}

std::filesystem::path ScratchDir(const std::string& name) {
  // The process id keeps parallel runs apart; a second call with the same name in one process
  // empties the first folder.
  auto dir = std::filesystem::temp_directory_path() /
             ("zq_cb_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string CopyFixture(const std::string& relPath, const std::filesystem::path& dir) {
  std::filesystem::path src = std::filesystem::path(DataDir()) / relPath;
  std::filesystem::path dst = dir / src.filename();
  std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
  // copy_file carries the permissions over, so a read-only fixture would give a copy that cannot
  // be opened for writing.
  std::filesystem::permissions(dst, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  return dst.string();
}

}  // namespace cbtest
