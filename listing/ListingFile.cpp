// listing/ListingFile.cpp
#include "listing/ListingFile.h"

#include <fstream>
#include <iterator>

#include "listing/CINFORME.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

// The report is streamed into memory before a file is opened, so an exception from SaveToStream
// leaves the disk as it was. The errors raised name Path, not the temporary file.
void ExportListingFile(TInforme& Report, const std::string& Path) {
    TMemoryStream ifr;
    Report.SaveToStream(ifr);
    Report.ArrangeSections();
    // Written whole to a new name first: a failed write leaves the old file.
    const std::string temp = Path + ".~tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw EFCreateError("Cannot create file \"" + Path + "\".");
        out.write(static_cast<const char*>(ifr.Memory()), static_cast<std::streamsize>(ifr.Size()));
        // Closing flushes what the stream still buffers, so a full disk may show only now; that is
        // why the state is tested after the close and not after the write.
        out.close();
        if (!out) {
            std::remove(temp.c_str());
            throw EWriteError("Cannot write file \"" + Path + "\".");
        }
    }
    if (std::rename(temp.c_str(), Path.c_str()) != 0) {
        std::remove(temp.c_str());
        throw EFCreateError("Cannot create file \"" + Path + "\".");
    }
}

std::unique_ptr<TInforme> ImportListingFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + Path + "\".");
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    RegisterListingClasses();
    auto report = std::make_unique<TInforme>(nullptr);
    TStringStream s(bytes);
    s.SetPosition(0);
    report->LoadForDesign(s);
    // The unique_ptr frees the new report when this throws, and also when the load itself does.
    if (report->SectionCount() == 0) throw Exception("The file " + Path + " holds no listing sections");
    return report;
}
