// listing/windows/DCONFIGU.cpp
#include "listing/windows/DCONFIGU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"

namespace {

QString Text(const TFitxerDLL* Library, int Number, const char* Default) {
    const std::string t = ListingText(Library, Number);
    return Trim(t).empty() ? QString::fromUtf8(Default) : ToQString(t);
}

// Refills the combo with its signals blocked, so the handlers do not take it for a user's choice.
// An editable combo shows Current even when no item matches; in a fixed one findText answers -1
// for an unknown text and nothing is selected.
void Fill(QComboBox* Combo, const std::vector<std::string>& Items, const std::string& Current) {
    const QSignalBlocker b(Combo);
    Combo->clear();
    for (const std::string& i : Items) Combo->addItem(ToQString(i));
    if (Combo->isEditable()) {
        Combo->setEditText(ToQString(Current));
    } else {
        Combo->setCurrentIndex(Combo->findText(ToQString(Current)));
    }
}

QGroupBox* Group(QWidget* Parent, const QString& Title, const char* Name) {
    auto* g = Named(new QGroupBox(Title, Parent), Name);
    g->setStyleSheet(QStringLiteral("QGroupBox { color: #0075EA; }"));
    return g;
}

}  // namespace

// Builds the widgets, fills them from the model and then connects the handlers, so that the first
// filling sets none of them off. From then on Shown reads the widgets into a TDataFileFields, the
// model stores or applies it, and Show writes the model's values back.
TDConfigura::TDConfigura(TInforme& Report, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Definición Archivo Datos"), Parent), model_(Report) {
    setObjectName("DConfigura");
    const TFitxerDLL* lib = Report.FitxerIdioma();
    Titol->setText(Text(lib, 40270, "Definición Archivo Datos"));
    AplicaCanvis->hide();
    auto* top = new QFormLayout;
    ComboAlias = Named(new QComboBox(this), "ComboAlias");
    ComboAlias->setEditable(true);   // its text renames the alias
    // Enter must not add the typed text as a new item: an item's position is passed to ChangeAlias
    // as the alias's index in the model.
    ComboAlias->setInsertPolicy(QComboBox::NoInsert);
    ComboTaulaPrincipal = Named(new QComboBox(this), "ComboTaulaPrincipal");
    EFiltro = Named(new QLineEdit(this), "EFiltro");
    EFiltro->setMinimumWidth(420);
    top->addRow(Text(lib, 40271, "Alias Archivo"), ComboAlias);
    top->addRow(Text(lib, 40272, "Archivo Principal"), ComboTaulaPrincipal);
    top->addRow(Text(lib, 40284, "Filtro: Expresión"), EFiltro);
    Panel->addLayout(top);

    GApertura = Group(this, Text(lib, 40273, " Forma Apertura "), "GApertura");
    auto* ga = new QFormLayout(GApertura);
    CheckAlias = Named(new QRadioButton(Text(lib, 40274, " Apertura desde PROGRAMA"), GApertura), "CheckAlias");
    CheckActiva = Named(new QRadioButton(Text(lib, 40275, " Apertura desde INFORME"), GApertura), "CheckActiva");
    auto* radios = new QHBoxLayout;
    radios->addWidget(CheckAlias);
    radios->addWidget(CheckActiva);
    ga->addRow(radios);
    ComboBase = Named(new QLineEdit(GApertura), "ComboBase");
    ComboTabla = Named(new QLineEdit(GApertura), "ComboTabla");
    ga->addRow(Text(lib, 40276, "Subdirectorio"), ComboBase);
    ga->addRow(Text(lib, 40277, "Nombre"), ComboTabla);
    Panel->addWidget(GApertura);

    GIndices = Group(this, Text(lib, 40278, " Índices "), "GIndices");
    auto* gi = new QFormLayout(GIndices);
    ComboIndice = Named(new QComboBox(GIndices), "ComboIndice");
    ComboIndice->setEditable(true);
    EExpresion = Named(new QLineEdit(GIndices), "EExpresion");
    EValorInicial = Named(new QLineEdit(GIndices), "EValorInicial");
    EValorFinal = Named(new QLineEdit(GIndices), "EValorFinal");
    EValorFinal->setMaxLength(15);
    gi->addRow(Text(lib, 40279, "Índice Activo"), ComboIndice);
    gi->addRow(Text(lib, 40280, "Índice Temporal"), EExpresion);
    gi->addRow(Text(lib, 40282, "Filtro Inicial"), EValorInicial);
    gi->addRow(Text(lib, 40283, "Filtro Final"), EValorFinal);
    Panel->addWidget(GIndices);

    GrupRelacio = Group(this, Text(lib, 40285, " Relaciones "), "GrupRelacio");
    auto* gr = new QFormLayout(GrupRelacio);
    Erelacio = Named(new QPlainTextEdit(GrupRelacio), "Erelacio");
    Erelacio->setFixedHeight(64);
    gr->addRow(new QLabel(Text(lib, 40286, "Relación con Principal: LÍNEA 1: Campo Secundario  LÍNEA 2: "
                                           "Expresión Principal  LÍNEA 3: Campo Secundario ..."),
                          GrupRelacio));
    gr->addRow(Erelacio);
    IgnorarlaRelacio = Named(
        new QCheckBox(Text(lib, 40287, " Imprimir un detalle cuando no se cumpla la expresión "), GrupRelacio),
        "IgnorarlaRelacio");
    gr->addRow(IgnorarlaRelacio);
    ComboMaestra = Named(new QComboBox(GrupRelacio), "ComboMaestra");
    CamposMaestra = Named(new QComboBox(GrupRelacio), "CamposMaestra");
    CamposMaestra->setEditable(true);
    gr->addRow(QStringLiteral("Tabla Maestra"), ComboMaestra);
    gr->addRow(QStringLiteral("Campo Maestro"), CamposMaestra);
    Panel->addWidget(GrupRelacio);

    Fill(ComboAlias, model_.Names(), model_.Names().front());
    Fill(ComboTaulaPrincipal, model_.Names(), model_.Names()[static_cast<size_t>(model_.Main())]);
    Show(model_.Fields(0));

    connect(ComboAlias, &QComboBox::activated, this, [this](int Index) { ChangeAlias(Index); });
    // The edited text renames the alias when the box is left.
    connect(ComboAlias->lineEdit(), &QLineEdit::editingFinished, this, [this] { RenameShown(); });
    // The screen is stored before the main file changes. The shown alias is remembered by name,
    // since afterwards the list is read again with its first entry taken as the main file, and a
    // kept position could point to another alias.
    connect(ComboTaulaPrincipal, &QComboBox::activated, this, [this](int Index) {
        model_.Store(Shown());
        const std::string current = model_.Names()[static_cast<size_t>(model_.Current())];
        model_.SetMain(Index);
        Fill(ComboTaulaPrincipal, model_.Names(), model_.Names().front());
        Fill(ComboAlias, model_.Names(), current);
        Show(model_.Fields(model_.Current()));
    });
    // An index and a temporary order exclude each other; so do a relation
    // and a master link; a master link clears the key range.
    connect(ComboIndice, &QComboBox::currentTextChanged, this, [this] {
        if (filling_ || ComboIndice->currentText().trimmed().isEmpty()) return;
        const QSignalBlocker b(EExpresion);
        EExpresion->clear();
    });
    // textEdited comes from the user's editing, not from setText, so Show can fill this field
    // without emptying the index.
    connect(EExpresion, &QLineEdit::textEdited, this, [this](const QString& Text) {
        if (Text.trimmed().isEmpty()) return;
        const QSignalBlocker b(ComboIndice);
        ComboIndice->setEditText(QString());
    });
    // A typed relation drops the master link. The blank item that Show puts in the list stands for
    // no master, and filling_ keeps the combo's own handler from answering this change.
    connect(Erelacio, &QPlainTextEdit::textChanged, this, [this] {
        if (filling_ || Erelacio->toPlainText().trimmed().isEmpty() || ComboMaestra->currentText().isEmpty()) return;
        filling_ = true;
        ComboMaestra->setCurrentIndex(ComboMaestra->findText(QString()));
        CamposMaestra->clear();
        filling_ = false;
    });
    // MasterChosen works on a copy of the shown fields, from which the key range and the relation
    // are taken back to the screen. Nothing is stored or applied here; choosing the master field
    // does that for an open table.
    connect(ComboMaestra, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        TDataFileFields f = Shown();
        TDataFiles::MasterChosen(f);
        filling_ = true;
        Fill(CamposMaestra, model_.FieldNames(f.Master), "");
        EValorInicial->setText(ToQString(f.Start));
        EValorFinal->setText(ToQString(f.End));
        if (f.Relation.empty()) Erelacio->clear();
        filling_ = false;
    });
    connect(ComboBase, &QLineEdit::editingFinished, this, [this] {
        if (closing_ || filling_ || !CheckFolder()) return;
        // A folder without its table yet: on to the name, unless the alias names it.
        const std::string file = Trim(FromQString(ComboTabla->text()));
        if (file.empty() || TDataFiles::TableFileExists(FromQString(ComboBase->text()), file)) return;
        const std::string alias = model_.Names()[static_cast<size_t>(model_.Current())];
        // With alias CLIENTES, a missing CLIENTES or clientes.dbf leaves the focus alone; another
        // missing name moves it on to the name edit.
        if (!SameText(alias, file) && !SameText(alias + ".DBF", file)) ComboTabla->setFocus();
    });
    connect(ComboTabla, &QLineEdit::editingFinished, this, [this] {
        // editingFinished can come for Enter and again when the focus leaves; the modified flag
        // lets one edit be handled once, and a text set by the program not at all.
        if (closing_ || filling_ || !ComboTabla->isModified()) return;
        ComboTabla->setModified(false);
        const std::string name = TDataFiles::CompletedFile(Trim(FromQString(ComboTabla->text())));
        ComboTabla->setText(ToQString(name));
        if (name.empty() || TDataFiles::TableFileExists(FromQString(ComboBase->text()), name)) return;
        if (!KeepMissingTable(name)) {
            ComboTabla->clear();
            ComboTabla->setFocus();
        }
    });
    // The radio buttons open the table from the listing or leave it to the program.
    connect(CheckActiva, &QRadioButton::toggled, this, [this](bool On) {
        if (filling_ || closing_ || model_.IsOpen() == On) return;
        model_.Store(Shown());
        // Opening applies the definition, which opens the table.
        const bool opened = On ? ApplyShown() : Try([&] { model_.SetOpen(false); });
        // The buttons are set again from the model's state, so after a failed opening the choice
        // falls back; filling_ stops this from running the handler again.
        filling_ = true;
        (model_.IsOpen() ? CheckActiva : CheckAlias)->setChecked(true);
        filling_ = false;
        if (opened) Show(model_.Fields(model_.Current()));
    });
    // An open table follows the index, the temporary order and the master
    // field as soon as they are left.
    connect(ComboIndice->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (filling_ || closing_ || !model_.IsOpen()) return;
        const QSignalBlocker b(EExpresion);
        if (!ComboIndice->currentText().trimmed().isEmpty()) EExpresion->clear();
        ApplyShown();
    });
    connect(ComboIndice, &QComboBox::activated, this, [this] {
        if (filling_ || closing_ || !model_.IsOpen()) return;
        ApplyShown();
    });
    connect(EExpresion, &QLineEdit::editingFinished, this, [this] {
        if (filling_ || closing_ || !EExpresion->isModified()) return;
        EExpresion->setModified(false);
        ExpressionLeft();
    });
    connect(CamposMaestra, &QComboBox::activated, this, [this] {
        if (filling_ || closing_ || !model_.IsOpen()) return;
        ApplyShown();
    });
    ComboAlias->setFocus();
}

