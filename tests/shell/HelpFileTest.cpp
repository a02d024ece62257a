// The compiled help file as the help windows read it: the test file is
// compiled by fpc's help compiler from the pages under tests/data/help.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "shell/ZQ7VHTML.h"
#include "tests/RunCommand.h"

namespace {

// Exercises the help side of the shell in three groups: links taken apart and classified, a
// compiled help file read for its pages, hints and word index, and hints turned into HTML. The
// link and hint tests work on plain strings. The tests of the intact file share the one reader
// obtained here, while those of missing or damaged files construct their own, since a reader that
// has met damage refuses further pages and would fail the tests after it.
TZQ7HelpFile& File() { return HelpFileFor(ZQ_TEST_HELP_FILE); }

TEST(HelpLinks, TheGrammarGivesEachPartOfALink) {
    struct Case {
        const char* link;
        int topic, window, page, focus, click;
    } cases[] = {
        {"#?tagmenu=10045&tagfinestra=12&tagsheet=3&tagfocus=7#", 10045, 12, 3, 7, 0},
        {"#?tagmenu=10045&tagfinestra=12&tagsheet=3&tagclick=9#", 10045, 12, 3, 0, 9},
        // A focus before the click keeps the click inside the focus text.
        {"#?tagmenu=10045&tagfinestra=12&tagsheet=3&tagfocus=7&tagclick=9#", 10045, 12, 3, 7, 0},
        {"#?tagmenu=10045&tagfinestra=12&tagfocus=4#", 10045, 12, 0, 4, 0},
        {"#?tagmenu=10045&tagfinestra=12&tagclick=5#", 10045, 12, 0, 0, 5},
        {"#?tagmenu=10045&tagclick=5#", 10045, 0, 0, 0, 5},
        {"#?tagmenu=10045#", 10045, 0, 0, 0, 0},
        {"#?tagmenu=#", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
    };
    // Each link is asked for all five parts, not just those it carries, so a part that is absent
    // or has no digits must read 0 and no part may pick up a neighbour's number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(HelpLinkNumber(c.link, hlTopic), c.topic);
        EXPECT_EQ(HelpLinkNumber(c.link, hlWindow), c.window);
        EXPECT_EQ(HelpLinkNumber(c.link, hlPage), c.page);
        EXPECT_EQ(HelpLinkNumber(c.link, hlFocus), c.focus);
        EXPECT_EQ(HelpLinkNumber(c.link, hlClick), c.click);
    }
}

TEST(HelpLinks, ATopicLinkNamesItsContext) {
    // An anchor wins over the page it hangs from: page 23320 with anchor 23322 gives topic 23322.
    EXPECT_EQ(HelpTopicOfLink("idh_23320.htm#idh_23322"), 23322);
    EXPECT_EQ(HelpTopicOfLink("IDH_00010.HTM"), 10);
    // Topic 0 is a real page, so a link that names no topic has to answer -1 and not 0.
    EXPECT_EQ(HelpTopicOfLink("idh_00000.htm"), 0);
    EXPECT_EQ(HelpTopicOfLink("https://example.org/page.htm"), -1);
}

TEST(HelpLinks, WebPagesProgramsAndMenuLinksAreToldApart) {
    const std::string site = "https://www.example.es/";
    THelpLinkAction a = ClassifyHelpLink(site + "esp/noticias.html", "", site, "VELMORA", 1);
    EXPECT_EQ(a.Kind, THelpLinkAction::Browser);
    EXPECT_EQ(a.Target, site + "esp/noticias.html");
    a = ClassifyHelpLink(site + "Kvcomplementos.php", "", site, "VELMORA", 2);
    // The add-ons page gets the language and the program added to its address: a last argument of
    // 2 gives idi=cat, 1 gives idi=esp. The news page above is passed on unchanged.
    EXPECT_EQ(a.Target, site + "Kvcomplementos.php?idi=cat&prg=VELMORA");
    a = ClassifyHelpLink(site + "Kvcomplementos.php", "", site, "VELMORA", 1);
    EXPECT_EQ(a.Target, site + "Kvcomplementos.php?idi=esp&prg=VELMORA");
    // Another site's page is the viewer's business.
    EXPECT_EQ(ClassifyHelpLink("https://other.org/a.htm", "", site, "VELMORA", 1).Kind, THelpLinkAction::Viewer);
    // A script link carries only the id of an object; what it does stands in that object's Item1
    // value inside the page. That is why the page text is handed over along with the link.
    const std::string page =
        "<p>x</p><object id=hhctrl_1 type=\"application/x-oleobject\"><param name=\"Item1\" value=\",C:\\KORVO\\util.exe,/a /b\">"
        "</object><object id=hhctrl_2 type=\"x\"><param name=\"Item1\" value=\",#ZQ7USLIS#,\"></object>"
        "<object id=hhctrl_3 type=\"x\"><param name=\"Item1\" value=\",#?tagmenu=10045&tagfinestra=12&tagfocus=7#,\"></object>"
        "<object id=hhctrl_4 type=\"x\"><param name=\"Item1\" value=\",#PANELCONTROL_AGREGARQUITARPROGRAMAS#,\"></object>";
    a = ClassifyHelpLink("javascript:hhctrl_1.hhclick()", page, site, "VELMORA", 1);
    EXPECT_EQ(a.Kind, THelpLinkAction::Program);
    // The value is split at its commas into program and arguments, and the extension comes back in
    // capitals even though the page writes util.exe.
    EXPECT_EQ(a.Target, "C:\\KORVO\\util.EXE");
    EXPECT_EQ(a.Arguments, "/a /b");
    EXPECT_EQ(ClassifyHelpLink("javascript:hhctrl_2.hhclick()", page, site, "VELMORA", 1).Kind, THelpLinkAction::UserList);
    a = ClassifyHelpLink("javascript:hhctrl_3.hhclick()", page, site, "VELMORA", 1);
    EXPECT_EQ(a.Kind, THelpLinkAction::MenuLink);
    // The target of a menu link must stay in the form HelpLinkNumber reads, as the topic and focus
    // are taken from it afterwards.
    EXPECT_EQ(HelpLinkNumber(a.Target, hlTopic), 10045);
    EXPECT_EQ(HelpLinkNumber(a.Target, hlFocus), 7);
    EXPECT_EQ(ClassifyHelpLink("javascript:hhctrl_4.hhclick()", page, site, "VELMORA", 1).Kind,
              THelpLinkAction::Uninstall);
    // The page has no object hhctrl_9, so there is no action to find and the link is left to the
    // viewer.
    EXPECT_EQ(ClassifyHelpLink("javascript:hhctrl_9.hhclick()", page, site, "VELMORA", 1).Kind, THelpLinkAction::Viewer);
}

TEST(HelpFile, TopicsArePagesOrAnchorsTheStringTableNames) {
    ASSERT_TRUE(File().IsOpen()) << ZQ_TEST_HELP_FILE;
    // Topics 23321 and 23322 are two sections of one page, told apart only by the anchor.
    EXPECT_EQ(File().TopicPageName(23321), "idh_23320.htm#idh_23321");
    EXPECT_EQ(File().TopicPageName(23322), "idh_23320.htm#idh_23322");
    EXPECT_EQ(File().TopicPageName(123), "idh_00123.htm");
    EXPECT_EQ(File().TopicPageName(10), "idh_00010.htm");
    std::string page;
    // Names in any case; an anchor is no part of the file's name.
    ASSERT_TRUE(File().ReadPage("IDH_23320.HTM#idh_23321", page));
    EXPECT_NE(page.find("<h1>Substituir valores</h1>"), std::string::npos);
    // Topic 123 has a name in the table but no page behind it. The string still holds the page
    // read before, so finding it empty shows that a failed read clears it.
    EXPECT_FALSE(File().ReadPage("idh_00123.htm", page));
    EXPECT_TRUE(page.empty());
    TZQ7HelpFile missing("/nonexistent/VLHELP01.CHM");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.ReadPage("idh_00000.htm", page));
    EXPECT_EQ(missing.HelpHintText(23321), "");
}

