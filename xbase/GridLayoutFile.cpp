/*
 * Names the layout file of a grid, streams a layout to and from it, and gives the titles its
 * columns show. The reader must take values in the order the writer puts them: a list of name and
 * number pairs opened by VERSION, then the condition, then the flag. A column's fixed mark is not
 * stored as a value but travels in the letter case of its name. Program, folders, prefix and file
 * definitions come from ZQ7GLOB.
 */
#include "xbase/GridLayoutFile.h"

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"

namespace {

bool IsKirvos() { return UpperCase(ZQ7GLOB->ProgramName) == "KIRVOS"; }

const ZQ7DefFitx* Entry(int FileNumber) {
    // Null stands for "no definition": the file name then gets an empty short name and the column
    // title falls back to the field name.
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return nullptr;
    return &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
}

// The case of a stored name is the mark of a fixed column.
bool AllLower(const std::string& s) {
    bool letter = false;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') return false;
        if (c >= 'a' && c <= 'z') letter = true;
    }
    return letter || !s.empty();
}

}  // namespace

std::string GridLayoutFileName(int FileNumber, const std::string& UserLetter, bool AfterKeyColumns, bool ForWriting,
                               const std::string& TableFolder, const std::string& TableFilter,
                               const std::string& OwnerName) {
    const ZQ7DefFitx* e = Entry(FileNumber);
    const std::string shortName = e ? e->Name : std::string();
    std::string folder = ZQ7GLOB->DataFolder;
    if (IsKirvos() && !TableFolder.empty()) folder = TableFolder;
    std::string base;
    // KIRVOS writes under the whole short name but reads that way only from file 22 on; a read of
    // a lower number goes on to the rules below.
    if (IsKirvos() && (ForWriting || FileNumber >= 22)) {
        base = shortName;
    } else if (ZQ7GLOB->ProgramCode == "BX" && UpperCase(shortName) == "BXVEN") {
        // Writing chooses the name by the filter and reading by the owner window, so the two meet
        // only when OwnerName starts with the same five characters.
        if (ForWriting) base = TableFilter.find("(V_PAGOS=1)") != std::string::npos ? "BXPAM" : "BXCBM";
        else base = OwnerName.substr(0, 5);
    } else if (FileNumber != 0) {
        // Short name "WBART" with user letter "A" gives the prefix and "ARTA.CNG". The size check
        // keeps substr from throwing when the short name is empty.
        base = ZQ7GLOB->TablePrefix + (shortName.size() > 2 ? shortName.substr(2, 3) : std::string());
    } else {
        base = ZQ7GLOB->ProgramName;
    }
    return folder + base + Trim(UserLetter) + (AfterKeyColumns ? ".CNB" : ".CNG");
}

void WriteGridLayoutFile(const std::string& Name, const TGridLayout& Layout) {
    TMemoryStream stream;
    {
        // The writer lives in its own block so that it is finished before the stream is rewound
        // and saved.
        TWriter w(stream);
        w.WriteListBegin();
        w.WriteString("VERSION");
        // Version 2 tells the reader to take the widths as they are.
        w.WriteInteger(2);
        for (const TGridLayoutColumn& c : Layout.Columns) {
            w.WriteString(c.Fixed ? LowerCase(c.FieldName) : UpperCase(c.FieldName));
            w.WriteInteger(c.Width);
        }
        w.WriteListEnd();
        // Accented text goes as UTF-8, never as wide characters.
        bool plain = true;
        // The unsigned type matters: as signed values, accented bytes would be negative and pass
        // for plain text.
        for (unsigned char ch : Layout.Condition) plain = plain && ch < 128;
        if (plain) w.WriteString(Layout.Condition);
        else w.WriteUTF8Str(Layout.Condition);
        w.WriteBoolean(Layout.Flag);
    }
    if (!Layout.Columns.empty() || !Layout.Condition.empty() || Layout.Flag) {
        stream.SetPosition(0);
        if (!ZQ1SaveToFile(Name, stream)) throw Exception("No se puede escribir " + Name);
    } else {
        ZQ1DeleteFile(Name, true);
    }
}

TGridLayout ReadGridLayoutFile(const std::string& Name, const std::function<bool(const std::string&)>& Known,
                               bool NoColumnsAllowed) {
    TMemoryStream stream;
    if (!ZQ1LoadFromFile(Name, stream)) throw Exception("No se puede leer " + Name);
    TGridLayout layout;
    TReader r(stream);
    r.ReadListBegin();
    bool version1 = true;
    while (!r.EndOfList()) {
        const std::string name = r.ReadString();
        // The number after an unknown name is still read, or the next ReadString would meet it.
        // VERSION is recognised here, so Known must reject it, and it counts only before the first
        // kept column.
        if (!Known(name)) {
            const int value = r.ReadInteger();
            if (layout.Columns.empty() && name == "VERSION") version1 = value < 2;
            continue;
        }
        int width = r.ReadInteger();
        // Integer arithmetic, rounding down: 70 becomes 80 and 100 becomes 114.
        if (version1) width = width * 8 / 7;
        layout.Columns.push_back({UpperCase(name), width, AllLower(name)});
    }
    r.ReadListEnd();
    if (layout.Columns.empty() && !NoColumnsAllowed) throw Exception("Hay 0 Columnas");
    try {
        layout.Condition = r.ReadString();
    } catch (...) {
        layout.Condition.clear();
    }
    try {
        layout.Flag = r.ReadBoolean();
    } catch (...) {
        layout.Flag = false;
    }
    return layout;
}

std::string GridLayoutColumnTitle(int FileNumber, int FieldNumberInTable, const std::string& FieldName) {
    const ZQ7DefFitx* e = Entry(FileNumber);
    int number = FieldNumberInTable;
    if (!ZQ7GLOB->HostProgramCode.empty()) {
        const TCampoDefs* d = e ? e->FieldDefs.get() : nullptr;
        const int i = d ? d->IndexOf(FieldName) : -1;
        // Definitions count from 0 and titles from 1. 999999 is meant to fail the range check
        // below, so an unknown field shows its own name.
        number = i < 0 ? 999999 : i + 1;
    }
    std::string title;
    const bool titled = e && number >= 1 && number <= e->FieldCount && (!IsKirvos() || FileNumber <= 20);
    if (titled && ZQ7GLOB->Idioma) title = ZQ7GLOB->Idioma->CaptionText(e->CaptionBase + number);
    if (Trim(title).empty()) title = FieldName;
    return title;
}
