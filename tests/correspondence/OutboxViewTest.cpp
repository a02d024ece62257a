// The outbox as the correspondence window shows and changes it: rows'
// colours and times, resend and cancel on marked entries (read back by Perl's
// XBase, entries that could not be written named), the page it opens on and
// which entries the outbox listing's choices select.
#include "correspondence/OutboxView.h"
#include "tests/correspondence/SpoolFixture.h"

namespace {

// State, time, group, file, sender letter, company, address, read letter.
std::string Entry(const std::string& State, const std::string& DiaHora, const std::string& Grupo,
                  const std::string& Fich, const std::string& User, const std::string& Company,
                  const std::string& Address, const std::string& EmailC, const std::string& EmailD = "") {
  // The cell order is the table's, not the parameters': Address comes before Company. EmailD is
  // the last cell and stays empty unless given.
  return State + "|" + DiaHora + "|" + Grupo + "|0|" + Fich + "|Fruites Roca SL|" + User + "|BERTA|Pere Vila|" +
         Address + "|" + Company + "|berta@roca.cat|Comanda " + Fich + "|16/12/26|10:30|" + EmailC + "|" + EmailD;
}

class OutboxViewTest : public SpoolFixture {
 protected:
  // Entry N is written as record N and named FX_000N.TMP, so a number stands for both in the
  // tests. Entries 5 and 8 are in group 1 (a series), the rest in group 0; 4, 7 and 8 belong to
  // user B and the others to Z. Changing a row here shifts the expected lists of nearly every test
  // below.
  void WriteOutbox() {
    WriteTable("TQSPOOL2", kSpoolFields,
               {Entry("S", "202612150900", "0", "FX_0001.TMP", "Z", "Alfa SL", "a@alfa.es", "R", "MSGID-1"),
                Entry("@", "202612150905", "0", "FX_0002.TMP", "Z", "Beta SA", "b@beta.es", "N"),
                Entry("O", "202612150910", "0", "FX_0003.TMP", "Z", "Gamma SL", "934445566", ""),
                Entry("A", "000000000000", "0", "FX_0004.TMP", "B", "Delta SL", "d@delta.es", "N"),
                Entry("S", "202612151000", "1", "FX_0005.TMP", "Z", "Epsilon", "e@eps.es", "E"),
                Entry("Z", "202612151010", "0", "FX_0006.TMP", "Z", "Zeta", "z@zeta.es", "N"),
                Entry("S", "202612151020", "0", "FX_0007.TMP", "B", "Eta", "h@eta.es", "N"),
                Entry("M", "202612151030", "1", "FX_0008.TMP", "B", "Theta", "t@theta.es", "N")});
  }
  // Record numbers of the entries whose S_FICH ends with these digits.
  static long Rec(int N) { return N; }
};

}  // namespace

// The code is the state letter followed by the read letter. The read letter matters for S, where
// SE has its own colour and SX falls to white; an unknown or empty code is white too.
TEST_F(OutboxViewTest, RowColoursAndTimes) {
  const struct {
    const char* Code;
    uint32_t Colour;
  } colours[] = {{"@", 0xFFFFE1}, {"AN", 0xFFFFE1}, {"M", 0xFFD5D5}, {"NN", 0xFFD5D5}, {"O", 0xFFD5D5},
                 {"ZN", 0xFFE4CA}, {"S", 0xD5FFD5}, {"SN", 0xD5FFD5}, {"SR", 0xD5FFD5}, {"SE", 0xD5EAFF},
                 {"SX", 0xFFFFFF}, {"Q", 0xFFFFFF}, {"", 0xFFFFFF}};
  for (const auto& c : colours) EXPECT_EQ(OutboxStateColour(c.Code), c.Colour) << c.Code;
  // The year is dropped and day and month are swapped round: 2026 12 16 17 34 becomes 16/12-17:34.
  // Twelve zeros mean no set time and give the caller's text instead.
  EXPECT_EQ(OutboxTimeText("202612161734", "Inmediato"), "16/12-17:34");
  EXPECT_EQ(OutboxTimeText("000000000000", "Inmediato"), "Inmediato");
}

