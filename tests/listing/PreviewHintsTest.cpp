// The record hint's pieces: escaping, the kind carried by the title, the
// rows put in the user's field order and the HTML the preview shows.
#include "listing/PreviewHints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PreviewHints, EscapingAndTheTitlesKind) {
    // Of the three special characters only < becomes an entity: & turns into a blank and > passes
    // through unchanged.
    EXPECT_EQ(HtmlEscapeHintText("A&B<C>"), "A B&lt;C>");
    // An octal escape takes at most three digits, so "\0024" is the character 2 followed by the
    // text 4, which gives kind 4. Without that character the kind passed in stays. With it the
    // digits after it replace the kind: "12abc" gives 12, and "x", having none, gives 0 even
    // though 2 was passed in.
    struct Case {
        std::string title;
        int kind;
        std::string cutTitle;
        int expectedKind;
    } cases[] = {{"Empleado", 0, "Empleado", 0}, {"Empleado\0024", 0, "Empleado", 4}, {"\002x", 2, "", 0},
                 {"Cliente\00212abc", -1, "Cliente", 12}};
    // The case is copied because SplitHintTitle changes both of its arguments in place.
    for (Case c : cases) {
        SplitHintTitle(c.title, c.kind);
        EXPECT_EQ(c.title, c.cutTitle);
        EXPECT_EQ(c.kind, c.expectedKind) << c.cutTitle;
    }
}

TEST(PreviewHints, RowsFollowTheUsersFieldList) {
    // The third row, with no label or field, continues the one above it. When NOTAS is moved or
    // left out, "dos" has to go with "uno".
    auto record = [] {
        THintRecord r;
        r.Labels = {"Nombre", "Notas", "", "Ciudad"};
        r.Values = {"ANA", "uno", "dos", "Lleida"};
        r.Fields = {"NOMBRE", "NOTAS", "", "CIUDAD"};
        return r;
    };
    // a field the record lacks is asked of the file; an unknown one is dropped
    auto file = [](const std::string& Field, std::vector<std::string>& Labels, std::vector<std::string>& Values) {
        // This fills labels and values only, so the "CP" expected among the fields has to be added
        // by ArrangeHintRows.
        if (Field != "CP") return false;
        Labels.push_back("C.P.");
        Values.push_back("25001");
        return true;
    };
    // An empty list keeps the record's own order. Otherwise the rows follow the list, and fields
    // it doesn't name disappear: "CP;XX;NOMBRE;" loses Notas and Ciudad, and its closing semicolon
    // adds no row.
    struct Case {
        const char* list;
        std::vector<std::string> labels, values, fields;
    } cases[] = {
        {"", {"Nombre", "Notas", "", "Ciudad"}, {"ANA", "uno", "dos", "Lleida"}, {"NOMBRE", "NOTAS", "", "CIUDAD"}},
        {"CIUDAD;NOTAS", {"Ciudad", "Notas", ""}, {"Lleida", "uno", "dos"}, {"CIUDAD", "NOTAS", ""}},
        {"CP;XX;NOMBRE;", {"C.P.", "Nombre"}, {"25001", "ANA"}, {"CP", "NOMBRE"}},
    };
    for (const Case& c : cases) {
        THintRecord r = record();
        ArrangeHintRows(c.list, r, file);
        EXPECT_EQ(r.Labels, c.labels) << c.list;
        EXPECT_EQ(r.Values, c.values) << c.list;
        EXPECT_EQ(r.Fields, c.fields) << c.list;
    }
}

TEST(PreviewHints, TheHtmlIsMadeOfItsPiecesInOrder) {
    const std::string head =
        "<html><head><style type=\"text/css\">p.titulo {margin-top:0px;margin-bottom:0px;margin-left:6px;"
        "font-family: Tahoma,Arial;font-size: 8pt;font-weight: bold;line-height: 0px;}p.descripcion "
        "{margin-top:0px;margin-bottom:0px;margin-left: 40px;font-family: Tahoma,Arial;font-size: 8pt;"
        "font-weight: normal;line-height: 0px;}</style></head>\r\n<body><table border=\"0\" cellpadding=\"8\" "
        "cellspacing=\"0\"  width=\"80\"><td>";
    // The second value shows as &nbsp; in both calls below, whether it is missing from the vector
    // or present but empty.
    const std::string rows = "<p class=\"titulo\" >A&lt;1</p><p class=\"descripcion\">x y</p><br>"
                             "<p class=\"titulo\" >B</p><p class=\"descripcion\">&nbsp;</p></td></table>";
    EXPECT_EQ(HintHtml({"A<1", "B"}, {"x&y"}, "", 0, 40, 30),
              head + rows + "<p class=\"titulo\" style=\"margin-top:-3px;margin-left:8px\"><br></p><br></body></html>");
    // The closing title goes in as HTML, unlike the labels and values, so its <b> tags survive.
    // The kind, 2, picks the image name.
    EXPECT_EQ(HintHtml({"A<1", "B"}, {"x&y", ""}, "<b>T</b>", 2, 40, 30),
              head + rows +
                  "<HR><p class=\"titulo\"style=\"margin-top:-2px;margin-left:22px;margin-bottom:-4px\"><IMG "
                  "align=\"TOP\"style=\"margin-top:-1px;margin-left:-18px;margin-bottom:-4px\" "
                  "src=\"IMGLST:2.BMP\">&nbsp;&nbsp;<b>T</b></p><br></body></html>");
}

}  // namespace
