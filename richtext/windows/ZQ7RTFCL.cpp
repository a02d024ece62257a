/*
 * Shows the border and shading dialog over an RTF document and writes the choice back into the RTF
 * text kept beside the editor's document. Execute finds the table or the paragraphs concerned,
 * reads their borders, turns document colour indexes into palette indexes and fills the dialog.
 * After OK the result goes the other way, through the document's colour table, into the table's
 * raw text or into each selected paragraph's stored words. The dialog's controls hold its whole
 * state: the sample and Execute both read them through Borders. A separate small dialog asks for
 * the size of a new table.
 */
#include "richtext/windows/ZQ7RTFCL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPPage.h"

namespace {
// The captions here hold accented letters as single ANSI bytes, such as "\xE1", so they must
// become UTF-8 before Qt reads them.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// The sixteen colours of the usual colour table, with their names.
struct TPaletteEntry {
    int Rgb;
    const char* Name;
};
// The position in this table is the palette index used by the boxes, the sample and the
// conversions, so the order must not change. Entries 0 and 1 are both black; searches start at 1,
// so black is found as 1.
const TPaletteEntry Palette[16] = {
    {0x000000, "Autom\xE1tico"}, {0x000000, "Negro"},        {0x0000FF, "Azul"},         {0x00FFFF, "Cian"},
    {0x00FF00, "Verde"},          {0xFF00FF, "Magenta"},      {0xFF0000, "Rojo"},         {0xFFFF00, "Amarillo"},
    {0xFFFFFF, "Blanco"},         {0x000080, "Azul marino"},  {0x008080, "Verde azulado"}, {0x008000, "Verde oscuro"},
    {0x800080, "Violeta"},        {0x800000, "Granate"},      {0x808000, "Oliva"},        {0x808080, "Gris"}};

// Indexes outside the table, -1 for "none" among them, are drawn black.
QColor IndexColour(int i) { return i >= 0 && i < 16 ? QColor::fromRgb(QRgb(Palette[i].Rgb)) : QColor(Qt::black); }

// A colour box: "none" and the sixteen colours, each with its swatch.
QComboBox* ColourBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(Q("(ninguno)"), -1);
    // Entry 0 is not offered. With "none" in row 0, each colour's row equals its palette index,
    // which is also stored as the item's data.
    for (int i = 1; i < 16; ++i) {
        QPixmap swatch(14, 14);
        swatch.fill(IndexColour(i));
        box->addItem(QIcon(swatch), Q(Palette[i].Name), i);
    }
    return box;
}

int BoxColour(const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); }
// Anything below 1 selects "none", and so does an index the box lacks: findData then gives -1,
// raised to row 0. Index 6 selects row 6, red.
void SetBoxColour(QComboBox* box, int index) { box->setCurrentIndex(std::max(0, box->findData(index < 1 ? -1 : index))); }

}  // namespace