TEST_F(OutboxViewTest, CrosscheckResendAndCancelMarkedEntriesReadByPerlXBase) {
  REQUIRE_PERL_XBASE();
  WriteOutbox();
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  // The arguments are order, series, all users and user letter. With all users on, the view also
  // holds entries 4 and 7 of user B, which are cancelled below.
  ApplyOutboxOrder(*t, 0, false, true, 'Z');
  // resend: a sent and read e-mail, an entry being sent, a fax that failed
  EXPECT_TRUE(ResendEntries(*t, {Rec(1), Rec(2), Rec(3)}).empty());
  // cancel a pending one and the one sent by B
  EXPECT_TRUE(CancelEntries(*t, {Rec(4), Rec(7)}).empty());
  // Perl reads the files on disk, so the table is closed first.
  t->Close();
  const std::vector<std::string> rows = ReadWithPerl("TQSPOOL2", false);
  ASSERT_EQ(rows.size(), 9u);
  const std::string tail = "|Fruites Roca SL|";
  // A resend sets the state to A and the time to zeros, turns the read letter R back to E and
  // empties the last field, which held MSGID-1. Entry 3 had no read letter and gets none.
  EXPECT_EQ(rows[1], "A|000000000000|0|0|FX_0001.TMP" + tail + "Z|BERTA|Pere Vila|a@alfa.es|Alfa SL|berta@roca.cat|"
                     "Comanda FX_0001.TMP|16/12/26|10:30|E|");
  // Entry 2 keeps its state and time although it was marked, and the empty result above shows that
  // such a skipped entry is not reported as a failure.
  EXPECT_EQ(rows[2].substr(0, 15), "@|202612150905|") << "an entry being sent was put back";
  EXPECT_EQ(rows[3], "A|000000000000|0|0|FX_0003.TMP" + tail + "Z|BERTA|Pere Vila|934445566|Gamma SL|berta@roca.cat|"
                     "Comanda FX_0003.TMP|16/12/26|10:30||");
  // Cancelling stamps the time of the cancel, here the test clock's 16/12/2026 10:30, over the old
  // one, both for the pending entry 4 and for entry 7, already sent.
  EXPECT_EQ(rows[4].substr(0, 15), "Z|202612161030|");
  EXPECT_EQ(rows[7].substr(0, 15), "Z|202612161030|");
  EXPECT_EQ(rows[5].substr(0, 15), "S|202612151000|") << "an entry not marked changed";
  EXPECT_EQ(rows[8].substr(0, 15), "M|202612151030|") << "an entry not marked changed";
}

TEST_F(OutboxViewTest, EntriesThatCouldNotBeWrittenAreNamed) {
  WriteOutbox();
  TZQ7Taula* t = Outbox();
  ASSERT_TRUE(t->Active());
  // another workstation holds entry 3 (Gamma SL)
  TZQ7Taula* other = Outbox();
  // The second table object holds record 3 in edit under its lock until Cancel below, so every
  // attempt by the first one to write that record must fail.
  other->GoToRecord(3);
  ASSERT_TRUE(other->LockAndEdit());
  // The result holds one text for each entry that could not be written, with its company and
  // address; entries 1 and 4 are still written.
  const std::vector<std::string> resend = ResendEntries(*t, {1, 3, 4});
  ASSERT_EQ(resend.size(), 1u);
  EXPECT_NE(resend[0].find("Gamma SL"), std::string::npos) << resend[0];
  EXPECT_NE(resend[0].find("934445566"), std::string::npos) << resend[0];
  // Entry 6 is already cancelled and is not reported, so the one text is again that of the locked
  // entry.
  const std::vector<std::string> cancel = CancelEntries(*t, {3, 6});
  ASSERT_EQ(cancel.size(), 1u);
  EXPECT_NE(cancel[0].find("Gamma SL"), std::string::npos) << cancel[0];
  other->Cancel();
  t->GoToRecord(1);
  EXPECT_EQ(TrimRight(t->FieldByName("S_ESTADO")->AsString()), "A") << "the other marked entries were not written";
  // Neither the resend (A) nor the cancel (Z) reached the locked record, so it still has its
  // original O.
  t->GoToRecord(3);
  EXPECT_EQ(TrimRight(t->FieldByName("S_ESTADO")->AsString()), "O");
}

