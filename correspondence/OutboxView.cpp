/*
 * Puts the outbox table into the order, range and filter that the grid or the listing needs, and
 * changes the state of its entries. The methods share the table's cursor, index and filter, so a
 * call may leave the table on another record or index than before. Ranges on the fixed tags hold
 * the group alone, with the user in the filter; temporary indexes carry both in the key. Resending
 * and cancelling go through EachEntry, which applies one step to the marked records and gathers
 * the failures.
 */
#include "correspondence/OutboxView.h"

#include <algorithm>
#include <memory>

#include "correspondence/DocumentLibrary.h"
#include "correspondence/ZQ7SPOOL.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Gives "" for a field the table lacks, so tables without the optional fields can be read the same
// way.
std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? TrimRight(f->AsString()) : std::string();
}

// The highest byte value: put after a prefix, it makes an upper bound that takes in the keys
// starting with that prefix.
const std::string kTop(1, '\xFF');

// The key of the selected tag for leading fields of fixed width: each value
// but the last padded to its field's width.
std::string CompositeKey(TZQ7Taula& T, const std::vector<std::string>& Names, const std::vector<std::string>& Values) {
  // Padding keeps each field at its place in the key: "AB" in a field of width 3 followed by "X"
  // gives "AB X". The last value stays unpadded so that "" or kTop can serve as an open end. Names
  // must be at least as long as Values.
  std::string key;
  for (size_t i = 0; i < Values.size(); ++i) {
    std::string v = Values[i];
    if (i + 1 < Values.size()) {
      const int w = T.FieldWidth(Names[i]);
      if (static_cast<int>(v.size()) < w) v.append(static_cast<size_t>(w) - v.size(), ' ');
    }
    key += v;
  }
  return key;
}

void SetRange(TZQ7Taula& T, const std::vector<std::string>& Names, const std::vector<std::string>& Low,
              const std::vector<std::string>& High) {
  T.RangeLow = CompositeKey(T, Names, Low);
  T.RangeHigh = CompositeKey(T, Names, High);
  SetRangeKeys(T, T.RangeLow, T.RangeHigh);
}

// The outbox's tags end in an IIF() with DESCEND(): ranges on them take the
// group alone and the user comes from a filter.
void SetTagRange(TZQ7Taula& T, const std::string& Group, const std::string& UserFilter, const std::string& Filter) {
  SetRangeKeys(T, Group, Group + kTop);
  std::string f = UserFilter;
  // The brackets hold the "or" terms of Filter together, so that the user's condition applies to
  // all of them.
  if (!Filter.empty()) f = f.empty() ? Filter : f + " and (" + Filter + ")";
  // The filter is off while its text changes and comes back on only when there is something to
  // filter by.
  T.SetFiltered(false);
  T.SetFilterText(f);
  T.SetFiltered(!f.empty());
  T.First();
}

std::string UserFilter(const std::string& User) {
  return Trim(User).empty() ? std::string() : "(S_USUENV = '" + User + "')";
}

}  // namespace

uint32_t OutboxStateColour(const std::string& Code) {
  // For Z, M, N, O, A and "@" the state letter decides alone, whatever follows it; the codes with
  // "S" must match whole, and one not listed gets the default.
  const char first = Code.empty() ? ' ' : Code[0];
  if (first == 'Z') return 0xFFE4CA;
  if (first == 'M' || first == 'N' || first == 'O') return 0xFFD5D5;
  if (Code == "S" || Code == "SN" || Code == "SR") return 0xD5FFD5;
  if (Code == "SE") return 0xD5EAFF;
  if (first == 'A' || first == '@') return 0xFFFFE1;
  return 0xFFFFFF;
}

std::string OutboxTimeText(const std::string& DiaHora, const std::string& NoTime) {
  if (DiaHora == SpoolNoTime) return NoTime;
  // The added blanks keep substr within the text for short or empty values. "202403051430" becomes
  // "05/03-14:30".
  const std::string d = DiaHora + std::string(12, ' ');
  return d.substr(6, 2) + "/" + d.substr(4, 2) + "-" + d.substr(8, 2) + ":" + d.substr(10, 2);
}

std::string OutboxEntryCode(TZQ7Taula& Outbox) {
  return Trim(FieldText(Outbox, "S_ESTADO")) + Trim(FieldText(Outbox, "S_EMAILC"));
}

