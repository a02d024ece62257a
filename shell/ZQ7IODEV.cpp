/*
 * Drives a user's point-of-sale devices, each in a numbered slot with its own control sequences.
 * LoadUserDevices sets up the slots from the user's record; DeviceSendSequence and the write
 * functions then send bytes to a port, or collect them into one raw print job. Slot kinds, ports
 * and printer documents are main-thread state, and slots on the same port share one descriptor
 * with a user count. Two reader threads queue incoming bytes under inputMutex and post
 * ProcessDeviceInput, which turns finished readings into key macros on the main thread.
 */
#include "shell/ZQ7IODEV.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Printers.h"
#include "platform/win/DevicePorts.h"
#include "platform/win/WinFiles.h"
#include "shell/ZQ7Macros.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// This amount replaces the "#DIBAL#" marker when DeviceSendSequence sends a sequence that contains
// it, so it must be set before that call.
std::string ScaleAmountText;

namespace {

// The index is the slot number, and the user's fields add "_COD", "_POR" and "_CFG" for model,
// port and settings: slot 6 reads "U_LCB_COD".
const char* const kPrefixes[DeviceSlotCount] = {"U_IMT", "U_IM1", "U_IM2", "U_IM3", "U_CAJ",
                                                "U_VIS", "U_LCB", "U_BAS", "U_LTC"};
// loadDeviceEscapes compares this letter with D_CODIGO. Slots 0 to 3 share 'I', so they choose
// from the same models.
const char kTypeLetter[DeviceSlotCount] = {'I', 'I', 'I', 'I', 'C', 'V', 'E', 'B', 'T'};
// The position in this list is the sequence number used throughout: 0 access, 1 start, 2 end. For
// the readers, 11 holds the formula and 12 the byte that ends a reading.
const char* const kSequenceFields[DeviceSequenceCount] = {
    "D_ACCESO", "D_INICIO", "D_FINAL",  "D_EXPA_ON",  "D_EXPA_OFF", "D_SUBR_ON", "D_SUBR_OFF",
    "D_COLR_ON", "D_COLR_OFF", "D_CORTE", "D_ZUMBADOR", "D_ADIC_1",   "D_ADIC_2",  "D_ADIC_3"};

// Fd is -1 while the port is closed; Users counts the slots that share the descriptor.
struct TPortEntry {
    int Fd = -1;
    int Users = 0;
};

// One slot of a printer used through raw jobs: the bytes of the open
// document, sent as one job when it ends.
struct TPrinterSlot {
    std::string Name;
    bool Open = false;
    std::string Document;
};

// The port readers of the barcode reader (slot 6) and the scale (slot 7).
// A reader is let go of its port before the port closes and is handed the
// new one when the user's devices are set up again.
class TRebIOThread {
public:
    explicit TRebIOThread(int Kind) : kind_(Kind), thread_([this] { Run(); }) {}
    // The flag is set under the lock and the thread woken, so a reader waiting for a port ends at
    // once; one that is reading ends after its read time-out. The port itself is not closed here.
    ~TRebIOThread() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            fd_ = -1;
        }
        changed_.notify_all();
        thread_.join();
    }
    // Gives the reader Fd (-1: none); returns once the reader no longer
    // reads the port it had.
    void Attach(int Fd) {
        std::unique_lock<std::mutex> lock(mutex_);
        fd_ = Fd;
        // The system may hand out the same descriptor number again, so the number alone does not
        // tell Run that it was given a new port; the count does.
        ++generation_;
        changed_.notify_all();
        // The main thread can wait here because the reader posts its work to it with a queued call
        // and does not wait for it in turn.
        released_.wait(lock, [&] { return !reading_ || readingFd_ == fd_; });
    }
    int Fd() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fd_;
    }

private:
    void Run();
    const int kind_;
    std::mutex mutex_;
    std::condition_variable changed_, released_;
    int fd_ = -1, readingFd_ = -1;
    bool reading_ = false, stop_ = false;
    unsigned generation_ = 0;
    // Members are initialised in the order of their declaration, so the thread must stay last: Run
    // uses the mutex, the conditions and the flags as soon as it starts.
    std::thread thread_;
};

// The table is created by the first slot set-up, and its existence is what DeviceTablePresent
// reports. The two buffers hold a reading until its terminator comes.
struct TDeviceTable {
    std::array<std::array<std::string, DeviceSequenceCount>, DeviceSlotCount> Escapes;
    std::string BarcodeBuffer, ScaleBuffer;
};

