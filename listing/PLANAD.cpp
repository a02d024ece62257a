// listing/PLANAD.cpp
#include "listing/PLANAD.h"
#include "listing/SectionDialogs.h"

#include <zlib.h>

#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/INFORME3.h"
#include "listing/TwipsCanvas.h"
#include "listing/NOUEXTCT.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "expr/Tipaval.h"
#include "platform/db/DB.h"
#include "platform/ui/PictureFormats.h"
#include "xbase/CB4Tables.h"
#include "xbase/FileServices.h"
#include "xbase/Noutable.h"

namespace {
// A typed null setter for the list properties: each list belongs to the section and is reached
// through its getter, not replaced.
constexpr void (TPlanaDisseny::*kNoListSetter)(TStringList*) = nullptr;
constexpr int kCrArrow = -2, kCrHandPoint = -21;

}  // namespace

TPlanaDisseny::TPlanaDisseny(TComponent* AOwner)
    : TNouCustomControl(AOwner),
      formula_(std::make_unique<TStringList>()),
      abans_(std::make_unique<TStringList>()),
      despres_(std::make_unique<TStringList>()),
      busqueda_(std::make_unique<TStringList>()) {
    Color = 0xFFFFFF;
    Cursor = kCrArrow;
    Transparent = false;
}

TPlanaDisseny::~TPlanaDisseny() = default;

void TPlanaDisseny::SetGSizeX(int Value) {
    // Sizes up to 10 are ignored and the old one stays. From 11 to 24 the size is taken but the
    // grid is hidden; from 25 on the visibility is left as it is.
    if (Value <= 10) return;
    gSizeX_ = Value;
    if (Value < 25) gVisible_ = false;
}

void TPlanaDisseny::SetGSizeY(int Value) {
    if (Value <= 10) return;
    gSizeY_ = Value;
    if (Value < 25) gVisible_ = false;
}

// Asking for a visible grid works only when both sizes are at least 25. With 283 by 20 the grid
// stays hidden.
void TPlanaDisseny::SetGVisible(bool Value) { gVisible_ = Value && gSizeX_ >= 25 && gSizeY_ >= 25; }

void TPlanaDisseny::SetFondo(const std::string& Value) {
    fondo_ = Value;
    // Drops the loaded picture, so the next PrintBackground reads the file again, even when the
    // same name is set.
    fondoLoaded_ = false;
    fondoPicture_.reset();
}

void TPlanaDisseny::ResetGrid() {
    // The grid values here are the defaults given in Class(), written to the fields directly. The
    // cursors of the section and its direct controls are reset along with them.
    gSizeX_ = 283;
    gSizeY_ = 283;
    GEnabled = true;
    gVisible_ = false;
    GColor = 0xFF0000;
    GRatlles = false;
    Cursor = kCrArrow;
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->Cursor = kCrHandPoint;
}

// A selection sort that works through the control order itself. Each pass brings one control to
// the beginning of the list: tops 10, 30, 20 become 30, 10, 20, then 20, 30, 10, then 10, 20, 30.
// Text mode profits from this order, since it joins only neighbouring elements into a line.
void TPlanaDisseny::SortElementsByPosition() {
    int n = ControlCount();
    for (int i = 0; i < n; ++i) {
        // The greatest Top (ties: greatest Left) among positions i.. goes to the back.
        int best = i;
        for (int j = i + 1; j < n; ++j) {
            TListingControl* a = Controls(j);
            TListingControl* b = Controls(best);
            if (a->Top() > b->Top() || (a->Top() == b->Top() && a->Left() > b->Left())) best = j;
        }
        Controls(best)->SendToBack();
    }
}

void TPlanaDisseny::ResetFormulaExportColumns(TObject*) {
    // Looks at the section's direct controls only and passes over elements that are not formulas.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* f = dynamic_cast<TFormula*>(Controls(i))) f->CoordenadaExport = 0;
}

void TPlanaDisseny::SetTwipsBounds(int ATLeft, int ATTop, int ATWidth, int ATHeight) {
    TNouCustomControl::SetTwipsBounds(ATLeft, ATTop, ATWidth, ATHeight);
}

void TPlanaDisseny::ElementMouseDown(TObject*, int, unsigned, int, int) {
    ListingNotBuilt("The designer's mouse handling on sections");
}

