/*
 * Prints correspondence through the listing engine: cover sheets for faxes and letters, the page
 * files of a mail run, and a single spool file. Each print function builds a run state held by
 * shared pointer, hands it to RunListing in callbacks and lets them walk it: the record callback
 * picks the next record and sets the detail's height, and the page and section callbacks paint.
 * Section heights are negative twips throughout, so subtracting one makes the room smaller. The
 * measured heights of the message listing are cached for the process, and the printer
 * configuration is changed for a run and put back afterwards.
 */
#include "correspondence/windows/ZQ7MAILIF.h"

#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/RtfHtml.h"
#include "correspondence/ZQ7MAILT.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "listing/CINFORME.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "listing/TwipsCanvas.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Metafiles.h"
#include "xbase/CB4Tables.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

// Has to be set before any rich text is laid out, or LayOutText throws. Its arguments are the
// text, the width, the height of the first page and the height of the others, the measures in
// twips.
std::function<std::unique_ptr<TMessageTextPages>(const std::string&, int, int, int)> MessageTextPagesMaker;

namespace {

// Brackets the control variables given to a listing. PrintSpoolDocument also tells controls from
// data by this first character, so a control has to start with it.
const std::string Mark = "\002";

std::string Digits(int N, int Width) { return ZeroPaddedDigits(N, Width); }

// A path that starts with a slash is taken as already native; others, the empty one included, go
// through MapPath.
std::string Native(const std::string& Path) { return !Path.empty() && Path[0] == '/' ? Path : MapPath(Path); }

bool Exists(const std::string& Path) { return ZQ1FileExists(Path, false); }

// A file that cannot be opened gives an empty string, which DrawWholePage takes as nothing to
// draw.
std::string ReadBytes(const std::string& Path) {
  std::ifstream in(Native(Path), std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "dd/mm/yy" and "hh:nn" of a "yyyymmddhhnn" text; false when it is not one.
bool StampTexts(const std::string& Stamp, std::string& Date, std::string& Time) {
  // "202403151430" gives "15/03/24" and "14:30". Characters after the twelfth are ignored, and
  // digits are checked but not ranges, so month 13 would pass. On false both outputs keep what
  // they held.
  if (Stamp.size() < 12) return false;
  for (size_t i = 0; i < 12; ++i)
    if (Stamp[i] < '0' || Stamp[i] > '9') return false;
  Date = Stamp.substr(6, 2) + "/" + Stamp.substr(4, 2) + "/" + Stamp.substr(2, 2);
  Time = Stamp.substr(8, 2) + ":" + Stamp.substr(10, 2);
  return true;
}

// The twelve-digit text that StampTexts reads back; seconds are dropped, not rounded.
std::string StampOf(TDateTime When) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(When, y, m, d);
  DecodeTime(When, h, n, s, ms);
  return Digits(y, 4) + Digits(m, 2) + Digits(d, 2) + Digits(h, 2) + Digits(n, 2);
}

// The sign goes because the engine's heights are negative: -567 twips becomes 10 mm.
int WholeMillimetres(int Twips) { return static_cast<int>(std::lround(std::fabs(TwipsToMillimetres(Twips)))); }

// Defines a variable the listing's formulas can read by name. The returned pointer lets a callback
// change Valor while the run goes on; nothing here deletes it.
TIdenVariable* MemVariable(TInforme& Report, const std::string& Name, const TValor& Value) {
  TAval3* ev = Report.Evaluator();
  if (!ev) throw Exception("The listing has no evaluator for its variable " + Name);
  auto* v = new TIdenVariable(ev);
  v->Valor = Value;
  ev->AddMemVariable(Name, v);
  return v;
}

// An index outside the report, or a section that is not there, counts as height 0, so sums of
// heights need no checks of their own.
int SectionHeight(TInforme& Report, int Index) {
  TPlanaDisseny* s = Index >= 0 && Index < Report.SectionCount() ? Report.Section(Index) : nullptr;
  return s ? s->THeight() : 0;
}

// Moves the height alone and keeps left, top and width. Height is expected negative, and an index
// outside the report is ignored.
void SetSectionHeight(TInforme& Report, int Index, int Height) {
  if (TPlanaDisseny* s = Index >= 0 && Index < Report.SectionCount() ? Report.Section(Index) : nullptr)
    s->SetTwipsBounds(s->TLeft(), s->TTop(), s->TWidth(), Height);
}

// The room of an empty page for the detail (twips, negative as the engine
// keeps heights): the frame less the page header and footer.
int DetailRoom(TInforme& Report) {
  // With a frame of -15000, a header of -1000 and a footer of -500 the room is -13500: taking away
  // negative heights brings it nearer to zero.
  int room = Report.FrameHeight();
  if (Report.CapiPeuPlana()) room -= SectionHeight(Report, Report.CapPlana) + SectionHeight(Report, Report.PeuPlana);
  return room;
}

// The device point of a section's twips position.
void DevicePoint(TCanvas& Canvas, int X, int Y, double& Left, double& Top) {
  // The one-twip rectangle serves to reuse the engine's own conversion; its top left corner is the
  // point wanted.
  const TRect r = TwipsRectToDevice(X, Y, 1, -1, CanvasPixelsPerInchX(Canvas), CanvasPixelsPerInchY(Canvas));
  Left = r.Left;
  Top = r.Top;
}

// A page image stretched over the whole sheet (the canvas starts at the
// printable area of paper).
void DrawWholePage(TCanvas& Canvas, const std::string& Bytes) {
  QPainter* p = Canvas.Painter();
  if (!p || Bytes.empty()) return;
  QPaintDevice* device = p->device();
  QRectF target(0, 0, device->width(), device->height());
  if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) {
    const QPageLayout layout = paged->pageLayout();
    const int dpi = device->logicalDpiX();
    const QRect full = layout.fullRectPixels(dpi), paint = layout.paintRectPixels(dpi);
    // The painter's origin is the corner of the printable area, so the sheet starts at negative
    // coordinates: margins of 50 and 40 pixels put the image at -50, -40 with the full paper size.
    // Drawing from 0, 0 would shift the page by the margins.
    target = QRectF(full.left() - paint.left(), full.top() - paint.top(), full.width(), full.height());
  }
  try {
    DrawMetafile(*p, target, Bytes);
  } catch (...) {
    // a damaged page prints empty
  }
}

std::unique_ptr<TMessageTextPages> LayOutText(const std::string& Rtf, int First, int Other) {
  if (!MessageTextPagesMaker)
    throw Exception("Laying out a message text in pages (the rich-text pages) is not built into this program");
  return MessageTextPagesMaker(Rtf, MessageTextWidthTwips(), First, Other);
}

// Filled once by SpoolReportHeights. The flag is kept apart because zero heights are also a valid
// result.
TSpoolReportHeights heights;
bool heightsRead = false;

// Measures a letterhead stored compressed in a company settings field by loading it into the
// section above the detail. That overwrites the section in Report, so the caller has to measure
// the heading first and use a report it will not print. No company data, no such field, an empty
// blob or an error all give 0.
int LetterheadHeight(const char* FieldName, TInforme& Report) {
  try {
    TDataSet* company = ZQ7GLOB->CompanySettings;
    if (!company || !company->Active()) return 0;
    TField* field = company->FindField(FieldName);
    if (!field) return 0;
    std::string blob;
    {
      TZQ1BlobStream in(field, bmRead);
      char buf[8192];
      for (int64_t n; (n = in.Read(buf, sizeof buf)) > 0;) blob.append(buf, static_cast<size_t>(n));
    }
    if (blob.empty()) return 0;
    TStringStream section(DecompressBlob(blob));
    section.SetPosition(0);
    TPlanaDisseny* before = Report.Section(Report.Detall - 1);
    if (!before) return 0;
    ReadSectionStream(before, section);
    return WholeMillimetres(before->THeight());
  } catch (...) {
    return 0;
  }
}

}  // namespace