// Why appears just in our own wording; when the library has text 41017, that replaces the whole
// message.
void TDConfigura::SayRefused(const std::string& Why) {
    const TFitxerDLL* lib = model_.Report().FitxerIdioma();
    std::string text = ListingText(lib, 41017);
    if (Trim(text).empty()) text = "No se puede aplicar: " + Why;
    const std::string caption = ListingText(lib, 800);
    ShowMessageBox(text, dkError, dbOK, 0, Trim(caption).empty() ? std::string("Error") : caption);
}

// Answers true if the model took the definition. A false from Apply is reported as a missing
// index, and the box is emptied and focused. A refused master link sends the focus to the field or
// the table at fault; other standard exceptions end as a warning.
bool TDConfigura::ApplyShown() {
    model_.Store(Shown());
    bool applied = false;
    try {
        if (model_.Apply()) {
            applied = true;
        } else {
            SayRefused("la tabla no tiene el \xEDndice " + Trim(FromQString(ComboIndice->currentText())));
            const QSignalBlocker b(ComboIndice);
            ComboIndice->setEditText(QString());
            ComboIndice->setFocus();
        }
    } catch (const TMasterLinkError& e) {
        ShowDesignerWarning(ListingText(model_.Report().FitxerIdioma(), 40002), e.Message);
        (e.FieldRefused ? CamposMaestra : ComboMaestra)->setFocus();
    } catch (const std::exception& e) {
        ShowDesignerWarning(ListingText(model_.Report().FitxerIdioma(), 40002), e.what());
    }
    return applied;
}

