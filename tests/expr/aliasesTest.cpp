#include "expr/aliases.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"

namespace {

TDataSet* fakeDataSet(int n) { return reinterpret_cast<TDataSet*>(static_cast<intptr_t>(n * 16)); }

TEST(Aliases, NamesStoredUpperCasedAndFoundExactly) {
    TLlistaAliases list;
    list.AddAlias("emp", fakeDataSet(1), true);
    TLlistaAliasItem& item = list.AddAlias("Tra", fakeDataSet(2), false);
    EXPECT_EQ(item.Name, "TRA");
    EXPECT_FALSE(item.Visible);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FindTable("EMP"), fakeDataSet(1));
    EXPECT_EQ(list.FindTable("emp"), nullptr);
    EXPECT_EQ(list.FindTable("XXX"), nullptr);
    list.GetItem(1).SetAlias("nom");
    EXPECT_EQ(list.FindTable("NOM"), fakeDataSet(2));
    EXPECT_THROW(list.GetItem(2), EListError);
    EXPECT_THROW(list.GetItem(-1), EListError);
}

TEST(Aliases, GlobalListFirstAliasTakesTheFirstProgramCode) {
    InitZQ7GLOB();
    ASSERT_NE(ZQ7GLOB->Alias, nullptr) << "the module's alias list comes from this layer";
    ZQ7GLOB->Alias->AddAlias("EMP", nullptr, true);
    ZQ7GLOB->Alias->AddAlias("TRA", nullptr, true);
    ZQ7GLOB->SetProgramCode("VL");
    ZQ7GLOB->SetProgramCode("QF");
    EXPECT_EQ(ZQ7GLOB->Alias->GetItem(0).Name, "VLEMP");
    EXPECT_EQ(ZQ7GLOB->Alias->GetItem(1).Name, "TRA");
    InitZQ7GLOB();
}

}  // namespace