int MessageTextWidthTwips() { return CourierLineWidth() * 15; }

const TSpoolReportHeights& SpoolReportHeights() {
  if (heightsRead) return heights;
  // Set before the attempt, so a listing that fails to load is not tried again at each call; the
  // heights not reached by then keep their defaults.
  heightsRead = true;
  try {
    TInforme3 runner(nullptr);
    LoadListingByName(runner, "ZQ7MAILI");
    TInforme& r = runner.GetReport();
    heights.FirstHeader = heights.Header = WholeMillimetres(SectionHeight(r, r.CapPlana));
    heights.Footer = WholeMillimetres(SectionHeight(r, r.PeuPlana));
    // Has to come before the letterheads are measured, since LetterheadHeight replaces the content
    // of this same section.
    heights.Heading = WholeMillimetres(SectionHeight(r, r.Detall - 1));
    heights.FaxLetterhead = ZQ7GLOB->OwnSpoolFolder ? LetterheadHeight("I_CPFAX", r) : 0;
    heights.LetterLetterhead = LetterheadHeight("I_CPCARTA", r);
  } catch (...) {
    // without the listing the pages are the whole sheet
  }
  return heights;
}

// Call it when the listing or a letterhead has changed, or the old measures stay in use.
// References handed out earlier point at the same object and show the defaults until
// SpoolReportHeights runs again.
void ForgetSpoolReportHeights() {
  heights = {};
  heightsRead = false;
}

// ---------------------------------------------------------------------------
// Cover sheets