// Draws a sample text with the borders now set in the dialog. It keeps no copy of the settings:
// each paint asks the dialog again, so a control that changes only has to call update().
class TBorderSample : public QWidget {
public:
    explicit TBorderSample(TZQ7WPParagraphBord* d) : QWidget(d), d_(d) {
        setObjectName("PaintBox1");
        setMinimumSize(160, 90);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TWPBorders b = d_->Borders();
        QPainter p(this);
        QColor back = Qt::white;
        if (b.Shading > 0) {
            const QColor c = IndexColour(b.Shading);
            const double f = b.ShadingPercent > 0 ? b.ShadingPercent / 100.0 : 1.0;   // undefined: the colour
            // Mixes the colour with white by the percentage. Grey (128) at 50 % gives 255 - 127 *
            // 0.5 = 191 for each component.
            back = QColor(int(255 - (255 - c.red()) * f), int(255 - (255 - c.green()) * f), int(255 - (255 - c.blue()) * f));
        }
        p.fillRect(rect(), Qt::white);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const QString text = "  Test  ";
        const QSize ts = QFontMetrics(f).size(0, text);
        // A twentieth of the twips is used as pixels: 200 twips leave 10 pixels on each side. A
        // spacing of -1 (cells that differ) counts as 0.
        const int pad = std::max(0, b.Space) / 20;
        QRect box(0, 0, ts.width() + 2 * pad, ts.height() + 2 * pad);
        box.moveCenter(rect().center());
        p.fillRect(box, back);
        // The text takes the inverse of the background: black on white, light yellow on navy blue.
        p.setPen(QColor(255 - back.red(), 255 - back.green(), 255 - back.blue()));
        p.drawText(box, Qt::AlignCenter, text);
        // Widths under 40 twips, 0 included, still draw a line of one pixel; 60 twips give 3.
        const int pw = std::max(1, std::max(0, b.Width) / 20);
        // A box means all four sides (1 + 2 + 4 + 8), whatever the side buttons say.
        const int sides = b.Box ? 15 : b.Sides;
        // The side number is both the bit in Sides and the place in Colour: 0 left, 1 top, 2
        // right, 3 bottom. The last argument points away from the text by one pixel.
        auto line = [&](int side, QPoint a, QPoint z, QPoint out) {
            if (!(sides & (1 << side))) return;
            QPen pen(IndexColour(b.Colour[side]), pw, b.Dotted ? Qt::DotLine : Qt::SolidLine);
            p.setPen(pen);
            p.drawLine(a, z);
            // The second line lies outside the first, clear of its thickness: with a 3 pixel pen
            // it is drawn 5 pixels further out.
            if (b.Double) p.drawLine(a + out * (2 + pw), z + out * (2 + pw));
        };
        line(0, box.topLeft(), box.bottomLeft(), QPoint(-1, 0));
        line(1, box.topLeft(), box.topRight(), QPoint(0, -1));
        line(2, box.topRight(), box.bottomRight(), QPoint(1, 0));
        line(3, box.bottomLeft(), box.bottomRight(), QPoint(0, 1));
    }

private:
    TZQ7WPParagraphBord* d_;
};