void TPlanaDisseny::ShowProperties(TObject*) {
    // The check comes first because calling an empty std::function would throw an error that says
    // nothing about the dialog.
    if (!ListingSectionPropertiesDialog) ListingNotBuilt("The section properties dialog (no window installed)");
    ListingSectionPropertiesDialog(*this, false);
}
bool TPlanaDisseny::ShowPropertiesForNewSection(TObject*) {
    if (!ListingSectionPropertiesDialog) ListingNotBuilt("The section properties dialog (no window installed)");
    // The second argument tells the dialog that the section is new, and the dialog's answer is
    // handed back to the caller.
    return ListingSectionPropertiesDialog(*this, true);
}
void TPlanaDisseny::ApplyPositionDialog(TObject*) { ListingNotBuilt("The section properties dialog"); }

static bool TextConditionHolds(TNouElement& e) {
    Variant c = e.EvaluateCondition();
    // Only a boolean true lets the element print. A result of another type counts as not
    // fulfilled.
    return c.VarType() == varBoolean && c.AsBoolean();
}

// Text mode: the texts of a line are gathered into one device line. Only
// the detail goes across: while a row of records is not complete its lines
// wait in the elements that started them and take the next columns' texts.
// Lines of top-to-bottom columns and of every other section are written at
// once (a row still waiting is written first, so the lines keep their order).
static void CollectTextModeLines(TPlanaDisseny& s, TInforme& report, TCanvas* Canvas, int X, int Y, TRect& Area) {
    // All three conditions are needed: more than one record in a row, records running to the
    // right, and this section being the detail.
    const bool across = report.RegHoritzontals > 1 && report.RegistresDreta && &s == report.Section(report.Detall);
    if (!across) report.DrawDeferredItems();
    // With 3 records in a row, columns 1 and 2 leave their lines waiting and column 3 completes
    // them.
    const bool lastColumn = report.TextModeColumn() >= report.RegHoritzontals;
    bool pending = false;
    int lineTop = 0, lineY = 0;
    TPasFont linePas = cpi10;
    std::string line;
    TNouWinControl* starter = nullptr;
    // Ends the current line. It is either parked in the element that started it, where the same
    // element finds it for the next record, or sent to the device. Without an open line it only
    // clears the buffer.
    auto flushLine = [&] {
        if (pending) {
            if (across && !lastColumn) {
                starter->PendingLine = line;
                starter->PendingY = lineY;
                starter->PendingPas = linePas;
                starter->HasPendingLine = true;
            } else {
                report.EmitTextModeLine(lineY, linePas, line, &s.Font);
            }
        }
        pending = false;
        line.clear();
    };
    for (int c = 0; c < s.ControlCount(); ++c) {
        auto* e = dynamic_cast<TNouElement*>(s.Controls(c));
        if (!e) continue;
        auto* t = dynamic_cast<TNouWinControl*>(e);
        // Elements that are not window controls add no text to a line. They print at once at their
        // own position and leave the open line untouched.
        if (!t) {
            e->PrintOn(Canvas, X + e->TLeft(), Y + e->TTop(), Area);
            continue;
        }
        // Tested before the line logic, so a suppressed element can neither start a line nor break
        // one.
        if (!TextConditionHolds(*t)) continue;
        // A line has one top and one pitch, and a change in either closes it. Only consecutive
        // elements are compared, so the order of the controls decides which texts share a line.
        if (!pending || t->TTop() != lineTop || t->Pas() != linePas) {
            flushLine();
            if (!across) t->SetTextModePrepared(false);
            pending = true;
            starter = t;
            lineTop = t->TTop();
            linePas = t->Pas();
            lineY = Y + t->TTop();
            // Takes up the line left by the previous column, with that line's vertical position.
            // The waiting mark is cleared at once, so the line cannot be used twice; flushLine
            // sets it again if the row is still incomplete.
            if (across && t->HasPendingLine) {
                line = t->PendingLine;
                lineY = t->PendingY;
                t->HasPendingLine = false;
                t->PendingLine.clear();
            }
        }
        // Colour and style are set before the text is added, because elements on the same line may
        // differ in them.
        report.SetTextModeLook(t->Font.Color, t->Font.Style);
        t->AddTextModeLine(X + t->TLeft() - report.TextModeOriginX(), line, t->Pas());
    }
    // The last line has no following element to close it.
    flushLine();
}

