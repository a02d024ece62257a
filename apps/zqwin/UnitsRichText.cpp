// The units of rich-text editing: the document editor, its print preview and
// the spelling configuration.
#include <QPoint>
#include <QTextDocument>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7VGLOB.h"
#include "listing/LlibreriaInformes.h"
#include "listing/windows/PickField.h"
#include "xbase/ZQ7FIDX.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Printers.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/ZQ7WP.h"
#include "xbase/ZQ7TAULA.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7RTFPR.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7SPELC.h"
#include "richtext/windows/ZQ7WPOUT.h"

namespace {

// The program's print dialog over a document's pages.
void InstallDocumentPrintDialog() {
    // The request works in both directions: its values fill the dialog, and the user's choices are
    // written back only after OK. On cancel the function returns false and leaves the request as
    // it was.
    RtfPrintDialog = [](TRtfPrintRequest& q) {
        TZQ7PrintDialog d(nullptr);
        d.Printer = &Printer();
        // Without poPageNums the dialog offers no page range, so a caller that cannot print part
        // of a document clears AllowPages.
        d.Options = q.AllowPages ? poPageNums : 0;
        d.PrintRange = prAllPages;
        d.MinPage = 1;
        d.MaxPage = q.PageCount;
        d.FromPage = q.FromPage;
        d.ToPage = q.ToPage;
        d.SetCopies(q.Copies);
        d.Collate = q.Collate;
        if (!d.Execute()) return false;
        // FromPage and ToPage are copied back whatever range was picked; PagesChosen tells the
        // caller whether they count.
        q.PagesChosen = d.PrintRange == prPageNums;
        q.FromPage = d.FromPage;
        q.ToPage = d.ToPage;
        // The caller gets one copy at least, so a count of 0 from the dialog becomes 1.
        q.Copies = std::max(1, d.Copies());
        q.Collate = d.Collate;
        return true;
    };
}

// The letterhead layouts live in the program's listing library: zqwin holds
// the company itself, so the libraries are its own to open. Without them the
// editor says that the letterhead is missing.
void OpenLetterheadLibraries() {
    // HostProgramCode is global state, emptied only while the libraries open. Keep the early exits
    // out of this stretch, or the rest of the program would go on with an empty code.
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string host = g.HostProgramCode;
    g.HostProgramCode.clear();
    try {
        InstallTableTools();
        OpenListingLibraries();
    } catch (const std::exception& e) {
        // A failure is reported and goes no further: the editor can still work on the document
        // without its letterhead.
        std::fprintf(stderr, "zqwin: the listing libraries did not open: %s\n", e.what());
    }
    // Reached after a failed opening too, because the handler above does not rethrow.
    g.HostProgramCode = host;
}

// A document file read into Qt's document.
TRtfDocument ReadDocumentFile(const std::string& FileName, QTextDocument& Body, TRtfEditState& State) {
    // A name that starts with a slash is already a path of this system and is used as it stands;
    // other names, such as C:\KORVO\TEXTOS\CARTA.RTF, go through MapPath first.
    const std::string native = !FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName);
    // Binary mode hands the parser the file's bytes unchanged, without any conversion of line
    // ends.
    std::ifstream f(native, std::ios::binary);
    if (!f) throw Exception("The document " + FileName + " cannot be read");
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    TRtfDocument rtf;
    if (!rtf.Parse(text)) throw Exception("\"" + FileName + "\" is not an RTF document");
    // Body and State are filled together from the same parse, and later calls such as
    // FillRtfQuestionFields take them as a pair. The parsed document is returned for callers that
    // need more than the text.
    RtfToTextDocument(rtf, Body, State);
    return rtf;
}