// The expression is checked even while the table is closed; a refused one is emptied and nothing
// is applied. An accepted one takes effect at once when the table is open, else it waits in the
// edit for the next store.
void TDConfigura::ExpressionLeft() {
    std::string why;
    if (!model_.TemporaryOrderValid(Trim(FromQString(EExpresion->text())), &why)) {
        SayRefused(why);
        EExpresion->clear();
        EExpresion->setFocus();
        return;
    }
    if (model_.IsOpen()) ApplyShown();
}

// Starts from the model's copy of the current alias, so values without a widget, such as
// FileFields, pass through. The model must therefore still stand on the alias that is on screen.
TDataFileFields TDConfigura::Shown() const {
    TDataFileFields f = model_.Fields(model_.Current());
    f.PerAlias = !CheckActiva->isChecked();
    f.Folder = FromQString(ComboBase->text());
    f.File = FromQString(ComboTabla->text());
    f.Index = FromQString(ComboIndice->currentText());
    f.Expression = FromQString(EExpresion->text());
    f.Filter = FromQString(EFiltro->text());
    f.Start = FromQString(EValorInicial->text());
    f.End = FromQString(EValorFinal->text());
    f.Relation.clear();
    const QString relation = Erelacio->toPlainText();
    // Splitting an empty text would give one empty line, so an empty edit is kept as no relation
    // at all.
    if (!relation.isEmpty())
        for (const QString& l : relation.split(QLatin1Char('\n'))) f.Relation.push_back(FromQString(l));
    f.IgnoraRelacio = IgnorarlaRelacio->isChecked();
    f.Master = FromQString(ComboMaestra->currentText());
    f.MasterField = FromQString(CamposMaestra->currentText());
    return f;
}

