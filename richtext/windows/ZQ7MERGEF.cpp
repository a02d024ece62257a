/*
 * Takes a merge of RTF templates to its destinations: the printer or preview, one exported file,
 * the correspondence spool, or the document editor. InstallRtfMergeOutputs registers these
 * handlers and RunRtfMerge starts a merge, normally under a progress window. The record loops
 * share one order: look for cancellation, show progress, call MergeRecord, use M.Documento, then
 * call NextRecord before testing AtEnd. Outcomes travel in the tRTFMerge object, with Fusionados
 * counting records and Cancelado marking a stop, while errors travel as exceptions. Merged RTF
 * reaches Qt through RtfTextToDocument, which turns page break words into block page breaks.
 */
#include "richtext/windows/ZQ7MERGEF.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/zq7Idiom.h"
#include "listing/CINFORME.h"
#include "listing/LlibreriaInformes.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/EmfRecorder.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/Forms.h"
#include "core/ZQ7Funcions.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/ZQ7WPTaula.h"
#include "xbase/CB4Tables.h"
#include "richtext/windows/MergeAttachments.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7RTFPR.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7WPOUT.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// Must give at least nine field names in the order ReadRecipient uses: Numero, Empresa, Persona,
// EMail, Fax, Domicilio, Localidad, Pais, IdiomaDestino. An empty name reads as an empty value,
// and a shorter list leaves the recipient untouched.
std::function<std::vector<std::string>(const std::string& Prefix)> MergeRecipientFieldNames;
// A false return marks the merge cancelled and ends the loop. Left unset, it makes
// CorrespondenceLoop throw once a document is ready to go.
std::function<bool(tRTFMerge& Merge, const TMergeDispatch& Dispatch)> MergeSendCorrespondence;
// Called at the end of a mode 6 run, when the pages are already in the mail spool.
std::function<void(tRTFMerge& Merge)> MergeComposeMessageTo;
// A one-shot request: the next CorrespondenceLoop to reach its interval step clears it, whether or
// not the dialog was shown.
bool MergePageIntervalRequest = false;

