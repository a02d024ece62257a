// listing/windows/ElementPropF.cpp
#include "listing/windows/ElementPropF.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

#include <memory>

#include "listing/NOUEXTCT.h"
#include "listing/windows/PickField.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {

QString Q(const std::string& Text) { return ToQString(Text); }

// The texts come through the data's Element, which must be set before a dialog is constructed; the
// Element that RunElementPropertyDialog gives the dialog arrives after the constructors have read
// their texts.
const TFitxerDLL* Library(const TPositionDialog& d) { return d.Element ? d.Element->FitxerIdioma() : nullptr; }

// Windows keeps colours as $00BBGGRR.
QColor ToColour(int Bgr) { return QColor(Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF); }
// The reverse of ToColour; the alpha is dropped. For #0075EA the parts are 0x00, 0x7500 and
// 0xEA0000, together 0x00EA7500.
int FromColour(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// The colour property holds the swatch's value, not just its look: Store and the colour picker
// read it back from there. Colour a swatch through this function, or value and look drift apart.
void Paint(QFrame* Swatch, int Bgr) {
    Swatch->setProperty("colour", Bgr);
    Swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #808080").arg(ToColour(Bgr).name()));
}

void Frame(QGroupBox* Box) {
    Box->setStyleSheet(QStringLiteral("QGroupBox { color: #0075EA; }"));
}

}  // namespace

// The element dialogs share the base's rows: the position and size frames,
// anchor and pitch go out of sight; the dialog's own rows come first, the
// rotation and the print condition after them.
class TElementRows {
public:
    // The object lives as a local of a dialog's constructor: this part clears the base's rows
    // away, Add fills in the dialog's own, and the destructor sets the shared rows below them when
    // the constructor ends. It must exist before the first row is added.
    TElementRows(TFPropietatsPosicio& D, bool Rotation) : d_(D), rotation_(Rotation) {
        d_.MarcPosicio->parentWidget()->hide();
        SetPropertyRowShown(d_.Grid, d_.ComboAnclatge, false);
        SetPropertyRowShown(d_.Grid, d_.ComboPaso, false);
        SetPropertyRowShown(d_.Grid, d_.CoordExp, false);
        SetPropertyRowShown(d_.Grid, d_.EditExportTitol, false);
        for (QWidget* w : {static_cast<QWidget*>(d_.LRotacion), static_cast<QWidget*>(d_.ComboRotacion),
                           static_cast<QWidget*>(d_.LimprimirCuando), static_cast<QWidget*>(d_.ECondicion)})
            d_.Grid->removeWidget(w);
        // Index rowCount() would be the first free row; one more leaves an empty row between. With
        // 12 rows counted, the first Add lands in row 13.
        row_ = d_.Grid->rowCount() + 1;
    }
    // Label (may be null) and Control in the next row; Rank orders the walk of INI.
    void Add(QLabel* Label, QWidget* Control, int Rank, int Span = 2) {
        if (Label) d_.Grid->addWidget(Label, row_, 0);
        d_.Grid->addWidget(Control, row_, Label ? 1 : 0, 1, Label ? Span : 3);
        ++row_;
        Walk(Control, Rank);
    }
    // The rank is left as a property on the control, and the dialog filters the events of the
    // control and its inner widgets. A widget already reached as a child of an earlier one may be
    // walked again: Qt moves a filter installed twice and calls it once.
    void Walk(QWidget* Control, int Rank) {
        Control->setProperty("walk", Rank);
        Control->installEventFilter(&d_);
        for (QWidget* w : Control->findChildren<QWidget*>()) w->installEventFilter(&d_);
    }
    ~TElementRows() {
        // Both rotation widgets share one row, so row_ advances with the second of them. The print
        // condition takes the row after, or this one when there is no rotation.
        if (rotation_) {
            d_.Grid->addWidget(d_.LRotacion, row_, 0);
            d_.Grid->addWidget(d_.ComboRotacion, row_++, 1, 1, 2);
        } else {
            d_.LRotacion->hide();
            d_.ComboRotacion->hide();
        }
        d_.Grid->addWidget(d_.LimprimirCuando, row_, 0);
        d_.Grid->addWidget(d_.ECondicion, row_, 1, 1, 2);
        d_.InfCompl->show();
        d_.AplicaCanvis->show();
    }

private:
    TFPropietatsPosicio& d_;
    bool rotation_;
    int row_ = 1;
};

