#include "correspondence/windows/ZQ7MAILTF.h"
#include "correspondence/ZQ7SMTP.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/windows/ZQ7BUSGR.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "correspondence/ZQ7COCRM.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/HelpKey.h"
#include "correspondence/RecipientAliases.h"
#include "correspondence/RecipientTables.h"
#include "correspondence/RecipientText.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/ZQ7SPOOL.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "correspondence/windows/MessagePageLayout.h"
#include "correspondence/windows/OutboxSendPreview.h"
#include "correspondence/windows/ZQ7ADJ.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "listing/ListingJobs.h"
#include "platform/ui/Printers.h"
#include "printing/ZQ7PRNDL.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "correspondence/RtfHtml.h"
#include "richtext/DocumentLinks.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }
std::string S(const QString& Text) { return Utf8ToAnsi(Text.toStdString()); }
std::string T(const QLineEdit* E) { return Trim(S(E->text())); }

const char* const Caption = " Correo Electr\xF3nico / Fax";

bool CompanyOpen() { return !Trim(ZQ7GLOB->CompanyNumber).empty(); }

// The user's record names an outbox folder that the fax service empties.
bool SharedSpool() { return ZQ7GLOB->OwnSpoolFolder && !Trim(ZQ7GLOB->SpoolFolder).empty(); }

// The programs that keep the correspondence log.
bool LoggingProgram() {
  const std::string p = UpperCase(Trim(ZQ7GLOB->ProgramName));
  if (p == "MUNDAR" || p == "NORBELA") return true;
  return p == "PALOSKI" && ZQ1FileExists(IncludeTrailingPathDelimiter(ZQ7GLOB->ProgramFolder) + "MUNDAR.EXE", false);
}

std::string CompanySetting(const char* Field) {
  TDataSet* t = ZQ7GLOB->CompanySettings;
  if (!t || !t->Active()) return {};
  TField* f = t->FindField(Field);
  return f ? Trim(f->AsString()) : std::string();
}

bool LogHasRoom() {
  if (!CompanyOpen()) return false;
  return CrmMemoHasRoom(MapPath(ZQ7GLOB->DataFolder + ZQ7GLOB->ProgramCode + "CRM" + Trim(ZQ7GLOB->CompanyNumber) + ".FPT"));
}

}  // namespace

std::function<std::string(TAvaluadorBasic&, const std::string&, QWidget*)> TZQ7MAILTF::PickConditionField;

std::function<bool(std::vector<TZQ7Taula*>& Tables, int& Kind, bool ByName, const std::string& Start)>
    ComposerRecipientLookup;
std::function<void(QTextEdit* Body)> ComposerSpellingCheck;
std::function<std::unique_ptr<TComposerBodyDocument>(QTextEdit* Body)> ComposerBodyDocument;
std::function<bool(TSystemPrinter& Printer)> ComposerPrinterSetup;

TZQ7MAILTF::TZQ7MAILTF(QWidget* Parent, bool Hosted) : QDialog(Parent), hosted_(Hosted) {
  setObjectName("ZQ7MAILTF");
  setWindowTitle(Q(Caption));
  // a hosted composer is a page of its host, not a window of its own
  if (hosted_) setWindowFlags(Qt::Widget);
  PrinterConfig = ZQ7GLOB->PrinterConfiguration;
  InstallOutboxSendPreview();
  Build();
  if (ComposerBodyDocument) body_ = ComposerBodyDocument(RTFEdit);
  // on its own the composer neither inserts nor reads pictures
  if (body_) body_->NoImages = !hosted_;
  if (auto outbox = OpenSpoolTable(ZQ7GLOB->SpoolFolder, false, false); outbox && outbox->Active()) {
    ReadReceiptSupported = outbox->FindField("S_EMAILC") != nullptr;
    OutboxAvailable = true;
    outbox->Close();
  }
  OpenTables();
  SetBodyRtf(PlainTextToRtfDocument(""));
  CheckGravar_a_CRM->setChecked(LogDefault());
  SetMedium(0);
  ActivateStep(5);
}

TZQ7MAILTF::~TZQ7MAILTF() {
  try {
    DeleteComposerSpoolFiles();
    if (groups_ && groups_->Active()) groups_->Close();
  } catch (const std::exception&) {
  }
}

