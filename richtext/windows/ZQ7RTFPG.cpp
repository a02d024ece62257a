/*
 * Converts a page layout between twips and the millimetres a user types, and shows it in a dialog.
 * PageSetupValuesOf makes the values, SetValues puts them in the controls, Values reads them back
 * and PageOfSetupValues turns them into a layout again. The chosen paper governs the size boxes: a
 * named paper fills and locks them, a custom one leaves them open. Sizes of named papers stay
 * upright in the dialog, and orientation is applied only when the layout is built.
 */
#include "richtext/windows/ZQ7RTFPG.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

#include "platform/rtl/CodePage.h"

namespace {
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
// An inch has 1440 twips and 25.4 mm, hence 56.6929 twips a millimetre. The result is rounded to
// tenths like the boxes: 567 twips give 10.0 mm.
double Mm(int twips) { return std::round(twips / 56.6929 * 10.0) / 10.0; }
// Goes through centimetres and rounds to the nearest twip: 210 mm is 21 x 566.929 = 11905.5, so
// 11906.
int Twips(double mm) { return int(std::lround(mm / 10.0 * 566.929)); }
// Whole millimetres absorb small differences in stored paper sizes: 11900 and 11906 twips both
// give 210.
int WholeMm(int twips) { return int(std::lround(twips / 56.6929)); }

QDoubleSpinBox* MmBox(QWidget* parent, const char* name, double max) {
    auto* b = new QDoubleSpinBox(parent);
    b->setObjectName(name);
    b->setDecimals(1);
    // Qt clamps a value set outside this range, so a negative margin shows as 0.
    b->setRange(0, max);
    b->setSuffix(" mm");
    return b;
}
}  // namespace

TPageSetupValues PageSetupValuesOf(const TWPPageLayout& Page, bool PageNumbers, int Copies) {
    TPageSetupValues v;
    const int w = WholeMm(Page.PaperWidth), h = WholeMm(Page.PaperHeight);
    // The sides are sorted so that a turned page is recognised too: 16838 x 11906 twips gives 210
    // and 297, which is A4. A size that matches neither named paper is custom.
    const int s = std::min(w, h), l = std::max(w, h);
    v.Paper = s == 210 && l == 297 ? 1 : s == 216 && l == 279 ? 2 : 0;
    v.Width = std::round(Page.PaperWidth / 56.6929);
    v.Height = std::round(Page.PaperHeight / 56.6929);
    v.Left = Mm(Page.Left);
    v.Right = Mm(Page.Right);
    v.Top = Mm(Page.Top);
    v.Bottom = Mm(Page.Bottom);
    // A page wider than it is high counts as landscape even when its flag is not set.
    v.Landscape = Page.Landscape || Page.PaperWidth > Page.PaperHeight;
    v.PageNumbers = PageNumbers;
    v.Copies = Copies;
    return v;
}

TWPPageLayout PageOfSetupValues(const TPageSetupValues& v, const TWPPageLayout& Old) {
    // Starting from the old layout keeps whatever it holds that the dialog does not edit.
    TWPPageLayout p = Old;
    int w = 0, h = 0;
    if (v.Paper == 1) w = Twips(210), h = Twips(297);
    else if (v.Paper == 2) w = Twips(216), h = Twips(279);
    else w = Twips(v.Width), h = Twips(v.Height);
    // Landscape turns the page's sides.
    if (v.Landscape != (w > h)) std::swap(w, h);
    // The sides were swapped only if their order disagreed with the orientation. Landscape A4
    // turns from 11906 x 16838 into 16838 x 11906, and a custom 300 x 200 mm under portrait
    // becomes 200 x 300.
    p.PaperWidth = w;
    p.PaperHeight = h;
    p.Left = Twips(v.Left);
    p.Right = Twips(v.Right);
    p.Top = Twips(v.Top);
    p.Bottom = Twips(v.Bottom);
    p.Landscape = v.Landscape;
    return p;
}

