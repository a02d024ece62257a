/*
 * Rebuilds, file by file, the field definitions that follow the base ones, reading them from the
 * structure of the open company's tables. Each definition list is first cut back to its base
 * count, then the table is opened read-only and its further fields are appended with an edit kind
 * and a mark. The global file table is changed in place, so the company number and data root must
 * be set before the call.
 */
#include "maintenance/GlobalEditFields.h"

#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "xbase/CB4Tables.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

unsigned char AddedFieldEditKind(int DataType) {
    switch (static_cast<TFieldType>(DataType)) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: return 1;
        case ftDate: case ftTime: case ftDateTime: return 14;
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftTypedBinary: case ftBytes: case ftVarBytes:
            return 16;
        default: return 0;
    }
}

void RefreshAddedFieldDefinitions() {
    auto& g = *ZQ7GLOB;
    for (int n = 0; n < ZQ7FitxersCount; ++n) {
        ZQ7DefFitx& entry = g.Fitxers[static_cast<size_t>(n)];
        if (entry.BaseFieldCount <= 0 || !entry.FieldDefs) continue;
        // Cutting back first makes the call repeatable: fields added for the company opened before
        // do not pile up or linger.
        if (entry.FieldDefs->Count() > entry.BaseFieldCount) entry.FieldDefs->SetCount(entry.BaseFieldCount);
        // For entries 2 to 4 the file is looked for locally and on the server before an open is
        // tried.
        if (n >= 2 && n <= 4) {
            const std::string file = g.DataRoot + entry.Name + g.CompanyNumber + ".DBF";
            if (!ZQ1FileExists(file, false) && !ZQ1FileExists(file, true)) continue;
        }
        auto owned = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* t = owned.get();
        t->SetName(entry.Name);
        t->OpenMode = omReadOnly;
        try {
            OpenTableByNumber(t, static_cast<int16_t>(n));
            // Starting at the base count assumes the base fields come first in the table: with 12
            // of them, the first candidate is index 12.
            for (int i = entry.BaseFieldCount; i < t->FieldCount(); ++i) {
                TField* f = t->Fields()[i];
                const unsigned char kind = AddedFieldEditKind(f->DataType());
                // A name the base definitions hold already is no added field.
                if (entry.FieldDefs->IndexOf(f->FieldName) >= 0) continue;
                entry.FieldDefs->Add(f->FieldName, static_cast<uint16_t>(t->RecordFieldWidth(f)),
                                     static_cast<uint8_t>(t->RecordFieldDecimals(f)), kind, kind == 16 ? 0 : 2);
            }
            t->Close();
        } catch (...) {
            // A table that cannot be opened keeps its base definitions.
        }
        entry.FieldCount = entry.FieldDefs->Count();
    }
}