// Fills the widgets under filling_, which the handlers test to ignore such changes. F should
// belong to the model's current alias, since the index names, the main file test and the master
// list are taken from Current.
void TDConfigura::Show(const TDataFileFields& F) {
    filling_ = true;
    const int current = model_.Current();
    (F.PerAlias ? CheckAlias : CheckActiva)->setChecked(true);
    ComboBase->setText(ToQString(F.Folder));
    ComboTabla->setText(ToQString(F.File));
    for (QWidget* w : {static_cast<QWidget*>(ComboTabla), static_cast<QWidget*>(GIndices)}) w->setEnabled(F.FileFields);
    Fill(ComboIndice, model_.IndexNames(current), F.Index);
    EExpresion->setText(ToQString(F.Expression));
    EFiltro->setText(ToQString(F.Filter));
    EValorInicial->setText(ToQString(F.Start));
    EValorFinal->setText(ToQString(F.End));
    std::string relation;
    // Newlines go between the entries and not after the last: three entries give two newlines,
    // which Shown splits into three again.
    for (size_t i = 0; i < F.Relation.size(); ++i) relation += (i ? "\n" : "") + F.Relation[i];
    Erelacio->setPlainText(ToQString(relation));
    IgnorarlaRelacio->setChecked(F.IgnoraRelacio);
    // The main file has no relation.
    GrupRelacio->setVisible(!model_.IsMain(current) && F.FileFields);
    // An alias is not offered as its own master, so the current one is left out; the blank item at
    // the end is the choice of no master.
    std::vector<std::string> masters;
    const std::vector<std::string> names = model_.Names();
    for (int i = 0; i < model_.Count(); ++i)
        if (i != current) masters.push_back(names[static_cast<size_t>(i)]);
    masters.push_back("");
    Fill(ComboMaestra, masters, F.Master);
    Fill(CamposMaestra, F.Master.empty() ? std::vector<std::string>{} : model_.FieldNames(F.Master), F.MasterField);
    filling_ = false;
    adjustSize();
}