// Main-thread state.
std::array<int, DeviceSlotCount> slotKind{};
std::array<TPrinterSlot, DeviceSlotCount> printerSlot;
// The index is the port kind: 1 to 3 for LPT1 to LPT3 and 4 to 12 for COM1 to COM9.
std::array<TPortEntry, 14> ports;
// The settings are kept because printer, drawer and display ports are opened later, at each use.
std::array<std::string, 14> portSettings;
std::array<bool, DeviceSlotCount> failureSaid{};
// While a printer slot is between its start and end sequences this is true, and output to the
// drawer and the display is skipped.
bool devicesBusy = false;
std::unique_ptr<TDeviceTable> deviceTable;
// The escapes a listing run on another thread reads.
std::mutex escapesMutex;
std::array<std::unique_ptr<TRebIOThread>, 2> readers;   // [0] barcode, [1] scale

// Bytes the readers took, waiting for the main thread.
std::mutex inputMutex;
// Each entry is the slot and one byte, in the order of arrival.
std::deque<std::pair<int, unsigned char>> input;

// This just forgets the state. The ports must be closed before, as CloseDevicePorts does, or their
// descriptors would be lost while open.
void resetDeviceTables() {
    slotKind.fill(pkNone);
    for (TPrinterSlot& p : printerSlot) p = TPrinterSlot();
    for (TPortEntry& p : ports) p = TPortEntry();
    failureSaid.fill(false);
}

void TRebIOThread::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (fd_ < 0) {
            changed_.wait(lock, [&] { return stop_ || fd_ >= 0; });
            continue;
        }
        // Port and generation are copied under the lock, which is then released for the read, so
        // that Attach can change the port while the reader is waiting for a byte.
        const int fd = fd_;
        const unsigned generation = generation_;
        reading_ = true;
        readingFd_ = fd;
        lock.unlock();
        // The read time-out bounds how long a let-go waits for the reader.
        const int b = ReadDevicePortByte(fd, 100);
        lock.lock();
        reading_ = false;
        released_.notify_all();
        // The pause keeps a failed port from being read in a tight loop; Attach and the destructor
        // wake it early.
        if (b == -2 && fd_ == fd && generation_ == generation) {
            // The port failed: the reader waits for the next one it is given.
            changed_.wait_for(lock, std::chrono::milliseconds(100));
            continue;
        }
        // A negative result brings no byte. A byte from a port that was exchanged during the read
        // is dropped.
        if (b < 0 || fd_ != fd) continue;
        {
            // inputMutex is taken here while mutex_ is held, so no code may take the two in the
            // opposite order.
            std::lock_guard<std::mutex> in(inputMutex);
            input.emplace_back(kind_, static_cast<unsigned char>(b));
        }
        // Without an application object the byte stays queued until something else calls
        // ProcessDeviceInput.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { ProcessDeviceInput(); }, Qt::QueuedConnection);
    }
}

// This is for listing runs, where the exception fails the run; the interactive calls use sayOnce
// instead.
[[noreturn]] void deviceFailure(int Slot, const std::string& What) {
    throw EPrinter("The point-of-sale device of slot " + std::to_string(Slot) + ": " + What);
}

