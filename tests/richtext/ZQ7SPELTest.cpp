// The spell checker on the installed Hunspell dictionaries (hunspell-es,
// hunspell-ca): words, suggestions, personal dictionaries, the options file
// and the checker's control lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7SPEL.h"

namespace {

namespace fs = std::filesystem;

// Runs the spell checker against real Hunspell dictionaries and real files in a temporary drive C.
// TZQ9CorrectorOrtografic makes a TZQ7Speller from the current globals, which choose the main
// dictionary, the personal dictionary and the options file, so tests change the globals before
// they ask for a speller. Words and texts are Windows-1252, and NextError walks a text from a
// given offset. The file formats are compared byte by byte, and the last tests follow controls
// through the checker's lists with a fake control.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The failed assertion marks the test as failed but returns only from this function, so the
// calling test goes on.
void RequireDictionaries() {
    ASSERT_TRUE(SpellingModulePresent())
        << "the es_ES and ca Hunspell dictionaries are not installed (scripts/setup.sh: hunspell-es hunspell-ca)";
}

// Drive C in a fresh folder with the data root C:\KORVO\ for user X, language 1.
class SpellFolder : public ::testing::Test {
protected:
    // The process number and the test's name make the folder unique, so tests running side by side
    // do not share files. Anything left there is removed first, because several tests depend on no
    // options file or dictionary existing.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zq_spel_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "KORVO");
        savedC_ = DriveFolder('C');
        SetDriveFolder('C', root_.string());
        auto& g = *ZQ7GLOB;
        // The values follow the order of the members of saved_; TearDown puts them back so that
        // later tests see the former globals.
        saved_ = {g.DataRoot, g.UserLetter, g.LanguageNumber, g.ProgramName};
        g.DataRoot = "C:\\KORVO\\";
        g.UserLetter = 'X';
        g.LanguageNumber = 1;
        g.ProgramName = "VELMORA";
    }
    void TearDown() override {
        auto& g = *ZQ7GLOB;
        g.DataRoot = saved_.DataRoot;
        g.UserLetter = saved_.UserLetter;
        g.LanguageNumber = saved_.LanguageNumber;
        g.ProgramName = saved_.ProgramName;
        // The mapping goes before the folder it points to is deleted.
        SetDriveFolder('C', "");
        fs::remove_all(root_);
    }
    fs::path Korvo() const { return root_ / "KORVO"; }
    // A speller as the checker makes it for the current globals.
    std::unique_ptr<TZQ7Speller> NewSpeller() {
        // The speller is moved out and outlives the checker, which ends here. Each call makes a
        // new one that reads the globals and the files again.
        TZQ9CorrectorOrtografic checker;
        EXPECT_TRUE(checker.CreateSpeller());
        return std::move(checker.Speller);
    }

    fs::path root_;
    std::string savedC_;
    struct {
        std::string DataRoot;
        char UserLetter;
        uint8_t LanguageNumber;
        std::string ProgramName;
    } saved_;
};

TEST_F(SpellFolder, SpanishWordsAndSuggestions) {
    RequireDictionaries();
    auto s = NewSpeller();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->MainDictionaryName(), "ZQ7SPEL1.ADM");
    // The literal is split because a hex escape takes every hex digit that follows: "\xEDa" would
    // be read as one character too large for a byte.
    EXPECT_TRUE(s->IsWordCorrect("ortograf\xED""a"));   // ortografía, Windows-1252
    EXPECT_TRUE(s->IsWordCorrect("Espa\xF1""a"));
    EXPECT_FALSE(s->IsWordCorrect("ortografia"));
    EXPECT_FALSE(s->IsWordCorrect("col\xB7legi"));     // Catalan, not Spanish
    const auto sug = s->Suggest("ortografia");
    ASSERT_FALSE(sug.empty());
    EXPECT_EQ(sug[0], "ortograf\xED""a");

    // The wrong word starts at byte 33 and has 7 letters, so the second search goes on from 40 and
    // finds nothing more.
    const std::string text = "Estimado cliente: le enviamos la factrua del mes.";
    TSpellHit hit;
    ASSERT_TRUE(s->NextError(text, 0, hit));
    EXPECT_EQ(hit.Word, "factrua");
    EXPECT_EQ(text.substr(hit.Start, hit.Length), "factrua");
    EXPECT_FALSE(hit.Repeated);
    EXPECT_FALSE(s->NextError(text, hit.Start + hit.Length, hit));
}