void TPlanaDisseny::PrintOn(TCanvas* Canvas, int X, int Y, TRect& Area) {
    // Text output replaces the painting completely: neither shading nor background picture nor the
    // inherited printing takes place.
    if (TInforme* report = dynamic_cast<TInforme*>(Parent()); report && report->TextModeOutput()) {
        CollectTextModeLines(*this, *report, Canvas, X, Y, Area);
        return;
    }
    if (Canvas) {
        if (auto* report = dynamic_cast<TInforme*>(Parent())) {
            // Painted from the bottom up: first the shading, then the background picture, then the
            // elements by the inherited call. Without a canvas only the inherited call runs.
            ShadeLinedPaper(*report, *Canvas, X, Y);
            // The background picture shows on screen and export pages, not on paper.
            TPrinter* printer = report->Printer();
            // Being on paper is not enough: the canvas must also be the printer's own, so drawing
            // on any other canvas still shows the picture.
            const bool onPaper = printer && printer->OnPaper() && printer->Canvas() == Canvas;
            if (!fondo_.empty() && !onPaper) PrintBackground(*Canvas, X, Y);
        }
    }
    TNouCustomControl::PrintOn(Canvas, X, Y, Area);
}

bool TPlanaDisseny::LinedPaperCandidate(const TInforme& Report) const {
    // Twip heights are negative downwards, so the sign is turned before the range check. A section
    // of -240 qualifies, one of -300 is too high and one of -40 too low.
    const int h = -THeight();
    if (h < 56 || h > 255) return false;
    // The index is checked before use, since the report's number for a section may lie outside its
    // list. Sections are compared by identity.
    auto is = [&](int Index) {
        return Index >= 0 && Index < Report.SectionCount() && Report.Section(Index) == this;
    };
    // Headers and footers are left out of the banding, each only when the report says it has that
    // section.
    if (Report.TeCapInformeGeneral && is(Report.CapInformeGeneral)) return false;
    if (Report.TeCapPlanaGeneral && is(Report.CapPlanaGeneral)) return false;
    if (Report.CapiPeuInforme() && (is(Report.CapInforme) || is(Report.PeuInforme))) return false;
    if (Report.CapiPeuPlana() && (is(Report.CapPlana) || is(Report.PeuPlana))) return false;
    return true;
}

void TPlanaDisseny::ShadeLinedPaper(TInforme& Report, TCanvas& Canvas, int X, int Y) {
    if (Report.FuenteAlternativa || !Report.LinedPaper) return;
    if (!LinedPaperCandidate(Report)) return;
    // Every other candidate band is shaded, starting with the first of the page.
    const bool shade = Report.LinedPaperState == 0;
    // The state flips for candidates only, so a header in between does not disturb the rhythm: 0
    // shades and becomes 1, 1 leaves blank and becomes 0. It flips before the canvas is tested, so
    // an inactive canvas does not shift the bands.
    Report.LinedPaperState = shade ? 1 : 0;
    if (!shade) return;
    // With an overlay canvas the band is drawn there, in a lighter grey than on the page itself.
    TCanvas& target = Report.OverlayCanvas ? *Report.OverlayCanvas : Canvas;
    if (!target.Active()) return;
    const TRect r = TwipsRectToDevice(X, Y, TWidth(), THeight(), CanvasPixelsPerInchX(target),
                                      CanvasPixelsPerInchY(target));
    const QColor colour = Report.OverlayCanvas ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xD0, 0xD0, 0xD0);
    target.Painter()->fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), colour);
}