// A device that cannot be reached or written is said once, until its slot
// is set up again or it works.
void sayOnce(int Slot, const std::string& What) {
    // The flag is cleared by InitDeviceSlot and CloseDevicePorts, so a later failure of the same
    // slot stays silent until then.
    if (failureSaid[static_cast<size_t>(Slot)]) return;
    failureSaid[static_cast<size_t>(Slot)] = true;
    const std::string text = "El dispositivo " + std::to_string(Slot) + " no responde: " + What;
    if (MessageBoxHandler) {
        ShowMessageBox(text, dkError, dbOK, 0, "Dispositivos");
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// "COM1" gives 4, "COM9" gives 12 and "LPT3" gives 3. Any other text counts as the name of a
// printer, "COM10" included, as it has five characters. The caller must pass capitals.
int portKindOf(const std::string& UpperPort) {
    if (UpperPort.size() == 4 && UpperPort.compare(0, 3, "COM") == 0 && UpperPort[3] >= '1' && UpperPort[3] <= '9')
        return 4 + (UpperPort[3] - '1');
    if (UpperPort.size() == 4 && UpperPort.compare(0, 3, "LPT") == 0 && UpperPort[3] >= '1' && UpperPort[3] <= '3')
        return 1 + (UpperPort[3] - '1');
    return pkPrinter;
}

std::string portNameOfKind(int Kind) {
    if (Kind >= 1 && Kind <= 3) return "LPT" + std::to_string(Kind);
    if (Kind >= 4 && Kind <= 12) return "COM" + std::to_string(Kind - 3);
    return "NUL";
}

std::string replaceAll(const std::string& S, const std::string& From, const std::string& To) {
    return StringReplace(S, From, To, TReplaceFlags{rfReplaceAll});
}

// A text line as the device takes it: plain capitals for accented ones, and
// the OEM code page (a line of 1000 characters or more is left as it is).
std::string deviceText(const std::string& Text) {
    std::string t = Text;
    // Both tables must keep the same order, as the position found in the first picks the plain
    // letter from the second: the accented A at position 0 becomes 'A'. The test of c keeps a zero
    // byte from matching the table's own end.
    static const char from[] = "\xC1\xC9\xCD\xD3\xDA\xC0\xC8\xCC\xD2\xD9\xDC";
    static const char to[] = "AEIOUAEIOUU";
    for (char& c : t)
        if (const char* at = c ? std::strchr(from, c) : nullptr) c = to[at - from];
    return t.size() < 1000 ? AnsiToOem(t) : t;
}

std::string field(TZQ7Taula& T, const std::string& Name) {
    TField* f = T.FindField(Name);
    return f ? f->AsString() : std::string();
}

// Reads the slot's escapes of the device model Code; false when the table
// cannot be opened or has no such model.
bool loadDeviceEscapes(int Slot, const std::string& Code) {
    if (!deviceTable) deviceTable = std::make_unique<TDeviceTable>();
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (Trim(Code).empty()) return false;   // no device
    // A model that begins with D comes from the "DSP.DBF" table in the data root; the others come
    // from "DSPNN.DBF" in the program folder, which is opened read-only.
    const bool own = Code[0] == 'D' || Code[0] == 'd';
    const std::string folder = own ? g.DataRoot : g.ProgramFolder;
    const std::string name = g.ProgramCode + (own ? "DSP.DBF" : "DSPNN.DBF");
    if (!FileExists(folder + name)) return false;
    TZQ7Taula table(nullptr);
    table.SetSubdir(folder);
    table.SetTableName(name);
    try {
        if (!own) table.SetReadOnly(true);
        TZQ7Taula* t = &table;
        OpenTableByNumber(t, 1001);
        table.SetIndexName("");
    } catch (const std::exception&) {
        return false;
    }
    const std::string letter(1, kTypeLetter[Slot]);
    const std::string model = UpperCase(TrimRight(Code));
    for (table.First(); !table.Eof(); table.Next()) {
        // Letter and model must both match, the model without regard to case or trailing blanks.
        // The first matching record is used.
        if (field(table, "D_CODIGO") != letter || UpperCase(TrimRight(field(table, "D_DESCRIP"))) != model) continue;
        std::array<std::string, DeviceSequenceCount> escapes;
        for (int s = 0; s < DeviceSequenceCount; ++s) {
            const std::string raw = field(table, kSequenceFields[s]);
            // The reader slots keep their first additional text as written: a formula.
            escapes[static_cast<size_t>(s)] =
                (s == 11 && (Slot == dsBarcode || Slot == dsScale)) ? raw : DecodeEscapeText(raw);
        }
        // All fields are read and decoded before the lock is taken, so another thread sees either
        // the old set or the whole new one and does not wait for the table.
        std::lock_guard<std::mutex> lock(escapesMutex);
        deviceTable->Escapes[static_cast<size_t>(Slot)] = escapes;
        return true;
    }
    return false;
}

bool slotOpen(int Slot) {
    const int kind = slotKind[static_cast<size_t>(Slot)];
    if (kind == pkNone) return false;
    if (kind == pkPrinter) return printerSlot[static_cast<size_t>(Slot)].Open;
    // A port is shared, so a slot also counts as open when another slot opened the port.
    return ports[static_cast<size_t>(kind)].Fd >= 0;
}

// A reader gives up its port before the port closes.
void letReadersGo(int Fd) {
    // Attach returns once the reader has left the port, so the descriptor is no longer being read
    // when closePort closes it.
    for (auto& r : readers)
        if (r && r->Fd() == Fd) r->Attach(-1);
}

// The user count is left alone here; closeDeviceSlot lowers it and resetDeviceTables clears it.
void closePort(int Kind) {
    TPortEntry& p = ports[static_cast<size_t>(Kind)];
    if (p.Fd < 0) return;
    letReadersGo(p.Fd);
    CloseDevicePortFile(p.Fd);
    p.Fd = -1;
}

// The result is a copy made under the lock, so it stays valid when the slot is set up again. A
// missing table or a number out of range gives an empty text.
std::string escape(int Slot, int Sequence) {
    if (!deviceTable || Slot < 0 || Slot >= DeviceSlotCount || Sequence < 0 || Sequence >= DeviceSequenceCount)
        return std::string();
    std::lock_guard<std::mutex> lock(escapesMutex);
    return deviceTable->Escapes[static_cast<size_t>(Slot)][static_cast<size_t>(Sequence)];
}

// Writes Bytes to the slot's port or printer document; the reason of a failure in Error.
bool writeRaw(const std::string& Bytes, int Slot, std::string& Error) {
    const int kind = slotKind[static_cast<size_t>(Slot)];
    if (kind == pkPrinter) {
        printerSlot[static_cast<size_t>(Slot)].Document += Bytes;
        return true;
    }
    // Drawer and display get a far shorter time-out than the other devices.
    const int timeout = (Slot == dsDrawer || Slot == dsDisplay) ? 100 : 10000;
    if (WriteDevicePort(ports[static_cast<size_t>(kind)].Fd, Bytes, timeout)) return true;
    Error = LastDevicePortError();
    return false;
}

// Sends the slot's finished raw document to its printer.
bool endPrinterDocument(int Slot, std::string& Error) {
    TPrinterSlot& p = printerSlot[static_cast<size_t>(Slot)];
    if (!p.Open) return true;
    // The slot is marked closed and emptied before sending, so a job that fails is not sent again
    // by the next close.
    p.Open = false;
    const std::string document = std::move(p.Document);
    p.Document.clear();
    try {
        SendRawPrintJob(p.Name, AnsiToUtf8(ZQ7GLOB->ProgramName + " : Impresi\xF3n Directa"), document);
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
    return true;
}

// Ends the slot's use of its port: a shared port closes with its last user.
bool closeDeviceSlot(int Slot, std::string& Error) {
    const int kind = slotKind[static_cast<size_t>(Slot)];
    if (kind == pkNone) return true;
    if (kind == pkPrinter) return endPrinterDocument(Slot, Error);
    const std::string settings = UpperCase(Trim(portSettings[static_cast<size_t>(kind)]));
    // Settings that end in "L" keep the display's port open between uses.
    if (Slot == dsDisplay && !settings.empty() && settings.back() == 'L') return true;
    TPortEntry& p = ports[static_cast<size_t>(kind)];
    if (p.Fd < 0) return true;
    FlushDevicePort(p.Fd);
    // With two users the port stays open and the count falls to 1; with one user the port closes
    // and the count falls to 0.
    if (p.Users <= 1) closePort(kind);
    if (p.Users > 0) --p.Users;
    return true;
}

void closeDeviceSlot(int Slot) {
    std::string error;
    if (!closeDeviceSlot(Slot, error)) sayOnce(Slot, error);
}

// Opens the port of a slot of kind 1-12 when it is closed.
bool openSlotPort(int Slot, std::string& Error) {
    const int kind = slotKind[static_cast<size_t>(Slot)];
    TPortEntry& p = ports[static_cast<size_t>(kind)];
    if (p.Fd >= 0) {
        // Each successful open counts as one use and needs its own closeDeviceSlot. A port already
        // open keeps the settings it was opened with.
        ++p.Users;
        return true;
    }
    p.Fd = OpenDevicePortFile(portNameOfKind(kind), portSettings[static_cast<size_t>(kind)], Slot == dsScale);
    if (p.Fd < 0) {
        Error = LastDevicePortError();
        return false;
    }
    ++p.Users;
    return true;
}

void startReader(int Slot, TZQ7Taula& Users, bool& AlreadyRunning) {
    // Four characters are enough for the port, so "COM3:" is read as "COM3". Anything but COM1 to
    // COM9 gets no reader.
    const std::string port = UpperCase(Trim(field(Users, std::string(kPrefixes[Slot]) + "_POR")).substr(0, 4));
    if (port.size() < 4 || port.compare(0, 3, "COM") != 0 || port[3] < '1' || port[3] > '9') return;
    const int fd = ports[static_cast<size_t>(portKindOf(port))].Fd;
    std::unique_ptr<TRebIOThread>& r = readers[static_cast<size_t>(Slot - dsBarcode)];
    if (r) {
        // The thread outlives a new set-up and just receives the new descriptor. If the port could
        // not be opened this is -1, and the reader waits.
        AlreadyRunning = true;
    } else {
        r = std::make_unique<TRebIOThread>(Slot);
    }
    r->Attach(fd);
}

std::string evaluateFormula(const std::string& Formula) {
    try {
        TAval3 evaluator;
        evaluator.SetFormula(Formula);
        evaluator.Evaluate();
        // A formula that fails gives an empty text instead of an exception, so one bad reading
        // does not stop the input loop.
        return evaluator.Resultat.AsString();
    } catch (const std::exception&) {
        return std::string();
    }
}

void handleByte(int Slot, unsigned char Byte) {
    if (!deviceTable) return;
    const std::string terminatorText = escape(Slot, 12);
    // The first byte of sequence 12 ends a reading; without that sequence a zero byte does.
    const unsigned char terminator = terminatorText.empty() ? 0 : static_cast<unsigned char>(terminatorText[0]);
    std::string& buffer = Slot == dsBarcode ? deviceTable->BarcodeBuffer : deviceTable->ScaleBuffer;
    if (Byte != terminator) {
        buffer += static_cast<char>(Byte);
        return;
    }
    // The terminator is not part of the reading, and the buffer is empty again before the formula
    // runs.
    const std::string received = std::move(buffer);
    buffer.clear();
    std::string formula = Trim(escape(Slot, 11));
    std::string text = received;
    if (Slot == dsBarcode) {
        if (!formula.empty()) {
            std::string bytes;
            // The code goes into the formula byte by byte, so quotes or control characters in it
            // cannot break the expression: a reading of "12" turns "@" into "chr(49)+chr(50)".
            for (unsigned char c : received)
                bytes += (bytes.empty() ? "chr(" : "+chr(") + std::to_string(c) + ")";
            text = evaluateFormula(replaceAll(formula, "@", bytes));
        }
        // A barcode is played as keys at once, provided its macro could be prepared.
        if (TypeTextAsKeys(BarcodeMacroFile(), text, false)) PlayMacroFile(BarcodeMacroFile(), false);
        return;
    }
    if (!formula.empty()) {
        // The scale's answer goes in as a quoted text without carriage returns: "1.250" followed
        // by CR turns "@" into "'1.250'".
        formula = replaceAll(replaceAll(formula, "@", "'" + received + "'"), "\r", "");
        text = evaluateFormula(formula);
    }
    // Unlike a barcode, the reading is not played here; it goes to the macro file that
    // RequestScaleReading deleted beforehand.
    TypeTextAsKeys(ScaleReadingMacroFile(), text, false);
}

// A slot printer of listings in text mode: a run's bytes go to the slot
// after its open and start sequences, then its end sequence; a device that
// cannot be reached or written fails the run.
class TDeviceSlotPrinter : public TFilePrinter {
public:
    explicit TDeviceSlotPrinter(int Slot) : TFilePrinter(std::string()), slot_(Slot) {}
    std::string Name() const override { return "Dispositivo " + std::to_string(slot_); }
    void WriteRaw(const std::string& Bytes) override {
        // The slot and port tables belong to the main thread, while a listing may run on another
        // one.
        RunOnMainThread([&] {
            const int kind = slotKind[static_cast<size_t>(slot_)];
            if (kind == pkNone) deviceFailure(slot_, "the user has no device there");
            std::string error;
            if (kind == pkPrinter) {
                printerSlot[static_cast<size_t>(slot_)].Open = true;
                printerSlot[static_cast<size_t>(slot_)].Document.clear();
            } else if (!openSlotPort(slot_, error)) {
                deviceFailure(slot_, error);
            }
            devicesBusy = true;
            // The open sequence, then the start (which repeats the open
            // sequence before its own), the run, the end.
            const std::string bytes = escape(slot_, 0) + escape(slot_, 0) + escape(slot_, 1) + Bytes + escape(slot_, 2);
            const bool written = writeRaw(bytes, slot_, error);
            devicesBusy = false;
            std::string closing;
            // The slot is closed before any failure is thrown, so that a failed write does not
            // keep the port or the printer document open. The write's error comes before that of
            // the close.
            const bool closed = closeDeviceSlot(slot_, closing);
            if (!written) deviceFailure(slot_, error);
            if (!closed) deviceFailure(slot_, closing);
        });
    }

private:
    int slot_;
};

}  // namespace

// Numbers become bytes, so "27,64" gives the bytes 27 and 64. A marker such as "#DIBAL#" is copied
// whole for BuildScaleData to replace later, and one character after each item is dropped as the
// separator.
std::string DecodeEscapeText(const std::string& Text) {
    std::string out, t = Text;
    while (!t.empty()) {
        if (t[0] >= '0' && t[0] <= '9') {
            size_t n = 0;
            long value = 0;
            while (n < t.size() && t[n] >= '0' && t[n] <= '9') {
                // The value stops growing once it reaches 1000, so a long run of digits cannot
                // overflow. It is then above 255 and gives no byte.
                if (value < 1000) value = value * 10 + (t[n] - '0');
                ++n;
            }
            if (value < 256) out += static_cast<char>(value);
            t.erase(0, n);
        } else if (t[0] == '#') {
            t.erase(0, 1);
            const size_t close = t.find('#');
            if (close != std::string::npos) {
                out += "#" + t.substr(0, close + 1);
                t.erase(0, close + 1);
            }
        }
        if (!t.empty()) t.erase(0, 1);   // the separator
    }
    return out;
}

std::string BuildScaleData(const std::string& Text, const std::string& Amount, char DecimalSeparator) {
    const size_t at = Text.find("#DIBAL#");
    if (at == std::string::npos) return Text;
    auto padLeft = [](std::string s, size_t n) {
        // Cutting to n characters first keeps n - s.size() from going below zero.
        s = s.substr(0, n);
        return std::string(n - s.size(), '0') + s;
    };
    std::string a;
    const size_t p = Amount.find(DecimalSeparator);
    if (p == std::string::npos) {
        const std::string last = Amount.size() > 3 ? Amount.substr(Amount.size() - 3) : Amount;
        // An amount without a separator counts as whole units: "7" gives "00700".
        a = padLeft(Trim(last), 3) + "00";
    } else {
        // Counting from 1, the integer part is p - 1 characters from position p - 4.
        const long position = static_cast<long>(p) + 1 - 4;
        const size_t start = position < 1 ? 0 : static_cast<size_t>(position - 1);
        const std::string integer = Amount.substr(start, p);
        std::string decimals = Trim(Amount.substr(p + 1)).substr(0, 2);
        decimals += std::string(2 - decimals.size(), '0');
        // The result has three integer digits and two decimals: "12,5" gives "012" and "50", so
        // "01250".
        a = padLeft(Trim(integer), 3) + decimals;
    }
    std::string text = Text;
    text.replace(at, 7, a + "#CRC_DIBAL#");
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : 0; };
    int x = 0;
    // The check digit is the exclusive or of the first seven characters of the whole text.
    // "98#DIBAL#" with "12,5" begins "9801250", where 9^8^0^1^2^5^0 is 7, so the text sent is
    // "98012507".
    for (size_t i = 0; i < 7; ++i) x ^= digit(i);
    if (x <= 9) return replaceAll(text, "#CRC_DIBAL#", std::string(1, static_cast<char>('0' + x)));
    // A check value above 9 does not fit one digit, so a line with a zero amount replaces the
    // whole text. For a text beginning "98" the last digit is 9^8 = 1, which gives "98000001". Two
    // decimal digits combine to 15 at most, so the index stays inside the table.
    return std::string("9800000") + "0123456789ABCDEF"[digit(0) ^ digit(1)] + "\r\n";
}

void InitDeviceSlot(int Slot, const std::string& Code, const std::string& Port, const std::string& Settings) {
    if (Slot < 0 || Slot >= DeviceSlotCount) return;
    std::string code = Code;
    // A model of "0" without port and settings means that no device was chosen.
    if (Trim(code) == "0" && Port.empty() && Settings.empty()) code.clear();
    // The old use must be closed while slotKind still names its port or printer; the next line
    // forgets it.
    closeDeviceSlot(Slot);
    slotKind[static_cast<size_t>(Slot)] = pkNone;
    failureSaid[static_cast<size_t>(Slot)] = false;
    if (!loadDeviceEscapes(Slot, code)) return;
    const std::string port = UpperCase(Port);
    if (port.empty()) return;
    const size_t colon = port.find(':');
    // Only the part before a colon names the port, so "COM1:9600" is COM1.
    const int kind = portKindOf(Trim(colon == std::string::npos ? port : port.substr(0, colon)));
    if (kind == pkPrinter) {
        printerSlot[static_cast<size_t>(Slot)].Name = port;
        printerSlot[static_cast<size_t>(Slot)].Open = false;
        slotKind[static_cast<size_t>(Slot)] = pkPrinter;
        return;
    }
    // Slots up to the display remember their port here and open it when sequence 0 is sent. The
    // others keep theirs open from now on, since input can arrive at any time.
    if (Slot <= dsDisplay) {
        slotKind[static_cast<size_t>(Slot)] = kind;
    } else {
        TPortEntry& p = ports[static_cast<size_t>(kind)];
        if (p.Fd < 0) {
            p.Fd = OpenDevicePortFile(Port, Settings, Slot == dsScale);
            if (p.Fd < 0) sayOnce(Slot, LastDevicePortError());
        }
        // The kind is set only with an open port, so a device that failed to open is treated as
        // absent afterwards.
        if (p.Fd >= 0) {
            slotKind[static_cast<size_t>(Slot)] = kind;
            ++p.Users;
        }
    }
    portSettings[static_cast<size_t>(kind)] = Settings;
}

bool LoadUserDevices(TZQ7Taula& Users) {
    bool running = false;
    auto slot = [&](int Slot) {
        const std::string p = kPrefixes[Slot];
        if (!Users.FindField(p + "_COD")) return;
        InitDeviceSlot(Slot, field(Users, p + "_COD"), Trim(field(Users, p + "_POR")), Trim(field(Users, p + "_CFG")));
    };
    for (int s : {0, 1, 2, 3, 5, 4, 6}) slot(s);
    // The reader starts right after its slot, because it takes over the descriptor that the slot's
    // set-up has just opened.
    startReader(dsBarcode, Users, running);
    slot(dsScale);
    startReader(dsScale, Users, running);
    slot(dsCardReader);
    return running;
}

void CloseDevicePorts() {
    // Printer documents still open are sent first, since the reset below would discard them. The
    // ports then close whatever their user counts are.
    for (int s = 0; s < DeviceSlotCount; ++s)
        if (slotKind[static_cast<size_t>(s)] == pkPrinter && printerSlot[static_cast<size_t>(s)].Open) closeDeviceSlot(s);
    for (int k = 0; k < static_cast<int>(ports.size()); ++k) closePort(k);
    resetDeviceTables();
    devicesBusy = false;
}

void ShutdownDevices() {
    // The readers end first, so no new byte can be queued during the rest. inputMutex must not be
    // held here, as a reader may need it before it can finish.
    for (auto& r : readers) r.reset();
    CloseDevicePorts();
    deviceTable.reset();
    std::lock_guard<std::mutex> in(inputMutex);
    input.clear();
}

// For printers, drawer and display the order is 0 to open, 1 to start, then the content, and 2 to
// end; before the open other sequences are dropped. The end closes the port or sends the collected
// print job.
void DeviceSendSequence(int Slot, int Sequence) {
    if (Slot < 0 || Slot >= DeviceSlotCount || Sequence < 0 || Sequence >= DeviceSequenceCount) return;
    if ((Slot == dsDrawer || Slot == dsDisplay) && devicesBusy) return;
    // The mark follows the sequences even when the slot has no device, so a start must be followed
    // by its end or the drawer and display stay blocked.
    if (Slot <= 3 && Sequence == 1) devicesBusy = true;
    if (Slot <= 3 && Sequence == 2) devicesBusy = false;
    const int kind = slotKind[static_cast<size_t>(Slot)];
    std::string error;
    if (kind == pkPrinter && Sequence == 0 && !printerSlot[static_cast<size_t>(Slot)].Open) {
        printerSlot[static_cast<size_t>(Slot)].Open = true;
        printerSlot[static_cast<size_t>(Slot)].Document.clear();
    } else if (kind != pkNone && kind != pkPrinter && Slot <= dsDisplay && Sequence == 0) {
        if (!openSlotPort(Slot, error)) {
            sayOnce(Slot, error);
            return;
        }
    }
    if (kind == pkNone || !slotOpen(Slot)) return;
    // The start repeats the access sequence in front of its own, so after the open the device gets
    // it a second time.
    if (Sequence == 1 && (Slot <= 3 || kind == pkPrinter)) {
        const std::string access = escape(Slot, 0);
        if (!access.empty() && !writeRaw(access, Slot, error)) sayOnce(Slot, error);
    }
    std::string text = escape(Slot, Sequence);
    if (text.find("#DIBAL#") != std::string::npos) {
        const std::string separator = DecimalSeparatorText();
        text = BuildScaleData(text, ScaleAmountText, separator.empty() ? ',' : separator[0]);
    }
    if (!text.empty() && !writeRaw(text, Slot, error)) sayOnce(Slot, error);
    if (Sequence == 2 && (Slot <= dsDisplay || kind == pkPrinter)) closeDeviceSlot(Slot);
}

void DeviceWriteText(int Slot, const std::string& Text) {
    if (Slot < 0 || Slot >= DeviceSlotCount || Text.empty()) return;
    if ((Slot == dsDrawer || Slot == dsDisplay) && devicesBusy) return;
    if (!slotOpen(Slot)) return;
    DeviceWriteRaw(deviceText(Text), Slot);
}

// The busy mark is not tested here, so raw bytes for the drawer or display go out even during a
// printer's run.
void DeviceWriteRaw(const std::string& Bytes, int Slot) {
    if (Slot < 0 || Slot >= DeviceSlotCount || !slotOpen(Slot)) return;
    std::string error;
    if (!writeRaw(Bytes, Slot, error)) sayOnce(Slot, error);
}

bool DeviceTablePresent() { return deviceTable != nullptr; }
int SlotPortKind(int Slot) { return Slot >= 0 && Slot < DeviceSlotCount ? slotKind[static_cast<size_t>(Slot)] : pkNone; }
bool DevicesBusy() { return devicesBusy; }
std::string DeviceEscape(int Slot, int Sequence) { return escape(Slot, Sequence); }
bool DeviceReaderRunning(int Slot) {
    return (Slot == dsBarcode || Slot == dsScale) && readers[static_cast<size_t>(Slot - dsBarcode)] != nullptr;
}
int DevicePortHandle(int Kind) { return Kind >= 0 && Kind < 14 ? ports[static_cast<size_t>(Kind)].Fd : -1; }
int DevicePortUsers(int Kind) { return Kind >= 0 && Kind < 14 ? ports[static_cast<size_t>(Kind)].Users : 0; }

std::string ScaleReadingMacroFile() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    // The name carries the user's letter, so users of the same folder do not share a reading; a
    // blank letter is left out and gives "LBASC.MCR".
    return g.ProgramFolder + g.TablePrefix + "LBASC" + Trim(std::string(1, g.UserLetter)) + ".MCR";
}