// The screen is stored before Select, because Shown starts from the current alias; the other way
// round the old screen would be read as the new alias's. For an open table the definition is
// applied too, and when that fails the fields are shown again as the model holds them.
void TDConfigura::ChangeAlias(int Index) {
    model_.Store(Shown());
    model_.Select(Index);
    Show(model_.Fields(Index));
    // An open table follows the definition it is shown with.
    if (model_.IsOpen() && !ApplyShown()) Show(model_.Fields(Index));
}

// Runs when the box is left and again from Accept, where a typed name may not have been taken yet.
// The comparison is exact, so a change of letter case alone still goes to Rename.
void TDConfigura::RenameShown() {
    if (closing_) return;
    const std::string name = Trim(FromQString(ComboAlias->currentText()));
    const std::vector<std::string> names = model_.Names();
    const std::string old = names[static_cast<size_t>(model_.Current())];
    if (name == old) return;
    bool renamed = false;
    if (!Try([&] { renamed = model_.Rename(name); }) || !renamed) {
        // Refused: the box shows the alias's name again and keeps the focus.
        ComboAlias->setEditText(ToQString(old));
        ComboAlias->setFocus();
        return;
    }
    const int main = ComboTaulaPrincipal->currentIndex();
    Fill(ComboAlias, model_.Names(), name);
    // The main file is found again by position, as its own name may be the one that changed;
    // without a selection (-1) the first name is used.
    Fill(ComboTaulaPrincipal, model_.Names(), model_.Names()[static_cast<size_t>(std::max(0, main))]);
}