namespace {

// A path that starts with a slash is taken as it stands; anything else, an empty path included,
// goes through MapPath.
std::string Native(const std::string& Path) { return !Path.empty() && Path[0] == '/' ? Path : MapPath(Path); }

std::string Digits(int N, int Width) { return ZeroPaddedDigits(N, Width); }

// The first five characters of the upper-case table file name, so a table file CLIENTS.DBF gives
// "CLIEN". A null data set, or one that is not a TZQ7Taula, gives an empty prefix.
std::string TablePrefixOf(TDataSet* Data) {
    if (auto* t = dynamic_cast<TZQ7Taula*>(Data)) return UpperCase(ExtractFileName(t->TableName())).substr(0, 5);
    return {};
}

// Must be called before Fusionados is raised for the record, because it adds one itself: with 0
// merged it shows "1". Processing the events here lets a click on Cancel arrive between records.
void Progress(tRTFMerge& M, int Text, const std::string& Default) {
    if (M.Progress) M.Progress(CaptionTextOr(Text, Default) + " " + std::to_string(M.Fusionados + 1));
    QApplication::processEvents();
}

bool CancelRequested(tRTFMerge& M) { return M.CancelRequested && M.CancelRequested(); }

// The letterheads go into the template once, so that every record has them.
void AddTemplateLetterheads(tRTFMerge& M) {
    // A run from the open preview's buttons was told already of a missing letterhead.
    if (M.PlantillaCargada && RtfHasHeader(M.Plantilla)) AddLetterheadHeaders(M.Plantilla, !PreviewShowing);
}

// Picks out the nodes that set up a document rather than belong to its text. JoinRtfDocuments
// drops them from the second document on, and RtfTextToDocument collects them as the prolog of
// every part, so a change to these lists affects both.
bool SkipInJoin(const TRtfNode& c) {
    if (c.Type == TRtfNode::Group) {
        static const char* const heads[] = {"fonttbl", "colortbl", "stylesheet", "info",    "header",  "headerl",
                                            "headerr", "headerf",  "footer",     "footerl", "footerr", "footerf"};
        if (c.IsIgnorable()) return true;
        for (const char* h : heads)
            if (c.Destination() == h) return true;
        return false;
    }
    if (c.Type == TRtfNode::Word) {
        const std::string w = c.WordName();
        static const char* const page[] = {"rtf",   "ansi",  "ansicpg",   "deff",    "paperw", "paperh", "margl",
                                           "margr", "margt", "margb",     "landscape", "titlepg", "deflang"};
        for (const char* p : page)
            if (w == p) return true;
    }
    return false;
}

// The merge fields of a merged document become their text: readers of the
// file see the values, not fields to update.
void FlattenMergeFields(TRtfNode& Group) {
    for (auto& c : Group.Children) {
        if (c->Type != TRtfNode::Group) continue;
        // Fields without a merge name are left as fields, and the search goes on inside them.
        if (c->Destination() == "field" && !TRtfMergeField(c.get()).Name().empty()) {
            // The result goes into a group of its own, so formatting words inside it end with it
            // and do not spill into the text that follows.
            auto text = std::make_unique<TRtfNode>();
            text->Type = TRtfNode::Group;
            text->Raw = "{";
            for (auto& r : c->Children)
                if (r->Type == TRtfNode::Group && r->Destination() == "fldrslt")
                    for (auto& x : r->Children)
                        if (!(x->Type == TRtfNode::Word && x->WordName() == "fldrslt")) text->Children.push_back(std::move(x));
            // Destroys the old field, whose result nodes have already been moved out. The new
            // group is not searched again.
            c = std::move(text);
            continue;
        }
        FlattenMergeFields(*c);
    }
}

// Works on a freshly parsed copy, since flattening rewrites the tree and the merge's own document
// must keep its fields.
std::string FlatText(const TRtfDocument& Document) {
    TRtfDocument d;
    d.Parse(Document.Text());
    FlattenMergeFields(d.Root());
    return d.Text();
}

void AskQuestionsInViewer(tRTFMerge& M, const TRtfDocument& Document, std::vector<std::string>& Answers, bool& Ok) {
    QTextDocument body;
    TRtfEditState state;
    RtfToTextDocument(Document, body, state);
    HideProgressWindow();
    std::vector<bool> boxes;
    Ok = FillRtfQuestionFields(body, state, Answers, nullptr, &boxes);
    // The ticked boxes are taken over only when the user accepts; a cancelled dialog leaves the
    // earlier ones.
    if (Ok) M.CasillasMarcadas = boxes;
    ShowProgressWindow();
}

// The print dialog of the first record asked for (the print button with
// Ctrl, or the preview's print): its passes serve every record. False when
// the user cancelled.
bool AskPrintPasses(tRTFMerge& M, int PageCount, std::vector<TRtfPrintPass>& Passes) {
    if (!RtfPrintDialog) throw Exception("The print dialog of documents is not installed");
    TRtfPrintRequest q;
    // RtfAllPages stands for "no limit" and not for a real count, so such a value, or zero, gives
    // way to the count of the laid out document.
    q.PageCount = M.NumPaginas > 0 && M.NumPaginas < RtfAllPages ? M.NumPaginas : PageCount;
    q.FromPage = q.ToPage = M.PaginaActual > 0 ? M.PaginaActual : 1;
    q.AllowPages = !M.SinRangoPaginas;
    q.Copies = std::max(1, Printer().Copies);
    // While the preview is showing, the progress window is neither hidden nor brought back.
    const bool preview = PreviewShowing;
    if (!preview) HideProgressWindow();
    const bool ok = RtfPrintDialog(q);
    if (!preview) ShowProgressWindow();
    if (!ok) return false;
    TRtfPrintResult r;
    Passes = RtfPrintPasses(q.AllowPages && q.PagesChosen, q.FromPage, q.ToPage, q.Copies, q.Collate, r);
    // Collated copies are our passes; otherwise the printer makes them.
    Printer().Copies = q.Collate ? 1 : std::max(1, q.Copies);
    // The order of collated copies is already in the passes. For two collated copies the printer
    // is told one copy and the passes bring both; collating there as well would repeat the work.
    Printer().Collate = false;
    return true;
}

// Print and preview: each record merged, previewed (mode 2) or printed.
void PrintOrPreviewMerge(tRTFMerge& M) {
    AddTemplateLetterheads(M);
    std::vector<TRtfPrintPass> passes{TRtfPrintPass{}};
    // The request is taken and cleared at once, so it holds for this run only, even if the run is
    // cancelled or throws.
    const bool askDialog = AskPrintDialog;
    AskPrintDialog = false;
    for (;;) {
        if (CancelRequested(M)) {
            M.Cancelado = true;
            return;
        }
        Progress(M, 42007, "Imprimiendo registro");
        if (!M.MergeRecord()) {
            M.Cancelado = true;
            return;
        }
        ++M.Fusionados;
        // Body and page layout are built anew for each record, so nothing of the previous letter
        // remains.
        QTextDocument body;
        TWPPageLayout page;
        RtfTextToDocument(M.Documento.Text(), body, page);
        if (M.Modo == 2) {
            HideProgressWindow();
            const int result = RunMergePreview(M, body, page);
            LastPreviewResult = result;
            // The preview's own buttons ran this merge again; only "yes" prints here.
            if (result != 6) {
                // A mode still at 2 means the preview was closed without the merge going on in
                // another mode, which counts as a cancel. With a changed mode, Cancelado stays as
                // that other run left it.
                if (M.Modo == 2) M.Cancelado = true;
                return;
            }
            ShowProgressWindow();
            // From here on the loop prints: the remaining records come out without a preview of
            // their own.
            M.Modo = 0;
        }
        M.NumPaginas = DocumentPageCount(body, page);
        // The chosen passes stay in the variable declared before the loop, so the answer given for
        // the first record also serves the later ones.
        if (askDialog && M.PrimerRegistro && !AskPrintPasses(M, M.NumPaginas, passes)) {
            M.Cancelado = true;
            return;
        }
        if (Printer().Title.empty()) Printer().Title = "Documento";
        std::string error;
        if (!PrintDocument(body, page, Printer(), passes, &error)) throw Exception(error);
        M.NextRecord();
        if (M.AtEnd()) return;
    }
}

bool AskOverwrite(const std::string& Name) {
    // The literal is split after \xBF because a hexadecimal escape takes in every hex digit that
    // follows, and the "De" of "Desea" would be read as part of it.
    return ShowMessageBox(CaptionTextOr(45029, "El fichero ya existe. \xBF" "Desea sustituirlo?") + "\n" + Name,
                          dkInformation, dbOK | dbCancel, 0, CaptionTextOr(170, "Atenci\xF3n")) == mrOk;
}

// Writes to a neighbouring file and renames it over the target, so a failed write leaves the old
// file whole. The inner scope closes the stream before the rename.
bool WriteBytes(const std::string& Path, const std::string& Bytes) {
    const std::string aside = Path + ".~nw";
    {
        std::ofstream f(aside, std::ios::binary | std::ios::trunc);
        f << Bytes;
        if (!f.flush()) {
            std::remove(aside.c_str());
            return false;
        }
    }
    return std::rename(aside.c_str(), Path.c_str()) == 0;
}

// Mode 4: every record merged into one RTF, text, HTML or PDF file.
void ExportMerge(tRTFMerge& M) {
    AddTemplateLetterheads(M);
    TListingExportChoice c;
    const char* lang = std::getenv("LANG");
    // Tests for a prefix: a LANG of "ca_ES.UTF-8" gives the Catalan filter texts, anything else or
    // an unset LANG the Spanish ones.
    const bool catalan = lang && std::string(lang).rfind("ca", 0) == 0;
    c.Filter = catalan ? "Document RTF (*.rtf)|*.RTF|Document de Text (*.txt)|*.TXT|Document HTML (*.htm,*.html)|*.htm|"
                         "Document PDF (*.pdf)|*.PDF"
                       : "Documento RTF (*.rtf)|*.RTF|Documento de Texto (*.txt)|*.TXT|Documento HTML (*.htm,*.html)|"
                         "*.htm|Documento PDF (*.pdf)|*.PDF";
    // The index counts from 1 in the order of the filter text: 1 RTF, 2 text, 3 HTML, 4 PDF. The
    // rest of the function chooses the format by this number, so both filter texts must keep that
    // order.
    c.FilterIndex = 4;
    c.PdfFilterIndex = 4;
    c.FileName = "EXPORT";
    c.Title = " Exportar";
    c.InitialDir = ListingLastExportFolder;
    const bool given = !M.FicheroSalida.empty();
    if (given) {
        const std::string ext = UpperCase(ExtractFileExt(M.FicheroSalida));
        // A given name chooses the format by its extension; .C01 is the letterhead copy from
        // PrepareLetterheadCopy and is RTF. Unknown extensions mean PDF: "LETTER.DOC" gets index 4
        // and becomes "LETTER.PDF" below.
        c.FilterIndex = ext == ".RTF" || ext == ".C01" ? 1 : ext == ".TXT" ? 2 : ext == ".HTML" || ext == ".HTM" ? 3 : 4;
        c.FileName = M.FicheroSalida;
    }
    // Pages can be chosen only in the dialog, so a file name given beforehand exports the whole
    // document.
    c.ShowPageRange = !given && M.NumPaginas > 1;
    c.MaxPage = M.NumPaginas > 1 && M.NumPaginas < 2147483647 ? M.NumPaginas : 1;
    c.FromPage = c.ToPage = M.PaginaActual > 0 ? M.PaginaActual : 1;
    auto ask = [&]() {
        if (!ListingExportDialog) throw Exception("The export file dialog is not built (no window installed)");
        HideProgressWindow();
        const bool ok = ListingExportDialog(c);
        ShowProgressWindow();
        return ok;
    };
    if (!given && !ask()) {
        M.Cancelado = true;
        return;
    }
    // The name: its extension added; an existing file asked about (given RTF,
    // text and HTML names are overwritten as they stand).
    for (;;) {
        std::string name = c.FileName;
        const std::string ext = UpperCase(ExtractFileExt(name));
        // PDF replaces whatever extension is there, while the other formats keep one that was
        // typed and add their own only when there is none.
        if (c.FilterIndex == 4) name = (ext.empty() ? name : name.substr(0, name.size() - ext.size())) + ".PDF";
        else if (ext.empty()) name += c.FilterIndex == 1 ? ".RTF" : c.FilterIndex == 2 ? ".TXT" : ".htm";
        c.FileName = name;
        // Leaves the loop with a name nobody has to be asked about. A file that cannot be opened
        // for reading counts as absent.
        if (!std::ifstream(Native(name)).good() || (given && c.FilterIndex != 4)) break;
        if (!AskOverwrite(name)) {
            M.Cancelado = true;
            return;
        }
        std::remove(Native(name).c_str());
        if (given) break;
        if (!ask()) {
            M.Cancelado = true;
            return;
        }
    }
    // The merged texts are held in memory and the output is written after the last record, so a
    // cancel halfway leaves no partial export.
    std::vector<std::string> merged;
    for (;;) {
        if (CancelRequested(M)) {
            M.Cancelado = true;
            return;
        }
        Progress(M, 42008, "Combinando registro");
        if (!M.MergeRecord()) {
            M.Cancelado = true;
            return;
        }
        ++M.Fusionados;
        // Stored as text because the same M.Documento serves the next record.
        merged.push_back(FlatText(M.Documento));
        M.NextRecord();
        if (M.AtEnd()) break;
    }
    const std::string path = Native(c.FileName);
    const std::string joined = JoinRtfDocuments(merged);
    bool ok = false;
    // The message for the formats written by WriteBytes; the PDF writer is handed the string to
    // put its own reason there.
    std::string error = "No se ha podido escribir " + c.FileName;
    if (c.FilterIndex == 1) {
        ok = WriteBytes(path, joined);
    } else if (c.FilterIndex == 2) {
        TRtfDocument d;
        d.Parse(joined);
        ok = WriteBytes(path, RtfPlainText(d.Root()));
    } else {
        QTextDocument body;
        TWPPageLayout page;
        RtfTextToDocument(joined, body, page);
        if (c.FilterIndex == 3) {
            ok = WriteBytes(path, body.toHtml().toStdString());
        } else {
            // The pages are counted through the joined document, not per record: with three
            // letters of two pages each, pages 3 to 4 are the second letter.
            const bool range = !given && c.ShowPageRange && c.PageRangeSelected;
            ok = WriteDocumentPdfRange(body, page, range ? c.FromPage : 1, range ? c.ToPage : RtfAllPages, path, &error);
        }
    }
    if (!ok) throw Exception(error);
    ListingLastExportFolder = ExtractFilePath(c.FileName);
    // Opening the result is asked for once and cleared after use; without an installed opener the
    // request stays set.
    if (ListingOpenExportWhenDone && ListingShellOpenDocument) {
        ListingShellOpenDocument(c.FileName);
        ListingOpenExportWhenDone = false;
    }
}

// The recipient's data of the current record.
void ReadRecipient(tRTFMerge& M) {
    if (!M.Datos || !MergeRecipientFieldNames) return;
    const std::vector<std::string> f = MergeRecipientFieldNames(TablePrefixOf(M.Datos));
    if (f.size() < 9) return;
    // An unnamed field, a missing field and one whose reading throws all give an empty string, so
    // a table lacking some of the fields can still be used. Trailing blanks are cut.
    auto value = [&](const std::string& Field) -> std::string {
        if (Field.empty()) return {};
        TField* x = M.Datos->FindField(Field);
        try {
            return x ? TrimRight(x->AsString()) : std::string();
        } catch (const std::exception&) {
            return {};
        }
    };
    // A single letter with no recipient number is not tied to the current record, so nothing is
    // read from it.
    if (!M.EnvioSerie && M.Numero.empty()) return;
    M.Numero = value(f[0]);
    M.Empresa = value(f[1]);
    // A serial send takes each value anew from the record; a single send keeps what is already
    // filled in and completes only the empty ones. Without the first rule, the second recipient
    // would inherit the first one's data.
    auto keep = [&](std::string& Target, const std::string& Field) {
        if (M.EnvioSerie || Target.empty()) Target = value(Field);
    };
    keep(M.Persona, f[2]);
    // A field named in CampoEMail takes the place of the table's usual mail field.
    keep(M.EMail, M.CampoEMail.empty() ? f[3] : M.CampoEMail);
    keep(M.Fax, f[4]);
    keep(M.Domicilio, f[5]);
    keep(M.Localidad, f[6]);
    keep(M.Pais, f[7]);
    // An empty or non-numeric language gives 0.
    M.IdiomaDestino = static_cast<int32_t>(std::atoi(value(f[8]).c_str()));
}

// Decides whether this recipient belongs to a serial send by the chosen medium; a single send
// always goes. A leading '-' marks a mail, fax or address as not to be used. An empty address
// still passes, unlike an empty mail or fax.
bool PassesMedium(const tRTFMerge& M) {
    if (!M.EnvioSerie) return true;
    const bool mail = !M.EMail.empty() && M.EMail[0] != '-';
    const bool fax = !M.Fax.empty() && M.Fax[0] != '-';
    const bool address = M.Domicilio.empty() || M.Domicilio[0] != '-';
    switch (M.Medio) {
    case 0: return mail;
    // With OpcionMedio 1, those who can be reached by mail are left out: a recipient with both
    // mail and fax is refused here, but passes with OpcionMedio 0.
    case 1: return fax && !(M.OpcionMedio == 1 && mail);
    default:
        if (!address) return false;
        // For post, option 1 leaves out those with mail, and option 2 those with mail or fax. A
        // recipient with only a fax passes under option 1 and not under option 2.
        if (M.OpcionMedio == 1) return !mail;
        if (M.OpcionMedio == 2) return !mail && !fax;
        return true;
    }
}

// The merged document's pages From..To as the mail spool's page files.
int WriteSpoolPages(const QTextDocument& Body, const TWPPageLayout& Page, int From, int To) {
    auto doc = LayOutDocument(Body, Page);
    const std::string base = Native(MailSpoolBaseName());
    // the page recorded as drawing records: its words stay text in the mail's PDF
    TPrinterDevice device;
    device.DpiX = device.DpiY = 96;
    device.PhysicalWidth = Page.PaperWidth * 96 / 1440;
    device.PhysicalHeight = Page.PaperHeight * 96 / 1440;
    // Twips to hundredths of a millimetre, with half the divisor added to round: a width of 11906
    // gives 30241960 / 1440 = 21001, where plain division would give 21000. The long long keeps
    // the product from overflowing.
    const int paperW = static_cast<int>((static_cast<long long>(Page.PaperWidth) * 2540 + 720) / 1440);
    const int paperH = static_cast<int>((static_cast<long long>(Page.PaperHeight) * 2540 + 720) / 1440);
    int written = 0;
    // From and To count from 1 and are held to the pages that exist; a range wholly past the end
    // writes nothing and returns 0. The painting call counts from 0, hence p - 1.
    for (int p = std::max(1, From); p <= std::min(To, doc->pageCount()); ++p) {
        // The page number is a three-digit file suffix, .001 to .999, so a thousandth page has no
        // name.
        if (written == 999) throw Exception("A merge sent by correspondence holds at most 999 pages");
        TEmfPageDevice page(device, paperW, paperH);
        {
            // The inner scope ends the painter before page.Bytes() is read, so the recording is
            // complete by then.
            QPainter painter(&page);
            // The layout is in points, 72 to the inch, and the device has 96 dots to the inch: 72
            // points become 96 dots.
            painter.scale(96.0 / 72.0, 96.0 / 72.0);
            PaintDocumentPage(painter, *doc, Page, p - 1);
        }
        const std::string name = base + "." + Digits(++written, 3), bytes = page.Bytes();
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the data, so the test below also catches errors that appear only
        // then, such as a full disk.
        out.close();
        if (!out) throw Exception("The page file " + name + " cannot be written");
    }
    return written;
}

// Modes 6 and 7, and every mode with Correspondencia.
void CorrespondenceLoop(tRTFMerge& M) {
    AddTemplateLetterheads(M);
    // Old pages must go before new ones are written, or a shorter letter would be sent with the
    // tail of a longer one. Mode 7 writes its own file and leaves the spool as it is.
    if (M.PlantillaCargada && M.Modo != 7) DeleteMailSpoolFiles();
    int counted = 0;
    // The preview is told how many recipients will be served, which takes a pass of its own over
    // the data with the same filter and medium tests as the sending. Afterwards the data goes back
    // to the first record, and OnRegistro is called again for it.
    if (M.Modo == 2 && M.Datos) {
        M.Datos->First();
        while (!M.Datos->Eof()) {
            if (M.RecordPassesFilter(false)) {
                ReadRecipient(M);
                if (PassesMedium(M)) ++counted;
            }
            M.Datos->Next();
        }
        M.Datos->First();
        if (M.OnRegistro) M.OnRegistro(M);
    }
    int from = 1, to = RtfAllPages;
    bool interval = false;
    if (MergePageIntervalRequest && M.NumPaginas > 1) {
        MergePageIntervalRequest = false;
        TListingMergeRange r;
        r.CorrespondenceMode = true;
        r.PageCount = M.NumPaginas;
        // the page the user is looking at, when known
        r.FromPage = r.ToPage = std::to_string(M.PaginaActual > 0 ? M.PaginaActual : 1);
        if (!ListingMergeRangeDialog) throw Exception("The page interval dialog is not built (no window installed)");
        HideProgressWindow();
        const bool ok = ListingMergeRangeDialog(r);
        ShowProgressWindow();
        if (!ok) {
            M.Cancelado = true;
            return;
        }
        if (r.Pages) {
            interval = true;
            // Unreadable or low numbers become 1, and the end is never before the start: 5 to 2 is
            // taken as 5 to 5.
            from = std::max(1, std::atoi(r.FromPage.c_str()));
            to = std::max(from, std::atoi(r.ToPage.c_str()));
        }
    }
    MergePageIntervalRequest = false;
    bool reused = false;
    for (;;) {
        if (CancelRequested(M)) {
            M.Cancelado = true;
            break;
        }
        // This branch does not call NextRecord, so it relies on RecordPassesFilter(true) to have
        // moved past the refused record. The counting pass above asks with false and moves on
        // itself.
        if (M.EnvioSerie && M.Datos && !M.RecordPassesFilter(true)) {
            if (M.AtEnd()) break;
            continue;
        }
        ReadRecipient(M);
        if (!PassesMedium(M)) {
            M.NextRecord();
            if (M.AtEnd()) break;
            continue;
        }
        ++M.Fusionados;
        if (!reused) {
            // The count is taken back while Progress runs, because that adds one itself; otherwise
            // the first letter would be announced as number 2.
            --M.Fusionados;
            const bool spoolFolder = ZQ7GLOB->OwnSpoolFolder;
            Progress(M, M.Modo != 4 && M.Medio == 0 && !spoolFolder ? 42009 : 42008, "Enviando a");
            ++M.Fusionados;
            if (!M.MergeRecord()) {
                M.Cancelado = true;
                return;
            }
            QTextDocument body;
            TWPPageLayout page;
            RtfTextToDocument(M.Documento.Text(), body, page);
            // Mode 7 puts the whole document into one PDF at FicheroSalida; the page interval
            // applies only to spool pages.
            if (M.Modo == 7) {
                std::string error;
                if (!WriteDocumentPdfRange(body, page, 1, RtfAllPages, Native(M.FicheroSalida), &error))
                    throw Exception(error);
            } else {
                WriteSpoolPages(body, page, from, to);
                // A plain letter also gets an HTML version beside its pages: no letterhead, no
                // separate text, and something in the body. A document with pictures has it
                // removed again just below.
                if (!RtfHasHeader(M.Documento) && M.Correspondencia && M.Texto.empty() && !body.isEmpty()) {
                    const std::string html = Native(MailSpoolBaseName()) + ".HTM";
                    WriteBytes(html, body.toHtml().toStdString());
                    if (M.Documento.Text().find("\\pict") != std::string::npos) std::remove(html.c_str());
                }
            }
            // True when the document comes out the same for every recipient, as no data field or
            // per-record question changes it. The flag then stays set: with three recipients the
            // letter is merged and written to the spool once and sent three times.
            reused = M.Texto.empty() && !M.HayCamposDatos && M.SoloPreguntasFijas &&
                     (M.PlantillaCargada || M.RepetirDocumento);
        }
        if (M.Modo != 7 && M.Modo != 6 && M.Modo != 2) {
            TMergeDispatch d;
            // The table prefix is passed on only when the sending is to be recorded with
            // GrabarCRM; otherwise it stays empty.
            if (M.GrabarCRM) d.TablePrefix = TablePrefixOf(M.Datos);
            d.Attachments = M.Adjuntos;
            // letter templates among the attachments go as this recipient's PDF
            std::vector<std::string> pdfs;
            ConvertRtfAttachmentsToPdf(d.Attachments, pdfs, M.Datos, M.Numero);
            // Deletes the converted PDFs however this block is left, including the cancel return
            // and an exception from the sending. It holds a reference, so pdfs must be declared
            // before it.
            struct TDropPdfs {
                std::vector<std::string>& files;
                ~TDropPdfs() {
                    for (const std::string& f : files) ZQ1DeleteFile(f, false);
                }
            } dropPdfs{pdfs};
            // The document's name without its extension: "carta.rtf" gives "carta". Without .RTF
            // in the name, a serial send uses its subject and a single one stays unnamed.
            d.MessageName = UpperCase(M.NombreDocumento).find(".RTF") != std::string::npos
                                ? M.NombreDocumento.substr(0, M.NombreDocumento.size() - ExtractFileExt(M.NombreDocumento).size())
                                : (M.EnvioSerie ? M.Asunto : std::string());
            if (!MergeSendCorrespondence) throw Exception("The correspondence composer's sending is not built");
            if (!MergeSendCorrespondence(M, d)) {
                M.Cancelado = true;
                return;
            }
            // Pages still needed by later recipients must stay, so the spool is cleared here only
            // after a single send with nothing to reuse.
            if (!reused && !M.EnvioSerie) DeleteMailSpoolFiles();
        } else if (M.Modo == 2) {
            TMergeDispatch d;
            d.Recipients = counted;
            d.Preview = true;
            if (!MergeSendCorrespondence) throw Exception("The correspondence composer's sending is not built");
            if (!MergeSendCorrespondence(M, d)) {
                M.Cancelado = true;
                return;
            }
            if (M.EnvioSerie && M.Medio == 2) break;
            // The preview has dealt with the first recipient; with mode 0 the following ones take
            // the sending branch above without another preview.
            M.Modo = 0;
        }
        if (!M.EnvioSerie) break;
        M.NextRecord();
        if (M.AtEnd()) break;
    }
    M.FreeFilter();
    // Reached, for example, when PassesMedium refused every recipient. It ends as cancelled, which
    // makes RunRtfMerge return false when it runs with progress.
    if (M.Fusionados == 0) {
        ShowMessageBox(CaptionTextOr(45019, "No hay datos para listar."), dkInformation, dbOK, 0,
                       CaptionTextOr(170, "Atenci\xF3n"));
        M.Cancelado = true;
        return;
    }
    if (M.Modo == 6) {
        // An interval that starts after page 1 is added to the name, as in "carta.rtf (Páginas: 2
        // - 4)"; one that starts at page 1 leaves the name alone.
        if (interval && from > 1)
            M.NombreDocumento = ExtractFileName(M.NombreDocumento) + " (" + CaptionTextOr(1857, "P\xE1ginas") + ": " +
                                std::to_string(from) + " - " + std::to_string(to) + ")";
        else if (M.NombreDocumento.empty())
            M.NombreDocumento = M.Asunto;
        if (!MergeComposeMessageTo) throw Exception("The correspondence composer is not built: the pages are in the mail spool");
        MergeComposeMessageTo(M);
    }
}

}  // namespace

