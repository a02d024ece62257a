// Fuzz target over the listing reader: a stream read as a whole report (for
// a run or for the designer) or as a single section, then written again.
// Whatever the bytes, a load either succeeds or raises the library's
// exception; a crash, a sanitizer report or a hang is a reader fault.
//
// Input layout: the first byte chooses the case, the rest is the stream.
//   bit 0  read errors are skipped (the user answers OK), else the load stops
//   bit 1  read for the designer, else for a run
//   bit 2  read as a section stream
#include <cstdint>
#include <memory>
#include <string>

#include "core/ZQ7DLG.h"
#include "listing/CINFORME.h"
#include "listing/PLANAD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        RegisterListingClasses();
        return true;
    }();
    (void)registered;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    MessageBoxHandler = [mode](const std::string&, uint8_t, uint16_t, int, const std::string&) {
        return (mode & 1) ? 1 : 2;
    };
    TStringStream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    in.SetPosition(0);
    try {
        if (mode & 4) {
            TPlanaDisseny section(nullptr);
            ReadSectionStream(&section, in);
            TStringStream out;
            WriteSectionStream(&section, out);
        } else {
            TInforme report(nullptr);
            if (mode & 2) report.LoadForDesign(in);
            else report.LoadForRun(in);
            TStringStream out;
            report.SaveToStream(out);
        }
    } catch (const Exception&) {
    }
    MessageBoxHandler = nullptr;
    return 0;
}
