// Perl's XBase module walks compound indexes we built, in our key order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/cb/Cdx.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/cb/CdxTestUtil.h"

using namespace cdxtest;
namespace fs = std::filesystem;

namespace {

// Strips spaces only, not TABs; an all-blank field is emptied by the first loop and comes back as
// "".
std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// Offsets count from the start of the record, whose byte 0 is the deletion flag. A name that no
// field has gives "", the same as an empty field.
std::string Field(const Table& t, const std::vector<uint8_t>& rec, const char* name) {
    for (const auto& f : t.fields)
        if (f.name == name) return std::string(reinterpret_cast<const char*>(rec.data() + f.offset), f.len);
    return "";
}

// "CODI<TAB>IMPORT" for the live records in the tag's stored order.
std::string OurWalk(const Table& t, CdxTag* tag) {
    std::ostringstream out;
    std::vector<uint32_t> recs;
    for (int rc = tag->Top(); rc == 0; rc = tag->Skip(1)) recs.push_back(tag->RecNo());
    if (tag->Descending()) std::reverse(recs.begin(), recs.end());  // Perl walks pages as stored
    for (uint32_t r : recs) {
        const auto& rec = t.records[r - 1];
        // The walk also meets entries of deleted records; they are dropped here because the Perl
        // cursor returns live records alone.
        if (rec[0] == '*') continue;
        // A blank IMPORT must stay empty, as the script prints '' for an undefined value; other
        // amounts get two decimals to match its '%.2f'.
        std::string imp = Trim(Field(t, rec, "IMPORT"));
        out << Trim(Field(t, rec, "CODI")) << '\t' << (imp.empty() ? std::string() : TestFixed(TestNumber(imp), 2))
            << '\n';
    }
    return out.str();
}

// Runs a script written beside the index and returns its output in the format of OurWalk().
// Standard error is joined in, so a Perl failure shows up as text in the failed comparison.
std::string PerlWalk(const std::string& dbf, const std::string& cdx, const std::string& tag, char type) {
    std::string script =
        "use XBase; my $t = XBase->new(name => $ARGV[0], ignorememo => 1) or die XBase->errstr;"
        "my $c = $t->prepare_select_with_index([$ARGV[1], $ARGV[2], $ARGV[3]], 'CODI', 'IMPORT')"
        " or die $t->errstr;"
        "while (my @r = $c->fetch) { my $i = defined $r[1] ? sprintf('%.2f', $r[1]) : '';"
        " $r[0] =~ s/^ +| +$//g; print \"$r[0]\\t$i\\n\"; }";
    fs::path sp = fs::path(cdx).parent_path() / "walk.pl";
    std::ofstream(sp) << script;
    std::string cmd = "perl " + sp.string() + " " + dbf + " " + cdx + " " + tag + " " + type + " 2>&1";
    std::string out;
    // When popen fails the result is "", which cannot pass for a match, as the caller has already
    // asserted that our own walk is not empty.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

struct CrossCase {
    const char* table;
    uint32_t records;
};

// GoogleTest finds this by its name and prints the table in failure messages instead of the raw
// bytes of the struct.
void PrintTo(const CrossCase& c, std::ostream* os) { *os << c.table; }

class CdxPerlTest : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CdxPerlTest, PerlWalksOurTagsInOurOrder) {
    const auto& c = GetParam();
    if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Perl XBase";
    // The table name is part of the folder name, so the two cases do not remove each other's
    // files.
    fs::path dir = fs::temp_directory_path() / ("cdxperl_" + std::to_string(::getpid()) + c.table);
    fs::create_directories(dir);
    std::string dbf = (dir / (std::string(c.table) + ".DBF")).string();
    std::string cdx = (dir / (std::string(c.table) + ".CDX")).string();
    fs::copy_file(DataDir() + c.table + ".DBF", dbf, fs::copy_options::overwrite_existing);
    Table t = ReadDbf(dbf);
    ASSERT_EQ(t.records.size(), c.records);
    int err = 0;
    // Each entry gives name, key expression, filter, unique code and descending code: TAG1 is
    // unique (25), TAG4 descending (10) and TAG5 filtered by ACTIU.
    auto x = CdxIndex::Create(cdx, t.fields,
                              {{"TAG1", "CODI", "", 25, 0},
                               {"TAG2", "UPPER(NOM)+DTOS(DATA)", "", 0, 0},
                               {"TAG3", "IMPORT", "", 0, 0},
                               {"TAG4", "DATA", "", 0, 10},
                               {"TAG5", "CODI", "ACTIU", 0, 0}},
                              CbCollation::General, &err);
    ASSERT_TRUE(x) << err;
    // Record numbers start at 1 and the vector at 0, hence r - 1.
    x->Reindex(c.records, [&](uint32_t r) { return t.records[r - 1].data(); });
    ASSERT_EQ(x->Check(), "");
    // The letter is the key type handed to Perl's index reader; the date tag TAG4 goes as 'N',
    // like the numeric TAG3.
    const struct { const char* tag; char type; } tags[] = {
        {"TAG1", 'C'}, {"TAG2", 'C'}, {"TAG3", 'N'}, {"TAG4", 'N'}, {"TAG5", 'C'}};
    for (const auto& tg : tags) {
        std::string ours = OurWalk(t, x->TagByName(tg.tag));
        // Two empty walks would compare equal and prove nothing.
        ASSERT_FALSE(ours.empty());
        // x is still open while Perl reads the file, so the comparison also needs Reindex() to
        // have put its pages on disk.
        EXPECT_EQ(PerlWalk(dbf, cdx, tg.tag, tg.type), ours) << tg.tag;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Perl, CdxPerlTest,
                         ::testing::Values(CrossCase{"CB_SMALL", 50}, CrossCase{"CB_BIG", 20000}),
                         [](const auto& i) { return std::string(i.param.table); });

}  // namespace