TZQ7RTFPGF::TZQ7RTFPGF(QWidget* parent) : QDialog(parent) {
    setObjectName("ZQ7RTFPGF");
    setWindowTitle(Q(" Configuraci\xF3n de P\xE1gina"));
    auto* v = new QVBoxLayout(this);
    auto* title = new QLabel(Q("Formato del Documento"), this);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    v->addWidget(title);

    auto* paperBox = new QGroupBox(Q("Papel"), this);
    auto* pf = new QFormLayout(paperBox);
    paper_ = new QComboBox(paperBox);
    paper_->setObjectName("ComboPapel");
    paper_->addItems({Q("Personalizado"), Q("A4"), Q("Carta")});
    auto* force = new QCheckBox(Q("Forzar Papel"), paperBox);
    force->setObjectName("ForzarPapel");
    force->setChecked(true);
    // Ticked and locked, this box is display only; Values() does not read it.
    force->setEnabled(false);
    height_ = MmBox(paperBox, "EAlto", 6553);
    width_ = MmBox(paperBox, "EAncho", 6553);
    pf->addRow(Q("Papel"), paper_);
    pf->addRow(QString(), force);
    pf->addRow(Q("Alto"), height_);
    pf->addRow(Q("Ancho"), width_);
    v->addWidget(paperBox);

    auto* marginBox = new QGroupBox(Q("M\xE1rgenes"), this);
    auto* mf = new QFormLayout(marginBox);
    left_ = MmBox(marginBox, "EMargenIz", 1000);
    right_ = MmBox(marginBox, "EMargenDe", 1000);
    top_ = MmBox(marginBox, "EMargenSup", 1000);
    bottom_ = MmBox(marginBox, "EMargenInf", 1000);
    mf->addRow(Q("Izquierdo"), left_);
    mf->addRow(Q("Derecho"), right_);
    mf->addRow(Q("Superior"), top_);
    mf->addRow(Q("Inferior"), bottom_);
    v->addWidget(marginBox);

    auto* orient = new QGroupBox(Q("Orientaci\xF3n"), this);
    orient->setObjectName("RadioOrientacion");
    auto* of = new QHBoxLayout(orient);
    portrait_ = new QRadioButton(Q("Vertical"), orient);
    landscape_ = new QRadioButton(Q("Apaisada"), orient);
    // One of the two starts checked; Qt keeps radio buttons of one parent exclusive, so checking
    // the other clears this one.
    portrait_->setChecked(true);
    of->addWidget(portrait_);
    of->addWidget(landscape_);
    v->addWidget(orient);

    pageNumbers_ = new QCheckBox(Q(" Mostrar &N\xFAmero de P\xE1gina en el Pi\xE9 del Documento"), this);
    pageNumbers_->setObjectName("MostrarNumPag");
    v->addWidget(pageNumbers_);
    auto* copiesRow = new QHBoxLayout;
    auto* lc = new QLabel(Q("Copias"), this);
    lc->setObjectName("LCopias");
    lc->setEnabled(false);
    copies_ = new QSpinBox(this);
    copies_->setObjectName("ECopias");
    copies_->setRange(1, 999);
    // The user cannot change the copies here; the number comes from SetValues.
    copies_->setEnabled(false);
    copiesRow->addWidget(lc);
    copiesRow->addWidget(copies_);
    copiesRow->addStretch();
    v->addLayout(copiesRow);

    auto* row = new QHBoxLayout;
    auto* initial = new QPushButton(Q("&Valores\nIniciales"), this);
    initial->setObjectName("ValoresIniciales");
    auto* apply = new QPushButton(Q("Aplicar"), this);
    apply->setObjectName("AplicaCanvis");
    auto* ok = new QPushButton(Q("OK"), this);
    ok->setObjectName("OK");
    ok->setDefault(true);
    auto* sal = new QPushButton(Q("SAL"), this);
    sal->setObjectName("SAL");
    row->addWidget(initial);
    row->addStretch();
    row->addWidget(apply);
    row->addWidget(ok);
    row->addWidget(sal);
    v->addLayout(row);

    // Connected only now because PaperChanged writes to the size boxes, and filling the list above
    // already changes its index before they exist.
    connect(paper_, &QComboBox::currentIndexChanged, this, [this] { PaperChanged(); });
    connect(initial, &QPushButton::clicked, this, [this] { InitialValues(); });
    // Closes the dialog with 4, which a caller of exec() can tell from Accepted (1) and Rejected
    // (0).
    connect(apply, &QPushButton::clicked, this, [this] { done(4); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sal, &QPushButton::clicked, this, &QDialog::reject);
    PaperChanged();
}

void TZQ7RTFPGF::PaperChanged() {
    // A named paper gives its size; only a custom one is typed.
    const int p = paper_->currentIndex();
    // Sizes are written upright whatever the orientation. Going back to a custom paper leaves the
    // last size in the boxes as a starting point.
    if (p == 1) height_->setValue(297), width_->setValue(210);
    else if (p == 2) height_->setValue(279), width_->setValue(216);
    height_->setEnabled(p == 0);
    width_->setEnabled(p == 0);
}

void TZQ7RTFPGF::SetValues(const TPageSetupValues& v) {
    paper_->setCurrentIndex(v.Paper);
    // The size is written only for custom paper; a named one gets its own from PaperChanged.
    if (v.Paper == 0) {
        height_->setValue(v.Height);
        width_->setValue(v.Width);
    }
    // setCurrentIndex sends no signal when the index stays the same, so the size boxes are brought
    // in line by hand.
    PaperChanged();
    left_->setValue(v.Left);
    right_->setValue(v.Right);
    top_->setValue(v.Top);
    bottom_->setValue(v.Bottom);
    (v.Landscape ? landscape_ : portrait_)->setChecked(true);
    pageNumbers_->setChecked(v.PageNumbers);
    copies_->setValue(v.Copies);
    // Remembered so that InitialValues can restore the document's number of copies instead of 1.
    copiesDefault_ = v.Copies;
}

TPageSetupValues TZQ7RTFPGF::Values() const {
    TPageSetupValues v;
    v.Paper = paper_->currentIndex();
    v.Height = height_->value();
    v.Width = width_->value();
    v.Left = left_->value();
    v.Right = right_->value();
    v.Top = top_->value();
    v.Bottom = bottom_->value();
    v.Landscape = landscape_->isChecked();
    v.PageNumbers = pageNumbers_->isChecked();
    v.Copies = copies_->value();
    return v;
}

void TZQ7RTFPGF::InitialValues() {
    // A default-constructed value set holds the defaults, so they are kept in one place, the
    // struct itself.
    TPageSetupValues v;
    v.Copies = copiesDefault_;
    SetValues(v);
    paper_->setFocus();
}
