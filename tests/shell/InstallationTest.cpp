// The version stamp of a program's version date.
#include <gtest/gtest.h>

#include "shell/ZQ7INSTL.h"

// Runs ProgramVersionStamp over dd/mm/yy dates: year 91 becomes 1991 but 90 becomes 2090, and a
// one-digit day, letters or an empty date give an empty stamp.
TEST(VersionStamp, TheCenturyComesFromTheTwoDigitYear) {
    struct Case {
        const char* date;
        const char* stamp;
    } cases[] = {
        {"15/03/91", "19910315"}, {"15/03/90", "20900315"}, {"01/12/26", "20261201"},
        {"31/12/99", "19991231"}, {"1/12/26", ""},         {"", ""},
        {"aa/12/26", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramVersionStamp(c.date), c.stamp) << c.date;
}
