// platform/win/DevicePorts.h: the serial and parallel ports of point-of-sale
// devices, reached as files. "COM1".."COM9" and "LPT1".."LPT3" name device
// files of this machine: the environment's ZQ_COM<n> or ZQ_LPT<n> when set,
// else /dev/ttyS<n-1> and /dev/lp<n-1>; "NUL" is /dev/null.
#pragma once

#include <string>

// Serial settings as a device record gives them: "baud,parity,data,stop[,*]".
// A missing item leaves the port's own value (0 or '\0' here).
struct TSerialSettings {
    int Baud = 0;          // one of the offered rates; another given value gives 9600
    char Parity = '\0';    // 'E', 'O' or 'N'
    int DataBits = 0;      // 5..8
    int StopBits = 0;      // 1 or 2
    bool NoHandshake = false;  // "*" item (or the scale's port): no flow control, DTR and RTS raised
};
TSerialSettings ParseSerialSettings(const std::string& Settings, bool ScaleSlot);

// The device file of a port name (its part before any ":", upper-cased);
// "" for a name that is none of COM1..COM9, LPT1..LPT3, NUL.
std::string DevicePortPath(const std::string& Name);

// Opens the port for reading and writing; a COM port is set to raw bytes
// with Settings applied. -1 on failure (the reason in LastDevicePortError).
int OpenDevicePortFile(const std::string& Name, const std::string& Settings, bool ScaleSlot);
std::string LastDevicePortError();
void CloseDevicePortFile(int Fd);
// Writes every byte within TimeoutMs; false (with the reason in
// LastDevicePortError) when the port refused them or stayed full.
bool WriteDevicePort(int Fd, const std::string& Bytes, int TimeoutMs);
// One byte read within TimeoutMs: 0..255, -1 none came, -2 the port failed.
int ReadDevicePortByte(int Fd, int TimeoutMs);
// Waits, a short while at most, until what was written has left.
void FlushDevicePort(int Fd);