void TZQ7MAILTF::Build() {
  auto* top = new QVBoxLayout(this);
  auto* titles = new QHBoxLayout;
  Titol1 = new QLabel(this);
  Titol2 = new QLabel(this);
  for (QLabel* l : {Titol1, Titol2}) {
    l->setStyleSheet("color: #0075EA; font-weight: bold;");
    titles->addWidget(l);
  }
  titles->addStretch();
  top->addLayout(titles);

  auto* grid = new QGridLayout;
  auto edit = [&](const char* Name, int Max) {
    auto* e = new QLineEdit(this);
    e->setObjectName(Name);
    e->setMaxLength(Max);
    return e;
  };
  auto label = [&](const char* Name, const char* Text) {
    auto* l = new QLabel(Q(Text), this);
    l->setObjectName(Name);
    return l;
  };
  LEmpresa = label("LEmpresa", "N\xFAmero");
  Numero = edit("Numero", 5);
  Numero->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), Numero));
  Numero->setMaximumWidth(5 * 8 + 7 + 20);
  Empresa = edit("Empresa", 30);
  LPersona = label("LPersona", "Persona");
  Persona = edit("Persona", 40);
  LFax = label("LFax", "Fax");
  Fax = edit("Fax", 14);
  LAdreca = label("LAdreca", "e-Mail");
  AddrEMail = edit("AddrEMail", 60);
  LabelDom = label("LabelDom", "Domicilio");
  Domicilio = edit("Domicilio", 40);
  LabelLocalidad = label("LabelLocalidad", "Localidad");
  Localidad = edit("Localidad", 40);
  LPais = label("LPais", "Pa\xEDs");
  NomPais = edit("NomPais", 30);
  LNumGrup = label("LNumGrup", "Grupo");
  NumGrup = edit("NumGrup", 1);
  NumGrup->setMaximumWidth(40);
  NumGrup->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]"), NumGrup));
  LNomGrup = label("LNomGrup", "Nombre del grupo");
  NomGrup = edit("NomGrup", 30);
  LFichero = label("LFichero", "Fichero");
  ComboFichero = new QComboBox(this);
  ComboFichero->setObjectName("ComboFichero");
  LComboCampoEMail = label("LComboCampoEMail", "Campo e-Mail");
  ComboCampoEmail = new QComboBox(this);
  ComboCampoEmail->setObjectName("ComboCampoEmail");
  LCondicion = label("LCondicion", "Condici\xF3n");
  EditCondicion = edit("EditCondicion", 100);
  LAsunto = label("LAsunto", "Asunto");
  Asunto = edit("Asunto", 60);
  LAdjuntar = label("LAdjuntar", "Adjuntos");
  EditAdjunts = new TZQ7EditAdjunts(this);
  EditAdjunts->setObjectName("EditAdjunts");
  LTexte = label("LTexte", "Texto");
  RTFEdit = new QTextEdit(this);
  RTFEdit->setObjectName("RTFEdit");
  RTFEdit->setAcceptRichText(false);
  // the body gives way, so that every medium's fields fit the window's height
  RTFEdit->setMinimumSize(560, 120);
  RTFEdit->setFont(QFont("Arial", 11));
  SetupTextPageLayout(RTFEdit, Medio);

  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(Numero);
  numberRow->addWidget(Empresa);
  auto* groupRow = new QHBoxLayout;
  groupRow->addWidget(NumGrup);
  groupRow->addWidget(LNomGrup);
  groupRow->addWidget(NomGrup);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(ComboFichero, 1);
  fileRow->addWidget(LComboCampoEMail);
  fileRow->addWidget(ComboCampoEmail, 1);
  int r = 0;
  grid->addWidget(LEmpresa, r, 0);
  grid->addLayout(numberRow, r++, 1);
  grid->addWidget(LNumGrup, r, 0);
  grid->addLayout(groupRow, r++, 1);
  grid->addWidget(LPersona, r, 0);
  grid->addWidget(Persona, r++, 1);
  grid->addWidget(LFichero, r, 0);
  grid->addLayout(fileRow, r++, 1);
  grid->addWidget(LFax, r, 0);
  grid->addWidget(Fax, r++, 1);
  grid->addWidget(LAdreca, r, 0);
  grid->addWidget(AddrEMail, r++, 1);
  grid->addWidget(LCondicion, r, 0);
  grid->addWidget(EditCondicion, r++, 1);
  grid->addWidget(LabelDom, r, 0);
  grid->addWidget(Domicilio, r++, 1);
  grid->addWidget(LabelLocalidad, r, 0);
  grid->addWidget(Localidad, r++, 1);
  grid->addWidget(LPais, r, 0);
  grid->addWidget(NomPais, r++, 1);
  grid->addWidget(LAdjuntar, r, 0);
  auto* attachRow = new QHBoxLayout;
  attachRow->addWidget(EditAdjunts, 1);
  BotoAdjunt = new QPushButton(Q("Adjuntar"), this);
  BotoAdjunt->setObjectName("BotoAdjunt");
  BotoAdjunt->setFocusPolicy(Qt::NoFocus);
  attachRow->addWidget(BotoAdjunt);
  grid->addLayout(attachRow, r++, 1);
  grid->addWidget(LAsunto, r, 0);
  grid->addWidget(Asunto, r++, 1);
  grid->addWidget(LTexte, r, 0, Qt::AlignTop);
  {
    // the body's tool bar, packed from the right above it
    auto* body = new QVBoxLayout;
    auto* tools = new QHBoxLayout;
    tools->setSpacing(1);
    tools->addStretch();
    auto tool = [&](const char* Name, const char* Text, int Hint, const char* Default) {
      auto* b = new QPushButton(Q(Text), this);
      b->setObjectName(Name);
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoDefault(false);
      const std::string hint = InterfaceHintText(Hint);
      b->setToolTip(Q(hint.empty() ? std::string(Default) : hint));
      tools->addWidget(b);
      return b;
    };
    BotoGRAFICO = tool("BotoGRAFICO", "Imagen", 4416, "Insertar una imagen");
    BotoTABLA = tool("BotoTABLA", "Tabla", 4400, "Insertar una tabla");
    body->addLayout(tools);
    body->addWidget(RTFEdit, 1);
    grid->addLayout(body, r++, 1);
  }
  top->addLayout(grid, 1);

  auto* options = new QHBoxLayout;
  auto radios = [&](const char* Name, const char* Title, std::initializer_list<const char*> Items, QButtonGroup*& Group) {
    auto* box = new QGroupBox(Q(Title), this);
    box->setObjectName(Name);
    auto* l = new QHBoxLayout(box);
    Group = new QButtonGroup(box);
    int i = 0;
    for (const char* item : Items) {
      auto* b = new QRadioButton(Q(item), box);
      Group->addButton(b, i++);
      l->addWidget(b);
    }
    Group->button(0)->setChecked(true);
    options->addWidget(box);
    return box;
  };
  RadioGEnvio = radios("RadioGEnvio", "Transmisi\xF3n", {"Inmediata", "Diferida"}, EnvioButtons);
  SeleccionCARTA = radios("SeleccionCARTA", "Selecci\xF3n", {"Todos", "Sin e-mail", "Sin fax ni e-mail"}, CartaButtons);
  SeleccionFAX = radios("SeleccionFAX", "Selecci\xF3n", {"Todos", "Sin e-mail"}, FaxButtons);
  CheckGravar_a_CRM = new QCheckBox(Q("Anotar en el registro de contactos"), this);
  CheckGravar_a_CRM->setObjectName("CheckGravar_a_CRM");
  options->addWidget(CheckGravar_a_CRM);
  CheckConfirmarLectura = new QCheckBox(Q("Confirmar lectura"), this);
  CheckConfirmarLectura->setObjectName("CheckConfirmarLectura");
  options->addWidget(CheckConfirmarLectura);
  options->addStretch();
  top->addLayout(options);

  // A window of its own is the standard width: its key buttons get a row
  // under the printer and medium buttons. Hosted, the host's row stands for them.
  auto* buttons = new QHBoxLayout;
  auto* keys = hosted_ ? buttons : new QHBoxLayout;
  QHBoxLayout* row = keys;
  auto button = [&](const char* Name, const char* Text) {
    auto* b = new QPushButton(Q(Text), this);
    b->setObjectName(Name);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
  };
  Sortir = button("Sortir", "SAL");
  Aceptar = button("Aceptar", "OK");
  BotoFIN = button("BotoFIN", "FIN");
  BotoINI = button("BotoINI", "INI");
  ZQ7BotoDEL = button("ZQ7BotoDEL", "DEL");
  ZQ7BotoINS1 = button("ZQ7BotoINS1", "INS");
  keys->addSpacing(12);
  BotoF3 = button("BotoF3", "F3");
  BotoF2 = button("BotoF2", "F2");
  BotoF1 = button("BotoF1", "F1");
  row = buttons;
  if (hosted_) buttons->addSpacing(12);
  BotoConfigurar = button("BotoConfigurar", "Configurar");
  BotoConfigurar->setToolTip(Q(CaptionTextOr(165, "Configurar la impresora")));
  buttons->addSpacing(19);
  // The composer's printer, for letters and the letterhead.
  MarcImpressores = new QFrame(this);
  MarcImpressores->setObjectName("MarcImpressores");
  MarcImpressores->setFrameShape(QFrame::StyledPanel);
  MarcImpressores->setFixedSize(320, 34);
  {
    QFont pf("KorvanaPR9");
    pf.setPointSize(9);
    // Without the program's own font the captions must still fit their columns.
    if (!QFontInfo(pf).exactMatch()) pf.setPixelSize(10);
    auto label = [&](const char* Name, const char* Text, int X, int Y, int W) {
      auto* l = new QLabel(Q(Text), MarcImpressores);
      l->setObjectName(Name);
      l->setFont(pf);
      l->setGeometry(X, Y, W, 15);
      return l;
    };
    LImp = label("LImp", CaptionTextOr(642, "Impresora").c_str(), 6, 1, 60);
    LPaper = label("LPaper", CaptionTextOr(645, "Papel").c_str(), 6, 16, 60);
    LblNomImpressora = label("LblNomImpressora", "", 68, 1, 257 - 68 - 4);
    LblPaper = label("LblPaper", "", 68, 16, 257 - 68 - 4);
    LblOrientacio = label("LblOrientacio", "", 257, 1, 320 - 257 - 2);
    LblQualitat = label("LblQualitat", "", 257, 16, 320 - 257 - 2);
  }
  buttons->addWidget(MarcImpressores);
  buttons->addSpacing(19);
  CorreuFax = button("CorreuFax", "X  e-Mail / Fax / Carta");
  EnviosSerie = button("EnviosSerie", ("S  " + CaptionTextOr(1370, "Env\xEDos en Serie")).c_str());
  buttons->addStretch();
  if (!hosted_) {
    // on its own the title closes the button row, 190 pixels from the right edge
    titles->removeWidget(Titol1);
    buttons->addWidget(Titol1);
    Titol1->setFixedWidth(190 - top->contentsMargins().right());
  }
  top->addLayout(buttons);
  if (!hosted_) {
    keys->addStretch();
    top->addLayout(keys);
  }
  for (QPushButton* b :
       {BotoFIN, BotoINI, ZQ7BotoDEL, ZQ7BotoINS1, BotoF3, BotoF2, BotoF1, CorreuFax, EnviosSerie, BotoConfigurar})
    b->setFocusPolicy(Qt::NoFocus);
  ZQ7BotoINS1->setEnabled(false);
  BotoF2->setEnabled(false);
  BotoF1->setEnabled(false);
  // hosted, the host's button row stands for these
  if (hosted_)
    for (QPushButton* b : {Sortir, Aceptar, BotoFIN, BotoINI, ZQ7BotoDEL, ZQ7BotoINS1, BotoF3, BotoF2, BotoF1}) b->hide();

  connect(Sortir, &QPushButton::clicked, this, [this] { SortirClick(); });
  connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
  connect(BotoFIN, &QPushButton::clicked, this, [this] { BotoFINClick(); });
  connect(BotoINI, &QPushButton::clicked, this, [this] { BotoINIClick(); });
  connect(BotoF3, &QPushButton::clicked, this, [this] { BotoF3Click(); });
  connect(BotoF2, &QPushButton::clicked, this, [this] {
    try {
      SpellingCheck();
    } catch (const std::exception& e) {
      Say(e.what(), dkError);
    }
  });
  connect(ZQ7BotoDEL, &QPushButton::clicked, this, [this] { ZQ7BotoDELClick(); });
  connect(CorreuFax, &QPushButton::clicked, this, [this] { CorreuFaxClick(); });
  connect(BotoConfigurar, &QPushButton::clicked, this, [this] { BotoConfigurarClick(); });
  connect(BotoGRAFICO, &QPushButton::clicked, this, [this] { BotoGRAFICOClick(); });
  connect(BotoTABLA, &QPushButton::clicked, this, [this] { BotoTABLAClick(); });
  RTFEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RTFEdit, &QTextEdit::customContextMenuRequested, this,
          [this](const QPoint& At) { PopupMenuPopup(RTFEdit->viewport()->mapToGlobal(At)); });
  connect(EnviosSerie, &QPushButton::clicked, this, [this] { EnviosSerieClick(); });
  connect(BotoAdjunt, &QPushButton::clicked, this, [this] {
    if (BotoF3->isEnabled() && BotoAdjunt->isEnabled()) {
      EditAdjunts->setFocus();
      ActivateStep(13);
      BotoF3Click();
    }
  });
  connect(ComboFichero, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
    if (ComboFichero->signalsBlocked()) return;
    ComboFicheroChange();
  });
  connect(NumGrup, &QLineEdit::textChanged, this, [this] { ActivateStep(Step); });
  connect(Numero, &QLineEdit::textChanged, this, [this] { ActivateStep(Step); });
  EditAdjunts->OnSelectedChanged = [this] { ActivateStep(Step); };

  steps_ = {{NumGrup, 0},    {NomGrup, 1},        {ComboFichero, 2}, {ComboCampoEmail, 3}, {EditCondicion, 4},
            {Numero, 5},     {Empresa, 6},        {Persona, 7},      {Fax, 8},             {AddrEMail, 9},
            {Domicilio, 10}, {Localidad, 11},     {NomPais, 12},     {EditAdjunts, 13},    {Asunto, 14},
            {RTFEdit, 15},   {RadioGEnvio, 16},   {SeleccionCARTA, 17}, {SeleccionFAX, 18},
            {CheckGravar_a_CRM, 19}, {CheckConfirmarLectura, 20}, {Aceptar, 21}, {Sortir, 21}};
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  setTabOrder(NumGrup, NomGrup);
  setTabOrder(NomGrup, ComboFichero);
  setTabOrder(ComboFichero, ComboCampoEmail);
  setTabOrder(ComboCampoEmail, EditCondicion);
  setTabOrder(EditCondicion, Numero);
  setTabOrder(Numero, Empresa);
  setTabOrder(Empresa, Persona);
  setTabOrder(Persona, Fax);
  setTabOrder(Fax, AddrEMail);
  setTabOrder(AddrEMail, Domicilio);
  setTabOrder(Domicilio, Localidad);
  setTabOrder(Localidad, NomPais);
  setTabOrder(NomPais, EditAdjunts);
  setTabOrder(EditAdjunts, Asunto);
  setTabOrder(Asunto, RTFEdit);
  setTabOrder(RTFEdit, CheckGravar_a_CRM);
  setTabOrder(CheckGravar_a_CRM, Aceptar);
  setTabOrder(Aceptar, Sortir);
  if (!hosted_) resize(StandardChildWidth(), 530);
}

