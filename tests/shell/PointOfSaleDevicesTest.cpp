// The point-of-sale devices of a user: escape texts and the label scale's
// data as tables of cases; ticket printer, cash drawer, display, barcode
// reader and scale on serial ports that socat's pseudo-terminal pairs stand
// for, with Python reading and writing the device's end; a printer slot
// whose raw job a queue of the private CUPS server hands to a Python
// listener. The device escape tables and the user's record are written by
// python3-dbf.
#include "ShellFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "listing/ListingJobs.h"
#include "platform/ui/Printers.h"
#include "shell/ZQ7IODEV.h"
#include "shell/ZQ7Macros.h"

extern char** environ;

namespace {

struct EscapeCase {
    const char* text;
    std::string bytes;
};

TEST(DeviceEscapes, DecodeAsTheTableFormatSays) {
    const EscapeCase cases[] = {
        {"27,112,0,25,250", std::string("\x1b\x70\x00\x19\xfa", 5)},
        {"300,13", "\r"},
        {"#DIBAL#,13,10", "#DIBAL#\r\n"},
        {"57,56,#DIBAL#,13,10", "98#DIBAL#\r\n"},
        {"98#DIBAL#,13,10", "b\r\n"},          // "#" was 98's separator: DIBAL# is no placeholder
        {"27 64", "\x1b@"},
        {"#X", ""},                            // a lone mark gives nothing
        {"a,27", std::string("\x1b", 1)},      // a letter and its separator give nothing
        {"", ""},
        {"0", std::string("\0", 1)},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(DecodeEscapeText(c.text), c.bytes) << c.text;
}

struct ScaleCase {
    const char* text;
    const char* amount;
    const char* data;
};

TEST(DeviceEscapes, LabelScaleDataCarriesAmountAndCheckDigit) {
    const ScaleCase cases[] = {
        {"98#DIBAL#\r\n", "", "98000001\r\n"},
        {"98#DIBAL#\r\n", "12,50", "98012507\r\n"},
        {"98#DIBAL#\r\n", "7", "98007006\r\n"},
        {"98#DIBAL#\r\n", "1234,5", "98123504\r\n"},   // the integer part cut to three
        {"97#DIBAL#\r\n", "", "9800000E\r\n"},           // 9^7 = 14: the short form
        {"ABC", "1,5", "ABC"},                           // no placeholder: unchanged
    };
    // The check digit is the exclusive or of the first seven digits.
    for (const ScaleCase& c : cases) EXPECT_EQ(BuildScaleData(c.text, c.amount, ','), c.data) << c.text << " " << c.amount;
}

void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// A pair of pseudo-terminals joined by socat: the program's port and the device's end.
class TPtyPair {
public:
    TPtyPair(const std::string& Port, const std::string& Device) : port_(Port), device_(Device) {
        const std::string a = "pty,raw,echo=0,link=" + Port, b = "pty,raw,echo=0,link=" + Device;
        const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            if (access(Port.c_str(), F_OK) == 0 && access(Device.c_str(), F_OK) == 0) return;
            Pause(50);
        }
    }
    ~TPtyPair() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Ready() const { return pid_ > 0 && access(port_.c_str(), F_OK) == 0 && access(device_.c_str(), F_OK) == 0; }

private:
    std::string port_, device_;
    pid_t pid_ = 0;
};

class PosDevices : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (!HavePythonDbf()) FAIL() << "python3-dbf is not installed";
        if (std::system("socat -V >/dev/null 2>&1") != 0) FAIL() << "socat is not installed";
        auto& g = *ZQ7GLOB;
        g.ProgramFolder = "C:\\KORVO\\PROG\\";
        g.UserLetter = 'X';
        ForceDirectories(Native("C/KORVO/PROG"));
        // The devices delivered with the program, and one of the user's own.
        WriteEscapeTable(Native("C/KORVO/PROG/VLDSPNN.DBF"),
                         "('I','EPSON TM','27,64','27,33,0','10,10,29,86,0','27,33,32','27,33,0','','','','','29,86,1','7','','',''),"
                         "('C','CAJON','','27,112,0,25,250','','','','','','','','','','','',''),"
                         "('V','VISOR','','12','','','','','','','','','','','',''),"
                         "('B','BALANZA','','','','36,13','','','','','','','','ALLTRIM(@)','13',''),"
                         "('E','LECTOR','','','','','','','','','','','','@','13','')");
        WriteEscapeTable(Native("C/KORVO/VLDSP.DBF"),
                         "('I','DTICKET','64','65','66','','','','','','','','','','','')");
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            pairs_.push_back(std::make_unique<TPtyPair>(Native("com" + n), Native("dev" + n)));
            setenv(("ZQ_COM" + n).c_str(), Native("com" + n).c_str(), 1);
        }
        for (auto& p : pairs_) ASSERT_TRUE(p->Ready()) << "socat did not make its pseudo-terminals";
        MacroServices.PlayerTimer = [](bool) {};
    }
    void TearDown() override {
        ShutdownDevices();
        StopMacro();
        MacroServices = TMacroServices();
        PointOfSaleDevices = TPointOfSaleDevices();
        pairs_.clear();
        for (int i = 1; i <= 3; ++i) unsetenv(("ZQ_COM" + std::to_string(i)).c_str());
        ShellFixture::TearDown();
    }
    void WriteEscapeTable(const std::string& File, const std::string& Rows) {
        const std::string out =
            Python("import dbf\n"
                   "f=['D_CODIGO C(1)','D_DESCRIP C(41)']+['%s C(40)'%n for n in "
                   "'D_ACCESO D_INICIO D_FINAL D_EXPA_ON D_EXPA_OFF D_SUBR_ON D_SUBR_OFF D_COLR_ON D_COLR_OFF D_CORTE "
                   "D_ZUMBADOR'.split()]+['D_ADIC_1 C(200)','D_ADIC_2 C(40)','D_ADIC_3 C(40)']\n"
                   "t=dbf.Table('" + File + "',';'.join(f),codepage='cp1252'); t.open(dbf.READ_WRITE)\n"
                   "for r in [" + Rows + "]: t.append(r)\n"
                   "t.close()\n");
        ASSERT_EQ(out, "") << out;
    }
    // What the device received, as hexadecimal pairs, read by Python until
    // the line stays quiet for half a second.
    std::string DeviceReceived(int N) {
        return Trim(Python("import os,select\n"
                           "fd=os.open('" + Native("dev" + std::to_string(N)) + "',os.O_RDONLY|os.O_NONBLOCK)\n"
                           "d=b''\n"
                           "while select.select([fd],[],[],0.5)[0]:\n"
                           "  d+=os.read(fd,4096)\n"
                           "print(d.hex())\n"));
    }
    void DeviceSends(int N, const std::string& PythonBytes) {
        Python("import os\nfd=os.open('" + Native("dev" + std::to_string(N)) + "',os.O_WRONLY)\nos.write(fd," +
               PythonBytes + ")\n");
    }
    // Serves the readers' bytes on the main thread until File exists.
    bool WaitForFile(const std::string& File) {
        for (int i = 0; i < 100; ++i) {
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            ProcessDeviceInput();
            if (FileExists(File)) return true;
            Pause(50);
        }
        return false;
    }
    // The text a macro file types, read by Python from its 20-byte records.
    std::string MacroText(const std::string& WindowsName) {
        return Trim(Python("import struct\n"
                           "d=open('" + Native(WindowsName) + "','rb').read()\n"
                           "s=''\n"
                           "for i in range(len(d)//20):\n"
                           "  m,l,h,t,w=struct.unpack_from('<5I',d,20*i)\n"
                           "  v=l&0xFF\n"
                           "  if m==0x100 and 0x30<=v<=0x39: s+=chr(v)\n"
                           "  if m==0x100 and v==0xBE: s+='.'\n"
                           "print(s)\n"));
    }
    // The user X with the devices given as FIELD=value pairs (python3-dbf).
    void UserWithDevices(const std::string& Assignments) {
        EnsureUsersTable();
        AddUser("X", "Caja", "");
        const std::string out = Python("import dbf\n"
                                       "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open(dbf.READ_WRITE)\n"
                                       "for r in t:\n"
                                       "  if r.u_codigo=='X':\n"
                                       "    with r: " + Assignments + "\n"
                                       "t.close()\n");
        ASSERT_EQ(out, "") << out;
    }
    bool LoadUser() {
        TZQ7Taula users(nullptr);
        TZQ7Taula* p = &users;
        OpenTableByNumber(p, 0);
        EXPECT_TRUE(SeekUser(users, "X"));
        CloseDevicePorts();
        const bool running = LoadUserDevices(users);
        users.Close();
        return running;
    }
    std::vector<std::unique_ptr<TPtyPair>> pairs_;
};