namespace {

// State shared by the callbacks of one cover run. Pages stays null until the first page starts;
// Page is the record the listing is on.
struct TCoverRun {
  std::string Rtf;
  int Kind = PageKindFax;
  std::unique_ptr<TMessageTextPages> Pages;
  int Page = 0;  // the text page of the record; -1 once drawn to the end
  int PrintPages = 0;
};

// Lays the text out once the page's room is known (the first page start):
// a text page is never taller than the detail's room.
void LayOutCover(TCoverRun& Run, TInforme& Report) {
  if (Run.Pages) return;
  const TSpoolReportHeights& h = SpoolReportHeights();
  // The sign turns here: the layout wants positive heights. A room of -13500 gives 13460, the 40
  // twips being slack so that a text page fits inside the detail.
  const int roomOther = -DetailRoom(Report) - 40;
  int roomFirst = roomOther;
  // The report header stands on the first page and its height is negative, so adding it shrinks
  // the room: 13460 with a header of -2000 leaves 11460.
  if (Report.CapiPeuInforme()) roomFirst += SectionHeight(Report, Report.CapInforme);
  // The smaller of the message's own page height and the room is taken. The floor of 567 twips
  // keeps the room positive when the headers take up nearly the whole frame.
  const int first = std::min(MessagePageHeightTwips(Run.Kind, true, h), std::max(roomFirst, 567));
  const int other = std::min(MessagePageHeightTwips(Run.Kind, false, h), std::max(roomOther, 567));
  Run.Pages = LayOutText(Run.Rtf, first, other);
}

// Each record is one text page; the detail takes the page's room, the last
// one leaves room for the report's footer.
void CoverDetailHeight(TCoverRun& Run, TInforme& Report) {
  if (!Run.Pages || Run.Page < 0) return;
  int room = DetailRoom(Report);
  if (Run.Page == 0 && Report.CapiPeuInforme()) room -= SectionHeight(Report, Report.CapInforme);
  // Gives back the report footer's height and 40 twips: a room of -11500 with a footer of -800
  // becomes -10660. The min with -room stops the sum at zero, so the height cannot turn positive.
  if (Run.Page + 1 >= Run.Pages->PageCount()) room += std::min(-room, 40 - SectionHeight(Report, Report.PeuInforme));
  // Keeps the detail at least 20 twips tall, whatever the headers and footers have used.
  SetSectionHeight(Report, Report.Detall, std::min(room, -20));
}

// A function and not a variable, because the text is laid out after the identifiers are defined:
// each evaluation reads the count as it then stands, 1 text page before the layout. It holds a
// reference, so the run state must outlive the evaluator's use of it.
class TNumHojasFunc : public TIdenFuncio {
 public:
  TNumHojasFunc(TComponent* Owner, TCoverRun& Run) : TIdenFuncio(Owner), run_(Run) { MinParams = MaxParams = 0; }
  TValor GetValue() override {
    // the text's pages and the print pages the fax carries
    const int text = run_.Pages ? run_.Pages->PageCount() : 1;
    return TValor(text + run_.PrintPages);
  }

 private:
  TCoverRun& run_;
};

// Counts .001, .002 and so on up to the first gap: with .001, .002 and .004 present the result is
// 2. The three-digit names set the limit of 999.
int CountPrintPages() {
  const std::string base = MailSpoolBaseName();
  int n = 0;
  while (n < 999 && Exists(base + "." + Digits(n + 1, 3))) ++n;
  return n;
}

}  // namespace

uint16_t RunCoverSheet(const tZQ7EnvDadesSpooler& M, uint8_t Destination) {
  const bool letter = M.Medio == 2;
  std::string date, time;
  StampTexts(StampOf(M.FechaHora), date, time);
  // The preparing callback reads these by position (1 company, 2 person, 4 reference, 6 subject, 7
  // and 8 date and time, 9 to 11 address, 12 language), so a new value belongs at the end.
  const std::vector<std::string> vars = {letter ? "C" : "F", M.Empresa,   M.Persona, M.Fax, M.Referencia,
                                         M.Texto,            M.Asunto,    date,      time,  M.Domicilio,
                                         M.Localidad,        M.Pais,      IntToStr(M.IdiomaPortada)};
  auto run = std::make_shared<TCoverRun>();
  run->Rtf = M.Texto;
  run->Kind = letter ? PageKindLetter : PageKindFax;
  run->PrintPages = letter ? 0 : CountPrintPages();
  // the fax's letterhead is asked of the user's printer for this run only
  const TZQ1ConfiguracioImpressora kept = ZQ7GLOB->PrinterConfiguration;
  if (!letter) ZQ7GLOB->PrinterConfiguration.Settings.Letterhead = true;
  // A destructor does the restoring, so the user's configuration comes back also when the listing
  // throws.
  struct TRestore {
    TZQ1ConfiguracioImpressora kept;
    ~TRestore() { ZQ7GLOB->PrinterConfiguration = kept; }
  } restore{kept};
  // the values reach the listing as its memory variables (the request's
  // variables are name and formula pairs, which a company name is not)
  return RunListing(
      false, Destination, letter ? "ZQ7CARCS" : "ZQ7FAXCS", 0, {0}, {"MENSAJE"}, {},
      [run, vars, letter](ListingJob& Job) {
        TInforme& r = Job.Runner->GetReport();
        const int language = ValInt(vars[12]);
        // The message counts languages from 1 and the listing from 0, so 3 becomes 2; 0 leaves the
        // listing's language alone.
        if (language != 0) Job.Runner->SetIdioma(language - 1);
        // Nothing here fills it later: the text is painted over the detail by OnSectionPrinted,
        // not printed through this variable.
        MemVariable(r, "TXTLINEA", TValor(std::string()));
        MemVariable(r, "C_FECHA", TValor(vars[7]));
        MemVariable(r, "C_HORA", TValor(vars[8]));
        MemVariable(r, "C_USUARIO", TValor(ZQ7GLOB->UserName));
        MemVariable(r, "C_REF", TValor(vars[4]));
        MemVariable(r, "C_EMPRESA", TValor(vars[1]));
        MemVariable(r, "C_PERSONA", TValor(vars[2]));
        MemVariable(r, "C_ASUNTO", TValor(vars[6]));
        if (letter) {
          MemVariable(r, "C_DOMICILIO", TValor(vars[9]));
          MemVariable(r, "C_LOCALIDAD", TValor(vars[10]));
          MemVariable(r, "C_NOM_PAIS", TValor(vars[11]));
        } else {
          r.Evaluator()->AddIdentifier("C_NUMHOJAS", new TNumHojasFunc(r.Evaluator(), *run));
        }
        r.OnPageStart = [run](TInforme& Report, TCanvas*, int) {
          // The layout must come first, as CoverDetailHeight does nothing while there are no
          // pages.
          LayOutCover(*run, Report);
          CoverDetailHeight(*run, Report);
        };
        r.OnSectionPrinted = [run](TInforme& Report, int Index, TCanvas* Canvas, int X, int Y) {
          // Pages run without a canvas, other sections and a text already drawn to its end are
          // passed over.
          if (Index != Report.Detall || !Canvas || !run->Pages || run->Page < 0) return;
          try {
            double left = 0, top = 0;
            DevicePoint(*Canvas, X, Y, left, top);
            if (QPainter* p = Canvas->Painter())
              run->Pages->PaintPage(*p, run->Page, left, top, CanvasPixelsPerInchX(*Canvas),
                                    CanvasPixelsPerInchY(*Canvas));
          } catch (...) {
            // a text that cannot be drawn leaves the section empty
          }
        };
        return false;
      },
      {},
      [run](ListingJob& Job, TOperacioNext Mode) {
        TInforme& r = Job.Runner->GetReport();
        // Starting again goes back to the first text page and keeps the layout, so a second pass
        // over the records does not lay the text out again.
        if (Mode == toFirst) {
          run->Page = 0;
        } else if (Mode == toNext) {
          // True tells the listing there are no more records. A text of three pages goes 0, 1, 2
          // and then -1; with no layout the run ends after its first record.
          if (run->Page < 0 || !run->Pages || run->Page + 1 >= run->Pages->PageCount()) {
            run->Page = -1;
            return true;
          }
          ++run->Page;
        }
        // The height belongs to the record just chosen, so it is set before the listing prints it;
        // the last text page needs a shorter detail than the others.
        CoverDetailHeight(*run, r);
        return run->Page < 0;
      });
}