std::string BarcodeMacroFile() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.ProgramFolder + g.TablePrefix + "LEAN" + Trim(std::string(1, g.UserLetter)) + ".MCR";
}

bool RequestScaleReading() {
    if (!deviceTable) return false;
    // The old macro and any half-received answer are removed before the request, so what appears
    // afterwards belongs to this reading. True means that the request was made, not that the scale
    // answered.
    ZQ1DeleteFile(ScaleReadingMacroFile(), false);
    deviceTable->ScaleBuffer.clear();
    DeviceSendSequence(dsScale, 3);
    return true;
}

void ProcessDeviceInput() {
    while (true) {
        std::pair<int, unsigned char> next;
        {
            // The lock covers just the removal of one byte. A reading may evaluate a formula and
            // play a macro, and the readers must be able to add bytes meanwhile.
            std::lock_guard<std::mutex> in(inputMutex);
            if (input.empty()) return;
            next = input.front();
            input.pop_front();
        }
        handleByte(next.first, next.second);
    }
}

void InstallPointOfSaleDevices() {
    PointOfSaleDevices.SlotPrinter = [](int Slot) -> std::unique_ptr<TPrinter> {
        return std::make_unique<TDeviceSlotPrinter>(Slot);
    };
    // A listing may call this from its own thread, which is why escape takes escapesMutex.
    PointOfSaleDevices.Sequence = [](int Slot, int Sequence) { return escape(Slot, Sequence); };
    PointOfSaleDevices.TextConversion = [](const std::string& Text) { return deviceText(Text); };
}
