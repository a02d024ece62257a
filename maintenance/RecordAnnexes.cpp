/*
 * Keeps the documents and images attached to a table's records as files whose names carry the
 * record's key, and reads and writes tiny bitmaps that hold two colours. A file can belong to all
 * companies or to one; the latter has the company's part inside its name, and LocatedStorePrefix
 * converts between the two forms. The storing functions clear whatever would hide or compete with
 * the new file before copying it. Most failures are thrown as exceptions with a message for the
 * user, while RelocateStoreFile answers false and leaves that to its caller.
 */
#include "maintenance/RecordAnnexes.h"

#include <algorithm>
#include <fstream>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "xbase/RecordImages.h"

namespace {

// Low byte first, as bitmap headers need whatever the machine's own order: put32 of 62 appends 3E
// 00 00 00.
void put16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
uint32_t get32(const std::string& b, size_t at) {
    // The step through unsigned char stops a byte of 80 hex or more from being sign-extended and
    // spoiling the higher bits.
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// One pixel as a bitmap stores it: blue, green, red, then the row's padding.
void putPixel(std::string& b, uint32_t Colour) {
    // Red is in the colour's low byte, so 0x00EA7500 is stored as EA 75 00 and a zero. That one
    // padding byte completes a row only because the image is one pixel wide.
    b += static_cast<char>((Colour >> 16) & 0xFF);
    b += static_cast<char>((Colour >> 8) & 0xFF);
    b += static_cast<char>(Colour & 0xFF);
    b += '\0';
}
uint32_t getPixel(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 16;
}

}  // namespace

std::string RecordAnnexPath(const std::string& TableFile, const std::string& Key, const std::string& Name,
                            const std::string& Extension, bool CompanyOnly) {
    return RecordStoreBase(TableFile, Key, CompanyOnly) + "$$" + EscapeFileName(Name) + Extension;
}

std::vector<TRecordAnnex> ListRecordAnnexes(const std::string& TableFile, const std::string& Key, bool OnServer) {
    std::vector<TRecordAnnex> list;
    std::vector<std::string> companyNames;
    // The company's own files are read first, so that their names are known when the shared ones
    // come and a shared file of the same name can be left out.
    for (const bool company : {true, false}) {
        const std::string base = RecordStoreBase(TableFile, Key, company);
        const std::string folder = ExtractFilePath(base);
        const size_t keep = ExtractFileName(base).size() + 2;  // the name follows the key's "$$"
        TZQ1SearchRec rec;
        for (int r = ZQ1FindFirst(base + "$$*.*", faAnyFile, rec, OnServer); r == 0; r = ZQ1FindNext(rec, OnServer)) {
            if (rec.Name.size() <= keep) continue;
            const std::string stored = rec.Name.substr(keep);
            const std::string upper = UpperCase(stored);
            // The stored name is compared with its extension and in upper case: a company's
            // plan.pdf hides a shared PLAN.PDF but not plan.doc.
            if (company) companyNames.push_back(upper);
            else if (std::find(companyNames.begin(), companyNames.end(), upper) != companyNames.end()) continue;
            TRecordAnnex a;
            a.Extension = ExtractFileExt(stored);
            // The extension is cut off before unescaping, so only the name part is decoded.
            a.Name = UnescapeFileName(stored.substr(0, stored.size() - a.Extension.size()));
            a.Path = folder + rec.Name;
            a.FileDate = rec.Time;
            a.CompanyOnly = company;
            list.push_back(a);
        }
        ZQ1FindClose(rec, OnServer);
    }
    // Being stable, the sort keeps a company's document ahead of a shared one whose name compares
    // equal.
    std::stable_sort(list.begin(), list.end(), [](const TRecordAnnex& a, const TRecordAnnex& b) {
        return FoldAccentsUpper(a.Name) < FoldAccentsUpper(b.Name);
    });
    return list;
}

// Source is read as a local file, while the target lies in the store. An existing document of that
// name is refused, not replaced; StoreAnnexDocument is the one that replaces.
std::string AddRecordAnnex(const std::string& TableFile, const std::string& Key, const std::string& Source,
                           const std::string& Name, bool CompanyOnly, bool OnServer) {
    const std::string target = RecordAnnexPath(TableFile, Key, Trim(Name), ExtractFileExt(Source), CompanyOnly);
    ZQ1Force_Directories(ExtractFilePath(target), OnServer);
    if (ZQ1FileExists(target, OnServer)) throw Exception("Ya existe un documento " + Trim(Name) + ExtractFileExt(Source));
    if (!ZQ1CopyFile(Source, false, target, OnServer))
        throw Exception("No se ha podido copiar " + Source + " en " + target);
    return target;
}

std::string CompanyStorePart() {
    // The number is padded to three digits: "7" gives $Z007$$. A longer one is used whole.
    std::string company = Trim(ZQ7GLOB->CompanyNumber);
    while (company.size() < 3) company = "0" + company;
    return "$Z" + company + "$$";
}

std::string LocatedStorePrefix(const std::string& Prefix, bool CompanyOnly) {
    const std::string part = CompanyStorePart();
    std::string s = Prefix;
    if (!CompanyOnly) {
        // Removes each occurrence, so the result is a shared prefix even if the part was there
        // twice.
        for (size_t at; (at = s.find(part)) != std::string::npos;) s.erase(at, part.size());
        return s;
    }
    // A prefix that has the part already comes back unchanged, so callers can compare the result
    // with what they passed to learn whether it was the company's.
    if (s.find(part) != std::string::npos) return s;
    const size_t name = ExtractFilePath(s).size();
    // The part goes in after the first five characters of the file name: for company 7, ABCDE12
    // becomes ABCDE$Z007$$12. A shorter name gets it at the end.
    return s.insert(std::min(s.size(), name + 5), part);
}

bool AnyStoreFileOf(const std::string& Base, bool OnServer) {
    TZQ1SearchRec rec;
    const bool found = ZQ1FindFirst(Base + ".*", faAnyFile, rec, OnServer) == 0;
    ZQ1FindClose(rec, OnServer);
    return found;
}

// A copy leaves Old in place, a move does not. Names that differ only in case count as the same
// file, and nothing is done.
bool RelocateStoreFile(const std::string& Old, const std::string& New, bool Copy, bool OnServer) {
    if (SameText(Old, New)) return true;
    if (Copy) return ZQ1CopyFile(Old, OnServer, New, OnServer);
    if (ZQ1FileExists(New, OnServer) && !ZQ1DeleteFile(New, OnServer)) return false;
    return ZQ1RenameFile(Old, New, OnServer);
}

void StoreAnnexDocument(const std::string& Source, const std::string& Target, bool OnServer) {
    ZQ1Force_Directories(ExtractFilePath(Target), OnServer);
    // When a shared document is stored, the current company's file of the same name has to go, as
    // it would go on hiding the new one. If Target is the company's own, twin equals it and this
    // step is skipped.
    const std::string twin = LocatedStorePrefix(Target, true);
    if (twin != Target && ZQ1FileExists(twin, OnServer) && !ZQ1DeleteFile(twin, OnServer))
        throw Exception("No se ha podido suprimir " + twin);
    if (ZQ1FileExists(Target, OnServer) && !ZQ1DeleteFile(Target, OnServer))
        throw Exception("No se ha podido sustituir " + Target);
    if (!ZQ1CopyFile(Source, false, Target, OnServer)) throw Exception("No se ha podido copiar " + Source + " en " + Target);
}

std::string StoreRecordImage(const std::string& Source, const std::string& Base, bool OnServer) {
    const std::string ext = ExtractFileExt(Source);
    const std::string upper = UpperCase(ext);
    if (upper != ".JPG" && upper != ".BMP") throw Exception("La imagen ha de ser un fichero .JPG o .BMP: " + Source);
    ZQ1Force_Directories(ExtractFilePath(Base), OnServer);
    std::vector<std::string> gone;
    const std::string company = LocatedStorePrefix(Base, true);
    if (company != Base) gone = {company + ".JPG", company + ".BMP"};
    // The same base with the other extension is removed as well, so that one image remains per
    // base: storing a .JPG deletes the .BMP.
    gone.push_back(Base + (upper == ".JPG" ? ".BMP" : ".JPG"));
    for (const std::string& f : gone)
        if (ZQ1FileExists(f, OnServer) && !ZQ1DeleteFile(f, OnServer)) throw Exception("No se ha podido suprimir " + f);
    // The extension keeps the case it has in Source.
    const std::string target = Base + ext;
    if (ZQ1FileExists(target, OnServer) && !ZQ1DeleteFile(target, OnServer))
        throw Exception("No se ha podido sustituir " + target);
    if (!ZQ1CopyFile(Source, false, target, OnServer)) throw Exception("No se ha podido copiar " + Source + " en " + target);
    return target;
}

// A shared image is copied, so it stays available where it was; an unshared one is moved. Both
// extensions are cleared at the target first, whichever the image has.
std::string MoveImageToDocument(const std::string& Image, bool Shared, const std::string& Target, bool OnServer) {
    for (const char* ext : {".JPG", ".BMP"})
        if (ZQ1FileExists(Target + ext, OnServer) && !ZQ1DeleteFile(Target + ext, OnServer))
            throw Exception("No se ha podido suprimir " + Target + ext);
    const std::string document = Target + ExtractFileExt(Image);
    if (!RelocateStoreFile(Image, document, Shared, OnServer))
        throw Exception("No se ha podido llevar " + Image + " a " + document);
    return document;
}

// The file has 62 bytes: 54 of headers, then two rows of four. ReadFixedColourBitmap reads the
// same layout back.
std::string FixedColourBitmap(uint32_t Background, uint32_t Text) {
    std::string b;
    b += "BM";
    put32(b, 14 + 40 + 8);  // file size: headers and two padded rows
    put32(b, 0);
    put32(b, 14 + 40);
    put32(b, 40);
    put32(b, 1);  // width
    put32(b, 2);  // height, rows bottom up
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, 8);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, 0);
    put32(b, 0);
    putPixel(b, Text);        // the bottom row is y = 1
    putPixel(b, Background);  // the top row is y = 0
    return b;
}