TOutboxOrder OutboxOrderFor(int Order, bool AllUsers) {
  // A temporary key is the group, then the user unless all are shown, then the sorted field.
  // RangeField must name that last part, since ApplyOutboxOrder builds its range keys in the same
  // order.
  const std::string user = AllUsers ? "" : "+S_USUENV";
  switch (Order) {
    case 1: return {"", "S_GRUPO" + user + "+S_DIAHORA", "S_DIAHORA"};
    case 2: return {"TAG2", "", "S_ESTADO"};
    case 3: return {"", "S_GRUPO" + user + "+S_EMPRESA", "S_EMPRESA"};
    case 4: return {"", "S_GRUPO" + user + "+S_TELFAX", "S_TELFAX"};
    default: return {AllUsers ? "TAG1" : "TAG2", "", "S_ESTADO"};
  }
}

void ApplyOutboxOrder(TZQ7Taula& Outbox, int Order, bool Series, bool AllUsers, char UserLetter) {
  if (!Outbox.Active()) return;
  const TOutboxOrder o = OutboxOrderFor(Order, AllUsers);
  // The temporary index of the previous order is dropped before another is made or a tag is
  // selected.
  if (!TempIndexTagName(&Outbox).empty() || !Outbox.TempIndexFile.empty()) DropTempIndex(&Outbox);
  if (o.Index.empty()) CreateTempIndex(&Outbox, o.TempExpression);
  else Outbox.SetIndexName(o.Index);
  // Noted before the range is set, because SetTagRange ends on the first entry.
  const int kept = Outbox.RecNo();
  const std::string group = Series ? "1" : "0";
  const std::string user(1, UserLetter);
  if (!o.Index.empty()) {
    SetTagRange(Outbox, group, AllUsers ? "" : UserFilter(user), "");
  } else {
    // The user is part of the key here, so a filter left by a tag order has to go.
    Outbox.SetFiltered(false);
    if (AllUsers)
      SetRange(Outbox, {"S_GRUPO", o.RangeField}, {group, ""}, {group, kTop});
    else
      SetRange(Outbox, {"S_GRUPO", "S_USUENV", o.RangeField}, {group, user, ""}, {group, user, kTop});
  }
  try {
    if (kept > 0) Outbox.GoToRecord(kept);
    // Going to a record by number may land on one outside the new range, so its group and user are
    // checked; if they differ, or the move fails, the cursor goes to the first entry.
    if (Outbox.RecNo() != kept || FieldText(Outbox, "S_GRUPO") != group ||
        (!AllUsers && FieldText(Outbox, "S_USUENV") != user))
      Outbox.First();
  } catch (const std::exception&) {
    Outbox.First();
  }
}

TOutboxOpening ChooseOutboxOpening(TZQ7Taula& Outbox, char UserLetter) {
  TOutboxOpening o;
  if (!Outbox.Active()) return o;
  const std::string user(1, UserLetter);
  // the user's first entry from state "M" on, in each group
  auto failed = [&](const char* Group) {
    Outbox.SetIndexName("TAG2");
    SetTagRange(Outbox, Group, UserFilter(user), "");
    bool any = false;
    for (; !Outbox.Eof(); Outbox.Next()) {
      const std::string s = FieldText(Outbox, "S_ESTADO");
      // Counts on TAG2 giving the states in ascending order: "@" and "A" come before "M" and are
      // passed over, and the first later state decides. An "S" or "Z" there means that the group
      // has no failed entry.
      if (s < "M") continue;
      any = s == "M" || s == "N" || s == "O";
      break;
    }
    // Filter and range are undone for the next group and for the caller; TAG2 stays selected.
    Outbox.SetFiltered(false);
    CancelRange(&Outbox);
    return any;
  };
  // Single sends go first; the series group is looked at only when they hold no failure.
  if (failed("0")) o.Estado = true;
  else if (failed("1")) o.Estado = o.Series = true;
  return o;
}

