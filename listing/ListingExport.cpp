// listing/ListingExport.cpp: a listing run written to a file instead of the
// printer: fixed-width text, comma-separated text, spreadsheets, PDF pages.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <xlsxwriter.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/HelpFontRights.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7OENPR.h"
#include "platform/rtl/NumberText.h"
#include "platform/xml/XMLDoc.h"
#include "platform/rtl/ModalResult.h"
#include "xbase/ZQ7IO.h"
#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/EmfRecorder.h"
#include "platform/ui/Printers.h"
#include "platform/win/WinFiles.h"

// Run state of one export; lives from ExportToFile to the end of its run.
struct TListingExport {
    // Null for the other formats. ExportToFile closes it and sets it back to null to see the
    // result of the close; the destructor closes it on the paths that leave earlier.
    std::FILE* Text = nullptr;   // formats 0 and 1
    bool LastWasComma = false;
    // Owned here, and workbook_close both writes the file and frees the workbook, so the pointer
    // must be set to null after it.
    lxw_workbook* Book = nullptr;   // formats 2 and 3
    lxw_format* DateFormat = nullptr;
    std::vector<lxw_worksheet*> Sheets;
    // Runs parallel to Sheets: AddSheet extends both together, and Widen relies on Sheet being a
    // valid index into either.
    std::vector<std::vector<double>> Widths;   // per sheet and column, in characters
    std::string SheetTitle;
    // All count from 0. Row counts data lines on the current sheet without the title row, which
    // ExportField adds when it writes; HighestColumn is the count of columns used over all sheets.
    int Sheet = 0, Row = 0, Column = 0, HighestColumn = 0;
    // Titles has no meaning until TitlesSettled is set, at the first field written to the
    // workbook.
    bool TitlesSettled = false, Titles = false;
    std::unique_ptr<TPdfPrinter> Pdf;   // format 4
    TPrinterDevice PdfDevice;
    int PdfWidth = 0, PdfHeight = 0;    // the report's PDF page size (width, -height)
    std::string FileName;
    std::string AppendTo;   // append-PDF mode: the shared document the pages join
    std::string EmfBase;   // format 7
    // Set by ExportField and cleared by EndOfSection, so a section without exported fields adds no
    // line.
    bool LineWritten = false;
    bool Window = false;   // the progress window shows the run

    // Runs when the last shared pointer to the run goes, on success as on failure. The PDF writer
    // is released before the part file is removed, so that it no longer holds that file.
    ~TListingExport() {
        if (Text) std::fclose(Text);
        if (Book) {
            TClassicNumbers classic;
            workbook_close(Book);
        }
        // A failed append leaves no part file behind.
        Pdf.reset();
        if (!AppendTo.empty()) std::remove(FileName.c_str());
    }

    // Sheet n (1-based) named after the listing title: "T", "T 2", ...
    void AddSheet() {
        std::string name;
        if (!SheetTitle.empty()) {
            name = SheetTitle;
            if (!Sheets.empty()) name += " " + std::to_string(Sheets.size() + 1);
            // The spreadsheet refuses these characters and names over 31 characters.
            for (char& c : name)
                if (std::string("[]:*?/\\").find(c) != std::string::npos) c = '_';
            // The cut comes after the number is added and before the conversion to UTF-8, so it
            // cannot split a UTF-8 sequence. A title of 31 characters loses its " 2" here and
            // repeats the first sheet's name.
            if (name.size() > 31) name = name.substr(0, 31);
        }
        std::string utf8 = AnsiToUtf8(name);
        lxw_worksheet* ws = workbook_add_worksheet(Book, name.empty() ? nullptr : utf8.c_str());
        // The library answers null for a name it refuses, such as a duplicate; without a name it
        // gives the sheet its own default one.
        if (!ws) ws = workbook_add_worksheet(Book, nullptr);
        if (!ws) throw Exception("The spreadsheet cannot take another sheet");
        Sheets.push_back(ws);
        Widths.emplace_back();
    }
    // Raises the recorded width of a column on the current sheet, where Col counts from 0. Columns
    // skipped on the way start at width 0.
    void Widen(int Col, double Chars) {
        auto& w = Widths[static_cast<size_t>(Sheet)];
        if (w.size() <= static_cast<size_t>(Col)) w.resize(static_cast<size_t>(Col) + 1, 0);
        w[static_cast<size_t>(Col)] = std::max(w[static_cast<size_t>(Col)], Chars);
    }
    // Needs Text open. A short write, as on a full disk, raises an exception and so ends the run.
    void Write(const std::string& S) {
        if (!S.empty() && std::fwrite(S.data(), 1, S.size(), Text) != S.size())
            throw Exception("The export file cannot be written");
    }
};