void TZQ7MAILTF::OpenTables() {
  groups_ = std::make_unique<TZQ7Taula>(nullptr);
  try {
    OpenSendGroupsTable(*groups_);
  } catch (const std::exception& e) {
    groups_.reset();
    std::fprintf(stderr, "zqwin: the send groups table did not open: %s\n", e.what());
  }
  SmtpServer = GetUserSmtpAccount().Server;
  if (!CompanyOpen()) return;
  RecipientTables =
      ProductRecipientTables(ProductKind(ZQ7GLOB->ProgramName), CompanyHasProspects(), ZQ7GLOB->LastFileName);
  if (RecipientTables.size() > 4) RecipientTables.resize(4);
  const int keep = std::max(0, ComboFichero->currentIndex());
  ComboFichero->blockSignals(true);
  ComboFichero->clear();
  for (const std::string& t : RecipientTables) ComboFichero->addItem(Q(t));
  ComboFichero->setCurrentIndex(keep < ComboFichero->count() ? keep : 0);
  ComboFichero->blockSignals(false);
  ComboFicheroChange();
}

std::string TZQ7MAILTF::ChosenTable() const {
  const int i = ComboFichero->currentIndex();
  return i >= 0 && i < static_cast<int>(RecipientTables.size()) ? RecipientTables[static_cast<size_t>(i)] : std::string();
}

// ---- state ----------------------------------------------------------------------

bool TZQ7MAILTF::CanFocus(QWidget* W) const { return W && W->isVisible() && W->isEnabled(); }

void TZQ7MAILTF::FocusFirst(std::initializer_list<QWidget*> Widgets) {
  for (QWidget* w : Widgets)
    if (CanFocus(w)) {
      w->setFocus();
      return;
    }
}

int TZQ7MAILTF::StepOf(QObject* W) const {
  for (QObject* o = W; o && o != this; o = o->parent())
    for (const auto& [w, s] : steps_)
      if (w == o) return s;
  return -1;
}

void TZQ7MAILTF::SetEMailAddress(const std::string& Text) { AddrEMail->setText(Q(CleanEMailList(Text))); }

void TZQ7MAILTF::SetSourceKind(int Kind) {
  SourceKind = Kind;
  ActivateStep(Step);
}

void TZQ7MAILTF::UpdateCaptions() {
  if (EnvioSerie) {
    Titol1->setText(Q(CaptionTextOr(1318, "Env\xEDo en Serie")));
    Titol2->setText(Q(Medio == 0   ? CaptionTextOr(1315, "de e-Mails")
                      : Medio == 1 ? CaptionTextOr(1316, "de Faxes")
                                   : CaptionTextOr(1317, "de Cartas")));
    EnviosSerie->setText(Q("I  " + CaptionTextOr(1371, "Env\xEDo Individual")));
  } else {
    Titol1->setText(Q(Medio == 0 ? "Correo Electr\xF3nico" : Medio == 1 ? "Fax" : "Carta"));
    Titol2->setText("");
    EnviosSerie->setText(Q("S  " + CaptionTextOr(1370, "Env\xEDos en Serie")));
  }
}

void TZQ7MAILTF::SetMedium(int Medium) {
  Medio = Medium;
  SetupTextPageLayout(RTFEdit, Medio);
  UpdateCaptions();
  ActivateStep(Step);
}

void TZQ7MAILTF::SetSerialMode(bool On) { EnvioSerie = On; }

void TZQ7MAILTF::ActivateStep(int NewStep) {
  const bool ordinary = IsOrdinaryKind(SourceKind);
  const bool spool = !Trim(ZQ7GLOB->SpoolFolder).empty();
  const bool letter = Medio == 2;
  const int count = static_cast<int>(EditAdjunts->Items.size());
  EditAdjunts->setEnabled(ordinary);
  BotoAdjunt->setEnabled(EditAdjunts->isEnabled() && EditAdjunts->height() < 100 && (Medio == 0 || count == 0));
  SeleccionCARTA->setVisible(EnvioSerie && letter);
  SeleccionFAX->setVisible(EnvioSerie && Medio == 1);
  // the choice of an immediate or deferred sending needs the host's shared outbox
  const bool dispatch = ordinary && !letter && hosted_ && SharedSpool() && OutboxAvailable;
  RadioGEnvio->setVisible(dispatch);
  RadioGEnvio->setEnabled(dispatch);
  const bool logging = LoggingProgram() && ordinary;
  CheckGravar_a_CRM->setVisible(logging);
  CheckGravar_a_CRM->setEnabled(logging && !ZQ7GLOB->CompanyReadOnly &&
                                (EnvioSerie || StrToIntDef(T(Numero), 0) != 0) && LogHasRoom());

  CheckConfirmarLectura->setVisible(RadioGEnvio->isVisible() && ReadReceiptSupported && Medio == 0);
  for (QWidget* w : {static_cast<QWidget*>(NumGrup), static_cast<QWidget*>(LNumGrup), static_cast<QWidget*>(NomGrup),
                     static_cast<QWidget*>(LNomGrup), static_cast<QWidget*>(ComboFichero),
                     static_cast<QWidget*>(LFichero), static_cast<QWidget*>(EditCondicion),
                     static_cast<QWidget*>(LCondicion)})
    w->setVisible(EnvioSerie);
  ComboCampoEmail->setVisible(EnvioSerie && Medio == 0);
  LComboCampoEMail->setVisible(EnvioSerie && Medio == 0);
  for (QWidget* w : {static_cast<QWidget*>(Numero), static_cast<QWidget*>(Empresa), static_cast<QWidget*>(Persona),
                     static_cast<QWidget*>(LEmpresa), static_cast<QWidget*>(LPersona)})
    w->setVisible(!EnvioSerie);
  const bool address = !EnvioSerie && letter;
  for (QWidget* w : {static_cast<QWidget*>(Domicilio), static_cast<QWidget*>(Localidad),
                     static_cast<QWidget*>(NomPais), static_cast<QWidget*>(LabelDom),
                     static_cast<QWidget*>(LabelLocalidad), static_cast<QWidget*>(LPais)})
    w->setVisible(address);
  for (QWidget* w : {static_cast<QWidget*>(Fax), static_cast<QWidget*>(AddrEMail), static_cast<QWidget*>(LFax),
                     static_cast<QWidget*>(LAdreca)})
    w->setVisible(!address && !EnvioSerie);
  Asunto->setEnabled(ordinary);
  NomGrup->setEnabled(StrToIntDef(T(NumGrup), 0) != 0);
  bool f3 = false;
  if (NewStep == 5 || NewStep == 6) f3 = CompanyOpen() && !RecipientTables.empty();
  else if (NewStep == 9) f3 = Medio == 0 && !T(Numero).empty() && CompanyOpen();
  else if (NewStep == 13) f3 = BotoAdjunt->isEnabled() && (Medio == 0 || count == 0);
  else if (NewStep == 15) f3 = BotoAdjunt->isEnabled();
  else if (NewStep == 21) f3 = SourceKind == 0 && BotoAdjunt->isEnabled();
  else if (NewStep == 0) f3 = groups_ != nullptr;
  else if (NewStep == 4) f3 = EnvioSerie && !ChosenTable().empty();
  BotoF3->setEnabled(f3);
  BotoF3->setText(NewStep == 13 || NewStep == 21 ? Q("F3 Adjuntar") : Q("F3"));
  const bool direct = IsDirectKind(SourceKind);
  BotoFIN->setEnabled(NewStep != 21 || (spool && !direct) || (!spool && letter));
  if (NewStep == 5 && hosted_ && T(Numero).empty()) BotoFIN->setEnabled(false);
  BotoINI->setEnabled(true);
  if (NewStep == 21) {
    Aceptar->setText(!direct && (spool || Medio != 0) ? Q("Enviar") : Q("Enviar ya"));
  } else {
    Aceptar->setText("OK");
  }
  Aceptar->setEnabled(NewStep == 21 || (NewStep != 15 && !Composing));
  if (NewStep == 21) Aceptar->setEnabled(true);
  const bool letterStep = NewStep == 0 || NewStep == 5 || NewStep == 13 || NewStep == 21;
  CorreuFax->setEnabled(ordinary && letterStep);
  EnviosSerie->setEnabled(letterStep && spool && OutboxAvailable && ordinary && CompanyOpen() && groups_);
  AddrEMail->setEnabled(Medio == 0);
  Fax->setEnabled(Medio == 1);
  NomPais->setEnabled(letter);
  BotoConfigurar->setEnabled(letter);
  // pictures and tables only where the message is not sent from a bare composer
  BotoGRAFICO->setEnabled(hosted_);
  BotoTABLA->setEnabled(hosted_);
  if (NewStep == 21 && !(SourceKind >= 2 && SourceKind <= 10)) {
    if (EnvioSerie && spool)
      BotoFIN->setText(Q(Medio == 0 ? "FIN Enviar e-Mails" : Medio == 1 ? "FIN Enviar Faxes" : "FIN Imprimir Cartas"));
    else
      BotoFIN->setText(Q(letter ? "FIN Imprimir" : "FIN Enviar"));
  } else {
    BotoFIN->setText("FIN");
  }
  ZQ7BotoDEL->setEnabled(NewStep == 21 || (NewStep == 13 && EditAdjunts->AnySelected()));
  BotoF2->setEnabled(NewStep == 15);
  PreviousStep = Step;
  Step = NewStep;
  if (Host.ButtonsChanged) Host.ButtonsChanged();
}

int TZQ7MAILTF::MediumForRecipient() const {
  const std::string mail = T(AddrEMail), fax = T(Fax);
  const bool place = !T(Domicilio).empty() || !T(Localidad).empty();
  // a fax needs the host's shared outbox, from which the fax service sends it
  if (hosted_ && SharedSpool() && OutboxAvailable) {
    if (mail.empty() && fax.empty() && place) return 2;
    if (!mail.empty() && mail[0] != '-') return 0;
    if (!fax.empty()) return 1;
    return 0;
  }
  if (!mail.empty()) return 0;
  if (place) return 2;
  return 0;
}

void TZQ7MAILTF::AddAttachment(const std::string& Display, const std::vector<std::string>& Files) {
  std::string item = Display;
  for (const std::string& f : Files) {
    item += '\4' + f;
    if (f.find('\2') == std::string::npos) item += '\2' + ExtractFileName(f);
  }
  EditAdjunts->Items.push_back(item);
  EditAdjunts->ItemsChanged();
}

std::string TZQ7MAILTF::AttachmentPath(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(EditAdjunts->Items.size())) return {};
  const std::string& item = EditAdjunts->Items[static_cast<size_t>(Index)];
  const size_t four = item.find('\4');
  if (four == std::string::npos) return {};
  std::string p = item.substr(four + 1);
  p = p.substr(0, p.find('\4'));
  return p.substr(0, p.find('\2'));
}

