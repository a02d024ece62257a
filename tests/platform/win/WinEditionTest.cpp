// The running system's edition: the code and name of os-release texts, and
// the machine's own against Python's reading of os-release.
#include <gtest/gtest.h>

#include "platform/win/WinEdition.h"
#include "tests/RunCommand.h"

// Derives a short edition code and a display name from os-release texts, first for fixed samples
// and then for the running machine. The code joins a system letter, 64 on 64-bit machines and the
// version: Debian 12 gives D64-12 on x86_64 but D-12 on i686. The name is then built from that
// code, the same text and the desktop.
TEST(WinEdition, CodesAndNamesOfOsReleaseTexts) {
    const std::string debian =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
    const std::string ubuntu = "NAME=\"Ubuntu\"\nVERSION_ID=\"22.04\"\nID=ubuntu\nPRETTY_NAME=\"Ubuntu 22.04.3 LTS\"\n";
    const std::string other = "NAME=Gentoo\nID=gentoo\n";
    struct Case {
        std::string OsRelease, Machine, Desktop, Code, Name;
    } cases[] = {
        {debian, "x86_64", "", "D64-12", "Debian GNU/Linux 12 (bookworm) (64 Bits)"},
        {debian, "x86_64", "GNOME", "D64-12", "Debian GNU/Linux 12 (bookworm) - GNOME (64 Bits)"},
        {debian, "i686", "XFCE", "D-12", "Debian GNU/Linux 12 (bookworm) - XFCE"},
        {ubuntu, "aarch64", "", "U64-22.04", "Ubuntu 22.04.3 LTS (64 Bits)"},
        {other, "armv7l", "", "L", "Gentoo"},
        {"VERSION_ID=1\n", "x86_64", "", "?", "Desconocido"},
    };
    // The name is asked for with the expected code, so a wrong code doesn't also upset the name
    // check.
    for (const Case& c : cases) {
        EXPECT_EQ(EditionCodeOf(c.OsRelease, c.Machine), c.Code) << c.OsRelease;
        EXPECT_EQ(EditionNameOf(c.Code, c.OsRelease, c.Desktop), c.Name) << c.OsRelease;
    }
    // An empty code gives the unknown name even with a readable os-release text.
    EXPECT_EQ(EditionNameOf("", debian, ""), "Desconocido");
}

TEST(WinEdition, TheMachinesNameIsItsOsReleaseAsPythonReadsIt) {
    int st = -1;
    const std::string pretty = RunCmd(
        "/usr/bin/python3 -c \"import platform; print(platform.freedesktop_os_release()['PRETTY_NAME'], end='')\"", &st);
    ASSERT_EQ(st, 0) << "python3 cannot read os-release";
    const std::string code = WindowsEditionCode();
    ASSERT_FALSE(code.empty());
    // Without these, no desktop name enters the result.
    unsetenv("XDG_CURRENT_DESKTOP");
    unsetenv("DESKTOP_SESSION");
    const std::string name = WindowsEditionName(code);
    // Searching backwards from position 0 can match only there, so this tests that the name starts
    // with Python's text.
    EXPECT_EQ(name.rfind(pretty, 0), 0u) << name;
    EXPECT_EQ(name.find("(64 Bits)") != std::string::npos, sizeof(void*) == 8) << name;
}