namespace {

constexpr int kExportFailed = 45028;
constexpr uint8_t kWarning = dkWarning;
constexpr uint16_t kButtonOK = dbOK;

// Looks at the file name without its folder, and a dot anywhere in it counts: "Sales.March" is
// taken as complete and gets no extension.
bool HasDot(const std::string& Name) { return ExtractFileName(Name).find('.') != std::string::npos; }

void ShowExportFailed() {
    try {
        ShowMessageByNumber(kExportFailed, kWarning, kButtonOK, 0, 170);
    } catch (...) {
        // No dialog installed: the answer false tells the caller.
    }
}

// Whether the file can be created (replacing an existing one).
bool CreateEmpty(const std::string& Name) {
    // Opening for writing empties an existing file at once, so this is more than a test: the old
    // content is gone even if the export fails later.
    std::FILE* f = std::fopen(Name.c_str(), "wb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Dates are not numbers here; ExportField gives them a branch of their own.
bool IsNumberValue(const TValor& V) {
    switch (V.VarType()) {
    case varSmallint: case varInteger: case varSingle: case varDouble:
    case varCurrency: case varByte: case varInt64: return true;
    default: return false;
    }
}

// Calls f for each edit control of the section, passing over other controls. A section number
// without a section does nothing.
template <class F>
void ForEachEdit(TInforme& r, int Section, F f) {
    if (TPlanaDisseny* s = r.Section(Section))
        for (int c = 0; c < s->ControlCount(); ++c)
            if (auto* e = dynamic_cast<TNouCustomEdit*>(s->Controls(c))) f(*e);
}

// An index counts only while its flag is set, so a leftover index of an absent header does not
// exclude a section.
bool IsGeneralHeader(const TInforme& r, int i) {
    return (r.TeCapInformeGeneral && i == r.CapInformeGeneral) || (r.TeCapPlanaGeneral && i == r.CapPlanaGeneral);
}

// Spreadsheet titles: a formula without one takes the label horizontally
// nearest to it in its own or an earlier section (format 3 only); answers
// whether any formula has a title.
bool SettleTitles(TInforme& r, bool FromLabels) {
    // Titles found here are stored in the formulas themselves, so they stay in the report after
    // the export. A title already present is kept.
    bool any = false;
    for (int i = 0; i < r.SectionCount(); ++i) {
        if (IsGeneralHeader(r, i)) continue;
        ForEachEdit(r, i, [&](TNouCustomEdit& e) {
            auto* f = dynamic_cast<TFormula*>(&e);
            if (!f) return;
            if (FromLabels && f->ExportTitle.empty()) {
                TNouCustomEdit* nearest = nullptr;
                int best = 0;
                // The formula's own section is searched whole, so a label placed after the formula
                // counts too.
                for (int j = 0; j <= i; ++j) {
                    if (IsGeneralHeader(r, j)) continue;
                    ForEachEdit(r, j, [&](TNouCustomEdit& o) {
                        if (&o == f) return;
                        if (!dynamic_cast<TETiqueta*>(&o) && !dynamic_cast<TFormula*>(&o)) return;
                        int d = std::abs(o.Left() - f->Left());
                        // On equal distance the one met later wins, which favours the formula's
                        // own section. For a formula at 100, a label at 90 in an earlier section
                        // gives way to one at 110 in its own.
                        if (!nearest || d <= best) {
                            nearest = &o;
                            best = d;
                        }
                    });
                }
                // Formulas compete with the labels: when the nearest element is another formula,
                // or there is none, the cast gives null and the title stays empty.
                if (auto* label = dynamic_cast<TETiqueta*>(nearest)) f->ExportTitle = label->Text();
            }
            if (!f->ExportTitle.empty()) any = true;
        });
    }
    return any;
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes) {
    std::FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f) throw Exception("The page file " + Path + " cannot be written");
    bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
    // Closing writes out the buffered bytes and can fail as well. The close stands first in the
    // condition so that it runs even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) throw Exception("The page file " + Path + " cannot be written");
}

// The report's paper in twips (A4 for -1), turned for forced landscape.
std::pair<int, int> ReportPaperTwips(const TInforme& r) {
    // Paper number 0 takes the report's own size, in tenths of a millimetre: a width of 2100 gives
    // 2100 * 1440 / 254 = 11905 twips, the fraction dropped.
    std::pair<int, int> size;
    if (r.Papel == -1) size = GetStandardPaperSizeTwips(9);
    else if (r.Papel != 0) size = GetStandardPaperSizeTwips(r.Papel);
    else size = {r.AnchoPapel * 1440 / 254, r.AltoPapel * 1440 / 254};
    if (r.Orientacion == toForzarApaisada) std::swap(size.first, size.second);
    return size;
}

// The page's device: the paper plus 100 twips each way at 96 dots per inch
// (the listing's pages break as they always did on it).
TPrinterDevice ExportPageDevice(std::pair<int, int> Size) {
    // Adding 720, half the divisor, rounds to the nearest tenth of a millimetre: 11905 + 100 =
    // 12005 twips give (12005 * 254 + 720) / 1440 = 2118.
    auto tenths = [](int twips) { return (twips * 254 + 720) / 1440; };
    return PaperDevice(tenths(Size.first + 100), tenths(Size.second + 100), 96, 0);
}

// A length in twips as hundredths of a millimetre.
int TwipsToHundredthsMm(int Twips) { return static_cast<int>((static_cast<long long>(Twips) * 2540 + 720) / 1440); }

// A text of the program's interface language ("" without one).
std::string InterfaceText(int Number) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string(); }

// Encrypts a written PDF in place: it opens without a password and allows
// printing and copying; the owner password is random and kept nowhere, so
// the other rights cannot be unlocked with a password built into the program.
void EncryptPdf(const std::string& Name) {
    std::random_device rd;
    std::string owner;
    for (int i = 0; i < 32; ++i) owner += "0123456789abcdef"[rd() % 16];
    const std::string temp = Name + ".tmp";
    try {
        // The reader keeps the source file open. Both objects end with this block, so the file is
        // released before the rename replaces it, or before the handler removes the temporary
        // copy.
        QPDF pdf;
        pdf.processFile(Name.c_str());
        QPDFWriter w(pdf, temp.c_str());
        // The empty first password lets the file open without asking. The flags in order allow
        // accessibility and text extraction, and refuse assembling pages, annotating, filling
        // forms and other changes; printing is allowed in full and the metadata is encrypted too.
        w.setR6EncryptionParameters("", owner.c_str(), true, true, false, false, false, false, qpdf_r3p_full, true);
        w.write();
    } catch (const std::exception& e) {
        std::remove(temp.c_str());
        throw Exception(std::string("The PDF document cannot be encrypted: ") + e.what());
    }
    // The original is replaced only by a complete encrypted copy; if that fails, the copy is
    // removed and the file stays as it was.
    if (std::rename(temp.c_str(), Name.c_str()) != 0) {
        std::remove(temp.c_str());
        throw Exception("The PDF document cannot be encrypted: " + Name + " cannot be replaced");
    }
}

// The shared document of append-PDF mode and whether it is kept encrypted.
struct TSharedPdf {
    // Empty while no export has started a shared document, which makes the next PDF export an
    // ordinary one.
    std::string File;
    bool Encrypt = false;
};
// One state for the whole process: ExportToFile fills it and FreeListingSharedPdf clears it.
// Background jobs neither read nor set it in ExportToFile.
TSharedPdf& SharedPdf() {
    static TSharedPdf shared;
    return shared;
}

// Adds the pages of the finished document Part at the end of Document
// (read with the empty user password when it is encrypted); the result
// replaces Document only once it is written whole.
void AppendPdfPages(const std::string& Document, const std::string& Part, bool Encrypt) {
    if (!FileExists(Document)) {
        // The shared document is gone: the new pages start it again.
        if (std::rename(Part.c_str(), Document.c_str()) != 0)
            throw Exception("The PDF document " + Document + " cannot be written");
    } else {
        const std::string temp = Document + ".tmp";
        try {
            // Both documents must live until the write is done, because the stream data of the
            // added pages is still fetched from the part document then.
            QPDF whole, part;
            whole.processFile(Document.c_str(), "");
            part.processFile(Part.c_str());
            QPDFPageDocumentHelper pages(whole);
            // The argument false puts the page after the last one, so the new pages keep their
            // order.
            for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(part).getAllPages()) pages.addPage(page, false);
            QPDFWriter w(whole, temp.c_str());
            // Without this the writer would carry over the encryption of the old document. The
            // result is written plain, and EncryptPdf then applies fresh parameters if asked to.
            w.setPreserveEncryption(false);
            w.write();
        } catch (const std::exception& e) {
            std::remove(temp.c_str());
            throw Exception("The pages cannot be added to " + Document + ": " + e.what());
        }
        if (std::rename(temp.c_str(), Document.c_str()) != 0) {
            std::remove(temp.c_str());
            throw Exception("The PDF document " + Document + " cannot be replaced");
        }
    }
    if (Encrypt) EncryptPdf(Document);
}

