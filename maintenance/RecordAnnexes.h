#pragma once
// A record's attached documents ("anexos") and its fixed colour in the data
// folder's image store: the folder's content is the list, named after the
// file, the record's key and the document's name, for the company only or
// shared by every company of the data folder.
#include <cstdint>
#include <string>
#include <vector>

struct TRecordAnnex {
    std::string Name;       // unescaped, without its extension
    std::string Extension;  // with its dot, as the file had it
    std::string Path;       // the file in the store
    int FileDate = 0;       // DOS date-time of the file
    bool CompanyOnly = false;
};

// The document's file: store base of the key (company or shared) + "$$" +
// the escaped name + the extension.
std::string RecordAnnexPath(const std::string& TableFile, const std::string& Key, const std::string& Name,
                            const std::string& Extension, bool CompanyOnly);

// The record's documents: the company's, then the shared ones that have no
// company twin of the same stored name; sorted by name.
std::vector<TRecordAnnex> ListRecordAnnexes(const std::string& TableFile, const std::string& Key, bool OnServer);

// Copies Source into the store under Name (its extension kept); the store
// folder is made when missing. Raises naming the document when one of that
// name is there already or the copy fails.
std::string AddRecordAnnex(const std::string& TableFile, const std::string& Key, const std::string& Source,
                           const std::string& Name, bool CompanyOnly, bool OnServer);

// The open company's part of a store name: "$Z", its number in three digits, "$$".
std::string CompanyStorePart();
// Prefix (a store name or its start) in a location: for the company only its
// company part right after the folder and the file's five characters (when
// not there yet); shared, every company part taken out.
std::string LocatedStorePrefix(const std::string& Prefix, bool CompanyOnly);
// Whether the store holds a file Base + "." + any extension.
bool AnyStoreFileOf(const std::string& Base, bool OnServer);
// Old copied to New (Old stays), or moved there after an existing New is
// deleted; false when a step failed.
bool RelocateStoreFile(const std::string& Old, const std::string& New, bool Copy, bool OnServer);
// Source (a local document) becomes Target in the store; a shared Target
// first deletes its company twin, which would hide it. Raises naming the
// file that could not be deleted or copied.
void StoreAnnexDocument(const std::string& Source, const std::string& Target, bool OnServer);
// A local ".JPG" or ".BMP" picture becomes the record's image Base +
// its extension: the other kind of Base goes, and with a shared Base the
// company image of the key too. Answers the stored file; raises naming what
// failed (a picture of another kind is refused).
std::string StoreRecordImage(const std::string& Source, const std::string& Base, bool OnServer);
// The record's image Image becomes the document Target (without extension):
// pictures under Target go, then a shared image is copied (it stays for the
// other companies), a company one moved. Raises naming what failed.
std::string MoveImageToDocument(const std::string& Image, bool Shared, const std::string& Target, bool OnServer);

// A fixed colour in place of a picture: a 24-bit bitmap of 1 x 2 pixels,
// pixel (0, 0) the background and (0, 1) the text (colours 0x00BBGGRR).
std::string FixedColourBitmap(uint32_t Background, uint32_t Text);
// The two colours of such a bitmap; false when the bytes are no 1 x 2 bitmap.
bool ReadFixedColourBitmap(const std::string& Bytes, uint32_t& Background, uint32_t& Text);
// Stores the fixed colour as the record's image Path (the store name without
// extension): any ".JPG" and ".BMP" of Path go, then Path + ".BMP" is the
// 1 x 2 bitmap. Raises naming the file when it cannot be written.
void WriteFixedColourBitmap(const std::string& Path, uint32_t Background, uint32_t Text, bool OnServer);
