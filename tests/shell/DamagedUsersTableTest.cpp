// A users table that will not open is no way in: cut short at any point, the
// start stops with a message naming the file, and never puts a new table
// with a password-less supervisor in its place. Repaired at the person's
// word, the damaged file is kept first (no earlier copy is ever overwritten)
// and the users it still holds whole keep their passwords. python3-dbf reads
// what is left.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ShellFixture.h"

namespace {

namespace fs = std::filesystem;

class DamagedUsersTable : public ShellFixture {
protected:
    // X with the password "jefe", then A, B and C with theirs; the index
    // made as the start makes it. Answers the header and record lengths.
    void WriteUsers() {
        EnsureUsersTable();
        SetSupervisorPassword("jefe");
        AddUser("A", "Ana", "ana");
        AddUser("B", "Berta", "berta");
        AddUser("C", "Carles", "carles");
        const std::string bytes = Bytes(Native("C/KORVO/VELMORA.DBF"));
        ASSERT_GT(bytes.size(), 32u);
        header_ = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
        width_ = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
        ASSERT_EQ(bytes.size(), static_cast<size_t>(header_ + 4 * width_ + 1));
    }
    static std::string Bytes(const std::string& File) {
        std::ifstream in(File, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The users python3-dbf reads, with whether each keeps its password.
    std::string UsersAsRead() {
        return Python("import dbf\n"
                      "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
                      "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
                      "print(' '.join(r.u_codigo + ':' + rot47(r.u_clave.strip()) for r in t))\n");
    }
    // Nobody gets in without a password: the login window is given up.
    void GiveUpAtTheLogin() {
        class TGiveUp : public TZQ7LoginDialog {
        public:
            TGiveUp() : users_(nullptr) {}
            TZQ7Taula& Users() override { return users_; }
            std::string Code() const override { return ""; }
            void SetCode(const std::string&) override {}
            void SetPassword(const std::string&) override {}
            bool HasPassword() const override { return false; }
            bool ShowModal() override { return false; }

        private:
            TZQ7Taula users_;
        };
        SessionHooks.CreateLoginDialog = [] { return std::make_unique<TGiveUp>(); };
    }
    int header_ = 0, width_ = 0;
};

// Where the table is cut: in its header, right after it, inside X's record,
// inside A's, between two records and inside the last one.
struct CutCase {
    const char* Name;
    int HeaderPart;   // bytes of the header kept, -1 all of it
    int Records;      // whole records kept after a whole header
    int Part;         // bytes of the next record kept
    const char* Left;  // the users python3-dbf reads after the repair; "" when it cannot be repaired
};

class CutTable : public DamagedUsersTable, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTable, CancelStopsTheStartAndOKRepairsWhatCanBe) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const CutCase& c = GetParam();
    WriteUsers();
    const std::string file = Native("C/KORVO/VELMORA.DBF");
    const int64_t size = c.HeaderPart >= 0 ? c.HeaderPart : header_ + c.Records * width_ + c.Part;
    fs::resize_file(file, static_cast<uintmax_t>(size));
    const std::string damaged = Bytes(file);

    // Cancel: nothing is logged in, nothing is made, nothing renamed.
    std::vector<std::pair<std::string, uint16_t>> asked;
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t Buttons, int, const std::string&) {
        asked.emplace_back(Text, Buttons);
        return 2;
    };
    EXPECT_FALSE(IdentifyUser("", true));
    EXPECT_TRUE(ProgramEnding);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].first.find("C:\\KORVO\\VELMORA.DBF"), std::string::npos) << asked[0].first;
    EXPECT_NE(asked[0].first.find("copia de seguridad"), std::string::npos) << asked[0].first;
    EXPECT_EQ(asked[0].second, dbOK | dbCancel);
    EXPECT_EQ(Bytes(file), damaged);
    EXPECT_FALSE(FileExists(Native("C/KORVO/VELMORA.BAD")));
    EXPECT_FALSE(FileExists(SessionMarkerFileName('X')));

    // OK: the damaged file is kept as it was, then what is whole is kept.
    ProgramEnding = false;
    asked.clear();
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t Buttons, int, const std::string&) {
        asked.emplace_back(Text, Buttons);
        return 1;
    };
    GiveUpAtTheLogin();
    EXPECT_FALSE(IdentifyUser("", true));
    if (*c.Left) {
        // Repaired: the login asks the password of users who had one.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(Bytes(Native("C/KORVO/VELMORA.BAD")), damaged);
        EXPECT_EQ(UsersAsRead(), std::string(c.Left) + "\n");
    } else {
        // Nothing whole to keep: the file stays as it is, for a copy to replace.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_NE(asked[1].first.find("no se ha podido reparar"), std::string::npos) << asked[1].first;
        EXPECT_EQ(Bytes(file), damaged);
        EXPECT_FALSE(FileExists(Native("C/KORVO/VELMORA.BAD")));
    }
    EXPECT_FALSE(FileExists(SessionMarkerFileName('X')));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutTable,
    ::testing::Values(CutCase{"InTheHeader", 40, 0, 0, ""},
                      CutCase{"AfterTheHeader", -1, 0, 0, ""},
                      CutCase{"InTheSupervisorsRecord", -1, 0, 7, ""},
                      CutCase{"InTheSecondRecord", -1, 1, 30, "X:JEFE"},
                      CutCase{"BetweenRecords", -1, 2, 0, "X:JEFE A:ANA"},
                      CutCase{"InTheLastRecord", -1, 3, 1, "X:JEFE A:ANA B:BERTA"}),
    [](const ::testing::TestParamInfo<CutCase>& Info) { return std::string(Info.param.Name); });

// A second damage keeps the first copy: the next one takes another name.
TEST_F(DamagedUsersTable, ASecondDamageKeepsTheFirstCopy) {
    WriteUsers();
    const std::string file = Native("C/KORVO/VELMORA.DBF");
    fs::resize_file(file, static_cast<uintmax_t>(header_ + 3 * width_ + 5));
    const std::string first = Bytes(file);
    GiveUpAtTheLogin();
    EXPECT_FALSE(IdentifyUser("", true));  // the fixture answers OK: repaired, then the login is given up
    ProgramEnding = false;
    EndUserSession();
    fs::resize_file(file, static_cast<uintmax_t>(header_ + 1 * width_ + 5));
    const std::string second = Bytes(file);
    EXPECT_FALSE(IdentifyUser("", true));
    EXPECT_EQ(Bytes(Native("C/KORVO/VELMORA.BAD")), first);
    EXPECT_EQ(Bytes(Native("C/KORVO/VELMORA.B01")), second);
    // Kept from users outside the owner's group, as the table is.
    struct stat st {};
    ASSERT_EQ(::stat(Native("C/KORVO/VELMORA.B01").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07, 0u);
}

// Only a root without any users table gets a new one with the supervisor.
TEST_F(DamagedUsersTable, AFileThatIsNoTableIsNeverReplaced) {
    WriteUsers();
    const std::string file = Native("C/KORVO/VELMORA.DBF");
    // Not a table at all.
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << "esto no es una tabla"; }
    EXPECT_FALSE(IdentifyUser("", true));
    EXPECT_EQ(Bytes(file), "esto no es una tabla");
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_.back().find("no se ha podido reparar"), std::string::npos) << messages_.back();
}

}  // namespace