// Pads but does not cut: "42" to width 5 becomes three blanks and "42", while a longer text comes
// back whole and pushes later columns to the right.
std::string PadLeft(const std::string& S, size_t W) { return S.size() < W ? std::string(W - S.size(), ' ') + S : S; }

}  // namespace

// ---------------------------------------------------------------------------
// Fields and line ends

void TInforme::ExportField(TFormula& F) {
    TListingExport* x = export_.get();
    // A coordinate of 0 keeps the field out of the data exports. PDF, metafile and invoice runs
    // have neither a text file nor a workbook and leave here as well.
    if (!x || F.CoordenadaExport == 0 || (!x->Text && !x->Book)) return;
    const TValor& v = F.Value;
    bool text = IsTextValue(v);
    std::string t;
    try {
        t = F.FormatText();
        if (!text) {
            std::string n;
            ExportNumberText(t, F.Formato(), n);
            t = n;
        }
    } catch (...) {
        // A field whose text cannot be made is exported empty instead of ending the run, so the
        // fields after it keep their places.
        t.clear();
    }
    if (t.size() == 1 && t[0] == '\0') t.clear();
    {
        // Anything but a boolean true empties the text. The field itself still goes out, since
        // dropping it would shift the later columns.
        TValor c = F.EvaluateCondition();
        if (!(c.VarType() == varBoolean && c.AsBoolean())) t.clear();
    }
    // The hooks come after the condition, so for a field whose condition fails they receive the
    // empty text.
    if (FormulaTextHook) FormulaTextHook(F, t);
    if (ExportFormulaHook) ExportFormulaHook(F, t);
    // The size of the coordinate is the width for fixed-width text and its sign rules the comma in
    // format 1: -12 means 12 columns and no comma after the field.
    const size_t width = static_cast<size_t>(std::abs(F.CoordenadaExport));
    bool date = v.VarType() == varDate;
    auto dateText = [&]() -> std::string {
        TDateTime d = v.AsDate();
        return d == 0 ? std::string() : DateToYYYYMMDD(d);
    };
    if (ExportFormat == 0) {
        std::string out;
        if (text) {
            out = t;
            // Text is aligned left and takes one column more than its width. With width 5, "AB" is
            // filled up to 6 characters and "ABCDEFG" is cut to "ABCDEF"; dates and numbers are
            // aligned right in the width alone.
            out.resize(width + 1, ' ');
        } else if (date) {
            // A missing date keeps its columns blank so later fields stay in place.
            out = PadLeft(dateText(), width);
        } else {
            out = PadLeft(TrimBoth(t), width);
        }
        x->Write(AnsiToOem(out));
        x->LastWasComma = false;
    } else if (ExportFormat == 1) {
        std::string out;
        if (text) {
            // A double quote inside the text would end the quoted field early, so it becomes an
            // apostrophe.
            std::replace(t.begin(), t.end(), '"', '\'');
            out = "\"" + t + "\"";
        } else if (date) {
            out = dateText();
        } else {
            out = TrimBoth(t);
        }
        // EndOfSection needs this to know whether the last byte of the line is a comma it may
        // overwrite.
        x->LastWasComma = F.CoordenadaExport > 0;
        if (x->LastWasComma) out += ",";
        x->Write(AnsiToOem(out));
    } else if (x->Book) {
        if (!x->TitlesSettled || x->Row <= 1) {
            // Settled before the first cell is written, because the answer decides whether the
            // data starts on the first or second row; changing it later would leave rows out of
            // line.
            if (!x->TitlesSettled) x->Titles = SettleTitles(*this, ExportFormat == 3);
            x->TitlesSettled = true;
        }
        lxw_worksheet* ws = x->Sheets[static_cast<size_t>(x->Sheet)];
        auto col = static_cast<lxw_col_t>(x->Column);
        // Row returns to 0 on every new sheet, so the titles are repeated there. Each is written
        // together with the first line's field in the same column.
        if (x->Row == 0 && x->Titles) {
            std::string title = AnsiToUtf8(F.ExportTitle);
            if (!title.empty()) worksheet_write_string(ws, 0, col, title.c_str(), nullptr);
            x->Widen(x->Column, static_cast<double>(F.ExportTitle.size()));
        }
        auto row = static_cast<lxw_row_t>(x->Row + (x->Titles ? 1 : 0));
        if (IsNumberValue(v)) {
            std::string n = TrimBoth(t);
            double d = 0;
            // The number is read back from the formatted text, so the cell holds the value as the
            // format shows it. An empty text leaves d at 0 and is written as 0; a text that is no
            // number goes in as text.
            bool ok = n.empty() || TryTextToNumber(n, d);
            if (ok) {
                TClassicNumbers classic;
                worksheet_write_number(ws, row, col, d, nullptr);
            }
            else worksheet_write_string(ws, row, col, AnsiToUtf8(t).c_str(), nullptr);
            x->Widen(x->Column, static_cast<double>(n.size()));
        } else if (date && v.AsDate() != 0) {
            // The date goes in as its day number, and the cell format shows it as a date;
            // "dd/mm/yyyy" takes 10 characters, hence the width below.
            worksheet_write_number(ws, row, col, v.AsDate(), x->DateFormat);
            x->Widen(x->Column, 10);
        } else {
            worksheet_write_string(ws, row, col, AnsiToUtf8(t).c_str(), nullptr);
            // Measured on the text before its conversion, since UTF-8 takes several bytes for an
            // accented letter and would widen the column too much.
            x->Widen(x->Column, static_cast<double>(t.size()));
        }
        // Moves on even after an empty field, so that each later field stays in its own column.
        ++x->Column;
        x->HighestColumn = std::max(x->HighestColumn, x->Column);
    }
    x->LineWritten = true;
}