// A ticket: open, start, a line (accented capitals plain, the OEM code page),
// the cut, the end; the drawer waits while the ticket prints, then opens.
TEST_F(PosDevices, TicketSequencesAndTextReachTheSerialPortCrosscheck) {
    InitDeviceSlot(dsTicket, "EPSON TM", "COM1", "9600,N,8,1");
    InitDeviceSlot(dsDrawer, "CAJON", "COM1:", "9600,N,8,1");
    ASSERT_EQ(SlotPortKind(dsTicket), 4);
    ASSERT_EQ(SlotPortKind(dsDrawer), 4);
    EXPECT_EQ(DevicePortHandle(4), -1);   // printers and drawer open on their first sequence
    DeviceSendSequence(dsTicket, 0);
    DeviceSendSequence(dsTicket, 1);
    EXPECT_TRUE(DevicesBusy());
    DeviceWriteText(dsTicket, "\xC1RBOL \xF1\r\n");
    DeviceSendSequence(dsDrawer, 0);   // ignored while the ticket prints
    DeviceSendSequence(dsDrawer, 1);
    DeviceSendSequence(dsTicket, 9);
    DeviceSendSequence(dsTicket, 2);
    EXPECT_FALSE(DevicesBusy());
    EXPECT_EQ(DevicePortHandle(4), -1);
    EXPECT_EQ(DeviceReceived(1), "1b40" "1b40" "1b2100" "4152424f4c20a40d0a" "1d5601" "0a0a1d5600");
    DeviceSendSequence(dsDrawer, 0);
    DeviceSendSequence(dsDrawer, 1);
    DeviceSendSequence(dsDrawer, 2);
    EXPECT_EQ(DeviceReceived(1), "1b700019fa");
    EXPECT_TRUE(messages_.empty());
}

