// An outbox folder C:\KORVO\SPOOLER\ with the data connections open, a clock
// for the outbox fixed at Wednesday 16/12/2026 10:30, and the table's own
// waits run at once. Outbox tables that stand for a user's files are written
// by Perl's XBase from the fields as the outbox is known to hold them.
#pragma once

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "correspondence/ZQ7SPOOL.h"
#include "tests/PerlXBaseTable.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

// A missing reader or writer fails the test where the tools are required.
#define REQUIRE_PERL_XBASE()                                                                    \
  do {                                                                                          \
    if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("Perl XBase missing"); \
  } while (0)

// The outbox's 17 fields, and the older structures without S_EMAILD, or
// without S_EMAILC and S_EMAILD.
inline const char* const kSpoolFields =
    "S_ESTADO:C:1:0,S_DIAHORA:C:12:0,S_GRUPO:C:1:0,S_REINT:N:1:0,S_FICH:C:12:0,S_EMPENV:C:30:0,"
    "S_USUENV:C:1:0,S_USUENVL:C:25:0,S_USUREC:C:30:0,S_TELFAX:C:60:0,S_EMPRESA:C:30:0,S_ORIGEN:C:60:0,"
    "S_ASUNTO:C:60:0,S_FECHACS:C:10:0,S_HORACS:C:6:0,S_EMAILC:C:1:0,S_EMAILD:C:60:0";
inline const char* const kSpoolFieldsWithoutEmailD =
    "S_ESTADO:C:1:0,S_DIAHORA:C:12:0,S_GRUPO:C:1:0,S_REINT:N:1:0,S_FICH:C:12:0,S_EMPENV:C:30:0,"
    "S_USUENV:C:1:0,S_USUENVL:C:25:0,S_USUREC:C:30:0,S_TELFAX:C:60:0,S_EMPRESA:C:30:0,S_ORIGEN:C:60:0,"
    "S_ASUNTO:C:60:0,S_FECHACS:C:10:0,S_HORACS:C:6:0,S_EMAILC:C:1:0";
inline const char* const kSpoolFieldsFirstVersion =
    "S_ESTADO:C:1:0,S_DIAHORA:C:12:0,S_GRUPO:C:1:0,S_REINT:N:1:0,S_FICH:C:12:0,S_EMPENV:C:30:0,"
    "S_USUENV:C:1:0,S_USUENVL:C:25:0,S_USUREC:C:30:0,S_TELFAX:C:60:0,S_EMPRESA:C:30:0,S_ORIGEN:C:60:0,"
    "S_ASUNTO:C:60:0,S_FECHACS:C:10:0,S_HORACS:C:6:0";

// Prints the fields "NAME:TYPE:LENGTH:DECIMALS,...", then each record ('*'
// before a deleted one), then, given an index file, "TAG=expression" per tag.
inline const char* const kPerlReader =
    "use strict; use XBase; use XBase::Index;\n"
    "my ($file, $cdx) = @ARGV;\n"
    "my $t = XBase->new($file) or die XBase->errstr;\n"
    "print join(',', map { $_ . ':' . $t->field_type($_) . ':' . $t->field_length($_) . ':' . "
    "$t->field_decimal($_) } $t->field_names), \"\\n\";\n"
    "for my $i (0 .. $t->last_record) { my ($d, @v) = $t->get_record($i);\n"
    "  print(($d ? '*' : '') . join('|', map { defined $_ ? s/\\s+$//r : '' } @v) . \"\\n\"); }\n"
    "if ($cdx) { my $top = XBase::Index->new($cdx, type => 'C') or die XBase::Index->errstr;\n"
    "  for my $tag ($top->tags) { my $i = XBase::Index->new($cdx, tag => $tag, type => 'C') or die "
    "XBase::Index->errstr;\n"
    "    print \"$tag=$i->{key_string}\\n\"; } }\n";