TEST_F(OutboxViewTest, CancelOnTheLastEntryStaysThere) {
  WriteOutbox();
  TZQ7Taula* t = Outbox();
  ApplyOutboxOrder(*t, 3, false, true, 'Z');  // by company: Zeta is the last
  long last = 0;
  // The walk ends past the last row, so its record number is kept and the table is put back on it
  // before the call.
  for (t->First(); !t->Eof(); t->Next()) last = t->RecNo();
  t->GoToRecord(last);
  ASSERT_EQ(TrimRight(t->FieldByName("S_EMPRESA")->AsString()), "Zeta");
  // With no marks the call must return no names and leave the table on Zeta, whose state was Z
  // from the start.
  EXPECT_TRUE(CancelEntries(*t, {}).empty());
  EXPECT_EQ(TrimRight(t->FieldByName("S_EMPRESA")->AsString()), "Zeta");
  EXPECT_EQ(TrimRight(t->FieldByName("S_ESTADO")->AsString()), "Z");
}

TEST_F(OutboxViewTest, OrdersAndRangesOfTheGrid) {
  WriteOutbox();
  TZQ7Taula* t = Outbox();
  // Series picks group 1 or group 0, never both, and User counts only when All is false. Order 3
  // sorts by company and order 4 by address, which puts Gamma first because its fax number begins
  // with a digit.
  const struct {
    int Order;
    bool Series, All;
    char User;
    const char* Companies;
  } cases[] = {
      {3, false, true, 'Z', "Alfa SL,Beta SA,Delta SL,Eta,Gamma SL,Zeta"},
      {3, false, false, 'Z', "Alfa SL,Beta SA,Gamma SL,Zeta"},
      {3, true, true, 'Z', "Epsilon,Theta"},
      {1, false, false, 'B', "Delta SL,Eta"},
      {4, false, true, 'Z', "Gamma SL,Alfa SL,Beta SA,Delta SL,Eta,Zeta"},
      {0, true, false, 'B', "Theta"},
  };
  for (const auto& c : cases) {
    // One table object serves all the cases, so each call must replace the order and range that
    // the previous one set.
    ApplyOutboxOrder(*t, c.Order, c.Series, c.All, c.User);
    std::string got;
    for (const std::string& s : Column(*t, "S_EMPRESA")) got += (got.empty() ? "" : ",") + s;
    EXPECT_EQ(got, c.Companies) << "order " << c.Order << " series " << c.Series << " all " << c.All;
  }
  // state order (the tag): the states run in key order
  ApplyOutboxOrder(*t, 0, false, true, 'Z');
  std::string states;
  for (const std::string& s : Column(*t, "S_ESTADO")) states += s;
  // The six single entries in key order: @ sorts before A, and the two S are entries 1 and 7. The
  // M of entry 8 is missing because it is in a series.
  EXPECT_EQ(states, "@AOSSZ");
}

TEST_F(OutboxViewTest, OpeningPageFollowsTheUsersFailedEntries) {
  WriteOutbox();
  TZQ7Taula* t = Outbox();
  const TOutboxOpening z = ChooseOutboxOpening(*t, 'Z');  // Gamma failed, a single send
  EXPECT_TRUE(z.Estado);
  EXPECT_FALSE(z.Series);
  const TOutboxOpening b = ChooseOutboxOpening(*t, 'B');  // Theta busy, in a series
  EXPECT_TRUE(b.Estado);
  EXPECT_TRUE(b.Series);
  // No entry belongs to Q, so neither flag is set.
  const TOutboxOpening q = ChooseOutboxOpening(*t, 'Q');
  EXPECT_FALSE(q.Estado);
  EXPECT_FALSE(q.Series);
}