// Two slots on one port share its handle; the port closes with its last
// user, except for a display whose settings end with "L".
TEST_F(PosDevices, SharedPortsCloseWithTheirLastUser) {
    InitDeviceSlot(1, "EPSON TM", "COM2", "9600,N,8,1");
    InitDeviceSlot(2, "DTICKET", "com2", "9600,N,8,1");
    DeviceSendSequence(1, 0);
    const int handle = DevicePortHandle(5);
    ASSERT_GE(handle, 0);
    DeviceSendSequence(2, 0);
    EXPECT_EQ(DevicePortHandle(5), handle);
    EXPECT_EQ(DevicePortUsers(5), 2);
    DeviceSendSequence(1, 2);
    EXPECT_EQ(DevicePortHandle(5), handle);
    DeviceSendSequence(2, 2);
    EXPECT_EQ(DevicePortHandle(5), -1);
    // The user's own model (its code begins with "D") comes from the data root's table.
    EXPECT_EQ(DeviceReceived(2), "1b40" "40" "0a0a1d5600" "42");
    InitDeviceSlot(dsDisplay, "VISOR", "COM3", "9600,N,8,1,*L");
    DeviceSendSequence(dsDisplay, 0);
    DeviceSendSequence(dsDisplay, 1);
    DeviceWriteText(dsDisplay, "TOTAL 5,00");
    DeviceSendSequence(dsDisplay, 2);
    EXPECT_GE(DevicePortHandle(6), 0);
    EXPECT_EQ(DeviceReceived(3), "0c" "544f54414c20352c3030");
    // A model the table lacks, or no code: no device.
    InitDeviceSlot(3, "NINGUNO", "COM1", "");
    InitDeviceSlot(dsDrawer, "0", "", "");
    EXPECT_EQ(SlotPortKind(3), pkNone);
    EXPECT_EQ(SlotPortKind(dsDrawer), pkNone);
}

// A port that is not there is said once; the slot's sequences then send nothing.
TEST_F(PosDevices, AnUnreachablePortIsSaidOnce) {
    setenv("ZQ_COM9", Native("nothing-here").c_str(), 1);
    InitDeviceSlot(dsTicket, "EPSON TM", "COM9", "");
    for (int i = 0; i < 3; ++i) DeviceSendSequence(dsTicket, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("nothing-here"), std::string::npos) << messages_[0];
    // A listing for that slot fails, saying why.
    InstallPointOfSaleDevices();
    try {
        PointOfSaleDevices.SlotPrinter(0)->WriteRaw("X\r\n");
        ADD_FAILURE() << "the listing's device output passed for done";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("nothing-here"), std::string::npos) << e.what();
    }
    unsetenv("ZQ_COM9");
}

