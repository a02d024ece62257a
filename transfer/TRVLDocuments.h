// transfer/TRVLDocuments.h: the documents of the common data: the listing,
// user listing and format libraries of a data root converted through the
// report-conversion hook into the table DOCUMENTOS.
#pragma once

#include <functional>
#include <string>

class TSqlConnection;
class TField;

// Receives one warning of the run (a layout left out, a document replaced).
using TDocumentsWarning = std::function<void(const std::string& Text)>;

// The three libraries in order: listings, user listings, formats. Connection
// is the product's common database; DataRoot the folder holding the
// libraries (the global data root when empty). A listing or user listing that
// cannot be stored raises; a layout the hook cannot convert, a format that
// cannot be stored and a second listing stored under the name of an earlier
// one are warnings.
void TransferDocuments(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection,
                       const TDocumentsWarning& Warn, const std::string& DataRoot = "");
void TransferListings(const std::string& ProgramCode, TSqlConnection& Connection, const TDocumentsWarning& Warn,
                      const std::string& DataRoot = "");
void TransferUserListings(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection,
                          const TDocumentsWarning& Warn, const std::string& DataRoot = "");
void TransferFormats(const std::string& ProgramCode, TSqlConnection& Connection, const TDocumentsWarning& Warn,
                     const std::string& DataRoot = "");

// The second listing the older series drew from the layout of listing Raw
// ("WBCBANnn" also gives "WBPAANnn", "WBCBMS01" also "WBCBMS02"); "" for none.
std::string SecondListingName(const std::string& Raw);
// Group of a listing: its name less at most two final digits.
std::string ListingGroup(const std::string& Raw);
// Group of a user listing from the first four characters of its name.
std::string UserListingGroup(const std::string& ProgramCode, const std::string& Name);

// Stores Document under Group and Name (one row per pair: replaced when it
// exists), with the values bound as parameters.
void StoreDocument(TSqlConnection& Connection, const std::string& Group, const std::string& Name,
                   const std::string& Access, const std::string& User, const std::string& Document);
// The stored document of Group and Name; empty when none.
std::string StoredDocument(TSqlConnection& Connection, const std::string& Group, const std::string& Name);

// The bytes of a memo of an older table with the memo escapes undone.
std::string ReadOldMemo(TField* Field);
// A whole zlib stream inflated; raises for damaged or cut data.
std::string InflateWhole(const std::string& Data);
// Inflates up to the first fault and keeps what came before it (rich text
// stored in tables: an empty, damaged or uncompressed field gives what could
// be read, never an error).
// Whole tells whether the data held a complete stream.
std::string InflateLenient(const std::string& Data, bool* Whole = nullptr);