TEST(HelpFile, AControlsHintIsItsOwnSectionOfThePage) {
    // The section stops where the next topic's begins. The leading ++<html> is the mark by which
    // HintToHtml, tested below, is given a help section, and \xF3 is the single Latin-1 byte of an
    // accented o.
    EXPECT_EQ(File().HelpHintText(23321),
              "++<html><p class=\"p_NORMAL\"><b>Substituir por:</b> el valor nuevo o una f\xF3rmula; +10% aumenta un "
              "diez por ciento.</p>");
    // The last section runs to the page's last closing tag.
    EXPECT_EQ(File().HelpHintText(23322),
              "++<html><p class=\"p_NORMAL\"><b>Condiciones:</b> solo cambian los registros que las cumplen.</p>\r\n"
              "</body></html>");
    // Topic 10 is a whole page with no section of its own, and the page of topic 123 cannot be
    // read; both give an empty hint.
    EXPECT_EQ(File().HelpHintText(10), "");
    EXPECT_EQ(File().HelpHintText(123), "");
}

TEST(HelpFile, PopupLinksBecomeInertAndTheirTextStays) {
    std::string page;
    ASSERT_TRUE(File().ReadPage("idh_00010.htm", page));
    ASSERT_TRUE(HasPopupLinks(page));
    const std::string inert = NeutralisePopupLinks(page);
    // The link survives only as an empty anchor inside an HTML comment, so nothing can be clicked
    // while the word empresas stays in the sentence. The link's picture goes too.
    EXPECT_NE(inert.find("empresas<!--<a href=\"javascript:hhctrl_1.Click()\"></a>--> y los trabajadores"),
              std::string::npos)
        << inert;
    EXPECT_EQ(inert.find("linkchmKv.png"), std::string::npos);
}

