// The table-control component over the framework's own tables once the
// table tools are installed: a window's tagged tables open by their own
// (file definition) names and close again, an untagged one is left alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ZQ7TAULAFixture.h"
#include "core/windows/ZQ7CTTAU.h"
#include "platform/ui/windows/Forms.h"
#include "xbase/ZQ7FIDX.h"

namespace {

class TableControlTables : public ZQ7TAULAFixture {
protected:
    void TearDown() override {
        TableControlServices = {};
        ZQ7TAULAFixture::TearDown();
    }
};

TEST_F(TableControlTables, TaggedTablesOpenByTheirOwnNameAndClose) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    InstallTableTools();
    TForm form(Application);
    // Named after the file definition: the open company's VLNOM01.
    const auto table = [&form](int tag, const char* name) {
        auto* t = new TZQ7Taula(&form);
        t->Tag = tag;
        t->SetName(name);
        return t;
    };
    TZQ7Taula* tagged = table(1, "VLNOM");
    TZQ7Taula* untagged = table(0, "");
    auto* control = new ZQ7CtrlTaules(&form);
    control->OpenFormTables();
    EXPECT_TRUE(tagged->Active());
    EXPECT_FALSE(untagged->Active());
    EXPECT_EQ(tagged->TableName(), "VLNOM01.DBF");
    EXPECT_GT(tagged->RecordCount(), 0);
    control->CloseFormTables();
    EXPECT_FALSE(tagged->Active());
}

}  // namespace