// ---------------------------------------------------------------------------
// Barcode

TFPropietatsEAN::TFPropietatsEAN(TBarcodePropertyDialog& Data, QWidget* Parent)
    : TFPropietatsPosicio(Data, Parent), ean_(Data) {
    setObjectName("FPropietatsEAN");
    const TFitxerDLL* lib = Library(Data);
    setWindowTitle(Q(ElementDialogText(lib, 40260)));
    Titol->setText(Q(ElementDialogText(lib, 40260)));
    TElementRows rows(*this, true);
    MarcTipus = new QGroupBox(Q(ElementDialogText(lib, 40261)), Panell);
    MarcTipus->setObjectName("MarcTipus");
    Frame(MarcTipus);
    auto* g = new QGridLayout(MarcTipus);
    auto* lt = new QLabel(Q(ElementDialogText(lib, 40799)), MarcTipus);
    lt->setObjectName("LTipoCodigoBarras");
    ComboTipoCodigoBarras = PropertyCombo(MarcTipus, "ComboTipoCodigoBarras", BarcodeKindItems(lib));
    g->addWidget(lt, 0, 0);
    g->addWidget(ComboTipoCodigoBarras, 0, 1);
    auto* le = new QLabel(Q(ElementDialogText(lib, 40131)), MarcTipus);
    le->setObjectName("LExpresion");
    Expresion = new QLineEdit(MarcTipus);
    Expresion->setObjectName("Expresion");
    Expresion->setMinimumWidth(300);
    g->addWidget(le, 1, 0);
    g->addWidget(Expresion, 1, 1);
    rows.Add(nullptr, MarcTipus, 0);
    rows.Walk(ComboTipoCodigoBarras, 1);
    rows.Walk(Expresion, 2);
    // F3 looks fields up while the expression has the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        if (Now == Expresion) ZQ7BotoF3->setEnabled(true);
    });
}

void TFPropietatsEAN::Load() {
    LoadPosition();
    ComboTipoCodigoBarras->setCurrentIndex(ean_.TipCodBar);
    Expresion->setText(Q(ean_.Expresion));
}

void TFPropietatsEAN::Store() {
    StorePosition();
    // currentIndex is -1 with nothing selected; the first kind, 0, is stored then.
    ean_.TipCodBar = std::max(0, ComboTipoCodigoBarras->currentIndex());
    ean_.Expresion = FromQString(Expresion->text());
}

// The field picker opens when the expression has the focus and the data carries an evaluator; in
// the other cases the key keeps the base dialog's meaning.
void TFPropietatsEAN::SearchKey() {
    if (focusWidget() != Expresion) return TFPropietatsPosicio::SearchKey();
    if (!ean_.Avaluador) return TFPropietatsPosicio::SearchKey();
    InsertPickedText(Expresion, PickExpressionField(*ean_.Avaluador, FromQString(Expresion->text()), true, this));
}

// ---------------------------------------------------------------------------
// Image