// Keeps the first document whole except for its closing brace, adds the body of each further one
// after a \page, and closes the group again. The font, colour and style tables of the first then
// serve all, so the documents must share them, as records merged from one template do. No
// documents give an empty string.
std::string JoinRtfDocuments(const std::vector<std::string>& Documents) {
    if (Documents.empty()) return {};
    std::string out = Documents[0];
    const size_t close = out.find_last_of('}');
    // Without a closing brace there is no place to add anything, so the first document is returned
    // as it is.
    if (Documents.size() == 1 || close == std::string::npos) return out;
    out.erase(close);
    for (size_t i = 1; i < Documents.size(); ++i) {
        TRtfDocument d;
        // An unreadable or empty document is passed over before the \page is written, so it leaves
        // no blank page.
        if (!d.Parse(Documents[i]) || d.Root().Children.empty()) continue;
        out += "\\page\r\n";
        const TRtfNode& top = *d.Root().Children.front();
        for (const auto& c : top.Children)
            if (!SkipInJoin(*c)) c->Write(out);
    }
    return out + "}";
}

// Replaces Body and Page with the converted RTF. Only a \page directly under the top group cuts
// the text, so a body "a \page b \page c" becomes three parts, each converted as a document of its
// own and joined with Qt page breaks.
void RtfTextToDocument(const std::string& Rtf, QTextDocument& Body, TWPPageLayout& Page) {
    TRtfDocument whole;
    whole.Parse(Rtf);
    Page = DocumentPageLayout(whole);
    // The body cut at its page breaks; the prolog (tables, page, headers) opens every part.
    std::vector<std::string> parts(1);
    std::string prolog;
    if (!whole.Root().Children.empty())
        for (const auto& c : whole.Root().Children.front()->Children) {
            if (c->Type == TRtfNode::Word && c->WordName() == "page") parts.emplace_back();
            else if (SkipInJoin(*c)) c->Write(prolog);
            else c->Write(parts.back());
        }
    Body.clear();
    // Without a page break the document is converted directly, with no need to write it out and
    // parse it again.
    if (parts.size() == 1) {
        TRtfEditState state;
        RtfToTextDocument(whole, Body, state);
        return;
    }
    QTextCursor cursor(&Body);
    for (size_t i = 0; i < parts.size(); ++i) {
        TRtfDocument d;
        // The prolog goes in front of each part because its text refers to fonts and colours by
        // number, which mean nothing without the tables.
        d.Parse("{" + prolog + parts[i] + "}");
        QTextDocument one;
        TRtfEditState state;
        RtfToTextDocument(d, one, state);
        // Each part after the first starts in a new block that forces a page break before it; the
        // fragment is then inserted into that block.
        if (i > 0) {
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock();
            QTextBlockFormat f = cursor.blockFormat();
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            cursor.setBlockFormat(f);
        }
        cursor.insertFragment(QTextDocumentFragment(&one));
    }
}