void TInforme::EndOfSection() {
    ++SectionsPrinted;
    TListingExport* x = export_.get();
    if (x && x->Window) {
        if (ProgressLine) ProgressLine(DllText(FitxerIdioma(), 45027) + " " + std::to_string(SectionsPrinted));
        if (ProcessMessages) ProcessMessages();
    }
    // During a run the flag is up only around the PrintPage calls of the data and metafile
    // exports; a section ended at another time writes no line end.
    if (!x || !exporting_) return;
    if (x->LineWritten) {
        if (ExportFormat == 0) {
            x->Write("\r\n");
        } else if (ExportFormat == 1) {
            // The line end takes the place of the trailing comma; a field
            // without one keeps its last character.
            if (x->LastWasComma) std::fseek(x->Text, -1, SEEK_CUR);
            // After the step back the carriage return overwrites the comma: the bytes "A",12, end
            // up as "A",12 followed by the line end.
            x->Write("\r\n");
            x->LastWasComma = false;
        } else if (x->Book) {
            // Row counts from 0, so format 2 puts 65536 lines on a sheet. Format 3 stops one line
            // earlier, at 65535, which with the title row again makes 65536 rows.
            int last = ExportFormat == 2 ? 65535 : 65534;
            if (x->Row >= last) {
                // The sheet must exist before Sheet moves on to it, because ExportField and Widen
                // use that index without a check.
                x->AddSheet();
                ++x->Sheet;
                x->Row = 0;
            } else {
                ++x->Row;
            }
        }
        x->Column = 0;
    }
    x->LineWritten = false;
}

// ---------------------------------------------------------------------------
// Preparing, running and closing an export