TEST(HelpFile, TheWordIndexFindsPagesAndTitlesWithTheWordComeFirst) {
    // The numbers are positions in the index's list of pages, not help topics; SearchResultsPage
    // takes the same numbers.
    EXPECT_EQ(File().FindWordPages("substituir"), (std::vector<int>{1, 2}));
    EXPECT_EQ(File().FindWordPages("EMPRESAS"), (std::vector<int>{0}));
    EXPECT_TRUE(File().FindWordPages("vacaciones").empty());
    EXPECT_EQ(File().SearchResultsPage("SUBSTITUIR", {1, 2}, "nada"),
              "<html><head></head><body><br></br>"
              "<B><a href=\"idh_23320.htm\">Substituir valores</a></B><BR></BR>Cambiar una columna en todos los "
              "registros.<BR></BR><BR></BR>"
              "<B><a href=\"idh_00000.htm\">Contenido</a></B><BR></BR>Lo que el manual explica.<BR></BR><BR></BR>"
              "</body></html>");
    // With no pages to list, the third argument becomes the whole body.
    EXPECT_EQ(File().SearchResultsPage("VACACIONES", {}, "No se ha encontrado"),
              "<html><head></head><body>No se ha encontrado</body></html>");
}

// Help files damaged by an independent writer (damage_help.py, from the
// published layout): pages that claim 3 GiB, a directory chunk of 3.9 GB, a
// compression table that claims more, bytes changed at random. Each fails its own reading, said by
// Damaged() or by a page that cannot be read; the program neither crashes,
// nor waits, nor takes the memory claimed.
TEST(HelpFile, ADamagedHelpFileFailsItsReadingNeverTheProgram) {
    // The process number in the name keeps test runs going on at the same time out of each other's
    // folder.
    const std::string dir = ::testing::TempDir() + "/zq-helpdamage-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string script = std::string(ZQ_TEST_DATA_DEFAULT) + "/../shell/damage_help.py";
    // Without seeds the script writes one file, named after the kind of damage. With seeds the
    // path returned is only a prefix, and the caller adds the seed and the extension.
    auto damaged = [&](const std::string& Kind, const std::string& Seeds = "") {
        const std::string out = dir + "/" + Kind + (Seeds.empty() ? ".CHM" : "");
        int st = -1;
        const std::string said = RunCmd("/usr/bin/python3 '" + script + "' '" + ZQ_TEST_HELP_FILE + "' '" + out + "' " +
                                            Kind + " " + Seeds + " 2>&1",
                                        &st);
        EXPECT_EQ(st, 0) << said;
        return out;
    };
    const struct {
        const char* Kind;
        const char* Page;  // the page whose reading must fail
    } claims[] = {{"hugepage", "idh_10.htm"}, {"hugesystem", "#SYS"}, {"hugeblock", "idh_00010.htm"}};
    {
        // a directory chunk chmlib would allocate as claimed: checked first,
        // the file is not walked at all
        TZQ7HelpFile file(damaged("hugechunk"));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_TRUE(file.Damaged());
    }
    for (const auto& c : claims) {
        SCOPED_TRACE(c.Kind);
        TZQ7HelpFile file(damaged(c.Kind));
        // Unlike the huge directory chunk, these claims do not show on opening; they are met only
        // when the page concerned is read.
        ASSERT_TRUE(file.IsOpen());
        std::string page;
        EXPECT_FALSE(file.ReadPage(c.Page, page));
        EXPECT_TRUE(page.empty());
        EXPECT_TRUE(file.Damaged());
        // nothing more is read of it
        EXPECT_FALSE(file.ReadPage("idh_23320.htm", page));
    }
    const std::string flips = damaged("flips", "1 150");
    for (int seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("flips " + std::to_string(seed));
        TZQ7HelpFile file(flips + std::to_string(seed) + ".CHM");
        std::string page;
        for (const char* name : {"idh_00000.htm", "idh_00010.htm", "idh_23320.htm", "#STRINGS", "zoom_index.js",
                                 "zoom_pageinfo.js", "linkchmKv.png"}) {
            // A changed byte may fall where this page never looks, so both success and failure are
            // accepted. Only the size limit must hold for whatever is read.
            if (file.ReadPage(name, page)) EXPECT_LE(page.size(), MaxHelpPageSize);
        }
        // The answers are dropped on purpose: with random damage they cannot be foretold, and the
        // calls only have to return.
        file.TopicPageName(23321);
        file.HelpHintText(23321);
        file.SearchResultsPage("empresas", file.FindWordPages("empresas"), "");
    }
    // the claims were never allocated here
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak of the whole process, in kilobytes on Linux, so 512 * 1024 is 512 MiB.
    // Taking even one 3 GiB claim into memory would go over it.
    EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "kilobytes at most";
    std::filesystem::remove_all(dir);
}

