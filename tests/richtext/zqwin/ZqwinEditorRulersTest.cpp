// A person at zqwin's document editor (ZQ7RTFED) on a private X server: the
// rulers' markers found on the screen's picture (read by Python from
// ImageMagick's dump), the left indent dragged 1 cm with the mouse, the
// letter saved through the close question and its indents read back by a
// Python scan of the file.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

const char* kLetter =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1701\r\n"
    "{\\pard\\li1134\\fi-567\\ri567\\f0\\fs20 Primera linea del parrafo sangrado que sigue y sigue hasta partirse "
    "en varias lineas para que la segunda empiece en la sangria izquierda.\\par}\r\n"
    "{\\pard\\f0\\fs20 Parrafo sin sangrias.\\par}\r\n}";

// The navy markers of the screen (a PPM dump): each as its centre column and
// its widest row; "TOP" hangs from above (the first line), "BOTTOM" stands.
const char* kMarkers = R"PY(
import sys
data = open(sys.argv[1], 'rb').read()
parts, pos = [], 0
while len(parts) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    parts.append(data[pos:end])
    pos = end
pos += 1
w, h = int(parts[1]), int(parts[2])
navy = set()
for y in range(h):
    row = data[pos + y * w * 3: pos + (y + 1) * w * 3]
    for x in range(w):
        if row[3 * x] == 0 and row[3 * x + 1] == 0 and row[3 * x + 2] == 128:
            navy.add((x, y))
seen = set()
for p in sorted(navy):
    if p in seen:
        continue
    group, todo = [], [p]
    seen.add(p)
    while todo:
        x, y = todo.pop()
        group.append((x, y))
        for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if q in navy and q not in seen:
                seen.add(q)
                todo.append(q)
    if len(group) < 12:
        continue
    ys = [y for _, y in group]
    widths = {}
    for x, y in group:
        widths[y] = widths.get(y, 0) + 1
    widest = max(widths, key=lambda y: widths[y])
    xs = [x for x, _ in group]
    print('TOP' if widest == min(ys) else 'BOTTOM', (min(xs) + max(xs)) // 2, widest)
)PY";

const char* kIndents = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read().decode('cp1252')
for m in re.finditer(r'\\pard((?:\\[a-z]+-?\d* ?)*)', data):
    words = dict((w, int(v)) for w, v in re.findall(r'\\([a-z]+)(-?\d+)', m.group(1)))
    rest = re.sub(r'\\[a-z]+-?\d* ?|[{}]', '', data[m.end():m.end() + 80]).split()
    print(words.get('li', 0), words.get('fi', 0), words.get('ri', 0), rest[0] if rest else '-')
)PY";