bool TInforme::ExportToFile(bool CloseDataAfter, int Format, bool ShowWindow, const std::string& FileName) {
    // This local pointer keeps the run state alive after export_ is reset, so the destructor does
    // its closing when the method returns or throws.
    auto x = std::make_shared<TListingExport>();
    ExportFormat = Format;
    std::string name = FileName;
    auto fail = [&] {
        export_.reset();
        ShowExportFailed();
        return false;
    };
    switch (Format) {
    case 0:
    case 1:
        if (!HasDot(name)) name += Format == 0 ? ".TXT" : ".CSV";
        x->Text = std::fopen(name.c_str(), "wb");
        if (!x->Text) return fail();
        break;
    case 2:
    case 3: {
        if (!HasDot(name)) name += ".XLS";
        // The library does not open the file until the workbook is closed, so a name that cannot
        // be written is found here, before the whole listing runs.
        if (!CreateEmpty(name)) return fail();
        lxw_workbook_options options{};
        options.use_zip64 = LXW_TRUE;
        x->Book = workbook_new_opt(name.c_str(), &options);
        if (!x->Book) return fail();
        x->DateFormat = workbook_add_format(x->Book);
        format_set_num_format(x->DateFormat, "dd/mm/yyyy");
        x->SheetTitle = Trim(ListingTitle).empty() ? std::string() : CleanFileName(Trim(ListingTitle));
        x->AddSheet();
        break;
    }
    case 4: {
        if (!HasDot(name)) name += ".PDF";
        // Append-PDF mode: a later export's pages are written apart and then
        // join the session's shared document.
        if (ListingAppendPdf && !BackgroundJob && !SharedPdf().File.empty()) {
            x->AppendTo = SharedPdf().File;
            // The name asked for is set aside in this mode. The part file lies next to the shared
            // document, so renaming it into place stays on one volume.
            name = x->AppendTo + ".part";
        }
        // A file that survives the removal is held by another program, and the export is refused.
        // The test file is removed again so that a run that draws nothing leaves no empty
        // document, and so that FileExists can later tell whether one was written.
        std::remove(name.c_str());
        if (FileExists(name) || !CreateEmpty(name)) return fail();
        std::remove(name.c_str());
        // The report's paper; the page has 100 twips more each way.
        std::pair<int, int> size = ReportPaperTwips(*this);
        x->PdfWidth = size.first;
        x->PdfHeight = -size.second;
        x->PdfDevice = ExportPageDevice(size);
        x->Pdf = std::make_unique<TPdfPrinter>(name, x->PdfDevice);
        x->Pdf->Title = ListingTitle;
        break;
    }
    case 5:
    case 6:
        // The signed invoice goes to the ".XSIG" file the user was asked to
        // replace, not over an ".XML" file of the same name.
        if (!HasDot(name)) name += Format == 6 ? ".XSIG" : ".XML";
        // The invoice's content is the print job's: its routine writes the file.
        if (!InvoiceRoutine) ListingNotBuilt("The electronic invoice without its print job's routine");
        // Outside a background job nothing would write the file; that is no success.
        if (!BackgroundJob) throw Exception("The electronic invoice is written only by a background print job");
        break;
    case 7:
        // The first page's name serves as the test; the page written first replaces this empty
        // file unless the export goes to a single file.
        if (!CreateEmpty(name + ".001")) return fail();
        x->EmfBase = name;
        break;
    default: break;
    }
    x->FileName = name;
    // RunExport, ExportField and EndOfSection reach the run through this member, so it is set once
    // the output is ready and before anything runs.
    export_ = x;
    bool cancelled = false;
    try {
        RunExport(CloseDataAfter, ShowWindow);
    } catch (const EListingRun&) {
        // A cancelled run arrives as the same exception as a failed one. Only the two request
        // flags tell them apart: with neither set, it is an error for the caller.
        if (!AbortRequest && !CancelRequest) {
            export_.reset();
            throw;
        }
        cancelled = true;
    } catch (...) {
        export_.reset();
        throw;
    }
    // A run without pages still succeeds if nobody cancelled. With CancelRequest set, 0 pages give
    // false, while 3 pages give true provided the run was not broken off by the exception.
    bool done = !cancelled && (PagesProduced() > 0 || !CancelRequest);
    try {
        if (x->Text) {
            // The last buffered bytes are written by the close, so its result decides too. The
            // pointer is cleared before the exception, or the destructor would close the file a
            // second time.
            bool closed = std::fclose(x->Text) == 0;
            x->Text = nullptr;
            if (!closed) throw Exception("The export file cannot be written");
        }
        if (x->Book) {
            // The spreadsheet writer prints its numbers through the C library.
            TClassicNumbers classic;
            // Each column gets its longest text plus one character, but no less than the usual
            // 8.43: a longest text of 10 gives 11, one of 3 gives 8.43. Columns a sheet has not
            // used are passed over.
            for (size_t s = 0; s < x->Sheets.size(); ++s)
                for (int c = 0; c < x->HighestColumn && c < static_cast<int>(x->Widths[s].size()); ++c)
                    worksheet_set_column(x->Sheets[s], static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                         std::max(8.43, x->Widths[s][static_cast<size_t>(c)] + 1), nullptr);
            // The workbook is freed even when the close reports an error, so the pointer is
            // cleared before the result is looked at.
            lxw_error e = workbook_close(x->Book);
            x->Book = nullptr;
            if (e != LXW_NO_ERROR) throw Exception(std::string("The spreadsheet cannot be written: ") + lxw_strerror(e));
            GrantStandardAccess(name);
        }
        if (x->Pdf) {
            if (x->Pdf->Printing()) x->Pdf->EndDoc();
            // Destroying the writer releases the file, which is then read and replaced by the
            // append or the encryption.
            x->Pdf.reset();
            if (!x->AppendTo.empty()) {
                // Removes the part file on leaving the block, also when the append throws. It
                // holds a copy of the name because name is changed to the shared document below.
                struct TPart {
                    std::string name;
                    ~TPart() { std::remove(name.c_str()); }
                } part{name};
                // A cancelled run leaves the shared document as it was; its part file is dropped.
                if (done && FileExists(name)) AppendPdfPages(x->AppendTo, name, SharedPdf().Encrypt);
                name = x->AppendTo;
            } else {
                // The choice made for the first export is stored with the shared document, so
                // later appends follow it whatever UnencryptedPdf says by then.
                if (!UnencryptedPdf && FileExists(name)) EncryptPdf(name);
                // The first export of append-PDF mode starts the shared document.
                if (ListingAppendPdf && !BackgroundJob && done && FileExists(name))
                    SharedPdf() = TSharedPdf{name, !UnencryptedPdf};
            }
            if (FileExists(name)) GrantStandardAccess(name);
        }
    } catch (...) {
        export_.reset();
        throw;
    }
    export_.reset();
    return done;
}

