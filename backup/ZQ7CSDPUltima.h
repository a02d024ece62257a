// What the backup page chose last time and where the last restore read from,
// per user, in "ZQ7_CSC" + letter + ".TXT" and "ZQ7_CSR" + letter + ".TXT" in
// the data root.
#pragma once

#include <string>

struct TZQ7UltimaCopia {
  int Abast = 0;
  bool Dades = true;
  bool Ordre = false;
  bool ImatgesTotes = false;
  bool DissenyDocuments = false;
  bool Terminals = false;
  // "@" e-mail, "0" to "2" the cloud folders, else the drive letter.
  char Desti = ' ';
  bool BorrarPrevi = true;
  std::string Contrasenya;
  bool Incidencies = false;
  bool ImatgesEmpresa = false;
};

// The file's text; Load reads at most its first 100 bytes. False when the
// text is missing or foreign (its first line is not "Ver 1.0"), or its scope
// is no item of the page: then nothing of it applies. The two flags after the
// password keep their value in Settings when the text ends before them; a
// password whose check fails is left out.
std::string BackupSettingsText(const TZQ7UltimaCopia& Settings);
bool ParseBackupSettingsText(const std::string& Text, TZQ7UltimaCopia& Settings);

// The stored password's scrambling, its own inverse: each character with a
// byte of the user's own key, kept in the user's private data folder (mode
// 0600), so that the shared data root never holds a password another user
// could read back.
char ScrambleStoredPasswordChar(char C, size_t Position);

std::string BackupSettingsFileName(char UserLetter);
std::string RestoreSettingsFileName(char UserLetter);
// Writes or reads the user's backup settings; errors leave things as they were.
void SaveBackupSettings(char UserLetter, const TZQ7UltimaCopia& Settings);
bool LoadBackupSettings(char UserLetter, TZQ7UltimaCopia& Settings);
// The restore's source: a cloud folder "0" to "2" or a drive letter.
void SaveRestoreSource(char UserLetter, char Source);
bool LoadRestoreSource(char UserLetter, char& Source);