void TPlanaDisseny::PrintBackground(TCanvas& Canvas, int X, int Y) {
    if (!Canvas.Active()) return;
    if (!fondoLoaded_) {
        // Tried once per name: a picture that cannot be read fails this time only.
        fondoLoaded_ = true;
        // The empty bitmap is in place before reading starts. If reading fails, later calls find
        // it empty and return without drawing.
        fondoPicture_ = std::make_unique<TBitmap>();
        std::string folder = ListingFolder;
        // A separator is added only to a folder that is not empty and does not end in one.
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::string ext = UpperCase(ExtractFileExt(fondo_));
        TMemoryStream bytes;
        if (!ZQ1LoadFromFile(folder + fondo_, bytes))
            throw EFOpenError("Cannot open file \"" + folder + fondo_ + "\".");
        // The extension was put in upper case, so ".jpg" and ".JPEG" both choose the JPG reader.
        // Every other extension is read as BMP.
        ReadPictureStream(ext == ".JPG" || ext == ".JPEG" ? "JPG" : "BMP", bytes, *fondoPicture_);
    }
    if (!fondoPicture_ || fondoPicture_->Empty()) return;
    // Picture pixels count as 96 to the inch, which is 15 twips each: 200 pixels become 3000
    // twips. The height is negated because twips run downwards as negative values.
    const TRect r = TwipsRectToDevice(X, Y, fondoPicture_->Width() * 1440 / 96, -fondoPicture_->Height() * 1440 / 96,
                                      CanvasPixelsPerInchX(Canvas), CanvasPixelsPerInchY(Canvas));
    QPainter* p = Canvas.Painter();
    p->save();
    p->setClipping(false);   // the page's clip region is put back afterwards
    p->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), fondoPicture_->Image());
    p->restore();
}

void TPlanaDisseny::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    // As the root of its own stream the section lists what it owns, matching CreateListingElement,
    // which makes an external section the owner of its elements. Under any other root the
    // inherited rule applies.
    if (Root == this) {
        // A section stream: every component the section owns.
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
        return;
    }
    TNouCustomControl::GetChildren(Proc, Root);
}

// ---- external sections ----