// Without the rich-text body the text is written as plain paragraphs and a
// document's formatting arrives through its HTML form.
std::string TZQ7MAILTF::BodyRtf() const {
  if (body_) return body_->Rtf();
  return PlainTextToRtfDocument(S(RTFEdit->toPlainText()));
}

// A picture or a table alone is a body too.
bool TZQ7MAILTF::BodyEmpty() const { return RTFEdit->toPlainText().trimmed().isEmpty(); }

void TZQ7MAILTF::SetBodyRtf(const std::string& Rtf) {
  if (body_) {
    try {
      body_->Load(Rtf);
      return;
    } catch (const std::exception&) {
      // not RTF: shown as the text it is
      body_->Load(PlainTextToRtfDocument(""));
      RTFEdit->setPlainText(Q(Rtf));
      return;
    }
  }
  if (IsRtfBodyEmpty(Rtf)) {
    RTFEdit->clear();
    return;
  }
  try {
    RTFEdit->setHtml(Q(RtfToHtml(Rtf)));
  } catch (const std::exception&) {
    RTFEdit->setPlainText(Q(Rtf));
  }
}

void TZQ7MAILTF::ResetComposer() {
  if (IsOrdinaryKind(SourceKind)) {
    EditAdjunts->Items.clear();
    EditAdjunts->ItemsChanged();
    SourceKind = 0;
    Asunto->clear();
  }
  Composing = true;
  IdiomaPortada = 0;
  for (QLineEdit* e : {NumGrup, NomGrup, EditCondicion, Numero, Empresa, Persona, Fax, AddrEMail, Domicilio, Localidad,
                       NomPais})
    e->clear();
  SetBodyRtf(PlainTextToRtfDocument(""));
  FicheroMayusculas = true;
  EnvioButtons->button(0)->setChecked(true);
  CheckConfirmarLectura->setChecked(false);
  if (ComboFichero->count() > 0) {
    ComboFichero->setCurrentIndex(0);
    ComboFicheroChange();
  }
  CheckGravar_a_CRM->setChecked(LogDefault());
}

bool TZQ7MAILTF::LogDefault() const {
  return LoggingProgram() && !ZQ7GLOB->CompanyReadOnly && !EnvioSerie && UpperCase(CompanySetting("I_CRM_WBO")) == "S" &&
         LogHasRoom();
}

void TZQ7MAILTF::FocusNextEmpty() {
  if (EnvioSerie) {
    FocusNextGroupField();
    return;
  }
  QWidget* target = nullptr;
  if (T(Numero).empty()) target = Numero;
  else if (T(Empresa).empty()) target = Empresa;
  else if (T(Persona).empty() && CanFocus(Persona)) target = Persona;
  else if (T(Fax).empty() && T(AddrEMail).empty()) {
    if (CanFocus(AddrEMail)) target = AddrEMail;
    else if (CanFocus(Fax)) target = Fax;
    else if (T(Asunto).empty() && CanFocus(Asunto)) target = Asunto;
    else target = RTFEdit;
  } else if (T(Asunto).empty() && CanFocus(Asunto)) target = Asunto;
  else target = RTFEdit;
  if (isVisible()) target->setFocus();
  else target->setFocus(Qt::OtherFocusReason);
}

void TZQ7MAILTF::FocusNextGroupField() {
  for (QLineEdit* e : {NumGrup, NomGrup, EditCondicion})
    if (CanFocus(e) && T(e).empty()) {
      e->setFocus();
      return;
    }
  if (CanFocus(Asunto)) Asunto->setFocus();
  else RTFEdit->setFocus();
}

void TZQ7MAILTF::FillFromMailto(const std::string& Link) {
  const TMailtoLink l = ParseMailto(Link);
  ResetComposer();
  SetSerialMode(false);
  SetEMailAddress(l.Address);
  if (!Trim(l.Subject).empty()) Asunto->setText(Q(Trim(l.Subject)));
  if (!l.Body.empty()) SetBodyRtf(PlainTextToRtfDocument(l.Body));
  SetMedium(MediumForRecipient());
  SetSourceKind(0);
}

// ---- filled from other parts of the program -----------------------------------

namespace {

// The display name of a document: no folder, no extension, no access prefix.
std::string DocumentDisplayName(const std::string& FileName) {
  std::string name = ExtractFileName(StringReplace(FileName, "/", "\\", rfReplaceAll));
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name = name.substr(0, dot);
  if (name.size() > 2 && (name[1] == '_' || name[1] == '!')) name.erase(0, 2);
  return name;
}

std::string Native(const std::string& FileName) {
  return !FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName);
}

bool ReadWhole(const std::string& FileName, std::string& Text) {
  std::ifstream f(Native(FileName), std::ios::binary);
  if (!f) return false;
  Text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

std::string FieldOf(TDataSet& Table, const std::string& Name) {
  if (Name.empty()) return {};
  TField* f = Table.FindField(Name);
  return f ? Trim(f->AsString()) : std::string();
}

}  // namespace

void TZQ7MAILTF::ClearRecipient() {
  for (QLineEdit* e : {Numero, Empresa, Persona, Fax, AddrEMail, Domicilio, Localidad, NomPais}) e->clear();
  IdiomaPortada = 0;
  Composing = true;
}

void TZQ7MAILTF::LoadRecipient(TDataSet& Table, const std::string& TableName) {
  const TRecipientFields map = RecipientFieldNames(Copy(TableName, 1, 5));
  Numero->setText(Q(FieldOf(Table, map.Number)));
  if (!map.Company.empty()) Empresa->setText(Q(FieldOf(Table, map.Company)));
  Persona->setText(Q(FieldOf(Table, map.Person)));
  SetEMailAddress(FieldOf(Table, map.EMail));
  Fax->setText(Q(map.Fax.empty() ? std::string() : KeepDigitsAndCommas(FieldOf(Table, map.Fax))));
  if (!map.Address.empty()) Domicilio->setText(Q(FieldOf(Table, map.Address)));
  if (!map.Locality.empty()) Localidad->setText(Q(FieldOf(Table, map.Locality)));
  if (!map.Country.empty()) NomPais->setText(Q(FieldOf(Table, map.Country)));
  IdiomaPortada = ValInt(FieldOf(Table, map.Language));
  SetMedium(MediumForRecipient());
}

void TZQ7MAILTF::FillComposer(const std::string& Number, const std::string& Company, const std::string& Person,
                              const std::string& EMail, const std::string& FaxNumber, const std::string& Address,
                              const std::string& Locality, const std::string& Country, const std::string& Subject,
                              const std::string& Attachments, const std::string& Body, int Kind) {
  ResetComposer();
  SetSerialMode(false);
  RecipientKind = Kind + 1;
  if (Kind >= 0 && Kind < ComboFichero->count()) {
    ComboFichero->blockSignals(true);
    ComboFichero->setCurrentIndex(Kind);
    ComboFichero->blockSignals(false);
  }
  Numero->setText(Q(Trim(Number)));
  Empresa->setText(Q(Trim(Company)));
  Persona->setText(Q(Trim(Person)));
  Fax->setText(Q(Trim(FaxNumber)));
  Localidad->setText(Q(Trim(Locality)));
  Domicilio->setText(Q(Trim(Address)));
  NomPais->setText(Q(Trim(Country)));
  SetEMailAddress(Trim(EMail));
  if (!TakeRtfDocument(Subject)) {
    if (!Trim(Attachments).empty()) {
      EditAdjunts->Items.clear();
      size_t from = 0;
      while (from <= Attachments.size()) {
        const size_t end = Attachments.find('\3', from);
        const std::string item = Attachments.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? Attachments.size() + 1 : end + 1;
        if (Trim(item).empty()) continue;
        std::string display = Subject, files = item;
        const size_t four = item.find('\4');
        if (four != std::string::npos) {
          display = item.substr(0, four);
          files = item.substr(four + 1);
        }
        if (files.find('\2') == std::string::npos) files += '\2' + Trim(display);
        EditAdjunts->Items.push_back(Trim(display) + '\4' + files);
      }
      EditAdjunts->ItemsChanged();
    }
    Asunto->setText(Q(Trim(Subject)));
    // a body is an RTF document, or the plain text of a message read back
    if (Body.compare(0, 5, "{\\rtf") == 0) SetBodyRtf(Body);
    else SetBodyRtf(PlainTextToRtfDocument(Body));
  }
  SetMedium(MediumForRecipient());
  SetSourceKind(1);
  FocusNextEmpty();
}

bool TZQ7MAILTF::TakeRtfDocument(const std::string& FileName) {
  const std::string file = Trim(FileName);
  if (file.empty() || UpperCase(file).size() < 4 || UpperCase(file).substr(file.size() - 4) != ".RTF") return false;
  const std::string display = DocumentDisplayName(file);
  bool asBody = false, taken = false;
  std::string rtf;
  if (BodyEmpty()) {
    if (!ReadWhole(file, rtf)) {
      Say("No se puede abrir el documento " + file + ".", dkWarning);
      return false;
    }
    // pictures and objects travel only as the document itself
    const bool objects = rtf.find("\\object") != std::string::npos || rtf.find("\\pict") != std::string::npos;
    if (!objects)
      asBody = ShowMessageBox("\xBFUsar el documento " + display + " como texto del mensaje?\r(No: se adjunta)",
                              dkInformation, dbYes | dbNo, 16600, Trim(Caption)) == 6;
  }
  if (!asBody) {
    if (!EditAdjunts->Items.empty() && Medio != 0) {
      if (ShowMessageBox("Un fax o una carta solo lleva un documento: se quitar\xE1 el adjunto actual.", dkWarning,
                         dbOK | dbCancel, 16600, Trim(Caption)) != 1)
        return false;
      ClearAttachments();
    }
    if (EditAdjunts->height() >= 100) {
      Say("No caben m\xE1s documentos adjuntos.", dkWarning);
      return false;
    }
  }
  ComboFicheroChange();
  if (asBody) {
    SetBodyRtf(rtf);
    taken = !BodyEmpty() || IsRtfBodyEmpty(rtf);
  } else {
    if (Medio != 0) DeleteComposerSpoolFiles();
    AddAttachment(display, {file + '\2' + display});
    taken = true;
  }
  if (T(Asunto).empty() || !taken) Asunto->setText(Q(display));
  ActivateStep(Step);
  return taken;
}