bool ResendEntry(TZQ7Taula& Outbox) {
  try {
    if (!Outbox.LockAndEdit()) return false;
  } catch (const std::exception&) {
    return false;
  }
  try {
    // Looked at only with the lock held, as the state could otherwise turn to "@" between the look
    // and the write. Returning true keeps the entry out of the caller's list of failures.
    if (FieldText(Outbox, "S_ESTADO") == "@") {
      Outbox.Cancel();
      return true;
    }
    Outbox.FieldByName("S_ESTADO")->SetAsString("A");
    Outbox.FieldByName("S_DIAHORA")->SetAsString(SpoolNoTime);
    TField* c = Outbox.FindField("S_EMAILC");
    // An "@" in the address tells an e-mail from a fax. An entry with the code "SR" goes back as
    // "AE".
    if (FieldText(Outbox, "S_TELFAX").find('@') != std::string::npos && c) {
      if (TField* d = Outbox.FindField("S_EMAILD")) d->SetAsString("");
      if (Trim(c->AsString()) == "R") c->SetAsString("E");
    }
    Outbox.Post();
    return true;
  } catch (const std::exception&) {
    // Cancel may fail as well; the caller still gets a plain false.
    try {
      Outbox.Cancel();
    } catch (const std::exception&) {
    }
    return false;
  }
}