// Prints to the e-mail pages destination and turns the failure code into an exception, so the
// caller need not look at a result.
void PrintCoverSheet(const tZQ7EnvDadesSpooler& Message) {
  const uint16_t r = RunCoverSheet(Message, ldEmailPages);
  if (r == ListingRunFailed) throw Exception("No se ha podido imprimir la portada del mensaje");
}

// ---------------------------------------------------------------------------
// Page copies

bool PrintMailCopies(uint8_t Destination, int Count) {
  // The copy is put back on every way out, and the print dialog flag is cleared with it so that
  // Ctrl held for this run does not carry over to the next one.
  const TZQ1ConfiguracioImpressora kept = ZQ7GLOB->PrinterConfiguration;
  struct TRestore {
    TZQ1ConfiguracioImpressora kept;
    ~TRestore() {
      ZQ7GLOB->PrinterConfiguration = kept;
      AskPrintDialog = false;
    }
  } restore{kept};
  // Ctrl held asks for the print dialog
  if (!AskPrintDialog && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) AskPrintDialog = true;
  std::string title = Mark + "PREVIEWTITULO: " + CaptionTextOr(1314, "Carta");
  // A Count of 3 puts 3 in place of %d; zero or less leaves the title without a number and the
  // multiple sending control empty.
  if (Count > 0) title += StringReplace(CaptionTextOr(1319, " (%d env\xED" "os)"), "%d", IntToStr(Count), rfReplaceAll);
  title += Mark;
  const std::vector<std::string> vars = {Mark + "PREVIEWSINEXPORTNIEMAIL" + Mark, title,
                                         Count > 0 ? Mark + "PREVIEWENVIOMULTIPLE" + Mark : std::string(),
                                         Mark + "PREVIEWSINMODIF" + Mark, Mark + "NO_PAUTADO" + Mark};
  struct TCopies {
    int Page = 1;
    bool Letterhead = true;
  };
  auto state = std::make_shared<TCopies>();
  const std::string base = MailSpoolBaseName();
  // Page 1 is base.C01 in the first series and base.001 in the second. The shared state is read at
  // the moment of the call, so it names the file of the current record.
  auto current = [state, base] {
    return state->Letterhead ? base + ".C" + Digits(state->Page, 2) : base + "." + Digits(state->Page, 3);
  };
  std::vector<std::string> controls;
  // Empty entries are the controls that do not apply to this run, and they are left out.
  for (const std::string& v : vars)
    if (!v.empty()) controls.push_back(v);
  const uint16_t r = RunListing(
      false, Destination, "ZQ7MAILC", 1326, {0}, {"MENSAJE"}, controls,
      [state, current](ListingJob& Job) {
        TInforme& rep = Job.Runner->GetReport();
        rep.ShowProgressWindow = false;
        rep.OnPageStart = [current](TInforme&, TCanvas* Canvas, int) {
          if (Canvas) DrawWholePage(*Canvas, ReadBytes(current()));
        };
        return false;
      },
      {},
      [state, base](ListingJob& Job, TOperacioNext Mode) {
        if (Mode == toNext) ++state->Page;
        if (Mode == toFirst) {
          state->Page = std::max(1, Job.Runner->GetReport().FirstPage);
          state->Letterhead = true;
        }
        // Two series print one after the other. With .C01, .001 and .002 on disk, page 2 finds no
        // .C02, so the state turns to the second series at page 1 and the run prints three pages,
        // ending when .003 is missing.
        if (state->Letterhead) {
          if (Exists(base + ".C" + Digits(state->Page, 2))) return false;
          state->Letterhead = false;
          state->Page = 1;
        }
        return !Exists(base + "." + Digits(state->Page, 3));
      });
  if (r == ListingRunFailed) return false;
  // On screen true is kept for result 5; for other destinations any run that did not fail is a
  // success.
  return Destination == ldScreen ? r == 5 : true;
}