void TZQ7MAILTF::ClearAttachments() {
  EditAdjunts->Items.clear();
  EditAdjunts->ItemsChanged();
}

void TZQ7MAILTF::HostButtonFocused() {
  if (EnvioSerie) SaveSendGroup();
  ActivateStep(21);
}

void TZQ7MAILTF::SpellingCheck() {
  if (!ComposerSpellingCheck) throw Exception("The spelling check of the composer is not built into this program");
  RTFEdit->setFocus();
  ComposerSpellingCheck(RTFEdit);
}

bool TZQ7MAILTF::HostKey(QKeyEvent* Key) { return KeyDown(nullptr, Key->key(), Key->modifiers()); }

bool TZQ7MAILTF::OpenRecipientsOf(TZQ7Taula& Table, int Kind) {
  if (Kind < 1 || Kind > static_cast<int>(RecipientTables.size()) || !CompanyOpen()) return false;
  Table.ServerSide = false;
  Table.SetSubdir(ZQ7GLOB->DataFolder);
  Table.SetTableName(RecipientTables[static_cast<size_t>(Kind - 1)] + Trim(ZQ7GLOB->CompanyNumber) + ".DBF");
  Table.OpenWithRetry();
  // the lookup searches the table's own index file
  if (Table.Active()) SetupIndexes(&Table);
  return Table.Active();
}

void TZQ7MAILTF::LoadRecipientByNumber() {
  const std::string number = T(Numero);
  TZQ7Taula table(nullptr);
  bool found = false;
  try {
    if (OpenRecipientsOf(table, RecipientKind)) {
      const std::string name = RecipientTables[static_cast<size_t>(RecipientKind - 1)];
      const TRecipientFields map = RecipientFieldNames(Copy(name, 1, 5));
      for (table.First(); !table.Eof(); table.Next())
        if (FieldOf(table, map.Number) == number) {
          LoadRecipient(table, name);
          found = true;
          break;
        }
      table.Close();
    }
  } catch (const std::exception& e) {
    Say(e.what(), dkError);
    return;
  }
  // a number of nobody leaves no other recipient's data behind
  if (!found) ClearRecipient();
  FocusNextEmpty();
  ActivateStep(Step);
}

void TZQ7MAILTF::RecipientLookup(bool ByName) {
  if (!ComposerRecipientLookup) throw Exception("The recipient lookup of the composer is not built into this program");
  std::vector<std::unique_ptr<TZQ7Taula>> owned;
  std::vector<TZQ7Taula*> tables;
  for (int k = 1; k <= 4; ++k) {
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    bool open = false;
    try {
      open = OpenRecipientsOf(*t, k);
    } catch (const std::exception&) {
      open = false;
    }
    tables.push_back(open ? t.get() : nullptr);
    owned.push_back(std::move(t));
  }
  int kind = RecipientKind >= 1 && RecipientKind <= 4 && tables[static_cast<size_t>(RecipientKind - 1)] ? RecipientKind : 1;
  const std::string start = ByName ? T(Empresa) : T(Numero);
  const bool chosen = ComposerRecipientLookup(tables, kind, ByName, start);
  if (chosen && kind >= 1 && kind <= 4 && tables[static_cast<size_t>(kind - 1)]) {
    RecipientKind = kind;
    ComboFichero->blockSignals(true);
    if (kind - 1 < ComboFichero->count()) ComboFichero->setCurrentIndex(kind - 1);
    ComboFichero->blockSignals(false);
    LoadRecipient(*tables[static_cast<size_t>(kind - 1)], RecipientTables[static_cast<size_t>(kind - 1)]);
    FocusNextEmpty();
  }
  for (auto& t : owned)
    if (t->Active()) t->Close();
}

void TZQ7MAILTF::AddressPicker() {
  TZQ7Taula table(nullptr);
  if (!OpenRecipientsOf(table, RecipientKind)) return;
  const std::string name = RecipientTables[static_cast<size_t>(RecipientKind - 1)];
  const TRecipientFields map = RecipientFieldNames(Copy(name, 1, 5));
  const std::string number = T(Numero);
  bool found = false;
  // the recipient's own record, by its number
  for (table.First(); !table.Eof(); table.Next())
    if (FieldOf(table, map.Number) == number) {
      found = true;
      break;
    }
  std::vector<std::pair<std::string, std::string>> entries;
  auto add = [&](const std::string& Label, const std::string& Address) {
    const std::string a = Trim(Address);
    if (a.empty()) return;
    for (const auto& e : entries)
      if (e.second == a) return;
    entries.push_back({Label, a});
  };
  if (found) {
    // the record's own address under its field's caption, the others under their names
    if (!map.EMail.empty()) add(RecipientFieldCaption(name, map.EMail), CleanEMailList(FieldOf(table, map.EMail)));
    for (int i = 0; i < table.FieldCount(); ++i) {
      TField* f = table.Fields()[i];
      if (!f || f->FieldName == map.EMail || (!f->IsBlob() && f->Size < 10)) continue;
      const std::string value = f->AsString();
      if (value.find('@') == std::string::npos) continue;
      // a memo of several lines gives one address a line
      size_t from = 0;
      while (from < value.size()) {
        size_t end = value.find_first_of("\r\n", from);
        if (end == std::string::npos) end = value.size();
        const std::string line = CleanEMailList(value.substr(from, end - from));
        if (line.find('@') != std::string::npos) add(f->FieldName, line);
        from = end + 1;
      }
    }
  }
  table.Close();
  if (entries.empty()) return;
  std::string code, description;
  const auto setUp = [&entries](TObject*, TZQ7BUSGRF* Form, uint8_t Phase) {
    if (Phase != 1) return;
    Form->HelpContext = 0;
    // the record's own e-mail field stays first, as the rows were gathered
    Form->TitleSorting = false;
    Form->EditType = [](TZQ7SGrid*, int Column, int, bool& Formatted, uint16_t& Decimals, uint16_t& Length,
                        TZQ7TipusEdit& Type) {
      Formatted = true;
      Decimals = 0;
      Length = Column == 0 ? 14 : 60;
      Type = tCaracter;
    };
    TZQ7SGrid* g = Form->GridCerca;
    g->Tag = 1337;
    g->SetColCount(2);
    g->SetRowCount(static_cast<int>(entries.size()) + 1);
    g->SetCells(0, 0, "Campo");
    g->SetCells(1, 0, "e-Mail");
    for (size_t i = 0; i < entries.size(); ++i) {
      g->SetCells(0, static_cast<int>(i) + 1, entries[i].first);
      g->SetCells(1, static_cast<int>(i) + 1, entries[i].second);
    }
  };
  if (ShowSearchGridForm(setUp, nullptr, code, description) != 1) return;
  std::string chosen = CleanEMailList(StringReplace(StringReplace(description, "\2", ";", rfReplaceAll), " ", "",
                                                    rfReplaceAll));
  while (!chosen.empty() && chosen.back() == ';') chosen.pop_back();
  if (chosen.empty()) return;
  QString text = AddrEMail->text();
  int at = AddrEMail->cursorPosition();
  if (!text.isEmpty() && at > 0 && !text.trimmed().endsWith(';')) chosen = ";" + chosen;
  text.insert(at, Q(chosen));
  AddrEMail->setText(text);
  AddrEMail->setCursorPosition(at + static_cast<int>(Q(chosen).size()));
}

void TZQ7MAILTF::Say(const std::string& Text, int Kind) {
  ShowMessageBox(Text, static_cast<uint8_t>(Kind), dbOK, 16600, Trim(Caption));
}

// ---- send groups ----------------------------------------------------------------

void TZQ7MAILTF::ComboFicheroChange() {
  const std::string table = ChosenTable();
  RecipientKind = ComboFichero->currentIndex() + 1;
  if (table.empty()) return;
  // item 0 is the table's own e-mail field; the others the user's added text fields
  const TRecipientFields map = RecipientFieldNames(Copy(table, 1, 5));
  QStringList items;
  items << Q(map.EMail.empty() ? std::string("e-Mail") : map.EMail);
  bool same = ComboCampoEmail->count() == items.size();
  for (int i = 0; same && i < items.size(); ++i) same = ComboCampoEmail->itemText(i) == items[i];
  if (!same) {
    ComboCampoEmail->clear();
    ComboCampoEmail->addItems(items);
    ComboCampoEmail->setCurrentIndex(0);
  }
  ActivateStep(Step);
}

void TZQ7MAILTF::LoadSendGroup() {
  TSendGroup g;
  if (groups_ && FindSendGroup(*groups_, ZQ7GLOB->UserLetter, T(NumGrup), g)) {
    NomGrup->setText(Q(g.Name));
    for (int i = static_cast<int>(RecipientTables.size()) - 1; i >= 0; --i)
      if (Copy(RecipientTables[static_cast<size_t>(i)], 3, 3) == g.File) {
        ComboFichero->setCurrentIndex(i);
        break;
      }
    ComboFicheroChange();
    if (!g.EMailField.empty()) {
      const int at = ComboCampoEmail->findText(Q(g.EMailField));
      if (at > 0) ComboCampoEmail->setCurrentIndex(at);
    }
    EditCondicion->setText(Q(g.Condition));
  } else {
    NomGrup->clear();
    ComboFicheroChange();
    EditCondicion->clear();
  }
  ActivateStep(Step);
}

void TZQ7MAILTF::SaveSendGroup() {
  if (!groups_ || StrToIntDef(T(NumGrup), 0) == 0) return;
  const std::string table = ChosenTable();
  if (table.empty()) return;
  TSendGroup g;
  g.Number = T(NumGrup);
  g.Name = T(NomGrup);
  g.File = Copy(table, 3, 3);
  g.EMailField = ComboCampoEmail->currentIndex() > 0 ? S(ComboCampoEmail->currentText()) : std::string();
  g.Condition = T(EditCondicion);
  StoreSendGroup(*groups_, ZQ7GLOB->UserLetter, g);
}