std::string BaseName(const std::string& FileName) {
    const size_t slash = FileName.find_last_of("\\/");
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// The preview of a document file as the merge shows it (over the records of
// TABLE when given): its letterhead drawn from the layouts, its buttons
// printing, exporting and sending through the merge; define again opens the
// document in the editor.
void PreviewDocumentFile(const std::vector<std::string>& Args) {
    // Args holds one or two entries, which the ZQ7RTFPW unit checks before calling. With FILE
    // alone the table stays null and the document is shown without records.
    std::unique_ptr<TZQ7Taula> table;
    if (Args.size() == 2) {
        table = std::make_unique<TZQ7Taula>(nullptr);
        table->SetSubdir(ExtractFilePath(Args[1]));
        table->SetTableName(ExtractFileName(Args[1]));
        table->OpenWithRetry();
    }
    tRTFMerge merge;
    merge.Datos = table.get();
    merge.Modo = 2;
    merge.NombreDocumento = Args[0];
    // On the user's main printer, as the program's own previews are.
    const bool ok = RunRtfMerge(2, Args[0], 0, 1, &merge, table.get(), nullptr);
    // The page, page count and mode are read from merge after the run, so they describe the state
    // in which the preview was left.
    std::fprintf(stderr, "zqwin: document preview left with %d at page %d of %d pages, mode %d%s\n", LastPreviewResult,
                 merge.PaginaActual, merge.NumPaginas, merge.Modo, ok ? "" : ", ended early");
    // Modo went in as 2, so a 5 here was set during the preview: the user asked to define the
    // document again. The second run edits the template with the same merge and the table still
    // open.
    if (merge.Modo == 5) RunRtfMerge(5, Args[0], 0, 0, &merge, table.get(), nullptr);
}

// The question fields of a document file asked; the answers reported.
void AskQuestionFields(const std::string& FileName) {
    QTextDocument body;
    TRtfEditState state;
    ReadDocumentFile(FileName, body, state);
    // Each answer carries one leading character before its text, and a bare "-" stands for no
    // answer. The report below relies on this: "-Lugo" is printed as [Lugo], while an entry of one
    // character is skipped.
    std::vector<std::string> answers(64, "-");
    std::vector<bool> boxes;
    if (!FillRtfQuestionFields(body, state, answers, nullptr, &boxes)) {
        std::fprintf(stderr, "zqwin: question fields cancelled\n");
        return;
    }
    std::string line;
    for (const auto& a : answers)
        if (a.size() > 1) line += "[" + a.substr(1) + "]";
    std::fprintf(stderr, "zqwin: question answers %s\n", line.c_str());
    // The check boxes get a line of their own, and only when the document has some: one ticked and
    // one clear give [x][ ].
    if (!boxes.empty()) {
        std::string ticks;
        for (const bool b : boxes) ticks += b ? "[x]" : "[ ]";
        std::fprintf(stderr, "zqwin: question check boxes %s\n", ticks.c_str());
    }
}

// The document of one record of a table in the editor; the outcome said.
void EditRecordDocument(const std::string& TableFile, const std::string& Field, const std::string& RecNoText) {
    TZQ7Taula table(nullptr);
    table.SetSubdir(ExtractFilePath(TableFile));
    table.SetTableName(ExtractFileName(TableFile));
    table.OpenWithRetry();
    const int recNo = StrToInt(RecNoText);
    // Record numbers count from 1, and the check needs the open table for its RecordCount. With 12
    // records, 1 to 12 pass, while 0 and 13 are refused before GoToRecord moves anywhere.
    if (recNo < 1 || recNo > table.RecordCount())
        throw Exception("The table " + TableFile + " has no record " + RecNoText);
    table.GoToRecord(recNo);
    // The editor works on the record the table stands on, so GoToRecord has to come first.
    const bool saved = RunRecordDocumentEditor(table, Field);
    std::fprintf(stderr, "zqwin: record document %s\n", saved ? "saved" : "left unsaved");
}

}  // namespace

// Defined in UnitsMerge.cpp and declared here because AddRichTextUnits calls it.
void AddMergeUnits(TZqwinUnits& Units);
void AddChartUnits(TZqwinUnits& Units);

// Besides adding its units, this fills the hooks for the print dialog and the two field pickers.
// That happens at registration, so the hooks are there for whatever unit runs afterwards. The
// merge and chart units are added from here too, so dropping this call would remove them as well.
void AddRichTextUnits(TZqwinUnits& Units) {
    InstallDocumentPrintDialog();
    // The picker takes the position as a pointer. It points to the caller's own point, so it is
    // good only for the length of the call.
    MergeFieldPicker = [](TAvaluadorBasic& Evaluator, bool AskValue, const std::vector<std::string>& Variables,
                          QWidget* Parent, const QPoint& At) {
        return PickMergeField(Evaluator, AskValue, Variables, Parent, &At);
    };
    DocumentFieldPicker = [](TAvaluadorBasic& Evaluator, QWidget* Parent, const QPoint& At) {
        return PickDocumentField(Evaluator, Parent, &At);
    };
    Units.push_back({"ZQ7RTFED", "FILE | TABLE FIELD RECNO",
                     "the document editor on an RTF document (C:\\KORVO\\TEXTOS\\CARTA.RTF) or on the document "
                     "kept in FIELD of record RECNO of TABLE",
                     [](const TZqwinStart& Start) {
                         // The number of arguments chooses the form: one is a file, three are a
                         // table, a field and a record number. Two would be ambiguous and are
                         // refused.
                         if (Start.Args.size() != 1 && Start.Args.size() != 3)
                             throw Exception("ZQ7RTFED takes FILE or TABLE FIELD RECNO");
                         // The libraries are opened before either editor starts, since the
                         // letterhead layouts are looked up in them, and are closed again once the
                         // editor has returned.
                         OpenLetterheadLibraries();
                         if (Start.Args.size() == 1) {
                             RunDocumentEditor(Start.Args[0]);
                         } else {
                             EditRecordDocument(Start.Args[0], Start.Args[1], Start.Args[2]);
                         }
                         CloseListingLibraries();
                     },
                     false});
    Units.push_back({"ZQ7RTFPW", "FILE [TABLE]",
                     "the print preview of an RTF document merged (with TABLE's records): pages, zoom, search, "
                     "thumbnails, print, export, send, define again",
                     [](const TZqwinStart& Start) {
                         // PreviewDocumentFile relies on this check: it reads the first argument
                         // without testing and takes a count of two to mean that a table was
                         // given.
                         if (Start.Args.empty() || Start.Args.size() > 2) throw Exception("ZQ7RTFPW takes FILE [TABLE]");
                         PreviewDocumentFile(Start.Args);
                     },
                     false});
    Units.push_back({"ZQ7RTFPR", "FILE", "the question fields of an RTF document asked in a read-only view",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.size() != 1) throw Exception("ZQ7RTFPR takes FILE");
                         AskQuestionFields(Start.Args[0]);
                     },
                     false});
    Units.push_back({"ZQ7SPELC", "", "the spelling configuration: options, language and the personal dictionary",
                     [](const TZqwinStart&) { RunSpellingConfiguration(); }, false});
    AddMergeUnits(Units);
    AddChartUnits(Units);
}