class SpoolFixture : public XbaseToolsFixture {
protected:
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    ForceDirectories(Native(""));
    OpenDataConnections();
    KvDBCS1->SetLockAttempts(1);
    KvDBCS2->SetLockAttempts(1);
    ZQ7TaulaServices.Now = [this] { return clock_ += 0.00001; };
    SpoolClock = [this] { return now_; };
  }
  void TearDown() override {
    tables_.clear();
    FreeDataConnections();
    ConnectionMode = 0;
    ZQ7TaulaServices = TZQ7TaulaServices();
    SpoolClock = nullptr;
    TableToolsRenameFile = nullptr;
    XbaseToolsFixture::TearDown();
  }

  std::string Native(const std::string& Name) const { return root_ + "/C/KORVO/SPOOLER/" + Name; }

  // A row of the 17 fields (or of the first Count of them) with the given
  // state, time, run kind and spool file, the rest filled in.
  static std::string Row(const std::string& State, const std::string& DiaHora, const std::string& Grupo,
                         const std::string& Fich, int Count = 17, const std::string& EmailC = "N") {
    std::vector<std::string> v = {State, DiaHora, Grupo, "3", Fich, "Fruites Roca SL", "B", "BERTA", "Pere Vila",
                                  "pere@vila.cat", "Vila i Fills", "berta@roca.cat", "Comanda " + Fich,
                                  "16/12/26", "10:30", EmailC, ""};
    std::string out;
    for (int i = 0; i < Count; ++i) out += (i ? "|" : "") + v[static_cast<size_t>(i)];
    return out;
  }

  // Writes Name (".DBF" added) in the outbox folder with Perl's XBase.
  void WriteTable(const std::string& Name, const std::string& Fields, const std::vector<std::string>& Rows) {
    int st = -1;
    const std::string out = WritePerlXBaseTable(root_, Native(Name), Fields, Rows, &st);
    ASSERT_EQ(st, 0) << out;
  }

  // What Perl's XBase reads of Name (".DBF") and, with Cdx, of its index.
  std::vector<std::string> ReadWithPerl(const std::string& Name, bool Cdx) {
    std::ofstream(root_ + "/r.pl") << kPerlReader;
    int st = -1;
    const std::string out = RunCmd("perl " + root_ + "/r.pl " + Native(Name + ".DBF") +
                                       (Cdx ? " " + Native(Name + ".CDX") : std::string()) + " 2>&1",
                                   &st);
    EXPECT_EQ(st, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  TZQ7Taula* NewTable() {
    tables_.push_back(std::make_unique<TZQ7Taula>(nullptr));
    return tables_.back().get();
  }
  // The outbox opened by the unit under test.
  TZQ7Taula* Outbox(bool Rebuild = false, bool Pack = false) {
    TZQ7Taula* t = NewTable();
    EXPECT_TRUE(OpenSpoolTable(*t, folder_, Rebuild, Pack));
    return t;
  }

  // A field of every row in the table's present order.
  static std::vector<std::string> Column(TZQ7Taula& T, const char* Field) {
    std::vector<std::string> out;
    for (T.First(); !T.Eof(); T.Next()) out.push_back(TrimRight(T.FieldByName(Field)->AsString()));
    return out;
  }
  static std::vector<std::string> TagNames(TZQ7Taula& T) {
    std::vector<std::string> out;
    for (int i = 0; i < T.IndexDefs().Count(); ++i) out.push_back(T.IndexDefs()[i].Name);
    return out;
  }
  std::string Bytes(const std::string& Name) const {
    std::ifstream f(Native(Name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The outbox folder's entries, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    TSearchRec r;
    for (int rc = FindFirst(Native("*"), faAnyFile, r); rc == 0; rc = FindNext(r))
      if (r.Name != "." && r.Name != "..") out.push_back(r.Name);
    FindClose(r);
    std::sort(out.begin(), out.end());
    return out;
  }

  const std::string folder_ = "C:\\KORVO\\SPOOLER\\";
  double clock_ = 1000.0;
  TDateTime now_ = EncodeDateTime(2026, 12, 16, 10, 30, 0, 0);  // a Wednesday
  std::vector<std::unique_ptr<TZQ7Taula>> tables_;
};