namespace {

// The editor's preview merges what this merge does, with its callbacks.
void HandMergeToEditor(tRTFMerge& M, TZQ7RTFEDF& Editor) {
    Editor.MergeData = M.Datos;
    Editor.DocumentName = Trim(M.NombreDocumento);
    Editor.OnMergeStart = M.OnRegistro;
    Editor.OnMergeCompose = M.OnPlantillaRegistro;
}

// The editor opens as the last preview was left (maximised or not); before
// any preview, as the main window stands.
void ApplyEditorWindowState(QWidget& Editor) {
    bool maximised = PreviewWindowState == 1;
    if (PreviewWindowState == 0 && Application && Application->MainForm)
        maximised = Application->MainForm->WindowState == wsMaximized;
    if (maximised) Editor.setWindowState(Editor.windowState() | Qt::WindowMaximized);
}

// Read in binary so that the text can be compared byte for byte with what was written. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& Native) {
    std::ifstream f(Native, std::ios::binary);
    return f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : std::string();
}

// A template kept in a library record: the stored document goes into a
// working copy, which the editor changes; what the editor saved is written
// back into the record. A library that cannot be written (the program's own)
// gets its changes in the company's document library, under the same name:
// the record is made there from the stored one and dropped again when the
// editor saves nothing.
void EditLibraryTemplate(tRTFMerge& M) {
    TZQ7Taula* source = M.Biblioteca;
    const std::string field = RtfBlobFieldName(*source, M.CampoDocumento.empty() ? "INFORME" : M.CampoDocumento);
    const bool footer = field == "I_PPEMAIL";
    const std::string name = Trim(M.NombreDocumento);
    TMemoryStream stored;
    LoadRtfBlobStream(stored, *source, field);
    std::string rtf(static_cast<const char*>(stored.Memory()), static_cast<size_t>(stored.Size()));
    TRtfDocument check;
    // A new or unreadable record opens as an empty document instead of failing.
    if (Trim(rtf).empty() || !check.Parse(rtf)) rtf = EmptyRtfText();
    if (footer) {
        // the footer is a square strip without margins
        TWPPageLayout page;
        page.PaperWidth = page.PaperHeight = 10800;
        page.Left = page.Right = page.Top = page.Bottom = 0;
        // The page words go before the first \pard, ahead of the paragraphs; without one they go
        // just inside the last brace. As this happens before the working copy is written, they do
        // not count as a change by the user.
        const size_t at = rtf.find("\\pard");
        rtf.insert(at == std::string::npos ? rtf.rfind('}') : at, WithPageWords("", page));
    }

    TZQ7Taula* target = source;
    bool appended = false;
    if (source->ReadOnly() && !footer) {
        EnsureListingLibrary();
        target = ZQ7GLOB->ListingLibrary;
        if (!target || !target->Active()) throw Exception("The company's document library cannot be opened to keep " + name);
        // The name of the record found is compared again, so that one with a different name is not
        // taken for this template.
        if (!FindRecordByKey(target, "TAG1", {"NOMBRE"}, {UpperCase(name)}) ||
            UpperCase(TrimRight(target->FieldByName("NOMBRE")->AsString())) != UpperCase(name)) {
            // The stored bytes are copied as they are, not the decoded RTF, so the new record
            // holds the same as the original.
            const std::string bytes = ReadStoredMemoBytes(source->FieldByName(field));
            target->Append();
            target->FieldByName("NOMBRE")->SetAsString(name);
            {
                // The stream's scope ends before Post, so the memo is finished when the record is
                // saved.
                TKvStream blob(target->FieldByName("INFORME"), bmWrite);
                blob.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
            }
            target->Post();
            appended = true;
        }
    }

    std::string folder = TempFolder();
    // The working copy needs an absolute folder ending in a slash, since the file name is simply
    // added to it.
    if (folder.empty() || folder[0] != '/') folder = MapPath(folder);
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string work;
    // The process number keeps two running programs apart, and the counter moves on while a file
    // of that name exists.
    for (int n = 0; work.empty() || std::ifstream(work).good(); ++n)
        work = folder + "DOC" + IntToStr(getpid()) + "_" + IntToStr(n) + ".RTF";
    if (!WriteBytes(work, rtf)) throw Exception("No se ha podido preparar la copia de trabajo de " + name + " en " + work);
    // Removes the working copy on every way out, exceptions included. Being declared outside the
    // editor's block, it acts after the editor is gone.
    struct TDropCopy {
        std::string path;
        ~TDropCopy() { std::remove(path.c_str()); }
    } dropCopy{work};
    bool saved = false;
    {
        HideProgressWindow();
        TZQ7RTFEDF editor(work);
        editor.setWindowTitle(QString::fromUtf8(
            AnsiToUtf8(footer ? " " + StringReplace(CaptionTextOr(3104, "Pie de E-Mail"), "&", "")
                              : " " + CaptionTextOr(4300, "Documento") + " " + name)
                .c_str()));
        HandMergeToEditor(M, editor);
        editor.ShowLetterhead();
        // The e-mail footer alone can go back to the program's default one.
        editor.ShowDefaultFooterButton(footer);
        ApplyEditorWindowState(editor);
        editor.exec();
        const std::string after = FileText(work);
        // Whether the user saved is judged by the file's content: saving without a change counts
        // as not saved.
        saved = after != rtf;
        // The company library keeps its documents in INFORME, whatever field the original came
        // from.
        if (saved) SaveRtfToBlob(*target, target == source ? field : "INFORME", after);
    }
    // The record is searched for again because the table may have moved while the editor was open;
    // deleting the current record blindly could hit another one.
    if (appended && !saved && FindRecordByKey(target, "TAG1", {"NOMBRE"}, {UpperCase(name)})) target->Delete();
}

}  // namespace