TEST_F(OutboxViewTest, ListingChoicesSelectEntries) {
  WriteOutbox();
  // A high bound above every state letter: an empty low bound with this one spans all states.
  const std::string top(1, '\xFF');
  using B = std::array<bool, 9>;
  // A lone ticked state narrows the range to its letter, as S to S, and the filter then tells the
  // read letters apart. Two different states need the full range and leave the choice to the
  // filter. An empty user goes with TAG1 and a given one with TAG2. Ticking all nine boxes gives
  // the same as All: no filter.
  const struct {
    const char* User;
    const char* Group;
    bool All;
    B Checked;
    const char* Index;
    std::string Low, High;
    const char* Filter;
    const char* Listed;  // S_FICH digits in the listing's order
  } cases[] = {
      {"", "0", true, B{}, "TAG1", "", top, "", "2,4,3,7,1,6"},
      {"", "0", false, B{true, true, true, true, true, true, true, true, true}, "TAG1", "", top, "", "2,4,3,7,1,6"},
      {"", "0", false, B{false, false, false, false, false, false, false, true, false}, "TAG1", "S", "S",
       "(S_ESTADO = 'S') and (S_EMAILC = 'R')", "1"},
      {"", "0", false, B{true, false, false, false, false, true, false, false, false}, "TAG1", "", top,
       "(S_ESTADO = '@') or (S_ESTADO = 'Z')", "2,6"},
      {"", "0", false, B{false, true, false, false, false, false, true, false, false}, "TAG1", "", top,
       "(S_ESTADO = 'A') or ((S_ESTADO = 'S') and (S_EMAILC = 'N'))", "4,7"},
      {"Z", "0", false, B{false, false, false, false, false, false, false, true, false}, "TAG2", "S", "S",
       "(S_ESTADO = 'S') and (S_EMAILC = 'R')", "1"},
      {"B", "0", false, B{false, false, false, false, false, false, true, false, false}, "TAG2", "S", "S",
       "(S_ESTADO = 'S') and (S_EMAILC = 'N')", "7"},
      {"", "1", false, B{false, false, true, false, false, false, false, false, false}, "TAG1", "M", "M",
       "(S_ESTADO = 'M')", "8"},
      {"Z", "1", true, B{}, "TAG2", "", top, "", "5"},
  };
  TZQ7Taula* t = Outbox();
  for (const auto& c : cases) {
    const std::vector<std::string> v = OutboxListingVariables(c.User, c.Group, c.All, c.Checked);
    ASSERT_EQ(v.size(), 15u);
    EXPECT_EQ(v[14], "\2PREVIEWSINMODIF\2");
    // The second argument says whether the table has the read letter field; the last check of this
    // test passes false.
    const TOutboxListingSelection s = OutboxListingSelection(v, true);
    const std::string what = std::string("case ") + c.Filter + " user " + c.User;
    EXPECT_EQ(s.Index, c.Index) << what;
    EXPECT_EQ(s.LowState, c.Low) << what;
    EXPECT_EQ(s.HighState, c.High) << what;
    EXPECT_EQ(s.Filter, c.Filter) << what;
    // The filter and range of the previous case are taken off first, so each case starts from the
    // whole table.
    t->SetFiltered(false);
    CancelRange(t);
    ApplyOutboxListingSelection(*t, v);
    std::string listed;
    for (const std::string& f : Column(*t, "S_FICH"))
      listed += (listed.empty() ? "" : ",") + std::to_string(f[6] - '0');
    EXPECT_EQ(listed, c.Listed) << what;
  }
  // a table without the read letter filters on the state alone
  const std::vector<std::string> v =
      OutboxListingVariables("", "0", false, B{false, false, false, false, false, false, false, true, true});
  // Boxes 7 and 8 both stand for state S and differ in the read letter, so without that field the
  // same condition appears twice, which selects the same rows as once.
  EXPECT_EQ(OutboxListingSelection(v, false).Filter, "((S_ESTADO = 'S')) or ((S_ESTADO = 'S'))");
}
