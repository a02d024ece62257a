/*
 * Keeps XML documents in the blob field of a table, one record per identifier. Each operation
 * builds a SettingsTable, which opens the table for the length of the call and closes it on every
 * way out, exceptions included. Find must place the cursor before the blob is read or the record
 * deleted; saving appends a record when it finds none.
 */
#include "xbase/ZQ7IO.h"

#include <memory>

#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "xbase/ZQ7TAULA.h"

namespace {

constexpr int kSettingsFile = 20;

// The settings table, opened by number and closed and freed in every case.
struct SettingsTable {
  std::unique_ptr<TZQ7Taula> owner{new TZQ7Taula(nullptr)};
  TZQ7Taula* table = owner.get();
  SettingsTable() { OpenTableByNumber(table, kSettingsFile); }
  // An exception leaving a destructor while another one unwinds would end the program, so a failed
  // close is swallowed.
  ~SettingsTable() {
    try {
      CloseTableVar(table);
    } catch (...) {
    }
  }
  SettingsTable(const SettingsTable&) = delete;
  SettingsTable& operator=(const SettingsTable&) = delete;

  // The key search finds identifiers by prefix: only the record whose own
  // identifier is Ident counts, so "VPREDEF_A" never answers for "VPREDEF_AB"'s
  // record or the other way round.
  bool Find(const std::string& Ident) {
    return FindRecordByKey(table, "TAG1", {"C_IDENT"}, {Ident}) &&
           TrimRight(table->FieldByName("C_IDENT")->AsString()) == TrimRight(Ident);
  }
};

}  // namespace

void SaveXmlSetting(const std::string& Ident, TXMLDocument& Document) {
  SettingsTable s;
  TField* ident = s.table->FieldByName("C_IDENT");
  // Checked before anything is touched: an identifier cut to the field's width would not match the
  // whole-name comparison in Find afterwards.
  if (static_cast<int>(TrimRight(Ident).size()) > ident->Size)
    throw Exception("The setting \"" + Ident + "\" is longer than C_IDENT: not saved");
  if (!s.Find(Ident)) s.table->Append();
  if (!EditRecordWithWait(*s.table, 0))
    throw Exception("The setting \"" + Ident + "\" is held by another user: not saved");
  try {
    ident->SetAsString(Ident);
    const std::string text = Document.SaveToXML();
    {
      // The inner block destroys the stream before Post, so the blob is complete when the record
      // is written.
      TZQ1BlobStream out(s.table->FieldByName("C_DATOS"), bmWrite);
      out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    s.table->Post();
  } catch (...) {
    // Drops the half-filled record before the caller sees the original exception.
    s.table->Cancel();
    throw;
  }
}

bool LoadXmlSetting(const std::string& Ident, TXMLDocument& Document) {
  SettingsTable s;
  if (!s.Find(Ident)) return false;
  std::string text;
  {
    TZQ1BlobStream in(s.table->FieldByName("C_DATOS"), bmRead);
    char buf[8192];
    for (int64_t n; (n = in.Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  }
  Document.LoadFromXML(text);
  return true;
}

void DeleteXmlSetting(const std::string& Ident) {
  SettingsTable s;
  if (s.Find(Ident)) s.table->Delete();
}