// Mode 5: the template itself in the document editor.
void EditMergeTemplate(tRTFMerge& M) {
    if (M.Biblioteca) {
        EditLibraryTemplate(M);
        return;
    }
    // A template in a file is edited in place, without the working copy that library records need.
    const std::string file = Trim(M.NombreDocumento);
    if (file.empty()) throw Exception("The merge has no template to edit");
    HideProgressWindow();
    TZQ7RTFEDF editor(file);
    editor.setWindowTitle(
        QString::fromUtf8(AnsiToUtf8(" " + CaptionTextOr(4300, "Documento") + " " + ExtractFileName(file)).c_str()));
    HandMergeToEditor(M, editor);
    editor.ShowLetterhead();
    ApplyEditorWindowState(editor);
    editor.exec();
}

// Must run before a merge looks for its handlers in RtfMergeOutputs.
void InstallRtfMergeOutputs() {
    RtfMergeOutputs.AskQuestions = [](tRTFMerge& M, const TRtfDocument& D, std::vector<std::string>& A) {
        bool ok = false;
        AskQuestionsInViewer(M, D, A, ok);
        return ok;
    };
    // Wrapped in a function so that the flag is read at each call, not once at installation.
    RtfMergeOutputs.PreviewShowing = [] { return PreviewShowing; };
    RtfMergeOutputs.PrintOrPreview = PrintOrPreviewMerge;
    RtfMergeOutputs.Export = ExportMerge;
    RtfMergeOutputs.Correspondence = CorrespondenceLoop;
    RtfMergeOutputs.Editor = EditMergeTemplate;
}

