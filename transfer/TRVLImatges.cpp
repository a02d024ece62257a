// transfer/TRVLImatges.cpp: the pictures and attached documents of the
// company's records (files of "IMG\") into the annex tables.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "core/Stdutils.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "sqldb/ZQ8BDDriver.h"
#include "transfer/TRComu.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLImatges.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Loads the files of the IMG folder into annex tables, compressed and keyed by table, record code
// and name. TransferImagesAndAnnexes goes through the tables and calls ImportImagesOfTable for the
// company's own files and then, while the table has no marker file, for the common ones, which go
// to the documents database. Each call lists the matching files, splits their names and replaces
// their rows inside one transaction, which a cancel rolls back. The marker stops later companies
// from loading the same common files again, so it must be written after a complete load and not
// before.
constexpr bool kOnServer = true;

// One directory entry kept for sorting. Time is the packed file date as the search returns it,
// converted with FileDateToDateTime when the row is built.
struct TListedFile {
    std::string Name;
    int Time = 0;
};

std::string Text(int Number, std::initializer_list<Variant> Args) {
    if (!ZQ7GLOB->Idioma) return std::string();
    // A text whose placeholders do not fit the arguments is shown unformatted, so a faulty
    // translation does not break the transfer.
    try {
        return FormatWithArgs(ZQ7GLOB->Idioma->Text(Number), Args);
    } catch (const std::exception&) {
        return ZQ7GLOB->Idioma->Text(Number);
    }
}


void WriteEmptyFile(const std::string& Name) {
    try {
        if (ClientServerMode) {
            // In client-server mode the file must appear on the server, so a local temporary file
            // is copied there under the marker's name and then deleted.
            const std::string local = ZQ1GetTempFileName("", false);
            if (local.empty()) return;
            ZQ1CopyFile(local, false, Name, kOnServer);
            ZQ1DeleteFile(local, false);
        } else {
            // The unnamed stream creates or empties the file and closes it at the end of this
            // statement.
            std::ofstream(MapPath(Name), std::ios::binary | std::ios::trunc);
        }
    } catch (...) {
        // Without the marker the common annexes load again: nothing is lost.
    }
}

// Reads four bytes with the lowest first. The caller must make sure that At + 3 lies inside B. The
// casts to uint8_t keep bytes above 127 from being sign-extended into the higher ones.
uint32_t Le32(const std::string& B, size_t At) {
    return uint32_t(uint8_t(B[At])) | uint32_t(uint8_t(B[At + 1])) << 8 | uint32_t(uint8_t(B[At + 2])) << 16 |
           uint32_t(uint8_t(B[At + 3])) << 24;
}

}  // namespace

int ImagesBatchSize() {
    // The switch is accepted in either case and at any position. ImportImagesOfTable merely asks
    // whether the result is 1, which turns on the file name as caption and the question after a
    // failed image.
    for (int i = 1; i <= ParamCount(); ++i)
        if (UpperCase(ParamStr(i)) == "/IMG=1") return 1;
    return 100;
}

