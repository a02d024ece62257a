// ctlshow: a window holding each of the framework's controls, saved as PNG
// pictures (classic and styled look, and the sheet of shared button pictures)
// so that their look can be checked by eye.
//
//   ctlshow <output folder>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "controls/windows/ZQ7TREEV.h"
#include "core/ZQ7VGLOB.h"
#include "platform/ui/windows/Forms.h"

namespace {

// Builds a window of sample controls twice, first in the classic and then in the styled look,
// saves a picture of each, and then draws the shared button pictures on one sheet. buildWindow
// makes the controls through place, which creates, parents and positions one, and field, which
// does the same for typed edits. The look is a global switch, so main finishes with one window,
// from building through message handling and saving to deletion, before it builds the next. A
// failed picture does not stop the others; it only turns the exit code to 1.
template <class T>
T* place(TForm* form, TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new T(form);
    c->SetParent(parent);
    c->SetBounds(left, top, width, height);
    return c;
}

// The kind and the decimals go in before Recreate and the value after it, so the text reaches an
// edit that already has its final type. The height is fixed at 21 pixels.
TZQ7Edit* field(TForm* form, TWinControl* parent, int left, int top, int width, TZQ7TipusEdit kind,
                const std::string& value, int decimals = 0) {
    auto* e = place<TZQ7Edit>(form, parent, left, top, width, 21);
    e->SetEditTipus(kind);
    e->Decimals = static_cast<uint8_t>(decimals);
    e->Recreate();
    e->SetValue(value);
    return e;
}

// Every control of the framework on one window.
TForm* buildWindow(bool styled) {
    // Set before the form and its controls are created, so that all of them are made under the
    // same look. The switch keeps its value after the return, until the next call sets it again.
    VisualStylesActive = styled;
    auto* form = new TForm(nullptr);
    form->SetName(styled ? "FSTYLED" : "FCLASSIC");
    // The texts use a single-byte Western code page, where \xE1 is an accented a. A hex escape
    // takes in all the hex digits that follow it, so a literal is split when the next letter is
    // one of a to f: "\xED" "a" written together would be the single escape \xEDa.
    form->SetCaption(styled ? "Controles (estilo)" : "Controles (cl\xE1sico)");
    form->SetColor(clBtnFace);
    form->SetBounds(0, 0, 760, 496);

    // Typed fields: text, date, money, sub-account, time, with their embedded buttons.
    field(form, form, 10, 10, 160, tCaracter, "Ferreter\xED" "a Ruiz");
    auto* date = field(form, form, 180, 10, 90, tData, "14/12/2026");
    date->SetTipusBoto(TbDropDown);
    // One decimal is written where two are asked for, and the amount is negative, so both cases
    // pass through the edit's formatting.
    field(form, form, 280, 10, 110, tMoneda, "-1234,5", 2);
    auto* sub = field(form, form, 400, 10, 100, tSubcompte, "4300001");
    sub->SetTipusBoto(TbVerificar);
    field(form, form, 510, 10, 60, tHora, "09:30");
    auto* off = field(form, form, 580, 10, 90, tNumericFormatat, "250000", 0);
    off->SetEnabled(false);
    auto* descr = place<TZQ7Descripcio>(form, form, 10, 38, 260, 21);
    descr->SetCaption("Descripci\xF3n de la cuenta de clientes nacionales, que no cabe entera");

    auto* memo = place<TZQ7Memo>(form, form, 10, 68, 260, 84);
    memo->SetText("Observaciones del cliente:\r\nentrega por las ma\xF1" "anas.");
    // The three bytes of a grey are equal, so these values mean the same colour in red-green-blue
    // or blue-green-red order.
    memo->FrameColor = 0x808080;
    memo->FrameHighlightColor = 0xC0C0C0;

    auto* check1 = place<TZQ7CheckBox>(form, form, 290, 44, 150, 18);
    check1->SetCaption("Cliente activo");
    check1->SetChecked(true);
    auto* check2 = place<TZQ7CheckBox>(form, form, 290, 64, 150, 18);
    check2->SetCaption("Recargo");
    check2->SetCheckBoxType(cbCross);
    check2->SetChecked(true);
    auto* check3 = place<TZQ7CheckBox>(form, form, 290, 84, 150, 18);
    check3->SetCaption("Bloqueado");
    check3->SetEnabled(false);
    auto* check4 = place<TZQ7CheckBox>(form, form, 290, 104, 150, 18);
    // The ampersand stands last, with no letter after it to underline as a shortcut: an edge case
    // for drawing the caption.
    check4->SetCaption("Guardar &");
    check4->SetState(cbGrayed);

    auto* radio = place<TZQ7RadioGroup>(form, form, 450, 40, 140, 84);
    radio->SetCaption("Forma de pago");
    radio->Items = {"Contado", "Recibo", "Transferencia"};
    radio->SetItemIndex(1);
    radio->SetItemEnabled(2, false);
    auto* group = place<TZQ7GroupBox>(form, form, 600, 40, 150, 84);
    group->SetCaption("Grupo");
    group->SetFrameColor(0x808080);
    group->SetFrameHighlightColor(0xFFFFFF);
    // Its parent is the group, so 10, 24 counts from the group's corner at 600, 40 and comes to
    // 610, 64 on the window. The controls on the first page below are placed from their page in
    // the same way.
    auto* combo = place<TZQ7ComboBox>(form, group, 10, 24, 130, 22);
    for (const char* s : {"Espa\xF1ol", "Catal\xE0", "English"}) combo->AddItem(s);
    combo->SetItemIndex(0);

    auto* pages = place<TZQ7Pagecontrol>(form, form, 290, 130, 460, 110);
    pages->AddPage("General");
    pages->AddPage("Bancos")->SetEnabled(false);
    pages->AddPage("Notas");
    auto* tree = place<TZQ7TreeView2Font>(form, pages->Pages(0), 6, 6, 200, 70);
    tree->Items = {{"Empresas", 0, 0}, {"Ferreter\xED" "a Ruiz", 1, 1}, {"Almacenes Vidal", 1, 0}};
    // Starting from a copy of the tree's own font keeps the face and size, so the second font
    // differs in style alone.
    TFont bold = tree->Font();
    bold.Style = fsBold;
    tree->SetSegonFont(bold);
    tree->Selected = 2;
    field(form, pages->Pages(0), 220, 6, 120, tCaracter, "Sobre la p\xE1gina");

    // The grid: titles with sort marks, money with negatives, a marked row,
    // a search highlight and a picture in a cell.
    auto* grid = place<TZQ7SGrid>(form, form, 10, 250, 740, 190);
    grid->SetColCount(5);
    grid->ColWidths = {12, 90, 260, 110, 120};
    // One title row and six rows of data.
    grid->SetRowCount(7);
    grid->MarkColumn = 5;
    grid->ColumnesNoVisibles = 1;
    const char* titles[] = {"", "C\xF3" "digo", "Nombre", "Fecha", "Importe"};
    for (int c = 0; c < 5; ++c) grid->SetCells(c, 0, titles[c]);
    const char* rows[][4] = {{"430001", "Ferreter\xED" "a Ruiz", "02/01/2026", "1520,75"},
                             {"430002", "Almacenes Vidal", "15/03/2025", "-310,2"},
                             {"430003", "Garc\xED" "a e hijos", "28/11/2026", "0"},
                             {"430004", "Talleres Mart\xEDn", "07/07/2024", "98000"},
                             {"430005", "Bodegas Garriga", "", "12,5"},
                             {"430006", "Suministros L\xF3pez", "30/06/2026", "-4,99"}};
    // Row 0 holds the titles and column 0 has no text, so the data goes one cell down and one to
    // the right: rows[0][0], 430001, lands in column 1 of row 1.
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) grid->SetCells(c + 1, r + 1, rows[r][c]);
    grid->SetRowMarked(4, true, false);
    // The kind, length and decimals come in by reference and keep the grid's own values for
    // columns not named here, such as the name in column 2. A length of 10 fits a date like
    // 02/01/2026.
    grid->OnGetEditType = [](TObject*, int c, int, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool&) {
        if (c == 1) { t = tSubcompte; l = 7; }
        if (c == 3) { t = tData; l = 10; }
        if (c == 4) { t = tMoneda; l = 12; d = 2; }
    };
    grid->OnGetAlineacio = [](TObject*, int c, int, TZQ7TipusAlineacio& a) {
        if (c == 4) a = taDreta;
        if (c == 3) a = taCentrat;
    };
    // Gives the title of column 2 an ascending mark; the rows themselves were filled in code
    // order, not by name.
    grid->OnInformaSiColumnaOrdenada = [](int c) { return c == 2 ? tosg_Ascendent : tosg_Cap; };
    grid->SearchColumn = 2;
    // Leaving case aside, these letters open one name, Garc\xEDa e hijos, and stand inside
    // another, Bodegas Garriga, so both positions occur in the data.
    grid->SearchText = "*gar";
    // Comes before the handler below is set, because that handler reads GridTitleImages when the
    // grid asks about a cell.
    EnsureButtonImages();
    grid->OnCellGetInfoImatge = [](TObject*, int c, int r, TBitmap*& image, TRect& rect, int&, TCursor&,
                                   TNotifyEvent&) {
        if (c == 1 && r == 1) {
            image = GridTitleImages[0];
            rect = TRect{-1, 4, 0, 0};
        }
    };
    grid->Escritura = true;
    grid->SetFrameColor(0x808080);
    // Called once the widths are set: they add up to 592 of the grid's 740 pixels, which leaves
    // room for the last column to take.
    grid->FitLastColumn();