TEST_F(SpellFolder, CatalanForLanguageTwo) {
    RequireDictionaries();
    // Set before the speller is made, since the dictionary is chosen at that moment.
    ZQ7GLOB->LanguageNumber = 2;
    auto s = NewSpeller();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->MainDictionaryName(), "ZQ7SPEL2.ADM");
    EXPECT_EQ(s->Configuration.Main, std::vector<std::string>{"ZQ7SPEL2.ADM"});
    // The apostrophe in l'escola and the middle dot in col\xB7legi belong to words, so the first
    // stop has to be caarta.
    const std::string text = "Benvolgut senyor: l'escola i el col\xB7legi han rebut la caarta.";
    TSpellHit hit;
    ASSERT_TRUE(s->NextError(text, 0, hit));
    EXPECT_EQ(hit.Word, "caarta");
    EXPECT_FALSE(s->NextError(text, hit.Start + hit.Length, hit));
    EXPECT_FALSE(s->IsWordCorrect("ortograf\xED""a"));
    // The user's dictionary of language 2.
    ASSERT_TRUE(s->CustomDictionary());
    // MapPath turns the Windows path into one of the host, where filename() can split it; with
    // backslashes the whole path would count as the name.
    EXPECT_EQ(fs::path(MapPath(s->CustomDictionary()->FileName())).filename(), "ZQ7SPELX2.ADU");
    // NORBELA always takes the Spanish dictionary.
    ZQ7GLOB->ProgramName = "NORBELA";
    // The language number is still 2 here, so the program's name outranks it.
    EXPECT_EQ(NewSpeller()->MainDictionaryName(), "ZQ7SPEL1.ADM");
}

TEST_F(SpellFolder, AddStoresTheWordAndANewSpellerAcceptsIt) {
    RequireDictionaries();
    {
        // The checker lives in its own block, so what is accepted afterwards can come only from
        // the saved file.
        TZQ9CorrectorOrtografic checker;
        ASSERT_TRUE(checker.CreateSpeller());
        TZQ7Speller& s = *checker.Speller;
        EXPECT_FALSE(s.IsWordCorrect("Korvana"));
        EXPECT_TRUE(s.Add("Korvana"));
        // False reports that nothing was added; the saved file below holds the word once.
        EXPECT_FALSE(s.Add("Korvana"));   // already there
        EXPECT_TRUE(s.IsWordCorrect("Korvana"));
        checker.SaveUserDictionary();
    }
    const std::string adu = ReadFile(Korvo() / "ZQ7SPELX1.ADU");
    // A header line, then one entry per line, "+" marking an added word, all with CR LF. In the
    // file name X is the user's letter and 1 the language.
    EXPECT_EQ(adu, "ZQ7SPEL ADU 1\r\n+Korvana\r\n");
    auto again = NewSpeller();
    EXPECT_TRUE(again->IsWordCorrect("Korvana"));
    TSpellHit hit;
    EXPECT_FALSE(again->NextError("Saludos de Korvana.", 0, hit));
    // Another user does not share it.
    ZQ7GLOB->UserLetter = 'Z';
    // The other letter leads to another file name, where no dictionary exists yet.
    EXPECT_FALSE(NewSpeller()->IsWordCorrect("Korvana"));
}