// Writes the report as metafile pages named after BaseName, asking first for a page range if
// AskMergeRange is set. Answers false when the range dialog is cancelled, the first file cannot be
// created or the run is cancelled; other errors are thrown on.
bool TInforme::ExportForMerge(bool CloseDataAfter, int Page, bool ShowWindow, const std::string& BaseName, int PageCount) {
    ExportFormat = 7;
    FirstPage = 1;
    LastPage = 2147483647;
    if (AskMergeRange) {
        if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
        HideProgressWindow();
        // The switch is one-shot and the wait window comes back whatever the
        // answer (a cancel must not leave it out of sight).
        struct TBack {
            TInforme& r;
            ~TBack() {
                ::ShowProgressWindow();
                r.AskMergeRange = false;
            }
        } back{*this};
        // With a single page there is nothing to choose, but the switch is still cleared when this
        // block ends.
        if (PageCount > 1) {
            if (!ListingMergeRangeDialog) ListingNotBuilt("The correspondence page-range dialog (no window installed)");
            TListingMergeRange range;
            range.CorrespondenceMode = CorrespondenceMode;
            range.PageCount = PageCount;
            range.HelpContext = CorrespondenceMode ? 23122 : 23120;
            range.Pages = false;
            range.FromPage = range.ToPage = Page == -1 ? std::string("1") : std::to_string(Page);
            if (!ListingMergeRangeDialog(range)) return false;
            // Without a chosen range the limits set at the start stay, which means all pages.
            if (range.Pages) {
                FirstPage = ValInt(range.FromPage);
                LastPage = ValInt(range.ToPage);
            }
        }
    }
    if (!CreateEmpty(BaseName + ".001")) {
        ShowExportFailed();
        return false;
    }
    auto x = std::make_shared<TListingExport>();
    x->EmfBase = x->FileName = BaseName;
    export_ = x;
    bool cancelled = false;
    try {
        RunExport(CloseDataAfter, ShowWindow);
    } catch (const EListingRun&) {
        export_.reset();
        if (!AbortRequest && !CancelRequest) throw;
        cancelled = true;
    } catch (...) {
        export_.reset();
        throw;
    }
    export_.reset();
    return !cancelled && (PagesProduced() > 0 || !CancelRequest);
}

// Draws the pages of the print range with a metafile printer put in the place of the report's own,
// and writes each to its own file. Needs export_ set, with the base name in it.
void TInforme::ExportMetafilePages() {
    TListingExport* x = export_.get();
    const std::string& base = x->EmfBase;
    // A base name ending in ".PW" gets the first page of the range, under that very name;
    // otherwise each page has its own numbered file.
    const bool single = UpperCase(ExtractFileExt(base)) == ".PW";
    // the pages keep their text as text: a reader (the PDF sent by mail) finds the words
    const std::pair<int, int> paper = ReportPaperTwips(*this);
    auto pagesOut = std::make_unique<TMetafilePrinter>(ExportPageDevice(paper), TwipsToHundredthsMm(paper.first + 100),
                                                       TwipsToHundredthsMm(paper.second + 100));
    // The report's own printer waits here and is put back on both ways out; leaving early without
    // that would lose it.
    std::unique_ptr<TPrinter> keep = std::move(printer_);
    printer_ = std::move(pagesOut);
    try {
        bool more = true;
        int saved = 0;
        for (int p = std::max(1, FirstPage); more && p <= LastPage; ++p) {
            // Three digits name the pages.
            if (!single && saved == 999) throw Exception("A merge export holds at most 999 pages");
            if (x->Window && ProgressLine) ProgressLine(InterfaceText(45026) + " " + std::to_string(p));
            // Each page is a document of its own, so the front entry read after EndDoc is the page
            // just drawn.
            printer_->BeginDoc();
            exporting_ = true;
            more = PrintPage(printer_->Canvas(), p);
            exporting_ = false;
            printer_->EndDoc();
            auto* pages = static_cast<TMetafilePrinter*>(printer_.get());
            // The files are numbered by pages saved, not by page number: pages 5 to 7 become .001,
            // .002 and .003. The min keeps the unsigned subtraction below from passing under zero.
            std::string ext = std::to_string(++saved);
            ext = std::string(3 - std::min<size_t>(3, ext.size()), '0') + ext;
            WriteFileBytes(single ? base : base + "." + ext, pages->Pages().front());
            if (single) break;
        }
    } catch (...) {
        exporting_ = false;
        if (printer_->Printing()) printer_->Abort();
        printer_ = std::move(keep);
        throw;
    }
    printer_ = std::move(keep);
    // The writable-name probe is no page of a single-file export.
    if (single) std::remove((base + ".001").c_str());
}

