/*
 * Forwards each request of the set routines to the matching window callback and, where that
 * callback is empty, gives a fixed fallback, so an operation can run with some or none of them
 * installed.
 */
#include "backup/ZQ7CSDPDades.h"

#include "backup/ZQ7CSDPSet.h"
#include "core/ZQ7DLG.h"
#include "platform/rtl/ModalResult.h"

TZQ7DUPDades::TZQ7DUPDades() : Buffer(BufferCopiaBytes) {}

int TZQ7DUPDades::ShowMessage(uint16_t Number, uint8_t Kind, uint16_t Buttons, uint16_t Caption, int Argument) {
  // Without a window nobody can agree to go on.
  if (!Finestra.ShowMessage) return mrCancel;
  return Finestra.ShowMessage(Number, Kind, Buttons, Caption, Argument);
}

void TZQ7DUPDades::ShowProgress(bool WithBytes) {
  // Calling an empty std::function throws std::bad_function_call, hence the test before each
  // forward; without a callback the notice is dropped.
  if (Finestra.ShowProgress) Finestra.ShowProgress(WithBytes);
}

void TZQ7DUPDades::ProcessMessages() {
  if (Finestra.ProcessMessages) Finestra.ProcessMessages();
}

void TZQ7DUPDades::Animate(bool Run) {
  if (Finestra.Animate) Finestra.Animate(Run);
}

void TZQ7DUPDades::ServerWorking(bool Working) {
  if (Finestra.ServerWorking) Finestra.ServerWorking(Working);
}

int64_t TZQ7DUPDades::DiskFree(int Drive) {
  // Only an empty callback falls back to the real drive; a -1 from an installed one is returned
  // unchanged.
  return Finestra.DiskFree ? Finestra.DiskFree(Drive) : DiskFreeBytes(Drive);
}

int64_t TZQ7DUPDades::DiskTotal(int Drive) {
  return Finestra.DiskTotal ? Finestra.DiskTotal(Drive) : DiskTotalBytes(Drive);
}

int TZQ7DUPDades::ShowText(const std::string& Text, uint8_t Kind, uint16_t Buttons, uint16_t Caption) {
  if (!Finestra.ShowText) return mrCancel;
  return Finestra.ShowText(Text, Kind, Buttons, Caption);
}

void TZQ7DUPDades::ShowStatus(const std::string& Text) {
  if (Finestra.ShowStatus) Finestra.ShowStatus(Text);
}

void TZQ7DUPDades::ShowFileCount(int32_t Count) {
  if (Finestra.ShowFileCount) Finestra.ShowFileCount(Count);
}

// Restoring a backup (Operacio 2) also gets 580, since only 0 matches OperacioCopia.
uint16_t TZQ7DUPDades::CaptionText() const { return Operacio == OperacioCopia ? 520 : 580; }