bool CancelEntry(TZQ7Taula& Outbox, const std::string& Stamp) {
  try {
    // The next record is found before the write, because the new state can move the entry within
    // an index on S_ESTADO, and Next would then go on from its new place.
    const long here = Outbox.RecNo();
    Outbox.Next();
    const long next = Outbox.Eof() ? here : Outbox.RecNo();
    Outbox.GoToRecord(here);
    if (!Outbox.LockAndEdit()) return false;
    try {
      Outbox.FieldByName("S_ESTADO")->SetAsString("Z");
      Outbox.FieldByName("S_DIAHORA")->SetAsString(Stamp);
      Outbox.Post();
    } catch (const std::exception&) {
      // The cursor stays on the entry, so EachEntry can still describe it.
      Outbox.Cancel();
      return false;
    }
    Outbox.GoToRecord(next);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string OutboxNowStamp() { return SpoolTimeAfterMinutes(SpoolNow(), 0); }

std::string DescribeEntry(TZQ7Taula& Outbox) {
  std::string s = Trim(FieldText(Outbox, "S_EMPRESA"));
  const std::string person = Trim(FieldText(Outbox, "S_USUREC"));
  if (!person.empty()) s += (s.empty() ? "" : ", ") + person;
  const std::string address = Trim(FieldText(Outbox, "S_TELFAX"));
  if (!address.empty()) s += " <" + address + ">";
  return s;
}

namespace {

// Bof and Eof hold together only when there are no records to show.
bool NotEmpty(TZQ7Taula& T) { return T.Active() && !(T.Bof() && T.Eof()); }

template <class Step>
std::vector<std::string> EachEntry(TZQ7Taula& Outbox, const std::vector<long>& Marks, Step step) {
  // Without marks the step runs on the current entry. A failed entry is described after its step,
  // so a step that fails must leave the cursor on it.
  std::vector<std::string> failed;
  if (!Outbox.Active()) return failed;
  if (Marks.empty()) {
    if (NotEmpty(Outbox) && !step()) failed.push_back(DescribeEntry(Outbox));
    return failed;
  }
  for (long r : Marks) {
    try {
      Outbox.GoToRecord(r);
    } catch (const std::exception&) {
      // The record could not be reached, so its number stands for it and the remaining marks go
      // on.
      failed.push_back("#" + IntToStr(static_cast<int>(r)));
      continue;
    }
    if (!step()) failed.push_back(DescribeEntry(Outbox));
  }
  return failed;
}

}  // namespace

std::vector<std::string> ResendEntries(TZQ7Taula& Outbox, const std::vector<long>& Marks) {
  return EachEntry(Outbox, Marks, [&] { return ResendEntry(Outbox); });
}

std::vector<std::string> CancelEntries(TZQ7Taula& Outbox, const std::vector<long>& Marks) {
  // One stamp for the whole run, so entries cancelled together carry the same time.
  const std::string stamp = OutboxNowStamp();
  return EachEntry(Outbox, Marks, [&] { return CancelEntry(Outbox, stamp); });
}

// ---- listing ---------------------------------------------------------------

const std::array<const char*, 9> OutboxListingStates = {"@", "A", "M", "N", "O", "Z", "SN", "SR", "SE"};

std::vector<std::string> OutboxListingVariables(const std::string& User, const std::string& Group, bool All,
                                                const std::array<bool, 9>& Checked) {
  // Nine checked boxes count as All. The codes are then left blank and item 4 is "1"; otherwise
  // each checked code keeps its own place from item 5 on, so "M" is always item 7.
  bool every = All;
  if (!every) {
    every = true;
    for (bool c : Checked) every = every && c;
  }
  std::vector<std::string> v = {User, Group, "", "", every ? "1" : "0"};
  for (size_t i = 0; i < 9; ++i) v.push_back(!every && Checked[i] ? OutboxListingStates[i] : "");
  v.push_back("\2PREVIEWSINMODIF\2");
  return v;
}

TOutboxListingSelection OutboxListingSelection(const std::vector<std::string>& Variables, bool HasEmailC) {
  TOutboxListingSelection s;
  auto var = [&](size_t i) { return i < Variables.size() ? Variables[i] : std::string(); };
  s.Index = Trim(var(0)).empty() ? "TAG1" : "TAG2";
  s.HighState = kTop;
  s.HighRead = kTop;
  // All entries: the bounds stay open and there is no filter.
  if (var(4) == "1") return s;
  std::vector<std::string> codes;
  for (size_t i = 5; i <= 13; ++i)
    if (!Trim(var(i)).empty()) codes.push_back(Trim(var(i)));
  // A single code sets the bounds, and the filter is made from them below: "SN" gives "(S_ESTADO =
  // 'S') and (S_EMAILC = 'N')". Several codes leave the bounds open and are joined with "or". With
  // no code at all nothing narrows the list.
  if (codes.size() == 1) {
    const std::string& c = codes[0];
    s.LowState = s.HighState = c.substr(0, 1);
    s.LowRead = s.HighRead = c.size() > 1 ? c.substr(1, 1) : "";
  } else {
    for (const std::string& c : codes) {
      if (!s.Filter.empty()) s.Filter += " or ";
      if (c.size() == 1) {
        s.Filter += "(S_ESTADO = '" + c + "')";
      } else {
        s.Filter += "((S_ESTADO = '" + c.substr(0, 1) + "')";
        // Without S_EMAILC in the table, a code such as "SR" selects by its state letter alone.
        if (HasEmailC) s.Filter += " and (S_EMAILC = '" + c.substr(1, 1) + "')";
        s.Filter += ")";
      }
    }
  }
  if (s.Filter.empty() && !s.LowState.empty() && s.LowState == s.HighState) {
    s.Filter = "(S_ESTADO = '" + s.LowState + "')";
    if (!s.LowRead.empty() && HasEmailC) s.Filter += " and (S_EMAILC = '" + s.LowRead + "')";
  }
  return s;
}

void ApplyOutboxListingSelection(TZQ7Taula& Outbox, const std::vector<std::string>& Variables) {
  const TOutboxListingSelection s = OutboxListingSelection(Variables, Outbox.FindField("S_EMAILC") != nullptr);
  auto var = [&](size_t i) { return i < Variables.size() ? Variables[i] : std::string(); };
  // The tag is selected first because the range keys set next apply to it.
  Outbox.SetIndexName(s.Index);
  // the states' bounds come from the filter: it names them whenever they narrow
  SetTagRange(Outbox, var(1), s.Index == "TAG2" ? UserFilter(var(0)) : "", s.Filter);
}

// ---- the attachment lines of a message's printed page ----------------------

std::string ParseAttachmentLine(const std::string& Line, const std::string& Pattern) {
  const size_t p = Pattern.find("%s");
  const std::string head = p == std::string::npos ? Pattern : Pattern.substr(0, p);
  const std::string tail = p == std::string::npos ? "" : Pattern.substr(p + 2);
  const std::string l = TrimRight(Line);
  // The name must have at least one character; this also keeps the subtractions below from going
  // under zero. With the pattern "Adjunto: %s.", the line "Adjunto: carta.pdf." gives "carta.pdf".
  if (l.size() <= head.size() + tail.size() || l.compare(0, head.size(), head) != 0) return "";
  if (!tail.empty() && l.compare(l.size() - tail.size(), tail.size(), tail) != 0) return "";
  return l.substr(head.size(), l.size() - head.size() - tail.size());
}

