// richtext/ZQ7WPTaula.cpp
#include "richtext/ZQ7WPTaula.h"

#include <zlib.h>

#include <memory>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7WP.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ7TAULA.h"

namespace {

constexpr int kCounterTable = 18;

// The memo bytes of NOMBRE "ZQ7PIE" in the program listing library; empty
// when the library or the record is missing.
std::string DefaultFooterBytes() {
    // An active shared library is used as it stands, and the search below moves its current
    // record. Otherwise a table owned by this function is opened and released on return.
    TZQ7Taula* lib = ZQ7GLOB->ProgramListingLibrary;
    std::unique_ptr<TZQ7Taula> own;
    if (!lib || !lib->Active()) {
        // The opening fills a table of ours: it creates none.
        own = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* opened = own.get();
        OpenTableByNumber(opened, FileNumberProgramListingLibrary);
        lib = opened;
    }
    // Goes through the records in order and takes the first match. Trailing blanks are trimmed
    // because stored names may be padded to the field's width.
    for (lib->First(); !lib->Eof(); lib->Next())
        if (TrimRight(lib->FieldByName("NOMBRE")->AsString()) == "ZQ7PIE")
            return ReadStoredMemoBytes(lib->FieldByName("INFORME"));
    return {};
}

}  // namespace

// A lookup that throws counts as "no", so callers may ask about any table.
bool IsCounterTable(TZQ7Taula& Table) {
    try {
        return FileNumberOfName(Table.TableName()) == kCounterTable;
    } catch (const std::exception&) {
        return false;   // a name the file table does not know
    }
}

// The counter table is tested first, so there even an existing field called FieldName is passed
// over.
std::string RtfBlobFieldName(TZQ7Taula& Table, const std::string& FieldName) {
    if (IsCounterTable(Table)) return "I_PPEMAIL";
    if (Table.FindField(FieldName)) return FieldName;
    return "INFORME";
}

// Reads blocks of 8192 bytes until the stream gives no more; an empty memo returns an empty
// string.
std::string ReadStoredMemoBytes(TField* Field) {
    std::string raw;
    TKvStream stream(Field, bmRead);
    char buf[8192];
    int64_t n;
    while ((n = stream.Read(buf, sizeof buf)) > 0) raw.append(buf, std::size_t(n));
    return raw;
}

std::string InflateStoredRtf(const std::string& Data, bool* Whole) {
    if (Whole) *Whole = true;
    if (Data.empty()) return Data;
    z_stream s{};
    if (inflateInit(&s) != Z_OK) throw EConvertError("zlib could not start");
    // zlib's input pointer is not const, but inflate does not write to its input.
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
    s.avail_in = uInt(Data.size());
    std::string out;
    char buf[16384];
    int rc;
    // A full output buffer may mean more is waiting even when the input is used up, so both are
    // tested. A document of 100000 bytes takes seven rounds of 16384.
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc != Z_STREAM_END && (s.avail_in > 0 || s.avail_out == 0));
    // What a failing call still produced belongs to the document.
    if (rc != Z_OK && rc != Z_STREAM_END) out.append(buf, sizeof buf - s.avail_out);
    inflateEnd(&s);
    // Data that simply stops early ends the loop with Z_OK, so only the stream's end mark counts
    // as whole.
    if (Whole) *Whole = rc == Z_STREAM_END;
    return out;
}

void LoadRtfBlobStream(TStream& Stream, TZQ7Taula& Table, const std::string& FieldName, bool* Whole) {
    const std::string field = RtfBlobFieldName(Table, FieldName);
    std::string raw = ReadStoredMemoBytes(Table.FieldByName(field));
    // The table is tested along with the name, since another table may have a field called
    // I_PPEMAIL and must not receive the default footer.
    if (raw.empty() && field == "I_PPEMAIL" && IsCounterTable(Table)) raw = DefaultFooterBytes();
    const std::string rtf = InflateStoredRtf(raw, Whole);
    Stream.Write(rtf.data(), int64_t(rtf.size()));
    Stream.SetPosition(0);
}

void LoadRtfFromBlob(TZQ7WPRichText& Control, TZQ7Taula& Table, const std::string& FieldName) {
    TMemoryStream stream;
    // This stands outside the try: errors from the table reach the caller, and only a document the
    // control rejects is turned into an empty one.
    LoadRtfBlobStream(stream, Table, FieldName);
    try {
        Control.Clear();
        Control.Page.SetDefaults();
        Control.LoadFromStream(stream, "", true);
    } catch (const std::exception&) {
        // The failed load may have left part of the document behind, so the control is cleared a
        // second time.
        Control.Clear();
        Control.Page.SetDefaultMarginsAsOwn();
    }
}

void SaveRtfToBlob(TZQ7Taula& Table, const std::string& FieldName, const std::string& Rtf) {
    const std::string field = RtfBlobFieldName(Table, FieldName);
    // compressBound gives the largest possible result. compress2 then puts the real length into
    // size, and the buffer is cut to it. All this comes before the record is touched, so a failure
    // here changes nothing.
    uLongf size = compressBound(uLong(Rtf.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(Rtf.data()),
                  uLong(Rtf.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("zlib could not compress the document");
    packed.resize(size);
    // Remembers whether the caller had the record in edit already. Success posts it either way,
    // but after a failure such an edit is left open with the caller's other changes.
    const bool editing = Table.State() == dsEdit || Table.State() == dsInsert;
    if (!editing) Table.Edit();
    try {
        {
            // The inner block ends the memo stream's life before Post, so the stream is closed
            // when the record is posted.
            TKvStream blob(Table.FieldByName(field), bmWrite);
            if (blob.Write(packed.data(), int64_t(packed.size())) != int64_t(packed.size()))
                throw Exception("The document could not be written into " + field);
        }
        Table.Post();
    } catch (...) {
        // The state is asked again because the failure may have come after the record had left
        // edit mode.
        if (!editing && (Table.State() == dsEdit || Table.State() == dsInsert)) Table.Cancel();
        throw;
    }
}

std::string DefaultFooterRtf() { return InflateStoredRtf(DefaultFooterBytes()); }
