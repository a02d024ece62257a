// shell/ZQ7IODEV.h
// The point-of-sale devices of the logged-in user: ticket printer, three
// more printers, cash drawer, customer display, barcode reader, label scale
// and card reader. Each slot has a port (a serial or parallel port, or a
// printer taking raw jobs) and the escape sequences of its device model,
// read from the device escape tables. The barcode reader and the scale are
// read by threads of their own; what they send is typed as keys.
// Everything here but the readers runs on the main thread.
#pragma once

#include <string>

class TZQ7Taula;

constexpr int DeviceSlotCount = 9;
// Slots: 0 ticket printer, 1-3 printers, 4 cash drawer, 5 customer display,
// 6 barcode reader, 7 scale, 8 card reader.
constexpr int dsTicket = 0, dsDrawer = 4, dsDisplay = 5, dsBarcode = 6, dsScale = 7, dsCardReader = 8;
// Port kinds: 0 none, 1-3 LPT1-LPT3, 4-12 COM1-COM9, 13 a printer (raw jobs).
constexpr int pkNone = 0, pkPrinter = 13;
// Escape sequences of a slot: 0 open, 1 start, 2 end, 3/4 expanded on/off,
// 5/6 underline, 7/8 colour, 9 cut, 10 buzzer, 11-13 additional.
constexpr int DeviceSequenceCount = 14;

// The amount a caller hands to a label scale ("#DIBAL#" of an escape text);
// empty unless set.
extern std::string ScaleAmountText;

// Decimal byte values each followed by one separator; "#NAME#" kept as written.
std::string DecodeEscapeText(const std::string& Text);
// Text with "#DIBAL#" replaced by the amount's five digits and check digit.
std::string BuildScaleData(const std::string& Text, const std::string& Amount, char DecimalSeparator);

// The user's preferences load: ports closed (readers let go of them first),
// then the slots of the current record of Users set up. True when a reader
// of a configured port was already running (it now reads the new port).
bool LoadUserDevices(TZQ7Taula& Users);
void CloseDevicePorts();
void InitDeviceSlot(int Slot, const std::string& Code, const std::string& Port, const std::string& Settings);
void DeviceSendSequence(int Slot, int Sequence);
void DeviceWriteText(int Slot, const std::string& Text);
void DeviceWriteRaw(const std::string& Bytes, int Slot);
// Program end: readers stopped, ports closed.
void ShutdownDevices();

// State, for the keyboard hook and tests.
bool DeviceTablePresent();
int SlotPortKind(int Slot);
bool DevicesBusy();
std::string DeviceEscape(int Slot, int Sequence);
bool DeviceReaderRunning(int Slot);
// The port's file of the kind, -1 when closed, and how many slots use it.
int DevicePortHandle(int Kind);
int DevicePortUsers(int Kind);

// Ctrl+1: the scale is asked for a weight; false when there is no device
// table (nothing asked). The reading becomes the macro ScaleReadingMacroFile.
bool RequestScaleReading();
std::string ScaleReadingMacroFile();   // program folder + prefix + "LBASC" + user + ".MCR"
std::string BarcodeMacroFile();        // program folder + prefix + "LEAN" + user + ".MCR"
// Hands the bytes the readers took to their handlers (the main thread's
// event loop does it by itself; a program or test without one calls this).
void ProcessDeviceInput();

// Listings printed on device slots 0-3 go through this unit (installed once).
void InstallPointOfSaleDevices();
