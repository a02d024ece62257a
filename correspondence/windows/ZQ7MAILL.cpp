/*
 * Shows a dialog for choosing outbox states and runs the "ZQ7MAILL" listing of matching entries,
 * to the printer or on screen. The radio buttons set the nine check boxes, RequestVariables turns
 * these into listing variables, and RunListingNow hands them to the listing engine with two
 * callbacks. The first opens the spool table, applies the selection and registers the table with
 * two evaluator functions; the second destroys the table. Those functions read the same table
 * object, so it has to live as long as they can be evaluated.
 */
#include "correspondence/windows/ZQ7MAILL.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/OutboxView.h"
#include "correspondence/ZQ7SPOOL.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "expr/aliases.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "platform/db/DB.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The literals here hold single-byte characters such as \xED, which are not valid UTF-8, so they
// are converted before Qt sees them.
QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

// A missing field reads as empty text, which lets a table without S_EMAILC go through the same
// code.
std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? TrimRight(f->AsString()) : std::string();
}

// ESTADO(): the state text of the listed entry; DIA_HORA(): its time.
class TIdenMyFuncEst : public TIdenFuncio {
 public:
  TIdenMyFuncEst(TComponent* Owner, TZQ7Taula* Table) : TIdenFuncio(Owner), table_(Table) {
    MinParams = MaxParams = 0;
  }
  // State number 0 gives an empty text. Otherwise the number is also the caption number: 1361
  // shows caption 1361, or "Pendiente" as the default.
  TValor GetValue() override {
    const int text = SpoolStateText(FieldText(*table_, "S_ESTADO"), FieldText(*table_, "S_EMAILC"));
    return TValor(text ? CaptionTextOr(text, OutboxStateDefault(text)) : std::string());
  }

 private:
  // Borrowed: the table belongs to RunListingNow's holder and must outlive the evaluation.
  TZQ7Taula* table_;
};

class TIdenMyFuncDiaHora : public TIdenFuncio {
 public:
  TIdenMyFuncDiaHora(TComponent* Owner, TZQ7Taula* Table) : TIdenFuncio(Owner), table_(Table) {
    MinParams = MaxParams = 0;
  }
  TValor GetValue() override {
    return TValor(OutboxTimeText(FieldText(*table_, "S_DIAHORA"), CaptionTextOr(1367, "Inmediato")));
  }

 private:
  TZQ7Taula* table_;
};

}  // namespace

std::string OutboxStateDefault(int Text) {
  switch (Text) {
    // The literal is split because "d" is a hexadecimal digit and would be read as part of the
    // \xED escape.
    case 1358: return "Enviado y Le\xED" "do";
    case 1359: return "Enviado/Pendiente Confirmaci\xF3n";
    case 1360: return "Enviando";
    case 1361: return "Pendiente";
    case 1362: return "Enviado";
    case 1363: return "Cancelado";
    case 1364: return "No Contesta";
    case 1365: return "Comunica";
    case 1366: return "Error";
    default: return "";
  }
}

TZQ7MAILLF::TZQ7MAILLF(const std::string& Group, const std::string& User, QWidget* Parent)
    : QDialog(Parent), group_(Group), user_(User) {
  setObjectName("ZQ7MAILLF");
  setWindowTitle(Q(CaptionTextOr(1300, " Correspondencia")));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(Q(CaptionTextOr(1345, "Lista de Env\xEDos")), this);
  title->setStyleSheet("color: #0075EA; font-weight: bold;");
  layout->addWidget(title);
  auto* frame = new QGroupBox(Q(CaptionTextOr(1811, " Estado de los Env\xEDos")), this);
  frame->setStyleSheet("QGroupBox { border: 1px solid #0075EA; background: #D5EAFF; margin-top: 8px; }");
  auto* fl = new QVBoxLayout(frame);
  auto* radios = new QHBoxLayout;
  Seleccionados = new QRadioButton(Q("&Seleccionados"), frame);
  Todos = new QRadioButton(Q("&Todos"), frame);
  radios->addWidget(Seleccionados);
  radios->addWidget(Todos);
  fl->addLayout(radios);
  auto* grid = new QGridLayout;
  // The position here is the position in Estat and in the array RequestVariables fills, so the
  // order must not change alone. It differs from OutboxStateDefault's: "Enviando" is 0 here but
  // 1360 there.
  const char* captions[9] = {"En&viando",  "&Pendiente", "&Comunica",        "&No Contesta",
                             "&Error",     "C&ancelado", "Enviad&o",         "Enviado y &Le\xED" "do",
                             "Enviado/Pendiente Con&firmaci\xF3n"};
  // Captions run from 1814 to 1822, and the grid fills downwards, five to a column: i = 6 takes
  // caption 1820 and lands in row 1, column 1.
  for (int i = 0; i < 9; ++i) {
    Estat[static_cast<size_t>(i)] = new QCheckBox(Q(CaptionTextOr(1814 + i, captions[i])), frame);
    Estat[static_cast<size_t>(i)]->setObjectName(QString("Estat%1").arg(i + 1));
    grid->addWidget(Estat[static_cast<size_t>(i)], i % 5, i / 5);
  }
  fl->addLayout(grid);
  layout->addWidget(frame);
  auto* row = new QHBoxLayout;
  row->addStretch();
  BotoFIN = new QPushButton(Q("FIN"), this);
  BotoFIN->setToolTip(Q(CaptionTextOr(104, "Imprimir")));
  BotoOK = new QPushButton(Q("OK"), this);
  BotoOK->setToolTip(Q(CaptionTextOr(105, "Ver en pantalla")));
  Sal = new QPushButton(Q("SAL"), this);
  for (QPushButton* b : {BotoFIN, BotoOK, Sal}) {
    // A focused button with auto default would take Enter itself; without it the key can reach
    // keyPressEvent, which shows the list.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  layout->addLayout(row);
  connect(Todos, &QRadioButton::clicked, this, [this] { EstatClick(); });
  connect(Seleccionados, &QRadioButton::clicked, this, [this] { EstatClick(); });
  connect(BotoFIN, &QPushButton::clicked, this, [this] { Run(ldPrinter); });
  connect(BotoOK, &QPushButton::clicked, this, [this] { Run(ldScreen); });
  connect(Sal, &QPushButton::clicked, this, &QDialog::reject);

  // an older outbox has no read letter: its two states are not offered
  {
    std::unique_ptr<TZQ7Taula> t = OpenSpoolTable(ZQ7GLOB->SpoolFolder, false, false);
    // When the table cannot be opened the field counts as present, so both states stay on offer.
    hasEmailC_ = !t || !t->Active() || t->FindField("S_EMAILC") != nullptr;
  }
  Estat[7]->setVisible(hasEmailC_);
  Estat[8]->setVisible(hasEmailC_);
  Todos->setChecked(true);
  // Setting the radio button in code does not emit clicked, so the boxes are brought into line
  // here.
  EstatClick();
  BotoOK->setFocus();
}

// Enter shows the list on screen, End prints it, as the print bar's keys do.
void TZQ7MAILLF::keyPressEvent(QKeyEvent* Event) {
  // Enter and End on the numeric keypad carry KeypadModifier; with Shift, Ctrl or Alt the keys go
  // on to QDialog.
  if (Event->modifiers() == Qt::NoModifier || Event->modifiers() == Qt::KeypadModifier) {
    if (Event->key() == Qt::Key_End) {
      BotoFIN->click();
      return;
    }
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
      BotoOK->click();
      return;
    }
  }
  QDialog::keyPressEvent(Event);
}

