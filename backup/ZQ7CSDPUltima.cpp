/*
 * Turns the backup page's choices into a short text and back, and keeps one such text per user
 * letter, with the restore source in a second file. Saving builds the text and writes it without
 * reporting a failure; loading reads the start of the file and parses it into a copy, so the
 * caller's settings change only when the text is accepted. A password is XORed byte by byte with
 * the user's key, and a sum of its plain characters is compared on loading before the password is
 * taken.
 */
#include "backup/ZQ7CSDPUltima.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"

namespace {

// Nine characters with its line end: both readers compare 9 characters and take the first value
// from index 9, so another length would shift every fixed position.
constexpr const char* kVersion = "Ver 1.0\r\n";
constexpr size_t kKeyBytes = 128;

std::mutex keyLock;

std::string KeyFileName() { return UserDataFolder() + "/backup-settings.key"; }

// The user's key: made once, readable by the user alone.
std::vector<unsigned char> UserKey() {
  std::lock_guard<std::mutex> lock(keyLock);
  const std::string name = KeyFileName();
  std::vector<unsigned char> key(kKeyBytes);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    // A file shorter than 128 bytes falls through and is replaced by a new key, and passwords
    // stored under the old one can then no longer be decoded.
    if (n == static_cast<ssize_t>(key.size())) return key;
  }
  std::random_device random;
  for (auto& b : key) b = static_cast<unsigned char>(random());
  const std::string folder = name.substr(0, name.rfind('/'));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool whole = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(fd);
    if (!whole) ::unlink(name.c_str());
  }
  return key;
}

char Flag(bool B) { return B ? '1' : '0'; }

// Takes upper-case digits only, so the parser upper-cases the line first; the exception makes it
// drop the password and still read the flags after it.
int HexDigitValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  throw Exception("Dígito hexadecimal no válido");
}

bool ReadStart(const std::string& FileName, std::string& Text) {
  TMemoryStream m;
  if (!ZQ1LoadFromFile(FileName, m)) return false;
  const size_t n = std::min<size_t>(static_cast<size_t>(m.Size()), 100);
  Text.assign(static_cast<const char*>(m.Memory()), n);
  const size_t zero = Text.find('\0');
  if (zero != std::string::npos) Text.resize(zero);
  return true;
}

void Write(const std::string& FileName, const std::string& Text) {
  try {
    TStringStream s(Text);
    ZQ1SaveToFile(FileName, s);
  } catch (const std::exception&) {
    // A settings file that cannot be written is simply not kept.
  }
}

}  // namespace

char ScrambleStoredPasswordChar(char C, size_t Position) {
  // Read again when the user's data folder is another (a test's home).
  static std::string keyFile;
  static std::vector<unsigned char> key;
  // The key is fetched once and kept between calls; only a change of the file's path loads it
  // again.
  if (key.empty() || keyFile != KeyFileName()) {
    keyFile = KeyFileName();
    key = UserKey();
  }
  return static_cast<char>(static_cast<unsigned char>(C) ^ key[Position % key.size()]);
}

std::string BackupSettingsText(const TZQ7UltimaCopia& S) {
  std::string t = kVersion;
  // Clamped so that the scope stays one digit from 0 to 3, the range the parser accepts.
  t += static_cast<char>('0' + std::clamp(S.Abast, 0, 3));
  t += Flag(S.Dades);
  t += Flag(S.Ordre);
  t += Flag(S.ImatgesTotes);
  t += Flag(S.DissenyDocuments);
  t += Flag(S.Terminals);
  t += S.Desti;
  t += Flag(S.BorrarPrevi);
  const std::string password = Trim(S.Contrasenya);
  if (!password.empty()) {
    unsigned sum = 0;
    for (char c : password) sum += static_cast<unsigned char>(c);
    // Summed over the plain characters, so that decoding with another key can be noticed: "AB"
    // gives 65 + 66 = 131, written as "$83" before the scrambled characters.
    t += "\r\n$" + Format("%.2X", sum % 256);
    for (size_t i = 0; i < password.size(); ++i)
      t += Format("%.2X", static_cast<unsigned char>(ScrambleStoredPasswordChar(password[i], i)));
  }
  t += "\r\n";
  t += Flag(S.Incidencies);
  t += Flag(S.ImatgesEmpresa);
  return t;
}