TEST(HelpHints, HintsBecomeHtmlByTheirKind) {
    // Stands in for a real font: 7 pixels a character, 8 in bold, so the expected widths can be
    // worked out by hand.
    auto measure = [](const std::string& Text, bool Bold) { return static_cast<int>(Text.size()) * (Bold ? 8 : 7); };
    int width = 0;
    // After the +* mark the text is already HTML and comes back as it is, with no heading or
    // footer added.
    EXPECT_EQ(HintToHtml("+*<b>ya</b>", width, measure, "F1"), "<b>ya</b>");
    width = 0;
    const std::string one = HintToHtml("Guardar", width, measure, "F1");
    const std::string tail = "</style></head><body><h3>Guardar</h3>";
    EXPECT_EQ(one.substr(one.size() - tail.size()), tail);
    EXPECT_EQ(width, 7 * 7);
    width = 0;
    const std::string three = HintToHtml("<B>Titulo</B>\rUna linea\r+h=5", width, measure, "Pulse F1");
    EXPECT_NE(three.find("<h1><B>Titulo</B></h1><p>Una linea<BR></p><HR"), std::string::npos) << three;
    EXPECT_NE(three.find("src=\"ICONOAYUDA.BMP\"> Pulse F1</h2></html>"), std::string::npos);
    EXPECT_EQ(three.find("+h="), std::string::npos);
    // The footer's bold text plus 20 is wider than both lines.
    EXPECT_EQ(width, 8 * 8 + 20);
    width = 0;
    const std::string help = HintToHtml("++<html><p class=\"p_SUB-TEMA\">Texto</p>", width, measure, "F1");
    EXPECT_NE(help.find("<tr><td><p class=\"p_SUB-TEMA\" style=\"margin-top: 2px;\">Texto</p></td></tr></table><HR>"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("h2 {margin-left:5px;"), std::string::npos);
    const std::string indented = HintToHtml("++<html><p class=\"p_NORMAL-SANGRIA\">T</p>", width, measure, "F1");
    EXPECT_NE(indented.find("h2 {margin-left:15px;"), std::string::npos);
    // The indented style moves the body 10 pixels left, so the footer's margin grows from 5 to 15
    // and the footer ends up where it is for plain text.
    EXPECT_NE(indented.find("<body style=\"margin-left: -10px;"), std::string::npos);
    // Tags go in either case and nothing takes their place, not even a space for the line break.
    EXPECT_EQ(StripHintTags("<B>a</B><br />b<I>c</i>"), "abc");
}

}  // namespace