std::string CompressAnnex(const std::string& Bytes) {
    // compressBound gives the largest size the result can take, so the buffer suffices even for
    // data that does not shrink. compress2 then puts the true size into the same variable, and the
    // string is cut to it.
    uLongf size = compressBound(uLong(Bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Bytes.data()),
                  uLong(Bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("zlib could not compress an annex");
    out.resize(size);
    return out;
}

// Recognises a bitmap one pixel wide and two high, which stands for a pair of colours, and gives
// them as "top|bottom". False means the file is an ordinary picture, and Pair is then left
// untouched.
bool BitmapColourPair(const std::string& Bytes, std::string& Pair) {
    // 54 bytes are the file header of 14 and the info header of 40, so the fixed positions read
    // below all lie inside the data.
    if (Bytes.size() < 54 || Bytes.compare(0, 2, "BM") != 0) return false;
    const int32_t width = int32_t(Le32(Bytes, 18));
    const int32_t height = int32_t(Le32(Bytes, 22));
    if (width != 1 || (height != 2 && height != -2)) return false;
    const int bits = uint8_t(Bytes[28]) | uint8_t(Bytes[29]) << 8;
    const size_t offset = Le32(Bytes, 10);
    // These values remain for a colour depth other than 24 or 32 bits, or where the pixel data is
    // cut short.
    std::string colours[2] = {"$00FFFFFF", "0"};
    if (bits == 24 || bits == 32) {
        // Bitmap rows are padded to a multiple of four bytes. One pixel of 24 bits gives (3 + 3) /
        // 4 * 4 = 4, and one of 32 bits gives (4 + 3) / 4 * 4 = 4 as well.
        const size_t row = (size_t(bits / 8) + 3) / 4 * 4;
        for (int r = 0; r < 2; ++r) {
            // Rows are stored bottom-up unless the height is negative.
            const int stored = height > 0 ? 1 - r : r;
            const size_t at = offset + size_t(stored) * row;
            if (at + 3 > Bytes.size()) break;
            // The file stores blue, green, red, and blue goes to the highest of the three places.
            // A pure blue pixel, bytes FF 00 00, becomes "$00ff0000".
            const uint32_t bgr = uint32_t(uint8_t(Bytes[at])) << 16 | uint32_t(uint8_t(Bytes[at + 1])) << 8 |
                                 uint32_t(uint8_t(Bytes[at + 2]));
            char buf[16];
            std::snprintf(buf, sizeof buf, "$%.8x", bgr);
            colours[r] = buf;
        }
    }
    Pair = colours[0] + "|" + colours[1];
    return true;
}

bool SplitAnnexName(const std::string& Rest, std::string& Code, std::string& Name) {
    // Cut before unescaping, so a "$$" that appears through UnescapeFileName cannot be taken for
    // the separator. "000123$$Foto" gives code "000123" and name "Foto"; a second "$$" would stay
    // in the name.
    const size_t sep = Rest.find("$$");
    if (sep == std::string::npos) {
        Code = UnescapeFileName(Rest);
        Name.clear();
    } else {
        Code = UnescapeFileName(Rest.substr(0, sep));
        Name = UnescapeFileName(Rest.substr(sep + 2));
    }
    // The code must have 1 to 13 bytes once unescaped, which is the length the caller writes to
    // X_CODIGO.
    return !Code.empty() && Code.size() <= 13;
}

std::string AgreementKeyOfFile(const std::string& FileName) {
    if (FileName.size() < 6) return {};
    // The search starts at 5, past the table name YRICP. "YRICP12$$Foto.JPG" yields "12", padded
    // on the left to "   12".
    const size_t end = FileName.find("$$", 5);
    std::string number = FileName.substr(5, end == std::string::npos ? std::string::npos : end - 5);
    if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
    return number;
}

std::set<std::string> CompanyAgreementKeys(int Company) {
    std::set<std::string> keys;
    TZQ7Taula table(nullptr);
    table.SetSubdir(ZQ7GLOB->DataRoot);
    table.SetTableName("YRICP.DBF");
    table.OpenWithRetry();
    for (table.First(); !table.Eof(); table.Next()) {
        if (table.FieldByName("I_NUM_COMU")->AsInteger() != Company) continue;
        std::string key = std::to_string(table.FieldByName("I_NUMERO")->AsInteger());
        // Padded like the result of AgreementKeyOfFile, since the two are compared as text:
        // agreement 42 becomes "   42" on both sides.
        if (key.size() < 5) key.insert(0, 5 - key.size(), ' ');
        keys.insert(key);
    }
    table.Close();
    return keys;
}

// Imports one table's annexes, either the company's or the common ones. True means that no file
// was unreadable, none was skipped at the user's word and the run was not cancelled; the caller
// writes the marker on the strength of it. Database errors roll back and are raised again.
bool ImportImagesOfTable(const std::string& DataFolder, const std::string& TableName, int Company, bool Common,
                         TSqlConnection& Connection, const std::string& AnnexTable) {
    const std::string folder = DataFolder + "IMG\\";
    char company[8];
    std::snprintf(company, sizeof company, "%03d", Company);
    // Company 7 and table VLTRA give "VLTRA$Z007$$", while the common files are matched by "VLTRA"
    // alone.
    const std::string prefix = UpperCase(Common ? TableName : TableName + "$Z" + company + "$$");
    const std::string marker = UpperCase(TableName + ".ZQ8");

    // YRICP: only the agreements of this company, by the number after the table name.
    std::set<std::string> agreements;
    if (TableName == "YRICP") agreements = CompanyAgreementKeys(Company);
    std::vector<TListedFile> files;
    {
        TZQ1SearchRec search;
        if (ZQ1FindFirst(folder + prefix + "*.*", faAnyFile, search, kOnServer) == 0) {
            do {
                if (search.Attr & faDirectory) continue;
                const std::string upper = UpperCase(search.Name);
                if (upper.compare(0, prefix.size(), prefix) != 0 || upper == marker) continue;
                // The common prefix also matches the files of single companies; the "$Z" right
                // after the table name tells them apart.
                if (Common && upper.compare(prefix.size(), 2, "$Z") == 0) continue;
                const bool contract = Common && TableName == "VLTRA" && upper.size() > 4 &&
                                      upper.compare(upper.size() - 4, 4, ".RTF") == 0 &&
                                      (upper.find("$$CONTRATO$N") != std::string::npos ||
                                       upper.find("$$CONTRACTE$N") != std::string::npos);
                // Contract texts of VLTRA are kept out of the common ANEXOS table and enter just
                // through the call that fills VLANX.
                if (contract && UpperCase(AnnexTable) != "VLANX") continue;
                if (TableName == "YRICP" && !agreements.count(AgreementKeyOfFile(search.Name))) continue;
                files.push_back({search.Name, search.Time});
            } while (ZQ1FindNext(search, kOnServer) == 0);
        }
        ZQ1FindClose(search, kOnServer);
    }
    // Asked before the transaction opens, so a stop during the listing leaves nothing to undo.
    if (MustStop(ActiveTransferWindow, TVLStopRule::CancelResult)) return false;
    // Name order brings files that differ only in extension together, which the comparison with
    // the previous base name relies on. With Foto.BMP and Foto.JPG, the BMP is the one taken.
    std::sort(files.begin(), files.end(), [](const TListedFile& a, const TListedFile& b) { return a.Name < b.Name; });

    const std::string del = "DELETE FROM " + AnnexTable + " " + "WHERE " + "(X_TABLA=?) AND " + "(X_CODIGO=?) AND " +
                            "(X_NOMBRE=?)";
    const std::string ins = "INSERT INTO " + AnnexTable + " " + "(" + "X_TABLA," + "X_CODIGO," + "X_NOMBRE," +
                            "X_EXTENSION," + "X_AFICHA," + "X_FECHA," + "X_ANEXO" + ") " + "VALUES " +
                            "(?,?,?,?,?,?,?)";
    const bool oneByOne = ImagesBatchSize() == 1;
    bool complete = true;
    // Names cut to the column's 70 characters must stay apart: the DELETE
    // before each INSERT would otherwise replace one annex by the next.
    std::set<std::string> keys;
    Connection.StartTransaction();
    try {
        std::string previous;
        const int n = int(files.size());
        for (int i = 0; i < n; ++i) {
            const TListedFile& f = files[size_t(i)];
            const std::string caption = oneByOne ? f.Name : Text(Common ? 19053 : 19052, {TableName, i + 1, n});
            if (ShowStepProgress(ActiveTransferWindow, caption, TVLStopRule::CancelResult)) {
                // cancelled: none of this table's annexes stays
                Connection.Rollback();
                return false;
            }
            const size_t dot = f.Name.rfind('.');
            const std::string base = dot == std::string::npos ? f.Name : f.Name.substr(0, dot);
            const std::string ext = dot == std::string::npos ? std::string() : f.Name.substr(dot + 1);
            if (UpperCase(base) == previous) continue;   // the first of the extensions wins
            previous = UpperCase(base);
            std::string code, name;
            // A file whose name is just the prefix leaves an empty code and is refused here, with
            // a warning.
            if (!SplitAnnexName(base.substr(prefix.size()), code, name)) {
                AddTransferWarning("Empresa " + std::to_string(Company) + ": el anexo " + folder + f.Name +
                                   " no tiene un c\xF3" "digo de 1 a 13 caracteres y no se ha traspasado");
                continue;
            }
            std::string aficha;
            // A file with a code but no name is marked "S" and stored under the fixed name "IMG".
            if (name.empty()) {
                aficha = "S";
                name = "IMG";
            }
            std::string bytes;
            const bool read = ReadDataFile(folder + f.Name, bytes);
            // The row is still written, with a null X_ANEXO, but the result turns false, so common
            // files remain unmarked and are tried again.
            if (!read) {
                complete = false;
                AddTransferWarning("Empresa " + std::to_string(Company) + ": no se ha podido leer el anexo " + folder +
                                   f.Name);
            }
            TSqlValue annex = TSqlValue::Null(TSqlDataType::Blob);
            std::string pair;
            // A colour pair needs no blob: the colours themselves become the annex name, the mark
            // changes to "C" and X_ANEXO stays null.
            if (aficha == "S" && UpperCase(ext) == "BMP" && read && BitmapColourPair(bytes, pair)) {
                aficha = "C";
                name = pair;
            } else if (read) {
                annex = TSqlValue::FromBlob(CompressAnnex(bytes));
            }
            std::string stored = name.substr(0, 70);
            // The \x01 keeps code and name apart in the joined key: code "1" with name "23" would
            // otherwise equal code "12" with name "3".
            const std::string codeKey = code.substr(0, 13) + '\x01';
            // The insert both tests and reserves the key, ignoring case. The second of two equal
            // names keeps 68 characters and gets "~2"; from "~10" on, 67 are kept, so the total
            // stays within 70.
            for (int k = 2; !keys.insert(codeKey + UpperCase(stored)).second; ++k) {
                const std::string tail = "~" + std::to_string(k);
                stored = name.substr(0, 70 - tail.size()) + tail;
            }
            if (stored != name.substr(0, 70))
                AddTransferNote(TransferText(20142,
                                             "Empresa %s: el anexo %s se guarda con el nombre %s: su nombre, cortado a "
                                             "70 caracteres, era el de otro anexo",
                                             {std::to_string(Company), folder + f.Name, stored}));
            const std::vector<TSqlValue> key{TSqlValue::FromText(TableName.substr(0, 5)),
                                             TSqlValue::FromText(code.substr(0, 13)), TSqlValue::FromText(stored)};
            // Starts as a copy of the key, so its first three values match both the WHERE of the
            // DELETE and the first columns of the INSERT.
            std::vector<TSqlValue> row = key;
            row.push_back(TSqlValue::FromText(ext.substr(0, 7)));
            row.push_back(TSqlValue::FromText(aficha));
            row.push_back(TSqlValue::FromDateTime(FileDateToDateTime(f.Time)));
            row.push_back(annex);
            try {
                // Deleting first lets a repeated transfer replace its earlier rows instead of
                // adding to them.
                Connection.ExecSQL(del, key);
                Connection.ExecSQL(ins, row);
            } catch (const std::exception& e) {
                // In the normal mode one failing row gives up the whole table: the outer handler
                // rolls back and passes the error on.
                if (!oneByOne) throw;
                // Sent one by one, a failing image may be skipped on the user's word.
                const int answer = ShowMessageBox("Error traspaso una imagen " + caption +
                                                      " Pulsar ACEPTAR para continuar con el traspaso.",
                                                  dkError, dbOK | dbCancel, 0, Text(19000, {}));
                if (answer != mrOk) throw;
                // The user's own choice: listed in the results, the company kept.
                complete = false;
                AddTransferNote(TransferText(20143, "Empresa %s: el anexo %s no se ha traspasado, como se ha pedido: %s",
                                             {std::to_string(Company), folder + f.Name, std::string(e.what())}));
            }
        }
        Connection.Commit();
    } catch (...) {
        // The transaction may already have ended when the error arrives, and a rollback without
        // one could hide the original exception.
        if (Connection.InTransaction()) Connection.Rollback();
        throw;
    }
    return complete;
}

void TransferImagesAndAnnexes(const std::vector<std::string>& TableNames, const std::string& DataFolder,
                              int Company, TSqlConnection& Connection) {
    if (ActiveTransferWindow) ActiveTransferWindow->ProcessMessages();
    // Besides saving work, this guards TableNames[0], which is read further down.
    if (TableNames.empty()) return;
    TSqlConnection documents;
    std::string failure;
    if (!TransferServer.Driver) {
        failure = "no database driver";
    } else {
        try {
            // A failure is just remembered here. The company's own annexes do not need this
            // database, and the reason is told later, for tables whose common annexes are still to
            // be loaded.
            TransferServer.Driver->OpenDocumentsDatabase(TransferServer.ConnectionText, documents);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // One annex table serves the whole call, named after the first table: "VLTRA" gives "VLANX",
    // also for the other names in the list.
    const std::string annexTable = TableNames[0].substr(0, 2) + "ANX";
    auto cancelled = [] { return MustStop(ActiveTransferWindow, TVLStopRule::CancelResult); };
    for (const std::string& t : TableNames) {
        ImportImagesOfTable(DataFolder, t, Company, false, Connection, annexTable);
        // Asked separately because a false result of the import may also mean an unreadable or
        // skipped file, which must not end the run.
        if (cancelled()) return;
        const std::string marker = DataFolder + "IMG\\" + t + ".ZQ8";
        if (!ZQ1FileExists(marker, kOnServer) && t == "YRICP") {
            WriteEmptyFile(marker);   // YRICP has no common annexes of its own
        } else if (!ZQ1FileExists(marker, kOnServer)) {
            if (!documents.Connected()) {
                AddTransferWarning("No se han podido traspasar los anexos comunes de " + t +
                                   ": la base de datos de documentos no se abre" +
                                   (failure.empty() ? std::string() : ": " + failure));
            } else {
                // Marked only once all of them are in: an unreadable file, a
                // skipped one or a cancel leaves them for the next company.
                if (ImportImagesOfTable(DataFolder, t, Company, true, documents, "ANEXOS")) WriteEmptyFile(marker);
                if (cancelled()) return;
            }
        }
        // These two tables also get their common files in the company's own annex table. The
        // marker is not consulted, so it happens for each company; for YRICP the import limits
        // them to the company's agreements.
        if (t == "VLTRA" || t == "YRICP") ImportImagesOfTable(DataFolder, t, Company, true, Connection, annexTable);
        if (cancelled()) return;
    }
}