// Resets the counters, opens the data if needed and runs the export as one job, either directly or
// inside the progress window. ExportToFile and ExportForMerge prepare export_ for it and clear it
// afterwards.
void TInforme::RunExport(bool CloseDataAfter, bool ShowWindow) {
    TListingExport* x = export_.get();
    if (!x) throw Exception("No export is prepared");
    if (ShowWindow && !ListingExportingWindow) ListingNotBuilt("The export progress window (no window installed)");
    SectionsPrinted = 0;
    x->Sheet = x->Row = x->Column = x->HighestColumn = 0;
    x->LineWritten = false;
    if (!dataOpen_) OpenData();
    // PrintPage can throw while the flag is up; this takes it down however the method is left.
    struct TRestore {
        TInforme& r;
        ~TRestore() { r.exporting_ = false; }
    } restore{*this};
    bool afterCalled = false;
    auto job = [&] {
        if (BeforeExport) BeforeExport();
        if (ExportFormat == 4) {
            if (ShowWindow && ProgressCaption) ProgressCaption(InterfaceText(335) + ListingTitle);
            // Pages of the print range drawn into the PDF writer, measured on its page.
            std::unique_ptr<TPrinter> keep = std::move(printer_);
            // The report's printer is set aside and the PDF writer takes its place, so PrintPage
            // draws into it. Until it is handed back, the run state holds no writer.
            printer_.reset(x->Pdf.release());
            try {
                bool more = true;
                // The document is begun with the first page drawn, so a range whose last page lies
                // before its first begins none. Later pages call NewPage, since BeginDoc already
                // provides the first.
                bool begun = false;
                for (int p = std::max(1, FirstPage); more && p <= LastPage; ++p) {
                    if (x->Window && ProgressLine) ProgressLine(InterfaceText(45025) + " " + std::to_string(p));
                    if (!begun) {
                        printer_->BeginDoc();
                        begun = true;
                    } else {
                        printer_->NewPage();
                    }
                    more = PrintPage(printer_->Canvas(), p);
                    if (x->Window && ProcessMessages) ProcessMessages();
                }
                if (begun) printer_->EndDoc();
            } catch (...) {
                if (printer_->Printing()) printer_->Abort();
                // Handed back even after a failure, so that the run state releases the file before
                // it removes a part file.
                x->Pdf.reset(static_cast<TPdfPrinter*>(printer_.release()));
                printer_ = std::move(keep);
                throw;
            }
            x->Pdf.reset(static_cast<TPdfPrinter*>(printer_.release()));
            printer_ = std::move(keep);
        } else if (ExportFormat == 7) {
            ExportMetafilePages();
        } else if (ExportFormat == 5 || ExportFormat == 6) {
            if (x->Window && ProgressLine) ProgressLine(x->FileName);
            InvoiceRoutine(*this, x->FileName);
            SectionsPrinted = 1;
        } else {
            // Data exports run the whole listing whatever the print range.
            bool more = true;
            for (int p = 1; more; ++p) {
                exporting_ = true;
                // No canvas is passed, so nothing is drawn; the output comes from the fields and
                // section ends, which is why the flag is raised around the call.
                more = PrintPage(nullptr, p);
                exporting_ = false;
            }
        }
        // Set before the call: if AfterExport itself throws, the handler below must not run it a
        // second time.
        afterCalled = true;
        if (AfterExport) AfterExport();
    };
    try {
        x->Window = ShowWindow;
        // The run state outlives the progress window, so the flag is cleared here to stop
        // EndOfSection reporting to a window that has gone.
        struct TWindowOff {
            TListingExport& x;
            ~TWindowOff() { x.Window = false; }
        } windowOff{*x};
        // The job refers to local variables of this method, so the window has to run it before it
        // returns.
        if (ShowWindow) ListingExportingWindow(*this, job);
        else job();
    } catch (...) {
        exporting_ = false;
        // A failed job still gets its AfterExport, before the data is closed, so what BeforeExport
        // set up can be undone.
        if (!afterCalled && AfterExport) {
            afterCalled = true;
            AfterExport();
        }
        if (CloseDataAfter) CloseData();
        throw;
    }
    if (CloseDataAfter) CloseData();
}

std::function<void(TInforme&, const std::function<void()>&)> ListingExportingWindow;

std::function<bool(TListingExportChoice&)> ListingExportDialog;
std::function<bool(TListingMergeRange&)> ListingMergeRangeDialog;
uint8_t ListingAppendPdf = 0;
const std::string& ListingSharedPdfFile() { return SharedPdf().File; }
// Forgets the document without deleting it; the next PDF export in append mode starts a new one.
void FreeListingSharedPdf() { SharedPdf() = TSharedPdf{}; }
std::function<void(const std::string&)> ListingShellOpenDocument;
std::string ListingLastExportFolder;
bool ListingOpenExportWhenDone = false;

// Stores the dialog's choice, counted from 1, in the form ReadExportFilterIndex accepts; root name
// and version must stay the same in both.
void WriteExportFilterIndex(TXMLDocument& Document, int FilterIndex) {
    SetXmlDocumentDefaults(Document);
    pugi::xml_node root = Document.Doc().append_child("HQCL1");
    root.append_child("VERSION").text().set("000001");
    root.append_child("NUMERO_OPCION").text().set(std::to_string(FilterIndex).c_str());
}

bool ReadExportFilterIndex(const TXMLDocument& Document, int& FilterIndex) {
    // An empty document gives a nameless root and is refused like a foreign one. On refusal
    // FilterIndex keeps the caller's value.
    pugi::xml_node root = Document.Doc().document_element();
    if (std::string(root.name()) != "HQCL1" || std::string(root.child("VERSION").text().get()) != "000001")
        return false;
    FilterIndex = ValInt(root.child("NUMERO_OPCION").text().get());
    return true;
}

