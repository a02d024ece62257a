// Which of zqwin's units a user's access level opens: every unit has its line
// in the table, and each level gets what the program's menu gives it (the
// supervisor, the default level, the read-only level, "Sin Acceso" and a
// level of the installation's own that may restore backups).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/zqwin/ZqwinAccess.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "shell/ZQ7ACCLV.h"

namespace {

class ZqwinAccess : public ::testing::Test {
protected:
    void SetUp() override {
        InitZQ7GLOB();
        TZQ7GLOB& g = *ZQ7GLOB;
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        g.ProgramName = "VELMORA";
        g.UpdaterFileName = "INSTVL.EXE";
        g.DefineDefaultAccess();
        g.CompanyNumber = "01";
    }
    void TearDown() override { DoneZQ7GLOB(); }
    // The session of a user of that level, its rights loaded as the start loads them.
    void Become(char Level) {
        TZQ7GLOB& g = *ZQ7GLOB;
        for (int i = 0; i <= LastOperation - FirstOperation; ++i) SetOperationLevel(i, OperationDefaultLevel(i));
        g.IsSupervisor = Level == 'S';
        g.UserGroup = Level == 'S'   ? LevelSupervisor
                      : Level == 'R' ? LevelReadOnly
                      : Level == 'N' ? LevelNoAccess
                      : Level == 'C' ? "Contable"
                                     : LevelDefault;
        // The installation's own level may restore a backup set.
        if (Level == 'C') SetOperationLevel(10306 - FirstOperation, 3);
    }
};

TEST_F(ZqwinAccess, EveryUnitHasItsLine) {
    for (const TZqwinUnit& unit : ZqwinUnits()) {
        TZqwinStart s;
        s.Unit = unit.Name;
        EXPECT_NO_THROW(ZqwinUnitRights(s)) << unit.Name;
    }
    TZqwinStart unknown;
    unknown.Unit = "ZQ7NUEVA";
    EXPECT_THROW(ZqwinUnitRights(unknown), Exception);
}

struct UnitLevelsCase {
    const char* Name;
    std::vector<std::string> Command;  // the unit and its arguments
    const char* Opens;  // per level S supervisor, D default, R read only, N no access, C own level: 1 opens
};

class UnitLevels : public ZqwinAccess, public ::testing::WithParamInterface<UnitLevelsCase> {};

TEST_P(UnitLevels, EachLevelGetsWhatTheMenuGivesIt) {
    const UnitLevelsCase& c = GetParam();
    TZqwinStart s;
    s.Unit = c.Command[0];
    s.Args.assign(c.Command.begin() + 1, c.Command.end());
    const std::string levels = "SDRNC";
    for (size_t i = 0; i < levels.size(); ++i) {
        Become(levels[i]);
        const std::string refusal = ZqwinUnitRefusal(s);
        EXPECT_EQ(refusal.empty(), c.Opens[i] == '1') << "level " << levels[i] << ": " << refusal;
        if (!refusal.empty())
            EXPECT_EQ(refusal.rfind("Su nivel de acceso no le permite la operaci\xF3n " + s.Unit, 0), 0u) << refusal;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnitLevels,
    ::testing::Values(
        // Supervisors' items: the read-only level keeps what the menu gives it
        // below 10000 (1, to look), but never the access levels (9905) nor
        // the users' access (9701).
        UnitLevelsCase{"Users", {"ZQ7NUSMF"}, "10100"},
        UnitLevelsCase{"AccessLevels", {"ZQ7ACCES"}, "10000"},
        UnitLevelsCase{"UsersAccess", {"ZQ7ACCUS"}, "10000"},
        UnitLevelsCase{"TransformFiles", {"ZQ7TREM"}, "10100"},
        // The restore of a backup: its kind (9) gives the read-only level
        // nothing, its default level (0) gives the default level nothing.
        UnitLevelsCase{"RestoreBackup", {"ZQ7CSDP", "2"}, "10001"},
        UnitLevelsCase{"BackupSetsByMail", {"ZQ7MAILR", "0"}, "10001"},
        UnitLevelsCase{"RestoreDuplicate", {"ZQ7CSDP", "3"}, "10000"},
        UnitLevelsCase{"Backup", {"ZQ7CSDP", "0"}, "11001"},
        UnitLevelsCase{"CreateCompanies", {"ZQ7EMPC"}, "10000"},
        UnitLevelsCase{"ChooseCompany", {"ZQ7EMPL"}, "11111"},
        UnitLevelsCase{"Correspondence", {"ZQ7MAILE"}, "11001"},
        UnitLevelsCase{"Composer", {"ZQ7MAILT"}, "11001"},
        UnitLevelsCase{"ChartSent", {"ZQ7GRAFRTF", "6"}, "11001"},
        UnitLevelsCase{"ChartShown", {"ZQ7GRAFRTF", "2"}, "11111"},
        UnitLevelsCase{"DocumentEditor", {"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, "11111"},
        UnitLevelsCase{"UserGuide", {"ZQ7HELP3F"}, "11111"},
        UnitLevelsCase{"Services", {"ZQ7SERV"}, "11101"},
        // Buttons of other windows.
        UnitLevelsCase{"ExtraFields", {"ZQ7MANTC", "VLEMP"}, "10000"},
        UnitLevelsCase{"MakersExports", {"ZQ7EXPST"}, "10000"},
        UnitLevelsCase{"ListingDesigner", {"INFORME", "LISTA"}, "10000"},
        // The window macros, then the unit they act on: both rights.
        UnitLevelsCase{"MacrosThenUsers", {"ZQ7MACF", "ZQ7NUSMF"}, "10100"},
        UnitLevelsCase{"MacrosThenCompanies", {"ZQ7MACF", "ZQ7EMPL"}, "11101"}),
    [](const ::testing::TestParamInfo<UnitLevelsCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