TZQ7WPParagraphBord::TZQ7WPParagraphBord(QWidget* parent) : QDialog(parent) {
    setObjectName("ZQ7WPParagraphBord");
    setWindowTitle(Q(" Bordes y Sombreado"));
    auto* v = new QVBoxLayout(this);
    title_ = new QLabel(Q("P\xE1rrafos"), this);
    title_->setObjectName("Titol");
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    v->addWidget(title_);
    auto* top = new QHBoxLayout;
    auto* borders = new QGroupBox(Q("Bordes"), this);
    borders->setObjectName("MarcBordes");
    auto* g = new QGridLayout(borders);
    auto side = [this, borders](const char* text, const char* name) {
        auto* b = new QPushButton(Q(text), borders);
        b->setObjectName(name);
        b->setCheckable(true);
        // Otherwise Enter on a focused side button would press that button instead of OK.
        b->setAutoDefault(false);
        connect(b, &QPushButton::toggled, this, [this] { sample_->update(); });
        return b;
    };
    top_ = side("&Arriba", "btnTop");
    left_ = side("&Izquierda", "btnLeft");
    right_ = side("&Derecha", "btnRight");
    bottom_ = side("Aba&jo", "btnBottom");
    all_ = side("&Todos", "cbxAll");
    box_ = side("Dibujar &Marco", "drBox");
    g->addWidget(top_, 0, 1);
    g->addWidget(left_, 1, 0);
    g->addWidget(all_, 1, 1);
    g->addWidget(right_, 1, 2);
    g->addWidget(bottom_, 2, 1);
    g->addWidget(box_, 3, 0, 1, 3);
    top->addWidget(borders);
    sample_ = new TBorderSample(this);
    top->addWidget(sample_, 1);
    v->addLayout(top);
    // Uses clicked, which only the user's press sends, and not toggled: when SetBorders sets this
    // button from code, the four sides must keep their own values.
    connect(all_, &QPushButton::clicked, this, [this](bool on) {
        for (QPushButton* b : {top_, left_, right_, bottom_}) b->setChecked(on);
    });

    auto* style = new QGroupBox(Q("Estilo"), this);
    style->setObjectName("MarcEstil");
    auto* f = new QFormLayout(style);
    dotted_ = new QCheckBox(Q("&Punteado"), style);
    dotted_->setObjectName("Dotted");
    double_ = new QCheckBox(Q("D&oble"), style);
    double_->setObjectName("Ndouble");
    width_ = new QSpinBox(style);
    width_->setObjectName("vePenWidth");
    width_->setRange(0, 200);
    width_->setSuffix(" twips");
    space_ = new QSpinBox(style);
    space_->setObjectName("veSpace");
    // -1: the cells' spacings differ; shown empty and left alone.
    space_->setRange(-1, 1440);
    space_->setSpecialValueText(" ");
    space_->setSuffix(" twips");
    allColour_ = ColourBox(style, "BtnAllColor");
    // Same order as the bits of Sides, since Borders, SetBorders and the sample index both by
    // side.
    colour_[0] = ColourBox(style, "btnLColor");
    colour_[1] = ColourBox(style, "btnTColor");
    colour_[2] = ColourBox(style, "btnRColor");
    colour_[3] = ColourBox(style, "btnBColor");
    f->addRow(dotted_);
    f->addRow(double_);
    f->addRow(Q("Ancho"), width_);
    f->addRow(Q("Espacio"), space_);
    // Each label's key moves to its box; a letter there picks the colour.
    auto colourRow = [&](const char* text, QWidget* box) {
        auto* l = new QLabel(Q(text), style);
        l->setBuddy(box);
        f->addRow(l, box);
    };
    colourRow("&Color (todos)", allColour_);
    colourRow("Color &superior", colour_[1]);
    colourRow("Color i&zquierdo", colour_[0]);
    colourRow("Color de&recho", colour_[2]);
    colourRow("Color i&nferior", colour_[3]);
    v->addWidget(style);
    auto* shade = new QGroupBox(Q("Sombra"), this);
    shade->setObjectName("MarcSombra");
    auto* sf = new QFormLayout(shade);
    shading_ = new QComboBox(shade);
    shading_->setObjectName("cbxShading");
    // The row number is the palette index; row 0 means no shading.
    for (int i = 0; i < 16; ++i) shading_->addItem(QString::number(i));
    percent_ = new QSpinBox(shade);
    percent_->setObjectName("cpxShadingValue");
    percent_->setRange(-1, 100);
    percent_->setSpecialValueText(" ");
    percent_->setSuffix(" %");
    sf->addRow(Q("Color"), shading_);
    sf->addRow(Q("Porcentaje"), percent_);
    v->addWidget(shade);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(Q("OK"), this);
    ok->setObjectName("OK");
    ok->setDefault(true);
    auto* sal = new QPushButton(Q("SAL"), this);
    sal->setObjectName("SAL");
    row->addWidget(ok);
    row->addWidget(sal);
    v->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sal, &QPushButton::clicked, this, &QDialog::reject);
    connect(dotted_, &QCheckBox::toggled, this, [this](bool on) { Dotted(on); });
    // Double and dotted exclude each other. Clearing the dotted tick runs Dotted(false), which
    // also enables the width again.
    connect(double_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) dotted_->setChecked(false);
        sample_->update();
    });
    // Connected only after the list is filled: its first item moves the current row from -1 to 0,
    // which would run this handler before percent_ exists.
    connect(shading_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // No shading colour, no percentage.
        if (i <= 0) percent_->setValue(0);
        sample_->update();
    });
    for (QSpinBox* s : {width_, space_, percent_})
        connect(s, &QSpinBox::valueChanged, this, [this] { sample_->update(); });
    // Copies the row, not the colour, which works because all five boxes have the same rows.
    // Choosing "none" here clears the four sides too.
    connect(allColour_, &QComboBox::currentIndexChanged, this, [this] {
        for (QComboBox* c : colour_) c->setCurrentIndex(allColour_->currentIndex());
        sample_->update();
    });
    for (QComboBox* c : colour_) connect(c, &QComboBox::currentIndexChanged, this, [this] { sample_->update(); });
}

void TZQ7WPParagraphBord::SetCells(bool Cells) {
    title_->setText(Q(Cells ? "Celdas" : "P\xE1rrafos"));
    box_->setVisible(!Cells);
    // A hidden button still counts in Borders, and a box left on would override the sides.
    if (Cells) box_->setChecked(false);
}

void TZQ7WPParagraphBord::Dotted(bool On) {
    // A dotted line is at most 20 twips wide.
    if (On) {
        double_->setChecked(false);
        // The earlier width is not remembered: 60 becomes 20 and stays 20 when the tick is
        // removed.
        if (width_->value() > 20) width_->setValue(20);
    }
    width_->setEnabled(!On);
    sample_->update();
}