namespace {

enum TExternalSource { esNone, esFile, esAlias, esTable };

// Where several sources are filled in, the file wins over the alias and the alias over the table.
// One filled part of the table triple is enough to choose the table.
TExternalSource SourceOf(const TPlanaDisseny& s) {
    if (!s.Fitxer.empty()) return esFile;
    if (!s.AliasExterna.empty()) return esAlias;
    if (!s.BaseDades.empty() || !s.Taula.empty() || !s.Camp.empty()) return esTable;
    return esNone;
}

// Switches Visible off for the life of the object and puts it back even when an exception passes.
// Saving and comparing both use it, so the streams they produce do not differ merely because the
// section is shown or hidden.
struct VisibilityKeeper {
    TPlanaDisseny& s;
    bool was;
    explicit VisibilityKeeper(TPlanaDisseny& sec) : s(sec), was(sec.Visible) { s.Visible = false; }
    ~VisibilityKeeper() { s.Visible = was; }
};

// The whole content of a blob field of the table's current record, as stored.
std::string ReadBlobField(TField* Field) {
    TZQ1BlobStream in(Field, bmRead);
    std::string out;
    char buf[8192];
    for (;;) {
        // Reads in pieces until nothing more comes. The bytes are appended by length, so zero
        // bytes inside the data are kept.
        int64_t n = in.Read(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Replaces a blob field of the record being edited with Bytes, untranslated.
void WriteBlobField(TField* Field, const std::string& Bytes) {
    // The record must already be in edit state, which StoreInRecord sees to. Empty data opens the
    // stream for writing but sends nothing.
    TZQ1BlobStream out(Field, bmWrite);
    if (!Bytes.empty()) out.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// The table of the section's table triple: folder BaseDades, table Taula.
std::unique_ptr<NouTTable> OpenTripleTable(const TPlanaDisseny& s) {
    auto t = std::make_unique<NouTTable>(nullptr);
    t->SetSubdir(s.BaseDades);
    t->SetTableName(s.Taula);
    // Opened for writing, since reading and storing share this function. The caller owns the
    // table.
    t->SetReadOnly(false);
    t->Open();
    return t;
}

TField* BlobFieldOf(TDataSet* Table, const std::string& Name) {
    TField* f = Table->FieldByName(Name);
    // Stops a wrong field before any byte is read or written.
    if (!f->IsBlob()) throw Exception("Field '" + Name + "' is not a blob");
    return f;
}

// Writes Bytes into Field of the table's current record and posts it; a
// failure cancels the edit.
void StoreInRecord(TDataSet* Table, TField* Field, const std::string& Bytes) {
    // Stands outside the try block: when the edit cannot begin there is nothing to cancel.
    Table->Edit();
    try {
        WriteBlobField(Field, Bytes);
        Table->Post();
    } catch (...) {
        try {
            // A failing cancel is swallowed so that the caller receives the first error, the one
            // that explains what went wrong.
            Table->Cancel();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

// The blob field that AliasExterna names (alias, point, field), refreshed
// from the report's aliases; 45013 and the name when there is none.
TField* TPlanaDisseny::AliasBlobField() {
    TInforme* report = Report();
    TField* field = nullptr;
    if (report) {
        // The list is refreshed before the name is looked up. An identifier that is no field, or a
        // field that is no blob, ends in the same error as an unknown name.
        report->RefreshAliasList();
        if (auto* id = dynamic_cast<TIdenCamp*>(report->Evaluator()->FindIdentifier(AliasExterna)))
            if (id->Camp && id->Camp->IsBlob()) field = id->Camp;
    }
    if (!field) throw Exception(DllText(FitxerIdioma(), 45013) + AliasExterna);
    return field;
}

std::string TPlanaDisseny::ReadExternalBlob() {
    std::string blob;
    // Anything but an alias goes through the table triple. Callers come here only for these two
    // sources, having dealt with the file and the empty case themselves.
    if (SourceOf(*this) == esAlias) {
        blob = ReadBlobField(AliasBlobField());
    } else {
        std::unique_ptr<NouTTable> t = OpenTripleTable(*this);
        blob = ReadBlobField(BlobFieldOf(t.get(), Camp));
        t->Close();
    }
    // A field nothing was stored in yet holds no section: nothing to read.
    return blob.empty() ? std::string() : DecompressBlob(blob);
}

void TPlanaDisseny::WriteExternalBlob(const std::string& Section) {
    // Compressed before any table is touched, so an error in compression leaves the record alone.
    std::string blob = CompressBlob(Section);
    if (SourceOf(*this) == esAlias) {
        TField* field = AliasBlobField();
        auto* table = dynamic_cast<TZQ7Taula*>(field->DataSet());
        if (table && table->ReadOnly()) {
            // Reopened writable on the same record.
            TBookmark at = table->GetBookmark();
            table->Close();
            table->SetReadOnly(false);
            table->Open();
            if (!at.empty()) table->GotoBookmark(at);
            // Looked up again after the table was closed and reopened, so that no field pointer
            // from before the closing is used.
            field = AliasBlobField();
        }
        StoreInRecord(field->DataSet(), field, blob);
        return;
    }
    std::unique_ptr<NouTTable> t = OpenTripleTable(*this);
    StoreInRecord(t.get(), BlobFieldOf(t.get(), Camp), blob);
    t->Close();
}

void WriteSectionStream(TPlanaDisseny* Section, TStream& Stream) {
    TWriter w(Stream, 1000);
    // With the section as root, GetChildren sees itself as Root and hands over every component it
    // owns.
    w.Root = Section;
    w.LookupRoot = Section;
    // The signature has to precede the component, since a reader expects it at the start of the
    // stream.
    w.WriteSignature();
    w.WriteComponent(Section);
}

void ReadSectionStream(TPlanaDisseny* Section, TStream& Stream) {
    std::vector<std::string> busqueda;
    // The section's own source settings are published properties, so the stream carries the values
    // from the time it was saved. They are copied first and put back after reading, or a section
    // loaded from one place could start pointing to another.
    for (int i = 0; i < Section->Busqueda()->Count(); ++i) busqueda.push_back(Section->Busqueda()->Get(i));
    std::string fitxer = Section->Fitxer, base = Section->BaseDades, taula = Section->Taula, camp = Section->Camp,
                alias = Section->AliasExterna;
    auto restore = [&] {
        // The list object is owned by the section, so it is emptied and refilled in place.
        Section->Busqueda()->Clear();
        for (auto& l : busqueda) Section->Busqueda()->Add(l);
        Section->Fitxer = fitxer;
        Section->BaseDades = base;
        Section->Taula = taula;
        Section->Camp = camp;
        Section->AliasExterna = alias;
    };
    try {
        TReader r(Stream, 1000);
        r.ReadRootComponent(Section);
    } catch (...) {
        // A failed read may already have overwritten some settings, so they are restored before
        // the error goes on.
        restore();
        throw;
    }
    restore();
}

bool CompareStreams(TStream& A, TStream& B) {
    // Both streams are compared from their beginning, wherever they stood, and their positions are
    // not put back.
    A.SetPosition(0);
    B.SetPosition(0);
    std::vector<char> a(32768), b(32768);
    for (;;) {
        int64_t na = A.Read(a.data(), 32768);
        int64_t nb = B.Read(b.data(), 32768);
        // Unequal piece lengths mean unequal streams. When both reads return 0 the ends were
        // reached together, so two empty streams are equal.
        if (na != nb) return false;
        if (na == 0) return true;
        if (std::memcmp(a.data(), b.data(), static_cast<size_t>(na)) != 0) return false;
    }
}

std::string CompressBlob(const std::string& Data) {
    // The upper bound for the compressed size. compress2 replaces it with the real size, to which
    // the buffer is then cut.
    uLongf size = compressBound(static_cast<uLong>(Data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()),
                  static_cast<uLong>(Data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EWriteError("Compression error");
    out.resize(size);
    return out;
}

std::string DecompressBlob(const std::string& Blob) {
    // The blob does not record its unpacked size, so it is unpacked in pieces of 16384 bytes until
    // zlib reports the end of the stream.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw EReadError("Decompression error");
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Blob.data()));
    z.avail_in = static_cast<uInt>(Blob.size());
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        // Appends only the part of the buffer that was filled; avail_out is what remained free.
        out.append(buf, sizeof buf - z.avail_out);
        // With the input used up and room left in the buffer, nothing more can come although the
        // end mark is missing: the blob is cut short. Without this test a truncated blob would
        // need one more round to be noticed.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) { rc = Z_DATA_ERROR; break; }
    }
    // Released before the result is judged, so the zlib state is freed on the error path as well.
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw EReadError("Decompression error");
    return out;
}

void TPlanaDisseny::SaveExternal() {
    // Declared outside the try block, so Visible is back to its old value only once the error text
    // has been built and thrown.
    VisibilityKeeper keep(*this);
    try {
        switch (SourceOf(*this)) {
            case esFile: {
                // Replaces a file that is already there.
                TFileStream f(Fitxer, fmCreate);
                WriteSectionStream(this, f);
                break;
            }
            case esAlias:
            case esTable: {
                // The whole section is collected in memory first, because compression works on the
                // complete data.
                TMemoryStream m;
                WriteSectionStream(this, m);
                WriteExternalBlob(std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())));
                break;
            }
            case esNone:
                throw Exception("The external section names no file, alias or table");
        }
    } catch (const Exception& e) {
        // Puts the language file's text in front of the cause, so the user sees which operation
        // failed.
        throw Exception(DllText(FitxerIdioma(), 45021) + ":" + e.Message);
    }
}

// Reports failure by its result and ErrorText instead of an exception of type Exception, so
// ReloadExternal can finish tidying the section first.
bool TPlanaDisseny::LoadExternal(std::string& ErrorText) {
    ErrorText.clear();
    try {
        switch (SourceOf(*this)) {
            case esFile: {
                TFileStream f(Fitxer, fmOpenRead);
                ReadSectionStream(this, f);
                break;
            }
            case esAlias:
            case esTable: {
                const std::string stored = ReadExternalBlob();
                if (stored.empty()) break;   // a header not drawn yet: an empty section
                // Reading starts from the beginning of the unpacked bytes, which is where the
                // signature stands.
                TStringStream m(stored);
                m.SetPosition(0);
                ReadSectionStream(this, m);
                break;
            }
            case esNone:
                throw Exception("The external section names no file, alias or table");
        }
        TInforme* report = Report();
        // The new components are in place by now. Labels are then switched to the report's
        // language, since they come from a stream that was not read as part of the report.
        if (report) report->RefreshAliasList();
        for (int i = 0; i < ComponentCount(); ++i)
            if (auto* l = dynamic_cast<TETiqueta*>(Components(i))) {
                if (report) l->SetIdioma(report->idioma);
            }
    } catch (const Exception& e) {
        ErrorText = DllText(FitxerIdioma(), 45022) + e.Message;
        return false;
    }
    return true;
}

bool TPlanaDisseny::ExternalChanged() {
    // A section whose content was never loaded has nothing to compare and counts as unchanged.
    if (!LoadedExternal) return false;
    VisibilityKeeper keep(*this);
    try {
        TMemoryStream stored;
        switch (SourceOf(*this)) {
            case esFile:
                stored.LoadFromFile(Fitxer);
                break;
            case esAlias:
            case esTable: {
                // A field that holds nothing gives zero bytes, while the section always writes at
                // least a signature, so such a section counts as changed.
                std::string bytes = ReadExternalBlob();
                stored.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
                break;
            }
            case esNone:
                throw Exception("The external section names no file, alias or table");
        }
        TMemoryStream now;
        // Written exactly as SaveExternal would write it, and compared byte by byte. Any property
        // that streams differently is enough to report a change.
        WriteSectionStream(this, now);
        return !CompareStreams(stored, now);
    } catch (const Exception& e) {
        throw Exception(DllText(FitxerIdioma(), 45022) + e.Message);
    }
}

void TPlanaDisseny::ReloadExternal(TObject*) {
    LoadedExternal = false;
    // Kept across the reading, which may bring in another value from the stream.
    int tag = Tag;
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    // The old components are gone by now, so the ones read do not mix with them.
    std::string error;
    LoadedExternal = LoadExternal(error);
    // Gives a section that could not be loaded a plain size of 200 by 100 pixels.
    if (!LoadedExternal) SetBounds(Left(), Top(), 200, 100);
    // Grid settings and cursors that came with the stream are replaced by the defaults.
    ResetGrid();
    Tag = tag;
    // Thrown only after size, grid and Tag are settled, so the section stays usable after a failed
    // load.
    if (!error.empty()) throw Exception(error);
    TInforme* report = Report();
    if (report) {
        // Elements that were just read know nothing of this report yet, so evaluator, language
        // file and selection list are handed down again.
        SetAvaluador(report->Avaluador());
        SetFitxerIdioma(report->FitxerIdioma());
        SetSelectionList(report->SelectionList());
    }
}

void TPlanaDisseny::StoreExternal() {
    SaveExternal();
    // Reached only when saving succeeded. From here on ExternalChanged compares against what was
    // stored.
    LoadedExternal = true;
}

TNouElement* CreateListingElement(TPlanaDisseny* Section, const std::string& ClassName, const TRect& Rect) {
    // An external section owns its elements, so they are saved with it and deleted by
    // ReloadExternal. Otherwise they belong to the section's owner.
    TComponent* owner = Section->Externa() ? static_cast<TComponent*>(Section) : Section->Owner();
    TNouElement* e = nullptr;
    if (ClassName == "TETiqueta") e = new TETiqueta(owner);
    else if (ClassName == "TFormula") e = new TFormula(owner);
    else if (ClassName == "TNouShape") e = new TNouShape(owner);
    else throw Exception("Clase no prevista");
    e->SetParent(Section);
    TListingPoint at = ScreenToTwips({Rect.Left, Rect.Top});
    // Both corners of the rectangle belong to the element, hence the 1: from 10 to 109 is 100
    // pixels.
    TListingPoint size = ScreenToTwips({Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1});
    e->SetTwipsBounds(at.X, at.Y, size.X, size.Y);
    // Assigned directly, which does not adjust the height, so text elements are adjusted further
    // down once the font is known.
    e->Font = TListingFont("Arial", 9);
    if (TInforme* r = Section->Report()) {
        e->SetAvaluador(r->Avaluador());
        e->SetFitxerIdioma(r->FitxerIdioma());
        e->SetSelectionList(r->SelectionList());
        if (auto* l = dynamic_cast<TETiqueta*>(e)) l->SetIdioma(r->idioma);
    }
    if (auto* t = dynamic_cast<TNouCustomEdit*>(e)) t->AdjustHeight();
    e->SetTwipsBounds(e->TLeft(), e->TTop(), e->TWidth(), e->THeight());
    // The section grows to contain it.
    int bottom = e->TTop() + e->THeight();
    // Tops and heights are negative downwards, so lower means smaller. An element at -500 with
    // height -240 ends at -740, and a section of -600 grows to -740. The section is never made
    // smaller.
    if (bottom < Section->THeight()) Section->SetTHeight(bottom);
    int right = e->TLeft() + e->TWidth();
    if (right > Section->TWidth()) Section->SetTWidth(right);
    return e;
}

const TClassInfo* TPlanaDisseny::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TPlanaDisseny>("TPlanaDisseny", TNouCustomControl::Class(),
                                                     [](TPersistent* o) -> TPersistent* {
                                                         return new TPlanaDisseny(dynamic_cast<TComponent*>(o));
                                                     });
        // Guards against adding the properties a second time to a description that already has
        // them.
        if (c.Props.empty()) {
            c.AddBoolean("Alineament", true).Member(&TPlanaDisseny::Alineament);
            // Whether the colour is written is decided by IsColorStored and not by the default
            // alone.
            c.AddInteger("Color", 0xFFFFFF, &ColorIdents)
                .Access(&TPlanaDisseny::ColorStored, &TPlanaDisseny::SetColorStored)
                .StoredBy(&TPlanaDisseny::IsColorStored);
            c.AddEnum("Align", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, 0)
                .Member(&TListingControl::Align);
            c.AddClass("Formula").Access(&TPlanaDisseny::Formula, kNoListSetter);
            c.AddBoolean("SaltPlana", false).Member(&TPlanaDisseny::SaltPlana);
            c.AddBoolean("SaltPlanaAbans", false).Member(&TPlanaDisseny::SaltPlanaAbans);
            c.AddBoolean("IniNumPlana", false).Member(&TPlanaDisseny::IniNumPlana);
            c.AddBoolean("Repetir", true).Member(&TPlanaDisseny::Repetir);
            c.AddString("Caption").Member(&TPlanaDisseny::Caption).KeepsStringForm(&TListingControl::ReadStringForms);
            // Both sizes stand before GVisible in the table, and SetGVisible tests the sizes in
            // force when it is called.
            c.AddInteger("GSizeX", 283).Access(&TPlanaDisseny::GSizeX, &TPlanaDisseny::SetGSizeX);
            c.AddInteger("GSizeY", 283).Access(&TPlanaDisseny::GSizeY, &TPlanaDisseny::SetGSizeY);
            c.AddFloat("GCSizeX").Member(&TPlanaDisseny::GCSizeX);
            c.AddFloat("GCSizeY").Member(&TPlanaDisseny::GCSizeY);
            c.AddBoolean("GEnabled", true).Member(&TPlanaDisseny::GEnabled);
            c.AddBoolean("GVisible", false).Access(&TPlanaDisseny::GVisible, &TPlanaDisseny::SetGVisible);
            c.AddInteger("GColor", 0xFF0000, &ColorIdents).Member(&TPlanaDisseny::GColor);
            c.AddBoolean("GRatlles", false).Member(&TPlanaDisseny::GRatlles);
            c.AddClass("AbansImprimir").Access(&TPlanaDisseny::AbansImprimir, kNoListSetter);
            c.AddClass("DespresImprimir").Access(&TPlanaDisseny::DespresImprimir, kNoListSetter);
            c.AddBoolean("CambioBooleano", false).Member(&TPlanaDisseny::CambioBooleano);
            c.AddBoolean("Externa", false).Access(&TPlanaDisseny::Externa, &TPlanaDisseny::SetExterna);
            // These source settings travel in the section's own stream as well, which is why
            // ReadSectionStream saves and restores them.
            c.AddString("Fitxer").Member(&TPlanaDisseny::Fitxer);
            c.AddString("BaseDades").Member(&TPlanaDisseny::BaseDades);
            c.AddString("Taula").Member(&TPlanaDisseny::Taula);
            c.AddString("Camp").Member(&TPlanaDisseny::Camp);
            c.AddString("AliasExterna").Member(&TPlanaDisseny::AliasExterna);
            c.AddClass("Busqueda").Access(&TPlanaDisseny::Busqueda, kNoListSetter);
            c.AddBoolean("Visible", true).Access(&TPlanaDisseny::VisibleGet, &TPlanaDisseny::SetVisibleValue);
            // Goes through SetFondo so that a new name also discards the picture loaded for the
            // old one.
            c.AddString("Fondo").Access(&TPlanaDisseny::Fondo, &TPlanaDisseny::SetFondo);
        }
        return &c;
    }();
    return info;
}