// ---------------------------------------------------------------------------
// One spool file

namespace {

// Data is the file offset just past the section's five-byte header and Size counts the bytes from
// there, header excluded.
struct TSpoolSection {
  uint8_t Kind = 0;
  int64_t Data = 0, Size = 0;
};

// The sections of a spool file; false without the signature.
bool ReadSpoolSections(std::ifstream& In, std::vector<TSpoolSection>& Sections) {
  In.seekg(0, std::ios::end);
  const int64_t size = In.tellg();
  In.seekg(0);
  char signature[11] = {};
  if (!In.read(signature, 11)) return false;
  const std::string sig(signature, 11);
  if (sig != SpoolSignature && sig != OldSpoolSignature) return false;
  int64_t next = 11;
  // Each section starts with a four-byte link to the next header, as a file offset, and a kind
  // byte. The first header is at 11, its data at 16, and a link of 116 makes the size 100.
  while (next + 5 <= size) {
    In.seekg(next);
    unsigned char h[5];
    if (!In.read(reinterpret_cast<char*>(h), 5)) break;
    // The link is little-endian. The top byte is made unsigned before the shift so that it does
    // not run into the sign bit of an int.
    const int32_t link = static_cast<int32_t>(h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint32_t>(h[3]) << 24));
    TSpoolSection s;
    s.Kind = h[4];
    s.Data = next + 5;
    // a chain that runs backwards or past the end stops here
    const bool last = link == 0 || link <= s.Data || link > size;
    s.Size = (last ? size : link) - s.Data;
    Sections.push_back(s);
    if (last) break;
    next = link;
  }
  return true;
}