// Leaves the letterhead as an RTF file beside the mail spool, made by merging the company table's
// document with the current user's record. With letterheads off it writes an empty file, so that
// an earlier copy does not stay in use.
void PrepareLetterheadCopy(bool Serial) {
    const std::string copy = MailSpoolBaseName() + ".C01";
    if (!ZQ7GLOB->PrinterConfiguration.Settings.Letterhead) {
        if (!WriteBytes(Native(copy), "")) throw Exception("No se ha podido escribir " + copy);
        return;
    }
    TZQ7Taula users(nullptr);
    TZQ7Taula* u = &users;
    OpenTableByNumber(u, 0);
    // Limits the users table to the current user, so the merge sees only that user's data.
    users.SetFilterText("U_CODIGO=\"" + std::string(1, ZQ7GLOB->UserLetter) + "\"");
    users.SetFiltered(true);
    auto* company = dynamic_cast<TZQ7Taula*>(ZQ7GLOB->CompanySettings);
    if (!company) throw Exception("The letterhead copy needs the company's counter table open");
    // The merge holds plain pointers to the tables, so users must be declared before it and
    // outlive it.
    tRTFMerge merge;
    // With the name given, ExportMerge opens no file dialog, and the .C01 extension makes it write
    // RTF over the old copy.
    merge.FicheroSalida = copy;
    merge.Datos = &users;
    merge.Modo = 4;
    merge.EnvioSerie = Serial;
    merge.Biblioteca = company;
    merge.Execute();
}

