// The chapter around a help topic, as the contents page's list orders it.
#include <gtest/gtest.h>

#include "shell/ZQ7VHTML.h"

namespace {

std::string Entry(int Indent, const std::string& Page) {
    return "<p style=\"margin-left: " + std::to_string(Indent) + "px;\"><span style=\"x\"><a href=\"idh_" + Page +
           ".htm\">T</a></span></p>\n";
}

TEST(HelpChapter, TheSectionAroundATopicInTheListsOrder) {
    const std::string contents = "<html><body>\n" + Entry(12, "99999") +  // before the list: not counted
                                 "<!--ZOOMRESTART-->\n<p>I. Uno</p>\n" + Entry(12, "00010") + Entry(24, "00011") +
                                 Entry(24, "00012") + Entry(36, "00013") + Entry(12, "00020") + Entry(40, "00021") +
                                 "<p>II. Dos</p>\n" + Entry(12, "00030") + Entry(24, "00031") +
                                 "<!--ZOOMSTOP-->\n" + Entry(24, "00040") + "</body></html>\n";
    struct Case {
        const char* Page;
        std::vector<std::string> Pages;
    } cases[] = {
        // A subsection prints its section.
        {"00012", {"00010", "00011", "00012", "00013"}},
        {"00013", {"00012", "00013"}},
        // A section prints itself and what hangs from it.
        {"00010", {"00010", "00011", "00012", "00013"}},
        // The first entry under a section is its subsection 1 whatever its indent.
        {"00021", {"00020", "00021"}},
        {"00031", {"00030", "00031"}},
        // Outside the list: nothing.
        {"00040", {}},
        {"99999", {}},
        {"12345", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(HelpChapterPages(contents, c.Page), c.Pages) << c.Page;
}

}  // namespace
