/*
 * Finds the sibling programs whose users table lies in the data root and copies users from one of
 * them into this program's own table. The copy walks the source once; a user whose letter is still
 * free is appended, given the defaults and then filled field by field, matched by name. A failure
 * during the copy closes both tables before it is raised again.
 */
#include "shell/ZQ7IUS.h"

#include <memory>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

const char* const kPrograms[] = {"BRISEL", "MUNDAR", "PALOSKI", "TASKORE", "TASKOREP", "VELMORA",
                                 "DRAVONE", "LUMERA", "QUENDI", "ROSTEL", "FOLVIN"};

// The field's value into To: dates as dates, every other kind as text.
void CopyField(TField& From, TField& To) {
    if (From.DataType() == ftDate && To.DataType() == ftDate) {
        if (From.IsNull()) To.Clear();
        else To.SetAsDateTime(From.AsDateTime());
        return;
    }
    // Blank text clears a numeric field instead of being converted to a number. A text field keeps
    // its spaces; for other kinds they are trimmed off.
    const std::string text = From.AsString();
    if ((To.DataType() == ftInteger || To.DataType() == ftSmallint || To.DataType() == ftFloat) && Trim(text).empty())
        To.Clear();
    else
        To.SetAsString(To.DataType() == ftString ? text : Trim(text));
}

// Moves the table to its first record, so the caller's position is lost.
bool EmptyTable(TZQ7Taula& T) {
    T.First();
    return T.Eof();
}

}  // namespace

std::vector<std::string> ListImportablePrograms() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const std::string self = UpperCase(ProgramNameForFiles());
    std::vector<std::string> list;
    for (const char* p : kPrograms)
        if (p != self && FileExists(g.DataRoot + p + ".DBF")) list.push_back(p);
    return list;
}

int ImportUsers(const std::string& Program) {
    TZQ7GLOB& g = *ZQ7GLOB;
    auto source = std::make_unique<TZQ7Taula>(nullptr);
    source->SetSubdir(g.DataRoot);
    source->SetTableName(Program + ".DBF");
    TZQ7Taula* s = source.get();
    OpenTableByNumber(s, 1001);
    source->SetIndexName("");
    TZQ7Taula users(nullptr);
    int copied = 0;
    try {
        TZQ7Taula* u = &users;
        OpenTableByNumber(u, 0);
        for (source->First(); !source->Eof(); source->Next()) {
            TField* code = source->FindField("U_CODIGO");
            const std::string letter = code ? UpperCase(Trim(code->AsString())) : std::string();
            // Users already copied are found by this seek too, so a letter that occurs twice in
            // the source is taken once, from its first record. A source without U_CODIGO copies
            // nothing.
            if (letter.empty() || SeekUser(users, letter)) continue;
            users.Append();
            SetNewUserDefaults(users);
            for (int i = 0; i < source->FieldCount(); ++i) {
                TField* from = source->Fields()[i];
                const std::string name = UpperCase(from->FieldName);
                if (name == "U_ICONOS" || name == "U_ICONOS_M") continue;
                TField* to = users.FindField(name);
                if (!to) continue;
                try {
                    CopyField(*from, *to);
                } catch (...) {
                    // A value this table cannot take is left at its default.
                }
            }
            // The field loop may have brought the letter over untrimmed or in lower case, so it is
            // set again in the form used for the seek.
            users.FieldByName("U_CODIGO")->SetAsString(letter);
            users.Post();
            ++copied;
        }
    } catch (...) {
        // The half-filled record is dropped first so that it does not count in the emptiness test.
        // Users posted before the failure stay, and then no supervisor is added.
        if (users.Active() && users.State() != dsBrowse) users.Cancel();
        if (users.Active() && EmptyTable(users)) {
            // Never left without a user who can log in.
            users.Append();
            users.FieldByName("U_CODIGO")->SetAsString("X");
            users.FieldByName("U_NOMBRE")->SetAsString("Supervisor");
            users.FieldByName("U_CLAVE")->SetAsString(StoredPassword(""));
            users.FieldByName("U_SUBDAT")->SetAsString(ToStoredFolder(g.DataRoot + "DATOS\\", true));
            users.FieldByName("U_SUBDUP")->SetAsString("");
            SetNewUserDefaults(users);
            users.Post();
        }
        users.Close();
        source->Close();
        throw;
    }
    users.Close();
    source->Close();
    return copied;
}
