// transfer/TRVLImatges.h: pieces of the images and annexes step (the step
// itself, TransferImagesAndAnnexes, is in TRVLTRAR.h).
#pragma once

#include <set>
#include <string>

class TSqlConnection;

// One table's files of DataFolder "IMG\" into AnnexTable on Connection, in one
// transaction: a failure rolls the table's annexes back and raises, a cancel
// rolls them back. True when every file went in: false after a cancel, an
// unreadable file or an image the user chose to skip.
bool ImportImagesOfTable(const std::string& DataFolder, const std::string& TableName, int Company, bool Common,
                         TSqlConnection& Connection, const std::string& AnnexTable);
// 1 when the program was started with "/IMG=1", else 100.
int ImagesBatchSize();
// zlib, default level.
std::string CompressAnnex(const std::string& Bytes);
// A 1 x 2 pixel bitmap: "$00bbggrr|$00bbggrr" of its top and bottom pixel.
bool BitmapColourPair(const std::string& Bytes, std::string& Pair);
// Code and annex name of a file name without its prefix and extension; false
// when the code is empty or longer than 13 characters.
bool SplitAnnexName(const std::string& Rest, std::string& Code, std::string& Name);
// YRICP: the agreement key (STR(I_NUMERO,5)) of an annex file: its name from
// the sixth character up to "$$", padded with blanks to five characters.
std::string AgreementKeyOfFile(const std::string& FileName);
// The keys of the data root's agreements (YRICP) of Company.
std::set<std::string> CompanyAgreementKeys(int Company);