void TZQ7MAILLF::EstatClick() {
  const bool all = Todos->isChecked();
  for (QCheckBox* c : Estat) {
    c->setChecked(all);
    c->setEnabled(!all);
  }
  if (!all) Estat[0]->setFocus();
}

// An empty result after the warning tells RunListingNow to stop without running anything.
std::vector<std::string> TZQ7MAILLF::RequestVariables() {
  std::array<bool, 9> checked{};
  bool any = false;
  for (size_t i = 0; i < 9; ++i) {
    // EstatClick also ticks the hidden boxes, so visibility is tested too. A box is visible to Qt
    // only while its dialog is shown, so this must run with the dialog open.
    checked[i] = Estat[i]->isChecked() && Estat[i]->isVisible();
    any = any || checked[i];
  }
  if (Seleccionados->isChecked() && !any) {
    ShowMessageBox(CaptionTextOr(1830, "Marque al menos un estado."), dkWarning, dbOK, 0,
                   CaptionTextOr(1345, "Lista de Env\xEDos"));
    Estat[0]->setFocus();
    return {};
  }
  return OutboxListingVariables(user_, group_, Todos->isChecked(), checked);
}

// Called from button slots, where an exception must not escape into Qt's event loop; errors
// derived from std::exception end in a message box.
void TZQ7MAILLF::Run(uint8_t Destination) {
  try {
    RunListingNow(Destination);
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), dkError, dbOK, 0, CaptionTextOr(1345, "Lista de Env\xEDos"));
  }
}

void TZQ7MAILLF::RunListingNow(uint8_t Destination) {
  const std::vector<std::string> vars = RequestVariables();
  if (vars.empty()) return;
  if (CorrespondenceHooks.Trace) {
    const TOutboxListingSelection s = OutboxListingSelection(vars, hasEmailC_);
    CorrespondenceHooks.Trace("outbox listing " + s.Index + " filter " + s.Filter);
  }
  const std::string folder = ZQ7GLOB->SpoolFolder;
  // Both callbacks copy the outer pointer and so share one inner holder, empty until the first
  // callback opens the table.
  auto held = std::make_shared<std::unique_ptr<TZQ7Taula>>();
  const uint16_t r = RunListing(
      false, Destination, "ZQ7MAILL", 1345, {}, {}, vars,
      [folder, vars, held](ListingJob& Job) {
        TLlistaAliases* aliases = Job.Runner ? Job.Runner->LListaAliases() : nullptr;
        if (!aliases) return true;
        *held = OpenSpoolTable(folder, false, false);
        // The paths that leave the listing without its table return true; the completed setup
        // returns false.
        if (!*held || !(*held)->Active()) {
          if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace("the outbox of " + folder + " did not open");
          return true;
        }
        ApplyOutboxListingSelection(**held, vars);
        // The alias and both functions receive the bare pointer while held keeps ownership.
        aliases->AddAlias("TQSPOOL", held->get(), true);
        TAval3* ev = Job.Runner->GetReport().Evaluator();
        ev->AddIdentifier("ESTADO", new TIdenMyFuncEst(ev, held->get()));
        ev->AddIdentifier("DIA_HORA", new TIdenMyFuncDiaHora(ev, held->get()));
        return false;
      },
      [held](ListingJob&) {
        // Destroys the table at this point instead of when the last callback copy goes; ESTADO and
        // DIA_HORA must not be evaluated afterwards.
        held->reset();
        return false;
      });
  if (CorrespondenceHooks.Trace) CorrespondenceHooks.Trace("outbox listing ended with " + IntToStr(r));
}