// ---- actions --------------------------------------------------------------------

bool TZQ7MAILTF::ValidateMessage() {
  if (BodyEmpty() && EditAdjunts->Items.empty()) {
    Say("El mensaje no tiene texto ni documentos adjuntos.", dkWarning);
    RTFEdit->setFocus();
    return false;
  }
  if (Medio == 0 && T(Asunto).empty()) {
    Say("Falta el asunto del mensaje.", dkWarning);
    Asunto->setFocus();
    return false;
  }
  if (EnvioSerie) return true;
  if (Medio == 1 && T(Fax).empty()) {
    Say("Falta el n\xFAmero de fax.", dkInformation);
    Fax->setFocus();
    return false;
  }
  if (Medio != 0 && EditAdjunts->Items.size() > 1) {
    Say("Un fax o una carta solo puede llevar un documento adjunto.", dkWarning);
    EditAdjunts->setFocus();
    return false;
  }
  if (Medio == 0 && T(AddrEMail).find('@') == std::string::npos) {
    Say("La direcci\xF3n de correo electr\xF3nico no es v\xE1lida.", dkInformation);
    AddrEMail->setFocus();
    return false;
  }
  if (CheckGravar_a_CRM->isVisible() && CheckGravar_a_CRM->isEnabled() && CheckGravar_a_CRM->isChecked() &&
      T(Numero).empty()) {
    // a log entry names its recipient by number
    Say("Para anotar el env\xEDo en el registro de contactos falta el " +
            StringReplace(S(LEmpresa->text()), "&", "", rfReplaceAll) + ".",
        dkInformation);
    Numero->setFocus();
    return false;
  }
  return true;
}

bool TZQ7MAILTF::SendSingle(bool Preview) {
  if (EditAdjunts->Items.empty()) DeleteComposerSpoolFiles();
  TCorrespondence c;
  c.Medio = static_cast<uint8_t>(Medio);
  c.SourceKind = static_cast<uint8_t>(SourceKind);
  c.FicheroMayusculas = FicheroMayusculas;
  c.Number = T(Numero);
  c.Company = T(Empresa);
  c.Person = T(Persona);
  c.Fax = T(Fax);
  c.EMail = T(AddrEMail);
  c.Address = T(Domicilio);
  c.Locality = T(Localidad);
  c.Country = T(NomPais);
  c.Subject = T(Asunto);
  c.Body = BodyEmpty() ? std::string() : BodyRtf();
  c.ReadReceipt = Medio == 0 && CheckConfirmarLectura->isVisible() && CheckConfirmarLectura->isChecked();
  c.TipoEnvio = RadioGEnvio->isVisible() && EnvioButtons->checkedId() == 1 ? "B" : "A";
  c.Preview = Preview;
  c.IdiomaPortada = IdiomaPortada;
  // the log names the recipient by the table he was taken from
  c.TablePrefix = Copy(ChosenTable(), 1, 5);
  c.LogToCrm = CheckGravar_a_CRM->isVisible() && CheckGravar_a_CRM->isEnabled() && CheckGravar_a_CRM->isChecked();
  const std::string spoolBase = UpperCase(ComposerSpoolBaseName());
  for (const std::string& item : EditAdjunts->Items) {
    const size_t four = item.find('\4');
    if (four == std::string::npos) continue;
    std::string rest = item.substr(four + 1);
    while (!rest.empty()) {
      const size_t next = rest.find('\4');
      const std::string entry = rest.substr(0, next);
      rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
      // the mail spool name stands for the pages written beside it, which
      // travel as their PDF named after the item
      if (UpperCase(entry.substr(0, entry.find('\2'))) == spoolBase) {
        const size_t two = entry.find('\2');
        c.NomPDF = CleanDocumentName(two == std::string::npos ? Trim(c.Subject) : entry.substr(two + 1));
        continue;
      }
      c.Attachments.push_back(entry);
    }
  }
  std::string why;
  const bool ok = SendCorrespondence(c, &why);
  if (!why.empty()) {
    // nothing left: the user hears why instead of a silent success
    Say("No se ha enviado el mensaje: " + why + ".", dkWarning);
    LastOutcome = "passed over: " + why;
    return false;
  }
  if (ok) {
    LastOutcome = "sent";
    // a produced set's sender reads the address back
    const QString address = AddrEMail->text();
    ResetComposer();
    if (SourceKind >= 2 && SourceKind <= 6) AddrEMail->setText(address);
    DeleteComposerSpoolFiles();
  }
  return ok;
}

bool TZQ7MAILTF::OpenRecipients(TZQ7Taula& Table) {
  const std::string table = ChosenTable();
  if (table.empty() || !CompanyOpen()) return false;
  Table.ServerSide = false;
  Table.SetSubdir(ZQ7GLOB->DataFolder);
  Table.SetTableName(table + Trim(ZQ7GLOB->CompanyNumber) + ".DBF");
  Table.OpenWithRetry();
  return true;
}

bool TZQ7MAILTF::ConditionValid() {
  const std::string condition = T(EditCondicion);
  if (condition.empty()) return true;
  std::string error;
  try {
    TZQ7Taula data(nullptr);
    if (!OpenRecipients(data)) return true;
    data.First();
    const bool ok = CheckCondition(data, ChosenTable(), condition, &error);
    data.Close();
    if (ok) return true;
  } catch (const std::exception& e) {
    error = e.what();
  }
  ShowMessageBox("La condici\xF3n no es correcta: " + error, dkError, dbOK, 16654, "Error");
  EditCondicion->setFocus();
  return false;
}

bool TZQ7MAILTF::SendMessage(bool Preview) {
  if (!EnvioSerie) {
    if (UpperCase(AttachmentPath(0)).find(".RTF") != std::string::npos)
      throw Exception("Merging an RTF document attached as the message (the correspondence merge) is not built");
    return SendSingle(Preview);
  }
  if (!CompanyOpen()) return false;
  if (Preview) throw Exception("The preview of a serial sending (the correspondence merge) is not built");
  const std::string table = ChosenTable();
  TZQ7Taula data(nullptr);
  if (!OpenRecipients(data)) return false;
  data.First();
  const std::string condition = T(EditCondicion);
  if (!condition.empty()) {
    std::string error;
    if (!CheckCondition(data, table, condition, &error)) {
      Say("La condici\xF3n de env\xEDo no es correcta: " + error, dkWarning);
      EditCondicion->setFocus();
      return false;
    }
  }
  if (data.Bof() && data.Eof()) {
    data.Close();
    Say("No hay destinatarios en el fichero.", dkWarning);
    EditCondicion->setFocus();
    return false;
  }
  TCorrespondence c;
  c.Medio = static_cast<uint8_t>(Medio);
  c.SourceKind = static_cast<uint8_t>(SourceKind);
  c.FicheroMayusculas = FicheroMayusculas;
  c.TablePrefix = Copy(table, 1, 5);
  c.Subject = T(Asunto);
  c.Body = BodyEmpty() ? std::string() : BodyRtf();
  c.TipoEnvio = RadioGEnvio->isVisible() && EnvioButtons->checkedId() == 1 ? "B" : "A";
  c.LogToCrm = CheckGravar_a_CRM->isVisible() && CheckGravar_a_CRM->isEnabled() && CheckGravar_a_CRM->isChecked();
  for (const std::string& item : EditAdjunts->Items) {
    const size_t four = item.find('\4');
    if (four != std::string::npos) c.Attachments.push_back(item.substr(four + 1, item.find('\4', four + 1) - four - 1));
  }
  const std::string field = ComboCampoEmail->currentIndex() > 0 ? S(ComboCampoEmail->currentText()) : std::string();
  const TSerialOutcome out = SendSerialRun(data, table, condition, field, c);
  data.Close();
  LastOutcome = SerialOutcomeText(out);
  std::fprintf(stderr, "zqwin: %s\n", StringReplace(LastOutcome, "\r", " | ", rfReplaceAll).c_str());
  Say(LastOutcome, out.PassedOver.empty() && !out.Stopped ? dkInformation : dkWarning);
  return out.Sent > 0 && !out.Stopped;
}

void TZQ7MAILTF::FocusOk() {
  if (hosted_ && Host.Ok) Host.Ok->setFocus();
  else Aceptar->setFocus();
}

void TZQ7MAILTF::AfterSent() {
  Sent = true;
  if (!hosted_) {
    accept();
    return;
  }
  const bool series = EnvioSerie, letter = Medio == 2;
  ResetComposer();
  if (Host.Sent) Host.Sent(series, !letter);
}

void TZQ7MAILTF::AceptarClick() {
  if (PreviousStep != 21 && Step != 21) {
    FocusOk();
    ActivateStep(21);
    return;
  }
  if (!ValidateMessage()) return;
  if (Medio == 0 && SecureMailModuleNeeded(SmtpServer) && SecureMailModuleCheck && !SecureMailModuleCheck()) return;
  try {
    if (IsDirectKind(SourceKind) && Medio == 0) {
      // a produced set goes at once, without the merge or a preview
      if (SendSingle(false)) {
        Sent = true;
        if (hosted_) SortirClick();
        else accept();
      }
      return;
    }
    if (SendMessage(true)) AfterSent();
  } catch (const std::exception& e) {
    Say(e.what(), dkError);
  }
}

void TZQ7MAILTF::BotoFINClick() {
  if (!BotoFIN->isEnabled()) return;
  Composing = false;
  const int was = Step;
  ActivateStep(21);
  if (was != 21) {
    FocusOk();
    return;
  }
  if (!ValidateMessage()) return;
  if (Medio == 0 && SecureMailModuleNeeded(SmtpServer) && SecureMailModuleCheck && !SecureMailModuleCheck()) return;
  try {
    if (SendMessage(false)) AfterSent();
  } catch (const std::exception& e) {
    Say(e.what(), dkError);
  }
}

