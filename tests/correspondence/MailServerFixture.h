// The project's mail servers (scripts/servers.sh start mail) for a test, and
// the messages they received, read by Python's email module.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"

#define REQUIRE_MAIL_SERVERS()                                                                  \
  do {                                                                                          \
    if (!EnsureTestServers("ZQ_MAIL_PORT_MAP", "mail") || TestEnv("ZQ_MAIL_DIR").empty())       \
      SKIP_OR_FAIL_MISSING("no mail test servers: run scripts/servers.sh start mail and export its lines"); \
  } while (0)

inline std::string MailTestScript(const char* Name) {
  const char* data = std::getenv("ZQ_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/../correspondence/" + Name;
}

inline std::string ReadWholeFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Copies of the Maildir files (new/ and cur/) whose header holds Marker.
// Dovecot moves a message from new/ to cur/ (renamed) when a client reads the
// mailbox: a message is known by its name before the ":", and a scan that
// missed it in the move is done again.
inline std::vector<std::string> ScanMaildir(const std::string& Marker) {
  std::vector<std::string> found, keys;
  for (const char* sub : {"/new", "/cur"}) {
    const std::string dir = TestEnv("ZQ_MAIL_DIR") + sub;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string path = dir + "/" + e->d_name;
      const std::string text = ReadWholeFile(path);
      const size_t head = text.find("\r\n\r\n") == std::string::npos ? text.find("\n\n") : text.find("\r\n\r\n");
      const std::string key = std::string(e->d_name).substr(0, std::string(e->d_name).find(':'));
      if (text.substr(0, head).find(Marker) != std::string::npos &&
          std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
        // a copy: the server may move the file before it is read again
        const std::string copy = "/tmp/zq-mailcopy-" + std::to_string(getpid()) + "-" + key;
        std::ofstream(copy, std::ios::binary) << text;
        found.push_back(copy);
      }
    }
    closedir(d);
  }
  return found;
}

inline std::vector<std::string> ReceivedMessages(const std::string& Marker) {
  std::vector<std::string> found = ScanMaildir(Marker);
  for (int i = 0; i < 5 && found.empty(); ++i) {
    usleep(100000);
    found = ScanMaildir(Marker);
  }
  return found;
}

// What read_mail.py says of a message: "tree", "subject", "html", "plain",
// "htmlcharset", "plaincharset", ... and every "file" line in Files.
struct ReadMail {
  std::map<std::string, std::string> Fields;
  std::vector<std::string> Files;
  std::string operator[](const std::string& Key) const {
    auto it = Fields.find(Key);
    return it == Fields.end() ? std::string() : it->second;
  }
};

inline std::string UnescapeReadMail(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

inline ReadMail ReadMailWithPython(const std::string& Path) {
  int st = 0;
  const std::string out = RunCmd("/usr/bin/python3 '" + MailTestScript("read_mail.py") + "' '" + Path + "'", &st);
  ReadMail r;
  EXPECT_EQ(st, 0) << out;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = UnescapeReadMail(line.substr(eq + 1));
    if (key == "file")
      r.Files.push_back(value);
    else
      r.Fields[key] = value;
  }
  return r;
}

// The one message received with Marker, read; a test fails without it.
inline ReadMail ReceivedMessage(const std::string& Marker) {
  const auto found = ReceivedMessages(Marker);
  EXPECT_EQ(found.size(), 1u) << Marker;
  if (found.empty()) return {};
  ReadMail r = ReadMailWithPython(found.front());
  for (const std::string& f : found) std::remove(f.c_str());
  return r;
}

// A marker no earlier run used, for a subject.
inline std::string MailMarker(const std::string& Name) {
  static int n = 0;
  return "ZQT-" + Name + "-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "-" +
         std::to_string(static_cast<long>(time(nullptr)));
}