    // The button family.
    int x = 10;
    // Puts a button at its own size on the row at y 452 and moves x past it with a gap of 6. As x
    // is captured by reference, the order of the calls is the order on the window. The button is
    // returned so that a call can go on to change it.
    auto button = [&](TZQ7BotoBase* b) {
        b->SetParent(form);
        b->SetBounds(x, 452, b->Width(), b->Height());
        x += b->Width() + 6;
        return b;
    };
    button(new TZQ7BotoINI(form));
    button(new TZQ7BotoINS(form))->SetEnabled(false);
    button(new TZQ7BotoDEL(form));
    button(new TZQ7BotoFIN(form));
    button(new TZQ7BotoF2(form));
    button(new TZQ7BotoF3(form));
    button(new TZQ7BotoF4(form));
    button(new TZQ7BotoAnteriorReg(form));
    button(new TZQ7BotoSeguentReg(form));
    button(new TZQ7BotoImprimir(form));
    x += 10;
    button(new TZQ7BotoOkLlarg(form))->SetCaption("Aceptar");
    button(new TZQ7BotoCancelLlarg(form))->SetCaption("Cancelar");
    // The last pair is placed from the right edge: 760 less a margin of 10, two buttons of 34 and
    // the gap of 6 is 676. If those buttons change width, the 34 must follow.
    x = 760 - 10 - 2 * 34 - 6;
    button(new TZQ7BotoAceptar(form));
    button(new TZQ7BotoSalir(form));
    form->Show();
    // Follows Show, so that the grid is visible when it takes the focus.
    grid->SetFocus();
    // The cell editor open on a name, the caret at its end.
    grid->MoveTo(2, 2);
    grid->OpenEditor();
    // Without an editor the window is still returned, just with no caret to place.
    if (TZQ7SInplaceEdit* editor = grid->InplaceEditor())
        editor->SetSelStart(static_cast<int>(editor->Text().size()));
    // The caller must delete the form; main does so after saving its picture.
    return form;
}