bool ReadFixedColourBitmap(const std::string& Bytes, uint32_t& Background, uint32_t& Text) {
    // 54 bytes cover both headers, so the fixed positions read below, up to byte 29, exist.
    if (Bytes.size() < 54 || Bytes[0] != 'B' || Bytes[1] != 'M') return false;
    const uint32_t offset = get32(Bytes, 10);
    const int32_t width = static_cast<int32_t>(get32(Bytes, 18));
    const int32_t height = static_cast<int32_t>(get32(Bytes, 22));
    const unsigned bits = static_cast<unsigned char>(Bytes[28]) | static_cast<unsigned char>(Bytes[29]) << 8;
    // A height of -2 is accepted too: it marks rows stored top down, and the colours are then
    // taken in the opposite order.
    if (width != 1 || (height != 2 && height != -2) || bits != 24 || Bytes.size() < offset + 8) return false;
    const uint32_t first = getPixel(Bytes, offset), second = getPixel(Bytes, offset + 4);
    // A positive height stores the rows bottom up.
    Background = height > 0 ? second : first;
    Text = height > 0 ? first : second;
    return true;
}

void WriteFixedColourBitmap(const std::string& Path, uint32_t Background, uint32_t Text, bool OnServer) {
    // Both extensions go, so an earlier .JPG cannot remain beside the new bitmap.
    for (const char* ext : {".JPG", ".BMP"}) ZQ1DeleteFile(Path + ext, OnServer);
    ZQ1Force_Directories(ExtractFilePath(Path), OnServer);
    // Written beside the programs' temporaries first, then copied into the store.
    const std::string local = IncludeTrailingPathDelimiter(TempFolder()) + ExtractFileName(Path) + ".BMP";
    ZQ1DeleteFile(local, false);
    {
        // The inner block closes the stream before the copy, so the whole content is on disk when
        // the file is read again.
        std::ofstream out(MapPath(local), std::ios::binary | std::ios::trunc);
        const std::string bytes = FixedColourBitmap(Background, Text);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw Exception("No se ha podido escribir " + local);
    }
    const bool copied = ZQ1CopyFile(local, false, Path + ".BMP", OnServer);
    // The temporary file is deleted before the result is looked at, so a failed copy leaves none
    // behind.
    ZQ1DeleteFile(local, false);
    if (!copied) throw Exception("No se ha podido escribir " + Path + ".BMP");
}