TFPropImatge::TFPropImatge(TImagePropertyDialog& Data, QWidget* Parent)
    : TFPropietatsPosicio(Data, Parent), image_(Data) {
    setObjectName("FPropImatge");
    const TFitxerDLL* lib = Library(Data);
    const int heading = Data.EsImatgeVariable ? 40250 : 40230;
    setWindowTitle(Q(ElementDialogText(lib, heading)));
    Titol->setText(Q(ElementDialogText(lib, heading)));
    TElementRows rows(*this, true);
    MarcAjustes = new QGroupBox(Q(ElementDialogText(lib, 40231)), Panell);
    MarcAjustes->setObjectName("MarcAjustes");
    Frame(MarcAjustes);
    auto* h = new QHBoxLayout(MarcAjustes);
    Ajuste0 = new QRadioButton(Q(ElementDialogText(lib, 40232)), MarcAjustes);
    Ajuste0->setObjectName("Ajustes0");
    Ajuste1 = new QRadioButton(Q(ElementDialogText(lib, 40233)), MarcAjustes);
    Ajuste1->setObjectName("Ajustes1");
    h->addWidget(Ajuste0);
    h->addWidget(Ajuste1);
    rows.Add(nullptr, MarcAjustes, 0);
    rows.Walk(Ajuste0, 1);
    rows.Walk(Ajuste1, 1);
    auto* lf = new QLabel(Q(ElementDialogText(lib, 40251)), Panell);
    lf->setObjectName("LEditFichero");
    EditFichero = new QLineEdit(Panell);
    EditFichero->setObjectName("EditFichero");
    rows.Add(lf, EditFichero, 2);
    // Hidden, yet still part of the data's round trip: Load fills it from Fichero and Store writes
    // its text back.
    SetPropertyRowShown(Grid, EditFichero, false);
    auto* lc = new QLabel(Q(ElementDialogText(lib, 40252)), Panell);
    lc->setObjectName("LFComboCamps");
    FComboCamps = PropertyCombo(Panell, "FComboCamps", {});
    rows.Add(lc, FComboCamps, 3);
    SetPropertyRowShown(Grid, FComboCamps, Data.EsImatgeVariable);
    // The two buttons exclude each other, so choosing either one toggles Ajuste0 and a single
    // connection is enough.
    connect(Ajuste0, &QRadioButton::toggled, this, [this] { AjustesClick(); });
    // A size typed means the picture fits the frame.
    for (QLineEdit* e : {EAltura, EAnchura})
        connect(e, &QLineEdit::textEdited, this, [this] { Ajuste0->setChecked(true); });
    connect(FComboCamps, &QComboBox::currentIndexChanged, this, [this](int Index) {
        // Filling the combo in Load moves its index as well; loading_ keeps that from counting as
        // a choice.
        if (loading_) return;
        ImageFieldChosen(image_, Index);
        // A field takes the place of the file. The file name is emptied with its signals blocked,
        // or its own handler would pass an empty file name to ImageFileChanged.
        const QSignalBlocker b(EditFichero);
        EditFichero->clear();
    });
    connect(EditFichero, &QLineEdit::textChanged, this, [this](const QString& Text) {
        if (loading_) return;
        ImageFileChanged(image_, FromQString(Text));
        if (image_.CampIndex < 0) {
            // The new file left no field selected, so the combo is cleared too; blocked, so that
            // index -1 is not passed to ImageFieldChosen.
            const QSignalBlocker b(FComboCamps);
            FComboCamps->setCurrentIndex(-1);
        }
    });
}

void TFPropImatge::AjustesClick() {
    const bool stretch = Ajuste0->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(EAltura), static_cast<QWidget*>(EAnchura)}) w->setEnabled(stretch);
}

// Filling the file name and the combo emits change signals, and their handlers would write into
// image_ while it is still being read; loading_ holds them off. The combo is rebuilt on each call,
// and the first item added becomes current by itself until the stored index is set.
void TFPropImatge::Load() {
    loading_ = true;
    LoadPosition();
    (image_.Ajuste == 1 ? Ajuste1 : Ajuste0)->setChecked(true);
    // Called by hand because toggled is emitted on a change alone: with Ajuste 1 in a new dialog
    // Ajuste0 was never checked, no signal comes, and the size boxes would stay enabled.
    AjustesClick();
    EditFichero->setText(Q(image_.Fichero));
    FComboCamps->clear();
    for (const std::string& i : image_.CampItems) FComboCamps->addItem(Q(i));
    FComboCamps->setCurrentIndex(image_.CampIndex);
    if (image_.CampIndex < 0) FComboCamps->setEditText(Q(image_.Camp));
    loading_ = false;
}

void TFPropImatge::Store() {
    StorePosition();
    image_.Ajuste = Ajuste1->isChecked() ? 1 : 0;
    image_.Fichero = FromQString(EditFichero->text());
    image_.CampIndex = FComboCamps->currentIndex();
    // Without a selected item the old name in Camp stays, and CampIndex keeps the -1 that says so.
    if (image_.CampIndex >= 0) image_.Camp = FromQString(FComboCamps->currentText());
}

// ---------------------------------------------------------------------------
// Drawing