// True keeps the name of a file that is not there yet; on false the callers empty the field or
// drop the pick.
bool TDConfigura::KeepMissingTable(const std::string& Name) {
    const QString ask = QString::fromUtf8("El archivo %1 no existe. ¿Desea mantener el nombre?").arg(ToQString(Name));
    return QMessageBox::information(this, Text(model_.Report().FitxerIdioma(), 50086, "Abrir Tabla"), ask,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Writes the completed folder back when it exists. A refusal is remembered in folderRefused_
// because Enter first ends the editing, which runs this check, and then reaches keyPressEvent,
// which must not move the focus on.
bool TDConfigura::CheckFolder() {
    folderRefused_ = false;
    const std::string folder = TDataFiles::CompletedFolder(Trim(FromQString(ComboBase->text())));
    if (TDataFiles::FolderExists(folder)) {
        ComboBase->setText(ToQString(folder));
        return true;
    }
    folderRefused_ = true;
    ComboBase->clear();
    QMessageBox::warning(this, ToQString(ListingText(nullptr, 40002)),
                         QString::fromUtf8("El directorio %1 no existe.").arg(ToQString(folder)));
    ComboBase->setFocus();
    return false;
}

void TDConfigura::keyPressEvent(QKeyEvent* Event) {
    const bool inFile = ComboBase->hasFocus() || ComboTabla->hasFocus();
    if (Event->key() == Qt::Key_F3 && inFile && ComboTabla->isEnabled()) return BrowseTable();
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ComboBase->hasFocus()) {
        // The folder's own check already ran; a refused one keeps the focus.
        if (!folderRefused_) ComboTabla->setFocus();
        folderRefused_ = false;
        return;
    }
    folderRefused_ = false;
    TFPareDia::keyPressEvent(Event);
}

void TDConfigura::BrowseTable() {
    model_.Store(Shown());
    if (!Try([this] { model_.SetOpen(false); })) return;
    const TFitxerDLL* lib = model_.Report().FitxerIdioma();
    // The dialog starts in the alias's folder, else in the company's data.
    std::string start = Trim(FromQString(ComboBase->text()));
    if (start.empty() || !TDataFiles::FolderExists(start)) start = ZQ7GLOB->DataFolder;
    QFileDialog pick(this, Text(lib, 50086, "Abrir Tabla"), QString::fromStdString(MapPath(start)),
                     Text(lib, 50088, "Tablas (*.DBF *.dbf)"));
    pick.setOption(QFileDialog::DontUseNativeDialog, true);
    // AnyFile lets the user type a name that does not exist yet; KeepMissingTable then asks about
    // it.
    pick.setFileMode(QFileDialog::AnyFile);
    pick.setAcceptMode(QFileDialog::AcceptOpen);
    if (pick.exec() != QDialog::Accepted || pick.selectedFiles().isEmpty()) return;
    std::string folder, file;
    TDataFiles::SplitPickedFile(pick.selectedFiles().front().toStdString(), folder, file);
    file = TDataFiles::CompletedFile(file);
    if (!TDataFiles::TableFileExists(folder, file) && !KeepMissingTable(file)) return;
    filling_ = true;
    // The program's button is set first, under filling_, so nothing happens while the fields are
    // half filled. Checking CheckActiva below is then a real change, and its toggled handler
    // stores the fields and opens the table; a button already checked would send no signal.
    CheckAlias->setChecked(true);
    ComboTabla->setText(ToQString(file));
    ComboBase->setText(ToQString(folder));
    filling_ = false;
    CheckActiva->setChecked(true);   // the listing opens the table
    Show(model_.Fields(model_.Current()));
}

// The rename goes first, since RenameShown does nothing once closing_ is set. A visible folder
// text that differs from the stored one is checked next, and a refused folder keeps the dialog
// open.
void TDConfigura::Accept() {
    RenameShown();
    // A folder typed and not yet checked.
    if (ComboBase->isVisible() && FromQString(ComboBase->text()) != model_.Fields(model_.Current()).Folder &&
        !CheckFolder())
        return;
    // Closing can move the focus, and the editingFinished handlers must not ask or apply anything
    // then; if storing fails the flag is taken back, so they work again in the open dialog.
    closing_ = true;
    if (!Try([this] {
            model_.Store(Shown());
            model_.Ok();
        })) {
        closing_ = false;
        return;
    }
    done(1);
}

void TDConfigura::Cancel() {
    // The outcome of Try is not looked at: the dialog closes even when it reports a failure.
    closing_ = true;
    Try([this] { model_.Cancel(); });
    QDialog::reject();
}

bool RunDataFilesDialog(TInforme& Report, QWidget* Parent) {
    TDConfigura dialog(Report, Parent);
    // 1 is the code Accept passes to done; a cancelled dialog answers false.
    return dialog.exec() == 1;
}