// Draws the widget into an image, so nothing is copied from the screen. ThresholdDither takes the
// closest palette colour instead of scattering dots, which keeps plain surfaces plain.
bool save(QWidget* w, const std::string& path) {
    // A palette keeps the pictures small; these windows hold few colours.
    const QImage img = w->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (!img.save(QString::fromStdString(path), "PNG", 9)) {
        std::fprintf(stderr, "ctlshow: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s %dx%d\n", path.c_str(), img.width(), img.height());
    return true;
}

// The 117 shared button pictures on one sheet, with their names.
bool saveButtonSheet(const std::string& path) {
    EnsureButtonImages();
    const int perRow = 7, cellW = 120, cellH = 58;
    // Rounds up, so a partly filled last row gets its height. The count includes index 0: with
    // 118, (118 + 6) / 7 gives 17 rows.
    const int rowsCount = (ButtonImageCount + perRow - 1) / perRow;
    QImage sheet(perRow * cellW, rowsCount * cellH, QImage::Format_RGB888);
    sheet.fill(QColor(0xF0, 0xF0, 0xF0));
    QPainter p(&sheet);
    QFont f("DejaVu Sans");
    f.setPixelSize(8);
    p.setFont(f);
    // Index 0 is passed over and its cell at the top left stays blank. Picture 9 goes to column 2
    // of row 1, at 240, 58.
    for (int i = 1; i < ButtonImageCount; ++i) {
        const int cx = (i % perRow) * cellW, cy = (i / perRow) * cellH;
        // An index without a picture still gets its name drawn, so the gap shows on the sheet.
        if (TBitmap* b = ButtonImages[i]) p.drawImage(cx + (cellW - b->Width()) / 2, cy + 4, b->Image());
        p.setPen(Qt::black);
        p.drawText(QRect(cx, cy + cellH - 14, cellW, 12), Qt::AlignHCenter,
                   QString::fromStdString(ButtonImageName(static_cast<tImatgeaPosar>(i))).left(22));
    }
    // Ends painting before the sheet is read for conversion; the painter would otherwise stay
    // active on it until the function returns.
    p.end();
    const QImage out = sheet.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (!out.save(QString::fromStdString(path), "PNG", 9)) return false;
    std::printf("%s %dx%d\n", path.c_str(), out.width(), out.height());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: ctlshow <output folder>\n"
                        "Saves a window of every control (classic and styled look) and the sheet of\n"
                        "button pictures as PNG files in the folder.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string out = argv[1];
    // Must come before buildWindow, as Qt widgets need an application object.
    Application->Initialize(argc, argv);
    bool ok = true;
    for (bool styled : {false, true}) {
        TForm* form = buildWindow(styled);
        // Showing the window posts events, and handling those can post more, so several rounds are
        // run before the picture is taken.
        for (int i = 0; i < 5; ++i) Application->ProcessMessages();
        // save stands before the && so that it runs even when an earlier picture failed; with ok
        // first, one failure would skip the rest.
        ok = save(form->Handle(), out + (styled ? "/controls-styled.png" : "/controls-classic.png")) && ok;
        delete form;
    }
    ok = saveButtonSheet(out + "/button-pictures.png") && ok;
    return ok ? 0 : 1;
}