TEST_F(SpellFolder, PersonalDictionaryKeepsEachWordInOneListAndSavesAside) {
    const fs::path file = Korvo() / "ZQ7SPELX1.ADU";
    TSpellUserDictionary d;
    // The file does not exist yet; opening it gives an empty dictionary and no error.
    d.Open("C:\\KORVO\\ZQ7SPELX1.ADU");
    EXPECT_TRUE(d.AddWord("Velmora"));
    EXPECT_TRUE(d.AddCorrection("qeu", "que"));
    EXPECT_TRUE(d.AddExcluded("haiga"));
    // One list per word; blank and multi-line entries refused.
    EXPECT_FALSE(d.AddExcluded("Velmora"));
    EXPECT_FALSE(d.AddWord("qeu"));
    EXPECT_FALSE(d.AddCorrection("haiga", "haya"));
    EXPECT_FALSE(d.AddWord("  "));
    // A tab separates the two halves of a correction in the file, so a word containing one could
    // not be read back.
    EXPECT_FALSE(d.AddWord("a\tb"));
    d.Save();
    const std::string saved = ReadFile(file);
    // The lists are written one after the other: "+" for added words, "=" for corrections with a
    // tab between wrong and right, "-" for excluded words.
    EXPECT_EQ(saved, "ZQ7SPEL ADU 1\r\n+Velmora\r\n=qeu\tque\r\n-haiga\r\n");

    TSpellUserDictionary r;
    r.Open("C:\\KORVO\\ZQ7SPELX1.ADU");
    EXPECT_TRUE(r.IsAdded("Velmora"));
    EXPECT_EQ(r.Correction("qeu"), "que");
    EXPECT_TRUE(r.IsExcluded("haiga"));
    // A word must leave its list before another accepts it. This also makes the dictionary in
    // memory differ from the file, so a save that went through would be noticed below.
    EXPECT_TRUE(r.RemoveExcluded("haiga"));
    EXPECT_TRUE(r.AddWord("haiga"));

    // A save that cannot be completed raises and leaves the old file as it was.
    fs::create_directories(Korvo() / "ZQ7SPELX1.ADU.~new" / "blocked");
    // The new text is first written to a file ending in .~new. A folder that is not empty now
    // stands under that name, so it can be neither opened as a file nor simply replaced.
    EXPECT_THROW(r.Save(), EInOutError);
    EXPECT_EQ(ReadFile(file), saved);

    // A file without the header line is refused with an exception, not taken for an empty
    // dictionary.
    std::ofstream(Korvo() / "OTRO.ADU", std::ios::binary) << "not a dictionary\r\n";
    TSpellUserDictionary bad;
    EXPECT_THROW(bad.Open("C:\\KORVO\\OTRO.ADU"), EInOutError);
}

// Every option key alone, written and read back: the file holds "+" for that
// key and "-" for the others, and reading gives the same bit.
TEST_F(SpellFolder, OptionKeysWrittenAndReadBack) {
    const std::string file = "C:\\KORVO\\ZQ7SPELX.CFG";
    for (const auto& k : SpellOptionKeys) {
        SCOPED_TRACE(k.Key);
        TSpellConfiguration cfg;
        // One bit at a time, so a key tied to the wrong bit, or two keys sharing one, cannot pass.
        cfg.Options = k.Bit;
        cfg.Main = {"ZQ7SPEL2.ADM"};
        ASSERT_TRUE(WriteSpellConfiguration(file, cfg));
        const std::string text = ReadFile(Korvo() / "ZQ7SPELX.CFG");
        EXPECT_NE(text.find(std::string(k.Key) + "=+\r\n"), std::string::npos);
        for (const auto& other : SpellOptionKeys)
            if (other.Bit != k.Bit) EXPECT_NE(text.find(std::string(other.Key) + "=-\r\n"), std::string::npos);
        TSpellConfiguration back;
        // Starts with all 15 low bits set, so the reading must clear bits for "-" as well as set
        // them for "+".
        back.Options = ~0u & 0x7FFF;
        // With a null check the main dictionaries are taken as named, whether installed or not.
        ASSERT_TRUE(ReadSpellConfiguration(file, back, nullptr));
        EXPECT_EQ(back.Options, k.Bit);
    }
    // The lists and the other keys.
    TSpellConfiguration cfg;
    // The order counts: the first entry is written as _Main_0 and must be first again when read.
    cfg.Main = {"ZQ7SPEL2.ADM", "ZQ7SPEL1.ADM"};
    cfg.Custom = {"ZQ7SPELX2.ADU"};
    cfg.ActiveCustom = "ZQ7SPELX2.ADU";
    cfg.DialogX = 120;
    cfg.DialogY = -1;
    cfg.NewPaths = {"C:\\KORVO\\", "G:\\KORVO\\"};
    cfg.QuoteChars = ">|";
    ASSERT_TRUE(WriteSpellConfiguration(file, cfg));
    const std::string text = ReadFile(Korvo() / "ZQ7SPELX.CFG");
    // rfind with position 0 can match only at the start, so the result 0 means that the text
    // begins with these lines. Their order and the lists with count 0 are part of the format.
    EXPECT_EQ(text.rfind("[ZQ7SPEL_V1.0]\r\n_FirstRun=+\r\n_Main_count=2\r\n_Main_0=ZQ7SPEL2.ADM\r\n"
                         "_Main_1=ZQ7SPEL1.ADM\r\n_Custom_count=1\r\n_Custom_0=ZQ7SPELX2.ADU\r\n"
                         "_MSWordCustom_count=0\r\n_ActiveCustom=ZQ7SPELX2.ADU\r\n", 0),
              0u)
        << text;
    TSpellConfiguration back;
    ASSERT_TRUE(ReadSpellConfiguration(file, back, nullptr));
    EXPECT_EQ(back.Main, cfg.Main);
    EXPECT_EQ(back.Custom, cfg.Custom);
    EXPECT_EQ(back.ActiveCustom, cfg.ActiveCustom);
    EXPECT_EQ(back.DialogX, 120);
    EXPECT_EQ(back.DialogY, -1);
    EXPECT_EQ(back.NewPaths, cfg.NewPaths);
    EXPECT_EQ(back.QuoteChars, ">|");
    // cfg.Options was not set above, so a new configuration carries the defaults into the file and
    // back.
    EXPECT_EQ(back.Options, DefaultSpellOptions);
}

