/*
 * Finds, loads and sizes the picture of a record kept in the IMG folder under the data folder.
 * RecordStoreFile gives the table part of the name, RecordStoreBase joins it with the key, and
 * FindRecordImage tries the resulting names on disk. The file it returns is what LoadRecordImage
 * takes, with the same OnServer value.
 */
#include "xbase/RecordImages.h"

#include <algorithm>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

TField* RecordImageField(TDataSet& DataSet) {
    if (DataSet.FieldCount() == 0) return nullptr;
    // The first field decides the prefix: "A_CODIGO" leads to "A_IMAGEN".
    return DataSet.FindField(DataSet.Fields()[0]->FieldName.substr(0, 2) + "IMAGEN");
}

bool CompanyShowsImages() {
    try {
        TDataSet* settings = ZQ7GLOB->CompanySettings;
        if (!settings || !settings->Active()) return false;
        TField* f = settings->FindField("I_IMAGENES");
        return f && UpperCase(Trim(f->AsString())) == "S";
    } catch (...) {
        return false;
    }
}

std::string RecordStoreFile(TDataSet& DataSet) {
    std::string file = DataSet.Name();
    if (auto* t = dynamic_cast<TZQ7Taula*>(&DataSet); t && !t->TableName().empty()) file = ExtractFileName(t->TableName());
    return file;
}

std::string RecordStoreBase(const std::string& TableFile, const std::string& Key, bool CompanyOnly) {
    // Padding to three digits keeps the names uniform: company "7" on table "WBART" gives
    // "WBART$Z007$$" before the key.
    std::string company = Trim(ZQ7GLOB->CompanyNumber);
    while (company.size() < 3) company = "0" + company;
    // A store key: characters of code 32 or below trimmed at both ends.
    return IncludeTrailingPathDelimiter(ZQ7GLOB->DataFolder) + "IMG\\" + TableFile.substr(0, 5) +
           (CompanyOnly ? "$Z" + company + "$$" : std::string()) + EscapeFileName(Trim(Key));
}

std::string FindRecordImage(const std::string& TableFile, const std::string& Key, bool OnServer, std::string* Base) {
    // The name weighs more than the extension: the company's ".BMP" is taken before a shared
    // ".JPG".
    for (const bool company : {true, false}) {
        const std::string b = RecordStoreBase(TableFile, Key, company);
        for (const char* ext : {".JPG", ".BMP"})
            if (ZQ1FileExists(b + ext, OnServer)) {
                if (Base) *Base = b;
                return b + ext;
            }
    }
    if (Base) Base->clear();
    return std::string();
}

QImage LoadRecordImage(const std::string& File, bool OnServer) {
    const std::string temp = ZQ1GetTempFileName("", false);
    // The copy keeps the source's extension, which makes it a second name beside temp; both are
    // deleted below, whether or not the copy worked.
    const std::string local = ChangeFileExt(temp, ExtractFileExt(File));
    QImage picture;
    if (ZQ1CopyFile(File, OnServer, local, false)) picture.load(QString::fromStdString(WinNameToNative(MapPath(local))));
    ZQ1DeleteFile(temp, false);
    ZQ1DeleteFile(local, false);
    return picture;
}

QSize FitRecordImage(const QSize& Picture, int Width, int Height) {
    // An empty picture would divide by zero below; the caller gets an invalid size instead.
    if (Picture.width() <= 0 || Picture.height() <= 0) return QSize();
    // The scale is in thousandths and the smaller one wins, so both sides fit. A picture of 800 x
    // 600 in 200 x 200 gives 250 and 333; 250 makes it 200 x 150. A small picture is enlarged in
    // the same way.
    const long long f = std::min(static_cast<long long>(Width) * 1000 / Picture.width(),
                                 static_cast<long long>(Height) * 1000 / Picture.height());
    return QSize(static_cast<int>(Picture.width() * f / 1000), static_cast<int>(Picture.height() * f / 1000));
}