void TZQ7WPParagraphBord::SetBorders(const TWPBorders& B) {
    left_->setChecked(B.Sides & 1);
    top_->setChecked(B.Sides & 2);
    right_->setChecked(B.Sides & 4);
    bottom_->setChecked(B.Sides & 8);
    all_->setChecked(B.Sides == 15);
    box_->setChecked(B.Box);
    // Set before the dotted tick, so that Dotted can cap it: 60 twips on a dotted border become
    // 20. In the other order the 60 would come back.
    width_->setValue(std::max(0, B.Width));
    dotted_->setChecked(B.Dotted);
    double_->setChecked(B.Double);
    space_->setValue(std::max(-1, B.Space));
    const bool same = B.Colour[0] == B.Colour[1] && B.Colour[1] == B.Colour[2] && B.Colour[2] == B.Colour[3];
    // The common box goes first, because a change in it overwrites the four side boxes. It shows a
    // colour only when all four sides agree.
    SetBoxColour(allColour_, same ? B.Colour[0] : -1);
    for (int s = 0; s < 4; ++s) SetBoxColour(colour_[s], B.Colour[s]);
    shading_->setCurrentIndex(std::max(-1, B.Shading));
    // Must follow the shading colour, whose handler puts the percentage at 0 when no colour is
    // chosen.
    percent_->setValue(std::max(-1, B.ShadingPercent));
}

// Reads neither the "all" button nor the common colour box, which act only through the four sides.
// Left and bottom alone give 1 + 8 = 9. Spacing and percentage can come back as -1, the value
// shown as blank.
TWPBorders TZQ7WPParagraphBord::Borders() const {
    TWPBorders b;
    b.Sides = (left_->isChecked() ? 1 : 0) | (top_->isChecked() ? 2 : 0) | (right_->isChecked() ? 4 : 0) |
              (bottom_->isChecked() ? 8 : 0);
    b.Box = box_->isChecked();
    b.Dotted = dotted_->isChecked();
    b.Double = double_->isChecked();
    b.Width = width_->value();
    b.Space = space_->value();
    for (int s = 0; s < 4; ++s) b.Colour[s] = BoxColour(colour_[s]);
    b.Shading = shading_->currentIndex();
    b.ShadingPercent = percent_->value();
    return b;
}

// Index 0, the automatic colour, gives -1 as well, like any index outside the table.
int PaletteColour(int Index) { return Index >= 1 && Index < 16 ? Palette[Index].Rgb : -1; }

namespace {

// Document colour indexes to the palette's and back (added to the document's
// table when it lacks the colour).
int PaletteIndexOf(int Rgb) {
    for (int i = 1; i < 16; ++i)
        if (Palette[i].Rgb == Rgb) return i;
    return -1;
}

// Works on a copy and only reads the colour table. A side colour that the palette lacks becomes -1
// and is shown as "none"; such a shading becomes 0. A document index that stands for 0xFF0000
// becomes 6.
TWPBorders ToPalette(TWPBorders b, const std::string& Prolog) {
    for (int& c : b.Colour)
        if (c >= 0) c = PaletteIndexOf(RtfColourOf(Prolog, c));
    if (b.Shading > 0) b.Shading = std::max(0, PaletteIndexOf(RtfColourOf(Prolog, b.Shading)));
    return b;
}

// Prolog is changed in place, since a chosen colour may need a new entry in the colour table.
// Sides without a colour and a shading of 0 or less pass unchanged.
TWPBorders ToDocument(TWPBorders b, std::string& Prolog) {
    for (int& c : b.Colour)
        if (c >= 1) c = RtfColourIndex(Prolog, PaletteColour(c));
    if (b.Shading > 0) b.Shading = RtfColourIndex(Prolog, PaletteColour(b.Shading));
    return b;
}

}  // namespace