namespace {

struct TExportRow {
    const char* Description;
    const char* Extension;
};
// The position is the format number that ExportToFile takes, one less than the dialog's filter
// index, so a row put in between would change the formats after it. The two invoice rows come last
// so that ExportData can leave them out.
constexpr TExportRow kExportRows[] = {
    {"Texto", "txt"}, {"Texto Delimitado", "csv"}, {"Excel", "xls"}, {"Excel con T\xEDtulos", "xls"},
    {"Documento PDF", "pdf"}, {"Facturae v3.2", "xml"}, {"Facturae v3.2 firmada", "xsig"},
};

}  // namespace

std::string PreviewExportKindsList(bool ShowXml) {
    std::string list;
    bool broken = false;
    for (const TExportRow& row : kExportRows) {
        const bool xml = SameText(row.Extension, "xml") || SameText(row.Extension, "xsig");
        if (xml && !ShowXml) continue;
        if (xml && !broken) {
            // One line break stands before the first XML kind, which puts those kinds on a line of
            // their own.
            list += '\r';
            broken = true;
        }
        list += std::string("  ") + row.Description + ", ";
    }
    // Removes the separator after the last kind; the final Trim takes off the blanks before the
    // first.
    if (list.size() >= 2 && list.compare(list.size() - 2, 2, ", ") == 0) list.resize(list.size() - 2);
    return Trim(list);
}

// No current page is known here, so -1 makes the dialog start at page 1, and the huge count makes
// it offer a page range.
void TInforme::ExportDataAll(bool CloseDataAfter) { ExportData(CloseDataAfter, -1, 2147483647); }

// Shows the export dialog again and again until an export succeeds, the user cancels it or
// CancelRequest is set. The file opened at the end is the one whose name was checked.
void TInforme::ExportData(bool CloseDataAfter, int Page, int PageCount) {
    if (!ListingExportDialog) ListingNotBuilt("The export file dialog (no window installed)");
    FirstPage = 1;
    LastPage = 2147483647;
    if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
    exporting_ = true;
    bool done = false;
    // Refers to done rather than copying it, so it sees the final value, also when an exception
    // leaves the method: any end without a finished export counts as a cancel.
    struct TEnd {
        TInforme& r;
        bool& done;
        ~TEnd() {
            r.exporting_ = false;
            if (!done) r.CancelRequest = true;
        }
    } end{*this, done};
    TListingExportChoice c;
    const int rows = ElectronicInvoice ? 7 : 5;
    for (int i = 0; i < rows; ++i) {
        c.Filter += std::string(kExportRows[i].Description) + " (*." + kExportRows[i].Extension + ")|*." +
                    kExportRows[i].Extension + "|";
    }
    // Each row ends in a bar, as in "Texto (*.txt)|*.txt|"; the last bar would begin an empty
    // entry.
    c.Filter.pop_back();
    // The filter index counts from 1, so 5 is the PDF row, which is format 4.
    c.FilterIndex = c.PdfFilterIndex = 5;
    if (ElectronicInvoice && XmlParserAvailable(false)) {
        TXMLDocument d;
        int index = 0;
        if (LoadXmlSetting("HQCL1", d) && ReadExportFilterIndex(d, index)) c.FilterIndex = index;
    }
    c.FileName = "EXPORT";
    c.ShowPageRange = PageCount > 1;
    c.FromPage = c.ToPage = Page == -1 ? 1 : Page;
    c.PageRangeSelected = false;
    c.MaxPage = PageCount;
    c.Title = "Exportar Datos Como";
    c.InitialDir = ListingLastExportFolder;
    std::string exported;
    while (!done && !CancelRequest) {
        if (!ListingExportDialog(c)) break;
        const int format = c.FilterIndex - 1;
        std::string check = c.FileName;
        // Must match the extensions ExportToFile adds, format by format. Otherwise the question
        // about replacing would ask about a different file from the one written.
        static const char* const kAdded[] = {".TXT", ".CSV", ".XLS", ".XLS", ".PDF", ".XML", ".XSIG"};
        if (format == 7) check += ".001";
        else if (!HasDot(check) && format >= 0 && format < 7) check += kAdded[format];
        if (format == 4 && c.PageRangeSelected) {
            FirstPage = c.FromPage;
            LastPage = c.ToPage;
        } else {
            // The dialog may come back after a failed try, so a range taken for a PDF must not
            // carry over to the next choice.
            FirstPage = 1;
            LastPage = 2147483647;
        }
        if (FileExists(check)) {
            // Refusing to replace the file brings the dialog back, with the earlier choices still
            // in c.
            if (ShowMessageByNumber(45029, dkInformation, dbOK | dbCancel, 0, 170) != mrOk) continue;
            std::remove(check.c_str());
            // A file still there after the removal is in use or protected; the user is told and
            // may choose another name.
            if (FileExists(check)) {
                ShowExportFailed();
                continue;
            }
        }
        ListingLastExportFolder = ExtractFilePath(c.FileName);
        // RunExport raises and lowers this flag itself around its pages, so it is taken down
        // before the export starts.
        exporting_ = false;
        done = ExportToFile(CloseDataAfter, format, true, c.FileName);
        exporting_ = true;
        exported = check;
    }
    if (done && ElectronicInvoice && XmlParserAvailable(false)) {
        TXMLDocument d;
        WriteExportFilterIndex(d, c.FilterIndex);
        SaveXmlSetting("HQCL1", d);
    }
    if (done && !CancelRequest && ListingOpenExportWhenDone) {
        // The switch holds for one export and is cleared first, so that it does not stay set if
        // opening the file throws.
        ListingOpenExportWhenDone = false;
        if (!ListingShellOpenDocument) ListingNotBuilt("Opening the exported file (no desktop installed)");
        ListingShellOpenDocument(exported);
    }
}