// Options files written by hand, as another program or an older version leaves them.
TEST_F(SpellFolder, OptionsFilesReadAsTheyStand) {
    struct Case {
        const char* name;
        const char* text;   // "" for no file
        // What the reading returns: false when there is no file or when _FirstRun is not "+". The
        // other keys are then ignored, as the second case shows with its _soUpcase.
        bool read;
        // Expected bits after reading: 440 is the default 441 less the 1 of live spelling, and 444
        // adds the 4 of soUpcase.
        uint32_t options;
        // A count that is no number, or a dictionary the check refuses, leaves the main list at
        // its default. The cases also vary the letter case of header and keys and use bare LF line
        // ends.
        std::vector<std::string> main;
    } cases[] = {
        {"missing", "", false, DefaultSpellOptions, {"ZQ7SPEL1.ADM"}},
        {"never saved", "[ZQ7SPEL_V1.0]\r\n_FirstRun=-\r\n_soUpcase=+\r\n", false, DefaultSpellOptions, {"ZQ7SPEL1.ADM"}},
        // Keys missing take their defaults (441 without live spelling: 440).
        {"only first run", "[ZQ7SPEL_V1.0]\r\n_FirstRun=+\r\n_Main_count=1\r\n_Main_0=ZQ7SPEL2.ADM\r\n", true, 440,
         {"ZQ7SPEL2.ADM"}},
        {"count not a number", "[zq7spel_v1.0]\r\n_firstrun=+\r\n_Main_count=dos\r\n_Main_0=ZQ7SPEL2.ADM\r\n_soUpcase=+\r\n",
         true, 444, {"ZQ7SPEL1.ADM"}},
        {"unknown main", "[ZQ7SPEL_V1.0]\n_FirstRun=+\n_Main_count=1\n_Main_0=ADDICT.ADM\n_Custom_count=1\n_Custom_0=A.ADU\n",
         true, 440, {"ZQ7SPEL1.ADM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so the file of the case before has to go; the first case
        // needs it absent.
        fs::remove(Korvo() / "ZQ7SPELX.CFG");
        if (*c.text) std::ofstream(Korvo() / "ZQ7SPELX.CFG", std::ios::binary) << c.text;
        // Reading changes an existing configuration, so what a file does not settle is judged
        // against these defaults.
        TSpellConfiguration cfg = DefaultSpellConfiguration(1, false);
        EXPECT_EQ(ReadSpellConfiguration("C:\\KORVO\\ZQ7SPELX.CFG", cfg,
                                         [](const std::string& m) { return !FindHunspellDictionary(m).empty(); }),
                  c.read);
        EXPECT_EQ(cfg.Options, c.options);
        EXPECT_EQ(cfg.Main, c.main);
        if (std::string(c.name) == "unknown main") EXPECT_TRUE(cfg.Custom.empty());
    }
}

TEST_F(SpellFolder, DefaultsWhenNeverSavedAndSavedOptionsNextTime) {
    RequireDictionaries();
    TZQ9CorrectorOrtografic checker;
    ASSERT_TRUE(checker.CreateSpeller());
    // 441 is the default with live spelling. Making a speller must not write the options file,
    // which is checked below.
    EXPECT_EQ(checker.Speller->Configuration.Options, 441u);
    EXPECT_EQ(checker.Speller->Configuration.Main, std::vector<std::string>{"ZQ7SPEL1.ADM"});
    EXPECT_EQ(checker.Speller->Configuration.ActiveCustom, "");
    EXPECT_FALSE(fs::exists(Korvo() / "ZQ7SPELX.CFG"));
    // The folder list holds the program folder and G:\KORVO\.
    EXPECT_NE(std::find(checker.Speller->Configuration.NewPaths.begin(), checker.Speller->Configuration.NewPaths.end(),
                        "G:\\KORVO\\"),
              checker.Speller->Configuration.NewPaths.end());

    checker.Speller->Configuration.Options = soUpcase | soRepeated;
    checker.Speller->Configuration.Main = {"ZQ7SPEL2.ADM"};
    // Stores the options from the speller, so it must come before FreeSpeller. The next
    // CreateSpeller can know them only from the file.
    checker.ConfigSaved(*checker.Speller);
    checker.FreeSpeller();
    ASSERT_TRUE(checker.CreateSpeller());
    EXPECT_EQ(checker.Speller->Configuration.Options, soUpcase | soRepeated);
    // The saved list wins over the language: number 1 alone would choose ZQ7SPEL1.ADM.
    EXPECT_EQ(checker.MainDictionaryName(), "ZQ7SPEL2.ADM");
}

// What the options make the check skip or report, over one text each.
TEST_F(SpellFolder, OptionsSteerTheCheck) {
    RequireDictionaries();
    auto s = NewSpeller();
    // Only the named option is on in each case, and most texts come again with 0 to show that the
    // option makes the difference. The soQuoted case with "dias" shows that lines without the
    // quote sign are still checked.
    struct Case {
        const char* text;
        uint32_t options;
        const char* firstStop;   // "" for none
        bool repeated;
    } cases[] = {
        {"El pedido XKZQ llega hoy.", soUpcase, "", false},
        {"El pedido XKZQ llega hoy.", 0, "XKZQ", false},
        {"Referencia AB12CD del pedido.", soNumbers, "", false},
        {"Referencia AB12CD del pedido.", 0, "AB12CD", false},
        {"Vea <b class=\"xq\">la</b> oferta.", soHTML, "", false},
        {"Vea <b>la</b> oferta.", 0, "b", false},
        {"Escriba a pedidos@korvaxa.es o www.korvaxa.es hoy.", soInternet, "", false},
        {"Escriba a pedidos@korvaxa.es hoy.", 0, "korvaxa", false},
        {"Buenos dias.\r\n> citaa del cliente\r\nGracias.", soQuoted, "dias", false},
        {"> citaa del cliente\r\nGracias.", soQuoted, "", false},
        {"> citaa del cliente\r\nGracias.", 0, "citaa", false},
        {"Enviamos la la factura.", soRepeated, "la", true},
        {"Enviamos la la factura.", 0, "", false},
        {"Enviamos la. La factura.", soRepeated, "", false},
        {"Atentamente, Sr. director, Avda. del Mar, Ptge. Real.", 0, "Ptge", false},
        {"Atentamente, Sr. director, Avda. del Mar, Ptge. Real.", soAbbreviations, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // One speller serves all cases: NextError reads the configuration at each call, so no new
        // speller is needed.
        s->Configuration.Options = c.options;
        s->Configuration.QuoteChars = ">";
        TSpellHit hit;
        const bool stop = s->NextError(c.text, 0, hit);
        // An empty firstStop means that the whole text passes; hit is examined only when there was
        // a stop.
        EXPECT_EQ(stop, *c.firstStop != 0) << hit.Word;
        if (stop) {
            EXPECT_EQ(hit.Word, c.firstStop);
            EXPECT_EQ(hit.Repeated, c.repeated);
        }
    }
}

// A control that records what the checker does with it.
struct FakeControl : TSpellControl {
    // The speller last handed over, null while detached. The tests compare this pointer to see
    // whether the control is checked live.
    TZQ7Speller* live = nullptr;
    int checks = 0;
    bool focus = false;
    void SetLiveSpeller(TZQ7Speller* s) override { live = s; }
    void CheckSpelling(TZQ7Speller&) override { ++checks; }
    bool HasFocus() const override { return focus; }
};

TEST_F(SpellFolder, ControlsFollowTheLiveSwitchAndTheMessages) {
    RequireDictionaries();
    // The controls outlive the checker, whose end detaches them.
    FakeControl a, b, always;
    TZQ9CorrectorOrtografic checker;
    // Takes the place of the window procedure: the parameter carries either a switch value or the
    // address of a control.
    auto msg = [&](unsigned m, intptr_t w) { return checker.HandleMessage(m, w); };

    // Off: a control registered by 1896 is not checked live; on attaches it, off detaches it.
    EXPECT_EQ(msg(WM_ZQ_SPELL_ADD, reinterpret_cast<intptr_t>(&a)), 0);
    EXPECT_EQ(a.live, nullptr);
    // Registering alone creates no speller while the switch is off; turning it on does.
    EXPECT_FALSE(checker.Speller);
    EXPECT_EQ(msg(WM_ZQ_SPELLING, 1), 1);
    ASSERT_TRUE(checker.Speller);
    EXPECT_EQ(a.live, checker.Speller.get());
    EXPECT_EQ(msg(WM_ZQ_SPELLING, 0), 0);
    EXPECT_EQ(a.live, nullptr);
    EXPECT_FALSE(checker.SpellerLive());

    // Twice the same control: one entry.
    checker.AddControl(&a, false);
    // The second call asks for the always-live list, but the control stays in the list it entered
    // first.
    checker.AddControl(&a, true);
    EXPECT_EQ(checker.LiveControls.size(), 1u);
    EXPECT_TRUE(checker.AlwaysLiveControls.empty());

    // Always-live: checked whatever the switch, and keeps the speller live.
    checker.AddControl(&always, true);
    // Attached at once although the switch is off, because this list does not depend on it.
    EXPECT_EQ(always.live, checker.Speller.get());
    EXPECT_TRUE(checker.SpellerLive());
    msg(WM_ZQ_SPELLING, 1);
    msg(WM_ZQ_SPELLING, 0);
    EXPECT_EQ(always.live, checker.Speller.get());
    EXPECT_TRUE(checker.SpellerLive());

    // -1 twice leaves the switch as it was, answering its state each time.
    EXPECT_EQ(msg(WM_ZQ_SPELLING, -1), 1);
    EXPECT_EQ(msg(WM_ZQ_SPELLING, -1), 0);
    EXPECT_FALSE(checker.GetLiveSpelling());

    // -3 checks the focused control (switching live spelling on), not the others.
    b.focus = true;
    msg(WM_ZQ_SPELLING, -3);
    // b has the focus but is unknown to the checker, which looks only at registered controls.
    EXPECT_EQ(b.checks, 0);   // not registered
    msg(WM_ZQ_SPELL_ADD, reinterpret_cast<intptr_t>(&b));
    EXPECT_EQ(msg(WM_ZQ_SPELLING, -3), 1);
    EXPECT_EQ(b.checks, 1);
    EXPECT_EQ(a.checks, 0);

    // 1895 removes and detaches.
    msg(WM_ZQ_SPELL_REMOVE, reinterpret_cast<intptr_t>(&b));
    // Removal hands the control a null speller, so it keeps no pointer to one it no longer shares.
    // Only a is left in the list.
    EXPECT_EQ(b.live, nullptr);
    EXPECT_EQ(checker.LiveControls.size(), 1u);
    checker.RemoveControl(&always);
    checker.RemoveControl(&a);
    // With the switch off and the always-live control gone, nothing keeps the speller live.
    msg(WM_ZQ_SPELLING, 0);
    EXPECT_FALSE(checker.SpellerLive());
}

TEST_F(SpellFolder, WithoutTheModuleControlsWaitInTheLists) {
    FakeControl a;  // outlives the checker, whose end detaches it
    TZQ9CorrectorOrtografic checker;
    bool present = false;
    // The check reads the local flag by reference, so the module can appear later in the test
    // without a new checker.
    checker.ModuleCheck = [&] { return present; };
    checker.AddControl(&a, true);
    EXPECT_FALSE(checker.Speller);
    EXPECT_EQ(checker.AlwaysLiveControls.size(), 1u);
    // The switch is remembered as on although no speller could be made, so the control stays
    // detached.
    EXPECT_EQ(checker.HandleMessage(WM_ZQ_SPELLING, 1), 1);
    EXPECT_EQ(a.live, nullptr);
    // What follows needs real dictionaries; without them the test ends here with the first half
    // proven.
    if (!SpellingModulePresent()) return;
    present = true;
    // The switch was already on, yet the call tries again to make the speller and attaches the
    // control that was waiting in the list.
    checker.SetLiveSpelling(true);
    EXPECT_EQ(a.live, checker.Speller.get());
}

}  // namespace