// The editor's InsertTable also calls this right after inserting a new table, to ask for its
// borders.
bool TZQ7WPParagraphBorderDlg::Execute() {
    if (!EditBox) return false;
    TRtfEditState own;
    TRtfEditState& state = State ? *State : own;
    QTextCursor c = EditBox->textCursor();
    QTextDocument* doc = EditBox->document();
    // Without a selection both are the caret's paragraph. The paragraph where the selection ends
    // is included.
    const QTextBlock first = doc->findBlock(c.selectionStart()), last = doc->findBlock(c.selectionEnd());
    // The table the selection starts in: its cells.
    int table = 0;
    // Island numbers start at 1, so number n is Islands[n - 1], and a missing property reads as 0,
    // no island. The size check keeps a number without an entry from being used as an index.
    if (const QTextTable* t = c.currentTable()) {
        const int id = t->format().property(RtfIslandProperty).toInt();
        if (id > 0 && size_t(id) <= state.Islands.size()) table = id;
    }
    // A table may also be kept as a single piece of raw RTF instead of a Qt table. It is
    // recognised by "\trowd", the RTF word that starts a row, in a block island of the selection's
    // first paragraph.
    for (auto it = first.begin(); !it.atEnd() && table == 0; ++it) {
        const int id = it.fragment().charFormat().property(RtfIslandProperty).toInt();
        if (id > 0 && size_t(id) <= state.Islands.size() && state.Islands[size_t(id - 1)].Block &&
            state.Islands[size_t(id - 1)].Raw.find("\\trowd") != std::string::npos)
            table = id;
    }
    TZQ7WPParagraphBord dlg(EditBox->window());
    dlg.SetCells(table > 0);
    if (table > 0) {
        std::string& raw = state.Islands[size_t(table - 1)].Raw;
        dlg.SetBorders(ToPalette(ReadCellBorders(raw), state.Prolog));
        if (dlg.exec() != QDialog::Accepted) return false;
        raw = WithCellBorders(raw, ToDocument(dlg.Borders(), state.Prolog));
        // The raw text lies outside Qt's document, which cannot notice the change, so the modified
        // mark and the repaint are asked for here.
        doc->setModified(true);
        EditBox->viewport()->update();
        return true;
    }
    // The dialog opens with the first paragraph's borders; after OK they replace those of every
    // selected paragraph, even where these differed.
    const std::string firstWords = first.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
    dlg.SetBorders(ToPalette(ReadParagraphBorders(firstWords), state.Prolog));
    // Cancelling leaves everything as it was: the colour table is touched only after OK.
    if (dlg.exec() != QDialog::Accepted) return false;
    // Converted once, before the loop, so that all the paragraphs share the same colour indexes.
    const TWPBorders borders = ToDocument(dlg.Borders(), state.Prolog);
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        std::string para = b.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
        if (para.empty()) para = "\\pard";
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        // Starts from this paragraph's own words and format, not the first one's; setBlockFormat
        // replaces the whole format, so a fresh one would lose the rest.
        bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(WithParagraphBorders(para, borders)));
        bc.setBlockFormat(bf);
        // Tested after the work, so that the last paragraph gets its borders too.
        if (b == last) break;
    }
    doc->setModified(true);
    return true;
}

// Rows and Columns bring the values first shown and are changed only on OK. The boxes limit them
// to 1 to 200 rows and 1 to 20 columns: 0 rows shows 1, 30 columns show 20.
bool AskTableSize(QWidget* Parent, int& Rows, int& Columns) {
    QDialog d(Parent);
    d.setObjectName("ZQ7RTFTABLA");
    d.setWindowTitle(Q(" Insertar Tabla"));
    auto* f = new QFormLayout(&d);
    auto* rows = new QSpinBox(&d);
    rows->setObjectName("Filas");
    rows->setRange(1, 200);
    rows->setValue(std::max(1, Rows));
    auto* columns = new QSpinBox(&d);
    columns->setObjectName("Columnas");
    columns->setRange(1, 20);
    columns->setValue(std::max(1, Columns));
    auto* lr = new QLabel(Q("&Filas"), &d);
    lr->setBuddy(rows);
    auto* lc = new QLabel(Q("&Columnas"), &d);
    lc->setBuddy(columns);
    f->addRow(lr, rows);
    f->addRow(lc, columns);
    auto* buttons = new QDialogButtonBox(&d);
    auto* ok = buttons->addButton(Q("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("OK");
    ok->setDefault(true);
    buttons->addButton(Q("SAL"), QDialogButtonBox::RejectRole)->setObjectName("SAL");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    f->addRow(buttons);
    rows->setFocus();
    // With the number selected, typing replaces it at once.
    rows->selectAll();
    if (d.exec() != QDialog::Accepted) return false;
    Rows = rows->value();
    Columns = columns->value();
    return true;
}