class ZqwinEditorRulers : public EditorFixture {
protected:
    ZqwinEditorRulers() : EditorFixture("import python3 xdotool") {}
    struct TMarker {
        bool Top;
        int X, Y;
    };
    std::vector<TMarker> Markers() {
        const std::string dump = root_ + "/screen.ppm";
        int st = -1;
        RunCmd("import -window root -depth 8 'ppm:" + dump + "' 2>&1", &st);
        EXPECT_EQ(st, 0);
        std::istringstream out(Python(kMarkers, dump));
        std::vector<TMarker> found;
        std::string kind;
        int x = 0, y = 0;
        while (out >> kind >> x >> y) found.push_back({kind == "TOP", x, y});
        return found;
    }
    struct TIndents {
        int Left, First, Right;
    };
    // The saved indents (twips) of every paragraph that starts "Primera", as
    // the Python scan reads the file.
    std::vector<TIndents> FirstParagraphIndents() {
        std::istringstream scan(Python(kIndents, file_));
        std::vector<TIndents> found;
        int li = 0, fi = 0, ri = 0;
        std::string word;
        while (scan >> li >> fi >> ri >> word)
            if (word == "Primera") found.push_back({li, fi, ri});
        return found;
    }
    // Grabbed dragged Dx pixels right along the ruler; true once a bottom
    // marker stands within Slack of where it was let go (and, with Three,
    // the three markers are seen).
    bool DragMarker(TZqwinSession& Zqwin, const TMarker& Grabbed, int Dx, int Slack, bool Three) {
        Zqwin.Drag(Grabbed.X, Grabbed.Y - 2, Grabbed.X + Dx, Grabbed.Y - 2, 6);
        return WaitUntil([&] {
            const std::vector<TMarker> after = Markers();
            return (!Three || after.size() == 3) && std::any_of(after.begin(), after.end(), [&](const TMarker& m) {
                       return !m.Top && std::abs(m.X - (Grabbed.X + Dx)) <= Slack;
                   });
        });
    }
    // The letter's first paragraph saved with its left indent 1 cm further
    // in (2 cm became 3), its first line where it was (1 cm); its indents.
    std::vector<TIndents> ExpectTheDragSaved() {
        const std::vector<TIndents> saved = FirstParagraphIndents();
        for (const TIndents& i : saved) {
            EXPECT_NEAR(i.Left, 1134 + 567, 57);
            EXPECT_EQ(i.Left + i.First, 567);
        }
        EXPECT_FALSE(saved.empty()) << ReadFile(file_);
        return saved;
    }
};

TEST_F(ZqwinEditorRulers, LeftIndentDraggedWithTheMouseIsSavedCrosscheck) {
    Write(kLetter);
    std::vector<TMarker> before;
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home");
        ASSERT_TRUE(WaitUntil([&] {
            before = Markers();
            return before.size() == 3;
        })) << "markers seen: " << before.size();
        Screenshot("document-editor-rulers.png");
        const TMarker* top = nullptr;
        std::vector<const TMarker*> bottom;
        for (const TMarker& m : before) {
            if (m.Top) top = &m;
            else bottom.push_back(&m);
        }
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(bottom.size(), 2u);
        const TMarker& left = bottom[0]->X < bottom[1]->X ? *bottom[0] : *bottom[1];
        // 2 cm of left indent, the first line 1 cm out: about 38 pixels apart at 96 dots an inch.
        EXPECT_NEAR(left.X - top->X, 38, 3);
        ASSERT_TRUE(DragMarker(zqwin, left, 38, 3, true)) << zqwin.ErrorOutput();
        CloseSaving(zqwin);
    }
    for (const TIndents& i : ExpectTheDragSaved()) EXPECT_EQ(i.Right, 567);
}

// Zoomed in twice (to 200 %), the rulers measure the zoomed text: the
// markers stand twice as far apart, and 2 cm of the zoomed ruler dragged are
// 1 cm of indent in the file.
TEST_F(ZqwinEditorRulers, RulersFollowTheZoomedTextCrosscheck) {
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        // In twice, each zoom shown before the next.
        for (int step = 0; step < 2; ++step) {
            zqwin.Key("alt+c");
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        zqwin.Key("ctrl+Home");
        std::vector<TMarker> zoomed;
        const TMarker* top = nullptr;
        const TMarker* left = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            zoomed = Markers();
            top = left = nullptr;
            for (const TMarker& m : zoomed) {
                if (m.Top) top = &m;
                else if (!left || m.X < left->X) left = &m;
            }
            // 1 cm between them at 200 %: about 76 pixels at 96 dots an inch.
            return top && left && std::abs(left->X - top->X - 76) <= 4;
        })) << "markers: " << zoomed.size() << (top && left ? " apart " + std::to_string(left->X - top->X) : "");
        Screenshot("document-editor-rulers-zoomed.png");
        const TMarker grabbed = *left;
        ASSERT_TRUE(DragMarker(zqwin, grabbed, 76, 4, false)) << zqwin.ErrorOutput();
        CloseSaving(zqwin);
    }
    ExpectTheDragSaved();
}

}  // namespace