int LastPreviewResult = 2;

// Runs a merge and returns true when it was not cancelled. With a Merge passed in, the data set,
// library and value arguments are ignored, FileName serves only as a title when the merge has no
// name, and Mode only chooses the progress window and the failure rule. Otherwise a merge is built
// from the arguments and lives until the return.
bool RunRtfMerge(uint8_t Mode, const std::string& FileName, int Value, uint8_t PrinterSlot, tRTFMerge* Merge,
                 TDataSet* DataSet, TZQ7Taula* LibraryTable) {
    // The user's main or second printer for this output.
    if (PrinterSlot == 1 || PrinterSlot == 2)
        LoadPrinterConfigFromPrinter(ZQ7GLOB->PrinterConfiguration, PrinterSlot - 1);
    std::unique_ptr<tRTFMerge> own;
    if (!Merge) {
        own = std::make_unique<tRTFMerge>();
        Merge = own.get();
        Merge->Datos = DataSet;
        Merge->Modo = Mode;
        Merge->Biblioteca = LibraryTable;
        Merge->NombreDocumento = FileName;
        Merge->Valor = Value;
        Merge->Correspondencia = Mode == 6;
    }
    tRTFMerge& m = *Merge;
    // Without a progress window, exceptions go straight to the caller, and true says only that
    // Execute came back; a cancel shows in Cancelado.
    if (m.SinProgreso) {
        m.Execute();
        return true;
    }
    // An exception is held here and thrown again after the progress call has returned, so it does
    // not pass through the window's code.
    std::exception_ptr failure;
    auto op = [&](TZQ7WaitState& w) {
        // The callback refers to the window's own state, so it is cleared again below before that
        // state goes away; this also happens after an exception.
        m.CancelRequested = [&w] { return w.Cancelled; };
        try {
            m.Execute();
        } catch (...) {
            failure = std::current_exception();
        }
        if (m.Cancelado) w.Cancelled = true;
        m.CancelRequested = nullptr;
    };
    bool ok;
    if (Mode == 0) {
        ok = RunWithProgress(42005, 0, true, op);
    } else {
        std::string t = Trim(m.NombreDocumento);
        ok = RunWithProgressText(CaptionTextOr(337, "Vista Preliminar") + " " + (t.empty() ? FileName : t),
                                 CaptionTextOr(109, "Espere, por favor..."), false, op);
    }
    if (failure) std::rethrow_exception(failure);
    // A preview, or a run stopped before any record was merged, counts as failed. A printing run
    // cancelled after some records does not, though it still returns false.
    if (!ok && (Mode == 2 || Mode == 3 || m.Fusionados == 0)) m.Fallido = true;
    if (m.Cancelado) ok = false;
    return ok;
}