void TZQ7MAILTF::BotoINIClick() {
  if (Step == 15) {
    QTextCursor c = RTFEdit->textCursor();
    if (c.hasSelection() || c.position() > 0) {
      c.clearSelection();
      c.movePosition(QTextCursor::Start);
      RTFEdit->setTextCursor(c);
      return;
    }
    if (ShowMessageBox("\xBF" "Borrar el mensaje y empezar de nuevo?", dkInformation, dbYes | dbNo, 1300,
                       Trim(Caption)) == 6) {
      ResetComposer();
      FocusNextEmpty();
    }
    return;
  }
  if (Step == 2 || Step == 13 || Step == 16 || Step == 17 || Step == 18 || Step == 20) {
    ResetComposer();
    DeleteComposerSpoolFiles();
    FocusNextEmpty();
    return;
  }
  if (Step == 21) {
    Composing = true;
    if (CanFocus(Numero)) Numero->setFocus();
    else if (CanFocus(NumGrup)) NumGrup->setFocus();
    else FocusNextEmpty();
    return;
  }
  if (auto* e = qobject_cast<QLineEdit*>(focusWidget())) {
    if (e->isUndoAvailable()) {
      while (e->isUndoAvailable()) e->undo();
    } else {
      ResetComposer();
      FocusNextEmpty();
    }
  }
}

void TZQ7MAILTF::BotoF3Click() {
  if (!BotoF3->isEnabled()) return;
  if (Step == 5 || Step == 6) {
    try {
      RecipientLookup(Step == 6);
    } catch (const std::exception& e) {
      Say(e.what(), dkError);
    }
    return;
  }
  if (Step == 9) {
    try {
      AddressPicker();
    } catch (const std::exception& e) {
      Say(e.what(), dkError);
    }
    return;
  }
  if (Step == 0) {
    if (!groups_) return;
    const std::string n = PickSendGroup(*groups_, ZQ7GLOB->UserLetter, this);
    if (!n.empty()) {
      NumGrup->setText(Q(n));
      LoadSendGroup();
      FocusNextGroupField();
    }
    return;
  }
  if (Step == 4) {
    PickConditionFieldInto();
    return;
  }
  if (Step == 13 || Step == 15 || Step == 21) {
    const QStringList files =
        Medio == 0 ? QFileDialog::getOpenFileNames(this, Q("Adjuntar"), QString(),
                                                   "RTF (*.rtf);;Todos los archivos (*)")
                   : QStringList{QFileDialog::getOpenFileName(this, Q("Adjuntar"), QString(), "RTF (*.rtf)")};
    for (const QString& f : files) {
      if (f.isEmpty()) continue;
      if (EditAdjunts->height() >= 100) {
        Say("No caben m\xE1s documentos adjuntos.", dkWarning);
        break;
      }
      // our own path stays a native one: the sender reads it as it is
      std::string name = S(QFileInfo(f).fileName());
      if (name.size() > 2 && (name[1] == '_' || name[1] == '!')) name.erase(0, 2);
      if (EditAdjunts->Items.empty() && UpperCase(ExtractFileExt(name)) == ".RTF")
        name = name.substr(0, name.size() - 4);
      AddAttachment(name, {S(f) + '\2' + name});
    }
    ActivateStep(Step);
  }
}

void TZQ7MAILTF::PickConditionFieldInto() {
  if (!PickConditionField) {
    Say("El selector de campos de la condici\xF3n no est\xE1 instalado en este programa.", dkWarning);
    return;
  }
  std::string chosen;
  try {
    TZQ7Taula data(nullptr);
    if (!OpenRecipients(data)) return;
    // The condition names the recipients' fields under the table's first five characters.
    TLlistaAliases aliases;
    aliases.AddAlias(UpperCase(Copy(ChosenTable(), 1, 5)), &data, true);
    TAval3 evaluator;
    evaluator.SetLlistaAliases(&aliases);
    chosen = PickConditionField(evaluator, T(EditCondicion), this);
    evaluator.SetLlistaAliases(nullptr);
    data.Close();
  } catch (const std::exception& e) {
    Say(e.what(), dkWarning);
    return;
  }
  const size_t dot = chosen.find('.');
  if (dot != std::string::npos) chosen.erase(0, dot + 1);
  chosen = chosen.substr(0, 100);
  if (!Trim(chosen).empty()) EditCondicion->insert(Q(chosen));
  EditCondicion->setFocus();
}

void TZQ7MAILTF::ZQ7BotoDELClick() {
  if (!ZQ7BotoDEL->isEnabled()) return;
  if (Step == 13) {
    std::vector<std::string> keep;
    for (size_t i = 0; i < EditAdjunts->Items.size(); ++i)
      if (!EditAdjunts->IsSelected(static_cast<int>(i))) keep.push_back(EditAdjunts->Items[i]);
    EditAdjunts->Items = keep;
    EditAdjunts->ItemsChanged();
    ActivateStep(Step);
    return;
  }
  ResetComposer();
  DeleteComposerSpoolFiles();
  if (CanFocus(Numero)) Numero->setFocus();
  else NumGrup->setFocus();
}

void TZQ7MAILTF::SortirClick() {
  if (Step >= 1 && Step <= 15 && Step != 5) {
    ResetComposer();
    FocusNextEmpty();
    return;
  }
  if (EnvioSerie) SaveSendGroup();
  if (hosted_) {
    if (Host.Close) Host.Close();
    return;
  }
  QDialog::reject();
}

void TZQ7MAILTF::reject() { SortirClick(); }

void TZQ7MAILTF::CorreuFaxClick() {
  if (!CorreuFax->isEnabled()) return;
  const bool hadAddressFocus = focusWidget() == Fax || focusWidget() == AddrEMail;
  // fax only from the host with the user's own outbox, which the fax service empties
  const bool fax = hosted_ && SharedSpool() && OutboxAvailable;
  SetMedium(Medio == 0 ? (fax ? 1 : 2) : Medio == 1 ? 2 : 0);
  if (hadAddressFocus) FocusFirst({Fax, AddrEMail, Numero});
  else FocusOk();
}

void TZQ7MAILTF::EnviosSerieClick() {
  if (!EnviosSerie->isEnabled() || !groups_) return;
  const int from = Step;
  SetSerialMode(!EnvioSerie);
  if (EnvioSerie) ComboFicheroChange();
  SetMedium(Medio);
  CheckGravar_a_CRM->setChecked(LogDefault());
  ActivateStep(Step);
  if (from == 0 && !EnvioSerie) Numero->setFocus();
  else if (from == 5 && EnvioSerie) NumGrup->setFocus();
  else FocusOk();
}

// ---- keys -----------------------------------------------------------------------

void TZQ7MAILTF::ShowPrinterInfo() {
  TZQ1InfoPrinter info;
  try {
    info = GetPrinterConfigInfo(PrinterConfig);
  } catch (const std::exception& e) {
    info.PrinterName = e.what();
  }
  LblNomImpressora->setText(Q(info.PrinterName));
  LblNomImpressora->setToolTip(Q(info.PrinterName));
  LblQualitat->setText(Q(info.Quality));
  LblPaper->setText(Q(info.Paper));
  LblOrientacio->setText(Q(info.Orientation));
  if (hosted_ && Host.LetterheadChanged) Host.LetterheadChanged();
}

void TZQ7MAILTF::BotoConfigurarClick() {
  if (Medio != 2 || !BotoConfigurar->isEnabled()) return;
  QApplication::processEvents();
  if (NoPrinterAvailable()) return;
  // The dialog edits the user's configuration, which takes the composer's
  // first; what it leaves there is the composer's again, even on an error.
  ZQ7GLOB->PrinterConfiguration = PrinterConfig;
  struct TBack {
    TZQ7MAILTF* Self;
    ~TBack() { Self->PrinterConfig = ZQ7GLOB->PrinterConfiguration; }
  };
  {
    TBack back{this};
    TSystemPrinter& printer = Printer();
    printer.SetPrinterIndex(FindPrinterIndex(printer, ZQ7GLOB->PrinterConfiguration.Settings.PrinterName));
    try {
      if (!ComposerPrinterSetup) throw Exception("The printer set-up dialog is not built into this program");
      ComposerPrinterSetup(printer);
    } catch (const std::exception& e) {
      Say(e.what(), dkError);
    }
  }
  ShowPrinterInfo();
}

void TZQ7MAILTF::PopupMenuPopup(const QPoint& At) {
  QMenu menu(this);
  menu.setObjectName("PopupMenu");
  const bool selection = RTFEdit->textCursor().hasSelection();
  auto item = [&](const char* Text, bool Enabled, std::function<void()> Run) {
    QAction* a = menu.addAction(Q(Text));
    a->setEnabled(Enabled);
    connect(a, &QAction::triggered, this, [Run] { Run(); });
  };
  item("Deshacer", BotoINI->isEnabled(), [this] { BotoINIClick(); });
  menu.addSeparator();
  item("Cortar", selection, [this] { RTFEdit->cut(); });
  item("Copiar", selection, [this] { RTFEdit->copy(); });
  item("Pegar", !QApplication::clipboard()->text().isEmpty(), [this] { RTFEdit->paste(); });
  item("Eliminar", selection, [this] { RTFEdit->textCursor().removeSelectedText(); });
  menu.addSeparator();
  item("Seleccionar Todo", !selection && !RTFEdit->document()->isEmpty(), [this] { RTFEdit->selectAll(); });
  menu.addSeparator();
  item("Insertar HyperLink", selection, [this] { InsertHyperlink(); });
  menu.exec(At);
}

void TZQ7MAILTF::BotoGRAFICOClick() {
  if (!BotoGRAFICO->isEnabled()) return;
  if (!body_) {
    Say("Pictures in the message body are not built into this program", dkError);
    return;
  }
  QFileDialog dialog(this, Q("Abrir imagen"), QString::fromStdString(ZQ7GLOB->LastPictureFolder),
                     Q("Mapa de Bits (*.bmp);;Formato JPEG (*.jpg);;Metafiles (*.emf)"));
  dialog.setObjectName("OpenPictureDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, true);
  dialog.setDefaultSuffix("bmp");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    RTFEdit->setFocus();
    return;
  }
  const QString file = dialog.selectedFiles().first();
  ZQ7GLOB->LastPictureFolder = QFileInfo(file).absolutePath().toStdString();
  // a picture that cannot be read leaves the body as it was
  try {
    if (!body_->InsertPicture(file.toStdString()))
      std::fprintf(stderr, "zqwin: the picture %s could not be read\n", file.toLocal8Bit().constData());
  } catch (const std::exception&) {
  }
  RTFEdit->setFocus();
  RTFEdit->viewport()->update();
}