std::string SectionBytes(std::ifstream& In, const TSpoolSection& S, int64_t Max = -1) {
  const int64_t n = Max >= 0 ? std::min(Max, S.Size) : S.Size;
  std::string out(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
  // The stream is shared by all reads of the run, and one that reached the end leaves its fail
  // state set, which would make the seek fail.
  In.clear();
  In.seekg(S.Data);
  In.read(out.data(), static_cast<std::streamsize>(out.size()));
  // A file shorter than expected gives the bytes that were there, not a tail of zeros.
  out.resize(static_cast<size_t>(In.gcount()));
  return out;
}

enum TRecordKind { rkLine, rkPage, rkBodyPage };
// Kind says which field counts: Line for rkLine, Section (an index into the run's Sections) for
// rkPage, BodyPage for rkBodyPage.
struct TSpoolRecord {
  TRecordKind Kind = rkLine;
  std::string Line;
  int Section = 0, BodyPage = 0;
};

// State shared by the callbacks of one spool run. At equal to Records.size() means the end, where
// Current gives null. The variable pointers are set while the listing is prepared and are used by
// the later callbacks.
struct TSpoolRun {
  TSpoolPrintRequest Request;
  std::string File, LocalCopy;
  std::vector<TSpoolSection> Sections;
  std::vector<TSpoolRecord> Records;
  size_t At = 0;
  std::string BodyRtf;
  std::unique_ptr<TMessageTextPages> Body;
  // An e-mail's first page-file section after the first: its letterhead
  // document, printed once below the message as its signature.
  int SignatureSection = -1;
  std::unique_ptr<TMessageTextPages> Signature;
  bool SignaturePending = false;
  int LineHeight = 0;
  int Page = 0;
  TIdenVariable *TextoLinea = nullptr, *Seccion = nullptr, *InfoEnviado = nullptr, *ImprimirFirma = nullptr;
  const TSpoolRecord* Current() const { return At < Records.size() ? &Records[At] : nullptr; }
};

// Lines of at most 80 characters; the cutter keeps only 10,000 characters
// after each cut, so it is handed the text a window at a time: nothing of a
// longer text (nor the attachment lines after it) is lost.
void AddLines(const std::string& Text, std::vector<TSpoolRecord>& Records) {
  for (size_t at = 0; at < Text.size();) {
    std::string window = Text.substr(at, 5000);
    const size_t before = window.size();
    std::string line;
    TakeTextLine(window, false, line);
    // Advances by what the cutter took: a window shrunk from 5000 to 4920 characters moves the
    // position by 80, and the next window starts right after this line.
    at += before - window.size();
    if (!line.empty() && line[0] == '\n') line.erase(0, 1);
    TSpoolRecord r;
    r.Line = line;
    Records.push_back(r);
  }
}

// The records of the run: text lines, body pages and page images, in the
// order the message prints.
void BuildRecords(TSpoolRun& Run, std::ifstream& In) {
  const bool email = Run.Request.Medium == 0;
  const auto& S = Run.Sections;
  std::string attachments;
  const std::string pattern = CaptionTextOr(1368, "Fichero adjunto : %s");
  // The names are gathered before any record is made, because they print straight after the
  // message text although their sections come later in the file.
  for (const TSpoolSection& s : S)
    if (s.Kind == SpoolAttachment && s.Size > 0) {
      std::string name = SectionBytes(In, s, 1000);
      // The name ends at the first zero byte; what follows it in the section is not text for the
      // list.
      name = name.substr(0, name.find('\0'));
      attachments += "\r" + StringReplace(pattern, "%s", name, rfReplaceAll);
    }
  if (!attachments.empty()) attachments += "\r";
  // Only e-mails list their attachments, so for the other media the list counts as done from the
  // start.
  bool attachmentsDone = attachments.empty() || !email;
  if (email)
    for (size_t i = 0; i < S.size(); ++i)
      if (S[i].Kind == SpoolPageDocument) {
        // A page document in first place stands where the message would be, so it is no signature;
        // the search stops there and does not take a later one.
        if (i > 0) Run.SignatureSection = static_cast<int>(i);
        break;
      }
  size_t from = 0;
  if (!email) {
    // In a fax or letter the first section is skipped unless it is itself a page. The test needs
    // the page kinds to have consecutive values between these two constants.
    from = S.empty() || (S[0].Kind >= SpoolPageDocument && S[0].Kind <= SpoolPrintPageNotInPdf) ? 0 : 1;
  } else if (!S.empty() && S[0].Kind == SpoolPlainText) {
    std::string text = SectionBytes(In, S[0], 32000) + "\r";
    // Carriage returns alone separate the lines from here on, so a CR LF pair does not yield two
    // breaks. The text is read up to 32000 bytes.
    text = StringReplace(text, "\n", "", rfReplaceAll);
    if (!attachmentsDone) text = Trim(text) + "\r" + attachments;
    attachmentsDone = true;
    AddLines(text, Run.Records);
    from = 1;
  } else if (!S.empty() && S[0].Kind == SpoolRtfText) {
    Run.BodyRtf = SectionBytes(In, S[0]);
    const TSpoolReportHeights& h = SpoolReportHeights();
    Run.Body = LayOutText(Run.BodyRtf, MessagePageHeightTwips(PageKindText, true, h),
                          MessagePageHeightTwips(PageKindText, false, h));
    // One record for each laid-out page; the painting happens later, when the listing reaches the
    // record.
    for (int p = 0; p < Run.Body->PageCount(); ++p) {
      TSpoolRecord r;
      r.Kind = rkBodyPage;
      r.BodyPage = p;
      Run.Records.push_back(r);
    }
    if (!attachmentsDone) AddLines(attachments, Run.Records);
    attachmentsDone = true;
    from = 1;
  } else if (!S.empty() && (S[0].Kind == SpoolHtmlPage || S[0].Kind == SpoolPageDocument)) {
    from = 1;
  }
  for (size_t i = from; i < S.size(); ++i) {
    const uint8_t k = S[i].Kind;
    // an e-mail's letterhead document and an HTML page are no page images
    if (k == SpoolPdfName || k == SpoolHtmlPage || (email && k == SpoolPageDocument)) continue;
    if (k == SpoolAttachment) {
      // Reached with the list still pending when the e-mail starts with neither plain nor rich
      // text: the whole list goes in at the first attachment, and the flag keeps later ones from
      // repeating it.
      if (!attachmentsDone) AddLines(attachments, Run.Records);
      attachmentsDone = true;
      continue;
    }
    if (k == SpoolPageDocument || k == SpoolPrintPage || k == SpoolPrintPageNotInPdf) {
      TSpoolRecord r;
      r.Kind = rkPage;
      // The index is stored and not the bytes, so a page image is read from the file when its page
      // starts.
      r.Section = static_cast<int>(i);
      Run.Records.push_back(r);
    }
  }
}

// The detail of the current record: one text line, or the whole room of a
// page for a page image or a body page.
void SpoolDetailHeight(TSpoolRun& Run, TInforme& Report) {
  const TSpoolRecord* r = Run.Current();
  if (!r) return;
  if (r->Kind == rkLine) {
    SetSectionHeight(Report, Report.Detall, Run.LineHeight);
    return;
  }
  // Without a frame height there is no room to work out, and the detail keeps the height it has.
  if (Report.FrameHeight() == 0) return;
  int room = DetailRoom(Report);
  // the heading stands above the message on the first page only
  if (Run.Page <= 1 && Report.NumeroGrups > 0) room -= SectionHeight(Report, Report.Detall - 1);
  // the body's last page takes only its text's height: the signature follows it
  if (r->Kind == rkBodyPage && Run.Body && r->BodyPage + 1 == Run.Body->PageCount())
    room = std::max(room, -(Run.Body->PageHeightTwips(r->BodyPage) + 20));
  SetSectionHeight(Report, Report.Detall, std::min(room, -20));
}

// Brings the listing in step with the current record: its variables first, then the detail's
// height. Past the last record the line is empty and the section 0.
void ApplyRecord(TSpoolRun& Run, TInforme& Report) {
  const TSpoolRecord* r = Run.Current();
  if (Run.TextoLinea) Run.TextoLinea->Valor = TValor(r && r->Kind == rkLine ? r->Line : std::string());
  if (Run.Seccion) Run.Seccion->Valor = TValor(r ? (r->Kind == rkPage ? r->Section : 0) : 0);
  SpoolDetailHeight(Run, Report);
}

// The signature is laid out at the message's width; the section after the
// detail takes its height. Only a layout with a group has that section.
void PrepareSignature(TSpoolRun& Run, std::ifstream& In, TInforme& Report) {
  // ImprimirFirma must exist before this is called, since it is set further down without a test.
  if (Run.SignatureSection < 0 || Report.NumeroGrups <= 0) return;
  const std::string rtf = SectionBytes(In, Run.Sections[static_cast<size_t>(Run.SignatureSection)]);
  // an empty letterhead document is no signature
  if (Trim(rtf).empty()) return;
  Run.Signature = LayOutText(rtf, 16838, 16838);
  Run.ImprimirFirma->Valor = TValor(true);
  Run.SignaturePending = true;
  // The section must have some height to be printed at, so a text that measures 0 still gets one
  // twip.
  SetSectionHeight(Report, Report.Detall + 1, -std::max(Run.Signature->TextHeightTwips(), 1));
}

// The signature's first page at the section's place, once. Pages outside the
// printed range run without a canvas and paint nothing.
void PrintSignature(TSpoolRun& Run, TCanvas* Canvas, int X, int Y) {
  if (!Canvas || !Run.Signature || !Run.SignaturePending) return;
  try {
    double left = 0, top = 0;
    DevicePoint(*Canvas, X, Y, left, top);
    if (QPainter* p = Canvas->Painter())
      Run.Signature->PaintPage(*p, 0, left, top, CanvasPixelsPerInchX(*Canvas), CanvasPixelsPerInchY(*Canvas));
  } catch (...) {
    // a damaged signature prints nothing
  }
  // Cleared also when the painting failed, so the signature is tried once and the listing's
  // variable stops asking for it.
  Run.SignaturePending = false;
  Run.ImprimirFirma->Valor = TValor(false);
}

// Where a text line printed, as fractions of the page, for whoever asked.
void NoteLine(TSpoolRun& Run, TInforme& Report, TCanvas& Canvas, int X, int Y, const std::string& Line) {
  if (!Run.Request.PrintedLines) return;
  QPainter* p = Canvas.Painter();
  TPlanaDisseny* detail = Report.Section(Report.Detall);
  if (!p || !p->device() || !detail) return;
  const TRect r = TwipsRectToDevice(X, Y, detail->TWidth(), detail->THeight(), CanvasPixelsPerInchX(Canvas),
                                    CanvasPixelsPerInchY(Canvas));
  const double w = p->device()->width(), h = p->device()->height();
  if (w <= 0 || h <= 0) return;
  // A line starting at pixel 200 of a device 2000 wide is noted as 0.1, so the places hold at any
  // resolution. The order is left, top, right, bottom.
  Run.Request.PrintedLines->push_back({Run.Page, Line, r.Left / w, r.Top / h, r.Right / w, r.Bottom / h});
}

}  // namespace

