// The state of one backup, duplicate or restore operation, shared by the
// routines that write and read backup sets, and the seam through which they
// reach the backup window: messages, disk prompts, progress and pending
// messages go through TZQ7CSDPFinestra, so the logic runs without windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Operations of TZQ7DUPDades::Operacio.
constexpr uint8_t OperacioCopia = 0;
constexpr uint8_t OperacioDuplicat = 1;
constexpr uint8_t OperacioRecuperaCopia = 2;
constexpr uint8_t OperacioRecuperaDuplicat = 3;

// Size of the copy and header buffer; copies use at most 61,440 bytes of it.
constexpr size_t BufferCopiaBytes = 61441;

// What the set routines need of the backup window. A callback left empty
// behaves as a window that is not there: a question is answered "Cancel".
struct TZQ7CSDPFinestra {
  // The backup page's password field as typed (kept only here, never logged).
  std::string Contrasenya;
  // Company name of the set being written (the KIRVOS company file's name).
  std::string NomEmpresaGrup;
  // Company names recorded by the company sets of the run, in run order,
  // and how many one-company image sets have taken theirs.
  std::vector<std::string> EmpresesGrups;
  size_t EmpresesGrupsUsades = 0;
  // The CD burner's staging folder; empty when the run does not burn a CD.
  std::string CarpetaCD;

  // Shows message Number (a language text formatted with Argument) with a
  // kind, a set of buttons and caption text Caption; returns the button pressed.
  std::function<int(uint16_t Number, uint8_t Kind, uint16_t Buttons, uint16_t Caption, int Argument)> ShowMessage;
  std::function<void(bool WithBytes)> ShowProgress;
  std::function<void()> ProcessMessages;
  // Stops (false) or restarts (true) the copy animation.
  std::function<void(bool Run)> Animate;
  // Shows (true) or hides the moving bar that stands for the counters while
  // the data server compresses or expands on its own.
  std::function<void(bool Working)> ServerWorking;
  // Free and total bytes of a drive (0 current, 1 "A:", 3 "C:"); -1 when it
  // cannot be read. Empty: DiskFreeBytes and DiskTotalBytes.
  std::function<int64_t(int Drive)> DiskFree;
  std::function<int64_t(int Drive)> DiskTotal;
  // A message whose text the run has formatted; returns the button pressed.
  std::function<int(const std::string& Text, uint8_t Kind, uint16_t Buttons, uint16_t Caption)> ShowText;
  // The status line (LabelNumArch) and the file counter.
  std::function<void(const std::string& Text)> ShowStatus;
  std::function<void(int32_t Count)> ShowFileCount;
  // Opens the mail window for one set of an e-mail backup. Address comes in
  // as the previous set's and goes out as the one the user sent to.
  std::function<bool(const std::string& Subject, int SourceKind, const std::vector<std::string>& Attachments,
                     std::string& Address)>
      SendSetByMail;
  // Burns the CD staging folder; true when the disc was written.
  std::function<bool()> BurnCD;
  // The restore's password prompt; false when the user cancelled.
  std::function<bool(std::string& Password)> AskPassword;
  // What the shell does after a company's data came back (its per-company
  // tables) and after the terminal configuration did (the users table).
  std::function<void()> EnsureCompanyIncTables;
  std::function<void()> UpgradeUsersTable;
};

class TZQ7ClauSet;

class TZQ7DUPDades {
public:
  TZQ7DUPDades();

  TZQ7CSDPFinestra Finestra;
  uint8_t Operacio = OperacioCopia;
  std::string CarpetaOrigen;
  std::string CarpetaDesti;  // ends with a backslash
  std::vector<std::string> Grups;
  std::vector<std::string> FitxersGrup;
  int16_t NumDisc = 1;
  uint16_t NumVolum = 1;
  bool Cancelat = false;
  int32_t NumFitxers = 0;
  int64_t TotalBytes = 0;
  int64_t BytesFets = 0;
  uint8_t NivellCompressio = 2;  // 2 compressed, 0 stored
  std::vector<char> Buffer;      // BufferCopiaBytes
  std::string NomGrup;
  bool PerCorreu = false;
  bool Reconstruccio = false;
  bool SubstituirDocuments = false;
  std::string ExtensioCapcalera = "DIR";
  bool BorrarPrevi = false;
  bool Protegida = false;
  // KIRVOS: the folder the product keeps the user's current file in, and
  // that file's name (user prefix included, no extension); empty otherwise.
  std::string CarpetaKirvos;
  std::string FitxerKirvos;
  uint8_t BytesClau[8] = {};  // the earlier form's scrambling key, as a set gives it
  int32_t PosClau = 0;
  // The key of a protected backup run, derived from its password once.
  std::shared_ptr<TZQ7ClauSet> Clau;

  // The window's answers, or what a missing window answers.
  int ShowMessage(uint16_t Number, uint8_t Kind, uint16_t Buttons, uint16_t Caption, int Argument = 0);
  void ShowProgress(bool WithBytes);
  void ProcessMessages();
  void Animate(bool Run);
  void ServerWorking(bool Working);
  int64_t DiskFree(int Drive);
  int64_t DiskTotal(int Drive);
  int ShowText(const std::string& Text, uint8_t Kind, uint16_t Buttons, uint16_t Caption);
  void ShowStatus(const std::string& Text);
  void ShowFileCount(int32_t Count);
  // Caption of the operation's messages: 520 for a backup, 580 otherwise.
  uint16_t CaptionText() const;
};