void TZQ7MAILTF::BotoTABLAClick() {
  if (!BotoTABLA->isEnabled()) return;
  if (!body_) {
    Say("Tables in the message body are not built into this program", dkError);
    return;
  }
  RTFEdit->setFocus();
  try {
    body_->InsertTable();
  } catch (const std::exception& e) {
    Say(e.what(), dkError);
  }
  RTFEdit->setFocus();
}

void TZQ7MAILTF::InsertHyperlink() {
  if (!body_) {
    Say("Links in the message body are not built into this program", dkError);
    return;
  }
  try {
    body_->Hyperlink(S(windowTitle()));
  } catch (const std::exception& e) {
    Say(e.what(), dkError);
  }
  RTFEdit->setFocus();
}

void TZQ7MAILTF::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (!shown_) {
    shown_ = true;
    ShowPrinterInfo();
    FocusNextEmpty();
  }
}

bool TZQ7MAILTF::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn) {
    const int s = StepOf(Watched);
    if (s >= 0) {
      if (s == 21 && EnvioSerie) SaveSendGroup();
      ActivateStep(s);
    }
  } else if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (KeyDown(qobject_cast<QWidget*>(Watched), k->key(), k->modifiers())) return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

bool TZQ7MAILTF::KeyDown(QWidget* Sender, int Key, Qt::KeyboardModifiers Mods) {
  const bool shift = Mods & Qt::ShiftModifier;
  const bool plain = !(Mods & (Qt::ControlModifier | Qt::AltModifier));
  auto body = [&] { return RTFEdit->hasFocus(); };
  if ((Key == Qt::Key_PageDown || Key == Qt::Key_PageUp) && Host.SwitchPage &&
      (Mods & (Qt::ShiftModifier | Qt::AltModifier)) == 0) {
    Host.SwitchPage(Key == Qt::Key_PageDown ? 1 : -1);
    return true;
  }
  if (Key == Qt::Key_F1 && !(Mods & (Qt::ControlModifier | Qt::AltModifier))) {
    if (Host.Help) Host.Help();
    else if (DialogHelpHook) DialogHelpHook(EnvioSerie ? 16650 : 16600);
    return true;
  }
  switch (Key) {
    case Qt::Key_End:
      // Ctrl+End stays the body's own move to its end
      if (!shift && plain && BotoFIN->isEnabled() && (Step == 13 || Step == 15)) {
        BotoFINClick();
        return true;
      }
      return false;
    case Qt::Key_Home:
      if (!shift && plain && Step == 15) {
        BotoINIClick();
        return true;
      }
      return false;
    case Qt::Key_Backspace:
      if (Step == 15 && body() && RTFEdit->textCursor().position() == 0 && !RTFEdit->textCursor().hasSelection()) {
        FocusFirst({EditAdjunts, Asunto, AddrEMail, Fax, Localidad, EditCondicion});
        return true;
      }
      if (Step == 0 || (Step == 5 && T(Numero).empty())) return Step == 0;
      if (Step == 13) {
        FocusFirst({Asunto});
        return false;
      }
      if (Step == 21) {
        RTFEdit->setFocus();
        return true;
      }
      return false;
    case Qt::Key_Delete:
      if (Step == 13 && ZQ7BotoDEL->isEnabled()) {
        ZQ7BotoDELClick();
        return true;
      }
      return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Step == 0 && !T(NumGrup).empty()) {
        LoadSendGroup();
        FocusNextGroupField();
        return true;
      }
      if (Aceptar->isEnabled() && !Composing && BotoFIN->isEnabled() && Step == 21) {
        BotoFINClick();
        return true;
      }
      if (body()) return false;
      if (Step == 5 && !T(Numero).empty() && CompanyOpen()) {
        LoadRecipientByNumber();
        return true;
      }
      if (Step == 11) NomPais->setFocus();
      else if (Step == 13) RTFEdit->setFocus();
      else if (Step == 14) FocusFirst({EditAdjunts, RTFEdit});
      else if (Step == 2) FocusFirst({ComboCampoEmail, EditCondicion});
      else if (Step == 3) EditCondicion->setFocus();
      else if (Step == 4) {
        if (ConditionValid()) FocusFirst({Asunto, RTFEdit});
      }
      else if (Step == 1) FocusFirst({ComboFichero, EditCondicion});
      else if (Step == 9 || Step == 8) FocusFirst({Asunto, RTFEdit});
      else if (Step == 21) AceptarClick();
      else if (Step >= 5 && Step <= 12) focusNextChild();
      else return false;
      return true;
    case Qt::Key_F2:
      if (!shift && Step == 15 && BotoF2->isEnabled()) {
        try {
          SpellingCheck();
        } catch (const std::exception& e) {
          Say(e.what(), dkError);
        }
        return true;
      }
      return false;
    case Qt::Key_F3:
      if (!shift && BotoF3->isEnabled()) {
        BotoF3Click();
        return true;
      }
      return false;
    case Qt::Key_Escape:
      SortirClick();
      return true;
    default:
      break;
  }
  // the letter keys act only where their buttons are enabled, in steps without free text
  if (plain && !shift) {
    if (Key == Qt::Key_X && CorreuFax->isEnabled() && CorreuFax->isVisible()) {
      CorreuFaxClick();
      return true;
    }
    if (((Key == Qt::Key_S && !EnvioSerie) || (Key == Qt::Key_I && EnvioSerie)) && EnviosSerie->isEnabled() &&
        EnviosSerie->isVisible()) {
      EnviosSerieClick();
      return true;
    }
  }
  (void)Sender;
  return false;
}

// ---- the group picker -----------------------------------------------------------

TZQ7GEFF::TZQ7GEFF(TZQ7Taula& Groups, char User, QWidget* Parent) : QDialog(Parent) {
  setObjectName("ZQ7GEFF");
  setWindowTitle(Q("Buscar"));
  auto* top = new QVBoxLayout(this);
  auto* title = new QLabel(Q("Grupos de Env\xEDo"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet("color: #0075EA; font-weight: bold;");
  top->addWidget(title);
  Lista = new QTableWidget(this);
  Lista->setObjectName("Lista");
  Lista->setColumnCount(2);
  Lista->setHorizontalHeaderLabels({Q("N\xFAm."), Q("Nombre")});
  Lista->setColumnWidth(0, 54);
  Lista->setColumnWidth(1, 246);
  Lista->verticalHeader()->hide();
  Lista->verticalHeader()->setDefaultSectionSize(19);
  Lista->setSelectionBehavior(QAbstractItemView::SelectRows);
  Lista->setSelectionMode(QAbstractItemView::SingleSelection);
  Lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Lista->setStyleSheet("QTableWidget { background: #FFFFE1; } QTableWidget::item:selected { background: #0075EA; "
                       "color: #FFEAD5; } QHeaderView::section { background: #D5EAFF; }");
  for (const TSendGroup& g : ListSendGroups(Groups, User)) {
    const int r = Lista->rowCount();
    Lista->insertRow(r);
    Lista->setItem(r, 0, new QTableWidgetItem(Q(g.Number)));
    Lista->setItem(r, 1, new QTableWidgetItem(Q(g.Name)));
  }
  if (Lista->rowCount() > 0) Lista->selectRow(0);
  top->addWidget(Lista, 1);
  auto* row = new QHBoxLayout;
  Sortir = new QPushButton(Q("SAL"), this);
  Sortir->setObjectName("Sortir");
  Aceptar = new QPushButton(Q("OK"), this);
  Aceptar->setObjectName("Aceptar");
  auto* f3 = new QPushButton(Q("F3"), this);
  f3->setEnabled(false);
  auto* f1 = new QPushButton(Q("F1"), this);
  for (QPushButton* b : {Sortir, Aceptar, f3, f1}) b->setAutoDefault(false);
  row->addWidget(Sortir);
  row->addWidget(Aceptar);
  row->addStretch();
  row->addWidget(f3);
  row->addWidget(f1);
  top->addLayout(row);
  connect(Sortir, &QPushButton::clicked, this, [this] { reject(); });
  connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
  connect(Lista, &QTableWidget::cellDoubleClicked, this, [this] { AceptarClick(); });
  Lista->installEventFilter(this);
  Aceptar->installEventFilter(this);
  resize(340, 332);
  Lista->setFocus();
}

void TZQ7GEFF::AceptarClick() {
  const int r = Lista->currentRow();
  if (r < 0 || !Lista->item(r, 0)) return;
  Chosen = Trim(S(Lista->item(r, 0)->text()));
  accept();
}

bool TZQ7GEFF::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      AceptarClick();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

std::string PickSendGroup(TZQ7Taula& Groups, char User, QWidget* Parent) {
  TZQ7GEFF picker(Groups, User, Parent);
  return picker.exec() == QDialog::Accepted ? picker.Chosen : std::string();
}

bool SendBackupSetByMail(const std::string& Subject, int SourceKind, const std::vector<std::string>& Files,
                         std::string& Address) {
  TZQ7MAILTF w;
  w.Asunto->setText(Q(Subject));
  w.EditAdjunts->Items.clear();
  w.EditAdjunts->ItemsChanged();
  std::vector<std::string> files;
  for (const std::string& f : Files) files.push_back(f + '\2' + ExtractFileName(f));
  w.AddAttachment("Copia de seguridad", files);
  w.SetEMailAddress(Address);
  w.CorreuFax->hide();
  w.SetSourceKind(SourceKind);
  w.RTFEdit->setFocus();
  w.exec();
  if (w.Sent) Address = T(w.AddrEMail);
  return w.Sent;
}

void InstallComposerLinks() {
  RtfMailtoLinkHandler = [](const std::string& Address) {
    TZQ7MAILTF composer;
    composer.FillFromMailto("mailto:" + Address);
    composer.exec();
  };
}

bool ComposeListingPages(const std::string& Subject, const std::string& Base) {
  TZQ7MAILTF w;
  w.Asunto->setText(Q(Subject));
  w.AddAttachment(Subject, {Base + '\2' + Subject});
  w.SetSourceKind(1);
  w.exec();
  return w.Sent;
}