uint16_t PrintSpoolDocument(const TSpoolPrintRequest& Q) {
  if (Q.Destination == ldPrinter) AskPrintDialog = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  std::string title = Q.Title;
  if (Q.Count > 0) title += StringReplace(CaptionTextOr(1319, " (%d env\xED" "os)"), "%d", IntToStr(Q.Count), rfReplaceAll);
  if (!title.empty()) title = Mark + "PREVIEWTITULO:" + title + Mark;
  const std::string word = Q.Medium == 0 ? "EMAIL" : Q.Medium == 1 ? "FAX" : "IMPRES";
  // One message by e-mail gives "1EMAIL" and several give "NEMAIL". A single printed letter,
  // "1IMPRES", gets no finish button even when one is asked for.
  std::string finish = (Q.Count > 0 ? "N" : "1") + word;
  finish = !Q.WithFinishButton || finish == "1IMPRES" ? std::string() : Mark + "PREVIEWBOTONFIN:" + finish + Mark;
  const std::string exportText =
      Q.Destination == ldExportFile ? Mark + "FICHERO_A_EXPORTAR" + Mark + MailSpoolBaseName() + ".PW" : "-";
  const std::vector<std::string> vars = {Q.SpoolFile,
                                         Q.SenderName,
                                         Q.Subject,
                                         Q.SenderCompany,
                                         Q.Company,
                                         Q.Person,
                                         Q.SentAt,
                                         Q.Address,
                                         word.substr(0, 1),
                                         exportText,
                                         Mark + "PREVIEWSINCONFIG" + Mark,
                                         Mark + "PREVIEWSINEXPORTNIEMAIL" + Mark,
                                         Mark + "NO_PAUTADO" + Mark,
                                         Mark + "NO_HINTAPREVIEW" + Mark,
                                         title,
                                         finish};
  auto run = std::make_shared<TSpoolRun>();
  run->Request = Q;
  // the file is read before the run: one that cannot be read stops it here
  const bool local = !Q.SpoolFile.empty() && Q.SpoolFile[0] == '*';
  std::string file = StringReplace(Q.SpoolFile, "*", "", rfReplaceAll);
  if (ClientServerMode && !local) {
    const std::string copy = ZQ1GetTempFileName(TempFolder(), false);
    if (copy.empty() || !ZQ1CopyFile(file, true, copy, false))
      throw Exception("No se puede leer el fichero del mensaje " + file);
    run->LocalCopy = file = copy;
  }
  run->File = file;
  // Deletes the temporary copy also when the run throws. It is declared before the stream, so this
  // function lets go of the stream first, which matters on Windows, where an open file may refuse
  // deletion.
  struct TDropCopy {
    std::shared_ptr<TSpoolRun> run;
    ~TDropCopy() {
      if (!run->LocalCopy.empty()) ZQ1DeleteFile(run->LocalCopy, false);
    }
  } dropCopy{run};
  auto in = std::make_shared<std::ifstream>(Native(file), std::ios::binary);
  if (!*in || !ReadSpoolSections(*in, run->Sections))
    throw Exception("No se puede leer el fichero del mensaje " + file);
  BuildRecords(*run, *in);
  // only the control variables go to the run: the data reach it as memory variables
  std::vector<std::string> controls;
  for (const std::string& v : vars)
    if (!v.empty() && v[0] == Mark[0]) controls.push_back(v);
  const uint16_t r = RunListing(
      false, Q.Destination, "ZQ7MAILI", 1326, {0}, {"MENSAJE"}, controls,
      [run, in](ListingJob& Job) {
        TInforme& rep = Job.Runner->GetReport();
        const TSpoolPrintRequest& q = run->Request;
        std::string date, time;
        const std::string stamp = Trim(q.SentAt).empty() ? StampOf(Now()) : q.SentAt;
        const bool dated = StampTexts(stamp, date, time);
        // Made before PrepareSignature, which sets it to true when the e-mail has a signature to
        // print.
        run->ImprimirFirma = MemVariable(rep, "IMPRIMIR_FIRMA", TValor(false));
        PrepareSignature(*run, *in, rep);
        run->Seccion = MemVariable(rep, "SECCION_SPOOLER", TValor(0));
        run->TextoLinea = MemVariable(rep, "TEXTOLINEA", TValor(std::string()));
        MemVariable(rep, "P_EMPENV", TValor(q.SenderCompany));
        MemVariable(rep, "C_EMAIL", TValor(q.Address));
        if (dated) {
          MemVariable(rep, "C_FECHA", TValor(date));
          MemVariable(rep, "C_HORA", TValor(time));
        }
        MemVariable(rep, "C_REF", TValor(q.SenderName));
        MemVariable(rep, "C_EMPRESA", TValor(q.Company));
        MemVariable(rep, "C_PERSONA", TValor(q.Person));
        MemVariable(rep, "C_ASUNTO", TValor(q.Subject));
        run->InfoEnviado = MemVariable(rep, "INFO_ENVIADO", TValor(false));
        MemVariable(rep, "FITXER_TMP_SPOOLER", TValor(run->File));
        // Read before the first record is applied: SpoolDetailHeight changes the detail's height,
        // and text lines need the listing's own one back.
        run->LineHeight = SectionHeight(rep, rep.Detall);
        rep.OnPageStart = [run, in](TInforme& Report, TCanvas* Canvas, int Page) {
          run->Page = Page;
          // Turned on as page 1 starts, and only for a message that carries a sending time; an
          // unsent one shows today's date with this still false.
          if (Page == 1 && run->InfoEnviado) run->InfoEnviado->Valor = TValor(!Trim(run->Request.SentAt).empty());
          SpoolDetailHeight(*run, Report);
          const TSpoolRecord* r = run->Current();
          if (!Canvas || !r || r->Kind != rkPage) return;
          // Drawn as the page starts, so whatever the listing prints on that page lies over the
          // image.
          DrawWholePage(*Canvas, SectionBytes(*in, run->Sections[static_cast<size_t>(r->Section)]));
        };
        rep.OnSectionPrinted = [run](TInforme& Report, int Index, TCanvas* Canvas, int X, int Y) {
          if (Index == Report.Detall + 1 && Report.NumeroGrups > 0) {
            PrintSignature(*run, Canvas, X, Y);
            return;
          }
          const TSpoolRecord* r = run->Current();
          // The line itself is printed by the listing from TEXTOLINEA; here its place is noted for
          // the caller.
          if (Index == Report.Detall && Canvas && r && r->Kind == rkLine) NoteLine(*run, Report, *Canvas, X, Y, r->Line);
          if (Index != Report.Detall || !Canvas || !r || r->Kind != rkBodyPage || !run->Body) return;
          try {
            double left = 0, top = 0;
            DevicePoint(*Canvas, X, Y, left, top);
            if (QPainter* p = Canvas->Painter())
              run->Body->PaintPage(*p, r->BodyPage, left, top, CanvasPixelsPerInchX(*Canvas),
                                   CanvasPixelsPerInchY(*Canvas));
          } catch (...) {
            // a damaged body prints nothing on its page
          }
        };
        return false;
      },
      {},
      [run](ListingJob& Job, TOperacioNext Mode) {
        if (Mode == toFirst) {
          // every run (the preview's, then its print) has the signature to print
          run->At = 0;
          run->SignaturePending = run->Signature != nullptr;
          // Stepping stops at Records.size(), so further calls past the end change nothing and
          // keep reporting the end.
          if (run->ImprimirFirma) run->ImprimirFirma->Valor = TValor(run->SignaturePending);
        } else if (Mode == toNext && run->At < run->Records.size()) ++run->At;
        ApplyRecord(*run, Job.Runner->GetReport());
        return run->At >= run->Records.size();
      });
  AskPrintDialog = false;
  return r;
}

// Has to run before messages are printed through MessagePrintHooks. The last two hooks read and
// clear the PreviewPrinted flag at the time they are called, not its value at installation.
void InstallMessagePrinting() {
  MessagePrintHooks.PrintCoverSheet = PrintCoverSheet;
  MessagePrintHooks.PrintSpoolDocument = PrintSpoolDocument;
  MessagePrintHooks.PrintMailCopies = PrintMailCopies;
  MessagePrintHooks.ClearPreviewPrinted = [] { PreviewPrinted = false; };
  MessagePrintHooks.PreviewPrinted = [] { return PreviewPrinted; };
}