// The scale and the barcode reader: their readers run from the user's set-up,
// Ctrl+1's request goes to the scale and its reading becomes the macro that
// types it; a set-up again hands the running readers the new ports.
TEST_F(PosDevices, ReadersTurnWhatTheDevicesSendIntoKeysCrosscheck) {
    QCoreApplication* app = QCoreApplication::instance();
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> own;
    if (!app) own = std::make_unique<QCoreApplication>(argc, argv);
    UserWithDevices("r.u_bas_cod='BALANZA'; r.u_bas_por='COM2'; r.u_bas_cfg='9600,N,8,1'; "
                    "r.u_lcb_cod='LECTOR'; r.u_lcb_por='COM3'; r.u_lcb_cfg='9600,N,8,1'");
    EXPECT_FALSE(LoadUser());
    EXPECT_EQ(SlotPortKind(dsScale), 5);
    EXPECT_EQ(SlotPortKind(dsBarcode), 6);
    EXPECT_TRUE(DeviceReaderRunning(dsScale));
    EXPECT_TRUE(DeviceReaderRunning(dsBarcode));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(RequestScaleReading());
        EXPECT_EQ(DeviceReceived(2), "240d");
        DeviceSends(2, "b' 01.250\\r'");
        ASSERT_TRUE(WaitForFile(Native("C/KORVO/PROG/VLLBASCX.MCR")));
        EXPECT_EQ(MacroText("C/KORVO/PROG/VLLBASCX.MCR"), "01.250");
        // The barcode reader's code is typed at once.
        DeviceSends(3, "b'42\\r'");
        ASSERT_TRUE(WaitForFile(Native("C/KORVO/PROG/VLLEANX.MCR")));
        EXPECT_EQ(MacroText("C/KORVO/PROG/VLLEANX.MCR"), "42");
        StopMacro();
        std::remove(Native("C/KORVO/PROG/VLLEANX.MCR").c_str());
        // The user's devices set up again: the readers go on, on the ports opened anew.
        if (round == 0) {
            EXPECT_TRUE(LoadUser());
        }
    }
    EXPECT_TRUE(messages_.empty());
    ShutdownDevices();   // the readers end before the application object
}

// A printer slot: its document goes as one raw job to the print queue, here
// a queue of the private CUPS server whose device is a Python listener.
TEST_F(PosDevices, APrinterSlotSendsOneRawJobCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups")) FAIL() << "the private CUPS server did not start";
    const std::string server = std::getenv("CUPS_SERVER");
    const std::string portFile = Native("listener.port"), out = Native("job");
    // The listener takes two jobs, each into its own file.
    std::system(("/usr/bin/python3 -c \"\nimport socket\ns=socket.socket(); s.bind(('127.0.0.1',0)); s.listen(2)\n"
                 "open('" + portFile + ".tmp','w').write(str(s.getsockname()[1]))\nimport os; os.rename('" + portFile +
                 ".tmp','" + portFile + "')\ns.settimeout(30)\nfor n in range(2):\n  c,_=s.accept(); d=b''\n"
                 "  while True:\n    b=c.recv(4096)\n    if not b: break\n    d+=b\n"
                 "  c.close(); open('" + out + "%d.tmp' % n,'wb').write(d); os.rename('" + out + "%d.tmp' % n,'" + out + "%d' % n)\n\" >/dev/null 2>&1 &").c_str());
    for (int i = 0; i < 100 && !FileExists(portFile); ++i) Pause(50);
    ASSERT_TRUE(FileExists(portFile));
    const std::string queue = "ZQ-POS-" + std::to_string(getpid());
    int st = 0;
    RunCmd("lpadmin -h " + server + " -p " + queue + " -v socket://127.0.0.1:" + Trim(RunCmd("cat " + portFile, &st)) +
               " -E 2>&1",
           &st);
    ASSERT_EQ(st, 0);
    struct Drop {
        std::string cmd;
        ~Drop() {
            int s = 0;
            RunCmd(cmd, &s);
        }
    } drop{"lpadmin -h " + server + " -x " + queue + " 2>&1"};
    InitDeviceSlot(1, "EPSON TM", queue, "");
    ASSERT_EQ(SlotPortKind(1), pkPrinter);
    DeviceSendSequence(1, 0);
    DeviceSendSequence(1, 1);
    DeviceWriteText(1, "HOLA \xC9XITO\r\n");
    DeviceSendSequence(1, 2);
    // A listing's text for the slot, through what the job runner calls.
    InstallPointOfSaleDevices();
    PointOfSaleDevices.SlotPrinter(1)->WriteRaw("LINEA\r\n");
    for (int i = 0; i < 200 && !FileExists(out + "1"); ++i) Pause(50);
    auto hex = [&](const std::string& File) {
        return Trim(Python("print(open('" + File + "','rb').read().hex())\n"));
    };
    EXPECT_EQ(hex(out + "0"), "1b40" "1b40" "1b2100" "484f4c4120455849544f0d0a" "0a0a1d5600");
    EXPECT_EQ(hex(out + "1"), "1b40" "1b40" "1b2100" "4c494e45410d0a" "0a0a1d5600");
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
