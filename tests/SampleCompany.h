// A sample payroll company's tables as mkvldata, the project's writer of
// sample companies, makes them in a data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"

// Company's tables written into Folder; a failure with what mkvldata said.
inline ::testing::AssertionResult MakeSampleCompany(const std::string& Folder, const std::string& Company) {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    const std::string mk = std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/mkvldata";
    int st = -1;
    const std::string out = RunCmd("'" + mk + "' '" + Folder + "' " + Company + " 2>&1", &st);
    if (st == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mkvldata " << Company << ": " << out;
}