bool ParseBackupSettingsText(const std::string& Text, TZQ7UltimaCopia& S) {
  // A password of 34 characters fills indexes 22 to 89 and puts the last two flags at 92 and 93,
  // inside these 100 characters.
  const std::string t = Text.substr(0, 100);
  if (t.compare(0, 9, kVersion) != 0 || t.size() < 10) return false;
  const int scope = t[9] - '0';
  if (scope < 0 || scope > 3) return false;
  S.Abast = scope;
  auto flag = [&t](size_t At, bool& B) {
    if (At < t.size()) B = t[At] == '1';
  };
  flag(10, S.Dades);
  flag(11, S.Ordre);
  flag(12, S.ImatgesTotes);
  flag(13, S.DissenyDocuments);
  flag(14, S.Terminals);
  if (t.size() > 15) S.Desti = t[15];
  flag(16, S.BorrarPrevi);
  size_t after = 17;
  if (t.compare(17, 3, "\r\n$") == 0) {
    const size_t end = t.find('\r', 20);
    const std::string line = UpperCase(t.substr(20, end == std::string::npos ? std::string::npos : end - 20));
    try {
      if (line.size() >= 4 && line.size() % 2 == 0) {
        const unsigned check = static_cast<unsigned>(HexDigitValue(line[0]) * 16 + HexDigitValue(line[1]));
        std::string password;
        unsigned sum = 0;
        for (size_t i = 2; i + 1 < line.size(); i += 2) {
          const char c = static_cast<char>(HexDigitValue(line[i]) * 16 + HexDigitValue(line[i + 1]));
          // The length before the append is the character's index, the same position the writer
          // scrambled it with.
          password += ScrambleStoredPasswordChar(c, password.size());
          sum += static_cast<unsigned char>(password.back());
        }
        if (sum % 256 == check) S.Contrasenya = password;
      }
    } catch (const Exception&) {
      // An invalid digit: the stored password is not used.
    }
    // The search stopped at the carriage return, so 2 more skips the line end; without one the
    // index lies past the text and both flags keep their values.
    after = end == std::string::npos ? t.size() : end + 2;
  } else if (t.compare(17, 2, "\r\n") == 0) {
    after = 19;
  }
  flag(after, S.Incidencies);
  flag(after + 1, S.ImatgesEmpresa);
  return true;
}

std::string BackupSettingsFileName(char UserLetter) {
  return ZQ7GLOB->DataRoot + "ZQ7_CSC" + std::string(1, UserLetter) + ".TXT";
}

std::string RestoreSettingsFileName(char UserLetter) {
  return ZQ7GLOB->DataRoot + "ZQ7_CSR" + std::string(1, UserLetter) + ".TXT";
}

void SaveBackupSettings(char UserLetter, const TZQ7UltimaCopia& Settings) {
  Write(BackupSettingsFileName(UserLetter), BackupSettingsText(Settings));
}

bool LoadBackupSettings(char UserLetter, TZQ7UltimaCopia& Settings) {
  std::string text;
  if (!ReadStart(BackupSettingsFileName(UserLetter), text)) return false;
  // Starts from the caller's values, because the parser leaves a field alone when the text holds
  // nothing usable for it.
  TZQ7UltimaCopia read = Settings;
  if (!ParseBackupSettingsText(text, read)) return false;
  Settings = read;
  return true;
}

void SaveRestoreSource(char UserLetter, char Source) {
  Write(RestoreSettingsFileName(UserLetter), std::string(kVersion) + Source);
}

bool LoadRestoreSource(char UserLetter, char& Source) {
  std::string text;
  if (!ReadStart(RestoreSettingsFileName(UserLetter), text)) return false;
  if (text.compare(0, 9, kVersion) != 0 || text.size() < 10) return false;
  Source = text[9];
  return true;
}
