#include "richtext/windows/ZQ7RTFCL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"

namespace {
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }

// The sixteen colours of the document's usual colour table.
QColor IndexColour(int i) {
    static const QColor c[16] = {Qt::black,   Qt::black,      Qt::blue,      Qt::cyan,        Qt::green,    Qt::magenta,
                                 Qt::red,     Qt::yellow,     Qt::white,     Qt::darkBlue,    Qt::darkCyan, Qt::darkGreen,
                                 Qt::darkMagenta, Qt::darkRed, Qt::darkYellow, Qt::gray};
    return i >= 0 && i < 16 ? c[i] : QColor(Qt::black);
}
}  // namespace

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
            const double f = b.ShadingPercent > 0 ? b.ShadingPercent / 100.0 : 1.0;
            back = QColor(int(255 - (255 - c.red()) * f), int(255 - (255 - c.green()) * f), int(255 - (255 - c.blue()) * f));
        }
        p.fillRect(rect(), Qt::white);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const QString text = "  Test  ";
        const QSize ts = QFontMetrics(f).size(0, text);
        const int pad = std::max(0, b.Space) / 20;
        QRect box(0, 0, ts.width() + 2 * pad, ts.height() + 2 * pad);
        box.moveCenter(rect().center());
        p.fillRect(box, back);
        p.setPen(QColor(255 - back.red(), 255 - back.green(), 255 - back.blue()));
        p.drawText(box, Qt::AlignCenter, text);
        const int pw = std::max(1, std::max(0, b.Width) / 20);
        const int sides = b.Box ? 15 : b.Sides;
        auto line = [&](int side, QPoint a, QPoint z, QPoint out) {
            if (!(sides & (1 << side))) return;
            QPen pen(IndexColour(b.Colour[side]), pw, b.Dotted ? Qt::DotLine : Qt::SolidLine);
            p.setPen(pen);
            p.drawLine(a, z);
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
    auto* title = new QLabel(Q("P\xE1rrafos"), this);
    title->setObjectName("Titol");
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    v->addWidget(title);
    auto* top = new QHBoxLayout;
    auto* borders = new QGroupBox(Q("Bordes"), this);
    borders->setObjectName("MarcBordes");
    auto* g = new QGridLayout(borders);
    auto side = [this, borders](const char* text, const char* name) {
        auto* b = new QPushButton(Q(text), borders);
        b->setObjectName(name);
        b->setCheckable(true);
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
    space_->setRange(0, 1440);
    space_->setSuffix(" twips");
    colour_ = new QComboBox(style);
    colour_->setObjectName("BtnAllColor");
    colour_->addItem(Q("(sin color)"), -1);
    for (int i = 0; i < 16; ++i) colour_->addItem(QString::number(i), i);
    f->addRow(dotted_);
    f->addRow(double_);
    f->addRow(Q("Ancho"), width_);
    f->addRow(Q("Espacio"), space_);
    f->addRow(Q("Color"), colour_);
    v->addWidget(style);
    auto* shade = new QGroupBox(Q("Sombra"), this);
    shade->setObjectName("MarcSombra");
    auto* sf = new QFormLayout(shade);
    shading_ = new QComboBox(shade);
    shading_->setObjectName("cbxShading");
    for (int i = 0; i < 16; ++i) shading_->addItem(QString::number(i));
    percent_ = new QSpinBox(shade);
    percent_->setObjectName("cpxShadingValue");
    percent_->setRange(0, 100);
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
    connect(double_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) dotted_->setChecked(false);
        sample_->update();
    });
    connect(shading_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // No shading colour, no percentage.
        if (i <= 0) percent_->setValue(0);
        sample_->update();
    });
    for (QSpinBox* s : {width_, space_, percent_})
        connect(s, &QSpinBox::valueChanged, this, [this] { sample_->update(); });
    connect(colour_, &QComboBox::currentIndexChanged, this, [this] { sample_->update(); });
}

void TZQ7WPParagraphBord::Dotted(bool On) {
    // A dotted line is at most 20 twips wide.
    if (On) {
        double_->setChecked(false);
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
    width_->setValue(std::max(0, B.Width));
    dotted_->setChecked(B.Dotted);
    double_->setChecked(B.Double);
    space_->setValue(std::max(0, B.Space));
    colour_->setCurrentIndex(B.Colour[0] + 1);
    shading_->setCurrentIndex(std::max(0, B.Shading));
    percent_->setValue(std::max(0, B.ShadingPercent));
}

TWPBorders TZQ7WPParagraphBord::Borders() const {
    TWPBorders b;
    b.Sides = (left_->isChecked() ? 1 : 0) | (top_->isChecked() ? 2 : 0) | (right_->isChecked() ? 4 : 0) |
              (bottom_->isChecked() ? 8 : 0);
    b.Box = box_->isChecked();
    b.Dotted = dotted_->isChecked();
    b.Double = double_->isChecked();
    b.Width = width_->value();
    b.Space = space_->value();
    for (int& c : b.Colour) c = colour_->currentData().toInt();
    b.Shading = shading_->currentIndex();
    b.ShadingPercent = percent_->value();
    return b;
}

bool TZQ7WPParagraphBorderDlg::Execute() {
    if (!EditBox) return false;
    QTextCursor c = EditBox->textCursor();
    QTextDocument* doc = EditBox->document();
    const QTextBlock first = doc->findBlock(c.selectionStart()), last = doc->findBlock(c.selectionEnd());
    for (QTextBlock b = first; b.isValid() && State; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const int id = it.fragment().charFormat().property(RtfIslandProperty).toInt();
            if (id > 0 && size_t(id) <= State->Islands.size() && State->Islands[size_t(id - 1)].Block) {
                ShowMessageBox("Los bordes de las celdas de una tabla no est\xE1" "n hechos todav\xED" "a.", dkWarning,
                               dbOK, 0, " Bordes y Sombreado");
                return false;
            }
        }
        if (b == last) break;
    }
    TZQ7WPParagraphBord dlg(EditBox->window());
    dlg.SetBorders(ReadParagraphBorders(first.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString()));
    if (dlg.exec() != QDialog::Accepted) return false;
    const TWPBorders borders = dlg.Borders();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        std::string para = b.blockFormat().property(RtfParaRawProperty).toByteArray().toStdString();
        if (para.empty()) para = "\\pard";
        QTextCursor bc(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(WithParagraphBorders(para, borders)));
        bc.setBlockFormat(bf);
        if (b == last) break;
    }
    doc->setModified(true);
    return true;
}