TFPropDibuix::TFPropDibuix(TShapePropertyDialog& Data, QWidget* Parent)
    : TFPropietatsPosicio(Data, Parent), shape_(Data) {
    setObjectName("FPropDibuix");
    const TFitxerDLL* lib = Library(Data);
    const bool line = Data.IsLine;
    // Lines and figures use two text numbers for the same control: the first argument serves a
    // line, the second a figure.
    auto text = [&](int Line, int Figure) { return Q(ElementDialogText(lib, line ? Line : Figure)); };
    setWindowTitle(text(40170, 40200));
    Titol->setText(text(40170, 40200));
    TElementRows rows(*this, false);
    auto label = [this](const QString& Text, const char* Name) {
        auto* l = new QLabel(Text, Panell);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    FormaObjeto = PropertyCombo(Panell, "FormaObjeto", ShapeItems(lib, line));
    rows.Add(label(text(40171, 40201), "LFormaObjeto"), FormaObjeto, 1);
    EstiloPerfil = PropertyCombo(Panell, "EstiloPerfil", PenStyleItems(lib));
    rows.Add(label(text(40176, 40206), "LEstiloPerfil"), EstiloPerfil, 2);
    // Builds a button and its swatch as one row and hands both back through B and S. The row's own
    // widget is their parent, which lets a whole colour row be hidden through the button.
    auto colourRow = [&](const QString& Text, const char* Button, const char* Swatch, QPushButton*& B, QFrame*& S,
                         int Rank) {
        auto* w = new QWidget(Panell);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        B = new QPushButton(Text, w);
        B->setObjectName(QString::fromLatin1(Button));
        B->setAutoDefault(false);
        B->setToolTip(Text);
        S = new QFrame(w);
        S->setObjectName(QString::fromLatin1(Swatch));
        S->setFixedSize(21, 21);
        h->addWidget(B);
        h->addWidget(S);
        h->addStretch();
        rows.Add(nullptr, w, Rank);
    };
    colourRow(text(40177, 40207), "BColorPerfil", "ColorPerfil", BColorPerfil, ColorPerfil, 3);
    auto* thick = new QWidget(Panell);
    auto* th = new QHBoxLayout(thick);
    th->setContentsMargins(0, 0, 0, 0);
    GrosorPerfil = new QLineEdit(thick);
    GrosorPerfil->setObjectName("GrosorPerfil");
    GrosorPerfil->setMaxLength(5);
    GrosorPerfil->setFixedWidth(60);
    th->addWidget(GrosorPerfil);
    th->addWidget(new QLabel(QStringLiteral("mm"), thick));
    th->addStretch();
    rows.Add(label(text(40185, 40208), "LGrosorPerfil"), thick, 4);
    EstiloRelleno = PropertyCombo(Panell, "EstiloRelleno", BrushStyleItems(lib));
    rows.Add(label(Q(ElementDialogText(lib, 40209)), "LEstiloRelleno"), EstiloRelleno, 5);
    colourRow(Q(ElementDialogText(lib, 40210)), "BColorRelleno", "ColorRelleno", BColorRelleno, ColorRelleno, 6);
    // A line has no fill. Its fill controls are hidden but still created, so Load, Store and
    // Enable can use them without asking.
    SetPropertyRowShown(Grid, EstiloRelleno, !line);
    BColorRelleno->parentWidget()->setVisible(!line);
    connect(EstiloPerfil, &QComboBox::currentIndexChanged, this, [this] { Enable(); });
    connect(EstiloRelleno, &QComboBox::currentIndexChanged, this, [this] { Enable(); });
    // Choose is a member function that gets the new colour when the dialog is accepted; a
    // cancelled dialog changes nothing. The button handlers copy pick, as this local is gone when
    // they run.
    auto pick = [this](QFrame* Swatch, auto Choose) {
        QColorDialog dialog(ToColour(Swatch->property("colour").toInt()), this);
        dialog.setOption(QColorDialog::DontUseNativeDialog);
        if (dialog.exec() == QDialog::Accepted) (this->*Choose)(FromColour(dialog.selectedColor()));
    };
    connect(BColorPerfil, &QPushButton::clicked, this,
            [this, pick] { pick(ColorPerfil, &TFPropDibuix::ChooseOutlineColour); });
    connect(BColorRelleno, &QPushButton::clicked, this,
            [this, pick] { pick(ColorRelleno, &TFPropDibuix::ChooseFillColour); });
}

// A clear style has no colour to choose. The combo index is compared with the style constants, so
// the items must stand in the order of the pen and brush style values.
void TFPropDibuix::Enable() {
    const bool outline = EstiloPerfil->currentIndex() != psClear;
    BColorPerfil->setEnabled(outline);
    ColorPerfil->setEnabled(outline);
    const bool fill = EstiloRelleno->currentIndex() != bsClear;
    BColorRelleno->setEnabled(fill);
    ColorRelleno->setEnabled(fill);
}

void TFPropDibuix::ChooseOutlineColour(int Colour) {
    shape_.PenColor = Colour;
    Paint(ColorPerfil, Colour);
}

void TFPropDibuix::ChooseFillColour(int Colour) {
    // The combo may have moved since Load, and the data learns of that in Store, so the style
    // shown goes in first. The style that ShapeFillColourChosen leaves behind is then put back in
    // the combo.
    shape_.BrushStyle = EstiloRelleno->currentIndex();
    ShapeFillColourChosen(shape_, Colour);
    EstiloRelleno->setCurrentIndex(shape_.BrushStyle);
    Paint(ColorRelleno, Colour);
}

void TFPropDibuix::Load() {
    LoadPosition();
    FormaObjeto->setCurrentIndex(shape_.ShapeItem);
    EstiloPerfil->setCurrentIndex(shape_.PenStyle);
    EstiloRelleno->setCurrentIndex(shape_.BrushStyle);
    GrosorPerfil->setText(Q(shape_.Grosor));
    Paint(ColorPerfil, shape_.PenColor);
    Paint(ColorRelleno, shape_.BrushColor);
    // Setting an index that is already current emits nothing, so the buttons are brought into line
    // here in any case.
    Enable();
}

void TFPropDibuix::Store() {
    StorePosition();
    shape_.ShapeItem = std::max(0, FormaObjeto->currentIndex());
    shape_.PenStyle = std::max(0, EstiloPerfil->currentIndex());
    shape_.BrushStyle = std::max(0, EstiloRelleno->currentIndex());
    shape_.PenColor = ColorPerfil->property("colour").toInt();
    shape_.BrushColor = ColorRelleno->property("colour").toInt();
    shape_.Grosor = FromQString(GrosorPerfil->text());
}

// ---------------------------------------------------------------------------

void RunElementPropertyDialog(TNouCustomControl& Element, TPositionDialog& Data) {
    QWidget* parent = QApplication::activeWindow();
    std::unique_ptr<TFPropietatsPosicio> dialog;
    bool walk = false;
    // The kind of data decides the dialog: Data must be one of the three derived types, and any
    // other ends in the exception before a window exists.
    if (auto* b = dynamic_cast<TBarcodePropertyDialog*>(&Data)) {
        dialog = std::make_unique<TFPropietatsEAN>(*b, parent);
        walk = Trim(b->Expresion).empty();   // nothing to print yet: the fields are walked
    } else if (auto* i = dynamic_cast<TImagePropertyDialog*>(&Data)) {
        dialog = std::make_unique<TFPropImatge>(*i, parent);
    } else if (auto* s = dynamic_cast<TShapePropertyDialog*>(&Data)) {
        dialog = std::make_unique<TFPropDibuix>(*s, parent);
    } else {
        throw Exception("The element has no property dialog of its own");
    }
    dialog->Element = &Element;
    dialog->Load();
    TFPropietatsPosicio* d = dialog.get();
    // Runs on the first turn of exec's event loop, when the window is up and can take the focus.
    // With d as context the call is dropped if the dialog is gone.
    QTimer::singleShot(0, d, [d, walk] {
        if (walk) {
            d->BotoINIClick();
            // An empty barcode waits for its expression.
            if (auto* ean = dynamic_cast<TFPropietatsEAN*>(d)) ean->Expresion->setFocus();
        } else {
            d->BAceptar->setFocus();
        }
        if (PropertyDialogShown) PropertyDialogShown(*d);
    });
    dialog->exec();
}
